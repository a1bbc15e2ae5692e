#include <gtest/gtest.h>

#include "ebook/BookType.h"
#include "ebook/Utils.h"

namespace qs {
namespace {

std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// One record: big-endian length, then the bytes as given.
std::string Record(std::string_view bytes) {
  std::string out;
  out += char(bytes.size() >> 8);
  out += char(bytes.size() & 0xFF);
  out += bytes;
  return out;
}

TBookIndex SampleBook(int chapters) {
  TBookIndex book;
  book.title = u"三体";
  book.name = u"三体 第一部";
  book.author = u"作者：刘慈欣";
  book.maker = u"制作：Quill";
  book.contact = u"联系：qs@example.org";
  for (int i = 1; i <= chapters; ++i) {
    std::u16string n;
    for (char c : std::to_string(i)) n += char16_t(c);
    book.chapters.push_back(
        MakeChapterRecord(n, u"第" + n + u"章", u"正文abc"));
  }
  return book;
}

TEST(BookIndex, WritesTheRecordSequence) {
  // No chapters: "0", Title, "0", the empty record, Name, Author, Maker,
  // Contact, each with its big-endian length.
  const TBookIndex book{u"T", {}, u"Name", u"A", u"M", u"C"};
  const std::optional<std::string> bytes = EncodeIndex(book);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, Record("0") + Record("T") + Record("0") + Record("") +
                        Record("Name") + Record("A") + Record("M") +
                        Record("C"));
  EXPECT_EQ(DecodeIndex(Bytes(*bytes)), book);
}

TEST(BookIndex, TwelveChaptersRoundTrip) {
  const TBookIndex book = SampleBook(12);
  const std::optional<std::string> bytes = EncodeIndex(book);
  ASSERT_TRUE(bytes);
  TIndexReader reader(Bytes(*bytes));
  EXPECT_EQ(reader.Next(), u"0");
  EXPECT_EQ(reader.Next(), u"三体");
  EXPECT_EQ(reader.Next(), u"12");
  // The length field counts code page 936 bytes: 2 x 2 + 3.
  EXPECT_EQ(reader.Next(), u"1,7,第1章");
  EXPECT_EQ(DecodeIndex(Bytes(*bytes)), book);
}

TEST(BookIndex, ChapterRecordSplitting) {
  struct Case {
    std::u16string record;
    std::optional<TChapterRecord> want;
  };
  const Case cases[] = {
      {u"1,12,Title", TChapterRecord{u"1", u"12", u"Title"}},
      {u"3,5,a, b,c", TChapterRecord{u"3", u"5", u"a, b,c"}},
      {u"1,12", std::nullopt},
      {u"1,,T", std::nullopt},
      {u",1,T", std::nullopt},
      {u"1,2,", std::nullopt},
      {u"no commas", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitChapterRecord(c.record), c.want)
        << std::string(c.record.begin(), c.record.end());

  // A title with commas survives the round trip; a malformed record among
  // good ones is skipped and the next ones still load.
  std::string entry = Record("0") + Record("T") + Record("3") +
                      Record("1,4,a,b") + Record("broken") + Record("2,4,c") +
                      Record("") + Record("N") + Record("A") + Record("M") +
                      Record("C");
  const TBookIndex book = DecodeIndex(Bytes(entry));
  ASSERT_EQ(book.chapters.size(), 2u);
  EXPECT_EQ(book.chapters[0].title, u"a,b");
  EXPECT_EQ(book.chapters[1].file_name, u"2");
  EXPECT_EQ(book.contact, u"C");
}

TEST(BookIndex, RecordSizesUpToTheLimit) {
  // 2047 and 2048 bytes (the old reader's buffer edge) and 65535 (the length
  // field's and readUTF's limit) read back whole; one byte more is refused.
  for (size_t size : {size_t(2047), size_t(2048), size_t(65535)}) {
    std::u16string text(size, u'x');
    text.front() = u'<';
    text.back() = u'>';
    TBookIndex book = SampleBook(1);
    book.author = text;
    const std::optional<std::string> bytes = EncodeIndex(book);
    ASSERT_TRUE(bytes) << size;
    EXPECT_EQ(DecodeIndex(Bytes(*bytes)), book) << size;
  }
  TBookIndex book = SampleBook(1);
  book.maker = std::u16string(21846, u'中');  // 65538 bytes
  EXPECT_FALSE(EncodeIndex(book));
  EXPECT_FALSE(EncodeIndexRecord(std::u16string(65536, u'a')));
  EXPECT_TRUE(EncodeIndexRecord(std::u16string(21845, u'中')));
}

TEST(BookIndex, DamagedAndOddRecords) {
  struct Case {
    const char* what;
    std::string entry;
    std::vector<std::u16string> records;  // what Next() gives, in order
  };
  const Case cases[] = {
      {"blanks and controls trimmed", Record(" \t a b \r\n"), {u"a b", u""}},
      {"zero byte cuts the text",
       Record(std::string("ab\0cd", 5)) + Record("x"),
       {u"ab", u"x"}},
      {"C0 80 is U+0000 and stays",
       Record("a\xC0\x80z"),
       {std::u16string(u"a\0z", 3)}},
      {"record longer than the entry takes what is there",
       std::string("\x00\x10", 2) + "abc",
       {u"abc", u""}},
      {"a lone trailing length byte is the end",
       Record("a") + std::string("\x00", 1),
       {u"a", u""}},
      {"empty entry", "", {u"", u""}},
  };
  for (const Case& c : cases) {
    TIndexReader reader(Bytes(c.entry));
    for (const std::u16string& want : c.records)
      EXPECT_EQ(reader.Next(), want) << c.what;
    EXPECT_TRUE(reader.AtEnd()) << c.what;
  }

  // A stray lead byte in a chapter record must not swallow the comma.
  std::string entry = Record("0") + Record("T") + Record("1") +
                      Record("1,3,\xE4,x") + Record("");
  const TBookIndex book = DecodeIndex(Bytes(entry));
  ASSERT_EQ(book.chapters.size(), 1u);
  EXPECT_EQ(book.chapters[0].title, u"\uFFFD,x");
}

TEST(BookIndex, SummaryCountsWhatTheFullReadKeeps) {
  // Overlong forms of "," and " " (two to six bytes, which the decoder
  // accepts as those characters) decide whether a record is a chapter or
  // the end of the chapters; the listing's count must agree.
  struct Case {
    const char* what;
    std::string record;
  };
  const Case cases[] = {
      {"two-byte comma", "1\xC0\xACx,y"},
      {"three-byte comma", "1\xE0\x80\xACx,y"},
      {"four-byte comma", "1\xF0\x80\x80\xACx,y"},
      {"five-byte comma", "1\xF8\x80\x80\x80\xACx,y"},
      {"six-byte comma", "1\xFC\x80\x80\x80\x80\xACx,y"},
      {"four-byte blank only", "\xF0\x80\x80\xA0"},
      {"six-byte blank only", "\xFC\x80\x80\x80\x80\xA0"},
      {"four-byte character", "1,2,\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    const std::string entry = Record("0") + Record("T") + Record("2") +
                              Record(c.record) + Record("2,1,y") + Record("") +
                              Record("N") + Record("A") + Record("M") +
                              Record("C");
    const TBookIndex full = DecodeIndex(Bytes(entry));
    size_t count = 99;
    const TBookIndex summary = DecodeIndexSummary(Bytes(entry), count);
    EXPECT_EQ(count, full.chapters.size()) << c.what;
    EXPECT_EQ(summary.name, full.name) << c.what;
    EXPECT_EQ(summary.contact, full.contact) << c.what;
  }
}

TEST(BookIndex, EncodesTextsForReadUtf) {
  // U+0000 as C0 80, an emoji as two three-byte surrogates, a lone surrogate
  // (which has no ANSI form) as U+FFFD.
  const std::u16string text = std::u16string(u"a\0é€", 4) + u"😀" + u'\xD800';
  const std::optional<std::string> record = EncodeIndexRecord(text);
  ASSERT_TRUE(record);
  EXPECT_EQ(*record, Record("a\xC0\x80\xC3\xA9\xE2\x82\xAC"
                            "\xED\xA0\xBD\xED\xB8\x80\xEF\xBF\xBD"));
}

TEST(ChapterEntry, MarkerAndUnits) {
  const std::string entry = EncodeChapterEntry(u"A中");
  EXPECT_EQ(entry, std::string("HBA\x00\x2D\x4E", 6));
  EXPECT_EQ(DecodeChapterEntry(Bytes(entry)), u"A中");
  EXPECT_EQ(ChapterEntryContent(Bytes(entry)).size(), 4u);

  struct Case {
    std::string entry;
    std::u16string text;
  };
  const Case cases[] = {
      {"HB", u""},                       // marker only: empty chapter
      {"XXA\0", u""},                    // no marker: empty chapter
      {"hbA\0", u""},                    // the marker is case-sensitive
      {"H", u""},                        // shorter than the marker
      {std::string("HBA\0B", 5), u"A"},  // a trailing odd byte is dropped
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecodeChapterEntry(Bytes(c.entry)), c.text) << c.entry;
}

TEST(MidletLines, DescriptorRules) {
  const TMidletValues values{u"我的书", 12345, "我的书.jar"};
  std::vector<std::string> lines = {
      "  MIDlet-Name: old",
      "midlet-name: lower case is only trimmed  ",
      "MIDlet-1: old, /icon.png, com.example.Main",
      "MIDlet-1: old",
      "MIDlet-1: old, ,",
      "MIDlet-Jar-Size: 1",
      "MIDlet-Jar-URL: old.jar",
      "MIDlet-Vendor: \tkept\t",
      " MIDlet-10: untouched prefix",
      "",
  };
  UpdateMidletLines(lines, values, TLinesKind::kDescriptor);
  const std::vector<std::string> want = {
      "MIDlet-Name: 我的书",
      "midlet-name: lower case is only trimmed",
      "MIDlet-1: 我的书, /icon.png, com.example.Main",
      "MIDlet-1: 我的书, , " + std::string(kReaderClassName),
      "MIDlet-1: 我的书, , " + std::string(kReaderClassName),
      "MIDlet-Jar-Size: 12345",
      "MIDlet-Jar-URL: 我的书.jar",
      "MIDlet-Vendor: \tkept",
      "MIDlet-10: untouched prefix",
      "",
  };
  EXPECT_EQ(lines, want);
}

TEST(MidletLines, ValuesCannotInjectLines) {
  // A comma in the name would start the icon field; CR/LF would start a new
  // attribute; a character beyond U+FFFF is not safe on the phones.
  const TMidletValues values{u"a,b\r\nMIDlet-Jar-Size: 0\x01😀", 1, "x\ny😀.jar"};
  std::vector<std::string> lines = {"MIDlet-1: n, i, C", "MIDlet-Name: n",
                                    "MIDlet-Jar-URL: u"};
  UpdateMidletLines(lines, values, TLinesKind::kDescriptor);
  EXPECT_EQ(lines[0], "MIDlet-1: a，b  MIDlet-Jar-Size: 0 ?, i, C");
  EXPECT_EQ(lines[1], "MIDlet-Name: a,b  MIDlet-Jar-Size: 0 ?");
  EXPECT_EQ(lines[2], "MIDlet-Jar-URL: x y?.jar");
  EXPECT_EQ(SplitLines(JoinLines(lines)).size(), 3u);
}

TEST(MidletLines, ManifestLogicalLines) {
  // As the jar tool wraps at 72 bytes: a continuation line starts with one
  // blank and its bytes (including the blank before "continued") belong to
  // the value.
  std::vector<std::string> lines = SplitLines(
      "Manifest-Version: 1.0\r\n"
      "MIDlet-1: A long old name that the jar tool had to wrap, /i.png, co\r\n"
      " m.example.Reader\r\n"
      "MIDlet-Description: first part \r\n"
      "  continued\r\n"
      "MIDlet-Name: old\r\n"
      " name\r\n"
      "\r\n"
      "Name: entry\r\n");
  UpdateMidletLines(lines, {u"N", 7, "N.jar"}, TLinesKind::kManifest);
  const std::vector<std::string> want = {
      "Manifest-Version: 1.0",
      "MIDlet-1: N, /i.png, com.example.Reader",
      "MIDlet-Description: first part ",
      "  continued",
      "MIDlet-Name: N",
      "",
      "Name: entry",
  };
  EXPECT_EQ(lines, want);
}

TEST(MidletLines, LongManifestLinesAreWrapped) {
  // 30 Chinese characters: 90 bytes of name. Breaks fall between characters.
  std::u16string name(30, u'书');
  std::vector<std::string> manifest = {"MIDlet-Name: x"};
  std::vector<std::string> jad = manifest;
  UpdateMidletLines(manifest, {name, 1, "a.jar"}, TLinesKind::kManifest);
  UpdateMidletLines(jad, {name, 1, "a.jar"}, TLinesKind::kDescriptor);
  std::string name8;
  for (int i = 0; i < 30; ++i) name8 += "书";
  ASSERT_EQ(manifest.size(), 2u);
  EXPECT_EQ(manifest[0], "MIDlet-Name: " + name8.substr(0, 57));  // 70 bytes
  EXPECT_EQ(manifest[1], std::string(" ") + name8.substr(57));
  EXPECT_EQ(jad, (std::vector<std::string>{"MIDlet-Name: " + name8}));

  // The icon field of an old line may be any bytes, even a run of
  // continuation bytes longer than a line: wrapping still ends, and no line
  // is longer than 72 bytes.
  const std::string icon(200, '\x80');
  std::vector<std::string> odd = {"MIDlet-1: x, " + icon + ", C"};
  UpdateMidletLines(odd, {u"n", 1, "a.jar"}, TLinesKind::kManifest);
  std::string joined = odd.front();
  for (size_t i = 1; i < odd.size(); ++i) {
    ASSERT_TRUE(odd[i].starts_with(' '));
    joined += odd[i].substr(1);
  }
  for (const std::string& line : odd) EXPECT_LE(line.size(), 72u);
  EXPECT_EQ(joined, "MIDlet-1: n, " + icon + ", C");
}

TEST(MidletLines, SplitAndJoin) {
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd"),
            (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(SplitLines("").empty());
  const std::vector<std::string> lines = {"a", "", "b"};
  EXPECT_EQ(JoinLines(lines), "a\r\n\r\nb\r\n");
}

}  // namespace
}  // namespace qs
