#include "platform/core/CodePage.h"

#include <iconv.h>

#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace qs {
namespace {

// Both directions of code page 936 as flat tables, built once from glibc's
// iconv (on first use, thread-safely) and immutable afterwards.
//  - decode[lead << 8 | trail]: the UTF-16 unit of a double-byte code, 0 if
//    the pair has no mapping (single bytes never look here).
//  - encode[unit]: the code of a UTF-16 unit as a number (one-byte codes
//    below 0x100), 0 if it has none (U+0000 itself is the one-byte code 0).
//  - encode_bytes[unit]: the same code as the bytes in memory order (lead
//    byte first, then trail byte or 0), "?" if it has none: what the encoder
//    stores with one two-byte write.
struct Cp936Tables {
  std::array<char16_t, 65536> decode{};
  std::array<uint16_t, 65536> encode{};
  std::array<uint16_t, 65536> encode_bytes{};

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
        decode[size_t(lead) << 8 | size_t(trail)] = u;
        if (encode[u] == 0) encode[u] = uint16_t(lead << 8 | trail);
      }
    }
    iconv_close(cd);
    for (int c = 0; c < 0x80; ++c) encode[c] = uint16_t(c);
    encode[0x20AC] = 0x80;  // the euro sign has a single-byte form
    for (size_t u = 0; u < encode.size(); ++u) {
      const uint16_t code = encode[u];
      encode_bytes[u] = code >= 0x100 ? uint16_t(code >> 8 | (code & 0xFF) << 8)
                        : code != 0 || u == 0 ? code
                                              : uint16_t('?');
    }
  }
};

// The encoder stores a code's bytes with one 16-bit write.
static_assert(std::endian::native == std::endian::little);

const Cp936Tables& Tables() {
  static const Cp936Tables tables;
  return tables;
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

// Encoding writes two bytes for every unit and advances by the code's
// length, so the loop has no branch on the length: a one-byte code's second
// byte is overwritten by the next unit (or cut by the final resize). The
// output holds 2 bytes per unit at most, so the writes stay inside it.
std::string Utf16ToCp936(std::u16string_view s) {
  const auto& t = Tables();
  std::string out(s.size() * 2, '\0');
  char* p = out.data();
  const char16_t* u = s.data();
  const char16_t* const end = u + s.size();
  while (u != end) {
    if (*u < 0x80) {
      // Runs of ASCII, four units at a time.
      while (end - u >= 4) {
        uint64_t four;
        std::memcpy(&four, u, 8);
        if ((four & 0xFF80FF80FF80FF80ull) != 0) break;
        p[0] = char(u[0]);
        p[1] = char(u[1]);
        p[2] = char(u[2]);
        p[3] = char(u[3]);
        p += 4;
        u += 4;
      }
      while (u != end && *u < 0x80) *p++ = char(*u++);
      continue;
    }
    const uint16_t code = t.encode_bytes[*u++];
    std::memcpy(p, &code, 2);
    p += 1 + (code >> 8 != 0);
  }
  out.resize(size_t(p - out.data()));
  return out;
}

std::u16string Cp936ToUtf16(std::string_view s) {
  const auto& t = Tables();
  std::u16string out(s.size(), u'\0');
  char16_t* q = out.data();
  const uint8_t* b = reinterpret_cast<const uint8_t*>(s.data());
  const uint8_t* const end = b + s.size();
  while (b != end) {
    if (*b < 0x80) {
      // Runs of ASCII, eight bytes at a time.
      while (end - b >= 8) {
        uint64_t eight;
        std::memcpy(&eight, b, 8);
        if ((eight & 0x8080808080808080ull) != 0) break;
        for (int k = 0; k < 8; ++k) q[k] = b[k];
        q += 8;
        b += 8;
      }
      while (b != end && *b < 0x80) *q++ = *b++;
      continue;
    }
    if (end - b >= 2) {
      const char16_t u = t.decode[size_t(b[0]) << 8 | b[1]];
      if (u != 0) {
        *q++ = u;
        b += 2;
        continue;
      }
    }
    // 0x80 on its own is the euro sign; a lone 0xFF, a lead byte at the end
    // or a pair with no mapping gives U+FFFD, and only the lead byte is used
    // up, so the next byte is decoded on its own.
    *q++ = *b == 0x80 ? char16_t(0x20AC) : kReplacementChar;
    ++b;
  }
  out.resize(size_t(q - out.data()));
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
