/*
 * Wraps the native button, static, edit and list box windows, and paints the group box itself.
 * Properties live in fields: CreateParams turns them into window styles and CreateWnd sends what
 * takes a message, so a setter that affects a style recreates the window. Notifications come back
 * to Dispatch as CN_ messages and become clicks, changes or new states. Edits and list boxes hold
 * content the user alters in the window, so they save it on WM_DESTROY for the next window. The
 * string list classes keep no text of their own and work on their control's.
 */
#include "platform/framework/StdCtrls.h"

#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/Properties.h"
#include "platform/framework/Streams.h"
#include "platform/user/Dialog.h"

namespace qs {

namespace {

// Asks for the length, reads with room for the closing null, then cuts the buffer to the count
// really copied, since the length the system reports may be larger than the text.
std::u16string WindowTextOf(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::u16string buf(size_t(n) + 1, u'\0');
  n = GetWindowTextW(h, buf.data(), n + 1);
  buf.resize(size_t(std::max(n, 0)));
  return buf;
}

// Publishes the caption of a control (its window text).
template <class T>
void PublishCaption(TPublished<T>& p, std::string_view name) {
  p.String(
      name, [](T& c) { return c.Text(); },
      [](T& c, std::string v) { c.SetText(v); });
}

}  // namespace

// Answers a colour request: the text and background colours go into the DC, and the result is the
// brush for the rest of the background. The brush stays the control's own, so it has to live as
// long as the window may paint with it.
void AnswerCtlColor(TWinControl* control, TMessage& m) {
  auto dc = reinterpret_cast<HDC>(m.WParam);
  SetTextColor(dc, ColorToRGB(control->Font()->Color()));
  SetBkColor(dc, ColorToRGB(control->Color()));
  m.Result = LRESULT(control->Brush()->Handle());
}

// ---------------------------------------------------------------------------
// TButtonControl

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {
  // Clicks come from the control's BN_CLICKED, not from the framework's
  // mouse handling.
  ControlStyle() = TControlStyle{csSetCaption, csDoubleClicks};
  SetTabStop(true);
  // Check boxes and radio buttons fill with their parent's face.
  SetParentColor(true);
}

void TButtonControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CN_CTLCOLORSTATIC:
    case CN_CTLCOLORBTN:
      AnswerCtlColor(this, m);
      return;
    case CM_DIALOGCHAR:
      // The focus moves before the click. BM_CLICK goes through the window, so the click comes
      // back as BN_CLICKED and takes the same path as one made with the mouse. Result is set only
      // if the character was this control's, and is left alone otherwise.
      if (IsAccel(char16_t(m.WParam), Caption()) && CanFocus()) {
        SetFocus();
        Perform(BM_CLICK, 0, 0);
        m.Result = 1;
      }
      return;
    default:
      break;
  }
  TWinControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TButton

TButton::TButton(TComponent* owner) : TButtonControl(owner) {
  SetBounds(0, 0, 75, 25);
}

void TButton::PublishProperties(TPublished<TButton>& p) {
  PublishCaption(p, "Caption");
  p.Boolean("Default", &TButton::Default, &TButton::SetDefault);
  p.Boolean("Cancel", &TButton::Cancel, &TButton::SetCancel);
  p.Ordinal("ModalResult", &TButton::ModalResult, &TButton::SetModalResult);
  p.Boolean("TabStop", &TButton::TabStop, &TButton::SetTabStop);
}

void TButton::SetDefault(bool v) {
  if (default_ == v) return;
  default_ = v;
  // A live window can change this style, so there is no need to recreate it; the 1 at the end asks
  // for a redraw. CreateParams uses the field for later windows.
  if (HandleAllocated())
    SendMessageW(Handle(), BM_SETSTYLE, v ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON,
                 1);
}

void TButton::CreateParams(TCreateParams& params) {
  TButtonControl::CreateParams(params);
  CreateSubClass(params, u"BUTTON");
  params.Style |= default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::Click() {
  // The form gets its result before the base's Click runs, so code run from there can still
  // replace or clear it.
  if (modal_result_ != mrNone)
    if (TCustomForm* form = GetParentForm(this))
      form->SetModalResult(modal_result_);
  TButtonControl::Click();
}

void TButton::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CN_COMMAND:
      if (HIWORD(m.WParam) == BN_CLICKED) {
        Click();
        return;
      }
      break;
    case CM_DIALOGKEY: {
      // Enter belongs to the focused button when there is one.
      HWND focus = GetFocus();
      // FindControl can come back empty too, when the focus is on a window that is not one of the
      // framework's controls.
      TWinControl* focused = focus ? FindControl(focus) : nullptr;
      bool other_button = focused && focused != this &&
                          focused->InheritsFrom(TButton::StaticClass());
      // With the focus in an edit, other_button is false and Enter clicks the default button; with
      // the focus on another TButton it does not. Escape ignores the focus. A hidden or disabled
      // button takes neither key.
      if (((m.WParam == VK_RETURN && default_ && !other_button) ||
           (m.WParam == VK_ESCAPE && cancel_)) &&
          Visible() && Enabled()) {
        Click();
        m.Result = 1;
      }
      return;
    }
    default:
      break;
  }
  TButtonControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TCustomCheckBox

TCustomCheckBox::TCustomCheckBox(TComponent* owner) : TButtonControl(owner) {
  SetBounds(0, 0, 97, 17);
}

void TCustomCheckBox::PublishProperties(TPublished<TCustomCheckBox>& p) {
  PublishCaption(p, "Caption");
  p.Boolean(
      "Checked", [](TCustomCheckBox& c) { return c.Checked(); },
      [](TCustomCheckBox& c, bool v) { c.SetChecked(v); });
  p.Enumeration("State", kCheckBoxStateNames, &TCustomCheckBox::State,
                &TCustomCheckBox::SetState);
  p.Boolean("AllowGrayed", &TCustomCheckBox::AllowGrayed,
            &TCustomCheckBox::SetAllowGrayed);
  p.Enumeration("Alignment", kAlignmentNames, &TCustomCheckBox::Alignment,
                &TCustomCheckBox::SetAlignment);
}

void TCustomCheckBox::CreateParams(TCreateParams& params) {
  TButtonControl::CreateParams(params);
  CreateSubClass(params, u"BUTTON");
  // The style is BS_3STATE and not the automatic variant, so the window does not change its check
  // mark by itself. Toggle decides the next state and SetState sends it; with the automatic style
  // both would act on a click.
  params.Style |= BS_3STATE;
  if (alignment_ == taLeftJustify) params.Style |= BS_LEFTTEXT;
}

void TCustomCheckBox::CreateWnd() {
  TButtonControl::CreateWnd();
  // A new window starts unchecked, so the state is sent again after each creation. The enumeration
  // is passed as it is, so its values have to equal the BST_ ones.
  if (HandleAllocated()) SendMessageW(Handle(), BM_SETCHECK, WPARAM(state_), 0);
}

void TCustomCheckBox::SetAlignment(TAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  RecreateWnd();
}

void TCustomCheckBox::SetState(TCheckBoxState v) {
  if (state_ == v) return;
  state_ = v;
  // Through the control itself, so that a subclass sees the change.
  if (HandleAllocated()) SendMessageW(Handle(), BM_SETCHECK, WPARAM(v), 0);
  // A change made by the program raises Click just as the user's does. Setting clicks_disabled_ is
  // how a state is changed silently.
  if (!clicks_disabled_) Click();
}

// With AllowGrayed the cycle is unchecked, checked, grayed and back to unchecked. Without it a
// click never leads to grayed, but a box the program has set to grayed still leaves that state for
// unchecked.
void TCustomCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked:
      SetState(cbChecked);
      break;
    case cbChecked:
      SetState(allow_grayed_ ? cbGrayed : cbUnchecked);
      break;
    case cbGrayed:
      SetState(cbUnchecked);
      break;
  }
}

void TCustomCheckBox::Dispatch(TMessage& m) {
  if (m.Msg == CN_COMMAND && HIWORD(m.WParam) == BN_CLICKED) {
    // Click is not called here, because SetState does it; a second call would raise the event
    // twice for one click.
    Toggle();
    return;
  }
  TButtonControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TRadioButton

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
  SetBounds(0, 0, 113, 17);
  // The tab stop follows the check mark: SetChecked moves it, so Tab stops at the checked button
  // of a group and not at each of them.
  SetTabStop(false);
}

void TRadioButton::PublishProperties(TPublished<TRadioButton>& p) {
  PublishCaption(p, "Caption");
  p.Boolean(
      "Checked", [](TRadioButton& c) { return c.Checked(); },
      [](TRadioButton& c, bool v) { c.SetChecked(v); });
  p.Enumeration("Alignment", kAlignmentNames, &TRadioButton::Alignment,
                &TRadioButton::SetAlignment);
}

void TRadioButton::CreateParams(TCreateParams& params) {
  TButtonControl::CreateParams(params);
  CreateSubClass(params, u"BUTTON");
  // Not the automatic style: the window leaves the marks alone, and SetChecked clears the others
  // in the group.
  params.Style |= BS_RADIOBUTTON;
  if (alignment_ == taLeftJustify) params.Style |= BS_LEFTTEXT;
}

void TRadioButton::CreateWnd() {
  TButtonControl::CreateWnd();
  if (HandleAllocated()) SendMessageW(Handle(), BM_SETCHECK, checked_, 0);
}

void TRadioButton::SetAlignment(TAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  RecreateWnd();
}

// The buttons with the same parent form the group. If A is checked and the user clicks B, B stores
// its mark, calls A.SetChecked(false) and then raises its own Click. A returns at the test of v,
// so it raises no Click and does not walk the group again. By the time B's handler runs, A is
// already off.
void TRadioButton::SetChecked(bool v) {
  if (checked_ == v) return;
  checked_ = v;
  SetTabStop(v);
  if (HandleAllocated()) SendMessageW(Handle(), BM_SETCHECK, v, 0);
  if (!v) return;
  if (TWinControl* parent = Parent()) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
      auto* other = dynamic_cast<TRadioButton*>(parent->Controls(i));
      if (other && other != this) other->SetChecked(false);
    }
  }
  if (!clicks_disabled_) Click();
}

void TRadioButton::Dispatch(TMessage& m) {
  if (m.Msg == CN_COMMAND) {
    switch (HIWORD(m.WParam)) {
      case BN_CLICKED:
        // A click on a button that is already checked ends at SetChecked's first test and raises
        // no Click.
        SetChecked(true);
        return;
      default:
        break;
    }
  }
  TButtonControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TCustomGroupBox

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
  ControlStyle() =
      TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents,
                    csSetCaption,      csDoubleClicks, csReplicatable};
  SetBounds(0, 0, 185, 105);
  color_ = clBtnFace;
  Brush()->SetColor(clBtnFace);
}

void TCustomGroupBox::PublishProperties(TPublished<TCustomGroupBox>& p) {
  PublishCaption(p, "Caption");
}

void TCustomGroupBox::AdjustClientRect(RECT& rect) const {
  TCustomControl::AdjustClientRect(rect);
  // The caption's line at the top, the frame around.
  auto* self = const_cast<TCustomGroupBox*>(this);
  // Measures with the screen's DC, so no window or canvas of the box is needed. The old font is
  // selected back before the DC is released, since a shared DC must not keep the box's font.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, self->Font()->Handle());
  SIZE sz{};
  GetTextExtentPoint32W(dc, u"0", 1, &sz);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // With a text height of 13, a rectangle of 0, 0, 185, 105 becomes 1, 14, 184, 104: first the
  // caption's line comes off the top, then one pixel off each side.
  rect.top += sz.cy;
  InflateRect(&rect, -1, -1);
}

void TCustomGroupBox::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Font()->Assign(Font());
  int h = canvas->TextHeight(std::u16string_view(u"0"));
  // The frame starts half a line down, so that its top edge runs through the middle of the
  // caption: a height of 13 puts it at 5.
  RECT r{0, h / 2 - 1, Width(), Height()};
  DrawEdge(canvas->Handle(), &r, EDGE_ETCHED, BF_RECT);
  std::u16string text = Utf8ToUtf16(Caption());
  // Without a caption the frame's top edge stays unbroken.
  if (text.empty()) return;
  // Starts with no width. The DT_CALCRECT call draws nothing and widens the rectangle to the text,
  // from 8 pixels in, and the second call draws into it.
  RECT tr{8, 0, 8, h};
  DrawTextW(canvas->Handle(), text.c_str(), int(text.size()), &tr,
            DT_SINGLELINE | DT_CALCRECT);
  canvas->Brush()->SetColor(Color());
  // An opaque background in the box's colour covers the frame's line behind the caption.
  SetBkMode(canvas->Handle(), OPAQUE);
  SetBkColor(canvas->Handle(), ColorToRGB(Color()));
  SetTextColor(canvas->Handle(), ColorToRGB(Font()->Color()));
  DrawTextW(canvas->Handle(), text.c_str(), int(text.size()), &tr,
            DT_SINGLELINE);
}

void TCustomGroupBox::Dispatch(TMessage& m) {
  // The children's area depends on the font's height through AdjustClientRect, so they are laid
  // out again.
  if (m.Msg == CM_TEXTCHANGED || m.Msg == CM_FONTCHANGED) Realign();
  TCustomControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TCustomStaticText

TCustomStaticText::TCustomStaticText(TComponent* owner) : TWinControl(owner) {
  ControlStyle() = TControlStyle{csCaptureMouse, csClickEvents, csSetCaption,
                                 csReplicatable, csDoubleClicks};
  SetBounds(0, 0, 65, 17);
  color_ = clBtnFace;
  Brush()->SetColor(clBtnFace);
}

void TCustomStaticText::PublishProperties(TPublished<TCustomStaticText>& p) {
  PublishCaption(p, "Caption");
  p.Enumeration("Alignment", kAlignmentNames, &TCustomStaticText::Alignment,
                &TCustomStaticText::SetAlignment);
  p.Enumeration("BorderStyle", kStaticBorderStyleNames,
                &TCustomStaticText::BorderStyle,
                &TCustomStaticText::SetBorderStyle);
  p.Boolean("ShowAccelChar", &TCustomStaticText::ShowAccelChar,
            &TCustomStaticText::SetShowAccelChar);
}

void TCustomStaticText::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, u"STATIC");
  // Without SS_NOTIFY a static window lets the mouse through to what lies under it, and the
  // control would get no clicks.
  params.Style |= SS_NOTIFY;
  params.Style |= alignment_ == taCenter         ? SS_CENTER
                  : alignment_ == taRightJustify ? SS_RIGHT
                                                 : SS_LEFT;
  // Makes the window show an ampersand as it is instead of underlining the next character.
  if (!show_accel_char_) params.Style |= SS_NOPREFIX;
  if (border_style_ == sbsSingle) params.Style |= WS_BORDER;
  if (border_style_ == sbsSunken) params.Style |= SS_SUNKEN;
}

void TCustomStaticText::SetAlignment(TAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  RecreateWnd();
}
void TCustomStaticText::SetBorderStyle(TStaticBorderStyle v) {
  if (border_style_ == v) return;
  border_style_ = v;
  RecreateWnd();
}
void TCustomStaticText::SetShowAccelChar(bool v) {
  if (show_accel_char_ == v) return;
  show_accel_char_ = v;
  RecreateWnd();
}

void TCustomStaticText::Dispatch(TMessage& m) {
  if (m.Msg == CN_CTLCOLORSTATIC) {
    AnswerCtlColor(this, m);
    return;
  }
  TWinControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TCustomEdit

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
  ControlStyle() =
      TControlStyle{csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight};
  SetBounds(0, 0, 121, 21);
  SetTabStop(true);
}

void TCustomEdit::PublishProperties(TPublished<TCustomEdit>& p) {
  PublishCaption(p, "Text");
  p.Boolean("AutoSelect", &TCustomEdit::AutoSelect,
            &TCustomEdit::SetAutoSelect);
  p.Enumeration("BorderStyle", kFormBorderStyleNames, &TCustomEdit::BorderStyle,
                &TCustomEdit::SetBorderStyle);
  p.Enumeration("CharCase", kEditCharCaseNames, &TCustomEdit::CharCase,
                &TCustomEdit::SetCharCase);
  p.Boolean("HideSelection", &TCustomEdit::HideSelection,
            &TCustomEdit::SetHideSelection);
  p.Ordinal("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
  p.Boolean("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly);
  p.Boolean("TabStop", &TCustomEdit::TabStop, &TCustomEdit::SetTabStop);
}

void TCustomEdit::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  // StandardClass is virtual, so a subclass such as the rich edit can put another window class
  // under the same styles.
  CreateSubClass(params, StandardClass());
  params.Style |= ES_AUTOHSCROLL | ES_AUTOVSCROLL;
  if (char_case_ == ecUpperCase) params.Style |= ES_UPPERCASE;
  if (char_case_ == ecLowerCase) params.Style |= ES_LOWERCASE;
  if (!hide_selection_) params.Style |= ES_NOHIDESEL;
  if (read_only_) params.Style |= ES_READONLY;
  if (password_char_) params.Style |= ES_PASSWORD;
  // The single border has two forms: a sunken client edge, which is an extended style, with Ctl3D,
  // and a thin line without it.
  if (border_style_ == bsSingle) {
    if (Ctl3D())
      params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      params.Style |= WS_BORDER;
  }
}

void TCustomEdit::CreateWnd() {
  TWinControl::CreateWnd();
  if (!HandleAllocated()) return;
  HWND h = Handle();
  // No MaxLength is no limit (0 lifts the control's default one).
  SendMessageW(h, EM_LIMITTEXT, WPARAM(max_length_), 0);
  if (password_char_)
    SendMessageW(h, EM_SETPASSWORDCHAR, WPARAM(password_char_), 0);
  // Gives the new window the flag that WM_DESTROY saved from the old one, so recreating it does
  // not lose the fact that the text was edited.
  SendMessageW(h, EM_SETMODIFY, modified_, 0);
}

void TCustomEdit::SetBorderStyle(TBorderStyle v) {
  // The type has more border styles than an edit can show, so each one but bsNone counts as
  // bsSingle. This comes before the comparison, so setting bsSizeable on a bordered edit does not
  // recreate the window.
  if (v != bsNone) v = bsSingle;
  if (border_style_ == v) return;
  border_style_ = v;
  RecreateWnd();
}

void TCustomEdit::SetCharCase(TEditCharCase v) {
  if (char_case_ == v) return;
  char_case_ = v;
  RecreateWnd();
  // The text already there follows the case too.
  if (v == ecUpperCase) SetText(AnsiUpperCase(Text()));
  if (v == ecLowerCase) SetText(AnsiLowerCase(Text()));
}

void TCustomEdit::SetHideSelection(bool v) {
  if (hide_selection_ == v) return;
  hide_selection_ = v;
  RecreateWnd();
}

void TCustomEdit::SetMaxLength(int v) {
  // A negative limit becomes 0, which means no limit.
  max_length_ = std::max(v, 0);
  if (HandleAllocated())
    SendMessageW(Handle(), EM_LIMITTEXT, WPARAM(max_length_), 0);
}

void TCustomEdit::SetPasswordChar(char16_t v) {
  if (password_char_ == v) return;
  password_char_ = v;
  if (HandleAllocated()) {
    SendMessageW(Handle(), EM_SETPASSWORDCHAR, WPARAM(v), 0);
    Invalidate();
  }
}

void TCustomEdit::SetReadOnly(bool v) {
  read_only_ = v;
  if (HandleAllocated()) SendMessageW(Handle(), EM_SETREADONLY, v, 0);
}

int TCustomEdit::SelStart() {
  DWORD start = 0;
  // The position is taken through the pointer, because the message's result has only 16 bits for
  // each end.
  SendMessageW(Handle(), EM_GETSEL, WPARAM(&start), 0);
  return int(start);
}

// Start and end are the same, so this drops an existing selection and just places the caret. To
// select a range, set the start first and the length after it: SetSelStart(5) and SetSelLength(3)
// select 5 up to 8.
void TCustomEdit::SetSelStart(int v) {
  SendMessageW(Handle(), EM_SETSEL, WPARAM(v), LPARAM(v));
}

int TCustomEdit::SelLength() {
  DWORD start = 0, end = 0;
  SendMessageW(Handle(), EM_GETSEL, WPARAM(&start), LPARAM(&end));
  return int(end - start);
}

void TCustomEdit::SetSelLength(int v) {
  int start = SelStart();
  SendMessageW(Handle(), EM_SETSEL, WPARAM(start), LPARAM(start + v));
}

std::string TCustomEdit::SelText() {
  DWORD start = 0, end = 0;
  SendMessageW(Handle(), EM_GETSEL, WPARAM(&start), LPARAM(&end));
  std::u16string text = WindowTextOf(Handle());
  // The text is read in a separate call, so the ends are clamped to it; substr throws when the
  // start lies past the end. A selection of 4 to 10 in a text of 8 units gives 4 to 8.
  start = std::min<DWORD>(start, DWORD(text.size()));
  end = std::clamp<DWORD>(end, start, DWORD(text.size()));
  return Utf16ToUtf8(text.substr(start, end - start));
}

void TCustomEdit::SetSelText(std::string_view text) {
  std::u16string t = Utf8ToUtf16(text);
  // With nothing selected the text goes in at the caret. The 0 means that Undo cannot take the
  // replacement back.
  SendMessageW(Handle(), EM_REPLACESEL, 0, LPARAM(t.c_str()));
}

void TCustomEdit::SelectAll() { SendMessageW(Handle(), EM_SETSEL, 0, -1); }
void TCustomEdit::ClearSelection() { SendMessageW(Handle(), WM_CLEAR, 0, 0); }
void TCustomEdit::CopyToClipboard() { SendMessageW(Handle(), WM_COPY, 0, 0); }
void TCustomEdit::CutToClipboard() { SendMessageW(Handle(), WM_CUT, 0, 0); }
void TCustomEdit::PasteFromClipboard() {
  SendMessageW(Handle(), WM_PASTE, 0, 0);
}
bool TCustomEdit::CanUndo() {
  return HandleAllocated() && SendMessageW(Handle(), EM_CANUNDO, 0, 0) != 0;
}
void TCustomEdit::Undo() { SendMessageW(Handle(), WM_UNDO, 0, 0); }
void TCustomEdit::ClearUndo() {
  SendMessageW(Handle(), EM_EMPTYUNDOBUFFER, 0, 0);
}

// The window's flag counts while there is one, and each call refreshes the field from it. Without
// a window the answer is the last value known.
bool TCustomEdit::Modified() {
  if (HandleAllocated()) modified_ = SendMessageW(Handle(), EM_GETMODIFY, 0, 0);
  return modified_;
}

void TCustomEdit::SetModified(bool v) {
  modified_ = v;
  if (HandleAllocated()) SendMessageW(Handle(), EM_SETMODIFY, v, 0);
}

void TCustomEdit::DoEnter() {
  // Tabbing into a single-line edit selects its text; a click does not.
  if (auto_select_ && !ControlState().Contains(csLButtonDown) &&
      !(GetWindowLongW(Handle(), GWL_STYLE) & ES_MULTILINE))
    SelectAll();
  TWinControl::DoEnter();
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CN_COMMAND:
      if (HIWORD(m.WParam) == EN_CHANGE) {
        // Comes before Change, so that the new state of the window's text is noted before an
        // OnChange handler runs.
        TextChangedInWindow();
        Change();
        return;
      }
      break;
    case CN_CTLCOLOREDIT:
    // An edit that is disabled or read-only asks for its colours with the static message, so both
    // lead to the same answer.
    case CN_CTLCOLORSTATIC:
      AnswerCtlColor(this, m);
      return;
    case WM_DESTROY:
      // What the user typed stays the control's text.
      if (text_stale_) FetchText();
      // Has to be read while the window still exists, before the base handles the message;
      // CreateWnd sends it to the next window.
      modified_ = SendMessageW(Handle(), EM_GETMODIFY, 0, 0) != 0;
      break;
    case CM_TEXTCHANGED:
      // The control tells the change itself (EN_CHANGE) when it has a
      // window.
      if (HandleAllocated()) {
        // Calls the window's underlying procedure directly, so the WM_SETTEXT does not run through
        // the framework's handling of a text change a second time.
        std::u16string t = Utf8ToUtf16(text_);
        CallWindowProcW(DefWndProc(), Handle(), WM_SETTEXT, 0,
                        LPARAM(t.c_str()));
        return;
      }
      // Without a window there will be no EN_CHANGE, so the event is raised from here.
      Change();
      return;
    default:
      break;
  }
  TWinControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TMemoStrings

namespace {

// Tests whether bytes have the form of UTF-8: a lead byte sets the length, and the rest must be
// 10xxxxxx. The bytes E4 BD A0 pass as one sequence of three. C4 E3, a character in code page 936,
// fails: C4 asks for one more byte, and E3 is not of that form. A sequence cut off at the end
// fails, and an empty text passes.
bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = uint8_t(s[i]);
    size_t len = c < 0x80                ? 1
                 : c >= 0xC2 && c < 0xE0 ? 2
                 : c >= 0xE0 && c < 0xF0 ? 3
                 : c >= 0xF0 && c < 0xF5 ? 4
                                         : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

}  // namespace

// Picks the encoding in order of certainty: a byte order mark decides first, then bytes that form
// valid UTF-8 (plain ASCII is among them), and what is left is read as code page 936. Testing for
// 936 first would not work, since many UTF-8 texts can be read as 936 too. Reading starts at the
// stream's current position, not at its beginning.
void TMemoStrings::LoadFromStream(TStream& stream) {
  int64_t size = stream.Size() - stream.Position();
  std::string bytes(size_t(std::max<int64_t>(size, 0)), '\0');
  if (size > 0) stream.ReadBuffer(bytes.data(), size);
  std::string_view view = bytes;
  std::u16string text;
  if (view.starts_with("\xEF\xBB\xBF")) {
    text = Utf8ToUtf16(view.substr(3));
  } else if (view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF")) {
    bool big = view[0] == '\xFE';
    // Starts after the two bytes of the mark. In little-endian order 41 00 gives 0x0041. An odd
    // last byte is left out.
    for (size_t i = 2; i + 1 < view.size(); i += 2) {
      auto a = uint8_t(view[i]), b = uint8_t(view[i + 1]);
      text += big ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
    }
  } else if (ValidUtf8(view)) {
    text = Utf8ToUtf16(view);
  } else {
    text = Cp936ToUtf16(view);
  }
  SetText(Utf16ToUtf8(text));
}

// CR LF, a lone CR and a lone LF each end a line, and the break itself is not part of it. A break
// at the very end adds no empty line: "a\r\n" gives one line, and so does "a". A text of just one
// break gives one empty line.
std::vector<std::string> TMemoStrings::Split() const {
  std::vector<std::string> lines;
  const std::string& text = memo_->Text();
  if (text.empty()) return lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // At the text's last character compare sees one character, which does not equal the pair, so
    // the step is 1.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

void TMemoStrings::Join(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Breaks go between the lines only, and always as CR LF, so changing one line also rewrites
    // the other kinds of break in the text.
    if (i) text += "\r\n";
    text += lines[i];
  }
  memo_->SetText(text);
}

// Splits the whole text on each call, as Strings does. Nothing is cached that could fall behind
// the memo, but a loop over a long text does the split again for each line.
int TMemoStrings::Count() const { return int(Split().size()); }

std::string TMemoStrings::Strings(int index) const {
  auto lines = Split();
  if (index < 0 || index >= int(lines.size()))
    Error("List index out of bounds (%d)", index);
  // Relies on Error throwing, since the index is not tested again here.
  return lines[size_t(index)];
}

void TMemoStrings::SetStrings(int index, std::string_view s) {
  auto lines = Split();
  if (index < 0 || index >= int(lines.size()))
    Error("List index out of bounds (%d)", index);
  lines[size_t(index)] = s;
  Join(lines);
}

void TMemoStrings::Insert(int index, std::string_view s) {
  auto lines = Split();
  // An index equal to the count is allowed, and appends.
  if (index < 0 || index > int(lines.size()))
    Error("List index out of bounds (%d)", index);
  lines.insert(lines.begin() + index, std::string(s));
  Join(lines);
}

void TMemoStrings::Delete(int index) {
  auto lines = Split();
  if (index < 0 || index >= int(lines.size()))
    Error("List index out of bounds (%d)", index);
  lines.erase(lines.begin() + index);
  Join(lines);
}

void TMemoStrings::Clear() { memo_->SetText(""); }

void TMemoStrings::SetText(std::string_view text) { memo_->SetText(text); }

// ---------------------------------------------------------------------------
// TCustomMemo

TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner) {
  SetBounds(0, 0, 185, 89);
  // The base fixes the height for a single line, while a memo may have any height.
  ControlStyle().Exclude(csFixedHeight);
}

void TCustomMemo::PublishProperties(TPublished<TCustomMemo>& p) {
  p.Enumeration("Alignment", kAlignmentNames, &TCustomMemo::Alignment,
                &TCustomMemo::SetAlignment);
  p.Enumeration("ScrollBars", kScrollStyleNames, &TCustomMemo::ScrollBars,
                &TCustomMemo::SetScrollBars);
  p.Boolean("WantReturns", &TCustomMemo::WantReturns,
            &TCustomMemo::SetWantReturns);
  p.Boolean("WantTabs", &TCustomMemo::WantTabs, &TCustomMemo::SetWantTabs);
  p.Boolean("WordWrap", &TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap);
}

void TCustomMemo::CreateParams(TCreateParams& params) {
  TCustomEdit::CreateParams(params);
  params.Style |= ES_MULTILINE;
  params.Style |= alignment_ == taCenter         ? ES_CENTER
                  : alignment_ == taRightJustify ? ES_RIGHT
                                                 : ES_LEFT;
  // A multiline edit wraps its lines when it lacks ES_AUTOHSCROLL, which the base has set, so the
  // style is taken out again. A horizontal scroll bar wins over WordWrap: with ssBoth the lines do
  // not wrap.
  if (word_wrap_ && scroll_bars_ != ssHorizontal && scroll_bars_ != ssBoth)
    params.Style &= ~ES_AUTOHSCROLL;
  if (scroll_bars_ == ssVertical || scroll_bars_ == ssBoth)
    params.Style |= WS_VSCROLL;
  if (scroll_bars_ == ssHorizontal || scroll_bars_ == ssBoth)
    params.Style |= WS_HSCROLL;
  if (want_returns_) params.Style |= ES_WANTRETURN;
}

void TCustomMemo::SetAlignment(TAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  RecreateWnd();
}
void TCustomMemo::SetScrollBars(TScrollStyle v) {
  if (scroll_bars_ == v) return;
  scroll_bars_ = v;
  RecreateWnd();
}
void TCustomMemo::SetWantReturns(bool v) {
  if (want_returns_ == v) return;
  want_returns_ = v;
  RecreateWnd();
}
void TCustomMemo::SetWordWrap(bool v) {
  if (word_wrap_ == v) return;
  word_wrap_ = v;
  RecreateWnd();
}

POINT TCustomMemo::CaretPos() {
  HWND h = Handle();
  DWORD start = 0;
  SendMessageW(h, EM_GETSEL, WPARAM(&start), 0);
  int line = int(SendMessageW(h, EM_LINEFROMCHAR, start, 0));
  int first = int(SendMessageW(h, EM_LINEINDEX, WPARAM(line), 0));
  return POINT{int(start) - first, line};
}

void TCustomMemo::Dispatch(TMessage& m) {
  if (m.Msg == WM_GETDLGCODE) {
    // The base answers first, and its flags are then adjusted. WantTabs is no window style but is
    // looked up at each question, so it needs no new window. Without WantReturns the all-keys flag
    // is dropped too, so that Enter is left to the dialog's own key handling.
    TCustomEdit::Dispatch(m);
    if (want_tabs_)
      m.Result |= DLGC_WANTTAB;
    else
      m.Result &= ~DLGC_WANTTAB;
    if (!want_returns_) m.Result &= ~DLGC_WANTALLKEYS;
    return;
  }
  TCustomEdit::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TListBoxStrings

HWND TListBoxStrings::Handle() const {
  // Gives null instead of making a window; the methods that need one call HandleNeeded themselves.
  return list_->HandleAllocated() ? list_->Handle() : nullptr;
}

int TListBoxStrings::Count() const {
  // The items are in one place at a time: in saved_ while it is set, otherwise in the window. The
  // accessors here test saved_ first for that reason.
  if (list_->saved_) return list_->saved_->Count();
  HWND h = Handle();
  return h ? int(SendMessageW(h, LB_GETCOUNT, 0, 0)) : 0;
}

std::string TListBoxStrings::Strings(int index) const {
  if (list_->saved_) return list_->saved_->Strings(index);
  HWND h = Handle();
  LRESULT n = h ? SendMessageW(h, LB_GETTEXTLEN, WPARAM(index), 0) : LB_ERR;
  if (n == LB_ERR) Error("List index out of bounds (%d)", index);
  // The reported length leaves out the closing null, so one unit is added for it.
  std::u16string buf(size_t(n) + 1, u'\0');
  n = SendMessageW(h, LB_GETTEXT, WPARAM(index), LPARAM(buf.data()));
  buf.resize(size_t(std::max<LRESULT>(n, 0)));
  return Utf16ToUtf8(buf);
}

TObject* TListBoxStrings::Objects(int index) const {
  if (list_->saved_) return list_->saved_->Objects(index);
  HWND h = Handle();
  LRESULT r = h ? SendMessageW(h, LB_GETITEMDATA, WPARAM(index), 0) : LB_ERR;
  if (r == LB_ERR) Error("List index out of bounds (%d)", index);
  return reinterpret_cast<TObject*>(r);
}

void TListBoxStrings::SetObjects(int index, TObject* object) {
  if (list_->saved_) return list_->saved_->SetObjects(index, object);
  HWND h = Handle();
  if (!h ||
      SendMessageW(h, LB_SETITEMDATA, WPARAM(index), LPARAM(object)) == LB_ERR)
    Error("List index out of bounds (%d)", index);
}

void TListBoxStrings::Insert(int index, std::string_view s) {
  // Has to come before the test of saved_. If it makes the window, CreateWnd moves the waiting
  // items there and clears saved_, and the new item follows them. If there is still no window, the
  // item joins the others in saved_.
  list_->HandleNeeded();
  if (list_->saved_) return list_->saved_->Insert(index, s);
  HWND h = Handle();
  std::u16string t = Utf8ToUtf16(s);
  // Inserting by position does not sort, even in a sorted list box. The test for below 0 covers
  // both a bad index (LB_ERR) and lack of memory (LB_ERRSPACE).
  if (!h ||
      SendMessageW(h, LB_INSERTSTRING, WPARAM(index), LPARAM(t.c_str())) < 0)
    throw EOutOfResources("Failed to insert a list box item");
}

int TListBoxStrings::Add(std::string_view s) {
  list_->HandleNeeded();
  if (list_->saved_) return list_->saved_->Add(s);
  HWND h = Handle();
  std::u16string t = Utf8ToUtf16(s);
  LRESULT r = h ? SendMessageW(h, LB_ADDSTRING, 0, LPARAM(t.c_str())) : LB_ERR;
  if (r < 0) throw EOutOfResources("Failed to add a list box item");
  // In a sorted list this is the place the item was sorted to, which need not be the end.
  return int(r);
}

void TListBoxStrings::Delete(int index) {
  if (list_->saved_) return list_->saved_->Delete(index);
  HWND h = Handle();
  if (!h || SendMessageW(h, LB_DELETESTRING, WPARAM(index), 0) == LB_ERR)
    Error("List index out of bounds (%d)", index);
}

void TListBoxStrings::Clear() {
  if (list_->saved_) return list_->saved_->Clear();
  if (HWND h = Handle()) SendMessageW(h, LB_RESETCONTENT, 0, 0);
}

int TListBoxStrings::IndexOf(std::string_view s) const {
  if (list_->saved_) return list_->saved_->IndexOf(s);
  HWND h = Handle();
  if (!h) return -1;
  std::u16string t = Utf8ToUtf16(s);
  // Starting after -1 searches the whole list from the top. The window compares whole strings
  // without regard to case.
  LRESULT r =
      SendMessageW(h, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(t.c_str()));
  return r == LB_ERR ? -1 : int(r);
}

void TListBoxStrings::SetUpdateState(bool updating) {
  if (HWND h = Handle()) {
    // Redrawing is off during a batch of changes, so nothing is painted for each item; afterwards
    // the whole list is invalidated to show them all at once.
    SendMessageW(h, WM_SETREDRAW, !updating, 0);
    if (!updating) InvalidateRect(h, nullptr, TRUE);
  }
}

// ---------------------------------------------------------------------------
// TCustomListBox

TCustomListBox::TCustomListBox(TComponent* owner) : TWinControl(owner) {
  // Clicks and double clicks come from the control's notifications.
  ControlStyle() = TControlStyle{csSetCaption, csOpaque};
  SetBounds(0, 0, 121, 97);
  SetTabStop(true);
  // Items added before there is a window wait here.
  saved_ = std::make_unique<TStringList>();
}

TCustomListBox::~TCustomListBox() = default;

void TCustomListBox::PublishProperties(TPublished<TCustomListBox>& p) {
  p.Enumeration("BorderStyle", kFormBorderStyleNames,
                &TCustomListBox::BorderStyle, &TCustomListBox::SetBorderStyle);
  p.Boolean("MultiSelect", &TCustomListBox::MultiSelect,
            &TCustomListBox::SetMultiSelect);
  p.Boolean("ExtendedSelect", &TCustomListBox::ExtendedSelect,
            &TCustomListBox::SetExtendedSelect);
  p.Boolean("Sorted", &TCustomListBox::Sorted, &TCustomListBox::SetSorted);
  p.Ordinal("ItemHeight", &TCustomListBox::ItemHeight,
            &TCustomListBox::SetItemHeight);
  p.Enumeration("Style", kListBoxStyleNames, &TCustomListBox::Style,
                &TCustomListBox::SetStyle);
  p.Boolean("TabStop", &TCustomListBox::TabStop, &TCustomListBox::SetTabStop);
}

void TCustomListBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, u"LISTBOX");
  // LBS_HASSTRINGS makes an owner-drawn list keep its strings as well. Without it LB_GETTEXT would
  // give back item data, and Strings could not work.
  params.Style |= WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS;
  if (sorted_) params.Style |= LBS_SORT;
  if (multi_select_)
    params.Style |= extended_select_ ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
  if (!integral_height_) params.Style |= LBS_NOINTEGRALHEIGHT;
  if (style_ == lbOwnerDrawFixed) params.Style |= LBS_OWNERDRAWFIXED;
  if (style_ == lbOwnerDrawVariable) params.Style |= LBS_OWNERDRAWVARIABLE;
  if (border_style_ == bsSingle) {
    if (Ctl3D())
      params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      params.Style |= WS_BORDER;
  }
  // Without these class styles a change of size does not repaint the whole list, which keeps it
  // from flickering.
  params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TCustomListBox::CreateWnd() {
  TWinControl::CreateWnd();
  if (!HandleAllocated()) return;
  HWND h = Handle();
  // A standard list takes its line height from the font; the owner-drawn ones get ItemHeight.
  if (style_ != lbStandard)
    SendMessageW(h, LB_SETITEMHEIGHT, 0, LPARAM(item_height_));
  if (!saved_) return;
  // Moved out before the loop: as long as saved_ is set, items_ would add to that same list and
  // not to the window.
  std::unique_ptr<TStringList> saved = std::move(saved_);
  items_.BeginUpdate();
  for (int i = 0; i < saved->Count(); ++i)
    items_.AddObject(saved->Strings(i), saved->Objects(i));
  items_.EndUpdate();
  // Comes after the items, since a line has to exist before it can be selected. With saved_ empty
  // by now, the call reaches the window.
  if (saved_index_ >= 0) SetItemIndex(saved_index_);
  saved_index_ = -1;
}

void TCustomListBox::Recreate() {
  // Without a window there is nothing to rebuild, as the next CreateParams reads the changed field
  // anyway.
  if (HandleAllocated()) RecreateWnd();
}

void TCustomListBox::SetBorderStyle(TBorderStyle v) {
  if (v != bsNone) v = bsSingle;
  if (border_style_ == v) return;
  border_style_ = v;
  Recreate();
}
void TCustomListBox::SetMultiSelect(bool v) {
  if (multi_select_ == v) return;
  multi_select_ = v;
  Recreate();
}
void TCustomListBox::SetExtendedSelect(bool v) {
  if (extended_select_ == v) return;
  extended_select_ = v;
  Recreate();
}
void TCustomListBox::SetSorted(bool v) {
  if (sorted_ == v) return;
  sorted_ = v;
  // The waiting items get the same order, so indexes into them match what the window will show.
  if (saved_) saved_->SetSorted(v);
  Recreate();
}
void TCustomListBox::SetItemHeight(int v) {
  // A height of 0 or less is ignored and the old one kept.
  if (v <= 0 || item_height_ == v) return;
  item_height_ = v;
  Recreate();
}
void TCustomListBox::SetStyle(TListBoxStyle v) {
  if (style_ == v) return;
  style_ = v;
  Recreate();
}
void TCustomListBox::SetIntegralHeight(bool v) {
  if (integral_height_ == v) return;
  integral_height_ = v;
  Recreate();
}

int TCustomListBox::ItemIndex() {
  if (saved_) return saved_index_;
  HWND h = Handle();
  // With multiple selection there is no single selected item, so the index is that of the line
  // with the focus rectangle, which need not be selected itself.
  if (multi_select_) return int(SendMessageW(h, LB_GETCARETINDEX, 0, 0));
  LRESULT r = SendMessageW(h, LB_GETCURSEL, 0, 0);
  return r == LB_ERR ? -1 : int(r);
}

void TCustomListBox::SetItemIndex(int v) {
  if (saved_) {
    // Kept without a range test, as the items may still be added later; CreateWnd applies it once
    // they are in the window.
    saved_index_ = v;
    return;
  }
  HWND h = Handle();
  if (multi_select_)
    SendMessageW(h, LB_SETCARETINDEX, WPARAM(v), 0);
  else
    SendMessageW(h, LB_SETCURSEL, WPARAM(v), 0);
}

bool TCustomListBox::Selected(int index) {
  // Without a window just one index is remembered, so at most one item counts as selected, even
  // with MultiSelect.
  if (saved_) return index == saved_index_;
  LRESULT r = SendMessageW(Handle(), LB_GETSEL, WPARAM(index), 0);
  if (r == LB_ERR) throw EListError("List index out of bounds");
  return r != 0;
}

void TCustomListBox::SetSelected(int index, bool v) {
  if (saved_) {
    if (v) saved_index_ = index;
    return;
  }
  HWND h = Handle();
  // In a single-selection list, selecting an item replaces the old selection, and deselecting has
  // an effect only on the item that is selected now: with item 2 selected, SetSelected(5, false)
  // leaves it alone.
  if (multi_select_) {
    if (SendMessageW(h, LB_SETSEL, v, LPARAM(index)) == LB_ERR)
      throw EListError("List index out of bounds");
  } else if (v) {
    SetItemIndex(index);
  } else if (ItemIndex() == index) {
    SetItemIndex(-1);
  }
}

int TCustomListBox::SelCount() {
  if (saved_) return saved_index_ >= 0 ? 1 : 0;
  if (!multi_select_) return ItemIndex() >= 0 ? 1 : 0;
  return int(SendMessageW(Handle(), LB_GETSELCOUNT, 0, 0));
}

int TCustomListBox::TopIndex() {
  return HandleAllocated() ? int(SendMessageW(Handle(), LB_GETTOPINDEX, 0, 0))
                           : 0;
}

void TCustomListBox::SetTopIndex(int v) {
  if (HandleAllocated()) SendMessageW(Handle(), LB_SETTOPINDEX, WPARAM(v), 0);
}

// The window answers with the nearest item in the low word and, in the high word, whether the
// point lies outside. For a point below the last of 3 items the result is -1 with existing set,
// and 3 without it, the index at which a new item would go.
int TCustomListBox::ItemAtPos(POINT pt, bool existing) {
  if (!HandleAllocated()) return -1;
  LRESULT r =
      SendMessageW(Handle(), LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y));
  int index = int(LOWORD(r));
  bool outside = HIWORD(r) != 0;
  if (outside) return existing ? -1 : Count();
  return index;
}

RECT TCustomListBox::ItemRect(int index) {
  // Stays all zeros when there is no window.
  RECT r{};
  if (HandleAllocated())
    SendMessageW(Handle(), LB_GETITEMRECT, WPARAM(index), LPARAM(&r));
  return r;
}

void TCustomListBox::MeasureItem(int index, int& height) {
  if (OnMeasureItem) OnMeasureItem(this, index, height);
}

void TCustomListBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CN_COMMAND:
      switch (HIWORD(m.WParam)) {
        case LBN_SELCHANGE:
          Click();
          return;
        case LBN_DBLCLK:
          DblClick();
          return;
        default:
          break;
      }
      break;
    case CN_CTLCOLORLISTBOX:
      AnswerCtlColor(this, m);
      return;
    case CN_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
      int height = item_height_;
      // A handler is asked only in the variable style. The height starts as ItemHeight, so a
      // handler that leaves it alone gets that default.
      if (style_ == lbOwnerDrawVariable) MeasureItem(int(mi->itemID), height);
      mi->itemHeight = UINT(height);
      m.Result = 1;
      return;
    }
    case CN_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
      TOwnerDrawState state;
      if (di->itemState & ODS_SELECTED) state.Include(odSelected);
      if (di->itemState & ODS_FOCUS) state.Include(odFocused);
      if (di->itemState & ODS_DISABLED) state.Include(odDisabled);
      if (OnDrawItem) {
        OnDrawItem(this, int(di->itemID), di->rcItem, state);
      } else {
        FillRect(di->hDC, &di->rcItem, Brush()->Handle());
        // An empty list that has the focus is drawn with an id of -1, which has no text to fetch;
        // just the background is filled.
        if (int(di->itemID) >= 0 && int(di->itemID) < Count()) {
          std::u16string t = Utf8ToUtf16(items_.Strings(int(di->itemID)));
          RECT r = di->rcItem;
          r.left += 2;
          DrawTextW(di->hDC, t.c_str(), int(t.size()), &r,
                    DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
      }
      m.Result = 1;
      return;
    }
    case WM_DESTROY:
      // The items outlive the window.
      if (!ComponentState().Contains(csDestroying) && !saved_) {
        auto saved = std::make_unique<TStringList>();
        int n = int(SendMessageW(Handle(), LB_GETCOUNT, 0, 0));
        // The copy is built in a local, and saved_ is set last. Were it set sooner, Strings,
        // Objects and ItemIndex would read from it instead of the window that still holds the
        // items. All this runs before the base handles the message.
        for (int i = 0; i < n; ++i)
          saved->AddObject(items_.Strings(i), items_.Objects(i));
        saved_index_ = ItemIndex();
        saved_ = std::move(saved);
      }
      break;
    default:
      break;
  }
  TWinControl::Dispatch(m);
}

}  // namespace qs
