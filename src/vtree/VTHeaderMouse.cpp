// The header's mouse: clicks and double clicks on the buttons, hot
// tracking, width tracking on a divider, dragging a column to another
// position, the cursor over the dividers, the popup menu, and the
// double-click fit of a column to its widest cell.
//
// Points: non-client messages carry screen points, the captured mouse
// client points; both are handled in the tree's client coordinates, where
// the header lies above y = 0. Event Y values are header coordinates.
#include <algorithm>
#include <cstdlib>

#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "vtree/VirtualTree.h"

namespace qs {

namespace {
// The header's and the tree's timers all run on the tree's window, so these ids must differ from
// one another. This code starts kHeaderTimer alone; the other two it just stops.
constexpr UINT_PTR kEditTimer = 2;
constexpr UINT_PTR kHeaderTimer = 3;
constexpr UINT_PTR kScrollTimer = 4;
// How long the pointer may be away before the header forgets its hover.
constexpr UINT kHeaderTimerInterval = 50;

// Each half is read as a signed 16-bit number, because screen points left of or above the primary
// monitor, and captured points over the header, are negative: a low word of 0xFFF6 gives x = -10,
// where an unsigned read would give 65526.
POINT MessagePoint(LPARAM lp) {
  return POINT{int16_t(LOWORD(lp)), int16_t(HIWORD(lp))};
}

// The bits of a mouse gesture in progress. hsLoading is left out, so clearing this mask on release
// does not disturb a load.
constexpr uint8_t kAnyHeaderState =
    hsDragging | hsDragPending | hsColumnTracking | hsColumnTrackPending;

// A hint shown for the tree goes when the header is pressed or released.
void CancelHint() {
  if (Application) Application->CancelHint();
}
}  // namespace

// True tells the caller that the header has dealt with the message and m.Result is set where one
// is needed; false leaves the message to the tree.
bool TBaseVirtualTree::HandleHeaderMessage(TMessage& m) {
  return header_->HandleMessage(m);
}

// Sets track_index_ and, on a hit, track_start_, the edge from which WM_MOUSEMOVE measures the new
// width. Callers that merely probe must put track_index_ back themselves.
bool TVTHeader::DetermineSplitterIndex(POINT p) {
  TVirtualTreeColumns* columns = columns_.get();
  columns->track_index_ = NoColumn;
  auto order = columns->PositionToIndex();
  if (owner_->UseRightToLeftAlignment()) {
    // Mirrored: a column is sized at its left edge, which its right edge
    // answers while tracking. From the first position on, so that of two
    // edges close together the leftmost column's wins.
    for (TColumnIndex index : order) {
      TVirtualTreeColumn* c = columns->Items(index);
      if (!c->Visible()) continue;
      int left = c->GetAbsoluteLeft();
      // The zone is wider on the outer side: with left = 100 it takes x from 96 to 102.
      if (p.x > left - 5 && p.x < left + 3) {
        // A hit on a column of fixed size ends the search, so a neighbour whose edge is just as
        // close is not offered in its place. track_index_ is still NoColumn here.
        if (!(c->Options() & coResizable)) return false;
        columns->track_index_ = index;
        // The right edge stays put when mirrored, so the width is track_start_ - x: left 40 and
        // width 100 give 140, and a pointer at 20 makes the column 120 wide.
        track_start_ = left + c->Width();
        return true;
      }
    }
    return false;
  }
  // From the last position down: of two edges close together the later
  // column's wins, so a narrow column can still be widened.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    TVirtualTreeColumn* c = columns->Items(*it);
    if (!c->Visible()) continue;
    int left = c->GetAbsoluteLeft();
    int edge = left + c->Width();
    // With edge = 100 this takes x from 98 to 104. A column dragged to almost nothing shares its
    // right edge with the one before it, and is found first.
    if (p.x > edge - 3 && p.x < edge + 5) {
      if (!(c->Options() & coResizable)) return false;
      columns->track_index_ = *it;
      track_start_ = left;
      return true;
    }
  }
  return false;
}

// Turns a release or double click into a click event and leaves the outcome in click_index_, which
// the double-click code reads afterwards. `force` drops the demand that the press began on the
// same button; middle, right and double clicks need it, since down_index_ is set by a plain left
// press alone.
void TVTHeader::HandleClick(POINT p, TMouseButton button, bool force,
                            bool double_click) {
  TVirtualTreeColumns* columns = columns_.get();
  // Only x picks the column. Header points have negative client y, so y is replaced by 0.
  TColumnIndex column = columns->ColumnFromPosition(POINT{p.x, 0});
  if (columns->IsValidColumn(column) &&
      (columns->Items(column)->Options() & coAllowClick) &&
      (column == columns->down_index_ || force)) {
    columns->click_index_ = column;
    TShiftState s = GetShiftState();
    if (double_click) s.Include(ssDouble);
    // Adding the height turns client y into header y: with a height of 17, client y = -17 is 0,
    // the top of the header.
    owner_->DoHeaderClick(column, button, s, p.x, p.y + int(height_));
    Invalidate(columns->Items(column));
  } else {
    columns->click_index_ = NoColumn;
  }
}

// Made once and kept for later drags; the look is set here, while the move restriction is set anew
// in PrepareDrag because the header's options may change between drags.
TVTDragImage* TVTHeader::DragImage() {
  if (!drag_image_) {
    drag_image_ = std::make_unique<TVTDragImage>(owner_);
    drag_image_->SetFade(false);
    drag_image_->SetPostBlendBias(0);
    drag_image_->SetTransparency(140);
    drag_image_->SetPreBlendBias(-50);
  }
  return drag_image_.get();
}

// Starts the visible part of a column drag. `start` is the client point of the press, not of the
// current move: by the time the threshold is passed the pointer may already be over a neighbouring
// button.
void TVTHeader::PrepareDrag(POINT p, POINT start) {
  (void)p;
  TVirtualTreeColumns* columns = columns_.get();
  columns->drop_target_ = NoColumn;
  columns->drag_index_ = columns->ColumnFromPosition(POINT{start.x, 0});
  if (!columns->IsValidColumn(columns->drag_index_)) return;
  // The dragged button's picture: the whole header painted with its origin
  // at the button's left edge, so that exactly that button lands in it.
  TVirtualTreeColumn* c = columns->Items(columns->drag_index_);
  int left = c->GetAbsoluteLeft();
  TBitmap image;
  image.SetPixelFormat(pf32bit);
  image.SetSize(c->Width(), int(height_));
  HDC dc = image.Canvas()->Handle();
  POINT old_origin;
  // Shifts logical x = left to bitmap x = 0. For a button at 120 with width 80, logical 120 to 199
  // fill the bitmap and the bitmap's bounds cut off the rest.
  SetWindowOrgEx(dc, left, 0, &old_origin);
  RECT r{0, 0, std::max(columns->TotalWidth(), owner_->ClientWidth()),
         int(height_)};
  columns->PaintHeader(dc, r, owner_->EffectiveOffsetX());
  SetWindowOrgEx(dc, old_origin.x, old_origin.y, nullptr);
  // The button's place on the screen.
  RECT window;
  GetWindowRect(owner_->Handle(), &window);
  RECT header = HeaderRect();
  // HeaderRect is relative to the window, not to the client area, so the window's screen corner is
  // added; `left` then leads to the button.
  POINT position{window.left + header.left + left, window.top + header.top};
  POINT hot_spot = start;
  ::qs::ClientToScreen(owner_->Handle(), &hot_spot);
  TVTDragImage* image_of_drag = DragImage();
  image_of_drag->SetMoveRestriction(
      HasOption(hoRestrictDrag) ? dmrHorizontalOnly : dmrNone);
  image_of_drag->PrepareDrag(&image, position, hot_spot, nullptr);
  image_of_drag->ShowDragImage();
}

// Follows the pointer during a column drag and keeps drop_target_ and drop_before_, which together
// decide the new position on release.
void TVTHeader::DragTo(POINT p) {
  // `p` is a client point; the drop target is the column under it.
  TVirtualTreeColumns* columns = columns_.get();
  int left = 0, right = 0;
  TColumnIndex column =
      columns->GetColumnAndBounds(POINT{p.x, 0}, left, right, true);
  bool repaint = false;
  // Off the columns nothing changes: the last valid target and its mark stay until another column
  // is reached or the drag ends.
  if (column != columns->drop_target_ && columns->IsValidColumn(column))
    repaint = true;
  bool before = columns->drop_before_;
  if (columns->IsValidColumn(column)) {
    // The half of the button under the pointer picks the side. For bounds 100 to 180 the middle is
    // 140: x = 139 drops before the column, x = 140 after it.
    before = (left + right) / 2 > p.x;
    if (before != columns->drop_before_) repaint = true;
  }
  if (repaint) {
    // The old target is invalidated before drop_target_ changes, or its drop mark would remain on
    // the screen.
    if (columns->IsValidColumn(columns->drop_target_))
      Invalidate(columns->Items(columns->drop_target_));
    columns->drop_target_ = column;
    columns->drop_before_ = before;
    if (columns->IsValidColumn(column)) Invalidate(columns->Items(column));
  }
  POINT screen = p;
  ::qs::ClientToScreen(owner_->Handle(), &screen);
  if (drag_image_) drag_image_->DragTo(screen, repaint);
}

void TVTHeader::EndDrag() {
  if (drag_image_) drag_image_->EndDrag();
}

// Returns whether there was anything to end, which tells the Escape handler whether the key was
// used up. A cancelled column drag moves nothing, as positions change just on release.
bool TVTHeader::CancelTracking() {
  TVirtualTreeColumns* columns = columns_.get();
  if (states_ & hsDragging) {
    // Capture is released only when the tree's window still holds it; another window may have
    // taken it meanwhile.
    if (GetCapture() == owner_->Handle()) ReleaseCapture();
    EndDrag();
    states_ &= uint8_t(~hsDragging);
    columns->drop_target_ = NoColumn;
    Invalidate(nullptr);
    return true;
  }
  if (states_ & (hsColumnTracking | hsColumnTrackPending)) {
    // The width reached so far stays.
    if (GetCapture() == owner_->Handle()) ReleaseCapture();
    states_ &= uint8_t(~(hsColumnTracking | hsColumnTrackPending));
    columns->track_index_ = NoColumn;
    return true;
  }
  return false;
}

// A press over the header arrives as a non-client message and sets a pending state with capture.
// From then on moves and the release arrive as client messages, until the release clears all
// gesture states. A press that starts no gesture takes no capture, so its release comes as
// WM_NCLBUTTONUP.
bool TVTHeader::HandleMessage(TMessage& m) {
  if (!HasOption(hoVisible)) return false;
  TBaseVirtualTree* tree = owner_;
  HWND handle = tree->Handle();
  TVirtualTreeColumns* columns = columns_.get();
  auto client_point = [&](bool screen) {
    POINT p = MessagePoint(m.LParam);
    if (screen) ::qs::ScreenToClient(handle, &p);
    return p;
  };
  auto header_y = [&](POINT p) { return p.y + int(height_); };
  switch (m.Msg) {
    case WM_NCHITTEST: {
      POINT p = client_point(true);
      if (!InHeader(p)) return false;
      // This answer makes Windows send the header's mouse input as WM_NC messages, on which the
      // other cases rest. HTBORDER, unlike the sizing codes, does not start a resize of the
      // window.
      m.Result = HTBORDER;
      return true;
    }
    case WM_NCLBUTTONDOWN: {
      CancelHint();
      KillTimer(handle, kScrollTimer);
      KillTimer(handle, kEditTimer);
      tree->DoStateChange({}, {tsScrolling, tsScrollPending, tsEditPending});
      // Kept in screen coordinates, as the drag threshold is measured there.
      drag_start_ = MessagePoint(m.LParam);
      POINT p = client_point(true);
      if (!InHeader(p)) return false;
      tree->DoHeaderMouseDown(mbLeft, GetShiftState(), p.x, header_y(p));
      m.Result = 0;
      // The divider is tried before the buttons, so a press near an edge starts a width drag and
      // not a click or a column drag.
      if (HasOption(hoColumnResize) && DetermineSplitterIndex(p)) {
        columns->hover_index_ = NoColumn;
        track_point_ = p;
        states_ |= hsColumnTrackPending;
        SetCapture(handle);
        return true;
      }
      TColumnIndex column = columns->ColumnFromPosition(POINT{p.x, 0});
      TColumnIndex old = columns->down_index_;
      columns->down_index_ = NoColumn;
      if (columns->IsValidColumn(column)) {
        TVTColumnOptions o = columns->Items(column)->Options();
        // Clicking and dragging are separate rights: a column without coAllowClick gets no
        // down_index_, yet can still be dragged below if it has coDraggable.
        if ((o & coAllowClick) && (o & coEnabled))
          columns->down_index_ = column;
      }
      if (old != columns->down_index_) {
        if (columns->IsValidColumn(old)) Invalidate(columns->Items(old));
        if (columns->IsValidColumn(columns->down_index_))
          Invalidate(columns->Items(columns->down_index_));
      }
      if (HasOption(hoDrag) && columns->IsValidColumn(column) &&
          (columns->Items(column)->Options() & coDraggable)) {
        states_ |= hsDragPending;
        SetCapture(handle);
      }
      // The release completes the click, over the header.
      return true;
    }
    case WM_MOUSEMOVE: {
      if (!(states_ & kAnyHeaderState)) return false;
      POINT p = client_point(false);
      m.Result = 0;
      if (states_ & hsColumnTrackPending) {
        KillTimer(handle, kHeaderTimer);
        // The first move turns the pending width drag into a real one; there is no threshold as
        // for column drags.
        states_ = uint8_t((states_ & ~hsColumnTrackPending) | hsColumnTracking);
      }
      if (states_ & hsColumnTracking) {
        if (columns->IsValidColumn(columns->track_index_))
          columns->Items(columns->track_index_)
              ->SetWidth(owner_->UseRightToLeftAlignment()
                             ? track_start_ - p.x
                             : p.x - track_start_);
        return true;
      }
      if ((states_ & hsDragPending) && HasOption(hoDrag)) {
        // The application is asked at each move while the drag is pending, before the distance is
        // tested, so its handler can run several times for one drag. A refusal leaves the drag
        // pending.
        bool allowed = tree->DoHeaderDragging(columns->down_index_);
        POINT screen = p;
        ::qs::ClientToScreen(handle, &screen);
        if (allowed &&
            (std::abs(screen.x - drag_start_.x) > GetSystemMetrics(SM_CXDRAG) ||
             std::abs(screen.y - drag_start_.y) >
                 GetSystemMetrics(SM_CYDRAG))) {
          KillTimer(handle, kHeaderTimer);
          // Without down_index_ the release that ends the drag cannot count as a click.
          columns->down_index_ = NoColumn;
          columns->hover_index_ = NoColumn;
          Invalidate(nullptr);
          POINT start = drag_start_;
          ::qs::ScreenToClient(handle, &start);
          PrepareDrag(p, start);
          states_ = uint8_t((states_ & ~hsDragPending) | hsDragging);
        }
        return true;
      }
      if (states_ & hsDragging) DragTo(p);
      return true;
    }
    case WM_NCMOUSEMOVE: {
      POINT p = client_point(true);
      // The event goes out before the header test, so it also reports moves over other non-client
      // parts of the window.
      tree->DoHeaderMouseMove(GetShiftState(), p.x, header_y(p));
      if (!InHeader(p)) return false;
      TColumnIndex hover = columns->ColumnFromPosition(POINT{p.x, 0});
      if (!columns->IsValidColumn(hover)) hover = NoColumn;
      TColumnIndex old = columns->hover_index_;
      if (hover != old) {
        columns->hover_index_ = hover;
        if (columns->IsValidColumn(old)) Invalidate(columns->Items(old));
        if (columns->IsValidColumn(hover)) Invalidate(columns->Items(hover));
      }
      // No message is sure to come when the pointer leaves the header, so a timer checks for it. A
      // button pressed while another is hovered needs the same check.
      if (hover != old ||
          (columns->down_index_ >= 0 && columns->down_index_ != hover))
        SetTimer(handle, kHeaderTimer, kHeaderTimerInterval, nullptr);
      m.Result = 0;
      return true;
    }
    case WM_TIMER: {
      if (m.WParam != kHeaderTimer) return false;
      POINT p;
      GetCursorPos(&p);
      ::qs::ScreenToClient(handle, &p);
      TColumnIndex hover = columns->hover_index_;
      bool pressed_elsewhere =
          columns->down_index_ >= 0 && columns->down_index_ != hover;
      // The timer keeps running while the pointer rests on the header. A press on column 2
      // followed by a hover over column 3 ends here as well, and the press is forgotten.
      if (InHeader(p) && !pressed_elsewhere) return true;
      KillTimer(handle, kHeaderTimer);
      columns->hover_index_ = columns->click_index_ = columns->down_index_ =
          NoColumn;
      Invalidate(nullptr);
      return true;
    }
    case WM_NCLBUTTONUP:
    case WM_LBUTTONUP: {
      bool nc = m.Msg == WM_NCLBUTTONUP;
      uint8_t had = states_ & kAnyHeaderState;
      // A client release without a header gesture belongs to the tree.
      if (!nc && !had) return false;
      CancelHint();
      POINT p = client_point(nc);
      if (had) {
        if (GetCapture() == handle) ReleaseCapture();
        if (states_ & hsDragging) {
          EndDrag();
          RECT window;
          GetWindowRect(handle, &window);
          POINT screen = p;
          ::qs::ClientToScreen(handle, &screen);
          bool inside = PtInRect(&window, screen);
          TColumnIndex drag = columns->drag_index_;
          TColumnIndex target = columns->drop_target_;
          // Dropping the column on itself, on no column or outside the window moves nothing and is
          // reported as dragged out.
          if (columns->IsValidColumn(target) && target != drag && inside &&
              columns->IsValidColumn(drag)) {
            // Positions count after the column is taken out, so a move to the right shifts the
            // target down by one. In A B C D, A dropped before C (d = 0, t = 2) goes to 1, giving
            // B A C D; D dropped after B (d = 3, t = 1) goes to 2, giving A B D C. t - 1 cannot
            // wrap, as it is used just for t > d.
            TColumnPosition d = columns->Items(drag)->Position();
            TColumnPosition t = columns->Items(target)->Position();
            TColumnPosition to;
            if (columns->drop_before_)
              to = d >= t ? t : t - 1;
            else
              to = d >= t ? t + 1 : t;
            columns->Items(drag)->SetPosition(to);
            // Sent after the move: the handler finds the new position in the column and gets the
            // old one as an argument.
            tree->DoHeaderDragged(drag, int(d));
          } else {
            tree->DoHeaderDraggedOut(drag, p);
          }
          columns->drop_target_ = NoColumn;
          Invalidate(nullptr);
        }
      }
      if (nc) {
        // A press released before the drag threshold still has its down_index_, so it ends as a
        // normal click here or in the branch below.
        if (InHeader(p)) HandleClick(p, mbLeft, false, false);
        tree->DoHeaderMouseUp(mbLeft, GetShiftState(), p.x, header_y(p));
      } else {
        if (columns->down_index_ >= 0 && InHeader(p))
          HandleClick(p, mbLeft, false, false);
        tree->DoHeaderMouseUp(mbLeft, GetShiftState(), p.x, header_y(p));
      }
      if (had || columns->down_index_ >= 0) Invalidate(nullptr);
      columns->track_index_ = NoColumn;
      columns->down_index_ = NoColumn;
      columns->drag_index_ = NoColumn;
      states_ &= uint8_t(~kAnyHeaderState);
      m.Result = 0;
      return true;
    }
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDBLCLK: {
      POINT p = client_point(true);
      if (!InHeader(p)) return false;
      TMouseButton button = m.Msg == WM_NCLBUTTONDBLCLK   ? mbLeft
                            : m.Msg == WM_NCRBUTTONDBLCLK ? mbRight
                                                          : mbMiddle;
      if (HasOption(hoDblClickResize) && DetermineSplitterIndex(p)) {
        TColumnIndex column = columns->track_index_;
        // MinWidth is the floor when the cells are narrow or the tree shows no nodes.
        int width = std::max(columns->Items(column)->MinWidth(),
                             tree->GetMaxColumnWidth(column));
        columns->AnimatedResize(column, width);
        columns->track_index_ = NoColumn;
        // The fit is no click on a button.
        columns->click_index_ = NoColumn;
      } else {
        // The second press comes as a double-click message in place of a button-down, so
        // down_index_ is not set and the click has to be forced.
        HandleClick(p, button, true, true);
      }
      // HandleClick has reset click_index_ if the column takes no clicks, so such a column gets no
      // double-click event; others get the click first, then this.
      if (columns->click_index_ >= 0) {
        TShiftState s = GetShiftState();
        s.Include(ssDouble);
        tree->DoHeaderDblClick(columns->click_index_, button, s, p.x,
                               header_y(p));
      }
      m.Result = 0;
      return true;
    }
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN: {
      POINT p = client_point(true);
      if (!InHeader(p)) return false;
      tree->DoHeaderMouseDown(m.Msg == WM_NCRBUTTONDOWN ? mbRight : mbMiddle,
                              GetShiftState(), p.x, header_y(p));
      m.Result = 0;
      return true;
    }
    case WM_NCMBUTTONUP: {
      POINT p = client_point(true);
      if (!InHeader(p)) return false;
      HandleClick(p, mbMiddle, true, false);
      tree->DoHeaderMouseUp(mbMiddle, GetShiftState(), p.x, header_y(p));
      columns->down_index_ = NoColumn;
      m.Result = 0;
      return true;
    }
    case WM_NCRBUTTONUP: {
      // While designing, the right button is left to the tree.
      if (tree->ComponentState().Contains(csDesigning)) return false;
      CancelHint();
      POINT p = client_point(true);
      if (!InHeader(p)) return false;
      HandleClick(p, mbRight, true, false);
      tree->DoHeaderMouseUp(mbRight, GetShiftState(), p.x, header_y(p));
      columns->down_index_ = NoColumn;
      columns->track_index_ = NoColumn;
      m.Result = 0;
      if (TPopupMenu* menu = tree->PopupMenu()) {
        KillTimer(handle, kScrollTimer);
        KillTimer(handle, kHeaderTimer);
        columns->hover_index_ = NoColumn;
        tree->DoStateChange({}, {tsScrolling, tsScrollPending});
        menu->SetPopupComponent(tree);
        // The popup needs the raw screen point of the message; `p` is already in client
        // coordinates.
        POINT screen = MessagePoint(m.LParam);
        menu->Popup(screen.x, screen.y);
      }
      return true;
    }
    case WM_SETCURSOR: {
      if (states_ & kAnyHeaderState) {
        // A result of 1 stops further cursor handling, so the cursor of the running gesture stays
        // even over other parts of the window.
        m.Result = 1;
        return true;
      }
      POINT p;
      GetCursorPos(&p);
      ::qs::ScreenToClient(handle, &p);
      if (!InHeader(p) || !Screen) return false;
      HCURSOR arrow = Screen->Cursors(crDefault);
      HCURSOR cursor = Screen->Cursors(tree->Cursor());
      if (HasOption(hoColumnResize)) {
        // This is a mere probe, so track_index_ is restored. track_start_ may change too, but no
        // gesture is running here and the next press on a divider sets it afresh.
        TColumnIndex saved = columns->track_index_;
        if (DetermineSplitterIndex(p)) cursor = Screen->Cursors(crHSplit);
        columns->track_index_ = saved;
      }
      tree->DoGetHeaderCursor(cursor);
      // The plain arrow, or no cursor at all, is left to the default handling.
      if (cursor == arrow || !cursor) return false;
      ::qs::SetCursor(cursor);
      m.Result = 1;
      return true;
    }
    case WM_KEYDOWN:
      if (m.WParam != VK_ESCAPE) return false;
      if (!CancelTracking()) return false;
      m.Result = 0;
      return true;
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
      // The tree's own handling of these runs too.
      CancelTracking();
      return false;
    default:
      return false;
  }
}

void TBaseVirtualTree::DoHeaderDblClick(TColumnIndex column,
                                        TMouseButton button, TShiftState shift,
                                        int x, int y) {
  if (OnHeaderDblClick)
    OnHeaderDblClick(header_.get(), column, button, shift, x, y);
}

void TBaseVirtualTree::DoHeaderMouseDown(TMouseButton button, TShiftState shift,
                                         int x, int y) {
  if (OnHeaderMouseDown) OnHeaderMouseDown(header_.get(), button, shift, x, y);
}

void TBaseVirtualTree::DoHeaderMouseUp(TMouseButton button, TShiftState shift,
                                       int x, int y) {
  if (OnHeaderMouseUp) OnHeaderMouseUp(header_.get(), button, shift, x, y);
}

void TBaseVirtualTree::DoHeaderMouseMove(TShiftState shift, int x, int y) {
  if (OnHeaderMouseMove) OnHeaderMouseMove(header_.get(), shift, x, y);
}

// Dragging is allowed unless a handler clears `allowed`.
bool TBaseVirtualTree::DoHeaderDragging(TColumnIndex column) {
  bool allowed = true;
  if (OnHeaderDragging) OnHeaderDragging(header_.get(), column, allowed);
  return allowed;
}

void TBaseVirtualTree::DoHeaderDragged(TColumnIndex column, int old_position) {
  if (OnHeaderDragged) OnHeaderDragged(header_.get(), column, old_position);
}

// Unlike the x and y of the mouse events, `drop_position` is a client point, so its y is negative
// over the header.
void TBaseVirtualTree::DoHeaderDraggedOut(TColumnIndex column,
                                          POINT drop_position) {
  if (OnHeaderDraggedOut)
    OnHeaderDraggedOut(header_.get(), column, drop_position);
}

void TBaseVirtualTree::DoGetHeaderCursor(HCURSOR& cursor) {
  if (OnGetHeaderCursor) OnGetHeaderCursor(header_.get(), cursor);
}

// Walks all nodes that GetFirstVisible and GetNextVisible yield, not just those scrolled into
// view, so the time grows with the tree. With margin 4, level 2, root shown, indent 18, a 16-pixel
// normal image and text of 60, the main column needs 4 + 54 + 18 + 60 = 136, plus 1 for a grid
// line.
int TBaseVirtualTree::GetMaxColumnWidth(TColumnIndex column) {
  int image_offset = images_ ? images_->Width() + 2 : 0;
  int state_offset = state_images_ ? state_images_->Width() + 2 : 0;
  TCustomImageList* check_images = CheckImages();
  int check_offset = check_images ? check_images->Width() + 2 : 0;
  bool main = column == header_->MainColumn();
  bool checks = main && HasOption(toCheckSupport) && check_images;
  int extra = HasOption(toShowVertGridLines) ? 1 : 0;
  PVirtualNode node = GetFirstVisible();
  if (!node) return extra;
  int widest = 0;
  while (node) {
    int width = margin_;
    // Indentation and check boxes belong to the main column alone; normal and state images can
    // widen any column, and count just for nodes that have one there.
    if (main)
      width += static_cast<int>(
          (GetNodeLevel(node) + (HasOption(toShowRoot) ? 1 : 0)) * indent_);
    if (checks && node->CheckType != 0) width += check_offset;
    if (images_ && HasImage(node, ikNormal, column)) width += image_offset;
    if (state_images_ && HasImage(node, ikState, column)) width += state_offset;
    width += DoGetNodeWidth(node, column, nullptr);
    widest = std::max(widest, width);
    node = GetNextVisible(node);
  }
  return widest + extra;
}

}  // namespace qs
