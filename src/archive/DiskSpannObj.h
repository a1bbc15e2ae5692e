// Reading a spanned set: the input layer that joins its volumes into one
// stream, and the object that obtains each volume from the host (the disks
// of a set written across removable media, asked for one by one, or the
// volume files of a split archive, named through OnNextVolume).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/DiskManager.h"
#include "archive/ZipStreams.h"

namespace qs {

// The volumes of a set as one stream. A position names a disk and an offset
// on it (Address), as the zip records of a spanned set do, so offsets taken
// from the records are used as they are. Reading runs on from the end of one
// volume into the next, so whatever reads the stream (header parsing, any
// decoder) goes on across a volume change with its state intact. Positions
// stay counted from the disk where reading was placed: an offset past the
// end of its volume continues on the next ones, so a reader that adds
// lengths to a position (a header's fields, the bytes it consumed) lands
// where the data continues.
class TSpannedStream : public TStream32 {
 public:
  static constexpr int kOffsetBits = 40;
  static constexpr int64_t kOffsetMask = (int64_t(1) << kOffsetBits) - 1;
  static constexpr int64_t Address(int disk, int64_t offset) {
    return (int64_t(disk) << kOffsetBits) + offset;
  }
  static constexpr int DiskOf(int64_t address) {
    return int(address >> kOffsetBits);
  }

  // Opens volume `disk` (0-based); null when it cannot be had (the opener
  // has reported why). After a failure the stream reads nothing more.
  using TOpener = std::function<std::unique_ptr<TStream32>(int disk)>;

  TSpannedStream(int last_disk, int64_t last_size, TOpener open);

  int64_t Read(std::span<uint8_t> buffer) override;
  int64_t Write(std::span<const uint8_t>) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // The address just past the end of the last volume.
  int64_t Size() override { return Address(last_, last_size_); }
  bool Failed() const { return failed_; }

 private:
  bool Select(int disk);
  // The size of volume `disk`, opening it when not yet known; -1 on
  // failure.
  int64_t VolumeSize(int disk);

  int last_;
  int64_t last_size_;
  TOpener open_;
  int disk_ = 0;                // where reading was placed
  int64_t offset_ = 0;          // counted from the start of disk_
  std::vector<int64_t> sizes_;  // -1 while unknown
  int open_disk_ = -1;
  std::unique_ptr<TStream32> volume_;
  int64_t volume_size_ = 0;
  int64_t volume_position_ = -1;
  bool failed_ = false;
};

// Leads a reading run through the volumes of a spanned set. Disks of a set
// written across removable media (atZipDS) are asked for in turn: the last
// disk first (it holds the directory), then the first, then each next one;
// a disk passes when its label carries the wanted number (or, unlabelled,
// when it holds the archive file). Volume files (atZipMV) are named by the
// host through OnNextVolume, once per volume.
class TDiskSpannObj : public TDiskCommon {
 public:
  explicit TDiskSpannObj(TZipCommon& owner);

  // The set whose last volume is the component's archive, as one stream;
  // null when the host does not provide the last disk (reported, or the run
  // stopped). The stream lives as long as this object.
  TSpannedStream* Open();

  // The file name the engine proposes for volume `number` (1-based) of a
  // split set: the archive's name with the extension ".z01", ".z02" ...
  static std::string GuessVolumeName(const std::string& archive, int number);
  // The number (0-based) of the last disk of the set whose end record the
  // file `path` holds: 0 for an archive of one file, -1 when there is none.
  static int LastDiskOf(const std::string& path);

 private:
  std::unique_ptr<TStream32> OpenVolume(int disk);
  std::unique_ptr<TStream32> OpenDisk(int number);
  std::unique_ptr<TStream32> OpenVolumeFile(int number);
  // Whether the disk now reached for `number` is that disk of the set.
  bool CheckDisk(int number, const std::string& path);
  // Asks the host for disk `number`; false when it gives up (or the event
  // it needs is missing, which is reported).
  bool AskDisk(int number);

  int last_ = 0;
  bool asked_last_ = false;  // the set is open: the last disk was had
  // Volume files named so far, by number: a set claims up to 65,535 volumes,
  // and a table of them all would be made at every open.
  std::map<int, std::string> names_;
  std::unique_ptr<TSpannedStream> stream_;
};

}  // namespace qs
