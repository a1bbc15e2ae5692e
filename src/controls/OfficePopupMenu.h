// TOfficePopupMenu: a pop-up menu that draws its own items in one of five
// colour styles: a gutter for the images, a bold caption with the item's
// hint as a second line, right-aligned shortcut text, a two-part gradient
// with a rounded outline for the selected item, and separators that can
// carry a bold heading (their hint).
#pragma once

#include <memory>
#include <string_view>

#include "platform/framework/Menus.h"

namespace qs {

enum TMenuStyle {
  msDefault,
  msOffice2007Luna,
  msOffice2007Obsidian,
  msOffice2007Silver,
  msVista
};
inline constexpr std::string_view kMenuStyleNames[] = {
    "msDefault", "msOffice2007Luna", "msOffice2007Obsidian",
    "msOffice2007Silver", "msVista"};

class TMenuAppearance : public TPersistent {
  QS_CLASS(TMenuAppearance, TPersistent)
 public:
  void Assign(TPersistent* source) override;
  // Loads the preset colours and margins of `style`.
  void LoadPreset(TMenuStyle style);

#define QS_MENU_FIELD(Type, Name, member) \
  Type Name() const { return member; }    \
  void Set##Name(Type v) { member = v; }
  QS_MENU_FIELD(TColor, Gradient1Start, gradient1_start_)
  QS_MENU_FIELD(TColor, Gradient1End, gradient1_end_)
  QS_MENU_FIELD(TColor, Gradient2Start, gradient2_start_)
  QS_MENU_FIELD(TColor, Gradient2End, gradient2_end_)
  QS_MENU_FIELD(uint8_t, MarginX, margin_x_)
  QS_MENU_FIELD(uint8_t, MarginY, margin_y_)
  QS_MENU_FIELD(uint8_t, SeparatorLeading, separator_leading_)
  QS_MENU_FIELD(uint8_t, GutterWidth, gutter_width_)
  QS_MENU_FIELD(TColor, SeparatorBackgroundColor, separator_background_)
  QS_MENU_FIELD(TColor, SeparatorLineColor, separator_line_)
  QS_MENU_FIELD(TColor, GutterColor, gutter_color_)
  QS_MENU_FIELD(TColor, ItemBackgroundColor, item_background_)
  // Carried and stored; the drawing does not use it.
  QS_MENU_FIELD(TColor, ItemSelectedColor, item_selected_)
  QS_MENU_FIELD(TColor, FontColor, font_color_)
  QS_MENU_FIELD(TColor, FontDisabledColor, font_disabled_)
#undef QS_MENU_FIELD

 private:
  TColor gradient1_start_ = 0, gradient1_end_ = 0, gradient2_start_ = 0,
         gradient2_end_ = 0;
  uint8_t margin_x_ = 0, margin_y_ = 0, separator_leading_ = 0,
          gutter_width_ = 0;
  TColor separator_background_ = 0, separator_line_ = 0, gutter_color_ = 0,
         item_background_ = 0, item_selected_ = 0, font_color_ = 0,
         font_disabled_ = 0;
};

class TOfficePopupMenu : public TPopupMenu {
  QS_CLASS(TOfficePopupMenu, TPopupMenu)
 public:
  explicit TOfficePopupMenu(TComponent* owner);
  ~TOfficePopupMenu() override;

  bool OfficeDesign() const { return office_design_; }
  // Installs or removes the drawing at once.
  void SetOfficeDesign(bool v);
  TMenuAppearance* Appearance() const { return appearance_.get(); }
  // Copies the values of `appearance` (the menu keeps its own object).
  void SetAppearance(TMenuAppearance* appearance);
  TMenuStyle Style() const { return style_; }
  // Loads the style's preset into Appearance, over any values set before.
  void SetStyle(TMenuStyle v);

  // Shows the menu at the mouse cursor.
  void PopupAtCursor();

  // The drawing of one item, as the items' events call it.
  void MeasureItem(TMenuItem* item, TCanvas* canvas, int& width, int& height);
  void DrawItem(TMenuItem* item, TCanvas* canvas, RECT rect, bool selected);
  void MeasureSeparator(TMenuItem* item, TCanvas* canvas, int& width,
                        int& height);
  void DrawSeparator(TMenuItem* item, TCanvas* canvas, RECT rect);

 protected:
  void DoPopup() override;

 private:
  static void PublishProperties(TPublished<TOfficePopupMenu>& p);
  void InstallHandlers();
  void RemoveHandlers();

  bool office_design_ = false;
  std::unique_ptr<TMenuAppearance> appearance_;
  TMenuStyle style_ = msDefault;
};

// Fills `rect` with `steps` bands from `start` to `end`: horizontal bands
// (top to bottom) for direction 0, vertical ones for direction 1.
void GradientFill(HDC dc, const RECT& rect, int steps, int direction,
                  TColor start, TColor end);

}  // namespace qs
