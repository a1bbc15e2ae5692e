// Data objects: the interfaces through which the clipboard and drag and
// drop hand data over (IDataObject with its format descriptions and storage
// mediums), streams over global memory, and the helpers every data object
// uses (ReleaseStgMedium, a data advise holder).
//
// Inside the process nothing is marshalled: a caller holds the very object
// its maker made, and mediums cross as they are.
#pragma once

#include <cstdint>

#include "platform/core/FileApi.h"
#include "platform/core/GlobalMem.h"
#include "platform/core/WinTypes.h"
#include "platform/shell/Com.h"

namespace qs {

using CLIPFORMAT = WORD;
using LPOLESTR = char16_t*;

inline constexpr IID IID_IDataObject{
    0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IEnumFORMATETC{
    0x00000103, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IEnumSTATDATA{
    0x00000105, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IAdviseSink{
    0x0000010F, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDataAdviseHolder{
    0x00000110, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ISequentialStream{
    0x0C733A30,
    0x2A1C,
    0x11CE,
    {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr IID IID_IStream{
    0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IStorage{
    0x0000000B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// ---- results
inline constexpr HRESULT DV_E_FORMATETC = HRESULT(0x80040064);
inline constexpr HRESULT DV_E_LINDEX = HRESULT(0x80040068);
inline constexpr HRESULT DV_E_TYMED = HRESULT(0x80040069);
inline constexpr HRESULT DV_E_DVASPECT = HRESULT(0x8004006B);
inline constexpr HRESULT DATA_S_SAMEFORMATETC = HRESULT(0x00040130);
inline constexpr HRESULT OLE_S_USEREG = HRESULT(0x00040000);
inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = HRESULT(0x80040003);
inline constexpr HRESULT OLE_E_NOCONNECTION = HRESULT(0x80040004);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = HRESULT(0x80030001);
inline constexpr HRESULT STG_E_INVALIDPOINTER = HRESULT(0x80030009);
inline constexpr HRESULT STG_E_MEDIUMFULL = HRESULT(0x80030070);
inline constexpr HRESULT STG_E_INVALIDFLAG = HRESULT(0x800300FF);

// ---- format descriptions
inline constexpr DWORD DVASPECT_CONTENT = 1;
inline constexpr DWORD DVASPECT_THUMBNAIL = 2;
inline constexpr DWORD DVASPECT_ICON = 4;
inline constexpr DWORD DVASPECT_DOCPRINT = 8;

inline constexpr DWORD TYMED_NULL = 0;
inline constexpr DWORD TYMED_HGLOBAL = 1;
inline constexpr DWORD TYMED_FILE = 2;
inline constexpr DWORD TYMED_ISTREAM = 4;
inline constexpr DWORD TYMED_ISTORAGE = 8;
inline constexpr DWORD TYMED_GDI = 16;
inline constexpr DWORD TYMED_MFPICT = 32;
inline constexpr DWORD TYMED_ENHMF = 64;

inline constexpr DWORD DATADIR_GET = 1;
inline constexpr DWORD DATADIR_SET = 2;

// A target device: nothing here renders for devices, so only a null
// pointer to one is ever passed.
struct DVTARGETDEVICE;

// In-process layout (this platform's own, 64-bit).
struct FORMATETC {
  CLIPFORMAT cfFormat = 0;
  DVTARGETDEVICE* ptd = nullptr;
  DWORD dwAspect = DVASPECT_CONTENT;
  LONG lindex = -1;
  DWORD tymed = TYMED_NULL;
};

class IStream;
class IStorage;

struct STGMEDIUM {
  DWORD tymed = TYMED_NULL;
  union {
    HBITMAP hBitmap;
    HANDLE hMetaFilePict;
    HANDLE hEnhMetaFile;
    HGLOBAL hGlobal;
    LPOLESTR lpszFileName;
    IStream* pstm;
    IStorage* pstg;
  };
  // Released instead of freeing the storage when set: the medium is lent.
  IUnknown* pUnkForRelease = nullptr;
  STGMEDIUM() : hGlobal(nullptr) {}
};

// Frees what the medium holds (a global block, a stream, a storage, a GDI
// object, a file name; the file itself is never deleted) unless it is lent
// (pUnkForRelease set: that object is released instead; streams and
// storages are released either way). The medium is empty afterwards.
void ReleaseStgMedium(STGMEDIUM* medium);

// ---- enumerators
class IEnumFORMATETC : public IUnknown {
 public:
  static constexpr const IID& kIid = IID_IEnumFORMATETC;
  // Up to `count` entries: S_OK when all came, S_FALSE when fewer did.
  virtual HRESULT Next(ULONG count, FORMATETC* out, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFORMATETC** out) = 0;

 protected:
  ~IEnumFORMATETC() = default;
};

// An enumerator over a copy of `formats` (target devices are not copied:
// they are never set here).
HRESULT SHCreateStdEnumFmtEtc(UINT count, const FORMATETC* formats,
                              IEnumFORMATETC** out);

// ---- advise sinks and holders
inline constexpr DWORD ADVF_NODATA = 1;
inline constexpr DWORD ADVF_PRIMEFIRST = 2;
inline constexpr DWORD ADVF_ONLYONCE = 4;
inline constexpr DWORD ADVF_DATAONSTOP = 64;

class IAdviseSink : public IUnknown {
 public:
  static constexpr const IID& kIid = IID_IAdviseSink;
  virtual void OnDataChange(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual void OnViewChange(DWORD aspect, LONG index) = 0;
  virtual void OnRename(IUnknown* moniker) = 0;
  virtual void OnSave() = 0;
  virtual void OnClose() = 0;

 protected:
  ~IAdviseSink() = default;
};

struct STATDATA {
  FORMATETC formatetc;
  DWORD advf = 0;
  IAdviseSink* pAdvSink = nullptr;
  DWORD dwConnection = 0;
};

class IEnumSTATDATA : public IUnknown {
 public:
  static constexpr const IID& kIid = IID_IEnumSTATDATA;
  // Each sink handed out carries a reference the caller releases.
  virtual HRESULT Next(ULONG count, STATDATA* out, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumSTATDATA** out) = 0;

 protected:
  ~IEnumSTATDATA() = default;
};

class IDataObject;

class IDataAdviseHolder : public IUnknown {
 public:
  static constexpr const IID& kIid = IID_IDataAdviseHolder;
  virtual HRESULT Advise(IDataObject* data, FORMATETC* format, DWORD advf,
                         IAdviseSink* sink, DWORD* connection) = 0;
  virtual HRESULT Unadvise(DWORD connection) = 0;
  virtual HRESULT EnumAdvise(IEnumSTATDATA** out) = 0;
  // Tells every sink that `data` changed, with the data of its format
  // unless it asked for none (ADVF_NODATA).
  virtual HRESULT SendOnDataChange(IDataObject* data, DWORD reserved,
                                   DWORD advf) = 0;

 protected:
  ~IDataAdviseHolder() = default;
};

HRESULT CreateDataAdviseHolder(IDataAdviseHolder** out);

// ---- the data object
class IDataObject : public IUnknown {
 public:
  static constexpr const IID& kIid = IID_IDataObject;
  // The caller owns the medium given out and frees it with ReleaseStgMedium.
  virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
  // Renders into the storage the caller passes in `medium`.
  virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(FORMATETC* format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
  // With `release` the object takes the medium over.
  virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium,
                          BOOL release) = 0;
  virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) = 0;
  virtual HRESULT DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink,
                          DWORD* connection) = 0;
  virtual HRESULT DUnadvise(DWORD connection) = 0;
  virtual HRESULT EnumDAdvise(IEnumSTATDATA** out) = 0;

 protected:
  ~IDataObject() = default;
};

// ---- streams
inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

inline constexpr DWORD STGTY_STREAM = 2;
inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;

struct STATSTG {
  LPOLESTR pwcsName = nullptr;  // task memory; never set by our streams
  DWORD type = 0;
  uint64_t cbSize = 0;
  FILETIME mtime{};
  FILETIME ctime{};
  FILETIME atime{};
  DWORD grfMode = 0;
  DWORD grfLocksSupported = 0;
  CLSID clsid{};
  DWORD grfStateBits = 0;
  DWORD reserved = 0;
};

class ISequentialStream : public IUnknown {
 public:
  static constexpr const IID& kIid = IID_ISequentialStream;
  // Reads up to `size` bytes: S_OK also when fewer were left.
  virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;
  virtual HRESULT Write(const void* buffer, ULONG size, ULONG* written) = 0;

 protected:
  ~ISequentialStream() = default;
};

class IStream : public ISequentialStream {
 public:
  static constexpr const IID& kIid = IID_IStream;
  virtual HRESULT Seek(int64_t move, DWORD origin, uint64_t* position) = 0;
  virtual HRESULT SetSize(uint64_t size) = 0;
  virtual HRESULT CopyTo(IStream* to, uint64_t size, uint64_t* read,
                         uint64_t* written) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(uint64_t offset, uint64_t size, DWORD type) = 0;
  virtual HRESULT UnlockRegion(uint64_t offset, uint64_t size, DWORD type) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
  virtual HRESULT Clone(IStream** out) = 0;

 protected:
  ~IStream() = default;
};

// Storages are only ever released here (a medium of TYMED_ISTORAGE that
// someone else made); nothing creates or reads them.
class IStorage : public IUnknown {
 public:
  static constexpr const IID& kIid = IID_IStorage;

 protected:
  ~IStorage() = default;
};

// A stream over the global block `block` (null: a new empty block). Its
// size is the block's size; writing past the end grows the block, which
// keeps its handle. With `delete_on_release` the block is freed when the
// last stream over it (clones included) goes.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL delete_on_release,
                              IStream** out);
// The block under a stream made by CreateStreamOnHGlobal (E_INVALIDARG for
// any other stream).
HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block);

}  // namespace qs
