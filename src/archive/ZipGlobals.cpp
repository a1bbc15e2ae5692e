/*
 * Converts entry names, paths and MS-DOS dates between their stored zip form and the form the
 * program works with, along with the small calculations around them. Both name conversions finish
 * in ToZipSlashes, so no backslash survives them. Unusable dates turn into a fixed 1980 moment
 * instead of failing. The directory routines ask the file system afresh at each call, and the only
 * state kept is the CRC table built on first use.
 */
#include "archive/ZipGlobals.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <ctime>

#include "platform/core/CodePage.h"

namespace qs {

// The list is explicit, so a type added to TArcType is refused until it is named here.
bool IsZipFamily(TArcType type) {
  switch (type) {
    case atBh:
    case atBhExe:
    case atJar:
    case atJarExe:
    case atZip:
    case atZipExe:
    case atZipDS:
    case atZipMV:
      return true;
    default:
      return false;
  }
}

static bool IsSep(char c) { return c == '/' || c == '\\'; }

// An empty path stays empty, since a lone separator would turn it into the root directory.
std::string AppendBackslash(std::string_view path) {
  std::string result(path);
  if (!result.empty() && !IsSep(result.back())) result += '/';
  return result;
}

// An empty `dir` gives an empty result, not the bare name; pass "." to mean the current directory.
std::string JoinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return {};
  return AppendBackslash(dir) + std::string(name);
}

// Only one separator goes: "a//" becomes "a/", and "/" becomes empty.
std::string RemoveBackslash(std::string_view path) {
  if (!path.empty() && IsSep(path.back())) path.remove_suffix(1);
  return std::string(path);
}

std::string ToZipSlashes(std::string_view name) {
  std::string result(name);
  for (char& c : result)
    if (c == '\\') c = '/';
  return result;
}

std::string ToPlatformSlashes(std::string_view name) {
  return ToZipSlashes(name);
}

namespace {

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (uint8_t(c) >= 0x80) return false;
  return true;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t c = uint8_t(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Lead byte: length of the sequence and the smallest value it may carry
    // (so that overlong forms are refused).
    size_t length;
    uint32_t value, least;
    // C0 and C1 could only begin overlong forms of ASCII, and F5 and above would pass U+10FFFF, so
    // none of them is taken as a lead byte.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2, value = c & 0x1F, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, value = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, value = c & 0x07, least = 0x10000;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const uint8_t t = uint8_t(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      // Each trail byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      value = value << 6 | (t & 0x3F);
    }
    // E0 80 80 has the right shape but carries 0, below 0x800; ED A0 80 carries the surrogate
    // 0xD800.
    if (value < least || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

std::string PrintableName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    const uint8_t b = uint8_t(c);
    // Doubling keeps the output unambiguous: a name that really contains the characters \x0A
    // differs from one with a line feed.
    if (c == '\\') {
      out += "\\\\";
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string ZipNameToPlatform(std::string_view stored, bool utf8_flag,
                              bool translate) {
  // Tools that never set the flag store UTF-8 names too; code page 936 byte
  // sequences are almost never valid UTF-8, so valid UTF-8 is taken as such.
  if (utf8_flag || !translate || IsAscii(stored) || IsValidUtf8(stored))
    return ToZipSlashes(stored);
  // Decoding must come before the slash replacement: the second byte of a code page 936 character
  // can be 0x5C, the code of "\", and replacing it first would break the character.
  return ToZipSlashes(Utf16ToUtf8(Cp936ToUtf16(stored)));
}

std::string PlatformNameToZip(std::string_view name, bool* utf8_flag) {
  std::string zip_name = ToZipSlashes(name);
  // Plain ASCII needs no flag; anything else is UTF-8 with flag bit 11, which
  // every current reader (Java's included) takes as it is.
  if (utf8_flag) *utf8_flag = !IsAscii(zip_name);
  return zip_name;
}

// Cuts the first field off `text` in place: "a;b;c" returns "a" and leaves "b;c". Both "a" and
// "a;" leave an empty text, so the caller cannot tell them apart afterwards.
std::string SplitFirst(std::string& text, char separator) {
  size_t pos = text.find(separator);
  if (pos == std::string::npos) {
    std::string all = std::move(text);
    // A moved-from string has an unspecified value, so it is emptied explicitly.
    text.clear();
    return all;
  }
  std::string first = text.substr(0, pos);
  text.erase(0, pos + 1);
  return first;
}

// The result is a view into `path` and must not outlive it. Followed by ZipFileName's result it
// gives the whole path again.
std::string_view ZipFileDir(std::string_view path) {
  size_t pos = path.find_last_of("/\\");
  return pos == std::string_view::npos ? std::string_view()
                                       : path.substr(0, pos + 1);
}

std::string_view ZipFileName(std::string_view path) {
  size_t pos = path.find_last_of("/\\");
  return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

// stat follows links, so a link to a directory counts as one.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path) {
  std::string p = RemoveBackslash(ToPlatformSlashes(path));
  if (p.empty()) return false;
  if (IsDirectory(p)) return true;
  // Creates each level in turn: "a/b/c" makes "a", "a/b" and "a/b/c". Starting at 1 keeps the
  // leading "/" of an absolute path from giving an empty prefix.
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/') {
      std::string prefix = p.substr(0, i);
      if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
  }
  // EEXIST is also reported when a plain file has the name, so the end result is checked once
  // more.
  return IsDirectory(p);
}

bool DirTreeHoldsNoFiles(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return true;
  bool empty = true;
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    std::string full = JoinPath(dir, n);
    struct stat st;
    // lstat does not follow links: a link counts as a file, and the walk can neither leave the
    // tree nor run in circles through one.
    if (lstat(full.c_str(), &st) != 0) continue;
    if (!S_ISDIR(st.st_mode) || !DirTreeHoldsNoFiles(full)) {
      empty = false;
      break;
    }
  }
  closedir(d);
  return empty;
}

bool TryEncodeDosDate(int year, int month, int day, TDateTime* date) {
  return TryEncodeDate(year, month, day, date);
}

TDateTime DosDateToDate(int year, int month, int day) {
  TDateTime date;
  if (TryEncodeDosDate(year, month, day, &date)) return date;
  TryEncodeDosDate(1980, 1, 1, &date);
  // One minute as a fraction of a day, which gives the same moment as kDosDateTimeZero.
  return date + 60.0 / 86400.0;
}

bool IsValidDosDateTime(uint32_t v) {
  // From the top: 7 bits of years since 1980, 4 of month, 5 of day, 5 of hour, 6 of minute, 5 of
  // two-second steps. 0x5A8F6D2A has 45, 4, 15, 13, 41 and 10, which is 2025-04-15 13:41:20.
  int month = (v >> 21) & 15, day = (v >> 16) & 31;
  int hour = (v >> 11) & 31, minute = (v >> 5) & 63, second2 = v & 31;
  return TryEncodeDosDate(int(v >> 25) + 1980, month, day, nullptr) &&
         hour <= 23 && minute <= 59 && second2 <= 29;
}

TDateTime DosDateTimeToDateTime(uint32_t v) {
  if (v == 0) v = kDosDateTimeZero;
  if (!IsValidDosDateTime(v)) v = kDosDateTimeZero;
  TDateTime date =
      DosDateToDate(int(v >> 25) + 1980, (v >> 21) & 15, (v >> 16) & 31);
  // At most 86398 after the check above, so the time never spills into the next day.
  int seconds =
      int((v >> 11) & 31) * 3600 + int((v >> 5) & 63) * 60 + int(v & 31) * 2;
  return date + seconds / 86400.0;
}

uint32_t UnixTimeToDosDateTime(int64_t unix_time) {
  time_t t = time_t(unix_time);
  struct tm lt;
  if (!localtime_r(&t, &lt) || lt.tm_year < 80) return kDosDateTimeZero;
  // 207 stands for 2107, the last year that fits the 7-bit field (127 + 1980).
  if (lt.tm_year > 207) lt.tm_year = 207;
  // tm_mon counts from 0, the DOS month from 1. Halving the seconds drops an odd one, so 21 comes
  // back as 20.
  return uint32_t(lt.tm_year - 80) << 25 | uint32_t(lt.tm_mon + 1) << 21 |
         uint32_t(lt.tm_mday) << 16 | uint32_t(lt.tm_hour) << 11 |
         uint32_t(lt.tm_min) << 5 | uint32_t(lt.tm_sec / 2);
}

int Percent(int64_t part, int64_t whole) {
  if (whole == 0) return 0;
  // Working in double keeps `part` * 100 from overflowing for huge sizes. 2 of 3 gives 67.
  double p = std::round(double(part) * 100.0 / double(whole));
  if (std::isnan(p) || p < 0) return 0;
  return p > 100 ? 100 : int(p);
}

int SavedPercent(int64_t whole, int64_t part) {
  // An entry that did not shrink saved nothing. For sizes of zero or more this also keeps a zero
  // `whole` away from the division.
  if (whole <= part) return 0;
  return int(std::round(double(whole - part) * 100.0 / double(whole)));
}

uint32_t FilterAttributes(uint32_t attributes) {
  return attributes & (0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x20 | 0x80 | 0x4000);
}

std::string_view DeflateMethodName(uint16_t flags) {
  static constexpr std::string_view kNames[] = {"DeflateN", "DeflateX",
                                                "DeflateF", "DeflateS"};
  // Bits 1 and 2 form an index from 0 to 3, so the lookup stays inside the table: flags 0x0802
  // give 1, "DeflateX".
  return kNames[(flags & 6) >> 1];
}

std::string_view Deflate64MethodName(uint16_t flags) {
  static constexpr std::string_view kNames[] = {"Def-64N", "Def-64X", "Def-64F",
                                                "Def-64S"};
  return kNames[(flags & 6) >> 1];
}

// Pass the previous result as `crc` to continue over data that comes in pieces; empty data returns
// it unchanged.
uint16_t Crc16(uint16_t crc, std::span<const uint8_t> data) {
  static const auto kTable = [] {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
      uint16_t c = uint16_t(i);
      for (int k = 0; k < 8; ++k)
        c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
      t[i] = c;
    }
    return t;
  }();
  for (uint8_t b : data) crc = uint16_t((crc >> 8) ^ kTable[(crc ^ b) & 0xFF]);
  return crc;
}

}  // namespace qs
