// Backgrounds of the rows: the tree's background picture tiled so that it
// stays with the content while the tree scrolls, or fixed in the window
// (toStaticBackground); and the properties of the selection's look.
#include <algorithm>

#include "vtree/VirtualTree.h"

namespace qs {

namespace {
// A non-negative remainder of a position that may lie far out.
int Wrap(long long v, int size) {
  long long m = v % size;
  return static_cast<int>(m < 0 ? m + size : m);
}
}  // namespace

TPicture* TBaseVirtualTree::Background() {
  if (!background_) {
    background_ = std::make_unique<TPicture>();
    background_->OnChange = [this](TObject*) {
      if (HandleAllocated()) Invalidate();
    };
  }
  return background_.get();
}

void TBaseVirtualTree::SetBackground(TPicture* value) {
  Background()->Assign(value);
  if (HandleAllocated()) Invalidate();
}

void TBaseVirtualTree::SetBackgroundOffsetX(int value) {
  if (value == background_offset_x_) return;
  background_offset_x_ = value;
  if (HandleAllocated()) Invalidate();
}

void TBaseVirtualTree::SetBackgroundOffsetY(int value) {
  if (value == background_offset_y_) return;
  background_offset_y_ = value;
  if (HandleAllocated()) Invalidate();
}

void TBaseVirtualTree::SetSelectionCurveRadius(unsigned value) {
  if (value == selection_curve_radius_) return;
  selection_curve_radius_ = value;
  if (HandleAllocated()) Invalidate();
}

TBitmap* TBaseVirtualTree::BackgroundBitmap() const {
  // An empty picture is no background.
  if (!background_ || !background_->Graphic() ||
      background_->Graphic()->Empty() || background_->Width() <= 0 ||
      background_->Height() <= 0)
    return nullptr;
  return dynamic_cast<TBitmap*>(background_->Graphic());
}

void TBaseVirtualTree::TileBackground(TBitmap* picture, TCanvas* canvas,
                                      const RECT& r, POINT target,
                                      long long target_y) {
  int pw = picture->Width(), ph = picture->Height();
  if (pw <= 0 || ph <= 0) return;
  HDC src = picture->Canvas()->Handle();
  HDC dst = canvas->Handle();
  int first_col = Wrap(
      static_cast<long long>(r.left) + target.x + background_offset_x_, pw);
  int source_y = Wrap(r.top + target_y + background_offset_y_, ph);
  for (int y = r.top; y < r.bottom;) {
    int h = std::min<int>(ph - source_y, r.bottom - y);
    int source_x = first_col;
    for (int x = r.left; x < r.right;) {
      int w = std::min<int>(pw - source_x, r.right - x);
      BitBlt(dst, x, y, w, h, src, source_x, source_y, SRCCOPY);
      x += w;
      source_x = 0;
    }
    y += h;
    source_y = 0;
  }
}

void TBaseVirtualTree::DrawStaticBackground(TBitmap* picture, TCanvas* canvas,
                                            const RECT& r, POINT target) {
  HDC dst = canvas->Handle();
  HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
  FillRect(dst, &r, brush);
  DeleteObject(brush);
  // The picture's place in client coordinates, and R there.
  RECT pic{background_offset_x_, background_offset_y_,
           background_offset_x_ + picture->Width(),
           background_offset_y_ + picture->Height()};
  RECT moved = r;
  OffsetRect(&moved, target.x, target.y);
  RECT i;
  if (!IntersectRect(&i, &pic, &moved)) return;
  HDC src = picture->Canvas()->Handle();
  int sx = i.left - pic.left, sy = i.top - pic.top;
  OffsetRect(&i, -target.x, -target.y);
  if (picture->Transparent()) {
    // The picture's pixels where they are not its transparent colour, the
    // row kept elsewhere.
    MaskBlt(dst, i.left, i.top, i.right - i.left, i.bottom - i.top, src, sx, sy,
            picture->MaskHandle(), sx, sy, 0xCCAA0029);
  } else {
    BitBlt(dst, i.left, i.top, i.right - i.left, i.bottom - i.top, src, sx, sy,
           SRCCOPY);
  }
}

}  // namespace qs
