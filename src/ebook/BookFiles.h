// File routines of the book model: file names made from book and chapter
// titles that are safe on any file system the books live on (FAT cards
// included), whole-file reads, folder syncs and path pieces. (New files are
// written through TNewFile, archive/NewFile.h.)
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

// Writes `bytes` to `path` through a new file put in place in one step.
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
