// Drives the three old-method decoders over arbitrary bytes.
//
// Input layout:
//   byte 0     decoder: 0 unshrink, 1..4 unreduce with that factor,
//              5 explode; for explode bits 3 and 4 give flag bits 1 and 2
//              (8 KiB dictionary, literal tree)
//   bytes 1-3  declared unpacked size, little endian (at most 16 MiB)
//   byte 4     largest read: 0 means 32768, else 1..255 bytes
//   the rest   packed data
//
// Beyond the sanitizers, the target checks the promises of the interface:
// never more output than declared, blocks of at most 32 KiB, no read after
// the end was reported, and a result that is 0 or one of the message ids.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "archive/OldMethods.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int selector = data[0] % 6;
  const uint16_t flags = static_cast<uint16_t>(((data[0] >> 3) & 1) << 1 |
                                               ((data[0] >> 4) & 1) << 2);
  const uint64_t unpacked =
      data[1] | uint64_t{data[2]} << 8 | uint64_t{data[3]} << 16;
  const size_t chunk = data[4] == 0 ? 32768 : data[4];
  std::span<const uint8_t> packed(data + 5, size - 5);

  size_t pos = 0;
  bool ended = false;
  qs::TReadHook read = [&](std::span<uint8_t> buf) -> size_t {
    if (ended) __builtin_trap();
    size_t n = buf.size() < chunk ? buf.size() : chunk;
    if (n > packed.size() - pos) n = packed.size() - pos;
    if (n > 0) std::memcpy(buf.data(), packed.data() + pos, n);
    pos += n;
    ended = n == 0;
    return n;
  };
  uint64_t written = 0;
  qs::TWriteHook write = [&](std::span<const uint8_t> block) {
    if (block.empty() || block.size() > 32768) __builtin_trap();
    written += block.size();
    if (written > unpacked) __builtin_trap();
    return true;
  };

  int result;
  if (selector == 0) {
    result = qs::Unshrink(read, write, unpacked);
  } else if (selector <= 4) {
    result = qs::Unreduce(read, write, selector, unpacked);
  } else {
    result = qs::Explode(read, write, flags, unpacked);
  }
  namespace err = qs::old_method_error;
  if (result != 0 && result != err::kInvalidCode && result != err::kWrite &&
      result != err::kInvalidTree && result != err::kDecompression) {
    __builtin_trap();
  }
  if (result == 0 && written != unpacked) __builtin_trap();
  return 0;
}
