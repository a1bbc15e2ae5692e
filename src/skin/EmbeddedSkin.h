// Quillstack's own skin, embedded at build time: the value of the main
// window's "SkinStream" property (a u32 little-endian byte count, then the
// skin container). It is drawn and packed by tools/skinpack.
#pragma once

#include <cstdint>
#include <span>

namespace qs {

std::span<const uint8_t> EmbeddedSkinStream();

}  // namespace qs
