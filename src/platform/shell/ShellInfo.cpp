#include "platform/shell/ShellInfo.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/FileApi.h"
#include "platform/gdi/Artwork.h"
#include "platform/gdi/WinGdi.h"
#include "platform/user/Platform.h"

namespace qs {
namespace {

// A straight-alpha BGRA pixel.
constexpr uint32_t Px(int r, int g, int b) {
  return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// The overlays sit in the lower left quarter of an s x s image, as a badge
// over the item's own icon: a white square with a black arrow pointing up
// and right for links, a small blue hand-like tab for shared items.
HICON OverlayIcon(int s, bool link) {
  std::vector<uint32_t> px(size_t(s * s), 0);
  int b = std::max(7, s / 2 - 1);  // badge size
  int top = s - b;
  auto put = [&](int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < s && y < s) px[size_t(y * s + x)] = c;
  };
  for (int y = 0; y < b; ++y)
    for (int x = 0; x < b; ++x) {
      bool edge = x == 0 || y == 0 || x == b - 1 || y == b - 1;
      put(x, top + y,
          link ? (edge ? Px(0, 0, 0) : Px(255, 255, 255))
               : (edge ? Px(0, 40, 120) : Px(90, 150, 230)));
    }
  if (link) {
    // The shaft from the lower left to the upper right, and the head.
    for (int i = 2; i < b - 2; ++i) put(i, top + b - 1 - i, Px(0, 0, 0));
    for (int i = 2; i < b - 2; ++i) {
      put(b - 3, top + i, Px(0, 0, 0));
      put(b - 1 - i, top + 2, Px(0, 0, 0));
    }
  }
  return CreateIconFromPixels(s, s, px.data(), POINT{0, 0}, true);
}

HIMAGELIST BuildList(int s) {
  HIMAGELIST list = ImageList_Create(s, s, ILC_COLOR32 | ILC_MASK, 8, 4);
  if (!list) return nullptr;
  // In the order of SystemImage.
  const char16_t* names[] = {u"QS_FILE",  u"QS_FOLDER",    u"QS_FOLDEROPEN",
                             u"QS_DRIVE", u"QS_REMOVABLE", u"QS_COMPUTER"};
  for (const char16_t* n : names) {
    auto icon = static_cast<HICON>(LoadImageW(nullptr, n, IMAGE_ICON, s, s, 0));
    ImageList_AddIcon(list, icon);
    DestroyIcon(icon);
  }
  for (bool link : {false, true}) {
    HICON icon = OverlayIcon(s, link);
    ImageList_AddIcon(list, icon);
    DestroyIcon(icon);
  }
  ImageList_SetOverlayImage(list, kImageSharedOverlay, kOverlayShared);
  ImageList_SetOverlayImage(list, kImageLinkOverlay, kOverlayLink);
  return list;
}

// What a path names without reading the disk.
ShellItem FromAttributes(std::string_view path, DWORD attributes) {
  ShellItem item;
  item.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ShellItem::kFolder
                                                      : ShellItem::kFile;
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  item.path = std::string(path);
  size_t slash = path.rfind('/');
  item.name = Utf8ToUtf16(slash == std::string_view::npos || path.size() == 1
                              ? path
                              : path.substr(slash + 1));
  item.attributes = SFGAO_FILESYSTEM;
  if (item.kind == ShellItem::kFolder) item.attributes |= SFGAO_FOLDER;
  return item;
}

int ImageOf(const ShellItem& item, bool open) {
  switch (item.kind) {
    case ShellItem::kDesktop:
    case ShellItem::kComputer:
      return kImageComputer;
    case ShellItem::kRoot:
      return kImageDrive;
    case ShellItem::kVolume:
      return kImageRemovable;
    case ShellItem::kHome:
    case ShellItem::kFolder:
      return open ? kImageFolderOpen : kImageFolder;
    case ShellItem::kFile:
      return kImageFile;
  }
  return kImageFile;
}

constexpr ULONG kAllAttributes = 0xFFFFFFFF & ~SFGAO_VALIDATE;

std::optional<ShellItem> Find(LPCITEMIDLIST pidl, std::u16string_view path,
                              DWORD attributes, UINT flags, ULONG mask) {
  // Icons and attributes need no name: the tree asks them of every item a
  // folder shows.
  if (flags & SHGFI_PIDL)
    return DescribeIDList(pidl, mask, flags & SHGFI_DISPLAYNAME);
  if (path.empty()) return std::nullopt;
  if (flags & SHGFI_USEFILEATTRIBUTES)
    return FromAttributes(Utf16ToUtf8(path), attributes);
  ComPtr<IShellFolder> desktop;
  if (FAILED(SHGetDesktopFolder(desktop.put()))) return std::nullopt;
  std::u16string z(path);
  LPITEMIDLIST parsed = nullptr;
  if (desktop->ParseDisplayName(nullptr, nullptr, z.c_str(), nullptr, &parsed,
                                nullptr) != S_OK)
    return std::nullopt;
  auto item = DescribeIDList(parsed, mask);
  ILFree(parsed);
  return item;
}

// Fills what both character sets share; the name is left to the caller.
DWORD_PTR Fill(const ShellItem& item, UINT flags, HICON* icon, int* image,
               DWORD* attributes) {
  bool small = flags & SHGFI_SMALLICON;
  int index = ImageOf(item, flags & SHGFI_OPENICON);
  bool show_link = item.link || (item.attributes & SFGAO_LINK);
  if (flags & SHGFI_ICON) {
    UINT style = ILD_NORMAL;
    if (show_link && (flags & (SHGFI_LINKOVERLAY | SHGFI_ADDOVERLAYS)))
      style |= INDEXTOOVERLAYMASK(kOverlayLink);
    *icon = ImageList_GetIcon(SystemImageList(small), index, style);
  }
  if (flags & SHGFI_ATTRIBUTES) *attributes = item.attributes;
  if (flags & SHGFI_SYSICONINDEX) {
    *image = index;
    if ((flags & SHGFI_OVERLAYINDEX) && show_link) *image |= kOverlayLink << 24;
    return reinterpret_cast<DWORD_PTR>(SystemImageList(small));
  }
  return 1;
}

template <class Info>
DWORD_PTR GetInfo(std::u16string_view path, LPCITEMIDLIST pidl,
                  DWORD file_attributes, Info* info, UINT size, UINT flags) {
  if (info && size < sizeof(Info)) return 0;
  bool wants_info = flags & (SHGFI_ICON | SHGFI_DISPLAYNAME | SHGFI_ATTRIBUTES |
                             SHGFI_SYSICONINDEX | SHGFI_TYPENAME);
  if (!info &&
      (flags & ~(SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON |
                 SHGFI_PIDL | SHGFI_USEFILEATTRIBUTES | SHGFI_SHELLICONSIZE)))
    return 0;
  // Attributes only when asked for: the subfolder bit reads the folder.
  ULONG mask = (flags & SHGFI_ATTRIBUTES) ? kAllAttributes : SFGAO_LINK;
  if (info && (flags & SHGFI_ATTRIBUTES) && (flags & SHGFI_ATTR_SPECIFIED))
    mask = info->dwAttributes & kAllAttributes;
  auto item = Find(pidl, path, file_attributes, flags, mask);
  if (!item) return 0;
  if (!wants_info) return 1;
  Info scratch;
  Info& out = info ? *info : scratch;
  DWORD_PTR result =
      Fill(*item, flags, &out.hIcon, &out.iIcon, &out.dwAttributes);
  if (flags & SHGFI_DISPLAYNAME) {
    using C = std::remove_extent_t<decltype(out.szDisplayName)>;
    std::basic_string<C> name;
    if constexpr (sizeof(C) == 1)
      name = Utf16ToUtf8(item->name);
    else
      name = item->name;
    // A name is one path component (at most 255 bytes), so it always fits.
    size_t n = std::min(name.size(), std::size(out.szDisplayName) - 1);
    std::copy_n(name.begin(), n, out.szDisplayName);
    out.szDisplayName[n] = 0;
  }
  if (flags & SHGFI_TYPENAME) out.szTypeName[0] = 0;
  return result;
}

struct SystemLists {
  std::mutex mu;
  uint64_t serial = 0;
  HIMAGELIST small = nullptr;
  HIMAGELIST large = nullptr;
};

}  // namespace

HIMAGELIST SystemImageList(bool small) {
  Platform* p = Platform::Current();
  if (!p) return nullptr;
  // One pair per display: a new Platform (each test makes its own) gets new
  // lists, and the old handles went with the old one.
  static SystemLists lists;
  std::lock_guard lock(lists.mu);
  if (lists.serial != p->serial()) {
    lists.serial = p->serial();
    lists.small = BuildList(16);
    lists.large = BuildList(32);
  }
  return small ? lists.small : lists.large;
}

DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info,
                         UINT size, UINT flags) {
  if (!path) return 0;
  if (flags & SHGFI_PIDL)
    return GetInfo({}, reinterpret_cast<LPCITEMIDLIST>(path), attributes, info,
                   size, flags);
  return GetInfo(path, nullptr, attributes, info, size, flags);
}

DWORD_PTR SHGetFileInfoA(LPCSTR path, DWORD attributes, SHFILEINFOA* info,
                         UINT size, UINT flags) {
  if (!path) return 0;
  if (flags & SHGFI_PIDL)
    return GetInfo({}, reinterpret_cast<LPCITEMIDLIST>(path), attributes, info,
                   size, flags);
  return GetInfo(Utf8ToUtf16(path), nullptr, attributes, info, size, flags);
}

}  // namespace qs
