// The artwork of Quillstack's skin. Shapes are drawn with 4 x 4 samples a
// pixel; where an element is drawn transparently, pixels outside a shape
// become magenta with a hard edge (a blended edge would leave pink), and
// soft edges are blended against the colour the element is known to sit on
// (the caption, the dialog face, the menu).
#include "SkinArt.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace qs::skinpack {

namespace {

constexpr uint32_t kMagenta = 0xFF00FF;

// ---- palette (0xRRGGBB)
constexpr uint32_t kCaptionTop = 0x4A7DB5;
constexpr uint32_t kCaptionBottom = 0x3567A0;
constexpr uint32_t kCaptionOutline = 0x24476E;
constexpr uint32_t kBorderFill = 0x3567A0;
constexpr uint32_t kBorderInner = 0x2A5586;
constexpr uint32_t kIdleTop = 0xE6EAEF;
constexpr uint32_t kIdleBottom = 0xD6DCE4;
constexpr uint32_t kIdleOutline = 0x9AA3AE;
constexpr uint32_t kIdleFill = 0xD6DCE4;
constexpr uint32_t kIdleInner = 0xB7C0CB;
constexpr uint32_t kFace = 0xF0F2F5;
constexpr uint32_t kAccent = 0x3A78C8;
constexpr uint32_t kLine = 0xB7BFCA;
constexpr uint32_t kTrack = 0xEEF0F3;
constexpr uint32_t kWhite = 0xFFFFFF;

uint32_t Mix(uint32_t a, uint32_t b, double t) {  // t of b over a
  auto ch = [&](int s) {
    double v = ((a >> s) & 0xFF) * (1 - t) + ((b >> s) & 0xFF) * t;
    return uint32_t(std::lround(v)) << s;
  };
  return ch(16) | ch(8) | ch(0);
}

// The caption's colour at row y of a caption `height` rows high.
uint32_t CaptionRow(bool active, int y, int height) {
  if (y == 0) return active ? kCaptionOutline : kIdleOutline;
  double t = double(y - 1) / std::max(1, height - 2);
  return active ? Mix(kCaptionTop, kCaptionBottom, t)
                : Mix(kIdleTop, kIdleBottom, t);
}

class Art {
 public:
  Art(int w, int h, uint32_t fill = kMagenta)
      : w_(w), h_(h), px_(size_t(w) * size_t(h), fill) {}

  int Width() const { return w_; }
  int Height() const { return h_; }
  uint32_t Get(int x, int y) const { return px_[size_t(y) * w_ + x]; }
  void Set(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[size_t(y) * w_ + x] = c;
  }
  void Fill(int x0, int y0, int x1, int y1, uint32_t c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, c);
  }
  void Blit(const Art& src, int dx, int dy) {
    for (int y = 0; y < src.h_; ++y)
      for (int x = 0; x < src.w_; ++x) Set(dx + x, dy + y, src.Get(x, y));
  }

  // Covers the pixels where `inside` holds for some of 16 samples: colour
  // `c` blended by coverage over what is there, or, with `hard`, drawn
  // where at least half is covered.
  void Shape(const std::function<bool(double, double)>& inside, uint32_t c,
             bool hard = false) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        int n = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx)
            n += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
        if (n == 0) continue;
        if (hard) {
          if (n >= 8) Set(x, y, c);
        } else {
          Set(x, y, Mix(Get(x, y), c, n / 16.0));
        }
      }
  }

  std::vector<uint8_t> Bmp() const { return Bmp24(w_, h_, px_); }

 private:
  int w_, h_;
  std::vector<uint32_t> px_;
};

// Inside a rectangle with rounded corners of radius r.
std::function<bool(double, double)> Rounded(double x0, double y0, double x1,
                                            double y1, double r) {
  return [=](double x, double y) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    double cx = std::clamp(x, x0 + r, x1 - r),
           cy = std::clamp(y, y0 + r, y1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  };
}

// Within half a width of the segment.
std::function<bool(double, double)> Stroke(double x0, double y0, double x1,
                                           double y1, double width) {
  return [=](double x, double y) {
    double dx = x1 - x0, dy = y1 - y0;
    double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy),
                          0.0, 1.0);
    double px = x0 + t * dx - x, py = y0 + t * dy - y;
    return px * px + py * py <= width * width / 4;
  };
}

// A box with a 1-pixel border and a fill, rounded. Its edge is blended
// with what is there; with `hard`, the pixels outside it become magenta and
// its edge is drawn whole (a blended edge would carry magenta).
void Box(Art& a, double x0, double y0, double x1, double y1, double r,
         uint32_t border, uint32_t fill, bool hard) {
  const double inner = std::max(r - 1, 0.0);
  if (hard) {
    Art mask(a.Width(), a.Height(), 0);
    mask.Shape(Rounded(x0, y0, x1, y1, r), 1, true);
    for (int y = 0; y < a.Height(); ++y)
      for (int x = 0; x < a.Width(); ++x)
        if (x >= x0 && x < x1 && y >= y0 && y < y1 && !mask.Get(x, y))
          a.Set(x, y, kMagenta);
  }
  a.Shape(Rounded(x0, y0, x1, y1, r), border, hard);
  a.Shape(Rounded(x0 + 1, y0 + 1, x1 - 1, y1 - 1, inner), fill, hard);
}

// Frames of equal size laid side by side into one strip.
Art SideBySide(const std::vector<Art>& frames) {
  Art strip(frames[0].Width() * int(frames.size()), frames[0].Height());
  for (size_t i = 0; i < frames.size(); ++i)
    strip.Blit(frames[i], int(i) * frames[0].Width(), 0);
  return strip;
}

Art Stacked(const std::vector<Art>& frames) {
  Art strip(frames[0].Width(), frames[0].Height() * int(frames.size()));
  for (size_t i = 0; i < frames.size(); ++i)
    strip.Blit(frames[i], 0, int(i) * frames[0].Height());
  return strip;
}

// ---------------------------------------------------------------- frame

constexpr int kCaption = 23;  // 4 + 19
constexpr int kBorder = 4;

Art TopStrip() {
  std::vector<Art> frames;
  for (bool active : {true, false}) {
    Art f(64, kCaption);
    for (int y = 0; y < kCaption; ++y)
      f.Fill(0, y, 64, y + 1, CaptionRow(active, y, kCaption));
    frames.push_back(f);
  }
  return Stacked(frames);
}

// The left border; the right one is its mirror. Its top 23 rows are the
// caption's end with the rounded corner, its bottom 4 the frame's corner.
Art SideFrame(bool active, bool right) {
  const int h = 64;
  const uint32_t outline = active ? kCaptionOutline : kIdleOutline;
  const uint32_t fill = active ? kBorderFill : kIdleFill;
  const uint32_t inner = active ? kBorderInner : kIdleInner;
  Art f(kBorder, h);
  for (int y = 0; y < h; ++y) {
    if (y < kCaption) {
      f.Fill(0, y, kBorder, y + 1, CaptionRow(active, y, kCaption));
      f.Set(0, y, outline);
    } else {
      f.Set(0, y, outline);
      f.Fill(1, y, kBorder, y + 1, fill);
      if (y < h - 3) f.Set(kBorder - 1, y, inner);
    }
  }
  f.Fill(0, h - 1, kBorder, h, outline);
  // The rounded corner: outside the radius-4 arc is magenta; the arc itself
  // is the outline.
  const double r = 4;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < kBorder; ++x) {
      int in = 0, in_inner = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
          double dx = r - px, dy = r - py;
          double d2 = (px < r && py < r) ? dx * dx + dy * dy : 0;
          in += d2 <= r * r;
          in_inner += d2 <= (r - 1) * (r - 1);
        }
      if (in < 8) {
        f.Set(x, y, kMagenta);
      } else if (in_inner < 16) {
        f.Set(x, y, Mix(outline, f.Get(x, y), in_inner / 16.0));
      }
    }
  if (right) {
    Art m(kBorder, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < kBorder; ++x) m.Set(kBorder - 1 - x, y, f.Get(x, y));
    return m;
  }
  return f;
}

Art SideStrip(bool right) {
  return SideBySide({SideFrame(true, right), SideFrame(false, right)});
}

Art BottomStrip() {
  std::vector<Art> frames;
  for (bool active : {true, false}) {
    Art f(64, kBorder, active ? kBorderFill : kIdleFill);
    f.Fill(0, 0, 64, 1, active ? kBorderInner : kIdleInner);
    f.Fill(0, kBorder - 1, 64, kBorder,
           active ? kCaptionOutline : kIdleOutline);
    frames.push_back(f);
  }
  return Stacked(frames);
}

// ---------------------------------------------------------------- caption
// buttons

enum Glyph { kClose, kMaximize, kRestore, kMinimize };

// One 17 x 15 caption button in its four frames: normal, pressed, hover,
// inactive or disabled. Each frame holds the caption behind it (the caption
// is a vertical gradient, so its rows are known), which keeps the glyphs'
// and the boxes' edges smooth without a key colour.
Art CaptionButton(Glyph glyph) {
  constexpr int w = 17, h = 15, y_in_caption = 4;
  std::vector<Art> frames;
  for (int state = 1; state <= 4; ++state) {
    Art f(w, h);
    bool active = state != 4;
    for (int y = 0; y < h; ++y)
      f.Fill(0, y, w, y + 1, CaptionRow(active, y + y_in_caption, kCaption));
    uint32_t ink = active ? kWhite : 0x6B7480;
    if (state == 2 || state == 3) {
      uint32_t fill = glyph == kClose ? (state == 2 ? 0xB3392F : 0xD9473C)
                                      : (state == 2 ? 0x27527F : 0x5E8FC4);
      Box(f, 0, 0, w, h, 3, fill, fill, false);
    }
    switch (glyph) {
      case kClose:
        f.Shape(Stroke(5, 4, 12, 11, 1.4), ink);
        f.Shape(Stroke(12, 4, 5, 11, 1.4), ink);
        break;
      case kMaximize:
        f.Fill(4, 3, 13, 5, ink);
        f.Fill(4, 5, 5, 12, ink);
        f.Fill(12, 5, 13, 12, ink);
        f.Fill(4, 11, 13, 12, ink);
        break;
      case kRestore:
        // The back window's visible corner, then the front window.
        f.Fill(7, 2, 14, 3, ink);
        f.Fill(13, 3, 14, 9, ink);
        f.Fill(7, 3, 8, 5, ink);
        f.Fill(11, 8, 13, 9, ink);
        f.Fill(4, 5, 11, 7, ink);
        f.Fill(4, 7, 5, 12, ink);
        f.Fill(10, 7, 11, 12, ink);
        f.Fill(4, 11, 11, 12, ink);
        break;
      case kMinimize:
        f.Fill(4, 10, 13, 12, ink);
        break;
    }
    frames.push_back(f);
  }
  return SideBySide(frames);
}

// ---------------------------------------------------------------- controls

// Push buttons: normal, pressed, disabled, hot, focused or default; on the
// dialog face.
Art PushButtons() {
  struct Look {
    uint32_t border, top, bottom;
  };
  const Look looks[5] = {{0xA3ACB8, 0xFFFFFF, 0xEEF1F5},
                         {0x8A95A3, 0xD8DEE6, 0xD8DEE6},
                         {0xCDD2D8, 0xF6F7F9, 0xF6F7F9},
                         {0x6F9BD1, 0xF7FAFE, 0xE4EEF9},
                         {kAccent, 0xFFFFFF, 0xEEF1F5}};
  std::vector<Art> frames;
  for (int i = 0; i < 5; ++i) {
    const Look& l = looks[i];
    Art f(32, 23, kFace);
    Box(f, 0, 0, 32, 23, 3, l.border, l.top, false);
    if (i == 4)
      Box(f, 1, 1, 31, 22, 2, Mix(kAccent, kWhite, 0.55), l.top, false);
    for (int y = 2; y < 21; ++y)
      for (int x = 2; x < 30; ++x)
        f.Set(x, y, Mix(l.top, l.bottom, (y - 2) / 18.0));
    frames.push_back(f);
  }
  return SideBySide(frames);
}

// Tabs: other tabs, the current tab, three more as other tabs; on the
// dialog face, which shows above the other tabs.
Art TabStrip() {
  constexpr int w = 28, h = 22;
  Art other(w, h, kFace);
  Box(other, 0, 2, w, h + 4, 3, kLine, 0xE6EAF0, false);
  other.Fill(0, h - 1, w, h, kLine);
  Art current(w, h, kFace);
  Box(current, 0, 0, w, h + 4, 3, kLine, kFace, false);
  current.Fill(2, 1, w - 2, 3, kAccent);
  return SideBySide({other, current, other, other, other});
}

Art TabBorder() {
  Art f(16, 16, kFace);
  f.Fill(0, 0, 16, 1, kLine);
  f.Fill(0, 15, 16, 16, kLine);
  f.Fill(0, 0, 1, 16, kLine);
  f.Fill(15, 0, 16, 16, kLine);
  return f;
}

enum Direction { kLeft, kRight, kUp, kDown };

// A chevron of two strokes pointing `d`, centred on (cx, cy).
void Chevron(Art& a, Direction d, double cx, double cy, uint32_t c) {
  const double s = 2.5;
  switch (d) {
    case kLeft:
      a.Shape(Stroke(cx + s / 2, cy - s, cx - s / 2, cy, 1.5), c);
      a.Shape(Stroke(cx - s / 2, cy, cx + s / 2, cy + s, 1.5), c);
      break;
    case kRight:
      a.Shape(Stroke(cx - s / 2, cy - s, cx + s / 2, cy, 1.5), c);
      a.Shape(Stroke(cx + s / 2, cy, cx - s / 2, cy + s, 1.5), c);
      break;
    case kUp:
      a.Shape(Stroke(cx - s, cy + s / 2, cx, cy - s / 2, 1.5), c);
      a.Shape(Stroke(cx, cy - s / 2, cx + s, cy + s / 2, 1.5), c);
      break;
    case kDown:
      a.Shape(Stroke(cx - s, cy - s / 2, cx, cy + s / 2, 1.5), c);
      a.Shape(Stroke(cx, cy + s / 2, cx + s, cy - s / 2, 1.5), c);
      break;
  }
}

// The tab control's arrows: left (normal, pressed, disabled, hot), then
// right.
Art UpDownStrip() {
  std::vector<Art> frames;
  for (Direction d : {kLeft, kRight})
    for (int state = 1; state <= 4; ++state) {
      Art f(16, 16, kFace);
      uint32_t border = state == 4 ? 0x6F9BD1 : kLine;
      uint32_t fill = state == 2 ? 0xD8DEE6 : state == 4 ? 0xE9F0F9 : 0xF8F9FB;
      Box(f, 0, 0, 16, 16, 3, border, fill, false);
      Chevron(f, d, 8, 8, state == 3 ? 0xC3C9D0 : 0x4F5965);
      frames.push_back(f);
    }
  return SideBySide(frames);
}

// The scroll bar's 23 cells: four arrows in four states, the horizontal
// and vertical grips in three, one unused.
Art ScrollbarStrip() {
  std::vector<Art> frames;
  struct Look {
    uint32_t back, ink;
  };
  const Look looks[4] = {{kTrack, 0x7A838E},
                         {0xC8CFD8, 0x2F3944},
                         {kTrack, 0xC9CED5},
                         {0xDDE2E8, 0x4F5965}};
  for (Direction d : {kLeft, kRight, kUp, kDown})
    for (const Look& l : looks) {
      Art f(16, 16, l.back);
      Chevron(f, d, 8, 8, l.ink);
      frames.push_back(f);
    }
  for (bool horizontal : {true, false})
    for (uint32_t ink : {0xA7AFBAu, 0x6F7884u, 0x8C95A1u}) {
      Art f(16, 16);
      for (int k = -1; k <= 1; ++k) {
        if (horizontal)
          f.Fill(8 + 2 * k, 6, 9 + 2 * k, 10, ink);
        else
          f.Fill(6, 8 + 2 * k, 10, 9 + 2 * k, ink);
      }
      frames.push_back(f);
    }
  frames.push_back(Art(16, 16));
  return SideBySide(frames);
}

// The track between the arrows: normal, (normal), disabled, (disabled).
Art TrackStrip() {
  Art normal(16, 16, kTrack), disabled(16, 16, 0xF5F6F8);
  return SideBySide({normal, normal, disabled, disabled});
}

// The thumb: normal, dragged, hot; a slim rounded bar on the track.
Art ThumbStrip(bool horizontal) {
  std::vector<Art> frames;
  for (uint32_t c : {0xC1C7CFu, 0x8F98A4u, 0xA7AFBAu}) {
    Art f(16, 16, kTrack);
    if (horizontal)
      f.Shape(Rounded(1, 4, 15, 12, 4), c);
    else
      f.Shape(Rounded(4, 1, 12, 15, 4), c);
    frames.push_back(f);
  }
  return SideBySide(frames);
}

// The combo box's drop button: normal, pressed, disabled, focused or hot;
// magenta shows the edit behind it.
Art ComboButtonStrip() {
  std::vector<Art> frames;
  for (int state = 1; state <= 4; ++state) {
    Art f(16, 16);
    if (state == 2) Box(f, 0, 0, 16, 16, 3, 0xC8CFD8, 0xC8CFD8, true);
    if (state == 4) Box(f, 0, 0, 16, 16, 3, 0xDDE7F4, 0xDDE7F4, true);
    // The arrow's pixels are drawn whole: the button is drawn with magenta
    // left out, and blended edges would carry magenta.
    Art ink(16, 16, 0);
    ink.Shape(Stroke(5, 7, 8, 10, 1.6), 1, true);
    ink.Shape(Stroke(8, 10, 11, 7, 1.6), 1, true);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (ink.Get(x, y)) f.Set(x, y, state == 3 ? 0xC3C9D0 : 0x4F5965);
    frames.push_back(f);
  }
  return SideBySide(frames);
}

// ---------------------------------------------------------------- controls

// The look of a box or a circle in one of the four states: normal, hot,
// pressed, disabled.
struct StateLook {
  uint32_t border, fill, ink;
};
constexpr StateLook kStateLooks[4] = {{0x8C97A5, kWhite, 0x2F5F9E},
                                      {kAccent, 0xF2F7FD, 0x2F5F9E},
                                      {0x2F5F9E, 0xDCE7F5, 0x24476E},
                                      {0xC3C9D0, 0xF3F4F6, 0xAEB6C1}};

// Check boxes: 12 cells of 13 x 13, unchecked, checked and mixed, each
// normal, hot, pressed and disabled; magenta round the box.
Art CheckStrip() {
  std::vector<Art> frames;
  for (int mark = 0; mark < 3; ++mark)
    for (const StateLook& l : kStateLooks) {
      Art f(13, 13);
      Box(f, 0, 0, 13, 13, 2, l.border, l.fill, true);
      if (mark == 1) {
        Art ink(13, 13, 0);
        ink.Shape(Stroke(3, 6.5, 5.5, 9, 1.8), 1, true);
        ink.Shape(Stroke(5.5, 9, 10, 3.8, 1.8), 1, true);
        for (int y = 0; y < 13; ++y)
          for (int x = 0; x < 13; ++x)
            if (ink.Get(x, y)) f.Set(x, y, l.ink);
      } else if (mark == 2) {
        f.Fill(3, 5, 10, 8, l.ink);
      }
      frames.push_back(f);
    }
  return SideBySide(frames);
}

// Radio buttons: 8 cells of 13 x 13, unchecked and checked, each normal,
// hot, pressed and disabled.
Art RadioStrip() {
  std::vector<Art> frames;
  for (int mark = 0; mark < 2; ++mark)
    for (const StateLook& l : kStateLooks) {
      Art f(13, 13);
      auto circle = [](double r) {
        return [r](double x, double y) {
          return (x - 6.5) * (x - 6.5) + (y - 6.5) * (y - 6.5) <= r * r;
        };
      };
      f.Shape(circle(6.4), l.border, true);
      f.Shape(circle(5.3), l.fill, true);
      if (mark == 1) f.Shape(circle(3.0), l.ink, true);
      frames.push_back(f);
    }
  return SideBySide(frames);
}

// Progress bar: the empty bar and the filled part, 3-pixel ends.
Art ProgressStrip() {
  Art empty(24, 16, kFace);
  Box(empty, 0, 0, 24, 16, 3, kLine, kTrack, false);
  Art full(24, 16, kMagenta);
  Box(full, 1, 1, 23, 15, 2, 0x2F6BB8, kAccent, true);
  for (int x = 3; x < 21; ++x) full.Set(x, 3, Mix(kAccent, kWhite, 0.35));
  return SideBySide({empty, full});
}

// Track bar thumbs: 5 frames (normal, hot, pressed, disabled, focused);
// the bar draws the second.
Art TrackThumbStrip(bool horizontal) {
  const int w = horizontal ? 11 : 20, h = horizontal ? 20 : 11;
  std::vector<Art> frames;
  const uint32_t fills[5] = {kWhite, 0xF2F7FD, 0xDCE7F5, 0xF3F4F6, kWhite};
  const uint32_t borders[5] = {0x8C97A5, kAccent, 0x2F5F9E, 0xC3C9D0, kAccent};
  for (int i = 0; i < 5; ++i) {
    Art f(w, h);
    Box(f, 0, 0, w, h, 3, borders[i], fills[i], true);
    frames.push_back(f);
  }
  return SideBySide(frames);
}

// Status bar panel edges: lowered, raised, none; 2-pixel margins.
Art StatusEdgeStrip() {
  std::vector<Art> frames;
  for (int i = 0; i < 3; ++i) {
    Art f(12, 12, kFace);
    if (i < 2) {
      const uint32_t dark = 0xA0A8B3, light = kWhite;
      const uint32_t tl = i == 0 ? dark : light, br = i == 0 ? light : dark;
      f.Fill(0, 0, 12, 1, tl);
      f.Fill(0, 0, 1, 12, tl);
      f.Fill(0, 11, 12, 12, br);
      f.Fill(11, 0, 12, 12, br);
    }
    frames.push_back(f);
  }
  return SideBySide(frames);
}

// Extra images: four empty cells and the size grip's dots, 13 x 13.
Art ExtraImageStrip() {
  std::vector<Art> frames(4, Art(13, 13));
  Art grip(13, 13);
  for (int row = 0; row < 3; ++row)
    for (int col = 2 - row; col < 3; ++col) {
      const int x = 3 + col * 4, y = 3 + row * 4;
      grip.Fill(x, y, x + 2, y + 2, 0xA0A8B3);
      grip.Set(x, y, kWhite);
    }
  frames.push_back(grip);
  return SideBySide(frames);
}

// Header items: normal, hot, pressed; 3-pixel ends.
Art HeaderStrip() {
  std::vector<Art> frames;
  const uint32_t tops[3] = {kWhite, 0xF2F7FD, 0xDCE7F5};
  const uint32_t bottoms[3] = {0xEDF0F4, 0xDCE8F6, 0xCBDCF0};
  for (int i = 0; i < 3; ++i) {
    Art f(16, 22);
    for (int y = 0; y < 22; ++y)
      f.Fill(0, y, 16, y + 1, Mix(tops[i], bottoms[i], y / 21.0));
    f.Fill(0, 21, 16, 22, i == 1 ? kAccent : kLine);
    f.Fill(15, 3, 16, 19, kLine);
    frames.push_back(f);
  }
  return SideBySide(frames);
}

// ---------------------------------------------------------------- menus

Art MenuBackground() {
  Art f(16, 16, kWhite);
  f.Fill(0, 0, 16, 1, 0xAEB6C1);
  f.Fill(0, 15, 16, 16, 0xAEB6C1);
  f.Fill(0, 0, 1, 16, 0xAEB6C1);
  f.Fill(15, 0, 16, 16, 0xAEB6C1);
  return f;
}

// Menu items: normal (transparent), the separator's source, unused,
// selected, unused.
Art MenuItemStrip() {
  constexpr int w = 24, h = 22;
  Art clear(w, h);
  Art separator(w, h);
  separator.Fill(0, h - 5, w, h - 4, 0xD9DEE5);
  Art selected(w, h, kWhite);
  Box(selected, 0, 0, w, h, 3, kAccent, kAccent, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (selected.Get(x, y) == kWhite) selected.Set(x, y, kMagenta);
  return SideBySide({clear, separator, clear, selected, clear});
}

// ---------------------------------------------------------------- description

std::string Description() {
  const char* lines[] = {
      "; Quillstack's own skin: drawn and packed by qsskinpack.",
      "[TitlebarSkin]",
      "SkinName=Quillstack",
      "",
      "[Personality]",
      "Top=top.bmp",
      "TopTopHeight=8",
      "TopBotHeight=8",
      "TopFrame=2",
      "TopStretch=1",
      "TopTrans=0",
      "Left=left.bmp",
      "LeftTopHeight=23",
      "LeftBotHeight=4",
      "LeftFrame=2",
      "LeftStretch=1",
      "LeftTrans=1",
      "Right=right.bmp",
      "RightTopHeight=23",
      "RightBotHeight=4",
      "RightFrame=2",
      "RightStretch=1",
      "RightTrans=1",
      "Bottom=bottom.bmp",
      "BottomTopHeight=0",
      "BottomBotHeight=0",
      "BottomFrame=2",
      "BottomStretch=1",
      "BottomTrans=0",
      "TextAlignment=0",
      "TextShift=24",
      "TextShiftVert=0",
      "TextRightClip=64",
      "TXTBackleft=0",
      "TXTBackRight=0",
      "",
      "[Fonts]",
      "FontHeight=14",
      "ActiveTextR=255",
      "ActiveTextG=255",
      "ActiveTextB=255",
      "InActiveTextR=107",
      "InActiveTextG=116",
      "InActiveTextB=128",
      "",
      "[Colours]",
      "WindowText=30,42,56",
      "ButtonFace=240,242,245",
      "Scrollbar=238,240,243",
      "HilightText=255,255,255",
      "Hilight=58,120,200",
      "Menubar=240,242,245",
      "Menu=255,255,255",
      "MenuText=30,42,56",
      "ButtonText=30,42,56",
      "ButtonHilight=255,255,255",
      "Buttonlight=248,249,251",
      "ButtonShadow=160,168,179",
      "ButtonDkShadow=96,105,117",
      "MenuBarText=30,42,56",
      "TitleTextActive=255,255,255",
      "TitleTextNoActive=107,116,128",
      "",
      "[BUTTON.CLOSE]",
      "Action=0",
      "Align=1",
      "Xcoord=23",
      "Ycoord=4",
      "Visibility=0",
      "Visibility1=0",
      "frame=4",
      "ButtonImage=close.bmp",
      "",
      "[BUTTON.MAX]",
      "Action=1",
      "Align=1",
      "Xcoord=41",
      "Ycoord=4",
      "Visibility=2",
      "Visibility1=6",
      "frame=4",
      "ButtonImage=max.bmp",
      "",
      "[BUTTON.RESTORE]",
      "Action=1",
      "Align=1",
      "Xcoord=41",
      "Ycoord=4",
      "Visibility=1",
      "Visibility1=6",
      "frame=4",
      "ButtonImage=restore.bmp",
      "",
      "[BUTTON.MIN]",
      "Action=2",
      "Align=1",
      "Xcoord=59",
      "Ycoord=4",
      "Visibility=8",
      "Visibility1=0",
      "frame=4",
      "ButtonImage=min.bmp",
      "",
      "[BUTTON.ICON]",
      "Action=3",
      "Align=0",
      "Xcoord=8",
      "Ycoord=4",
      "Visibility=0",
      "Visibility1=0",
      "frame=1",
      "",
      "[MenuBackground]",
      "Image=menubg.bmp",
      "LeftWidth=3",
      "TopHeight=3",
      "RightWidth=3",
      "BottomHeight=3",
      "Trans=0",
      "Tile=0",
      "",
      "[MenuItem]",
      "Image=menuitem.bmp",
      "LeftWidth=3",
      "TopHeight=3",
      "RightWidth=3",
      "BottomHeight=3",
      "Trans=1",
      "Tile=0",
      "",
      "[Buttons]",
      "Bitmap=buttons.bmp",
      "LeftWidth=3",
      "TopHeight=3",
      "RightWidth=3",
      "BottomHeight=3",
      "Trans=0",
      "Tile=0",
      "NormalColour2=30,42,56",
      "MouseOverColour2=30,42,56",
      "PressedColour2=30,42,56",
      "CheckButton=check.bmp",
      "CheckButtonFrame=12",
      "RadioButton=radio.bmp",
      "RadioButtonFrame=8",
      "",
      "[Tabs]",
      "Image=tabs.bmp",
      "Border=tabborder.bmp",
      "LeftWidth=4",
      "TopHeight=4",
      "RightWidth=4",
      "BottomHeight=2",
      "Trans=0",
      "Tile=0",
      "Style=0",
      "NormalColour2=78,88,101",
      "MouseOverColour2=30,42,56",
      "",
      "[UpDown.Horz]",
      "Image=updownh.bmp",
      "LeftWidth=3",
      "TopHeight=3",
      "RightWidth=3",
      "BottomHeight=3",
      "Trans=0",
      "",
      "[Scrollbar]",
      "Image=scrollbar.bmp",
      "Trans=1",
      "",
      "[HorzScroll]",
      "Image=hscroll.bmp",
      "Trans=0",
      "",
      "[VertScroll]",
      "Image=vscroll.bmp",
      "Trans=0",
      "",
      "[HorzScrollThumb]",
      "Image=hthumb.bmp",
      "FrameCount=3",
      "LeftWidth=4",
      "RightWidth=4",
      "Trans=0",
      "",
      "[VertScrollThumb]",
      "Image=vthumb.bmp",
      "FrameCount=3",
      "TopHeight=4",
      "BottomHeight=4",
      "Trans=0",
      "",
      "[ComboButton]",
      "Image=combobutton.bmp",
      "Style=1",
      "Trans=1",
      "",
      "[Progress]",
      "Bitmap=progress.bmp",
      "LeftWidth=3",
      "TopHeight=3",
      "RightWidth=3",
      "BottomHeight=3",
      "Trans=1",
      "Tile=0",
      "Style=0",
      "",
      "[Trackbar.ThumbHorz]",
      "Image=thumbh.bmp",
      "Trans=1",
      "",
      "[Trackbar.ThumbVert]",
      "Image=thumbv.bmp",
      "Trans=1",
      "",
      "[StatusBarEdges]",
      "Image=statusedges.bmp",
      "LeftWidth=2",
      "TopHeight=2",
      "RightWidth=2",
      "BottomHeight=2",
      "Trans=0",
      "Tile=0",
      "NormalColour2=30,42,56",
      "",
      "[ExtraImages]",
      "Image=extra.bmp",
      "Trans=1",
      "",
      "[Headerbar]",
      "Image=header.bmp",
      "Frame=3",
      "LeftWidth=3",
      "TopHeight=3",
      "RightWidth=3",
      "BottomHeight=3",
      "Trans=0",
      "Tile=0",
  };
  std::string text;
  for (const char* line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace

std::vector<SkinMember> QuillstackSkin() {
  std::string ini = Description();
  std::vector<SkinMember> members;
  members.push_back({"skin.ini", std::vector<uint8_t>(ini.begin(), ini.end())});
  auto add = [&](const char* name, const Art& art) {
    members.push_back({name, art.Bmp()});
  };
  add("top.bmp", TopStrip());
  add("left.bmp", SideStrip(false));
  add("right.bmp", SideStrip(true));
  add("bottom.bmp", BottomStrip());
  add("close.bmp", CaptionButton(kClose));
  add("max.bmp", CaptionButton(kMaximize));
  add("restore.bmp", CaptionButton(kRestore));
  add("min.bmp", CaptionButton(kMinimize));
  add("menubg.bmp", MenuBackground());
  add("menuitem.bmp", MenuItemStrip());
  add("buttons.bmp", PushButtons());
  add("tabs.bmp", TabStrip());
  add("tabborder.bmp", TabBorder());
  add("updownh.bmp", UpDownStrip());
  add("scrollbar.bmp", ScrollbarStrip());
  add("hscroll.bmp", TrackStrip());
  add("vscroll.bmp", TrackStrip());
  add("hthumb.bmp", ThumbStrip(true));
  add("vthumb.bmp", ThumbStrip(false));
  add("combobutton.bmp", ComboButtonStrip());
  add("check.bmp", CheckStrip());
  add("radio.bmp", RadioStrip());
  add("progress.bmp", ProgressStrip());
  add("thumbh.bmp", TrackThumbStrip(true));
  add("thumbv.bmp", TrackThumbStrip(false));
  add("statusedges.bmp", StatusEdgeStrip());
  add("extra.bmp", ExtraImageStrip());
  add("header.bmp", HeaderStrip());
  return members;
}

}  // namespace qs::skinpack
