// The zip and jar writer: new archives and updates checked by the peer
// tools, exact deletion, the book model's two runs, and the name, method and
// record rules of new entries.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "WriteTestUtil.h"
#include "archive/Zip.h"
#include "archive/ZipUpdate.h"
#include "platform/core/Files.h"

namespace qs {
namespace {

using test::ArchiveCheck;
using test::CheckWithPython;
using test::ExpectToolsAccept;
using test::Quote;
using test::ReadFile;
using test::Shell;
using test::TempDir;
using test::WriteFile;

// Zero or a negative count gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A folder of the kinds of files the writer treats differently.
void MakeCorpus(const std::string& dir) {
  // The repeated text is 27 bytes in UTF-8, so this file has 540000 bytes.
  WriteFile(dir + "/text.txt", Repeat("the quick brown fox 狐狸 ", 20000));
  WriteFile(dir + "/small.txt", Repeat("ab", 60));            // < 257, packs
  WriteFile(dir + "/random.bin", test::RandomBytes(100, 7));  // < 257, stored
  WriteFile(dir + "/big.bin", test::RandomBytes(300000, 9));
  WriteFile(dir + "/empty.txt", "");
  WriteFile(dir + "/inner.ZIP", Repeat("zzzz", 1000));  // stored by type
  // Each repeat is two characters of three bytes, 3000 bytes in all; the extraction test checks
  // that size.
  WriteFile(dir + "/sub/deep/中文.txt", Repeat("章节", 500));
  WriteFile(dir + "/sub/emoji😀.txt", "smile");
}

// Packs the whole corpus into a fresh archive, then checks it from three sides: the peer tools
// accept it, the Python description shows the expected record fields and methods, and the
// extracted contents equal the sources.
TEST(ZipWriter, NewArchiveIsReadByEveryToolWithTheRecordsItPromises) {
  TempDir tmp;
  MakeCorpus(tmp / "in");
  TZip zip;
  zip.SetArchiveFile(tmp / "out");
  // A name without an extension gets the default one in capitals. The later paths must use the
  // same spelling, as file names may be case-sensitive.
  EXPECT_EQ(zip.ArchiveFile(), tmp / "out.ZIP");
  zip.SetFileSpec({tmp / "in/*"});
  zip.SetStoredDirNames(sdRelative);
  // The corpus has eight files, two of them below sub/. They are found without a call to
  // SetRecurseDirs, so the component descends into folders by default.
  EXPECT_EQ(zip.Compress(), 8);
  EXPECT_TRUE(zip.Succeeded());
  EXPECT_TRUE(zip.IsNewArchive());
  const std::string archive = tmp / "out.ZIP";
  ArchiveCheck c = ExpectToolsAccept(archive);
  EXPECT_TRUE(c.gapless);
  ASSERT_EQ(c.entries.size(), 8u);
  for (const auto& e : c.entries) {
    // The format writes a version as ten times its number, so 20 means 2.0. An internal attribute
    // of 1 is the bit that marks an entry as text, and it is expected here even for the random
    // files.
    EXPECT_EQ(e.made_by, 20);
    EXPECT_EQ(e.needed, 20);
    EXPECT_EQ(e.internal, 1);
    // Tested against "0" and not for "1", so that an entry reported as "-" passes too.
    EXPECT_NE(e.zlib_equal, "0") << e.raw_name;  // deflate = zlib level 6
  }
  // Method 8 is deflate and 0 is stored. small.txt and random.bin are both under 257 bytes, so
  // size alone does not decide: the repeating text is packed and the random bytes are stored.
  EXPECT_EQ(c.by_name["text.txt"].method, 8);
  EXPECT_EQ(c.by_name["small.txt"].method, 8);
  EXPECT_EQ(c.by_name["random.bin"].method, 0);
  EXPECT_EQ(c.by_name["inner.ZIP"].method, 0);
  EXPECT_EQ(c.by_name["empty.txt"].method, 0);
  // The CRC-32 of no bytes is zero.
  EXPECT_EQ(c.by_name["empty.txt"].crc, "00000000");
  EXPECT_EQ(c.by_name["empty.txt"].packed, 0u);
  // Names beyond ASCII are UTF-8 with flag bit 11 set; ASCII ones carry no
  // flag.
  ASSERT_TRUE(c.by_name.count("sub/deep/中文.txt"));
  EXPECT_EQ(c.by_name["sub/deep/中文.txt"].flags & 0x800, 0x800);
  EXPECT_EQ(c.by_name["text.txt"].flags & 0x800, 0);
  ASSERT_TRUE(c.by_name.count("sub/emoji😀.txt"));
  EXPECT_EQ(c.by_name["sub/emoji😀.txt"].flags & 0x800, 0x800);
  // Both names read back as written; the contents come out whole.
  const std::string got = Shell(Quote(test::Qsarc()) + " x " + Quote(archive) +
                                " " + Quote("sub/deep/中文.txt") + " 2>&1");
  EXPECT_EQ(got.size(), 3000u) << got.substr(0, 200);
  // Compared inside EXPECT_TRUE so that a mismatch does not print both long texts; the size check
  // above already shows the first 200 bytes.
  EXPECT_TRUE(got == Repeat("章节", 500));
  EXPECT_EQ(Shell(Quote(test::Qsarc()) + " x " + Quote(archive) + " " +
                  Quote("sub/emoji😀.txt")),
            "smile");
  EXPECT_TRUE(Shell("unzip -p " + Quote(archive) + " big.bin") ==
              ReadFile(tmp / "in/big.bin"));
}

// Each type is run on the same repeating text, which deflates well, so the method and flags depend
// on the type alone. In the zip format bits 1 and 2 of the flags tell how hard deflate worked: 2
// means maximum, 4 means fast and 0 means normal.
TEST(ZipWriter, DeflateTypesSetTheirFlagBitsAndLevels) {
  struct Case {
    TDeflateType type;
    int flags;
    int method;
    // The zlib level handed to the checker, which must match the type: dtDeflateF is compared with
    // level 1 and dtDeflateX with level 9.
    int level;
  } cases[] = {{dtDeflateS, 0, 0, 0},
               {dtDeflateF, 4, 8, 1},
               {dtDeflateN, 0, 8, 6},
               {dtDeflateX, 2, 8, 9}};
  for (const Case& k : cases) {
    TempDir tmp;
    WriteFile(tmp / "in/a.txt", Repeat("level test ", 5000));
    TZip zip;
    zip.SetDeflateType(k.type);
    zip.SetArchiveFile(tmp / "a.zip");
    zip.SetFileSpec({tmp / "in/a.txt"});
    zip.Compress();
    ArchiveCheck c = CheckWithPython(tmp / "a.zip", k.level);
    // An assertion and not an expectation, since the lines below index the first entry.
    ASSERT_EQ(c.entries.size(), 1u);
    EXPECT_EQ(c.entries[0].flags, k.flags) << int(k.type);
    EXPECT_NE(c.entries[0].zlib_equal, "0") << int(k.type);
    EXPECT_EQ(c.entries[0].method, k.method) << int(k.type);
  }
}

// The jar component is held to the JDK's own tool, which both lists the archive and unpacks it
// into a separate folder where the files can be compared with the sources.
TEST(JarWriter, JarIsReadAndExtractedByTheJdk) {
  TempDir tmp;
  WriteFile(tmp / "in/META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n");
  WriteFile(tmp / "in/0", "index");
  WriteFile(tmp / "in/res/pic.png", test::RandomBytes(5000, 3));
  TJar jar;
  jar.SetArchiveFile(tmp / "book");
  EXPECT_EQ(jar.ArchiveFile(), tmp / "book.JAR");
  EXPECT_EQ(jar.ArcType(), atJar);
  // A TJar keeps its type: the call is accepted but changes nothing.
  jar.SetArcType(atZip);
  EXPECT_EQ(jar.ArcType(), atJar);
  // In this mode names are taken relative to DefaultDir, which gives "res/pic.png" and
  // "META-INF/MANIFEST.MF", the paths a jar reader expects.
  jar.SetStoredDirNames(sdExplorer_UserDefineDefaultDir);
  jar.SetDefaultDir(tmp / "in");
  jar.SetFileSpec({tmp / "in/*"});
  jar.Compress();
  ASSERT_TRUE(jar.Succeeded());
  ExpectToolsAccept(tmp / "book.JAR", true);
  int s = 0;
  Shell("cd " + Quote(tmp.Path()) + " && mkdir x && cd x && jar xf ../book.JAR",
        &s);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(ReadFile(tmp / "x/res/pic.png"), ReadFile(tmp / "in/res/pic.png"));
  EXPECT_EQ(ReadFile(tmp / "x/0"), "index");
}

// Archives made by the peer tools, each with a data-descriptor entry where
// the tool writes them, a name with bit 11 where it can, and a comment.
struct PeerArchive {
  // Names the peer in the failure trace.
  const char* tool;
  const char* command;  // run in the folder with the files; makes a.zip
};

// The Python code sits inside double quotes for the shell, so it uses single quotes throughout.
// The W class offers write but no seek, which forces zipfile to put sizes and CRC in a data
// descriptor after the data instead of going back to the local header. The zip64 variant forces
// the 64-bit fields onto small entries.
const PeerArchive kPeers[] = {
    {"zip", "zip -qr a.zip 0 res keep.txt && echo 'a comment' | zip -qz a.zip"},
    {"zip-stream", "zip -qr - 0 res keep.txt > a.zip"},
    {"python",
     "python3 -c \"import zipfile,io\n"
     "class W(io.RawIOBase):\n"
     "  def __init__(s,f): s.f=f\n"
     "  def writable(s): return True\n"
     "  def write(s,b): return s.f.write(b)\n"
     "f=open('a.zip','wb')\n"
     "z=zipfile.ZipFile(W(f),'w',zipfile.ZIP_DEFLATED)\n"
     "for n in ['0','res/0','res/\u00e9t\u00e9.txt','keep.txt']:\n"
     "  z.write(n if n!='res/\u00e9t\u00e9.txt' else 'res/u.txt', n)\n"
     "z.comment=b'py comment'\n"
     "z.close()\""},
    {"python-zip64",
     "python3 -c \"import zipfile,io\n"
     "class W(io.RawIOBase):\n"
     "  def __init__(s,f): s.f=f\n"
     "  def writable(s): return True\n"
     "  def write(s,b): return s.f.write(b)\n"
     "z=zipfile.ZipFile(W(open('a.zip','wb')),'w',zipfile.ZIP_DEFLATED)\n"
     "for n in ['0','res/0','keep.txt']:\n"
     "  with z.open(n,'w',force_zip64=True) as o: "
     "o.write(open(n,'rb').read())\n"
     "z.close()\""},
    {"jar", "jar cf a.zip 0 res keep.txt"},
    {"7zz", "7zz a -tzip -bd a.zip 0 res keep.txt >/dev/null"},
    {"bsdtar", "bsdtar --format zip -cf a.zip 0 res keep.txt"},
};

// Makes one archive per peer, then deletes "0" in one run and adds two files in the next on the
// same component. The second run therefore works on the output of the first, and the untouched
// entries have been copied twice when they are compared with the peer's original.
TEST(ZipWriter, UpdateKeepsEveryUntouchedEntryOfEachToolByteForByte) {
  for (const PeerArchive& peer : kPeers) {
    SCOPED_TRACE(peer.tool);
    TempDir tmp;
    WriteFile(tmp / "src/0", "old index");
    WriteFile(tmp / "src/res/0", Repeat("resource zero ", 300));
    WriteFile(tmp / "src/res/u.txt", Repeat("unicode ", 300));
    WriteFile(tmp / "src/keep.txt", Repeat("keep me ", 3000));
    int s = 0;
    std::string out =
        Shell("cd " + Quote(tmp / "src") + " && " + peer.command + " 2>&1", &s);
    ASSERT_EQ(s, 0) << out;
    const std::string archive = tmp / "src/a.zip";
    ArchiveCheck before = CheckWithPython(archive);
    // Without a sound starting archive the comparisons below would say nothing about the writer.
    ASSERT_TRUE(before.ok);

    TZip zip;
    zip.SetArchiveFile(archive);
    zip.SetSwitch(swDelete);
    zip.SetFileSpec({"0"});
    // The count must be 1, as "res/0" shares the last part of the name but is another entry.
    EXPECT_EQ(zip.Compress(), 1);
    EXPECT_TRUE(zip.Succeeded());
    WriteFile(tmp / "new/0", "new index");
    WriteFile(tmp / "new/added.txt", Repeat("added ", 100));
    // From here the same component adds; the archive name set above still holds.
    zip.SetSwitch(swAdd);
    zip.SetStoredDirNames(sdRelative);
    zip.SetFileSpec({tmp / "new/*"});
    EXPECT_EQ(zip.Compress(), 2);
    EXPECT_TRUE(zip.Succeeded());

    ArchiveCheck after = ExpectToolsAccept(archive);
    EXPECT_TRUE(after.gapless);
    // The archive comment belongs to the end record, which is written anew on each run, so it has
    // to be carried over on purpose.
    EXPECT_EQ(after.comment_hex, before.comment_hex);
    for (const auto& e : before.entries) {
      if (e.raw_name == "0") continue;
      ASSERT_TRUE(after.by_name.count(e.raw_name)) << e.raw_name;
      const auto& a = after.by_name[e.raw_name];
      EXPECT_EQ(a.span_hash, e.span_hash) << e.raw_name;
      EXPECT_EQ(a.flags, e.flags) << e.raw_name;
      EXPECT_EQ(a.made_by, e.made_by) << e.raw_name;
    }
    // "0" went and came back and added.txt is new, so the total grows by exactly one.
    EXPECT_EQ(after.entries.size(), before.entries.size() + 1);
    EXPECT_EQ(Shell("unzip -p " + Quote(archive) + " 0"), "new index");
  }
}

// A plain mask must match the whole stored path: "0" leaves "res/0" alone even with recursion.
// Case is ignored and a backslash counts as a slash. A mask with a wildcard and recursion also
// matches the last part of a path, so "0*" takes "0", "0x", "res/0" and "a/b/0"; without recursion
// it takes just the top-level "0" and "0x".
TEST(ZipWriter, DeleteNamesEntriesExactly) {
  struct Case {
    std::vector<std::string> masks;
    bool recurse;
    // Names of the files that must remain after the run.
    std::set<std::string> left;
  } cases[] = {
      {{"0"}, true, {"res/0", "a/b/0", "0x", "META-INF/MANIFEST.MF"}},
      {{"META-INF\\MANIFEST.MF"}, true, {"0", "res/0", "a/b/0", "0x"}},
      {{"res/0"}, true, {"0", "a/b/0", "0x", "META-INF/MANIFEST.MF"}},
      {{"RES/0", "0X"}, true, {"0", "a/b/0", "META-INF/MANIFEST.MF"}},
      {{"0*"}, false, {"res/0", "a/b/0", "META-INF/MANIFEST.MF"}},
      {{"0*"}, true, {"META-INF/MANIFEST.MF"}},
      {{"missing"},
       true,
       {"0", "res/0", "a/b/0", "0x", "META-INF/MANIFEST.MF"}},
  };
  for (const Case& k : cases) {
    TempDir tmp;
    for (const char* n : {"0", "res/0", "a/b/0", "0x", "META-INF/MANIFEST.MF"})
      WriteFile(tmp / (std::string("in/") + n), n);
    int s = 0;
    Shell("cd " + Quote(tmp / "in") + " && zip -qr ../a.zip .", &s);
    ASSERT_EQ(s, 0);
    const std::string before = ReadFile(tmp / "a.zip");
    TZip zip;
    zip.SetArchiveFile(tmp / "a.zip");
    zip.SetSwitch(swDelete);
    zip.SetRecurseDirs(k.recurse);
    zip.SetFileSpec(k.masks);
    zip.Compress();
    std::set<std::string> left;
    TZipUpdate listing(zip);
    // Lists the result through the writer's own reader. zip -r also stores the folders as entries
    // ending in a slash; the loop drops them so that the sets hold files alone.
    ASSERT_TRUE(listing.Open(tmp / "a.zip"));
    for (const auto& e : listing.Entries())
      if (e.name.back() != '/') left.insert(e.name);
    EXPECT_EQ(left, k.left) << k.masks[0];
    // All five names left means that the masks matched nothing. Such a run must not rewrite the
    // archive, not even into an equivalent one.
    if (k.left.size() == 5) {
      EXPECT_EQ(ReadFile(tmp / "a.zip"), before);
    }
  }
}

// An archive may become empty but is not removed: the delete run leaves a file that is still a
// valid zip.
TEST(ZipWriter, DeletingEveryEntryLeavesAnEmptyArchive) {
  TempDir tmp;
  WriteFile(tmp / "in/a", "a");
  TZip zip;
  zip.SetArchiveFile(tmp / "a.zip");
  zip.SetFileSpec({tmp / "in/a"});
  zip.Compress();
  zip.SetSwitch(swDelete);
  zip.SetFileSpec({"a"});
  EXPECT_EQ(zip.Compress(), 1);
  // 22 bytes is the size of an end-of-central-directory record without a comment, so nothing else
  // is left in the file.
  EXPECT_EQ(ReadFile(tmp / "a.zip").size(), 22u);
  EXPECT_TRUE(CheckWithPython(tmp / "a.zip").ok);
  // A delete or refresh run on a missing archive does nothing.
  TZip other;
  other.SetArchiveFile(tmp / "none.zip");
  other.SetSwitch(swDelete);
  other.SetFileSpec({"a"});
  // The run returns 0 and sets the error code instead of raising, and it must not create the
  // missing archive on the way.
  EXPECT_EQ(other.Compress(), 0);
  EXPECT_EQ(other.LastError(), kErrNothingToDoNew);
  EXPECT_FALSE(std::filesystem::exists(tmp / "none.zip"));
}

// The book model's save: delete the index, manifest and chapters, then add
// the rebuilt ones from a temporary folder on the same component.
TEST(JarWriter, BookModelTwoRunsStoreEachNameOnceAndKeepTheRest) {
  TempDir tmp;
  WriteFile(tmp / "book/0", "old index");
  for (int i = 1; i <= 3; ++i)
    WriteFile(tmp / ("book/" + std::to_string(i)),
              "old chapter " + std::to_string(i));
  WriteFile(tmp / "book/res/0", "picture zero");
  WriteFile(tmp / "book/res/1", test::RandomBytes(3000, 5));
  // Kept outside META-INF because jar's m option reads a manifest from any file and stores it as
  // META-INF/MANIFEST.MF itself.
  WriteFile(tmp / "book/manifest", "Manifest-Version: 1.0\nMIDlet-Name: x\n");
  int s = 0;
  Shell(
      "cd " + Quote(tmp / "book") + " && jar cfm ../b.jar manifest 0 1 2 3 res",
      &s);
  ASSERT_EQ(s, 0);
  ArchiveCheck before = CheckWithPython(tmp / "b.jar");

  TJar jar;
  jar.SetArchiveFile(tmp / "b.jar");
  jar.SetDateAttribute(daFileDate);
  jar.SetCompressMethod(cmDeflate);
  // Recursion is on during the delete as well, so the run also shows that the masks "0" and "1"
  // spare "res/0" and "res/1".
  jar.SetRecurseDirs(true);
  jar.SetStoreEmptySubDirs(true);
  jar.SetEncryptHeaders(false);
  jar.SetSwitch(swDelete);
  // Chapter 3 is deleted here and not rebuilt below, which is how a book that lost a chapter is
  // saved. The manifest is named with a backslash and still has to match.
  jar.SetFileSpec({"0", "META-INF\\MANIFEST.MF", "1", "2", "3"});
  jar.Compress();
  ASSERT_TRUE(jar.Succeeded());

  // The closing slash matters: the paths below are made by plain joining of strings.
  const std::string work = tmp / "~UnJar~/";
  WriteFile(work + "0", "new index");
  WriteFile(work + "META-INF/MANIFEST.MF",
            "Manifest-Version: 1.0\r\nMIDlet-Name: y\r\n\r\n");
  WriteFile(work + "1", "chapter one");
  WriteFile(work + "2", "chapter two");
  jar.SetSwitch(swAdd);
  jar.SetStoredDirNames(sdExplorer_UserDefineDefaultDir);
  jar.SetDefaultDir(work);
  // The last line overlaps the others: nothing is stored twice.
  jar.SetFileSpec({work + "0", work + "META-INF/MANIFEST.MF", work + "1",
                   work + "2", work + "*"});
  // Four files and not eight: "*" finds again the four that were listed one by one.
  EXPECT_EQ(jar.Compress(), 4);
  ASSERT_TRUE(jar.Succeeded());

  ArchiveCheck after = ExpectToolsAccept(tmp / "b.jar", true);
  // A multiset, because the by_name map would hide an entry stored twice.
  std::multiset<std::string> names;
  for (const auto& e : after.entries) names.insert(e.raw_name);
  for (const char* n :
       {"0", "1", "2", "META-INF/MANIFEST.MF", "res/0", "res/1"})
    EXPECT_EQ(names.count(n), 1u) << n;
  EXPECT_EQ(names.count("3"), 0u);
  // The folder entries are compared just when the jar tool wrote them, hence the check on
  // `before`.
  for (const char* n : {"res/0", "res/1", "META-INF/", "res/"})
    if (before.by_name.count(n)) {
      EXPECT_EQ(after.by_name[n].span_hash, before.by_name[n].span_hash) << n;
    }
  EXPECT_EQ(Shell("unzip -p " + Quote(tmp / "b.jar") + " 0"), "new index");
  // Without DefaultDir the explorer mode refuses to run.
  jar.SetDefaultDir("");
  // DefaultDir is the base for the names in this mode, so without it there is nothing to make them
  // relative to. The run ends with 0 and an error code and does not raise.
  EXPECT_EQ(jar.Compress(), 0);
  EXPECT_EQ(jar.LastError(), kErrPropertyNotAssigned);
}

// The API of a one-pass save: exact deletions, new entries from memory and
// from files, the rest copied, one commit.
TEST(ZipUpdate, OnePassSaveFromBuffersAndFiles) {
  TempDir tmp;
  WriteFile(tmp / "src/0", "old");
  WriteFile(tmp / "src/1", "old one");
  WriteFile(tmp / "src/res/0", "keep");
  int s = 0;
  Shell("cd " + Quote(tmp / "src") + " && jar cf ../b.jar 0 1 res", &s);
  ASSERT_EQ(s, 0);
  ArchiveCheck before = CheckWithPython(tmp / "b.jar");
  WriteFile(tmp / "manifest", "Manifest-Version: 1.0\r\n\r\n");

  TJar jar;
  TZipUpdate update(jar);
  ASSERT_TRUE(update.Open(tmp / "b.jar"));
  EXPECT_FALSE(update.IsNew());
  // Delete returns how many entries it marked. "res/1" does not exist here, but "res/0" must
  // survive the replacement of "0" below.
  EXPECT_EQ(update.Delete("1"), 1);
  // Kept in a variable that lives past Commit, as it is passed on as a pointer and a length.
  const std::string index = "new index";
  update.AddBuffer(
      "0", {reinterpret_cast<const uint8_t*>(index.data()), index.size()},
      kDosDateTimeZero);
  update.AddFile("META-INF\\MANIFEST.MF", tmp / "manifest");
  const std::string before_bytes = ReadFile(tmp / "b.jar");
  EXPECT_EQ(ReadFile(tmp / "b.jar"), before_bytes);  // nothing until commit
  TZipCommitResult r = update.Commit();
  EXPECT_TRUE(r.Complete());
  // The buffer and the file. The replaced entries are counted under `deleted`, next to the one
  // deleted by name.
  EXPECT_EQ(r.added, 2);
  EXPECT_EQ(r.deleted, 3);  // "1", the old "0" and the old manifest
  ArchiveCheck after = ExpectToolsAccept(tmp / "b.jar", true);
  EXPECT_EQ(after.by_name["res/0"].span_hash,
            before.by_name["res/0"].span_hash);
  EXPECT_EQ(after.by_name.count("1"), 0u);
  EXPECT_EQ(Shell("unzip -p " + Quote(tmp / "b.jar") + " 0"), index);
  EXPECT_TRUE(test::TempLeftovers(tmp.Path()).empty());
}

// Name lookups walk the entries at first and use a table of every name once
// enough were made: both must find the same entries, renamed ones under
// their new names, folded as Delete compares.
TEST(ZipUpdate, LookupsAgreeBeforeAndAfterTheNameTable) {
  TempDir tmp;
  int s = 0;
  Shell("cd " + Quote(tmp.Path()) +
            " && python3 -c \"import zipfile\n"
            "z=zipfile.ZipFile('m.zip','w')\n"
            "for i in range(40): z.writestr('Dir/Name%02d' % i, 'old %d' % i)\n"
            "z.close()\"",
        &s);
  ASSERT_EQ(s, 0);
  TZip zip;
  TZipUpdate update(zip);
  ASSERT_TRUE(update.Open(tmp / "m.zip"));
  // Walked: a rename, then lookups of the old and the new name.
  const int renamed = update.FindEntry("dir\\name00");
  // FindEntry gives an index into the entries, or -1 when no live entry has the name.
  ASSERT_GE(renamed, 0);
  ASSERT_TRUE(update.RenameEntry(renamed, "Moved/Zero"));
  EXPECT_EQ(update.FindEntry("Dir/Name00"), -1);
  // The rename changes the name and not the index, so the value found before is still good.
  EXPECT_EQ(update.FindEntry("MOVED/ZERO"), renamed);
  // Enough lookups that the later ones go through the table.
  for (int i = 1; i <= 20; ++i) {
    // Ten characters and the closing zero fit with room to spare.
    char name[16];
    std::snprintf(name, sizeof name, "DIR/NAME%02d", i);
    EXPECT_EQ(update.Delete(name), 1) << name;
    // An entry already marked as deleted is not found again, so the second call counts nothing.
    EXPECT_EQ(update.Delete(name), 0) << name;
  }
  EXPECT_EQ(update.FindEntry("moved/zero"), renamed);
  EXPECT_EQ(update.FindEntry("Dir/Name00"), -1);
  EXPECT_EQ(update.FindEntry("Dir/Name05"), -1);  // deleted
  // This rename comes after the many lookups above, so the table has to drop the old name and
  // learn the new one.
  ASSERT_TRUE(update.RenameEntry(update.FindEntry("Dir/Name30"), "Thirty"));
  EXPECT_EQ(update.FindEntry("Dir/Name30"), -1);
  const std::string text = "new";
  // Replaces "Dir/Name39", since names are compared without case, but is stored in the spelling
  // given here.
  update.AddBuffer("dir/name39",
                   {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                   kDosDateTimeZero);
  TZipCommitResult r = update.Commit();
  EXPECT_TRUE(r.Complete());
  // Twenty from the loop and the replaced "Dir/Name39".
  EXPECT_EQ(r.deleted, 21);
  std::set<std::string> names;
  // The loop's reference to a member of the returned temporary keeps the whole ArchiveCheck alive
  // until the loop ends.
  for (const auto& e : CheckWithPython(tmp / "m.zip").entries)
    names.insert(e.raw_name);
  // 40 entries less 21 deleted plus 1 added; the two renames do not change the number.
  EXPECT_EQ(names.size(), 20u);
  EXPECT_TRUE(names.count("Moved/Zero") && names.count("Thirty") &&
              names.count("dir/name39") && names.count("Dir/Name21"));
  EXPECT_FALSE(names.count("Dir/Name39") || names.count("Dir/Name30") ||
               names.count("Dir/Name20"));
  // The renamed entry kept its contents.
  EXPECT_EQ(Shell("unzip -p " + Quote(tmp / "m.zip") + " Moved/Zero"), "old 0");
}

// Each row gives a storing mode, a full path, the root of its FileSpec and the name expected in
// the archive. A path that is not under the base folder falls back to the full path without its
// leading slash: "/data/Book/a.txt" does not lie under "/data/book/", as case counts here, and
// becomes "data/Book/a.txt".
TEST(ZipWriter, StoredNamesAreNeverAbsoluteNorClimbOut) {
  TZip zip;
  // Used by the explorer mode, which ignores the root: a file found under "/data/book/META-INF/"
  // still keeps "META-INF/" in its name. The relative mode would have dropped it.
  zip.SetDefaultDir("/data/book/");
  struct Case {
    TStoredDirNames mode;
    const char* full;
    const char* root;
    const char* stored;
  } cases[] = {
      {sdNone, "/data/book/sub/a.txt", "/data/book/", "a.txt"},
      {sdAbsolute, "/data/book/sub/a.txt", "/data/book/",
       "data/book/sub/a.txt"},
      {sdAbsoluteNoDrv, "/data/a.txt", "/data/", "data/a.txt"},
      {sdAbsoluteNoRoot, "/data/a.txt", "/data/", "data/a.txt"},
      {sdRelative, "/data/book/sub/a.txt", "/data/book/", "sub/a.txt"},
      {sdRelative, "/data/Book/a.txt", "/data/book/", "data/Book/a.txt"},
      {sdRelativeStoreStart, "/data/book/sub/a.txt", "/data/book/",
       "book/sub/a.txt"},
      {sdExplorer_UserDefineDefaultDir, "/data/book/META-INF/MANIFEST.MF",
       "/data/book/META-INF/", "META-INF/MANIFEST.MF"},
      {sdExplorer_UserDefineDefaultDir, "/other/x", "/other/", "other/x"},
      {sdRelative, "/a/../../b/./c", "/zzz/", "b/c"},
  };
  for (const Case& k : cases) {
    zip.SetStoredDirNames(k.mode);
    // The path is normalised first. In "/a/../../b/./c" the first ".." removes "a", the second has
    // nothing left to remove at the root, and "." drops out, which leaves "/b/c" and the stored
    // name "b/c".
    EXPECT_EQ(zip.StoredName(NormalizePath(k.full), k.root), k.stored)
        << k.full;
  }
  // SafeStoredName drops leading ".." parts by itself, so a name given directly, without
  // NormalizePath, cannot climb out either. Backslashes are treated as separators before the parts
  // are looked at.
  EXPECT_EQ(SafeStoredName("../../etc/passwd"), "etc/passwd");
  EXPECT_EQ(SafeStoredName("\\abs\\.\\x"), "abs/x");

  // A FileSpec reaching a parent folder stores no "..".
  TempDir tmp;
  WriteFile(tmp / "up.txt", "up");
  std::filesystem::create_directories(tmp / "cwd");
  // The working folder belongs to the whole process. It is put back right after the run, before
  // any assertion can end the test early and leave the later tests in a folder that is about to
  // go.
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(tmp / "cwd");
  zip.SetStoredDirNames(sdAbsolute);
  zip.SetArchiveFile(tmp / "p.zip");
  zip.SetFileSpec({"../*.txt"});
  zip.Compress();
  std::filesystem::current_path(old);
  ArchiveCheck c = CheckWithPython(tmp / "p.zip");
  ASSERT_EQ(c.entries.size(), 1u);
  // The spec is relative and starts with "..", so the name has to be resolved before it is stored,
  // and then lose its leading slash.
  EXPECT_EQ(c.entries[0].raw_name.find(".."), std::string::npos);
  EXPECT_NE(c.entries[0].raw_name[0], '/');
}

TEST(ZipWriter, MakeDefaultDirHasNoLengthLimitAndComparesExactly) {
  TZip zip;
  // 441 characters, well beyond the 260 of the classic Windows path limit.
  const std::string deep = "/" + Repeat("very-long-folder-name/", 20);
  zip.SetFileSpec({deep + "a/x.txt", deep + "a/b/y.txt"});
  // The longest folder that both files share, with its closing slash.
  EXPECT_EQ(zip.MakeDefaultDir(), deep + "a/");
  // "Books" and "books" are two folders, so the shared part ends one level higher.
  zip.SetFileSpec({"/data/Books/x", "/data/books/y"});
  EXPECT_EQ(zip.MakeDefaultDir(), "/data/");
}

TEST(ZipWriter, SettersKeepTheirRules) {
  TZip zip;
  // A tar method is no choice for a zip entry, and the property reads cmDeflate afterwards.
  // cmStore below is accepted as it is.
  zip.SetCompressMethod(cmTarGzip);
  EXPECT_EQ(zip.CompressMethod(), cmDeflate);
  zip.SetCompressMethod(cmStore);
  EXPECT_EQ(zip.CompressMethod(), cmStore);
  zip.SetArchiveFile("/tmp/x.zip");
  // The extension is cut to three letters and gets a dot, "jarfile" giving ".jar". The archive
  // name set before follows the change.
  zip.SetDefaultExt("jarfile");
  EXPECT_EQ(zip.DefaultExt(), ".jar");
  EXPECT_EQ(zip.ArchiveFile(), "/tmp/x.jar");
  // An empty extension brings back the component's own default.
  zip.SetDefaultExt("");
  EXPECT_EQ(zip.DefaultExt(), ".ZIP");
  // The temporary-folder question defaults to "not created".
  zip.SetTempDir("/nonexistent-folder-for-test");
  // The folder does not exist and no handler agrees to make it, so the setter falls back to the
  // system's folder and creates nothing.
  EXPECT_EQ(zip.TempDir(), SystemTempDir());
  EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder-for-test"));
}

// "book" itself does not exist, but "book.JAR" does. If existence were tested before the extension
// is added, the archive would count as new and the delete run would find nothing to do.
TEST(ZipWriter, IsNewArchiveIsDecidedOnTheFinalName) {
  TempDir tmp;
  WriteFile(tmp / "in/a", "a");
  {
    // A component of its own in a block of its own, so the second one starts with default settings
    // and no knowledge of the first run.
    TJar jar;
    jar.SetArchiveFile(tmp / "book.JAR");
    jar.SetFileSpec({tmp / "in/a"});
    jar.Compress();
  }
  TJar jar;
  jar.SetArchiveFile(tmp / "book");  // gets .JAR
  jar.SetSwitch(swDelete);
  jar.SetFileSpec({"a"});
  EXPECT_EQ(jar.Compress(), 1);
  EXPECT_FALSE(jar.IsNewArchive());
  EXPECT_TRUE(jar.Succeeded());
}

}  // namespace
}  // namespace qs

namespace qs {
namespace {

// Makes the same archive twice with one password. Each copy must open with that password in unzip
// and in Python and fail with another, and the enciphered starts of the two must differ.
TEST(ZipWriter, PasswordEnciphersEntriesThatPeersOpenOnlyWithIt) {
  TempDir tmp;
  WriteFile(tmp / "in/text.txt", Repeat("secret text ", 3000));
  WriteFile(tmp / "in/small.txt", "tiny");
  WriteFile(tmp / "in/random.bin", test::RandomBytes(200000, 3));
  WriteFile(tmp / "in/empty.txt", "");
  std::string headers[2];
  for (int run = 0; run < 2; ++run) {
    const std::string archive = tmp / ("s" + std::to_string(run) + ".zip");
    TZip zip;
    zip.SetPassword("pa55");
    zip.SetArchiveFile(archive);
    zip.SetFileSpec({tmp / "in/*"});
    zip.Compress();
    ASSERT_TRUE(zip.Succeeded());
    int s = 0;
    Shell("unzip -tqq -P pa55 " + Quote(archive), &s);
    EXPECT_EQ(s, 0);
    // A wrong password can pass the short check in the encryption header by chance, but then the
    // data fails its CRC, so a test of the whole archive still ends with an error.
    Shell("unzip -tqq -P wrong " + Quote(archive) + " >/dev/null 2>&1", &s);
    EXPECT_NE(s, 0);
    std::string out = Shell(
        "python3 -c \"import zipfile,sys\n"
        "z=zipfile.ZipFile(sys.argv[1]); z.setpassword(b'pa55')\n"
        "print(z.testzip(), all(i.flag_bits & 1 for i in z.infolist()),"
        " z.read('text.txt')==open(sys.argv[2],'rb').read())\" " +
        Quote(archive) + " " + Quote(tmp / "in/text.txt") + " 2>&1");
    // In order: no bad entry, flag bit 0 (encrypted) set on each entry including the empty file,
    // and the text equal to its source.
    EXPECT_EQ(out, "None True True\n");
    // The 12 header bytes of the first entry (after its 30-byte header and
    // name) come from the system's random source: two runs differ.
    std::string bytes = ReadFile(archive);
    // The name length is a little-endian 16-bit value at offset 26 of the local header, and the
    // first entry starts at offset 0. The casts to uint8_t keep a byte above 127 from being
    // sign-extended.
    uint16_t name_length =
        uint16_t(uint8_t(bytes[26]) | uint8_t(bytes[27]) << 8);
    // Ten of the twelve bytes are compared; the end of the header serves to check the password.
    headers[run] = bytes.substr(30 + name_length, 10);
  }
  // Password and files are the same in both runs, so equal bytes would mean that the random part
  // was not random.
  EXPECT_NE(headers[0], headers[1]);
}

}  // namespace
}  // namespace qs

namespace qs {
namespace {

// With the option on, a folder that holds no file gets an entry ending in a slash, and so does the
// folder above it: "empty/" contains just "inner" and both are stored. "full/" gets none, as the
// path of its file already implies it.
TEST(ZipWriter, EmptyFoldersBecomeEntriesOnlyWhenAsked) {
  TempDir tmp;
  WriteFile(tmp / "in/full/x.txt", "x");
  std::filesystem::create_directories(tmp / "in/empty/inner");
  for (bool store_dirs : {false, true}) {
    const std::string archive = tmp / (store_dirs ? "d1.zip" : "d0.zip");
    TZip zip;
    zip.SetStoreEmptySubDirs(store_dirs);
    zip.SetArchiveFile(archive);
    zip.SetFileSpec({tmp / "in/*"});
    zip.Compress();
    ASSERT_TRUE(zip.Succeeded());
    ArchiveCheck c = CheckWithPython(archive);
    EXPECT_TRUE(c.ok);
    std::set<std::string> names;
    for (const auto& e : c.entries) names.insert(e.raw_name);
    if (store_dirs)
      EXPECT_EQ(names, (std::set<std::string>{"full/x.txt", "empty/",
                                              "empty/inner/"}));
    else
      EXPECT_EQ(names, (std::set<std::string>{"full/x.txt"}));
  }
}

// The last extension alone decides, without regard to case: "b.JPG" matches "jpg", while
// "e.zip.txt" counts as "txt" and "d" has no extension to match. The entries of the list are
// written without a dot.
TEST(ZipWriter, FilesOfExcludedExtensionsAreSkippedAndTold) {
  TempDir tmp;
  for (const char* name : {"a.txt", "b.JPG", "c.zip", "d", "e.zip.txt"})
    WriteFile(tmp / (std::string("in/") + name), name);
  TZip zip;
  zip.ExtensionExclusionList() = {"jpg", "zip"};
  std::set<std::string> told;
  // The event passes a path, so it is cut down to the file name before it is compared.
  zip.OnExcludeFile = [&](TZipCommon*, const std::string& path) {
    told.insert(std::filesystem::path(path).filename().string());
  };
  zip.SetArchiveFile(tmp / "x.zip");
  zip.SetFileSpec({tmp / "in/*"});
  zip.Compress();
  ASSERT_TRUE(zip.Succeeded());
  EXPECT_EQ(told, (std::set<std::string>{"b.JPG", "c.zip"}));
  ArchiveCheck c = CheckWithPython(tmp / "x.zip");
  EXPECT_TRUE(c.ok);
  std::set<std::string> names;
  for (const auto& e : c.entries) names.insert(e.raw_name);
  EXPECT_EQ(names, (std::set<std::string>{"a.txt", "d", "e.zip.txt"}));
  // An emptied list skips nothing.
  zip.ClearList();
  // ClearList empties the exclusions but leaves FileSpec as it was: the next run is given a new
  // archive name and no files, and still stores all five.
  EXPECT_TRUE(zip.ExtensionExclusionList().empty());
  // Emptied so that the names of the first run cannot be taken for events of the second.
  told.clear();
  zip.SetArchiveFile(tmp / "y.zip");
  zip.Compress();
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(CheckWithPython(tmp / "y.zip").entries.size(), 5u);
  // Nothing else about the component's type or comment to report.
  EXPECT_EQ(zip.GetComment(), "");
  // True when the component's own type, here atZip, is among those given.
  EXPECT_TRUE(zip.IsTypeInSet({atJar, atZip}));
  EXPECT_FALSE(zip.IsTypeInSet({atJar, atTar}));
}

}  // namespace
}  // namespace qs

namespace qs {
namespace {

// Opens one archive and commits to another path, so the old file serves purely as the source of
// the copied entries. The listing run at the end then works on that untouched file.
TEST(ZipUpdate, WritesToAnotherDestinationAndLeavesTheSourceAlone) {
  TempDir tmp;
  WriteFile(tmp / "in/0", "zero");
  WriteFile(tmp / "in/1", "one");
  TJar jar;
  jar.SetArchiveFile(tmp / "a.jar");
  jar.SetFileSpec({tmp / "in/*"});
  jar.Compress();
  const std::string source = ReadFile(tmp / "a.jar");
  TZipUpdate update(jar);
  ASSERT_TRUE(update.Open(tmp / "a.jar"));
  // Without this Commit would replace the archive that was opened.
  update.SetDestination(tmp / "b.jar");
  update.Delete("0");
  ASSERT_TRUE(update.Commit().Complete());
  EXPECT_EQ(ReadFile(tmp / "a.jar"), source);
  ArchiveCheck c = CheckWithPython(tmp / "b.jar");
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(c.entries.size(), 1u);
  EXPECT_EQ(c.entries[0].raw_name, "1");

  // The listing run reports every entry through OnRead.
  std::vector<int> seen;
  jar.SetSwitch(swRead);
  // The number passed counts from 1. Two are expected because the component still points at a.jar,
  // where the deletion did not happen.
  jar.OnRead = [&](TZipCommon*, int, int file_num) {
    seen.push_back(file_num);
  };
  jar.Compress();
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace qs

namespace qs {
namespace {

// A move run deletes its sources after the commit; with doAllowUndo (the
// default) they go to the trash, where the user can restore them.
TEST(ZipWriter, MovedSourcesGoToTheTrash) {
  TempDir tmp;
  WriteFile(tmp / "in/a.txt", "a");
  const char* old = getenv("XDG_DATA_HOME");
  // Copied at once, since the pointer from getenv may no longer be valid after setenv changes the
  // variable.
  const std::string saved = old ? old : "";
  // The desktop trash lies under this folder, so the test fills a trash of its own and leaves the
  // user's alone.
  setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
  TZip zip;
  zip.SetSwitch(swMove);
  zip.SetArchiveFile(tmp / "m.zip");
  zip.SetFileSpec({tmp / "in/a.txt"});
  zip.Compress();
  // A variable that was not set before is removed again and not set to an empty value. This is
  // done before the checks, so no later test inherits the folder.
  if (old)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  EXPECT_TRUE(zip.Succeeded());
  EXPECT_FALSE(std::filesystem::exists(tmp / "in/a.txt"));
  // Trashed files keep their name under Trash/files, as the freedesktop trash layout has it.
  EXPECT_EQ(ReadFile(tmp / "data/Trash/files/a.txt"), "a");
  EXPECT_EQ(Shell("unzip -p " + Quote(tmp / "m.zip") + " a.txt"), "a");
}

}  // namespace
}  // namespace qs

namespace qs {
namespace {

// Cuts out one entry as it lies in the file: local header, name, extra field and packed data. A
// data descriptor after the data would not be included.
std::string EntrySpan(const std::string& bytes, const TZipOldEntry& e) {
  const size_t at = size_t(e.local_offset);
  return bytes.substr(at, kLocalHeaderSize + e.raw_name.size() +
                              e.extra.size() + size_t(e.packed_size));
}

// Headers and names enciphered with the header keys: the engine's own
// reader opens the archive with the password, the header-key block checks
// the password without holding its keys, and an update keeps the
// enciphered entries as they are.
TEST(ZipWriter, EncryptedHeadersAreReadBackAndKeptOnUpdate) {
  TempDir tmp;
  const std::string secret = Repeat("secret text ", 3000);
  WriteFile(tmp / "in/中文.txt", secret);
  WriteFile(tmp / "in/bee.txt", "bee");
  const std::string archive = tmp / "e.zip";
  TZip zip;
  zip.SetEncryptHeaders(true);
  zip.SetPassword("pa55");
  zip.SetArchiveFile(archive);
  zip.SetFileSpec({tmp / "in/*"});
  EXPECT_EQ(zip.Compress(), 2);
  ASSERT_TRUE(zip.Succeeded());
  const std::string bytes = ReadFile(archive);
  // Counts how often a byte string occurs, moving on by one byte after each hit so that
  // overlapping ones count too.
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t p = bytes.find(what); p != std::string::npos;
         p = bytes.find(what, p + 1))
      ++n;
    return n;
  };
  // Neither the readable name nor the usual record signatures may appear. Enciphered local and
  // central records start with "PL" where plain ones start with "PK", and there is one of each per
  // entry.
  EXPECT_EQ(count("bee.txt"), 0u);
  EXPECT_EQ(count("PK\x03\x04"), 0u);
  EXPECT_EQ(count("PK\x01\x02"), 0u);
  EXPECT_EQ(count("PL\x03\x04"), 2u);
  EXPECT_EQ(count("PL\x01\x02"), 2u);
  ASSERT_GE(bytes.size(), 22u);
  EXPECT_EQ(bytes.substr(bytes.size() - 22, 4), "PK\x05\x06");  // plain end

  const std::string qsarc = Quote(test::Qsarc());
  int s = 0;
  Shell(qsarc + " t " + Quote(archive) + " -P pa55", &s);
  EXPECT_EQ(s, 0);
  EXPECT_TRUE(Shell(qsarc + " x " + Quote(archive) + " " + Quote("中文.txt") +
                    " -P pa55") == secret);

  // The block stands before the central directory.
  const uint32_t cd =
      GetU32(reinterpret_cast<const uint8_t*>(bytes.data() + bytes.size() - 6));
  // The end record closes with the four-byte offset of the central directory and the two-byte
  // comment length, so the offset lies 6 bytes from the end when there is no comment. The block
  // takes the 16 bytes before that offset, which must exist before they are copied.
  ASSERT_GE(cd, 16u);
  THeaderKeyBlock block;
  std::memcpy(block.data(), bytes.data() + cd - 16, 16);
  EXPECT_TRUE(CheckHeaderKeyBlock(block, "pa55"));
  EXPECT_FALSE(CheckHeaderKeyBlock(block, "pa56"));
  EXPECT_FALSE(CheckHeaderKeyBlock(block, ""));
  TZipCrypt keys;
  keys.InitKeys("pa55");
  uint8_t key_bytes[12];
  // The cipher's state after the password is three 32-bit keys, laid out here as the 12 bytes they
  // would take in the block.
  for (int i = 0; i < 3; ++i) PutU32(key_bytes + 4 * i, keys.GetKeys()[i]);
  // DecryptBuffer works in place, so it gets a copy.
  THeaderKeyBlock plain = block;
  TZipCrypt header;
  // HeaderKeys takes no password: headers are enciphered with keys of their own, apart from those
  // that protect the data.
  header.SetKeys(HeaderKeys());
  header.DecryptBuffer(plain);
  // After deciphering, the first four bytes are the marker and the other twelve depend on the
  // password without being its keys.
  EXPECT_EQ(GetU32(plain.data()), kHeaderKeyBlockMarker);
  EXPECT_NE(std::memcmp(plain.data() + 4, key_bytes, 12), 0);

  // An update without EncryptHeaders: the kept entry's enciphered records
  // are copied byte for byte, the new entry is plain.
  std::string kept_span;
  {
    // (An update holds the archive until it ends.)
    TZipUpdate before(zip);
    ASSERT_TRUE(before.Open(archive));
    const int kept = before.FindEntry("中文.txt");
    ASSERT_GE(kept, 0);
    EXPECT_TRUE(before.Entries()[size_t(kept)].encrypted_headers);
    // Taken as a string of its own, so it outlives the update and its entries.
    kept_span = EntrySpan(bytes, before.Entries()[size_t(kept)]);
  }
  // This component has neither the password nor EncryptHeaders, yet it must find "bee.txt" among
  // enciphered names and copy the other entry without opening its data.
  TZip upd;
  upd.SetArchiveFile(archive);
  upd.SetSwitch(swDelete);
  upd.SetFileSpec({"bee.txt"});
  EXPECT_EQ(upd.Compress(), 1);
  WriteFile(tmp / "more/plain.txt", "plain");
  upd.SetSwitch(swAdd);
  upd.SetFileSpec({tmp / "more/plain.txt"});
  EXPECT_EQ(upd.Compress(), 1);
  ASSERT_TRUE(upd.Succeeded());
  const std::string updated = ReadFile(archive);
  TZipUpdate after(upd);
  ASSERT_TRUE(after.Open(archive));
  ASSERT_EQ(after.Entries().size(), 2u);
  // Looked up afresh, as the deletion may have changed the index.
  const int moved = after.FindEntry("中文.txt");
  ASSERT_GE(moved, 0);
  // The entry now lies at another offset, but its bytes must be the same.
  EXPECT_TRUE(EntrySpan(updated, after.Entries()[size_t(moved)]) == kept_span);
  const int added = after.FindEntry("plain.txt");
  ASSERT_GE(added, 0);
  EXPECT_FALSE(after.Entries()[size_t(added)].encrypted_headers);
  // The archive now mixes enciphered and plain records, and the reader has to take both in one
  // pass.
  Shell(qsarc + " t " + Quote(archive) + " -P pa55", &s);
  EXPECT_EQ(s, 0);
  // The new entry was written without a password and so opens without one.
  EXPECT_EQ(Shell(qsarc + " x " + Quote(archive) + " plain.txt"), "plain");
}

}  // namespace
}  // namespace qs

namespace qs {
namespace {

// The host's renames: an old entry that a file would replace moves aside
// when the host declines the replace and names it anew; a new file gets the
// stored name the host gives. Nothing is lost either way: an old entry
// stays whenever nothing takes its place.
TEST(ZipWriter, HostRenamesKeepTheOldEntriesAndTheNewFiles) {
  TempDir tmp;
  WriteFile(tmp / "old/0", "old index");
  WriteFile(tmp / "old/res/a.txt", Repeat("old a ", 1000));
  int s = 0;
  Shell("cd " + Quote(tmp / "old") + " && zip -qr ../a.zip .", &s);
  ASSERT_EQ(s, 0);
  const std::string archive = tmp / "a.zip";
  ArchiveCheck before = CheckWithPython(archive);
  WriteFile(tmp / "new/0", "new index");
  WriteFile(tmp / "new/res/a.txt", "new a");
  WriteFile(tmp / "new/b.txt", "bee");
  WriteFile(tmp / "new/c.txt", "sea");

  TZip zip;
  zip.SetArchiveFile(archive);
  zip.SetFileSpec({tmp / "new/*"});
  // Declining does not drop the new file yet: OnRenameDupeFile is asked next what to do with the
  // old entry.
  zip.OnReplaceFile = [](TZipCommon*, const std::string&, const std::string&,
                         TDateTime, TDateTime, int64_t, int64_t, int, int,
                         bool& replace) { replace = false; };
  std::set<std::string> asked;
  zip.OnRenameDupeFile = [&](TZipCommon*, const std::string& name,
                             std::string& new_name, bool& rename) {
    asked.insert(name);
    // The old "0" moves to a folder of another name, which frees "0" for the new file. For
    // "res/a.txt" the rename is refused, so the old entry stays and the new file is left out.
    if (name == "0") new_name = "旧的/0";
    if (name == "res/a.txt") rename = false;
  };
  int questions = 0;
  zip.OnRenameFile = [&](TZipCommon*, const std::string& name,
                         std::string& new_name) {
    ++questions;
    if (name == "b.txt") new_name = "bee.txt";
    if (name == "c.txt") new_name = "0";  // taken, and insisted on
  };
  // "0", "b.txt" and "c.txt" are stored. "res/a.txt" is not, which is no failure of the run.
  EXPECT_EQ(zip.Compress(), 3);
  EXPECT_TRUE(zip.Succeeded());
  EXPECT_EQ(asked, (std::set<std::string>{"0", "res/a.txt"}));
  // The handler gives the same taken name for "c.txt" each time it is asked. The writer has to
  // stop asking at some point and keep the file's own name, or the run would never end.
  EXPECT_LT(questions, 10);
  ArchiveCheck after = test::ExpectToolsAccept(archive);
  std::set<std::string> names;
  for (const auto& e : after.entries) names.insert(e.raw_name);
  const std::string moved = "旧的/0";
  EXPECT_EQ(names, (std::set<std::string>{moved, "0", "res/", "res/a.txt",
                                          "bee.txt", "c.txt"}));
  // The new name is not ASCII, so the rename also has to set the UTF-8 flag that the old entry
  // lacked.
  EXPECT_EQ(after.by_name[moved].flags & 0x800, 0x800);
  // The CRC and not the span is compared, since the renamed entry has a new name in its header;
  // the contents are the same.
  EXPECT_EQ(after.by_name[moved].crc, before.by_name["0"].crc);
  EXPECT_EQ(Shell("unzip -p " + Quote(archive) + " 0"), "new index");
  EXPECT_EQ(after.by_name["res/a.txt"].span_hash,
            before.by_name["res/a.txt"].span_hash);
  EXPECT_EQ(Shell(Quote(test::Qsarc()) + " x " + Quote(archive) + " " +
                  Quote("旧的/0")),
            "old index");

  // A file the host skips (OnBegin) or stores under another name replaces
  // nothing: the old entries of its name stay.
  WriteFile(tmp / "again/0", "skipped index");
  WriteFile(tmp / "again/res/a.txt", "renamed a");
  TZip other;
  other.SetArchiveFile(archive);
  other.SetFileSpec({tmp / "again/*"});
  // Setting `go` to false skips the file. The old "0" must then stay, although a file of that name
  // was found.
  other.OnBegin = [](TZipCommon*, const std::string& file, int, bool& go) {
    go = file.find("again/0") == std::string::npos;
  };
  // The name is given without a folder, and the entry ends up as "res/a2.txt": the file keeps the
  // folder it would have been stored in.
  other.OnRenameFile = [](TZipCommon*, const std::string&,
                          std::string& new_name) { new_name = "a2.txt"; };
  // One file is stored, under its new name; the other was skipped by the host.
  EXPECT_EQ(other.Compress(), 1);
  EXPECT_TRUE(other.Succeeded());
  ArchiveCheck last = test::ExpectToolsAccept(archive);
  EXPECT_EQ(Shell("unzip -p " + Quote(archive) + " 0"), "new index");
  EXPECT_EQ(last.by_name["res/a.txt"].span_hash,
            before.by_name["res/a.txt"].span_hash);
  EXPECT_EQ(Shell("unzip -p " + Quote(archive) + " res/a2.txt"), "renamed a");
}

}  // namespace
}  // namespace qs
