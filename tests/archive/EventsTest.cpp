// The events through which a host follows a run.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/TestUtil.h"
#include "common/ZipBuilder.h"
#include "archive/UnZip.h"

namespace qs {
namespace {

using test::MakeEntry;

// Runs extractions from small built archives and records what each callback is given, which fixes
// the order of the events and their arguments. The first test extracts into memory while the host
// skips one entry and another fails its CRC; the second extracts to files while the host renames
// entries. The handlers capture local variables by reference, so these must stay alive until the
// run returns.
TEST(Events, BeginEndProgressErrorAndClock) {
  test::TempDir dir;
  auto z = test::BuildZip({MakeEntry("one", test::RandomBytes(100000, 1), 0),
                           MakeEntry("skip", test::AsBytes("skipped"), 0),
                           MakeEntry("bad", test::AsBytes("bad crc"), 0)});
  // The data starts after the 30 fixed header bytes and the 3 of the name, so this flips a bit in
  // the first data byte. The entry is stored, so the damage shows up as a wrong CRC and not as an
  // inflate error.
  z.bytes[z.local_offsets[2] + 30 + 3] ^= 1;  // spoil "bad"
  test::WriteFile(dir / "e.zip", z.bytes);
  TUnZip zip;
  zip.SetArchiveFile(dir / "e.zip");
  zip.SetFileSpec({"*"});
  std::vector<std::string> log;
  int last_by_file = -1, last_by_archive = -1;
  zip.OnActivate = [&](TZipCommon*) { log.push_back("activate"); };
  zip.OnDeactivate = [&](TZipCommon*) { log.push_back("deactivate"); };
  zip.OnBegin = [&](TZipCommon*, const std::string& name, int count,
                    bool& extract) {
    log.push_back("begin " + name + " " + std::to_string(count));
    extract = name != "skip";
  };
  zip.OnEnd = [&](TZipCommon*, const std::string& name, bool pass) {
    log.push_back("end " + name + (pass ? " pass" : " fail"));
  };
  zip.OnProgress = [&](TZipCommon*, int by_file, int by_archive) {
    last_by_file = by_file;
    last_by_archive = by_archive;
  };
  std::vector<int> errors;
  zip.OnError = [&](TZipCommon*, const std::string&, const std::string&,
                    const std::string&, int code) { errors.push_back(code); };
  // Starts negative so that the later check for at least 0 also proves the handler was called.
  float elapsed = -1;
  zip.OnElapsedTime = [&](TZipCommon*, float seconds) { elapsed = seconds; };
  TDecompMemoryStream mem;
  // The result counts "bad" although its CRC is wrong; only the skipped entry is left out.
  EXPECT_EQ(zip.ExtractToMemoryStream(&mem), 2);
  // A skipped entry does not use up its number: "skip" is announced as 2, and "bad" after it is 2
  // again. It gets no end event either.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "activate", "begin one 1", "end one pass", "begin skip 2",
                     "begin bad 2", "end bad fail", "deactivate"}));
  EXPECT_EQ(last_by_file, 100);
  EXPECT_GT(last_by_archive, 90);
  // With OnEnd assigned the CRC failure goes to OnEnd, and still to the
  // run's error list.
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(zip.LastError(), 25151);
  EXPECT_GE(elapsed, 0.0f);
  EXPECT_EQ(mem.EntryCount(), 2);  // the skipped entry has no record
  EXPECT_EQ(mem.Entry(1).status, 25151);
}

// Extraction to files: OnBegin is told the output path, and OnRenameFile
// (offered with OnBegin) may move an entry, but only beneath ExtractDir.
TEST(Events, FileOutputPathsAndRenaming) {
  test::TempDir dir;
  test::WriteFile(dir / "f.zip",
                  test::BuildZip({MakeEntry("a.txt", test::AsBytes("A"), 0),
                                  MakeEntry("d/b.txt", test::AsBytes("B"), 8),
                                  MakeEntry("c.txt", test::AsBytes("C"), 0)})
                      .bytes);
  TUnZip zip;
  zip.SetArchiveFile(dir / "f.zip");
  zip.SetExtractDir(dir / "out");
  zip.SetFileSpec({"*"});
  // The trailing slash lets the expected full paths be formed by plain concatenation.
  const std::string out = dir / "out/";
  std::vector<std::string> begun, offered;
  zip.OnRenameFile = [&](TZipCommon*, const std::string& name,
                         std::string& new_name) {
    offered.push_back(name);
    // A relative new name is taken from ExtractDir, so this entry lands in out/renamed/a2.txt and
    // the subfolder is made for it.
    if (name == out + "a.txt") new_name = "renamed/a2.txt";
    // This would resolve to escaped.txt beside the out folder, so the entry is refused with 25245
    // and not written.
    if (name == out + "c.txt") new_name = "../escaped.txt";
  };
  zip.OnBegin = [&](TZipCommon*, const std::string& name, int, bool&) {
    begun.push_back(name);
  };
  EXPECT_EQ(zip.Extract(), 2);
  EXPECT_EQ(offered, (std::vector<std::string>{out + "a.txt", out + "d/b.txt",
                                               out + "c.txt"}));
  // Renaming is settled before OnBegin, which therefore sees the final path of "a.txt" and is not
  // called for the refused "c.txt".
  EXPECT_EQ(begun, (std::vector<std::string>{out + "renamed/a2.txt",
                                             out + "d/b.txt"}));
  EXPECT_EQ(test::ReadFile(out + "renamed/a2.txt"), test::AsBytes("A"));
  EXPECT_EQ(test::ReadFile(out + "d/b.txt"), test::AsBytes("B"));
  EXPECT_FALSE(std::filesystem::exists(out + "a.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "escaped.txt"));
  EXPECT_EQ(zip.LastError(), 25245);
}

}  // namespace
}  // namespace qs
