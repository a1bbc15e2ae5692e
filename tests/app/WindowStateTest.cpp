// The window's remembered place and layout: read, written, and made to fit
// the work area it opens in.
#include <gtest/gtest.h>

#include <fstream>

#include "app/WindowState.h"
#include "platform/core/Files.h"

namespace qs {
namespace {

TEST(WindowStateTest, ReadsTheStoredPlaceAndLayout) {
  auto dir = TTempFolder::Create("qs-winstate-");
  ASSERT_TRUE(dir);
  TIniFilePlus ini;
  ini.SetFileName(dir->Path() + "q.ini");
  const RECT current{50, 60, 850, 660};
  const TWindowLayout current_layout{210, 200, 125};
  struct Case {
    const char* ini;
    RECT bounds;
    bool maximized;
    std::optional<TWindowLayout> layout;
  } cases[] = {
      // Nothing stored: the current place, 800 x 600, no layout.
      {"", {50, 60, 850, 660}, false, std::nullopt},
      {"WindowLeft=5\nWindowTop=6\nWindowWidth=900\nWindowHeight=700\n"
       "WindowLayout=250,180,160\n",
       {5, 6, 905, 706},
       false,
       TWindowLayout{250, 180, 160}},
      // Width 0: maximised over an 800-wide restore size.
      {"WindowLeft=5\nWindowTop=6\nWindowWidth=0\nWindowHeight=700\n",
       {5, 6, 805, 706},
       true,
       std::nullopt},
      {"WindowHeight=1\n", {50, 60, 850, 660}, true, std::nullopt},
      // Three tens: the minimums.
      {"WindowLayout=10,10,10\n",
       {50, 60, 850, 660},
       false,
       TWindowLayout{30, 30, 125}},
      // A piece that is no number keeps the current size; other counts of
      // pieces are ignored.
      {"WindowLayout=x,90,200\n",
       {50, 60, 850, 660},
       false,
       TWindowLayout{210, 90, 200}},
      {"WindowLayout=100,90\n", {50, 60, 850, 660}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    std::ofstream(ini.FileName(), std::ios::trunc) << "[Quillstack]\n" << c.ini;
    const TWindowStateSettings s =
        ReadWindowState(ini, current, current_layout);
    EXPECT_TRUE(s.bounds == c.bounds);
    EXPECT_EQ(s.maximized, c.maximized);
    EXPECT_EQ(s.layout, c.layout);
  }
}

TEST(WindowStateTest, WritesTheRestoredPlace) {
  auto dir = TTempFolder::Create("qs-winstate-");
  ASSERT_TRUE(dir);
  TIniFilePlus ini;
  ini.SetFileName(dir->Path() + "q.ini");
  WriteWindowState(ini, {30, 40, 830, 640}, true, {220, 150, 130});
  EXPECT_EQ(ini.ReadInteger("Quillstack", "WindowLeft", 0), 30);
  EXPECT_EQ(ini.ReadInteger("Quillstack", "WindowTop", 0), 40);
  EXPECT_EQ(ini.ReadInteger("Quillstack", "WindowWidth", 9), 0);
  EXPECT_EQ(ini.ReadInteger("Quillstack", "WindowHeight", 9), 0);
  EXPECT_EQ(ini.ReadString("Quillstack", "WindowLayout", ""), "220,150,130");
  // Read back: maximised again over the same restore place.
  const TWindowStateSettings s = ReadWindowState(ini, {}, {});
  EXPECT_TRUE(s.maximized);
  EXPECT_EQ(s.bounds.left, 30);
}

TEST(WindowStateTest, APlaceIsClampedIntoTheWorkArea) {
  const RECT work{0, 0, 1280, 770};
  struct Case {
    RECT in, out;
  } cases[] = {
      {{100, 100, 900, 700}, {100, 100, 900, 700}},      // fits
      {{-3000, 5000, -2200, 5600}, {0, 170, 800, 770}},  // off-screen
      {{1200, 700, 2000, 1300}, {480, 170, 1280, 770}},  // hanging over
      {{10, 10, 4010, 3010}, {0, 0, 1280, 770}},         // too large
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(ClampToWorkArea(c.in, work) == c.out)
        << c.in.left << "," << c.in.top;
  }
  // On a work area that does not start at 0 (a panel on the left).
  EXPECT_TRUE(ClampToWorkArea({0, 0, 800, 600}, {64, 24, 1280, 800}) ==
              (RECT{64, 24, 864, 624}));
}

TEST(WindowStateTest, LayoutSizesStayInsideTheClientArea) {
  // Sizes from a larger screen shrink; the minimums hold even in a tiny
  // window.
  EXPECT_EQ(ClampLayout({1500, 900, 1000}, 800, 560),
            (TWindowLayout{635, 520, 125}));
  EXPECT_EQ(ClampLayout({210, 200, 125}, 800, 560),
            (TWindowLayout{210, 200, 125}));
  EXPECT_EQ(ClampLayout({210, 200, 300}, 100, 50),
            (TWindowLayout{30, 30, 125}));
}

}  // namespace
}  // namespace qs
