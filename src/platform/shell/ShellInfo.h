// File information of the shell: the system image lists (small 16 x 16 and
// large 32 x 32, one pair per display) with their icons for files, folders,
// open folders, drives, removable drives and the computer, and the overlay
// images 1 (shared) and 2 (link); item names and attributes.
#pragma once

#include "platform/core/Records.h"
#include "platform/shell/ShellFolder.h"

namespace qs {

inline constexpr UINT SHGFI_LARGEICON = 0x0;
inline constexpr UINT SHGFI_SMALLICON = 0x1;
inline constexpr UINT SHGFI_OPENICON = 0x2;
inline constexpr UINT SHGFI_SHELLICONSIZE = 0x4;
inline constexpr UINT SHGFI_PIDL = 0x8;
inline constexpr UINT SHGFI_USEFILEATTRIBUTES = 0x10;
inline constexpr UINT SHGFI_ADDOVERLAYS = 0x20;
inline constexpr UINT SHGFI_OVERLAYINDEX = 0x40;
inline constexpr UINT SHGFI_ICON = 0x100;
inline constexpr UINT SHGFI_DISPLAYNAME = 0x200;
inline constexpr UINT SHGFI_TYPENAME = 0x400;
inline constexpr UINT SHGFI_ATTRIBUTES = 0x800;
inline constexpr UINT SHGFI_SYSICONINDEX = 0x4000;
inline constexpr UINT SHGFI_LINKOVERLAY = 0x8000;
inline constexpr UINT SHGFI_SELECTED = 0x10000;
inline constexpr UINT SHGFI_ATTR_SPECIFIED = 0x20000;

struct SHFILEINFOW {
  HICON hIcon = nullptr;
  int iIcon = 0;
  DWORD dwAttributes = 0;
  char16_t szDisplayName[MAX_PATH] = {};
  char16_t szTypeName[80] = {};
};

// The images of the system lists, in this order, and their overlays.
enum SystemImage : int {
  kImageFile = 0,
  kImageFolder,
  kImageFolderOpen,
  kImageDrive,
  kImageRemovable,
  kImageComputer,
  kImageSharedOverlay,
  kImageLinkOverlay,
};
inline constexpr int kOverlayShared = 1;
inline constexpr int kOverlayLink = 2;

// `path` is a path (UTF-8 for the A call), or with SHGFI_PIDL an absolute
// item-id list. With SHGFI_SYSICONINDEX the answer is the system image list
// (small with SHGFI_SMALLICON) and iIcon the item's image (with
// SHGFI_OVERLAYINDEX its overlay in the top byte); otherwise non-zero on
// success. SHGFI_ICON gives an icon the caller destroys (SHGFI_LINKOVERLAY
// or SHGFI_ADDOVERLAYS draw the link arrow on links), SHGFI_DISPLAYNAME the
// name the shell shows, SHGFI_ATTRIBUTES the SFGAO_ bits (those of
// dwAttributes with SHGFI_ATTR_SPECIFIED). SHGFI_USEFILEATTRIBUTES takes the
// kind from `attributes` (FILE_ATTRIBUTE_DIRECTORY) without touching the
// disk. 0 for a path that does not exist.
DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info,
                         UINT size, UINT flags);
DWORD_PTR SHGetFileInfoA(LPCSTR path, DWORD attributes, SHFILEINFOA* info,
                         UINT size, UINT flags);

// The system image list of this display (small: 16 x 16, else 32 x 32).
// The shell owns it: never destroy it.
HIMAGELIST SystemImageList(bool small);

}  // namespace qs
