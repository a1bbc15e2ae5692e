// Archives past the 32-bit limits: offsets of 4 GiB and more (faked by an
// output seam that shifts every position, so no large file is written) and
// more than 65535 entries. Both are written with the standard zip64 records
// that other tools read. A real archive beyond 4 GiB is written only when
// QS_LARGE_TESTS is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "WriteTestUtil.h"
#include "archive/Zip.h"
#include "archive/ZipUpdate.h"
#include "platform/core/Crc32.h"

namespace qs {
namespace {

using test::ArchiveCheck;
using test::CheckWithPython;
using test::Quote;
using test::ReadFile;
using test::Shell;
using test::TempDir;
using test::WriteFile;

// Reports every position `shift` bytes further than it is: the archive is
// written as if that much data came before it.
class ShiftStream : public TStream32 {
 public:
  ShiftStream(TStream32& inner, int64_t shift) : inner_(inner), shift_(shift) {}
  int64_t Read(std::span<uint8_t>) override { return -1; }
  int64_t Write(std::span<const uint8_t> buffer) override {
    return inner_.Write(buffer);
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    int64_t r = origin == soFromBeginning ? inner_.Seek(offset - shift_, origin)
                                          : inner_.Seek(offset, origin);
    return r < 0 ? r : r + shift_;
  }
  bool SetSize(int64_t size) override { return inner_.SetSize(size - shift_); }

 private:
  TStream32& inner_;
  int64_t shift_;
};

std::span<const uint8_t> Span(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(Zip64, OffsetsBeyond4GiBAreWrittenAsZip64AndReadBack) {
  TempDir tmp;
  const std::string archive = tmp / "big.zip";
  const std::string text(100000, 't');
  const std::string random = test::RandomBytes(10000, 4);
  {
    TZip zip;
    TZipUpdate update(zip);
    ASSERT_TRUE(update.Open(archive));
    update.AddBuffer("a.txt", Span(text), kDosDateTimeZero);
    update.AddBuffer("b.bin", Span(random), kDosDateTimeZero);
    update.AddBuffer("c.txt", {}, kDosDateTimeZero);
    update.OutputSeam = [](TStream32& file) {
      return std::make_unique<ShiftStream>(file, int64_t(5) << 30);
    };
    ASSERT_TRUE(update.Commit().Complete());
  }
  // Python's zipfile finds the central directory where the zip64 records
  // say it ends and takes the shift as data prepended to the archive.
  ArchiveCheck c = CheckWithPython(archive);
  EXPECT_TRUE(c.ok);
  ASSERT_EQ(c.entries.size(), 3u);
  for (const auto& e : c.entries) EXPECT_EQ(e.needed, 45) << e.raw_name;
  int s = 0;
  Shell(Quote(test::Qsarc()) + " t " + Quote(archive) + " >/dev/null", &s);
  EXPECT_EQ(s, 0);

  // Updating it moves the entries below 4 GiB again: their zip64 offsets
  // go, the entries stay byte-identical.
  TZip zip;
  TZipUpdate update(zip);
  ASSERT_TRUE(update.Open(archive));
  EXPECT_EQ(update.Entries()[0].local_offset, 0u);
  update.Delete("b.bin");
  ASSERT_TRUE(update.Commit().Complete());
  ArchiveCheck after = test::ExpectToolsAccept(archive);
  EXPECT_TRUE(after.gapless);
  EXPECT_EQ(after.by_name["a.txt"].span_hash, c.by_name["a.txt"].span_hash);
  EXPECT_EQ(after.by_name.count("b.bin"), 0u);
}

TEST(Zip64, KeptEntriesMovedBeyond4GiBGetZip64Offsets) {
  TempDir tmp;
  WriteFile(tmp / "in/x.txt", std::string(5000, 'x'));
  WriteFile(tmp / "in/y.txt", "y");
  int s = 0;
  Shell("cd " + Quote(tmp / "in") + " && zip -q ../a.zip x.txt y.txt", &s);
  ASSERT_EQ(s, 0);
  ArchiveCheck before = CheckWithPython(tmp / "a.zip");
  TZip zip;
  TZipUpdate update(zip);
  ASSERT_TRUE(update.Open(tmp / "a.zip"));
  update.Delete("y.txt");
  update.OutputSeam = [](TStream32& file) {
    return std::make_unique<ShiftStream>(file, (int64_t(1) << 32) + 7);
  };
  ASSERT_TRUE(update.Commit().Complete());
  ArchiveCheck after = CheckWithPython(tmp / "a.zip");
  EXPECT_TRUE(after.ok);
  ASSERT_EQ(after.entries.size(), 1u);
  EXPECT_EQ(after.entries[0].needed, 45);
  EXPECT_EQ(after.entries[0].span_hash, before.by_name["x.txt"].span_hash);
}

TEST(Zip64, MoreThan65535EntriesKeepTheirCount) {
  TempDir tmp;
  const std::string archive = tmp / "many.zip";
  const int kCount = 65540;
  {
    TZip zip;
    TZipUpdate update(zip);
    ASSERT_TRUE(update.Open(archive));
    for (int i = 0; i < kCount; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "e%05d", i);
      update.AddBuffer(name, Span(name), kDosDateTimeZero);
    }
    TZipCommitResult r = update.Commit();
    ASSERT_TRUE(r.Complete());
    EXPECT_EQ(r.entries, kCount);
  }
  ArchiveCheck c = CheckWithPython(archive);
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(int(c.entries.size()), kCount);
  int s = 0;
  Shell("unzip -tqq " + Quote(archive), &s);
  EXPECT_EQ(s, 0);
  // Read back and updated by the engine itself.
  TZip zip;
  TZipUpdate update(zip);
  ASSERT_TRUE(update.Open(archive));
  EXPECT_EQ(int(update.Entries().size()), kCount);
  EXPECT_EQ(update.Delete("e00000"), 1);
  ASSERT_TRUE(update.Commit().Complete());
  TZipUpdate again(zip);
  ASSERT_TRUE(again.Open(archive));
  EXPECT_EQ(int(again.Entries().size()), kCount - 1);
  Shell("unzip -tqq " + Quote(archive), &s);
  EXPECT_EQ(s, 0);
}

// Writes and updates a real archive of more than 4 GiB; minutes of work,
// so only when asked for.
TEST(Zip64, RealArchiveBeyond4GiB) {
  if (!getenv("QS_LARGE_TESTS")) GTEST_SKIP() << "set QS_LARGE_TESTS=1";
  TempDir tmp;
  const std::string big = tmp / "in/big.bin";
  WriteFile(tmp / "in/small.txt", "small");
  {
    std::ofstream out(big, std::ios::binary);
    std::string block = test::RandomBytes(1 << 20, 11);
    for (int i = 0; i < 4200; ++i) out << block;
  }
  TZip zip;
  zip.SetCompressMethod(cmStore);
  zip.SetArchiveFile(tmp / "big.zip");
  zip.SetFileSpec({tmp / "in/*"});
  zip.Compress();
  ASSERT_TRUE(zip.Succeeded());
  std::filesystem::remove(big);
  int s = 0;
  Shell("unzip -tqq " + Quote(tmp / "big.zip"), &s);
  EXPECT_EQ(s, 0);
  TZipUpdate update(zip);
  ASSERT_TRUE(update.Open(tmp / "big.zip"));
  update.Delete("small.txt");
  update.AddBuffer("after.txt", Span(std::string("after")), kDosDateTimeZero);
  ASSERT_TRUE(update.Commit().Complete());
  EXPECT_TRUE(CheckWithPython(tmp / "big.zip").ok);
}

}  // namespace
}  // namespace qs

namespace qs {
namespace {

// An archive in the engine's own large-archive form: stored entries with
// the large-entry field (tag 100) in their headers, closed by the 26-byte
// end record.
std::string LongFormArchive() {
  std::string out, central;
  auto put16 = [](std::string& s, uint16_t v) {
    uint8_t b[2];
    PutU16(b, v);
    s.append(reinterpret_cast<char*>(b), 2);
  };
  auto put32 = [](std::string& s, uint32_t v) {
    uint8_t b[4];
    PutU32(b, v);
    s.append(reinterpret_cast<char*>(b), 4);
  };
  int count = 0;
  for (const auto& [name, data] :
       std::vector<std::pair<std::string, std::string>>{{"a.txt", "alpha"},
                                                        {"b.txt", "beta"}}) {
    const uint32_t offset = uint32_t(out.size());
    const uint32_t crc = Crc32Zip(0, Span(data));
    put32(out, kLocalSig);
    for (uint16_t v : {20, 0, 0, 0, 0x21}) put16(out, v);
    for (uint32_t v : {crc, uint32_t(data.size()), uint32_t(data.size())})
      put32(out, v);
    put16(out, uint16_t(name.size()));
    put16(out, 8);
    out += name;
    for (uint16_t v : {100, 4, 0, 0}) put16(out, v);
    out += data;
    put32(central, kCentralSig);
    for (uint16_t v : {20, 20, 0, 0, 0, 0x21}) put16(central, v);
    for (uint32_t v : {crc, uint32_t(data.size()), uint32_t(data.size())})
      put32(central, v);
    for (uint16_t v : {uint16_t(name.size()), uint16_t(10), uint16_t(0),
                       uint16_t(0), uint16_t(1)})
      put16(central, v);
    put32(central, 0x20);
    put32(central, offset);
    central += name;
    for (uint16_t v : {100, 6, 0, 0, 0}) put16(central, v);
    ++count;
  }
  const uint32_t cd_offset = uint32_t(out.size());
  out += central;
  put32(out, kEndLongSig);
  put32(out, 0);
  put16(out, uint16_t(count));
  put16(out, uint16_t(count));
  put32(out, uint32_t(central.size()));
  put32(out, cd_offset);
  put32(out, 0);
  put16(out, 0);
  return out;
}

// The 10-byte large-entry field of each central header: the high part of
// its local-header offset.
std::vector<int> Tag100OffsetParts(const std::string& archive) {
  std::vector<int> parts;
  for (size_t p = archive.find("PK\x01\x02"); p != std::string::npos;
       p = archive.find("PK\x01\x02", p + 1)) {
    const auto* h = reinterpret_cast<const uint8_t*>(archive.data() + p);
    const size_t name = GetU16(h + 28), extra = GetU16(h + 30);
    for (size_t e = 0; e + 4 <= extra;) {
      const uint8_t* x = h + 46 + name + e;
      if (GetU16(x) == 100 && GetU16(x + 2) >= 6)
        parts.push_back(GetU16(x + 8));
      e += 4 + GetU16(x + 2);
    }
  }
  return parts;
}

// The engine's own long end record and large-entry field are read when an
// archive is updated; the result has the standard records, and the field's
// offset part follows a kept entry that moves past 4 GiB.
TEST(Zip64, TheLongEndRecordAndTag100AreReadAndKeptTrue) {
  TempDir tmp;
  const std::string archive = tmp / "long.zip";
  WriteFile(archive, LongFormArchive());
  TZip zip;
  {
    TZipUpdate update(zip);
    ASSERT_TRUE(update.Open(archive));
    ASSERT_EQ(update.Entries().size(), 2u);
    EXPECT_EQ(update.Delete("b.txt"), 1);
    ASSERT_TRUE(update.Commit().Complete());
  }
  const std::string once = ReadFile(archive);
  EXPECT_EQ(once.substr(once.size() - 22, 4), "PK\x05\x06");
  EXPECT_EQ(Shell("unzip -p " + Quote(archive) + " a.txt"), "alpha");
  EXPECT_EQ(Tag100OffsetParts(once), std::vector<int>{0});

  TZipUpdate update(zip);
  ASSERT_TRUE(update.Open(archive));
  update.AddBuffer("c.txt", Span(std::string("gamma")), kDosDateTimeZero);
  // At 2^33 - 1 the high part (1) differs from the offset divided by
  // 0xFFFFFFFF (2).
  update.OutputSeam = [](TStream32& file) {
    return std::make_unique<ShiftStream>(file, (int64_t(1) << 33) - 1);
  };
  ASSERT_TRUE(update.Commit().Complete());
  ArchiveCheck c = CheckWithPython(archive);
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(c.entries.size(), 2u);
  EXPECT_EQ(Tag100OffsetParts(ReadFile(archive)), std::vector<int>{1});
  TZipUpdate again(zip);
  ASSERT_TRUE(again.Open(archive));
  const int a = again.FindEntry("a.txt");
  ASSERT_GE(a, 0);
  EXPECT_EQ(again.Entries()[size_t(a)].local_offset, 0u);
}

}  // namespace
}  // namespace qs
