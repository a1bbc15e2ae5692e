// The own drag image: prepared from a picture, drawn on the screen DC with
// the saved background blended under it, moved by restoring only the strips
// the move uncovers, and taken away by writing the saved pixels back.
//
// The screen DC of our window system draws into a surface above every
// window and keeps only the pixels that differ from the windows beneath, so
// whatever the image saved must equal what the windows show when it is
// written back: repaints under the image are followed by a recapture of
// the repainted pixels (RecaptureBackground).
#include "vtree/VTDragImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/shell/Com.h"
#include "platform/shell/DragDrop.h"
#include "platform/user/WinUser.h"
#include "vtree/VTBlend.h"
#include "vtree/VirtualTree.h"

namespace qs {

namespace {

std::unique_ptr<TBitmap> NewBitmap32(int width, int height) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf32bit);
  b->SetSize(width, height);
  return b;
}

HDC Dc(const std::unique_ptr<TBitmap>& b) { return b->Canvas()->Handle(); }

}  // namespace

TVTDragImage::TVTDragImage(TBaseVirtualTree* owner) : owner_(owner) {}

TVTDragImage::~TVTDragImage() { EndDrag(); }

void TVTDragImage::PrepareDrag(TBitmap* image, POINT image_position,
                               POINT hot_spot, IDataObject* data) {
  if (!image || image->Width() <= 0 || image->Height() <= 0) return;
  EndDrag();
  const int w = image->Width(), h = image->Height();
  if (data) {
    void* helper = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_DragDropHelper, nullptr,
                                   CLSCTX_INPROC_SERVER, IID_IDragSourceHelper,
                                   &helper)) &&
        helper) {
      auto* source = static_cast<IDragSourceHelper*>(helper);
      // The helper owns the copy when it takes it.
      TBitmap copy;
      copy.Assign(image);
      copy.SetPixelFormat(pf32bit);
      SHDRAGIMAGE info;
      info.sizeDragImage = SIZE{w, h};
      info.ptOffset = POINT{w / 2, h / 2};
      info.hbmpDragImage = copy.ReleaseHandle();
      info.crColorKey = ColorToRGB(color_key_);
      if (SUCCEEDED(source->InitializeFromBitmap(&info, data)))
        states_ |= disSystemSupport;
      else
        DeleteObject(info.hbmpDragImage);
      source->Release();
    }
  }
  if (states_ & disSystemSupport) return;
  last_position_ = hot_spot;
  drag_image_ = NewBitmap32(w, h);
  alpha_image_ = NewBitmap32(w, h);
  back_image_ = NewBitmap32(w, h);
  BitBlt(Dc(drag_image_), 0, 0, w, h, image->Canvas()->Handle(), 0, 0, SRCCOPY);
  if (pre_blend_bias_ != 0) {
    for (int y = 0; y < h; ++y) {
      auto* p = static_cast<uint8_t*>(drag_image_->ScanLine(y));
      for (int x = 0; x < w * 4; ++x)
        if (x % 4 != 3)
          p[x] = uint8_t(std::clamp(p[x] + pre_blend_bias_, 0, 255));
    }
  }
  MakeAlphaChannel();
  image_position_ = image_position;
  states_ |= disPrepared | disHidden;
}

void TVTDragImage::MakeAlphaChannel() {
  const int w = Width(), h = Height();
  const double d = std::max(w, h);
  uint32_t key = 0;
  const bool keyed = color_key_ != clNone;
  if (keyed) {
    COLORREF c = ColorToRGB(color_key_);
    key = (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) |
          GetBValue(c);
  }
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint32_t*>(drag_image_->ScanLine(y));
    const double dy = (y - h / 2) / d;
    for (int x = 0; x < w; ++x) {
      uint32_t alpha = 0;
      if (!keyed || (row[x] & 0xFFFFFF) != key) {
        const double dx = (x - w / 2) / d;
        alpha = uint32_t(
            std::lround(255 * std::exp(-8 * std::sqrt(dx * dx + dy * dy))));
      }
      row[x] = (row[x] & 0xFFFFFF) | (alpha << 24);
    }
  }
}

void TVTDragImage::InternalShowDragImage(HDC screen) {
  const int w = Width(), h = Height();
  BitBlt(Dc(alpha_image_), 0, 0, w, h, Dc(back_image_), 0, 0, SRCCOPY);
  TBlendMode mode =
      fade_ || color_key_ != clNone ? bmMasterAlpha : bmConstantAlpha;
  AlphaBlend(Dc(drag_image_), Dc(alpha_image_), RECT{0, 0, w, h}, POINT{0, 0},
             mode, transparency_, post_blend_bias_);
  BitBlt(screen, image_position_.x, image_position_.y, w, h, Dc(alpha_image_),
         0, 0, SRCCOPY);
}

void TVTDragImage::ShowDragImage() {
  if ((states_ & (disPrepared | disHidden | disSystemSupport)) !=
      (disPrepared | disHidden))
    return;
  states_ &= TVTDragImageStates(~disHidden);
  GdiFlush();
  HDC screen = GetDC(nullptr);
  BitBlt(Dc(back_image_), 0, 0, Width(), Height(), screen, image_position_.x,
         image_position_.y, SRCCOPY);
  InternalShowDragImage(screen);
  ReleaseDC(nullptr, screen);
}

void TVTDragImage::HideDragImage() {
  if (!Visible()) return;
  states_ |= disHidden;
  HDC screen = GetDC(nullptr);
  BitBlt(screen, image_position_.x, image_position_.y, Width(), Height(),
         Dc(back_image_), 0, 0, SRCCOPY);
  ReleaseDC(nullptr, screen);
}

bool TVTDragImage::WillMove(POINT p) const {
  if (!Visible()) return false;
  const bool dx = p.x != last_position_.x && restriction_ != dmrVerticalOnly;
  const bool dy = p.y != last_position_.y && restriction_ != dmrHorizontalOnly;
  return dx || dy;
}

bool TVTDragImage::DragTo(POINT p, bool force_repaint) {
  int delta_x =
      restriction_ == dmrVerticalOnly ? 0 : int(last_position_.x - p.x);
  int delta_y =
      restriction_ == dmrHorizontalOnly ? 0 : int(last_position_.y - p.y);
  if (delta_x == 0 && delta_y == 0 && !force_repaint) return false;
  if (!Visible()) {
    // The image stays under the pointer while hidden, so that it shows
    // there again.
    image_position_.x -= delta_x;
    image_position_.y -= delta_y;
    last_position_ = p;
    return true;
  }
  const int w = Width(), h = Height();
  HDC screen = GetDC(nullptr);
  if (std::abs(delta_x) >= w || std::abs(delta_y) >= h || force_repaint) {
    BitBlt(screen, image_position_.x, image_position_.y, w, h, Dc(back_image_),
           0, 0, SRCCOPY);
    if (force_repaint) {
      // The screen DC is a picture of the screen when it was taken: take a
      // new one once the window has painted, the image off the screen
      // meanwhile.
      ReleaseDC(nullptr, screen);
      states_ |= disHidden;
      if (owner_ && owner_->HandleAllocated()) UpdateWindow(owner_->Handle());
      states_ &= TVTDragImageStates(~disHidden);
      screen = GetDC(nullptr);
    }
    image_position_.x -= delta_x;
    image_position_.y -= delta_y;
    BitBlt(Dc(back_image_), 0, 0, w, h, screen, image_position_.x,
           image_position_.y, SRCCOPY);
  } else {
    // A small move: give back the strips of the old place the image leaves,
    // shift the saved pixels, and save the strips it newly covers.
    const int mx = -delta_x, my = -delta_y;  // the image's move
    HDC back = Dc(back_image_);
    const POINT old_pos = image_position_;
    if (mx != 0) {
      int x = mx > 0 ? 0 : w + mx;
      BitBlt(screen, old_pos.x + x, old_pos.y, std::abs(mx), h, back, x, 0,
             SRCCOPY);
    }
    if (my != 0) {
      int y = my > 0 ? 0 : h + my;
      BitBlt(screen, old_pos.x, old_pos.y + y, w, std::abs(my), back, 0, y,
             SRCCOPY);
    }
    RECT all{0, 0, w, h};
    ScrollDC(back, -mx, -my, &all, &all, nullptr, nullptr);
    image_position_.x += mx;
    image_position_.y += my;
    if (mx != 0) {
      int x = mx > 0 ? w - mx : 0;
      BitBlt(back, x, 0, std::abs(mx), h, screen, image_position_.x + x,
             image_position_.y, SRCCOPY);
    }
    if (my != 0) {
      int y = my > 0 ? h - my : 0;
      BitBlt(back, 0, y, w, std::abs(my), screen, image_position_.x,
             image_position_.y + y, SRCCOPY);
    }
  }
  InternalShowDragImage(screen);
  ReleaseDC(nullptr, screen);
  last_position_ = p;
  return true;
}

void TVTDragImage::EndDrag() {
  HideDragImage();
  states_ &= TVTDragImageStates(~(disPrepared | disSystemSupport));
  back_image_.reset();
  alpha_image_.reset();
  drag_image_.reset();
}

RECT TVTDragImage::GetDragImageRect() const {
  if (!Visible()) return RECT{};
  return RECT{image_position_.x, image_position_.y, image_position_.x + Width(),
              image_position_.y + Height()};
}

void TVTDragImage::RecaptureBackground(TBaseVirtualTree* tree, RECT r,
                                       HRGN region, bool capture_nc,
                                       bool update) {
  if (!Visible() || !tree || !tree->HandleAllocated()) return;
  HWND hwnd = tree->Handle();
  // The part of the image over the given client rectangle (and the frame).
  RECT area = r;
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&area), 2);
  if (capture_nc) {
    RECT window;
    GetWindowRect(hwnd, &window);
    UnionRect(&area, &area, &window);
  }
  RECT image = GetDragImageRect();
  if (!IntersectRect(&area, &area, &image)) return;
  // The window's own pixels, read through a DC of the whole window.
  HDC window_dc = GetWindowDC(hwnd);
  RECT window_rect;
  GetWindowRect(hwnd, &window_rect);
  HDC back = Dc(back_image_);
  HRGN clip = CreateRectRgn(
      area.left - image_position_.x, area.top - image_position_.y,
      area.right - image_position_.x, area.bottom - image_position_.y);
  if (region) {
    HRGN visible = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(visible, region, nullptr, RGN_COPY);
    OffsetRgn(visible, -image_position_.x, -image_position_.y);
    CombineRgn(clip, clip, visible, RGN_AND);
    DeleteObject(visible);
  }
  SelectClipRgn(back, clip);
  BitBlt(back, window_rect.left - image_position_.x,
         window_rect.top - image_position_.y,
         window_rect.right - window_rect.left,
         window_rect.bottom - window_rect.top, window_dc, 0, 0, SRCCOPY);
  SelectClipRgn(back, nullptr);
  DeleteObject(clip);
  ReleaseDC(hwnd, window_dc);
  if (update) {
    GdiFlush();
    HDC screen = GetDC(nullptr);
    InternalShowDragImage(screen);
    ReleaseDC(nullptr, screen);
  }
}

// ------------------------------------------------------------------ tree

TVTDragImage* TBaseVirtualTree::DragImage() {
  if (!drag_image_) drag_image_ = std::make_unique<TVTDragImage>(this);
  return drag_image_.get();
}

bool TBaseVirtualTree::CanShowDragImage() {
  return drag_image_kind_ != diNoImage;
}

void TBaseVirtualTree::PrepareDragImage(POINT hot_spot, IDataObject* data) {
  if (!HandleAllocated()) return;
  // DragWidth x DragHeight around the hot spot, cut at the tree's top and
  // left edges.
  RECT r{hot_spot.x - drag_width_ / 2, hot_spot.y - drag_height_ / 2,
         hot_spot.x - drag_width_ / 2 + drag_width_,
         hot_spot.y - drag_height_ / 2 + drag_height_};
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  if (r.right <= r.left || r.bottom <= r.top) return;
  TBitmap image;
  image.SetPixelFormat(pf32bit);
  image.SetSize(r.right - r.left, r.bottom - r.top);
  TCanvas* canvas = image.Canvas();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(Color());
  RECT all{0, 0, image.Width(), image.Height()};
  canvas->FillRect(all);
  TVTInternalPaintOptions options = poDrawSelection | poSelectedOnly;
  if (drag_image_kind_ == diMainColumnOnly) options |= poMainOnly;
  RECT window = r;
  OffsetRect(&window, ContentShiftX(), 0);
  PaintTreeAt(canvas, window, POINT{0, 0}, options, offset_y_);
  POINT position{r.left, r.top};
  ::qs::ClientToScreen(Handle(), &position);
  POINT hot = hot_spot;
  ::qs::ClientToScreen(Handle(), &hot);
  TVTDragImage* drag_image = DragImage();
  drag_image->SetColorKey(Color());
  drag_image->PrepareDrag(&image, position, hot, data);
}

void TBaseVirtualTree::UpdateWindowAndDragImage(TBaseVirtualTree* tree,
                                                RECT tree_rect,
                                                bool update_nc_area,
                                                bool reshow_drag_image) {
  if (!tree || !HandleAllocated()) return;
  RECT client = ClientRect();
  RECT r;
  if (!IntersectRect(&r, &tree_rect, &client)) return;
  HWND hwnd = Handle();
  // The screen's drawing surface lies above the windows, so the window is
  // repainted in full first (the image stays on top meanwhile) and its new
  // pixels become the image's background: what the image gives back later
  // is then exactly what the window shows.
  const UINT flags =
      RDW_INVALIDATE | RDW_NOERASE | RDW_NOCHILDREN | RDW_UPDATENOW;
  if (update_nc_area) {
    RECT window;
    GetWindowRect(hwnd, &window);
    POINT origin{0, 0};
    ::qs::ClientToScreen(hwnd, &origin);
    OffsetRect(&window, -origin.x, -origin.y);
    HRGN frame = CreateRectRgnIndirect(&window);
    HRGN inner = CreateRectRgnIndirect(&client);
    CombineRgn(frame, frame, inner, RGN_DIFF);
    RedrawWindow(hwnd, nullptr, frame, flags | RDW_FRAME);
    DeleteObject(inner);
    DeleteObject(frame);
  }
  RedrawWindow(hwnd, &r, nullptr, flags);
  // Only what the window shows of itself.
  HDC dc =
      GetDCEx(hwnd, nullptr,
              DCX_WINDOW | DCX_CACHE | DCX_CLIPCHILDREN | DCX_CLIPSIBLINGS);
  HRGN visible = CreateRectRgn(0, 0, 0, 0);
  const bool has_region = GetRandomRgn(dc, visible, SYSRGN) == 1;
  ReleaseDC(hwnd, dc);
  tree->DragImage()->RecaptureBackground(this, r,
                                         has_region ? visible : nullptr,
                                         update_nc_area, reshow_drag_image);
  DeleteObject(visible);
}

TVTDragImage* TBaseVirtualTree::DragImageOverWindow() {
  if (InState(tsOLEDragging) && drag_image_ && drag_image_->Visible())
    return drag_image_.get();
  if (drag_manager_ && drag_manager_->GetIsDropTarget())
    if (TBaseVirtualTree* source = drag_manager_->GetDragSource())
      if (source->drag_image_ && source->drag_image_->Visible())
        return source->drag_image_.get();
  if (header_->Dragging() && header_->drag_image_ &&
      header_->drag_image_->Visible())
    return header_->drag_image_.get();
  return nullptr;
}

void TBaseVirtualTree::RecaptureDragImage(const RECT& client_rect, bool frame) {
  if (TVTDragImage* image = DragImageOverWindow())
    image->RecaptureBackground(this, client_rect, nullptr, frame, true);
}

}  // namespace qs
