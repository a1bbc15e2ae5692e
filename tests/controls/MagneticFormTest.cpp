// A form that snaps to the work area's edges while the user moves or sizes
// it (scripted through the window system's move and size loop).
#include "controls/MagneticForm.h"
#include "common/FrameworkTestSupport.h"

namespace qs {
namespace {

class MagneticFormTest : public FrameworkTest {
 protected:
  MagneticFormTest() {
    form_ = new TForm(nullptr);
    form_->SetBounds(100, 100, 400, 300);
    form_->Show();
    Pump();
    // Owned below the form: the form is found by walking up the owners.
    auto* holder = new TComponent(form_);
    magnet_ = new TsgmMagneticForm(holder);
    magnet_->SetIndent(16);
    magnet_->SetActiveMoving(true);
    magnet_->SetActiveSizing(true);
  }
  ~MagneticFormTest() override { delete form_; }

  // Presses at `from` (screen), drags to `to` and lets go.
  void Drag(POINT from, POINT to) {
    hl().MouseMove(from.x, from.y);
    hl().MouseDown();
    hl().MouseMove(to.x, to.y, 10);
    hl().MouseUp(0, 10);
    hl().Run(100);
  }
  // Drags the caption so that the window's top left lands on (x, y).
  void MoveTo(int x, int y) {
    POINT grip{form_->Left() + 150, form_->Top() + 12};
    ASSERT_EQ(SendMessageW(form_->Handle(), WM_NCHITTEST, 0,
                           MAKELPARAM(grip.x, grip.y)),
              HTCAPTION);
    Drag(grip, POINT{grip.x + x - form_->Left(), grip.y + y - form_->Top()});
  }

  TForm* form_;
  TsgmMagneticForm* magnet_;
};

TEST_F(MagneticFormTest, MovesSnapWithinTheIndentOrPastAnEdge) {
  EXPECT_EQ(magnet_->Form(), form_);
  EXPECT_EQ(magnet_->LastAction(), -1);
  // Before the first move or size nothing is altered.
  form_->SetBounds(10, 5, 400, 300);
  EXPECT_EQ(Bounds(form_), (std::vector<int>{10, 5, 400, 300}));
  // The work area is 1280 x 770 (the task bar takes the bottom 30).
  struct Case {
    int x, y;
    std::vector<int> want;
  } cases[] = {
      {210, 200, {210, 200, 400, 300}},   // far from every edge
      {10, 200, {0, 200, 400, 300}},      // 10 px from the left: snaps
      {20, 200, {20, 200, 400, 300}},     // 20 px: stays
      {300, 6, {300, 0, 400, 300}},       // near the top
      {1000, 200, {880, 200, 400, 300}},  // past the right edge
      {300, 460, {300, 470, 400, 300}},   // 10 px above the task bar
  };
  for (const Case& c : cases) {
    MoveTo(c.x, c.y);
    EXPECT_EQ(Bounds(form_), c.want) << c.x << "," << c.y;
  }
  EXPECT_EQ(magnet_->LastAction(), 1);
  // Later moves by the program snap too.
  form_->SetBounds(8, 300, 400, 300);
  EXPECT_EQ(Bounds(form_), (std::vector<int>{0, 300, 400, 300}));
  // With the left side off, only the others pull.
  magnet_->SetMovingBorders(TMagneticSides{msTop, msRight, msBottom});
  form_->SetBounds(8, 300, 400, 300);
  EXPECT_EQ(form_->Left(), 8);
}

TEST_F(MagneticFormTest, SizingKeepsTheOppositeSides) {
  // Bottom edge to 10 px above the task bar: it ends on the work area.
  Drag(POINT{300, 398}, POINT{300, 760});
  EXPECT_EQ(magnet_->LastAction(), 0);
  EXPECT_EQ(Bounds(form_), (std::vector<int>{100, 100, 400, 670}));
  // Right edge past the screen's right.
  Drag(POINT{498, 300}, POINT{1300, 300});
  EXPECT_EQ(Bounds(form_), (std::vector<int>{100, 100, 1180, 670}));
  // Left edge to 12 px: the right side stays.
  Drag(POINT{101, 300}, POINT{12, 300});
  EXPECT_EQ(Bounds(form_), (std::vector<int>{0, 100, 1280, 670}));
  // With sizing off, sizing is not snapped.
  magnet_->SetActiveSizing(false);
  Drag(POINT{1278, 300}, POINT{1200, 300});
  EXPECT_EQ(Bounds(form_), (std::vector<int>{0, 100, 1202, 670}));
}

TEST_F(MagneticFormTest, MinimiseMaximiseAndRestoreAreNotSnapped) {
  MoveTo(300, 200);
  ASSERT_EQ(magnet_->LastAction(), 1);
  // A place near the edges, put there with snapping off.
  magnet_->SetActiveMoving(false);
  form_->SetBounds(8, 8, 400, 300);
  magnet_->SetActiveMoving(true);
  HWND h = form_->Handle();
  ShowWindow(h, SW_MINIMIZE);
  Pump();
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 8);
  ShowWindow(h, SW_RESTORE);
  Pump();
  EXPECT_EQ(Bounds(form_), (std::vector<int>{8, 8, 400, 300}));
  // Maximised, the frame lies beyond the work area; snapping would pull it
  // in.
  ShowWindow(h, SW_MAXIMIZE);
  Pump();
  GetWindowRect(h, &r);
  const int f = r.left;
  EXPECT_LT(f, 0);
  EXPECT_EQ(r.top, f);
  EXPECT_EQ(r.right, 1280 - f);
  EXPECT_EQ(r.bottom, 770 - f);
  ShowWindow(h, SW_RESTORE);
  Pump();
  EXPECT_EQ(Bounds(form_), (std::vector<int>{8, 8, 400, 300}));
  // Ordinary moves snap again afterwards.
  form_->SetBounds(9, 300, 400, 300);
  EXPECT_EQ(form_->Left(), 0);
}

TEST_F(MagneticFormTest, TheFormGoingFirstUnhooks) {
  auto* other = new TForm(nullptr);
  magnet_->SetForm(other);
  delete other;
  EXPECT_EQ(magnet_->Form(), nullptr);
  EXPECT_FALSE(magnet_->ActiveMoving());
  magnet_->SetActiveMoving(true);  // refused without a form
  EXPECT_FALSE(magnet_->ActiveMoving());
  // The first form is no longer hooked: nothing snaps.
  MoveTo(10, 200);
  EXPECT_EQ(form_->Left(), 10);
}

}  // namespace
}  // namespace qs
