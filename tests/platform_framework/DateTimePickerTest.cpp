// The date picker wrapper: the date given to the control and read back,
// a step by key told inside it, the calendar's colours and its dropped
// state.
#include "common/FrameworkTestSupport.h"
#include "platform/ctrls/Controls.h"
#include "platform/framework/DateTimePicker.h"
#include "platform/framework/SysUtils.h"

namespace qs {
namespace {

class DateTimePickerTest : public FrameworkTest {
 protected:
  DateTimePickerTest() { InitCommonControls(); }
};

TEST_F(DateTimePickerTest, DatesRoundTripAndStepsAreTold) {
  TForm* form = NewForm(300, 200);
  auto* picker = new TDateTimePicker(form);
  picker->SetDate(EncodeDate(2008, 3, 14));
  picker->CalColors()->SetMonthBackColor(clWindow);
  picker->CalColors()->SetTitleBackColor(clBtnShadow);
  picker->SetParent(form);
  picker->SetBounds(10, 10, 150, 21);
  SYSTEMTIME st;
  EXPECT_EQ(SendMessageW(picker->Handle(), DTM_GETSYSTEMTIME, 0, LPARAM(&st)),
            GDT_VALID);
  EXPECT_EQ(st.wYear, 2008);
  EXPECT_EQ(st.wMonth, 3);
  EXPECT_EQ(st.wDay, 14);
  EXPECT_EQ(st.wDayOfWeek, 5);  // a Friday
  EXPECT_EQ(
      COLORREF(SendMessageW(picker->Handle(), DTM_GETMCCOLOR, MCSC_TITLEBK, 0)),
      ColorToRGB(clBtnShadow));

  int changes = 0;
  picker->OnChange = [&](TObject*) {
    ++changes;
    EXPECT_EQ(picker->Date(), EncodeDate(2008, 3, 15));
  };
  picker->SetFocus();
  hl().KeyDown(VK_UP);
  hl().KeyUp(VK_UP);
  Pump();
  EXPECT_EQ(changes, 1);

  EXPECT_FALSE(picker->DroppedDown());
  hl().KeyDown(VK_F4);
  hl().KeyUp(VK_F4);
  Pump();
  EXPECT_TRUE(picker->DroppedDown());
  hl().KeyDown(VK_ESCAPE);
  hl().KeyUp(VK_ESCAPE);
  Pump();
  EXPECT_FALSE(picker->DroppedDown());
  delete form;
}

}  // namespace
}  // namespace qs
