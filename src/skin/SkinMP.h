// The media player's skinner. TSkinMP lays a panel of its own,
// TWMediaPlayer, exactly over the player and keeps it on the player's
// bounds and visibility. The panel paints the player's visible buttons in
// equal cells from the skin's "Buttons" strip (disabled, pressed or normal)
// with each button's glyph, and hands mouse presses and releases on to the
// player underneath, which does the work.
//
// The glyphs are named bitmaps ("EN_", "DI_" and "CL_" for enabled,
// disabled and coloured, then the button's name); where the program has
// none, the player's own symbols are drawn in their place.
#pragma once

#include <array>
#include <memory>

#include "platform/framework/Bitmap.h"
#include "platform/framework/Panel.h"
#include "skin/SkinControl.h"

namespace qs {

class TSkinMP;

class TWMediaPlayer : public TCustomPanel {
  QS_CLASS(TWMediaPlayer, TCustomPanel)

 public:
  static constexpr int kButtons = 9;
  static constexpr int kNone = 9;

  explicit TWMediaPlayer(TComponent* owner);
  ~TWMediaPlayer() override;

  // Whom it covers and paints for.
  void Setup(TWinControl* player, TSkinMP* skinner, TSkinData* skin_data);

  // The visible buttons' count and cell width as the last paint found
  // them; the button under client x (kNone for none).
  int VisibleCount() const { return visible_count_; }
  int ButtonWidth() const { return button_width_; }
  int ButtonAt(int x) const;
  int PressedButton() const { return pressed_; }
  // What the player's sets say of button k.
  bool ButtonVisible(int k) const { return visible_[size_t(k)]; }
  bool ButtonEnabled(int k) const { return enabled_[size_t(k)]; }

  void Dispatch(TMessage& m) override;

 protected:
  void Paint() override;

 private:
  // Reads the player's button sets.
  void ReadButtons();

  TWinControl* player_ = nullptr;
  TSkinMP* skinner_ = nullptr;
  TSkinData* skin_data_ = nullptr;
  // Glyphs by look (enabled, disabled, coloured) and button.
  std::array<std::array<std::unique_ptr<TBitmap>, kButtons>, 3> glyphs_;
  std::array<bool, kButtons> visible_{}, enabled_{}, coloured_{};
  int visible_count_ = 0;
  int button_width_ = 0;
  bool mouse_down_ = false;
  int pressed_ = kNone;
};

class TSkinMP : public TSkinControl {
  QS_CLASS(TSkinMP, TSkinControl)

 public:
  explicit TSkinMP(TComponent* owner);
  ~TSkinMP() override;

  void AttachControl(TFormSkinner* form_skinner, TSkinData* skin_data,
                     bool recolour, int kind) override;
  void AfterMessage(TMessage& m) override;
  void RestoreColor() override;
  void SkinChanged() override;
  bool KeepsOwnLook() const override { return false; }
  // The panel goes first, while this skinner still hears of it.
  void BeforeDestruction() override;

  TWMediaPlayer* Panel() const { return panel_; }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void FreePanel();

  TWMediaPlayer* panel_ = nullptr;
};

}  // namespace qs
