#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "platform/core/Files.h"

namespace qs {
namespace {

TEST(Files, MatchesMask) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  };
  const Case cases[] = {
      {"book.jar", "*.jar", true},
      {"BOOK.JAR", "*.jar", true},
      {"book.jar.bak", "*.jar", false},
      {"book.jad", "*.jar", false},
      {"x", "*.*", true},  // every name, with or without a dot
      {"", "*", true},
      {"a.b", "?.b", true},
      {"中.b", "?.b", true},  // "?" is one character, not one byte
      {"中.b", "??.b", false},
      {"ab", "a*b*", true},
      {"aXbYc", "a*b*c", true},
      {"aXbY", "a*b*c", false},
      {"Ä.jar", "ä.jar", false},  // only ASCII case is folded
      {"\xFF.jar", "?.jar", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST(Files, ChangeFileExt) {
  EXPECT_EQ(ChangeFileExt("/a/b.jar", ".jad"), "/a/b.jad");
  EXPECT_EQ(ChangeFileExt("/a.d/b", ".jad"), "/a.d/b.jad");
  EXPECT_EQ(ChangeFileExt("b.x.jar", ".bak"), "b.x.bak");
  EXPECT_EQ(ChangeFileExt("/a/b.jar", ""), "/a/b");
}

class FilesOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    auto folder = TTempFolder::Create("qs-files-");
    ASSERT_TRUE(folder);
    folder_.emplace(std::move(*folder));
    dir_ = folder_->Path();
  }
  void Write(const std::string& name, std::string_view bytes = "x") {
    std::ofstream(dir_ + name, std::ios::binary) << bytes;
  }
  bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  }
  std::optional<TTempFolder> folder_;
  std::string dir_;
};

TEST_F(FilesOnDisk, ListFilesAndSizes) {
  Write("a.jar", "12345");
  Write("b.JAR");
  ASSERT_EQ(mkdir((dir_ + "dir.jar").c_str(), 0700), 0);
  ASSERT_EQ(symlink("a.jar", (dir_ + "link.jar").c_str()), 0);
  ASSERT_EQ(symlink("dir.jar", (dir_ + "dirlink.jar").c_str()), 0);
  std::vector<std::string> names = ListFiles(dir_, "*.jar");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.jar", "b.JAR", "link.jar"}));
  EXPECT_TRUE(ListFiles(dir_ + "none", "*").empty());

  EXPECT_EQ(FileSize64(dir_ + "a.jar"), 5u);
  EXPECT_FALSE(FileSize64(dir_ + "dir.jar"));
  EXPECT_FALSE(FileSize64(dir_ + "missing"));
  // Sizes past 4 GiB (a sparse file, so nothing is written).
  const int fd = open((dir_ + "big").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(5) << 30), 0);
  close(fd);
  EXPECT_EQ(FileSize64(dir_ + "big"), uint64_t(5) << 30);
}

TEST_F(FilesOnDisk, CompanionFileIgnoresOnlyTheExtensionsCase) {
  Write("Book.jar");
  EXPECT_FALSE(FindCompanionFile(dir_ + "Book.jar", ".jad"));
  Write("book.jad");  // another base name: not the companion
  EXPECT_FALSE(FindCompanionFile(dir_ + "Book.jar", ".jad"));
  Write("Book.JAD");
  EXPECT_EQ(FindCompanionFile(dir_ + "Book.jar", ".jad"), dir_ + "Book.JAD");
  Write("Book.jad");  // the exact spelling wins
  EXPECT_EQ(FindCompanionFile(dir_ + "Book.jar", ".jad"), dir_ + "Book.jad");
}

TEST_F(FilesOnDisk, RemoveTreeNeverFollowsLinks) {
  const std::string t = dir_ + "t";
  ASSERT_EQ(mkdir(t.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((t + "/locked").c_str(), 0700), 0);
  Write("t/locked/f");
  ASSERT_EQ(mkdir((t + "/unreadable").c_str(), 0700), 0);
  Write("t/unreadable/g");
  ASSERT_EQ(mkdir((dir_ + "outside").c_str(), 0700), 0);
  Write("outside/keep");
  ASSERT_EQ(symlink((dir_ + "outside").c_str(), (t + "/to_dir").c_str()), 0);
  ASSERT_EQ(symlink((dir_ + "outside/keep").c_str(), (t + "/to_file").c_str()),
            0);
  ASSERT_EQ(symlink("/nowhere", (t + "/dangling").c_str()), 0);
  ASSERT_EQ(chmod((t + "/locked").c_str(), 0500), 0);
  ASSERT_EQ(chmod((t + "/unreadable").c_str(), 0300), 0);

  EXPECT_TRUE(RemoveTree(t + "/"));
  EXPECT_FALSE(Exists(t));
  EXPECT_TRUE(Exists(dir_ + "outside/keep"));

  // A link given as the tree itself is removed, not its target.
  ASSERT_EQ(symlink((dir_ + "outside").c_str(), (dir_ + "link").c_str()), 0);
  EXPECT_TRUE(RemoveTree(dir_ + "link/"));
  EXPECT_FALSE(Exists(dir_ + "link"));
  EXPECT_TRUE(Exists(dir_ + "outside/keep"));
  EXPECT_TRUE(RemoveTree(dir_ + "missing"));
}

// Runs `body` with permission bits in force. Root ignores them, so as root
// the body runs in a child process that has given up root for the ids of
// "nobody" and owns `dir`; gtest's assertions do not cross the fork, so the
// body answers with its result. Nothing when `dir` cannot be handed over.
std::optional<bool> AsOrdinaryUser(const std::string& dir,
                                   const std::function<bool()>& body) {
  if (geteuid() != 0) return body();
  constexpr uid_t kNobody = 65534;
  if (chown(dir.c_str(), kNobody, kNobody) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 ||
        setuid(kNobody) != 0 || access(dir.c_str(), W_OK | X_OK) != 0)
      _exit(2);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return false;
  if (WEXITSTATUS(status) == 2) return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

TEST_F(FilesOnDisk, RemoveTreeOpensLockedFolders) {
  // Folders without write, read or search permission, and a read-only
  // file, all owned by the user: the tree goes whole.
  const std::optional<bool> removed = AsOrdinaryUser(dir_, [this] {
    const std::string t = dir_ + "t";
    for (const char* sub : {"", "/no-write", "/no-read", "/no-search"})
      if (mkdir((t + sub).c_str(), 0700) != 0) return false;
    for (const char* file : {"/f", "/no-write/f", "/no-read/f", "/no-search/f"})
      std::ofstream(t + file) << "x";
    if (chmod((t + "/f").c_str(), 0400) != 0 ||
        chmod((t + "/no-write").c_str(), 0500) != 0 ||
        chmod((t + "/no-read").c_str(), 0300) != 0 ||
        chmod((t + "/no-search").c_str(), 0600) != 0 ||
        chmod(t.c_str(), 0500) != 0)
      return false;
    // Permission bits bind here: the locked folder refuses a plain unlink.
    if (unlink((t + "/no-write/f").c_str()) == 0) return false;
    return RemoveTree(t) && !Exists(t);
  });
  if (!removed) GTEST_SKIP() << "cannot hand " << dir_ << " to nobody";
  EXPECT_TRUE(*removed);
}

TEST(TempFolder, UniqueAndRemovedWithItsContents) {
  std::string path;
  {
    auto a = TTempFolder::Create("qs-unique-");
    auto b = TTempFolder::Create("qs-unique-");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->Path(), b->Path());
    EXPECT_EQ(a->Path().back(), '/');
    path = a->Path();
    ASSERT_EQ(mkdir((path + "META-INF").c_str(), 0700), 0);
    std::ofstream(path + "META-INF/MANIFEST.MF") << "x";
    TTempFolder moved = std::move(*a);
    EXPECT_EQ(moved.Path(), path);
    a.reset();  // the moved-from object removes nothing
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
  }
  struct stat st;
  EXPECT_NE(stat(path.c_str(), &st), 0);
}

}  // namespace
}  // namespace qs
