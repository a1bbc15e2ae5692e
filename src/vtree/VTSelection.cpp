// The selection set: node pointers kept in address order, so membership is a
// halving search and a range of nodes merges in one pass. Capacity is kept
// across removals.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "vtree/VirtualTree.h"

namespace qs {

namespace {

// Puts node pointers into address order. Many nodes are sorted by their
// offsets from the lowest one, a digit of 11 bits a pass (least significant
// first, so each pass keeps the order of the one before); the bits every
// offset shares as zero (the allocator's alignment) are skipped.
void SortByAddress(std::vector<PVirtualNode>& nodes) {
  constexpr int kDigit = 11;
  constexpr size_t kBuckets = size_t{1} << kDigit;
  if (nodes.size() < 4096) {
    std::sort(nodes.begin(), nodes.end());
    return;
  }
  auto address = [](PVirtualNode n) { return reinterpret_cast<uintptr_t>(n); };
  auto [lo, hi] = std::minmax_element(
      nodes.begin(), nodes.end(),
      [&](PVirtualNode a, PVirtualNode b) { return address(a) < address(b); });
  uintptr_t base = address(*lo);
  uintptr_t all = 0;
  for (PVirtualNode n : nodes) all |= address(n) - base;
  if (all == 0) return;
  int shift = std::countr_zero(all);
  int bits = std::bit_width(all) - shift;
  int passes = (bits + kDigit - 1) / kDigit;
  if (passes > 4) {
    std::sort(nodes.begin(), nodes.end());
    return;
  }
  std::vector<PVirtualNode> other(nodes.size());
  std::vector<size_t> start(kBuckets);
  for (int pass = 0; pass < passes; ++pass) {
    int at = shift + pass * kDigit;
    auto digit = [&](PVirtualNode n) {
      return ((address(n) - base) >> at) & (kBuckets - 1);
    };
    std::fill(start.begin(), start.end(), 0);
    for (PVirtualNode n : nodes) ++start[digit(n)];
    size_t sum = 0;
    for (size_t& c : start) {
      size_t count = c;
      c = sum;
      sum += count;
    }
    for (PVirtualNode n : nodes) other[start[digit(n)]++] = n;
    nodes.swap(other);
  }
}

}  // namespace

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
  if (!std::is_sorted(nodes.begin(), nodes.end()))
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
  if (!visible_only && root_->TotalCount == root_->ChildCount + 1 &&
      top_nodes_generation_ == membership_generation_ &&
      top_nodes_.size() == root_->ChildCount) {
    // A flat list the root's sort left its nodes for: they are taken in
    // address order, so each node is met in memory order rather than in
    // list order, which after a sort is scattered.
    nodes = top_nodes_;
    SortByAddress(nodes);
    std::erase_if(nodes, [&](PVirtualNode n) {
      return n->Has(vsSelected) || !CanSelect(n);
    });
    SelectNodes(std::move(nodes), true);
    return;
  }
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
