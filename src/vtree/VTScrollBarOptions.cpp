/*
 * Setters keep the stored scroll bar options in range and rebuild the owner's window only when
 * visibility or the set of bars really changes; step sizes and style are just stored. Assign runs
 * through the same setters.
 */
#include "vtree/VTScrollBarOptions.h"

#include <algorithm>

#include "vtree/VirtualTree.h"

namespace qs {

namespace {
TVTScrollIncrement ClampIncrement(int value) {
  // Clamping comes before the narrowing cast: 0 becomes 1 and 70000 becomes 10000, where casting
  // first would wrap it to 4464.
  return static_cast<TVTScrollIncrement>(std::clamp(value, 1, 10000));
}
}  // namespace

void TScrollBarOptions::RecreateOwner() {
  // Without an owner or a window handle, or during loading, the new value is only stored.
  if (owner_ && owner_->HandleAllocated() &&
      !owner_->ComponentState().Contains(csLoading))
    owner_->RecreateWnd();
}

void TScrollBarOptions::SetAlwaysVisible(bool value) {
  if (value == always_visible_) return;
  always_visible_ = value;
  RecreateOwner();
}

void TScrollBarOptions::SetScrollBars(TScrollStyle value) {
  if (value == scroll_bars_) return;
  scroll_bars_ = value;
  RecreateOwner();
}

void TScrollBarOptions::SetScrollBarStyle(TScrollBarStyle value) {
  if (value != sbmRegular && owner_)
    owner_->Assertion(
        "Flat scrollbars styles are disabled. Enable UseFlatScrollbars in "
        "VTConfig.inc forflat scrollbar support.");
  scroll_bar_style_ = value;
}

void TScrollBarOptions::SetHorizontalIncrement(int value) {
  horizontal_increment_ = ClampIncrement(value);
}

void TScrollBarOptions::SetVerticalIncrement(int value) {
  vertical_increment_ = ClampIncrement(value);
}

void TScrollBarOptions::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TScrollBarOptions*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  // With both values different, an allocated window is rebuilt twice; owner_ is not copied.
  SetAlwaysVisible(other->always_visible_);
  SetHorizontalIncrement(other->horizontal_increment_);
  SetScrollBars(other->scroll_bars_);
  SetScrollBarStyle(other->scroll_bar_style_);
  SetVerticalIncrement(other->vertical_increment_);
}

TPersistent* TScrollBarOptions::GetOwner() { return owner_; }

}  // namespace qs
