// Skinned date-time pickers: the flat border, the skinner's arrow button
// over the picker (placed, drawn from the skin, hot under the mouse, its
// clicks reaching the picker), the picker clipping it while skinned and no
// longer afterwards, and the picker and its skinner freed in either order.
#include <gtest/gtest.h>

#include "SkinFormSupport.h"
#include "platform/framework/DateTimePicker.h"
#include "skin/SkinDateTime.h"
#include "skin/SkinMessages.h"

namespace qs {
namespace {

using namespace fixture;

uint32_t Btn(int k) { return 0x400000 | uint32_t(k) << 8; }
constexpr uint32_t kShadow = 0x808080;  // the fixture keeps the system's

std::vector<uint8_t> PickerSkin() {
  return FixtureSkin(
      "[ComboButton]\r\nImage=cb.bmp\r\nTrans=1\r\n",
      {{"cb.bmp", FlatStrip(16, 16, {Btn(1), Btn(2), Btn(3), Btn(4)})}});
}

class SkinDateTimeTest : public SkinFormTest {
 protected:
  void Make() {
    form_ = SkinnedForm(PickerSkin(), [&](TForm* f, TSkinData*) {
      picker_ = new TDateTimePicker(f);
      picker_->SetParent(f);
      picker_->SetDateMode(dmUpDown);
      picker_->SetBounds(20, 20, 120, 21);
    });
    ShowSkinned(form_);
  }
  TSkinDateTime* Skinner() {
    TFormSkinner* fs = SkinnerOf(form_->Handle());
    return fs ? dynamic_cast<TSkinDateTime*>(
                    fs->FindSkinControl(static_cast<const TControl*>(picker_)))
              : nullptr;
  }
  // What the form shows at a window point of the picker.
  uint32_t PickerAt(int x, int y) {
    RECT pr, fr;
    GetWindowRect(picker_->Handle(), &pr);
    GetWindowRect(form_->Handle(), &fr);
    return Shown(form_->Handle(), pr.left - fr.left + x, pr.top - fr.top + y);
  }
  bool ClipsChildren() {
    return GetWindowLongW(picker_->Handle(), GWL_STYLE) & WS_CLIPCHILDREN;
  }

  TForm* form_ = nullptr;
  TDateTimePicker* picker_ = nullptr;
};

TEST_F(SkinDateTimeTest, TheBorderIsFlatAndTheArrowButtonLiesOverThePicker) {
  Make();
  TSkinDateTime* s = Skinner();
  ASSERT_NE(s, nullptr);
  TArrowButton* arrow = s->ArrowButton();
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(GetParent(arrow->Handle()), picker_->Handle());
  EXPECT_TRUE(ClipsChildren());
  // Window 120 wide with a 2-pixel client edge: the button ends at the
  // client area's right edge.
  EXPECT_EQ(arrow->Left(), 120 - 16 - 4);
  EXPECT_EQ(arrow->Top(), 0);
  EXPECT_EQ(arrow->Width(), 16);
  EXPECT_EQ(arrow->Height(), 17);
  EXPECT_EQ(PickerAt(0, 10), kShadow);
  EXPECT_EQ(PickerAt(60, 20), kShadow);
  EXPECT_EQ(PickerAt(1, 10), 0xFFFFFFu);
  EXPECT_EQ(PickerAt(2 + 100 + 8, 2 + 8), Btn(1));
  // The picker paints itself again: the button stays on top.
  InvalidateRect(picker_->Handle(), nullptr, TRUE);
  UpdateWindow(picker_->Handle());
  EXPECT_EQ(PickerAt(2 + 100 + 8, 2 + 8), Btn(1));
  EXPECT_EQ(PickerAt(0, 10), kShadow);
}

TEST_F(SkinDateTimeTest, TheArrowButtonIsHotAndItsClicksReachThePicker) {
  Make();
  TArrowButton* arrow = Skinner()->ArrowButton();
  RECT ar;
  GetWindowRect(arrow->Handle(), &ar);
  hl().MouseMove(ar.left + 8, ar.top + 3);
  hl().Run(20);
  EXPECT_TRUE(arrow->Hot());
  EXPECT_EQ(PickerAt(2 + 100 + 8, 2 + 8), Btn(4));
  // A click on its upper half is a click on the picker's upper arrow: the
  // next day, and the picker has the focus.
  const TDateTime before = picker_->Date();
  hl().Click(ar.left + 8, ar.top + 3);
  hl().Run(20);
  EXPECT_DOUBLE_EQ(picker_->Date(), before + 1);
  EXPECT_EQ(GetFocus(), picker_->Handle());
  hl().MouseMove(ar.left - 60, ar.top + 3);
  hl().Run(20);
  EXPECT_FALSE(arrow->Hot());
  EXPECT_EQ(PickerAt(2 + 100 + 8, 2 + 8), Btn(1));
}

TEST_F(SkinDateTimeTest, ThePickerAndItsSkinnerGoInEitherOrder) {
  // The skinner first: the button goes and the picker stops clipping its
  // children, as it was before.
  Make();
  delete Skinner();
  EXPECT_EQ(GetWindow(picker_->Handle(), GW_CHILD), nullptr);
  EXPECT_FALSE(ClipsChildren());
  InvalidateRect(picker_->Handle(), nullptr, TRUE);
  hl().Run(20);
  forms_.clear();
  // The picker first.
  Make();
  TArrowButton* arrow = Skinner()->ArrowButton();
  ASSERT_NE(arrow, nullptr);
  delete picker_;
  hl().Run(20);
  EXPECT_EQ(Skinner(), nullptr);
  forms_.clear();
}

}  // namespace
}  // namespace qs
