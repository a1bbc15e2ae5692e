#include "archive/UnZip.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "archive/DiskSpannObj.h"
#include "archive/Inflate.h"
#include "archive/OldMethods.h"
#include "archive/ZipCodecStreams.h"
#include "platform/core/Crc32.h"
#include "platform/core/LargeBlock.h"

namespace qs {
namespace {

constexpr int64_t kBlock = 32768;
// Deflate cannot expand more than 1032:1; a stated size beyond that (plus
// some slack) is a lie, so the whole-entry fast path is not tried for it.
constexpr int64_t kMaxDeflateRatio = 1032;
constexpr int64_t kFastPathLimit = int64_t(64) << 20;
// Output the whole-entry path decodes between the host's messages: as the
// other long operations' blocks, at most 128 KiB, and large enough that the
// decoder's pauses cost little (a pause and its resumption take about as
// long as decoding a kilobyte of highly repetitive data).
constexpr size_t kPumpStretch = 128 * 1024;
// Starting disks above this are taken as this one (which no set has).
constexpr uint32_t kMaxDisk = 0x7FFFFF;
// The central directory is read this much at a time.
constexpr int64_t kDirectoryStep = int64_t(4) << 20;
// A file's directory is walked this much at a time: more than a record can
// take (a fixed header and three fields of at most 65,535 bytes each).
constexpr size_t kDirectoryWindow = size_t(1) << 20;

// A folder's entry: its name ends in "/", or it carries the folder
// attribute and no data (data under that attribute is a file's, which a
// flipped attribute bit must not make vanish).
bool IsDirectoryEntry(const std::string& name, uint32_t attributes,
                      uint64_t size) {
  return (!name.empty() && name.back() == '/') ||
         ((attributes & 0x10) != 0 && size == 0);
}

// Adds without overflow; -1 when the result cannot be a file offset.
int64_t OffsetPlus(uint64_t base, int64_t delta) {
  if (base > uint64_t(INT64_MAX / 2)) return -1;
  int64_t r = int64_t(base) + delta;
  return r < 0 ? -1 : r;
}

}  // namespace

TUnZip::TUnZip() = default;

void TUnZip::SetZipCmntBufSize(int size) {
  zip_cmnt_buf_size_ = size >= 32768 ? 32767 : size < 2000 ? 2000 : size;
}

int64_t TUnZip::FindLocalCorrection(TStream32& archive, int64_t recorded) {
  if (recorded < 0) return 0;
  std::vector<uint8_t> buffer(static_cast<size_t>(kBlock));
  int64_t start = recorded + 1;
  if (start >= archive_size_) return 0;
  int64_t want = std::min(kBlock, archive_size_ - start);
  if (!ReadAt(archive, start, std::span(buffer.data(), size_t(want)))) return 0;
  for (int64_t i = 0; i + 4 <= want; ++i) {
    if (buffer[size_t(i)] != 0x50) continue;
    if (ClassifySignature(GetU32(&buffer[size_t(i)]), htLocal) != htLocal)
      continue;
    std::array<uint8_t, kLocalHeaderSize> header;
    if (ReadAt(archive, start + i, header) &&
        ClassifySignature(GetU32(header.data()), htLocal) == htLocal)
      return i + 1;
  }
  return 0;
}

void TUnZip::NoteDamage(int id) {
  if (damage_ != 0) return;
  damage_ = id;
  ReportError("", "", archive_file_, id);
}

int TUnZip::ReadCentralDirectory(TStream32& archive,
                                 std::vector<TZipEntryInfo>& out, bool select) {
  if (tail_.empty_archive) return 0;
  const int64_t start = header_offset_;
  int64_t end = Spanned() ? start + int64_t(std::min<uint64_t>(
                                        tail_.end.cd_size, uint64_t(1) << 32))
                          : std::min(tail_.central_end, stream_end_);
  if (start < 0 || end <= start) {
    NoteDamage(kErrDirectoryBounds);
    return 0;
  }
  // A file's directory lies within the file: it is walked through a window
  // read piece by piece, so that an archive of many entries is not held a
  // second time. The size a spanned set's end record claims is not bounded
  // by one file: there the directory is read whole first, in steps, and a
  // false size costs no more memory than the volumes actually hold. Neither
  // buffer is cleared first (the reads fill it).
  const size_t length = size_t(end - start);
  std::unique_ptr<uint8_t[]> bytes;
  size_t window_at = 0;  // where in the directory bytes[0] lies
  size_t window_size = 0;
  if (Spanned()) {
    size_t capacity = 0;
    bool read = archive.Seek(start, soFromBeginning) == start;
    while (read && window_size < length) {
      const size_t step =
          std::min(length - window_size, size_t(kDirectoryStep));
      if (window_size + step > capacity) {
        capacity = std::min(length, std::max(window_size + step, capacity * 2));
        std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
        if (window_size > 0) std::memcpy(grown.get(), bytes.get(), window_size);
        bytes = std::move(grown);
      }
      read = archive.Read(std::span(bytes.get() + window_size, step)) ==
             int64_t(step);
      window_size += step;
    }
    if (!read) {
      NoteDamage(kErrReadFile);
      return 0;
    }
  } else {
    bytes.reset(new uint8_t[std::min(length, kDirectoryWindow)]);
  }
  // The `need` bytes from `at` on (all within the directory), or null when
  // they cannot be read.
  const auto view = [&](size_t at, size_t need) -> const uint8_t* {
    if (at >= window_at && at - window_at + need <= window_size)
      return bytes.get() + (at - window_at);
    if (Spanned()) return nullptr;
    const size_t size = std::min(length - at, kDirectoryWindow);
    if (!ReadAt(archive, start + int64_t(at), std::span(bytes.get(), size)))
      return nullptr;
    window_at = at;
    window_size = size;
    return bytes.get();
  };
  const size_t first_out = out.size();
  const int64_t total_before = archive_total_;
  const uint32_t newest_before = newest_date_;
  // Every entry at least takes a fixed header: the count the end record
  // gives, so bounded, sizes the lists at once (an archive of many entries
  // would otherwise copy them again and again as they grow).
  const size_t expected = size_t(std::min<uint64_t>(
      tail_.end.total_entries, length / size_t(kCentralHeaderSize)));
  out.reserve(out.size() + expected);
  entry_starts_.reserve(expected + 1);
  // Written at once, page after page: large pages spare a fault per 4 KiB.
  AdviseLargePages(out.data() + out.size(),
                   (out.capacity() - out.size()) * sizeof(TZipEntryInfo));
  // Where each entry lies at least: its local header and name, and its data.
  struct TExtent {
    int64_t start, end;
  };
  std::vector<TExtent> extents;
  if (!Spanned()) extents.reserve(expected);
  TZipCrypt header_crypt;
  int64_t correction = 0;
  size_t pos = 0;
  int listed = 0;
  int number = 0;
  uint64_t walked = 0;
  bool first = true;
  int damage = 0;
  bool unreadable = false;
  while (length - pos >= size_t(kCentralHeaderSize) && !cancel_) {
    const uint8_t* fixed = view(pos, kCentralHeaderSize);
    if (!fixed) {
      unreadable = true;
      break;
    }
    std::array<uint8_t, kCentralHeaderSize> raw;
    std::copy_n(fixed, kCentralHeaderSize, raw.begin());
    const uint32_t sig = GetU32(raw.data());
    if (ClassifySignature(sig, htCentral) != htCentral) {
      damage = kErrBadFileHeader;
      break;
    }
    const bool enc = IsEncryptedSignature(sig);
    if (enc) DecryptHeader(header_crypt, raw, htCentral);
    const TCentralHeader h = TCentralHeader::Parse(raw);
    const size_t need = size_t(kCentralHeaderSize) + h.name_length +
                        h.extra_length + h.comment_length;
    if (length - pos < need) {
      damage = kErrBadFileHeader;
      break;
    }
    const uint8_t* record = view(pos, need);
    if (!record) {
      unreadable = true;
      break;
    }
    std::string raw_name(
        reinterpret_cast<const char*>(record + kCentralHeaderSize),
        h.name_length);
    if (enc)
      header_crypt.DecryptBuffer(std::span(
          reinterpret_cast<uint8_t*>(raw_name.data()), raw_name.size()));
    const std::span<const uint8_t> extra(
        record + kCentralHeaderSize + h.name_length, h.extra_length);
    TEntrySizes sizes{h.packed_size, h.size, h.local_offset, h.disk_start};
    ApplyExtraField(extra, true, sizes);
    // Beyond any set this engine can read, and kept so that a disk's
    // address cannot overflow.
    const int disk = int(std::min<uint32_t>(sizes.disk, kMaxDisk));
    ++walked;

    TZipEntryInfo info;
    info.name = StoredEntryName(raw_name, h.flags, extra, translate_oem_char_);
    info.raw_name = std::move(raw_name);
    info.version_made_by = h.version_made_by;
    info.flags = h.flags;
    info.method = h.method;
    info.time = h.time;
    info.date = h.date;
    info.crc = h.crc;
    info.packed_size = sizes.packed_size;
    info.size = sizes.size;
    info.external_attributes = h.external_attributes;
    info.disk = disk;
    info.number = ++number;
    info.is_directory =
        IsDirectoryEntry(info.name, h.external_attributes, info.size);
    info.local_offset =
        Spanned() ? TSpannedStream::Address(
                        disk, int64_t(std::min<uint64_t>(
                                  sizes.local_offset,
                                  uint64_t(TSpannedStream::kOffsetMask))))
                  : OffsetPlus(sizes.local_offset, tail_.offset_adjust);

    // Local headers of a spanned set lie on other disks: they are not
    // visited before their entries are extracted.
    if (first && !Spanned()) {
      // Offsets shifted by the same amount (data prepended to the archive)
      // are repaired from the first entry on; the first local header must
      // then be the first entry's.
      int64_t data_start = 0;
      int status = ReadLocalHeader(archive, info, &data_start);
      if (status == kErrBadLocalOffset) {
        correction = FindLocalCorrection(archive, info.local_offset);
        TZipEntryInfo moved = info;
        moved.local_offset += correction;
        status = correction == 0 ? kErrBadLocalOffset
                                 : ReadLocalHeader(archive, moved, &data_start);
      }
      if (status != 0) damage = status;
      first = false;
    }
    if (info.local_offset >= 0) info.local_offset += correction;
    if (info.local_offset >= 0) {
      entry_starts_.push_back(info.local_offset);
      if (!Spanned())
        extents.push_back(
            {info.local_offset,
             OffsetPlus(uint64_t(info.local_offset),
                        int64_t(kLocalHeaderSize) + h.name_length +
                            int64_t(std::min<uint64_t>(info.packed_size,
                                                       uint64_t(1) << 62)))});
    } else if (!Spanned()) {
      damage = kErrBadLocalOffset;
    }

    if (!select || IsSelected(info.name)) {
      if (!info.is_directory) {
        archive_total_ += int64_t(std::min<uint64_t>(info.size, INT64_MAX / 4));
        newest_date_ = std::max(newest_date_, info.DosDateTime());
      }
      out.push_back(std::move(info));
      ++listed;
    }
    pos += need;
    if (damage) break;
  }
  if (cancel_) return listed;
  // The walk must account for the whole directory and for every entry the
  // end record counts (a 16-bit count wraps in archives without zip64
  // records), and no two entries may share bytes.
  if (unreadable) {
    // As when the directory could not be read at all: nothing is listed.
    out.resize(first_out);
    archive_total_ = total_before;
    newest_date_ = newest_before;
    entry_starts_.clear();
    NoteDamage(kErrReadFile);
    return 0;
  }
  if (!damage && pos != length) damage = kErrDirectoryBounds;
  if (!damage) {
    const uint64_t want = tail_.end.total_entries;
    const bool zip64 = (tail_.flags & HeaderBit(htEnding64)) != 0;
    if (zip64 ? want != walked : (want & 0xFFFF) != (walked & 0xFFFF))
      damage = kErrEntryCount;
  }
  if (!damage && !extents.empty()) {
    std::sort(
        extents.begin(), extents.end(),
        [](const TExtent& a, const TExtent& b) { return a.start < b.start; });
    for (size_t i = 0; i < extents.size() && !damage; ++i) {
      const int64_t limit =
          i + 1 < extents.size() ? extents[i + 1].start : start;
      if (extents[i].end < 0 || extents[i].end > limit) damage = kErrOverlap;
    }
  }
  entry_starts_.push_back(start);
  std::sort(entry_starts_.begin(), entry_starts_.end());
  if (damage) NoteDamage(damage);
  return listed;
}

int TUnZip::ListArchive(TStream32& archive, std::vector<TZipEntryInfo>& out,
                        bool select, bool& sequential) {
  entry_starts_.clear();
  sequential = Sequential();
  if (sequential) {
    // No central directory: the local headers are all there is.
    NoteDamage(tail_.damage ? tail_.damage : kErrHeaderNotFound);
    return ScanLocalHeaders(archive, header_offset_, out, select);
  }
  if (tail_.damage) NoteDamage(tail_.damage);
  const size_t first_out = out.size();
  const int64_t total_before = archive_total_;
  const int listed = ReadCentralDirectory(archive, out, select);
  if (!damage_ || cancel_ || Spanned()) return listed;
  // A directory that cannot be trusted: the local headers are walked from
  // the start of the file, and read instead when they give at least as many
  // entries. (A directory walked whole but wrong in its counts or extents
  // may give more, its entries' data then bounded by their neighbours.)
  // Entries that start where another one does would decode the same
  // bytes again: none of them is taken from the directory.
  const auto shared = [&](const TZipEntryInfo& e) {
    const auto range = std::equal_range(entry_starts_.begin(),
                                        entry_starts_.end(), e.local_offset);
    return range.second - range.first > 1;
  };
  out.erase(
      std::remove_if(out.begin() + ptrdiff_t(first_out), out.end(), shared),
      out.end());
  const int kept = int(out.size() - first_out);
  const int64_t directory_total = archive_total_;
  archive_total_ = total_before;
  std::vector<TZipEntryInfo> walked;
  const int64_t from = ScanForLocalHeader(archive, stream_end_);
  const int found =
      from < 0 ? 0 : ScanLocalHeaders(archive, from, walked, select);
  if (found < kept) {
    archive_total_ = directory_total;
    return kept;
  }
  out.resize(first_out);
  std::move(walked.begin(), walked.end(), std::back_inserter(out));
  entry_starts_.clear();
  sequential = true;
  return found;
}

int64_t TUnZip::DataBound(int64_t local_offset) const {
  auto it = std::upper_bound(entry_starts_.begin(), entry_starts_.end(),
                             local_offset);
  return it == entry_starts_.end() ? stream_end_ : *it;
}

bool TUnZip::DelimitDeferredEntry(TStream32& archive, TZipEntryInfo& info) {
  // Sizes deferred to a data descriptor: inflate to find where the data
  // ends, then read the descriptor behind it.
  archive.Seek(info.data_start, soFromBeginning);
  uint64_t total_in = 0, total_out = 0;
  {
    TDecompressStream ds(archive, info.method == 9);
    ds.SetInputLimit(stream_end_ - info.data_start);
    std::vector<uint8_t> discard(static_cast<size_t>(kBlock));
    while (!ds.EndOfStream()) {
      int64_t n = ds.Read(discard);
      // An empty stream (a folder's entry) ends without a byte.
      if (n <= 0 && ds.EndOfStream()) break;
      if (n <= 0) return false;
      if (int64_t(ds.TotalOut()) > MaxEntrySize()) return false;
    }
    total_in = ds.TotalIn();
    total_out = ds.TotalOut();
  }
  const int64_t at = info.data_start + int64_t(total_in);
  std::array<uint8_t, 24> d{};
  const int64_t have = std::min<int64_t>(24, stream_end_ - at);
  if (have < 12 || !ReadAt(archive, at, std::span(d.data(), size_t(have))))
    return false;
  const bool with_sig = GetU32(d.data()) == kDataDescriptorSig;
  const uint8_t* p = d.data() + (with_sig ? 4 : 0);
  info.crc = GetU32(p);
  info.descriptor_length = with_sig ? 16 : 12;
  // A zip64 descriptor has 8-byte sizes; tell it by what follows it.
  if (with_sig && have >= 24) {
    std::array<uint8_t, 4> next{};
    bool short_ok =
        ReadAt(archive, at + 16, next) &&
        (ClassifySignature(GetU32(next.data()), htLocal) == htLocal ||
         ClassifySignature(GetU32(next.data()), htCentral) == htCentral);
    if (!short_ok && ReadAt(archive, at + 24, next) &&
        (ClassifySignature(GetU32(next.data()), htLocal) == htLocal ||
         ClassifySignature(GetU32(next.data()), htCentral) == htCentral))
      info.descriptor_length = 24;
  }
  info.packed_size = total_in;
  info.size = total_out;
  return true;
}

int TUnZip::ScanLocalHeaders(TStream32& archive, int64_t from,
                             std::vector<TZipEntryInfo>& out, bool select) {
  if (OnCorruptZipHeader) {
    bool cancel = true;
    OnCorruptZipHeader(this, HeaderBit(htLocal), cancel);
    if (cancel) return 0;
  }
  int64_t pos = from;
  std::array<uint8_t, kLocalHeaderSize> raw;
  if (!ReadAt(archive, pos, raw)) return 0;
  if (GetU32(raw.data()) == kDataDescriptorSig) {
    pos += 4;
    if (!ReadAt(archive, pos, raw)) return 0;
  }
  TZipCrypt header_crypt;
  int listed = 0;
  int number = 0;
  while (!cancel_ &&
         ClassifySignature(GetU32(raw.data()), htLocal) == htLocal) {
    const bool enc = IsEncryptedSignature(GetU32(raw.data()));
    if (enc) DecryptHeader(header_crypt, raw, htLocal);
    const TLocalHeader h = TLocalHeader::Parse(raw);
    std::vector<uint8_t> name_extra(size_t(h.name_length) + h.extra_length);
    if (!ReadAt(archive, pos + kLocalHeaderSize, name_extra)) break;
    if (enc)
      header_crypt.DecryptBuffer(std::span(name_extra.data(), h.name_length));
    std::string raw_name(reinterpret_cast<const char*>(name_extra.data()),
                         h.name_length);
    TEntrySizes sizes{h.packed_size, h.size, 0};
    ApplyExtraField(std::span(name_extra).subspan(h.name_length), false, sizes);
    TZipEntryInfo info;
    info.name = StoredEntryName(raw_name, h.flags,
                                std::span(name_extra).subspan(h.name_length),
                                translate_oem_char_);
    info.raw_name = raw_name;
    info.version_made_by = 0;
    info.flags = h.flags;
    info.method = h.method;
    info.time = h.time;
    info.date = h.date;
    info.crc = h.crc;
    info.packed_size = sizes.packed_size;
    info.size = sizes.size;
    info.local_offset = pos;
    info.disk = 1;
    info.number = ++number;
    info.is_directory = IsDirectoryEntry(info.name, 0, info.size);
    info.data_start = pos + kLocalHeaderSize + int64_t(name_extra.size());
    bool delimited = true;
    if ((h.flags & 8) && info.packed_size == 0 && !(h.flags & 1) &&
        (h.method == 8 || h.method == 9))
      delimited = DelimitDeferredEntry(archive, info);
    if (!select || IsSelected(info.name)) {
      if (!info.is_directory)
        archive_total_ += int64_t(std::min<uint64_t>(info.size, INT64_MAX / 4));
      newest_date_ = std::max(newest_date_, info.DosDateTime());
      out.push_back(info);
      ++listed;
    }
    if (!delimited || info.packed_size > uint64_t(stream_end_)) break;
    const int64_t next =
        info.data_start + int64_t(info.packed_size) + info.descriptor_length;
    if (next <= pos || next > stream_end_ - kLocalHeaderSize) break;
    pos = next;
    if (!ReadAt(archive, pos, raw)) break;
  }
  return listed;
}

bool TUnZip::CheckPassword(std::span<const uint8_t, 12> header,
                           const TZipEntryInfo& info) {
  auto try_one = [&](const std::string& pw) {
    return crypt_.CheckEncryptionHeader(header, info.flags, info.crc, pw,
                                        info.time);
  };
  if (!password_.empty() && try_one(password_)) return true;
  for (const std::string& pw : passwords_) {
    if (!pw.empty() && try_one(pw)) {
      password_ = pw;
      return true;
    }
  }
  if (!OnGetPassword) {
    if (passwords_.empty() && password_.empty())
      ReportError(info.name, "OnGetPassword", volume_name_,
                  kErrEventNotAssigned);
    return false;
  }
  for (int attempt = 0; attempt < password_attempts_ && !cancel_; ++attempt) {
    std::string pw;
    bool try_again = true;
    timer_.Pause();
    OnGetPassword(this, info.name, pw, try_again);
    timer_.Resume();
    if (pw.empty() || cancel_) break;
    if (try_one(pw)) {
      password_ = pw;
      return true;
    }
    if (!try_again) break;
  }
  return false;
}

int TUnZip::DecompressEntry(TStream32& archive, const TZipEntryInfo& info,
                            int64_t data_start, int64_t packed,
                            bool encrypted) {
  const int64_t available = std::max<int64_t>(0, stream_end_ - data_start);
  const int64_t limit = std::min(packed, available);
  const int64_t size = int64_t(std::min<uint64_t>(info.size, INT64_MAX / 4));
  // `pending`: bytes decoded but not yet counted as written.
  auto progress = [&](int64_t pending = 0) {
    DoProgress(
        Percent(EntryWritten() + pending, size),
        Percent(archive_total_ - bytes_to_go_ + pending, archive_total_));
  };
  switch (info.method) {
    case 0: {
      // Stored data is as long as the entry: never copy past the smaller of
      // the two stated sizes (the rest would be the next entry's bytes).
      const int64_t stored = std::min(limit, size);
      std::vector<uint8_t> buffer(
          static_cast<size_t>(std::min(kBlock, std::max<int64_t>(stored, 1))));
      archive.Seek(data_start, soFromBeginning);
      int64_t remaining = stored;
      while (remaining > 0 && !RunAborted()) {
        int64_t n = archive.Read(std::span(
            buffer.data(), size_t(std::min<int64_t>(remaining, kBlock))));
        if (n <= 0) break;
        if (encrypted)
          crypt_.DecryptBuffer(std::span(buffer.data(), size_t(n)));
        if (!WriteOutput(std::span(buffer.data(), size_t(n)))) break;
        remaining -= n;
        progress();
      }
      return 0;
    }
    case 8:
    case 9: {
      const bool deflate64 = info.method == 9;
      // Whole-entry fast path for memory output when the packed bytes fit.
      if (OutputMode() == kOutputMemory && limit > 0 &&
          limit <= kFastPathLimit && size <= MaxEntrySize() &&
          size <= limit * kMaxDeflateRatio + 65536 &&
          size <= kFastPathLimit * 4) {
        const TZipCrypt::Keys saved = crypt_.GetKeys();
        // Packed bytes that the file's read-ahead already holds (a small
        // archive comes whole with its directory) are decoded where they
        // lie. Others, and enciphered ones (deciphered in place), are read
        // into a buffer of their own, not cleared: the read fills it or the
        // fast path is not taken.
        std::span<const uint8_t> in;
        std::unique_ptr<uint8_t[]> packed_bytes;
        if (const auto* file = dynamic_cast<const THandleStream32*>(&archive);
            file && !encrypted)
          in = file->ReadAhead(data_start, size_t(limit));
        if (in.empty()) {
          packed_bytes.reset(new uint8_t[size_t(limit)]);
          const std::span<uint8_t> read(packed_bytes.get(), size_t(limit));
          if (ReadAt(archive, data_start, read)) {
            if (encrypted) crypt_.DecryptBuffer(read);
            in = read;
          }
        }
        if (!in.empty()) {
          // Inflate straight into the memory stream, the host's messages and
          // progress between stretches, then the CRC in one pass over the
          // entry: checked stretch by stretch right behind the decoder, an
          // entry of highly repetitive data took a few percent longer. The
          // pass runs at tens of GB/s: the host waits milliseconds at most.
          // With no message pump and no progress handler nothing can run
          // between stretches: the entry decodes in one go, without pauses.
          std::span<uint8_t> out = ReserveOutput(size);
          if (out.size() == size_t(size)) {
            int64_t decoded = 0;
            const InflateResult r =
                !OnProcessMessages && !OnProgress
                    ? InflateBuffer(in, out, deflate64)
                    : InflateBuffer(in, out, deflate64, kPumpStretch,
                                    [&](std::span<const uint8_t> done) {
                                      decoded += int64_t(done.size());
                                      progress(decoded);
                                      return !RunAborted() &&
                                             ReservedOutputIntact();
                                    });
            // The room must still be there after the last stretch's pump.
            if (r.code == kInflateStreamEnd && int64_t(r.produced) == size &&
                ReservedOutputIntact()) {
              CommitOutput(size, Crc32Zip(EntryCrc(), out));
              return 0;
            }
            CommitOutput(0, 0);
          }
        }
        crypt_.SetKeys(saved);
      }
      // A small entry for a stream or a file: decoded whole into buffers
      // kept from entry to entry and written in one piece, as the streaming
      // decoder below would write it, without that decoder's state and
      // window made for each entry. Anything else that happens (bad data,
      // sizes that disagree with the data) is left to the streaming
      // decoder, which reports it.
      if (OutputMode() != kOutputMemory && limit > 0 && limit <= kBlock &&
          size > 0 && size <= kBlock && size <= MaxEntrySize()) {
        const TZipCrypt::Keys saved = crypt_.GetKeys();
        // Each buffer has the decoder's room past its end, so that a small
        // entry decodes on the fast path to its last byte; the room's input
        // is zeros, and a result that reaches into either room is refused.
        constexpr size_t kInSize = size_t(kBlock) + kInflateInputRoom;
        if (!small_buffers_)
          small_buffers_.reset(
              new uint8_t[kInSize + size_t(kBlock) + kInflateOutputRoom]);
        const std::span<uint8_t> in(small_buffers_.get(), size_t(limit));
        const std::span<uint8_t> out(small_buffers_.get() + kInSize,
                                     size_t(size));
        if (ReadAt(archive, data_start, in)) {
          if (encrypted) crypt_.DecryptBuffer(in);
          std::fill_n(in.data() + in.size(), kInflateInputRoom, uint8_t{0});
          const InflateResult r = InflateBuffer(
              {in.data(), in.size() + kInflateInputRoom},
              {out.data(), out.size() + kInflateOutputRoom}, deflate64);
          if (r.code == kInflateStreamEnd && r.consumed <= in.size() &&
              r.produced == out.size()) {
            if (RunAborted()) return 0;
            progress();
            if (RunAborted()) return 0;
            WriteOutput(out);
            return 0;
          }
        }
        crypt_.SetKeys(saved);
      }
      archive.Seek(data_start, soFromBeginning);
      TDecompressStream ds(archive, deflate64);
      ds.SetInputLimit(limit);
      if (encrypted) ds.SetCrypt(&crypt_);
      // No larger than the entry: most entries are small, and a block-sized
      // buffer for each would cost more than decoding them.
      std::vector<uint8_t> buffer(
          static_cast<size_t>(std::clamp<int64_t>(size, 1, kBlock)));
      int64_t remaining = size;
      while (remaining > 0 && !RunAborted()) {
        progress();
        if (RunAborted()) break;
        int64_t n = ds.Read(std::span(
            buffer.data(), size_t(std::min<int64_t>(remaining, kBlock))));
        if (n <= 0) {
          if (cancel_) return 0;  // the run stopped under the stream
          ReportError(info.name, "", volume_name_, kErrDecompression);
          return kErrDecompression;
        }
        if (!WriteOutput(std::span(buffer.data(), size_t(n)))) break;
        remaining -= n;
      }
      return 0;
    }
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6: {
      // The old methods pull packed bytes through a hook that owns the
      // entry's byte budget and the deciphering.
      archive.Seek(data_start, soFromBeginning);
      int64_t remaining = limit;
      TReadHook read = [&](std::span<uint8_t> buf) -> size_t {
        if (remaining <= 0 || RunAborted()) return 0;
        int64_t n = archive.Read(buf.first(
            size_t(std::min<int64_t>(remaining, int64_t(buf.size())))));
        if (n <= 0) return 0;
        if (encrypted) crypt_.DecryptBuffer(buf.first(size_t(n)));
        remaining -= n;
        return size_t(n);
      };
      TWriteHook write = [&](std::span<const uint8_t> data) {
        bool ok = WriteOutput(data);
        progress();
        return ok && !RunAborted();
      };
      const uint64_t out_size = uint64_t(size);
      int err = info.method == 1 ? Unshrink(read, write, out_size)
                : info.method <= 5
                    ? Unreduce(read, write, info.method - 1, out_size)
                    : Explode(read, write, info.flags, out_size);
      if (err == 0 || cancel_ ||
          (err == old_method_error::kWrite &&
           (EntryStatus() != 0 || RunAborted())))
        return 0;
      ReportError(info.name, "", volume_name_, err);
      return err;
    }
    default:
      ReportError(info.name, "", volume_name_, kErrUnsupportedMethod);
      return kErrUnsupportedMethod;
  }
}

int TUnZip::ReadLocalHeader(TStream32& archive, const TZipEntryInfo& info,
                            int64_t* data_start) {
  TLocalHeaderBuffer buffer(info.raw_name.size());
  const std::span<uint8_t> raw = buffer.Bytes();
  if (info.local_offset < 0 || !ReadAt(archive, info.local_offset, raw) ||
      ClassifySignature(GetU32(raw.data()), htLocal) != htLocal)
    return kErrBadLocalOffset;
  const std::span<uint8_t> header(raw.data(), kLocalHeaderSize);
  const std::span<uint8_t> name(raw.data() + kLocalHeaderSize,
                                info.raw_name.size());
  if (IsEncryptedSignature(GetU32(raw.data()))) {
    TZipCrypt header_crypt;
    DecryptHeader(header_crypt, header, htLocal);
    header_crypt.DecryptBuffer(name);
  }
  const TLocalHeader h = TLocalHeader::Parse(
      std::span<const uint8_t, kLocalHeaderSize>(raw.data(), kLocalHeaderSize));
  if (h.name_length != info.raw_name.size() ||
      !std::equal(name.begin(), name.end(), info.raw_name.begin(),
                  [](uint8_t a, char b) { return a == uint8_t(b); }) ||
      !LocalHeaderAgrees(h, info.flags, info.method, info.crc, info.packed_size,
                         info.size))
    return kErrLocalHeader;
  *data_start =
      info.local_offset + kLocalHeaderSize + h.name_length + h.extra_length;
  return 0;
}

int TUnZip::CheckLocalHeaders(const std::vector<TZipEntryInfo>& entries) {
  if (RefuseNestedRun()) return kErrNothingToDo;
  std::unique_ptr<TFileStream32> file;
  TDiskSpannObj span(*this);
  TStream32* archive = OpenArchive(file, span);
  if (!archive) return kErrOpenFile;
  for (const TZipEntryInfo& e : entries) {
    if (e.data_start >= 0) continue;  // read from its local header
    int64_t data_start = 0;
    if (const int status = ReadLocalHeader(*archive, e, &data_start)) {
      if (damage_ == 0) damage_ = status;
      ReportError(e.name, "", volume_name_, status);
      return status;
    }
  }
  return 0;
}

void TUnZip::ExtractEntry(TStream32& archive, const TZipEntryInfo& info,
                          bool sequential) {
  entry_name_ = info.name;
  entry_number_ = info.number;
  entry_size_ = int64_t(std::min<uint64_t>(info.size, INT64_MAX / 4));
  entry_packed_size_ =
      int64_t(std::min<uint64_t>(info.packed_size, INT64_MAX / 4));
  current_file_name_ = entry_name_;
  if (info.is_directory) {
    MakeStoredDir(info.name);
    return;
  }
  if (!BuildOutputName() || !BeginEntry(false)) return;
  auto skip = [&](int status, bool report) {
    // A run stopped under a read (a volume refused) reports nothing more.
    if (cancel_) {
      status = kErrUserCanceled;
      report = false;
    }
    if (report) ReportError(info.name, "", volume_name_, status);
    SkipEntry(status);
    if (files_processed_ > 0) --files_processed_;
  };

  int64_t data_start = info.data_start;
  if (!sequential) {
    if (const int status = ReadLocalHeader(archive, info, &data_start)) {
      if (status == kErrLocalHeader && damage_ == 0) damage_ = status;
      skip(status, true);
      return;
    }
  }
  int64_t packed = entry_packed_size_;
  // An entry's data never reaches into the next entry or the directory,
  // whatever its sizes claim.
  if (!sequential)
    packed = std::min(
        packed,
        std::max<int64_t>(0, DataBound(info.local_offset) - data_start));
  if (data_start > stream_end_) {
    skip(kErrBadFileHeader, true);
    return;
  }
  const bool encrypted = (info.flags & 1) != 0;
  if (encrypted) {
    // The 12-byte encryption header comes first; fewer packed bytes than
    // that cannot be an entry.
    std::array<uint8_t, 12> header;
    if (packed < 12 || !ReadAt(archive, data_start, header)) {
      skip(kErrBadFileHeader, true);
      return;
    }
    if (!CheckPassword(header, info)) {
      skip(kErrInvalidPassword, true);
      return;
    }
    data_start += 12;
    packed -= 12;
  }
  if (!OpenOutput()) {
    skip(EntryStatus() ? EntryStatus() : kErrOpenFile, false);
    return;
  }
  const int status =
      DecompressEntry(archive, info, data_start, packed, encrypted);
  FinishEntry(status, status != kErrUnsupportedMethod, info.crc,
              info.DosDateTime(), info.external_attributes,
              info.version_made_by);
  // An entry of a method this reader lacks was not extracted.
  if (status == kErrUnsupportedMethod && files_processed_ > 0)
    --files_processed_;
}

void TUnZip::ExtractListed(TStream32& archive,
                           const std::vector<TZipEntryInfo>& list,
                           bool sequential) {
  bytes_to_go_ = archive_total_;
  for (const TZipEntryInfo& info : list) {
    if (RunAborted()) break;
    ExtractEntry(archive, info, sequential);
  }
}

bool TUnZip::PrepareArchive(TStream32& archive) {
  // Bounds of the data: the archive file, or for a spanned set the address
  // past the end of its last volume; a plain file is the one OpenArchive sized.
  stream_end_ = Spanned() ? archive.Size() : archive_size_;
  if (Sequential() || Spanned()) return true;
  if (tail_.empty_archive || (tail_.flags & HeaderBit(htCentral))) return true;
  // Neither a central directory nor local headers to walk.
  ReportError("", "", archive_file_, kErrHeaderNotFound);
  return false;
}

void TUnZip::ExtractArchive(TStream32& archive) {
  if (!PrepareArchive(archive)) return;
  run_entries_.clear();
  archive_total_ = 0;
  bool sequential = false;
  if (ListArchive(archive, run_entries_, true, sequential) > 0)
    ExtractListed(archive, run_entries_, sequential);
}

bool TUnZip::ListEntries(std::vector<TZipEntryInfo>& entries) {
  entries.clear();
  damage_ = 0;
  if (RefuseNestedRun()) return false;
  ResetRunState();
  std::unique_ptr<TFileStream32> file;
  TDiskSpannObj span(*this);
  TStream32* archive = OpenArchive(file, span);
  if (!archive) return false;
  if (!PrepareArchive(*archive)) return false;
  bool sequential = false;
  ListArchive(*archive, entries, false, sequential);
  return !cancel_ && damage_ == 0;
}

}  // namespace qs
