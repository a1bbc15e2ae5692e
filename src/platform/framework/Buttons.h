// Buttons that carry a glyph beside their caption: TBitBtn, a push button
// with a bitmap (or an image-list image), and TSpeedButton, a window-less
// button for tool strips that can stay down and work in groups.
//
// A glyph bitmap holds NumGlyphs equal cells side by side: up, disabled,
// clicked and (speed buttons) down. A missing cell falls back to the first.
// The glyph's transparent colour is its bottom-left pixel.
//
// Both place the glyph and the caption by Layout, Margin and Spacing the
// same way (ButtonGlyphLayout): a Margin of -1 centres the pair, a Spacing
// of -1 spreads the free room evenly.
#pragma once

#include <memory>
#include <string_view>

#include "platform/framework/Bitmap.h"
#include "platform/framework/Controls.h"
#include "platform/framework/ImageList.h"
#include "platform/framework/StdCtrls.h"

namespace qs {

// Where a glyph and a caption go inside a button's face.
struct TButtonGlyphPlace {
  POINT glyph{};  // top-left of the glyph
  RECT text{};    // the caption's box (its measured size)
};

// Places a glyph of `glyph` size and a caption of `text` size in `face` by
// `layout`. `margin` is the gap from the face's edge to the glyph along the
// layout direction (-1: centred); `spacing` the gap between glyph and
// caption (-1: the free room split evenly). `centred` (the caption aligned
// to the centre) centres the pair whatever the margin. Across the layout
// direction each part is centred on its own.
TButtonGlyphPlace ButtonGlyphLayout(const RECT& face, SIZE glyph, SIZE text,
                                    TButtonLayout layout, int margin,
                                    int spacing, bool centred = false);

// Cell `index` (from 1; the first when the glyph holds fewer) of a glyph
// of `num_glyphs` cells, as a bitmap of its own keeping the glyph's
// transparent colour and transparency.
std::unique_ptr<TBitmap> GlyphCell(TBitmap* glyph, int num_glyphs, int index);

// The glyph and its cells, shared by both buttons.
class TButtonGlyph {
 public:
  TBitmap* Glyph() { return &glyph_; }
  void SetGlyph(TBitmap* glyph);
  int NumGlyphs() const { return num_glyphs_; }
  // Taken into 1..4.
  void SetNumGlyphs(int n);
  // The size of one cell (0 x 0 without a glyph).
  SIZE CellSize() const;

 private:
  TBitmap glyph_;
  int num_glyphs_ = 1;
};

class TBitBtn : public TButton {
  QS_CLASS(TBitBtn, TButton)
 public:
  explicit TBitBtn(TComponent* owner);
  ~TBitBtn() override;

  TBitmap* Glyph() { return glyph_.Glyph(); }
  void SetGlyph(TBitmap* glyph);
  int NumGlyphs() const { return glyph_.NumGlyphs(); }
  void SetNumGlyphs(int n);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout v);
  int Margin() const { return margin_; }
  void SetMargin(int v);
  int Spacing() const { return spacing_; }
  void SetSpacing(int v);
  // An image of a list in place of a glyph.
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* images);
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int v);
  int DisabledIndex() const { return disabled_index_; }
  void SetDisabledIndex(int v);

  void Dispatch(TMessage& m) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  static void PublishProperties(TPublished<TBitBtn>& p);
  void Changed();
  void DrawFace(const DRAWITEMSTRUCT& di);

  TButtonGlyph glyph_;
  TButtonLayout layout_ = blGlyphLeft;
  int margin_ = -1;
  int spacing_ = 4;
  TCustomImageList* images_ = nullptr;
  int image_index_ = -1;
  int disabled_index_ = -1;
};

class TSpeedButton : public TGraphicControl {
  QS_CLASS(TSpeedButton, TGraphicControl)
 public:
  explicit TSpeedButton(TComponent* owner);
  ~TSpeedButton() override;

  TBitmap* Glyph() { return glyph_.Glyph(); }
  void SetGlyph(TBitmap* glyph);
  int NumGlyphs() const { return glyph_.NumGlyphs(); }
  void SetNumGlyphs(int n);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout v);
  int Margin() const { return margin_; }
  void SetMargin(int v);
  int Spacing() const { return spacing_; }
  void SetSpacing(int v);
  // Buttons of one parent with the same non-zero GroupIndex work as a
  // group: at most one of them is down. With GroupIndex 0 a button never
  // stays down.
  int GroupIndex() const { return group_index_; }
  void SetGroupIndex(int v);
  bool Down() const { return down_; }
  void SetDown(bool v);
  // The down button of a group goes up again when clicked.
  bool AllowAllUp() const { return allow_all_up_; }
  void SetAllowAllUp(bool v);
  // No frame until the mouse is over the button (or it is down).
  bool Flat() const { return flat_; }
  void SetFlat(bool v);
  // The mouse is over the button; it is being pressed.
  bool MouseInControl() const { return mouse_in_; }
  bool Pressed() const { return pressed_; }

  void Dispatch(TMessage& m) override;

 protected:
  void Paint() override;

 private:
  static void PublishProperties(TPublished<TSpeedButton>& p);
  // The other buttons of the group go up.
  void GroupChanged();

  TButtonGlyph glyph_;
  TButtonLayout layout_ = blGlyphLeft;
  int margin_ = -1;
  int spacing_ = 4;
  int group_index_ = 0;
  bool down_ = false;
  bool allow_all_up_ = false;
  bool flat_ = false;
  bool mouse_in_ = false;
  bool pressed_ = false;
};

}  // namespace qs
