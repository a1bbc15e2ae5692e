// The skin engine's private window messages and the values they carry. They
// pass between the hook manager, the form skinners and the control
// skinners, and reach windows of every kind: the window system and the
// framework give no meaning to these numbers.
#pragma once

#include <cstdint>

#include "platform/user/WinUser.h"

namespace qs {

// Sent through a form: the skin changed, reload it.
inline constexpr UINT kSkinReloadMsg = 13301;
// Repaint the frame of a skinned window.
inline constexpr UINT kRepaintFrameMsg = 13570;
// Posted to a window right after its skinner was made (wParam 0, lParam
// kSkinnedNoticeParam): skinning completes.
inline constexpr UINT kSkinnedNoticeMsg = 13571;
inline constexpr LPARAM kSkinnedNoticeParam = 1000;
// Posted to a completed form skinner: the window in wParam was made after
// completion (or made again) and may need a control skinner.
inline constexpr UINT kVisitControlMsg = 13572;
// lParam of kVisitControlMsg: the window in wParam gained window-less
// controls, which are visited instead of the window.
inline constexpr LPARAM kVisitWindowless = 1;
// Sent to a skinned control: wParam above 0 switches its skinning on, else
// off.
inline constexpr UINT kSkinSwitchMsg = 13574;
// Asked of a form before a tab's close box frees its page.
inline constexpr UINT kCloseBoxMsg = 13575;
// Posted for a caption button whose action the skinner does not know
// (wParam the action).
inline constexpr UINT kCaptionActionMsg = 13588;
// Asked of a window for caption buttons whose visibility it decides
// (wParam the visibility value, lParam the action).
inline constexpr UINT kButtonVisibleMsg = 13589;
// Redraw the MDI client.
inline constexpr UINT kMdiRedrawMsg = 13590;
// Replace the control skinner of the window in wParam by a scroll-bar one.
inline constexpr UINT kReplaceScrollbarMsg = 13591;
// A press on the menu bar at the screen point in lParam.
inline constexpr UINT kMenuBarPressMsg = 13592;
// A skinned window or control answers 1; such a window is never skinned
// again.
inline constexpr UINT kSkinnedQueryMsg = 13603;
// The form skinner's exchange with its form: paint the frame into the DC in
// wParam; a probe; the notice sent once skinning completed. Each carries
// kSkinMagic in lParam.
inline constexpr UINT kFramePaintMsg = 48203;
inline constexpr UINT kSkinProbeMsg = 48205;
inline constexpr UINT kSkinCompleteMsg = 48206;
inline constexpr LPARAM kSkinMagic = 16802;

// A window whose control has this tag is never skinned, whatever the skin
// data's DisableTag holds.
inline constexpr intptr_t kNeverSkinTag = 99;
// The tag of the skinned system menu.
inline constexpr intptr_t kSystemMenuTag = 33333;

// The system's themed caption drawing, answered 0 while skinned.
inline constexpr UINT kThemedCaptionMsg = 0xAE;

}  // namespace qs
