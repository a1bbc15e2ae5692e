// The glyph buttons, the media player, the tab set and the list view: where
// a button's glyph and caption go, speed buttons that stay down and work in
// groups, the media player's cells, tabs that do not all fit, and the list
// view's header and scrolling.
#include <memory>
#include <string>
#include <vector>

#include "common/FrameworkTestSupport.h"
#include "platform/ctrls/Controls.h"
#include "platform/framework/Buttons.h"
#include "platform/framework/ListViewCtrl.h"
#include "platform/framework/MPlayer.h"
#include "platform/framework/Properties.h"
#include "platform/framework/Tabs.h"

namespace qs {
namespace {

struct LayoutCase {
  TButtonLayout layout;
  int margin, spacing;
  bool centred;
  POINT glyph;  // expected top-left of the glyph
  RECT text;    // expected caption box
};

// A 100 x 60 face, a 16 x 16 glyph, a 30 x 14 caption.
TEST(ButtonGlyphLayout, PlacesGlyphAndCaption) {
  const LayoutCase cases[] = {
      // Top, centred with even gaps: (60 - 30) / 3 = 10 above, between and
      // below.
      {blGlyphTop, -1, -1, false, {42, 10}, {35, 36, 65, 50}},
      // Bottom, the same gaps from below.
      {blGlyphBottom, -1, -1, false, {42, 34}, {35, 10, 65, 24}},
      // Left, centred pair with a fixed spacing: (100 - 50) / 2 = 25.
      {blGlyphLeft, -1, 4, false, {25, 22}, {45, 23, 75, 37}},
      // Left, a margin and spacing splitting the rest: (100-5-46) / 2 = 24.
      {blGlyphLeft, 5, -1, false, {5, 22}, {45, 23, 75, 37}},
      // Right with a margin and a spacing.
      {blGlyphRight, 3, 2, false, {81, 22}, {49, 23, 79, 37}},
      // A centred caption ignores the margin.
      {blGlyphRight, 3, 2, true, {58, 22}, {26, 23, 56, 37}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << int(c.layout) << " margin "
                                    << c.margin << " spacing " << c.spacing);
    const TButtonGlyphPlace p =
        ButtonGlyphLayout(RECT{0, 0, 100, 60}, SIZE{16, 16}, SIZE{30, 14},
                          c.layout, c.margin, c.spacing, c.centred);
    EXPECT_EQ(p.glyph.x, c.glyph.x);
    EXPECT_EQ(p.glyph.y, c.glyph.y);
    EXPECT_EQ(p.text.left, c.text.left);
    EXPECT_EQ(p.text.top, c.text.top);
    EXPECT_EQ(p.text.right, c.text.right);
    EXPECT_EQ(p.text.bottom, c.text.bottom);
  }
  // Without a caption there is no spacing: the glyph alone is centred.
  const TButtonGlyphPlace alone = ButtonGlyphLayout(
      RECT{0, 0, 100, 60}, SIZE{16, 16}, SIZE{0, 0}, blGlyphLeft, -1, 4);
  EXPECT_EQ(alone.glyph.x, 42);
}

class GlyphButtonsTest : public FrameworkTest {
 protected:
  GlyphButtonsTest() { InitCommonControls(); }

  TForm* Form(int w, int h) {
    forms_.emplace_back(NewForm(w, h));
    return forms_.back().get();
  }

  TSpeedButton* NewSpeed(TForm* form, int x, int group) {
    auto* b = new TSpeedButton(form);
    b->SetParent(form);
    b->SetBounds(x, 10, 30, 24);
    b->SetGroupIndex(group);
    b->OnClick = [this](TObject*) { ++clicks_; };
    return b;
  }
  void ClickOn(TControl* c) {
    const POINT p = OnScreen(c, 5, 5);
    hl().Click(p.x, p.y);
    Pump();
  }
  int clicks_ = 0;
  std::vector<std::unique_ptr<TForm>> forms_;
};

TEST_F(GlyphButtonsTest, SpeedButtonsStayDownInGroups) {
  TForm* form = Form(300, 100);
  TSpeedButton* plain = NewSpeed(form, 10, 0);
  TSpeedButton* a = NewSpeed(form, 50, 1);
  TSpeedButton* b = NewSpeed(form, 90, 1);
  TSpeedButton* other = NewSpeed(form, 130, 2);

  // Outside a group a button never stays down.
  plain->SetDown(true);
  EXPECT_FALSE(plain->Down());
  ClickOn(plain);
  EXPECT_FALSE(plain->Down());
  EXPECT_EQ(clicks_, 1);

  // In a group one is down at a time; other groups are left alone.
  other->SetDown(true);
  ClickOn(a);
  EXPECT_TRUE(a->Down());
  ClickOn(b);
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  EXPECT_TRUE(other->Down());
  EXPECT_EQ(clicks_, 3);

  // The down one stays down when clicked, unless all may be up.
  ClickOn(b);
  EXPECT_TRUE(b->Down());
  b->SetDown(false);
  EXPECT_TRUE(b->Down());
  b->SetAllowAllUp(true);
  EXPECT_TRUE(a->AllowAllUp());  // the group shares it
  ClickOn(b);
  EXPECT_FALSE(b->Down());
  EXPECT_FALSE(a->Down());

  // Down in code tells the group too; the published names read back.
  a->SetDown(true);
  b->SetDown(true);
  EXPECT_FALSE(a->Down());
  EXPECT_EQ(GetPropValue(*b, "Down"), "True");
  EXPECT_EQ(GetPropValue(*b, "Flat"), "False");
}

TEST_F(GlyphButtonsTest, ReleaseOutsideIsNoClick) {
  TForm* form = Form(300, 100);
  TSpeedButton* a = NewSpeed(form, 50, 1);
  const POINT in = OnScreen(a, 5, 5), out = OnScreen(a, 60, 5);
  hl().MouseMove(in.x, in.y);
  hl().MouseDown();
  Pump();
  EXPECT_TRUE(a->Pressed());
  hl().MouseMove(out.x, out.y);
  hl().MouseUp();
  Pump();
  EXPECT_FALSE(a->Pressed());
  EXPECT_FALSE(a->Down());
  EXPECT_EQ(clicks_, 0);
}

TEST_F(GlyphButtonsTest, BitButtonPublishesItsGlyphSettings) {
  TForm* form = Form(300, 100);
  auto* b = new TBitBtn(form);
  b->SetParent(form);
  TBitmap glyph;
  glyph.SetSize(48, 16);  // three 16 x 16 cells
  b->SetGlyph(&glyph);
  EXPECT_EQ(b->NumGlyphs(), 3);
  EXPECT_EQ(GetObjectProp(*b, "Glyph", TBitmap::StaticClass()), b->Glyph());
  SetPropValue(*b, "Layout", "blGlyphTop");
  EXPECT_EQ(b->Layout(), blGlyphTop);
  EXPECT_EQ(GetOrdProp(*b, "Margin"), -1);
  EXPECT_EQ(GetOrdProp(*b, "Spacing"), 4);
  // Being the default keeps the face its own.
  HWND h = b->Handle();
  b->SetDefault(true);
  EXPECT_EQ(GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK, LONG(BS_OWNERDRAW));
}

TEST_F(GlyphButtonsTest, MediaPlayerSplitsItsWidthAmongVisibleButtons) {
  TForm* form = Form(400, 100);
  auto* mp = new TMediaPlayer(form);
  mp->SetParent(form);
  mp->SetBounds(0, 0, 300, 30);
  mp->SetVisibleButtons(
      {TMPBtnType::btPlay, TMPBtnType::btStop, TMPBtnType::btEject});
  EXPECT_EQ(mp->ButtonWidth(), 100);
  EXPECT_EQ(mp->ButtonAt(50), int(TMPBtnType::btPlay));
  EXPECT_EQ(mp->ButtonAt(150), int(TMPBtnType::btStop));
  EXPECT_EQ(mp->ButtonAt(299), int(TMPBtnType::btEject));
  EXPECT_EQ(mp->ButtonAt(301), -1);
  EXPECT_EQ(mp->ButtonRect(TMPBtnType::btStop).left, 100);
  EXPECT_EQ(mp->ButtonRect(TMPBtnType::btPause).right, 0);  // hidden
  EXPECT_EQ(GetPropValue(*mp, "VisibleButtons"),
            "[btPlay,btStop,btEject]");

  std::vector<TMPBtnType> clicked;
  mp->OnClick = [&](TObject*, TMPBtnType b, bool&) { clicked.push_back(b); };
  mp->SetEnabledButtons({TMPBtnType::btPlay, TMPBtnType::btEject});
  for (int x : {50, 150, 250}) {
    const POINT p = OnScreen(mp, x, 10);
    hl().Click(p.x, p.y);
    Pump();
  }
  EXPECT_EQ(clicked,
            (std::vector<TMPBtnType>{TMPBtnType::btPlay, TMPBtnType::btEject}));
}

TEST_F(GlyphButtonsTest, TabSetScrollsTabsThatDoNotFit) {
  TForm* form = Form(400, 100);
  auto* tabs = new TTabSet(form);
  tabs->SetParent(form);
  tabs->SetBounds(0, 0, 400, 21);
  for (const char* t : {"One", "Two", "Three"}) tabs->Tabs()->Add(t);
  EXPECT_FALSE(tabs->ScrollArrowsVisible());
  EXPECT_EQ(tabs->VisibleTabs(), 3);
  const int w0 = tabs->TabWidth(0);
  EXPECT_EQ(tabs->ItemRect(1).left, 5 + w0);

  int asked = -1;
  tabs->OnChange = [&](TObject*, int t, bool& allow) {
    asked = t;
    allow = t != 2;
  };
  auto click = [&](int x) {
    const POINT p = OnScreen(tabs, x, 8);
    hl().Click(p.x, p.y);
    Pump();
  };
  click(tabs->ItemRect(1).left + 2);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(tabs->TabIndex(), 1);
  click(tabs->ItemRect(2).left + 2);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(tabs->TabIndex(), 1);  // refused

  // Narrow: arrows show and scroll the first tab.
  tabs->SetWidth(5 + w0 + tabs->TabWidth(1) + 5 + 24);
  EXPECT_TRUE(tabs->ScrollArrowsVisible());
  EXPECT_EQ(tabs->VisibleTabs(), 2);
  click(tabs->Width() - 5 - 4);  // the right arrow
  EXPECT_EQ(tabs->FirstIndex(), 1);
  click(tabs->Width() - 5 - 16);  // the left arrow
  EXPECT_EQ(tabs->FirstIndex(), 0);
  tabs->Tabs()->Clear();
  EXPECT_EQ(tabs->TabIndex(), -1);
}

TEST_F(GlyphButtonsTest, ListViewAnswersWithItsHeaderAndScrolls) {
  TForm* form = Form(400, 300);
  auto* list = new TListView(form);
  list->SetParent(form);
  list->SetBounds(0, 0, 300, 120);
  list->AddColumn("Title", 150);
  list->AddColumn("Author", 100);
  HWND header =
      reinterpret_cast<HWND>(SendMessageW(list->Handle(), LVM_GETHEADER, 0, 0));
  EXPECT_EQ(header, list->Header()->Handle());
  EXPECT_EQ(GetParent(header), list->Handle());
  char16_t cls[32] = {};
  GetClassNameW(header, cls, 32);
  EXPECT_EQ(Utf16ToUtf8(cls), "THeaderControl");

  EXPECT_FALSE(GetWindowLongW(list->Handle(), GWL_STYLE) & WS_VSCROLL);
  for (int i = 0; i < 40; ++i) list->AddItem("Book " + std::to_string(i));
  EXPECT_TRUE(GetWindowLongW(list->Handle(), GWL_STYLE) & WS_VSCROLL);
  SendMessageW(list->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(list->TopIndex(), 1);
  SendMessageW(list->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(list->TopIndex(), 40 - list->VisibleRowCount());
  SCROLLINFO si;
  si.fMask = SIF_POS;
  GetScrollInfo(list->Handle(), SB_VERT, &si);
  EXPECT_EQ(si.nPos, list->TopIndex());
  list->SetViewStyle(vsList);
  EXPECT_FALSE(list->Header()->Visible());
}

}  // namespace
}  // namespace qs
