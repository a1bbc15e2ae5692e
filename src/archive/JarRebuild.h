// The two halves of rewriting a book jar without the extractor and writer
// components:
//  - TJarDirectory reads the directory of a plain archive with one open and
//    as few reads as it allows, and single entries from it; listing a folder
//    of books reads each jar's index this way;
//  - TZipBuilder builds a new zip archive in one pass: entries of an
//    existing archive are copied with their compressed data untouched (under
//    their own name or a new one), new entries are added from memory
//    (deflated), and the central directory and end record close the
//    archive. The caller writes into a temporary file and renames it over
//    the old archive once Finish succeeded, so the old archive stays whole
//    until that single rename. No zip64 records are written: an entry or an
//    archive of 4 GiB or more is refused with a numbered message.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/UnZip.h"
#include "archive/ZipRecords.h"
#include "archive/ZipStreams.h"

namespace qs {

// The central directory of a plain archive, read whole: the end record and,
// for a directory of up to a few hundred entries, the directory itself come
// with one read of the file's tail; an entry's header and data with one
// more. Only the plain form that jar writers produce is served: one disk, no
// zip64 records, no data before the first entry, an end record whose comment
// ends the file, no enciphered headers, no Unicode path fields. For anything
// else, and for any entry it cannot return whole and correct (enciphered,
// another method, a CRC or size mismatch, over the caller's limit), it
// declines, and the caller reads the archive with the extractor, which
// handles every form and reports what is wrong.
class TJarDirectory {
 public:
  TJarDirectory() = default;
  ~TJarDirectory() { Close(); }
  TJarDirectory(const TJarDirectory&) = delete;
  TJarDirectory& operator=(const TJarDirectory&) = delete;

  // Opens the archive and reads its directory. False when the file cannot
  // be opened or the archive is not in the plain form. The file stays open
  // until Close (or the next Open).
  bool Open(const std::string& path);
  void Close();
  // What fstat told of the open file.
  const struct stat& FileStat() const { return stat_; }

  // The first entry, in directory order, whose stored name is the ASCII
  // name `name`, compared as the extractor selects names (ASCII case
  // ignored, "\" read as "/"); -1 when there is none.
  int64_t Find(std::string_view name) const;
  // Reads entry `entry` (from Find) whole into `out`. False when declined:
  // enciphered, neither stored nor deflated, larger than `limit`, or not
  // exactly as the directory describes it (its CRC included).
  bool Read(int64_t entry, uint64_t limit, std::string& out);
  // The CRC-32 the directory states for entry `entry` (from Find).
  uint32_t Crc(int64_t entry) const;

 private:
  bool ReadDirectory();
  bool PRead(uint8_t* buffer, size_t count, int64_t offset) const;

  int fd_ = -1;
  struct stat stat_ {};
  int64_t cd_offset_ = 0;
  // Buffers kept from one archive to the next.
  std::vector<uint8_t> tail_;
  std::vector<uint8_t> dir_buffer_;
  std::vector<uint8_t> packed_;
  std::vector<std::pair<uint64_t, uint64_t>> extents_;  // local bytes taken
  std::span<const uint8_t> dir_;  // the directory, in tail_ or dir_buffer_
};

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

  // Adds `data` under `name` (UTF-8; stored as it is, with general purpose
  // bit 11 when it is not plain ASCII). Deflated unless
  // `store`. Returns 0 or a numbered message.
  int AddEntry(std::string_view name, std::span<const uint8_t> data,
               uint32_t dos_date_time, bool store = false);

  // Writes the central directory and the end record. Returns 0 or a
  // numbered message.
  int Finish(std::string_view comment = {});

  int EntryCount() const { return int(entries_); }

 private:
  int Write(std::span<const uint8_t> bytes);
  // Writes the local header of an entry and queues its central header.
  int AddHeaders(const TCentralHeader& central, std::string_view name,
                 std::span<const uint8_t> local_extra);

  TStream32& out_;
  uint64_t position_ = 0;
  // One deflate state for every added entry (reset between entries).
  struct TDeflater;
  std::unique_ptr<TDeflater> deflater_;
  // The central directory so far, and the number of entries in it.
  std::vector<uint8_t> central_;
  size_t entries_ = 0;
};

}  // namespace qs
