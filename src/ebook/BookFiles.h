// File routines the book model writes through, so that a user's book is
// never left half written: new contents go to a temporary file in the target
// folder and replace the old file with one rename; a rename that must not
// replace anything fails instead; file names made from book and chapter
// titles are safe on any file system the books live on (FAT cards included).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qs {

// Longest file name (in bytes) the file systems accept.
inline constexpr size_t kMaxFileNameBytes = 255;

// A file name made from `title` (a book or chapter title from an index,
// untrusted) followed by `ext` (".jar", ".txt"...): "/", "\", ":", "*", "?",
// '"', "<", ">", "|" and control characters become "_", a name made only of
// dots (".", "..") gets its dots replaced, an empty title becomes "_", and
// the UTF-8 name is cut at a character boundary so that the name with `ext`
// and a further ".bak" fits kMaxFileNameBytes. UTF-8 result.
std::string SafeFileName(std::u16string_view title, std::string_view ext);

// A new temporary file beside `target` (same folder, hidden name with a
// random part), created exclusively. It is removed when the object goes,
// unless Commit moved it into place.
class TPendingFile {
 public:
  static std::optional<TPendingFile> Create(const std::string& target);
  // A finished temporary file beside `target` holding what `source` holds:
  // a second link to it where the file system has links (the source is
  // only ever replaced by a rename, so the link keeps the old bytes), else
  // a copy.
  static std::optional<TPendingFile> CopyOf(const std::string& source,
                                            const std::string& target);
  TPendingFile(TPendingFile&& other) noexcept;
  TPendingFile& operator=(TPendingFile&& other) noexcept;
  TPendingFile(const TPendingFile&) = delete;
  ~TPendingFile();

  int Handle() const { return fd_; }
  const std::string& Path() const { return path_; }
  // Writes all of `bytes` at the current position.
  bool Write(std::span<const uint8_t> bytes);
  bool Write(std::string_view bytes);
  // Flushes the data to the disk and closes the file.
  bool Finish();
  // Size of what was written.
  uint64_t Size() const;
  // Renames the (finished) file to `target`, replacing it; or, with
  // `no_replace`, only when `target` does not exist. False when it stays.
  bool Commit(const std::string& target, bool no_replace = false);

 private:
  TPendingFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  void Discard();
  std::string path_;
  int fd_ = -1;
  bool committed_ = false;
};

// Renames `from` to `to` only when `to` does not exist (renameat2 with
// RENAME_NOREPLACE, or a hard link and an unlink where the file system lacks
// it). errno tells why when false.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Writes `bytes` to `path` through a temporary file and one rename.
bool WriteFileAtomic(const std::string& path, std::string_view bytes);

// Reads the whole file; nothing when it cannot be read or exceeds `limit`.
std::optional<std::string> ReadWholeFile(const std::string& path,
                                         uint64_t limit);

// Flushes the folder holding `path`, so that renames in it are on disk.
void SyncFolderOf(const std::string& path);

// The folder part of `path` with its trailing "/" ("" for a bare name).
std::string FolderOf(std::string_view path);
// The last component of `path`.
std::string BaseNameOf(std::string_view path);
// The extension of the last component, with its dot ("" when none).
std::string ExtensionOf(std::string_view path);

}  // namespace qs
