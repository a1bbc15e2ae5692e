// Tab strips drawn from the skin's "Tabs" strip, for one tab and for more
// than fit, with the control's scroll arrows skinned, also after the
// control's window is made anew and after the pages change in number.
#include <gtest/gtest.h>

#include "SkinFormSupport.h"
#include "platform/ctrls/TabControl.h"
#include "platform/framework/PageControl.h"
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
  void Make(int pages) {
    form_ = SkinnedForm(TabSkin(), [&](TForm* f, TSkinData*) {
      pages_ = new TPageControl(f);
      pages_->SetParent(f);
      pages_->SetBounds(10, 10, 300, 200);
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

}  // namespace
}  // namespace qs
