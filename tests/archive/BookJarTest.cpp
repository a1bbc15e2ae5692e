// A book-shaped jar made by the jar tool, read the way the book model reads
// it: the index "0" alone, then the chapters, then the manifest.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/TestUtil.h"
#include "archive/UnZip.h"

namespace qs {
namespace {

using test::Bytes;
using test::Quote;
using test::Shell;

class BookJar : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    const std::string src = *dir_ / "book";
    // The reader program's own files: a class and a resource named "0".
    test::WriteFile(src + "/com/reader/Main.class",
                    test::RandomBytes(4000, 11));
    test::WriteFile(src + "/res/0", std::string("reader resource zero"));
    // The index and the chapters (UTF-16 text).
    Bytes index = {0, 5, 'T', 'i', 't', 'l', 'e'};
    test::WriteFile(src + "/0", index);
    for (int i = 1; i <= 3; ++i) {
      std::u16string text;
      for (int k = 0; k < 3000 * i; ++k)
        text += char16_t(0x4E00 + i * 1000 + (k * 7) % 500);
      test::WriteFile(src + "/" + std::to_string(i),
                      Bytes(reinterpret_cast<const uint8_t*>(text.data()),
                            reinterpret_cast<const uint8_t*>(text.data()) +
                                text.size() * 2));
    }
    test::WriteFile(*dir_ / "manifest.txt",
                    std::string("MIDlet-Name: Title\nMIDlet-Vendor: Q\n"));
    int status = 0;
    Shell("cd " + Quote(src) +
              " && jar cfm ../book.jar ../manifest.txt 0 1 2 3 res com"
              " >/dev/null 2>&1",
          &status);
    ASSERT_EQ(status, 0);
    jar_ = *dir_ / "book.jar";
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // The book model's configuration of its extractor.
  static void Configure(TUnJar& unjar, const std::string& path) {
    unjar.SetArchiveFile(path);
    unjar.SetRecurseDirs(true);
    unjar.SetConfirmOverwrites(true);
    unjar.SetExactNames(true);
  }

  static std::string UnzipP(const std::string& path, const std::string& name) {
    return Shell("unzip -p " + Quote(path) + " " + Quote(name));
  }

  static std::string Text(const TDecompMemoryStream& s, int i) {
    auto b = s.EntryBytes(i);
    return std::string(b.begin(), b.end());
  }

  static test::TempDir* dir_;
  static std::string jar_;
};
test::TempDir* BookJar::dir_ = nullptr;
std::string BookJar::jar_;

TEST_F(BookJar, IndexChaptersAndManifest) {
  TUnJar unjar;
  Configure(unjar, jar_);
  TDecompMemoryStream mem;
  // Index only: "0" and never the reader's "res/0".
  unjar.SetFileSpec({"0"});
  mem.Clear();
  ASSERT_EQ(unjar.ExtractToMemoryStream(&mem), 1);
  ASSERT_EQ(mem.EntryCount(), 1);
  EXPECT_EQ(mem.GetEntryName(0), "0");
  EXPECT_EQ(Text(mem, 0), UnzipP(jar_, "0"));
  EXPECT_GT(unjar.ArchiveSize(), 0);

  // With chapters: names, offsets and sizes as unzip sees them.
  unjar.SetFileSpec({"1", "2", "3"});
  mem.Clear();
  ASSERT_EQ(unjar.ExtractToMemoryStream(&mem), 3);
  int64_t offset = 0;
  for (int i = 0; i < 3; ++i) {
    const std::string name = std::to_string(i + 1);
    EXPECT_EQ(mem.GetEntryName(i), name);
    EXPECT_EQ(mem.GetEntryOffset(i), offset);
    const std::string expected = UnzipP(jar_, name);
    EXPECT_EQ(mem.GetEntrySize(i), int64_t(expected.size()));
    EXPECT_TRUE(Text(mem, i) == expected) << name;
    EXPECT_EQ(mem.GetEntryStatus(i), 0);
    offset += mem.GetEntrySize(i);
  }

  // The manifest by the name written with a backslash.
  unjar.SetFileSpec({"META-INF\\MANIFEST.MF"});
  mem.Clear();
  ASSERT_EQ(unjar.ExtractToMemoryStream(&mem), 1);
  EXPECT_EQ(mem.GetEntryName(0), "META-INF/MANIFEST.MF");
  EXPECT_EQ(Text(mem, 0), UnzipP(jar_, "META-INF/MANIFEST.MF"));
  EXPECT_NE(Text(mem, 0).find("MIDlet-Name: Title"), std::string::npos);
}

TEST_F(BookJar, MaskSelectionWouldAlsoTakeTheReadersZero) {
  // Why the book model selects by exact names: with masks and recursion the
  // FileSpec line "0" also names "res/0".
  TUnJar unjar;
  unjar.SetArchiveFile(jar_);
  unjar.SetRecurseDirs(true);
  unjar.SetFileSpec({"0"});
  TDecompMemoryStream mem;
  EXPECT_EQ(unjar.ExtractToMemoryStream(&mem), 2);
}

TEST_F(BookJar, DamagedChapterNeverGivesAnotherEntrysBytes) {
  TUnJar probe;
  probe.SetArchiveFile(jar_);
  std::vector<TZipEntryInfo> list;
  ASSERT_TRUE(probe.ListEntries(list));
  const TZipEntryInfo* two = nullptr;
  for (const auto& e : list)
    if (e.name == "2") two = &e;
  ASSERT_NE(two, nullptr);
  const Bytes jar = test::ReadFile(jar_);
  const size_t data = size_t(two->local_offset) + 30 +
                      (jar[size_t(two->local_offset) + 26] |
                       jar[size_t(two->local_offset) + 27] << 8) +
                      (jar[size_t(two->local_offset) + 28] |
                       jar[size_t(two->local_offset) + 29] << 8);
  const std::string three = UnzipP(jar_, "3");

  struct Damage {
    const char* what;
    bool spoils;  // false: the data is still whole and checks out
    std::function<void(std::vector<uint8_t>&)> apply;
  };
  // Central header of "2": find it by its name after the signature.
  auto central_of_two = [](const std::vector<uint8_t>& b) {
    for (size_t i = b.size() - 22; i-- > 0;)
      if (b[i] == 'P' && b[i + 1] == 'K' && b[i + 2] == 1 && b[i + 3] == 2 &&
          b[i + 28] == 1 && b[i + 29] == 0 && b[i + 46] == '2')
        return i;
    return size_t(0);
  };
  const Damage damages[] = {
      {"bad CRC", true,
       [&](std::vector<uint8_t>& b) { b[central_of_two(b) + 16] ^= 1; }},
      {"corrupt data", true,
       [&](std::vector<uint8_t>& b) {
         for (size_t i = 0; i < 40; ++i) b[data + 20 + i] ^= 0xA5;
       }},
      {"size says more", true,
       [&](std::vector<uint8_t>& b) {
         size_t c = central_of_two(b);
         b[c + 26] = uint8_t(b[c + 26] + 1);  // +64 KiB
       }},
      {"size says less", true,
       [&](std::vector<uint8_t>& b) {
         size_t c = central_of_two(b);
         b[c + 25] = uint8_t(b[c + 25] - 1);
       }},
      {"packed says more", false,
       [&](std::vector<uint8_t>& b) {
         size_t c = central_of_two(b);
         b[c + 22] = uint8_t(b[c + 22] + 1);
       }},
  };
  for (const auto& d : damages) {
    std::vector<uint8_t> bytes = jar;
    d.apply(bytes);
    const std::string path = *dir_ / "damaged.jar";
    test::WriteFile(path, bytes);
    TUnJar unjar;
    Configure(unjar, path);
    unjar.SetFileSpec({"1", "2", "3"});
    TDecompMemoryStream mem;
    unjar.ExtractToMemoryStream(&mem);
    ASSERT_EQ(mem.EntryCount(), 3) << d.what;
    if (d.spoils) {
      EXPECT_NE(mem.GetEntryStatus(1), 0) << d.what;
      EXPECT_NE(unjar.LastError(), 0) << d.what;
    } else {
      EXPECT_EQ(mem.GetEntryStatus(1), 0) << d.what;
      EXPECT_TRUE(Text(mem, 1) == UnzipP(jar_, "2")) << d.what;
    }
    // Chapter 2's record never holds chapter 3's bytes, and 3 is intact.
    EXPECT_EQ(Text(mem, 1).find(three.substr(0, 64)), std::string::npos)
        << d.what;
    EXPECT_EQ(mem.GetEntryStatus(2), 0) << d.what;
    EXPECT_TRUE(Text(mem, 2) == three) << d.what;
  }
  // A jar cut short loses its directory: the caller gets 25259, no bytes.
  test::WriteFile(
      *dir_ / "cut.jar",
      std::vector<uint8_t>(jar.begin(), jar.begin() + long(data) + 100));
  TUnJar cut;
  Configure(cut, *dir_ / "cut.jar");
  cut.SetFileSpec({"2"});
  TDecompMemoryStream mem;
  EXPECT_EQ(cut.ExtractToMemoryStream(&mem), 0);
  EXPECT_EQ(cut.LastError(), 25259);
  EXPECT_EQ(mem.EntryCount(), 0);
}

}  // namespace
}  // namespace qs
