// Run-time routines: formatting, conversions, strings, file names, dates and
// the locale personality they follow (zh-CN, fixed whatever the process
// locale says).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/core/DateTime.h"
#include "platform/core/Files.h"
#include "platform/core/WinTypes.h"
#include "platform/framework/Sets.h"

namespace qs {

// ---------------------------------------------------------------- locale

struct TFormatSettings {
  char thousand_separator = ',';
  char decimal_separator = '.';
  char date_separator = '-';
  char time_separator = ':';
  std::string_view short_date_format = "yyyy-M-d";
  std::string_view long_date_format = "yyyy'\u5E74'M'\u6708'd'\u65E5'";
  std::string_view short_time_format = "H:mm";
  std::string_view long_time_format = "H:mm:ss";
  std::string_view time_am_string = "\u4E0A\u5348";  // 上午
  std::string_view time_pm_string = "\u4E0B\u5348";  // 下午
  std::string_view true_bool_str = "True";
  std::string_view false_bool_str = "False";
};
// The program's one personality.
const TFormatSettings& FormatSettings();

// ------------------------------------------------------------ formatting

// One argument of Format: an integer, a floating-point number, text (UTF-8,
// or UTF-16 converted) or a pointer.
class TVarRec {
 public:
  enum Kind : uint8_t { kInteger, kFloat, kString, kPointer };

  template <class T>
  requires std::is_integral_v<T> TVarRec(T v)
      : kind_(kInteger), integer_(int64_t(v)) {}
  TVarRec(double v) : kind_(kFloat), float_(v) {}
  TVarRec(const char* s) : kind_(kString), string_(s ? s : "") {}
  TVarRec(std::string_view s) : kind_(kString), string_(s) {}
  TVarRec(const std::string& s) : kind_(kString), string_(s) {}
  TVarRec(std::u16string_view s);
  TVarRec(const std::u16string& s) : TVarRec(std::u16string_view(s)) {}
  TVarRec(const char16_t* s) : TVarRec(std::u16string_view(s)) {}
  TVarRec(const void* p) : kind_(kPointer), integer_(int64_t(uintptr_t(p))) {}

  Kind kind() const { return kind_; }
  int64_t integer() const { return integer_; }
  double floating() const { return float_; }
  const std::string& string() const { return string_; }

 private:
  Kind kind_;
  int64_t integer_ = 0;
  double float_ = 0;
  std::string string_;
};

// Formats `args` into `format`: "%" ["index:"] ["-"] [width] ["." precision]
// type, with width and precision also "*" (taken from the arguments) and
// "%%" for a percent sign. Types: d (integer; precision = least digits),
// u, x (upper-case hexadecimal), e, f, g, n (thousands separated, precision
// = decimals, 2 by default), s (precision = most characters), p. An index
// moves the argument counter. EConvertError when the format and the
// arguments do not fit.
std::string Format(std::string_view format,
                   std::initializer_list<TVarRec> args);
std::u16string WideFormat(std::u16string_view format,
                          std::initializer_list<TVarRec> args);

std::string IntToStr(int64_t value);
// Upper-case hexadecimal, at least `digits` digits.
std::string IntToHex(int64_t value, int digits);
// Decimal with an optional sign, or hexadecimal after "$" or "0x";
// surrounding blanks allowed. StrToInt throws EConvertError
// ("'abc' is not a valid integer value").
int64_t StrToInt(std::string_view text);
int64_t StrToIntDef(std::string_view text, int64_t default_value);
bool TryStrToInt(std::string_view text, int64_t& value);
std::string FloatToStr(double value);
std::string BoolToStr(bool value, bool use_bool_strs = false);

// ----------------------------------------------------------------- strings

// Without characters up to and including the blank at either end.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::u16string Trim(std::u16string_view s);
// ASCII letters only; the bytes of other characters stay as they are (the
// locale's rule: code page 936 text has no other cased letters).
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
// Byte order / ASCII case ignored: < 0, 0, > 0.
int CompareStr(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
// The locale's order: the code page 936 bytes of the texts (common Chinese
// characters in pinyin order), characters without a code page 936 form
// after all others by code point. AnsiCompareText and AnsiSameText fold
// ASCII case ("a.jar" and "A.jar" compare equal); AnsiCompareStr does not
// and breaks ties by the exact UTF-8 bytes.
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
int AnsiCompareStr(std::string_view a, std::string_view b);

enum TReplaceFlag : uint8_t { rfReplaceAll, rfIgnoreCase };
using TReplaceFlags = TSet<TReplaceFlag>;
std::string StringReplace(std::string_view s, std::string_view old_pattern,
                          std::string_view new_pattern, TReplaceFlags flags);

// The part of a hint before the first "|", and the part after it (the whole
// hint when there is none).
std::string GetShortHint(std::string_view hint);
std::string GetLongHint(std::string_view hint);

// -------------------------------------------------------------- file names

// Paths use "/". The extension is taken after the last "/" only.
std::string ExtractFilePath(std::string_view path);  // with the last "/"
std::string ExtractFileDir(std::string_view path);   // without it
std::string ExtractFileName(std::string_view path);
std::string ExtractFileExt(std::string_view path);  // with its dot
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
inline std::string IncludeTrailingBackslash(std::string_view path) {
  return IncludeTrailingPathDelimiter(path);
}
// A regular file (links followed); a folder.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// ------------------------------------------------------------------ dates

TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(TDateTime date, int& year, int& month, int& day);
void DecodeTime(TDateTime time, int& hour, int& minute, int& second, int& msec);
// 1 = Sunday.
int DayOfWeek(TDateTime date);
// Local time.
TDateTime Now();
TDateTime Date();
// Specifiers: c, d .. dddddd, m .. mmmm ("m" or "mm" right after an "h" or
// "hh" means minutes, literals in between notwithstanding), yy, yyyy, h, hh,
// n, nn, s, ss, z, zzz, t, tt, am/pm, a/p, ampm, "/" and ":" (the
// separators), quoted literals; anything else is copied.
std::string FormatDateTime(std::string_view format, TDateTime date_time);
std::string DateToStr(TDateTime date);
std::string DateTimeToStr(TDateTime date_time);

// ------------------------------------------------------------ input state

enum TShiftStateItem : uint8_t {
  ssShift,
  ssAlt,
  ssCtrl,
  ssLeft,
  ssRight,
  ssMiddle,
  ssDouble,
};
using TShiftState = TSet<TShiftStateItem>;
// From the MK_ flags of a mouse message; Alt from the key state.
TShiftState KeysToShiftState(WPARAM keys);
// From the key data of a key message: Alt from its context bit, Shift and
// Ctrl from the key state.
TShiftState KeyDataToShiftState(LPARAM key_data);

// ---------------------------------------------------------------- memory

// Zero-filled blocks; ReallocMem zeroes nothing and FreeMem takes null.
void* AllocMem(size_t size);
void* ReallocMem(void* block, size_t size);
void FreeMem(void* block);

}  // namespace qs
