// TMediaPlayer: the row of media buttons (play, pause, stop, next, previous,
// step, back, record, eject). Which buttons show, which can be pressed and
// which are drawn in colour are sets; the visible ones share the width in
// equal cells, left to right in button order. There is no media device
// behind it: a click is reported through OnClick and nothing plays.
#pragma once

#include <functional>
#include <string_view>

#include "platform/framework/Controls.h"
#include "platform/framework/Sets.h"

namespace qs {

// Scoped: the up-down's buttons are named btNext and btPrev too.
enum class TMPBtnType {
  btPlay,
  btPause,
  btStop,
  btNext,
  btPrev,
  btStep,
  btBack,
  btRecord,
  btEject
};
inline constexpr int kMPButtonCount = 9;
inline constexpr std::string_view kMPBtnTypeNames[] = {
    "btPlay", "btPause", "btStop",   "btNext", "btPrev",
    "btStep", "btBack",  "btRecord", "btEject"};
using TButtonSet = TSet<TMPBtnType>;
inline constexpr TButtonSet kAllMPButtons = TButtonSet::FromBits(0x1FF);

// The colour of `button` in the coloured look.
TColor MPButtonColour(TMPBtnType button);
// The symbol of `button` (a triangle for play, two bars for pause ...) in
// the canvas's brush and pen, in a square of side `size` at (x, y).
void DrawMPButtonSymbol(TCanvas* canvas, TMPBtnType button, int x, int y,
                        int size);

// A button was clicked; `do_default` false keeps the player from acting.
using TMPNotifyEvent =
    std::function<void(TObject* sender, TMPBtnType button, bool& do_default)>;

class TMediaPlayer : public TCustomControl {
  QS_CLASS(TMediaPlayer, TCustomControl)
 public:
  explicit TMediaPlayer(TComponent* owner);
  ~TMediaPlayer() override;

  TButtonSet VisibleButtons() const { return visible_; }
  void SetVisibleButtons(TButtonSet v);
  TButtonSet EnabledButtons() const { return enabled_buttons_; }
  void SetEnabledButtons(TButtonSet v);
  TButtonSet ColoredButtons() const { return colored_; }
  void SetColoredButtons(TButtonSet v);

  // The visible buttons' cells: the client width divided by their count.
  int ButtonWidth() const;
  // The visible button under client x, or -1.
  int ButtonAt(int x) const;
  // The cell of a visible button (empty for a hidden one).
  RECT ButtonRect(TMPBtnType button) const;
  // The button held down by the mouse, or -1.
  int PressedButton() const { return pressed_; }

  // Hides TControl::OnClick: a player's click names its button.
  TMPNotifyEvent OnClick;

  void Dispatch(TMessage& m) override;

 protected:
  void Paint() override;

 private:
  static void PublishProperties(TPublished<TMediaPlayer>& p);
  int VisibleCount() const;

  TButtonSet visible_ = kAllMPButtons;
  TButtonSet enabled_buttons_ = kAllMPButtons;
  TButtonSet colored_ = kAllMPButtons;
  int pressed_ = -1;
};

}  // namespace qs
