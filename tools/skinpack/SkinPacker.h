// Writing skin containers: the unpacked image (header, member names,
// sizes, bytes), its LZHUF container, the "SkinStream" value a form stores
// (u32 count, then the container), and the 24-bit BMP files the members
// are.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qs::skinpack {

struct SkinMember {
  std::string name;  // lower-case ASCII
  std::vector<uint8_t> bytes;
};

// The unpacked image: version (20000 or 30000), the name-text length, two
// words written 0, for version 30000 the 256 bytes of `block` (zeros when
// shorter), the names joined by CR LF, one u32 size per member, the
// members' bytes.
std::vector<uint8_t> SkinImage(const std::vector<SkinMember>& members,
                               uint32_t version = 20000,
                               std::span<const uint8_t> block = {});
// u32 little-endian unpacked size, then the image's LZHUF stream.
std::vector<uint8_t> PackContainer(std::span<const uint8_t> image);
std::vector<uint8_t> SkinContainer(const std::vector<SkinMember>& members,
                                   uint32_t version = 20000,
                                   std::span<const uint8_t> block = {});
// The stored property value: u32 little-endian byte count, then the bytes.
std::vector<uint8_t> SkinStreamValue(std::span<const uint8_t> container);

// A BMP file (file header, 40-byte info header, 24 bits, bottom-up rows
// padded to 4 bytes) of top-down 0x00RRGGBB pixels.
std::vector<uint8_t> Bmp24(int width, int height,
                           std::span<const uint32_t> pixels);

// A C++ source defining `name`'s bytes as a byte array, with a function
// `std::span<const uint8_t> function()` in namespace qs returning them.
std::string ByteArraySource(std::span<const uint8_t> bytes,
                            const std::string& header,
                            const std::string& function);

}  // namespace qs::skinpack
