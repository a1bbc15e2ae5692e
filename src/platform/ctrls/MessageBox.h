// The message box: a modal "#32770" dialog of a text "Static", an optional
// icon "Static" and push "Button"s, made with the layer's own instance and
// without DS_SETFOREGROUND, so that a hook or skin sees it as a dialog of the
// layer.
//
// The owner (its top-level window) is disabled while the box runs its modal
// loop and enabled again before the box goes; the active window hears
// WM_CANCELMODE as the box appears. The box ends with the id of the button
// chosen by a click, by Enter (the focused or default button), by a
// mnemonic key ("是(&Y)" and "否(&N)" take Y and N), by Escape or the close
// box (IDCANCEL where the box has a cancel button, IDOK where its only
// button is OK; nothing otherwise), or by a WM_COMMAND posted to it with a
// button's id. The answer is 0 when the type is invalid or the box ended
// unanswered (the headless display ran out of input).
//
// Layout: the text wraps at three fifths of the work area's width, buttons
// are centred in a row beneath it, and the box is sized to its text and its
// caption and centred on the work area, never larger than it.
#pragma once

#include "platform/user/WinUser.h"

namespace qs {

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
inline constexpr UINT MB_TYPEMASK = 0x0000000F;
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0x000000F0;
inline constexpr UINT MB_DEFBUTTON1 = 0x00000000;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200;
inline constexpr UINT MB_DEFBUTTON4 = 0x00000300;
inline constexpr UINT MB_DEFMASK = 0x00000F00;
inline constexpr UINT MB_APPLMODAL = 0x00000000;
inline constexpr UINT MB_SYSTEMMODAL = 0x00001000;
inline constexpr UINT MB_TASKMODAL = 0x00002000;
inline constexpr UINT MB_TOPMOST = 0x00040000;

// The control ids of the box's statics (its buttons carry IDOK ... IDCONTINUE).
inline constexpr int kMessageBoxIconId = 20;
inline constexpr int kMessageBoxTextId = 0xFFFF;

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// UTF-8 text and caption.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

}  // namespace qs
