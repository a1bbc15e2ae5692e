#include "archive/ZipUpdate.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "archive/ZipDeflate.h"
#include "platform/core/Crc32.h"
#include "platform/core/LargeBlock.h"

namespace qs {

namespace {

constexpr uint32_t kMax32 = 0xFFFFFFFF;
constexpr uint16_t kMax16 = 0xFFFF;

// "Version made by" of an entry we write: 2.0 on a host whose external
// attributes are the MS-DOS ones. An entry with a UTF-8 name says NTFS (11)
// rather than FAT (0): some readers take a FAT entry's name as the OEM code
// page whatever flag bit 11 says, and read an NTFS entry's attributes alike.
uint16_t MadeBy(uint16_t made_by, bool utf8) {
  return utf8 && (made_by >> 8) == 0 ? uint16_t(0x0B00 | (made_by & 0xFF))
                                     : made_by;
}
// New entries at least this large get the zip64 sizes in their local
// header; deflate can grow incompressible data a little, so the limit
// leaves room below 4 GiB.
constexpr int64_t kZip64EntryLimit = int64_t(0xF0000000);
// Small files are deflated into memory first and stored when that does not
// make them smaller.
constexpr int64_t kSmallFile = 257;
constexpr size_t kIoBlock = size_t(1) << 20;

// A read-only stream over bytes held elsewhere.
class TSpanStream : public TStream32 {
 public:
  explicit TSpanStream(std::span<const uint8_t> data) : data_(data) {}
  int64_t Read(std::span<uint8_t> buffer) override {
    size_t n = std::min(buffer.size(), data_.size() - pos_);
    std::memcpy(buffer.data(), data_.data() + pos_, n);
    pos_ += n;
    return int64_t(n);
  }
  int64_t Write(std::span<const uint8_t>) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    int64_t base = origin == soFromCurrent ? int64_t(pos_)
                   : origin == soFromEnd   ? int64_t(data_.size())
                                           : 0;
    int64_t p = base + offset;
    if (p < 0 || p > int64_t(data_.size())) return -1;
    pos_ = size_t(p);
    return p;
  }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

bool HasExtraBlock(std::span<const uint8_t> extra, uint16_t id) {
  size_t pos = 0;
  while (extra.size() - pos >= 4) {
    if (GetU16(&extra[pos]) == id) return true;
    pos += 4 + GetU16(&extra[pos + 2]);
    if (pos > extra.size()) break;
  }
  return false;
}

// `extra` without its zip64 blocks, with a new zip64 block in front holding
// the values whose 32-bit fields are saturated.
std::vector<uint8_t> WithZip64(std::span<const uint8_t> extra, bool need_size,
                               uint64_t size, bool need_packed, uint64_t packed,
                               bool need_offset, uint64_t offset) {
  std::vector<uint8_t> out;
  uint8_t block[28];
  size_t n = 4;
  if (need_size) PutU64(block + n, size), n += 8;
  if (need_packed) PutU64(block + n, packed), n += 8;
  if (need_offset) PutU64(block + n, offset), n += 8;
  if (n > 4) {
    PutU16(block, 0x0001);
    PutU16(block + 2, uint16_t(n - 4));
    out.insert(out.end(), block, block + n);
  }
  size_t pos = 0;
  while (extra.size() - pos >= 4) {
    size_t len =
        std::min<size_t>(GetU16(&extra[pos + 2]), extra.size() - pos - 4);
    if (GetU16(&extra[pos]) != 0x0001)
      out.insert(out.end(), extra.begin() + long(pos),
                 extra.begin() + long(pos + 4 + len));
    pos += 4 + len;
  }
  // Bytes that do not form a whole block stay as they were.
  if (pos < extra.size())
    out.insert(out.end(), extra.begin() + long(pos), extra.end());
  return out;
}

// The large-entry field (tag 100) carries the high part of the local-header
// offset in a central header; keep it true when the entry moves.
void UpdateTag100(std::vector<uint8_t>& extra, uint64_t offset) {
  size_t pos = 0;
  while (extra.size() - pos >= 4) {
    const size_t len = GetU16(&extra[pos + 2]);
    if (len > extra.size() - pos - 4) break;  // a block cut short
    if (GetU16(&extra[pos]) == 0x0064 && len >= 6)
      PutU16(&extra[pos + 8], uint16_t(offset >> 32));
    pos += 4 + len;
  }
}

// Random numbers below 32767 for encryption headers, from the kernel.
int SystemRandom15() {
  uint16_t v = 0;
  while (getrandom(&v, sizeof v, 0) != ssize_t(sizeof v)) {
    if (errno != EINTR) break;
  }
  return v & 0x7FFF;
}

// Eight bytes that the keys of `password` derive from `salt`: the check of
// the header-key block.
std::array<uint8_t, 8> PasswordCheck(std::string_view password,
                                     std::span<const uint8_t, 4> salt) {
  TZipCrypt crypt;
  crypt.InitKeys(password);
  for (uint8_t b : salt) crypt.UpdateKeys(b);
  std::array<uint8_t, 8> check{};
  crypt.EncryptBuffer(check);
  return check;
}

// Header and name of a record with enciphered headers, enciphered in place
// (the cipher restarts from the header keys and runs on into the name).
void EncipherRecord(std::span<uint8_t> header, THeaderType kind,
                    std::span<uint8_t> name) {
  TZipCrypt crypt;
  EncryptHeader(crypt, header, kind);
  crypt.EncryptBuffer(name);
}

std::span<uint8_t> Bytes(std::string& s) {
  return {reinterpret_cast<uint8_t*>(s.data()), s.size()};
}

// The zip CRC-32 of `size` bytes of `source` from its start; leaves it at
// its start. False on a short read.
bool CrcOfSource(TStream32& source, int64_t size, uint32_t* crc) {
  std::vector<uint8_t> buffer(
      size_t(std::clamp<int64_t>(size, 1, int64_t(kIoBlock))));
  uint32_t c = 0;
  int64_t left = size;
  while (left > 0) {
    int64_t got = source.Read(
        std::span(buffer.data(),
                  size_t(std::min<int64_t>(left, int64_t(buffer.size())))));
    if (got <= 0) return false;
    c = Crc32Zip(c, std::span<const uint8_t>(buffer.data(), size_t(got)));
    left -= got;
  }
  *crc = c;
  return source.Seek(0, soFromBeginning) == 0;
}

}  // namespace

THeaderKeyBlock MakeHeaderKeyBlock(std::string_view password) {
  THeaderKeyBlock block{};
  PutU32(block.data(), kHeaderKeyBlockMarker);
  std::span<uint8_t, 4> salt(block.data() + 4, 4);
  for (uint8_t& b : salt) b = uint8_t(SystemRandom15() >> 7);
  const auto check = PasswordCheck(password, salt);
  std::copy(check.begin(), check.end(), block.begin() + 8);
  TZipCrypt crypt;
  crypt.SetKeys(HeaderKeys());
  crypt.EncryptBuffer(block);
  return block;
}

bool CheckHeaderKeyBlock(const THeaderKeyBlock& block,
                         std::string_view password) {
  THeaderKeyBlock plain = block;
  TZipCrypt crypt;
  crypt.SetKeys(HeaderKeys());
  crypt.DecryptBuffer(plain);
  if (GetU32(plain.data()) != kHeaderKeyBlockMarker) return false;
  const auto check =
      PasswordCheck(password, std::span<const uint8_t, 4>(plain.data() + 4, 4));
  return std::equal(check.begin(), check.end(), plain.begin() + 8);
}

// ---------------------------------------------------------------------------
// TArchiveTempFile

int TArchiveTempFile::Create(const std::string& archive_path) {
  Discard();
  file_.FaultSeam = FaultSeam;
  if (const int e = file_.Create(archive_path, kPrefix)) return e;
  stream_ = std::make_unique<THandleStream32>(file_.Handle(), false);
  return 0;
}

int TArchiveTempFile::Commit(bool replace) {
  if (!stream_) return EBADF;
  stream_.reset();
  return replace ? file_.Commit(file_.FinalName())
                 : file_.CommitNew(file_.FinalName());
}

void TArchiveTempFile::Discard() {
  stream_.reset();
  file_.Discard();
}

// ---------------------------------------------------------------------------
// The output: remembers the errno of a failed write, copies unchanged spans
// of the old archive in the kernel when it writes straight to the file.

class TZipUpdate::TOutput : public TStream32 {
 public:
  TOutput(TStream32& inner, int direct_fd) : inner_(inner), fd_(direct_fd) {}

  int64_t Read(std::span<uint8_t>) override { return -1; }
  int64_t Write(std::span<const uint8_t> buffer) override {
    errno = 0;
    int64_t n = inner_.Write(buffer);
    if (n != int64_t(buffer.size())) last_errno_ = errno ? errno : EIO;
    return n;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    return inner_.Seek(offset, origin);
  }
  bool SetSize(int64_t size) override { return inner_.SetSize(size); }
  int LastErrno() const { return last_errno_; }

  void Put(std::span<const uint8_t> data) { WriteBuffer(data); }
  void Put(std::string_view data) {
    WriteBuffer({reinterpret_cast<const uint8_t*>(data.data()), data.size()});
  }
  // Cuts the output back to `pos`.
  void Truncate(int64_t pos) {
    if (!inner_.SetSize(pos) || inner_.Seek(pos, soFromBeginning) != pos) {
      last_errno_ = EIO;
      throw EWriteError();
    }
  }

  // Appends `length` bytes of the file `src_fd` from `offset`.
  void CopySpan(int src_fd, int64_t offset, int64_t length,
                const bool* cancel) {
    if (fd_ >= 0 && use_kernel_copy_) {
      off_t off = off_t(offset);
      while (length > 0) {
        if (cancel && *cancel) return;
        size_t chunk = size_t(std::min<int64_t>(length, int64_t(1) << 30));
        ssize_t n = copy_file_range(src_fd, &off, fd_, nullptr, chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                      errno == EOPNOTSUPP || errno == EBADF)) {
          use_kernel_copy_ = false;
          break;
        }
        if (n < 0) {
          last_errno_ = errno;
          throw EWriteError();
        }
        if (n == 0) throw EReadError();
        length -= n;
      }
      offset = int64_t(off);
      if (length == 0) return;
    }
    // A buffer as large as the span needs, up to a block, never cleared.
    const size_t want = size_t(std::min<int64_t>(length, int64_t(kIoBlock)));
    if (buffer_size_ < want) {
      buffer_.reset(new uint8_t[want]);
      buffer_size_ = want;
    }
    while (length > 0) {
      if (cancel && *cancel) return;
      size_t chunk = size_t(std::min<int64_t>(length, int64_t(buffer_size_)));
      ssize_t n = pread(src_fd, buffer_.get(), chunk, off_t(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw EReadError();
      Put(std::span<const uint8_t>(buffer_.get(), size_t(n)));
      offset += n;
      length -= n;
    }
  }

 private:
  TStream32& inner_;
  int fd_;
  bool use_kernel_copy_ = true;
  int last_errno_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t buffer_size_ = 0;
};

struct TZipUpdate::TCentralRecord {
  TCentralHeader header;
  bool encrypted = false;  // header and name go out enciphered
  std::string name;
  std::vector<uint8_t> extra;
  std::vector<uint8_t> comment;
};

// The new central directory in its order. An old entry copied as it was is
// held as its index and new offset, its record made only as the directory
// is written: an archive of many entries is not held once more as records.
struct TZipUpdate::TDirectory {
  static constexpr size_t kMade = SIZE_MAX;
  struct TItem {
    size_t old_index;  // kMade: made[offset]
    uint64_t offset;
  };
  std::vector<TItem> items;
  std::vector<TCentralRecord> made;

  void push_back(TCentralRecord r) {
    items.push_back({kMade, made.size()});
    made.push_back(std::move(r));
  }
  void PushKept(size_t old_index, uint64_t offset) {
    items.push_back({old_index, offset});
  }
  size_t size() const { return items.size(); }
};

// ---------------------------------------------------------------------------
// TZipUpdate

TZipUpdate::TZipUpdate(TCustomCClass& owner) : owner_(owner) {}
TZipUpdate::~TZipUpdate() = default;

bool TZipUpdate::Open(const std::string& path) {
  path_ = path;
  opened_ = false;
  error_ = 0;
  entries_.clear();
  added_.clear();
  old_index_.clear();
  old_indexed_ = false;
  old_walks_ = 0;
  added_index_.clear();
  comment_.clear();
  old_.reset();
  lock_.Unlock();
  old_size_ = 0;
  central_start_ = 0;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      error_ = kErrOpenFile;
      return false;
    }
    is_new_ = true;
    opened_ = true;
    return true;
  }
  is_new_ = false;
  if (!S_ISREG(st.st_mode)) {
    error_ = kErrOpenFile;
    return false;
  }
  // Another writer's update ends before this one reads the archive.
  if (const int e = lock_.Lock(path, lock_wait_ms_)) {
    error_ = e == EWOULDBLOCK ? kErrArchiveInUse
             : e == ENOENT    ? kErrArchiveChanged
                              : kErrOpenFile;
    return false;
  }
  old_ = std::make_unique<TFileStream32>(path, fmOpenRead | fmShareDenyWrite);
  struct stat opened;
  if (old_->Handle() < 0 || fstat(old_->Handle(), &opened) != 0 ||
      opened.st_dev != lock_.Stat().st_dev ||
      opened.st_ino != lock_.Stat().st_ino) {
    error_ = old_->Handle() < 0 ? kErrOpenFile : kErrArchiveChanged;
    old_.reset();
    lock_.Unlock();
    return false;
  }
  old_size_ = old_->Size();
  if (old_size_ == 0) {
    // An empty file holds no entries; writing it anew loses nothing.
    opened_ = true;
    return true;
  }
  if (!ReadDirectory(*old_)) {
    old_.reset();
    lock_.Unlock();
    return false;
  }
  opened_ = true;
  return true;
}

bool TZipUpdate::ReadDirectory(TStream32& archive) {
  TZipTail tail;
  LocateTail(archive, tail);
  comment_ = tail.comment;
  // The last volume of a spanned set: its entries lie on other volumes,
  // and a rewrite of this one alone would orphan them.
  if ((tail.flags & HeaderBit(htEnding)) && tail.end.disk_number != 0) {
    error_ = kErrUnsupportedType;
    return false;
  }
  if (tail.empty_archive) {
    central_start_ = tail.central_start;
    return true;
  }
  // Without a sound central directory the archive is not known to be
  // whole: a rewrite would drop whatever the sequential walk misses.
  if (!(tail.flags & HeaderBit(htCentral)) || tail.central_start < 0 ||
      tail.central_end < tail.central_start) {
    error_ = tail.damage ? tail.damage : kErrHeaderNotFound;
    return false;
  }
  if (tail.damage) {
    error_ = tail.damage;
    return false;
  }
  central_start_ = tail.central_start;
  const int64_t length = tail.central_end - tail.central_start;
  // Not cleared first: the read fills it.
  std::unique_ptr<uint8_t[]> cd_bytes(new (std::nothrow)
                                          uint8_t[size_t(length)]);
  if (!cd_bytes) {
    error_ = kErrOutOfMemory;
    return false;
  }
  const std::span<uint8_t> cd(cd_bytes.get(), size_t(length));
  if (!ReadAt(archive, central_start_, cd)) {
    error_ = kErrHeaderNotFound;
    return false;
  }
  // Every entry takes at least a fixed header: the count the end record
  // gives, so bounded, sizes the list at once.
  entries_.reserve(size_t(std::min<uint64_t>(
      tail.end.total_entries, cd.size() / size_t(kCentralHeaderSize))));
  // Both are written at once, page after page: large pages spare a fault
  // per 4 KiB.
  AdviseLargePages(cd.data(), cd.size());
  AdviseLargePages(entries_.data(), entries_.capacity() * sizeof(TZipOldEntry));
  size_t pos = 0;
  while (cd.size() - pos >= size_t(kCentralHeaderSize)) {
    const uint32_t sig = GetU32(&cd[pos]);
    if (sig != kCentralSig && sig != kCentralSigEnc) {
      error_ = kErrBadFileHeader;
      entries_.clear();
      old_index_.clear();
      return false;
    }
    TZipOldEntry e;
    e.encrypted_headers = sig == kCentralSigEnc;
    // An enciphered header and its name are deciphered in place; the extra
    // field and the comment are plain.
    TZipCrypt crypt;
    std::span<uint8_t> header(&cd[pos], kCentralHeaderSize);
    if (e.encrypted_headers) DecryptHeader(crypt, header, htCentral);
    e.central =
        TCentralHeader::Parse(std::span<const uint8_t, kCentralHeaderSize>(
            &cd[pos], kCentralHeaderSize));
    const size_t var = size_t(e.central.name_length) + e.central.extra_length +
                       e.central.comment_length;
    if (cd.size() - pos - kCentralHeaderSize < var) {
      error_ = kErrBadFileHeader;
      entries_.clear();
      old_index_.clear();
      return false;
    }
    if (e.encrypted_headers)
      crypt.DecryptBuffer(
          std::span(&cd[pos + kCentralHeaderSize], e.central.name_length));
    const uint8_t* p = &cd[pos + kCentralHeaderSize];
    e.raw_name.assign(reinterpret_cast<const char*>(p), e.central.name_length);
    p += e.central.name_length;
    e.extra.assign(p, p + e.central.extra_length);
    p += e.central.extra_length;
    e.comment.assign(p, p + e.central.comment_length);
    TEntrySizes sizes{e.central.packed_size, e.central.size,
                      e.central.local_offset};
    ApplyExtraField(e.extra, true, sizes);
    const int64_t local = int64_t(sizes.local_offset) + tail.offset_adjust;
    if (local < 0 || local >= central_start_) {
      error_ = kErrBadLocalOffset;
      return false;
    }
    e.local_offset = uint64_t(local);
    e.packed_size = sizes.packed_size;
    e.size = sizes.size;
    e.name = StoredEntryName(e.raw_name, e.central.flags, e.extra,
                             owner_.TranslateOemChar());
    entries_.push_back(std::move(e));
    pos += kCentralHeaderSize + var;
  }
  // The walk must account for the whole directory and for every entry the
  // end record counts (16-bit counts of large archives wrap).
  const uint64_t want = tail.end.total_entries;
  const uint64_t have = entries_.size();
  const bool zip64 = (tail.flags & HeaderBit(htEnding64)) != 0;
  error_ = pos != cd.size() ? kErrDirectoryBounds
           : (zip64 ? want != have : (want & 0xFFFF) != (have & 0xFFFF))
               ? kErrEntryCount
               : 0;
  // No two entries share bytes: each takes at least its local header, its
  // name and its data, all before the directory.
  if (error_ == 0) {
    std::vector<std::pair<uint64_t, uint64_t>> extents;
    extents.reserve(entries_.size());
    for (const TZipOldEntry& e : entries_)
      extents.push_back({e.local_offset,
                         e.local_offset + kLocalHeaderSize + e.raw_name.size() +
                             std::min<uint64_t>(e.packed_size, 1ull << 62)});
    std::sort(extents.begin(), extents.end());
    for (size_t i = 0; i < extents.size() && error_ == 0; ++i)
      if (extents[i].second > (i + 1 < extents.size()
                                   ? extents[i + 1].first
                                   : uint64_t(central_start_)))
        error_ = kErrOverlap;
  }
  if (error_ != 0) {
    entries_.clear();
    old_index_.clear();
    return false;
  }
  return true;
}

// Lookups walk the list, comparing folded names, until enough of them were
// made to pay for a table of every name.
constexpr int kOldWalksBeforeIndex = 8;

void TZipUpdate::IndexOldEntries() const {
  if (old_indexed_) return;
  old_index_.clear();
  old_index_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    const TZipOldEntry& e = entries_[i];
    old_index_[EntryNameKey(e.new_name.empty() ? e.name : e.new_name)]
        .push_back(i);
  }
  old_indexed_ = true;
}

std::vector<size_t> TZipUpdate::OldEntriesNamed(std::string_view name) const {
  const std::string key = EntryNameKey(name);
  if (!old_indexed_ && old_walks_ < kOldWalksBeforeIndex) {
    ++old_walks_;
    std::vector<size_t> found;
    for (size_t i = 0; i < entries_.size(); ++i) {
      const TZipOldEntry& e = entries_[i];
      const std::string& n = e.new_name.empty() ? e.name : e.new_name;
      if (n.size() == key.size() && EntryNameKey(n) == key) found.push_back(i);
    }
    return found;
  }
  IndexOldEntries();
  auto it = old_index_.find(key);
  return it == old_index_.end() ? std::vector<size_t>() : it->second;
}

int TZipUpdate::Delete(std::string_view name) {
  int n = 0;
  for (size_t i : OldEntriesNamed(name)) {
    if (entries_[i].keep) {
      entries_[i].keep = false;
      ++n;
    }
  }
  return n;
}

bool TZipUpdate::RenameEntry(int index, const std::string& name) {
  TZipOldEntry& e = entries_[size_t(index)];
  const std::string safe = SafeStoredName(name);
  bool utf8 = false;
  const size_t length = PlatformNameToZip(safe, &utf8).size();
  if (safe.empty() || length > kMax16) return false;
  if (old_indexed_) {
    auto& list =
        old_index_[EntryNameKey(e.new_name.empty() ? e.name : e.new_name)];
    list.erase(std::remove(list.begin(), list.end(), size_t(index)),
               list.end());
    old_index_[EntryNameKey(safe)].push_back(size_t(index));
  }
  e.new_name = safe;
  return true;
}

bool TZipUpdate::HasName(std::string_view name) const {
  return FindEntry(name) >= 0 || added_index_.count(EntryNameKey(name)) > 0;
}

void TZipUpdate::Progress(int64_t file_done, int64_t file_size) {
  owner_.DoProgress(Percent(file_done, file_size),
                    Percent(progress_done_ + file_done, progress_total_));
}

void TZipUpdate::NewEntryRenamed(size_t index, const std::string& old_key) {
  TZipNewEntry& entry = added_[index];
  entry.name = SafeStoredName(entry.name);
  if (auto it = added_index_.find(old_key);
      it != added_index_.end() && it->second == index)
    added_index_.erase(it);
  added_index_[EntryNameKey(entry.name)] = index;
}

int TZipUpdate::FindEntry(std::string_view name) const {
  for (size_t i : OldEntriesNamed(name))
    if (entries_[i].keep) return int(i);
  return -1;
}

void TZipUpdate::AddEntry(TZipNewEntry entry) {
  entry.name = SafeStoredName(entry.name);
  const std::string key = EntryNameKey(entry.name);
  entry.replaces.clear();
  for (size_t i : OldEntriesNamed(entry.name)) {
    if (!entries_[i].keep) continue;
    entries_[i].keep = false;
    entry.replaces.push_back(i);
  }
  auto it = added_index_.find(key);
  if (it != added_index_.end()) {
    TZipNewEntry& queued = added_[it->second];
    entry.replaces.insert(entry.replaces.end(), queued.replaces.begin(),
                          queued.replaces.end());
    queued = std::move(entry);
    return;
  }
  added_index_[key] = added_.size();
  added_.push_back(std::move(entry));
}

void TZipUpdate::AddFile(const std::string& name, const std::string& path) {
  TZipNewEntry e;
  e.name = name;
  e.path = path;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    e.dos_date_time = UnixTimeToDosDateTime(int64_t(st.st_mtime));
    e.attr = (st.st_mode & S_IWUSR) ? 0x20 : 0x21;
  }
  AddEntry(std::move(e));
}

void TZipUpdate::AddBuffer(const std::string& name,
                           std::span<const uint8_t> data,
                           uint32_t dos_date_time) {
  TZipNewEntry e;
  e.name = name;
  e.data.assign(data.begin(), data.end());
  e.from_memory = true;
  e.dos_date_time = dos_date_time;
  AddEntry(std::move(e));
}

TZipCommitResult TZipUpdate::Commit(bool allow_partial) {
  TZipCommitResult result;
  if (!opened_) {
    result.error = error_ ? error_ : kErrOpenFile;
    return result;
  }
  TArchiveTempFile temp;
  temp.FaultSeam = FaultSeam;
  if (int e = temp.Create(destination_.empty() ? path_ : destination_)) {
    result.os_error = e;
    result.error = WriteErrorId(e, kErrCreateFile);
    return result;
  }
  std::unique_ptr<TStream32> seam;
  TStream32* target = &temp.Stream();
  if (OutputSeam) {
    seam = OutputSeam(temp.Stream());
    target = seam.get();
  }
  TOutput out(*target, seam ? -1 : temp.Stream().Handle());
  TDirectory records;
  records.items.reserve(entries_.size() + added_.size());
  if (!WriteArchive(out, records, allow_partial, result)) return result;
  seam.reset();
  if (!PutInPlace(temp, result)) return result;
  result.committed = true;
  result.entries = int(records.size());
  return result;
}

bool TZipUpdate::WriteArchive(TOutput& out, TDirectory& records,
                              bool allow_partial, TZipCommitResult& result) {
  try {
    if (!WriteKept(out, records)) {
      result.error = error_;
      return false;
    }
    for (const auto& e : entries_)
      if (!e.keep) ++result.deleted;
    CountProgressTotal();
    if (!WriteAdded(out, records, allow_partial, result)) return false;
    if (Cancelled()) {
      result.error = kErrUserCanceled;
      return false;
    }
    if (encrypt_headers_) out.Put(MakeHeaderKeyBlock(owner_.Password()));
    WriteDirectoryAndEnd(out, records);
  } catch (const EReadError&) {
    result.error = kErrReadFile;
    return false;
  } catch (const EStreamError&) {
    result.os_error = out.LastErrno();
    result.error = WriteErrorId(result.os_error, kErrWriteFile);
    return false;
  } catch (const std::bad_alloc&) {
    result.error = kErrOutOfMemory;
    return false;
  }
  return true;
}

void TZipUpdate::CountProgressTotal() {
  // The run's progress counts the bytes of the new entries (a folder has
  // none, whatever size its file system gives it).
  progress_total_ = progress_done_ = 0;
  for (const TZipNewEntry& entry : added_) {
    struct stat st;
    if (entry.from_memory)
      progress_total_ += int64_t(entry.data.size());
    else if (!entry.is_directory && stat(entry.path.c_str(), &st) == 0)
      progress_total_ += int64_t(st.st_size);
  }
}

bool TZipUpdate::WriteAdded(TOutput& out, TDirectory& records,
                            bool allow_partial, TZipCommitResult& result) {
  for (size_t k = 0; k < added_.size(); ++k) {
    TZipNewEntry& entry = added_[k];
    if (Cancelled()) break;
    Progress(0, 0);
    const std::string key = EntryNameKey(entry.name);
    const bool go = !BeforeEntry || BeforeEntry(entry);
    if (!go || EntryNameKey(entry.name) != key) {
      // Skipped or stored under another name: it replaces nothing, and
      // the old entries of its name stay.
      result.deleted -= RestoreReplaced(out, entry, records);
      entry.replaces.clear();
      if (!go) continue;
      NewEntryRenamed(k, key);
    }
    uint32_t crc = 0;
    int id = WriteNew(out, entry, records, &crc);
    progress_done_ += entry_size_;
    if (AfterEntry) AfterEntry(entry, id == 0, crc);
    if (id == kErrUserCanceled) break;
    if (id != 0) {
      result.failed.push_back(entry.name);
      if (!allow_partial) {
        result.error = id;
        return false;
      }
      result.deleted -= RestoreReplaced(out, entry, records);
      continue;
    }
    ++result.added;
  }
  return true;
}

bool TZipUpdate::PutInPlace(TArchiveTempFile& temp, TZipCommitResult& result) {
  if (BeforeReplace && !BeforeReplace(temp.TempName())) {
    result.error = kErrUserCanceled;
    return false;
  }
  // A new archive is put in place only where still none is: another
  // writer may have made one meanwhile, which must not be lost.
  const bool replace = !is_new_ || !destination_.empty();
  if (int e = temp.Commit(replace)) {
    result.os_error = e;
    result.error = e == EEXIST && !replace ? kErrArchiveChanged
                                           : WriteErrorId(e, kErrWriteFile);
    return false;
  }
  old_.reset();
  lock_.Unlock();
  return true;
}

// Where an old entry lies: local header, name, extra, data and any data
// descriptor, all copied as they are. 0, or the message id of a fault.
int TZipUpdate::OldSpan(size_t index, int64_t* length) {
  const TZipOldEntry& e = entries_[index];
  TLocalHeaderBuffer buffer(e.raw_name.size());
  const std::span<uint8_t> raw = buffer.Bytes();
  if (!ReadAt(*old_, int64_t(e.local_offset), raw)) return kErrBadLocalOffset;
  const std::span<uint8_t> lh(raw.data(), kLocalHeaderSize);
  const std::span<uint8_t> name(raw.data() + kLocalHeaderSize,
                                e.raw_name.size());
  if (GetU32(lh.data()) == kLocalSigEnc) {
    TZipCrypt crypt;
    DecryptHeader(crypt, lh, htLocal);
    crypt.DecryptBuffer(name);
  } else if (GetU32(lh.data()) != kLocalSig) {
    return kErrBadLocalOffset;
  }
  const TLocalHeader local = TLocalHeader::Parse(
      std::span<const uint8_t, kLocalHeaderSize>(raw.data(), kLocalHeaderSize));
  if (local.name_length != e.raw_name.size() ||
      !std::equal(name.begin(), name.end(), e.raw_name.begin(),
                  [](uint8_t a, char b) { return a == uint8_t(b); }) ||
      !LocalHeaderAgrees(local, e.central.flags, e.central.method,
                         e.central.crc, e.packed_size, e.size))
    return kErrLocalHeader;
  const int64_t data_start = int64_t(e.local_offset) + kLocalHeaderSize +
                             local.name_length + local.extra_length;
  int64_t data_end = data_start + int64_t(e.packed_size);
  if (e.packed_size > uint64_t(central_start_) || data_end > central_start_)
    return kErrBadLocalOffset;
  if ((e.central.flags | local.flags) & 0x0008) {
    // A data descriptor follows, with or without its signature; its sizes
    // are 64-bit when the local header carries a zip64 field.
    std::vector<uint8_t> local_extra(local.extra_length);
    if (!ReadAt(*old_,
                int64_t(e.local_offset) + kLocalHeaderSize + local.name_length,
                local_extra))
      return kErrBadLocalOffset;
    uint8_t d[24] = {};
    const int64_t avail = std::min<int64_t>(24, central_start_ - data_end);
    if (avail > 0 && !ReadAt(*old_, data_end, std::span(d, size_t(avail))))
      return kErrHeaderNotFound;
    const bool sig = GetU32(d) == kDataDescriptorSig;
    int64_t len = HasExtraBlock(local_extra, 0x0001) ? 20 : 12;
    if (sig) len += 4;
    data_end += std::min<int64_t>(len, std::max<int64_t>(avail, 0));
  }
  *length = data_end - int64_t(e.local_offset);
  return 0;
}

// The central record of an old entry copied to `offset`: the old one with
// the new offset (in a zip64 field when it needs one).
TZipUpdate::TCentralRecord TZipUpdate::KeptRecord(const TZipOldEntry& e,
                                                  uint64_t offset) const {
  TCentralRecord r;
  MakeKeptRecord(e, offset, r);
  return r;
}

// Into `r`, whose buffers are reused from record to record.
void TZipUpdate::MakeKeptRecord(const TZipOldEntry& e, uint64_t offset,
                                TCentralRecord& r) const {
  r.header = e.central;
  r.encrypted = e.encrypted_headers;
  r.name.assign(e.raw_name);
  r.comment.assign(e.comment.begin(), e.comment.end());
  const bool need_offset = offset >= kMax32;
  if (need_offset || HasExtraBlock(e.extra, 0x0001)) {
    r.extra = WithZip64(e.extra, e.central.size == kMax32, e.size,
                        e.central.packed_size == kMax32, e.packed_size,
                        need_offset, offset);
    if (need_offset && r.header.version_needed < 45)
      r.header.version_needed = 45;
  } else {
    r.extra.assign(e.extra.begin(), e.extra.end());
  }
  UpdateTag100(r.extra, offset);
  r.header.extra_length = uint16_t(r.extra.size());
  r.header.local_offset = need_offset ? kMax32 : uint32_t(offset);
}

bool TZipUpdate::WriteKept(TOutput& out, TDirectory& records) {
  if (entries_.empty() || !old_) return true;
  const int fd = old_->Handle();
  struct TSpan {
    size_t index;
    int64_t offset;
    int64_t length;
  };
  std::vector<TSpan> spans;
  uint64_t first = UINT64_MAX;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const TZipOldEntry& e = entries_[i];
    first = std::min(first, e.local_offset);
    if (!e.keep) continue;
    int64_t length = 0;
    if (int id = OldSpan(i, &length)) {
      error_ = id;
      return false;
    }
    spans.push_back({i, int64_t(e.local_offset), length});
  }
  // A stub before the first entry (a self-extractor) stays in front.
  if (first != UINT64_MAX && first > 0 && first < uint64_t(central_start_))
    out.CopySpan(fd, 0, int64_t(first), nullptr);
  size_t i = 0;
  while (i < spans.size()) {
    if (Cancelled()) {
      error_ = kErrUserCanceled;
      return false;
    }
    Progress(0, 0);
    if (!entries_[spans[i].index].new_name.empty()) {
      CopyRenamed(out, spans[i].index, spans[i].length, records);
      ++i;
      continue;
    }
    // Entries that follow each other in the old file are copied in one go.
    size_t j = i + 1;
    while (j < spans.size() && entries_[spans[j].index].new_name.empty() &&
           spans[j].offset == spans[j - 1].offset + spans[j - 1].length)
      ++j;
    const int64_t group_start = spans[i].offset;
    const int64_t group_end = spans[j - 1].offset + spans[j - 1].length;
    const int64_t new_start = out.Position();
    for (size_t k = i; k < j; ++k)
      records.PushKept(spans[k].index,
                       uint64_t(new_start + (spans[k].offset - group_start)));
    out.CopySpan(fd, group_start, group_end - group_start, owner_.CancelPtr());
    i = j;
  }
  return true;
}

// Copies an old entry under its new name: a new local header and name,
// then its extra field, data and any data descriptor as they are.
void TZipUpdate::CopyRenamed(TOutput& out, size_t index, int64_t length,
                             TDirectory& records) {
  const TZipOldEntry& e = entries_[index];
  std::array<uint8_t, kLocalHeaderSize> lh{};
  if (!ReadAt(*old_, int64_t(e.local_offset), lh)) throw EReadError();
  const bool enciphered = GetU32(lh.data()) == kLocalSigEnc;
  TZipCrypt crypt;
  if (enciphered) DecryptHeader(crypt, lh, htLocal);
  TLocalHeader local = TLocalHeader::Parse(lh);
  bool utf8 = false;
  const std::string raw = PlatformNameToZip(e.new_name, &utf8);
  auto with_name_flag = [&](uint16_t flags) {
    return uint16_t((flags & ~0x0800) | (utf8 ? 0x0800 : 0));
  };
  const int64_t rest_at =
      int64_t(e.local_offset) + kLocalHeaderSize + local.name_length;
  const int64_t rest = length - kLocalHeaderSize - local.name_length;
  const int64_t at = out.Position();
  local.flags = with_name_flag(local.flags);
  local.name_length = uint16_t(raw.size());
  local.Store(lh);
  std::string name = raw;
  if (enciphered) EncipherRecord(lh, htLocal, Bytes(name));
  out.Put(lh);
  out.Put(name);
  out.CopySpan(old_->Handle(), rest_at, rest, owner_.CancelPtr());
  TCentralRecord r = KeptRecord(e, uint64_t(at));
  r.name = raw;
  r.header.name_length = uint16_t(raw.size());
  r.header.flags = with_name_flag(r.header.flags);
  r.header.version_made_by = MadeBy(r.header.version_made_by, utf8);
  records.push_back(std::move(r));
}

// A new entry failed: the old entries it was to replace go back in.
int TZipUpdate::RestoreReplaced(TOutput& out, const TZipNewEntry& entry,
                                TDirectory& records) {
  int restored = 0;
  for (size_t index : entry.replaces) {
    int64_t length = 0;
    if (OldSpan(index, &length) != 0) continue;
    entries_[index].keep = true;
    if (!entries_[index].new_name.empty()) {
      CopyRenamed(out, index, length, records);
      ++restored;
      continue;
    }
    const int64_t at = out.Position();
    out.CopySpan(old_->Handle(), int64_t(entries_[index].local_offset), length,
                 nullptr);
    records.PushKept(index, uint64_t(at));
    ++restored;
  }
  return restored;
}

// One new entry as WriteNew writes it, handed from stage to stage.
struct TZipUpdate::TNewEntryWrite {
  std::string name;  // the stored name
  std::string raw;   // and as the archive holds it
  bool utf8 = false;
  std::unique_ptr<TStream32> source;
  int64_t size = 0;
  bool store = false;
  // Traditional encryption: the 12-byte header carries the top of the CRC,
  // so the CRC is taken before the data is written.
  bool encrypt = false;
  std::unique_ptr<TZipCrypt> crypt;
  std::array<uint8_t, 12> crypt_header{};
  uint32_t pre_crc = 0;
  // Where the local header starts, and what it holds.
  int64_t start = 0;
  bool zip64_local = false, zip64_offset = false;
  TLocalHeader lh;
  uint8_t z64[20] = {};
  // What the data came to.
  uint32_t crc = 0;
  int64_t packed = 0;
};

int TZipUpdate::WriteNew(TOutput& out, TZipNewEntry& entry, TDirectory& records,
                         uint32_t* crc_out) {
  entry_size_ = 0;
  TNewEntryWrite w;
  if (const int id = NameNewEntry(entry, w)) return id;
  if (const int id = OpenNewSource(entry, w)) return id;
  entry_size_ = w.size;
  w.store = entry.is_directory || w.size == 0 ||
            owner_.CompressMethod() == cmStore ||
            owner_.DeflateType() == dtDeflateS || owner_.StoresByType(w.name);
  if (const int id = PrepareEncryption(entry, w)) return id;
  StartLocalHeader(out, entry, w);
  int failure = WriteNewData(out, w);
  if (w.encrypt && failure == 0) {
    // The file changed between the CRC pass and the copy: the header's
    // check byte would not match.
    if (w.crc != w.pre_crc) failure = kErrReadFile;
    w.packed += 12;
  }
  if (failure == 0 && !w.zip64_local && w.packed >= int64_t(kMax32))
    failure = kErrMaxFileSize;
  if (failure != 0) {
    // Nothing of a failed entry stays behind.
    out.Truncate(w.start);
    if (failure != kErrUserCanceled)
      owner_.ReportError(entry.path.empty() ? entry.name : entry.path, "",
                         owner_.VolumeName(), failure);
    return failure;
  }
  FinishLocalHeader(out, w);
  records.push_back(CentralRecordOf(entry, w));
  *crc_out = w.crc;
  return 0;
}

int TZipUpdate::NameNewEntry(const TZipNewEntry& entry, TNewEntryWrite& w) {
  w.name = SafeStoredName(entry.name);
  if (entry.is_directory && !w.name.empty()) w.name += "/";
  w.raw = PlatformNameToZip(w.name, &w.utf8);
  if (w.raw.empty() || w.raw.size() > kMax16) {
    owner_.ReportError(entry.path.empty() ? entry.name : entry.path, "",
                       owner_.VolumeName(), kErrInvalidFileName);
    return kErrInvalidFileName;
  }
  return 0;
}

int TZipUpdate::OpenNewSource(const TZipNewEntry& entry, TNewEntryWrite& w) {
  if (entry.from_memory) {
    w.source = std::make_unique<TSpanStream>(entry.data);
    w.size = int64_t(entry.data.size());
  } else if (!entry.is_directory) {
    auto file = std::make_unique<TFileStream32>(entry.path,
                                                fmOpenRead | fmShareDenyWrite);
    if (file->Handle() < 0) {
      owner_.ReportError(entry.path, "", owner_.VolumeName(), kErrOpenFile);
      return kErrOpenFile;
    }
    w.size = file->Size();
    w.source = std::move(file);
  }
  return 0;
}

int TZipUpdate::PrepareEncryption(const TZipNewEntry& entry,
                                  TNewEntryWrite& w) {
  w.encrypt = !owner_.Password().empty() && !entry.is_directory;
  if (!w.encrypt) return 0;
  if (!CrcOfSource(*w.source, w.size, &w.pre_crc)) {
    owner_.ReportError(entry.path.empty() ? entry.name : entry.path, "",
                       owner_.VolumeName(), kErrReadFile);
    return kErrReadFile;
  }
  w.crypt = std::make_unique<TZipCrypt>();
  w.crypt_header = w.crypt->MakeEncryptionHeader(owner_.Password(), w.pre_crc,
                                                 SystemRandom15);
  return 0;
}

uint16_t TZipUpdate::NewHeaderFlags(const TNewEntryWrite& w) const {
  uint16_t f = w.utf8 ? 0x0800 : 0;
  if (w.encrypt) f |= 0x0001;
  if (!w.store) f |= owner_.DeflateFlags(0);
  return f;
}

void TZipUpdate::PutLocalHeader(TOutput& out, TNewEntryWrite& w) {
  std::array<uint8_t, kLocalHeaderSize> hb;
  w.lh.Store(hb);
  std::string name_bytes = w.raw;
  if (encrypt_headers_) EncipherRecord(hb, htLocal, Bytes(name_bytes));
  out.Put(hb);
  out.Put(name_bytes);
  if (w.zip64_local) out.Put(std::span<const uint8_t>(w.z64, 20));
}

void TZipUpdate::StartLocalHeader(TOutput& out, const TZipNewEntry& entry,
                                  TNewEntryWrite& w) {
  // Written now with what is known, and again once the data is.
  w.start = out.Position();
  w.zip64_local = w.size >= kZip64EntryLimit;
  w.zip64_offset = uint64_t(w.start) >= kMax32;
  TLocalHeader& lh = w.lh;
  lh.version_needed = (w.zip64_local || w.zip64_offset) ? 45 : 20;
  lh.time = uint16_t(entry.dos_date_time);
  lh.date = uint16_t(entry.dos_date_time >> 16);
  lh.name_length = uint16_t(w.raw.size());
  lh.extra_length = w.zip64_local ? 20 : 0;
  lh.flags = NewHeaderFlags(w);
  lh.method = w.store ? 0 : 8;
  lh.signature = encrypt_headers_ ? kLocalSigEnc : kLocalSig;
  PutLocalHeader(out, w);
  if (w.encrypt) out.Put(w.crypt_header);
}

int TZipUpdate::WriteNewData(TOutput& out, TNewEntryWrite& w) {
  if (w.store) return StoreNewData(out, w);
  if (w.size < kSmallFile) return DeflateSmallData(out, w);
  TCodecSettings settings;
  settings.cancel = owner_.CancelPtr();
  settings.crypt = w.crypt.get();
  settings.progress = [&](int64_t done) { Progress(done, w.size); };
  TDeflateResult r =
      DeflateStream(*w.source, out, settings, owner_.DeflateType(), w.size);
  if (r.status == TDeflateStatus::kCancelled) return kErrUserCanceled;
  if (r.status == TDeflateStatus::kSourceShort) return kErrReadFile;
  if (!r.Ok()) return kErrWriteFile;
  w.crc = r.crc;
  w.packed = r.packed;
  return 0;
}

int TZipUpdate::StoreNewData(TOutput& out, TNewEntryWrite& w) {
  std::vector<uint8_t> buffer(
      size_t(std::clamp<int64_t>(w.size, 1, int64_t(kIoBlock))));
  int64_t left = w.size;
  w.crc = 0;
  while (left > 0) {
    Progress(w.size - left, w.size);
    if (Cancelled()) return kErrUserCanceled;
    int64_t want = std::min<int64_t>(left, int64_t(buffer.size()));
    int64_t got = w.source->Read(std::span(buffer.data(), size_t(want)));
    // A zero-byte read before the promised size: the file shrank or
    // failed; the entry would be short.
    if (got <= 0) return kErrReadFile;
    std::span<uint8_t> chunk(buffer.data(), size_t(got));
    w.crc = Crc32Zip(w.crc, chunk);
    if (w.crypt) w.crypt->EncryptBuffer(chunk);
    out.Put(chunk);
    left -= got;
  }
  w.packed = w.size;
  return 0;
}

int TZipUpdate::DeflateSmallData(TOutput& out, TNewEntryWrite& w) {
  // Small: read whole, deflate in memory, keep whichever is smaller.
  uint8_t raw_data[kSmallFile];
  int64_t got = 0;
  while (got < w.size) {
    int64_t n = w.source->Read(std::span(raw_data + got, size_t(w.size - got)));
    if (n <= 0) break;
    got += n;
  }
  std::span<const uint8_t> data(raw_data, size_t(got));
  std::vector<uint8_t>& packed_data = small_buffer_;
  if (got != w.size) return kErrReadFile;
  if (!small_deflater_.Deflate(data, owner_.DeflateType(), packed_data))
    return kErrWriteFile;
  w.crc = Crc32Zip(0, data);
  w.store = int64_t(packed_data.size()) >= w.size;
  std::span<uint8_t> chosen = w.store
                                  ? std::span<uint8_t>(raw_data, size_t(w.size))
                                  : std::span<uint8_t>(packed_data);
  if (w.crypt) w.crypt->EncryptBuffer(chosen);
  out.Put(chosen);
  w.packed = int64_t(chosen.size());
  return 0;
}

void TZipUpdate::FinishLocalHeader(TOutput& out, TNewEntryWrite& w) {
  const int64_t end = out.Position();
  TLocalHeader& lh = w.lh;
  lh.flags = NewHeaderFlags(w);
  lh.method = w.store ? 0 : 8;
  lh.crc = w.crc;
  if (w.zip64_local) {
    lh.size = kMax32;
    lh.packed_size = kMax32;
    PutU16(w.z64, 0x0001);
    PutU16(w.z64 + 2, 16);
    PutU64(w.z64 + 4, uint64_t(w.size));
    PutU64(w.z64 + 12, uint64_t(w.packed));
  } else {
    lh.size = uint32_t(w.size);
    lh.packed_size = uint32_t(w.packed);
  }
  if (out.Seek(w.start, soFromBeginning) != w.start) throw EWriteError();
  PutLocalHeader(out, w);
  if (out.Seek(end, soFromBeginning) != end) throw EWriteError();
}

TZipUpdate::TCentralRecord TZipUpdate::CentralRecordOf(
    const TZipNewEntry& entry, const TNewEntryWrite& w) const {
  TCentralRecord r;
  TCentralHeader& c = r.header;
  c.version_made_by = MadeBy(20, w.utf8);
  c.version_needed = w.lh.version_needed;
  c.flags = w.lh.flags;
  c.method = w.lh.method;
  c.time = w.lh.time;
  c.date = w.lh.date;
  c.crc = w.crc;
  const bool big_size = uint64_t(w.size) >= kMax32;
  const bool big_packed = uint64_t(w.packed) >= kMax32;
  c.size = big_size ? kMax32 : uint32_t(w.size);
  c.packed_size = big_packed ? kMax32 : uint32_t(w.packed);
  c.local_offset = w.zip64_offset ? kMax32 : uint32_t(w.start);
  if (big_size || big_packed || w.zip64_offset)
    r.extra = WithZip64({}, big_size, uint64_t(w.size), big_packed,
                        uint64_t(w.packed), w.zip64_offset, uint64_t(w.start));
  c.name_length = uint16_t(w.raw.size());
  c.extra_length = uint16_t(r.extra.size());
  c.internal_attributes = 1;
  c.external_attributes = entry.is_directory ? 0x10 : entry.attr;
  r.name = w.raw;
  r.encrypted = encrypt_headers_;
  return r;
}

void TZipUpdate::WriteDirectoryAndEnd(TOutput& out, const TDirectory& records) {
  const int64_t cd_offset = out.Position();
  std::vector<uint8_t> block;
  block.reserve(kIoBlock + 4096);
  auto flush = [&] {
    out.Put(block);
    block.clear();
  };
  std::string name;
  TCentralRecord kept;
  for (const TDirectory::TItem& item : records.items) {
    const TCentralRecord* record = &kept;
    if (item.old_index == TDirectory::kMade)
      record = &records.made[size_t(item.offset)];
    else
      MakeKeptRecord(entries_[item.old_index], item.offset, kept);
    const TCentralRecord& r = *record;
    uint8_t h[kCentralHeaderSize];
    TCentralHeader header = r.header;
    header.signature = r.encrypted ? kCentralSigEnc : kCentralSig;
    header.Store(std::span<uint8_t, kCentralHeaderSize>(h, kCentralHeaderSize));
    name = r.name;
    if (r.encrypted) EncipherRecord(h, htCentral, Bytes(name));
    block.insert(block.end(), h, h + kCentralHeaderSize);
    block.insert(block.end(), name.begin(), name.end());
    block.insert(block.end(), r.extra.begin(), r.extra.end());
    block.insert(block.end(), r.comment.begin(), r.comment.end());
    if (block.size() >= kIoBlock) flush();
  }
  flush();
  const int64_t cd_end = out.Position();
  const uint64_t cd_size = uint64_t(cd_end - cd_offset);
  const uint64_t count = records.size();
  const bool zip64 =
      count >= kMax16 || uint64_t(cd_offset) >= kMax32 || cd_size >= kMax32;
  if (zip64) {
    uint8_t z[kZip64EndRecordSize + kZip64LocatorSize] = {};
    PutU32(z, kZip64EndSig);
    PutU64(z + 4, kZip64EndRecordSize - 12);
    PutU16(z + 12, 45);
    PutU16(z + 14, 45);
    PutU64(z + 24, count);
    PutU64(z + 32, count);
    PutU64(z + 40, cd_size);
    PutU64(z + 48, uint64_t(cd_offset));
    uint8_t* l = z + kZip64EndRecordSize;
    PutU32(l, kZip64LocatorSig);
    PutU64(l + 8, uint64_t(cd_end));
    PutU32(l + 16, 1);
    out.Put(z);
  }
  uint8_t end[kEndRecordSize] = {};
  PutU32(end, kEndSig);
  PutU16(end + 8, uint16_t(std::min<uint64_t>(count, kMax16)));
  PutU16(end + 10, uint16_t(std::min<uint64_t>(count, kMax16)));
  PutU32(end + 12, uint32_t(std::min<uint64_t>(cd_size, kMax32)));
  PutU32(end + 16, uint32_t(std::min<uint64_t>(uint64_t(cd_offset), kMax32)));
  PutU16(end + 20, uint16_t(comment_.size()));
  out.Put(end);
  out.Put(comment_);
}

}  // namespace qs
