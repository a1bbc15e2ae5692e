/*
 * Carries out one run of the zip writer by queuing changes in a TZipUpdate and committing them in
 * one go. UpdateArchive drives the stages: check the archive, open it, mark entries to drop or
 * files to add, install the callbacks, commit, then report to the host. OpenUpdate and
 * CommitUpdate close the run themselves before they fail, while UpdateArchive closes it when
 * SelectFoundFiles gives up. TUpdateRun carries names from selection and commit to the final
 * reports. A swRead run branches off first, changes nothing and can fall back to the extractor's
 * listing.
 */
#include "archive/Zip.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "archive/DiskSpanObj.h"
#include "archive/DiskSpannObj.h"
#include "archive/UnZip.h"

namespace qs {

namespace {

bool IsWild(std::string_view s) {
  return s.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

TZipBase::TZipBase() {
  default_ext_ = own_default_ext_ = ".ZIP";
  arc_type_ = atZip;
}

// Replaces what the TZipBase constructor has just set. The type is assigned directly because a
// virtual OwnArcType call made in the base constructor would still answer atZip for a jar.
TJar::TJar() {
  default_ext_ = own_default_ext_ = ".JAR";
  arc_type_ = atJar;
}

// The type is put back after the base call, so whatever type that call leaves does not stick to
// the writer.
void TZipBase::SetArchiveFile(const std::string& name) {
  TCompBase::SetArchiveFile(name);
  arc_type_ = OwnArcType();
}

void TZipBase::SetArcType(TArcType) { arc_type_ = OwnArcType(); }

bool TZipBase::SelectedForDelete(const std::string& name) const {
  for (const std::string& line : file_spec_) {
    if (line.empty()) continue;
    const std::string mask = ToZipSlashes(line);
    if (!IsWild(mask)) {
      if (SameEntryName(name, mask)) return true;
      continue;
    }
    const bool mask_has_dir = !ZipFileDir(mask).empty();
    if (mask_has_dir) {
      if (TInternalMask::MatchMask(name, mask)) return true;
    } else if (recurse_dirs_) {
      if (TInternalMask::MatchMask(std::string(ZipFileName(name)), mask))
        return true;
    } else if (ZipFileDir(name).empty() &&
               TInternalMask::MatchMask(name, mask)) {
      return true;
    }
  }
  return false;
}

bool TZipBase::SpansDisks() {
  if (!is_new_archive_ || !OnInsertDisk) return false;
  TDriveInfo info;
  return disk_manager_.Volumes().ReadInfo(VolumeFolder(archive_file_), info) &&
         info.drive_type == kDriveRemovable;
}

bool TZipBase::TSpanStaging::Make(const std::string& temp_dir,
                                  const std::string& archive) {
  // mkdtemp writes the final name over the X characters, so it needs a writable buffer. The folder
  // member is set only on success, which is how the destructor knows whether there is something to
  // remove.
  std::string pattern = JoinPath(RemoveBackslash(temp_dir), "zodXXXXXX");
  if (!mkdtemp(pattern.data())) return false;
  folder = pattern;
  path = JoinPath(folder, ZipFileName(archive));
  return true;
}

// rmdir removes only an empty folder, so the archive file has to go first.
TZipBase::TSpanStaging::~TSpanStaging() {
  if (folder.empty()) return;
  unlink(path.c_str());
  rmdir(folder.c_str());
}

// Only the file part of the answer counts and the entry keeps its folder: for "a/b.txt", the
// answer "x/c.txt" gives "a/c.txt". An empty answer or the unchanged name ends the questions. The
// caller must have checked that OnRenameFile is assigned.
bool TZipBase::AskRename(const TZipUpdate& update, std::string& name) {
  std::string answer, last;
  for (;;) {
    OnRenameFile(this, name, answer);
    const std::string file(ZipFileName(ToZipSlashes(answer)));
    if (file.empty()) return false;
    const std::string candidate = std::string(ZipFileDir(name)) + file;
    if (SameEntryName(candidate, name)) return false;
    if (!update.HasName(candidate)) {
      name = candidate;
      return true;
    }
    // A host that keeps answering with a taken name is not asked forever.
    if (candidate == last) return false;
    last = candidate;
  }
}

bool TZipBase::AskRenameDupe(TZipUpdate& update, int index,
                             const std::set<std::string>& found_keys) {
  if (!OnRenameDupeFile) return false;
  const TZipOldEntry& old = update.Entries()[size_t(index)];
  const std::string list_name = old.new_name.empty() ? old.name : old.new_name;
  std::string last;
  for (;;) {
    // Each question starts again from the entry's present name, so a refused answer is not carried
    // over as the name to be replaced.
    std::string stored = list_name;
    bool rename = true;
    OnRenameDupeFile(this, stored, new_file_name_, rename);
    if (!rename) return false;
    // If the host agrees to rename but gives no file name, stored still equals list_name and the
    // next test ends with false.
    if (!ZipFileName(ToZipSlashes(new_file_name_)).empty())
      stored = SafeStoredName(new_file_name_);
    if (SameEntryName(stored, list_name)) return false;
    // The new name must also differ from the files found in this run, because those later in the
    // list are not yet in the update and would clash when added.
    if (!update.HasName(stored) && !found_keys.count(EntryNameKey(stored)))
      return update.RenameEntry(index, stored);
    if (stored == last) return false;
    last = stored;
  }
}

void TZipBase::StartRun() {
  if (OnElapsedTime) timer_.Start();
  if (OnActivate) OnActivate(this);
}

void TZipBase::EndRun() {
  if (OnDeactivate) OnDeactivate(this);
  if (OnElapsedTime) {
    timer_.Stop();
    OnElapsedTime(this, timer_.Elapsed());
  }
}

// Runs without StartRun and EndRun, so a listing fires neither OnActivate nor OnDeactivate.
void TZipBase::ReadEntries() {
  files_processed_ = 0;
  if (is_new_archive_) return;
  if (!OnRead) {
    ReportError("", "OnRead", archive_file_, kErrEventNotAssigned);
    return;
  }
  TZipUpdate update(*this);
  if (!update.Open(archive_file_)) {
    // Without a usable central directory the entries are read from their
    // local headers, as the extractor reads them.
    if (update.Error() != kErrHeaderNotFound || !ReadEntriesSequentially())
      ReportError(current_file_name_, "", archive_file_, update.Error());
    return;
  }
  for (const TZipOldEntry& e : update.Entries()) {
    if (cancel_) break;
    current_file_name_ = e.name;
    ++files_processed_;
    OnRead(this, int(e.local_offset), files_processed_);
  }
  succeeded_ = true;
}

bool TZipBase::ReadEntriesSequentially() {
  TUnZip reader;
  reader.SetTranslateOemChar(TranslateOemChar());
  if (OnCorruptZipHeader)
    reader.OnCorruptZipHeader = [this](TZipCommon*, THeaderTypeState state,
                                       bool& cancel) {
      OnCorruptZipHeader(this, state, cancel);
    };
  reader.SetArchiveFile(archive_file_);
  std::vector<TZipEntryInfo> entries;
  // Sequential depends on the detection made for the archive file, so it can be asked only once
  // that file is set.
  if (!reader.Sequential()) return false;
  // Listed as far as the local headers go; the archive is told damaged.
  reader.ListEntries(entries);
  if (entries.empty()) return false;
  ReportError("", "", archive_file_, reader.Damage());
  for (const TZipEntryInfo& e : entries) {
    if (cancel_) break;
    current_file_name_ = e.name;
    ++files_processed_;
    OnRead(this, int(e.local_offset), files_processed_);
  }
  return true;
}

// What one update run keeps between its stages for the host's events.
struct TZipBase::TUpdateRun {
  std::vector<std::string> sources;  // swMove: files whose entries were written
  std::vector<std::string> deleted;  // swDelete: the entries dropped
  int index = 0;                     // new entries begun so far
};

void TZipBase::UpdateArchive() {
  last_commit_ = TZipCommitResult();
  if (switch_ == swRead) {
    ReadEntries();
    return;
  }
  if (!CheckUpdatable()) return;
  StartRun();
  // These locals must outlive the commit: the callbacks from WatchEntries hold references to
  // update and run. The staging destructor removes the temporary folder on every way out,
  // including an exception from RaiseError.
  TZipUpdate update(*this);
  TSpanStaging staging;
  if (!OpenUpdate(update, staging)) return;
  TUpdateRun run;
  if (switch_ == swDelete) {
    SelectDeleted(update, run);
  } else if (!SelectFoundFiles(update)) {
    EndRun();
    return;
  }
  // Leaving an existing archive untouched counts as success, but a new archive that would receive
  // no entries does not.
  if (!ChangesAnything(update)) {
    // Nothing to change: the archive stays as it is.
    succeeded_ = !is_new_archive_;
    EndRun();
    return;
  }
  WatchEntries(update, run);
  if (!CommitUpdate(update, staging)) return;
  ReportAfterCommit(run);
  EndRun();
}

// Called before StartRun, so a refusal here needs no EndRun.
bool TZipBase::CheckUpdatable() {
  if (is_new_archive_ && (switch_ == swDelete || switch_ == swRefresh)) {
    ReportError("", "", archive_file_, kErrNothingToDoNew);
    return false;
  }
  if (!is_new_archive_ && TDiskSpannObj::LastDiskOf(archive_file_) > 0) {
    // The volumes of a spanned set are not rewritten in place (nor is its
    // last volume alone, which would orphan the others).
    ReportError(archive_file_, "", "0", kErrUnsupportedType);
    return false;
  }
  return is_new_archive_ || CheckWriteable(archive_file_);
}

bool TZipBase::OpenUpdate(TZipUpdate& update, TSpanStaging& staging) {
  update.OutputSeam = OutputSeam;
  update.FaultSeam = FaultSeam;
  // A new archive on removable media, for a host that hands out disks, is
  // built in a temporary folder and then copied across the disks.
  if (SpansDisks() && !staging.Make(TempDir(), archive_file_)) {
    // EndRun comes before RaiseError because RaiseError throws unless the run is cancelled; the
    // return is reached only after a cancel.
    EndRun();
    RaiseError(archive_file_, "", volume_name_, kErrCreateFile);
    return false;
  }
  if (!staging.path.empty()) update.SetDestination(staging.path);
  update.SetEncryptHeaders(encrypt_headers_);
  if (!update.Open(archive_file_)) {
    EndRun();
    RaiseError(archive_file_, "", volume_name_, update.Error());
    return false;
  }
  return true;
}

// Relies on DropAt leaving the entries at their indexes, since the name is read after the drop and
// the loop goes on with the next index.
void TZipBase::SelectDeleted(TZipUpdate& update, TUpdateRun& run) {
  const auto& entries = update.Entries();
  for (int i = 0; i < int(entries.size()); ++i) {
    if (!SelectedForDelete(entries[size_t(i)].name)) continue;
    update.DropAt(i);
    run.deleted.push_back(entries[size_t(i)].name);
  }
}

// False means cancelled or no files found. True can still leave nothing queued, when each file was
// skipped, which ChangesAnything then catches.
bool TZipBase::SelectFoundFiles(TZipUpdate& update) {
  std::vector<TFoundFile> files = ScanFiles();
  if (cancel_) return false;
  if (files.empty()) {
    ReportError("", "", volume_name_, kErrNothingToDo);
    return false;
  }
  // Collected in full before the loop, so that AskRenameDupe also knows the files not yet handled.
  std::set<std::string> found_keys;
  for (const TFoundFile& f : files)
    found_keys.insert(EntryNameKey(f.stored_name));
  for (TFoundFile& f : files) {
    const int old_index = update.FindEntry(f.stored_name);
    const TZipOldEntry* old =
        old_index < 0 ? nullptr : &update.Entries()[size_t(old_index)];
    if (switch_ == swRefresh) {
      // Only entries that exist and are older than their file.
      if (!old) continue;
      // With the date in the high half, a plain integer comparison orders the stamps by time: date
      // 0x5A21 and time 0x6000 give 0x5A216000. An equal stamp counts as up to date.
      uint32_t old_date = uint32_t(old->central.date) << 16 | old->central.time;
      if (f.dos_date_time <= old_date) continue;
    } else if (old && OnReplaceFile) {
      // Preset to true, so a handler that does nothing lets the file replace the entry.
      bool replace = true;
      uint32_t old_date = uint32_t(old->central.date) << 16 | old->central.time;
      OnReplaceFile(this, old->name, f.path, ConvertDate(old_date),
                    ConvertDate(f.dos_date_time), int64_t(old->size), f.size,
                    int(old->central.external_attributes), int(f.attr),
                    replace);
      // Declined: the old entry stays, under another name when the host
      // gives one, and the file comes in only beside it.
      if (!replace && !AskRenameDupe(update, old_index, found_keys)) continue;
    }
    TZipNewEntry entry;
    entry.name = f.stored_name;
    entry.path = f.path;
    entry.is_directory = f.is_directory;
    entry.dos_date_time = date_attribute_ == daSysDate
                              ? UnixTimeToDosDateTime(int64_t(time(nullptr)))
                              : f.dos_date_time;
    entry.attr = FilterAttributes(f.attr) & ~uint32_t(kAttrHidden);
    update.AddEntry(std::move(entry));
  }
  return true;
}

// A rename needs no test of its own, because SelectFoundFiles renames an old entry only when it
// also adds the file.
bool TZipBase::ChangesAnything(const TZipUpdate& update) const {
  for (const auto& e : update.Entries())
    if (!e.keep) return true;
  return !update.NewEntries().empty();
}

void TZipBase::WatchEntries(TZipUpdate& update, TUpdateRun& run) {
  update.BeforeEntry = [this, &update, &run](TZipNewEntry& entry) {
    current_file_name_ = entry.path.empty() ? entry.name : entry.path;
    // The number advances before the host is asked, so entries it declines are counted too.
    files_processed_ = ++run.index;
    bool extract = true;
    if (OnBegin) OnBegin(this, current_file_name_, files_processed_, extract);
    if (extract && OnRenameFile) AskRename(update, entry.name);
    return extract;
  };
  update.AfterEntry = [this, &run](const TZipNewEntry& entry, bool written,
                                   uint32_t) {
    // A source is remembered for deletion only if its entry was written; skipped and failed files
    // stay on disk.
    if (written && switch_ == swMove && !entry.path.empty())
      run.sources.push_back(entry.path);
    if (written && OnEnd) OnEnd(this, current_file_name_, true);
  };
  // The host hears of the temporary file once it is whole, before it
  // replaces the archive, and may still cancel.
  update.BeforeReplace = [this](const std::string& temp_name) {
    if (!OnTmpFileMoveBegin) return true;
    bool cancel = false;
    OnTmpFileMoveBegin(this, archive_file_, temp_name, cancel);
    // SetCancel also reports the cancellation. Returning !cancel_ honours a handler that cancelled
    // the component directly instead of setting the flag.
    if (cancel) SetCancel(true);
    return !cancel_;
  };
}

bool TZipBase::CommitUpdate(TZipUpdate& update, const TSpanStaging& staging) {
  last_commit_ = update.Commit(true);
  // Set before the commit is judged, so the counts of added and failed entries are available after
  // a failure as well.
  files_changed_ = last_commit_.added;
  files_failed_ = int(last_commit_.failed.size());
  if (!last_commit_.committed) {
    EndRun();
    RaiseError(archive_file_, "", volume_name_,
               last_commit_.error ? last_commit_.error : kErrUnknown);
    return false;
  }
  // As for any replace of an archive of more than 64 KiB.
  if (OnTmpFileMoveEnd && archive_size_ >= 65537) OnTmpFileMoveEnd(this);
  files_deleted_ = last_commit_.deleted;
  succeeded_ = last_commit_.Complete();
  // The finished archive is still in the temporary folder and must now be copied to the disks. If
  // that fails, the false result makes UpdateArchive skip ReportAfterCommit, so a move keeps its
  // source files.
  if (!staging.path.empty()) {
    TDiskSpanObj span(*this, leave_space_on_first_disk_);
    if (!span.WriteSpannedArchive(staging.path)) {
      succeeded_ = false;
      EndRun();
      return false;
    }
  }
  return true;
}

void TZipBase::ReportAfterCommit(const TUpdateRun& run) {
  // Entries are reported deleted once they are gone from the archive.
  for (size_t i = 0; i < run.deleted.size() && OnDeleteFile; ++i)
    OnDeleteFile(this, run.deleted[i], int(i) + 1, int(run.deleted.size()));

  // Sources go only after the commit, and only those now in the archive.
  if (switch_ == swMove) {
    // Gives the host's message pump a turn, and so a chance to cancel, before the first source is
    // deleted.
    DoProgress(0, 0);
    int i = 0;
    for (const std::string& s : run.sources) {
      if (cancel_) break;
      // Counts failed deletions too: if the second of three fails, the host hears of 1 and 3 out
      // of 3.
      ++i;
      if (DeleteSourceFile(s, delete_options_) && OnDeleteFile)
        OnDeleteFile(this, s, i, int(run.sources.size()));
    }
  }
}

}  // namespace qs
