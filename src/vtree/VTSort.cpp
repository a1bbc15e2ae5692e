// Sorting: a stable top-down merge sort of one sibling list, done over an
// array of the child pointers and relinked afterwards.
//
// The owner's comparator need not be a strict weak order (the book list's
// comparators are not), so nothing here may rely on one: every step takes
// exactly one node from one of two runs, and the result is always a
// permutation of the children, whatever the comparator answers.
#include <vector>

#include "vtree/VirtualTree.h"

namespace qs {

int TBaseVirtualTree::DoCompare(PVirtualNode node1, PVirtualNode node2,
                                TColumnIndex column) {
  int result = 0;
  if (OnCompareNodes) OnCompareNodes(this, node1, node2, column, result);
  return result;
}

namespace {

// Merges the sorted runs a[lo, mid) and a[mid, hi) through `tmp`. Ascending
// takes the right head only when the left one compares above it,
// descending only when it compares below: equal nodes keep their order in
// both directions.
template <typename Compare>
void MergeRuns(PVirtualNode* a, PVirtualNode* tmp, size_t lo, size_t mid,
               size_t hi, bool descending, Compare& compare) {
  auto right_first = [&](PVirtualNode left, PVirtualNode right) {
    int r = compare(left, right);
    return descending ? r < 0 : r > 0;
  };
  // Runs already in order (common when re-sorting) cost one comparison.
  if (!right_first(a[mid - 1], a[mid])) return;
  size_t i = lo, j = mid, k = lo;
  while (i < mid && j < hi)
    tmp[k++] = right_first(a[i], a[j]) ? a[j++] : a[i++];
  while (i < mid) tmp[k++] = a[i++];
  while (j < hi) tmp[k++] = a[j++];
  for (k = lo; k < hi; ++k) a[k] = tmp[k];
}

// Sorts a[lo, hi): the first half (n div 2) and then the rest, merged.
// The depth is logarithmic in the number of children.
template <typename Compare>
void MergeSort(PVirtualNode* a, PVirtualNode* tmp, size_t lo, size_t hi,
               bool descending, Compare& compare) {
  size_t n = hi - lo;
  if (n < 2) return;
  size_t mid = lo + n / 2;
  MergeSort(a, tmp, lo, mid, descending, compare);
  MergeSort(a, tmp, mid, hi, descending, compare);
  MergeRuns(a, tmp, lo, mid, hi, descending, compare);
}

}  // namespace

void TBaseVirtualTree::Sort(PVirtualNode node, TColumnIndex column,
                            TSortDirection direction, bool do_init) {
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
  if (node->ChildCount > 1) {
    std::vector<PVirtualNode> kids;
    kids.reserve(node->ChildCount);
    for (PVirtualNode c = node->FirstChild; c; c = c->NextSibling)
      kids.push_back(c);
    std::vector<PVirtualNode> tmp(kids.size());
    {
      // The comparator is owner code: no structural change under it.
      StructureGuard guard(this);
      auto compare = [&](PVirtualNode a, PVirtualNode b) {
        return DoCompare(a, b, column);
      };
      MergeSort(kids.data(), tmp.data(), 0, kids.size(),
                direction == sdDescending, compare);
    }
    // Relink in the new order with dense indexes. Counts and heights of the
    // parent are sums over the same children and do not change.
    PVirtualNode prev = nullptr;
    uint32_t index = 0;
    for (PVirtualNode c : kids) {
      c->Index = index++;
      c->PrevSibling = prev;
      if (prev)
        prev->NextSibling = c;
      else
        node->FirstChild = c;
      prev = c;
    }
    prev->NextSibling = nullptr;
    node->LastChild = prev;
    InvalidateCache();
  }
  if (update_count_ == 0) {
    ValidateCache();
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
    std::vector<PVirtualNode> stack{root_};
    while (!stack.empty()) {
      PVirtualNode node = stack.back();
      stack.pop_back();
      Sort(node, column, direction, do_init);
      if (InState(tsEditing)) break;  // the editor refused to end
      for (PVirtualNode c = node->LastChild; c; c = c->PrevSibling) {
        if (do_init && !c->Has(vsInitialized)) InitNode(c);
        if (c->Has(vsInitialized) && c->Has(vsHasChildren)) stack.push_back(c);
      }
    }
  }
  InvalidateCache();
  if (--update_count_ == 0) {
    ValidateCache();
    if (HandleAllocated()) Invalidate();
  }
}

void TBaseVirtualTree::AutoSortChildren(PVirtualNode node) {
  TColumnIndex column = header_->SortColumn();
  if (!HasOption(toAutoSort) || column <= InvalidColumn) return;
  Sort(node, column, header_->SortDirection(), true);
}

}  // namespace qs
