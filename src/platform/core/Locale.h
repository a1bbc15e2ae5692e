// Code pages, the locale and the keyboard layout of the layer's one
// personality (Chinese, PRC): UTF-8 is the ANSI code page, code page 936 the
// OEM one, and texts sort by their code page 936 bytes.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/WinBase.h"

namespace qs {

// ---------------------------------------------------------------- code pages
inline constexpr UINT CP_ACP = 0;  // UTF-8 here
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_GB2312 = 936;
inline constexpr UINT CP_UTF8 = 65001;

inline constexpr DWORD MB_PRECOMPOSED = 0x1;
inline constexpr DWORD MB_COMPOSITE = 0x2;
inline constexpr DWORD MB_USEGLYPHCHARS = 0x4;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

UINT GetACP();    // 65001
UINT GetOEMCP();  // 936

// Converts `count` bytes of `source` (-1: up to and including its zero) in
// code page `code_page` (CP_ACP, CP_THREAD_ACP and CP_UTF8 are UTF-8;
// CP_OEMCP and 936 code page 936) to UTF-16. Writes at most `size` units and
// returns how many; with `size` 0 returns how many it would write. A byte
// sequence with no character becomes U+FFFD, or fails the call
// (ERROR_NO_UNICODE_TRANSLATION) with MB_ERR_INVALID_CHARS. Fails with
// ERROR_INSUFFICIENT_BUFFER when `size` is too small, ERROR_INVALID_PARAMETER
// for another code page.
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int count,
                        LPWSTR dest, int size);
// The reverse. A character with no form in code page 936 becomes
// `default_char` ("?" when null) and sets `*used_default`; UTF-8 takes
// neither (ERROR_INVALID_PARAMETER) and writes a lone surrogate as U+FFFD.
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int count,
                        LPSTR dest, int size, LPCSTR default_char,
                        BOOL* used_default);

// ---------------------------------------------------------------- locale
using LCID = DWORD;
using LCTYPE = DWORD;
using LANGID = WORD;
struct HKL__;
using HKL = HKL__*;

inline constexpr LANGID kPersonalityLanguage = 0x0804;  // Chinese, PRC
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

inline constexpr LCTYPE LOCALE_ILANGUAGE = 0x0001;
inline constexpr LCTYPE LOCALE_SLANGUAGE = 0x0002;
inline constexpr LCTYPE LOCALE_SCOUNTRY = 0x0006;
inline constexpr LCTYPE LOCALE_IDEFAULTCODEPAGE = 0x000B;
inline constexpr LCTYPE LOCALE_SLIST = 0x000C;
inline constexpr LCTYPE LOCALE_IMEASURE = 0x000D;
inline constexpr LCTYPE LOCALE_SDECIMAL = 0x000E;
inline constexpr LCTYPE LOCALE_STHOUSAND = 0x000F;
inline constexpr LCTYPE LOCALE_SGROUPING = 0x0010;
inline constexpr LCTYPE LOCALE_IDIGITS = 0x0011;
inline constexpr LCTYPE LOCALE_SCURRENCY = 0x0014;
inline constexpr LCTYPE LOCALE_SDATE = 0x001D;
inline constexpr LCTYPE LOCALE_STIME = 0x001E;
inline constexpr LCTYPE LOCALE_SSHORTDATE = 0x001F;
inline constexpr LCTYPE LOCALE_SLONGDATE = 0x0020;
inline constexpr LCTYPE LOCALE_S1159 = 0x0028;
inline constexpr LCTYPE LOCALE_S2359 = 0x0029;
inline constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x1001;
inline constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x1004;
inline constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x0059;
inline constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x005A;

LCID GetUserDefaultLCID();  // 0x0804
LCID GetSystemDefaultLCID();
LCID GetThreadLocale();
LANGID GetUserDefaultLangID();
// The personality's keyboard layout for any thread: language 0x0804 in
// both words.
HKL GetKeyboardLayout(DWORD thread_id);

// The value of `type` for the personality (whatever the locale asked for),
// with its terminating zero: the number of units written, or with `size` 0
// the number needed. 0 for an unknown type (ERROR_INVALID_FLAGS) or a buffer
// too small (ERROR_INSUFFICIENT_BUFFER). The default ANSI code page of the
// personality's language is 936 (the ANSI code page of the calls is UTF-8;
// see GetACP).
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size);
int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size);

// ---------------------------------------------------------------- case
// Upper- or lower-cases the ASCII letters of `length` bytes in place; every
// other byte (UTF-8 sequences included) stays. Returns `length`.
DWORD CharUpperBuffA(LPSTR text, DWORD length);
DWORD CharLowerBuffA(LPSTR text, DWORD length);

// ---------------------------------------------------------------- order
inline constexpr DWORD NORM_IGNORECASE = 0x1;
inline constexpr DWORD NORM_IGNORENONSPACE = 0x2;
inline constexpr DWORD NORM_IGNORESYMBOLS = 0x4;
inline constexpr DWORD SORT_STRINGSORT = 0x1000;
inline constexpr int CSTR_LESS_THAN = 1;
inline constexpr int CSTR_EQUAL = 2;
inline constexpr int CSTR_GREATER_THAN = 3;

// The personality's collation of UTF-8 texts: the code page 936 bytes
// compared unsigned (an equal shorter text first), which puts the common
// Chinese characters in pinyin order; ASCII letters folded with
// NORM_IGNORECASE (other flags are ignored). A character with no code page
// 936 form sorts after every character that has one, and among such
// characters by code point. `count` -1 means up to the zero. Returns
// CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN.
int CompareStringA(LCID locale, DWORD flags, LPCSTR a, int count_a, LPCSTR b,
                   int count_b);

// The byte string whose unsigned order is that collation (one comparison
// per pair when a list is sorted): each character's code page 936 bytes,
// or 0xFF and the three bytes of its code point when it has none.
std::string Cp936SortKey(std::string_view utf8, bool ignore_case);
// The collation as a three-way result (negative, 0, positive).
int CompareCp936(std::string_view a, std::string_view b, bool ignore_case);

}  // namespace qs
