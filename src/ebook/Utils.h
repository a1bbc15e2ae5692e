// Plain routines of the book model: the UTF-8 codec of the book index, path
// and folder routines, file listing, dates and sizes, deletion to the trash
// and a list splitter. None keeps state between calls; failures show in the
// result (false, 0, empty), never as exceptions.
//
// Paths are UTF-8 (the platform's ANSI code page) and use "/".
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// The index encoder: one to three bytes per UTF-16 unit, the form Java's
// DataInputStream.readUTF reads on the phones. A surrogate half is encoded by
// itself as three bytes (so a character beyond U+FFFF takes six), and U+0000
// as the two bytes C0 80, so the output never holds a zero byte. Standard
// four-byte sequences would make readUTF fail; never use this for the
// manifest, the descriptor or file names.
std::string WideToUtf8(std::u16string_view text);

// The index decoder: reads what WideToUtf8 writes (C0 80, surrogates encoded
// one by one) and standard UTF-8 up to U+10FFFF. Every continuation byte is
// checked: a sequence with a bad or missing continuation byte, and a stray
// continuation byte, give U+FFFD and consume only their first byte, so a
// broken sequence cannot swallow the next character. A well-formed sequence
// whose value lies beyond U+10FFFF gives one U+FFFD.
std::u16string Utf8ToWide(std::string_view bytes);

// Appends "/" when `path` is non-empty and does not end with one.
std::string IncludeBackslash(std::string_view path);
// Removes one trailing "/".
std::string ExcludeBackslash(std::string_view path);

// The system's temporary folder, with a trailing "/". Work folders inside it
// are made unique per use (see TTempFolder in platform/core/Files.h).
std::string GetTempDir();

// Deletes a folder with everything in it, or a file; when nothing of that
// name exists, every file and folder that its last component (a wildcard
// mask) matches in its folder. Symbolic links are removed, never followed;
// folders without write permission are made writable first. For a folder or
// a file, true when it is gone; for a mask, true when something matched and
// every match was deleted. False for a path without a name part.
bool DeleteTree(std::string_view path);

// Clears `list`, then adds the bare names of the files in `dir` that match
// `mask` (folders are never added), in the order the system lists them.
void FindFiles(std::string_view dir, std::string_view mask,
               std::vector<std::string>& list);

// The file's modification time as a date-time value (days since 1899-12-30,
// local time); the current date-time when the file does not exist.
double GetFileDate(const std::string& path);
// A file time (as stat gives it) as a date-time value in local time.
double FileTimeToDate(const struct timespec& when);

// The file's size in bytes, 64-bit; 0 when it does not exist.
uint64_t GetFileSize(const std::string& path);

// Deletes every path of `files` (each one whole: a comma in a name is part of
// the name): to the trash when `to_recycle_bin`, for good otherwise. True
// only when every path went; a path that cannot go to the trash stays where
// it is. There is no confirmation dialog here: `confirm` is ignored.
bool ShellDeleteFiles(std::span<const std::string> files, bool to_recycle_bin,
                      bool confirm);

// Splits `text` at any character of `separators` (and at line breaks),
// skipping tabs and blanks at the start of each piece, and appends the
// non-empty pieces to `strings`; a separator between single or double quotes
// does not split. Returns the number of pieces added.
int SplitList(std::string_view separators, std::string_view text,
              std::vector<std::string>& strings);

}  // namespace qs
