// The zip container as the engine reads and writes it: record layouts (all
// fields little-endian), the plain and encrypted-header signature families,
// header encryption, and the tail locator that finds the end record, the
// zip64 records and the central directory from the end of the file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/ZipCrypt.h"
#include "archive/ZipGlobals.h"
#include "archive/ZipStreams.h"

namespace qs {

inline constexpr uint32_t kLocalSig = 0x04034B50;
inline constexpr uint32_t kLocalSigEnc = 0x04034C50;
inline constexpr uint32_t kCentralSig = 0x02014B50;
inline constexpr uint32_t kCentralSigEnc = 0x02014C50;
inline constexpr uint32_t kEndSig = 0x06054B50;
inline constexpr uint32_t kEndSigEnc = 0x06054C50;
inline constexpr uint32_t kEndLongSig = 0x06055B50;
inline constexpr uint32_t kEndLongSigEnc = 0x06055C50;
inline constexpr uint32_t kZip64LocatorSig = 0x07064B50;
inline constexpr uint32_t kZip64EndSig = 0x06064B50;
inline constexpr uint32_t kDataDescriptorSig = 0x08074B50;
inline constexpr uint32_t kHeaderKeyBlockMarker = 0x07054842;

inline constexpr int kLocalHeaderSize = 30;
inline constexpr int kCentralHeaderSize = 46;
inline constexpr int kEndRecordSize = 22;
inline constexpr int kEndRecord26Size = 26;
inline constexpr int kZip64LocatorSize = 20;
inline constexpr int kZip64EndRecordSize = 56;
// An end record plus the longest comment it can carry.
inline constexpr int kMaxTailScan = kEndRecordSize + 65535;

// Local file header, 30 bytes.
struct TLocalHeader {
  uint32_t signature = kLocalSig;  //  0
  uint16_t version_needed = 20;    //  4
  uint16_t flags = 0;              //  6
  uint16_t method = 0;             //  8
  uint16_t time = 0;               // 10 MS-DOS time
  uint16_t date = 0;               // 12 MS-DOS date
  uint32_t crc = 0;                // 14
  uint32_t packed_size = 0;        // 18
  uint32_t size = 0;               // 22
  uint16_t name_length = 0;        // 26
  uint16_t extra_length = 0;       // 28
  static TLocalHeader Parse(std::span<const uint8_t, kLocalHeaderSize> b);
  void Store(std::span<uint8_t, kLocalHeaderSize> b) const;
};

// Central directory header, 46 bytes.
struct TCentralHeader {
  uint32_t signature = kCentralSig;  //  0
  uint16_t version_made_by = 20;     //  4
  uint16_t version_needed = 20;      //  6
  uint16_t flags = 0;                //  8
  uint16_t method = 0;               // 10
  uint16_t time = 0;                 // 12
  uint16_t date = 0;                 // 14
  uint32_t crc = 0;                  // 16
  uint32_t packed_size = 0;          // 20
  uint32_t size = 0;                 // 24
  uint16_t name_length = 0;          // 28
  uint16_t extra_length = 0;         // 30
  uint16_t comment_length = 0;       // 32
  uint16_t disk_start = 0;           // 34
  uint16_t internal_attributes = 0;  // 36
  uint32_t external_attributes = 0;  // 38
  uint32_t local_offset = 0;         // 42
  static TCentralHeader Parse(std::span<const uint8_t, kCentralHeaderSize> b);
  void Store(std::span<uint8_t, kCentralHeaderSize> b) const;
};

// End of central directory: the short (22-byte) and the long (26-byte, with
// a 64-bit directory offset) forms, and the zip64 records.
struct TEndRecord {
  uint32_t signature = kEndSig;
  uint16_t disk_number = 0;
  uint16_t cd_disk = 0;
  uint64_t entries_on_disk = 0;
  uint64_t total_entries = 0;
  uint64_t cd_size = 0;
  uint64_t cd_offset = 0;
  uint16_t comment_length = 0;
};

// Entry sizes, offset and starting disk after the zip64 (0x0001) and
// large-entry (0x0064) extra fields have been applied.
struct TEntrySizes {
  uint64_t packed_size = 0;
  uint64_t size = 0;
  uint64_t local_offset = 0;
  uint32_t disk = 0;  // central headers only
};
// Walks an extra field; each block is bounded by its declared size and by
// what is left of the field. `central` selects the central-header layout.
void ApplyExtraField(std::span<const uint8_t> extra, bool central,
                     TEntrySizes& sizes);

// The UTF-8 name of an Info-ZIP Unicode Path field (0x7075) when it belongs
// to `raw_name` (its CRC-32 matches); empty otherwise.
std::string UnicodePathField(std::span<const uint8_t> extra,
                             std::string_view raw_name);

// An entry's name as UTF-8 with "/" separators: from a matching Unicode Path
// field when there is one, else from the stored bytes (ZipNameToPlatform).
std::string StoredEntryName(std::string_view raw_name, uint16_t flags,
                            std::span<const uint8_t> extra, bool translate);

// Whether a local header tells the same entry as its central header (the
// fields given): the same method and the flags that change how the data is
// read, and, unless the data descriptor carries them (flag bit 3) or a zip64
// field does, the same CRC and sizes. Its name is compared apart.
bool LocalHeaderAgrees(const TLocalHeader& local, uint16_t flags,
                       uint16_t method, uint32_t crc, uint64_t packed_size,
                       uint64_t size);

uint32_t GetSignature(THeaderType kind, bool encrypted);
THeaderType ClassifySignature(uint32_t signature, THeaderType expected,
                              bool* encrypted = nullptr);
bool IsEncryptedSignature(uint32_t signature);
bool IsZipSignature(uint32_t signature);
bool IsLongEndRecord(uint32_t signature);
int HeaderCryptLength(THeaderType kind, std::span<const uint8_t> record);

// Header encryption: the cipher restarts from the header-key triple for each
// record; the name that follows continues with the same cipher state.
const TZipCrypt::Keys& HeaderKeys();
void DecryptHeader(TZipCrypt& crypt, std::span<uint8_t> record,
                   THeaderType kind);
void EncryptHeader(TZipCrypt& crypt, std::span<uint8_t> record,
                   THeaderType kind);

// What the tail locator found, and the record buffers it filled.
struct TZipTail {
  THeaderTypeState flags = 0;
  int64_t tail_end = 0;       // just past the end record
  int64_t offset_adjust = 0;  // added to every stored local offset
  int64_t end_position = -1;  // file offset of the end record
  int64_t central_start = -1;
  int64_t central_end = -1;    // where the end records (or zip64 ones) begin
  bool empty_archive = false;  // an end record that lists no entry
  // The numbered message of what makes the directory untrustworthy (an end
  // record or zip64 locator that does not lead to it, a directory not
  // where and as long as the end record says, none at all), or 0.
  int damage = 0;
  TEndRecord end;
  std::array<uint8_t, kLocalHeaderSize> local_header{};
  std::array<uint8_t, kCentralHeaderSize> central_header{};
  std::array<uint8_t, kEndRecordSize> end_record{};
  std::array<uint8_t, kEndRecord26Size> end_record26{};
  std::array<uint8_t, kZip64EndRecordSize> zip64_end_record{};
  std::array<uint8_t, kZip64LocatorSize> zip64_locator{};
  std::string comment;  // the archive comment, raw bytes
};

// Finds the tail of the archive in `stream`. Returns the offset of the first
// central header (flags then hold htCentral), the offset of the first local
// header found by the fallback scan from the start of the file (flags then
// exactly htLocal: read sequentially), or -1 / 0 when nothing usable was
// found. Never throws; every short read ends the search.
int64_t LocateTail(TStream32& stream, TZipTail& tail);
// The same for a stream whose size the caller knows already.
int64_t LocateTail(TStream32& stream, TZipTail& tail, int64_t size);

// The offset of the first local header signature among the first blocks of
// the stream, or -1.
int64_t ScanForLocalHeader(TStream32& stream, int64_t size);

// Reads exactly `buffer.size()` bytes at `offset`; false on a short read.
bool ReadAt(TStream32& stream, int64_t offset, std::span<uint8_t> buffer);

// Room for a local header and its name, read together: the name must be the
// entry's own, else the header is another entry's (or none). On the stack
// for the usual names, since it is read for every entry of an archive.
class TLocalHeaderBuffer {
 public:
  explicit TLocalHeaderBuffer(size_t name_size)
      : size_(kLocalHeaderSize + name_size) {
    if (size_ > small_.size()) large_.resize(size_);
  }
  std::span<uint8_t> Bytes() {
    return {size_ > small_.size() ? large_.data() : small_.data(), size_};
  }

 private:
  std::array<uint8_t, kLocalHeaderSize + 256> small_;
  std::vector<uint8_t> large_;
  size_t size_;
};

}  // namespace qs
