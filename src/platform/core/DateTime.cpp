/*
 * Converts between calendar fields, TDateTime values and Unix seconds by way of a 1-based day
 * number counted from 0001-01-01. Encoding subtracts kDelta from that number and decoding adds it
 * back before splitting it into year, month and day. The Unix conversions build on the same
 * routines and consult the system time zone only when local is set.
 */
#include "platform/core/DateTime.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace qs {
namespace {

constexpr int64_t kMsPerDay = 86400000;
// Days from 0001-01-01 to 1899-12-30.
constexpr int64_t kDelta = 693594;

int64_t DaysFromCivil(int year, int month, int day) {
  // Days since 0001-01-01 (day 1 of the proleptic Gregorian calendar).
  int64_t days = 0;
  const int64_t y = year - 1;
  // Whole years before this one, with their leap days. For 1899-12-30 this gives 693230, and day
  // 364 of the year brings it to 693594, which is kDelta, so that date encodes as 0.
  days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  return days + day;
}

}  // namespace

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30,
                                    31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year));
}

bool TryEncodeDate(int year, int month, int day, TDateTime* date) {
  // A month outside 1..12 has 0 days, so this also rejects every day of it.
  if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month))
    return false;
  if (date) *date = double(DaysFromCivil(year, month, day) - kDelta);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec,
                   TDateTime* time) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59 || msec < 0 || msec > 999)
    return false;
  if (time) {
    *time = double(((hour * 60 + minute) * 60 + second) * 1000 + msec) /
            double(kMsPerDay);
  }
  return true;
}

TDateTime CombineDateTime(TDateTime date, TDateTime time) {
  // Below zero the fraction grows away from zero: date -1 with time 0.25 gives -1.25, not -0.75.
  return date >= 0 ? date + time : date - time;
}

bool DecodeDateTime(TDateTime value, TDateTimeParts* parts) {
  if (!std::isfinite(value)) return false;
  // Whole milliseconds from 1899-12-30 00:00, the fraction counted forward
  // from midnight also before that day.
  const double whole = std::trunc(value);
  int64_t day = int64_t(whole);
  // For -1.25 the whole part is -1 and the distance 0.25 gives 21600000 ms, which is 06:00.
  int64_t ms = std::llround(std::fabs(value - whole) * double(kMsPerDay));
  if (ms >= kMsPerDay) {  // rounded up to the next midnight
    ms -= kMsPerDay;
    day += value < 0 ? -1 : 1;
  }
  int64_t n = day + kDelta;  // days since 0001-01-01, 1-based
  if (n < 1 || n > DaysFromCivil(9999, 12, 31)) return false;
  TDateTimeParts p;
  // 400-year cycles of 146097 days, then centuries, 4-year cycles, years.
  int64_t d = n - 1;
  int64_t y = 1 + 400 * (d / 146097);
  d %= 146097;
  // The last day of a 400-year cycle has d = 146096, which divides to 4; the cap keeps it in the
  // fourth century instead of starting a fifth.
  int64_t c = std::min<int64_t>(d / 36524, 3);
  y += 100 * c;
  d -= c * 36524;
  y += 4 * (d / 1461);
  d %= 1461;
  // Same cap for day 1460 of a 4-year cycle, December 31 of the leap year.
  int64_t k = std::min<int64_t>(d / 365, 3);
  y += k;
  d -= k * 365;
  p.year = int(y);
  p.month = 1;
  while (d >= DaysInMonth(p.year, p.month)) d -= DaysInMonth(p.year, p.month++);
  p.day = int(d) + 1;
  p.hour = int(ms / 3600000);
  p.minute = int(ms / 60000 % 60);
  p.second = int(ms / 1000 % 60);
  p.msec = int(ms % 1000);
  // 0001-01-01 was a Monday.
  p.day_of_week = int((n % 7) + 1);
  if (parts) *parts = p;
  return true;
}

TDateTime UnixTimeToDateTime(int64_t unix_time, bool local) {
  if (local) {
    time_t t = time_t(unix_time);
    struct tm tm;
    // The offset is the one in force at that instant, daylight saving included; if the lookup
    // fails the time stays in UTC.
    if (localtime_r(&t, &tm)) unix_time += tm.tm_gmtoff;
  }
  // Floor division keeps times before 1970 on the right day.
  int64_t days = unix_time / 86400;
  int64_t secs = unix_time % 86400;
  // Remainders take the dividend's sign: -1 becomes 86399 seconds on day -1, 1969-12-31 23:59:59.
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  TDateTime date = kUnixEpochDate + double(days);
  return CombineDateTime(date, double(secs) / 86400.0);
}

int64_t DateTimeToUnixTime(TDateTime value, bool local) {
  TDateTimeParts p;
  // A value that cannot be decoded gives 0, the same result as the epoch itself.
  if (!DecodeDateTime(value, &p)) return 0;
  int64_t days =
      DaysFromCivil(p.year, p.month, p.day) - kDelta - int64_t(kUnixEpochDate);
  // Milliseconds are dropped after decoding has rounded to them.
  int64_t t = days * 86400 + p.hour * 3600 + p.minute * 60 + p.second;
  if (!local) return t;
  struct tm tm = {};
  tm.tm_year = p.year - 1900;
  tm.tm_mon = p.month - 1;
  tm.tm_mday = p.day;
  tm.tm_hour = p.hour;
  tm.tm_min = p.minute;
  tm.tm_sec = p.second;
  // Lets mktime work out whether daylight saving applies to this local time.
  tm.tm_isdst = -1;
  return int64_t(mktime(&tm));
}

}  // namespace qs
