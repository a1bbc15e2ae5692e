// The folder road on a folder made by the sample generator (Python's
// zipfile), the book list's column texts and orders, and path identity.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "app/BookList.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/framework/SysUtils.h"

namespace qs {
namespace {

class FolderRoadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::optional<TTempFolder>(TTempFolder::Create("qs-road-"));
    const std::string cmd = "python3 '" QS_SOURCE_DIR
                            "/scripts/make-samples' '" +
                            (*dir_)->Path() + "' --fixtures";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string Dir() { return (*dir_)->Path(); }
  static std::optional<TTempFolder>* dir_;
};
std::optional<TTempFolder>* FolderRoadTest::dir_ = nullptr;

TEST_F(FolderRoadTest, ListsTheValidBooksOnly) {
  TJarBook book;
  std::vector<std::string> paths;
  std::vector<std::u16string> names;
  const int n = ListFolderBooks(Dir(), book, [&](const TBookInfo& info) {
    paths.push_back(info.full_path.substr(Dir().size()));
    names.push_back(info.name);
  });
  // Left out: junk.jar (no zip), noindex.jar, 工具包.jar (no index), the
  // folder d.jar, the FIFO f.jar (listing it must not block) and the dangling
  // link. "a.jar" and "A.jar" are two books; the link to a book is listed.
  // Order: the collation ignoring case, ties by bytes ("A" before "a").
  EXPECT_EQ(n, 7);
  EXPECT_EQ(paths, (std::vector<std::string>{"A.jar", "a.jar", "BOOK.JAR",
                                             "Café Stories.jar", "link.jar",
                                             "山居笔记.jar", "星河旅人.jar"}));
  EXPECT_EQ(names[0], u"大写");
  EXPECT_EQ(names[1], u"小写");
}

TEST_F(FolderRoadTest, ColumnTextsAndHint) {
  TJarBook book;
  ASSERT_EQ(book.LoadFromFile(Dir() + "山居笔记.jar", false), TBookStatus::kOk);
  const TBookInfo& info = book.Info();
  EXPECT_EQ(BookColumnText(info, 0), u"山居笔记");
  EXPECT_EQ(BookColumnText(info, 1), u"林青岚");
  // The file's time (2024-03-14 09:30:00 local) with its ";".
  EXPECT_EQ(BookColumnText(info, 2), u"2024-03-14 09:30;00");
  struct stat st;
  ASSERT_EQ(stat((Dir() + "山居笔记.jar").c_str(), &st), 0);
  ASSERT_GT(st.st_size, 999);
  std::string size = std::to_string(st.st_size);
  size.insert(size.size() - 3, ",");
  EXPECT_EQ(BookColumnText(info, 3), Utf8ToUtf16(size));
  EXPECT_EQ(BookHint(info),
            u"书名：山居笔记\r作者：林青岚\r制作：Quillstack\r"
            u"联系：samples@quillstack.example\r路径：" +
                Utf8ToUtf16(Dir() + "山居笔记.jar"));
}

// The file names' order is the collation ignoring case with ties by bytes,
// whatever the mix of scripts: characters outside code page 936 (an emoji,
// a Korean syllable) after all others, by code point.
TEST(BookListTest, FileNamesInCollationOrder) {
  auto dir = TTempFolder::Create("qs-names-");
  const std::vector<std::string> made = {
      "b.jar",  "B.jar",  "a.jar",  "中.jar", "阿.jar", "北.jar",
      "😀.jar",  "한.jar", "Ab.jar", "aB.jar", "é.jar",  "_.jar",
      "10.jar", "9.jar",  "x😀.jar", "x.jar",  "X.JAR",  "中a.jar"};
  for (const std::string& name : made) std::ofstream(dir->Path() + name) << "";
  std::vector<std::string> want = made;
  std::sort(want.begin(), want.end(),
            [](const std::string& a, const std::string& b) {
              if (int r = AnsiCompareText(a, b)) return r < 0;
              return a < b;
            });
  EXPECT_EQ(BookFileNames(dir->Path()), want);
  // Spot checks of that order itself.
  EXPECT_EQ(want.front(), "10.jar");
  EXPECT_EQ(want.back(), "😀.jar");
  EXPECT_LT(std::find(want.begin(), want.end(), "阿.jar"),
            std::find(want.begin(), want.end(), "北.jar"));
  EXPECT_LT(std::find(want.begin(), want.end(), "B.jar"),
            std::find(want.begin(), want.end(), "b.jar"));
}

TEST(BookListTest, TextAfterTheFirstColon) {
  EXPECT_EQ(TextAfterColon(u"作者：林青岚"), u"林青岚");
  EXPECT_EQ(TextAfterColon(u"Author: A:B"), u" A:B");
  EXPECT_EQ(TextAfterColon(u"Re：x: y"), u"x: y");
  EXPECT_EQ(TextAfterColon(u"no colon"), u"");
}

TEST(BookListTest, ColumnOrders) {
  auto info = [](std::u16string name, std::u16string author, double date,
                 uint64_t size) {
    TBookInfo i;
    i.name = std::move(name);
    i.author = std::move(author);
    i.file_date = date;
    i.file_size = size;
    return i;
  };
  struct Case {
    TBookInfo a, b;
    int column;
    int sign;
  } cases[] = {
      // Code page 936 order follows pinyin: 阿 (a) < 北 (bei) < 中 (zhong).
      {info(u"阿", u"", 0, 1), info(u"北", u"", 0, 1), 0, -1},
      {info(u"中", u"", 0, 1), info(u"北", u"", 0, 1), 0, 1},
      // Byte-wise: case counts, ASCII before Chinese.
      {info(u"B", u"", 0, 1), info(u"a", u"", 0, 1), 0, -1},
      {info(u"zz", u"", 0, 1), info(u"阿", u"", 0, 1), 0, -1},
      {info(u"", u"作者：北", 0, 1), info(u"", u"Author:阿", 0, 1), 1, 1},
      // Dates in time order, however close: one second apart, either way.
      {info(u"", u"", 45000.0, 1), info(u"", u"", 45000.0 + 1 / 86400.0, 1), 2,
       -1},
      {info(u"", u"", 45000.0 + 1 / 86400.0, 1), info(u"", u"", 45000.0, 1), 2,
       1},
      {info(u"", u"", 45000.0, 1), info(u"", u"", 45000.0002, 1), 2, -1},
      {info(u"", u"", 45001.0, 1), info(u"", u"", 45000.0, 1), 2, 1},
      {info(u"", u"", 45000.5, 1), info(u"", u"", 45000.5, 1), 2, 0},
      // Sizes by sign, however far apart.
      {info(u"", u"", 0, 5), info(u"", u"", 0, 5 + (uint64_t(3) << 32)), 3, -1},
      {info(u"", u"", 0, uint64_t(1) << 40), info(u"", u"", 0, 1), 3, 1},
      {info(u"", u"", 0, 7), info(u"", u"", 0, 7), 3, 0},
  };
  for (const Case& c : cases) {
    const int r = CompareBooks(c.a, c.b, c.column);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << "column " << c.column;
  }
}

TEST(BookListTest, SamePathIsExact) {
  auto dir = TTempFolder::Create("qs-same-");
  ASSERT_TRUE(dir);
  const std::string d = dir->Path();
  std::ofstream(d + "a.jar") << "a";
  std::ofstream(d + "A.jar") << "A";
  mkdir((d + "sub").c_str(), 0755);
  ASSERT_EQ(symlink(d.c_str(), (d + "sub/up").c_str()), 0);
  EXPECT_TRUE(SamePath(d + "a.jar", d + "a.jar"));
  EXPECT_FALSE(SamePath(d + "a.jar", d + "A.jar"));
  EXPECT_TRUE(SamePath(d + "a.jar", d + "sub/../a.jar"));
  EXPECT_TRUE(SamePath(d + "a.jar", d + "/./a.jar"));
  EXPECT_TRUE(SamePath(d + "a.jar", d + "sub/up/a.jar"));
  EXPECT_TRUE(SamePath(d + "gone.jar", d + "sub//../gone.jar"));
  EXPECT_FALSE(SamePath(d + "gone.jar", d + "Gone.jar"));
  EXPECT_FALSE(SamePath("", ""));
}

}  // namespace
}  // namespace qs
