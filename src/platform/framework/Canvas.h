// TCanvas: drawing on a device context with a font, a brush and a pen.
//
// A canvas draws on the DC it is bound to (SetHandle), or on one its class
// makes when first asked (a bitmap's canvas, a control's canvas). Binding
// leaves the DC alone until something is drawn: then the canvas selects its
// font, brush and pen and sets the text colour, background mode and drawing
// mode from them. Unbinding (or binding another DC) puts back the objects
// the DC had. A change of the font, brush or pen is picked up on the next
// drawing call.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/WinTypes.h"
#include "platform/framework/Graphics.h"

namespace qs {

class TGraphic;
class TBitmap;

using TCopyMode = DWORD;  // a ternary raster operation
inline constexpr TCopyMode cmBlackness = 0x00000042;
inline constexpr TCopyMode cmDstInvert = 0x00550009;
inline constexpr TCopyMode cmMergeCopy = 0x00C000CA;
inline constexpr TCopyMode cmMergePaint = 0x00BB0226;
inline constexpr TCopyMode cmNotSrcCopy = 0x00330008;
inline constexpr TCopyMode cmNotSrcErase = 0x001100A6;
inline constexpr TCopyMode cmPatCopy = 0x00F00021;
inline constexpr TCopyMode cmPatInvert = 0x005A0049;
inline constexpr TCopyMode cmPatPaint = 0x00FB0A09;
inline constexpr TCopyMode cmSrcAnd = 0x008800C6;
inline constexpr TCopyMode cmSrcCopy = 0x00CC0020;
inline constexpr TCopyMode cmSrcErase = 0x00440328;
inline constexpr TCopyMode cmSrcInvert = 0x00660046;
inline constexpr TCopyMode cmSrcPaint = 0x00EE0086;
inline constexpr TCopyMode cmWhiteness = 0x00FF0062;

inline RECT Rect(int left, int top, int right, int bottom) {
  return RECT{left, top, right, bottom};
}
inline RECT Bounds(int left, int top, int width, int height) {
  return RECT{left, top, left + width, top + height};
}
inline POINT Point(int x, int y) { return POINT{x, y}; }

class TCanvas : public TPersistent {
  QS_CLASS(TCanvas, TPersistent)

 public:
  TCanvas();
  ~TCanvas() override;

  // The DC drawn on; one is made when the canvas has none (CreateHandle).
  // EInvalidOperation when none can be had.
  HDC Handle();
  // Binds `dc` (null unbinds), restoring the previous DC's own objects.
  void SetHandle(HDC dc);
  bool HandleAllocated() const { return dc_ != nullptr; }

  TFont* Font() { return &font_; }
  void SetFont(TFont* font) { font_.Assign(font); }
  TBrush* Brush() { return &brush_; }
  void SetBrush(TBrush* brush) { brush_.Assign(brush); }
  TPen* Pen() { return &pen_; }
  void SetPen(TPen* pen) { pen_.Assign(pen); }
  TCopyMode CopyMode() const { return copy_mode_; }
  void SetCopyMode(TCopyMode mode) { copy_mode_ = mode; }
  // ETO_ options added to every text output (ETO_OPAQUE, ETO_CLIPPED ...).
  UINT TextFlags() const { return text_flags_; }
  void SetTextFlags(UINT flags) { text_flags_ = flags; }
  POINT PenPos();
  void SetPenPos(POINT p) { MoveTo(p.x, p.y); }
  RECT ClipRect();

  TColor Pixels(int x, int y);
  void SetPixels(int x, int y, TColor color);

  // Serialises drawing from several threads; counted, re-entrant.
  void Lock();
  void Unlock();
  bool TryLock();
  int LockCount() const { return lock_count_.load(); }

  void FillRect(const RECT& rect);
  void FrameRect(const RECT& rect);
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const RECT& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
  void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const RECT& r) { Ellipse(r.left, r.top, r.right, r.bottom); }
  void Polygon(std::span<const POINT> points);
  void Polyline(std::span<const POINT> points);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void DrawFocusRect(const RECT& rect);

  // Text in UTF-8 or UTF-16. TextOut leaves the pen position after the text.
  void TextOut(int x, int y, std::string_view text);
  void TextOut(int x, int y, std::u16string_view text);
  // Clipped to `rect`, opaque unless the brush is clear.
  void TextRect(const RECT& rect, int x, int y, std::string_view text);
  void TextRect(const RECT& rect, int x, int y, std::u16string_view text);
  SIZE TextExtent(std::string_view text);
  SIZE TextExtent(std::u16string_view text);
  int TextWidth(std::string_view text) { return TextExtent(text).cx; }
  int TextWidth(std::u16string_view text) { return TextExtent(text).cx; }
  int TextHeight(std::string_view text) { return TextExtent(text).cy; }
  int TextHeight(std::u16string_view text) { return TextExtent(text).cy; }

  // Graphics at their own size or stretched into `rect`; a transparent
  // bitmap leaves its transparent colour out.
  void Draw(int x, int y, TGraphic* graphic);
  void StretchDraw(const RECT& rect, TGraphic* graphic);
  // Copies `source` of `canvas` into `dest` with CopyMode.
  void CopyRect(const RECT& dest, TCanvas* canvas, const RECT& source);
  // Copies `source` of `bitmap` into `dest`, its pixels of `color` replaced
  // by the brush.
  void BrushCopy(const RECT& dest, TBitmap* bitmap, const RECT& source,
                 TColor color);

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  // Called by Handle() when no DC is bound; a subclass binds one here.
  virtual void CreateHandle() {}
  // Around every drawing call.
  virtual void Changing();
  virtual void Changed();
  // Selects what the next call needs into the DC.
  void RequiredState(bool font, bool pen, bool brush);

 private:
  void Deselect();

  HDC dc_ = nullptr;
  TFont font_;
  TBrush brush_;
  TPen pen_;
  bool font_valid_ = false;
  bool pen_valid_ = false;
  bool brush_valid_ = false;
  HGDIOBJ old_font_ = nullptr;
  HGDIOBJ old_pen_ = nullptr;
  HGDIOBJ old_brush_ = nullptr;
  TCopyMode copy_mode_ = cmSrcCopy;
  UINT text_flags_ = 0;
  std::recursive_mutex lock_;
  std::atomic<int> lock_count_{0};
};

}  // namespace qs
