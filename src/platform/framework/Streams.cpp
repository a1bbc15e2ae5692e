/*
 * Moves bytes to and from file descriptors and a growing block of memory behind one interface. The
 * base class builds sizes, exact transfers and copies out of the virtual Read, Write and Seek, so
 * these work the same over either kind of stream. Read and Write report a short count, and
 * ReadBuffer and WriteBuffer turn that into an exception. The memory stream keeps size, capacity
 * and position apart: a seek may pass the end, and the next write fills the gap.
 */
#include "platform/framework/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/core/LargeBlock.h"
#include "platform/framework/Exceptions.h"

namespace qs {

// Found by seeking to the end and back, so the position is kept. Where seeking fails the result is
// -1.
int64_t TStream::Size() {
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) {
  throw EStreamError("Stream size cannot be changed");
}

// When this throws, the bytes that did arrive are already in the buffer and the position has moved
// past them.
void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count != 0 && Read(buffer, count) != count)
    throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count)
    throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // At most 61440 bytes are held at once: a count of 150000 goes in pieces of 61440, 61440 and
  // 27120.
  std::vector<uint8_t> buffer(size_t(std::min<int64_t>(count, 61440)));
  int64_t left = count;
  while (left > 0) {
    int64_t n = std::min<int64_t>(left, int64_t(buffer.size()));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

// ----------------------------------------------------------- THandleStream

int64_t THandleStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = ::read(handle_, p + done, size_t(count - done));
    // A signal that interrupts the call before it moves a byte is no error, so the call is
    // repeated. End of file and real errors both end the loop with the count so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t THandleStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = ::write(handle_, p + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == soBeginning ? SEEK_SET
               : origin == soCurrent ? SEEK_CUR
                                     : SEEK_END;
  return ::lseek(handle_, off_t(offset), whence);
}

void THandleStream::SetSize(int64_t size) {
  int64_t pos = Position();
  if (::ftruncate(handle_, off_t(size)) != 0)
    throw EStreamError("Stream size cannot be changed");
  // ftruncate leaves the file offset alone. From position 100, a cut to 40 bytes must bring it
  // back to 40, or the next write would leave a hole.
  if (pos > size) Seek(size, soBeginning);
}

// ------------------------------------------------------------- TFileStream

TFileStream::TFileStream(const std::string& path, uint16_t mode)
    : THandleStream(-1), path_(path) {
  // Tested before the access bits are taken, because fmCreate has all bits set and would pass for
  // an access mode.
  if (mode == fmCreate) {
    handle_ =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (handle_ < 0)
      throw EFCreateError("Cannot create file \"" + path + "\". " +
                          std::strerror(errno));
    return;
  }
  // Drops the share bits: fmOpenRead | fmShareDenyWrite is 0x20, which leaves 0, read only.
  int access = mode & 3;
  int flags = access == fmOpenWrite       ? O_WRONLY
              : access == fmOpenReadWrite ? O_RDWR
                                          : O_RDONLY;
  handle_ = ::open(path.c_str(), flags | O_CLOEXEC);
  struct stat st;
  // POSIX lets a directory be opened for reading, so it is turned away here. The descriptor is
  // closed by hand because the destructor does not run when a constructor throws.
  if (handle_ >= 0 && (::fstat(handle_, &st) != 0 || S_ISDIR(st.st_mode))) {
    ::close(handle_);
    handle_ = -1;
    errno = EISDIR;
  }
  if (handle_ < 0)
    throw EFOpenError("Cannot open file \"" + path + "\". " +
                      std::strerror(errno));
}

TFileStream::~TFileStream() {
  if (handle_ >= 0) ::close(handle_);
}

// ----------------------------------------------------------- TMemoryStream

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || position_ >= Size()) return 0;
  int64_t n = std::min(count, Size() - position_);
  std::memcpy(buffer, data_.get() + position_, size_t(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // With size 10 and position 15, writing 5 bytes makes the end 20 and zeroes bytes 10 to 14.
  const size_t end = size_t(position_ + count);
  if (end > size_) {
    Reserve(end);
    // A gap left by a seek past the end reads as zeros.
    if (size_t(position_) > size_)
      std::memset(data_.get() + size_, 0, size_t(position_) - size_);
    size_ = end;
  }
  std::memcpy(data_.get() + position_, buffer, size_t(count));
  position_ += count;
  return count;
}

// Going past the end is allowed and does not change the size; a target before the start returns -1
// and leaves the position as it was.
int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0
                 : origin == soCurrent ? position_
                                       : Size();
  if (base + offset < 0) return -1;
  position_ = base + offset;
  return position_;
}

void TMemoryStream::TFree::operator()(uint8_t* p) const noexcept {
  if (mapped)
    UnmapBlock(p, mapped);
  else
    std::free(p);
}

namespace {
// From this size on a stream's block is a mapping of its own.
constexpr size_t kMapFrom = size_t(1) << 20;
}  // namespace

// Grows by doubling. Nothing is written here but the bytes of a small block
// that becomes a mapping: the rest are faulted in by whoever writes them,
// once.
void TMemoryStream::Reserve(size_t size) {
  if (size <= capacity_) return;
  // From a capacity of 100, a request for 150 gives 200 and a request for 500 gives 500.
  size_t capacity = std::max(size, 2 * capacity_);
  TFree& block = data_.get_deleter();
  if (capacity < kMapFrom) {
    auto* p = static_cast<uint8_t*>(std::realloc(data_.get(), capacity));
    if (!p) throw std::bad_alloc();
    (void)data_.release();
    // realloc has already disposed of the old block, hence the release before this; a plain reset
    // would free it twice.
    data_.reset(p);
  } else if (block.mapped) {
    capacity = MappedBlockBytes(capacity);
    void* p = GrowMappedBlock(data_.get(), block.mapped, capacity);
    if (!p) throw std::bad_alloc();
    (void)data_.release();
    data_.reset(static_cast<uint8_t*>(p));
    block.mapped = capacity;
  } else {
    capacity = MappedBlockBytes(capacity);
    auto* p = static_cast<uint8_t*>(MapBlock(capacity));
    if (!p) throw std::bad_alloc();
    if (size_) std::memcpy(p, data_.get(), size_);
    data_.reset(p);  // frees the heap block
    // Set after the reset, since the deleter reads this field to choose between free and
    // unmapping, and the old block came from malloc.
    block.mapped = capacity;
  }
  capacity_ = capacity;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError("Stream size cannot be changed");
  const size_t n = size_t(size);
  if (n > size_) {
    Reserve(n);
    // Clears bytes left from an earlier, larger size as well as new memory.
    std::memset(data_.get() + size_, 0, n - size_);
  }
  size_ = n;
  if (position_ > size) position_ = size;
}

void TMemoryStream::Clear() {
  size_ = 0;
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  int64_t size = stream.Size();
  // A source that cannot seek reports -1, which SetSize refuses before the contents change.
  SetSize(size);
  if (size) stream.ReadBuffer(data_.get(), size);
  position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& stream) {
  if (size_) stream.WriteBuffer(data_.get(), Size());
}

void TMemoryStream::LoadFromFile(const std::string& path) {
  TFileStream file(path, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& path) {
  TFileStream file(path, fmCreate);
  SaveToStream(file);
}

}  // namespace qs
