// File-name tools of the engine: wildcard masks ("*" and "?", ASCII case
// folded per character) and the file scanner that walks folders for the
// files a list of masks names.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// The compiled form of one mask.
class TInternalMask {
 public:
  explicit TInternalMask(std::string_view mask);
  bool Matches(std::string_view name) const;
  static bool MatchMask(std::string_view name, std::string_view mask);

  // Items including the final terminator item.
  int ItemCount() const { return int(items_.size()); }
  bool DotFlag() const { return dot_flag_; }

 private:
  struct Item {
    bool star_before = false;  // a "*" preceded this item
    uint8_t kind = 0;          // 0 literal character, 1 any one character
    char32_t ch = 0;           // upper-cased (ASCII) literal; 0 terminates
  };
  bool MatchItems(const std::u32string& text) const;

  std::vector<Item> items_;
  bool dot_flag_ = false;
};

// UTF-8 to code points; a byte that starts no valid sequence stands for
// itself (as 0xDC00 + byte), so distinct names stay distinct.
std::u32string DecodeNameForMatch(std::string_view utf8);
char32_t FoldAscii(char32_t c);

// File attributes of the scanner's filters.
enum TztvFileAttribute : uint8_t {
  fsZeroAttr,
  fsReadOnly,
  fsHidden,
  fsSysFile,
  fsVolumeID,
  fsDirectory,
  fsArchive,
  fsCompressed,
  fsEncrypted
};
using TztvFileAttributes = uint16_t;  // set of TztvFileAttribute
constexpr TztvFileAttributes AttrBit(TztvFileAttribute a) {
  return TztvFileAttributes(1u << a);
}
inline constexpr TztvFileAttributes kDefaultScanAttributes =
    AttrBit(fsZeroAttr) | AttrBit(fsReadOnly) | AttrBit(fsArchive) |
    AttrBit(fsCompressed) | AttrBit(fsEncrypted);

// Platform attribute bits: read-only (the owner cannot write), hidden (a
// name starting with "."), directory, archive (every regular file).
inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrHidden = 0x02;
inline constexpr uint32_t kAttrSystem = 0x04;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;
inline constexpr uint32_t kAttrNormal = 0x80;
inline constexpr uint32_t kAttrCompressed = 0x800;
inline constexpr uint32_t kAttrNotIndexed = 0x2000;
inline constexpr uint32_t kAttrEncrypted = 0x4000;

bool PassesAttributes(uint32_t attr, TztvFileAttributes wanted);
bool RejectedByAttributes(uint32_t attr, TztvFileAttributes excluded);

enum TztvSortOptions : uint8_t {
  soUnsort,
  soByName,
  soByType,
  soBySize,
  soByTime,
  soByPath
};
enum TfsScanOptions : uint8_t { soScanDir, soScanDrvs };

// One found file or folder.
struct TFileObject {
  std::string name;  // empty for a folder
  std::string dir;   // with trailing "/"
  int64_t size = 0;
  uint32_t attr = 0;
  uint32_t dos_date_time = 0;  // last write, local time
};

class TFilesList {
 public:
  bool case_sensitive = false;
  void SetSortBy(TztvSortOptions sort_by);
  TztvSortOptions SortBy() const { return sort_by_; }
  void Add(TFileObject file);
  void Delete(int index) { files_.erase(files_.begin() + index); }
  void Clear() { files_.clear(); }
  void Sort();
  int Count() const { return int(files_.size()); }
  const TFileObject& operator[](int index) const {
    return files_[size_t(index)];
  }
  int Compare(const TFileObject& a, const TFileObject& b) const;

 private:
  TztvSortOptions sort_by_ = soUnsort;
  std::vector<TFileObject> files_;
};

class TztvFileScan {
 public:
  TztvFileScan();

  std::vector<std::string> FileSpec;  // one mask per line, with its folder
  std::string RootDir() const { return root_dir_; }
  void SetRootDir(std::string_view dir);
  bool RecurseDirs = true;
  bool IncludeHiddenDirs = false;
  TztvFileAttributes Attributes = kDefaultScanAttributes;
  TztvFileAttributes AttributesEx = 0;
  TfsScanOptions ScanOptions = soScanDir;
  bool UpdateList = true;
  void SetSorted(TztvSortOptions sorted);

  std::function<void(const std::string& file_name, int files_count,
                     int64_t files_size)>
      OnScanFile;
  std::function<void(int files_count, int64_t files_size)> OnFinished;
  std::function<void(const std::string& dir)> OnRootDirChange;
  std::function<void(const std::string& dir)> OnRecurseDir;
  std::function<void()> OnProcessMessages;
  // The per-file hook: takes an accepted file or folder and answers whether
  // it is counted. Unset: the scanner's own list (AddToList).
  std::function<bool(const TFileObject& file)> FileHook;

  void SetCancelPtr(const bool* cancel) { cancel_ptr_ = cancel; }
  void Cancel() { own_cancel_ = true; }
  virtual void Execute();
  virtual bool AddToList(const TFileObject& file);

  int FilesCount() const { return files_count_; }
  int64_t FilesSize() const { return files_size_; }
  const TFilesList& Files() const { return files_; }

  virtual ~TztvFileScan() = default;

 private:
  bool Cancelled() const {
    return own_cancel_ || (cancel_ptr_ && *cancel_ptr_);
  }
  bool MatchesMasks(std::string_view name) const;
  void ScanDir(const std::string& dir, const std::vector<int>& lines);
  void Consider(const TFileObject& file);

  std::string root_dir_;
  std::vector<std::unique_ptr<TInternalMask>> masks_;
  std::vector<std::string> mask_dirs_;
  TFilesList files_;
  int files_count_ = 0;
  int64_t files_size_ = 0;
  bool own_cancel_ = false;
  const bool* cancel_ptr_ = nullptr;
};

}  // namespace qs
