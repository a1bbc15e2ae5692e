// The "Button" control class: push and default push buttons (the classic
// raised face, the default frame, the focus rectangle), check boxes (two or
// three states), radio buttons, group boxes and owner-drawn buttons; clicks
// by mouse, Space and BM_CLICK.
//
// Check boxes and radio buttons draw the classic box beside the caption (at
// the right edge with BS_LEFTTEXT) on the parent's WM_CTLCOLORSTATIC brush.
// The automatic kinds change their check by BM_SETCHECK sent to themselves
// before BN_CLICKED; an automatic radio button unchecks the automatic radio
// buttons of its group (WS_GROUP to WS_GROUP, hidden and disabled ones too) the
// same way. A radio button has WS_TABSTOP exactly while it is checked. Radio
// and owner-drawn buttons report a double click as BN_DOUBLECLICKED. A group
// box lets the mouse through. An owner-drawn button's WM_PAINT sends
// WM_DRAWITEM (ODT_BUTTON, ODA_DRAWENTIRE, ODS_SELECTED/ODS_FOCUS/ODS_DISABLED)
// to the parent.
//
// A click is reported as WM_COMMAND with BN_CLICKED to the parent, sent
// inside the button's own WM_LBUTTONUP (only for a press the button saw) or
// WM_KEYUP of Space. Every change of the pushed, checked and focus state is
// made by BM_SETSTATE/BM_SETCHECK sent to the button itself and drawn only by
// its WM_PAINT (it invalidates, it never draws through GetDC), so a
// subclass that paints the button sees and draws every state.
//
// Window bytes: 0 the state (BST_ bits and the press being tracked), 8 the
// font; a class built on "Button" keeps cbWndExtra at least kButtonExtra.
#pragma once

#include "platform/user/Dialog.h"
#include "platform/user/WinUser.h"

namespace qs {

inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_RADIOBUTTON = 0x0004;
inline constexpr DWORD BS_3STATE = 0x0005;
inline constexpr DWORD BS_AUTO3STATE = 0x0006;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
inline constexpr DWORD BS_USERBUTTON = 0x0008;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
inline constexpr DWORD BS_OWNERDRAW = 0x000B;
inline constexpr DWORD BS_TYPEMASK = 0x000F;
inline constexpr DWORD BS_LEFTTEXT = 0x0020;
inline constexpr DWORD BS_BITMAP = 0x0080;
inline constexpr DWORD BS_MULTILINE = 0x2000;
inline constexpr DWORD BS_NOTIFY = 0x4000;

inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_GETSTATE = 0x00F2;
inline constexpr UINT BM_SETSTATE = 0x00F3;
inline constexpr UINT BM_SETSTYLE = 0x00F4;
inline constexpr UINT BM_CLICK = 0x00F5;

inline constexpr LRESULT BST_UNCHECKED = 0x0000;
inline constexpr LRESULT BST_CHECKED = 0x0001;
inline constexpr LRESULT BST_INDETERMINATE = 0x0002;
inline constexpr LRESULT BST_PUSHED = 0x0004;
inline constexpr LRESULT BST_FOCUS = 0x0008;

// BN_CLICKED (0) is in Dialog.h.
inline constexpr WORD BN_PAINT = 1;
inline constexpr WORD BN_DISABLE = 4;
inline constexpr WORD BN_DOUBLECLICKED = 5;
inline constexpr WORD BN_SETFOCUS = 6;
inline constexpr WORD BN_KILLFOCUS = 7;

inline constexpr int kButtonExtra = 16;

namespace ctrls_internal {
void RegisterButtonClass();
}  // namespace ctrls_internal

}  // namespace qs
