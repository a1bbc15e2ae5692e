// Replays the reader's fuzz corpus and the inputs the fuzzer once tripped
// on: each must be read without a crash, a hang or a record outside the
// stream, and a record reported whole must hold bytes of its own CRC.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/TestUtil.h"
#include "archive/UnZip.h"
#include "platform/core/Crc32.h"

namespace qs {
namespace {

void Replay(const std::string& path) {
  TUnZip zip;
  zip.Passwords().push_back("pw");
  zip.SetMaxEntrySize(int64_t(4) << 20);
  zip.SetArchiveFile(path);
  std::vector<TZipEntryInfo> list;
  zip.ListEntries(list);
  zip.SetFileSpec({"*"});
  TDecompMemoryStream stream;
  try {
    zip.ExtractToMemoryStream(&stream);
  } catch (const E_RAISE&) {
  }
  for (int i = 0; i < stream.EntryCount(); ++i) {
    const TDecompEntry& e = stream.Entry(i);
    ASSERT_GE(e.offset, 0) << path;
    ASSERT_LE(e.offset + e.size, stream.Size()) << path;
    if (e.status == 0) {
      EXPECT_EQ(Crc32Zip(0, stream.EntryBytes(i)), e.crc) << path;
    }
  }
}

TEST(FuzzRegressions, ReplayCorpusAndFindings) {
  int replayed = 0;
  for (const char* folder :
       {"/tests/archive/regressions", "/fuzz/archive_reader/corpus"}) {
    const std::string dir = std::string(QS_SOURCE_DIR) + folder;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
      Replay(f.path().string());
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace qs
