// The LZHUF codec: our packer against the engine's decoder, a stream built
// bit by bit, and streams that end too early.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "LzhEncoder.h"
#include "skin/SkinReader.h"

namespace qs {
namespace {

std::vector<uint8_t> Bytes(std::string_view s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> Decoded(const std::vector<uint8_t>& stream, size_t size,
                             bool* ok = nullptr) {
  std::vector<uint8_t> out(size);
  bool good = TLZH::Decode(stream, out);
  if (ok) *ok = good;
  return out;
}

TEST(LzhTest, RoundTripTable) {
  std::mt19937 random(12345);
  std::vector<uint8_t> noise(256 << 10);
  for (uint8_t& b : noise) b = uint8_t(random());
  std::string text;
  for (int i = 0; text.size() < 200000; ++i)
    text += "第" + std::to_string(i) + "章 The quick brown fox, line " +
            std::to_string(i * 7 % 1000) + "\r\n";
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  } cases[] = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"3-byte run", std::vector<uint8_t>(3, 'x')},
      {"60-byte run", std::vector<uint8_t>(60, 'y')},
      {"61-byte run", std::vector<uint8_t>(61, 'y')},
      {"4 MiB of one byte", std::vector<uint8_t>(4 << 20, 0xAB)},
      // Random bytes are coded as literals, so the model is rebuilt every
      // 0x8000 counts, many times over.
      {"256 KiB random", noise},
      {"text", Bytes(text)},
      {"blanks like the ring's start", std::vector<uint8_t>(5000, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> stream = skinpack::LzhEncode(c.data);
    bool ok = false;
    EXPECT_EQ(Decoded(stream, c.data.size(), &ok), c.data);
    EXPECT_TRUE(ok);
  }
  // A run compresses hard: 4 MiB in a few dozen kilobytes.
  EXPECT_LT(skinpack::LzhEncode(cases[5].data).size(), 120000u);
}

TEST(LzhTest, StreamInterfaceReadsAndWritesThroughItsRoutines) {
  std::vector<uint8_t> data = Bytes("abcabcabcabcabc, and a tail of text");
  std::vector<uint8_t> stream = skinpack::LzhEncode(data);
  size_t at = 0;
  std::vector<uint8_t> out;
  TLZH lzh;
  bool ok = lzh.LzhDecode(
      uint32_t(data.size()),
      [&](const uint8_t* p, int64_t n) { out.insert(out.end(), p, p + n); },
      [&](uint8_t* p, int64_t n) {
        int64_t take = std::min<int64_t>(n, int64_t(stream.size() - at));
        std::copy_n(stream.begin() + int64_t(at), take, p);
        at += size_t(take);
        return take;
      });
  EXPECT_TRUE(ok);
  EXPECT_EQ(out, data);
}

// The initial tree pairs nodes (0, 1) under 314, (2, 3) under 315 and so on
// up to the root 626; a node's bit is its index's parity. The code of a
// symbol is the bits from the root down to its leaf.
std::string InitialCode(int symbol) {
  constexpr int kChars = TLZH::N_CHAR, kRoot = TLZH::R;
  std::vector<int> parent(TLZH::T);
  for (int i = 0, j = kChars; j <= kRoot; i += 2, ++j)
    parent[size_t(i)] = parent[size_t(i + 1)] = j;
  std::string bits;
  for (int k = symbol; k != kRoot; k = parent[size_t(k)])
    bits.insert(bits.begin(), char('0' + (k & 1)));
  return bits;
}

std::vector<uint8_t> Pack(const std::string& bits) {
  std::vector<uint8_t> out((bits.size() + 7) / 8);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') out[i / 8] |= uint8_t(0x80 >> (i % 8));
  return out;
}

TEST(LzhTest, FirstMatchCopiesTheBlanksTheRingStartsWith) {
  // Symbol 258 is a match of 258 - 253 = 5 bytes.
  // Position 0: upper bits 0 take the 3-bit code 000, then 6 low bits.
  // The source is the byte just before the write position: a blank, then
  // the blanks this very match writes.
  std::string bits = InitialCode(258) + "000" + "000000";
  EXPECT_EQ(Decoded(Pack(bits), 5), Bytes("     "));
  // Position 100 = upper 1 (code 0010, the first 4-bit code), low 36;
  // symbol 256 is the shortest match, 3 bytes.
  bits = InitialCode(256) + "0010" + "100100";
  EXPECT_EQ(Decoded(Pack(bits), 3), Bytes("   "));
}

TEST(LzhTest, AStreamThatEndsTooEarlyFails) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\n";
  std::vector<uint8_t> data = Bytes(text);
  std::vector<uint8_t> stream = skinpack::LzhEncode(data);
  for (size_t cut : {size_t(2), size_t(10), stream.size() / 2, stream.size()}) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> shorter(stream.begin(), stream.end() - int64_t(cut));
    bool ok = true;
    Decoded(shorter, data.size(), &ok);
    EXPECT_FALSE(ok);
  }
  // Ten bytes cannot make four gigabytes: refused before any decoding.
  TLZH lzh;
  bool wrote = false;
  EXPECT_FALSE(lzh.LzhDecode(
      0xFFFFFFFFu, [&](const uint8_t*, int64_t) { wrote = true; },
      [done = false](uint8_t* p, int64_t n) mutable -> int64_t {
        if (done || n < 10) return 0;
        done = true;
        std::fill_n(p, 10, 0x5A);
        return 10;
      }));
  EXPECT_FALSE(wrote);
}

}  // namespace
}  // namespace qs
