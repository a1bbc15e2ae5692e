/*
 * Turns numbers, dates and strings into text and back, and adds helpers for comparing strings,
 * splitting paths, reading key state and managing heap blocks. The functions are free ones, and
 * what they share is the constant FormatSettings object, which supplies separators, date patterns
 * and boolean names. Format parses the specifiers and hands each value to Fixed, Scientific,
 * General or Hex, then pads the result. FormatDateTime works through AppendFormat, which calls
 * itself to expand the standard date and time patterns. Bad input to StrToInt, Format, EncodeDate
 * and EncodeTime raises EConvertError, while TryStrToInt and StrToIntDef report it through their
 * result.
 */
#include "platform/framework/SysUtils.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/Locale.h"
#include "platform/framework/Exceptions.h"
#include "platform/user/WinUser.h"

namespace qs {

// A function-local static is built on the first call, so other code may use it during start-up
// without depending on initialization order. The reference stays valid until the program ends.
const TFormatSettings& FormatSettings() {
  static const TFormatSettings settings;
  return settings;
}

// UTF-16 arguments are converted here, so Format has just one string kind to handle and counts
// widths over UTF-8.
TVarRec::TVarRec(std::u16string_view s)
    : kind_(kString), string_(Utf16ToUtf8(s)) {}

// -------------------------------------------------------------- numbers

namespace {

// Folds ASCII letters only and ignores the C locale. Bytes of 0x80 and above pass unchanged, so
// multi-byte UTF-8 sequences survive.
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// Being noreturn lets callers such as as_float and the switch in Format end a path here without
// returning a value.
[[noreturn]] void FormatError(std::string_view format) {
  throw EConvertError("Format '" + std::string(format) +
                      "' invalid or incompatible with argument");
}

// Digits of `v` grouped by threes with the thousands separator.
std::string Grouped(std::string digits) {
  std::string out;
  int n = int(digits.size());
  for (int i = 0; i < n; ++i) {
    // A separator goes before a digit when the digits left are a multiple of three: with seven
    // digits that is at i = 1 and i = 4, as in "1,234,567". Testing i first keeps "123456" from
    // starting with a separator.
    if (i && (n - i) % 3 == 0) out += FormatSettings().thousand_separator;
    out += digits[size_t(i)];
  }
  return out;
}

// Formats the magnitude alone and adds the sign last, so that Grouped sees nothing but the integer
// digits.
std::string Fixed(double v, int decimals, bool thousands) {
  // The largest double has 309 integer digits; with the point and the 18 decimals allowed by the
  // clamp it still fits.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 18),
                std::fabs(v));
  std::string s = buf;
  std::string int_part = s.substr(0, s.find('.'));
  std::string frac = s.find('.') == s.npos ? "" : s.substr(s.find('.') + 1);
  if (thousands) int_part = Grouped(int_part);
  std::string out = int_part;
  if (!frac.empty()) out += FormatSettings().decimal_separator + frac;
  // A value that rounds to zero loses its sign: -0.001 with two decimals gives "0.00", not
  // "-0.00".
  bool zero = out.find_first_not_of("0.,") == out.npos;
  if (std::signbit(v) && !zero) out.insert(0, 1, '-');
  return out;
}

// "1.00000000000000E+003": `digits` significant digits, a three-digit
// exponent at least.
std::string Scientific(double v, int digits) {
  char buf[64];
  // %E counts the digits after the point, hence the minus one: 15 significant digits ask for 14
  // decimals.
  std::snprintf(buf, sizeof buf, "%.*E", std::clamp(digits, 1, 18) - 1, v);
  std::string s = buf;
  size_t e = s.find('E');
  std::string mant = s.substr(0, e);
  // Skips the 'E' and its sign, leaving the exponent digits to be padded: "05" becomes "005".
  std::string exp = s.substr(e + 2);
  while (exp.size() < 3) exp.insert(0, 1, '0');
  return mant + "E" + s[e + 1] + exp;
}

// Works as %G does, but with the exponent's leading zeros removed: 0.00001 comes out as "1E-5"
// rather than "1E-05".
std::string General(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*G", std::clamp(digits, 1, 18), v);
  std::string s = buf;
  size_t e = s.find('E');
  if (e != s.npos) {
    std::string exp = s.substr(e + 2);
    // The limit of size - 1 keeps one digit even if the exponent were all zeros, when the search
    // finds nothing.
    exp.erase(0, std::min(exp.find_first_not_of('0'), exp.size() - 1));
    s = s.substr(0, e) + "E" + s[e + 1] + exp;
  }
  return s;
}

size_t CodePoints(std::string_view s) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx; counting the other bytes counts the
  // characters' first bytes.
  for (char c : s) n += (uint8_t(c) & 0xC0) != 0x80;
  return n;
}

// The first `count` code points of `s`.
std::string_view Prefix(std::string_view s, size_t count) {
  size_t i = 0, n = 0;
  for (; i < s.size(); ++i) {
    // Stops only at the first byte of a character, so the cut never splits a UTF-8 sequence. A
    // string shorter than `count` is returned whole.
    if ((uint8_t(s[i]) & 0xC0) != 0x80) {
      if (n == count) break;
      ++n;
    }
  }
  return s.substr(0, i);
}

// `digits` is a minimum width filled with zeros, not a limit: 0x1234 with two digits still gives
// "1234".
std::string Hex(uint64_t v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llX", std::clamp(digits, 0, 16),
                static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

// Each specifier takes arguments in the order the text names them: "%*.*f" uses one for the width,
// one for the precision and then the value. Too few arguments raise EConvertError; surplus ones
// are ignored.
std::string Format(std::string_view format,
                   std::initializer_list<TVarRec> args) {
  const TVarRec* argv = args.begin();
  const size_t argc = args.size();
  size_t next = 0;
  auto arg = [&]() -> const TVarRec& {
    if (next >= argc) FormatError(format);
    return argv[next++];
  };
  std::string out;
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i >= format.size()) FormatError(format);
    if (format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // ["index:"] ["-"] [width] ["." precision] type
    auto number = [&](int& value) -> bool {
      // A '*' takes its number from the next argument, which must be an integer, and so moves
      // `next` on before the value itself is fetched.
      if (i < format.size() && format[i] == '*') {
        ++i;
        const TVarRec& a = arg();
        if (a.kind() != TVarRec::kInteger) FormatError(format);
        value = int(a.integer());
        return true;
      }
      size_t start = i;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
      if (i == start) return false;
      value = std::atoi(std::string(format.substr(start, i - start)).c_str());
      return true;
    };
    int width = -1, precision = -1;
    bool left = false;
    int first = -1;
    // A leading number is ambiguous until the next character is seen. In "%1:5d" the colon makes 1
    // an argument index and 5 is then read as the width; in "%5d" the 5 already is the width.
    if (number(first) && i < format.size() && format[i] == ':') {
      ++i;
      if (size_t(first) >= argc) FormatError(format);
      // The index also moves the running position, so in "%1:s %s" the second specifier takes
      // argument 2. The cast in the check above turns a negative index into a huge one, which is
      // refused too.
      next = size_t(first);
      first = -1;
    }
    if (first < 0) {
      if (i < format.size() && format[i] == '-') {
        left = true;
        ++i;
      }
      number(width);
    } else {
      width = first;
    }
    if (i < format.size() && format[i] == '.') {
      ++i;
      // A point without digits means precision 0, which differs from no precision at all (-1,
      // where the type's default applies).
      if (!number(precision)) precision = 0;
    }
    if (i >= format.size()) FormatError(format);
    char type = Lower(format[i++]);
    const TVarRec& a = arg();
    std::string piece;
    auto as_float = [&]() -> double {
      if (a.kind() == TVarRec::kFloat) return a.floating();
      // Integers are accepted where a float is expected, but 'd', 'u' and 'x' do not accept
      // floats.
      if (a.kind() == TVarRec::kInteger) return double(a.integer());
      FormatError(format);
    };
    switch (type) {
      case 'd':
      case 'u': {
        if (a.kind() != TVarRec::kInteger) FormatError(format);
        int64_t v = a.integer();
        uint64_t magnitude;
        bool negative = false;
        // A negative value within the 32-bit range is shown as 32-bit unsigned, so -1 prints
        // 4294967295; a lower one uses all 64 bits.
        if (type == 'u' && v < 0)
          magnitude = v >= INT32_MIN ? uint32_t(v) : uint64_t(v);
        else if (v < 0)
          negative = true, magnitude = uint64_t(0) - uint64_t(v);
        else
          magnitude = uint64_t(v);
        piece = std::to_string(magnitude);
        // Precision pads with zeros before the sign is added, so "%.3d" of -7 gives "-007". The
        // magnitude is computed in unsigned arithmetic, which also covers INT64_MIN.
        if (precision > int(piece.size()))
          piece.insert(0, size_t(precision) - piece.size(), '0');
        if (negative) piece.insert(0, 1, '-');
        break;
      }
      case 'x': {
        if (a.kind() != TVarRec::kInteger) FormatError(format);
        int64_t v = a.integer();
        // The same narrowing as for 'u': -1 prints FFFFFFFF, not sixteen digits.
        uint64_t bits = v < 0 && v >= INT32_MIN ? uint32_t(v) : uint64_t(v);
        piece = Hex(bits, std::max(precision, 0));
        break;
      }
      case 'f':
        piece = Fixed(as_float(), precision < 0 ? 2 : precision, false);
        break;
      case 'n':
        piece = Fixed(as_float(), precision < 0 ? 2 : precision, true);
        break;
      case 'e':
        piece = Scientific(as_float(), precision < 0 ? 15 : precision);
        break;
      case 'g':
        piece = General(as_float(), precision < 0 ? 15 : precision);
        break;
      case 's':
        if (a.kind() != TVarRec::kString) FormatError(format);
        // For strings the precision is a maximum length in code points, so "%.2s" of "abc" gives
        // "ab".
        piece = precision >= 0
                    ? std::string(Prefix(a.string(), size_t(precision)))
                    : a.string();
        break;
      case 'p':
        if (a.kind() != TVarRec::kPointer) FormatError(format);
        piece = Hex(uint64_t(a.integer()), 16);
        break;
      default:
        FormatError(format);
    }
    // Widths count code points, not bytes, so non-ASCII text is padded by its characters. Longer
    // text is never cut to the width.
    size_t shown = CodePoints(piece);
    if (width > int(shown)) {
      std::string pad(size_t(width) - shown, ' ');
      piece = left ? piece + pad : pad + piece;
    }
    out += piece;
  }
  return out;
}

// Goes through UTF-8 both ways, so width and precision count code points here too, not UTF-16
// units.
std::u16string WideFormat(std::u16string_view format,
                          std::initializer_list<TVarRec> args) {
  return Utf8ToUtf16(Format(Utf16ToUtf8(format), args));
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

// Takes all 64 bits of a negative value, so -1 gives sixteen F digits, whereas "%x" in Format
// would give eight.
std::string IntToHex(int64_t value, int digits) {
  return Hex(uint64_t(value), digits);
}

// Accepts blanks or control characters around the number, a sign, and the prefixes "$" or "0x" for
// hexadecimal, so "-$10" is -16. `value` is written only on success.
bool TryStrToInt(std::string_view text, int64_t& value) {
  std::string_view t = text;
  while (!t.empty() && uint8_t(t.front()) <= ' ') t.remove_prefix(1);
  while (!t.empty() && uint8_t(t.back()) <= ' ') t.remove_suffix(1);
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (!t.empty() && t[0] == '$') {
    base = 16;
    t.remove_prefix(1);
  } else if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  }
  // Catches empty text as well as a lone sign or prefix, such as "-" or "$".
  if (t.empty()) return false;
  uint64_t magnitude = 0;
  auto [end, ec] =
      std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
  // Parsing must reach the end of the text, so "12a" fails. A second sign fails as well, because
  // from_chars takes none for an unsigned type.
  if (ec != std::errc() || end != t.data() + t.size()) return false;
  // Decimals must fit int64_t, with one more allowed below zero for INT64_MIN. Hexadecimal may use
  // all 64 bits and wraps, so "$FFFFFFFFFFFFFFFF" yields -1.
  if (base == 10 && magnitude > uint64_t(INT64_MAX) + (negative ? 1 : 0))
    return false;
  value = negative ? int64_t(uint64_t(0) - magnitude) : int64_t(magnitude);
  return true;
}

int64_t StrToInt(std::string_view text) {
  int64_t v = 0;
  if (!TryStrToInt(text, v))
    throw EConvertError("'" + std::string(text) +
                        "' is not a valid integer value");
  return v;
}

int64_t StrToIntDef(std::string_view text, int64_t default_value) {
  int64_t v = 0;
  return TryStrToInt(text, v) ? v : default_value;
}

std::string FloatToStr(double value) { return General(value, 15); }

std::string BoolToStr(bool value, bool use_bool_strs) {
  if (use_bool_strs)
    return std::string(value ? FormatSettings().true_bool_str
                             : FormatSettings().false_bool_str);
  return value ? "-1" : "0";
}

// ----------------------------------------------------------------- strings

std::string Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

// Everything up to and including the space character counts as blank, so tabs, line ends and other
// control characters go as well.
std::string TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && uint8_t(s[i]) <= ' ') ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && uint8_t(s[n - 1]) <= ' ') --n;
  return std::string(s.substr(0, n));
}

// Moves both ends inward and copies once. The second loop stops at `b`, so text made up of blanks
// gives an empty string.
std::u16string Trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return std::u16string(s.substr(b, e - b));
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Upper(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Lower(c);
  return r;
}

namespace {

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

// Converts a copy in place by length, so the result has as many bytes as the input; StringReplace
// depends on that.
std::string AnsiUpperCase(std::string_view s) {
  std::string r(s);
  CharUpperBuffA(r.data(), DWORD(r.size()));
  return r;
}

std::string AnsiLowerCase(std::string_view s) {
  std::string r(s);
  CharLowerBuffA(r.data(), DWORD(r.size()));
  return r;
}

// Compares bytes as unsigned values, a shorter string coming before a longer one it begins, and
// reduces the result to -1, 0 or 1.
int CompareStr(std::string_view a, std::string_view b) {
  return Sign(a.compare(b));
}

// Folds to lower case, which decides where the characters between 'Z' and 'a' fall: "_" sorts
// before every letter. Bytes compare as unsigned, so non-ASCII text follows ASCII.
int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    uint8_t x = uint8_t(Lower(a[i])), y = uint8_t(Lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool SameText(std::string_view a, std::string_view b) {
  return CompareText(a, b) == 0;
}

int AnsiCompareText(std::string_view a, std::string_view b) {
  return Sign(CompareCp936(a, b, true));
}

bool AnsiSameText(std::string_view a, std::string_view b) {
  return CompareCp936(a, b, true) == 0;
}

// Strings that tie in the locale's order are separated by their bytes, so 0 is returned for
// identical strings only. AnsiCompareText has no such second step.
int AnsiCompareStr(std::string_view a, std::string_view b) {
  if (int r = CompareCp936(a, b, false)) return Sign(r);
  return CompareStr(a, b);
}

std::string StringReplace(std::string_view s, std::string_view old_pattern,
                          std::string_view new_pattern, TReplaceFlags flags) {
  // An empty pattern would match at every position without moving `pos`, and replacing all would
  // never end.
  if (old_pattern.empty()) return std::string(s);
  // The search runs over folded copies while the output is cut from `s`. This works because
  // folding keeps the length, so an offset in `hay` is the same offset in `s`.
  std::string hay =
      flags.Contains(rfIgnoreCase) ? AnsiUpperCase(s) : std::string(s);
  std::string needle = flags.Contains(rfIgnoreCase) ? AnsiUpperCase(old_pattern)
                                                    : std::string(old_pattern);
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t at = hay.find(needle, pos);
    if (at == hay.npos) break;
    out.append(s.substr(pos, at - pos));
    out.append(new_pattern);
    // Continues after the match, so inserted text is not searched again and matches do not
    // overlap: replacing all "aa" by "b" in "aaa" gives "ba".
    pos = at + needle.size();
    if (!flags.Contains(rfReplaceAll)) break;
  }
  out.append(s.substr(pos));
  return out;
}

// A hint may hold two texts, as in "Open|Opens a file": this returns "Open" and GetLongHint the
// rest. Without a bar both return the whole text.
std::string GetShortHint(std::string_view hint) {
  size_t bar = hint.find('|');
  return std::string(bar == hint.npos ? hint : hint.substr(0, bar));
}

std::string GetLongHint(std::string_view hint) {
  size_t bar = hint.find('|');
  return std::string(bar == hint.npos ? hint : hint.substr(bar + 1));
}

// -------------------------------------------------------------- file names

std::string ExtractFilePath(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == path.npos ? "" : std::string(path.substr(0, slash + 1));
}

std::string ExtractFileDir(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == path.npos) return "";
  // Drops the slash except for the root: "/a/b" gives "/a", but "/a" gives "/".
  return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

std::string ExtractFileName(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == path.npos ? path : path.substr(slash + 1));
}

// Searches the file name alone, so a dot in a directory ("/a.b/c") is not taken for an extension.
// The dot is part of the result, and "x.tar.gz" gives ".gz".
std::string ExtractFileExt(std::string_view path) {
  std::string name = ExtractFileName(path);
  size_t dot = name.rfind('.');
  return dot == name.npos ? "" : name.substr(dot);
}

// An empty path becomes "/", so callers that mean the current directory must handle that case
// first.
std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string r(path);
  if (r.empty() || r.back() != '/') r += '/';
  return r;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
  std::string r(path);
  // The size check leaves the root "/" intact. Just one slash is removed.
  if (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

// True for regular files only. stat follows symbolic links, so a link counts as what it points to.
bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ------------------------------------------------------------------ dates

namespace {

constexpr double kMsPerDay = 86400000.0;

// The parts of `t`; zeros outside years 1 to 9999.
TDateTimeParts Parts(TDateTime t) {
  TDateTimeParts parts;
  // The reset guarantees zeros after a failed decode, whatever the call wrote before failing.
  if (!DecodeDateTime(t, &parts)) parts = TDateTimeParts{};
  return parts;
}

constexpr std::string_view kMonthNames[12] = {
    "\u4E00\u6708", "\u4E8C\u6708", "\u4E09\u6708",       "\u56DB\u6708",
    "\u4E94\u6708", "\u516D\u6708", "\u4E03\u6708",       "\u516B\u6708",
    "\u4E5D\u6708", "\u5341\u6708", "\u5341\u4E00\u6708", "\u5341\u4E8C\u6708"};
constexpr std::string_view kDayNames[7] = {
    "\u661F\u671F\u65E5", "\u661F\u671F\u4E00", "\u661F\u671F\u4E8C",
    "\u661F\u671F\u4E09", "\u661F\u671F\u56DB", "\u661F\u671F\u4E94",
    "\u661F\u671F\u516D"};

// Pads to at least `width` digits and never shortens, so a minute of 30 with width 1 stays "30".
std::string Pad(int v, int width) {
  std::string s = std::to_string(v);
  if (int(s.size()) < width) s.insert(0, size_t(width) - s.size(), '0');
  return s;
}

// Walks the pattern letter by letter, a run of equal letters forming one token. `depth` counts the
// nested expansions: patterns from the settings expand only below depth 2, so one that refers to
// itself still ends.
void AppendFormat(std::string& out, std::string_view f, TDateTime t,
                  int depth) {
  const TFormatSettings& fs = FormatSettings();
  int year, month, day, hour, minute, second, msec;
  DecodeDate(t, year, month, day);
  DecodeTime(t, hour, minute, second, msec);
  char last = 0;
  size_t i = 0;
  auto count_of = [&](char c) {
    // The first letter is already consumed, so the count starts at 1.
    size_t n = 1;
    while (i < f.size() && Upper(f[i]) == c) ++i, ++n;
    return int(n);
  };
  // Looks only at the pattern after the hour token, so an AM/PM marker must follow the hour to
  // switch it to the 12-hour clock.
  auto twelve_hour = [&]() {
    std::string rest = UpperCase(f.substr(i));
    return rest.find("AM/PM") != rest.npos || rest.find("A/P") != rest.npos ||
           rest.find("AMPM") != rest.npos;
  };
  while (i < f.size()) {
    char c = f[i++];
    char token = Upper(c);
    if (token >= 'A' && token <= 'Z') {
      // "m" means minutes when the last letter token was an hour: "hh:mm" gives minutes, "mm/dd"
      // the month. Separators do not change `last`, so the colon between them does no harm.
      if (token == 'M' && last == 'H') token = 'N';
      last = token;
    }
    switch (token) {
      case 'Y': {
        int n = count_of('Y');
        // One or two letters give the last two digits, so 2005 becomes "05"; longer runs give four
        // digits.
        out += n <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
        break;
      }
      case 'M': {
        int n = count_of('M');
        if (n <= 2)
          out += Pad(month, n);
        else
          out += kMonthNames[month - 1];
        break;
      }
      case 'D': {
        int n = count_of('D');
        if (n <= 2) {
          out += Pad(day, n);
        } else if (n <= 4) {
          // DayOfWeek counts from 1, the table from 0.
          out += kDayNames[DayOfWeek(t) - 1];
        } else if (depth < 2) {
          AppendFormat(out, n == 5 ? fs.short_date_format : fs.long_date_format,
                       t, depth + 1);
        }
        break;
      }
      case 'H': {
        int n = std::min(count_of('H'), 2);
        int h = hour;
        if (twelve_hour()) {
          // Hour 0 becomes 12 and hour 13 becomes 1.
          h %= 12;
          if (h == 0) h = 12;
        }
        out += Pad(h, n);
        break;
      }
      case 'N': {
        // Also "m" after "h": count its own letter.
        int n = 1;
        while (i < f.size() && Upper(f[i]) == Upper(c)) ++i, ++n;
        out += Pad(minute, std::min(n, 2));
        break;
      }
      case 'S':
        out += Pad(second, std::min(count_of('S'), 2));
        break;
      case 'Z':
        out += Pad(msec, count_of('Z') >= 3 ? 3 : 1);
        break;
      case 'T':
        if (depth < 2)
          AppendFormat(
              out,
              count_of('T') == 1 ? fs.short_time_format : fs.long_time_format,
              t, depth + 1);
        break;
      case 'C':
        if (depth < 2) {
          AppendFormat(out, fs.short_date_format, t, depth + 1);
          // The time is left out when it is exactly midnight, down to the millisecond.
          if (hour || minute || second || msec) {
            out += ' ';
            AppendFormat(out, fs.long_time_format, t, depth + 1);
          }
        }
        break;
      case 'A': {
        // `i` is already past the 'A', so the marker starts at i - 1; the additions below skip
        // just its remaining characters.
        std::string rest = UpperCase(f.substr(i - 1));
        if (rest.starts_with("AM/PM")) {
          // The text is taken from the pattern itself, so "am/pm" gives lower case and "AM/PM"
          // upper case. Only the AMPM form uses the strings from the settings.
          std::string_view src = f.substr(i - 1, 5);
          out += hour < 12 ? src.substr(0, 2) : src.substr(3, 2);
          i += 4;
        } else if (rest.starts_with("A/P")) {
          out += f[hour < 12 ? i - 1 : i + 1];
          i += 2;
        } else if (rest.starts_with("AMPM")) {
          out += hour < 12 ? fs.time_am_string : fs.time_pm_string;
          i += 3;
        } else {
          out += c;
        }
        break;
      }
      case 'E':
      case 'G':
        count_of(token);  // eras: none in this personality
        break;
      case '/':
        out += fs.date_separator;
        break;
      case ':':
        out += fs.time_separator;
        break;
      case '\'':
      case '"': {
        // Text between matching quotes is copied as it stands; without a closing quote it runs to
        // the end of the pattern.
        size_t end = f.find(c, i);
        if (end == f.npos) end = f.size();
        out.append(f.substr(i, end - i));
        i = std::min(end + 1, f.size());
        break;
      }
      default:
        out += c;
        break;
    }
  }
}

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime date = 0;
  if (!TryEncodeDate(year, month, day, &date))
    throw EConvertError("Invalid argument to date encode");
  return date;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime time = 0;
  // Negative parts are refused before TryEncodeTime is called, so it never receives them.
  if (hour < 0 || minute < 0 || second < 0 || msec < 0 ||
      !TryEncodeTime(hour, minute, second, msec, &time))
    throw EConvertError("Invalid argument to time encode");
  return time;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
  TDateTimeParts p = Parts(date);
  year = p.year, month = p.month, day = p.day;
}

void DecodeTime(TDateTime time, int& hour, int& minute, int& second,
                int& msec) {
  TDateTimeParts p = Parts(time);
  hour = p.hour, minute = p.minute, second = p.second, msec = p.msec;
}

int DayOfWeek(TDateTime date) { return Parts(date).day_of_week; }

TDateTime Now() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // Integer division cuts the nanoseconds to whole milliseconds, which are then added as a
  // fraction of a day: 500 ms adds 500 / 86400000.
  return UnixTimeToDateTime(ts.tv_sec, true) +
         double(ts.tv_nsec / 1000000) / kMsPerDay;
}

// The integer part of a TDateTime is the day, so truncating removes the time.
TDateTime Date() { return std::trunc(Now()); }

std::string FormatDateTime(std::string_view format, TDateTime date_time) {
  std::string out;
  AppendFormat(out, format.empty() ? std::string_view("c") : format, date_time,
               0);
  return out;
}

// Five "d" letters select the short date format in AppendFormat.
std::string DateToStr(TDateTime date) { return FormatDateTime("ddddd", date); }
std::string DateTimeToStr(TDateTime date_time) {
  return FormatDateTime("c", date_time);
}

// ------------------------------------------------------------ input state

TShiftState KeysToShiftState(WPARAM keys) {
  TShiftState s;
  if (keys & MK_SHIFT) s.Include(ssShift);
  if (keys & MK_CONTROL) s.Include(ssCtrl);
  if (keys & MK_LBUTTON) s.Include(ssLeft);
  if (keys & MK_RBUTTON) s.Include(ssRight);
  if (keys & MK_MBUTTON) s.Include(ssMiddle);
  // Mouse messages carry no flag for Alt, so it is read from the keyboard state, where a negative
  // result means the key is down.
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

TShiftState KeyDataToShiftState(LPARAM key_data) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  // Bit 29 of a key message's data tells whether Alt was held; Shift and Ctrl are not in there and
  // come from GetKeyState.
  if (key_data & 0x20000000) s.Include(ssAlt);
  return s;
}

// ---------------------------------------------------------------- memory

void* AllocMem(size_t size) {
  // Size 0 gives null and is no failure. Other blocks are zero-filled by calloc, and the caller
  // releases them with FreeMem.
  if (size == 0) return nullptr;
  void* p = std::calloc(1, size);
  if (!p) throw EOutOfMemory("Out of memory");
  return p;
}

void* ReallocMem(void* block, size_t size) {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  // If realloc fails, the old block is still allocated and still belongs to the caller when the
  // exception arrives. Bytes gained by growing are not zeroed, unlike those from AllocMem; a null
  // `block` acts as a new allocation.
  void* p = std::realloc(block, size);
  if (!p) throw EOutOfMemory("Out of memory");
  return p;
}

// Accepts null, as std::free does, so the null from a zero-size AllocMem or ReallocMem may be
// passed back.
void FreeMem(void* block) { std::free(block); }

}  // namespace qs
