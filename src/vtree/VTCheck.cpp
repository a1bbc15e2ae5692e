// Check states: a change applied with what follows from it: a tri-state
// box passes a check or an uncheck on to its boxes and takes its state from
// theirs, a parent tri-state box follows its children, and a radio button
// unchecks its checked siblings. The owner may refuse or change every
// change it is asked about (OnChecking).
#include <vector>

#include "vtree/VirtualTree.h"

namespace qs {

namespace {

bool IsCheckBox(PVirtualNode n) {
  return n->CheckType == ctTriStateCheckBox || n->CheckType == ctCheckBox;
}
bool IsChecked(uint8_t s) {
  return s == csCheckedNormal || s == csCheckedPressed;
}
bool IsMixed(uint8_t s) { return s == csMixedNormal || s == csMixedPressed; }

}  // namespace

// Marks a node as being changed and counts the nesting of changes for as
// long as the change runs, also when an owner handler throws.
class TBaseVirtualTree::CheckScope {
 public:
  CheckScope(TBaseVirtualTree* tree, PVirtualNode node)
      : tree_(tree), node_(node) {
    node_->Set(vsChecking);
    if (tree_->check_propagation_++ == 0)
      tree_->DoStateChange({tsCheckPropagation});
  }
  ~CheckScope() {
    node_->Clear(vsChecking);
    if (--tree_->check_propagation_ == 0)
      tree_->DoStateChange({}, {tsCheckPropagation});
  }
  CheckScope(const CheckScope&) = delete;
  CheckScope& operator=(const CheckScope&) = delete;

 private:
  TBaseVirtualTree* tree_;
  PVirtualNode node_;
};

bool TBaseVirtualTree::DoChecking(PVirtualNode node, TCheckState& new_state) {
  if (HasOption(toReadOnly)) return false;
  bool allowed = true;
  if (OnChecking) {
    StructureGuard guard(this);
    OnChecking(this, node, new_state, allowed);
  }
  return allowed;
}

void TBaseVirtualTree::DoChecked(PVirtualNode node) {
  if (OnChecked) OnChecked(this, node);
  if (HandleAllocated())
    NotifyWinEvent(EVENT_OBJECT_STATECHANGE, Handle(), OBJID_CLIENT,
                   CHILDID_SELF);
}

void TBaseVirtualTree::SetCheckState(PVirtualNode node, TCheckState value) {
  if (!node || node == root_ || node->CheckState == value ||
      node->Has(vsDisabled))
    return;
  if (DoChecking(node, value)) SetCheckStateAndNotify(node, value);
}

void TBaseVirtualTree::SetCheckStateAndNotify(PVirtualNode node,
                                              TCheckState value) {
  if (!node || node == root_) return;
  uint8_t before = node->CheckState;
  // A parent that refused its share does not undo the node's own change:
  // the owner still hears of it.
  if (ChangeCheckState(node, value) || node->CheckState != before)
    DoChecked(node);
}

bool TBaseVirtualTree::ChangeCheckState(PVirtualNode node, TCheckState value) {
  if (!node || node == root_ || node->Has(vsChecking)) return false;
  CheckScope scope(this, node);
  if (!node->Has(vsInitialized)) InitNode(node);
  bool tracking = HasOption(toAutoTristateTracking);
  if (tracking && node->CheckType == ctTriStateCheckBox && node->FirstChild) {
    // The boxes below, initialised first so that their types are known.
    // Owner handlers run inside: the list must stay as it is.
    StructureGuard guard(this);
    std::vector<PVirtualNode> boxes;
    for (PVirtualNode c = node->FirstChild; c; c = c->NextSibling) {
      if (!c->Has(vsInitialized)) InitNode(c);
      if (IsCheckBox(c)) boxes.push_back(c);
    }
    if (value == csCheckedNormal || value == csUncheckedNormal)
      for (PVirtualNode c : boxes) SetCheckState(c, value);
    int checked = 0, unchecked = 0;
    bool mixed = false;
    for (PVirtualNode c : boxes) {
      if (IsMixed(c->CheckState))
        mixed = true;
      else if (IsChecked(c->CheckState))
        ++checked;
      else
        ++unchecked;
    }
    if (mixed || (checked > 0 && unchecked > 0))
      value = csMixedNormal;
    else if (checked > 0)
      value = csCheckedNormal;
  }
  if (node->CheckType == ctRadioButton && value == csCheckedNormal) {
    bool changed = false;
    for (PVirtualNode s = node->Parent->FirstChild; s; s = s->NextSibling)
      if (s != node && s->CheckType == ctRadioButton &&
          IsChecked(s->CheckState)) {
        s->CheckState = csUncheckedNormal;
        changed = true;
      }
    if (changed && HandleAllocated() && update_count_ == 0) Invalidate();
  }
  node->CheckState = value;
  PVirtualNode parent = node->Parent;
  if (parent != root_ && !parent->Has(vsInitialized)) InitNode(parent);
  bool result = true;
  if (tracking && parent != root_ && IsCheckBox(node) &&
      !parent->Has(vsChecking) && !parent->Has(vsDisabled) &&
      parent->CheckType == ctTriStateCheckBox)
    result = CheckParentCheckState(node, value);
  InvalidateNode(node);
  return result;
}

bool TBaseVirtualTree::CheckParentCheckState(PVirtualNode node,
                                             TCheckState new_state) {
  PVirtualNode parent = node->Parent;
  int count = 0, checked = 0;
  bool mixed = false;
  for (PVirtualNode c = parent->FirstChild; c; c = c->NextSibling) {
    if (!IsCheckBox(c)) continue;
    uint8_t state = c == node ? uint8_t{new_state} : c->CheckState;
    ++count;
    if (IsChecked(state)) ++checked;
    if (IsMixed(state)) mixed = true;
  }
  TCheckState state = checked == 0 && !mixed ? csUncheckedNormal
                      : checked < count      ? csMixedNormal
                                             : csCheckedNormal;
  if (!DoChecking(parent, state)) return false;
  // The parent's own change carries the state on to its parent.
  SetCheckStateAndNotify(parent, state);
  return true;
}

}  // namespace qs
