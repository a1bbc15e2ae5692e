// The dialog manager: the "#32770" window class, dialogs made from templates
// built in code, the modal loop, keyboard navigation (IsDialogMessage) and
// the default dialog procedure.
//
// A dialog is a top-level (or child) window whose procedure is DefDlgProcW;
// DefDlgProcW hands every message to the dialog procedure first (stored at
// DWLP_DLGPROC) and does the default handling of what it leaves. The
// "#32770" class is registered by the window system itself with the layer's
// own instance, so every dialog and message box passes through the thread's
// CBT hook like any other window.
//
// Modal loops (DialogBoxIndirectParamW, and the message box built on it) pump
// the thread's queue as GetMessage does, run the WH_MSGFILTER hooks with
// MSGF_DIALOGBOX, and send WM_ENTERIDLE to the owner whenever the queue runs
// dry. On the headless display a modal loop that waits when no scripted input
// remains would wait forever: it ends instead, destroys the dialog and
// returns what EndDialog set, 0 when nobody answered.
#pragma once

#include <string_view>
#include <vector>

#include "platform/user/WinUser.h"

namespace qs {

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// ---------------------------------------------------------------- styles
inline constexpr DWORD DS_ABSALIGN = 0x0001;
inline constexpr DWORD DS_SYSMODAL = 0x0002;
inline constexpr DWORD DS_3DLOOK = 0x0004;
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_NOFAILCREATE = 0x0010;
inline constexpr DWORD DS_LOCALEDIT = 0x0020;
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_NOIDLEMSG = 0x0100;
inline constexpr DWORD DS_SETFOREGROUND = 0x0200;
inline constexpr DWORD DS_CONTROL = 0x0400;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD DS_CENTERMOUSE = 0x1000;
inline constexpr DWORD DS_CONTEXTHELP = 0x2000;
inline constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// ---------------------------------------------------------------- messages
inline constexpr UINT WM_NEXTDLGCTL = 0x0028;
inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr UINT DM_REPOSITION = WM_USER + 2;
// The high word of a DM_GETDEFID answer that carries an id.
inline constexpr WORD DC_HASDEFID = 0x534B;

// Answers to WM_GETDLGCODE (wParam the key, lParam the MSG or null).
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
inline constexpr LRESULT DLGC_HASSETSEL = 0x0008;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;
inline constexpr LRESULT DLGC_STATIC = 0x0100;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;

// Command ids of the standard buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

// The window bytes of a dialog: the message result, the dialog procedure and
// the user's value, each pointer-sized.
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_DLGPROC = DWLP_MSGRESULT + int(sizeof(LRESULT));
inline constexpr int DWLP_USER = DWLP_DLGPROC + int(sizeof(DLGPROC));
inline constexpr int DLGWINDOWEXTRA = 30;

// Edit selection, sent to a control answering DLGC_HASSETSEL when the
// keyboard moves into it.
inline constexpr UINT EM_SETSEL = 0x00B1;

// Notification code of a click in WM_COMMAND (the high word of wParam).
inline constexpr WORD BN_CLICKED = 0;

// ---------------------------------------------------------------- templates
// The in-memory template layout: a DLGTEMPLATE, then the menu, class and
// title (each a 0x0000 word, a 0xFFFF word and an ordinal, or a
// null-terminated UTF-16 string), then with DS_SETFONT the point size and
// the face name; then the items, each starting on a 4-byte boundary: a
// DLGITEMTEMPLATE, the class and title (as above; classes 0x0080 to 0x0085
// name "Button", "Edit", "Static", "ListBox", "ScrollBar" and "ComboBox"),
// and a word counting the creation data bytes that follow. Coordinates are
// dialog units.
#pragma pack(push, 2)
struct DLGTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  int16_t x;
  int16_t y;
  int16_t cx;
  int16_t cy;
};
struct DLGITEMTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  int16_t x;
  int16_t y;
  int16_t cx;
  int16_t cy;
  WORD id;
};
#pragma pack(pop)
static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18);

inline constexpr WORD kDialogClassButton = 0x0080;
inline constexpr WORD kDialogClassEdit = 0x0081;
inline constexpr WORD kDialogClassStatic = 0x0082;
inline constexpr WORD kDialogClassListBox = 0x0083;
inline constexpr WORD kDialogClassScrollBar = 0x0084;
inline constexpr WORD kDialogClassComboBox = 0x0085;

// Builds a template in the layout above. With a face name the template gets
// DS_SETFONT and that font; without, the dialog uses the message font.
class DialogTemplate {
 public:
  DialogTemplate(DWORD style, DWORD ex_style, int x, int y, int cx, int cy,
                 std::u16string_view title, WORD point_size = 0,
                 std::u16string_view face = {});
  // An item of a predefined class (kDialogClass...).
  void AddItem(WORD class_ordinal, std::u16string_view title, WORD id,
               DWORD style, int x, int y, int cx, int cy, DWORD ex_style = 0);
  // An item of a registered class.
  void AddItem(std::u16string_view class_name, std::u16string_view title,
               WORD id, DWORD style, int x, int y, int cx, int cy,
               DWORD ex_style = 0);
  const DLGTEMPLATE* get() const {
    return reinterpret_cast<const DLGTEMPLATE*>(words_.data());
  }

 private:
  void PutString(std::u16string_view s);
  void PutDword(DWORD v);
  void AlignDword();
  void AddItemHead(DWORD style, DWORD ex_style, int x, int y, int cx, int cy,
                   WORD id);
  // Words, so that the data is aligned as the layout needs.
  std::vector<WORD> words_;
};

// ---------------------------------------------------------------- calls
HWND CreateDialogIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* tmpl,
                                HWND owner, DLGPROC proc, LPARAM init_param);
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* tmpl,
                                HWND owner, DLGPROC proc, LPARAM init_param);
BOOL EndDialog(HWND dialog, INT_PTR result);
// Handles `msg` when it is meant for `dialog` or one of its children: the
// dialog keys (Tab, Shift+Tab, arrows within a group, Enter, Escape,
// mnemonics) or the message's ordinary translation and dispatch. TRUE when
// the message was taken (it must not be dispatched again).
BOOL IsDialogMessageW(HWND dialog, MSG* msg);
BOOL IsDialogMessageA(HWND dialog, MSG* msg);
LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
LRESULT DefDlgProcA(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wp,
                            LPARAM lp);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wp,
                            LPARAM lp);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int count);
// The next (or previous) control with WS_TABSTOP that is visible and
// enabled, after `control` in the dialog's child order, wrapping around.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// The next (or previous) visible, enabled control of `control`'s group (from
// a control with WS_GROUP up to the next one), wrapping around.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// Dialog units of the dialog's font to pixels.
BOOL MapDialogRect(HWND dialog, RECT* rect);
// The dialog base units of the message font: width in the low word, height
// in the high word.
LONG GetDialogBaseUnits();

}  // namespace qs
