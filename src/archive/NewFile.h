// A new file written to take the place of another one (or to stand where
// none is yet) in one step, so that what stands under the name is always
// either the old file whole or the new one whole.
//
// The new file is written in the folder where it will stand (a symbolic
// link's target is replaced, not the link), with the mode of the file it
// replaces. Where the file system allows it the file has no name until the
// commit links it in (O_TMPFILE), so a process killed while writing leaves
// nothing behind. Elsewhere it is a temporary of the pattern prefix + six
// letters or digits, locked (flock) while it is written, which the next
// writer in that folder deletes once no writer holds its lock.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace qs {

class TNewFile {
 public:
  TNewFile() = default;
  TNewFile(TNewFile&& other) noexcept;
  TNewFile& operator=(TNewFile&& other) noexcept;
  TNewFile(const TNewFile&) = delete;
  TNewFile& operator=(const TNewFile&) = delete;
  ~TNewFile() { Discard(); }

  // Creates the file beside `target` (the file it will replace or become;
  // followed through symbolic links), named by `prefix` when it needs a
  // name. 0, or errno.
  int Create(const std::string& target, std::string_view prefix);
  bool IsOpen() const { return fd_ >= 0; }
  int Handle() const { return fd_; }
  // Where `target` really is: the file the commit replaces.
  const std::string& FinalName() const { return final_name_; }
  // A path by which this process can read the file before the commit.
  std::string ReadPath() const;
  // Writes all of `bytes` at the current position.
  bool Write(std::span<const uint8_t> bytes);
  bool Write(std::string_view bytes);
  uint64_t Size() const;
  // Flushes the data to the disk. 0, or errno.
  int Finish();

  // Puts the file at `path` (in the folder it was made in), replacing
  // whatever file is there. 0, or errno (the file is then gone and `path`
  // as it was).
  int Commit(const std::string& path);
  // Puts the file at `path` only when nothing is there (EEXIST otherwise).
  int CommitNew(const std::string& path);
  // Puts the file at `path`, and the file that stood there at `backup`
  // (replacing an older one; EISDIR when `backup` is a folder). When
  // nothing stood at `path`, as CommitNew. On failure the new file is gone,
  // `path` as it was (an older backup may be gone).
  int CommitWithBackup(const std::string& path, const std::string& backup);
  // Deletes the file (when not committed).
  void Discard();

  // Test seam: false makes Create name the file at once, as on a file
  // system without unnamed files.
  bool UseUnnamed = true;
  // Test seam: asked before each step of a commit ("fsync", "rename",
  // "dirsync"); a non-zero answer fails the step with that errno. (A failed
  // "dirsync" comes after the file is in place and fails nothing.)
  std::function<int(std::string_view step)> FaultSeam;

 private:
  int Step(std::string_view step, const std::function<int()>& action);
  // Gives the unnamed file a temporary name in its folder: 0 or errno.
  int NameIt();
  int Close();
  void SyncFolder();
  // The file is in place under its final name: nothing of it is removed
  // any more. Answers 0.
  int Committed();

  int fd_ = -1;
  bool unnamed_ = false;
  bool committed_ = false;
  std::string folder_;
  std::string prefix_;
  std::string final_name_;
  std::string temp_name_;  // the name it has before the commit, if any
  uint64_t size_ = 0;      // once closed
};

// Renames `from` to `to` only when `to` does not exist (renameat2 with
// RENAME_NOREPLACE, or a hard link and an unlink where the file system lacks
// it). errno tells why when false.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Deletes the temporaries of `prefix` in `folder` that no writer holds
// (those a killed writer left).
void RemoveStaleTemporaries(const std::string& folder, std::string_view prefix);

// Where `path` leads through symbolic links (also to a file not made yet);
// `path` itself when it is no link.
std::string FollowLinks(const std::string& path);

}  // namespace qs
