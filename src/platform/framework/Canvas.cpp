/*
 * Draws through GDI on one device context and selects tools into it as late as possible. A
 * painting call runs Changing, asks RequiredState for the tools it needs, makes the GDI call and
 * ends with Changed. The three valid flags record whether the DC holds the current font, pen and
 * brush, and the saved old objects are what Deselect needs to hand the DC back as it came.
 */
#include "platform/framework/Canvas.h"

#include "platform/framework/Bitmap.h"
#include "platform/framework/Exceptions.h"
#include "platform/gdi/WinGdi.h"

namespace qs {

TCanvas::TCanvas() {
  // These handlers only mark a selection as stale and leave the DC alone, so several changes
  // between two drawing calls cost one new selection.
  font_.OnChange = [this](TObject*) { font_valid_ = false; };
  brush_.OnChange = [this](TObject*) { brush_valid_ = false; };
  pen_.OnChange = [this](TObject*) { pen_valid_ = false; };
}

// The DC gets its own objects back while font_, pen_ and brush_ still exist, as members are
// destroyed only after this body.
TCanvas::~TCanvas() { SetHandle(nullptr); }

// Selects all three tools, since the caller may use any of them on the raw DC. OnChanging fires
// here, but OnChange does not fire for what the caller then draws.
HDC TCanvas::Handle() {
  Changing();
  RequiredState(true, true, true);
  return dc_;
}

void TCanvas::SetHandle(HDC dc) {
  // Binding the same DC again must keep the saved objects and valid flags, which still describe
  // it.
  if (dc == dc_) return;
  if (dc_) Deselect();
  dc_ = dc;
}

void TCanvas::Deselect() {
  // A null saved object means that tool was never selected, so the DC still has its own.
  if (old_font_) SelectObject(dc_, old_font_);
  if (old_pen_) SelectObject(dc_, old_pen_);
  if (old_brush_) SelectObject(dc_, old_brush_);
  old_font_ = old_pen_ = old_brush_ = nullptr;
  // The flags describe the DC being left; clearing them makes the next one receive every tool
  // afresh.
  font_valid_ = pen_valid_ = brush_valid_ = false;
}

void TCanvas::RequiredState(bool font, bool pen, bool brush) {
  if (!dc_) {
    // The base CreateHandle binds nothing, so a plain canvas without a DC ends in the exception
    // below.
    CreateHandle();
    if (!dc_) throw EInvalidOperation("Canvas does not allow drawing");
  }
  if (font && !font_valid_) {
    HGDIOBJ old = SelectObject(dc_, font_.Handle());
    // Only the first object replaced is the DC's own. After a font change SelectObject returns an
    // earlier font of this canvas, which must not overwrite the saved one. Pen and brush follow
    // the same rule.
    if (!old_font_) old_font_ = old;
    SetTextColor(dc_, ColorToRGB(font_.Color()));
    font_valid_ = true;
  }
  if (pen && !pen_valid_) {
    HGDIOBJ old = SelectObject(dc_, pen_.Handle());
    if (!old_pen_) old_pen_ = old;
    SetROP2(dc_, PenModeToRop2(pen_.Mode()));
    pen_valid_ = true;
  }
  if (brush && !brush_valid_) {
    HGDIOBJ old = SelectObject(dc_, brush_.Handle());
    if (!old_brush_) old_brush_ = old;
    if (brush_.Style() == bsSolid) {
      SetBkColor(dc_, ColorToRGB(brush_.Color()));
      SetBkMode(dc_, OPAQUE);
    } else {
      // A brush that is not solid gets its inverted colour as background, masked to 24 bits:
      // 0x0000FF gives 0xFFFF00.
      SetBkColor(dc_, ~ColorToRGB(brush_.Color()) & 0xFFFFFF);
      SetBkMode(dc_, TRANSPARENT);
    }
    brush_valid_ = true;
  }
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

POINT TCanvas::PenPos() {
  RequiredState(false, false, false);
  POINT p;
  GetCurrentPositionEx(dc_, &p);
  return p;
}

RECT TCanvas::ClipRect() {
  RequiredState(false, false, false);
  RECT r;
  GetClipBox(dc_, &r);
  return r;
}

TColor TCanvas::Pixels(int x, int y) {
  RequiredState(false, false, false);
  return TColor(GetPixel(dc_, x, y));
}

void TCanvas::SetPixels(int x, int y, TColor color) {
  Changing();
  RequiredState(false, true, false);
  SetPixel(dc_, x, y, ColorToRGB(color));
  Changed();
}

void TCanvas::Lock() {
  // The count changes only while the mutex is held: raised after locking here, lowered before
  // unlocking in Unlock.
  lock_.lock();
  ++lock_count_;
}

void TCanvas::Unlock() {
  --lock_count_;
  lock_.unlock();
}

bool TCanvas::TryLock() {
  if (!lock_.try_lock()) return false;
  ++lock_count_;
  return true;
}

void TCanvas::FillRect(const RECT& rect) {
  Changing();
  RequiredState(false, false, true);
  ::qs::FillRect(dc_, &rect, brush_.Handle());
  Changed();
}

void TCanvas::FrameRect(const RECT& rect) {
  Changing();
  RequiredState(false, false, true);
  ::qs::FrameRect(dc_, &rect, brush_.Handle());
  Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  Changing();
  RequiredState(false, true, true);
  ::qs::Rectangle(dc_, x1, y1, x2, y2);
  Changed();
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
  Changing();
  RequiredState(false, true, true);
  ::qs::RoundRect(dc_, x1, y1, x2, y2, x3, y3);
  Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  Changing();
  RequiredState(false, true, true);
  ::qs::Ellipse(dc_, x1, y1, x2, y2);
  Changed();
}

void TCanvas::Polygon(std::span<const POINT> points) {
  Changing();
  RequiredState(false, true, true);
  ::qs::Polygon(dc_, points.data(), int(points.size()));
  Changed();
}

void TCanvas::Polyline(std::span<const POINT> points) {
  Changing();
  RequiredState(false, true, false);
  ::qs::Polyline(dc_, points.data(), int(points.size()));
  Changed();
}

void TCanvas::MoveTo(int x, int y) {
  // Needs a DC but no tool, and raises no change events because nothing is painted.
  RequiredState(false, false, false);
  MoveToEx(dc_, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
  Changing();
  // The brush matters for a line too: it sets the background colour and mode, which GDI uses for
  // the gaps of a styled pen.
  RequiredState(false, true, true);
  ::qs::LineTo(dc_, x, y);
  Changed();
}

void TCanvas::DrawFocusRect(const RECT& rect) {
  Changing();
  RequiredState(false, false, true);
  ::qs::DrawFocusRect(dc_, &rect);
  Changed();
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
  TextOut(x, y, Utf8ToUtf16(text));
}

void TCanvas::TextOut(int x, int y, std::u16string_view text) {
  Changing();
  RequiredState(true, false, true);
  ExtTextOutW(dc_, x, y, text_flags_, nullptr, text.data(), UINT(text.size()),
              nullptr);
  // Moves the pen position by the measured width: text 40 wide drawn at x = 10 leaves it at 50, on
  // the same y.
  MoveToEx(dc_, x + TextExtent(text).cx, y, nullptr);
  Changed();
}

void TCanvas::TextRect(const RECT& rect, int x, int y, std::string_view text) {
  TextRect(rect, x, y, Utf8ToUtf16(text));
}

void TCanvas::TextRect(const RECT& rect, int x, int y,
                       std::u16string_view text) {
  Changing();
  RequiredState(true, false, true);
  UINT options = ETO_CLIPPED | text_flags_;
  if (brush_.Style() != bsClear) options |= ETO_OPAQUE;
  ExtTextOutW(dc_, x, y, options, &rect, text.data(), UINT(text.size()),
              nullptr);
  Changed();
}

SIZE TCanvas::TextExtent(std::string_view text) {
  return TextExtent(Utf8ToUtf16(text));
}

SIZE TCanvas::TextExtent(std::u16string_view text) {
  RequiredState(true, false, false);
  SIZE size;
  GetTextExtentPoint32W(dc_, text.data(), int(text.size()), &size);
  return size;
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  // A null or empty graphic returns before Changing, so neither event fires.
  if (!graphic || graphic->Empty()) return;
  Changing();
  // Only makes sure a DC exists; the graphic does its own drawing on this canvas.
  RequiredState(false, false, false);
  graphic->Draw(*this, Bounds(x, y, graphic->Width(), graphic->Height()));
  Changed();
}

void TCanvas::StretchDraw(const RECT& rect, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  Changing();
  RequiredState(false, false, false);
  graphic->Draw(*this, rect);
  Changed();
}

void TCanvas::CopyRect(const RECT& dest, TCanvas* canvas, const RECT& source) {
  Changing();
  // Raster operations such as cmPatCopy combine with the brush selected in the destination DC, so
  // it must be current.
  RequiredState(false, false, true);
  HDC src = canvas->Handle();
  StretchBlt(dc_, dest.left, dest.top, dest.right - dest.left,
             dest.bottom - dest.top, src, source.left, source.top,
             source.right - source.left, source.bottom - source.top,
             copy_mode_);
  Changed();
}

void TCanvas::BrushCopy(const RECT& dest, TBitmap* bitmap, const RECT& source,
                        TColor color) {
  if (!bitmap || bitmap->Empty()) return;
  Changing();
  RequiredState(false, false, true);
  // The brush under everything, then the bitmap without its key colour.
  ::qs::FillRect(dc_, &dest, brush_.Handle());
  TransparentBlt(dc_, dest.left, dest.top, dest.right - dest.left,
                 dest.bottom - dest.top, bitmap->Canvas()->Handle(),
                 source.left, source.top, source.right - source.left,
                 source.bottom - source.top, UINT(ColorToRGB(color)));
  Changed();
}

}  // namespace qs
