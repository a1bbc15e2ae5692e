// The flat button: borders by focus, the paint event's recolouring through
// the colour scheme, and clicks from the mouse, the keyboard and
// accelerators.
#include "controls/ALButton.h"
#include "controls/ALSkin.h"
#include "ControlsTestSupport.h"

namespace qs {
namespace {

// Puts one 60 by 24 white button on a form and checks it from outside: by pixels read back from
// the display, and by input sent through the headless backend or as control messages. Pump runs
// after changes and input so that queued messages and repaints are handled before the checks. The
// last test needs no window and checks the caption parser alone.
class ALButtonTest : public FrameworkTest {
 protected:
  ALButtonTest() {
    form_.reset(NewForm(200, 100));
    button_ = new TALButton(form_.get());
    button_->SetParent(form_.get());
    button_->SetBounds(10, 10, 60, 24);
    button_->SetColor(clWhite);
    button_->SetCaption("&Save");
    Pump();
  }
  // Coordinates are relative to the button, so (0, 0) and (59, 23) are its opposite corners.
  COLORREF At(int x, int y) { return ShownPixel(platform(), button_, x, y); }
  void HoverButton() {
    // The middle of the button, converted to screen coordinates because the mouse input takes
    // those.
    POINT p = OnScreen(button_, 30, 12);
    hl().MouseMove(p.x, p.y);
    Pump();
  }

  std::unique_ptr<TForm> form_;
  // Created with form_ as its owner; the fixture does not delete it.
  TALButton* button_;
};

TEST_F(ALButtonTest, BorderIsOnePixelAndTwoWhileFocused) {
  const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
  EXPECT_EQ(At(0, 0), black);
  EXPECT_EQ(At(59, 23), black);
  EXPECT_EQ(At(1, 1), white);
  // Focus widens the border inwards: (1, 1) turns black and the face now starts at (2, 2).
  button_->SetFocus();
  Pump();
  EXPECT_EQ(At(1, 1), black);
  EXPECT_EQ(At(58, 22), black);
  EXPECT_EQ(At(2, 2), white);
  // The button still has the focus here, so this shows that the style alone takes the second pixel
  // away.
  button_->SetFocusStyle(ALFSNone);
  Pump();
  EXPECT_EQ(At(1, 1), white);
  // Without a border colour the face reaches the very edge.
  button_->SetBorderColor(clNone);
  Pump();
  EXPECT_EQ(At(0, 0), white);
}

TEST_F(ALButtonTest, SchemeRecolourEndsAfterOneRepaint) {
  int paints = 0, cancelled = 0;
  // `cont` comes back false when the skin changed a colour and dropped this paint, so the two
  // counters tell dropped paints from finished ones.
  button_->OnPaint = [&](TObject* sender, bool& cont) {
    ++paints;
    SkinALButton(sender, cont, true);
    if (!cont) ++cancelled;
  };
  button_->Invalidate();
  Pump();
  // Idle: the first paint takes the idle colours and cancels; the repaint
  // it asks for finds nothing to change.
  EXPECT_EQ(paints, 2);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(button_->Color(), kALSchemeIdle.face);
  EXPECT_EQ(At(5, 5), COLORREF(kALSchemeIdle.face));
  EXPECT_EQ(At(0, 0), COLORREF(kALSchemeIdle.border));
  // Hovering changes the scheme again, so the same pair is expected: one cancelled paint and one
  // that completes.
  paints = cancelled = 0;
  HoverButton();
  EXPECT_EQ(paints, 2);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(At(5, 5), COLORREF(kALSchemeFocused.face));
  paints = 0;
  Pump();
  // A recolouring that kept asking for repaints would show up here as further paints.
  hl().Run(100);
  EXPECT_EQ(paints, 0);  // nothing left pending
  button_->SetEnabled(false);
  Pump();
  EXPECT_EQ(At(5, 5), COLORREF(kALSchemeDisabled.face));
  EXPECT_EQ(button_->Font()->Color(), kALSchemeDisabledFontColor);
}

TEST_F(ALButtonTest, ClicksFromMouseSpaceAndAcceleratorRunOnce) {
  int clicks = 0;
  button_->OnClick = [&](TObject*) { ++clicks; };
  button_->SetModalResult(mrOk);
  // The group index makes the button toggle: the first click checks it and the second unchecks it.
  button_->SetGroupIndex(1);
  POINT p = OnScreen(button_, 30, 12);
  hl().Click(p.x, p.y);
  Pump();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(form_->ModalResult(), mrOk);
  EXPECT_EQ(button_->State(), cbChecked);
  EXPECT_FALSE(button_->MousePressed());
  // The space key goes to the focused window, so the button needs the focus first.
  button_->SetFocus();
  hl().KeyDown(VK_SPACE);
  Pump();
  EXPECT_TRUE(button_->KeyPressed());
  hl().KeyUp(VK_SPACE);
  Pump();
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(button_->State(), cbUnchecked);
  EXPECT_FALSE(button_->KeyPressed());
  // Lower-case 's' matches the "&Save" caption, so case does not matter. Perform delivers the
  // message directly, so no Pump is needed before the check.
  button_->Perform(CM_DIALOGCHAR, 's', 0);
  EXPECT_EQ(clicks, 3);
  button_->Perform(CM_DIALOGKEY, VK_RETURN, 0);
  EXPECT_EQ(clicks, 3);  // not the default button
  button_->SetDefault(true);
  button_->Perform(CM_DIALOGKEY, VK_RETURN, 0);
  EXPECT_EQ(clicks, 4);
}

// `accel` is the zero-based index of the marked character in the stripped text, or -1 without one.
// In "A&&&B" the first two marks become a literal "&" and the third marks B, giving "A&B" and 2. A
// mark at the very end has nothing to mark and stays in the text.
TEST(ALButtonCaption, AcceleratorMarkers) {
  const struct {
    const char* caption;
    const char* text;
    int accel;
  } cases[] = {{"&Save", "Save", 0},
               {"Sa&ve", "Save", 2},
               {"A&&B", "A&B", -1},
               {"A&&&B", "A&B", 2},
               {"End&", "End&", -1}};
  for (const auto& c : cases) {
    auto [text, accel] = StripAccel(c.caption);
    // The caption is added to the message so that a failure names its row.
    EXPECT_EQ(text, c.text) << c.caption;
    EXPECT_EQ(accel, c.accel) << c.caption;
  }
}

}  // namespace
}  // namespace qs
