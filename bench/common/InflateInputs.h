// The inputs of the inflate benchmarks, shared by the whole-buffer benchmark
// and the extraction benchmark so that both decode the very same raw deflate
// streams: Chinese UTF-16 text, executables from /usr/bin and highly
// repetitive data, 4 MiB each, deflated by zlib at levels 1, 6 and 9.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qs::bench {

using Bytes = std::vector<uint8_t>;
inline constexpr size_t kInputSize = 4 << 20;
inline constexpr int kLevels[] = {1, 6, 9};

// Chinese prose in UTF-16LE: a few thousand ideographs with a skewed
// frequency, punctuation and line breaks, and recurring phrases.
inline Bytes ChineseText() {
  std::mt19937 rng(1);
  std::vector<std::u16string> phrases;
  for (int i = 0; i < 2000; ++i) {
    std::u16string p;
    const int len = 2 + static_cast<int>(rng() % 5);
    for (int k = 0; k < len; ++k) {
      // Frequent characters are drawn more often.
      const uint32_t r = std::min(rng() % 3500, rng() % 3500);
      p.push_back(static_cast<char16_t>(0x4E00 + r * 5));
    }
    phrases.push_back(p);
  }
  Bytes out;
  while (out.size() < kInputSize) {
    std::u16string s = phrases[std::min(rng() % 2000, rng() % 2000)];
    const uint32_t r = rng() % 20;
    if (r == 0)
      s += u"\u3002\r\n";
    else if (r < 4)
      s += u"\uFF0C";
    for (char16_t c : s) {
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(static_cast<uint8_t>(c >> 8));
    }
  }
  out.resize(kInputSize);
  return out;
}

// Executables: regular files of /usr/bin in name order, concatenated.
inline Bytes Executables() {
  std::vector<std::filesystem::path> paths;
  for (const auto& e : std::filesystem::directory_iterator("/usr/bin")) {
    if (e.is_regular_file() && !e.is_symlink()) paths.push_back(e.path());
  }
  std::sort(paths.begin(), paths.end());
  Bytes out;
  for (const auto& p : paths) {
    std::ifstream f(p, std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(f)), {});
    if (b.size() < 4 || b[0] != 0x7F || b[1] != 'E') continue;  // ELF only
    out.insert(out.end(), b.begin(), b.end());
    if (out.size() >= kInputSize) break;
  }
  out.resize(std::min(out.size(), kInputSize));
  return out;
}

// Highly repetitive: a record layout repeated with small changes, and runs.
inline Bytes Repetitive() {
  Bytes out;
  char line[128];
  for (int i = 0; out.size() < kInputSize; ++i) {
    const int n = snprintf(line, sizeof line,
                           "<entry id=\"%d\" name=\"chapter\" size=\"%d\"/>\n",
                           i % 50, 4096);
    out.insert(out.end(), line, line + n);
    if (i % 64 == 0) out.insert(out.end(), 300, ' ');
  }
  out.resize(kInputSize);
  return out;
}

inline std::vector<std::pair<std::string, Bytes>> AllInputs() {
  std::vector<std::pair<std::string, Bytes>> inputs;
  inputs.emplace_back("chinese_utf16", ChineseText());
  inputs.emplace_back("executables", Executables());
  inputs.emplace_back("repetitive", Repetitive());
  return inputs;
}

// Raw deflate (no zlib header) of `data` at `level`.
inline Bytes Deflate(const Bytes& data, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, data.size()));
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace qs::bench
