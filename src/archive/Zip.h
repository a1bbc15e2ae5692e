// The zip writer (TZipBase, published as TZip) and the jar writer (TJar):
// one Compress call adds, refreshes, moves or deletes entries of an archive
// through a single pass that copies the untouched entries unchanged and
// replaces the archive atomically at the end.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "archive/CompressBase.h"
#include "archive/ZipUpdate.h"

namespace qs {

class TZipBase : public TCompBase {
 public:
  TZipBase();

  void SetArchiveFile(const std::string& name) override;
  // Ignores the value: a zip writer's archive type is its own.
  void SetArcType(TArcType) override;

  // New entries get enciphered local and central headers and names, and
  // the archive a header-key block that checks Password. (A Password also
  // enciphers the entries' data with the traditional zip cipher.) Archives
  // written so are read only by this engine.
  bool EncryptHeaders() const { return encrypt_headers_; }
  void SetEncryptHeaders(bool on) { encrypt_headers_ = on; }
  // A new archive written to a removable drive while OnInsertDisk is
  // assigned is spread over as many disks as it needs, each labelled
  // "PKBACK# 001", "PKBACK# 002" ... where the medium can be labelled; on
  // the first disk this many bytes are left free.
  int LeaveSpaceOnFirstDisk() const { return leave_space_on_first_disk_; }
  void SetLeaveSpaceOnFirstDisk(int n) { leave_space_on_first_disk_ = n; }

  // Whether the old entry `name` is one that a swDelete run removes: a
  // FileSpec line without wildcards names an entry exactly (ASCII case
  // folded), never an entry of the same name in another folder; a line
  // with wildcards is a mask (against the file-name part in every folder
  // when RecurseDirs and the mask names no folder).
  bool SelectedForDelete(const std::string& name) const;

  // The result of the last commit (entries added, dropped, failed).
  const TZipCommitResult& LastCommit() const { return last_commit_; }

  std::function<void(TZipCommon*, int offset, int file_num)> OnRead;
  // Asked when the host declined (OnReplaceFile) to replace an entry by a
  // found file of the same name: `rename` with a new name in
  // `new_file_name` moves the old entry aside under that name, so both are
  // kept; otherwise the old entry stays and the file is not added.
  // `new_file_name` keeps the host's last answer from question to question.
  std::function<void(TZipCommon*, const std::string& file_name,
                     std::string& new_file_name, bool& rename)>
      OnRenameDupeFile;
  // Fired when the new archive is written, before it replaces the old one;
  // setting `cancel` discards it.
  std::function<void(TZipCommon*, const std::string& archive,
                     const std::string& temp_file_name, bool& cancel)>
      OnTmpFileMoveBegin;
  std::function<void(TZipCommon*)> OnTmpFileMoveEnd;

  // Test seams handed to the update (see TZipUpdate).
  TZipUpdate::TOutputSeam OutputSeam;
  std::function<int(std::string_view step)> FaultSeam;

 protected:
  void UpdateArchive() override;
  virtual TArcType OwnArcType() const { return atZip; }

 private:
  // The folder in which an archive to be spanned is built first.
  struct TSpanStaging {
    std::string folder, path;
    bool Make(const std::string& temp_dir, const std::string& archive);
    ~TSpanStaging();
  };
  // Whether this run writes a set spanned over removable disks.
  bool SpansDisks();
  void ReadEntries();
  // The list run over the local headers of an archive without a usable
  // central directory; false when they list nothing.
  bool ReadEntriesSequentially();
  // The host's new stored name for a new entry (OnRenameFile): true when
  // `name` was changed.
  bool AskRename(const TZipUpdate& update, std::string& name);
  // The host's new name for old entry `index` that a found file would
  // replace (OnRenameDupeFile): true when the entry was renamed.
  bool AskRenameDupe(TZipUpdate& update, int index,
                     const std::set<std::string>& found_keys);
  void StartRun();
  void EndRun();

  // An update run in stages, in this order (Zip.cpp); a stage that
  // answers false has ended the run.
  struct TUpdateRun;
  bool CheckUpdatable();
  bool OpenUpdate(TZipUpdate& update, TSpanStaging& staging);
  void SelectDeleted(TZipUpdate& update, TUpdateRun& run);
  bool SelectFoundFiles(TZipUpdate& update);
  bool ChangesAnything(const TZipUpdate& update) const;
  void WatchEntries(TZipUpdate& update, TUpdateRun& run);
  bool CommitUpdate(TZipUpdate& update, const TSpanStaging& staging);
  void ReportAfterCommit(const TUpdateRun& run);

  bool encrypt_headers_ = false;
  int leave_space_on_first_disk_ = 0;
  std::string new_file_name_;
  TZipCommitResult last_commit_;
};

class TZip : public TZipBase {};

class TJar : public TZip {
 public:
  TJar();

 protected:
  TArcType OwnArcType() const override { return atJar; }
};

}  // namespace qs
