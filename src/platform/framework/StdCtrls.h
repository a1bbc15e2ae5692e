// The framework's wrappers of the standard controls: buttons, check boxes,
// radio buttons and group boxes ("Button" and the framework's own group
// box), static texts ("Static"), edits and memos ("Edit") and list boxes
// ("ListBox").
//
// Each wrapper registers a window class named after its own class that
// behaves as the standard one (CreateSubClass) and turns the notifications
// its parent reflects to it (CN_COMMAND, CN_CTLCOLOR*) into its events,
// inside the call that caused them: a button's OnClick runs inside the
// button's own WM_LBUTTONUP or WM_KEYUP, an edit's OnChange inside the
// call that changed the text. Colours: the controls ask their parent for
// WM_CTLCOLOR*, which comes back to them, and they answer with their own
// Color and Font.Color. Text the user types is read back from the window
// when Text is next asked. A list box's and a memo's lines outlive the
// window (RecreateWnd, a change of parent).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ctrls/Button.h"
#include "platform/ctrls/Edit.h"
#include "platform/ctrls/ListBox.h"
#include "platform/ctrls/Static.h"
#include "platform/framework/Controls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/framework/Panel.h"
#include "platform/framework/Strings.h"

namespace qs {

// Answers a reflected WM_CTLCOLOR* with the control's colours: text in
// Font.Color on Color, the brush of Color.
void AnswerCtlColor(TWinControl* control, TMessage& m);

// ---------------------------------------------------------------- buttons

class TButtonControl : public TWinControl {
  QS_CLASS(TButtonControl, TWinControl)
 public:
  explicit TButtonControl(TComponent* owner);
  virtual bool Checked() const { return false; }
  virtual void SetChecked(bool) {}
  // Clicks caused by setting Checked are not reported while set.
  bool ClicksDisabled() const { return clicks_disabled_; }
  void SetClicksDisabled(bool v) { clicks_disabled_ = v; }
  void Dispatch(TMessage& m) override;

 protected:
  bool clicks_disabled_ = false;
};

class TButton : public TButtonControl {
  QS_CLASS(TButton, TButtonControl)
 public:
  explicit TButton(TComponent* owner);
  // Enter clicks the default button, Escape the cancel button, wherever the
  // focus is on the form (but on another button).
  bool Default() const { return default_; }
  void SetDefault(bool v);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool v) { cancel_ = v; }
  // Set on the parent form by a click (which closes a modal form).
  TModalResult ModalResult() const { return modal_result_; }
  void SetModalResult(TModalResult v) { modal_result_ = v; }
  void Click() override;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  static void PublishProperties(TPublished<TButton>& p);
  bool default_ = false;
  bool cancel_ = false;
  bool active_ = false;  // drawn as the default (focus on it or default)
  TModalResult modal_result_ = mrNone;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
inline constexpr std::string_view kCheckBoxStateNames[] = {
    "cbUnchecked", "cbChecked", "cbGrayed"};

class TCustomCheckBox : public TButtonControl {
  QS_CLASS(TCustomCheckBox, TButtonControl)
 public:
  explicit TCustomCheckBox(TComponent* owner);
  bool Checked() const override { return state_ == cbChecked; }
  void SetChecked(bool v) override { SetState(v ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState v);
  bool AllowGrayed() const { return allow_grayed_; }
  void SetAllowGrayed(bool v) { allow_grayed_ = v; }
  // taLeftJustify puts the box right of the caption.
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  // The user's click: the next state in turn.
  virtual void Toggle();

 private:
  static void PublishProperties(TPublished<TCustomCheckBox>& p);
  TCheckBoxState state_ = cbUnchecked;
  bool allow_grayed_ = false;
  TAlignment alignment_ = taRightJustify;
};

class TCheckBox : public TCustomCheckBox {
  QS_CLASS(TCheckBox, TCustomCheckBox)
 public:
  explicit TCheckBox(TComponent* owner) : TCustomCheckBox(owner) {}
};

// Checking one unchecks the other radio buttons of its parent.
class TRadioButton : public TButtonControl {
  QS_CLASS(TRadioButton, TButtonControl)
 public:
  explicit TRadioButton(TComponent* owner);
  bool Checked() const override { return checked_; }
  void SetChecked(bool v) override;
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;

 private:
  static void PublishProperties(TPublished<TRadioButton>& p);
  bool checked_ = false;
  TAlignment alignment_ = taRightJustify;
};

// A frame with a caption around other controls, drawn by the framework.
class TCustomGroupBox : public TCustomControl {
  QS_CLASS(TCustomGroupBox, TCustomControl)
 public:
  explicit TCustomGroupBox(TComponent* owner);
  void AdjustClientRect(RECT& rect) const override;
  void Dispatch(TMessage& m) override;

 protected:
  void Paint() override;

 private:
  static void PublishProperties(TPublished<TCustomGroupBox>& p);
};

class TGroupBox : public TCustomGroupBox {
  QS_CLASS(TGroupBox, TCustomGroupBox)
 public:
  explicit TGroupBox(TComponent* owner) : TCustomGroupBox(owner) {}
};

// ---------------------------------------------------------------- static

enum TStaticBorderStyle { sbsNone, sbsSingle, sbsSunken };
inline constexpr std::string_view kStaticBorderStyleNames[] = {
    "sbsNone", "sbsSingle", "sbsSunken"};

class TCustomStaticText : public TWinControl {
  QS_CLASS(TCustomStaticText, TWinControl)
 public:
  explicit TCustomStaticText(TComponent* owner);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  TStaticBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TStaticBorderStyle v);
  bool ShowAccelChar() const { return show_accel_char_; }
  void SetShowAccelChar(bool v);
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  static void PublishProperties(TPublished<TCustomStaticText>& p);
  TAlignment alignment_ = taLeftJustify;
  TStaticBorderStyle border_style_ = sbsNone;
  bool show_accel_char_ = true;
};

class TStaticText : public TCustomStaticText {
  QS_CLASS(TStaticText, TCustomStaticText)
 public:
  explicit TStaticText(TComponent* owner) : TCustomStaticText(owner) {}
};

// ---------------------------------------------------------------- edits

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
inline constexpr std::string_view kEditCharCaseNames[] = {
    "ecNormal", "ecUpperCase", "ecLowerCase"};
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
inline constexpr std::string_view kScrollStyleNames[] = {
    "ssNone", "ssHorizontal", "ssVertical", "ssBoth"};

class TCustomEdit : public TWinControl {
  QS_CLASS(TCustomEdit, TWinControl)
 public:
  explicit TCustomEdit(TComponent* owner);

  // Positions and lengths count UTF-16 units of the text.
  int SelStart();
  void SetSelStart(int v);
  int SelLength();
  void SetSelLength(int v);
  virtual std::string SelText();
  void SetSelText(std::string_view text);
  void SelectAll();
  void ClearSelection();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  bool CanUndo();
  void Undo();
  void ClearUndo();
  bool Modified();
  void SetModified(bool v);
  void Clear() { SetText(""); }

  bool AutoSelect() const { return auto_select_; }
  void SetAutoSelect(bool v) { auto_select_ = v; }
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle v);
  TEditCharCase CharCase() const { return char_case_; }
  void SetCharCase(TEditCharCase v);
  bool HideSelection() const { return hide_selection_; }
  void SetHideSelection(bool v);
  // 0: no limit but the control's default.
  int MaxLength() const { return max_length_; }
  virtual void SetMaxLength(int v);
  bool OEMConvert() const { return oem_convert_; }
  void SetOEMConvert(bool v) { oem_convert_ = v; }
  char16_t PasswordChar() const { return password_char_; }
  void SetPasswordChar(char16_t v);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v);

  TNotifyEvent OnChange;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DoEnter() override;
  // Runs OnChange.
  virtual void Change();
  // The standard class the control wraps.
  virtual const char16_t* StandardClass() const { return u"EDIT"; }
  HWND EditHandle() { return Handle(); }

 private:
  static void PublishProperties(TPublished<TCustomEdit>& p);

  bool auto_select_ = true;
  TBorderStyle border_style_ = bsSingle;
  TEditCharCase char_case_ = ecNormal;
  bool hide_selection_ = true;
  int max_length_ = 0;
  bool oem_convert_ = false;
  char16_t password_char_ = 0;
  bool read_only_ = false;
  bool modified_ = false;  // kept while there is no window
};

class TEdit : public TCustomEdit {
  QS_CLASS(TEdit, TCustomEdit)
 public:
  explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
};

class TCustomMemo;

// The lines of a memo or rich edit: its text split at line breaks (CR LF,
// as the control returns them); changing a line sets the whole text.
// LoadFromFile decodes by byte-order mark (UTF-8, UTF-16 either way), then
// as UTF-8 when the bytes are valid UTF-8, else as code page 936.
class TMemoStrings : public TStrings {
  QS_CLASS(TMemoStrings, TStrings)
 public:
  explicit TMemoStrings(TCustomEdit* memo) : memo_(memo) {}
  int Count() const override;
  std::string Strings(int index) const override;
  void SetStrings(int index, std::string_view s) override;
  void Insert(int index, std::string_view s) override;
  void Delete(int index) override;
  void Clear() override;
  void SetText(std::string_view text) override;
  void LoadFromStream(TStream& stream) override;

 private:
  std::vector<std::string> Split() const;
  void Join(const std::vector<std::string>& lines);
  TCustomEdit* memo_;
};

class TCustomMemo : public TCustomEdit {
  QS_CLASS(TCustomMemo, TCustomEdit)
 public:
  explicit TCustomMemo(TComponent* owner);
  TStrings* Lines() { return &lines_; }
  void SetLines(TStrings* lines) { lines_.Assign(lines); }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  TScrollStyle ScrollBars() const { return scroll_bars_; }
  void SetScrollBars(TScrollStyle v);
  bool WantReturns() const { return want_returns_; }
  void SetWantReturns(bool v);
  bool WantTabs() const { return want_tabs_; }
  void SetWantTabs(bool v) { want_tabs_ = v; }
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool v);
  // The caret's line and column (0-based).
  POINT CaretPos();
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  static void PublishProperties(TPublished<TCustomMemo>& p);
  TMemoStrings lines_{this};
  TAlignment alignment_ = taLeftJustify;
  TScrollStyle scroll_bars_ = ssNone;
  bool want_returns_ = true;
  bool want_tabs_ = false;
  bool word_wrap_ = true;
};

class TMemo : public TCustomMemo {
  QS_CLASS(TMemo, TCustomMemo)
 public:
  explicit TMemo(TComponent* owner) : TCustomMemo(owner) {}
};

// ---------------------------------------------------------------- lists

enum TListBoxStyle {
  lbStandard,
  lbOwnerDrawFixed,
  lbOwnerDrawVariable,
  lbVirtual,
  lbVirtualOwnerDraw
};
inline constexpr std::string_view kListBoxStyleNames[] = {
    "lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable", "lbVirtual",
    "lbVirtualOwnerDraw"};

// TOwnerDrawState comes from Menus.h (menus draw items the same way).
using TDrawItemEvent = std::function<void(TWinControl* control, int index,
                                          RECT rect, TOwnerDrawState state)>;
using TMeasureItemEvent =
    std::function<void(TWinControl* control, int index, int& height)>;

class TCustomListBox;

// The items of a list box, kept by the control.
class TListBoxStrings : public TStrings {
  QS_CLASS(TListBoxStrings, TStrings)
 public:
  explicit TListBoxStrings(TCustomListBox* list) : list_(list) {}
  int Count() const override;
  std::string Strings(int index) const override;
  TObject* Objects(int index) const override;
  void SetObjects(int index, TObject* object) override;
  void Insert(int index, std::string_view s) override;
  int Add(std::string_view s) override;
  void Delete(int index) override;
  void Clear() override;
  int IndexOf(std::string_view s) const override;

 protected:
  void SetUpdateState(bool updating) override;

 private:
  HWND Handle() const;
  TCustomListBox* list_;
};

class TCustomListBox : public TWinControl {
  QS_CLASS(TCustomListBox, TWinControl)
 public:
  explicit TCustomListBox(TComponent* owner);
  ~TCustomListBox() override;

  TStrings* Items() { return &items_; }
  void SetItems(TStrings* items) { items_.Assign(items); }
  int Count() const { return items_.Count(); }
  int ItemIndex();
  void SetItemIndex(int v);
  bool Selected(int index);
  void SetSelected(int index, bool v);
  int SelCount();
  int TopIndex();
  void SetTopIndex(int v);
  int ItemAtPos(POINT pt, bool existing);
  RECT ItemRect(int index);
  void Clear() { items_.Clear(); }

  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle v);
  bool MultiSelect() const { return multi_select_; }
  void SetMultiSelect(bool v);
  bool ExtendedSelect() const { return extended_select_; }
  void SetExtendedSelect(bool v);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);
  int ItemHeight() const { return item_height_; }
  void SetItemHeight(int v);
  TListBoxStyle Style() const { return style_; }
  void SetStyle(TListBoxStyle v);
  bool IntegralHeight() const { return integral_height_; }
  void SetIntegralHeight(bool v);

  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  virtual void MeasureItem(int index, int& height);

 private:
  friend class TListBoxStrings;
  static void PublishProperties(TPublished<TCustomListBox>& p);
  void Recreate();

  TListBoxStrings items_{this};
  // The items while there is no window.
  std::unique_ptr<TStringList> saved_;
  int saved_index_ = -1;
  TBorderStyle border_style_ = bsSingle;
  bool multi_select_ = false;
  bool extended_select_ = true;
  bool sorted_ = false;
  int item_height_ = 16;
  TListBoxStyle style_ = lbStandard;
  bool integral_height_ = false;
};

class TListBox : public TCustomListBox {
  QS_CLASS(TListBox, TCustomListBox)
 public:
  explicit TListBox(TComponent* owner) : TCustomListBox(owner) {}
};

}  // namespace qs
