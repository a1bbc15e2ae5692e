/*
 * Reads single entries out of a plain zip archive and writes a new archive from front to back. For
 * reading, Open takes the file's tail, checks the whole directory once and leaves a span over its
 * raw bytes. Find returns a byte offset into that span, and Read and Crc take it as their handle,
 * so a handle means nothing after the next Open or Close. For writing, position_ counts the bytes
 * sent out and supplies each local header offset, while central_ gathers directory records until
 * Finish writes them. After a failed write the stream and these counters can disagree, so the
 * build has to be abandoned.
 */
#include "archive/JarRebuild.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "archive/CompressBase.h"
#include "archive/Inflate.h"
#include "archive/ZipGlobals.h"
#include "archive/ZipMessages.h"
#include "platform/core/Crc32.h"

namespace qs {
namespace {

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kFlagUtf8 = 0x0800;
// All ones in a 32-bit size or offset is the zip64 marker, so the largest plain value is one less;
// hence the == and >= tests against it.
constexpr uint64_t kMax32 = 0xFFFFFFFFu;
constexpr uint16_t kUnicodePathTag = 0x7075;

// How much of the file's tail the first read takes: the end record and the
// directory of a book of a few hundred chapters.
constexpr size_t kTailRead = 16384;
// A directory larger than this is left to the extractor.
constexpr uint64_t kMaxDirectory = uint64_t(64) << 20;

uint32_t Crc32Of(std::span<const uint8_t> data) { return Crc32Zip(0, data); }

// Whether an extra field holds a block with `tag`.
bool HasExtraBlock(std::span<const uint8_t> extra, uint16_t tag) {
  size_t pos = 0;
  while (extra.size() - pos >= 4) {
    if (GetU16(&extra[pos]) == tag) return true;
    pos += 4 + size_t(GetU16(&extra[pos + 2]));
    // Keeps the unsigned subtraction in the loop condition from wrapping. In a 10-byte field whose
    // first block claims 20 bytes, pos becomes 24, and 10 - 24 would look like a huge remainder.
    if (pos > extra.size()) break;
  }
  return false;
}

// The extra field without the blocks that a copy must not carry: zip64
// sizes (the copy writes plain 32-bit sizes) and, for a renamed entry, the
// Unicode path of the old name. A malformed tail is dropped.
std::vector<uint8_t> FilterExtra(std::span<const uint8_t> extra, bool renamed) {
  std::vector<uint8_t> out;
  size_t pos = 0;
  while (extra.size() - pos >= 4) {
    const uint16_t tag = GetU16(&extra[pos]);
    const uint16_t len = GetU16(&extra[pos + 2]);
    // Ends at a block that claims more than is left, so pos never passes the size. In 12 bytes, a
    // first block of length 4 takes 8; a second claiming length 1 has 0 bytes of data left and is
    // dropped.
    if (extra.size() - pos - 4 < len) break;
    if (tag != 0x0001 && !(renamed && tag == kUnicodePathTag))
      out.insert(out.end(), extra.begin() + long(pos),
                 extra.begin() + long(pos + 4 + len));
    pos += 4 + size_t(len);
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// TJarDirectory

void TJarDirectory::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // With the span empty, Find returns -1 and Crc returns 0. The buffers keep their memory for the
  // next archive.
  dir_ = {};
}

// Loops because pread may return fewer bytes than asked. End of file before `count` bytes is a
// failure, so true means the whole range was filled.
bool TJarDirectory::PRead(uint8_t* buffer, size_t count, int64_t offset) const {
  size_t done = 0;
  while (done < count) {
    const ssize_t n =
        pread(fd_, buffer + done, count - done, off_t(offset + int64_t(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool TJarDirectory::Open(const std::string& path) {
  Close();
  // Non-blocking: a pipe or device given as a book must not hang the open.
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return false;
  // The order matters: ReadDirectory takes the file size from stat_, and only a regular file has a
  // size that can be relied on here.
  if (fstat(fd_, &stat_) != 0 || !S_ISREG(stat_.st_mode) || !ReadDirectory()) {
    Close();
    return false;
  }
  return true;
}

bool TJarDirectory::ReadDirectory() {
  const int64_t size = int64_t(stat_.st_size);
  if (size < kEndRecordSize) return false;
  // `block` is how much of tail_ belongs to this file. The buffer can be longer and still hold
  // bytes of an earlier archive, so the search below is bounded by block and not by tail_.size().
  const size_t block = size_t(std::min<int64_t>(size, int64_t(kTailRead)));
  if (tail_.size() < kTailRead) tail_.resize(kTailRead);
  // File offset of tail_[0]. A 100000-byte file gives block 16384 and base 83616, so file offset
  // 90000 is tail_[6384].
  const int64_t base = size - int64_t(block);
  if (!PRead(tail_.data(), block, base)) return false;

  // The end record whose comment ends the file, searched from the end.
  int64_t found = -1;
  for (int64_t p = int64_t(block) - kEndRecordSize; p >= 0; --p) {
    const uint8_t* r = &tail_[size_t(p)];
    if (r[0] != 0x50 || GetU32(r) != kEndSig) continue;
    // The signature bytes may also occur inside a comment, so a match counts only if its stated
    // comment length runs exactly to the end of the file. An end record whose long comment pushes
    // it out of the tail is not found, and the archive is declined.
    if (p + kEndRecordSize + GetU16(r + 20) == int64_t(block)) {
      found = p;
      break;
    }
  }
  if (found < 0) return false;
  const uint8_t* end = &tail_[size_t(found)];
  const int64_t end_pos = base + found;
  const uint16_t disk = GetU16(end + 4), cd_disk = GetU16(end + 6);
  const uint16_t on_disk = GetU16(end + 8), total = GetU16(end + 10);
  const uint32_t cd_size = GetU32(end + 12), cd_offset = GetU32(end + 16);
  // The directory must end exactly where the end record starts: offset 5000 and size 300 need the
  // end record at 5300. Bytes put in front of the archive shift end_pos but not the stored offset,
  // so they fail here. The sum is made in 64 bits so that it cannot wrap.
  if (disk != 0 || cd_disk != 0 || on_disk != total || total == 0xFFFF ||
      cd_size == kMax32 || cd_offset == kMax32 ||
      uint64_t(cd_offset) + cd_size != uint64_t(end_pos) ||
      cd_size > kMaxDirectory)
    return false;
  // A zip64 locator before the end record: the 32-bit fields may not be
  // the whole story.
  if (end_pos >= kZip64LocatorSize) {
    std::array<uint8_t, 4> sig;
    // The locator would sit directly before the end record. When that lies ahead of the bytes
    // already read, its signature takes a small read of its own.
    const int64_t at = end_pos - kZip64LocatorSize;
    if (at >= base)
      std::copy_n(&tail_[size_t(at - base)], 4, sig.begin());
    else if (!PRead(sig.data(), 4, at))
      return false;
    if (GetU32(sig.data()) == kZip64LocatorSig) return false;
  }

  if (int64_t(cd_offset) >= base) {
    // The span points into tail_, so tail_ must not be resized while dir_ is in use. An empty
    // directory has its offset at the end record, which is still a valid index.
    dir_ = std::span<const uint8_t>(&tail_[size_t(cd_offset - base)], cd_size);
  } else {
    dir_buffer_.resize(cd_size);
    if (!PRead(dir_buffer_.data(), cd_size, cd_offset)) return false;
    dir_ = dir_buffer_;
  }
  // Read uses this as the upper bound for an entry's data.
  cd_offset_ = cd_offset;

  // Every header whole and of the plain form, as many as the end record
  // counts, and no two entries sharing bytes (each at least a local header,
  // its name and its data, all before the directory).
  size_t pos = 0, count = 0;
  extents_.clear();
  while (pos < dir_.size()) {
    if (dir_.size() - pos < size_t(kCentralHeaderSize)) return false;
    const uint8_t* h = &dir_[pos];
    if (GetU32(h) != kCentralSig || GetU16(h + 34) != 0) return false;
    const size_t name = GetU16(h + 28), extra = GetU16(h + 30),
                 comment = GetU16(h + 32);
    const size_t length = kCentralHeaderSize + name + extra + comment;
    // Once each record has passed this test, Find can walk the directory without bounds checks of
    // its own.
    if (dir_.size() - pos < length) return false;
    if (extra != 0 &&
        HasExtraBlock(dir_.subspan(pos + kCentralHeaderSize + name, extra),
                      kUnicodePathTag))
      return false;
    const uint64_t local = GetU32(h + 42);
    // The end is a lower bound, because the length of the local extra field is not known from the
    // directory. An entry at 0 with a 5-byte name and 100 packed bytes takes at least 30 + 5 +
    // 100, so the range is 0 to 135.
    extents_.push_back(
        {local, local + uint64_t(kLocalHeaderSize) + name + GetU32(h + 20)});
    pos += length;
    ++count;
  }
  if (count != total) return false;
  // After sorting by start, comparing each end with the next start is enough to prove that no two
  // ranges overlap; the last one is held against the directory's start. Two entries naming the
  // same offset fail, since each range is longer than zero.
  std::sort(extents_.begin(), extents_.end());
  for (size_t i = 0; i < extents_.size(); ++i)
    if (extents_[i].second >
        (i + 1 < extents_.size() ? extents_[i + 1].first : cd_offset))
      return false;
  return true;
}

int64_t TJarDirectory::Find(std::string_view name) const {
  size_t pos = 0;
  while (pos < dir_.size()) {
    const uint8_t* h = &dir_[pos];
    const size_t length = GetU16(h + 28);
    const std::string_view stored(
        reinterpret_cast<const char*>(h) + kCentralHeaderSize, length);
    if (SameEntryName(stored, name)) return int64_t(pos);
    // Steps over the name, extra field and comment to the next record; the lengths were checked
    // when the directory was read.
    pos += kCentralHeaderSize + length + GetU16(h + 30) + GetU16(h + 32);
  }
  return -1;
}

uint32_t TJarDirectory::Crc(int64_t entry) const {
  // Covers the -1 that Find gives for a missing name. The 0 returned then is also a possible CRC,
  // so a caller has to test the handle itself to tell them apart.
  if (entry < 0 || size_t(entry) + kCentralHeaderSize > dir_.size()) return 0;
  return GetU32(&dir_[size_t(entry) + 16]);
}

bool TJarDirectory::Read(int64_t entry, uint64_t limit, std::string& out) {
  if (fd_ < 0 || entry < 0 || size_t(entry) >= dir_.size()) return false;
  const TCentralHeader c =
      TCentralHeader::Parse(std::span<const uint8_t, kCentralHeaderSize>(
          &dir_[size_t(entry)], kCentralHeaderSize));
  // Deflated data of a given size never takes much more room than the
  // data itself: the packed size is bounded by the limit too.
  if ((c.flags & kFlagEncrypted) || (c.method != 0 && c.method != 8) ||
      c.size > limit || c.packed_size > limit + limit / 8 + 1024 ||
      c.packed_size == kMax32 || c.size == kMax32 || c.local_offset == kMax32 ||
      (c.method == 0 && c.packed_size != c.size))
    return false;
  // The local header, its name, the extra field the directory suggests and
  // the data, in one read.
  const int64_t local = c.local_offset;
  const int64_t room = cd_offset_ - local;
  // The local extra field may differ in length from the directory's, so this is only an estimate.
  // With a 10-byte name, no directory extra and 500 packed bytes, 540 bytes are read; if the local
  // extra turns out to be 28 bytes, the data ends at 568 and the last 28 are fetched below.
  const int64_t guess = int64_t(kLocalHeaderSize) + c.name_length +
                        c.extra_length + c.packed_size;
  // Also guarantees that the first read covers the fixed header and the name, which are parsed and
  // compared before any further length is known.
  if (room < int64_t(kLocalHeaderSize) + c.name_length + c.packed_size)
    return false;
  packed_.resize(size_t(std::min(guess, room)));
  if (!PRead(packed_.data(), packed_.size(), local)) return false;
  const TLocalHeader l =
      TLocalHeader::Parse(std::span<const uint8_t, kLocalHeaderSize>(
          packed_.data(), kLocalHeaderSize));
  if (l.signature != kLocalSig || l.name_length != c.name_length ||
      (l.flags & kFlagEncrypted) ||
      !LocalHeaderAgrees(l, c.flags, c.method, c.crc, c.packed_size, c.size) ||
      !std::equal(packed_.begin() + kLocalHeaderSize,
                  packed_.begin() + kLocalHeaderSize + l.name_length,
                  &dir_[size_t(entry) + kCentralHeaderSize]))
    return false;
  const int64_t data_start =
      int64_t(kLocalHeaderSize) + l.name_length + l.extra_length;
  // The local extra length comes from the file, so the data's end is checked again before the
  // buffer grows to fit it.
  if (data_start + int64_t(c.packed_size) > room) return false;
  if (data_start + int64_t(c.packed_size) > int64_t(packed_.size())) {
    const size_t had = packed_.size();
    packed_.resize(size_t(data_start + int64_t(c.packed_size)));
    if (!PRead(packed_.data() + had, packed_.size() - had,
               local + int64_t(had)))
      return false;
  }
  const std::span<const uint8_t> data(packed_.data() + data_start,
                                      c.packed_size);
  // From here on a false return leaves `out` resized and perhaps partly filled, so its content
  // counts only when the result is true. The size was already held to `limit`.
  out.resize(c.size);
  const std::span<uint8_t> target(reinterpret_cast<uint8_t*>(out.data()),
                                  out.size());
  if (c.method == 0) {
    std::copy(data.begin(), data.end(), target.begin());
  } else {
    const InflateResult r = InflateBuffer(data, target, false);
    // The stream must both end and fill the target exactly; data that stops short of the stated
    // size is refused.
    if (r.code != kInflateStreamEnd || r.produced != c.size) return false;
  }
  return Crc32Of(target) == c.crc;
}

// ---------------------------------------------------------------------------
// TZipBuilder

struct TZipBuilder::TDeflater {
  z_stream z{};
  // Set once deflateInit2 has succeeded, so the destructor does not end a state that was never set
  // up. The stream stays at one heap address because zlib's state keeps a pointer back to it.
  bool ready = false;
  ~TDeflater() {
    if (ready) deflateEnd(&z);
  }
};

TZipBuilder::TZipBuilder(TStream32& out) : out_(out) {}

// Defined here, where TDeflater is complete, because unique_ptr needs the full type to delete it.
TZipBuilder::~TZipBuilder() = default;

int TZipBuilder::Write(std::span<const uint8_t> bytes) {
  try {
    // Cleared first so that a failure which sets no errno is not reported with the value of some
    // earlier call.
    errno = 0;
    out_.WriteBuffer(bytes);
  } catch (const EStreamError&) {
    return WriteErrorId(errno, kErrWriteFile);
  }
  // Advances only after the whole block went out; a failed write may have left part of it in the
  // stream uncounted.
  position_ += bytes.size();
  return 0;
}

int TZipBuilder::AddHeaders(const TCentralHeader& central,
                            std::string_view name,
                            std::span<const uint8_t> local_extra) {
  // The largest offset and count the 32-bit records hold; the all-ones
  // values would tell readers to look for zip64 records.
  if (name.size() > 0xFFFF) return kErrInvalidFileName;
  if (entries_ >= 0xFFFF || position_ >= kMax32 || local_extra.size() > 0xFFFF)
    return kErrMaxFileSize;
  TLocalHeader l;
  l.version_needed = central.version_needed;
  l.flags = central.flags;
  l.method = central.method;
  l.time = central.time;
  l.date = central.date;
  l.crc = central.crc;
  l.packed_size = central.packed_size;
  l.size = central.size;
  l.name_length = uint16_t(name.size());
  l.extra_length = uint16_t(local_extra.size());
  std::vector<uint8_t> local(kLocalHeaderSize);
  l.Store(std::span<uint8_t, kLocalHeaderSize>(local.data(), kLocalHeaderSize));
  local.insert(local.end(), name.begin(), name.end());
  local.insert(local.end(), local_extra.begin(), local_extra.end());

  TCentralHeader c = central;
  c.name_length = uint16_t(name.size());
  // The directory record gets neither extra field nor comment, so its lengths must be zero; the
  // extra bytes go into the local header only.
  c.extra_length = 0;
  c.comment_length = 0;
  c.disk_start = 0;
  c.internal_attributes = 0;
  // Taken before the Write below moves position_, so it names the first byte of this entry's local
  // header.
  c.local_offset = uint32_t(position_);
  const size_t at = central_.size();
  central_.resize(at + kCentralHeaderSize);
  c.Store(std::span<uint8_t, kCentralHeaderSize>(&central_[at],
                                                 kCentralHeaderSize));
  central_.insert(central_.end(), name.begin(), name.end());
  // The entry is counted and its directory record queued before the local header is written, so a
  // failed Write leaves an entry in central_ that the output lacks.
  ++entries_;
  return Write(local);
}

int TZipBuilder::CopyEntry(TStream32& source, const TZipEntryInfo& info,
                           std::string_view new_name) {
  // The source is checked in full before the first byte is written, so a refusal of a bad entry
  // leaves the output as it was. Only failures from AddHeaders' write onwards can leave a partial
  // entry.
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
  // A local header that is not its entry's own (another name, or other
  // data than the directory says) marks a damaged archive: copying it
  // would carry the wrong bytes on.
  if (info.data_start < 0 &&
      (name_bytes != info.raw_name ||
       !LocalHeaderAgrees(local, info.flags, info.method, info.crc,
                          info.packed_size, info.size)))
    return kErrLocalHeader;
  // A data start supplied by the caller wins over the one worked out from the local header, and
  // the name and size comparison above is then skipped.
  const int64_t data_start = info.data_start >= 0
                                 ? info.data_start
                                 : info.local_offset + kLocalHeaderSize +
                                       local.name_length + local.extra_length;
  // The packed size is compared with what remains after data_start rather than added to it, so a
  // large value cannot overflow the sum.
  const int64_t source_size = source.Size();
  if (data_start < 0 || data_start > source_size ||
      int64_t(info.packed_size) > source_size - data_start)
    return kErrBadLocalOffset;

  // A copy carries its sizes in the local header, so it needs no data
  // descriptor, which streaming readers accept only after deflated data.
  // An enciphered entry keeps it: its password check byte depends on it.
  uint16_t flags = info.flags;
  if (!(flags & kFlagEncrypted)) flags &= uint16_t(~kFlagDescriptor);
  const bool renamed = !new_name.empty();
  std::string stored_name = name_bytes;
  if (renamed) {
    bool utf8 = false;
    stored_name = PlatformNameToZip(new_name, &utf8);
    // The UTF-8 bit describes the name bytes, so a new name sets or clears it afresh, while a kept
    // name keeps its old bit.
    flags = uint16_t(utf8 ? flags | kFlagUtf8 : flags & ~kFlagUtf8);
  }
  TCentralHeader c;
  c.version_made_by = info.version_made_by;
  c.version_needed = local.version_needed;
  c.flags = flags;
  c.method = info.method;
  c.time = info.time;
  c.date = info.date;
  c.crc = info.crc;
  c.packed_size = uint32_t(info.packed_size);
  c.size = uint32_t(info.size);
  c.external_attributes = info.external_attributes;
  if (int r = AddHeaders(c, stored_name, FilterExtra(extra, renamed))) return r;
  if (source.Seek(data_start, soFromBeginning) != data_start)
    return kErrReadFile;
  // A short count or a read error is put down to the source; another stream error is taken as the
  // output's and numbered from errno.
  try {
    errno = 0;
    if (out_.CopyExact(source, int64_t(info.packed_size)) !=
        int64_t(info.packed_size))
      return kErrReadFile;
  } catch (const EReadError&) {
    return kErrReadFile;
  } catch (const EStreamError&) {
    return WriteErrorId(errno, kErrWriteFile);
  }
  // CopyExact writes past Write, so the bytes are counted by hand; otherwise the offsets of later
  // entries and of the directory would fall short.
  position_ += info.packed_size;
  // Still set only for an enciphered entry that had it. The descriptor goes through Write so that
  // its 16 bytes are counted too.
  if (flags & kFlagDescriptor) {
    std::array<uint8_t, 16> d;
    PutU32(&d[0], kDataDescriptorSig);
    PutU32(&d[4], info.crc);
    PutU32(&d[8], uint32_t(info.packed_size));
    PutU32(&d[12], uint32_t(info.size));
    if (int r = Write(d)) return r;
  }
  return 0;
}

int TZipBuilder::AddEntry(std::string_view name, std::span<const uint8_t> data,
                          uint32_t dos_date_time, bool store) {
  // Keeps the length within the 32-bit size field and within zlib's avail_in.
  if (data.size() >= kMax32) return kErrMaxFileSize;
  bool utf8 = false;
  const std::string stored_name = PlatformNameToZip(name, &utf8);
  if (stored_name.empty()) return kErrInvalidFileName;
  std::vector<uint8_t> packed;
  uint16_t method = 0;
  if (!store) {
    if (!deflater_) deflater_ = std::make_unique<TDeflater>();
    z_stream& z = deflater_->z;
    // The first deflated entry sets the state up and later ones only reset it. Negative window
    // bits give raw deflate data without the zlib header and trailer, as zip entries need.
    if (!deflater_->ready) {
      if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                       Z_DEFAULT_STRATEGY) != Z_OK)
        return kErrOutOfMemory;
      deflater_->ready = true;
    } else if (deflateReset(&z) != Z_OK) {
      return kErrOutOfMemory;
    }
    // deflateBound gives the worst-case output size, which lets the single Z_FINISH call below
    // finish without a loop.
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
    // Equal size counts as no gain. Empty data deflates to 2 bytes, so it ends up stored with 0
    // bytes.
    packed.assign(data.begin(), data.end());
    method = 0;
  }
  TCentralHeader c;
  c.version_made_by = 0x0314;  // UNIX, 2.0
  c.version_needed = method == 8 ? 20 : 10;
  c.flags = utf8 ? kFlagUtf8 : 0;
  c.method = method;
  // The low half is the time and the high half the date: 0x5A210800 gives time 0x0800 and date
  // 0x5A21.
  c.time = uint16_t(dos_date_time);
  c.date = uint16_t(dos_date_time >> 16);
  c.crc = Crc32Of(data);
  c.packed_size = uint32_t(packed.size());
  c.size = uint32_t(data.size());
  // The Unix mode sits in the upper 16 bits of this field, giving 0x81A40000.
  c.external_attributes = 0100644u << 16;  // a regular file, readable by all
  if (int r = AddHeaders(c, stored_name, {})) return r;
  return Write(packed);
}

int TZipBuilder::Finish(std::string_view comment) {
  // Saved before the write below moves position_ past the directory.
  const uint64_t cd_offset = position_;
  if (int r = Write(central_)) return r;
  if (cd_offset >= kMax32 || central_.size() >= kMax32) return kErrMaxFileSize;
  // The length field has 16 bits, so a longer comment is cut to its first 65535 bytes without an
  // error.
  const std::string_view kept_comment =
      comment.substr(0, std::min<size_t>(comment.size(), 0xFFFF));
  // Starts zeroed, which leaves both disk numbers at 0; the two counts below are equal because the
  // archive is on one disk.
  std::vector<uint8_t> end(kEndRecordSize);
  uint8_t* e = end.data();
  PutU32(e, kEndSig);
  PutU16(e + 8, uint16_t(entries_));
  PutU16(e + 10, uint16_t(entries_));
  PutU32(e + 12, uint32_t(central_.size()));
  PutU32(e + 16, uint32_t(cd_offset));
  PutU16(e + 20, uint16_t(kept_comment.size()));
  end.insert(end.end(), kept_comment.begin(), kept_comment.end());
  // Neither central_ nor entries_ is reset, so this is the last call on a builder.
  return Write(end);
}

}  // namespace qs
