// Fonts: LOGFONTW resolved through fontconfig to an installed face, sized
// with FreeType, glyphs rendered once and cached per face and size.
// Internal to platform/gdi.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gdi/WinGdi.h"

namespace qs {

struct Glyph {
  int left = 0;  // bitmap's left edge from the pen position
  int top = 0;   // bitmap's top edge above the baseline
  int width = 0;
  int height = 0;
  int advance = 0;                // whole pixels along the baseline
  double pen_dx = 0, pen_dy = 0;  // pen movement on the surface (rotated)
  std::vector<uint8_t> coverage;  // width * height, 0..255
};

class FontFace {
 public:
  FontFace(FT_Library lib, const std::string& file, int index);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;
  FT_Face face() const { return face_; }
  bool ok() const { return face_ != nullptr; }
  bool bold = false;
  bool italic = false;
  std::u16string family;

 private:
  FT_Face face_ = nullptr;
};

// The largest character height (em size) drawn, in pixels.
inline constexpr int kMaxFontPixels = 2048;

// One face at one size with its style: what a selected HFONT draws with.
class FontInstance {
 public:
  FontInstance(FontFace* primary, FontFace* fallback, const LOGFONTW& lf);
  ~FontInstance();
  FontInstance(const FontInstance&) = delete;
  FontInstance& operator=(const FontInstance&) = delete;

  const Glyph& GetGlyph(char32_t c);
  int Advance(char32_t c) { return GetGlyph(c).advance; }
  const TEXTMETRICW& Metrics() const { return tm_; }
  const LOGFONTW& Log() const { return lf_; }
  std::u16string FaceName() const;
  int UnderlinePos() const { return underline_pos_; }  // below the baseline
  int UnderlineThickness() const { return underline_thickness_; }
  int StrikePos() const { return strike_pos_; }  // above the baseline
  // Escapement in radians, counter-clockwise; 0 for horizontal text.
  double Angle() const { return angle_; }

 private:
  // A face at the instance's size, with the style the face itself lacks
  // (made up by slanting or emboldening its outlines).
  struct Sized {
    FontFace* face = nullptr;
    FT_Size size = nullptr;
    bool synth_bold = false;
    bool synth_italic = false;
  };
  bool Render(Sized& s, FT_UInt index, Glyph& out);

  Sized primary_, fallback_;
  LOGFONTW lf_;
  TEXTMETRICW tm_;
  bool mono_ = false;
  double angle_ = 0;
  int underline_pos_ = 1;
  int underline_thickness_ = 1;
  int strike_pos_ = 3;
  std::unordered_map<char32_t, Glyph> cache_;
};

class FontCache {
 public:
  FontCache();
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // The instance a LOGFONTW draws with (shared by equal requests).
  std::shared_ptr<FontInstance> Get(const LOGFONTW& lf);
  // Whether a request resolves to the CJK-capable face.
  static bool WantsCjk(const LOGFONTW& lf);

 private:
  FontFace* Match(const std::string& family, int weight, bool italic,
                  bool mono);
  FontFace* Face(const std::string& file, int index);

  FT_Library lib_ = nullptr;
  void* config_ = nullptr;  // FcConfig
  std::map<std::pair<std::string, int>, std::unique_ptr<FontFace>> faces_;
  std::map<std::string, FontFace*> matches_;
  std::map<std::string, std::shared_ptr<FontInstance>> instances_;
};

// Face names of LOGFONTW as UTF-8 (up to the terminating zero).
std::string FaceNameUtf8(const char16_t* face);

// Text as code points (surrogate pairs joined).
std::u32string ToCodePoints(std::u16string_view text);

}  // namespace qs
