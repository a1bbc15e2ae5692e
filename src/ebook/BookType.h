// The bytes of a book jar that the program reads and writes itself: the index
// entry "0", the chapter entries and the MIDlet lines of the manifest and of
// the descriptor (.jad) beside the jar. Everything here works on memory; the
// book model moves the bytes in and out of the jar.
//
// Index entry: a sequence of records, each a big-endian 16-bit byte count
// followed by that many bytes of text in the encoding of Java's readUTF (see
// WideToUtf8 in ebook/Utils.h), with no terminator or padding:
//   "0" (format marker), Title, chapter count in decimal,
//   one record per chapter: "<entry name>,<code page 936 length>,<title>",
//   an empty record ending the chapters,
//   Name, Author line, Maker line, Contact line.
//
// Chapter entry: "HB" (48 42), then the text as UTF-16LE code units, no
// byte-order mark, no terminator.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

inline constexpr std::string_view kIndexEntryName = "0";
inline constexpr std::string_view kManifestEntryName = "META-INF/MANIFEST.MF";
inline constexpr std::string_view kDescriptorExt = ".jad";

// The largest index record: its length field is 16 bits, and it is also the
// limit of readUTF on the phones.
inline constexpr size_t kMaxIndexRecordBytes = 65535;

// The main class of the reader program that book jars carry, written into a
// "MIDlet-1" line that names no class of its own.
inline constexpr std::string_view kReaderClassName = "BookReader";

// One chapter record of the index. The length field is written for the
// reader program on the phone and is not used when loading.
struct TChapterRecord {
  std::u16string file_name;  // the chapter's entry name in the jar
  std::u16string length;     // the text's length in code page 936 bytes
  std::u16string title;      // may itself hold commas

  bool operator==(const TChapterRecord&) const = default;
};

// The record for a chapter named `file_name` whose text is `text`: its length
// field is the byte count of the text's code page 936 form.
TChapterRecord MakeChapterRecord(std::u16string_view file_name,
                                 std::u16string_view title,
                                 std::u16string_view text);

// "<file_name>,<length>,<title>".
std::u16string FormatChapterRecord(const TChapterRecord& record);

// Splits a chapter record at its first two commas (later commas belong to the
// title). Nothing when there are fewer than two commas or a field is empty.
std::optional<TChapterRecord> SplitChapterRecord(std::u16string_view record);

// The texts of an index, in the order of their records.
struct TBookIndex {
  std::u16string title;  // the jar's file title
  std::vector<TChapterRecord> chapters;
  std::u16string name;  // the book name; may be empty in a stored index
  std::u16string author;
  std::u16string maker;
  std::u16string contact;

  bool operator==(const TBookIndex&) const = default;
};

// The bytes of the index entry for `index`. Every text goes through the ANSI
// code page (UTF-8) and back first, so a lone surrogate is stored as U+FFFD.
// Nothing (and no partial output) when any text's encoding exceeds
// kMaxIndexRecordBytes.
std::optional<std::string> EncodeIndex(const TBookIndex& index);

// One record in the index's encoding with its length prefix; nothing when the
// encoding exceeds kMaxIndexRecordBytes.
std::optional<std::string> EncodeIndexRecord(std::u16string_view text);

// Reads the records of an index entry one by one.
//  - A record's text ends at its first zero byte, is decoded (Utf8ToWide),
//    goes through the ANSI code page and back and loses leading and trailing
//    characters up to and including the blank.
//  - A record cut short by the end of the entry takes only the bytes that are
//    there; a lone length byte at the end counts as the end. Past the end
//    every record reads as empty.
class TIndexReader {
 public:
  explicit TIndexReader(std::span<const uint8_t> entry) : entry_(entry) {}

  std::u16string Next();
  bool AtEnd() const { return pos_ >= entry_.size(); }

  // Reads the next record as a chapter record and tells what DecodeIndex
  // makes of it: the end of the chapters (an empty text), a chapter, or a
  // malformed record that is skipped. Decodes the text only when its bytes
  // could hold an encoded ASCII character (an overlong form or C0 80).
  enum class TRecordKind { kEnd, kChapter, kMalformed };
  TRecordKind NextChapterRecordKind();

 private:
  // The next record's bytes, cut at the first zero byte.
  std::string_view NextBytes();

  std::span<const uint8_t> entry_;
  size_t pos_ = 0;
};

// Reads a whole index: the marker and the chapter count are read and not
// used (the chapters are counted by their records), chapter records run up
// to the first empty record, malformed ones are skipped. The Name stays as
// stored (empty when the record is).
TBookIndex DecodeIndex(std::span<const uint8_t> entry);

// What listing a book needs of its index: DecodeIndex without the chapter
// records, which are only counted (into `chapter_count`).
TBookIndex DecodeIndexSummary(std::span<const uint8_t> entry,
                              size_t& chapter_count);

// The chapter entry for `text`: "HB" and the UTF-16LE units.
std::string EncodeChapterEntry(std::u16string_view text);

// The UTF-16LE bytes of a chapter entry after its "HB" marker; empty when the
// entry does not begin with "HB".
std::span<const uint8_t> ChapterEntryContent(std::span<const uint8_t> entry);

// The text of a chapter entry (a trailing odd byte is not used); empty when
// the entry does not begin with "HB".
std::u16string DecodeChapterEntry(std::span<const uint8_t> entry);

// What the MIDlet lines of a manifest or descriptor are rewritten with.
struct TMidletValues {
  std::u16string name;        // the book Name
  uint64_t jar_size = 0;      // the jar's size on disk, in bytes
  std::string jar_file_name;  // the jar's file name without folder, UTF-8
};

enum class TLinesKind {
  kManifest,    // wrapped lines: a line starting with one blank continues
                // the line before it
  kDescriptor,  // one attribute per line
};

// Lines as a string list reads them: split at CR LF, LF or CR; a final line
// break ends the last line and adds none.
std::vector<std::string> SplitLines(std::string_view bytes);

// The lines, each followed by CR LF.
std::string JoinLines(std::span<const std::string> lines);

// Rewrites the MIDlet lines in place. Each line (for a manifest: each logical
// line, with its continuation lines) is trimmed of leading and trailing
// characters up to and including the blank, and a line beginning, case
// sensitively, with
//   "MIDlet-1:"         becomes "MIDlet-1: <name>, <icon>, <class>", keeping
//                       the line's own icon and class (kReaderClassName when
//                       it names none), a "," in the name becoming "，";
//   "MIDlet-Jar-Size:"  becomes "MIDlet-Jar-Size: <jar size>";
//   "MIDlet-Jar-URL:"   becomes "MIDlet-Jar-URL: <jar file name>";
//   "MIDlet-Name:"      becomes "MIDlet-Name: <name>".
// Replaced lines lose their continuation lines, and in a manifest the new
// line is wrapped at 72 bytes as the jar format requires; the continuation
// lines of other lines are kept byte for byte (and so are the trailing blanks
// of the line they continue, which belong to the value). In the values written,
// control characters become blanks (no line break can slip in) and
// characters beyond U+FFFF become "?"; they are standard UTF-8.
void UpdateMidletLines(std::vector<std::string>& lines,
                       const TMidletValues& values, TLinesKind kind);

// The jar size a descriptor's "MIDlet-Jar-Size:" line states (the line
// trimmed as UpdateMidletLines trims it): nothing when there is no such line,
// 0 and false in `valid` when its value is no decimal number.
std::optional<uint64_t> DescriptorJarSize(std::span<const std::string> lines,
                                          bool* valid);

}  // namespace qs
