/*
 * Checks the formatting, date, comparison, conversion and file name routines against fixed
 * expected results. The two larger groups are tables whose rows pair an input with the wanted
 * text; the rest are single expectations. The routines are called directly, with no window or
 * fixture, and the expected date texts contain Chinese day and month names, so they depend on the
 * formats the library uses by default.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/framework/Exceptions.h"
#include "platform/framework/SysUtils.h"

namespace qs {
namespace {

TEST(Format, Table) {
  // The Format calls run while the table is being built, so a throw in a row ends the test before
  // any comparison. An explicit index also moves the place for the specifiers after it: in "%0:d
  // %1:s %0:d %s" the last one follows index 0 and takes argument 1, "x", leaving "y" unused.
  // Precision on %d counts digits without the sign, and on %s it counts characters, not bytes.
  struct Case {
    std::string got, want;
  } cases[] = {
      {Format("Column %d", {3}), "Column 3"},
      {Format("%s%.8d", {"Version:", 42}), "Version:00000042"},
      {Format("%.8d", {-42}), "-00000042"},
      {Format("%0:d %1:s %0:d %s", {7, "x", "y"}), "7 x 7 x"},
      {Format("%.0n", {1234567.0}), "1,234,567"},
      {Format("%.0n", {int64_t(1234567890123)}), "1,234,567,890,123"},
      {Format("%.0n", {999}), "999"},
      {Format("%.2n", {-1234.5}), "-1,234.50"},
      {Format("%n", {0.5}), "0.50"},
      {Format("%4.4x%4.4x", {0x804, 0x3A8}), "080403A8"},
      {Format("%.8X", {255}), "000000FF"},
      {Format("%x", {-1}), "FFFFFFFF"},
      {Format("[%5s][%-5s][%.2s]", {"ab", "ab", "\u4E66\u540D\u8868"}),
       "[   ab][ab   ][\u4E66\u540D]"},
      {Format("%*d|%-*d|", {4, 7, 3, 8}), "   7|8  |"},
      {Format("%s=%s", {std::u16string(u"\u4E66"), std::string("v")}),
       "\u4E66=v"},
      {Format("%d: %d, %d \u5B57\u8282", {1, 2, 3}), "1: 2, 3 \u5B57\u8282"},
      {Format("100%%", {}), "100%"},
      {Format("%.3f|%e|%g", {3.14159, 1000.0, 0.5}),
       "3.142|1.00000000000000E+003|0.5"},
      {Format("%u", {-1}), "4294967295"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // Mismatched or missing arguments, unknown types, a cut specifier.
  for (auto bad : {"%d", "%s", "%q", "%", "%5"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Format(bad, {}), EConvertError);
  }
  // Arguments are not converted to suit the specifier: text is refused for %d and a number for %s.
  // Index 3 fails because the one argument has index 0.
  EXPECT_THROW(Format("%d", {"text"}), EConvertError);
  EXPECT_THROW(Format("%s", {5}), EConvertError);
  EXPECT_THROW(Format("%3:d", {1}), EConvertError);
  EXPECT_EQ(WideFormat(u"\u4E66\u540D\uFF1A%s\r%s", {u"A", "B"}),
            u"\u4E66\u540D\uFF1AA\rB");
}

TEST(FormatDateTime, Table) {
  // A moment is the sum of a date and a time of day. This one has single-digit parts and 45
  // milliseconds, so padding shows up: "h" gives 9, "hh" gives 09 and "zzz" gives 045.
  TDateTime t = EncodeDate(2008, 3, 14) + EncodeTime(9, 5, 7, 45);
  TDateTime pm = EncodeDate(2026, 12, 1) + EncodeTime(21, 30, 0, 0);
  // What "mm" means depends on what precedes it: minutes after an hour, otherwise the month. An
  // am/pm mark turns the hour to the 12-hour clock, so 21:30 prints as 9:30 pm, and quoted parts
  // are copied as they stand. The "c" format leaves out the time when it is zero.
  struct Case {
    std::string_view format;
    TDateTime when;
    std::string want;
  } cases[] = {
      // "mm" right after "hh" is minutes even with ":" between.
      {"yyyy-mm-dd hh:mm;ss", t, "2008-03-14 09:05;07"},
      {"yyyy-mm-dd hh:nn:ss", t, "2008-03-14 09:05:07"},
      {"yy/m/d h:n:s.zzz", t, "08-3-14 9:5:7.045"},
      {"c", t, "2008-3-14 9:05:07"},
      {"c", EncodeDate(2008, 3, 14), "2008-3-14"},
      {"ddddd", t, "2008-3-14"},
      {"dddddd", t, "2008\u5E743\u670814\u65E5"},
      {"dddd mmmm", t, "\u661F\u671F\u4E94 \u4E09\u6708"},
      {"h:nn am/pm|hh A/P|ampm", pm, "9:30 pm|09 P|\u4E0B\u5348"},
      {"'hh' \"mm\" hh", pm, "hh mm 21"},
      {"t|tt", pm, "21:30|21:30:00"},
      {"mm:ss", t, "03:07"},  // no hour before: month
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatDateTime(c.format, c.when), c.want);
  }
  // Taking the sum apart again must give back every part exactly, down to the milliseconds.
  int y, m, d, h, n, s, ms;
  DecodeDate(t, y, m, d);
  DecodeTime(t, h, n, s, ms);
  EXPECT_EQ(std::vector<int>({y, m, d, h, n, s, ms}),
            std::vector<int>({2008, 3, 14, 9, 5, 7, 45}));
  // Dates count days from 30 December 1899, which is therefore day zero.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  // Days are numbered from Sunday as 1, which makes Friday 6.
  EXPECT_EQ(DayOfWeek(t), 6);  // a Friday
  EXPECT_THROW(EncodeDate(2007, 2, 29), EConvertError);
  EXPECT_NO_THROW(EncodeDate(2008, 2, 29));
}

TEST(Collation, CodePage936OrderWithAsciiCaseFolded) {
  // 阿 (a), 波 (bo), 中 (zhong) sort by pinyin; ASCII before them; a
  // character without a code page 936 form (the Korean 한) after all.
  std::vector<std::string> names = {"\u4E2D.jar", "b.jar", "\uD55C.jar",
                                    "\u6CE2.jar", "A.jar", "a.jar",
                                    "\u963F.jar", "B.JAR"};
  // The sort is stable and the comparison returns 0 for names that differ in ASCII case alone, so
  // such pairs keep their input order: "A.jar" before "a.jar", but "b.jar" before "B.JAR".
  std::stable_sort(names.begin(), names.end(),
                   [](auto& a, auto& b) { return AnsiCompareText(a, b) < 0; });
  EXPECT_EQ(names, (std::vector<std::string>{"A.jar", "a.jar", "b.jar", "B.JAR",
                                             "\u963F.jar", "\u6CE2.jar",
                                             "\u4E2D.jar", "\uD55C.jar"}));
  EXPECT_EQ(AnsiCompareText("a.jar", "A.jar"), 0);
  // The case-sensitive comparison does not call these two equal; the capital comes first.
  EXPECT_LT(AnsiCompareStr("A.jar", "a.jar"), 0);
  EXPECT_LT(AnsiCompareStr("\u963F", "\u4E2D"), 0);
  EXPECT_TRUE(AnsiSameText("a.jar", "A.JAR"));
  EXPECT_FALSE(AnsiSameText("a.jar", "b.jar"));
  EXPECT_LT(CompareText("ABC", "abd"), 0);
  EXPECT_TRUE(SameText("Abc", "aBC"));
  // By byte value "a" is 0x61 and "B" is 0x42, so "a" is the greater, the reverse of the order
  // without case.
  EXPECT_GT(CompareStr("a", "B"), 0);  // bytes
}

TEST(Routines, ConversionsStringsAndFileNames) {
  // Blanks around the number are accepted, both "$" and "0x" mark hexadecimal, and a sign may
  // stand before the mark: -0x1F is -31.
  EXPECT_EQ(StrToIntDef(" 42 ", 0), 42);
  EXPECT_EQ(StrToIntDef("$10", 0), 16);
  EXPECT_EQ(StrToIntDef("-0x1F", 0), -31);
  // Trailing letters, an empty text and a number too large for the type each give the default, not
  // a partial or wrapped value.
  EXPECT_EQ(StrToIntDef("12a", -1), -1);
  EXPECT_EQ(StrToIntDef("", -1), -1);
  EXPECT_EQ(StrToIntDef("99999999999999999999", -1), -1);
  EXPECT_THROW(StrToInt("abc"), EConvertError);
  EXPECT_EQ(IntToHex(0xAB, 4), "00AB");

  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  // Trimming removes control characters at the ends as well as blanks.
  EXPECT_EQ(Trim(u"\x01 x \x1F"), u"x");
  EXPECT_EQ(UpperCase("abc\u00E9"), "ABC\u00E9");
  // Accented letters and Chinese characters pass through unchanged; ASCII letters alone change
  // case.
  EXPECT_EQ(AnsiUpperCase("abc\u00E9\u4E66"), "ABC\u00E9\u4E66");
  EXPECT_EQ(AnsiLowerCase("\u00C9MILE"), "\u00C9mile");
  EXPECT_EQ(StringReplace("a\r\nb\r\nc", "\r\n", " ", {rfReplaceAll}), "a b c");
  // Without rfReplaceAll the replacement stops after the first match, so the last "x" stays.
  EXPECT_EQ(StringReplace("aXbx", "x", "-", {rfIgnoreCase}), "a-bx");
  EXPECT_EQ(GetShortHint("Short|Long"), "Short");
  EXPECT_EQ(GetLongHint("Short|Long"), "Long");
  EXPECT_EQ(GetShortHint("Only"), "Only");

  EXPECT_EQ(ExtractFilePath("/home/u/book.jar"), "/home/u/");
  EXPECT_EQ(ExtractFileName("/home/u/book.jar"), "book.jar");
  EXPECT_EQ(ExtractFileExt("/home/u/book.jar"), ".jar");
  // The dot belongs to a directory name, so the file has no extension.
  EXPECT_EQ(ExtractFileExt("/home/my.books/book"), "");
  // The directory normally loses its closing slash, but for a file in the root the slash is the
  // whole directory and has to stay.
  EXPECT_EQ(ExtractFileDir("/book.jar"), "/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/home"), "/home/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/home/"), "/home/");
  EXPECT_EQ(ChangeFileExt("book.txt", ".jar"), "book.jar");
  EXPECT_TRUE(DirectoryExists("/"));
  // The root exists, yet FileExists answers false because it is a directory.
  EXPECT_FALSE(FileExists("/"));
  EXPECT_FALSE(FileExists(""));

  auto* p = static_cast<uint8_t*>(AllocMem(64));
  EXPECT_TRUE(std::all_of(p, p + 64, [](uint8_t b) { return b == 0; }));
  FreeMem(p);
  // Freeing a null pointer must be accepted and do nothing.
  FreeMem(nullptr);
}

}  // namespace
}  // namespace qs
