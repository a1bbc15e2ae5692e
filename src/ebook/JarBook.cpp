#include "ebook/JarBook.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "archive/CompressBase.h"
#include "archive/FileLock.h"
#include "archive/JarRebuild.h"
#include "archive/NewFile.h"
#include "archive/ZipGlobals.h"
#include "archive/ZipMessages.h"
#include "ebook/BookFiles.h"
#include "ebook/BookType.h"
#include "ebook/CRC32.h"
#include "ebook/Utils.h"
#include "platform/core/CodePage.h"
#include "platform/core/Crc32.h"
#include "platform/core/Files.h"
#include "platform/core/Trash.h"

namespace qs {
namespace {

char16_t FoldAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

template <typename S>
bool EqualsIgnoreAsciiCase(const S& a, const S& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(char16_t(uint8_t(a[i]))) !=
        FoldAscii(char16_t(uint8_t(b[i]))))
      return false;
  return true;
}

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return path;
  return p.lexically_normal().string();
}

// For the run of the extractor it lives through, every entry of the jar is
// offered to OnBegin, its name compared as the reader compares names; the
// extractor is put back as it was after.
class TOfferEveryEntry {
 public:
  explicit TOfferEveryEntry(TUnJar& un_jar) : un_jar_(un_jar) {
    un_jar_.SetExactNames(false);
    un_jar_.SetFileSpec({"*"});
  }
  ~TOfferEveryEntry() {
    un_jar_.OnBegin = nullptr;
    un_jar_.SetExactNames(true);
  }
  TOfferEveryEntry(const TOfferEveryEntry&) = delete;
  TOfferEveryEntry& operator=(const TOfferEveryEntry&) = delete;

 private:
  TUnJar& un_jar_;
};

bool FileExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::u16string LittleEndianUnits(std::string_view bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
  return text;
}

std::string LittleEndianBytes(std::u16string_view text) {
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = char(text[i] & 0xFF);
    bytes[2 * i + 1] = char(text[i] >> 8);
  }
  return bytes;
}

std::span<const uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

uint32_t NowDosDateTime() { return UnixTimeToDosDateTime(std::time(nullptr)); }

std::u16string DecimalU16(size_t n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

std::string ArchiveMessage(int message_id) {
  const std::string_view msg = ZipErrorText(message_id);
  std::string text = "Archive error " + std::to_string(message_id);
  if (!msg.empty()) text += ": " + std::string(msg);
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// TBookError

std::string TBookError::Text() const {
  std::string text;
  switch (status) {
    case TBookStatus::kOk:
      return "OK";
    case TBookStatus::kNotFound:
      text = "The file does not exist";
      break;
    case TBookStatus::kNotABook:
      text = "Not a book: the index is missing or incomplete";
      break;
    case TBookStatus::kNoManifest:
      text = "Not a book: the jar has no manifest";
      break;
    case TBookStatus::kArchiveError:
      text = ArchiveMessage(message_id);
      break;
    case TBookStatus::kIoError:
      text = std::string("File error: ") + std::strerror(message_id);
      break;
    case TBookStatus::kRefused:
      text = "Not possible for this book";
      break;
    case TBookStatus::kChapterUnreadable:
      // Said after a load (the book is shown without that chapter's text)
      // and by a save or an export it stopped.
      text = "A chapter could not be read";
      if (message_id != 0) text += ": " + ArchiveMessage(message_id);
      break;
    case TBookStatus::kChanged:
      text = "The book was changed by another program since it was loaded";
      break;
    case TBookStatus::kSavedNotRenamed:
      text = "Saved, but not renamed after its title";
      break;
    case TBookStatus::kDamaged:
      text = "The jar is damaged and can only be read";
      if (message_id != 0) text += ": " + ArchiveMessage(message_id);
      break;
    case TBookStatus::kReadOnly:
      text = "The book is read-only";
      break;
    case TBookStatus::kInUse:
      text = "The book is being saved by another program";
      break;
    case TBookStatus::kTargetExists:
      text = "The file exists";
      break;
    case TBookStatus::kSavedWithoutDescriptor:
      text = "Saved, but its descriptor could not be written";
      if (message_id != 0)
        text += std::string(": ") + std::strerror(message_id);
      break;
  }
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

// ---------------------------------------------------------------------------
// TBookMemoryStream

void TBookMemoryStream::Realloc(int64_t new_capacity) {
  // The block never shrinks: the extractor sizes the stream up for each
  // entry and back to what the entry really held, and an emptied stream
  // keeps its block for the next book, whose entries then go into memory
  // already there instead of fresh pages faulted in and copied as it grows.
  if (new_capacity <= Capacity() && Capacity() > 0) return;
  if (new_capacity > 0) new_capacity = std::max(new_capacity, Capacity() * 2);
  TDecompMemoryStream::Realloc(new_capacity);
}

// ---------------------------------------------------------------------------
// TBookChapter

TBookChapter::TBookChapter(std::u16string file_name, std::u16string title)
    : file_name_(std::move(file_name)), title_(std::move(title)) {}

std::u16string TBookChapter::Text() const {
  return LittleEndianUnits(content_);
}

void TBookChapter::TextTo(std::u16string& out) const {
  out.resize(content_.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] =
        char16_t(uint8_t(content_[2 * i]) | uint8_t(content_[2 * i + 1]) << 8);
}

void TBookChapter::SetText(std::u16string_view text) {
  if (status_ == 0 && text == Text()) return;
  content_ = LittleEndianBytes(text);
  modified_ = true;
  status_ = 0;
}

std::string TBookChapter::TextCp936() const { return Utf16ToCp936(Text()); }

uint32_t TBookChapter::TextChecksum(std::u16string_view text) {
  const std::string bytes = LittleEndianBytes(text);
  return CalcCrc32(AsBytes(bytes));
}

void TBookChapter::LoadContent(std::span<const uint8_t> entry) {
  has_marker_ = entry.size() >= 2 && entry[0] == 'H' && entry[1] == 'B';
  if (has_marker_)
    content_.assign(reinterpret_cast<const char*>(entry.data()) + 2,
                    entry.size() - 2);
  else
    content_.clear();
  modified_ = false;
}

std::string TBookChapter::EntryBytes() const { return "HB" + content_; }

std::string TBookChapter::TextFileBytes() const {
  const std::u16string text = Text();
  std::u16string out;
  out.reserve(text.size() + text.size() / 16);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = pos;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    size_t cut = end;
    while (cut > pos && text[cut - 1] <= u' ') --cut;
    out.append(text, pos, cut - pos);
    out += u"\r\n";
    if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() &&
        text[end + 1] == u'\n')
      ++end;
    pos = end + 1;
  }
  return Utf16ToCp936(out);
}

// ---------------------------------------------------------------------------
// TJarBook: chapters and the index

TJarBook::TJarBook() {
  un_jar_.SetRecurseDirs(true);
  un_jar_.SetConfirmOverwrites(true);
  un_jar_.SetExactNames(true);
}

TJarBook::~TJarBook() = default;

std::vector<std::string> TJarBook::TakeChapterTexts() {
  std::vector<std::string> texts;
  texts.reserve(chapters_.size());
  for (const auto& c : chapters_) {
    texts.push_back(std::move(c->content_));
    c->content_.clear();
  }
  // The chapters' texts are gone: a save must not write them as empty.
  with_chapters_ = false;
  return texts;
}

int TJarBook::AddChapter(std::u16string file_name, std::u16string title,
                         std::u16string_view text) {
  auto chapter =
      std::make_unique<TBookChapter>(std::move(file_name), std::move(title));
  if (!text.empty()) chapter->SetText(text);
  chapters_.push_back(std::move(chapter));
  return int(chapters_.size()) - 1;
}

int TJarBook::AddChapterFromEntry(std::u16string_view record) {
  std::optional<TChapterRecord> r = SplitChapterRecord(record);
  if (!r) return -1;
  const int index = AddChapter(r->file_name, r->title, {});
  chapters_.back()->stored_length_ = r->length;
  chapters_.back()->modified_ = false;
  return index;
}

int TJarBook::FindChapter(std::u16string_view entry_name) const {
  for (size_t i = 0; i < chapters_.size(); ++i)
    if (EqualsIgnoreAsciiCase(std::u16string_view(chapters_[i]->file_name_),
                              entry_name))
      return int(i);
  return -1;
}

std::optional<std::string> TJarBook::EncodeIndexOf(
    std::span<const TPlanned> chapters) const {
  TBookIndex index;
  index.title = info_.title;
  index.name = info_.name;
  index.author = info_.author;
  index.maker = info_.maker;
  index.contact = info_.contact;
  for (const TPlanned& p : chapters) {
    TChapterRecord record =
        MakeChapterRecord(p.name, p.chapter->title_, p.chapter->Text());
    // A chapter that could not be read keeps the length the index had.
    if (p.chapter->status_ != 0 && !p.chapter->stored_length_.empty())
      record.length = p.chapter->stored_length_;
    index.chapters.push_back(std::move(record));
  }
  return EncodeIndex(index);
}

std::string TJarBook::IndexBytes() const {
  std::vector<TPlanned> chapters;
  for (const auto& c : chapters_) chapters.push_back({c.get(), c->file_name_});
  return EncodeIndexOf(chapters).value_or(std::string());
}

// ---------------------------------------------------------------------------
// Loading

void TJarBook::Reset() {
  file_name_.clear();
  mem_stream_.Clear();
  jad_lines_.clear();
  manifest_lines_.clear();
  jad_path_.clear();
  saved_name_.clear();
  const double date = info_.file_date;
  info_ = TBookInfo();
  info_.file_date = date;
  chapters_.clear();
  loaded_chapter_entries_.clear();
  index_chapter_count_ = 0;
  load_status_ = TBookStatus::kNotFound;
  damage_ = 0;
  index_crc_ = 0;
  descriptor_stale_ = false;
  with_chapters_ = false;
  chapters_rebuilt_ = false;
  stamp_ = {};
}

TBookStatus TJarBook::Fail(TBookStatus status, int message_id,
                           std::string detail) {
  last_error_ = {status, message_id, std::move(detail)};
  return status;
}

TJarBook::TFileStamp TJarBook::StampOf(const struct stat& st) {
  return {uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
          int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool TJarBook::Stamp(const std::string& path, TFileStamp& stamp) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp = StampOf(st);
  return true;
}

bool TJarBook::SameFile(const std::string& a, const std::string& b) {
  TFileStamp x, y;
  return Stamp(a, x) && Stamp(b, y) && x.device == y.device &&
         x.inode == y.inode;
}

TJarBook::TVersion TJarBook::Version() const {
  return {stamp_.device, stamp_.inode, stamp_.size, stamp_.mtime_ns,
          index_crc_};
}

bool TJarBook::ReadOnly() const {
  if (damage_ != 0) return true;
  for (const auto& c : chapters_)
    if (c->status_ != 0) return true;
  return false;
}

bool TJarBook::IsValid() const {
  return load_status_ == TBookStatus::kOk && !info_.title.empty() &&
         !info_.author.empty() && !info_.maker.empty() &&
         !info_.contact.empty();
}

TBookStatus TJarBook::LoadFromFile(const std::string& path,
                                   bool with_chapters) {
  return Load(path, with_chapters, with_chapters);
}

TBookStatus TJarBook::LoadChapterList(const std::string& path) {
  return Load(path, true, false);
}

TBookStatus TJarBook::ReadGuarded(const std::string& path,
                                  const std::function<TBookStatus()>& read) {
  TBookStatus status;
  try {
    status = read();
  } catch (const E_RAISE& e) {
    status = Fail(TBookStatus::kArchiveError, e.Code(), path);
  } catch (const std::bad_alloc&) {
    status = Fail(TBookStatus::kArchiveError, kErrOutOfMemory, path);
  } catch (const std::exception& e) {
    status = Fail(TBookStatus::kArchiveError, kErrUnknown, e.what());
  }
  mem_stream_.Clear();
  return status;
}

TBookStatus TJarBook::Load(const std::string& path, bool with_chapters,
                           bool with_texts) {
  Reset();
  last_error_ = {};
  const TBookStatus status = ReadGuarded(
      path, [&] { return DoLoad(path, with_chapters, with_texts); });
  if (status != TBookStatus::kOk) {
    // Nothing of a book that did not load whole stays behind.
    chapters_.clear();
    loaded_chapter_entries_.clear();
    manifest_lines_.clear();
    jad_lines_.clear();
    jad_path_.clear();
    with_chapters_ = false;
  }
  load_status_ = status;
  if (status == TBookStatus::kOk) saved_name_ = file_name_;
  if (status == TBookStatus::kOk && !IsValid())
    last_error_ = {TBookStatus::kNotABook, 0, path};
  // A damaged jar or a chapter that could not be read leave the book valid,
  // but read-only, and are told.
  if (status == TBookStatus::kOk && damage_ != 0) {
    last_error_ = {TBookStatus::kDamaged, damage_, path};
  } else {
    for (const auto& c : chapters_)
      if (status == TBookStatus::kOk && c->status_ != 0) {
        last_error_ = {TBookStatus::kChapterUnreadable, c->status_,
                       Utf16ToUtf8(c->file_name_)};
        break;
      }
  }
  return status;
}

void TJarBook::TakeIndex(const TBookIndex& index, size_t chapter_count,
                         const std::string& path, uint64_t size, double date) {
  info_.title = index.title;
  info_.name = index.name.empty() ? index.title : index.name;
  info_.author = index.author;
  info_.maker = index.maker;
  info_.contact = index.contact;
  info_.file_date = date;
  info_.file_size = size;
  info_.image_index = 0;
  info_.full_path = AbsolutePath(path);
  index_chapter_count_ = int(chapter_count);
}

std::optional<TBookStatus> TJarBook::LoadIndexQuickly(const std::string& path) {
  struct TClose {
    TJarDirectory& directory;
    ~TClose() { directory.Close(); }
  } close{directory_};
  if (!directory_.Open(path)) return std::nullopt;
  const struct stat& st = directory_.FileStat();
  stamp_ = StampOf(st);
  file_name_ = path;
  const int64_t index_entry = directory_.Find(kIndexEntryName);
  if (index_entry < 0) return Fail(TBookStatus::kNotABook, 0, path);
  if (!directory_.Read(index_entry, kMaxIndexBytes, index_bytes_))
    return std::nullopt;
  index_crc_ = directory_.Crc(index_entry);
  size_t chapter_count = 0;
  const TBookIndex index = DecodeIndexSummary(
      std::span(reinterpret_cast<const uint8_t*>(index_bytes_.data()),
                index_bytes_.size()),
      chapter_count);
  TakeIndex(index, chapter_count, path, uint64_t(st.st_size),
            FileTimeToDate(st.st_mtim));
  // Listing needs to know only that the manifest is there.
  if (directory_.Find(kManifestEntryName) < 0)
    return Fail(TBookStatus::kNoManifest, 0, std::string(kManifestEntryName));
  return TBookStatus::kOk;
}

TBookStatus TJarBook::DoLoad(const std::string& path, bool with_chapters,
                             bool with_texts) {
  // A plain jar's index is read directly; anything else, and every load
  // with chapters, goes through the extractor.
  if (!with_chapters)
    if (std::optional<TBookStatus> quick = LoadIndexQuickly(path))
      return *quick;
  if (!Stamp(path, stamp_)) return Fail(TBookStatus::kNotFound, errno, path);
  file_name_ = path;
  un_jar_.SetArchiveFile(path);
  un_jar_.SetFileSpec(
      {std::string(kIndexEntryName), std::string(kManifestEntryName)});
  un_jar_.SetMaxEntrySize(kMaxIndexBytes);
  mem_stream_.Clear();
  un_jar_.ExtractToMemoryStream(&mem_stream_);
  damage_ = un_jar_.Damage();

  int index_entry = -1, manifest_entry = -1;
  for (int i = 0; i < mem_stream_.EntryCount(); ++i) {
    const std::string& name = mem_stream_.GetEntryName(i);
    if (name == kIndexEntryName && index_entry < 0) index_entry = i;
    if (SameEntryName(name, kManifestEntryName) && manifest_entry < 0)
      manifest_entry = i;
  }
  if (index_entry < 0) {
    const int error = un_jar_.LastError();
    // An archive that could not be read at all, as opposed to a sound zip
    // without an index.
    if (error != 0 && mem_stream_.EntryCount() == 0)
      return Fail(TBookStatus::kArchiveError, error, path);
    return Fail(TBookStatus::kNotABook, 0, path);
  }
  if (const int s = mem_stream_.GetEntryStatus(index_entry))
    return Fail(TBookStatus::kArchiveError, s, "0");
  index_crc_ = mem_stream_.Entry(index_entry).crc;

  // Listing needs the chapter records only counted.
  size_t chapter_count = 0;
  const TBookIndex index =
      with_chapters ? DecodeIndex(mem_stream_.EntryBytes(index_entry))
                    : DecodeIndexSummary(mem_stream_.EntryBytes(index_entry),
                                         chapter_count);
  if (with_chapters) chapter_count = index.chapters.size();
  TakeIndex(index, chapter_count, path, uint64_t(un_jar_.ArchiveSize()),
            GetFileDate(path));

  if (manifest_entry < 0)
    return Fail(TBookStatus::kNoManifest, 0, std::string(kManifestEntryName));
  if (const int s = mem_stream_.GetEntryStatus(manifest_entry))
    return Fail(TBookStatus::kArchiveError, s, std::string(kManifestEntryName));
  {
    const std::span<const uint8_t> bytes =
        mem_stream_.EntryBytes(manifest_entry);
    manifest_lines_ = SplitLines(std::string_view(
        reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  if (!with_chapters) return TBookStatus::kOk;

  // Chapters: every entry the index names, by its exact name.
  std::vector<std::string> names;
  for (const TChapterRecord& r : index.chapters) {
    const int i = AddChapterFromEntry(FormatChapterRecord(r));
    if (i < 0) continue;
    chapters_[size_t(i)]->source_entry_ = Utf16ToUtf8(r.file_name);
    names.push_back(chapters_[size_t(i)]->source_entry_);
  }
  mem_stream_.Clear();
  if (!names.empty() && with_texts) {
    // The chapters by entry name, as the reader compares names. Every entry
    // is offered and only those the index names are taken: a selection list
    // of thousands of names would cost a comparison per name and entry.
    std::unordered_map<std::string, std::vector<size_t>> by_name;
    for (size_t c = 0; c < chapters_.size(); ++c)
      by_name[EntryNameKey(chapters_[c]->source_entry_)].push_back(c);
    const TOfferEveryEntry offer(un_jar_);
    // Each chapter is taken out of the stream as soon as its entry is done,
    // at the start of the next one, and the stream emptied: the stream then
    // never holds more than one chapter, and a book of thousands of chapters
    // is not extracted whole into a block of its own size before being
    // copied out again.
    std::vector<bool> filled(chapters_.size(), false);
    int64_t loaded = 0;
    int64_t taken = 0;  // the bytes of every entry taken out of the stream
    auto take_entries = [&] {
      for (int e = 0; e < mem_stream_.EntryCount(); ++e) {
        const std::span<const uint8_t> bytes = mem_stream_.EntryBytes(e);
        taken += int64_t(bytes.size());
        const auto found =
            by_name.find(EntryNameKey(mem_stream_.GetEntryName(e)));
        if (found == by_name.end()) continue;
        for (size_t c : found->second) {
          TBookChapter& chapter = *chapters_[c];
          if (filled[c]) continue;
          filled[c] = true;
          loaded += int64_t(bytes.size());
          if (const int s = mem_stream_.GetEntryStatus(e)) {
            chapter.status_ = s;
          } else if (loaded > max_book_bytes_) {
            chapter.status_ = kErrMaxFileSize;
          } else {
            chapter.LoadContent(bytes);
            if (chapter.has_marker_)
              loaded_chapter_entries_.push_back(chapter.source_entry_);
          }
        }
      }
      mem_stream_.Clear();
    };
    // The chapters together stay within the book's budget, however many
    // entries there are and however many records name the same one.
    bool over_budget = false;
    un_jar_.OnBegin = [&](TZipCommon*, const std::string& name, int,
                          bool& extract) {
      // No entry is open here: the ones before are done.
      take_entries();
      extract = by_name.count(EntryNameKey(name)) != 0;
      if (extract && taken > max_book_bytes_) {
        extract = false;
        over_budget = true;
      }
    };
    un_jar_.SetMaxEntrySize(kMaxChapterBytes);
    un_jar_.ExtractToMemoryStream(&mem_stream_);
    if (damage_ == 0) damage_ = un_jar_.Damage();
    const int run_error = un_jar_.LastError();
    take_entries();
    // A chapter whose entry did not come out of a run that reported errors
    // or ran out of budget may well exist: it is unreadable, not empty.
    const int missing_status = run_error != 0 ? run_error
                               : over_budget  ? kErrMaxFileSize
                                              : 0;
    for (size_t c = 0; c < chapters_.size(); ++c)
      if (!filled[c]) chapters_[c]->status_ = missing_status;
    // A chapter the index names but the directory lacks is empty, unless
    // the directory misnames an entry that holds it: then some local header
    // tells another name than the directory's. Only such a book pays for
    // reading the local headers of the entries no run visited.
    if (missing_status == 0 && damage_ == 0 &&
        std::find(filled.begin(), filled.end(), false) != filled.end()) {
      std::vector<TZipEntryInfo> entries;
      if (un_jar_.ListEntries(entries)) un_jar_.CheckLocalHeaders(entries);
      damage_ = un_jar_.Damage();
    }
  }
  mem_stream_.Clear();

  if (std::optional<std::string> jad =
          FindCompanionFile(path, kDescriptorExt)) {
    std::optional<std::string> bytes = ReadWholeFile(*jad, kMaxIndexBytes);
    if (!bytes) return Fail(TBookStatus::kIoError, errno ? errno : EFBIG, *jad);
    jad_path_ = *jad;
    jad_lines_ = SplitLines(*bytes);
    bool valid = true;
    const std::optional<uint64_t> size = DescriptorJarSize(jad_lines_, &valid);
    descriptor_stale_ = !valid || (size && *size != info_.file_size);
  }
  // Without their texts the chapters would be saved empty.
  with_chapters_ = with_texts;
  return TBookStatus::kOk;
}

TBookStatus TJarBook::ReadChapterTexts(const std::string& path,
                                       const TVersion& version,
                                       std::span<const std::u16string> entries,
                                       std::vector<std::string>& texts,
                                       int64_t budget) {
  last_error_ = {};
  texts.clear();
  const TBookStatus status = ReadGuarded(path, [&] {
    return DoReadChapterTexts(path, version, entries, texts, budget);
  });
  // Nothing read from a jar that is not the one asked for, or not read
  // whole, is handed out.
  if (status != TBookStatus::kOk) texts.clear();
  return status;
}

namespace {

bool SameStamp(const struct stat& st, const TJarBook::TVersion& version) {
  return uint64_t(st.st_dev) == version.device &&
         uint64_t(st.st_ino) == version.inode &&
         uint64_t(st.st_size) == version.size &&
         int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec ==
             version.mtime_ns;
}

bool SameFileAs(const std::string& path, const TJarBook::TVersion& version) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         SameStamp(st, version);
}

}  // namespace

std::optional<TBookStatus> TJarBook::ReadChapterTextsQuickly(
    const std::string& path, const TVersion& version,
    std::span<const std::u16string> entries, std::vector<std::string>& texts,
    int64_t budget) {
  // A name is looked for through the whole directory: a long list is read
  // in one run of the extractor instead.
  if (entries.size() > 8) return std::nullopt;
  struct TClose {
    TJarDirectory& directory;
    ~TClose() { directory.Close(); }
  } close{directory_};
  if (!directory_.Open(path)) return std::nullopt;
  const int64_t index_entry = directory_.Find(kIndexEntryName);
  if (!SameStamp(directory_.FileStat(), version) || index_entry < 0 ||
      directory_.Crc(index_entry) != version.index_crc)
    return Fail(TBookStatus::kChanged, 0, path);
  texts.assign(entries.size(), std::string());
  int64_t loaded = 0;
  std::string bytes;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string name = Utf16ToUtf8(entries[i]);
    // Anything but an entry of a plain ASCII name read whole within the
    // budget is left to the extractor, which tells what went wrong.
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return uint8_t(c) >= 0x80; }))
      return std::nullopt;
    const int64_t entry = directory_.Find(name);
    if (entry < 0 || !directory_.Read(entry, kMaxChapterBytes, bytes))
      return std::nullopt;
    loaded += int64_t(bytes.size());
    if (loaded > budget) return std::nullopt;
    if (bytes.size() >= 2 && bytes[0] == 'H' && bytes[1] == 'B')
      texts[i].assign(bytes, 2);
  }
  // The file read is still the one at the path, as it was.
  if (!SameFileAs(path, version)) return Fail(TBookStatus::kChanged, 0, path);
  return TBookStatus::kOk;
}

TBookStatus TJarBook::DoReadChapterTexts(
    const std::string& path, const TVersion& version,
    std::span<const std::u16string> entries, std::vector<std::string>& texts,
    int64_t budget) {
  auto same_file = [&] { return SameFileAs(path, version); };
  if (!same_file()) return Fail(TBookStatus::kChanged, 0, path);
  if (std::optional<TBookStatus> quick =
          ReadChapterTextsQuickly(path, version, entries, texts, budget))
    return *quick;
  texts.assign(entries.size(), std::string());
  // The entries by name, as a load with chapters finds them: the first
  // entry of a name gives every chapter of that name its text.
  std::unordered_map<std::string, std::vector<size_t>> by_name;
  for (size_t i = 0; i < entries.size(); ++i)
    by_name[EntryNameKey(Utf16ToUtf8(entries[i]))].push_back(i);
  un_jar_.SetArchiveFile(path);
  const TOfferEveryEntry offer(un_jar_);
  un_jar_.SetMaxEntrySize(kMaxChapterBytes);
  mem_stream_.Clear();
  std::vector<bool> filled(entries.size(), false);
  std::vector<int> statuses(entries.size(), 0);
  bool index_seen = false;
  int index_status = 0;
  uint32_t index_crc = 0;
  int64_t loaded = 0;
  int64_t taken = 0;
  bool over_budget = false;
  // As in a load with chapters, each entry leaves the stream as soon as it
  // is done, so that the stream holds one entry at a time.
  auto take_entries = [&] {
    for (int e = 0; e < mem_stream_.EntryCount(); ++e) {
      const std::string& name = mem_stream_.GetEntryName(e);
      const std::span<const uint8_t> bytes = mem_stream_.EntryBytes(e);
      if (!index_seen && name == kIndexEntryName) {
        index_seen = true;
        index_status = mem_stream_.GetEntryStatus(e);
        index_crc = mem_stream_.Entry(e).crc;
      }
      const auto found = by_name.find(EntryNameKey(name));
      if (found == by_name.end()) continue;
      taken += int64_t(bytes.size());
      for (size_t i : found->second) {
        if (filled[i]) continue;
        filled[i] = true;
        loaded += int64_t(bytes.size());
        if (const int s = mem_stream_.GetEntryStatus(e))
          statuses[i] = s;
        else if (loaded > budget)
          statuses[i] = kErrMaxFileSize;
        else if (bytes.size() >= 2 && bytes[0] == 'H' && bytes[1] == 'B')
          texts[i].assign(reinterpret_cast<const char*>(bytes.data()) + 2,
                          bytes.size() - 2);
      }
    }
    mem_stream_.Clear();
  };
  un_jar_.OnBegin = [&](TZipCommon*, const std::string& name, int,
                        bool& extract) {
    take_entries();
    bool chapter = by_name.count(EntryNameKey(name)) != 0;
    if (chapter && taken > budget) {
      chapter = false;
      over_budget = true;
    }
    extract = chapter || name == kIndexEntryName;
  };
  un_jar_.ExtractToMemoryStream(&mem_stream_);
  const int damage = un_jar_.Damage();
  const int run_error = un_jar_.LastError();
  take_entries();
  // Whatever went wrong, a jar that is not the one shown is told as such.
  if (!same_file() || !index_seen || index_status != 0 ||
      index_crc != version.index_crc)
    return Fail(TBookStatus::kChanged, 0, path);
  if (damage != 0) return Fail(TBookStatus::kDamaged, damage, path);
  const int missing_status = run_error != 0 ? run_error
                             : over_budget  ? kErrMaxFileSize
                                            : 0;
  bool missing = false;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!filled[i]) {
      statuses[i] = missing_status;
      missing = true;
    }
  // An entry the directory lacks is an empty chapter, unless the directory
  // misnames an entry that holds it (see DoLoad).
  if (missing && missing_status == 0) {
    std::vector<TZipEntryInfo> listed;
    if (un_jar_.ListEntries(listed)) un_jar_.CheckLocalHeaders(listed);
    if (const int d = un_jar_.Damage())
      return Fail(TBookStatus::kDamaged, d, path);
  }
  for (size_t i = 0; i < entries.size(); ++i)
    if (statuses[i] != 0)
      return Fail(TBookStatus::kChapterUnreadable, statuses[i],
                  Utf16ToUtf8(entries[i]));
  return TBookStatus::kOk;
}

// ---------------------------------------------------------------------------
// Saving

TBookStatus TJarBook::SaveToFile(const std::string& dest,
                                 bool chapters_unchanged) {
  last_error_ = {};
  chapters_rebuilt_ = false;
  // Until a save moves it, the jar is where it was loaded from.
  saved_name_ = file_name_;
  try {
    return DoSave(dest, chapters_unchanged);
  } catch (const E_RAISE& e) {
    return Fail(TBookStatus::kArchiveError, e.Code(), file_name_);
  } catch (const std::bad_alloc&) {
    return Fail(TBookStatus::kArchiveError, kErrOutOfMemory, file_name_);
  } catch (const std::exception& e) {
    return Fail(TBookStatus::kIoError, EIO, e.what());
  }
}

// The state of one save, handed from stage to stage.
struct TJarBook::TSaveJob {
  bool chapters_unchanged = false;
  // Where the jar goes: `dest` as the user names it, `real_dest` the file
  // that is replaced (through symbolic links), in whose folder the new jar
  // and the backup are made.
  std::string dest, ext, folder, real_dest, bak;
  // The loaded jar, locked, and its entries.
  TFileLock lock;
  std::vector<TZipEntryInfo> entries;
  std::unordered_map<std::string, const TZipEntryInfo*> entry_by_key;
  std::unordered_set<std::string> old_chapter_keys;
  const std::string index_key = EntryNameKey(kIndexEntryName);
  const std::string manifest_key = EntryNameKey(kManifestEntryName);
  // The chapters as they will be, and what the new jar holds besides.
  std::vector<TPlanned> plan;
  std::vector<std::string> new_names;
  bool renumbered = false;
  std::string index_bytes;
  std::vector<std::string> manifest;
  std::string manifest_bytes;
  // The new jar, and what became of each old entry.
  TNewFile jar;
  std::vector<const TZipEntryInfo*> copied;
  size_t left_out = 0;
  uint64_t new_size = 0;
  // The name after the title, and the descriptors for either outcome.
  std::string target;
  bool rename_planned = false, target_taken = false;
  std::string old_jad, target_jad;
  std::vector<std::string> jad_at_dest_lines, jad_at_target_lines;
  TNewFile jad_at_dest, jad_at_target;
  // What stands after the commit.
  std::string final_path;
  TBookStatus result = TBookStatus::kOk;
  bool jad_ok = true;
  int jad_error = 0;
  std::string jad_now;
};

TBookStatus TJarBook::DoSave(const std::string& dest_arg,
                             bool chapters_unchanged) {
  TSaveJob job;
  job.chapters_unchanged = chapters_unchanged;
  // Each stage answers kOk to go on, or the failure that ends the save;
  // nothing the user has is touched before the commit.
  TBookStatus s = CheckSaveable(job);
  if (s == TBookStatus::kOk) {
    ChooseDestination(job, dest_arg);
    s = LockLoadedJar(job);
  }
  if (s == TBookStatus::kOk) s = CheckDestinationWritable(job);
  if (s == TBookStatus::kOk) {
    PlanChapters(job);
    s = EncodeIndexAndManifest(job);
  }
  if (s == TBookStatus::kOk) s = BuildJar(job);
  if (s == TBookStatus::kOk) s = VerifyNewJar(job);
  if (s == TBookStatus::kOk) s = PrepareDescriptors(job);
  if (s == TBookStatus::kOk) s = CommitJar(job);
  if (s != TBookStatus::kOk) return s;
  RenameAfterTitle(job);
  return AdoptSavedJar(job);
}

TBookStatus TJarBook::CheckSaveable(TSaveJob& job) {
  // A book loaded without its chapters would be written with none.
  if (!with_chapters_ || !IsValid())
    return Fail(TBookStatus::kRefused, 0, file_name_);
  if (manifest_lines_.empty())
    return Fail(TBookStatus::kNoManifest, 0, file_name_);
  // What could not be read whole is never written back, not even around
  // unchanged chapters: the copy would carry the loss on.
  if (damage_ != 0) return Fail(TBookStatus::kDamaged, damage_, file_name_);
  for (const auto& c : chapters_)
    if (c->status_ != 0)
      return Fail(TBookStatus::kChapterUnreadable, c->status_,
                  Utf16ToUtf8(c->file_name_));
  // A chapter edited or added since loading is written whatever the caller
  // said: keeping the old entries would lose its text.
  for (const auto& c : chapters_)
    if (c->modified_ ||
        (c->status_ == 0 && !c->has_marker_ && c->source_entry_.empty()))
      job.chapters_unchanged = false;
  return TBookStatus::kOk;
}

void TJarBook::ChooseDestination(TSaveJob& job,
                                 const std::string& dest_arg) const {
  job.dest = AbsolutePath(dest_arg.empty() ? file_name_ : dest_arg);
  job.ext = ExtensionOf(job.dest);
  if (!EqualsIgnoreAsciiCase(std::string_view(job.ext),
                             std::string_view(".jar"))) {
    job.dest = ChangeFileExt(job.dest, ".jar");
    job.ext = ".jar";
  }
  job.folder = FolderOf(job.dest);
  job.real_dest = FollowLinks(job.dest);
  job.bak = ChangeFileExt(job.real_dest, ".bak");
}

TBookStatus TJarBook::LockLoadedJar(TSaveJob& job) {
  // From here until the new jar stands, no other writer of this program
  // (another save, another copy of the program, qsbook) writes the jar; and
  // the jar is the one that was loaded, as it was loaded.
  if (const int e = job.lock.Lock(file_name_, lock_wait_ms_)) {
    if (e == ENOENT) return Fail(TBookStatus::kNotFound, e, file_name_);
    if (e == EWOULDBLOCK) return Fail(TBookStatus::kInUse, 0, file_name_);
    return Fail(TBookStatus::kIoError, e, file_name_);
  }
  if (!(StampOf(job.lock.Stat()) == stamp_))
    return Fail(TBookStatus::kChanged, 0, file_name_);
  un_jar_.SetArchiveFile(file_name_);
  if (!un_jar_.ListEntries(job.entries)) {
    // A directory that became damaged since loading lists only part of the
    // jar: nothing is written from it.
    if (un_jar_.Damage() != 0)
      return Fail(TBookStatus::kDamaged, un_jar_.Damage(), file_name_);
    return Fail(TBookStatus::kArchiveError, un_jar_.LastError(), file_name_);
  }
  // The index as loaded: a file system that keeps coarse times may show a
  // jar rewritten within the same second and size as the one loaded.
  for (const TZipEntryInfo& e : job.entries)
    if (EntryNameKey(e.name) == job.index_key) {
      if (e.crc != index_crc_)
        return Fail(TBookStatus::kChanged, 0, file_name_);
      break;
    }
  return TBookStatus::kOk;
}

TBookStatus TJarBook::CheckDestinationWritable(TSaveJob& job) {
  // The file that is replaced must be the user's to write: renaming over
  // it needs only the folder's permission.
  struct stat dest_stat;
  if (stat(job.real_dest.c_str(), &dest_stat) == 0) {
    if (!S_ISREG(dest_stat.st_mode))
      return Fail(TBookStatus::kIoError, EISDIR, job.dest);
    if (!(dest_stat.st_mode & S_IWUSR) ||
        access(job.real_dest.c_str(), W_OK) != 0)
      return Fail(TBookStatus::kReadOnly, 0, job.dest);
  }
  // The backup's name is free for it, or an older backup's.
  struct stat bak_stat;
  if (Faulty(TFaultPoint::kBackup))
    return Fail(TBookStatus::kIoError, EIO, job.bak);
  if (lstat(job.bak.c_str(), &bak_stat) == 0 && S_ISDIR(bak_stat.st_mode))
    return Fail(TBookStatus::kIoError, EISDIR, job.bak);
  return TBookStatus::kOk;
}

void TJarBook::PlanChapters(TSaveJob& job) {
  // Entries that are neither the index, the manifest nor a chapter read from
  // the jar (the reader program, entries an index names that are no chapter)
  // are never replaced: a chapter name that would hit one is skipped.
  for (const TZipEntryInfo& e : job.entries)
    job.entry_by_key.emplace(EntryNameKey(e.name), &e);
  for (const std::string& c : loaded_chapter_entries_)
    job.old_chapter_keys.insert(EntryNameKey(c));
  auto is_protected = [&](std::u16string_view name) {
    const std::string key = EntryNameKey(Utf16ToUtf8(name));
    if (key == job.index_key || key == job.manifest_key) return true;
    return !job.old_chapter_keys.count(key) && job.entry_by_key.count(key);
  };
  size_t next_number = 1;
  auto next_name = [&]() {
    std::u16string name;
    do name = DecimalU16(next_number++);
    while (is_protected(name));
    return name;
  };

  // The chapters as they will be: renumbered from 1, empty ones dropped
  // while more than one is left (the last one stays, whatever it holds).
  if (job.chapters_unchanged) {
    for (const auto& c : chapters_)
      job.plan.push_back({c.get(), c->file_name_});
  } else {
    size_t left = chapters_.size();
    for (size_t i = 0; i < chapters_.size(); ++i) {
      TBookChapter* c = chapters_[i].get();
      if (left <= 1) {
        // The single chapter left keeps its name (unless that name is
        // another entry's).
        std::u16string name =
            is_protected(c->file_name_) ? next_name() : c->file_name_;
        if (name != c->file_name_) job.renumbered = true;
        job.plan.push_back({c, std::move(name)});
        continue;
      }
      if (c->Text().empty()) {
        --left;
        job.renumbered = true;
        continue;
      }
      std::u16string name = next_name();
      if (name != c->file_name_) job.renumbered = true;
      job.plan.push_back({c, std::move(name)});
    }
  }
  for (const TPlanned& p : job.plan)
    job.new_names.push_back(Utf16ToUtf8(p.name));
}

TBookStatus TJarBook::EncodeIndexAndManifest(TSaveJob& job) {
  std::optional<std::string> index_bytes = EncodeIndexOf(job.plan);
  if (!index_bytes)
    return Fail(TBookStatus::kRefused, 0, "a text is too long for the index");
  job.index_bytes = std::move(*index_bytes);
  // Nothing is written that loading would refuse.
  if (int64_t(job.index_bytes.size()) > kMaxIndexBytes)
    return Fail(TBookStatus::kRefused, 0, "the index is too large");
  int64_t book_bytes = 0;
  for (const TPlanned& p : job.plan) {
    const int64_t entry_bytes = int64_t(p.chapter->content_.size()) + 2;
    if (entry_bytes > kMaxChapterBytes)
      return Fail(TBookStatus::kRefused, 0,
                  "chapter too large: " + Utf16ToUtf8(p.chapter->title_));
    book_bytes += entry_bytes;
  }
  if (book_bytes > max_book_bytes_)
    return Fail(TBookStatus::kRefused, 0, "the chapters are too large in all");

  // The manifest: the size of the jar before this save, as phones have
  // always been given it, and the file name of the loaded jar.
  job.manifest = manifest_lines_;
  UpdateMidletLines(
      job.manifest,
      {info_.name, uint64_t(job.lock.Stat().st_size), BaseNameOf(file_name_)},
      TLinesKind::kManifest);
  job.manifest_bytes = JoinLines(job.manifest);
  return TBookStatus::kOk;
}

TBookStatus TJarBook::BuildJar(TSaveJob& job) {
  // The new jar, in one pass, from the jar as it is locked.
  THandleStream32 source(job.lock.Handle(), false);
  if (const int e = job.jar.Create(job.real_dest, kTempPrefix))
    return Fail(TBookStatus::kIoError, e, job.folder);
  THandleStream32 out(job.jar.Handle(), false);
  TZipBuilder builder(out);
  // A failed write names the jar (a full disk is a full disk whichever
  // entry was being written); a failed read, the entry.
  auto build_failure = [&](int id, const std::string& entry) {
    return Fail(TBookStatus::kArchiveError, id,
                IsWriteErrorId(id) ? job.dest : entry);
  };

  std::unordered_set<std::string> new_keys;
  for (const std::string& name : job.new_names)
    new_keys.insert(EntryNameKey(name));
  const uint32_t now_dos = NowDosDateTime();
  bool index_written = false, manifest_written = false;
  auto write_index = [&]() -> int {
    index_written = true;
    return builder.AddEntry(kIndexEntryName, AsBytes(job.index_bytes), now_dos);
  };
  auto write_manifest = [&]() -> int {
    manifest_written = true;
    return builder.AddEntry(kManifestEntryName, AsBytes(job.manifest_bytes),
                            now_dos);
  };
  // What becomes of each old entry: copied as it is, or left out because
  // the new jar has its own (the index, the manifest, the chapters when
  // they are rewritten).
  for (const TZipEntryInfo& e : job.entries) {
    int r = 0;
    const std::string key = EntryNameKey(e.name);
    if (key == job.index_key) {
      if (!index_written) r = write_index();
      ++job.left_out;
    } else if (key == job.manifest_key) {
      if (!manifest_written) r = write_manifest();
      ++job.left_out;
    } else if (!job.chapters_unchanged &&
               (job.old_chapter_keys.count(key) || new_keys.count(key))) {
      ++job.left_out;  // old chapter entries, or names the new chapters take
    } else {
      r = builder.CopyEntry(source, e);
      job.copied.push_back(&e);
    }
    if (r) return build_failure(r, e.name);
  }
  if (!manifest_written)
    if (int r = write_manifest()) return build_failure(r, "manifest");
  if (!index_written)
    if (int r = write_index()) return build_failure(r, "0");
  if (!job.chapters_unchanged) {
    for (size_t i = 0; i < job.plan.size(); ++i) {
      const TBookChapter& c = *job.plan[i].chapter;
      int r = 0;
      if (Faulty(TFaultPoint::kChapterWrite)) {
        r = kErrWriteFile;
      } else if (!c.modified_ && c.has_marker_ && !c.source_entry_.empty()) {
        // Unchanged text: its compressed bytes move under the new name.
        const auto from = job.entry_by_key.find(EntryNameKey(c.source_entry_));
        r = from != job.entry_by_key.end()
                ? builder.CopyEntry(source, *from->second, job.new_names[i])
                : kErrFileNotFound;
      } else {
        const std::string bytes = c.EntryBytes();
        r = builder.AddEntry(job.new_names[i], AsBytes(bytes), now_dos);
      }
      if (r) return build_failure(r, job.new_names[i]);
    }
  }
  if (int r = builder.Finish(un_jar_.ArchiveComment()))
    return build_failure(r, job.dest);
  if (Faulty(TFaultPoint::kRebuild))
    return Fail(TBookStatus::kIoError, EIO, job.dest);
  if (const int e = job.jar.Finish())
    return Fail(TBookStatus::kIoError, e, job.dest);
  job.new_size = job.jar.Size();
  return TBookStatus::kOk;
}

TBookStatus TJarBook::VerifyNewJar(TSaveJob& job) {
  // The new jar, read back, holds every old entry that was not meant to go,
  // as it was, and nothing else but the new index, manifest and chapters.
  const size_t expected =
      job.copied.size() + 2 + (job.chapters_unchanged ? 0 : job.plan.size());
  TUnJar check;
  check.SetArchiveFile(job.jar.ReadPath());
  std::vector<TZipEntryInfo> written;
  std::unordered_map<std::string, const TZipEntryInfo*> by_key;
  const bool read = check.ListEntries(written);
  for (const TZipEntryInfo& w : written)
    by_key.emplace(EntryNameKey(w.name), &w);
  bool whole = read && job.left_out + job.copied.size() == job.entries.size() &&
               written.size() == expected && by_key.size() == expected;
  for (size_t i = 0; whole && i < job.copied.size(); ++i) {
    const auto it = by_key.find(EntryNameKey(job.copied[i]->name));
    whole = it != by_key.end() && it->second->crc == job.copied[i]->crc &&
            it->second->size == job.copied[i]->size;
  }
  if (!whole) return Fail(TBookStatus::kArchiveError, kErrEntryCount, job.dest);
  return TBookStatus::kOk;
}

TBookStatus TJarBook::PrepareDescriptors(TSaveJob& job) {
  // Where the jar will stand: renamed after its title unless a jar or a
  // descriptor of that name is there already. (A link is renamed, not its
  // target: the name is the one the user sees.)
  job.target = job.folder + SafeFileName(info_.title, job.ext);
  if (BaseNameOf(job.target) != BaseNameOf(job.dest)) {
    job.target_taken =
        FileExists(job.target) ||
        FindCompanionFile(job.target, kDescriptorExt).has_value();
    job.rename_planned = !job.target_taken;
  }

  // Descriptor files for either outcome, made before the commit point.
  if (!jad_lines_.empty())
    job.old_jad = FindCompanionFile(job.dest, kDescriptorExt)
                      .value_or(ChangeFileExt(job.dest, kDescriptorExt));
  if (job.old_jad.empty()) return TBookStatus::kOk;
  job.target_jad = ChangeFileExt(job.target, ExtensionOf(job.old_jad));
  auto make_jad = [&](const std::string& jar_path, const std::string& jad_path,
                      std::vector<std::string>& lines, TNewFile& file) -> int {
    lines = jad_lines_;
    UpdateMidletLines(lines, {info_.name, job.new_size, BaseNameOf(jar_path)},
                      TLinesKind::kDescriptor);
    if (Faulty(TFaultPoint::kDescriptor)) return EIO;
    if (const int e = file.Create(jad_path, kTempPrefix)) return e;
    if (!file.Write(JoinLines(lines))) return errno ? errno : EIO;
    return file.Finish();
  };
  if (const int e = make_jad(job.dest, job.old_jad, job.jad_at_dest_lines,
                             job.jad_at_dest))
    return Fail(TBookStatus::kIoError, e, job.old_jad);
  if (job.rename_planned)
    if (const int e = make_jad(job.target, job.target_jad,
                               job.jad_at_target_lines, job.jad_at_target))
      return Fail(TBookStatus::kIoError, e, job.old_jad);
  return TBookStatus::kOk;
}

TBookStatus TJarBook::CommitJar(TSaveJob& job) {
  // The commit point: the new jar takes the old one's place, which becomes
  // the backup.
  if (Faulty(TFaultPoint::kCommit))
    return Fail(TBookStatus::kIoError, EIO, job.dest);
  if (const int e = job.jar.CommitWithBackup(job.real_dest, job.bak)) {
    if (e == EEXIST) return Fail(TBookStatus::kChanged, 0, job.dest);
    return Fail(TBookStatus::kIoError, e, e == EISDIR ? job.bak : job.dest);
  }
  job.lock.Unlock();
  return TBookStatus::kOk;
}

void TJarBook::RenameAfterTitle(TSaveJob& job) {
  // The rename after the title: the descriptor under the new name first,
  // then the jar, so that a jar never stands without its descriptor.
  job.final_path = job.dest;
  job.result =
      job.target_taken ? TBookStatus::kSavedNotRenamed : TBookStatus::kOk;
  job.jad_ok = job.old_jad.empty();
  job.jad_now = job.old_jad;
  bool renamed = false;
  if (job.rename_planned) {
    const bool jad_moved = job.old_jad.empty() ||
                           (!Faulty(TFaultPoint::kDescriptorCommit) &&
                            job.jad_at_target.CommitNew(job.target_jad) == 0);
    if (jad_moved && !Faulty(TFaultPoint::kRename) &&
        RenameNoReplace(job.dest, job.target)) {
      job.final_path = job.target;
      renamed = true;
      if (!job.old_jad.empty()) {
        if (FileExists(job.old_jad)) unlink(job.old_jad.c_str());
        jad_lines_ = job.jad_at_target_lines;
        job.jad_now = job.target_jad;
        job.jad_ok = true;
      }
    } else {
      if (jad_moved && !job.old_jad.empty()) unlink(job.target_jad.c_str());
      job.result = TBookStatus::kSavedNotRenamed;
    }
  }
  // Not renamed: the descriptor where it was is brought up to date.
  if (!renamed && !job.old_jad.empty()) {
    job.jad_error = Faulty(TFaultPoint::kDescriptorReplace)
                        ? EIO
                        : job.jad_at_dest.Commit(FollowLinks(job.old_jad));
    job.jad_ok = job.jad_error == 0;
    if (job.jad_ok) jad_lines_ = job.jad_at_dest_lines;
  }
  if (job.jad_ok) jad_path_ = job.jad_now;
  SyncFolderOf(job.final_path);
}

TBookStatus TJarBook::AdoptSavedJar(TSaveJob& job) {
  // The model now describes the jar that stands.
  std::vector<std::unique_ptr<TBookChapter>> kept;
  loaded_chapter_entries_.clear();
  for (const TPlanned& p : job.plan) {
    for (auto& c : chapters_)
      if (c.get() == p.chapter) kept.push_back(std::move(c));
  }
  for (size_t i = 0; i < kept.size(); ++i) {
    TBookChapter& c = *kept[i];
    if (!job.chapters_unchanged) {
      c.file_name_ = job.plan[i].name;
      c.source_entry_ = job.new_names[i];
      c.has_marker_ = true;
      c.modified_ = false;
    }
    if (c.has_marker_ && c.status_ == 0)
      loaded_chapter_entries_.push_back(c.source_entry_);
  }
  chapters_rebuilt_ = job.renumbered || kept.size() != chapters_.size();
  chapters_ = std::move(kept);
  manifest_lines_ = std::move(job.manifest);
  file_name_ = job.final_path;
  saved_name_ = job.final_path;
  info_.full_path = job.final_path;
  info_.file_size = job.new_size;
  info_.file_date = GetFileDate(job.final_path);
  index_crc_ = Crc32Zip(0, AsBytes(job.index_bytes));
  descriptor_stale_ = !job.jad_ok;
  Stamp(job.final_path, stamp_);
  // Saved in any case: what did not follow is told as what it is.
  if (!job.jad_ok)
    return Fail(TBookStatus::kSavedWithoutDescriptor,
                job.jad_error ? job.jad_error : EIO, job.jad_now);
  if (job.result == TBookStatus::kSavedNotRenamed)
    last_error_ = {job.result, 0, BaseNameOf(job.target)};
  return job.result;
}

// ---------------------------------------------------------------------------
// Text export

std::string TJarBook::ExportPath(const std::string& dest) const {
  const std::string where = AbsolutePath(dest.empty() ? file_name_ : dest);
  const bool as_zip = chapters_.size() >= 2;
  return FolderOf(where) + SafeFileName(info_.title, as_zip ? ".zip" : ".txt");
}

TBookStatus TJarBook::ExportAsText(const std::string& dest, bool replace) {
  return ExportTo(ExportPath(dest), chapters_.size() >= 2, replace);
}

TBookStatus TJarBook::ExportTo(const std::string& path, bool as_zip,
                               bool replace) {
  last_error_ = {};
  export_name_ = AbsolutePath(path);
  try {
    return DoExport(as_zip, replace);
  } catch (const std::bad_alloc&) {
    return Fail(TBookStatus::kIoError, ENOMEM, export_name_);
  } catch (const std::exception& e) {
    return Fail(TBookStatus::kIoError, EIO, e.what());
  }
}

TBookStatus TJarBook::DoExport(bool as_zip, bool replace) {
  if (!with_chapters_ || !IsValid())
    return Fail(TBookStatus::kRefused, 0, file_name_);
  // An export never takes the place of a book or a descriptor (this book's
  // or another's, whatever the case of the extension), nor of this book
  // under any name.
  const std::string ext = ExtensionOf(export_name_);
  if (EqualsIgnoreAsciiCase(std::string_view(ext), std::string_view(".jar")) ||
      EqualsIgnoreAsciiCase(std::string_view(ext),
                            std::string_view(kDescriptorExt)) ||
      SameFile(export_name_, file_name_) ||
      (!jad_path_.empty() && SameFile(export_name_, jad_path_)))
    return Fail(TBookStatus::kRefused, 0, export_name_);
  if (!replace && FileExists(export_name_))
    return Fail(TBookStatus::kTargetExists, EEXIST, export_name_);
  for (const auto& c : chapters_)
    if (c->status_ != 0)
      return Fail(TBookStatus::kChapterUnreadable, c->status_,
                  Utf16ToUtf8(c->file_name_));
  if (as_zip && chapters_.empty())
    return Fail(TBookStatus::kRefused, 0, "the book has no chapters");

  TNewFile file;
  if (const int e = file.Create(export_name_, kTempPrefix))
    return Fail(TBookStatus::kIoError, e, export_name_);
  if (!as_zip) {
    std::string bytes;
    for (const auto& c : chapters_) bytes += c->TextFileBytes();
    if (Faulty(TFaultPoint::kExportWrite) || !file.Write(bytes))
      return Fail(TBookStatus::kIoError, errno ? errno : EIO, export_name_);
  } else {
    THandleStream32 out(file.Handle(), false);
    TZipBuilder builder(out);
    const uint32_t now_dos = NowDosDateTime();
    // Distinct names, compared as the zip readers compare them: a repeated
    // title gets " (2)", " (3)"...
    std::unordered_set<std::string> used;
    std::unordered_map<std::string, size_t> next_suffix;
    for (const auto& c : chapters_) {
      std::string name = SafeFileName(c->title_, ".txt");
      const std::string base_key = EntryNameKey(name);
      size_t& n = next_suffix.try_emplace(base_key, 2).first->second;
      while (used.count(EntryNameKey(name)))
        name = SafeFileName(c->title_ + u" (" + DecimalU16(n++) + u")", ".txt");
      used.insert(EntryNameKey(name));
      const std::string bytes = c->TextFileBytes();
      if (Faulty(TFaultPoint::kExportWrite))
        return Fail(TBookStatus::kIoError, EIO, name);
      if (int r = builder.AddEntry(name, AsBytes(bytes), now_dos))
        return Fail(TBookStatus::kArchiveError, r,
                    IsWriteErrorId(r) ? export_name_ : name);
    }
    if (int r = builder.Finish())
      return Fail(TBookStatus::kArchiveError, r, export_name_);
  }
  // The older export becomes its backup only as the new one, whole, takes
  // its place: the export's name never stands empty.
  const std::string target = FollowLinks(export_name_);
  if (const int e = file.CommitWithBackup(target, target + ".bak"))
    return Fail(TBookStatus::kIoError, e,
                e == EISDIR ? target + ".bak" : export_name_);
  return TBookStatus::kOk;
}

// ---------------------------------------------------------------------------
// Deleting

TBookStatus DeleteBookFiles(const std::string& jar_path, bool to_trash,
                            TBookError* error) {
  std::vector<std::string> paths;
  if (FileExists(jar_path)) paths.push_back(jar_path);
  if (std::optional<std::string> jad =
          FindCompanionFile(jar_path, kDescriptorExt))
    paths.push_back(*jad);
  auto fail = [&](TBookStatus s, int id, const std::string& d) {
    if (error) *error = {s, id, d};
    return s;
  };
  if (paths.empty()) return fail(TBookStatus::kNotFound, ENOENT, jar_path);
  if (to_trash) {
    const TTrashResult r = MoveToTrash(paths);
    if (!r.Ok()) return fail(TBookStatus::kIoError, EIO, r.failed.front());
  } else {
    for (const std::string& p : paths)
      if (unlink(p.c_str()) != 0) return fail(TBookStatus::kIoError, errno, p);
  }
  if (error) *error = {};
  return TBookStatus::kOk;
}

}  // namespace qs
