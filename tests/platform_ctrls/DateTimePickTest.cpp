/*
 * Drives a date picker by messages, keys and its drop-down calendar, and checks the date it then
 * holds and the notifications sent. Make sets the control to 2026-12-12, Date reads the date back,
 * and N gives a code the form it has in log_. The one test is a single sequence, each part
 * starting from the date the last one left.
 */
#include "platform/ctrls/DateTimePick.h"
#include "ComCtlTestSupport.h"

namespace qs {
namespace {

using Log = std::vector<std::string>;

// The codes are negative numbers held in a UINT; the cast brings the sign back.
std::string N(UINT code) { return "N" + std::to_string(int(code)); }

class DateTimePickTest : public HostTest {
 protected:
  HWND Make() {
    HWND d = Child(u"SysDateTimePick32", 0, 10, 10, 120, 22);
    SYSTEMTIME st;
    st.wYear = 2026;
    st.wMonth = 12;
    st.wDay = 12;
    EXPECT_TRUE(SendMessageW(d, DTM_SETSYSTEMTIME, GDT_VALID, LPARAM(&st)));
    hl().PumpUntilIdle();
    return d;
  }

  static std::string Date(HWND d) {
    SYSTEMTIME st;
    EXPECT_EQ(SendMessageW(d, DTM_GETSYSTEMTIME, 0, LPARAM(&st)), GDT_VALID);
    return std::to_string(st.wYear) + "-" + std::to_string(st.wMonth) + "-" +
           std::to_string(st.wDay);
  }
};

TEST_F(DateTimePickTest, KeysStepTheDayAndTheCalendarChoosesOne) {
  HWND d = Make();
  EXPECT_TRUE(log_.empty());  // DTM_SETSYSTEMTIME says nothing
  RECT wr, cr;
  GetWindowRect(d, &wr);
  GetClientRect(d, &cr);
  EXPECT_LT(cr.right, wr.right - wr.left);
  EXPECT_LT(cr.bottom, wr.bottom - wr.top);
  // 30 February is refused, and the first key below still steps from 12 to 13 December, so the
  // refusal left the date alone.
  SYSTEMTIME bad;
  bad.wYear = 2026;
  bad.wMonth = 2;
  bad.wDay = 30;
  EXPECT_FALSE(SendMessageW(d, DTM_SETSYSTEMTIME, GDT_VALID, LPARAM(&bad)));

  SetFocus(d);
  struct Case {
    int vk;
    std::string date;
  };
  const Case cases[] = {
      {VK_UP, "2026-12-13"}, {VK_DOWN, "2026-12-12"}, {VK_DOWN, "2026-12-11"}};
  for (const Case& c : cases) {
    log_.clear();
    Key(c.vk);
    hl().PumpUntilIdle();
    EXPECT_EQ(Date(d), c.date);
    EXPECT_EQ(log_, Log{N(DTN_DATETIMECHANGE)});
  }

  log_.clear();
  EXPECT_EQ(SendMessageW(d, DTM_GETMONTHCAL, 0, 0), 0);
  Key(VK_F4);
  hl().PumpUntilIdle();
  EXPECT_EQ(log_, Log{N(DTN_DROPDOWN)});
  HWND cal = HWND(SendMessageW(d, DTM_GETMONTHCAL, 0, 0));
  ASSERT_TRUE(IsWindow(cal));
  char16_t cls[32];
  GetClassNameW(cal, cls, 32);
  EXPECT_EQ(std::u16string(cls), u"SysMonthCal32");
  EXPECT_TRUE(IsWindowVisible(cal));
  // The capture brings the calendar presses made outside it, such as the last one below.
  EXPECT_EQ(GetCapture(), cal);
  EXPECT_NE(GetActiveWindow(), cal);
  // 2026-12-01 is a Tuesday: the 25th is in the fourth week's Friday.
  POINT day = {1 + 5 * 24 + 12, 22 + 4 * 18 + 9};
  // The point is (133, 103) in the calendar. With Sunday as column 0 the 1st is in column 2, so
  // the 25th is cell 2 + 24 = 26 = 3 * 7 + 5, column 5 of the fourth week.
  ClientToScreen(cal, &day);
  hl().Click(day.x, day.y);
  hl().PumpUntilIdle();
  EXPECT_EQ(log_,
            (Log{N(DTN_DROPDOWN), N(DTN_DATETIMECHANGE), N(DTN_CLOSEUP)}));
  EXPECT_EQ(Date(d), "2026-12-25");
  EXPECT_FALSE(IsWindow(cal));
  EXPECT_EQ(SendMessageW(d, DTM_GETMONTHCAL, 0, 0), 0);
  EXPECT_EQ(GetCapture(), nullptr);

  // A press outside the calendar closes it without a change.
  log_.clear();
  Key(VK_F4);
  hl().PumpUntilIdle();
  RECT hr;
  GetWindowRect(host_, &hr);
  hl().Click(hr.right - 10, hr.bottom - 10);
  hl().PumpUntilIdle();
  EXPECT_EQ(log_, (Log{N(DTN_DROPDOWN), N(DTN_CLOSEUP)}));
  EXPECT_EQ(Date(d), "2026-12-25");
}

}  // namespace
}  // namespace qs
