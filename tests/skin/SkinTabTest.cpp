// Tab strips drawn from the skin's "Tabs" strip, for one tab and for more
// than fit, with the control's scroll arrows skinned, also after the
// control's window is made anew and after the pages change in number.
#include <gtest/gtest.h>

#include "SkinFormSupport.h"
#include "platform/ctrls/TabControl.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/ImageList.h"
#include "platform/framework/PageControl.h"
#include "skin/SkinMessages.h"
#include "skin/SkinTab.h"
#include "skin/SkinUpDown.h"

namespace qs {
namespace {

using namespace fixture;

// Frames of the arrows' strip: left arrow 1..4, right arrow 5..8.
uint32_t Arrow(int k) { return 0x406000 | uint32_t(k); }

std::vector<uint8_t> TabSkin() {
  std::vector<uint32_t> arrows;
  for (int k = 1; k <= 8; ++k) arrows.push_back(Arrow(k));
  return FixtureSkin("[UpDown.Horz]\r\nImage=updown.bmp\r\nTrans=0\r\n",
                     {{"updown.bmp", FlatStrip(10, 16, arrows)}});
}

class SkinTabTest : public SkinFormTest {
 protected:
  void Make(int pages, const std::function<void(TPageControl*)>& set_up = {}) {
    form_ = SkinnedForm(TabSkin(), [&](TForm* f, TSkinData*) {
      pages_ = new TPageControl(f);
      pages_->SetParent(f);
      pages_->SetBounds(10, 10, 300, 200);
      if (set_up) set_up(pages_);
    });
    ShowSkinned(form_);
    SetPages(pages);
  }
  void SetPages(int n) {
    while (pages_->PageCount() > n)
      delete pages_->Pages(pages_->PageCount() - 1);
    while (pages_->PageCount() < n) {
      auto* sheet = new TTabSheet(form_);
      sheet->SetCaption("Chapter " + std::to_string(pages_->PageCount() + 1));
      sheet->SetPageControl(pages_);
    }
    hl().Run(50);
  }
  TSkinTab* Skinner() {
    return dynamic_cast<TSkinTab*>(
        SkinnerOf(form_->Handle())
            ->FindSkinControl(static_cast<const TControl*>(pages_)));
  }
  // What the form shows at a point of a window.
  uint32_t At(HWND window, int x, int y) {
    RECT fr, wr;
    GetWindowRect(form_->Handle(), &fr);
    GetWindowRect(window, &wr);
    return Shown(form_->Handle(), wr.left - fr.left + x, wr.top - fr.top + y);
  }
  // The tab strip's pixel inside tab `i`, near its top-left corner.
  uint32_t TabPixel(int i) {
    RECT t;
    if (!SendMessageW(pages_->Handle(), TCM_GETITEMRECT, WPARAM(i), LPARAM(&t)))
      return 0xDEADBEEF;
    return At(pages_->Handle(), t.left + 2, t.top + 3);
  }
  HWND Arrows() {
    for (HWND c = GetWindow(pages_->Handle(), GW_CHILD); c;
         c = GetWindow(c, GW_HWNDNEXT)) {
      char name[32] = {};
      GetClassNameA(c, name, sizeof name);
      if (std::string(name) == "msctls_updown32") return c;
    }
    return nullptr;
  }
  void ExpectSkinnedArrows() {
    HWND arrows = Arrows();
    ASSERT_NE(arrows, nullptr);
    ASSERT_TRUE(IsWindowVisible(arrows));
    ASSERT_NE(Skinner()->UpDown(), nullptr);
    EXPECT_EQ(Skinner()->UpDown()->Window(), arrows);
    RECT r;
    GetClientRect(arrows, &r);
    EXPECT_EQ(At(arrows, 2, r.bottom / 2), Arrow(1));
    EXPECT_EQ(At(arrows, r.right - 2, r.bottom / 2), Arrow(5));
  }

  TForm* form_ = nullptr;
  TPageControl* pages_ = nullptr;
};

TEST_F(SkinTabTest, OneTabShowsTheCurrentFrame) {
  Make(1);
  ASSERT_NE(Skinner(), nullptr);
  EXPECT_EQ(TabPixel(0), 2u);  // frame 2: the current tab
}

TEST_F(SkinTabTest, FortyTabsShowSkinnedArrows) {
  Make(40);
  EXPECT_EQ(TabPixel(0), 2u);
  EXPECT_EQ(TabPixel(1), 1u);  // frame 1: the others
  ExpectSkinnedArrows();
}

TEST_F(SkinTabTest, AScrolledStripShowsTheTabsInSight) {
  Make(40);
  pages_->SetActivePageIndex(30);
  hl().Run(50);
  RECT arrows;
  ASSERT_NE(Arrows(), nullptr);
  GetWindowRect(Arrows(), &arrows);
  MapWindowPoints(nullptr, pages_->Handle(), reinterpret_cast<POINT*>(&arrows),
                  2);
  int in_sight = 0;
  for (int i = 0; i < 40; ++i) {
    RECT t;
    // Tabs scrolled away before the strip have no place at all.
    if (!SendMessageW(pages_->Handle(), TCM_GETITEMRECT, WPARAM(i),
                      LPARAM(&t)) ||
        t.left < 0 || t.left + 2 >= arrows.left) {
      continue;
    }
    EXPECT_EQ(TabPixel(i), i == 30 ? 2u : 1u) << "tab " << i;
    ++in_sight;
  }
  EXPECT_GT(in_sight, 1);
  EXPECT_LT(in_sight, 40);  // the first ones are scrolled away
}

TEST_F(SkinTabTest, TheArrowsStaySkinnedWhenMadeAnew) {
  Make(40);
  ExpectSkinnedArrows();
  // The control's window made anew: new arrows, skinned again.
  pages_->RecreateWnd();
  hl().Run(300);
  ExpectSkinnedArrows();
  // From 40 chapters to 2 and back.
  SetPages(2);
  EXPECT_FALSE(Arrows() && IsWindowVisible(Arrows()));
  SetPages(40);
  ExpectSkinnedArrows();
}

// A page control tagged for close boxes shows a crossed box on each tab;
// a press on one asks the form, which keeps the page by answering 1 and
// lets it go by answering 0.
TEST_F(SkinTabTest, ACloseBoxAsksTheFormBeforeThePageGoes) {
  Make(3, [](TPageControl* p) { p->SetTag(TSkinTab::kCloseBoxTag); });
  ASSERT_TRUE(Skinner()->CloseBoxes());
  LRESULT answer = 1;
  std::vector<std::pair<WPARAM, LPARAM>> asked;
  TWndMethod old_proc = form_->WindowProc();
  form_->SetWindowProc([&, old_proc](TMessage& m) {
    if (m.Msg == kCloseBoxMsg) {
      asked.emplace_back(m.WParam, m.LParam);
      m.Result = answer;
      return;
    }
    old_proc(m);
  });
  const RECT box = Skinner()->CloseBox(1);
  ASSERT_EQ(box.right - box.left, 6);
  RECT tab;
  SendMessageW(pages_->Handle(), TCM_GETITEMRECT, 1, LPARAM(&tab));
  EXPECT_EQ(box.right, tab.right - 2);
  // Outline and diagonals in the buffer's pen; the tab's frame between.
  EXPECT_EQ(At(pages_->Handle(), box.left, box.top), 0u);
  EXPECT_EQ(At(pages_->Handle(), box.left + 3, box.top + 3), 0u);
  EXPECT_EQ(At(pages_->Handle(), box.left + 1, box.top + 3), 1u);
  ClickAt(pages_->Handle(), box.left + 2, box.top + 4);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, WPARAM(pages_->Handle()));
  EXPECT_EQ(asked[0].second, 1);
  EXPECT_EQ(pages_->PageCount(), 3);
  answer = 0;
  ClickAt(pages_->Handle(), box.left + 2, box.top + 4);
  ASSERT_EQ(pages_->PageCount(), 2);
  EXPECT_EQ(pages_->Pages(1)->Caption(), "Chapter 3");
  // A press on a tab beside its box selects the tab as usual.
  ClickAt(pages_->Handle(), tab.left + 4, tab.top + 4);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(pages_->ActivePageIndex(), 1);
  form_->SetWindowProc(old_proc);
}

TEST_F(SkinTabTest, TabsBelowOrUntaggedHaveNoCloseBoxes) {
  Make(2, [](TPageControl* p) {
    p->SetTag(TSkinTab::kCloseBoxTag);
    p->SetTabPosition(tpBottom);
  });
  EXPECT_FALSE(Skinner()->CloseBoxes());
  EXPECT_EQ(Skinner()->CloseBox(0).right, 0);
  forms_.clear();
  Make(2);
  EXPECT_FALSE(Skinner()->CloseBoxes());
}

// A tab's image from the control's image list goes before its text, the
// two centred together; a tab without an image shows none.
TEST_F(SkinTabTest, ATabShowsItsImageBeforeItsText) {
  constexpr uint32_t kRed = 0xFF0000;
  TImageList* images = nullptr;
  Make(2, [&](TPageControl* p) {
    images = new TImageList(p->Owner());
    images->SetWidth(8);
    images->SetHeight(8);
    TBitmap red;
    red.SetPixelFormat(pf24bit);
    red.SetSize(8, 8);
    RECT all{0, 0, 8, 8};
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(red.Canvas()->Handle(), &all, brush);
    DeleteObject(brush);
    images->Add(&red, nullptr);
    p->SetImages(images);
  });
  pages_->Pages(0)->SetImageIndex(0);
  pages_->Pages(1)->SetImageIndex(-1);
  hl().Run(50);
  auto red_columns = [&](int i) {
    RECT t;
    SendMessageW(pages_->Handle(), TCM_GETITEMRECT, WPARAM(i), LPARAM(&t));
    std::vector<int> xs;
    const int y = t.top + 1 + (t.bottom - t.top) / 2;
    for (int x = t.left; x < t.right; ++x)
      if (At(pages_->Handle(), x, y) == kRed) xs.push_back(x - t.left);
    return std::pair{xs, int(t.right - t.left)};
  };
  auto [xs, width] = red_columns(0);
  ASSERT_EQ(xs.size(), 8u);
  EXPECT_EQ(xs.back() - xs.front(), 7);
  // Centred with the text: more room to the image's right than its left.
  EXPECT_GT(xs.front(), 1);
  EXPECT_LT(xs.front(), width / 2 - 4);
  EXPECT_TRUE(red_columns(1).first.empty());
}

}  // namespace
}  // namespace qs
