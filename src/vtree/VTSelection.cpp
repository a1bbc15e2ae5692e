// The selection set: node pointers kept in address order, so membership is a
// halving search and a range of nodes merges in one pass. Capacity is kept
// across removals.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "platform/core/LargeBlock.h"
#include "vtree/VirtualTree.h"

namespace qs {

namespace {

// Puts node pointers into address order. Many nodes are sorted by their
// offsets from the lowest one, a digit of 11 bits a pass (least significant
// first, so each pass keeps the order of the one before); the bits every
// offset shares as zero (the allocator's alignment) are skipped. The result
// is in `nodes` or, when `spare` is given, possibly in `spare` (true).
bool RadixSortByAddress(std::span<PVirtualNode> nodes,
                        std::vector<PVirtualNode>* spare) {
  constexpr int kDigit = 11;
  constexpr size_t kBuckets = size_t{1} << kDigit;
  if (nodes.size() < 4096) {
    std::sort(nodes.begin(), nodes.end());
    return false;
  }
  auto address = [](PVirtualNode n) { return reinterpret_cast<uintptr_t>(n); };
  auto [lo, hi] = std::minmax_element(
      nodes.begin(), nodes.end(),
      [&](PVirtualNode a, PVirtualNode b) { return address(a) < address(b); });
  uintptr_t base = address(*lo);
  uintptr_t all = 0;
  for (PVirtualNode n : nodes) all |= address(n) - base;
  if (all == 0) return false;
  int shift = std::countr_zero(all);
  int bits = std::bit_width(all) - shift;
  int passes = (bits + kDigit - 1) / kDigit;
  if (passes > 4) {
    std::sort(nodes.begin(), nodes.end());
    return false;
  }
  std::vector<PVirtualNode> own;
  std::vector<PVirtualNode>& other = spare ? *spare : own;
  other.resize(nodes.size());
  std::vector<PVirtualNode> third;
  if (passes > 1 && !spare) third.resize(nodes.size());
  PVirtualNode* from = nodes.data();
  PVirtualNode* to = other.data();
  std::vector<size_t> start(kBuckets);
  for (int pass = 0; pass < passes; ++pass) {
    int at = shift + pass * kDigit;
    auto digit = [&](PVirtualNode n) {
      return ((address(n) - base) >> at) & (kBuckets - 1);
    };
    std::fill(start.begin(), start.end(), 0);
    for (size_t i = 0; i < nodes.size(); ++i) ++start[digit(from[i])];
    size_t sum = 0;
    for (size_t& c : start) {
      size_t count = c;
      c = sum;
      sum += count;
    }
    for (size_t i = 0; i < nodes.size(); ++i)
      to[start[digit(from[i])]++] = from[i];
    // The next pass reads what this one wrote; the input may be written
    // over only when the caller keeps the result wherever it lands.
    PVirtualNode* next = spare || from != nodes.data() ? from : third.data();
    from = to;
    to = next;
  }
  if (from == nodes.data()) return false;
  if (spare && from == spare->data()) return true;
  std::copy(from, from + nodes.size(), nodes.begin());
  return false;
}

void SortByAddress(std::span<PVirtualNode> nodes) {
  RadixSortByAddress(nodes, nullptr);
}

// The same for a list the caller owns: the sorted list may be a new one.
void SortByAddress(std::vector<PVirtualNode>& nodes) {
  std::vector<PVirtualNode> spare;
  if (RadixSortByAddress(nodes, &spare)) nodes.swap(spare);
}

}  // namespace

void TBaseVirtualTree::SetSelected(PVirtualNode node, bool value) {
  if (!node || node == root_ || value == node->Has(vsSelected)) return;
  if (value) {
    if (selection_.empty())
      range_anchor_ = node;
    else if (!HasOption(toMultiSelect))
      ClearSelection();
    AddToSelection(node);
    if (!range_anchor_) range_anchor_ = node;
  } else {
    RemoveFromSelection(node);
  }
}

size_t TBaseVirtualTree::MergeIntoSelection(std::span<PVirtualNode> nodes,
                                            bool force_insert) {
  size_t kept = 0;
  if (force_insert) {
    for (PVirtualNode n : nodes) n->Set(vsSelected);
    kept = nodes.size();
  } else if (!nodes.empty()) {
    const bool by_level = HasOption(toLevelSelectConstraint);
    const bool by_parent = HasOption(toSiblingSelectConstraint);
    if (by_level && selection_level_ < 0)
      selection_level_ = static_cast<int>(GetNodeLevel(nodes[0]));
    if (by_parent && !range_anchor_) range_anchor_ = nodes[0];
    const PVirtualNode parent =
        by_parent && range_anchor_ ? range_anchor_->Parent : nullptr;
    // A node joins once: the first occurrence marks it selected.
    for (PVirtualNode n : nodes) {
      if (n->Has(vsDisabled | vsSelected)) continue;
      if (by_level && static_cast<int>(GetNodeLevel(n)) != selection_level_)
        continue;
      if (by_parent && n->Parent != parent) continue;
      n->Set(vsSelected);
      nodes[kept++] = n;
    }
  }
  if (kept == 0) return 0;
  auto added = nodes.first(kept);
  if (!std::is_sorted(added.begin(), added.end())) SortByAddress(added);
  kept = static_cast<size_t>(std::unique(added.begin(), added.end()) -
                             added.begin());
  size_t old = selection_.size();
  selection_.insert(selection_.end(), added.begin(), added.begin() + kept);
  std::inplace_merge(selection_.begin(), selection_.begin() + old,
                     selection_.end());
  return kept;
}

void TBaseVirtualTree::AddToSelection(PVirtualNode node) {
  if (!node || node == root_) {
    Assertion("Node must not be nil!");
    return;
  }
  if (node->Has(vsSelected)) return;
  // One selected node at most without toMultiSelect.
  if (!HasOption(toMultiSelect)) ClearSelection();
  PVirtualNode one[1] = {node};
  if (MergeIntoSelection(one, false) == 0) return;
  InvalidateNode(node);
  Change(node);
}

void TBaseVirtualTree::AddNodesToSelection(std::vector<PVirtualNode>&& nodes,
                                           bool force_insert) {
  const size_t passed = nodes.size();
  if (passed == 0) return;
  if (!HasOption(toMultiSelect) && !force_insert) {
    AddToSelection(nodes.back());
    return;
  }
  if (MergeIntoSelection(nodes, force_insert) == 0) return;
  if (passed == 1) {
    InvalidateNode(nodes[0]);
    Change(nodes[0]);
  } else {
    if (HandleAllocated()) Invalidate();
    Change(nullptr);
  }
}

void TBaseVirtualTree::AddToSelection(std::span<const PVirtualNode> nodes,
                                      bool force_insert) {
  std::vector<PVirtualNode> list;
  list.reserve(nodes.size());
  for (PVirtualNode n : nodes)
    if (n && n != root_) list.push_back(n);
  AddNodesToSelection(std::move(list), force_insert);
}

bool TBaseVirtualTree::FindNodeInSelection(PVirtualNode node, int& index,
                                           int low, int high) {
  if (low < 0) low = 0;
  if (high < 0) high = static_cast<int>(selection_.size()) - 1;
  auto first = selection_.begin() + low;
  auto last = selection_.begin() + std::max(high + 1, low);
  auto it = std::lower_bound(first, last, node);
  index = static_cast<int>(it - selection_.begin());
  return it != last && *it == node;
}

void TBaseVirtualTree::ResetAnchor() {
  range_anchor_ = focused_node_;
  selection_level_ = -1;
}

void TBaseVirtualTree::RemoveFromSelection(PVirtualNode node) {
  if (!node) {
    Assertion("Node must not be nil!");
    return;
  }
  if (!node->Has(vsSelected)) return;
  node->Clear(vsSelected);
  int index = 0;
  if (FindNodeInSelection(node, index, -1, -1))
    selection_.erase(selection_.begin() + index);
  if (selection_.empty()) ResetAnchor();
  Change(node);
}

void TBaseVirtualTree::ClearSelection() {
  if (selection_.empty() || ComponentState().Contains(csDestroying)) return;
  for (PVirtualNode n : selection_) n->Clear(vsSelected);
  selection_.clear();
  // A constrained selection starts afresh.
  ResetAnchor();
  if (HandleAllocated()) Invalidate();
  Change(nullptr);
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
  } else {
    nodes.reserve(visible_only ? visible_count_ : root_->TotalCount);
    PVirtualNode run =
        visible_only ? GetFirstVisibleNoInit() : GetFirstNoInit();
    // One pass over the nodes, which a sorted list visits in no particular
    // memory order: each is checked while it is at hand.
    while (run) {
      if (!run->Has(vsSelected | vsDisabled)) nodes.push_back(run);
      run = visible_only ? GetNextVisibleNoInit(run) : GetNextNoInit(run);
    }
  }
  AddNodesToSelection(std::move(nodes), false);
  if (HandleAllocated()) Invalidate();
}

void TBaseVirtualTree::InvertSelection(bool visible_only) {
  if (!HasOption(toMultiSelect)) return;
  std::vector<PVirtualNode> now;
  bool dropped = false;
  PVirtualNode run = visible_only ? GetFirstVisibleNoInit() : GetFirstNoInit();
  while (run) {
    if (run->Has(vsSelected)) {
      run->Clear(vsSelected);
      dropped = true;
    } else if (!run->Has(vsDisabled)) {
      now.push_back(run);
    }
    run = visible_only ? GetNextVisibleNoInit(run) : GetNextNoInit(run);
  }
  // Nodes outside the walked range keep their selection.
  std::erase_if(selection_, [](PVirtualNode n) { return !n->Has(vsSelected); });
  if (selection_.empty()) ResetAnchor();
  // The newly selected ones keep to the constraints like any other.
  const bool added = MergeIntoSelection(now, false) > 0;
  if (!dropped && !added) return;
  if (HandleAllocated()) Invalidate();
  Change(nullptr);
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
  ReserveInLargePages(result, selection_.size());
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
