// Image check boxes: controls of other libraries that draw themselves from
// a glyph strip get one cut from the skin's check or radio image through
// their published properties, a new one when the skin changes, and their
// own glyphs back when the form is unskinned.
#include <gtest/gtest.h>

#include "SkinFormSupport.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/Canvas.h"
#include "platform/framework/Controls.h"
#include "skin/SkinObjImage.h"

namespace qs {

// A check box of another library: it draws itself from CustomGlyphs while
// UseCustomGlyphs is on, and counts how often it was switched on.
class TRzCheckBox : public TCustomControl {
  QS_CLASS(TRzCheckBox, TCustomControl)
 public:
  explicit TRzCheckBox(TComponent* owner) : TCustomControl(owner) {}
  TBitmap* CustomGlyphs() { return &glyphs_; }
  bool UseCustomGlyphs() const { return use_; }
  void SetUseCustomGlyphs(bool v) {
    if (v && !use_) ++switched_on_;
    use_ = v;
  }
  TColor TransparentColor() const { return transparent_; }
  void SetTransparentColor(TColor c) { transparent_ = c; }
  int SwitchedOn() const { return switched_on_; }

 private:
  static void PublishProperties(TPublished<TRzCheckBox>& p) {
    p.Object("CustomGlyphs", &TRzCheckBox::CustomGlyphs);
    p.Boolean("UseCustomGlyphs", &TRzCheckBox::UseCustomGlyphs,
              &TRzCheckBox::SetUseCustomGlyphs);
    p.Ordinal("TransparentColor", &TRzCheckBox::TransparentColor,
              &TRzCheckBox::SetTransparentColor);
  }
  TBitmap glyphs_;
  bool use_ = false;
  TColor transparent_ = clNone;
  int switched_on_ = 0;
};

class TRzRadioButton : public TRzCheckBox {
  QS_CLASS(TRzRadioButton, TRzCheckBox)
 public:
  explicit TRzRadioButton(TComponent* owner) : TRzCheckBox(owner) {}
};

namespace {

using namespace fixture;

constexpr int kCell = 13;

// Check cell k (from 1) is base + k; radio cells 0x0000A0 + k.
std::vector<uint8_t> GlyphSkin(uint32_t check_base, int check_cells) {
  std::vector<uint32_t> check, radio;
  for (int k = 1; k <= check_cells; ++k) check.push_back(check_base + k);
  for (int k = 1; k <= 4; ++k) radio.push_back(0x0000A0 + k);
  return FixtureSkin("[Buttons]\r\nCheckButton=check.bmp\r\nCheckButtonFrame=" +
                         std::to_string(check_cells) +
                         "\r\nRadioButton=radio.bmp\r\nRadioButtonFrame=4\r\n",
                     {{"check.bmp", FlatStrip(kCell, kCell, check)},
                      {"radio.bmp", FlatStrip(kCell, kCell, radio)}});
}

// The colour of each cell of a strip, as 0x00RRGGBB (0xFF00FF blank).
std::vector<uint32_t> CellColours(TBitmap* strip) {
  std::vector<uint32_t> v;
  for (int x = kCell / 2; x < strip->Width(); x += kCell) {
    const uint32_t c = uint32_t(ColorToRGB(strip->Canvas()->Pixels(x, 5)));
    v.push_back((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
  }
  return v;
}

class SkinObjImageTest : public SkinFormTest {
 protected:
  void Make(std::span<const uint8_t> skin) {
    form_ = SkinnedForm(skin, [this](TForm* f, TSkinData*) {
      check_ = new TRzCheckBox(f);
      check_->SetParent(f);
      check_->SetBounds(20, 20, 100, 20);
      radio_ = new TRzRadioButton(f);
      radio_->SetParent(f);
      radio_->SetBounds(20, 50, 100, 20);
    });
    ShowSkinned(form_);
  }

  TForm* form_ = nullptr;
  TRzCheckBox* check_ = nullptr;
  TRzRadioButton* radio_ = nullptr;
};

TEST_F(SkinObjImageTest, StripsAreCutRebuiltOnSkinChangeAndDroppedOnUnskin) {
  std::vector<uint8_t> first = GlyphSkin(0x00A000, 5);
  Make(first);
  auto* s = dynamic_cast<TSkinObjImage*>(
      SkinnerOf(form_->Handle())->FindSkinControl(check_));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Mode(), 1);
  EXPECT_TRUE(check_->UseCustomGlyphs());
  EXPECT_EQ(check_->TransparentColor(), TColor(0xFF00FF));
  EXPECT_EQ(check_->CustomGlyphs()->Height(), kCell);
  EXPECT_EQ(CellColours(check_->CustomGlyphs()),
            (std::vector<uint32_t>{0xA001, 0xA002, 0xA005, 0xA001, 0xA002,
                                   0xA005, 0xA003, 0xA004, 0xA005}));
  EXPECT_EQ(CellColours(radio_->CustomGlyphs()),
            (std::vector<uint32_t>{0xA1, 0xA2, 0xA1, 0xA2, 0xA3, 0xA4}));
  const int switched = check_->SwitchedOn();

  // Another skin, whose check image has 4 cells: a new strip, with the
  // fifth-frame cells left blank.
  ReadStoredProperty(*data_, "SkinStream", StreamValue(GlyphSkin(0xC00000, 4)));
  data_->ApplySkin();
  hl().Run(300);
  EXPECT_EQ(
      CellColours(check_->CustomGlyphs()),
      (std::vector<uint32_t>{0xC00001, 0xC00002, 0xFF00FF, 0xC00001, 0xC00002,
                             0xFF00FF, 0xC00003, 0xC00004, 0xFF00FF}));
  EXPECT_GT(check_->SwitchedOn(), switched);
  EXPECT_TRUE(check_->UseCustomGlyphs());

  // Strips of 12 check and 8 radio cells hold their states in rows of
  // four looks: the glyphs take the states' cells.
  {
    std::vector<uint32_t> check, radio;
    for (int k = 1; k <= 12; ++k) check.push_back(0xB00000 + k);
    for (int k = 1; k <= 8; ++k) radio.push_back(0x0000B0 + k);
    ReadStoredProperty(
        *data_, "SkinStream",
        StreamValue(FixtureSkin(
            "[Buttons]\r\nCheckButton=check.bmp\r\nCheckButtonFrame=12\r\n"
            "RadioButton=radio.bmp\r\nRadioButtonFrame=8\r\n",
            {{"check.bmp", FlatStrip(kCell, kCell, check)},
             {"radio.bmp", FlatStrip(kCell, kCell, radio)}})));
    data_->ApplySkin();
    hl().Run(300);
    EXPECT_EQ(
        CellColours(check_->CustomGlyphs()),
        (std::vector<uint32_t>{0xB00001, 0xB00005, 0xB00009, 0xB00001, 0xB00005,
                               0xB00009, 0xB00004, 0xB00008, 0xB00009}));
    EXPECT_EQ(CellColours(radio_->CustomGlyphs()),
              (std::vector<uint32_t>{0xB1, 0xB5, 0xB1, 0xB5, 0xB4, 0xB8}));
  }

  // Unskinned: the controls' own glyphs again.
  data_->SetActive(false);
  hl().Run(300);
  EXPECT_FALSE(check_->UseCustomGlyphs());
  EXPECT_FALSE(radio_->UseCustomGlyphs());
}

}  // namespace
}  // namespace qs
