// A skin's description read from its INI member into element records, the
// colour table and a few derived images: the frame borders "Left", "Right",
// "Top", "Bottom", the title, the push-button element "Buttons", the
// caption buttons, one record per element section ("Scrollbar", "MenuItem",
// "Tabs" ...), the derived "ComboxArrow" and "Toolbar", and the background
// brush of skinned windows.
//
// Bitmaps come from the container's members and are untrusted: a member
// that is no BMP, or whose header declares a side or an area beyond the
// skin's caps, leaves its element's bitmap empty (as a missing member
// does); every decoded pixel counts against a budget per load, and a skin
// that exceeds it is refused as a whole. Geometry is made sane on the way
// in (see SkinObjects.h).
//
// Strips hold their frames side by side, except "Top", "Bottom" and the
// title's text background, whose frames are stacked.
//
// The description is read once and then only read from; a new skin comes
// as a new description. Pointers to its records stay valid as long as it
// lives.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/WinTypes.h"
#include "platform/framework/Graphics.h"
#include "skin/SkinObjects.h"

namespace qs {

class TQuickIni;
class TSkinReader;

// The skin's colours ([Colours]), each "R,G,B" text in the INI; the
// defaults are the system colours.
struct TSkinColors {
  TColor WindowText = clWindowText;
  TColor ButtonFace = clBtnFace;
  TColor Scrollbar = clScrollBar;
  TColor HilightText = clHighlightText;
  TColor Hilight = clHighlight;
  TColor Menubar = clBtnFace;
  TColor Menu = clMenu;
  TColor MenuText = clMenuText;
  TColor ButtonText = clBtnText;
  TColor ButtonHilight = clBtnHighlight;
  TColor Buttonlight = clBtnHighlight;
  TColor ButtonShadow = clBtnShadow;
  TColor ButtonDkShadow = cl3DDkShadow;
  TColor MenuBarText = clMenuText;
  TColor TitleTextActive = clCaptionText;
  TColor TitleTextNoActive = clInactiveCaptionText;
};

class TSkinDescription {
 public:
  // Caps on one bitmap member, checked on its header before it is read.
  static constexpr int kMaxBitmapSide = 4096;
  static constexpr int64_t kMaxBitmapArea = int64_t(4) << 20;  // pixels
  // Decoded pixels (4 bytes each) allowed per skin load, derived images
  // included.
  static constexpr int64_t kDecodeBudget = int64_t(64) << 20;

  TSkinDescription();
  ~TSkinDescription();
  TSkinDescription(const TSkinDescription&) = delete;
  TSkinDescription& operator=(const TSkinDescription&) = delete;

  // Reads the description from `ini`, bitmaps from `reader`'s members.
  // False when the skin's bitmaps exceed the decode budget.
  bool Load(const TQuickIni& ini, const TSkinReader& reader);

  const std::string& SkinName() const { return skin_name_; }
  TDataSkinBorder& Left() { return left_; }
  TDataSkinBorder& Right() { return right_; }
  TDataSkinBorder& Top() { return top_; }
  TDataSkinBorder& Bottom() { return bottom_; }
  TDataSkinTitle& Title() { return title_; }
  TDataSkinButton& Buttons() { return buttons_; }
  // The caption buttons in section order, then the three MDI child
  // buttons.
  const std::vector<std::unique_ptr<TDataSkinSysButton>>& SysButtons() const {
    return sys_buttons_;
  }
  const TSkinColors& Colors() const { return colors_; }
  // One colour per "COLOUR..." section, in section order.
  const std::vector<TColor>& ExtraColors() const { return extra_colors_; }
  const std::array<TColor, 10>& CustomColors() const { return custom_colors_; }
  // The element named `name` (ASCII case ignored), or null. The menu bar
  // element is "menuBar", the derived ones "ComboxArrow" and "Toolbar".
  TDataSkinObject* Element(std::string_view name) const;
  // Every element by lower-case name.
  const std::map<std::string, std::unique_ptr<TDataSkinObject>>& Elements()
      const {
    return elements_;
  }
  // A solid brush of the ButtonFace colour, owned by the description.
  HBRUSH BackgroundBrush() const { return brush_; }
  // Bytes of decoded pixels the load spent.
  int64_t DecodedBytes() const { return decoded_; }

 private:
  class Loader;

  std::string skin_name_;
  TDataSkinBorder left_{"Left"};
  TDataSkinBorder right_{"Right"};
  TDataSkinBorder top_{"Top"};
  TDataSkinBorder bottom_{"Bottom"};
  TDataSkinTitle title_{"Title"};
  TDataSkinButton buttons_{"Buttons"};
  std::vector<std::unique_ptr<TDataSkinSysButton>> sys_buttons_;
  TSkinColors colors_;
  std::vector<TColor> extra_colors_;
  std::array<TColor, 10> custom_colors_;
  std::map<std::string, std::unique_ptr<TDataSkinObject>> elements_;
  HBRUSH brush_ = nullptr;
  int64_t decoded_ = 0;
};

// Colour text: the first three runs of decimal digits give red, green and
// blue (a missing number counts as 0; each taken to its low 8 bits, long
// runs saturating first). An empty text gives `default_value`.
TColor ColourFromText(std::string_view text, TColor default_value);

}  // namespace qs
