// The book model: one view of a book jar. TJarBook loads a book (its index
// only, to list a folder, or with its chapters, to show and edit it), tells
// whether it is a valid book, saves edited fields and chapter texts back into
// the jar and its descriptor, and exports the chapters as text.
//
// Saving never damages the book: the new jar is built in one pass into a
// temporary file beside the old one (untouched entries copied compressed,
// new ones added) and renamed over it. Before that rename everything on disk
// is as it was; after it the new jar is whole, and the descriptor (.jad) is
// rewritten to match the jar that stands. No model call throws: every
// outcome is a status with a reason.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/FileLock.h"
#include "archive/JarRebuild.h"
#include "archive/UnZip.h"
#include "archive/ZipHeaders.h"
#include "ebook/BookType.h"

namespace qs {

// The summary of a book, copied by the main window into its book list.
struct TBookInfo {
  uint8_t image_index = 0;
  std::string full_path;  // the jar's absolute path (UTF-8), where it is
  std::u16string title;   // the file title: the base name the jar takes
  std::u16string name;    // the book name shown; the title when unset
  std::u16string author;  // whole display lines, label and value
  std::u16string maker;
  std::u16string contact;
  double file_date = 0;    // days since 1899-12-30, local time
  uint64_t file_size = 0;  // bytes; above 0 for every valid book
};

enum class TBookStatus {
  kOk,
  kNotFound,           // the file is gone (or never was)
  kNotABook,           // no index entry, or a required field is empty
  kNoManifest,         // no "META-INF/MANIFEST.MF"
  kArchiveError,       // the archive engine's numbered message
  kIoError,            // a file call failed (errno)
  kRefused,            // the operation does not apply to the book's state
  kChapterUnreadable,  // a chapter could not be read (a save or export
                       // that needs it writes nothing)
  kChanged,            // the jar changed on disk since it was loaded
  kSavedNotRenamed,    // saved, but under its old name (see SavedName)
  kDamaged,            // the jar's directory is damaged: read as far as its
                       // local headers go, never saved
  kReadOnly,           // the user may not write the jar
  kInUse,              // another writer kept the jar locked too long
  kTargetExists,       // an export's file exists and was not to be replaced
  kSavedWithoutDescriptor,  // the jar is saved, its descriptor could not be
                            // written (the descriptor file in `detail`)
};

// Why the last operation ended as it did.
struct TBookError {
  TBookStatus status = TBookStatus::kOk;
  int message_id = 0;  // archive message id, or errno for kIoError
  std::string detail;  // the file or entry concerned
  // A sentence for the user.
  std::string Text() const;
};

// Steps of a save and an export where a test can make the model fail.
enum class TFaultPoint {
  kBackup,
  kRebuild,
  kChapterWrite,
  kDescriptor,  // writing the new descriptor, before the commit point
  kCommit,
  kRename,
  kDescriptorCommit,   // the new descriptor under the title, after it
  kDescriptorReplace,  // the new descriptor over the old one, after it
  kExportWrite,
};

class TBookChapter {
 public:
  TBookChapter(std::u16string file_name, std::u16string title);

  // The entry name in the jar ("1", "2", ...).
  const std::u16string& FileName() const { return file_name_; }
  const std::u16string& Title() const { return title_; }
  void SetTitle(std::u16string title) { title_ = std::move(title); }

  // The text as UTF-16 (a trailing odd byte of the stored units is not
  // part of it).
  std::u16string Text() const;
  // The same text written over `out`, whose storage serves again.
  void TextTo(std::u16string& out) const;
  // Replaces the text. A text equal to the current one changes nothing, not
  // even the stored bytes.
  void SetText(std::u16string_view text);
  // Number of UTF-16 units of the text.
  size_t Length() const { return content_.size() / 2; }
  // The text in code page 936 (units it lacks become "?").
  std::string TextCp936() const;
  // The checksum of the text's UTF-16LE bytes, for noticing edits.
  uint32_t Checksum() const { return TextChecksum(Text()); }
  static uint32_t TextChecksum(std::u16string_view text);

  // Reads a chapter entry: "HB" and UTF-16LE units; anything else is an
  // empty chapter.
  void LoadContent(std::span<const uint8_t> entry);
  // The chapter entry's bytes: "HB" and the stored units as they are.
  std::string EntryBytes() const;
  // The text file of the chapter: code page 936, every line without its
  // trailing blanks and control characters, CR LF after each line.
  std::string TextFileBytes() const;

  // 0 when the chapter was read whole (or is new); else the numbered
  // message that spoiled it. An unreadable chapter blocks a save that
  // changes chapters and an export.
  int Status() const { return status_; }
  bool Modified() const { return modified_; }

 private:
  friend class TJarBook;
  std::u16string file_name_;
  std::u16string title_;
  std::string content_;           // UTF-16LE, without the marker
  std::u16string stored_length_;  // the index's length field as loaded
  std::string source_entry_;      // the jar entry it was read from (UTF-8)
  int status_ = 0;
  bool modified_ = false;
  bool has_marker_ = false;  // its entry began with "HB"
};

// The stream extracted entries go to: it grows geometrically and never
// shrinks, so that a run over hundreds of chapters, which sizes the stream
// entry by entry, takes linear time, and the next book reuses the block.
class TBookMemoryStream : public TDecompMemoryStream {
 protected:
  void Realloc(int64_t new_capacity) override;
};

class TJarBook {
 public:
  // An index beyond this size is refused (a book's index is a few KiB).
  static constexpr int64_t kMaxIndexBytes = int64_t(1) << 20;
  // A chapter expanding beyond this is refused.
  static constexpr int64_t kMaxChapterBytes = int64_t(64) << 20;
  // Chapters beyond this many bytes in all are refused (one by one, past
  // the budget), so that no jar can make a load exhaust the memory.
  static constexpr int64_t kMaxBookBytes = int64_t(256) << 20;

  TJarBook();
  ~TJarBook();
  TJarBook(const TJarBook&) = delete;
  TJarBook& operator=(const TJarBook&) = delete;

  // What identifies the jar as loaded: its file (device, inode), size and
  // modification time, and its index entry's CRC. A jar on disk with
  // another version was changed since.
  struct TVersion {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t mtime_ns = 0;
    uint32_t index_crc = 0;
    bool operator==(const TVersion&) const = default;
  };

  // Loads the book at `path` (its index and manifest; with its chapters and
  // descriptor when `with_chapters`). Everything of the previous book is
  // cleared first.
  TBookStatus LoadFromFile(const std::string& path, bool with_chapters);
  // Loads the book as LoadFromFile(path, true) does, its chapter records and
  // descriptor included, but leaves the chapters' texts in the jar: they are
  // read when needed with ReadChapterTexts. Like a book whose texts were
  // taken, it is not saved until it is loaded again with its chapters. A
  // spoilt chapter entry is found only when its text is read.
  TBookStatus LoadChapterList(const std::string& path);
  // Reads chapter entries straight from the jar at `path`, which must still
  // be the jar that `version` describes: its file, size and time before and
  // after the reading, and its index entry's CRC (kChanged otherwise, also
  // when the jar is gone). `entries` are chapter entry names (as FileName
  // gives them), found as a load with chapters finds them; `texts` gets one
  // text per name, its UTF-16LE units as TakeChapterTexts hands them over
  // (empty for an entry the jar lacks). Every entry is read whole and its
  // CRC checked: an entry that is not, or that would take the chapters read
  // past `budget` bytes in all, fails the call (kChapterUnreadable, naming
  // the entry), as does damage that the reading finds (kDamaged). On any
  // failure `texts` is left empty. The book loaded, if any, stays as it is.
  TBookStatus ReadChapterTexts(const std::string& path, const TVersion& version,
                               std::span<const std::u16string> entries,
                               std::vector<std::string>& texts,
                               int64_t budget = kMaxBookBytes);
  // Title, author, maker and contact are set and the index and manifest
  // were read.
  bool IsValid() const;
  // The book was read from a damaged jar (Damage() tells how), or a chapter
  // could not be read: it is shown as it could be read, and never saved
  // (a save would write what was lost as lost).
  bool ReadOnly() const;
  // The numbered message of the damage the jar was read with, or 0.
  int Damage() const { return damage_; }

  // Saves the book to `dest` (empty: where it was loaded from; the name gets
  // ".jar" unless it ends in ".jar" in any case), keeps the old jar as
  // "<name>.bak" and renames the jar after its title when no file of that
  // name (nor its descriptor) exists. kOk or kSavedNotRenamed when saved
  // (kSavedWithoutDescriptor: saved, but the descriptor could not follow);
  // SavedName tells where the jar is. With `chapters_unchanged` the chapter
  // entries are kept as they are and only the index and manifest change
  // (unless a chapter was edited or added since loading).
  //
  // A jar that is a symbolic link is saved through it: its target is
  // replaced, in the target's folder, and the backup made there. The save
  // locks the jar (TFileLock) while it compares it with what was loaded and
  // until the new jar stands; a jar changed since it was loaded (another
  // writer saved it) is not written over (kChanged), nor one the user may
  // not write (kReadOnly).
  TBookStatus SaveToFile(const std::string& dest = {},
                         bool chapters_unchanged = false);
  // The file ExportAsText(dest) writes: next to `dest` (empty: the loaded
  // jar), "<Title>.txt" for fewer than two chapters, else "<Title>.zip".
  std::string ExportPath(const std::string& dest = {}) const;
  // Exports the chapter texts in code page 936 to ExportPath(dest): one
  // text file, or a zip holding "<chapter title>.txt" per chapter.
  TBookStatus ExportAsText(const std::string& dest = {}, bool replace = false);
  // Exports to exactly `path`: a zip of chapter texts when `as_zip`, else
  // one text file holding every chapter in turn. ExportName is `path`. An
  // export never writes over a ".jar" or ".jad" file nor over the book
  // (kRefused); an existing file is replaced only with `replace`
  // (kTargetExists otherwise), and kept as "<export name>.bak".
  TBookStatus ExportTo(const std::string& path, bool as_zip,
                       bool replace = false);

  // Chapters.
  int ChapterCount() const { return int(chapters_.size()); }
  TBookChapter& Chapter(int index) { return *chapters_.at(size_t(index)); }
  const TBookChapter& Chapter(int index) const {
    return *chapters_.at(size_t(index));
  }
  int AddChapter(std::u16string file_name, std::u16string title,
                 std::u16string_view text);
  // Appends the chapter an index record describes; -1 for a malformed one.
  int AddChapterFromEntry(std::u16string_view record);
  // The first chapter whose entry name equals `entry_name` ignoring ASCII
  // case; -1 when none.
  int FindChapter(std::u16string_view entry_name) const;
  void ClearChapters() { chapters_.clear(); }
  // Hands every chapter's stored text over, in chapter order and without a
  // copy (UTF-16LE units, as Text() reads them; an unread chapter's is
  // empty), and leaves the book as one loaded without its chapters: no save
  // writes it until it is loaded again.
  std::vector<std::string> TakeChapterTexts();

  // The bytes of the index entry for the book as it stands; empty when a
  // text is too long for the format.
  std::string IndexBytes() const;

  TBookInfo& Info() { return info_; }
  const TBookInfo& Info() const { return info_; }
  // Chapter records the index lists (also after an index-only load).
  int IndexChapterCount() const { return index_chapter_count_; }
  const std::string& FileName() const { return file_name_; }
  // Where the jar is: the loaded path after a load, and after a save
  // (failed or not) the path the save left it under.
  const std::string& SavedName() const { return saved_name_; }
  // The file the last export wrote, or would have written when it failed.
  const std::string& ExportName() const { return export_name_; }
  const std::vector<std::string>& ManifestLines() const {
    return manifest_lines_;
  }
  const std::vector<std::string>& JadLines() const { return jad_lines_; }
  // The descriptor found beside the jar at loading; empty when none.
  const std::string& JadPath() const { return jad_path_; }
  // The descriptor states another size than the jar's (a save killed
  // between putting the jar and its descriptor in place, or another
  // program's change): the next save writes it right.
  bool DescriptorStale() const { return descriptor_stale_; }
  // What identifies the jar as loaded (see TVersion).
  TVersion Version() const;
  // True after a save that dropped or renumbered chapters: the caller's
  // chapter pages must be rebuilt.
  bool ChaptersRebuilt() const { return chapters_rebuilt_; }
  const TBookError& LastError() const { return last_error_; }

  // The budget for the chapters of one book (kMaxBookBytes).
  int64_t MaxBookBytes() const { return max_book_bytes_; }
  void SetMaxBookBytes(int64_t bytes) { max_book_bytes_ = bytes; }
  // How long a save waits for another writer that holds the jar.
  int LockWaitMs() const { return lock_wait_ms_; }
  void SetLockWaitMs(int ms) { lock_wait_ms_ = ms; }
  // The temporary files of the model's writes are named so, where they need
  // a name at all (see TNewFile).
  static constexpr std::string_view kTempPrefix = ".qs-";

  // Test seam: called at each step that can fail; returning true makes that
  // step fail as a file call would.
  std::function<bool(TFaultPoint)> OnFault;

 private:
  struct TFileStamp {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t mtime_ns = 0;
    bool operator==(const TFileStamp&) const = default;
  };
  // A chapter as a save writes it: under its new entry name.
  struct TPlanned {
    TBookChapter* chapter;
    std::u16string name;
  };
  std::optional<std::string> EncodeIndexOf(
      std::span<const TPlanned> chapters) const;
  void Reset();
  TBookStatus Fail(TBookStatus status, int message_id = 0,
                   std::string detail = {});
  // Runs a read of the jar at `path`: an archive error, a lack of memory or
  // any other exception it raises is reported as the jar's archive error,
  // and the memory stream is emptied after it whatever happened.
  TBookStatus ReadGuarded(const std::string& path,
                          const std::function<TBookStatus()>& read);
  TBookStatus Load(const std::string& path, bool with_chapters,
                   bool with_texts);
  TBookStatus DoLoad(const std::string& path, bool with_chapters,
                     bool with_texts);
  // ReadChapterTexts for a few entries of a plain jar, through its
  // directory alone; nothing when the entries need the extractor.
  std::optional<TBookStatus> ReadChapterTextsQuickly(
      const std::string& path, const TVersion& version,
      std::span<const std::u16string> entries, std::vector<std::string>& texts,
      int64_t budget);
  TBookStatus DoReadChapterTexts(const std::string& path,
                                 const TVersion& version,
                                 std::span<const std::u16string> entries,
                                 std::vector<std::string>& texts,
                                 int64_t budget);
  // The index-only load of a plain jar, without the extractor; nothing when
  // the jar needs the extractor.
  std::optional<TBookStatus> LoadIndexQuickly(const std::string& path);
  void TakeIndex(const TBookIndex& index, size_t chapter_count,
                 const std::string& path, uint64_t size, double date);
  // A save in stages, in this order (JarBook.cpp): each answers kOk to go
  // on, or the failure that ends the save.
  struct TSaveJob;
  TBookStatus DoSave(const std::string& dest, bool chapters_unchanged);
  TBookStatus CheckSaveable(TSaveJob& job);
  void ChooseDestination(TSaveJob& job, const std::string& dest_arg) const;
  TBookStatus LockLoadedJar(TSaveJob& job);
  TBookStatus CheckDestinationWritable(TSaveJob& job);
  void PlanChapters(TSaveJob& job);
  TBookStatus EncodeIndexAndManifest(TSaveJob& job);
  TBookStatus BuildJar(TSaveJob& job);
  TBookStatus VerifyNewJar(TSaveJob& job);
  TBookStatus PrepareDescriptors(TSaveJob& job);
  TBookStatus CommitJar(TSaveJob& job);
  void RenameAfterTitle(TSaveJob& job);
  TBookStatus AdoptSavedJar(TSaveJob& job);
  TBookStatus DoExport(bool as_zip, bool replace);
  bool Faulty(TFaultPoint point) const { return OnFault && OnFault(point); }
  static TFileStamp StampOf(const struct stat& st);
  static bool Stamp(const std::string& path, TFileStamp& stamp);
  static bool SameFile(const std::string& a, const std::string& b);

  std::string file_name_;
  TUnJar un_jar_;
  TJarDirectory directory_;
  std::string index_bytes_;
  TBookMemoryStream mem_stream_;
  std::vector<std::string> jad_lines_;
  std::vector<std::string> manifest_lines_;
  std::string jad_path_;
  std::string export_name_;
  std::string saved_name_;
  TBookInfo info_;
  std::vector<std::unique_ptr<TBookChapter>> chapters_;
  // Entry names of the chapters read from the jar (UTF-8), replaced by a
  // save that changes chapters.
  std::vector<std::string> loaded_chapter_entries_;
  int index_chapter_count_ = 0;
  TBookStatus load_status_ = TBookStatus::kNotFound;
  int damage_ = 0;
  uint32_t index_crc_ = 0;
  bool descriptor_stale_ = false;
  int lock_wait_ms_ = TFileLock::kDefaultWaitMs;
  bool with_chapters_ = false;
  bool chapters_rebuilt_ = false;
  TFileStamp stamp_;
  TBookError last_error_;
  int64_t max_book_bytes_ = kMaxBookBytes;
};

// Deletes a book: the jar and the descriptor beside it, to the trash when
// `to_trash`. kOk when both are gone.
TBookStatus DeleteBookFiles(const std::string& jar_path, bool to_trash,
                            TBookError* error = nullptr);

}  // namespace qs
