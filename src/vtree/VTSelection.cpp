// The selection set: node pointers kept in address order, so membership is a
// halving search and a range of nodes merges in one pass. Capacity is kept
// across removals.
#include <algorithm>

#include "vtree/VirtualTree.h"

namespace qs {

bool TBaseVirtualTree::CanSelect(PVirtualNode node) const {
  if (!node || node == root_ || node->Has(vsDisabled)) return false;
  if (selection_.empty()) return true;
  PVirtualNode first = selection_.front();
  if (HasOption(toLevelSelectConstraint) &&
      GetNodeLevel(first) != GetNodeLevel(node))
    return false;
  if (HasOption(toSiblingSelectConstraint) && first->Parent != node->Parent)
    return false;
  return true;
}

void TBaseVirtualTree::SetSelected(PVirtualNode node, bool value) {
  if (!node || node == root_ || value == node->Has(vsSelected)) return;
  if (value)
    AddToSelection(node);
  else
    RemoveFromSelection(node);
}

void TBaseVirtualTree::AddToSelection(PVirtualNode node) {
  if (!node || node == root_ || node->Has(vsSelected)) return;
  if (!HasOption(toMultiSelect)) ClearSelection();
  if (!CanSelect(node)) return;
  auto it = std::lower_bound(selection_.begin(), selection_.end(), node);
  selection_.insert(it, node);
  node->Set(vsSelected);
  Changed(node);
}

void TBaseVirtualTree::SelectNodes(std::vector<PVirtualNode> nodes,
                                   bool checked) {
  // Merges `nodes` (any order, not yet selected) into the array.
  if (!checked)
    std::erase_if(nodes, [&](PVirtualNode n) {
      return n->Has(vsSelected) || !CanSelect(n);
    });
  if (nodes.empty()) return;
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  for (PVirtualNode n : nodes) n->Set(vsSelected);
  size_t old = selection_.size();
  selection_.insert(selection_.end(), nodes.begin(), nodes.end());
  std::inplace_merge(selection_.begin(), selection_.begin() + old,
                     selection_.end());
  Changed(nullptr);
}

void TBaseVirtualTree::AddToSelection(std::span<const PVirtualNode> nodes) {
  if (!HasOption(toMultiSelect)) {
    if (!nodes.empty()) AddToSelection(nodes.back());
    return;
  }
  std::vector<PVirtualNode> list;
  list.reserve(nodes.size());
  for (PVirtualNode n : nodes)
    if (n && n != root_) list.push_back(n);
  SelectNodes(std::move(list));
}

void TBaseVirtualTree::RemoveFromSelection(PVirtualNode node) {
  if (!node || !node->Has(vsSelected)) return;
  auto it = std::lower_bound(selection_.begin(), selection_.end(), node);
  if (it != selection_.end() && *it == node) selection_.erase(it);
  node->Clear(vsSelected);
  if (range_anchor_ == node) range_anchor_ = nullptr;
  Changed(node);
}

void TBaseVirtualTree::ClearSelection() {
  if (selection_.empty() || ComponentState().Contains(csDestroying)) return;
  for (PVirtualNode n : selection_) n->Clear(vsSelected);
  selection_.clear();
  if (HandleAllocated()) Invalidate();
  Changed(nullptr);
}

void TBaseVirtualTree::SelectAll(bool visible_only) {
  if (!HasOption(toMultiSelect)) return;
  std::vector<PVirtualNode> nodes;
  nodes.reserve(visible_only ? visible_count_ : root_->TotalCount);
  PVirtualNode run = visible_only ? GetFirstVisibleNoInit() : GetFirstNoInit();
  // One pass over the nodes, which a sorted list visits in no particular
  // memory order: each is checked while it is at hand.
  while (run) {
    if (!run->Has(vsSelected) && CanSelect(run)) nodes.push_back(run);
    run = visible_only ? GetNextVisibleNoInit(run) : GetNextNoInit(run);
  }
  SelectNodes(std::move(nodes), true);
}

void TBaseVirtualTree::InvertSelection(bool visible_only) {
  if (!HasOption(toMultiSelect)) return;
  std::vector<PVirtualNode> now;
  PVirtualNode run = visible_only ? GetFirstVisibleNoInit() : GetFirstNoInit();
  while (run) {
    if (run->Has(vsSelected)) {
      run->Clear(vsSelected);
    } else if (!run->Has(vsDisabled)) {
      now.push_back(run);
    }
    run = visible_only ? GetNextVisibleNoInit(run) : GetNextNoInit(run);
  }
  // Nodes outside the walked range keep their selection.
  std::erase_if(selection_, [](PVirtualNode n) { return !n->Has(vsSelected); });
  for (PVirtualNode n : now) n->Set(vsSelected);
  std::sort(now.begin(), now.end());
  size_t old = selection_.size();
  selection_.insert(selection_.end(), now.begin(), now.end());
  std::inplace_merge(selection_.begin(), selection_.begin() + old,
                     selection_.end());
  Changed(nullptr);
}

PVirtualNode TBaseVirtualTree::GetFirstSelected() {
  return GetNextSelected(nullptr);
}

PVirtualNode TBaseVirtualTree::GetNextSelected(PVirtualNode node) {
  if (selection_.empty()) return nullptr;
  PVirtualNode run =
      (!node || node == root_) ? GetFirstNoInit() : GetNextNoInit(node);
  for (; run; run = GetNextNoInit(run))
    if (run->Has(vsSelected)) return run;
  return nullptr;
}

std::vector<PVirtualNode> TBaseVirtualTree::GetSortedSelection(bool resolve) {
  std::vector<PVirtualNode> result;
  result.reserve(selection_.size());
  PVirtualNode run = GetFirstNoInit();
  while (run && result.size() < selection_.size()) {
    if (run->Has(vsSelected)) {
      result.push_back(run);
      if (resolve) {
        // Skip the subtree: its nodes go with this one.
        PVirtualNode next = nullptr;
        for (PVirtualNode up = run; up && up != root_ && !next; up = up->Parent)
          next = up->NextSibling;
        run = next;
        continue;
      }
    }
    run = GetNextNoInit(run);
  }
  return result;
}

}  // namespace qs
