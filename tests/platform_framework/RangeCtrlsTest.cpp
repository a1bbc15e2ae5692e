// Scroll bar, up-down, track bar and progress bar wrappers: moves made by
// the mouse and keys told inside them, an up-down step that may be refused,
// positions kept across new windows.
#include <string>
#include <vector>

#include "common/FrameworkTestSupport.h"
#include "platform/ctrls/Controls.h"
#include "platform/framework/RangeCtrls.h"
#include "platform/framework/StdCtrls.h"

namespace qs {
namespace {

// ClickAt takes a point relative to the control and does not return until the resulting messages
// have been handled, so a test may check the effects on its next line.
class RangeCtrlsTest : public FrameworkTest {
 protected:
  // The up-down, track bar and progress bar window classes come from the common controls library,
  // which must be initialised before such a window is created.
  RangeCtrlsTest() { InitCommonControls(); }
  void ClickAt(TControl* c, int x, int y) {
    POINT p = OnScreen(c, x, y);
    hl().Click(p.x, p.y);
    Pump();
  }
};

TEST_F(RangeCtrlsTest, ScrollBarAndTrackBarTellTheirMoves) {
  TForm* form = NewForm(300, 200);
  auto* bar = new TScrollBar(form);
  bar->SetParent(form);
  bar->SetBounds(10, 10, 120, 17);
  std::vector<std::string> log;
  // The end-of-scroll code is left out of the log, so that one press on an arrow gives one scroll
  // entry and the exact comparison below holds.
  bar->OnScroll = [&](TObject*, TScrollCode code, int& pos) {
    if (code != scEndScroll)
      log.push_back("scroll " + std::to_string(int(code)) + " " +
                    std::to_string(pos));
  };
  bar->OnChange = [&](TObject*) {
    log.push_back("change " + std::to_string(bar->Position()));
  };
  // The bar is 120 wide, so x = 116 lies 4 pixels from its right edge. The scroll event comes
  // first and already carries the new position 1, then the change event reads the same 1 from the
  // bar.
  ClickAt(bar, 116, 8);  // the right arrow
  EXPECT_EQ(log, (std::vector<std::string>{"scroll 1 1", "change 1"}));
  SCROLLINFO si;
  si.cbSize = sizeof si;
  si.fMask = SIF_POS;
  GetScrollInfo(bar->Handle(), SB_CTL, &si);
  EXPECT_EQ(si.nPos, 1);
  // A disabled bar's thumb stays; the position set meanwhile shows once
  // the bar is enabled again.
  bar->SetEnabled(false);
  bar->SetPosition(40);
  EXPECT_EQ(GetScrollPos(bar->Handle(), SB_CTL), 1);
  bar->SetEnabled(true);
  EXPECT_EQ(GetScrollPos(bar->Handle(), SB_CTL), 40);
  bar->SetPosition(1);
  log.clear();

  auto* track = new TTrackBar(form);
  track->SetParent(form);
  track->SetBounds(10, 40, 150, 45);
  int changes = 0;
  track->OnChange = [&](TObject*) { ++changes; };
  // Keys go to the focused window, so without this the arrow key would not reach the track bar.
  track->SetFocus();
  hl().KeyDown(VK_RIGHT);
  hl().KeyUp(VK_RIGHT);
  Pump();
  EXPECT_EQ(track->Position(), 1);
  EXPECT_EQ(changes, 1);
  track->SetTickStyle(tsNone);  // a new window keeps the position
  EXPECT_EQ(track->Position(), 1);
  delete form;
}

TEST_F(RangeCtrlsTest, UpDownStepsAskFirstAndShowInTheBuddy) {
  TForm* form = NewForm(300, 200);
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  edit->SetBounds(10, 10, 80, 21);
  auto* ud = new TUpDown(form);
  ud->SetParent(form);
  // The position is set before the edit is tied to the up-down, so the "5" shows that SetAssociate
  // itself writes the current position into the buddy.
  ud->SetPosition(5);
  ud->SetAssociate(edit);
  EXPECT_EQ(edit->Text(), "5");
  bool allow = true;
  std::vector<std::string> log;
  // The answer is read from allow at each step, which lets the test refuse the second click
  // without a new handler.
  ud->OnChanging = [&](TObject*, bool& ok) {
    log.push_back("changing");
    ok = allow;
  };
  ud->OnClick = [&](TObject*, TUDBtnType b) {
    log.push_back(b == btNext ? "next" : "prev");
  };
  ClickAt(ud, ud->Width() / 2, 3);
  EXPECT_EQ(ud->Position(), 6);
  EXPECT_EQ(edit->Text(), "6");
  allow = false;
  // Three pixels above the bottom edge is the down arrow. The refused step leaves 6 in place and
  // logs a "changing" with no "prev" after it.
  ClickAt(ud, ud->Width() / 2, ud->Height() - 3);
  EXPECT_EQ(ud->Position(), 6);
  EXPECT_EQ(log, (std::vector<std::string>{"changing", "next", "changing"}));
  delete form;
}

TEST_F(RangeCtrlsTest, ProgressBarKeepsItsPlaceInANewWindow) {
  TForm* form = NewForm(300, 200);
  auto* bar = new TProgressBar(form);
  // Range and position are set while the bar has no parent, so they have to be kept and handed to
  // the window once it exists.
  bar->SetMax(50);
  bar->SetPosition(20);
  bar->SetParent(form);
  // With FALSE the message returns the upper limit of the range, here 50.
  EXPECT_EQ(SendMessageW(bar->Handle(), PBM_GETRANGE, FALSE, 0), 50);
  // No step was set, so the move from 20 to 30 rests on the default step of 10.
  bar->StepIt();
  EXPECT_EQ(bar->Position(), 30);
  bar->SetSmooth(true);
  EXPECT_EQ(SendMessageW(bar->Handle(), PBM_GETPOS, 0, 0), 30);
  EXPECT_TRUE(GetWindowLongW(bar->Handle(), GWL_STYLE) & PBS_SMOOTH);
  delete form;
}

}  // namespace
}  // namespace qs
