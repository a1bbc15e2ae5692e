// Failures of a write: injected write errors, failed commit steps, cancels,
// exceptions from the host, unreadable archives and sources that fail while
// they are read. Whatever happens, the archive is either the old one, byte
// for byte, or the whole new one, and no temporary file stays behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "WriteTestUtil.h"
#include "archive/Zip.h"
#include "archive/ZipUpdate.h"

namespace qs {
namespace {

using test::ArchiveCheck;
using test::CheckWithPython;
using test::Quote;
using test::ReadFile;
using test::Shell;
using test::TempDir;
using test::TempLeftovers;
using test::WriteFile;

// Passes writes through until `budget` bytes have gone, then fails them
// with `error` as a full disk or a failing device would.
class FaultStream : public TStream32 {
 public:
  FaultStream(TStream32& inner, int64_t budget, int error)
      : inner_(inner), budget_(budget), error_(error) {}
  int64_t Read(std::span<uint8_t>) override { return -1; }
  int64_t Write(std::span<const uint8_t> buffer) override {
    int64_t n = std::min<int64_t>(int64_t(buffer.size()), budget_);
    if (n > 0) n = inner_.Write(buffer.first(size_t(n)));
    budget_ -= n;
    written_ += n;
    if (n < int64_t(buffer.size())) errno = error_;
    return n;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    return inner_.Seek(offset, origin);
  }
  bool SetSize(int64_t size) override { return inner_.SetSize(size); }

 private:
  TStream32& inner_;
  int64_t budget_;
  int error_;
  int64_t written_ = 0;
};

struct Fixture {
  TempDir tmp;
  std::string archive;
  std::string original;
  Fixture() {
    archive = tmp / "book.jar";
    WriteFile(tmp / "old/0", "index");
    WriteFile(tmp / "old/res/big.bin", test::RandomBytes(400000, 1));
    WriteFile(tmp / "old/1", std::string(50000, 'x'));
    int s = 0;
    Shell("cd " + Quote(tmp / "old") + " && zip -qr ../book.jar .", &s);
    EXPECT_EQ(s, 0);
    original = ReadFile(archive);
    WriteFile(tmp / "new/0", "new index");
    WriteFile(tmp / "new/2",
              test::RandomBytes(200000, 2) + std::string(200000, 'y'));
  }
  // A jar writer that deletes "0" and adds the files of new/.
  void Configure(TJar& jar) {
    jar.SetArchiveFile(archive);
    jar.SetStoredDirNames(sdExplorer_UserDefineDefaultDir);
    jar.SetDefaultDir(tmp / "new");
    jar.SetFileSpec({tmp / "new/*"});
  }
  void ExpectUntouched() {
    EXPECT_TRUE(ReadFile(archive) == original);
    EXPECT_TRUE(TempLeftovers(tmp.Path()).empty());
  }
};

int RunExpectingError(TJar& jar) {
  try {
    jar.Compress();
  } catch (const E_RAISE& e) {
    return e.Code();
  }
  return 0;
}

TEST(ZipWriterFaults, AWriteErrorAnywhereLeavesTheArchiveAsItWas) {
  // How many bytes a whole run writes.
  int64_t total = 0;
  {
    Fixture f;
    TJar jar;
    f.Configure(jar);
    jar.OutputSeam = [&](TStream32& file) {
      return std::make_unique<FaultStream>(file, INT64_MAX / 2, 0);
    };
    jar.Compress();
    ASSERT_TRUE(jar.Succeeded());
    total = int64_t(ReadFile(f.archive).size());
  }
  struct Case {
    double at;  // fraction of the run's bytes written before the fault
    int error;
    int id;
  } cases[] = {{0, ENOSPC, kErrDiskFull},   {0.1, ENOSPC, kErrDiskFull},
               {0.5, EDQUOT, kErrDiskFull}, {0.8, EROFS, 25171},
               {0.99, EIO, kErrWriteFile},  {0.9999, ENOSPC, kErrDiskFull}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.at);
    Fixture f;
    TJar jar;
    f.Configure(jar);
    jar.OutputSeam = [&](TStream32& file) {
      return std::make_unique<FaultStream>(file, int64_t(double(total) * k.at),
                                           k.error);
    };
    EXPECT_EQ(RunExpectingError(jar), k.id);
    EXPECT_FALSE(jar.Succeeded());
    f.ExpectUntouched();
  }
}

TEST(ZipWriterFaults, AFailedCommitStepLeavesTheArchiveAsItWas) {
  for (const char* step : {"fsync", "rename"}) {
    SCOPED_TRACE(step);
    Fixture f;
    TJar jar;
    f.Configure(jar);
    jar.FaultSeam = [&](std::string_view s) { return s == step ? EIO : 0; };
    EXPECT_EQ(RunExpectingError(jar), kErrWriteFile);
    f.ExpectUntouched();
  }
  // A failed folder sync comes after the rename: the new archive stands.
  Fixture f;
  TJar jar;
  f.Configure(jar);
  jar.FaultSeam = [](std::string_view s) { return s == "dirsync" ? EIO : 0; };
  jar.Compress();
  EXPECT_TRUE(jar.Succeeded());
  EXPECT_TRUE(CheckWithPython(f.archive).ok);
  EXPECT_TRUE(TempLeftovers(f.tmp.Path()).empty());
}

TEST(ZipWriterFaults, CancelAndHostExceptionsLeaveTheArchiveAsItWas) {
  for (int after : {1, 2, 3}) {
    Fixture f;
    TJar jar;
    f.Configure(jar);
    int pumps = 0;
    jar.OnProcessMessages = [&] {
      if (++pumps == after) jar.SetCancel(true);
    };
    EXPECT_EQ(RunExpectingError(jar), 0);  // a cancel raises nothing
    EXPECT_FALSE(jar.Succeeded());
    EXPECT_EQ(jar.LastError(), kErrUserCanceled);
    f.ExpectUntouched();
  }
  Fixture f;
  TJar jar;
  f.Configure(jar);
  jar.OnBegin = [](TZipCommon*, const std::string&, int, bool&) {
    throw std::runtime_error("host failure");
  };
  EXPECT_THROW(jar.Compress(), std::runtime_error);
  f.ExpectUntouched();

  // The last word before the replace: the host can read the whole new
  // archive (unnamed, in the folder of the old one) and may still cancel.
  Fixture g;
  TJar late;
  g.Configure(late);
  std::string seen;
  late.OnTmpFileMoveBegin = [&](TZipCommon*, const std::string& archive,
                                const std::string& temp, bool& cancel) {
    EXPECT_EQ(archive, g.archive);
    EXPECT_TRUE(TempLeftovers(g.tmp.Path()).empty());
    seen = ReadFile(temp);
    cancel = true;
  };
  EXPECT_EQ(RunExpectingError(late), 0);
  EXPECT_FALSE(late.Succeeded());
  EXPECT_EQ(late.LastError(), kErrUserCanceled);
  EXPECT_GT(seen.size(), g.original.size() / 2);
  g.ExpectUntouched();
}

TEST(ZipWriterFaults, ArchivesWithoutAReadableDirectoryAreNotRewritten) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string&)> spoil;
  } cases[] = {
      {"text named .jar",
       [](const std::string&) {
         return std::string("not a zip at all, just text\n");
       }},
      {"cut tail",
       [](const std::string& z) { return z.substr(0, z.size() - 10); }},
      {"cut before the directory",
       [](const std::string& z) {
         return z.substr(0, z.rfind("PK\x01\x02", z.size()));
       }},
      {"spoiled directory",
       [](const std::string& z) {
         std::string s = z;
         s[s.find("PK\x01\x02")] = 'X';
         return s;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Fixture f;
    WriteFile(f.archive, k.spoil(f.original));
    f.original = ReadFile(f.archive);
    TJar jar;
    f.Configure(jar);
    int id = RunExpectingError(jar);
    EXPECT_TRUE(id == kErrHeaderNotFound || id == kErrBadLocalOffset) << id;
    f.ExpectUntouched();
    TJar other;
    TZipUpdate update(other);
    EXPECT_FALSE(update.Open(f.archive));
  }
}

// A source that shrinks while it is read (another program truncates it).
TEST(ZipWriterFaults, AFailedEntryLeavesNoBytesAndTheRunSaysSo) {
  for (TCompressMethod method : {cmStore, cmDeflate}) {
    Fixture f;
    TJar jar;
    f.Configure(jar);
    jar.SetCompressMethod(method);
    jar.SetSwitch(swMove);
    jar.SetDeleteOptions(doFinal);
    const std::string victim = f.tmp / "new/2";
    // Between the blocks of its copy (the host's message pump runs there),
    // another program cuts the file short.
    jar.OnProcessMessages = [&] {
      if (jar.CurrentFileName() == victim) truncate(victim.c_str(), 1000);
    };
    jar.Compress();
    EXPECT_FALSE(jar.Succeeded());
    EXPECT_EQ(jar.FilesFailed(), 1);
    EXPECT_EQ(jar.FilesChanged(), 1);
    EXPECT_EQ(jar.LastError(), kErrReadFile);
    ArchiveCheck c = CheckWithPython(f.archive);
    EXPECT_TRUE(c.ok);
    EXPECT_TRUE(c.gapless);  // nothing of the failed entry stayed
    EXPECT_EQ(c.by_name.count("2"), 0u);
    EXPECT_EQ(Shell("unzip -p " + Quote(f.archive) + " 0"), "new index");
    // Only the source whose entry is in the archive was moved.
    EXPECT_FALSE(std::filesystem::exists(f.tmp / "new/0"));
    EXPECT_TRUE(std::filesystem::exists(victim));
    EXPECT_TRUE(TempLeftovers(f.tmp.Path()).empty());
  }
  // A move whose commit fails deletes no source.
  Fixture f;
  TJar jar;
  f.Configure(jar);
  jar.SetSwitch(swMove);
  jar.SetDeleteOptions(doFinal);
  jar.FaultSeam = [](std::string_view s) { return s == "rename" ? ENOSPC : 0; };
  EXPECT_EQ(RunExpectingError(jar), kErrDiskFull);
  EXPECT_TRUE(std::filesystem::exists(f.tmp / "new/0"));
  EXPECT_TRUE(std::filesystem::exists(f.tmp / "new/2"));
  f.ExpectUntouched();
}

TEST(ZipWriterFaults, AFailedReplacementKeepsTheOldEntry) {
  Fixture f;
  ArchiveCheck before = CheckWithPython(f.archive);
  const std::string victim = f.tmp / "new/1";
  WriteFile(victim, std::string(300000, 'n'));
  TJar jar;
  f.Configure(jar);
  jar.OnProcessMessages = [&] {
    if (jar.CurrentFileName() == victim) truncate(victim.c_str(), 10);
  };
  jar.Compress();
  EXPECT_FALSE(jar.Succeeded());
  EXPECT_EQ(jar.FilesFailed(), 1);
  ArchiveCheck after = CheckWithPython(f.archive);
  EXPECT_TRUE(after.ok);
  EXPECT_TRUE(after.gapless);
  ASSERT_EQ(after.by_name.count("1"), 1u);
  EXPECT_EQ(after.by_name["1"].span_hash, before.by_name["1"].span_hash);
  EXPECT_EQ(Shell("unzip -p " + Quote(f.archive) + " 0"), "new index");
}

TEST(ZipWriterFaults, OnePassUpdateRefusesAPartialCommit) {
  Fixture f;
  TJar jar;
  TZipUpdate update(jar);
  ASSERT_TRUE(update.Open(f.archive));
  update.AddFile("0", f.tmp / "new/0");
  update.AddFile("gone", f.tmp / "missing-file");
  TZipCommitResult r = update.Commit();
  EXPECT_FALSE(r.committed);
  EXPECT_EQ(r.error, kErrOpenFile);
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_EQ(r.failed[0], "gone");
  f.ExpectUntouched();
}

TEST(ZipWriterFaults, ALinkedArchiveHasItsTargetReplacedAndKeepsItsMode) {
  Fixture f;
  chmod(f.archive.c_str(), 0640);
  std::filesystem::create_directories(f.tmp / "links");
  std::filesystem::create_symlink(f.archive, f.tmp / "links/link.jar");
  TJar jar;
  f.Configure(jar);
  jar.SetArchiveFile(f.tmp / "links/link.jar");
  jar.Compress();
  ASSERT_TRUE(jar.Succeeded());
  EXPECT_TRUE(std::filesystem::is_symlink(f.tmp / "links/link.jar"));
  EXPECT_NE(ReadFile(f.archive), f.original);
  EXPECT_TRUE(CheckWithPython(f.archive).by_name.count("2"));
  struct stat st;
  ASSERT_EQ(stat(f.archive.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(TempLeftovers(f.tmp.Path()).empty());
  EXPECT_TRUE(TempLeftovers(f.tmp / "links").empty());

  // A link to an archive not made yet: the archive is made at its target.
  std::filesystem::create_symlink("../made.jar", f.tmp / "links/new.jar");
  TJar fresh;
  f.Configure(fresh);
  fresh.SetArchiveFile(f.tmp / "links/new.jar");
  fresh.Compress();
  EXPECT_TRUE(fresh.Succeeded());
  EXPECT_TRUE(std::filesystem::is_symlink(f.tmp / "links/new.jar"));
  EXPECT_TRUE(CheckWithPython(f.tmp / "made.jar").ok);
}

}  // namespace
}  // namespace qs

namespace qs {
namespace {

// The host's view of a run: progress through the new entries' bytes, and
// deleted entries reported only once the archive without them stands.
TEST(ZipWriterFaults, ProgressAndDeleteEventsFollowTheRun) {
  TempDir tmp;
  WriteFile(tmp / "in/a.bin", test::RandomBytes(3 << 20, 4));
  WriteFile(tmp / "in/b.txt", std::string(500000, 'b'));
  WriteFile(tmp / "in/c.txt", "c");
  TJar jar;
  jar.SetArchiveFile(tmp / "p.jar");
  jar.SetFileSpec({tmp / "in/*"});
  std::vector<int> by_archive;
  jar.OnProgress = [&](TZipCommon*, int by_file, int archive) {
    EXPECT_LE(by_file, 100);
    by_archive.push_back(archive);
  };
  jar.Compress();
  ASSERT_TRUE(jar.Succeeded());
  ASSERT_FALSE(by_archive.empty());
  EXPECT_TRUE(std::is_sorted(by_archive.begin(), by_archive.end()));
  EXPECT_GE(by_archive.back(), 50);
  EXPECT_LE(by_archive.back(), 100);
  // Empty folders stored as entries weigh nothing: once the file is in,
  // the run is whole.
  WriteFile(tmp / "tree/a.bin", test::RandomBytes(2 << 20, 5));
  for (int i = 0; i < 100; ++i)
    std::filesystem::create_directories(tmp / ("tree/d" + std::to_string(i)));
  TJar folders;
  folders.SetArchiveFile(tmp / "f.jar");
  folders.SetFileSpec({tmp / "tree/*"});
  folders.SetRecurseDirs(true);
  folders.SetStoreEmptySubDirs(true);
  int most = 0;
  folders.OnProgress = [&](TZipCommon*, int, int archive) {
    most = std::max(most, archive);
  };
  EXPECT_EQ(folders.Compress(), 101);
  EXPECT_EQ(most, 100);

  jar.OnProgress = nullptr;
  jar.SetSwitch(swDelete);
  jar.SetFileSpec({"a.bin", "c.txt"});
  std::vector<std::string> reported;
  jar.OnDeleteFile = [&](TZipCommon*, const std::string& name, int, int) {
    reported.push_back(name);
  };
  jar.FaultSeam = [](std::string_view s) { return s == "rename" ? EIO : 0; };
  EXPECT_EQ(RunExpectingError(jar), kErrWriteFile);
  EXPECT_TRUE(reported.empty());
  EXPECT_EQ(jar.FilesDeleted(), 0);
  jar.FaultSeam = nullptr;
  EXPECT_EQ(jar.Compress(), 2);
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(reported, (std::vector<std::string>{"a.bin", "c.txt"}));
  EXPECT_EQ(jar.FilesDeleted(), 2);
}

}  // namespace
}  // namespace qs
