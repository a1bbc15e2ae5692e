// The "msctls_statusbar32" control: a bar of parts along the bottom of a
// window, each with a text (or owner-drawn item data) inside a sunken bevel,
// and in the bottom-right corner an optional size grip.
//
// Parts are set by their right edges (SB_SETPARTS; -1 runs to the client's
// right edge); a bar with no parts set has one part of -1. A part's
// rectangle (SB_GETRECT) is its bevel; the owner-draw rectangle and the
// text area lie one pixel inside it, which is what SB_GETBORDERS tells
// (no horizontal border, 2 pixels of vertical border, 2 pixels between
// parts). With SBT_OWNERDRAW the lParam of SB_SETTEXT is item data, never
// read as text: during WM_PAINT the bar sends WM_DRAWITEM to its parent for
// the part (itemID the part, hwndItem the bar, itemData the data).
// WM_PAINT with a DC in wParam paints into that DC.
//
// SBARS_SIZEGRIP draws the grip in the square of the bar's height at the
// right end and answers HTBOTTOMRIGHT there (unless the top-level window is
// maximised); a press on it runs the top-level window's size loop. Without
// CCS_NORESIZE the bar places itself on WM_SIZE (which its parent forwards
// from its own) along the parent's client bottom, at the parent's width and
// its own height; CCS_NOPARENTALIGN keeps its vertical place.
//
// SB_SIMPLE shows the one simple part (SB_SIMPLEID) instead of the parts and
// tells the parent SBN_SIMPLEMODECHANGE.
#pragma once

#include "platform/core/Records.h"
#include "platform/user/WinUser.h"

namespace qs {

inline constexpr DWORD CCS_TOP = 0x0001;
inline constexpr DWORD CCS_NOMOVEY = 0x0002;
inline constexpr DWORD CCS_BOTTOM = 0x0003;
inline constexpr DWORD CCS_NORESIZE = 0x0004;
inline constexpr DWORD CCS_NOPARENTALIGN = 0x0008;
inline constexpr DWORD CCS_NODIVIDER = 0x0040;

inline constexpr DWORD SBARS_SIZEGRIP = 0x0100;
inline constexpr DWORD SBARS_TOOLTIPS = 0x0800;

inline constexpr UINT SB_SETTEXTA = WM_USER + 1;
inline constexpr UINT SB_GETTEXTA = WM_USER + 2;
inline constexpr UINT SB_GETTEXTLENGTHA = WM_USER + 3;
inline constexpr UINT SB_SETPARTS = WM_USER + 4;
inline constexpr UINT SB_GETPARTS = WM_USER + 6;
inline constexpr UINT SB_GETBORDERS = WM_USER + 7;
inline constexpr UINT SB_SETMINHEIGHT = WM_USER + 8;
inline constexpr UINT SB_SIMPLE = WM_USER + 9;
inline constexpr UINT SB_GETRECT = WM_USER + 10;
inline constexpr UINT SB_SETTEXTW = WM_USER + 11;
inline constexpr UINT SB_GETTEXTLENGTHW = WM_USER + 12;
inline constexpr UINT SB_GETTEXTW = WM_USER + 13;
inline constexpr UINT SB_ISSIMPLE = WM_USER + 14;
inline constexpr UINT SB_SETBKCOLOR = 0x2001;  // CCM_SETBKCOLOR

inline constexpr WPARAM SBT_NOBORDERS = 0x0100;
inline constexpr WPARAM SBT_POPOUT = 0x0200;
inline constexpr WPARAM SBT_RTLREADING = 0x0400;
inline constexpr WPARAM SBT_NOTABPARSING = 0x0800;
inline constexpr WPARAM SBT_OWNERDRAW = 0x1000;
inline constexpr WPARAM SB_SIMPLEID = 0x00FF;

inline constexpr UINT SBN_SIMPLEMODECHANGE = UINT(-880);

namespace ctrls_internal {
void RegisterStatusBarClass();
}  // namespace ctrls_internal

}  // namespace qs
