// Colours and the graphics objects a canvas draws with: TFont, TBrush and
// TPen. Each keeps its attributes and makes its drawing handle on first use;
// a change drops the handle and fires OnChange.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/WinTypes.h"
#include "platform/framework/Persistent.h"
#include "platform/framework/Sets.h"

namespace qs {

// 0x00BBGGRR, or a system colour: 0xFF000000 with its COLOR_ index in the low
// byte. clNone and clDefault are markers, resolved by whoever reads them.
using TColor = int32_t;

// The system values do not fit a positive int32_t. The cast wraps them below zero, 0xFF000005 to
// -16777211, and ColorToRGB relies on that sign to tell them from plain colours.
inline constexpr TColor TColorOf(uint32_t value) { return TColor(value); }
inline constexpr TColor clSystemColor = TColorOf(0xFF000000);

// Each low byte from here to clMenuBar must equal the matching COLOR_ index, because ColorToRGB
// passes it straight to GetSysColor. Index 0 makes this one equal to clSystemColor.
inline constexpr TColor clScrollBar = TColorOf(0xFF000000);
inline constexpr TColor clBackground = TColorOf(0xFF000001);
inline constexpr TColor clActiveCaption = TColorOf(0xFF000002);
inline constexpr TColor clInactiveCaption = TColorOf(0xFF000003);
inline constexpr TColor clMenu = TColorOf(0xFF000004);
inline constexpr TColor clWindow = TColorOf(0xFF000005);
inline constexpr TColor clWindowFrame = TColorOf(0xFF000006);
inline constexpr TColor clMenuText = TColorOf(0xFF000007);
inline constexpr TColor clWindowText = TColorOf(0xFF000008);
inline constexpr TColor clCaptionText = TColorOf(0xFF000009);
inline constexpr TColor clActiveBorder = TColorOf(0xFF00000A);
inline constexpr TColor clInactiveBorder = TColorOf(0xFF00000B);
inline constexpr TColor clAppWorkSpace = TColorOf(0xFF00000C);
inline constexpr TColor clHighlight = TColorOf(0xFF00000D);
inline constexpr TColor clHighlightText = TColorOf(0xFF00000E);
inline constexpr TColor clBtnFace = TColorOf(0xFF00000F);
inline constexpr TColor clBtnShadow = TColorOf(0xFF000010);
inline constexpr TColor clGrayText = TColorOf(0xFF000011);
inline constexpr TColor clBtnText = TColorOf(0xFF000012);
inline constexpr TColor clInactiveCaptionText = TColorOf(0xFF000013);
inline constexpr TColor clBtnHighlight = TColorOf(0xFF000014);
inline constexpr TColor cl3DDkShadow = TColorOf(0xFF000015);
inline constexpr TColor cl3DLight = TColorOf(0xFF000016);
inline constexpr TColor clInfoText = TColorOf(0xFF000017);
inline constexpr TColor clInfoBk = TColorOf(0xFF000018);
// The run jumps from 0x18 to 0x1A, so these values cannot be generated by simply counting on.
inline constexpr TColor clHotLight = TColorOf(0xFF00001A);
inline constexpr TColor clGradientActiveCaption = TColorOf(0xFF00001B);
inline constexpr TColor clGradientInactiveCaption = TColorOf(0xFF00001C);
inline constexpr TColor clMenuHighlight = TColorOf(0xFF00001D);
inline constexpr TColor clMenuBar = TColorOf(0xFF00001E);

// Plain colours have red in the lowest byte, the reverse of web notation: clRed is 0x0000FF and
// clBlue is 0xFF0000.
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
// Same value as clSilver, as clDkGray is the same as clGray; code that maps a value back to a name
// cannot tell them apart.
inline constexpr TColor clLtGray = 0xC0C0C0;
inline constexpr TColor clDkGray = 0x808080;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor clCream = 0xF0FBFF;
inline constexpr TColor clMedGray = 0xA4A0A0;
// Both markers lie above the 24-bit colour range yet stay positive, so they match neither a plain
// nor a system colour. Test for them before calling ColorToRGB.
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// A system colour resolved to its current value; any other colour as it is.
COLORREF ColorToRGB(TColor color);

// Common base that gives the drawing objects one change notification, whatever attribute was
// altered.
class TGraphicsObject : public TPersistent {
  QS_CLASS(TGraphicsObject, TPersistent)

 public:
  // Called synchronously from within the setter, after the new value has been stored. It may be
  // left empty.
  TEventSlot<TNotifyEvent> OnChange;

 protected:
  // An override that caches something must drop it before calling this version, which only fires
  // OnChange.
  virtual void Changed();
};

// The enumerators and kFontStyleNames must keep the same order, since the names are published for
// this set.
enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
inline constexpr std::string_view kFontStyleNames[] = {
    "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
// The values differ from the GDI ones: fpVariable is 1 and fpFixed 2, while FIXED_PITCH is 1 and
// VARIABLE_PITCH 2. Convert by name, as Handle and SetHandle do, not by cast.
enum TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };
inline constexpr std::string_view kFontPitchNames[] = {"fpDefault",
                                                       "fpVariable", "fpFixed"};
using TFontCharset = uint8_t;

// A font described by UTF-8 face name, height, style, pitch and charset, plus a text colour that
// the GDI font does not carry.
class TFont : public TGraphicsObject {
  QS_CLASS(TFont, TGraphicsObject)

 public:
  TFont();
  ~TFont() override;

  void Assign(TPersistent* source) override;

  // The font handle, made on first use and owned by the font.
  HFONT Handle();
  // Takes the attributes of `font` (the font itself stays the caller's).
  void SetHandle(HFONT font);

  const std::string& Name() const { return name_; }
  void SetName(std::string_view name);
  // Negative: character height in pixels; positive: cell height.
  int Height() const { return height_; }
  void SetHeight(int height);
  // Points at PixelsPerInch: -Height * 72 / PixelsPerInch, rounded.
  int Size() const;
  // Converts with the current PixelsPerInch, so set that first when both change.
  void SetSize(int size);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch pitch);
  TFontCharset Charset() const { return charset_; }
  void SetCharset(TFontCharset charset);
  int PixelsPerInch() const { return pixels_per_inch_; }
  // Changes only the scale between Height and Size: a height of -12 is size 9 at 96 and size 6 at
  // 144. The handle depends on the height alone, so it is kept and OnChange does not fire.
  void SetPixelsPerInch(int ppi) { pixels_per_inch_ = ppi; }

 protected:
  void Changed() override;

 private:
  static void PublishProperties(TPublished<TFont>& p);
  void FreeHandle();

  std::string name_;
  // The stored measure; Size is derived from it on each call, so rounding happens there and not
  // here.
  int height_;
  TColor color_ = clWindowText;
  TFontStyles style_;
  TFontPitch pitch_ = fpDefault;
  TFontCharset charset_;
  int pixels_per_inch_ = 96;
  // Null until Handle is called and again after each change that affects the GDI font.
  HFONT handle_ = nullptr;
};

// The hatch styles from bsHorizontal on must stay contiguous and in HS_ order, because Handle
// derives the hatch by subtraction. kBrushStyleNames follows the same order.
enum TBrushStyle : uint8_t {
  bsSolid,
  bsClear,
  bsHorizontal,
  bsVertical,
  bsFDiagonal,
  bsBDiagonal,
  bsCross,
  bsDiagCross,
};
inline constexpr std::string_view kBrushStyleNames[] = {
    "bsSolid",     "bsClear",     "bsHorizontal", "bsVertical",
    "bsFDiagonal", "bsBDiagonal", "bsCross",      "bsDiagCross"};

class TBitmap;

// Fills with a bitmap pattern, a solid colour, a hatch or nothing. A bitmap that is set and not
// empty wins over the rest.
class TBrush : public TGraphicsObject {
  QS_CLASS(TBrush, TGraphicsObject)

 public:
  TBrush() = default;
  ~TBrush() override;

  void Assign(TPersistent* source) override;
  HBRUSH Handle();

  TColor Color() const { return color_; }
  // Also turns a clear brush solid, so to get a clear brush with a given colour, set the colour
  // first and the style after it.
  void SetColor(TColor color);
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle style);
  // A pattern bitmap (not owned; the caller keeps it alive while it is set).
  // While set it replaces the colour and style.
  TBitmap* Bitmap() const { return bitmap_; }
  // Null returns the brush to its colour and style, which are kept while a bitmap is set.
  void SetBitmap(TBitmap* bitmap);

 protected:
  void Changed() override;

 private:
  static void PublishProperties(TPublished<TBrush>& p);
  void FreeHandle();

  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
  TBitmap* bitmap_ = nullptr;
  HBRUSH handle_ = nullptr;
};

// Used as an index into the PS_ table in TPen::Handle and paired with kPenStyleNames; a new style
// needs an entry in both at the same position.
enum TPenStyle : uint8_t {
  psSolid,
  psDash,
  psDot,
  psDashDot,
  psDashDotDot,
  psClear,
  psInsideFrame,
};
inline constexpr std::string_view kPenStyleNames[] = {
    "psSolid",      "psDash",  "psDot",        "psDashDot",
    "psDashDotDot", "psClear", "psInsideFrame"};
// The order is the pen mode's own and not that of the R2_ constants, so a mode must go through
// PenModeToRop2. pmCopy is 4 here, while R2_COPYPEN is 13.
enum TPenMode : uint8_t {
  pmBlack,
  pmWhite,
  pmNop,
  pmNot,
  pmCopy,
  pmNotCopy,
  pmMergePenNot,
  pmMaskPenNot,
  pmMergeNotPen,
  pmMaskNotPen,
  pmMerge,
  pmNotMerge,
  pmMask,
  pmNotMask,
  pmXor,
  pmNotXor,
};
inline constexpr std::string_view kPenModeNames[] = {
    "pmBlack",       "pmWhite",      "pmNop",         "pmNot",
    "pmCopy",        "pmNotCopy",    "pmMergePenNot", "pmMaskPenNot",
    "pmMergeNotPen", "pmMaskNotPen", "pmMerge",       "pmNotMerge",
    "pmMask",        "pmNotMask",    "pmXor",         "pmNotXor"};
// The R2_ drawing mode of a pen mode.
int PenModeToRop2(TPenMode mode);

// Colour, width and style make up the GDI pen; the mode travels beside it and must be applied
// separately when drawing.
class TPen : public TGraphicsObject {
  QS_CLASS(TPen, TGraphicsObject)

 public:
  TPen() = default;
  ~TPen() override;

  void Assign(TPersistent* source) override;
  HPEN Handle();

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  int Width() const { return width_; }
  // A negative width leaves the pen as it was and does not fire OnChange.
  void SetWidth(int width);
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle style);
  // Applied by the canvas (SetROP2), not part of the handle.
  TPenMode Mode() const { return mode_; }
  void SetMode(TPenMode mode);

 protected:
  void Changed() override;

 private:
  static void PublishProperties(TPublished<TPen>& p);
  void FreeHandle();

  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = psSolid;
  TPenMode mode_ = pmCopy;
  // Owned by the pen and deleted on a change of colour, width or style, but not of mode.
  HPEN handle_ = nullptr;
};

}  // namespace qs
