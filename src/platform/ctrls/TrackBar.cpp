/*
 * Runs a slider from one window procedure over per-window state: TrackBarProc fetches the window's
 * Track and passes the message to a small handler. Positions are kept in range units, and Measure
 * works out the pixels afresh for painting, hit-testing and dragging, so no cached geometry can go
 * stale. Layout uses u along the channel and v across it, and Real swaps the axes for a vertical
 * bar. Input handlers change the state before they notify the parent, because that SendMessageW
 * can run code that changes the control again or destroys it.
 */
#include "platform/ctrls/TrackBar.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/ctrls/ControlState.h"
#include "platform/ctrls/ControlSupport.h"
#include "platform/ctrls/CustomDraw.h"
#include "platform/user/Dialog.h"

namespace qs {

namespace {

using ctrls_internal::ControlBrush;
using ctrls_internal::CustomDraw;

constexpr int kMargin = 8;   // channel ends from the control's ends; thumb top
constexpr int kChannel = 4;  // channel thickness
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstRepeat = 500;
constexpr UINT kRepeat = 100;

// The state of one control. OnLButtonDown takes mode from kIdle to kDragging or kPaging, and
// EndPress takes it back; grab has meaning in the first and paging in the second. SetPos and
// OnSetRange keep pos between min and max, or at min when the range is reversed.
struct Track {
  int min = 0;
  int max = 100;
  int pos = 0;
  int line = 1;
  int page = 20;
  int freq = 1;
  int thumb_length = 20;  // across the channel
  int sel_start = 0;
  int sel_end = 0;
  // Kept sorted by OnSetTic, duplicates included. Entries that a later range change leaves outside
  // stay here, and TicValues passes over them.
  std::vector<int> tics;  // TBM_SETTIC positions
  bool focused = false;
  enum { kIdle, kDragging, kPaging } mode = kIdle;
  int grab = 0;    // pointer offset into the thumb while dragging
  int paging = 0;  // -1 up, +1 down
};

using TrackState = ctrls_internal::ControlState<Track>;

Track* State(HWND h) { return TrackState::Of(h); }
DWORD Style(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }
bool Vertical(HWND h) { return Style(h) & TBS_VERT; }

// Geometry in the control's own frame: u along the channel, v across it.
struct Geometry {
  int length = 0;  // along
  RECT channel{};  // u as x, v as y
  RECT thumb{};
  int thumb_w = 0;
};

// With the default thumb_length of 20 and a control 200 long, the channel runs from u 8 to 192 and
// the thumb is 11 wide, which leaves 173 pixels of travel. Position 50 of 0 to 100 gives 173 * 50
// / 100 = 86, so the thumb covers u 94 to 105.
Geometry Measure(HWND h, const Track& t) {
  RECT rc;
  GetClientRect(h, &rc);
  bool vertical = Vertical(h);
  Geometry g;
  g.length = vertical ? rc.bottom : rc.right;
  g.thumb_w = t.thumb_length / 2 + 1;
  int thumb_top = kMargin;
  int mid = thumb_top + t.thumb_length / 2;
  g.channel =
      RECT{kMargin, mid - kChannel / 2, std::max(kMargin, g.length - kMargin),
           mid - kChannel / 2 + kChannel};
  int usable = std::max<int>(g.channel.right - g.channel.left - g.thumb_w, 0);
  // Widened to 64 bits because max - min, and then its product with the pixels, can exceed an int.
  // An empty or reversed range puts the thumb at the start instead of dividing by zero.
  int64_t range = int64_t(t.max) - t.min;
  int at = range > 0 ? int(int64_t(usable) * (t.pos - t.min) / range) : 0;
  g.thumb = RECT{g.channel.left + at, thumb_top,
                 g.channel.left + at + g.thumb_w, thumb_top + t.thumb_length};
  return g;
}

// Turns a (u, v) rectangle into client coordinates. For TBS_VERT u becomes y, so the minimum is at
// the top.
RECT Real(HWND h, const RECT& r) {
  return Vertical(h) ? RECT{r.top, r.left, r.bottom, r.right} : r;
}

int Along(HWND h, POINT pt) { return Vertical(h) ? pt.y : pt.x; }
int Across(HWND h, POINT pt) { return Vertical(h) ? pt.x : pt.y; }

// The u of a tick at value v.
int TicAt(const Track& t, const Geometry& g, int v) {
  // The same travel and scaling as Measure, shifted by half the thumb's width, so that a tick
  // lines up with the middle of the thumb at that value. In the example of 173 pixels of travel,
  // value 50 gives 8 + 5 + 86 = 99, the middle of a thumb at 94.
  int usable = std::max<int>(g.channel.right - g.channel.left - g.thumb_w, 0);
  int64_t range = int64_t(t.max) - t.min;
  int at = range > 0 ? int(int64_t(usable) * (v - t.min) / range) : 0;
  return g.channel.left + g.thumb_w / 2 + at;
}

// Lists the ticks in ascending order with the range's ends first and last; OnGetTic counts on
// those two places. A range of 0 to 10 with TBS_AUTOTICKS and freq 3 gives 0, 3, 6, 9, 10. Without
// that style the interior ticks come from TBM_SETTIC, and a range of a single value gives one
// tick.
std::vector<int> TicValues(HWND h, const Track& t) {
  std::vector<int> values;
  if (Style(h) & TBS_NOTICKS) return values;
  values.push_back(t.min);
  if (Style(h) & TBS_AUTOTICKS) {
    for (int v = t.min + std::max(t.freq, 1); v < t.max;
         v += std::max(t.freq, 1))
      values.push_back(v);
  } else {
    for (int v : t.tics)
      if (v > t.min && v < t.max) values.push_back(v);
  }
  if (t.max != t.min) values.push_back(t.max);
  return values;
}

// The position travels in the high word, so it is cut to 16 bits; a parent with a larger range can
// ask for the full value with TBM_GETPOS. The receiver may destroy the control, so a caller that
// goes on afterwards checks IsWindow first.
void Notify(HWND h, WORD code, int pos = 0) {
  HWND parent = ctrls_internal::NotifyWindow(h);
  if (!parent) return;
  SendMessageW(parent, Vertical(h) ? WM_VSCROLL : WM_HSCROLL,
               MAKEWPARAM(code, WORD(pos)), LPARAM(h));
}

// Moves the thumb; returns whether it moved.
bool SetPos(HWND h, Track* t, int pos) {
  // The upper bound is raised to at least min because std::clamp is undefined when its bounds are
  // reversed. Nothing is notified here: callers that act for the user do that themselves.
  pos = std::clamp(pos, t->min, std::max(t->min, t->max));
  if (pos == t->pos) return false;
  t->pos = pos;
  InvalidateRect(h, nullptr, FALSE);
  return true;
}

void DrawTics(HWND h, HDC dc, const Track& t, const Geometry& g) {
  DWORD style = Style(h);
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
  HGDIOBJ old = SelectObject(dc, pen);
  // Ticks lie below or to the right of the thumb unless TBS_TOP moves them to the other side;
  // TBS_BOTH draws both rows.
  bool after = !(style & TBS_TOP) || (style & TBS_BOTH);
  bool before = (style & TBS_TOP) || (style & TBS_BOTH);
  for (int v : TicValues(h, t)) {
    int u = TicAt(t, g, v);
    auto line = [&](int v0, int v1) {
      // LineTo leaves out its end point, so the offsets 2 and 5 give a line three pixels long.
      RECT r = Real(h, RECT{u, v0, u + 1, v1});
      MoveToEx(dc, r.left, r.top, nullptr);
      LineTo(dc, Vertical(h) ? r.right : r.left,
             Vertical(h) ? r.top : r.bottom);
    };
    if (after) line(g.thumb.bottom + 2, g.thumb.bottom + 5);
    if (before) line(g.thumb.top - 5, g.thumb.top - 2);
  }
  // The pen has to leave the device context before it is deleted, since GDI does not delete a
  // selected object.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void DrawChannel(HWND h, HDC dc, const Track& t, const Geometry& g) {
  RECT r = Real(h, g.channel);
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
  // The selection is filled between the tick places of its ends, and an empty or reversed one is
  // not drawn. The sunken edge comes last so that the fill does not cover it.
  if ((Style(h) & TBS_ENABLESELRANGE) && t.sel_end > t.sel_start) {
    RECT sel = g.channel;
    sel.left = TicAt(t, g, t.sel_start);
    sel.right = TicAt(t, g, t.sel_end);
    sel = Real(h, sel);
    FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
  DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
}

void DrawThumb(HWND h, HDC dc, const Geometry& g, bool pressed) {
  RECT r = Real(h, g.thumb);
  FillRect(dc, &r, GetSysColorBrush(pressed ? COLOR_3DLIGHT : COLOR_BTNFACE));
  DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
}

// Draws the background, the three parts and the focus rectangle. ControlBrush and CustomDraw let
// the parent run code, so the window is tested after each such step before its state is read
// again.
void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT rc;
  GetClientRect(h, &rc);
  HBRUSH back = ControlBrush(h, dc, WM_CTLCOLORSTATIC);
  if (!IsWindow(h)) return;
  FillRect(dc, &rc, back ? back : GetSysColorBrush(COLOR_BTNFACE));
  LRESULT whole = CustomDraw(h, CDDS_PREPAINT, dc, rc);
  if (!IsWindow(h)) return;
  if (!(whole & CDRF_SKIPDEFAULT)) {
    // Drawn from back to front: the thumb overlaps the channel and has to come last.
    const DWORD_PTR parts[3] = {TBCD_TICS, TBCD_CHANNEL, TBCD_THUMB};
    for (DWORD_PTR part : parts) {
      Track* t = State(h);
      Geometry g = Measure(h, *t);
      if (part == TBCD_THUMB && (Style(h) & TBS_NOTHUMB)) continue;
      if (whole & CDRF_NOTIFYITEMDRAW) {
        RECT r = part == TBCD_TICS      ? rc
                 : part == TBCD_CHANNEL ? Real(h, g.channel)
                                        : Real(h, g.thumb);
        LRESULT a = CustomDraw(h, CDDS_ITEMPREPAINT, dc, r, part,
                               t->mode == Track::kDragging && part == TBCD_THUMB
                                   ? CDIS_SELECTED
                                   : 0);
        if (!IsWindow(h)) return;
        if (a & CDRF_SKIPDEFAULT) continue;
        // The parent's handler may have moved the thumb or changed the range, so state and
        // geometry are taken again before drawing.
        t = State(h);
        g = Measure(h, *t);
      }
      if (part == TBCD_TICS) DrawTics(h, dc, *t, g);
      if (part == TBCD_CHANNEL) DrawChannel(h, dc, *t, g);
      if (part == TBCD_THUMB) DrawThumb(h, dc, g, t->mode == Track::kDragging);
    }
    if (whole & CDRF_NOTIFYPOSTPAINT) CustomDraw(h, CDDS_POSTPAINT, dc, rc);
    if (!IsWindow(h)) return;
  }
  if (State(h)->focused) DrawFocusRect(dc, &rc);
  EndPaint(h, &ps);
}

// One page towards the pointer; false once the thumb has reached it.
bool PageStep(HWND h, Track* t, int u) {
  // Paging keeps the direction of the press. With paging +1 it stops once u is left of the thumb's
  // right edge, and it does not turn back if the pointer crosses to the other side. The
  // notification goes out even when the thumb already stands at the end of the range.
  Geometry g = Measure(h, *t);
  if (t->paging < 0 && u >= g.thumb.left) return false;
  if (t->paging > 0 && u < g.thumb.right) return false;
  SetPos(h, t, t->pos + t->paging * t->page);
  Notify(h, t->paging < 0 ? TB_PAGEUP : TB_PAGEDOWN);
  return true;
}

void EndPress(HWND h, bool notify) {
  Track* t = State(h);
  if (t->mode == Track::kIdle) return;
  bool dragging = t->mode == Track::kDragging;
  // Goes idle before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED at once,
  // which leads back here, and the test for kIdle ends that inner call. Otherwise the parent would
  // hear of the end twice.
  t->mode = Track::kIdle;
  KillTimer(h, kRepeatTimer);
  if (GetCapture() == h) ReleaseCapture();
  InvalidateRect(h, nullptr, FALSE);
  if (!notify) return;
  if (dragging) {
    Notify(h, TB_THUMBPOSITION, t->pos);
    // The parent may have destroyed the control on hearing the final position.
    if (!IsWindow(h)) return;
  }
  Notify(h, TB_ENDTRACK);
}

// ---------------------------------------------------------------- handlers

LRESULT OnFocus(HWND h, Track* t, bool focused) {
  t->focused = focused;
  InvalidateRect(h, nullptr, FALSE);
  return 0;
}

LRESULT Redraw(HWND h) {
  InvalidateRect(h, nullptr, FALSE);
  return 0;
}

LRESULT OnPaint(HWND h) {
  Paint(h);
  return 0;
}

// A press on the thumb drags it; elsewhere on the channel pages towards the
// press, repeating while the button is held.
LRESULT OnLButtonDown(HWND h, Track* t, LPARAM lp) {
  // A press that arrives while another is in progress is ignored, so drag and paging state are not
  // overwritten.
  if (t->mode != Track::kIdle) return 0;
  SetFocus(h);
  if (!IsWindow(h)) return 0;
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  Geometry g = Measure(h, *t);
  int u = Along(h, pt), v = Across(h, pt);
  SetCapture(h);
  // A press within the thumb's length but beside it across the channel is no drag. It enters
  // paging, where PageStep finds the thumb already reached and moves nothing. With TBS_NOTHUMB a
  // press anywhere goes to paging.
  if (!(Style(h) & TBS_NOTHUMB) && u >= g.thumb.left && u < g.thumb.right &&
      v >= g.thumb.top && v < g.thumb.bottom) {
    t->mode = Track::kDragging;
    t->grab = u - g.thumb.left;
    InvalidateRect(h, nullptr, FALSE);
    return 0;
  }
  t->mode = Track::kPaging;
  t->paging = u < g.thumb.left ? -1 : 1;
  // The first repeat waits 500 ms; OnTimer then sets the same timer again at 100 ms.
  SetTimer(h, kRepeatTimer, kFirstRepeat, nullptr);
  PageStep(h, t, u);
  return 0;
}

LRESULT OnTimer(HWND h, Track* t, WPARAM id) {
  if (id == kRepeatTimer && t->mode == Track::kPaging) {
    SetTimer(h, kRepeatTimer, kRepeat, nullptr);
    // WM_TIMER carries no pointer position, so it is read from the system. The timer goes on after
    // the thumb has reached the pointer, and paging resumes if the pointer moves further in the
    // same direction.
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(h, &pt);
    PageStep(h, t, Along(h, pt));
  }
  return 0;
}

LRESULT OnMouseMove(HWND h, Track* t, LPARAM lp) {
  if (t->mode != Track::kDragging) return 0;
  Geometry g = Measure(h, *t);
  // At least 1, because it divides below even when the control is too small for any travel.
  int usable = std::max<int>(g.channel.right - g.channel.left - g.thumb_w, 1);
  int at = Along(h, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}) - t->grab -
           g.channel.left;
  int64_t range = int64_t(t->max) - t->min;
  // The inverse of Measure, rounded to the nearest position. With 173 pixels for a range of 100,
  // an offset of 88 gives (8800 + 86) / 173 = 51. A pointer beyond the ends gives a value outside
  // the range, which SetPos clamps.
  int pos = t->min + int((int64_t(at) * range + usable / 2) / usable);
  if (SetPos(h, t, pos)) Notify(h, TB_THUMBTRACK, t->pos);
  return 0;
}

LRESULT OnLButtonUp(HWND h) {
  EndPress(h, true);
  return 0;
}

LRESULT OnCaptureChanged(HWND h, HWND taker) {
  // Losing the capture to another window ends the press as a release would, with the same
  // notifications.
  if (taker != h) EndPress(h, true);
  return 0;
}

LRESULT OnKeyDown(HWND h, Track* t, WPARAM vk) {
  WORD code;
  int pos = t->pos;
  switch (vk) {
    case VK_LEFT:
    case VK_UP:
      code = TB_LINEUP;
      pos -= t->line;
      break;
    case VK_RIGHT:
    case VK_DOWN:
      code = TB_LINEDOWN;
      pos += t->line;
      break;
    case VK_PRIOR:
      code = TB_PAGEUP;
      pos -= t->page;
      break;
    case VK_NEXT:
      code = TB_PAGEDOWN;
      pos += t->page;
      break;
    case VK_HOME:
      code = TB_TOP;
      pos = t->min;
      break;
    case VK_END:
      code = TB_BOTTOM;
      pos = t->max;
      break;
    default:
      return 0;
  }
  // The code is sent even when the thumb is at the end and did not move.
  SetPos(h, t, pos);
  Notify(h, code);
  return 0;
}

// The release of a key that moved the thumb ends the move.
LRESULT OnKeyUp(HWND h, WPARAM vk) {
  switch (vk) {
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
      Notify(h, TB_ENDTRACK);
      return 0;
    default:
      return 0;
  }
}

LRESULT OnSetPos(HWND h, Track* t, LPARAM pos) {
  SetPos(h, t, int(pos));
  return 0;
}

LRESULT OnSetRange(HWND h, Track* t, UINT m, LPARAM lp) {
  if (m == TBM_SETRANGE) {
    // Both ends are signed 16-bit words, so 0xFFFF means -1. Wider ranges need TBM_SETRANGEMIN and
    // TBM_SETRANGEMAX.
    t->min = short(LOWORD(lp));
    t->max = short(HIWORD(lp));
  } else if (m == TBM_SETRANGEMIN) {
    t->min = int(lp);
  } else {
    t->max = int(lp);
  }
  // The position follows the new range without a notification.
  t->pos = std::clamp(t->pos, t->min, std::max(t->min, t->max));
  InvalidateRect(h, nullptr, FALSE);
  return 0;
}

LRESULT OnSetTic(HWND h, Track* t, LPARAM pos) {
  if (int(pos) < t->min || int(pos) > t->max) return FALSE;
  t->tics.push_back(int(pos));
  std::sort(t->tics.begin(), t->tics.end());
  InvalidateRect(h, nullptr, FALSE);
  return TRUE;
}

LRESULT OnClearTics(HWND h, Track* t, WPARAM redraw) {
  t->tics.clear();
  if (redraw) InvalidateRect(h, nullptr, FALSE);
  return 0;
}

LRESULT OnGetNumTics(HWND h, const Track* t) {
  if (Style(h) & TBS_NOTICKS) return 0;
  return LRESULT(TicValues(h, *t).size());
}

// The ticks between the ends, by index: the position of one, or where it is
// drawn.
LRESULT OnGetTic(HWND h, const Track* t, WPARAM index, bool place) {
  std::vector<int> values = TicValues(h, *t);
  // Index 0 is the first tick after the minimum. For ticks 0, 3, 6, 9, 10, index 0 gives 3, index
  // 2 gives 9, and index 3 would be the maximum and returns -1.
  size_t i = size_t(index) + 1;
  if (values.size() < 2 || i >= values.size() - 1) return -1;
  return place ? TicAt(*t, Measure(h, *t), values[i]) : values[i];
}

LRESULT OnSetTicFreq(HWND h, Track* t, WPARAM freq) {
  // At least 1, so that the loop over automatic ticks advances.
  t->freq = std::max(int(freq), 1);
  InvalidateRect(h, nullptr, FALSE);
  return 0;
}

// Sets a size and returns the one before.
LRESULT Exchange(int& size, LPARAM value) {
  return std::exchange(size, int(value));
}

LRESULT OnSetSel(HWND h, Track* t, WPARAM redraw, LPARAM lp) {
  t->sel_start = short(LOWORD(lp));
  t->sel_end = short(HIWORD(lp));
  if (redraw) InvalidateRect(h, nullptr, FALSE);
  return 0;
}

LRESULT OnSetSelEnd(HWND h, int& end, WPARAM redraw, LPARAM pos) {
  end = int(pos);
  if (redraw) InvalidateRect(h, nullptr, FALSE);
  return 0;
}

LRESULT OnClearSel(HWND h, Track* t, WPARAM redraw) {
  t->sel_start = t->sel_end = 0;
  if (redraw) InvalidateRect(h, nullptr, FALSE);
  return 0;
}

LRESULT OnGetThumbRect(HWND h, const Track* t, RECT* r) {
  if (r) *r = Real(h, Measure(h, *t).thumb);
  return 0;
}

// Always in horizontal orientation, also for TBS_VERT.
LRESULT OnGetChannelRect(HWND h, const Track* t, RECT* r) {
  if (r) *r = Measure(h, *t).channel;
  return 0;
}

LRESULT OnSetThumbLength(HWND h, Track* t, WPARAM length) {
  if (Style(h) & TBS_FIXEDLENGTH) {
    // Ignored without TBS_FIXEDLENGTH. The lower limit of 4 still leaves a thumb 3 pixels wide.
    t->thumb_length = std::max(int(length), 4);
    InvalidateRect(h, nullptr, FALSE);
  }
  return 0;
}

LRESULT OnNcDestroy(HWND h, WPARAM wp, LPARAM lp) {
  TrackState::Detach(h);
  return DefWindowProcW(h, WM_NCDESTROY, wp, lp);
}

LRESULT TrackBarProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) {
    TrackState::Attach(h);
    return DefWindowProcW(h, m, wp, lp);
  }
  // Keeps the Track alive while the message is handled, so a handler may test IsWindow after a
  // notification without t having gone.
  TrackState::Hold hold(h);
  Track* t = hold.get();
  if (!t) return DefWindowProcW(h, m, wp, lp);
  switch (m) {
    case WM_NCDESTROY:
      return OnNcDestroy(h, wp, lp);
    case WM_GETDLGCODE:
      // Asks a dialog to leave the arrow keys to the slider instead of moving the focus with them.
      return DLGC_WANTARROWS;
    case WM_SETFOCUS:
      return OnFocus(h, t, true);
    case WM_KILLFOCUS:
      return OnFocus(h, t, false);
    case WM_ENABLE:
      return Redraw(h);
    case WM_ERASEBKGND:
      // Paint fills the whole client area, so erasing first would just flicker.
      return 1;
    case WM_PAINT:
      return OnPaint(h);
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so a quick second press arrives as a double click; treating it as
    // a press keeps rapid paging going.
    case WM_LBUTTONDBLCLK:
      return OnLButtonDown(h, t, lp);
    case WM_TIMER:
      return OnTimer(h, t, wp);
    case WM_MOUSEMOVE:
      return OnMouseMove(h, t, lp);
    case WM_LBUTTONUP:
      return OnLButtonUp(h);
    case WM_CAPTURECHANGED:
      return OnCaptureChanged(h, HWND(lp));
    case WM_KEYDOWN:
      return OnKeyDown(h, t, wp);
    case WM_KEYUP:
      return OnKeyUp(h, wp);
    case TBM_GETPOS:
      return t->pos;
    case TBM_GETRANGEMIN:
      return t->min;
    case TBM_GETRANGEMAX:
      return t->max;
    case TBM_SETPOS:
      return OnSetPos(h, t, lp);
    case TBM_SETRANGE:
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
      return OnSetRange(h, t, m, lp);
    case TBM_SETTIC:
      return OnSetTic(h, t, lp);
    case TBM_CLEARTICS:
      return OnClearTics(h, t, wp);
    case TBM_GETNUMTICS:
      return OnGetNumTics(h, t);
    case TBM_GETTIC:
      return OnGetTic(h, t, wp, false);
    case TBM_GETTICPOS:
      return OnGetTic(h, t, wp, true);
    case TBM_SETTICFREQ:
      return OnSetTicFreq(h, t, wp);
    case TBM_SETPAGESIZE:
      return Exchange(t->page, lp);
    case TBM_GETPAGESIZE:
      return t->page;
    case TBM_SETLINESIZE:
      return Exchange(t->line, lp);
    case TBM_GETLINESIZE:
      return t->line;
    case TBM_SETSEL:
      return OnSetSel(h, t, wp, lp);
    case TBM_SETSELSTART:
      return OnSetSelEnd(h, t->sel_start, wp, lp);
    case TBM_SETSELEND:
      return OnSetSelEnd(h, t->sel_end, wp, lp);
    case TBM_GETSELSTART:
      return t->sel_start;
    case TBM_GETSELEND:
      return t->sel_end;
    case TBM_CLEARSEL:
      return OnClearSel(h, t, wp);
    case TBM_GETTHUMBRECT:
      return OnGetThumbRect(h, t, reinterpret_cast<RECT*>(lp));
    case TBM_GETCHANNELRECT:
      return OnGetChannelRect(h, t, reinterpret_cast<RECT*>(lp));
    case TBM_SETTHUMBLENGTH:
      return OnSetThumbLength(h, t, wp);
    case TBM_GETTHUMBLENGTH:
      return t->thumb_length;
    default:
      return DefWindowProcW(h, m, wp, lp);
  }
}

}  // namespace

namespace ctrls_internal {

void RegisterTrackBarClass() {
  RegisterControlClass(u"msctls_trackbar32", CS_DBLCLKS, &TrackBarProc,
                       TrackState::kExtraBytes);
}

}  // namespace ctrls_internal
}  // namespace qs
