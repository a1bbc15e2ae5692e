// The compressor side of the engine: the settings of a compression run
// (switch, stored directory names, deflate type, the files to store rather
// than deflate), the run's checks and counters, the rules that turn a found
// file into its stored entry name, and the scan of the files a run adds.
// The zip writer (Zip.h) supplies the run proper.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/ZipBase.h"
#include "archive/ZipCodecStreams.h"

namespace qs {

// One file found for a run: its path, the name it is stored under and what
// the scan saw of it.
struct TFoundFile {
  std::string path;         // full path, "/" separators
  std::string stored_name;  // entry name, "/" separators, never absolute
  int64_t size = 0;
  uint32_t attr = 0;
  uint32_t dos_date_time = 0;
  bool is_directory = false;
};

class TCustomCClass : public TZipCommon {
 public:
  TCustomCClass();

  // ArchiveFile gets DefaultExt when it has no extension.
  void SetArchiveFile(const std::string& name) override;

  TSwitch Switch() const { return switch_; }
  void SetSwitch(TSwitch s) { switch_ = s; }
  TDeflateType DeflateType() const { return deflate_type_; }
  void SetDeflateType(TDeflateType t) { deflate_type_ = t; }
  TCompressMethod CompressMethod() const { return compress_method_; }
  // Takes only a method of the supported set; others leave it unchanged.
  void SetCompressMethod(TCompressMethod m);
  TCompressionMethod CompressionMethod() const { return compression_method_; }
  void SetCompressionMethod(TCompressionMethod m) { compression_method_ = m; }
  bool StoreEmptySubDirs() const { return store_empty_sub_dirs_; }
  void SetStoreEmptySubDirs(bool on) { store_empty_sub_dirs_ = on; }
  bool VerifyBeforeDelete() const { return verify_before_delete_; }
  void SetVerifyBeforeDelete(bool on) { verify_before_delete_ = on; }
  std::vector<std::string>& StoreFilesOfType() { return store_files_of_type_; }
  const std::string& DefaultDir() const { return default_dir_; }
  void SetDefaultDir(const std::string& dir) { default_dir_ = dir; }
  const std::string& DefaultExt() const { return default_ext_; }
  // An empty value or "." restores the writer's own extension; an archive
  // name that carried the old extension gets the new one.
  void SetDefaultExt(const std::string& ext);
  // Scratch files only: the new archive is always written beside the old
  // one. Defaults to the system temporary folder.
  std::string TempDir();
  void SetTempDir(const std::string& dir);
  const std::string& Password() const { return password_; }
  void SetPassword(const std::string& p) { password_ = p; }

  // Results of the last run.
  bool IsNewArchive() const { return is_new_archive_; }
  bool Succeeded() const { return succeeded_; }
  int FilesFound() const { return files_found_; }
  int FilesChanged() const { return files_changed_; }
  int FilesDeleted() const { return files_deleted_; }
  // Entries that were to be added but could not be (their files are named
  // in Errors()).
  int FilesFailed() const { return files_failed_; }

  // The cancel byte, for streams and codecs that test it while they run.
  const bool* CancelPtr() const { return &cancel_; }

  // Runs the action of Switch. Returns the number of entries the committed
  // archive gained or lost (0 when nothing was committed).
  virtual int Compress();

  // The deepest folder that holds every FileSpec line (with trailing "/").
  std::string MakeDefaultDir() const;
  // The entry name of `full_name` found under the FileSpec line whose folder
  // is `root_dir`, by StoredDirNames. Never absolute, never with "." or
  // ".." components.
  std::string StoredName(const std::string& full_name,
                         const std::string& root_dir) const;
  // Whether a file of this stored name is stored rather than deflated.
  bool StoresByType(std::string_view stored_name) const;
  // The general-purpose flag bits of a deflated entry by DeflateType.
  uint16_t DeflateFlags(uint16_t flags) const;

  // Deletes a file for good (doFinal) or to the trash (doAllowUndo).
  static bool DeleteSourceFile(const std::string& name, TDeleteOptions mode);

  // Host events of the writers.
  std::function<void(TZipCommon*, const std::string& archive_file,
                     bool& write_to_file)>
      OnNonWriteableArchive;
  std::function<void(TZipCommon*, const std::string& file_name,
                     const std::string& new_file_name, TDateTime date,
                     TDateTime new_date, int64_t file_size,
                     int64_t new_file_size, int attr, int new_attr,
                     bool& replace)>
      OnReplaceFile;
  std::function<void(TZipCommon*, const std::string& file_name, int count,
                     int max_count)>
      OnDeleteFile;
  std::function<void(TZipCommon*, const std::string& file_name, int files_count,
                     int64_t files_size)>
      OnFileScanStatus;
  std::function<void(TZipCommon*, const std::string& directory)> OnRecurseDir;
  // Asked when TempDir names a folder that does not exist; the default
  // answer (false) leaves it uncreated and uses the system folder.
  std::function<bool(TZipCommon*, const std::string& directory)>
      OnAskCreateTempDir;

 protected:
  // Resets the run state and checks the settings; false when the run must
  // not start (the error is reported).
  bool PrepareCompress();
  // The run proper, supplied by the format.
  virtual void UpdateArchive() = 0;
  // Scans FileSpec for the files to add, each stored name once.
  std::vector<TFoundFile> ScanFiles();
  // False when the archive may not be written (reported).
  bool CheckWriteable(const std::string& name);

  TSwitch switch_ = swAdd;
  TDeflateType deflate_type_ = dtDeflateN;
  TCompressMethod compress_method_ = cmDeflate;
  uint16_t supported_methods_ = (1u << cmStore) | (1u << cmDeflate);
  TCompressionMethod compression_method_ = cmTempFile;
  bool store_empty_sub_dirs_ = false;
  bool verify_before_delete_ = false;
  std::vector<std::string> store_files_of_type_;
  std::string default_dir_;
  std::string default_ext_;
  std::string own_default_ext_;
  std::string temp_dir_;
  std::string password_;
  bool is_new_archive_ = false;
  bool succeeded_ = false;
  int files_found_ = 0;
  int files_changed_ = 0;
  int files_deleted_ = 0;
  int files_failed_ = 0;
};

class TCompBase : public TCustomCClass {};

// Lexically normalises an absolute or relative path: "." and empty
// components go, ".." removes the component before it (never above the
// root).
std::string NormalizePath(std::string_view path);
// An entry name made safe to store: "\" as "/", no leading "/", no "." or
// ".." or empty components.
std::string SafeStoredName(std::string_view name);
// ASCII case-insensitive equality of entry names.
bool SameEntryName(std::string_view a, std::string_view b);
// The form in which entry names are looked up: "\\" as "/", ASCII
// upper-cased. Two names are the same entry when their keys are equal.
std::string EntryNameKey(std::string_view name);

}  // namespace qs
