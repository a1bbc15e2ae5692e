// The "Edit" control class: single-line and multi-line plain text, and the
// "RichEdit" class (RichEdit.h) built on the same text engine.
//
// Text is kept as UTF-16 in a gap buffer. A multi-line control stores every
// line break as CR LF whatever form it was given in, and every position
// (EM_SETSEL, EM_LINEINDEX, EM_CHARFROMPOS ...) is an offset into the text
// as WM_GETTEXT returns it; the caret never stands between CR and LF.
// Display lines are laid out lazily, from the top down, as far as painting
// or a query needs; an edit lays out again only the paragraph it touched.
//
// Notifications go to the parent in WM_COMMAND: EN_UPDATE after a change
// and before it is painted, then EN_CHANGE, both inside the call that made
// the change; EN_SETFOCUS and EN_KILLFOCUS inside the focus messages;
// EN_MAXTEXT when typing or pasting meets the limit. Painting asks the
// parent for WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC when read-only or
// disabled). The border (WS_EX_CLIENTEDGE, WS_BORDER) is the default
// non-client area's. Cut, copy and paste go through the clipboard as
// CF_UNICODETEXT.
#pragma once

#include "platform/user/Dialog.h"  // EM_SETSEL
#include "platform/user/TextMessages.h"
#include "platform/user/WinUser.h"

namespace qs {

inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_CENTER = 0x0001;
inline constexpr DWORD ES_RIGHT = 0x0002;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_UPPERCASE = 0x0008;
inline constexpr DWORD ES_LOWERCASE = 0x0010;
inline constexpr DWORD ES_PASSWORD = 0x0020;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_NOHIDESEL = 0x0100;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_WANTRETURN = 0x1000;
inline constexpr DWORD ES_NUMBER = 0x2000;

inline constexpr UINT EM_GETSEL = 0x00B0;
inline constexpr UINT EM_GETRECT = 0x00B2;
inline constexpr UINT EM_SETRECT = 0x00B3;
inline constexpr UINT EM_SETRECTNP = 0x00B4;
inline constexpr UINT EM_SCROLL = 0x00B5;
inline constexpr UINT EM_LINESCROLL = 0x00B6;
inline constexpr UINT EM_SCROLLCARET = 0x00B7;
inline constexpr UINT EM_GETMODIFY = 0x00B8;
inline constexpr UINT EM_SETMODIFY = 0x00B9;
inline constexpr UINT EM_GETLINECOUNT = 0x00BA;
inline constexpr UINT EM_LINEINDEX = 0x00BB;
inline constexpr UINT EM_LINELENGTH = 0x00C1;
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
inline constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
inline constexpr UINT EM_CANUNDO = 0x00C6;
inline constexpr UINT EM_UNDO = 0x00C7;
inline constexpr UINT EM_LINEFROMCHAR = 0x00C9;
inline constexpr UINT EM_SETPASSWORDCHAR = 0x00CC;
inline constexpr UINT EM_EMPTYUNDOBUFFER = 0x00CD;
inline constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;
inline constexpr UINT EM_SETREADONLY = 0x00CF;
inline constexpr UINT EM_GETPASSWORDCHAR = 0x00D2;
inline constexpr UINT EM_SETMARGINS = 0x00D3;
inline constexpr UINT EM_GETMARGINS = 0x00D4;
inline constexpr UINT EM_GETLIMITTEXT = 0x00D5;
inline constexpr UINT EM_POSFROMCHAR = 0x00D6;
inline constexpr UINT EM_CHARFROMPOS = 0x00D7;

inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WORD EN_UPDATE = 0x0400;
inline constexpr WORD EN_MAXTEXT = 0x0501;
inline constexpr WORD EN_VSCROLL = 0x0602;
inline constexpr WORD EN_HSCROLL = 0x0601;

inline constexpr WPARAM EC_LEFTMARGIN = 0x0001;
inline constexpr WPARAM EC_RIGHTMARGIN = 0x0002;

// The typing limit of a control nobody limited, and the limits EM_LIMITTEXT
// 0 sets (single-line and multi-line).
inline constexpr size_t kEditDefaultLimit = 30000;
inline constexpr size_t kEditMaxLimit = 0x7FFFFFFE;
inline constexpr size_t kEditMultiLineMaxLimit = 0xFFFFFFFF;

namespace ctrls_internal {
void RegisterEditClasses();
}  // namespace ctrls_internal

}  // namespace qs
