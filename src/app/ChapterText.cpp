/*
 * Turns chapter text from one form into another: stored UTF-16 units, the CR LF form an editor
 * holds, and the raw bytes of a dropped file. A dropped file is read whole into memory, its
 * encoding is picked by mark or by trial, and the decoded text is handed back, or nothing on
 * refusal. The line break is detected on the stored text before editing, since the editor form no
 * longer shows it, and is given back when the text is stored again. The functions share no state.
 */
#include "app/ChapterText.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/core/CodePage.h"

namespace qs {
namespace {

// Strict check that lets DecodeDroppedText tell UTF-8 from GB18030: overlong forms, surrogates,
// values above 0x10FFFF and cut-off sequences all fail. Empty input passes.
bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = uint8_t(s[i]);
    int more = 0;
    uint32_t min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3, min = 0x10000;
    } else {
      return false;
    }
    // The last continuation byte sits at i + more, so that index must lie inside the text. A
    // three-byte lead at 0 in a two-byte text gives 0 + 2 >= 2 and fails.
    if (i + size_t(more) >= s.size()) return false;
    // Keeps the lead byte's payload bits: 5, 4 or 3 of them for 1, 2 or 3 continuation bytes. E2
    // 82 AC starts as 2, becomes 0x82, then 0x20AC.
    uint32_t cp = c & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
      const auto d = uint8_t(s[i + size_t(k)]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 that a two-byte form
    // must reach.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += size_t(more) + 1;
  }
  return true;
}

std::u16string Utf16Units(std::string_view bytes, bool big_endian) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    // The casts keep bytes from 0x80 up from being sign-extended into the other half of the unit.
    const auto a = uint8_t(bytes[2 * i]), b = uint8_t(bytes[2 * i + 1]);
    text[i] = big_endian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
  }
  return text;
}

// GB18030 through iconv: the whole of it (the four-byte forms too), and
// nothing for bytes that are not GB18030.
std::optional<std::u16string> Gb18030ToUtf16(std::string_view bytes) {
  // The byte order is named so that the output carries no mark and can go straight to Utf16Units
  // as little-endian.
  iconv_t cd = iconv_open("UTF-16LE", "GB18030");
  if (cd == iconv_t(-1)) {
    // Without the converter, code page 936 is the nearest; it takes every
    // byte sequence, so it cannot refuse binary data.
    return Cp936ToUtf16(bytes);
  }
  std::unique_ptr<void, int (*)(iconv_t)> guard(cd, iconv_close);
  // Twice the input is enough: one byte gives at most one unit of 2 bytes, and a four-byte form at
  // most a surrogate pair of 4 bytes.
  std::string out(bytes.size() * 2 + 4, '\0');
  char* in_ptr = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == size_t(-1) ||
      in_left != 0)
    return std::nullopt;
  // Cuts the unused tail, which would otherwise decode as NULs and make DecodeDroppedText refuse
  // the text.
  out.resize(out.size() - out_left);
  return Utf16Units(out, false);
}

}  // namespace

bool HasLineBreak(std::u16string_view text) {
  return text.find_first_of(u"\r\n") != std::u16string_view::npos;
}

// Only the first break counts, so "a\nb\r\nc" gives kLf. A CR as the last unit gives kCr.
TLineBreak DetectLineBreak(std::u16string_view text, TLineBreak fallback) {
  const size_t i = text.find_first_of(u"\r\n");
  if (i == std::u16string_view::npos) return fallback;
  if (text[i] == u'\n') return TLineBreak::kLf;
  return i + 1 < text.size() && text[i + 1] == u'\n' ? TLineBreak::kCrLf
                                                     : TLineBreak::kCr;
}

// Joins the units byte by byte, so `units` needs no alignment and the host's byte order does not
// matter.
void UnitsToText(std::string_view units, std::u16string& out) {
  out.resize(units.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = char16_t(uint8_t(units[2 * i]) | uint8_t(units[2 * i + 1]) << 8);
}

std::u16string ToEditorText(std::u16string_view text) {
  std::u16string out;
  // Leaves room for one added unit in 32; a text with more lone breaks merely reallocates.
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      out += u"\r\n";
      // Steps over the LF of a CR LF pair, which would otherwise become a second break. Text
      // already in editor form thus comes out unchanged.
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (c == u'\n') {
      out += u"\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

void ToEditorTextUtf8(std::u16string_view text, std::string& out) {
  // At most 3 bytes a unit: a break's 1 or 2 units become 2 bytes, a
  // surrogate pair's 2 units 4 bytes.
  out.resize(text.size() * 3);
  // Writes through a bare pointer with no bounds checks, so the buffer size above must cover the
  // longest output of each branch below.
  char* p = out.data();
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = text[i];
    if (c < 0x80) {
      if (c == u'\r' || c == u'\n') {
        *p++ = '\r';
        *p++ = '\n';
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
      } else {
        *p++ = char(c);
      }
    } else if (c < 0x800) {
      *p++ = char(0xC0 | (c >> 6));
      *p++ = char(0x80 | (c & 0x3F));
    } else {
      if (c >= 0xD800 && c <= 0xDFFF) {
        if (c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
          // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
          c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
          ++i;
          *p++ = char(0xF0 | (c >> 18));
          *p++ = char(0x80 | ((c >> 12) & 0x3F));
          *p++ = char(0x80 | ((c >> 6) & 0x3F));
          *p++ = char(0x80 | (c & 0x3F));
          continue;
        }
        // Only the lone surrogate is replaced; the unit after it is handled on its own in the next
        // round.
        c = 0xFFFD;
      }
      *p++ = char(0xE0 | (c >> 12));
      *p++ = char(0x80 | ((c >> 6) & 0x3F));
      *p++ = char(0x80 | (c & 0x3F));
    }
  }
  out.resize(size_t(p - out.data()));
}

std::u16string ToChapterText(std::u16string_view editor_text,
                             TLineBreak line_break) {
  const std::u16string_view brk = line_break == TLineBreak::kLf   ? u"\n"
                                  : line_break == TLineBreak::kCr ? u"\r"
                                                                  : u"\r\n";
  std::u16string out;
  out.reserve(editor_text.size());
  for (size_t i = 0; i < editor_text.size(); ++i) {
    const char16_t c = editor_text[i];
    if (c == u'\r' || c == u'\n') {
      out += brk;
      // With kLf, "a\r\n\r\nb" becomes "a\n\nb": each pair counts as one break, so empty lines
      // survive.
      if (c == u'\r' && i + 1 < editor_text.size() &&
          editor_text[i + 1] == u'\n')
        ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// UTF-8 is tried before GB18030 because many byte pairs are valid in both: C3 A9 is one character
// either way, but not the same one. Once a byte-order mark is found, a failure ends in nothing
// rather than in a try at another encoding.
std::optional<std::u16string> DecodeDroppedText(std::string_view bytes) {
  std::optional<std::u16string> text;
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    const std::string_view rest = bytes.substr(3);
    if (ValidUtf8(rest)) text = Utf8ToUtf16(rest);
  } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    // The mark is two bytes, so an odd total means half a unit at the end, which Utf16Units would
    // silently drop.
    if (bytes.size() % 2 == 0)
      text = Utf16Units(bytes.substr(2), bytes[0] == '\xFE');
  } else if (ValidUtf8(bytes)) {
    text = Utf8ToUtf16(bytes);
  } else {
    text = Gb18030ToUtf16(bytes);
  }
  // Tested after decoding, since plain ASCII letters in UTF-16 have zero bytes of their own.
  if (text && text->find(u'\0') != std::u16string::npos) return std::nullopt;
  return text;
}

std::optional<std::u16string> ReadDroppedTextFile(const std::string& path) {
  // Non-blocking: opening a FIFO without a writer must not wait for one.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // Closes the descriptor on each return path below.
  std::unique_ptr<int, void (*)(int*)> guard(new int(fd), [](int* f) {
    close(*f);
    delete f;
  });
  struct stat st;
  // Asks the open descriptor, not the path, so the answer is about the file that will be read. The
  // size is checked before the buffer is allocated; exactly 16777216 bytes still passes.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size > kMaxDroppedTextBytes)
    return std::nullopt;
  std::string bytes(size_t(st.st_size), '\0');
  size_t done = 0;
  // A single read may return fewer bytes than asked for, and a signal may interrupt it before it
  // has any.
  while (done < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  // If the file shrank after fstat, the unfilled zeros must go, or they would count as NULs.
  bytes.resize(done);
  return DecodeDroppedText(bytes);
}

std::string LinkTarget(std::string_view text) {
  // Compares ignoring ASCII case, so prefixes must be given in lower case. A prefix with nothing
  // after it does not match.
  auto starts = [&](std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char c = text[i];
      if (c >= 'A' && c <= 'Z') c = char(c + 32);
      if (c != prefix[i]) return false;
    }
    return text.size() > prefix.size();
  };
  if (starts("http://") || starts("https://") || starts("mailto:"))
    return std::string(text);
  if (starts("www.")) return "http://" + std::string(text);
  return {};
}

}  // namespace qs
