// The "Static" control class. Built: text (SS_LEFT, SS_CENTER, SS_RIGHT,
// SS_NOPREFIX, line breaks at CR, LF or CR LF) and icons (SS_ICON, sized to
// the icon unless SS_CENTERIMAGE). The other kinds keep their styles and
// paint only the background until they are built.
//
// Painting asks the parent for WM_CTLCOLORSTATIC: the control fills with the
// brush returned and draws its text with the DC state the parent left. A
// static lets the mouse through (HTTRANSPARENT) unless it has SS_NOTIFY.
//
// Window bytes: 0 the font, 8 the icon; a class built on "Static" keeps
// cbWndExtra at least kStaticExtra.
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
inline constexpr DWORD SS_SUNKEN = 0x1000;

inline constexpr UINT STM_SETICON = 0x0170;
inline constexpr UINT STM_GETICON = 0x0171;
inline constexpr UINT STM_SETIMAGE = 0x0172;
inline constexpr UINT STM_GETIMAGE = 0x0173;

inline constexpr int kStaticExtra = 16;

namespace ctrls_internal {
void RegisterStaticClass();
}  // namespace ctrls_internal

}  // namespace qs
