// One pass over a zip archive: the entries of the old archive are copied
// unchanged (their bytes, names and flags kept), dropped, or replaced, new
// entries are added from files or from memory, and the result is written to
// a temporary file beside the archive that replaces it only at an explicit
// commit. Until then the archive is untouched; a failure, a cancel or the
// destruction of an uncommitted update leave it byte-identical and remove
// the temporary file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive/CompressBase.h"
#include "archive/FileLock.h"
#include "archive/NewFile.h"
#include "archive/ZipDeflate.h"
#include "archive/ZipHeaders.h"
#include "archive/ZipStreams.h"

namespace qs {

// The new archive being written: a new file (see TNewFile, named "zod" and
// six letters where it needs a name) in the folder of the archive's final
// target (a symbolic link's target is replaced, not the link), with the old
// archive's mode (or the default mode for a new file). Commit syncs it and
// puts it in place; destruction without a commit deletes it.
class TArchiveTempFile {
 public:
  static constexpr std::string_view kPrefix = "zod";

  TArchiveTempFile() = default;
  TArchiveTempFile(const TArchiveTempFile&) = delete;
  TArchiveTempFile& operator=(const TArchiveTempFile&) = delete;
  ~TArchiveTempFile() { Discard(); }

  // 0, or the errno of the failure.
  int Create(const std::string& archive_path);
  THandleStream32& Stream() { return *stream_; }
  // A path by which this process can read the new archive before the
  // commit.
  std::string TempName() const { return file_.ReadPath(); }
  const std::string& FinalName() const { return file_.FinalName(); }
  // Puts the new archive in place: over the old one, or, with `replace`
  // false, only where still none is (EEXIST otherwise). 0, or the errno of
  // the failed step; the new file is gone either way, and on failure the
  // archive is as it was.
  int Commit(bool replace = true);
  void Discard();

  // Test seam: asked before each commit step ("fsync", "rename",
  // "dirsync"); a non-zero answer fails the step with that errno.
  std::function<int(std::string_view step)> FaultSeam;

 private:
  TNewFile file_;
  std::unique_ptr<THandleStream32> stream_;
};

// An entry of the old archive as its central directory holds it.
struct TZipOldEntry {
  std::string name;      // UTF-8, "/" separators
  std::string raw_name;  // the stored bytes
  std::string new_name;  // when not empty, the name it is copied under
  TCentralHeader central;
  std::vector<uint8_t> extra;
  std::vector<uint8_t> comment;
  uint64_t packed_size = 0;
  uint64_t size = 0;
  uint64_t local_offset = 0;       // where it lies in the file (adjusted)
  bool encrypted_headers = false;  // its records and name are enciphered
  bool keep = true;
};

// A new entry, written after the kept ones in the order added.
struct TZipNewEntry {
  std::string name;           // UTF-8 entry name, "/" separators
  std::string path;           // source file or folder; empty for memory
  std::vector<uint8_t> data;  // source bytes of a memory entry
  bool from_memory = false;
  bool is_directory = false;
  uint32_t dos_date_time = kDosDateTimeZero;
  uint32_t attr = 0x20;
  // Old entries this one displaced (restored when it cannot be written).
  std::vector<size_t> replaces;
};

struct TZipCommitResult {
  bool committed = false;
  int error = 0;     // the message id that stopped the update, or 0
  int os_error = 0;  // errno behind `error`, when there was one
  int entries = 0;   // entries of the committed archive
  int added = 0;     // new entries written
  int deleted = 0;   // old entries dropped (deleted or replaced)
  std::vector<std::string> failed;  // new entries that could not be written
  bool Complete() const { return committed && failed.empty(); }
};

class TZipUpdate {
 public:
  using TOutputSeam =
      std::function<std::unique_ptr<TStream32>(TStream32& file)>;

  // The owner gives the settings (deflate type, method, stored-type list,
  // name code page), the cancel flag, progress and the error path.
  explicit TZipUpdate(TCustomCClass& owner);
  ~TZipUpdate();

  // Reads the archive at `path` (resolved through symbolic links). A
  // missing archive is a new one. An existing file whose directory cannot
  // be read is refused with 25259 rather than taken as empty. False when
  // refused; Error() tells why. An existing archive is locked (TFileLock)
  // from before its directory is read until the commit or the end of the
  // update, so that the update of another writer is never lost: that
  // writer's archive is read, or this one waits for it.
  bool Open(const std::string& path);
  int Error() const { return error_; }
  // How long Open waits for another writer that holds the archive.
  void SetLockWaitMs(int ms) { lock_wait_ms_ = ms; }
  bool IsNew() const { return is_new_; }
  const std::vector<TZipOldEntry>& Entries() const { return entries_; }
  const std::string& ArchiveComment() const { return comment_; }

  // Enciphers the local and central headers and names of the new entries
  // with the header keys and writes the header-key block before the central
  // directory. Kept entries keep their headers as they were.
  void SetEncryptHeaders(bool on) { encrypt_headers_ = on; }

  // Writes the new archive to `path` instead of over the archive read (the
  // temporary file is made beside `path`); the archive read stays as it
  // is. Empty: back to the archive read.
  void SetDestination(const std::string& path) { destination_ = path; }

  // Drops every old entry whose name equals `name` (literally, ASCII case
  // folded, "\" as "/"): no masks, no other folders. Returns how many.
  int Delete(std::string_view name);
  // The index of the kept old entry of this name (as Delete compares), or
  // -1.
  int FindEntry(std::string_view name) const;
  void DropAt(int index) { entries_[size_t(index)].keep = false; }
  // Copies the kept old entry `index` under `name` (its data as it is);
  // false, and nothing changes, when `name` cannot be stored.
  bool RenameEntry(int index, const std::string& name);
  // Whether a kept old entry or a queued new entry has this name.
  bool HasName(std::string_view name) const;

  // Queues a new entry; an old entry of the same name is dropped and a
  // queued one of the same name is replaced.
  void AddFile(const std::string& name, const std::string& path);
  void AddBuffer(const std::string& name, std::span<const uint8_t> data,
                 uint32_t dos_date_time);
  void AddEntry(TZipNewEntry entry);
  const std::vector<TZipNewEntry>& NewEntries() const { return added_; }

  // Writes the new archive and replaces the old one. A new entry that
  // cannot be written leaves no bytes behind and is listed in `failed`;
  // unless `allow_partial`, any such failure stops the commit; with it, the
  // old entries a failed one was to replace are kept.
  TZipCommitResult Commit(bool allow_partial = false);

  // Hooks around each new entry: BeforeEntry may skip it (false) or give
  // it another name (the old entries it was to replace then stay);
  // AfterEntry hears whether it was written.
  std::function<bool(TZipNewEntry&)> BeforeEntry;
  std::function<void(const TZipNewEntry&, bool written, uint32_t crc)>
      AfterEntry;
  // Asked once the new archive is written, before it replaces the old one,
  // with the temporary file's name; false discards it (a cancel).
  std::function<bool(const std::string& temp_name)> BeforeReplace;

  // Test seams: wraps the output stream (to fake offsets or inject write
  // faults); injects failures into the commit steps.
  TOutputSeam OutputSeam;
  std::function<int(std::string_view step)> FaultSeam;

 private:
  struct TCentralRecord;
  struct TDirectory;
  class TOutput;
  bool ReadDirectory(TStream32& archive);
  // The old entries of this name (as Delete compares), kept or not.
  std::vector<size_t> OldEntriesNamed(std::string_view name) const;
  void IndexOldEntries() const;
  int OldSpan(size_t index, int64_t* length);
  TCentralRecord KeptRecord(const TZipOldEntry& e, uint64_t offset) const;
  void MakeKeptRecord(const TZipOldEntry& e, uint64_t offset,
                      TCentralRecord& r) const;
  // The writing of the new archive in stages, in the order Commit runs
  // them: false when one failed (`result` tells why).
  bool WriteArchive(TOutput& out, TDirectory& records, bool allow_partial,
                    TZipCommitResult& result);
  bool WriteKept(TOutput& out, TDirectory& records);
  void CountProgressTotal();
  bool WriteAdded(TOutput& out, TDirectory& records, bool allow_partial,
                  TZipCommitResult& result);
  bool PutInPlace(TArchiveTempFile& temp, TZipCommitResult& result);
  void CopyRenamed(TOutput& out, size_t index, int64_t length,
                   TDirectory& records);
  void NewEntryRenamed(size_t index, const std::string& old_key);
  int RestoreReplaced(TOutput& out, const TZipNewEntry& entry,
                      TDirectory& records);
  // 0 written; else the message id that failed the entry (the output is
  // cut back to where the entry began).
  int WriteNew(TOutput& out, TZipNewEntry& entry, TDirectory& records,
               uint32_t* crc);
  // The stages of WriteNew, in its order; those that answer a message id
  // end it when it is not 0.
  struct TNewEntryWrite;
  int NameNewEntry(const TZipNewEntry& entry, TNewEntryWrite& w);
  int OpenNewSource(const TZipNewEntry& entry, TNewEntryWrite& w);
  int PrepareEncryption(const TZipNewEntry& entry, TNewEntryWrite& w);
  void StartLocalHeader(TOutput& out, const TZipNewEntry& entry,
                        TNewEntryWrite& w);
  int WriteNewData(TOutput& out, TNewEntryWrite& w);
  int StoreNewData(TOutput& out, TNewEntryWrite& w);
  int DeflateSmallData(TOutput& out, TNewEntryWrite& w);
  void FinishLocalHeader(TOutput& out, TNewEntryWrite& w);
  TCentralRecord CentralRecordOf(const TZipNewEntry& entry,
                                 const TNewEntryWrite& w) const;
  uint16_t NewHeaderFlags(const TNewEntryWrite& w) const;
  void PutLocalHeader(TOutput& out, TNewEntryWrite& w);
  void WriteDirectoryAndEnd(TOutput& out, const TDirectory& records);
  bool Cancelled() const { return owner_.Cancel(); }
  // The owner's progress step: the share of the entry in work and of all
  // the new entries' bytes.
  void Progress(int64_t file_done, int64_t file_size);

  TCustomCClass& owner_;
  TSmallDeflater small_deflater_;
  std::vector<uint8_t> small_buffer_;
  std::string path_;
  std::string destination_;
  bool opened_ = false;
  bool is_new_ = true;
  bool encrypt_headers_ = false;
  int error_ = 0;
  TFileLock lock_;
  int lock_wait_ms_ = TFileLock::kDefaultWaitMs;
  std::unique_ptr<TFileStream32> old_;
  int64_t old_size_ = 0;
  int64_t central_start_ = 0;
  std::vector<TZipOldEntry> entries_;
  std::vector<TZipNewEntry> added_;
  // Entry names folded for lookups: old entries (all indexes, under the
  // name each is copied under) and queued new entries. The old entries'
  // index is made only once a few lookups have walked the list: an update
  // of an archive of many entries that changes one or two of them does not
  // pay a table of every name.
  mutable std::unordered_map<std::string, std::vector<size_t>> old_index_;
  mutable bool old_indexed_ = false;
  mutable int old_walks_ = 0;
  std::unordered_map<std::string, size_t> added_index_;
  std::string comment_;
  int64_t progress_total_ = 0;
  int64_t progress_done_ = 0;
  int64_t entry_size_ = 0;  // size of the source of the entry in work
};

// The 16-byte header-key block of an archive with enciphered headers: the
// marker, four random bytes and eight bytes that the password's keys derive
// from them, the whole enciphered with the header keys. It lets a reader
// test a password; it never holds the password's keys, so the entries still
// need the password.
using THeaderKeyBlock = std::array<uint8_t, 16>;
THeaderKeyBlock MakeHeaderKeyBlock(std::string_view password);
bool CheckHeaderKeyBlock(const THeaderKeyBlock& block,
                         std::string_view password);

}  // namespace qs
