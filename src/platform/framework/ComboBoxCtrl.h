// The combo box wrapper over "ComboBox": TCustomComboBox and TComboBox.
//
// The keys typed in a drop-down combo's edit child reach the combo's
// OnKeyDown, OnKeyPress and OnKeyUp first (the combo subclasses the child),
// so a handler sees Up, Down, Enter and Escape and can swallow them by
// setting the key to 0. Dropping the list sizes it to DropDownCount items
// (CBN_DROPDOWN). OnChange follows typing and choosing an item; OnSelect
// a chosen item; OnDropDown and OnCloseUp the list, however it closes.
// Items wait for the window and outlive it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ctrls/ComboBox.h"
#include "platform/framework/StdCtrls.h"

namespace qs {

enum TComboBoxStyle {
  csDropDown,
  csSimple,
  csDropDownList,
  csOwnerDrawFixed,
  csOwnerDrawVariable
};
inline constexpr std::string_view kComboBoxStyleNames[] = {
    "csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed",
    "csOwnerDrawVariable"};

class TCustomComboBox;

class TComboBoxStrings : public TStrings {
  QS_CLASS(TComboBoxStrings, TStrings)
 public:
  explicit TComboBoxStrings(TCustomComboBox* combo) : combo_(combo) {}
  int Count() const override;
  std::string Strings(int index) const override;
  TObject* Objects(int index) const override;
  void SetObjects(int index, TObject* object) override;
  void Insert(int index, std::string_view s) override;
  int Add(std::string_view s) override;
  void Delete(int index) override;
  void Clear() override;
  int IndexOf(std::string_view s) const override;

 private:
  HWND Handle() const;
  TCustomComboBox* combo_;
};

class TCustomComboBox : public TWinControl {
  QS_CLASS(TCustomComboBox, TWinControl)
 public:
  explicit TCustomComboBox(TComponent* owner);
  ~TCustomComboBox() override;

  TStrings* Items() { return &items_; }
  void SetItems(TStrings* items) { items_.Assign(items); }
  int ItemIndex();
  void SetItemIndex(int v);
  bool DroppedDown();
  void SetDroppedDown(bool v);
  int DropDownCount() const { return drop_down_count_; }
  void SetDropDownCount(int v) { drop_down_count_ = std::max(v, 1); }
  bool AutoComplete() const { return auto_complete_; }
  void SetAutoComplete(bool v) { auto_complete_ = v; }
  bool AutoDropDown() const { return auto_drop_down_; }
  void SetAutoDropDown(bool v) { auto_drop_down_ = v; }
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle v);
  int ItemHeight();
  void SetItemHeight(int v);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);
  TEditCharCase CharCase() const { return char_case_; }
  void SetCharCase(TEditCharCase v);
  int MaxLength() const { return max_length_; }
  void SetMaxLength(int v);
  int SelStart();
  void SetSelStart(int v);
  int SelLength();
  void SetSelLength(int v);
  void SelectAll();
  // The edit child of a drop-down or simple combo, or null.
  HWND EditHandle();
  // The drop-down list window.
  HWND ListHandle();

  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;
  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  virtual void Change();
  virtual void Select();
  virtual void DropDown();
  virtual void CloseUp();

 private:
  friend class TComboBoxStrings;
  static void PublishProperties(TPublished<TCustomComboBox>& p);
  static LRESULT EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
  // The edit child's messages, first through the combo's key handling.
  LRESULT EditMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp);
  void Complete();

  TComboBoxStrings items_{this};
  std::unique_ptr<TStringList> saved_ = std::make_unique<TStringList>();
  int saved_index_ = -1;
  HWND edit_ = nullptr;
  WNDPROC edit_proc_ = nullptr;
  int drop_down_count_ = 8;
  bool auto_complete_ = true;
  bool auto_drop_down_ = false;
  TComboBoxStyle style_ = csDropDown;
  int item_height_ = 0;
  bool sorted_ = false;
  TEditCharCase char_case_ = ecNormal;
  int max_length_ = 0;
  bool completing_ = false;
};

class TComboBox : public TCustomComboBox {
  QS_CLASS(TComboBox, TCustomComboBox)
 public:
  explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}
};

}  // namespace qs
