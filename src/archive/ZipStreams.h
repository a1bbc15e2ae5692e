// The archive engine's stream family: 64-bit positions and copy counts, a
// block copy that keeps the host responsive and honours the owner's cancel
// flag, file streams over POSIX descriptors and growable memory streams.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace qs {

enum TSeekOrigin : int {
  soFromBeginning = 0,
  soFromCurrent = 1,
  soFromEnd = 2,
};

// Stream failures: short reads and writes of ReadBuffer/WriteBuffer/CopyFrom,
// memory growth.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EReadError : public EStreamError {
 public:
  EReadError() : EStreamError("Stream read error") {}
};
class EWriteError : public EStreamError {
 public:
  EWriteError() : EStreamError("Stream write error") {}
};
class EMemoryStreamError : public EStreamError {
 public:
  EMemoryStreamError()
      : EStreamError("Out of memory while expanding memory stream") {}
};

class TStream32 {
 public:
  static constexpr int64_t kCopyBlock = 131072;

  TStream32() = default;
  TStream32(const TStream32&) = delete;
  TStream32& operator=(const TStream32&) = delete;
  virtual ~TStream32() = default;

  // Bytes read or written, or a negative codec result for the codec streams.
  virtual int64_t Read(std::span<uint8_t> buffer) = 0;
  virtual int64_t Write(std::span<const uint8_t> buffer) = 0;
  // The new position, or -1 when the stream cannot seek there.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();
  virtual bool SetSize(int64_t new_size);

  int64_t Position() { return Seek(0, soFromCurrent); }
  void SetPosition(int64_t position) { Seek(position, soFromBeginning); }

  // Whole transfers: throw EReadError / EWriteError when fewer bytes move.
  void ReadBuffer(std::span<uint8_t> buffer);
  void WriteBuffer(std::span<const uint8_t> buffer);

  // Copies `count` bytes from `source` at its position; a count of 0 copies
  // the whole source from its start. Returns the count so determined, also
  // when a cancel stopped the copy early.
  virtual int64_t CopyFrom(TStream32& source, int64_t count);
  // Copies exactly `count` bytes from `source` at its position (none for a
  // count of 0 or less); the return value is the count copied.
  int64_t CopyExact(TStream32& source, int64_t count);

  // Owner wiring: the owner's cancel flag, its message pump (run between
  // blocks of a copy), a copy-progress hook and the owner's bytes-to-go count.
  void SetOwnerCancel(const bool* cancel) { owner_cancel_ = cancel; }
  const bool* OwnerCancel() const { return owner_cancel_; }
  std::function<void()> OnProcessMessages;
  std::function<void()> CopyProgress;
  int64_t* BytesToGoPtr = nullptr;
  std::function<void()> ProgressHook;

 protected:
  virtual int64_t CopyBlockSize() const { return kCopyBlock; }
  bool Cancelled() const {
    const bool* p = cancel_ptr_ ? cancel_ptr_ : owner_cancel_;
    return p && *p;
  }
  int64_t CopyBlocks(TStream32& source, int64_t count);

  const bool* owner_cancel_ = nullptr;
  const bool* cancel_ptr_ = nullptr;
  std::function<void()> active_copy_progress_;
};

// A stream over a POSIX file descriptor.
class THandleStream32 : public TStream32 {
 public:
  explicit THandleStream32(int handle, bool owns = false)
      : handle_(handle), owns_(owns) {}
  ~THandleStream32() override;

  // The file descriptor, its offset at the stream's position.
  int Handle() const {
    Settle();
    if (clear_nonblock_) ClearNonBlock();
    return handle_;
  }
  // Whether there is a descriptor, without handing it out.
  bool Opened() const { return handle_ >= 0; }
  int64_t Read(std::span<uint8_t> buffer) override;
  int64_t Write(std::span<const uint8_t> buffer) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  bool SetSize(int64_t new_size) override;
  // The `count` bytes of the file from `at` on when the bytes read ahead
  // hold them all (the view lasts until the next read), else empty: a
  // reader takes them in place instead of copying them out.
  std::span<const uint8_t> ReadAhead(int64_t at, size_t count) const;

 protected:
  int handle_ = -1;
  bool owns_ = false;
  // Seeks may wait for the next read (see pending_): set for files opened
  // for reading alone, whose descriptor nothing writes through.
  bool lazy_seek_ = false;
  int seekable_ = -1;  // -1 not known yet, else 0 or 1
  // The size of the file when it was opened, or -1: a small read near its
  // end reads ahead from up to a window before, so that the directory, the
  // tail and (in a small archive) the local headers come in one read.
  int64_t size_hint_ = -1;
  // The descriptor still carries the O_NONBLOCK it was opened with, which
  // reads of a regular file ignore: it goes before the descriptor is handed
  // out, so that a reader that never hands it out spares the calls.
  mutable bool clear_nonblock_ = false;

 private:
  // Moves the file's offset to a pending position.
  void Settle() const;
  void ClearNonBlock() const;
  // A position that a seek set and the file's offset does not have yet, or
  // -1: reads at it are positional, so that seeking to a record and reading
  // it costs one system call, and the offset moves only when a write or a
  // user of the descriptor needs it.
  mutable int64_t pending_ = -1;
  // Bytes read ahead of small positional reads, from cache_at_ on: walking
  // the local headers and data of many small entries then reads the file
  // in large pieces. Made on the first such read and never cleared: a
  // stream opened to read a few records does not zero 64 KiB first.
  std::unique_ptr<uint8_t[]> cache_;
  size_t cache_capacity_ = 0;
  int64_t cache_at_ = -1;
  size_t cache_size_ = 0;
};

// Open modes: access in the low bits, share flags (accepted and ignored: no
// mandatory locks here) above, and fmCreate for a new or truncated file.
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyNone = 0x0040;
inline constexpr uint16_t fmCreate = 0xFFFF;

// Opening never throws: a failed open leaves Handle() negative.
// fmCreate never follows a symbolic link at the last path component. An
// existing file is opened without waiting (a pipe would block the open) and
// taken only when it is a regular file (errno EINVAL otherwise).
class TFileStream32 : public THandleStream32 {
 public:
  TFileStream32(const std::string& file_name, uint16_t mode);

  // Which file was opened and what it was then (from the one status call
  // that opening makes): equal identities mean the same file, unchanged as
  // far as its times tell.
  struct TIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modified_ns = 0;
    int64_t changed_ns = 0;
    bool operator==(const TIdentity&) const = default;
  };
  const TIdentity& Identity() const { return identity_; }

 private:
  TIdentity identity_;
};

// A growable memory stream with 64-bit, checked sizes. Writing past the end
// (after a seek beyond it) zero-fills the gap.
class TMemoryStream32 : public TStream32 {
 public:
  TMemoryStream32() = default;
  ~TMemoryStream32() override = default;

  int64_t Read(std::span<uint8_t> buffer) override;
  int64_t Write(std::span<const uint8_t> buffer) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }
  bool SetSize(int64_t new_size) override;
  void Clear();

  uint8_t* Memory() { return memory_.get(); }
  const uint8_t* Memory() const { return memory_.get(); }
  int64_t Capacity() const { return capacity_; }
  std::span<const uint8_t> Bytes() const {
    return {memory_.get(), size_t(size_)};
  }

 protected:
  // Grows or shrinks the buffer to `new_capacity` rounded up to 8 KiB;
  // throws EMemoryStreamError when that fails.
  virtual void Realloc(int64_t new_capacity);
  // SetSize without clearing the bytes it adds, for a writer that fills
  // them at once (and cuts the size back to what it filled).
  void SetSizeForOverwrite(int64_t new_size);

 private:
  std::unique_ptr<uint8_t[]> memory_;
  int64_t capacity_ = 0;
  int64_t size_ = 0;
  int64_t position_ = 0;
};

}  // namespace qs
