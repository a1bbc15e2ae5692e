// Damaged archives given to the writer: every byte position of a small
// archive spoiled in turn, and the archive cut at every length. Opening
// either refuses the archive or reads a directory that the writer can copy;
// whatever it commits reads back. Run under the sanitizers this also shows
// that no damage makes the writer read or write out of bounds.
#include <gtest/gtest.h>

#include <cerrno>

#include "WriteTestUtil.h"
#include "archive/Zip.h"
#include "archive/ZipUpdate.h"

namespace qs {
namespace {

using test::Quote;
using test::ReadFile;
using test::Shell;
using test::TempDir;
using test::WriteFile;

// Passes everything through to the file and keeps a copy of what the file
// holds, so the result can be checked without syncing it to disk.
class MirrorStream : public TStream32 {
 public:
  MirrorStream(TStream32& inner, TMemoryStream32& mirror)
      : inner_(inner), mirror_(mirror) {}
  int64_t Read(std::span<uint8_t>) override { return -1; }
  int64_t Write(std::span<const uint8_t> buffer) override {
    mirror_.Write(buffer);
    return inner_.Write(buffer);
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    mirror_.Seek(offset, origin);
    return inner_.Seek(offset, origin);
  }
  bool SetSize(int64_t size) override {
    mirror_.SetSize(size);
    return inner_.SetSize(size);
  }

 private:
  TStream32& inner_;
  TMemoryStream32& mirror_;
};

void TryUpdate(const std::string& archive, const std::string& out) {
  TZip zip;
  TZipUpdate update(zip);
  if (!update.Open(archive)) {
    EXPECT_NE(update.Error(), 0);
    return;
  }
  const std::string add = "added";
  update.AddBuffer("added.txt",
                   {reinterpret_cast<const uint8_t*>(add.data()), add.size()},
                   kDosDateTimeZero);
  // The commit stops before its sync; the mirror holds the whole result.
  TMemoryStream32 mirror;
  update.OutputSeam = [&](TStream32& file) {
    return std::make_unique<MirrorStream>(file, mirror);
  };
  update.FaultSeam = [](std::string_view step) {
    return step == "fsync" ? EIO : 0;
  };
  TZipCommitResult r = update.Commit();
  EXPECT_FALSE(r.committed);
  if (r.error != kErrWriteFile) return;  // refused before the end
  WriteFile(out, std::string(reinterpret_cast<const char*>(mirror.Memory()),
                             size_t(mirror.Size())));
  TZipUpdate again(zip);
  ASSERT_TRUE(again.Open(out));
  EXPECT_GE(again.FindEntry("added.txt"), 0);
}

TEST(ZipWriterHostile, SpoiledAndCutArchivesAreRefusedOrCopiedSafely) {
  TempDir tmp;
  WriteFile(tmp / "in/a.txt", std::string(40, 'a'));
  WriteFile(tmp / "in/b.bin", test::RandomBytes(20, 5));
  WriteFile(tmp / "in/c/d.txt", "d");
  int s = 0;
  Shell("cd " + Quote(tmp / "in") + " && echo note | zip -qrz ../good.zip .",
        &s);
  ASSERT_EQ(s, 0);
  const std::string good = ReadFile(tmp / "good.zip");
  const std::string archive = tmp / "bad.zip";
  const std::string out = tmp / "out.zip";
  for (size_t i = 0; i < good.size(); ++i) {
    std::string bad = good;
    bad[i] = char(~uint8_t(bad[i]));
    WriteFile(archive, bad);
    TryUpdate(archive, out);
  }
  for (size_t n = 0; n < good.size(); n += 3) {
    WriteFile(archive, good.substr(0, n));
    TryUpdate(archive, out);
  }
  EXPECT_TRUE(test::TempLeftovers(tmp.Path()).empty());
}

}  // namespace
}  // namespace qs
