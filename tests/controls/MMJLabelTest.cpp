// The styled label painted onto small surfaces: where each caption style
// puts its extra layer, and captions shown as written.
#include "ControlsTestSupport.h"
#include "controls/MMJLabel.h"
#include "platform/user/WinUser.h"

namespace qs {
namespace {

using MMJLabelTest = FrameworkTest;

// The box of pixels that differ from the background.
RECT InkBox(const Surface32& s, COLORREF background) {
  RECT box{s.width, s.height, -1, -1};
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (s.At(x, y) != background) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  return box;
}

// Within the smoothing of glyph edges.
bool Near(COLORREF a, COLORREF b) {
  return std::abs(Red(a) - Red(b)) <= 40 &&
         std::abs(Green(a) - Green(b)) <= 40 &&
         std::abs(Blue(a) - Blue(b)) <= 40;
}

struct StyledLabel {
  explicit StyledLabel(TForm* form) : label(new TMMJLabel(form)) {
    label->SetParent(form);
    label->SetAutoSize(false);
    label->SetBounds(0, 0, 40, 20);
    label->SetCaption("H");
    label->Font()->SetColor(clBlack);
    label->SetColor(clBtnFace);
  }
  TMMJLabel* label;
};

TEST_F(MMJLabelTest, CaptionStylesAddTheirLayerAtTheirOffset) {
  TForm* form = NewForm(100, 50);
  StyledLabel l(form);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  Surface32 normal(40, 20);
  normal.Paint(l.label);
  RECT text = InkBox(normal, face);
  ASSERT_GT(text.right, text.left);

  struct Case {
    TCaptionStyle style;
    int depth;
    COLORREF layer;  // the colour of the extra layer
  };
  const Case cases[] = {
      {csRaised, 1, GetSysColor(COLOR_BTNSHADOW)},
      {csRecessed, 1, GetSysColor(COLOR_BTNHIGHLIGHT)},
      {csShadow, 3, RGB(255, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    l.label->SetStyle(c.style);
    l.label->SetShadowDepth(3);
    l.label->SetShadowColor(clRed);
    Surface32 s(40, 20);
    s.Paint(l.label);
    RECT box = InkBox(s, face);
    EXPECT_EQ(box.left, text.left);
    EXPECT_EQ(box.top, text.top);
    EXPECT_EQ(box.right, text.right + c.depth);
    EXPECT_EQ(box.bottom, text.bottom + c.depth);
    // Below the caption's last row only the layer shows (smoothed into the
    // background at its edges), nothing of the caption's black.
    bool layer_seen = false;
    for (int x = box.left; x < box.right; ++x) {
      COLORREF px = s.At(x, box.bottom - 1);
      layer_seen |= Near(px, c.layer);
      EXPECT_FALSE(Near(px, RGB(0, 0, 0)));
    }
    EXPECT_TRUE(layer_seen);
  }
  delete form;
}

TEST_F(MMJLabelTest, CaptionKeepsItsAmpersand) {
  TForm* form = NewForm(200, 50);
  auto* styled = new TMMJLabel(form);
  styled->SetParent(form);
  styled->SetCaption("Tom & Jerry");
  auto* plain = new TLabel(form);
  plain->SetParent(form);
  plain->SetCaption("Tom  Jerry");
  // Measured and drawn with its "&": as wide as the text with a character
  // in that place, not as the text with the marker removed.
  EXPECT_GT(styled->Width(), plain->Width());
  plain->SetCaption("Tom & Jerry");
  plain->SetShowAccelChar(false);
  EXPECT_EQ(styled->Width(), plain->Width());
  Surface32 a(200, 20), b(200, 20);
  styled->SetColor(clWhite);
  plain->SetColor(clWhite);
  a.Paint(styled);
  b.Paint(plain);
  EXPECT_EQ(std::memcmp(a.bits, b.bits, 200 * 20 * 4), 0);
  delete form;
}

TEST_F(MMJLabelTest, ButtonModeFollowsThePressAndTheBorderExcludesIt) {
  TForm* form = NewForm(100, 50);
  StyledLabel l(form);
  l.label->SetBorder(true);
  l.label->SetButton(true);
  EXPECT_FALSE(l.label->Border());
  EXPECT_EQ(l.label->ButtonWidth(), 40);
  POINT p = OnScreen(l.label, 10, 10);
  hl().MouseMove(p.x, p.y);
  Pump();
  EXPECT_EQ(l.label->State(), TMMJLabel::kHot);
  hl().MouseDown();
  Pump();
  EXPECT_EQ(l.label->State(), TMMJLabel::kPressed);
  // Pressed: the sunken edge puts the shadow colour on the top-left corner.
  Surface32 s(40, 20);
  s.Paint(l.label);
  EXPECT_EQ(s.At(0, 0), GetSysColor(COLOR_BTNSHADOW));
  hl().MouseUp();
  Pump();
  EXPECT_EQ(l.label->State(), TMMJLabel::kIdle);
  s.Paint(l.label);
  EXPECT_NE(s.At(0, 0), GetSysColor(COLOR_BTNSHADOW));
  delete form;
}

}  // namespace
}  // namespace qs
