// The platform's own artwork, drawn in code: the OBM_ bitmaps, the icons and
// cursors, the program's built-in named bitmaps; icon objects and drawing.
#include "platform/gdi/Artwork.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "platform/core/CodePage.h"
#include "platform/gdi/ImageFile.h"

namespace qs {

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);  // transparent while drawing

// A top-down 32-bit canvas to draw artwork on.
class Art {
 public:
  Art(int w, int h, COLORREF bg) : w_(w), h_(h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biWidth = w;
    // A negative height makes the rows run from the top down, so pixel (x, y) is bits_[y * w + x]
    // and Pixels can copy the buffer as it stands.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits_ = static_cast<uint32_t*>(p);
    dc_ = CreateCompatibleDC(nullptr);
    SelectObject(dc_, bitmap_);
    Fill(RECT{0, 0, w, h}, bg);
  }
  // The DC goes first, so the bitmap is no longer selected anywhere when it is deleted. After
  // Take, bitmap_ is null and the bitmap handed out lives on.
  ~Art() {
    DeleteDC(dc_);
    if (bitmap_) DeleteObject(bitmap_);
  }
  // A copy would delete the same DC and bitmap a second time.
  Art(const Art&) = delete;
  Art& operator=(const Art&) = delete;

  HDC dc() const { return dc_; }
  int w() const { return w_; }
  int h() const { return h_; }

  // The right and bottom edges are left out, as FillRect does: RECT{4, 2, 5, 7} is a column one
  // pixel wide and five high.
  void Fill(RECT r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc_, &r, b);
    DeleteObject(b);
  }
  // Pixel rows: each character names a colour through `colors` (others are
  // left alone).
  void Rows(int x, int y, std::initializer_list<const char*> rows,
            std::initializer_list<std::pair<char, COLORREF>> colors) {
    for (const char* row : rows) {
      // Each row runs to its own terminator, so rows of one picture may differ in length, as those
      // of the arrow cursor do.
      for (int i = 0; row[i]; ++i)
        for (auto [ch, c] : colors)
          if (row[i] == ch) SetPixel(dc_, x + i, y, c);
      ++y;
    }
  }
  void Shape(COLORREF fill, COLORREF outline, bool ellipse, RECT r) {
    HBRUSH b = CreateSolidBrush(fill);
    HPEN p = CreatePen(PS_SOLID, 1, outline);
    HGDIOBJ ob = SelectObject(dc_, b), op = SelectObject(dc_, p);
    if (ellipse)
      Ellipse(dc_, r.left, r.top, r.right, r.bottom);
    else
      Rectangle(dc_, r.left, r.top, r.right, r.bottom);
    // The old brush and pen go back before the new ones are deleted, since GDI objects must not be
    // deleted while selected into a DC. Poly, Line and Text keep the same order.
    SelectObject(dc_, ob);
    SelectObject(dc_, op);
    DeleteObject(b);
    DeleteObject(p);
  }
  void Poly(COLORREF fill, COLORREF outline, std::initializer_list<POINT> pts) {
    HBRUSH b = CreateSolidBrush(fill);
    HPEN p = CreatePen(PS_SOLID, 1, outline);
    HGDIOBJ ob = SelectObject(dc_, b), op = SelectObject(dc_, p);
    // Polygon joins the last point to the first by itself. The points lie on the outline and are
    // drawn, unlike the right and bottom edges of the rectangles given to Fill.
    Polygon(dc_, pts.begin(), int(pts.size()));
    SelectObject(dc_, ob);
    SelectObject(dc_, op);
    DeleteObject(b);
    DeleteObject(p);
  }
  void Line(int x0, int y0, int x1, int y1, COLORREF c, int width = 1) {
    HPEN p = CreatePen(PS_SOLID, width, c);
    HGDIOBJ op = SelectObject(dc_, p);
    MoveToEx(dc_, x0, y0, nullptr);
    // LineTo stops short of its end point, so a one-pixel line from y = 4 to y = 27 covers rows 4
    // to 26.
    LineTo(dc_, x1, y1);
    SelectObject(dc_, op);
    DeleteObject(p);
  }
  void Text(const std::u16string& s, RECT r, COLORREF c, int height) {
    LOGFONTW lf;
    // A negative height asks for the height of the characters rather than of the whole line cell.
    lf.lfHeight = -height;
    lf.lfWeight = FW_BOLD;
    // Smoothed edges would mix the text colour with the key colour, and such mixed pixels would no
    // longer equal the key in Pixels and would stay as a coloured fringe.
    lf.lfQuality = NONANTIALIASED_QUALITY;
    std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT f = CreateFontIndirectW(&lf);
    HGDIOBJ of = SelectObject(dc_, f);
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, c);
    DrawTextW(dc_, s.data(), int(s.size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc_, of);
    DeleteObject(f);
  }
  HBITMAP Take() {
    // The stock bitmap takes the place of the artwork, so the caller gets a bitmap that is
    // selected into no DC and can select, and later delete, it freely. The caller owns it from
    // here on, and drawing through this object no longer reaches it.
    SelectObject(dc_, G().StockBitmap());
    HBITMAP b = bitmap_;
    bitmap_ = nullptr;
    return b;
  }
  // Straight-alpha pixels: the key colour becomes transparent.
  std::vector<uint32_t> Pixels() const {
    std::vector<uint32_t> out(bits_, bits_ + size_t(w_) * h_);
    // The key colour reads the same with red and blue swapped, so it needs no conversion between
    // COLORREF and the pixel layout. The mask in the loop ignores the top byte, and pixels of
    // other colours get full alpha there.
    uint32_t key = 0xFF00FF;
    for (uint32_t& px : out)
      px = (px & 0xFFFFFF) == key ? 0 : (px | 0xFF000000);
    return out;
  }

 private:
  int w_, h_;
  HBITMAP bitmap_ = nullptr;
  uint32_t* bits_ = nullptr;
  HDC dc_ = nullptr;
};

COLORREF Sys(int i) { return ClassicSysColor(i); }

// ---------------------------------------------------------------- bitmaps

HBITMAP ToMono(Art& art) {
  // Pixels equal to white become 1, the rest 0.
  HBITMAP mono = CreateBitmap(art.w(), art.h(), 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, mono);
  // A copy from colour to monochrome sets those bits whose source pixel equals the background
  // colour of the source DC. The colour is therefore set on art.dc() and not on the destination.
  SetBkColor(art.dc(), RGB(255, 255, 255));
  BitBlt(dc, 0, 0, art.w(), art.h(), art.dc(), 0, 0, SRCCOPY);
  // Taken out of the DC, so the bitmap returned is free for the caller to select.
  SelectObject(dc, old);
  DeleteDC(dc);
  return mono;
}

// Draws one system control part over a button-face background and hands the new bitmap to the
// caller. The caption buttons, the OBM_ scroll arrows and ScrollArrow all come from here.
HBITMAP FrameBitmap(int w, int h, UINT type, UINT state) {
  Art a(w, h, Sys(COLOR_BTNFACE));
  RECT r{0, 0, w, h};
  DrawFrameControl(a.dc(), &r, type, state);
  return a.Take();
}

// Only "#" is mapped to a colour, so the dots leave the background as it is and the mark can be
// laid over a box that is already drawn.
void CheckMark(Art& a, int x, int y, COLORREF c) {
  a.Rows(x, y,
         {"......#", ".....##", "#...###", "##.###.", "#####..", ".###...",
          "..#...."},
         {{'#', c}});
}

// Draws the bitmap for an OBM_ number afresh at each call, so the caller owns the result. The
// check mark, the menu arrow and the button corners come out monochrome, the others in colour. A
// number that neither the switch nor the arrow table knows gives null.
HBITMAP MakeObm(int id) {
  switch (id) {
    case OBM_CHECK: {
      Art a(13, 13, RGB(255, 255, 255));
      // The mark is 7 pixels wide and high, so an offset of 3 centres it in 13.
      CheckMark(a, 3, 3, 0);
      return ToMono(a);
    }
    case OBM_CHECKBOXES: {
      // Unchecked, checked, pushed, pushed checked; then the radio buttons.
      Art a(13 * 4, 13 * 2, Sys(COLOR_BTNFACE));
      UINT states[4] = {0, DFCS_CHECKED, DFCS_PUSHED,
                        DFCS_PUSHED | DFCS_CHECKED};
      // Column i starts at 13 * i, so the pushed and checked pair (i = 3) covers x from 39 to 51,
      // with the check box in the upper row and the radio button in the lower.
      for (int i = 0; i < 4; ++i) {
        RECT r{i * 13, 0, i * 13 + 13, 13};
        DrawFrameControl(a.dc(), &r, DFC_BUTTON, DFCS_BUTTONCHECK | states[i]);
        RECT q{i * 13, 13, i * 13 + 13, 26};
        DrawFrameControl(a.dc(), &q, DFC_BUTTON, DFCS_BUTTONRADIO | states[i]);
      }
      return a.Take();
    }
    case OBM_MNARROW: {
      Art a(16, 16, RGB(255, 255, 255));
      RECT r{0, 0, 16, 16};
      DrawFrameControl(a.dc(), &r, DFC_MENU, DFCS_MENUARROW);
      return ToMono(a);
    }
    case OBM_COMBO: {
      Art a(16, 16, Sys(COLOR_BTNFACE));
      a.Rows(4, 6, {"#######", ".#####.", "..###..", "...#..."},
             {{'#', Sys(COLOR_BTNTEXT)}});
      return a.Take();
    }
    case OBM_SIZE:
    case OBM_BTSIZE: {
      Art a(16, 16, Sys(COLOR_BTNFACE));
      RECT r{0, 0, 16, 16};
      DrawFrameControl(a.dc(), &r, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
      return a.Take();
    }
    case OBM_BTNCORNERS: {
      Art a(5, 5, RGB(255, 255, 255));
      a.Rows(0, 0, {".###.", "#####", "#####", "#####", ".###."}, {{'#', 0}});
      return ToMono(a);
    }
    case OBM_CLOSE:
      return FrameBitmap(16, 14, DFC_CAPTION, DFCS_CAPTIONCLOSE);
    case OBM_REDUCE:
      return FrameBitmap(16, 14, DFC_CAPTION, DFCS_CAPTIONMIN);
    case OBM_ZOOM:
      return FrameBitmap(16, 14, DFC_CAPTION, DFCS_CAPTIONMAX);
    case OBM_RESTORE:
      return FrameBitmap(16, 14, DFC_CAPTION, DFCS_CAPTIONRESTORE);
    case OBM_REDUCED:
      return FrameBitmap(16, 14, DFC_CAPTION, DFCS_CAPTIONMIN | DFCS_PUSHED);
    case OBM_ZOOMD:
      return FrameBitmap(16, 14, DFC_CAPTION, DFCS_CAPTIONMAX | DFCS_PUSHED);
    case OBM_RESTORED:
      return FrameBitmap(16, 14, DFC_CAPTION,
                         DFCS_CAPTIONRESTORE | DFCS_PUSHED);
    default:
      break;
  }
  // Scroll arrows: plain, pushed (D) and inactive (I).
  struct ArrowId {
    int id;
    UINT kind;
    UINT state;
  };
  static constexpr ArrowId kArrows[] = {
      {OBM_UPARROW, DFCS_SCROLLUP, 0},
      {OBM_DNARROW, DFCS_SCROLLDOWN, 0},
      {OBM_RGARROW, DFCS_SCROLLRIGHT, 0},
      {OBM_LFARROW, DFCS_SCROLLLEFT, 0},
      {OBM_UPARROWD, DFCS_SCROLLUP, DFCS_PUSHED},
      {OBM_DNARROWD, DFCS_SCROLLDOWN, DFCS_PUSHED},
      {OBM_RGARROWD, DFCS_SCROLLRIGHT, DFCS_PUSHED},
      {OBM_LFARROWD, DFCS_SCROLLLEFT, DFCS_PUSHED},
      {OBM_UPARROWI, DFCS_SCROLLUP, DFCS_INACTIVE},
      {OBM_DNARROWI, DFCS_SCROLLDOWN, DFCS_INACTIVE},
      {OBM_RGARROWI, DFCS_SCROLLRIGHT, DFCS_INACTIVE},
      {OBM_LFARROWI, DFCS_SCROLLLEFT, DFCS_INACTIVE},
  };
  // The numbers handled by the switch have returned by now, so only the arrows are searched here.
  for (const ArrowId& a : kArrows)
    if (a.id == id) return FrameBitmap(16, 16, DFC_SCROLL, a.kind | a.state);
  return nullptr;
}

// The menu glyph strip: restore, maximise, minimise, close, check, bullet,
// sub-menu arrow, help; black on white (the mask colour).
HBITMAP MenuGlyphs() {
  Art a(16 * 8, 16, RGB(255, 255, 255));
  UINT caps[4] = {DFCS_CAPTIONRESTORE, DFCS_CAPTIONMAX, DFCS_CAPTIONMIN,
                  DFCS_CAPTIONCLOSE};
  // Cell i covers x from 16 * i to 16 * i + 15; cell 3, for instance, starts at 48.
  auto cell = [](int i) { return RECT{i * 16, 0, i * 16 + 16, 16}; };
  for (int i = 0; i < 4; ++i) {
    RECT r = cell(i);
    switch (caps[i]) {
      case DFCS_CAPTIONRESTORE:
        a.Rows(r.left + 4, 3,
               {"..######", "..######", "..#....#", "######.#", "######.#",
                "#....###", "#....#..", "#....#..", "######.."},
               {{'#', 0}});
        break;
      case DFCS_CAPTIONMAX:
        a.Rows(r.left + 3, 3,
               {"#########", "#########", "#.......#", "#.......#", "#.......#",
                "#.......#", "#.......#", "#########"},
               {{'#', 0}});
        break;
      case DFCS_CAPTIONMIN:
        a.Rows(r.left + 4, 10, {"######", "######"}, {{'#', 0}});
        break;
      // The only value left is DFCS_CAPTIONCLOSE, so this is the cross.
      default:
        a.Rows(r.left + 4, 4,
               {"##....##", ".##..##.", "..####..", "...##...", "..####..",
                ".##..##.", "##....##"},
               {{'#', 0}});
        break;
    }
  }
  // The last four cells are placed by their own offsets: the check starts at x = 68 in cell 4, the
  // bullet at 86 in cell 5 and the arrow at 102 in cell 6, while the question mark is centred in
  // cell 7.
  CheckMark(a, 4 * 16 + 4, 4, 0);
  a.Rows(5 * 16 + 6, 6, {".##.", "####", "####", ".##."}, {{'#', 0}});
  a.Rows(6 * 16 + 6, 4,
         {"#...", "##..", "###.", "####", "###.", "##..", "#..."}, {{'#', 0}});
  a.Text(u"?", cell(7), 0, 11);
  return a.Take();
}

// A sunken channel with 3-pixel margins, stretched by its users.
HBITMAP Channel(bool vertical) {
  int w = vertical ? 6 : 24, h = vertical ? 24 : 6;
  Art a(w, h, Sys(COLOR_BTNFACE));
  RECT r{0, 0, w, h};
  DrawEdge(a.dc(), &r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
  return a.Take();
}

HBITMAP ScrollArrow(UINT kind, UINT state) {
  return FrameBitmap(16, 16, DFC_SCROLL, kind | state);
}

// ---------------------------------------------------------------- tree art

// The tree control's check image strips: 25 images of 16 x 16 (image 0 is
// empty), radio buttons 1-8, check boxes 9-16 (unchecked normal, hot,
// pressed, disabled, then checked), mixed boxes 17-20 and push buttons 21-24
// (normal, hot, pressed, disabled). Fuchsia is the background (each image's
// top-left pixel); white, silver and grey are the colours the tree maps to
// its window, face and shadow colours.
enum class CheckLook { kLight, kDark, kLightTick, kDarkTick, kFlat, kXp };

constexpr COLORREF kWhiteArt = RGB(255, 255, 255);
constexpr COLORREF kSilver = RGB(192, 192, 192);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kDarkGrey = RGB(64, 64, 64);
constexpr COLORREF kXpFrame = RGB(28, 81, 128);

// Draws a one-pixel frame with a lit and a shaded side. The top and left strips stop one pixel
// short and the other two run the full length, so the top-right and bottom-left corners take the
// `br` colour. Passing the same colour twice gives a flat frame.
void Ring(Art& a, const RECT& r, COLORREF tl, COLORREF br) {
  a.Fill(RECT{r.left, r.top, r.right - 1, r.top + 1}, tl);
  a.Fill(RECT{r.left, r.top, r.left + 1, r.bottom - 1}, tl);
  a.Fill(RECT{r.right - 1, r.top, r.right, r.bottom}, br);
  a.Fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
}

void CircleRing(Art& a, const RECT& r, COLORREF tl, COLORREF br, bool fill,
                COLORREF inside) {
  std::vector<Span> outer = EllipseSpans(r.left, r.top, r.right, r.bottom);
  // Divides the ring along the diagonal from bottom left to top right. For the box 17, 2, 30, 15
  // the sum is 62, so edge pixels with x + y below 31 take `tl` and the rest `br`; the centre (23,
  // 8) lies exactly on the dividing line.
  int sum = r.left + r.right + r.top + r.bottom - 2;
  for (const Span& sp : outer)
    for (int x = sp.x0; x < sp.x1; ++x) {
      // The two ends of a span are edge pixels at once. The pixels between them need the search
      // through the neighbouring rows, without which the flat top and bottom of the circle would
      // be left open.
      bool edge = x == sp.x0 || x == sp.x1 - 1;
      if (!edge) {
        // A pixel whose row above or below does not reach it is an edge.
        bool up = false, down = false;
        for (const Span& o : outer) {
          if (o.y == sp.y - 1 && x >= o.x0 && x < o.x1) up = true;
          if (o.y == sp.y + 1 && x >= o.x0 && x < o.x1) down = true;
        }
        edge = !up || !down;
      }
      // With `fill` false the pixels inside stay untouched, which suits a caller that draws a
      // second, filled ring within this one.
      if (edge)
        SetPixel(a.dc(), x, sp.y, 2 * (x + sp.y) < sum ? tl : br);
      else if (fill)
        SetPixel(a.dc(), x, sp.y, inside);
    }
}

// The tick is 9 pixels wide and the check mark 7. The shift by one centres the narrower mark in
// the same space, so the caller can pass one position for both.
void Mark(Art& a, int x, int y, bool tick, COLORREF c) {
  if (tick)
    a.Rows(x, y,
           {"........#", ".......##", "......##.", "#....##..", "##..##...",
            ".####....", "..##....."},
           {{'#', c}});
  else
    CheckMark(a, x + 1, y, c);
}

HBITMAP CheckStrip(CheckLook look) {
  Art a(25 * 16, 16, kKey);
  bool tick = look == CheckLook::kLightTick || look == CheckLook::kDarkTick;
  bool dark = look == CheckLook::kDark || look == CheckLook::kDarkTick;
  // Starts at 1, so image 0 keeps nothing but the key colour and is the empty one.
  for (int i = 1; i <= 24; ++i) {
    int x = i * 16;
    // A box of 13 x 13 that leaves the first column and the first two rows of the image alone, so
    // the top-left pixel keeps the background colour.
    RECT box{x + 1, 2, x + 14, 15};
    int group = i <= 8 ? 0 : i <= 16 ? 1 : i <= 20 ? 2 : 3;
    // Radio buttons and check boxes have eight images each, the other two groups four. Image 14
    // gives group 1 and k = 5, a checked box in state 1 (hot); image 19 gives group 2 and k = 2, a
    // pressed mixed box.
    int k = (i - 1) % 8;  // radio and check: 0-3 unchecked, 4-7 checked
    if (group >= 2) k = (i - 17) % 4;
    int state = k % 4;  // 0 normal, 1 hot, 2 pressed, 3 disabled
    bool checked = group <= 1 && k >= 4;
    bool disabled = state == 3;
    // Silver stands for a box that is pressed, disabled or of a dark look, so in the dark looks
    // these states don't differ by their fill.
    COLORREF fill = disabled || state == 2 ? kSilver
                    : dark                 ? kSilver
                                           : kWhiteArt;
    COLORREF mark = disabled ? kGrey : RGB(0, 0, 0);
    if (group == 3) {  // push button
      a.Fill(box, kSilver);
      // A pressed button gets one flat grey frame. Otherwise two frames, light at the top left and
      // dark at the bottom right, raise it, and the hot state shows only in the black outer
      // shadow.
      if (state == 2) {
        Ring(a, box, kGrey, kGrey);
      } else {
        Ring(a, box, kWhiteArt, state == 1 ? RGB(0, 0, 0) : kDarkGrey);
        Ring(a, RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1},
             kSilver, kGrey);
      }
      continue;
    }
    if (group == 0) {  // radio button
      if (look == CheckLook::kXp) {
        CircleRing(a, box, kXpFrame, kXpFrame, true,
                   disabled ? RGB(240, 240, 234) : RGB(245, 245, 245));
      } else if (look == CheckLook::kFlat) {
        CircleRing(a, box, kGrey, kGrey, true, fill);
      } else {
        // Two rings, one inside the other, make the sunken look. The outer one is left unfilled
        // because the inner one paints the inside; the hot state changes only the inner ring's
        // lower right side.
        CircleRing(a, box, kGrey, kWhiteArt, false, fill);
        RECT in{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
        CircleRing(a, in, dark ? RGB(0, 0, 0) : kDarkGrey,
                   state == 1 ? kGrey : kSilver, true, fill);
      }
      // The dot comes after the rings, since the filled ring would paint over it.
      if (checked)
        a.Rows(box.left + 4, box.top + 4, {".##.", "####", "####", ".##."},
               {{'#', look == CheckLook::kXp && !disabled ? RGB(33, 161, 33)
                                                          : mark}});
      continue;
    }
    // Check box (group 1) or mixed box (group 2).
    if (look == CheckLook::kXp) {
      a.Fill(box, disabled ? RGB(240, 240, 234) : RGB(245, 245, 245));
      Ring(a, box, kXpFrame, kXpFrame);
    } else if (look == CheckLook::kFlat) {
      a.Fill(box, fill);
      Ring(a, box, kGrey, kGrey);
    } else {
      // The whole box is filled first and the frames go over its border; the other way round the
      // fill would wipe them out.
      a.Fill(box, fill);
      Ring(a, box, kGrey, kWhiteArt);
      Ring(a, RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1},
           dark ? RGB(0, 0, 0) : kDarkGrey, state == 1 ? kGrey : kSilver);
    }
    // The themed look marks in green where the others use black. A disabled mark is grey in all
    // looks.
    COLORREF xp_mark = disabled ? kGrey : RGB(33, 161, 33);
    COLORREF m = look == CheckLook::kXp ? xp_mark : mark;
    // The mark's space of 9 x 7 pixels is centred in the box of 13 by these offsets: 2 + 9 + 2
    // across and 3 + 7 + 3 down.
    if (checked) Mark(a, box.left + 2, box.top + 3, tick, m);
    if (group == 2)  // mixed: a filled square
      a.Fill(RECT{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3},
             disabled                 ? kGrey
             : look == CheckLook::kXp ? xp_mark
                                      : kDarkGrey);
  }
  return a.Take();
}

// Utility images of the tree: drop marks (0, 1), sort glyphs (2, 3 and their
// themed twins 4, 5) and the hot-bar pieces (6 left, 7 middle, 8 right, in
// the top 3 rows).
HBITMAP TreeUtilities() {
  Art a(16 * 9, 16, kKey);
  a.Rows(4, 5, {"#######", ".#####.", "..###..", "...#..."}, {{'#', 0}});
  a.Rows(16 + 4, 7, {"...#...", "..###..", ".#####.", "#######"}, {{'#', 0}});
  // The themed twins are the same drawing, so a change to a sort glyph has to be made for both of
  // its images.
  for (int i : {2, 4})
    a.Rows(i * 16 + 4, 5, {"...#...", "..#.#..", ".#...#.", "#######"},
           {{'#', kGrey}});
  for (int i : {3, 5})
    a.Rows(i * 16 + 4, 6, {"#######", ".#...#.", "..#.#..", "...#..."},
           {{'#', kGrey}});
  // The bar fills rows 1 and 2, so every piece keeps the transparent colour
  // in its top-left pixel.
  COLORREF bar = RGB(248, 169, 0), edge = RGB(229, 151, 0);
  a.Rows(6 * 16, 1, {".###############", "################"}, {{'#', bar}});
  a.Fill(RECT{7 * 16, 1, 8 * 16, 3}, bar);
  a.Rows(8 * 16, 1, {"###############.", "################"}, {{'#', bar}});
  // The darker line covers row 2 from x = 97 to 142. It stops one pixel short at either end, where
  // the bar colour remains.
  a.Fill(RECT{6 * 16 + 1, 2, 9 * 16 - 1, 3}, edge);
  return a.Take();
}

// The shaded 9 x 9 expand (plus) and collapse (minus) buttons.
HBITMAP XpButton(bool plus) {
  Art a(9, 9, kKey);
  a.Shape(RGB(255, 255, 255), RGB(120, 152, 181), false, RECT{0, 0, 9, 9});
  // Shades the inside from nearly white at the top to a light blue at the bottom: row 1 is
  // RGB(249, 250, 252) and row 7 is RGB(213, 220, 234). The outline drawn before stays, because
  // rows and columns 0 and 8 are not touched.
  for (int y = 1; y < 8; ++y)
    a.Fill(RECT{1, y, 8, y + 1}, RGB(255 - y * 6, 255 - y * 5, 255 - y * 3));
  // The bar takes columns 2 to 6 of row 4, and the upright of the plus takes rows 2 to 6 of column
  // 4, so both cross in the middle of the 9 x 9 image.
  a.Fill(RECT{2, 4, 7, 5}, 0);
  if (plus) a.Fill(RECT{4, 2, 5, 7}, 0);
  // The corners go back to the key colour, which rounds the button off. This must follow Shape,
  // whose outline covers them.
  for (POINT p : {POINT{0, 0}, POINT{8, 0}, POINT{0, 8}, POINT{8, 8}})
    SetPixel(a.dc(), p.x, p.y, kKey);
  return a.Take();
}

// Panning marks of 32 x 32: a disc with arrows in the directions the tree
// can scroll (`h`, `v`) and a dot in the middle.
HBITMAP PanImage(bool h, bool v) {
  Art a(32, 32, kKey);
  a.Shape(RGB(255, 255, 255), kDarkGrey, true, RECT{2, 2, 30, 30});
  a.Fill(RECT{14, 14, 18, 18}, 0);
  // The arrows of a pair mirror each other about the middle of the image, 15.5: the tip at 5
  // answers the one at 26, and the base at 10 the one at 21.
  if (v) {
    a.Poly(0, 0, {{16, 5}, {20, 10}, {12, 10}});
    a.Poly(0, 0, {{16, 26}, {20, 21}, {12, 21}});
  }
  if (h) {
    a.Poly(0, 0, {{5, 16}, {10, 12}, {10, 20}});
    a.Poly(0, 0, {{26, 16}, {21, 12}, {21, 20}});
  }
  return a.Take();
}

// Expects the name in upper case already, since the comparisons are exact; LoadBitmapW sees to
// that. A match is drawn anew at each call, and an unknown name gives null.
HBITMAP ProgramBitmap(const std::u16string& name) {
  static const std::pair<const char16_t*, CheckLook> kChecks[] = {
      {u"VT_CHECK_LIGHT", CheckLook::kLight},
      {u"VT_CHECK_DARK", CheckLook::kDark},
      {u"VT_TICK_LIGHT", CheckLook::kLightTick},
      {u"VT_TICK_DARK", CheckLook::kDarkTick},
      {u"VT_FLAT", CheckLook::kFlat},
      {u"VT_XP", CheckLook::kXp}};
  for (auto [n, look] : kChecks)
    if (name == n) return CheckStrip(look);
  if (name == u"VT_UTILITIES") return TreeUtilities();
  if (name == u"VT_XPBUTTONPLUS") return XpButton(true);
  if (name == u"VT_XPBUTTONMINUS") return XpButton(false);
  if (name == u"VT_MOVEALL") return PanImage(true, true);
  if (name == u"VT_MOVEEW") return PanImage(true, false);
  if (name == u"VT_MOVENS") return PanImage(false, true);
  return nullptr;
}

// The tree's cursors: the header split cursor and the panning cursors (a
// dot with arrows towards the directions scrolled).
std::shared_ptr<IconObj> ProgramCursor(const std::u16string& name) {
  struct Pan {
    const char16_t* name;
    int dirs;  // bits: 1 north, 2 south, 4 east, 8 west
  };
  static constexpr Pan kPans[] = {
      {u"VT_MOVEALL", 15}, {u"VT_MOVEEW", 12}, {u"VT_MOVENS", 3},
      {u"VT_MOVEN", 1},    {u"VT_MOVES", 2},   {u"VT_MOVEE", 4},
      {u"VT_MOVEW", 8},    {u"VT_MOVENE", 5},  {u"VT_MOVENW", 9},
      {u"VT_MOVESE", 6},   {u"VT_MOVESW", 10}};
  Art a(32, 32, kKey);
  POINT hot{15, 15};
  bool found = false;
  if (name == u"VT_HEADERSPLIT") {
    found = true;
    // Two white bars side by side, each with a black line down its middle, so the split mark shows
    // on dark and light backgrounds alike.
    a.Fill(RECT{13, 6, 16, 26}, RGB(255, 255, 255));
    a.Fill(RECT{16, 6, 19, 26}, RGB(255, 255, 255));
    a.Fill(RECT{14, 7, 15, 25}, 0);
    a.Fill(RECT{17, 7, 18, 25}, 0);
    a.Poly(0, RGB(255, 255, 255), {{6, 16}, {11, 11}, {11, 21}});
    a.Poly(0, RGB(255, 255, 255), {{26, 16}, {21, 11}, {21, 21}});
  }
  for (const Pan& p : kPans) {
    if (name != p.name) continue;
    found = true;
    a.Shape(RGB(255, 255, 255), 0, true, RECT{13, 13, 19, 19});
    // True when one vertical and one horizontal direction are set. The value 5 (north and east)
    // qualifies; 3 and 12 have bits from one pair only, and 15 is the full cross drawn by the four
    // tests below.
    bool diagonal = (p.dirs & 3) && (p.dirs & 12) && p.dirs != 15;
    if (diagonal) {
      // Rows grow downwards, so north is -1. For north-east, sx is 1 and sy is -1: the tip lies at
      // (28, 4), and the other two corners at (20, 4) and (28, 12), which makes a triangle filling
      // the corner it points to.
      int sx = (p.dirs & 4) ? 1 : -1, sy = (p.dirs & 1) ? -1 : 1;
      int tx = 16 + sx * 12, ty = 16 + sy * 12;
      a.Poly(0, RGB(255, 255, 255),
             {{tx, ty}, {tx - sx * 8, ty}, {tx, ty - sy * 8}});
      continue;
    }
    if (p.dirs & 1) a.Poly(0, RGB(255, 255, 255), {{16, 2}, {22, 9}, {10, 9}});
    if (p.dirs & 2)
      a.Poly(0, RGB(255, 255, 255), {{16, 29}, {22, 22}, {10, 22}});
    if (p.dirs & 4)
      a.Poly(0, RGB(255, 255, 255), {{29, 16}, {22, 10}, {22, 22}});
    if (p.dirs & 8) a.Poly(0, RGB(255, 255, 255), {{2, 16}, {9, 10}, {9, 22}});
  }
  // An unknown name ends here; the canvas drawn on so far is released by its destructor.
  if (!found) return nullptr;
  auto o = std::make_shared<IconObj>();
  o->is_icon = false;
  o->width = o->height = 32;
  o->pixels = a.Pixels();
  o->hotspot = hot;
  return o;
}

HBITMAP BuiltInNamed(const std::u16string& name) {
  if (name == u"DEDUVUREROV") return MenuGlyphs();
  if (name == u"TRACK") return Channel(false);
  if (name == u"TRACKVERT") return Channel(true);
  struct Dir {
    const char16_t* name;
    UINT kind;
  };
  static constexpr Dir kDirs[] = {{u"LEFT", DFCS_SCROLLLEFT},
                                  {u"RIGHT", DFCS_SCROLLRIGHT},
                                  {u"UP", DFCS_SCROLLUP},
                                  {u"DOWN", DFCS_SCROLLDOWN}};
  for (const Dir& d : kDirs) {
    // Each direction gives a family of names: SBLEFT is the plain arrow, SBLEFTPRESSED,
    // SBLEFTPUSHED and SBLEFTDN are the same pushed one, and SBLEFTDIS is the inactive one.
    std::u16string base = std::u16string(u"SB") + d.name;
    if (name == base) return ScrollArrow(d.kind, 0);
    if (name == base + u"PRESSED" || name == base + u"PUSHED" ||
        name == base + u"DN")
      return ScrollArrow(d.kind, DFCS_PUSHED);
    if (name == base + u"DIS") return ScrollArrow(d.kind, DFCS_INACTIVE);
  }
  return ProgramBitmap(name);
}

// Folds the letters a to z only; other characters must match exactly in a lookup. Names are folded
// both when registered and when searched, which makes the lookup ignore ASCII case.
std::u16string Upper(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return s;
}

// ---------------------------------------------------------------- icons

// Icons of the shell and the program, found by name (and by these private
// numbers, so that copies can be drawn again at another size).
constexpr int kIconComputer = 0x7E01;
constexpr int kIconDrive = 0x7E02;
constexpr int kIconRemovable = 0x7E03;
constexpr int kIconFolder = 0x7E04;
constexpr int kIconFolderOpen = 0x7E05;
constexpr int kIconFile = 0x7E06;
// SharedArt accepts the numbers from kIconComputer up to this one, so a further icon has to stay
// inside that range, or the test there has to move with it.
constexpr int kIconBook = 0x7E07;

// Returns 0 for an unknown name, so no icon may use 0 as its number. The name must come in upper
// case. MAINICON and QS_BOOK lead to the same icon.
int NamedIconId(const std::u16string& upper) {
  static const std::pair<const char16_t*, int> kNames[] = {
      {u"QS_COMPUTER", kIconComputer},
      {u"QS_DRIVE", kIconDrive},
      {u"QS_REMOVABLE", kIconRemovable},
      {u"QS_FOLDER", kIconFolder},
      {u"QS_FOLDEROPEN", kIconFolderOpen},
      {u"QS_FILE", kIconFile},
      {u"QS_BOOK", kIconBook},
      {u"MAINICON", kIconBook}};
  for (auto [n, id] : kNames)
    if (upper == n) return id;
  return 0;
}

std::vector<uint32_t> DrawIconArt(int id, int s) {
  Art a(s, s, kKey);
  // The margin grows with the size but is never 0: it is 1 at 16 pixels and 2 at 32.
  int m = std::max(1, s / 16);
  RECT full{m, m, s - m, s - m};
  // Coordinates of the 16 x 16 design, scaled to the size drawn.
  auto S = [s](int v) { return LONG(v * s / 16); };
  auto R = [&](int l, int t, int r, int b) {
    return RECT{S(l), S(t), S(r), S(b)};
  };
  switch (id) {
    case kIconComputer:
      a.Shape(RGB(192, 192, 192), RGB(64, 64, 64), false, R(1, 1, 15, 11));
      a.Fill(R(3, 3, 13, 9), RGB(0, 96, 160));
      a.Fill(R(6, 11, 10, 13), RGB(128, 128, 128));
      a.Shape(RGB(192, 192, 192), RGB(64, 64, 64), false, R(3, 13, 13, 15));
      break;
    case kIconDrive:
    case kIconRemovable: {
      bool removable = id == kIconRemovable;
      a.Shape(RGB(212, 208, 200), RGB(64, 64, 64), false,
              removable ? R(1, 5, 15, 12) : R(1, 4, 15, 12));
      if (removable)
        a.Fill(R(4, 7, 12, 8), RGB(64, 64, 64));
      else
        a.Fill(R(11, 9, 13, 10), RGB(0, 200, 0));
      break;
    }
    case kIconFolder:
    case kIconFolderOpen:
      a.Poly(RGB(230, 190, 60), RGB(128, 96, 0),
             {{S(1), S(3)},
              {S(6), S(3)},
              {S(7), S(5)},
              {S(15), S(5)},
              {S(15), S(14)},
              {S(1), S(14)}});
      // The open folder is the closed one with a front flap over it. The flap's right corner is
      // S(16) - 1 because polygon points are drawn themselves, and S(16) would lie outside the
      // image.
      if (id == kIconFolderOpen)
        a.Poly(
            RGB(250, 220, 110), RGB(128, 96, 0),
            {{S(3), S(8)}, {S(16) - 1, S(8)}, {S(13), S(14)}, {S(1), S(14)}});
      break;
    case kIconFile:
      a.Poly(RGB(255, 255, 255), RGB(96, 96, 96),
             {{S(3), S(1)},
              {S(10), S(1)},
              {S(13), S(4)},
              {S(13), S(15)},
              {S(3), S(15)}});
      for (int y : {6, 8, 10, 12})
        a.Fill(R(5, y, 11, y + 1), RGB(160, 160, 160));
      break;
    case kIconBook:
      a.Shape(RGB(30, 80, 170), RGB(10, 30, 80), false, R(2, 1, 13, 15));
      a.Fill(R(13, 2, 15, 15), RGB(240, 240, 230));
      a.Fill(R(4, 4, 11, 5), RGB(255, 255, 255));
      a.Fill(R(4, 6, 9, 7), RGB(255, 255, 255));
      break;
    case IDI_HAND:
      a.Shape(RGB(220, 30, 30), RGB(128, 0, 0), true, full);
      // The stroke grows with the icon: 3 pixels wide at 32 and 1 at 16.
      a.Line(s * 5 / 16, s * 5 / 16, s * 11 / 16, s * 11 / 16,
             RGB(255, 255, 255), std::max(1, s / 10));
      a.Line(s * 11 / 16, s * 5 / 16, s * 5 / 16, s * 11 / 16,
             RGB(255, 255, 255), std::max(1, s / 10));
      break;
    case IDI_QUESTION:
      a.Shape(RGB(255, 255, 255), RGB(0, 0, 160), true, full);
      a.Text(u"?", full, RGB(0, 0, 200), s * 5 / 8);
      break;
    case IDI_EXCLAMATION:
      a.Poly(RGB(255, 220, 0), 0,
             {{s / 2, m}, {s - m - 1, s - m - 1}, {m, s - m - 1}});
      // The text box starts a quarter of the way down, which puts the mark in the broad part of
      // the triangle.
      a.Text(u"!", RECT{0, s / 4, s, s - m}, 0, s / 2);
      break;
    case IDI_ASTERISK:
      a.Shape(RGB(255, 255, 255), RGB(0, 0, 160), true, full);
      a.Text(u"i", full, RGB(0, 0, 200), s * 5 / 8);
      break;
    case IDI_WINLOGO:
      // The four panes leave column and row s / 2 unpainted, so a transparent cross one pixel wide
      // separates them. At 32 pixels the left panes cover columns 2 to 15 and the right ones 17 to
      // 29.
      a.Fill(RECT{m, m, s / 2, s / 2}, RGB(220, 40, 40));
      a.Fill(RECT{s / 2 + 1, m, s - m, s / 2}, RGB(40, 180, 40));
      a.Fill(RECT{m, s / 2 + 1, s / 2, s - m}, RGB(40, 80, 220));
      a.Fill(RECT{s / 2 + 1, s / 2 + 1, s - m, s - m}, RGB(240, 200, 0));
      break;
    default: {  // IDI_APPLICATION: a window
      RECT w{m, m * 2, s - m, s - m * 2};
      a.Shape(RGB(255, 255, 255), RGB(64, 64, 64), false, w);
      // The caption lies inside the outline. At 32 pixels s / 6 is 5, which leaves four rows of
      // caption colour.
      a.Fill(
          RECT{w.left + 1, w.top + 1, w.right - 1, w.top + std::max(2, s / 6)},
          Sys(COLOR_ACTIVECAPTION));
      break;
    }
  }
  return a.Pixels();
}

// A cursor's 32 x 32 straight-alpha pixels together with the point in them that marks the mouse
// position.
struct CursorArt {
  std::vector<uint32_t> pixels;
  POINT hotspot;
};

CursorArt DrawCursorArt(int id) {
  const int s = 32;
  Art a(s, s, kKey);
  // In these drawings a dot is a white pixel, while the other artwork leaves dots alone; a blank
  // is what stays transparent here.
  auto rows = [&](int x, int y, std::initializer_list<const char*> r) {
    a.Rows(x, y, r, {{'#', RGB(0, 0, 0)}, {'.', RGB(255, 255, 255)}});
  };
  POINT hot{0, 0};
  // A double-headed arrow along a direction, drawn with a white outline.
  auto arrow2 = [&](int x0, int y0, int x1, int y1) {
    // A black shaft and two filled heads, outlined in white.
    double len = std::hypot(double(x1 - x0), double(y1 - y0));
    // The direction as a vector of length 1. The two ends must differ, since the length is the
    // divisor.
    double ux = (x1 - x0) / len, uy = (y1 - y0) / len;
    // Builds one arrow head with its tip at (px, py) and its base 5 pixels along (dx, dy), 4 to
    // either side. For the tip (6, 15) pointing left that gives (6, 15), (11, 19) and (11, 11).
    // `grow` moves all three points outwards: with 1 they are (5, 15), (12, 20) and (12, 10).
    auto head = [&](int px, int py, double dx, double dy, COLORREF fill,
                    COLORREF edge, double grow) {
      double bx = px + dx * (5 + grow), by = py + dy * (5 + grow);
      double w = 4 + grow;
      a.Poly(
          fill, edge,
          {{LONG(std::lround(px - dx * grow)),
            LONG(std::lround(py - dy * grow))},
           {LONG(std::lround(bx - dy * w)), LONG(std::lround(by + dx * w))},
           {LONG(std::lround(bx + dy * w)), LONG(std::lround(by - dx * w))}});
    };
    // The wider white shape goes first and the black one over it, so a white rim remains around
    // the arrow.
    a.Line(x0, y0, x1, y1, RGB(255, 255, 255), 3);
    head(x0, y0, ux, uy, RGB(255, 255, 255), RGB(255, 255, 255), 1);
    head(x1, y1, -ux, -uy, RGB(255, 255, 255), RGB(255, 255, 255), 1);
    a.Line(x0, y0, x1, y1, 0, 1);
    head(x0, y0, ux, uy, 0, 0, 0);
    head(x1, y1, -ux, -uy, 0, 0, 0);
  };
  switch (id) {
    case IDC_IBEAM:
      rows(12, 6,
           {"###.###", "...#...", "...#...", "...#...", "...#...", "...#...",
            "...#...", "...#...", "...#...", "...#...", "...#...", "...#...",
            "...#...", "...#...", "...#...", "###.###"});
      // The stem is the fourth of seven columns starting at 12, so x = 15 lies right on it.
      hot = POINT{15, 14};
      break;
    case IDC_WAIT:
      rows(10, 6,
           {"###########", "#.........#", ".#.......#.", ".#.#.#.#.#.",
            "..#.#.#.#..", "...#.#.#...", "....#.#....", ".....#.....",
            "....#.#....", "...#.....#.", "..#...#...#", ".#...#.#..#",
            "#...#.#.#.#", "#.#.#.#.#.#", "###########"});
      hot = POINT{15, 13};
      break;
    case IDC_CROSS:
      a.Line(15, 4, 15, 27, 0);
      a.Line(4, 15, 27, 15, 0);
      hot = POINT{15, 15};
      break;
    case IDC_UPARROW:
      rows(11, 4,
           {"....#....", "...###...", "..#####..", ".#######.", "#########",
            "...###...", "...###...", "...###...", "...###...", "...###...",
            "...###...", "...###..."});
      // The tip of the arrow: column 4 of the drawing placed at x = 11, in its first row at y = 4.
      hot = POINT{15, 4};
      break;
    case IDC_SIZEWE:
      arrow2(6, 15, 25, 15);
      hot = POINT{15, 15};
      break;
    case IDC_SIZENS:
      arrow2(15, 6, 15, 25);
      hot = POINT{15, 15};
      break;
    case IDC_SIZENWSE:
      arrow2(8, 8, 23, 23);
      hot = POINT{15, 15};
      break;
    case IDC_SIZENESW:
      arrow2(23, 8, 8, 23);
      hot = POINT{15, 15};
      break;
    case IDC_SIZEALL:
      arrow2(6, 15, 25, 15);
      arrow2(15, 6, 15, 25);
      hot = POINT{15, 15};
      break;
    case IDC_NO:
      // Filling with the key colour keeps the inside of the sign transparent. The second, smaller
      // ellipse thickens the ring.
      a.Shape(kKey, 0, true, RECT{6, 6, 26, 26});
      a.Shape(kKey, 0, true, RECT{7, 7, 25, 25});
      a.Line(10, 10, 22, 22, 0, 3);
      hot = POINT{15, 15};
      break;
    case IDC_HAND:
      rows(8, 2,
           {"    ##         ", "   #..#        ", "   #..#        ",
            "   #..#        ", "   #..###      ", "   #..#..##    ",
            "   #..#..#.##  ", " ###..#..#..#.#", "#..#........#.#",
            "#..#..........#", "#.............#", " #............#",
            "  #...........#", "  #..........# ", "   #.........# ",
            "    #.......#  ", "     #######   "});
      // The top of the raised finger, whose first row covers x = 12 and 13 at y = 2.
      hot = POINT{13, 2};
      break;
    default:  // IDC_ARROW and the arrow-based ones
      // The tip is at the origin, so `hot` keeps its starting value. The two variants add a
      // question mark or an hourglass beside the same arrow and share that hotspot.
      rows(0, 0,
           {"#", "##", "#.#", "#..#", "#...#", "#....#", "#.....#", "#......#",
            "#.......#", "#........#", "#.....#####", "#..#..#", "#.# #..#",
            "##  #..#", "#    #..#", "     #..#", "      #..#", "      #..#",
            "       ##"});
      if (id == IDC_HELP) a.Text(u"?", RECT{12, 0, 28, 16}, 0, 12);
      if (id == IDC_APPSTARTING)
        rows(14, 14,
             {"#######", "#.....#", ".#...#.", "..#.#..", "..#.#..", ".#...#.",
              "#.....#", "#######"});
      break;
  }
  return CursorArt{a.Pixels(), hot};
}

// Puts the icon into the current Gdi's object table and returns its handle, or null when there is
// no current Gdi.
HICON AddIcon(std::shared_ptr<IconObj> icon) {
  Gdi* g = Gdi::Current();
  return g ? ToHandle<HICON>(g->Add(std::move(icon))) : nullptr;
}

std::shared_ptr<IconObj> RenderIcon(int id, int size, bool is_icon) {
  auto o = std::make_shared<IconObj>();
  o->is_icon = is_icon;
  // Remembers what was drawn, so that CopyImage can draw the icon again at another size instead of
  // stretching its pixels.
  o->resource = id;
  if (is_icon) {
    o->width = o->height = size;
    o->pixels = DrawIconArt(id, size);
  } else {
    // Cursors have one size, 32 x 32; `size` counts for icons only.
    CursorArt c = DrawCursorArt(id);
    o->width = o->height = 32;
    o->pixels = std::move(c.pixels);
    o->hotspot = c.hotspot;
  }
  return o;
}

IconObj* GetIcon(HICON h) { return GetObj<IconObj>(h, kKindIcon); }

// Box-filtered (shrinking) or nearest (enlarging) resampling of straight
// alpha pixels, averaging premultiplied values.
std::vector<uint32_t> Resample(const uint32_t* px, int w, int h, int dw, int dh,
                               bool premultiply_out) {
  std::vector<uint32_t> out(size_t(dw) * dh);
  for (int y = 0; y < dh; ++y) {
    // The source rows that output row y touches, first rounded down and end rounded up. Shrinking
    // 32 rows to 16, row 1 averages rows 2 and 3; enlarging 16 to 32, row 3 takes row 1 alone. The
    // 64-bit product keeps large sizes from overflowing, and std::max guarantees at least one row.
    int y0 = int(int64_t(y) * h / dh);
    int y1 = std::max(y0 + 1, int((int64_t(y + 1) * h + dh - 1) / dh));
    for (int x = 0; x < dw; ++x) {
      int x0 = int(int64_t(x) * w / dw);
      int x1 = std::max(x0 + 1, int((int64_t(x + 1) * w + dw - 1) / dw));
      uint32_t sum[4] = {}, n = 0;
      for (int yy = y0; yy < std::min(y1, h); ++yy)
        for (int xx = x0; xx < std::min(x1, w); ++xx) {
          uint32_t p = px[size_t(yy) * w + xx];
          uint32_t a = p >> 24;
          // Colours are weighted by their alpha, so the colour stored in a transparent pixel
          // doesn't bleed into the result.
          sum[0] += (p & 0xFF) * a;
          sum[1] += ((p >> 8) & 0xFF) * a;
          sum[2] += ((p >> 16) & 0xFF) * a;
          sum[3] += a;
          ++n;
        }
      // Adding n / 2 rounds to the nearest value: two opaque and two transparent pixels give (510
      // + 2) / 4 = 128.
      uint32_t a = n ? (sum[3] + n / 2) / n : 0;
      uint32_t v = a << 24;
      for (int c = 0; c < 3; ++c) {
        // For the same four pixels with a colour value of 255 in the opaque ones, sum[c] / 255 is
        // 510 and the premultiplied mean is 128. Straight output divides the alpha out again and
        // returns to 255; with alpha 0 there is nothing to divide by, so the colour becomes 0.
        uint32_t pm = n ? (sum[c] / 255 + n / 2) / n : 0;  // premultiplied
        if (!premultiply_out)
          pm = a ? std::min(255u, (pm * 255 + a / 2) / a) : 0;
        v |= std::min(pm, 255u) << (8 * c);
      }
      out[size_t(y) * dw + x] = v;
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- named

void RegisterNamedBitmap(std::u16string name, std::function<HBITMAP()> make) {
  // The maker is kept, not a bitmap, and runs at each load. Registering a name again replaces its
  // maker, and without a current Gdi the call does nothing.
  if (Gdi* g = Gdi::Current())
    g->named_bitmaps[Upper(std::move(name))] = std::move(make);
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  Gdi* g = Gdi::Current();
  if (!g || !name) return nullptr;
  // A name that is really a small number is an OBM_ identifier and must not be read as text.
  if (IS_INTRESOURCE(name))
    return MakeObm(int(reinterpret_cast<uintptr_t>(name)));
  std::u16string key = Upper(name);
  // Registered names are looked up only for a caller that passes an instance, and they come before
  // built-in ones of the same name. Without an instance the built-in artwork is all there is.
  if (instance) {
    auto it = g->named_bitmaps.find(key);
    if (it != g->named_bitmaps.end()) return it->second();
  }
  return BuiltInNamed(key);
}

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
  if (!name) return nullptr;
  // A number is handed on unchanged, since converting it would read from it as an address.
  if (IS_INTRESOURCE(name))
    return LoadBitmapW(instance, reinterpret_cast<LPCWSTR>(name));
  std::u16string w = Utf8ToUtf16(name);
  return LoadBitmapW(instance, w.c_str());
}

namespace {
// Finds or makes the one shared handle of an icon or cursor. Names of icons are turned into
// numbers first; named cursors have a table of their own, and numbered artwork is kept in
// shared_icons. Handles from here are marked as stock, so repeated loads return the same one and
// callers need not free it.
HICON SharedArt(LPCWSTR name, bool is_icon) {
  Gdi* g = Gdi::Current();
  if (!g || !name) return nullptr;
  if (!IS_INTRESOURCE(name)) {
    std::u16string key = Upper(name);
    if (is_icon) {
      int id = NamedIconId(key);
      // Going through the number makes all names of an icon share one handle: MAINICON and QS_BOOK
      // both end at kIconBook.
      return id ? SharedArt(MAKEINTRESOURCEW(id), true) : nullptr;
    }
    // Named cursors of the program: one shared handle a name.
    auto it = g->named_cursors.find(key);
    if (it != g->named_cursors.end()) return it->second;
    std::shared_ptr<IconObj> o = ProgramCursor(key);
    if (!o) return nullptr;
    // Must be set before the handle is given out, or a caller's DestroyIcon would remove the
    // object while named_cursors still holds its handle.
    o->stock = true;
    HICON h = AddIcon(std::move(o));
    g->named_cursors[key] = h;
    return h;
  }
  int id = int(reinterpret_cast<uintptr_t>(name));
  // The drawing functions have a default picture for any number, so these two tests are what makes
  // an unknown number give null.
  if (is_icon && (id < IDI_APPLICATION || id > IDI_WINLOGO) &&
      (id < kIconComputer || id > kIconBook))
    return nullptr;
  if (!is_icon &&
      !((id >= IDC_ARROW && id <= IDC_UPARROW) ||
        (id >= IDC_SIZENWSE && id <= IDC_HELP) || id == 32640 || id == 32641))
    return nullptr;
  // Icons and cursors share one table, and their numbers overlap: IDI_APPLICATION and IDC_ARROW
  // have the same value. The negative key keeps the two apart.
  int key = is_icon ? id : -id;
  auto it = g->shared_icons.find(key);
  if (it != g->shared_icons.end()) return it->second;
  auto o = RenderIcon(id, 32, is_icon);
  o->stock = true;  // shared: DestroyIcon leaves it alone
  HICON h = AddIcon(std::move(o));
  g->shared_icons[key] = h;
  return h;
}
}  // namespace

// The instance is ignored here and for cursors, because the artwork belongs to the platform and
// not to a module.
HICON LoadIconW(HINSTANCE, LPCWSTR name) { return SharedArt(name, true); }
HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) { return SharedArt(name, false); }

namespace {
// Null and numbers pass through as they are. For text the result points into `storage`, so the
// caller has to keep that string alive and unchanged for as long as the name is used.
LPCWSTR ResourceName(LPCSTR name, std::u16string& storage) {
  if (!name || IS_INTRESOURCE(name)) return reinterpret_cast<LPCWSTR>(name);
  storage = Utf8ToUtf16(name);
  return storage.c_str();
}
}  // namespace

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  std::u16string s;
  return LoadIconW(instance, ResourceName(name, s));
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  std::u16string s;
  return LoadCursorW(instance, ResourceName(name, s));
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy,
                  UINT flags) {
  if (!name) return nullptr;
  if (type == IMAGE_BITMAP) {
    if ((flags & LR_LOADFROMFILE) && !IS_INTRESOURCE(name))
      return LoadBmpFile(Utf16ToUtf8(name));
    HBITMAP b = LoadBitmapW(instance, name);
    // One size given is enough for a resized copy; the other, if 0, keeps the bitmap's own.
    // LR_COPYDELETEORG releases the bitmap just loaded, so the caller has only the copy to free.
    if (b && (cx || cy)) {
      HANDLE sized = CopyImage(b, IMAGE_BITMAP, cx, cy, LR_COPYDELETEORG);
      return sized;
    }
    return b;
  }
  if (type != IMAGE_ICON && type != IMAGE_CURSOR) return nullptr;
  HICON shared = type == IMAGE_ICON ? LoadIconW(instance, name)
                                    : LoadCursorW(instance, name);
  if (!shared) return nullptr;
  // Shared artwork is made at 32 x 32, so the shared handle serves only a request for that size or
  // for none. Any other request gets a copy of its own, which the caller has to destroy.
  if ((flags & LR_SHARED) && (cx == 0 || cx == 32) && (cy == 0 || cy == 32))
    return shared;
  return CopyImage(shared, type, cx, cy, LR_COPYFROMRESOURCE);
}

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy,
                  UINT flags) {
  std::u16string s;
  return LoadImageW(instance, ResourceName(name, s), type, cx, cy, flags);
}

// ---------------------------------------------------------------- icons

bool IconPixels(HICON icon, int* w, int* h, std::vector<uint32_t>* pixels,
                POINT* hotspot) {
  IconObj* o = GetIcon(icon);
  // A bad handle leaves the outputs untouched. On success any of them may be null, and the pixels
  // are handed over as a copy.
  if (!o) return false;
  if (w) *w = o->width;
  if (h) *h = o->height;
  if (pixels) *pixels = o->pixels;
  if (hotspot) *hotspot = o->hotspot;
  return true;
}

HICON CreateIconFromPixels(int w, int h, const uint32_t* px, POINT hotspot,
                           bool is_icon) {
  // Apart from this test the caller is relied on: `px` must hold w * h pixels, row by row from the
  // top. They are copied, so the buffer can go after the call.
  if (w <= 0 || h <= 0 || !px) return nullptr;
  auto o = std::make_shared<IconObj>();
  o->width = w;
  o->height = h;
  o->pixels.assign(px, px + size_t(w) * h);
  o->hotspot = hotspot;
  o->is_icon = is_icon;
  return AddIcon(std::move(o));
}

std::vector<uint32_t> BitmapPixels(HBITMAP bm, int* w, int* h,
                                   bool* has_alpha) {
  auto* b = GetObj<BitmapObj>(bm, OBJ_BITMAP);
  // An empty result means the handle is no bitmap, and *w and *h are then left as they were;
  // callers set them to 0 beforehand. On success both are written without a test, so neither may
  // be null.
  if (!b) return {};
  b->Load(RECT{0, 0, b->width, b->height});
  *w = b->width;
  *h = b->height;
  std::vector<uint32_t> out(size_t(b->width) * b->height);
  for (int y = 0; y < b->height; ++y)
    std::memcpy(&out[size_t(y) * b->width], b->surface->Row(y),
                size_t(b->width) * 4);
  bool alpha = false;
  // Only 32-bit bitmaps can carry alpha, and one whose top bytes are all 0 counts as having none,
  // since plain drawing tends to leave them so. At other depths the top byte is cleared, so
  // callers see colour only.
  if (b->bpp == 32) {
    for (uint32_t p : out) alpha = alpha || (p >> 24);
  } else {
    for (uint32_t& p : out) p &= 0xFFFFFF;
  }
  if (has_alpha) *has_alpha = alpha;
  return out;
}

HICON CreateIconIndirect(const ICONINFO* info) {
  // The mask is required even when the colour bitmap has alpha of its own.
  if (!info || !info->hbmMask) return nullptr;
  int mw = 0, mh = 0, cw = 0, ch = 0;
  std::vector<uint32_t> mask = BitmapPixels(info->hbmMask, &mw, &mh, nullptr);
  if (mask.empty()) return nullptr;
  auto o = std::make_shared<IconObj>();
  o->is_icon = info->fIcon;
  // An icon's hotspot is not taken over; GetIconInfo reports the middle for icons.
  if (!o->is_icon)
    o->hotspot = POINT{LONG(info->xHotspot), LONG(info->yHotspot)};
  if (!info->hbmColor) {
    // Monochrome: the mask's top half is AND, the bottom half XOR.
    o->width = mw;
    o->height = mh / 2;
    o->pixels.resize(size_t(mw) * o->height);
    // In a 32 x 64 mask the XOR bit of pixel i lies 1024 entries after its AND bit. AND alone
    // makes the pixel transparent, XOR alone white, and neither black. Both together would invert
    // the screen, which a pixel with alpha can't express; it becomes black.
    for (int i = 0; i < mw * o->height; ++i) {
      bool and_bit = mask[size_t(i)] & 0xFFFFFF;
      bool xor_bit = mask[size_t(i) + size_t(mw) * o->height] & 0xFFFFFF;
      o->pixels[size_t(i)] = and_bit && !xor_bit   ? 0u
                             : xor_bit && !and_bit ? 0xFFFFFFFFu
                                                   : 0xFF000000u;
    }
    return AddIcon(std::move(o));
  }
  bool has_alpha = false;
  std::vector<uint32_t> color =
      BitmapPixels(info->hbmColor, &cw, &ch, &has_alpha);
  if (color.empty()) return nullptr;
  o->width = cw;
  o->height = ch;
  o->pixels = color;
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      uint32_t& p = o->pixels[size_t(y) * cw + x];
      // When the colour bitmap brings its own alpha, its pixels stay as they are and the mask is
      // not consulted.
      if (has_alpha) continue;
      // White in the mask means transparent. Pixels the mask doesn't reach, when it is smaller
      // than the colour bitmap, count as opaque.
      bool transparent =
          y < mh && x < mw && (mask[size_t(y) * mw + x] & 0xFFFFFF);
      p = transparent ? 0u : (p | 0xFF000000u);
    }
  return AddIcon(std::move(o));
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
  IconObj* o = GetIcon(icon);
  if (!o || !info) return FALSE;
  info->fIcon = o->is_icon;
  // An icon reports its middle, 16 for a width of 32; a cursor reports the hotspot it was given.
  info->xHotspot = DWORD(o->is_icon ? o->width / 2 : o->hotspot.x);
  info->yHotspot = DWORD(o->is_icon ? o->height / 2 : o->hotspot.y);
  BITMAPINFO bi{};
  bi.bmiHeader.biWidth = o->width;
  bi.bmiHeader.biHeight = -o->height;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  // Both bitmaps are new ones that the caller has to delete. The rows run from the top down
  // without padding, just as in `pixels`, so one copy moves them all.
  info->hbmColor =
      CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!info->hbmColor) return FALSE;
  std::memcpy(bits, o->pixels.data(), o->pixels.size() * 4);
  info->hbmMask = CreateBitmap(o->width, o->height, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, info->hbmMask);
  // Only fully transparent pixels turn white in the mask; a pixel with any alpha counts as opaque
  // there and keeps its transparency in the colour bitmap.
  for (int y = 0; y < o->height; ++y)
    for (int x = 0; x < o->width; ++x)
      if ((o->pixels[size_t(y) * o->width + x] >> 24) == 0)
        SetPixel(dc, x, y, RGB(255, 255, 255));
  SelectObject(dc, old);
  DeleteDC(dc);
  return TRUE;
}

BOOL DestroyIcon(HICON icon) {
  IconObj* o = GetIcon(icon);
  if (!o) return FALSE;
  // Shared artwork reports success but stays, because the tables in Gdi go on handing out its
  // handle.
  if (o->stock) return TRUE;
  return G().Remove(icon) ? TRUE : FALSE;
}

BOOL DestroyCursor(HCURSOR cursor) { return DestroyIcon(cursor); }

HICON CopyIcon(HICON icon) {
  IconObj* o = GetIcon(icon);
  if (!o) return nullptr;
  auto c = std::make_shared<IconObj>(*o);
  // The copy belongs to the caller. Left marked as stock, it could not be removed by DestroyIcon.
  c->stock = false;
  return AddIcon(std::move(c));
}

void DrawPixelsBlended(HDC hdc, int x, int y, int dw, int dh,
                       const uint32_t* px, int w, int h) {
  if (dw <= 0 || dh <= 0 || w <= 0 || h <= 0) return;
  // AlphaBlend with AC_SRC_ALPHA expects premultiplied colours, hence the last argument. Scaling
  // is finished here, so the blend below copies at equal size.
  std::vector<uint32_t> pm = Resample(px, w, h, dw, dh, true);
  BITMAPINFO bi{};
  bi.bmiHeader.biWidth = dw;
  bi.bmiHeader.biHeight = -dh;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP tmp =
      CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!tmp) return;
  std::memcpy(bits, pm.data(), pm.size() * 4);
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, tmp);
  AlphaBlend(hdc, x, y, dw, dh, mem, 0, 0, dw, dh,
             BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  // The bitmap leaves the DC before either is deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(tmp);
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int w, int h, UINT,
                HBRUSH flicker_free, UINT flags) {
  IconObj* o = GetIcon(icon);
  if (!o || !GetDc(hdc)) return FALSE;
  // A size of 0 means 32 pixels with DI_DEFAULTSIZE and otherwise the icon's own size, for width
  // and height separately.
  if (w == 0) w = (flags & DI_DEFAULTSIZE) ? 32 : o->width;
  if (h == 0) h = (flags & DI_DEFAULTSIZE) ? 32 : o->height;
  // The background is painted straight onto the target, and the icon is blended over it
  // afterwards.
  if (flicker_free) {
    RECT r{x, y, x + w, y + h};
    FillRect(hdc, &r, flicker_free);
  }
  // DI_NORMAL is mask and image together. Neither flag is treated like both, so flags of 0 still
  // draw the icon.
  if ((flags & DI_NORMAL) == DI_NORMAL || (flags & DI_NORMAL) == 0) {
    DrawPixelsBlended(hdc, x, y, w, h, o->pixels.data(), o->width, o->height);
    return TRUE;
  }
  std::vector<uint32_t> px = o->pixels;
  // Works on a copy, since the icon's own pixels must not change. Either way all pixels become
  // opaque, so the mask or image covers the whole rectangle.
  for (uint32_t& p : px) {
    if (flags & DI_MASK)  // the mask: black opaque, white transparent
      p = (p >> 24) ? 0xFF000000u : 0xFFFFFFFFu;
    else
      p |= 0xFF000000u;  // the image alone, opaque
  }
  DrawPixelsBlended(hdc, x, y, w, h, px.data(), o->width, o->height);
  return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  // Sizes of 0 with DI_DEFAULTSIZE draw at 32 x 32, whatever size the icon has.
  return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr,
                    DI_NORMAL | DI_DEFAULTSIZE);
}

HANDLE CopyImage(HANDLE image, UINT type, int w, int h, UINT flags) {
  if (type == IMAGE_BITMAP) {
    auto* b = GetObj<BitmapObj>(image, OBJ_BITMAP);
    if (!b) return nullptr;
    int nw = w ? w : b->width, nh = h ? h : b->height;
    HBITMAP out;
    // A monochrome bitmap stays monochrome; any other depth becomes 32 bits. A DIB section gives a
    // DIB section again, and LR_CREATEDIBSECTION asks for one from any colour bitmap.
    if (b->Mono()) {
      out = CreateBitmap(nw, nh, 1, 1, nullptr);
    } else {
      BITMAPINFO bi{};
      bi.bmiHeader.biWidth = nw;
      bi.bmiHeader.biHeight = -nh;
      bi.bmiHeader.biBitCount = 32;
      out = (flags & LR_CREATEDIBSECTION) || b->dib
                ? CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, nullptr,
                                   nullptr, 0)
                : CreateBitmap(nw, nh, 1, 32, nullptr);
    }
    HDC s = CreateCompatibleDC(nullptr), d = CreateCompatibleDC(nullptr);
    HGDIOBJ so = SelectObject(s, image), dO = SelectObject(d, out);
    // HALFTONE averages the source pixels when shrinking, where the default mode would drop some.
    SetStretchBltMode(d, HALFTONE);
    StretchBlt(d, 0, 0, nw, nh, s, 0, 0, b->width, b->height, SRCCOPY);
    // Both bitmaps are released from their DCs first, so the copy can be selected elsewhere and
    // the original can be deleted below.
    SelectObject(s, so);
    SelectObject(d, dO);
    DeleteDC(s);
    DeleteDC(d);
    if (flags & LR_COPYDELETEORG) DeleteObject(image);
    return out;
  }
  if (type != IMAGE_ICON && type != IMAGE_CURSOR) return nullptr;
  HICON icon = static_cast<HICON>(image);
  IconObj* o = GetIcon(icon);
  if (!o) return nullptr;
  int nw = w ? w : o->width, nh = h ? h : o->height;
  std::shared_ptr<IconObj> c;
  // Only the platform's own icons in a square size are drawn again, which keeps them sharp.
  // Cursors, oblong sizes and icons made from pixels are resampled or copied as they are.
  if ((flags & LR_COPYFROMRESOURCE) && o->resource && o->is_icon && nw == nh) {
    c = RenderIcon(o->resource, nw, true);
  } else {
    c = std::make_shared<IconObj>(*o);
    c->stock = false;
    if (nw != o->width || nh != o->height) {
      // Straight alpha is asked for, since that is how icons keep their pixels; premultiplying
      // happens only when drawing.
      c->pixels =
          Resample(o->pixels.data(), o->width, o->height, nw, nh, false);
      c->width = nw;
      c->height = nh;
      // The hotspot moves in proportion: 15 in a 32-pixel cursor becomes 15 * 48 / 32 = 22 at 48
      // pixels.
      c->hotspot = POINT{LONG(o->hotspot.x * nw / std::max(1, o->width)),
                         LONG(o->hotspot.y * nh / std::max(1, o->height))};
    }
  }
  HICON out = AddIcon(std::move(c));
  // Goes through DestroyIcon, so a shared original survives even when the caller asks for its
  // deletion.
  if (flags & LR_COPYDELETEORG) DestroyIcon(icon);
  return out;
}

}  // namespace qs
