// Our LZHUF encoder: the skin container's compression, the exact inverse of
// the engine's decoder. A 4096-byte ring buffer (bytes 0..4035 start as
// blanks, coding starts at 4036), matches of 3 to 60 bytes found in a binary
// search tree, an adaptive Huffman code over 314 symbols (literals and match
// lengths) with a rebuild when the root's count reaches 0x8000, and match
// positions as a static prefix code for the upper 6 bits followed by the
// lower 6 bits verbatim. Bits are written most significant first and the
// last partial byte is flushed with zeros.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qs::skinpack {

// The LZHUF stream of `input` (without any size header).
std::vector<uint8_t> LzhEncode(std::span<const uint8_t> input);

}  // namespace qs::skinpack
