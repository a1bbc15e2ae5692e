/*
 * Edits the value of a property row in place, inside the tree that shows it, and keeps the history
 * of earlier values in an ini file. PrepareEdit builds a hidden control to suit the row's kind and
 * notes its opening text, BeginEdit shows it, and EndEdit or CancelEdit closes it, with `stopped_`
 * letting that happen once per edit. EndEdit cleans and measures changed text before it reaches
 * the row. Keys pressed in the control go to EditKeyDown, which ends the edit through the tree
 * instead of calling the link's own methods. SaveFieldHistory writes the lines that PrepareEdit
 * later offers in a history combo box.
 */
#include "app/PropertyEditLink.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "controls/ALComboBox.h"
#include "controls/ALEdit.h"
#include "platform/core/CodePage.h"
#include "platform/framework/DateTimePicker.h"
#include "platform/framework/Forms.h"
#include "platform/framework/SysUtils.h"
#include "vtree/VTHeader.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

// The whole text of a window (a combo box answers with its edit child's).
std::u16string WindowText(HWND h) {
  if (!h) return {};
  const int n = GetWindowTextLengthW(h);
  // One unit more than the length, for the terminating null GetWindowTextW writes; without it the
  // last character would be cut. The count it returns leaves the null out, so the resize below
  // drops it.
  std::u16string text(size_t(std::max(n, 0)) + 1, u'\0');
  const int got = GetWindowTextW(h, text.data(), int(text.size()));
  text.resize(size_t(std::max(got, 0)));
  return text;
}

// "yyyy-m-d", optionally followed by a time, as the date it names.
bool ParseDate(std::u16string_view text, TDateTime* date) {
  const std::string s = Utf16ToUtf8(text);
  int parts[3] = {};
  const char* p = s.data();
  const char* end = s.data() + s.size();
  while (p < end && *p == ' ') ++p;
  // Either '-' or '/' may separate the numbers, and whatever follows the day is ignored: "2009-3-7
  // 12:30" gives 2009, 3 and 7, while "2009-3" fails for want of a second separator.
  for (int i = 0; i < 3; ++i) {
    auto [next, ec] = std::from_chars(p, end, parts[i]);
    if (ec != std::errc() || next == p) return false;
    p = next;
    if (i < 2) {
      if (p >= end || (*p != '-' && *p != '/')) return false;
      ++p;
    }
  }
  return TryEncodeDate(parts[0], parts[1], parts[2], date);
}

bool IsCombo(uint8_t kind) {
  return kind == kEditHistory || kind == kEditCombo || kind == kEditComboOther;
}

// Folds A to Z alone, so the bytes of other UTF-8 characters have to match exactly.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto fold = [](char c) {
             return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
           };
           return fold(x) == fold(y);
         });
}

}  // namespace

// The cast is not checked: the tree's nodes must hold a TPropertyRow. A null tree or node gives
// null, which callers test for.
TPropertyRow* PropertyRowOf(TBaseVirtualTree* tree, PVirtualNode node) {
  if (!tree || !node) return nullptr;
  return static_cast<TPropertyRow*>(tree->GetNodeData(node));
}

// Counts each UTF-16 unit by itself, as modified UTF-8 does: a null takes 2 bytes and a surrogate
// pair 6, where plain UTF-8 takes 1 and 4. "a作" counts 1 + 3 = 4.
size_t PropertyValueBytes(std::u16string_view text) {
  size_t bytes = 0;
  for (char16_t c : text)
    bytes += c == 0 ? 2 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
  return bytes;
}

std::u16string CleanPropertyValue(std::u16string_view text) {
  std::u16string out(text);
  // Control characters become blanks before the trimming, so a line break at either end goes too.
  // Blanks inside the text stay as they are: "ab", CR, LF, "c" keeps two between b and c. Text of
  // nothing but blanks comes back empty.
  for (char16_t& c : out)
    if (c < u' ') c = u' ';
  const size_t first = out.find_first_not_of(u' ');
  if (first == std::u16string::npos) return {};
  const size_t last = out.find_last_not_of(u' ');
  return out.substr(first, last - first + 1);
}

void SaveFieldHistory(TIniFilePlus& ini, std::u16string_view caption,
                      std::u16string_view value) {
  const std::string section = Utf16ToUtf8(caption);
  const std::string text = Utf16ToUtf8(value);
  ini.ReadSection(section);
  // A reference, not a copy: the changes below are made in the ini object's own list, which
  // WriteSection then writes out.
  std::vector<std::string>& lines = ini.Values();
  std::string key;
  long long largest = 0;
  for (const std::string& line : lines) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string_view name(line.data(), eq);
    // A value already stored, in whatever ASCII case, lends its key to the new line, so it moves
    // to the front instead of being listed twice.
    if (SameIgnoringAsciiCase(std::string_view(line).substr(eq + 1), text))
      key = name;
    long long number = 0;
    auto [p, ec] =
        std::from_chars(name.data(), name.data() + name.size(), number);
    // Only a name that is a number to its last character counts; "12a" does not.
    if (ec == std::errc() && p == name.data() + name.size())
      largest = std::max(largest, number);
  }
  // A new value gets the next free number: after keys 1, 2 and 7 it is 8.
  if (key.empty()) key = std::to_string(largest + 1);
  // The line of the same key goes; the value comes first.
  std::erase_if(lines, [&](const std::string& line) {
    const size_t eq = line.find('=');
    return eq != std::string::npos &&
           SameIgnoringAsciiCase(std::string_view(line.data(), eq), key);
  });
  lines.insert(lines.begin(), key + "=" + text);
  // The newest value stands first, so the cut takes those unused the longest.
  if (lines.size() > size_t(kMaxFieldHistory)) lines.resize(kMaxFieldHistory);
  ini.WriteSection(section);
}

// ------------------------------------------------------------------ link

void TPropertyEditLink::FreeLater::operator()(TWinControl* control) const {
  // The editor may be inside one of its own messages (a key that ended the
  // edit): it goes once that message is done.
  control->OnKeyDown = nullptr;
  // The key handler captured a bare pointer to the link, which may be gone before the control is;
  // hence it was taken off first.
  FreeAfterMessages(control);
}

TPropertyEditLink::TPropertyEditLink(TIniFilePlus* ini) : ini_(ini) {}

TPropertyEditLink::~TPropertyEditLink() {
  // The control may outlive the link for a moment, so its window is hidden now. Handle() is asked
  // for only where a window exists already.
  if (edit_ && edit_->HandleAllocated()) ShowWindow(edit_->Handle(), SW_HIDE);
}

bool TPropertyEditLink::PrepareEdit(TBaseVirtualTree* tree, PVirtualNode node,
                                    TColumnIndex column) {
  // A tree of another class gives null here, then no row, and the edit is turned down below.
  tree_ = dynamic_cast<TCustomVirtualStringTree*>(tree);
  node_ = node;
  column_ = column;
  edit_.reset();
  stopped_ = false;
  const TPropertyRow* row = PropertyRowOf(tree_, node);
  // Only a row's value is edited, whichever column the tree would edit:
  // what an editor holds always becomes the value.
  if (!row || row->kind == kEditNone || row->kind > kEditLastKind ||
      column != 1)
    return false;
  kind_ = row->kind;
  const std::string value = Utf16ToUtf8(row->value);
  TWinControl* editor = nullptr;
  // A copy: the editor may outlive the link by a message.
  const TAlPaintEvent flat_paint = OnPaintEditor;
  if (kind_ == kEditFlat || kind_ == kEditDigits) {
    TALCustomEdit* edit =
        kind_ == kEditFlat ? static_cast<TALCustomEdit*>(new TALEdit(nullptr))
                           : new TALMaskEdit(nullptr);
    edit->OnPaint = flat_paint;
    editor = edit;
  } else if (IsCombo(kind_)) {
    auto* combo = new TALComboBox(nullptr);
    combo->OnPaint = flat_paint;
    combo->SetDropDownCount(20);
    editor = combo;
  } else {
    // Each remaining kind up to kEditLastKind ends here, so a kind added to that range gets a date
    // picker unless it has a branch above.
    auto* picker = new TDateTimePicker(nullptr);
    TMonthCalColors* colors = picker->CalColors();
    colors->SetMonthBackColor(clWindow);
    colors->SetTextColor(clBlack);
    colors->SetTitleBackColor(clBtnShadow);
    colors->SetTitleTextColor(clBlack);
    colors->SetTrailingTextColor(clBtnFace);
    editor = picker;
  }
  // The control was created without an owner; from here `edit_` holds it and frees it through
  // FreeLater.
  edit_.reset(editor);
  editor->SetVisible(false);
  editor->Font()->Assign(tree_->Font());
  editor->SetParent(tree_);
  editor->HandleNeeded();
  editor->OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) {
    EditKeyDown(sender, key, shift);
  };
  if (auto* mask = dynamic_cast<TALMaskEdit*>(editor)) {
    mask->SetEditMask("9999999");
  }
  if (auto* combo = dynamic_cast<TALComboBox*>(editor);
      combo && ini_ && kind_ == kEditHistory) {
    // The stored values in their order, each once, then the current one.
    ini_->ReadSection(Utf16ToUtf8(row->caption));
    const std::vector<std::string> lines = ini_->Values();
    for (const std::string& line : lines) {
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string item = line.substr(eq + 1);
      if (combo->Items()->IndexOf(item) < 0) combo->Items()->Add(item);
    }
    if (combo->Items()->IndexOf(value) < 0) combo->Items()->Add(value);
  }
  if (auto* picker = dynamic_cast<TDateTimePicker*>(editor)) {
    TDateTime date = 0;
    // A value that is no date opens the picker on today. If the user leaves it so, EndEdit sees no
    // change and the row keeps its text.
    picker->SetDate(ParseDate(row->value, &date) ? date : Date());
  } else {
    editor->SetText(value);
  }
  // Read back from the control, not taken from the row, since a control may show the value in
  // another form, as the picker does. An untouched editor thus compares equal in EndEdit.
  initial_text_ = EditorText();
  return true;
}

std::u16string TPropertyEditLink::EditorText() {
  if (!edit_) return {};
  if (auto* picker = dynamic_cast<TDateTimePicker*>(edit_.get()))
    return Utf8ToUtf16(DateToStr(picker->Date()));
  return WindowText(edit_->Handle());
}

bool TPropertyEditLink::BeginEdit() {
  if (stopped_ || !edit_) return false;
  edit_->Show();
  if (edit_->CanFocus()) edit_->SetFocus();
  // With everything selected, the first key typed replaces the old value.
  if (auto* edit = dynamic_cast<TCustomEdit*>(edit_.get())) edit->SelectAll();
  if (auto* combo = dynamic_cast<TCustomComboBox*>(edit_.get()))
    combo->SelectAll();
  return true;
}

bool TPropertyEditLink::CancelEdit() {
  // A second call, or one after EndEdit, reports false and does nothing. The row is not touched.
  if (stopped_) return false;
  stopped_ = true;
  if (edit_) edit_->Hide();
  return true;
}

bool TPropertyEditLink::EndEdit() {
  if (stopped_) return false;
  TPropertyRow* row = PropertyRowOf(tree_, node_);
  const std::u16string typed = EditorText();
  if (row && typed != initial_text_) {
    std::u16string text = CleanPropertyValue(typed);
    if (PropertyValueBytes(text) > kMaxPropertyValueBytes) {
      // Nothing is cut: the edit stays open with the user's text.
      if (OnRefused)
        OnRefused(Utf16ToUtf8(row->caption) +
                  " 的内容太长，无法保存到书中！请删去一些文字。");
      return false;
    }
    // Emptied text takes the row's default, and without one the saved value, so clearing a row
    // that has no default brings back what was saved.
    if (text.empty()) text = row->default_value;
    if (text.empty()) text = row->saved_value;
    // Measured against the saved value, not the one shown: with "A" saved and "B" shown, typing
    // "A" again clears the mark.
    row->modified = text != row->saved_value;
    if (text != row->value) {
      row->value = text;
      tree_->InvalidateNode(node_);
    }
  }
  stopped_ = true;
  if (edit_) edit_->Hide();
  // While Tab ends the edit `leaving_` is set and the focus is left alone, as EditKeyDown passes
  // it on itself.
  if (!leaving_ && tree_ && tree_->Visible() && tree_->CanFocus())
    tree_->SetFocus();
  return true;
}

RECT TPropertyEditLink::GetBounds() {
  return edit_ ? edit_->BoundsRect() : RECT{};
}

void TPropertyEditLink::ProcessMessage(TMessage& message) {
  if (edit_) edit_->PerformMessage(message);
}

void TPropertyEditLink::SetBounds(RECT r) {
  if (!edit_ || !tree_) return;
  int left = 0, right = 0;
  tree_->Header()->Columns()->GetColumnBounds(column_, left, right);
  // The editor reaches to the right edge of its column, whatever width the tree proposed; OffsetX
  // accounts for horizontal scrolling.
  r.right = right + tree_->OffsetX();
  edit_->SetBoundsRect(r);
}

void TPropertyEditLink::EditKeyDown(TObject*, WORD& key, TShiftState shift) {
  if (!tree_ || stopped_) return;
  // The calls below may end the edit and let the tree drop its reference.
  std::shared_ptr<TPropertyEditLink> hold = shared_from_this();
  switch (key) {
    case VK_RETURN:
      // Zero marks the key as used, so the control does not act on it as well.
      key = 0;
      tree_->EndEditNode();
      return;
    case VK_TAB: {
      if (shift.Contains(ssCtrl) || shift.Contains(ssAlt)) return;
      // Ends the edit as Enter does, then the focus moves on from the tree
      // as Tab (or Shift+Tab) would move it from there; a refused value
      // keeps the edit and the focus.
      key = 0;
      TWinControl* tree = tree_;
      leaving_ = true;
      const bool ended = tree_->EndEditNode();
      leaving_ = false;
      if (!ended) return;
      if (TCustomForm* form = GetParentForm(tree))
        form->SelectNext(tree, !shift.Contains(ssShift), true);
      return;
    }
    case VK_ESCAPE:
      key = 0;
      tree_->CancelEditNode();
      // CancelEdit, unlike EndEdit, does not move the focus, so it is returned to the tree here.
      if (tree_->CanFocus()) tree_->SetFocus();
      return;
    case VK_UP:
    case VK_DOWN: {
      auto* combo = dynamic_cast<TCustomComboBox*>(edit_.get());
      if (shift.Contains(ssCtrl) && combo) {
        // Ctrl+Down opens the list and Ctrl+Up closes it.
        combo->SetDroppedDown(key == VK_DOWN);
        key = 0;
        return;
      }
      // Arrows with Shift, Ctrl or Alt stay with the control, for example to extend a selection.
      if (shift.Contains(ssShift) || shift.Contains(ssCtrl) ||
          shift.Contains(ssAlt))
        return;
      // An open list or calendar needs the arrows for itself.
      if (combo && combo->DroppedDown()) return;
      if (auto* picker = dynamic_cast<TDateTimePicker*>(edit_.get());
          picker && picker->DroppedDown())
        return;
      // A plain arrow is handed to the tree to move between rows. It is posted, so this handler
      // has returned before the tree acts on it and perhaps ends the edit.
      if (tree_->HandleAllocated())
        PostMessageW(tree_->Handle(), WM_KEYDOWN, key, 0);
      key = 0;
      return;
    }
    default:
      return;
  }
}

}  // namespace qs
