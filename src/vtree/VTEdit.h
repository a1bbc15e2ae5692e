// In-place editing: the interface between a tree and a cell editor, and the
// string tree's own editor over an "Edit" window.
//
// Calling order an editor can rely on: PrepareEdit, SetBounds (again on
// every relayout while editing), BeginEdit, then exactly one of EndEdit or
// CancelEdit (a cancelling editor may call CancelEditNode on the tree,
// which calls CancelEdit again: the editor ignores the second call); then
// the tree lets go of its reference. When the edited node, one of its
// ancestors or the edited column goes, the edit is cancelled first.
#pragma once

#include <memory>
#include <string>

#include "vtree/VirtualTree.h"

namespace qs {

class TCustomVirtualStringTree;
class TStringEditLink;

// Shared ownership stands for the interface's reference count: the tree
// holds one reference while the edit runs, the editor window another.
class IVTEditLink {
 public:
  virtual ~IVTEditLink() = default;
  // Shows the editor and gives it the focus; false refuses.
  virtual bool BeginEdit() = 0;
  // Drops the edit; true when it was cancelled.
  virtual bool CancelEdit() = 0;
  // Accepts the edit (stores the value); true when it ended.
  virtual bool EndEdit() = 0;
  // Binds to the cell and loads the value; false aborts the edit.
  virtual bool PrepareEdit(TBaseVirtualTree* tree, PVirtualNode node,
                           TColumnIndex column) = 0;
  virtual RECT GetBounds() = 0;
  // Hands a window message to the editor (the tree never calls it).
  virtual void ProcessMessage(TMessage& message) = 0;
  virtual void SetBounds(RECT r) = 0;
};

// The edit window of the string tree's editor: an "Edit" window (UTF-16
// throughout) that ends the edit on Enter and cancels it on Escape. It is
// owned by nobody: the link releases it (after the current message) when
// the link goes.
class TVTEdit : public TWinControl {
  QS_CLASS(TVTEdit, TWinControl)
 public:
  TVTEdit(TComponent* owner, TStringEditLink* link);
  ~TVTEdit() override;

  std::u16string Text16();
  void SetText16(const std::u16string& text);
  bool Modified();
  void SelectAll();
  // Cuts the edit's references to its link.
  void Detach();
  // Frees the edit once the current message is done.
  void Release();

 protected:
  void CreateParams(TCreateParams& params) override;
  void WndProc(TMessage& m) override;

 private:
  void AutoAdjustSize();

  // Keeps the link alive while the window may still call it.
  std::shared_ptr<IVTEditLink> link_ref_;
  TStringEditLink* link_ = nullptr;
  // The link that made the edit and releases it; not cut by Detach.
  TStringEditLink* owner_link_ = nullptr;
  bool multiline_node_ = false;
  bool release_pending_ = false;
  friend class TStringEditLink;
};

class TStringEditLink : public IVTEditLink,
                        public std::enable_shared_from_this<TStringEditLink> {
 public:
  TStringEditLink();
  ~TStringEditLink() override;

  bool BeginEdit() override;
  bool CancelEdit() override;
  bool EndEdit() override;
  bool PrepareEdit(TBaseVirtualTree* tree, PVirtualNode node,
                   TColumnIndex column) override;
  RECT GetBounds() override;
  void ProcessMessage(TMessage& message) override;
  void SetBounds(RECT r) override;

  TVTEdit* Edit() const { return edit_; }
  TCustomVirtualStringTree* Tree() const { return tree_; }
  PVirtualNode Node() const { return node_; }
  TColumnIndex Column() const { return column_; }
  bool Stopping() const { return stopping_; }
  TAlignment Alignment() const { return alignment_; }

 private:
  friend class TVTEdit;
  TVTEdit* edit_ = nullptr;
  TCustomVirtualStringTree* tree_ = nullptr;
  PVirtualNode node_ = nullptr;
  TColumnIndex column_ = NoColumn;
  TAlignment alignment_ = taLeftJustify;
  RECT text_bounds_{};
  bool stopping_ = false;
};

}  // namespace qs
