// The shell namespace over the file system: the desktop holds the computer
// folder "我的电脑", which holds "主文件夹" (home), "文件系统" (the root) and
// each browsable mounted volume; beneath them are the folders and files of
// the file system, spelled as the user spelled them (links never resolved).
//
// An item id is [cb:16][kind:8][flags:8][UTF-8 bytes][0]: self-contained and
// position-independent. Places (home, root, volume) carry their full path,
// file-system entries their name.
#pragma once

#include <optional>
#include <string>

#include "platform/core/Records.h"
#include "platform/shell/Com.h"

namespace qs {

inline constexpr IID IID_IShellFolder{
    0x000214E6, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IEnumIDList{
    0x000214F2, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

inline constexpr int CSIDL_DESKTOP = 0;
inline constexpr int CSIDL_DRIVES = 17;

inline constexpr DWORD SHCONTF_FOLDERS = 0x20;
inline constexpr DWORD SHCONTF_NONFOLDERS = 0x40;
inline constexpr DWORD SHCONTF_INCLUDEHIDDEN = 0x80;

inline constexpr DWORD SHGDN_NORMAL = 0;
inline constexpr DWORD SHGDN_INFOLDER = 0x1;
inline constexpr DWORD SHGDN_FORPARSING = 0x8000;

inline constexpr ULONG SFGAO_CANCOPY = 0x1;
inline constexpr ULONG SFGAO_CANMOVE = 0x2;
inline constexpr ULONG SFGAO_CANLINK = 0x4;
inline constexpr ULONG SFGAO_CANRENAME = 0x10;
inline constexpr ULONG SFGAO_CANDELETE = 0x20;
inline constexpr ULONG SFGAO_HASPROPSHEET = 0x40;
inline constexpr ULONG SFGAO_DROPTARGET = 0x100;
inline constexpr ULONG SFGAO_LINK = 0x10000;
inline constexpr ULONG SFGAO_SHARE = 0x20000;
inline constexpr ULONG SFGAO_HIDDEN = 0x80000;
inline constexpr ULONG SFGAO_VALIDATE = 0x1000000;
inline constexpr ULONG SFGAO_REMOVABLE = 0x2000000;
inline constexpr ULONG SFGAO_COMPRESSED = 0x4000000;
inline constexpr ULONG SFGAO_FILESYSANCESTOR = 0x10000000;
inline constexpr ULONG SFGAO_FOLDER = 0x20000000;
inline constexpr ULONG SFGAO_FILESYSTEM = 0x40000000;
inline constexpr ULONG SFGAO_HASSUBFOLDER = 0x80000000;

class IEnumIDList : public IUnknown {
 public:
  static constexpr const IID& kIid = IID_IEnumIDList;
  // Up to `count` items, each a one-item list the caller frees with the
  // task allocator; S_FALSE when fewer came.
  virtual HRESULT Next(ULONG count, LPITEMIDLIST* items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumIDList** copy) = 0;

 protected:
  ~IEnumIDList() = default;
};

// Our enumerators lend their items in place as well, for callers that read
// a large folder and keep few of its items: each pointer is a one-item list
// inside the enumerator, valid while the enumerator lives, with nothing to
// free. Asked for with QueryInterface on the enumerator.
inline constexpr IID IID_IEnumIDListInPlace{
    0x6A1D3C52,
    0x8E07,
    0x4B9F,
    {0x91, 0x2C, 0x5E, 0x40, 0xB3, 0x7D, 0x18, 0xA6}};

class IEnumIDListInPlace : public IUnknown {
 public:
  static constexpr const IID& kIid = IID_IEnumIDListInPlace;
  // Up to `count` items, sharing the position of the enumerator's Next;
  // S_FALSE when fewer came.
  virtual HRESULT NextInPlace(ULONG count, LPCITEMIDLIST* items,
                              ULONG* fetched) = 0;

 protected:
  ~IEnumIDListInPlace() = default;
};

class IShellFolder : public IUnknown {
 public:
  static constexpr const IID& kIid = IID_IShellFolder;
  virtual HRESULT ParseDisplayName(HWND owner, void* bind_context, LPCWSTR name,
                                   ULONG* eaten, LPITEMIDLIST* pidl,
                                   ULONG* attributes) = 0;
  virtual HRESULT EnumObjects(HWND owner, DWORD flags,
                              IEnumIDList** enumerator) = 0;
  virtual HRESULT BindToObject(LPCITEMIDLIST pidl, void* bind_context,
                               REFIID riid, void** object) = 0;
  virtual HRESULT BindToStorage(LPCITEMIDLIST pidl, void* bind_context,
                                REFIID riid, void** object) = 0;
  // The order in the low 16 bits, read as a signed number.
  virtual HRESULT CompareIDs(LPARAM column, LPCITEMIDLIST pidl1,
                             LPCITEMIDLIST pidl2) = 0;
  virtual HRESULT CreateViewObject(HWND owner, REFIID riid, void** object) = 0;
  virtual HRESULT GetAttributesOf(UINT count, LPCITEMIDLIST* items,
                                  ULONG* attributes) = 0;
  virtual HRESULT GetUIObjectOf(HWND owner, UINT count, LPCITEMIDLIST* items,
                                REFIID riid, UINT* reserved, void** object) = 0;
  virtual HRESULT GetDisplayNameOf(LPCITEMIDLIST pidl, DWORD flags,
                                   STRRET* name) = 0;
  virtual HRESULT SetNameOf(HWND owner, LPCITEMIDLIST pidl, LPCWSTR name,
                            DWORD flags, LPITEMIDLIST* new_pidl) = 0;

 protected:
  ~IShellFolder() = default;
};

HRESULT SHGetDesktopFolder(IShellFolder** folder);
// CSIDL_DESKTOP: the empty list; CSIDL_DRIVES: the computer folder. Other
// ids fail.
HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, LPITEMIDLIST* pidl);
HRESULT SHGetFolderLocation(HWND owner, int csidl, HANDLE token, DWORD flags,
                            LPITEMIDLIST* pidl);

// The file-system path of an absolute list, any length; nothing for the
// desktop and the computer folder.
std::optional<std::string> SHGetPathFromIDList(LPCITEMIDLIST pidl);
// Into a buffer of MAX_PATH units: FALSE and an empty buffer for items
// without a path and for paths that do not fit.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR path);
BOOL SHGetPathFromIDListW(LPCITEMIDLIST pidl, LPWSTR path);

// Item-id list helpers over the task allocator.
UINT ILGetSize(LPCITEMIDLIST pidl);  // terminator included
LPITEMIDLIST ILClone(LPCITEMIDLIST pidl);
LPITEMIDLIST ILCombine(LPCITEMIDLIST first, LPCITEMIDLIST second);
void ILFree(LPITEMIDLIST pidl);

// A STRRET as UTF-16 (freeing a WSTR answer), empty when it holds nothing.
std::u16string StrRetToString(STRRET& name, LPCITEMIDLIST pidl);

BOOL IsBadReadPtr(const void* p, UINT_PTR size);

// What an absolute list names, as the icons, names and item menus of the
// shell see it.
struct ShellItem {
  enum Kind { kDesktop, kComputer, kHome, kRoot, kVolume, kFolder, kFile };
  Kind kind = kDesktop;
  bool link = false;
  std::string path;  // file-system path; empty for the desktop and computer
  std::u16string name;
  ULONG attributes = 0;  // of the mask asked for
};
// Without `names`, the path and the name are left empty (what an icon
// needs costs no string).
std::optional<ShellItem> DescribeIDList(LPCITEMIDLIST absolute,
                                        ULONG attribute_mask = 0,
                                        bool names = true);

}  // namespace qs
