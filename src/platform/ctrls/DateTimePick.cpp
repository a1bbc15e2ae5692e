/*
 * Implements a date or time field and the month calendar it drops, as two window classes that talk
 * through messages. Drop creates the calendar with the picker as owner and target, then sends it
 * colours and date; the calendar answers a click with WM_NOTIFY, from which the picker takes the
 * day, tells its own parent and closes the pop-up. Each window keeps its state in a ControlState,
 * held by the window procedure during a message. Since a notified parent may destroy the control,
 * code that goes on after a notification checks IsWindow first.
 */
#include "platform/ctrls/DateTimePick.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/ctrls/ControlState.h"
#include "platform/ctrls/ControlSupport.h"
#include "platform/user/Dialog.h"

namespace qs {

namespace {

// ---------------------------------------------------------------- dates

bool ToDateTime(const SYSTEMTIME& st, TDateTime* out) {
  // The result is written once both parts have proved valid, so a failure leaves the caller's
  // value alone. The weekday in `st` is not looked at.
  TDateTime date, time;
  if (!TryEncodeDate(st.wYear, st.wMonth, st.wDay, &date) ||
      !TryEncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds,
                     &time)) {
    return false;
  }
  *out = CombineDateTime(date, time);
  return true;
}

// Fills the whole record, weekday included, or returns false and leaves it as it was.
bool FromDateTime(TDateTime value, SYSTEMTIME* st) {
  TDateTimeParts p;
  if (!DecodeDateTime(value, &p)) return false;
  st->wYear = WORD(p.year);
  st->wMonth = WORD(p.month);
  st->wDay = WORD(p.day);
  // The decoded weekday counts from 1, SYSTEMTIME from 0 = Sunday.
  st->wDayOfWeek = WORD(p.day_of_week - 1);
  st->wHour = WORD(p.hour);
  st->wMinute = WORD(p.minute);
  st->wSecond = WORD(p.second);
  st->wMilliseconds = WORD(p.msec);
  return true;
}

SYSTEMTIME Today() {
  SYSTEMTIME st;
  FromDateTime(UnixTimeToDateTime(int64_t(std::time(nullptr)), true), &st);
  return st;
}

// 0 = Sunday for the first day of a month.
int FirstWeekday(int year, int month) {
  // Goes through a TDateTime and back, because the decoding yields the weekday. A month that
  // cannot be encoded gives 0, as if it began on a Sunday.
  SYSTEMTIME st;
  TDateTime d;
  if (!TryEncodeDate(year, month, 1, &d) || !FromDateTime(d, &st)) return 0;
  return st.wDayOfWeek;
}

// Widens byte by byte, so the input must be plain ASCII; a multi-byte character would come out as
// several wrong ones.
std::u16string Ascii(const char* s) {
  return std::u16string(s, s + std::char_traits<char>::length(s));
}

// ---------------------------------------------------------------- calendar

constexpr int kCellW = 24;
constexpr int kCellH = 18;
constexpr int kTitleH = 22;
constexpr int kArrowW = 20;
constexpr int kCalWidth = 7 * kCellW + 2;
// Seven rows: one for the weekday names and six for weeks. Six are needed when a 31-day month
// starts on a Saturday: its last day has index 6 + 30 = 36, and 36 / 7 = 5 is the sixth week. The
// size comes to 170 by 150.
constexpr int kCalHeight = kTitleH + 7 * kCellH + 2;

struct Calendar {
  // The chosen day, which need not lie in the month shown: the arrows change `year` and `month`
  // and leave this alone.
  SYSTEMTIME sel;
  int year = 0, month = 0;  // the month shown
  // Indexed by the MCSC_ values 0 to 5; CLR_DEFAULT stands for the system colour that CalColor
  // looks up.
  COLORREF colors[6] = {CLR_DEFAULT, CLR_DEFAULT, CLR_DEFAULT,
                        CLR_DEFAULT, CLR_DEFAULT, CLR_DEFAULT};
  HWND target = nullptr;  // who hears of choices (the picker, or the parent)
  bool capture = false;   // dropped from a picker: holds the mouse
};

using CalendarState = ctrls_internal::ControlState<Calendar>;

// Null once the window is past WM_NCDESTROY, so after a notification check IsWindow before using
// the result.
Calendar* Cal(HWND h) { return CalendarState::Of(h); }

// Resolves CLR_DEFAULT at each call, so a changed system colour shows at the next paint. `which`
// is not checked here and must be below 6.
COLORREF CalColor(const Calendar& c, WPARAM which) {
  static const int kDefault[6] = {COLOR_WINDOW,        COLOR_WINDOWTEXT,
                                  COLOR_ACTIVECAPTION, COLOR_CAPTIONTEXT,
                                  COLOR_WINDOW,        COLOR_GRAYTEXT};
  return c.colors[which] == CLR_DEFAULT ? GetSysColor(kDefault[which])
                                        : c.colors[which];
}

void Fill(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void PaintCalendar(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  Calendar* c = Cal(h);
  RECT rc;
  GetClientRect(h, &rc);
  // WM_ERASEBKGND does nothing for this class, so the whole client area has to be filled here.
  Fill(dc, rc, CalColor(*c, MCSC_BACKGROUND));
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  RECT title{0, 0, rc.right, kTitleH};
  Fill(dc, title, CalColor(*c, MCSC_TITLEBK));
  SetTextColor(dc, CalColor(*c, MCSC_TITLETEXT));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d", c->year);
  std::u16string head =
      Ascii(buf) + u"年" + Ascii(std::to_string(c->month).c_str()) + u"月";
  DrawTextW(dc, head.c_str(), int(head.size()), &title,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  RECT prev{0, 0, kArrowW, kTitleH},
      next{rc.right - kArrowW, 0, rc.right, kTitleH};
  DrawTextW(dc, u"<", 1, &prev, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  DrawTextW(dc, u">", 1, &next, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SetTextColor(dc, CalColor(*c, MCSC_TEXT));
  static const char16_t kDays[] = u"日一二三四五六";
  for (int k = 0; k < 7; ++k) {
    RECT r{1 + k * kCellW, kTitleH, 1 + (k + 1) * kCellW, kTitleH + kCellH};
    DrawTextW(dc, &kDays[k], 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  int first = FirstWeekday(c->year, c->month);
  int days = DaysInMonth(c->year, c->month);
  for (int d = 1; d <= days; ++d) {
    // Day d takes cell `first + d - 1`, counted from the first Sunday column. In a month starting
    // on a Wednesday (3), day 15 has k = 17: column 3, week 2, so its cell starts at x = 1 + 3 *
    // 24 = 73 and y = 22 + 3 * 18 = 76. CalPress reverses this sum, so change both together.
    int k = first + d - 1;
    RECT r{1 + (k % 7) * kCellW, kTitleH + (1 + k / 7) * kCellH,
           1 + (k % 7 + 1) * kCellW, kTitleH + (2 + k / 7) * kCellH};
    bool selected = c->sel.wYear == c->year && c->sel.wMonth == c->month &&
                    c->sel.wDay == d;
    if (selected) Fill(dc, r, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                              : CalColor(*c, MCSC_TEXT));
    std::u16string n = Ascii(std::to_string(d).c_str());
    DrawTextW(dc, n.c_str(), int(n.size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  // Drawn last, over the fills that reach the edge.
  FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME));
  // The old font goes back before EndPaint gives up the DC.
  SelectObject(dc, old);
  EndPaint(h, &ps);
}

// Reports the selection to the target when there is one, else to the parent or owner. The receiver
// may destroy the calendar before this returns.
void CalNotify(HWND h, UINT code) {
  Calendar* c = Cal(h);
  HWND to = c->target ? c->target : ctrls_internal::NotifyWindow(h);
  if (!to) return;
  NMSELCHANGE nm;
  nm.nmhdr.hwndFrom = h;
  nm.nmhdr.idFrom = UINT_PTR(GetDlgCtrlID(h));
  nm.nmhdr.code = code;
  // One day at a time can be chosen, so the range starts and ends on it.
  nm.stSelStart = nm.stSelEnd = c->sel;
  SendMessageW(to, WM_NOTIFY, nm.nmhdr.idFrom, LPARAM(&nm));
}

void ShowMonth(HWND h, Calendar* c, int delta) {
  // Counts months from year 0 so that a step carries over the year: January 2026 less one is
  // 24311, which gives 24311 / 12 = 2025 and 24311 % 12 + 1 = 12, December. A step outside the
  // years 1 to 9999 is ignored.
  int m = c->year * 12 + (c->month - 1) + delta;
  if (m < 1 * 12 || m > 9999 * 12 + 11) return;
  c->year = m / 12;
  c->month = m % 12 + 1;
  InvalidateRect(h, nullptr, FALSE);
}

// A press; false when the calendar went away.
void CalPress(HWND h, POINT pt) {
  Calendar* c = Cal(h);
  RECT rc;
  GetClientRect(h, &rc);
  if (!PtInRect(&rc, pt)) {
    // A dropped calendar closes at a press outside: its picker destroys it.
    if (c->capture && c->target) SendMessageW(c->target, WM_CANCELMODE, 0, 0);
    return;
  }
  if (pt.y < kTitleH) {
    if (pt.x < kArrowW) ShowMonth(h, c, -1);
    if (pt.x >= rc.right - kArrowW) ShowMonth(h, c, 1);
    return;
  }
  // The heading row gives -1 and is refused below. With the month starting on a Wednesday, a press
  // at (80, 80) gives row 58 / 18 - 1 = 2 and column 79 / 24 = 3, so d = 14 + 3 - 3 + 1 = 15.
  // Cells before the first day or after the last fall outside the range and do nothing.
  int row = (pt.y - kTitleH) / kCellH - 1, col = (pt.x - 1) / kCellW;
  if (row < 0 || col < 0 || col > 6) return;
  int d = row * 7 + col - FirstWeekday(c->year, c->month) + 1;
  if (d < 1 || d > DaysInMonth(c->year, c->month)) return;
  c->sel.wYear = WORD(c->year);
  c->sel.wMonth = WORD(c->month);
  c->sel.wDay = WORD(d);
  TDateTime v;
  // The day was changed but the weekday is still the old one; encoding and decoding again sets it,
  // and the picker copies it from here.
  if (ToDateTime(c->sel, &v)) FromDateTime(v, &c->sel);
  InvalidateRect(h, nullptr, FALSE);
  CalNotify(h, MCN_SELCHANGE);
  // The receiver of the first message may have destroyed the window. The picker waits for this
  // second one and then destroys the calendar, so nothing may use the window after it.
  if (IsWindow(h)) CalNotify(h, MCN_SELECT);
}

LRESULT MonthCalProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) {
    Calendar& cal = CalendarState::Attach(h);
    cal.sel = Today();
    cal.year = cal.sel.wYear;
    cal.month = cal.sel.wMonth;
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    // A picker passes its own handle as the creation parameter; without one, notifications go to
    // the parent or owner.
    cal.target = HWND(cs->lpCreateParams);
    cal.capture = cal.target && (cs->style & WS_POPUP);
    return DefWindowProcW(h, m, wp, lp);
  }
  CalendarState::Hold hold(h);
  Calendar* c = hold.get();
  if (!c) return DefWindowProcW(h, m, wp, lp);
  switch (m) {
    case WM_NCDESTROY:
      CalendarState::Detach(h);
      return DefWindowProcW(h, m, wp, lp);
    case WM_MOUSEACTIVATE:
      // A press must not activate the pop-up: the picker closes its calendar when it loses the
      // focus.
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintCalendar(h);
      return 0;
    case WM_LBUTTONDOWN:
      CalPress(h, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return 0;
    case MCM_GETCURSEL:
      if (auto* st = reinterpret_cast<SYSTEMTIME*>(lp)) *st = c->sel;
      return TRUE;
    case MCM_SETCURSEL: {
      auto* st = reinterpret_cast<const SYSTEMTIME*>(lp);
      TDateTime v;
      // A missing or invalid date changes nothing. A valid one also moves the view to its month,
      // and no notification is sent.
      if (!st || !ToDateTime(*st, &v)) return FALSE;
      FromDateTime(v, &c->sel);
      c->year = c->sel.wYear;
      c->month = c->sel.wMonth;
      InvalidateRect(h, nullptr, FALSE);
      return TRUE;
    }
    case MCM_SETCOLOR: {
      // Keeps the index inside the six colours; `wp` is unsigned, so one comparison is enough.
      if (wp > MCSC_TRAILINGTEXT) return LRESULT(CLR_INVALID);
      // The answer is the colour in effect, never CLR_DEFAULT, unlike DTM_SETMCCOLOR, which
      // returns the stored entry.
      COLORREF old = CalColor(*c, wp);
      c->colors[wp] = COLORREF(lp);
      InvalidateRect(h, nullptr, FALSE);
      return LRESULT(old);
    }
    case MCM_GETCOLOR:
      if (wp > MCSC_TRAILINGTEXT) return LRESULT(CLR_INVALID);
      return LRESULT(CalColor(*c, wp));
    default:
      return DefWindowProcW(h, m, wp, lp);
  }
}

// ---------------------------------------------------------------- picker

struct Picker {
  // Kept while `none` is set, so stepping an empty field goes on from the last date.
  SYSTEMTIME st;
  bool none = false;
  HWND cal = nullptr;  // while dropped
  // Kept here because the calendar exists just while dropped; Drop hands them to each new one.
  COLORREF colors[6] = {CLR_DEFAULT, CLR_DEFAULT, CLR_DEFAULT,
                        CLR_DEFAULT, CLR_DEFAULT, CLR_DEFAULT};
  // Borrowed from WM_SETFONT and not deleted here; null means the default GUI font.
  HFONT font = nullptr;
  bool focused = false;
};

using PickerState = ctrls_internal::ControlState<Picker>;

Picker* Pick(HWND h) { return PickerState::Of(h); }
DWORD Style(HWND h) { return DWORD(GetWindowLongW(h, GWL_STYLE)); }
// DTS_TIMEFORMAT (0x0009) contains the DTS_UPDOWN bit (0x0001), so both bits must match; a test
// for any common bit would take a date picker with DTS_UPDOWN for a time field.
bool TimeKind(HWND h) { return (Style(h) & DTS_TIMEFORMAT) == DTS_TIMEFORMAT; }

// The state is copied into the record before sending. The parent may destroy the picker in answer,
// so callers that go on check IsWindow.
void PickNotify(HWND h, UINT code) {
  HWND parent = ctrls_internal::NotifyWindow(h);
  if (!parent) return;
  Picker* p = Pick(h);
  NMDATETIMECHANGE nm;
  nm.nmhdr.hwndFrom = h;
  nm.nmhdr.idFrom = UINT_PTR(GetDlgCtrlID(h));
  nm.nmhdr.code = code;
  nm.dwFlags = p->none ? DWORD(GDT_NONE) : DWORD(GDT_VALID);
  nm.st = p->st;
  // DTN_DROPDOWN and DTN_CLOSEUP carry an NMHDR only; the longer record
  // starts with it.
  SendMessageW(parent, WM_NOTIFY, nm.nmhdr.idFrom, LPARAM(&nm));
}

std::u16string Text(HWND h, const Picker& p) {
  char buf[32];
  if (TimeKind(h)) {
    // Hours and dates are not padded, minutes and seconds are: 9:05:07, but 2026-3-5.
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d", p.st.wHour, p.st.wMinute,
                  p.st.wSecond);
  } else {
    std::snprintf(buf, sizeof buf, "%d-%d-%d", p.st.wYear, p.st.wMonth,
                  p.st.wDay);
  }
  return Ascii(buf);
}

// In client coordinates, used for painting and for presses alike, so what is drawn is what reacts.
RECT ButtonRect(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  return RECT{rc.right - GetSystemMetrics(SM_CXVSCROLL), 0, rc.right,
              rc.bottom};
}

void Close(HWND h) {
  Picker* p = Pick(h);
  if (!p->cal) return;
  HWND cal = p->cal;
  // Cleared before the window is destroyed: a focus or cancel message arriving meanwhile then
  // finds no calendar, and DTN_CLOSEUP goes out once. It is sent last, as the parent may destroy
  // the picker on it.
  p->cal = nullptr;
  DestroyWindow(cal);
  InvalidateRect(h, nullptr, FALSE);
  PickNotify(h, DTN_CLOSEUP);
}

void Drop(HWND h) {
  Picker* p = Pick(h);
  if (p->cal || TimeKind(h) || (Style(h) & DTS_UPDOWN)) return;
  PickNotify(h, DTN_DROPDOWN);
  // The parent may have destroyed the picker on DTN_DROPDOWN, or caused a drop of its own, which
  // the second look at `cal` catches.
  if (!IsWindow(h)) return;
  p = Pick(h);
  if (p->cal) return;
  RECT wr;
  GetWindowRect(h, &wr);
  int x = (Style(h) & DTS_RIGHTALIGN) ? wr.right - kCalWidth : wr.left;
  // The picker is given twice: as owner, and as the creation parameter that becomes the calendar's
  // target. With WS_POPUP this also marks the calendar as dropped, so that a press outside closes
  // it.
  HWND cal =
      CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"SysMonthCal32", u"",
                      WS_POPUP, x, wr.bottom, kCalWidth, kCalHeight, h, nullptr,
                      HINSTANCE(GetWindowLongPtrW(h, GWLP_HINSTANCE)), h);
  if (!cal || !IsWindow(h)) return;
  p = Pick(h);
  p->cal = cal;
  // Entries left at CLR_DEFAULT are skipped; a new calendar starts with those.
  for (WPARAM k = 0; k < 6; ++k)
    if (p->colors[k] != CLR_DEFAULT)
      SendMessageW(cal, MCM_SETCOLOR, k, LPARAM(p->colors[k]));
  // Without a date the calendar stays on today, as it was created.
  if (!p->none) SendMessageW(cal, MCM_SETCURSEL, 0, LPARAM(&p->st));
  // Shown without activation, since the focus must stay with the picker; the capture then brings
  // presses outside the calendar to CalPress.
  ShowWindow(cal, SW_SHOWNOACTIVATE);
  SetCapture(cal);
}

// Up and Down: a day, or a second for the time kind.
void Step(HWND h, int dir) {
  Picker* p = Pick(h);
  TDateTime v;
  if (!ToDateTime(p->st, &v)) return;
  // A TDateTime counts days, so a second is 1/86400 of one. The whole date and time is stepped, so
  // a time field passing midnight changes its hidden date too.
  v += dir * (TimeKind(h) ? 1.0 / 86400 : 1.0);
  SYSTEMTIME next;
  // A step to a value that cannot be decoded leaves the picker unchanged and sends nothing.
  if (!FromDateTime(v, &next)) return;
  p->st = next;
  p->none = false;
  InvalidateRect(h, nullptr, FALSE);
  PickNotify(h, DTN_DATETIMECHANGE);
}

void PaintPicker(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  Picker* p = Pick(h);
  RECT rc;
  GetClientRect(h, &rc);
  // Covers the whole client area, as WM_ERASEBKGND is answered without erasing.
  FillRect(dc, &rc,
           GetSysColorBrush(IsWindowEnabled(h) ? COLOR_WINDOW : COLOR_BTNFACE));
  RECT b = ButtonRect(h);
  if ((Style(h) & DTS_UPDOWN) || TimeKind(h)) {
    RECT up = b, down = b;
    // The halves meet at the same middle line that the press handling compares with.
    up.bottom = down.top = (b.top + b.bottom) / 2;
    DrawFrameControl(dc, &up, DFC_SCROLL, DFCS_SCROLLUP);
    DrawFrameControl(dc, &down, DFC_SCROLL, DFCS_SCROLLDOWN);
  } else {
    DrawFrameControl(dc, &b, DFC_SCROLL,
                     DFCS_SCROLLCOMBOBOX | (p->cal ? DFCS_PUSHED : 0));
  }
  RECT tr{2, 0, b.left - 2, rc.bottom};
  HGDIOBJ old = SelectObject(
      dc, p->font ? HGDIOBJ(p->font) : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(
      dc, GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  std::u16string text = p->none ? u"" : Text(h, *p);
  DrawTextW(dc, text.c_str(), int(text.size()), &tr,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  if (p->focused) {
    RECT f = tr;
    DrawFocusRect(dc, &f);
  }
  SelectObject(dc, old);
  EndPaint(h, &ps);
}

LRESULT PickerProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_NCCREATE) {
    Picker& picker = PickerState::Attach(h);
    picker.st = Today();
    picker.st.wMilliseconds = 0;
    // The field has a client edge: smaller than the window both ways.
    SetWindowLongW(h, GWL_EXSTYLE,
                   GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
    return DefWindowProcW(h, m, wp, lp);
  }
  PickerState::Hold hold(h);
  Picker* p = hold.get();
  if (!p) return DefWindowProcW(h, m, wp, lp);
  switch (m) {
    case WM_DESTROY:
      // The calendar goes with its picker, without the DTN_CLOSEUP that Close would send.
      if (p->cal) {
        HWND cal = p->cal;
        p->cal = nullptr;
        DestroyWindow(cal);
      }
      return 0;
    case WM_NCDESTROY:
      PickerState::Detach(h);
      return DefWindowProcW(h, m, wp, lp);
    case WM_GETDLGCODE:
      // While dropped, the picker asks for all keys, so that a dialog leaves Escape to it.
      return DLGC_WANTARROWS | (p->cal ? DLGC_WANTALLKEYS : 0);
    case WM_SETFONT:
      p->font = reinterpret_cast<HFONT>(wp);
      return 0;
    case WM_GETFONT:
      return LRESULT(p->font);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      p->focused = m == WM_SETFOCUS;
      InvalidateRect(h, nullptr, FALSE);
      if (m == WM_KILLFOCUS) Close(h);
      return 0;
    case WM_CANCELMODE:
      // Also sent by the dropped calendar when a press lands outside it.
      Close(h);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintPicker(h);
      return 0;
    case WM_LBUTTONDOWN: {
      // Also posted by others: a click at the point, as the user's.
      if (GetFocus() != h) SetFocus(h);
      // Moving the focus runs other windows' handlers, which may destroy this one.
      if (!IsWindow(h)) return 0;
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT b = ButtonRect(h);
      if (!PtInRect(&b, pt)) return 0;
      if ((Style(h) & DTS_UPDOWN) || TimeKind(h)) {
        // The upper half steps forward: with a button 20 high, y = 9 goes up and y = 10 goes down.
        Step(h, pt.y < (b.top + b.bottom) / 2 ? 1 : -1);
      } else if (Pick(h)->cal) {
        Close(h);
      } else {
        Drop(h);
      }
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      bool alt = m == WM_SYSKEYDOWN;
      if (wp == VK_F4 || (alt && wp == VK_DOWN)) {
        if (p->cal) {
          Close(h);
        } else {
          Drop(h);
        }
        return 0;
      }
      // Other Alt combinations belong to the default handling.
      if (alt) return DefWindowProcW(h, m, wp, lp);
      if (wp == VK_ESCAPE && p->cal) Close(h);
      // The arrows step the value just while no calendar is dropped.
      if (wp == VK_UP && !p->cal) Step(h, 1);
      if (wp == VK_DOWN && !p->cal) Step(h, -1);
      return 0;
    }
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      // MCN_SELCHANGE is passed over: the calendar sends MCN_SELECT right after it, and acting on
      // both would notify the parent twice.
      if (nm && nm->hwndFrom == p->cal && nm->code == MCN_SELECT) {
        // The day chosen keeps the picker's time of day.
        const SYSTEMTIME& sel = reinterpret_cast<NMSELCHANGE*>(lp)->stSelStart;
        p->st.wYear = sel.wYear;
        p->st.wMonth = sel.wMonth;
        p->st.wDay = sel.wDay;
        p->st.wDayOfWeek = sel.wDayOfWeek;
        p->none = false;
        PickNotify(h, DTN_DATETIMECHANGE);
        // The change is reported before the close. If the parent destroyed the picker on it,
        // WM_DESTROY has already taken the calendar along.
        if (IsWindow(h)) Close(h);
      }
      return 0;
    }
    case DTM_GETSYSTEMTIME: {
      auto* st = reinterpret_cast<SYSTEMTIME*>(lp);
      if (!st) return GDT_ERROR;
      // The caller's record stays untouched when there is no date.
      if (p->none) return GDT_NONE;
      *st = p->st;
      return GDT_VALID;
    }
    case DTM_SETSYSTEMTIME: {
      if (wp == WPARAM(GDT_NONE)) {
        // The empty state is refused unless the style allows it; `st` keeps its date either way.
        if (!(Style(h) & DTS_SHOWNONE)) return FALSE;
        p->none = true;
      } else {
        auto* st = reinterpret_cast<const SYSTEMTIME*>(lp);
        TDateTime v;
        // An invalid date leaves both the value and the empty state as they were.
        if (!st || !ToDateTime(*st, &v)) return FALSE;
        FromDateTime(v, &p->st);
        p->none = false;
      }
      InvalidateRect(h, nullptr, FALSE);
      return TRUE;
    }
    case DTM_SETMCCOLOR: {
      if (wp > MCSC_TRAILINGTEXT) return LRESULT(CLR_INVALID);
      COLORREF old = p->colors[wp];
      p->colors[wp] = COLORREF(lp);
      // The stored entry serves later drops; a calendar already open has to be told as well.
      if (p->cal) SendMessageW(p->cal, MCM_SETCOLOR, wp, lp);
      return LRESULT(old);
    }
    case DTM_GETMCCOLOR:
      if (wp > MCSC_TRAILINGTEXT) return LRESULT(CLR_INVALID);
      return LRESULT(p->colors[wp]);
    case DTM_GETMONTHCAL:
      return LRESULT(p->cal);
    default:
      return DefWindowProcW(h, m, wp, lp);
  }
}

}  // namespace

namespace ctrls_internal {

// Both classes reserve the extra bytes at offset 0 where ControlState::Attach puts its pointer;
// without them the window procedures would have nowhere to keep their state.
void RegisterDateTimeClasses() {
  RegisterControlClass(u"SysDateTimePick32", CS_DBLCLKS, &PickerProc,
                       PickerState::kExtraBytes);
  RegisterControlClass(u"SysMonthCal32", 0, &MonthCalProc,
                       CalendarState::kExtraBytes);
}

}  // namespace ctrls_internal
}  // namespace qs
