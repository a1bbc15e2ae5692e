// Decoders of the three oldest zip compression methods:
//   method 1      shrunk   (dynamic LZW with partial clearing)   -> Unshrink
//   methods 2..5  reduced  (follower sets + run expansion, factor
//                           = method - 1)                         -> Unreduce
//   method 6      imploded (Shannon-Fano trees + sliding
//                           dictionary)                           -> Explode
//
// Interface
//   Each decoder decodes one entry and keeps all of its state in an object
//   that lives for that call only, so decoders may run on several threads.
//
//   read   pulls packed bytes: it fills a prefix of `buf` and returns how many
//          bytes it put there, 0 at the end of the entry's packed data. The
//          hook owns the packed-size budget (it must never hand out bytes of
//          the next entry) and the deciphering of encrypted entries. The
//          decoders ask for 32768 bytes at a time and call it again only
//          after consuming what it gave; once it has returned 0 it is not
//          called again.
//   write  takes decoded bytes in blocks of 32768 bytes, the last one
//          shorter, never empty. It returns false when the bytes could not be
//          stored; decoding then stops with old_method_error::kWrite. A host
//          that wants to cancel can return false as well and report its own
//          id. Exceptions thrown by either hook pass through.
//   unpacked_size  the entry's declared size. Decoding stops as soon as that
//          many bytes have been written, so a damaged entry can never produce
//          more; running out of packed bytes before it is an error.
//
//   Results: 0 on success, or one of the numbered message ids below. The
//   caller reports the id; the CRC check of the written bytes stays the
//   caller's (damage that leaves every code valid shows up there). On an
//   error, what was decoded before the damage has been written.
//
// Integration in the zip reader's method dispatch:
//   case 1:          err = Unshrink(read, write, size); break;
//   case 2..5:       err = Unreduce(read, write, method - 1, size); break;
//   case 6:          err = Explode(read, write, flags, size); break;
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace qs {

using TReadHook = std::function<size_t(std::span<uint8_t> buf)>;
using TWriteHook = std::function<bool(std::span<const uint8_t> data)>;

namespace old_method_error {
// "Invalid code encountered": a code that the tables do not define, an
// unknown or out-of-range shrink control code, a follower index beyond its
// set.
inline constexpr int kInvalidCode = 25121;
// "Error writing to file": the write hook refused a block.
inline constexpr int kWrite = 25136;
// "File contains invalid decode tree": an implode code-length list that does
// not describe a usable tree, a reduce follower set longer than 32.
inline constexpr int kInvalidTree = 25152;
// "Decompression error": the packed data ended before the entry was complete,
// or a factor out of range.
inline constexpr int kDecompression = 25153;
}  // namespace old_method_error

// Method 1. Codes are read least significant bit first, 9 bits wide at the
// start and widened only by the control sequence 256,1 (to at most 13 bits).
int Unshrink(const TReadHook& read, const TWriteHook& write,
             uint64_t unpacked_size);

// Methods 2 to 5: `factor` is method - 1 (1..4).
int Unreduce(const TReadHook& read, const TWriteHook& write, int factor,
             uint64_t unpacked_size);

// Method 6. `general_purpose_flags` bit 1 selects the 8 KiB dictionary (else
// 4 KiB), bit 2 the literal tree (three trees, else two).
int Explode(const TReadHook& read, const TWriteHook& write,
            uint16_t general_purpose_flags, uint64_t unpacked_size);

}  // namespace qs
