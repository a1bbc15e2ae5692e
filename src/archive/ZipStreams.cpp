/*
 * Builds exact transfers and block copies on the virtual Read, Write and Seek, then implements
 * those calls over a file descriptor and over a growing memory block. On a descriptor opened
 * read-only, a seek from the start is merely noted in pending_; Read then serves that position
 * with pread through a read-ahead window, leaving the kernel's offset alone. Settle turns the
 * noted position back into a real one before an operation that depends on the kernel's offset.
 * Memory streams keep position, size and capacity apart, so the position may lie beyond the data.
 */
#include "archive/ZipStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace qs {

int64_t TStream32::Size() {
  int64_t pos = Seek(0, soFromCurrent);
  int64_t size = Seek(0, soFromEnd);
  Seek(pos, soFromBeginning);
  return size;
}

bool TStream32::SetSize(int64_t) { return false; }

// A short count is a failure here, whether it came from the end of the data or an error. Bytes
// consumed before the throw stay consumed.
void TStream32::ReadBuffer(std::span<uint8_t> buffer) {
  if (!buffer.empty() && Read(buffer) != int64_t(buffer.size()))
    throw EReadError();
}

void TStream32::WriteBuffer(std::span<const uint8_t> buffer) {
  if (!buffer.empty() && Write(buffer) != int64_t(buffer.size()))
    throw EWriteError();
}

// Zero means the whole source from its start, unlike in CopyExact, where it copies nothing. The
// result is the requested count, even if a cancel stopped the copy early.
int64_t TStream32::CopyFrom(TStream32& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  CopyBlocks(source, count);
  return count;
}

int64_t TStream32::CopyExact(TStream32& source, int64_t count) {
  if (count <= 0) return 0;
  return CopyBlocks(source, count);
}

int64_t TStream32::CopyBlocks(TStream32& source, int64_t count) {
  // Static because cancel_ptr_ still points at it after this call returns.
  static const bool kNotCancelled = false;
  cancel_ptr_ = owner_cancel_ ? owner_cancel_ : &kNotCancelled;
  active_copy_progress_ = CopyProgress;
  const int64_t block = std::min(count, CopyBlockSize());
  int64_t copied = 0;
  // Must precede the buffer, since a negative count converted to size_t would request a huge
  // allocation.
  if (block <= 0) return 0;
  std::vector<uint8_t> buffer(static_cast<size_t>(block));
  while (count > 0 && !*cancel_ptr_) {
    int64_t n = std::min(block, count);
    if (OnProcessMessages) OnProcessMessages();
    // The callback may have set the cancel flag, so it is tested again before another block moves.
    // With 250 bytes and a block size of 100, the blocks are 100, 100 and 50.
    if (*cancel_ptr_) break;
    std::span<uint8_t> chunk(buffer.data(), size_t(n));
    source.ReadBuffer(chunk);
    WriteBuffer(chunk);
    count -= n;
    copied += n;
  }
  return copied;
}

THandleStream32::~THandleStream32() {
  if (owns_ && handle_ >= 0) ::close(handle_);
}

void THandleStream32::ClearNonBlock() const {
  clear_nonblock_ = false;
  if (handle_ >= 0)
    fcntl(handle_, F_SETFL, fcntl(handle_, F_GETFL) & ~O_NONBLOCK);
}

void THandleStream32::Settle() const {
  // Once settled, pending_ is -1 and reads go through ::read at the kernel's offset until another
  // seek is deferred.
  if (pending_ < 0) return;
  ::lseek(handle_, off_t(pending_), SEEK_SET);
  pending_ = -1;
}

namespace {

constexpr size_t kReadAhead = 64 * 1024;
constexpr size_t kWholeFileLimit = 2 * kReadAhead;

}  // namespace

int64_t THandleStream32::Read(std::span<uint8_t> buffer) {
  if (handle_ < 0) return 0;
  size_t done = 0;
  while (done < buffer.size()) {
    const size_t want = buffer.size() - done;
    if (pending_ >= 0) {
      // pending_ stays fixed during the loop and done supplies the progress; the position advances
      // once, after the loop.
      const int64_t at = pending_ + int64_t(done);
      if (cache_at_ >= 0 && at >= cache_at_ &&
          at < cache_at_ + int64_t(cache_size_)) {
        const size_t from = size_t(at - cache_at_);
        const size_t n = std::min(want, cache_size_ - from);
        std::memcpy(buffer.data() + done, cache_.get() + from, n);
        done += n;
        continue;
      }
      // Small requests fill the window and loop back to be copied from it. Requests of 64 KiB or
      // more go straight into the caller's buffer.
      if (want < kReadAhead) {
        // A file of at most two windows comes whole in one read: its
        // directory, local headers and data then cost no further call, and
        // no more bytes than two windows would. Within the last window of
        // a larger file the read takes that window: the same bytes from
        // `at` on, and those before it too.
        const bool whole =
            size_hint_ > 0 && size_hint_ <= int64_t(kWholeFileLimit);
        const size_t window = whole ? size_t(size_hint_) : kReadAhead;
        if (!cache_ || cache_capacity_ < window) {
          cache_.reset(new uint8_t[window]);
          cache_capacity_ = window;
        }
        // For a 200000-byte file and a read at 150000, the window starts at 134464 (200000 -
        // 65536), so the wanted byte lies 15536 into it. Without a size hint the window starts at
        // the wanted byte.
        const int64_t from =
            whole ? 0
            : size_hint_ > 0
                ? std::min(at, std::max<int64_t>(0, size_hint_ - kReadAhead))
                : at;
        ssize_t n = ::pread(handle_, cache_.get(), window, off_t(from));
        if (n < 0 && errno == EINTR) continue;
        // A failed or empty read has to drop the old window, because its buffer may have been
        // overwritten or replaced.
        cache_at_ = n > 0 ? from : -1;
        cache_size_ = n > 0 ? size_t(n) : 0;
        if (n <= at - from) break;  // the file ends before `at`
        continue;
      }
    }
    ssize_t n = pending_ >= 0 ? ::pread(handle_, buffer.data() + done, want,
                                        off_t(pending_ + int64_t(done)))
                              : ::read(handle_, buffer.data() + done, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  if (pending_ >= 0) pending_ += int64_t(done);
  // Progress counts bytes delivered to the caller, including those copied from the window, and is
  // reported once per call.
  if (done > 0 && ProgressHook) {
    if (BytesToGoPtr) *BytesToGoPtr -= int64_t(done);
    ProgressHook();
  }
  return int64_t(done);
}

// Lends a view of bytes already in the window without any I/O, or an empty span unless the full
// range is there. The view lasts until a later Read refills the window. The checks run in this
// order so that neither subtraction can wrap.
std::span<const uint8_t> THandleStream32::ReadAhead(int64_t at,
                                                    size_t count) const {
  if (cache_at_ < 0 || at < cache_at_ ||
      uint64_t(at - cache_at_) > cache_size_ ||
      count > cache_size_ - size_t(at - cache_at_))
    return {};
  return {cache_.get() + (at - cache_at_), count};
}

int64_t THandleStream32::Write(std::span<const uint8_t> buffer) {
  if (handle_ < 0) return 0;
  Settle();
  size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n = ::write(handle_, buffer.data() + done, buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  return int64_t(done);
}

int64_t THandleStream32::Seek(int64_t offset, TSeekOrigin origin) {
  if (handle_ < 0) return -1;
  // Probed once and remembered: lseek fails on a pipe, which must keep using plain reads.
  if (lazy_seek_ && seekable_ < 0)
    seekable_ = ::lseek(handle_, 0, SEEK_CUR) >= 0;
  // A position from the start, or moved from a pending one, waits for
  // the next read or write.
  if (lazy_seek_ && seekable_ > 0 && offset >= 0 && origin == soFromBeginning) {
    pending_ = offset;
    return offset;
  }
  // A relative move that would land below zero falls through to lseek, which rejects it.
  if (pending_ >= 0 && origin == soFromCurrent && pending_ + offset >= 0) {
    pending_ += offset;
    return pending_;
  }
  Settle();
  int whence = origin == soFromCurrent ? SEEK_CUR
               : origin == soFromEnd   ? SEEK_END
                                       : SEEK_SET;
  return int64_t(::lseek(handle_, off_t(offset), whence));
}

// Asks fstat instead of seeking to the end, so neither the pending position nor the kernel's
// offset is disturbed.
int64_t THandleStream32::Size() {
  struct stat st;
  if (handle_ < 0 || fstat(handle_, &st) != 0) return 0;
  return int64_t(st.st_size);
}

bool THandleStream32::SetSize(int64_t new_size) {
  if (handle_ < 0 || new_size < 0) return false;
  if (::ftruncate(handle_, off_t(new_size)) != 0) throw EWriteError();
  if (Position() > new_size) Seek(new_size, soFromBeginning);
  return true;
}

TFileStream32::TFileStream32(const std::string& file_name, uint16_t mode)
    : THandleStream32(-1, true) {
  int flags = O_CLOEXEC;
  // Keeps the open from blocking on a pipe with no writer; the type check below then rejects it.
  if (mode != fmCreate) flags |= O_NONBLOCK;
  if (mode == fmCreate) {
    flags |= O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
  } else {
    switch (mode & 3) {
      case fmOpenWrite:
        flags |= O_WRONLY;
        break;
      case fmOpenReadWrite:
        flags |= O_RDWR;
        break;
      default:
        flags |= O_RDONLY;
        break;
    }
  }
  do {
    handle_ = ::open(file_name.c_str(), flags, 0666);
  } while (handle_ < 0 && errno == EINTR);
  if (handle_ >= 0 && mode != fmCreate) {
    // A directory opens for reading on POSIX, a pipe or a device would
    // stall or never end: as a stream none is a file.
    struct stat st;
    if (fstat(handle_, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(handle_);
      handle_ = -1;
      // Set after the close, which could itself change errno.
      errno = EINVAL;
      return;
    }
    identity_.device = uint64_t(st.st_dev);
    identity_.inode = uint64_t(st.st_ino);
    identity_.size = int64_t(st.st_size);
    identity_.modified_ns =
        int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity_.changed_ns =
        int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    seekable_ = 1;
    // Reads of a regular file never wait anyway; the flag goes so that
    // nothing downstream sees it: at once for a writer, when the descriptor
    // is first handed out for a reader.
    if ((flags & O_ACCMODE) == O_RDONLY) {
      clear_nonblock_ = true;
      // Lets Read choose its window by file size; set for read-only opens alone.
      size_hint_ = identity_.size;
    } else {
      fcntl(handle_, F_SETFL, (flags & ~O_NONBLOCK) & ~O_ACCMODE & ~O_CLOEXEC);
    }
  }
  lazy_seek_ = (flags & O_ACCMODE) == O_RDONLY;
}

int64_t TMemoryStream32::Read(std::span<uint8_t> buffer) {
  // A negative position reads nothing, and so does one at or past the end, through the n < 1 test.
  if (position_ < 0) return 0;
  int64_t n = size_ - position_;
  if (n < 1) return 0;
  n = std::min<int64_t>(n, int64_t(buffer.size()));
  std::memcpy(buffer.data(), memory_.get() + position_, size_t(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream32::Write(std::span<const uint8_t> buffer) {
  const int64_t count = int64_t(buffer.size());
  if (position_ < 0 || count < 0) return 0;
  if (count == 0) return 0;
  int64_t end;
  if (__builtin_add_overflow(position_, count, &end))
    throw EMemoryStreamError();
  if (end > size_) {
    // Grow geometrically so that appending block by block stays linear.
    if (end > capacity_) Realloc(std::max(end, capacity_ + capacity_ / 2));
    // Bytes skipped by seeking past the end must read as zero. With size 10 and position 16, a
    // 4-byte write clears bytes 10 to 15 and leaves size 20.
    if (position_ > size_)
      std::memset(memory_.get() + size_, 0, size_t(position_ - size_));
    size_ = end;
  }
  std::memcpy(memory_.get() + position_, buffer.data(), size_t(count));
  position_ = end;
  return count;
}

int64_t TMemoryStream32::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soFromCurrent ? position_
                 : origin == soFromEnd   ? size_
                                         : 0;
  int64_t target;
  // On overflow the position stays as it was. Negative targets are accepted, and Read and Write
  // then transfer nothing.
  if (__builtin_add_overflow(base, offset, &target)) return position_;
  position_ = target;
  return position_;
}

bool TMemoryStream32::SetSize(int64_t new_size) {
  if (new_size < 0) return false;
  const int64_t old_size = size_;
  SetSizeForOverwrite(new_size);
  if (new_size > old_size)
    std::memset(memory_.get() + old_size, 0, size_t(new_size - old_size));
  return true;
}

// Added bytes are left uninitialised for the caller to fill; SetSize is the variant that zeroes
// them.
void TMemoryStream32::SetSizeForOverwrite(int64_t new_size) {
  Realloc(new_size);
  size_ = new_size;
  if (position_ > new_size) position_ = new_size;
}

void TMemoryStream32::Clear() {
  Realloc(0);
  size_ = 0;
  position_ = 0;
}

// Capacity moves in steps of 8192, so 8193 becomes 16384 and small size changes often need no
// copy. A reallocation invalidates pointers into the old block.
void TMemoryStream32::Realloc(int64_t new_capacity) {
  // Memory streams hold at most what a size_t and the address space allow;
  // the cap keeps the rounding below from overflowing.
  constexpr int64_t kMaxCapacity = int64_t(1) << 46;
  // Leaves size_ untouched, so callers must set it to zero themselves, as Clear does.
  if (new_capacity <= 0) {
    memory_.reset();
    capacity_ = 0;
    return;
  }
  if (new_capacity > kMaxCapacity) throw EMemoryStreamError();
  int64_t rounded = (new_capacity + 8191) & ~int64_t(8191);
  if (rounded == capacity_) return;
  std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[size_t(rounded)]);
  if (!grown) throw EMemoryStreamError();
  if (size_ > 0)
    std::memcpy(grown.get(), memory_.get(), size_t(std::min(size_, rounded)));
  memory_ = std::move(grown);
  capacity_ = rounded;
  if (size_ > rounded) size_ = rounded;
}

}  // namespace qs
