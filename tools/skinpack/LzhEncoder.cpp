/*
 * Compresses bytes by replacing repeated strings with a length and a distance into a ring of the
 * last N bytes, and codes literals and lengths with an adaptive tree. InsertNode leaves the best
 * match for the string at r in match_length_ and match_position_; Run writes it, then moves the
 * ring on by as many bytes as were coded, dropping old strings and inserting new ones. The model
 * changes after each symbol, so a decoder must repeat the same updates in the same order. Neither
 * the input's length nor an end mark is written, so the caller has to keep the length.
 */
#include "LzhEncoder.h"

#include <cassert>
#include <cstring>
#include <memory>

#include "skin/LzhModel.h"

namespace qs::skinpack {

namespace {

using lzh::F;
using lzh::kPosition;
using lzh::N;
using lzh::R;
using lzh::T;
using lzh::THRESHOLD;
constexpr int NIL = N;  // no node

class BitWriter {
 public:
  // The low `count` bits of `value`, most significant first.
  void Put(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      acc_ = uint8_t(acc_ << 1 | ((value >> i) & 1));
      if (++bits_ == 8) {
        out_.push_back(acc_);
        acc_ = 0;
        bits_ = 0;
      }
    }
  }
  std::vector<uint8_t> Finish() {
    // Fills the last byte with zero bits on the right: a remaining 101 becomes 0xA0.
    if (bits_) out_.push_back(uint8_t(acc_ << (8 - bits_)));
    bits_ = 0;
    acc_ = 0;
    return std::move(out_);
  }

 private:
  std::vector<uint8_t> out_;
  uint8_t acc_ = 0;
  int bits_ = 0;
};

class Encoder {
 public:
  // The span is not copied, so its bytes must outlive Run.
  explicit Encoder(std::span<const uint8_t> input) : input_(input) {}

  std::vector<uint8_t> Run() {
    model_.Start();
    // Entries N + 1 to N + 256 are the roots of 256 trees, one for each first byte. A dad_ of NIL
    // means that the position is in no tree.
    for (int i = N + 1; i <= N + 256; ++i) rson_[i] = NIL;
    for (int i = 0; i < N; ++i) dad_[i] = NIL;
    // s, the next place to write, stays F past r in the ring; the bytes between are the lookahead,
    // of which len are real input.
    int s = 0, r = N - F;
    std::memset(text_, ' ', size_t(r));
    // The copy of the ring's first F - 1 bytes past its end, so that
    // comparisons near the end need no wrap.
    std::memset(text_ + N, ' ', F - 1);
    int len = 0;
    for (int c; len < F && (c = Get()) >= 0; ++len) text_[r + len] = uint8_t(c);
    if (len == 0) return bits_.Finish();
    // Strings of spaces go in first, so that even the opening bytes can match. The one at r comes
    // last because the loop uses its match.
    for (int i = 1; i <= F; ++i) InsertNode(r - i);
    InsertNode(r);
    do {
      // Near the end a match can run into bytes beyond the input: with 3 left, a match of 10 is
      // cut to 3.
      if (match_length_ > len) match_length_ = len;
      if (match_length_ <= THRESHOLD) {
        match_length_ = 1;
        EncodeChar(text_[r]);
      } else {
        // Lengths follow the 256 literals, so the shortest match, THRESHOLD + 1, becomes symbol
        // 256.
        EncodeChar(255 - THRESHOLD + match_length_);
        EncodePosition(match_position_);
      }
      // Kept aside because InsertNode overwrites match_length_.
      const int last = match_length_;
      int i = 0;
      for (int c; i < last && (c = Get()) >= 0; ++i) {
        // The old string leaves its tree before its text changes, as the tree's order rests on
        // that text. The new string at r goes in only after its last byte has been stored.
        DeleteNode(s);
        text_[s] = uint8_t(c);
        if (s < F - 1) text_[s + N] = uint8_t(c);
        s = (s + 1) & (N - 1);
        r = (r + 1) & (N - 1);
        InsertNode(r);
      }
      // With the input used up, the ring still moves on for the rest of the match, and len shrinks
      // to 0.
      while (i++ < last) {
        DeleteNode(s);
        s = (s + 1) & (N - 1);
        r = (r + 1) & (N - 1);
        if (--len) InsertNode(r);
      }
    } while (len > 0);
    return bits_.Finish();
  }

 private:
  int Get() { return at_ < input_.size() ? input_[at_++] : -1; }

  // Inserts the string at r into the tree and finds the longest match
  // among the strings there (the nearest on a tie).
  void InsertNode(int r) {
    int cmp = 1;
    const uint8_t* key = &text_[r];
    int p = N + 1 + key[0];
    rson_[r] = lson_[r] = NIL;
    match_length_ = 0;
    for (;;) {
      if (cmp >= 0) {
        if (rson_[p] != NIL) {
          p = rson_[p];
        } else {
          rson_[p] = r;
          dad_[r] = p;
          return;
        }
      } else {
        if (lson_[p] != NIL) {
          p = lson_[p];
        } else {
          lson_[p] = r;
          dad_[r] = p;
          return;
        }
      }
      int i;
      for (i = 1; i < F; ++i)
        if ((cmp = key[i] - text_[p + i]) != 0) break;
      if (i > THRESHOLD) {
        if (i > match_length_) {
          // Stores the distance less one: r = 10 and p = 7 give 2.
          match_position_ = ((r - p) & (N - 1)) - 1;
          if ((match_length_ = i) >= F) break;
        }
        if (i == match_length_) {
          int c = ((r - p) & (N - 1)) - 1;
          if (c < match_position_) match_position_ = c;
        }
      }
    }
    // A full-length match: the new node replaces the old one.
    dad_[r] = dad_[p];
    lson_[r] = lson_[p];
    rson_[r] = rson_[p];
    dad_[lson_[p]] = r;
    dad_[rson_[p]] = r;
    if (rson_[dad_[p]] == p)
      rson_[dad_[p]] = r;
    else
      lson_[dad_[p]] = r;
    dad_[p] = NIL;
  }

  void DeleteNode(int p) {
    if (dad_[p] == NIL) return;
    int q;
    if (rson_[p] == NIL) {
      q = lson_[p];
    } else if (lson_[p] == NIL) {
      q = rson_[p];
    } else {
      // With two children, the largest string of the left subtree takes p's place, which keeps the
      // order; its own left subtree moves up to its old parent.
      q = lson_[p];
      if (rson_[q] != NIL) {
        do {
          q = rson_[q];
        } while (rson_[q] != NIL);
        rson_[dad_[q]] = lson_[q];
        dad_[lson_[q]] = dad_[q];
        lson_[q] = lson_[p];
        dad_[lson_[p]] = q;
      }
      rson_[q] = rson_[p];
      dad_[rson_[p]] = q;
    }
    dad_[q] = dad_[p];
    if (rson_[dad_[p]] == p)
      rson_[dad_[p]] = q;
    else
      lson_[dad_[p]] = q;
    dad_[p] = NIL;
  }

  // The path from the root to symbol c's leaf: a node's bit is whether it
  // is the second child of its parent (children sit at even, odd indices).
  void EncodeChar(int c) {
    uint64_t code = 0;
    int length = 0;
    // Climbs from leaf to root, putting each bit above the last, so that Put sends the root's
    // choice first.
    for (int k = model_.prnt[c + T]; k != R; k = model_.prnt[k]) {
      code |= uint64_t(k & 1) << length;
      ++length;
    }
    assert(length < 64);
    bits_.Put(code, length);
    model_.Update(c);
  }

  void EncodePosition(int position) {
    // The upper part goes through the prefix table and the low six bits go out as they are: 200
    // splits into 3 and 8.
    int upper = position >> 6;
    int length = kPosition.p_len[size_t(upper)];
    bits_.Put(uint64_t(kPosition.p_code[size_t(upper)] >> (8 - length)),
              length);
    bits_.Put(uint64_t(position & 0x3F), 6);
  }

  std::span<const uint8_t> input_;
  size_t at_ = 0;
  lzh::Model model_;
  BitWriter bits_;
  uint8_t text_[N + F - 1] = {};
  int lson_[N + 1] = {};
  int rson_[N + 257] = {};
  // The extra entry takes the writes made through NIL when a child is missing.
  int dad_[N + 1] = {};
  int match_position_ = 0;
  int match_length_ = 0;
};

}  // namespace

std::vector<uint8_t> LzhEncode(std::span<const uint8_t> input) {
  auto encoder = std::make_unique<Encoder>(input);
  return encoder->Run();
}

}  // namespace qs::skinpack
