// Per-run record lists of the engine and the memory stream into which an
// extract-to-memory run writes its entries back to back, with a directory of
// records telling where each entry lies and how its extraction went.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/ZipStreams.h"

namespace qs {

// Fixed-size binary records, each optionally with an extra buffer beside it
// (the extra buffers are kept in their own list, so their indexes need not
// follow the record indexes).
class THeaderObj {
 public:
  explicit THeaderObj(int record_size) : record_size_(record_size) {}
  virtual ~THeaderObj() = default;

  int RecordSize() const { return record_size_; }
  int Count() const { return int(records_.size()); }
  // Appends copies of `record` (RecordSize bytes, zero-padded or cut) and,
  // when non-empty, of `extra`.
  bool Add(std::span<const uint8_t> record,
           std::span<const uint8_t> extra = {});
  std::span<const uint8_t> GetRecord(int index) const;
  int ExtraCount() const { return int(extras_.size()); }
  std::span<const uint8_t> GetExtra(int index) const;
  virtual void Clear();

 private:
  int record_size_;
  std::vector<std::vector<uint8_t>> records_;
  std::vector<std::vector<uint8_t>> extras_;
};

// The reader's per-entry index: 16-byte records (local-header offset and
// disk), each with a copy of the entry's 46-byte central header.
class TUnBaseHeaderObj : public THeaderObj {
 public:
  TUnBaseHeaderObj() : THeaderObj(16) {}
};

// One extracted entry. `size` is the count of bytes actually written at
// `offset`; `status` is 0 when the entry came out whole and checked, else the
// numbered error that spoiled it (25151 CRC, 25153 data, 26517 password,
// 25326 method, 25256 size limit, ...). `extracted` is false when none of
// the entry's data was decoded (skipped for a password or a method).
struct TDecompEntry {
  int64_t size = 0;
  int64_t offset = 0;
  std::string name;
  int status = 0;
  bool extracted = false;
  int64_t declared_size = 0;
  uint32_t crc = 0;
};

class TDecompMemoryStream : public TMemoryStream32 {
 public:
  int EntryCount() const { return int(entries_.size()); }
  int AddEntry(TDecompEntry entry);
  // Index checks throw std::out_of_range.
  int64_t GetEntrySize(int index) const { return Entry(index).size; }
  int64_t GetEntryOffset(int index) const { return Entry(index).offset; }
  const std::string& GetEntryName(int index) const { return Entry(index).name; }
  int GetEntryStatus(int index) const { return Entry(index).status; }
  const TDecompEntry& Entry(int index) const;
  TDecompEntry& Entry(int index);
  // The index of the first entry named exactly `name`, or -1.
  int FindEntry(std::string_view name) const;
  // The bytes of entry `index` (empty for an entry without data).
  std::span<const uint8_t> EntryBytes(int index) const;

  void ClearEntries() { entries_.clear(); }
  void Clear() {
    ClearEntries();
    TMemoryStream32::Clear();
  }

 private:
  // The extractor decodes whole entries straight into the stream.
  friend class TUnBase;
  std::vector<TDecompEntry> entries_;
};

}  // namespace qs
