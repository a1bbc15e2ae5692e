#include "archive/JarRebuild.h"

#include <zlib.h>

#include <algorithm>
#include <array>

#include "archive/ZipGlobals.h"
#include "archive/ZipMessages.h"
#include "archive/ZipRecords.h"

namespace qs {
namespace {

constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint64_t kMax32 = 0xFFFFFFFFu;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The extra field without the blocks that a copy must not carry: zip64
// sizes (the copy writes plain 32-bit sizes) and, for a renamed entry, the
// Unicode path of the old name. A malformed tail is dropped.
std::vector<uint8_t> FilterExtra(std::span<const uint8_t> extra, bool renamed) {
  std::vector<uint8_t> out;
  size_t pos = 0;
  while (extra.size() - pos >= 4) {
    const uint16_t tag = Get16(&extra[pos]);
    const uint16_t len = Get16(&extra[pos + 2]);
    if (extra.size() - pos - 4 < len) break;
    if (tag != 0x0001 && !(renamed && tag == 0x7075))
      out.insert(out.end(), extra.begin() + long(pos),
                 extra.begin() + long(pos + 4 + len));
    pos += 4 + size_t(len);
  }
  return out;
}

std::vector<uint8_t> LocalHeaderBytes(uint16_t version_needed, uint16_t flags,
                                      uint16_t method, uint32_t dos_date_time,
                                      uint32_t crc, uint64_t packed,
                                      uint64_t size, std::string_view name,
                                      std::span<const uint8_t> extra) {
  std::vector<uint8_t> h;
  h.reserve(kLocalHeaderSize + name.size() + extra.size());
  Put32(h, kLocalSig);
  Put16(h, version_needed);
  Put16(h, flags);
  Put16(h, method);
  Put32(h, dos_date_time);
  Put32(h, crc);
  Put32(h, uint32_t(packed));
  Put32(h, uint32_t(size));
  Put16(h, uint16_t(name.size()));
  Put16(h, uint16_t(extra.size()));
  h.insert(h.end(), name.begin(), name.end());
  h.insert(h.end(), extra.begin(), extra.end());
  return h;
}

}  // namespace

struct TZipBuilder::TDeflater {
  z_stream z{};
  bool ready = false;
  ~TDeflater() {
    if (ready) deflateEnd(&z);
  }
};

TZipBuilder::TZipBuilder(TStream32& out) : out_(out) {}

TZipBuilder::~TZipBuilder() = default;

int TZipBuilder::Write(std::span<const uint8_t> bytes) {
  try {
    out_.WriteBuffer(bytes);
  } catch (const EStreamError&) {
    return kErrWriteFile;
  }
  position_ += bytes.size();
  return 0;
}

int TZipBuilder::AddCentral(
    uint16_t version_made_by, uint16_t version_needed, uint16_t flags,
    uint16_t method, uint32_t dos_date_time, uint32_t crc, uint64_t packed,
    uint64_t size, std::string_view name, std::span<const uint8_t> extra,
    uint32_t external_attributes, uint64_t local_offset) {
  if (central_.size() >= 0xFFFF || local_offset > kMax32)
    return kErrMaxFileSize;
  TCentral c;
  std::vector<uint8_t>& h = c.header;
  Put32(h, kCentralSig);
  Put16(h, version_made_by);
  Put16(h, version_needed);
  Put16(h, flags);
  Put16(h, method);
  Put32(h, dos_date_time);
  Put32(h, crc);
  Put32(h, uint32_t(packed));
  Put32(h, uint32_t(size));
  Put16(h, uint16_t(name.size()));
  Put16(h, uint16_t(extra.size()));
  Put16(h, 0);  // comment
  Put16(h, 0);  // disk
  Put16(h, 0);  // internal attributes
  Put32(h, external_attributes);
  Put32(h, uint32_t(local_offset));
  h.insert(h.end(), name.begin(), name.end());
  h.insert(h.end(), extra.begin(), extra.end());
  central_.push_back(std::move(c));
  return 0;
}

int TZipBuilder::CopyEntry(TStream32& source, const TZipEntryInfo& info,
                           std::string_view new_name) {
  if (info.local_offset < 0 || info.packed_size >= kMax32 ||
      info.size >= kMax32)
    return info.local_offset < 0 ? kErrBadLocalOffset : kErrMaxFileSize;
  std::array<uint8_t, kLocalHeaderSize> raw;
  if (!ReadAt(source, info.local_offset, raw)) return kErrReadFile;
  bool encrypted_header = false;
  if (ClassifySignature(GetU32(raw.data()), htLocal, &encrypted_header) !=
      htLocal)
    return kErrBadLocalOffset;
  if (encrypted_header) return kErrUnsupportedType;
  const TLocalHeader local = TLocalHeader::Parse(raw);
  std::string name_bytes(local.name_length, '\0');
  std::vector<uint8_t> extra(local.extra_length);
  if (!ReadAt(source, info.local_offset + kLocalHeaderSize,
              std::span(reinterpret_cast<uint8_t*>(name_bytes.data()),
                        name_bytes.size())) ||
      !ReadAt(source, info.local_offset + kLocalHeaderSize + local.name_length,
              extra))
    return kErrReadFile;
  const int64_t data_start = info.data_start >= 0
                                 ? info.data_start
                                 : info.local_offset + kLocalHeaderSize +
                                       local.name_length + local.extra_length;
  const int64_t source_size = source.Size();
  if (data_start < 0 || data_start > source_size ||
      int64_t(info.packed_size) > source_size - data_start)
    return kErrBadLocalOffset;

  uint16_t flags = info.flags;
  const bool renamed = !new_name.empty();
  std::string stored_name = name_bytes;
  if (renamed) {
    bool utf8 = false;
    stored_name = PlatformNameToZip(new_name, true, &utf8);
    flags = uint16_t(utf8 ? flags | kFlagUtf8 : flags & ~kFlagUtf8);
  }
  if (stored_name.size() > 0xFFFF) return kErrInvalidFileName;
  const std::vector<uint8_t> kept_extra = FilterExtra(extra, renamed);
  const uint64_t local_offset = position_;
  if (int r = Write(LocalHeaderBytes(
          local.version_needed, flags, info.method, info.DosDateTime(),
          info.crc, info.packed_size, info.size, stored_name, kept_extra)))
    return r;
  if (source.Seek(data_start, soFromBeginning) != data_start)
    return kErrReadFile;
  try {
    if (out_.CopyExact(source, int64_t(info.packed_size)) !=
        int64_t(info.packed_size))
      return kErrReadFile;
  } catch (const EReadError&) {
    return kErrReadFile;
  } catch (const EStreamError&) {
    return kErrWriteFile;
  }
  position_ += info.packed_size;
  if (flags & kFlagDescriptor) {
    std::vector<uint8_t> d;
    Put32(d, kDataDescriptorSig);
    Put32(d, info.crc);
    Put32(d, uint32_t(info.packed_size));
    Put32(d, uint32_t(info.size));
    if (int r = Write(d)) return r;
  }
  return AddCentral(info.version_made_by, local.version_needed, flags,
                    info.method, info.DosDateTime(), info.crc, info.packed_size,
                    info.size, stored_name, {}, info.external_attributes,
                    local_offset);
}

int TZipBuilder::AddEntry(std::string_view name, std::span<const uint8_t> data,
                          uint32_t dos_date_time, bool store) {
  if (data.size() >= kMax32) return kErrMaxFileSize;
  bool utf8 = false;
  const std::string stored_name = PlatformNameToZip(name, true, &utf8);
  if (stored_name.empty() || stored_name.size() > 0xFFFF)
    return kErrInvalidFileName;
  const uint32_t crc =
      uint32_t(crc32(crc32(0, nullptr, 0), data.data(), uInt(data.size())));
  std::vector<uint8_t> packed;
  uint16_t method = 0;
  if (!store) {
    if (!deflater_) deflater_ = std::make_unique<TDeflater>();
    z_stream& z = deflater_->z;
    if (!deflater_->ready) {
      if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                       Z_DEFAULT_STRATEGY) != Z_OK)
        return kErrOutOfMemory;
      deflater_->ready = true;
    } else if (deflateReset(&z) != Z_OK) {
      return kErrOutOfMemory;
    }
    packed.resize(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = packed.data();
    z.avail_out = uInt(packed.size());
    const int r = deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    if (r != Z_STREAM_END) return kErrWriteFile;
    method = 8;
  }
  // Deflate that does not pay is stored instead.
  if (store || packed.size() >= data.size()) {
    packed.assign(data.begin(), data.end());
    method = 0;
  }
  const uint16_t flags = utf8 ? kFlagUtf8 : 0;
  const uint16_t version = method == 8 ? 20 : 10;
  const uint64_t local_offset = position_;
  if (int r =
          Write(LocalHeaderBytes(version, flags, method, dos_date_time, crc,
                                 packed.size(), data.size(), stored_name, {})))
    return r;
  if (int r = Write(packed)) return r;
  // Made by: UNIX, 2.0; a regular file readable by everyone.
  return AddCentral(0x0314, version, flags, method, dos_date_time, crc,
                    packed.size(), data.size(), stored_name, {}, 0100644u << 16,
                    local_offset);
}

int TZipBuilder::Finish(std::string_view comment) {
  const uint64_t cd_offset = position_;
  std::vector<uint8_t> dir;
  for (const TCentral& c : central_)
    dir.insert(dir.end(), c.header.begin(), c.header.end());
  if (int r = Write(dir)) return r;
  if (cd_offset > kMax32 || dir.size() > kMax32) return kErrMaxFileSize;
  const std::string_view kept_comment =
      comment.substr(0, std::min<size_t>(comment.size(), 0xFFFF));
  std::vector<uint8_t> end;
  Put32(end, kEndSig);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, uint16_t(central_.size()));
  Put16(end, uint16_t(central_.size()));
  Put32(end, uint32_t(dir.size()));
  Put32(end, uint32_t(cd_offset));
  Put16(end, uint16_t(kept_comment.size()));
  end.insert(end.end(), kept_comment.begin(), kept_comment.end());
  return Write(end);
}

}  // namespace qs
