#include "platform/core/CodePage.h"

#include <iconv.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace qs {
namespace {

// Both directions of code page 936 as flat tables, built once from glibc's
// iconv and immutable afterwards.
//  - decode[lead][trail]: UTF-16 unit of a double-byte code, 0 if unmapped.
//  - encode[unit]: the code page 936 bytes of a UTF-16 unit as a 16-bit value
//    (one byte codes < 0x100), 0 if unmappable (U+0000 itself encodes to 0).
struct Cp936Tables {
  std::array<std::array<char16_t, 256>, 256> decode{};
  std::array<uint16_t, 65536> encode{};

  Cp936Tables() {
    iconv_t cd = iconv_open("UTF-16LE", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("iconv cannot convert from CP936");
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        char in[2] = {char(lead), char(trail)};
        char out[8];
        char* ip = in;
        char* op = out;
        size_t il = 2, ol = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || il != 0 ||
            op - out != 2)
          continue;
        char16_t u = char16_t(uint8_t(out[0]) | uint8_t(out[1]) << 8);
        decode[lead][trail] = u;
        if (encode[u] == 0) encode[u] = uint16_t(lead << 8 | trail);
      }
    }
    iconv_close(cd);
    for (int c = 0; c < 0x80; ++c) encode[c] = uint16_t(c);
    encode[0x20AC] = 0x80;  // the euro sign has a single-byte form
  }
};

const Cp936Tables& Tables() {
  static const auto* tables = new Cp936Tables();  // built once, never freed
  return *tables;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | c >> 6);
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | c >> 12);
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | c >> 18);
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    uint8_t b = uint8_t(s[i]);
    if (b < 0x80) {
      out += char16_t(b);
      ++i;
      continue;
    }
    int len;
    char32_t c, min;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2, c = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, c = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, c = b & 0x07, min = 0x10000;
    } else {
      out += kReplacementChar;
      ++i;
      continue;
    }
    bool ok = i + len <= n;
    for (int k = 1; ok && k < len; ++k) {
      uint8_t cb = uint8_t(s[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      c = c << 6 | (cb & 0x3F);
    }
    if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += kReplacementChar;
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out += char16_t(0xD800 | c >> 10);
      out += char16_t(0xDC00 | (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacementChar;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::string Utf16ToCp936(std::u16string_view s) {
  const auto& t = Tables();
  std::string out;
  out.reserve(s.size() * 2);
  for (char16_t u : s) {
    uint16_t code = t.encode[u];
    if (code == 0 && u != 0) {
      out += '?';
    } else if (code < 0x100) {
      out += char(code);
    } else {
      out += char(code >> 8);
      out += char(code & 0xFF);
    }
  }
  return out;
}

std::u16string Cp936ToUtf16(std::string_view s) {
  const auto& t = Tables();
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t b = uint8_t(s[i]);
    if (b < 0x80) {
      out += char16_t(b);
    } else if (b == 0x80) {
      out += char16_t(0x20AC);
    } else if (b == 0xFF || i + 1 == s.size()) {
      out += kReplacementChar;
    } else {
      char16_t u = t.decode[b][uint8_t(s[i + 1])];
      if (u == 0) {
        out += kReplacementChar;  // the trail byte is decoded on its own
      } else {
        out += u;
        ++i;
      }
    }
  }
  return out;
}

size_t Cp936Length(std::u16string_view s) {
  const auto& t = Tables();
  size_t n = 0;
  for (char16_t u : s) n += t.encode[u] >= 0x100 ? 2 : 1;
  return n;
}

bool FitsCp936(std::u16string_view s) {
  const auto& t = Tables();
  for (char16_t u : s)
    if (t.encode[u] == 0 && u != 0) return false;
  return true;
}

}  // namespace qs
