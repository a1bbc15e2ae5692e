// File routines shared by the book model and the archive engine: sizes,
// listing by wildcard mask, companion files, tree deletion and unique
// temporary folders. Paths are UTF-8 and use "/".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// Size in bytes of the file at `path` (symbolic links followed, as an open
// would), or nothing when there is no such file or it is not a regular file.
std::optional<uint64_t> FileSize64(const std::string& path);

// Whether `name` matches the wildcard `mask`: "*" stands for any run of
// characters, "?" for exactly one character (a whole UTF-8 sequence), ASCII
// letters match regardless of case; "*.*" matches every name, as "*" does.
bool MatchesMask(std::string_view name, std::string_view mask);

// The bare names of the regular files (or links to them) in `dir` whose names
// match `mask`, in the order the directory lists them. Folders are never
// listed. Empty when the folder cannot be read.
std::vector<std::string> ListFiles(const std::string& dir,
                                   std::string_view mask);

// `path` with the extension of its last component replaced by `ext` (which
// includes its dot, or is empty to remove the extension).
std::string ChangeFileExt(std::string_view path, std::string_view ext);

// The file beside `path` whose name is `path`'s name with its extension
// changed to `ext`, looked up ignoring only the ASCII case of the extension
// (the base name must match exactly). An exact match is preferred; among other
// spellings the first in byte order wins. Nothing when none exists.
std::optional<std::string> FindCompanionFile(std::string_view path,
                                             std::string_view ext);

// Deletes `path` and everything beneath it. A symbolic link is removed itself
// and never followed, wherever it stands in the tree. A folder without the
// owner's read, write or search permission is given them before its entries
// are removed. Returns true when `path` no longer exists; on failure goes on
// with the other entries and returns false.
bool RemoveTree(const std::string& path);

// The system's folder for temporary files ($TMPDIR, else /tmp), with a
// trailing "/".
std::string SystemTempDir();

// A uniquely named folder made with mkdtemp, deleted with all its contents
// when the object goes.
class TTempFolder {
 public:
  // Makes <system temp dir><prefix>XXXXXX; nothing when that fails.
  static std::optional<TTempFolder> Create(std::string_view prefix = "qs-");

  TTempFolder(TTempFolder&& other) noexcept;
  TTempFolder& operator=(TTempFolder&& other) noexcept;
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  ~TTempFolder();

  // The folder's path with a trailing "/".
  const std::string& Path() const { return path_; }

 private:
  explicit TTempFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace qs
