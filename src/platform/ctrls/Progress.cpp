/*
 * Runs the bar as a message handler over one small record per window. WM_NCCREATE attaches the
 * record and WM_NCDESTROY detaches it; a message that finds no record goes to DefWindowProcW. The
 * PBM_ messages change the record and invalidate the window, and the next WM_PAINT works out the
 * whole picture again from it. Position changes go through one clamping setter, so painting can
 * rely on a position inside the range.
 */
#include "platform/ctrls/Progress.h"

#include <algorithm>
#include <cstdint>

#include "platform/ctrls/ControlState.h"
#include "platform/ctrls/ControlSupport.h"

namespace qs {

namespace {

struct Progress {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
  // CLR_DEFAULT stands for a system colour looked up at each paint, so a later system colour
  // change shows without a new message.
  COLORREF bar = CLR_DEFAULT;
  COLORREF back = CLR_DEFAULT;
};

using ProgressState = ctrls_internal::ControlState<Progress>;

Progress* State(HWND h) { return ProgressState::Of(h); }
DWORD Style(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }

// Sets the position inside the range; returns the old one.
int SetPos(HWND h, Progress* s, int pos) {
  int old = s->pos;
  // The bounds are sorted because PBM_SETRANGE32 may store low above high, and std::clamp needs
  // its lower bound first.
  s->pos =
      std::clamp(pos, std::min(s->low, s->high), std::max(s->low, s->high));
  if (s->pos != old) InvalidateRect(h, nullptr, FALSE);
  return old;
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  Progress* s = State(h);
  RECT rc;
  GetClientRect(h, &rc);
  HBRUSH back = CreateSolidBrush(
      s->back == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : s->back);
  FillRect(dc, &rc, back);
  DeleteObject(back);
  DrawEdge(dc, &rc, BDR_SUNKENOUTER, BF_RECT);
  InflateRect(&rc, -2, -2);
  bool vertical = Style(h) & PBS_VERTICAL;
  int length = vertical ? rc.bottom - rc.top : rc.right - rc.left;
  // A reversed or empty range fills nothing, which also keeps the division from zero. With length
  // 200, range 0 to 100 and pos 25, filled is 50.
  int64_t range = int64_t(s->high) - s->low;
  int filled = range > 0 && length > 0
                   ? int(int64_t(length) * (s->pos - s->low) / range)
                   : 0;
  HBRUSH bar = CreateSolidBrush(
      s->bar == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : s->bar);
  auto span = [&](int a, int b) {
    return vertical ? RECT{rc.left, rc.bottom - b, rc.right, rc.bottom - a}
                    : RECT{rc.left + a, rc.top, rc.left + b, rc.bottom};
  };
  if (Style(h) & PBS_SMOOTH) {
    RECT r = span(0, filled);
    FillRect(dc, &r, bar);
  } else {
    // Blocks two thirds of the bar's thickness long, two pixels apart; the
    // last block shows once the fill reaches into it.
    int thick = vertical ? rc.right - rc.left : rc.bottom - rc.top;
    int block = std::max(thick * 2 / 3, 1);
    // With thick 15, block is 10 and blocks start at 0, 12 and 24; filled 13 draws the first two,
    // the second in full up to 22.
    for (int at = 0; at < filled; at += block + 2) {
      RECT r = span(at, std::min(at + block, length));
      FillRect(dc, &r, bar);
    }
  }
  DeleteObject(bar);
  EndPaint(h, &ps);
}

LRESULT ProgressProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) {
    ProgressState::Attach(h);
    return DefWindowProcW(h, m, wp, lp);
  }
  ProgressState::Hold hold(h);
  Progress* s = hold.get();
  if (!s) return DefWindowProcW(h, m, wp, lp);
  switch (m) {
    case WM_NCDESTROY:
      ProgressState::Detach(h);
      return DefWindowProcW(h, m, wp, lp);
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(h);
      return 0;
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      LRESULT old = MAKELPARAM(WORD(s->low), WORD(s->high));
      if (m == PBM_SETRANGE) {
        s->low = int(LOWORD(lp));
        s->high = int(HIWORD(lp));
      } else {
        s->low = int(wp);
        s->high = int(lp);
      }
      // SetPos redraws only when the position moves, but a new range changes the filled share even
      // at the same position, hence the second invalidation.
      SetPos(h, s, s->pos);
      InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    case PBM_GETRANGE: {
      if (auto* r = reinterpret_cast<PBRANGE*>(lp)) {
        r->iLow = s->low;
        r->iHigh = s->high;
      }
      return wp ? s->low : s->high;
    }
    case PBM_SETPOS:
      return SetPos(h, s, int(wp));
    case PBM_DELTAPOS:
      return SetPos(h, s, s->pos + int(wp));
    case PBM_GETPOS:
      return s->pos;
    case PBM_SETSTEP: {
      int old = s->step;
      s->step = int(wp);
      return old;
    }
    case PBM_STEPIT: {
      int next = s->pos + s->step;
      // With 0 to 100, pos 95 and step 10, next is 105 and wraps to 5; exactly 100 is kept. Below
      // the start, -5 stays -5 and SetPos clamps it to 0. The divisor is at least 1, so an empty
      // range works too.
      if (next > std::max(s->low, s->high) || next < std::min(s->low, s->high))
        next = s->low + (next - s->low) % std::max(s->high - s->low, 1);
      int old = s->pos;
      SetPos(h, s, next);
      return old;
    }
    case PBM_SETBARCOLOR:
    case PBM_SETBKCOLOR: {
      COLORREF& c = m == PBM_SETBARCOLOR ? s->bar : s->back;
      COLORREF old = c;
      c = COLORREF(lp);
      InvalidateRect(h, nullptr, FALSE);
      return LRESULT(old);
    }
    default:
      return DefWindowProcW(h, m, wp, lp);
  }
}

}  // namespace

namespace ctrls_internal {

void RegisterProgressClass() {
  RegisterControlClass(u"msctls_progress32", 0, &ProgressProc,
                       ProgressState::kExtraBytes);
}

}  // namespace ctrls_internal
}  // namespace qs
