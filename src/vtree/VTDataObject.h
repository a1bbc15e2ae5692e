// The tree's OLE data object and the process-wide registry of the clipboard
// formats trees offer.
//
// A tree hands its nodes to the clipboard and to drags as a TVTDataObject
// that renders each format only when asked, through the tree. Which formats
// a tree offers is decided by the registry (each format tied to the tree
// class that can render it, in priority order) filtered by the tree's
// ClipboardFormats list.
//
// Every data object also answers "Virtual Tree Reference": the process id
// and an identity of its tree. The identity is a number, never a pointer: a
// receiver finds the tree through the registry of live trees, so a tree
// that went (or one in another process) is simply not found.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/Object.h"
#include "platform/framework/Strings.h"
#include "platform/shell/DataObject.h"

namespace qs {

class TBaseVirtualTree;

// Format ids registered by the tree's global set-up (0 before it ran).
extern CLIPFORMAT CF_VIRTUALTREE;
extern CLIPFORMAT CF_VTREFERENCE;
extern CLIPFORMAT CF_HTML;
extern CLIPFORMAT CF_VRTF;
extern CLIPFORMAT CF_VRTFNOOBJS;
extern CLIPFORMAT CF_CSV;

using TFormatEtcArray = std::vector<FORMATETC>;
using TFormatArray = std::vector<WORD>;

// ------------------------------------------------------------ registry
// Registers `description` with the clipboard and adds it to the registry
// for `tree_class`; answers the format id.
WORD RegisterVTClipboardFormat(std::string_view description, TClass tree_class,
                               unsigned priority, LONG lindex = -1,
                               DWORD aspect = DVASPECT_CONTENT,
                               DVTARGETDEVICE* ptd = nullptr,
                               DWORD tymed = TYMED_HGLOBAL);
// An existing format: its description comes from the standard names (1 to
// 16) or the clipboard's name for it; an unnamed standard id is ignored.
void RegisterVTClipboardFormat(WORD format, TClass tree_class,
                               unsigned priority);
// Appends, in priority order, the formats that `tree_class` (or an
// ancestor) renders and whose description `allowed` lists. A null or empty
// `allowed` restricts nothing.
void EnumerateVTClipboardFormats(TClass tree_class, TFormatEtcArray& formats,
                                 const TStrings* allowed = nullptr);
// The descriptions `tree_class` may offer, in priority order.
void EnumerateVTClipboardFormats(TClass tree_class, TStrings& names);
// The class and id of the registered format named `description` (ASCII case
// ignored); null when there is none.
TClass FindVTClipboardFormat(std::string_view description, CLIPFORMAT& format);
// Registers the tree's formats once per process.
void RegisterTreeClipboardFormats();

// The names a tree's ClipboardFormats property may hold: only formats its
// class can render are taken.
class TClipboardFormats : public TStringList {
  QS_CLASS(TClipboardFormats, TStringList)

 public:
  explicit TClipboardFormats(TBaseVirtualTree* owner);
  TBaseVirtualTree* Owner() const { return owner_; }
  // -1 (and nothing added) for a format the owner's class cannot render.
  int Add(std::string_view s) override;
  // Nothing for a format the owner's class cannot render.
  void Insert(int index, std::string_view s) override;

 private:
  bool Accepts(std::string_view s) const;
  TBaseVirtualTree* owner_;
};

class TEnumFormatEtc : public TComObject<IEnumFORMATETC> {
 public:
  TEnumFormatEtc(TFormatEtcArray formats, size_t index = 0)
      : formats_(std::move(formats)), index_(index) {}
  HRESULT Next(ULONG count, FORMATETC* out, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumFORMATETC** out) override;

 private:
  TFormatEtcArray formats_;
  size_t index_;
};

// The data object of a tree, for the clipboard or for one drag.
class TVTDataObject : public TComObject<IDataObject> {
 public:
  TVTDataObject(TBaseVirtualTree* owner, bool for_clipboard);

  // Null once the tree went.
  TBaseVirtualTree* Owner() const { return owner_; }
  bool ForClipboard() const { return for_clipboard_; }
  const TFormatEtcArray& FormatEtcArray() const { return formats_; }
  // The tree is going: nothing is rendered from it any more.
  void Detach();

  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT QueryGetData(FORMATETC* format) override;
  HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
  HRESULT DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink,
                  DWORD* connection) override;
  HRESULT DUnadvise(DWORD connection) override;
  HRESULT EnumDAdvise(IEnumSTATDATA** out) override;

 protected:
  ~TVTDataObject() override;

 private:
  struct InternalMedium {
    CLIPFORMAT format;
    STGMEDIUM medium;
  };
  int FindFormatEtc(const FORMATETC& format) const;
  InternalMedium* FindInternal(CLIPFORMAT format);

  TBaseVirtualTree* owner_;
  bool for_clipboard_;
  TFormatEtcArray formats_;
  std::vector<InternalMedium> media_;
  IDataAdviseHolder* advise_holder_ = nullptr;
};

// A reference to `in` (the data object as release object) or, with
// `copy_in_medium`, a copy of it.
HRESULT StgMediumIncRef(const STGMEDIUM& in, STGMEDIUM& out,
                        bool copy_in_medium, IDataObject* data_object);

// ------------------------------------------------------------ live trees
// Every tree registers itself while it lives; data objects name their tree
// by this id.
uint64_t RegisterLiveTree(TBaseVirtualTree* tree);
void UnregisterLiveTree(uint64_t id);
TBaseVirtualTree* FindLiveTree(uint64_t id);
std::vector<TBaseVirtualTree*> LiveTrees();

// The "Virtual Tree Reference" payload.
struct TVTReference {
  uint32_t process;
  uint32_t reserved;
  uint64_t tree;
};

}  // namespace qs
