// Rectangle selection (the rubber band drawn from a press on empty space),
// the mouse moves that drive it, the release that ends it, and auto scroll
// near or beyond the window's edges while it runs.
//
// Rectangles are kept in tree coordinates (client x less the horizontal
// offset, client y less the vertical offset), so they stay attached to the
// rows while the tree scrolls under them.
//
// Cost: a move examines the rows between the two rectangles' tops and
// bottoms; when the left and right edges did not change (the usual move
// along a column), only the rows of the two bands where the tops and the
// bottoms differ, so a move that adds one row examines about one row
// whatever the size of the tree or the rectangle.
#include <algorithm>
#include <cstdlib>

#include "platform/framework/Forms.h"
#include "vtree/VirtualTree.h"

namespace qs {

namespace {
// One timer ID serves both phases of auto scroll: DoAutoScroll arms it with the delay, and
// HandleScrollTimer arms it again under the same ID with the interval, which replaces the first
// period instead of adding a second timer.
constexpr UINT_PTR kScrollTimer = 4;
// Lines scrolled per auto-scroll step, as the scroll bars' line steps.

bool IsEmpty(const TSelectionRect& r) {
  // Expects a normalized rectangle; one dragged up or to the left would count as empty here
  // although it covers an area.
  return r.right <= r.left || r.bottom <= r.top;
}
}  // namespace

// The stored rectangle keeps the press point in left/top and the mouse in right/bottom, so it can
// be inside out. Press at (50, 80), mouse at (10, 20): the copy returned is 10, 20, 50, 80. The
// original must stay as it is, or the next move would lose its fixed corner.
TSelectionRect TSelectionRect::Normalized() const {
  TSelectionRect r = *this;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// Undoes the conversion made in StartDrawSelection: the shift is taken off x and the negative
// vertical offset is added to y. With offset_y_ = -300, tree y 320 becomes client y 20. The
// vertical values are clamped to 2^30 either way because a RECT holds 32-bit numbers while tree
// heights are 64-bit.
RECT TBaseVirtualTree::SelectionRectToClient(const TSelectionRect& r) {
  TSelectionRect n = r.Normalized();
  auto clip = [](long long v) {
    return static_cast<LONG>(std::clamp<long long>(v, -(1 << 30), 1 << 30));
  };
  const int shift = ContentShiftX();
  return RECT{n.left - shift, clip(n.top + offset_y_), n.right - shift,
              clip(n.bottom + offset_y_)};
}

// Used twice: as the time the mouse must stay near an edge inside the window before a direction
// counts, and as the timer's first period.
void TBaseVirtualTree::SetAutoScrollDelay(unsigned value) {
  auto_scroll_delay_ = value;
}

// An interval of 0 is raised to 1 ms.
void TBaseVirtualTree::SetAutoScrollInterval(unsigned value) {
  auto_scroll_interval_ = std::max(1u, value);
}

void TBaseVirtualTree::SetDrawSelectionMode(TVTDrawSelectionMode value) {
  draw_selection_mode_ = value;
}

// Panning or scrolling with the wheel button goes ahead whatever the option says and even while a
// node is edited.
bool TBaseVirtualTree::CanAutoScroll() {
  if (InState(tsWheelPanning) || InState(tsWheelScrolling)) return true;
  return HasOption(toAutoScroll) && !IsEditing();
}

// Enters the pending state with a rectangle of no size at the press point. HandleMouseMove turns
// it into a running selection once the mouse has gone far enough. The capture keeps the moves
// coming when the mouse leaves the window.
void TBaseVirtualTree::StartDrawSelection(POINT client_point,
                                          TShiftState shift) {
  SetCapture(Handle());
  DoStateChange({tsDrawSelPending});
  // The keys are those held at the press; letting go of Ctrl during the drag does not change how
  // rows are selected.
  draw_selection_shift_ = shift;
  long long y = client_point.y - offset_y_;
  int x = client_point.x + ContentShiftX();
  new_selection_rect_ = TSelectionRect{x, y, x, y};
  // The empty predecessor makes the first comparison take in the whole new rectangle.
  old_selection_rect_ = TSelectionRect{};
}

// Moves the free corner to a client point and tells whether the rectangle now differs from its
// predecessor. The press corner in left/top is not touched. Call it before HandleDrawSelection,
// which works from the two stored rectangles.
bool TBaseVirtualTree::CalculateSelectionRect(int x, int y) {
  // While the selection is still pending the old rectangle stays empty, so rows covered before the
  // threshold was passed are not missed by the first HandleDrawSelection.
  if (InState(tsDrawSelecting)) old_selection_rect_ = new_selection_rect_;
  TSelectionRect& r = new_selection_rect_;
  // The corner may go as far as the larger of content and window: with 100 pixels of rows in a
  // client height of 300, the band can still be drawn down to 300.
  int max_x = std::max(range_x_, ClientWidth());
  long long max_y = std::max<long long>(range_y_, ClientHeight());
  r.right = std::clamp(x + ContentShiftX(), 0, max_x);
  r.bottom = std::clamp<long long>(y - offset_y_, 0, max_y);
  return old_selection_rect_ != new_selection_rect_;
}

// Finds the main column's horizontal extent and alignment and hands them on with both rectangles.
// The point is not used. The result is true when a row changed sides, which callers answer with a
// full repaint.
bool TBaseVirtualTree::HandleDrawSelection(int /*x*/, int /*y*/) {
  // HandleMouseMove must set tsDrawSelecting before it calls; a selection that is still pending
  // collects nothing.
  if (root_->TotalCount <= 1 || !InState(tsDrawSelecting)) return false;
  TSelectionRect old_rect = old_selection_rect_.Normalized();
  TSelectionRect new_rect = new_selection_rect_.Normalized();
  TVirtualTreeColumns* columns = header_->Columns();
  TColumnIndex main = header_->MainColumn();
  TAlignment alignment = alignment_;
  if (columns->IsValidColumn(main))
    alignment = columns->Items(main)->Alignment();
  int node_left = 0, node_right = 0;
  if (columns->Count() > 0 && columns->IsValidColumn(main)) {
    node_left = columns->Items(main)->Left();
    node_right = node_left + columns->Items(main)->Width();
  } else {
    // Without a valid main column a row's node area runs over the full content or client width,
    // whichever is larger.
    main = NoColumn;
    node_right = std::max(ClientWidth(), range_x_);
  }
  if (CellRightToLeft(main))
    return CollectSelectedNodesRTL(main, node_left, node_right, alignment,
                                   old_rect, new_rect);
  return CollectSelectedNodesLTR(main, node_left, node_right, alignment,
                                 old_rect, new_rect);
}

bool TBaseVirtualTree::CollectSelectedNodesLTR(TColumnIndex main_column,
                                               int node_left, int node_right,
                                               TAlignment alignment,
                                               const TSelectionRect& old_rect,
                                               const TSelectionRect& new_rect) {
  return CollectSelectedNodes(false, main_column, node_left, node_right,
                              alignment, old_rect, new_rect);
}

bool TBaseVirtualTree::CollectSelectedNodesRTL(TColumnIndex main_column,
                                               int node_left, int node_right,
                                               TAlignment alignment,
                                               const TSelectionRect& old_rect,
                                               const TSelectionRect& new_rect) {
  return CollectSelectedNodes(true, main_column, node_left, node_right,
                              alignment, old_rect, new_rect);
}

// Walks the visible rows in the affected spans, tests each caption box against the old and the new
// rectangle, and gathers the rows whose answer differs. Selection flags and the selection list are
// changed after the walk, so the tests all see the state from before this move. Returns true when
// a row changed sides, even if its selected flag already had the wanted value.
bool TBaseVirtualTree::CollectSelectedNodes(bool rtl, TColumnIndex main_column,
                                            int node_left, int node_right,
                                            TAlignment alignment,
                                            const TSelectionRect& old_rect,
                                            const TSelectionRect& new_rect) {
  // A rectangle without area holds no row: the first rectangle of a drag
  // (whose predecessor is the empty one) selects what it covers, and a
  // rectangle dragged straight down selects nothing until it gains width.
  bool old_empty = IsEmpty(old_rect), new_empty = IsEmpty(new_rect);
  if (old_empty && new_empty) return false;
  // The vertical spans to examine, top down, not overlapping.
  std::vector<std::pair<long long, long long>> spans;
  // With equal side edges a row between the bands has the same answer for both rectangles. If the
  // bottom goes from 100 to 118 and the top stays, the one span is 100 to 118.
  if (!old_empty && !new_empty && old_rect.left == new_rect.left &&
      old_rect.right == new_rect.right) {
    // Only rows crossing a band between the tops or between the bottoms
    // can change sides.
    std::pair<long long, long long> a{std::min(old_rect.top, new_rect.top),
                                      std::max(old_rect.top, new_rect.top)};
    std::pair<long long, long long> b{
        std::min(old_rect.bottom, new_rect.bottom),
        std::max(old_rect.bottom, new_rect.bottom)};
    if (a.first != a.second) spans.push_back(a);
    if (b.first != b.second) {
      // The bands overlap when the rectangles lie apart: 10 to 20 and then 30 to 40 gives the
      // bands 10 to 30 and 20 to 40, merged here into 10 to 40 so that no row is walked twice.
      if (!spans.empty() && b.first <= spans.back().second)
        spans.back().second = std::max(spans.back().second, b.second);
      else
        spans.push_back(b);
    }
  } else {
    // The sides moved, so any row of either rectangle may change: one span covers both. An empty
    // rectangle adds no bounds of its own.
    long long min_y = new_empty   ? old_rect.top
                      : old_empty ? new_rect.top
                                  : std::min(old_rect.top, new_rect.top);
    long long max_y = new_empty   ? old_rect.bottom
                      : old_empty ? new_rect.bottom
                                  : std::max(old_rect.bottom, new_rect.bottom);
    spans.push_back({min_y, max_y});
  }

  // With Ctrl a row is toggled each time it changes sides, so a row that the band takes in and
  // then leaves gets its earlier state back.
  bool switch_mode = draw_selection_shift_.Contains(ssCtrl);
  bool auto_span = header_->Columns()->Count() > 0 &&
                   HasOption(toAutoSpanColumns) && main_column >= 0;
  // In simple mode the horizontal position of the caption does not matter; a row counts as soon as
  // the band crosses its height.
  bool simple = HasOption(toSimpleDrawSelection);
  TVirtualTreeColumns* columns = header_->Columns();
  std::vector<PVirtualNode> to_add, to_remove;
  bool changed = false;
  PVirtualNode last_done = nullptr;

  auto inside = [&](const TSelectionRect& r, bool empty, int text_left,
                    int text_right, long long top, long long next_top) {
    // Vertically, touching is not enough: a row from 20 to 40 is outside a rectangle that starts
    // at 40. Horizontally it is: a caption ending at 50 is inside a rectangle whose left edge is
    // 50.
    if (empty) return false;
    if (simple) return r.top < next_top && top < r.bottom;
    return text_right >= r.left && text_left <= r.right && next_top > r.top &&
           top < r.bottom;
  };
  // A row that changed sides is selected or unselected.
  auto note = [&](PVirtualNode node, bool in_old, bool in_new) {
    if (in_old == in_new) return;
    changed = true;
    // Toggling reads the flag as it was before the move, since flags are not written until the
    // walk is over.
    bool select = switch_mode ? !node->Has(vsSelected) : in_new;
    if (select)
      to_add.push_back(node);
    else if (node->Has(vsSelected))
      to_remove.push_back(node);
  };

  for (auto [min_y, max_y] : spans) {
    long long top = 0;
    // Yields the row at min_y together with that row's own top, which can lie above min_y; the
    // loop adds heights from there.
    PVirtualNode node = NodeAtTop(min_y, &top);
    // A row reaching into two spans is examined once.
    if (node && node == last_done) {
      // Noting the row again would put it into the lists a second time, because its flag has not
      // changed yet.
      top += node->NodeHeight;
      node = GetNextVisible(node);
    }
    while (node && top <= max_y) {
      // Comes before the height and the caption width are read, so that both are taken from an
      // initialised row.
      if (!node->Has(vsInitialized)) InitNode(node);
      long long next_top = top + node->NodeHeight;
      if (rtl) {
        // The mirror image: the content ends at the right, the caption
        // box reaches left to the node area's edge or, spanning, over the
        // empty right-to-left columns before it.
        int text_right = node_right - ContentOffset(node, main_column);
        int left = node_left;
        if (auto_span) {
          // Stops at the first cell to the left that has content or at a left-to-right column; the
          // caption cannot spread past it.
          for (TColumnIndex c = columns->GetPreviousVisibleColumn(main_column);
               c >= 0 && DoGetCellIsEmpty(node, c) &&
               columns->Items(c)->UseRightToLeftReading();
               c = columns->GetPreviousVisibleColumn(c))
            left = columns->Items(c)->Left();
        }
        int text_left = left;
        if (!simple) {
          int width = DoGetNodeWidth(node, main_column, nullptr);
          // The mirror of the left-to-right test below: for a right-justified caption, narrowing
          // matters just when its right edge lies beyond the right edge of one of the rectangles.
          if ((text_right > old_rect.right || text_right > new_rect.right ||
               alignment != taRightJustify) &&
              width < text_right - left) {
            switch (alignment) {
              case taRightJustify:
                text_left = text_right - width;
                break;
              case taCenter:
                text_left = (left + text_right - width) / 2;
                text_right = text_left + width;
                break;
              case taLeftJustify:
                text_right = left + width;
                break;
            }
          }
        }
        bool in_old =
            inside(old_rect, old_empty, text_left, text_right, top, next_top);
        bool in_new =
            inside(new_rect, new_empty, text_left, text_right, top, next_top);
        note(node, in_old, in_new);
        // Remembered for the next span, which may begin inside this same row.
        last_done = node;
        top = next_top;
        node = GetNextVisible(node);
        continue;
      }
      int text_left = node_left + ContentOffset(node, main_column);
      int right = node_right;
      if (auto_span) {
        // An empty neighbour lends its room to the caption: with the main column from 0 to 100 and
        // an empty column from 100 to 180, right becomes 180. A filled cell or a right-to-left
        // column ends the walk.
        for (TColumnIndex c = columns->GetNextVisibleColumn(main_column);
             c >= 0 && DoGetCellIsEmpty(node, c) &&
             !columns->Items(c)->UseRightToLeftReading();
             c = columns->GetNextVisibleColumn(c))
          right = columns->Items(c)->Left() + columns->Items(c)->Width();
      }
      int text_right = right;
      if (!simple) {
        int width = DoGetNodeWidth(node, main_column, nullptr);
        // A left-justified caption that starts at or right of both rectangles' left edges gives
        // the same answer whatever its width, so the full box will do. A caption as wide as the
        // room, or wider, keeps the full box too.
        if ((text_left < old_rect.left || text_left < new_rect.left ||
             alignment != taLeftJustify) &&
            width < right - text_left) {
          switch (alignment) {
            case taLeftJustify:
              text_right = text_left + width;
              break;
            case taCenter:
              // With 20 to 100 free and a width of 40, the caption lies from (20 + 100 - 40) / 2 =
              // 40 to 80.
              text_left = (text_left + right - width) / 2;
              text_right = text_left + width;
              break;
            case taRightJustify:
              text_left = right - width;
              break;
          }
        }
      }
      bool in_old =
          inside(old_rect, old_empty, text_left, text_right, top, next_top);
      bool in_new =
          inside(new_rect, new_empty, text_left, text_right, top, next_top);
      note(node, in_old, in_new);
      last_done = node;
      top = next_top;
      node = GetNextVisible(node);
    }
  }
  if (!changed) return false;
  if (!to_remove.empty()) {
    // The flags are cleared first because the sweep below finds the rows to drop by them.
    for (PVirtualNode n : to_remove) {
      n->Clear(vsSelected);
      // A row that is no longer selected must not stay the anchor of a range.
      if (range_anchor_ == n) range_anchor_ = nullptr;
    }
    // The list is kept ordered by node pointer, so a single row is found by binary search. Several
    // rows are taken out in one pass, which relies on each remaining entry having vsSelected set.
    if (to_remove.size() == 1) {
      auto it = std::lower_bound(selection_.begin(), selection_.end(),
                                 to_remove.front());
      if (it != selection_.end() && *it == to_remove.front())
        selection_.erase(it);
    } else {
      std::erase_if(selection_,
                    [](PVirtualNode n) { return !n->Has(vsSelected); });
    }
  }
  // The rows are repainted by the caller, which knows the rectangles.
  if (!to_add.empty()) MergeIntoSelection(to_add, false);
  // Called once for the whole batch, after both removals and additions; null because no single
  // node stands for the change.
  Change(nullptr);
  return true;
}

// ------------------------------------------------------------------ moves

void TBaseVirtualTree::InvalidateSelectionRects() {
  // For moves that change no row: the old frame has to be wiped and the new one drawn, so the area
  // spanning both is repainted.
  RECT a = SelectionRectToClient(old_selection_rect_);
  RECT b = SelectionRectToClient(new_selection_rect_);
  RECT u;
  UnionRect(&u, &a, &b);
  // The frame is one pixel wide on each side of the rectangle.
  InflateRect(&u, 1, 1);
  InvalidateRect(Handle(), &u, FALSE);
}

// Takes the mouse through its states in a fixed order: pending band, wheel button, pending drag,
// auto scroll, and last either hot tracking or the running band. The first and third end the
// handling when they apply.
void TBaseVirtualTree::HandleMouseMove(TMessage& m) {
  // The halves are read as signed numbers, since under capture the mouse can be left of or above
  // the window: 0xFFF6 means -10.
  POINT p{int16_t(LOWORD(m.LParam)), int16_t(HIWORD(m.LParam))};
  int threshold = Mouse ? Mouse->DragThreshold() : 5;
  if (InState(tsDrawSelPending)) {
    if (CalculateSelectionRect(p.x, p.y)) {
      RECT r = SelectionRectToClient(new_selection_rect_);
      InflateRect(&r, 1, 1);
      InvalidateRect(Handle(), &r, FALSE);
      UpdateWindow(Handle());
    }
    TSelectionRect n = new_selection_rect_.Normalized();
    // Either direction is enough, and the distance must exceed the threshold: with 5, a band 5
    // pixels wide stays pending and one of 6 starts.
    if (n.right - n.left > threshold || n.bottom - n.top > threshold) {
      // The clearing put off at the press happens now, before rows are collected; done later it
      // would wipe out what the band has just selected.
      if (InState(tsClearPending)) {
        DoStateChange({}, {tsClearPending});
        ClearSelection();
      }
      DoStateChange({tsDrawSelecting}, {tsDrawSelPending});
      focused_column_ = header_->MainColumn();
      if (HandleDrawSelection(p.x, p.y)) Invalidate();
    }
    return;
  }
  // Moving far enough leaves tsWheelPanning on its own; the offset then follows the distance from
  // the press.
  if (InState(tsWheelPanning) && InState(tsWheelScrolling) &&
      (std::abs(p.x - last_click_pos_.x) >= threshold ||
       std::abs(p.y - last_click_pos_.y) >= threshold))
    DoStateChange({}, {tsWheelScrolling});
  // A pending drag starts from the press once the mouse went far enough.
  if (InState(tsOLEDragPending) &&
      (std::abs(p.x - last_click_pos_.x) >= drag_threshold_ ||
       std::abs(p.y - last_click_pos_.y) >= drag_threshold_)) {
    // The drag starts from the press point, not from where the mouse is now.
    DoDragging(last_click_pos_);
    return;
  }
  if (CanAutoScroll()) DoAutoScroll(p.x, p.y);
  if (!InState(tsDrawSelecting)) {
    UpdateHotTrack(p.x, p.y);
    TCustomControl::Dispatch(m);
    return;
  }
  // While the timer scrolls, DoTimerScroll updates the rectangle from the cursor itself on each
  // tick.
  if (InState(tsScrolling)) return;
  if (CalculateSelectionRect(p.x, p.y)) {
    // Rows that changed can lie anywhere between the rectangles, so the whole window is repainted;
    // otherwise the frames suffice.
    if (HandleDrawSelection(p.x, p.y))
      Invalidate();
    else
      InvalidateSelectionRects();
    UpdateWindow(Handle());
  }
}

// Can be called when no band exists and then does nothing. Rows selected so far stay selected; the
// repaint removes the frame.
void TBaseVirtualTree::EndDrawSelection() {
  if (!InState(tsDrawSelPending) && !InState(tsDrawSelecting)) return;
  DoStateChange({},
                {tsDrawSelPending, tsDrawSelecting, tsToggleFocusedSelection});
  Invalidate();
}

void TBaseVirtualTree::StopAutoScroll() {
  if (HandleAllocated()) KillTimer(Handle(), kScrollTimer);
  DoStateChange({}, {tsScrollPending, tsScrolling});
  // The next approach to an edge has to wait out the full delay again.
  auto_scroll_start_ = 0;
}

// ------------------------------------------------------------------ scroll

uint8_t TBaseVirtualTree::DetermineScrollDirections(int x, int y) {
  uint8_t dirs = 0;
  if (!CanAutoScroll()) return 0;
  if (InState(tsWheelPanning) || InState(tsWheelScrolling)) {
    // Within 8 pixels of the press nothing moves: for a press at x = 100, 92 to 108 gives no
    // direction, 91 gives left and 109 right.
    if (x < last_click_pos_.x - 8) dirs |= sdLeft;
    if (x > last_click_pos_.x + 8) dirs |= sdRight;
    if (y < last_click_pos_.y - 8) dirs |= sdUp;
    if (y > last_click_pos_.y + 8) dirs |= sdDown;
    return dirs;
  }
  int m = static_cast<int>(default_node_height_);
  int cw = ClientWidth(), ch = ClientHeight();
  const int scrolled_x = EffectiveOffsetX();
  // The zone along each edge is one default row high or wide. A direction counts only if there is
  // content left that way: client width 200 at offset 50 with a range of 300 can still go right,
  // at offset 100 it cannot.
  if (x < m && scrolled_x != 0) dirs |= sdLeft;
  if (cw + scrolled_x < range_x_ && x > cw - m) dirs |= sdRight;
  if (y < m && offset_y_ != 0) dirs |= sdUp;
  if (ch - offset_y_ < range_y_ && y > ch - m) dirs |= sdDown;
  if (!dirs) {
    auto_scroll_start_ = 0;
    return 0;
  }
  // Outside the window the scroll starts at once; near an edge inside it
  // only after the delay.
  bool inside = x >= 0 && y >= 0 && x < cw && y < ch;
  if (!inside) return dirs;
  uint64_t now = GetTickCount();
  // Zero stands for a wait that has not begun; the first point near an edge starts it and later
  // ones leave it alone.
  if (auto_scroll_start_ == 0) auto_scroll_start_ = now;
  if (now - auto_scroll_start_ < auto_scroll_delay_) return 0;
  return dirs;
}

void TBaseVirtualTree::DoAutoScroll(int x, int y) {
  scroll_directions_ = DetermineScrollDirections(x, y);
  // Panning needs just the directions; its timer is neither armed nor stopped here.
  if (InState(tsWheelPanning) || InState(tsWheelScrolling)) return;
  if (scroll_directions_) {
    // A timer already running is left alone, as arming it on each move would keep putting off its
    // next tick.
    if (!InState(tsScrollPending) && !InState(tsScrolling)) {
      DoStateChange({tsScrollPending});
      SetTimer(Handle(), kScrollTimer, auto_scroll_delay_, nullptr);
    }
  } else if (InState(tsScrollPending) || InState(tsScrolling)) {
    KillTimer(Handle(), kScrollTimer);
    DoStateChange({}, {tsScrollPending, tsScrolling});
  }
}

// Does one scroll step. The cursor position is asked for afresh, because a mouse at rest outside
// the window sends no moves while the scrolling has to go on.
void TBaseVirtualTree::DoTimerScroll() {
  POINT p;
  GetCursorPos(&p);
  RECT r = ClientRect();
  POINT origin{0, 0};
  ::qs::ClientToScreen(Handle(), &origin);
  OffsetRect(&r, origin.x, origin.y);
  bool in_rect = PtInRect(&r, p);
  POINT cp = p;
  ::qs::ScreenToClient(Handle(), &cp);
  bool panning = InState(tsWheelPanning) || InState(tsWheelScrolling);
  bool selecting = InState(tsDrawSelPending) || InState(tsDrawSelecting);
  // With the cursor outside the window, only a rubber band or panning keeps scrolling.
  if (!selecting && !in_rect && !panning) return;
  int ch = ClientHeight(), cw = ClientWidth();
  int vstep = std::min<int>(scroll_bar_options_.VerticalIncrement(), ch);
  const int hstep = scroll_bar_options_.HorizontalIncrement();
  long long dy = 0;
  int dx = 0;
  if (scroll_directions_ & sdUp) {
    // Panning speed grows with the distance beyond the 8 pixel zone: press at y = 100, cursor at
    // 80, gives 12 pixels per tick. Outside the window a band scrolls one line step per pixel of
    // distance: 10 pixels above with a step of 18 gives 180.
    if (panning)
      dy = last_click_pos_.y - cp.y - 8;
    else if (in_rect)
      dy = vstep;
    else
      dy = static_cast<long long>(vstep) * std::abs(r.top - p.y);
    // The check sees the offset from before this step, so the direction is dropped on the first
    // tick that finds the limit already reached.
    if (offset_y_ == 0) scroll_directions_ &= uint8_t(~sdUp);
  }
  if (scroll_directions_ & sdDown) {
    if (panning)
      dy = last_click_pos_.y - cp.y + 8;
    else if (in_rect)
      dy = -vstep;
    else
      dy = -static_cast<long long>(vstep) * std::abs(p.y - r.bottom);
    if (ch - offset_y_ == range_y_) scroll_directions_ &= uint8_t(~sdDown);
  }
  if (scroll_directions_ & sdLeft) {
    if (panning)
      dx = last_click_pos_.x - cp.x - 8;
    else if (in_rect)
      dx = hstep;
    else
      dx = hstep * std::abs(r.left - p.x);
    if (EffectiveOffsetX() == 0) scroll_directions_ &= uint8_t(~sdLeft);
  }
  if (scroll_directions_ & sdRight) {
    if (panning)
      dx = last_click_pos_.x - cp.x + 8;
    else if (in_rect)
      dx = -hstep;
    else
      dx = -hstep * std::abs(p.x - r.right);
    if (cw + EffectiveOffsetX() == range_x_)
      scroll_directions_ &= uint8_t(~sdRight);
  }
  // In a right-to-left tree offset_x_ counts from the content's right end, so the same visible
  // movement needs the opposite sign.
  if (UseRightToLeftAlignment()) dx = -dx;
  // Must come before the rectangle is recalculated: the client point is the same, but under the
  // new offset it is another tree point, and that is how the band grows with the mouse at rest.
  if (dx != 0 || dy != 0) SetOffsetXY(offset_x_ + dx, offset_y_ + dy);
  if (selecting) {
    if (CalculateSelectionRect(cp.x, cp.y) && HandleDrawSelection(cp.x, cp.y))
      Invalidate();
    else
      InvalidateSelectionRects();
  }
  UpdateWindow(Handle());
  // Panning keeps its timer even without a direction, so it resumes when the mouse leaves the 8
  // pixel zone again.
  if (!scroll_directions_ && !panning) StopAutoScroll();
}

// The first tick ends the delay: it switches the timer to the short interval and the state to
// tsScrolling, then scrolls at once like the ticks after it.
void TBaseVirtualTree::HandleScrollTimer() {
  if (InState(tsScrollPending)) {
    SetTimer(Handle(), kScrollTimer, auto_scroll_interval_, nullptr);
    DoStateChange({tsScrolling}, {tsScrollPending});
  }
  DoTimerScroll();
}

// ------------------------------------------------------------------ paint

void TBaseVirtualTree::PaintSelectionRectangle(TCanvas* canvas, const RECT& row,
                                               int origin_x,
                                               long long row_top) {
  // Draws the part of the band that falls on one row, in that row's bitmap. A band that is still
  // pending is not drawn.
  if (!InState(tsDrawSelecting)) return;
  TSelectionRect n = new_selection_rect_.Normalized();
  // The rectangle in the row bitmap's coordinates.
  RECT frame{n.left - origin_x, 0, n.right - origin_x, 0};
  // The row's top is taken off in 64 bits; after that the values are clamped near the row and fit
  // a LONG.
  long long top = n.top - row_top, bottom = n.bottom - row_top;
  if (bottom <= row.top || top >= row.bottom || frame.right <= frame.left)
    return;
  // An edge beyond the row is placed one pixel outside it, so the frame shows no horizontal line
  // in the middle of the band. For a row from 0 to 18 and a band from -40 to 30, the frame runs
  // from -1 to 19.
  frame.top = static_cast<LONG>(std::max<long long>(top, row.top - 1));
  frame.bottom = static_cast<LONG>(std::min<long long>(bottom, row.bottom + 1));
  HDC dc = canvas->Handle();
  if (draw_selection_mode_ == smBlendedRectangle) {
    RECT fill;
    // The fill keeps to the row itself, without the extra pixel the frame may have on either side.
    IntersectRect(&fill, &frame, &row);
    if (!IsRectEmpty(&fill))
      AlphaBlend(nullptr, dc, fill, POINT{0, 0}, bmConstantAlphaAndColor,
                 selection_blend_factor_,
                 ColorToRGB(colors_.Get(kSelectionRectangleBlendColor)));
    HBRUSH brush = CreateSolidBrush(
        ColorToRGB(colors_.Get(kSelectionRectangleBorderColor)));
    FrameRect(dc, &frame, brush);
    DeleteObject(brush);
    return;
  }
  // DrawFocusRect combines its pattern with the pixels below using the text and background
  // colours, so these are fixed for the call and then put back on the caller's canvas.
  COLORREF old_text = SetTextColor(dc, RGB(255, 255, 255));
  COLORREF old_back = SetBkColor(dc, RGB(0, 0, 0));
  ::qs::DrawFocusRect(dc, &frame);
  SetTextColor(dc, old_text);
  SetBkColor(dc, old_back);
}

}  // namespace qs
