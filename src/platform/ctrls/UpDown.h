// The "msctls_updown32" control: a pair of arrows that step a position in a
// range. A press on a half captures the mouse, sends UDN_DELTAPOS (a non-zero
// answer vetoes the step) and then WM_VSCROLL, or WM_HSCROLL with UDS_HORZ,
// with SB_THUMBPOSITION and the new position to the parent, and repeats on a
// timer until the button is released (SB_ENDSCROLL then). The press returns
// at once: no loop runs inside WM_LBUTTONDOWN.
//
// UDS_HORZ puts the halves left (down) and right (up); otherwise top (up)
// and bottom (down). "Up" moves towards the range's upper end, whichever way
// the range runs. With UDS_SETBUDDYINT the buddy's text shows the position;
// UDS_ALIGNRIGHT/UDS_ALIGNLEFT place the control beside the buddy, inside
// its old width. The arrow keys step it while it has the focus.
#pragma once

#include "platform/core/Records.h"
#include "platform/user/WinUser.h"

namespace qs {

inline constexpr DWORD UDS_WRAP = 0x0001;
inline constexpr DWORD UDS_SETBUDDYINT = 0x0002;
inline constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
inline constexpr DWORD UDS_ALIGNLEFT = 0x0008;
inline constexpr DWORD UDS_AUTOBUDDY = 0x0010;
inline constexpr DWORD UDS_ARROWKEYS = 0x0020;
inline constexpr DWORD UDS_HORZ = 0x0040;
inline constexpr DWORD UDS_NOTHOUSANDS = 0x0080;

inline constexpr UINT UDM_SETRANGE = WM_USER + 101;
inline constexpr UINT UDM_GETRANGE = WM_USER + 102;
inline constexpr UINT UDM_SETPOS = WM_USER + 103;
inline constexpr UINT UDM_GETPOS = WM_USER + 104;
inline constexpr UINT UDM_SETBUDDY = WM_USER + 105;
inline constexpr UINT UDM_GETBUDDY = WM_USER + 106;
inline constexpr UINT UDM_SETACCEL = WM_USER + 107;
inline constexpr UINT UDM_GETACCEL = WM_USER + 108;
inline constexpr UINT UDM_SETBASE = WM_USER + 109;
inline constexpr UINT UDM_GETBASE = WM_USER + 110;
inline constexpr UINT UDM_SETRANGE32 = WM_USER + 111;
inline constexpr UINT UDM_GETRANGE32 = WM_USER + 112;
inline constexpr UINT UDM_SETPOS32 = WM_USER + 113;
inline constexpr UINT UDM_GETPOS32 = WM_USER + 114;

inline constexpr UINT UDN_DELTAPOS = UINT(-722);

struct NMUPDOWN {
  NMHDR hdr;
  int iPos = 0;
  int iDelta = 0;
};

struct UDACCEL {
  UINT nSec = 0;
  UINT nInc = 0;
};

namespace ctrls_internal {
void RegisterUpDownClass();
}  // namespace ctrls_internal

}  // namespace qs
