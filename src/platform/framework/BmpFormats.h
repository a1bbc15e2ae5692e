// BMP variants the drawing layer's reader does not take, rewritten into ones
// it does: OS/2 core headers, run-length encoded 4 and 8-bit images (as 8-bit
// ones), 16-bit images (as 24-bit ones) and bit-field masks other than plain
// BGRX, also in V4 and V5 headers (as 32-bit ones).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qs {

// The rewritten file, or empty when `bmp` needs no rewriting or is no BMP
// that can be read (the caller then hands the original to the reader, which
// refuses what is damaged).
std::vector<uint8_t> NormalizeBmp(std::span<const uint8_t> bmp);

}  // namespace qs
