// The book model's checksum of chapter texts, used to notice edits: CRC-32 of
// the IEEE 802.3 polynomial (reflected, 0xEDB88320) started from 0 and never
// inverted. It is not the zip checksum of the same bytes (which starts from
// and ends with all ones) and must not be stored where a zip CRC belongs.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qs {

// The checksum of `buffer`.
uint32_t CalcCrc32(std::span<const uint8_t> buffer) noexcept;

// The checksum of the bytes of `text`; 0 for the empty text.
uint32_t StrCrc32(std::string_view text) noexcept;

}  // namespace qs
