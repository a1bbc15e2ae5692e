// Status bars and headers drawn from the skin: each frame of the
// "StatusBarEdges" and "Headerbar" fixtures is one flat colour, so that a
// pixel names the frame a panel or an item shows.
#include <gtest/gtest.h>

#include "SkinFormSupport.h"
#include "platform/ctrls/StatusBar.h"
#include "platform/framework/HeaderCtrl.h"
#include "platform/framework/Label.h"
#include "platform/framework/StatusBarCtrl.h"
#include "skin/SkinStatus.h"

namespace qs {
namespace {

using namespace fixture;

constexpr uint32_t kLowered = 0x208020, kRaised = 0x802020, kFlat = 0x202080;
constexpr uint32_t kItem = 0x60A0E0, kHot = 0xE0A060, kPressed = 0x909090;

std::vector<uint8_t> BarSkin(bool edges) {
  std::string ini =
      "[Headerbar]\r\nImage=header.bmp\r\nFrame=3\r\n"
      "NormalColour2=0,0,0\r\nMouseOverColour2=0,0,0\r\n";
  if (edges) ini += "[StatusBarEdges]\r\nImage=edges.bmp\r\n";
  return FixtureSkin(
      ini, {{"edges.bmp", FlatStrip(6, 6, {kLowered, kRaised, kFlat})},
            {"header.bmp", FlatStrip(6, 6, {kItem, kHot, kPressed})}});
}

class SkinStatusTest : public SkinFormTest {
 protected:
  // `more` adds to the form once the bar stands.
  void Make(bool edges, const std::function<void(TForm*)>& more = {}) {
    skin_ = BarSkin(edges);
    form_ = SkinnedForm(skin_, [&](TForm* f, TSkinData*) {
      status_ = new TStatusBar(f);
      status_->SetParent(f);
      status_->SetSizeGrip(false);
      const struct {
        const char* text;
        TStatusPanelBevel bevel;
      } panels[] = {{"One", pbLowered},
                    {"Two", pbRaised},
                    {"Three", pbNone},
                    {"", pbLowered}};
      for (const auto& p : panels) {
        TStatusPanel* panel = status_->Panels()->Add();
        panel->SetText(p.text);
        panel->SetBevel(p.bevel);
        panel->SetWidth(80);
      }
      header_ = new THeaderControl(f);
      header_->SetParent(f);
      header_->SetAlign(alNone);
      header_->SetBounds(10, 10, 360, 22);
      for (const char* text : {"Title", "Author", "Size"}) {
        THeaderSection* s = header_->Sections()->Add();
        s->SetText(text);
        s->SetWidth(100);
      }
      if (more) more(f);
    });
    ShowSkinned(form_);
  }
  // A point of the status bar (bar coordinates) as the display shows it.
  uint32_t Bar(int x, int y) {
    return Shown(form_->Handle(), kBorder + status_->Left() + x,
                 kCaption + status_->Top() + y);
  }
  uint32_t Head(int x, int y) {
    return Shown(form_->Handle(), kBorder + header_->Left() + x,
                 kCaption + header_->Top() + y);
  }
  TSkinHeader* HeaderSkinner() {
    return dynamic_cast<TSkinHeader*>(
        SkinnerOf(form_->Handle())->FindSkinControl(header_));
  }
  // The mouse to (x, y) of the header.
  void Move(int x, int y) {
    const POINT p = header_->ClientToScreen(POINT{x, y});
    hl().MouseMove(p.x, p.y);
    hl().PumpUntilIdle();
  }
  RECT Panel(int i) {
    RECT r{};
    SendMessageW(status_->Handle(), SB_GETRECT, WPARAM(i), LPARAM(&r));
    return r;
  }

  std::vector<uint8_t> skin_;
  TForm* form_ = nullptr;
  TStatusBar* status_ = nullptr;
  THeaderControl* header_ = nullptr;
};

TEST_F(SkinStatusTest, PanelsShowTheEdgeOfTheirBevel) {
  Make(true);
  const int mid = status_->Height() / 2;
  // Past each panel's text: its edge.
  EXPECT_EQ(Bar(70, mid), kLowered);
  EXPECT_EQ(Bar(80 + 70, mid), kRaised);
  EXPECT_EQ(Bar(160 + 70, mid), kFlat);
  // The last panel has no text and reaches the bar's right edge.
  for (int x = 245; x < status_->Width() - 1; x += 10)
    EXPECT_EQ(Bar(x, mid), kLowered) << x;
  // The texts are drawn over the edges.
  int inked = 0;
  for (int x = 2; x < 40; ++x) inked += Bar(x, mid) != kLowered;
  EXPECT_GT(inked, 0);
}

TEST_F(SkinStatusTest, LabelsOnTheBarPaintOverThePanels) {
  constexpr uint32_t kLabel = 0x50A050;  // alike in either byte order
  TLabel* opaque = nullptr;
  TLabel* inked = nullptr;
  Make(true, [&](TForm* f) {
    opaque = new TLabel(f);
    opaque->SetAutoSize(false);
    opaque->SetTransparent(false);
    opaque->SetColor(TColor(kLabel));
    opaque->SetParent(status_);
    opaque->SetBounds(250, 4, 30, 10);
    inked = new TLabel(f);
    inked->SetCaption("WWW");
    inked->SetParent(status_);
    inked->SetLeft(300);
  });
  EXPECT_EQ(Bar(265, 9), kLabel);
  EXPECT_EQ(Bar(245, 9), kLowered);
  int ink = 0;
  for (int y = inked->Top(); y < inked->Top() + inked->Height(); ++y)
    for (int x = 300; x < 300 + inked->Width(); ++x)
      ink += Bar(x, y) != kLowered;
  EXPECT_GT(ink, 0);
  // A label that changes repaints through the skinned bar.
  opaque->SetColor(TColor(0x3070B0));
  EXPECT_EQ(Bar(265, 9), 0xB07030u);
}

TEST_F(SkinStatusTest, WithoutEdgesPlainBevelsDraw) {
  Make(false);
  const int mid = status_->Height() / 2;
  // Raised and lowered bevels differ at their top-left; no bevel shows the
  // face.
  const RECT one = Panel(0), two = Panel(1), three = Panel(2);
  const uint32_t lowered = Bar(one.left, one.top),
                 raised = Bar(two.left, two.top);
  EXPECT_NE(lowered, raised);
  EXPECT_NE(lowered, 0xF0F0F0u);
  EXPECT_NE(raised, 0xF0F0F0u);
  EXPECT_EQ(Bar(160 + 70, mid), 0xF0F0F0u);
  EXPECT_EQ(Bar(three.left, three.top), 0xF0F0F0u);
}

TEST_F(SkinStatusTest, TheHeaderLightsTheItemUnderTheMouse) {
  Make(true);
  TSkinHeader* s = HeaderSkinner();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->HotItem(), -1);
  // Right of the last item: frame 1 of the element.
  EXPECT_EQ(Head(340, 3), kItem);
  EXPECT_EQ(Head(190, 3), kItem);
  const int paints = s->Paints();
  Move(150, 10);
  EXPECT_EQ(s->HotItem(), 1);
  EXPECT_EQ(Head(190, 3), kHot);
  EXPECT_EQ(Head(90, 3), kItem);
  EXPECT_EQ(s->Paints(), paints + 1);
  // Within the same item: no repaint.
  Move(160, 12);
  EXPECT_EQ(s->Paints(), paints + 1);
  Move(250, 10);
  EXPECT_EQ(s->HotItem(), 2);
  EXPECT_EQ(s->Paints(), paints + 2);
  EXPECT_EQ(Head(190, 3), kItem);
  EXPECT_EQ(Head(290, 3), kHot);
  Move(-40, 200);
  EXPECT_EQ(s->HotItem(), -1);
  EXPECT_EQ(Head(290, 3), kItem);
}

}  // namespace
}  // namespace qs
