#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "ebook/CRC32.h"
#include "ebook/Utils.h"
#include "platform/core/Files.h"

namespace qs {
namespace {

TEST(Utf8Codec, DecodeTable) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xC3\xA9\xE2\x82\xAC", u"é€"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},          // standard four bytes
      {"\xED\xA0\xBD\xED\xB8\x80", u"\xD83D\xDE00"},  // surrogates one by one
      {"\xC0\x80", std::u16string(1, u'\0')},         // readUTF's U+0000
      {"\xF4\x90\x80\x80", u"\uFFFD"},                // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", u"\uFFFD"},            // five bytes, well formed
      {"\xE4,b", u"\uFFFD,b"},        // bad continuation: lead only
      {"\xE4\xB8", u"\uFFFD\uFFFD"},  // cut at the end
      {"\x80"
       "a",
       u"\uFFFDa"},  // stray continuation byte
      {"\xC3", u"\uFFFD"},
      {"\xFF\xFF", u"\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToWide(c.bytes), c.text) << c.bytes;
}

TEST(Utf8Codec, EncodeTable) {
  struct Case {
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {u"", ""},
      {u"A", "A"},
      {std::u16string(1, u'\0'), "\xC0\x80"},
      {u"\x7F\x80\x7FF\x800", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80"},
      {u"\xFFFF", "\xEF\xBF\xBF"},
      {u"\xD83D\xDE00", "\xED\xA0\xBD\xED\xB8\x80"},
      {u"\xDC00", "\xED\xB0\x80"},  // a lone half, encoded by itself
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideToUtf8(c.text), c.bytes);
    EXPECT_EQ(Utf8ToWide(c.bytes), c.text);
  }
}

TEST(Utf8Codec, EveryUnitRoundTrips) {
  // Every UTF-16 unit, surrogate halves and U+0000 included, in one text:
  // the index codec must give each back, and never write a zero byte.
  std::u16string all(0x10000, u'\0');
  for (size_t u = 0; u < all.size(); ++u) all[u] = char16_t(u);
  const std::string bytes = WideToUtf8(all);
  EXPECT_EQ(bytes.find('\0'), std::string::npos);
  EXPECT_EQ(Utf8ToWide(bytes), all);
}

TEST(Crc, BookChecksumConvention) {
  EXPECT_EQ(StrCrc32(""), 0u);
  EXPECT_EQ(StrCrc32("abc"), 0xCA6598D0u);
  const uint32_t zip =
      uint32_t(crc32(0, reinterpret_cast<const Bytef*>("abc"), 3));
  EXPECT_EQ(zip, 0x352441C2u);
  EXPECT_NE(StrCrc32("abc"), zip);
}

TEST(Paths, Backslash) {
  EXPECT_EQ(IncludeBackslash(""), "");
  EXPECT_EQ(IncludeBackslash("/"), "/");
  EXPECT_EQ(IncludeBackslash("/a/b"), "/a/b/");
  EXPECT_EQ(ExcludeBackslash("/a/b/"), "/a/b");
  EXPECT_EQ(ExcludeBackslash("/a/b"), "/a/b");
  EXPECT_EQ(GetTempDir().back(), '/');
}

TEST(SplitList, Pieces) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"200,300,125", {"200", "300", "125"}},
      {" 200,\t300 ,,", {"200", "300 "}},
      {"", {}},
      {"a,'b,c',d", {"a", "'b,c'", "d"}},
      {"a\r\nb", {"a", "b"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> out = {"kept"};
    EXPECT_EQ(SplitList(",", c.text, out), int(c.pieces.size())) << c.text;
    EXPECT_EQ(std::vector<std::string>(out.begin() + 1, out.end()), c.pieces);
  }
}

// A scratch folder per test, and a home of its own so that deletion to the
// trash never reaches the real user's trash.
class FileRoutines : public ::testing::Test {
 protected:
  void SetUp() override {
    auto folder = TTempFolder::Create("qs-utils-");
    ASSERT_TRUE(folder);
    folder_.emplace(std::move(*folder));
    dir_ = folder_->Path();
    ASSERT_EQ(mkdir((dir_ + "home").c_str(), 0700), 0);
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old != nullptr) old_data_home_ = old;
    setenv("XDG_DATA_HOME", (dir_ + "home/data").c_str(), 1);
  }
  void TearDown() override {
    if (old_data_home_) {
      setenv("XDG_DATA_HOME", old_data_home_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
  void Write(const std::string& name, std::string_view bytes = "x") {
    std::ofstream(dir_ + name, std::ios::binary) << bytes;
  }
  bool Exists(const std::string& name) {
    struct stat st;
    return lstat((dir_ + name).c_str(), &st) == 0;
  }

  std::optional<TTempFolder> folder_;
  std::string dir_;
  std::optional<std::string> old_data_home_;
};

TEST_F(FileRoutines, FindFilesListsOnlyMatchingFiles) {
  Write("a.jar");
  Write("B.JAR");
  Write("c.jad");
  ASSERT_EQ(mkdir((dir_ + "x.jar").c_str(), 0700), 0);
  std::vector<std::string> list = {"stale"};
  FindFiles(ExcludeBackslash(dir_), "*.jar", list);
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{"B.JAR", "a.jar"}));
  FindFiles(dir_ + "missing", "*", list);
  EXPECT_TRUE(list.empty());
}

TEST_F(FileRoutines, SizeAndDate) {
  Write("f", std::string(1234, 'z'));
  EXPECT_EQ(GetFileSize(dir_ + "f"), 1234u);
  EXPECT_EQ(GetFileSize(dir_ + "missing"), 0u);

  // 2008-03-14 12:00 local time is date-time 39521.5.
  struct tm when = {};
  when.tm_year = 108;
  when.tm_mon = 2;
  when.tm_mday = 14;
  when.tm_hour = 12;
  when.tm_isdst = -1;
  const time_t t = mktime(&when);
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir_ + "f").c_str(), times, 0), 0);
  EXPECT_NEAR(GetFileDate(dir_ + "f"), 39521.5, 1e-6);
  // A missing file gives the current date-time.
  EXPECT_NEAR(
      GetFileDate(dir_ + "missing"),
      25569.0 + double(::time(nullptr) + localtime(&t)->tm_gmtoff) / 86400.0,
      1.0);
}

TEST_F(FileRoutines, DeleteTreeFoldersAndMasks) {
  ASSERT_EQ(mkdir((dir_ + "t").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir_ + "t/sub").c_str(), 0700), 0);
  Write("t/sub/ro");
  ASSERT_EQ(chmod((dir_ + "t/sub/ro").c_str(), 0400), 0);
  ASSERT_EQ(chmod((dir_ + "t/sub").c_str(), 0500), 0);
  // A link out of the tree is removed, never followed.
  Write("outside");
  ASSERT_EQ(symlink((dir_ + "outside").c_str(), (dir_ + "t/link").c_str()), 0);
  ASSERT_EQ(mkdir((dir_ + "keep").c_str(), 0700), 0);
  Write("keep/file");
  ASSERT_EQ(symlink((dir_ + "keep").c_str(), (dir_ + "t/dirlink").c_str()), 0);

  EXPECT_TRUE(DeleteTree(dir_ + "t/"));
  EXPECT_FALSE(Exists("t"));
  EXPECT_TRUE(Exists("outside"));
  EXPECT_TRUE(Exists("keep/file"));

  Write("m1.txt");
  Write("m2.TXT");
  Write("m3.dat");
  EXPECT_TRUE(DeleteTree(dir_ + "*.txt"));
  EXPECT_FALSE(Exists("m1.txt"));
  EXPECT_FALSE(Exists("m2.TXT"));
  EXPECT_TRUE(Exists("m3.dat"));
  EXPECT_FALSE(DeleteTree(dir_ + "*.none"));  // nothing matched

  // A name holding wildcard characters names that file only, while it
  // exists; a link to a folder goes itself.
  Write("a?b");
  Write("axb");
  EXPECT_TRUE(DeleteTree(dir_ + "a?b"));
  EXPECT_FALSE(Exists("a?b"));
  EXPECT_TRUE(Exists("axb"));
  EXPECT_TRUE(DeleteTree(dir_ + "a?b"));  // now a mask
  EXPECT_FALSE(Exists("axb"));
  ASSERT_EQ(symlink((dir_ + "keep").c_str(), (dir_ + "klink").c_str()), 0);
  EXPECT_TRUE(DeleteTree(dir_ + "klink"));
  EXPECT_FALSE(Exists("klink"));
  EXPECT_TRUE(Exists("keep/file"));
  EXPECT_FALSE(DeleteTree("/"));  // no name part
  EXPECT_FALSE(DeleteTree(""));
}

TEST_F(FileRoutines, ShellDeleteToTrash) {
  Write("a,b.jar", "jar");
  Write("a,b.jad", "jad");
  Write("a");
  const std::vector<std::string> files = {dir_ + "a,b.jar", dir_ + "a,b.jad"};
  EXPECT_TRUE(ShellDeleteFiles(files, true, true));
  EXPECT_FALSE(Exists("a,b.jar"));
  EXPECT_FALSE(Exists("a,b.jad"));
  EXPECT_TRUE(Exists("a"));  // the comma named no other file
  EXPECT_TRUE(Exists("home/data/Trash/files/a,b.jar"));
  EXPECT_TRUE(Exists("home/data/Trash/info/a,b.jad.trashinfo"));

  // A missing file is a failure, not a silent success.
  const std::vector<std::string> missing = {dir_ + "gone.jar"};
  EXPECT_FALSE(ShellDeleteFiles(missing, true, false));
  EXPECT_FALSE(ShellDeleteFiles(missing, false, false));

  // Without the trash, files go for good.
  const std::vector<std::string> plain = {dir_ + "a"};
  EXPECT_TRUE(ShellDeleteFiles(plain, false, false));
  EXPECT_FALSE(Exists("a"));
  EXPECT_FALSE(Exists("home/data/Trash/files/a"));
}

}  // namespace
}  // namespace qs
