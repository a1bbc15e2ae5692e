// Fonts and text output: fontconfig resolution, FreeType sizing and glyph
// rendering with a per-instance cache, CreateFont*, TextOut/ExtTextOut,
// extents and metrics.
#include "platform/gdi/Font.h"

#include <fontconfig/fontconfig.h>

#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/CodePage.h"
#include "platform/gdi/GdiObjects.h"

namespace qs {

namespace {

// Get() matches this family for each new instance, whatever was asked for: it is the primary face
// when WantsCjk says so, and otherwise the fallback for characters the Latin face lacks.
constexpr const char* kCjkFamily = "WenQuanYi Micro Hei";

// Folds ASCII letters only. Bytes of 0x80 and above pass through unchanged, so UTF-8 sequences
// stay intact and WantsCjk can still detect them afterwards.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Rounds FreeType's 26.6 fixed point (64 units to a pixel) to the nearest whole pixel: 95 gives 1,
// 96 gives 2.
int Round26(FT_Pos v) { return int((v + 32) >> 6); }

}  // namespace

// The scan stops at LF_FACESIZE, so a name that fills the whole array with no terminator is still
// read within bounds.
std::string FaceNameUtf8(const char16_t* face) {
  size_t n = 0;
  while (n < LF_FACESIZE && face[n]) ++n;
  return Utf16ToUtf8(std::u16string_view(face, n));
}

// Joins surrogate pairs into single code points. A surrogate without its partner is passed through
// as it stands, so no input is dropped.
std::u32string ToCodePoints(std::u16string_view t) {
  std::u32string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    char32_t c = t[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < t.size() && t[i + 1] >= 0xDC00 &&
        t[i + 1] < 0xE000) {
      // For D83D DE00: 0x3D << 10 is 0xF400, the low half adds 0x200, and with 0x10000 the result
      // is 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (t[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

// ---------------------------------------------------------------- faces

FontFace::FontFace(FT_Library lib, const std::string& file, int index) {
  // A failed open leaves face_ null, which the destructor tests. Face() checks ok() and discards
  // such an object instead of storing it.
  if (FT_New_Face(lib, file.c_str(), index, &face_) != 0) {
    face_ = nullptr;
    return;
  }
  // These flags tell FontInstance whether the file already supplies the style or whether it has to
  // be synthesised.
  bold = face_->style_flags & FT_STYLE_FLAG_BOLD;
  italic = face_->style_flags & FT_STYLE_FLAG_ITALIC;
  if (face_->family_name) family = Utf8ToUtf16(face_->family_name);
}

FontFace::~FontFace() {
  if (face_) FT_Done_Face(face_);
}

FontCache::FontCache() {
  if (FT_Init_FreeType(&lib_) != 0) lib_ = nullptr;
}

FontCache::~FontCache() {
  // Instances go before faces: ~FontInstance hands its FT_Size back, and FT_Done_Face would
  // already have freed the sizes of its face. The faces in turn must be closed before the library
  // that owns them.
  instances_.clear();
  faces_.clear();
  if (lib_) FT_Done_FreeType(lib_);
  if (config_) FcConfigDestroy(static_cast<FcConfig*>(config_));
}

// Opens each file and index pair once and shares it. The cache owns the face and callers get a
// borrowed pointer. A failed open is not stored here, though Match remembers its own null result.
FontFace* FontCache::Face(const std::string& file, int index) {
  auto key = std::make_pair(file, index);
  auto it = faces_.find(key);
  if (it != faces_.end()) return it->second.get();
  auto face = std::make_unique<FontFace>(lib_, file, index);
  if (!face->ok()) return nullptr;
  FontFace* p = face.get();
  faces_.emplace(key, std::move(face));
  return p;
}

// Resolves a family and style to a face through fontconfig. FcFontMatch returns the closest
// installed font, so an unknown family normally yields a substitute and not null.
FontFace* FontCache::Match(const std::string& family, int weight, bool italic,
                           bool mono) {
  // Weight counts only as bold or not, split at 600, the same split as in the pattern below and in
  // InstanceKey. Weights 600 and 900 therefore share one entry.
  std::string key = family + "|" + std::to_string(weight >= 600) + "|" +
                    std::to_string(italic) + "|" + std::to_string(mono);
  auto it = matches_.find(key);
  if (it != matches_.end()) return it->second;
  FontFace* result = nullptr;
  // A configuration of our own, loaded on first use and released with the
  // cache (the library's global one is never freed).
  if (!config_) config_ = FcInitLoadConfigAndFonts();
  FcConfig* config = static_cast<FcConfig*>(config_);
  // This return comes before anything is written to matches_, so a configuration that failed to
  // load is tried again on the next call.
  if (!config) return nullptr;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT,
                      weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (mono) FcPatternAddInteger(pat, FC_SPACING, FC_MONO);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // Fontconfig requires both substitutions before FcFontMatch: first the configured aliases and
  // rules, then defaults for whatever the pattern still leaves open.
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* match = FcFontMatch(config, pat, &res);
  if (match) {
    // The string belongs to `match`, so Face, which takes its own copy, has to run before the
    // pattern is destroyed.
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      result = Face(reinterpret_cast<const char*>(file), index);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  // A null result is stored too, so a family that cannot be opened does not repeat the costly
  // match for each new font.
  matches_[key] = result;
  return result;
}

// Decides which script supplies the primary face. The name is tested before the character set, so
// "SimSun" counts as CJK even with an ANSI charset.
bool FontCache::WantsCjk(const LOGFONTW& lf) {
  std::string face = Lower(FaceNameUtf8(lf.lfFaceName));
  // After conversion to UTF-8, a byte of 0x80 or more means the name has a non-ASCII character, as
  // native CJK face names do.
  for (unsigned char c : face)
    if (c >= 0x80) return true;
  static const char* const kCjkNames[] = {"simsun",
                                          "nsimsun",
                                          "simhei",
                                          "kaiti",
                                          "fangsong",
                                          "ms song",
                                          "mingliu",
                                          "pmingliu",
                                          "ms gothic",
                                          "ms mincho",
                                          "gulim",
                                          "dotum",
                                          "microsoft yahei",
                                          "wenquanyi micro hei",
                                          "wenquanyi zen hei"};
  for (const char* n : kCjkNames)
    if (face == n) return true;
  switch (lf.lfCharSet) {
    case GB2312_CHARSET:
    case CHINESEBIG5_CHARSET:
    case SHIFTJIS_CHARSET:
    case HANGUL_CHARSET:
      return true;
    case DEFAULT_CHARSET:
      // GB2312 is this platform's default character set.
      return face.empty();
    default:
      return false;
  }
}

namespace {

// The installed Latin family for a requested face.
std::string LatinFamily(const LOGFONTW& lf, bool* mono) {
  std::string face = Lower(FaceNameUtf8(lf.lfFaceName));
  *mono = (lf.lfPitchAndFamily & 0x3) == FIXED_PITCH ||
          (lf.lfPitchAndFamily & 0xF0) == FF_MODERN;
  // These names force fixed pitch whatever lfPitchAndFamily says, and `mono` then also adds the
  // spacing request in Match.
  if (face == "courier new" || face == "courier" || face == "fixedsys" ||
      face == "terminal" || face == "lucida console" || face == "consolas") {
    *mono = true;
    return "Liberation Mono";
  }
  if (face == "arial") return "Liberation Sans";
  if (face == "times new roman" || face == "times") return "Liberation Serif";
  // A fixed-pitch request under some other name loses that name here. The tests above come first
  // so that Arial and Times keep their own families even when fixed pitch is asked for.
  if (*mono) return "DejaVu Sans Mono";
  if (face.empty() || face == "ms sans serif" ||
      face == "microsoft sans serif" || face == "ms shell dlg" ||
      face == "ms shell dlg 2" || face == "tahoma" || face == "system" ||
      face == "segoe ui" || face == "verdana")
    return (lf.lfPitchAndFamily & 0xF0) == FF_ROMAN ? "DejaVu Serif"
                                                    : "DejaVu Sans";
  // An unrecognised name goes on with its original case, and fontconfig picks the nearest family.
  return FaceNameUtf8(lf.lfFaceName);
}

// What makes two requests the same rendered face: the fields that change the
// glyphs as raw bytes, then the face name folded to lower case (ASCII). Built
// for every font selected into a DC, so it avoids number formatting.
std::string InstanceKey(const LOGFONTW& lf) {
  // Any field that changes glyphs or shared metrics has to be listed here, or two different fonts
  // would share one instance. Underline and strike-out are left out on purpose, and weight is
  // reduced to bold or not; GetTextMetricsW puts these back from the font object. The array has a
  // fixed size, so the name that follows cannot be confused with it.
  const int32_t fields[] = {int32_t(lf.lfHeight),
                            int32_t(lf.lfWidth),
                            lf.lfWeight >= 600,
                            lf.lfItalic != 0,
                            int32_t(lf.lfCharSet),
                            int32_t(lf.lfPitchAndFamily),
                            lf.lfQuality == NONANTIALIASED_QUALITY,
                            int32_t(lf.lfEscapement)};
  std::string k(reinterpret_cast<const char*>(fields), sizeof fields);
  for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) {
    char16_t c = lf.lfFaceName[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    k.push_back(char(c & 0xFF));
    k.push_back(char(c >> 8));
  }
  return k;
}

}  // namespace

// Returns the shared instance for a request, building it on first use. Null means that FreeType
// did not start or no face at all was found. Failures are not cached here.
std::shared_ptr<FontInstance> FontCache::Get(const LOGFONTW& lf) {
  std::string key = InstanceKey(lf);
  auto it = instances_.find(key);
  if (it != instances_.end()) return it->second;
  if (!lib_) return nullptr;
  bool italic = lf.lfItalic != 0;
  // A weight of 0 means "don't care" and is treated as FW_NORMAL.
  int weight = lf.lfWeight ? int(lf.lfWeight) : FW_NORMAL;
  FontFace* cjk = Match(kCjkFamily, weight, italic, false);
  FontFace* primary = nullptr;
  FontFace* fallback = nullptr;
  if (WantsCjk(lf)) {
    primary = cjk;
    fallback = Match("DejaVu Sans", weight, italic, false);
  } else {
    bool mono = false;
    std::string fam = LatinFamily(lf, &mono);
    primary = Match(fam, weight, italic, mono);
    fallback = cjk;
  }
  // If the preferred face is missing, the other one takes over. Primary and fallback may then be
  // the same face, which the FontInstance constructor allows for.
  if (!primary) primary = fallback ? fallback : cjk;
  if (!primary) return nullptr;
  auto inst = std::make_shared<FontInstance>(primary, fallback, lf);
  instances_[key] = inst;
  return inst;
}

// ---------------------------------------------------------------- instances

FontInstance::FontInstance(FontFace* primary, FontFace* fallback,
                           const LOGFONTW& lf)
    : lf_(lf) {
  FT_Face f = primary->face();
  // Windows-style ascent and descent from the OS/2 table when present.
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  // FreeType gives the descender as a negative number below the baseline. It is negated so that
  // ascent and descent are both positive and can be added.
  double asc_u = f->ascender, desc_u = -f->descender;
  // FreeType sets version 0xFFFF when the font has no usable OS/2 table, hence this test before
  // each use of os2.
  if (os2 && os2->version != 0xFFFF &&
      os2->usWinAscent + os2->usWinDescent > 0) {
    asc_u = os2->usWinAscent;
    desc_u = os2->usWinDescent;
  }
  double upem = f->units_per_EM ? f->units_per_EM : 2048;
  // A negative height is the em size itself; a positive one is the full cell. With 2048 units per
  // em, ascent 1900 and descent 500, a height of 20 gives 20 * 2048 / 2400 = 17.07, so em_px is
  // 17, while -16 gives 16.
  double em;
  if (lf.lfHeight < 0)
    em = -double(lf.lfHeight);
  else if (lf.lfHeight > 0)
    em = lf.lfHeight * upem / (asc_u + desc_u);  // cell height
  else
    em = 12;
  // Sizes beyond kMaxFontPixels are drawn at that size (its metrics and
  // glyphs agree): a glyph costs its area to render and keep, and a
  // mistaken height of millions must not stall the program.
  bool capped = em > kMaxFontPixels;
  int em_px = int(std::clamp(std::lround(em), 1L, long(kMaxFontPixels)));
  // A requested average character width scales the glyphs horizontally.
  int width_px = 0;
  // A width of 0 tells FT_Set_Pixel_Sizes to use the height for both axes. Otherwise lfWidth 8
  // with an average of 1024 units in a 2048 em gives a horizontal size of 16 pixels.
  if (lf.lfWidth > 0 && os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0)
    width_px = int(
        std::clamp(std::lround(double(lf.lfWidth) * upem / os2->xAvgCharWidth),
                   1L, long(kMaxFontPixels)));
  int weight = lf.lfWeight ? int(lf.lfWeight) : FW_NORMAL;
  // Faces are shared between instances, so each instance makes its own FT_Size and leaves the
  // others' alone. On failure the returned face is null, which GetGlyph checks before using it.
  auto make = [&](FontFace* face) {
    Sized s;
    if (!face) return s;
    s.face = face;
    if (FT_New_Size(face->face(), &s.size) != 0) {
      s.face = nullptr;
      return s;
    }
    // FT_Set_Pixel_Sizes acts on the face's active size, so the new one must be activated first.
    FT_Activate_Size(s.size);
    FT_Set_Pixel_Sizes(face->face(), FT_UInt(width_px), FT_UInt(em_px));
    s.synth_bold = weight >= 600 && !face->bold;
    s.synth_italic = lf.lfItalic && !face->italic;
    return s;
  };
  primary_ = make(primary);
  // A fallback equal to the primary would only miss the same characters again, so no second size
  // is made for it.
  if (fallback && fallback != primary) fallback_ = make(fallback);
  mono_ = lf.lfQuality == NONANTIALIASED_QUALITY;
  // lfEscapement is in tenths of a degree, counter-clockwise: 900 becomes pi / 2. Whole turns are
  // dropped first, so 3600 counts as unturned text.
  angle_ = (lf.lfEscapement % 3600) * 3.14159265358979323846 / 1800.0;

  double scale = em_px / upem;
  // Rounding up keeps ink from being cut off. The 0.01 stops a tiny floating-point excess over a
  // whole number from adding a pixel. With the figures above and an em of 16, the ascent is 14.84,
  // so 15, and the descent 3.91, so 4.
  int ascent = int(std::ceil(asc_u * scale - 0.01));
  int descent = int(std::ceil(desc_u * scale - 0.01));
  if (lf.lfHeight > 0 && !capped) {
    // A cell height is met exactly, split in the face's proportions.
    ascent = int(std::lround(asc_u * lf.lfHeight / (asc_u + desc_u)));
    descent = lf.lfHeight - ascent;
  }
  tm_.tmAscent = ascent;
  tm_.tmDescent = descent;
  tm_.tmHeight = ascent + descent;
  // The part of the cell beyond the em: a cell of 19 with an em of 16 leaves 3. It is held at 0
  // when the cell is the smaller.
  tm_.tmInternalLeading = std::max(0, tm_.tmHeight - em_px);
  int gap = os2 && os2->version != 0xFFFF
                ? std::max(0, int(f->height) - int(asc_u + desc_u))
                : 0;
  tm_.tmExternalLeading = int(std::lround(gap * scale));
  // Measured from a real glyph, so it must come after primary_ and fallback_ have been made. The
  // minimum of 1 protects callers that divide by it.
  tm_.tmAveCharWidth = std::max(1, Advance('x'));
  tm_.tmMaxCharWidth = std::max(tm_.tmAveCharWidth,
                                int(std::lround(f->max_advance_width * scale)));
  tm_.tmWeight = weight;
  tm_.tmItalic = lf.lfItalic ? 1 : 0;
  tm_.tmUnderlined = lf.lfUnderline ? 1 : 0;
  tm_.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
  bool fixed = FT_IS_FIXED_WIDTH(f);
  // TMPF_FIXED_PITCH works the opposite way to its name: in Win32 the bit is set for
  // variable-pitch fonts, so it is left clear when the face is fixed.
  tm_.tmPitchAndFamily =
      BYTE(TMPF_TRUETYPE | TMPF_VECTOR | (fixed ? 0 : TMPF_FIXED_PITCH) |
           (fixed ? FF_MODERN : FF_SWISS));
  tm_.tmCharSet =
      lf.lfCharSet == DEFAULT_CHARSET ? GB2312_CHARSET : lf.lfCharSet;
  tm_.tmFirstChar = 0x20;
  tm_.tmLastChar = 0xFFFF;
  tm_.tmDefaultChar = 0x1F;
  tm_.tmBreakChar = 0x20;
  // FreeType places the underline at a negative y below the baseline; negating it gives a distance
  // downwards. Position and thickness are at least 1 pixel, so the line stays visible and off the
  // baseline at small sizes.
  underline_pos_ =
      std::max(1, int(std::lround(-f->underline_position * scale)));
  underline_thickness_ =
      std::max(1, int(std::lround(f->underline_thickness * scale)));
  if (os2 && os2->version != 0xFFFF && os2->yStrikeoutPosition > 0)
    strike_pos_ =
        std::max(1, int(std::lround(os2->yStrikeoutPosition * scale)));
  else
    strike_pos_ = std::max(1, ascent / 3);
}

FontInstance::~FontInstance() {
  if (primary_.size) FT_Done_Size(primary_.size);
  if (fallback_.size) FT_Done_Size(fallback_.size);
}

std::u16string FontInstance::FaceName() const {
  return primary_.face ? primary_.face->family : std::u16string();
}

// Loads one glyph, applies the synthetic styles and the rotation to its outline, and rasterises it
// into `out` as one coverage byte per pixel. It returns false when loading or rasterising fails;
// in the latter case the advance is already filled in.
bool FontInstance::Render(Sized& s, FT_UInt index, Glyph& out) {
  FT_Face f = s.face->face();
  // Other instances may have left their own size active on this shared face, and the glyph would
  // then load at the wrong size.
  FT_Activate_Size(s.size);
  FT_Int32 flags = mono_ ? (FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO)
                         : (FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT);
  // Embedded bitmaps cannot be slanted, emboldened or turned, so the outline is demanded whenever
  // one of these is needed.
  if (s.synth_bold || s.synth_italic || angle_ != 0) flags |= FT_LOAD_NO_BITMAP;
  if (FT_Load_Glyph(f, index, flags) != 0) return false;
  FT_GlyphSlot slot = f->glyph;
  int extra = 0;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (s.synth_italic) {
      // x moves by 0x366A / 65536 = 0.21 of y, so a point 10 pixels above the baseline shifts
      // about 2 pixels right, and the baseline itself stays put.
      FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};  // ~12 degrees
      FT_Outline_Transform(&slot->outline, &shear);
    }
    if (s.synth_bold) {
      // The stroke grows by 1/24 of the em, but at least half a pixel (32 units of 1/64). An em of
      // 48 pixels gives 2 pixels; 12 pixels gives exactly the minimum.
      FT_Pos strength = std::max<FT_Pos>(
          FT_MulFix(f->units_per_EM, f->size->metrics.y_scale) / 24, 32);
      FT_Outline_Embolden(&slot->outline, strength);
      // Emboldening the outline leaves slot->advance as it was, so the extra pixel is added by
      // hand to keep heavier glyphs apart.
      extra = 1;
    }
  }
  // This is the advance along the unturned baseline, used for measuring. pen_dx and pen_dy hold
  // the real pen movement, which differs only when the text is turned.
  out.advance = Round26(slot->advance.x) + extra;
  out.pen_dx = out.advance;
  if (angle_ != 0 && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // Escapement: the outline turns about the pen position, and the pen
    // moves along the turned baseline (y grows downwards on the surface).
    double c = std::cos(angle_), sn = std::sin(angle_);
    // FreeType's y axis points up, so this matrix turns counter-clockwise. It runs after the slant
    // and emboldening, which thus stay relative to the text's own baseline. At 90 degrees an
    // advance of 10 becomes a pen move of 0 across and -10, that is, up the surface.
    FT_Matrix rot{FT_Fixed(c * 65536), FT_Fixed(-sn * 65536),
                  FT_Fixed(sn * 65536), FT_Fixed(c * 65536)};
    FT_Outline_Transform(&slot->outline, &rot);
    out.pen_dx = out.advance * c;
    out.pen_dy = -out.advance * sn;
  }
  if (FT_Render_Glyph(slot,
                      mono_ ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
    return false;
  const FT_Bitmap& bm = slot->bitmap;
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.width = int(bm.width);
  out.height = int(bm.rows);
  // FreeType may pad its rows and reuses the slot for the next glyph, so the pixels are copied
  // into a buffer of the glyph's own, exactly `width` bytes to a row.
  out.coverage.assign(size_t(out.width) * out.height, 0);
  for (int y = 0; y < out.height; ++y) {
    const uint8_t* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
    for (int x = 0; x < out.width; ++x) {
      uint8_t v;
      // Mono bitmaps pack eight pixels to a byte, leftmost in the highest bit: x = 10 is byte 1,
      // shifted right by 5. They expand to 0 or 255, so BlendGlyph handles one format.
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
        v = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
      else
        v = row[x];
      out.coverage[size_t(y) * out.width + x] = v;
    }
  }
  return true;
}

// Returns the cached glyph, rendering it on first use. Empty results for control characters and
// failed renders are cached as well, so they are not attempted again.
const Glyph& FontInstance::GetGlyph(char32_t c) {
  auto it = cache_.find(c);
  if (it != cache_.end()) return it->second;
  Glyph g;
  if (c >= 0x20 && c != 0x7F && primary_.face) {
    FT_UInt idx = FT_Get_Char_Index(primary_.face->face(), c);
    bool done = false;
    // Index 0 is the font's "missing glyph". The fallback is asked only then, and if it lacks the
    // character too or fails to render it, the primary's missing-glyph shape is used.
    if (idx == 0 && fallback_.face) {
      FT_UInt fidx = FT_Get_Char_Index(fallback_.face->face(), c);
      if (fidx != 0) done = Render(fallback_, fidx, g);
    }
    if (!done) Render(primary_, idx, g);
  }
  return cache_.emplace(c, std::move(g)).first->second;
}

// Gives the instance behind the DC's selected font, created on first need and kept in the font
// object. A null result is not remembered, so the next call tries again. The text functions here
// fail when it is null.
std::shared_ptr<FontInstance> DcFont(DcObj& dc) {
  FontObj* f = dc.st.font.obj.get();
  if (!f) return nullptr;
  if (!f->inst) f->inst = G().Fonts().Get(f->lf);
  return f->inst;
}

// ---------------------------------------------------------------- creation

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  // Only the description is stored here; no face is looked up until DcFont needs one.
  Gdi* g = Gdi::Current();
  if (!g || !lf) return nullptr;
  auto f = std::make_shared<FontObj>();
  f->lf = *lf;
  // Forces a terminator, since a caller's array may be full to the last element.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return ToHandle<HFONT>(g->Add(std::move(f)));
}

HFONT CreateFontIndirectA(const LOGFONTA* a) {
  if (!a) return nullptr;
  LOGFONTW w;
  // LOGFONTA and LOGFONTW have the same layout up to the face name, so that prefix can be copied
  // whole. The name differs in character width and is converted separately.
  std::memcpy(static_cast<void*>(&w), a, offsetof(LOGFONTA, lfFaceName));
  size_t n = strnlen(a->lfFaceName, LF_FACESIZE);
  std::string_view bytes(a->lfFaceName, n);
  // The ANSI code page is UTF-8; names stored as code page 936 bytes (the
  // older form of CJK face names) are decoded as such.
  std::u16string face = Utf8ToUtf16(bytes);
  // A replacement character means the bytes were not valid UTF-8, which is the cue to decode them
  // again as code page 936.
  if (face.find(kReplacementChar) != std::u16string::npos)
    face = Cp936ToUtf16(bytes);
  std::copy_n(face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1),
              w.lfFaceName);
  return CreateFontIndirectW(&w);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation,
                  int weight, DWORD italic, DWORD underline, DWORD strike_out,
                  DWORD charset, DWORD out_precision, DWORD clip_precision,
                  DWORD quality, DWORD pitch_and_family, LPCSTR face) {
  // Holds the converted name for the whole call, because CreateFontW receives a pointer into it.
  const std::u16string face_w = face ? Utf8ToUtf16(face) : std::u16string();
  return CreateFontW(height, width, escapement, orientation, weight, italic,
                     underline, strike_out, charset, out_precision,
                     clip_precision, quality, pitch_and_family,
                     face ? face_w.c_str() : nullptr);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation,
                  int weight, DWORD italic, DWORD underline, DWORD strike_out,
                  DWORD charset, DWORD out_precision, DWORD clip_precision,
                  DWORD quality, DWORD pitch_and_family, LPCWSTR face) {
  LOGFONTW lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  // These arguments arrive as DWORDs but LOGFONTW stores bytes, so only the low byte of each
  // counts.
  lf.lfItalic = BYTE(italic);
  lf.lfUnderline = BYTE(underline);
  lf.lfStrikeOut = BYTE(strike_out);
  lf.lfCharSet = BYTE(charset);
  lf.lfOutPrecision = BYTE(out_precision);
  lf.lfClipPrecision = BYTE(clip_precision);
  lf.lfQuality = BYTE(quality);
  lf.lfPitchAndFamily = BYTE(pitch_and_family);
  if (face)
    for (int i = 0; i < LF_FACESIZE - 1 && face[i]; ++i)
      lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

// ---------------------------------------------------------------- metrics

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
  DcObj* dc = GetDc(hdc);
  if (!dc || !tm) return FALSE;
  auto f = DcFont(*dc);
  if (!f) return FALSE;
  *tm = f->Metrics();
  // The instance may have been built for another font that differs in these fields, so they are
  // taken from the selected font itself. A weight of 500, for example, shares its instance with
  // 400.
  tm->tmUnderlined = dc->st.font.obj->lf.lfUnderline ? 1 : 0;
  tm->tmStruckOut = dc->st.font.obj->lf.lfStrikeOut ? 1 : 0;
  if (dc->st.font.obj->lf.lfWeight) tm->tmWeight = dc->st.font.obj->lf.lfWeight;
  return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm) {
  TEXTMETRICW w;
  if (!tm || !GetTextMetricsW(hdc, &w)) return FALSE;
  // Both structures start with the same integer fields, up to tmFirstChar. From there the
  // character fields differ in width, which shifts the offsets, so the rest is set one by one.
  std::memcpy(static_cast<void*>(tm), &w, offsetof(TEXTMETRICA, tmFirstChar));
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = w.tmItalic;
  tm->tmUnderlined = w.tmUnderlined;
  tm->tmStruckOut = w.tmStruckOut;
  tm->tmPitchAndFamily = w.tmPitchAndFamily;
  tm->tmCharSet = w.tmCharSet;
  return TRUE;
}

// Measures the text and, through `dx`, gives the running width after each UTF-16 unit. With
// advances 7, 5 and 9 and a limit of 12, dx becomes 7, 12, 21 and `fit` is 2. A negative limit
// means none.
BOOL GetTextExtentExPointW(HDC hdc, const char16_t* text, int count,
                           int max_extent, INT* fit, INT* dx, SIZE* size) {
  DcObj* dc = GetDc(hdc);
  if (!dc || (count > 0 && !text) || count < 0) return FALSE;
  auto f = DcFont(*dc);
  if (!f) return FALSE;
  std::u16string_view t(text, size_t(count));
  int x = 0, n_fit = 0;
  bool fitting = true;
  for (size_t i = 0; i < t.size(); ++i) {
    char32_t c = t[i];
    size_t units = 1;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < t.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (t[i + 1] - 0xDC00);
      units = 2;
    }
    x += f->Advance(c) + dc->st.char_extra;
    // Both units of a pair get the same position and are counted together, so `fit` cannot end in
    // the middle of a character.
    for (size_t u = 0; u < units; ++u) {
      if (dx) dx[i + u] = x;
      // Once a character does not fit, `fitting` stays false, so a later negative advance cannot
      // restart the count.
      if (fitting && (max_extent < 0 || x <= max_extent))
        ++n_fit;
      else
        fitting = false;
    }
    i += units - 1;
  }
  if (fit) *fit = n_fit;
  if (size) *size = SIZE{x, f->Metrics().tmHeight};
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, const char16_t* text, int count,
                           SIZE* size) {
  return GetTextExtentExPointW(hdc, text, count, -1, nullptr, nullptr, size);
}

BOOL GetTextExtentPoint32A(HDC hdc, const char* text, int count, SIZE* size) {
  if (!text && count > 0) return FALSE;
  // `count` is in bytes here, so the UTF-16 length after conversion is what gets passed on. A
  // negative count is measured as empty text.
  std::u16string w = Utf8ToUtf16(std::string_view(
      text ? text : "", text ? size_t(std::max(count, 0)) : 0));
  return GetTextExtentPoint32W(hdc, w.data(), int(w.size()), size);
}

BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, INT* widths) {
  DcObj* dc = GetDc(hdc);
  if (!dc || !widths || last < first) return FALSE;
  auto f = DcFont(*dc);
  if (!f) return FALSE;
  // The range includes `last`, so `widths` needs last - first + 1 entries. The DC's extra
  // character spacing is not added.
  for (UINT c = first; c <= last; ++c) widths[c - first] = f->Advance(c);
  return TRUE;
}

int GetTextFaceW(HDC hdc, int count, char16_t* name) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return 0;
  auto f = DcFont(*dc);
  if (!f) return 0;
  // This is the family of the face actually found, which can differ from the name the font was
  // created with.
  std::u16string face = f->FaceName();
  // The two results count differently: without a buffer the terminator is included, with one it is
  // not. An 11-character name gives 12 for a null `name`, and with a count of 5 it copies 4
  // characters and returns 4.
  if (!name) return int(face.size()) + 1;
  if (count <= 0) return 0;
  int n = std::min(int(face.size()), count - 1);
  std::copy_n(face.data(), n, name);
  name[n] = 0;
  return n;
}

// ---------------------------------------------------------------- output

namespace {

// Draws coverage-weighted text pixels of one glyph within `clip` (surface
// coordinates).
void BlendGlyph(Surface& s, const Glyph& g, int pen_x, int baseline,
                const Region& clip, uint32_t color, bool mono) {
  if (g.width == 0 || g.height == 0) return;
  // left and top are the bitmap's offsets from the pen, with top measured upwards, hence the
  // subtraction. Writes are limited only by `clip`, so it must lie inside the surface.
  RECT gr{pen_x + g.left, baseline - g.top, pen_x + g.left + g.width,
          baseline - g.top + g.height};
  auto [boxes, n] = clip.Boxes();
  // Red and blue blend side by side in the two halves of one word; each
  // channel's (d * (255 - a) + c * a + 127) / 255 stays below 65,535, where
  // (t + 1 + (t >> 8)) >> 8 divides by 255 exactly.
  const uint32_t c_rb = color & 0xFF00FF, c_g = (color >> 8) & 0xFF;
  for (int b = 0; b < n; ++b) {
    RECT c = IntersectRc(
        gr, RECT{boxes[b].x1, boxes[b].y1, boxes[b].x2, boxes[b].y2});
    if (EmptyRc(c)) continue;
    for (int y = c.top; y < c.bottom; ++y) {
      // Starts at the first coverage byte inside the clipped box, skipping the rows and columns
      // cut off at the top and left.
      const uint8_t* cov =
          &g.coverage[size_t(y - gr.top) * g.width + (c.left - gr.left)];
      uint32_t* d = s.Row(y) + c.left;
      for (int x = 0; x < c.right - c.left; ++x) {
        uint32_t a = cov[x];
        if (a == 0) continue;
        // On a mono surface coverage becomes a yes or no at 128, since no blended colours may be
        // written there.
        if (a == 255 || (mono && a >= 128)) {
          d[x] = color;
          continue;
        }
        if (mono) continue;
        uint32_t px = d[x];
        // Black at coverage 128 over a channel of 255: 255 * 127 + 127 = 32512, then (32512 + 1 +
        // 127) >> 8 = 127.
        uint32_t rb = (px & 0xFF00FF) * (255 - a) + c_rb * a + 0x7F007F;
        rb = ((rb + 0x10001 + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
        uint32_t g = ((px >> 8) & 0xFF) * (255 - a) + c_g * a + 127;
        g = (g + 1 + (g >> 8)) >> 8;
        // The destination's top byte is kept; only the three colour channels are blended.
        d[x] = (px & 0xFF000000) | rb | g << 8;
      }
    }
  }
}

}  // namespace

// Lays the text out first, then applies the alignment, paints backgrounds, and finally draws
// glyphs and lines. Turned text takes a branch of its own.
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect,
                 const char16_t* text, UINT count, const INT* dx) {
  DcObj* dc = GetDc(hdc);
  if (!dc || (count > 0 && !text)) return FALSE;
  auto font = DcFont(*dc);
  if (!font) return FALSE;
  const TEXTMETRICW& tm = font->Metrics();
  std::u16string_view t(text ? text : u"", count);
  // Glyph positions (logical units, relative to the start).
  std::vector<int> pos;
  std::vector<char32_t> cps;
  int width = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    char32_t c = t[i];
    size_t units = 1;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < t.size() && t[i + 1] >= 0xDC00 &&
        t[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (t[i + 1] - 0xDC00);
      units = 2;
    }
    pos.push_back(width);
    cps.push_back(c);
    // A caller's dx replaces both the glyph's advance and the DC's extra spacing. It is indexed by
    // UTF-16 unit, so a pair takes the sum of its two entries.
    int adv = dx ? dx[i] : font->Advance(c) + dc->st.char_extra;
    if (dx && units == 2) adv += dx[i + 1];
    // The sum is made in 64 bits so that the addition cannot overflow before Coord sees it.
    width = Coord(int64_t(width) + adv);
    i += units - 1;
  }
  width = Coord(width);
  x = Coord(x);
  y = Coord(y);
  UINT align = dc->st.text_align;
  // With TA_UPDATECP the DC's current position is the reference point and the x and y arguments
  // are ignored.
  if (align & TA_UPDATECP) {
    x = dc->st.cur_pos.x;
    y = dc->st.cur_pos.y;
  }
  int left = x;
  // TA_CENTER contains the TA_RIGHT bit, so it serves as the mask and whole values are compared.
  // For x = 100 and width 31, right alignment starts at 69 and centring at 85.
  switch (align & TA_CENTER) {
    case TA_RIGHT:
      left = x - width;
      break;
    case TA_CENTER:
      left = x - width / 2;
      break;
  }
  int top = y;
  // TA_BASELINE includes the TA_BOTTOM bit, so it has to be tested first, or baseline text would
  // be placed as bottom-aligned.
  if ((align & TA_BASELINE) == TA_BASELINE)
    top = y - tm.tmAscent;
  else if (align & TA_BOTTOM)
    top = y - tm.tmHeight;
  // The position moves before any drawing, so it advances even when the text is clipped away
  // entirely. Centred text leaves it alone.
  if (align & TA_UPDATECP) {
    if ((align & TA_CENTER) == TA_LEFT) dc->st.cur_pos.x = x + width;
    if ((align & TA_CENTER) == TA_RIGHT) dc->st.cur_pos.x = x - width;
  }

  if (font->Angle() != 0 && !t.empty()) {
    // Turned text: glyphs along the turned baseline from the reference
    // point; no background cell, underline or strike-out.
    double c = std::cos(font->Angle()), sn = std::sin(font->Angle());
    Region clip = dc->Clip();
    if ((options & ETO_CLIPPED) && rect)
      clip.IntersectRect(dc->ToSurface(*rect));
    if ((options & ETO_OPAQUE) && rect)
      PaintRegion(*dc, Region(dc->ToSurface(*rect)),
                  RealizeColor(*dc, dc->st.bk_color), 0xF0);
    // Offsets of the reference point from the baseline origin.
    double ox = 0, oy = 0;
    if ((align & TA_BASELINE) != TA_BASELINE)
      oy = (align & TA_BOTTOM) ? -tm.tmDescent : tm.tmAscent;
    if ((align & TA_CENTER) == TA_RIGHT) ox = -width;
    if ((align & TA_CENTER) == TA_CENTER) ox = -width / 2.0;
    // Turns the offset along with the text. Top-aligned at 90 degrees, ox is 0 and oy is the
    // ascent, so the baseline lies that far to the right of the reference point.
    double px = dc->Sx(x) + ox * c + oy * sn;
    double py = dc->Sy(y) - ox * sn + oy * c;
    if (clip.Empty()) return TRUE;
    DrawScope scope(*dc, clip.Box());
    if (!scope.ok()) return TRUE;
    uint32_t color = RealizeColor(*dc, dc->st.text_color).pixel;
    for (char32_t cp : cps) {
      const Glyph& g = font->GetGlyph(cp);
      BlendGlyph(scope.surface(), g, int(std::lround(px)), int(std::lround(py)),
                 clip, color, dc->Mono());
      // The pen stays in floating point and is rounded only when a glyph is placed, so errors do
      // not build up along the line. The extra spacing follows the turned baseline.
      px += g.pen_dx + dc->st.char_extra * c;
      py += g.pen_dy - dc->st.char_extra * sn;
    }
    return TRUE;
  }
  RECT opaque_rc{};
  bool opaque = false;
  // The rectangle is filled even for empty text, so callers can use this function as a plain
  // rectangle fill.
  if ((options & ETO_OPAQUE) && rect) {
    opaque_rc = *rect;
    opaque = true;
  }
  Region clip = dc->Clip();
  if ((options & ETO_CLIPPED) && rect) clip.IntersectRect(dc->ToSurface(*rect));
  if (opaque) {
    Paint bk = RealizeColor(*dc, dc->st.bk_color);
    Region area(dc->ToSurface(opaque_rc));
    PaintRegion(*dc, area, bk, 0xF0);
  }
  RECT cell{left, top, left + width, top + tm.tmHeight};
  if (dc->st.bk_mode == OPAQUE && !t.empty()) {
    Region area(dc->ToSurface(cell));
    // The cell may reach beyond the rectangle of ETO_CLIPPED, which is known only to this local
    // clip, so it is cut here before painting.
    area.Intersect(clip);
    PaintRegion(*dc, area, RealizeColor(*dc, dc->st.bk_color), 0xF0);
  }
  if (t.empty()) return TRUE;
  RECT scell = dc->ToSurface(cell);
  // Glyph ink may overhang the cell (italics, accents).
  RECT ink{scell.left - tm.tmHeight, scell.top - 2, scell.right + tm.tmHeight,
           scell.bottom + 2};
  // Limiting the area to where ink can fall keeps the drawing scope small and skips text that is
  // wholly outside the clip.
  Region area = clip;
  area.IntersectRect(ink);
  if (area.Empty()) return TRUE;
  DrawScope scope(*dc, area.Box());
  if (!scope.ok()) return TRUE;
  uint32_t color = RealizeColor(*dc, dc->st.text_color).pixel;
  int baseline = scell.top + tm.tmAscent;
  for (size_t i = 0; i < cps.size(); ++i)
    BlendGlyph(scope.surface(), font->GetGlyph(cps[i]), scell.left + pos[i],
               baseline, area, color, dc->Mono());
  Paint ink_paint = RealizeColor(*dc, dc->st.text_color);
  // Fills a horizontal bar as wide as the cell, writing rows directly. The intersection with
  // `area` keeps it within the clip and the drawing scope.
  auto line = [&](int yy, int thick) {
    Region r(RECT{scell.left, yy, scell.right, yy + thick});
    r.Intersect(area);
    auto [boxes, n] = r.Boxes();
    for (int b = 0; b < n; ++b)
      for (int row = boxes[b].y1; row < boxes[b].y2; ++row)
        std::fill_n(scope.surface().Row(row) + boxes[b].x1,
                    boxes[b].x2 - boxes[b].x1, ink_paint.pixel);
  };
  // Underline and strike-out belong to the font object: instances (and
  // their glyphs) are shared by fonts that differ only in them.
  const LOGFONTW& log = dc->st.font.obj->lf;
  if (log.lfUnderline)
    line(baseline + font->UnderlinePos(), font->UnderlineThickness());
  if (log.lfStrikeOut)
    line(baseline - font->StrikePos(), font->UnderlineThickness());
  return TRUE;
}

BOOL TextOutW(HDC dc, int x, int y, const char16_t* text, int count) {
  // Must be checked before the cast, which would turn a negative count into a huge one.
  if (count < 0) return FALSE;
  return ExtTextOutW(dc, x, y, 0, nullptr, text, UINT(count), nullptr);
}

BOOL TextOutA(HDC dc, int x, int y, const char* text, int count) {
  if (count < 0 || (!text && count > 0)) return FALSE;
  // Here `count` is in bytes; the converted string supplies the count in UTF-16 units.
  std::u16string w =
      Utf8ToUtf16(std::string_view(text ? text : "", size_t(count)));
  return TextOutW(dc, x, y, w.data(), int(w.size()));
}

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect,
                 const char* text, UINT count, const INT* dx) {
  if (!text && count > 0) return FALSE;
  std::string_view bytes(text ? text : "", count);
  std::u16string w = Utf8ToUtf16(bytes);
  if (!dx)
    return ExtTextOutW(dc, x, y, options, rect, w.data(), UINT(w.size()),
                       nullptr);
  // Advances come one a byte: each character takes the sum over its bytes
  // (the first UTF-16 unit of a pair carries it all).
  std::vector<INT> wdx;
  size_t b = 0;
  for (size_t i = 0; i < w.size() && b < bytes.size(); ++i) {
    unsigned char lead = static_cast<unsigned char>(bytes[b]);
    // The lead byte gives the length of the UTF-8 sequence. A two-byte character with advances 4
    // and 5 thus becomes one unit with 9.
    size_t len = lead < 0x80    ? 1
                 : lead >= 0xF0 ? 4
                 : lead >= 0xE0 ? 3
                 : lead >= 0xC0 ? 2
                                : 1;
    std::u16string one = Utf8ToUtf16(bytes.substr(b, len));
    // If the bytes do not decode to exactly one character, the sequence is malformed, and only one
    // byte is consumed so that the following ones are looked at afresh.
    if (one.size() != 1 && !(one.size() == 2 && len == 4)) len = 1;
    INT sum = 0;
    for (size_t k = 0; k < len && b + k < bytes.size(); ++k) sum += dx[b + k];
    wdx.push_back(sum);
    // A four-byte sequence makes a surrogate pair. ExtTextOutW adds the entries of both units, so
    // the second is 0 to avoid counting the advance twice.
    if (len == 4 && i + 1 < w.size()) {
      wdx.push_back(0);
      ++i;
    }
    b += len;
  }
  // ExtTextOutW reads one entry per unit, so any that the loop did not reach are filled with 0.
  wdx.resize(w.size(), 0);
  return ExtTextOutW(dc, x, y, options, rect, w.data(), UINT(w.size()),
                     wdx.data());
}

}  // namespace qs
