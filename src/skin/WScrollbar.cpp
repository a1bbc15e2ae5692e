/*
 * Lays a child window over another window's scroll bar, paints it from the skin and passes presses
 * on to the real bar. Place takes position and visibility from the system's bar. CurrentPicture
 * boils the scroll state down to a TSkinBarPicture, which Redraw and Paint both give to Show, and
 * Show to Compose. The back, the buffer and the screen each remember the picture they hold, and
 * comparing pictures decides how much is drawn again. HitTest relies on the thumb bounds that
 * ComputeThumb last stored.
 */
#include "skin/WScrollbar.h"

#include <algorithm>

#include "platform/core/WinBase.h"
#include "platform/framework/Messages.h"
#include "platform/gdi/WinGdi.h"
#include "skin/SkinControl.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"

namespace qs {

TWScrollbar::TWScrollbar(TComponent* owner, TSkinControl* skinner, HWND window,
                         int kind)
    : TCustomControl(owner), skinner_(skinner), window_(window), kind_(kind) {
  SetTabStop(false);
  SetVisible(false);
  arrow_ = GetSystemMetrics(SM_CXHSCROLL);
  if (skinner_) skinner_->FreeNotification(this);
}

TWScrollbar::~TWScrollbar() {
  if (skinner_) skinner_->RemoveFreeNotification(this);
}

void TWScrollbar::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation == opRemove && component == skinner_) skinner_ = nullptr;
}

void TWScrollbar::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.ExStyle |= WS_EX_TOOLWINDOW;
  params.Style &= ~WS_TABSTOP;
}

void TWScrollbar::HideBar() {
  shown_ = false;
  screen_valid_ = false;
  if (Visible()) SetVisible(false);
}

void TWScrollbar::Place() {
  if (!IsWindow(window_)) return;
  SCROLLBARINFO info;
  if (!GetScrollBarInfo(window_, Vertical() ? OBJID_VSCROLL : OBJID_HSCROLL,
                        &info)) {
    return;
  }
  if (!(GetWindowLongW(window_, GWL_STYLE) & WS_VISIBLE) ||
      (info.rgstate[0] & STATE_SYSTEM_INVISIBLE)) {
    HideBar();
    return;
  }
  HWND parent = GetParent(window_);
  // The bounds set below are in this parent's client coordinates and would be wrong in any other,
  // so the overlay is then left as it is.
  if (!parent || !Parent() || Parent()->Handle() != parent) return;
  RECT r = info.rcScrollBar;
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  bar_rect_ = r;
  length_ = Vertical() ? r.bottom - r.top : r.right - r.left;
  SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
  if (!Visible()) SetVisible(true);
  shown_ = true;
  // Directly above the scrolled window.
  HWND before = GetWindow(window_, GW_HWNDPREV);
  if (before != Handle()) {
    // The overlay goes right behind the window that stood before the scrolled one, which puts it
    // between the two; with none before, it goes to the top.
    SetWindowPos(Handle(), before ? before : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  // Placed anew, it is painted whole.
  screen_valid_ = false;
  Redraw();
}

bool TWScrollbar::BarDisabled() const {
  if (!IsWindowEnabled(window_)) return true;
  SCROLLBARINFO info;
  if (!GetScrollBarInfo(window_, Vertical() ? OBJID_VSCROLL : OBJID_HSCROLL,
                        &info)) {
    return false;
  }
  return info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE;
}

// Scales page and position to the track between the arrows. With L = 200, A = 17, a range of 0 to
// 100 and a page of 11, the track is 166 long and the thumb 166 * 10 / 100, rounded to 17.
// Position 50 starts it at 17 + 83 = 100; the last position, 90, starts it at 17 + 149 = 166, so
// it ends at 183, where the second arrow begins.
bool TWScrollbar::ComputeThumb() {
  SCROLLINFO si;
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
  has_thumb_ = false;
  if (!GetScrollInfo(window_, Vertical() ? SB_VERT : SB_HORZ, &si))
    return false;
  const int L = length_, A = arrow_;
  if (L < 2 * A + kMinThumb) return false;  // no room for a thumb
  int range = si.nMax - si.nMin;
  // An empty range would mean dividing by zero; a huge one scales the page down to nothing
  // instead.
  if (range == 0) range = 9999999;
  const int pos = (dragging_ && hot_part_ == kThumb) ? si.nTrackPos : si.nPos;
  int start, size;
  if (si.nPage > 0) {
    int usable = L - 2 * A;
    size = MulDiv(usable, int(si.nPage) - 1, range);
    if (size < kMinThumb) {
      size = kMinThumb;
      // The track is shortened by the forced length, so that the last position still ends at the
      // second arrow.
      usable = L - 2 * A - kMinThumb;
    }
    start = A + MulDiv(usable, pos - si.nMin, range);
  } else {
    // Without a page the thumb is as long as an arrow. On a bar shorter than three arrows the
    // travel turns negative, and the two limits below put it right.
    size = A;
    start = A + MulDiv(L - 3 * A, pos - si.nMin, range);
  }
  // This cap keeps L - A - size from falling below A, which std::clamp needs.
  size = std::min(size, L - 2 * A);
  start = std::clamp(start, A, L - A - size);
  // While the user drags the thumb it follows the cursor.
  if (dragging_ && hot_part_ == kThumb) {
    POINT now;
    GetCursorPos(&now);
    const int travel =
        Vertical() ? now.y - press_point_.y : now.x - press_point_.x;
    // Both points are screen points: a thumb that stood at 100 when pressed and was moved 30
    // pixels starts at 130.
    start = std::clamp(press_thumb_start_ + travel, A, L - A - size);
  }
  thumb_start_ = start;
  thumb_end_ = start + size;
  has_thumb_ = true;
  return true;
}

// Each test is an exclusive upper bound, so their order matters. With arrows of 17, a thumb from
// 100 to 117 and a length of 200, 16 is the first arrow, 50 the page before, 100 the thumb, 117
// the page after and 183 the second arrow.
int TWScrollbar::HitTest(int at) const {
  if (at < arrow_) return kFirstArrow;
  if (at < thumb_start_) return kPageBefore;
  if (at < thumb_end_) return kThumb;
  if (at < length_ - arrow_) return kPageAfter;
  return kSecondArrow;
}

void TWScrollbar::Redraw() {
  if (!HandleAllocated() || !shown_) return;
  const TSkinBarPicture picture = CurrentPicture();
  if (picture.w <= 0 || picture.h <= 0) return;
  // A click asks for the bar several times (pressed, scrolled, the window
  // painted, released); most of those would show what is already there.
  if (screen_valid_ && picture == screen_picture_ && KeepsItsPixels()) return;
  HDC dc = GetDC(Handle());
  if (!dc) return;
  Show(dc, picture, true);
  ReleaseDC(Handle(), dc);
}

void TWScrollbar::Paint() {
  const TSkinBarPicture picture = CurrentPicture();
  if (picture.w <= 0 || picture.h <= 0) return;
  HDC dc = Canvas()->Handle();
  // A paint of part of the bar leaves the rest as it was.
  RECT box;
  const bool whole = GetClipBox(dc, &box) != ERROR && box.left <= 0 &&
                     box.top <= 0 && box.right >= picture.w &&
                     box.bottom >= picture.h;
  Show(dc, picture, whole);
}

// The parent must clip its children and the scrolled window its siblings. Without either style
// their painting could cover the overlay, and the early return in Redraw would leave it covered.
bool TWScrollbar::KeepsItsPixels() {
  HWND parent = GetParent(Handle());
  return parent && (GetWindowLongW(parent, GWL_STYLE) & WS_CLIPCHILDREN) &&
         (GetWindowLongW(window_, GWL_STYLE) & WS_CLIPSIBLINGS);
}

TSkinBarPicture TWScrollbar::CurrentPicture() {
  RECT client;
  GetClientRect(Handle(), &client);
  const int w = client.right, h = client.bottom;
  if (w <= 0 || h <= 0) return {};
  length_ = Vertical() ? h : w;
  TSkinBarLook look;
  look.vertical = Vertical();
  look.disabled = BarDisabled();
  // ComputeThumb stands first so that it runs for a disabled bar too; it needs the length_ set
  // above and refreshes the thumb bounds read below.
  look.thumb = ComputeThumb() && !look.disabled;
  look.hot_part = hot_part_;
  look.dragging = dragging_;
  look.thumb_start = thumb_start_;
  look.thumb_end = thumb_end_;
  return SkinBarPicture(w, h, arrow_, skinner_ ? skinner_->SkinData() : nullptr,
                        look);
}

void TWScrollbar::Show(HDC dc, const TSkinBarPicture& picture, bool whole) {
  const bool same = screen_valid_ && picture == screen_picture_;
  TSkinData* data = skinner_ ? skinner_->SkinData() : nullptr;
  Compose(picture, data);
  BitBlt(dc, 0, 0, picture.w, picture.h, buffer_->Canvas()->Handle(), 0, 0,
         SRCCOPY);
  // The screen matches the picture after a whole paint, or after a partial one if it matched
  // already. A partial paint of a changed picture leaves old pixels outside the clip, so the next
  // Redraw must not be skipped.
  screen_valid_ = data && (whole || same);
  screen_picture_ = picture;
}

void TWScrollbar::Compose(const TSkinBarPicture& picture, TSkinData* data) {
  const int w = picture.w, h = picture.h;
  if (buffer_->Width() != w || buffer_->Height() != h) {
    buffer_->SetSize(w, h);
    buffer_valid_ = false;
  }
  HDC b = buffer_->Canvas()->Handle();
  if (!data) {
    // No skin: only the face colour, nothing worth keeping.
    PaintSkinScrollBar(b, w, h, arrow_, nullptr, TSkinBarLook{});
    back_valid_ = buffer_valid_ = false;
    return;
  }
  // A moved thumb leaves the back as it is, and only the copy and the thumb are done again; a
  // rebuilt back makes buffer_ stale too.
  if (!back_valid_ || !back_picture_.SameBack(picture)) {
    if (back_->Width() != w || back_->Height() != h) back_->SetSize(w, h);
    PaintSkinBarBack(back_->Canvas()->Handle(), data, picture);
    back_picture_ = picture;
    back_valid_ = true;
    buffer_valid_ = false;
  }
  if (buffer_valid_ && buffer_picture_ == picture) return;
  BitBlt(b, 0, 0, w, h, back_->Canvas()->Handle(), 0, 0, SRCCOPY);
  PaintSkinBarThumb(b, data, picture);
  buffer_picture_ = picture;
  buffer_valid_ = true;
}

// Compares what PaintSkinBarBack depends on. A new field that changes the face, track or arrows
// must be compared here as well, or a stale back stays in use.
bool TSkinBarPicture::SameBack(const TSkinBarPicture& o) const {
  return w == o.w && h == o.h && arrow == o.arrow && data == o.data &&
         serial == o.serial && vertical == o.vertical &&
         disabled == o.disabled && first_arrow == o.first_arrow &&
         second_arrow == o.second_arrow;
}

TSkinBarPicture SkinBarPicture(int w, int h, int arrow, TSkinData* data,
                               const TSkinBarLook& look) {
  TSkinBarPicture p;
  p.w = w;
  p.h = h;
  p.data = data;
  p.serial = data ? data->SkinSerial() : 0;
  p.vertical = look.vertical;
  p.disabled = look.disabled;
  const int L = look.vertical ? h : w;
  // Arrows share a bar too short for them: 30 pixels with arrows of 17 give 15 each.
  const int a = L < 2 * arrow ? L / 2 : arrow;
  p.arrow = a;
  const int first = look.vertical ? 9 : 1, second = look.vertical ? 13 : 5;
  // From its base, an arrow has a plain, pressed, disabled and hot frame, in that order; a hot
  // second arrow of a vertical bar is 13 + 3 = 16.
  auto arrow_frame = [&](int base, int part) {
    if (look.disabled) return base + 2;
    if (look.hot_part == part) return base + (look.dragging ? 1 : 3);
    return base;
  };
  p.first_arrow = arrow_frame(first, TWScrollbar::kFirstArrow);
  p.second_arrow = arrow_frame(second, TWScrollbar::kSecondArrow);
  // The thumb, only when it fits between the arrows.
  if (look.thumb && look.thumb_start >= a && look.thumb_end <= L - a) {
    p.thumb = true;
    p.thumb_start = look.thumb_start;
    p.thumb_end = look.thumb_end;
    const bool on_thumb = look.hot_part == TWScrollbar::kThumb;
    p.thumb_frame = on_thumb ? (look.dragging ? 2 : 3) : 1;
  }
  return p;
}

void PaintSkinBarBack(HDC b, TSkinData* data, const TSkinBarPicture& p) {
  const int w = p.w, h = p.h;
  const RECT client{0, 0, w, h};
  HBRUSH brush = CreateSolidBrush(ColorToRGB(data->Skin().Colors().ButtonFace));
  FillRect(b, &client, brush);
  DeleteObject(brush);
  // Records are looked up at every paint: a new skin replaces them.
  TSkinDescription& skin = data->Skin();
  const bool v = p.vertical;
  const int L = v ? h : w, a = p.arrow;
  auto along = [&](int from, int to) {
    return v ? RECT{0, from, w, to} : RECT{from, 0, to, h};
  };
  // The track between the arrows.
  if (TDataSkinObject* track = skin.Element(v ? "VertScroll" : "HorzScroll"))
    DrawElement(b, along(a, L - a), *track, p.disabled ? 3 : 1);
  // The arrows.
  if (TDataSkinObject* strip = skin.Element("Scrollbar")) {
    DrawStripFrame(b, along(0, a), strip->Map.get(), true, strip->Frame,
                   p.first_arrow);
    DrawStripFrame(b, along(L - a, L), strip->Map.get(), true, strip->Frame,
                   p.second_arrow);
  }
}

void PaintSkinBarThumb(HDC b, TSkinData* data, const TSkinBarPicture& p) {
  if (!p.thumb) return;
  TSkinDescription& skin = data->Skin();
  const bool v = p.vertical;
  const RECT t = v ? RECT{0, p.thumb_start, p.w, p.thumb_end}
                   : RECT{p.thumb_start, 0, p.thumb_end, p.h};
  if (TDataSkinObject* element =
          skin.Element(v ? "VertScrollThumb" : "HorzScrollThumb"))
    DrawElement(b, t, *element, p.thumb_frame);
  TDataSkinObject* strip = skin.Element("Scrollbar");
  // The grip is left out of a thumb too short for it: a strip 16 high needs a thumb of at least 15
  // pixels.
  if (strip && !strip->Map->Empty() &&
      strip->Map->Height() < p.thumb_end - p.thumb_start + 2) {
    // The grip's frames follow the thumb's: plain, dragged, hot.
    static constexpr int kGripStep[] = {0, 0, 1, 2};
    const int grip = (v ? 20 : 17) + kGripStep[p.thumb_frame];
    DrawFrameCentred(b, t, strip->Map.get(), true, strip->Frame, grip);
  }
}

void PaintSkinScrollBar(HDC b, int w, int h, int arrow, TSkinData* data,
                        const TSkinBarLook& look) {
  if (!data) {
    const RECT client{0, 0, w, h};
    HBRUSH brush = CreateSolidBrush(ColorToRGB(clBtnFace));
    FillRect(b, &client, brush);
    DeleteObject(brush);
    return;
  }
  const TSkinBarPicture picture = SkinBarPicture(w, h, arrow, data, look);
  PaintSkinBarBack(b, data, picture);
  PaintSkinBarThumb(b, data, picture);
}

void TWScrollbar::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_ERASEBKGND:
      m.Result = 1;
      return;
    case WM_MOUSEMOVE: {
      // The casts keep the sign: coordinates left of or above the window are negative.
      const POINT p{short(LOWORD(m.LParam)), short(HIWORD(m.LParam))};
      const int part = HitTest(Along(p));
      if (part != hot_part_) {
        hot_part_ = part;
        Redraw();
      }
      TRACKMOUSEEVENT tme;
      tme.dwFlags = TME_LEAVE;
      tme.hwndTrack = Handle();
      TrackMouseEvent(&tme);
      return;
    }
    case WM_MOUSELEAVE:
      if (!dragging_) {
        hot_part_ = kNone;
        Redraw();
      }
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT p{short(LOWORD(m.LParam)), short(HIWORD(m.LParam))};
      GetCursorPos(&press_point_);
      // Computed before dragging_ is set, so that the thumb comes from the scroll position and
      // press_thumb_start_ is where it stood at the press. With the flag set first, a thumb
      // already hot would be placed from the start of the press before.
      ComputeThumb();
      press_thumb_start_ = thumb_start_;
      hot_part_ = HitTest(Along(p));
      dragging_ = true;
      Redraw();
      // The real bar's tracking needs the mouse for itself, so this window lets go of it first.
      ReleaseCapture();
      // The real bar tracks the press; its loop runs inside this call.
      ::qs::ClientToScreen(Handle(), &p);
      // Copied to a local, because members cannot be read after the call until the window is known
      // to exist.
      const HWND window = window_;
      SendMessageW(window, WM_NCLBUTTONDOWN, Vertical() ? HTVSCROLL : HTHSCROLL,
                   MAKELPARAM(p.x, p.y));
      // This overlay may have gone meanwhile with the window.
      if (!IsWindow(window)) return;
      dragging_ = false;
      Redraw();
      return;
    }
    case WM_LBUTTONUP: {
      POINT p{short(LOWORD(m.LParam)), short(HIWORD(m.LParam))};
      ::qs::ClientToScreen(Handle(), &p);
      PostMessageW(window_, WM_NCLBUTTONUP, Vertical() ? HTVSCROLL : HTHSCROLL,
                   MAKELPARAM(p.x, p.y));
      return;
    }
    default:
      TCustomControl::WndProc(m);
      return;
  }
}

}  // namespace qs
