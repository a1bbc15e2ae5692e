/*
 * Wraps the system combo box, whose items have two homes: the control itself while its window
 * exists, and the string list saved_ after the window is destroyed. TComboBoxStrings picks between
 * them on each call by testing saved_. WM_DESTROY copies items, selection and text out, and
 * CreateWnd puts them back, so a property that needs a new window can simply recreate it.
 * CreateWnd also subclasses the edit child, which sends keystrokes through the combo's key
 * handlers and drives auto-completion. Notifications reflected by the parent arrive in Dispatch
 * and become the events.
 */
#include "platform/framework/ComboBoxCtrl.h"

#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/Properties.h"

namespace qs {

namespace {

// The property that leads from a combo's edit child to its combo.
constexpr char16_t kComboProp[] = u"QsFrameworkCombo";

std::u16string TextOf(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::u16string buf(size_t(n) + 1, u'\0');
  n = GetWindowTextW(h, buf.data(), n + 1);
  // The reported length may exceed the text really copied, so the buffer is cut to the second
  // count.
  buf.resize(size_t(std::max(n, 0)));
  return buf;
}

}  // namespace

// ---------------------------------------------------------------------------
// TComboBoxStrings

HWND TComboBoxStrings::Handle() const {
  // Null when there is no window; a message sent to it then returns 0, so Count() is 0 for a combo
  // that has neither window nor saved_.
  return combo_->HandleAllocated() ? combo_->Handle() : nullptr;
}

int TComboBoxStrings::Count() const {
  if (combo_->saved_) return combo_->saved_->Count();
  return int(SendMessageW(Handle(), CB_GETCOUNT, 0, 0));
}

std::string TComboBoxStrings::Strings(int index) const {
  if (combo_->saved_) return combo_->saved_->Strings(index);
  HWND h = Handle();
  LRESULT n = SendMessageW(h, CB_GETLBTEXTLEN, WPARAM(index), 0);
  if (n == CB_ERR) Error("List index out of bounds (%d)", index);
  // CB_GETLBTEXTLEN leaves out the terminating null, hence the extra character; it may also
  // overstate the length, so the buffer is trimmed to what CB_GETLBTEXT copied.
  std::u16string buf(size_t(n) + 1, u'\0');
  n = SendMessageW(h, CB_GETLBTEXT, WPARAM(index), LPARAM(buf.data()));
  buf.resize(size_t(std::max<LRESULT>(n, 0)));
  return Utf16ToUtf8(buf);
}

TObject* TComboBoxStrings::Objects(int index) const {
  if (combo_->saved_) return combo_->saved_->Objects(index);
  LRESULT r = SendMessageW(Handle(), CB_GETITEMDATA, WPARAM(index), 0);
  if (r == CB_ERR) Error("List index out of bounds (%d)", index);
  return reinterpret_cast<TObject*>(r);
}

void TComboBoxStrings::SetObjects(int index, TObject* object) {
  if (combo_->saved_) return combo_->saved_->SetObjects(index, object);
  // The control stores the bare pointer as item data and never frees the object.
  if (SendMessageW(Handle(), CB_SETITEMDATA, WPARAM(index), LPARAM(object)) ==
      CB_ERR)
    Error("List index out of bounds (%d)", index);
}

void TComboBoxStrings::Insert(int index, std::string_view s) {
  // HandleNeeded must come before the test of saved_: creating the window runs CreateWnd, which
  // moves the kept items into the control and leaves saved_ null.
  combo_->HandleNeeded();
  if (combo_->saved_) return combo_->saved_->Insert(index, s);
  std::u16string t = Utf8ToUtf16(s);
  // CB_INSERTSTRING does not sort, even under CBS_SORT. The test for a negative result covers both
  // CB_ERR (-1) and CB_ERRSPACE (-2).
  if (SendMessageW(Handle(), CB_INSERTSTRING, WPARAM(index),
                   LPARAM(t.c_str())) < 0)
    throw EOutOfResources("Failed to insert a combo box item");
}

int TComboBoxStrings::Add(std::string_view s) {
  combo_->HandleNeeded();
  if (combo_->saved_) return combo_->saved_->Add(s);
  std::u16string t = Utf8ToUtf16(s);
  LRESULT r = SendMessageW(Handle(), CB_ADDSTRING, 0, LPARAM(t.c_str()));
  if (r < 0) throw EOutOfResources("Failed to add a combo box item");
  // The index is where the control put the item, which in a sorted combo need not be the end.
  return int(r);
}

void TComboBoxStrings::Delete(int index) {
  if (combo_->saved_) return combo_->saved_->Delete(index);
  if (SendMessageW(Handle(), CB_DELETESTRING, WPARAM(index), 0) == CB_ERR)
    Error("List index out of bounds (%d)", index);
}

void TComboBoxStrings::Clear() {
  if (combo_->saved_) return combo_->saved_->Clear();
  // The field keeps its text (as the control does), the list goes.
  std::string text = combo_->Text();
  // CB_RESETCONTENT empties the edit field too, so the text has to be read before it and set again
  // after.
  SendMessageW(Handle(), CB_RESETCONTENT, 0, 0);
  combo_->SetText(text);
}

int TComboBoxStrings::IndexOf(std::string_view s) const {
  if (combo_->saved_) return combo_->saved_->IndexOf(s);
  std::u16string t = Utf8ToUtf16(s);
  // A start of -1 searches the whole list from the top; the match covers the full string but
  // ignores case.
  LRESULT r =
      SendMessageW(Handle(), CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(t.c_str()));
  return r == CB_ERR ? -1 : int(r);
}

// ---------------------------------------------------------------------------
// TCustomComboBox

TCustomComboBox::TCustomComboBox(TComponent* owner) : TWinControl(owner) {
  ControlStyle() = TControlStyle{csSetCaption, csDoubleClicks, csFixedHeight};
  SetBounds(0, 0, 145, 21);
  SetTabStop(true);
}

TCustomComboBox::~TCustomComboBox() = default;

void TCustomComboBox::PublishProperties(TPublished<TCustomComboBox>& p) {
  p.String(
      "Text", [](TCustomComboBox& c) { return c.Text(); },
      [](TCustomComboBox& c, std::string v) { c.SetText(v); });
  p.Enumeration("Style", kComboBoxStyleNames, &TCustomComboBox::Style,
                &TCustomComboBox::SetStyle);
  p.Ordinal("DropDownCount", &TCustomComboBox::DropDownCount,
            &TCustomComboBox::SetDropDownCount);
  p.Boolean("AutoComplete", &TCustomComboBox::AutoComplete,
            &TCustomComboBox::SetAutoComplete);
  p.Boolean("AutoDropDown", &TCustomComboBox::AutoDropDown,
            &TCustomComboBox::SetAutoDropDown);
  p.Boolean("Sorted", &TCustomComboBox::Sorted, &TCustomComboBox::SetSorted);
  p.Enumeration("CharCase", kEditCharCaseNames, &TCustomComboBox::CharCase,
                &TCustomComboBox::SetCharCase);
  p.Ordinal("MaxLength", &TCustomComboBox::MaxLength,
            &TCustomComboBox::SetMaxLength);
  p.Ordinal(
      "ItemIndex", [](TCustomComboBox& c) { return c.ItemIndex(); },
      [](TCustomComboBox& c, int v) { c.SetItemIndex(v); });
}

void TCustomComboBox::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, u"COMBOBOX");
  // CBS_HASSTRINGS makes the owner-drawn styles keep the item strings as well; without it
  // CB_GETLBTEXT would return item data instead of text.
  params.Style |= WS_VSCROLL | CBS_HASSTRINGS | CBS_AUTOHSCROLL;
  switch (style_) {
    case csDropDown:
      params.Style |= CBS_DROPDOWN;
      break;
    case csSimple:
      params.Style |= CBS_SIMPLE;
      break;
    case csDropDownList:
      params.Style |= CBS_DROPDOWNLIST;
      break;
    case csOwnerDrawFixed:
      params.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED;
      break;
    case csOwnerDrawVariable:
      params.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE;
      break;
  }
  if (sorted_) params.Style |= CBS_SORT;
  if (char_case_ == ecUpperCase) params.Style |= CBS_UPPERCASE;
  if (char_case_ == ecLowerCase) params.Style |= CBS_LOWERCASE;
}

void TCustomComboBox::CreateWnd() {
  TWinControl::CreateWnd();
  if (!HandleAllocated()) return;
  HWND h = Handle();
  // The limit and the item height belong to the window and are lost with it, so each new window
  // gets them again. Zero means not set and leaves the control's default.
  if (max_length_ > 0) SendMessageW(h, CB_LIMITTEXT, WPARAM(max_length_), 0);
  if (item_height_ > 0)
    SendMessageW(h, CB_SETITEMHEIGHT, 0, LPARAM(item_height_));
  // The edit child's keys come to the combo first.
  COMBOBOXINFO info;
  if (GetComboBoxInfo(h, &info) && info.hwndItem && info.hwndItem != h) {
    edit_ = info.hwndItem;
    SetPropW(edit_, kComboProp, this);
    edit_proc_ =
        reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit_, GWLP_WNDPROC));
    // From here on the edit's messages enter EditProc, so the property and edit_proc_ must already
    // be set.
    SetWindowLongPtrW(edit_, GWLP_WNDPROC, LONG_PTR(&EditProc));
  }
  if (saved_) {
    // saved_ has to be null before the refill: while it is set, items_ would append to the very
    // list being read and SetItemIndex would only store the number.
    std::unique_ptr<TStringList> saved = std::move(saved_);
    std::string text = text_;
    for (int i = 0; i < saved->Count(); ++i)
      items_.AddObject(saved->Strings(i), saved->Objects(i));
    // A selected item brings its own text; the kept text is restored only when nothing was
    // selected.
    if (saved_index_ >= 0)
      SetItemIndex(saved_index_);
    else if (!text.empty())
      SetText(text);
  }
  saved_index_ = -1;
}

LRESULT TCustomComboBox::EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* combo = static_cast<TCustomComboBox*>(GetPropW(h, kComboProp));
  if (!combo) return DefWindowProcW(h, msg, wp, lp);
  return combo->EditMessage(h, msg, wp, lp);
}

LRESULT TCustomComboBox::EditMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Copied first because a key handler may change a property that recreates the window, and
  // CreateWnd then overwrites edit_proc_.
  WNDPROC proc = edit_proc_;
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      TMessage m{msg, wp, lp, 0};
      // A true result swallows the key. Otherwise the handler may have replaced it, so wp is taken
      // back from the message.
      if (DoKeyDown(m)) return 0;
      wp = m.WParam;
      break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      TMessage m{msg, wp, lp, 0};
      if (DoKeyUp(m)) return 0;
      wp = m.WParam;
      break;
    }
    case WM_CHAR: {
      TMessage m{msg, wp, lp, 0};
      if (DoKeyPress(m)) return 0;
      wp = m.WParam;
      if (auto_drop_down_ && wp >= 0x20 && !DroppedDown()) SetDroppedDown(true);
      LRESULT r = CallWindowProcW(proc, h, msg, wp, lp);
      // Runs after the edit has taken the character, since Complete reads the new text. Codes
      // below 0x20 are left out: completing after a backspace (0x08) would put back what was just
      // deleted.
      if (auto_complete_ && wp >= 0x20) Complete();
      return r;
    }
    case WM_NCDESTROY:
      // The last message of the edit: the old procedure and the property are restored here, and
      // the message still goes on through the local proc.
      SetWindowLongPtrW(h, GWLP_WNDPROC, LONG_PTR(proc));
      RemovePropW(h, kComboProp);
      edit_ = nullptr;
      break;
    default:
      break;
  }
  return CallWindowProcW(proc, h, msg, wp, lp);
}

void TCustomComboBox::Complete() {
  if (!edit_ || completing_) return;
  std::u16string typed = TextOf(edit_);
  DWORD start = 0, end = 0;
  SendMessageW(edit_, EM_GETSEL, WPARAM(&start), LPARAM(&end));
  // Only while typing at the end of the text.
  if (typed.empty() || end != typed.size()) return;
  // Finds the first item that starts with the typed text, ignoring case.
  LRESULT index =
      SendMessageW(Handle(), CB_FINDSTRING, WPARAM(-1), LPARAM(typed.c_str()));
  if (index == CB_ERR) return;
  completing_ = true;
  SendMessageW(Handle(), CB_SETCURSEL, WPARAM(index), 0);
  // Selects the part that was added, so the next key replaces it. With "ap" typed and "apple"
  // found, the field shows "apple" with "ple" selected (2 to the end), and typing "r" gives "apr".
  SendMessageW(Handle(), CB_SETEDITSEL, 0,
               MAKELPARAM(WORD(typed.size()), WORD(-1)));
  TextChangedInWindow();
  completing_ = false;
  // Called after the flag is cleared. CBN_EDITCHANGE skips Change while completing_ is set, so
  // this is the one call for the completed text.
  Change();
}

// Creates the window if needed; still null for a style that has no separate edit child.
HWND TCustomComboBox::EditHandle() {
  HandleNeeded();
  return edit_;
}

HWND TCustomComboBox::ListHandle() {
  COMBOBOXINFO info;
  if (!GetComboBoxInfo(Handle(), &info)) return nullptr;
  return info.hwndList;
}

void TCustomComboBox::SetStyle(TComboBoxStyle v) {
  if (style_ == v) return;
  style_ = v;
  // The control reads these styles only at creation. Items, selection and text survive through
  // WM_DESTROY and CreateWnd.
  RecreateWnd();
}
void TCustomComboBox::SetSorted(bool v) {
  if (sorted_ == v) return;
  sorted_ = v;
  // Without a window the items live in saved_, so its sorting is switched too; with one, saved_ is
  // null and CBS_SORT orders the refill.
  if (saved_) saved_->SetSorted(v);
  RecreateWnd();
}
void TCustomComboBox::SetCharCase(TEditCharCase v) {
  if (char_case_ == v) return;
  char_case_ = v;
  RecreateWnd();
}
void TCustomComboBox::SetMaxLength(int v) {
  max_length_ = std::max(v, 0);
  if (HandleAllocated())
    SendMessageW(Handle(), CB_LIMITTEXT, WPARAM(max_length_), 0);
}

int TCustomComboBox::ItemHeight() {
  if (HandleAllocated())
    return int(SendMessageW(Handle(), CB_GETITEMHEIGHT, 0, 0));
  return item_height_;
}

void TCustomComboBox::SetItemHeight(int v) {
  item_height_ = v;
  // Zero or less is only stored: the current window keeps its height, and the next one starts with
  // the default.
  if (HandleAllocated() && v > 0)
    SendMessageW(Handle(), CB_SETITEMHEIGHT, 0, LPARAM(v));
}

int TCustomComboBox::ItemIndex() {
  if (saved_) return saved_index_;
  LRESULT r = SendMessageW(Handle(), CB_GETCURSEL, 0, 0);
  return r == CB_ERR ? -1 : int(r);
}

void TCustomComboBox::SetItemIndex(int v) {
  if (saved_) {
    // No window to ask: CreateWnd selects this item once the list is refilled.
    saved_index_ = v;
    return;
  }
  // CB_SETCURSEL sends no CBN_SELCHANGE, so neither Select nor OnChange runs, and the text change
  // has to be reported by hand. An index of -1 clears the selection.
  SendMessageW(Handle(), CB_SETCURSEL, WPARAM(v), 0);
  TextChangedInWindow();
}

bool TCustomComboBox::DroppedDown() {
  return HandleAllocated() &&
         SendMessageW(Handle(), CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TCustomComboBox::SetDroppedDown(bool v) {
  SendMessageW(Handle(), CB_SHOWDROPDOWN, v, 0);
}

int TCustomComboBox::SelStart() {
  DWORD start = 0;
  SendMessageW(Handle(), CB_GETEDITSEL, WPARAM(&start), 0);
  return int(start);
}
void TCustomComboBox::SetSelStart(int v) {
  // Equal start and end leave a bare caret, dropping any selection.
  SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(WORD(v), WORD(v)));
}
int TCustomComboBox::SelLength() {
  DWORD start = 0, end = 0;
  SendMessageW(Handle(), CB_GETEDITSEL, WPARAM(&start), LPARAM(&end));
  return int(end - start);
}
void TCustomComboBox::SetSelLength(int v) {
  int start = SelStart();
  // Both ends are packed as 16-bit words: start 3 and length 4 send 3 and 7.
  SendMessageW(Handle(), CB_SETEDITSEL, 0,
               MAKELPARAM(WORD(start), WORD(start + v)));
}
void TCustomComboBox::SelectAll() {
  SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(0, WORD(-1)));
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}
void TCustomComboBox::Select() {
  // OnSelect takes the place of OnChange: with both assigned, picking an item calls only OnSelect.
  if (OnSelect)
    OnSelect(this);
  else
    Change();
}
void TCustomComboBox::DropDown() {
  if (OnDropDown) OnDropDown(this);
}
void TCustomComboBox::CloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CN_COMMAND:
      switch (HIWORD(m.WParam)) {
        case CBN_SELCHANGE:
          TextChangedInWindow();
          Click();
          Select();
          return;
        case CBN_EDITCHANGE:
          TextChangedInWindow();
          if (!completing_) Change();
          return;
        case CBN_DROPDOWN: {
          // The handler runs before the items are counted, so a list filled in OnDropDown gets the
          // right height.
          DropDown();
          // The list shows DropDownCount items: the dropped control's
          // height is set before it opens.
          int count = std::clamp(items_.Count(), 1, drop_down_count_);
          // With 20 items, a drop_down_count_ of 8, rows of 16 and a Height() of 21, the window
          // becomes 8 * 16 + 21 + 2 = 151 high. An empty list still gets one row; the clamp needs
          // drop_down_count_ to be at least 1.
          int item = int(SendMessageW(Handle(), CB_GETITEMHEIGHT, 0, 0));
          SetWindowPos(
              Handle(), nullptr, 0, 0, Width(), item * count + Height() + 2,
              SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
          return;
        }
        case CBN_CLOSEUP:
          CloseUp();
          return;
        default:
          break;
      }
      break;
    // The edit child and the list ask the combo, which answers with its
    // own colours.
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORLISTBOX:
    case CN_CTLCOLORSTATIC:
      AnswerCtlColor(this, m);
      return;
    case WM_DESTROY:
      // The list and the edit can still be read at this point. Nothing is kept when the component
      // itself is being destroyed.
      if (!ComponentState().Contains(csDestroying) && !saved_) {
        if (text_stale_) FetchText();
        auto saved = std::make_unique<TStringList>();
        for (int i = 0; i < items_.Count(); ++i)
          saved->AddObject(items_.Strings(i), items_.Objects(i));
        saved_index_ = ItemIndex();
        // Set last, because items_ and ItemIndex() answer from saved_ as soon as it is there.
        saved_ = std::move(saved);
      }
      break;
    default:
      break;
  }
  TWinControl::Dispatch(m);
}

}  // namespace qs
