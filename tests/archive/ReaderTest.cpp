// The zip reader against archives written by real tools: every entry must
// come out byte-identical to what unzip gives.
#include <gtest/gtest.h>

#include <map>

#include "archive/UnZip.h"
#include "common/TestUtil.h"
#include "common/ZipBuilder.h"
#include "platform/core/Crc32.h"

namespace qs {
namespace {

using test::Bytes;
using test::Quote;
using test::Shell;

struct Extracted {
  std::vector<TZipEntryInfo> list;
  TDecompMemoryStream stream;
  std::vector<TZipError> errors;
  int count = 0;
};

void ExtractAll(const std::string& path, Extracted& x,
                const std::string& password = "") {
  TUnZip zip;
  if (!password.empty()) zip.Passwords().push_back(password);
  zip.SetArchiveFile(path);
  ASSERT_TRUE(zip.ListEntries(x.list)) << path;
  zip.SetFileSpec({"*"});
  x.count = zip.ExtractToMemoryStream(&x.stream);
  x.errors = zip.Errors();
}

// Source tree shared by the corpus: text, Chinese text in UTF-16, noise,
// zeros, an empty file, folders, a UTF-8 name.
class Corpus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    const std::string src = *dir_ / "src";
    std::string text;
    for (int i = 0; i < 4000; ++i)
      text += "Line " + std::to_string(i) + " of a chapter.\n";
    test::WriteFile(src + "/text.txt", text);
    std::u16string chinese;
    for (int i = 0; i < 20000; ++i)
      chinese += char16_t(0x4E00 + (i * 31) % 2000);
    test::WriteFile(src + "/cn.bin",
                    Bytes(reinterpret_cast<const uint8_t*>(chinese.data()),
                          reinterpret_cast<const uint8_t*>(chinese.data()) +
                              chinese.size() * 2));
    test::WriteFile(src + "/sub/noise.bin", test::RandomBytes(70000, 9));
    test::WriteFile(src + "/sub/deeper/zeros.bin", Bytes(300000, 0));
    test::WriteFile(src + "/empty.txt", Bytes());
    test::WriteFile(src + "/名字.txt", std::string("named in UTF-8\n"));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Makes archive `name` with `command` run inside the source folder; the
  // command writes to $OUT.
  static std::string Make(const std::string& name, const std::string& command) {
    const std::string out = *dir_ / name;
    int status = 0;
    Shell("cd " + Quote(*dir_ / "src") + " && OUT=" + Quote(out) + " && " +
              "{ " + command + "; } >/dev/null 2>&1",
          &status);
    EXPECT_EQ(status, 0) << command;
    return out;
  }

  // Extracts everything and compares with `unzip -p`, which writes every
  // entry in central-directory order: one peer run per archive.
  static void CheckAgainstUnzip(const std::string& path,
                                const std::string& password = "",
                                size_t min_files = 1) {
    Extracted x;
    ExtractAll(path, x, password);
    size_t files = 0;
    int record = 0;
    std::string ours;
    for (const auto& e : x.list) {
      if (e.is_directory) continue;
      ++files;
      ASSERT_LT(record, x.stream.EntryCount()) << e.name;
      ASSERT_EQ(x.stream.GetEntryName(record), e.name);
      const TDecompEntry& r = x.stream.Entry(record);
      EXPECT_EQ(r.status, 0) << path << ": " << e.name;
      EXPECT_EQ(uint64_t(r.size), e.size) << path << ": " << e.name;
      auto got = x.stream.EntryBytes(record);
      ours.append(got.begin(), got.end());
      ++record;
    }
    EXPECT_EQ(record, x.stream.EntryCount());
    EXPECT_GE(files, min_files) << path;
    EXPECT_TRUE(x.errors.empty()) << path << " first error " << x.errors[0].id;
    const std::string expected = Shell(
        "unzip -p " + (password.empty() ? "" : "-P " + Quote(password) + " ") +
        Quote(path));
    EXPECT_TRUE(ours == expected)
        << path << ": " << ours.size() << " bytes, unzip " << expected.size();
  }

  static test::TempDir* dir_;
};
test::TempDir* Corpus::dir_ = nullptr;

TEST_F(Corpus, InfoZipLevels) {
  for (int level = 0; level <= 9; ++level)
    CheckAgainstUnzip(Make(std::string("z") + std::to_string(level) + ".zip",
                           std::string("zip -q -r -") + std::to_string(level) +
                               " \"$OUT\" ."),
                      "", 6);
}

TEST_F(Corpus, InfoZipEncryptedStreamedAndCommented) {
  CheckAgainstUnzip(Make("enc.zip", "zip -q -r -P 'pa ss' \"$OUT\" ."), "pa ss",
                    6);
  // Streamed output: data descriptors, sizes only in the central directory.
  CheckAgainstUnzip(Make("stdout.zip", "zip -q -r - . > \"$OUT\""), "", 6);
  // Streamed input: a zip64 entry named "-" with a data descriptor.
  CheckAgainstUnzip(Make("stdin.zip", "cat text.txt | zip -q \"$OUT\" -"));
  CheckAgainstUnzip(Make("fd.zip", "zip -q -r -fd \"$OUT\" ."), "", 6);
  CheckAgainstUnzip(Make("fz.zip", "zip -q -r -fz \"$OUT\" ."), "", 6);
  std::string path = Make("comment.zip",
                          "zip -q -r \"$OUT\" . && echo 'the archive comment' "
                          "| zip -q -z \"$OUT\"");
  CheckAgainstUnzip(path, "", 6);
  TUnZip zip;
  zip.SetArchiveFile(path);
  EXPECT_EQ(zip.ArchiveComment(), "the archive comment");
}

TEST_F(Corpus, JarPythonSevenZipBsdtar) {
  if (test::HaveTool("jar"))
    CheckAgainstUnzip(Make("j.jar", "jar cf \"$OUT\" ."), "", 6);
  else
    ADD_FAILURE() << "jar is missing (scripts/setup installs the JDK)";
  const std::string py =
      "python3 -c 'import zipfile,sys,os\n"
      "m=zipfile.ZIP_STORED if sys.argv[2]==\"0\" else zipfile.ZIP_DEFLATED\n"
      "z=zipfile.ZipFile(sys.argv[1],\"w\",m)\n"
      "[z.write(os.path.join(r,f),os.path.relpath(os.path.join(r,f))) for "
      "r,d,fs in os.walk(\".\") for f in fs]\n"
      "z.comment=b\"py\"\nz.close()' \"$OUT\" ";
  CheckAgainstUnzip(Make("py8.zip", py + "8"), "", 6);
  CheckAgainstUnzip(Make("py0.zip", py + "0"), "", 6);
  std::string seven = test::HaveTool("7zz")  ? "7zz"
                      : test::HaveTool("7z") ? "7z"
                                             : "";
  if (!seven.empty()) {
    CheckAgainstUnzip(Make("7.zip", seven + " a -tzip \"$OUT\" ."), "", 6);
    CheckAgainstUnzip(
        Make("7d64.zip", seven + " a -tzip -mm=Deflate64 -mx=9 \"$OUT\" ."), "",
        6);
    Extracted x;
    ExtractAll(*dir_ / "7d64.zip", x);
    bool any9 = false;
    for (const auto& e : x.list) any9 |= e.method == 9;
    EXPECT_TRUE(any9);
    CheckAgainstUnzip(Make("7enc.zip", seven + " a -tzip -pabc \"$OUT\" ."),
                      "abc", 6);
  } else {
    ADD_FAILURE() << "7-Zip is missing (scripts/setup installs it)";
  }
  if (test::HaveTool("bsdtar"))
    CheckAgainstUnzip(Make("bt.zip", "bsdtar --format zip -cf \"$OUT\" ."), "",
                      6);
  else
    ADD_FAILURE() << "bsdtar is missing (scripts/setup installs it)";
}

TEST_F(Corpus, StubZip64AndLongComment) {
  const std::string base = Make("base.zip", "zip -q -r \"$OUT\" .");
  // A stub before the archive, with offsets left as they were...
  Bytes stub = test::RandomBytes(5000, 77);
  stub[0] = 'M';
  stub[1] = 'Z';
  Bytes zip = test::ReadFile(base);
  Bytes joined = stub;
  joined.insert(joined.end(), zip.begin(), zip.end());
  test::WriteFile(*dir_ / "stub.zip", joined);
  CheckAgainstUnzip(*dir_ / "stub.zip", "", 6);
  // ...and with offsets adjusted by zip -A.
  test::WriteFile(*dir_ / "stubA.zip", joined);
  Shell("zip -q -A " + Quote(*dir_ / "stubA.zip"));
  CheckAgainstUnzip(*dir_ / "stubA.zip", "", 6);

  // Python's zipfile with zip64 records forced, and a comment of 65535
  // bytes that itself holds an end-record signature.
  const std::string py =
      "python3 -c 'import zipfile,sys\n"
      "z=zipfile.ZipFile(sys.argv[1],\"w\",zipfile.ZIP_DEFLATED)\n"
      "w=z.open(\"big.txt\",\"w\",force_zip64=True); w.write(b\"zip64 "
      "\"*5000); w.close()\n"
      "z.writestr(\"b.txt\", b\"second\")\n"
      "z.comment=b\"c\"*65535\nz.close()' \"$OUT\"";
  const std::string path = Make("z64c.zip", py);
  CheckAgainstUnzip(path, "", 2);
  TUnZip zip64;
  zip64.SetArchiveFile(path);
  EXPECT_EQ(zip64.ArchiveComment().size(), 65535u);

  // Zip64 end records: written by Python for an archive with more than
  // 65535 entries would be slow; force them through zip's streaming mode.
  const std::string streamed =
      Make("z64s.zip", "cat text.txt | zip -q -fz \"$OUT\" -");
  CheckAgainstUnzip(streamed);
  TUnZip z64;
  z64.SetArchiveFile(streamed);
  EXPECT_EQ(z64.Tail().flags & HeaderBit(htEnding64), HeaderBit(htEnding64));
}

// An archive replaced (renamed over) by another of the same size after its
// type was detected: the next run reads the file that is there now, its
// tail and directory from the one descriptor it opened, not the directory
// offset of the file that was there before.
TEST(Reader, ArchiveReplacedBySameSizeIsReadWhole) {
  test::TempDir dir;
  const auto one =
      test::BuildZip({test::MakeEntry("a", test::AsBytes("0123456789"), 0)});
  const auto two =
      test::BuildZip({test::MakeEntry("bcd", test::AsBytes("abcdef"), 0)});
  ASSERT_EQ(one.bytes.size(), two.bytes.size());
  ASSERT_NE(one.central_offset, two.central_offset);
  test::WriteFile(dir / "book.zip", one.bytes);
  TUnZip zip;
  zip.SetArchiveFile(dir / "book.zip");
  zip.SetFileSpec({"*"});
  TDecompMemoryStream first;
  ASSERT_EQ(zip.ExtractToMemoryStream(&first), 1);
  test::WriteFile(dir / "new.zip", two.bytes);
  ASSERT_EQ(rename((dir / "new.zip").c_str(), (dir / "book.zip").c_str()), 0);
  TDecompMemoryStream second;
  ASSERT_EQ(zip.ExtractToMemoryStream(&second), 1);
  EXPECT_EQ(zip.LastError(), 0);
  EXPECT_EQ(second.Entry(0).name, "bcd");
  const auto got = second.EntryBytes(0);
  EXPECT_EQ(Bytes(got.begin(), got.end()), test::AsBytes("abcdef"));
}

TEST(Reader, EmptyArchiveOf22Bytes) {
  test::TempDir dir;
  Bytes empty = {0x50, 0x4B, 5, 6};
  empty.resize(22, 0);
  test::WriteFile(dir / "empty.zip", empty);
  TUnZip zip;
  zip.SetArchiveFile(dir / "empty.zip");
  EXPECT_EQ(zip.ArcType(), atZip);
  std::vector<TZipEntryInfo> list;
  EXPECT_TRUE(zip.ListEntries(list));
  EXPECT_TRUE(list.empty());
  TDecompMemoryStream s;
  zip.SetFileSpec({"*"});
  EXPECT_EQ(zip.ExtractToMemoryStream(&s), 0);
  EXPECT_EQ(zip.LastError(), 0);
}

}  // namespace
}  // namespace qs

namespace qs {
namespace {

// Extraction appends at the stream's position and leaves what the stream
// held: a position sought past the end leaves a gap of zeros, and entries
// decoded straight into the stream (deflated) or copied (stored) land at
// their recorded offsets, each with its own bytes only.
TEST(Reader, ExtractAppendsAtThePositionOverZeroedGap) {
  test::TempDir dir;
  const Bytes big = test::RandomBytes(50000, 3);
  Bytes text(70000, 'x');
  for (size_t i = 0; i < text.size(); i += 13) text[i] = uint8_t('a' + i % 26);
  test::WriteFile(dir / "a.zip",
                  test::BuildZip({test::MakeEntry("text", text, 8),
                                  test::MakeEntry("big", big, 0)})
                      .bytes);
  TUnZip zip;
  zip.SetArchiveFile(dir / "a.zip");
  zip.SetFileSpec({"*"});
  TDecompMemoryStream mem;
  const Bytes before = test::AsBytes("kept");
  mem.WriteBuffer(before);
  mem.Seek(1000, soFromCurrent);
  ASSERT_EQ(zip.ExtractToMemoryStream(&mem), 2);
  ASSERT_EQ(mem.EntryCount(), 2);
  EXPECT_EQ(mem.GetEntryOffset(0), 1004);
  EXPECT_EQ(mem.GetEntryOffset(1), 1004 + int64_t(text.size()));
  EXPECT_EQ(mem.Size(), 1004 + int64_t(text.size() + big.size()));
  const auto all = mem.Bytes();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), all.begin()));
  EXPECT_TRUE(std::all_of(all.begin() + 4, all.begin() + 1004,
                          [](uint8_t b) { return b == 0; }));
  auto t = mem.EntryBytes(0), b = mem.EntryBytes(1);
  EXPECT_TRUE(Bytes(t.begin(), t.end()) == text);
  EXPECT_TRUE(Bytes(b.begin(), b.end()) == big);
  EXPECT_EQ(mem.Entry(0).crc, Crc32Zip(0, text));
}

}  // namespace
}  // namespace qs

namespace qs {
namespace {

// Zip64 end records behind a short end record whose every field is masked
// (0xFFFF, 0xFFFFFFFF), as writers do when any field overflows: counts,
// directory and disk numbers come from the zip64 record.
TEST(Reader, Zip64RecordsBehindAMaskedEndRecord) {
  test::TempDir dir;
  auto z = test::BuildZip({test::MakeEntry("a", test::AsBytes("alpha"), 0),
                           test::MakeEntry("b", Bytes(4000, 'b'), 8)});
  Bytes b(z.bytes.begin(), z.bytes.begin() + long(z.end_offset));
  const uint64_t cd_size = z.end_offset - z.central_offset;
  const uint64_t zip64_at = b.size();
  test::Put32(b, 0x06064B50);
  test::Put64(b, 44);
  test::Put16(b, 45);
  test::Put16(b, 45);
  test::Put32(b, 0);  // this disk
  test::Put32(b, 0);  // disk with the directory
  test::Put64(b, 2);
  test::Put64(b, 2);
  test::Put64(b, cd_size);
  test::Put64(b, z.central_offset);
  test::Put32(b, 0x07064B50);
  test::Put32(b, 0);
  test::Put64(b, zip64_at);
  test::Put32(b, 1);
  test::Put32(b, 0x06054B50);
  test::Put16(b, 0xFFFF);
  test::Put16(b, 0xFFFF);
  test::Put16(b, 0xFFFF);
  test::Put16(b, 0xFFFF);
  test::Put32(b, 0xFFFFFFFF);
  test::Put32(b, 0xFFFFFFFF);
  test::Put16(b, 0);
  test::WriteFile(dir / "m.zip", b);
  TUnZip zip;
  zip.SetArchiveFile(dir / "m.zip");
  EXPECT_EQ(zip.ArcType(), atZip);
  Extracted x;
  ExtractAll(dir / "m.zip", x);
  ASSERT_EQ(x.stream.EntryCount(), 2);
  EXPECT_TRUE(x.errors.empty());
  EXPECT_EQ(x.stream.Entry(1).status, 0);
  EXPECT_EQ(x.stream.Entry(1).size, 4000);
  EXPECT_EQ(test::Shell("unzip -p " + test::Quote(dir / "m.zip") + " a"),
            "alpha");
}

}  // namespace
}  // namespace qs
