#include "ebook/Utils.h"

#include <dirent.h>
#include <sys/stat.h>

#include <ctime>

#include "platform/core/Files.h"
#include "platform/core/Trash.h"

namespace qs {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Trailing-byte count by lead byte (0 for ASCII and for continuation bytes,
// which are not lead bytes at all) and the value subtracted after
// accumulation: the lead byte's marker bits and those of the continuation
// bytes, folded together, so that ((b0 << 6) + b1) << 6 ... minus the offset
// is the character.
constexpr int TrailingBytes(uint8_t b) {
  return b < 0xC0   ? 0
         : b < 0xE0 ? 1
         : b < 0xF0 ? 2
         : b < 0xF8 ? 3
         : b < 0xFC ? 4
                    : 5;
}
constexpr uint32_t kOffsets[6] = {0x00000000, 0x00003080, 0x000E2080,
                                  0x03C82080, 0xFA082080, 0x82082080};

}  // namespace

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  out.resize(text.size() * 3);
  char* p = out.data();
  for (char16_t u : text) {
    if (u != 0 && u < 0x80) {
      *p++ = char(u);
    } else if (u < 0x800) {  // U+0000 lands here as C0 80
      *p++ = char(0xC0 | u >> 6);
      *p++ = char(0x80 | (u & 0x3F));
    } else {
      *p++ = char(0xE0 | u >> 12);
      *p++ = char(0x80 | ((u >> 6) & 0x3F));
      *p++ = char(0x80 | (u & 0x3F));
    }
  }
  out.resize(size_t(p - out.data()));
  return out;
}

std::u16string Utf8ToWide(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t lead = uint8_t(bytes[i]);
    if (lead < 0x80) {
      out += char16_t(lead);
      ++i;
      continue;
    }
    const int trail = TrailingBytes(lead);
    bool ok = trail > 0 && n - i > size_t(trail);
    for (int k = 1; ok && k <= trail; ++k)
      ok = (uint8_t(bytes[i + k]) & 0xC0) == 0x80;
    if (!ok) {
      out += kReplacement;
      ++i;
      continue;
    }
    uint32_t ch = 0;
    for (int k = 0; k < trail; ++k) ch = (ch + uint8_t(bytes[i + k])) << 6;
    ch += uint8_t(bytes[i + trail]);
    ch -= kOffsets[trail];
    i += size_t(trail) + 1;
    if (ch <= 0xFFFF) {
      out += char16_t(ch);  // includes surrogate halves encoded one by one
    } else if (ch <= 0x10FFFF) {
      ch -= 0x10000;
      out += char16_t(0xD800 + (ch >> 10));
      out += char16_t(0xDC00 + (ch & 0x3FF));
    } else {
      out += kReplacement;
    }
  }
  return out;
}

std::string IncludeBackslash(std::string_view path) {
  std::string out(path);
  if (!out.empty() && out.back() != '/') out += '/';
  return out;
}

std::string ExcludeBackslash(std::string_view path) {
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

std::string GetTempDir() { return SystemTempDir(); }

bool DeleteTree(std::string_view path) {
  const std::string p = ExcludeBackslash(path);
  const size_t slash = p.rfind('/');
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  if (name.empty()) return false;
  // An existing entry is deleted alone, even when its name holds "*" or "?"
  // (legal in names here), so that no other file matches it by accident.
  struct stat st;
  if (lstat(p.c_str(), &st) == 0) return RemoveTree(p);

  // Otherwise the last component is a mask in its folder; folders that match
  // are deleted whole.
  const std::string dir =
      slash == std::string::npos ? "" : p.substr(0, slash + 1);
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  std::vector<std::string> matches;
  while (dirent* entry = readdir(d)) {
    std::string_view n = entry->d_name;
    if (n != "." && n != ".." && MatchesMask(n, name)) matches.emplace_back(n);
  }
  closedir(d);
  bool ok = !matches.empty();
  for (const std::string& m : matches) ok = RemoveTree(dir + m) && ok;
  return ok;
}

void FindFiles(std::string_view dir, std::string_view mask,
               std::vector<std::string>& list) {
  list = ListFiles(IncludeBackslash(dir), mask);
}

double GetFileDate(const std::string& path) {
  struct stat st;
  struct timespec when;
  if (stat(path.c_str(), &st) == 0) {
    when = st.st_mtim;
  } else {
    clock_gettime(CLOCK_REALTIME, &when);
  }
  return FileTimeToDate(when);
}

double FileTimeToDate(const struct timespec& when) {
  // Days since 1899-12-30 in local time: the local calendar date and clock
  // time, counted as if in UTC so that no zone shifts them again.
  struct tm local;
  localtime_r(&when.tv_sec, &local);
  const time_t as_utc = timegm(&local);
  constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as a date-time
  return kUnixEpochDays +
         (double(as_utc) + double(when.tv_nsec) / 1e9) / 86400.0;
}

uint64_t GetFileSize(const std::string& path) {
  return FileSize64(path).value_or(0);
}

bool ShellDeleteFiles(std::span<const std::string> files, bool to_recycle_bin,
                      bool /*confirm*/) {
  if (files.empty()) return false;
  if (to_recycle_bin) return MoveToTrash(files).Ok();
  bool ok = true;
  for (const std::string& f : files) {
    struct stat st;
    ok = !f.empty() && lstat(f.c_str(), &st) == 0 && RemoveTree(f) && ok;
  }
  return ok;
}

int SplitList(std::string_view separators, std::string_view text,
              std::vector<std::string>& strings) {
  int added = 0;
  size_t i = 0;
  const size_t n = text.size();
  auto is_separator = [&](char c) {
    return c == '\r' || c == '\n' ||
           separators.find(c) != std::string_view::npos;
  };
  while (i <= n) {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t head = i;
    char quote = 0;
    while (i < n && (quote != 0 || !is_separator(text[i]))) {
      if (text[i] == '\'' || text[i] == '"') {
        if (quote == 0) {
          quote = text[i];
        } else if (quote == text[i]) {
          quote = 0;
        }
      }
      ++i;
    }
    if (i > head) {
      strings.emplace_back(text.substr(head, i - head));
      ++added;
    }
    ++i;  // past the separator (or the end)
  }
  return added;
}

}  // namespace qs
