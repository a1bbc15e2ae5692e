// The settings file: defaults, the read rules, whole sections, the write
// rules and where the file lives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/IniUnt.h"
#include "platform/core/Files.h"

namespace qs {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void Spit(const std::string& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

class IniUntTest : public ::testing::Test {
 protected:
  void SetUp() override { ini_.SetFileName(dir_->Path() + "quillstack.ini"); }
  std::optional<TTempFolder> dir_ = TTempFolder::Create("qs-ini-");
  TIniFilePlus ini_;
};

TEST_F(IniUntTest, ReadsFallBackToTheirDefaults) {
  // A missing file reads as all defaults.
  EXPECT_EQ(ini_.ReadString("Quillstack", "OpenDir", "/home/u"), "/home/u");
  EXPECT_EQ(ini_.ReadInteger("Quillstack", "SortColumn", -1), -1);
  Spit(ini_.FileName(),
       "[quillstack]\n"
       "OpenDir=\n"
       "SortColumn = 2 \n"
       "WindowLeft=12px\n"
       "WindowTop=99999999999\n"
       "SortDirection=yes\n"
       "Flag=0\n");
  struct Case {
    const char* key;
    int as_int;  // ReadInteger with default 7
    bool as_bool_default_true;
  } cases[] = {
      {"OpenDir", 7, true},        // present but empty: the default
      {"SortColumn", 2, true},     // blanks around the value dropped
      {"WindowLeft", 7, true},     // not a decimal number
      {"WindowTop", 7, true},      // beyond int
      {"SortDirection", 7, true},  // "yes" is neither "1" nor "0"
      {"Flag", 0, false},         {"Absent", 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini_.ReadInteger("Quillstack", c.key, 7), c.as_int);
    EXPECT_EQ(ini_.ReadBool("Quillstack", c.key, true), c.as_bool_default_true);
  }
  EXPECT_EQ(ini_.ReadString("QUILLSTACK", "opendir", "home"), "home");
}

TEST_F(IniUntTest, WritesAndReadsBackWholeValues) {
  const std::string long_path = "/" + std::string(3000, 'x') + "/书";
  ASSERT_TRUE(ini_.WriteString("Quillstack", "OpenDir", long_path));
  ASSERT_TRUE(ini_.WriteBool("Quillstack", "SortDirection", false));
  ASSERT_TRUE(ini_.WriteInteger("Quillstack", "SortColumn", -1));
  EXPECT_EQ(ini_.ReadString("Quillstack", "OpenDir", ""), long_path);
  EXPECT_FALSE(ini_.ReadBool("Quillstack", "SortDirection", true));
  EXPECT_EQ(ini_.ReadInteger("Quillstack", "SortColumn", 5), -1);
  ASSERT_TRUE(ini_.DeleteKey("Quillstack", "SortColumn"));
  EXPECT_EQ(ini_.ReadInteger("Quillstack", "SortColumn", 5), 5);
}

TEST_F(IniUntTest, ALineBreakIsNeverWritten) {
  ASSERT_TRUE(ini_.WriteString("Quillstack", "OpenDir", "/home/u"));
  const std::string before = Slurp(ini_.FileName());
  EXPECT_FALSE(ini_.WriteString("Quillstack", "OpenDir", "/tmp/a\n[evil]"));
  EXPECT_FALSE(ini_.WriteString("Quillstack", "OpenDir", "/tmp/a\rb"));
  ini_.Values() = {"1=ok", "2=bad\nvalue", "3=fine"};
  ASSERT_TRUE(ini_.WriteSection("作者"));
  EXPECT_EQ(ini_.ReadString("Quillstack", "OpenDir", ""), "/home/u");
  EXPECT_EQ(ini_.ReadSection("作者"), 2);
  EXPECT_EQ(ini_.Values(), (std::vector<std::string>{"1=ok", "3=fine"}));
  EXPECT_EQ(Slurp(ini_.FileName()).find('\r'), std::string::npos);
}

TEST_F(IniUntTest, SectionsAreReadWholeAndRewrittenInOrder) {
  // A history far beyond 16 KiB, with "=" inside values.
  std::vector<std::string> lines;
  for (int i = 1; i <= 400; ++i)
    lines.push_back(std::to_string(i) + "=作者" + std::to_string(i) + " a=b " +
                    std::string(100, 'v'));
  ini_.Values() = lines;
  ASSERT_TRUE(ini_.WriteSection("作者"));
  ASSERT_TRUE(ini_.WriteString("Quillstack", "OpenDir", "/x"));
  ASSERT_GT(Slurp(ini_.FileName()).size(), 16384u * 2);
  EXPECT_EQ(ini_.ReadSection("作者"), 400);
  EXPECT_EQ(ini_.Values(), lines);

  // Rewritten in the order of Values: the newest first, a repeated name
  // keeps its first value, the dropped keys are gone.
  ini_.Values() = {"3=c", "1=a", "3=again", "2=b=c"};
  ASSERT_TRUE(ini_.WriteSection("作者"));
  EXPECT_EQ(ini_.ReadSection("作者"), 3);
  EXPECT_EQ(ini_.Values(), (std::vector<std::string>{"3=c", "1=a", "2=b=c"}));
  EXPECT_EQ(ini_.ReadString("作者", "2", ""), "b=c");
  EXPECT_EQ(ini_.ReadString("Quillstack", "OpenDir", ""), "/x");
}

TEST(SettingsFilePathTest, BesideTheProgramOrInTheConfigFolder) {
  auto dir = TTempFolder::Create("qs-ini-place-");
  ASSERT_TRUE(dir);
  const std::string base = dir->Path();
  // A writable folder: beside the program, named after it.
  EXPECT_EQ(SettingsFilePath(base + "quillstack", base + "cfg"),
            base + "quillstack.ini");
  // No usable file beside it (here a folder of that name, which no
  // permission check can wave through): the config folder, made 0700.
  mkdir((base + "bin").c_str(), 0755);
  mkdir((base + "bin/quillstack.ini").c_str(), 0755);
  EXPECT_EQ(SettingsFilePath(base + "bin/quillstack", base + "cfg"),
            base + "cfg/quillstack/quillstack.ini");
  struct stat st;
  ASSERT_EQ(stat((base + "cfg/quillstack").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A program in a folder that does not exist.
  EXPECT_EQ(SettingsFilePath(base + "gone/quillstack", base + "cfg"),
            base + "cfg/quillstack/quillstack.ini");
}

}  // namespace
}  // namespace qs
