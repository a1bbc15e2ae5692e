// Hostile and damaged archives: nothing may crash, hang, read another
// entry's bytes or write outside the extraction folder.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "archive/UnZip.h"
#include "archive/Zip.h"
#include "common/TestUtil.h"
#include "common/ZipBuilder.h"
#include "platform/core/Crc32.h"

namespace qs {
namespace {

using test::Bytes;
using test::MakeEntry;

struct RunResult {
  std::vector<TZipEntryInfo> list;
  TDecompMemoryStream stream;
  std::vector<TZipError> errors;
  int count = 0;
  bool listed = false;
  int damage = 0;
};

void ExtractBytes(const std::string& path, RunResult& r,
                  std::function<void(TUnZip&)> setup = nullptr) {
  TUnZip zip;
  zip.SetArchiveFile(path);
  r.listed = zip.ListEntries(r.list);
  zip.SetFileSpec({"*"});
  if (setup) setup(zip);
  r.count = zip.ExtractToMemoryStream(&r.stream);
  r.errors = zip.Errors();
  r.damage = zip.Damage();
}

bool HasError(const std::vector<TZipError>& errors, int id) {
  for (const auto& e : errors)
    if (e.id == id) return true;
  return false;
}

// Three entries whose bytes are told apart by their first letter.
std::vector<test::BuildEntry> ThreeEntries() {
  Bytes a(3000, 'a'), b = test::RandomBytes(2000, 5), c(1500, 'c');
  b[0] = 'b';
  for (size_t i = 0; i < a.size(); i += 7) a[i] = uint8_t('A' + i % 20);
  return {MakeEntry("a.txt", a, 8), MakeEntry("b.bin", b, 0),
          MakeEntry("dir/c.txt", c, 8)};
}

// Every record that claims success holds exactly its own entry's bytes;
// a failed one holds at most a prefix of its own.
void ExpectOnlyOwnBytes(const RunResult& r,
                        const std::vector<test::BuildEntry>& src) {
  for (int i = 0; i < r.stream.EntryCount(); ++i) {
    const TDecompEntry& e = r.stream.Entry(i);
    const Bytes* own = nullptr;
    for (const auto& s : src)
      if (s.name == e.name) own = &s.data;
    ASSERT_NE(own, nullptr) << e.name;
    auto got = r.stream.EntryBytes(i);
    if (e.status == 0) {
      EXPECT_TRUE(Bytes(got.begin(), got.end()) == *own) << e.name;
    } else {
      ASSERT_LE(got.size(), own->size()) << e.name;
      EXPECT_TRUE(std::equal(got.begin(), got.end(), own->begin())) << e.name;
    }
  }
}

TEST(Hostile, TruncatedAtEveryLength) {
  test::TempDir dir;
  auto src = ThreeEntries();
  src[1].data.resize(300);  // small enough to cut at every length quickly
  auto z = test::BuildZip(src, "comment");
  const std::string path = dir / "t.zip";
  for (size_t len = 0; len <= z.bytes.size(); ++len) {
    test::WriteFile(path, Bytes(z.bytes.begin(), z.bytes.begin() + len));
    RunResult r;
    ExtractBytes(path, r);
    ExpectOnlyOwnBytes(r, src);
    if (len < z.bytes.size() - 7) {
      // Without its whole end record the archive is refused with a message
      // the caller sees.
      EXPECT_EQ(r.count, 0) << len;
      EXPECT_FALSE(r.errors.empty()) << len;
    }
  }
}

TEST(Hostile, LyingSizesNeverHandOtherBytes) {
  test::TempDir dir;
  struct Case {
    const char* what;
    int64_t size, packed;
  };
  const Case cases[] = {
      {"size larger", 6000, -1},
      {"size smaller", 100, -1},
      {"packed larger", -1, 100000},
      {"packed smaller", -1, 50},
      {"both huge", 0x7FFFFFFF, 0x7FFFFFF0},
      {"zero size", 0, -1},
  };
  for (const auto& c : cases) {
    for (uint16_t method : {0, 8}) {
      auto src = ThreeEntries();
      src[0].method = method;
      src[0].stated_size = c.size;
      src[0].stated_packed = c.packed;
      auto z = test::BuildZip(src);
      test::WriteFile(dir / "l.zip", z.bytes);
      RunResult r;
      ExtractBytes(dir / "l.zip", r);
      ASSERT_EQ(r.stream.EntryCount(), 3) << c.what;
      ExpectOnlyOwnBytes(r, src);
      // The record tells the bytes actually written.
      EXPECT_EQ(r.stream.Entry(1).offset,
                r.stream.Entry(0).offset + r.stream.Entry(0).size);
      EXPECT_EQ(r.stream.Entry(2).status, 0) << c.what;
    }
  }
}

// A deflated entry's packed bytes may lie in a small archive the reader
// reads whole, or in a larger one wholly in the bytes it read ahead with the
// directory (both decoded where they lie), across the start of that window,
// or before it (both read into a buffer of their own). Right or wrong in its
// stated sizes, the entry comes out the same way from each place, and its
// neighbours come out whole.
TEST(Hostile, EntryOutcomeDoesNotDependOnWhereItsBytesLie) {
  test::TempDir dir;
  Bytes text = test::RandomBytes(40000, 7);
  for (uint8_t& b : text) b = uint8_t('a' + b % 4);
  const int64_t packed = int64_t(test::RawDeflate(text).size());
  // What the reader reads ahead: a file of up to two windows whole, else
  // the last window.
  constexpr int64_t kWindow = 64 * 1024;
  struct Stated {
    const char* what;
    int64_t size, packed;
  };
  const Stated stated[] = {
      {"right", -1, -1},
      {"size larger", int64_t(text.size()) + 1000, -1},
      {"size smaller", int64_t(text.size()) - 1000, -1},
      {"packed smaller", -1, packed - 100},
  };
  enum Where { kWholeFile, kInWindow, kAcrossItsStart, kBeforeIt };
  for (const Stated& st : stated) {
    std::vector<TDecompEntry> outcomes;
    std::vector<Bytes> outputs;
    for (Where where : {kWholeFile, kInWindow, kAcrossItsStart, kBeforeIt}) {
      // A stored entry before it makes the archive too large to be read
      // whole; one after it moves the window, the archive's last bytes.
      std::vector<test::BuildEntry> src;
      if (where != kWholeFile)
        src.push_back(MakeEntry("lead", test::RandomBytes(2 * kWindow, 5), 0));
      const size_t at = src.size();
      src.push_back(MakeEntry("text", text, 8));
      src[at].stated_size = st.size;
      src[at].stated_packed = st.packed;
      const size_t filler = where == kAcrossItsStart
                                ? size_t(kWindow - packed / 2)
                            : where == kBeforeIt ? size_t(2 * kWindow)
                                                 : 0;
      if (filler)
        src.push_back(MakeEntry("filler", test::RandomBytes(filler, 3), 0));
      const test::BuiltZip z = test::BuildZip(src);
      const int64_t data = int64_t(z.local_offsets[at]) + 30 + 4;
      const int64_t size = int64_t(z.bytes.size());
      ASSERT_EQ(where == kWholeFile, size <= 2 * kWindow);
      const int64_t window =
          size <= 2 * kWindow ? 0 : std::max<int64_t>(0, size - kWindow);
      ASSERT_EQ(where == kWholeFile || where == kInWindow, window <= data);
      ASSERT_EQ(where == kAcrossItsStart,
                window > data && window < data + packed);
      test::WriteFile(dir / "w.zip", z.bytes);
      RunResult r;
      ExtractBytes(dir / "w.zip", r);
      ASSERT_EQ(r.stream.EntryCount(), int(src.size())) << st.what;
      ExpectOnlyOwnBytes(r, src);
      for (size_t i = 0; i < src.size(); ++i) {
        if (i == at) continue;
        EXPECT_EQ(r.stream.Entry(int(i)).status, 0) << st.what;
      }
      outcomes.push_back(r.stream.Entry(int(at)));
      const auto got = r.stream.EntryBytes(int(at));
      outputs.emplace_back(got.begin(), got.end());
    }
    for (size_t i = 1; i < outcomes.size(); ++i) {
      EXPECT_EQ(outcomes[i].status, outcomes[0].status) << st.what << i;
      EXPECT_EQ(outcomes[i].size, outcomes[0].size) << st.what << i;
      EXPECT_EQ(outcomes[i].crc, outcomes[0].crc) << st.what << i;
      EXPECT_TRUE(outputs[i] == outputs[0]) << st.what << i;
    }
    const bool right = st.size < 0 && st.packed < 0;
    EXPECT_EQ(outcomes[0].status == 0, right) << st.what;
  }
}

TEST(Hostile, DamagedDataReportsCrcOrDataError) {
  test::TempDir dir;
  auto src = ThreeEntries();
  auto z = test::BuildZip(src);
  // Flip a byte inside the stored entry and inside the first deflated one.
  Bytes stored = z.bytes, deflated = z.bytes;
  stored[z.local_offsets[1] + 30 + 5 + 100] ^= 0x55;
  deflated[z.local_offsets[0] + 30 + 5 + 10] ^= 0xFF;
  test::WriteFile(dir / "s.zip", stored);
  test::WriteFile(dir / "d.zip", deflated);
  RunResult s, d;
  ExtractBytes(dir / "s.zip", s);
  EXPECT_EQ(s.stream.Entry(1).status, 25151);
  EXPECT_TRUE(HasError(s.errors, 25151));
  EXPECT_EQ(s.stream.Entry(0).status, 0);
  ExtractBytes(dir / "d.zip", d);
  const int st = d.stream.Entry(0).status;
  EXPECT_TRUE(st == 25151 || st == 25153) << st;
  EXPECT_EQ(d.stream.Entry(2).status, 0);
}

TEST(Hostile, LongNamesAndBoundedExtraFields) {
  test::TempDir dir;
  std::string long_name(300, 'x');
  long_name += ".txt";
  auto z = test::BuildZip({MakeEntry(long_name, test::AsBytes("long"), 0)});
  // Give the central header an extra field whose declared block size runs
  // past the field: a zip64 block claiming 200 bytes in a field of 8.
  Bytes bytes(z.bytes.begin(), z.bytes.begin() + long(z.central_offset));
  Bytes central(z.bytes.begin() + long(z.central_offset),
                z.bytes.begin() + long(z.end_offset));
  central[30] = 8;  // extra length
  Bytes extra = {0x01, 0x00, 200, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  central.insert(central.end(), extra.begin(), extra.end());
  bytes.insert(bytes.end(), central.begin(), central.end());
  Bytes end(z.bytes.begin() + long(z.end_offset), z.bytes.end());
  end[12] = uint8_t(central.size());
  end[13] = uint8_t(central.size() >> 8);
  bytes.insert(bytes.end(), end.begin(), end.end());
  test::WriteFile(dir / "n.zip", bytes);
  RunResult r;
  ExtractBytes(dir / "n.zip", r);
  ASSERT_EQ(r.list.size(), 1u);
  EXPECT_EQ(r.list[0].name, long_name);  // kept whole
  ASSERT_EQ(r.stream.EntryCount(), 1);
  EXPECT_EQ(r.stream.GetEntryName(0), long_name);
  EXPECT_EQ(r.stream.Entry(0).status, 0);
}

TEST(Hostile, MethodsPasswordsAndShortEncryptedEntries) {
  test::TempDir dir;
  auto e7 = MakeEntry("m7", test::AsBytes("seven"), 7);
  auto e12 = MakeEntry("m12", test::AsBytes("twelve"), 12);
  auto ok = MakeEntry("ok", test::AsBytes("fine"), 8);
  auto enc = MakeEntry("enc", test::AsBytes("x"), 0, 1);  // 1 packed byte
  auto z = test::BuildZip({e7, e12, enc, ok});
  test::WriteFile(dir / "m.zip", z.bytes);
  RunResult r;
  ExtractBytes(dir / "m.zip", r);
  ASSERT_EQ(r.stream.EntryCount(), 4);
  EXPECT_EQ(r.stream.Entry(0).status, 25326);
  EXPECT_FALSE(r.stream.Entry(0).extracted);
  EXPECT_EQ(r.stream.Entry(1).status, 25326);
  EXPECT_EQ(r.stream.Entry(2).status, 25114);
  EXPECT_EQ(r.stream.Entry(3).status, 0);
  EXPECT_EQ(r.count, 1);

  // A real encrypted entry without the password: 26517, not extracted.
  const std::string src = dir / "p.txt";
  test::WriteFile(src, std::string(500, 'p'));
  test::Shell("cd " + test::Quote(dir.Path()) + " && zip -q -P pw p.zip p.txt");
  RunResult p;
  ExtractBytes(dir / "p.zip", p);
  ASSERT_EQ(p.stream.EntryCount(), 1);
  EXPECT_EQ(p.stream.Entry(0).status, 26517);
  EXPECT_FALSE(p.stream.Entry(0).extracted);
  RunResult q;
  ExtractBytes(dir / "p.zip", q, [](TUnZip& z) {
    z.Passwords() = {"no", "pw"};
  });
  EXPECT_EQ(q.stream.Entry(0).status, 0);
  EXPECT_EQ(q.stream.Entry(0).size, 500);
}

TEST(Hostile, SizeLimitAndRatio) {
  test::TempDir dir;
  auto z = test::BuildZip({MakeEntry("big", Bytes(5000, 'z'), 8),
                           MakeEntry("small", test::AsBytes("s"), 0)});
  test::WriteFile(dir / "b.zip", z.bytes);
  RunResult r;
  ExtractBytes(dir / "b.zip", r, [](TUnZip& u) { u.SetMaxEntrySize(1000); });
  EXPECT_EQ(r.stream.Entry(0).status, 25256);
  EXPECT_LE(r.stream.Entry(0).size, 1000);
  EXPECT_EQ(r.stream.Entry(1).status, 0);
  EXPECT_TRUE(HasError(r.errors, 25256));
  // Zeros expand 1029:1: past the check point that ratio stops the entry
  // (by default past 64 MiB; here past 1 MiB to keep the test fast).
  TUnZip defaults;
  EXPECT_EQ(defaults.MaxEntrySize(), int64_t(1) << 30);
  EXPECT_EQ(defaults.RatioCheckFrom(), int64_t(64) << 20);
  EXPECT_EQ(defaults.MaxRatio(), 1000);
  Bytes zeros(3 << 20, 0);
  auto bomb = test::BuildZip({MakeEntry("zeros", zeros, 8),
                              MakeEntry("after", test::AsBytes("after"), 0)});
  test::WriteFile(dir / "z.zip", bomb.bytes);
  RunResult b;
  ExtractBytes(dir / "z.zip", b,
               [](TUnZip& u) { u.SetRatioCheckFrom(1 << 20); });
  EXPECT_EQ(b.stream.Entry(0).status, 25256);
  // Never more than 1000 times the packed bytes.
  const int64_t packed = int64_t(test::RawDeflate(zeros).size());
  EXPECT_LE(b.stream.Entry(0).size, 1000 * packed + 32768);
  EXPECT_GT(b.stream.Entry(0).size, int64_t(1) << 20);
  EXPECT_EQ(b.stream.Entry(1).status, 0);
  // Under the defaults the same valid entry, smaller than the check point,
  // comes out whole.
  RunResult whole;
  ExtractBytes(dir / "z.zip", whole);
  EXPECT_EQ(whole.stream.Entry(0).status, 0);
  EXPECT_EQ(whole.stream.Entry(0).size, 3 << 20);
}

TEST(Hostile, NestedRunsAreRefusedAndCancelStops) {
  test::TempDir dir;
  auto src = ThreeEntries();
  src[0].data = test::RandomBytes(200000, 1);  // several blocks
  src[0].method = 0;
  test::WriteFile(dir / "n.zip", test::BuildZip(src).bytes);
  TUnZip zip, other;
  zip.SetArchiveFile(dir / "n.zip");
  other.SetArchiveFile(dir / "n.zip");
  zip.SetFileSpec({"*"});
  other.SetFileSpec({"*"});
  TDecompMemoryStream inner, outer, second;
  int nested = -1, parallel = -1;
  bool listed = true;
  zip.OnProcessMessages = [&] {
    if (nested < 0) {
      nested = zip.ExtractToMemoryStream(&inner);
      std::vector<TZipEntryInfo> list;
      listed = zip.ListEntries(list);
      zip.SetArchiveFile(dir / "other.zip");
    }
    // Another component may run from inside: it has its own state.
    if (parallel < 0) parallel = other.ExtractToMemoryStream(&second);
  };
  EXPECT_EQ(zip.ExtractToMemoryStream(&outer), 3);
  EXPECT_EQ(nested, 0);
  EXPECT_FALSE(listed);
  EXPECT_EQ(zip.ArchiveFile(), dir / "n.zip");
  EXPECT_EQ(parallel, 3);
  EXPECT_EQ(inner.EntryCount(), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(outer.Entry(i).status, 0);
    EXPECT_EQ(second.Entry(i).status, 0);
  }
  // Cancel from the message pump stops the run.
  TUnZip c;
  c.SetArchiveFile(dir / "n.zip");
  c.SetFileSpec({"*"});
  c.OnProcessMessages = [&] { c.SetCancel(true); };
  TDecompMemoryStream cs;
  c.ExtractToMemoryStream(&cs);
  ASSERT_GE(cs.EntryCount(), 1);
  EXPECT_EQ(cs.Entry(0).status, 25443);
  EXPECT_LE(cs.EntryCount(), 1);
  EXPECT_EQ(c.LastError(), 25443);

  // The same inside an entry decoded whole into the stream: the pump runs
  // between stretches of it, and a cancel stops it there.
  Bytes text(1 << 20, 't');
  for (size_t i = 0; i < text.size(); i += 3) text[i] = uint8_t(i * 7);
  test::WriteFile(dir / "d.zip",
                  test::BuildZip({MakeEntry("big", text, 8),
                                  MakeEntry("after", test::AsBytes("a"), 0)})
                      .bytes);
  TUnZip d;
  d.SetArchiveFile(dir / "d.zip");
  d.SetFileSpec({"*"});
  int pumped = 0;
  d.OnProcessMessages = [&] {
    if (++pumped == 2) d.SetCancel(true);
  };
  TDecompMemoryStream ds;
  d.ExtractToMemoryStream(&ds);
  EXPECT_EQ(pumped, 2);
  ASSERT_EQ(ds.EntryCount(), 1);
  EXPECT_EQ(ds.Entry(0).status, 25443);
  EXPECT_EQ(d.LastError(), 25443);

  // A host that cuts the stream from its pump while an entry is decoded
  // into it, half-way or after its last stretch: the decoder stops writing
  // there, and the entry is still delivered whole through the stream's own
  // writes.
  for (bool at_end : {false, true}) {
    SCOPED_TRACE(at_end ? "cut at the end" : "cut half-way");
    TUnZip e;
    e.SetArchiveFile(dir / "d.zip");
    e.SetFileSpec({"*"});
    TDecompMemoryStream es;
    int pumps = 0;
    bool cut = false;
    e.OnProcessMessages = [&] {
      if (!at_end && ++pumps == 2) es.SetSize(0);
    };
    e.OnProgress = [&](TZipCommon*, int by_file, int) {
      if (at_end && by_file == 100 && !cut && e.EntryName() == "big") {
        cut = true;
        es.SetSize(0);
      }
    };
    EXPECT_EQ(e.ExtractToMemoryStream(&es), 2);
    EXPECT_EQ(cut, at_end);
    ASSERT_EQ(es.EntryCount(), 2);
    EXPECT_EQ(es.Entry(0).status, 0);
    auto big = es.EntryBytes(0);
    EXPECT_TRUE(Bytes(big.begin(), big.end()) == text);
    EXPECT_EQ(es.Entry(1).status, 0);
    auto after = es.EntryBytes(1);
    EXPECT_EQ(std::string(after.begin(), after.end()), "a");
  }
}

TEST(Hostile, NilStreamEmptyArchiveFileAndNonArchives) {
  test::TempDir dir;
  TUnZip zip;
  EXPECT_EQ(zip.ExtractToMemoryStream(nullptr), 0);
  EXPECT_EQ(zip.LastError(), 25255);
  TDecompMemoryStream s;
  EXPECT_EQ(zip.ExtractToMemoryStream(&s), 0);
  EXPECT_EQ(zip.LastError(), 25192);
  zip.SetArchiveFile(dir / "missing.zip");
  EXPECT_EQ(zip.ExtractToMemoryStream(&s), 0);
  EXPECT_EQ(zip.LastError(), 25235);
  test::WriteFile(dir / "text.zip", std::string(1000, 'q'));
  zip.SetArchiveFile(dir / "text.zip");
  EXPECT_EQ(zip.ExtractToMemoryStream(&s), 0);
  EXPECT_EQ(zip.LastError(), 25259);
}

// The last volume of a spanned set whose end record claims a huge central
// directory: the directory is read as far as the volumes go, not set aside
// in memory at the claimed size first.
TEST(Hostile, ClaimedDirectorySizeOfASpannedSetCostsNoMemory) {
  test::TempDir dir;
  Bytes end;
  test::Put32(end, 0x06054B50);
  test::Put16(end, 1);  // this is disk 1 ...
  test::Put16(end, 1);  // ... and holds the directory
  test::Put16(end, 1);
  test::Put16(end, 1);
  test::Put32(end, 512u << 20);  // directory size
  test::Put32(end, 0);           // directory offset
  test::Put16(end, 0);
  test::WriteFile(dir / "last.zip", end);
  auto peak_kib = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
  };
  const long before = peak_kib();
  RunResult r;
  ExtractBytes(dir / "last.zip", r);
  EXPECT_LT(peak_kib() - before, 64 << 10);
  EXPECT_EQ(r.stream.EntryCount(), 0);
  EXPECT_TRUE(HasError(r.errors, 25236));
}

TEST(Hostile, SequentialWhenTheDirectoryIsGone) {
  test::TempDir dir;
  auto src = ThreeEntries();
  auto z = test::BuildZip(src);
  Bytes bytes = z.bytes;
  bytes[z.central_offset] = 'X';  // the central directory no longer reads
  test::WriteFile(dir / "s.zip", bytes);
  RunResult r;
  ExtractBytes(dir / "s.zip", r);
  ASSERT_EQ(r.stream.EntryCount(), 3);
  ExpectOnlyOwnBytes(r, src);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.stream.Entry(i).status, 0);
  // A host that declines the sequential walk gets nothing.
  RunResult declined;
  ExtractBytes(dir / "s.zip", declined, [](TUnZip& u) {
    u.OnCorruptZipHeader = [](TZipCommon*, THeaderTypeState flags,
                              bool& cancel) {
      EXPECT_EQ(flags, HeaderBit(htLocal));
      cancel = true;
    };
  });
  EXPECT_EQ(declined.stream.EntryCount(), 0);
  EXPECT_EQ(r.damage, 25259);
  EXPECT_FALSE(r.listed);
  // The list run reads the same local headers, and says the archive is
  // damaged.
  std::vector<int> offsets;
  TZip lister;
  lister.SetSwitch(swRead);
  lister.SetArchiveFile(dir / "s.zip");
  lister.OnRead = [&](TZipCommon*, int offset, int) {
    offsets.push_back(offset);
  };
  lister.Compress();
  EXPECT_EQ(lister.LastError(), 25259);
  EXPECT_EQ(offsets,
            std::vector<int>(z.local_offsets.begin(), z.local_offsets.end()));
  // Streamed entries with data descriptors are delimited by inflating them.
  test::WriteFile(dir / "d/one.txt", std::string(3000, '1'));
  test::WriteFile(dir / "d/two.txt", std::string(2000, '2'));
  test::Shell("cd " + test::Quote(dir / "d") +
              " && zip -q - one.txt two.txt > ../dd.zip");
  Bytes dd = test::ReadFile(dir / "dd.zip");
  // Remove the end record: only local headers and descriptors remain.
  for (size_t i = dd.size() - 22; i > 0; --i)
    if (dd[i] == 'P' && dd[i + 1] == 'K' && dd[i + 2] == 1 && dd[i + 3] == 2) {
      dd.resize(i);
      break;
    }
  Bytes end = {0x50, 0x4B, 5, 6};
  end.resize(22, 0);
  dd.insert(dd.end(), end.begin(), end.end());
  test::WriteFile(dir / "dd2.zip", dd);
  RunResult s2;
  ExtractBytes(dir / "dd2.zip", s2);
  ASSERT_EQ(s2.stream.EntryCount(), 2);
  EXPECT_EQ(s2.stream.Entry(0).status, 0);
  EXPECT_EQ(s2.stream.Entry(0).size, 3000);
  EXPECT_EQ(s2.stream.Entry(1).status, 0);
  EXPECT_EQ(s2.stream.Entry(1).size, 2000);
}

// A directory that disagrees with itself or with the end record is never
// taken for the whole archive: the listing fails with the damage's number
// (so do the extraction's errors and qsarc), and what the local headers give
// is read instead, never the bytes of one entry twice.
TEST(Hostile, DamagedDirectoriesAreNumberedErrors) {
  test::TempDir dir;
  auto src = ThreeEntries();
  const auto z = test::BuildZip(src);
  const size_t cd = z.central_offset, end = z.end_offset;
  const size_t second = cd + 46 + 5;  // "a.txt" is 5 bytes long
  struct Case {
    const char* what;
    int damage;
    std::function<void(Bytes&)> spoil;
    size_t recovered;  // entries read all the same
  } cases[] = {
      {"signature of the second header", 25114,
       [&](Bytes& b) { b[second] = 'X'; }, 3},
      {"lengths of 0xFFFF", 25114,
       [&](Bytes& b) { PutU16(&b[second + 28], 0xFFFF); }, 3},
      {"one entry more counted", 25117,
       [&](Bytes& b) {
         PutU16(&b[end + 8], 4);
         PutU16(&b[end + 10], 4);
       },
       3},
      {"a count of 65535", 25117,
       [&](Bytes& b) {
         PutU16(&b[end + 8], 0xFFFF);
         PutU16(&b[end + 10], 0xFFFF);
       },
       3},
      {"counts that differ", 25117, [&](Bytes& b) { PutU16(&b[end + 8], 2); },
       3},
      {"directory size short", 25118,
       [&](Bytes& b) { PutU32(&b[end + 12], GetU32(&b[end + 12]) - 8); }, 3},
      {"directory offset late", 25118,
       [&](Bytes& b) { PutU32(&b[end + 16], uint32_t(cd + 4)); }, 3},
      {"directory offset early, leading nowhere", 25118,
       [&](Bytes& b) { PutU32(&b[end + 16], uint32_t(cd - 64)); }, 3},
      {"two entries at one offset", 25119,
       [&](Bytes& b) { PutU32(&b[second + 42], 0); }, 3},
      {"packed size past the next entry", 25119,
       [&](Bytes& b) { PutU32(&b[second + 20], 2600); }, 3},
      // The first entry's local header is read with the directory.
      {"first entry's packed size not its local one", 25249,
       [&](Bytes& b) { PutU32(&b[cd + 20], 2500); }, 3},
      {"a zip64 locator leading past the file", 25259,
       [&](Bytes& b) {
         Bytes locator(20, 0);
         PutU32(&locator[0], 0x07064B50);
         PutU64(&locator[8], uint64_t(1) << 40);
         b.insert(b.begin() + ptrdiff_t(end), locator.begin(), locator.end());
       },
       3},
      // The local header is another entry's: found when the entry is read.
      {"local name not the central one", 25249,
       [&](Bytes& b) { b[z.local_offsets[2] + 30] = 'D'; }, 3},
  };
  const std::string q = test::Quote(test::QsarcPath());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = z.bytes;
    c.spoil(bytes);
    test::WriteFile(dir / "d.zip", bytes);
    RunResult r;
    ExtractBytes(dir / "d.zip", r);
    EXPECT_EQ(r.damage, c.damage);
    EXPECT_TRUE(HasError(r.errors, c.damage));
    ExpectOnlyOwnBytes(r, src);
    int sound = 0;
    for (int i = 0; i < r.stream.EntryCount(); ++i)
      if (r.stream.Entry(i).status == 0) ++sound;
    if (c.damage != 25249) {
      EXPECT_FALSE(r.listed);
      EXPECT_EQ(size_t(sound), c.recovered);
    }
    int status = -1;
    const std::string err = test::Shell(
        q + " t " + test::Quote(dir / "d.zip") + " 2>&1 >/dev/null", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find(std::to_string(c.damage)), std::string::npos) << err;
  }
}

// Local offsets stored short by the same amount (bytes put before the
// entries, the directory's own offset set right) are repaired from the first
// entry on, silently; an offset that leads into the directory makes the
// archive damaged (its entry overlaps the directory), which is then read
// from its local headers.
TEST(Hostile, ShiftedLocalOffsetsAreRepaired) {
  test::TempDir dir;
  auto src = ThreeEntries();
  auto z = test::BuildZip(src);
  const size_t shift = 777;
  Bytes shifted(shift + z.bytes.size(), 'J');
  std::copy(z.bytes.begin(), z.bytes.end(), shifted.begin() + shift);
  const size_t end = z.end_offset + shift;
  PutU32(&shifted[end + 16], uint32_t(z.central_offset + shift));
  test::WriteFile(dir / "s.zip", shifted);
  RunResult r;
  ExtractBytes(dir / "s.zip", r);
  EXPECT_TRUE(r.errors.empty()) << r.errors[0].id;
  ASSERT_EQ(r.stream.EntryCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.stream.Entry(i).status, 0);
  ExpectOnlyOwnBytes(r, src);

  // The second entry's offset now points into the directory.
  Bytes wrong = z.bytes;
  size_t at = z.central_offset;
  at += 46 + GetU16(&wrong[at + 28]);
  PutU32(&wrong[at + 42], uint32_t(z.central_offset + 10));
  test::WriteFile(dir / "w.zip", wrong);
  RunResult w;
  ExtractBytes(dir / "w.zip", w);
  ASSERT_EQ(w.stream.EntryCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.stream.Entry(i).status, 0);
  EXPECT_EQ(w.damage, 25119);
  EXPECT_TRUE(HasError(w.errors, 25119));
  ExpectOnlyOwnBytes(w, src);
}

// Small deflated entries written to a stream are decoded whole with room
// past both sizes: a stated size or packed size a little short of the data
// must still be reported, never passed, and the next entry comes out whole.
TEST(Hostile, SmallEntriesWithShortSizesIntoAStream) {
  test::TempDir dir;
  Bytes text(400, 0);
  const Bytes noise = test::RandomBytes(text.size(), 11);
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = uint8_t('a' + noise[i] % 9);
  const Bytes next(300, 'n');
  const int64_t packed = int64_t(test::RawDeflate(text).size());
  struct Case {
    int64_t size, packed;
  };
  const Case cases[] = {{-1, -1},
                        {int64_t(text.size()) - 1, -1},
                        {int64_t(text.size()) - 60, -1},
                        {-1, packed - 2},
                        {-1, packed - 3},
                        {-1, packed - 8}};
  for (const Case& c : cases) {
    std::vector<test::BuildEntry> src = {MakeEntry("s.txt", text, 8),
                                         MakeEntry("t.txt", next, 8)};
    src[0].stated_size = c.size;
    src[0].stated_packed = c.packed;
    test::WriteFile(dir / "s.zip", test::BuildZip(src).bytes);
    TUnZip zip;
    zip.SetArchiveFile(dir / "s.zip");
    zip.SetFileSpec({"*"});
    std::vector<std::string> failed;
    zip.OnEnd = [&](TZipCommon*, const std::string& name, bool pass) {
      if (!pass) failed.push_back(name);
    };
    zip.OnError = [&](TZipCommon*, const std::string& name, const std::string&,
                      const std::string&, int) { failed.push_back(name); };
    TMemoryStream32 out;
    zip.ExtractToStream(&out);
    const bool right = c.size < 0 && c.packed < 0;
    EXPECT_EQ(failed.empty(), right) << c.size << " " << c.packed;
    for (const std::string& name : failed) EXPECT_EQ(name, "s.txt");
    // The next entry's bytes end the stream, whole.
    const uint8_t* data = out.Memory();
    ASSERT_GE(out.Size(), int64_t(next.size()));
    EXPECT_TRUE(std::equal(next.begin(), next.end(),
                           data + out.Size() - int64_t(next.size())));
    if (right) {
      EXPECT_EQ(out.Size(), int64_t(text.size() + next.size()));
    }
  }
}

// A caller's stream that takes `room` bytes, then fails its writes (with
// errno ENOSPC when `full`).
class FailingStream : public TMemoryStream32 {
 public:
  FailingStream(int64_t room, bool full) : room_(room), full_(full) {}
  int64_t Write(std::span<const uint8_t> buffer) override {
    if (Size() + int64_t(buffer.size()) <= room_)
      return TMemoryStream32::Write(buffer);
    errno = full_ ? ENOSPC : EIO;
    return 0;
  }

 private:
  int64_t room_;
  bool full_;
};

// A failed write to the output ends the run: raised as 25136 (25160 when the
// disk is full), or, when the host's OnError cancels, the run stops by
// itself with nothing more extracted.
TEST(Hostile, AFailedWriteStopsTheRun) {
  test::TempDir dir;
  auto src = ThreeEntries();
  test::WriteFile(dir / "w.zip", test::BuildZip(src).bytes);
  for (bool full : {false, true}) {
    const int code = full ? 25160 : 25136;
    TUnZip zip;
    zip.SetArchiveFile(dir / "w.zip");
    zip.SetFileSpec({"*"});
    FailingStream out(3500, full);  // the first entry fits, the second not
    try {
      zip.ExtractToStream(&out);
      ADD_FAILURE() << "no exception";
    } catch (const E_RAISE& e) {
      EXPECT_EQ(e.Code(), code);
    }
    EXPECT_EQ(zip.LastError(), code);
    TUnZip quiet;
    quiet.SetArchiveFile(dir / "w.zip");
    quiet.SetFileSpec({"*"});
    quiet.OnError = [&](TZipCommon* c, const std::string&, const std::string&,
                        const std::string&, int) { c->SetCancel(true); };
    FailingStream out2(3500, full);
    EXPECT_EQ(quiet.ExtractToStream(&out2), full ? 0 : 1);
    EXPECT_EQ(out2.Size(), 3000);
  }
}

class ExtractToFiles : public ::testing::Test {
 protected:
  void Extract(const Bytes& zip_bytes, TUnZip& zip) {
    test::WriteFile(dir_ / "x.zip", zip_bytes);
    std::filesystem::create_directories(dir_ / "out");
    std::filesystem::create_directories(dir_ / "outside");
    zip.SetArchiveFile(dir_ / "x.zip");
    zip.SetExtractDir(dir_ / "out");
    zip.SetFileSpec({"*"});
    zip.Extract();
  }
  bool OutsideEmpty() { return std::filesystem::is_empty(dir_ / "outside"); }
  test::TempDir dir_;
};

TEST_F(ExtractToFiles, TraversalIsRefused) {
  TUnZip zip;
  std::string nul_name = std::string("bad") + '\0' + "name";
  Extract(test::BuildZip(
              {MakeEntry("../outside/evil1", test::AsBytes("e"), 0),
               MakeEntry("a/../../outside/evil2", test::AsBytes("e"), 0),
               MakeEntry("a\\..\\..\\outside\\evil3", test::AsBytes("e"), 0),
               MakeEntry(nul_name, test::AsBytes("e"), 0),
               MakeEntry("/abs/./x.txt", test::AsBytes("inside"), 0),
               MakeEntry("good/file.txt", test::AsBytes("good"), 8)})
              .bytes,
          zip);
  int refused = 0;
  for (const auto& e : zip.Errors()) refused += e.id == 25245;
  EXPECT_EQ(refused, 4);
  EXPECT_TRUE(OutsideEmpty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "evil1"));
  EXPECT_EQ(test::ReadFile(dir_ / "out/good/file.txt"), test::AsBytes("good"));
  EXPECT_EQ(test::ReadFile(dir_ / "out/abs/x.txt"), test::AsBytes("inside"));
  // Into memory nothing is a path: every name is kept as its label.
  RunResult m;
  ExtractBytes(dir_ / "x.zip", m);
  ASSERT_EQ(m.stream.EntryCount(), 6);
  EXPECT_EQ(m.stream.GetEntryName(0), "../outside/evil1");
  EXPECT_EQ(m.stream.GetEntryName(2), "a/../../outside/evil3");
  EXPECT_EQ(m.stream.GetEntryName(3), nul_name);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.stream.Entry(i).status, 0) << i;
}

TEST_F(ExtractToFiles, LinksAreNeverFollowedNorMade) {
  std::filesystem::create_directories(dir_ / "out");
  std::filesystem::create_directories(dir_ / "outside");
  std::filesystem::create_directory_symlink(dir_ / "outside",
                                            dir_ / "out/linkdir");
  std::filesystem::create_symlink(dir_ / "outside/target",
                                  dir_ / "out/linkfile");
  TUnZip zip;
  Extract(test::BuildZip({MakeEntry("linkdir/x.txt", test::AsBytes("x"), 0),
                          MakeEntry("linkfile", test::AsBytes("y"), 0)})
              .bytes,
          zip);
  EXPECT_TRUE(OutsideEmpty());
  int failed = 0;
  for (const auto& e : zip.Errors()) failed += e.id == 25235;
  EXPECT_EQ(failed, 2);
  // A symbolic link stored by zip -y comes out as a plain file.
  const std::string d = dir_ / "src";
  std::filesystem::create_directories(d);
  std::filesystem::create_symlink("/etc/passwd", d + "/ln");
  test::Shell("cd " + test::Quote(d) + " && zip -q -y ../ln.zip ln");
  TUnZip z2;
  z2.SetArchiveFile(dir_ / "ln.zip");
  z2.SetExtractDir(dir_ / "out2");
  z2.SetFileSpec({"*"});
  EXPECT_EQ(z2.Extract(), 1);
  struct stat st;
  ASSERT_EQ(lstat((dir_ / "out2/ln").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(test::ReadFile(dir_ / "out2/ln"), test::AsBytes("/etc/passwd"));
}

TEST_F(ExtractToFiles, ExistingFilesAreTheHostsToDecide) {
  std::filesystem::create_directories(dir_ / "out/d");
  test::WriteFile(dir_ / "out/a.txt", std::string("old a"));
  test::WriteFile(dir_ / "out/b.txt", std::string("old b"));
  test::WriteFile(dir_ / "out/ro.txt", std::string("old ro"));
  chmod((dir_ / "out/ro.txt").c_str(), 0444);
  test::WriteFile(dir_ / "out/skip.txt", std::string("old skip"));
  const std::string out = dir_ / "out/";
  TUnZip zip;
  zip.SetConfirmOverwrites(true);
  std::vector<std::string> asked;
  zip.OnFileExists = [&](TZipCommon*, const std::string& name,
                         std::string& new_name, TOverwriteMode& mode) {
    asked.push_back(name.substr(out.size()));
    if (name == out + "a.txt") new_name = "b.txt";  // exists too: asked again
    if (name == out + "b.txt") new_name = out + "c.txt";
    if (name == out + "skip.txt") mode = omSkip;
  };
  Extract(test::BuildZip({MakeEntry("a.txt", test::AsBytes("new a"), 0),
                          MakeEntry("ro.txt", test::AsBytes("new ro"), 8),
                          MakeEntry("d", test::AsBytes("new d"), 0),
                          MakeEntry("skip.txt", test::AsBytes("new"), 0)})
              .bytes,
          zip);
  EXPECT_EQ(asked, (std::vector<std::string>{"a.txt", "b.txt", "ro.txt", "d",
                                             "skip.txt"}));
  EXPECT_EQ(test::ReadFile(out + "a.txt"), test::AsBytes("old a"));
  EXPECT_EQ(test::ReadFile(out + "b.txt"), test::AsBytes("old b"));
  EXPECT_EQ(test::ReadFile(out + "c.txt"), test::AsBytes("new a"));
  EXPECT_EQ(test::ReadFile(out + "ro.txt"), test::AsBytes("new ro"));
  EXPECT_EQ(test::ReadFile(out + "skip.txt"), test::AsBytes("old skip"));
  EXPECT_TRUE(std::filesystem::is_directory(out + "d"));
  ASSERT_EQ(zip.Errors().size(), 1u);
  EXPECT_EQ(zip.Errors()[0].id, 25136);
  EXPECT_EQ(zip.FilesProcessed(), 2);
  // Without a handler the question cannot be asked: 25270 names the event.
  TUnZip bare;
  bare.SetConfirmOverwrites(true);
  Extract(test::BuildZip({MakeEntry("a.txt", test::AsBytes("x"), 0)}).bytes,
          bare);
  ASSERT_EQ(bare.Errors().size(), 1u);
  EXPECT_EQ(bare.Errors()[0].id, 25270);
  EXPECT_EQ(bare.Errors()[0].extended_msg, "OnFileExists");
  EXPECT_EQ(test::ReadFile(out + "a.txt"), test::AsBytes("old a"));
}

TEST_F(ExtractToFiles, RelativeExtractDirIsTheCurrentFolder) {
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::create_directories(dir_ / "cwd");
  std::filesystem::current_path(dir_ / "cwd");
  TUnZip zip;
  test::WriteFile(
      dir_ / "r.zip",
      test::BuildZip({MakeEntry("f.txt", test::AsBytes("r"), 0)}).bytes);
  zip.SetArchiveFile(dir_ / "r.zip");
  zip.SetExtractDir("rel");
  zip.SetFileSpec({"*"});
  zip.Extract();
  std::filesystem::current_path(cwd);
  EXPECT_EQ(test::ReadFile(dir_ / "cwd/rel/f.txt"), test::AsBytes("r"));
}

}  // namespace
}  // namespace qs

namespace qs {
namespace {

// Headers enciphered with the header keys (the local and central records
// after their signatures, and the names behind them) are read back.
TEST(Reader, EncryptedHeaders) {
  test::TempDir dir;
  auto src = ThreeEntries();
  auto z = test::BuildZip(src);
  Bytes b = z.bytes;
  TZipCrypt crypt;
  auto encipher = [&](size_t at, THeaderType kind, uint32_t sig, size_t fixed) {
    PutU32(&b[at], sig);
    const size_t name_length = GetU16(&b[at + (kind == htLocal ? 26 : 28)]);
    EncryptHeader(crypt, std::span(&b[at], fixed), kind);
    crypt.EncryptBuffer(std::span(&b[at + fixed], name_length));
  };
  for (size_t off : z.local_offsets) encipher(off, htLocal, kLocalSigEnc, 30);
  size_t at = z.central_offset;
  for (size_t i = 0; i < src.size(); ++i) {
    const size_t name_length = GetU16(&b[at + 28]);
    encipher(at, htCentral, kCentralSigEnc, 46);
    at += 46 + name_length;
  }
  test::WriteFile(dir / "eh.zip", b);
  RunResult r;
  ExtractBytes(dir / "eh.zip", r);
  ASSERT_EQ(r.list.size(), 3u);
  EXPECT_EQ(r.list[2].name, "dir/c.txt");
  ASSERT_EQ(r.stream.EntryCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.stream.Entry(i).status, 0) << i;
  ExpectOnlyOwnBytes(r, src);
}

}  // namespace
}  // namespace qs
