// Skinned combo boxes: the frame and drop button from the skin (flat and
// composed), the button's looks by state, the dropped state, the drop-down
// list's skinned scroll bar and its thumb drag (how far it goes, and every
// way the drag ends), and the combo and its skinner freed in either order.
#include <gtest/gtest.h>

#include <functional>

#include "SkinFormSupport.h"
#include "platform/framework/ComboBoxCtrl.h"
#include "skin/SkinCombo.h"
#include "skin/SkinMessages.h"
#include "skin/SkinScrollbarH.h"
#include "skin/WScrollbar.h"

namespace qs {
namespace {

using namespace fixture;

// Frame k of each element, one flat colour per frame.
uint32_t Btn(int k) { return 0x400000 | uint32_t(k) << 8; }
uint32_t Sunk(int k) { return 0x004000 | uint32_t(k); }
uint32_t Arrow(int k) { return 0x800000 | uint32_t(k); }
uint32_t Track(int k) { return 0x008000 | uint32_t(k); }
uint32_t Thumb(int k) { return 0x000080 | (uint32_t(k) << 16); }
constexpr uint32_t kShadow = 0x808080;  // the fixture keeps the system's

// `style` 1: the flat drop button; 2: the button composed over a sunken
// edge at loading.
std::vector<uint8_t> ComboSkin(int style = 1) {
  std::vector<uint32_t> arrows, tracks, thumbs;
  for (int k = 1; k <= 23; ++k) arrows.push_back(Arrow(k));
  for (int k = 1; k <= 4; ++k) tracks.push_back(Track(k));
  for (int k = 1; k <= 3; ++k) thumbs.push_back(Thumb(k));
  std::string ini =
      "[Scrollbar]\r\nImage=sb.bmp\r\nTrans=1\r\n"
      "[VertScroll]\r\nImage=vs.bmp\r\nTrans=0\r\n"
      "[VertScrollThumb]\r\nImage=vt.bmp\r\nFrameCount=3\r\nTrans=0\r\n"
      "[ComboButton]\r\nImage=cb.bmp\r\nTrans=1\r\n";
  if (style == 1) ini += "Style=1\r\n";
  if (style == 2) ini += "[SunkEdge]\r\nImage=sunk.bmp\r\n";
  return FixtureSkin(
      ini,
      {{"sb.bmp", FlatStrip(16, 16, arrows)},
       {"vs.bmp", FlatStrip(16, 16, tracks)},
       {"vt.bmp", FlatStrip(16, 16, thumbs)},
       {"cb.bmp", FlatStrip(16, 16, {Btn(1), Btn(2), Btn(3), Btn(4)})},
       {"sunk.bmp", FlatStrip(10, 10, {Sunk(1), Sunk(2), Sunk(3), Sunk(4)})}});
}

class SkinComboTest : public SkinFormTest {
 protected:
  void Make(int style = 1, int items = 50) {
    form_ = SkinnedForm(ComboSkin(style), [&](TForm* f, TSkinData*) {
      combo_ = new TComboBox(f);
      combo_->SetStyle(combo_style_);
      combo_->SetParent(f);
      combo_->SetBounds(20, 20, 150, combo_style_ == csSimple ? 150 : 21);
      for (int i = 0; i < items; ++i)
        combo_->Items()->Add("item " + std::to_string(i));
      other_ = new TComboBox(f);  // somewhere to put the focus
      other_->SetParent(f);
      other_->SetBounds(20, 80, 150, 21);
    });
    ShowSkinned(form_);
  }
  TSkinComBox* Skinner() {
    TFormSkinner* fs = SkinnerOf(form_->Handle());
    return fs ? dynamic_cast<TSkinComBox*>(
                    fs->FindSkinControl(static_cast<const TControl*>(combo_)))
              : nullptr;
  }
  // What the form shows at a window point of the combo.
  uint32_t ComboAt(int x, int y) {
    RECT cr, fr;
    GetWindowRect(combo_->Handle(), &cr);
    GetWindowRect(form_->Handle(), &fr);
    return Shown(form_->Handle(), cr.left - fr.left + x, cr.top - fr.top + y);
  }
  RECT ComboRect() {
    RECT r;
    GetWindowRect(combo_->Handle(), &r);
    return r;
  }
  HWND List() {
    COMBOBOXINFO info;
    EXPECT_TRUE(GetComboBoxInfo(combo_->Handle(), &info));
    return info.hwndList;
  }
  void Drop() {
    combo_->SetDroppedDown(true);
    hl().Run(20);
  }
  SCROLLBARINFO ListBar() {
    SCROLLBARINFO info;
    EXPECT_TRUE(GetScrollBarInfo(List(), OBJID_VSCROLL, &info));
    return info;
  }
  // A screen point on the dropped list's thumb.
  POINT OnThumb() {
    const SCROLLBARINFO bar = ListBar();
    return POINT{(bar.rcScrollBar.left + bar.rcScrollBar.right) / 2,
                 bar.rcScrollBar.top + bar.xyThumbTop + 2};
  }

  TComboBoxStyle combo_style_ = csDropDown;
  TForm* form_ = nullptr;
  TComboBox* combo_ = nullptr;
  TComboBox* other_ = nullptr;
};

TEST_F(SkinComboTest, TheFlatButtonFollowsTheComboState) {
  Make();
  TSkinComBox* s = Skinner();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->ListSkinner(), nullptr);
  other_->SetFocus();
  hl().Run(20);
  const RECT r = ComboRect();
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The arrow cell sits in the button area at the right, inside two rings;
  // the outer ring is the skin's shadow.
  EXPECT_EQ(ComboAt(w - 10, h / 2), Btn(1));
  EXPECT_EQ(ComboAt(0, h / 2), kShadow);
  EXPECT_EQ(ComboAt(w - 1, 0), kShadow);
  const RECT b = s->ButtonRect();
  EXPECT_EQ(b.right, w - 2);
  EXPECT_EQ(b.right - b.left, 16);
  // Hot under the mouse, and no longer once it leaves.
  hl().MouseMove(r.left + w - 10, r.top + h / 2);
  hl().Run(20);
  EXPECT_TRUE(s->Hot());
  EXPECT_EQ(ComboAt(w - 10, h / 2), Btn(4));
  hl().MouseMove(r.left - 30, r.top + h / 2);
  hl().Run(20);
  EXPECT_FALSE(s->Hot());
  EXPECT_EQ(ComboAt(w - 10, h / 2), Btn(1));
  // A press drops the list and shows the button pressed.
  hl().MouseMove(r.left + w - 10, r.top + h / 2);
  hl().MouseDown();
  hl().Run(20);
  EXPECT_TRUE(combo_->DroppedDown());
  EXPECT_TRUE(s->DroppedDown());
  EXPECT_EQ(ComboAt(w - 10, h / 2), Btn(2));
  // Closing the list (the release went to the list) ends the press; the
  // combo has the focus now.
  hl().MouseUp();
  hl().KeyDown(VK_ESCAPE);
  hl().KeyUp(VK_ESCAPE);
  hl().Run(20);
  EXPECT_FALSE(combo_->DroppedDown());
  EXPECT_FALSE(s->DroppedDown());
  EXPECT_FALSE(s->Pressed());
  hl().MouseMove(r.left - 30, r.top + h / 2);
  hl().Run(20);
  EXPECT_EQ(ComboAt(w - 10, h / 2), Btn(4));  // focused
}

TEST_F(SkinComboTest, ADisabledComboShowsState3InFrameAndButton) {
  for (int style : {1, 2}) {
    SCOPED_TRACE(style);
    Make(style);
    TSkinComBox* s = Skinner();
    ASSERT_NE(s, nullptr);
    combo_->SetEnabled(false);
    hl().Run(20);
    EXPECT_EQ(s->PaintedState(), 3);
    const RECT r = ComboRect();
    const int w = r.right - r.left, h = r.bottom - r.top;
    EXPECT_EQ(ComboAt(w - 9, h / 2), Btn(3));
    // The frame: the shadow ring of the flat look, the sunken edge's frame
    // of the composed one.
    EXPECT_EQ(ComboAt(0, h / 2), style == 1 ? kShadow : Sunk(3));
    EXPECT_EQ(ComboAt(w / 2, 0), style == 1 ? kShadow : Sunk(3));
    forms_.clear();
  }
}

TEST_F(SkinComboTest, TheDroppedListShowsASkinnedBar) {
  Make();
  Drop();
  HWND list = List();
  ASSERT_TRUE(IsWindowVisible(list));
  const SCROLLBARINFO bar = ListBar();
  ASSERT_FALSE(bar.rgstate[0] & STATE_SYSTEM_INVISIBLE);
  RECT lr;
  GetWindowRect(list, &lr);
  auto at = [&](int x, int y) { return Shown(list, x - lr.left, y - lr.top); };
  const int cx = (bar.rcScrollBar.left + bar.rcScrollBar.right) / 2;
  EXPECT_EQ(at(cx, bar.rcScrollBar.top + 8), Arrow(9));
  EXPECT_EQ(at(cx, bar.rcScrollBar.bottom - 8), Arrow(13));
  EXPECT_EQ(at(cx, bar.rcScrollBar.top + bar.xyThumbTop + 2), Thumb(1));
  EXPECT_EQ(at(cx, bar.rcScrollBar.bottom - 17), Track(1));
  // The arrows still scroll the list as the system's do.
  hl().Click(cx, bar.rcScrollBar.bottom - 8);
  hl().Run(20);
  EXPECT_EQ(GetScrollPos(list, SB_VERT), 1);
  EXPECT_TRUE(combo_->DroppedDown());
}

TEST_F(SkinComboTest, DraggingTheThumbPastTheEndStopsAtTheLastPage) {
  Make();
  Drop();
  HWND list = List();
  const POINT p = OnThumb();
  hl().MouseMove(p.x, p.y);
  hl().MouseDown();
  hl().MouseMove(p.x, p.y + 20, 10);
  hl().MouseMove(p.x, p.y + 400, 10);
  hl().MouseUp(0, 10);
  hl().Run(100);
  SCROLLINFO si;
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
  EXPECT_EQ(si.nPos, si.nMax - int(si.nPage) + 1);
  EXPECT_GT(si.nPage, 1u);
  // The list is still open and has the mouse back.
  EXPECT_TRUE(combo_->DroppedDown());
  EXPECT_EQ(GetCapture(), list);
  EXPECT_FALSE(
      static_cast<TComboxScrollBar*>(Skinner()->ListSkinner())->Dragging());
}

// What a timer does in the middle of a drag.
std::function<void()> g_during_drag;
void DuringDrag(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (g_during_drag) g_during_drag();
}

TEST_F(SkinComboTest, TheThumbDragEndsWithoutItsButtonRelease) {
  enum End { kCancelMode, kCaptureLost, kListHidden, kQuit };
  for (End end : {kCancelMode, kCaptureLost, kListHidden, kQuit}) {
    SCOPED_TRACE(int(end));
    Make();
    Drop();
    HWND list = List();
    auto* bar = static_cast<TComboxScrollBar*>(Skinner()->ListSkinner());
    bool dragging_at_timer = false;
    g_during_drag = [&] {
      dragging_at_timer = bar->Dragging();
      switch (end) {
        case kCancelMode:
          SendMessageW(list, WM_CANCELMODE, 0, 0);
          break;
        case kCaptureLost:
          SetCapture(other_->Handle());
          break;
        case kListHidden:
          ShowWindow(list, SW_HIDE);
          break;
        case kQuit:
          PostQuitMessage(7);
          break;
      }
    };
    const POINT p = OnThumb();
    hl().MouseMove(p.x, p.y);
    hl().MouseDown();
    hl().MouseMove(p.x, p.y + 20, 10);
    SetTimer(nullptr, 0, 50, &DuringDrag);
    // Long after the drag ended: moves that would drag on.
    hl().MouseMove(p.x, p.y + 60, 200);
    hl().MouseMove(p.x, p.y + 80, 10);
    const int before = [&] {
      hl().Run(100);  // the drag runs until the timer
      return GetScrollPos(list, SB_VERT);
    }();
    EXPECT_TRUE(dragging_at_timer);
    EXPECT_FALSE(bar->Dragging());
    EXPECT_GT(before, 0);
    if (end == kQuit) {
      MSG m;
      ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
      EXPECT_EQ(m.wParam, 7u);
    }
    hl().MouseUp(0, 10);
    hl().Run(400);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), before);
    EXPECT_FALSE(bar->Dragging());
    g_during_drag = nullptr;
    if (GetCapture()) ReleaseCapture();
    forms_.clear();
  }
}

TEST_F(SkinComboTest, ASimpleCombosListGetsOverlaysEitherMayGoFirst) {
  combo_style_ = csSimple;
  for (bool skinner_first : {true, false}) {
    SCOPED_TRACE(skinner_first ? "skinner first" : "combo first");
    Make();
    TSkinComBox* s = Skinner();
    ASSERT_NE(s, nullptr);
    auto* bars = dynamic_cast<TSkinScrollbarH*>(s->ListSkinner());
    ASSERT_NE(bars, nullptr);
    TWScrollbar* v = bars->VertBar();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->Shown());
    HWND list = List();
    SCROLLBARINFO info;
    ASSERT_TRUE(GetScrollBarInfo(list, OBJID_VSCROLL, &info));
    RECT over;
    GetWindowRect(v->Handle(), &over);
    EXPECT_TRUE(EqualRect(&info.rcScrollBar, &over));
    RECT fr;
    GetWindowRect(form_->Handle(), &fr);
    const int cx = (over.left + over.right) / 2;
    EXPECT_EQ(Shown(form_->Handle(), cx - fr.left, over.top + 8 - fr.top),
              Arrow(9));
    // The lower arrow scrolls the list as the system's does.
    hl().Click(cx, over.bottom - 8);
    hl().Run(20);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), 1);
    if (skinner_first) {
      delete s;
      // No overlay is left in the combo: its edit and its list.
      int children = 0;
      for (HWND c = GetWindow(combo_->Handle(), GW_CHILD); c;
           c = GetWindow(c, GW_HWNDNEXT))
        ++children;
      EXPECT_EQ(children, 2);
      hl().Click(cx, over.bottom - 8);
      hl().Run(20);
      EXPECT_EQ(GetScrollPos(list, SB_VERT), 2);
    } else {
      delete combo_;
      hl().Run(20);
      EXPECT_EQ(Skinner(), nullptr);
    }
    forms_.clear();
  }
}

TEST_F(SkinComboTest, TheComboAndItsSkinnerGoInEitherOrder) {
  // The skinner first: the combo keeps working in its own look.
  Make();
  delete Skinner();
  EXPECT_EQ(SendMessageW(combo_->Handle(), kSkinnedQueryMsg, 0, 0), 0);
  Drop();
  EXPECT_TRUE(combo_->DroppedDown());
  combo_->SetDroppedDown(false);
  hl().Run(20);
  InvalidateRect(combo_->Handle(), nullptr, TRUE);
  hl().Run(20);
  forms_.clear();
  // The combo first, in the middle of a thumb drag.
  Make();
  Drop();
  g_during_drag = [&] { delete combo_; };
  const POINT p = OnThumb();
  hl().MouseMove(p.x, p.y);
  hl().MouseDown();
  hl().MouseMove(p.x, p.y + 20, 10);
  SetTimer(nullptr, 0, 50, &DuringDrag);
  hl().MouseMove(p.x, p.y + 40, 100);
  hl().MouseUp(0, 10);
  hl().Run(300);
  g_during_drag = nullptr;
  EXPECT_EQ(Skinner(), nullptr);
  // The form and the rest go afterwards.
  forms_.clear();
}

}  // namespace
}  // namespace qs
