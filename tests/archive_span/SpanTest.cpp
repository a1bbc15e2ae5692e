// Sets spread over several disks or volume files: writing them across fake
// removable media with the disk prompts, reading them back with the prompts
// for the last, first and next disk, entries whose data runs from one
// volume into the next (every method), and Info-ZIP's split archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "FakeVolumes.h"
#include "common/TestEncoders.h"
#include "common/TestUtil.h"
#include "common/ZipBuilder.h"
#include "archive/DiskSpanObj.h"
#include "archive/DiskSpannObj.h"
#include "archive/UnZip.h"
#include "archive/Zip.h"
#include "archive/ZipMessages.h"
#include "platform/core/Crc32.h"

namespace qs {
namespace {

using test::Bytes;
using test::Quote;
using test::Shell;

constexpr int64_t kCapacity = 30000;

// A drive with `count` blank media and the files to put on them.
struct Drive {
  test::TempDir dir;
  std::shared_ptr<test::FakeVolumes> volumes =
      std::make_shared<test::FakeVolumes>();
  std::vector<std::string> prompts;  // what the host was asked, in order

  explicit Drive(int count, int64_t capacity = kCapacity) {
    for (int i = 0; i < count; ++i)
      volumes->Add(dir / ("medium" + std::to_string(i + 1)), capacity,
                   "NO NAME", 0x1000u + uint32_t(i));
  }
  std::string Folder(int i) { return volumes->At(i).folder; }
  std::string Archive(int i) { return Folder(i) + "/set.zip"; }

  // The reader's prompts, answered by inserting the disk asked for (the
  // last one for the last disk).
  void AnswerReadPrompts(TZipCommon& zip, int disks) {
    zip.OnGetZipLastDisk = [this, disks](TZipCommon*, bool& cancel) {
      prompts.push_back("last");
      volumes->Insert(disks - 1);
      cancel = false;
    };
    zip.OnGetZipFirstDisk = [this](TZipCommon*, bool& cancel) {
      prompts.push_back("first");
      volumes->Insert(0);
      cancel = false;
    };
    zip.OnGetZipNextDisk = [this](TZipCommon*, const std::string& n,
                                  bool& cancel) {
      prompts.push_back("next " + n);
      volumes->Insert(std::stoi(n) - 1);
      cancel = false;
    };
  }
};

// Source files: text that deflates, and noise that is stored.
std::map<std::string, Bytes> SourceFiles(const std::string& folder) {
  std::map<std::string, Bytes> files;
  std::string text;
  for (int i = 0; text.size() < 60000; ++i)
    text += "line " + std::to_string(i * 7919 % 1000) + " of the book\n";
  files["a.txt"] = test::AsBytes(text);
  files["b.bin"] = test::RandomBytes(70000, 3);
  files["c.bin"] = test::RandomBytes(5000, 4);
  for (const auto& [name, data] : files)
    test::WriteFile(folder + "/" + name, data);
  return files;
}

// Writes the files of `src` as a set starting on medium 0; each disk asked
// for is the next medium.
TZipCommitResult WriteSet(Drive& d, const std::string& src, TZip& zip) {
  zip.SetVolumes(d.volumes);
  d.volumes->Insert(0);
  zip.OnInsertDisk = [&d](TZipCommon*, const std::string& n, bool& cancel) {
    d.prompts.push_back("insert " + n);
    d.volumes->Insert(std::stoi(n) - 1);
    cancel = false;
  };
  zip.SetArchiveFile(d.Archive(0));
  zip.SetFileSpec({src + "/*"});
  zip.Compress();
  return zip.LastCommit();
}

// Extracts every entry of the set whose last volume is `archive` into
// memory: name to bytes, and each entry's status.
std::map<std::string, Bytes> ReadAll(TUnZip& zip, const std::string& archive,
                                     std::map<std::string, int>* status) {
  zip.SetArchiveFile(archive);
  zip.SetFileSpec({"*"});
  TDecompMemoryStream stream;
  zip.ExtractToMemoryStream(&stream);
  std::map<std::string, Bytes> out;
  for (int i = 0; i < stream.EntryCount(); ++i) {
    auto bytes = stream.EntryBytes(i);
    out[stream.GetEntryName(i)] = Bytes(bytes.begin(), bytes.end());
    if (status) (*status)[stream.GetEntryName(i)] = stream.Entry(i).status;
  }
  return out;
}

// Copies the set's disks into `folder` as Info-ZIP names split volumes
// (set.z01, set.z02 ... and set.zip last) and joins them with Info-ZIP;
// returns the joined archive's path, or "" when zip refused.
std::string JoinWithInfoZip(Drive& d, int disks, const std::string& folder) {
  std::filesystem::create_directories(folder);
  for (int i = 0; i < disks; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, i + 1 < disks ? "set.z%02d" : "set.zip",
                  i + 1);
    std::filesystem::copy_file(d.Archive(i), folder + "/" + name);
  }
  int status = -1;
  Shell("cd " + Quote(folder) + " && zip -q -s 0 set.zip --out joined.zip 2>&1",
        &status);
  return status == 0 ? folder + "/joined.zip" : "";
}

TEST(SpanLabels, NumberInLabel) {
  EXPECT_EQ(TDiskManager::VolumeLabel(1), "PKBACK# 001");
  EXPECT_EQ(TDiskManager::VolumeLabel(42), "PKBACK# 042");
  const std::pair<const char*, int> cases[] = {
      {"PKBACK# 001", 1},    {"PKBACK# 012", 12}, {"PKBACK# 01a", 0},
      {"PKBACK# ", 0},       {"PKBACK#", 0},      {"BACKUP 003", 0},
      {"PKBACK# 1000", 1000}};
  for (const auto& [label, number] : cases)
    EXPECT_EQ(TDiskManager::LabelVolumeNumber(label), number) << label;
  EXPECT_TRUE(TDiskManager::IsSpanLabel("PKBACK# 007"));
  EXPECT_FALSE(TDiskManager::IsSpanLabel("PKBACKUP"));
}

TEST(SpannedSet, WrittenAcrossDisksAndReadBack) {
  Drive d(6);
  test::TempDir src;
  const auto files = SourceFiles(src.Path());
  TZip zip;
  const TZipCommitResult commit = WriteSet(d, src.Path(), zip);
  ASSERT_TRUE(commit.Complete()) << zip.LastError();
  EXPECT_EQ(zip.LastError(), 0);

  // Disk 1 was taken as it stood; each further disk was asked for.
  int disks = 0;
  while (disks < d.volumes->Count() &&
         std::filesystem::exists(d.Archive(disks)))
    ++disks;
  ASSERT_GE(disks, 3);
  std::vector<std::string> asked;
  for (int n = 2; n <= disks; ++n)
    asked.push_back("insert " + std::to_string(n));
  EXPECT_EQ(d.prompts, asked);
  for (int i = 0; i < disks; ++i) {
    EXPECT_EQ(d.volumes->At(i).label, TDiskManager::VolumeLabel(i + 1));
    EXPECT_LE(int64_t(std::filesystem::file_size(d.Archive(i))), kCapacity);
  }
  // The first disk starts with the spanning marker.
  const Bytes first = test::ReadFile(d.Archive(0));
  EXPECT_EQ(GetU32(first.data()), kDataDescriptorSig);

  // Info-ZIP joins the disks into an archive that unzip tests clean.
  if (test::HaveTool("zip") && test::HaveTool("unzip")) {
    const std::string joined = JoinWithInfoZip(d, disks, src / "join");
    ASSERT_FALSE(joined.empty());
    int status = -1;
    Shell("unzip -tq " + Quote(joined) + " >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
  }

  // Reading: the drive holds disk 1 when the run starts, so the last disk
  // is asked for first, then the first disk, then each next one.
  TUnZip reader;
  reader.SetVolumes(d.volumes);
  d.volumes->Insert(disks - 1);
  reader.SetArchiveFile(d.Archive(disks - 1));
  EXPECT_EQ(reader.ArcType(), atZipDS);
  d.volumes->Insert(0);
  d.prompts.clear();
  d.AnswerReadPrompts(reader, disks);
  std::map<std::string, int> status;
  const auto read = ReadAll(reader, d.Archive(disks - 1), &status);
  EXPECT_EQ(reader.LastError(), 0);
  ASSERT_EQ(read.size(), files.size());
  for (const auto& [name, data] : files) {
    EXPECT_EQ(status[name], 0) << name;
    EXPECT_TRUE(read.at(name) == data) << name;
  }
  ASSERT_GE(d.prompts.size(), 3u);
  EXPECT_EQ(d.prompts[0], "last");
  EXPECT_EQ(d.prompts[1], "first");
  EXPECT_EQ(d.prompts[2], "next 2");
  EXPECT_EQ(reader.ArchiveFile(), d.Archive(disks - 1));

  // The volumes of a set are not rewritten in place.
  const Bytes last = test::ReadFile(d.Archive(disks - 1));
  TZip update;
  update.SetVolumes(d.volumes);
  d.volumes->Insert(disks - 1);
  update.SetArchiveFile(d.Archive(disks - 1));
  update.SetFileSpec({src / "*"});
  update.Compress();
  EXPECT_EQ(update.LastError(), kErrUnsupportedType);
  EXPECT_TRUE(test::ReadFile(d.Archive(disks - 1)) == last);
}

TEST(SpannedSet, TheBuiltArchivesCopyOntoTheDisksReportsItsProgress) {
  Drive d(6);
  test::TempDir src;
  SourceFiles(src.Path());
  TZip zip;
  std::vector<int> seen;
  zip.OnTmpFileProgress = [&](TZipCommon*, int by_file, int by_archive) {
    EXPECT_EQ(by_file, by_archive);
    seen.push_back(by_archive);
  };
  ASSERT_TRUE(WriteSet(d, src.Path(), zip).Complete()) << zip.LastError();
  // Block by block, never backwards, ending whole.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_LT(seen.front(), 100);
  EXPECT_EQ(seen.back(), 100);
}

TEST(SpannedSet, ArchiveThatFitsIsOneLabelledDisk) {
  Drive d(2, 1 << 20);
  test::TempDir src;
  test::WriteFile(src / "small.txt", std::string("a small book\n"));
  TZip zip;
  ASSERT_TRUE(WriteSet(d, src.Path(), zip).Complete());
  EXPECT_TRUE(d.prompts.empty());
  EXPECT_FALSE(std::filesystem::exists(d.Archive(1)));
  EXPECT_EQ(d.volumes->At(0).label, "PKBACK# 001");
  const Bytes bytes = test::ReadFile(d.Archive(0));
  EXPECT_EQ(GetU32(bytes.data()), kLocalSig);  // no spanning marker
  TUnZip reader;
  reader.SetVolumes(d.volumes);
  reader.SetArchiveFile(d.Archive(0));
  EXPECT_EQ(reader.ArcType(), atZip);
  const auto read = ReadAll(reader, d.Archive(0), nullptr);
  EXPECT_EQ(read.at("small.txt"), test::AsBytes("a small book\n"));
  if (test::HaveTool("unzip")) {
    int status = -1;
    Shell("unzip -tq " + Quote(d.Archive(0)) + " >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
  }
}

TEST(Volumes, MachineVolumes) {
  test::TempDir dir;
  TLinuxVolumes volumes;
  EXPECT_TRUE(volumes.IsPresent(dir.Path()));
  EXPECT_FALSE(volumes.IsPresent(dir / "missing"));
  EXPECT_FALSE(volumes.IsWriteProtected(dir.Path()));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));  // the probe is gone
  TDriveInfo info;
  ASSERT_TRUE(volumes.ReadInfo(dir.Path(), info));
  EXPECT_GT(info.total_bytes, 0);
  EXPECT_GE(info.total_bytes, info.free_bytes);
  EXPECT_NE(info.drive_type, kDriveUnknown);
  EXPECT_FALSE(volumes.CanLabel(dir.Path()));
  EXPECT_FALSE(volumes.ReadInfo(dir / "missing", info));
  volumes.DiskFolders = [&](int disk, const std::string&) {
    return disk == 2 ? dir / "two" : std::string();
  };
  EXPECT_EQ(volumes.DiskFolder(2, dir.Path()), dir / "two");
  EXPECT_EQ(volumes.DiskFolder(3, dir.Path()), dir.Path());

  // A drive that is not removable gets a plain archive, prompts or not.
  if (info.drive_type == kDriveRemovable) GTEST_SKIP() << "removable /tmp";
  SourceFiles(dir / "src");
  TZip zip;
  int prompts = 0;
  zip.OnInsertDisk = [&](TZipCommon*, const std::string&, bool&) { ++prompts; };
  zip.SetArchiveFile(dir / "plain.zip");
  zip.SetFileSpec({dir / "src/*"});
  zip.Compress();
  EXPECT_TRUE(zip.LastCommit().Complete());
  EXPECT_EQ(prompts, 0);
  TUnZip reader;
  reader.SetArchiveFile(dir / "plain.zip");
  EXPECT_EQ(reader.ArcType(), atZip);
}

TEST(SpannedSet, DisksArePreparedBeforeUse) {
  Drive d(4);
  test::TempDir src;
  SourceFiles(src.Path());
  // Disk 2: an older set's part (to be overwritten) and a file that leaves
  // too little room (to be cleared).
  test::WriteFile(d.Archive(1), Bytes(100, 'o'));
  test::WriteFile(d.Folder(1) + "/notes.txt", Bytes(25000, 'n'));
  d.volumes->At(2).write_protected = true;
  TZip zip;
  int protected_answers = 0;
  zip.OnDiskWriteProtectErr = [&](TZipCommon*, bool& abort) {
    ++protected_answers;
    d.volumes->At(d.volumes->Inserted()).write_protected = false;
    abort = false;
  };
  int same_disk_answers = 0;
  std::vector<std::string> cleared;
  TDateTime old_date = 0;
  zip.OnDiskSpanFileExists = [&](TZipCommon*, const std::string&,
                                 TDateTime date, TOverwriteMode& mode) {
    old_date = date;
    mode = omOverwrite;
  };
  zip.OnClearDisk = [&](TZipCommon*, const std::string& drive, int64_t required,
                        int64_t free_space, int64_t total, bool& cancel) {
    EXPECT_LT(free_space, required);
    EXPECT_EQ(total, kCapacity);
    cleared.push_back(drive);
    std::filesystem::remove(drive + "/notes.txt");
    cancel = false;
  };
  zip.SetVolumes(d.volumes);
  d.volumes->Insert(0);
  zip.OnInsertDisk = [&](TZipCommon*, const std::string& n, bool& cancel) {
    d.prompts.push_back(n);
    cancel = false;
    // Disk 2 is asked for while disk 1 is still in the drive: the first
    // answer leaves it there, which is recognised by its serial number.
    if (n == "2" && same_disk_answers++ == 0) return;
    d.volumes->Insert(std::stoi(n) - 1);
  };
  zip.SetArchiveFile(d.Archive(0));
  zip.SetFileSpec({src / "*"});
  zip.Compress();
  ASSERT_TRUE(zip.LastCommit().Complete()) << zip.LastError();
  ASSERT_GE(d.prompts.size(), 3u);
  EXPECT_EQ(d.prompts[0], "2");
  EXPECT_EQ(d.prompts[1], "2");
  EXPECT_GT(old_date, 0);
  EXPECT_EQ(cleared, std::vector<std::string>{d.Folder(1)});
  EXPECT_EQ(protected_answers, 1);
  // Disk 1's part was not taken for an old file; the old part on disk 2
  // is gone for good (no trash folder on the disk).
  EXPECT_EQ(GetU32(test::ReadFile(d.Archive(0)).data()), kDataDescriptorSig);
  EXPECT_FALSE(std::filesystem::exists(d.Folder(1) + "/.Trash-0"));
  EXPECT_EQ(d.volumes->At(1).label, "PKBACK# 002");
}

TEST(SpannedSet, MissingEventsAndRefusals) {
  Drive d(6);
  test::TempDir src;
  SourceFiles(src.Path());
  TZip zip;
  ASSERT_TRUE(WriteSet(d, src.Path(), zip).Complete());
  int disks = 0;
  while (std::filesystem::exists(d.Archive(disks))) ++disks;

  struct Case {
    const char* name;
    bool first_event, next_event, cancel_first;
    int error;
    const char* extended;
  };
  const Case cases[] = {
      {"no first-disk event", false, true, false, kErrEventNotAssigned,
       "OnGetZipFirstDisk"},
      {"no next-disk event", true, false, false, kErrEventNotAssigned,
       "OnGetZipNextDisk"},
      {"first question refused", true, true, true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TUnZip reader;
    reader.SetVolumes(d.volumes);
    d.volumes->Insert(disks - 1);
    d.AnswerReadPrompts(reader, disks);
    if (!c.first_event) reader.OnGetZipFirstDisk = nullptr;
    if (!c.next_event) reader.OnGetZipNextDisk = nullptr;
    if (c.cancel_first)
      reader.OnGetZipFirstDisk = [](TZipCommon*, bool&) {};  // Cancel stays
    std::vector<int> reported;
    std::string extended;
    reader.OnError = [&](TZipCommon*, const std::string&, const std::string& x,
                         const std::string&, int id) {
      reported.push_back(id);
      if (extended.empty()) extended = x;
    };
    std::map<std::string, int> status;
    const auto read = ReadAll(reader, d.Archive(disks - 1), &status);
    EXPECT_TRUE(reader.Cancel());
    if (c.error) {
      ASSERT_FALSE(reported.empty());
      EXPECT_EQ(reported[0], c.error);
      EXPECT_EQ(extended, c.extended);
    } else {
      EXPECT_TRUE(reported.empty()) << testing::PrintToString(reported);
      EXPECT_EQ(reader.Errors().back().id, kErrUserCanceled);
    }
    int failed = 0;
    for (const auto& [name, st] : status) failed += st != 0;
    EXPECT_GT(failed, 0);
  }

  // Without the last disk's event, a drive holding another disk ends the
  // run at once.
  TUnZip reader;
  reader.SetVolumes(d.volumes);
  d.volumes->Insert(disks - 1);
  reader.SetArchiveFile(d.Archive(disks - 1));
  d.volumes->Insert(0);
  TDecompMemoryStream stream;
  EXPECT_EQ(reader.ExtractToMemoryStream(&stream), 0);
  EXPECT_EQ(reader.LastError(), kErrEventNotAssigned);
  EXPECT_EQ(reader.Errors().front().extended_msg, "OnGetZipLastDisk");
  EXPECT_EQ(stream.EntryCount(), 0);

  // Writing without a disk in the drive and no handler for it.
  Drive empty(2);
  TZip writer;
  writer.SetVolumes(empty.volumes);
  writer.OnInsertDisk = [](TZipCommon*, const std::string&, bool& cancel) {
    cancel = false;  // inserts nothing
  };
  writer.SetArchiveFile(empty.Archive(0));
  writer.SetFileSpec({src / "*"});
  writer.Compress();
  EXPECT_EQ(writer.LastError(), kErrNotAccessible);
  EXPECT_FALSE(writer.Succeeded());
}

// Entries of every method whose data runs across volume boundaries: the
// decoders go on with their state when the input moves to the next disk.
TEST(SpannedSet, EveryMethodContinuesAcrossVolumes) {
  // Words drawn at random: text that packs to about half its size.
  const Bytes text = [] {
    std::string t;
    const Bytes pick = test::RandomBytes(20000, 9);
    for (size_t i = 0; t.size() < 40000; ++i)
      t += "w" + std::to_string(pick[i] * 7 % 251) + (i % 11 ? " " : "\n");
    return test::AsBytes(t);
  }();
  std::vector<test::BuildEntry> entries;
  auto add = [&](const std::string& name, uint16_t method, uint16_t flags,
                 Bytes packed) {
    test::BuildEntry e = test::MakeEntry(name, text, method, flags);
    e.packed = std::move(packed);
    entries.push_back(std::move(e));
  };
  add("stored", 0, 0, text);
  add("deflated", 8, 0, test::RawDeflate(text));
  add("shrunk", 1, 0, oldtest::Shrink(text, 400));
  for (int factor = 1; factor <= 4; ++factor)
    add("reduced" + std::to_string(factor), uint16_t(1 + factor), 0,
        oldtest::Reduce(text, factor));
  for (int variant = 0; variant < 4; ++variant) {
    oldtest::ImplodeOptions o;
    o.big_dictionary = variant & 1;
    o.literal_tree = variant & 2;
    add("imploded" + std::to_string(variant), 6, oldtest::ImplodeFlags(o),
        oldtest::Implode(text, o));
  }
  test::TempDir work;
  test::WriteFile(work / "single.zip", test::BuildZip(entries).bytes);

  // Spread over disks smaller than any entry, so that every entry crosses
  // at least one change.
  Drive d(80, 10500);
  TZip owner;
  owner.SetVolumes(d.volumes);
  d.volumes->Insert(0);
  owner.OnInsertDisk = [&d](TZipCommon*, const std::string& n, bool& cancel) {
    d.volumes->Insert(std::stoi(n) - 1);
    cancel = false;
  };
  owner.SetArchiveFile(d.Archive(0));
  TDiskSpanObj span(owner, 0);
  ASSERT_TRUE(span.WriteSpannedArchive(work / "single.zip"));
  const int disks = span.Disks();
  for (const auto& e : entries) ASSERT_GT(e.packed.size(), 10500u) << e.name;
  ASSERT_GT(disks, int(entries.size()));

  // Read as a set of disks...
  TUnZip reader;
  reader.SetVolumes(d.volumes);
  reader.SetArchiveFile(d.Archive(disks - 1));
  d.AnswerReadPrompts(reader, disks);
  std::map<std::string, int> status;
  auto read = ReadAll(reader, d.Archive(disks - 1), &status);
  ASSERT_EQ(read.size(), entries.size());
  for (const auto& e : entries) {
    EXPECT_EQ(status[e.name], 0) << e.name;
    EXPECT_TRUE(read[e.name] == text) << e.name;
  }

  // ... and as volume files named by the host (qsarc -V).
  std::string args;
  for (int i = 0; i + 1 < disks; ++i) {
    const std::string copy = work / ("part" + std::to_string(i + 1));
    std::filesystem::copy_file(d.Archive(i), copy);
    args += " -V " + Quote(copy);
  }
  std::filesystem::copy_file(d.Archive(disks - 1), work / "last.zip");
  int exit_status = -1;
  const std::string out =
      Shell(Quote(test::QsarcPath()) + " t " + Quote(work / "last.zip") + args,
            &exit_status);
  EXPECT_EQ(exit_status, 0) << out;
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", Crc32Zip(0, text));
  for (const auto& e : entries)
    EXPECT_NE(out.find("ok\t" + std::string(crc) + "\t" +
                       std::to_string(text.size()) + "\t" + e.name + "\n"),
              std::string::npos)
        << e.name;
}

TEST(SplitArchive, InfoZipVolumesNamedByTheHost) {
  if (!test::HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  test::TempDir work;
  const auto files = SourceFiles(work / "src");
  test::WriteFile(work / "src/empty.txt", Bytes());
  int status = -1;
  Shell("cd " + Quote(work / "src") +
            " && zip -q -s 64k ../split.zip a.txt b.bin c.bin empty.txt",
        &status);
  ASSERT_EQ(status, 0);
  // The host keeps the volumes under other names, elsewhere.
  std::vector<std::string> named;
  for (int n = 1;
       std::filesystem::exists(work / ("split.z0" + std::to_string(n))); ++n) {
    const std::string to = work / ("volume-" + std::to_string(n));
    std::filesystem::rename(work / ("split.z0" + std::to_string(n)), to);
    named.push_back(to);
  }
  ASSERT_GE(named.size(), 1u);

  TUnZip reader;
  reader.SetArchiveFile(work / "split.zip");
  EXPECT_EQ(reader.ArcType(), atZipMV);
  std::vector<int> asked;
  reader.OnNextVolume = [&](TZipCommon*, std::string& name, int id, bool exists,
                            bool& cancel) {
    EXPECT_FALSE(exists);  // the guess (split.z01 ...) is gone
    EXPECT_EQ(name, work / ("split.z0" + std::to_string(id)));
    asked.push_back(id);
    name = named[size_t(id - 1)];
    cancel = false;
  };
  std::map<std::string, int> st;
  const auto read = ReadAll(reader, work / "split.zip", &st);
  EXPECT_EQ(reader.LastError(), 0);
  for (const auto& [name, data] : files) {
    EXPECT_EQ(st[name], 0) << name;
    EXPECT_TRUE(read.at(name) == data) << name;
  }
  EXPECT_TRUE(read.at("empty.txt").empty());
  std::vector<int> once;
  for (size_t i = 1; i <= named.size(); ++i) once.push_back(int(i));
  EXPECT_EQ(asked, once);  // each volume named once, in order

  // Without the event the volumes cannot be reached; the directory on the
  // last volume still lists the entries.
  TUnZip bare;
  bare.SetArchiveFile(work / "split.zip");
  std::vector<TZipEntryInfo> listed;
  EXPECT_TRUE(bare.ListEntries(listed));
  EXPECT_EQ(listed.size(), files.size() + 1);
  TDecompMemoryStream stream;
  bare.SetFileSpec({"*"});
  bare.ExtractToMemoryStream(&stream);
  ASSERT_FALSE(bare.Errors().empty());
  EXPECT_EQ(bare.Errors().front().id, kErrEventNotAssigned);
  EXPECT_EQ(bare.Errors().front().extended_msg, "OnNextVolume");

  // qsarc: the volumes on the command line; a missing one is named in the
  // error.
  std::string args;
  for (const std::string& v : named) args += " -V " + Quote(v);
  const std::string q = Quote(test::QsarcPath());
  const std::string out =
      Shell(q + " t " + Quote(work / "split.zip") + args, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("ok\t"), std::string::npos);
  const std::string missing =
      Shell(q + " t " + Quote(work / "split.zip") + " -V " +
                Quote(work / "nowhere") + " 2>&1 >/dev/null",
            &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(missing.find(work / "nowhere"), std::string::npos) << missing;

  // The writing commands take "-V" as a name like any other.
  test::WriteFile(work / "-V", std::string("v\n"));
  test::WriteFile(work / "w", std::string("w\n"));
  Shell("cd " + Quote(work.Path()) + " && " + q + " a names.zip -V w", &status);
  EXPECT_EQ(status, 0);
  const std::string names = Shell(q + " l " + Quote(work / "names.zip"));
  EXPECT_NE(names.find("\t-V\n"), std::string::npos) << names;
  EXPECT_NE(names.find("\tw\n"), std::string::npos) << names;

  // Its last volume alone is not rewritten: that would orphan the others.
  const Bytes before = test::ReadFile(work / "split.zip");
  const std::string err =
      Shell(q + " d " + Quote(work / "split.zip") + " c.bin 2>&1", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("25244"), std::string::npos) << err;
  EXPECT_TRUE(test::ReadFile(work / "split.zip") == before);
}

// Rewrites the directory of a set's last volume (`bytes`, with a plain end
// record and no comment) so that each entry's starting disk is 0xFFFF in its
// header and the real one sits in a zip64 extended information field.
Bytes WithZip64Disks(const Bytes& bytes) {
  const size_t end = bytes.size() - 22;
  if (GetU32(&bytes[end]) != 0x06054B50) return {};
  const uint32_t cd_size = GetU32(&bytes[end + 12]);
  const uint32_t cd_offset = GetU32(&bytes[end + 16]);
  if (cd_offset + size_t(cd_size) != end) return {};  // not all on this disk
  Bytes out(bytes.begin(), bytes.begin() + cd_offset);
  for (size_t pos = cd_offset; pos < end;) {
    const uint16_t name = GetU16(&bytes[pos + 28]);
    const uint16_t extra = GetU16(&bytes[pos + 30]);
    const uint16_t comment = GetU16(&bytes[pos + 32]);
    const uint16_t disk = GetU16(&bytes[pos + 34]);
    Bytes header(bytes.begin() + ptrdiff_t(pos),
                 bytes.begin() + ptrdiff_t(pos + 46 + name + extra));
    header[30] = uint8_t(extra + 8);  // room for the field below
    header[31] = uint8_t((extra + 8) >> 8);
    header[34] = header[35] = 0xFF;
    test::Put16(header, 0x0001);  // zip64 field: only the disk number
    test::Put16(header, 4);
    test::Put32(header, disk);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), bytes.begin() + ptrdiff_t(pos + 46 + name + extra),
               bytes.begin() + ptrdiff_t(pos + 46 + name + extra + comment));
    pos += 46 + name + extra + comment;
  }
  Bytes tail(bytes.begin() + ptrdiff_t(end), bytes.end());
  const uint32_t new_size = uint32_t(out.size() - cd_offset);
  for (int i = 0; i < 4; ++i) tail[12 + i] = uint8_t(new_size >> (8 * i));
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

TEST(SplitArchive, StartingDisksFromZip64Fields) {
  if (!test::HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  test::TempDir work;
  const auto files = SourceFiles(work / "src");
  int status = -1;
  Shell("cd " + Quote(work / "src") +
            " && zip -q -s 64k ../split.zip a.txt b.bin c.bin",
        &status);
  ASSERT_EQ(status, 0);
  const Bytes rewritten = WithZip64Disks(test::ReadFile(work / "split.zip"));
  ASSERT_FALSE(rewritten.empty());
  test::WriteFile(work / "split.zip", rewritten);
  // Info-ZIP itself reads the rewritten set.
  EXPECT_EQ(Shell("cd " + Quote(work.Path()) +
                      " && zip -q -s 0 split.zip --out joined.zip 2>&1",
                  &status),
            "");
  ASSERT_EQ(status, 0);
  TUnZip reader;
  reader.OnNextVolume = [](TZipCommon*, std::string&, int, bool exists,
                           bool& cancel) { cancel = !exists; };
  std::vector<TZipEntryInfo> listed;
  reader.SetArchiveFile(work / "split.zip");
  ASSERT_TRUE(reader.ListEntries(listed));
  ASSERT_EQ(listed.size(), files.size());
  EXPECT_EQ(listed[1].disk, 0);  // b.bin starts on the first volume
  EXPECT_GT(listed[2].disk, 0);
  std::map<std::string, int> st;
  const auto read = ReadAll(reader, work / "split.zip", &st);
  EXPECT_EQ(reader.LastError(), 0);
  for (const auto& [name, data] : files) {
    EXPECT_EQ(st[name], 0) << name;
    EXPECT_TRUE(read.count(name) && read.at(name) == data) << name;
  }
}

// Archives whose directory a spanned set cannot carry whole are refused
// before the first disk is asked for: more entries than the set's 16-bit
// counts hold, or an end record counting entries the directory lacks.
TEST(SpannedSet, DirectoriesTheSetCannotCarryAreRefused) {
  test::TempDir work;
  int status = -1;
  Shell("python3 -c " +
            Quote("import sys, zipfile\n"
                  "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                  "    for i in range(65535): z.writestr(str(i), b'')\n") +
            " " + Quote(work / "many.zip") + " 2>&1",
        &status);
  ASSERT_EQ(status, 0);
  // Three entries, the end record claiming four.
  Bytes short_dir = test::BuildZip({test::MakeEntry("a", Bytes(100, 'a')),
                                    test::MakeEntry("b", Bytes(200, 'b'), 0),
                                    test::MakeEntry("c", Bytes(300, 'c'))})
                        .bytes;
  short_dir[short_dir.size() - 22 + 8] = 4;
  short_dir[short_dir.size() - 22 + 10] = 4;
  test::WriteFile(work / "short.zip", short_dir);

  const std::pair<const char*, int> cases[] = {
      {"many.zip", kErrMaxFileSize}, {"short.zip", kErrHeaderNotFound}};
  for (const auto& [name, error] : cases) {
    SCOPED_TRACE(name);
    Drive d(2);
    TZip owner;
    owner.SetVolumes(d.volumes);
    int asked = 0;
    owner.OnInsertDisk = [&](TZipCommon*, const std::string&, bool& cancel) {
      ++asked;
      cancel = false;
    };
    std::vector<int> reported;
    owner.OnError = [&](TZipCommon*, const std::string&, const std::string&,
                        const std::string&, int id) { reported.push_back(id); };
    owner.SetArchiveFile(d.Archive(0));
    TDiskSpanObj span(owner, 0);
    EXPECT_FALSE(span.WriteSpannedArchive(work / name));
    EXPECT_EQ(reported, std::vector<int>{error});
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(std::filesystem::exists(d.Archive(0)));
  }
}

}  // namespace
}  // namespace qs
