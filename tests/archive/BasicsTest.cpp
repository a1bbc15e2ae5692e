// Small units of the engine: helpers, messages, clock, cipher, masks.
#include <gtest/gtest.h>

#include "archive/FileScan.h"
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
  // Names without the UTF-8 flag are code page 936.
  EXPECT_EQ(ZipNameToPlatform("\xD6\xD0\\x", false, true), "中/x");
  EXPECT_EQ(ZipNameToPlatform("中", true, true), "中");
  bool utf8 = true;
  EXPECT_EQ(PlatformNameToZip("中", true, &utf8), "\xD6\xD0");
  EXPECT_FALSE(utf8);
  EXPECT_EQ(PlatformNameToZip("한", true, &utf8), "한");
  EXPECT_TRUE(utf8);
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc16(0, check), 0xBB3D);
}

TEST(ZipMessages, ExactTexts) {
  EXPECT_EQ(ZipErrorText(25151), "File fails CRC check");
  EXPECT_EQ(ZipErrorText(25101), "64 bit hearder");
  EXPECT_EQ(ZipErrorText(25256), "Max file size exceeded");
  EXPECT_EQ(ZipErrorText(26899), "Directory does not exist... Create?");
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

}  // namespace
}  // namespace qs
