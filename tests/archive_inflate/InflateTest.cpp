// Tests of the raw DEFLATE / Deflate64 decoder. zlib is the oracle for plain
// deflate: it compresses the inputs and judges the hand-built streams; the
// 7-Zip tool, when installed, writes Deflate64 entries.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "archive/Inflate.h"

namespace qs {
namespace {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// Data and zlib helpers
// ---------------------------------------------------------------------------

Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// Words from a small vocabulary: compresses like prose.
Bytes TextBytes(size_t n, uint32_t seed) {
  static const char* const kWords[] = {
      "the ",  "chapter ", "reader ", "book ",  "jar ",   "of ",
      "and ",  "manifest", "\n",      "phone ", "a ",     "index ",
      "text ", "entry ",   "deflate", ", ",     "night ", "river "};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    const char* w = kWords[rng() % std::size(kWords)];
    b.insert(b.end(), w, w + std::strlen(w));
  }
  b.resize(n);
  return b;
}

// UTF-16LE CJK text from a limited set of ideographs.
Bytes ChineseUtf16(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint16_t> chars;
  for (int i = 0; i < 600; ++i) chars.push_back(0x4E00 + (rng() % 3000));
  Bytes b;
  while (b.size() < n) {
    uint16_t c = chars[std::min<size_t>(rng() % 600, rng() % 600)];
    if (rng() % 20 == 0) c = 0x3002;  // full stop
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  b.resize(n);
  return b;
}

Bytes Repetitive(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) {
    b[i] = (i / 1000) % 3 == 0 ? 'z' : static_cast<uint8_t>("abcab"[i % 5]);
  }
  return b;
}

Bytes ZlibDeflateRaw(const Bytes& data, int level,
                     int strategy = Z_DEFAULT_STRATEGY) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  Bytes out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// How zlib judges a raw stream: ok (with the bytes and the input used),
// data error, or truncated.
enum class Verdict { kOk, kDataError, kTruncated };
struct Decoded {
  Verdict verdict;
  Bytes bytes;
  size_t consumed = 0;
};

Decoded ZlibInflateRaw(const Bytes& in, size_t max_out = 1 << 19) {
  z_stream z{};
  inflateInit2(&z, -15);
  Decoded d{Verdict::kTruncated, Bytes(max_out)};
  z.next_in = const_cast<uint8_t*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = d.bytes.data();
  z.avail_out = static_cast<uInt>(max_out);
  const int r = inflate(&z, Z_FINISH);
  d.verdict = r == Z_STREAM_END   ? Verdict::kOk
              : r == Z_DATA_ERROR ? Verdict::kDataError
                                  : Verdict::kTruncated;
  d.bytes.resize(z.total_out);
  d.consumed = z.total_in;
  inflateEnd(&z);
  return d;
}

Decoded OursWhole(const Bytes& in, bool deflate64, size_t max_out = 1 << 19) {
  Decoded d{Verdict::kTruncated, Bytes(max_out)};
  const InflateResult r = InflateBuffer(in, d.bytes, deflate64);
  d.verdict = r.code == kInflateStreamEnd   ? Verdict::kOk
              : r.code == kInflateDataError ? Verdict::kDataError
                                            : Verdict::kTruncated;
  d.bytes.resize(r.produced);
  d.consumed = r.consumed;
  return d;
}

// Streams `in` through a TInflater in chunks of the given sizes.
Decoded OursStreaming(const Bytes& in, bool deflate64, size_t in_chunk,
                      size_t out_chunk) {
  TInflater inf(deflate64);
  Decoded d{Verdict::kTruncated, {}};
  Bytes buf(out_chunk);
  size_t pos = 0;
  for (;;) {
    const size_t avail = std::min(in_chunk, in.size() - pos);
    size_t used = 0, made = 0;
    const int r =
        inf.Inflate(std::span(in.data() + pos, avail), buf, used, made);
    EXPECT_LE(used, avail);
    EXPECT_LE(made, buf.size());
    pos += used;
    d.bytes.insert(d.bytes.end(), buf.begin(), buf.begin() + made);
    if (r == kInflateStreamEnd) {
      d.verdict = Verdict::kOk;
      break;
    }
    if (r == kInflateDataError) {
      d.verdict = Verdict::kDataError;
      break;
    }
    if (r == kInflateBufError && pos == in.size()) break;  // truncated
    EXPECT_TRUE(r == kInflateOk) << r;
    if (r != kInflateOk) break;
  }
  d.consumed = pos;
  EXPECT_EQ(inf.TotalIn(), pos);
  EXPECT_EQ(inf.TotalOut(), d.bytes.size());
  return d;
}

// ---------------------------------------------------------------------------
// Bit-level stream builder for hand-made streams
// ---------------------------------------------------------------------------

class BitWriter {
 public:
  // Fixed-width field, least significant bit first.
  BitWriter& Bits(uint32_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) Bit((value >> i) & 1);
    return *this;
  }
  // Huffman code, most significant bit first.
  BitWriter& Code(uint32_t code, unsigned len) {
    for (unsigned i = len; i-- > 0;) Bit((code >> i) & 1);
    return *this;
  }
  BitWriter& AlignToByte() {
    while (nbits_ % 8 != 0) Bit(0);
    return *this;
  }
  Bytes Done() { return bytes_; }

 private:
  void Bit(uint32_t b) {
    if (nbits_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>(b << (nbits_ % 8));
    ++nbits_;
  }
  Bytes bytes_;
  size_t nbits_ = 0;
};

// Fixed literal/length code of a symbol: {code, length}.
std::pair<uint32_t, unsigned> FixedLitlen(unsigned sym) {
  if (sym < 144) return {0x30 + sym, 8};
  if (sym < 256) return {0x190 + sym - 144, 9};
  if (sym < 280) return {sym - 256, 7};
  return {0xC0 + sym - 280, 8};
}

void FixedSym(BitWriter& w, unsigned sym) {
  const auto [code, len] = FixedLitlen(sym);
  w.Code(code, len);
}

// The length and distance codes' bases and extra-bit counts.
constexpr uint16_t kLenBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                   15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                   67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {
    1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                    4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                    9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// A match in the fixed code: length symbol and extra bits, then the 5-bit
// distance code and its extra bits.
void FixedMatch(BitWriter& w, unsigned len, unsigned dist) {
  unsigned lc = 28;
  while (kLenBase[lc] > len) --lc;
  FixedSym(w, 257 + lc);
  w.Bits(len - kLenBase[lc], kLenExtra[lc]);
  unsigned dc = 29;
  while (kDistBase[dc] > dist) --dc;
  w.Code(dc, 5);
  w.Bits(dist - kDistBase[dc], kDistExtra[dc]);
}

// Canonical codes from code lengths.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lens) {
  unsigned count[16] = {}, next[16] = {};
  for (uint8_t l : lens) ++count[l];
  count[0] = 0;
  uint32_t code = 0;
  for (int len = 1; len < 16; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<uint32_t> codes(lens.size());
  for (size_t s = 0; s < lens.size(); ++s) {
    if (lens[s]) codes[s] = next[lens[s]]++;
  }
  return codes;
}

// A dynamic block header sending every length through a code-length code in
// which symbols 0..15 all have 4-bit codes (so symbol s is sent as code s).
void DynamicHeader(BitWriter& w, bool last, const std::vector<uint8_t>& litlen,
                   const std::vector<uint8_t>& dist) {
  w.Bits(last, 1);                 // BFINAL
  w.Bits(2, 2);                    // BTYPE: dynamic
  w.Bits(litlen.size() - 257, 5);  // HLIT
  w.Bits(dist.size() - 1, 5);      // HDIST
  w.Bits(19 - 4, 4);               // HCLEN: all 19 code-length lengths
  static const uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                     11, 4,  12, 3, 13, 2, 14, 1, 15};
  for (uint8_t sym : kOrder) w.Bits(sym < 16 ? 4 : 0, 3);  // 4 bits each
  for (uint8_t l : litlen) w.Code(l, 4);
  for (uint8_t l : dist) w.Code(l, 4);
}

// ---------------------------------------------------------------------------
// Round trips against zlib's compressor
// ---------------------------------------------------------------------------

struct Input {
  const char* name;
  Bytes data;
};

std::vector<Input> Inputs() {
  return {{"empty", {}},
          {"one byte", {'x'}},
          {"random", RandomBytes(100000, 1)},
          {"text", TextBytes(300000, 2)},
          {"chinese", ChineseUtf16(200000, 3)},
          {"repetitive", Repetitive(250000)},
          {"zeros", Bytes(70000, 0)}};
}

TEST(InflateTest, DecodesZlibOutputAtEveryLevelAndStrategy) {
  const struct {
    int level, strategy;
  } kModes[] = {{0, Z_DEFAULT_STRATEGY},
                {1, Z_DEFAULT_STRATEGY},
                {6, Z_DEFAULT_STRATEGY},
                {9, Z_DEFAULT_STRATEGY},
                {6, Z_FIXED},
                {6, Z_HUFFMAN_ONLY},
                {6, Z_RLE},
                {9, Z_FILTERED}};
  for (const Input& input : Inputs()) {
    for (const auto& m : kModes) {
      SCOPED_TRACE(std::string(input.name) + " level " +
                   std::to_string(m.level) + " strategy " +
                   std::to_string(m.strategy));
      Bytes packed = ZlibDeflateRaw(input.data, m.level, m.strategy);
      // Trailing bytes after the stream are left alone.
      const size_t stream_size = packed.size();
      packed.insert(packed.end(), {0xDE, 0xAD, 0xBE, 0xEF});
      const Decoded whole = OursWhole(packed, false);
      ASSERT_EQ(whole.verdict, Verdict::kOk);
      EXPECT_TRUE(whole.bytes == input.data);
      EXPECT_EQ(whole.consumed, stream_size);
      // Large chunks through the window path.
      const Decoded streamed = OursStreaming(packed, false, 65536, 32768);
      ASSERT_EQ(streamed.verdict, Verdict::kOk);
      EXPECT_TRUE(streamed.bytes == input.data);
      EXPECT_EQ(streamed.consumed, stream_size);
    }
  }
}

TEST(InflateTest, StreamingInTinyChunksMatchesWholeBuffer) {
  const Bytes data[] = {TextBytes(40000, 7), ChineseUtf16(30000, 8),
                        RandomBytes(3000, 9), Repetitive(70000)};
  const struct {
    size_t in_chunk, out_chunk;
  } kChunks[] = {{1, 1}, {1, 100000}, {100000, 1}, {7, 13}, {3, 4096}};
  for (const Bytes& d : data) {
    for (int level : {0, 1, 9}) {
      const Bytes packed = ZlibDeflateRaw(d, level);
      for (const auto& ch : kChunks) {
        SCOPED_TRACE("level " + std::to_string(level) + " chunks " +
                     std::to_string(ch.in_chunk) + "/" +
                     std::to_string(ch.out_chunk));
        const Decoded s =
            OursStreaming(packed, false, ch.in_chunk, ch.out_chunk);
        ASSERT_EQ(s.verdict, Verdict::kOk);
        EXPECT_TRUE(s.bytes == d);
        EXPECT_EQ(s.consumed, packed.size());
      }
    }
  }
}

// The whole-buffer decoder paused at every chunk boundary (as the extractor
// runs it to checksum each stretch while it is in cache) hands the sink the
// whole output in order, in stretches that end at most one match and three
// literals past the chunk; a bad stream still fails, after the sink saw a
// prefix.
TEST(InflateTest, ChunkedSinkSeesTheOutputInOrder) {
  constexpr size_t kMaxPast = 258 + 3;
  const Bytes data[] = {TextBytes(200000, 3), Repetitive(150000),
                        RandomBytes(5000, 4)};
  for (const Bytes& d : data) {
    for (int level : {0, 1, 9}) {
      const Bytes packed = ZlibDeflateRaw(d, level);
      for (size_t chunk : {size_t{1}, size_t{37}, size_t{4096}, d.size()}) {
        SCOPED_TRACE("level " + std::to_string(level) + " chunk " +
                     std::to_string(chunk));
        Bytes out(d.size()), seen;
        size_t longest = 0;
        const InflateResult r = InflateBuffer(
            packed, out, false, chunk, [&](std::span<const uint8_t> part) {
              EXPECT_EQ(part.data(), out.data() + seen.size());
              longest = std::max(longest, part.size());
              seen.insert(seen.end(), part.begin(), part.end());
              return true;
            });
        ASSERT_EQ(r.code, kInflateStreamEnd);
        EXPECT_EQ(r.consumed, packed.size());
        EXPECT_TRUE(seen == d);
        EXPECT_LE(longest, chunk + kMaxPast);
      }
    }
  }
  // A stream cut in half: the sink has seen exactly what was produced.
  Bytes cut = ZlibDeflateRaw(TextBytes(100000, 5), 6);
  cut.resize(cut.size() / 2);
  Bytes out(100000);
  size_t seen = 0;
  const InflateResult r =
      InflateBuffer(cut, out, false, 1000, [&](std::span<const uint8_t> part) {
        seen += part.size();
        return true;
      });
  EXPECT_EQ(r.code, kInflateBufError);
  EXPECT_GT(r.produced, 0u);
  EXPECT_EQ(seen, r.produced);
  // A sink that answers false stops the decoder after that stretch.
  const Bytes whole = ZlibDeflateRaw(TextBytes(100000, 5), 6);
  int calls = 0;
  seen = 0;
  const InflateResult stopped =
      InflateBuffer(whole, out, false, 1000, [&](std::span<const uint8_t> p) {
        seen += p.size();
        return ++calls < 3;
      });
  EXPECT_EQ(stopped.code, kInflateBufError);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(stopped.produced, seen);
  EXPECT_GE(stopped.produced, 3000u);
  EXPECT_LE(stopped.produced, 3000u + 3 * kMaxPast);
}

TEST(InflateTest, EmptyFinalFixedBlockYieldsNothing) {
  // BFINAL 1, BTYPE 01, end-of-block (7 zero bits): 0x03 0x00.
  const Bytes packed = BitWriter().Bits(1, 1).Bits(1, 2).Code(0, 7).Done();
  ASSERT_EQ(packed, (Bytes{0x03, 0x00}));
  Bytes out(1);
  const InflateResult r = InflateBuffer(packed, out, false);
  EXPECT_EQ(r.code, kInflateStreamEnd);
  EXPECT_EQ(r.produced, 0u);
  EXPECT_EQ(r.consumed, 2u);
  // Also into no output space at all.
  EXPECT_EQ(InflateBuffer(packed, {}, false).code, kInflateStreamEnd);
}

TEST(InflateTest, OutputTooSmallIsBufferErrorAndExactSizeSucceeds) {
  const Bytes data = TextBytes(50000, 11);
  const Bytes packed = ZlibDeflateRaw(data, 6);
  Bytes out(data.size());
  EXPECT_EQ(InflateBuffer(packed, out, false).code, kInflateStreamEnd);
  EXPECT_TRUE(out == data);
  for (size_t size : {size_t{0}, size_t{1}, data.size() / 2, data.size() - 1}) {
    Bytes small(size);
    const InflateResult r = InflateBuffer(packed, small, false);
    EXPECT_EQ(r.code, kInflateBufError);
    EXPECT_EQ(r.produced, size);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), data.begin()));
  }
}

// Matches of every distance up to 70, of lengths around the sizes the copy
// works in (words of 8 and 16 bytes, 32 bytes a step), each after a literal
// so that the next starts at another alignment. Decoded whole, streamed, and
// into exactly sized buffers cut at every byte over the short distances,
// where the decoder must stop at the buffer's end inside a match without
// writing past it.
TEST(InflateTest, MatchesOfEveryShortDistanceCopyExactly) {
  std::mt19937 rng(7);
  BitWriter w;
  Bytes expected;
  w.Bits(1, 1).Bits(1, 2);
  auto literal = [&] {
    const auto b = static_cast<uint8_t>(rng());
    FixedSym(w, b);
    expected.push_back(b);
  };
  for (int i = 0; i < 64; ++i) literal();
  size_t short_end = 0;  // output of the distances under 10
  for (unsigned dist = 1; dist <= 70; ++dist) {
    for (unsigned len :
         {3u,  4u,  5u,   6u,   7u,   8u,   9u,   10u,  11u, 12u, 13u,
          14u, 15u, 16u,  17u,  31u,  32u,  33u,  48u,  63u, 64u, 65u,
          96u, 97u, 100u, 160u, 161u, 224u, 225u, 257u, 258u}) {
      FixedMatch(w, len, dist);
      for (unsigned k = 0; k < len; ++k) {
        expected.push_back(expected[expected.size() - dist]);
      }
      literal();
    }
    if (dist == 9) short_end = expected.size();
  }
  FixedSym(w, 256);
  const Bytes packed = w.Done();
  ASSERT_EQ(ZlibInflateRaw(packed, expected.size()).bytes, expected);

  const Decoded whole = OursWhole(packed, false, expected.size());
  EXPECT_EQ(whole.verdict, Verdict::kOk);
  EXPECT_TRUE(whole.bytes == expected);
  EXPECT_TRUE(OursStreaming(packed, false, 7, 1000).bytes == expected);
  for (size_t size = 60; size < short_end; ++size) {
    Bytes out(size);  // exactly sized: the sanitizer sees a write past it
    const InflateResult r = InflateBuffer(packed, out, false);
    ASSERT_EQ(r.code, kInflateBufError) << size;
    ASSERT_EQ(r.produced, size);
    ASSERT_TRUE(std::equal(out.begin(), out.end(), expected.begin())) << size;
  }
}

// One match after a run of literals, then 400 more literals, decoded into
// buffers of exactly the size of the output up to the match's end and up to
// every literal after it: the match ends at every distance from the
// buffer's end, where the decoder goes from copying in whole words that run
// past a match's end to copying exactly. Distances 1 to 70 and a few far
// ones, lengths around the copy's steps, in both modes (Deflate64 checks
// the room left for each match; 258 is another code there).
TEST(InflateTest, MatchesNearTheEndOfTheOutputStayInside) {
  std::mt19937 rng(11);
  std::vector<unsigned> dists;
  for (unsigned d = 1; d <= 70; ++d) dists.push_back(d);
  for (unsigned d : {100u, 255u, 1000u, 4097u}) dists.push_back(d);
  for (bool deflate64 : {false, true}) {
    for (unsigned dist : dists) {
      for (unsigned len : {3u, 16u, 31u, 33u, 64u, 65u, 97u, 257u, 258u}) {
        if (deflate64 && len == 258) continue;
        BitWriter w;
        Bytes expected;
        w.Bits(1, 1).Bits(1, 2);
        auto literal = [&] {
          const auto b = static_cast<uint8_t>(rng());
          FixedSym(w, b);
          expected.push_back(b);
        };
        while (expected.size() < std::max(dist, 40u)) literal();
        FixedMatch(w, len, dist);
        for (unsigned k = 0; k < len; ++k) {
          expected.push_back(expected[expected.size() - dist]);
        }
        const size_t match_end = expected.size();
        for (int i = 0; i < 400; ++i) literal();
        FixedSym(w, 256);
        const Bytes packed = w.Done();
        for (size_t size = match_end; size <= expected.size(); ++size) {
          Bytes out(size);  // exactly sized: the sanitizer sees a write past it
          const InflateResult r = InflateBuffer(packed, out, deflate64);
          ASSERT_EQ(r.code, size == expected.size() ? kInflateStreamEnd
                                                    : kInflateBufError)
              << deflate64 << " " << dist << " " << len << " " << size;
          ASSERT_EQ(r.produced, size);
          ASSERT_TRUE(std::equal(out.begin(), out.end(), expected.begin()))
              << deflate64 << " " << dist << " " << len << " " << size;
        }
      }
    }
  }
}

// A match reaching back to the first byte of the output decodes; one
// reaching a byte further is bad data, with plenty of input and output
// after it. After 1 to 16 literals and after 100, with matches that fit in
// one 16-byte copy and one that does not.
TEST(InflateTest, DistanceBeforeTheStartIsBadDataInMidStream) {
  std::vector<int> heads;
  for (int n = 1; n <= 16; ++n) heads.push_back(n);
  heads.push_back(100);
  for (int head : heads) {
    for (unsigned len : {3u, 16u, 17u}) {
      for (int past : {0, 1}) {
        BitWriter w;
        w.Bits(1, 1).Bits(1, 2);
        for (int i = 0; i < head; ++i) FixedSym(w, 'a' + i % 26);
        FixedMatch(w, len, static_cast<unsigned>(head + past));
        for (int i = 0; i < 200; ++i) FixedSym(w, 'z');
        FixedSym(w, 256);
        const Bytes packed = w.Done();
        const Decoded z = ZlibInflateRaw(packed);
        const Decoded d = OursWhole(packed, false, 4096);
        SCOPED_TRACE(testing::Message() << head << " " << len << " " << past);
        if (past == 0) {
          ASSERT_EQ(z.verdict, Verdict::kOk);
          EXPECT_EQ(d.verdict, Verdict::kOk);
          EXPECT_TRUE(d.bytes == z.bytes);
        } else {
          ASSERT_EQ(z.verdict, Verdict::kDataError);
          EXPECT_EQ(d.verdict, Verdict::kDataError);
          EXPECT_LE(d.bytes.size(), static_cast<size_t>(head));
          EXPECT_EQ(OursStreaming(packed, false, 3, 50).verdict,
                    Verdict::kDataError);
        }
      }
    }
  }
}

// Codes of every length from 1 to 15 bits in both codes of a dynamic block:
// literals, lengths with and without extra bits, distances and the end of
// block all also at 12 to 15 bits, past the decoder's first-level tables.
// A long random mix of them is decoded whole, streamed, and into exactly
// sized buffers cut at each byte of its end.
TEST(InflateTest, LongCodesOfEveryKindDecode) {
  // A complete code: one symbol at each length 1..14 and two at 15.
  const unsigned kLitSyms[16] = {
      'e', 257, 't', 265, 'a', 270, 'o', 'i',
      260, 'z', 284, 'q', 285, 280, 256, 'x'};  // 256 and 'x' at 15 bits
  const unsigned kDistSyms[16] = {0, 4,  10, 16, 29, 3,  7, 13,
                                  1, 20, 25, 5,  28, 27, 9, 2};
  std::vector<uint8_t> litlen(286, 0), dist(30, 0);
  for (unsigned i = 0; i < 16; ++i) {
    litlen[kLitSyms[i]] = static_cast<uint8_t>(std::min(i + 1, 15u));
    dist[kDistSyms[i]] = static_cast<uint8_t>(std::min(i + 1, 15u));
  }
  const std::vector<uint32_t> lit_codes = CanonicalCodes(litlen);
  const std::vector<uint32_t> dist_codes = CanonicalCodes(dist);
  std::mt19937 rng(13);
  BitWriter w;
  DynamicHeader(w, true, litlen, dist);
  Bytes expected;
  while (expected.size() < 60000) {
    const unsigned sym = kLitSyms[rng() % 16];
    if (sym == 256) continue;
    if (sym < 256) {
      w.Code(lit_codes[sym], litlen[sym]);
      expected.push_back(static_cast<uint8_t>(sym));
      continue;
    }
    // A match whose distance reaches no further back than the output.
    const unsigned dsym = kDistSyms[rng() % 16];
    if (expected.empty() || kDistBase[dsym] > expected.size()) continue;
    const uint32_t dextra = std::min<uint32_t>(
        rng() & ((1u << kDistExtra[dsym]) - 1),
        static_cast<uint32_t>(expected.size()) - kDistBase[dsym]);
    const uint32_t lextra = rng() & ((1u << kLenExtra[sym - 257]) - 1);
    w.Code(lit_codes[sym], litlen[sym]).Bits(lextra, kLenExtra[sym - 257]);
    w.Code(dist_codes[dsym], dist[dsym]).Bits(dextra, kDistExtra[dsym]);
    const size_t distance = kDistBase[dsym] + dextra;
    for (unsigned k = 0; k < kLenBase[sym - 257] + lextra; ++k) {
      expected.push_back(expected[expected.size() - distance]);
    }
  }
  w.Code(lit_codes[256], litlen[256]);
  const Bytes packed = w.Done();
  ASSERT_EQ(ZlibInflateRaw(packed, 1 << 20).bytes, expected);

  const Decoded whole = OursWhole(packed, false, 1 << 20);
  EXPECT_EQ(whole.verdict, Verdict::kOk);
  EXPECT_TRUE(whole.bytes == expected);
  EXPECT_TRUE(OursStreaming(packed, false, 9, 1000).bytes == expected);
  for (size_t size = expected.size() - 400; size < expected.size(); ++size) {
    Bytes out(size);  // exactly sized: the sanitizer sees a write past it
    const InflateResult r = InflateBuffer(packed, out, false);
    ASSERT_EQ(r.code, kInflateBufError) << size;
    ASSERT_TRUE(std::equal(out.begin(), out.end(), expected.begin())) << size;
  }
}

TEST(InflateTest, ManyEmptyBlocksDecode) {
  // Degenerate input: 20000 empty stored blocks, then 20000 empty fixed
  // blocks, then one literal.
  BitWriter w;
  for (int i = 0; i < 20000; ++i) {
    w.Bits(0, 1).Bits(0, 2).AlignToByte().Bits(0, 16).Bits(0xFFFF, 16);
  }
  for (int i = 0; i < 20000; ++i) w.Bits(0, 1).Bits(1, 2).Code(0, 7);
  w.Bits(1, 1).Bits(1, 2);
  FixedSym(w, 'q');
  FixedSym(w, 256);
  const Bytes packed = w.Done();
  EXPECT_EQ(OursWhole(packed, false).bytes, Bytes{'q'});
  EXPECT_EQ(OursStreaming(packed, false, 5, 3).bytes, Bytes{'q'});
  EXPECT_EQ(ZlibInflateRaw(packed).bytes, Bytes{'q'});
}

// ---------------------------------------------------------------------------
// Deflate64
// ---------------------------------------------------------------------------

// A stored block of 60000 bytes, then a fixed block using length code 285
// with 16 extra bits and distance codes 31 and 30 (beyond 32 KiB).
struct Deflate64Case {
  Bytes packed;
  Bytes expected;
};

Deflate64Case MakeDeflate64Case() {
  Deflate64Case c;
  const Bytes history = RandomBytes(60000, 21);
  BitWriter w;
  w.Bits(0, 1);  // BFINAL 0
  w.Bits(0, 2);  // BTYPE stored
  w.AlignToByte();
  w.Bits(60000, 16);             // LEN
  w.Bits(~60000u & 0xFFFF, 16);  // NLEN
  for (uint8_t b : history) w.Bits(b, 8);
  c.expected = history;
  auto copy = [&](size_t len, size_t dist) {
    for (size_t i = 0; i < len; ++i) {
      c.expected.push_back(c.expected[c.expected.size() - dist]);
    }
  };
  w.Bits(1, 1);          // BFINAL 1
  w.Bits(1, 2);          // BTYPE fixed
  FixedSym(w, 285);      // length code 285: base 3
  w.Bits(1000 - 3, 16);  //   16 extra bits: length 1000
  w.Code(31, 5);         // distance code 31: base 49153
  w.Bits(5000, 14);      //   14 extra bits: distance 54153
  copy(1000, 54153);
  FixedSym(w, 285);   // length code 285
  w.Bits(65535, 16);  //   the longest length, 65538,
                      //   overlapping itself
  w.Code(30, 5);      // distance code 30: base 32769
  w.Bits(100, 14);    //   distance 32869
  copy(65538, 32869);
  FixedSym(w, 'k');  // literal
  FixedSym(w, 256);  // end of block
  c.expected.push_back('k');
  c.packed = w.Done();
  return c;
}

TEST(InflateTest, Deflate64LongLengthsAndFarDistances) {
  const Deflate64Case c = MakeDeflate64Case();
  const Decoded whole = OursWhole(c.packed, true);
  ASSERT_EQ(whole.verdict, Verdict::kOk);
  EXPECT_TRUE(whole.bytes == c.expected);
  for (const auto& [in_chunk, out_chunk] :
       {std::pair<size_t, size_t>{1, 1}, {3, 1000}, {1 << 20, 32768}}) {
    const Decoded s = OursStreaming(c.packed, true, in_chunk, out_chunk);
    ASSERT_EQ(s.verdict, Verdict::kOk);
    EXPECT_TRUE(s.bytes == c.expected);
  }
  // Paused by a sink's chunks inside and around the long match: the match
  // resumes where it stopped.
  for (size_t chunk : {size_t{1}, size_t{999}, size_t{65536}}) {
    Bytes out(c.expected.size()), seen;
    const InflateResult r = InflateBuffer(
        c.packed, out, true, chunk, [&](std::span<const uint8_t> part) {
          seen.insert(seen.end(), part.begin(), part.end());
          return true;
        });
    ASSERT_EQ(r.code, kInflateStreamEnd) << chunk;
    EXPECT_TRUE(seen == c.expected) << chunk;
  }
  // With the switch off the same stream is rejected or decodes otherwise.
  const Decoded off = OursWhole(c.packed, false);
  EXPECT_FALSE(off.verdict == Verdict::kOk && off.bytes == c.expected);
  EXPECT_EQ(ZlibInflateRaw(c.packed).verdict, off.verdict);
  TInflater inf(false);
  inf.SetDeflate64(true);
  EXPECT_TRUE(inf.Deflate64());
  EXPECT_EQ(OursStreaming(c.packed, true, 4096, 4096).bytes, c.expected);
}

// The farthest distance of each mode, 32768 and 65536, after enough history,
// and one byte further (rejected). Streaming must keep the whole window.
TEST(InflateTest, FarthestDistanceOfEachMode) {
  const struct {
    bool deflate64;
    unsigned dist_code, extra_bits;
    uint32_t distance;
    bool valid;
  } kCases[] = {
      {false, 29, 13, 32768, true},  // code 29: base 24577, 13 extra bits
      {true, 31, 14, 65536, true},   // code 31: base 49153, 14 extra bits
      {false, 29, 13, 32768, false},
      {true, 31, 14, 65536, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.distance);
    // History: stored blocks of 30000 bytes, more than the streaming
    // history buffer holds, so that it slides; one byte short of the
    // distance for the invalid cases.
    const size_t history = c.valid ? 250000 : c.distance - 1;
    const Bytes data = RandomBytes(history, c.distance);
    BitWriter w;
    Bytes expected;
    for (size_t at = 0; at < history; at += 30000) {
      const size_t n = std::min<size_t>(30000, history - at);
      w.Bits(0, 1).Bits(0, 2).AlignToByte();  // BFINAL 0, stored
      w.Bits(n, 16).Bits(~n & 0xFFFF, 16);    // LEN, NLEN
      for (size_t i = 0; i < n; ++i) w.Bits(data[at + i], 8);
    }
    expected = data;
    w.Bits(1, 1).Bits(1, 2);                            // BFINAL 1, fixed
    FixedSym(w, 284);                                   // length 227 + 5 bits
    w.Bits(30, 5);                                      //   length 257
    w.Code(c.dist_code, 5);                             // distance code
    w.Bits(c.distance - (c.deflate64 ? 49153 : 24577),  //   extra bits
           c.extra_bits);
    FixedSym(w, 256);  // end of block
    const Bytes packed = w.Done();
    for (size_t i = 0; i < 257 && c.valid; ++i) {
      expected.push_back(expected[expected.size() - c.distance]);
    }
    const Verdict want = c.valid ? Verdict::kOk : Verdict::kDataError;
    const Decoded whole = OursWhole(packed, c.deflate64);
    EXPECT_EQ(whole.verdict, want);
    const Decoded streamed = OursStreaming(packed, c.deflate64, 1000, 777);
    EXPECT_EQ(streamed.verdict, want);
    if (c.valid) {
      EXPECT_TRUE(whole.bytes == expected);
      EXPECT_TRUE(streamed.bytes == expected);
    }
    if (!c.deflate64) {
      EXPECT_EQ(ZlibInflateRaw(packed).verdict, want);
    }
  }
}

// Long runs of matches at the farthest distance, streamed in chunks that cut
// through matches: whenever the history slides, it must keep a whole window.
TEST(InflateTest, StreamingKeepsAWholeWindow) {
  for (const bool deflate64 : {false, true}) {
    SCOPED_TRACE(deflate64);
    const uint32_t window = deflate64 ? 65536 : 32768;
    const Bytes data = RandomBytes(window, 77);
    BitWriter w;
    for (size_t at = 0; at < window; at += 16384) {
      w.Bits(0, 1).Bits(0, 2).AlignToByte();  // BFINAL 0, stored
      w.Bits(16384, 16).Bits(~16384u & 0xFFFF, 16);
      for (size_t i = 0; i < 16384; ++i) w.Bits(data[at + i], 8);
    }
    w.Bits(1, 1).Bits(1, 2);  // BFINAL 1, fixed
    for (int m = 0; m < 2000; ++m) {
      FixedSym(w, 284);  // length 227 + 5 extra bits
      w.Bits(31, 5);     //   258
      if (deflate64) {
        w.Code(31, 5).Bits(window - 49153, 14);  // distance 65536
      } else {
        w.Code(29, 5).Bits(window - 24577, 13);  // distance 32768
      }
    }
    FixedSym(w, 256);
    const Bytes packed = w.Done();
    Bytes expected = data;
    expected.resize(window + 2000 * 258);
    for (size_t i = window; i < expected.size(); ++i) {
      expected[i] = expected[i - window];
    }
    EXPECT_TRUE(OursWhole(packed, deflate64, 1 << 20).bytes == expected);
    for (size_t out_chunk : {777, 4096, 100000}) {
      const Decoded s = OursStreaming(packed, deflate64, 333, out_chunk);
      EXPECT_EQ(s.verdict, Verdict::kOk);
      EXPECT_TRUE(s.bytes == expected) << out_chunk;
    }
  }
}

// Dynamic header declaring all 288 literal/length and 32 distance codes.
Bytes FullSizeDynamicBlock(unsigned sym) {
  std::vector<uint8_t> litlen(288, 9), dist(32, 5);
  std::fill(litlen.begin() + 256, litlen.end(), 6);  // 256*2^-9 + 32*2^-6 = 1
  BitWriter w;
  DynamicHeader(w, true, litlen, dist);
  const auto codes = CanonicalCodes(litlen);
  w.Code(codes['A'], litlen['A']);  // literal 'A'
  w.Code(codes[sym], litlen[sym]);  // the symbol under test
  if (sym < 256) w.Code(codes[256], litlen[256]);
  return w.Done();
}

TEST(InflateTest, CodeCountsAbove29NeedDeflate64) {
  const Bytes packed = FullSizeDynamicBlock(256);
  EXPECT_EQ(OursWhole(packed, true).bytes, Bytes{'A'});
  EXPECT_EQ(OursWhole(packed, true).verdict, Verdict::kOk);
  EXPECT_EQ(OursWhole(packed, false).verdict, Verdict::kDataError);
  EXPECT_EQ(ZlibInflateRaw(packed).verdict, Verdict::kDataError);

  // HLIT 29 but HDIST 31: only the distance count is too large.
  std::vector<uint8_t> litlen(286, 9), dist(32, 5);
  std::fill(litlen.begin() + 256, litlen.begin() + 284, 6);
  std::fill(litlen.begin() + 284, litlen.end(), 5);  // 28/64 + 2/32 = 1/2
  BitWriter w;
  DynamicHeader(w, true, litlen, dist);
  w.Code(CanonicalCodes(litlen)[256], litlen[256]);
  const Bytes hdist = w.Done();
  EXPECT_EQ(OursWhole(hdist, true).verdict, Verdict::kOk);
  EXPECT_EQ(OursWhole(hdist, false).verdict, Verdict::kDataError);
  EXPECT_EQ(ZlibInflateRaw(hdist).verdict, Verdict::kDataError);
}

TEST(InflateTest, LengthCodes286And287AreInvalidInBothModes) {
  for (unsigned sym : {286u, 287u}) {
    // In a fixed block.
    BitWriter w;
    w.Bits(1, 1).Bits(1, 2);
    FixedSym(w, 'A');
    FixedSym(w, sym);
    w.Code(0, 5);  // a distance code, never reached
    FixedSym(w, 256);
    const Bytes fixed = w.Done();
    EXPECT_EQ(OursWhole(fixed, false).verdict, Verdict::kDataError);
    EXPECT_EQ(OursWhole(fixed, true).verdict, Verdict::kDataError);
    EXPECT_EQ(ZlibInflateRaw(fixed).verdict, Verdict::kDataError);
    // In a Deflate64 dynamic block that declares them.
    EXPECT_EQ(OursWhole(FullSizeDynamicBlock(sym), true).verdict,
              Verdict::kDataError);
  }
}

// ---------------------------------------------------------------------------
// Bad streams, each judged the same way by zlib
// ---------------------------------------------------------------------------

TEST(InflateTest, BadStreamsAreRejectedLikeZlib) {
  std::vector<uint8_t> good_lit(257, 0), good_dist(1, 1);
  good_lit['a'] = 1;
  good_lit[256] = 1;
  struct Case {
    const char* name;
    Bytes packed;
    Verdict expected;
  };
  std::vector<Case> cases;
  auto dynamic = [](std::vector<uint8_t> lit, std::vector<uint8_t> dist,
                    std::vector<std::pair<unsigned, bool>> syms) {
    BitWriter w;
    DynamicHeader(w, true, lit, dist);
    const auto lc = CanonicalCodes(lit), dc = CanonicalCodes(dist);
    for (auto [s, is_dist] : syms) {
      if (is_dist) {
        w.Code(dc[s], dist[s]);
      } else {
        w.Code(lc[s], lit[s]);
      }
    }
    return w.Done();
  };
  cases.push_back({"block type 3", BitWriter().Bits(1, 1).Bits(3, 2).Done(),
                   Verdict::kDataError});
  cases.push_back({"stored NLEN mismatch",
                   BitWriter()
                       .Bits(1, 1)
                       .Bits(0, 2)
                       .AlignToByte()
                       .Bits(5, 16)
                       .Bits(5, 16)
                       .Done(),
                   Verdict::kDataError});
  {
    BitWriter w;  // fixed block: literal 'a', then length 3 at distance 2
    w.Bits(1, 1).Bits(1, 2);
    FixedSym(w, 'a');
    FixedSym(w, 257);
    w.Code(1, 5);  // distance code 1: distance 2, only 1 byte so far
    FixedSym(w, 256);
    cases.push_back({"distance beyond data", w.Done(), Verdict::kDataError});
  }
  {
    BitWriter w;  // distance exactly the data so far is fine
    w.Bits(1, 1).Bits(1, 2);
    FixedSym(w, 'a');
    FixedSym(w, 'b');
    FixedSym(w, 257);
    w.Code(1, 5);
    FixedSym(w, 256);
    cases.push_back({"distance equal to data", w.Done(), Verdict::kOk});
  }
  {
    BitWriter w;  // fixed block, distance code 30: invalid in plain deflate
    w.Bits(1, 1).Bits(1, 2);
    for (int i = 0; i < 40; ++i) FixedSym(w, 'a');
    FixedSym(w, 257);
    w.Code(30, 5);
    FixedSym(w, 256);
    cases.push_back({"distance code 30", w.Done(), Verdict::kDataError});
  }
  {
    std::vector<uint8_t> lit(257, 1);  // 257 one-bit codes: over-subscribed
    cases.push_back({"over-subscribed literal code",
                     dynamic(lit, good_dist, {}), Verdict::kDataError});
  }
  {
    std::vector<uint8_t> lit(257, 0);  // 'a':2 'b':2 EOB:2 leaves a gap
    lit['a'] = lit['b'] = lit[256] = 2;
    cases.push_back({"incomplete literal code",
                     dynamic(lit, good_dist, {{'a', false}, {256, false}}),
                     Verdict::kDataError});
  }
  {
    std::vector<uint8_t> lit(257, 0);  // only end-of-block, one bit: allowed
    lit[256] = 1;
    cases.push_back({"single one-bit literal code",
                     dynamic(lit, good_dist, {{256, false}}), Verdict::kOk});
  }
  cases.push_back({"single one-bit distance code",
                   dynamic(good_lit, good_dist, {{'a', false}, {256, false}}),
                   Verdict::kOk});
  {
    std::vector<uint8_t> dist = {0, 0};  // no distance codes: literals only
    cases.push_back({"no distance codes",
                     dynamic(good_lit, dist, {{'a', false}, {256, false}}),
                     Verdict::kOk});
  }
  {
    std::vector<uint8_t> dist = {1, 1, 1};  // over-subscribed
    cases.push_back({"over-subscribed distance code",
                     dynamic(good_lit, dist, {{256, false}}),
                     Verdict::kDataError});
  }
  {
    std::vector<uint8_t> dist = {2, 2, 2};  // incomplete, longer than 1 bit
    cases.push_back({"incomplete distance code",
                     dynamic(good_lit, dist, {{256, false}}),
                     Verdict::kDataError});
  }
  {
    std::vector<uint8_t> lit(257, 0);  // end-of-block has no code
    lit['a'] = 1;
    lit['b'] = 1;
    cases.push_back({"no end-of-block code",
                     dynamic(lit, good_dist, {{'a', false}}),
                     Verdict::kDataError});
  }
  {
    BitWriter w;  // code-length code over-subscribed: three 1-bit codes
    w.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4);
    w.Bits(1, 3).Bits(1, 3).Bits(1, 3).Bits(0, 3);  // 16, 17, 18, 0
    cases.push_back(
        {"over-subscribed code-length code", w.Done(), Verdict::kDataError});
  }
  {
    BitWriter w;  // code-length code incomplete: one 2-bit code
    w.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4);
    w.Bits(0, 3).Bits(0, 3).Bits(2, 3).Bits(0, 3);  // 16, 17, 18, 0
    cases.push_back(
        {"incomplete code-length code", w.Done(), Verdict::kDataError});
  }
  {
    // Code-length symbol 16 (repeat previous) as the very first length.
    // Code-length code: 16 and 0 with one bit each.
    BitWriter w;
    w.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4);
    w.Bits(1, 3).Bits(0, 3).Bits(0, 3).Bits(1, 3);  // 16:1 17:0 18:0 0:1
    w.Code(1, 1).Bits(0, 2);                        // 16, repeat 3
    cases.push_back(
        {"repeat with nothing before", w.Done(), Verdict::kDataError});
  }
  {
    // Zero runs (18) past the declared 257 + 1 lengths.
    BitWriter w;
    w.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4);
    w.Bits(0, 3).Bits(0, 3).Bits(1, 3).Bits(1, 3);  // 16:0 17:0 18:1 0:1
    w.Code(1, 1).Bits(127, 7);                      // 138 zeros
    w.Code(1, 1).Bits(127, 7);                      // 276
    cases.push_back({"repeat past the end", w.Done(), Verdict::kDataError});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded z = ZlibInflateRaw(c.packed);
    EXPECT_EQ(z.verdict, c.expected) << "zlib disagrees with the case";
    const Decoded ours = OursWhole(c.packed, false);
    EXPECT_EQ(ours.verdict, c.expected);
    if (c.expected == Verdict::kOk) {
      EXPECT_TRUE(ours.bytes == z.bytes);
    }
    EXPECT_EQ(OursStreaming(c.packed, false, 1, 1).verdict, c.expected);
  }
}

TEST(InflateTest, DataErrorIsStickyUntilReset) {
  const Bytes bad = BitWriter().Bits(1, 1).Bits(3, 2).Done();
  const Bytes good = ZlibDeflateRaw(TextBytes(1000, 3), 6);
  TInflater inf;
  Bytes out(4096);
  size_t used = 0, made = 0;
  EXPECT_EQ(inf.Inflate(bad, out, used, made), kInflateDataError);
  EXPECT_EQ(inf.Inflate(good, out, used, made), kInflateDataError);
  EXPECT_EQ(used, 0u);
  inf.Reset();
  EXPECT_EQ(inf.Inflate(good, out, used, made), kInflateStreamEnd);
  EXPECT_EQ(made, 1000u);
  EXPECT_EQ(used, good.size());
  // After the end: nothing more, end again.
  EXPECT_EQ(inf.Inflate(good, out, used, made), kInflateStreamEnd);
  EXPECT_EQ(used + made, 0u);
  // No input at all mid-stream: no progress possible.
  inf.Reset();
  EXPECT_EQ(inf.TotalIn(), 0u);
  EXPECT_EQ(inf.TotalOut(), 0u);
  EXPECT_EQ(inf.Inflate({}, out, used, made), kInflateBufError);
  // No output room: the block header may be read, then no progress; with
  // room again the stream completes from where it stood.
  int r = kInflateOk;
  size_t pos = 0;
  for (int i = 0; i < 3 && r == kInflateOk; ++i) {
    r = inf.Inflate(std::span(good).subspan(pos), {}, used, made);
    pos += used;
    EXPECT_EQ(made, 0u);
  }
  EXPECT_EQ(r, kInflateBufError);
  EXPECT_EQ(inf.Inflate(std::span(good).subspan(pos), out, used, made),
            kInflateStreamEnd);
  EXPECT_EQ(made, 1000u);
  EXPECT_EQ(pos + used, good.size());
}

TEST(InflateTest, TruncatedInputNeverReadsPastItsEnd) {
  const Bytes sources[] = {
      ZlibDeflateRaw(TextBytes(3000, 5), 9),
      ZlibDeflateRaw(TextBytes(3000, 5), 6, Z_FIXED),
      ZlibDeflateRaw(RandomBytes(500, 5), 0),
      MakeDeflate64Case().packed,
  };
  for (const Bytes& full : sources) {
    const bool d64 = &full == &sources[3];
    const size_t step = full.size() > 5000 ? 211 : 1;
    for (size_t n = 0; n < full.size(); n += step) {
      // An exactly sized heap copy, so that the sanitizer sees any over-read.
      const Bytes cut(full.begin(), full.begin() + n);
      const Decoded d = OursWhole(cut, d64, d64 ? 140000 : 5000);
      ASSERT_EQ(d.verdict, Verdict::kTruncated) << n;
      EXPECT_LE(d.consumed, n);
      if (n % 13 == 0) {
        EXPECT_EQ(OursStreaming(cut, d64, 5, 777).verdict, Verdict::kTruncated);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Deflate64 streams written by 7-Zip
// ---------------------------------------------------------------------------

TEST(InflateTest, DecodesDeflate64WrittenBy7Zip) {
  const char* tool = nullptr;
  for (const char* t : {"/usr/bin/7zz", "/usr/bin/7z"}) {
    if (std::filesystem::exists(t)) tool = t;
  }
  if (!tool) GTEST_SKIP() << "7-Zip not installed";
  const auto dir = std::filesystem::temp_directory_path() /
                   ("qs_inflate_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Text repeating at distances beyond 32 KiB, so that the larger window
  // matters.
  Bytes data = TextBytes(200000, 31);
  const Bytes block = RandomBytes(45000, 32);
  for (int i = 0; i < 4; ++i)
    data.insert(data.end(), block.begin(), block.end());
  {
    std::ofstream f(dir / "data.bin", std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), data.size());
  }
  const std::string cmd = std::string(tool) + " a -tzip -mm=Deflate64 -mx=9 " +
                          (dir / "a.zip").string() + " " +
                          (dir / "data.bin").string() + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream f(dir / "a.zip", std::ios::binary);
  const Bytes zip((std::istreambuf_iterator<char>(f)), {});
  std::filesystem::remove_all(dir);
  // The single entry's local header: method at 8, packed size at 18, name
  // length at 26, extra length at 28; data follows.
  ASSERT_GE(zip.size(), 30u);
  auto u16 = [&](size_t at) { return zip[at] | zip[at + 1] << 8; };
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(u16(at) | u16(at + 2) << 16);
  };
  ASSERT_EQ(u16(8), 9);
  const size_t start = 30 + u16(26) + u16(28);
  const size_t packed_size = u32(18);
  ASSERT_LE(start + packed_size, zip.size());
  const Bytes packed(zip.begin() + start, zip.begin() + start + packed_size);

  const Decoded whole = OursWhole(packed, true, data.size() + 10);
  ASSERT_EQ(whole.verdict, Verdict::kOk);
  EXPECT_TRUE(whole.bytes == data);
  EXPECT_EQ(whole.consumed, packed.size());
  const Decoded streamed = OursStreaming(packed, true, 4093, 32768);
  ASSERT_EQ(streamed.verdict, Verdict::kOk);
  EXPECT_TRUE(streamed.bytes == data);
}

// ---------------------------------------------------------------------------
// Fuzz corpus and regressions, replayed with the fuzz target's checks
// ---------------------------------------------------------------------------

TEST(InflateTest, ReplaysFuzzCorpusAndRegressions) {
  // Each file: a control byte (bit 0: Deflate64; bits 1-3 and 4-6 choose the
  // streaming chunk sizes), then the raw stream.
  static const size_t kInChunks[] = {1, 2, 3, 7, 64, 1000, 1 << 20, 1 << 20};
  static const size_t kOutChunks[] = {1, 5, 31, 258, 300, 4096, 32768, 1 << 20};
  const std::filesystem::path root = QS_SOURCE_DIR "/fuzz/inflate";
  int files = 0;
  for (const char* folder : {"corpus", "regressions"}) {
    if (!std::filesystem::exists(root / folder)) continue;
    for (const auto& e : std::filesystem::directory_iterator(root / folder)) {
      std::ifstream f(e.path(), std::ios::binary);
      const Bytes file((std::istreambuf_iterator<char>(f)), {});
      if (file.empty()) continue;
      SCOPED_TRACE(e.path().string());
      ++files;
      const bool d64 = file[0] & 1;
      const Bytes in(file.begin() + 1, file.end());
      const Decoded whole = OursWhole(in, d64, 1 << 17);
      size_t out_chunk = kOutChunks[(file[0] >> 4) & 7];
      if (out_chunk < 32 && whole.bytes.size() > 20000) out_chunk = 4096;
      const Decoded streamed =
          OursStreaming(in, d64, kInChunks[(file[0] >> 1) & 7], out_chunk);
      if (whole.bytes.size() < (1 << 17)) {  // not cut short by the buffer
        EXPECT_EQ(streamed.verdict, whole.verdict);
        EXPECT_TRUE(streamed.bytes == whole.bytes);
      }
      if (!d64) {
        const Decoded z = ZlibInflateRaw(in, 1 << 17);
        EXPECT_EQ(z.verdict == Verdict::kOk, whole.verdict == Verdict::kOk);
        if (z.verdict == Verdict::kOk) {
          EXPECT_TRUE(z.bytes == whole.bytes);
          EXPECT_EQ(z.consumed, whole.consumed);
        }
      }
    }
  }
  EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace qs
