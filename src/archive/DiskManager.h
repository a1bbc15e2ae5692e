// Drives and media behind spanned archives. The disk manager answers the
// questions that writing and reading a set spread over several disks asks
// about a drive (is a disk present, is it write-protected, its label, serial
// number, file system, type and free space) through a volume interface, so
// that tests can put folders with a capacity, a label and a serial in place
// of removable media.
//
// On Linux a "drive" is the mount point of a path; a medium is removable
// when its block device says so; its label and serial number are the file
// system's label and UUID. Labels of mounted media cannot be written here
// (that needs an unmounted device and a tool per file system), so real media
// keep theirs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qs {

class TZipCommon;

// Drive types as the disk manager reports them.
inline constexpr uint8_t kDriveUnknown = 0;
inline constexpr uint8_t kDriveRemovable = 2;
inline constexpr uint8_t kDriveFixed = 3;
inline constexpr uint8_t kDriveRemote = 4;

// What a drive tells about the medium in it.
struct TDriveInfo {
  std::string label;        // empty when the medium has none
  uint32_t serial = 0;      // 0 when unknown
  std::string serial_text;  // 8 hexadecimal digits, empty when unknown
  std::string file_system;
  uint32_t max_component_length = 255;
  uint8_t drive_type = kDriveUnknown;
  int64_t free_bytes = 0;
  int64_t total_bytes = 0;
};

// The volume interface: every question about media goes through it.
class TVolumes {
 public:
  virtual ~TVolumes() = default;
  // The folder where disk `disk` (1-based) of a set is reached now, for a
  // set whose archive the host named in `folder`. Media may mount under
  // their own names, so the folder may change from disk to disk.
  virtual std::string DiskFolder(int disk, const std::string& folder);
  virtual bool IsPresent(const std::string& folder) = 0;
  virtual bool IsWriteProtected(const std::string& folder) = 0;
  // False when the drive cannot be read.
  virtual bool ReadInfo(const std::string& folder, TDriveInfo& info) = 0;
  // Whether the medium holding `folder` can be given a label, and giving it
  // one (false on failure).
  virtual bool CanLabel(const std::string& folder);
  virtual bool WriteLabel(const std::string& folder, const std::string& label);
};

// The volumes of this machine: mount points, block devices and file
// systems as the system shows them. Every disk of a set is looked for in
// the folder the host named, unless DiskFolders maps it elsewhere.
class TLinuxVolumes : public TVolumes {
 public:
  std::string DiskFolder(int disk, const std::string& folder) override;
  bool IsPresent(const std::string& folder) override;
  bool IsWriteProtected(const std::string& folder) override;
  bool ReadInfo(const std::string& folder, TDriveInfo& info) override;

  // Where disk n is mounted, when the host knows better than the folder it
  // named (empty answer: that folder).
  std::function<std::string(int disk, const std::string& folder)> DiskFolders;
};

// The folder that holds `path`, without a trailing "/" ("." for a bare
// name).
std::string VolumeFolder(std::string_view path);

class TDiskManager {
 public:
  TDiskManager();

  TVolumes& Volumes() { return *volumes_; }
  void SetVolumes(std::shared_ptr<TVolumes> volumes);
  // The drive as the last ReadDrive found it.
  const TDriveInfo& Drive() const { return drive_; }

  // Waits for a disk in the drive of `folder` (OnDiskInDrvErr) and, when
  // `for_writing`, for write access (OnDiskWriteProtectErr), then reads the
  // drive's information. False, with the failure reported through `owner`,
  // when there is no disk, it stays protected, the host gives up or the
  // drive cannot be read.
  bool ReadDrive(TZipCommon& owner, const std::string& folder,
                 bool for_writing);
  bool IsDiskPresent(const std::string& folder) {
    return volumes_->IsPresent(folder);
  }
  bool IsWriteProtected(const std::string& folder) {
    return volumes_->IsWriteProtected(folder);
  }

  // The label of disk `disk` of a spanned set: "PKBACK# " and the number in
  // three digits (at least).
  static std::string VolumeLabel(int disk);
  // The disk number in such a label; 0 when the text after the prefix is
  // not all digits (or the label has another form).
  static int LabelVolumeNumber(std::string_view label);
  // Whether the label's first word is that of a spanned set's disk.
  static bool IsSpanLabel(std::string_view label);

 private:
  std::shared_ptr<TVolumes> volumes_;
  TDriveInfo drive_;
};

// The common base of the objects that lead a run through the disks of a
// spanned set: the owning component, its disk manager, and the path of each
// disk's volume.
class TDiskCommon {
 protected:
  explicit TDiskCommon(TZipCommon& owner);
  ~TDiskCommon() = default;

  // Where the archive of disk `disk` (1-based) is: the archive's file name
  // in the folder the volume interface gives for that disk.
  std::string DiskPath(int disk) const;
  // Makes `path` the component's current volume.
  void SetVolumeName(const std::string& path);
  // Stops the run: the cancel flag is set without a further report to the
  // host. When the host refused a question, the cancel is kept in the run's
  // errors.
  void StopRun(bool refused);
  // Reports that the event `name` is needed but not assigned.
  void MissingEvent(const char* name);

  TZipCommon& owner_;
  TDiskManager& disks_;
};

}  // namespace qs
