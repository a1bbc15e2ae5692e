/*
 * Wraps four native Windows controls: scroll bar, up-down, progress bar and track bar. Settings
 * live in fields, so they can be changed before a window exists; CreateParams turns some into
 * style bits and CreateWnd sends the others once the handle is there. Setters for style bits
 * recreate the window, while the others message it directly. User input comes back as CN_ messages
 * in Dispatch, which brings the position field up to date and raises the events. Where the native
 * control can move by itself, Position() reads the window first and caches the answer.
 */
#include "platform/framework/RangeCtrls.h"

#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/framework/Properties.h"

namespace qs {

// ---------------------------------------------------------------------------
// TScrollBar

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner) {
  ControlStyle() = TControlStyle{csFramed, csDoubleClicks, csOpaque};
  SetBounds(0, 0, 121, GetSystemMetrics(SM_CYHSCROLL));
  SetTabStop(true);
}

void TScrollBar::PublishProperties(TPublished<TScrollBar>& p) {
  p.Enumeration("Kind", kScrollBarKindNames, &TScrollBar::Kind,
                &TScrollBar::SetKind);
  p.Ordinal("Min", &TScrollBar::Min, &TScrollBar::SetMin);
  p.Ordinal("Max", &TScrollBar::Max, &TScrollBar::SetMax);
  p.Ordinal("Position", &TScrollBar::Position, &TScrollBar::SetPosition);
  p.Ordinal("PageSize", &TScrollBar::PageSize, &TScrollBar::SetPageSize);
  p.Ordinal("SmallChange", &TScrollBar::SmallChange,
            &TScrollBar::SetSmallChange);
  p.Ordinal("LargeChange", &TScrollBar::LargeChange,
            &TScrollBar::SetLargeChange);
}

void TScrollBar::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, u"SCROLLBAR");
  params.Style |= kind_ == sbVertical ? SBS_VERT : SBS_HORZ;
}

// The range, page and position are not part of the window style, so each new window has to be
// given them again.
void TScrollBar::CreateWnd() {
  TWinControl::CreateWnd();
  SendInfo();
}

// Sends all the values in one call, so the bar never sees a new range paired with an old position.
// Without a window it does nothing, and CreateWnd calls it later.
void TScrollBar::SendInfo() {
  if (!HandleAllocated()) return;
  SCROLLINFO si;
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = min_;
  si.nMax = max_;
  si.nPage = UINT(page_size_);
  si.nPos = position_;
  SetScrollInfo(Handle(), SB_CTL, &si, TRUE);
}

void TScrollBar::SetKind(TScrollBarKind v) {
  if (kind_ == v) return;
  kind_ = v;
  // Swaps width and height so the bar keeps its length when it turns: 121 by 17 becomes 17 by 121.
  // The direction is a creation style, hence the new window.
  SetBounds(Left(), Top(), Height(), Width());
  RecreateWnd();
}

void TScrollBar::SetPageSize(int v) {
  page_size_ = std::max(v, 0);
  SendInfo();
}

// Forces the values into order before storing them: position 50 with min 10 and max 5 gives max 10
// and position 10. OnChange fires only when the position differs, and after all fields are stored,
// so a handler reads the new state.
void TScrollBar::SetParams(int position, int min, int max) {
  if (max < min) max = min;
  position = std::clamp(position, min, max);
  bool changed = position != position_;
  min_ = min;
  max_ = max;
  position_ = position;
  SendInfo();
  if (changed) Change();
}

void TScrollBar::Change() {
  if (OnChange) OnChange(this);
}

void TScrollBar::Scroll(TScrollCode code, int& pos) {
  if (OnScroll) OnScroll(this, code, pos);
}

void TScrollBar::Dispatch(TMessage& m) {
  if (m.Msg == CN_HSCROLL || m.Msg == CN_VSCROLL) {
    int code = LOWORD(m.WParam);
    // Scroll codes past scEndScroll have no TScrollCode value and are dropped.
    if (code > int(scEndScroll)) return;
    int pos = position_;
    switch (code) {
      case SB_LINEUP:
        pos -= small_change_;
        break;
      case SB_LINEDOWN:
        pos += small_change_;
        break;
      case SB_PAGEUP:
        pos -= large_change_;
        break;
      case SB_PAGEDOWN:
        pos += large_change_;
        break;
      case SB_THUMBPOSITION:
      // The message itself carries only 16 bits of thumb position; GetScrollInfo returns the full
      // 32-bit value.
      case SB_THUMBTRACK: {
        SCROLLINFO si;
        si.cbSize = sizeof si;
        si.fMask = SIF_TRACKPOS;
        GetScrollInfo(Handle(), SB_CTL, &si);
        pos = si.nTrackPos;
        break;
      }
      case SB_TOP:
        pos = min_;
        break;
      case SB_BOTTOM:
        pos = max_;
        break;
      // Other codes, such as the end of a scroll, keep the current position but are still reported
      // to Scroll.
      default:
        break;
    }
    // The last reachable position leaves a full page in view: with max 100 and page 10 it is 100 -
    // 9 = 91, and with page 0 it is 100. When the page is larger than the range, the inner max
    // keeps the upper bound from falling below min_, as clamp requires.
    pos = std::clamp(pos, min_,
                     std::max(min_, max_ - std::max(page_size_ - 1, 0)));
    // The handler gets pos by reference and may change it, so the position is stored only
    // afterwards.
    Scroll(TScrollCode(code), pos);
    SetPosition(pos);
    return;
  }
  TWinControl::Dispatch(m);
  // A disabled bar keeps its position: what was set meanwhile shows now.
  if (m.Msg == CM_ENABLEDCHANGED && Enabled()) SendInfo();
}

// ---------------------------------------------------------------------------
// TUpDown

TUpDown::TUpDown(TComponent* owner) : TWinControl(owner) {
  ControlStyle().Exclude(csDoubleClicks);
  ControlStyle().Exclude(csCaptureMouse);
  SetBounds(0, 0, GetSystemMetrics(SM_CXVSCROLL), 22);
}

void TUpDown::PublishProperties(TPublished<TUpDown>& p) {
  p.Ordinal("Min", &TUpDown::Min, &TUpDown::SetMin);
  p.Ordinal("Max", &TUpDown::Max, &TUpDown::SetMax);
  // Position() is not const, since reading it refreshes the cached field; the lambdas wrap that
  // call.
  p.Ordinal(
      "Position", [](TUpDown& u) { return u.Position(); },
      [](TUpDown& u, int v) { u.SetPosition(v); });
  p.Ordinal("Increment", &TUpDown::Increment, &TUpDown::SetIncrement);
  p.Enumeration("Orientation", kUDOrientationNames, &TUpDown::Orientation,
                &TUpDown::SetOrientation);
  p.Boolean("Wrap", &TUpDown::Wrap, &TUpDown::SetWrap);
  p.Boolean("ArrowKeys", &TUpDown::ArrowKeys, &TUpDown::SetArrowKeys);
}

void TUpDown::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, u"msctls_updown32");
  // Makes the control write its position into the buddy window's text.
  params.Style |= UDS_SETBUDDYINT;
  if (orientation_ == udHorizontal) params.Style |= UDS_HORZ;
  if (wrap_) params.Style |= UDS_WRAP;
  if (arrow_keys_) params.Style |= UDS_ARROWKEYS;
  if (associate_)
    params.Style |= align_button_ == udLeft ? UDS_ALIGNLEFT : UDS_ALIGNRIGHT;
}

void TUpDown::CreateWnd() {
  TWinControl::CreateWnd();
  if (!HandleAllocated()) return;
  HWND h = Handle();
  // The range goes first because the control limits a position to the range it has at that moment.
  // The position goes last, when the buddy that displays it is already attached.
  SendMessageW(h, UDM_SETRANGE32, WPARAM(min_), LPARAM(max_));
  UDACCEL accel;
  accel.nInc = UINT(increment_);
  SendMessageW(h, UDM_SETACCEL, 1, LPARAM(&accel));
  if (associate_)
    SendMessageW(h, UDM_SETBUDDY, WPARAM(associate_->Handle()), 0);
  SendMessageW(h, UDM_SETPOS32, 0, LPARAM(position_));
}

void TUpDown::SetMin(int v) {
  min_ = v;
  if (HandleAllocated())
    SendMessageW(Handle(), UDM_SETRANGE32, WPARAM(min_), LPARAM(max_));
}
void TUpDown::SetMax(int v) {
  max_ = v;
  if (HandleAllocated())
    SendMessageW(Handle(), UDM_SETRANGE32, WPARAM(min_), LPARAM(max_));
}
// The arrows move the native position without going through SetPosition, so the window is asked
// first. The field serves as the answer while there is no window.
int TUpDown::Position() {
  if (HandleAllocated())
    position_ = int(SendMessageW(Handle(), UDM_GETPOS32, 0, 0));
  return position_;
}
void TUpDown::SetPosition(int v) {
  position_ = v;
  if (HandleAllocated()) SendMessageW(Handle(), UDM_SETPOS32, 0, LPARAM(v));
}
void TUpDown::SetIncrement(int v) {
  increment_ = v;
  if (!HandleAllocated()) return;
  UDACCEL accel;
  accel.nInc = UINT(v);
  SendMessageW(Handle(), UDM_SETACCEL, 1, LPARAM(&accel));
}
void TUpDown::SetOrientation(TUDOrientation v) {
  if (orientation_ == v) return;
  orientation_ = v;
  RecreateWnd();
}
void TUpDown::SetWrap(bool v) {
  if (wrap_ == v) return;
  wrap_ = v;
  RecreateWnd();
}
void TUpDown::SetArrowKeys(bool v) {
  if (arrow_keys_ == v) return;
  arrow_keys_ = v;
  RecreateWnd();
}
void TUpDown::SetAlignButton(TUDAlignButton v) {
  if (align_button_ == v) return;
  align_button_ = v;
  RecreateWnd();
}

// Registers for the new buddy's free notification and drops the old one, so Notification can clear
// the pointer before it dangles.
void TUpDown::SetAssociate(TWinControl* control) {
  if (associate_ == control) return;
  if (associate_) associate_->RemoveFreeNotification(this);
  associate_ = control;
  if (associate_) associate_->FreeNotification(this);
  // The control places itself beside its buddy at creation.
  RecreateWnd();
  if (HandleAllocated() && associate_)
    SendMessageW(Handle(), UDM_SETBUDDY, WPARAM(associate_->Handle()), 0);
}

void TUpDown::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  // The buddy is being destroyed: forget it here and detach it from the native control too.
  if (operation == opRemove && component == associate_) {
    associate_ = nullptr;
    if (HandleAllocated()) SendMessageW(Handle(), UDM_SETBUDDY, 0, 0);
  }
}

// Without a handler the change is allowed.
bool TUpDown::CanChange() {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TUpDown::Click(TUDBtnType button) {
  if (OnClick) OnClick(this, button);
}

void TUpDown::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CN_NOTIFY:
      // Sent before the position moves; a nonzero result stops the move. The delta is kept because
      // the scroll message that follows does not tell the direction.
      if (reinterpret_cast<NMHDR*>(m.LParam)->code == UDN_DELTAPOS) {
        auto* nm = reinterpret_cast<NMUPDOWN*>(m.LParam);
        bool allow = CanChange();
        m.Result = !allow;
        if (allow) pending_delta_ = nm->iDelta;
        return;
      }
      m.Unhandled = true;
      return;
    case CN_HSCROLL:
    case CN_VSCROLL:
      // The move has taken place, so the new position is cached before the event. A pending delta
      // of -1 reports btPrev and +1 reports btNext. Other scroll codes end here without an event.
      if (LOWORD(m.WParam) == SB_THUMBPOSITION) {
        position_ = int(SendMessageW(Handle(), UDM_GETPOS32, 0, 0));
        Click(pending_delta_ < 0 ? btPrev : btNext);
      }
      return;
    default:
      break;
  }
  TWinControl::Dispatch(m);
}

// ---------------------------------------------------------------------------
// TProgressBar

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 150, GetSystemMetrics(SM_CYVSCROLL));
}

void TProgressBar::PublishProperties(TPublished<TProgressBar>& p) {
  p.Ordinal("Min", &TProgressBar::Min, &TProgressBar::SetMin);
  p.Ordinal("Max", &TProgressBar::Max, &TProgressBar::SetMax);
  p.Ordinal(
      "Position", [](TProgressBar& b) { return b.Position(); },
      [](TProgressBar& b, int v) { b.SetPosition(v); });
  p.Ordinal("Step", &TProgressBar::Step, &TProgressBar::SetStep);
  p.Boolean("Smooth", &TProgressBar::Smooth, &TProgressBar::SetSmooth);
  p.Enumeration("Orientation", kProgressBarOrientationNames,
                &TProgressBar::Orientation, &TProgressBar::SetOrientation);
}

void TProgressBar::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, u"msctls_progress32");
  if (smooth_) params.Style |= PBS_SMOOTH;
  if (orientation_ == pbVertical) params.Style |= PBS_VERTICAL;
}

void TProgressBar::CreateWnd() {
  TWinControl::CreateWnd();
  if (!HandleAllocated()) return;
  HWND h = Handle();
  // Range before position: a new bar runs from 0 to 100 and would cut a position of 500 down to
  // 100.
  SendMessageW(h, PBM_SETRANGE32, WPARAM(min_), LPARAM(max_));
  SendMessageW(h, PBM_SETSTEP, WPARAM(step_), 0);
  SendMessageW(h, PBM_SETPOS, WPARAM(position_), 0);
}

void TProgressBar::SetMin(int v) {
  min_ = v;
  if (HandleAllocated())
    SendMessageW(Handle(), PBM_SETRANGE32, WPARAM(min_), LPARAM(max_));
}
void TProgressBar::SetMax(int v) {
  max_ = v;
  if (HandleAllocated())
    SendMessageW(Handle(), PBM_SETRANGE32, WPARAM(min_), LPARAM(max_));
}
int TProgressBar::Position() {
  if (HandleAllocated())
    position_ = int(SendMessageW(Handle(), PBM_GETPOS, 0, 0));
  return position_;
}
void TProgressBar::SetPosition(int v) {
  // The inner max keeps the bounds in order for clamp while min_ is above max_: with min 10 and
  // max 5 the position becomes 10.
  position_ = std::clamp(v, min_, std::max(min_, max_));
  if (HandleAllocated())
    SendMessageW(Handle(), PBM_SETPOS, WPARAM(position_), 0);
}
void TProgressBar::SetStep(int v) {
  step_ = v;
  if (HandleAllocated()) SendMessageW(Handle(), PBM_SETSTEP, WPARAM(v), 0);
}
void TProgressBar::SetSmooth(bool v) {
  if (smooth_ == v) return;
  // Called for its side effect: it saves the live position in the field before the window is
  // replaced, and CreateWnd sends it to the new one.
  Position();
  smooth_ = v;
  RecreateWnd();
}
void TProgressBar::SetOrientation(TProgressBarOrientation v) {
  if (orientation_ == v) return;
  Position();
  orientation_ = v;
  RecreateWnd();
}
// With a window the native control does the stepping and position_ catches up at the next
// Position() call; without one the field is advanced here.
void TProgressBar::StepIt() {
  if (HandleAllocated())
    SendMessageW(Handle(), PBM_STEPIT, 0, 0);
  else
    SetPosition(position_ + step_);
}
// Starts from the live position and is limited by SetPosition: 95 plus 10 in a range of 0 to 100
// ends at 100.
void TProgressBar::StepBy(int delta) { SetPosition(Position() + delta); }

// ---------------------------------------------------------------------------
// TTrackBar

TTrackBar::TTrackBar(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 150, 45);
  SetTabStop(true);
}

void TTrackBar::PublishProperties(TPublished<TTrackBar>& p) {
  p.Ordinal("Min", &TTrackBar::Min, &TTrackBar::SetMin);
  p.Ordinal("Max", &TTrackBar::Max, &TTrackBar::SetMax);
  p.Ordinal(
      "Position", [](TTrackBar& t) { return t.Position(); },
      [](TTrackBar& t, int v) { t.SetPosition(v); });
  p.Ordinal("Frequency", &TTrackBar::Frequency, &TTrackBar::SetFrequency);
  p.Enumeration("Orientation", kTrackBarOrientationNames,
                &TTrackBar::Orientation, &TTrackBar::SetOrientation);
  p.Enumeration("TickMarks", kTickMarkNames, &TTrackBar::TickMarks,
                &TTrackBar::SetTickMarks);
  p.Enumeration("TickStyle", kTickStyleNames, &TTrackBar::TickStyle,
                &TTrackBar::SetTickStyle);
}

void TTrackBar::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, u"msctls_trackbar32");
  // The selection messages in SendAll work only on a track bar with this style.
  params.Style |= TBS_ENABLESELRANGE;
  if (orientation_ == trVertical) params.Style |= TBS_VERT;
  if (tick_marks_ == tmTopLeft) params.Style |= TBS_TOP;
  if (tick_marks_ == tmBoth) params.Style |= TBS_BOTH;
  if (tick_style_ == tsNone) params.Style |= TBS_NOTICKS;
  if (tick_style_ == tsAuto) params.Style |= TBS_AUTOTICKS;
}

void TTrackBar::CreateWnd() {
  TWinControl::CreateWnd();
  SendAll();
}

// Sends the range first, since the selection and position are limited by it. Redrawing is held
// back with FALSE until the final TBM_SETPOS, which paints the result. The cached position_ is
// sent, so it must be current; Dispatch and Position() keep it so.
void TTrackBar::SendAll() {
  if (!HandleAllocated()) return;
  HWND h = Handle();
  SendMessageW(h, TBM_SETRANGEMIN, FALSE, LPARAM(min_));
  SendMessageW(h, TBM_SETRANGEMAX, FALSE, LPARAM(max_));
  SendMessageW(h, TBM_SETTICFREQ, WPARAM(frequency_), 0);
  SendMessageW(h, TBM_SETLINESIZE, 0, LPARAM(line_size_));
  SendMessageW(h, TBM_SETPAGESIZE, 0, LPARAM(page_size_));
  SendMessageW(h, TBM_SETSELSTART, FALSE, LPARAM(sel_start_));
  SendMessageW(h, TBM_SETSELEND, FALSE, LPARAM(sel_end_));
  SendMessageW(h, TBM_SETPOS, TRUE, LPARAM(position_));
}

void TTrackBar::SetMin(int v) {
  min_ = v;
  SendAll();
}
void TTrackBar::SetMax(int v) {
  max_ = v;
  SendAll();
}
int TTrackBar::Position() {
  if (HandleAllocated())
    position_ = int(SendMessageW(Handle(), TBM_GETPOS, 0, 0));
  return position_;
}
void TTrackBar::SetPosition(int v) {
  v = std::clamp(v, min_, std::max(min_, max_));
  // Position() overwrites position_ with the live value, so the comparison has to come before the
  // new value is stored.
  bool changed = v != Position();
  position_ = v;
  if (HandleAllocated()) SendMessageW(Handle(), TBM_SETPOS, TRUE, LPARAM(v));
  // Setting the position by message sends no scroll notification, so the event is raised here.
  if (changed) Changed();
}
void TTrackBar::SetFrequency(int v) {
  frequency_ = v;
  SendAll();
}
void TTrackBar::SetLineSize(int v) {
  line_size_ = v;
  SendAll();
}
void TTrackBar::SetPageSize(int v) {
  page_size_ = v;
  SendAll();
}
void TTrackBar::SetSelStart(int v) {
  sel_start_ = v;
  SendAll();
}
void TTrackBar::SetSelEnd(int v) {
  sel_end_ = v;
  SendAll();
}
void TTrackBar::SetOrientation(TTrackBarOrientation v) {
  if (orientation_ == v) return;
  // Reads the live position while the old window still exists. The sides are then swapped, so 150
  // by 45 becomes 45 by 150.
  Position();
  orientation_ = v;
  SetBounds(Left(), Top(), Height(), Width());
  RecreateWnd();
}
void TTrackBar::SetTickMarks(TTickMark v) {
  if (tick_marks_ == v) return;
  Position();
  tick_marks_ = v;
  RecreateWnd();
}
void TTrackBar::SetTickStyle(TTickStyle v) {
  if (tick_style_ == v) return;
  Position();
  tick_style_ = v;
  RecreateWnd();
}

void TTrackBar::Changed() {
  if (OnChange) OnChange(this);
}

void TTrackBar::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CN_HSCROLL:
    case CN_VSCROLL: {
      int now = int(SendMessageW(Handle(), TBM_GETPOS, 0, 0));
      // One drag can bring several notifications for the same place, such as the closing one; only
      // a real move raises OnChange.
      if (now != position_) {
        position_ = now;
        Changed();
      }
      return;
    }
    case CN_NOTIFY:
      m.Unhandled = true;
      return;
    default:
      break;
  }
  TWinControl::Dispatch(m);
}

}  // namespace qs
