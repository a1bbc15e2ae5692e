// Skinned windows for the skin engine's tests: the program's screen and
// mouse objects beside the application, a fixture skin whose frame parts
// and caption buttons are each one flat colour per frame (so that a pixel
// names the part and the frame drawn), forms that carry a TSkinData made
// inside their loading bracket, and pixel reads of what the display shows.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SkinTestSupport.h"
#include "platform/ctrls/Controls.h"
#include "platform/framework/Filer.h"
#include "platform/framework/Forms.h"
#include "skin/FormSkinner.h"
#include "skin/SkinData.h"
#include "skin/SkinManage.h"

namespace qs {

// The fixture skin's colours (0x00RRGGBB).
namespace fixture {
inline constexpr uint32_t kTopActive = 0x203040, kTopIdle = 0x607080;
inline constexpr uint32_t kLeftActive = 0x112233, kLeftIdle = 0x445566;
inline constexpr uint32_t kRightActive = 0x113322, kRightIdle = 0x446655;
inline constexpr uint32_t kBottomActive = 0x221133, kBottomIdle = 0x554466;
inline constexpr uint32_t kMagenta = 0xFF00FF;
// Caption buttons: frame k (1..4) of button b is kButton[b] + k.
inline constexpr uint32_t kClose = 0xC00000, kMax = 0x00C000,
                          kRestore = 0x0000C0, kMin = 0xC0C000;
inline constexpr uint32_t kMenuRing = 0x3366AA, kMenuInside = 0xEEEEEE;
inline constexpr uint32_t kItemSelected = 0x80C0F0;
inline constexpr int kCaption = 23, kBorder = 4;
}  // namespace fixture

// The fixture skin as a container: 23-pixel caption, 4-pixel borders whose
// outer top corners (2 x 2) are magenta, so that the window loses them.
// `extra_ini` goes at the end of its description (sections of its own may
// take "odd.bmp" as their image).
// `extra_bitmaps` adds bitmaps of its own.
inline std::vector<uint8_t> FixtureSkin(
    std::string_view extra_ini = {},
    const std::map<std::string, std::vector<uint8_t>>& extra_bitmaps = {}) {
  using namespace fixture;
  std::string ini =
      "[Personality]\r\n"
      "Top=top.bmp\r\nTopFrame=2\r\nTopStretch=1\r\nTopTrans=0\r\n"
      "Left=left.bmp\r\nLeftFrame=2\r\nLeftStretch=1\r\nLeftTrans=1\r\n"
      "LeftTopHeight=2\r\n"
      "Right=right.bmp\r\nRightFrame=2\r\nRightStretch=1\r\nRightTrans=1\r\n"
      "RightTopHeight=2\r\n"
      "Bottom=bottom.bmp\r\nBottomFrame=2\r\nBottomStretch=1\r\n"
      "BottomTrans=0\r\n"
      "TextAlignment=0\r\nTextShift=24\r\nTextRightClip=64\r\n"
      "[Colours]\r\nTitleTextActive=255,255,255\r\nTitleTextNoActive=0,0,0\r\n"
      "ButtonFace=240,240,240\r\nMenu=238,238,238\r\nMenuText=0,0,0\r\n"
      "HilightText=0,0,0\r\nScrollbar=12,34,56\r\n"
      "[BUTTON.CLOSE]\r\nAction=0\r\nAlign=1\r\nXcoord=23\r\nYcoord=4\r\n"
      "Visibility=0\r\nVisibility1=0\r\nframe=4\r\nButtonImage=close.bmp\r\n"
      "[BUTTON.MAX]\r\nAction=1\r\nAlign=1\r\nXcoord=41\r\nYcoord=4\r\n"
      "Visibility=2\r\nVisibility1=6\r\nframe=4\r\nButtonImage=max.bmp\r\n"
      "[BUTTON.RESTORE]\r\nAction=1\r\nAlign=1\r\nXcoord=41\r\nYcoord=4\r\n"
      "Visibility=1\r\nVisibility1=6\r\nframe=4\r\nButtonImage=restore.bmp\r\n"
      "[BUTTON.MIN]\r\nAction=2\r\nAlign=1\r\nXcoord=59\r\nYcoord=4\r\n"
      "Visibility=8\r\nVisibility1=0\r\nframe=4\r\nButtonImage=min.bmp\r\n"
      "[BUTTON.ODD]\r\nAction=15\r\nAlign=0\r\nXcoord=100\r\nYcoord=4\r\n"
      "Visibility=0\r\nVisibility1=0\r\nframe=4\r\nButtonImage=odd.bmp\r\n"
      "[MenuBackground]\r\nImage=menubg.bmp\r\nLeftWidth=3\r\nTopHeight=3\r\n"
      "RightWidth=3\r\nBottomHeight=3\r\nTrans=0\r\n"
      "[MenuItem]\r\nImage=menuitem.bmp\r\nTrans=1\r\n"
      "[Tabs]\r\nImage=tabs.bmp\r\n";
  ini += extra_ini;
  auto side = [](uint32_t active, uint32_t idle, bool right) {
    return PaintedBmp(8, 30, [=](int x, int y) {
      const int fx = x % 4;
      const bool corner = y < 2 && (right ? fx >= 2 : fx < 2);
      return corner ? kMagenta : (x < 4 ? active : idle);
    });
  };
  auto button = [](uint32_t base) {
    return FlatStrip(17, 15, {base + 1, base + 2, base + 3, base + 4});
  };
  // MenuItem: frame 1 all magenta (the background shows), frame 4 a flat
  // selection; the others magenta too.
  auto item = PaintedBmp(5 * 20, 18, [](int x, int) {
    return x / 20 == 3 ? kItemSelected : kMagenta;
  });
  auto menubg = PaintedBmp(20, 20, [](int x, int y) {
    return (x < 3 || y < 3 || x >= 17 || y >= 17) ? kMenuRing : kMenuInside;
  });
  std::map<std::string, std::vector<uint8_t>> bitmaps{
      {"top.bmp", FlatStrip(8, kCaption, {kTopActive, kTopIdle}, true)},
      {"left.bmp", side(kLeftActive, kLeftIdle, false)},
      {"right.bmp", side(kRightActive, kRightIdle, true)},
      {"bottom.bmp", FlatStrip(8, kBorder, {kBottomActive, kBottomIdle}, true)},
      {"close.bmp", button(kClose)},
      {"max.bmp", button(kMax)},
      {"restore.bmp", button(kRestore)},
      {"min.bmp", button(kMin)},
      {"odd.bmp", button(0x808000)},
      {"menubg.bmp", menubg},
      {"menuitem.bmp", item},
      {"tabs.bmp", FlatStrip(20, 20, {1, 2, 3, 4, 5})}};
  for (const auto& [name, bytes] : extra_bitmaps) bitmaps[name] = bytes;
  return FixtureContainer(ini, bitmaps);
}

// The value of a "SkinStream" property holding `container`.
inline std::vector<uint8_t> StreamValue(std::span<const uint8_t> container) {
  std::vector<uint8_t> v(4 + container.size());
  const uint32_t n = uint32_t(container.size());
  for (int i = 0; i < 4; ++i) v[size_t(i)] = uint8_t(n >> (8 * i));
  std::copy(container.begin(), container.end(), v.begin() + 4);
  return v;
}

class SkinFormTest : public SkinTest {
 protected:
  SkinFormTest() { InitCommonControls(); }
  ~SkinFormTest() override { forms_.clear(); }

  // A form at (100, 100) of 400 x 300 carrying a skin data component made
  // while the form loads, as the program's main window does. `configure`
  // runs inside the bracket too.
  TForm* SkinnedForm(
      std::span<const uint8_t> container = {},
      const std::function<void(TForm*, TSkinData*)>& configure = {}) {
    std::vector<uint8_t> skin =
        container.empty()
            ? FixtureSkin()
            : std::vector<uint8_t>(container.begin(), container.end());
    auto* form = new TForm(nullptr);
    forms_.emplace_back(form);
    LoadComponents(*form, [&] {
      form->SetBounds(100, 100, 400, 300);
      form->SetCaption("Skinned");
      data_ = new TSkinData(form);
      data_->SetName("Skin");
      ReadStoredProperty(*data_, "SkinStream", StreamValue(skin));
      data_->SetActive(true);
      if (configure) configure(form, data_);
    });
    return form;
  }
  // Shows the form and lets skinning complete.
  void ShowSkinned(TForm* form) {
    form->Show();
    hl().Run(300);
  }
  TFormSkinner* SkinnerOf(HWND hwnd) {
    TSkinManage* m = TSkinManage::Current();
    return m ? m->FindSkinner(hwnd) : nullptr;
  }
  // What the display shows of a top-level window at window point (x, y).
  uint32_t Shown(HWND hwnd, int x, int y) {
    hl().PumpUntilIdle();
    auto s = hl().Displayed(hwnd);
    return s ? s->Pixel(x, y) & 0xFFFFFF : 0xDEADBEEF;
  }
  // A screen point of a window point.
  static POINT ScreenOf(HWND hwnd, int x, int y) {
    RECT r;
    GetWindowRect(hwnd, &r);
    return POINT{r.left + x, r.top + y};
  }
  void ClickAt(HWND hwnd, int x, int y, int button = 0) {
    const POINT p = ScreenOf(hwnd, x, y);
    hl().Click(p.x, p.y, button);
    hl().Run(50);
  }

  std::vector<std::unique_ptr<TForm>> forms_;
  TSkinData* data_ = nullptr;
};

}  // namespace qs
