// The "SysTabControl32" control: a row of tabs (or buttons with TCS_BUTTONS)
// above a display area, one of them selected.
//
// A click or a key that changes the selection sends TCN_SELCHANGING (a
// non-zero answer vetoes) and then TCN_SELCHANGE, both inside the message
// that caused them; TCM_SETCURSEL sends neither. The keys: Left, Right, Home
// and End, and Ctrl+Tab (Ctrl+Shift+Tab backwards, round the ends).
//
// When single-line tabs do not fit, an "msctls_updown32" child with UDS_HORZ
// shows at the right end of the row (visible only while needed) and scrolls
// the row through WM_HSCROLL; tabs scrolled out to the left have no
// rectangle (TCM_GETITEMRECT answers FALSE). TCS_MULTILINE wraps the tabs
// into rows and keeps the selected tab's row next to the display area.
// TCM_GETITEMRECT, TCM_HITTEST and painting use the same rectangles, and
// TCM_ADJUSTRECT the same display area the control frames.
//
// With TCS_OWNERDRAWFIXED the parent draws each tab's inside in WM_DRAWITEM
// (CtlType ODT_TAB, itemData the tab's lParam) during the control's paint.
// Deleting the selected tab leaves no tab selected.
#pragma once

#include "platform/core/Records.h"
#include "platform/user/WinUser.h"

namespace qs {

inline constexpr DWORD TCS_SCROLLOPPOSITE = 0x0001;
inline constexpr DWORD TCS_BOTTOM = 0x0002;
inline constexpr DWORD TCS_MULTISELECT = 0x0004;
inline constexpr DWORD TCS_FLATBUTTONS = 0x0008;
inline constexpr DWORD TCS_HOTTRACK = 0x0040;
inline constexpr DWORD TCS_TABS = 0x0000;
inline constexpr DWORD TCS_BUTTONS = 0x0100;
inline constexpr DWORD TCS_SINGLELINE = 0x0000;
inline constexpr DWORD TCS_MULTILINE = 0x0200;
inline constexpr DWORD TCS_FIXEDWIDTH = 0x0400;
inline constexpr DWORD TCS_RAGGEDRIGHT = 0x0800;
inline constexpr DWORD TCS_FOCUSONBUTTONDOWN = 0x1000;
inline constexpr DWORD TCS_OWNERDRAWFIXED = 0x2000;
inline constexpr DWORD TCS_TOOLTIPS = 0x4000;
inline constexpr DWORD TCS_FOCUSNEVER = 0x8000;

inline constexpr UINT TCM_GETIMAGELIST = 0x1302;
inline constexpr UINT TCM_SETIMAGELIST = 0x1303;
inline constexpr UINT TCM_GETITEMCOUNT = 0x1304;
inline constexpr UINT TCM_GETITEMA = 0x1305;
inline constexpr UINT TCM_SETITEMA = 0x1306;
inline constexpr UINT TCM_INSERTITEMA = 0x1307;
inline constexpr UINT TCM_DELETEITEM = 0x1308;
inline constexpr UINT TCM_DELETEALLITEMS = 0x1309;
inline constexpr UINT TCM_GETITEMRECT = 0x130A;
inline constexpr UINT TCM_GETCURSEL = 0x130B;
inline constexpr UINT TCM_SETCURSEL = 0x130C;
inline constexpr UINT TCM_HITTEST = 0x130D;
inline constexpr UINT TCM_ADJUSTRECT = 0x1328;
inline constexpr UINT TCM_GETROWCOUNT = 0x132C;
inline constexpr UINT TCM_GETCURFOCUS = 0x132F;
inline constexpr UINT TCM_SETCURFOCUS = 0x1330;
inline constexpr UINT TCM_GETITEMW = 0x133C;
inline constexpr UINT TCM_SETITEMW = 0x133D;
inline constexpr UINT TCM_INSERTITEMW = 0x133E;

inline constexpr UINT TCIF_TEXT = 0x0001;
inline constexpr UINT TCIF_IMAGE = 0x0002;
inline constexpr UINT TCIF_RTLREADING = 0x0004;
inline constexpr UINT TCIF_PARAM = 0x0008;
inline constexpr UINT TCIF_STATE = 0x0010;

inline constexpr DWORD TCIS_BUTTONPRESSED = 0x0001;
inline constexpr DWORD TCIS_HIGHLIGHTED = 0x0002;

inline constexpr UINT TCHT_NOWHERE = 0x0001;
inline constexpr UINT TCHT_ONITEMICON = 0x0002;
inline constexpr UINT TCHT_ONITEMLABEL = 0x0004;
inline constexpr UINT TCHT_ONITEM = TCHT_ONITEMICON | TCHT_ONITEMLABEL;

inline constexpr UINT TCN_SELCHANGE = UINT(-551);
inline constexpr UINT TCN_SELCHANGING = UINT(-552);

inline constexpr UINT ODT_TAB = 101;

namespace ctrls_internal {
void RegisterTabControlClass();
}  // namespace ctrls_internal

}  // namespace qs
