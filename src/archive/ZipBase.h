// The common base of the archive components: the archive file and its
// detected type, the state every run shares, the events through which the
// host follows a run, and the one error path of the engine (numbered
// messages handed to OnError, kept in the run's error list and, for fatal
// failures, raised as E_RAISE).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/DiskManager.h"
#include "archive/FileScan.h"
#include "archive/ZipGlobals.h"
#include "archive/ZipMessages.h"
#include "archive/ZipRecords.h"
#include "archive/ZipTimer.h"

namespace qs {

enum TDeleteOptions : uint8_t { doFinal, doAllowUndo };
enum TCompressionMethod : uint8_t { cmInMemory, cmTempFile };
enum TCompressMethod : uint8_t {
  cmStore,
  cmDeflate,
  cmFuse,
  cmFrozen5,
  cmFrozen6,
  cmMsZip,
  cmLzx,
  cmQuantum,
  cmUUEncode,
  cmXXEncode,
  cmBase64,
  cmTarred,
  cmTarGzip
};
enum TCpuType : uint8_t { cptAuto, cpt80286, cpt80386, cpt80486 };
enum TDateAttribute : uint8_t { daFileDate, daSysDate, daMaxFileDate };
enum TOverwriteMode : uint8_t { omOverwrite, omSkip };
enum TStoredDirNames : uint8_t {
  sdNone,
  sdAbsolute,
  sdAbsoluteNoDrv,
  sdAbsoluteNoRoot,
  sdRelative,
  sdRelativeStoreStart,
  sdExplorer_Auto,
  sdExplorer_UserDefineDefaultDir
};
enum TSwitch : uint8_t { swAdd, swRefresh, swMove, swDelete, swRead };

// One report of a run: the message id, the file or entry it names, the
// extended message and the volume.
struct TZipError {
  int id = 0;
  std::string file_name;
  std::string extended_msg;
  std::string volume_id;
};

// The archive file and its type. Setting ArchiveFile opens the file and
// detects its type with the tail locator.
class TRegisterRazID {
 public:
  virtual ~TRegisterRazID() = default;

  const std::string& ArchiveFile() const { return archive_file_; }
  virtual void SetArchiveFile(const std::string& name);
  TArcType ArcType() const { return arc_type_; }
  // Re-detects the type of ArchiveFile; the value passed is ignored.
  virtual void SetArcType(TArcType);
  // Size of the archive file as last opened.
  int64_t ArchiveSize() const { return archive_size_; }
  const TZipTail& Tail() const { return tail_; }
  // Where the reader starts: the first central header, or the first local
  // header when the archive is read sequentially; -1 when not found.
  int64_t HeaderOffset() const { return header_offset_; }
  // Reads the archive sequentially (no usable central directory).
  bool Sequential() const { return tail_.flags == HeaderBit(htLocal); }
  // A set spread over several disks or volume files.
  bool Spanned() const { return arc_type_ == atZipDS || arc_type_ == atZipMV; }

 protected:
  void DetectArcType(bool through_setter);
  // Detects the type from `stream`, opened on ArchiveFile.
  void DetectArcType(TFileStream32& stream);
  // Whether `stream` is the file, unchanged, whose type was detected last.
  bool Detected(const TFileStream32& stream) const {
    return arc_type_ != atNA && arc_type_ != atFileOpenErr &&
           stream.Identity() == detected_;
  }
  // The type of a spanned set whose last volume is `path`.
  virtual TArcType SpannedType(const std::string& path);

  std::string archive_file_;
  TArcType arc_type_ = atNA;
  int64_t archive_size_ = 0;
  int64_t header_offset_ = -1;
  TZipTail tail_;
  TFileStream32::TIdentity detected_;
};

class TZipCommon : public TRegisterRazID {
 public:
  TZipCommon();
  ~TZipCommon() override = default;

  // Configuration.
  bool TranslateOemChar() const { return translate_oem_char_; }
  void SetTranslateOemChar(bool on) { translate_oem_char_ = on; }
  // Names or masks of the entries a run works on; "\" counts as "/".
  std::vector<std::string>& FileSpec() { return file_spec_; }
  void SetFileSpec(std::vector<std::string> lines) {
    file_spec_ = std::move(lines);
  }
  std::vector<std::string>& ExcludeSpec() { return exclude_spec_; }
  // Extensions (lower case, without the dot) of the files that a writer
  // skips, telling the host through OnExcludeFile; empty by default.
  std::vector<std::string>& ExtensionExclusionList() {
    return extension_exclusions_;
  }
  void ClearList() { extension_exclusions_.clear(); }
  // Whether the file `path` has an extension of ExtensionExclusionList
  // (compared in lower case).
  bool ExcludedByExtension(std::string_view path) const;
  std::vector<std::string>& Passwords() { return passwords_; }
  bool RecurseDirs() const { return recurse_dirs_; }
  void SetRecurseDirs(bool on) { recurse_dirs_ = on; }
  bool ConfirmOverwrites() const { return confirm_overwrites_; }
  void SetConfirmOverwrites(bool on) { confirm_overwrites_ = on; }
  TDateAttribute DateAttribute() const { return date_attribute_; }
  void SetDateAttribute(TDateAttribute a) { date_attribute_ = a; }
  TOverwriteMode OverwriteMode() const { return overwrite_mode_; }
  void SetOverwriteMode(TOverwriteMode m) { overwrite_mode_ = m; }
  int PasswordAttempts() const { return password_attempts_; }
  void SetPasswordAttempts(int n) { password_attempts_ = n; }
  bool UseStoredDirs() const { return use_stored_dirs_; }
  void SetUseStoredDirs(bool on) { use_stored_dirs_ = on; }
  TztvFileAttributes Attributes() const { return attributes_; }
  void SetAttributes(TztvFileAttributes a) { attributes_ = a; }
  TztvFileAttributes AttributesEx() const { return attributes_ex_; }
  void SetAttributesEx(TztvFileAttributes a) { attributes_ex_ = a; }
  TDeleteOptions DeleteOptions() const { return delete_options_; }
  void SetDeleteOptions(TDeleteOptions o) { delete_options_ = o; }
  TStoredDirNames StoredDirNames() const { return stored_dir_names_; }
  void SetStoredDirNames(TStoredDirNames s) { stored_dir_names_ = s; }
  bool IncludeHiddenDirs() const { return include_hidden_dirs_; }
  void SetIncludeHiddenDirs(bool on) { include_hidden_dirs_ = on; }

  // Run state readable after a run.
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value);
  const std::string& CurrentFileName() const { return current_file_name_; }
  const std::string& VolumeName() const { return volume_name_; }
  int FilesProcessed() const { return files_processed_; }
  int64_t BytesToGo() const { return bytes_to_go_; }
  // Every error reported in the last run, in order, and the last id (0 when
  // the run reported none).
  const std::vector<TZipError>& Errors() const { return errors_; }
  int LastError() const { return errors_.empty() ? 0 : errors_.back().id; }

  // The error path. RaiseError throws E_RAISE unless Cancel is set (before
  // or by the OnError handler); callers stop by themselves when it returns.
  void RaiseError(const std::string& file_name, const std::string& extended_msg,
                  const std::string& volume_id, int code);
  void ReportError(const std::string& file_name,
                   const std::string& extended_msg,
                   const std::string& volume_id, int code);

  // Progress: runs the host's message pump, then OnProgress.
  void DoProgress(int by_file, int by_archive);
  std::string GetMethodName(uint16_t method, uint16_t flags,
                            uint32_t attributes) const;
  // The copy of a finished temporary archive reports through
  // OnTmpFileProgress: `done` of `total` bytes for the file and for the
  // archive alike.
  virtual void DoTmpFileProgress(int64_t done, int64_t total);
  // The component keeps no archive comment of its own.
  virtual std::string GetComment() const { return {}; }
  // Whether ArcType is one of `types`.
  bool IsTypeInSet(std::initializer_list<TArcType> types) const;
  TDateTime ConvertDate(uint32_t dos_date_time) const;

  TztvTimer& Timer() { return timer_; }
  TDiskManager& DiskManager() { return disk_manager_; }
  // The volume interface through which drives and media are seen (the
  // machine's own by default).
  void SetVolumes(std::shared_ptr<TVolumes> volumes) {
    disk_manager_.SetVolumes(std::move(volumes));
  }

  // Events.
  std::function<void(TZipCommon*)> OnActivate, OnDeactivate;
  std::function<void(TZipCommon*, const std::string& file_name, int count,
                     bool& extract)>
      OnBegin;
  std::function<void(TZipCommon*, const std::string& file_name, bool crc_pass)>
      OnEnd;
  std::function<void(TZipCommon*, const std::string& file_name,
                     const std::string& extended_msg,
                     const std::string& volume_id, int code)>
      OnError;
  std::function<void(TZipCommon*, float elapsed_time)> OnElapsedTime;
  std::function<void(TZipCommon*, int by_file, int by_archive)> OnProgress;
  std::function<void(TZipCommon*, int by_file, int by_archive)>
      OnTmpFileProgress;
  std::function<void(TZipCommon*, const std::string& file_name)> OnExcludeFile;
  std::function<void(TZipCommon*, const std::string& file_name,
                     std::string& password, bool& try_again)>
      OnGetPassword;
  std::function<void(TZipCommon*, const std::string& file_name,
                     std::string& new_file_name, TOverwriteMode& mode)>
      OnFileExists;
  std::function<void(TZipCommon*, THeaderTypeState head_flag, bool& cancel)>
      OnCorruptZipHeader;
  std::function<void(TZipCommon*, const std::string& file_name,
                     std::string& new_file_name)>
      OnRenameFile;
  // The host's message pump, run between blocks of long work (no-op unset).
  std::function<void()> OnProcessMessages;

  // Spanned sets. Reading a set of volume files: OnNextVolume names volume
  // `volume_id` (1-based), preset to the name the engine guessed and whether
  // that file exists. Reading a set of disks: the last disk, the first disk
  // and each next disk (its number as text) are asked for. Writing: each
  // disk is asked for, a disk without room is to be cleared, an archive
  // already on a disk is to be overwritten or not. Cancel and Abort come
  // preset to true: a handler that does nothing gives up.
  std::function<void(TZipCommon*, std::string& volume_name, int volume_id,
                     bool exists, bool& cancel)>
      OnNextVolume;
  std::function<void(TZipCommon*, bool&cancel)> OnGetZipFirstDisk,
      OnGetZipLastDisk;
  std::function<void(TZipCommon*, const std::string&volume_name, bool&cancel)>
      OnGetZipNextDisk, OnInsertDisk;
  std::function<void(TZipCommon*, const std::string& drive,
                     int64_t required_space, int64_t free_space,
                     int64_t total_space, bool& cancel)>
      OnClearDisk;
  std::function<void(TZipCommon*, const std::string& file_name,
                     TDateTime file_date, TOverwriteMode& mode)>
      OnDiskSpanFileExists;
  std::function<void(TZipCommon*, bool&abort)> OnDiskWriteProtectErr,
      OnDiskInDrvErr;

 protected:
  friend class TDiskCommon;
  TArcType SpannedType(const std::string& path) override;

  void ResetRunState();
  // Keeps an error in the run's list without telling the host.
  void NoteError(const std::string& file_name, const std::string& extended_msg,
                 const std::string& volume_id, int code);

  bool translate_oem_char_ = true;
  std::vector<std::string> file_spec_;
  std::vector<std::string> exclude_spec_;
  std::vector<std::string> extension_exclusions_;
  std::vector<std::string> passwords_;
  TztvFileAttributes attributes_ = kDefaultScanAttributes;
  TztvFileAttributes attributes_ex_ = 0;
  TDeleteOptions delete_options_ = doAllowUndo;
  bool confirm_overwrites_ = false;
  TDateAttribute date_attribute_ = daFileDate;
  bool include_hidden_dirs_ = false;
  TOverwriteMode overwrite_mode_ = omOverwrite;
  int password_attempts_ = 3;
  TStoredDirNames stored_dir_names_ = sdRelative;
  bool use_stored_dirs_ = true;
  bool recurse_dirs_ = true;
  bool cancel_ = false;
  std::string current_file_name_;
  std::string volume_name_;
  int files_processed_ = 0;
  int64_t bytes_to_go_ = 0;
  int64_t archive_total_ = 0;
  std::vector<TZipError> errors_;
  TztvTimer timer_;
  TDiskManager disk_manager_;
};

}  // namespace qs
