// Removable media made of folders: each medium is a folder with a capacity,
// a label and a serial number; one drive holds at most one medium at a
// time. Whatever medium folder a component names, the medium in the drive
// is reached under its own folder, as media mount under their own names.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "archive/DiskManager.h"

namespace qs::test {

class FakeVolumes : public TVolumes {
 public:
  struct Medium {
    std::string folder;
    int64_t capacity = 0;
    std::string label;
    uint32_t serial = 0;
    bool write_protected = false;
  };

  // Adds a medium (its folder is created) and returns its index.
  int Add(const std::string& folder, int64_t capacity, const std::string& label,
          uint32_t serial) {
    std::filesystem::create_directories(folder);
    media_.push_back({folder, capacity, label, serial});
    return int(media_.size()) - 1;
  }
  void Insert(int index) { inserted_ = index; }
  void Eject() { inserted_ = -1; }
  int Inserted() const { return inserted_; }
  Medium& At(int index) { return media_[size_t(index)]; }
  int Count() const { return int(media_.size()); }

  std::string DiskFolder(int, const std::string& folder) override {
    return inserted_ >= 0 && Find(folder) >= 0 ? At(inserted_).folder : folder;
  }
  bool IsPresent(const std::string& folder) override {
    return inserted_ >= 0 && Find(folder) == inserted_;
  }
  bool IsWriteProtected(const std::string& folder) override {
    const int i = Find(folder);
    return i >= 0 && At(i).write_protected;
  }
  bool ReadInfo(const std::string& folder, TDriveInfo& info) override {
    const int i = Find(folder);
    if (i < 0) return false;
    const Medium& m = At(i);
    info = TDriveInfo();
    info.label = m.label;
    info.serial = m.serial;
    info.file_system = "vfat";
    info.drive_type = kDriveRemovable;
    info.total_bytes = m.capacity;
    info.free_bytes = std::max<int64_t>(0, m.capacity - Used(m.folder));
    return true;
  }
  bool CanLabel(const std::string& folder) override {
    return Find(folder) >= 0;
  }
  bool WriteLabel(const std::string& folder,
                  const std::string& label) override {
    const int i = Find(folder);
    if (i < 0 || At(i).write_protected) return false;
    At(i).label = label;
    return true;
  }

 private:
  int Find(const std::string& folder) const {
    std::error_code ec;
    for (size_t i = 0; i < media_.size(); ++i)
      if (std::filesystem::equivalent(media_[i].folder, folder, ec))
        return int(i);
    return -1;
  }
  static int64_t Used(const std::string& folder) {
    int64_t used = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
      if (e.is_regular_file()) used += int64_t(e.file_size());
    return used;
  }

  std::vector<Medium> media_;
  int inserted_ = -1;
};

}  // namespace qs::test
