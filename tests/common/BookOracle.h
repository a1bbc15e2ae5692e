// What the Java book oracle (tests/ebook/java/BookOracle.java) prints for a
// text: printable ASCII but "\" as it is, every other UTF-16 unit (and "\")
// as \uXXXX, so that expected lines can be built from UTF-16 texts.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qs::test {

inline std::string Escape(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += char(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(c));
      out += buf;
    }
  }
  return out;
}

}  // namespace qs::test
