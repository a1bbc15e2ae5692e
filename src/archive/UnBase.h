// The extractor side of the engine: opens the archive, runs one extraction
// with its events and clock, selects entries, opens each entry's output
// (a file beneath ExtractDir, the memory stream of an extract-to-memory run
// or the caller's stream), writes the decoded bytes with the size limit and
// the running CRC, and finishes each entry with its status.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/ZipBase.h"
#include "archive/ZipHeaders.h"
#include "archive/ZipStreams.h"

namespace qs {

class TDiskSpannObj;

class TUnBase : public TZipCommon {
 public:
  // Output modes of a run.
  enum : uint8_t { kOutputFile = 0, kOutputMemory = 1, kOutputStream = 2 };

  // The defaults for the size limit: an entry stops with 25256 past 1 GiB
  // of output, or past 64 MiB when it expands more than 1000:1.
  static constexpr int64_t kDefaultMaxEntrySize = int64_t(1) << 30;
  static constexpr int64_t kRatioCheckFrom = int64_t(64) << 20;
  static constexpr int64_t kMaxRatio = 1000;

  TUnBase();

  // Extracts every selected entry into `stream`, appending after what it
  // holds, with one record per entry. Returns the number of entries
  // extracted.
  int ExtractToMemoryStream(TDecompMemoryStream* stream);
  // Writes every selected entry's bytes to `stream`, back to back.
  int ExtractToStream(TStream32* stream);
  // Extracts every selected entry to a file beneath ExtractDir.
  int Extract();
  // Refused (25268) while a run is going on: the run keeps its archive.
  void SetArchiveFile(const std::string& name) override;

  // Selects entries by whole names compared literally (ASCII case folded,
  // "\" as "/"): no masks and no matching of a name in other folders.
  bool ExactNames() const { return exact_names_; }
  void SetExactNames(bool on) { exact_names_ = on; }
  const std::string& ExtractDir() const { return extract_dir_; }
  void SetExtractDir(const std::string& dir);
  bool CreateStoredDirs() const { return create_stored_dirs_; }
  void SetCreateStoredDirs(bool on) { create_stored_dirs_ = on; }
  bool RestoreFileAttr() const { return restore_file_attr_; }
  void SetRestoreFileAttr(bool on) { restore_file_attr_ = on; }
  int64_t MaxEntrySize() const { return max_entry_size_; }
  void SetMaxEntrySize(int64_t bytes) { max_entry_size_ = bytes; }
  // Past RatioCheckFrom bytes of output, an entry may expand at most
  // MaxRatio times its packed size.
  int64_t RatioCheckFrom() const { return ratio_check_from_; }
  void SetRatioCheckFrom(int64_t bytes) { ratio_check_from_ = bytes; }
  int64_t MaxRatio() const { return max_ratio_; }
  void SetMaxRatio(int64_t ratio) { max_ratio_ = ratio; }
  TCpuType CpuType() const { return cpu_type_; }

  // The numbered message of the damage that the last run or listing found
  // in the archive (no central directory, one that disagrees with the end
  // record or with itself, entries that overlap or whose local header is
  // not theirs), 0 when it read sound. A damaged archive is read from its
  // local headers as far as they go, so what it gave may not be all it
  // held.
  int Damage() const { return damage_; }

  const std::string& EntryName() const { return entry_name_; }
  // Bytes of the entry in work written so far.
  int64_t EntryWritten() const { return entry_written_; }
  int64_t EntrySize() const { return entry_size_; }

  // Entry selection against FileSpec, ExcludeSpec and RecurseDirs. A mask
  // line without "." that fails is retried with "." after the name (when it
  // has none) and after the line, which keeps it.
  bool IsSelected(const std::string& name);

 protected:
  // The format's walk over the archive; the base does nothing.
  virtual void ExtractArchive(TStream32& archive);

  int RunExtract(uint8_t mode);
  // Opens the archive of a run into `file`, detecting its type again when
  // the file changed; a spanned set is opened through `span`. The stream to
  // read, or null when the archive cannot be read (reported).
  TStream32* OpenArchive(std::unique_ptr<TFileStream32>& file,
                         TDiskSpannObj& span);
  // True (and reported) when a run is already going on this component.
  bool RefuseNestedRun();
  bool Running() const { return running_; }
  // Sets CurrentFileName for the entry in work (EntryName): for file output
  // the path beneath ExtractDir; false (25245 reported) when the stored
  // name cannot be one.
  bool BuildOutputName();
  // Events before an entry (OnRenameFile, for file output, and OnBegin);
  // false skips it.
  bool BeginEntry(bool is_directory);
  // Opens the output of the entry in work (EntryName, EntrySize); in memory
  // mode adds its record. False when the entry cannot be written (the error
  // is reported and kept as the entry's status).
  bool OpenOutput();
  // Writes decoded bytes; false when the entry must stop (size limit, a
  // failed write, or the run ended).
  bool WriteOutput(std::span<const uint8_t> data);
  // Memory output: room for `count` more bytes of the entry, not cleared,
  // written in place by the caller and then committed with the entry's
  // running CRC over them (CommitOutput(0, ...) gives the room back). Empty
  // when the limits or the output mode do not allow it.
  std::span<uint8_t> ReserveOutput(int64_t count);
  void CommitOutput(int64_t count, uint32_t crc);
  // False once the host has moved or cut the memory stream since
  // ReserveOutput (from its message pump): the room must not be written.
  bool ReservedOutputIntact();
  // The entry's running CRC so far.
  uint32_t EntryCrc() const { return entry_crc_; }
  // Ends the entry: compares the CRC (when `status` is 0 and the entry was
  // decoded), fixes its record, finishes its file and reports the status.
  void FinishEntry(int status, bool decoded, uint32_t stored_crc,
                   uint32_t dos_date_time, uint32_t attributes,
                   uint16_t version_made_by);
  // Records an entry that could not be extracted at all.
  void SkipEntry(int status);
  // Creates a directory entry's folder beneath ExtractDir (file mode).
  void MakeStoredDir(const std::string& entry_name);
  int EntryStatus() const { return entry_status_; }
  bool RunAborted() const { return abort_run_ || cancel_; }
  void AbortRun() { abort_run_ = true; }
  uint8_t OutputMode() const { return output_mode_; }

  std::string entry_name_;
  // The entry's place in the archive (1 for the first), named when its
  // name is refused as a path.
  int entry_number_ = 0;
  int64_t entry_size_ = 0;
  int64_t entry_packed_size_ = 0;
  uint32_t newest_date_ = 0;
  TStream32* archive_stream_ = nullptr;
  int damage_ = 0;

 private:
  bool SelectedByLine(const std::string& name, std::string& line);
  // File output: the path beneath ExtractDir that a stored name or a name
  // the host gave stands for; false (25245 reported) when there is none.
  bool SetOutputPath(const std::string& name, bool stored);
  int OpenEntryFile();

  bool exact_names_ = false;
  std::string extract_dir_;
  bool create_stored_dirs_ = false;
  bool restore_file_attr_ = true;
  int64_t max_entry_size_ = kDefaultMaxEntrySize;
  int64_t ratio_check_from_ = kRatioCheckFrom;
  int64_t max_ratio_ = kMaxRatio;
  TCpuType cpu_type_ = cptAuto;
  uint8_t output_mode_ = kOutputFile;
  TDecompMemoryStream* target_stream_ = nullptr;
  TStream32* caller_stream_ = nullptr;
  std::unique_ptr<THandleStream32> file_out_;
  // The output file's path beneath ExtractDir, segment by segment.
  std::vector<std::string> out_segments_;
  int record_index_ = -1;
  bool entry_open_ = false;
  int64_t entry_written_ = 0;
  int64_t reserved_at_ = -1;
  const uint8_t* reserved_memory_ = nullptr;
  int64_t reserved_count_ = 0;
  int64_t size_before_reserve_ = 0;
  uint32_t entry_crc_ = 0;
  int entry_status_ = 0;
  bool running_ = false;
  bool abort_run_ = false;
};

}  // namespace qs
