// A save among other writers and odd files: a jar another writer changed or
// holds, a jar the user may not write, a jar that is a symbolic link, a
// backup name taken by a folder, a descriptor that cannot follow, the
// temporaries of killed saves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "BookTestSupport.h"
#include "book_save/BookSaveCheck.h"
#include "ebook/JarBook.h"
#include "platform/core/Files.h"

namespace qs {
namespace {

using test::MakeBook;
using test::ReadFile;
using test::Snapshot;
using test::TBookRecipe;

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

class SaveSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = TTempFolder::Create("qs-save-");
    ASSERT_TRUE(folder_);
    dir_ = folder_->Path();
  }

  static TBookRecipe TwoChapters() {
    TBookRecipe recipe;
    recipe.chapters = {{u"1", u"第一章", u"一一", {}},
                       {u"2", u"第二章", u"二二", {}}};
    return recipe;
  }
  std::string Book(const std::string& name, const TBookRecipe& recipe) {
    MakeBook(dir_ + name, recipe);
    return dir_ + name;
  }

  std::optional<TTempFolder> folder_;
  std::string dir_;
};

// A jar that another writer saved since it was loaded is not written over,
// even when only its index tells (same file, size and time); one another
// writer holds is waited for, then refused.
TEST_F(SaveSafety, AJarAnotherWriterChangedOrHoldsIsNotWrittenOver) {
  const std::string path = Book("book.jar", TwoChapters());
  TJarBook mine, theirs;
  ASSERT_EQ(mine.LoadFromFile(path, true), TBookStatus::kOk);
  ASSERT_EQ(theirs.LoadFromFile(path, true), TBookStatus::kOk);
  theirs.Info().maker = u"制作：他们";
  ASSERT_EQ(theirs.SaveToFile({}, true), TBookStatus::kOk);
  const std::string saved = ReadFile(path);
  mine.Info().author = u"作者：我";
  EXPECT_EQ(mine.SaveToFile({}, true), TBookStatus::kChanged);
  EXPECT_EQ(ReadFile(path), saved);

  // Rewritten in place, as long as before, its time put back: the index's
  // CRC is what differs.
  TBookRecipe stored = TwoChapters();
  stored.stored = true;
  Book("same.jar", stored);
  ASSERT_EQ(mine.LoadFromFile(dir_ + "same.jar", true), TBookStatus::kOk);
  struct stat before;
  ASSERT_EQ(stat((dir_ + "same.jar").c_str(), &before), 0);
  stored.author = u"作者：某甲";  // as many bytes as "作者：某人"
  Book("same.jar", stored);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir_ + "same.jar").c_str(), times, 0), 0);
  struct stat after;
  ASSERT_EQ(stat((dir_ + "same.jar").c_str(), &after), 0);
  ASSERT_EQ(after.st_ino, before.st_ino);
  ASSERT_EQ(after.st_size, before.st_size);
  const std::string rewritten = ReadFile(dir_ + "same.jar");
  mine.Chapter(0).SetText(u"改");
  EXPECT_EQ(mine.SaveToFile(), TBookStatus::kChanged);
  EXPECT_EQ(ReadFile(dir_ + "same.jar"), rewritten);

  // Held by another writer (an open file of its own): refused once the
  // wait is over.
  ASSERT_EQ(mine.LoadFromFile(path, true), TBookStatus::kOk);
  const int other = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  mine.SetLockWaitMs(0);
  mine.Info().author = u"作者：我";
  EXPECT_EQ(mine.SaveToFile({}, true), TBookStatus::kInUse);
  EXPECT_EQ(ReadFile(path), saved);
  close(other);
  EXPECT_EQ(mine.SaveToFile({}, true), TBookStatus::kOk);
}

// A jar the user may not write is not saved over (renaming over it needs
// only the folder's permission), and a saved jar keeps its mode.
TEST_F(SaveSafety, AReadOnlyJarIsRefusedAndASavedOneKeepsItsMode) {
  const std::string path = Book("book.jar", TwoChapters());
  TJarBook book;
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const auto before = Snapshot(dir_);
  ASSERT_EQ(book.LoadFromFile(path, true), TBookStatus::kOk);
  book.Info().author = u"作者：新";
  EXPECT_EQ(book.SaveToFile({}, true), TBookStatus::kReadOnly);
  EXPECT_EQ(book.LastError().Text(), "The book is read-only (" + path + ")");
  EXPECT_EQ(Snapshot(dir_), before);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(book.LoadFromFile(path, true), TBookStatus::kOk);
  book.Info().author = u"作者：新";
  ASSERT_EQ(book.SaveToFile({}, true), TBookStatus::kOk);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // Another owner's jar in a folder the user may write: only a user who is
  // not its owner can show it, so root runs the save as nobody.
  if (geteuid() != 0) return;
  const std::string shared = dir_ + "shared/";
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  MakeBook(shared + "root.jar", TwoChapters());
  ASSERT_EQ(chmod((shared + "root.jar").c_str(), 0644), 0);
  const std::string jar = ReadFile(shared + "root.jar");
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    TJarBook theirs;
    if (theirs.LoadFromFile(shared + "root.jar", true) != TBookStatus::kOk)
      _exit(3);
    theirs.Info().author = u"作者：别人";
    _exit(theirs.SaveToFile({}, true) == TBookStatus::kReadOnly ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFile(shared + "root.jar"), jar);
  EXPECT_FALSE(Exists(shared + "root.bak"));
}

// A jar that is a symbolic link is saved through it: its target is
// replaced, in the target's folder, where the backup is a real file; the
// link stays, and a rename after the title renames the link.
TEST_F(SaveSafety, AJarThatIsALinkIsSavedThroughIt) {
  ASSERT_EQ(mkdir((dir_ + "lib").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir_ + "shelf").c_str(), 0755), 0);
  TBookRecipe recipe = TwoChapters();
  recipe.title = u"a";
  const std::string target = Book("lib/a.jar", recipe);
  const std::string old_bytes = ReadFile(target);
  const std::string link = dir_ + "shelf/a.jar";
  ASSERT_EQ(symlink("../lib/a.jar", link.c_str()), 0);
  test::WriteFile(dir_ + "shelf/a.jad", "MIDlet-Name: a\r\nMIDlet-Jar-Size: " +
                                            std::to_string(old_bytes.size()) +
                                            "\r\nMIDlet-Jar-URL: a.jar\r\n");
  TJarBook book;
  ASSERT_EQ(book.LoadFromFile(link, true), TBookStatus::kOk);
  book.Info().author = u"作者：新";
  ASSERT_EQ(book.SaveToFile({}, true), TBookStatus::kOk);
  EXPECT_EQ(book.SavedName(), link);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat((dir_ + "lib/a.bak").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(dir_ + "lib/a.bak"), old_bytes);
  EXPECT_FALSE(Exists(dir_ + "shelf/a.bak"));
  TJarBook again;
  ASSERT_EQ(again.LoadFromFile(target, false), TBookStatus::kOk);
  EXPECT_EQ(again.Info().author, u"作者：新");
  EXPECT_NE(
      ReadFile(dir_ + "shelf/a.jad")
          .find("MIDlet-Jar-Size: " + std::to_string(ReadFile(target).size())),
      std::string::npos);

  ASSERT_EQ(book.LoadFromFile(link, true), TBookStatus::kOk);
  book.Info().title = u"新";
  ASSERT_EQ(book.SaveToFile({}, true), TBookStatus::kOk);
  EXPECT_EQ(book.SavedName(), dir_ + "shelf/新.jar");
  ASSERT_EQ(lstat((dir_ + "shelf/新.jar").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(Exists(dir_ + "shelf/新.jad"));
  EXPECT_FALSE(Exists(link));
  EXPECT_FALSE(Exists(dir_ + "shelf/a.jad"));
  EXPECT_TRUE(Exists(target));
}

// The failures after the commit point are told as what they are, and those
// before it name their real cause: a backup name taken by a folder names
// the backup.
TEST_F(SaveSafety, FailuresNameWhatFailed) {
  TBookRecipe recipe = TwoChapters();
  recipe.jad = true;
  const std::string path = Book("book.jar", recipe);
  TJarBook book;
  ASSERT_EQ(book.LoadFromFile(path, true), TBookStatus::kOk);
  ASSERT_EQ(mkdir((dir_ + "book.bak").c_str(), 0755), 0);
  const auto before = Snapshot(dir_);
  book.Info().author = u"作者：新";
  EXPECT_EQ(book.SaveToFile({}, true), TBookStatus::kIoError);
  EXPECT_EQ(book.LastError().detail, dir_ + "book.bak");
  EXPECT_EQ(Snapshot(dir_), before);
  ASSERT_EQ(rmdir((dir_ + "book.bak").c_str()), 0);

  // The descriptor cannot follow the saved jar: saved all the same, and
  // said so; the descriptor is then stale, which the next load notices and
  // the next save mends.
  const std::string jad = ReadFile(dir_ + "book.jad");
  book.OnFault = [](TFaultPoint p) {
    return p == TFaultPoint::kDescriptorReplace;
  };
  EXPECT_EQ(book.SaveToFile({}, true), TBookStatus::kSavedWithoutDescriptor);
  EXPECT_EQ(book.LastError().detail, dir_ + "book.jad");
  EXPECT_EQ(book.SavedName(), path);
  EXPECT_EQ(ReadFile(dir_ + "book.jad"), jad);
  TJarBook saved;
  ASSERT_EQ(saved.LoadFromFile(path, true), TBookStatus::kOk);
  EXPECT_EQ(saved.Info().author, u"作者：新");
  EXPECT_TRUE(saved.DescriptorStale());
  saved.Info().maker = u"制作：新";
  ASSERT_EQ(saved.SaveToFile({}, true), TBookStatus::kOk);
  ASSERT_EQ(saved.LoadFromFile(path, true), TBookStatus::kOk);
  EXPECT_FALSE(saved.DescriptorStale());
  EXPECT_NE(
      ReadFile(dir_ + "book.jad")
          .find("MIDlet-Jar-Size: " + std::to_string(ReadFile(path).size())),
      std::string::npos);
}

// Saves write their files unnamed until they are in place, so a killed one
// leaves nothing; the named temporaries of a killed writer (a file system
// without unnamed files) go with the next save in the folder.
TEST_F(SaveSafety, SavesLeaveNoTemporaries) {
  const std::string path = Book("book.jar", TwoChapters());
  test::WriteFile(dir_ + ".qs-Ab12Cd", "left by a killed save");
  TJarBook book;
  ASSERT_EQ(book.LoadFromFile(path, true), TBookStatus::kOk);
  std::map<std::string, std::string> during;
  book.OnFault = [&](TFaultPoint p) {
    if (p == TFaultPoint::kCommit) during = Snapshot(dir_);
    return false;
  };
  book.Chapter(0).SetText(u"改");
  ASSERT_EQ(book.SaveToFile(), TBookStatus::kOk);
  ASSERT_FALSE(during.empty());
  for (const auto& [name, bytes] : during)
    EXPECT_FALSE(name.starts_with(".qs-")) << name;
  for (const auto& [name, bytes] : Snapshot(dir_))
    EXPECT_FALSE(name.starts_with(".qs-")) << name;
}

// The book-save fuzz target's seeds, through its own check: load, a field
// edited and saved, a chapter edited and saved, and never a chapter fewer.
TEST_F(SaveSafety, ReplaysTheBookSaveFuzzCorpus) {
  int replayed = 0;
  const std::string corpus =
      std::string(QS_SOURCE_DIR) + "/fuzz/book_save/corpus";
  for (const auto& f : std::filesystem::directory_iterator(corpus)) {
    SCOPED_TRACE(f.path().string());
    std::ifstream in(f.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    std::string why;
    EXPECT_TRUE(fuzz::CheckBookSave(bytes, dir_, why)) << why;
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace qs
