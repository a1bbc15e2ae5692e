// Deleting to the trash, in scratch folders only: the home trash is a folder
// of the test, and the top folder of "another mount" is named by the test,
// so the real user's trash is never touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "platform/core/Files.h"
#include "platform/core/Trash.h"

namespace qs {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

class Trash : public ::testing::Test {
 protected:
  void SetUp() override {
    auto folder = TTempFolder::Create("qs-trash-");
    ASSERT_TRUE(folder);
    folder_.emplace(std::move(*folder));
    dir_ = folder_->Path();
    places_.home_trash = dir_ + "data/Trash";
    places_.top_dir_of = [](const std::string&) -> std::string {
      ADD_FAILURE() << "a file on the home file system went elsewhere";
      return "/nonexistent";
    };
  }
  void Write(const std::string& name, std::string_view bytes = "x") {
    std::ofstream(dir_ + name, std::ios::binary) << bytes;
  }
  std::optional<TTempFolder> folder_;
  std::string dir_;
  TTrashPlaces places_;
};

TEST_F(Trash, HomeTrashWithInfoEntries) {
  Write("a b%,c.jar", "book");
  Write("other");
  const std::vector<std::string> paths = {dir_ + "a b%,c.jar"};
  ASSERT_TRUE(MoveToTrash(paths, places_).Ok());
  EXPECT_FALSE(Exists(dir_ + "a b%,c.jar"));
  EXPECT_TRUE(Exists(dir_ + "other"));
  EXPECT_EQ(Read(places_.home_trash + "/files/a b%,c.jar"), "book");
  const std::string info =
      Read(places_.home_trash + "/info/a b%,c.jar.trashinfo");
  const std::regex form(
      "\\[Trash Info\\]\nPath=(.*)\nDeletionDate="
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(info, m, form)) << info;
  char* real = realpath(dir_.c_str(), nullptr);
  EXPECT_EQ(m[1].str(), EncodeTrashPath(std::string(real) + "/a b%,c.jar"));
  free(real);
  EXPECT_EQ(EncodeTrashPath("/x/a b%,c-_.~中"), "/x/a%20b%25%2Cc-_.~%E4%B8%AD");

  // The same name again takes the next free name.
  Write("a b%,c.jar", "second");
  ASSERT_TRUE(MoveToTrash(paths, places_).Ok());
  EXPECT_EQ(Read(places_.home_trash + "/files/a b%,c.jar.2"), "second");
  EXPECT_TRUE(Exists(places_.home_trash + "/info/a b%,c.jar.2.trashinfo"));
  struct stat st;
  ASSERT_EQ(stat(places_.home_trash.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Trash, LinksFoldersAndFailures) {
  Write("target", "keep me");
  ASSERT_EQ(symlink((dir_ + "target").c_str(), (dir_ + "link").c_str()), 0);
  ASSERT_EQ(mkdir((dir_ + "folder").c_str(), 0700), 0);
  Write("folder/inside");
  const std::vector<std::string> paths = {dir_ + "link", dir_ + "missing",
                                          dir_ + "folder/"};
  const TTrashResult result = MoveToTrash(paths, places_);
  EXPECT_EQ(result.failed, (std::vector<std::string>{dir_ + "missing"}));
  // The link went, not its target.
  EXPECT_EQ(Read(dir_ + "target"), "keep me");
  struct stat st;
  ASSERT_EQ(lstat((places_.home_trash + "/files/link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(Exists(places_.home_trash + "/files/folder/inside"));
  EXPECT_FALSE(Exists(places_.home_trash + "/info/missing.trashinfo"));
}

TEST_F(Trash, HomeTrashMayBeALinkTheUserMade) {
  ASSERT_EQ(mkdir((dir_ + "data").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir_ + "real-trash").c_str(), 0700), 0);
  ASSERT_EQ(symlink((dir_ + "real-trash").c_str(), places_.home_trash.c_str()),
            0);
  Write("book.jar");
  const std::vector<std::string> paths = {dir_ + "book.jar"};
  ASSERT_TRUE(MoveToTrash(paths, places_).Ok());
  EXPECT_TRUE(Exists(dir_ + "real-trash/files/book.jar"));
}

TEST_F(Trash, HomeTrashThatCannotBeMadeLeavesTheFile) {
  Write("data");  // a file where the data folder should be
  Write("book.jar");
  const std::vector<std::string> paths = {dir_ + "book.jar"};
  EXPECT_FALSE(MoveToTrash(paths, places_).Ok());
  EXPECT_TRUE(Exists(dir_ + "book.jar"));
}

// Files on another file system than the home trash go to their mount's top
// folder. The home trash is put on /dev/shm when that is another device.
class TrashOnOtherMount : public Trash {
 protected:
  void SetUp() override {
    Trash::SetUp();
    char pattern[] = "/dev/shm/qs-trash-home-XXXXXX";
    struct stat shm, here;
    if (stat("/dev/shm", &shm) != 0 || stat(dir_.c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev || mkdtemp(pattern) == nullptr) {
      GTEST_SKIP() << "needs /dev/shm on another file system than "
                   << SystemTempDir();
    }
    home_ = pattern;
    places_.home_trash = home_ + "/Trash";
    ASSERT_EQ(mkdir((dir_ + "mount").c_str(), 0755), 0);
    top_ = dir_ + "mount";
    char* real = realpath(top_.c_str(), nullptr);
    top_ = real;
    free(real);
    places_.top_dir_of = [this](const std::string& path) {
      EXPECT_TRUE(path.starts_with(top_ + "/")) << path;
      return top_;
    };
    ASSERT_EQ(mkdir((top_ + "/books").c_str(), 0755), 0);
    Write("mount/books/a.jar", "a");
  }
  void TearDown() override {
    if (!home_.empty()) RemoveTree(home_);
  }
  std::string home_, top_;
  const std::string uid_ = std::to_string(geteuid());
};

TEST_F(TrashOnOtherMount, UsesTheMountsOwnTrash) {
  const std::vector<std::string> paths = {top_ + "/books/a.jar"};
  ASSERT_TRUE(MoveToTrash(paths, places_).Ok());
  const std::string trash = top_ + "/.Trash-" + uid_;
  EXPECT_EQ(Read(trash + "/files/a.jar"), "a");
  // The path is recorded relative to the top folder.
  EXPECT_NE(Read(trash + "/info/a.jar.trashinfo").find("\nPath=books/a.jar\n"),
            std::string::npos);
  EXPECT_FALSE(Exists(home_ + "/Trash/files"));
}

TEST_F(TrashOnOtherMount, PrefersAStickySharedTrash) {
  ASSERT_EQ(mkdir((top_ + "/.Trash").c_str(), 0777), 0);
  ASSERT_EQ(chmod((top_ + "/.Trash").c_str(), 01777), 0);
  const std::vector<std::string> paths = {top_ + "/books/a.jar"};
  ASSERT_TRUE(MoveToTrash(paths, places_).Ok());
  EXPECT_EQ(Read(top_ + "/.Trash/" + uid_ + "/files/a.jar"), "a");
}

TEST_F(TrashOnOtherMount, RefusesUnsafeTrashFolders) {
  // A shared trash without the sticky bit is not used; a per-user trash that
  // is a link is not used either: the file stays and the failure shows.
  ASSERT_EQ(mkdir((top_ + "/.Trash").c_str(), 0777), 0);
  ASSERT_EQ(chmod((top_ + "/.Trash").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((dir_ + "elsewhere").c_str(), 0700), 0);
  ASSERT_EQ(
      symlink((dir_ + "elsewhere").c_str(), (top_ + "/.Trash-" + uid_).c_str()),
      0);
  const std::vector<std::string> paths = {top_ + "/books/a.jar"};
  const TTrashResult result = MoveToTrash(paths, places_);
  EXPECT_FALSE(result.Ok());
  EXPECT_EQ(Read(top_ + "/books/a.jar"), "a");
  EXPECT_FALSE(Exists(top_ + "/.Trash/" + uid_));
  EXPECT_FALSE(Exists(dir_ + "elsewhere/files"));
}

}  // namespace
}  // namespace qs
