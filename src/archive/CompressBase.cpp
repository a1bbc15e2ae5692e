/*
 * Holds the groundwork for building an archive: settings, path and name rules, the scan for source
 * files and the frame of a run. Compress resets the counters through PrepareCompress, notes
 * whether the archive is new and hands over to UpdateArchive. ScanFiles turns the file_spec_ lines
 * into a list of files, passing each path through StoredName for its name inside the archive.
 * Names are compared without regard to ASCII case or slash direction throughout. The cancel_ flag
 * is shared by the run, the scan and the write check, and setting an archive name clears it.
 */
#include "archive/CompressBase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <unordered_set>

#include "platform/core/Files.h"
#include "platform/core/Trash.h"

namespace qs {

namespace {

// Doubles the buffer while getcwd reports it as too small, so deep folders are not cut. Any other
// error yields the root, which keeps the result absolute.
std::string CurrentDir() {
  std::string buf(4096, '\0');
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return "/";
    buf.resize(buf.size() * 2);
  }
  // Drops the unused tail; without this the string would carry NUL bytes into each path joined to
  // it.
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

// An absolute, normalised form of a path given by the host.
std::string AbsolutePath(std::string_view path) {
  std::string p = ToPlatformSlashes(path);
  if (p.empty() || p[0] != '/') p = CurrentDir() + "/" + p;
  return NormalizePath(p);
}

std::string DirWithSlash(std::string_view path) {
  return AppendBackslash(ZipFileDir(path));
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// Folds ASCII letters only and ignores the locale, so bytes of multibyte characters pass unchanged
// and the result is the same on each system.
char FoldChar(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

}  // namespace

// Resolves the path as text, without looking at links. /a/./b/../c/ becomes /a/c/: the closing
// slash is kept because it marks a folder. An empty path stays empty.
std::string NormalizePath(std::string_view path) {
  const bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    std::string_view part = path.substr(pos, next - pos);
    if (part == "..") {
      // A relative path keeps its leading ".." steps, since what they climb out of is unknown; the
      // test on the last part stops ../.. from cancelling itself. In an absolute path, a ".." at
      // the root is dropped.
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = next + 1;
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  if (!path.empty() && path.back() == '/' && !parts.empty()) out += '/';
  return out;
}

// Unlike NormalizePath, this drops ".." without removing the part before it: /a/../b gives a/b.
// The result never starts or ends with a slash, and it is empty when no real part remains.
std::string SafeStoredName(std::string_view name) {
  std::string n = ToZipSlashes(name);
  std::string out;
  size_t pos = 0;
  while (pos <= n.size()) {
    size_t next = n.find('/', pos);
    if (next == std::string::npos) next = n.size();
    std::string_view part = std::string_view(n).substr(pos, next - pos);
    if (!part.empty() && part != "." && part != "..") {
      if (!out.empty()) out += '/';
      out += part;
    }
    pos = next + 1;
  }
  return out;
}

bool SameEntryName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] == '\\' ? '/' : a[i];
    char y = b[i] == '\\' ? '/' : b[i];
    if (FoldChar(x) != FoldChar(y)) return false;
  }
  return true;
}

// Gives equal keys for exactly the names SameEntryName calls equal, for use in hashed sets. A
// change to the folding in one must be made in the other.
std::string EntryNameKey(std::string_view name) {
  std::string k(name);
  for (char& c : k) c = FoldChar(c == '\\' ? '/' : c);
  return k;
}

// The entries carry their dot, because StoresByType compares them with an extension that includes
// it. Their case does not matter.
TCustomCClass::TCustomCClass() {
  store_files_of_type_ = {".ACE", ".ARC", ".ARJ", ".BH",  ".CAB", ".ENC",
                          ".GZ",  ".HA",  ".JAR", ".LHA", ".LZH", ".PAK",
                          ".PK3", ".PK_", ".RAR", ".TAR", ".TGZ", ".UUE",
                          ".UU",  ".WAR", ".XXE", ".Z",   ".ZIP", ".ZOO"};
}

void TCustomCClass::SetArchiveFile(const std::string& name) {
  std::string n = ToPlatformSlashes(name);
  // A dot anywhere in the file name counts as an extension, so book gets the default one and
  // book.v2 does not. An empty name stays empty, which Compress takes as nothing to do.
  if (!n.empty() && ZipFileName(n).find('.') == std::string_view::npos)
    n += default_ext_;
  cancel_ = false;
  TZipCommon::SetArchiveFile(n);
}

void TCustomCClass::SetCompressMethod(TCompressMethod m) {
  // The range test comes first because it keeps the shift inside the 16 method bits. An
  // unsupported method is ignored and the earlier choice stays.
  if (m < 16 && (supported_methods_ & (1u << m))) compress_method_ = m;
}

void TCustomCClass::SetDefaultExt(const std::string& ext) {
  // The old extension is saved before it is overwritten, as it decides below whether the archive
  // name follows the change.
  const std::string old = default_ext_;
  std::string e = ext;
  if (e.empty() || e == ".") {
    e = own_default_ext_;
  } else {
    if (e[0] != '.') e = "." + e;
    // The limit of four characters includes the dot, so jpeg ends up as .jpe.
    e = e.substr(0, 4);
    for (char& c : e) c = char(std::tolower(uint8_t(c)));
  }
  default_ext_ = e;
  if (archive_file_.empty()) return;
  std::string_view file = ZipFileName(archive_file_);
  size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) {
    archive_file_ += e;
  } else if (SameEntryName(file.substr(dot), old)) {
    archive_file_ =
        archive_file_.substr(0, archive_file_.size() - (file.size() - dot)) + e;
  }
}

// The folder is tested on each call, so one removed since it was set is replaced by the system's.
std::string TCustomCClass::TempDir() {
  if (temp_dir_.empty() || !IsDirectory(temp_dir_)) temp_dir_ = SystemTempDir();
  return temp_dir_;
}

void TCustomCClass::SetTempDir(const std::string& dir) {
  std::string d =
      dir.empty() ? std::string() : AppendBackslash(ToPlatformSlashes(dir));
  if (!d.empty() && !IsDirectory(d)) {
    // The host decides; without an answer the folder is not created.
    bool create = OnAskCreateTempDir && OnAskCreateTempDir(this, d);
    if (!create || !ForceDirectories(d)) d.clear();
  }
  // Catches a refused or failed creation as well as an empty argument, so the system folder is
  // used in each of these cases.
  if (d.empty() || !IsDirectory(d)) d = SystemTempDir();
  temp_dir_ = d;
}

// Finds the deepest folder shared by the folders of all non-empty lines, or an empty string when
// there are none.
std::string TCustomCClass::MakeDefaultDir() const {
  std::string common;
  bool first = true;
  for (const std::string& line : file_spec_) {
    if (line.empty()) continue;
    std::string dir = DirWithSlash(AbsolutePath(line));
    if (first) {
      common = dir;
      first = false;
      continue;
    }
    size_t n = 0;
    while (n < common.size() && n < dir.size() && common[n] == dir[n]) ++n;
    // The common text may stop in the middle of a name, so it is cut back to a whole folder:
    // /a/book1/ and /a/book2/ share /a/book, which becomes /a/.
    common = DirWithSlash(common.substr(0, n));
  }
  return common;
}

std::string TCustomCClass::StoredName(const std::string& full_name,
                                      const std::string& root_dir) const {
  std::string name;
  // The closing slash makes the prefix tests below match whole folders, so /a/doc does not match
  // /a/docs/x.
  const std::string root = AppendBackslash(root_dir);
  switch (stored_dir_names_) {
    case sdNone:
      name = std::string(ZipFileName(full_name));
      break;
    case sdAbsolute:
    case sdAbsoluteNoDrv:
    case sdAbsoluteNoRoot:
      // The full path, never with its leading "/".
      name = full_name;
      break;
    case sdRelative:
      name = StartsWith(full_name, root) ? full_name.substr(root.size())
                                         : full_name;
      break;
    case sdRelativeStoreStart: {
      // Measures from the parent of the root, which keeps the starting folder in the name: with
      // root /u/docs/, the file /u/docs/a.txt is stored as docs/a.txt.
      std::string parent = DirWithSlash(RemoveBackslash(root));
      name = StartsWith(full_name, parent) ? full_name.substr(parent.size())
                                           : full_name;
      break;
    }
    case sdExplorer_Auto:
    case sdExplorer_UserDefineDefaultDir: {
      const std::string dd = default_dir_.empty()
                                 ? std::string()
                                 : AppendBackslash(AbsolutePath(default_dir_));
      if (!dd.empty() && dd == root)
        name = StartsWith(full_name, root) ? full_name.substr(root.size())
                                           : full_name;
      else if (!dd.empty() && StartsWith(full_name, dd))
        name = full_name.substr(dd.size());
      else
        name = full_name;
      break;
    }
  }
  // Each mode passes through here, so even a full path that matched no prefix loses its leading
  // slash.
  return SafeStoredName(name);
}

bool TCustomCClass::StoresByType(std::string_view stored_name) const {
  std::string_view file = ZipFileName(stored_name);
  // Only the last extension counts: x.tar.gz is looked up as .gz. A name without a dot never
  // matches.
  size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view ext = file.substr(dot);
  for (const std::string& t : store_files_of_type_)
    if (SameEntryName(ext, t)) return true;
  return false;
}

// Bits are only added, never cleared, so the caller passes flags in which bits 1 and 2 are still
// zero.
uint16_t TCustomCClass::DeflateFlags(uint16_t flags) const {
  switch (deflate_type_) {
    case dtDeflateS:
      return flags | 6;
    case dtDeflateF:
      return flags | 4;
    case dtDeflateX:
      return flags | 2;
    default:
      return flags;
  }
}

bool TCustomCClass::DeleteSourceFile(const std::string& name,
                                     TDeleteOptions mode) {
  if (mode == doFinal) return unlink(name.c_str()) == 0;
  struct stat st;
  // lstat looks at the link itself, so a link whose target is gone can still be moved to the
  // trash.
  if (lstat(name.c_str(), &st) != 0) return false;
  std::string paths[] = {name};
  return MoveToTrash(paths).Ok();
}

bool TCustomCClass::PrepareCompress() {
  ResetRunState();
  succeeded_ = false;
  files_found_ = files_changed_ = files_deleted_ = files_failed_ = 0;
  if (!file_spec_.empty()) {
    if (switch_ == swDelete) {
      // Deleting takes no names from a common folder, so one left from an earlier run is cleared.
      default_dir_.clear();
    } else if (stored_dir_names_ == sdExplorer_Auto) {
      // Computed anew for each run, because the lines may have changed since the last one.
      // StoredName reads the result, so this has to happen before files are scanned.
      default_dir_ = MakeDefaultDir();
    } else if (stored_dir_names_ == sdExplorer_UserDefineDefaultDir &&
               default_dir_.empty()) {
      ReportError("", "DefaultDir", volume_name_, kErrPropertyNotAssigned);
      return false;
    }
  }
  return true;
}

int TCustomCClass::Compress() {
  if (!PrepareCompress()) return 0;
  if (archive_file_.empty() || cancel_) return 0;
  // Decided on the final name (with its default extension), now.
  struct stat st;
  is_new_archive_ = stat(archive_file_.c_str(), &st) != 0;
  UpdateArchive();
  // The sum is returned when the run succeeded or at least one file failed; a run that ended with
  // neither reports 0, whatever was counted.
  return succeeded_ || files_failed_ ? files_changed_ + files_deleted_ : 0;
}

// An archive that cannot be written is a question for the host. With no handler assigned an error
// is reported and the answer is no.
bool TCustomCClass::CheckWriteable(const std::string& name) {
  if (cancel_) return false;
  if (access(name.c_str(), W_OK) == 0) return true;
  if (OnNonWriteableArchive) {
    bool write = false;
    OnNonWriteableArchive(this, name, write);
    if (!write) return false;
    struct stat st;
    if (stat(name.c_str(), &st) == 0)
      chmod(name.c_str(), (st.st_mode & 07777) | S_IWUSR);
    return true;
  }
  ReportError(name, "OnNonWriteableArchive", volume_name_,
              kErrEventNotAssigned);
  return false;
}

std::vector<TFoundFile> TCustomCClass::ScanFiles() {
  std::vector<TFoundFile> found;
  std::string archive_real;
  // realpath allocates its result, hence the free. It gives nothing for an archive that does not
  // exist yet; archive_real then stays empty and matches no file.
  if (char* r = realpath(archive_file_.c_str(), nullptr)) {
    archive_real = r;
    free(r);
  }
  const std::string archive_abs = AbsolutePath(archive_file_);
  int64_t total = 0;
  // Shared by all lines, unlike the scan object, which is made afresh for each one.
  std::unordered_set<std::string> seen;  // stored names, ASCII upper-cased
  for (const std::string& file_mask : file_spec_) {
    if (file_mask.empty() || cancel_) continue;
    const std::string line = AbsolutePath(file_mask);
    const std::string root = DirWithSlash(line);
    TztvFileScan scan;
    scan.FileSpec = {line};
    scan.RecurseDirs = recurse_dirs_;
    scan.IncludeHiddenDirs = include_hidden_dirs_;
    // Folders are asked for only when empty ones are to be stored; otherwise the scan would offer
    // entries that the hook has to reject.
    scan.Attributes =
        attributes_ | (store_empty_sub_dirs_ ? AttrBit(fsDirectory) : 0);
    scan.AttributesEx = attributes_ex_;
    scan.SetCancelPtr(&cancel_);
    scan.OnProcessMessages = OnProcessMessages;
    if (OnRecurseDir)
      scan.OnRecurseDir = [this](const std::string& d) {
        OnRecurseDir(this, d);
      };
    if (OnFileScanStatus)
      scan.OnScanFile = [this](const std::string& f, int n, int64_t s) {
        OnFileScanStatus(this, f, n, s);
      };
    // Decides on each match, returning true only for a file added to the list. The duplicate test
    // comes after the exclusions, so an excluded file does not claim its stored name and block a
    // later one.
    scan.FileHook = [&](const TFileObject& f) {
      TFoundFile file;
      file.is_directory = (f.attr & kAttrDirectory) != 0;
      if (file.is_directory) {
        if (!store_empty_sub_dirs_ || !DirTreeHoldsNoFiles(f.dir)) return false;
        file.path = RemoveBackslash(f.dir);
      } else {
        file.path = f.dir + f.name;
        // Keeps the archive from being packed into itself, whether it is met under the path given
        // or under the one its links resolve to.
        if (file.path == archive_abs || file.path == archive_real) return false;
      }
      if (!file.is_directory && ExcludedByExtension(file.path)) {
        if (OnExcludeFile) OnExcludeFile(this, file.path);
        return false;
      }
      file.stored_name = StoredName(file.path, root);
      if (file.stored_name.empty()) return false;
      for (const std::string& ex : exclude_spec_) {
        if (ex.empty()) continue;
        std::string mask = ToZipSlashes(ex);
        std::string subject =
            ZipFileDir(mask).empty()
                ? std::string(ZipFileName(file.stored_name))
                : file.stored_name;
        if (TInternalMask::MatchMask(subject, mask)) {
          if (OnExcludeFile) OnExcludeFile(this, file.path);
          return false;
        }
      }
      // Overlapping lines find a file more than once; it is stored once.
      if (!seen.insert(EntryNameKey(file.stored_name)).second) return false;
      file.size = f.size;
      file.attr = f.attr;
      file.dos_date_time = f.dos_date_time;
      total += f.size;
      found.push_back(std::move(file));
      return true;
    };
    scan.Execute();
  }
  // Both start from the total size of the accepted files; rejected and duplicate ones were never
  // added, so they do not count as work to do.
  archive_total_ = total;
  bytes_to_go_ = total;
  files_found_ = int(found.size());
  return found;
}

}  // namespace qs
