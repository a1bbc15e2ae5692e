// Builds a new zip archive in one pass: entries of an existing archive are
// copied with their compressed data untouched (under their own name or a new
// one), new entries are added from memory (deflated), and the central
// directory and end record close the archive. The caller writes into a
// temporary file and renames it over the old archive once Finish succeeded,
// so the old archive stays whole until that single rename.
//
// No zip64 records are written: an entry or an archive of 4 GiB or more is
// refused with a numbered message.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/UnZip.h"
#include "archive/ZipStreams.h"

namespace qs {

class TZipBuilder {
 public:
  // Writes at the current position of `out`, which must start empty.
  explicit TZipBuilder(TStream32& out);
  ~TZipBuilder();
  TZipBuilder(const TZipBuilder&) = delete;
  TZipBuilder& operator=(const TZipBuilder&) = delete;

  // Copies entry `info` (as listed by TUnZip::ListEntries over `source`)
  // with its compressed bytes as they are. `new_name` (UTF-8) renames the
  // entry; empty keeps the stored name bytes and flags. Returns 0 or the
  // numbered message that stopped it (nothing usable is then written).
  int CopyEntry(TStream32& source, const TZipEntryInfo& info,
                std::string_view new_name = {});

  // Adds `data` under `name` (UTF-8; stored in code page 936 when it holds
  // the name, else in UTF-8 with general purpose bit 11). Deflated unless
  // `store`. Returns 0 or a numbered message.
  int AddEntry(std::string_view name, std::span<const uint8_t> data,
               uint32_t dos_date_time, bool store = false);

  // Writes the central directory and the end record. Returns 0 or a
  // numbered message.
  int Finish(std::string_view comment = {});

  int EntryCount() const { return int(central_.size()); }

 private:
  struct TCentral {
    std::vector<uint8_t> header;  // 46 bytes, name and extra appended
  };
  int Write(std::span<const uint8_t> bytes);
  int AddCentral(uint16_t version_made_by, uint16_t version_needed,
                 uint16_t flags, uint16_t method, uint32_t dos_date_time,
                 uint32_t crc, uint64_t packed, uint64_t size,
                 std::string_view name, std::span<const uint8_t> extra,
                 uint32_t external_attributes, uint64_t local_offset);

  TStream32& out_;
  uint64_t position_ = 0;
  // One deflate state for every added entry (reset between entries).
  struct TDeflater;
  std::unique_ptr<TDeflater> deflater_;
  std::vector<TCentral> central_;
};

}  // namespace qs
