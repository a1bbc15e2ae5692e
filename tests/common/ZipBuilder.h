// Builds small zip archives byte by byte for tests, so that each field can
// be set to what a hostile archive would hold.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/TestUtil.h"
#include "platform/core/Crc32.h"

namespace qs::test {

// Lays out an archive in memory: BuildZip writes a local header and packed data per entry while
// collecting the central directory in a second buffer, then appends that directory and the end
// record. The Put helpers write integers lowest byte first, as the zip format requires. Sizes and
// checksum come from the entry's real data unless an override replaces them, so headers can
// contradict the bytes that follow. The returned offsets let a test find the records again and
// patch them.
inline void Put16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void Put64(Bytes& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Negative window bits make zlib emit a bare deflate stream without its header and checksum, which
// is the form a zip entry holds. The output buffer starts from deflateBound, so a single Z_FINISH
// call can complete the stream; it is then cut to the bytes produced.
inline Bytes RawDeflate(const Bytes& in, int level = 6) {
  z_stream zs{};
  deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&zs, uLong(in.size())) + 16);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = uInt(in.size());
  zs.next_out = out.data();
  zs.avail_out = uInt(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// An entry as the test describes it. The overrides are 64 bits wide so that -1 can mean "not set"
// while every 32-bit value, 0 and 0xFFFFFFFF included, can still be stated.
struct BuildEntry {
  std::string name;
  Bytes data;           // plain bytes
  uint16_t method = 8;  // 0 stored, 8 deflated, anything else as given
  uint16_t flags = 0;
  Bytes packed;  // filled by Build when empty
  // Overrides of the stated fields (when set).
  int64_t stated_size = -1;
  int64_t stated_packed = -1;
  int64_t stated_crc = -1;
  // Written to the central header only, as the local header has no such field.
  uint32_t external_attributes = 0;
  Bytes extra;  // the same extra field in the local and the central header
};

inline BuildEntry MakeEntry(std::string name, Bytes data, uint16_t method = 8,
                            uint16_t flags = 0) {
  BuildEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.method = method;
  e.flags = flags;
  return e;
}

// The archive with the positions of its records; local_offsets follows the order of the entries.
struct BuiltZip {
  Bytes bytes;
  std::vector<size_t> local_offsets;
  size_t central_offset = 0;
  size_t end_offset = 0;
};

inline BuiltZip BuildZip(std::vector<BuildEntry> entries,
                         const std::string& comment = "") {
  BuiltZip z;
  Bytes central;
  for (auto& e : entries) {
    // Methods other than 8 get the plain bytes unchanged, so a test of another method supplies
    // `packed` itself.
    if (e.packed.empty() && !e.data.empty())
      e.packed = e.method == 8 ? RawDeflate(e.data) : e.data;
    // Empty data still needs a valid deflate stream, which is not zero bytes long.
    if (e.packed.empty() && e.method == 8) e.packed = RawDeflate(e.data);
    uint32_t crc =
        e.stated_crc >= 0 ? uint32_t(e.stated_crc) : Crc32Zip(0, e.data);
    uint32_t size =
        e.stated_size >= 0 ? uint32_t(e.stated_size) : uint32_t(e.data.size());
    uint32_t packed = e.stated_packed >= 0 ? uint32_t(e.stated_packed)
                                           : uint32_t(e.packed.size());
    // Taken before the header is written, because the central header must point at the signature.
    z.local_offsets.push_back(z.bytes.size());
    Bytes& b = z.bytes;
    Put32(b, 0x04034B50);  // local header signature
    Put16(b, 20);          // version needed
    Put16(b, e.flags);     // flags
    Put16(b, e.method);    // method
    Put16(b, 0x6000);      // time 12:00
    Put16(b, 0x5A21);      // date 2025-01-01
    Put32(b, crc);
    Put32(b, packed);
    Put32(b, size);
    Put16(b, uint16_t(e.name.size()));
    Put16(b, uint16_t(e.extra.size()));  // extra length
    b.insert(b.end(), e.name.begin(), e.name.end());
    b.insert(b.end(), e.extra.begin(), e.extra.end());
    // All packed bytes are written whatever stated_packed says. The fixed header part is 30 bytes,
    // so in a first entry named "a.txt" without an extra field they start at offset 35.
    b.insert(b.end(), e.packed.begin(), e.packed.end());
    Bytes& c = central;
    Put32(c, 0x02014B50);  // central header signature
    Put16(c, 20);          // made by
    Put16(c, 20);          // needed
    Put16(c, e.flags);
    Put16(c, e.method);
    Put16(c, 0x6000);
    Put16(c, 0x5A21);
    Put32(c, crc);
    Put32(c, packed);
    Put32(c, size);
    Put16(c, uint16_t(e.name.size()));
    Put16(c, uint16_t(e.extra.size()));  // extra
    Put16(c, 0);                         // comment
    Put16(c, 0);  // disk
    Put16(c, 0);  // internal attributes
    Put32(c, e.external_attributes);
    // Ties this central header to the local header just written.
    Put32(c, uint32_t(z.local_offsets.back()));
    c.insert(c.end(), e.name.begin(), e.name.end());
    c.insert(c.end(), e.extra.begin(), e.extra.end());
  }
  // Both offsets are read before their record is appended, so they mark its first byte.
  z.central_offset = z.bytes.size();
  z.bytes.insert(z.bytes.end(), central.begin(), central.end());
  z.end_offset = z.bytes.size();
  Bytes& b = z.bytes;
  Put32(b, 0x06054B50);
  Put16(b, 0);
  Put16(b, 0);
  // The entry count appears twice, for this disk and for the whole archive. No zip64 records are
  // written, so counts must fit 16 bits and offsets 32.
  Put16(b, uint16_t(entries.size()));
  Put16(b, uint16_t(entries.size()));
  Put32(b, uint32_t(central.size()));
  Put32(b, uint32_t(z.central_offset));
  Put16(b, uint16_t(comment.size()));
  b.insert(b.end(), comment.begin(), comment.end());
  return z;
}

}  // namespace qs::test
