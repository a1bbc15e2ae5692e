// Sorting: a stable top-down merge sort of one sibling list, done over an
// array of the child pointers and relinked afterwards.
//
// The owner's comparator need not be a strict weak order (the book list's
// comparators are not), so nothing here may rely on one: every step takes
// exactly one node from one of two runs, and the result is always a
// permutation of the children, whatever the comparator answers.
#include <algorithm>
#include <vector>

#include "vtree/VirtualTree.h"

namespace qs {

int TBaseVirtualTree::DoCompareNodes(PVirtualNode node1, PVirtualNode node2,
                                     TColumnIndex column) {
  int result = 0;
  if (OnCompareNodes) OnCompareNodes(this, node1, node2, column, result);
  return result;
}

namespace {

// The comparisons of one sort, with the direction folded in: true when
// `right` must come before `left`. Ascending takes the right node only when
// the left one compares above it, descending only when it compares below,
// so equal nodes keep their order in both directions.
template <typename Compare>
struct RightFirst {
  Compare& compare;
  bool descending;
  size_t data_offset;  // of the owner's data, which comparators read
  bool operator()(PVirtualNode left, PVirtualNode right) const {
    int r = compare(left, right);
    return descending ? r < 0 : r > 0;
  }
  void Prefetch(PVirtualNode node) const {
    // The start of the owner's data may straddle two cache lines.
    const char* data = reinterpret_cast<const char*>(node) + data_offset;
    __builtin_prefetch(data);
    __builtin_prefetch(data + 32);
  }
};

// Sorts a[lo, hi) into place with `b` as scratch; on entry both hold the
// same nodes there. Top-down: the first n div 2 nodes, then the rest, each
// sorted into `b` and merged back into `a`, so nothing is copied back. The
// depth is logarithmic in the number of children. Short runs are sorted by
// insertion, which is stable under the same rule.
constexpr size_t kAhead = 8;

template <typename Less>
void MergeSort(PVirtualNode* a, PVirtualNode* b, size_t lo, size_t hi,
               const Less& right_first) {
  size_t n = hi - lo;
  if (n <= 8) {
    for (size_t i = lo + 1; i < hi; ++i) {
      PVirtualNode x = a[i];
      size_t k = i;
      while (k > lo && right_first(a[k - 1], x)) {
        a[k] = a[k - 1];
        --k;
      }
      a[k] = x;
    }
    return;
  }
  size_t mid = lo + n / 2;
  MergeSort(b, a, lo, mid, right_first);
  MergeSort(b, a, mid, hi, right_first);
  // Runs already in order (common when sorting again) cost one comparison.
  if (!right_first(b[mid - 1], b[mid])) {
    std::copy(b + lo, b + hi, a + lo);
    return;
  }
  size_t i = lo, j = mid, k = lo;
  while (i < mid && j < hi) {
    // The owner's data of the nodes a few steps ahead on each side is
    // fetched while these compare: memory latency, not the comparisons,
    // bounds a large sort.
    if (right_first(b[i], b[j])) {
      a[k++] = b[j++];
      if (j + kAhead < hi) right_first.Prefetch(b[j + kAhead]);
    } else {
      a[k++] = b[i++];
      if (i + kAhead < mid) right_first.Prefetch(b[i + kAhead]);
    }
  }
  while (i < mid) a[k++] = b[i++];
  while (j < hi) a[k++] = b[j++];
}

}  // namespace

void TBaseVirtualTree::Sort(PVirtualNode node, TColumnIndex column,
                            TSortDirection direction, bool do_init) {
  // Relinking is a structural change: not from inside owner events.
  if (!StructureChangeAllowed()) return;
  InterruptValidation();
  if (InState(tsEditPending)) {
    if (HandleAllocated()) KillTimer(Handle(), 2);
    DoStateChange({}, {tsEditPending});
  }
  // An editor that refuses to end keeps its node where it is.
  if (InState(tsEditing) && !DoEndEdit()) return;
  if (!node) node = root_;
  if (!node->Has(vsHasChildren)) return;
  if (do_init) {
    if (node->ChildCount == 0) InitChildren(node);
    for (PVirtualNode c = node->FirstChild; c; c = c->NextSibling)
      if (!c->Has(vsInitialized)) InitNode(c);
  }
  // One walk of the list collects the children and, for SortTree, those it
  // must descend into, while each node is at hand.
  // SortTree finds the node itself first in its list when the walk was done.
  std::vector<PVirtualNode> kids;
  kids.reserve(node->ChildCount);
  if (sort_parents_) sort_parents_->push_back(node);
  for (PVirtualNode c = node->FirstChild; c; c = c->NextSibling) {
    kids.push_back(c);
    if (sort_parents_ && c->Has(vsInitialized) && c->Has(vsHasChildren))
      sort_parents_->push_back(c);
  }
  if (kids.size() > 1) {
    std::vector<PVirtualNode> scratch(kids);
    {
      // The comparator is owner code: no structural change under it.
      StructureGuard guard(this);
      auto compare = [&](PVirtualNode a, PVirtualNode b) {
        return DoCompareNodes(a, b, column);
      };
      RightFirst<decltype(compare)> right_first{
          compare, direction == sdDescending, user_offset_};
      MergeSort(kids.data(), scratch.data(), 0, kids.size(), right_first);
    }
    // Relink in the new order with dense indexes. Counts and heights of the
    // parent are sums over the same children and do not change. For the
    // top level of a flat list the position cache comes out of the same
    // pass: the rows are at hand now, while a later walk of the relinked
    // list would visit them in an order unrelated to memory.
    bool flat = node == root_;
    std::vector<CacheEntry> entries;
    if (flat) entries.reserve(kids.size() / kCacheThreshold + 1);
    uint64_t top = 0;
    uint32_t shown = 0;
    PVirtualNode prev = nullptr;
    uint32_t index = 0;
    for (size_t k = 0; k < kids.size(); ++k) {
      if (k + 8 < kids.size()) __builtin_prefetch(kids[k + 8], 1);
      PVirtualNode c = kids[k];
      c->Index = index++;
      c->PrevSibling = prev;
      if (prev)
        prev->NextSibling = c;
      else
        node->FirstChild = c;
      prev = c;
      if (flat && c->Has(vsVisible)) {
        if (shown % kCacheThreshold == 0) entries.push_back({c, top});
        top += c->NodeHeight;
        ++shown;
      }
    }
    prev->NextSibling = nullptr;
    node->LastChild = prev;
    if (node == root_) {
      top_nodes_ = std::move(kids);
      top_nodes_generation_ = membership_generation_;
    }
    if (flat && shown == visible_count_ && shown > 0) {
      // Every shown row is a child of the root: the cache is complete. The
      // worker holds nothing of this tree (stopped above).
      cache_ = std::move(entries);
      ++cache_generation_;
      DoStateChange({tsUseCache}, {tsValidationNeeded, tsStopValidation});
    } else {
      InvalidateCache();
    }
  }
  if (update_count_ == 0) {
    if (!InState(tsUseCache)) ValidateCache();
    if (HandleAllocated()) Invalidate();
  }
}

void TBaseVirtualTree::SortTree(TColumnIndex column, TSortDirection direction,
                                bool do_init) {
  // The update count only, not the bracket: an outermost EndUpdate sorts
  // the whole tree under toAutoSort and must not be reached from here.
  ++update_count_;
  if (column > InvalidColumn) {
    // Pre-order with an explicit stack: the depth of the tree does not grow
    // the call stack. Uninitialised subtrees are left as they are.
    // Sort lists the children to descend into while it collects them, so a
    // large list is not walked again in its new, scattered order; when it
    // returned before that, the children are walked here.
    std::vector<PVirtualNode> stack{root_};
    std::vector<PVirtualNode> parents;
    while (!stack.empty()) {
      PVirtualNode node = stack.back();
      stack.pop_back();
      parents.clear();
      sort_parents_ = &parents;
      Sort(node, column, direction, do_init);
      sort_parents_ = nullptr;
      if (InState(tsEditing)) break;  // the editor refused to end
      if (!parents.empty() && parents.front() == node) {
        for (size_t k = parents.size(); k > 1; --k)
          stack.push_back(parents[k - 1]);
        continue;
      }
      for (PVirtualNode c = node->LastChild; c; c = c->PrevSibling) {
        if (do_init && !c->Has(vsInitialized)) InitNode(c);
        if (c->Has(vsInitialized) && c->Has(vsHasChildren)) stack.push_back(c);
      }
    }
  }
  // Each Sort that changed an order has dealt with the position cache.
  if (--update_count_ == 0) {
    if (!InState(tsUseCache)) ValidateCache();
    if (HandleAllocated()) Invalidate();
  }
}

void TBaseVirtualTree::AutoSortChildren(PVirtualNode node) {
  TColumnIndex column = header_->SortColumn();
  if (!HasOption(toAutoSort) || column <= InvalidColumn) return;
  Sort(node, column, header_->SortDirection(), true);
}

}  // namespace qs
