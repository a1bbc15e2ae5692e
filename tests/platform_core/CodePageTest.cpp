/*
 * Conversions between UTF-16 and CP936 or UTF-8 are checked from two sides: fixed byte strings pin
 * down chosen cases, bad input included, and a sweep compares the CP936 tables with iconv. The
 * length and fit queries are held to the same results as the encoder, since they must agree with
 * it. A long shuffled text then tests how neighbouring characters and ASCII runs behave together.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <random>

#include "platform/core/CodePage.h"

namespace qs {
namespace {

TEST(CodePage, Cp936RoundTripsChineseAndEuro) {
  const std::u16string text = u"中文 abc €";
  const std::string bytes = Utf16ToCp936(text);
  EXPECT_EQ(bytes, std::string("\xD6\xD0\xCE\xC4 abc \x80"));
  EXPECT_EQ(Cp936ToUtf16(bytes), text);
  // Ten bytes for eight units: two for each Chinese character, one for each of the rest, the euro
  // included.
  EXPECT_EQ(Cp936Length(text), bytes.size());
  EXPECT_TRUE(FitsCp936(text));
}

TEST(CodePage, Cp936BadInput) {
  EXPECT_EQ(Utf16ToCp936(u"한😀"), "???");  // a surrogate pair is two units
  EXPECT_FALSE(FitsCp936(u"a한"));
  // A real question mark fits, so finding "?" in the output doesn't prove that a character was
  // lost.
  EXPECT_TRUE(FitsCp936(u"a?"));
  EXPECT_EQ(Cp936Length(u"한😀a"), 4u);
  EXPECT_EQ(Utf16ToCp936(u"é"), "\xA8\xA6");
  EXPECT_EQ(Utf16ToCp936(std::u16string(1, u'\0')), std::string(1, '\0'));
  EXPECT_EQ(Cp936ToUtf16("\xFF"), u"\uFFFD");
  EXPECT_EQ(Cp936ToUtf16("a\xD6"), u"a\uFFFD");
  // 0x7F can't be a trail byte, so it isn't swallowed with the bad lead but decodes on its own.
  EXPECT_EQ(Cp936ToUtf16("\xD6\x7F"), u"\uFFFD\x7F");
  EXPECT_EQ(Cp936ToUtf16("\xA2\xE3"), u"\uFFFD\uFFFD");  // unmapped pair
  // Explicit lengths keep the NUL, which would otherwise end both strings early.
  EXPECT_EQ(Cp936ToUtf16(std::string("\x81\x00", 2)),
            std::u16string(u"\uFFFD\0", 2));
}

// glibc's iconv is the reference: every UTF-16 unit encodes as it does (or
// as "?" where it has no form), and every double-byte code decodes as it does.
TEST(CodePage, Cp936AgreesWithIconvEverywhere) {
  iconv_t enc = iconv_open("CP936", "UTF-16LE");
  iconv_t dec = iconv_open("UTF-16LE", "CP936");
  ASSERT_NE(enc, reinterpret_cast<iconv_t>(-1));
  ASSERT_NE(dec, reinterpret_cast<iconv_t>(-1));
  auto convert = [](iconv_t cd, std::string in) -> std::optional<std::string> {
    char out[16];
    char* ip = in.data();
    char* op = out;
    size_t il = in.size(), ol = sizeof out;
    // Resets the descriptor, so a failed conversion can't affect the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || il != 0)
      return std::nullopt;
    return std::string(out, size_t(op - out));
  };
  // Stops the sweep after ten differences, to keep a broken table's log short.
  int mismatches = 0;
  for (uint32_t u = 1; u < 0x10000 && mismatches < 10; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    // Low byte first, as UTF-16LE wants: U+4E2D goes in as 2D 4E.
    const std::optional<std::string> want =
        convert(enc, std::string{char(u & 0xFF), char(u >> 8)});
    const std::u16string unit(1, char16_t(u));
    const std::string got = Utf16ToCp936(unit);
    if (got != want.value_or("?")) {
      ADD_FAILURE() << std::hex << "U+" << u << " gives " << got.size()
                    << " bytes";
      ++mismatches;
    }
    EXPECT_EQ(FitsCp936(unit), want.has_value()) << std::hex << u;
  }
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      const std::string code{char(lead), char(trail)};
      const std::optional<std::string> want = convert(dec, code);
      const std::u16string got = Cp936ToUtf16(code);
      // Two bytes are one UTF-16 unit; other results count as unmapped.
      if (want && want->size() == 2) {
        ASSERT_EQ(got, std::u16string(1, char16_t(uint8_t((*want)[0]) |
                                                  uint8_t((*want)[1]) << 8)))
            << std::hex << lead << " " << trail;
      } else {
        // Compares the first unit alone, as the second byte may decode separately.
        ASSERT_EQ(got.front(), kReplacementChar) << std::hex << lead << trail;
      }
    }
  }
  iconv_close(enc);
  iconv_close(dec);
}

TEST(CodePage, Cp936RandomTextRoundTrips) {
  // Every mappable unit in random order, with ASCII between.
  std::vector<char16_t> mappable;
  // The encoder's own answer picks the units, so this tests consistency; the iconv sweep tests the
  // mapping itself.
  for (uint32_t u = 1; u < 0x10000; ++u)
    if (!(u >= 0xD800 && u <= 0xDFFF) &&
        FitsCp936(std::u16string(1, char16_t(u))))
      mappable.push_back(char16_t(u));
  // A fixed seed repeats the same random sequence on each run.
  std::mt19937 rng(7);
  std::shuffle(mappable.begin(), mappable.end(), rng);
  std::u16string text;
  for (char16_t u : mappable) {
    text += u;
    // Single bytes at random places shift the pairs between odd and even offsets.
    if (rng() % 4 == 0) text += char16_t('a' + rng() % 26);
    if (rng() % 500 == 0)
      text += u"a run of plain ASCII, long enough for the fast path";
  }
  const std::string bytes = Utf16ToCp936(text);
  EXPECT_EQ(bytes.size(), Cp936Length(text));
  EXPECT_EQ(Cp936ToUtf16(bytes), text);
}

TEST(CodePage, Utf8Standard) {
  // The comma can't continue the sequence, so the lead alone is replaced and the comma survives.
  EXPECT_EQ(Utf8ToUtf16("\xE4,b"), u"\uFFFD,b");
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"😀");
  EXPECT_EQ(Utf8ToUtf16("\xC0\x80"), u"\uFFFD\uFFFD");  // overlong
  // These bytes would spell the surrogate D83D, which UTF-8 forbids; each is replaced separately.
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\xBD"), u"\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(Utf16ToUtf8(u"😀é"), "\xF0\x9F\x98\x80\xC3\xA9");
  EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace qs
