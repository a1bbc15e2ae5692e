/*
 * Runs one extraction over an opened archive and turns each entry's decoded bytes into a file, a
 * part of a memory stream or bytes on the caller's stream. A public entry point picks the output
 * mode and calls RunExtract, which opens the archive and hands it to the format's ExtractArchive.
 * That override is expected to take each entry through BuildOutputName, BeginEntry, OpenOutput,
 * WriteOutput (or ReserveOutput with CommitOutput) and FinishEntry, with SkipEntry for one that
 * fails before decoding. The steps share the entry's name, sizes, running CRC and status in
 * members, so one entry is in work at a time.
 */
#include "archive/UnBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "archive/DiskSpannObj.h"
#include "platform/core/Crc32.h"

namespace qs {
namespace {

// A host whose OnFileExists keeps naming existing files is asked this often.
constexpr int kMaxFileExistsQuestions = 100;

// Folds only a to z, byte by byte. Other bytes, such as those of a UTF-8 letter outside ASCII,
// must be equal as they stand.
bool EqualsFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Splits a stored name into the segments of a path beneath the extraction
// folder: "/" and "\" separate, empty and "." segments are dropped; ".." and
// NUL make the name invalid.
bool SafeSegments(std::string_view name, std::vector<std::string>& out) {
  out.clear();
  std::string seg;
  // Ends the segment collected so far: at each separator, and once more after the last character,
  // which has no separator behind it. "a//b/./c" so gives a, b, c, while "a/../b" is refused, not
  // resolved.
  auto flush = [&]() -> bool {
    if (seg == "..") return false;
    if (!seg.empty() && seg != ".") out.push_back(seg);
    seg.clear();
    return true;
  };
  for (char c : name) {
    // The segments are later passed on through c_str(), where a NUL would cut the name short and
    // open something other than what was checked.
    if (c == '\0') return false;
    if (c == '/' || c == '\\') {
      if (!flush()) return false;
    } else {
      seg += c;
    }
  }
  return flush();
}

// A descriptor that closes itself.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  void Reset(int f) {
    if (fd >= 0) ::close(fd);
    fd = f;
  }
  // Hands the descriptor to the caller, who must close it; the -1 left behind keeps the destructor
  // from closing it.
  int Release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

// Opens (creating when asked) the folders `dirs` beneath `root` one by one,
// never following a symbolic link. Returns the innermost folder or -1.
int OpenDirsBeneath(const std::string& root,
                    const std::vector<std::string>& dirs, size_t count) {
  // The root is opened without O_NOFOLLOW, so an extraction folder that is itself a link works.
  // The rule against links starts with the first segment beneath it.
  Fd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.fd < 0) return -1;
  for (size_t i = 0; i < count; ++i) {
    // EEXIST may also mean a file or a link of that name; the openat below, with O_DIRECTORY and
    // O_NOFOLLOW, is what turns those down.
    if (mkdirat(fd.fd, dirs[i].c_str(), 0777) != 0 && errno != EEXIST)
      return -1;
    int next = openat(fd.fd, dirs[i].c_str(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return -1;
    // The parent is closed only now, because the child had to be opened relative to it. Going by
    // descriptor keeps the walk in the folder already opened even if its path is renamed
    // meanwhile.
    fd.Reset(next);
  }
  return fd.Release();
}

// Unpacks 7 bits of year since 1980, 4 of month, 5 of day, 5 of hour, 6 of minute and 5 of
// two-second steps. 0x586F6DAF gives year 44, month 3, day 15, 13:45 and 15 steps: 2024-03-15
// 13:45:30 local time. An invalid value is replaced first, since mktime would quietly carry a
// month of 0 into another date.
time_t DosToUnixTime(uint32_t v) {
  if (!IsValidDosDateTime(v)) v = kDosDateTimeZero;
  struct tm t = {};
  t.tm_year = int(v >> 25) + 80;
  t.tm_mon = int((v >> 21) & 15) - 1;
  t.tm_mday = int((v >> 16) & 31);
  t.tm_hour = int((v >> 11) & 31);
  t.tm_min = int((v >> 5) & 63);
  t.tm_sec = int(v & 31) * 2;
  // Lets mktime work out whether daylight saving time applied on that date; a fixed 0 would shift
  // summer times by an hour.
  t.tm_isdst = -1;
  return mktime(&t);
}

}  // namespace

TUnBase::TUnBase() { recurse_dirs_ = true; }

// An empty folder means the one the archive file lies in. The result is stored absolute unless the
// current folder cannot be read or there is no archive name to go by either.
void TUnBase::SetExtractDir(const std::string& dir) {
  std::string d = ToPlatformSlashes(dir);
  if (d.empty()) {
    d = std::string(ZipFileDir(archive_file_));
    // An archive named without a folder lies in the current one; "./" makes the step below resolve
    // it to a full path.
    if (d.empty() && !archive_file_.empty()) d = "./";
  }
  if (!d.empty() && d[0] != '/') {
    // A relative folder is taken from the current folder, once, so that
    // a later change of the current folder moves nothing.
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) d = AppendBackslash(cwd) + d;
  }
  extract_dir_ = AppendBackslash(d);
}

// Tries the cheap literal comparison before the mask. `line` is a reference into the host's list,
// so the "." added below stays there for the entries that follow, whether or not the retry
// matches.
bool TUnBase::SelectedByLine(const std::string& name, std::string& line) {
  std::string mask = ToZipSlashes(line);
  if (exact_names_) return EqualsFold(name, mask);
  if (EqualsFold(name, mask)) return true;
  // This is a view, so it may be read only before `mask` is lengthened below, which can move the
  // text.
  const std::string_view mask_dir = ZipFileDir(mask);
  std::string subject = name;
  if (recurse_dirs_) {
    // A mask without a folder is held against the last part of the name, so "*.txt" reaches
    // "a/b/c.txt". With recursion off that entry fails the folder comparison below instead.
    if (mask_dir.empty()) subject = std::string(ZipFileName(name));
  } else if (!EqualsFold(ZipFileDir(name), mask_dir)) {
    return false;
  }
  if (TInternalMask::MatchMask(subject, mask)) return true;
  // Retried with "." after a name that has none and after a line that has
  // none; the line keeps its "." ("*.*" so selects "0", and "c?" becomes
  // "c?." to select "cd").
  if (subject.find('.') == std::string::npos) subject += '.';
  if (mask.find('.') == std::string::npos) {
    mask += '.';
    line += '.';
  }
  return TInternalMask::MatchMask(subject, mask);
}

// The first non-empty line already runs through every exclusion before it is tried itself, so
// exclusion wins over selection and OnExcludeFile fires at most once per call. It can also fire
// for a name that no line would have selected. With no non-empty line in the list nothing is
// selected.
bool TUnBase::IsSelected(const std::string& name) {
  for (std::string& line : file_spec_) {
    if (line.empty()) continue;
    for (const std::string& ex : exclude_spec_) {
      if (ex.empty()) continue;
      std::string mask = ToZipSlashes(ex);
      // An exclusion without a folder applies to the last part of the name in every folder,
      // whatever recurse_dirs_ says.
      std::string subject =
          ZipFileDir(mask).empty() ? std::string(ZipFileName(name)) : name;
      if (TInternalMask::MatchMask(subject, mask)) {
        if (OnExcludeFile) OnExcludeFile(this, name);
        return false;
      }
    }
    if (SelectedByLine(name, line)) return true;
  }
  return false;
}

void TUnBase::ExtractArchive(TStream32&) {}

bool TUnBase::RefuseNestedRun() {
  if (!running_) return false;
  // The host's message pump may call back into the component during a
  // run; a nested run on the same component is refused and leaves the
  // running one untouched.
  ReportError("", "", archive_file_, kErrNothingToDo);
  return true;
}

void TUnBase::SetArchiveFile(const std::string& name) {
  if (RefuseNestedRun()) return;
  TRegisterRazID::SetArchiveFile(name);
}

int TUnBase::ExtractToMemoryStream(TDecompMemoryStream* stream) {
  // Must come before target_stream_ is touched: a call from a host's event would otherwise replace
  // the running extraction's target and then clear it.
  if (RefuseNestedRun()) return 0;
  if (!stream) {
    if (!running_) ResetRunState();
    ReportError("", "", volume_name_, kErrNilMemoryStream);
    return 0;
  }
  target_stream_ = stream;
  int result = RunExtract(kOutputMemory);
  // The stream stays the caller's; the pointer is dropped so that nothing reaches it after the
  // call.
  target_stream_ = nullptr;
  return result;
}

int TUnBase::ExtractToStream(TStream32* stream) {
  if (RefuseNestedRun()) return 0;
  if (!stream) {
    if (!running_) ResetRunState();
    ReportError("", "", volume_name_, kErrNilMemoryStream);
    return 0;
  }
  caller_stream_ = stream;
  int result = RunExtract(kOutputStream);
  caller_stream_ = nullptr;
  return result;
}

int TUnBase::Extract() {
  if (RefuseNestedRun()) return 0;
  // Filled in only while empty, so a folder taken from the archive's name stays in effect for
  // later runs until SetExtractDir is called again.
  if (extract_dir_.empty()) SetExtractDir("");
  return RunExtract(kOutputFile);
}

// Returns files_processed_ as the entries left it, or 0 when the archive cannot be opened. Failed
// entries have been taken off the count again, and a full disk sets it to 0.
int TUnBase::RunExtract(uint8_t mode) {
  if (RefuseNestedRun()) return 0;
  // Restores the idle state on each way out, an exception from a host's handler included. It is
  // declared after the refusal above, so a refused call does not clear the running one's flag, and
  // before `file` and `span`, so running_ stays true until both are gone.
  struct RunGuard {
    TUnBase* self;
    ~RunGuard() {
      self->running_ = false;
      self->file_out_.reset();
      self->entry_open_ = false;
      self->archive_stream_ = nullptr;
    }
  } guard{this};
  // Set before the archive is opened and events are raised, so that a handler calling back into
  // the component is refused.
  running_ = true;
  ResetRunState();
  damage_ = 0;
  output_mode_ = mode;
  abort_run_ = false;
  newest_date_ = 0;
  if (cpu_type_ == cpt80486) cpu_type_ = cptAuto;
  std::unique_ptr<TFileStream32> file;
  TDiskSpannObj span(*this);
  TStream32* archive = OpenArchive(file, span);
  if (!archive) return 0;
  archive_stream_ = archive;
  if (OnActivate) OnActivate(this);
  if (OnElapsedTime) timer_.Start();
  // A starting value for the progress total; TUnZip's walk replaces it with the sum of the
  // selected entries' sizes.
  archive_total_ = archive_size_;
  ExtractArchive(*archive);
  if (OnElapsedTime) {
    timer_.Stop();
    OnElapsedTime(this, timer_.Elapsed());
  }
  if (OnDeactivate) OnDeactivate(this);
  return files_processed_;
}

// The returned pointer is borrowed: it belongs to `file` or `span`, both of which the caller must
// keep alive while reading.
TStream32* TUnBase::OpenArchive(std::unique_ptr<TFileStream32>& file,
                                TDiskSpannObj& span) {
  if (archive_file_.empty()) {
    ReportError("", "", archive_file_, kErrFileNotFound);
    return nullptr;
  }
  file = std::make_unique<TFileStream32>(archive_file_,
                                         fmOpenRead | fmShareDenyWrite);
  if (!file->Opened()) {
    ReportError("", "", archive_file_, kErrOpenFile);
    return nullptr;
  }
  // The file may have been replaced or changed since its type was detected:
  // then it is detected again from this descriptor, so that the tail and
  // everything after it come from the one file that was opened.
  if (!Detected(*file)) DetectArcType(*file);
  if (!IsZipFamily(arc_type_)) {
    ReportError("", "", archive_file_, kErrHeaderNotFound);
    return nullptr;
  }
  // A spanned set is read through its volumes, the last one first.
  if (Spanned()) return span.Open();
  return file.get();
}

// Updates out_segments_ and current_file_name_ together, and only on success, so a refused name
// leaves the former pair in place. With "/out/" as the folder, a host's "/out/a/b.txt" becomes
// "a/b.txt"; "/tmp/x" lacks that prefix, loses its empty first segment and lands at "/out/tmp/x".
bool TUnBase::SetOutputPath(const std::string& name, bool stored) {
  // A name the host gives may be the whole path beneath ExtractDir.
  const std::string rel = !stored && name.rfind(extract_dir_, 0) == 0
                              ? name.substr(extract_dir_.size())
                              : name;
  std::vector<std::string> segments;
  if (!SafeSegments(rel, segments) || segments.empty()) {
    // A stored name that is no path (empty, ".", "..", with NUL) is named by
    // its number as well: its text may say nothing.
    ReportError(PrintableName(name),
                stored ? "entry " + std::to_string(entry_number_) : "",
                volume_name_, kErrInvalidFileName);
    return false;
  }
  // Without stored folders "a/b/c.txt" becomes "c.txt". The check above guarantees a last segment
  // to keep.
  if (stored && !use_stored_dirs_)
    segments.erase(segments.begin(), segments.end() - 1);
  std::string relative;
  for (const std::string& seg : segments)
    relative += (relative.empty() ? "" : "/") + seg;
  out_segments_ = std::move(segments);
  current_file_name_ = extract_dir_ + relative;
  return true;
}

// For memory and stream output the name is only a label, so it is not checked as a path.
bool TUnBase::BuildOutputName() {
  if (output_mode_ != kOutputFile) {
    current_file_name_ = entry_name_;
    return true;
  }
  return SetOutputPath(entry_name_, true);
}

bool TUnBase::BeginEntry(bool is_directory) {
  if (is_directory) return true;
  timer_.Pause();
  bool extract = true;
  bool named = true;
  if (OnBegin) {
    if (output_mode_ == kOutputFile && OnRenameFile) {
      std::string new_name;
      OnRenameFile(this, current_file_name_, new_name);
      if (!new_name.empty()) named = SetOutputPath(new_name, false);
    }
    // Bound after the rename, so OnBegin is told the path that will really be written.
    const std::string& label =
        output_mode_ == kOutputFile ? current_file_name_ : entry_name_;
    if (named) OnBegin(this, label, files_processed_ + 1, extract);
  }
  timer_.Resume();
  if (!named || cancel_ || !extract) return false;
  if (output_mode_ == kOutputFile && overwrite_mode_ != omOverwrite &&
      !confirm_overwrites_)
    return false;
  // Counted before the entry is written; the failure paths in WriteOutput and in
  // TUnZip::ExtractEntry take it back.
  ++files_processed_;
  return true;
}

// Returns a descriptor, or the negated error code, which OpenOutput turns back into the entry's
// status. The last segment is the file itself and the others are its folders, hence the size() - 1
// below.
int TUnBase::OpenEntryFile() {
  if (!IsDirectory(extract_dir_)) ForceDirectories(extract_dir_);
  Fd dir(
      OpenDirsBeneath(extract_dir_, out_segments_, out_segments_.size() - 1));
  if (dir.fd < 0) {
    ReportError(current_file_name_, "", volume_name_, kErrOpenFile);
    return -kErrOpenFile;
  }
  if (confirm_overwrites_) {
    // The host decides about a file in the way: the same name overwrites it,
    // another name is taken in turn, and asked about again while it exists.
    struct stat st;
    bool exists = false;
    for (int asked = 0;; ++asked) {
      // The link itself is looked at, so even a dangling one counts as a file in the way. If the
      // host agrees to overwrite it, the final open still fails on O_NOFOLLOW.
      exists = fstatat(dir.fd, out_segments_.back().c_str(), &st,
                       AT_SYMLINK_NOFOLLOW) == 0;
      if (!exists) break;
      if (!OnFileExists) {
        ReportError(current_file_name_, "OnFileExists", volume_name_,
                    kErrEventNotAssigned);
        return -kErrEventNotAssigned;
      }
      // Tested before asking, so the host gets 100 questions and the next name that exists ends
      // the entry.
      if (asked == kMaxFileExistsQuestions) {
        ReportError(current_file_name_, "", volume_name_, kErrOpenFile);
        return -kErrOpenFile;
      }
      std::string new_name;
      TOverwriteMode mode = omOverwrite;
      timer_.Pause();
      OnFileExists(this, current_file_name_, new_name, mode);
      timer_.Resume();
      // Declining is no error: the entry gets a status, but nothing is reported.
      if (cancel_ || mode != omOverwrite) return -kErrNothingToDo;
      if (new_name.empty() || new_name == current_file_name_) break;
      // A new name is taken as a name beneath the extraction folder too.
      if (!SetOutputPath(new_name, false)) return -kErrInvalidFileName;
      // The new name may lie in other folders, so the check and the open that follow need that
      // name's own parent folder.
      dir.Reset(OpenDirsBeneath(extract_dir_, out_segments_,
                                out_segments_.size() - 1));
      if (dir.fd < 0) {
        ReportError(current_file_name_, "", volume_name_, kErrOpenFile);
        return -kErrOpenFile;
      }
    }
    if (exists && S_ISDIR(st.st_mode)) {
      ReportError(current_file_name_, "", volume_name_, kErrWriteFile);
      return -kErrWriteFile;
    }
    if (exists && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
      // A read-only file the host chose to overwrite is made writable
      // first (through a descriptor, so no link is ever followed).
      Fd ro(openat(dir.fd, out_segments_.back().c_str(),
                   O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      // A mode of 0444 becomes 0644. The result is not checked here, because the open below fails
      // and reports if the file still cannot be written.
      if (ro.fd >= 0) fchmod(ro.fd, (st.st_mode & 07777) | S_IWUSR);
    }
  }
  // An existing file is emptied, and a link in the last place makes the open fail instead of being
  // written through. The process's umask narrows 0666 for a new file.
  int fd = openat(dir.fd, out_segments_.back().c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    ReportError(current_file_name_, "", volume_name_, kErrOpenFile);
    return -kErrOpenFile;
  }
  return fd;
}

void TUnBase::MakeStoredDir(const std::string& entry_name) {
  if (output_mode_ != kOutputFile || !create_stored_dirs_ || !use_stored_dirs_)
    return;
  std::vector<std::string> segments;
  if (!SafeSegments(entry_name, segments)) {
    ReportError(PrintableName(entry_name),
                "entry " + std::to_string(entry_number_), volume_name_,
                kErrInvalidFileName);
    return;
  }
  if (!IsDirectory(extract_dir_)) ForceDirectories(extract_dir_);
  // Each segment is a folder here, so the full count is passed. Opening them is what creates them;
  // the descriptor only shows that it worked.
  Fd dir(OpenDirsBeneath(extract_dir_, segments, segments.size()));
  if (dir.fd < 0) ReportError(entry_name, "", volume_name_, kErrCreateFile);
}

bool TUnBase::OpenOutput() {
  entry_written_ = 0;
  entry_crc_ = 0;
  entry_status_ = 0;
  // -1 means that the entry has no record yet. SkipEntry relies on this to add one exactly when it
  // is missing.
  record_index_ = -1;
  entry_open_ = false;
  switch (output_mode_) {
    case kOutputMemory: {
      TDecompEntry record;
      record.name = entry_name_;
      record.size = 0;
      record.declared_size = entry_size_;
      record.offset = target_stream_->Position();
      // Added before the first byte is written, so an entry that fails midway still has a record
      // to carry its status.
      record_index_ = target_stream_->AddEntry(std::move(record));
      break;
    }
    case kOutputStream:
      break;
    default: {
      int fd = OpenEntryFile();
      if (fd < 0) {
        entry_status_ = -fd;
        return false;
      }
      file_out_ = std::make_unique<THandleStream32>(fd, true);
      break;
    }
  }
  entry_open_ = true;
  return true;
}

// Serves entries refused before OpenOutput, such as one with a wrong password, as well as opened
// ones. In memory mode the entry ends with a record either way, marked as not extracted and of
// size 0.
void TUnBase::SkipEntry(int status) {
  if (output_mode_ == kOutputMemory && record_index_ < 0) {
    TDecompEntry record;
    record.name = entry_name_;
    record.declared_size = entry_size_;
    record.offset = target_stream_->Position();
    record_index_ = target_stream_->AddEntry(std::move(record));
  }
  if (output_mode_ == kOutputMemory) {
    TDecompEntry& r = target_stream_->Entry(record_index_);
    r.status = status;
    r.extracted = false;
    r.size = 0;
  }
  file_out_.reset();
  entry_open_ = false;
  record_index_ = -1;
}

bool TUnBase::WriteOutput(std::span<const uint8_t> data) {
  if (!entry_open_ || RunAborted() || entry_status_ != 0) return false;
  if (data.empty()) return true;
  const int64_t total = entry_written_ + int64_t(data.size());
  const int64_t packed = entry_packed_size_ > 0 ? entry_packed_size_ : 1;
  // Checked before the write, so the block that would pass the limit is not written. With the
  // defaults, 100,000 packed bytes may reach 64 MiB freely, and the entry stops once the total
  // reaches 100,100,000, where the whole-number ratio is 1001. A packed size of 0 counts as 1 to
  // avoid dividing by zero.
  if (total > max_entry_size_ ||
      (total > ratio_check_from_ && total / packed > max_ratio_)) {
    // Ends only this entry; the run goes on with the next one, unlike after a failed write.
    entry_status_ = kErrMaxFileSize;
    ReportError(entry_name_, "", volume_name_, kErrMaxFileSize);
    return false;
  }
  auto fail = [&](int code) {
    entry_status_ = code;
    AbortRun();
    // A full disk spoils the run; a failed write, the entry.
    if (code == kErrDiskFull)
      files_processed_ = 0;
    else if (files_processed_ > 0)
      --files_processed_;
    if (output_mode_ == kOutputMemory && record_index_ >= 0) {
      TDecompEntry& r = target_stream_->Entry(record_index_);
      r.size = entry_written_;
      r.status = code;
      r.crc = entry_crc_;
    }
    // Comes last, when the counters and the record already hold their final values.
    RaiseError(archive_file_, current_file_name_, "0", code);
    return false;
  };
  switch (output_mode_) {
    case kOutputMemory:
      try {
        target_stream_->WriteBuffer(data);
      } catch (const EStreamError&) {
        return fail(kErrMemStreamGrow);
      }
      break;
    case kOutputStream:
    default: {
      TStream32* out = output_mode_ == kOutputStream
                           ? caller_stream_
                           : static_cast<TStream32*>(file_out_.get());
      // A short write need not set errno, and an ENOSPC left from an earlier call would then pass
      // for a full disk.
      errno = 0;
      if (out->Write(data) != int64_t(data.size()))
        return fail(errno == ENOSPC ? kErrDiskFull : kErrWriteFile);
      break;
    }
  }
  // Advanced only after the write succeeded, so after a failure the CRC and the size leave out the
  // block that failed.
  entry_crc_ = Crc32Zip(entry_crc_, data);
  entry_written_ = total;
  bytes_to_go_ -= int64_t(data.size());
  return true;
}

// Applies the same limits as WriteOutput but stays silent. An empty result sends the caller to the
// block-wise path, so the entry's counters are untouched until CommitOutput.
std::span<uint8_t> TUnBase::ReserveOutput(int64_t count) {
  if (output_mode_ != kOutputMemory || !entry_open_ || RunAborted() ||
      entry_status_ != 0 || count <= 0)
    return {};
  const int64_t total = entry_written_ + count;
  const int64_t packed = entry_packed_size_ > 0 ? entry_packed_size_ : 1;
  if (total > max_entry_size_ ||
      (total > ratio_check_from_ && total / packed > max_ratio_))
    return {};  // the block-wise path reports the limit
  const int64_t at = target_stream_->Position();
  size_before_reserve_ = target_stream_->Size();
  try {
    // Not cleared: the caller overwrites the room, and CommitOutput cuts the
    // stream back to what was written.
    if (at + count > size_before_reserve_) {
      target_stream_->SetSizeForOverwrite(at + count);
      // A gap before the room (the host sought past the end) reads as zeros.
      if (at > size_before_reserve_)
        std::memset(target_stream_->Memory() + size_before_reserve_, 0,
                    size_t(at - size_before_reserve_));
    }
  } catch (const EStreamError&) {
    return {};
  }
  target_stream_->SetPosition(at);
  // Also marks that a reservation is open: CommitOutput and ReservedOutputIntact treat -1 as none.
  reserved_at_ = at;
  reserved_memory_ = target_stream_->Memory();
  reserved_count_ = count;
  return {target_stream_->Memory() + at, size_t(count)};
}

// Growing the stream can move its memory and cutting it can take the room away; either leaves the
// caller's span pointing at bytes it must not write.
bool TUnBase::ReservedOutputIntact() {
  return reserved_at_ >= 0 && target_stream_->Memory() == reserved_memory_ &&
         target_stream_->Size() >= reserved_at_ + reserved_count_;
}

// Closes the reservation, so a second call does nothing. With 500 bytes held, the position at 500
// and 200 reserved, the stream has grown to 700: a count of 200 keeps 700, a count of 0 cuts it
// back to 500 and puts the position at 500 again.
void TUnBase::CommitOutput(int64_t count, uint32_t crc) {
  if (reserved_at_ < 0) return;
  const int64_t at = reserved_at_;
  reserved_at_ = -1;
  if (count > 0) entry_crc_ = crc;
  entry_written_ += count;
  bytes_to_go_ -= count;
  // The former size is the lower bound, so bytes that lay behind the room before the reservation
  // are not cut off.
  const int64_t end = std::max(size_before_reserve_, at + count);
  if (target_stream_->Size() > end) target_stream_->SetSizeForOverwrite(end);
  target_stream_->SetPosition(at + count);
}

// The first status that is set wins: the decoder's, then the one kept by WriteOutput, then a
// cancelled run. Only an entry that comes through all three has its CRC and then its size
// compared.
void TUnBase::FinishEntry(int status, bool decoded, uint32_t stored_crc,
                          uint32_t dos_date_time, uint32_t attributes,
                          uint16_t version_made_by) {
  if (status == 0) status = entry_status_;
  if (status == 0 && cancel_) status = kErrUserCanceled;
  if (status == 0 && decoded) {
    const bool passed = entry_crc_ == stored_crc;
    const std::string& label =
        output_mode_ == kOutputFile ? current_file_name_ : entry_name_;
    // `passed` speaks for the CRC alone; the size is compared afterwards.
    if (OnEnd) OnEnd(this, label, passed);
    if (!passed) {
      // With OnEnd assigned the host has just been told of the failed check, so the error is noted
      // instead of reported.
      status = kErrCrc;
      if (OnEnd)
        NoteError(label, "", volume_name_, kErrCrc);
      else
        ReportError(label, "", volume_name_, kErrCrc);
    } else if (entry_written_ != entry_size_) {
      // The data checks out but does not fill the size the archive states.
      status = kErrDecompression;
      ReportError(label, "", volume_name_, kErrDecompression);
    }
  }
  if (output_mode_ == kOutputMemory && record_index_ >= 0) {
    TDecompEntry& r = target_stream_->Entry(record_index_);
    r.size = entry_written_;
    r.crc = entry_crc_;
    r.status = status;
    // Says that decoding was carried out, not that the data was right: an entry with a wrong CRC
    // has this set along with its error status.
    r.extracted = decoded;
  }
  if (file_out_) {
    const int fd = file_out_->Handle();
    uint32_t when =
        date_attribute_ == daMaxFileDate ? newest_date_ : dos_date_time;
    struct timespec times[2];
    if (date_attribute_ == daSysDate) {
      times[0].tv_nsec = times[1].tv_nsec = UTIME_NOW;
    } else {
      times[0].tv_sec = times[1].tv_sec = DosToUnixTime(when);
      times[0].tv_nsec = times[1].tv_nsec = 0;
    }
    // Done after the entry's last write, since a later one would move the modification time again.
    futimens(fd, times);
    if (restore_file_attr_) {
      const uint32_t unix_mode = attributes >> 16;
      // A high byte of 3 means that the entry was made on Unix, with the file mode in the upper 16
      // attribute bits: 0x81A40000 gives 0100644, of which 0644 is applied. The mask drops the
      // set-user and set-group bits. A mode without permission bits falls through to the read-only
      // attribute.
      if ((version_made_by >> 8) == 3 && (unix_mode & 0777) != 0)
        fchmod(fd, mode_t(unix_mode & 0777));
      else if (attributes & kAttrReadOnly)
        fchmod(fd, 0444);
    }
    // Has to follow the calls above, which work on this stream's descriptor.
    file_out_.reset();
  }
  if (output_mode_ != kOutputFile) current_file_name_ = entry_name_;
  entry_open_ = false;
  record_index_ = -1;
}

}  // namespace qs
