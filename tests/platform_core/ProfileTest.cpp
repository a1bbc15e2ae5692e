// The private-profile calls: the file format read and written, where writes
// put their lines, and what a write refuses.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/core/Files.h"
#include "platform/core/Profile.h"

namespace qs {
namespace {

// A zero-separated list as the buffered calls give it: a zero after each
// piece and one more at the end.
std::string List(std::initializer_list<std::string> pieces) {
  std::string out;
  for (const std::string& p : pieces) out += p + '\0';
  return out + '\0';
}

class ProfileTest : public ::testing::Test {
 protected:
  ProfileTest() : dir_(*TTempFolder::Create()), ini_(dir_.Path() + "a.ini") {}

  void Put(const std::string& bytes) {
    std::ofstream(ini_, std::ios::binary) << bytes;
  }
  std::string Bytes() const {
    std::ifstream f(ini_, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::string Read(const char* section, const char* key,
                   const char* def = "-") {
    char buf[1024];
    DWORD n = GetPrivateProfileStringA(section, key, def, buf, sizeof buf,
                                       ini_.c_str());
    EXPECT_EQ(n, strlen(buf));
    return buf;
  }
  bool Write(const char* section, const char* key, const char* value) {
    return WritePrivateProfileStringA(section, key, value, ini_.c_str());
  }

  TTempFolder dir_;
  std::string ini_;
};

TEST_F(ProfileTest, ReadsTheFileFormat) {
  Put("\xEF\xBB\xBF; comment\r\n"
      "[Quillstack]\r\n"
      "  OpenDir =  /home/a \"b\"=c  \r\n"
      "Empty=\r\n"
      "; OpenDir=commented\r\n"
      "[作者]\n"
      "1=张三\n"
      "2=李四\n"
      "no equals sign\n"
      "[quillstack]\n"
      "OpenDir=second section is not read\n");
  EXPECT_EQ(Read("quillstack", "opendir"), "/home/a \"b\"=c");
  EXPECT_EQ(Read("Quillstack", "Empty"), "");
  EXPECT_EQ(Read("Quillstack", "Missing", "  def  "), "def");
  EXPECT_EQ(Read("作者", "2"), "李四");
  EXPECT_EQ(Read("Nowhere", "x"), "-");
  EXPECT_EQ(ReadProfileString(ini_, "QUILLSTACK", "empty"), "");
  EXPECT_EQ(ReadProfileString(ini_, "Quillstack", "Missing"), std::nullopt);

  // Section reads give "name=value" pieces, comments and stray lines left
  // out; the buffer holds a zero after each and one more at the end.
  char buf[64];
  DWORD n = GetPrivateProfileSectionA("作者", buf, sizeof buf, ini_.c_str());
  EXPECT_EQ(std::string(buf, n + 1), List({"1=张三", "2=李四"}));
  EXPECT_EQ(ReadProfileSection(ini_, "QuillStack"),
            (std::vector<std::string>{"OpenDir=/home/a \"b\"=c", "Empty="}));
  // Names of sections and of a section's keys.
  n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf,
                               ini_.c_str());
  EXPECT_EQ(std::string(buf, n + 1),
            List({"Quillstack", "作者", "quillstack"}));
  n = GetPrivateProfileStringA("作者", nullptr, "", buf, sizeof buf,
                               ini_.c_str());
  EXPECT_EQ(std::string(buf, n + 1), std::string("1\0"
                                                 "2\0",
                                                 5));

  // A missing file reads as empty.
  EXPECT_EQ(GetPrivateProfileStringA("a", "b", "d", buf, sizeof buf,
                                     (dir_.Path() + "none.ini").c_str()),
            1u);
}

TEST_F(ProfileTest, BuffersCutValuesAndSectionsWhole) {
  Put("[s]\nk=一二三\n[t]\na=1\nlong=abcdefgh\n");
  char buf[8];
  // Six bytes would cut the third character: only two fit.
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buf, 7, ini_.c_str()), 6u);
  EXPECT_EQ(std::string(buf), "一二");
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buf, 6, ini_.c_str()), 3u);
  // A section cut at the buffer's end: size - 2, two zeros at the end.
  char sec[12];
  memset(sec, 'X', sizeof sec);
  EXPECT_EQ(GetPrivateProfileSectionA("t", sec, sizeof sec, ini_.c_str()), 10u);
  EXPECT_EQ(std::string(sec, 12), List({"a=1", "long=a"}));
}

TEST_F(ProfileTest, WritesPutLinesWhereTheyBelong) {
  EXPECT_TRUE(Write("Quillstack", "OpenDir", "/a"));  // creates the file
  EXPECT_EQ(Bytes(), "[Quillstack]\nOpenDir=/a\n");
  Put("; kept\r\n[Quillstack]\r\nOpenDir=/a\r\nSortColumn=1\r\n\r\n"
      "[作者]\r\n1=x\r\n");
  EXPECT_TRUE(Write("quillstack", "OPENDIR", "  /b  "));  // in place
  EXPECT_TRUE(Write("Quillstack", "WindowLeft", "10"));   // end of section
  EXPECT_TRUE(Write("作者", "2", "y"));
  EXPECT_TRUE(Write("New", "k", ""));  // a new section at the end
  EXPECT_EQ(Bytes(),
            "; kept\n[Quillstack]\nOpenDir=/b\nSortColumn=1\nWindowLeft=10\n\n"
            "[作者]\n1=x\n2=y\n\n[New]\nk=\n");
  // Deleting a key keeps the header; deleting a missing one is no error.
  EXPECT_TRUE(Write("作者", "1", nullptr));
  EXPECT_TRUE(Write("作者", "2", nullptr));
  EXPECT_TRUE(Write("作者", "9", nullptr));
  EXPECT_TRUE(Write("Quillstack", nullptr, nullptr));  // the whole section
  EXPECT_EQ(Bytes(), "; kept\n[作者]\n\n[New]\nk=\n");
  // So a history rewritten key by key comes back in the written order.
  EXPECT_TRUE(Write("作者", "3", "newest"));
  EXPECT_TRUE(Write("作者", "1", "older"));
  EXPECT_EQ(ReadProfileSection(ini_, "作者"),
            (std::vector<std::string>{"3=newest", "1=older"}));
}

TEST_F(ProfileTest, NoWriteBreaksALine) {
  Put("[s]\nk=v\n");
  const std::string before = Bytes();
  SetLastError(0);
  EXPECT_FALSE(Write("s", "k", "two\nlines"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(Write("s", "k", "cr\rhere"));
  EXPECT_FALSE(Write("s", "a=b", "v"));
  EXPECT_FALSE(Write("s\n[t", "k", "v"));
  EXPECT_FALSE(Write("s]x", "k", "v"));
  EXPECT_FALSE(
      WritePrivateProfileSectionA("s", "a=1\0b=2\n[x]\0", ini_.c_str()));
  EXPECT_EQ(Bytes(), before);
}

TEST_F(ProfileTest, SectionsAreReadAndWrittenWhole) {
  // Far beyond the documented 16 KiB buffer.
  std::vector<std::string> lines;
  for (int i = 1; i <= 2000; ++i)
    lines.push_back(std::to_string(i) + "=" + std::string(20, 'a' + i % 26));
  Put("[head]\nx=1\n\n[h]\n; goes\nold=1\n\n[tail]\ny=2\n");
  ASSERT_TRUE(WriteProfileSection(ini_, "H", lines));
  EXPECT_EQ(ReadProfileSection(ini_, "h"), lines);
  EXPECT_EQ(Read("tail", "y"), "2");
  EXPECT_EQ(Read("head", "x"), "1");
  EXPECT_EQ(Read("h", "old"), "-");
  // The buffered call takes the documented list.
  ASSERT_TRUE(WritePrivateProfileSectionA("h", "b=2\0a=1\0", ini_.c_str()));
  EXPECT_EQ(Bytes(), "[head]\nx=1\n\n[h]\nb=2\na=1\n\n[tail]\ny=2\n");
  ASSERT_TRUE(WritePrivateProfileSectionA("new", "k=v\0", ini_.c_str()));
  EXPECT_EQ(Read("new", "k"), "v");
}

TEST_F(ProfileTest, AWriteReplacesTheFileAndLeavesNothingBehind) {
  Put("[s]\nk=old\n");
  // A second name of the old file keeps the old bytes: the file was
  // replaced by a rename, never rewritten where it stood.
  const std::string link = dir_.Path() + "old.ini";
  ASSERT_EQ(::link(ini_.c_str(), link.c_str()), 0);
  ASSERT_TRUE(Write("s", "k", "new"));
  EXPECT_EQ(Read("s", "k"), "new");
  std::ifstream old(link);
  std::string first;
  std::getline(old, first);
  std::getline(old, first);
  EXPECT_EQ(first, "k=old");
  // Only the two files are in the folder.
  int entries = 0;
  DIR* d = opendir(dir_.Path().c_str());
  while (dirent* e = readdir(d)) entries += e->d_name[0] != '.';
  closedir(d);
  EXPECT_EQ(entries, 2);
  // A file in a folder that does not exist cannot be written.
  EXPECT_FALSE(WritePrivateProfileStringA(
      "s", "k", "v", (dir_.Path() + "no/such.ini").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace qs
