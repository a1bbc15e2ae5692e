// The mouse: hit testing down to the parts of a cell, focus and selection
// by complete clicks (press and release), the hot node, the timers and
// states a press leaves for the release or the next move to resolve.
#include <algorithm>

#include "vtree/VTStateScope.h"
#include "vtree/VirtualTree.h"

namespace qs {

namespace {
// Turns mouse messages into focus, selection, check, edit and drag actions. HandleMouseMessage
// updates the button states, lets the framework dispatch the message, then hit-tests the position
// and passes the result to the press, release or double-click handler. A press does at once what
// is unambiguous and leaves the rest as pending states, which the release resolves and a lost
// focus or cancelled mode partly drops. The handlers share focused_node_, selection_ and
// range_anchor_, so the order of their steps matters.
constexpr UINT_PTR kEditTimer = 2;
constexpr UINT_PTR kScrollTimer = 4;

POINT MessagePoint(LPARAM lp) {
  // The words are signed: with the mouse captured, a point left of the client area arrives as
  // 0xFFFB and must become -5, not 65531.
  return POINT{int16_t(LOWORD(lp)), int16_t(HIWORD(lp))};
}

// The message's key flags do not include Alt, so it is read from the keyboard state, where a
// negative value means pressed.
TShiftState KeysShift(WPARAM keys) {
  TShiftState s;
  if (keys & MK_SHIFT) s.Include(ssShift);
  if (keys & MK_CONTROL) s.Include(ssCtrl);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}
}  // namespace

// ------------------------------------------------------------------ focus

bool TBaseVirtualTree::DoFocusChanging(PVirtualNode old_node,
                                       PVirtualNode new_node,
                                       TColumnIndex old_column,
                                       TColumnIndex new_column) {
  bool allowed = true;
  if (OnFocusChanging)
    OnFocusChanging(this, old_node, new_node, old_column, new_column, allowed);
  return allowed;
}

void TBaseVirtualTree::DoFocusChanged(PVirtualNode node, TColumnIndex column) {
  if (OnFocusChanged) OnFocusChanged(this, node, column);
}

// ------------------------------------------------------------------ hit test

void TBaseVirtualTree::GetHitTestInfoAt(int x, int y, bool relative,
                                        THitInfo& hit) {
  // A point outside returns early with only the direction flags set, so neither a node nor a
  // column is looked up for it.
  hit = THitInfo{};
  if (x < 0) hit.HitPositions |= hpToLeft;
  // The limit is the larger of window and content, so blank space beside narrow content still
  // counts as inside: with a client width of 500 and a range of 300, x = 400 passes.
  if (x > std::max(ClientWidth(), range_x_)) hit.HitPositions |= hpToRight;
  if (y < 0) hit.HitPositions |= hpAbove;
  if (y > std::max<long long>(ClientHeight(), range_y_))
    hit.HitPositions |= hpBelow;
  if (hit.HitPositions) return;
  // Converts a client position to a content position: with offset_y_ at -200, y = 30 becomes 230.
  // Absolute positions are taken as they are.
  long long vy = relative ? y - offset_y_ : y;
  const int shift = ContentShiftX();
  int vx = relative ? x + shift : x;
  long long top = 0;
  hit.HitNode = NodeAtTop(vy, &top);
  // Drops a node that ends above the point. With top 100 and height 20, position 119 is still on
  // the node and 120 is not.
  if (top + (hit.HitNode ? hit.HitNode->NodeHeight : 0) <= vy)
    hit.HitNode = nullptr;
  TVirtualTreeColumns* columns = header_->Columns();
  int left = 0, right = 0, offset = vx;
  // The column lookup wants client coordinates, so here the shift is removed from absolute
  // positions instead of being added to relative ones. With no visible column the whole width acts
  // as a single cell.
  if (columns->GetFirstVisibleColumn() >= 0) {
    hit.HitColumn = columns->GetColumnAndBounds(
        POINT{relative ? x : x - shift, 0}, left, right, true);
    offset = (relative ? x : x - shift) - left;
  } else {
    hit.HitColumn = NoColumn;
    right = std::max(ClientWidth(), range_x_);
  }
  // The column is already set at this point, so a click below the last node still reports which
  // column it was in.
  if (!hit.HitNode) {
    hit.HitPositions |= hpNowhere;
    return;
  }
  // The parts of a cell depend on the node's states, so these must be set up first. A mere hit
  // test can therefore initialize a node.
  if (!hit.HitNode->Has(vsInitialized)) InitNode(hit.HitNode);
  // HitNode stays set although the position is hpNowhere, so callers have to look at the positions
  // as well as the node.
  if (hit.HitColumn == InvalidColumn) {
    hit.HitPositions |= hpNowhere;
    return;
  }
  hit.HitPositions |= hpOnNode;
  TAlignment alignment = columns->IsValidColumn(hit.HitColumn)
                             ? columns->Items(hit.HitColumn)->Alignment()
                             : alignment_;
  if (CellRightToLeft(hit.HitColumn))
    DetermineHitPositionRTL(hit, offset, right - left, alignment);
  else
    DetermineHitPositionLTR(hit, offset, right - left, alignment);
}

// Walks from the cell's left edge over indentation, check box, state image and normal image to the
// text, moving pos along and returning at the first part that contains the offset. Both offset and
// right are relative to the cell, so right is its width. Only the main column has an indentation
// and images.
void TBaseVirtualTree::DetermineHitPositionLTR(THitInfo& hit, int offset,
                                               int right,
                                               TAlignment alignment) {
  PVirtualNode node = hit.HitNode;
  TColumnIndex column = hit.HitColumn;
  bool main = IsMainColumn(column);
  int indent = main ? MainColumnIndent(node) : 0;
  if (offset < indent) {
    // The button takes the last indent_ pixels before the content. With an indent of 54 and
    // indent_ of 18, offsets 36 to 53 are the button and smaller ones the indentation.
    if (HasOption(toShowButtons) && node->Has(vsHasChildren) &&
        offset >= indent - static_cast<int>(indent_))
      hit.HitPositions |= hpOnButton;
    // The caller has already set hpOnNode, so it is masked out to see whether the button was hit.
    if (!(hit.HitPositions & ~hpOnNode)) hit.HitPositions |= hpOnIndent;
    return;
  }
  // In report mode the other columns keep plain hpOnNode, so a click there does not count as a
  // label hit.
  if (!main && HasOption(toReportMode)) return;
  // The margin counts as part of the check box: with indent 18, margin 4 and an image width of 16,
  // pos becomes 40 and offsets 18 to 39 hit the box.
  int pos = indent + margin_;
  if (main && UsesCheckImages() && node->CheckType != 0)
    pos += check_images_->Width() + 2;
  if (main && offset < pos) {
    hit.HitPositions = hpOnNode;
    if (node->CheckType != 0) hit.HitPositions |= hpOnCheckBox;
    return;
  }
  if (TCustomImageList* list =
          main ? NodeImageList(node, ikState, column, state_images_)
               : nullptr) {
    // The gap of 2 pixels behind an image belongs to that image.
    pos += list->Width() + 2;
    if (offset < pos) {
      hit.HitPositions |= hpOnStateImage;
      return;
    }
  }
  if (TCustomImageList* list =
          main ? NodeImageList(node, ikNormal, column, images_) : nullptr) {
    pos += list->Width() + 2;
    if (offset < pos) {
      hit.HitPositions |= hpOnNormalImage;
      return;
    }
  }
  int width = DoGetNodeWidth(node, column, nullptr);
  // Alignment matters only when the text fits; wider text fills the rest of the cell, and all of
  // it is label.
  if (width <= right - pos) {
    switch (alignment) {
      case taRightJustify:
        if (offset < right - width) {
          hit.HitPositions |= hpOnItemLeft;
          return;
        }
        break;
      case taCenter: {
        // For pos 40, right 140 and width 40, l is 70: offsets 40 to 69 lie left of the text, 70
        // to 109 on it, and those from 110 right of it.
        int l = (pos + right - width) / 2;
        if (offset < l) {
          hit.HitPositions |= hpOnItemLeft;
          return;
        }
        if (offset >= l + width) {
          hit.HitPositions |= hpOnItemRight;
          return;
        }
        break;
      }
      case taLeftJustify:
        if (offset >= pos + width) {
          hit.HitPositions |= hpOnItemRight;
          return;
        }
        break;
    }
  }
  hit.HitPositions |= hpOnLabel;
}

// ------------------------------------------------------------------ clicks

void TBaseVirtualTree::FocusNodeAndColumn(PVirtualNode node,
                                          TColumnIndex column) {
  // Kept before SetFocusedNode replaces it, so that the row losing the focus can be repainted too.
  PVirtualNode old = focused_node_;
  if (old && old != node) InvalidateNode(old);
  focused_column_ = column;
  SetFocusedNode(node);
  if (node) {
    ScrollIntoView(node, HasOption(toCenterScrollIntoView), false);
    InvalidateNode(node);
  }
}

// Works through the press in a fixed order: pending edit, running edit, button, check box,
// clearing, rectangle selection, focus, selection and drag. Several steps end the press, so moving
// one changes which later effects can still happen.
void TBaseVirtualTree::HandleMouseDown(TMessage& m, const THitInfo& hit) {
  if (InState(tsEditPending)) {
    KillTimer(Handle(), kEditTimer);
    DoStateChange({}, {tsEditPending});
  }
  // If the editor refuses to close, the click is swallowed and focus and selection stay with the
  // edited node.
  if (IsEditing() && !EndEditNode()) return;
  if (!Focused() && CanFocus()) SetFocus();
  // Remembered so that HandleMouseUp reports a column click only when the release lands in the
  // same column.
  header_->Columns()->click_index_ = hit.HitColumn;

  PVirtualNode node = hit.HitNode;
  THitPositions pos = hit.HitPositions;
  TColumnIndex new_column = focused_column_;
  bool column_changed = false;
  // Only such a press can move the column focus; otherwise new_column stays the current one.
  // Without toExtendedFocus the focus goes to the main column, wherever the row was clicked.
  if ((pos & hpOnLabel) || HasOption(toFullRowSelect) ||
      HasOption(toGridExtensions)) {
    new_column =
        HasOption(toExtendedFocus) ? hit.HitColumn : header_->MainColumn();
    if (!header_->Columns()->IsValidColumn(new_column)) new_column = NoColumn;
    column_changed = new_column != focused_column_;
  }
  bool node_changed = node != focused_node_;
  TShiftState shift = KeysShift(m.WParam);
  bool alt = shift.Contains(ssAlt);
  // Alt is removed once it is noted, so that the tests and calls below see just Shift and Ctrl.
  // With Alt held neither a label nor a cell hit is counted.
  shift.Exclude(ssAlt);
  bool shift_empty = !shift.Contains(ssShift) && !shift.Contains(ssCtrl);
  bool label_hit = !alt && (pos & (hpOnLabel | hpOnNormalImage));
  // A cell hit is a press beside the caption that still selects because whole rows or grid cells
  // react. Button and check box are excluded, as they have actions of their own.
  bool cell_hit = !alt && !label_hit && node &&
                  !(pos & (hpOnButton | hpOnCheckBox)) &&
                  (HasOption(toFullRowSelect) || HasOption(toGridExtensions));
  bool any_hit = label_hit || cell_hit;
  bool node_selected = any_hit && Selected(node);
  // A press that may become a drag selects only on release, and only if
  // no drag came of it.
  const bool drag_running = InState(tsOLEDragPending) || InState(tsOLEDragging);
  // DoDragAllowed is asked only when neither automatic mode nor a drag under way has settled the
  // matter. A press beside the caption can drag only with toFullRowDrag.
  bool drag_possible = (DragMode() == dmAutomatic || drag_running ||
                        (node && DoDragAllowed(node, new_column))) &&
                       (!cell_hit || HasOption(toFullRowDrag));

  // Expanding happens on the press and ends it, so focus and selection stay as they were.
  if ((pos & hpOnButton) && node && node->Has(vsHasChildren)) {
    ToggleNode(node);
    return;
  }
  if (pos & hpOnCheckBox) {
    // Only one check change can wait at a time, whether it was begun by mouse or by keyboard.
    if (!InState(tsMouseCheckPending) && !InState(tsKeyCheckPending) && node &&
        !node->Has(vsDisabled)) {
      TCheckState next = DetermineNextCheckState(
          node->CheckType, static_cast<TCheckState>(node->CheckState));
      if (DoChecking(node, next)) {
        // The new state is only noted here; the release applies it, and only over the same node.
        // Until then an even state shows as the next odd one, for example 2 as 3.
        DoStateChange({tsMouseCheckPending});
        pending_check_node_ = node;
        pending_check_state_ = next;
        // The pressed look of the current state.
        if (node->CheckState % 2 == 0)
          node->CheckState = static_cast<uint8_t>(node->CheckState + 1);
        InvalidateNode(node);
      }
    }
    return;
  }
  // A plain click, or any click on an empty selection, fixes the level a
  // constrained selection keeps to.
  if ((root_->ChildCount > 0 && shift_empty) || selection_.empty()) {
    // A press on empty space takes the level of the last visible node; an empty tree gives -1.
    PVirtualNode at = node ? node : GetLastVisibleNoInit();
    selection_level_ = at ? static_cast<int>(GetNodeLevel(at)) : -1;
  }
  // A press on one node of a multi-selection may drag all of them: the
  // others go on release if no drag starts.
  if (HasOption(toMultiSelect) && shift_empty && any_hit && drag_possible &&
      node_selected)
    DoStateChange({tsClearPending});
  bool right_down = m.Msg == WM_RBUTTONDOWN;
  // A right press with a PopupMenu does not count, so a multi-selection stays whole for the menu
  // to act on.
  bool select_on_press = !drag_possible && !(right_down && PopupMenu());
  // True for a plain press on nothing, or for a hit that starts a new selection. A plain press on
  // an unselected label clears at once; on one of three selected nodes that may be dragged it does
  // not, and tsClearPending does it later. Without toMultiSelect, Ctrl and Shift do not prevent
  // clearing.
  bool direct_clear = (HasOption(toMultiSelect) && !any_hit &&
                       !HasOption(toFullRowDrag) && shift_empty) ||
                      (any_hit && (!node_selected || select_on_press) &&
                       (shift_empty || !HasOption(toMultiSelect)));
  if (direct_clear) {
    if (node && (Selected(node) || (alt && IsMainColumn(hit.HitColumn)))) {
      // If the node is already the only one selected, there is nothing to change.
      if (SelectedCount() > 1 || !Selected(node)) {
        ClearSelection();
        AddToSelection(node);
        InvalidateNode(node);
      }
    } else {
      ClearSelection();
    }
  }
  // A press beside the captions may start a rectangle selection once the
  // mouse moves.
  if (!HasOption(toDisableDrawSelection) && !label_hit &&
      !HasOption(toFullRowDrag) && HasOption(toMultiSelect)) {
    StartDrawSelection(MessagePoint(m.LParam), shift);
    // A press that hit no cell ends here without moving the focus. A cell hit goes on, so it can
    // select and also start a rectangle.
    if (!cell_hit) {
      last_click_pos_ = MessagePoint(m.LParam);
      return;
    }
  }
  // Editing needs a plain press on a cell that was focused and selected before it, so the first
  // click on a node only selects it. The release starts the delay.
  if (Focused() && ((pos & hpOnLabel) || HasOption(toGridExtensions)) &&
      (pos & hpOnNode) && node && Selected(node) && !node_changed &&
      !column_changed && shift_empty)
    DoStateChange({tsEditPending});
  last_click_pos_ = MessagePoint(m.LParam);
  if (!label_hit && !cell_hit) return;
  // A veto by OnFocusChanging ends the press before the focus moves or a drag begins.
  if (!DoFocusChanging(focused_node_, node, focused_column_, new_column))
    return;
  if (node_changed || column_changed) FocusNodeAndColumn(node, new_column);
  if (HasOption(toMultiSelect) && !shift_empty) {
    HandleClickSelection(node, shift, drag_possible);
  } else {
    // A plain click sets the anchor from which a later Shift-click extends.
    if (shift_empty) range_anchor_ = node;
    if (!Selected(node)) {
      AddToSelection(node);
      InvalidateNode(node);
    }
  }
  // Reported after the selection step, so the handler sees the selection as this press left it.
  if (node_changed || column_changed)
    DoFocusChanged(focused_node_, focused_column_);
  // The drag starts once the mouse moves far enough (HandleMouseMove).
  if (drag_possible && any_hit &&
      (InState(tsLeftButtonDown) || InState(tsMiddleButtonDown) ||
       InState(tsRightButtonDown)))
    BeginDrag(false);
}

// Ctrl toggles one node, Shift replaces the selection by the range from the anchor, and both
// together add that range to it. Ranges redraw the whole tree because many rows may change.
void TBaseVirtualTree::HandleClickSelection(PVirtualNode node,
                                            TShiftState shift,
                                            bool drag_pending) {
  bool ctrl = shift.Contains(ssCtrl), shft = shift.Contains(ssShift);
  if (ctrl && shft) {
    SelectRange(range_anchor_, node, true);
    Invalidate();
  } else if (ctrl) {
    // With a drag possible the toggle waits for the release.
    if (drag_pending)
      DoStateChange({tsToggleFocusedSelection});
    else if (Selected(node))
      RemoveFromSelection(node);
    else
      AddToSelection(node);
    // The anchor stays on the Ctrl-clicked node even when it was deselected.
    if (!HasOption(toSiblingSelectConstraint)) range_anchor_ = node;
    InvalidateNode(node);
  } else if (shft) {
    // Without an earlier click the range starts at the first node.
    if (!range_anchor_) range_anchor_ = GetFirst();
    SelectRange(range_anchor_, node, false);
    Invalidate();
  } else if (!Selected(node)) {
    AddToSelection(node);
    InvalidateNode(node);
    range_anchor_ = node;
  }
}

// Selects the visible nodes between two ends given in either order. In rows A to E with anchor B,
// a Shift-click on D selects B, C and D; another on A then leaves A and B, because the anchor is
// kept.
void TBaseVirtualTree::SelectRange(PVirtualNode start, PVirtualNode end,
                                   bool add_only) {
  if (!end) {
    Assertion("EndNode must not be nil!");
    return;
  }
  if (!start) start = GetFirst();
  // A start hidden under a collapsed parent has no row to begin from, so the nearest visible node
  // before it takes its place.
  if (start && !FullyVisible(start)) {
    PVirtualNode prev = GetPreviousVisible(start);
    start = prev ? prev : GetFirst();
  }
  if (!start) return;
  PVirtualNode anchor = range_anchor_;
  // Order the two by their rows: the shown tops compare as positions.
  if (VisibleNodeTop(end) < VisibleNodeTop(start)) std::swap(start, end);
  if (!add_only && !selection_.empty()) {
    // The flag on each node and the list describe the same selection, so both have to be cleared
    // together.
    for (PVirtualNode n : selection_) n->Clear(vsSelected);
    selection_.clear();
  }
  std::vector<PVirtualNode> nodes;
  for (PVirtualNode run = start; run; run = GetNextVisible(run)) {
    nodes.push_back(run);
    if (run == end) break;
  }
  AddToSelection(nodes);
  // Puts the anchor back if the new selection contains it, so the next range starts from the same
  // node whatever the call above did to it.
  if (anchor && Selected(anchor)) range_anchor_ = anchor;
}

void TBaseVirtualTree::HandleMouseUp(TMessage& m, const THitInfo& hit) {
  // Another window may hold the capture by now; it is released only if it is still the tree's.
  if (GetCapture() == Handle()) ReleaseCapture();
  if (InState(tsVCLDragPending)) return;
  EndDrawSelection();
  // No drag came of the press, so the multi-selection shrinks to the focused node: with A, B and C
  // selected, a click on B leaves B. The node to keep is determined before clearing, since
  // Selected would be false afterwards.
  if (InState(tsClearPending)) {
    PVirtualNode keep =
        focused_node_ && Selected(focused_node_) ? focused_node_ : nullptr;
    ClearSelection();
    if (keep) AddToSelection(keep);
  }
  // The delayed Ctrl toggle, done only if the release is on the focused node, which is the one the
  // press focused.
  if (InState(tsToggleFocusedSelection) && hit.HitNode == focused_node_ &&
      hit.HitNode) {
    if (Selected(hit.HitNode))
      RemoveFromSelection(hit.HitNode);
    else
      AddToSelection(hit.HitNode);
    InvalidateNode(hit.HitNode);
  }
  // Dropped whether or not they were acted on, so that they do not affect the next click.
  DoStateChange({}, {tsToggleFocusedSelection, tsClearPending, tsDrawSelPending,
                     tsOLEDragging, tsOLEDragPending});
  StopAutoScroll();
  if (InState(tsMouseCheckPending)) {
    DoStateChange({}, {tsMouseCheckPending});
    PVirtualNode node = pending_check_node_;
    // Emptied before the check change sends its notifications, so no stale pointer remains if a
    // handler changes the tree.
    pending_check_node_ = nullptr;
    if (node) {
      // Back to the unpressed look first: the change then moves on from
      // the state the user saw.
      if (node->CheckState % 2 == 1)
        node->CheckState = static_cast<uint8_t>(node->CheckState - 1);
      // The release may be anywhere on the same node; over another node the change is abandoned
      // and only the pressed look goes away.
      if (hit.HitNode == node && (hit.HitPositions & hpOnNode))
        SetCheckStateAndNotify(node, pending_check_state_);
      InvalidateNode(node);
    }
  }
  TVirtualTreeColumns* columns = header_->Columns();
  if (columns->click_index_ >= 0 && columns->click_index_ == hit.HitColumn)
    DoColumnClick(hit.HitColumn, KeysShift(m.WParam));
  if (InState(tsEditPending)) {
    if (hit.HitNode && hit.HitNode == focused_node_ &&
        (hit.HitPositions & hpOnNode) &&
        CanEdit(focused_node_, hit.HitColumn)) {
      edit_column_ = focused_column_;
      // The delay leaves time for a second click: HandleMouseDblClick stops the timer and clears
      // the state, so a double click does not open the editor.
      SetTimer(Handle(), kEditTimer, edit_delay_, nullptr);
    } else {
      DoStateChange({}, {tsEditPending});
    }
  }
}

void TBaseVirtualTree::HandleMouseDblClick(TMessage& m, const THitInfo& hit) {
  if (InState(tsEditPending)) {
    KillTimer(Handle(), kEditTimer);
    DoStateChange({}, {tsEditPending});
  }
  if (IsEditing() && !EndEditNode()) return;
  TVirtualTreeColumns* columns = header_->Columns();
  // click_index_ still holds the column of the first press, so a double click spread over two
  // columns is not reported.
  if (hit.HitColumn == columns->click_index_)
    DoColumnDblClick(hit.HitColumn, KeysShift(m.WParam));
  PVirtualNode node = hit.HitNode;
  if (!node) return;
  // The second click of a fast pair arrives as a double click. Treating it as a press lets its
  // release complete another check change.
  if (hit.HitPositions & hpOnCheckBox) {
    HandleMouseDown(m, hit);
    return;
  }
  // The first press on the button has already toggled the node, so two fast clicks on it bring
  // back the original state.
  if ((hit.HitPositions & hpOnButton) ||
      (HasOption(toToggleOnDblClick) &&
       ((hit.HitPositions & (hpOnLabel | hpOnNormalImage | hpOnStateImage)) ||
        HasOption(toFullRowSelect))))
    ToggleNode(node);
}

void TBaseVirtualTree::DoGetCursor(TCursor& cursor) {
  if (OnGetCursor) OnGetCursor(this, cursor);
}

void TBaseVirtualTree::DoHotChange(PVirtualNode old_node,
                                   PVirtualNode new_node) {
  if (OnHotChange) OnHotChange(this, old_node, new_node);
}

void TBaseVirtualTree::DoColumnDblClick(TColumnIndex column,
                                        TShiftState shift) {
  if (OnColumnDblClick) OnColumnDblClick(this, column, shift);
}

// Finds the node under the mouse and signals a change only when it differs from the last one;
// hot_column_ is updated in either case. Without toFullRowSelect only the label and the check box
// make a node hot.
void TBaseVirtualTree::UpdateHotTrack(int x, int y) {
  THitInfo hit;
  GetHitTestInfoAt(x, y, true, hit);
  PVirtualNode node = hit.HitNode;
  if (!(hit.HitPositions & (hpOnLabel | hpOnCheckBox)) &&
      !HasOption(toFullRowSelect))
    node = nullptr;
  hot_column_ = hit.HitColumn;
  if (node == hot_node_) return;
  PVirtualNode old = hot_node_;
  // Set before the event, so a handler that reads the hot node sees the new one.
  hot_node_ = node;
  DoHotChange(old, node);
  if (HasOption(toHotTrack)) {
    if (old) InvalidateNode(old);
    if (node) InvalidateNode(node);
  }
}

bool TBaseVirtualTree::HandleMouseMessage(TMessage& m) {
  // The shared path of the button messages. The framework's dispatch comes first and may run
  // handlers, so the hit test is taken afterwards on the nodes as they are then, and skipped if
  // the tree is being destroyed.
  auto run =
      [&](TVirtualTreeState state, bool select,
          void (TBaseVirtualTree::*handler)(TMessage&, const THitInfo&)) {
        TCustomControl::Dispatch(m);
        if (!select || ComponentState().Contains(csDestroying)) return;
        POINT p = MessagePoint(m.LParam);
        THitInfo hit;
        GetHitTestInfoAt(p.x, p.y, true, hit);
        (this->*handler)(m, hit);
        (void)state;
      };
  bool header_busy = header_->States() &
                     (hsColumnTracking | hsColumnTrackPending | hsDragging);
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
      // Set before the handler runs, because HandleMouseDown begins a drag only while a button
      // state is present.
      DoStateChange({tsLeftButtonDown});
      run(tsLeftButtonDown, true, &TBaseVirtualTree::HandleMouseDown);
      return true;
    case WM_LBUTTONUP:
      DoStateChange({}, {tsLeftButtonDown});
      run(tsLeftButtonDown, true, &TBaseVirtualTree::HandleMouseUp);
      return true;
    case WM_LBUTTONDBLCLK: {
      StateScope double_click(this, {tsLeftDblClick});
      run(tsLeftDblClick, true, &TBaseVirtualTree::HandleMouseDblClick);
      return true;
    }
    case WM_RBUTTONDOWN:
      // While a header column is being dragged or resized, the right button does nothing here.
      if (header_busy) return true;
      DoStateChange({tsRightButtonDown});
      run(tsRightButtonDown, HasOption(toRightClickSelect),
          &TBaseVirtualTree::HandleMouseDown);
      return true;
    case WM_RBUTTONUP:
      if (header_busy) return true;
      DoStateChange({}, {tsRightButtonDown});
      run(tsRightButtonDown, HasOption(toRightClickSelect),
          &TBaseVirtualTree::HandleMouseUp);
      return true;
    // The middle button: VTPanning.cpp.
    case WM_MOUSEMOVE:
      // A header action keeps receiving the moves even when the mouse has wandered over the rows.
      if (header_->States() & (hsColumnTracking | hsColumnTrackPending |
                               hsDragPending | hsDragging))
        return HandleHeaderMessage(m);
      HandleMouseMove(m);
      return true;
    case WM_TIMER:
      // Other timers, the edit delay among them, are left to the caller.
      if (m.WParam != kScrollTimer) return false;
      HandleScrollTimer();
      return true;
    case CM_MOUSELEAVE:
      // Wheel panning and scrolling go on while the mouse is outside, so their scrolling must not
      // be stopped here.
      if (!InState(tsWheelPanning) && !InState(tsWheelScrolling))
        StopAutoScroll();
      if (hot_node_) {
        PVirtualNode old = hot_node_;
        // Cleared before the event, so the handler already finds no hot node.
        hot_node_ = nullptr;
        DoHotChange(old, nullptr);
        InvalidateNode(old);
      }
      header_->Columns()->hover_index_ = NoColumn;
      header_->Columns()->down_index_ = NoColumn;
      TCustomControl::Dispatch(m);
      return true;
    case WM_CANCELMODE:
      // The system has ended mouse tracking and a release may not follow, so everything that waits
      // for one is undone here.
      KillTimer(Handle(), kEditTimer);
      StopAutoScroll();
      EndDrawSelection();
      DoStateChange({}, {tsClearPending, tsEditPending, tsOLEDragPending,
                         tsVCLDragPending});
      TCustomControl::Dispatch(m);
      return true;
    case WM_KILLFOCUS:
      TCustomControl::Dispatch(m);
      KillTimer(Handle(), kEditTimer);
      StopAutoScroll();
      // The release may go to another window, so the button states are dropped too; otherwise a
      // later move would look like one with a button held.
      DoStateChange({},
                    {tsEditPending, tsLeftButtonDown, tsMiddleButtonDown,
                     tsRightButtonDown, tsOLEDragPending, tsVCLDragPending});
      Invalidate();
      return true;
    case WM_SETCURSOR: {
      // The header had its say; over the rows the hot node may show its
      // own cursor, and the owner the last word. A global cursor of the
      // screen stays.
      if (reinterpret_cast<HWND>(m.WParam) != Handle() ||
          LOWORD(m.LParam) != HTCLIENT ||
          ComponentState().Contains(csDesigning) || InState(tsWheelPanning) ||
          InState(tsWheelScrolling) || !Screen || Screen->Cursor() != crDefault)
        return false;
      // The hot cursor is used only with toHotTrack, over a hot node and when one is set;
      // otherwise the control's own applies. OnGetCursor can still replace either.
      TCursor cursor = HasOption(toHotTrack) && hot_node_ &&
                               presentation_.hot_cursor != crDefault
                           ? presentation_.hot_cursor
                           : Cursor();
      DoGetCursor(cursor);
      ::qs::SetCursor(Screen->Cursors(cursor));
      // A nonzero result tells the system that the cursor is set and no further handling is
      // needed.
      m.Result = 1;
      return true;
    }
    case WM_SETFOCUS:
      TCustomControl::Dispatch(m);
      // A ghosted tree without a selection looks the same focused.
      if (!selection_.empty() || !HasOption(toGhostedIfUnfocused)) Invalidate();
      return true;
    default:
      return false;
  }
}

}  // namespace qs
