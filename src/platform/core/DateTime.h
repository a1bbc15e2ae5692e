// TDateTime: days since 1899-12-30 as a double, the fraction being the time
// of day. Before that day the whole part counts back and the fraction still
// counts forward from midnight (-1.25 is 1899-12-29 06:00), as the type is
// documented. Local time goes through the system's time-zone database.
#pragma once

#include <cstdint>

namespace qs {

using TDateTime = double;

inline constexpr TDateTime kUnixEpochDate = 25569.0;  // 1970-01-01

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month out of 1..12

// A date of years 1 to 9999 as a whole TDateTime; false (nothing stored)
// for a date that does not exist.
bool TryEncodeDate(int year, int month, int day, TDateTime* date);
// A time of day as a fraction; false unless hour < 24, minute < 60,
// second < 60 and msec < 1000.
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime* time);
// A date and a time of day joined (the time counts forward from the date's
// midnight, also before 1899-12-30).
TDateTime CombineDateTime(TDateTime date, TDateTime time);

struct TDateTimeParts {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, msec = 0;
  int day_of_week = 0;  // 1 = Sunday .. 7 = Saturday
};
// The parts of `value`, rounded to the millisecond; years 1 to 9999 only
// (false outside them).
bool DecodeDateTime(TDateTime value, TDateTimeParts* parts);

// Seconds since 1970-01-01 00:00 UTC and TDateTime in local time or UTC.
TDateTime UnixTimeToDateTime(int64_t unix_time, bool local);
int64_t DateTimeToUnixTime(TDateTime value, bool local);

}  // namespace qs
