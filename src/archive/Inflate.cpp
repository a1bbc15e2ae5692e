// Raw DEFLATE and Deflate64 decoder.
//
// Organisation
//   * Huffman codes decode through packed table entries (layout below): one
//     lookup yields the literal, or the length or distance base with its
//     extra-bit count, the number of bits to drop, and how to take the next
//     lookup's index. Codes longer than the root table's index go through a
//     subtable.
//   * A fast loop runs while at least kFastInMargin input bytes and
//     kFastOutMargin output bytes remain. Its bounds checks are hoisted to the
//     loop head: inside, the bit buffer refills a 64-bit word at a time and
//     matches are copied in whole words that may run a little past their end.
//   * A careful state machine handles everything else: block headers, stored
//     blocks, the dynamic header, and symbols near the ends of the buffers.
//     It takes input one byte at a time, only when it needs bits, and can stop
//     at any point and resume on the next call. That makes the streaming entry
//     point (TInflater::Inflate) and the whole-buffer one share one decoder.
//   * The decoder writes into one contiguous buffer that also holds the
//     history matches refer to, so every match is a plain copy within it.
//     The whole-buffer path decodes straight into the caller's output.
//     Streaming decodes into its own history buffer (the last 32 KiB, or
//     64 KiB for Deflate64, plus room for new output), copies what it decoded
//     to the caller and slides the history down when the room runs out. That
//     costs one extra copy of the output but keeps matches that reach into
//     earlier calls' output on the fast path.
#include "archive/Inflate.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace qs {
namespace {

// ---------------------------------------------------------------------------
// Packed table entries
//
// Every entry holds in bits 0-7 the number of bits to drop for it: its code
// length at this table level plus its extra bits (for a subtable pointer:
// the root table's index bits). In the literal/length and distance tables,
// bits 8-15 hold the index width of the lookup that follows: the
// literal/length root after a literal or a distance, the distance root after
// a length, the subtable's index bits for a subtable pointer. Bits 0-15 are
// then the operand of a bit-field extract that yields the next table index
// straight from the bit buffer, one step shorter than a shift and a mask.
//
// Literal/length table (32 bits):
//   bits 16-23  the literal's byte, or the length base minus 3
//   bits 16-27  for a subtable pointer: the subtable's offset past the root
//   bits 24-27  code length at this table level (literals and lengths)
//   bit  28     end of block (always with bit 30)
//   bit  29     subtable pointer (always with bit 30)
//   bit  30     exceptional: end of block, subtable pointer, or, alone, a code
//               that is not valid
//   bit  31     literal, so that testing for one is a sign test
//
// Distance table (64 bits, for room beside the index width):
//   bits 16-23  code length at this table level: where the extra bits start
//   bits 24-28  the number of extra bits, so that bits 16-31 describe the
//               extra bits' field for the bit-field extract
//   bit  30     subtable pointer (always with bit 31)
//   bit  31     exceptional: a subtable pointer, or, alone, a code that is
//               not valid
//   bits 32-63  the distance base, or the subtable's offset
//
// Code-length table (32 bits; its root covers every code):
//   bits 16-31  the code-length symbol
//
// An entry is built as the symbol's word (value, flags, index width,
// extra-bit count in the low byte) plus its code length in bits 0-7 and in
// its code-length field.
// A length or distance is then
//   base + ((bits & mask(total)) >> code_length)
// read from the bit buffer as it stood before the entry's bits were dropped
// (for a distance, the same as the field of its extra bits).
// ---------------------------------------------------------------------------
constexpr uint32_t kLiteralFlag = 1u << 31;
constexpr uint32_t kLitExceptional = 1u << 30;
constexpr uint32_t kLitSubtable = 1u << 29;
constexpr uint32_t kEndOfBlock = 1u << 28;
constexpr unsigned kLitCodeLenShift = 24;
constexpr uint64_t kDistSubtable = 1u << 30;
constexpr uint64_t kDistExceptional = 1u << 31;
constexpr unsigned kDistCodeLenShift = 16;
// An unused slot of an incomplete code: one bit, then an error.
constexpr uint32_t kLitInvalidEntry = kLitExceptional | 1u;
constexpr uint64_t kDistInvalidEntry = kDistExceptional | 1u;

constexpr unsigned kLitlenRootBits = 11;
constexpr unsigned kDistRootBits = 9;
constexpr unsigned kCodelenRootBits = 7;
constexpr unsigned kMaxCodeLen = 15;
constexpr unsigned kNumLitlenSyms = 288;
constexpr unsigned kNumDistSyms = 32;
constexpr unsigned kNumCodelenSyms = 19;

// Table sizes: the root table plus room for every subtable a code can need.
// Only complete codes have codes longer than the root, so the codes under
// each subtable's prefix form a complete subtree: at least two codes. That
// bounds the subtables to half the symbols, each at most 2^(15 - root)
// entries. (The true maxima are smaller; BuildTable checks the bound anyway,
// so that no code can ever write past the table.)
constexpr size_t TableSize(unsigned num_syms, unsigned root) {
  return (size_t{1} << root) +
         num_syms / 2 * (size_t{1} << (kMaxCodeLen - root));
}
constexpr size_t kLitlenTableSize = TableSize(kNumLitlenSyms, kLitlenRootBits);
constexpr size_t kDistTableSize = TableSize(kNumDistSyms, kDistRootBits);
constexpr size_t kCodelenTableSize = size_t{1} << kCodelenRootBits;
// Literal/length subtable offsets past the root are stored in 12 bits,
// distance ones in 32; subtable index widths are read from 4 bits.
static_assert(kLitlenTableSize - (size_t{1} << kLitlenRootBits) <= 0x1000 &&
              kDistTableSize < 0x10000);
static_assert(kMaxCodeLen - kDistRootBits < 16);

// Fast loop margins. One iteration reads at most three 8-byte words, each
// starting at most 7 bytes past the previous one (3 * 7 + 8 <= 32). It
// writes at most four literals, or three literals and a match, copied in
// words that may run up to kCopySlack - 1 bytes past its end. For Deflate
// the output margin covers all of that, the longest match included, so the
// loop never checks the room left. A Deflate64 match can be 65538 bytes
// long: there the margin covers the literals and the slack, and each match
// is checked against the room left and copied exactly near the end.
constexpr ptrdiff_t kFastInMargin = 32;
constexpr size_t kCopySlack = 64;
constexpr ptrdiff_t kFastOutMargin = 3 + 258 + kCopySlack;
constexpr ptrdiff_t kFastOutMargin64 = 4 + kCopySlack;
static_assert(kInflateInputRoom == size_t{kFastInMargin} &&
              kInflateOutputRoom == size_t{kFastOutMargin});
// Bits a distance needs at most: a 15-bit code and 14 extra bits.
constexpr unsigned kMaxDistBits = 15 + 14;
// Streaming: room for new output in the history buffer beyond the window.
constexpr size_t kHistorySlab = 128 * 1024;

constexpr uint32_t Word(uint32_t value, uint32_t extra) {
  return value << 16 | extra;
}

// The symbol words of one mode. Length codes 286 and 287 are never valid;
// distance codes 30 and 31 only in Deflate64.
struct SymbolWords {
  uint32_t litlen[kNumLitlenSyms];
  uint64_t dist[kNumDistSyms];
  uint32_t codelen[kNumCodelenSyms];
};

constexpr SymbolWords MakeSymbolWords(bool deflate64) {
  constexpr uint16_t kLengthBase[29] = {
      3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                        1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                        4, 4, 4, 4, 5, 5, 5, 5, 0};
  constexpr uint32_t kDistBase[32] = {
      1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
      49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
      2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
  constexpr uint8_t kDistExtra[32] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3, 4,
                                      4,  5,  5,  6,  6,  7,  7,  8,  8,  9, 9,
                                      10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
  SymbolWords w{};
  for (uint32_t s = 0; s < 256; ++s) {
    w.litlen[s] = kLiteralFlag | Word(s, kLitlenRootBits << 8);
  }
  w.litlen[256] = kLitExceptional | kEndOfBlock;
  for (uint32_t s = 257; s < 286; ++s) {
    w.litlen[s] = Word(kLengthBase[s - 257] - 3u,
                       kDistRootBits << 8 | kLengthExtra[s - 257]);
  }
  // Deflate64: the last length code covers 3..65538 with 16 extra bits.
  if (deflate64) w.litlen[285] = Word(0, kDistRootBits << 8 | 16);
  w.litlen[286] = w.litlen[287] = kLitExceptional;
  for (uint32_t s = 0; s < kNumDistSyms; ++s) {
    w.dist[s] = uint64_t{kDistBase[s]} << 32 | uint32_t{kDistExtra[s]} << 24 |
                kLitlenRootBits << 8 | kDistExtra[s];
  }
  if (!deflate64) w.dist[30] = w.dist[31] = kDistExceptional;
  for (uint32_t s = 0; s < kNumCodelenSyms; ++s) w.codelen[s] = Word(s, 0);
  return w;
}

constexpr SymbolWords kDeflateWords = MakeSymbolWords(false);
constexpr SymbolWords kDeflate64Words = MakeSymbolWords(true);

// Order in which the dynamic header lists the code-length code's lengths.
constexpr uint8_t kCodelenOrder[kNumCodelenSyms] = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum class CodeKind { kCodelen, kLitlen, kDist };

// The type of one table's entries.
template <CodeKind kKind>
using EntryOf =
    std::conditional_t<kKind == CodeKind::kDist, uint64_t, uint32_t>;

// A symbol's table entry for a code of `len` bits at this table level.
template <CodeKind kKind>
constexpr EntryOf<kKind> MakeEntry(EntryOf<kKind> word, unsigned len) {
  if constexpr (kKind == CodeKind::kLitlen) {
    return word + len + (len << kLitCodeLenShift);
  } else if constexpr (kKind == CodeKind::kDist) {
    return word + len + (uint64_t{len} << kDistCodeLenShift);
  } else {
    return word + len;
  }
}

// The entry of a subtable pointer.
template <CodeKind kKind>
constexpr EntryOf<kKind> SubtablePointer(size_t offset, size_t root_size,
                                         unsigned bits, unsigned root) {
  if constexpr (kKind == CodeKind::kLitlen) {
    // The offset past the root table, which fits in 12 bits.
    return kLitExceptional | kLitSubtable |
           static_cast<uint32_t>(offset - root_size) << 16 | bits << 8 | root;
  } else if constexpr (kKind == CodeKind::kCodelen) {
    return 0;  // the code-length code's root covers its longest codes
  } else {
    return kDistExceptional | kDistSubtable | uint64_t{offset} << 32 |
           bits << 8 | root;
  }
}

// Adds one to a code of `len` bits held bit-reversed: the carry runs from the
// code's last bit, which is the reversed value's top bit, downwards.
constexpr uint32_t NextReversed(uint32_t reversed, unsigned len) {
  uint32_t bit = 1u << (len - 1);
  while (reversed & bit) {
    reversed ^= bit;
    bit >>= 1;
  }
  return reversed | bit;
}

// Builds the decode table of a canonical Huffman code from its code lengths.
// Returns false for an over-subscribed code and for an incomplete one, except
// for the two incomplete forms a valid stream may carry in its literal/length
// and distance codes: no codes at all (a block without matches) and a single
// one-bit code. Their unused slots decode as invalid.
//
// The stream sends a code's most significant bit first and the bit buffer
// takes bits from the bottom, so tables are indexed by the reversed code;
// the codes are generated in canonical order directly in reversed form.
template <CodeKind kKind>
constexpr bool BuildTable(EntryOf<kKind>* table, size_t capacity,
                          const uint8_t* lens, unsigned num_syms,
                          const EntryOf<kKind>* words, unsigned root) {
  // Counted in four interleaved histograms: a run of equal lengths would
  // otherwise chain every increment to the store before it, which costs
  // more than the rest of the build for the small blocks of small entries.
  unsigned partial[4][kMaxCodeLen + 1] = {};
  unsigned i = 0;
  for (; i + 4 <= num_syms; i += 4) {
    ++partial[0][lens[i]];
    ++partial[1][lens[i + 1]];
    ++partial[2][lens[i + 2]];
    ++partial[3][lens[i + 3]];
  }
  for (; i < num_syms; ++i) ++partial[0][lens[i]];
  unsigned count[kMaxCodeLen + 1] = {};
  for (unsigned len = 1; len <= kMaxCodeLen; ++len)
    count[len] =
        partial[0][len] + partial[1][len] + partial[2][len] + partial[3][len];
  unsigned max_len = kMaxCodeLen;
  while (max_len > 0 && count[max_len] == 0) --max_len;
  int left = 1;  // unused code space, in units of the current length
  for (unsigned len = 1; len <= kMaxCodeLen; ++len) {
    left = (left << 1) - static_cast<int>(count[len]);
    if (left < 0) return false;  // over-subscribed
  }
  if (left > 0 && (kKind == CodeKind::kCodelen || max_len > 1)) return false;

  // Symbols sorted by code length, then by value: canonical code order.
  unsigned offset[kMaxCodeLen + 2] = {};
  for (unsigned len = 1; len <= kMaxCodeLen; ++len) {
    offset[len + 1] = offset[len] + count[len];
  }
  uint16_t sorted[kNumLitlenSyms] = {};
  for (unsigned s = 0; s < num_syms; ++s) {
    if (lens[s] != 0) sorted[offset[lens[s]]++] = static_cast<uint16_t>(s);
  }

  // Codes up to the root length: the table is built for 1-bit indexes, then
  // doubled by copying itself before each next length (a code's slots repeat
  // every 2^len entries) and the codes of that length are stored once each.
  // The first slot starts out invalid, so whatever an incomplete code leaves
  // unused stays invalid.
  uint32_t reversed = 0;  // the next code, bit-reversed
  unsigned index = 0;
  if constexpr (kKind == CodeKind::kLitlen) {
    table[0] = kLitInvalidEntry;
  } else if constexpr (kKind == CodeKind::kDist) {
    table[0] = kDistInvalidEntry;
  } else {
    table[0] = 0;  // never looked up: a code-length code must be complete
  }
  size_t filled = 1;
  for (unsigned len = 1; len <= root; ++len) {
    std::copy(table, table + filled, table + filled);
    filled <<= 1;
    for (unsigned k = 0; k < count[len]; ++k) {
      table[reversed] = MakeEntry<kKind>(words[sorted[index++]], len);
      reversed = NextReversed(reversed, len);
    }
  }

  // Longer codes go to subtables, one per root-length prefix.
  const size_t root_size = filled;
  unsigned remaining[kMaxCodeLen + 1] = {};
  std::copy(count, count + kMaxCodeLen + 1, remaining);
  size_t next_free = root_size;
  uint32_t current_prefix = ~0u;
  size_t sub_offset = 0;
  unsigned sub_bits = 0;
  for (unsigned len = root + 1; len <= max_len; ++len) {
    for (unsigned k = 0; k < count[len]; ++k) {
      const unsigned sym = sorted[index++];
      const uint32_t prefix = reversed & static_cast<uint32_t>(root_size - 1);
      if (prefix != current_prefix) {
        // A new subtable, wide enough for every code left that starts with
        // this prefix: grow it while the codes still to place overflow it.
        current_prefix = prefix;
        unsigned bits = len - root;
        int room = 1 << bits;
        while (bits + root < max_len) {
          room -= static_cast<int>(remaining[bits + root]);
          if (room <= 0) break;
          ++bits;
          room <<= 1;
        }
        if (next_free + (size_t{1} << bits) > capacity) return false;
        sub_offset = next_free;
        sub_bits = bits;
        next_free += size_t{1} << bits;
        table[prefix] =
            SubtablePointer<kKind>(sub_offset, root_size, bits, root);
      }
      const unsigned sub_len = len - root;
      const EntryOf<kKind> entry = MakeEntry<kKind>(words[sym], sub_len);
      for (size_t i = reversed >> root; i < (size_t{1} << sub_bits);
           i += size_t{1} << sub_len) {
        table[sub_offset + i] = entry;
      }
      --remaining[len];
      reversed = NextReversed(reversed, len);
    }
  }
  return true;
}

// The fixed codes' tables, built at compile time for both modes.
struct FixedTables {
  uint32_t litlen[kLitlenTableSize];
  uint64_t dist[kDistTableSize];
};

constexpr FixedTables MakeFixedTables(bool deflate64) {
  FixedTables t{};
  uint8_t lens[kNumLitlenSyms + kNumDistSyms] = {};
  for (unsigned s = 0; s < 144; ++s) lens[s] = 8;
  for (unsigned s = 144; s < 256; ++s) lens[s] = 9;
  for (unsigned s = 256; s < 280; ++s) lens[s] = 7;
  for (unsigned s = 280; s < 288; ++s) lens[s] = 8;
  for (unsigned s = 288; s < 320; ++s) lens[s] = 5;
  const SymbolWords& words = deflate64 ? kDeflate64Words : kDeflateWords;
  // The fixed codes are complete, so these cannot fail.
  BuildTable<CodeKind::kLitlen>(t.litlen, kLitlenTableSize, lens,
                                kNumLitlenSyms, words.litlen, kLitlenRootBits);
  BuildTable<CodeKind::kDist>(t.dist, kDistTableSize, lens + kNumLitlenSyms,
                              kNumDistSyms, words.dist, kDistRootBits);
  return t;
}

constexpr FixedTables kFixedDeflate = MakeFixedTables(false);
constexpr FixedTables kFixedDeflate64 = MakeFixedTables(true);

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) {
    v = __builtin_bswap64(v);
  }
  return v;
}

inline uint64_t LowMask64(unsigned n) { return (uint64_t{1} << n) - 1; }

// The bit field of `bits` that starts at bit (control & 0xFF) and is
// ((control >> 8) & 0xFF) bits wide (both under 64). The x86 bit-field
// extract does that in one step; it is used where the processor has it
// (kVariant 1).
template <int kVariant>
[[gnu::always_inline]] inline uint64_t BitField(uint64_t bits,
                                                uint64_t control) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if constexpr (kVariant == 1) {
    uint64_t field;
    asm("bextr %2, %1, %0" : "=r"(field) : "r"(bits), "r"(control));
    return field;
  }
#endif
  return (bits >> (control & 63)) & LowMask64((control >> 8) & 63);
}

// The low (n & 0xFF) bits of `bits` (n under 64), in one step where the
// processor has the instruction for it (kVariant 1).
template <int kVariant>
[[gnu::always_inline]] inline uint64_t LowBits(uint64_t bits, uint64_t n) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if constexpr (kVariant == 1) {
    uint64_t low;
    asm("bzhi %2, %1, %0" : "=r"(low) : "r"(bits), "r"(n));
    return low;
  }
#endif
  return bits & LowMask64(n & 63);
}

// Length of a length entry, from the bit buffer as it stood before the
// entry's bits were dropped. Bits 28-31 of such an entry are zero, so its top
// byte is the code length.
template <int kVariant>
[[gnu::always_inline]] inline uint32_t LengthValue(uint32_t entry,
                                                   uint64_t bits) {
  return 3 + ((entry >> 16) & 0xFF) +
         static_cast<uint32_t>(LowBits<kVariant>(bits, entry) >>
                               (entry >> kLitCodeLenShift));
}

// Distance of a distance entry, likewise: its extra bits are the field that
// bits 16-31 of the entry describe.
template <int kVariant>
[[gnu::always_inline]] inline uint32_t DistValue(uint64_t entry,
                                                 uint64_t bits) {
  return static_cast<uint32_t>((entry >> 32) +
                               BitField<kVariant>(bits, entry >> 16));
}

// The next table index from the bit buffer as it stood before the entry's
// bits were dropped: the entry's index width of bits, past the entry's own.
template <int kVariant>
[[gnu::always_inline]] inline uint64_t NextIndex(uint64_t bits,
                                                 uint64_t entry) {
  return BitField<kVariant>(bits, entry);
}

// Keeps the compiler from moving the computation of `value` past this point
// (into the branch that uses it).
[[gnu::always_inline]] inline void KeepHere(uint64_t& value) {
#if defined(__GNUC__) || defined(__clang__)
  asm("" : "+r"(value));
#else
  (void)value;
#endif
}

// Careful-path lookup of the next symbol with only the bits held: sets the
// entry (resolved through its subtable) and the root bits before it, and
// returns whether the bits held cover the code and its extra bits. Bits
// above the count are zero, so a short lookup may find a wrong entry, but
// then one whose code is longer than the bits held.
template <CodeKind kKind>
inline bool LookUp(const EntryOf<kKind>* table, unsigned root_bits,
                   uint64_t bitbuf, unsigned bitcnt, EntryOf<kKind>& entry,
                   unsigned& pre) {
  constexpr bool kLitlen = kKind == CodeKind::kLitlen;
  entry = table[bitbuf & LowMask64(root_bits)];
  pre = 0;
  if (entry & (kLitlen ? kLitSubtable : kDistSubtable)) {
    pre = entry & 0xFF;
    if (pre > bitcnt) return false;
    const size_t offset =
        kLitlen ? (size_t{1} << root_bits) + ((entry >> 16) & 0xFFF)
                : static_cast<size_t>(entry >> 32);
    entry = table[offset + ((bitbuf >> pre) & LowMask64((entry >> 8) & 0xF))];
  }
  return pre + (entry & 0xFF) <= bitcnt;
}

enum class Mode : uint8_t {
  kBlockHeader,   // 3 bits: last-block flag, block type
  kStoredHeader,  // LEN and NLEN at the next byte boundary
  kStoredCopy,    // stored bytes
  kTableCounts,   // HLIT, HDIST, HCLEN
  kCodelenLens,   // 3-bit lengths of the code-length code
  kCodeLens,      // literal/length and distance code lengths
  kCodes,         // compressed data: literal, length or end of block
  kDist,          // a length was read; its distance follows
  kCopy,          // a match being copied
  kDone,          // the last block ended
  kBad,           // bad data; sticky until reset
};

// kPause: the output reached the cursor's pause point (see Cursor).
enum class Stop { kEnd, kNeedInput, kNeedOutput, kPause, kError };

struct Cursor {
  const uint8_t* in;
  const uint8_t* in_end;
  uint8_t* out_begin;  // start of the history; no distance may reach before
  uint8_t* out;
  uint8_t* out_end;
  // Where to stop for the caller without being out of room: the decoder
  // stops at the first symbol boundary at or past it, which is at most one
  // match and three literals past it. Unlike out_end it does not make the
  // fast loop hand its last symbols to the careful path. At out_end, no
  // pause.
  uint8_t* out_pause;
};

}  // namespace

struct TInflateState {
  bool deflate64 = false;
  Mode mode = Mode::kBlockHeader;
  bool last_block = false;

  // Bits not yet used, first bit at the bottom. Bits above bitcnt are zero
  // between calls (inside the fast loop they are the next input bits).
  uint64_t bitbuf = 0;
  unsigned bitcnt = 0;

  uint32_t stored_left = 0;
  unsigned nlen = 0, ndist = 0, ncodelen = 0, have = 0;
  uint32_t copy_len = 0, copy_dist = 0;
  uint64_t total_in = 0, total_out = 0;

  // Streaming only: history and new output. Holds at least the last
  // WindowSize() bytes of output (or all of it) before hist_pos.
  std::unique_ptr<uint8_t[]> hist;
  size_t hist_size = 0, hist_pos = 0;

  uint8_t lens[kNumLitlenSyms + kNumDistSyms];
  uint8_t codelen_lens[kNumCodelenSyms];
  uint32_t codelen_table[kCodelenTableSize];
  uint32_t litlen_table[kLitlenTableSize];
  uint64_t dist_table[kDistTableSize];
  // The current block's tables: the two above, or the fixed ones.
  const uint32_t* litlen = nullptr;
  const uint64_t* dist = nullptr;

  const SymbolWords& Words() const {
    return deflate64 ? kDeflate64Words : kDeflateWords;
  }

  void Restart() {
    mode = Mode::kBlockHeader;
    last_block = false;
    bitbuf = 0;
    bitcnt = 0;
    stored_left = 0;
    nlen = ndist = ncodelen = have = 0;
    copy_len = copy_dist = 0;
    total_in = total_out = 0;
    hist_pos = 0;
  }

  size_t WindowSize() const { return deflate64 ? 65536 : 32768; }
};

namespace {

// Copies n bytes of a match exactly (nothing written past out + n). The
// caller has checked that dist reaches no further back than the history.
void CopyMatch(uint8_t*& out, size_t n, size_t dist) {
  // The match repeats the history with period dist. Copy in chunks
  // that never overlap their source; the chunk may double each time since
  // any multiple of dist is as good a distance.
  size_t span = dist;
  while (n > 0) {
    const size_t k = std::min(n, span);
    std::memcpy(out, out - span, k);
    out += k;
    n -= k;
    span += k;
  }
}

// Copies a match of `length` bytes from `dist` bytes back (dist at least 1,
// reaching no further back than the history) in whole words, running up to
// kCopySlack - 1 bytes past its end.
[[gnu::always_inline]] inline void CopyWords(uint8_t*& out, size_t length,
                                             size_t dist) {
  const uint8_t* src = out - dist;
  uint8_t* const end = out + length;
  if (dist >= 16) {
    // Each 16-byte load starts at least 16 bytes back, so it
    // reads only bytes already stored, the previous store's
    // included when the distance is under 64. Most matches end
    // within the first 16 bytes (nearly all of them in text and
    // in executables at level 1): one copy, and no second load
    // that at a distance under 32 would read part of the store
    // just made, which the processor cannot forward and waits
    // for. Longer ones go on 64 bytes a step past the first 32, so
    // that a 258-byte match takes four turns of the loop and its
    // end is easier to predict.
    std::memcpy(out, src, 16);
    if (length > 16) {
      std::memcpy(out + 16, src + 16, 16);
      if (length > 32) {
        out += 32;
        src += 32;
        do {
          std::memcpy(out, src, 16);
          std::memcpy(out + 16, src + 16, 16);
          std::memcpy(out + 32, src + 32, 16);
          std::memcpy(out + 48, src + 48, 16);
          out += 64;
          src += 64;
        } while (out < end);
      }
    }
  } else if (dist >= 8) {
    // Two words a step; as above, each load reaches only bytes
    // already stored.
    do {
      std::memcpy(out, src, 8);
      std::memcpy(out + 8, src + 8, 8);
      out += 16;
      src += 16;
    } while (out < end);
  } else if (dist == 1) {
    // A run of one byte: 32 copies of it a step.
    const uint64_t v = *src * 0x0101010101010101ull;
    const uint64_t run[4] = {v, v, v, v};
    do {
      std::memcpy(out, run, 32);
      out += 32;
    } while (out < end);
  } else {
    // Period 2 to 7: each 8-byte word holds `dist` good bytes (the
    // rest were not written yet when loaded), so step by dist.
    do {
      uint64_t v;
      std::memcpy(&v, src, 8);
      std::memcpy(out, &v, 8);
      out += dist;
      src += dist;
    } while (out < end);
  }
  out = end;
}

// Whether the fast loop copies matches of up to 16 bytes with a byte
// shuffle: in the BMI2 decoder on x86-64, which runs only where SSSE3 is
// there too.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(QS_INFLATE_GENERIC_ONLY)
template <int kVariant>
constexpr bool kPeriodShuffle = kVariant == 1;

// Shuffle controls that repeat the first d bytes of 16: entry d (1 to 15)
// picks byte i % d for byte i; entry 16 picks every byte as it is.
struct PeriodMasks {
  alignas(16) uint8_t mask[17][16];
};
constexpr PeriodMasks MakePeriodMasks() {
  PeriodMasks m{};
  for (unsigned d = 1; d <= 16; ++d) {
    for (unsigned i = 0; i < 16; ++i)
      m.mask[d][i] = static_cast<uint8_t>(i % d);
  }
  return m;
}
constexpr PeriodMasks kPeriodMasks = MakePeriodMasks();

// The first 16 bytes of a match at distance `dist` (at least 1, reaching no
// further back than the history): 16 bytes loaded from `dist` back hold the
// `dist` bytes that repeat, when under 16, followed by bytes not yet written,
// which the shuffle leaves out.
[[gnu::always_inline]] inline void CopyUpTo16(uint8_t* out, size_t dist) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out - dist));
  const __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(
      kPeriodMasks.mask[std::min<size_t>(dist, 16)]));
  // SSSE3's byte shuffle, written out so that the generic decoder, built
  // for any x86-64, needs no wider target (only the BMI2 decoder runs it).
  asm("pshufb %1, %0" : "+x"(v) : "xm"(m));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
}
#else
template <int kVariant>
constexpr bool kPeriodShuffle = false;
inline void CopyUpTo16(uint8_t*, size_t) {}
#endif

// Runs the decoder until the stream ends, an error is found, it needs more
// input or output space, or the output reaches the pause point. Updates the
// cursor and the state.
// Instantiated below for any x86-64 and compiled for BMI2, whose shifts take
// the count in any register and need no flags; each for Deflate and for
// Deflate64.
template <int kVariant, bool kDeflate64>
[[gnu::always_inline]] inline Stop RunBody(TInflateState& s, Cursor& c) {
  const uint8_t* const in_begin = c.in;
  const uint8_t* in = c.in;
  const uint8_t* const in_end = c.in_end;
  uint8_t* const out_begin = c.out_begin;
  uint8_t* out = c.out;
  uint8_t* const out_end = c.out_end;
  uint8_t* const out_pause = c.out_pause;
  uint64_t bitbuf = s.bitbuf;
  unsigned bitcnt = s.bitcnt;
  Stop stop = Stop::kError;

// Careful-path bit access: take one input byte, or stop for more input.
#define QS_PULL()                        \
  do {                                   \
    if (in == in_end) {                  \
      stop = Stop::kNeedInput;           \
      goto suspend;                      \
    }                                    \
    bitbuf |= uint64_t{*in++} << bitcnt; \
    bitcnt += 8;                         \
  } while (0)
#define QS_NEED(n)                  \
  do {                              \
    while (bitcnt < (n)) QS_PULL(); \
  } while (0)
#define QS_BITS(n) (static_cast<uint32_t>(bitbuf) & ((1u << (n)) - 1))
#define QS_DROP(n)  \
  do {              \
    bitbuf >>= (n); \
    bitcnt -= (n);  \
  } while (0)
// Fast-loop bit access. The count is only exact in its low byte there:
// dropping subtracts a whole table entry, whose low byte is the number of
// bits, which saves extracting that byte on every symbol; the true count
// never exceeds 63, so the low 6 bits are the count. The refill loads 8
// bytes above the bits held and advances by the whole bytes that fit,
// leaving 56 to 63 bits; the bits above the count then hold the next input
// bits, so OR-ing the same bytes in again later is harmless.
#define QS_FDROP(entry)                     \
  do {                                      \
    bitbuf >>= (entry)&63;                  \
    bitcnt -= static_cast<unsigned>(entry); \
  } while (0)
#define QS_REFILL()                        \
  do {                                     \
    bitbuf |= Load64(in) << (bitcnt & 63); \
    in += 7 - ((bitcnt >> 3) & 7);         \
    bitcnt |= 56;                          \
  } while (0)
// A literal in the fast loop, `next` being the index its entry gives: its
// byte out, the next entry looked up, that entry's own next index taken, and
// the distance entry that index finds fetched ahead (see below).
#define QS_LITERAL()                            \
  do {                                          \
    QS_FDROP(entry);                            \
    *out++ = static_cast<uint8_t>(entry >> 16); \
    entry = litlen[next];                       \
    next = NextIndex<kVariant>(bitbuf, entry);  \
    dentry = dists[next & kDistMask];           \
    KeepHere(dentry);                           \
  } while (0)

  for (;;) {
    // The pause point is checked where output is made, between symbols.
    if (out >= out_pause && out != out_end &&
        (s.mode == Mode::kCodes || s.mode == Mode::kStoredCopy ||
         s.mode == Mode::kCopy)) {
      stop = Stop::kPause;
      goto suspend;
    }
    switch (s.mode) {
      case Mode::kBlockHeader: {
        QS_NEED(3);
        s.last_block = (bitbuf & 1) != 0;
        const unsigned type = (bitbuf >> 1) & 3;
        QS_DROP(3);
        if (type == 0) {
          QS_DROP(bitcnt & 7);  // stored data starts at a byte boundary
          s.mode = Mode::kStoredHeader;
        } else if (type == 1) {
          const FixedTables& fixed =
              s.deflate64 ? kFixedDeflate64 : kFixedDeflate;
          s.litlen = fixed.litlen;
          s.dist = fixed.dist;
          s.mode = Mode::kCodes;
        } else if (type == 2) {
          s.mode = Mode::kTableCounts;
        } else {
          goto bad;  // type 3 is reserved
        }
        break;
      }

      case Mode::kStoredHeader: {
        QS_NEED(32);
        const uint32_t len = QS_BITS(16);
        const uint32_t nlen = static_cast<uint32_t>(bitbuf >> 16) & 0xFFFF;
        if (len != (~nlen & 0xFFFF)) goto bad;
        QS_DROP(32);
        s.stored_left = len;
        s.mode = Mode::kStoredCopy;
        break;
      }

      case Mode::kStoredCopy: {
        // Whole bytes already in the bit buffer come first.
        while (s.stored_left > 0 && bitcnt >= 8) {
          if (out == out_end) {
            stop = Stop::kNeedOutput;
            goto suspend;
          }
          *out++ = static_cast<uint8_t>(bitbuf);
          QS_DROP(8);
          --s.stored_left;
        }
        uint8_t* const soft_end = out < out_pause ? out_pause : out_end;
        const size_t n =
            std::min<size_t>({s.stored_left, static_cast<size_t>(in_end - in),
                              static_cast<size_t>(soft_end - out)});
        if (n > 0) {
          std::memcpy(out, in, n);
          in += n;
          out += n;
          s.stored_left -= static_cast<uint32_t>(n);
        }
        if (s.stored_left > 0) {
          stop = out == out_end     ? Stop::kNeedOutput
                 : out >= out_pause ? Stop::kPause
                                    : Stop::kNeedInput;
          goto suspend;
        }
        s.mode = s.last_block ? Mode::kDone : Mode::kBlockHeader;
        break;
      }

      case Mode::kTableCounts: {
        QS_NEED(14);
        s.nlen = QS_BITS(5) + 257;
        s.ndist = (QS_BITS(10) >> 5) + 1;
        s.ncodelen = (QS_BITS(14) >> 10) + 4;
        QS_DROP(14);
        // Plain deflate has 286 length and 30 distance codes at most;
        // Deflate64 may declare all 288 and 32.
        if (!s.deflate64 && (s.nlen > 286 || s.ndist > 30)) goto bad;
        s.have = 0;
        s.mode = Mode::kCodelenLens;
        break;
      }

      case Mode::kCodelenLens: {
        while (s.have < s.ncodelen) {
          QS_NEED(3);
          s.codelen_lens[kCodelenOrder[s.have++]] =
              static_cast<uint8_t>(QS_BITS(3));
          QS_DROP(3);
        }
        while (s.have < kNumCodelenSyms) {
          s.codelen_lens[kCodelenOrder[s.have++]] = 0;
        }
        if (!BuildTable<CodeKind::kCodelen>(
                s.codelen_table, kCodelenTableSize, s.codelen_lens,
                kNumCodelenSyms, s.Words().codelen, kCodelenRootBits)) {
          goto bad;
        }
        s.have = 0;
        s.mode = Mode::kCodeLens;
        break;
      }

      case Mode::kCodeLens: {
        const unsigned total = s.nlen + s.ndist;
        while (s.have < total) {
          // A whole word at a time while the input lasts (a symbol and its
          // extra bits take at most 14 bits), rather than byte by byte.
          if (bitcnt < 14 && in_end - in >= 8) {
            bitbuf |= Load64(in) << bitcnt;
            in += 7 - ((bitcnt >> 3) & 7);
            bitcnt |= 56;
            bitbuf &= LowMask64(bitcnt);
          }
          uint32_t entry;
          for (;;) {
            entry = s.codelen_table[QS_BITS(kCodelenRootBits)];
            if ((entry & 0xFF) <= bitcnt) break;
            QS_PULL();
          }
          const unsigned len = entry & 0xFF;
          const unsigned sym = entry >> 16;
          if (sym < 16) {
            QS_DROP(len);
            s.lens[s.have++] = static_cast<uint8_t>(sym);
            continue;
          }
          // 16: repeat the previous length 3-6 times (2 extra bits);
          // 17: 3-10 zeros (3 bits); 18: 11-138 zeros (7 bits).
          const unsigned extra = sym == 16 ? 2 : sym == 17 ? 3 : 7;
          QS_NEED(len + extra);
          const unsigned x =
              static_cast<unsigned>(bitbuf >> len) & ((1u << extra) - 1);
          uint8_t value = 0;
          unsigned repeat;
          if (sym == 16) {
            if (s.have == 0) goto bad;  // nothing to repeat
            value = s.lens[s.have - 1];
            repeat = 3 + x;
          } else {
            repeat = (sym == 17 ? 3 : 11) + x;
          }
          if (s.have + repeat > total) goto bad;
          QS_DROP(len + extra);
          std::memset(s.lens + s.have, value, repeat);
          s.have += repeat;
        }
        if (s.lens[256] == 0) goto bad;  // no end-of-block code
        if (!BuildTable<CodeKind::kLitlen>(s.litlen_table, kLitlenTableSize,
                                           s.lens, s.nlen, s.Words().litlen,
                                           kLitlenRootBits) ||
            !BuildTable<CodeKind::kDist>(s.dist_table, kDistTableSize,
                                         s.lens + s.nlen, s.ndist,
                                         s.Words().dist, kDistRootBits)) {
          goto bad;
        }
        s.litlen = s.litlen_table;
        s.dist = s.dist_table;
        s.mode = Mode::kCodes;
        break;
      }

      case Mode::kCodes: {
        constexpr ptrdiff_t kOutMargin =
            kDeflate64 ? kFastOutMargin64 : kFastOutMargin;
        if (in_end - in >= kFastInMargin && out_end - out >= kOutMargin) {
          // ---------------- fast loop ----------------
          const uint8_t* const in_limit = in_end - kFastInMargin;
          // The loop runs on past the pause point only to the end of the
          // iteration that reaches it.
          uint8_t* const out_limit = std::min(out_end - kOutMargin, out_pause);
          const uint32_t* const litlen = s.litlen;
          const uint64_t* const dists = s.dist;
          constexpr uint64_t kLitlenMask = (1u << kLitlenRootBits) - 1;
          constexpr uint64_t kDistMask = (1u << kDistRootBits) - 1;
          constexpr size_t kLitlenRootSize = size_t{1} << kLitlenRootBits;
          // Each iteration starts with its first entry already looked up,
          // so the lookup does not wait for the refill. That is sound
          // because a refill fills all 64 bits of the buffer with stream
          // bits and an iteration uses at most 48 of them (4 literals of up
          // to 11 bits, or a 20-bit length and a 28-bit distance; a longer
          // Deflate64 length refills again), leaving the next 11 in place
          // even when the count says fewer. The index an entry gives for the
          // lookup after it is as sound: at most three literals (33 bits)
          // come before a length's 20 bits and the distance root's 9; a
          // Deflate64 length that leaves fewer refills and looks its
          // distance up again.
          QS_REFILL();
          uint32_t entry = litlen[bitbuf & kLitlenMask];
          do {
            QS_REFILL();
            // The index the entry gives, and the distance entry it finds if
            // the entry is a length. That lookup is made before the entry is
            // tested, and kept there, so that when the test goes the wrong
            // way (the processor guessed a literal) the distance entry is
            // already on its way. For a literal it is a harmless read of the
            // distance table's root.
            uint64_t next = NextIndex<kVariant>(bitbuf, entry);
            uint64_t dentry = dists[next & kDistMask];
            KeepHere(dentry);
            if (static_cast<int32_t>(entry) < 0) {
              // Up to four literals per refill: root-table codes take at
              // most 11 bits each, and 56 bits are there. (As a short loop
              // this measured faster than with the steps written out.)
              int more = 3;
              do {
                QS_LITERAL();
              } while (static_cast<int32_t>(entry) < 0 && --more > 0);
              if (static_cast<int32_t>(entry) < 0) {
                QS_FDROP(entry);
                *out++ = static_cast<uint8_t>(entry >> 16);
                entry = litlen[next];
                continue;
              }
              // The entry was looked up before this refill; that is fine,
              // since the bits above the count already were the next bits.
              QS_REFILL();
            }
            if (entry & kLitExceptional) {
              if (entry & kLitSubtable) {
                QS_FDROP(entry);  // the root bits
                entry =
                    litlen[kLitlenRootSize + ((entry >> 16) & 0xFFF) + next];
                next = NextIndex<kVariant>(bitbuf, entry);
                if (static_cast<int32_t>(entry) < 0) {
                  QS_LITERAL();
                  continue;
                }
                dentry = dists[next & kDistMask];
              }
              if (entry & kLitExceptional) {
                if (!(entry & kEndOfBlock)) goto bad_fast;
                QS_FDROP(entry);
                s.mode = s.last_block ? Mode::kDone : Mode::kBlockHeader;
                break;
              }
            }
            // A length, then its distance.
            const uint32_t length = LengthValue<kVariant>(entry, bitbuf);
            QS_FDROP(entry);
            // Only a Deflate64 length can leave too few bits for a distance
            // (a Deflate one leaves at least 56 - 20); the check is compiled
            // out of the Deflate decoder.
            if (kDeflate64 && (bitcnt & 0xFF) < kMaxDistBits) {
              QS_REFILL();
              dentry = dists[bitbuf & kDistMask];
            }
            if (dentry & kDistExceptional) {
              if (!(dentry & kDistSubtable)) goto bad_fast;
              const uint64_t sub = NextIndex<kVariant>(bitbuf, dentry);
              QS_FDROP(dentry);  // the root bits
              dentry = dists[(dentry >> 32) + sub];
              if (dentry & kDistExceptional) goto bad_fast;
            }
            const uint32_t dist = DistValue<kVariant>(dentry, bitbuf);
            next = NextIndex<kVariant>(bitbuf, dentry);
            QS_FDROP(dentry);
            entry = litlen[next];  // the next iteration's
            const size_t pos = static_cast<size_t>(out - out_begin);
            // A distance may not reach before the start of the data.
            if (dist > pos) goto bad_fast;
            const size_t room = static_cast<size_t>(out_end - out);
            if (kDeflate64 && length + kCopySlack > room) [[unlikely]] {
              // Near the end of the output: copy exactly what fits.
              if (length > room) {
                s.copy_len = length;  // finish it in the careful path
                s.copy_dist = dist;
                s.mode = Mode::kCopy;
                break;
              }
              CopyMatch(out, length, dist);
              continue;
            }
            if constexpr (kPeriodShuffle<kVariant>) {
              // Up to 16 bytes (nearly every match in executables at level
              // 1): one shuffled copy whatever the distance, so that
              // neither the distance nor the length is a branch.
              if (length <= 16) {
                CopyUpTo16(out, dist);
                out += length;
              } else {
                CopyWords(out, length, dist);
              }
            } else {
              CopyWords(out, length, dist);
            }
          } while (in < in_limit && out < out_limit);
          bitcnt &= 0xFF;
          bitbuf &= LowMask64(bitcnt);
          // Past the pause point, the check above stops the decoder.
          break;
        }

        // ---------------- careful path: one symbol ----------------
        uint32_t entry;
        unsigned pre;  // root bits before a subtable entry
        while (!LookUp<CodeKind::kLitlen>(s.litlen, kLitlenRootBits, bitbuf,
                                          bitcnt, entry, pre)) {
          QS_PULL();
        }
        if (static_cast<int32_t>(entry) < 0) {
          if (out == out_end) {
            stop = Stop::kNeedOutput;
            goto suspend;
          }
          QS_DROP(pre + (entry & 0xFF));
          *out++ = static_cast<uint8_t>(entry >> 16);
          break;
        }
        if (entry & kLitExceptional) {
          if (!(entry & kEndOfBlock)) goto bad;
          QS_DROP(pre + (entry & 0xFF));
          s.mode = s.last_block ? Mode::kDone : Mode::kBlockHeader;
          break;
        }
        QS_DROP(pre);
        s.copy_len = LengthValue<kVariant>(entry, bitbuf);
        QS_DROP(entry & 0xFF);
        s.mode = Mode::kDist;
        break;
      }

      case Mode::kDist: {
        uint64_t entry;
        unsigned pre;
        while (!LookUp<CodeKind::kDist>(s.dist, kDistRootBits, bitbuf, bitcnt,
                                        entry, pre)) {
          QS_PULL();
        }
        if (entry & kDistExceptional) goto bad;
        QS_DROP(pre);
        const uint32_t dist = DistValue<kVariant>(entry, bitbuf);
        QS_DROP(entry & 0xFF);
        // A distance may not reach before the start of the data.
        if (dist > static_cast<size_t>(out - out_begin)) goto bad;
        s.copy_dist = dist;
        s.mode = Mode::kCopy;
        break;
      }

      case Mode::kCopy: {
        uint8_t* const soft_end = out < out_pause ? out_pause : out_end;
        const size_t n =
            std::min<size_t>(s.copy_len, static_cast<size_t>(soft_end - out));
        if (n == 0) {
          stop = Stop::kNeedOutput;
          goto suspend;
        }
        CopyMatch(out, n, s.copy_dist);
        s.copy_len -= static_cast<uint32_t>(n);
        if (s.copy_len == 0) s.mode = Mode::kCodes;
        break;
      }

      case Mode::kDone:
        stop = Stop::kEnd;
        goto suspend;

      case Mode::kBad:
        stop = Stop::kError;
        goto suspend;
    }
  }

bad_fast:
  bitcnt &= 0xFF;
  bitbuf &= LowMask64(bitcnt);
bad:
  s.mode = Mode::kBad;
  stop = Stop::kError;

suspend:
  if (stop == Stop::kEnd || stop == Stop::kNeedOutput || stop == Stop::kPause) {
    // Hand back whole bytes the bit buffer holds beyond what was used, so
    // that the input count stops exactly after the bits consumed. Only bytes
    // of this call can be handed back: they are the newest in the buffer.
    const size_t give =
        std::min<size_t>(bitcnt >> 3, static_cast<size_t>(in - in_begin));
    in -= give;
    bitcnt -= static_cast<unsigned>(give * 8);
    bitbuf &= LowMask64(bitcnt);
  }
  s.bitbuf = bitbuf;
  s.bitcnt = bitcnt;
  c.in = in;
  c.out = out;
  return stop;

#undef QS_PULL
#undef QS_NEED
#undef QS_BITS
#undef QS_DROP
#undef QS_FDROP
#undef QS_REFILL
#undef QS_LITERAL
}

Stop RunGeneric(TInflateState& s, Cursor& c) {
  return s.deflate64 ? RunBody<0, true>(s, c) : RunBody<0, false>(s, c);
}

// QS_INFLATE_GENERIC_ONLY builds the generic path alone: the tests build the
// decoder so too, to check the path that processors without BMI take.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(QS_INFLATE_GENERIC_ONLY)
// The decoder's speed depends on where its loops fall in the instruction
// fetch windows: placed anywhere the linker leaves it, a change elsewhere in
// the program moved it and made it up to several percent slower on some
// inputs. Its entry is pinned 16 bytes past a 64-byte boundary (sixteen
// no-ops before it, never run), the fastest of the placements measured.
[[gnu::target("bmi2"), gnu::aligned(64),
  gnu::patchable_function_entry(16, 16)]] Stop
RunBmi2(TInflateState& s, Cursor& c) {
  return s.deflate64 ? RunBody<1, true>(s, c) : RunBody<1, false>(s, c);
}

Stop Run(TInflateState& s, Cursor& c) {
  // The processor's features are read once by the compiler's runtime. Every
  // processor with BMI2 has BMI1's bit-field extract and SSSE3's byte
  // shuffle too, but all three are asked.
  return __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("bmi") &&
                 __builtin_cpu_supports("ssse3")
             ? RunBmi2(s, c)
             : RunGeneric(s, c);
}
#else
Stop Run(TInflateState& s, Cursor& c) { return RunGeneric(s, c); }
#endif

}  // namespace

// Default-initialised: the tables (some 30 KiB) are built before they are
// read, and clearing them first would cost an archive of many small entries
// more than decoding them.
TInflater::TInflater(bool deflate64) : state_(new TInflateState) {
  state_->deflate64 = deflate64;
}

TInflater::~TInflater() = default;
TInflater::TInflater(TInflater&&) noexcept = default;
TInflater& TInflater::operator=(TInflater&&) noexcept = default;

void TInflater::Reset() { state_->Restart(); }

void TInflater::SetDeflate64(bool on) {
  if (state_->deflate64 != on) {
    state_->deflate64 = on;
    state_->hist.reset();  // its size follows the mode
    state_->hist_size = 0;
  }
  state_->Restart();
}

bool TInflater::Deflate64() const { return state_->deflate64; }

uint64_t TInflater::TotalIn() const { return state_->total_in; }
uint64_t TInflater::TotalOut() const { return state_->total_out; }

int TInflater::Inflate(std::span<const uint8_t> in, std::span<uint8_t> out,
                       size_t& consumed, size_t& produced) {
  consumed = 0;
  produced = 0;
  TInflateState& s = *state_;
  if (s.mode == Mode::kBad) return kInflateDataError;
  if (s.mode == Mode::kDone) return kInflateStreamEnd;
  if (!s.hist) {
    const size_t size = s.WindowSize() + kHistorySlab;
    s.hist.reset(new (std::nothrow) uint8_t[size]);
    if (!s.hist) return kInflateMemError;
    s.hist_size = size;
    s.hist_pos = 0;
  }
  const uint8_t* const in_end = in.data() + in.size();
  Stop stop;
  for (;;) {
    const size_t room = out.size() - produced;
    // Slide the history down when the rest of the buffer cannot take what
    // the caller has room for.
    if (room > s.hist_size - s.hist_pos && s.hist_pos > s.WindowSize()) {
      std::memmove(s.hist.get(), s.hist.get() + s.hist_pos - s.WindowSize(),
                   s.WindowSize());
      s.hist_pos = s.WindowSize();
    }
    uint8_t* const start = s.hist.get() + s.hist_pos;
    const size_t n = std::min(room, s.hist_size - s.hist_pos);
    Cursor c{in.data() + consumed,
             in_end,
             s.hist.get(),
             start,
             start + n,
             start + n};
    stop = Run(s, c);
    const size_t made = static_cast<size_t>(c.out - start);
    if (made > 0) std::memcpy(out.data() + produced, start, made);
    s.hist_pos += made;
    produced += made;
    consumed = static_cast<size_t>(c.in - in.data());
    // Stopped only because the history buffer is full: slide and go on.
    if (stop != Stop::kNeedOutput || produced == out.size()) break;
  }
  s.total_in += consumed;
  s.total_out += produced;
  switch (stop) {
    case Stop::kEnd:
      return kInflateStreamEnd;
    case Stop::kError:
      return kInflateDataError;
    case Stop::kNeedInput:
    case Stop::kNeedOutput:
    case Stop::kPause:  // not set without a pause point
      break;
  }
  return consumed > 0 || produced > 0 ? kInflateOk : kInflateBufError;
}

InflateResult InflateBuffer(std::span<const uint8_t> in, std::span<uint8_t> out,
                            bool deflate64) {
  return InflateBuffer(in, out, deflate64, 0, nullptr);
}

InflateResult InflateBuffer(
    std::span<const uint8_t> in, std::span<uint8_t> out, bool deflate64,
    size_t chunk, const std::function<bool(std::span<const uint8_t>)>& sink) {
  // The output buffer holds the whole history. With a sink, the decoder
  // pauses at each chunk boundary (it resumes where it stopped) and the
  // stretch just decoded goes to the sink.
  TInflateState s;
  s.deflate64 = deflate64;
  uint8_t* const end = out.data() + out.size();
  const size_t step = sink && chunk > 0 ? chunk : out.size();
  Cursor c{in.data(),  in.data() + in.size(),
           out.data(), out.data(),
           end,        out.data() + std::min(step, out.size())};
  Stop stop;
  for (;;) {
    uint8_t* const from = c.out;
    stop = Run(s, c);
    if (sink && c.out > from &&
        !sink({from, static_cast<size_t>(c.out - from)}) &&
        (stop == Stop::kPause || stop == Stop::kNeedOutput))
      break;  // stopped by the sink
    if (stop != Stop::kPause) break;
    c.out_pause = c.out + std::min(step, static_cast<size_t>(end - c.out));
  }
  InflateResult r{};
  r.consumed = static_cast<size_t>(c.in - in.data());
  r.produced = static_cast<size_t>(c.out - out.data());
  switch (stop) {
    case Stop::kEnd:
      r.code = kInflateStreamEnd;
      break;
    case Stop::kError:
      r.code = kInflateDataError;
      break;
    case Stop::kNeedInput:
    case Stop::kNeedOutput:
    case Stop::kPause:  // stopped by the sink
      r.code = kInflateBufError;
      break;
  }
  return r;
}

}  // namespace qs
