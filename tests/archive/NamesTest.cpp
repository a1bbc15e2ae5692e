// Entry names: how stored bytes become names (code page 936, UTF-8 with and
// without flag bit 11, Unicode Path fields), how names are written, and that
// an update leaves the names of the entries it does not touch alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "common/TestUtil.h"
#include "common/ZipBuilder.h"
#include "archive/JarRebuild.h"
#include "archive/UnZip.h"
#include "archive/Zip.h"
#include "archive/ZipMessages.h"
#include "platform/core/Crc32.h"

namespace qs {
namespace {

using test::Quote;
using test::Shell;

struct Extracted {
  std::vector<TZipEntryInfo> list;
  TDecompMemoryStream stream;
  int damage = 0;  // what made the archive read from its local headers
};

void ExtractAll(const std::string& path, Extracted& x) {
  TUnZip zip;
  zip.SetArchiveFile(path);
  const bool sound = zip.ListEntries(x.list);
  x.damage = zip.Damage();
  EXPECT_EQ(sound, x.damage == 0) << path;
  zip.SetFileSpec({"*"});
  zip.ExtractToMemoryStream(&x.stream);
  EXPECT_EQ(zip.Damage(), x.damage) << path;
}

// Each entry of `archive` as Python's zipfile sees it: the stored name bytes
// in hex, flag bit 11, the name it shows.
std::string PythonEntries(const std::string& archive) {
  return Shell(
      "python3 -c 'import sys, zipfile\n"
      "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
      "  u = i.flag_bits & 0x800\n"
      "  raw = i.orig_filename.encode(\"utf-8\" if u else \"cp437\")\n"
      "  print(raw.hex(), u, i.filename)' " +
      Quote(archive));
}

// A Unicode Path extra field (0x7075): version 1, the CRC-32 of the stored
// name, the UTF-8 name.
test::Bytes UnicodePath(const std::string& stored, const std::string& name,
                        uint32_t crc_delta = 0) {
  test::Bytes f;
  test::Put16(f, 0x7075);
  test::Put16(f, uint16_t(5 + name.size()));
  f.push_back(1);
  test::Put32(f, Crc32Zip(0, test::AsBytes(stored)) + crc_delta);
  f.insert(f.end(), name.begin(), name.end());
  return f;
}

TEST(Names, StoredBytesAreReadByWhatTheyAre) {
  struct Case {
    std::string stored;
    uint16_t flags;
    test::Bytes extra;
    std::string want;
  } cases[] = {
      // Code page 936 without flag bit 11 ("中文.txt").
      {"\xD6\xD0\xCE\xC4.txt", 0, {}, "中文.txt"},
      // UTF-8 with the flag, and without it (tools that never set it).
      {"中文2.txt", 0x800, {}, "中文2.txt"},
      {"Émile/日本語.txt", 0, {}, "Émile/日本語.txt"},
      // Bytes that only look like a UTF-8 lead: code page 936 ("你好").
      {"\xC4\xE3\xBA\xC3", 0, {}, "你好"},
      // A Unicode Path field gives the name when it belongs to the stored one;
      // a stale one (its CRC is of another name) is ignored.
      {"x1", 0, UnicodePath("x1", "统一.txt"), "统一.txt"},
      {"x2", 0, UnicodePath("x2", "统一.txt", 1), "x2"},
  };
  std::vector<test::BuildEntry> entries;
  for (const Case& c : cases) {
    entries.push_back(
        test::MakeEntry(c.stored, test::AsBytes(c.want), 0, c.flags));
    entries.back().extra = c.extra;
  }
  const test::BuiltZip z = test::BuildZip(entries);
  // Read from the central directory, and from the local headers alone (the
  // directory's first signature spoilt).
  test::Bytes headless = z.bytes;
  std::fill_n(headless.begin() + ptrdiff_t(z.central_offset), 4, 0);
  for (const bool sound : {true, false}) {
    test::TempDir dir;
    test::WriteFile(dir / "n.zip", sound ? z.bytes : headless);
    Extracted x;
    ExtractAll(dir / "n.zip", x);
    // Read whole all the same, but only as far as the local headers go.
    EXPECT_EQ(x.damage, sound ? 0 : 25259);
    ASSERT_EQ(x.list.size(), std::size(cases));
    ASSERT_EQ(x.stream.EntryCount(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(x.list[i].name, cases[i].want);
      EXPECT_EQ(x.stream.GetEntryName(int(i)), cases[i].want);
      EXPECT_EQ(x.stream.Entry(int(i)).status, 0) << cases[i].want;
    }
  }
}

TEST(ZipGlobals, ValidUtf8) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"plain", true},
      {"中文 é 😀", true},
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xE4\xB8", false},          // cut short
      {"\xD6\xD0\xCE\xC4", false},  // code page 936
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

TEST(Names, AnUpdateKeepsTheStoredNamesOfUntouchedEntries) {
  test::TempDir dir;
  // A code page 936 name without the flag, one in UTF-8 without it, and one
  // with an ASCII name: another tool's archive.
  test::WriteFile(
      dir / "old.zip",
      test::BuildZip(
          {test::MakeEntry("\xD6\xD0\xCE\xC4.txt", test::AsBytes("cp936"), 0),
           test::MakeEntry("Émile.txt", test::AsBytes("utf8"), 0),
           test::MakeEntry("gone.txt", test::AsBytes("x"), 0)})
          .bytes);
  test::WriteFile(dir / "in/新.txt", std::string("new"));
  const std::string before = PythonEntries(dir / "old.zip");
  TZip zip;
  zip.SetArchiveFile(dir / "old.zip");
  zip.SetFileSpec({dir / "in/新.txt"});
  ASSERT_EQ(zip.Compress(), 1);
  zip.SetSwitch(swDelete);
  zip.SetFileSpec({"gone.txt"});
  ASSERT_EQ(zip.Compress(), 1);
  const std::string after = PythonEntries(dir / "old.zip");
  // The first two lines (raw bytes, flags) are as they were; the new name is
  // UTF-8 with the flag.
  EXPECT_EQ(after.substr(0, after.find('\n', after.find('\n') + 1)),
            before.substr(0, before.find('\n', before.find('\n') + 1)));
  EXPECT_NE(after.find("e696b02e747874 2048 新.txt\n"), std::string::npos)
      << after;
  EXPECT_EQ(after.find("gone"), std::string::npos);
  Extracted x;
  ExtractAll(dir / "old.zip", x);
  ASSERT_EQ(x.list.size(), 3u);
  EXPECT_EQ(x.list[0].name, "中文.txt");
  EXPECT_EQ(x.list[1].name, "Émile.txt");
  EXPECT_EQ(x.list[2].name, "新.txt");
}

TEST(Names, BuiltJarsAreListedByJavaWithTheirNames) {
  // The book model's writer (saves and the text export's ".zip").
  test::TempDir dir;
  {
    TFileStream32 out(dir / "b.zip", fmCreate);
    TZipBuilder builder(out);
    for (const char* name : {"第一章.txt", "Émile.txt", "0"})
      ASSERT_EQ(builder.AddEntry(name, test::AsBytes(name), kDosDateTimeZero),
                0);
    ASSERT_EQ(builder.Finish(), 0);
  }
  int status = 0;
  const std::string listed =
      Shell("LC_ALL=C.UTF-8 jar tf " + Quote(dir / "b.zip") + " 2>&1", &status);
  EXPECT_EQ(status, 0) << listed;
  EXPECT_EQ(listed, "第一章.txt\nÉmile.txt\n0\n");
}

// Names no file can have: listed, tested and read into memory whole; refused,
// by number, only as paths on disk, the run going on with the next entry.
TEST(Names, NamesThatAreNoPathsAreRefusedOnlyOnDisk) {
  using namespace std::string_literals;
  const std::string names[] = {""s, "\0\0"s, "."s, ".."s, "a\0b"s, "ok.txt"s};
  std::vector<test::BuildEntry> entries;
  for (const std::string& n : names)
    entries.push_back(test::MakeEntry(n, test::AsBytes("<" + n + ">"), 0));
  const test::BuiltZip z = test::BuildZip(entries);
  test::Bytes headless = z.bytes;
  std::fill_n(headless.begin() + ptrdiff_t(z.central_offset), 4, 0);
  for (const bool sound : {true, false}) {
    test::TempDir dir;
    test::WriteFile(dir / "n.zip", sound ? z.bytes : headless);
    Extracted x;
    ExtractAll(dir / "n.zip", x);
    // Read whole all the same, but only as far as the local headers go.
    EXPECT_EQ(x.damage, sound ? 0 : 25259);
    ASSERT_EQ(x.list.size(), std::size(names));
    ASSERT_EQ(x.stream.EntryCount(), int(std::size(names)));
    for (size_t i = 0; i < std::size(names); ++i) {
      EXPECT_EQ(x.list[i].name, names[i]);
      EXPECT_EQ(x.stream.GetEntryName(int(i)), names[i]);
      EXPECT_EQ(x.stream.Entry(int(i)).status, 0);
      auto got = x.stream.EntryBytes(int(i));
      EXPECT_EQ(std::string(got.begin(), got.end()), "<" + names[i] + ">");
    }
    // The driver tests them all and prints every name whole.
    int status = -1;
    const std::string tested =
        Shell(Quote(test::QsarcPath()) + " t " + Quote(dir / "n.zip"), &status);
    EXPECT_EQ(status, sound ? 0 : 1) << tested;
    for (const char* shown :
         {"\t\n", "\t\\x00\\x00\n", "\t.\n", "\t..\n", "\ta\\x00b\n"})
      EXPECT_NE(tested.find(shown), std::string::npos) << tested;
    EXPECT_EQ(std::count(tested.begin(), tested.end(), '\n'), 6) << tested;
    EXPECT_EQ(tested.find("25245"), std::string::npos) << tested;

    // On disk: each of the first five is refused with its number.
    TUnZip zip;
    zip.SetArchiveFile(dir / "n.zip");
    zip.SetExtractDir(dir / "out");
    zip.SetFileSpec({"*"});
    zip.Extract();
    std::vector<std::string> refused;
    for (const auto& e : zip.Errors())
      if (e.id == kErrInvalidFileName) refused.push_back(e.extended_msg);
    EXPECT_EQ(refused,
              (std::vector<std::string>{"entry 1", "entry 2", "entry 3",
                                        "entry 4", "entry 5"}));
    EXPECT_EQ(test::ReadFile(dir / "out/ok.txt"), test::AsBytes("<ok.txt>"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"),
                            std::filesystem::directory_iterator()),
              1);
  }
}

}  // namespace
}  // namespace qs
