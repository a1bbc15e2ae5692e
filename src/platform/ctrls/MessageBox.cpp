/*
 * Builds a modal message box and returns the id of the button that ended it. MessageBoxW decodes
 * the type bits into a Box on its own stack, then runs a dialog template whose items all start
 * with zero size. BoxProc receives the Box's address with WM_INITDIALOG and keeps it in DWLP_USER,
 * so the Box must outlive the modal loop. Layout then measures with the dialog's font, which
 * exists only once the window does, and moves everything into place.
 */
#include "platform/ctrls/MessageBox.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/ctrls/Button.h"
#include "platform/ctrls/Controls.h"
#include "platform/ctrls/Static.h"
#include "platform/user/Dialog.h"
#include "platform/user/Platform.h"

namespace qs {

namespace {

// The id is both the control id in the dialog and the value MessageBoxW returns; an "&" in the
// text marks the mnemonic.
struct BoxButton {
  int id;
  const char16_t* text;
};

constexpr BoxButton kOk{IDOK, u"确定"};
constexpr BoxButton kCancel{IDCANCEL, u"取消"};
constexpr BoxButton kYes{IDYES, u"是(&Y)"};
constexpr BoxButton kNo{IDNO, u"否(&N)"};
constexpr BoxButton kAbort{IDABORT, u"中止(&A)"};
constexpr BoxButton kRetry{IDRETRY, u"重试(&R)"};
constexpr BoxButton kIgnore{IDIGNORE, u"忽略(&I)"};
constexpr BoxButton kTryAgain{IDTRYAGAIN, u"重试(&T)"};
constexpr BoxButton kContinue{IDCONTINUE, u"继续(&C)"};

// Layout, in pixels.
constexpr int kMargin = 12;  // around the contents
constexpr int kIconSize = 32;
constexpr int kIconGap = 12;      // between the icon and the text
constexpr int kButtonGap = 6;     // between buttons
constexpr int kRowGap = 16;       // between the text and the buttons
constexpr int kButtonWidth = 75;  // at least
constexpr int kButtonHeight = 23;

// What the box's dialog procedure knows of its box.
struct Box {
  std::u16string text;
  std::u16string caption;
  std::vector<BoxButton> buttons;
  // An index into buttons, not a control id.
  size_t default_button = 0;
  HICON icon = nullptr;

  bool Has(int id) const {
    return std::any_of(buttons.begin(), buttons.end(),
                       [id](const BoxButton& b) { return b.id == id; });
  }
};

// The order of the buttons is their order on screen and the order the MB_DEFBUTTON values count
// in. Type values 7 to 15 name no set: they return false and leave *out untouched.
bool ButtonSet(UINT type, std::vector<BoxButton>* out) {
  switch (type & MB_TYPEMASK) {
    case MB_OK:
      *out = {kOk};
      return true;
    case MB_OKCANCEL:
      *out = {kOk, kCancel};
      return true;
    case MB_ABORTRETRYIGNORE:
      *out = {kAbort, kRetry, kIgnore};
      return true;
    case MB_YESNOCANCEL:
      *out = {kYes, kNo, kCancel};
      return true;
    case MB_YESNO:
      *out = {kYes, kNo};
      return true;
    case MB_RETRYCANCEL:
      *out = {kRetry, kCancel};
      return true;
    case MB_CANCELTRYCONTINUE:
      *out = {kCancel, kTryAgain, kContinue};
      return true;
    default:
      return false;
  }
}

// The icon bits form one number, not separate flags: MB_ICONEXCLAMATION (0x30) contains the bits
// of both MB_ICONHAND and MB_ICONQUESTION, so the masked value is compared whole. 0 means a box
// without an icon.
int IconFor(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return IDI_HAND;
    case MB_ICONQUESTION:
      return IDI_QUESTION;
    case MB_ICONEXCLAMATION:
      return IDI_EXCLAMATION;
    case MB_ICONASTERISK:
      return IDI_ASTERISK;
    default:
      return 0;
  }
}

// DT_CALCRECT only measures and draws nothing. Single-line callers pass a max_width of 0 because
// the rectangle then grows to the text's width.
SIZE TextSize(HDC dc, const std::u16string& text, int max_width, UINT flags) {
  RECT r{0, 0, max_width, 0};
  DrawTextW(dc, text.c_str(), int(text.size()), &r, flags | DT_CALCRECT);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Sizes the box to its text and caption within the work area, centres it,
// and places the icon, the text and the centred row of buttons.
void Layout(HWND dlg, const Box& box) {
  RECT wa;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
  DWORD style = DWORD(GetWindowLongW(dlg, GWL_STYLE));
  DWORD ex_style = DWORD(GetWindowLongW(dlg, GWL_EXSTYLE));
  RECT frame{0, 0, 0, 0};
  // Growing an empty rectangle leaves just the frame, so its width and height are what the borders
  // and caption add to the client area.
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  int frame_w = frame.right - frame.left;
  int frame_h = frame.bottom - frame.top;
  int max_client_w = (wa.right - wa.left) - frame_w;
  int max_client_h = (wa.bottom - wa.top) - frame_h;

  HDC dc = GetDC(dlg);
  auto font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
  HGDIOBJ old_font = SelectObject(dc, font);
  int icon_w = box.icon ? kIconSize + kIconGap : 0;
  // On a work area 1920 wide with an icon, this gives 1152 - 44 = 1108. The floor of 100 is
  // applied first, so the limit on the next line wins on a very narrow screen.
  int wrap = std::max(100, (wa.right - wa.left) * 3 / 5 - icon_w);
  wrap = std::min(wrap, max_client_w - 2 * kMargin - icon_w);
  // Empty text is measured as one space, so the body still gets a line's height.
  SIZE text = TextSize(dc, box.text.empty() ? u" " : box.text, wrap,
                       DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  // A single word wider than the wrap width can widen the measured rectangle past it.
  text.cx = std::min<LONG>(text.cx, wrap);
  int button_w = kButtonWidth;
  for (const BoxButton& b : box.buttons) {
    // Measured without DT_NOPREFIX, so the "&" of a mnemonic adds no width. All buttons share the
    // widest result.
    button_w =
        std::max<int>(button_w, TextSize(dc, b.text, 0, DT_SINGLELINE).cx + 16);
  }
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  int button_h = std::max<int>(kButtonHeight, tm.tmHeight + 10);
  SelectObject(dc, old_font);
  ReleaseDC(dlg, dc);

  // The caption must fit beside the close box.
  NONCLIENTMETRICSW ncm;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  HFONT caption_font = CreateFontIndirectW(&ncm.lfCaptionFont);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, caption_font);
  int caption_w =
      TextSize(mem, box.caption, 0, DT_SINGLELINE | DT_NOPREFIX).cx +
      GetSystemMetrics(SM_CXSIZE) + 2 * kMargin;
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(caption_font);

  int n = int(box.buttons.size());
  // Three buttons of 75 take 3 * 75 + 2 * 6 = 237 pixels.
  int row_w = n * button_w + (n - 1) * kButtonGap;
  int client_w = std::max(
      {icon_w + int(text.cx) + 2 * kMargin, row_w + 2 * kMargin, caption_w});
  client_w = std::min(client_w, max_client_w);
  int body_h = std::max<int>(text.cy, box.icon ? kIconSize : 0);
  int fixed_h = 2 * kMargin + kRowGap + button_h;
  // Only the body gives way when the work area is too low; the margins and the button row keep
  // their full height.
  body_h = std::min(body_h, max_client_h - fixed_h);
  int text_h = std::min<int>(text.cy, body_h);
  int client_h = body_h + fixed_h;

  int w = client_w + frame_w;
  int h = client_h + frame_h;
  SetWindowPos(dlg, nullptr, wa.left + (wa.right - wa.left - w) / 2,
               wa.top + (wa.bottom - wa.top - h) / 2, w, h,
               SWP_NOZORDER | SWP_NOACTIVATE);
  if (HWND icon = GetDlgItem(dlg, kMessageBoxIconId)) {
    MoveWindow(icon, kMargin, kMargin, kIconSize, kIconSize, FALSE);
  }
  if (HWND t = GetDlgItem(dlg, kMessageBoxTextId)) {
    // A text shorter than the icon is centred beside it.
    MoveWindow(t, kMargin + icon_w, kMargin + (body_h - text_h) / 2,
               std::min<int>(text.cx, client_w - 2 * kMargin - icon_w), text_h,
               FALSE);
  }
  int x = (client_w - row_w) / 2;
  int y = kMargin + body_h + kRowGap;
  for (const BoxButton& b : box.buttons) {
    if (HWND btn = GetDlgItem(dlg, b.id))
      MoveWindow(btn, x, y, button_w, button_h, FALSE);
    x += button_w + kButtonGap;
  }
}

// Messages sent before WM_INITDIALOG find DWLP_USER still zero, hence the null check in
// WM_COMMAND.
INT_PTR BoxProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* box = reinterpret_cast<const Box*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dlg, DWLP_USER, lp);
      box = reinterpret_cast<const Box*>(lp);
      if (box->icon) {
        SendDlgItemMessageW(dlg, kMessageBoxIconId, STM_SETICON,
                            WPARAM(box->icon), 0);
      }
      Layout(dlg, *box);
      int id = box->buttons[box->default_button].id;
      SendMessageW(dlg, DM_SETDEFID, WPARAM(id), 0);
      // TRUE says that wp is a window handle rather than a direction. Returning FALSE afterwards
      // keeps the dialog manager from moving the focus to the first tab stop instead.
      SendMessageW(dlg, WM_NEXTDLGCTL, WPARAM(GetDlgItem(dlg, id)), TRUE);
      return FALSE;
    }
    case WM_COMMAND: {
      // BN_CLICKED is 0, so a WM_COMMAND carrying just an id, as Escape produces, passes as a
      // click.
      if (!box || HIWORD(wp) != BN_CLICKED) return FALSE;
      int id = LOWORD(wp);
      // Escape and the close box: cancel where there is a cancel button, OK
      // where OK is the only button, nothing otherwise.
      if (id == IDCANCEL && !box->Has(IDCANCEL)) {
        if (box->buttons.size() != 1 || box->buttons[0].id != IDOK) return TRUE;
        id = IDOK;
      }
      // Ids that belong to none of the box's buttons are swallowed without closing it.
      if (box->Has(id)) EndDialog(dlg, id);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

// Returns 0 without showing anything when there is no current Platform or the button set is
// invalid. A null text becomes empty, a null caption becomes "错误".
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  Platform* p = Platform::Current();
  if (!p) return 0;
  Box box;
  if (!ButtonSet(type, &box.buttons)) return 0;
  InitCommonControls();
  box.text = text ? text : u"";
  box.caption = caption ? caption : u"错误";
  // MB_DEFBUTTON3 (0x200) gives index 2; in a box with two buttons that is out of range and falls
  // back to the first.
  size_t def = (type & MB_DEFMASK) >> 8;
  box.default_button = def < box.buttons.size() ? def : 0;
  if (int icon = IconFor(type))
    box.icon = LoadIconW(nullptr, MAKEINTRESOURCEW(icon));

  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE |
                DS_MODALFRAME | DS_CENTER;
  DWORD ex_style = (type & (MB_TOPMOST | MB_SYSTEMMODAL)) ? WS_EX_TOPMOST : 0;
  // Geometry comes from the layout in WM_INITDIALOG.
  DialogTemplate tmpl(style, ex_style, 0, 0, 0, 0, box.caption);
  // The icon item exists only when there is an icon, which is why Layout looks it up before moving
  // it.
  if (box.icon) {
    tmpl.AddItem(kDialogClassStatic, u"", WORD(kMessageBoxIconId),
                 WS_CHILD | WS_VISIBLE | SS_ICON, 0, 0, 0, 0);
  }
  tmpl.AddItem(kDialogClassStatic, box.text, WORD(kMessageBoxTextId),
               WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX, 0, 0,
               0, 0);
  for (size_t i = 0; i < box.buttons.size(); ++i) {
    // WS_GROUP on the first button alone makes the row one group, so the arrow keys move among the
    // buttons.
    DWORD s = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0) |
              (i == box.default_button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    tmpl.AddItem(kDialogClassButton, box.buttons[i].text,
                 WORD(box.buttons[i].id), s, 0, 0, 0, 0);
  }
  INT_PTR r = DialogBoxIndirectParamW(p->SystemInstance(), tmpl.get(), owner,
                                      &BoxProc, LPARAM(&box));
  // A negative result means the dialog could not be run, and is reported as 0.
  return r < 0 ? 0 : int(r);
}

// A null caption is passed on as null so that MessageBoxW supplies its default; an empty one stays
// empty.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  std::u16string t = text ? Utf8ToUtf16(text) : u"";
  std::u16string c = caption ? Utf8ToUtf16(caption) : u"";
  return MessageBoxW(owner, t.c_str(), caption ? c.c_str() : nullptr, type);
}

}  // namespace qs
