/*
 * Exercises the shell calls for opening links, deleting files and finding the task bar, against a
 * headless display and a temporary directory. The fixture points XDG_DATA_HOME into that directory
 * before each test, so trashed files land where they can be inspected, and puts the old value back
 * afterwards. Started programs are not run for their effect but read back from the display as
 * argument lists.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/shell/ShellApi.h"
#include "common/UserTestSupport.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

class ShellApiTest : public UserTest {
 protected:
  ShellApiTest() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qs-shellapi-XXXXXX";
    root_ = mkdtemp(tmpl);
    if (const char* d = std::getenv("XDG_DATA_HOME")) saved_ = d;
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
  }
  ~ShellApiTest() override {
    // Unset and empty are different states, so a variable that did not exist before is removed
    // again, not set to "".
    if (saved_)
      setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    fs::remove_all(root_);
  }
  std::string root_;
  std::optional<std::string> saved_;
};

TEST_F(ShellApiTest, OpensFoldersAndWebAndMailLinksOnly) {
  struct Case {
    const char* verb;
    std::string file;
    bool opens;
  } cases[] = {
      {"open", "https://example.org/a", true},
      {nullptr, "HTTP://example.org", true},
      {"open", "mailto:someone@example.org", true},
      {"open", root_, true},
      {"open", "file:///etc/passwd", false},
      {"open", "javascript:alert(1)", false},
      {"open", root_ + "/missing", false},
      {"open", "relative/folder", false},
      {"edit", "https://example.org", false},
  };
  std::vector<std::vector<std::string>> expected;
  for (const auto& c : cases) {
    auto r = uintptr_t(
        ShellExecuteA(nullptr, c.verb, c.file.c_str(), nullptr, nullptr, 1));
    // ShellExecute reports success as a value above 32, disguised as a handle.
    EXPECT_EQ(r > 32, c.opens) << c.file;
    if (c.opens) expected.push_back({"xdg-open", c.file});
  }
  // Comparing the whole list also catches a program started for a row that should have been
  // refused.
  EXPECT_EQ(hl().StartedPrograms(), expected);
}

TEST_F(ShellApiTest, DeletesToTheTrashAndSaysWhenANameStayed) {
  fs::create_directories(root_ + "/books");
  std::ofstream(root_ + "/books/a.jar") << "jar";
  std::ofstream(root_ + "/books/a.jad") << "jad";
  // The names form one block, each ended by a zero and the list by a second one. The zeros are
  // added as characters, since a literal would be cut at the first.
  std::string names =
      root_ + "/books/a.jar" + '\0' + root_ + "/books/a.jad" + '\0' + '\0';
  SHFILEOPSTRUCTA op;
  op.wFunc = FO_DELETE;
  op.pFrom = names.c_str();
  op.fFlags = FOF_ALLOWUNDO | FOF_SILENT | FOF_NOCONFIRMATION;
  EXPECT_EQ(SHFileOperationA(&op), 0);
  EXPECT_FALSE(op.fAnyOperationsAborted);
  EXPECT_FALSE(fs::exists(root_ + "/books/a.jar"));
  EXPECT_TRUE(fs::exists(root_ + "/data/Trash/files/a.jar"));
  EXPECT_TRUE(fs::exists(root_ + "/data/Trash/files/a.jad"));

  std::ofstream(root_ + "/books/b.jar") << "jar";
  // One name exists and one does not: a partial deletion has to be reported as non-zero.
  std::string partly =
      root_ + "/books/b.jar" + '\0' + root_ + "/books/none.jar" + '\0' + '\0';
  op.pFrom = partly.c_str();
  EXPECT_NE(SHFileOperationA(&op), 0);
  // Deleting for good is never done.
  std::ofstream(root_ + "/books/c.jar") << "jar";
  std::string one = root_ + "/books/c.jar" + '\0' + '\0';
  op.pFrom = one.c_str();
  // Without FOF_ALLOWUNDO this asks for a permanent deletion, which is refused and leaves the file
  // where it was.
  op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
  EXPECT_NE(SHFileOperationA(&op), 0);
  EXPECT_TRUE(fs::exists(root_ + "/books/c.jar"));
}

TEST_F(ShellApiTest, TaskBarPlaceComesFromTheDisplay) {
  APPBARDATA abd;
  ASSERT_TRUE(SHAppBarMessage(ABM_GETTASKBARPOS, &abd));
  TaskBarPlace bar = hl().TaskBar();
  EXPECT_EQ(abd.rc, bar.rect);
  EXPECT_EQ(abd.uEdge, UINT(bar.edge));
  // A message other than ABM_GETTASKBARPOS is answered with false.
  EXPECT_FALSE(SHAppBarMessage(1, &abd));
}

}  // namespace
}  // namespace qs
