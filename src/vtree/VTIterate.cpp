// Iteration over the node structure and the node-at-height lookup.
#include <algorithm>

#include "vtree/VirtualTree.h"

namespace qs {

namespace {
// Moves through the tree's linked nodes in pre-order, by sibling or by what is shown, and converts
// between heights and nodes. The methods with NoInit in their name follow the links and flags as
// they are; their counterparts also initialize the node they return and, where the step needs it,
// first create children that are announced but not there yet (vsHasChildren with a ChildCount of
// 0). The hidden root_ is the parent of the top level and serves as a start or an end, not as a
// result. GetNodeAt finds the row at a height with the help of cache and anchor, and GetNodeTop
// goes the other way.
constexpr const char* kNotRoot = "Node must not be the hidden root node.";

// The last (first) child of `parent` with vsVisible.
PVirtualNode LastVisibleOf(PVirtualNode parent) {
  // Tests the child's own flag alone. Whether the parent is expanded and itself shown is for the
  // caller to know.
  for (PVirtualNode c = parent->LastChild; c; c = c->PrevSibling)
    if (c->Has(vsVisible)) return c;
  return nullptr;
}
PVirtualNode FirstVisibleOf(PVirtualNode parent) {
  for (PVirtualNode c = parent->FirstChild; c; c = c->NextSibling)
    if (c->Has(vsVisible)) return c;
  return nullptr;
}
}  // namespace

// A null node means the root, and the result is null for a node without children.
PVirtualNode TBaseVirtualTree::GetFirstChild(PVirtualNode node) {
  if (!node) node = root_;
  // Comes before the look at vsHasChildren, because initializing a node can change its flags. The
  // root is left out.
  if (node != root_ && !node->Has(vsInitialized)) InitNode(node);
  if (node->Has(vsHasChildren) && node->ChildCount == 0) InitChildren(node);
  PVirtualNode child = node->FirstChild;
  if (child && !child->Has(vsInitialized)) InitNode(child);
  return child;
}

// Does not initialize `node` itself, so children are created here when vsHasChildren is already
// set.
PVirtualNode TBaseVirtualTree::GetLastChild(PVirtualNode node) {
  if (!node) node = root_;
  if (node->Has(vsHasChildren) && node->ChildCount == 0) InitChildren(node);
  PVirtualNode child = node->LastChild;
  if (child && !child->Has(vsInitialized)) InitNode(child);
  return child;
}

// Follows the last children down to the deepest one, which is the last node in pre-order. Null
// starts at the root, and an empty tree gives null.
PVirtualNode TBaseVirtualTree::GetLastNoInit(PVirtualNode node) const {
  if (!node) node = root_;
  PVirtualNode run = node->LastChild;
  while (run && run->LastChild) run = run->LastChild;
  return run;
}

// Each GetLastChild may create a new level, so the way down can be longer than the structure that
// existed before the call. Nodes beside this path are not initialized.
PVirtualNode TBaseVirtualTree::GetLast(PVirtualNode node) {
  PVirtualNode run = GetLastChild(node);
  while (run) {
    PVirtualNode next = GetLastChild(run);
    if (!next) break;
    run = next;
  }
  return run;
}

PVirtualNode TBaseVirtualTree::GetNextNoInit(PVirtualNode node) const {
  if (!node) return nullptr;
  if (node == root_) return nullptr;
  if (node->FirstChild) return node->FirstChild;
  // Without children the walk takes the next sibling, or that of the nearest ancestor that has
  // one. With A holding A1 and A2, and B after A, A2 is followed by B.
  for (PVirtualNode run = node; run && run != root_; run = run->Parent)
    if (run->NextSibling) return run->NextSibling;
  return nullptr;
}

PVirtualNode TBaseVirtualTree::GetNext(PVirtualNode node) {
  if (!node) return nullptr;
  if (node == root_) {
    Assertion(kNotRoot);
    return nullptr;
  }
  // The children must exist before the step, or the walk would pass over them to the next sibling.
  if (node->Has(vsHasChildren) && node->ChildCount == 0) InitChildren(node);
  PVirtualNode next = GetNextNoInit(node);
  if (next && !next->Has(vsInitialized)) InitNode(next);
  return next;
}

// Mirrors GetNextNoInit: the deepest last descendant of the previous sibling comes first, then the
// parent. The first top-level node has no predecessor, since the root is not handed out.
PVirtualNode TBaseVirtualTree::GetPreviousNoInit(PVirtualNode node) const {
  if (!node || node == root_) return nullptr;
  if (node->PrevSibling) {
    PVirtualNode run = node->PrevSibling;
    while (run->LastChild) run = run->LastChild;
    return run;
  }
  return node->Parent == root_ ? nullptr : node->Parent;
}

// Creates no children: a previous sibling whose children are still only announced is itself the
// result. Null passes through and gives null.
PVirtualNode TBaseVirtualTree::GetPrevious(PVirtualNode node) {
  if (node == root_) {
    Assertion(kNotRoot);
    return nullptr;
  }
  PVirtualNode prev = GetPreviousNoInit(node);
  if (prev && !prev->Has(vsInitialized)) InitNode(prev);
  return prev;
}

PVirtualNode TBaseVirtualTree::GetNextSibling(PVirtualNode node) {
  if (!node) return nullptr;
  if (node == root_) {
    Assertion(kNotRoot);
    return nullptr;
  }
  PVirtualNode next = node->NextSibling;
  if (next && !next->Has(vsInitialized)) InitNode(next);
  return next;
}

PVirtualNode TBaseVirtualTree::GetPreviousSibling(PVirtualNode node) {
  if (!node) return nullptr;
  if (node == root_) {
    Assertion(kNotRoot);
    return nullptr;
  }
  PVirtualNode prev = node->PrevSibling;
  if (prev && !prev->Has(vsInitialized)) InitNode(prev);
  return prev;
}

// Top-level nodes have no parent that could be collapsed, so their own vsVisible decides.
PVirtualNode TBaseVirtualTree::GetFirstVisibleNoInit() const {
  for (PVirtualNode run = root_->FirstChild; run; run = run->NextSibling)
    if (run->Has(vsVisible)) return run;
  return nullptr;
}

PVirtualNode TBaseVirtualTree::GetFirstVisible() {
  PVirtualNode node = GetFirstVisibleNoInit();
  if (node && !node->Has(vsInitialized)) InitNode(node);
  return node;
}

// The next shown node in pre-order: descends only into expanded, visible
// nodes. A node that is itself not shown continues with the next shown node
// after it in pre-order.
PVirtualNode TBaseVirtualTree::GetNextVisibleNoInit(PVirtualNode node) const {
  if (!node || node == root_) return nullptr;
  if (!FullyVisible(node)) {
    for (PVirtualNode run = GetNextNoInit(node); run; run = GetNextNoInit(run))
      if (FullyVisible(run)) return run;
    return nullptr;
  }
  // An expanded node may have nothing but hidden children; the search then goes on with the
  // siblings below.
  if (node->Has(vsExpanded))
    for (PVirtualNode c = node->FirstChild; c; c = c->NextSibling)
      if (c->Has(vsVisible)) return c;
  // `node` is shown, and so are its ancestors. A sibling with vsVisible on any level of this climb
  // is therefore shown too, with no need for FullyVisible.
  for (PVirtualNode run = node; run != root_; run = run->Parent)
    for (PVirtualNode s = run->NextSibling; s; s = s->NextSibling)
      if (s->Has(vsVisible)) return s;
  return nullptr;
}

// Children are created just for an expanded node, because those of a collapsed one are skipped
// anyway.
PVirtualNode TBaseVirtualTree::GetNextVisible(PVirtualNode node) {
  if (node && node->Has(vsExpanded) && node->Has(vsHasChildren) &&
      node->ChildCount == 0)
    InitChildren(node);
  PVirtualNode next = GetNextVisibleNoInit(node);
  if (next && !next->Has(vsInitialized)) InitNode(next);
  return next;
}

PVirtualNode TBaseVirtualTree::GetPreviousVisibleNoInit(
    PVirtualNode node) const {
  if (!node || node == root_) return nullptr;
  // Steps through existing nodes one by one, those inside collapsed branches included. A collapsed
  // sibling with 1000 children takes 1000 rejected steps before it is reached itself.
  for (PVirtualNode run = GetPreviousNoInit(node); run;
       run = GetPreviousNoInit(run))
    if (FullyVisible(run)) return run;
  return nullptr;
}

PVirtualNode TBaseVirtualTree::GetPreviousVisible(PVirtualNode node) {
  PVirtualNode prev = GetPreviousVisibleNoInit(node);
  if (prev && !prev->Has(vsInitialized)) InitNode(prev);
  return prev;
}

// Looks for a node that is initialized already and does not initialize one; null if there is none.
PVirtualNode TBaseVirtualTree::GetFirstInitialized() {
  PVirtualNode run = GetFirstNoInit();
  while (run && !run->Has(vsInitialized)) run = GetNextNoInit(run);
  return run;
}

PVirtualNode TBaseVirtualTree::GetNextInitialized(PVirtualNode node) {
  if (node == root_) {
    Assertion(kNotRoot);
    return nullptr;
  }
  PVirtualNode run = GetNextNoInit(node);
  while (run && !run->Has(vsInitialized)) run = GetNextNoInit(run);
  return run;
}

PVirtualNode TBaseVirtualTree::GetLastChildNoInit(PVirtualNode node) const {
  return (node ? node : root_)->LastChild;
}

// A collapsed node, or one that is not shown itself, has no shown children and gives null. The
// root counts as expanded.
PVirtualNode TBaseVirtualTree::GetFirstVisibleChildNoInit(
    PVirtualNode node) const {
  if (!node || node == root_) return FirstVisibleOf(root_);
  if (!node->Has(vsExpanded) || !FullyVisible(node)) return nullptr;
  return FirstVisibleOf(node);
}

PVirtualNode TBaseVirtualTree::GetLastVisibleChildNoInit(
    PVirtualNode node) const {
  if (!node || node == root_) return LastVisibleOf(root_);
  if (!node->Has(vsExpanded) || !FullyVisible(node)) return nullptr;
  return LastVisibleOf(node);
}

PVirtualNode TBaseVirtualTree::GetFirstVisibleChild(PVirtualNode node) {
  if (node && node != root_) {
    // Initializing comes first, since it can change the flags that the tests for children and
    // expansion read.
    if (!node->Has(vsInitialized)) InitNode(node);
    if (node->Has(vsHasChildren) && node->ChildCount == 0) InitChildren(node);
  }
  PVirtualNode child = GetFirstVisibleChildNoInit(node);
  if (child && !child->Has(vsInitialized)) InitNode(child);
  return child;
}

PVirtualNode TBaseVirtualTree::GetLastVisibleChild(PVirtualNode node) {
  if (node && node != root_) {
    if (!node->Has(vsInitialized)) InitNode(node);
    if (node->Has(vsHasChildren) && node->ChildCount == 0) InitChildren(node);
  }
  PVirtualNode child = GetLastVisibleChildNoInit(node);
  if (child && !child->Has(vsInitialized)) InitNode(child);
  return child;
}

// Down the last shown children: each level below the first is shown, so
// only its expansion needs a look.
PVirtualNode TBaseVirtualTree::GetLastVisibleNoInit(PVirtualNode node) const {
  PVirtualNode run = GetLastVisibleChildNoInit(node);
  while (run && run->Has(vsExpanded)) {
    PVirtualNode next = LastVisibleOf(run);
    if (!next) break;
    run = next;
  }
  return run;
}

PVirtualNode TBaseVirtualTree::GetLastVisible(PVirtualNode node) {
  PVirtualNode run = GetLastVisibleChild(node);
  while (run && run->Has(vsExpanded)) {
    // On each level the children are created before the last shown one is sought, and that one is
    // initialized before the loop tests its vsExpanded.
    if (run->Has(vsHasChildren) && run->ChildCount == 0) InitChildren(run);
    PVirtualNode next = LastVisibleOf(run);
    if (!next) break;
    if (!next->Has(vsInitialized)) InitNode(next);
    run = next;
  }
  return run;
}

// Null and the root are refused with an assertion. The result is visible among its siblings, but
// it is on show only if its parent is expanded and shown as well.
PVirtualNode TBaseVirtualTree::GetNextVisibleSiblingNoInit(PVirtualNode node) {
  if (!node || node == root_) {
    Assertion("Invalid parameter.");
    return nullptr;
  }
  PVirtualNode run = node->NextSibling;
  while (run && !run->Has(vsVisible)) run = run->NextSibling;
  return run;
}

PVirtualNode TBaseVirtualTree::GetPreviousVisibleSiblingNoInit(
    PVirtualNode node) {
  if (!node || node == root_) {
    Assertion("Invalid parameter.");
    return nullptr;
  }
  PVirtualNode run = node->PrevSibling;
  while (run && !run->Has(vsVisible)) run = run->PrevSibling;
  return run;
}

PVirtualNode TBaseVirtualTree::GetNextVisibleSibling(PVirtualNode node) {
  PVirtualNode run = GetNextVisibleSiblingNoInit(node);
  if (run && !run->Has(vsInitialized)) InitNode(run);
  return run;
}

PVirtualNode TBaseVirtualTree::GetPreviousVisibleSibling(PVirtualNode node) {
  PVirtualNode run = GetPreviousVisibleSiblingNoInit(node);
  if (run && !run->Has(vsInitialized)) InitNode(run);
  return run;
}

// Needs entries sorted by `top` and a y of at least 0, as a negative one would turn into a huge
// unsigned value. GetNodeAtRaw raises y to 0 first.
PVirtualNode TBaseVirtualTree::FindInPositionCache(long long y,
                                                   long long* top) const {
  // Entry 0 is the first visible node at 0, so the search always finds one.
  auto it = std::upper_bound(
      cache_.begin(), cache_.end(), static_cast<uint64_t>(y),
      [](uint64_t v, const CacheEntry& e) { return v < e.top; });
  if (it == cache_.begin()) {
    *top = 0;
    return GetFirstVisibleNoInit();
  }
  // One back from the first entry beyond y is the last one at or above it: with tops 0, 1000 and
  // 2000, y = 1500 finds 2000 and steps back to 1000.
  --it;
  *top = static_cast<long long>(it->top);
  return it->node;
}

// With `relative`, y and the returned top count from the client area's upper edge. Scrolled down
// by 300, offset_y_ is -300: y = 20 looks up 320, and a row starting at 310 is reported at 10. If
// y lies below the last row, the result is null.
PVirtualNode TBaseVirtualTree::GetNodeAt(int /*x*/, long long y, bool relative,
                                         long long* node_top) {
  if (relative) y -= offset_y_;  // offset_y_ is 0 or negative
  long long top = 0;
  PVirtualNode run = GetNodeAtRaw(y, &top);
  if (run && !run->Has(vsInitialized)) InitNode(run);
  if (node_top) *node_top = relative ? top + offset_y_ : top;
  return run;
}

PVirtualNode TBaseVirtualTree::GetNodeAtRaw(long long y, long long* node_top) {
  // A height above the tree counts as the first row.
  if (y < 0) y = 0;
  long long top = 0;
  PVirtualNode run;
  if (InState(tsUseCache) && !cache_.empty()) {
    run = FindInPositionCache(y, &top);
    // From the anchor instead where it lies nearer: below the cached node
    // and above y, or just below y (a pointer moving up).
    if (AnchorHolds()) {
      // With a cached top of 1000 and y = 1500, an anchor at 1400 shortens the walk down. One at
      // 1600 is used backwards, because 100 is less than 500.
      if (anchor_top_ <= y && anchor_top_ > top) {
        run = anchor_node_;
        top = anchor_top_;
      } else if (anchor_top_ > y && anchor_top_ - y < y - top) {
        run = anchor_node_;
        top = anchor_top_;
        while (top > y) {
          PVirtualNode previous = GetPreviousVisibleNoInit(run);
          if (!previous) break;
          run = previous;
          // Moving up, the height to take off is that of the row just reached, not of the one
          // left.
          top -= run->NodeHeight;
        }
      }
    }
    // Walk row by row: at most kCacheThreshold hops.
    while (run) {
      // A row covers top up to but not including top + NodeHeight. Own heights are right here
      // because GetNextVisibleNoInit enters expanded children itself.
      if (y < top + run->NodeHeight) break;
      top += run->NodeHeight;
      run = GetNextVisibleNoInit(run);
    }
    // The row found becomes the anchor for the next lookup, so nearby heights are found in a few
    // steps.
    if (run) SetAnchor(run, top);
  } else {
    run = GetFirstVisibleNoInit();
    while (run) {
      // TotalHeight covers a node with its shown descendants, so a branch that ends above y is
      // skipped without a look inside.
      long long total = static_cast<long long>(run->TotalHeight);
      if (y < top + total) {
        if (y < top + run->NodeHeight || !run->Has(vsExpanded) ||
            !run->FirstChild)
          break;
        // y lies among the descendants. With a row of 18, a total of 54 and y = 30, top moves to
        // 18 and the search goes on in the first visible child.
        top += run->NodeHeight;
        PVirtualNode child = run->FirstChild;
        while (child && !child->Has(vsVisible)) child = child->NextSibling;
        run = child;
        continue;
      }
      top += total;
      // Next visible sibling, climbing when the list ends.
      PVirtualNode next = nullptr;
      for (PVirtualNode up = run; up && up != root_ && !next; up = up->Parent)
        for (PVirtualNode s = up->NextSibling; s; s = s->NextSibling)
          if (s->Has(vsVisible)) {
            next = s;
            break;
          }
      // Climbing leaves top as it is: the rows added on the way already make up the whole branch
      // that was left.
      run = next;
    }
  }
  *node_top = top;
  return run;
}

// Does not test whether the node is shown itself. For the second child of a second top-level node,
// with rows of 18 and no other children, it adds 18 for the first child, 18 for the parent and 18
// for the first top-level node: 54.
long long TBaseVirtualTree::GetNodeTop(PVirtualNode node) {
  // Sum of the rows above: the preceding visible siblings' totals plus each
  // ancestor's own row, level by level.
  long long top = 0;
  for (PVirtualNode run = node; run && run != root_; run = run->Parent) {
    for (PVirtualNode s = run->PrevSibling; s; s = s->PrevSibling)
      if (s->Has(vsVisible)) top += static_cast<long long>(s->TotalHeight);
    // The hidden root has no row on screen, so its height is left out.
    if (run->Parent != root_) top += run->Parent->NodeHeight;
  }
  return top;
}

}  // namespace qs
