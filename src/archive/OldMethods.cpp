// Unshrink, unreduce and explode. All three read their packed data as a bit
// stream, least significant bit first, and write through a 32 KiB ring that
// doubles as the output block; everything lives in per-call objects.
#include "archive/OldMethods.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qs {
namespace {

namespace err = old_method_error;

constexpr size_t kBlockSize = 32768;

// ---------------------------------------------------------------------------
// Bit input. Bytes enter the 64-bit buffer at the top of the bits already
// held, so the next bit of the stream is always bit 0. Bits past the end of
// the packed data are never invented: Need() says false instead, and Peek()
// of more bits than are held yields zeros above them, which the callers
// check against Available() before consuming.
class TBitInput {
 public:
  explicit TBitInput(const TReadHook& read) : read_(read), block_(kBlockSize) {}

  // Makes at least `n` (<= 32) bits available; false when the packed data
  // ends first (the bits held so far stay available).
  bool Need(int n) {
    while (count_ < n) {
      if (pos_ == len_ && !Fill()) return false;
      bits_ |= uint64_t{block_[pos_++]} << count_;
      count_ += 8;
    }
    return true;
  }
  uint32_t Peek(int n) const {
    return static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1));
  }
  void Drop(int n) {
    bits_ >>= n;
    count_ -= n;
  }
  bool Read(int n, uint32_t& value) {
    if (!Need(n)) return false;
    value = Peek(n);
    Drop(n);
    return true;
  }
  int Available() const { return count_; }

 private:
  bool Fill() {
    if (ended_) return false;
    const size_t got = read_(std::span<uint8_t>(block_));
    if (got == 0) {
      ended_ = true;  // the hook is not asked again
      return false;
    }
    len_ = std::min(got, block_.size());
    pos_ = 0;
    return true;
  }

  const TReadHook& read_;
  std::vector<uint8_t> block_;
  size_t pos_ = 0;
  size_t len_ = 0;
  uint64_t bits_ = 0;
  int count_ = 0;
  bool ended_ = false;
};

// ---------------------------------------------------------------------------
// Output ring. The ring is larger than every dictionary of the three methods
// (4 KiB for reduce, 8 KiB for implode), so a back reference always finds its
// bytes in the ring, and the ring is handed to the write hook each time it
// fills. It starts cleared: a reference reaching before the first byte can
// only occur before the first wrap and then reads zeros, which is what old
// encoders that emit such references expect.
class TOutput {
 public:
  static constexpr size_t kRingSize = kBlockSize;
  static constexpr size_t kRingMask = kRingSize - 1;
  static_assert((kRingSize & kRingMask) == 0, "ring size is a power of two");

  TOutput(const TWriteHook& write, uint64_t limit)
      : write_(write), limit_(limit), ring_(kRingSize, 0) {}

  // True once the declared size is reached or a write failed: decoding stops.
  bool Done() const { return total_ >= limit_ || failed_; }

  void Put(uint8_t byte) {
    if (total_ >= limit_) return;
    ring_[pos_] = byte;
    ++total_;
    if (++pos_ == kRingSize) FlushRing();
  }

  void Put(std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) Put(b);
  }

  // Copies `length` bytes starting `distance` (1..kRingSize) bytes back.
  void Copy(uint32_t distance, uint32_t length) {
    const uint64_t n = std::min<uint64_t>(length, limit_ - total_);
    size_t from = (pos_ - distance) & kRingMask;
    for (uint64_t i = 0; i < n; ++i) {
      Put(ring_[from]);
      from = (from + 1) & kRingMask;
    }
  }

  // Hands over the bytes still in the ring. Called on every way out, errors
  // included, so that a damaged entry yields what was decoded before the
  // damage; `result` is passed through unless a write failed.
  int Finish(int result) {
    if (!failed_ && pos_ > 0) {
      failed_ = !write_(std::span<const uint8_t>(ring_.data(), pos_));
      pos_ = 0;
    }
    if (failed_) return err::kWrite;
    if (result == 0 && total_ < limit_) return err::kDecompression;
    return result;
  }

 private:
  void FlushRing() {
    pos_ = 0;
    if (!failed_) failed_ = !write_(std::span<const uint8_t>(ring_));
  }

  const TWriteHook& write_;
  const uint64_t limit_;
  uint64_t total_ = 0;
  size_t pos_ = 0;
  bool failed_ = false;
  std::vector<uint8_t> ring_;
};

// ---------------------------------------------------------------------------
// Unshrink: LZW whose code table holds 8192 codes. Codes 0..255 are the
// bytes; 256 introduces a control sub-code (1: widen the codes by one bit,
// 2: partial clear). Each data code after the first defines one new code,
// the previous code's string plus the first byte of this code's string, in
// the lowest free slot above the code defined last (from 257 again after a
// partial clear).
//
// A code holds its prefix by number, and its string is spelt out through the
// prefixes as they stand when the code is sent. That matters around a
// partial clear, as the shrink encoder and unzip read it:
// - The code defined right after a clear extends the code sent before the
//   clear, which the clear may have freed (it was a leaf). The new code then
//   names that slot as its prefix: its string is unknown until the slot is
//   defined again, and then extends that slot's new string. (When it takes
//   the freed slot itself, it is its own prefix and can never be spelt out.)
// - The code about to be defined may be sent (the classic "KwKwK" case): it
//   stands for the previous string plus that string's first byte, which
//   needs the previous code to exist. No other free code may be sent.
// - A partial clear frees the codes up to the one defined last that are not
//   the prefix of another code among them.
class TUnshrinker {
 public:
  TUnshrinker(const TReadHook& read, const TWriteHook& write, uint64_t size)
      : in_(read),
        out_(write, size),
        parent_(kTableSize, kFree),
        value_(kTableSize, 0),
        has_child_(kTableSize, 0),
        stack_(kTableSize + 1) {
    for (int c = 0; c < 256; ++c) {
      parent_[c] = kRoot;
      value_[c] = static_cast<uint8_t>(c);
    }
  }

  int Run() { return out_.Finish(Decode()); }

 private:
  static constexpr int kMinBits = 9;
  static constexpr int kMaxBits = 13;
  static constexpr int kTableSize = 1 << kMaxBits;
  static constexpr uint32_t kControl = 256;
  static constexpr int kFirstFree = 257;
  // parent_ of a byte code, and of a code that is not defined.
  static constexpr int16_t kRoot = -1;
  static constexpr int16_t kFree = -2;

  int Decode() {
    int bits = kMinBits;
    int prev = -1;  // the previous data code; none before the first
    while (!out_.Done()) {
      uint32_t code;
      if (!in_.Read(bits, code)) return err::kDecompression;
      if (code == kControl) {
        uint32_t sub;
        if (!in_.Read(bits, sub)) return err::kDecompression;
        if (sub == 1) {
          if (bits == kMaxBits) return err::kInvalidCode;
          ++bits;
        } else if (sub == 2) {
          PartialClear();
        } else {
          return err::kInvalidCode;
        }
        continue;
      }
      if (prev < 0) {  // the first code stands for one byte
        if (code > 255) return err::kInvalidCode;
        out_.Put(static_cast<uint8_t>(code));
        prev = static_cast<int>(code);
        continue;
      }

      // The slot this code defines: the lowest free one above the code
      // defined last (none when the table is full).
      int fresh = last_ + 1;
      while (fresh < kTableSize && parent_[fresh] != kFree) ++fresh;

      // The string is built backwards, ending at stack_[end - 1].
      size_t end = stack_.size();
      int walk = static_cast<int>(code);
      const bool pending = parent_[code] == kFree;
      if (pending) {
        // Only the code about to be defined may be sent before that.
        if (static_cast<int>(code) != fresh) return err::kInvalidCode;
        --end;  // room for the repeated first byte
        walk = prev;
      }
      size_t start = end;
      while (walk != kRoot) {
        // A free code inside a chain has no string; a chain longer than the
        // table has a loop.
        if (parent_[walk] == kFree || start == 0) return err::kInvalidCode;
        stack_[--start] = value_[walk];
        walk = parent_[walk];
      }
      if (pending) stack_[end++] = stack_[start];
      out_.Put(std::span<const uint8_t>(stack_.data() + start, end - start));

      // Define prev + first byte, even when prev is free (see above). A full
      // table defines nothing.
      if (fresh < kTableSize) {
        parent_[fresh] = static_cast<int16_t>(prev);
        value_[fresh] = stack_[start];
        last_ = fresh;
      }
      prev = static_cast<int>(code);
    }
    return 0;
  }

  // Frees every code up to the one defined last that is not the prefix of
  // another code among them; the code width is kept.
  void PartialClear() {
    std::fill(has_child_.begin(), has_child_.end(), 0);
    for (int c = kFirstFree; c <= last_; ++c) {
      if (parent_[c] >= kFirstFree) has_child_[parent_[c]] = 1;
    }
    for (int c = kFirstFree; c <= last_; ++c) {
      if (!has_child_[c]) parent_[c] = kFree;
    }
    last_ = kFirstFree - 1;
  }

  TBitInput in_;
  TOutput out_;
  std::vector<int16_t> parent_;
  std::vector<uint8_t> value_;
  std::vector<uint8_t> has_child_;
  // The code defined last; the next one goes to the lowest free slot above.
  int last_ = kFirstFree - 1;
  std::vector<uint8_t> stack_;
};

// ---------------------------------------------------------------------------
// Unreduce. The packed data starts with 256 follower sets, for the bytes 255
// down to 0: a 6-bit count (at most 32) and that many 8-bit followers. Then
// every byte is coded relative to the byte decoded before it (0 at the
// start): with an empty set, as 8 plain bits; otherwise a 1 bit and 8 plain
// bits, or a 0 bit and the index of the byte in the set, B(n) bits wide. The
// bytes so decoded are expanded by a run stage keyed on 144 (DLE):
//   144, 0            -> the byte 144
//   144, V[, X], Y    -> copy L + 3 bytes from D back, where with the factor's
//                        mask M = 0xFF >> factor: L = V & M (plus X, present
//                        when V & M == M) and D = (V >> (8 - factor)) * 256
//                        + Y + 1 (at most 4096).
class TUnreducer {
 public:
  TUnreducer(const TReadHook& read, const TWriteHook& write, uint64_t size)
      : in_(read), out_(write, size) {}

  int Run(int factor) { return out_.Finish(Decode(factor)); }

 private:
  static constexpr uint8_t kDle = 144;
  static constexpr uint32_t kMaxFollowers = 32;

  // Width of an index into a set of n (1..32) followers.
  static int IndexBits(uint32_t n) {
    int bits = 1;
    while ((1u << bits) < n) ++bits;
    return bits;
  }

  int Decode(int factor) {
    for (int j = 255; j >= 0; --j) {
      uint32_t n;
      if (!in_.Read(6, n)) return err::kDecompression;
      if (n > kMaxFollowers) return err::kInvalidTree;
      count_[j] = static_cast<uint8_t>(n);
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t follower;
        if (!in_.Read(8, follower)) return err::kDecompression;
        sets_[j][i] = static_cast<uint8_t>(follower);
      }
    }

    const uint32_t mask = 0xFFu >> factor;
    int state = 0;
    uint32_t v = 0;
    uint32_t length = 0;
    uint8_t last = 0;
    while (!out_.Done()) {
      uint32_t c;
      const uint32_t n = count_[last];
      if (n == 0) {
        if (!in_.Read(8, c)) return err::kDecompression;
      } else {
        uint32_t plain;
        if (!in_.Read(1, plain)) return err::kDecompression;
        if (plain) {
          if (!in_.Read(8, c)) return err::kDecompression;
        } else {
          uint32_t index;
          if (!in_.Read(IndexBits(n), index)) return err::kDecompression;
          if (index >= n) return err::kInvalidCode;
          c = sets_[last][index];
        }
      }
      last = static_cast<uint8_t>(c);

      switch (state) {
        case 0:  // plain bytes until DLE
          if (c == kDle) {
            state = 1;
          } else {
            out_.Put(last);
          }
          break;
        case 1:  // after DLE: 0 escapes DLE itself, else a match starts
          if (c == 0) {
            out_.Put(kDle);
            state = 0;
          } else {
            v = c;
            length = c & mask;
            state = length == mask ? 2 : 3;
          }
          break;
        case 2:  // extra length byte
          length += c;
          state = 3;
          break;
        default:  // low byte of the distance; the match is complete
          out_.Copy(((v >> (8 - factor)) << 8) + c + 1, length + 3);
          state = 0;
          break;
      }
    }
    return 0;
  }

  TBitInput in_;
  TOutput out_;
  std::array<uint8_t, 256> count_{};
  std::array<std::array<uint8_t, kMaxFollowers>, 256> sets_{};
};

// ---------------------------------------------------------------------------
// Explode.

// Reverses the low `n` bits of `v`.
uint32_t ReverseBits(uint32_t v, int n) {
  uint32_t r = 0;
  for (int i = 0; i < n; ++i) {
    r = (r << 1) | (v & 1);
    v >>= 1;
  }
  return r;
}

// One Shannon-Fano tree of the implode format. Its code lengths (1..16) are
// sent as a byte count minus one, then bytes of which the low nibble is a
// length minus one and the high nibble the number of consecutive symbols of
// that length, minus one. Codes are given out by sorting the symbols by
// (length, symbol) and walking that order backwards: the last symbol gets
// code 0 and each further one the previous code plus the previous code's
// weight, all codes held left-aligned in 16 bits. The stream holds each code
// most significant bit first, so a decoder reading bits from bit 0 sees it
// reversed.
//
// Decoding: a table of 2^lookup_bits entries indexed by the next bits of the
// stream serves every code up to lookup_bits long; an entry is
// (length << 8) | symbol, 0 where no short code applies. Longer codes are
// found by binary search over their left-aligned intervals.
class TSFTree {
 public:
  // Reads the code-length list of a tree of `count` symbols and builds the
  // decoder. Returns 0, kInvalidTree or kDecompression.
  int Read(TBitInput& in, int count, int lookup_bits) {
    uint32_t bytes;
    if (!in.Read(8, bytes)) return err::kDecompression;
    std::array<uint8_t, 256> length{};
    int filled = 0;
    for (uint32_t i = 0; i <= bytes; ++i) {
      uint32_t b;
      if (!in.Read(8, b)) return err::kDecompression;
      const int run = static_cast<int>(b >> 4) + 1;
      if (filled + run > count) return err::kInvalidTree;
      std::fill_n(length.begin() + filled, run,
                  static_cast<uint8_t>((b & 15) + 1));
      filled += run;
    }
    if (filled != count) return err::kInvalidTree;

    std::array<uint8_t, 256> order;
    for (int s = 0; s < count; ++s) order[s] = static_cast<uint8_t>(s);
    std::stable_sort(
        order.begin(), order.begin() + count,
        [&](uint8_t a, uint8_t b) { return length[a] < length[b]; });

    lookup_bits_ = lookup_bits;
    table_.assign(size_t{1} << lookup_bits, 0);
    long_codes_.clear();
    uint32_t code = 0;
    uint32_t weight = 0;
    for (int i = count - 1; i >= 0; --i) {
      const int sym = order[i];
      const int len = length[sym];
      code += weight;
      weight = uint32_t{1} << (16 - len);
      // A list that is not a prefix code shows as a code that is not aligned
      // to its own weight (it would overlap the previous one) or that runs
      // past 16 bits.
      if ((code & (weight - 1)) != 0 || code + weight > 0x10000) {
        return err::kInvalidTree;
      }
      if (len <= lookup_bits) {
        const uint32_t rev = ReverseBits(code >> (16 - len), len);
        const uint16_t entry = static_cast<uint16_t>((len << 8) | sym);
        for (uint32_t k = rev; k < table_.size(); k += uint32_t{1} << len) {
          table_[k] = entry;
        }
      } else {
        long_codes_.push_back(
            {code, static_cast<uint8_t>(len), static_cast<uint8_t>(sym)});
      }
    }
    // Codes were given out in ascending order, so long_codes_ is sorted.
    return 0;
  }

  // Decodes one symbol. Returns 0, kInvalidCode (bits that match no code of
  // an incomplete tree) or kDecompression (the packed data ended inside it).
  int Decode(TBitInput& in, int& symbol) const {
    in.Need(16);  // as many as there are, up to 16
    const int held = in.Available();
    const uint32_t bits = in.Peek(16);
    int len;
    const uint16_t entry = table_[bits & ((1u << lookup_bits_) - 1)];
    if (entry != 0) {
      len = entry >> 8;
      symbol = entry & 0xFF;
    } else {
      const uint32_t v = ReverseBits(bits, 16);
      auto it = std::upper_bound(
          long_codes_.begin(), long_codes_.end(), v,
          [](uint32_t x, const TLongCode& c) { return x < c.first; });
      if (it == long_codes_.begin() ||
          v >= (it - 1)->first + (uint32_t{1} << (16 - (it - 1)->len))) {
        return held < 16 ? err::kDecompression : err::kInvalidCode;
      }
      --it;
      len = it->len;
      symbol = it->symbol;
    }
    if (len > held) return err::kDecompression;
    in.Drop(len);
    return 0;
  }

 private:
  struct TLongCode {
    uint32_t first;  // left-aligned code
    uint8_t len;
    uint8_t symbol;
  };
  int lookup_bits_ = 0;
  std::vector<uint16_t> table_;
  std::vector<TLongCode> long_codes_;
};

// The imploded data: the trees (literal tree only with flag bit 2, then the
// length and the distance tree), then items introduced by one bit:
//   1: a literal, from the literal tree or as 8 plain bits;
//   0: a match: the distance's low 6 bits (4 KiB dictionary) or 7 bits
//      (8 KiB, flag bit 1) plain, its high 6 bits from the distance tree,
//      distance = value + 1; then the length from the length tree, 63
//      meaning 8 plain bits follow to be added; length += 3 with a literal
//      tree, 2 without.
class TExploder {
 public:
  TExploder(const TReadHook& read, const TWriteHook& write, uint64_t size)
      : in_(read), out_(write, size), size_(size) {}

  int Run(uint16_t flags) { return out_.Finish(Decode(flags)); }

 private:
  // Entries this large get a wider distance lookup: their matches spread
  // over more distance codes.
  static constexpr uint64_t kWideDistanceLookup = 200000;

  int Decode(uint16_t flags) {
    if (size_ == 0) return 0;
    const bool literal_tree = (flags & 4) != 0;
    const int low_bits = (flags & 2) != 0 ? 7 : 6;
    const uint32_t min_match = literal_tree ? 3 : 2;

    int r;
    if (literal_tree && (r = literal_.Read(in_, 256, 9)) != 0) return r;
    if ((r = length_.Read(in_, 64, 7)) != 0) return r;
    if ((r = distance_.Read(in_, 64, size_ > kWideDistanceLookup ? 8 : 7)) !=
        0) {
      return r;
    }

    while (!out_.Done()) {
      uint32_t is_literal;
      if (!in_.Read(1, is_literal)) return err::kDecompression;
      if (is_literal) {
        uint32_t byte;
        if (literal_tree) {
          int sym;
          if ((r = literal_.Decode(in_, sym)) != 0) return r;
          byte = static_cast<uint32_t>(sym);
        } else if (!in_.Read(8, byte)) {
          return err::kDecompression;
        }
        out_.Put(static_cast<uint8_t>(byte));
        continue;
      }
      uint32_t low;
      if (!in_.Read(low_bits, low)) return err::kDecompression;
      int high;
      if ((r = distance_.Decode(in_, high)) != 0) return r;
      int len;
      if ((r = length_.Decode(in_, len)) != 0) return r;
      uint32_t length = static_cast<uint32_t>(len);
      if (length == 63) {
        uint32_t extra;
        if (!in_.Read(8, extra)) return err::kDecompression;
        length += extra;
      }
      out_.Copy(((static_cast<uint32_t>(high) << low_bits) | low) + 1,
                length + min_match);
    }
    return 0;
  }

  TBitInput in_;
  TOutput out_;
  const uint64_t size_;
  TSFTree literal_;
  TSFTree length_;
  TSFTree distance_;
};

}  // namespace

int Unshrink(const TReadHook& read, const TWriteHook& write,
             uint64_t unpacked_size) {
  if (unpacked_size == 0) return 0;
  return TUnshrinker(read, write, unpacked_size).Run();
}

int Unreduce(const TReadHook& read, const TWriteHook& write, int factor,
             uint64_t unpacked_size) {
  if (factor < 1 || factor > 4) return old_method_error::kDecompression;
  if (unpacked_size == 0) return 0;
  return TUnreducer(read, write, unpacked_size).Run(factor);
}

int Explode(const TReadHook& read, const TWriteHook& write,
            uint16_t general_purpose_flags, uint64_t unpacked_size) {
  if (unpacked_size == 0) return 0;
  return TExploder(read, write, unpacked_size).Run(general_purpose_flags);
}

}  // namespace qs
