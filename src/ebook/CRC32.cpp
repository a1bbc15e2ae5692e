/*
 * Computes checksums with Crc32Raw from a zero start; text is viewed as bytes without copying it.
 */
#include "ebook/CRC32.h"

#include "platform/core/Crc32.h"

namespace qs {

uint32_t CalcCrc32(std::span<const uint8_t> buffer) noexcept {
  return Crc32Raw(0, buffer);
}

uint32_t StrCrc32(std::string_view text) noexcept {
  return CalcCrc32(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace qs
