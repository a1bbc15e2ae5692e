// The "ListBox" control class: a list of strings (or owner-drawn items) with
// single, multiple (LBS_MULTIPLESEL) or extended (LBS_EXTENDEDSEL)
// selection, sorted with LBS_SORT, scrolled by its own vertical scroll bar
// (WS_VSCROLL), driven by the mouse and the keyboard.
//
// Notifications go to the parent in WM_COMMAND, sent inside the call that
// causes them: LBN_SELCHANGE and LBN_DBLCLK (with LBS_NOTIFY) only for the
// user's doing, never for LB_ messages; LBN_SETFOCUS and LBN_KILLFOCUS
// always. Owner-drawn lists ask WM_MEASUREITEM (once for fixed height, per
// item for variable height, at insertion), draw through WM_DRAWITEM
// (ODT_LISTBOX) and tell WM_DELETEITEM for every item they drop; without
// LBS_HASSTRINGS an owner-drawn item keeps only its data.
//
// Window bytes: 0 the list's own state (freed at WM_NCDESTROY).
#pragma once

#include "platform/user/TextMessages.h"
#include "platform/user/WinUser.h"

namespace qs {

inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_NOREDRAW = 0x0004;
inline constexpr DWORD LBS_MULTIPLESEL = 0x0008;
inline constexpr DWORD LBS_USETABSTOPS = 0x0080;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr DWORD LBS_MULTICOLUMN = 0x0200;
inline constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x0400;
inline constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
inline constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;
inline constexpr DWORD LBS_NODATA = 0x2000;
inline constexpr DWORD LBS_NOSEL = 0x4000;
inline constexpr DWORD LBS_COMBOBOX = 0x8000;

inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_SELITEMRANGEEX = 0x0183;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETSEL = 0x0185;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETSEL = 0x0187;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_GETTOPINDEX = 0x018E;
inline constexpr UINT LB_GETSELCOUNT = 0x0190;
inline constexpr UINT LB_GETSELITEMS = 0x0191;
inline constexpr UINT LB_SETTOPINDEX = 0x0197;
inline constexpr UINT LB_GETITEMRECT = 0x0198;
inline constexpr UINT LB_GETITEMDATA = 0x0199;
inline constexpr UINT LB_SETITEMDATA = 0x019A;
inline constexpr UINT LB_SELITEMRANGE = 0x019B;
inline constexpr UINT LB_SETANCHORINDEX = 0x019C;
inline constexpr UINT LB_GETANCHORINDEX = 0x019D;
inline constexpr UINT LB_SETCARETINDEX = 0x019E;
inline constexpr UINT LB_GETCARETINDEX = 0x019F;
inline constexpr UINT LB_SETITEMHEIGHT = 0x01A0;
inline constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
inline constexpr UINT LB_ITEMFROMPOINT = 0x01A9;

inline constexpr LRESULT LB_OKAY = 0;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr LRESULT LB_ERRSPACE = -2;

inline constexpr WORD LBN_SELCHANGE = 1;
inline constexpr WORD LBN_DBLCLK = 2;
inline constexpr WORD LBN_SELCANCEL = 3;
inline constexpr WORD LBN_SETFOCUS = 4;
inline constexpr WORD LBN_KILLFOCUS = 5;

inline constexpr UINT WM_DELETEITEM = 0x002D;
inline constexpr UINT WM_VKEYTOITEM = 0x002E;
inline constexpr UINT WM_CHARTOITEM = 0x002F;

struct DELETEITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  HWND hwndItem = nullptr;
  ULONG_PTR itemData = 0;
};

namespace ctrls_internal {
void RegisterListBoxClass();
// The list box's procedure, which the combo box's list ("ComboLBox") passes
// on to. A list made with LBS_COMBOBOX takes its combo box from the creation
// parameter and talks to it (see ListBox.cpp).
LRESULT ListBoxWndProc(HWND h, UINT m, WPARAM wp, LPARAM lp);
}  // namespace ctrls_internal

}  // namespace qs
