// The tree's data object, its format enumerator and the clipboard-format
// registry.
#include "vtree/VTDataObject.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/core/WinBase.h"
#include "platform/framework/SysUtils.h"
#include "platform/user/Clipboard.h"
#include "vtree/VTStrings.h"
#include "vtree/VirtualTree.h"

namespace qs {

// Formats are kept in one process-wide registry, from which a data object copies those fitting its
// tree when it is made. A consumer enumerates or queries that copy, then asks GetData, which
// answers from a medium stored by SetData or has the owning tree render the data on demand. Once
// detached from its tree, an object can hand out stored media only. A second table maps ids to
// living trees, so that a reference carried in a global block is looked up rather than followed as
// a pointer. The ids below stay 0 until RegisterTreeClipboardFormats has run.
CLIPFORMAT CF_VIRTUALTREE = 0;
CLIPFORMAT CF_VTREFERENCE = 0;
CLIPFORMAT CF_HTML = 0;
CLIPFORMAT CF_VRTF = 0;
CLIPFORMAT CF_VRTFNOOBJS = 0;
CLIPFORMAT CF_CSV = 0;

namespace {

// The description is the key for lookups by name and for a tree's list of allowed formats. An
// entry applies to tree_class and the classes derived from it.
struct FormatEntry {
  std::string description;
  TClass tree_class;
  unsigned priority;
  FORMATETC format;
};

// Sorted by priority after every addition; lives as long as the process.
std::vector<FormatEntry>& Registry() {
  static std::vector<FormatEntry> entries;
  return entries;
}

// The lowest priority number comes first, and the stable sort keeps entries of equal priority in
// the order they were registered. Sorting moves the entries, so no reference into the registry may
// be held across a call.
void AddEntry(FormatEntry entry) {
  auto& entries = Registry();
  entries.push_back(std::move(entry));
  std::stable_sort(entries.begin(), entries.end(),
                   [](const FormatEntry& a, const FormatEntry& b) {
                     return a.priority < b.priority;
                   });
}

// Indexed by the predefined format number less one: CF_TEXT is 1 and takes the first name,
// CF_UNICODETEXT is 13 and takes index 12, "Unicode text". The order must therefore follow the
// Windows numbering.
constexpr const char* kStandardNames[] = {"Plain text",
                                          "Windows bitmap",
                                          "Windows metafile",
                                          "Symbolic link",
                                          "Data interchange format",
                                          "Tiff image",
                                          "OEM text",
                                          "DIB image",
                                          "Palette data",
                                          "Pen data",
                                          "Riff audio data",
                                          "Wav audio data",
                                          "Unicode text",
                                          "Enhanced metafile image",
                                          "File name(s)",
                                          "Locale descriptor"};

// The sizes are compared first, because std::equal reads as many characters from b as a has. Only
// A to Z are folded, so the result does not depend on the locale and other bytes must match
// exactly.
bool SameAsciiText(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) {
             return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

// A null or empty list of allowed names means no restriction, so a tree whose list was never
// filled offers all formats registered for its class.
bool Allowed(const FormatEntry& e, TClass tree_class, const TStrings* allowed) {
  if (!tree_class || !tree_class->InheritsFrom(e.tree_class)) return false;
  return !allowed || allowed->Count() == 0 ||
         allowed->IndexOf(e.description) >= 0;
}

// The media need only overlap: an entry offering TYMED_HGLOBAL | TYMED_ISTREAM (1 | 4 = 5) matches
// a request for TYMED_HGLOBAL, as 5 & 1 is not 0. The other fields must be equal, the target
// device by pointer.
bool SameFormatEtc(const FORMATETC& a, const FORMATETC& b) {
  return a.cfFormat == b.cfFormat && a.ptd == b.ptd &&
         a.dwAspect == b.dwAspect && a.lindex == b.lindex &&
         (a.tymed & b.tymed) != 0;
}

// Ids start at 1 because a tree takes 0 to mean that it is not registered. They are counted up and
// not handed out again when a tree goes, so an old reference finds nothing instead of a newer
// tree.
struct LiveTreeTable {
  uint64_t next = 1;
  std::map<uint64_t, TBaseVirtualTree*> trees;
};
LiveTreeTable& Live() {
  static LiveTreeTable live;
  return live;
}

}  // namespace

// ------------------------------------------------------------ registry

WORD RegisterVTClipboardFormat(std::string_view description, TClass tree_class,
                               unsigned priority, LONG lindex, DWORD aspect,
                               DVTARGETDEVICE* ptd, DWORD tymed) {
  std::string name(description);
  WORD id = WORD(RegisterClipboardFormatA(name.c_str()));
  // A refused name adds no entry, and the caller gets 0, which the rest of the code reads as a
  // format that is not available.
  if (id == 0) return 0;
  FORMATETC f;
  f.cfFormat = id;
  f.ptd = ptd;
  f.dwAspect = aspect;
  f.lindex = lindex;
  f.tymed = tymed;
  AddEntry({std::move(name), tree_class, priority, f});
  return id;
}

void RegisterVTClipboardFormat(WORD format, TClass tree_class,
                               unsigned priority) {
  std::string name;
  // Formats 1 to 16 have no registered name that Windows could return, so their names come from
  // the table. Higher numbers are looked up, and one without a name is left out of the registry.
  if (format >= 1 && format <= 16) {
    name = kStandardNames[format - 1];
  } else if (format > 16) {
    char buffer[2049];
    int length = GetClipboardFormatNameA(format, buffer, sizeof buffer);
    if (length <= 0) return;
    // The returned length does not count the terminator, so exactly the name is taken.
    name.assign(buffer, size_t(length));
  } else {
    return;
  }
  FORMATETC f;
  f.cfFormat = format;
  f.tymed = TYMED_HGLOBAL;
  AddEntry({std::move(name), tree_class, priority, f});
}

// Appends to the list and does not clear it. The registry's order carries over, so consumers that
// take the first format they understand get the one with the lowest priority number.
void EnumerateVTClipboardFormats(TClass tree_class, TFormatEtcArray& formats,
                                 const TStrings* allowed) {
  for (const FormatEntry& e : Registry())
    if (Allowed(e, tree_class, allowed)) formats.push_back(e.format);
}

void EnumerateVTClipboardFormats(TClass tree_class, TStrings& names) {
  for (const FormatEntry& e : Registry())
    if (Allowed(e, tree_class, nullptr)) names.Add(e.description);
}

TClass FindVTClipboardFormat(std::string_view description, CLIPFORMAT& format) {
  const auto& entries = Registry();
  // Searched from the back: of several entries with the same description, the one with the highest
  // priority number wins, and among equal priorities the one registered last. With "CSV" at 90 and
  // again at 95, the entry at 95 is returned.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (SameAsciiText(it->description, description)) {
      format = it->format.cfFormat;
      return it->tree_class;
    }
  }
  format = 0;
  return nullptr;
}

void RegisterTreeClipboardFormats() {
  // The initialiser of a local static runs once, so later trees do not add the same entries again.
  static const bool done = [] {
    TClass base = TBaseVirtualTree::StaticClass();
    TClass strings = TCustomVirtualStringTree::StaticClass();
    CF_VIRTUALTREE = RegisterVTClipboardFormat("Virtual Tree Data", base, 50);
    CF_HTML = RegisterVTClipboardFormat("HTML Format", strings, 80);
    CF_VRTFNOOBJS = RegisterVTClipboardFormat(
        "Rich Text Format Without Objects", strings, 84);
    CF_VRTF = RegisterVTClipboardFormat("Rich Text Format", strings, 85);
    CF_CSV = RegisterVTClipboardFormat("CSV", strings, 90);
    RegisterVTClipboardFormat(CF_UNICODETEXT, strings, 95);
    RegisterVTClipboardFormat(CF_TEXT, strings, 100);
    // Registered with Windows only and not added to the registry: the reference is in no
    // enumeration and cannot be chosen by name, yet GetData answers a request for it.
    CF_VTREFERENCE = WORD(RegisterClipboardFormatA("Virtual Tree Reference"));
    return true;
  }();
  (void)done;
}

// ------------------------------------------------------------
// TClipboardFormats

TClipboardFormats::TClipboardFormats(TBaseVirtualTree* owner) : owner_(owner) {
  // Sorted with duplicates ignored, so adding a name that is already there leaves a single entry.
  SetSorted(true);
  SetDuplicates(dupIgnore);
}

// The name must be registered, and the owner's class must descend from the class of the entry
// found. A plain base tree thus refuses "HTML Format", which is registered for string trees.
bool TClipboardFormats::Accepts(std::string_view s) const {
  CLIPFORMAT format = 0;
  TClass tree_class = FindVTClipboardFormat(s, format);
  return tree_class && owner_ && owner_->ClassType()->InheritsFrom(tree_class);
}

int TClipboardFormats::Add(std::string_view s) {
  if (!Accepts(s)) return -1;
  return TStringList::Add(s);
}

void TClipboardFormats::Insert(int index, std::string_view s) {
  if (!Accepts(s)) return;
  // The list is sorted: the name goes to its place.
  (void)index;
  TStringList::Add(s);
}

// ------------------------------------------------------------ TEnumFormatEtc

HRESULT TEnumFormatEtc::Next(ULONG count, FORMATETC* out, ULONG* fetched) {
  // With 5 formats, the position at 3 and a count of 4, left is 2: two formats are copied, the
  // position becomes 5, fetched is 2 and the result is S_FALSE. Clamping the index keeps the
  // subtraction from wrapping.
  size_t left = formats_.size() - std::min(index_, formats_.size());
  size_t n = std::min<size_t>(count, left);
  if (n > 0 && !out) return E_POINTER;
  for (size_t i = 0; i < n; ++i) out[i] = formats_[index_ + i];
  index_ += n;
  if (fetched) *fetched = ULONG(n);
  return n == count ? S_OK : S_FALSE;
}

HRESULT TEnumFormatEtc::Skip(ULONG count) {
  // A skip past the end moves nothing: with 5 formats and the position at 3, skipping 2 succeeds
  // and skipping 3 returns S_FALSE with the position still at 3.
  if (index_ + count > formats_.size()) return S_FALSE;
  index_ += count;
  return S_OK;
}

HRESULT TEnumFormatEtc::Reset() {
  index_ = 0;
  return S_OK;
}

HRESULT TEnumFormatEtc::Clone(IEnumFORMATETC** out) {
  if (!out) return E_POINTER;
  *out = new TEnumFormatEtc(formats_, index_);
  return S_OK;
}

// ------------------------------------------------------------ TVTDataObject

TVTDataObject::TVTDataObject(TBaseVirtualTree* owner, bool for_clipboard)
    : owner_(owner), for_clipboard_(for_clipboard) {
  if (owner_) {
    // The formats are taken once, here; a later change of the tree's list does not reach this
    // object. DataObjectMade then lets the tree find the object again, to flush or detach it
    // before the tree goes.
    owner_->GetNativeClipboardFormats(formats_);
    owner_->DataObjectMade(this);
  }
}

TVTDataObject::~TVTDataObject() {
  if (owner_) {
    owner_->DataObjectGone(this);
    // When a clipboard object dies its data have left the clipboard, so the pending cut or copy
    // ends with it. While the tree flushes, the data stay on the clipboard in rendered form and
    // the marks are left alone.
    if (for_clipboard_ && !owner_->InState(tsClipboardFlushing))
      owner_->CancelCutOrCopy();
  }
  for (InternalMedium& m : media_) ReleaseStgMedium(&m.medium);
  if (advise_holder_) advise_holder_->Release();
}

// Clearing the owner also keeps the destructor from cancelling a cut or copy, which PutOnClipboard
// relies on when the clipboard refuses a new object.
void TVTDataObject::Detach() {
  if (owner_) owner_->DataObjectGone(this);
  owner_ = nullptr;
}

int TVTDataObject::FindFormatEtc(const FORMATETC& format) const {
  for (size_t i = 0; i < formats_.size(); ++i)
    if (SameFormatEtc(formats_[i], format)) return int(i);
  return -1;
}

TVTDataObject::InternalMedium* TVTDataObject::FindInternal(CLIPFORMAT format) {
  for (InternalMedium& m : media_)
    if (m.format == format) return &m;
  return nullptr;
}

HRESULT TVTDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return E_INVALIDARG;
  *medium = STGMEDIUM();
  // Handled before the format list is consulted, since the reference is not in it. The test
  // against 0 keeps a request for format 0 from matching an unregistered id.
  if (format->cfFormat == CF_VTREFERENCE && CF_VTREFERENCE != 0) {
    // A flush stores what GetData returns for use after the tree is gone, so no reference to the
    // tree may be given out then; pasting works from the copied data instead.
    if (!owner_ || owner_->InState(tsClipboardFlushing)) return E_FAIL;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE,
                                sizeof(TVTReference));
    if (!block) return E_OUTOFMEMORY;
    auto* ref = static_cast<TVTReference*>(GlobalLock(block));
    ref->process = GetCurrentProcessId();
    ref->reserved = 0;
    ref->tree = owner_->LiveTreeId();
    GlobalUnlock(block);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    return S_OK;
  }
  HRESULT hr = QueryGetData(format);
  if (FAILED(hr)) return hr;
  // QueryGetData does not compare the target device, FindFormatEtc does; a request differing only
  // in that is turned down here.
  if (FindFormatEtc(*format) < 0) return DV_E_FORMATETC;
  // Data stored by SetData take precedence over the tree's rendering. An empty slot, as a failed
  // copy leaves behind, is passed over.
  if (InternalMedium* m = FindInternal(format->cfFormat);
      m && m->medium.tymed != TYMED_NULL)
    return StgMediumIncRef(m->medium, *medium, false, this);
  if (!owner_) return E_FAIL;
  try {
    return owner_->RenderOLEData(*format, *medium, for_clipboard_);
  } catch (...) {
    // An exception must not cross the COM boundary. Whatever the rendering had already put into
    // the medium is released first.
    ReleaseStgMedium(medium);
    return E_FAIL;
  }
}

HRESULT TVTDataObject::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }

// The result is S_OK as soon as one entry fits. Otherwise it tells why the last entry of the same
// clipboard format failed, or DV_E_FORMATETC if there was none.
HRESULT TVTDataObject::QueryGetData(FORMATETC* format) {
  if (!format) return E_INVALIDARG;
  HRESULT result = DV_E_FORMATETC;
  for (const FORMATETC& f : formats_) {
    if (f.cfFormat != format->cfFormat) continue;
    if (!(f.tymed & format->tymed))
      result = DV_E_TYMED;
    else if (f.dwAspect != format->dwAspect)
      result = DV_E_DVASPECT;
    else if (f.lindex != format->lindex)
      result = DV_E_LINDEX;
    else
      return S_OK;
  }
  return result;
}

HRESULT TVTDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  if (out) out->ptd = nullptr;
  return DATA_S_SAMEFORMATETC;
}

// A new format gets an entry and a slot; a known one reuses its slot, whose old medium is released
// first, or gets one if the tree has rendered it so far.
HRESULT TVTDataObject::SetData(FORMATETC* format, STGMEDIUM* medium,
                               BOOL release) {
  if (!format || !medium) return E_INVALIDARG;
  InternalMedium* slot = nullptr;
  if (FindFormatEtc(*format) < 0) {
    formats_.push_back(*format);
    media_.push_back({format->cfFormat, STGMEDIUM()});
    slot = &media_.back();
  } else {
    slot = FindInternal(format->cfFormat);
    if (!slot) {
      media_.push_back({format->cfFormat, STGMEDIUM()});
      slot = &media_.back();
    } else {
      ReleaseStgMedium(&slot->medium);
    }
  }
  HRESULT hr = S_OK;
  if (release) {
    // With release set, ownership passes to this object: the medium is taken as it is and the
    // caller must not free it.
    slot->medium = *medium;
  } else {
    hr = StgMediumIncRef(*medium, slot->medium, true, this);
    // A copy whose release object is this very object would keep it alive
    // for ever.
    if (SUCCEEDED(hr) && slot->medium.pUnkForRelease) {
      // COM objects are compared through their IUnknown, as other interface pointers of one object
      // may differ. The reference dropped on a match is the one StgMediumIncRef added; the one
      // from QueryInterface is released separately below.
      IUnknown* theirs = nullptr;
      slot->medium.pUnkForRelease->QueryInterface(
          IID_IUnknown, reinterpret_cast<void**>(&theirs));
      if (theirs == Canonical()) {
        slot->medium.pUnkForRelease->Release();
        slot->medium.pUnkForRelease = nullptr;
      }
      if (theirs) theirs->Release();
    }
  }
  if (advise_holder_) advise_holder_->SendOnDataChange(this, 0, 0);
  return hr;
}

HRESULT TVTDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (direction == DATADIR_GET) {
    *out = new TEnumFormatEtc(formats_);
    return S_OK;
  }
  return OLE_S_USEREG;
}

HRESULT TVTDataObject::DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink,
                               DWORD* connection) {
  // The holder is created at the first request, so an object nobody watches has none and SetData
  // skips the notification.
  if (!advise_holder_) {
    HRESULT hr = CreateDataAdviseHolder(&advise_holder_);
    if (FAILED(hr)) return hr;
  }
  return advise_holder_->Advise(this, format, advf, sink, connection);
}

HRESULT TVTDataObject::DUnadvise(DWORD connection) {
  if (!advise_holder_) return E_NOTIMPL;
  return advise_holder_->Unadvise(connection);
}

HRESULT TVTDataObject::EnumDAdvise(IEnumSTATDATA** out) {
  if (!advise_holder_) {
    if (out) *out = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }
  return advise_holder_->EnumAdvise(out);
}

// Fills `out` so that it can be released independently of `in`. With copy_in_medium the data are
// to be kept, so a global block is duplicated; without it the handle is shared, and data_object
// becomes the release object that keeps it alive. On failure `out` is empty.
HRESULT StgMediumIncRef(const STGMEDIUM& in, STGMEDIUM& out,
                        bool copy_in_medium, IDataObject* data_object) {
  out = in;
  switch (in.tymed) {
    case TYMED_HGLOBAL:
      if (copy_in_medium) {
        size_t size = GlobalSize(in.hGlobal);
        HGLOBAL copy = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
        if (!copy) {
          out = STGMEDIUM();
          return E_OUTOFMEMORY;
        }
        if (size) {
          const void* from = GlobalLock(in.hGlobal);
          if (!from) {
            GlobalFree(copy);
            out = STGMEDIUM();
            return E_INVALIDARG;
          }
          std::memcpy(GlobalLock(copy), from, size);
          GlobalUnlock(copy);
          GlobalUnlock(in.hGlobal);
        }
        out.hGlobal = copy;
      } else {
        out.pUnkForRelease = data_object;
      }
      break;
    case TYMED_FILE: {
      size_t length = 0;
      while (in.lpszFileName && in.lpszFileName[length]) ++length;
      // The name is always copied, with memory from the COM allocator, because ReleaseStgMedium
      // frees it there. "ab" takes (2 + 1) * 2 = 6 bytes with its terminator.
      auto* name = static_cast<char16_t*>(
          CoTaskMemAlloc((length + 1) * sizeof(char16_t)));
      if (!name) {
        out = STGMEDIUM();
        return E_OUTOFMEMORY;
      }
      std::memcpy(name, in.lpszFileName, length * sizeof(char16_t));
      name[length] = 0;
      out.lpszFileName = name;
      break;
    }
    case TYMED_ISTREAM:
      if (in.pstm) in.pstm->AddRef();
      break;
    case TYMED_ISTORAGE:
      if (in.pstg) in.pstg->AddRef();
      break;
    case TYMED_GDI:
    case TYMED_MFPICT:
    case TYMED_ENHMF:
      // These handles are not duplicated here, so storing them is refused; they can only be lent
      // out with data_object as their release object.
      if (copy_in_medium) {
        out = STGMEDIUM();
        return DV_E_TYMED;
      }
      out.pUnkForRelease = data_object;
      break;
    default:
      out = STGMEDIUM();
      return DV_E_TYMED;
  }
  // One reference for `out`, whether the release object came with `in` or was set above.
  // ReleaseStgMedium gives it back.
  if (out.pUnkForRelease) out.pUnkForRelease->AddRef();
  return S_OK;
}

// ------------------------------------------------------------ live trees

uint64_t RegisterLiveTree(TBaseVirtualTree* tree) {
  LiveTreeTable& live = Live();
  uint64_t id = live.next++;
  live.trees[id] = tree;
  return id;
}

void UnregisterLiveTree(uint64_t id) { Live().trees.erase(id); }

TBaseVirtualTree* FindLiveTree(uint64_t id) {
  auto& trees = Live().trees;
  auto it = trees.find(id);
  return it == trees.end() ? nullptr : it->second;
}

// A snapshot in order of registration: trees may come or go while the caller walks it, but the
// pointers in it do not keep a tree alive.
std::vector<TBaseVirtualTree*> LiveTrees() {
  std::vector<TBaseVirtualTree*> result;
  for (const auto& [id, tree] : Live().trees) result.push_back(tree);
  return result;
}

}  // namespace qs
