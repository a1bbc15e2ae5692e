// The messages of the standard controls that carry text or characters. The
// window system converts them, as it converts WM_SETTEXT and WM_CHAR, when
// a caller of one kind (ANSI, which is UTF-8 here, or Unicode) reaches a
// procedure of the other; the controls' headers hold the rest of their
// messages. The style bits say whether a list keeps strings at all: an
// owner-drawn list without them keeps the caller's value as item data.
#pragma once

#include "platform/user/WinUser.h"

namespace qs {

inline constexpr UINT WM_SYSDEADCHAR = 0x0107;
inline constexpr UINT WM_IME_CHAR = 0x0286;

// List boxes (and the list of a combo box).
inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_INSERTSTRING = 0x0181;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_SELECTSTRING = 0x018C;
inline constexpr UINT LB_DIR = 0x018D;
inline constexpr UINT LB_FINDSTRING = 0x018F;
inline constexpr UINT LB_ADDFILE = 0x0196;
inline constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
inline constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
inline constexpr DWORD LBS_OWNERDRAWVARIABLE = 0x0020;
inline constexpr DWORD LBS_HASSTRINGS = 0x0040;

// Combo boxes.
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_DIR = 0x0145;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_INSERTSTRING = 0x014A;
inline constexpr UINT CB_FINDSTRING = 0x014C;
inline constexpr UINT CB_SELECTSTRING = 0x014D;
inline constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
inline constexpr DWORD CBS_OWNERDRAWFIXED = 0x0010;
inline constexpr DWORD CBS_OWNERDRAWVARIABLE = 0x0020;
inline constexpr DWORD CBS_HASSTRINGS = 0x0200;

// Edits. EM_GETLINE's buffer holds its size (in the caller's units) in its
// first word; the line comes back without a terminating null.
inline constexpr UINT EM_REPLACESEL = 0x00C2;
inline constexpr UINT EM_GETLINE = 0x00C4;

}  // namespace qs
