/*
 * Keeps a date-time value in step with the system's date picker window, so that the value outlives
 * that window. While a window exists it holds the current value and DateTime copies it into
 * date_time_; without one, date_time_ stands alone. CreateWnd sends the stored value and the
 * calendar colours to each new window. The kind and the mode are window styles, so their setters
 * save the value first and then recreate the window. The user's changes arrive as CN_NOTIFY in
 * Dispatch, which updates the copy and runs the events.
 */
#include "platform/framework/DateTimePicker.h"

#include <cmath>

#include "platform/framework/Properties.h"
#include "platform/framework/SysUtils.h"

namespace qs {

namespace {

SYSTEMTIME ToSystemTime(TDateTime v) {
  SYSTEMTIME st;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  DecodeDate(v, y, mo, d);
  DecodeTime(v, h, mi, s, ms);
  st.wYear = WORD(y);
  st.wMonth = WORD(mo);
  st.wDay = WORD(d);
  st.wHour = WORD(h);
  st.wMinute = WORD(mi);
  st.wSecond = WORD(s);
  st.wMilliseconds = WORD(ms);
  // 1899-12-30 was a Saturday.
  int64_t days = int64_t(std::floor(v));
  // Day 0 gives 6, Saturday when Sunday is 0. The second +7 and %7 keep earlier days in range: day
  // -7 gives -1, then 6.
  st.wDayOfWeek = WORD(((days + 6) % 7 + 7) % 7);
  return st;
}

TDateTime FromSystemTime(const SYSTEMTIME& st) {
  return EncodeDate(st.wYear, st.wMonth, st.wDay) +
         EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

}  // namespace

void TMonthCalColors::Set(WPARAM which, TColor c) {
  // Stored even without a window, so that Apply can send it later. The index is not checked and
  // must be 0 to 5.
  colors_[which] = c;
  if (owner_->HandleAllocated())
    SendMessageW(owner_->Handle(), DTM_SETMCCOLOR, which,
                 LPARAM(ColorToRGB(c)));
}

void TMonthCalColors::Apply() {
  for (WPARAM i = 0; i < 6; ++i) Set(i, colors_[i]);
}

TDateTimePicker::TDateTimePicker(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 186, 21);
  SetTabStop(true);
  date_time_ = Now();
}

void TDateTimePicker::PublishProperties(TPublished<TDateTimePicker>& p) {
  p.Enumeration("DateMode", kDTDateModeNames, &TDateTimePicker::DateMode,
                &TDateTimePicker::SetDateMode);
  p.Enumeration("Kind", kDateTimeKindNames, &TDateTimePicker::Kind,
                &TDateTimePicker::SetKind);
  p.Object("CalColors", [](TDateTimePicker& d) { return d.CalColors(); });
}

void TDateTimePicker::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, u"SysDateTimePick32");
  // The time format brings its own up-down arrows, so date_mode_ counts only for dates.
  if (kind_ == dtkTime)
    params.Style |= DTS_TIMEFORMAT;
  else if (date_mode_ == dmUpDown)
    params.Style |= DTS_UPDOWN;
}

void TDateTimePicker::CreateWnd() {
  TWinControl::CreateWnd();
  if (!HandleAllocated()) return;
  SYSTEMTIME st = ToSystemTime(date_time_);
  SendMessageW(Handle(), DTM_SETSYSTEMTIME, GDT_VALID, LPARAM(&st));
  cal_colors_.Apply();
}

TDateTime TDateTimePicker::DateTime() {
  if (HandleAllocated()) {
    SYSTEMTIME st;
    // Any other answer means the control holds no date, and the last known value stays.
    if (SendMessageW(Handle(), DTM_GETSYSTEMTIME, 0, LPARAM(&st)) == GDT_VALID)
      date_time_ = FromSystemTime(st);
  }
  return date_time_;
}

void TDateTimePicker::SetDateTime(TDateTime v) {
  date_time_ = v;
  if (!HandleAllocated()) return;
  SYSTEMTIME st = ToSystemTime(v);
  SendMessageW(Handle(), DTM_SETSYSTEMTIME, GDT_VALID, LPARAM(&st));
}

void TDateTimePicker::SetDate(TDateTime v) {
  TDateTime now = DateTime();
  // Joins the whole days of v to the present time of day: 45000.75 set over 44000.25 gives
  // 45000.25.
  SetDateTime(std::floor(v) + (now - std::floor(now)));
}

bool TDateTimePicker::DroppedDown() {
  // The month calendar window exists only while it is dropped down, so a non-null handle means
  // open.
  return HandleAllocated() &&
         SendMessageW(Handle(), DTM_GETMONTHCAL, 0, 0) != 0;
}

void TDateTimePicker::SetDateMode(TDTDateMode v) {
  if (date_mode_ == v) return;
  // Called for its side effect: it saves the window's value in date_time_ before the window goes,
  // for CreateWnd to restore.
  DateTime();
  date_mode_ = v;
  RecreateWnd();
}

void TDateTimePicker::SetKind(TDateTimeKind v) {
  if (kind_ == v) return;
  DateTime();
  kind_ = v;
  RecreateWnd();
}

void TDateTimePicker::Change() {
  if (OnChange) OnChange(this);
}

void TDateTimePicker::Dispatch(TMessage& m) {
  if (m.Msg == CN_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(m.LParam);
    switch (hdr->code) {
      case DTN_DATETIMECHANGE: {
        auto* nm = reinterpret_cast<NMDATETIMECHANGE*>(m.LParam);
        // When the control reports no date the old value stays, but OnChange still runs.
        if (nm->dwFlags == GDT_VALID) date_time_ = FromSystemTime(nm->st);
        Change();
        return;
      }
      case DTN_DROPDOWN:
        if (OnDropDown) OnDropDown(this);
        return;
      case DTN_CLOSEUP:
        if (OnCloseUp) OnCloseUp(this);
        return;
      default:
        m.Unhandled = true;
        return;
    }
  }
  TWinControl::Dispatch(m);
}

}  // namespace qs
