// The node model: records, links, aggregates, structure operations,
// iteration, the update bracket and notifications.
#include "vtree/VirtualTree.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "vtree/VTStateScope.h"
#include "vtree/VTUpdateBracket.h"
#include "vtree/VTWorker.h"

namespace qs {

namespace {
// The strictest alignment of the built-in types. RoundUp lifts a byte count to its next multiple,
// so what follows the internal data area is aligned for them. With an alignment of 16, 20 becomes
// 32, while 0 and 32 stay as they are.
constexpr size_t kAlign = alignof(std::max_align_t);
size_t RoundUp(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }
}  // namespace

TBaseVirtualTree::TBaseVirtualTree(TComponent* owner) : TCustomControl(owner) {
  TVTWorker::AddThreadReference();
  header_ = std::make_unique<TVTHeader>(this);
  // MakeNewNode runs here while root_ is still null, so it neither asks the owner for a data size
  // nor counts the root in node_count_. The count therefore covers the owner's nodes alone, and
  // zero means an empty tree.
  root_ = MakeNewNode();
  // The root has no row. With a height of 0 its TotalHeight is simply the sum of the rows shown
  // below it, which DeleteNode uses as the limit for the scroll offset.
  root_->NodeHeight = 0;
  root_->TotalHeight = 0;
  // Initialized keeps AddChild and MoveTo from passing the root to InitNode, and expanded lets
  // height changes of top-level nodes climb into its total.
  root_->States.store(vsInitialized | vsExpanded | vsHasChildren | vsVisible);
  SetTabStop(true);
  SetUpOle();
}

TBaseVirtualTree::~TBaseVirtualTree() {
  StopWheelPanning();
  ReleaseOleObjects();
  // Must come before the nodes are freed: releasing the reference also interrupts validation, so
  // the worker is no longer walking this tree's links when they go.
  TVTWorker::ReleaseThreadReference(this);
  ForgetHintNode(nullptr);  // a shown hint must not outlive its tree
  structure_lock_ = 0;
  selection_.clear();
  // Owner events still fire for every node.
  for (PVirtualNode child = root_->LastChild; child;) {
    // The sibling is read before the child's block is freed. The child is still linked to the
    // root, and FreeSubtree moves the root's LastChild back as it goes.
    PVirtualNode prev = child->PrevSibling;
    FreeSubtree(child);
    child = prev;
  }
  FreeNodeBlock(root_);
}

// Records the message and returns, so a caller has to back out by itself. Builds without NDEBUG
// also print it to stderr.
void TBaseVirtualTree::Assertion(const char* message) {
  last_assertion_ = message;
#ifndef NDEBUG
  std::fprintf(stderr, "tree assertion: %s\n", message);
#endif
}

// Raises OnStateChange before the bits change, and only when at least one would really change.
// With tsUseCache set, entering tsValidationNeeded and leaving tsUseCache raises it; repeating the
// same call does not. Bits are entered first and left second, so one named in both ends up
// cleared. These are two separate atomic steps, and the worker thread may read the state between
// them.
void TBaseVirtualTree::DoStateChange(const TVirtualTreeStates& enter,
                                     const TVirtualTreeStates& leave) {
  if (OnStateChange) {
    const uint64_t now = states_.load(std::memory_order_acquire);
    if (((enter.Bits() & ~now) | (now & leave.Bits())) != 0)
      OnStateChange(this, enter, leave);
  }
  states_.fetch_or(enter.Bits(), std::memory_order_acq_rel);
  states_.fetch_and(~leave.Bits(), std::memory_order_acq_rel);
}

// ------------------------------------------------------------------ nodes

void TBaseVirtualTree::SetNodeDataSize(int value) {
  // A size of -1 means not yet known: the owner is then asked when the first node is made.
  // Anything lower is taken as -1.
  value = std::max(value, -1);
  if (value == node_data_size_) return;
  if (node_count_ == 0 || ComponentState().Contains(csLoading) ||
      ComponentState().Contains(csDesigning)) {
    // While loading or designing, a new size is taken only by an empty tree. With nodes present
    // the request is dropped, since their blocks were allocated for the old size.
    if (node_count_ == 0) node_data_size_ = value;
    return;
  }
  // Nodes of the old size cannot hold the new data: the root's nodes are
  // made again, as many as there were, and each old one freed through
  // OnFreeNode. A read-only tree cannot free them, so keeps its size.
  if (HasOption(toReadOnly)) {
    Assertion("NodeDataSize cannot change on a read-only tree with nodes.");
    return;
  }
  const uint32_t count = root_->ChildCount;
  UpdateBracket bracket(this);
  Clear();
  // Clear can refuse, for instance while the tree is iterating. Nodes of the old size then remain,
  // and the size has to stay with them.
  if (node_count_ == 0) {
    node_data_size_ = value;
    SetChildCount(nullptr, count);
  }
  bracket.End();
}

void TBaseVirtualTree::SetDefaultNodeHeight(unsigned value) {
  // A zero height would make every row empty and every lookup degenerate.
  value = std::clamp(value, 1u, 65535u);
  if (value == default_node_height_) return;
  // The root's own height stays 0 here, so its totals need no change;
  // existing rows keep their heights.
  DoStateChange({tsNeedScale});
  default_node_height_ = value;
  InvalidateCache();
  // Inside an update bracket the work stops here, because the closing EndUpdate validates the
  // cache and refreshes the scroll bars itself.
  if (update_count_ > 0 || !HandleAllocated() ||
      ComponentState().Contains(csLoading))
    return;
  ValidateCache();
  UpdateScrollBars(true);
  if (focused_node_)
    ScrollIntoView(focused_node_, HasOption(toCenterScrollIntoView), true);
  Invalidate();
}

// Reserves bytes between the node record and the user data, and returns their offset from the
// start of the node. With a record of S bytes, requests for 4 and then 8 bytes return S and S + 4,
// and at an alignment of 16 the user data starts at S + 16. Existing nodes would have the old
// layout, so the call returns -1 once there are any.
int TBaseVirtualTree::AllocateInternalDataArea(int size) {
  if (node_count_ > 0) {
    Assertion(
        "Internal data allocation must be done before any node is created.");
    return -1;
  }
  int offset = static_cast<int>(sizeof(TVirtualNode)) + internal_data_size_;
  internal_data_size_ += size;
  user_offset_ = sizeof(TVirtualNode) + RoundUp(internal_data_size_);
  return offset;
}

// Allocates the record, the internal area and the user data as one block, and returns it unlinked:
// the caller must set the links and adjust the parents' totals. An unknown data size is asked for
// once and then kept, so that nodes share one layout.
PVirtualNode TBaseVirtualTree::MakeNewNode() {
  if (node_data_size_ == -1 && root_) {
    int size = 0;
    DoGetNodeDataSize(size);
    node_data_size_ = size;
  }
  size_t size = user_offset_ + std::max(node_data_size_, 0);
  // The zero fill matters for the areas behind the record: internal and user data start as zero
  // bytes until somebody writes them.
  void* block = std::calloc(1, size);
  if (!block) throw std::bad_alloc();
  auto* node = new (block) TVirtualNode;
  node->NodeHeight = static_cast<uint16_t>(default_node_height_);
  node->TotalHeight = node->NodeHeight;
  node->States.store(vsVisible, std::memory_order_relaxed);
  if (root_) ++node_count_;
  ++membership_generation_;
  return node;
}

// Counterpart of MakeNewNode: the record was built in place inside a calloc block, so it is
// destroyed explicitly and released with free, not delete. The node must already be out of the
// links.
void TBaseVirtualTree::FreeNodeBlock(PVirtualNode node) {
  if (node != root_) --node_count_;
  ++membership_generation_;
  node->~TVirtualNode();
  std::free(node);
}

// Gives null for a node without user data. Null and the root are accepted quietly; for another
// node the assertion is recorded, as the caller expected data that was never sized.
void* TBaseVirtualTree::NoNodeData(PVirtualNode node) {
  if (node && node != root_) Assertion("NodeDataSize not initialized.");
  return nullptr;
}

// Gate of the structure operations, which call it before they change a link and return unchanged
// on false. Adding and hiding nodes pass through it as well as deleting.
bool TBaseVirtualTree::StructureChangeAllowed() {
  if (structure_lock_ > 0 || InState(tsIterating)) {
    Assertion(
        "Deleting nodes during tree iteration leads to invalid pointers.");
    return false;
  }
  return true;
}

// ------------------------------------------------------------------ aggregates

void TBaseVirtualTree::AdjustTotalCount(PVirtualNode node, long long delta) {
  // TotalCount includes hidden and collapsed descendants, so the change goes up to the root
  // without any test. The delta is signed; a removal passes a negative one.
  for (; node; node = node->Parent)
    node->TotalCount = static_cast<uint32_t>(node->TotalCount + delta);
}

// Keeps TotalHeight equal to a node's own height plus, when it is expanded, the totals of its
// visible children. The given node changes first; the climb ends where a node is hidden or its
// parent collapsed, since its height is not part of the total above. If a row under a collapsed
// parent grows from 20 to 30, its own total becomes 30 and the parent's stays.
void TBaseVirtualTree::AdjustTotalHeight(PVirtualNode node, long long delta) {
  for (;;) {
    node->TotalHeight = static_cast<uint64_t>(
        static_cast<long long>(node->TotalHeight) + delta);
    // The root test has to be first, because the root has no parent to look at.
    if (node == root_ || !node->Has(vsVisible) ||
        !node->Parent->Has(vsExpanded))
      return;
    node = node->Parent;
  }
}

// Tells whether visible children of the node take up rows. The root needs its own answer, since
// FullyVisible is false for it although its children are the top rows.
bool TBaseVirtualTree::ChildrenShown(PVirtualNode node) const {
  if (node == root_) return true;
  return node->Has(vsExpanded) && FullyVisible(node);
}

uint32_t TBaseVirtualTree::VisibleDescendants(PVirtualNode node) const {
  // Iterative: the depth of the tree must not grow the stack.
  if (!node->Has(vsExpanded)) return 0;
  // Counts shown rows below the node without the node itself, whose own visibility plays no part.
  // For an expanded node with child A holding two visible leaves, a hidden B and a plain visible C
  // the result is 4. A hidden child is skipped with its whole subtree.
  uint32_t count = 0;
  PVirtualNode run = node->FirstChild;
  while (run) {
    bool shown = run->Has(vsVisible);
    if (shown) ++count;
    if (shown && run->Has(vsExpanded) && run->FirstChild) {
      run = run->FirstChild;
      continue;
    }
    while (run != node && !run->NextSibling) run = run->Parent;
    // The climb has come back to the start, so the subtree is done. Without this test the walk
    // would go on into the node's own siblings.
    if (run == node) break;
    run = run->NextSibling;
  }
  return count;
}

// Sets the mark when a node has children and none is visible. A node without children loses it.
// The scan ends at the first visible child, and the root never carries the mark.
void TBaseVirtualTree::RecomputeHiddenChildren(PVirtualNode node) {
  if (node == root_) return;
  bool all_hidden = node->ChildCount > 0;
  for (PVirtualNode c = node->FirstChild; c && all_hidden; c = c->NextSibling)
    if (c->Has(vsVisible)) all_hidden = false;
  if (all_hidden)
    node->Set(vsAllChildrenHidden);
  else
    node->Clear(vsAllChildrenHidden);
}

// ------------------------------------------------------------------ links

void TBaseVirtualTree::ConnectNode(PVirtualNode node, PVirtualNode dest,
                                   TVTNodeAttachMode mode) {
  // For the two add modes dest is the new parent; for the insert modes it is a sibling, so it must
  // not be the root, which has no parent. The node must be unlinked and its own totals right, as
  // they are added to the parent's below.
  PVirtualNode parent =
      (mode == amAddChildFirst || mode == amAddChildLast) ? dest : dest->Parent;
  node->Parent = parent;
  ++membership_generation_;
  PVirtualNode before = nullptr;  // node goes before this sibling
  switch (mode) {
    case amInsertBefore:
      before = dest;
      break;
    case amInsertAfter:
      before = dest->NextSibling;
      break;
    case amAddChildFirst:
      before = parent->FirstChild;
      break;
    default:
      before = nullptr;
      break;
  }
  // All modes come down to one pair of neighbours, either of which may be null. Null for before
  // means append, so after is the last child.
  PVirtualNode after = before ? before->PrevSibling : parent->LastChild;
  node->PrevSibling = after;
  node->NextSibling = before;
  if (after)
    after->NextSibling = node;
  else
    parent->FirstChild = node;
  if (before)
    before->PrevSibling = node;
  else
    parent->LastChild = node;
  // Inserted before the sibling with index 2, the node gets 2, and Reindex numbers that sibling
  // and those behind it from 3. An append renumbers nothing.
  node->Index = after ? after->Index + 1 : 0;
  if (before) Reindex(parent, before);
  ++parent->ChildCount;
  parent->Set(vsHasChildren);
  AdjustTotalCount(parent, node->TotalCount);
  bool visible = node->Has(vsVisible);
  // The height counts above only if the node is visible and the parent expanded; the row count
  // below also needs the parent itself to be on show.
  if (visible && parent->Has(vsExpanded))
    AdjustTotalHeight(parent, static_cast<long long>(node->TotalHeight));
  if (visible && ChildrenShown(parent))
    visible_count_ += 1 + VisibleDescendants(node);
  node->Clear(vsChecking | vsCutOrCopy | vsDeleting | vsClearing);
  if (parent != root_) {
    // One visible child is enough to clear the mark, and a hidden first child sets it. A hidden
    // node joining others changes nothing, because the mark already describes them.
    if (visible)
      parent->Clear(vsAllChildrenHidden);
    else if (parent->ChildCount == 1)
      parent->Set(vsAllChildrenHidden);
  }
}

void TBaseVirtualTree::DisconnectNode(PVirtualNode node, bool keep_focus,
                                      bool reindex) {
  if (!node || node == root_) {
    Assertion("Node must neither be nil nor the root node.");
    return;
  }
  PVirtualNode parent = node->Parent;
  // Done while the links are intact, because HasAsParent climbs through Parent. MoveTo passes
  // keep_focus, since its node comes straight back into the tree.
  if (!keep_focus &&
      (focused_node_ == node || HasAsParent(focused_node_, node)))
    SetFocusedNode(nullptr);
  if (range_anchor_ == node || HasAsParent(range_anchor_, node))
    range_anchor_ = nullptr;
  bool visible = node->Has(vsVisible);
  // The row count and totals are taken off before the node is unlinked and before an emptied
  // parent loses vsExpanded; afterwards these tests would give other answers.
  if (visible && ChildrenShown(parent))
    visible_count_ -= 1 + VisibleDescendants(node);
  if (visible && parent->Has(vsExpanded))
    AdjustTotalHeight(parent, -static_cast<long long>(node->TotalHeight));
  AdjustTotalCount(parent, -static_cast<long long>(node->TotalCount));
  PVirtualNode next = node->NextSibling;
  ++membership_generation_;
  if (node->PrevSibling)
    node->PrevSibling->NextSibling = node->NextSibling;
  else
    parent->FirstChild = node->NextSibling;
  if (node->NextSibling)
    node->NextSibling->PrevSibling = node->PrevSibling;
  else
    parent->LastChild = node->PrevSibling;
  node->PrevSibling = node->NextSibling = nullptr;
  node->Parent = nullptr;
  if (reindex && next) Reindex(parent, next);
  // A parent that lost its last child can no longer be expanded. The child's share of the height
  // has already been taken off, so clearing the bit needs no further adjustment.
  if (--parent->ChildCount == 0 && parent != root_) {
    parent->Clear(vsHasChildren | vsAllChildrenHidden);
    if (parent->Has(vsExpanded)) {
      parent->Clear(vsExpanded);  // nothing below, the height is its own
    }
  } else if (parent != root_ && !parent->Has(vsClearing)) {
    // In a bracket the scan is put off to EndUpdate, which makes one pass for the whole burst.
    // Otherwise each of many deletions could scan the parent's children again.
    if (update_count_ > 0)
      DoStateChange({tsUpdateHiddenChildrenNeeded});
    else
      RecomputeHiddenChildren(parent);
  }
}

void TBaseVirtualTree::Reindex(PVirtualNode parent, PVirtualNode from) {
  // While a DeferredReindex is active only the parent is noted. Comparing with the last entry
  // catches plain runs of the same parent; other duplicates are removed when the scope ends.
  if (deferred_reindex_) {
    if (deferred_reindex_->empty() || deferred_reindex_->back() != parent)
      deferred_reindex_->push_back(parent);
    return;
  }
  if (!from) from = parent->FirstChild;
  if (!from) return;
  // Numbering goes on from the sibling before `from`, whose index must therefore be right. A null
  // `from` renumbers the whole list.
  uint32_t index = from->PrevSibling ? from->PrevSibling->Index + 1 : 0;
  for (PVirtualNode s = from; s; s = s->NextSibling) s->Index = index++;
}

// Scopes nest: the list of the enclosing scope is kept and put back at the end. Noted parents must
// stay allocated until then, as the destructor walks their children.
TBaseVirtualTree::DeferredReindex::DeferredReindex(TBaseVirtualTree* tree)
    : tree_(tree), outer_(tree->deferred_reindex_) {
  tree_->deferred_reindex_ = &parents_;
}

TBaseVirtualTree::DeferredReindex::~DeferredReindex() {
  // The outer list is restored first. Otherwise the Reindex calls below would append to the very
  // list being walked instead of numbering, or handing the parents to the outer scope.
  tree_->deferred_reindex_ = outer_;
  std::sort(parents_.begin(), parents_.end());
  parents_.erase(std::unique(parents_.begin(), parents_.end()), parents_.end());
  for (PVirtualNode parent : parents_) tree_->Reindex(parent, nullptr);
}

// Frees `node` and its subtree (already unlinked from the tree, or the tree
// going) bottom-up without recursion: children last to first, each before
// its parent.
void TBaseVirtualTree::FreeSubtree(PVirtualNode node) {
  PVirtualNode run = node;
  for (;;) {
    while (run->LastChild) run = run->LastChild;
    // Both links are read now, because the block is gone by the time the next node is chosen.
    PVirtualNode parent = run->Parent;
    PVirtualNode prev = run->PrevSibling;
    if (run->Has(vsSelected)) {
      // The selection is kept sorted by node address, which makes the binary search possible.
      // Erasing keeps that order.
      auto it = std::lower_bound(selection_.begin(), selection_.end(), run);
      if (it != selection_.end() && *it == run) selection_.erase(it);
    }
    // The tree drops its own references first, so the node is no longer focused, hot or being
    // edited when OnFreeNode runs.
    DoForgetNode(run);
    DoFreeNode(run);
    bool last = run == node;
    // Moves the parent's end back so that the descent at the loop's top cannot enter the freed
    // node. With children A and B under P, B goes first, then A, and P last, once its LastChild is
    // null.
    if (parent && parent->LastChild == run) {
      parent->LastChild = prev;
      if (!prev) parent->FirstChild = nullptr;
    }
    FreeNodeBlock(run);
    // Returns before prev or parent is followed, so siblings and the parent of the start node are
    // left alone even if it is still linked, as in the destructor.
    if (last) return;
    run = prev ? prev : parent;
    if (!prev) {
      // All of parent's children are gone; free it next (loop descends no
      // further since its LastChild is nil).
    }
  }
}

// Clears pointers to a node about to be freed. The focus is set directly and not through
// SetFocusedNode, so no change event is queued from here. A new field that holds a node across
// calls needs its line here, or it would dangle.
void TBaseVirtualTree::DoForgetNode(PVirtualNode node) {
  if (node->Has(vsMultiline) && multiline_count_ > 0) --multiline_count_;
  if (focused_node_ == node) focused_node_ = nullptr;
  if (range_anchor_ == node) range_anchor_ = nullptr;
  if (last_change_node_ == node) last_change_node_ = nullptr;
  if (last_structure_node_ == node) last_structure_node_ = nullptr;
  if (edit_node_ == node) AbandonEdit();
  if (hot_node_ == node) hot_node_ = nullptr;
  if (pending_check_node_ == node) {
    pending_check_node_ = nullptr;
    // The pending check states refer to this node and would have no target without it, so they end
    // together with the pointer.
    DoStateChange({}, {tsMouseCheckPending, tsKeyCheckPending});
  }
  if (last_search_hit_ == node) last_search_hit_ = nullptr;
  ForgetHintNode(node);
  if (!item_handles_.empty()) ForgetItemHandle(node);
  ForgetDragNode(node);
}

void TBaseVirtualTree::DoFreeNode(PVirtualNode node) {
  StructureGuard guard(this);
  if (OnFreeNode) OnFreeNode(this, node);
}

// ------------------------------------------------------------------ notify

namespace {
// Timer ids on the tree's window. They must differ from each other and from 2, the edit timer in
// Dispatch, because SetTimer with an id in use replaces that timer.
constexpr UINT_PTR kChangeTimer = 5;
constexpr UINT_PTR kStructureChangeTimer = 6;
}  // namespace

// Stops the timer before delivering, so a change handed over by EndUpdate is not delivered again
// when an older timer runs out.
void TBaseVirtualTree::DoChange(PVirtualNode node) {
  if (HandleAllocated()) KillTimer(Handle(), kChangeTimer);
  if (OnChange) OnChange(this, node);
  DoStateChange({}, {tsChangePending});
  last_change_node_ = nullptr;
}

void TBaseVirtualTree::DoStructureChange(PVirtualNode node,
                                         TChangeReason reason) {
  if (HandleAllocated()) KillTimer(Handle(), kStructureChangeTimer);
  if (OnStructureChange) OnStructureChange(this, node, reason);
  DoStateChange({}, {tsStructureChangePending});
  last_structure_node_ = nullptr;
  // crIgnore is the value QueuePendingChange reads as no reason recorded yet, so the next burst
  // starts fresh.
  last_structure_reason_ = crIgnore;
}

void TBaseVirtualTree::DoUpdating(TVTUpdateState state) {
  if (OnUpdating) OnUpdating(this, state);
}

// Without a handler the size stays as passed in. The callers pass 0, which means nodes without
// user data.
void TBaseVirtualTree::DoGetNodeDataSize(int& size) {
  if (OnGetNodeDataSize) OnGetNodeDataSize(this, size);
}

bool TBaseVirtualTree::DoNodeMoving(PVirtualNode node, PVirtualNode target) {
  bool allowed = true;
  if (OnNodeMoving) {
    StructureGuard guard(this);
    OnNodeMoving(this, node, target, allowed);
  }
  return allowed;
}

void TBaseVirtualTree::DoNodeMoved(PVirtualNode node) {
  if (!OnNodeMoved) return;
  StructureGuard guard(this);
  OnNodeMoved(this, node);
}

// Merges a burst into one pending event: the last node wins and a running timer is stopped, so the
// delay starts again with each change. For structure changes one crChildAdded stays as it is,
// while a second reason, even the same one, turns the record into crAccumulated.
void TBaseVirtualTree::QueuePendingChange(bool structure, PVirtualNode node,
                                          TChangeReason reason) {
  const UINT_PTR timer = structure ? kStructureChangeTimer : kChangeTimer;
  const TVirtualTreeState pending =
      structure ? tsStructureChangePending : tsChangePending;
  if (InState(pending)) {
    if (HandleAllocated()) KillTimer(Handle(), timer);
  } else {
    DoStateChange({pending});
    if (structure) last_structure_reason_ = crIgnore;
  }
  if (!structure) {
    last_change_node_ = node;
    return;
  }
  last_structure_node_ = node;
  // The first reason stays; a later one makes the burst accumulated.
  if (last_structure_reason_ == crIgnore)
    last_structure_reason_ = reason;
  else if (reason != crIgnore)
    last_structure_reason_ = crAccumulated;
}

void TBaseVirtualTree::Change(PVirtualNode node) {
  QueuePendingChange(false, node);
  // The event now has three ways out: EndUpdate delivers it when a bracket is open, the timer when
  // a delay is set and a window exists, and otherwise it is raised at once.
  if (update_count_ > 0) return;
  if (change_delay_ > 0 && !InState(tsSynchMode) && HandleAllocated()) {
    SetTimer(Handle(), kChangeTimer, change_delay_, nullptr);
    return;
  }
  DoChange(node);
}

void TBaseVirtualTree::StructureChanged(PVirtualNode node,
                                        TChangeReason reason) {
  // Owners see the root as null, as in the node events.
  if (node == root_) node = nullptr;
  QueuePendingChange(true, node, reason);
  if (update_count_ > 0) return;
  if (change_delay_ > 0 && !InState(tsSynchMode) && HandleAllocated()) {
    SetTimer(Handle(), kStructureChangeTimer, change_delay_, nullptr);
    return;
  }
  DoStructureChange(node, reason);
}

void TBaseVirtualTree::Dispatch(TMessage& m) {
  // Sees each message without consuming it. The handlers after it are asked in turn, and the first
  // that returns true ends the dispatch.
  HandleLifeCycleMessage(m);
  if (HandlePanningMessage(m)) return;
  if (HandleKeyMessage(m)) return;
  if (HandleTreeMessage(m)) return;
  if (HandleViewMessage(m)) return;
  if (HandleOleMessage(m)) return;
  switch (m.Msg) {
    case WM_CHANGESTATE:
      HandleChangeState(m.WParam, m.LParam);
      m.Result = 0;
      return;
    case WM_TIMER:
      if (m.WParam == kChangeTimer) {
        KillTimer(Handle(), kChangeTimer);
        // A timer can run out while a bracket is open. The event then stays pending and EndUpdate
        // delivers it.
        if (InState(tsChangePending) && update_count_ == 0)
          DoChange(last_change_node_);
        return;
      }
      if (m.WParam == 2) {  // the edit timer
        KillTimer(Handle(), 2);
        if (InState(tsEditPending)) DoEdit();
        return;
      }
      if (m.WParam == kStructureChangeTimer) {
        KillTimer(Handle(), kStructureChangeTimer);
        if (InState(tsStructureChangePending) && update_count_ == 0)
          DoStructureChange(last_structure_node_, last_structure_reason_);
        return;
      }
      break;
    default:
      break;
  }
  TCustomControl::Dispatch(m);
}

// Common ending of structure operations. In a bracket it only marks the cache as stale;
// validation, scroll bars and repaint then happen once, in EndUpdate.
void TBaseVirtualTree::AfterStructureChange() {
  InvalidateCache();
  if (update_count_ == 0) {
    ValidateCache();
    if (HandleAllocated()) {
      UpdateVerticalScrollBar(true);
      Invalidate();
    }
  }
}

void TBaseVirtualTree::BeginUpdate() {
  // During destruction nothing is counted. EndUpdate copes with that by not lowering a count of
  // zero.
  if (ComponentState().Contains(csDestroying)) return;
  if (update_count_ == 0) {
    DoUpdating(usBegin);
    // The worker must not walk a tree whose links change in a burst.
    InterruptValidation();
    // Redraw is turned off by the outermost call alone; nested calls just raise the count, and
    // EndUpdate turns it on again when the count is back at 0.
    if (HandleAllocated() && Visible())
      SendMessageW(Handle(), WM_SETREDRAW, FALSE, 0);
  } else {
    DoUpdating(usUpdate);
  }
  ++update_count_;
  DoStateChange({tsUpdating});
}

void TBaseVirtualTree::EndUpdate() {
  if (update_count_ > 0) --update_count_;
  if (ComponentState().Contains(csDestroying)) return;
  // Testing tsUpdating as well makes an EndUpdate without a BeginUpdate do nothing, since the
  // count is 0 then too.
  if (update_count_ == 0 && InState(tsUpdating)) {
    if (InState(tsUpdateHiddenChildrenNeeded)) {
      // The walk uses the NoInit steps so that it does not initialise nodes merely to refresh a
      // mark.
      for (PVirtualNode n = GetFirstNoInit(); n; n = GetNextNoInit(n))
        if (n->ChildCount > 0) RecomputeHiddenChildren(n);
      DoStateChange({}, {tsUpdateHiddenChildrenNeeded});
    }
    DoStateChange({}, {tsUpdating});
    InvalidateCache();
    ValidateCache();
    if (InState(tsStructureChangePending))
      DoStructureChange(last_structure_node_, last_structure_reason_);
    if (InState(tsChangePending)) DoChange(last_change_node_);
    // Sorting comes after the pending events and before redraw is turned on, so the rows are
    // painted once, in their final order.
    if (HasOption(toAutoSort))
      SortTree(header_->SortColumn(), header_->SortDirection(), true);
    if (HandleAllocated() && Visible()) {
      SendMessageW(Handle(), WM_SETREDRAW, TRUE, 0);
      UpdateScrollBars(true);
      Invalidate();
    }
    UpdateEditBounds();
    DoUpdating(usEnd);
  } else if (update_count_ > 0) {
    DoUpdating(usUpdate);
  }
}

// ------------------------------------------------------------------ structure

void TBaseVirtualTree::InitNode(PVirtualNode node) {
  // Set before the owner's handler runs, so that code reached from it does not take the node as
  // still waiting for initialisation.
  node->Set(vsInitialized);
  TVirtualNodeInitStates states = 0;
  PVirtualNode parent = node->Parent == root_ ? nullptr : node->Parent;
  DoInitNode(parent, node, states);
  if (states & ivsDisabled) node->Set(vsDisabled);
  if (states & ivsHasChildren) node->Set(vsHasChildren);
  if (states & ivsSelected) AddToSelection(node);
  // The counter follows the flag: it rises only when the flag is newly set, and DoForgetNode and
  // ResetNode lower it again.
  if ((states & ivsMultiline) && !node->Has(vsMultiline)) {
    node->Set(vsMultiline);
    ++multiline_count_;
  }
  // Expansion goes through SetExpanded so that the toggle logic runs. The other branch serves a
  // node that was already expanded before its initialisation: if children are promised but none
  // exist, they are made now.
  if ((states & ivsExpanded) && !node->Has(vsExpanded))
    SetExpanded(node, true);
  else if (node->Has(vsExpanded) && !(states & ivsExpanded) &&
           node->Has(vsHasChildren) && node->ChildCount == 0)
    InitChildren(node);
}

void TBaseVirtualTree::DoInitNode(PVirtualNode parent, PVirtualNode node,
                                  TVirtualNodeInitStates& states) {
  StructureGuard guard(this);
  if (OnInitNode) OnInitNode(this, parent, node, states);
}

bool TBaseVirtualTree::DoInitChildren(PVirtualNode node, uint32_t& count) {
  StructureGuard guard(this);
  if (!OnInitChildren) return false;
  OnInitChildren(this, node, count);
  return true;
}

void TBaseVirtualTree::InitChildren(PVirtualNode node) {
  if (!node || node == root_ || !node->Has(vsHasChildren)) return;
  // The handler starts from the present count, so one that leaves it alone changes nothing. An
  // answer of 0 withdraws the promise of children and clears vsHasChildren.
  uint32_t count = node->ChildCount;
  if (!DoInitChildren(node, count)) return;
  if (count == 0) {
    DeleteChildren(node, false);
    node->Clear(vsHasChildren);
  } else {
    SetChildCount(node, count);
  }
}

void TBaseVirtualTree::DoResetNode(PVirtualNode node) {
  StructureGuard guard(this);
  if (OnResetNode) OnResetNode(this, node);
}

void TBaseVirtualTree::ResetNode(PVirtualNode node) {
  if (!node || node == root_) {
    Clear();
    return;
  }
  if (HasOption(toReadOnly) || !StructureChangeAllowed()) return;
  // The owner's data of the node is about to be made again.
  if (edit_node_ == node) CancelEditNode();
  // The owner is told while the children still exist; they are freed right after.
  DoResetNode(node);
  DeleteChildren(node, true);
  InvalidateNode(node);
  if (node->Has(vsMultiline) && multiline_count_ > 0) --multiline_count_;
  // As a new node: what the owner's initialisation gave goes too; the
  // node's selection, visibility and height stay.
  node->Clear(vsInitialized | vsHasChildren | vsExpanded | vsDisabled |
              vsMultiline | vsHeightMeasured | vsAllChildrenHidden);
}

void TBaseVirtualTree::SetChildCount(PVirtualNode node, uint32_t count) {
  if (!node) node = root_;
  if (HasOption(toReadOnly) || count == node->ChildCount) return;
  if (!StructureChangeAllowed()) return;
  InterruptValidation();
  // Noted now, because by the time sorting is decided ChildCount already has its new value.
  bool added_children = count > node->ChildCount;
  if (count < node->ChildCount) {
    // Nodes go from the end, so the indexes of the rest stay right and no renumbering is asked
    // for. The bracket merges the deletions into one validation and repaint.
    UpdateBracket bracket(this);
    while (node->ChildCount > count) DeleteNode(node->LastChild, false);
    bracket.End();
  } else {
    uint32_t added = count - node->ChildCount;
    // Bulk append: link all, then adjust the aggregates once.
    PVirtualNode last = node->LastChild;
    uint32_t index = last ? last->Index + 1 : 0;
    uint64_t height = 0;
    // Going from 3 to 5 children makes two nodes with the indexes 3 and 4. They are new, visible
    // and childless, so each adds one row and its own height.
    for (uint32_t i = 0; i < added; ++i) {
      PVirtualNode child = MakeNewNode();
      child->Parent = node;
      child->Index = index++;
      child->PrevSibling = last;
      if (last)
        last->NextSibling = child;
      else
        node->FirstChild = child;
      last = child;
      height += child->TotalHeight;
    }
    node->LastChild = last;
    node->ChildCount = count;
    node->Set(vsHasChildren);
    node->Clear(vsAllChildrenHidden);
    AdjustTotalCount(node, added);
    if (node->Has(vsExpanded))
      AdjustTotalHeight(node, static_cast<long long>(height));
    if (ChildrenShown(node)) visible_count_ += added;
  }
  StructureChanged(node, crChildAdded);
  // Inside a bracket sorting is left to EndUpdate, which would otherwise repeat the work for each
  // call.
  if (added_children && update_count_ == 0) AutoSortChildren(node);
  AfterStructureChange();
}

PVirtualNode TBaseVirtualTree::AddChild(PVirtualNode parent, void* user_data) {
  if (HasOption(toReadOnly)) return nullptr;
  if (!StructureChangeAllowed()) return nullptr;
  if (!parent) parent = root_;
  // Checked first so that a refusal changes nothing.
  if (user_data) {
    // Normally MakeNewNode asks for the size, but that would be too late for the check that
    // follows.
    if (node_data_size_ == -1) {
      int size = 0;
      DoGetNodeDataSize(size);
      node_data_size_ = size;
    }
    // The value is stored as a pointer at the start of the user data, so a data size of 4 is
    // refused where pointers take 8 bytes.
    if (node_data_size_ < static_cast<int>(sizeof(void*)))
      throw EVirtualTreeError(
          "Cannot set initial user data because there is not enough user "
          "data space allocated.",
          2008);
  }
  // Initialising the parent can make the owner's own children. Doing it first puts the new node
  // behind them.
  if (!parent->Has(vsInitialized)) InitNode(parent);
  InterruptValidation();
  PVirtualNode node = MakeNewNode();
  ConnectNode(node, parent, amAddChildLast);
  if (user_data) {
    *static_cast<void**>(GetNodeData(node)) = user_data;
    node->Set(vsInitialUserData);
  }
  StructureChanged(parent, crChildAdded);
  if (update_count_ == 0) AutoSortChildren(parent);
  AfterStructureChange();
  return node;
}

void TBaseVirtualTree::DeleteNode(PVirtualNode node, bool reindex) {
  if (!node || node == root_ || HasOption(toReadOnly)) return;
  if (!StructureChangeAllowed()) return;
  InterruptValidation();
  PVirtualNode parent = node->Parent;
  // Without a bracket or delay the owner is told while the node is still linked. A parent being
  // cleared stays silent, as DeleteChildren reports once for the lot.
  if (!parent->Has(vsClearing)) StructureChanged(parent, crChildDeleted);
  DisconnectNode(node, false, reindex);
  FreeSubtree(node);
  // Fewer rows may leave the scroll offset beyond the end: an offset of 500 with 300 left becomes
  // 300.
  if (offset_y_ > 0 && static_cast<uint64_t>(offset_y_) > root_->TotalHeight)
    offset_y_ = static_cast<long long>(root_->TotalHeight);
  AfterStructureChange();
}

void TBaseVirtualTree::DeleteChildren(PVirtualNode node,
                                      bool reset_has_children) {
  if (!node) node = root_;
  if (HasOption(toReadOnly)) return;
  if (node->ChildCount == 0) {
    if (reset_has_children) node->Clear(vsHasChildren);
    return;
  }
  if (!StructureChangeAllowed()) return;
  InterruptValidation();
  // Raised directly and not through BeginUpdate: calls from here act as inside a bracket, but no
  // update event is raised and redraw stays on.
  ++update_count_;
  node->Set(vsClearing);
  // The aggregates are corrected once for all children, while the links and vsExpanded still tell
  // what was shown. The loop below then frees without climbing to the root for each child.
  if (ChildrenShown(node)) visible_count_ -= VisibleDescendants(node);
  // What the children add to the total. A node of height 20 with a total of 80 gives 60; the root
  // has no height of its own to leave out.
  long long shown_height = static_cast<long long>(node->TotalHeight) -
                           (node == root_ ? 0 : node->NodeHeight);
  if (node->Has(vsExpanded) && shown_height != 0)
    AdjustTotalHeight(node, -shown_height);
  // TotalCount includes the node itself, so a count of 5 drops by 4 and ends at 1.
  AdjustTotalCount(node, -static_cast<long long>(node->TotalCount - 1));
  PVirtualNode child = node->LastChild;
  while (child) {
    PVirtualNode prev = child->PrevSibling;
    child->Set(vsDeleting);
    // Cut loose completely, so FreeSubtree touches no sibling and not the node's own links. Those
    // are moved back here, which keeps them off freed blocks.
    child->Parent = nullptr;
    child->PrevSibling = child->NextSibling = nullptr;
    node->LastChild = prev;
    if (!prev) node->FirstChild = nullptr;
    if (focused_node_ &&
        (focused_node_ == child || HasAsParent(focused_node_, child)))
      SetFocusedNode(nullptr);
    FreeSubtree(child);
    child = prev;
  }
  node->Clear(vsClearing | vsAllChildrenHidden);
  if (reset_has_children) node->Clear(vsHasChildren);
  if (node != root_) node->Clear(vsExpanded);
  node->ChildCount = 0;
  node->FirstChild = node->LastChild = nullptr;
  --update_count_;
  StructureChanged(node, crChildDeleted);
  AfterStructureChange();
}

void TBaseVirtualTree::Clear() {
  if (HasOption(toReadOnly) && !ComponentState().Contains(csDestroying)) return;
  if (!StructureChangeAllowed()) return;
  UpdateBracket bracket(this);
  ClearSelection();
  // Focus and selection are dropped while the nodes still exist, so the deletion below has neither
  // to look up entry by entry.
  SetFocusedNode(nullptr);
  range_anchor_ = nullptr;
  last_change_node_ = nullptr;
  offset_y_ = 0;
  DeleteChildren(root_, true);
  visible_count_ = 0;
  bracket.End();
}

void TBaseVirtualTree::DeleteSelectedNodes() {
  if (selection_.empty() || HasOption(toReadOnly)) return;
  if (!StructureChangeAllowed()) return;
  UpdateBracket bracket(this);
  // Read before the selection is cleared, because the list is built from it.
  std::vector<PVirtualNode> nodes = GetSortedSelection(true);
  // Every selected node goes, as one of these or inside one of their
  // subtrees: the selection is dropped whole instead of entry by entry.
  for (PVirtualNode node : selection_) node->Clear(vsSelected);
  selection_.clear();
  // None of these nodes lies below another, so their parents stay; each
  // parent's children are numbered again once, after the last delete.
  std::vector<PVirtualNode> parents;
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    PVirtualNode parent = (*it)->Parent;
    // Neighbours in the list often share a parent, so comparing with the last one keeps the list
    // short. The sort and unique below remove the rest. The parent must be read before the node is
    // freed.
    if (parents.empty() || parents.back() != parent) parents.push_back(parent);
    DeleteNode(*it, false);
  }
  std::sort(parents.begin(), parents.end());
  parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
  for (PVirtualNode parent : parents) {
    uint32_t index = 0;
    for (PVirtualNode child = parent->FirstChild; child;
         child = child->NextSibling)
      child->Index = index++;
  }
  bracket.End();
}

void TBaseVirtualTree::MoveTo(PVirtualNode source, PVirtualNode target,
                              TVTNodeAttachMode mode, bool children_only) {
  if (!source || source == root_ || mode == amNoWhere || HasOption(toReadOnly))
    return;
  // A node can be its own target only when its children move out beside it. Adding the children to
  // the node they already have would never end in amAddChildFirst, where the loop runs until the
  // source is empty.
  if (target == source &&
      !(children_only && (mode == amInsertBefore || mode == amInsertAfter)))
    return;
  if (!StructureChangeAllowed()) return;
  if (!target) {
    target = root_;
    mode = amAddChildFirst;
  }
  // Moves into another tree travel through the tree stream (VTPaste.cpp).
  TBaseVirtualTree* target_tree = MoveTargetTree(source, target);
  if (!target_tree) return;
  if (target_tree != this) {
    MoveToTree(source, target_tree, target, mode, children_only);
    return;
  }
  // The root has no siblings, so before and after it become the first and last place among its
  // children.
  if (target == root_) {
    if (mode == amInsertBefore) mode = amAddChildFirst;
    if (mode == amInsertAfter) mode = amAddChildLast;
  }
  if (!target->Has(vsInitialized)) InitNode(target);
  // The owner's children are made before the moved node joins them; once it is linked, the count
  // would no longer be 0 and the step would be skipped.
  if (target->Has(vsHasChildren) && target->ChildCount == 0)
    InitChildren(target);
  if (!DoNodeMoving(source, target == root_ ? nullptr : target)) return;
  // Linking a node below itself would cut a ring off from the root. The exception is moving only
  // the children out next to their own parent.
  if (target != root_ && (target == source || HasAsParent(target, source)) &&
      !(children_only && target == source))
    throw EVirtualTreeError(
        "Target node cannot be a child node of the node to be moved.", 2005);
  InterruptValidation();
  auto move_one = [&](PVirtualNode n, PVirtualNode dest, TVTNodeAttachMode m) {
    DisconnectNode(n, true);
    ConnectNode(n, dest, m);
    DoNodeMoved(n);
  };
  if (!children_only) {
    move_one(source, target, mode);
  } else {
    // The children's siblings are renumbered once, when all have moved.
    DeferredReindex reindex(this);
    if (mode == amInsertBefore || mode == amInsertAfter ||
        mode == amAddChildLast) {
      // Source order is kept: each child goes after the one moved before.
      std::vector<PVirtualNode> kids;
      // Copied first, since relinking a child overwrites the NextSibling this walk depends on.
      for (PVirtualNode c = source->FirstChild; c; c = c->NextSibling)
        kids.push_back(c);
      PVirtualNode dest = target;
      TVTNodeAttachMode m = mode;
      for (PVirtualNode c : kids) {
        move_one(c, dest, m);
        dest = c;
        // From the second child on, each follows the one before. Moving a, b, c after T gives T,
        // a, b, c; inserting each directly after T would reverse them.
        m = amInsertAfter;
      }
    } else {  // amAddChildFirst: from the last child backwards
      while (source->LastChild) move_one(source->LastChild, target, mode);
    }
  }
  InvalidateCache();
  if (update_count_ == 0) ValidateCache();
  StructureChanged(source, crNodeMoved);
}

// True for an ancestor at any depth, not just the direct parent, and false for the node itself or
// a null argument. The root counts as an ancestor unless the node's Parent is null.
bool TBaseVirtualTree::HasAsParent(PVirtualNode node,
                                   PVirtualNode potential_parent) const {
  if (!node || !potential_parent || node == potential_parent) return false;
  for (PVirtualNode run = node->Parent; run && run != root_; run = run->Parent)
    if (run == potential_parent) return true;
  return potential_parent == root_ && node != root_ && node->Parent;
}

// Top-level nodes are level 0, and so are null and the root.
unsigned TBaseVirtualTree::GetNodeLevel(PVirtualNode node) const {
  unsigned level = 0;
  if (!node || node == root_) return 0;
  for (PVirtualNode run = node->Parent; run && run != root_; run = run->Parent)
    ++level;
  return level;
}

PVirtualNode TBaseVirtualTree::GetVisibleParent(PVirtualNode node) {
  if (!node || node == root_) return nullptr;
  PVirtualNode run = node->Parent;
  while (run != root_ && !FullyVisible(run)) run = run->Parent;
  return run == root_ ? nullptr : run;
}

// ------------------------------------------------------------------ toggle

bool TBaseVirtualTree::Expanded(PVirtualNode node) const {
  return node && node->Has(vsExpanded);
}

// Toggles only when the state differs, so repeated calls cost nothing. Null and the root are
// ignored, which keeps the root expanded.
void TBaseVirtualTree::SetExpanded(PVirtualNode node, bool value) {
  if (node && node != root_ && value != node->Has(vsExpanded)) ToggleNode(node);
}

void TBaseVirtualTree::FullExpand(PVirtualNode node) {
  if (root_->TotalCount < 2) return;
  StateScope expanding(this, {tsExpanding});
  UpdateBracket bracket(this);
  PVirtualNode start = node ? node : GetFirst();
  PVirtualNode stop = nullptr;
  if (node) {
    // Finds the first node after the subtree: the next sibling of the node or of its nearest
    // ancestor that has one. With A holding A1 and A2, and B after A, starting at A2 stops at B.
    // If none has a sibling, the subtree reaches the end of the tree and stop stays null.
    for (PVirtualNode run = node; run && run != root_; run = run->Parent)
      if (run->NextSibling) {
        stop = run->NextSibling;
        break;
      }
  }
  for (PVirtualNode run = start; run && run != stop; run = GetNext(run))
    if (!run->Has(vsExpanded) && run->Has(vsHasChildren)) ToggleNode(run);
  bracket.End();
}

void TBaseVirtualTree::FullCollapse(PVirtualNode node) {
  if (root_->TotalCount < 2) return;
  StateScope collapsing(this, {tsCollapsing});
  UpdateBracket bracket(this);
  // Uses the NoInit walk, unlike FullExpand: collapsing has no need to create nodes, while
  // expanding has to discover new children as it goes.
  PVirtualNode start = node ? node : GetFirstNoInit();
  PVirtualNode stop = nullptr;
  if (node) {
    for (PVirtualNode run = node; run && run != root_; run = run->Parent)
      if (run->NextSibling) {
        stop = run->NextSibling;
        break;
      }
  }
  for (PVirtualNode run = start; run && run != stop; run = GetNextNoInit(run))
    if (run->Has(vsExpanded)) ToggleNode(run);
  bracket.End();
}

bool TBaseVirtualTree::IsVisible(PVirtualNode node) const {
  return node && node->Has(vsVisible);
}

// The node may itself be collapsed; what counts is that it is visible and that each ancestor below
// the root is both visible and expanded.
bool TBaseVirtualTree::FullyVisible(PVirtualNode node) const {
  if (!node || node == root_) return false;
  if (!node->Has(vsVisible)) return false;
  for (PVirtualNode run = node->Parent; run != root_; run = run->Parent)
    if (!run->Has(vsVisible) || !run->Has(vsExpanded)) return false;
  return true;
}

void TBaseVirtualTree::SetIsVisible(PVirtualNode node, bool value) {
  if (!node || node == root_ || value == node->Has(vsVisible)) return;
  if (!StructureChangeAllowed()) return;
  InterruptValidation();
  PVirtualNode parent = node->Parent;
  // Hiding an expanded node with three shown rows below it takes 4 off the row count, and showing
  // it again gives 4 back. Its own TotalHeight stays, so the same amount can return to the parent
  // later.
  bool parent_shows = ChildrenShown(parent);
  if (!value) {
    if (parent_shows) visible_count_ -= 1 + VisibleDescendants(node);
    if (parent->Has(vsExpanded))
      AdjustTotalHeight(parent, -static_cast<long long>(node->TotalHeight));
    node->Clear(vsVisible);
  } else {
    node->Set(vsVisible);
    if (parent->Has(vsExpanded))
      AdjustTotalHeight(parent, static_cast<long long>(node->TotalHeight));
    if (parent_shows) visible_count_ += 1 + VisibleDescendants(node);
  }
  RecomputeHiddenChildren(parent);
  AfterStructureChange();
}

unsigned TBaseVirtualTree::NodeHeight(PVirtualNode node) const {
  return node ? node->NodeHeight : 0;
}

void TBaseVirtualTree::SetNodeHeight(PVirtualNode node, long long value) {
  if (!node || node == root_) return;
  // Clamped before narrowing to 16 bits: 0 becomes 1 and 70000 becomes 65535 instead of wrapping.
  // With at least 1 per row, the tops of shown rows strictly increase, which the comparisons below
  // rely on.
  auto height = static_cast<uint16_t>(std::clamp<long long>(value, 1, 65535));
  if (height == node->NodeHeight) return;
  // A complete position cache survives a height change: only the rows below
  // the node move, and the entries after it move by the same amount. A list
  // of variable heights measures its rows as they scroll into view, and
  // rebuilding the cache for each would walk the whole list per page.
  const bool keep_cache = InState(tsUseCache) && !cache_.empty();
  const bool shown = keep_cache && FullyVisible(node);
  // Must be looked up before InterruptValidation, which leaves tsUseCache, and before the height
  // changes.
  const long long top = shown ? VisibleNodeTop(node) : 0;
  // Always stop the worker: a height changed under a walk must be seen.
  InterruptValidation();
  long long delta = static_cast<long long>(height) - node->NodeHeight;
  node->NodeHeight = height;
  AdjustTotalHeight(node, delta);
  if (!keep_cache) {
    AfterStructureChange();
    return;
  }
  if (shown) {
    // First entry strictly below the node's top. With tops 0, 400 and 800, a node at 400 growing
    // from 20 to 30 moves 800 to 810 and leaves its own entry. A node that is not shown moves no
    // entry.
    auto it = std::upper_bound(
        cache_.begin(), cache_.end(), static_cast<uint64_t>(top),
        [](uint64_t v, const CacheEntry& e) { return v < e.top; });
    auto move = [&](CacheEntry& e) {
      e.top = static_cast<uint64_t>(static_cast<long long>(e.top) + delta);
    };
    for (; it != cache_.end(); ++it) move(*it);
    // VisibleNodeTop made the node the anchor, and its own top stays.
    // The copy sorted by node moves the same way, so it needs no new sort.
    if (cache_by_node_generation_ == cache_generation_)
      for (CacheEntry& e : cache_by_node_)
        if (e.top > static_cast<uint64_t>(top)) move(e);
  }
  // Puts back what InterruptValidation took away: the entries are right again, so the cache is
  // declared usable and no new walk is requested.
  DoStateChange({tsUseCache}, {tsStopValidation, tsValidationNeeded});
  if (update_count_ == 0 && HandleAllocated()) {
    UpdateVerticalScrollBar(true);
    Invalidate();
  }
}

// Passing the root clears the focus. Setting the same node again raises nothing, and a real change
// is reported through Change, so it waits for an open bracket or delay.
void TBaseVirtualTree::SetFocusedNode(PVirtualNode node) {
  if (node == root_) node = nullptr;
  if (node == focused_node_) return;
  focused_node_ = node;
  Change(node);
}

}  // namespace qs
