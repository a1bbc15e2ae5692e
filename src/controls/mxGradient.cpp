/*
 * Two colours become a 256-entry ramp, which is painted step by step in the chosen shape into an
 * off-screen bitmap and then copied to the target canvas. A change to a colour, the style or the
 * direction rebuilds the ramp at once but only zeroes the cached size, so the bitmap is repainted
 * at the next Draw. Each of these changes runs Reset, BuildColors and Changed in that order, so a
 * handler that draws from the change event already gets the new colours.
 */
#include "controls/mxGradient.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/WinGdi.h"

namespace qs {

namespace {

// Shifts 0, 8 and 16 pick red, green and blue: 0xFF0000 gives 255 at shift 16 and 0 at the others.
int Channel(TColor c, int shift) { return (uint32_t(c) >> shift) & 0xFF; }

TColor MakeColor(int r, int g, int b) {
  return TColor(uint32_t(r & 0xFF) | uint32_t(g & 0xFF) << 8 |
                uint32_t(b & 0xFF) << 16);
}

// start + round(k * (end - start) / divisor) per channel, kept inside the
// channel's range (the way back from the centre takes 128 steps of 1/127).
TColor Between(TColor start, TColor end, int k, int divisor) {
  int ch[3];
  for (int i = 0; i < 3; ++i) {
    int s = Channel(start, 8 * i), e = Channel(end, 8 * i);
    // With s = 0, e = 255, k = 128 and divisor 127 the rounded sum is 257. The clamp holds it at
    // 255, where the mask in MakeColor alone would wrap it to 1.
    ch[i] = std::clamp(s + int(std::nearbyint(double(k) * (e - s) / divisor)),
                       0, 255);
  }
  return MakeColor(ch[0], ch[1], ch[2]);
}

}  // namespace

TmxGradient::TmxGradient() : bitmap_(std::make_unique<TBitmap>()) {
  bitmap_->SetPixelFormat(pf24bit);
  BuildColors();
}

TmxGradient::~TmxGradient() = default;

void TmxGradient::PublishProperties(TPublished<TmxGradient>& p) {
  p.Ordinal("BeginColor", &TmxGradient::BeginColor,
            &TmxGradient::SetBeginColor);
  p.Ordinal("EndColor", &TmxGradient::EndColor, &TmxGradient::SetEndColor);
  p.Enumeration("DrawStyle", kmxGradientStyleNames, &TmxGradient::DrawStyle,
                &TmxGradient::SetDrawStyle);
  p.Enumeration("Direction", kmxGradientDirectionNames, &TmxGradient::Direction,
                &TmxGradient::SetDirection);
}

// The ramp is rebuilt with this object's own direction, so a copy may run the opposite way from
// its source.
void TmxGradient::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TmxGradient*>(source)) {
    begin_color_ = other->begin_color_;
    end_color_ = other->end_color_;
    draw_style_ = other->draw_style_;
    Reset();
    BuildColors();
    Changed();
    return;
  }
  TPersistent::Assign(source);
}

void TmxGradient::AssignTo(TPersistent* dest) {
  if (auto* other = dynamic_cast<TmxGradient*>(dest)) {
    other->Assign(this);
    return;
  }
  TPersistent::AssignTo(dest);
}

void TmxGradient::Changed() {
  if (OnChangeParameter) OnChangeParameter(this);
}

// Index 1 selects the begin colour, any other value the end colour.
void TmxGradient::SetColor(int index, TColor c) {
  // Rebuilds even for an unchanged value.
  (index == 1 ? begin_color_ : end_color_) = c;
  Reset();
  BuildColors();
  Changed();
}

void TmxGradient::SetDrawStyle(TmxGradientStyle v) {
  if (draw_style_ == v) return;
  draw_style_ = v;
  Reset();
  // The ramp depends on the style too: the two centre styles need one that goes out and back.
  BuildColors();
  Changed();
}

void TmxGradient::SetDirection(TmxGradientDirection v) {
  if (direction_ == v) return;
  direction_ = v;
  Reset();
  BuildColors();
  Changed();
}

// Zero works as "nothing rendered" because Draw turns away empty rectangles before it compares
// sizes.
void TmxGradient::Reset() { cached_width_ = cached_height_ = 0; }

void TmxGradient::BuildColors() {
  // The colours as stored: a system colour is not resolved.
  TColor start = begin_color_, end = end_color_;
  if (direction_ == gdInverse) std::swap(start, end);
  if (draw_style_ == gtVerticalToCenter ||
      draw_style_ == gtHorizontalToCenter) {
    for (int i = 0; i < 128; ++i) colors_[i] = Between(start, end, i, 127);
    // Entry 127 already holds the end colour, so the way back starts one step on and reaches the
    // start colour at entry 254.
    for (int k = 0; k < 128; ++k)
      colors_[128 + k] = Between(end, start, k + 1, 127);
  } else {
    for (int i = 0; i < 256; ++i) colors_[i] = Between(start, end, i, 255);
  }
}

void TmxGradient::Render(int w, int h) {
  bitmap_->SetSize(w, h);
  TCanvas* c = bitmap_->Canvas();
  const double ux = w / 255.0, uy = h / 255.0;
  // The extra pixel makes neighbouring bands overlap, so rounding leaves no gaps. For w = 510 a
  // step advances 2 pixels and its band is 3 wide.
  const int tx = int(ux) + 1, ty = int(uy) + 1;
  const bool bands =
      draw_style_ == gtLeftToRight || draw_style_ == gtHorizontalToCenter ||
      draw_style_ == gtTopToBottom || draw_style_ == gtVerticalToCenter;
  // Polygon and Ellipse outline with the pen, which would draw a line around every step.
  c->Pen()->SetStyle(bands ? psSolid : psClear);
  c->Brush()->SetStyle(bsSolid);
  if (draw_style_ == gtEllipse) {
    // This must stay the same colour that Draw passes to BrushCopy as the transparent one.
    c->Brush()->SetColor(clSilver);
    c->FillRect(Rect(0, 0, w, h));
  }
  // The steps must run upwards: outside the band styles each one paints over part of the one
  // before, and what stays visible is the rim it leaves uncovered.
  for (int i = 0; i < 256; ++i) {
    c->Brush()->SetColor(colors_[i]);
    // Distance of step i from the far end, and its extent including the band.
    const int dx = int((255 - i) * ux) + tx, dy = int((255 - i) * uy) + ty;
    // Half a step is taken off each side, so the shape closes on the centre. For w = 510, step 100
    // spans 100 to 410.
    const int ix = int(i * ux / 2), iy = int(i * uy / 2);
    switch (draw_style_) {
      case gtLeftToRight:
      case gtHorizontalToCenter: {
        int x = int(i * ux);
        c->FillRect(Rect(x, 0, x + tx, h));
        break;
      }
      case gtTopToBottom:
      case gtVerticalToCenter: {
        int y = int(i * uy);
        c->FillRect(Rect(0, y, w, y + ty));
        break;
      }
      // The corner styles shrink toward their corner: the begin colour lies
      // farthest from it, the end colour in it.
      case gtCornerTopLeft:
        // For w = 510, dx falls from 513 at step 0, which covers the full width, to 3 at step 255.
        c->FillRect(Rect(0, 0, dx, dy));
        break;
      case gtCornerTopRight:
        c->FillRect(Rect(w - dx, 0, w, dy));
        break;
      case gtCornerBottomRight:
        c->FillRect(Rect(w - dx, h - dy, w, h));
        break;
      case gtCornerBottomLeft:
        c->FillRect(Rect(0, h - dy, dx, h));
        break;
      // The diagonals run from one corner to the opposite one, two units of
      // the summed distance per step.
      case gtDiagonalFalling: {
        // Corners at twice the size lie outside the bitmap and are clipped, so one five-point
        // shape serves for every step. Step 0 covers everything, and by step 255 the slanted edge
        // has reached the bottom right corner.
        const POINT pts[] = {{int(2 * i * ux), 0},
                             {2 * w, 0},
                             {2 * w, 2 * h},
                             {0, 2 * h},
                             {0, int(2 * i * uy)}};
        c->Polygon(pts);
        break;
      }
      case gtDiagonalRising: {
        // The same shape flipped vertically, moving from the bottom left corner to the top right.
        const POINT pts[] = {{int(2 * i * ux), h},
                             {2 * w, h},
                             {2 * w, -h},
                             {0, -h},
                             {0, h - int(2 * i * uy)}};
        c->Polygon(pts);
        break;
      }
      case gtPyramid:
        c->FillRect(Rect(ix, iy, w - ix, h - iy));
        break;
      case gtEllipse:
        c->Ellipse(ix, iy, w - ix, h - iy);
        break;
    }
  }
}

void TmxGradient::Draw(TCanvas* canvas, const RECT& rect) {
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return;
  // Only the size is compared, so anything else that alters the picture has to call Reset.
  if (w != cached_width_ || h != cached_height_) {
    cached_width_ = w;
    cached_height_ = h;
    Render(w, h);
  }
  if (!canvas) return;
  if (draw_style_ != gtEllipse) {
    BitBlt(canvas->Handle(), rect.left, rect.top, w, h,
           bitmap_->Canvas()->Handle(), 0, 0, SRCCOPY);
    return;
  }
  // Silver is the background outside the rings: it keeps the canvas's own.
  TBrushStyle old_style = canvas->Brush()->Style();
  canvas->Brush()->SetStyle(bsClear);
  canvas->BrushCopy(Rect(rect.left, rect.top, rect.right, rect.bottom),
                    bitmap_.get(), Rect(0, 0, w, h), clSilver);
  // The brush belongs to the caller's canvas, so its style is put back.
  canvas->Brush()->SetStyle(old_style);
}

}  // namespace qs
