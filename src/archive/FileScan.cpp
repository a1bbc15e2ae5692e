/*
 * Walks folders and gathers the files whose names fit a set of masks and whose attributes are
 * wanted. Execute splits each FileSpec line into a folder and a compiled mask, groups the masks by
 * starting folder and hands each group to ScanDir. There an entry becomes a record built from its
 * file status, is tested against the group's masks and goes to Consider, which filters by
 * attributes and passes it to FileHook or to the sorted list. Masks and names are decoded by the
 * same routine, so both sides compare alike.
 */
#include "archive/FileScan.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "archive/ZipGlobals.h"

namespace qs {

// Only a to z change, so "É" and "é" stay different in masks and in sorting without case.
char32_t FoldAscii(char32_t c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

std::u32string DecodeNameForMatch(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t b = uint8_t(s[i]);
    // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes, and C3 A9 yields (3
    // << 6) | 0x29 = 0xE9. A stray continuation byte gets 0 and fails.
    int len = b < 0x80         ? 1
              : (b >> 5) == 6  ? 2
              : (b >> 4) == 14 ? 3
              : (b >> 3) == 30 ? 4
                               : 0;
    char32_t cp = len == 1   ? b
                  : len == 2 ? (b & 0x1F)
                  : len == 3 ? (b & 0x0F)
                             : (b & 0x07);
    bool ok = len > 0 && i + size_t(len) <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      uint8_t c = uint8_t(s[i + size_t(k)]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms are refused: C0 AF would otherwise decode to 0x2F, a slash.
    if (ok && len > 1 &&
        (cp < (len == 2   ? 0x80u
               : len == 3 ? 0x800u
                          : 0x10000u) ||
         cp > 0x10FFFF))
      ok = false;
    if (!ok) {
      // A bad byte stands for itself, 0xFF as 0xDCFF, and decoding resumes one byte on, so a name
      // that is not UTF-8 can still match "*" and "?".
      out.push_back(char32_t(0xDC00 + b));
      ++i;
    } else {
      out.push_back(cp);
      i += size_t(len);
    }
  }
  return out;
}

TInternalMask::TInternalMask(std::string_view mask) {
  std::u32string text = DecodeNameForMatch(mask);
  bool star = false;
  for (char32_t c : text) {
    if (c == U'*') {
      star = true;
    } else if (c == U'?') {
      // "?" right after "*" adds nothing: "*?" also matches the empty name.
      if (!star) items_.push_back({false, 1, 0});
    } else {
      items_.push_back({star, 0, FoldAscii(c)});
      star = false;
    }
  }
  items_.push_back({star, 0, 0});
  dot_flag_ = !text.empty() && text.back() == U'.';
}

// Glob matching over the items, backtracking only to the last star: linear
// in practice, quadratic at worst, whatever the mask.
bool TInternalMask::MatchItems(const std::u32string& text) const {
  // Tokens: items expanded with a star token before starred items.
  struct Tok {
    bool star;
    uint8_t kind;
    char32_t ch;
  };
  std::vector<Tok> toks;
  for (const Item& it : items_) {
    if (it.star_before) toks.push_back({true, 0, 0});
    if (it.ch != 0 || it.kind == 1) toks.push_back({false, it.kind, it.ch});
  }
  // star is the last star token passed and mark the text position where its run ends. For "a*bc"
  // on "abxbc", "b" matches but "x" fails against "c", so mark moves from 1 to 2, then to 3, where
  // "bc" fits.
  size_t p = 0, t = 0, star = SIZE_MAX, mark = 0;
  const size_t m = toks.size(), n = text.size();
  while (t < n) {
    if (p < m && !toks[p].star &&
        (toks[p].kind == 1 || toks[p].ch == FoldAscii(text[t]))) {
      ++p;
      ++t;
    } else if (p < m && toks[p].star) {
      star = p++;
      mark = t;
    } else if (star != SIZE_MAX) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < m && toks[p].star) ++p;
  return p == m;
}

bool TInternalMask::Matches(std::string_view name) const {
  std::u32string text = DecodeNameForMatch(name);
  // Lets a mask that ends in a dot find names without one: for "*." the name "README" is tried as
  // "README.", while "a.b" still fails.
  if (dot_flag_ && text.find(U'.') == std::u32string::npos)
    text.push_back(U'.');
  return MatchItems(text);
}

bool TInternalMask::MatchMask(std::string_view name, std::string_view mask) {
  return TInternalMask(mask).Matches(name);
}

static bool HasPair(uint32_t attr, TztvFileAttributes set) {
  auto in = [&](TztvFileAttribute a) { return (set & AttrBit(a)) != 0; };
  return (in(fsEncrypted) && (attr & kAttrEncrypted)) ||
         (in(fsArchive) && (attr & kAttrArchive)) ||
         (in(fsZeroAttr) && (attr == 0 || attr == kAttrNormal)) ||
         (in(fsDirectory) && (attr & kAttrDirectory)) ||
         (in(fsReadOnly) && (attr & kAttrReadOnly)) ||
         (in(fsHidden) && (attr & kAttrHidden)) ||
         (in(fsSysFile) && (attr & kAttrSystem)) ||
         (in(fsCompressed) && (attr & kAttrCompressed));
}

bool PassesAttributes(uint32_t attr, TztvFileAttributes wanted) {
  return (attr & kAttrNotIndexed) || HasPair(attr, wanted);
}

bool RejectedByAttributes(uint32_t attr, TztvFileAttributes excluded) {
  return HasPair(attr, excluded);
}

void TFilesList::SetSortBy(TztvSortOptions sort_by) {
  sort_by_ = sort_by;
  Sort();
}

static int CompareText(const std::string& a, const std::string& b, bool cs) {
  // With case the bytes are compared as they are. Without it names are folded to capitals, so
  // names that differ only in ASCII case are equal and keep their order in the list.
  if (cs) return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
  std::u32string x = DecodeNameForMatch(a), y = DecodeNameForMatch(b);
  for (auto& c : x) c = FoldAscii(c);
  for (auto& c : y) c = FoldAscii(c);
  return x < y ? -1 : x == y ? 0 : 1;
}

int TFilesList::Compare(const TFileObject& a, const TFileObject& b) const {
  switch (sort_by_) {
    case soByName:
      return CompareText(a.name, b.name, case_sensitive);
    case soByType:
      // With no dot, rfind gives npos and min turns it into the size, so "README" has an empty
      // type and sorts before ".txt".
      return CompareText(std::string(a.name.substr(
                             std::min(a.name.rfind('.'), a.name.size()))),
                         std::string(b.name.substr(
                             std::min(b.name.rfind('.'), b.name.size()))),
                         case_sensitive);
    case soBySize:
      return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
    case soByTime:
      return a.dos_date_time < b.dos_date_time   ? -1
             : a.dos_date_time > b.dos_date_time ? 1
                                                 : 0;
    case soByPath:
      return CompareText(a.dir, b.dir, case_sensitive);
    default:
      return 0;
  }
}

void TFilesList::Add(TFileObject file) {
  if (sort_by_ == soUnsort) {
    files_.push_back(std::move(file));
    return;
  }
  // The binary search needs a list already ordered by the same sort_by_ and case_sensitive; change
  // either and Sort must run first. An equal file goes after those already there.
  auto it = std::upper_bound(files_.begin(), files_.end(), file,
                             [&](const TFileObject& a, const TFileObject& b) {
                               return Compare(a, b) < 0;
                             });
  files_.insert(it, std::move(file));
}

void TFilesList::Sort() {
  if (sort_by_ == soUnsort) return;
  std::stable_sort(files_.begin(), files_.end(),
                   [&](const TFileObject& a, const TFileObject& b) {
                     return Compare(a, b) < 0;
                   });
}

TztvFileScan::TztvFileScan() {
  SetRootDir(getenv("HOME") ? getenv("HOME") : "/");
}

void TztvFileScan::SetRootDir(std::string_view dir) {
  root_dir_ = AppendBackslash(ToPlatformSlashes(dir));
}

void TztvFileScan::SetSorted(TztvSortOptions sorted) {
  files_.SetSortBy(sorted);
  if (files_.Count() > 0 && OnFinished) OnFinished(files_count_, files_size_);
}

bool TztvFileScan::AddToList(const TFileObject& file) {
  files_.Add(file);
  return true;
}

bool TztvFileScan::MatchesMasks(std::string_view name) const {
  for (const auto& m : masks_)
    if (m->Matches(name)) return true;
  return false;
}

static bool StatEntry(const std::string& path, std::string_view name,
                      TFileObject& out) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    // A link to a file is taken as the file; links to folders are not
    // followed, so the walk cannot loop.
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  }
  out.size = S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
  uint32_t attr = 0;
  if (S_ISDIR(st.st_mode))
    attr |= kAttrDirectory;
  else if (S_ISREG(st.st_mode))
    attr |= kAttrArchive;
  else
    return false;  // devices, sockets, pipes
  if (!(st.st_mode & S_IWUSR)) attr |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.') attr |= kAttrHidden;
  out.attr = attr;
  out.dos_date_time = UnixTimeToDosDateTime(int64_t(st.st_mtime));
  return true;
}

void TztvFileScan::Consider(const TFileObject& file) {
  if (!PassesAttributes(file.attr, Attributes) ||
      RejectedByAttributes(file.attr, AttributesEx))
    return;
  // Every regular file carries the archive bit here, so a hidden one would
  // always pass through it: hidden entries are taken only with fsHidden.
  if ((file.attr & kAttrHidden) && !(Attributes & AttrBit(fsHidden))) return;
  const bool is_dir = (file.attr & kAttrDirectory) != 0;
  if (!is_dir) {
    if (!MatchesMasks(file.name)) return;
    // Without UpdateList the scan only counts: neither the hook, the list nor OnScanFile is used.
    if (!UpdateList) {
      ++files_count_;
      files_size_ += file.size;
      return;
    }
    // A hook takes the place of the list, and a file it refuses is not counted.
    bool accepted = FileHook ? FileHook(file) : AddToList(file);
    if (!accepted) return;
    ++files_count_;
    files_size_ += file.size;
    if (OnScanFile) OnScanFile(file.dir + file.name, files_count_, files_size_);
  } else if (UpdateList && FileHook) {
    FileHook(file);
  }
}

// dir must end in a slash, since entry names are appended to it directly. lines holds indexes into
// masks_, for the masks of the folder where the walk began.
void TztvFileScan::ScanDir(const std::string& dir,
                           const std::vector<int>& lines) {
  if (Cancelled()) return;
  if (RecurseDirs && OnRecurseDir) OnRecurseDir(dir);
  DIR* d = opendir(dir.c_str());
  if (!d) return;  // folders that cannot be listed are skipped
  // All names are read and the handle closed before going deeper, so a deep tree does not hold one
  // open handle per level. Sorting makes the order independent of the file system.
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    if (Cancelled()) return;
    TFileObject f;
    if (!StatEntry(dir + n, n, f)) continue;
    f.dir = dir;
    const bool is_dir = (f.attr & kAttrDirectory) != 0;
    if (!is_dir) {
      f.name = n;
      bool match = false;
      for (int li : lines)
        if (masks_[size_t(li)]->Matches(n)) match = true;
      if (match) Consider(f);
    } else if (RecurseDirs) {
      TFileObject folder = f;
      folder.dir = dir + n + "/";
      Consider(folder);
      if (!(f.attr & kAttrHidden) || IncludeHiddenDirs)
        ScanDir(folder.dir, lines);
    }
    if (OnProcessMessages) OnProcessMessages();
  }
}

void TztvFileScan::Execute() {
  masks_.clear();
  mask_dirs_.clear();
  for (std::string& line : FileSpec) {
    std::string l = ToPlatformSlashes(line);
    std::string mask(ZipFileName(l));
    // A bare folder means all its files. "*.*" must become "*" too, because the matcher would
    // demand a dot and miss "README".
    if (mask.empty() || mask == "*.*") mask.assign(1, '*');
    std::string dir(ZipFileDir(l));
    if (dir.empty() || dir[0] != '/') dir = root_dir_ + dir;
    // The line is rewritten in place, so with an absolute root a later Execute finds full paths,
    // which SetRootDir no longer affects.
    line = dir + mask;
    masks_.push_back(std::make_unique<TInternalMask>(mask));
    mask_dirs_.push_back(dir);
  }
  files_count_ = 0;
  files_size_ = 0;
  // Masks that share a folder are walked together, so a file that fits two of them is considered
  // once. With soScanDrvs all lines start from "/".
  std::map<std::string, std::vector<int>> by_dir;
  for (size_t i = 0; i < mask_dirs_.size(); ++i)
    by_dir[ScanOptions == soScanDrvs ? std::string("/") : mask_dirs_[i]]
        .push_back(int(i));
  for (const auto& [dir, lines] : by_dir) {
    if (Cancelled()) break;
    if (!RecurseDirs && OnRootDirChange) OnRootDirChange(dir);
    ScanDir(dir, lines);
  }
  // Also raised after a cancelled walk, with the totals reached so far.
  if (OnFinished) OnFinished(files_count_, files_size_);
}

}  // namespace qs
