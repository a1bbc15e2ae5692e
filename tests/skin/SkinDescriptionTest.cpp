// The skin description: caption buttons, element records with their fixed
// and clamped geometry, colours, derived images, and the caps and budget on
// bitmap members.
#include "SkinTestSupport.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/Canvas.h"
#include "platform/framework/Streams.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"
#include "skin/SkinIni.h"
#include "skin/SkinReader.h"

namespace qs {
namespace {

class SkinDescriptionTest : public SkinTest {
 protected:
  // Loads `ini` with `bitmaps` as members; the result of the load in
  // `loaded`.
  std::unique_ptr<TSkinDescription> Describe(
      std::string_view ini,
      const std::map<std::string, std::vector<uint8_t>>& bitmaps = {},
      bool* loaded = nullptr) {
    TSkinReader reader;
    EXPECT_TRUE(reader.LoadSkinContainer(FixtureContainer(ini, bitmaps)));
    TQuickIni q;
    q.LoadFromText(ini);
    auto d = std::make_unique<TSkinDescription>();
    bool ok = d->Load(q, reader);
    if (loaded) *loaded = ok;
    return d;
  }
};

TEST_F(SkinDescriptionTest, CaptionButtonSections) {
  auto d = Describe(
      "[BUTTON.CLOSE]\nAction=-1\nVisibility=1\nButtonImage=wide.bmp\n"
      "[BUTTON.HIDDEN]\nAction=-1\nVisibility=0\n"
      "[BUTTONS]\nAction=1\n[Button.Radio]\n[BUTTON.CHECKBOX]\n[Button]\n"
      "[ButtonIsh]\nButtonImage=wide.bmp\n"
      "[BUTTON.NARROW]\nAction=2\nButtonImage=narrow.bmp\nXcoord=5\n"
      "[BUTTON.ICON]\nAction=3\nButtonImage=narrow.bmp\nframe=1\n"
      "[MDICONTROLS]\nImage=mdi.bmp\n",
      {{"wide.bmp", FlatStrip(60, 15, {0x111111})},
       {"narrow.bmp", FlatStrip(45, 15, {0x222222})},
       {"mdi.bmp", FlatStrip(10, 9, std::vector<uint32_t>(12, 0x333333))}});
  struct Want {
    const char* name;
    int action, visibility1, frames, width;
  } want[] = {
      {"BUTTON.HIDDEN", -1, -1, 1, 0},  // 6 on no image: one frame
      {"ButtonIsh", 0, 0, 6, 60},       // 60 / 15 = 4: above 3.8 gives 6
      {"BUTTON.NARROW", 2, 0, 3, 45},   // 3 x 15 = 45 wide: 3 frames
      {"BUTTON.ICON", 3, 0, 1, 0},      // the icon takes its image's place
      {"MDICONTROLS1", 7, 100, 4, 40}, {"MDICONTROLS2", 8, 100, 4, 40},
      {"MDICONTROLS3", 9, 100, 4, 40},
  };
  const auto& buttons = d->SysButtons();
  ASSERT_EQ(buttons.size(), std::size(want));
  for (size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(buttons[i]->Name, want[i].name);
    EXPECT_EQ(buttons[i]->Action, want[i].action);
    EXPECT_EQ(buttons[i]->Visibility1, want[i].visibility1);
    EXPECT_EQ(buttons[i]->Frame, want[i].frames);
    EXPECT_EQ(buttons[i]->Map->Width(), want[i].width);
  }
  EXPECT_EQ(buttons[2]->Xcoord, 5);
  EXPECT_EQ(buttons[2]->CombineOp, -1);
  EXPECT_EQ(buttons[4]->Xcoord, (10 + 4) * 3);
  EXPECT_EQ(buttons[6]->Xcoord, 10 + 4);
  EXPECT_EQ(buttons[6]->Align, 100);
}

TEST_F(SkinDescriptionTest, FixedAndClampedFrameCounts) {
  auto strip = [](int frames) {
    return FlatStrip(8, 8, std::vector<uint32_t>(size_t(frames), 0x445566));
  };
  auto d = Describe(
      "[Scrollbar]\nImage=s23.bmp\nFrame=2\n"
      "[Tabs]\nImage=s5.bmp\nFrame=9\nBorder=s1.bmp\n"
      "[Headerbar]\nImage=s5.bmp\n"
      "[HorzScrollThumb]\nImage=s5.bmp\n"
      "[VertScrollThumb]\nImage=s5.bmp\nFrameCount=5\n"
      "[Progress]\nBitmap=s5.bmp\nStyle=1\nTile=7\n"
      "[Progress.Chunk]\nImage=s5.bmp\n"  // no Frame key: at least 1
      "[MenuItem]\nImage=narrow.bmp\n"    // 5 frames on 3 pixels: 3
      "[UpDown.Horz]\nImage=s23.bmp\nFrame=1\n"
      "[GroupBoxEdge]\nImage=s5.bmp\n[GroupBox]\nImage=s5.bmp\n"
      "BackgroundLeftShift=4\n"
      "[Empty]\nImage=\n",
      {{"s23.bmp", strip(23)},
       {"s5.bmp", strip(5)},
       {"s1.bmp", strip(1)},
       {"narrow.bmp", FlatStrip(3, 8, {0x1})}});
  struct Want {
    const char* name;
    int frames;
  } want[] = {{"Scrollbar", 23},      {"Tabs", 5},
              {"headerbar", 5},       {"HorzScrollThumb", 3},
              {"VertScrollThumb", 5}, {"Progress", 1},
              {"Progress.Chunk", 1},  {"MenuItem", 3},
              {"UpDown.Horz", 8},     {"GroupBoxEdge", 2},
              {"GroupBox", 1},        {"Track", 1},
              {"TRACKVERT", 1},       {"Toolbar", 1}};
  for (const Want& w : want) {
    SCOPED_TRACE(w.name);
    TDataSkinObject* e = d->Element(w.name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Frame, w.frames);
  }
  EXPECT_EQ(d->Element("Progress")->Tile, 1);  // above 1 becomes 1 here
  EXPECT_EQ(static_cast<TDataSkinBorder*>(d->Element("Tabs"))->Map2->Width(),
            8);
  EXPECT_EQ(static_cast<TDataSkinBoxLabel*>(d->Element("GroupBox"))
                ->BackgroundLeftShift,
            4);
  EXPECT_EQ(d->Element("Empty"), nullptr);  // an empty image key
  EXPECT_EQ(d->Element("SunkEdge"), nullptr);
  // The program's own channel stands in for a missing track.
  TDataSkinObject* track = d->Element("track");
  EXPECT_FALSE(track->Map->Empty());
  EXPECT_EQ(track->LeftWidth, 3);
  EXPECT_EQ(track->BottomHeight, 3);
}

TEST_F(SkinDescriptionTest, HostileGeometryIsClampedAtLoad) {
  auto d = Describe(
      "[Personality]\nTop=t.bmp\nTopFrame=0\nTopTopHeight=-7\nTopBotHeight=99\n"
      "Left=l.bmp\nLeftFrame=-3\nLeftTopHeight=1000000\n"
      "Right=l.bmp\nRightFrame=1000000\n"
      "Bottom=missing.bmp\nBottomFrame=0\n"
      "[MenuItem]\nImage=l.bmp\nLeftWidth=-4\nRightWidth=50\nTopHeight=6\n"
      "BottomHeight=6\n"
      "[Tab.Pane]\nImage=t.bmp\nLeftWidth=9\nTopHeight=2\nRightWidth=9\n",
      {{"t.bmp", FlatStrip(30, 10, {0x1, 0x2}, true)},
       {"l.bmp", FlatStrip(10, 40, {0x1, 0x2})}});
  EXPECT_EQ(d->Top().Frame, 1);
  EXPECT_EQ(d->Top().LeftWidth, 0);
  EXPECT_EQ(d->Top().RightWidth, 30);  // the whole frame width left
  EXPECT_EQ(d->Left().Frame, 1);
  EXPECT_EQ(d->Left().TopHeight, 40);
  EXPECT_EQ(d->Right().Frame, 20);  // one pixel a frame
  EXPECT_EQ(d->Right().FrameWidth(), 1);
  EXPECT_EQ(d->Bottom().Frame, 1);
  EXPECT_TRUE(d->Bottom().Map->Empty());
  TDataSkinObject* item = d->Element("MenuItem");
  EXPECT_EQ(item->Frame, 5);
  EXPECT_EQ(item->LeftWidth, 0);
  EXPECT_EQ(item->RightWidth, 4);  // frame width 20 div 5
  EXPECT_EQ(item->TopHeight + item->BottomHeight, 12);
  TDataSkinObject* pane = d->Element("Tab.Pane");
  EXPECT_EQ(pane->LeftWidth, 4);
  EXPECT_EQ(pane->TopHeight, 2);
  EXPECT_EQ(pane->RightWidth, 4);
  // Every record draws at odd sizes without a fault.
  Canvas s(64, 64);
  for (const auto& [name, e] : d->Elements())
    for (RECT r : {RECT{0, 0, 1, 1}, RECT{0, 0, 7, 5}, RECT{0, 0, 64, 64}})
      for (int k = 0; k <= e->Frame + 1; ++k) DrawElement(s.dc, r, *e, k);
}

TEST_F(SkinDescriptionTest, ColoursAndTheBackgroundBrush) {
  auto d = Describe(
      "[Colours]\nButtonFace=10,20,30\nScrollbar=1 2 3\nMenubar=\n"
      "ButtonText=5,6,7\n"
      "[ColourA]\ncolor=1,1,1\n[Colours2]\n[colour]\ncolor=2,2,2\n"
      "[Customcolors]\nColor3=9,8,7\n"
      "[MenuItem]\nImage=x.bmp\nNormalColour=$FF\nNormalColour2=3,3,3\n",
      {{"x.bmp", FlatStrip(5, 5, std::vector<uint32_t>(5, 0))}});
  const TSkinColors& c = d->Colors();
  EXPECT_EQ(c.ButtonFace, 0x1E140A);
  EXPECT_EQ(c.Scrollbar, 0x030201);
  EXPECT_EQ(c.Menubar, c.ButtonFace);  // empty: the button face
  EXPECT_EQ(c.Menu, clMenu);
  EXPECT_EQ(d->ExtraColors(),
            (std::vector<TColor>{0x010101, clWindowText, 0x020202}));
  EXPECT_EQ(d->CustomColors()[3], 0x07'08'09);
  EXPECT_EQ(d->CustomColors()[0], 0xFFFFFF);
  TDataSkinObject* item = d->Element("MenuItem");
  EXPECT_EQ(item->NormalColour, 0xFF);
  EXPECT_EQ(item->MouseOverColour, -1);
  EXPECT_EQ(item->NormalColour2, 0x030303);
  EXPECT_EQ(item->PressedColour2, 0x070605);  // the skin's button text
  LOGBRUSH lb;
  ASSERT_EQ(GetObjectW(d->BackgroundBrush(), sizeof lb, &lb), int(sizeof lb));
  EXPECT_EQ(lb.lbColor, 0x1E140Au);
}

TEST_F(SkinDescriptionTest, DerivedImages) {
  // ComboButton alone: its magenta becomes the button face.
  auto plain = Describe(
      "[Colours]\nButtonFace=1,2,3\n"
      "[ComboButton]\nImage=cb.bmp\nStyle=1\n",
      {{"cb.bmp", FlatStrip(4, 4, {0xFF00FF, 0x00AA00, 0xFF00FF, 0xFF00FF})}});
  TDataSkinObject* arrow = plain->Element("ComboxArrow");
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->Frame, 4);
  Canvas s(16, 4);
  BitBlt(s.dc, 0, 0, 16, 4, arrow->Map->Canvas()->Handle(), 0, 0, SRCCOPY);
  EXPECT_EQ(Px(s, 0, 0), 0x010203u);
  EXPECT_EQ(Px(s, 5, 0), 0x00AA00u);
  // With SunkEdge: a 50 x 21 cell per SunkEdge frame, the button drawn into
  // its right part; the arrow squares come from there.
  auto composed = Describe(
      "[SunkEdge]\nImage=se.bmp\n[ComboButton]\nImage=cb.bmp\n",
      {{"se.bmp", FlatStrip(6, 6, {0x0000C0, 0x0000C1, 0x0000C2, 0x0000C3})},
       {"cb.bmp", FlatStrip(4, 4, {0xFF00FF, 0x00AA00, 0xFF00FF, 0xFF00FF})}});
  TDataSkinObject* button = composed->Element("ComboButton");
  EXPECT_EQ(button->Style, 2);
  EXPECT_EQ(button->Map->Width(), 200);
  EXPECT_EQ(button->Map->Height(), 21);
  Canvas c(200, 21);
  BitBlt(c.dc, 0, 0, 200, 21, button->Map->Canvas()->Handle(), 0, 0, SRCCOPY);
  EXPECT_EQ(Px(c, 2, 10), 0x0000C0u);   // SunkEdge frame 1
  EXPECT_EQ(Px(c, 49, 10), 0x0000C0u);  // the button's magenta lets it show
  EXPECT_EQ(Px(c, 52, 10), 0x0000C1u);
  EXPECT_EQ(Px(c, 99, 10), 0x00AA00u);  // frame 2's button
  arrow = composed->Element("ComboxArrow");
  EXPECT_EQ(arrow->Map->Width(), 17 * 4);
  EXPECT_EQ(arrow->Map->Height(), 17);
  // "Toolbar": from the button face blended towards white; the face is
  // dark, saturation 200, above 110: it ends in the face blended with white
  // at weight (225 - 200) x 25 div 140 + 50 = 54 (percent), (118, 118, 119),
  // which the table's last line reaches within one (its steps round
  // towards zero on the way down).
  auto bar = plain->Element("Toolbar");
  ASSERT_NE(bar, nullptr);
  Canvas t(10, 40);
  BitBlt(t.dc, 0, 0, 10, 40, bar->Map->Canvas()->Handle(), 0, 0, SRCCOPY);
  EXPECT_EQ(Px(t, 0, 0), 0xD9D9D9u);  // 15 % of (1, 2, 3) in white
  EXPECT_EQ(Px(t, 9, 39), 0x777778u);
}

TEST_F(SkinDescriptionTest, BitmapCapsAndTheDecodeBudget) {
  // A member whose header claims 30000 x 30000 in a few bytes, one that is
  // no BMP, and a name that is no ".bmp": each leaves its bitmap empty.
  std::vector<uint8_t> bomb = FlatStrip(2, 2, {0x1});
  for (int i = 0; i < 4; ++i) {
    bomb[18 + size_t(i)] = uint8_t(30000 >> (8 * i));
    bomb[22 + size_t(i)] = uint8_t(30000 >> (8 * i));
  }
  bool loaded = false;
  auto d = Describe(
      "[MenuItem]\nImage=bomb.bmp\n[MenuBackground]\nImage=text.bmp\n"
      "[Scrollbar]\nImage=good.png\n",
      {{"bomb.bmp", bomb},
       {"text.bmp", std::vector<uint8_t>(100, 'x')},
       {"good.png", FlatStrip(4, 4, {0x1})}},
      &loaded);
  EXPECT_TRUE(loaded);
  for (const char* name : {"MenuItem", "MenuBackground", "Scrollbar"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(d->Element(name), nullptr);
    EXPECT_TRUE(d->Element(name)->Map->Empty());
  }
  // One 256 x 256 member named by 10,000 caption buttons: each would get a
  // decoded copy; the load stops at the budget and is refused.
  std::string ini;
  for (int i = 0; i < 10000; ++i)
    ini += "[BUTTON." + std::to_string(i) + "]\nButtonImage=big.bmp\n";
  d = Describe(ini, {{"big.bmp", FlatStrip(256, 256, {0x1})}}, &loaded);
  EXPECT_FALSE(loaded);
  EXPECT_LE(d->DecodedBytes(), TSkinDescription::kDecodeBudget + 256 * 256 * 4);
}

}  // namespace
}  // namespace qs
