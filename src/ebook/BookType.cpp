#include "ebook/BookType.h"

#include <algorithm>

#include "ebook/Utils.h"
#include "platform/core/CodePage.h"

namespace qs {
namespace {

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The round trip of a UTF-16 text through the ANSI code page (UTF-8): every
// unit survives but a lone surrogate half, which becomes U+FFFD.
std::u16string ThroughAnsi(std::u16string_view text) {
  std::u16string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    if (IsHighSurrogate(out[i]) && i + 1 < out.size() &&
        IsLowSurrogate(out[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(out[i]) || IsLowSurrogate(out[i])) {
      out[i] = 0xFFFD;
    }
  }
  return out;
}

// Removes leading and trailing characters up to and including the blank.
template <typename Str>
Str Trimmed(Str s) {
  while (!s.empty() && static_cast<uint32_t>(s.front()) <= 0x20)
    s.remove_prefix(1);
  while (!s.empty() && static_cast<uint32_t>(s.back()) <= 0x20)
    s.remove_suffix(1);
  return s;
}

std::string_view TrimmedBytes(std::string_view s) {
  while (!s.empty() && uint8_t(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && uint8_t(s.back()) <= 0x20) s.remove_suffix(1);
  return s;
}

// A record's text as the reader gives it: decoded, through the ANSI code
// page, trimmed.
std::u16string RecordText(std::string_view bytes) {
  return std::u16string(
      Trimmed(std::u16string_view(ThroughAnsi(Utf8ToWide(bytes)))));
}

std::string_view TrimmedLeft(std::string_view s) {
  while (!s.empty() && uint8_t(s.front()) <= 0x20) s.remove_prefix(1);
  return s;
}

// A value for a MIDlet line: control characters become blanks, characters
// beyond U+FFFF (and stray surrogate halves) "?", and, in the name field of
// "MIDlet-1", commas "，", since a comma there would start the icon field.
std::string MidletValue(std::u16string_view text, bool field_of_list) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029) {
      u = u' ';
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      if (IsHighSurrogate(u) && i + 1 < text.size() &&
          IsLowSurrogate(text[i + 1]))
        ++i;
      u = u'?';
    } else if (u == u',' && field_of_list) {
      u = u'\uFF0C';
    }
    out += u;
  }
  return Utf16ToUtf8(out);
}

std::u16string Decimal(uint64_t n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// The rewritten line for a MIDlet line, or nothing when `line` (trimmed, with
// the continuations of a manifest line joined on) matches no rule.
std::optional<std::string> RewrittenLine(std::string_view line,
                                         const TMidletValues& values) {
  constexpr std::string_view kMidlet1 = "MIDlet-1:";
  constexpr std::string_view kJarSize = "MIDlet-Jar-Size:";
  constexpr std::string_view kJarUrl = "MIDlet-Jar-URL:";
  constexpr std::string_view kName = "MIDlet-Name:";
  if (line.starts_with(kMidlet1)) {
    // "name, icon, class": keep the line's own icon and class.
    std::string_view rest = line.substr(kMidlet1.size());
    std::string_view icon, cls;
    const size_t first = rest.find(',');
    if (first != std::string_view::npos) {
      rest = rest.substr(first + 1);
      const size_t second = rest.find(',');
      icon = TrimmedBytes(rest.substr(0, second));
      if (second != std::string_view::npos)
        cls = TrimmedBytes(rest.substr(second + 1));
    }
    if (cls.empty()) cls = kReaderClassName;
    std::string out = "MIDlet-1: ";
    out += MidletValue(values.name, true);
    out += ", ";
    out += icon;
    out += ", ";
    out += cls;
    return out;
  }
  if (line.starts_with(kJarSize))
    return "MIDlet-Jar-Size: " + std::to_string(values.jar_size);
  if (line.starts_with(kJarUrl))
    return "MIDlet-Jar-URL: " +
           MidletValue(Utf8ToUtf16(values.jar_file_name), false);
  if (line.starts_with(kName))
    return "MIDlet-Name: " + MidletValue(values.name, false);
  return std::nullopt;
}

// Appends a manifest line, wrapped as the jar format requires: no line
// longer than 72 bytes, each continuation line starting with one blank.
// Breaks fall between UTF-8 characters. (Java's manifest reader refuses
// lines of 512 bytes or more, which a long book name would otherwise make.)
// Bytes kept from the old line (the icon and class of "MIDlet-1") may hold a
// long run of continuation bytes with no character start in reach: such a
// run is broken where the room ends, so every line takes at least one byte.
void AppendWrapped(std::vector<std::string>& out, std::string_view line) {
  constexpr size_t kMaxLine = 72;
  bool first = true;
  do {
    const size_t room = first ? kMaxLine : kMaxLine - 1;
    size_t take = std::min(room, line.size());
    while (take < line.size() && take > 0 &&
           (uint8_t(line[take]) & 0xC0) == 0x80)
      --take;
    if (take == 0) take = std::min(room, line.size());
    std::string& piece = out.emplace_back();
    piece.reserve(kMaxLine);
    if (!first) piece.push_back(' ');
    piece.append(line.data(), take);
    line.remove_prefix(take);
    first = false;
  } while (!line.empty());
}

}  // namespace

TChapterRecord MakeChapterRecord(std::u16string_view file_name,
                                 std::u16string_view title,
                                 std::u16string_view text) {
  return {std::u16string(file_name), Decimal(Cp936Length(text)),
          std::u16string(title)};
}

std::u16string FormatChapterRecord(const TChapterRecord& record) {
  return record.file_name + u',' + record.length + u',' + record.title;
}

std::optional<TChapterRecord> SplitChapterRecord(std::u16string_view record) {
  const size_t first = record.find(u',');
  if (first == std::u16string_view::npos) return std::nullopt;
  const size_t second = record.find(u',', first + 1);
  if (second == std::u16string_view::npos) return std::nullopt;
  TChapterRecord out{
      std::u16string(record.substr(0, first)),
      std::u16string(record.substr(first + 1, second - first - 1)),
      std::u16string(record.substr(second + 1))};
  if (out.file_name.empty() || out.length.empty() || out.title.empty())
    return std::nullopt;
  return out;
}

std::optional<std::string> EncodeIndexRecord(std::u16string_view text) {
  const std::string bytes = WideToUtf8(ThroughAnsi(text));
  if (bytes.size() > kMaxIndexRecordBytes) return std::nullopt;
  std::string out;
  out.reserve(2 + bytes.size());
  out += char(bytes.size() >> 8);
  out += char(bytes.size() & 0xFF);
  out += bytes;
  return out;
}

std::optional<std::string> EncodeIndex(const TBookIndex& index) {
  std::vector<std::u16string> texts;
  texts.reserve(index.chapters.size() + 8);
  texts.push_back(u"0");
  texts.push_back(index.title);
  texts.push_back(Decimal(index.chapters.size()));
  for (const TChapterRecord& c : index.chapters)
    texts.push_back(FormatChapterRecord(c));
  texts.push_back(u"");
  texts.push_back(index.name);
  texts.push_back(index.author);
  texts.push_back(index.maker);
  texts.push_back(index.contact);

  // Every record is encoded before any is kept, so a text too long for its
  // record refuses the whole index.
  std::string out;
  for (const std::u16string& t : texts) {
    std::optional<std::string> record = EncodeIndexRecord(t);
    if (!record) return std::nullopt;
    out += *record;
  }
  return out;
}

std::string_view TIndexReader::NextBytes() {
  if (entry_.size() - pos_ < 2) {  // the end, or a lone length byte
    pos_ = entry_.size();
    return {};
  }
  const size_t length = size_t(entry_[pos_]) << 8 | entry_[pos_ + 1];
  pos_ += 2;
  const size_t present = std::min(length, entry_.size() - pos_);
  std::string_view bytes(reinterpret_cast<const char*>(entry_.data() + pos_),
                         present);
  pos_ += present;
  return bytes.substr(0, bytes.find('\0'));
}

std::u16string TIndexReader::Next() { return RecordText(NextBytes()); }

TIndexReader::TRecordKind TIndexReader::NextChapterRecordKind() {
  std::string_view bytes = NextBytes();
  // Only the lead bytes C0, C1, E0, F0, F8 and FC can begin an encoding of
  // an ASCII character (the zero as C0 80, or an overlong form of two to six
  // bytes, which the decoder accepts); without them every ASCII byte is that
  // character and every other byte belongs to a character beyond ASCII,
  // which neither trimming nor splitting looks at.
  // (A plain loop: find_first_of calls memchr on the set for every byte.)
  const bool may_encode_ascii =
      std::any_of(bytes.begin(), bytes.end(), [](char c) {
        const uint8_t b = uint8_t(c);
        return b == 0xC0 || b == 0xC1 || b == 0xE0 || b == 0xF0 || b == 0xF8 ||
               b == 0xFC;
      });
  if (may_encode_ascii) {
    const std::u16string text = RecordText(bytes);
    if (text.empty()) return TRecordKind::kEnd;
    return SplitChapterRecord(text) ? TRecordKind::kChapter
                                    : TRecordKind::kMalformed;
  }
  bytes = TrimmedBytes(bytes);
  if (bytes.empty()) return TRecordKind::kEnd;
  const size_t first = bytes.find(',');
  if (first == 0 || first == std::string_view::npos)
    return TRecordKind::kMalformed;
  const size_t second = bytes.find(',', first + 1);
  if (second == std::string_view::npos || second == first + 1 ||
      second + 1 == bytes.size())
    return TRecordKind::kMalformed;
  return TRecordKind::kChapter;
}

namespace {

// Reads an index, handing the chapter records to `read_chapters`, which
// reads up to and including the empty record that ends them. The marker and
// the chapter count are read and not used: the records are counted instead.
template <typename ReadChapters>
TBookIndex DecodeIndexWith(std::span<const uint8_t> entry,
                           ReadChapters read_chapters) {
  TIndexReader reader(entry);
  TBookIndex index;
  reader.Next();  // format marker, not checked
  index.title = reader.Next();
  reader.Next();  // chapter count
  read_chapters(reader, index);
  index.name = reader.Next();
  index.author = reader.Next();
  index.maker = reader.Next();
  index.contact = reader.Next();
  return index;
}

}  // namespace

TBookIndex DecodeIndex(std::span<const uint8_t> entry) {
  return DecodeIndexWith(entry, [](TIndexReader& reader, TBookIndex& index) {
    for (;;) {
      const std::u16string record = reader.Next();
      if (record.empty()) break;
      if (std::optional<TChapterRecord> c = SplitChapterRecord(record))
        index.chapters.push_back(std::move(*c));
    }
  });
}

TBookIndex DecodeIndexSummary(std::span<const uint8_t> entry,
                              size_t& chapter_count) {
  chapter_count = 0;
  return DecodeIndexWith(entry, [&](TIndexReader& reader, TBookIndex&) {
    for (;;) {
      const TIndexReader::TRecordKind kind = reader.NextChapterRecordKind();
      if (kind == TIndexReader::TRecordKind::kEnd) break;
      if (kind == TIndexReader::TRecordKind::kChapter) ++chapter_count;
    }
  });
}

std::string EncodeChapterEntry(std::u16string_view text) {
  std::string out;
  out.resize(2 + 2 * text.size());
  out[0] = 'H';
  out[1] = 'B';
  char* p = out.data() + 2;
  for (char16_t u : text) {
    *p++ = char(u & 0xFF);
    *p++ = char(u >> 8);
  }
  return out;
}

std::span<const uint8_t> ChapterEntryContent(std::span<const uint8_t> entry) {
  if (entry.size() < 2 || entry[0] != 'H' || entry[1] != 'B') return {};
  return entry.subspan(2);
}

std::u16string DecodeChapterEntry(std::span<const uint8_t> entry) {
  const std::span<const uint8_t> content = ChapterEntryContent(entry);
  std::u16string text(content.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = char16_t(content[2 * i] | content[2 * i + 1] << 8);
  return text;
}

std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.emplace_back(bytes.substr(start, i - start));
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

std::string JoinLines(std::span<const std::string> lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

void UpdateMidletLines(std::vector<std::string>& lines,
                       const TMidletValues& values, TLinesKind kind) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (size_t i = 0; i < lines.size();) {
    const std::string_view line = lines[i];
    const std::string_view trimmed = TrimmedBytes(line);
    // A manifest line continues on the lines after it that begin with a
    // blank (the jar tool wraps at 72 bytes); an empty line ends a section
    // and continues nothing.
    size_t end = i + 1;
    if (kind == TLinesKind::kManifest && !trimmed.empty())
      while (end < lines.size() && lines[end].starts_with(' ')) ++end;

    std::string logical(trimmed);
    if (end > i + 1) {
      logical = TrimmedLeft(line);
      for (size_t k = i + 1; k < end; ++k)
        logical.append(lines[k], 1, std::string::npos);
      logical = std::string(TrimmedBytes(logical));
    }
    if (std::optional<std::string> rewritten = RewrittenLine(logical, values)) {
      if (kind == TLinesKind::kManifest) {
        AppendWrapped(out, *rewritten);
      } else {
        out.push_back(std::move(*rewritten));
      }
    } else if (end == i + 1) {
      out.emplace_back(trimmed);
    } else {
      out.emplace_back(TrimmedLeft(line));
      for (size_t k = i + 1; k < end; ++k) out.push_back(lines[k]);
    }
    i = end;
  }
  lines = std::move(out);
}

std::optional<uint64_t> DescriptorJarSize(std::span<const std::string> lines,
                                          bool* valid) {
  constexpr std::string_view kJarSize = "MIDlet-Jar-Size:";
  for (const std::string& line : lines) {
    const std::string_view trimmed = TrimmedBytes(line);
    if (!trimmed.starts_with(kJarSize)) continue;
    const std::string_view value =
        TrimmedBytes(trimmed.substr(kJarSize.size()));
    uint64_t size = 0;
    bool ok = !value.empty() && value.size() <= 19;
    for (char c : value) {
      if (c < '0' || c > '9') ok = false;
      size = size * 10 + uint64_t(c - '0');
    }
    *valid = ok;
    return ok ? size : 0;
  }
  *valid = true;
  return std::nullopt;
}

}  // namespace qs
