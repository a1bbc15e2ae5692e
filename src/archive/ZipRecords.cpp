#include "archive/ZipRecords.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "archive/ZipMessages.h"
#include "platform/core/Crc32.h"

namespace qs {

TLocalHeader TLocalHeader::Parse(std::span<const uint8_t, kLocalHeaderSize> b) {
  const uint8_t* p = b.data();
  TLocalHeader h;
  h.signature = GetU32(p);
  h.version_needed = GetU16(p + 4);
  h.flags = GetU16(p + 6);
  h.method = GetU16(p + 8);
  h.time = GetU16(p + 10);
  h.date = GetU16(p + 12);
  h.crc = GetU32(p + 14);
  h.packed_size = GetU32(p + 18);
  h.size = GetU32(p + 22);
  h.name_length = GetU16(p + 26);
  h.extra_length = GetU16(p + 28);
  return h;
}

void TLocalHeader::Store(std::span<uint8_t, kLocalHeaderSize> b) const {
  uint8_t* p = b.data();
  PutU32(p, signature);
  PutU16(p + 4, version_needed);
  PutU16(p + 6, flags);
  PutU16(p + 8, method);
  PutU16(p + 10, time);
  PutU16(p + 12, date);
  PutU32(p + 14, crc);
  PutU32(p + 18, packed_size);
  PutU32(p + 22, size);
  PutU16(p + 26, name_length);
  PutU16(p + 28, extra_length);
}

TCentralHeader TCentralHeader::Parse(
    std::span<const uint8_t, kCentralHeaderSize> b) {
  const uint8_t* p = b.data();
  TCentralHeader h;
  h.signature = GetU32(p);
  h.version_made_by = GetU16(p + 4);
  h.version_needed = GetU16(p + 6);
  h.flags = GetU16(p + 8);
  h.method = GetU16(p + 10);
  h.time = GetU16(p + 12);
  h.date = GetU16(p + 14);
  h.crc = GetU32(p + 16);
  h.packed_size = GetU32(p + 20);
  h.size = GetU32(p + 24);
  h.name_length = GetU16(p + 28);
  h.extra_length = GetU16(p + 30);
  h.comment_length = GetU16(p + 32);
  h.disk_start = GetU16(p + 34);
  h.internal_attributes = GetU16(p + 36);
  h.external_attributes = GetU32(p + 38);
  h.local_offset = GetU32(p + 42);
  return h;
}

void TCentralHeader::Store(std::span<uint8_t, kCentralHeaderSize> b) const {
  uint8_t* p = b.data();
  PutU32(p, signature);
  PutU16(p + 4, version_made_by);
  PutU16(p + 6, version_needed);
  PutU16(p + 8, flags);
  PutU16(p + 10, method);
  PutU16(p + 12, time);
  PutU16(p + 14, date);
  PutU32(p + 16, crc);
  PutU32(p + 20, packed_size);
  PutU32(p + 24, size);
  PutU16(p + 28, name_length);
  PutU16(p + 30, extra_length);
  PutU16(p + 32, comment_length);
  PutU16(p + 34, disk_start);
  PutU16(p + 36, internal_attributes);
  PutU32(p + 38, external_attributes);
  PutU32(p + 42, local_offset);
}

void ApplyExtraField(std::span<const uint8_t> extra, bool central,
                     TEntrySizes& sizes) {
  size_t pos = 0;
  while (extra.size() - pos >= 4) {
    const uint16_t id = GetU16(&extra[pos]);
    const size_t declared = GetU16(&extra[pos + 2]);
    pos += 4;
    const size_t length = std::min(declared, extra.size() - pos);
    const uint8_t* data = extra.data() + pos;
    if (id == 0x0001) {
      // Zip64: a 64-bit value for each 32-bit field that holds 0xFFFFFFFF,
      // in the order size, packed size, local-header offset; then a 32-bit
      // starting disk when the 16-bit one holds 0xFFFF.
      size_t at = 0;
      auto take = [&](uint64_t& field) {
        if (field != 0xFFFFFFFF) return;
        if (length - at < 8) return;
        field = GetU64(data + at);
        at += 8;
      };
      take(sizes.size);
      take(sizes.packed_size);
      if (central) {
        take(sizes.local_offset);
        if (sizes.disk == 0xFFFF && length - at >= 4)
          sizes.disk = GetU32(data + at);
      }
    } else if (id == 0x0064 && length >= 4) {
      // Large-entry field: the high 16 bits of the packed and unpacked sizes
      // (and, in a central header, of the local-header offset).
      sizes.packed_size =
          (sizes.packed_size & 0xFFFFFFFF) | uint64_t(GetU16(data)) << 32;
      sizes.size = (sizes.size & 0xFFFFFFFF) | uint64_t(GetU16(data + 2)) << 32;
      if (central && length >= 6)
        sizes.local_offset = (sizes.local_offset & 0xFFFFFFFF) |
                             uint64_t(GetU16(data + 4)) << 32;
    }
    pos += length;
  }
}

std::string UnicodePathField(std::span<const uint8_t> extra,
                             std::string_view raw_name) {
  size_t pos = 0;
  while (extra.size() - pos >= 4) {
    const uint16_t id = GetU16(&extra[pos]);
    const size_t length =
        std::min<size_t>(GetU16(&extra[pos + 2]), extra.size() - pos - 4);
    const uint8_t* data = extra.data() + pos + 4;
    if (id == 0x7075 && length > 5 && data[0] == 1) {
      const uint32_t crc = Crc32Zip(
          0, std::span(reinterpret_cast<const uint8_t*>(raw_name.data()),
                       raw_name.size()));
      const std::string_view name(reinterpret_cast<const char*>(data + 5),
                                  length - 5);
      if (GetU32(data + 1) == crc && IsValidUtf8(name))
        return std::string(name);
    }
    pos += 4 + length;
  }
  return {};
}

std::string StoredEntryName(std::string_view raw_name, uint16_t flags,
                            std::span<const uint8_t> extra, bool translate) {
  if (std::string u = UnicodePathField(extra, raw_name); !u.empty())
    return ToZipSlashes(u);
  return ZipNameToPlatform(raw_name, (flags & 0x800) != 0, translate);
}

bool LocalHeaderAgrees(const TLocalHeader& local, uint16_t flags,
                       uint16_t method, uint32_t crc, uint64_t packed_size,
                       uint64_t size) {
  // Encrypted (bit 0), patched (bit 5), strongly encrypted (bit 6), masked
  // header values (bit 13).
  constexpr uint16_t kDataFlags = 0x2061;
  if (local.method != method || ((local.flags ^ flags) & kDataFlags) != 0)
    return false;
  if (local.flags & 0x0008) return true;
  auto same = [](uint32_t stated, uint64_t value) {
    return stated == 0xFFFFFFFF || stated == value;
  };
  return local.crc == crc && same(local.packed_size, packed_size) &&
         same(local.size, size);
}

uint32_t GetSignature(THeaderType kind, bool encrypted) {
  switch (kind) {
    case htLocal:
      return encrypted ? kLocalSigEnc : kLocalSig;
    case htCentral:
      return encrypted ? kCentralSigEnc : kCentralSig;
    case htEnding:
      return kEndSig;
    default:
      return kDataDescriptorSig;
  }
}

THeaderType ClassifySignature(uint32_t signature, THeaderType expected,
                              bool* encrypted) {
  THeaderType result = htNone;
  switch (expected) {
    case htLocal:
      if (signature == kLocalSig || signature == kLocalSigEnc) result = htLocal;
      break;
    case htCentral:
      if (signature == kCentralSig || signature == kCentralSigEnc)
        result = htCentral;
      break;
    case htEnding:
      if (signature == kEndSig || signature == kEndSigEnc ||
          signature == kEndLongSig || signature == kEndLongSigEnc)
        result = htEnding;
      break;
    default:
      break;
  }
  if (encrypted)
    *encrypted = result != htNone && IsEncryptedSignature(signature);
  return result;
}

bool IsEncryptedSignature(uint32_t s) {
  return s == kLocalSigEnc || s == kCentralSigEnc || s == kEndSigEnc ||
         s == kEndLongSigEnc;
}

bool IsZipSignature(uint32_t s) {
  return s == kLocalSig || s == kLocalSigEnc || s == kCentralSig ||
         s == kCentralSigEnc;
}

bool IsLongEndRecord(uint32_t s) {
  return s == kEndLongSig || s == kEndLongSigEnc;
}

int HeaderCryptLength(THeaderType kind, std::span<const uint8_t> record) {
  switch (kind) {
    case htLocal:
      return 26;
    case htCentral:
      return 42;
    case htEnding: {
      if (record.size() < 4) return 0;
      uint32_t s = GetU32(record.data());
      return (s == kEndSig || s == kEndSigEnc) ? 18 : 22;
    }
    default:
      return 0;
  }
}

const TZipCrypt::Keys& HeaderKeys() {
  // Built at run time from a phrase held in the program.
  static const TZipCrypt::Keys keys = [] {
    TZipCrypt crypt;
    crypt.InitKeys("Quillstack archive headers");
    return crypt.GetKeys();
  }();
  return keys;
}

void DecryptHeader(TZipCrypt& crypt, std::span<uint8_t> record,
                   THeaderType kind) {
  size_t n = size_t(HeaderCryptLength(kind, record));
  if (record.size() < 4 + n) return;
  crypt.SetKeys(HeaderKeys());
  crypt.DecryptBuffer(record.subspan(4, n));
}

void EncryptHeader(TZipCrypt& crypt, std::span<uint8_t> record,
                   THeaderType kind) {
  size_t n = size_t(HeaderCryptLength(kind, record));
  if (record.size() < 4 + n) return;
  crypt.SetKeys(HeaderKeys());
  crypt.EncryptBuffer(record.subspan(4, n));
}

bool ReadAt(TStream32& stream, int64_t offset, std::span<uint8_t> buffer) {
  if (offset < 0) return false;
  if (stream.Seek(offset, soFromBeginning) != offset) return false;
  return stream.Read(buffer) == int64_t(buffer.size());
}

namespace {

bool IsCentralAt(TStream32& stream, int64_t offset, int64_t size,
                 TZipTail& tail) {
  if (offset < 0 || offset > size - kCentralHeaderSize) return false;
  if (!ReadAt(stream, offset, tail.central_header)) return false;
  return ClassifySignature(GetU32(tail.central_header.data()), htCentral) ==
         htCentral;
}

}  // namespace

// Reads overlap by three bytes so that a signature across two blocks is
// found too.
int64_t ScanForLocalHeader(TStream32& stream, int64_t size) {
  constexpr int64_t kBlock = 32768;
  if (size < 4) return -1;
  // Not cleared first: each read fills what is looked at, and a small
  // archive needs no more than its size.
  std::unique_ptr<uint8_t[]> buffer(
      new uint8_t[static_cast<size_t>(std::min(kBlock, size))]);
  for (int64_t start = 0; start < std::min(size, 4 * kBlock);
       start += kBlock - 3) {
    int64_t want = std::min(kBlock, size - start);
    if (want < 4) break;
    if (!ReadAt(stream, start, std::span(buffer.get(), size_t(want)))) break;
    for (int64_t i = 0; i + 4 <= want; ++i) {
      if (buffer[size_t(i)] != 0x50) continue;
      if (ClassifySignature(GetU32(&buffer[size_t(i)]), htLocal) == htLocal)
        return start + i;
    }
  }
  return -1;
}

int64_t LocateTail(TStream32& stream, TZipTail& tail) {
  return LocateTail(stream, tail, stream.Size());
}

int64_t LocateTail(TStream32& stream, TZipTail& tail, int64_t size) {
  tail = TZipTail();
  if (size < kEndRecordSize) return 0;
  const int64_t block = std::min<int64_t>(size, kMaxTailScan);
  std::vector<uint8_t> buffer(static_cast<size_t>(block));
  if (!ReadAt(stream, size - block, buffer)) return 0;
  const int64_t base = size - block;

  // Backward scan for an end record lying wholly inside the file. The one
  // whose comment reaches exactly the end of the file wins; otherwise the
  // highest one (a comment may itself contain an end signature).
  int64_t found = -1;
  for (int64_t p = block - kEndRecordSize; p >= 0; --p) {
    if (buffer[size_t(p)] != 0x50) continue;
    uint32_t sig = GetU32(&buffer[size_t(p)]);
    if (ClassifySignature(sig, htEnding) != htEnding) continue;
    int record = IsLongEndRecord(sig) ? kEndRecord26Size : kEndRecordSize;
    if (p + record > block) continue;
    if (found < 0) found = p;
    if (IsEncryptedSignature(sig)) continue;  // comment length enciphered
    uint16_t comment = GetU16(&buffer[size_t(p + record - 2)]);
    if (p + record + comment == block) {
      found = p;
      break;
    }
  }
  if (found < 0) return 0;

  tail.flags = HeaderBit(htEnding);
  const int64_t end_pos = base + found;
  tail.end_position = end_pos;
  const uint32_t end_sig = GetU32(&buffer[size_t(found)]);
  TZipCrypt crypt;
  TEndRecord& end = tail.end;
  if (IsLongEndRecord(end_sig)) {
    std::copy_n(&buffer[size_t(found)], kEndRecord26Size,
                tail.end_record26.begin());
    if (IsEncryptedSignature(end_sig))
      DecryptHeader(crypt, tail.end_record26, htEnding);
    std::copy_n(tail.end_record26.begin(), 4, tail.end_record.begin());
    const uint8_t* r = tail.end_record26.data();
    end.signature = end_sig;
    end.entries_on_disk = GetU16(r + 8);
    end.total_entries = GetU16(r + 10);
    end.cd_size = GetU32(r + 12);
    end.cd_offset = GetU64(r + 16);
    end.comment_length = GetU16(r + 24);
    tail.tail_end = end_pos + kEndRecord26Size;
  } else {
    std::copy_n(&buffer[size_t(found)], kEndRecordSize,
                tail.end_record.begin());
    if (IsEncryptedSignature(end_sig))
      DecryptHeader(crypt, tail.end_record, htEnding);
    const uint8_t* r = tail.end_record.data();
    end.signature = end_sig;
    end.disk_number = GetU16(r + 4);
    end.cd_disk = GetU16(r + 6);
    end.entries_on_disk = GetU16(r + 8);
    end.total_entries = GetU16(r + 10);
    end.cd_size = GetU32(r + 12);
    end.cd_offset = GetU32(r + 16);
    end.comment_length = GetU16(r + 20);
    tail.tail_end = end_pos + kEndRecordSize;
  }
  {
    int64_t c0 = tail.tail_end;
    int64_t n = std::min<int64_t>(end.comment_length, size - c0);
    if (n > 0)
      tail.comment.assign(
          reinterpret_cast<const char*>(&buffer[size_t(c0 - base)]), size_t(n));
  }

  // Zip64: the locator right before the end record names the zip64 end
  // record; both are read from the file. When the record is not where the
  // locator says (data prepended), it is looked for right before the locator.
  int64_t cd_end = end_pos;  // where the central directory should end
  if (end_pos >= kZip64LocatorSize &&
      ReadAt(stream, end_pos - kZip64LocatorSize, tail.zip64_locator) &&
      GetU32(tail.zip64_locator.data()) == kZip64LocatorSig) {
    tail.flags |= HeaderBit(htLocator);
    const uint64_t stored = GetU64(tail.zip64_locator.data() + 8);
    const int64_t right_before =
        end_pos - kZip64LocatorSize - kZip64EndRecordSize;
    int64_t at = -1;
    if (stored <= uint64_t(size - kZip64EndRecordSize) &&
        ReadAt(stream, int64_t(stored), tail.zip64_end_record) &&
        GetU32(tail.zip64_end_record.data()) == kZip64EndSig)
      at = int64_t(stored);
    else if (right_before >= 0 &&
             ReadAt(stream, right_before, tail.zip64_end_record) &&
             GetU32(tail.zip64_end_record.data()) == kZip64EndSig)
      at = right_before;
    if (at >= 0) {
      tail.flags |= HeaderBit(htEnding64);
      const uint8_t* z = tail.zip64_end_record.data();
      // Disk numbers too large for the short record stand in the zip64 one.
      if (end.disk_number == 0xFFFF)
        end.disk_number = uint16_t(std::min<uint32_t>(GetU32(z + 16), 0xFFFF));
      if (end.cd_disk == 0xFFFF)
        end.cd_disk = uint16_t(std::min<uint32_t>(GetU32(z + 20), 0xFFFF));
      end.entries_on_disk = GetU64(z + 24);
      end.total_entries = GetU64(z + 32);
      end.cd_size = GetU64(z + 40);
      end.cd_offset = GetU64(z + 48);
      cd_end = at;
    } else {
      // A locator that leads nowhere: the 32-bit fields cannot be trusted
      // to be the whole story.
      tail.zip64_end_record.fill(0);
      tail.damage = kErrHeaderNotFound;
    }
  }
  // Offsets of a spanned set's last volume count from other disks: only a
  // single-volume archive can be measured against its own file.
  const bool single = end.disk_number == 0 && end.cd_disk == 0;
  if (single && end.entries_on_disk != end.total_entries && !tail.damage)
    tail.damage = kErrEntryCount;

  // The central directory: where it must stand if it ends where the end
  // records begin (this also finds it behind a prepended stub, the shift
  // becoming the offset adjustment), else where the end record says.
  int64_t start = -1;
  tail.central_end = cd_end;
  if (end.cd_size <= uint64_t(cd_end)) {
    int64_t computed = cd_end - int64_t(end.cd_size);
    if (IsCentralAt(stream, computed, size, tail)) {
      start = computed;
      tail.offset_adjust =
          computed - int64_t(end.cd_offset & (~uint64_t(0) >> 1));
    }
  }
  if (start < 0 && end.cd_offset < uint64_t(size) &&
      IsCentralAt(stream, int64_t(end.cd_offset), size, tail)) {
    // Where the end record says, but not as long as it says.
    start = int64_t(end.cd_offset);
    tail.offset_adjust = 0;
    if (single && !tail.damage) tail.damage = kErrDirectoryBounds;
  }
  if (start < 0 && end.total_entries == 0 && end.cd_size == 0 &&
      ScanForLocalHeader(stream, end_pos) < 0) {
    // An archive without entries: nothing to read, nothing wrong.
    tail.empty_archive = true;
    tail.central_header.fill(0);
    tail.central_start = end_pos;
    return end_pos;
  }
  if (start >= 0) {
    tail.flags |= HeaderBit(htCentral);
    tail.central_start = start;
    TCentralHeader first;
    if (IsEncryptedSignature(GetU32(tail.central_header.data()))) {
      std::array<uint8_t, kCentralHeaderSize> plain = tail.central_header;
      DecryptHeader(crypt, plain, htCentral);
      first = TCentralHeader::Parse(plain);
    } else {
      first = TCentralHeader::Parse(tail.central_header);
    }
    int64_t local = int64_t(first.local_offset) + tail.offset_adjust;
    if (local >= 0 && ReadAt(stream, local, tail.local_header) &&
        ClassifySignature(GetU32(tail.local_header.data()), htLocal) == htLocal)
      tail.flags |= HeaderBit(htLocal);
    // A directory found elsewhere than its stated offset (a stub before
    // the archive, or offsets all counted from elsewhere) is taken only
    // when the shift leads to the first entry: a bit flipped in the stated
    // offset looks like such a shift too.
    if (single && !tail.damage && tail.offset_adjust != 0 &&
        !(tail.flags & HeaderBit(htLocal)) && first.local_offset != 0xFFFFFFFF)
      tail.damage = kErrDirectoryBounds;
    return start;
  }

  // No usable central directory: look for local headers from the start.
  // What they hold cannot be known to be the whole archive.
  tail.offset_adjust = 0;
  tail.central_header.fill(0);
  int64_t local = ScanForLocalHeader(stream, size);
  if (local >= 0) tail.flags = HeaderBit(htLocal);
  if (single) tail.damage = kErrHeaderNotFound;
  return local;
}

}  // namespace qs
