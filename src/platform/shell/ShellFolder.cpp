/*
 * Shows the file system as a tree of shell folders: the desktop, the computer, then home, root and
 * volumes, then directory entries. An item is a small run of bytes, and a list of them names a
 * place relative to a folder. ShellFolder makes lists by parsing paths or reading directories into
 * a Listing, which EnumIDList hands out; questions about paths, names and attributes go back
 * through Resolve, which walks the list from the folder's Place. Lists made by Allocate belong to
 * the caller, while those lent in place belong to the listing. The free functions at the end take
 * lists seen from the desktop.
 */
#include "platform/shell/ShellFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/Mounts.h"
#include "platform/shell/ContextMenu.h"
#include "platform/user/Platform.h"

namespace qs {
namespace {

// Stored as the third byte of an item. IsOurItem takes the first and last values as its bounds,
// and CompareItems sorts by them, so home comes before root and root before the volumes.
enum Kind : BYTE {
  kComputer = 1,
  kHome = 2,
  kRoot = 3,
  kVolume = 4,
  kEntry = 5
};
// Taken when the item is packed and not refreshed later. A link to a folder carries kFolder |
// kLink, that is 3; items other than entries are packed with 0.
enum Flag : BYTE { kFolder = 1, kLink = 2, kHidden = 4 };

// One item as decoded from its id.
struct Item {
  Kind kind;
  BYTE flags;
  // Points into the list the item was decoded from, so it lives no longer than that list. It is a
  // bare name for an entry, an absolute path for home, root or a volume, and empty for the
  // computer.
  std::string_view text;
};

// A packed item id, without the list's terminator.
std::string PackItem(Kind kind, BYTE flags, std::string_view text) {
  // Two bytes of size, one of kind, one of flags, the text and a closing zero. The size counts
  // itself: "usr" gives 2 + 2 + 3 + 1 = 8.
  size_t cb = 2 + 2 + text.size() + 1;
  std::string out(cb, '\0');
  out[0] = char(cb & 0xFF);
  out[1] = char(cb >> 8);
  out[2] = char(kind);
  out[3] = char(flags);
  if (!text.empty()) std::memcpy(out.data() + 4, text.data(), text.size());
  return out;
}

// Low byte first, read a byte at a time because an item may start at an odd offset. Zero is the
// terminator of the list.
WORD ItemSize(const BYTE* p) { return WORD(p[0] | p[1] << 8); }

// Five bytes are the four of the header and the closing zero, with no text. The size is tested
// first so that the other reads stay inside the item; the closing zero lets the text be lent as a
// C string.
bool IsOurItem(const BYTE* p, WORD cb) {
  return cb >= 5 && p[2] >= kComputer && p[2] <= kEntry && p[cb - 1] == 0;
}

// Call it only after IsOurItem has passed: with a size below 5 the text length would wrap round to
// a huge number.
Item ItemOf(const BYTE* p) {
  return {
      Kind(p[2]), p[3],
      std::string_view(reinterpret_cast<const char*>(p + 4), ItemSize(p) - 5)};
}

// The number of items of a list; nothing when one is not ours.
std::optional<size_t> CountItems(LPCITEMIDLIST pidl) {
  if (!pidl) return std::nullopt;
  size_t n = 0;
  const BYTE* p = reinterpret_cast<const BYTE*>(pidl);
  // Checks the form of each item, not whether it may stand where it does, which is Resolve's task.
  // An empty list counts 0, which differs from nothing.
  for (WORD cb; (cb = ItemSize(p)) != 0; p += cb, ++n)
    if (!IsOurItem(p, cb)) return std::nullopt;
  return n;
}

// Adds the two zero bytes that end a list, so `packed` must come without them; empty input gives
// the empty list. Null when memory runs out. The caller frees the result with ILFree.
LPITEMIDLIST Allocate(std::string_view packed) {
  auto* p = static_cast<BYTE*>(CoTaskMemAlloc(packed.size() + 2));
  if (!p) return nullptr;
  if (!packed.empty()) std::memcpy(p, packed.data(), packed.size());
  p[packed.size()] = p[packed.size() + 1] = 0;
  return reinterpret_cast<LPITEMIDLIST>(p);
}

// Adds a slash only where one is missing, so "/" and "usr" give "/usr".
std::string Join(const std::string& folder, std::string_view name) {
  std::string out = folder;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// HOME counts only when it is absolute; then the user database is asked, and "/" is the last
// resort.
std::string HomePath() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') {
    std::string h = home;
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    return h;
  }
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// Asks the display backend when there is one and reads the mounts directly otherwise, so folders
// also work without a display. The list is fetched anew on each call.
std::vector<std::string> Volumes() {
  if (Platform* p = Platform::Current()) return p->backend().Volumes();
  return ReadBrowsableVolumes();
}

// A missing name and a non-folder in the middle of a path both become "file not found"; errors
// without a case of their own become E_FAIL.
HRESULT FromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case EACCES:
    case EPERM:
      return E_ACCESSDENIED;
    case ENOMEM:
      return E_OUTOFMEMORY;
    default:
      return E_FAIL;
  }
}

// The flags of the entry `name` at `path`, read with lstat (and stat through
// a link, to tell a link to a folder); nothing when it does not exist.
std::optional<BYTE> EntryFlags(const std::string& path, std::string_view name,
                               int* error = nullptr) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (error) *error = errno;
    return std::nullopt;
  }
  BYTE flags = 0;
  if (S_ISLNK(st.st_mode)) {
    flags |= kLink;
    struct stat target;
    // A dangling link fails this stat and keeps only kLink, so it is treated as a file.
    if (stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
      flags |= kFolder;
  } else if (S_ISDIR(st.st_mode)) {
    flags |= kFolder;
  }
  if (!name.empty() && name[0] == '.') flags |= kHidden;
  return flags;
}

// Whether a folder holds a subfolder a default listing shows (hidden ones
// not counted); stops at the first.
// Asked of every folder a listing shows, so read with a small buffer on
// the stack rather than through a stream that stats and allocates.
bool HasSubfolder(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened counts as having no subfolder.
  if (fd < 0) return false;
  // The records are read in place through a dirent64 pointer, so the buffer needs that type's
  // alignment.
  alignas(dirent64) char buffer[2048];
  bool found = false;
  ssize_t n;
  while (!found && (n = getdents64(fd, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < n && !found;) {
      auto* e = reinterpret_cast<dirent64*>(buffer + at);
      at += e->d_reclen;
      // The leading dot rules out "." and ".." together with the hidden names.
      if (e->d_name[0] == '.') continue;
      // The type in the record spares a stat for ordinary entries. Links, and entries whose type
      // the file system does not tell, are followed to their target, so a link to a folder counts.
      if (e->d_type == DT_DIR) {
        found = true;
      } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        struct stat st;
        found = fstatat(fd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
      }
    }
  }
  close(fd);
  return found;
}

// Where a folder object stands.
struct Place {
  // The default is the desktop, so Place{} stands for the top of the tree.
  enum { kDesktop, kComputerFolder, kFileSystem } kind = kDesktop;
  std::string path;  // for kFileSystem
};

// What a relative list names, seen from `from`.
struct Resolved {
  // Its text points into the resolved list, which must outlive this result.
  Item last{};
  size_t last_at = 0;  // where the last item starts in the list
  std::string path;    // file-system path of the item, empty for the computer
  // True for a list without items, which names the folder it is seen from.
  bool empty = true;
};

// Walks a list seen from `from`, item by item in place: nothing when an
// item is not ours or cannot stand where it is. The path is built only
// when asked for: names, icons and most attributes need none, and they are
// asked for every item a large folder shows.
std::optional<Resolved> Resolve(const Place& from, LPCITEMIDLIST pidl,
                                bool with_path = true) {
  if (!pidl) return std::nullopt;
  Resolved r;
  auto kind = from.kind;
  std::string path;
  if (with_path && kind == Place::kFileSystem) path = from.path;
  const BYTE* start = reinterpret_cast<const BYTE*>(pidl);
  const BYTE* p = start;
  for (WORD cb; (cb = ItemSize(p)) != 0; p += cb) {
    if (!IsOurItem(p, cb)) return std::nullopt;
    Item item = ItemOf(p);
    r.last = item;
    r.last_at = size_t(p - start);
    r.empty = false;
    // `kind` is where the walk stands, and each item is judged by it and moves it down a level;
    // once in the file system it stays there. From the desktop, computer, volume "/media/usb" and
    // entry "a" give first no path, then "/media/usb", then "/media/usb/a".
    switch (kind) {
      case Place::kDesktop:
        if (item.kind != kComputer) return std::nullopt;
        kind = Place::kComputerFolder;
        path.clear();
        break;
      case Place::kComputerFolder:
        if (item.kind != kHome && item.kind != kRoot && item.kind != kVolume)
          return std::nullopt;
        // These items carry a whole path, which starts the result rather than extending it, so it
        // has to be absolute.
        if (item.text.empty() || item.text[0] != '/') return std::nullopt;
        kind = Place::kFileSystem;
        if (with_path) path.assign(item.text);
        break;
      case Place::kFileSystem:
        // An entry is exactly one name below the folder reached so far. A slash, "." or ".." would
        // make the joined path name some other place.
        if (item.kind != kEntry || item.text.empty() ||
            item.text.find('/') != std::string_view::npos || item.text == "." ||
            item.text == "..")
          return std::nullopt;
        if (with_path) {
          if (path.empty() || path.back() != '/') path += '/';
          path += item.text;
        }
        break;
    }
  }
  // An empty list gets no path, even when `from` has one.
  if (!r.empty) r.path = std::move(path);
  return r;
}

// Places above the entries are folders by kind, whatever their flags; an entry is one by its
// packed flag, so a link to a folder passes.
bool IsFolder(const Item& item) {
  return item.kind != kEntry || (item.flags & kFolder);
}

std::u16string DisplayName(const Item& item) {
  switch (item.kind) {
    case kComputer:
      return u"我的电脑";
    case kHome:
      return u"主文件夹";
    case kRoot:
      return u"文件系统";
    case kVolume: {
      std::string_view t = item.text;
      // The last part of the mount path: "/media/usb" shows as "usb". Without a slash, npos + 1
      // wraps to 0 and the whole text is kept.
      return Utf8ToUtf16(t.substr(t.rfind('/') + 1));
    }
    default:
      return Utf8ToUtf16(item.text);
  }
}

// `path` is used only for the subfolder bit of an entry, so it may be empty when `mask` lacks that
// bit.
ULONG Attributes(const Item& item, const std::string& path, ULONG mask) {
  ULONG a = 0;
  switch (item.kind) {
    case kComputer:
      a = SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_HASSUBFOLDER |
          SFGAO_HASPROPSHEET;
      break;
    case kHome:
    case kRoot:
    case kVolume:
      // Answered without touching the volume, which may be a dead mount.
      a = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR |
          SFGAO_HASSUBFOLDER | SFGAO_HASPROPSHEET | SFGAO_DROPTARGET |
          SFGAO_CANLINK;
      if (item.kind == kVolume) a |= SFGAO_REMOVABLE;
      break;
    default:
      a = SFGAO_FILESYSTEM | SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANLINK |
          SFGAO_CANRENAME | SFGAO_CANDELETE | SFGAO_HASPROPSHEET;
      if (item.flags & kLink) a |= SFGAO_LINK;
      if (item.flags & kHidden) a |= SFGAO_HIDDEN;
      if (item.flags & kFolder) {
        a |= SFGAO_FOLDER | SFGAO_DROPTARGET;
        // This opens and reads the folder, so it is done only when the bit is asked for.
        if ((mask & SFGAO_HASSUBFOLDER) && HasSubfolder(path))
          a |= SFGAO_HASSUBFOLDER;
      }
      break;
  }
  return a & mask;
}

// Splits an absolute or relative path into its names, dropping empty ones
// and "."; ".." is refused (paths are never resolved).
std::optional<std::vector<std::string>> SplitPath(std::string_view path) {
  std::vector<std::string> names;
  size_t i = 0;
  // With no slash left, `j` is the end and `i` passes it, which ends the loop. "/usr//lib/" gives
  // "usr" and "lib"; "/" gives no names at all.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view n = path.substr(i, j - i);
    if (n == "..") return std::nullopt;
    if (!n.empty() && n != ".") names.emplace_back(n);
    i = j + 1;
  }
  return names;
}

// Orders names without regard to ASCII case, other bytes by their unsigned value, and a name
// before a longer one it begins: "ab" before "Abc".
int CompareNames(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Names that differ only in case still need a fixed order: "A" comes before "a", and 0 is left
  // for identical bytes.
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

// Sorts by kind, then folders before files, then by name. The link and hidden flags play no part.
int CompareItems(const Item& a, const Item& b) {
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  if (a.kind == kEntry) {
    bool fa = a.flags & kFolder, fb = b.flags & kFolder;
    if (fa != fb) return fa ? -1 : 1;
  }
  return CompareNames(a.text, b.text);
}

// Puts the order in the low 16 bits of a success code: -1 becomes 0x0000FFFF, which still counts
// as success and reads as -1 again when taken as a signed 16-bit number.
HRESULT ShortResult(int order) {
  return MAKE_HRESULT(0, 0, WORD(int16_t(order)));
}

// The items of one listing, each a one-item list with its terminator,
// packed end to end in one buffer: a folder of many entries costs a few
// growing allocations rather than one for each.
class Listing {
 public:
  void Add(Kind kind, BYTE flags, std::string_view text) {
    // The same layout as PackItem writes, so a change to one must be made to the other.
    size_t cb = 2 + 2 + text.size() + 1;
    size_t at = bytes_.size();
    bytes_.resize(at + cb + 2);  // zero-filled: name end and terminator
    char* p = bytes_.data() + at;
    p[0] = char(cb & 0xFF);
    p[1] = char(cb >> 8);
    p[2] = char(kind);
    p[3] = char(flags);
    if (!text.empty()) std::memcpy(p + 4, text.data(), text.size());
    starts_.push_back(at);
  }
  size_t size() const { return starts_.size(); }
  // The pointer goes into the buffer, which a later Add may move, so lists are lent only once the
  // listing is complete.
  LPCITEMIDLIST At(size_t i) const {
    return reinterpret_cast<LPCITEMIDLIST>(bytes_.data() + starts_[i]);
  }
  // The item's bytes without its terminator, since Allocate adds one.
  std::string_view Item(size_t i) const {
    const BYTE* p = reinterpret_cast<const BYTE*>(bytes_.data() + starts_[i]);
    return {reinterpret_cast<const char*>(p), ItemSize(p)};
  }

 private:
  std::string bytes_;
  // Offsets rather than pointers, because the buffer moves as it grows.
  std::vector<size_t> starts_;
};

// A cursor over a finished listing. Clones share the listing, which is const from here on, and
// keep their own position; a change in the directory after it was read does not show.
class EnumIDList final : public TComObject<IEnumIDList, IEnumIDListInPlace> {
 public:
  explicit EnumIDList(std::shared_ptr<const Listing> items)
      : items_(std::move(items)) {}

  HRESULT Next(ULONG count, LPITEMIDLIST* out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    ULONG n = 0;
    while (n < count && next_ < items_->size()) {
      out[n] = Allocate(items_->Item(next_));
      // The cursor has not moved past the item that could not be allocated, so a later call tries
      // it again. The caller owns the `n` copies already made.
      if (!out[n]) break;
      ++n;
      ++next_;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  // Lends pointers into the listing instead of copies: they must not be freed, and they hold only
  // while an enumerator sharing the listing is alive.
  HRESULT NextInPlace(ULONG count, LPCITEMIDLIST* out,
                      ULONG* fetched) override {
    if (!out) return E_POINTER;
    ULONG n = 0;
    for (; n < count && next_ < items_->size(); ++n)
      out[n] = items_->At(next_++);
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    size_t left = items_->size() - next_;
    // Stops at the end: with 2 items left, skipping 5 moves by 2 and returns S_FALSE.
    next_ += std::min<size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumIDList** copy) override {
    if (!copy) return E_POINTER;
    auto* c = new EnumIDList(items_);
    c->next_ = next_;
    *copy = c;
    return S_OK;
  }

 private:
  std::shared_ptr<const Listing> items_;
  size_t next_ = 0;
};

// The bytes of each directory read: the kernel's cost per entry falls as
// its reads grow, up to about this size.
constexpr size_t kDirectoryRead = 256 * 1024;

// Reads the entries of the folder at `path` into `items` (folders, other
// entries, hidden ones as asked); links are told apart with a look at
// their targets, other entries by the type the listing gives.
HRESULT ListFolder(const std::string& path, bool folders, bool files,
                   bool hidden, Listing& items) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failing to open the folder is the one failure reported to the caller through the result.
  if (fd < 0) return FromErrno(errno);
  std::unique_ptr<char[]> buffer(new char[kDirectoryRead]);
  ssize_t n;
  // A read failing halfway ends the listing with what came, as a reader
  // of the folder would see it.
  while ((n = getdents64(fd, buffer.get(), kDirectoryRead)) > 0) {
    for (ssize_t at = 0; at < n;) {
      auto* e = reinterpret_cast<dirent64*>(buffer.get() + at);
      at += e->d_reclen;
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      BYTE f = name[0] == '.' ? kHidden : 0;
      // Unwanted hidden names are dropped before any stat is spent on them.
      if ((f & kHidden) && !hidden) continue;
      if (e->d_type == DT_DIR) {
        f |= kFolder;
      } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        struct stat st;
        // The first look does not follow a link, to learn whether the entry is one; the second,
        // below, reuses `st` for the target.
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
          continue;  // gone meanwhile
        if (S_ISLNK(st.st_mode)) {
          f |= kLink;
          if (fstatat(fd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode))
            f |= kFolder;
        } else if (S_ISDIR(st.st_mode)) {
          f |= kFolder;
        }
      }
      // A link to a folder is listed with the folders, a dangling link with the files.
      if ((f & kFolder) ? folders : files) items.Add(kEntry, f, name);
    }
  }
  close(fd);
  return S_OK;
}

// The copy goes to whoever receives `out`, to be freed with CoTaskMemFree as StrRetToString does.
// `out` is left untouched when memory runs out.
HRESULT WideResult(std::u16string_view text, STRRET* out) {
  auto* w = static_cast<char16_t*>(
      CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
  if (!w) return E_OUTOFMEMORY;
  std::copy(text.begin(), text.end(), w);
  w[text.size()] = 0;
  out->uType = STRRET_WSTR;
  out->pOleStr = w;
  return S_OK;
}

// One folder of the tree, fixed by its Place when it is made. The lists its methods take and give
// are relative to that place.
class ShellFolder final : public TComObject<IShellFolder> {
 public:
  explicit ShellFolder(Place place) : place_(std::move(place)) {}

  // First finds where the new list starts, then looks up each remaining name on disk and packs it.
  // `names` holds the full path and `done` how many of its names are already covered: in the
  // folder "/usr", "/usr/lib/x" has `done` = 1 and packs "lib" and "x".
  HRESULT ParseDisplayName(HWND, void*, LPCWSTR name, ULONG* eaten,
                           LPITEMIDLIST* pidl, ULONG* attributes) override {
    if (!pidl || !name) return E_INVALIDARG;
    *pidl = nullptr;
    std::u16string wide(name);
    std::string text = Utf16ToUtf8(wide);
    std::string packed;
    std::string path;
    std::vector<std::string> names;
    size_t done = 0;
    if (place_.kind == Place::kFileSystem) {
      std::string rest = text;
      if (!text.empty() && text[0] == '/') {
        auto mine = SplitPath(place_.path);
        auto full = SplitPath(text);
        if (!mine || !full || full->size() < mine->size() ||
            !std::equal(mine->begin(), mine->end(), full->begin()))
          return E_INVALIDARG;
        names = *full;
        done = mine->size();
      } else {
        auto rel = SplitPath(text);
        auto mine = SplitPath(place_.path);
        if (!rel || !mine) return E_INVALIDARG;
        // The folder's own names go in front, so that the loop below can start at `done` for
        // relative and absolute names alike.
        names = *mine;
        done = names.size();
        names.insert(names.end(), rel->begin(), rel->end());
      }
      path = place_.path;
    } else {
      if (text.empty() || text[0] != '/') return E_INVALIDARG;
      auto full = SplitPath(text);
      if (!full) return E_INVALIDARG;
      names = *full;
      // The deepest place whose folder starts the path.
      struct Candidate {
        Kind kind;
        std::string path;
      };
      std::vector<Candidate> places{{kRoot, "/"}, {kHome, HomePath()}};
      for (auto& v : Volumes()) places.push_back({kVolume, v});
      const Candidate* best = nullptr;
      size_t best_depth = 0;
      for (const auto& c : places) {
        auto parts = SplitPath(c.path);
        if (!parts || parts->size() > names.size() ||
            !std::equal(parts->begin(), parts->end(), names.begin()))
          continue;
        // Root has depth 0, so the first match is taken through `!best`. "/media/usb/a" matches
        // root, then a volume at "/media/usb" with depth 2, which wins; on a tie the earlier place
        // stays.
        if (!best || parts->size() > best_depth) {
          best = &c;
          best_depth = parts->size();
        }
      }
      if (!best) return E_INVALIDARG;
      struct stat st;
      if (stat(best->path.c_str(), &st) != 0) return FromErrno(errno);
      // A list seen from the desktop has to pass through the computer; one seen from the computer
      // folder starts with the place itself.
      if (place_.kind == Place::kDesktop) packed = PackItem(kComputer, 0, {});
      packed += PackItem(best->kind, 0, best->path);
      path = best->path;
      done = best_depth;
    }
    BYTE last_flags = kFolder;
    for (size_t i = done; i < names.size(); ++i) {
      path = Join(path, names[i]);
      int error = 0;
      auto flags = EntryFlags(path, names[i], &error);
      if (!flags) return FromErrno(error);
      // Names before the last must be folders, or links to them; the last may be a file.
      if (i + 1 < names.size() && !(*flags & kFolder))
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
      packed += PackItem(kEntry, *flags, names[i]);
      last_flags = *flags;
    }
    (void)last_flags;
    // The path names this very folder, and there is no item for that.
    if (packed.empty()) return E_INVALIDARG;
    *pidl = Allocate(packed);
    if (!*pidl) return E_OUTOFMEMORY;
    if (eaten) *eaten = ULONG(wide.size());
    // On entry this holds the bits asked for, on return those that apply.
    if (attributes) {
      auto r = Resolve(place_, *pidl);
      *attributes = Attributes(r->last, r->path, *attributes);
    }
    return S_OK;
  }

  HRESULT EnumObjects(HWND, DWORD flags, IEnumIDList** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The whole folder is read before the enumerator is made, so a folder that cannot be opened
    // fails here and not in Next.
    auto items = std::make_shared<Listing>();
    bool folders = flags & SHCONTF_FOLDERS;
    bool files = flags & SHCONTF_NONFOLDERS;
    bool hidden = flags & SHCONTF_INCLUDEHIDDEN;
    switch (place_.kind) {
      case Place::kDesktop:
        // The computer, like the places inside it, counts as a folder, so asking for files alone
        // gives an empty listing here.
        if (folders) items->Add(kComputer, 0, {});
        break;
      case Place::kComputerFolder:
        if (folders) {
          items->Add(kHome, 0, HomePath());
          items->Add(kRoot, 0, "/");
          for (auto& v : Volumes()) items->Add(kVolume, 0, v);
        }
        break;
      case Place::kFileSystem:
        if (HRESULT hr =
                ListFolder(place_.path, folders, files, hidden, *items);
            FAILED(hr))
          return hr;
        break;
    }
    *out = new EnumIDList(std::move(items));
    return S_OK;
  }

  HRESULT BindToObject(LPCITEMIDLIST pidl, void*, REFIID riid,
                       void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    auto r = Resolve(place_, pidl);
    // Nothing is read from disk here: the packed flag decides, and a folder that has gone since is
    // noticed when it is listed.
    if (!r || r->empty || !IsFolder(r->last)) return E_INVALIDARG;
    Place p = r->last.kind == kComputer ? Place{Place::kComputerFolder, {}}
                                        : Place{Place::kFileSystem, r->path};
    ComPtr<ShellFolder> folder(new ShellFolder(std::move(p)));
    return folder->QueryInterface(riid, object);
  }

  HRESULT BindToStorage(LPCITEMIDLIST, void*, REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOTIMPL;
  }

  HRESULT CompareIDs(LPARAM column, LPCITEMIDLIST pidl1,
                     LPCITEMIDLIST pidl2) override {
    // The low 16 bits hold the column to compare by, and only column 0, the name, exists.
    if ((column & 0xFFFF) != 0) return E_INVALIDARG;
    // Sorting a folder calls this for every pair: the lists are walked in
    // place, nothing allocated.
    auto na = CountItems(pidl1), nb = CountItems(pidl2);
    if (!na || !nb) return E_INVALIDARG;
    const BYTE* p = reinterpret_cast<const BYTE*>(pidl1);
    const BYTE* q = reinterpret_cast<const BYTE*>(pidl2);
    for (size_t i = 0, n = std::min(*na, *nb); i < n; ++i) {
      if (int c = CompareItems(ItemOf(p), ItemOf(q))) return ShortResult(c);
      p += ItemSize(p);
      q += ItemSize(q);
    }
    // When the common items are equal the shorter list comes first, so a parent sorts before its
    // children.
    return ShortResult(*na == *nb ? 0 : *na < *nb ? -1 : 1);
  }

  HRESULT CreateViewObject(HWND, REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOTIMPL;
  }

  HRESULT GetAttributesOf(UINT count, LPCITEMIDLIST* pidls,
                          ULONG* attributes) override {
    if (!attributes) return E_POINTER;
    if (count == 0) return S_OK;
    if (!pidls) return E_POINTER;
    // Starts from the bits asked for and keeps those that hold for each item. It is gathered apart
    // because `*attributes` is still read as the mask on every round.
    ULONG all = *attributes;
    // Only the subfolder bit and validation look at the disk.
    bool with_path = *attributes & (SFGAO_HASSUBFOLDER | SFGAO_VALIDATE);
    for (UINT i = 0; i < count; ++i) {
      auto r = Resolve(place_, pidls[i], with_path);
      if (!r || r->empty) return E_INVALIDARG;
      if ((*attributes & SFGAO_VALIDATE) && !r->path.empty()) {
        struct stat st;
        // Uses lstat, so a dangling link still counts as present.
        if (lstat(r->path.c_str(), &st) != 0) return FromErrno(errno);
      }
      all &= Attributes(r->last, r->path, *attributes);
    }
    *attributes = all;
    return S_OK;
  }

  HRESULT GetUIObjectOf(HWND owner, UINT count, LPCITEMIDLIST* pidls,
                        REFIID riid, UINT* reserved, void** object) override;

  HRESULT GetDisplayNameOf(LPCITEMIDLIST pidl, DWORD flags,
                           STRRET* name) override {
    if (!name) return E_POINTER;
    bool for_parsing = (flags & SHGDN_FORPARSING) && !(flags & SHGDN_INFOLDER);
    auto r = Resolve(place_, pidl, for_parsing);
    if (!r || r->empty) return E_INVALIDARG;
    // The computer has no path and falls through to its display name, even for parsing.
    if (for_parsing && !r->path.empty())
      return WideResult(Utf8ToUtf16(r->path), name);
    if (r->last.kind == kEntry) {
      // An entry's name is the text its item ends with: it is lent from
      // the list in place, as each item of a folder being shown asks.
      name->uType = STRRET_OFFSET;
      // Skips the four header bytes: 4 for a single item, 8 + 4 = 12 for one after an 8-byte item.
      // The receiver needs the same list to read the name.
      name->uOffset = UINT(r->last_at + 4);
      return S_OK;
    }
    return WideResult(DisplayName(r->last), name);
  }

  HRESULT SetNameOf(HWND, LPCITEMIDLIST, LPCWSTR, DWORD,
                    LPITEMIDLIST* new_pidl) override {
    // Renaming is never offered: the program's tree is read-only.
    if (new_pidl) *new_pidl = nullptr;
    return E_NOTIMPL;
  }

  const Place& place() const { return place_; }

 private:
  Place place_;
};

// Turns a resolved list into the public description. When `mask` has the subfolder bit, `r` must
// have been resolved with its path.
ShellItem Describe(const Resolved& r, ULONG mask, bool names = true) {
  ShellItem out;
  out.path = r.path;
  if (r.empty) {
    out.kind = ShellItem::kDesktop;
    if (names) out.name = u"桌面";
    return out;
  }
  const Item& item = r.last;
  switch (item.kind) {
    case kComputer:
      out.kind = ShellItem::kComputer;
      break;
    case kHome:
      out.kind = ShellItem::kHome;
      break;
    case kRoot:
      out.kind = ShellItem::kRoot;
      break;
    case kVolume:
      out.kind = ShellItem::kVolume;
      break;
    default:
      out.kind = (item.flags & kFolder) ? ShellItem::kFolder : ShellItem::kFile;
      out.link = item.flags & kLink;
      break;
  }
  if (names) out.name = DisplayName(item);
  out.attributes = Attributes(item, r.path, mask);
  return out;
}

HRESULT ShellFolder::GetUIObjectOf(HWND, UINT count, LPCITEMIDLIST* pidls,
                                   REFIID riid, UINT*, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(riid == IID_IContextMenu)) return E_NOINTERFACE;
  // One item at a time: the menu's verbs act on a single folder.
  if (count != 1 || !pidls) return E_INVALIDARG;
  auto r = Resolve(place_, pidls[0]);
  if (!r || r->empty) return E_INVALIDARG;
  *object = CreateItemContextMenu(Describe(*r, SFGAO_FOLDER));
  return *object ? S_OK : E_OUTOFMEMORY;
}

// Starts at the desktop, so the first item has to be the computer.
std::optional<Resolved> ResolveAbsolute(LPCITEMIDLIST pidl,
                                        bool with_path = true) {
  return Resolve(Place{}, pidl, with_path);
}

}  // namespace

HRESULT SHGetDesktopFolder(IShellFolder** folder) {
  if (!folder) return E_POINTER;
  *folder = new ShellFolder(Place{});
  return S_OK;
}

HRESULT SHGetSpecialFolderLocation(HWND, int csidl, LPITEMIDLIST* pidl) {
  if (!pidl) return E_POINTER;
  *pidl = nullptr;
  // The desktop is the empty list and the computer a single item; other folder numbers are
  // refused.
  if (csidl == CSIDL_DESKTOP)
    *pidl = Allocate({});
  else if (csidl == CSIDL_DRIVES)
    *pidl = Allocate(PackItem(kComputer, 0, {}));
  else
    return E_INVALIDARG;
  return *pidl ? S_OK : E_OUTOFMEMORY;
}

HRESULT SHGetFolderLocation(HWND owner, int csidl, HANDLE, DWORD,
                            LPITEMIDLIST* pidl) {
  return SHGetSpecialFolderLocation(owner, csidl, pidl);
}

// Gives nothing for the desktop and the computer, which have no path, as well as for a list that
// is not ours.
std::optional<std::string> SHGetPathFromIDList(LPCITEMIDLIST pidl) {
  auto r = ResolveAbsolute(pidl);
  if (!r || r->path.empty()) return std::nullopt;
  return r->path;
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR path) {
  if (!path) return FALSE;
  // Set first, so that a failure leaves an empty string. The buffer must hold MAX_PATH characters,
  // the closing zero included.
  path[0] = 0;
  auto p = SHGetPathFromIDList(pidl);
  if (!p || p->size() >= size_t(MAX_PATH)) return FALSE;
  std::memcpy(path, p->c_str(), p->size() + 1);
  return TRUE;
}

BOOL SHGetPathFromIDListW(LPCITEMIDLIST pidl, LPWSTR path) {
  if (!path) return FALSE;
  path[0] = 0;
  auto p = SHGetPathFromIDList(pidl);
  if (!p) return FALSE;
  std::u16string w = Utf8ToUtf16(*p);
  // The limit counts UTF-16 units here but bytes in the A form: 100 Chinese characters take 100 of
  // the one and 300 of the other.
  if (w.size() >= size_t(MAX_PATH)) return FALSE;
  std::copy(w.begin(), w.end(), path);
  path[w.size()] = 0;
  return TRUE;
}

// The size in bytes with the terminator: 2 for an empty list, 5 + 2 = 7 for the computer alone,
// and 0 for null.
UINT ILGetSize(LPCITEMIDLIST pidl) {
  if (!pidl) return 0;
  const BYTE* p = reinterpret_cast<const BYTE*>(pidl);
  UINT size = 0;
  for (WORD cb; (cb = ItemSize(p + size)) != 0;) size += cb;
  return size + 2;
}

LPITEMIDLIST ILClone(LPCITEMIDLIST pidl) {
  if (!pidl) return nullptr;
  UINT size = ILGetSize(pidl);
  return Allocate(
      std::string_view(reinterpret_cast<const char*>(pidl), size - 2));
}

// Drops the terminator of the first list so that its items run on into the second: 7 and 10 bytes
// give 5 + 8 + 2 = 15. With one list null the other is copied; with both null the result is null.
LPITEMIDLIST ILCombine(LPCITEMIDLIST first, LPCITEMIDLIST second) {
  if (!first) return ILClone(second);
  if (!second) return ILClone(first);
  std::string packed(reinterpret_cast<const char*>(first),
                     ILGetSize(first) - 2);
  packed.append(reinterpret_cast<const char*>(second), ILGetSize(second) - 2);
  return Allocate(packed);
}

void ILFree(LPITEMIDLIST pidl) { CoTaskMemFree(pidl); }

// Uses up an allocated name: the string is freed and its pointer cleared, so a second call gives
// an empty text. For an offset, `pidl` must be the list the name was asked for.
std::u16string StrRetToString(STRRET& name, LPCITEMIDLIST pidl) {
  switch (name.uType) {
    case STRRET_WSTR: {
      std::u16string s = name.pOleStr ? name.pOleStr : u"";
      CoTaskMemFree(name.pOleStr);
      name.pOleStr = nullptr;
      return s;
    }
    case STRRET_OFFSET:
      return pidl ? Utf8ToUtf16(reinterpret_cast<const char*>(pidl) +
                                name.uOffset)
                  : u"";
    case STRRET_CSTR:
      // Reads at most MAX_PATH bytes, in case the array is full and has no closing zero.
      return Utf8ToUtf16(
          std::string_view(name.cStr, strnlen(name.cStr, MAX_PATH)));
  }
  return {};
}

BOOL IsBadReadPtr(const void* p, UINT_PTR) { return p ? FALSE : TRUE; }

// Nothing for a null list or one that is not ours. With `names` false and no subfolder bit in
// `mask`, the path in the result stays empty too.
std::optional<ShellItem> DescribeIDList(LPCITEMIDLIST absolute, ULONG mask,
                                        bool names) {
  // The subfolder bit reads the folder at the path.
  auto r = ResolveAbsolute(absolute, names || (mask & SFGAO_HASSUBFOLDER));
  if (!r) return std::nullopt;
  return Describe(*r, mask, names);
}

}  // namespace qs
