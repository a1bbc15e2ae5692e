#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "common/TestEncoders.h"
#include "archive/OldMethods.h"

namespace qs {
namespace {

using oldtest::BitWriter;
using oldtest::Bytes;
namespace err = old_method_error;

using Decoder = std::function<int(const TReadHook&, const TWriteHook&)>;

struct Decoded {
  int result = -1;
  Bytes out;
  std::vector<size_t> blocks;  // sizes handed to the write hook
  int reads_after_end = 0;     // calls of the read hook after it said 0
};

// Runs `decode` over `packed`, handing out at most `chunk` bytes per read.
// With `fail_write_at` >= 0 the write hook refuses that call and later ones.
Decoded Feed(const Decoder& decode, std::span<const uint8_t> packed,
             size_t chunk = 32768, int fail_write_at = -1) {
  Decoded d;
  size_t pos = 0;
  bool ended = false;
  TReadHook read = [&](std::span<uint8_t> buf) -> size_t {
    if (ended) ++d.reads_after_end;
    const size_t n = std::min({buf.size(), chunk, packed.size() - pos});
    std::copy_n(packed.begin() + pos, n, buf.begin());
    pos += n;
    ended = n == 0;
    return n;
  };
  TWriteHook write = [&](std::span<const uint8_t> data) {
    if (fail_write_at >= 0 &&
        static_cast<int>(d.blocks.size()) >= fail_write_at) {
      return false;
    }
    d.blocks.push_back(data.size());
    d.out.insert(d.out.end(), data.begin(), data.end());
    return true;
  };
  d.result = decode(read, write);
  return d;
}

Decoder UnshrinkOf(uint64_t size) {
  return [=](const TReadHook& r, const TWriteHook& w) {
    return Unshrink(r, w, size);
  };
}
Decoder UnreduceOf(int factor, uint64_t size) {
  return [=](const TReadHook& r, const TWriteHook& w) {
    return Unreduce(r, w, factor, size);
  };
}
Decoder ExplodeOf(uint16_t flags, uint64_t size) {
  return [=](const TReadHook& r, const TWriteHook& w) {
    return Explode(r, w, flags, size);
  };
}

// Text-like bytes: words of a small vocabulary, some runs of zeros and of
// 144 (the reduce escape byte), some noise.
Bytes Sample(size_t n, uint32_t seed) {
  static const char* const kWords[] = {
      "chapter ", "the ",      "book ", "reader ", "phone ",
      "jar ",     "manifest ", "\n",    "quill ",  "stack ",
      "of ",      "and ",      "a ",    "midlet ", "text "};
  Bytes out;
  uint32_t x = seed * 2654435761u + 1;
  auto next = [&] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  while (out.size() < n) {
    const uint32_t r = next() % 100;
    if (r < 80) {
      const char* w = kWords[next() % std::size(kWords)];
      out.insert(out.end(), w, w + strlen(w));
    } else if (r < 85) {
      out.insert(out.end(), next() % 40 + 1, 0);
    } else if (r < 90) {
      out.insert(out.end(), next() % 5 + 1, 144);
    } else {
      for (int i = next() % 8; i > 0; --i) out.push_back(next() & 0xFF);
    }
  }
  out.resize(n);
  return out;
}

Bytes Noise(size_t n, uint32_t seed) {
  Bytes out(n);
  uint32_t x = seed | 1;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return out;
}

// Checks `packed` through unzip (when `oracle`) and through our decoder, fed
// both in full blocks and in 7-byte reads.
void ExpectDecodes(const Decoder& decode, uint16_t method, uint16_t flags,
                   const Bytes& packed, const Bytes& original, bool oracle) {
  if (oracle) {
    bool ok = false;
    const Bytes z =
        oldtest::ZipWithEntry("data.bin", method, flags, packed, original);
    const Bytes peer = oldtest::UnzipPrint(z, "data.bin", ok);
    EXPECT_TRUE(ok) << "unzip rejected the test archive";
    EXPECT_TRUE(peer == original) << "unzip disagrees with the test encoder";
  }
  for (size_t chunk : {size_t{32768}, size_t{7}}) {
    const Decoded d = Feed(decode, packed, chunk);
    EXPECT_EQ(d.result, 0) << "chunk " << chunk;
    EXPECT_TRUE(d.out == original) << "chunk " << chunk;
    EXPECT_EQ(d.reads_after_end, 0);
    for (size_t i = 0; i + 1 < d.blocks.size(); ++i) {
      ASSERT_EQ(d.blocks[i], 32768u);
    }
  }
}

// ---------------------------------------------------------------------------
// Unshrink

TEST(Unshrink, AgreesWithUnzip) {
  struct Case {
    const char* name;
    Bytes data;
    int clear_every;
    int min_clears;  // what the case is meant to exercise
    int final_bits;
  };
  const Case cases[] = {
      {"one byte", Bytes{'x'}, 0, 0, 9},
      {"repeats (code used before its definition)", Bytes(5000, 'a'), 0, 0, 9},
      {"text, widening to 13 bits and clearing a full table", Sample(150000, 1),
       0, 2, 13},
      {"noise, filling the table", Noise(40000, 2), 0, 2, 13},
      {"text with frequent partial clears", Sample(30000, 3), 300, 10, 10},
      {"text with a few clears", Sample(20000, 4), 1500, 2, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    oldtest::ShrinkStats stats;
    const Bytes packed = oldtest::Shrink(c.data, c.clear_every, &stats);
    EXPECT_GE(stats.partial_clears, c.min_clears);
    EXPECT_EQ(stats.code_bits, c.final_bits);
    ExpectDecodes(UnshrinkOf(c.data.size()), 1, 0, packed, c.data, true);
  }
}

// Highly repetitive text: a few dozen lines, again and again in shifting
// order.
Bytes RepetitiveText(size_t n) {
  Bytes out;
  uint32_t x = 12345;
  while (out.size() < n) {
    x = x * 1103515245u + 12345u;
    const std::string line = "line " + std::to_string((x >> 16) % 40) +
                             " of the chapter, said the reader\n";
    out.insert(out.end(), line.begin(), line.end());
  }
  out.resize(n);
  return out;
}

// Long inputs fill the table again and again: the encoder then clears it
// partially each time, defines the next code on a prefix the clear may have
// freed and sends codes before their definition; unzip and our decoder must
// both read what it means.
TEST(Unshrink, LongInputsAgreeWithTheEncoderAsUnzipReadsIt) {
  struct Case {
    const char* name;
    Bytes data;
    int min_clears;
  };
  const Case cases[] = {
      {"3 MB of repetitive text", RepetitiveText(3 << 20), 60},
      {"1 MB of noise", Noise(1 << 20, 5), 120},
      {"2 MB of text", Sample(2 << 20, 6), 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    oldtest::ShrinkStats stats;
    const Bytes packed = oldtest::ShrinkMirrored(c.data, &stats);
    ASSERT_FALSE(packed.empty());
    EXPECT_GE(stats.partial_clears, c.min_clears);
    ExpectDecodes(UnshrinkOf(c.data.size()), 1, 0, packed, c.data, true);
  }
}

// Codes of `bits` width, least significant bit first.
Bytes Codes(std::initializer_list<std::pair<uint32_t, int>> codes) {
  BitWriter bw;
  for (auto [code, bits] : codes) bw.Put(code, bits);
  return bw.Finish();
}

TEST(Unshrink, RejectsBadCodes) {
  struct Case {
    const char* name;
    Bytes packed;
  };
  const Case cases[] = {
      {"widening past 13 bits", Codes({{'A', 9},
                                       {256, 9},
                                       {1, 9},
                                       {256, 10},
                                       {1, 10},
                                       {256, 11},
                                       {1, 11},
                                       {256, 12},
                                       {1, 12},
                                       {256, 13},
                                       {1, 13},
                                       {'A', 13}})},
      {"unknown control sub-code", Codes({{'A', 9}, {256, 9}, {3, 9}})},
      {"first code is not a byte", Codes({{300, 9}, {'A', 9}})},
      {"code beyond the next free one", Codes({{'A', 9}, {258, 9}})},
      // 'A','B' defines 257 = AB; 257 defines 258 = BA. The partial clear
      // frees both (neither is a prefix), so the previous code 257 no longer
      // exists when 257 is sent again as the code about to be defined: a
      // decoder that defined it anyway would make 257 its own prefix.
      {"code whose prefix was cleared", Codes({{'A', 9},
                                               {'B', 9},
                                               {257, 9},
                                               {256, 9},
                                               {2, 9},
                                               {257, 9},
                                               {'A', 9}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = Feed(UnshrinkOf(100), c.packed);
    EXPECT_EQ(d.result, err::kInvalidCode);
  }
}

TEST(Unshrink, PartialClearFreesLeavesOnly) {
  // A, B -> 257 = AB; C -> 258 = BC; 258 -> 259 = CB; D -> 260 = BCD.
  // The clear keeps 258 (the prefix of 260) and frees 257, 259 and 260; new
  // codes then fill those holes from the lowest: E -> 257 = DE; 259 is sent
  // as the code about to be defined (E + E); 257 -> 260 = EED; 258 survived.
  const Bytes packed = Codes({{'A', 9},
                              {'B', 9},
                              {'C', 9},
                              {258, 9},
                              {'D', 9},
                              {256, 9},
                              {2, 9},
                              {'E', 9},
                              {259, 9},
                              {257, 9},
                              {258, 9}});
  const std::string text = "ABCBCDEEEDEBC";
  const Bytes expected(text.begin(), text.end());
  const Decoded d = Feed(UnshrinkOf(expected.size()), packed);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(std::string(d.out.begin(), d.out.end()), text);
  bool ok = false;
  EXPECT_EQ(oldtest::UnzipPrint(
                oldtest::ZipWithEntry("v", 1, 0, packed, expected), "v", ok),
            expected);
  EXPECT_TRUE(ok);
}

TEST(Unshrink, ClearThatFreesThePreviousCode) {
  // A, B -> 257 = AB; 257 -> 258 = BA. The clear frees both, including the
  // previous code 257, whose extension by C can no longer be spelt out: C
  // still takes code 257 (its own prefix now, never to be spelt out), so D
  // defines 258 = CD.
  const auto codes = {std::pair<uint32_t, int>{'A', 9},
                      {'B', 9},
                      {257, 9},
                      {256, 9},
                      {2, 9},
                      {'C', 9},
                      {'D', 9},
                      {258, 9}};
  const std::string text = "ABABCDCD";
  const Bytes expected(text.begin(), text.end());
  const Bytes packed = Codes(codes);
  const Decoded d = Feed(UnshrinkOf(expected.size()), packed);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(std::string(d.out.begin(), d.out.end()), text);
  bool ok = false;
  EXPECT_EQ(oldtest::UnzipPrint(
                oldtest::ZipWithEntry("v", 1, 0, packed, expected), "v", ok),
            expected);
  EXPECT_TRUE(ok);

  // Sending the unusable code is an error (its prefix is itself).
  BitWriter bw;
  for (auto [code, bits] : codes) bw.Put(code, bits);
  bw.Put(257, 9);
  EXPECT_EQ(Feed(UnshrinkOf(100), bw.Finish()).result, err::kInvalidCode);
}

// ---------------------------------------------------------------------------
// Explode

TEST(Explode, AllVariantsAgreeWithUnzip) {
  for (int variant = 0; variant < 4; ++variant) {
    oldtest::ImplodeOptions o;
    o.big_dictionary = (variant & 1) != 0;
    o.literal_tree = (variant & 2) != 0;
    SCOPED_TRACE("flags " + std::to_string(oldtest::ImplodeFlags(o)));
    struct Case {
      const char* name;
      Bytes data;
      bool zero_prefix;
    };
    Bytes leading_zeros(3000, 0);
    const Bytes tail = Sample(5000, 9);
    leading_zeros.insert(leading_zeros.end(), tail.begin(), tail.end());
    const Case cases[] = {
        {"one byte", Bytes{'q'}, false},
        {"text", Sample(40000, 5), false},
        {"noise", Noise(3000, 6), false},
        {"long matches", Bytes(20000, 'z'), false},
        {"references before the start", leading_zeros, true},
        {"over 200000 bytes", Sample(230000, 7), false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      o.zero_prefix = c.zero_prefix;
      const Bytes packed = oldtest::Implode(c.data, o);
      ExpectDecodes(ExplodeOf(oldtest::ImplodeFlags(o), c.data.size()), 6,
                    oldtest::ImplodeFlags(o), packed, c.data, true);
    }
  }
}

// The code-length list of a tree: count-1, then (run-1) << 4 | (length-1).
void PutTree(BitWriter& bw, std::initializer_list<uint8_t> runs) {
  bw.Put(static_cast<uint32_t>(runs.size() - 1), 8);
  for (uint8_t r : runs) bw.Put(r, 8);
}

TEST(Explode, RejectsBadTrees) {
  struct Case {
    const char* name;
    std::function<void(BitWriter&)> trees;  // length tree, distance tree
  };
  const auto ok_tree = [](BitWriter& bw) {
    PutTree(bw, {0xF5, 0xF5, 0xF5, 0xF5});  // 64 codes of 6 bits
  };
  const Case cases[] = {
      {"list claiming more lengths than the tree holds",
       [&](BitWriter& bw) {
         PutTree(bw, {0xF5, 0xF5, 0xF5, 0xF5, 0x05});  // 65 codes
         ok_tree(bw);
       }},
      {"list with fewer lengths than the tree holds",
       [&](BitWriter& bw) {
         ok_tree(bw);
         PutTree(bw, {0xF5, 0xF5, 0xF5});  // 48 codes
       }},
      {"oversubscribed code",
       [&](BitWriter& bw) {
         ok_tree(bw);
         PutTree(bw, {0xF0, 0xF0, 0xF0, 0xF0});  // 64 codes of 1 bit
       }},
      {"codes that are not prefix-free",
       [&](BitWriter& bw) {
         // 63 codes of 7 bits, then one of 2 bits overlapping them.
         PutTree(bw, {0xF6, 0xF6, 0xF6, 0xE6, 0x01});
         ok_tree(bw);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitWriter bw;
    c.trees(bw);
    bw.Put(0, 32);
    const Bytes packed = bw.Finish();
    EXPECT_EQ(Feed(ExplodeOf(0, 100), packed).result, err::kInvalidTree);
  }
}

TEST(Explode, CodeOutsideIncompleteTree) {
  // 64 codes of 7 bits fill half the code space: every code starts with 0.
  BitWriter bw;
  PutTree(bw, {0xF6, 0xF6, 0xF6, 0xF6});  // length tree
  PutTree(bw, {0xF6, 0xF6, 0xF6, 0xF6});  // distance tree
  bw.Put(1, 1);                           // literal
  bw.Put('x', 8);                         // plain, no literal tree
  bw.Put(0, 1);                           // match
  bw.Put(0, 6);                           // distance low bits
  bw.Put(0xFFFF, 16);  // distance code starting with 1: not in the tree
  const Decoded d = Feed(ExplodeOf(0, 100), bw.Finish());
  EXPECT_EQ(d.result, err::kInvalidCode);
  EXPECT_EQ(d.out, Bytes{'x'});  // what came before the damage is kept
}

// ---------------------------------------------------------------------------
// Unreduce

// The follower stage's plain byte: a byte whose predecessor has an empty
// follower set is sent as 8 bits.
void Plain(BitWriter& bw, uint8_t byte) { bw.Put(byte, 8); }

TEST(Unreduce, HandBuiltVectorsForEachFactor) {
  for (int factor = 1; factor <= 4; ++factor) {
    SCOPED_TRACE("factor " + std::to_string(factor));
    const uint32_t mask = 0xFFu >> factor;  // length bits of V
    BitWriter bw;
    // Follower sets, sent for the bytes 255 down to 0, each as a 6-bit count
    // and that many 8-bit followers. Only 'a' has a set: {'b', 'c'}, whose
    // index is 1 bit wide.
    for (int j = 255; j >= 0; --j) {
      if (j == 'a') {
        bw.Put(2, 6);    // two followers
        bw.Put('b', 8);  // index 0
        bw.Put('c', 8);  // index 1
      } else {
        bw.Put(0, 6);  // empty set
      }
    }
    // Bytes of the follower stage (the run stage's input). The first byte
    // follows the byte 0.
    Plain(bw, 'a');  // set of 0 is empty: 8 plain bits
    bw.Put(0, 1);    // after 'a': 0 = take from the set ...
    bw.Put(0, 1);    // ... index 0 = 'b'
    Plain(bw, 'c');  // set of 'b' is empty
    Plain(bw, 144);  // DLE
    Plain(bw, 0);    // DLE 0: the literal byte 144
    // Output so far: "abc\x90" (4 bytes).
    Plain(bw, 144);  // DLE: a match follows
    Plain(bw, 3);    // V: length bits 3 (length 3 + 3), distance high 0
    Plain(bw, 3);    // Y: distance 0 * 256 + 3 + 1 = 4
    // Copies "abc\x90ab": 10 bytes.
    Plain(bw, 144);                         // DLE
    Plain(bw, static_cast<uint8_t>(mask));  // V: length bits all set, so ...
    Plain(bw, 255);                         // ... X adds 255: mask + 258 bytes
    Plain(bw, 0);                           // Y: distance 1, a run of 'b'
    const uint32_t n = 10 + mask + 258;     // bytes out so far, 268..395
    Plain(bw, 144);                         // DLE
    Plain(bw, static_cast<uint8_t>((1u << (8 - factor)) | 3));  // V: high 1
    Plain(bw, static_cast<uint8_t>(n - 257));  // Y: distance 256 + Y + 1 = n
    // Copies 6 bytes from the very start: "abc\x90ab".
    Plain(bw, 'a');  // after Y (no set)
    bw.Put(1, 1);    // after 'a': 1 = a plain byte although the set exists
    bw.Put('a', 8);
    const Bytes packed = bw.Finish();

    std::string expected =
        "abc\x90"
        "abc\x90"
        "ab";
    expected.append(mask + 258, 'b');
    expected +=
        "abc\x90"
        "ab"
        "aa";
    const Decoded d = Feed(UnreduceOf(factor, expected.size()), packed);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(std::string(d.out.begin(), d.out.end()), expected);
  }
}

TEST(Unreduce, ReferenceBeforeTheStartGivesZeros) {
  BitWriter bw;
  for (int j = 255; j >= 0; --j) bw.Put(0, 6);  // no follower sets
  Plain(bw, 'k');
  Plain(bw, 144);   // DLE
  Plain(bw, 0x12);  // factor 4: length bits 2 (5 bytes), distance high 1
  Plain(bw, 9);     // distance 256 + 9 + 1 = 266, before the start
  const Decoded d = Feed(UnreduceOf(4, 6), bw.Finish());
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.out, (Bytes{'k', 0, 0, 0, 0, 0}));
}

TEST(Unreduce, RoundTripsTestEncoder) {
  const Bytes text = Sample(60000, 11);
  const Bytes noise = Noise(5000, 12);
  for (int factor = 1; factor <= 4; ++factor) {
    for (int followers : {32, 5, 0}) {
      SCOPED_TRACE("factor " + std::to_string(factor) + ", followers " +
                   std::to_string(followers));
      for (const Bytes* data : {&text, &noise}) {
        const Bytes packed = oldtest::Reduce(*data, factor, followers);
        ExpectDecodes(UnreduceOf(factor, data->size()), 1 + factor, 0, packed,
                      *data, false);
      }
    }
  }
}

TEST(Unreduce, RejectsBadFollowerSets) {
  {
    SCOPED_TRACE("set longer than 32");
    BitWriter bw;
    bw.Put(33, 6);  // set of byte 255
    for (int i = 0; i < 33; ++i) bw.Put(i, 8);
    for (int j = 254; j >= 0; --j) bw.Put(0, 6);
    Plain(bw, 'a');
    EXPECT_EQ(Feed(UnreduceOf(1, 10), bw.Finish()).result, err::kInvalidTree);
  }
  {
    SCOPED_TRACE("index beyond the set");
    BitWriter bw;
    for (int j = 255; j >= 1; --j) bw.Put(0, 6);
    bw.Put(3, 6);  // set of byte 0: three followers, 2-bit index
    bw.Put('x', 8);
    bw.Put('y', 8);
    bw.Put('z', 8);
    bw.Put(0, 1);  // from the set ...
    bw.Put(3, 2);  // ... index 3 of 3
    bw.Put(0, 16);
    EXPECT_EQ(Feed(UnreduceOf(2, 10), bw.Finish()).result, err::kInvalidCode);
  }
  EXPECT_EQ(Feed(UnreduceOf(0, 10), Bytes(600, 0)).result, err::kDecompression);
  EXPECT_EQ(Feed(UnreduceOf(5, 10), Bytes(600, 0)).result, err::kDecompression);
}

// ---------------------------------------------------------------------------
// All three: sizes that lie, truncated data, failing writes.

struct Packed {
  const char* name;
  std::function<Decoder(uint64_t size)> decoder;
  Bytes packed;
};

std::vector<Packed> AllMethods(const Bytes& data) {
  oldtest::ImplodeOptions o;
  o.literal_tree = true;
  const uint16_t flags = oldtest::ImplodeFlags(o);
  return {
      {"unshrink", UnshrinkOf, oldtest::Shrink(data)},
      {"unreduce", [](uint64_t s) { return UnreduceOf(3, s); },
       oldtest::Reduce(data, 3)},
      {"explode", [flags](uint64_t s) { return ExplodeOf(flags, s); },
       oldtest::Implode(data, o)},
  };
}

TEST(OldMethods, SizeBoundsTheOutput) {
  const Bytes data = Sample(70000, 21);
  for (const Packed& m : AllMethods(data)) {
    SCOPED_TRACE(m.name);
    {
      // A smaller declared size stops decoding there.
      const Decoded d = Feed(m.decoder(1000), m.packed);
      EXPECT_EQ(d.result, 0);
      EXPECT_TRUE(d.out == Bytes(data.begin(), data.begin() + 1000));
    }
    {
      // A larger one runs out of packed data: an error, and no more output
      // than the data holds.
      const Decoded d = Feed(m.decoder(uint64_t{1} << 40), m.packed);
      EXPECT_EQ(d.result, err::kDecompression);
      EXPECT_TRUE(d.out == data);
      EXPECT_EQ(d.reads_after_end, 0);
    }
    {
      // Packed data cut short.
      const Bytes cut(m.packed.begin(), m.packed.begin() + m.packed.size() / 2);
      const Decoded d = Feed(m.decoder(data.size()), cut);
      EXPECT_EQ(d.result, err::kDecompression);
      EXPECT_LT(d.out.size(), data.size());
      EXPECT_TRUE(std::equal(d.out.begin(), d.out.end(), data.begin()));
    }
    {
      // The write hook refuses the second block: nothing more is written.
      const Decoded d = Feed(m.decoder(data.size()), m.packed, 32768, 1);
      EXPECT_EQ(d.result, err::kWrite);
      EXPECT_EQ(d.blocks.size(), 1u);
    }
    {
      // An empty entry reads and writes nothing.
      const Decoded d = Feed(m.decoder(0), m.packed);
      EXPECT_EQ(d.result, 0);
      EXPECT_TRUE(d.blocks.empty());
    }
  }
}

}  // namespace
}  // namespace qs
