/*
 * Joins the volumes of a spanned archive into one readable stream. Open takes the last disk number
 * from the tail its owner holds, makes sure of the last disk when the set is on removable media,
 * and returns a stream whose opener calls back into the same object. Reading then brings volumes
 * in on demand, one open at a time: the stream works out which volume a position falls in, and the
 * opener gets it from a disk or a volume file, asking the host through events. A volume that
 * cannot be had stops the stream for good.
 */
#include "archive/DiskSpannObj.h"

#include <algorithm>
#include <cstdio>

#include "archive/ZipBase.h"
#include "archive/ZipRecords.h"
#include "platform/core/Files.h"

namespace qs {
namespace {

// Whether `path` is the last volume of a set of `last` + 1 disks.
bool HoldsEndRecord(const std::string& path, int last) {
  return TDiskSpannObj::LastDiskOf(path) == last;
}

}  // namespace

int TDiskSpannObj::LastDiskOf(const std::string& path) {
  TFileStream32 file(path, fmOpenRead | fmShareDenyWrite);
  if (file.Handle() < 0) return -1;
  TZipTail tail;
  LocateTail(file, tail);
  return (tail.flags & HeaderBit(htEnding)) ? tail.end.disk_number : -1;
}

TSpannedStream::TSpannedStream(int last_disk, int64_t last_size, TOpener open)
    : last_(last_disk),
      last_size_(last_size),
      open_(std::move(open)),
      sizes_(size_t(last_disk) + 1, -1) {
  sizes_.back() = last_size;
}

bool TSpannedStream::Select(int disk) {
  if (failed_) return false;
  if (open_disk_ == disk) return true;
  // The old volume is closed before the opener runs, because the opener may ask for the disk it
  // lies on to be changed.
  volume_.reset();
  open_disk_ = -1;
  std::unique_ptr<TStream32> volume = open_(disk);
  if (!volume) {
    failed_ = true;
    return false;
  }
  volume_ = std::move(volume);
  volume_size_ = volume_->Size();
  sizes_[size_t(disk)] = volume_size_;
  if (disk == last_) last_size_ = volume_size_;
  open_disk_ = disk;
  // -1 matches no offset, so the next Read seeks before it takes bytes from the new volume.
  volume_position_ = -1;
  return true;
}

int64_t TSpannedStream::VolumeSize(int disk) {
  if (sizes_[size_t(disk)] < 0 && !Select(disk)) return -1;
  return sizes_[size_t(disk)];
}

int64_t TSpannedStream::Read(std::span<uint8_t> buffer) {
  size_t done = 0;
  while (done < buffer.size() && !failed_ && disk_ <= last_) {
    // Where the position lies: past the end of a volume it runs on into
    // the next ones.
    int disk = disk_;
    // Local copies are walked, while disk_ and offset_ keep the caller's count. With volumes of
    // 100 and 50 bytes, offset 120 on disk 0 becomes offset 20 on disk 1, and after 10 bytes
    // offset_ is 130, still on disk 0.
    int64_t offset = offset_;
    int64_t size = VolumeSize(disk);
    while (size >= 0 && offset >= size && disk < last_) {
      offset -= size;
      size = VolumeSize(++disk);
    }
    if (size < 0 || offset >= size || !Select(disk)) break;
    if (volume_position_ != offset) {
      if (volume_->Seek(offset, soFromBeginning) != offset) break;
      volume_position_ = offset;
    }
    const int64_t want =
        std::min<int64_t>(int64_t(buffer.size() - done), size - offset);
    const int64_t n = volume_->Read(buffer.subspan(done, size_t(want)));
    if (n <= 0) break;
    done += size_t(n);
    offset_ += n;
    volume_position_ += n;
  }
  return int64_t(done);
}

// Only sets the position: no volume is opened, so one that cannot be had shows up at the next Read
// as a short count. Address(2, 16) splits back into disk 2 and offset 16. A negative target
// returns -1 and leaves the position as it was.
int64_t TSpannedStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t target = offset;
  if (origin == soFromCurrent) target += Address(disk_, offset_);
  if (origin == soFromEnd) target += Size();
  if (target < 0) return -1;
  disk_ = DiskOf(target);
  offset_ = target & kOffsetMask;
  return target;
}

TDiskSpannObj::TDiskSpannObj(TZipCommon& owner) : TDiskCommon(owner) {}

std::string TDiskSpannObj::GuessVolumeName(const std::string& archive,
                                           int number) {
  char ext[16];
  // Two digits are a minimum: 7 gives ".z07" and 123 gives ".z123".
  std::snprintf(ext, sizeof ext, ".z%02d", number);
  return ChangeFileExt(archive, ext);
}

TSpannedStream* TDiskSpannObj::Open() {
  last_ = owner_.Tail().end.disk_number;
  names_.clear();
  if (owner_.ArcType() == atZipDS) {
    // The disk holding the directory comes first.
    for (;;) {
      const std::string path = DiskPath(last_ + 1);
      if (disks_.IsDiskPresent(VolumeFolder(path)) &&
          HoldsEndRecord(path, last_))
        break;
      if (!AskDisk(last_ + 1)) return nullptr;
    }
  }
  // From here on a request for the last disk goes out like that for any other disk, and no longer
  // through OnGetZipLastDisk.
  asked_last_ = true;
  stream_ = std::make_unique<TSpannedStream>(
      last_, owner_.ArchiveSize(),
      [this](int disk) { return OpenVolume(disk); });
  return stream_.get();
}

std::unique_ptr<TStream32> TDiskSpannObj::OpenVolume(int disk) {
  return owner_.ArcType() == atZipDS ? OpenDisk(disk + 1)
                                     : OpenVolumeFile(disk + 1);
}

bool TDiskSpannObj::CheckDisk(int number, const std::string& path) {
  const std::string folder = VolumeFolder(path);
  TDriveInfo info;
  if (!disks_.IsDiskPresent(folder) ||
      !disks_.Volumes().ReadInfo(folder, info) || !FileSize64(path).has_value())
    return false;
  // A labelled disk says which it is; an unlabelled one is taken when it
  // holds the archive (and, for the last disk, its end record).
  const int labelled = TDiskManager::LabelVolumeNumber(info.label);
  if (labelled != 0) return labelled == number;
  return number != last_ + 1 || HoldsEndRecord(path, last_);
}

bool TDiskSpannObj::AskDisk(int number) {
  // The last disk when the set is opened, the first disk, or the next disk
  // by its number.
  bool cancel = true;
  const char* event;
  std::function<void()> ask;
  if (number == last_ + 1 && !asked_last_) {
    event = "OnGetZipLastDisk";
    if (owner_.OnGetZipLastDisk)
      ask = [&] { owner_.OnGetZipLastDisk(&owner_, cancel); };
  } else if (number == 1) {
    event = "OnGetZipFirstDisk";
    if (owner_.OnGetZipFirstDisk)
      ask = [&] { owner_.OnGetZipFirstDisk(&owner_, cancel); };
  } else {
    event = "OnGetZipNextDisk";
    if (owner_.OnGetZipNextDisk)
      ask = [&] {
        owner_.OnGetZipNextDisk(&owner_, std::to_string(number), cancel);
      };
  }
  if (!ask) {
    MissingEvent(event);
    StopRun(false);
    return false;
  }
  ask();
  // cancel starts out true, so a handler that returns without clearing it ends the run.
  if (cancel || owner_.Cancel()) {
    StopRun(true);
    return false;
  }
  return true;
}

std::unique_ptr<TStream32> TDiskSpannObj::OpenDisk(int number) {
  // The disk in reach is tried before the host is asked, so one already in place raises no event.
  // A wrong disk or a failed open leads to another request, until AskDisk gives up.
  for (;;) {
    const std::string path = DiskPath(number);
    if (CheckDisk(number, path)) {
      auto file =
          std::make_unique<TFileStream32>(path, fmOpenRead | fmShareDenyWrite);
      if (file->Handle() >= 0) {
        SetVolumeName(path);
        return file;
      }
    }
    if (!AskDisk(number)) return nullptr;
  }
}

std::unique_ptr<TStream32> TDiskSpannObj::OpenVolumeFile(int number) {
  std::string path = owner_.ArchiveFile();
  // With last_ = 2, volumes 1 and 2 are named by the host, and volume 3 is the archive file
  // itself.
  if (number <= last_) {
    std::string& name = names_[number];
    if (name.empty()) {
      if (!owner_.OnNextVolume) {
        MissingEvent("OnNextVolume");
        StopRun(false);
        return nullptr;
      }
      std::string guess = GuessVolumeName(owner_.ArchiveFile(), number);
      const bool exists = FileSize64(guess).has_value();
      // The guess stands unless the host names another volume; a guess
      // that does not exist is given up unless the host says otherwise.
      bool cancel = !exists;
      owner_.OnNextVolume(&owner_, guess, number, exists, cancel);
      if (cancel || owner_.Cancel() || guess.empty()) {
        StopRun(true);
        return nullptr;
      }
      // Kept only once accepted, so returning to this volume later does not raise OnNextVolume
      // again.
      name = guess;
    }
    path = name;
  }
  auto file =
      std::make_unique<TFileStream32>(path, fmOpenRead | fmShareDenyWrite);
  if (file->Handle() < 0) {
    owner_.ReportError(path, "", owner_.VolumeName(), kErrOpenFile);
    StopRun(false);
    return nullptr;
  }
  SetVolumeName(path);
  return file;
}

}  // namespace qs
