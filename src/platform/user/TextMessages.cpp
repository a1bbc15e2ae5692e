// Messages that carry text or characters, converted when a caller of one
// kind reaches a procedure of the other: strings in and out, lengths counted
// in the caller's units, characters byte by byte on the ANSI side (UTF-8)
// and unit by unit on the Unicode side, and the creation records.
#include "platform/user/TextMessages.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/user/PlatformInternal.h"

namespace qs {

using namespace user_internal;

namespace {

// ---------------------------------------------------------------- strings

std::u16string Convert(std::string_view s) { return Utf8ToUtf16(s); }
std::string Convert(std::u16string_view s) { return Utf16ToUtf8(s); }

// How many units of `s` fit in `room` without cutting a character in two
// (a UTF-8 sequence, or a pair of surrogates).
size_t FitUnits(std::string_view s, size_t room) {
  size_t n = std::min(s.size(), room);
  while (n > 0 && n < s.size() && (uint8_t(s[n]) & 0xC0) == 0x80) --n;
  return n;
}
size_t FitUnits(std::u16string_view s, size_t room) {
  size_t n = std::min(s.size(), room);
  if (n > 0 && n < s.size() && s[n] >= 0xDC00 && s[n] <= 0xDFFF) --n;
  return n;
}

// The most units of kind Q that `n` units of kind C may become: a UTF-16
// unit is at most three UTF-8 bytes (a pair four), a UTF-8 byte at most one
// UTF-16 unit.
template <typename Q>
size_t UnitsFor(size_t n) {
  return std::is_same_v<Q, char> ? n * 3 : n;
}

struct Proc {
  ProcRef ref;
  HWND hwnd;
  LRESULT operator()(UINT msg, WPARAM wp, LPARAM lp) const {
    return CallRaw(ref, hwnd, msg, wp, lp);
  }
};

// A message whose lParam is a string for the procedure to read.
template <typename C>
LRESULT StringIn(const Proc& call, UINT msg, WPARAM wp, LPARAM lp) {
  if (!lp) return call(msg, wp, lp);
  auto converted =
      Convert(std::basic_string_view<C>(reinterpret_cast<const C*>(lp)));
  return call(msg, wp, LPARAM(converted.c_str()));
}

// The procedure's text of `get` (WM_GETTEXT: wParam the room; LB_GETTEXT
// and CB_GETLBTEXT: wParam the item) in its own kind Q, sized by `get_len`.
// False when the procedure answers an error (negative).
template <typename Q>
bool ProcText(const Proc& call, UINT get, UINT get_len, WPARAM index,
              std::basic_string<Q>* out, LRESULT* error) {
  const bool window_text = get == WM_GETTEXT;
  LRESULT len = call(get_len, window_text ? 0 : index, 0);
  if (len < 0) {
    *error = len;
    return false;
  }
  size_t room = size_t(len) + 1;
  out->assign(room, Q(0));
  LRESULT n = window_text ? call(get, room, LPARAM(out->data()))
                          : call(get, index, LPARAM(out->data()));
  if (n < 0) {
    *error = n;
    return false;
  }
  out->resize(std::char_traits<Q>::length(out->c_str()));
  return true;
}

// WM_GETTEXT: the text cut to the caller's room, never inside a character.
template <typename C, typename Q>
LRESULT GetWindowTextConverted(const Proc& call, WPARAM wp, LPARAM lp) {
  if (!lp || wp == 0) return call(WM_GETTEXT, wp, lp);
  std::basic_string<Q> text;
  LRESULT error = 0;
  auto* out = reinterpret_cast<C*>(lp);
  if (!ProcText<Q>(call, WM_GETTEXT, WM_GETTEXTLENGTH, 0, &text, &error)) {
    out[0] = 0;
    return 0;
  }
  auto converted = Convert(text);
  size_t n = FitUnits(converted, size_t(wp) - 1);
  std::copy_n(converted.data(), n, out);
  out[n] = 0;
  return LRESULT(n);
}

// A length in the caller's units: the text in the procedure's kind,
// converted and counted.
template <typename C, typename Q>
LRESULT LengthConverted(const Proc& call, UINT get, UINT get_len,
                        WPARAM index) {
  std::basic_string<Q> text;
  LRESULT error = 0;
  if (!ProcText<Q>(call, get, get_len, index, &text, &error)) return error;
  return LRESULT(Convert(text).size());
}

// LB_GETTEXT and CB_GETLBTEXT: the caller's buffer holds what the length
// message answered it, plus the null.
template <typename C, typename Q>
LRESULT ItemTextConverted(const Proc& call, UINT get, UINT get_len,
                          WPARAM index, LPARAM lp) {
  std::basic_string<Q> text;
  LRESULT error = 0;
  if (!ProcText<Q>(call, get, get_len, index, &text, &error)) return error;
  auto converted = Convert(text);
  if (lp) {
    auto* out = reinterpret_cast<C*>(lp);
    std::copy_n(converted.data(), converted.size(), out);
    out[converted.size()] = 0;
  }
  return LRESULT(converted.size());
}

// EM_GETLINE: the room is the buffer's first word, in the caller's units.
template <typename C, typename Q>
LRESULT GetLineConverted(const Proc& call, WPARAM line, LPARAM lp) {
  if (!lp) return 0;
  WORD room;
  std::memcpy(&room, reinterpret_cast<const void*>(lp), sizeof room);
  if (room == 0) return 0;
  size_t proc_room = std::min<size_t>(UnitsFor<Q>(room), 0xFFFF);
  std::vector<Q> buffer(std::max<size_t>(proc_room, sizeof(WORD)), Q(0));
  WORD proc_word = WORD(proc_room);
  std::memcpy(buffer.data(), &proc_word, sizeof proc_word);
  LRESULT n = call(EM_GETLINE, line, LPARAM(buffer.data()));
  n = std::clamp<LRESULT>(n, 0, LRESULT(proc_room));
  auto converted = Convert(std::basic_string_view<Q>(buffer.data(), size_t(n)));
  size_t fit = FitUnits(converted, room);
  std::copy_n(converted.data(), fit, reinterpret_cast<C*>(lp));
  return LRESULT(fit);
}

// The creation records: the strings in the other kind, the rest copied,
// and what the procedure changed copied back.
template <typename C, typename Q>
LRESULT CreateConverted(const Proc& call, UINT msg, WPARAM wp, LPARAM lp) {
  using From =
      std::conditional_t<std::is_same_v<C, char>, CREATESTRUCTA, CREATESTRUCTW>;
  using To =
      std::conditional_t<std::is_same_v<Q, char>, CREATESTRUCTA, CREATESTRUCTW>;
  auto* cs = reinterpret_cast<From*>(lp);
  To to;
  CopyCreateHead(&to, *cs);
  std::basic_string<Q> name, cls;
  if (cs->lpszName) name = Convert(std::basic_string_view<C>(cs->lpszName));
  to.lpszName = cs->lpszName ? name.c_str() : nullptr;
  if (!cs->lpszClass || IsIntAtom(cs->lpszClass)) {
    to.lpszClass = reinterpret_cast<const Q*>(cs->lpszClass);
  } else {
    cls = Convert(std::basic_string_view<C>(cs->lpszClass));
    to.lpszClass = cls.c_str();
  }
  to.dwExStyle = cs->dwExStyle;
  LRESULT r = call(msg, wp, LPARAM(&to));
  CopyCreateHead(cs, to);
  return r;
}

// ---------------------------------------------------------------- characters

bool IsCharMessage(UINT msg) {
  return msg == WM_CHAR || msg == WM_DEADCHAR || msg == WM_SYSCHAR ||
         msg == WM_SYSDEADCHAR;
}

// UTF-8 bytes reach a Unicode procedure as the characters they make: the
// bytes of a sequence wait in the window's record until it is whole, and a
// character beyond the basic plane goes as its two surrogates.
LRESULT CharBytesToUnicode(const Proc& call, UINT msg, WPARAM wp, LPARAM lp) {
  const uint8_t byte = uint8_t(wp);
  if (wp > 0xFF || byte < 0x80) return call(msg, wp, lp);
  Window* w = P().Get(call.hwnd);
  if (!w) return 0;
  std::string& pending = w->char_bytes;
  if ((byte & 0xC0) != 0x80) pending.clear();  // a lead byte starts anew
  pending.push_back(char(byte));
  const uint8_t lead = uint8_t(pending[0]);
  const size_t need = lead >= 0xF0   ? 4
                      : lead >= 0xE0 ? 3
                      : lead >= 0xC0 ? 2
                                     : 1;
  if (pending.size() < need) return 0;
  std::u16string units = Utf8ToUtf16(pending);
  pending.clear();
  LRESULT r = 0;
  for (char16_t u : units) r = call(msg, u, lp);
  return r;
}

// A UTF-16 unit reaches an ANSI procedure as the UTF-8 bytes of its
// character, one message each; a high surrogate waits for its pair.
LRESULT CharUnitsToAnsi(const Proc& call, UINT msg, WPARAM wp, LPARAM lp) {
  const char16_t unit = char16_t(wp);
  if (wp > 0xFFFF || unit < 0x80) return call(msg, wp, lp);
  Window* w = P().Get(call.hwnd);
  if (!w) return 0;
  std::u16string units;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    w->char_high = unit;
    return 0;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (!w->char_high) return 0;  // a low surrogate alone is no character
    units.push_back(w->char_high);
  }
  w->char_high = 0;
  units.push_back(unit);
  std::string bytes = Utf16ToUtf8(units);
  LRESULT r = 0;
  for (char b : bytes) r = call(msg, uint8_t(b), lp);
  return r;
}

// WM_IME_CHAR holds a whole character: UTF-16 on the Unicode side, its
// UTF-8 bytes packed first byte highest on the ANSI side (as a double-byte
// character is).
LRESULT ImeCharConverted(const Proc& call, bool caller_unicode, WPARAM wp,
                         LPARAM lp) {
  if (wp < 0x80) return call(WM_IME_CHAR, wp, lp);
  if (caller_unicode) {
    std::string bytes = Utf16ToUtf8(std::u16string(1, char16_t(wp)));
    WPARAM packed = 0;
    for (char b : bytes) packed = packed << 8 | uint8_t(b);
    return call(WM_IME_CHAR, packed, lp);
  }
  std::string bytes;
  for (WPARAM v = wp & 0xFFFFFFFF; v; v >>= 8)
    bytes.insert(0, 1, char(v & 0xFF));
  std::u16string units = Utf8ToUtf16(bytes);
  return call(WM_IME_CHAR, units.empty() ? wp : WPARAM(units[0]), lp);
}

// ---------------------------------------------------------------- lists

// Whether a list (a list box or a combo box) keeps strings: an owner-drawn
// one without LBS_HASSTRINGS / CBS_HASSTRINGS keeps the value it is given.
bool KeepsStrings(HWND hwnd, bool combo) {
  Window* w = P().Get(hwnd);
  if (!w) return false;
  const DWORD owner_draw = combo ? CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE
                                 : LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE;
  const DWORD has_strings = combo ? CBS_HASSTRINGS : LBS_HASSTRINGS;
  return !(w->style & owner_draw) || (w->style & has_strings);
}

template <typename C, typename Q>
LRESULT Converted(const Proc& call, bool caller_unicode, UINT msg, WPARAM wp,
                  LPARAM lp) {
  switch (msg) {
    case WM_SETTEXT:
    case WM_SETTINGCHANGE:
    case EM_REPLACESEL:
      return StringIn<C>(call, msg, wp, lp);
    case WM_GETTEXT:
      return GetWindowTextConverted<C, Q>(call, wp, lp);
    case WM_GETTEXTLENGTH:
      return LengthConverted<C, Q>(call, WM_GETTEXT, WM_GETTEXTLENGTH, 0);
    case WM_NCCREATE:
    case WM_CREATE:
      if (!lp) break;
      return CreateConverted<C, Q>(call, msg, wp, lp);
    case EM_GETLINE:
      return GetLineConverted<C, Q>(call, wp, lp);
    case WM_IME_CHAR:
      return ImeCharConverted(call, caller_unicode, wp, lp);
    case LB_DIR:
    case LB_ADDFILE:
    case CB_DIR:
      return StringIn<C>(call, msg, wp, lp);
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING:
      if (!KeepsStrings(call.hwnd, false)) break;
      return StringIn<C>(call, msg, wp, lp);
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING:
      if (!KeepsStrings(call.hwnd, true)) break;
      return StringIn<C>(call, msg, wp, lp);
    case LB_GETTEXT:
      if (!KeepsStrings(call.hwnd, false)) break;
      return ItemTextConverted<C, Q>(call, LB_GETTEXT, LB_GETTEXTLEN, wp, lp);
    case LB_GETTEXTLEN:
      if (!KeepsStrings(call.hwnd, false)) break;
      return LengthConverted<C, Q>(call, LB_GETTEXT, LB_GETTEXTLEN, wp);
    case CB_GETLBTEXT:
      if (!KeepsStrings(call.hwnd, true)) break;
      return ItemTextConverted<C, Q>(call, CB_GETLBTEXT, CB_GETLBTEXTLEN, wp,
                                     lp);
    case CB_GETLBTEXTLEN:
      if (!KeepsStrings(call.hwnd, true)) break;
      return LengthConverted<C, Q>(call, CB_GETLBTEXT, CB_GETLBTEXTLEN, wp);
    default:
      if (IsCharMessage(msg)) {
        return caller_unicode ? CharUnitsToAnsi(call, msg, wp, lp)
                              : CharBytesToUnicode(call, msg, wp, lp);
      }
      break;
  }
  // Everything else carries no text, or characters that are ASCII in both
  // kinds (EM_SETPASSWORDCHAR, WM_MENUCHAR, WM_CHARTOITEM).
  return call(msg, wp, lp);
}

}  // namespace

namespace user_internal {

LRESULT CallConverting(ProcRef proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                       bool caller_unicode) {
  Proc call{proc, hwnd};
  if (caller_unicode) return Converted<char16_t, char>(call, true, msg, wp, lp);
  return Converted<char, char16_t>(call, false, msg, wp, lp);
}

}  // namespace user_internal
}  // namespace qs
