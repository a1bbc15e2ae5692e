#include "archive/DiskSpanObj.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

#include "archive/ZipBase.h"
#include "archive/ZipRecords.h"

namespace qs {
namespace {

constexpr int64_t kCopyBlock = 32768;

// A central header of the archive being copied, with what follows it.
struct TSpanEntry {
  std::vector<uint8_t> record;  // 46 bytes, name, extra field, comment
  int64_t local_offset = 0;
  int64_t extent = 0;  // local header, data and descriptor
};

}  // namespace

TDiskSpanObj::TDiskSpanObj(TZipCommon& owner, int64_t leave_space_on_first_disk)
    : TDiskCommon(owner),
      leave_space_(std::max<int64_t>(0, leave_space_on_first_disk)) {}

bool TDiskSpanObj::ClearDisk(const std::string& folder) {
  if (!owner_.OnClearDisk) {
    MissingEvent("OnClearDisk");
    return false;
  }
  while (disks_.Drive().free_bytes < required_) {
    bool cancel = true;
    owner_.OnClearDisk(&owner_, folder, required_, disks_.Drive().free_bytes,
                       disks_.Drive().total_bytes, cancel);
    if (cancel || owner_.Cancel()) {
      owner_.SetCancel(true);
      return false;
    }
    if (!disks_.ReadDrive(owner_, folder, true)) return false;
  }
  return true;
}

bool TDiskSpanObj::InsertDisk() {
  if (!owner_.OnInsertDisk) {
    MissingEvent("OnInsertDisk");
    return false;
  }
  std::string path = DiskPath(disk_);
  std::string folder = VolumeFolder(path);
  struct stat st;
  // A disk without the archive and with room enough is taken as it is.
  TDriveInfo info;
  if (disks_.IsDiskPresent(folder) && !disks_.IsWriteProtected(folder) &&
      disks_.Volumes().ReadInfo(folder, info) && stat(path.c_str(), &st) != 0 &&
      (disk_ == 1 || info.serial != previous_serial_) &&
      info.free_bytes >= required_)
    return OpenDisk(path);
  for (;;) {
    bool cancel = true;
    owner_.OnInsertDisk(&owner_, std::to_string(disk_), cancel);
    if (cancel || owner_.Cancel()) {
      owner_.SetCancel(true);
      return false;
    }
    path = DiskPath(disk_);
    folder = VolumeFolder(path);
    if (!disks_.ReadDrive(owner_, folder, true)) return false;
    // The disk just written, still in the drive, is asked for again: its
    // archive part must not be taken for an old file to replace.
    if (disk_ > 1 && disks_.Drive().serial != 0 &&
        disks_.Drive().serial == previous_serial_)
      continue;
    if (stat(path.c_str(), &st) == 0) {
      if (!owner_.OnDiskSpanFileExists) {
        owner_.ReportError(path, "OnFileExists", owner_.VolumeName(),
                           kErrEventNotAssigned);
        return false;
      }
      TOverwriteMode mode = omOverwrite;
      owner_.OnDiskSpanFileExists(
          &owner_, path,
          DosDateTimeToDateTime(UnixTimeToDosDateTime(int64_t(st.st_mtime))),
          mode);
      if (mode != omOverwrite || owner_.Cancel()) {
        owner_.SetCancel(true);
        return false;
      }
      // Deleted for good: a trash folder on the disk would free nothing.
      if (unlink(path.c_str()) != 0) {
        owner_.ReportError(path, "", owner_.VolumeName(), kErrDeleteFile);
        return false;
      }
      if (!disks_.ReadDrive(owner_, folder, true)) return false;
    }
    if (disks_.Drive().free_bytes < required_ && !ClearDisk(folder))
      return false;
    return OpenDisk(path);
  }
}

bool TDiskSpanObj::OpenDisk(const std::string& path) {
  const std::string folder = VolumeFolder(path);
  out_ = std::make_unique<TFileStream32>(path, fmCreate);
  if (out_->Handle() < 0) {
    out_.reset();
    owner_.ReportError(path, "", owner_.VolumeName(), kErrCreateFile);
    return false;
  }
  out_path_ = path;
  SetVolumeName(path);
  const std::string label = TDiskManager::VolumeLabel(disk_);
  if (disks_.Volumes().CanLabel(folder) && disks_.Drive().label != label &&
      !disks_.Volumes().WriteLabel(folder, label)) {
    owner_.ReportError(path, "", owner_.VolumeName(), kErrSpanLabel);
    return false;
  }
  if (!disks_.ReadDrive(owner_, folder, true)) return false;
  previous_serial_ = disks_.Drive().serial;
  free_ = disks_.Drive().free_bytes - (disk_ == 1 ? leave_space_ : 0);
  offset_ = 0;
  return true;
}

bool TDiskSpanObj::CloseDisk() {
  if (!out_) return true;
  // The disk leaves the drive next: its part must be on it.
  const bool ok = fsync(out_->Handle()) == 0;
  out_.reset();
  if (!ok)
    owner_.ReportError(out_path_, "", owner_.VolumeName(), kErrWriteFile);
  return ok;
}

bool TDiskSpanObj::NextDisk() {
  if (!CloseDisk()) return false;
  // Disk numbers are stored in 16 bits.
  if (disk_ >= 0xFFFF) {
    owner_.ReportError(out_path_, "", owner_.VolumeName(), kErrMaxFileSize);
    return false;
  }
  ++disk_;
  required_ = kMinFreeSpace;
  return InsertDisk();
}

bool TDiskSpanObj::WriteSpanned(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    if (owner_.Cancel()) return false;
    if (free_ <= 0 && !NextDisk()) return false;
    const size_t n = size_t(std::min<int64_t>(free_, int64_t(bytes.size())));
    if (out_->Write(bytes.first(n)) != int64_t(n)) {
      owner_.ReportError(out_path_, "", owner_.VolumeName(), kErrWriteFile);
      return false;
    }
    free_ -= int64_t(n);
    offset_ += int64_t(n);
    bytes = bytes.subspan(n);
  }
  return true;
}

bool TDiskSpanObj::WriteRecord(std::span<const uint8_t> bytes) {
  if (int64_t(bytes.size()) > free_ && !NextDisk()) return false;
  return WriteSpanned(bytes);
}

bool TDiskSpanObj::CopySpanned(TStream32& source, int64_t count) {
  std::vector<uint8_t> buffer(size_t(std::min(count, kCopyBlock)));
  while (count > 0) {
    const size_t n = size_t(std::min(count, kCopyBlock));
    if (source.Read(std::span(buffer.data(), n)) != int64_t(n)) {
      owner_.ReportError(out_path_, "", owner_.VolumeName(), kErrReadFile);
      return false;
    }
    if (!WriteSpanned(std::span(buffer.data(), n))) return false;
    count -= int64_t(n);
    // The built archive is a temporary file until it is on the disks.
    owner_.DoTmpFileProgress(source.Position(), source.Size());
  }
  return true;
}

bool TDiskSpanObj::WriteSpannedArchive(const std::string& archive_path) {
  TFileStream32 archive(archive_path, fmOpenRead | fmShareDenyWrite);
  if (archive.Handle() < 0) {
    owner_.ReportError(archive_path, "", owner_.VolumeName(), kErrOpenFile);
    return false;
  }
  const int64_t size = archive.Size();
  TZipTail tail;
  const int64_t central = LocateTail(archive, tail);
  if (size >= int64_t(0xFFFFFFFF)) {
    owner_.ReportError(archive_path, "", owner_.VolumeName(), kErrMaxFileSize);
    return false;
  }
  if (!tail.empty_archive && !(tail.flags & HeaderBit(htCentral))) {
    owner_.ReportError(archive_path, "", owner_.VolumeName(),
                       kErrHeaderNotFound);
    return false;
  }

  // The directory, and how far each entry reaches (to the next local
  // header, or to the directory).
  std::vector<TSpanEntry> entries;
  const int64_t central_start =
      tail.empty_archive ? tail.end_position : central;
  std::vector<uint8_t> dir(size_t(tail.central_end - central_start));
  if (!ReadAt(archive, central_start, dir)) {
    owner_.ReportError(archive_path, "", owner_.VolumeName(), kErrReadFile);
    return false;
  }
  size_t pos = 0;
  while (dir.size() - pos >= size_t(kCentralHeaderSize)) {
    const auto raw = std::span(dir).subspan(pos).first<kCentralHeaderSize>();
    if (GetU32(raw.data()) != kCentralSig) break;
    const TCentralHeader h = TCentralHeader::Parse(raw);
    const size_t length = size_t(kCentralHeaderSize) + h.name_length +
                          h.extra_length + h.comment_length;
    if (dir.size() - pos < length) break;
    TSpanEntry e;
    e.record.assign(dir.begin() + ptrdiff_t(pos),
                    dir.begin() + ptrdiff_t(pos + length));
    e.local_offset = h.local_offset;
    entries.push_back(std::move(e));
    pos += length;
  }
  // Every entry must be carried over: a directory the walk does not
  // account for whole is not copied in part.
  if (pos != dir.size() || entries.size() != tail.end.total_entries) {
    owner_.ReportError(archive_path, "", owner_.VolumeName(),
                       kErrHeaderNotFound);
    return false;
  }
  // The set's end record counts entries in 16 bits (0xFFFF would call for
  // zip64 records, which spanned sets do not carry).
  if (entries.size() >= 0xFFFF) {
    owner_.ReportError(archive_path, "", owner_.VolumeName(), kErrMaxFileSize);
    return false;
  }
  std::vector<int64_t> starts;
  for (const TSpanEntry& e : entries) starts.push_back(e.local_offset);
  starts.push_back(central_start);
  std::sort(starts.begin(), starts.end());
  for (TSpanEntry& e : entries)
    e.extent = *std::upper_bound(starts.begin(), starts.end(), e.local_offset) -
               e.local_offset;

  disk_ = 1;
  required_ = leave_space_ + kMinFreeSpace;
  if (!InsertDisk()) return false;
  // A set that takes more than one disk starts with the spanning marker.
  if (size + kMinFreeSpace > free_) {
    uint8_t marker[4];
    PutU32(marker, kDataDescriptorSig);
    if (!WriteSpanned(marker)) return false;
  }

  int done = 0;
  for (TSpanEntry& e : entries) {
    std::array<uint8_t, kLocalHeaderSize> local;
    if (!ReadAt(archive, e.local_offset, local)) {
      owner_.ReportError(archive_path, "", owner_.VolumeName(), kErrReadFile);
      return false;
    }
    const TLocalHeader h = TLocalHeader::Parse(local);
    std::vector<uint8_t> header(local.begin(), local.end());
    header.resize(size_t(kLocalHeaderSize) + h.name_length + h.extra_length);
    if (int64_t(header.size()) > e.extent ||
        !ReadAt(archive, e.local_offset + kLocalHeaderSize,
                std::span(header).subspan(kLocalHeaderSize))) {
      owner_.ReportError(archive_path, "", owner_.VolumeName(), kErrReadFile);
      return false;
    }
    // The local header goes whole onto one disk; the data may run on.
    if (int64_t(header.size()) > free_ && !NextDisk()) return false;
    PutU16(&e.record[34], uint16_t(disk_ - 1));
    PutU32(&e.record[42], uint32_t(offset_));
    if (!WriteSpanned(header) ||
        !CopySpanned(archive, e.extent - int64_t(header.size())))
      return false;
    owner_.DoProgress(100, Percent(++done, int64_t(entries.size())));
    if (owner_.Cancel()) return false;
  }

  // The directory: each header whole on one disk.
  int cd_disk = disk_;
  int64_t cd_offset = offset_;
  int64_t cd_size = 0;
  std::vector<int> record_disks;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!WriteRecord(entries[i].record)) return false;
    if (i == 0) {
      cd_disk = disk_;
      cd_offset = offset_ - int64_t(entries[i].record.size());
    }
    record_disks.push_back(disk_);
    cd_size += int64_t(entries[i].record.size());
  }
  // The end record and the comment close the last disk.
  std::vector<uint8_t> end(size_t(kEndRecordSize) + tail.comment.size());
  if (int64_t(end.size()) > free_ && !NextDisk()) return false;
  const auto on_last =
      std::count(record_disks.begin(), record_disks.end(), disk_);
  PutU32(&end[0], kEndSig);
  PutU16(&end[4], uint16_t(disk_ - 1));
  PutU16(&end[6], uint16_t(entries.empty() ? disk_ - 1 : cd_disk - 1));
  PutU16(&end[8], uint16_t(on_last));
  PutU16(&end[10], uint16_t(entries.size()));
  PutU32(&end[12], uint32_t(cd_size));
  PutU32(&end[16], uint32_t(entries.empty() ? offset_ : cd_offset));
  PutU16(&end[20], uint16_t(tail.comment.size()));
  std::copy(tail.comment.begin(), tail.comment.end(),
            end.begin() + kEndRecordSize);
  if (!WriteSpanned(end) || !CloseDisk()) return false;
  owner_.DoTmpFileProgress(size, size);
  return true;
}

}  // namespace qs
