// A data object for the tests: bytes per format, offered on global memory
// (and on streams where asked), counting what it renders and telling when
// it is destroyed.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/shell/DataObject.h"

namespace qs {

// Add fills a map keyed by clipboard format, and QueryGetData, GetData and EnumFormatEtc answer
// from it. GetData runs QueryGetData first, so a refused format or medium gives the same error
// from both and renders nothing. The public fields let a test watch renders or force failures
// while another party holds the object.
class TestDataObject final : public TComObject<IDataObject> {
 public:
  struct Format {
    std::string bytes;
    DWORD tymed = TYMED_HGLOBAL;
    bool fails = false;  // offered, but GetData fails
  };

  static TestDataObject* Make() { return new TestDataObject; }

  // Call once per format: a repeat replaces the stored bytes but adds a second entry to the
  // enumeration order.
  TestDataObject& Add(UINT format, std::string bytes,
                      DWORD tymed = TYMED_HGLOBAL) {
    order_.push_back(CLIPFORMAT(format));
    formats_[CLIPFORMAT(format)] = Format{std::move(bytes), tymed, false};
    return *this;
  }
  // Throws std::out_of_range for a format that was not added. The reference is live, so setting
  // fails through it affects later GetData calls.
  Format& Of(UINT format) { return formats_.at(CLIPFORMAT(format)); }

  std::map<CLIPFORMAT, int> renders;
  std::function<void()> on_destroy;
  bool enum_fails = false;

  HRESULT GetData(FORMATETC* f, STGMEDIUM* medium) override {
    *medium = STGMEDIUM{};
    HRESULT hr = QueryGetData(f);
    if (FAILED(hr)) return hr;
    const Format& fm = formats_.at(f->cfFormat);
    if (fm.fails) return E_FAIL;
    // Counted only past both failure checks, so refused or failing requests leave the count alone.
    ++renders[f->cfFormat];
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, fm.bytes.size());
    if (!fm.bytes.empty()) {
      std::memcpy(GlobalLock(h), fm.bytes.data(), fm.bytes.size());
      GlobalUnlock(h);
    }
    // Global memory wins when both sides allow it: a request for HGLOBAL or ISTREAM on a format
    // offering both gets the block.
    if ((f->tymed & fm.tymed) & TYMED_HGLOBAL) {
      medium->tymed = TYMED_HGLOBAL;
      medium->hGlobal = h;
      return S_OK;
    }
    medium->tymed = TYMED_ISTREAM;
    // TRUE hands the block to the stream, which frees it on its last release.
    CreateStreamOnHGlobal(h, TRUE, &medium->pstm);
    // Handed out at its end, as a writer leaves it: readers rewind.
    medium->pstm->Seek(0, STREAM_SEEK_END, nullptr);
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* f) override {
    auto it = formats_.find(f->cfFormat);
    if (it == formats_.end()) return DV_E_FORMATETC;
    if (!(f->tymed & it->second.tymed)) return DV_E_TYMED;
    return S_OK;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override {
    return E_NOTIMPL;
  }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    *out = nullptr;
    if (enum_fails || direction != DATADIR_GET) return E_FAIL;
    std::vector<FORMATETC> list;
    for (CLIPFORMAT cf : order_) {
      FORMATETC f;
      f.cfFormat = cf;
      f.tymed = formats_[cf].tymed;
      list.push_back(f);
    }
    return SHCreateStdEnumFmtEtc(UINT(list.size()), list.data(), out);
  }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  TestDataObject() = default;
  ~TestDataObject() override {
    // Runs before the members are destroyed.
    if (on_destroy) on_destroy();
  }

  std::vector<CLIPFORMAT> order_;
  std::map<CLIPFORMAT, Format> formats_;
};

// The bytes of a global block (empty for null).
inline std::string BlockBytes(HGLOBAL h) {
  if (!h) return {};
  // The length comes from the block, so embedded zero bytes are kept.
  std::string out(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
  GlobalUnlock(h);
  return out;
}

}  // namespace qs
