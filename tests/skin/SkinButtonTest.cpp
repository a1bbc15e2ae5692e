// Push buttons drawn from the skin's "Buttons" strip: which frame each
// state shows (the pixel names it), clicks through the skinner, the caption
// split, and a button that keeps its look without the strip.
#include <gtest/gtest.h>

#include "SkinFormSupport.h"
#include "platform/framework/StdCtrls.h"
#include "skin/SkinButton.h"

namespace qs {
namespace {

using namespace fixture;

// Frame k (1..5) of the buttons strip.
constexpr uint32_t kButtonFrame[] = {0,        0x101080, 0x201080,
                                     0x301080, 0x401080, 0x501080};

std::vector<uint8_t> ButtonSkin() {
  return FixtureSkin(
      "[Buttons]\r\nBitmap=buttons.bmp\r\nTrans=0\r\n",
      {{"buttons.bmp",
        FlatStrip(12, 12,
                  {kButtonFrame[1], kButtonFrame[2], kButtonFrame[3],
                   kButtonFrame[4], kButtonFrame[5]})}});
}

class SkinButtonTest : public SkinFormTest {
 protected:
  void Make(std::span<const uint8_t> skin) {
    form_ = SkinnedForm(skin, [this](TForm* f, TSkinData*) {
      button_ = new TButton(f);
      button_->SetParent(f);
      button_->SetBounds(20, 20, 90, 30);
      button_->SetCaption("Go");
      button_->OnClick = [this](TObject*) { ++clicks_; };
      other_ = new TButton(f);
      other_->SetParent(f);
      other_->SetBounds(20, 80, 90, 30);
      other_->SetCaption("Other");
    });
    ShowSkinned(form_);
    other_->SetFocus();
    hl().PumpUntilIdle();
  }
  // The colour at the button's top-left corner, inside the window.
  uint32_t Corner() {
    return Shown(form_->Handle(), kBorder + 20 + 1, kCaption + 20 + 1);
  }
  LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
    LRESULT r = SendMessageW(button_->Handle(), msg, wp, lp);
    hl().PumpUntilIdle();
    return r;
  }

  TForm* form_ = nullptr;
  TButton* button_ = nullptr;
  TButton* other_ = nullptr;
  int clicks_ = 0;
};

TEST_F(SkinButtonTest, EachStateShowsItsFrame) {
  Make(ButtonSkin());
  auto* skinner = dynamic_cast<TSkinButton*>(
      SkinnerOf(form_->Handle())
          ->FindSkinControl(static_cast<TControl*>(button_)));
  ASSERT_NE(skinner, nullptr);
  EXPECT_EQ(Corner(), kButtonFrame[1]);
  RECT r;
  GetWindowRect(button_->Handle(), &r);
  hl().MouseMove(r.left + 5, r.top + 5);
  hl().PumpUntilIdle();
  EXPECT_EQ(Corner(), kButtonFrame[4]);
  hl().MouseDown();
  hl().PumpUntilIdle();
  EXPECT_EQ(Corner(), kButtonFrame[2]);
  EXPECT_EQ(GetFocus(), button_->Handle());
  EXPECT_EQ(clicks_, 0);
  hl().MouseUp();
  hl().PumpUntilIdle();
  EXPECT_EQ(clicks_, 1);
  EXPECT_EQ(Corner(), kButtonFrame[4]);  // still under the mouse
  hl().MouseMove(r.left - 50, r.top - 50);
  hl().PumpUntilIdle();
  EXPECT_EQ(Corner(), kButtonFrame[5]);  // focused
  // The space key shows the press while it is down.
  Send(WM_KEYDOWN, VK_SPACE);
  EXPECT_EQ(Corner(), kButtonFrame[2]);
  Send(WM_KEYUP, VK_SPACE);
  EXPECT_EQ(Corner(), kButtonFrame[5]);
  // Disabled shows frame 3 whatever the mouse does.
  button_->SetEnabled(false);
  hl().PumpUntilIdle();
  EXPECT_EQ(Corner(), kButtonFrame[3]);
  hl().MouseMove(r.left + 5, r.top + 5);
  hl().PumpUntilIdle();
  EXPECT_EQ(Corner(), kButtonFrame[3]);
  EXPECT_EQ(skinner->FrameIndex(), 3);
  // The default button shows frame 5 without the focus.
  button_->SetEnabled(true);
  other_->SetFocus();
  hl().MouseMove(r.left - 50, r.top - 50);
  hl().PumpUntilIdle();
  EXPECT_EQ(Corner(), kButtonFrame[1]);
  button_->SetDefault(true);
  button_->Invalidate();
  hl().PumpUntilIdle();
  EXPECT_EQ(Corner(), kButtonFrame[5]);
}

TEST_F(SkinButtonTest, AClickByMouseReachesTheButtonOnce) {
  Make(ButtonSkin());
  RECT r;
  GetWindowRect(button_->Handle(), &r);
  hl().Click(r.left + 10, r.top + 10);
  hl().Run(50);
  EXPECT_EQ(clicks_, 1);
}

TEST_F(SkinButtonTest, WithoutTheStripTheButtonKeepsItsLook) {
  Make(FixtureSkin());
  const uint32_t own = Corner();
  EXPECT_NE(own, kButtonFrame[1]);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  Send(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(clicks_, 1);
}

TEST(SkinButtonCaption, TheFirstDoubleBarBreaksTheLine) {
  EXPECT_EQ(ButtonCaptionLines(u"One||Two"), u"One\r\nTwo");
  EXPECT_EQ(ButtonCaptionLines(u"A||B||C"), u"A\r\nB||C");
  EXPECT_EQ(ButtonCaptionLines(u"Plain"), u"Plain");
  EXPECT_EQ(ButtonCaptionLines(u""), u"");
}

}  // namespace
}  // namespace qs
