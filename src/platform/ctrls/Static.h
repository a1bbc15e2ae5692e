// The "Static" control class: text (SS_LEFT, SS_CENTER, SS_RIGHT, SS_SIMPLE,
// SS_LEFTNOWORDWRAP, SS_NOPREFIX, the ellipsis styles, line breaks at CR, LF
// or CR LF), icons (SS_ICON) and bitmaps (SS_BITMAP), each sized to its
// image unless SS_CENTERIMAGE (or SS_REALSIZECONTROL for bitmaps); filled
// rectangles and frames in black, grey and white (the window-frame, shadow
// and highlight colours), etched lines and frames, and owner-drawn statics
// (WM_DRAWITEM with ODT_STATIC). SS_SUNKEN gives the WS_EX_STATICEDGE
// border.
//
// Painting asks the parent for WM_CTLCOLORSTATIC: the control fills with the
// brush returned and draws its text with the DC state the parent left. A
// static lets the mouse through (HTTRANSPARENT) unless it has SS_NOTIFY;
// with it, presses send STN_CLICKED and STN_DBLCLK and enabling
// STN_ENABLE/STN_DISABLE to the parent in WM_COMMAND.
//
// Window bytes: 0 the font, 8 the icon or bitmap; a class built on "Static"
// keeps cbWndExtra at least kStaticExtra.
#pragma once

#include "platform/user/WinUser.h"

namespace qs {

inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD SS_ICON = 0x0003;
inline constexpr DWORD SS_BLACKRECT = 0x0004;
inline constexpr DWORD SS_GRAYRECT = 0x0005;
inline constexpr DWORD SS_WHITERECT = 0x0006;
inline constexpr DWORD SS_BLACKFRAME = 0x0007;
inline constexpr DWORD SS_GRAYFRAME = 0x0008;
inline constexpr DWORD SS_WHITEFRAME = 0x0009;
inline constexpr DWORD SS_SIMPLE = 0x000B;
inline constexpr DWORD SS_LEFTNOWORDWRAP = 0x000C;
inline constexpr DWORD SS_OWNERDRAW = 0x000D;
inline constexpr DWORD SS_BITMAP = 0x000E;
inline constexpr DWORD SS_ETCHEDHORZ = 0x0010;
inline constexpr DWORD SS_ETCHEDVERT = 0x0011;
inline constexpr DWORD SS_ETCHEDFRAME = 0x0012;
inline constexpr DWORD SS_TYPEMASK = 0x001F;
inline constexpr DWORD SS_NOPREFIX = 0x0080;
inline constexpr DWORD SS_NOTIFY = 0x0100;
inline constexpr DWORD SS_CENTERIMAGE = 0x0200;
inline constexpr DWORD SS_REALSIZEIMAGE = 0x0800;
inline constexpr DWORD SS_REALSIZECONTROL = 0x0040;
inline constexpr DWORD SS_RIGHTJUST = 0x0400;
inline constexpr DWORD SS_SUNKEN = 0x1000;
inline constexpr DWORD SS_EDITCONTROL = 0x2000;
inline constexpr DWORD SS_ENDELLIPSIS = 0x4000;
inline constexpr DWORD SS_PATHELLIPSIS = 0x8000;
inline constexpr DWORD SS_WORDELLIPSIS = 0xC000;
inline constexpr DWORD SS_ELLIPSISMASK = 0xC000;

inline constexpr WORD STN_CLICKED = 0;
inline constexpr WORD STN_DBLCLK = 1;
inline constexpr WORD STN_ENABLE = 2;
inline constexpr WORD STN_DISABLE = 3;

inline constexpr UINT STM_SETICON = 0x0170;
inline constexpr UINT STM_GETICON = 0x0171;
inline constexpr UINT STM_SETIMAGE = 0x0172;
inline constexpr UINT STM_GETIMAGE = 0x0173;

inline constexpr int kStaticExtra = 16;

namespace ctrls_internal {
void RegisterStaticClass();
}  // namespace ctrls_internal

}  // namespace qs
