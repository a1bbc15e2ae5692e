// How a tree shows its scroll bars and how far one step of a bar's arrows
// scrolls.
#pragma once

#include <cstdint>

#include "platform/framework/Persistent.h"
#include "platform/framework/StdCtrls.h"

namespace qs {

class TBaseVirtualTree;

enum TScrollBarStyle { sbmRegular, sbmFlat, sbm3D };
// Pixels of one arrow step: 1 to 10000.
using TVTScrollIncrement = uint16_t;

class TScrollBarOptions : public TPersistent {
  QS_CLASS(TScrollBarOptions, TPersistent)

 public:
  explicit TScrollBarOptions(TBaseVirtualTree* owner) : owner_(owner) {}

  // A bar that is allowed stays shown, disabled while there is nothing to
  // scroll. Changing it makes the tree's window again.
  bool AlwaysVisible() const { return always_visible_; }
  void SetAlwaysVisible(bool value);
  // The bars the tree may show; ssNone shows none whatever the ranges.
  // Changing it makes the tree's window again.
  TScrollStyle ScrollBars() const { return scroll_bars_; }
  void SetScrollBars(TScrollStyle value);
  bool Horizontal() const {
    return scroll_bars_ == ssHorizontal || scroll_bars_ == ssBoth;
  }
  bool Vertical() const {
    return scroll_bars_ == ssVertical || scroll_bars_ == ssBoth;
  }
  // Only sbmRegular is supported; another value is reported and stored.
  TScrollBarStyle ScrollBarStyle() const { return scroll_bar_style_; }
  void SetScrollBarStyle(TScrollBarStyle value);
  TVTScrollIncrement HorizontalIncrement() const {
    return horizontal_increment_;
  }
  void SetHorizontalIncrement(int value);
  TVTScrollIncrement VerticalIncrement() const { return vertical_increment_; }
  void SetVerticalIncrement(int value);

  void Assign(TPersistent* source) override;
  TPersistent* GetOwner() override;
  TBaseVirtualTree* Owner() const { return owner_; }

 private:
  // The tree's window takes the new bar styles.
  void RecreateOwner();

  TBaseVirtualTree* owner_;
  bool always_visible_ = false;
  TScrollStyle scroll_bars_ = ssBoth;
  TScrollBarStyle scroll_bar_style_ = sbmRegular;
  TVTScrollIncrement horizontal_increment_ = 20;
  TVTScrollIncrement vertical_increment_ = 20;
};

}  // namespace qs
