/*
 * Turns font, brush and pen attributes into GDI objects that are built late and cached. A change
 * to an attribute baked into the handle goes through the virtual Changed, which deletes the cached
 * handle before OnChange runs, so a listener that calls Handle gets one made from the new values.
 * The font colour and the pen mode are not baked in and only send the notification. A handle
 * returned by Handle therefore lasts only until the next such change or the object's destruction.
 */
#include "platform/framework/Graphics.h"

#include <cmath>

#include "platform/framework/Bitmap.h"
#include "platform/gdi/WinGdi.h"
#include "platform/user/WinUser.h"

namespace qs {

// System colours have their top bit set and so are negative as TColor. clBtnFace, 0xFF00000F,
// gives index 15 from its low byte. The markers clNone and clDefault are positive and pass through
// unresolved.
COLORREF ColorToRGB(TColor color) {
  if (color < 0) return GetSysColor(color & 0xFF);
  return COLORREF(color);
}

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

// ------------------------------------------------------------------- TFont

// The user interface's face and height (that of DEFAULT_GUI_FONT).
TFont::TFont()
    : name_("\xE5\xAE\x8B\xE4\xBD\x93"),  // 宋体
      height_(-12),
      charset_(DEFAULT_CHARSET) {}

// Frees the handle directly rather than through Changed, so destruction does not fire OnChange.
TFont::~TFont() { FreeHandle(); }

// Height and Size both write height_, so whichever is set last decides it. PixelsPerInch is not
// published.
void TFont::PublishProperties(TPublished<TFont>& p) {
  p.Ordinal("Charset", &TFont::Charset, &TFont::SetCharset);
  p.Ordinal("Color", &TFont::Color, &TFont::SetColor);
  p.Ordinal("Height", &TFont::Height, &TFont::SetHeight);
  p.String("Name", &TFont::Name,
           [](TFont& f, const std::string& n) { f.SetName(n); });
  p.Enumeration("Pitch", kFontPitchNames, &TFont::Pitch, &TFont::SetPitch);
  p.Ordinal("Size", &TFont::Size, &TFont::SetSize);
  p.Set("Style", kFontStyleNames, &TFont::Style, &TFont::SetStyle);
}

void TFont::FreeHandle() {
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
}

// The handle goes first: a listener that draws from OnChange must not be given the old font.
void TFont::Changed() {
  FreeHandle();
  TGraphicsObject::Changed();
}

// Copies the look but keeps this font's own PixelsPerInch. With a source at 96 and height -12 the
// size is 9; a target at 120 gets -(9 * 120 / 72) = -15. A positive cell height keeps its sign,
// because Size is then negative. OnChange fires even if nothing differs.
void TFont::Assign(TPersistent* source) {
  if (auto* f = dynamic_cast<TFont*>(source)) {
    name_ = f->name_;
    // Heights are kept as sizes across resolutions.
    height_ =
        f->pixels_per_inch_ == pixels_per_inch_
            ? f->height_
            : -int(std::lround(double(f->Size()) * pixels_per_inch_ / 72));
    color_ = f->color_;
    style_ = f->style_;
    pitch_ = f->pitch_;
    charset_ = f->charset_;
    Changed();
    return;
  }
  // Reached for a null source as well as for one that is not a TFont.
  TGraphicsObject::Assign(source);
}

HFONT TFont::Handle() {
  if (!handle_) {
    LOGFONTW lf;
    lf.lfHeight = height_;
    lf.lfWeight = style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = style_.Contains(fsItalic);
    lf.lfUnderline = style_.Contains(fsUnderline);
    lf.lfStrikeOut = style_.Contains(fsStrikeOut);
    lf.lfCharSet = charset_;
    lf.lfPitchAndFamily = pitch_ == fpFixed      ? FIXED_PITCH
                          : pitch_ == fpVariable ? VARIABLE_PITCH
                                                 : DEFAULT_PITCH;
    std::u16string face = Utf8ToUtf16(name_);
    // LF_FACESIZE counts the terminator, so a longer name is cut to 31 UTF-16 units.
    if (face.size() >= LF_FACESIZE) face.resize(LF_FACESIZE - 1);
    face.copy(lf.lfFaceName, face.size());
    handle_ = CreateFontIndirectW(&lf);
  }
  return handle_;
}

void TFont::SetHandle(HFONT font) {
  LOGFONTW lf;
  // GetObjectW reports the bytes it wrote; any other count leaves the attributes untouched and
  // sends no notification.
  if (!font || GetObjectW(font, sizeof lf, &lf) != int(sizeof lf)) return;
  std::u16string_view face(lf.lfFaceName);
  face = face.substr(0, face.find(u'\0'));
  name_ = Utf16ToUtf8(face);
  height_ = lf.lfHeight;
  style_ = {};
  // Weights collapse to two: a 600 font comes back as normal, and Handle would then build it with
  // FW_NORMAL.
  if (lf.lfWeight >= FW_BOLD) style_.Include(fsBold);
  if (lf.lfItalic) style_.Include(fsItalic);
  if (lf.lfUnderline) style_.Include(fsUnderline);
  if (lf.lfStrikeOut) style_.Include(fsStrikeOut);
  charset_ = lf.lfCharSet;
  // The low two bits hold the pitch; the family in the upper bits is dropped.
  int pitch = lf.lfPitchAndFamily & 3;
  pitch_ = pitch == FIXED_PITCH      ? fpFixed
           : pitch == VARIABLE_PITCH ? fpVariable
                                     : fpDefault;
  Changed();
}

void TFont::SetName(std::string_view name) {
  // An empty name is ignored, so the previous face stays.
  if (name.empty() || name == name_) return;
  name_ = std::string(name);
  Changed();
}

void TFont::SetHeight(int height) {
  if (height == height_) return;
  height_ = height;
  Changed();
}

int TFont::Size() const {
  return -int(std::lround(double(height_) * 72 / pixels_per_inch_));
}

// The result is negative, meaning character height. At 96 pixels per inch size 10 gives 13.33,
// stored as -13, and Size reads that back as 9.75, rounded to 10.
void TFont::SetSize(int size) {
  SetHeight(-int(std::lround(double(size) * pixels_per_inch_ / 72)));
}

void TFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  // The colour is not part of the handle: only the news goes out.
  TGraphicsObject::Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

void TFont::SetPitch(TFontPitch pitch) {
  if (pitch == pitch_) return;
  pitch_ = pitch;
  Changed();
}

void TFont::SetCharset(TFontCharset charset) {
  if (charset == charset_) return;
  charset_ = charset;
  Changed();
}

// ------------------------------------------------------------------ TBrush

TBrush::~TBrush() { FreeHandle(); }

void TBrush::PublishProperties(TPublished<TBrush>& p) {
  p.Ordinal("Color", &TBrush::Color, &TBrush::SetColor);
  p.Enumeration("Style", kBrushStyleNames, &TBrush::Style, &TBrush::SetStyle);
}

void TBrush::FreeHandle() {
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
}

void TBrush::Changed() {
  FreeHandle();
  TGraphicsObject::Changed();
}

void TBrush::Assign(TPersistent* source) {
  if (auto* b = dynamic_cast<TBrush*>(source)) {
    color_ = b->color_;
    style_ = b->style_;
    // Only the pointer is shared, so the bitmap must outlive its use in both brushes.
    bitmap_ = b->bitmap_;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

HBRUSH TBrush::Handle() {
  if (!handle_) {
    // An empty bitmap counts as none, and the brush falls back to its colour and style.
    if (bitmap_ && !bitmap_->Empty()) {
      handle_ = CreatePatternBrush(bitmap_->Handle());
    } else {
      LOGBRUSH lb{};
      lb.lbColor = ColorToRGB(color_);
      switch (style_) {
        case bsSolid:
          lb.lbStyle = BS_SOLID;
          break;
        case bsClear:
          lb.lbStyle = BS_HOLLOW;
          break;
        default:
          lb.lbStyle = BS_HATCHED;
          // bsHorizontal maps to 0, so bsCross becomes 6 - 2 = 4, which is HS_CROSS.
          lb.lbHatch = ULONG_PTR(style_ - bsHorizontal);  // HS_ order
          break;
      }
      handle_ = CreateBrushIndirect(&lb);
    }
  }
  return handle_;
}

void TBrush::SetColor(TColor color) {
  // On a clear brush even the same colour counts as a change, because setting a colour also makes
  // the brush solid again.
  if (color == color_ && style_ != bsClear) return;
  color_ = color;
  if (style_ == bsClear) style_ = bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

// There is no equality test: setting the same bitmap again rebuilds the pattern from its present
// contents.
void TBrush::SetBitmap(TBitmap* bitmap) {
  bitmap_ = bitmap;
  Changed();
}

// -------------------------------------------------------------------- TPen

int PenModeToRop2(TPenMode mode) {
  // Indexed by TPenMode without a range check, so the order must follow the enum: pmCopy is 4 and
  // picks R2_COPYPEN, pmXor is 14 and picks R2_XORPEN.
  static constexpr int kRop2[] = {
      R2_BLACK,       R2_WHITE,      R2_NOP,         R2_NOT,
      R2_COPYPEN,     R2_NOTCOPYPEN, R2_MERGEPENNOT, R2_MASKPENNOT,
      R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,    R2_NOTMERGEPEN,
      R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,      R2_NOTXORPEN};
  return kRop2[mode];
}

TPen::~TPen() { FreeHandle(); }

void TPen::PublishProperties(TPublished<TPen>& p) {
  p.Ordinal("Color", &TPen::Color, &TPen::SetColor);
  p.Enumeration("Mode", kPenModeNames, &TPen::Mode, &TPen::SetMode);
  p.Enumeration("Style", kPenStyleNames, &TPen::Style, &TPen::SetStyle);
  p.Ordinal("Width", &TPen::Width, &TPen::SetWidth);
}

void TPen::FreeHandle() {
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
}

void TPen::Changed() {
  FreeHandle();
  TGraphicsObject::Changed();
}

void TPen::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TPen*>(source)) {
    color_ = p->color_;
    width_ = p->width_;
    style_ = p->style_;
    mode_ = p->mode_;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

HPEN TPen::Handle() {
  if (!handle_) {
    // Indexed by TPenStyle, so the entries follow that enum; psClear, the sixth, picks PS_NULL.
    static constexpr int kStyles[] = {PS_SOLID,      PS_DASH,       PS_DOT,
                                      PS_DASHDOT,    PS_DASHDOTDOT, PS_NULL,
                                      PS_INSIDEFRAME};
    handle_ = CreatePen(kStyles[style_], width_, ColorToRGB(color_));
  }
  return handle_;
}

void TPen::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed();
}

void TPen::SetWidth(int width) {
  // Negative widths are ignored; 0 is accepted, which GDI draws one pixel wide.
  if (width < 0 || width == width_) return;
  width_ = width;
  Changed();
}

void TPen::SetStyle(TPenStyle style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

void TPen::SetMode(TPenMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  // Calls the base version to keep the handle, since the mode has no part in CreatePen.
  TGraphicsObject::Changed();
}

}  // namespace qs
