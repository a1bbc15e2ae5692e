// Basic types of the platform layer, declared from their documented names and
// sizes. The build is 64-bit: WPARAM, LPARAM and LRESULT are pointer-sized;
// records that leave the process keep their own fixed layouts elsewhere.
#pragma once

#include <cstdint>

namespace qs {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using BOOL = int32_t;
using WCHAR = char16_t;
using UINT_PTR = uintptr_t;
using INT_PTR = intptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ATOM = uint16_t;
using COLORREF = uint32_t;  // 0x00BBGGRR
using LPSTR = char*;        // "ANSI" text is UTF-8
using LPCSTR = const char*;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Handles are opaque: each value indexes a table of its kind with a
// generation count, so a stale handle is detected and never dereferenced.
// Distinct pointer types keep the kinds apart at compile time.
#define QS_DECLARE_HANDLE(name) \
  struct name##__;              \
  using name = name##__*
QS_DECLARE_HANDLE(HWND);
QS_DECLARE_HANDLE(HDC);
QS_DECLARE_HANDLE(HBITMAP);
QS_DECLARE_HANDLE(HFONT);
QS_DECLARE_HANDLE(HBRUSH);
QS_DECLARE_HANDLE(HPEN);
QS_DECLARE_HANDLE(HRGN);
QS_DECLARE_HANDLE(HPALETTE);
QS_DECLARE_HANDLE(HMENU);
QS_DECLARE_HANDLE(HICON);
QS_DECLARE_HANDLE(HINSTANCE);
QS_DECLARE_HANDLE(HHOOK);
QS_DECLARE_HANDLE(HMONITOR);
QS_DECLARE_HANDLE(HIMAGELIST);
QS_DECLARE_HANDLE(HDROP);
#undef QS_DECLARE_HANDLE
using HCURSOR = HICON;
using HMODULE = HINSTANCE;
using HGDIOBJ = void*;
using HANDLE = void*;

struct POINT {
  LONG x = 0;
  LONG y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
  friend bool operator==(const SIZE&, const SIZE&) = default;
};

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
  friend bool operator==(const RECT&, const RECT&) = default;
};

struct POINTS {
  int16_t x = 0;
  int16_t y = 0;
};

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16;
}
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE(c >> 8); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE(c >> 16); }

constexpr WORD LOWORD(uintptr_t v) { return WORD(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return WORD((v >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
  return LPARAM(DWORD(lo) | DWORD(hi) << 16);
}
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) {
  return WPARAM(DWORD(lo) | DWORD(hi) << 16);
}
constexpr int GET_X_LPARAM(LPARAM lp) { return int16_t(LOWORD(uintptr_t(lp))); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return int16_t(HIWORD(uintptr_t(lp))); }

}  // namespace qs
