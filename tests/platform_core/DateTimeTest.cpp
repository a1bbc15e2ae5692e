/*
 * Checks the conversions between calendar fields, a day count in a double whose zero is
 * 1899-12-30, and Unix seconds. One table drives both encoding and decoding, so the two directions
 * must agree on the same values. The local-time test changes the process-wide TZ variable and puts
 * it back, since later tests share it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/DateTime.h"

namespace qs {
namespace {

TEST(DateTime, EncodesAndDecodesAroundTheEpoch) {
  struct Case {
    int y, mo, d, h, mi, s, ms;
    double value;
    // Counts from Sunday as 1 to Saturday as 7, so Thursday 1970-01-01 gives 5.
    int day_of_week;
  } cases[] = {
      {1899, 12, 30, 0, 0, 0, 0, 0.0, 7},
      {1899, 12, 29, 6, 0, 0, 0, -1.25, 6},  // the fraction counts forward
      {1970, 1, 1, 12, 0, 0, 0, 25569.5, 5},
      {2000, 2, 29, 18, 0, 0, 0, 36585.75, 3},
      {1, 1, 1, 0, 0, 0, 0, -693593.0, 2},
      {9999, 12, 31, 23, 59, 59, 999, 2958465.0 + 86399999 / 86400000.0, 6},
  };
  for (const Case& c : cases) {
    TDateTime date, time;
    ASSERT_TRUE(TryEncodeDate(c.y, c.mo, c.d, &date));
    ASSERT_TRUE(TryEncodeTime(c.h, c.mi, c.s, c.ms, &time));
    // Before day zero the time is subtracted from the date: 6:00 on day -1 is -1 - 0.25 = -1.25.
    EXPECT_DOUBLE_EQ(CombineDateTime(date, time), c.value) << c.y;
    TDateTimeParts p;
    ASSERT_TRUE(DecodeDateTime(c.value, &p)) << c.y;
    EXPECT_EQ((std::vector<int>{p.year, p.month, p.day, p.hour, p.minute,
                                p.second, p.msec, p.day_of_week}),
              (std::vector<int>{c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms,
                                c.day_of_week}));
  }
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, nullptr));
  EXPECT_FALSE(TryEncodeDate(2001, 13, 1, nullptr));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, nullptr));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, nullptr));
  EXPECT_FALSE(DecodeDateTime(3e6, nullptr));
  // A value a hair before midnight rounds into the next day.
  TDateTimeParts p;
  // 1e-10 of a day is about 8.6 microseconds, less than half a millisecond.
  ASSERT_TRUE(DecodeDateTime(1.0 - 1e-10, &p));
  EXPECT_EQ(p.day, 31);
  EXPECT_EQ(p.hour, 0);
}

TEST(DateTime, UnixTimeInUtcAndLocalTime) {
  EXPECT_DOUBLE_EQ(UnixTimeToDateTime(0, false), kUnixEpochDate);
  EXPECT_DOUBLE_EQ(UnixTimeToDateTime(-43200, false), 25568.5);
  EXPECT_EQ(DateTimeToUnixTime(25568.5, false), -43200);
  // Local time follows TZ.
  const char* old = getenv("TZ");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  std::string saved = old ? old : "";
  // POSIX offsets are positive west of Greenwich, so -8 means eight hours ahead of UTC.
  setenv("TZ", "CST-8", 1);  // no time-zone database needed
  tzset();
  EXPECT_DOUBLE_EQ(UnixTimeToDateTime(0, true), kUnixEpochDate + 8.0 / 24);
  EXPECT_EQ(DateTimeToUnixTime(kUnixEpochDate + 8.0 / 24, true), 0);
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace qs
