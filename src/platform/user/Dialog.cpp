/*
 * Builds dialogs from in-memory templates, runs them with or without a modal loop, and handles
 * their keyboard navigation, default buttons and focus. Creation parses the template, makes the
 * window and its controls, then sends WM_INITDIALOG. Messages to the dialog class go to the dialog
 * procedure first and to the default handling when it declines them. The state shared by these
 * steps is a DialogInfo per window handle in the platform's `dialogs` map, erased at WM_NCDESTROY.
 * The modal loop feeds input through IsDialogMessageW and stops once EndDialog has set the flag in
 * that state.
 */
#include "platform/user/Dialog.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "platform/core/CodePage.h"
#include "platform/user/PlatformInternal.h"

namespace qs {

// What the dialog manager keeps per dialog.
struct DialogInfo {
  // The font last given by WM_SETFONT, which WM_GETFONT reports; this field does not own it.
  HFONT font = nullptr;
  HFONT own_font = nullptr;  // made from the template, deleted with the dialog
  // Both stay 0 until creation from a template fills them in, and MapDialogRect refuses to work
  // while they are.
  int base_x = 0;            // dialog base units of the font
  int base_y = 0;
  int def_id = 0;             // DM_SETDEFID, or the template's default button
  HWND focus_save = nullptr;  // the control that had the focus last
  bool ended = false;         // EndDialog was called
  // What DialogBoxIndirectParamW returns; it stays 0 when the loop ends without a call to
  // EndDialog.
  INT_PTR result = 0;
};

using namespace user_internal;

namespace {

// Messages whose answer a dialog procedure returns directly.
constexpr UINT kWmVKeyToItem = 0x002E;
constexpr UINT kWmCharToItem = 0x002F;
constexpr UINT kWmQueryDragIcon = 0x0037;
constexpr UINT kWmCompareItem = 0x0039;
// The button messages and styles the dialog manager sends and reads.
constexpr UINT kBmSetStyle = 0x00F4;
constexpr UINT kBmClick = 0x00F5;
constexpr DWORD kBsTypeMask = 0x000F;
constexpr DWORD kBsPushButton = 0x0000;
constexpr DWORD kBsDefPushButton = 0x0001;
// A static control showing its text's "&" as it is.
constexpr DWORD kSsNoPrefix = 0x0080;

// Hands out shared ownership, so a caller can go on reading the state after WM_NCDESTROY has
// erased the map entry. Null means the window has no dialog state, as with an ordinary window
// passed to IsDialogMessageW.
std::shared_ptr<DialogInfo> InfoOf(HWND h) {
  auto& m = P().dialogs;
  auto it = m.find(h);
  return it == m.end() ? nullptr : it->second;
}

LRESULT DlgCode(HWND h, WPARAM key = 0, const MSG* msg = nullptr) {
  return SendMessageW(h, WM_GETDLGCODE, key, LPARAM(msg));
}

// Either flag will do: a push button reports the first while it shows the default frame and the
// second while it does not.
bool IsPushButton(LRESULT code) {
  return code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
}

DWORD StyleOf(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }

// Visible by its own style (the dialog itself may still be hidden) and
// enabled.
bool Usable(HWND h) {
  DWORD s = StyleOf(h);
  return (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

// Takes a snapshot in z-order, so messages sent while a caller walks the list cannot upset the
// walk.
std::vector<HWND> Children(HWND dialog) {
  std::vector<HWND> v;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    v.push_back(c);
  return v;
}

// The child of `dialog` that is `h` or holds it; null when `h` lies outside.
HWND DirectChild(HWND dialog, HWND h) {
  while (h) {
    HWND parent = GetParent(h);
    if (parent == dialog) return (StyleOf(h) & WS_CHILD) ? h : nullptr;
    // GetParent gives the owner of a window without WS_CHILD, so the climb stops here rather than
    // leave the window tree.
    if (!(StyleOf(h) & WS_CHILD)) return nullptr;
    h = parent;
  }
  return nullptr;
}

int IndexOf(const std::vector<HWND>& v, HWND h) {
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == h) return int(i);
  }
  return -1;
}

// An identifier set by DM_SETDEFID or taken from the template wins over what the buttons report.
// Since 0 means "none", a control with identifier 0 cannot be the default.
int DefaultId(HWND dialog) {
  if (auto info = InfoOf(dialog); info && info->def_id) return info->def_id;
  for (HWND c : Children(dialog)) {
    if (DlgCode(c) & DLGC_DEFPUSHBUTTON) return GetDlgCtrlID(c);
  }
  return 0;
}

void SetButtonLook(HWND button, bool is_default) {
  // Swaps only the button type and keeps the other bits of the low word: 0x0301 becomes 0x0300 for
  // a plain push button.
  DWORD s = StyleOf(button) & 0xFFFF & ~kBsTypeMask;
  SendMessageW(button, kBmSetStyle,
               s | (is_default ? kBsDefPushButton : kBsPushButton), TRUE);
}

// The push button that shows the default frame: the focused one when the
// focus is on a push button, else the dialog's default button.
void UpdateDefaultLook(HWND dialog, HWND focus, LRESULT focus_code) {
  int def = DefaultId(dialog);
  for (HWND c : Children(dialog)) {
    LRESULT code = c == focus ? focus_code : DlgCode(c);
    if (!IsPushButton(code)) continue;
    bool want =
        IsPushButton(focus_code) ? c == focus : (def && GetDlgCtrlID(c) == def);
    // Only a button whose frame is wrong gets a message, which spares the others a repaint.
    if (want != bool(code & DLGC_DEFPUSHBUTTON)) SetButtonLook(c, want);
  }
}

bool DialogIsActive(HWND dialog) {
  // The dialog may itself be a child window, and then only its top-level ancestor can be the
  // active window.
  return GetActiveWindow() == GetAncestor(dialog, GA_ROOT);
}

// Moves the focus to a control of the dialog, as the keyboard does. While
// the dialog is not active the control is only noted: it takes the focus
// when the dialog is activated.
void DlgSetFocus(HWND dialog, HWND target) {
  if (!target) return;
  LRESULT code = DlgCode(target);
  UpdateDefaultLook(dialog, target, code);
  // Noted before the test for activity, because RestoreFocus reads it when an inactive dialog is
  // activated later.
  if (auto info = InfoOf(dialog)) info->focus_save = target;
  if (!DialogIsActive(dialog)) return;
  // The range 0 to -1 selects the whole text, so typing replaces what the control held.
  if (code & DLGC_HASSETSEL) SendMessageW(target, EM_SETSEL, 0, -1);
  SetFocus(target);
}

// Keeps the earlier note when the focus is nowhere or outside the dialog. The dialog window itself
// does not count, since IsChild is false for it.
void SaveFocus(HWND dialog) {
  HWND f = GetFocus();
  if (auto info = InfoOf(dialog); info && f && IsChild(dialog, f))
    info->focus_save = f;
}

void RestoreFocus(HWND dialog) {
  HWND f = GetFocus();
  if (f && IsChild(dialog, f)) return;
  auto info = InfoOf(dialog);
  HWND target = info ? info->focus_save : nullptr;
  // The noted control may have been destroyed, hidden or disabled in the meantime; the first tab
  // stop then takes its place.
  if (!target || !IsChild(dialog, target) || !Usable(target))
    target = GetNextDlgTabItem(dialog, nullptr, FALSE);
  if (target) {
    DlgSetFocus(dialog, target);
  } else if (f != dialog && DialogIsActive(dialog)) {
    // No control can take the focus, so the dialog keeps it and still receives keys. The test
    // against `f` avoids setting a focus the dialog already has, as when WM_SETFOCUS led here.
    SetFocus(dialog);
  }
}

// The character after a single "&" of `text` ("&&" shows one "&").
char16_t MnemonicOf(std::u16string_view text) {
  // The bound leaves room to look one character ahead, so a lone "&" at the end marks nothing and
  // empty text gives 0.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] != u'&') return text[i + 1];
    // Steps over the second "&" so that it is not taken for a marker: "R&&D &Go" gives "G", not
    // "D".
    ++i;
  }
  return 0;
}

// Folds only a to z; a mnemonic outside ASCII has to match exactly.
char16_t FoldAscii(char16_t c) {
  return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
}

std::u16string TextOf(HWND h) {
  int n = GetWindowTextLengthW(h);
  // The extra unit holds the terminating NUL. The length returned by the second call decides the
  // final size, as the text may have changed since the first.
  std::u16string s(size_t(n) + 1, u'\0');
  n = GetWindowTextW(h, s.data(), n + 1);
  s.resize(size_t(std::max(n, 0)));
  return s;
}

// A control whose mnemonic is `ch`, searched after `from` in the child
// order: a static text moves the focus to the next tab stop, a push button
// is clicked, another button takes the focus and is clicked, anything else
// takes the focus.
bool Mnemonic(HWND dialog, HWND from, char16_t ch) {
  if (!ch) return false;
  ch = FoldAscii(ch);
  auto kids = Children(dialog);
  int n = int(kids.size());
  // The index is -1 when `from` is not inside a child, and the search then begins at entry 0.
  // Otherwise the starting control is tried last: with 4 children and a start of 2 the order is 3,
  // 0, 1, 2.
  int start = IndexOf(kids, DirectChild(dialog, from));
  for (int k = 1; k <= n; ++k) {
    HWND c = kids[size_t((start + k + n) % n)];
    if (!Usable(c)) continue;
    LRESULT code = DlgCode(c);
    if ((code & DLGC_STATIC) && (StyleOf(c) & kSsNoPrefix)) continue;
    char16_t m = MnemonicOf(TextOf(c));
    if (!m || FoldAscii(m) != ch) continue;
    if (code & DLGC_STATIC) {
      DlgSetFocus(dialog, GetNextDlgTabItem(dialog, c, FALSE));
    } else if (IsPushButton(code)) {
      SendMessageW(c, kBmClick, 0, 0);
    } else {
      DlgSetFocus(dialog, c);
      if (code & DLGC_BUTTON) SendMessageW(c, kBmClick, 0, 0);
    }
    return true;
  }
  return false;
}

// Enter: the focused push button, else the default button (IDOK when the
// dialog has none) is pressed; a disabled one only beeps.
void PressDefault(HWND dialog, HWND focus, LRESULT focus_code) {
  HWND button = nullptr;
  int id;
  // A push button nested deeper does not count here, and the dialog's default button is pressed
  // instead.
  if (IsPushButton(focus_code) && GetParent(focus) == dialog) {
    button = focus;
    id = GetDlgCtrlID(focus);
  } else {
    LRESULT d = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    // DM_GETDEFID answers with the identifier in the low word and DC_HASDEFID in the high word.
    // Even when no control has the resulting identifier the command is sent, with a null control
    // handle.
    id = HIWORD(uintptr_t(d)) == DC_HASDEFID ? LOWORD(uintptr_t(d)) : IDOK;
    button = GetDlgItem(dialog, id);
  }
  if (button && !IsWindowEnabled(button)) {
    MessageBeep(0);
    return;
  }
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED),
               LPARAM(button));
}

// The TRUE tells the caller that the message is used up and must not be dispatched a second time.
BOOL DispatchNormally(MSG* msg) {
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

// IsDialogMessage without the message filter hooks.
BOOL DialogKey(HWND dialog, MSG* msg) {
  UINT m = msg->message;
  // Only key presses and characters steer the dialog. WM_SYSKEYDOWN is among the messages
  // dispatched here, and its translation produces the WM_SYSCHAR that is searched for mnemonics
  // later.
  if (m != WM_KEYDOWN && m != WM_CHAR && m != WM_SYSCHAR)
    return DispatchNormally(msg);
  HWND target = msg->hwnd;
  // The control is asked about this very message, so its answer may differ from key to key.
  LRESULT code = SendMessageW(target, WM_GETDLGCODE, msg->wParam, LPARAM(msg));
  // Answering the query ran the control's code, which may have destroyed the dialog; the message
  // then counts as handled.
  if (!IsWindow(dialog)) return TRUE;
  if (code & DLGC_WANTMESSAGE) return DispatchNormally(msg);
  if (m == WM_KEYDOWN) {
    bool shift = GetKeyState(VK_SHIFT) & 0x8000;
    switch (int(msg->wParam)) {
      case VK_TAB:
        // Leaving the switch leads to normal dispatch, so a control that wants the key receives
        // it.
        if (code & DLGC_WANTTAB) break;
        if (InfoOf(dialog)) {
          SendMessageW(dialog, WM_NEXTDLGCTL, shift, 0);
        } else {
          // An ordinary window knows no WM_NEXTDLGCTL: the focus moves here.
          HWND focus = GetFocus();
          DlgSetFocus(
              dialog,
              GetNextDlgTabItem(
                  dialog, IsChild(dialog, focus) ? focus : nullptr, shift));
        }
        return TRUE;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN: {
        if (code & DLGC_WANTARROWS) break;
        bool back =
            msg->wParam == WPARAM(VK_LEFT) || msg->wParam == WPARAM(VK_UP);
        // A message for the dialog window itself has no group to move in, so the arrow key is used
        // up without effect.
        HWND from = IsChild(dialog, target) ? target : nullptr;
        HWND next = from ? GetNextDlgGroupItem(dialog, from, back) : nullptr;
        if (next && next != from) {
          LRESULT next_code = DlgCode(next);
          DlgSetFocus(dialog, next);
          // Moving onto a radio button also clicks it, so the choice follows the focus.
          if (next_code & DLGC_RADIOBUTTON) SendMessageW(next, kBmClick, 0, 0);
        }
        return TRUE;
      }
      case VK_RETURN:
        PressDefault(dialog, target, code);
        return TRUE;
      case VK_ESCAPE: {
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel)) {
          MessageBeep(0);
          return TRUE;
        }
        // The command goes out even when the dialog has no IDCANCEL control, with a null handle;
        // only a disabled one holds it back.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     LPARAM(cancel));
        return TRUE;
      }
      default:
        break;
    }
    return DispatchNormally(msg);
  }
  // Plain characters stay with a control that wants them, such as an edit field. Alt with a letter
  // arrives as WM_SYSCHAR and is tried as a mnemonic all the same.
  if (m == WM_CHAR && (code & DLGC_WANTCHARS)) return DispatchNormally(msg);
  if (Mnemonic(dialog, target, char16_t(msg->wParam))) return TRUE;
  return DispatchNormally(msg);
}

// Hands a message to the dialog procedure; true when it answered, with the
// answer in `out`.
bool CallDlgProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT* out) {
  // The procedure is kept in the window's extra bytes. A window whose class reserves too few has
  // no slot to read, and its messages go to the default handling.
  Window* w = P().Get(h);
  if (!w || w->extra.size() < size_t(DWLP_DLGPROC) + sizeof(DLGPROC))
    return false;
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(h, DWLP_DLGPROC));
  if (!proc) return false;
  // Cleared before the call, so an answer left from an earlier message is not returned for this
  // one.
  SetWindowLongPtrW(h, DWLP_MSGRESULT, 0);
  INT_PTR r = proc(h, msg, wp, lp);
  // The procedure may destroy its own window, and the result slot goes with it; the plain return
  // value is then all there is to report.
  if (!IsWindow(h)) {
    *out = r;
    return true;
  }
  switch (msg) {
    // A return of FALSE is an answer too: it tells CreateDialogImpl to leave the focus alone.
    // Passing it to the default handling would lose that.
    case WM_INITDIALOG:
      *out = r;
      return true;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case kWmCompareItem:
    case kWmVKeyToItem:
    case kWmCharToItem:
    case kWmQueryDragIcon:
      // For these messages the return value is itself the answer, such as a brush handle, and zero
      // means the procedure did not handle it.
      if (!r) return false;
      *out = r;
      return true;
    default:
      // For the remaining messages a nonzero return says only "handled". The sender gets what the
      // procedure stored in DWLP_MSGRESULT, or 0 when it stored nothing.
      if (!r) return false;
      *out = GetWindowLongPtrW(h, DWLP_MSGRESULT);
      return true;
  }
}

LRESULT DlgDefault(HWND h, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  auto def = [&] {
    return unicode ? DefWindowProcW(h, msg, wp, lp)
                   : DefWindowProcA(h, msg, wp, lp);
  };
  switch (msg) {
    case WM_ERASEBKGND: {
      // The dialog asks itself for its background brush, which lets the dialog procedure choose
      // one; the button-face colour is the fallback.
      auto b = reinterpret_cast<HBRUSH>(
          SendMessageW(h, WM_CTLCOLORDLG, wp, LPARAM(h)));
      if (!IsWindow(h)) return 1;
      if (!b) b = GetSysColorBrush(COLOR_BTNFACE);
      RECT r;
      GetClientRect(h, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, b);
      return 1;
    }
    case WM_SETFONT: {
      // Makes the entry when there is none, so a window created without a template can hold a font
      // as well.
      auto& info = P().dialogs[h];
      if (!info) info = std::make_shared<DialogInfo>();
      info->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(uintptr_t(lp))) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_GETFONT: {
      auto info = InfoOf(h);
      return info ? LRESULT(info->font) : 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) {
        SaveFocus(h);
        return def();
      }
      // Returns without the default handling, which would give the focus to the dialog window and
      // take it from the control just restored.
      if (!(StyleOf(h) & WS_MINIMIZE)) RestoreFocus(h);
      return 0;
    case WM_SETFOCUS:
      RestoreFocus(h);
      return 0;
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(h, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) {
        MessageBeep(0);
        return 0;
      }
      // Closing only asks for a cancel: the window stays until the dialog procedure acts on the
      // command. Posting lets WM_CLOSE return first.
      PostMessageW(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   LPARAM(cancel));
      return 0;
    }
    case WM_NEXTDLGCTL: {
      HWND target;
      // A nonzero low word of `lp` makes `wp` a control handle. Otherwise `wp` is a direction,
      // nonzero for backwards, which is how the Tab key sends Shift.
      if (LOWORD(uintptr_t(lp))) {
        target = reinterpret_cast<HWND>(wp);
      } else {
        HWND focus = GetFocus();
        target =
            GetNextDlgTabItem(h, IsChild(h, focus) ? focus : nullptr, wp != 0);
      }
      if (target && IsChild(h, target)) DlgSetFocus(h, target);
      return 0;
    }
    case DM_GETDEFID: {
      int id = DefaultId(h);
      return id ? MAKELPARAM(WORD(id), DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
      auto& info = P().dialogs[h];
      if (!info) info = std::make_shared<DialogInfo>();
      info->def_id = int(wp);
      HWND f = GetFocus();
      // A focused push button keeps the default frame despite the new identifier. A code of 0
      // stands for "no push button has the focus", and the frame then moves to the new default at
      // once.
      LRESULT code = f && IsChild(h, f) ? DlgCode(f) : 0;
      UpdateDefaultLook(h, IsPushButton(code) ? f : nullptr, code);
      return TRUE;
    }
    case WM_NCDESTROY: {
      auto& m = P().dialogs;
      if (auto it = m.find(h); it != m.end()) {
        // Only the font made from the template is deleted; one set later through WM_SETFONT
        // remains the caller's. The modal loop can still read the result through its own shared
        // pointer.
        if (it->second->own_font) DeleteObject(it->second->own_font);
        m.erase(it);
      }
      return def();
    }
    default:
      return def();
  }
}

// Both character-set entry points meet here. `unicode` only selects the DefWindowProc variant for
// messages that neither the dialog procedure nor the dialog manager handles.
LRESULT DefDlgImpl(HWND h, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
  if (!P().Get(h)) return 0;
  LRESULT r = 0;
  if (CallDlgProc(h, msg, wp, lp, &r)) return r;
  if (!P().Get(h)) return 0;
  return DlgDefault(h, msg, wp, lp, unicode);
}

// ---------------------------------------------------------------- templates

// Reads a template; every read stays within what the layout describes.
class TemplateReader {
 public:
  explicit TemplateReader(const void* base)
      : base_(static_cast<const uint8_t*>(base)) {}
  WORD Word() {
    WORD v;
    // Copying bytes works at whatever alignment the template's address has.
    std::memcpy(&v, base_ + pos_, 2);
    pos_ += 2;
    return v;
  }
  // A string, or an ordinal (returned in `ordinal`, with an empty string).
  std::u16string StringOrOrdinal(WORD* ordinal) {
    *ordinal = 0;
    // The first word tells three forms apart: 0xFFFF announces an ordinal, 0 is an empty string,
    // and another value is already the first character.
    WORD first = Word();
    if (first == 0xFFFF) {
      *ordinal = Word();
      return {};
    }
    std::u16string s;
    for (WORD c = first; c; c = Word()) s.push_back(char16_t(c));
    return s;
  }
  template <typename T>
  T Record() {
    T v;
    // Moves on by the size of `T`, so the structure must have no padding at its end: the header
    // that DialogTemplate writes is nine words, 18 bytes.
    std::memcpy(&v, base_ + pos_, sizeof v);
    pos_ += sizeof v;
    return v;
  }
  // Aligns the offset from the start of the template, not the address: 26 becomes 28, and 28
  // stays.
  void AlignDword() { pos_ = (pos_ + 3) & ~size_t(3); }
  void Skip(size_t n) { pos_ += n; }
  const void* Here() const { return base_ + pos_; }

 private:
  const uint8_t* base_;
  size_t pos_ = 0;
};

struct ParsedItem {
  DLGITEMTEMPLATE head;
  std::u16string class_name;
  std::u16string title;
  // Points into the caller's template, so it must not outlive that.
  const void* data = nullptr;  // the creation data, with its size word first
};

struct ParsedTemplate {
  DLGTEMPLATE head;
  std::u16string class_name;  // empty: the dialog class
  std::u16string title;
  WORD point_size = 0;
  std::u16string face;
  std::vector<ParsedItem> items;
};

std::u16string PredefinedClass(WORD ordinal) {
  switch (ordinal) {
    case kDialogClassButton:
      return u"Button";
    case kDialogClassEdit:
      return u"Edit";
    case kDialogClassStatic:
      return u"Static";
    case kDialogClassListBox:
      return u"ListBox";
    case kDialogClassScrollBar:
      return u"ScrollBar";
    case kDialogClassComboBox:
      return u"ComboBox";
    default:
      // Another ordinal becomes the "#" form of an integer atom, for example "#200".
      return u"#" + Utf8ToUtf16(std::to_string(ordinal));
  }
}

ParsedTemplate Parse(const DLGTEMPLATE* tmpl) {
  ParsedTemplate t;
  TemplateReader r(tmpl);
  t.head = r.Record<DLGTEMPLATE>();
  WORD ordinal;
  r.StringOrOrdinal(&ordinal);  // menus come from code, not templates
  t.class_name = r.StringOrOrdinal(&ordinal);
  // The names of the predefined controls apply to items only; an ordinal for the dialog's own
  // class is taken as an atom.
  if (ordinal) t.class_name = u"#" + Utf8ToUtf16(std::to_string(ordinal));
  t.title = r.StringOrOrdinal(&ordinal);
  // The font words exist only with DS_SETFONT. Reading them without it would shift the position of
  // the items that follow.
  if (t.head.style & DS_SETFONT) {
    t.point_size = r.Word();
    t.face = r.StringOrOrdinal(&ordinal);
  }
  for (WORD i = 0; i < t.head.cdit; ++i) {
    ParsedItem item;
    r.AlignDword();
    item.head = r.Record<DLGITEMTEMPLATE>();
    item.class_name = r.StringOrOrdinal(&ordinal);
    if (ordinal) item.class_name = PredefinedClass(ordinal);
    item.title = r.StringOrOrdinal(&ordinal);
    // Taken before the size word is read, because the control is handed the address of that word.
    // With a size of 0 the item's `data` stays null.
    const void* data = r.Here();
    WORD extra = r.Word();
    if (extra) {
      item.data = data;
      r.Skip(extra);
    }
    t.items.push_back(std::move(item));
  }
  return t;
}

HFONT MessageFont(int point_size, std::u16string_view face) {
  NONCLIENTMETRICSW m;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
  LOGFONTW lf = m.lfMessageFont;
  // Turns points into pixels at 96 to the inch, rounded: 8 points give (768 + 36) / 72 = 11. The
  // minus sign asks for a character height rather than a cell height.
  if (point_size > 0) lf.lfHeight = -((point_size * 96 + 36) / 72);
  if (!face.empty()) {
    // A longer face name is cut so that the terminating NUL still fits.
    size_t n = std::min(face.size(), size_t(LF_FACESIZE - 1));
    std::copy_n(face.data(), n, lf.lfFaceName);
    lf.lfFaceName[n] = 0;
  }
  return CreateFontIndirectW(&lf);
}

// The dialog base units of a font: the average width of the Latin letters
// and the cell height.
SIZE BaseUnits(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  static constexpr char16_t kLetters[] =
      u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE ext{};
  GetTextExtentPoint32W(dc, kLetters, 52, &ext);
  SelectObject(dc, old);
  DeleteDC(dc);
  // Halves the width of a letter pair with rounding: 52 letters measuring 312 pixels give (12 + 1)
  // / 2 = 6.
  return SIZE{(ext.cx / 26 + 1) / 2, tm.tmHeight};
}

int Scale(int v, int units, int per) {
  // Rounds to the nearest pixel, halves away from zero: 7 units with a base of 6 and 4 per base
  // are 10.5, so 11, and -7 gives -11.
  return int(std::lround(double(v) * units / per));
}

// Returns null when creation fails or when a message sent on the way destroys the dialog, hence
// the repeated IsWindow tests. `show` is false for a modal dialog, which its caller shows after
// disabling the owner.
HWND CreateDialogImpl(HINSTANCE instance, const DLGTEMPLATE* tmpl, HWND owner,
                      DLGPROC proc, LPARAM init_param, bool show) {
  WindowSystem& p = P();
  if (!tmpl) return nullptr;
  ParsedTemplate t = Parse(tmpl);
  DWORD style = t.head.style;
  DWORD ex_style = t.head.dwExtendedStyle;
  if (style & DS_MODALFRAME) ex_style |= WS_EX_DLGMODALFRAME;
  // This style lets NavigationOrder enter an embedded dialog and reach its controls.
  if (style & DS_CONTROL) ex_style |= WS_EX_CONTROLPARENT;

  // With a point size of 0x7FFF the message font's own height is kept, while the face from the
  // template still applies.
  HFONT font = MessageFont(
      (style & DS_SETFONT) && t.point_size != 0x7FFF ? t.point_size : 0,
      (style & DS_SETFONT) ? std::u16string_view(t.face) : u"");
  SIZE base = BaseUnits(font);
  auto px = [&](int v) { return Scale(v, base.cx, 4); };
  auto py = [&](int v) { return Scale(v, base.cy, 8); };

  RECT r{0, 0, px(t.head.cx), py(t.head.cy)};
  // The window is created hidden even if the template says visible, so nothing appears until the
  // controls exist and WM_INITDIALOG has run.
  DWORD window_style = style & ~WS_VISIBLE;
  AdjustWindowRectEx(&r, window_style, FALSE, ex_style);
  int w = r.right - r.left;
  int h = r.bottom - r.top;
  // The template places the client area, and AdjustWindowRectEx has made `r.left` negative by the
  // frame's width. With a 3-pixel frame, position 100 puts the window's edge at 97.
  int x = px(t.head.x) + r.left;
  int y = py(t.head.y) + r.top;
  if (!(style & WS_CHILD)) {
    RECT wa = p.backend().WorkArea();
    if (style & DS_CENTER) {
      x = wa.left + (wa.right - wa.left - w) / 2;
      y = wa.top + (wa.bottom - wa.top - h) / 2;
    } else if (style & DS_CENTERMOUSE) {
      POINT c;
      GetCursorPos(&c);
      x = c.x - w / 2;
      y = c.y - h / 2;
    } else if (owner && !(style & DS_ABSALIGN)) {
      POINT o{0, 0};
      ClientToScreen(owner, &o);
      x += o.x;
      y += o.y;
    }
    // A dialog stays on the work area as far as it fits.
    x = std::max<int>(wa.left, std::min<int>(x, wa.right - w));
    // The maximum is applied last, so a dialog that is too tall keeps its top edge: with an area
    // from 0 to 600, a height of 700 and y = 50, the minimum is -100 and the result 0.
    y = std::max<int>(wa.top, std::min<int>(y, wa.bottom - h));
  }

  std::u16string class_name = t.class_name.empty() ? u"#32770" : t.class_name;
  HWND dlg = CreateWindowExW(ex_style, class_name.c_str(), t.title.c_str(),
                             window_style, x, y, w, h, owner, nullptr, instance,
                             reinterpret_cast<void*>(init_param));
  if (!dlg) {
    DeleteObject(font);
    return nullptr;
  }
  auto& slot = p.dialogs[dlg];
  if (!slot) slot = std::make_shared<DialogInfo>();
  std::shared_ptr<DialogInfo> info = slot;
  // From here on the font is deleted with the dialog at WM_NCDESTROY, so the later failure paths
  // do not delete it.
  info->own_font = font;
  info->base_x = base.cx;
  info->base_y = base.cy;
  if (Window* win = p.Get(dlg);
      win && win->extra.size() >= size_t(DWLP_DLGPROC) + sizeof(DLGPROC)) {
    // Installed only after the window exists, so the procedure does not see the creation messages.
    // WM_SETFONT reaches it before WM_INITDIALOG.
    SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  }
  SendMessageW(dlg, WM_SETFONT, WPARAM(font), FALSE);
  if (!IsWindow(dlg)) return nullptr;

  for (const ParsedItem& item : t.items) {
    const DLGITEMTEMPLATE& d = item.head;
    HWND c = CreateWindowExW(
        d.dwExtendedStyle | WS_EX_NOPARENTNOTIFY, item.class_name.c_str(),
        item.title.c_str(), d.style | WS_CHILD, px(d.x), py(d.y), px(d.cx),
        py(d.cy), dlg, reinterpret_cast<HMENU>(uintptr_t(d.id)), instance,
        const_cast<void*>(item.data));
    if (!IsWindow(dlg)) return nullptr;
    if (!c) {
      // With DS_NOFAILCREATE a control that cannot be made is left out; without it one failure
      // takes down the whole dialog.
      if (style & DS_NOFAILCREATE) continue;
      DestroyWindow(dlg);
      return nullptr;
    }
    SendMessageW(c, WM_SETFONT, WPARAM(font), FALSE);
    // The first control that reports the default look supplies the identifier, unless one has been
    // set already.
    if (!info->def_id && (DlgCode(c) & DLGC_DEFPUSHBUTTON)) info->def_id = d.id;
    if (!IsWindow(dlg)) return nullptr;
  }

  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  LRESULT set_focus =
      SendMessageW(dlg, WM_INITDIALOG, WPARAM(first), init_param);
  if (!IsWindow(dlg)) return nullptr;
  // A procedure that has set the focus itself returns FALSE and keeps its choice. While the dialog
  // is inactive the control is only noted and gets the focus on activation.
  if (set_focus && first) DlgSetFocus(dlg, first);
  // EndDialog may have been called during WM_INITDIALOG, and such a dialog is not shown at all.
  if (show && (style & WS_VISIBLE) && !info->ended) {
    ShowWindow(dlg, SW_SHOWNORMAL);
    if (style & DS_SETFOREGROUND) SetForegroundWindow(dlg);
  }
  return IsWindow(dlg) ? dlg : nullptr;
}

}  // namespace

namespace user_internal {

// Used before a modal dialog is built, so the active window can give up a mouse capture or other
// mode that would compete for input.
void CancelModeOfActiveWindow() {
  WindowSystem& p = P();
  if (Window* a = p.Get(p.input.active)) Send(a, WM_CANCELMODE, 0, 0);
}

void RegisterDialogClass() {
  WindowSystem& p = P();
  auto cls = std::make_shared<WndClass>();
  cls->name = u"#32770";
  cls->atom = 32770;  // the class's documented integer atom
  cls->style = CS_DBLCLKS | CS_SAVEBITS;
  cls->proc = ProcRef{&DefDlgProcW, true};
  // Room for the result and procedure slots; without it the size test in CallDlgProc would fail
  // and dialog procedures would not be called.
  cls->wnd_extra = DLGWINDOWEXTRA;
  cls->instance = p.SystemInstance();
  cls->cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
  p.registry.classes[Fold(cls->name)] = cls;
}

}  // namespace user_internal

// ---------------------------------------------------------------- templates

DialogTemplate::DialogTemplate(DWORD style, DWORD ex_style, int x, int y,
                               int cx, int cy, std::u16string_view title,
                               WORD point_size, std::u16string_view face) {
  // Giving a face is enough to set the bit. The font words below depend on the same bit, so the
  // layout agrees with what Parse expects.
  if (!face.empty()) style |= DS_SETFONT;
  PutDword(style);
  PutDword(ex_style);
  words_.push_back(0);  // the item count, raised by AddItem
  // Each value is stored as a signed 16-bit word, so a negative position survives: -5 becomes
  // 0xFFFB.
  for (int v : {x, y, cx, cy}) words_.push_back(WORD(int16_t(v)));
  words_.push_back(0);  // no menu
  words_.push_back(0);  // the dialog class
  PutString(title);
  if (style & DS_SETFONT) {
    words_.push_back(point_size);
    PutString(face);
  }
}

void DialogTemplate::PutString(std::u16string_view s) {
  for (char16_t c : s) words_.push_back(WORD(c));
  words_.push_back(0);
}

void DialogTemplate::PutDword(DWORD v) {
  words_.push_back(WORD(v & 0xFFFF));
  words_.push_back(WORD(v >> 16));
}

void DialogTemplate::AlignDword() {
  // Each item starts on a 4-byte boundary from the template's start, where Parse looks for it; an
  // odd word count gets one word of padding.
  if (words_.size() % 2) words_.push_back(0);
}

void DialogTemplate::AddItemHead(DWORD style, DWORD ex_style, int x, int y,
                                 int cx, int cy, WORD id) {
  AlignDword();
  PutDword(style);
  PutDword(ex_style);
  for (int v : {x, y, cx, cy}) words_.push_back(WORD(int16_t(v)));
  words_.push_back(id);
  // The two styles fill words 0 to 3, which puts the count at index 4.
  ++words_[4];  // DLGTEMPLATE::cdit
}

void DialogTemplate::AddItem(WORD class_ordinal, std::u16string_view title,
                             WORD id, DWORD style, int x, int y, int cx, int cy,
                             DWORD ex_style) {
  AddItemHead(style, ex_style, x, y, cx, cy, id);
  // The marker makes the reader take the next word as a class ordinal rather than as text.
  words_.push_back(0xFFFF);
  words_.push_back(class_ordinal);
  PutString(title);
  words_.push_back(0);  // no creation data
}

void DialogTemplate::AddItem(std::u16string_view class_name,
                             std::u16string_view title, WORD id, DWORD style,
                             int x, int y, int cx, int cy, DWORD ex_style) {
  AddItemHead(style, ex_style, x, y, cx, cy, id);
  PutString(class_name);
  PutString(title);
  words_.push_back(0);
}

// ---------------------------------------------------------------- calls

HWND CreateDialogIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* tmpl,
                                HWND owner, DLGPROC proc, LPARAM init_param) {
  // Returns at once, so the caller's own message loop has to pass messages to IsDialogMessageW for
  // the dialog keys to work. EndDialog only sets a flag; such a dialog is closed with
  // DestroyWindow.
  return CreateDialogImpl(instance, tmpl, owner, proc, init_param, true);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* tmpl,
                                HWND owner, DLGPROC proc, LPARAM init_param) {
  if (owner && !IsWindow(owner)) return -1;
  // Lifted to the top-level window, since disabling a child alone would leave the rest of its
  // window open to input.
  HWND owner_top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  CancelModeOfActiveWindow();
  HWND dlg =
      CreateDialogImpl(instance, tmpl, owner_top, proc, init_param, false);
  if (!dlg) return -1;
  // Held across the loop, because the result must stay readable when the window and its map entry
  // are already gone.
  std::shared_ptr<DialogInfo> info = InfoOf(dlg);
  if (!info) {
    DestroyWindow(dlg);
    return -1;
  }
  // The owner takes no input while the dialog runs.
  bool owner_disabled = false;
  // An owner that was already disabled is left so at the end too; an inner dialog must not wake a
  // window that an outer one has disabled.
  if (owner_top && IsWindowEnabled(owner_top)) {
    EnableWindow(owner_top, FALSE);
    owner_disabled = true;
  }
  if (!info->ended && IsWindow(dlg)) {
    ShowWindow(dlg, SW_SHOWNORMAL);
    if (StyleOf(dlg) & DS_SETFOREGROUND) SetForegroundWindow(dlg);
  }
  bool idle_told = false;
  while (!info->ended && IsWindow(dlg)) {
    MSG m;
    if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      idle_told = false;
      if (m.message == WM_QUIT) {
        // Posted again so that the message loop outside this one sees the quit as well.
        PostQuitMessage(int(m.wParam));
        break;
      }
      if (CallMsgFilterW(&m, MSGF_DIALOGBOX)) continue;
      // Messages for windows other than the dialog and its controls come back unhandled and are
      // dispatched as usual.
      if (!IsDialogMessageW(dlg, &m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
      continue;
    }
    // The owner is told once each time the queue runs empty. The loop then looks at the queue
    // again before waiting, as the owner's handler may have posted something.
    if (!idle_told && owner_top && IsWindow(owner_top) &&
        !(StyleOf(dlg) & DS_NOIDLEMSG)) {
      idle_told = true;
      SendMessageW(owner_top, WM_ENTERIDLE, MSGF_DIALOGBOX, LPARAM(dlg));
      continue;
    }
    if (!WaitForInput(UINT64_MAX)) break;  // nothing more can come
  }
  // Must come before the dialog is destroyed: a disabled owner could not be activated, and
  // activation would pass to some other window.
  if (owner_disabled && IsWindow(owner_top)) EnableWindow(owner_top, TRUE);
  INT_PTR result = info->result;
  if (IsWindow(dlg)) DestroyWindow(dlg);
  return result;
}

// Only records the result and leaves the window in place; the modal loop sees the flag at its next
// turn and destroys it. A repeated call before that replaces the result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  auto info = InfoOf(dialog);
  if (!info || !IsWindow(dialog)) return FALSE;
  info->ended = true;
  info->result = result;
  return TRUE;
}

BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
  if (!msg || !IsWindow(dialog)) return FALSE;
  // The filter hooks see every message handed in, the dialog's or not.
  if (CallMsgFilterW(msg, MSGF_DIALOGBOX)) return TRUE;
  // FALSE leaves the message to the caller to dispatch, while TRUE means it is used up.
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  return DialogKey(dialog, msg);
}

BOOL IsDialogMessageA(HWND dialog, MSG* msg) {
  return IsDialogMessageW(dialog, msg);
}

LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  return DefDlgImpl(dialog, msg, wp, lp, true);
}

LRESULT DefDlgProcA(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  return DefDlgImpl(dialog, msg, wp, lp, false);
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wp,
                            LPARAM lp) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageW(c, msg, wp, lp) : 0;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wp,
                            LPARAM lp) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageA(c, msg, wp, lp) : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextW(c, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int count) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    // A missing control still leaves an empty, terminated string, so the caller does not read old
    // contents.
    if (buffer && count > 0) buffer[0] = 0;
    return 0;
  }
  return UINT(GetWindowTextW(c, buffer, count));
}

namespace {

// The controls of a dialog in navigation order: its children in z-order,
// each child with WS_EX_CONTROLPARENT that is visible and enabled replaced
// by its own controls (it is no stop itself).
void NavigationOrder(HWND parent, std::vector<HWND>* out) {
  for (HWND c : Children(parent)) {
    // A hidden or disabled container stays in the list as a single entry. As it is not usable
    // itself, the controls inside it cannot be reached.
    const bool container =
        (GetWindowLongW(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) && Usable(c);
    if (container) {
      NavigationOrder(c, out);
    } else {
      out->push_back(c);
    }
  }
}

// Where `control` stands in `order`: [first, last] of itself, or of the
// controls inside it when it is a container replaced by them. False when
// it is not there.
bool PlaceOf(HWND dialog, const std::vector<HWND>& order, HWND control,
             int* first, int* last) {
  if (!control || !IsChild(dialog, control)) return false;
  // A window inside a control (the edit of a combo box) stands where the
  // control does.
  for (HWND h = control; h && h != dialog; h = GetParent(h)) {
    *first = *last = -1;
    for (int i = 0; i < int(order.size()); ++i) {
      HWND c = order[size_t(i)];
      // Matches the window itself or, for a container, the entries inside it. The recursion in
      // NavigationOrder lists those next to each other, so the range holds no others.
      if (c != h && !IsChild(h, c)) continue;
      if (*first < 0) *first = i;
      *last = i;
    }
    if (*first >= 0) return true;
  }
  return false;
}

}  // namespace

// The next (or previous) control with WS_TABSTOP that is visible and
// enabled, going round; the search starts after the control given, or
// before the first control when none is. With no other stop the control
// itself comes back.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  if (!IsWindow(dialog) || (control && !IsWindow(control))) return nullptr;
  if (control == dialog) control = nullptr;
  std::vector<HWND> order;
  NavigationOrder(dialog, &order);
  const int n = int(order.size());
  int first = 0, last = n - 1;
  if (!PlaceOf(dialog, order, control, &first, &last)) {
    // Before the first control: forward reaches it first, back the last.
    first = 0;
    last = -1;
  }
  for (int k = 0; k < n; ++k) {
    // With 5 entries and the control at 3, forward tries 4, 0, 1, 2, 3 and backward 2, 1, 0, 4, 3.
    // Without a control, forward starts at 0 and backward at -1, which wraps to 4. From a
    // container the search starts outside its range.
    int i = previous ? first - 1 - k : last + 1 + k;
    HWND c = order[size_t((i % n + n) % n)];
    if (c != control && (StyleOf(c) & WS_TABSTOP) && Usable(c)) return c;
  }
  return control;
}

// The next (or previous) visible and enabled control of the group holding
// the control given, going round inside the group: a group runs from a
// control with WS_GROUP (or the first one) up to the next with WS_GROUP.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  if (!IsWindow(dialog) || (control && !IsWindow(control))) return nullptr;
  std::vector<HWND> order;
  NavigationOrder(dialog, &order);
  if (order.empty()) return control;
  int at = control ? -1 : 0;
  // Climbs from a window inside a control, such as the edit of a combo box, to the entry that
  // holds it. Without a control the first entry stands in.
  for (HWND h = control; h && h != dialog && at < 0; h = GetParent(h)) {
    at = IndexOf(order, h);
  }
  if (at < 0) return control;
  int first = at;
  while (first > 0 && !(StyleOf(order[size_t(first)]) & WS_GROUP)) --first;
  int end = at + 1;
  // The scan starts after the control, whose own WS_GROUP opens its group and does not end it.
  while (end < int(order.size()) && !(StyleOf(order[size_t(end)]) & WS_GROUP)) {
    ++end;
  }
  const int m = end - first;
  for (int k = 1; k < m; ++k) {
    // Adding `m` keeps the offset from going negative: in a group of entries 4 to 7, going back
    // from 4 gives offset 3, entry 7. The control itself is not among the steps and comes back
    // only when no other is usable.
    int off = ((at - first + (previous ? -k : k)) % m + m) % m;
    HWND c = order[size_t(first + off)];
    if (Usable(c)) return c;
  }
  return control ? control : order[size_t(at)];
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
  if (!rect) return FALSE;
  auto info = InfoOf(dialog);
  // An entry made by WM_SETFONT or DM_SETDEFID alone has no base units, and the rectangle is then
  // left unchanged.
  if (!info || !info->base_x) return FALSE;
  // A horizontal unit is a quarter of the base width, a vertical one an eighth of the base height:
  // with a base of 6 by 13, 40 across become 60 pixels and 16 down become 26.
  rect->left = Scale(rect->left, info->base_x, 4);
  rect->right = Scale(rect->right, info->base_x, 4);
  rect->top = Scale(rect->top, info->base_y, 8);
  rect->bottom = Scale(rect->bottom, info->base_y, 8);
  return TRUE;
}

LONG GetDialogBaseUnits() {
  HFONT font = MessageFont(0, u"");
  SIZE base = BaseUnits(font);
  DeleteObject(font);
  // Measured from the message font, not from the font of a particular dialog; the width is in the
  // low word and the height in the high word.
  return LONG(MAKELPARAM(WORD(base.cx), WORD(base.cy)));
}

}  // namespace qs
