// Streams of bytes: the abstract TStream, THandleStream over a file
// descriptor, TFileStream that opens its file, and TMemoryStream.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/framework/Object.h"

namespace qs {

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
  QS_CLASS(TStream, TObject)

 public:
  // Reads or writes up to `count` bytes; returns how many moved.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // The new position, or -1 when the stream cannot seek there.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  virtual int64_t Size();
  // Grows or cuts the stream (EStreamError where it cannot).
  virtual void SetSize(int64_t size);

  // Exactly `count` bytes, or EReadError / EWriteError.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  void WriteBuffer(std::span<const uint8_t> bytes) {
    WriteBuffer(bytes.data(), int64_t(bytes.size()));
  }
  // Copies `count` bytes from `source`'s position; 0 copies all of `source`
  // from its start. Returns the count copied.
  int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream over an open POSIX file descriptor, which it does not close.
class THandleStream : public TStream {
  QS_CLASS(THandleStream, TStream)

 public:
  explicit THandleStream(int handle) : handle_(handle) {}
  int Handle() const { return handle_; }

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;

 protected:
  int handle_;
};

// Open modes: one access mode, optionally or-ed with a share mode (kept for
// callers; POSIX files are not locked), or fmCreate.
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareCompat = 0x0000;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;
inline constexpr uint16_t fmCreate = 0xFFFF;

class TFileStream : public THandleStream {
  QS_CLASS(TFileStream, THandleStream)

 public:
  // fmCreate makes (or empties) the file, EFCreateError on failure; the
  // other modes open an existing file, EFOpenError on failure.
  TFileStream(const std::string& path, uint16_t mode);
  ~TFileStream() override;
  const std::string& FileName() const { return path_; }

 private:
  std::string path_;
};

class TMemoryStream : public TStream {
  QS_CLASS(TMemoryStream, TStream)

 public:
  TMemoryStream() = default;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return int64_t(size_); }
  // Bytes added by growing read as zeros.
  void SetSize(int64_t size) override;

  uint8_t* Memory() { return data_.get(); }
  std::span<const uint8_t> Bytes() const { return {data_.get(), size_}; }
  // Empties the stream; its memory stays for what is written next.
  void Clear();
  // The whole of `stream` from its start.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path);

 private:
  struct TFree {
    TFree() noexcept : mapped(0) {}
    // The length of the mapping the block is; 0 for a block from malloc.
    size_t mapped;
    void operator()(uint8_t* p) const noexcept;
  };
  // Room for at least `size` bytes; what is there stays.
  void Reserve(size_t size);

  // A small block is from malloc, grown with realloc; a large one is a
  // mapping of its own, grown by moving its pages, so that the bytes
  // written before are neither copied nor faulted in a second time.
  std::unique_ptr<uint8_t, TFree> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  int64_t position_ = 0;
};

}  // namespace qs
