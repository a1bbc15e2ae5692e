/*
 * Builds a glyph strip from the skin's check or radio image and stores it in the control through
 * published properties looked up by name. Attaching settles mode_, lets the base class attach and
 * then builds the strip; a skin change builds it again. mode_ decides the source image, the order
 * of the cells and the property that receives them, and unskinning reads it to undo that same
 * property.
 */
#include "skin/SkinObjImage.h"

#include <algorithm>
#include <span>

#include "platform/framework/Bitmap.h"
#include "platform/framework/Properties.h"
#include "platform/framework/SysUtils.h"
#include "platform/gdi/WinGdi.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"

namespace qs {

namespace {

// A strip of cells of `source`'s frames (of `frames`), in the order given;
// a 0 leaves its cell blank (the key colour).
void CutStrip(TBitmap* source, int frames, std::span<const int> order,
              TBitmap* strip) {
  // Keeps the division below valid for a count of 0. A remainder of the width is not used: 100
  // pixels in 3 frames give cells of 33.
  frames = std::max(frames, 1);
  const int w = source->Width() / frames, h = source->Height();
  strip->SetPixelFormat(pf24bit);
  strip->SetSize(w * int(order.size()), h);
  HDC dc = strip->Canvas()->Handle();
  HBRUSH key = CreateSolidBrush(kSkinKeyColor);
  const RECT all{0, 0, strip->Width(), h};
  FillRect(dc, &all, key);
  DeleteObject(key);
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] == 0) continue;
    // A number past the end takes the last frame, so cell 4 asked of a 2-frame image gives frame
    // 2.
    const int k = std::clamp(order[i], 1, frames);
    BitBlt(dc, int(i) * w, 0, w, h, source->Canvas()->Handle(), (k - 1) * w, 0,
           SRCCOPY);
  }
}

}  // namespace

TSkinObjImage::TSkinObjImage(TComponent* owner) : TSkinControl(owner) {}

// mode_ must be set before BuildGlyphs reads it. A call on an attached skinner changes nothing.
void TSkinObjImage::AttachControl(TFormSkinner* form_skinner,
                                  TSkinData* skin_data, bool recolour,
                                  int kind) {
  if (Attached()) return;
  if (SkinnerKind() == TSkinnerKind::ObjImageRadio) {
    mode_ = 2;
  } else if (auto* c = dynamic_cast<TControl*>(Owner());
             c && UpperCase(c->ClassName()).starts_with("TCX")) {
    mode_ = 3;
  } else {
    mode_ = 1;
  }
  TSkinControl::AttachControl(form_skinner, skin_data, recolour, kind);
  BuildGlyphs();
}

void TSkinObjImage::SkinChanged() {
  BuildGlyphs();
  TSkinControl::SkinChanged();
}

void TSkinObjImage::BuildGlyphs() {
  TControl* c = Control();
  if (!c || !SkinData() || !SkinData()->ValidSkin()) return;
  TDataSkinButton& b = SkinData()->Skin().Buttons();
  // The strips are laid out by state: 1 unchecked, 2 checked, 3 and 4
  // the same disabled, 5 grey. Strips of 12 check or 8 radio cells hold
  // their states elsewhere (as the check and radio skinners read them).
  auto check_cell = [&](int state) {
    // In a 12-cell strip state 2 (checked) lies in cell 5 and state 5 (grey) in cell 9; for other
    // counts the state is the cell number.
    static constexpr int k12[] = {0, 1, 5, 4, 8, 9};
    return b.CheckFrame == 12 ? k12[state] : state;
  };
  auto radio_cell = [&](int state) {
    static constexpr int k8[] = {0, 1, 5, 4, 8};
    return b.RadioFrame == 8 ? k8[state] : state;
  };
  TBitmap strip;
  if (mode_ == 2) {
    if (b.RadioMap->Empty()) return;
    const int order[] = {radio_cell(1), radio_cell(2), radio_cell(1),
                         radio_cell(2), radio_cell(3), radio_cell(4)};
    CutStrip(b.RadioMap.get(), b.RadioFrame, order, &strip);
  } else {
    if (b.CheckMap->Empty()) return;
    // Without a grey cell g is 0 and stays blank. Passing 5 on would let CutStrip clamp it, in a
    // 4-frame image to the disabled checked box.
    const bool grey = b.CheckFrame == 5 || b.CheckFrame == 12;
    // This c is a cell number and hides the control pointer c until the block ends.
    const int u = check_cell(1), c = check_cell(2),
              g = grey ? check_cell(5) : 0;
    if (mode_ == 1) {
      // From 12 frames this gives 1 5 9, 1 5 9, 4 8 9; from 4 frames 1 2 0, 1 2 0, 3 4 0.
      const int order[] = {u, c, g, u, c, g, check_cell(3), check_cell(4), g};
      CutStrip(b.CheckMap.get(), b.CheckFrame, order, &strip);
    } else {
      const int order[] = {u, c, g, u, c, g};
      CutStrip(b.CheckMap.get(), b.CheckFrame, order, &strip);
    }
  }
  if (mode_ == 3) {
    if (TObject* props = GetObjectProp(*c, "Properties"))
      if (auto* glyph = dynamic_cast<TBitmap*>(
              GetObjectProp(*props, "Glyph", TBitmap::StaticClass())))
        glyph->Assign(&strip);
    return;
  }
  auto* glyphs = dynamic_cast<TBitmap*>(
      GetObjectProp(*c, "CustomGlyphs", TBitmap::StaticClass()));
  if (!glyphs) return;
  glyphs->Assign(&strip);
  // 16711935 is 0xFF00FF, magenta, passed as text because the property is set by name.
  SetPropValue(*c, "transparentcolor", "16711935");
  // Off and on again, so that the control takes the new glyphs.
  SetPropValue(*c, "UseCustomGlyphs", "false");
  SetPropValue(*c, "UseCustomGlyphs", "true");
}

void TSkinObjImage::RestoreColor() {
  TSkinControl::RestoreColor();
  TControl* c = Control();
  // A control already being destroyed must not have its properties written.
  if (!c || c->ComponentState().Contains(csDestroying)) return;
  if (mode_ == 3) {
    if (TObject* props = GetObjectProp(*c, "Properties"))
      if (auto* glyph = dynamic_cast<TBitmap*>(
              GetObjectProp(*props, "Glyph", TBitmap::StaticClass())))
        glyph->Assign(nullptr);
    return;
  }
  SetPropValue(*c, "UseCustomGlyphs", "false");
}

}  // namespace qs
