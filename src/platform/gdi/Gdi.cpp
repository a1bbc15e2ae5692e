// Handle tables, stock objects, pens, brushes and the object calls.
#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/Font.h"
#include "platform/gdi/GdiObjects.h"

namespace qs {

// Turns handles into live drawing objects and back, and builds the pens, brushes, regions and
// stock objects that the drawing code selects into DCs. A Create call builds a shared object and
// `Add` gives it a table slot. Later calls go through `Lookup`, which refuses stale handles, and
// `Remove` empties the slot for reuse. Selecting stores both the handle and a shared reference in
// the DC state, so an object can outlive its handle. The free calls reach the tables through the
// current `Gdi`, so one must be made current first; without it most of them return null, 0 or
// FALSE.
std::atomic<Gdi*> Gdi::current_{nullptr};

// ---------------------------------------------------------------- Surface

namespace {

RECT BoundsOf(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top),
              std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Widened to 64 bits before multiplying, so large rectangles do not overflow the product.
int64_t AreaOf(const RECT& r) {
  return int64_t(r.right - r.left) * (r.bottom - r.top);
}

}  // namespace

// Negative sizes become 0. The one extra word keeps `bits` non-null even for an empty surface.
std::shared_ptr<Surface> Surface::Create(int width, int height) {
  auto s = std::make_shared<Surface>();
  width = std::max(width, 0);
  height = std::max(height, 0);
  s->storage_.assign(size_t(width) * size_t(height) + 1, 0);
  s->bits = reinterpret_cast<uint8_t*>(s->storage_.data());
  s->width = width;
  s->height = height;
  s->stride = width * 4;
  return s;
}

// `row0` is picture row 0, not the lowest address: with a negative stride the later rows lie
// before it in memory. `storage_` stays empty, so nothing is freed here with the view.
std::shared_ptr<Surface> Surface::View(uint8_t* row0, int width, int height,
                                       int stride) {
  auto s = std::make_shared<Surface>();
  s->bits = row0;
  s->width = width;
  s->height = height;
  s->stride = stride;
  return s;
}

// Keeps two records in step: `damage`, the bounding box, and up to kMaxDamageRects rectangles
// whose union covers everything drawn. Input is clipped to the surface first, and an empty result
// changes neither.
void Surface::AddDamage(const RECT& r) {
  RECT c = IntersectRc(r, Bounds());
  if (EmptyRc(c)) return;
  damage = EmptyRc(damage) ? c : BoundsOf(damage, c);
  // Most drawing lands on what was drawn before (a text on its row's
  // background): nothing to add.
  for (int i = 0; i < damage_count_; ++i) {
    const RECT& d = damage_rects_[i];
    if (c.left >= d.left && c.top >= d.top && c.right <= d.right &&
        c.bottom <= d.bottom) {
      return;
    }
  }
  // Otherwise it joins one it holds or continues into a rectangle (rows
  // painted one below the other), starts its own while there is room, or
  // joins the one it grows least.
  int best = 0;
  // Starts above any real waste, so the first rectangle that cannot join exactly becomes the
  // candidate.
  int64_t best_waste = INT64_MAX;
  for (int i = 0; i < damage_count_; ++i) {
    const RECT& d = damage_rects_[i];
    // Pixels the joined rectangle would cover that neither drew (the
    // intersection is clamped: empty ones measure 0).
    int64_t waste = AreaOf(BoundsOf(d, c)) - AreaOf(d) - AreaOf(c) +
                    AreaOf(IntersectRc(d, c));
    // Zero waste means the union is an exact rectangle. (0,0)-(100,20) and (0,20)-(100,40) give
    // 4000 - 2000 - 2000 + 0 = 0 and join. (0,0)-(10,10) and (20,20)-(30,30) give 900 - 100 - 100
    // + 0 = 700 and stay apart while there is room.
    if (waste <= 0) {
      damage_rects_[i] = BoundsOf(d, c);
      return;
    }
    if (waste < best_waste) best_waste = waste, best = i;
  }
  if (damage_count_ < kMaxDamageRects) {
    damage_rects_[damage_count_++] = c;
  } else {
    // With the list full, precision is given up rather than coverage: the joined rectangle may
    // include pixels nobody drew, but no drawn pixel is lost.
    damage_rects_[best] = BoundsOf(damage_rects_[best], c);
  }
}

// ---------------------------------------------------------------- tables

// Handle value: generation in bits 32-63, kind in bits 24-31, slot + 1 in
// bits 0-23.
namespace {
// Storing slot + 1 keeps the low 24 bits of a live handle nonzero, so null never matches. The
// first object added, a brush (kind 2) in slot 0 at generation 1, gets 0x102000001.
constexpr uintptr_t kIndexMask = 0xFFFFFF;

// Indexed by system colour number; the constructor makes one stock brush per entry in the same
// order.
COLORREF kClassicColors[kSysColorCount] = {
    RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),
    RGB(128, 128, 128), RGB(212, 208, 200), RGB(255, 255, 255),
    RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(212, 208, 200), RGB(212, 208, 200),
    RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128),
    RGB(0, 0, 0),       RGB(212, 208, 200), RGB(255, 255, 255),
    RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(181, 181, 181), RGB(0, 0, 128),
    RGB(166, 202, 240), RGB(192, 192, 192), RGB(10, 36, 106),
    RGB(212, 208, 200)};

std::shared_ptr<BrushObj> MakeBrush(UINT style, COLORREF color, int hatch) {
  auto b = std::make_shared<BrushObj>();
  b->style = style;
  b->color = PlainColor(color);
  b->hatch = hatch;
  return b;
}

// Widths below 1, including the customary 0 for a thin line, are stored as 1, and GetObjectW
// reports that stored width.
std::shared_ptr<PenObj> MakePen(int style, int width, COLORREF color) {
  auto p = std::make_shared<PenObj>();
  p->style = style;
  p->width = std::max(width, 1);
  p->color = PlainColor(color);
  return p;
}

std::shared_ptr<FontObj> MakeFont(LONG height, LONG weight, BYTE charset,
                                  BYTE pitch, std::u16string_view face) {
  auto f = std::make_shared<FontObj>();
  f->lf.lfHeight = height;
  f->lf.lfWeight = weight;
  f->lf.lfCharSet = charset;
  f->lf.lfPitchAndFamily = pitch;
  // Copies at most LF_FACESIZE - 1 units, so the last one is left for the terminator.
  std::copy_n(face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1),
              f->lf.lfFaceName);
  return f;
}
}  // namespace

Gdi::Gdi() : fonts_(std::make_unique<FontCache>()) {
  // The stock flag is set before the object enters the table; it is what makes `Remove` refuse the
  // handle.
  auto stock = [this](std::shared_ptr<GdiObject> o) {
    o->stock = true;
    return reinterpret_cast<HGDIOBJ>(Add(std::move(o)));
  };
  // Indexed directly by the stock object number. A number that gets no object below stays null,
  // and `Stock` returns that null.
  stock_.assign(20, nullptr);
  stock_[WHITE_BRUSH] = stock(MakeBrush(BS_SOLID, RGB(255, 255, 255), 0));
  stock_[LTGRAY_BRUSH] = stock(MakeBrush(BS_SOLID, RGB(192, 192, 192), 0));
  stock_[GRAY_BRUSH] = stock(MakeBrush(BS_SOLID, RGB(128, 128, 128), 0));
  stock_[DKGRAY_BRUSH] = stock(MakeBrush(BS_SOLID, RGB(64, 64, 64), 0));
  stock_[BLACK_BRUSH] = stock(MakeBrush(BS_SOLID, RGB(0, 0, 0), 0));
  stock_[NULL_BRUSH] = stock(MakeBrush(BS_NULL, 0, 0));
  stock_[WHITE_PEN] = stock(MakePen(PS_SOLID, 1, RGB(255, 255, 255)));
  stock_[BLACK_PEN] = stock(MakePen(PS_SOLID, 1, RGB(0, 0, 0)));
  stock_[NULL_PEN] = stock(MakePen(PS_NULL, 1, 0));
  const std::u16string_view kGuiFace = u"\u5B8B\u4F53";  // the CJK UI face
  stock_[OEM_FIXED_FONT] =
      stock(MakeFont(-12, FW_NORMAL, OEM_CHARSET, FIXED_PITCH, u"Fixedsys"));
  stock_[ANSI_FIXED_FONT] = stock(
      MakeFont(-12, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH, u"Courier New"));
  stock_[ANSI_VAR_FONT] = stock(
      MakeFont(-12, FW_NORMAL, ANSI_CHARSET, VARIABLE_PITCH, u"MS Sans Serif"));
  stock_[SYSTEM_FONT] =
      stock(MakeFont(-12, FW_NORMAL, GB2312_CHARSET, VARIABLE_PITCH, kGuiFace));
  stock_[DEVICE_DEFAULT_FONT] =
      stock(MakeFont(-12, FW_NORMAL, GB2312_CHARSET, VARIABLE_PITCH, kGuiFace));
  stock_[DEFAULT_PALETTE] = stock(std::make_shared<PaletteObj>());
  stock_[SYSTEM_FIXED_FONT] =
      stock(MakeFont(-12, FW_NORMAL, GB2312_CHARSET, FIXED_PITCH, u"Fixedsys"));
  stock_[DEFAULT_GUI_FONT] =
      stock(MakeFont(-12, FW_NORMAL, GB2312_CHARSET, VARIABLE_PITCH, kGuiFace));
  auto dc_brush = MakeBrush(BS_SOLID, RGB(255, 255, 255), 0);
  // The white given above is only a placeholder: this flag tells the drawing code to take the
  // colour from the DC. The DC pen below works the same way.
  dc_brush->dc_brush = true;
  stock_[DC_BRUSH] = stock(dc_brush);
  auto dc_pen = MakePen(PS_SOLID, 1, 0);
  dc_pen->dc_pen = true;
  stock_[DC_PEN] = stock(dc_pen);
  for (int i = 0; i < kSysColorCount; ++i)
    sys_brushes_.push_back(reinterpret_cast<HBRUSH>(
        stock(MakeBrush(BS_SOLID, kClassicColors[i], 0))));
  stock_bitmap_ =
      reinterpret_cast<HBITMAP>(stock(NewBitmap(1, 1, 1, false, false)));
}

Gdi::~Gdi() {
  Gdi* self = this;
  // Clears the current pointer only if it still names this object; another `Gdi` made current
  // meanwhile is left in place.
  current_.compare_exchange_strong(self, nullptr);
  destroying_ = true;
  // Objects may own handles of other objects; those go with the table.
  std::vector<Slot> slots = std::move(slots_);
  slots.clear();
}

// Reuses the most recently freed slot before growing the table. Returns 0, which callers cast to a
// null handle, when no slot number is left. Growth may move the slots but not the objects, so raw
// object pointers from `Lookup` survive it.
uintptr_t Gdi::Add(std::shared_ptr<GdiObject> obj) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    if (slots_.size() >= kIndexMask) return 0;
    index = uint32_t(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[index];
  // Read before the move below, which leaves `obj` null.
  uintptr_t kind = uintptr_t(obj->kind) & 0xFF;
  s.obj = std::move(obj);
  ++live_;
  return (uintptr_t(s.generation) << 32) | (kind << 24) | (index + 1);
}

// Index, generation and kind bits must all agree with the slot. After a slot's first deletion its
// generation goes from 1 to 2, so an old handle carrying 1 fails even when a new object sits
// there. The pointer is borrowed: it is good only while something holds the object.
GdiObject* Gdi::Lookup(const void* handle, int kind) const {
  uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  uintptr_t index = (v & kIndexMask);
  if (index == 0 || index > slots_.size()) return nullptr;
  const Slot& s = slots_[index - 1];
  if (!s.obj || s.generation != uint32_t(v >> 32) ||
      uintptr_t(s.obj->kind) != ((v >> 24) & 0xFF))
    return nullptr;
  if (kind != 0 && s.obj->kind != kind) {
    // A memory DC is a DC too.
    return nullptr;
  }
  return s.obj.get();
}

// For callers that must keep the object beyond the life of its handle, such as SelectObject.
std::shared_ptr<GdiObject> Gdi::LookupShared(const void* handle,
                                             int kind) const {
  if (!Lookup(handle, kind)) return nullptr;
  uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  return slots_[(v & kIndexMask) - 1].obj;
}

bool Gdi::Remove(const void* handle) {
  GdiObject* o = Lookup(handle, 0);
  if (!o || o->stock) return false;
  uintptr_t index = (reinterpret_cast<uintptr_t>(handle) & kIndexMask) - 1;
  Slot& s = slots_[index];
  // The reference is held aside until the slot, free list and count are all updated, because
  // dropping it can re-enter this function. `s` must not be used after that.
  std::shared_ptr<GdiObject> keep = std::move(s.obj);
  s.obj.reset();
  // Generation 0 is skipped on wraparound, so a value with empty upper bits never names a live
  // object.
  if (++s.generation == 0) s.generation = 1;
  free_.push_back(uint32_t(index));
  --live_;
  keep.reset();  // may free nested objects (which call back into Remove)
  return true;
}

HGDIOBJ Gdi::Stock(int index) const {
  if (index < 0 || index >= int(stock_.size())) return nullptr;
  return stock_[index];
}

HBRUSH Gdi::SysColorBrush(int index) const {
  if (index < 0 || index >= int(sys_brushes_.size())) return nullptr;
  return sys_brushes_[index];
}

// The pointer refers to the region inside the object, so it must not be kept past the handle's
// deletion.
pixman_region32_t* Gdi::RegionOf(HRGN rgn) {
  auto* r = static_cast<RegionObj*>(Lookup(rgn, OBJ_REGION));
  return r ? r->rgn.get() : nullptr;
}

// Copies the source, which stays the caller's; null makes an empty region.
HRGN Gdi::NewRegion(const pixman_region32_t* copy_of) {
  auto r = std::make_shared<RegionObj>();
  if (copy_of) r->rgn = Region(copy_of);
  return reinterpret_cast<HRGN>(Add(std::move(r)));
}

pixman_region32_t* GdiRegion(HRGN rgn) {
  Gdi* g = Gdi::Current();
  return g ? g->RegionOf(rgn) : nullptr;
}

// Dereferences without a check, so a `Gdi` must be current. A non-null result from `GetDc` proves
// that, which is why callers here test the DC first.
Gdi& G() { return *Gdi::Current(); }

DcObj* GetDc(HDC dc) {
  DcObj* d = GetObj<DcObj>(dc, OBJ_DC);
  // A parked DC is reported like a stale handle, so calls that start here need no check of their
  // own.
  return d && !d->parked ? d : nullptr;
}

COLORREF ClassicSysColor(int index) {
  if (index < 0 || index >= kSysColorCount) return 0;
  return kClassicColors[index];
}

HBRUSH GetSysColorBrush(int index) {
  Gdi* g = Gdi::Current();
  return g ? g->SysColorBrush(index) : nullptr;
}

// ---------------------------------------------------------------- objects

HGDIOBJ GetStockObject(int index) {
  Gdi* g = Gdi::Current();
  return g ? g->Stock(index) : nullptr;
}

BOOL DeleteObject(HGDIOBJ obj) {
  Gdi* g = Gdi::Current();
  if (!g) return FALSE;
  GdiObject* o = g->Lookup(obj, 0);
  if (!o) return FALSE;
  // Tested here because `Remove` returns false for stock and stale handles alike, and only the
  // stale one should report failure.
  if (o->stock) return TRUE;  // deleting a stock object is harmless
  // These kinds are left to their own destroy calls.
  if (o->kind == OBJ_DC || o->kind == kKindIcon || o->kind == kKindImageList)
    return FALSE;
  // An object still selected into a DC stays alive for that DC: the DC holds
  // its own reference, so only the handle goes.
  return g->Remove(obj) ? TRUE : FALSE;
}

DWORD GetObjectType(HGDIOBJ obj) {
  Gdi* g = Gdi::Current();
  GdiObject* o = g ? g->Lookup(obj, 0) : nullptr;
  // Icons and image lists have private kinds above the documented range and report 0.
  if (!o || o->kind > OBJ_MEMDC) return 0;
  // Both sorts of DC are stored as OBJ_DC; only the flag tells them apart.
  if (o->kind == OBJ_DC && static_cast<DcObj*>(o)->memory) return OBJ_MEMDC;
  return DWORD(o->kind);
}

// Returns the previous handle so the caller can restore it. Overwriting a selection drops the DC's
// reference to the old object, which frees it if its handle is already deleted and nothing else
// holds it.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  DcObj* dc = GetDc(hdc);
  Gdi* g = Gdi::Current();
  if (!dc || !g) return nullptr;
  std::shared_ptr<GdiObject> o = g->LookupShared(obj, 0);
  if (!o) return nullptr;
  DcState& st = dc->st;
  HGDIOBJ old = nullptr;
  switch (o->kind) {
    case OBJ_PEN:
      old = st.pen.handle;
      st.pen = {obj, std::static_pointer_cast<PenObj>(o)};
      return old;
    case OBJ_BRUSH:
      old = st.brush.handle;
      st.brush = {obj, std::static_pointer_cast<BrushObj>(o)};
      return old;
    case OBJ_FONT:
      old = st.font.handle;
      st.font = {obj, std::static_pointer_cast<FontObj>(o)};
      return old;
    case OBJ_BITMAP: {
      // A window DC draws into its surface, so it has no bitmap to replace.
      if (!dc->memory) return nullptr;
      old = st.bitmap.handle;
      st.bitmap = {obj, std::static_pointer_cast<BitmapObj>(o)};
      // The cached clip was worked out for the old bitmap's bounds and must be rebuilt for the new
      // size.
      dc->InvalidateClip();
      return old;
    }
    case OBJ_REGION: {
      // Regions do not follow the usual pattern: the result is the region complexity code cast to
      // a handle, not a previous object.
      int r = SelectClipRgn(hdc, static_cast<HRGN>(obj));
      return reinterpret_cast<HGDIOBJ>(intptr_t(r));
    }
    case OBJ_PAL:
      return g->Stock(DEFAULT_PALETTE);
    default:
      return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  DcObj* dc = GetDc(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
      return dc->st.pen.handle;
    case OBJ_BRUSH:
      return dc->st.brush.handle;
    case OBJ_FONT:
      return dc->st.font.handle;
    case OBJ_BITMAP:
      return dc->memory ? dc->st.bitmap.handle : nullptr;
    case OBJ_PAL:
      return G().Stock(DEFAULT_PALETTE);
    default:
      return nullptr;
  }
}

namespace {
// Shared size rules of GetObject: a null buffer asks for the full size, a short buffer gets a
// truncated copy, and a size of 0 or less copies nothing. Asking for 4 bytes of a 16-byte
// structure returns 4.
int CopyOut(const void* src, int src_size, int size, void* out) {
  if (!out) return src_size;
  int n = std::min(size, src_size);
  if (n <= 0) return 0;
  std::memcpy(out, src, size_t(n));
  return n;
}
}  // namespace

int GetObjectW(HGDIOBJ obj, int size, void* out) {
  Gdi* g = Gdi::Current();
  GdiObject* o = g ? g->Lookup(obj, 0) : nullptr;
  if (!o) return 0;
  switch (o->kind) {
    case OBJ_PEN: {
      auto* p = static_cast<PenObj*>(o);
      LOGPEN lp;
      lp.lopnStyle = UINT(p->style);
      lp.lopnWidth = POINT{p->width, 0};
      lp.lopnColor = p->color;
      return CopyOut(&lp, sizeof lp, size, out);
    }
    case OBJ_BRUSH: {
      auto* b = static_cast<BrushObj*>(o);
      LOGBRUSH lb;
      lb.lbStyle = b->style;
      lb.lbColor = b->color;
      // The field has two meanings: the source bitmap's handle for a pattern brush, a hatch number
      // otherwise.
      lb.lbHatch = b->style == BS_PATTERN
                       ? reinterpret_cast<ULONG_PTR>(b->pat_bitmap)
                       : ULONG_PTR(b->hatch);
      return CopyOut(&lb, sizeof lb, size, out);
    }
    case OBJ_FONT:
      return CopyOut(&static_cast<FontObj*>(o)->lf, sizeof(LOGFONTW), size,
                     out);
    case OBJ_PAL: {
      WORD n = 0;
      return CopyOut(&n, sizeof n, size, out);
    }
    case OBJ_BITMAP: {
      auto* b = static_cast<BitmapObj*>(o);
      DIBSECTION ds;
      ds.dsBm.bmType = 0;
      ds.dsBm.bmWidth = b->width;
      ds.dsBm.bmHeight = b->height;
      ds.dsBm.bmWidthBytes = b->native_stride;
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = WORD(b->bpp);
      ds.dsBm.bmBits = b->dib ? b->native : nullptr;
      // The longer structure is given only for a DIB section and a buffer that holds all of it.
      // Otherwise the leading BITMAP is returned, so a size query with a null buffer and size 0
      // answers sizeof(BITMAP).
      if (!b->dib || size < int(sizeof(DIBSECTION)))
        return CopyOut(&ds.dsBm, sizeof(BITMAP), size, out);
      ds.dsBmih.biWidth = b->width;
      // The sign carries the row order: a top-down section 10 rows high reports -10.
      ds.dsBmih.biHeight = b->top_down ? -b->height : b->height;
      ds.dsBmih.biBitCount = WORD(b->bpp);
      ds.dsBmih.biSizeImage = DWORD(b->native_stride * b->height);
      ds.dsBmih.biClrUsed = DWORD(b->palette.size());
      return CopyOut(&ds, sizeof ds, size, out);
    }
    default:
      return 0;
  }
}

int GetObjectA(HGDIOBJ obj, int size, void* out) {
  Gdi* g = Gdi::Current();
  GdiObject* o = g ? g->Lookup(obj, 0) : nullptr;
  if (o && o->kind == OBJ_FONT) {
    const LOGFONTW& w = static_cast<FontObj*>(o)->lf;
    LOGFONTA a;
    // The fields before the face name have the same layout in both structures, so one copy moves
    // them all.
    std::memcpy(static_cast<void*>(&a), &w, offsetof(LOGFONTA, lfFaceName));
    std::string face = FaceNameUtf8(w.lfFaceName);
    // The limit counts UTF-8 bytes, not characters: the two characters of the stock GUI face take
    // six.
    std::memcpy(a.lfFaceName, face.data(),
                std::min<size_t>(face.size(), LF_FACESIZE - 1));
    return CopyOut(&a, sizeof a, size, out);
  }
  // Only fonts contain text, so other kinds share the wide version.
  return GetObjectW(obj, size, out);
}

BOOL GdiFlush() {
  Gdi* g = Gdi::Current();
  if (g && g->on_flush) g->on_flush();
  return TRUE;
}

// Palettes have no effect here: the one passed in is ignored and the default is reported as the
// previous selection.
HPALETTE SelectPalette(HDC hdc, HPALETTE, BOOL) {
  if (!GetDc(hdc)) return nullptr;
  return static_cast<HPALETTE>(G().Stock(DEFAULT_PALETTE));
}

UINT RealizePalette(HDC hdc) { return GetDc(hdc) ? 0 : UINT(-1); }

// ---------------------------------------------------------------- pens

HPEN CreatePen(int style, int width, COLORREF color) {
  Gdi* g = Gdi::Current();
  if (!g) return nullptr;
  // Only the style bits are checked; cap, join and type bits pass through into the pen.
  if ((style & PS_STYLE_MASK) > PS_ALTERNATE) return nullptr;
  return ToHandle<HPEN>(g->Add(MakePen(style, width, color)));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) return nullptr;
  // The width is a POINT of which only x counts.
  return CreatePen(int(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD,
                  const DWORD*) {
  if (!brush) return nullptr;
  Gdi* g = Gdi::Current();
  if (!g) return nullptr;
  COLORREF color = brush->lbStyle == BS_NULL ? 0 : brush->lbColor;
  int s = int(style);
  // A null brush makes an invisible pen, changing just the style bits: PS_GEOMETRIC | PS_DASH
  // (0x10001) becomes 0x10005.
  if (brush->lbStyle == BS_NULL) s = (s & ~PS_STYLE_MASK) | PS_NULL;
  return ToHandle<HPEN>(g->Add(MakePen(s, int(width), color)));
}

// ---------------------------------------------------------------- brushes

HBRUSH CreateSolidBrush(COLORREF color) {
  Gdi* g = Gdi::Current();
  if (!g) return nullptr;
  return ToHandle<HBRUSH>(g->Add(MakeBrush(BS_SOLID, color, 0)));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  Gdi* g = Gdi::Current();
  if (!g || hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  return ToHandle<HBRUSH>(g->Add(MakeBrush(BS_HATCHED, color, hatch)));
}

// The brush takes its own copy of the pixels, so later drawing into the bitmap, or deleting it,
// does not change the pattern.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  Gdi* g = Gdi::Current();
  auto* bm = GetObj<BitmapObj>(bitmap, OBJ_BITMAP);
  if (!g || !bm || bm->width <= 0 || bm->height <= 0) return nullptr;
  auto b = MakeBrush(BS_PATTERN, 0, 0);
  // Must come before the rows are read: below 32 bits the surface is a converted shadow that may
  // not match the stored pixels yet.
  bm->Load(RECT{0, 0, bm->width, bm->height});
  b->pat_w = bm->width;
  b->pat_h = bm->height;
  b->pat_mono = bm->Mono();
  b->pat.resize(size_t(bm->width) * bm->height);
  // Copied row by row because the surface's stride can differ from the width or be negative; `pat`
  // is packed top row first. In an 8 x 8 pattern row 3 starts at element 24.
  for (int y = 0; y < bm->height; ++y)
    std::memcpy(&b->pat[size_t(y) * bm->width], bm->surface->Row(y),
                size_t(bm->width) * 4);
  b->pat_bitmap = bitmap;
  return ToHandle<HBRUSH>(g->Add(std::move(b)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return nullptr;
  switch (brush->lbStyle) {
    case BS_SOLID:
      return CreateSolidBrush(brush->lbColor);
    case BS_NULL:
      // Hands out the shared stock handle rather than a new object; deleting it succeeds without
      // effect, so callers can treat it like the others.
      return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED:
      return CreateHatchBrush(int(brush->lbHatch), brush->lbColor);
    case BS_PATTERN:
      return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    default:
      return nullptr;
  }
}

}  // namespace qs
