// Scrolling: the offsets and their clamping, the one operation every scroll
// goes through, the scroll bars and their messages, and the wheel.
//
// Heights are 64-bit inside the tree; a scroll bar's range is an int. When
// the vertical range passes 2^30 the bar works in units of 2^shift pixels
// (v_scale_shift_), so the thumb still covers the whole tree.
#include <algorithm>
#include <climits>

#include "vtree/VirtualTree.h"

namespace qs {

namespace {
// Ranges from this value on are scaled down, so nMax stays below 2^30 and well inside an int.
constexpr long long kBarLimit = 1LL << 30;
}  // namespace

// The root's own height is part of the total but is no row, so it is taken off. With a root and
// three rows of 18 each, 72 - 18 leaves 54, plus the space at the bottom. The lower bound keeps a
// smaller total out of the unsigned subtraction.
void TBaseVirtualTree::UpdateRanges() {
  uint64_t total = std::max<uint64_t>(root_->TotalHeight, default_node_height_);
  range_y_ = static_cast<long long>(total - root_->NodeHeight) + bottom_space_;
}

// With visible columns the range is their total width; without them it is the widest row on screen
// and can change as the tree scrolls vertically.
void TBaseVirtualTree::UpdateRangeX() {
  if (header_->Columns()->GetFirstVisibleColumn() >= 0)
    range_x_ = header_->Columns()->TotalWidth();
  else
    range_x_ = GetMaxRightExtent();
}

int TBaseVirtualTree::GetMaxRightExtent() {
  // Only the rows in the client area, and only those already initialised
  // (painting initialises them; Paint asks again afterwards): the range
  // follows what is shown and asking for it never calls the owner's
  // initialisation.
  if (!HandleAllocated()) return margin_;
  long long top = 0;
  PVirtualNode node = GetNodeAtNoInit(-offset_y_, &top);
  int best = 0;
  int height = ClientHeight();
  // From here on top is in client coordinates and can start negative, when the first row is partly
  // scrolled out.
  top += offset_y_;
  while (node && top < height) {
    if (node->Has(vsInitialized)) {
      // Adds up what stands before the caption, with a gap of 2 after each image. An indentation
      // of 20, an image of 16 and a caption of 60 make 98, before the margin added at the end.
      int x = MainColumnIndent(node);
      if (state_images_) x += state_images_->Width() + 2;
      if (images_) x += images_->Width() + 2;
      if (UsesCheckImages() && node->CheckType != 0)
        x += check_images_->Width() + 2;
      best = std::max(best, x + DoGetNodeWidth(node, NoColumn, nullptr));
    }
    // Rows not yet initialised still take up their height; skipping it would make the walk run
    // past the window's bottom.
    top += node->NodeHeight;
    node = GetNextVisibleNoInit(node);
  }
  return best + margin_;
}

// The vertical bar goes first, because showing or hiding it changes the client width that the
// horizontal bar is worked out from. Without a window just the ranges are refreshed.
void TBaseVirtualTree::UpdateScrollBars(bool do_repaint) {
  if (!HandleAllocated()) {
    UpdateRanges();
    UpdateRangeX();
    return;
  }
  UpdateVerticalScrollBar(do_repaint);
  UpdateHorizontalScrollBar(do_repaint);
}

// Brings one bar in line with the options and the need for it. When the bar is not needed, info is
// overwritten with an empty range.
void TBaseVirtualTree::ShowBar(int bar, bool needed, SCROLLINFO& info,
                               bool do_repaint) {
  const DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  auto shown = [&] { return (GetWindowLongW(Handle(), GWL_STYLE) & bit) != 0; };
  const bool was = shown();
  const bool allowed = bar == SB_VERT ? scroll_bar_options_.Vertical()
                                      : scroll_bar_options_.Horizontal();
  if (!allowed) {
    if (was) ShowScrollBar(Handle(), bar, FALSE);
  } else if (needed) {
    ShowScrollBar(Handle(), bar, TRUE);
    SetScrollInfo(Handle(), bar, &info, do_repaint);
  } else {
    // An always visible bar stays, disabled.
    info = SCROLLINFO{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    if (scroll_bar_options_.AlwaysVisible()) info.fMask |= SIF_DISABLENOSCROLL;
    SetScrollInfo(Handle(), bar, &info, do_repaint);
    if (!scroll_bar_options_.AlwaysVisible())
      ShowScrollBar(Handle(), bar, FALSE);
  }
  // The window style is read again, so the event reports a bar that really appeared or vanished
  // and stays silent when nothing changed.
  const bool now = shown();
  if (now != was) DoShowScrollbar(bar, now);
}

void TBaseVirtualTree::UpdateVerticalScrollBar(bool do_repaint) {
  UpdateRanges();
  // Showing a bar changes the client area, which can lead back here; the flag makes such a nested
  // call stop after refreshing the range.
  if (!HandleAllocated() || updating_bars_) return;
  updating_bars_ = true;
  // Worked out afresh on each update. A range of 3 * 2^30 needs a shift of 2: after 1 it is still
  // 1.5 * 2^30, after 2 it is 0.75 * 2^30.
  v_scale_shift_ = 0;
  while ((range_y_ >> v_scale_shift_) >= kBarLimit) ++v_scale_shift_;
  int client_height = ClientHeight();
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  si.nMin = 0;
  si.nMax = static_cast<int>(range_y_ >> v_scale_shift_);
  // One more than the client height, because nMax itself is a valid position: with a range of 500
  // and a height of 200 the page is 201 and the last position 500 - 201 + 1 = 300, just where the
  // offset is clamped.
  si.nPage =
      static_cast<UINT>(std::max(client_height + 1, 0) >> v_scale_shift_);
  si.nPos = static_cast<int>((-offset_y_) >> v_scale_shift_);
  ShowBar(SB_VERT, client_height < range_y_, si, do_repaint);
  updating_bars_ = false;
  // Clamp the offset to the new range (scrolls when it moves).
  SetOffsetXY(offset_x_, offset_y_);
}

void TBaseVirtualTree::UpdateHorizontalScrollBar(bool do_repaint) {
  UpdateRanges();
  UpdateRangeX();
  if (!HandleAllocated() || updating_bars_) return;
  updating_bars_ = true;
  int client_width = ClientWidth();
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  si.nMin = 0;
  si.nMax = range_x_;
  si.nPage = static_cast<UINT>(std::max(client_width + 1, 0));
  // The bar runs from left to right in both directions, so it takes the effective offset and not
  // offset_x_.
  si.nPos = EffectiveOffsetX();
  ShowBar(SB_HORZ, client_width < range_x_, si, do_repaint);
  updating_bars_ = false;
  SetOffsetXY(offset_x_, offset_y_);
}

void TBaseVirtualTree::SetOffsetX(int value) { SetOffsetXY(value, offset_y_); }

void TBaseVirtualTree::SetOffsetY(long long value) {
  SetOffsetXY(offset_x_, value);
}

bool TBaseVirtualTree::SetOffsetXY(int x, long long y) {
  return DoSetOffsetXY(x, y, suoAll, nullptr);
}

// Clamps and stores the offsets, moves the pixels, sets the bars, then raises the scroll event.
// Returns false, with none of this done, when the clamped offsets equal the current ones; that
// also ends the calls the bar updates make merely to clamp.
bool TBaseVirtualTree::DoSetOffsetXY(int x, long long y,
                                     TScrollUpdateOptions options,
                                     const RECT* clip) {
  if (HandleAllocated()) {
    // Offsets run from client size minus range up to 0: width 200 and range 500 allow -300 to 0.
    // Content narrower than the window gives 0. Without a window the lower limit is unknown and
    // just the upper one is applied.
    x = std::min(0, std::max(x, ClientWidth() - range_x_));
    y = std::min(0LL, std::max(y, ClientHeight() - range_y_));
  } else {
    x = std::min(0, x);
    y = std::min(0LL, y);
  }
  int dx = x - offset_x_;
  long long dy = y - offset_y_;
  if (dx == 0 && dy == 0) return false;
  // Stored before anything is scrolled or invalidated, so that painting and the bar positions
  // below use the new values.
  offset_x_ = x;
  offset_y_ = y;
  // OffsetX counts from the right end in a right-to-left tree: raising it
  // moves the content the other way.
  if (UseRightToLeftAlignment()) dx = -dx;
  // During an update, or without a window, no pixels are moved, but the offsets are in force and
  // the event is still raised.
  if (update_count_ == 0 && HandleAllocated()) {
    RECT client = clip ? *clip : ClientRect();
    if (options & suoScrollClientArea) {
      int fixed = header_->Columns()->GetVisibleFixedWidth();
      // A jump beyond the client area repaints instead of scrolling, and
      // so does a background picture, which scrolled pixels would tear.
      bool far = std::abs(dy) >= client.bottom - client.top ||
                 std::abs(dx) >= client.right - client.left;
      if (far || (HasOption(toShowBackground) && BackgroundBitmap())) {
        InvalidateRect(Handle(), nullptr, FALSE);
      } else if (dx != 0 && fixed > 0) {
        // Fixed columns stay put sideways, so the horizontal part moves just the area right of
        // them. The vertical part then moves the full width in a second call.
        RECT right = client;
        right.left =
            std::max<LONG>(right.left, std::min<LONG>(fixed, client.right));
        ScrollWindowEx(Handle(), dx, 0, &right, &right, nullptr, nullptr,
                       SW_INVALIDATE);
        if (dy != 0)
          ScrollWindowEx(Handle(), 0, static_cast<int>(dy), &client, &client,
                         nullptr, nullptr, SW_INVALIDATE);
      } else {
        ScrollWindowEx(Handle(), dx, static_cast<int>(dy), &client, &client,
                       nullptr, nullptr, SW_INVALIDATE);
      }
    }
    if (options & suoUpdateNCArea) {
      const BOOL redraw = (options & suoRepaintScrollBars) != 0;
      if (dx != 0) {
        if ((options & suoRepaintHeader) && header_->HasOption(hoVisible))
          header_->Invalidate(nullptr);
        if (!InState(tsSizing) && scroll_bar_options_.Horizontal()) {
          SCROLLINFO si{};
          si.cbSize = sizeof si;
          si.fMask = SIF_POS;
          si.nPos = EffectiveOffsetX();
          SetScrollInfo(Handle(), SB_HORZ, &si, redraw);
        }
      }
      // While the user drags the thumb its position is left alone; the bar catches up at
      // SB_ENDSCROLL.
      if (dy != 0 && !InState(tsSizing) && !InState(tsThumbTracking) &&
          scroll_bar_options_.Vertical()) {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_POS;
        si.nPos = static_cast<int>((-offset_y_) >> v_scale_shift_);
        SetScrollInfo(Handle(), SB_VERT, &si, redraw);
      }
    }
  }
  if (Application) Application->CancelHint();
  // The event takes int deltas, so a longer vertical jump is reported as the nearest int. The
  // horizontal delta already has the sign of the visible movement.
  DoScroll(dx,
           static_cast<int>(std::clamp<long long>(dy, INT32_MIN, INT32_MAX)));
  // The editor moves with its cell.
  if (IsEditing()) UpdateEditBounds();
  return true;
}

void TBaseVirtualTree::DoScroll(int delta_x, int delta_y) {
  if (OnScroll) OnScroll(this, delta_x, delta_y);
}

void TBaseVirtualTree::DoShowScrollbar(int bar, bool show) {
  if (OnShowScrollbar) OnShowScrollbar(this, bar, show);
}

PVirtualNode TBaseVirtualTree::TopNode() {
  return NodeAtTop(-offset_y_, nullptr);
}

// The offset is clamped afterwards, so a row near the end may come to rest below the window's top.
void TBaseVirtualTree::SetTopNode(PVirtualNode node) {
  if (!node || node == root_ || !FullyVisible(node)) return;
  SetOffsetY(-VisibleNodeTop(node));
}

bool TBaseVirtualTree::HandleScrollMessage(TMessage& m) {
  switch (m.Msg) {
    case WM_VSCROLL:
    case WM_HSCROLL: {
      const bool vertical = m.Msg == WM_VSCROLL;
      const int bar = vertical ? SB_VERT : SB_HORZ;
      const int code = LOWORD(m.WParam);
      if (code == SB_ENDSCROLL) {
        // Cleared before the bars are updated, so that offset changes may set the vertical thumb
        // again.
        DoStateChange({}, {tsThumbTracking});
        if (vertical) {
          UpdateScrollBars(true);
          RedrawWindow(Handle(), nullptr, nullptr,
                       RDW_INVALIDATE | RDW_FRAME | RDW_NOERASE);
        } else {
          UpdateHorizontalScrollBar(true);
        }
        m.Result = 0;
        return true;
      }
      // Both axes take the same requests; only the sizes differ. Offsets
      // are zero or negative: a request up or left raises them.
      const long long offset = vertical ? offset_y_ : offset_x_;
      const int line =
          vertical ? scroll_bar_options_.VerticalIncrement()
                   : HorizontalStep(scroll_bar_options_.HorizontalIncrement());
      const int page =
          vertical ? ClientHeight() : HorizontalStep(ClientWidth());
      long long target;
      switch (code) {
        case SB_LINEUP:
          target = offset + line;
          break;
        case SB_LINEDOWN:
          target = offset - line;
          break;
        case SB_PAGEUP:
          target = offset + page;
          break;
        case SB_PAGEDOWN:
          target = offset - page;
          break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: {
          // Set before the offset changes, since DoSetOffsetXY looks at it to leave the thumb to
          // the user.
          DoStateChange({tsThumbTracking});
          SCROLLINFO si{};
          si.cbSize = sizeof si;
          // The position is asked from the bar because the message carries 16 bits of it.
          si.fMask = SIF_TRACKPOS;
          GetScrollInfo(Handle(), bar, &si);
          // Turns a bar position back into an offset. Vertically the scale is undone: position
          // 1000 with a shift of 2 gives -4000. In a right-to-left tree with client width 200 and
          // range 500, position 300 gives 0 and position 0 gives -300, the reverse of
          // EffectiveOffsetX.
          target = vertical ? -(static_cast<long long>(si.nTrackPos)
                                << v_scale_shift_)
                   : UseRightToLeftAlignment()
                       ? static_cast<long long>(ClientWidth()) - range_x_ +
                             si.nTrackPos
                       : -static_cast<long long>(si.nTrackPos);
          break;
        }
        case SB_TOP:
          // The far ends are given as targets at or past the limit; DoSetOffsetXY brings them back
          // to the last valid offset.
          target = vertical || !UseRightToLeftAlignment()
                       ? 0
                       : -static_cast<long long>(range_x_);
          break;
        case SB_BOTTOM:
          target = vertical ? -static_cast<long long>(root_->TotalHeight)
                   : UseRightToLeftAlignment()
                       ? 0
                       : -static_cast<long long>(range_x_);
          break;
        default:
          m.Result = 0;
          return true;
      }
      if (vertical)
        SetOffsetY(target);
      else
        SetOffsetX(
            static_cast<int>(std::clamp<long long>(target, INT_MIN, INT_MAX)));
      m.Result = 0;
      return true;
    }
    case WM_MOUSEWHEEL: {
      POINT p{int16_t(LOWORD(m.LParam)), int16_t(HIWORD(m.LParam))};
      TShiftState shift = KeysToShiftState(LOWORD(m.WParam));
      int delta = int16_t(HIWORD(m.WParam));
      // A true result means the wheel has been dealt with, and the tree does not scroll itself.
      if (DoMouseWheel(shift, delta, p)) {
        m.Result = 1;
        return true;
      }
      int notches = delta / WHEEL_DELTA;
      if (ClientHeight() >= range_y_) {
        // Everything fits vertically: the wheel scrolls sideways.
        int step = static_cast<int>(indent_) * notches;
        if (shift.Contains(ssCtrl)) step *= ClientWidth();
        SetOffsetX(offset_x_ + HorizontalStep(step));
      } else {
        long long lines;
        // Stays in force if the system setting cannot be read.
        UINT wheel_lines = 3;
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &wheel_lines, 0);
        if (shift.Contains(ssCtrl) || wheel_lines == WHEEL_PAGESCROLL)
          lines =
              static_cast<long long>(ClientHeight() / default_node_height_) *
              notches;
        else
          lines = static_cast<long long>(delta) * wheel_lines / WHEEL_DELTA;
        // A positive delta raises the offset and so scrolls up. With 3 lines per notch and rows of
        // 18, a delta of 120 moves 54 pixels; a delta of 60 gives 60 * 3 / 120 = 1 line, 18
        // pixels.
        SetOffsetY(offset_y_ + lines * default_node_height_);
      }
      m.Result = 1;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace qs
