// Writing a spanned set: a finished archive is copied onto a series of
// removable disks, each asked for through OnInsertDisk, cleared through
// OnClearDisk when it lacks room, labelled "PKBACK# 001", "PKBACK# 002" ...
// where the medium can be labelled, with every local header offset and disk
// number rewritten for the disk it lands on.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "archive/DiskManager.h"
#include "archive/ZipStreams.h"

namespace qs {

class TDiskSpanObj : public TDiskCommon {
 public:
  // Bytes a disk must have free to be taken (beyond LeaveSpaceOnFirstDisk
  // on the first disk).
  static constexpr int64_t kMinFreeSpace = 10000;

  TDiskSpanObj(TZipCommon& owner, int64_t leave_space_on_first_disk);

  // Copies the archive `archive_path` (a complete single-file archive)
  // onto the disks of the set named by the component's ArchiveFile. True
  // when the end record went out whole; on failure the reason has been
  // reported (or the host cancelled).
  bool WriteSpannedArchive(const std::string& archive_path);
  // Disks written by the last call.
  int Disks() const { return disk_; }

 private:
  bool InsertDisk();
  bool ClearDisk(const std::string& folder);
  bool OpenDisk(const std::string& path);
  bool NextDisk();
  bool CloseDisk();
  // Writes bytes that may run on to the next disks.
  bool WriteSpanned(std::span<const uint8_t> bytes);
  // Writes a record, on the next disk when it does not fit on this one.
  bool WriteRecord(std::span<const uint8_t> bytes);
  bool CopySpanned(TStream32& source, int64_t count);

  int64_t leave_space_;
  int disk_ = 0;
  int64_t free_ = 0;      // bytes that may still go on the current disk
  int64_t required_ = 0;  // free bytes a disk must have to be taken
  int64_t offset_ = 0;    // where the next byte lands on the current disk
  uint32_t previous_serial_ = 0;
  std::unique_ptr<TFileStream32> out_;
  std::string out_path_;
};

}  // namespace qs
