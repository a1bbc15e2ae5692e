// Small units of the engine: helpers, messages, clock, cipher, masks.
#include <gtest/gtest.h>

#include "archive/FileScan.h"
#include "archive/UnBase.h"
#include "archive/ZipBase.h"
#include "archive/ZipCrypt.h"
#include "archive/ZipGlobals.h"
#include "archive/ZipMessages.h"
#include "archive/ZipTimer.h"

namespace qs {
namespace {

TEST(ZipGlobals, DosDates) {
  TDateTime d;
  EXPECT_TRUE(TryEncodeDosDate(2000, 2, 29, &d));
  EXPECT_FALSE(TryEncodeDosDate(1900, 2, 29, &d));
  EXPECT_FALSE(TryEncodeDosDate(2001, 13, 1, &d));
  EXPECT_TRUE(TryEncodeDosDate(1899, 12, 30, &d));
  EXPECT_EQ(d, 0.0);
  TryEncodeDosDate(1980, 1, 1, &d);
  const double zero = d + 60.0 / 86400.0;
  EXPECT_DOUBLE_EQ(DosDateTimeToDateTime(0), zero);
  // 2024-05-17 13:45:30
  uint32_t v =
      uint32_t(44) << 25 | 5u << 21 | 17u << 16 | 13u << 11 | 45u << 5 | 15u;
  TryEncodeDosDate(2024, 5, 17, &d);
  EXPECT_DOUBLE_EQ(DosDateTimeToDateTime(v),
                   d + (13 * 3600 + 45 * 60 + 30) / 86400.0);
  // Hours above 23 or minutes above 59 are invalid.
  EXPECT_FALSE(IsValidDosDateTime(uint32_t(44) << 25 | 5u << 21 | 17u << 16 |
                                  24u << 11));
  EXPECT_FALSE(
      IsValidDosDateTime(uint32_t(44) << 25 | 5u << 21 | 17u << 16 | 60u << 5));
  EXPECT_DOUBLE_EQ(DosDateTimeToDateTime(uint32_t(44) << 25 | 5u << 21 |
                                         17u << 16 | 24u << 11),
                   zero);
}

TEST(ZipGlobals, NumbersPathsAndNames) {
  EXPECT_EQ(Percent(5, 0), 0);
  EXPECT_EQ(Percent(3, 2), 100);
  EXPECT_EQ(Percent(1, 3), 33);
  EXPECT_EQ(SavedPercent(200, 50), 75);
  EXPECT_EQ(FilterAttributes(0x20 | 0x100 | 0x800 | 0x01), 0x21u);
  EXPECT_EQ(JoinPath("/a/b", "c"), JoinPath("/a/b/", "c"));
  EXPECT_EQ(JoinPath("", "c"), "");
  std::string text = "a,b,c";
  EXPECT_EQ(SplitFirst(text, ','), "a");
  EXPECT_EQ(text, "b,c");
  EXPECT_EQ(DeflateMethodName(6), "DeflateS");
  EXPECT_EQ(Deflate64MethodName(2), "Def-64X");
  // Names written by this engine: ASCII as it is, anything else UTF-8 with
  // flag bit 11.
  bool utf8 = true;
  EXPECT_EQ(PlatformNameToZip("a\\b.txt", &utf8), "a/b.txt");
  EXPECT_FALSE(utf8);
  EXPECT_EQ(PlatformNameToZip("中", &utf8), "中");
  EXPECT_TRUE(utf8);
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc16(0, check), 0xBB3D);
}

TEST(ZipMessages, ExactTexts) {
  // The messages a reading run can report, and the ends of the table.
  const std::pair<int, const char*> texts[] = {
      {25101, "64 bit hearder"},
      {25114, "Bad file header"},
      {25115, "Bad offset to local header"},
      {25136, "Error writing to file"},
      {25151, "File fails CRC check"},
      {25153, "Decompression error"},
      {25160, "Disk full"},
      {25192, "File not found"},
      {25235, "Error opening file"},
      {25236, "Error reading file or unexpected end of file"},
      {25237, "Error creating file"},
      {25244, "Invalid or unsupported archive type for this operation"},
      {25245, "Invalid file name"},
      {25254, "Out of memory while expanding memory stream"},
      {25255, "Uninitialized TMemoryStream object"},
      {25256, "Max file size exceeded"},
      {25259, "Header not found. File may be corrupt"},
      {25268, "Nothing to do"},
      {25270, "Required event not assigned"},
      {25326, "Unsupported compression method"},
      {25443, "User canceled"},
      {26517, "Invalid password"},
      {26899, "Directory does not exist... Create?"},
  };
  for (const auto& [id, text] : texts) EXPECT_EQ(ZipErrorText(id), text) << id;
  EXPECT_EQ(ZipErrorText(25105), "");
}

TEST(ZipCommon, ErrorPath) {
  TZipCommon c;
  // No handler: a report is silent but kept; a raise throws.
  c.ReportError("f", "x", "v", 25151);
  EXPECT_EQ(c.LastError(), 25151);
  EXPECT_THROW(c.RaiseError("f", "", "v", 25136), E_RAISE);
  try {
    c.RaiseError("f", "", "v", 25136);
  } catch (const E_RAISE& e) {
    EXPECT_EQ(e.Code(), 25136);
    EXPECT_STREQ(e.what(), "Error writing to file");
  }
  // A handler that sets Cancel suppresses the exception of that very call.
  std::vector<int> seen;
  c.OnError = [&](TZipCommon* self, const std::string&, const std::string&,
                  const std::string&, int code) {
    seen.push_back(code);
    if (code == 25136) self->SetCancel(true);
  };
  EXPECT_NO_THROW(c.RaiseError("f", "", "v", 25136));
  // SetCancel(true) reported 25443 once; with Cancel set the id becomes 25443.
  EXPECT_EQ(seen, (std::vector<int>{25136, 25443}));
  EXPECT_NO_THROW(c.RaiseError("f", "", "v", 25160));
  EXPECT_EQ(seen.back(), 25443);
  seen.clear();
  c.SetCancel(false);
  EXPECT_TRUE(seen.empty());
  // A handler that sets Cancel whatever it is told: reported once, no loop.
  c.OnError = [&](TZipCommon* self, const std::string&, const std::string&,
                  const std::string&, int code) {
    seen.push_back(code);
    self->SetCancel(true);
  };
  EXPECT_NO_THROW(c.RaiseError("f", "", "v", 25136));
  EXPECT_EQ(seen, (std::vector<int>{25136, 25443}));
}

TEST(ZipTimer, PausesAreTakenOut) {
  uint64_t now = 1000;
  TztvTimer t([&] { return now; });
  t.Stop();
  EXPECT_EQ(t.Elapsed(), 0.0f);
  t.Start();
  now += 1000;
  t.Pause();
  now += 2000;
  t.Resume();
  now += 2000;
  t.Stop();
  EXPECT_FLOAT_EQ(t.Elapsed(), 3.0f);
  // Stop without a new Start leaves the result alone.
  now += 5000;
  t.Stop();
  EXPECT_FLOAT_EQ(t.Elapsed(), 3.0f);
  // A clock that starts at 0 runs too (the clock is not tested for > 0).
  uint64_t zero_clock = 0;
  TztvTimer z([&] { return zero_clock; });
  z.Start();
  zero_clock = 1500;
  z.Stop();
  EXPECT_FLOAT_EQ(z.Elapsed(), 1.5f);
}

TEST(ZipCrypt, RoundTripAndHeaderCheck) {
  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  auto copy = data;
  TZipCrypt enc, dec;
  enc.InitKeys("pw");
  enc.EncryptBuffer(copy);
  EXPECT_NE(copy, data);
  dec.InitKeys("pw");
  dec.DecryptBuffer(copy);
  EXPECT_EQ(copy, data);

  TZipCrypt maker;
  const uint32_t crc = 0xA1B2C3D4;
  int failures_with_other = 0;
  for (int i = 0; i < 256; ++i) {
    auto header =
        maker.MakeEncryptionHeader("secret", crc, [i] { return i * 97; });
    TZipCrypt check;
    EXPECT_TRUE(check.CheckEncryptionHeader(header, 0, crc, "secret", 0));
    if (!check.CheckEncryptionHeader(header, 0, crc,
                                     "other" + std::to_string(i), 0))
      ++failures_with_other;
    EXPECT_FALSE(check.CheckEncryptionHeader(header, 0, crc, "", 0));
  }
  EXPECT_GE(failures_with_other, 245);
}

struct MaskCase {
  const char* mask;
  const char* name;
  bool match;
};

TEST(InternalMask, Table) {
  const MaskCase cases[] = {
      {"*.TXT", "readme.txt", true},  // case is ignored
      {"abc.", "abc", true},  // a mask ending in "." matches no extension
      {"*?", "", true},       // "?" after "*" adds nothing
      {"*", "", true},
      {"?", "", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
       false},
      {"中*", "中文", true},  // per character, not per byte
      {"?文", "中文", true},
      {"É*", "é", false},  // only ASCII letters fold
      {"*.jar", "book.JAR", true},
      {"0", "res/0", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TInternalMask::MatchMask(c.name, c.mask), c.match)
        << c.mask << " vs " << c.name;
  EXPECT_EQ(TInternalMask("a*b?").ItemCount(), 4);
  EXPECT_TRUE(TInternalMask("x.").DotFlag());
}

struct SelectCase {
  const char* mask;
  bool recurse;
  bool exact;
  const char* name;
  bool selected;
};

TEST(UnBase, EntrySelection) {
  const SelectCase cases[] = {
      // The exact-name rule holds whatever RecurseDirs says...
      {"0", false, false, "0", true},
      {"0", true, false, "0", true},
      // ...and with recursion a line without a folder also names the file
      // in any folder, which exact names never do.
      {"0", true, false, "res/0", true},
      {"0", false, false, "res/0", false},
      {"0", true, true, "res/0", false},
      {"*", true, true, "x", false},
      {"readme", true, true, "README", true},
      // "\\" in a line counts as "/"; case folds for ASCII only.
      {"META-INF\\MANIFEST.MF", false, false, "meta-inf/manifest.mf", true},
      {"META-INF\\MANIFEST.MF", true, true, "META-INF/MANIFEST.MF", true},
      {"É.txt", true, true, "é.txt", false},
      // Without recursion the folders must be equal.
      {"*.txt", false, false, "a/b.txt", false},
      {"a/*.txt", false, false, "A/b.TXT", true},
      {"*.txt", true, false, "a/b.TXT", true},
      // "*.*" also selects names without "." (retried with "." after both).
      {"*.*", true, false, "1", true},
      {"*.*", false, false, "META-INF/MANIFEST.MF", false},
      {"*.*", true, false, "META-INF/MANIFEST.MF", true},
  };
  for (const auto& c : cases) {
    TUnBase u;
    u.SetRecurseDirs(c.recurse);
    u.SetExactNames(c.exact);
    u.SetFileSpec({c.mask});
    EXPECT_EQ(u.IsSelected(c.name), c.selected)
        << c.mask << " vs " << c.name << (c.exact ? " exact" : "");
  }
  // A mask line without "." that fails is retried with "." after the name
  // and after the line, and the line keeps it.
  TUnBase u;
  u.SetFileSpec({"c?"});
  EXPECT_FALSE(u.IsSelected("ab"));
  EXPECT_EQ(u.FileSpec(), std::vector<std::string>{"c?."});
  EXPECT_TRUE(u.IsSelected("cd"));
  EXPECT_FALSE(u.IsSelected(""));
  // Exclusions win, and are told to the host.
  std::vector<std::string> excluded;
  u.OnExcludeFile = [&](TZipCommon*, const std::string& n) {
    excluded.push_back(n);
  };
  u.SetFileSpec({"*"});
  u.ExcludeSpec() = {"*.class"};
  EXPECT_FALSE(u.IsSelected("com/Main.class"));
  EXPECT_TRUE(u.IsSelected("com/Main.java"));
  EXPECT_EQ(excluded, std::vector<std::string>{"com/Main.class"});
}

}  // namespace
}  // namespace qs
