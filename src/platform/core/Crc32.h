// CRC-32 over the IEEE 802.3 polynomial in its reflected form (0xEDB88320).
// One kernel serves the whole program; callers pick the conditioning.
#pragma once

#include <cstdint>
#include <span>

namespace qs {

// Advances `crc` over `data` with no conditioning: no initial or final
// inversion. Zip checksums start at 0xFFFFFFFF and invert at the end (see
// Crc32Zip); the book model's edit checksum starts at 0 and never inverts.
// Uses carry-less multiplication where the processor has it.
uint32_t Crc32Raw(uint32_t crc, std::span<const uint8_t> data) noexcept;

// The same result from the table code alone, whatever the processor; for
// tests that compare both paths.
uint32_t Crc32RawPortable(uint32_t crc, std::span<const uint8_t> data) noexcept;

// The zip convention, chainable like zlib's crc32(): Crc32Zip(0, all) equals
// Crc32Zip(Crc32Zip(0, first), rest).
inline uint32_t Crc32Zip(uint32_t crc, std::span<const uint8_t> data) noexcept {
  return ~Crc32Raw(~crc, data);
}

}  // namespace qs
