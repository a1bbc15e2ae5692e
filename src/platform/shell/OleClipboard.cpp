#include "platform/shell/OleClipboard.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/user/Clipboard.h"
#include "platform/user/Platform.h"
#include "platform/user/WinUser.h"

namespace qs {
namespace {

constexpr DWORD kClipboardMediums = TYMED_HGLOBAL | TYMED_ISTREAM;

// The object on the clipboard and the hidden window that owns the
// clipboard for it. The window belongs to one Platform: when that goes, the
// window goes, and with it the object's reference (WM_NCDESTROY).
struct OleClipboard {
  uint64_t platform = 0;
  HWND window = nullptr;
  IDataObject* data = nullptr;     // one reference, while on the clipboard
  std::vector<FORMATETC> formats;  // what it offered, one per format
  uint64_t flushes = 0;            // flushes begun
  uint64_t flushing = 0;           // the flush rendering now, or 0
};

OleClipboard& State() {
  static OleClipboard state;
  return state;
}

// Drops the object's reference. The pointer leaves the state first: its
// destructor may come back here.
void ReleaseData() {
  OleClipboard& s = State();
  IDataObject* data = s.data;
  s.data = nullptr;
  s.formats.clear();
  if (data) data->Release();
}

HGLOBAL CopyBlock(const void* bytes, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!h) return nullptr;
  if (size) {
    std::memcpy(GlobalLock(h), bytes, size);
    GlobalUnlock(h);
  }
  return h;
}

HGLOBAL CopyBlock(HGLOBAL from) {
  const void* p = GlobalLock(from);
  if (!p) return nullptr;
  HGLOBAL h = CopyBlock(p, GlobalSize(from));
  GlobalUnlock(from);
  return h;
}

// The whole of a stream, from its start.
bool ReadStream(IStream* stream, std::string* out) {
  STATSTG stat;
  if (FAILED(stream->Seek(0, STREAM_SEEK_SET, nullptr)) ||
      FAILED(stream->Stat(&stat, STATFLAG_NONAME)) ||
      stat.cbSize > 0x7FFFFFFF) {
    return false;
  }
  out->resize(size_t(stat.cbSize));
  ULONG read = 0;
  if (FAILED(stream->Read(out->data(), ULONG(out->size()), &read))) {
    return false;
  }
  out->resize(read);
  return true;
}

// Asks the object for one format as a global block the clipboard can own.
HGLOBAL Render(IDataObject* data, FORMATETC format) {
  const DWORD offered = format.tymed;
  for (DWORD tymed : {TYMED_HGLOBAL, TYMED_ISTREAM}) {
    if (!(offered & tymed)) continue;
    format.tymed = tymed;
    STGMEDIUM medium;
    if (FAILED(data->GetData(&format, &medium))) continue;
    HGLOBAL block = nullptr;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
      if (medium.pUnkForRelease) {
        block = CopyBlock(medium.hGlobal);
      } else {
        block = medium.hGlobal;  // ours now
        medium.hGlobal = nullptr;
      }
    } else if (medium.tymed == TYMED_ISTREAM && medium.pstm) {
      std::string bytes;
      if (ReadStream(medium.pstm, &bytes)) {
        block = CopyBlock(bytes.data(), bytes.size());
      }
    }
    ReleaseStgMedium(&medium);
    if (block) return block;
  }
  return nullptr;
}

// Renders every format into the clipboard and lets the object go (also when
// the window is on its way out: WM_RENDERALLFORMATS).
HRESULT Flush() {
  OleClipboard& s = State();
  if (!s.data) return S_OK;
  IDataObject* data = s.data;
  data->AddRef();
  std::vector<std::pair<UINT, HGLOBAL>> rendered;
  const uint64_t outer = s.flushing;
  s.flushing = ++s.flushes;
  for (const FORMATETC& f : s.formats) {
    if (HGLOBAL h = Render(data, f)) rendered.emplace_back(f.cfFormat, h);
  }
  s.flushing = outer;
  if (!OpenClipboard(s.window)) {
    for (auto& [format, h] : rendered) GlobalFree(h);
    data->Release();
    return CLIPBRD_E_CANT_OPEN;
  }
  // The object stops being the clipboard's before the clipboard is emptied
  // (which tells its owner, this window): the data replace it.
  ReleaseData();
  EmptyClipboard();
  for (auto& [format, h] : rendered) {
    if (!SetClipboardData(format, h)) GlobalFree(h);
  }
  CloseClipboard();
  data->Release();
  return S_OK;
}

LRESULT ClipboardWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  OleClipboard& s = State();
  switch (msg) {
    case WM_RENDERFORMAT:
      if (s.window == hwnd && s.data) {
        for (const FORMATETC& f : s.formats) {
          if (f.cfFormat != wp) continue;
          if (HGLOBAL h = Render(s.data, f)) {
            if (!SetClipboardData(UINT(wp), h)) GlobalFree(h);
          }
          break;
        }
      }
      return 0;
    case WM_RENDERALLFORMATS:
      if (s.window == hwnd) Flush();
      return 0;
    case WM_DESTROYCLIPBOARD:
      // Emptied by someone, or taken by another program.
      if (s.window == hwnd) ReleaseData();
      return 0;
    case WM_NCDESTROY:
      if (s.window == hwnd) {
        ReleaseData();
        s.window = nullptr;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

constexpr char16_t kClassName[] = u"QsOleClipboardWindow";

// The window of the current Platform, made when first needed.
HWND ClipboardWindow() {
  OleClipboard& s = State();
  Platform* p = Platform::Current();
  if (!p) return nullptr;
  if (s.platform == p->serial() && s.window && IsWindow(s.window)) {
    return s.window;
  }
  // A window of an earlier Platform is gone, and released its object then.
  s = OleClipboard{};
  WNDCLASSW wc{};
  wc.lpfnWndProc = &ClipboardWindowProc;
  wc.lpszClassName = kClassName;
  RegisterClassW(&wc);  // fails harmlessly when already registered
  HWND w = CreateWindowExW(0, kClassName, u"", WS_POPUP, 0, 0, 0, 0,
                           HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!w) return nullptr;
  s.platform = p->serial();
  s.window = w;
  return w;
}

// The state is this Platform's and holds an object.
bool Holding() {
  OleClipboard& s = State();
  Platform* p = Platform::Current();
  return p && s.platform == p->serial() && s.data && IsWindow(s.window);
}

// At the last OleUninitialize the object is flushed, while whatever made it
// still stands.
void FlushAtUninitialize() {
  if (Holding()) Flush();
}

// The clipboard's data as they are when read, for a caller that asked
// OleGetClipboard while no object of this process was on the clipboard.
class ClipboardReader final : public TComObject<IDataObject> {
 public:
  explicit ClipboardReader(std::vector<FORMATETC> formats)
      : formats_(std::move(formats)) {}

  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!medium) return E_INVALIDARG;
    *medium = STGMEDIUM{};
    std::string bytes;
    HRESULT hr = Read(format, &bytes);
    if (FAILED(hr)) return hr;
    HGLOBAL block = CopyBlock(bytes.data(), bytes.size());
    if (!block) return E_OUTOFMEMORY;
    if (format->tymed & TYMED_HGLOBAL) {
      medium->tymed = TYMED_HGLOBAL;
      medium->hGlobal = block;
      return S_OK;
    }
    IStream* stream = nullptr;
    hr = CreateStreamOnHGlobal(block, TRUE, &stream);
    if (FAILED(hr)) {
      GlobalFree(block);
      return hr;
    }
    medium->tymed = TYMED_ISTREAM;
    medium->pstm = stream;
    return S_OK;
  }

  HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override {
    if (!medium || !format || medium->tymed != format->tymed) {
      return E_INVALIDARG;
    }
    std::string bytes;
    HRESULT hr = Read(format, &bytes);
    if (FAILED(hr)) return hr;
    if (medium->tymed == TYMED_HGLOBAL) {
      if (GlobalSize(medium->hGlobal) < bytes.size()) return STG_E_MEDIUMFULL;
      void* p = GlobalLock(medium->hGlobal);
      if (!p) return E_INVALIDARG;
      std::memcpy(p, bytes.data(), bytes.size());
      GlobalUnlock(medium->hGlobal);
      return S_OK;
    }
    if (medium->tymed == TYMED_ISTREAM && medium->pstm) {
      return medium->pstm->Write(bytes.data(), ULONG(bytes.size()), nullptr);
    }
    return DV_E_TYMED;
  }

  HRESULT QueryGetData(FORMATETC* format) override { return Check(format); }

  HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override {
    if (!in || !out) return E_INVALIDARG;
    *out = *in;
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }

  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }

  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    return SHCreateStdEnumFmtEtc(UINT(formats_.size()), formats_.data(), out);
  }

  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  HRESULT Check(const FORMATETC* format) const {
    if (!format) return E_INVALIDARG;
    if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (format->lindex != -1) return DV_E_LINDEX;
    if (!(format->tymed & kClipboardMediums)) return DV_E_TYMED;
    for (const FORMATETC& f : formats_) {
      if (f.cfFormat == format->cfFormat) return S_OK;
    }
    return DV_E_FORMATETC;
  }

  HRESULT Read(const FORMATETC* format, std::string* bytes) const {
    HRESULT hr = Check(format);
    if (FAILED(hr)) return hr;
    if (!OpenClipboard(nullptr)) return CLIPBRD_E_CANT_OPEN;
    HANDLE h = GetClipboardData(format->cfFormat);
    const void* p = h ? GlobalLock(h) : nullptr;
    if (p) {
      bytes->assign(static_cast<const char*>(p), GlobalSize(h));
      GlobalUnlock(h);
    }
    CloseClipboard();
    return p ? S_OK : DV_E_FORMATETC;
  }

  std::vector<FORMATETC> formats_;
};

}  // namespace

HRESULT OleSetClipboard(IDataObject* data) {
  OleClipboard& s = State();
  if (!data) {
    // Only an object of ours is taken off: what another program or window
    // put there stays.
    if (!Holding()) return S_OK;
    if (!OpenClipboard(s.window)) return CLIPBRD_E_CANT_OPEN;
    EmptyClipboard();  // tells this window, which lets the object go
    CloseClipboard();
    return S_OK;
  }
  // The new reference is taken first: the object may be the one already on
  // the clipboard, which emptying lets go.
  data->AddRef();
  std::vector<FORMATETC> formats;
  IEnumFORMATETC* formats_enum = nullptr;
  HRESULT hr = data->EnumFormatEtc(DATADIR_GET, &formats_enum);
  if (SUCCEEDED(hr) && !formats_enum) hr = E_FAIL;
  if (SUCCEEDED(hr)) {
    FORMATETC f;
    ULONG got = 0;
    while (formats_enum->Next(1, &f, &got) == S_OK && got == 1) {
      if (f.cfFormat == 0 || f.dwAspect != DVASPECT_CONTENT ||
          !(f.tymed & kClipboardMediums)) {
        continue;
      }
      f.ptd = nullptr;
      f.lindex = -1;
      f.tymed &= kClipboardMediums;
      bool merged = false;
      for (FORMATETC& known : formats) {
        if (known.cfFormat == f.cfFormat) {
          known.tymed |= f.tymed;
          merged = true;
        }
      }
      if (!merged) formats.push_back(f);
    }
    formats_enum->Release();
  }
  HWND window = SUCCEEDED(hr) ? ClipboardWindow() : nullptr;
  if (SUCCEEDED(hr) && !window) hr = E_OUTOFMEMORY;
  if (SUCCEEDED(hr) && !OpenClipboard(window)) hr = CLIPBRD_E_CANT_OPEN;
  if (FAILED(hr)) {
    data->Release();
    return hr;
  }
  EmptyClipboard();  // the previous object goes here
  s.data = data;
  s.formats = std::move(formats);
  for (const FORMATETC& f : s.formats) SetClipboardData(f.cfFormat, nullptr);
  CloseClipboard();
  AddOleUninitializeHook(&FlushAtUninitialize);
  return S_OK;
}

HRESULT OleGetClipboard(IDataObject** data) {
  if (!data) return E_INVALIDARG;
  *data = nullptr;
  if (Holding()) {
    *data = State().data;
    (*data)->AddRef();
    return S_OK;
  }
  if (!OpenClipboard(nullptr)) return CLIPBRD_E_CANT_OPEN;
  std::vector<FORMATETC> formats;
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) {
    FORMATETC format;
    format.cfFormat = CLIPFORMAT(f);
    format.tymed = kClipboardMediums;
    formats.push_back(format);
  }
  CloseClipboard();
  *data = new ClipboardReader(std::move(formats));
  return S_OK;
}

HRESULT OleFlushClipboard() { return Holding() ? Flush() : S_OK; }

HRESULT OleIsCurrentClipboard(IDataObject* data) {
  if (!data || !Holding()) return S_FALSE;
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  data->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  State().data->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  const bool same = a && a == b;
  if (a) a->Release();
  if (b) b->Release();
  return same ? S_OK : S_FALSE;
}

uint64_t OleClipboardFlush() { return State().flushing; }

}  // namespace qs
