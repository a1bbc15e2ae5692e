// TSkinObjImage: check boxes and radio buttons of control libraries that
// draw themselves from a glyph strip of their own. The skinner paints
// nothing: it cuts such a strip from the skin's check or radio image and
// hands it to the control through the control's published properties
// ("CustomGlyphs" with "transparentcolor" and "UseCustomGlyphs", or the
// "Glyph" of its "Properties" object). A new skin gives a new strip;
// unskinning switches the control's own glyphs back on.
#pragma once

#include "skin/SkinControl.h"

namespace qs {

class TSkinObjImage : public TSkinControl {
  QS_CLASS(TSkinObjImage, TSkinControl)

 public:
  explicit TSkinObjImage(TComponent* owner);

  void AttachControl(TFormSkinner* form_skinner, TSkinData* skin_data,
                     bool recolour, int kind) override;
  void RestoreColor() override;
  void SkinChanged() override;

  // 1 check box with custom glyphs, 2 radio button with custom glyphs,
  // 3 check box whose glyph lies in its "Properties" object.
  int Mode() const { return mode_; }

 private:
  void BuildGlyphs();

  int mode_ = 1;
};

}  // namespace qs
