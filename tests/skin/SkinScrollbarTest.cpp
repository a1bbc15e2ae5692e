// Skinned scroll bars: the overlay windows over a tree's window scroll
// bars, their pixels, presses handed to the real bar (so the tree scrolls
// exactly as the system bar scrolls it), the thumb's least length,
// dragging, hiding and showing, and a chapter page and its editor freed in
// either order.
#include <gtest/gtest.h>

#include "SkinFormSupport.h"
#include "platform/framework/PageControl.h"
#include "platform/framework/RichEditCtrl.h"
#include "skin/SkinMessages.h"
#include "skin/SkinScrollbar.h"
#include "skin/WScrollbar.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

using namespace fixture;

// Frame k of each element, one flat colour per frame.
uint32_t Arrow(int k) { return 0x800000 | uint32_t(k); }
uint32_t Track(int k) { return 0x008000 | uint32_t(k); }
uint32_t Thumb(int k) { return 0x000080 | (uint32_t(k) << 16); }

std::vector<uint8_t> ScrollSkin() {
  std::vector<uint32_t> arrows, tracks, thumbs;
  for (int k = 1; k <= 23; ++k) arrows.push_back(Arrow(k));
  for (int k = 1; k <= 4; ++k) tracks.push_back(Track(k));
  for (int k = 1; k <= 3; ++k) thumbs.push_back(Thumb(k));
  return FixtureSkin(
      "[Scrollbar]\r\nImage=sb.bmp\r\nTrans=1\r\n"
      "[VertScroll]\r\nImage=vs.bmp\r\nTrans=0\r\n"
      "[HorzScroll]\r\nImage=hs.bmp\r\nTrans=0\r\n"
      "[VertScrollThumb]\r\nImage=vt.bmp\r\nFrameCount=3\r\nTrans=0\r\n"
      "[HorzScrollThumb]\r\nImage=ht.bmp\r\nFrameCount=3\r\nTrans=0\r\n",
      {{"sb.bmp", FlatStrip(16, 16, arrows)},
       {"vs.bmp", FlatStrip(16, 16, tracks)},
       {"hs.bmp", FlatStrip(16, 16, tracks)},
       {"vt.bmp", FlatStrip(16, 16, thumbs)},
       {"ht.bmp", FlatStrip(16, 16, thumbs)}});
}

class SkinScrollbarTest : public SkinFormTest {
 protected:
  TVirtualStringTree* NewTree(TForm* form, uint32_t rows) {
    auto* tree = new TVirtualStringTree(form);
    tree->SetParent(form);
    tree->SetBounds(10, 10, 200, 150);
    tree->SetDefaultNodeHeight(18);
    tree->SetRootNodeCount(rows);
    return tree;
  }
  void Make(uint32_t rows = 100) {
    form_ = SkinnedForm(
        ScrollSkin(), [&](TForm* f, TSkinData*) { tree_ = NewTree(f, rows); });
    ShowSkinned(form_);
  }
  TSkinScrollbar* Skinner() {
    return dynamic_cast<TSkinScrollbar*>(
        SkinnerOf(form_->Handle())
            ->FindSkinControl(static_cast<const TControl*>(tree_)));
  }
  RECT BarRect(HWND h, LONG which = OBJID_VSCROLL) {
    SCROLLBARINFO info;
    EXPECT_TRUE(GetScrollBarInfo(h, which, &info));
    return info.rcScrollBar;
  }
  // What the form shows at a screen point.
  uint32_t At(int x, int y) {
    RECT wr;
    GetWindowRect(form_->Handle(), &wr);
    return Shown(form_->Handle(), x - wr.left, y - wr.top);
  }
  void ClickScreen(int x, int y) {
    hl().Click(x, y);
    hl().Run(20);
  }

  TForm* form_ = nullptr;
  TVirtualStringTree* tree_ = nullptr;
};

TEST_F(SkinScrollbarTest, TheOverlayLiesOverTheTreesBarAndShowsTheSkin) {
  Make();
  TSkinScrollbar* s = Skinner();
  ASSERT_NE(s, nullptr);
  TWScrollbar* v = s->VertBar();
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->Shown());
  EXPECT_FALSE(s->HorzBar()->Shown());  // no horizontal bar
  const RECT bar = BarRect(tree_->Handle());
  RECT over;
  GetWindowRect(v->Handle(), &over);
  EXPECT_TRUE(EqualRect(&bar, &over));
  EXPECT_TRUE(IsWindowVisible(v->Handle()));
  const int cx = (bar.left + bar.right) / 2;
  EXPECT_EQ(At(cx, bar.top + 8), Arrow(9));
  EXPECT_EQ(At(cx, bar.bottom - 8), Arrow(13));
  EXPECT_EQ(At(cx, bar.bottom - 17), Track(1));  // the thumb is at the top
  EXPECT_EQ(v->ThumbStart(), 16);
  EXPECT_EQ(At(cx, bar.top + 17), Thumb(1));
  // The tree's border in the skin's colours, not the system's.
  EXPECT_TRUE(s->PaintsBorder());
}

TEST_F(SkinScrollbarTest, TheLowerArrowScrollsAsTheSystemArrowDoes) {
  Make();
  // The same tree on a form that is never skinned.
  TForm* plain = forms_.emplace_back(new TForm(nullptr)).get();
  plain->SetTag(kNeverSkinTag);
  plain->SetBounds(600, 100, 300, 300);
  TVirtualStringTree* twin = NewTree(plain, 100);
  plain->Show();
  hl().Run(50);
  for (HWND h : {tree_->Handle(), twin->Handle()}) {
    const RECT bar = BarRect(h);
    ClickScreen((bar.left + bar.right) / 2, bar.bottom - 5);
    ClickScreen((bar.left + bar.right) / 2, bar.bottom - 5);
  }
  const int pos = GetScrollPos(twin->Handle(), SB_VERT);
  EXPECT_GT(pos, 0);
  EXPECT_EQ(GetScrollPos(tree_->Handle(), SB_VERT), pos);
  EXPECT_EQ(tree_->OffsetY(), twin->OffsetY());
  // A page below the thumb, likewise.
  for (HWND h : {tree_->Handle(), twin->Handle()}) {
    const RECT bar = BarRect(h);
    ClickScreen((bar.left + bar.right) / 2, bar.bottom - 20);
  }
  EXPECT_EQ(GetScrollPos(tree_->Handle(), SB_VERT),
            GetScrollPos(twin->Handle(), SB_VERT));
  EXPECT_GT(GetScrollPos(tree_->Handle(), SB_VERT), pos);
  // The overlay's thumb moved with the position.
  EXPECT_GT(Skinner()->VertBar()->ThumbStart(), 16);
}

// The overlay keeps the bar without its thumb and what it last showed;
// each change must still reach the screen.
TEST_F(SkinScrollbarTest, EveryChangeOfTheBarReachesTheScreen) {
  Make();
  TWScrollbar* v = Skinner()->VertBar();
  RECT bar = BarRect(tree_->Handle());
  const int cx = (bar.left + bar.right) / 2;
  EXPECT_EQ(At(cx, bar.top + 17), Thumb(1));
  // A page down: the thumb leaves its place to the track.
  ClickScreen(cx, bar.bottom - 20);
  const int thumb = v->ThumbStart();
  ASSERT_GT(thumb, 20);
  EXPECT_EQ(At(cx, bar.top + 17), Track(1));
  EXPECT_EQ(At(cx, bar.top + thumb + 1), Thumb(1));
  // The lower arrow lit under the mouse, and no longer when it leaves.
  hl().MouseMove(cx, bar.bottom - 5);
  hl().Run(20);
  EXPECT_EQ(At(cx, bar.bottom - 8), Arrow(16));
  hl().MouseMove(cx, bar.bottom - 20);
  hl().Run(20);
  EXPECT_EQ(At(cx, bar.bottom - 8), Arrow(13));
  // Disabled: greyed arrows and track, no thumb; enabled again: as before.
  tree_->SetEnabled(false);
  hl().Run(20);
  EXPECT_EQ(At(cx, bar.top + 8), Arrow(11));
  EXPECT_EQ(At(cx, bar.bottom - 8), Arrow(15));
  EXPECT_EQ(At(cx, bar.top + thumb + 1), Track(3));
  tree_->SetEnabled(true);
  hl().Run(20);
  EXPECT_EQ(At(cx, bar.top + 8), Arrow(9));
  EXPECT_EQ(At(cx, bar.top + 17), Track(1));
  EXPECT_EQ(At(cx, bar.top + v->ThumbStart() + 1), Thumb(1));
  // A longer bar: the lower arrow at its new end, the track up to it.
  tree_->SetBounds(10, 10, 200, 250);
  hl().Run(20);
  bar = BarRect(tree_->Handle());
  EXPECT_EQ(At(cx, bar.bottom - 8), Arrow(13));
  EXPECT_EQ(At(cx, bar.bottom - 17), Track(1));
  EXPECT_EQ(At(cx, bar.top + 8), Arrow(9));
}

TEST_F(SkinScrollbarTest, TheThumbIsAtLeastEightPixelsLong) {
  Make(200000);
  TWScrollbar* v = Skinner()->VertBar();
  v->Redraw();
  EXPECT_EQ(v->ThumbEnd() - v->ThumbStart(), TWScrollbar::kMinThumb);
  // At the end, the thumb ends at the lower arrow.
  SendMessageW(tree_->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
  hl().PumpUntilIdle();
  EXPECT_EQ(v->ThumbEnd(), v->Length() - 16);
}

TEST_F(SkinScrollbarTest, DraggingTheThumbScrollsTheTree) {
  Make();
  TWScrollbar* v = Skinner()->VertBar();
  const RECT bar = BarRect(tree_->Handle());
  const int cx = (bar.left + bar.right) / 2;
  const int grab = bar.top + v->ThumbStart() + 3;
  hl().MouseMove(cx, grab);
  hl().MouseDown();
  hl().MouseMove(cx, grab + 40);
  hl().MouseMove(cx, grab + 60);
  hl().MouseUp();
  hl().Run(20);
  EXPECT_GT(GetScrollPos(tree_->Handle(), SB_VERT), 0);
  EXPECT_LT(tree_->OffsetY(), 0);  // the contents moved up
  EXPECT_FALSE(v->Dragging());
  EXPECT_NEAR(v->ThumbStart(), 16 + 60, 3);
}

TEST_F(SkinScrollbarTest, OverlaysFollowTheTreeAndItsBars) {
  Make(0);  // no bar at the visit: the tree is skinned all the same
  TSkinScrollbar* s = Skinner();
  ASSERT_NE(s, nullptr);
  TWScrollbar* v = s->VertBar();
  EXPECT_FALSE(v->Shown());
  tree_->SetRootNodeCount(100);
  hl().PumpUntilIdle();
  EXPECT_TRUE(v->Shown());
  EXPECT_TRUE(IsWindowVisible(v->Handle()));
  tree_->SetVisible(false);
  hl().PumpUntilIdle();
  EXPECT_FALSE(IsWindowVisible(v->Handle()));
  tree_->SetVisible(true);
  hl().PumpUntilIdle();
  EXPECT_TRUE(IsWindowVisible(v->Handle()));
  RECT over;
  GetWindowRect(v->Handle(), &over);
  const RECT bar = BarRect(tree_->Handle());
  EXPECT_TRUE(EqualRect(&bar, &over));
  // Moving the tree takes the overlay along.
  tree_->SetBounds(30, 20, 220, 160);
  hl().PumpUntilIdle();
  GetWindowRect(v->Handle(), &over);
  const RECT moved = BarRect(tree_->Handle());
  EXPECT_TRUE(EqualRect(&moved, &over));
}

// A chapter page holding its editor, freed page first or editor first.
TEST_F(SkinScrollbarTest, APageAndItsEditorGoInEitherOrder) {
  for (bool page_first : {true, false}) {
    SCOPED_TRACE(page_first ? "page first" : "editor first");
    TPageControl* pages = nullptr;
    TForm* form = SkinnedForm(ScrollSkin(), [&](TForm* f, TSkinData*) {
      pages = new TPageControl(f);
      pages->SetParent(f);
      pages->SetBounds(10, 10, 300, 200);
    });
    ShowSkinned(form);
    auto* sheet = new TTabSheet(form);
    sheet->SetPageControl(pages);
    pages->SetActivePage(sheet);
    auto* editor = new TRichEdit(form);
    editor->SetParent(sheet);
    editor->SetBounds(0, 0, 200, 100);
    editor->SetScrollBars(ssVertical);
    for (int i = 0; i < 60; ++i) editor->Lines()->Add("line");
    hl().Run(50);
    auto* s = dynamic_cast<TSkinScrollbar*>(
        SkinnerOf(form->Handle())
            ->FindSkinControl(static_cast<const TControl*>(editor)));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->VertBar(), nullptr);
    EXPECT_TRUE(s->VertBar()->Shown());
    if (page_first) {
      delete sheet;
      hl().PumpUntilIdle();
      delete editor;
    } else {
      delete editor;
      hl().PumpUntilIdle();
      delete sheet;
    }
    hl().Run(50);
    forms_.clear();
  }
}

}  // namespace
}  // namespace qs
