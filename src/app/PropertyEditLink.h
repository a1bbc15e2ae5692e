// The rows of the book detail grid and the in-place editor that edits their
// values: one editor control per edit, chosen by the row's kind (a flat
// edit, a flat combo box with the field's history from the settings file, a
// flat mask edit of up to seven digits, or a date picker).
//
// An edit that leaves the editor's text as it was given leaves the row
// untouched. A changed text has its control characters blanked and its
// outer blanks trimmed; an emptied one falls back to the row's default and
// then to the value it had when loaded. A value too long for the book's
// index is refused with a message and the edit stays open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/IniUnt.h"
#include "controls/ALButton.h"
#include "vtree/VTEdit.h"
#include "vtree/VTStrings.h"

namespace qs {

class TWinControl;

// The editor kinds of a row.
inline constexpr uint8_t kEditNone = 0;        // not editable
inline constexpr uint8_t kEditFlat = 1;        // flat edit
inline constexpr uint8_t kEditHistory = 2;     // flat combo with the history
inline constexpr uint8_t kEditDigits = 3;      // flat mask edit "9999999"
inline constexpr uint8_t kEditCombo = 4;       // flat combo, no history
inline constexpr uint8_t kEditComboOther = 5;  // the same
inline constexpr uint8_t kEditDate = 6;        // date picker
inline constexpr uint8_t kEditLastKind = kEditDate;

// The node data of the detail grid and of the category strip.
struct TPropertyRow {
  uint8_t kind = kEditNone;
  std::u16string caption;        // column 0 (the category strip's caption)
  std::u16string value;          // column 1 (the category strip's row id)
  std::u16string default_value;  // what an emptied value falls back to
  std::u16string saved_value;    // the value as last loaded or committed
  uint8_t modified = 0;          // the last edit left a value != saved_value
};

// The row record of `node` in `tree`, or null for no node.
TPropertyRow* PropertyRowOf(TBaseVirtualTree* tree, PVirtualNode node);

// The longest value, in bytes of the book index's encoding, that a row
// accepts: an index record holds at most 65535 bytes, and the longest label
// put before a value ("作者：") takes 9.
inline constexpr size_t kMaxPropertyValueBytes = 65535 - 9;
// The most bytes `text` can take in the book index's encoding.
size_t PropertyValueBytes(std::u16string_view text);

// What an edit leaves of a changed text: control characters (below U+0020)
// blanked, then leading and trailing characters up to the blank removed.
std::u16string CleanPropertyValue(std::u16string_view text);

// Puts `value` first in the history section `caption` of `ini`: a stored
// line of the same value (ignoring ASCII case) gives its key and goes, a
// new value takes the largest numeric key + 1; the other lines keep their
// order; the section keeps the newest kMaxFieldHistory lines.
inline constexpr int kMaxFieldHistory = 50;
void SaveFieldHistory(TIniFilePlus& ini, std::u16string_view caption,
                      std::u16string_view value);

class TPropertyEditLink
    : public IVTEditLink,
      public std::enable_shared_from_this<TPropertyEditLink> {
 public:
  explicit TPropertyEditLink(TIniFilePlus* ini);
  ~TPropertyEditLink() override;

  bool BeginEdit() override;
  bool CancelEdit() override;
  bool EndEdit() override;
  bool PrepareEdit(TBaseVirtualTree* tree, PVirtualNode node,
                   TColumnIndex column) override;
  RECT GetBounds() override;
  void ProcessMessage(TMessage& message) override;
  void SetBounds(RECT r) override;

  // Every editor's key-down: Enter ends the edit, Tab ends it and moves on,
  // Escape cancels it, Up and Down move the edit to the neighbouring row
  // (Ctrl+Down and Ctrl+Up open and close a combo's list).
  void EditKeyDown(TObject* sender, WORD& key, TShiftState shift);

  TWinControl* Edit() const { return edit_.get(); }
  TBaseVirtualTree* Tree() const { return tree_; }
  PVirtualNode Node() const { return node_; }
  TColumnIndex Column() const { return column_; }

  // The paint event given to the flat editors.
  TAlPaintEvent OnPaintEditor;
  // Tells the user why a value was refused.
  std::function<void(const std::string&)> OnRefused;

 private:
  struct FreeLater {
    void operator()(TWinControl* control) const;
  };
  // The editor's text as the edit would store it.
  std::u16string EditorText();

  TIniFilePlus* ini_;
  std::unique_ptr<TWinControl, FreeLater> edit_;
  TCustomVirtualStringTree* tree_ = nullptr;
  PVirtualNode node_ = nullptr;
  TColumnIndex column_ = NoColumn;
  uint8_t kind_ = kEditNone;
  // The editor's text right after it was set up.
  std::u16string initial_text_;
  bool stopped_ = false;
  bool leaving_ = false;  // Tab ends the edit: the focus goes on elsewhere
};

}  // namespace qs
