// Helpers of the book model tests: book jars written by independent tools
// (Python's zipfile, the JDK's jar) through make_book.py, entries read back
// with zipfile, folders compared byte for byte, commands run in a shell.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/ShellSupport.h"

namespace qs::test {

struct TRecipeChapter {
  std::u16string entry;
  std::u16string title;
  std::u16string text;
  std::optional<std::string> raw;  // entry bytes instead of "HB" + text
  bool skip = false;               // listed in the index, no entry
};

struct TBookRecipe {
  std::string writer = "zipfile";  // or "jar"
  std::u16string title = u"book";
  std::u16string name = u"书名";
  std::u16string author = u"作者：某人";
  std::u16string maker = u"制作：某社";
  std::u16string contact = u"联系：mail@example.com";
  std::vector<TRecipeChapter> chapters;
  bool jad = false;
  std::string jad_name;  // default: the jar's name with ".jad"
  // The form of the jar (the zipfile writer only).
  bool stored = false;
  std::optional<std::string> comment;
  std::optional<std::string> manifest_name;  // empty: no manifest
  bool no_index = false;
  std::string zip64;  // "local" or "all"
};

// Writes the book jar (and its descriptor) at `path`; fails the test when
// the writer fails.
void MakeBook(const std::string& path, const TBookRecipe& recipe);

// The command that starts Python.
std::string Python();

// Every entry of a zip as Python's zipfile reads it (CRC checked), names
// decoded as their flag says (code page 936 without it).
std::map<std::string, std::string> ZipEntries(const std::string& zip);
// Every entry's method and compressed bytes, in archive order.
std::vector<std::pair<std::string, std::string>> RawZipEntries(
    const std::string& zip);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// Every file of the folder (hidden ones too) with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder);

// "HB" and the UTF-16LE units of `text`.
std::string ChapterEntry(std::u16string_view text);

}  // namespace qs::test
