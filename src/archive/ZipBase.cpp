/*
 * Works out what kind of archive a file holds and provides the error, cancel and progress
 * reporting that runs share. Detection asks LocateTail first and, if that settles nothing, scans
 * the front of the file for a local header; its findings are reset together before each attempt.
 * Errors pass through ReportError, which records them before telling the host; RaiseError adds the
 * exception and SetCancel reports through the same path. ResetRunState clears the state of a run
 * but leaves the detection results alone.
 */
#include "archive/ZipBase.h"

#include <algorithm>
#include <vector>

#include "archive/DiskSpannObj.h"

namespace qs {

void TRegisterRazID::SetArchiveFile(const std::string& name) {
  archive_file_ = name;
  DetectArcType(false);
}

void TRegisterRazID::SetArcType(TArcType) { DetectArcType(true); }

// The results are cleared before the early returns, so an empty name or a file that cannot be
// opened leaves nothing from the previous archive. Only SetArcType distinguishes a failed open;
// SetArchiveFile gives atNA, as for no file.
void TRegisterRazID::DetectArcType(bool through_setter) {
  tail_ = TZipTail();
  header_offset_ = -1;
  archive_size_ = 0;
  detected_ = TFileStream32::TIdentity();
  if (archive_file_.empty()) {
    arc_type_ = atNA;
    return;
  }
  TFileStream32 stream(archive_file_, fmOpenRead | fmShareDenyWrite);
  if (!stream.Opened()) {
    arc_type_ = through_setter ? atFileOpenErr : atNA;
    return;
  }
  DetectArcType(stream);
}

void TRegisterRazID::DetectArcType(TFileStream32& stream) {
  tail_ = TZipTail();
  header_offset_ = -1;
  detected_ = stream.Identity();
  archive_size_ = detected_.size;
  // Stays in force when the file is too short or none of the searches below finds anything.
  arc_type_ = atUnknown;
  if (archive_size_ < 20) return;
  const int64_t found = LocateTail(stream, tail_, archive_size_);
  if ((tail_.flags & HeaderBit(htEnding)) && tail_.end.disk_number != 0) {
    // The last volume of a spanned set: its directory starts on the disk
    // the end record names, at an offset counted from that disk's start.
    const int last = tail_.end.disk_number;
    // Limits a directory disk number beyond the last volume: with last 2, a recorded 9 becomes 2.
    // If the directory is on the last volume and was located, its found position is used instead
    // of the recorded offset.
    const int cd_disk = std::min<int>(tail_.end.cd_disk, last);
    const int64_t start =
        cd_disk == last && (tail_.flags & HeaderBit(htCentral))
            ? found
            : int64_t(tail_.end.cd_offset);
    header_offset_ = TSpannedStream::Address(cd_disk, start);
    arc_type_ = SpannedType(archive_file_);
    return;
  }
  if (tail_.empty_archive || (tail_.flags & HeaderBit(htCentral))) {
    header_offset_ = found;
    arc_type_ = atZip;
    return;
  }
  // Only the local header was found. Bytes in front of it make the file an atZipExe; at offset 0
  // it is a plain zip.
  if (tail_.flags == HeaderBit(htLocal)) {
    header_offset_ = found;
    arc_type_ = found > 0 ? atZipExe : atZip;
    return;
  }
  // No end record: the first local header signature (not that of another
  // kind's marker) still marks a zip, though one without a directory.
  constexpr int64_t kBlock = 32768;
  // The 8 extra bytes let a signature that straddles two blocks, and the four bytes after it, be
  // seen whole. As i stays below kBlock, no position is tested twice.
  std::vector<uint8_t> buffer(size_t(kBlock) + 8);
  for (int64_t start = 0; start < std::min(archive_size_, 11 * kBlock);
       start += kBlock) {
    // The last block is cut to what is left: in a file of 40000 bytes the second read starts at
    // 32768 and wants 7232.
    int64_t want = std::min<int64_t>(kBlock + 8, archive_size_ - start);
    if (want < 4 ||
        !ReadAt(stream, start, std::span(buffer.data(), size_t(want))))
      break;
    for (int64_t i = 0; i + 4 <= want && i < kBlock; ++i) {
      if (GetU32(&buffer[size_t(i)]) != kLocalSig) continue;
      if (i + 8 <= want && GetU32(&buffer[size_t(i) + 4]) == 0x003D0B74)
        continue;
      header_offset_ = start + i;
      arc_type_ = header_offset_ > 0 ? atZipExe : atZip;
      return;
    }
  }
}

TArcType TRegisterRazID::SpannedType(const std::string&) { return atZipMV; }

TZipCommon::TZipCommon() = default;

TArcType TZipCommon::SpannedType(const std::string& path) {
  // Disks written as a set carry their number in their label; volume files
  // elsewhere (split archives, disks copied to files) are named by the host.
  TDriveInfo info;
  if (disk_manager_.Volumes().ReadInfo(VolumeFolder(path), info) &&
      info.drive_type == kDriveRemovable &&
      TDiskManager::IsSpanLabel(info.label))
    return atZipDS;
  return atZipMV;
}

void TZipCommon::SetCancel(bool value) {
  // Reported once, when it is set: an OnError handler that sets it again
  // while the report is under way must not start another.
  const bool was = cancel_;
  // Set before the report, so a nested call from the handler finds was true and does not report
  // again.
  cancel_ = value;
  if (value && !was)
    ReportError(current_file_name_, "", volume_name_, kErrUserCanceled);
}

void TZipCommon::NoteError(const std::string& file_name,
                           const std::string& extended_msg,
                           const std::string& volume_id, int code) {
  errors_.push_back({code, file_name, extended_msg, volume_id});
}

// The timer is paused so that time spent in the host's handler is not counted, and it resumes even
// if the handler throws. Once the run is cancelled, any code is recorded as kErrUserCanceled.
void TZipCommon::ReportError(const std::string& file_name,
                             const std::string& extended_msg,
                             const std::string& volume_id, int code) {
  timer_.Pause();
  if (cancel_) code = kErrUserCanceled;
  NoteError(file_name, extended_msg, volume_id, code);
  try {
    if (OnError) OnError(this, file_name, extended_msg, volume_id, code);
  } catch (...) {
    timer_.Resume();
    throw;
  }
  timer_.Resume();
}

void TZipCommon::RaiseError(const std::string& file_name,
                            const std::string& extended_msg,
                            const std::string& volume_id, int code) {
  ReportError(file_name, extended_msg, volume_id, code);
  if (!cancel_) {
    // Taken from the list rather than from code, so if the handler reported a further error, that
    // later one is thrown.
    int id = errors_.back().id;
    throw E_RAISE(id, std::string(ZipErrorText(id)));
  }
}

void TZipCommon::DoProgress(int by_file, int by_archive) {
  if (OnProcessMessages) OnProcessMessages();
  if (OnProgress) OnProgress(this, by_file, by_archive);
}

void TZipCommon::DoTmpFileProgress(int64_t done, int64_t total) {
  if (!OnTmpFileProgress) return;
  const int percent = Percent(done, total);
  OnTmpFileProgress(this, percent, percent);
}

bool TZipCommon::IsTypeInSet(std::initializer_list<TArcType> types) const {
  return std::find(types.begin(), types.end(), arc_type_) != types.end();
}

// Only the last path part is searched, so the dot in "a.b/readme" does not count. "PHOTO.JPG" is
// looked up as "jpg"; the list's own lines are not lowered and must already be in lower case.
bool TZipCommon::ExcludedByExtension(std::string_view path) const {
  if (extension_exclusions_.empty()) return false;
  const size_t slash = path.find_last_of('/');
  const std::string_view name =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return std::find(extension_exclusions_.begin(), extension_exclusions_.end(),
                   ext) != extension_exclusions_.end();
}

std::string TZipCommon::GetMethodName(uint16_t method, uint16_t flags,
                                      uint32_t attributes) const {
  static constexpr std::string_view kNames[] = {
      "Stored",   "Shrunk",   "Reduce-1", "Reduce-2",
      "Reduce-3", "Reduce-4", "Imploded", "Tokened"};
  if (!IsZipFamily(arc_type_) && arc_type_ != atNA) return "Unsupported";
  if (method < 8) return std::string(kNames[method]);
  if (method == 8) return std::string(DeflateMethodName(flags));
  if (method == 9) return std::string(Deflate64MethodName(flags));
  if (method == 10) return "DCL-implode";
  // Reached only for methods not named above, so a directory entry with method 0 still reads
  // "Stored".
  if (attributes & 0x10) return "<Dir>";
  return "Unsupported";
}

TDateTime TZipCommon::ConvertDate(uint32_t dos_date_time) const {
  return DosDateTimeToDateTime(dos_date_time);
}

// Belongs at the start of a run, since it discards the errors and cancel state that callers may
// read after the previous one.
void TZipCommon::ResetRunState() {
  errors_.clear();
  cancel_ = false;
  files_processed_ = 0;
  bytes_to_go_ = 0;
  archive_total_ = 0;
  volume_name_ = archive_file_;
  current_file_name_.clear();
}

}  // namespace qs
