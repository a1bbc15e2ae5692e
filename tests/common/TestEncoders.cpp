#include "common/TestEncoders.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <queue>
#include <unordered_map>

#include "platform/core/Crc32.h"

namespace qs::oldtest {

void BitWriter::Put(uint32_t value, int bits) {
  acc_ |= uint64_t{value & ((uint64_t{1} << bits) - 1)} << count_;
  count_ += bits;
  while (count_ >= 8) {
    out_.push_back(static_cast<uint8_t>(acc_));
    acc_ >>= 8;
    count_ -= 8;
  }
}

Bytes BitWriter::Finish() {
  if (count_ > 0) Put(0, 8 - count_);
  return std::move(out_);
}

// ---------------------------------------------------------------------------
// Shrink.

Bytes Shrink(std::span<const uint8_t> data, int clear_every,
             ShrinkStats* stats) {
  ShrinkStats local;
  if (stats == nullptr) stats = &local;
  constexpr int kTable = 8192;
  constexpr int kFree = -2;
  BitWriter bw;
  if (data.empty()) return bw.Finish();

  std::vector<int> parent(kTable, kFree);
  std::vector<uint8_t> value(kTable, 0);
  std::vector<int> children(kTable, 0);
  std::unordered_map<uint32_t, int> dict;  // (prefix << 8 | byte) -> code
  std::vector<int> free_codes;
  for (int c = 257; c < kTable; ++c) free_codes.push_back(c);
  size_t next_free = 0;
  int bits = 9;
  int defined_since_clear = 0;
  // The decoder's partial clear looks at every code; to stay within what
  // every decoder agrees on, clears are sent only while the codes defined
  // since the last clear lie above all older ones.
  int last_assigned = 256;
  int max_defined = 256;

  auto put_code = [&](int code) {
    while (code >= (1 << bits)) {
      bw.Put(256, bits);
      bw.Put(1, bits);
      ++bits;
      stats->code_bits = bits;
    }
    bw.Put(static_cast<uint32_t>(code), bits);
  };
  auto partial_clear = [&] {
    bw.Put(256, bits);
    bw.Put(2, bits);
    ++stats->partial_clears;
    free_codes.clear();
    max_defined = 256;
    std::vector<bool> leaf(kTable);
    for (int c = 257; c < kTable; ++c) leaf[c] = children[c] == 0;
    for (int c = 257; c < kTable; ++c) {
      if (parent[c] != kFree && leaf[c]) {
        dict.erase(static_cast<uint32_t>(parent[c]) << 8 | value[c]);
        if (parent[c] >= 257) --children[parent[c]];
        parent[c] = kFree;
      }
      if (parent[c] == kFree) {
        free_codes.push_back(c);
      } else {
        max_defined = c;
      }
    }
    next_free = 0;
    defined_since_clear = 0;
    last_assigned = 256;
  };

  int w = data[0];
  for (size_t i = 1; i < data.size(); ++i) {
    const uint8_t c = data[i];
    auto it = dict.find(static_cast<uint32_t>(w) << 8 | c);
    if (it != dict.end()) {
      w = it->second;
      continue;
    }
    put_code(w);
    const bool full = next_free == free_codes.size();
    const bool due = clear_every > 0 && defined_since_clear >= clear_every;
    if ((full || due) && (w < 256 || children[w] > 0) &&
        last_assigned >= max_defined) {
      partial_clear();
    }
    if (next_free < free_codes.size()) {
      const int code = free_codes[next_free++];
      parent[code] = w;
      value[code] = c;
      if (w >= 257) ++children[w];
      dict[static_cast<uint32_t>(w) << 8 | c] = code;
      ++defined_since_clear;
      last_assigned = code;
      max_defined = std::max(max_defined, code);
    }
    w = c;
  }
  put_code(w);
  return bw.Finish();
}

// Shrink as the encoder of the method does it, read the way unzip reads it:
// a partial clear each time the table is full.
// The encoder keeps a copy of the decoder's table: each code holds its
// prefix by number and a byte; a new code takes the lowest free slot above
// the code defined last (from 257 after a clear); a partial clear frees the
// codes up to the one defined last that are no other such code's prefix.
// The code defined right after a clear extends the code sent before it,
// even when the clear freed that one: it keeps the freed slot's number as
// its prefix and stands for whatever that slot is defined as next. The
// dictionary is keyed the same way, (prefix number, byte), so a match only
// ever walks codes whose strings the decoder spells out alike.
Bytes ShrinkMirrored(std::span<const uint8_t> data, ShrinkStats* stats) {
  ShrinkStats local;
  if (stats == nullptr) stats = &local;
  constexpr int kTable = 8192;
  constexpr int kFree = -1;
  constexpr int kRoot = 256;
  BitWriter bw;
  if (data.empty()) return bw.Finish();
  std::vector<int> parent(kTable, kFree);
  std::vector<uint8_t> value(kTable, 0);
  for (int c = 0; c < 256; ++c) {
    parent[c] = kRoot;
    value[c] = static_cast<uint8_t>(c);
  }
  auto key = [](int prefix, uint8_t byte) {
    return static_cast<uint32_t>(prefix) << 8 | byte;
  };
  std::unordered_map<uint32_t, int> dict;  // codes 257 and up
  int last = 256;                          // the code defined last
  int bits = 9;

  auto put_code = [&](int code) {
    while (code >= (1 << bits)) {
      bw.Put(256, bits);
      bw.Put(1, bits);
      ++bits;
      stats->code_bits = bits;
    }
    bw.Put(static_cast<uint32_t>(code), bits);
  };
  auto next_free = [&] {
    int c = last + 1;
    while (c < kTable && parent[c] != kFree) ++c;
    return c;
  };
  auto partial_clear = [&] {
    bw.Put(256, bits);
    bw.Put(2, bits);
    ++stats->partial_clears;
    std::vector<bool> has_child(kTable);
    for (int c = 257; c <= last; ++c)
      if (parent[c] > kRoot) has_child[parent[c]] = true;
    for (int c = 257; c <= last; ++c) {
      if (has_child[c] || parent[c] == kFree) continue;
      auto it = dict.find(key(parent[c], value[c]));
      if (it != dict.end() && it->second == c) dict.erase(it);
      parent[c] = kFree;
    }
    last = 256;
  };

  size_t pos = 0;
  int prev = -1;  // the code sent last
  while (pos < data.size()) {
    if (prev >= 0) {
      // The decoder defines prev + the next byte when the next code comes,
      // after any clear sent before that code.
      const uint8_t c = data[pos];
      if (next_free() == kTable) partial_clear();
      const int fresh = next_free();
      if (fresh == kTable) return {};  // a clear that freed nothing
      parent[fresh] = prev;
      value[fresh] = c;
      last = fresh;
      if (fresh != prev) dict[key(prev, c)] = fresh;
    }
    // The longest match; it may end in the code just defined (which the
    // decoder meets before defining it).
    int w = data[pos];
    size_t length = 1;
    while (pos + length < data.size()) {
      auto it = dict.find(key(w, data[pos + length]));
      if (it == dict.end()) break;
      w = it->second;
      ++length;
    }
    put_code(w);
    prev = w;
    pos += length;
  }
  return bw.Finish();
}

// ---------------------------------------------------------------------------
// Implode.

namespace {

// Huffman code lengths for `freq` (every symbol present), at most `max_len`
// bits: frequencies are flattened until the tree is shallow enough.
std::vector<int> CodeLengths(std::vector<uint64_t> freq, int max_len) {
  const int n = static_cast<int>(freq.size());
  for (auto& f : freq) f += 1;
  for (;;) {
    std::vector<int> parent(2 * n - 1, -1);
    using Node = std::pair<uint64_t, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
    for (int i = 0; i < n; ++i) queue.push({freq[i], i});
    int next = n;
    while (queue.size() > 1) {
      const Node a = queue.top();
      queue.pop();
      const Node b = queue.top();
      queue.pop();
      parent[a.second] = parent[b.second] = next;
      queue.push({a.first + b.first, next++});
    }
    std::vector<int> lengths(n, 0);
    int longest = 0;
    for (int i = 0; i < n; ++i) {
      for (int p = parent[i]; p >= 0; p = parent[p]) ++lengths[i];
      longest = std::max(longest, lengths[i]);
    }
    if (longest <= max_len) return lengths;
    for (auto& f : freq) f = f / 2 + 1;
  }
}

// A Shannon-Fano tree as the implode format sends it: code lengths as runs,
// codes given out from the longest (last symbol first) upwards.
struct SFTree {
  std::vector<int> lengths;
  std::vector<uint32_t> codes;  // reversed, ready for BitWriter

  explicit SFTree(const std::vector<uint64_t>& freq)
      : lengths(CodeLengths(freq, 16)), codes(freq.size()) {
    const int n = static_cast<int>(lengths.size());
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return lengths[a] < lengths[b]; });
    uint32_t code = 0;
    uint32_t weight = 0;
    for (int i = n - 1; i >= 0; --i) {
      const int s = order[i];
      code += weight;
      weight = 1u << (16 - lengths[s]);
      const uint32_t msb_first = code >> (16 - lengths[s]);
      uint32_t rev = 0;
      for (int b = 0; b < lengths[s]; ++b)
        rev |= ((msb_first >> b) & 1) << (lengths[s] - 1 - b);
      codes[s] = rev;
    }
  }

  void PutTree(BitWriter& bw) const {
    std::vector<uint8_t> runs;
    for (size_t i = 0; i < lengths.size();) {
      size_t j = i;
      while (j < lengths.size() && j - i < 16 && lengths[j] == lengths[i]) ++j;
      runs.push_back(
          static_cast<uint8_t>(((j - i - 1) << 4) | (lengths[i] - 1)));
      i = j;
    }
    bw.Put(static_cast<uint32_t>(runs.size() - 1), 8);
    for (uint8_t r : runs) bw.Put(r, 8);
  }

  void PutSymbol(BitWriter& bw, int s) const { bw.Put(codes[s], lengths[s]); }
};

}  // namespace

Bytes Implode(std::span<const uint8_t> data, const ImplodeOptions& options) {
  const size_t dict = options.big_dictionary ? 8192 : 4096;
  const int low_bits = options.big_dictionary ? 7 : 6;
  const size_t min_match = options.literal_tree ? 3 : 2;
  const size_t max_match = min_match + 63 + 255;

  Bytes buf(options.zero_prefix ? dict : 0, 0);
  const size_t start = buf.size();
  buf.insert(buf.end(), data.begin(), data.end());

  struct Token {
    uint32_t dist;  // 0: literal
    uint32_t len;   // or the literal byte
  };
  std::vector<Token> tokens;
  std::vector<int64_t> head(65536, -1);
  std::vector<int64_t> prev(buf.size(), -1);
  auto key = [&](size_t i) { return buf[i] << 8 | buf[i + 1]; };
  auto insert = [&](size_t i) {
    if (i + 1 < buf.size()) {
      prev[i] = head[key(i)];
      head[key(i)] = static_cast<int64_t>(i);
    }
  };
  for (size_t i = 0; i < start; ++i) insert(i);

  for (size_t i = start; i < buf.size();) {
    size_t best_len = 0;
    size_t best_dist = 0;
    if (i + 1 < buf.size()) {
      int tries = 32;
      for (int64_t p = head[key(i)];
           p >= 0 && i - static_cast<size_t>(p) <= dict && tries-- > 0;
           p = prev[p]) {
        size_t l = 0;
        while (l < max_match && i + l < buf.size() && buf[p + l] == buf[i + l])
          ++l;
        if (l > best_len) {
          best_len = l;
          best_dist = i - static_cast<size_t>(p);
        }
      }
    }
    if (best_len >= min_match) {
      tokens.push_back(
          {static_cast<uint32_t>(best_dist), static_cast<uint32_t>(best_len)});
      for (size_t k = 0; k < best_len; ++k) insert(i + k);
      i += best_len;
    } else {
      tokens.push_back({0, buf[i]});
      insert(i);
      ++i;
    }
  }

  std::vector<uint64_t> lit_freq(256), len_freq(64), dist_freq(64);
  for (const Token& t : tokens) {
    if (t.dist == 0) {
      ++lit_freq[t.len];
    } else {
      ++dist_freq[(t.dist - 1) >> low_bits];
      ++len_freq[std::min<size_t>(t.len - min_match, 63)];
    }
  }
  const SFTree lit_tree(lit_freq), len_tree(len_freq), dist_tree(dist_freq);

  BitWriter bw;
  if (options.literal_tree) lit_tree.PutTree(bw);
  len_tree.PutTree(bw);
  dist_tree.PutTree(bw);
  for (const Token& t : tokens) {
    if (t.dist == 0) {
      bw.Put(1, 1);
      if (options.literal_tree) {
        lit_tree.PutSymbol(bw, static_cast<int>(t.len));
      } else {
        bw.Put(t.len, 8);
      }
      continue;
    }
    bw.Put(0, 1);
    bw.Put((t.dist - 1) & ((1u << low_bits) - 1), low_bits);
    dist_tree.PutSymbol(bw, static_cast<int>((t.dist - 1) >> low_bits));
    const uint32_t l = t.len - static_cast<uint32_t>(min_match);
    if (l >= 63) {
      len_tree.PutSymbol(bw, 63);
      bw.Put(l - 63, 8);
    } else {
      len_tree.PutSymbol(bw, static_cast<int>(l));
    }
  }
  return bw.Finish();
}

// ---------------------------------------------------------------------------
// Reduce.

Bytes Reduce(std::span<const uint8_t> data, int factor, int max_followers) {
  // Run stage: 144 is escaped as 144 0; a match of length 3.. from distance
  // 1..(256 << factor) is 144, V, [X,] Y.
  const uint32_t mask = 0xFFu >> factor;
  const size_t max_dist = size_t{256} << factor;
  const size_t max_len = mask + 255 + 3;
  Bytes mid;
  std::vector<int64_t> head(65536, -1);
  std::vector<int64_t> prev(data.size(), -1);
  auto key = [&](size_t i) { return data[i] << 8 | data[i + 1]; };
  auto insert = [&](size_t i) {
    if (i + 1 < data.size()) {
      prev[i] = head[key(i)];
      head[key(i)] = static_cast<int64_t>(i);
    }
  };
  for (size_t i = 0; i < data.size();) {
    size_t best_len = 0;
    size_t best_dist = 0;
    if (i + 1 < data.size()) {
      int tries = 32;
      for (int64_t p = head[key(i)];
           p >= 0 && i - static_cast<size_t>(p) <= max_dist && tries-- > 0;
           p = prev[p]) {
        size_t l = 0;
        while (l < max_len && i + l < data.size() && data[p + l] == data[i + l])
          ++l;
        if (l > best_len) {
          best_len = l;
          best_dist = i - static_cast<size_t>(p);
        }
      }
    }
    // V = 0 would read as an escaped 144: a 3-byte match from within 256
    // bytes cannot be sent.
    if (best_len >= 3 && !(best_len == 3 && best_dist <= 256)) {
      const uint32_t l = static_cast<uint32_t>(best_len - 3);
      const uint32_t d = static_cast<uint32_t>(best_dist - 1);
      const uint32_t high = (d >> 8) << (8 - factor);
      mid.push_back(144);
      if (l >= mask) {
        mid.push_back(static_cast<uint8_t>(high | mask));
        mid.push_back(static_cast<uint8_t>(l - mask));
      } else {
        mid.push_back(static_cast<uint8_t>(high | l));
      }
      mid.push_back(static_cast<uint8_t>(d & 0xFF));
      for (size_t k = 0; k < best_len; ++k) insert(i + k);
      i += best_len;
    } else {
      mid.push_back(data[i]);
      if (data[i] == 144) mid.push_back(0);
      insert(i);
      ++i;
    }
  }

  // Follower stage: each byte's most frequent successors.
  std::vector<std::array<uint32_t, 256>> pairs(256);
  for (auto& p : pairs) p.fill(0);
  uint8_t last = 0;
  for (uint8_t c : mid) {
    ++pairs[last][c];
    last = c;
  }
  std::vector<std::vector<uint8_t>> sets(256);
  for (int j = 0; j < 256; ++j) {
    std::vector<int> order;
    for (int c = 0; c < 256; ++c) {
      if (pairs[j][c] > 0) order.push_back(c);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return pairs[j][a] > pairs[j][b]; });
    for (size_t k = 0;
         k < order.size() && k < static_cast<size_t>(max_followers); ++k) {
      sets[j].push_back(static_cast<uint8_t>(order[k]));
    }
  }
  BitWriter bw;
  for (int j = 255; j >= 0; --j) {
    bw.Put(static_cast<uint32_t>(sets[j].size()), 6);
    for (uint8_t f : sets[j]) bw.Put(f, 8);
  }
  last = 0;
  for (uint8_t c : mid) {
    const auto& set = sets[last];
    if (set.empty()) {
      bw.Put(c, 8);
    } else {
      auto it = std::find(set.begin(), set.end(), c);
      if (it == set.end()) {
        bw.Put(1, 1);
        bw.Put(c, 8);
      } else {
        int bits = 1;
        while ((1u << bits) < set.size()) ++bits;
        bw.Put(0, 1);
        bw.Put(static_cast<uint32_t>(it - set.begin()), bits);
      }
    }
    last = c;
  }
  return bw.Finish();
}

// ---------------------------------------------------------------------------
// Zip container and the unzip oracle.

namespace {

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

}  // namespace

Bytes ZipWithEntry(const std::string& name, uint16_t method, uint16_t flags,
                   std::span<const uint8_t> packed,
                   std::span<const uint8_t> original) {
  const uint32_t crc = Crc32Zip(0, original);
  const auto csize = static_cast<uint32_t>(packed.size());
  const auto usize = static_cast<uint32_t>(original.size());
  const auto name_len = static_cast<uint32_t>(name.size());
  Bytes z;
  Put32(z, 0x04034B50);  // local header
  Put16(z, 10);          // version needed: 1.0
  Put16(z, flags);
  Put16(z, method);
  Put16(z, 0);       // time
  Put16(z, 0x0021);  // date 1980-01-01
  Put32(z, crc);
  Put32(z, csize);
  Put32(z, usize);
  Put16(z, name_len);
  Put16(z, 0);  // extra length
  z.insert(z.end(), name.begin(), name.end());
  z.insert(z.end(), packed.begin(), packed.end());
  const auto cd_offset = static_cast<uint32_t>(z.size());
  Put32(z, 0x02014B50);  // central header
  Put16(z, 0x0314);      // made by: unix, 2.0
  Put16(z, 10);
  Put16(z, flags);
  Put16(z, method);
  Put16(z, 0);
  Put16(z, 0x0021);
  Put32(z, crc);
  Put32(z, csize);
  Put32(z, usize);
  Put16(z, name_len);
  Put16(z, 0);  // extra
  Put16(z, 0);  // comment
  Put16(z, 0);  // disk
  Put16(z, 0);  // internal attributes
  Put32(z, 0100644u << 16);
  Put32(z, 0);  // local header offset
  z.insert(z.end(), name.begin(), name.end());
  const auto cd_size = static_cast<uint32_t>(z.size()) - cd_offset;
  Put32(z, 0x06054B50);  // end record
  Put16(z, 0);
  Put16(z, 0);
  Put16(z, 1);
  Put16(z, 1);
  Put32(z, cd_size);
  Put32(z, cd_offset);
  Put16(z, 0);
  return z;
}

Bytes UnzipPrint(const Bytes& zip, const std::string& name, bool& ok) {
  ok = false;
  char path[] = "/tmp/qs_oldmethods_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  const bool written =
      write(fd, zip.data(), zip.size()) == static_cast<ssize_t>(zip.size());
  close(fd);
  Bytes out;
  if (written) {
    const std::string cmd =
        "unzip -p '" + std::string(path) + "' '" + name + "' 2>/dev/null";
    if (FILE* p = popen(cmd.c_str(), "r")) {
      uint8_t buf[65536];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        out.insert(out.end(), buf, buf + n);
      }
      const int status = pclose(p);
      ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
  }
  unlink(path);
  return out;
}

}  // namespace qs::oldtest
