// The keyboard: moving the focus and the selection, expanding and
// collapsing, scrolling, the space-bar check and the incremental search
// that jumps to a node as the user types the first letters of its text.
#include <algorithm>

#include "platform/user/Dialog.h"
#include "vtree/VirtualTree.h"

namespace qs {

namespace {
// SetTimer is always called with this one id, so a restart replaces the running timer, and the
// WM_TIMER case uses it to tell the search timer from others.
constexpr UINT_PTR kSearchTimer = 7;
constexpr WPARAM kBackspaceChar = 8;

// KeyDown hands these keys to NavigationKey and returns before it translates characters, so a key
// added here also needs its own case there.
bool IsNavigationKey(WORD key) {
  switch (key) {
    case VK_BACK:
    case VK_TAB:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      return true;
    default:
      return false;
  }
}

// The pressed look of a check state and back.
uint8_t PressedCheckState(uint8_t state) {
  // An even number is the resting look and the odd number after it the pressed look of the same
  // state: 2 becomes 3, and 3 stays 3.
  return state % 2 == 0 ? static_cast<uint8_t>(state + 1) : state;
}
uint8_t NormalCheckState(uint8_t state) {
  return state % 2 == 1 ? static_cast<uint8_t>(state - 1) : state;
}
}  // namespace

// ------------------------------------------------------------------ settings

void TBaseVirtualTree::SetIncrementalSearch(TVTIncrementalSearch value) {
  // Changing between two searching modes keeps the typed text and the last hit. Only isNone ends
  // the running search.
  if (search_mode_ == value) return;
  search_mode_ = value;
  if (value == isNone) StopIncrementalSearch();
}

// Key and shift are references: the owner may replace them, and KeyDown goes on with the replaced
// values. Without a handler the default action runs.
bool TBaseVirtualTree::DoKeyAction(WORD& key, TShiftState& shift) {
  bool do_default = true;
  if (OnKeyAction) OnKeyAction(this, key, shift, do_default);
  return do_default;
}

// A result of 0 means the node matches. Without a handler the result is 1, so no node matches;
// with one it starts at 0, so a handler that leaves it alone accepts the node.
int TBaseVirtualTree::DoIncrementalSearch(PVirtualNode node,
                                          const std::u16string& text) {
  int result = 1;
  if (OnIncrementalSearch) {
    result = 0;
    OnIncrementalSearch(this, node, text, result);
  }
  return result;
}

TCheckState TBaseVirtualTree::DetermineNextCheckState(uint8_t check_type,
                                                      TCheckState check_state) {
  // For both box types every state other than csCheckedNormal leads to checked, a mixed one
  // included. A radio button never goes back to unchecked from here, and an unknown type keeps its
  // state.
  switch (check_type) {
    case 1:  // tri-state box
    case 2:  // check box
      return check_state == csCheckedNormal ? csUncheckedNormal
                                            : csCheckedNormal;
    case 3:  // radio button
      return csCheckedNormal;
    case 4:  // push button
      return csUncheckedNormal;
    default:
      return check_state;
  }
}

// ------------------------------------------------------------------ focus

bool TBaseVirtualTree::DoFocusNode(PVirtualNode node, bool ask) {
  // The hidden root stands for no focus. The result is true as well when the node already had the
  // focus, and OnFocusChanged is not raised here, so callers compare the focus before and after
  // and call DoFocusChanged themselves.
  if (node == root_) node = nullptr;
  if (node == focused_node_) return true;
  if (ask) {
    // The owner answers; it may not change the structure meanwhile.
    StructureGuard guard(this);
    if (!DoFocusChanging(focused_node_, node, focused_column_, focused_column_))
      return false;
  }
  // The old node must be invalidated before SetFocusedNode replaces the pointer to it.
  if (focused_node_) InvalidateNode(focused_node_);
  SetFocusedNode(node);
  if (node) {
    if (!HasOption(toDisableAutoscrollOnFocus))
      ScrollIntoView(node, HasOption(toCenterScrollIntoView), false);
    InvalidateNode(node);
  }
  return true;
}

// The new column is stored before DoFocusNode runs and is put back if the node does not get the
// focus. When only the column changes, DoFocusNode returns at once without asking the owner;
// TabToCell therefore asks before it calls this.
void TBaseVirtualTree::SetFocusedNodeAndColumn(PVirtualNode node,
                                               TColumnIndex column) {
  bool changed = node != focused_node_ || column != focused_column_;
  TColumnIndex old_column = focused_column_;
  focused_column_ = column;
  DoFocusNode(node, true);
  if (focused_node_ == node) {
    if (IsEditing() || InState(tsEditPending)) CancelEditNode();
    if (changed) {
      // DoFocusNode repaints nothing when the node stays the same, so a change of column alone
      // needs its own repaint.
      if (old_column != column && focused_node_) InvalidateNode(focused_node_);
      DoFocusChanged(focused_node_, focused_column_);
    }
  } else {
    focused_column_ = old_column;
  }
}

// Strict order from top to bottom of the tree: false for equal nodes and whenever one is null.
// Callers rely on that when there is no anchor yet.
bool TBaseVirtualTree::NodeBefore(PVirtualNode a, PVirtualNode b) const {
  if (a == b || !a || !b) return false;
  // Compare the paths from the root: the first differing ancestors decide.
  auto path = [this](PVirtualNode n) {
    std::vector<PVirtualNode> p;
    for (; n && n != root_; n = n->Parent) p.push_back(n);
    return p;
  };
  std::vector<PVirtualNode> pa = path(a), pb = path(b);
  // The paths were gathered from the node upwards, so reading them in reverse starts at the top
  // level. With paths 0/2 and 1/0 the indexes 0 and 1 decide, and the first node comes before the
  // second whatever lies below.
  auto ia = pa.rbegin(), ib = pb.rbegin();
  while (ia != pa.rend() && ib != pb.rend() && *ia == *ib) ++ia, ++ib;
  if (ia == pa.rend()) return true;   // a is an ancestor of b
  if (ib == pb.rend()) return false;  // b is an ancestor of a
  return (*ia)->Index < (*ib)->Index;
}

// Flips the selection of the visible nodes between the old and the new focus, which both extends
// and shrinks a range. With the anchor at row 3, moving from row 5 to 8 selects 6, 7 and 8; moving
// back from 8 to 5 deselects the same three and leaves 5 selected.
void TBaseVirtualTree::ToggleSelection(PVirtualNode start_node,
                                       PVirtualNode end_node) {
  if (!end_node) {
    Assertion("EndNode must not be nil!");
    return;
  }
  if (!start_node) start_node = GetFirst();
  // The walk below steps through visible nodes only, so a hidden start is replaced by the visible
  // node before it, or by the first node.
  if (start_node && !FullyVisible(start_node)) {
    PVirtualNode prev = GetPreviousVisible(start_node);
    start_node = prev ? prev : GetFirst();
  }
  if (!start_node || start_node == end_node) return;
  if (NodeBefore(end_node, start_node)) std::swap(start_node, end_node);
  PVirtualNode anchor = range_anchor_;
  std::vector<PVirtualNode> to_add, to_remove;
  for (PVirtualNode run = start_node; run; run = GetNextVisible(run)) {
    bool flip = true;
    // The two ends are special because one of them was already handled by the previous move. The
    // upper end flips only when it lies above the anchor and the lower end only when it lies
    // below.
    if (run == start_node) flip = anchor && NodeBefore(run, anchor);
    if (run == end_node) flip = anchor && NodeBefore(anchor, run);
    if (flip) (Selected(run) ? to_remove : to_add).push_back(run);
    if (run == end_node) break;
  }
  for (PVirtualNode n : to_remove) RemoveFromSelection(n);
  // Crossing the anchor flips the anchor itself. With the anchor at row 3, moving from row 5 to 1
  // deselects 3, 4 and 5 and selects 1 and 2, so the anchor has to be added again. The test must
  // come after the removals.
  if (anchor && !Selected(anchor)) to_add.push_back(anchor);
  if (!to_add.empty()) AddToSelection(to_add);
}

// ------------------------------------------------------------------ keys

void TBaseVirtualTree::AbandonKeyCheck() {
  // Restores the resting look without applying pending_check_state_. The flag and the pointer are
  // cleared together, so a later release of the space bar finds nothing to finish.
  DoStateChange({}, {tsKeyCheckPending});
  PVirtualNode node = pending_check_node_;
  pending_check_node_ = nullptr;
  if (!node) return;
  node->CheckState = NormalCheckState(node->CheckState);
  InvalidateNode(node);
}

// Pressing the space bar only shows the pressed look and remembers the next state; KeyUp applies
// it. If the focused node has no usable check box, the space counts as a search character instead.
void TBaseVirtualTree::SpaceKey() {
  PVirtualNode node = focused_node_;
  if (HasOption(toCheckSupport) && node && node->CheckType != 0 &&
      !node->Has(vsDisabled) && !InState(tsKeyCheckPending) &&
      !InState(tsMouseCheckPending)) {
    TCheckState next = DetermineNextCheckState(
        node->CheckType, static_cast<TCheckState>(node->CheckState));
    // The owner's handler may refuse the check or move the focus. The node is touched again only
    // while it is still the focused one.
    if (!DoChecking(node, next) || focused_node_ != node) return;
    DoStateChange({tsKeyCheckPending});
    pending_check_node_ = node;
    pending_check_state_ = next;
    node->CheckState = PressedCheckState(node->CheckState);
    InvalidateNode(node);
    return;
  }
  DoStateChange({tsIncrementalSearchPending});
}

void TBaseVirtualTree::ContextMenuKey() {
  PVirtualNode node = focused_node_;
  if (!node) return;
  RECT r = GetDisplayRect(node, focused_column_, true);
  // The menu opens at the middle of the part of the cell that can show. With a left edge of 40, a
  // text 300 wide and a column 100 wide, x is 40 + 50 = 90.
  int width = DoGetNodeWidth(node, focused_column_);
  TVirtualTreeColumns* columns = header_->Columns();
  if (columns->IsValidColumn(focused_column_))
    width = std::min(width, columns->Items(focused_column_)->Width());
  else
    width = std::min(width, ClientWidth());
  POINT p{r.left + width / 2, (r.top + r.bottom) / 2};
  DoPopupMenu(node, focused_column_, p);
}

void TBaseVirtualTree::KeyDown(TMessage& m) {
  // The framework first: OnKeyDown, the form's shortcuts and dialog keys.
  if (DoKeyDown(m)) return;
  WORD key = static_cast<WORD>(m.WParam);
  TShiftState shift = KeyDataToShiftState(m.LParam);
  if (!DoKeyAction(key, shift)) return;
  // This comes before the navigation keys are handled, so the pressed look is gone before the
  // focus can move to another node.
  if (InState(tsKeyCheckPending) && key != VK_SPACE) AbandonKeyCheck();
  if (IsNavigationKey(key)) {
    NavigationKey(key, shift);
    return;
  }
  // The characters of the numeric pad's keys count as those keys.
  BYTE state[256] = {};
  GetKeyboardState(state);
  WORD ch = 0;
  // Only a result of exactly one character can change the key. On a US layout Shift+8 gives '*'
  // and so acts as VK_MULTIPLY; the keys that match none of the four characters keep their code.
  if (ToAscii(key, 0, state, &ch, 0) == 1) {
    switch (ch) {
      case '*':
        key = VK_MULTIPLY;
        break;
      case '+':
        key = VK_ADD;
        break;
      case '-':
        key = VK_SUBTRACT;
        break;
      case '/':
        key = VK_DIVIDE;
        break;
      default:
        break;
    }
  }
  const bool ctrl = shift.Contains(ssCtrl);
  // While a search runs, the characters + - * and / belong to the search text and lose their tree
  // commands. KeyDown never searches itself: it sets tsIncrementalSearchPending, and the WM_CHAR
  // that follows brings the character to IncrementalSearch.
  const bool searching = InState(tsIncrementalSearching);
  switch (key) {
    case VK_ADD:
      if (searching) {
        DoStateChange({tsIncrementalSearchPending});
      } else if (!ctrl) {
        if (focused_node_ && !focused_node_->Has(vsExpanded))
          ToggleNode(focused_node_);
      } else if (shift.Contains(ssShift)) {
        FullExpand();
      } else {
        // Every visible, resizable column to the width of its widest cell.
        TVirtualTreeColumns* columns = header_->Columns();
        for (TColumnIndex c = columns->GetFirstVisibleColumn(); c >= 0;
             c = columns->GetNextVisibleColumn(c))
          if (columns->Items(c)->Options() & coResizable)
            columns->AnimatedResize(c, GetMaxColumnWidth(c));
      }
      break;
    case VK_SUBTRACT:
      if (searching) {
        DoStateChange({tsIncrementalSearchPending});
      } else if (!ctrl) {
        if (focused_node_ && focused_node_->Has(vsExpanded))
          ToggleNode(focused_node_);
      } else if (shift.Contains(ssShift)) {
        FullCollapse();
      } else {
        // Every visible, resizable column back to its width before the
        // last automatic fitting, from the last position down.
        TVirtualTreeColumns* columns = header_->Columns();
        for (TColumnIndex c = columns->GetLastVisibleColumn(); c >= 0;
             c = columns->GetPreviousVisibleColumn(c))
          if (columns->Items(c)->Options() & coResizable)
            columns->Items(c)->RestoreLastWidth();
      }
      break;
    case VK_MULTIPLY:
      if (searching)
        DoStateChange({tsIncrementalSearchPending});
      else if (focused_node_)
        FullExpand(focused_node_);
      break;
    case VK_DIVIDE:
      if (searching)
        DoStateChange({tsIncrementalSearchPending});
      else
        FullCollapse(focused_node_);
      break;
    case VK_F2:
      if (!shift.Contains(ssShift) && !ctrl && !shift.Contains(ssAlt) &&
          focused_node_ && CanEdit(focused_node_, focused_column_)) {
        edit_column_ = focused_column_;
        DoEdit();
      }
      break;
    case VK_ESCAPE:
      // A selection rectangle being drawn is cancelled before an edit is, so one press of Escape
      // ends only one of the two. The repaint removes the rectangle from the screen.
      if (InState(tsDrawSelPending) || InState(tsDrawSelecting)) {
        DoStateChange({}, {tsDrawSelPending, tsDrawSelecting});
        Invalidate();
      } else if (IsEditing()) {
        CancelEditNode();
      }
      break;
    case VK_SPACE:
      SpaceKey();
      break;
    case VK_APPS:
      ContextMenuKey();
      break;
    case 'A':
    case 'a':
      if (ctrl) {
        if (HasOption(toMultiSelect)) SelectAll(true);
      } else {
        DoStateChange({tsIncrementalSearchPending});
      }
      break;
    default:
      // Codes below VK_SPACE (32), such as VK_RETURN with 13, do not start a search, and neither
      // do combinations with Ctrl or Alt.
      if (!ctrl && !shift.Contains(ssAlt) && key >= VK_SPACE)
        DoStateChange({tsIncrementalSearchPending});
      break;
  }
}

// Second half of the space-bar check. The pending flag and node are cleared before the owner is
// notified, and the resting look is restored first, so the change starts from the state the node
// had before the key went down.
void TBaseVirtualTree::KeyUp(TMessage& m) {
  DoKeyUp(m);
  if (m.WParam != VK_SPACE || !InState(tsKeyCheckPending)) return;
  DoStateChange({}, {tsKeyCheckPending});
  PVirtualNode node = pending_check_node_;
  pending_check_node_ = nullptr;
  if (!node) return;
  node->CheckState = NormalCheckState(node->CheckState);
  // Released over another node (the focus moved): the check is dropped.
  if (node == focused_node_) SetCheckStateAndNotify(node, pending_check_state_);
  InvalidateNode(node);
}

// Moves on cell by cell until the owner accepts one. With visible columns 0, 1 and 2, Tab in
// column 2 goes to column 0 of the next visible node. False means there is no focused node, no
// visible column or no further cell.
bool TBaseVirtualTree::TabToCell(bool forward) {
  TVirtualTreeColumns* columns = header_->Columns();
  PVirtualNode node = focused_node_;
  if (!node) return false;
  TColumnIndex column = focused_column_;
  // Bounded by the rows times the columns: each pair is offered once.
  for (;;) {
    TColumnIndex next = forward ? columns->GetNextVisibleColumn(column)
                                : columns->GetPreviousVisibleColumn(column);
    if (next < 0) {
      node = forward ? GetNextVisible(node) : GetPreviousVisible(node);
      if (!node) return false;
      next = forward ? columns->GetFirstVisibleColumn()
                     : columns->GetLastVisibleColumn();
      if (next < 0) return false;
    }
    column = next;
    // The owner is asked here for each candidate; if the node changes too, DoFocusNode asks once
    // more.
    if (DoFocusChanging(focused_node_, node, focused_column_, column)) {
      SetFocusedNodeAndColumn(node, column);
      return true;
    }
  }
}

// Without grid extensions the key moves the focus to the first or last node, and with Ctrl but no
// Shift it only scrolls. With grid extensions it moves the focused column, and Ctrl moves the node
// as well.
void TBaseVirtualTree::HomeEndKey(bool home_key, TShiftState shift) {
  // A right-to-left tree swaps the keys' roles, the horizontal jump too:
  // its offset 0 shows the content's right end.
  const bool home = home_key != UseRightToLeftAlignment();
  PVirtualNode node = home ? GetFirstVisible() : GetLastVisibleNoInit();
  if (node && !node->Has(vsInitialized)) InitNode(node);
  TVirtualTreeColumns* columns = header_->Columns();
  // The first (last) visible column the owner lets the focus go to.
  TColumnIndex column =
      home ? columns->GetFirstVisibleColumn() : columns->GetLastVisibleColumn();
  // If the owner refuses every column, the value ends below zero and the focused column stays as
  // it is.
  while (column >= 0 &&
         !DoFocusChanging(focused_node_, node, focused_column_, column))
    column = home ? columns->GetNextVisibleColumn(column)
                  : columns->GetPreviousVisibleColumn(column);
  const bool ctrl = shift.Contains(ssCtrl);
  const bool grid = HasOption(toGridExtensions);
  if (ctrl && !shift.Contains(ssShift) && !grid) {
    if (node) ScrollIntoView(node, false, false);
    SetOffsetX(home ? 0 : -range_x_);
    return;
  }
  if (!grid || ctrl) {
    PVirtualNode old = focused_node_;
    if (DoFocusNode(node, true) && focused_node_ != old)
      DoFocusChanged(focused_node_, focused_column_);
  }
  if (grid && !HasOption(toFullRowSelect) && column >= 0 &&
      column != focused_column_) {
    focused_column_ = column;
    if (focused_node_) InvalidateNode(focused_node_);
    DoFocusChanged(focused_node_, focused_column_);
  }
}

// Works in two phases: the switch moves the focus or scrolls, then the completion after it adjusts
// the selection to the result. Cases that return early leave the selection untouched; those that
// break go through the completion.
void TBaseVirtualTree::NavigationKey(WORD key, TShiftState shift) {
  const bool has_shift = shift.Contains(ssShift);
  const bool ctrl = shift.Contains(ssCtrl);
  const bool any_shift = has_shift || ctrl || shift.Contains(ssAlt);
  const bool multi = HasOption(toMultiSelect);
  const bool grid = HasOption(toGridExtensions);
  const bool extend = has_shift && multi && !IsEditing();
  // Decides whether the old selection is dropped after a move. In a multi-select tree without grid
  // extensions, Shift+Down keeps it and a plain Down clears it.
  bool clear_first = !any_shift || !multi || key == VK_BACK || key == VK_TAB ||
                     (grid && !has_shift);
  // These keys can jump over many nodes, so the whole stretch must be flipped by ToggleSelection.
  // Up, Down and Right move by one node and adjust the selection themselves.
  bool select_range = extend && (key == VK_PRIOR || key == VK_NEXT ||
                                 key == VK_END || key == VK_HOME);
  // Taken before the switch, because the selection count may be different by the time the repaint
  // is decided.
  const bool full_repaint = select_range || SelectedCount() > 1;
  PVirtualNode old_focus = focused_node_;
  PVirtualNode range_start = focused_node_;
  if (any_shift && !range_start) range_start = GetFirstVisible();
  // Range selection needs a fixed end. Without an anchor NodeBefore answers false, and neither end
  // of the range would flip.
  if (!range_anchor_) {
    PVirtualNode first = GetFirstSelected();
    range_anchor_ = first ? first : GetFirst();
  }
  // DoFocusNode also returns true when nothing changed, so the old focus is compared to raise the
  // event only for a real move.
  auto focus = [&](PVirtualNode node) {
    PVirtualNode old = focused_node_;
    if (DoFocusNode(node, true) && focused_node_ != old)
      DoFocusChanged(focused_node_, focused_column_);
  };

  switch (key) {
    case VK_BACK:
      // During a search the backspace goes to IncrementalSearch through WM_CHAR instead of moving
      // the focus to the parent.
      if (InState(tsIncrementalSearching)) {
        DoStateChange({tsIncrementalSearchPending});
        return;
      }
      if (focused_node_ && focused_node_->Parent != root_)
        focus(focused_node_->Parent);
      break;
    case VK_TAB:
      if (!HasOption(toExtendedFocus) || header_->Columns()->Count() == 0)
        return;
      if (!TabToCell(!has_shift)) return;
      break;
    case VK_PRIOR:
    case VK_NEXT: {
      const bool up = key == VK_PRIOR;
      if (ctrl) {
        // Offsets grow towards 0 at the top, so paging up adds the page height. The focus stays
        // where it is.
        SetOffsetY(offset_y_ + (up ? ClientHeight() : -ClientHeight()));
        break;
      }
      PVirtualNode node = focused_node_;
      if (!node) {
        node = up ? GetFirstVisible() : GetLastVisibleNoInit();
      } else {
        long long height = 0;
        const long long page = ClientHeight();
        for (;;) {
          PVirtualNode next =
              up ? GetPreviousVisible(node) : GetNextVisible(node);
          // Stops one row short of a full page, so the old row stays in view. With a page of 100
          // and rows of 20 the height reaches 80 after four steps, and 80 + 20 ends the walk.
          if (!next || page <= height + NodeHeight(node)) break;
          node = next;
          height += NodeHeight(node);
        }
      }
      focus(node);
      break;
    }
    case VK_HOME:
    case VK_END:
      HomeEndKey(key == VK_HOME, shift);
      break;
    case VK_LEFT:
      if (ctrl) {
        SetOffsetX(offset_x_ + HorizontalStep(static_cast<int>(indent_)));
        break;
      }
      if (HasOption(toExtendedFocus) && grid) {
        TColumnIndex c =
            header_->Columns()->GetPreviousVisibleColumn(focused_column_);
        if (c >= 0) SetFocusedNodeAndColumn(focused_node_, c);
        break;
      }
      if (!focused_node_) {
        focus(GetFirstVisible());
        break;
      }
      // A first press collapses an open node that has children; otherwise the key goes on to the
      // parent.
      if (focused_node_->Has(vsExpanded) && focused_node_->ChildCount > 0 &&
          !any_shift) {
        ToggleNode(focused_node_);
        break;
      }
      if (focused_node_->Parent != root_) {
        PVirtualNode node = focused_node_;
        PVirtualNode parent = node->Parent;
        // From a first child, going to the parent is a single step back towards the anchor, so
        // dropping this node is enough. In other cases siblings may lie between, and select_range
        // makes the completion flip the whole stretch.
        if (extend && !node->PrevSibling && NodeBefore(range_anchor_, parent))
          RemoveFromSelection(node);
        else
          select_range = extend;
        focus(parent);
      }
      break;
    case VK_RIGHT:
      if (ctrl) {
        SetOffsetX(offset_x_ - HorizontalStep(static_cast<int>(indent_)));
        break;
      }
      if (HasOption(toExtendedFocus) && grid) {
        TColumnIndex c =
            header_->Columns()->GetNextVisibleColumn(focused_column_);
        if (c >= 0) SetFocusedNodeAndColumn(focused_node_, c);
        break;
      }
      if (!focused_node_) {
        focus(GetFirstVisible());
        break;
      }
      // A closed node with children is expanded first; the next press moves to its first visible
      // child.
      if (!focused_node_->Has(vsExpanded) &&
          focused_node_->Has(vsHasChildren) && !any_shift) {
        ToggleNode(focused_node_);
        break;
      }
      if (focused_node_->Has(vsExpanded)) {
        PVirtualNode child = GetFirstChild(focused_node_);
        while (child && !child->Has(vsVisible)) child = child->NextSibling;
        if (child) {
          // A child still above the anchor means the range is shrinking downwards, so the node
          // being left drops out of it.
          if (extend && NodeBefore(child, range_anchor_))
            RemoveFromSelection(focused_node_);
          focus(child);
        }
      }
      break;
    case VK_UP:
    case VK_DOWN: {
      const bool up = key == VK_UP;
      if (ctrl) {
        long long step = default_node_height_;
        SetOffsetY(offset_y_ + (up ? step : -step));
        break;
      }
      PVirtualNode target;
      if (focused_node_)
        target = up ? GetPreviousVisible(focused_node_)
                    : GetNextVisible(focused_node_);
      else
        target = up ? GetLastVisibleNoInit() : GetFirstVisible();
      // The range shrinks when the focus moves back towards the anchor.
      if (extend && focused_node_ && target &&
          (up ? NodeBefore(range_anchor_, focused_node_)
              : NodeBefore(focused_node_, range_anchor_)))
        RemoveFromSelection(focused_node_);
      // Gives the focus a real column before the node moves, so the focus events raised below
      // carry the main column instead of NoColumn.
      if (focused_column_ == NoColumn) {
        TColumnIndex main = header_->MainColumn();
        if (header_->Columns()->IsValidColumn(main)) focused_column_ = main;
      }
      if (target)
        focus(target);
      else if (focused_node_)
        InvalidateNode(focused_node_);
      break;
    }
    default:
      break;
  }

  // Completion: the selection follows the focus.
  const bool moved = focused_node_ != old_focus;
  bool cleared = false;
  // Several selected nodes collapse to the focused one even when the focus could not move, as with
  // Home on the first row.
  if (clear_first && (moved || SelectedCount() > 1)) {
    ClearSelection();
    cleared = true;
  }
  // A move without modifiers sets a new anchor: after a plain Down to row 4, Shift+Down extends
  // from row 4.
  if (!any_shift) range_anchor_ = focused_node_;
  if (select_range && range_start && focused_node_)
    ToggleSelection(range_start, focused_node_);
  // Runs after the clearing and the range flip, so the focused node ends up selected without being
  // added twice.
  if ((cleared || moved) && focused_node_ && !Selected(focused_node_))
    AddToSelection(focused_node_);
  if (full_repaint) Invalidate();
}

// ------------------------------------------------------------------ search

void TBaseVirtualTree::StopIncrementalSearch() {
  // Called on timeout, on loss of focus, on WM_CANCELMODE and when the mode becomes isNone.
  // Clearing the last hit keeps a later search from starting at an old node.
  if (HandleAllocated()) KillTimer(Handle(), kSearchTimer);
  DoStateChange({}, {tsIncrementalSearching, tsIncrementalSearchPending});
  search_text_.clear();
  last_search_hit_ = nullptr;
}

// Steps to the next candidate and wraps round at the end; a null node means starting from the
// first or last one. Callers must bound their loops, since null comes back only when the mode
// finds no node at all.
PVirtualNode TBaseVirtualTree::SearchStep(PVirtualNode node, bool forward) {
  switch (search_mode_) {
    case isVisibleOnly:
      if (node)
        node = forward ? GetNextVisible(node) : GetPreviousVisible(node);
      if (!node) node = forward ? GetFirstVisible() : GetLastVisibleNoInit();
      return node;
    case isInitializedOnly: {
      // Only nodes the owner has initialised: the walk creates none.
      PVirtualNode run = node;
      // The bound ends the walk when no node is initialised; wrapping alone would go round
      // forever.
      for (uint64_t i = 0; i <= root_->TotalCount; ++i) {
        if (run) run = forward ? GetNextNoInit(run) : GetPreviousNoInit(run);
        if (!run) run = forward ? GetFirstNoInit() : GetLastNoInit();
        if (!run) return nullptr;
        if (run->Has(vsInitialized)) return run;
      }
      return nullptr;
    }
    default:
      if (node) node = forward ? GetNext(node) : GetPrevious(node);
      if (!node) node = forward ? GetFirst() : GetLast();
      return node;
  }
}

// Handles one typed character: picks a start node, builds the new text and walks one cycle, asking
// the owner about each node. The text, the last hit and the selection change only on a match.
void TBaseVirtualTree::IncrementalSearch(char16_t key) {
  if (HandleAllocated()) KillTimer(Handle(), kSearchTimer);
  if (search_mode_ == isNone) return;
  auto restart_timer = [this] {
    if (HandleAllocated())
      SetTimer(Handle(), kSearchTimer, search_timeout_, nullptr);
  };
  if (key == 0) {
    restart_timer();
    return;
  }
  DoStateChange({tsIncrementalSearching});
  // Characters arrive as UTF-16 code units: no code page conversion.
  const bool back = key == kBackspaceChar;
  // Backspace never empties the text: with a single character typed, the search stays on its hit
  // and only the timer starts again.
  if (back && search_text_.size() <= 1) {
    restart_timer();
    return;
  }
  PVirtualNode start = nullptr;
  if (search_start_ == ssLastHit)
    start = last_search_hit_;
  else if (search_start_ == ssFocusedNode)
    start = focused_node_;
  // A start node the mode would not visit is dropped, and SearchStep then begins at the first or
  // last node.
  if (start && search_mode_ == isInitializedOnly && !start->Has(vsInitialized))
    start = nullptr;
  if (start && search_mode_ == isVisibleOnly && !FullyVisible(start))
    start = nullptr;
  // Backspace searches against the set direction, so shortening the text leads back towards
  // earlier hits.
  const bool forward = (search_direction_ == sdForward) != back;

  auto matches = [this](PVirtualNode node, const std::u16string& text) {
    // The owner answers; it may not change the structure meanwhile.
    StructureGuard guard(this);
    return DoIncrementalSearch(node, text) == 0;
  };
  // Repeat mode: typing the one searched character again moves on to the
  // next node starting with it, unless the current one has it doubled.
  bool repeat = false;
  // With "a" typed and "a" pressed again, a current node that matches "aa" extends the text;
  // otherwise the text stays "a" and the search moves on.
  if (search_text_.size() == 1 && !back && key == search_text_[0])
    repeat = !(start && matches(start, search_text_ + key));
  std::u16string text = repeat ? search_text_
                        : back ? search_text_.substr(0, search_text_.size() - 1)
                               : search_text_ + key;

  PVirtualNode first = start;
  // When the text grows, the current node is tested first, since a hit for "a" may also match
  // "ab". A new search, a repeat or a backspace starts one step further, and the start node is
  // then reached last.
  if (search_text_.empty() || !start || repeat || back)
    first = SearchStep(start, forward);
  // One full cycle from the first candidate, whatever the tree holds; the
  // count bounds the walk even if the cycle never returns to `first`.
  PVirtualNode found = nullptr;
  uint64_t steps = 0;
  for (PVirtualNode run = first; run && steps <= root_->TotalCount; ++steps) {
    if (matches(run, text)) {
      found = run;
      break;
    }
    run = SearchStep(run, forward);
    if (run == first) break;
  }
  if (found) {
    ClearSelection();
    search_text_ = std::move(text);
    last_search_hit_ = found;
    PVirtualNode old = focused_node_;
    // The owner may refuse the focus; the hit is still selected below, and the next character
    // continues from the stored text.
    if (DoFocusNode(found, true) && focused_node_ != old)
      DoFocusChanged(focused_node_, focused_column_);
    // OnFocusChanged may have deleted the hit (the forget step clears it).
    if (last_search_hit_ == found) {
      AddToSelection(found);
      InvalidateNode(found);
    }
  } else {
    // A character without a match is not added to the text, so the user can type another one in
    // its place.
    MessageBeep(0);
  }
  restart_timer();
}

// ------------------------------------------------------------------ messages

bool TBaseVirtualTree::HandleKeyMessage(TMessage& m) {
  // True means the message is dealt with here; false lets other handlers see it.
  switch (m.Msg) {
    case WM_GETDLGCODE:
      // Tells the dialog manager to leave arrow keys and characters to the tree; Tab is claimed
      // only with want_tabs_, otherwise it moves between the controls of the form.
      m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
      if (want_tabs_) m.Result |= DLGC_WANTTAB;
      return true;
    case WM_KEYDOWN:
      // Escape first ends a header drag or width tracking, and a drag that
      // waits for the mouse to move.
      if (HandleHeaderMessage(m)) return true;
      if (m.WParam == VK_ESCAPE) DoStateChange({}, {tsOLEDragPending});
      KeyDown(m);
      m.Result = 0;
      return true;
    case WM_KEYUP:
      KeyUp(m);
      m.Result = 0;
      return true;
    case WM_CHAR:
      // The flag set by KeyDown lets one character through and is then cleared, so a character
      // whose key was used as a command does not reach the search. The base class gets WM_CHAR in
      // either case.
      if (InState(tsIncrementalSearchPending)) {
        IncrementalSearch(static_cast<char16_t>(m.WParam));
        DoStateChange({}, {tsIncrementalSearchPending});
      }
      TCustomControl::Dispatch(m);
      return true;
    case WM_TIMER:
      // Timers with another id are left to the other handlers. Stopping the search also kills the
      // timer, so it does not fire again.
      if (m.WParam != kSearchTimer) return false;
      StopIncrementalSearch();
      m.Result = 0;
      return true;
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
      // The other handlers still see these messages.
      StopIncrementalSearch();
      return false;
    default:
      return false;
  }
}

}  // namespace qs
