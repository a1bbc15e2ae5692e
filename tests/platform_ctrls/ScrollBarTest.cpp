/*
 * Drives the scroll bar control with sent messages and simulated input, and checks the scroll
 * codes its parent receives. Entries in log_ read "V<code>:<position>", so "V4:50" is
 * SB_THUMBPOSITION at 50 and "V8:0" is SB_ENDSCROLL. Tests that act on the vertical bar build it
 * with VBar and read its geometry and state back through Info. The parent here does not answer
 * scroll messages by moving the bar, so a position changes only when a test sets it. The last
 * tests cover when the bar disables itself and how a size grip resizes the host window.
 */
#include "ComCtlTestSupport.h"
#include "platform/ctrls/ScrollBar.h"

namespace qs {
namespace {

using Log = std::vector<std::string>;

// Adds to the shared host window a vertical bar of known geometry and a reader for its parts.
class ScrollBarTest : public HostTest {
 protected:
  // A vertical bar 16 x 200: arrows of 16, a track of 168, range 0..100
  // with a page of 10 (thumb 16 pixels at 16 + 152 * pos / 91).
  HWND VBar(int pos = 50) {
    // The highest reachable position is 100 - 10 + 1 = 91, and the thumb takes 168 * 10 / 101 = 16
    // pixels, leaving 152 free. At the default position 50 the thumb therefore starts near 16 +
    // 152 * 50 / 91 = 99.
    HWND bar = Child(u"ScrollBar", SBS_VERT, 10, 10, 16, 200);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = 100;
    si.nPage = 10;
    si.nPos = pos;
    // SetScrollInfo returns the position after clamping, so getting pos back shows that it lay
    // within 0..91.
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &si, TRUE), pos);
    return bar;
  }

  SCROLLBARINFO Info(HWND bar) {
    SCROLLBARINFO sbi;
    EXPECT_TRUE(GetScrollBarInfo(bar, OBJID_CLIENT, &sbi));
    return sbi;
  }
};

// Presses each of the five zones of the bar once. Only the thumb code carries a position; arrows,
// pages and the end code report 0.
TEST_F(ScrollBarTest, EachPartSendsItsCodeThenEndScroll) {
  HWND bar = VBar();
  SCROLLBARINFO sbi = Info(bar);
  EXPECT_EQ(sbi.dxyLineButton, 16);
  // Taken from the reported thumb rather than fixed pixels, so the clicks stay in the right zone
  // if the thumb's rounding changes.
  int thumb_mid = (sbi.xyThumbTop + sbi.xyThumbBottom) / 2;
  struct Case {
    const char* what;
    int y;
    Log log;
  };
  // With the thumb at about 99..115, the page clicks land near 94 and 120. The arrows take the
  // first and last 16 pixels, so 5 and 195 fall inside them.
  const Case cases[] = {
      {"up arrow", 5, {"V0:0", "V8:0"}},
      {"page above the thumb", sbi.xyThumbTop - 5, {"V2:0", "V8:0"}},
      {"thumb, released unmoved", thumb_mid, {"V4:50", "V8:0"}},
      {"page below the thumb", sbi.xyThumbBottom + 5, {"V3:0", "V8:0"}},
      {"down arrow", 195, {"V1:0", "V8:0"}},
  };
  for (const Case& c : cases) {
    // Each case compares the whole log, so entries from the case before must go first.
    log_.clear();
    // Nothing queued: the loop inside the press sees the release at once.
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, c.y));
    EXPECT_EQ(log_, c.log) << c.what;
    EXPECT_EQ(GetCapture(), nullptr) << c.what;
  }
  // The control moves nothing itself: the parent sets the position.
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 50);
}

// Covers the two gestures that last: an arrow held down, and a thumb dragged while the button
// stays pressed.
TEST_F(ScrollBarTest, HeldArrowRepeatsAndTheThumbTracks) {
  HWND bar = VBar(0);
  POINT down = Screen(bar, 8, 195);
  hl().MouseMove(down.x, down.y);
  hl().MouseDown();
  // The release comes 310 ms after the press. The press sends one line-down at once and the three
  // repeats make four, then the end code follows.
  hl().MouseUp(0, 310);  // repeats at 200, 250 and 300 ms
  hl().PumpUntilIdle();
  EXPECT_EQ(log_, (Log{"V1:0", "V1:0", "V1:0", "V1:0", "V8:0"}));

  log_.clear();
  // Collects the position the bar reports during the drag. The handler returns nullopt, so the
  // message is still logged as a "V5" entry.
  std::vector<int> track_pos;
  on_message_ = [&](UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_VSCROLL && LOWORD(w) == SB_THUMBTRACK) {
      SCROLLINFO si;
      si.fMask = SIF_TRACKPOS | SIF_POS;
      GetScrollInfo(bar, SB_CTL, &si);
      track_pos.push_back(si.nTrackPos);
      EXPECT_EQ(si.nPos, 0);  // the position stays until the parent sets it
    }
    return std::nullopt;
  };
  SCROLLBARINFO sbi = Info(bar);
  // Grabs the thumb 4 pixels below its top. The drag counts from the point grabbed, so that offset
  // does not enter the result.
  POINT thumb = Screen(bar, 8, sbi.xyThumbTop + 4);
  hl().MouseMove(thumb.x, thumb.y);
  hl().MouseDown();
  hl().MouseMove(thumb.x, thumb.y + 76);  // half of the 152 free pixels
  hl().MouseUp();
  hl().PumpUntilIdle();
  // One mouse move gives exactly one track message. Half of the free track is 91 * 76 / 152 =
  // 45.5, so either rounding, 45 or 46, passes.
  ASSERT_EQ(track_pos.size(), 1u);
  EXPECT_NEAR(track_pos[0], 46, 1);
  // The release reports the same position as the last track message, then ends the scroll.
  EXPECT_EQ(log_, (Log{"V5:" + std::to_string(track_pos[0]),
                       "V4:" + std::to_string(track_pos[0]), "V8:0"}));
}

// Disabling works on the whole bar or on one arrow, and each key maps to one scroll code followed
// by the end code.
TEST_F(ScrollBarTest, DisabledArrowsAndKeys) {
  HWND bar = VBar();
  // Both arrows off disables the window, without coming back into itself.
  EXPECT_TRUE(EnableScrollBar(bar, SB_CTL, ESB_DISABLE_BOTH));
  EXPECT_FALSE(IsWindowEnabled(bar));
  // Index 0 of rgstate describes the whole bar and index 1 the top arrow, which is checked further
  // down.
  EXPECT_TRUE(Info(bar).rgstate[0] & STATE_SYSTEM_UNAVAILABLE);
  // A disabled bar reports a thumb of no length.
  EXPECT_EQ(Info(bar).xyThumbBottom - Info(bar).xyThumbTop, 0);
  log_.clear();
  SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 195));
  EXPECT_TRUE(log_.empty());

  EXPECT_TRUE(EnableScrollBar(bar, SB_CTL, ESB_ENABLE_BOTH));
  EXPECT_TRUE(IsWindowEnabled(bar));
  // Only the top arrow goes dead: a press at y = 5 logs nothing, while one at y = 195 still sends
  // line-down.
  EXPECT_TRUE(EnableScrollBar(bar, SB_CTL, ESB_DISABLE_LTUP));
  EXPECT_TRUE(Info(bar).rgstate[1] & STATE_SYSTEM_UNAVAILABLE);
  SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 5));
  EXPECT_TRUE(log_.empty());
  SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 195));
  EXPECT_EQ(log_, (Log{"V1:0", "V8:0"}));
  EXPECT_TRUE(EnableScrollBar(bar, SB_CTL, ESB_ENABLE_BOTH));
  EXPECT_FALSE(EnableScrollBar(bar, SB_CTL, ESB_ENABLE_BOTH));  // no change

  struct Case {
    int vk;
    std::string code;
  };
  const Case cases[] = {{VK_UP, "V0:0"},    {VK_DOWN, "V1:0"},
                        {VK_PRIOR, "V2:0"}, {VK_NEXT, "V3:0"},
                        {VK_HOME, "V6:0"},  {VK_END, "V7:0"}};
  // Keys go to the focused window, so the bar needs the focus before the loop.
  SetFocus(bar);
  for (const Case& c : cases) {
    log_.clear();
    Key(c.vk);
    hl().PumpUntilIdle();
    EXPECT_EQ(log_, (Log{c.code, "V8:0"})) << c.vk;
  }
  log_.clear();
  Key(VK_LEFT);  // not this bar's direction
  hl().PumpUntilIdle();
  EXPECT_TRUE(log_.empty());
}

// A fresh control has an empty range; a disabled one keeps its position;
// enabling both arrows enables the window however it was disabled; with
// SIF_DISABLENOSCROLL the bar is disabled while it has nothing to scroll.
TEST_F(ScrollBarTest, EmptyRangeDisabledPositionAndDisableNoScroll) {
  HWND bar = Child(u"ScrollBar", SBS_HORZ, 10, 10, 200, 16);
  int min = -1, max = -1;
  GetScrollRange(bar, SB_CTL, &min, &max);
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 0);
  // The return value is the old position. With the range 0..0 the requested 30 is clamped to 0,
  // which the next check shows.
  EXPECT_EQ(SetScrollPos(bar, SB_CTL, 30, TRUE), 0);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);

  SetScrollRange(bar, SB_CTL, 0, 100, TRUE);
  EnableWindow(bar, FALSE);
  // The old position is 0 whether or not the call took effect, so GetScrollPos below is what
  // proves that both requests were ignored.
  EXPECT_EQ(SetScrollPos(bar, SB_CTL, 30, TRUE), 0);
  EXPECT_EQ(SendMessageW(bar, SBM_SETPOS, 40, TRUE), 0);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);
  EXPECT_TRUE(EnableScrollBar(bar, SB_CTL, ESB_ENABLE_BOTH));
  EXPECT_TRUE(IsWindowEnabled(bar));
  EXPECT_EQ(SetScrollPos(bar, SB_CTL, 30, TRUE), 0);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 30);

  SCROLLINFO si;
  // Ten units, 0..9, with a page of 10 all fit: the highest position is 9 - 10 + 1 = 0, so there
  // is nothing to scroll.
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  si.nMax = 9;
  si.nPage = 10;
  SetScrollInfo(bar, SB_CTL, &si, TRUE);
  EXPECT_FALSE(IsWindowEnabled(bar));
  EXPECT_TRUE(Info(bar).rgstate[0] & STATE_SYSTEM_UNAVAILABLE);
  EXPECT_TRUE(IsWindowVisible(bar));
  // SIF_ALL sends the range, page and position together; nMin and nPage still hold 0 and 10. The
  // highest position becomes 91, so 20 is accepted and the bar is enabled again.
  si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
  si.nMax = 100;
  si.nPos = 20;
  SetScrollInfo(bar, SB_CTL, &si, TRUE);
  EXPECT_TRUE(IsWindowEnabled(bar));
  EXPECT_FALSE(Info(bar).rgstate[0] & STATE_SYSTEM_UNAVAILABLE);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 20);
}

// The grip shrinks to 16 x 16 in the bottom right corner of the box it was given. That corner is
// at 100 + 50 = 150 and 100 + 40 = 140, hence left 134 and top 124.
TEST_F(ScrollBarTest, SizeGripAlignsAndSizesTheTopLevelWindow) {
  HWND grip = Child(u"ScrollBar", SBS_SIZEGRIP | SBS_SIZEBOXBOTTOMRIGHTALIGN,
                    100, 100, 50, 40);
  RECT r;
  GetWindowRect(grip, &r);
  MapWindowPoints(nullptr, host_, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 134);
  EXPECT_EQ(r.top, 124);
  EXPECT_EQ(r.right, 150);
  EXPECT_EQ(r.bottom, 140);
  // WM_NCHITTEST takes screen coordinates, so the client point is converted first.
  POINT at = Screen(grip, 8, 8);
  EXPECT_EQ(SendMessageW(grip, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)),
            HTBOTTOMRIGHT);
  RECT before, after;
  GetWindowRect(host_, &before);
  hl().MouseMove(at.x, at.y);
  hl().MouseDown();
  // The grip answers as the host's bottom right corner, so dragging it moves the host's right and
  // bottom edges by the same 25 and 15 pixels.
  hl().MouseMove(at.x + 25, at.y + 15);
  hl().MouseUp();
  hl().PumpUntilIdle();
  GetWindowRect(host_, &after);
  EXPECT_EQ(after.right - before.right, 25);
  EXPECT_EQ(after.bottom - before.bottom, 15);
  // The grip's lines are drawn on the face.
  int lines = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      lines += ChildPixel(grip, x, y) != GetSysColor(COLOR_BTNFACE);
  EXPECT_GT(lines, 10);
}

}  // namespace
}  // namespace qs
