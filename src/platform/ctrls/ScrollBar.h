// The "ScrollBar" control: a scroll bar as a window of its own (SBS_HORZ or
// SBS_VERT), or a size box (SBS_SIZEBOX, SBS_SIZEGRIP with the grip drawn)
// that sizes its top-level window.
//
// Range, page and position come through SBM_ (or the SB_CTL calls, which
// send them). A press runs a modal tracking loop inside WM_LBUTTONDOWN: the
// arrows and the page areas send their SB_ code at once and repeat on the
// clock while the button stays on them, the thumb sends SB_THUMBTRACK with
// each new position and SB_THUMBPOSITION at the release, and every press
// ends with SB_ENDSCROLL; all as WM_HSCROLL or WM_VSCROLL to the parent with
// the control's window in lParam. The control moves nothing itself: the
// parent sets the position. With the focus, the arrow keys, Page Up/Down,
// Home and End send the same codes. SBM_ENABLE_ARROWS disables either
// arrow; a disabled window has neither arrows nor thumb. The track asks the
// parent WM_CTLCOLORSCROLLBAR for its brush.
//
// SBS_LEFTALIGN/SBS_RIGHTALIGN (vertical), SBS_TOPALIGN/SBS_BOTTOMALIGN
// (horizontal) and the size box's alignments shrink the window at creation
// to the standard thickness along that edge of the rectangle given.
#pragma once

#include "platform/user/WinUser.h"

namespace qs {

inline constexpr DWORD SBS_HORZ = 0x0000;
inline constexpr DWORD SBS_VERT = 0x0001;
inline constexpr DWORD SBS_TOPALIGN = 0x0002;
inline constexpr DWORD SBS_LEFTALIGN = 0x0002;
inline constexpr DWORD SBS_BOTTOMALIGN = 0x0004;
inline constexpr DWORD SBS_RIGHTALIGN = 0x0004;
inline constexpr DWORD SBS_SIZEBOXTOPLEFTALIGN = 0x0002;
inline constexpr DWORD SBS_SIZEBOXBOTTOMRIGHTALIGN = 0x0004;
inline constexpr DWORD SBS_SIZEBOX = 0x0008;
inline constexpr DWORD SBS_SIZEGRIP = 0x0010;

inline constexpr UINT SBM_SETPOS = 0x00E0;
inline constexpr UINT SBM_GETPOS = 0x00E1;
inline constexpr UINT SBM_SETRANGE = 0x00E2;
inline constexpr UINT SBM_GETRANGE = 0x00E3;
inline constexpr UINT SBM_ENABLE_ARROWS = 0x00E4;
inline constexpr UINT SBM_SETRANGEREDRAW = 0x00E6;
inline constexpr UINT SBM_SETSCROLLINFO = 0x00E9;
inline constexpr UINT SBM_GETSCROLLINFO = 0x00EA;
inline constexpr UINT SBM_GETSCROLLBARINFO = 0x00EB;

namespace ctrls_internal {
void RegisterScrollBarClass();
}  // namespace ctrls_internal

}  // namespace qs
