/*
 * Implements the plumbing behind data transfer: freeing storage mediums, enumerating formats and
 * sinks, telling sinks about changes, and reading or writing a global block as a stream. Ownership
 * runs through all of it by reference counts: the advise holder keeps one reference for each
 * registered sink, and enumerated sinks are handed out with another. On a change the holder
 * fetches the data from the data object for each sink that wants it, passes it on and then
 * releases the medium. Streams cloned from one another share a single block but each keeps its own
 * position.
 */
#include "platform/shell/DataObject.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/gdi/WinGdi.h"

namespace qs {

// ---------------------------------------------------------------- mediums

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  IUnknown* lender = medium->pUnkForRelease;
  switch (medium->tymed) {
    case TYMED_HGLOBAL:
      if (!lender && medium->hGlobal) GlobalFree(medium->hGlobal);
      break;
    case TYMED_FILE:
      // The name only: the file may be anything, a user's book included.
      if (!lender) CoTaskMemFree(medium->lpszFileName);
      break;
    case TYMED_ISTREAM:
      if (medium->pstm) medium->pstm->Release();
      break;
    case TYMED_ISTORAGE:
      if (medium->pstg) medium->pstg->Release();
      break;
    case TYMED_GDI:
      if (!lender && medium->hBitmap) DeleteObject(medium->hBitmap);
      break;
    default:  // no metafiles exist on this platform
      break;
  }
  // Released last, after the stream or storage that the medium may carry.
  if (lender) lender->Release();
  // Emptying the medium makes a second call harmless: TYMED_NULL frees nothing and no lender is
  // left to release.
  medium->tymed = TYMED_NULL;
  medium->hGlobal = nullptr;
  medium->pUnkForRelease = nullptr;
}

// ---------------------------------------------------------------- enumerators

namespace {

// An enumerator over a shared array of `T`; `Copy` makes the entry handed
// out (taking its references).
template <class Interface, class T, void (*Copy)(const T&, T*)>
class ArrayEnumerator final : public TComObject<Interface> {
 public:
  explicit ArrayEnumerator(std::shared_ptr<const std::vector<T>> items,
                           size_t at = 0)
      : items_(std::move(items)), at_(at) {}

  // With three items and the position at 2, asking for two copies one, sets `fetched` to 1 and
  // answers S_FALSE. `fetched` may be null only when at most one entry is asked for, as the result
  // code then tells the count.
  HRESULT Next(ULONG count, T* out, ULONG* fetched) override {
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    while (n < count && at_ < items_->size()) Copy((*items_)[at_++], &out[n++]);
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    // Cannot wrap, because Next and Skip both stop at the end and so `at_` never exceeds the size.
    const size_t left = items_->size() - at_;
    at_ += std::min<size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }
  // The clone shares the array but starts at the current position and then moves on its own.
  HRESULT Clone(Interface** out) override {
    if (!out) return E_POINTER;
    *out = new ArrayEnumerator(items_, at_);
    return S_OK;
  }

 private:
  std::shared_ptr<const std::vector<T>> items_;
  size_t at_;
};

void CopyFormat(const FORMATETC& from, FORMATETC* to) {
  *to = from;
  to->ptd = nullptr;
}

void CopyStatData(const STATDATA& from, STATDATA* to) {
  *to = from;
  to->formatetc.ptd = nullptr;
  // This reference belongs to whoever receives the entry, not to the array.
  if (to->pAdvSink) to->pAdvSink->AddRef();
}

using FormatEnumerator =
    ArrayEnumerator<IEnumFORMATETC, FORMATETC, &CopyFormat>;
using StatDataEnumerator =
    ArrayEnumerator<IEnumSTATDATA, STATDATA, &CopyStatData>;

}  // namespace

HRESULT SHCreateStdEnumFmtEtc(UINT count, const FORMATETC* formats,
                              IEnumFORMATETC** out) {
  // A null array is accepted when the count is 0 and gives an empty enumerator.
  if (!out || (count && !formats)) return E_INVALIDARG;
  auto items =
      std::make_shared<std::vector<FORMATETC>>(formats, formats + count);
  for (FORMATETC& f : *items) f.ptd = nullptr;
  *out = new FormatEnumerator(std::move(items));
  return S_OK;
}

// ---------------------------------------------------------------- advise

namespace {

class DataAdviseHolder final : public TComObject<IDataAdviseHolder> {
 public:
  ~DataAdviseHolder() override {
    for (STATDATA& s : sinks_) s.pAdvSink->Release();
  }

  HRESULT Advise(IDataObject* data, FORMATETC* format, DWORD advf,
                 IAdviseSink* sink, DWORD* connection) override {
    // Cleared before the checks, so a refused call leaves 0, which is no valid connection as
    // numbering starts at 1.
    if (connection) *connection = 0;
    if (!format || !sink || !connection) return E_INVALIDARG;
    STATDATA s;
    CopyFormat(*format, &s.formatetc);
    s.advf = advf;
    s.pAdvSink = sink;
    s.dwConnection = next_connection_++;
    // The holder's own reference, given back by Unadvise, by the destructor, or after a round for
    // an ADVF_ONLYONCE sink.
    sink->AddRef();
    sinks_.push_back(s);
    *connection = s.dwConnection;
    if (data && (advf & ADVF_PRIMEFIRST)) Notify(data, sinks_.back());
    return S_OK;
  }

  HRESULT Unadvise(DWORD connection) override {
    auto it = std::find_if(
        sinks_.begin(), sinks_.end(),
        [&](const STATDATA& s) { return s.dwConnection == connection; });
    if (it == sinks_.end()) return OLE_E_NOCONNECTION;
    // Saved first because erase destroys the entry. Releasing comes last, so a sink that goes away
    // here is already off the list.
    IAdviseSink* sink = it->pAdvSink;
    sinks_.erase(it);
    sink->Release();
    return S_OK;
  }

  HRESULT EnumAdvise(IEnumSTATDATA** out) override {
    if (!out) return E_POINTER;
    *out = new StatDataEnumerator(
        std::make_shared<const std::vector<STATDATA>>(sinks_));
    return S_OK;
  }

  HRESULT SendOnDataChange(IDataObject* data, DWORD, DWORD) override {
    if (!data) return E_INVALIDARG;
    // A sink may unadvise while it is told: work on a snapshot of
    // references.
    std::vector<STATDATA> sinks = sinks_;
    // All references are taken before the first call, so a sink that unadvises another cannot
    // destroy one still waiting its turn.
    for (STATDATA& s : sinks) s.pAdvSink->AddRef();
    for (STATDATA& s : sinks) Notify(data, s);
    for (STATDATA& s : sinks) s.pAdvSink->Release();
    // One-time sinks leave after the round, even when GetData failed and they were told nothing.
    std::erase_if(sinks_, [&](STATDATA& s) {
      if (!(s.advf & ADVF_ONLYONCE)) return false;
      s.pAdvSink->Release();
      return true;
    });
    return S_OK;
  }

 private:
  static void Notify(IDataObject* data, STATDATA& s) {
    // The sink gets a pointer it can write through, so it is given a copy and the registered
    // format stays as it was.
    FORMATETC format = s.formatetc;
    STGMEDIUM medium;
    if (s.advf & ADVF_NODATA) {
      s.pAdvSink->OnDataChange(&format, &medium);
      return;
    }
    // Without data the sink is not called at all, and the failure is not reported to the caller.
    if (FAILED(data->GetData(&format, &medium))) return;
    s.pAdvSink->OnDataChange(&format, &medium);
    // GetData made this side the owner of the medium; the sink only borrows it during the call.
    ReleaseStgMedium(&medium);
  }

  std::vector<STATDATA> sinks_;
  DWORD next_connection_ = 1;
};

}  // namespace

HRESULT CreateDataAdviseHolder(IDataAdviseHolder** out) {
  if (!out) return E_POINTER;
  *out = new DataAdviseHolder;
  return S_OK;
}

// ---------------------------------------------------------------- streams

namespace {

// The block shared by a stream and its clones.
struct SharedBlock {
  HGLOBAL block = nullptr;
  // Stays false until CreateStreamOnHGlobal has succeeded, so a failure there never frees a
  // caller's block.
  bool delete_on_release = false;
  ~SharedBlock() {
    if (delete_on_release && block) GlobalFree(block);
  }
};

// A stream whose handle is kept in the SharedBlock rather than in the stream itself, so that when
// SetSize replaces it, every clone sees the new one.
class HGlobalStream final : public TComObject<IStream> {
 public:
  HGlobalStream(std::shared_ptr<SharedBlock> block, uint64_t at)
      : shared_(std::move(block)), at_(at) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object && riid == IID_ISequentialStream) {
      *object = static_cast<ISequentialStream*>(this);
      AddRef();
      return S_OK;
    }
    return TComObject<IStream>::QueryInterface(riid, object);
  }

  // The block's handle, for GetHGlobalFromStream.
  HGLOBAL Block() const { return shared_->block; }

  HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
    if (read) *read = 0;
    if (!buffer && size) return STG_E_INVALIDPOINTER;
    const uint64_t total = GlobalSize(shared_->block);
    // In a 10-byte block at position 8, a read of 5 yields 2 bytes. At or past the end it yields
    // 0, still with S_OK.
    const uint64_t n = at_ < total ? std::min<uint64_t>(size, total - at_) : 0;
    if (n) {
      const char* p = static_cast<const char*>(GlobalLock(shared_->block));
      if (!p) return E_OUTOFMEMORY;
      std::memcpy(buffer, p + at_, n);
      GlobalUnlock(shared_->block);
      at_ += n;
    }
    if (read) *read = ULONG(n);
    return S_OK;
  }

  HRESULT Write(const void* buffer, ULONG size, ULONG* written) override {
    if (written) *written = 0;
    if (!buffer && size) return STG_E_INVALIDPOINTER;
    // Writing nothing does not grow the block, even when the position lies past its end.
    if (size == 0) return S_OK;
    const uint64_t end = at_ + size;
    // At position 8 of a 10-byte block, writing 5 bytes ends at 13, so the block grows to 13
    // first. It must be locked only afterwards, since growing may change the handle.
    if (end > GlobalSize(shared_->block)) {
      HRESULT hr = SetSize(end);
      if (FAILED(hr)) return STG_E_MEDIUMFULL;
    }
    char* p = static_cast<char*>(GlobalLock(shared_->block));
    if (!p) return E_OUTOFMEMORY;
    std::memcpy(p + at_, buffer, size);
    GlobalUnlock(shared_->block);
    // The position moves only once the bytes are in place, so a failed write leaves it alone.
    at_ = end;
    if (written) *written = size;
    return S_OK;
  }

  HRESULT Seek(int64_t move, DWORD origin, uint64_t* position) override {
    int64_t base;
    switch (origin) {
      case STREAM_SEEK_SET:
        base = 0;
        break;
      case STREAM_SEEK_CUR:
        base = int64_t(at_);
        break;
      case STREAM_SEEK_END:
        base = int64_t(GlobalSize(shared_->block));
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    // Before the start is refused, the pointer kept; past the end is fine
    // (a write there fills the gap).
    if (move < 0 ? base < -move
                 : base > std::numeric_limits<int64_t>::max() - move) {
      return STG_E_INVALIDFUNCTION;
    }
    // From the end of a 10-byte block, a move of -3 gives 7, while -12 was refused above.
    at_ = uint64_t(base + move);
    if (position) *position = at_;
    return S_OK;
  }

  // Positions are not adjusted when the block shrinks; a stream left past the new end reads 0
  // bytes. Added bytes are zeroed, which is what fills the gap after a seek past the end.
  HRESULT SetSize(uint64_t size) override {
    if (size > std::numeric_limits<ULONG>::max()) return STG_E_MEDIUMFULL;
    const uint64_t old = GlobalSize(shared_->block);
    if (size == old) return S_OK;
    // A fixed block may move (its handle is its address).
    HGLOBAL grown =
        GlobalReAlloc(shared_->block, size, GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!grown) return E_OUTOFMEMORY;
    shared_->block = grown;
    return S_OK;
  }

  HRESULT CopyTo(IStream* to, uint64_t size, uint64_t* read,
                 uint64_t* written) override {
    if (read) *read = 0;
    if (written) *written = 0;
    if (!to) return STG_E_INVALIDPOINTER;
    const uint64_t total = GlobalSize(shared_->block);
    // Clamped to what is left, so a very large `size` simply means "to the end" and the buffer is
    // never larger than the block.
    const uint64_t n = at_ < total ? std::min(size, total - at_) : 0;
    if (n == 0) return S_OK;
    // Copied through a buffer: `to` may be a clone over the same block.
    std::vector<char> bytes(n);
    ULONG got = 0;
    HRESULT hr = Read(bytes.data(), ULONG(n), &got);
    if (FAILED(hr)) return hr;
    ULONG put = 0;
    hr = to->Write(bytes.data(), got, &put);
    // Both counts are reported even if the write failed; this stream has by then already moved
    // past the bytes it read.
    if (read) *read = got;
    if (written) *written = put;
    return hr;
  }

  // Writes go straight into the block, so nothing is pending to commit.
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(uint64_t, uint64_t, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT UnlockRegion(uint64_t, uint64_t, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }

  HRESULT Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    // The name stays null, so the caller has none to free whatever flags it passed.
    stat->type = STGTY_STREAM;
    stat->cbSize = GlobalSize(shared_->block);
    return S_OK;
  }

  HRESULT Clone(IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = new HGlobalStream(shared_, at_);
    return S_OK;
  }

 private:
  std::shared_ptr<SharedBlock> shared_;
  uint64_t at_;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL delete_on_release,
                              IStream** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  auto shared = std::make_shared<SharedBlock>();
  if (block) {
    if (GlobalFlags(block) == GMEM_INVALID_HANDLE) return E_INVALIDARG;
    shared->block = block;
  } else {
    // Starts at size 0 and grows through Write or SetSize.
    shared->block = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!shared->block) return E_OUTOFMEMORY;
  }
  shared->delete_on_release = delete_on_release;
  *out = new HGlobalStream(std::move(shared), 0);
  return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block) {
  if (!block) return E_INVALIDARG;
  *block = nullptr;
  // A null stream also gives null here and is refused like a foreign one. The handle returned is
  // still owned as before, and a later growth may replace it.
  auto* ours = dynamic_cast<HGlobalStream*>(stream);
  if (!ours) return E_INVALIDARG;
  *block = ours->Block();
  return S_OK;
}

}  // namespace qs
