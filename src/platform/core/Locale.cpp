/*
 * Converts text between UTF-16 and two code pages, answers locale queries from fixed values,
 * changes ASCII case and orders text by code page 936 bytes. The conversions and locale queries
 * build their whole result in a string first, then hand it to Deliver, which handles size queries,
 * short buffers and the copy. Comparison turns both texts into byte keys and compares those.
 * Nothing is kept between calls except the last error, set on failure.
 */
#include "platform/core/Locale.h"

#include <cstring>

#include "platform/core/CodePage.h"

namespace qs {
namespace {

enum class Charset { kUtf8, kCp936, kNone };

// The numbers GetACP and GetOEMCP return must land in the same case here as CP_ACP and CP_OEMCP,
// or a caller passing the real number would get another conversion. Callers turn kNone into
// ERROR_INVALID_PARAMETER.
Charset CharsetOf(UINT code_page) {
  switch (code_page) {
    case CP_ACP:
    case CP_THREAD_ACP:
    case CP_UTF8:
      return Charset::kUtf8;
    case CP_OEMCP:
    case CP_GB2312:
      return Charset::kCp936;
    default:
      return Charset::kNone;
  }
}

// Copies `out` into `dest` as the conversion calls do.
template <class C>
int Deliver(const std::basic_string<C>& out, C* dest, int size) {
  // A size query comes before the pointer check, so `dest` may be null here.
  if (size == 0) return int(out.size());
  if (!dest || size < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // All or nothing: a short buffer is left untouched. No terminator is added either; one is copied
  // only if `out` already holds it. The negative sizes are gone by now, so the cast cannot wrap.
  if (out.size() > size_t(size)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dest, out.data(), out.size() * sizeof(C));
  return int(out.size());
}

}  // namespace

UINT GetACP() { return CP_UTF8; }
UINT GetOEMCP() { return CP_GB2312; }

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int count,
                        LPWSTR dest, int size) {
  const Charset cs = CharsetOf(code_page);
  // An empty input is an error, not an empty result, so a return of 0 can be read as failure.
  if (cs == Charset::kNone || !source || count == 0 || count < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is converted and counted too: "ab" gives 3 units.
  std::string_view in(source,
                      count < 0 ? std::strlen(source) + 1 : size_t(count));
  std::u16string out =
      cs == Charset::kUtf8 ? Utf8ToUtf16(in) : Cp936ToUtf16(in);
  // UTF-8 is checked by a round trip: a genuine U+FFFD encodes back to its own three bytes, while
  // a bad byte replaced by U+FFFD comes back different. Code page 936 cannot spell U+FFFD, so
  // finding one is proof enough.
  if (flags & MB_ERR_INVALID_CHARS) {
    // A U+FFFD the input did not spell out itself marks a bad sequence.
    const bool bad = cs == Charset::kUtf8
                         ? Utf16ToUtf8(out) != in
                         : out.find(kReplacementChar) != std::u16string::npos;
    if (bad) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  }
  return Deliver(out, dest, size);
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int count,
                        LPSTR dest, int size, LPCSTR default_char,
                        BOOL* used_default) {
  (void)flags;
  const Charset cs = CharsetOf(code_page);
  if (cs == Charset::kNone || !source || count == 0 || count < -1 ||
      (cs == Charset::kUtf8 && (default_char || used_default))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = 0;
  // Counts the units up to the zero, then the zero itself, so the output is terminated as well.
  if (count < 0) {
    while (source[n]) ++n;
    ++n;
  } else {
    n = size_t(count);
  }
  std::u16string_view in(source, n);
  std::string out;
  if (cs == Charset::kUtf8) {
    out = Utf16ToUtf8(in);
  } else {
    // Only the first byte of `default_char` is used; an empty string counts as none.
    const char fallback = default_char && *default_char ? *default_char : '?';
    bool defaulted = false;
    // Text that fits as a whole is converted in one call; otherwise each unit is tried alone, so
    // that only those without a form are replaced.
    if (FitsCp936(in)) {
      out = Utf16ToCp936(in);
    } else {
      out.reserve(n * 2);
      for (char16_t c : in) {
        std::u16string_view one(&c, 1);
        if (FitsCp936(one)) {
          out += Utf16ToCp936(one);
        } else {
          out += fallback;
          defaulted = true;
        }
      }
    }
    // Written on both outcomes and before Deliver, so a size query or a short buffer still reports
    // it.
    if (used_default) *used_default = defaulted ? TRUE : FALSE;
  }
  return Deliver(out, dest, size);
}

// ---------------------------------------------------------------- locale

LCID GetUserDefaultLCID() { return kPersonalityLanguage; }
LCID GetSystemDefaultLCID() { return kPersonalityLanguage; }
LCID GetThreadLocale() { return kPersonalityLanguage; }
LANGID GetUserDefaultLangID() { return kPersonalityLanguage; }

HKL GetKeyboardLayout(DWORD thread_id) {
  (void)thread_id;
  // The value is 0x08040804, a number in pointer form that must not be dereferenced.
  return reinterpret_cast<HKL>(uintptr_t(kPersonalityLanguage) << 16 |
                               kPersonalityLanguage);
}

namespace {

const char16_t* LocaleValue(LCTYPE type) {
  // Only the low word selects the value, so option bits in the high word do not make a type
  // unknown.
  switch (type & 0xFFFF) {  // LOCALE_NOUSEROVERRIDE and the like ignored
    case LOCALE_ILANGUAGE:
      return u"0804";
    case LOCALE_SLANGUAGE:
      return u"中文(中国)";
    case LOCALE_SCOUNTRY:
      return u"中华人民共和国";
    case LOCALE_IDEFAULTCODEPAGE:
      return u"936";
    case LOCALE_IDEFAULTANSICODEPAGE:
      return u"936";
    case LOCALE_SLIST:
      return u",";
    case LOCALE_IMEASURE:
      return u"0";
    case LOCALE_SDECIMAL:
      return u".";
    case LOCALE_STHOUSAND:
      return u",";
    case LOCALE_SGROUPING:
      return u"3;0";
    case LOCALE_IDIGITS:
      return u"2";
    case LOCALE_SCURRENCY:
      return u"¥";
    case LOCALE_SDATE:
      return u"-";
    case LOCALE_STIME:
      return u":";
    case LOCALE_SSHORTDATE:
      return u"yyyy-M-d";
    case LOCALE_SLONGDATE:
      return u"yyyy'年'M'月'd'日'";
    case LOCALE_S1159:
      return u"上午";
    case LOCALE_S2359:
      return u"下午";
    case LOCALE_SENGLANGUAGE:
      return u"Chinese";
    case LOCALE_SISO639LANGNAME:
      return u"zh";
    case LOCALE_SISO3166CTRYNAME:
      return u"CN";
    default:
      return nullptr;
  }
}

}  // namespace

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size) {
  (void)locale;
  const char16_t* v = LocaleValue(type);
  if (!v) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  std::u16string out(v);
  // The terminator is part of the text Deliver counts: "," needs 2 units.
  out.push_back(0);
  return Deliver(out, data, size);
}

int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size) {
  (void)locale;
  const char16_t* v = LocaleValue(type);
  if (!v) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // Sizes here are UTF-8 bytes: the two characters of LOCALE_S1159 need 7 with the zero, against 3
  // units in the wide call.
  std::string out = Utf16ToUtf8(v);
  out.push_back(0);
  return Deliver(out, data, size);
}

// ---------------------------------------------------------------- case

DWORD CharUpperBuffA(LPSTR text, DWORD length) {
  if (!text) return 0;
  for (DWORD i = 0; i < length; ++i) {
    // Bytes of multi-byte UTF-8 sequences lie outside the ASCII range, so this test passes over
    // them.
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = char(text[i] - 32);
  }
  return length;
}

DWORD CharLowerBuffA(LPSTR text, DWORD length) {
  if (!text) return 0;
  for (DWORD i = 0; i < length; ++i) {
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = char(text[i] + 32);
  }
  return length;
}

// ---------------------------------------------------------------- order

std::string Cp936SortKey(std::string_view utf8, bool ignore_case) {
  const std::u16string units = Utf8ToUtf16(utf8);
  std::string key;
  key.reserve(units.size() * 2);
  for (size_t i = 0; i < units.size(); ++i) {
    char16_t c = units[i];
    // Folding happens before encoding, because the second byte of a code page 936 character can
    // itself equal an ASCII letter. Folding upwards puts letters before "_" (0x5F).
    if (ignore_case && c >= u'a' && c <= u'z') c = char16_t(c - 32);
    std::u16string_view one(&c, 1);
    if (FitsCp936(one)) {
      key += Utf16ToCp936(one);
      continue;
    }
    // No code page 936 form: 0xFF, which no character's form starts with,
    // then the code point (a surrogate pair as one).
    uint32_t cp = c;
    // U+1F600 arrives as D83D DE00: 0x10000 + (0x3D << 10) + 0x200. The extra step of `i` skips
    // the low half. An unpaired surrogate keeps its own value.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() &&
        units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      cp = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    key += char(0xFF);
    // High byte first, so that byte order equals code point order; U+1F600 gives FF 01 F6 00.
    key += char(cp >> 16);
    key += char(cp >> 8);
    key += char(cp);
  }
  return key;
}

int CompareCp936(std::string_view a, std::string_view b, bool ignore_case) {
  // std::string compares its chars as unsigned bytes.
  return Cp936SortKey(a, ignore_case).compare(Cp936SortKey(b, ignore_case));
}

int CompareStringA(LCID locale, DWORD flags, LPCSTR a, int count_a, LPCSTR b,
                   int count_b) {
  (void)locale;
  if (!a || !b || count_a < -1 || count_b < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Unlike in the conversions, the terminator is left out and a count of 0 is valid, meaning an
  // empty text.
  std::string_view sa(a, count_a < 0 ? std::strlen(a) : size_t(count_a));
  std::string_view sb(b, count_b < 0 ? std::strlen(b) : size_t(count_b));
  const int r = CompareCp936(sa, sb, (flags & NORM_IGNORECASE) != 0);
  return r < 0 ? CSTR_LESS_THAN : r == 0 ? CSTR_EQUAL : CSTR_GREATER_THAN;
}

}  // namespace qs
