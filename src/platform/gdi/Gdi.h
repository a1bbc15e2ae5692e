// The drawing layer's per-platform object and its internal interface for the
// window system.
//
// A `Gdi` owns the handle tables of every drawing object (DCs, bitmaps,
// brushes, pens, fonts, regions, icons, image lists) and the font and glyph
// caches. Handles index a table with a generation count: a deleted handle is
// refused by every call (they fail as documented, returning 0/null) and never
// reaches freed memory. The calls of WinGdi.h work on the current `Gdi`;
// `MakeCurrent()` (or a `Gdi::Scope`) chooses it. Tests make a fresh one per
// test; the user layer's `Platform` owns one.
//
// Internal interface for the window system (user layer):
// - `Surface`: 32-bit BGRX pixels of a top-level window (or the composed
//   screen), made with `Surface::Create(w, h)` and shared by pointer, so a DC
//   never outlives the pixels it draws into. Drawing extends
//   `Surface::damage` and `DamageRects()` (surface coordinates); the window
//   system presents and resets them. `screen_origin` is where the surface shows
//   on the screen (GetRandomRgn(SYSRGN) answers in screen coordinates from it).
// - `CreateSurfaceDc(surface, origin)` makes a window DC whose device point
//   (0, 0) is `origin` inside the surface (the client or window origin of the
//   window in its top-level surface). `SetDcSurface` moves it (resize, window
//   move), `SetDcVisRgn` sets its visible region in surface coordinates (null:
//   the whole surface). Clipping is surface bounds ∩ visible region ∩ (clip
//   region ∩ meta region, both in device units, offset by the origin).
//   `ResetDc` restores the defaults of a fresh DC (objects, colours, modes,
//   origins, clip and meta regions, saved states) for DC caches, and hands
//   out again a DC that `ParkDc` put aside: a parked DC answers no call (as
//   a deleted one) while it waits in the cache. `KeepDc` marks an own or
//   class DC, which DeleteDC then refuses; the window system unmarks it to
//   free it. Window DCs are freed with `DeleteDC` (ReleaseDC in the user
//   layer calls it or parks a cached one).
// - `RegionOf(HRGN)` gives a region's pixman_region32_t (null for a stale
//   handle); `NewRegion()` wraps a pixman region into a new HRGN.
// - `create_screen_dc` is called by CreateDCW(u"DISPLAY"): the user layer
//   composes the screen and returns a DC on it (GetDC(0) is its own call).
//   `on_flush` runs at GdiFlush (presenting).
// - Memory DCs (CreateCompatibleDC) draw into the selected bitmap; a fresh one
//   holds the stock 1 x 1 monochrome bitmap.
// - Cursors and icons for the display: IconPixels (Artwork.h) gives their
//   size, hot spot and straight-alpha BGRA pixels; WritePng (ImageFile.h)
//   writes a surface for inspection. ClassicSysColor/GetSysColorBrush hold
//   the classic system colours.
// A Gdi and its handles are used from one thread at a time (the
// user-interface thread).
#pragma once

#include <pixman.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/WinTypes.h"
#include "platform/gdi/WinGdi.h"

namespace qs {

// 32-bit BGRX pixels. Row y starts at bits + y * stride (stride in bytes,
// negative for rows stored bottom-up).
class Surface {
 public:
  // A zero-filled surface owning its pixels.
  static std::shared_ptr<Surface> Create(int width, int height);
  // A view of pixels owned elsewhere (the owner keeps them alive).
  static std::shared_ptr<Surface> View(uint8_t* row0, int width, int height,
                                       int stride);

  uint32_t* Row(int y) const {
    return reinterpret_cast<uint32_t*>(bits + ptrdiff_t(y) * stride);
  }
  uint32_t Pixel(int x, int y) const { return Row(y)[x]; }
  RECT Bounds() const { return RECT{0, 0, width, height}; }
  void AddDamage(const RECT& r);
  void ResetDamage() {
    damage = RECT{};
    damage_count_ = 0;
  }
  // What was drawn since the last reset as a few rectangles that cover it
  // (overlapping at most where they were merged): presenting them copies a
  // frame drawn round a window as its sides, not as the whole window.
  std::span<const RECT> DamageRects() const {
    return {damage_rects_.data(), size_t(damage_count_)};
  }

  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  POINT screen_origin;
  RECT damage;  // bounds of DamageRects(); empty when nothing was drawn

 private:
  static constexpr int kMaxDamageRects = 8;
  std::vector<uint32_t> storage_;
  std::array<RECT, kMaxDamageRects> damage_rects_{};
  int damage_count_ = 0;
};

struct GdiObject;
class FontCache;

class Gdi {
 public:
  Gdi();
  ~Gdi();
  Gdi(const Gdi&) = delete;
  Gdi& operator=(const Gdi&) = delete;

  static Gdi* Current() { return current_.load(std::memory_order_acquire); }
  void MakeCurrent() { current_.store(this, std::memory_order_release); }
  // Makes a Gdi current for a scope and restores the previous one after.
  class Scope {
   public:
    explicit Scope(Gdi& gdi) : previous_(Current()) { gdi.MakeCurrent(); }
    ~Scope() { current_.store(previous_, std::memory_order_release); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Gdi* previous_;
  };

  // ---- window system interface (see the top of this file)
  HDC CreateSurfaceDc(std::shared_ptr<Surface> surface, POINT origin);
  bool SetDcSurface(HDC dc, std::shared_ptr<Surface> surface, POINT origin);
  bool SetDcVisRgn(HDC dc, const pixman_region32_t* vis);
  bool ResetDc(HDC dc);
  bool ParkDc(HDC dc);
  bool KeepDc(HDC dc, bool keep);
  std::shared_ptr<Surface> DcSurface(HDC dc);
  POINT DcOrigin(HDC dc);
  pixman_region32_t* RegionOf(HRGN rgn);
  HRGN NewRegion(const pixman_region32_t* copy_of);

  std::function<HDC()> create_screen_dc;
  std::function<void()> on_flush;

  // Named bitmaps registered by the program, and the shared icons and
  // cursors handed out by LoadIconW/LoadCursorW (Artwork.cpp).
  std::map<std::u16string, std::function<HBITMAP()>> named_bitmaps;
  std::map<int, HICON> shared_icons;
  std::map<std::u16string, HICON> named_cursors;

  // ---- handle tables (used by the drawing code)
  // Registers an object and returns its handle value.
  uintptr_t Add(std::shared_ptr<GdiObject> obj);
  // The object behind a handle when it is live and of `kind` (0: any kind).
  GdiObject* Lookup(const void* handle, int kind) const;
  std::shared_ptr<GdiObject> LookupShared(const void* handle, int kind) const;
  // Frees a handle; false when stale or stock.
  bool Remove(const void* handle);
  size_t LiveObjects() const { return live_; }
  HGDIOBJ Stock(int index) const;
  HBRUSH SysColorBrush(int index) const;
  HBITMAP StockBitmap() const { return stock_bitmap_; }
  FontCache& Fonts() { return *fonts_; }
  bool Destroying() const { return destroying_; }

 private:
  struct Slot {
    uint32_t generation = 1;
    std::shared_ptr<GdiObject> obj;
  };
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  size_t live_ = 0;
  std::vector<HGDIOBJ> stock_;
  std::vector<HBRUSH> sys_brushes_;
  HBITMAP stock_bitmap_ = nullptr;
  std::unique_ptr<FontCache> fonts_;
  bool destroying_ = false;

  static std::atomic<Gdi*> current_;
};

// The current Gdi's region behind a handle (null when stale).
pixman_region32_t* GdiRegion(HRGN rgn);

}  // namespace qs
