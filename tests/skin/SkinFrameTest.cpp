// The skinned frame: its size, its pixels active and inactive, the window's
// shape, the caption buttons and what clicks on them ask for, and the
// drawing objects it leaves behind (none).
#include <gtest/gtest.h>

#include "SkinFormSupport.h"
#include "platform/framework/Messages.h"
#include "platform/gdi/Gdi.h"
#include "skin/SkinMessages.h"
#include "skin/SkinObjects.h"

namespace qs {
namespace {

using namespace fixture;

// Drives a real skinned form and checks its outside: each test builds one with SkinnedForm, lets
// ShowSkinned finish the skinning, then reads displayed pixels, window geometry or the messages
// that reach the form. Other() supplies the window that takes the activation when the inactive
// look is wanted. Expected positions come from the fixture skin, with its 23-pixel caption, its
// 4-pixel borders and buttons 17 x 15 at fixed coordinates. Tests that replace the form's window
// procedure put the old one back before the locals it captures go away.
class SkinFrameTest : public SkinFormTest {
 protected:
  // A second window to take the activation away.
  HWND Other() {
    // Made on first use and then kept. At (700, 500) it lies clear of the form's 100..500 by
    // 100..400, so it covers no pixel that is read and no point that is clicked.
    if (!other_) {
      other_ = std::make_unique<TForm>(nullptr);
      other_->SetBounds(700, 500, 200, 150);
      other_->SetTag(kNeverSkinTag);
      other_->Show();
      hl().Run(50);
    }
    return other_->Handle();
  }
  // Destroyed before the base class's destructor clears forms_, so this window goes before the
  // skinned form does.
  std::unique_ptr<TForm> other_;
};

TEST_F(SkinFrameTest, TheClientAreaIsTheWindowLessTheSkinnedFrame) {
  TForm* form = SkinnedForm();
  ShowSkinned(form);
  HWND h = form->Handle();
  RECT wr, cr;
  GetWindowRect(h, &wr);
  GetClientRect(h, &cr);
  // A sizable window keeps its outer size; the client follows the skin.
  EXPECT_EQ(wr.right - wr.left, 400);
  EXPECT_EQ(wr.bottom - wr.top, 300);
  // 400 - 2 * 4 = 392 wide, and 300 - 23 - 4 = 273 high on the next line.
  EXPECT_EQ(cr.right, 400 - 2 * kBorder);
  EXPECT_EQ(cr.bottom, 300 - kCaption - kBorder);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  EXPECT_EQ(origin.x - wr.left, kBorder);
  EXPECT_EQ(origin.y - wr.top, kCaption);
  // The answer itself, for a proposed position, and for a window smaller
  // than its frame (an empty client inside the window).
  WINDOWPOS pos{h, nullptr, 10, 20, 300, 200, 0};
  NCCALCSIZE_PARAMS params;
  params.rgrc[0] = RECT{10, 20, 310, 220};
  params.lppos = &pos;
  EXPECT_EQ(SendMessageW(h, WM_NCCALCSIZE, TRUE, LPARAM(&params)),
            LRESULT(WVR_VALIDRECTS));
  // The proposed window (10, 20)-(310, 220) loses 4 pixels at the left, right and bottom and 23 at
  // the top, which gives (14, 43)-(306, 216).
  EXPECT_EQ(params.rgrc[0].left, 14);
  EXPECT_EQ(params.rgrc[0].top, 43);
  EXPECT_EQ(params.rgrc[0].right, 306);
  EXPECT_EQ(params.rgrc[0].bottom, 216);
  // rgrc[1] went in unset, so equality shows that the answer filled it too.
  EXPECT_TRUE(EqualRect(&params.rgrc[1], &params.rgrc[0]));
  // 5 x 10 is less than the borders (8) and the caption with the bottom border (27). Plain
  // subtraction would give left 14 and right 11, a rectangle turned inside out.
  pos = WINDOWPOS{h, nullptr, 10, 20, 5, 10, 0};
  params.rgrc[0] = RECT{10, 20, 15, 30};
  SendMessageW(h, WM_NCCALCSIZE, TRUE, LPARAM(&params));
  const RECT& c = params.rgrc[0];
  EXPECT_LE(c.left, c.right);
  EXPECT_LE(c.top, c.bottom);
  EXPECT_LE(c.right, 15);
  EXPECT_LE(c.bottom, 30);
  // With FALSE, lParam points to a single RECT instead of the parameter block, and the answer is
  // 0.
  EXPECT_EQ(SendMessageW(h, WM_NCCALCSIZE, FALSE, LPARAM(&params.rgrc[0])), 0);
}

TEST_F(SkinFrameTest, AFixedWindowKeepsItsClientSize) {
  TForm* form = SkinnedForm({}, [](TForm* f, TSkinData*) {
    f->SetBorderStyle(bsDialog);
    f->HandleNeeded();
    // The client size is what has to survive skinning, so the outer size follows from it: 308 x
    // 147.
    f->SetClientWidth(300);
    f->SetClientHeight(120);
  });
  ShowSkinned(form);
  RECT cr;
  GetClientRect(form->Handle(), &cr);
  EXPECT_EQ(cr.right, 300);
  EXPECT_EQ(cr.bottom, 120);
  RECT wr;
  GetWindowRect(form->Handle(), &wr);
  EXPECT_EQ(wr.right - wr.left, 300 + 2 * kBorder);
  EXPECT_EQ(wr.bottom - wr.top, 120 + kCaption + kBorder);
}

TEST_F(SkinFrameTest, TheFrameShowsItsActiveAndItsInactiveLook) {
  TForm* form = SkinnedForm();
  ShowSkinned(form);
  HWND h = form->Handle();
  // Button points are the middles of their images. Close is aligned right with Xcoord 23, so it
  // starts at 400 - 23 = 377 and its middle is 377 + 8 = 385; the skin's own button counts from
  // the left, 100 + 8 = 108. Idle buttons show frame 4 of their strip.
  struct Point {
    int x, y;
    uint32_t active, inactive;
  } points[] = {
      {1, 150, kLeftActive, kLeftIdle},
      {398, 150, kRightActive, kRightIdle},
      {200, 298, kBottomActive, kBottomIdle},
      {250, 12, kTopActive, kTopIdle},
      {385, 11, kClose + 1, kClose + 4},  // close
      {367, 11, kMax + 1, kMax + 4},      // maximise
      {349, 11, kMin + 1, kMin + 4},      // minimise
      {108, 11, 0x808001, 0x808004},      // a button of the skin's own
  };
  // Counts pixels of one colour between the text's start (TextShift 24) and the button at 100. A
  // count holds whatever the exact shapes of the letters are.
  auto title_pixels = [&](uint32_t colour) {
    int n = 0;
    for (int y = 4; y < 20; ++y)
      for (int x = 28; x < 95; ++x) n += Shown(h, x, y) == colour;
    return n;
  };
  for (const Point& p : points)
    EXPECT_EQ(Shown(h, p.x, p.y), p.active) << p.x << "," << p.y;
  EXPECT_GT(title_pixels(0xFFFFFF), 20);
  SetForegroundWindow(Other());
  hl().Run(20);
  for (const Point& p : points)
    EXPECT_EQ(Shown(h, p.x, p.y), p.inactive) << p.x << "," << p.y;
  EXPECT_EQ(title_pixels(0xFFFFFF), 0);
  EXPECT_GT(title_pixels(0x000000), 20);
}

TEST_F(SkinFrameTest, TheCutCornersBelongToTheWindowBeneath) {
  TForm* form = SkinnedForm();
  ShowSkinned(form);
  HWND h = form->Handle();
  const POINT corner = ScreenOf(h, 0, 0);
  // The cut is 2 x 2, so (2, 2) is the first point diagonally past it. On the right, row 1 is
  // still cut and row 2 is not.
  const POINT inside = ScreenOf(h, 2, 2);
  EXPECT_NE(WindowFromPoint(corner), h);
  EXPECT_EQ(WindowFromPoint(inside), h);
  EXPECT_NE(WindowFromPoint(ScreenOf(h, 399, 1)), h);
  EXPECT_EQ(WindowFromPoint(ScreenOf(h, 399, 2)), h);
}

TEST_F(SkinFrameTest, CaptionButtonsAskForTheirCommands) {
  std::vector<std::pair<UINT, WPARAM>> asked;
  TForm* form = SkinnedForm();
  ShowSkinned(form);
  HWND h = form->Handle();
  TWndMethod old = form->WindowProc();
  form->SetWindowProc([&](TMessage& m) {
    // The system uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked off
    // before comparing.
    if (m.Msg == WM_SYSCOMMAND) asked.emplace_back(m.Msg, m.WParam & 0xFFF0);
    if (m.Msg == kCaptionActionMsg) asked.emplace_back(m.Msg, m.WParam);
    // The window stays for the next click.
    if (m.Msg == WM_SYSCOMMAND && (m.WParam & 0xFFF0) == SC_CLOSE) return;
    old(m);
  });
  // Clears the record first, so each result holds only what that one click asked for.
  auto click = [&](int x, int y) {
    asked.clear();
    ClickAt(h, x, y);
    hl().Run(50);
    return asked;
  };
  using Asked = std::vector<std::pair<UINT, WPARAM>>;
  EXPECT_EQ(click(385, 11), (Asked{{WM_SYSCOMMAND, SC_CLOSE}}));
  EXPECT_EQ(click(367, 11), (Asked{{WM_SYSCOMMAND, SC_MAXIMIZE}}));
  // Maximised: the restore button stands where the maximise button was.
  EXPECT_TRUE(IsZoomed(h));
  RECT wr;
  GetWindowRect(h, &wr);
  // The maximised width depends on the screen, so the button's middle is found from the right
  // edge.
  const int w = wr.right - wr.left;
  EXPECT_EQ(Shown(h, w - 41 + 8, 11), kRestore + 1);
  EXPECT_EQ(click(w - 41 + 8, 11), (Asked{{WM_SYSCOMMAND, SC_RESTORE}}));
  EXPECT_FALSE(IsZoomed(h));
  EXPECT_EQ(click(108, 11), (Asked{{kCaptionActionMsg, 15}}));
  // Minimising comes last, since the earlier clicks need the frame on the display.
  EXPECT_EQ(click(349, 11), (Asked{{WM_SYSCOMMAND, SC_MINIMIZE}}));
  EXPECT_TRUE(IsIconic(h));
  // The hook refers to `asked` and `old`, which end with this function, while the form lives on
  // until the fixture is torn down.
  form->SetWindowProc(old);
}

TEST_F(SkinFrameTest, CaptionButtonsShowByTheirRulesAndTheWindowsState) {
  // The values index the `shown` and `enabled` strings, so their order must match. This kMax hides
  // the fixture's colour of the same name.
  enum State { kNormal, kInactive, kMax, kMaxInactive, kSingle, kDialog };
  struct Row {
    // v and w become Visibility and Visibility1, and both conditions must hold. In the first row,
    // 1 (maximised) and 4 (inactive) leave only state 3, hence "000100".
    int action, v, w;
    const char* shown;    // per state, in the order above
    const char* enabled;  // "" when the row does not check it
  } rows[] = {
      {15, 1, 4, "000100", ""},      // maximised and inactive
      {15, 2, 3, "100011", ""},      // not maximised and active
      {15, 6, 0, "111110", ""},      // a box and the system menu
      {15, 7, 0, "000011", ""},      // no maximise box
      {15, 9, 0, "000001", ""},      // no minimise box
      {15, 200, 200, "000001", ""},  // a dialog frame of our own
      {15, 5, 0, "000000", ""},      {15, 0, 5, "000000", ""},
      {15, 150, 0, "000000", ""},    {15, 2001, 0, "000000", ""},
      {15, 0, -1, "000000", ""},     {15, 201, 999, "111111", ""},
      {15, 0, 100, "111111", ""},     // no further condition
      {15, 1000, 0, "111111", ""},    // the window says yes
      {15, 1001, 0, "000000", ""},    // the window says no
      {3, 0, 0, "111110", ""},        // the icon: not on dialogs
      {1, 0, 0, "111111", "111100"},  // maximise: needs its box
      {2, 0, 0, "111111", "111110"},  // minimise: needs its box
  };
  std::string extra;
  for (size_t i = 0; i < std::size(rows); ++i) {
    // One button section per row. Xcoord 200 + i carries the row number, which the check below
    // reads back.
    extra += "[BUTTON.T" + std::to_string(i) +
             "]\r\nAction=" + std::to_string(rows[i].action) +
             "\r\nAlign=0\r\nXcoord=" + std::to_string(200 + i) +
             "\r\nYcoord=4\r\nVisibility=" + std::to_string(rows[i].v) +
             "\r\nVisibility1=" + std::to_string(rows[i].w) +
             "\r\nframe=4\r\nButtonImage=odd.bmp\r\n";
  }
  const std::vector<uint8_t> skin = FixtureSkin(extra);
  for (State state :
       {kNormal, kInactive, kMax, kMaxInactive, kSingle, kDialog}) {
    SCOPED_TRACE(int(state));
    TForm* form = SkinnedForm(skin, [&](TForm* f, TSkinData*) {
      if (state == kSingle) f->SetBorderStyle(bsSingle);
      if (state == kDialog) f->SetBorderStyle(bsDialog);
    });
    TWndMethod old = form->WindowProc();
    // Answers the buttons' question to the window, yes for 1000 and no for any other value. It is
    // in place before the form is shown.
    form->SetWindowProc([&](TMessage& m) {
      if (m.Msg == kButtonVisibleMsg) {
        m.Result = m.WParam == 1000;
        return;
      }
      old(m);
    });
    ShowSkinned(form);
    HWND h = form->Handle();
    if (state == kMax || state == kMaxInactive) ShowWindow(h, SW_MAXIMIZE);
    // Activation moves away after maximising, because SW_MAXIMIZE activates the window.
    if (state == kInactive || state == kMaxInactive)
      SetForegroundWindow(Other());
    hl().Run(50);
    TFormSkinner* skinner = SkinnerOf(h);
    ASSERT_NE(skinner, nullptr);
    int seen = 0;
    for (size_t i = 0; i < skinner->SysButtons().size(); ++i) {
      const TWinSysButton& b = *skinner->SysButtons()[i];
      // The fixture's own buttons have an Xcoord of 100 or less. The negative difference wraps to
      // a huge size_t, so the single test below skips them too.
      const size_t row = size_t(b.Record().Xcoord - 200);
      if (row >= std::size(rows)) continue;
      ++seen;
      const Row& r = rows[row];
      // Called for its effect: the Visible and Enabled read next are those it works out for the
      // current state.
      skinner->ButtonVisible(i);
      EXPECT_EQ(b.Visible, r.shown[state] == '1') << "row " << row;
      if (*r.enabled) {
        EXPECT_EQ(b.Enabled, r.enabled[state] == '1') << "row " << row;
      }
    }
    // Without this count, rows whose buttons were not found would pass unchecked.
    EXPECT_EQ(seen, int(std::size(rows)));
    form->SetWindowProc(old);
    // Each state starts from a new form; the hook is already off, as it refers to this round's
    // `old`.
    forms_.clear();
    hl().Run(50);
  }
}

TEST_F(SkinFrameTest, NoDrawingObjectsAreLeftBehind) {
  TForm* form = SkinnedForm();
  ShowSkinned(form);
  HWND h = form->Handle();
  Gdi& gdi = platform().gdi();
  // One round takes the activation away and back, then resizes. The remainders by 7 and 5 give 35
  // different sizes over the 100 rounds.
  auto round = [&](int i) {
    SetForegroundWindow(Other());
    hl().PumpUntilIdle();
    SetForegroundWindow(h);
    hl().PumpUntilIdle();
    SetWindowPos(h, nullptr, 0, 0, 400 + i % 7, 300 + i % 5,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    hl().PumpUntilIdle();
  };
  // A first round creates the second window and whatever is made once and kept, so that the
  // baseline includes them.
  round(1);
  const size_t before = gdi.LiveObjects();
  for (int i = 0; i < 100; ++i) round(i);
  // The last round leaves 401 x 304 where the baseline was taken at 401 x 301, so the count must
  // not depend on the size either.
  EXPECT_EQ(gdi.LiveObjects(), before);
}

}  // namespace
}  // namespace qs
