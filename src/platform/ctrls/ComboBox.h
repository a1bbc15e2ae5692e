// The "ComboBox" control: a selection field with a list of strings (or
// owner-drawn items) in a "ComboLBox" window.
//
// Kinds: CBS_SIMPLE (an "Edit" child above a child list that is always
// shown), CBS_DROPDOWN (an "Edit" child and a button that drops the list),
// CBS_DROPDOWNLIST (the field shows the selected item; a press anywhere on it
// drops the list). The drop-down list is a top-level pop-up window owned by
// the combo's top-level window and made at the combo's creation, so
// GetComboBoxInfo gives it from the start; while dropped it holds the mouse
// capture, and a press outside it closes it. A press on its scroll bar is
// sent to the list as WM_NCLBUTTONDOWN, and when that returns the list takes
// the capture back and stays dropped.
//
// The drop-down kinds keep the window one field tall: a height given at
// creation or later by SetWindowPos becomes the height of the dropped
// control (CB_GETDROPPEDCONTROLRECT), the combo and its list together.
//
// Notifications go to the parent in WM_COMMAND, inside the call that causes
// them: CBN_DROPDOWN before the list shows (CB_GETDROPPEDSTATE is TRUE from
// then on); on choosing an item CBN_SELCHANGE (when it changed), CBN_SELENDOK
// and CBN_CLOSEUP; on closing without a choice (Escape, a press outside, lost
// focus, CB_SHOWDROPDOWN FALSE) CBN_SELENDCANCEL and CBN_CLOSEUP, the
// dropped state being FALSE again at CBN_CLOSEUP. Up and Down select the
// neighbouring item with CBN_SELCHANGE, open or closed; F4 and Alt+Down or
// Alt+Up open and close the list; Enter chooses and Escape cancels while it
// is open. Typing in the edit sends CBN_EDITUPDATE and CBN_EDITCHANGE. CB_
// messages never notify, but for CB_SHOWDROPDOWN.
//
// The edit child answers as any "Edit"; the combo subclasses it for the keys
// above. WM_CTLCOLOREDIT and WM_CTLCOLORLISTBOX of the edit and the list are
// asked of the combo's parent. Owner-drawn combos (CBS_OWNERDRAWFIXED,
// CBS_OWNERDRAWVARIABLE) have their items measured, drawn and deleted
// through the parent with ODT_COMBOBOX and the combo's id and window; the
// field of a CBS_DROPDOWNLIST is drawn with ODS_COMBOBOXEDIT.
#pragma once

#include "platform/user/TextMessages.h"
#include "platform/user/WinUser.h"

namespace qs {

inline constexpr DWORD CBS_SIMPLE = 0x0001;
inline constexpr DWORD CBS_DROPDOWN = 0x0002;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
inline constexpr DWORD CBS_OEMCONVERT = 0x0080;
inline constexpr DWORD CBS_SORT = 0x0100;
inline constexpr DWORD CBS_NOINTEGRALHEIGHT = 0x0400;
inline constexpr DWORD CBS_DISABLENOSCROLL = 0x0800;
inline constexpr DWORD CBS_UPPERCASE = 0x2000;
inline constexpr DWORD CBS_LOWERCASE = 0x4000;

inline constexpr UINT CB_GETEDITSEL = 0x0140;
inline constexpr UINT CB_LIMITTEXT = 0x0141;
inline constexpr UINT CB_SETEDITSEL = 0x0142;
inline constexpr UINT CB_DELETESTRING = 0x0144;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_SHOWDROPDOWN = 0x014F;
inline constexpr UINT CB_GETITEMDATA = 0x0150;
inline constexpr UINT CB_SETITEMDATA = 0x0151;
inline constexpr UINT CB_GETDROPPEDCONTROLRECT = 0x0152;
inline constexpr UINT CB_SETITEMHEIGHT = 0x0153;
inline constexpr UINT CB_GETITEMHEIGHT = 0x0154;
inline constexpr UINT CB_SETEXTENDEDUI = 0x0155;
inline constexpr UINT CB_GETEXTENDEDUI = 0x0156;
inline constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
inline constexpr UINT CB_GETTOPINDEX = 0x015B;
inline constexpr UINT CB_SETTOPINDEX = 0x015C;
inline constexpr UINT CB_GETDROPPEDWIDTH = 0x015F;
inline constexpr UINT CB_SETDROPPEDWIDTH = 0x0160;
inline constexpr UINT CB_INITSTORAGE = 0x0161;
inline constexpr UINT CB_GETCOMBOBOXINFO = 0x0164;

inline constexpr LRESULT CB_OKAY = 0;
inline constexpr LRESULT CB_ERR = -1;
inline constexpr LRESULT CB_ERRSPACE = -2;

inline constexpr WORD CBN_SELCHANGE = 1;
inline constexpr WORD CBN_DBLCLK = 2;
inline constexpr WORD CBN_SETFOCUS = 3;
inline constexpr WORD CBN_KILLFOCUS = 4;
inline constexpr WORD CBN_EDITCHANGE = 5;
inline constexpr WORD CBN_EDITUPDATE = 6;
inline constexpr WORD CBN_DROPDOWN = 7;
inline constexpr WORD CBN_CLOSEUP = 8;
inline constexpr WORD CBN_SELENDOK = 9;
inline constexpr WORD CBN_SELENDCANCEL = 10;

inline constexpr UINT ODS_COMBOBOXEDIT = 0x1000;

// The edit child's id, as the classic control numbers it.
inline constexpr int kComboEditId = 1001;

struct COMBOBOXINFO {
  DWORD cbSize = sizeof(COMBOBOXINFO);
  RECT rcItem{};    // the field, client coordinates of the combo
  RECT rcButton{};  // the drop-down button (empty for CBS_SIMPLE)
  DWORD stateButton = 0;
  HWND hwndCombo = nullptr;
  HWND hwndItem = nullptr;  // the edit child (the combo itself without one)
  HWND hwndList = nullptr;
};

BOOL GetComboBoxInfo(HWND combo, COMBOBOXINFO* info);

namespace ctrls_internal {
void RegisterComboBoxClasses();
}  // namespace ctrls_internal

}  // namespace qs
