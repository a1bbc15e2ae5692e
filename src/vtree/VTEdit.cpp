// In-place editing: the tree's side of the edit life cycle.
#include "vtree/VTEdit.h"

namespace qs {

namespace {
// The edit timer: its expiry starts a scheduled edit.
constexpr UINT_PTR kEditTimer = 2;
}  // namespace

bool TBaseVirtualTree::CanEdit(PVirtualNode node, TColumnIndex column) {
  bool allowed = HasOption(toEditable) && Enabled() && !HasOption(toReadOnly);
  if (OnEditing) {
    StructureGuard guard(this);
    OnEditing(this, node, column, allowed);
  }
  return allowed;
}

void TBaseVirtualTree::DoCreateEditor(PVirtualNode node, TColumnIndex column,
                                      std::shared_ptr<IVTEditLink>& link) {
  if (!OnCreateEditor) return;
  OnCreateEditor(this, node, column, link);
  if (!link) throw EVirtualTreeError("Edit link must not be nil.", 2000);
}

bool TBaseVirtualTree::EditNode(PVirtualNode node, TColumnIndex column) {
  if (!node || node == root_) {
    Assertion("Node must not be nil.");
    return false;
  }
  if (column < NoColumn) {
    Assertion(
        "Column must be a valid column index (-1 if no header is shown).");
    return false;
  }
  if (InState(tsEditing)) return true;
  if (HasOption(toReadOnly)) return false;
  SetFocusedNode(node);
  if (focused_node_ == node && CanEdit(node, column)) {
    edit_column_ = column;
    if (!node->Has(vsInitialized)) InitNode(node);
    DoEdit();
  }
  return InState(tsEditing);
}

void TBaseVirtualTree::ScheduleEdit(TColumnIndex column) {
  if (!HandleAllocated() || !focused_node_ || InState(tsEditing)) return;
  edit_column_ = column;
  DoStateChange({tsEditPending});
  SetTimer(Handle(), kEditTimer, edit_delay_, nullptr);
}

void TBaseVirtualTree::DoEdit() {
  if (HandleAllocated()) KillTimer(Handle(), kEditTimer);
  DoStateChange({}, {tsEditPending});
  PVirtualNode node = focused_node_;
  if (node && !node->Has(vsDisabled) && !HasOption(toReadOnly) && !edit_link_) {
    std::shared_ptr<IVTEditLink> link;
    DoCreateEditor(node, edit_column_, link);
    edit_link_ = std::move(link);
  }
  if (!edit_link_ || !node) {
    edit_link_.reset();
    return;
  }
  // Held here: the calls below may end the edit and drop the tree's own
  // reference (the node deleted by owner code, an editor that cancels).
  std::shared_ptr<IVTEditLink> link = edit_link_;
  DoStateChange({tsEditing});
  edit_node_ = node;
  if (link->PrepareEdit(this, node, edit_column_)) {
    if (InState(tsEditing) && edit_link_ == link) {
      UpdateEditBounds();
      if (HandleAllocated()) Invalidate();
      if (!link->BeginEdit()) DoStateChange({}, {tsEditing});
    }
  } else {
    DoStateChange({}, {tsEditing});
  }
  if (!InState(tsEditing) && edit_link_ == link) {
    edit_link_.reset();
    edit_node_ = nullptr;
  }
}

void TBaseVirtualTree::UpdateEditBounds() {
  // Placing the editor needs the cell geometry; the base tree has none.
}

bool TBaseVirtualTree::DoEndEdit() {
  if (HandleAllocated()) KillTimer(Handle(), kEditTimer);
  bool result = false;
  if (InState(tsEditing) && edit_link_) {
    std::shared_ptr<IVTEditLink> link = edit_link_;
    PVirtualNode node = edit_node_;
    TColumnIndex column = edit_column_;
    result = link->EndEdit();
    // Storing the text may have deleted the node, which cancelled the edit
    // and reported it; nothing is left to end then.
    if (result && edit_link_ == link) {
      DoStateChange({}, {tsEditing});
      edit_link_.reset();
      edit_node_ = nullptr;
      // The node that was edited, whatever has the focus now.
      if (OnEdited) OnEdited(this, node, column);
    }
  }
  DoStateChange({}, {tsEditPending});
  return result;
}

bool TBaseVirtualTree::DoCancelEdit() {
  if (HandleAllocated()) KillTimer(Handle(), kEditTimer);
  DoStateChange({}, {tsEditPending});
  bool result = false;
  if (InState(tsEditing) && edit_link_) {
    std::shared_ptr<IVTEditLink> link = edit_link_;
    result = link->CancelEdit();
    if (result && edit_link_ == link) {
      DoStateChange({}, {tsEditing});
      edit_link_.reset();
      edit_node_ = nullptr;
      if (OnEditCancelled) OnEditCancelled(this, edit_column_);
    }
  }
  return result;
}

bool TBaseVirtualTree::EndEditNode() {
  if (!InState(tsEditing) && !InState(tsEditPending)) return true;
  return DoEndEdit();
}

bool TBaseVirtualTree::CancelEditNode() {
  if (HandleAllocated() && (InState(tsEditing) || InState(tsEditPending)))
    return DoCancelEdit();
  return true;
}

// The edited node is going (or the tree is): the edit cannot go on. The
// editor is asked to cancel; one that refuses is dropped all the same.
void TBaseVirtualTree::AbandonEdit() {
  if (HandleAllocated()) KillTimer(Handle(), kEditTimer);
  DoStateChange({}, {tsEditPending});
  if (!edit_link_) {
    edit_node_ = nullptr;
    return;
  }
  std::shared_ptr<IVTEditLink> link = edit_link_;
  TColumnIndex column = edit_column_;
  {
    StructureGuard guard(this);
    link->CancelEdit();
  }
  DoStateChange({}, {tsEditing});
  edit_link_.reset();
  edit_node_ = nullptr;
  if (OnEditCancelled && !ComponentState().Contains(csDestroying)) {
    StructureGuard guard(this);
    OnEditCancelled(this, column);
  }
}

void TBaseVirtualTree::ColumnDeleting(TColumnIndex index) {
  if (edit_column_ < 0) return;
  // NoColumn: every column goes.
  if (index == NoColumn || edit_column_ == index) {
    if (edit_link_) AbandonEdit();
    edit_column_ = NoColumn;
  } else if (edit_column_ > index) {
    --edit_column_;
  }
}

}  // namespace qs
