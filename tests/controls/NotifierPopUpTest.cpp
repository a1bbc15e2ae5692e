// Notifications beside the task bar, on the virtual clock.
#include "controls/NotifierPopUp.h"
#include "common/FrameworkTestSupport.h"

namespace qs {
namespace {

class NotifierPopUpTest : public FrameworkTest {
 protected:
  NotifierPopUpTest() {
    owner_ = NewForm(300, 200);
    notifier_ = new TNotifierPopUp(owner_);
  }
  ~NotifierPopUpTest() override { delete owner_; }

  TfrmNotifierPopUp* Last() { return notifier_->PopUps().back(); }
  static std::vector<int> Full(TfrmNotifierPopUp* p) {
    RECT r = p->FullRect();
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
  }

  TForm* owner_;
  TNotifierPopUp* notifier_;
};

TEST_F(NotifierPopUpTest, SlidesOutBesideEachTaskBarEdgeAndStacksInside) {
  // The screen is 1280 x 800; each work area leaves the task bar on one side.
  // Windows are 148 x 121, 16 px from the corner, 2 px from the task bar,
  // growing 9 px per 25 ms step.
  struct Case {
    const char* name;
    RECT work;
    int edge;
    std::vector<int> start, one_step, full;
    int steps;
    int stack_step;  // where the second window lies from the first
  } cases[] = {
      {"bottom",
       {0, 0, 1280, 770},
       3,
       {1116, 768, 148, 1},
       {1116, 759, 148, 10},
       {1116, 647, 148, 121},
       14,
       -123},
      {"left",
       {60, 0, 1280, 800},
       0,
       {76, 677, 1, 121},
       {76, 677, 10, 121},
       {76, 677, 148, 121},
       17,
       -123},
      {"top",
       {0, 40, 1280, 800},
       1,
       {1116, 42, 148, 1},
       {1116, 42, 148, 10},
       {1116, 42, 148, 121},
       14,
       123},
      {"right",
       {0, 0, 1220, 800},
       2,
       {1204, 677, 1, 121},
       {1195, 677, 10, 121},
       {1056, 677, 148, 121},
       17,
       -123},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hl().SetWorkArea(c.work);
    ASSERT_TRUE(notifier_->ShowPopUp());
    EXPECT_EQ(notifier_->LastEdge(), c.edge);
    TfrmNotifierPopUp* first = Last();
    EXPECT_EQ(Bounds(first), c.start);
    hl().Run(25);
    EXPECT_EQ(Bounds(first), c.one_step);
    hl().Run(25 * (c.steps - 2));
    EXPECT_TRUE(first->Scrolling());
    hl().Run(25);
    EXPECT_EQ(Bounds(first), c.full);
    EXPECT_FALSE(first->Scrolling());
    EXPECT_TRUE(first->Waiting());
    // The stack grows away from the task bar until the work area is full:
    // six windows fit in each case, the seventh is refused.
    int shown = 1;
    while (notifier_->ShowPopUp()) ++shown;
    EXPECT_EQ(shown, 6);
    EXPECT_EQ(notifier_->OpenCount(), 6);
    const auto& popups = notifier_->PopUps();
    EXPECT_EQ(popups[1]->FullRect().top - first->FullRect().top, c.stack_step);
    for (TfrmNotifierPopUp* p : popups) {
      RECT r = p->FullRect();
      EXPECT_GE(r.top, c.work.top);
      EXPECT_LE(r.bottom, c.work.bottom);
    }
    notifier_->ClosePopUps();
    EXPECT_TRUE(notifier_->PopUps().empty());
    EXPECT_EQ(notifier_->OpenCount(), 0);
    EXPECT_EQ(FindWindowA("TfrmNotifierPopUp", nullptr), nullptr);
  }
}

TEST_F(NotifierPopUpTest, StaysForItsTimeOutNeverTakingTheFocus) {
  HWND active = GetActiveWindow();
  ASSERT_EQ(active, owner_->Handle());
  notifier_->SetTimeOut(5);
  ASSERT_TRUE(notifier_->ShowPopUp());
  TfrmNotifierPopUp* popup = Last();
  HWND h = popup->Handle();
  EXPECT_EQ(FindWindowA("TfrmNotifierPopUp", nullptr), h);
  EXPECT_EQ(popup->Tag(), 99);
  const auto ex_style = DWORD(GetWindowLongW(h, GWL_EXSTYLE));
  EXPECT_TRUE(ex_style & WS_EX_NOACTIVATE);
  EXPECT_TRUE(ex_style & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(ex_style & WS_EX_TOPMOST);
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_EQ(GetActiveWindow(), active);
  // 14 steps out, 5 s fully shown, then down again.
  hl().Run(350 + 4999);
  EXPECT_EQ(Bounds(popup), (std::vector<int>{1116, 647, 148, 121}));
  EXPECT_TRUE(popup->Waiting());
  hl().Run(1);
  EXPECT_TRUE(popup->ScrollingDown());
  hl().Run(25);
  EXPECT_EQ(Bounds(popup), (std::vector<int>{1116, 656, 148, 112}));
  hl().Run(25 * 13);
  EXPECT_EQ(FindWindowA("TfrmNotifierPopUp", nullptr), nullptr);
  EXPECT_TRUE(notifier_->PopUps().empty());
  EXPECT_EQ(notifier_->OpenCount(), 0);
  EXPECT_EQ(GetActiveWindow(), active);
}

TEST_F(NotifierPopUpTest, ClicksFireTheEventsAndClose) {
  int clicks = 0;
  std::vector<std::string> urls;
  notifier_->OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, notifier_);
    ++clicks;
  };
  notifier_->OnURLClick = [&](TObject*, const std::string& url) {
    urls.push_back(url);
    // Closing from inside the event only hides the window for now.
    notifier_->ClosePopUps();
  };
  notifier_->SetURL("https://example.org/书");
  auto show = [&] {
    EXPECT_TRUE(notifier_->ShowPopUp());
    hl().Run(400);
    return Last();
  };
  auto text_point = [](TfrmNotifierPopUp* p) {
    TControl* label = p->TextLabel();
    return OnScreen(label, label->Width() / 2, label->Height() / 2);
  };

  // The text with hyperlinks: the URL event, the link opened, closed.
  TfrmNotifierPopUp* p = show();
  POINT pt = text_point(p);
  hl().Click(pt.x, pt.y);
  Pump();
  EXPECT_EQ(urls, std::vector<std::string>{"https://example.org/书"});
  ASSERT_EQ(hl().StartedPrograms().size(), 1u);
  EXPECT_EQ(hl().StartedPrograms()[0].back(), "https://example.org/书");
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(notifier_->PopUps().empty());
  EXPECT_EQ(FindWindowA("TfrmNotifierPopUp", nullptr), nullptr);

  // The right button on the text, and any button on the title: OnClick.
  p = show();
  pt = text_point(p);
  hl().Click(pt.x, pt.y, 1);
  Pump();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(notifier_->PopUps().empty());
  p = show();
  pt = OnScreen(p->TitleLabel(), 2, 2);
  hl().Click(pt.x, pt.y);
  Pump();
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(notifier_->PopUps().empty());

  // Without hyperlinks the text fires OnClick.
  notifier_->SetOptions(notifier_->Options() -
                        TNotifierPopupOptions{npoAllowHyperlink});
  p = show();
  pt = text_point(p);
  hl().Click(pt.x, pt.y);
  Pump();
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(urls.size(), 1u);
  EXPECT_EQ(GetActiveWindow(), owner_->Handle());
}

TEST_F(NotifierPopUpTest, WindowsOutliveNeitherTheirStackNorTheirOwner) {
  ASSERT_TRUE(notifier_->ShowPopUp());
  ASSERT_TRUE(notifier_->ShowPopUp());
  TfrmNotifierPopUp* old = notifier_->PopUps()[0];
  hl().Run(100);
  // The task bar moves to the top: a new stack starts at the top corner.
  hl().SetWorkArea(RECT{0, 40, 1280, 800});
  ASSERT_TRUE(notifier_->ShowPopUp());
  EXPECT_EQ(notifier_->OpenCount(), 1);
  EXPECT_EQ(Full(Last()), (std::vector<int>{1116, 42, 148, 121}));
  // A window of the old stack leaves the new stack's count alone.
  old->ClosePopUp();
  Pump();
  EXPECT_EQ(notifier_->OpenCount(), 1);
  EXPECT_EQ(notifier_->PopUps().size(), 2u);
  // The owner goes with windows open and their timers running: they close.
  delete owner_;
  owner_ = nullptr;
  hl().Run(20000);
  EXPECT_EQ(FindWindowA("TfrmNotifierPopUp", nullptr), nullptr);
}

}  // namespace
}  // namespace qs
