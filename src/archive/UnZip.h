// The zip extractor (TUnZip) and its jar twin (TUnJar): walks the central
// directory (or, when the archive has no usable one, the local headers from
// the start), selects entries and extracts each one through the method
// dispatch (stored, deflated, Deflate64), deciphering traditionally
// encrypted entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/UnBase.h"
#include "archive/ZipCrypt.h"

namespace qs {

// One entry as the archive describes it.
struct TZipEntryInfo {
  std::string name;  // UTF-8, "/" separators, whole
  // The name's bytes as stored (deciphered), which its local header must
  // repeat.
  std::string raw_name;
  uint16_t version_made_by = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t crc = 0;
  uint64_t packed_size = 0;
  uint64_t size = 0;
  int64_t local_offset = -1;  // adjusted; -1 when it cannot be valid
  uint32_t external_attributes = 0;
  int disk = 0;
  int number = 0;  // its place in the archive, 1 for the first
  bool is_directory = false;
  // Sequential mode: where the entry's data starts.
  int64_t data_start = -1;
  // Sequential mode: length of the data descriptor after the data.
  int descriptor_length = 0;
  uint32_t DosDateTime() const { return uint32_t(date) << 16 | time; }
};

class TUnZip : public TUnBase {
 public:
  TUnZip();

  int ZipCmntBufSize() const { return zip_cmnt_buf_size_; }
  void SetZipCmntBufSize(int size);

  // Lists every entry of the archive, selected or not, in central-directory
  // order (local-header order when read sequentially), without extracting.
  // False when the archive cannot be read or is damaged (the error is
  // reported): `entries` then holds what its local headers gave, which may
  // not be all the archive held.
  bool ListEntries(std::vector<TZipEntryInfo>& entries);
  // Reads the local header of each of `entries` (as ListEntries gave them):
  // 0 when each is its entry's own, else the number of the first failure
  // (reported, and kept as Damage()).
  int CheckLocalHeaders(const std::vector<TZipEntryInfo>& entries);
  // The entries the last extraction run that opened the archive selected,
  // in the order it took them (as ListEntries describes them): a caller that
  // reports on every entry after a run needs no listing of its own, which
  // would read the whole directory again.
  const std::vector<TZipEntryInfo>& RunEntries() const { return run_entries_; }
  // The archive comment (raw bytes) found by the last detection.
  const std::string& ArchiveComment() const { return tail_.comment; }

 protected:
  void ExtractArchive(TStream32& archive) override;
  // The entries (selected ones when `select`): from the central directory,
  // or from the local headers when there is none or it is damaged
  // (`sequential` is then set, and Damage tells why).
  int ListArchive(TStream32& archive, std::vector<TZipEntryInfo>& out,
                  bool select, bool& sequential);
  // Appends the directory's entries; 0 when it is damaged (Damage set,
  // nothing appended).
  int ReadCentralDirectory(TStream32& archive, std::vector<TZipEntryInfo>& out,
                           bool select);
  int ScanLocalHeaders(TStream32& archive, int64_t from,
                       std::vector<TZipEntryInfo>& out, bool select);
  void ExtractListed(TStream32& archive, const std::vector<TZipEntryInfo>& list,
                     bool sequential);
  void ExtractEntry(TStream32& archive, const TZipEntryInfo& info,
                    bool sequential);
  // Decodes the entry's data; returns 0 or the error id that stopped it.
  // Reads the entry's local header: 0, and where its data starts, when it
  // is the entry's own; else 25115 (none there) or 25249 (another entry's,
  // or one that disagrees with the directory).
  int ReadLocalHeader(TStream32& archive, const TZipEntryInfo& info,
                      int64_t* data_start);
  int DecompressEntry(TStream32& archive, const TZipEntryInfo& info,
                      int64_t data_start, int64_t packed, bool encrypted);
  // Tests the 12-byte encryption header with the current password, the
  // Passwords lines, then OnGetPassword; the keys stay ready on success.
  bool CheckPassword(std::span<const uint8_t, 12> header,
                     const TZipEntryInfo& info);

 private:
  int64_t FindLocalCorrection(TStream32& archive, int64_t recorded);
  bool DelimitDeferredEntry(TStream32& archive, TZipEntryInfo& info);
  bool PrepareArchive(TStream32& archive);

  // Where the data of the entry at `local_offset` must end at the latest:
  // the next local header or the central directory.
  int64_t DataBound(int64_t local_offset) const;

  // Marks the archive damaged by `id` (once) and reports it.
  void NoteDamage(int id);

  int zip_cmnt_buf_size_ = 32767;
  // Where the archive's data ends (see PrepareArchive).
  int64_t stream_end_ = 0;
  // Sorted local-header offsets of every entry of the directory.
  std::vector<int64_t> entry_starts_;
  std::vector<TZipEntryInfo> run_entries_;
  // A small entry's packed and decoded bytes (see DecompressEntry), made
  // at the first one.
  std::unique_ptr<uint8_t[]> small_buffers_;
  TZipCrypt crypt_;
  std::string password_;
};

class TUnJar : public TUnZip {};

}  // namespace qs
