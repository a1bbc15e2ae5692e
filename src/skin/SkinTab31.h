// TSkinTab31: the skinner of tab sets, whose tabs hang below their strip.
// It paints the tabs from the skin's "Tabs" strip turned upside down, laid
// as the tab set lays them (from its first shown tab, each its text's width
// plus 9, skipping one that does not fit and trying the next), and leaves
// the tab set's scroll arrows their own look.
#pragma once

#include <memory>
#include <vector>

#include "platform/framework/Bitmap.h"
#include "skin/SkinControl.h"

namespace qs {

class TSkinTab31 : public TSkinControl {
  QS_CLASS(TSkinTab31, TSkinControl)

 public:
  explicit TSkinTab31(TComponent* owner);
  ~TSkinTab31() override;

  void AttachControl(TFormSkinner* form_skinner, TSkinData* skin_data,
                     bool recolour, int kind) override;
  bool BeforeMessage(TMessage& m) override;
  void PaintControl(HDC dc, const RECT& rect) override;
  void SkinChanged() override;
  bool KeepsOwnLook() const override;

  // The tabs the last paint drew, in order.
  const std::vector<int>& DrawnTabs() const { return drawn_; }

 private:
  void BuildImage();

  std::unique_ptr<TBitmap> flipped_ = std::make_unique<TBitmap>();
  std::vector<int> drawn_;
};

}  // namespace qs
