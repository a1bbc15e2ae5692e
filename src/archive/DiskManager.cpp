/*
 * Answers questions about the folders and media that hold the disks of a spanned archive, and
 * builds and parses the labels of those disks. ReadDrive leads the work: it polls the volume
 * interface for presence, then for write access, calling the owner's handlers between polls, and
 * then stores what ReadInfo found in drive_. The Linux volumes gather that information from
 * statvfs, the mount table, sysfs and the links under /dev/disk, tied together by the device
 * number of the folder. Later calls to Drive() return this stored copy, so free space and serial
 * are only as fresh as the last ReadDrive.
 */
#include "archive/DiskManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "archive/ZipBase.h"

namespace qs {
namespace {

constexpr std::string_view kLabelPrefix = "PKBACK# ";

// Names under /dev/disk/by-label and by-uuid escape bytes as \xHH.
std::string UnescapeDeviceName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    // All four characters of an escape must be present: "\x20" at the end of a name becomes a
    // space, while a shorter tail such as "\x2" is copied as it stands.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
      unsigned value = 0;
      if (std::sscanf(std::string(name.substr(i + 2, 2)).c_str(), "%2x",
                      &value) == 1) {
        out += char(value);
        i += 3;
        continue;
      }
    }
    out += name[i];
  }
  return out;
}

// The name of the link in `dir` that points at the block device `device`.
std::string DeviceLinkName(const char* dir, dev_t device) {
  std::string found;
  DIR* d = opendir(dir);
  if (!d) return found;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    struct stat st;
    std::string path = std::string(dir) + "/" + e->d_name;
    // stat follows the link, so st_rdev is the number of the device it leads to, comparable with
    // the st_dev of a file on the mounted medium. A file system without a block device matches no
    // link and gets an empty name.
    if (stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
        st.st_rdev == device) {
      found = UnescapeDeviceName(e->d_name);
      break;
    }
  }
  closedir(d);
  return found;
}

// The file system type of the mount that holds device `device`, from the
// process's mount table ("maj:min" is its third field, the type follows
// the " - " separator).
std::string MountFileSystem(dev_t device) {
  std::ifstream table("/proc/self/mountinfo");
  const std::string id =
      std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string mount_id, parent, dev;
    fields >> mount_id >> parent >> dev;
    if (dev != id) continue;
    // The fields before the separator vary in number, so the type is found by searching for " - "
    // and not by counting.
    const size_t sep = line.find(" - ");
    if (sep == std::string::npos) continue;
    std::istringstream rest(line.substr(sep + 3));
    std::string type;
    rest >> type;
    return type;
  }
  return "";
}

// A file that is missing or does not start with a number counts as false.
bool ReadFlag(const std::string& path) {
  std::ifstream f(path);
  int value = 0;
  return f >> value && value != 0;
}

// A block device is removable when it, or the whole disk a partition
// belongs to, says so.
bool IsRemovableDevice(dev_t device) {
  const std::string base = "/sys/dev/block/" + std::to_string(major(device)) +
                           ":" + std::to_string(minor(device));
  struct stat st;
  if (stat((base + "/removable").c_str(), &st) == 0)
    return ReadFlag(base + "/removable");
  // A partition has no flag of its own. The sysfs entry is a symbolic link into the device tree,
  // so ".." leads from the partition's real directory to that of its disk.
  return ReadFlag(base + "/../removable");
}

bool IsRemoteFileSystem(std::string_view type) {
  for (std::string_view remote :
       {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "ceph"})
    if (type == remote) return true;
  return false;
}

// The first eight hexadecimal digits of a UUID as a 32-bit serial (the
// whole serial of a FAT file system, the start of a longer one).
uint32_t SerialFromUuid(std::string_view uuid, std::string& text) {
  text.clear();
  for (char c : uuid) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      text += char(std::toupper(static_cast<unsigned char>(c)));
      // Dashes are skipped before counting, so "1A2B-3C4D" gives the text "1A2B3C4D" and the
      // serial 0x1A2B3C4D. Stopping at eight digits keeps the value within 32 bits.
      if (text.size() == 8) break;
    }
  }
  if (text.empty()) return 0;
  return uint32_t(std::stoul(text, nullptr, 16));
}

}  // namespace

std::string VolumeFolder(std::string_view path) {
  const std::string_view dir = ZipFileDir(path);  // with its "/"
  if (dir.empty()) return ".";
  // The root keeps its slash, as removing it would leave an empty path: "/a/b.zip" gives "/a",
  // "/b.zip" gives "/".
  return std::string(dir.size() == 1 ? dir : dir.substr(0, dir.size() - 1));
}

std::string TVolumes::DiskFolder(int, const std::string& folder) {
  return folder;
}

// With this default, the span writer skips WriteLabel and goes on with the medium's own label.
bool TVolumes::CanLabel(const std::string&) { return false; }

bool TVolumes::WriteLabel(const std::string&, const std::string&) {
  return false;
}

std::string TLinuxVolumes::DiskFolder(int disk, const std::string& folder) {
  if (DiskFolders) {
    std::string mapped = DiskFolders(disk, folder);
    if (!mapped.empty()) return mapped;
  }
  return folder;
}

bool TLinuxVolumes::IsPresent(const std::string& folder) {
  return IsDirectory(folder.empty() ? "." : folder);
}

bool TLinuxVolumes::IsWriteProtected(const std::string& folder) {
  const std::string dir = folder.empty() ? "." : folder;
  struct statvfs vfs;
  if (statvfs(dir.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) return true;
  // A read-only medium under a writable mount shows only when writing.
  std::string probe = dir + "/.zodXXXXXX";
  // mkstemp replaces the X characters in place, so probe then holds the real name that unlink
  // needs.
  const int fd = mkstemp(probe.data());
  // Only EROFS counts as write protection; a failure for another reason, such as a full disk,
  // returns false here.
  if (fd < 0) return errno == EROFS;
  close(fd);
  unlink(probe.c_str());
  return false;
}

bool TLinuxVolumes::ReadInfo(const std::string& folder, TDriveInfo& info) {
  info = TDriveInfo();
  const std::string dir = folder.empty() ? "." : folder;
  struct stat st;
  struct statvfs vfs;
  if (stat(dir.c_str(), &st) != 0 || statvfs(dir.c_str(), &vfs) != 0)
    return false;
  info.file_system = MountFileSystem(st.st_dev);
  info.max_component_length = uint32_t(vfs.f_namemax);
  info.label = DeviceLinkName("/dev/disk/by-label", st.st_dev);
  info.serial = SerialFromUuid(DeviceLinkName("/dev/disk/by-uuid", st.st_dev),
                               info.serial_text);
  if (IsRemoteFileSystem(info.file_system)) {
    info.drive_type = kDriveRemote;
  } else {
    info.drive_type =
        IsRemovableDevice(st.st_dev) ? kDriveRemovable : kDriveFixed;
  }
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
  // 4096 bytes give 4096000. The cast comes first so that the product is formed in 64 bits.
  info.free_bytes = int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize);
  info.total_bytes = int64_t(vfs.f_blocks) * int64_t(vfs.f_frsize);
  return true;
}

TDiskManager::TDiskManager() : volumes_(std::make_shared<TLinuxVolumes>()) {}

void TDiskManager::SetVolumes(std::shared_ptr<TVolumes> volumes) {
  // A null argument restores the machine's own volumes, so volumes_ is never null and can be
  // dereferenced unchecked.
  volumes_ = volumes ? std::move(volumes) : std::make_shared<TLinuxVolumes>();
}

bool TDiskManager::ReadDrive(TZipCommon& owner, const std::string& folder,
                             bool for_writing) {
  // Asks the host to deal with the drive until the condition is gone; false
  // (reported) when it gives up or has no handler.
  auto wait = [&](auto condition, auto& handler, int id) {
    while (condition()) {
      if (!handler) {
        owner.ReportError(folder, "", owner.VolumeName(), id);
        return false;
      }
      // Abort is preset, so a handler must clear it to have the condition tested again; one that
      // leaves it alone ends the wait.
      bool abort = true;
      handler(&owner, abort);
      if (abort || owner.Cancel()) {
        owner.ReportError(folder, "", owner.VolumeName(), kErrUserCanceled);
        return false;
      }
    }
    return true;
  };
  if (!wait([&] { return !volumes_->IsPresent(folder); }, owner.OnDiskInDrvErr,
            kErrNotAccessible))
    return false;
  if (for_writing && !wait([&] { return volumes_->IsWriteProtected(folder); },
                           owner.OnDiskWriteProtectErr, kErrWriteProtected))
    return false;
  if (!volumes_->ReadInfo(folder, drive_)) {
    owner.ReportError(folder, "", owner.VolumeName(), kErrNotAccessible);
    return false;
  }
  // Covers volumes that supply only the number: serial 0x1A2B becomes "00001A2B". The buffer holds
  // eight digits and the terminating zero.
  if (drive_.serial_text.empty() && drive_.serial != 0) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", drive_.serial);
    drive_.serial_text = text;
  }
  return true;
}

std::string TDiskManager::VolumeLabel(int disk) {
  char digits[16];
  // Pads to three digits without cutting longer numbers: 7 gives "007", 1000 gives "1000".
  std::snprintf(digits, sizeof digits, "%.3d", disk);
  return std::string(kLabelPrefix) + digits;
}

int TDiskManager::LabelVolumeNumber(std::string_view label) {
  if (label.substr(0, kLabelPrefix.size()) != kLabelPrefix) return 0;
  std::string_view digits = label.substr(kLabelPrefix.size());
  // Nine digits at most keep n below the limit of a 32-bit int, so the loop cannot overflow.
  if (digits.empty() || digits.size() > 9) return 0;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

bool TDiskManager::IsSpanLabel(std::string_view label) {
  // The prefix without its space: "PKBACK#" alone and "PKBACK# x" match, "PKBACK#1" does not.
  const std::string_view word = kLabelPrefix.substr(0, kLabelPrefix.size() - 1);
  return label.substr(0, word.size()) == word &&
         (label.size() == word.size() || label[word.size()] == ' ');
}

TDiskCommon::TDiskCommon(TZipCommon& owner)
    : owner_(owner), disks_(owner.DiskManager()) {}

std::string TDiskCommon::DiskPath(int disk) const {
  const std::string& archive = owner_.ArchiveFile();
  // The folder is asked for on each call, since the mapping may move from disk to disk; only the
  // archive's file name stays the same.
  return JoinPath(disks_.Volumes().DiskFolder(disk, VolumeFolder(archive)),
                  ZipFileName(archive));
}

void TDiskCommon::SetVolumeName(const std::string& path) {
  owner_.volume_name_ = path;
}

void TDiskCommon::StopRun(bool refused) {
  owner_.cancel_ = true;
  if (refused)
    owner_.NoteError(owner_.current_file_name_, "", owner_.volume_name_,
                     kErrUserCanceled);
}

void TDiskCommon::MissingEvent(const char* name) {
  owner_.ReportError("", name, owner_.volume_name_, kErrEventNotAssigned);
}

}  // namespace qs
