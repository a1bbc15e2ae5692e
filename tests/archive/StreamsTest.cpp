// Stream classes, the extracted-entries stream and the codec streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "archive/ZipHeaders.h"
#include "archive/ZipStreams.h"
#include "common/TestUtil.h"
#include "platform/core/Crc32.h"

namespace qs {
namespace {

using test::Bytes;

TEST(MemoryStream, SeekPastEndGapAndSetSize) {
  TMemoryStream32 m;
  uint8_t buf[4];
  m.Seek(10, soFromBeginning);
  EXPECT_EQ(m.Read(buf), 0);
  EXPECT_EQ(m.Position(), 10);
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(m.Write(abc), 3);
  ASSERT_EQ(m.Size(), 13);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(m.Memory()[i], 0) << i;  // zero-filled gap
  EXPECT_EQ(m.Capacity() % 8192, 0);
  m.SetSize(5);
  EXPECT_EQ(m.Position(), 5);  // moved to the new end
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Position(), 0);
  // A size that cannot exist is refused, not wrapped.
  m.Seek(INT64_MAX - 1, soFromBeginning);
  EXPECT_THROW(m.Write(abc), EMemoryStreamError);
}

TEST(Stream, CopyFromCountsAndBlocks) {
  TMemoryStream32 src;
  Bytes data = test::RandomBytes(131073, 1);
  src.Write(data);
  src.Seek(100, soFromBeginning);
  TMemoryStream32 dst;
  int blocks = 0;
  dst.OnProcessMessages = [&] { ++blocks; };
  // Count 0: the whole source from its start, whatever its position.
  EXPECT_EQ(dst.CopyFrom(src, 0), 131073);
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(Bytes(dst.Bytes().begin(), dst.Bytes().end()), data);
  blocks = 0;
  src.SetPosition(0);
  TMemoryStream32 one;
  one.OnProcessMessages = [&] { ++blocks; };
  one.CopyFrom(src, 131072);
  EXPECT_EQ(blocks, 1);
  // The exact-count copy: 0 copies nothing, n copies n from the position.
  TMemoryStream32 exact;
  src.SetPosition(7);
  EXPECT_EQ(exact.CopyExact(src, 0), 0);
  EXPECT_EQ(exact.Size(), 0);
  EXPECT_EQ(exact.CopyExact(src, 2), 2);
  EXPECT_EQ(exact.Memory()[0], data[7]);
  // Short source: a read error, not a silent success.
  src.SetPosition(131070);
  EXPECT_THROW(exact.CopyExact(src, 10), EReadError);
}

TEST(Stream, CancelFromPumpStopsBeforeNextBlock) {
  TMemoryStream32 src;
  src.Write(test::RandomBytes(400000, 2));
  src.SetPosition(0);
  TMemoryStream32 dst;
  bool cancel = false;
  int calls = 0;
  dst.SetOwnerCancel(&cancel);
  dst.OnProcessMessages = [&] {
    if (++calls == 2) cancel = true;
  };
  EXPECT_EQ(dst.CopyFrom(src, 400000), 400000);  // the count asked for
  EXPECT_EQ(dst.Size(), 131072);                 // one block went through
}

TEST(FileStream, MissingFileAndDirectory) {
  TFileStream32 missing("/nonexistent/qs/file", fmOpenRead);
  EXPECT_LT(missing.Handle(), 0);
  uint8_t b[4];
  EXPECT_EQ(missing.Read(b), 0);
  TFileStream32 dir("/tmp", fmOpenRead);
  EXPECT_LT(dir.Handle(), 0);
}

// A file read for reading alone reads at its seek positions through read
// ahead (a small file whole, a larger one a window at a time), and its
// descriptor's offset follows the stream wherever it is used: every read
// gives the file's bytes at the stream's position.
TEST(FileStream, SeeksAndReadsAheadAsTheFileIs) {
  for (const size_t size : {size_t(300 * 1024), size_t(100 * 1024)}) {
    SCOPED_TRACE(size);
    test::TempDir dir;
    const std::string path = dir / "f.bin";
    const Bytes data = test::RandomBytes(size, 7);
    test::WriteFile(path, data);
    TFileStream32 f(path, fmOpenRead);
    ASSERT_GE(f.Handle(), 0);
    auto read_at = [&](int64_t at, size_t n) {
      EXPECT_EQ(f.Seek(at, soFromBeginning), at);
      Bytes got(n);
      got.resize(size_t(f.Read(got)));
      return got;
    };
    auto slice = [&](size_t at, size_t n) {
      n = std::min(n, data.size() - std::min(at, data.size()));
      return Bytes(data.begin() + std::ptrdiff_t(at),
                   data.begin() + std::ptrdiff_t(at + n));
    };
    // Small reads here and there, across the read-ahead's edges, backwards,
    // large ones, and past the end.
    const std::pair<size_t, size_t> reads[] = {
        {0, 30},
        {30, 100},
        {65530, 20},
        {10, 5},
        {200000, 70000},
        {65536, 1},
        {1000, 65536},
        {290000, 20000},
        {data.size(), 4},
        {size - 1, 4},
        {131000, 12},
        {size - 40, 30},
        {size - 70000, 80000},
    };
    for (auto [at, n] : reads)
      EXPECT_EQ(read_at(int64_t(at), n), slice(at, n)) << at << " " << n;
    // Reading on moves on; Position and a relative seek agree.
    read_at(5000, 10);
    Bytes next(10);
    EXPECT_EQ(f.Read(next), 10);
    EXPECT_EQ(next, slice(5010, 10));
    EXPECT_EQ(f.Position(), 5020);
    EXPECT_EQ(f.Seek(-20, soFromCurrent), 5000);
    EXPECT_EQ(f.Read(next), 10);
    EXPECT_EQ(next, slice(5000, 10));
    // The descriptor, asked for, stands at the stream's position.
    f.Seek(int64_t(size) - 1000, soFromBeginning);
    EXPECT_EQ(lseek(f.Handle(), 0, SEEK_CUR), int64_t(size) - 1000);
    uint8_t raw[8];
    ASSERT_EQ(::read(f.Handle(), raw, 8), 8);
    EXPECT_TRUE(std::equal(raw, raw + 8, data.end() - 1000));
    EXPECT_EQ(f.Seek(0, soFromEnd), int64_t(data.size()));
    // The descriptor handed out does not carry the flag the open used.
    EXPECT_EQ(fcntl(f.Handle(), F_GETFL) & O_NONBLOCK, 0);

    // A file cut short after it was opened: reads near its old end read
    // what is there now, and end where it ends.
    TFileStream32 g(path, fmOpenRead);
    const int64_t cut = int64_t(size) - 50000;
    ASSERT_EQ(truncate(path.c_str(), cut), 0);
    Bytes tail(4);
    g.Seek(cut + 10000, soFromBeginning);
    EXPECT_EQ(g.Read(tail), 0);
    g.Seek(cut - 2, soFromBeginning);
    EXPECT_EQ(g.Read(tail), 2);
    EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 2,
                           data.begin() + std::ptrdiff_t(cut - 2)));
  }
}

TEST(DecompMemoryStream, RecordsAndClear) {
  TDecompMemoryStream s;
  TDecompEntry e;
  e.name = std::string(300, 'n');  // names are kept whole
  e.offset = 0;
  e.size = 0;
  s.AddEntry(e);
  e.name.assign(1, 'b');
  s.AddEntry(e);
  EXPECT_EQ(s.EntryCount(), 2);
  EXPECT_EQ(s.GetEntryName(0).size(), 300u);
  EXPECT_EQ(s.GetEntryOffset(0), s.GetEntryOffset(1));
  EXPECT_EQ(s.FindEntry("b"), 1);
  EXPECT_THROW(s.GetEntrySize(2), std::out_of_range);
  s.Clear();
  EXPECT_EQ(s.EntryCount(), 0);
  EXPECT_EQ(s.Size(), 0);
  THeaderObj h(16);
  const uint8_t rec[16] = {1};
  h.Add(rec);
  h.Add(rec, rec);
  EXPECT_EQ(h.Count(), 2);
  EXPECT_EQ(h.ExtraCount(), 1);
}

}  // namespace
}  // namespace qs
