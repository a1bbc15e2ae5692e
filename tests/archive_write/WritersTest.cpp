// Writers of one archive at the same time, and writers killed on the way:
// the lock that orders them, the updates that never lose one another's
// entries, and the new files that leave nothing behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "WriteTestUtil.h"
#include "archive/FileLock.h"
#include "archive/NewFile.h"
#include "archive/Zip.h"
#include "archive/ZipUpdate.h"

namespace qs {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::span<const uint8_t> Span(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A lock held by another writer: an open file description of its own.
struct OtherWriter {
  explicit OtherWriter(const std::string& path)
      : fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  }
  ~OtherWriter() { Release(); }
  void Release() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int fd;
};

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileLock, WaitsForTheOtherWriterAndTakesTheFileItLeft) {
  TempDir tmp;
  const std::string path = tmp / "a.zip";
  WriteFile(path, "old");
  OtherWriter other(path);
  TFileLock lock;
  // Held: refused at once without waiting.
  EXPECT_EQ(lock.Lock(path, 0), EWOULDBLOCK);
  EXPECT_FALSE(lock.Locked());
  // While it waits, the other writer puts a new file in place and lets go:
  // the lock is then on the new file, not on the one it waited for.
  int waits = 0;
  lock.OnWait = [&] {
    if (++waits > 1) return;
    WriteFile(tmp / "new", "new!");
    ASSERT_EQ(rename((tmp / "new").c_str(), path.c_str()), 0);
    other.Release();
  };
  ASSERT_EQ(lock.Lock(path, 1000), 0);
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(lock.Stat().st_size, 4);
  struct stat now;
  ASSERT_EQ(stat(path.c_str(), &now), 0);
  EXPECT_EQ(lock.Stat().st_ino, now.st_ino);
  // Not a file, or no file.
  ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(lock.Lock(tmp / "fifo", 0), EINVAL);
  EXPECT_EQ(lock.Lock(tmp / "none", 0), ENOENT);
}

// The update of another writer is never lost: an update holds the archive
// from before it reads it until its commit, and a second one reads the
// first one's archive; two that each make a new archive do not both win.
TEST(ZipUpdateWriters, OneUpdateWaitsForTheOtherAndKeepsItsEntries) {
  TempDir tmp;
  const std::string archive = tmp / "a.zip";
  {
    TZip zip;
    TZipUpdate first(zip);
    ASSERT_TRUE(first.Open(archive));
    first.AddBuffer("first.txt", Span("1"), kDosDateTimeZero);
    ASSERT_TRUE(first.Commit().Complete());
  }
  TZip zip_a, zip_b;
  TZipUpdate a(zip_a), b(zip_b);
  ASSERT_TRUE(a.Open(archive));
  b.SetLockWaitMs(0);
  EXPECT_FALSE(b.Open(archive));
  EXPECT_EQ(b.Error(), kErrArchiveInUse);
  a.AddBuffer("a.txt", Span("a"), kDosDateTimeZero);
  ASSERT_TRUE(a.Commit().Complete());
  ASSERT_TRUE(b.Open(archive));
  b.AddBuffer("b.txt", Span("b"), kDosDateTimeZero);
  ASSERT_TRUE(b.Commit().Complete());
  TZip zip;
  TZipUpdate check(zip);
  ASSERT_TRUE(check.Open(archive));
  for (const char* name : {"first.txt", "a.txt", "b.txt"})
    EXPECT_GE(check.FindEntry(name), 0) << name;

  // Two new archives of one name: the second commit finds the first one's
  // and says so, leaving it.
  const std::string fresh = tmp / "fresh.zip";
  TZipUpdate c(zip_a), d(zip_b);
  ASSERT_TRUE(c.Open(fresh));
  ASSERT_TRUE(d.Open(fresh));
  c.AddBuffer("c.txt", Span("c"), kDosDateTimeZero);
  d.AddBuffer("d.txt", Span("d"), kDosDateTimeZero);
  ASSERT_TRUE(c.Commit().Complete());
  const std::string made = ReadFile(fresh);
  const TZipCommitResult lost = d.Commit();
  EXPECT_FALSE(lost.committed);
  EXPECT_EQ(lost.error, kErrArchiveChanged);
  EXPECT_EQ(ReadFile(fresh), made);
  EXPECT_TRUE(test::TempLeftovers(tmp.Path()).empty());
}

// A new file has no name until it is committed where the file system
// allows it; elsewhere its name is a locked temporary that the next writer
// in the folder deletes once no writer holds it.
TEST(NewFile, LeavesNothingBehindAndClearsWhatKilledWritersLeft) {
  TempDir tmp;
  const std::string target = tmp / "t.bin";
  WriteFile(target, "old");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  {
    TNewFile file;
    ASSERT_EQ(file.Create(target, "zod"), 0);
    ASSERT_TRUE(file.Write(std::string_view("new")));
    EXPECT_EQ(Names(tmp.Path()), std::vector<std::string>{"t.bin"});
    EXPECT_EQ(ReadFile(file.ReadPath()), "new");
    ASSERT_EQ(file.CommitWithBackup(target, tmp / "t.bak"), 0);
  }
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_EQ(ReadFile(tmp / "t.bak"), "old");
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(tmp.Path()), (std::vector<std::string>{"t.bak", "t.bin"}));
  // A new file discarded (its writer gone) leaves nothing either.
  {
    TNewFile file;
    ASSERT_EQ(file.Create(target, "zod"), 0);
    ASSERT_TRUE(file.Write(std::string_view("lost")));
  }
  EXPECT_EQ(Names(tmp.Path()), (std::vector<std::string>{"t.bak", "t.bin"}));

  // Named temporaries: one a killed writer left (no lock) goes with the
  // next writer's start; one a writer still holds stays.
  WriteFile(tmp / "zodAbC123", "PK\x03\x04 left behind");
  TNewFile held;
  held.UseUnnamed = false;
  ASSERT_EQ(held.Create(target, "zod"), 0);
  const std::vector<std::string> named = Names(tmp.Path());
  ASSERT_EQ(named.size(), 3u);  // t.bak, t.bin and held's own
  EXPECT_TRUE(named[2].starts_with("zod")) << named[2];
  TNewFile next;
  next.UseUnnamed = false;
  ASSERT_EQ(next.Create(target, "zod"), 0);
  EXPECT_EQ(Names(tmp.Path()).size(), 4u);  // held's and next's
  next.Discard();
  held.Discard();
  EXPECT_EQ(Names(tmp.Path()), (std::vector<std::string>{"t.bak", "t.bin"}));
  // Only the exact pattern is ours, and of a visible name only what reads
  // as an unfinished archive: a user's "zodiac123" stays.
  WriteFile(tmp / "zodiac.txt", "a user's file");
  WriteFile(tmp / "zodAB12", "a user's file");
  WriteFile(tmp / "zodiac123", "a user's notes");
  WriteFile(tmp / "zodXyZ789", "");
  RemoveStaleTemporaries(tmp.Path(), "zod");
  EXPECT_EQ(Names(tmp.Path()).size(), 5u);
  EXPECT_EQ(ReadFile(tmp / "zodiac123"), "a user's notes");
  unlink((tmp / "zodiac.txt").c_str());
  unlink((tmp / "zodAB12").c_str());
  unlink((tmp / "zodiac123").c_str());

  // A named one is committed as an unnamed one is; a backup name taken by
  // a folder is refused before anything moves.
  TNewFile named_file;
  named_file.UseUnnamed = false;
  ASSERT_EQ(named_file.Create(target, "zod"), 0);
  ASSERT_TRUE(named_file.Write(std::string_view("newer")));
  ASSERT_EQ(mkdir((tmp / "t.old").c_str(), 0755), 0);
  EXPECT_EQ(named_file.CommitWithBackup(target, tmp / "t.old"), EISDIR);
  EXPECT_EQ(ReadFile(target), "new");
  TNewFile again;
  again.UseUnnamed = false;
  ASSERT_EQ(again.Create(target, "zod"), 0);
  ASSERT_TRUE(again.Write(std::string_view("newer")));
  ASSERT_EQ(again.CommitWithBackup(target, tmp / "t.bak"), 0);
  EXPECT_EQ(ReadFile(target), "newer");
  EXPECT_EQ(ReadFile(tmp / "t.bak"), "new");
  EXPECT_TRUE(test::TempLeftovers(tmp.Path()).empty());
}

}  // namespace
}  // namespace qs
