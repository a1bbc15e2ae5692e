// Small encoders for the three old zip methods, written for the tests only
// (the engine writes none of them), and a minimal zip writer to hand their
// output to an independent extractor.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qs::oldtest {

using Bytes = std::vector<uint8_t>;

// Packs fields least significant bit first, the bit order of all three
// methods.
class BitWriter {
 public:
  void Put(uint32_t value, int bits);
  // Pads to a whole byte with zero bits and returns the bytes.
  Bytes Finish();

 private:
  Bytes out_;
  uint64_t acc_ = 0;
  int count_ = 0;
};

// Shrinks `data`. With `clear_every` > 0 a partial clear is sent once that
// many codes were defined since the last one (as soon as the clear cannot
// free the code just sent, whose extension the decoder is yet to define);
// a full table is cleared the same way. Widening to 10..13 bits is sent when
// a code needs it.
// `stats`, when given, receives what the stream holds.
struct ShrinkStats {
  int partial_clears = 0;
  int code_bits = 9;  // final code width
};
Bytes Shrink(std::span<const uint8_t> data, int clear_every = 0,
             ShrinkStats* stats = nullptr);
// Shrinks `data` as the method's own encoder does, as unzip reads it: a
// partial clear whenever the table is full, with none of the care Shrink
// takes to keep clear of the cases decoders read differently. Empty when a
// clear could free nothing.
Bytes ShrinkMirrored(std::span<const uint8_t> data,
                     ShrinkStats* stats = nullptr);

// Implodes `data` with greedy matching. `zero_prefix` lets matches reach
// into zeros before the start of the data, as some old encoders do.
struct ImplodeOptions {
  bool big_dictionary = false;  // flag bit 1: 8 KiB, else 4 KiB
  bool literal_tree = false;    // flag bit 2: three trees
  bool zero_prefix = false;
};
Bytes Implode(std::span<const uint8_t> data, const ImplodeOptions& options);
inline uint16_t ImplodeFlags(const ImplodeOptions& o) {
  return static_cast<uint16_t>((o.big_dictionary ? 2 : 0) |
                               (o.literal_tree ? 4 : 0));
}

// Reduces `data` with compression factor 1..4 (method factor + 1).
// `max_followers` caps the follower sets (0 sends every set empty).
Bytes Reduce(std::span<const uint8_t> data, int factor, int max_followers = 32);

// A zip archive holding one entry `name` with the given packed data.
Bytes ZipWithEntry(const std::string& name, uint16_t method, uint16_t flags,
                   std::span<const uint8_t> packed,
                   std::span<const uint8_t> original);

// Writes `zip` to a temporary file and returns what `unzip -p` prints for
// `name`; `ok` tells whether unzip exited with 0.
Bytes UnzipPrint(const Bytes& zip, const std::string& name, bool& ok);

}  // namespace qs::oldtest
