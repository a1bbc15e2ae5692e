// The button family drawn from the skin: bitmap buttons place their glyph
// by the control's layout and grey a disabled glyph; speed buttons show a
// flat frame only under the mouse and their down state; menu buttons their
// focused frame; the media player's panel splits its width among the
// visible buttons and hands clicks to the player; tab sets skip a tab that
// does not fit; the list view's header gets a skinner of its own.
#include <gtest/gtest.h>

#include <vector>

#include "SkinFormSupport.h"
#include "platform/framework/Buttons.h"
#include "platform/framework/ListViewCtrl.h"
#include "platform/framework/MPlayer.h"
#include "platform/framework/Panel.h"
#include "platform/framework/Tabs.h"
#include "skin/SkinBitButton.h"
#include "skin/SkinListView.h"
#include "skin/SkinMP.h"
#include "skin/SkinMessages.h"
#include "skin/SkinSpeedButton.h"
#include "skin/SkinStatus.h"
#include "skin/SkinTab31.h"

namespace qs {
namespace {

using namespace fixture;

// Frame k (1..5) of the buttons strip; the face colour; the text colour.
constexpr uint32_t kFrame[] = {0,        0x101080, 0x201080,
                               0x301080, 0x401080, 0x501080};
constexpr uint32_t kFace = 0xF0F0F0;
constexpr uint32_t kKey = 0xFFFFFF;

std::vector<uint8_t> ButtonSkin() {
  return FixtureSkin(
      "[Buttons]\r\nBitmap=buttons.bmp\r\nTrans=0\r\n",
      {{"buttons.bmp",
        FlatStrip(12, 12,
                  {kFrame[1], kFrame[2], kFrame[3], kFrame[4], kFrame[5]})}});
}

// A glyph of `cells` 16 x 16 cells, cell k one flat colour, its bottom-left
// pixel the key colour.
void FillGlyph(TBitmap* glyph, const std::vector<uint32_t>& cells) {
  glyph->SetPixelFormat(pf24bit);
  glyph->SetSize(16 * int(cells.size()), 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < glyph->Width(); ++x) {
      const uint32_t c = x == 0 && y == 15 ? kKey : cells[size_t(x / 16)];
      glyph->Canvas()->SetPixels(
          x, y, TColor(((c & 0xFF) << 16) | (c & 0xFF00) | (c >> 16)));
    }
}

class SkinGlyphButtonTest : public SkinFormTest {
 protected:
  void Make(const std::function<void(TForm*)>& add,
            std::span<const uint8_t> skin = {}) {
    const std::vector<uint8_t> s =
        skin.empty() ? ButtonSkin()
                     : std::vector<uint8_t>(skin.begin(), skin.end());
    form_ = SkinnedForm(s, [&](TForm* f, TSkinData*) { add(f); });
    ShowSkinned(form_);
  }
  // What the form shows at client point (x, y).
  uint32_t At(int x, int y) {
    return Shown(form_->Handle(), kBorder + x, kCaption + y);
  }
  template <class T>
  T* SkinnerFor(TControl* c) {
    return dynamic_cast<T*>(SkinnerOf(form_->Handle())->FindSkinControl(c));
  }
  void MoveTo(int x, int y) {
    const POINT p = form_->ClientToScreen(POINT{x, y});
    hl().MouseMove(p.x, p.y);
    hl().PumpUntilIdle();
  }

  TForm* form_ = nullptr;
};

TEST_F(SkinGlyphButtonTest, BitButtonGlyphTopSplitsTheFreeHeightInThirds) {
  TBitBtn* b = nullptr;
  Make([&](TForm* f) {
    b = new TBitBtn(f);
    b->SetParent(f);
    b->SetBounds(20, 20, 100, 80);
    b->SetCaption("Go");
    TBitmap glyph;
    FillGlyph(&glyph, {0x00C000});
    b->SetGlyph(&glyph);
    b->SetLayout(blGlyphTop);
    b->SetMargin(-1);
    b->SetSpacing(-1);
  });
  ASSERT_NE(SkinnerFor<TSkinBitButton>(b), nullptr);
  // The caption's height as the button's font lays it out.
  HDC dc = GetDC(b->Handle());
  HGDIOBJ old = SelectObject(dc, b->Font()->Handle());
  RECT r{0, 0, 96, 76};
  DrawTextW(dc, u"Go", 2, &r, DT_CALCRECT | DT_WORDBREAK);
  SelectObject(dc, old);
  ReleaseDC(b->Handle(), dc);
  const int th = r.bottom - r.top;
  const int third = (80 - 16 - th) / 3;
  // The glyph's column: skin frame above it, then the glyph from `third`.
  const int gx = 20 + (100 - 16 + 1) / 2 + 8;
  EXPECT_EQ(At(gx, 20 + third - 1), kFrame[1]);
  EXPECT_EQ(At(gx, 20 + third), 0x00C000u);
  EXPECT_EQ(At(gx, 20 + third + 15), 0x00C000u);
  EXPECT_EQ(At(gx, 20 + third + 16), kFrame[1]);
  // The key colour shows the frame through the glyph.
  EXPECT_EQ(At(gx - 8, 20 + third + 15), kFrame[1]);
}

TEST_F(SkinGlyphButtonTest, DisabledBitButtonShowsItsOnlyCellInGrey) {
  TBitBtn* b = nullptr;
  Make([&](TForm* f) {
    b = new TBitBtn(f);
    b->SetParent(f);
    b->SetBounds(20, 20, 60, 40);
    TBitmap glyph;
    FillGlyph(&glyph, {0xFF0000});
    b->SetGlyph(&glyph);
  });
  // Without a caption the glyph is centred.
  const int gx = 20 + 22 + 8, gy = 20 + 12 + 8;
  EXPECT_EQ(At(gx, gy), 0xFF0000u);
  b->SetEnabled(false);
  hl().PumpUntilIdle();
  EXPECT_EQ(At(gx, gy), 0x555555u);
  EXPECT_EQ(At(21, 21), kFrame[3]);
  // The key colour turned grey with the cell and still shows the frame.
  EXPECT_EQ(At(gx - 8, gy + 7), kFrame[3]);
}

TEST_F(SkinGlyphButtonTest, FlatSpeedButtonShowsNoFrameUntilTheMouseComes) {
  TSpeedButton* flat = nullptr;
  TSpeedButton* down = nullptr;
  Make([&](TForm* f) {
    flat = new TSpeedButton(f);
    flat->SetParent(f);
    flat->SetBounds(20, 20, 40, 30);
    flat->SetFlat(true);
    down = new TSpeedButton(f);
    down->SetParent(f);
    down->SetBounds(80, 20, 40, 30);
    down->SetGroupIndex(1);
    TBitmap glyph;
    FillGlyph(&glyph, {0x0000C1, 0x0000C2, 0x0000C3, 0x0000C4});
    down->SetGlyph(&glyph);
  });
  auto* skinner = SkinnerFor<TSkinSpeedButton>(flat);
  ASSERT_NE(skinner, nullptr);
  ASSERT_NE(SkinnerFor<TSkinSpeedButton>(down), nullptr);
  EXPECT_EQ(At(21, 21), kFace);
  MoveTo(30, 30);
  EXPECT_TRUE(skinner->Hot());
  EXPECT_EQ(At(21, 21), kFrame[4]);
  hl().MouseDown();
  hl().PumpUntilIdle();
  EXPECT_EQ(At(21, 21), kFrame[2]);
  hl().MouseUp();
  MoveTo(300, 200);
  EXPECT_EQ(At(21, 21), kFace);
  // Up, the button shows frame 1 and its first cell; down, frame 2 and the
  // fourth cell.
  const int gx = 80 + 12 + 8, gy = 20 + 7 + 8;
  EXPECT_EQ(At(81, 21), kFrame[1]);
  EXPECT_EQ(At(gx, gy), 0x0000C1u);
  down->SetDown(true);
  hl().PumpUntilIdle();
  EXPECT_EQ(At(81, 21), kFrame[2]);
  EXPECT_EQ(At(gx, gy), 0x0000C4u);
  down->SetEnabled(false);
  down->SetGroupIndex(0);  // up again
  hl().PumpUntilIdle();
  EXPECT_EQ(At(81, 21), kFrame[3]);
  EXPECT_EQ(At(gx, gy), 0x404040u);  // the second cell, grey
}

TEST_F(SkinGlyphButtonTest, SpeedButtonsMadeAfterSkinningAreSkinned) {
  TPanel* panel = nullptr;
  Make([&](TForm* f) {
    panel = new TPanel(f);
    panel->SetParent(f);
    panel->SetBounds(150, 20, 120, 60);
  });
  // On the form itself and on a panel within it.
  auto* direct = new TSpeedButton(form_);
  direct->SetParent(form_);
  direct->SetBounds(20, 20, 40, 30);
  auto* nested = new TSpeedButton(form_);
  nested->SetParent(panel);
  nested->SetBounds(10, 10, 40, 30);
  hl().PumpUntilIdle();
  ASSERT_NE(SkinnerFor<TSkinSpeedButton>(direct), nullptr);
  ASSERT_NE(SkinnerFor<TSkinSpeedButton>(nested), nullptr);
  EXPECT_EQ(At(21, 21), kFrame[1]);
  EXPECT_EQ(At(161, 31), kFrame[1]);
  // Moved to another window, a button keeps its one skinner.
  direct->SetParent(panel);
  direct->SetBounds(60, 10, 40, 30);
  hl().PumpUntilIdle();
  EXPECT_EQ(At(211, 31), kFrame[1]);
  int skinners = 0;
  for (TSkinControl* s : SkinnerOf(form_->Handle())->SkinControls())
    skinners += s->Control() == direct;
  EXPECT_EQ(skinners, 1);
}

class TMenuBtn : public TButton {
  QS_CLASS(TMenuBtn, TButton)
 public:
  explicit TMenuBtn(TComponent* owner) : TButton(owner) {}
};

TEST_F(SkinGlyphButtonTest, MenuButtonShowsFrameFourWhenFocused) {
  TMenuBtn* b = nullptr;
  TButton* other = nullptr;
  Make([&](TForm* f) {
    data_->Skin3rd()->Add("TMenuBtn=menubtn");
    b = new TMenuBtn(f);
    b->SetParent(f);
    b->SetBounds(20, 20, 80, 30);
    other = new TButton(f);
    other->SetParent(f);
    other->SetBounds(20, 80, 80, 30);
  });
  auto* skinner = SkinnerFor<TSkinMenuButton>(b);
  ASSERT_NE(skinner, nullptr);
  other->SetFocus();
  hl().PumpUntilIdle();
  EXPECT_EQ(At(21, 21), kFrame[1]);
  b->SetFocus();
  hl().PumpUntilIdle();
  EXPECT_EQ(At(21, 21), kFrame[4]);
  // The drop-down arrow's tip row, in the window text colour.
  EXPECT_EQ(At(20 + 80 - 12, 20 + 15 + 1), 0x000000u);
}

TEST_F(SkinGlyphButtonTest, MediaPlayerPanelSplitsTheWidthAndForwardsClicks) {
  TMediaPlayer* mp = nullptr;
  Make([&](TForm* f) {
    mp = new TMediaPlayer(f);
    mp->SetParent(f);
    mp->SetBounds(10, 100, 300, 30);
    mp->SetVisibleButtons(
        {TMPBtnType::btPlay, TMPBtnType::btStop, TMPBtnType::btEject});
    mp->SetEnabledButtons({TMPBtnType::btPlay, TMPBtnType::btStop});
  });
  auto* skinner = SkinnerFor<TSkinMP>(mp);
  ASSERT_NE(skinner, nullptr);
  TWMediaPlayer* panel = skinner->Panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->BoundsRect().left, 10);
  EXPECT_EQ(panel->Width(), 300);
  EXPECT_EQ(panel->ButtonWidth(), 100);
  // The panel is the skinner's own: it gets no skinner in turn.
  EXPECT_EQ(SkinnerOf(form_->Handle())->FindSkinControl(panel), nullptr);
  // Three cells of 100: two enabled ones and a disabled one.
  for (int x : {10, 109, 110, 209}) EXPECT_EQ(At(x, 101), kFrame[1]) << x;
  EXPECT_EQ(At(210, 101), kFrame[3]);
  EXPECT_EQ(At(309, 128), kFrame[3]);

  std::vector<TMPBtnType> clicked;
  mp->OnClick = [&](TObject*, TMPBtnType b, bool&) { clicked.push_back(b); };
  MoveTo(150, 110);
  hl().MouseDown();
  hl().PumpUntilIdle();
  EXPECT_EQ(panel->PressedButton(), int(TMPBtnType::btStop));
  EXPECT_EQ(At(150, 101), kFrame[2]);
  EXPECT_EQ(At(50, 101), kFrame[1]);
  hl().MouseUp();
  hl().PumpUntilIdle();
  EXPECT_EQ(clicked, std::vector<TMPBtnType>{TMPBtnType::btStop});
  EXPECT_EQ(At(150, 101), kFrame[1]);
  // A release over another button is no click.
  MoveTo(50, 110);
  hl().MouseDown();
  MoveTo(150, 110);
  hl().MouseUp();
  hl().PumpUntilIdle();
  EXPECT_EQ(clicked.size(), 1u);
  // The panel follows the player.
  mp->SetBounds(20, 120, 90, 30);
  hl().PumpUntilIdle();
  EXPECT_EQ(panel->Left(), 20);
  EXPECT_EQ(panel->Width(), 90);
  mp->Hide();
  EXPECT_FALSE(panel->Visible());
}

TEST_F(SkinGlyphButtonTest, TabSetSkipsATabThatDoesNotFit) {
  TTabSet* tabs = nullptr;
  Make([&](TForm* f) {
    tabs = new TTabSet(f);
    tabs->SetParent(f);
    tabs->SetBounds(10, 150, 300, 21);
    for (const char* t : {"One", "A much longer tab name", "Two"})
      tabs->Tabs()->Add(t);
    tabs->SetTabIndex(0);
  });
  auto* skinner = SkinnerFor<TSkinTab31>(tabs);
  ASSERT_NE(skinner, nullptr);
  EXPECT_EQ(skinner->DrawnTabs(), (std::vector<int>{0, 1, 2}));
  // The fixture's tab strip: frame k is colour k; the current tab frame 2.
  EXPECT_EQ(At(10 + 5 + 3, 150 + 10), 2u);
  EXPECT_EQ(At(10 + 5 + tabs->TabWidth(0) + 3, 150 + 10), 1u);
  // Narrow: the long one no longer fits, the short one after it does.
  tabs->SetAutoScroll(false);
  tabs->SetWidth(5 + tabs->TabWidth(0) + tabs->TabWidth(2) + 5 + 4);
  hl().PumpUntilIdle();
  EXPECT_EQ(skinner->DrawnTabs(), (std::vector<int>{0, 2}));
}

TEST_F(SkinGlyphButtonTest, ListViewHeaderIsDrawnFromTheSkin) {
  constexpr uint32_t kItem = 0x60A0E0, kHotItem = 0xE0A060;
  TListView* list = nullptr;
  Make(
      [&](TForm* f) {
        list = new TListView(f);
        list->SetParent(f);
        list->SetBounds(10, 10, 300, 150);
        list->AddColumn("Title", 150);
        list->AddColumn("Author", 100);
        for (int i = 0; i < 30; ++i) list->AddItem("Book " + std::to_string(i));
      },
      FixtureSkin(
          "[Headerbar]\r\nImage=header.bmp\r\nFrame=3\r\n",
          {{"header.bmp", FlatStrip(6, 6, {kItem, kHotItem, 0x909090})}}));
  auto* skinner = SkinnerFor<TSkinListView>(list);
  ASSERT_NE(skinner, nullptr);
  EXPECT_NE(skinner->VertBar(), nullptr);
  auto* header = dynamic_cast<TSkinHeader*>(skinner->HeaderSkinner());
  ASSERT_NE(header, nullptr);
  const HWND h = list->Header()->Handle();
  EXPECT_EQ(header->Window(), h);
  EXPECT_EQ(SendMessageW(h, kSkinnedQueryMsg, 0, 0), 1);
  // The header's top left inside the list's border, in form coordinates.
  const POINT at = list->Header()->ClientToScreen(POINT{0, 0});
  const POINT origin = form_->ClientToScreen(POINT{0, 0});
  const int hx = at.x - origin.x, hy = at.y - origin.y;
  EXPECT_EQ(At(hx + 190, hy + 3), kItem);
  MoveTo(hx + 190, hy + 10);
  EXPECT_EQ(header->HotItem(), 1);
  EXPECT_EQ(At(hx + 190, hy + 3), kHotItem);
  EXPECT_EQ(At(hx + 90, hy + 3), kItem);
  // Unskinning takes the header's skinner away with the list view's.
  data_->SetActive(false);
  hl().Run(300);
  EXPECT_NE(SendMessageW(h, kSkinnedQueryMsg, 0, 0), 1);
}

TEST_F(SkinGlyphButtonTest, SkinningOnAndOffLeavesNoGdiObjectsBehind) {
  TSpeedButton* speed = nullptr;
  TMediaPlayer* mp = nullptr;
  Make([&](TForm* f) {
    TBitmap glyph;
    FillGlyph(&glyph, {0xFF0000, 0x00FF00});
    auto* bit = new TBitBtn(f);
    bit->SetParent(f);
    bit->SetBounds(10, 10, 80, 30);
    bit->SetCaption("Go");
    bit->SetGlyph(&glyph);
    speed = new TSpeedButton(f);
    speed->SetParent(f);
    speed->SetBounds(100, 10, 30, 30);
    speed->SetGlyph(&glyph);
    speed->SetFlat(true);
    mp = new TMediaPlayer(f);
    mp->SetParent(f);
    mp->SetBounds(10, 50, 270, 30);
    auto* tabs = new TTabSet(f);
    tabs->SetParent(f);
    tabs->SetBounds(10, 90, 200, 21);
    tabs->Tabs()->Add("One");
    auto* list = new TListView(f);
    list->SetParent(f);
    list->SetBounds(10, 120, 200, 100);
    list->AddColumn("Title", 100);
  });
  auto cycle = [&] {
    data_->SetActive(false);
    hl().Run(300);
    data_->SetActive(true);
    hl().Run(300);
    MoveTo(110, 20);
    MoveTo(50, 60);
    form_->Repaint();
    hl().PumpUntilIdle();
  };
  cycle();
  ASSERT_NE(SkinnerFor<TSkinSpeedButton>(speed), nullptr);
  ASSERT_NE(SkinnerFor<TSkinMP>(mp), nullptr);
  const size_t live = Gdi::Current()->LiveObjects();
  for (int i = 0; i < 10; ++i) cycle();
  EXPECT_EQ(Gdi::Current()->LiveObjects(), live);
}

}  // namespace
}  // namespace qs
