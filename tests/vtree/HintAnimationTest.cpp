// The hint's fade and slide: frames drawn over the screen the hint covers,
// spread over the tree's animation time on the virtual clock, and stopped
// when the hint goes.
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "vtree/VTHint.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

// A tree that lets the test look at the hint after each animation step.
class TFrameTree : public TVirtualStringTree {
  QS_CLASS(TFrameTree, TVirtualStringTree)
 public:
  explicit TFrameTree(TComponent* owner) : TVirtualStringTree(owner) {}
  std::function<void(int step, int step_size)> OnStep;
  void Animate(unsigned steps, unsigned duration,
               const TVTAnimationCallback& callback) override {
    TVirtualStringTree::Animate(steps, duration, [&](int step, int size) {
      bool go_on = callback(step, size);
      if (go_on && OnStep) OnStep(step, size);
      return go_on;
    });
  }
};

class HintAnimationTest : public TreeTest {
 protected:
  void SetUp() override {
    form_ = NewForm(300, 200);
    tree_ = new TFrameTree(form_);
    tree_->SetParent(form_);
    tree_->SetBounds(0, 0, 300, 200);
    tree_->HandleNeeded();
    hint_ = new TVirtualTreeHintWindow(form_);
    Pump();
  }
  // Shows the hint at screen point (600, 500), away from the form, over
  // the desktop.
  void ShowHint() {
    data_ = TVTHintData{};
    data_.Tree = tree_;
    data_.DefaultHint = u"Some hint text";
    RECT r = hint_->CalcHintRect(400, "", &data_);
    OffsetRect(&r, 600, 500);
    hint_->ActivateHintData(r, "", &data_);
  }
  COLORREF At(int x, int y) {
    HDC dc = GetDC(hint_->Handle());
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hint_->Handle(), dc);
    return c;
  }
  static COLORREF Desktop() { return GetSysColor(COLOR_BACKGROUND); }

  TFrameTree* tree_ = nullptr;
  TVirtualTreeHintWindow* hint_ = nullptr;
  TVTHintData data_;
};

TEST_F(HintAnimationTest, FadeBlendsTheHintOverTheScreenStepByStep) {
  tree_->SetHintAnimation(hatFade);
  const COLORREF info = ColorToRGB(clInfoBk);
  const COLORREF desk = Desktop();
  ASSERT_NE(info, desk);
  int frames = 0, bad = 0;
  tree_->OnStep = [&](int step, int size) {
    if (size == 0) return;
    ++frames;
    // Row 1 lies inside the frame, above the text: the hint's background
    // blended over the desktop by step / 255.
    COLORREF c = At(hint_->Width() / 2, 1);
    const int a = MulDiv(step, 256, 255);
    auto near = [&](int got, int from, int to) {
      return std::abs(got - (from + (to - from) * a / 256)) <= 1;
    };
    if (!near(GetRValue(c), GetRValue(desk), GetRValue(info)) ||
        !near(GetGValue(c), GetGValue(desk), GetGValue(info)) ||
        !near(GetBValue(c), GetBValue(desk), GetBValue(info)))
      ++bad;
  };
  // A key typed as the hint comes in reaches the tree at once.
  int key_at_frame = -1;
  tree_->SetFocus();
  tree_->OnKeyDown = [&](TObject*, WORD&, TShiftState) {
    key_at_frame = frames;
  };
  hl().KeyDown('X');
  ShowHint();
  EXPECT_GT(frames, 20);
  EXPECT_EQ(bad, 0);
  EXPECT_GE(key_at_frame, 0);
  EXPECT_LT(key_at_frame, 3);
  // At the end the hint shows whole, even after a repaint.
  EXPECT_EQ(At(hint_->Width() / 2, 1), info);
  InvalidateRect(hint_->Handle(), nullptr, FALSE);
  UpdateWindow(hint_->Handle());
  EXPECT_EQ(At(hint_->Width() / 2, 1), info);
  EXPECT_FALSE(tree_->InState(tsInAnimation));
}

TEST_F(HintAnimationTest, SlideShowsTheHintsLowerRowsFromTheTop) {
  tree_->SetHintAnimation(hatSlide);
  const COLORREF black = RGB(0, 0, 0);
  const COLORREF desk = Desktop();
  std::vector<int> steps;
  int bad = 0;
  tree_->OnStep = [&](int step, int size) {
    if (size == 0) return;
    steps.push_back(step);
    const int x = hint_->Width() / 2, h = hint_->Height();
    // The hint's bottom frame line has come down to row step - 1; below it
    // the desktop still shows.
    if (step > 0 && At(x, step - 1) != black) ++bad;
    if (step < h && At(x, step) != desk) ++bad;
  };
  ShowHint();
  ASSERT_GT(steps.size(), 5u);
  EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(At(hint_->Width() / 2, hint_->Height() - 1), black);
  EXPECT_EQ(At(hint_->Width() / 2, 1), ColorToRGB(clInfoBk));
}

TEST_F(HintAnimationTest, AHintThatGoesStopsItsAnimation) {
  tree_->SetHintAnimation(hatFade);
  int steps_after = 0;
  bool hidden = false;
  tree_->OnStep = [&](int step, int size) {
    if (hidden && size != 0) ++steps_after;
    if (step > 40 && !hidden) {
      hidden = true;
      ShowWindow(hint_->Handle(), SW_HIDE);
    }
  };
  ShowHint();
  EXPECT_TRUE(hidden);
  EXPECT_EQ(steps_after, 0);
  EXPECT_FALSE(tree_->InState(tsInAnimation));
  EXPECT_FALSE(tree_->InState(tsCancelHintAnimation));
}

TEST_F(HintAnimationTest, SystemDefaultFollowsTheSystemsTooltipSettings) {
  // This system animates no tooltips: the hint shows at once.
  BOOL animate = TRUE;
  SystemParametersInfoW(SPI_GETTOOLTIPANIMATION, 0, &animate, 0);
  ASSERT_FALSE(animate);
  tree_->SetHintAnimation(hatSystemDefault);
  EXPECT_EQ(tree_->DoGetAnimationType(), hatNone);
  int frames = 0;
  tree_->OnStep = [&](int, int) { ++frames; };
  ShowHint();
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(At(hint_->Width() / 2, 1), ColorToRGB(clInfoBk));
}

}  // namespace
}  // namespace qs
