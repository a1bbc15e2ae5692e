/*
 * Book jars are made by turning a recipe into JSON, writing it to a file and running a Python
 * script on it; zips are read back by small inline Python scripts, so the project's own zip code
 * is not its own judge. Those scripts print records of name, size and bytes, which ParseRecords
 * cuts apart for ZipEntries and RawZipEntries. A failed command shows up as a gtest failure
 * carrying its output, not as a return value. The remaining helpers read, write and compare plain
 * bytes.
 */
#include "BookTestSupport.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/core/CodePage.h"

namespace qs::test {
namespace {

// JSON string with every unit outside printable ASCII escaped, lone
// surrogates included (Python's json reads them back as they were).
std::string Json(std::u16string_view s) {
  std::string out = "\"";
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += char(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
      out += buf;
    }
  }
  return out + "\"";
}

// Maps a byte to the unit of the same value so that arbitrary bytes fit in a JSON string: 0xFF
// becomes U+00FF. Without the uint8_t cast a signed char would widen to 0xFFFF instead.
std::u16string Latin1(const std::string& bytes) {
  std::u16string s;
  for (char c : bytes) s += char16_t(uint8_t(c));
  return s;
}

// Reads "name\0size\0bytes" records.
template <typename F>
void ParseRecords(const std::string& out, F&& each) {
  size_t pos = 0;
  while (pos < out.size()) {
    const size_t a = out.find('\0', pos);
    const size_t b = out.find('\0', a + 1);
    ASSERT_NE(b, std::string::npos);
    // The data is cut by its stated size, so it may itself hold zero bytes. For the record 1,
    // zero, 4, zero, HBa, zero: a is 1, b is 3, the data starts at 4 and the next record at 8.
    const size_t size = std::stoul(out.substr(a + 1, b - a - 1));
    each(out.substr(pos, a - pos), out.substr(b + 1, size));
    pos = b + 1 + size;
  }
}

}  // namespace

// The system's Python: a version manager's shim in PATH can take seconds to
// start.
std::string Python() {
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

void MakeBook(const std::string& path, const TBookRecipe& recipe) {
  // The writer and zip64 values go into the JSON unescaped, so they must stay plain words; texts
  // and paths go through Json.
  std::string json = "{\"out\": " + Json(Utf8ToUtf16(path)) +
                     ", \"writer\": \"" + recipe.writer + "\"" +
                     ", \"title\": " + Json(recipe.title) +
                     ", \"name\": " + Json(recipe.name) +
                     ", \"author\": " + Json(recipe.author) +
                     ", \"maker\": " + Json(recipe.maker) +
                     ", \"contact\": " + Json(recipe.contact) +
                     ", \"jad\": " + (recipe.jad ? "true" : "false");
  if (!recipe.jad_name.empty())
    json += ", \"jad_name\": " + Json(Utf8ToUtf16(recipe.jad_name));
  if (recipe.stored) json += ", \"stored\": true";
  if (recipe.no_index) json += ", \"no_index\": true";
  if (!recipe.zip64.empty()) json += ", \"zip64\": \"" + recipe.zip64 + "\"";
  // An optional that is set but empty is still sent: an empty manifest name means no manifest,
  // while an unset one leaves the key out.
  if (recipe.comment)
    json += ", \"comment\": " + Json(Utf8ToUtf16(*recipe.comment));
  if (recipe.manifest_name)
    json += ", \"manifest_name\": " + Json(Utf8ToUtf16(*recipe.manifest_name));
  json += ", \"chapters\": [";
  for (size_t i = 0; i < recipe.chapters.size(); ++i) {
    const TRecipeChapter& c = recipe.chapters[i];
    if (i) json += ", ";
    json += "{\"entry\": " + Json(c.entry) + ", \"title\": " + Json(c.title) +
            ", \"text\": " + Json(c.text);
    if (c.raw) json += ", \"raw\": " + Json(Latin1(*c.raw));
    if (c.skip) json += ", \"skip\": true";
    json += "}";
  }
  json += "]}";
  const std::string recipe_path = path + ".recipe.json";
  WriteFile(recipe_path, json);
  const auto [status, out] = Run(
      Python() + " " +
      Quote(std::string(QS_SOURCE_DIR) + "/tests/ebook_model/make_book.py") +
      " " + Quote(recipe_path) + " 2>&1");
  // Removed before the status check, because ASSERT_EQ returns from here at once, and tests that
  // count the files of the folder must not find the recipe.
  std::remove(recipe_path.c_str());
  ASSERT_EQ(status, 0) << out;
}

std::map<std::string, std::string> ZipEntries(const std::string& zip) {
  // Without flag 0x800 zipfile has decoded the name as cp437; encoding it back gives the stored
  // bytes, which are then read as gbk.
  static const char* kScript =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "o = sys.stdout.buffer\n"
      "for i in z.infolist():\n"
      "  n = i.filename if i.flag_bits & 0x800 else "
      "i.filename.encode('cp437').decode('gbk')\n"
      "  d = z.read(i)\n"
      "  o.write(n.encode() + b'\\0' + str(len(d)).encode() + b'\\0' + d)\n";
  const auto [status, out] =
      Run(Python() + " -c " + Quote(kScript) + " " + Quote(zip) + " 2>&1");
  std::map<std::string, std::string> entries;
  EXPECT_EQ(status, 0) << out;
  if (status != 0) return entries;
  ParseRecords(
      out, [&](std::string name, std::string data) { entries[name] = data; });
  return entries;
}

std::vector<std::pair<std::string, std::string>> RawZipEntries(
    const std::string& zip) {
  // The lengths of name and extra field come from the local header, since they may differ from
  // those in the directory. The data is neither inflated nor checked; the method is put before it
  // as one byte.
  static const char* kScript =
      "import sys, struct, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "f = open(sys.argv[1], 'rb')\n"
      "o = sys.stdout.buffer\n"
      "for i in z.infolist():\n"
      "  f.seek(i.header_offset)\n"
      "  h = f.read(30)\n"
      "  n, m = struct.unpack('<HH', h[26:30])\n"
      "  f.seek(i.header_offset + 30 + n + m)\n"
      "  d = bytes([i.compress_type]) + f.read(i.compress_size)\n"
      "  o.write(i.filename.encode() + b'\\0' + str(len(d)).encode() + b'\\0' "
      "+ d)\n";
  const auto [status, out] =
      Run(Python() + " -c " + Quote(kScript) + " " + Quote(zip) + " 2>&1");
  std::vector<std::pair<std::string, std::string>> entries;
  EXPECT_EQ(status, 0) << out;
  if (status != 0) return entries;
  ParseRecords(out, [&](std::string name, std::string data) {
    entries.emplace_back(name, data);
  });
  return entries;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // An existing file is truncated and rewritten in place. The temporary stream closes at the end
  // of the statement, so the next one can read the bytes.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A folder that cannot be opened gives an empty map, just as an empty folder does. Links are
// followed, so a link appears with its target's bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  DIR* d = opendir(folder.c_str());
  if (!d) return files;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    files[name] = ReadFile(folder + "/" + name);
  }
  closedir(d);
  return files;
}

// The low byte goes first: U+4E00 gives HB, 00, 4E.
std::string ChapterEntry(std::u16string_view text) {
  std::string bytes = "HB";
  for (char16_t c : text) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  return bytes;
}

}  // namespace qs::test
