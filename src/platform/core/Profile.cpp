/*
 * Reads an INI file into a list of lines, answers lookups from that list, and writes it back whole
 * after a change. Each call loads the file afresh, so nothing is cached between calls. Lookups go
 * in two steps: Section() gives a range of line indexes, and Key() searches within it. Those
 * indexes hold only until the next Add() or Erase(). Writers check their arguments, then hold one
 * mutex from loading to saving, so that two threads cannot both start from the same old file and
 * lose a change. Readers take no lock, because a save swaps the file by a rename.
 */
#include "platform/core/Profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qs {
namespace {

// Writes of one process to its settings are made one at a time.
std::mutex& ProfileMutex() {
  // Built at first use, so it is ready even for a call made while other statics are being set up.
  static std::mutex mu;
  return mu;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Folds only a to z, by hand, so the result does not depend on the locale. The bytes of other
// UTF-8 letters must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// One line of the file as read, kept whole for writing back.
struct Line {
  // Lines start as kOther, and Parse() changes that only when it recognises a header or a key.
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string text;   // without its line end
  std::string name;   // section or key name, trimmed
  std::string value;  // a key's value, trimmed
};

class ProfileFile {
 public:
  // Reads `path`; a missing or unreadable file reads as empty.
  explicit ProfileFile(const std::string& path) {
    std::string data;
    if (FILE* f = fopen(path.c_str(), "rb")) {
      char buf[65536];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
      fclose(f);
    }
    std::string_view rest = data;
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    while (!rest.empty()) {
      size_t end = rest.find('\n');
      std::string_view text = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view()
                                           : rest.substr(end + 1);
      // The CR is dropped here and Save() ends lines with LF alone, so a write turns a CR LF file
      // into an LF one.
      if (text.ends_with('\r')) text.remove_suffix(1);
      Add(std::string(text));
    }
  }

  // Inserts before index `at`, or at the end when `at` is past the last line, as the default is.
  // The line is parsed at once so that later lookups see it; indexes behind it move up by one.
  void Add(std::string text, size_t at = SIZE_MAX) {
    auto it = at >= lines_.size() ? lines_.end() : lines_.begin() + at;
    it = lines_.insert(it, Line{Line::kOther, std::move(text), {}, {}});
    Parse(*it);
  }

  // [first, last) lines of the section's body (after its header); nothing
  // when there is no such section.
  std::optional<std::pair<size_t, size_t>> Section(
      std::string_view name) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (lines_[i].kind != Line::kSection || !SameName(lines_[i].name, name))
        continue;
      size_t end = i + 1;
      while (end < lines_.size() && lines_[end].kind != Line::kSection) ++end;
      return std::make_pair(i + 1, end);
    }
    return std::nullopt;
  }

  std::optional<size_t> Key(std::pair<size_t, size_t> body,
                            std::string_view key) const {
    for (size_t i = body.first; i < body.second; ++i) {
      if (lines_[i].kind == Line::kKey && SameName(lines_[i].name, key))
        return i;
    }
    return std::nullopt;
  }

  // Where a new line of a section goes: after its last line that is not
  // blank, so the blank lines between sections stay between them.
  size_t Append(std::pair<size_t, size_t> body) const {
    size_t at = body.second;
    while (at > body.first && Trim(lines_[at - 1].text).empty()) --at;
    return at;
  }

  // Adds a section at the end of the file, separated by a blank line.
  std::pair<size_t, size_t> AddSection(std::string_view name) {
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) Add("");
    Add("[" + std::string(name) + "]");
    // An empty range at the end of the list, where Append() and Add() then put the first line.
    return {lines_.size(), lines_.size()};
  }

  void Erase(size_t first, size_t last) {
    lines_.erase(lines_.begin() + first, lines_.begin() + last);
  }

  const std::vector<Line>& lines() const { return lines_; }

  // Replaces `path` with these lines through a temporary file and a rename.
  bool Save(const std::string& path) const {
    std::string data;
    for (const Line& l : lines_) {
      data += l.text;
      data += '\n';
    }
    // A link to the settings file stays a link: its target is replaced.
    std::string target = path;
    // realpath fails when the file does not exist yet, and `path` is then used as given.
    if (char* real = realpath(path.c_str(), nullptr)) {
      target = real;
      free(real);
    }
    mode_t mode = 0644;
    struct stat st;
    // mkstemp creates its file for the owner alone, so the old file's permission bits are carried
    // over; a new file gets 0644.
    if (stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
    const size_t slash = target.rfind('/');
    // The temporary file sits beside the target because a rename cannot cross file systems.
    std::string temp =
        (slash == std::string::npos ? std::string()
                                    : target.substr(0, slash + 1)) +
        ".qsini.XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
      SetLastError(ErrorFromErrno(errno));
      return false;
    }
    bool ok = fchmod(fd, mode) == 0;
    // write may take only part of the data, so the loop goes on from `done`, and a call
    // interrupted by a signal is repeated.
    for (size_t done = 0; ok && done < data.size();) {
      ssize_t n = write(fd, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += size_t(n);
    }
    // The data is flushed before the rename, or a crash could leave the new name on a file whose
    // contents never reached the disk.
    ok = ok && fsync(fd) == 0;
    // Kept before close, which may overwrite the errno of the step that failed.
    const int err = errno;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), target.c_str()) == 0) return true;
    SetLastError(ErrorFromErrno(ok ? errno : err));
    unlink(temp.c_str());
    return false;
  }

 private:
  // Sorts a line by its trimmed text while `text` itself stays untouched for writing back. "[ Main
  // ] x" is a section named "Main", as what follows the bracket is ignored. A "[" without a "]" is
  // no header and may still count as a key if it holds "=".
  static void Parse(Line& l) {
    std::string_view t = Trim(l.text);
    if (t.starts_with('[')) {
      size_t close = t.find(']');
      if (close != std::string_view::npos) {
        l.kind = Line::kSection;
        l.name = std::string(Trim(t.substr(1, close - 1)));
        return;
      }
    }
    if (t.starts_with(';') || t.starts_with('#')) return;
    // The first "=" splits the line: "a = b=c" has the name "a" and the value "b=c".
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return;
    l.kind = Line::kKey;
    l.name = std::string(Trim(t.substr(0, eq)));
    l.value = std::string(Trim(t.substr(eq + 1)));
  }

  std::vector<Line> lines_;
};

// Gives the longest length up to `max` that does not split a character. "a" followed by a two-byte
// letter, cut at 2, would end inside the letter, so the result is 1.
size_t Utf8Cut(std::string_view s, size_t max) {
  if (s.size() <= max) return s.size();
  // Back off over continuation bytes to the start of the cut sequence.
  size_t n = max;
  while (n > 0 && (uint8_t(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

// Copies a zero-separated list into a buffer of `size` bytes (see
// GetPrivateProfileStringA and GetPrivateProfileSectionA).
DWORD CopyList(const std::vector<std::string>& items, LPSTR buffer,
               DWORD size) {
  if (!buffer || size == 0) return 0;
  // One byte has no room for the two closing zeros, so it gets a single one.
  if (size == 1) {
    buffer[0] = 0;
    return 0;
  }
  size_t used = 0;
  const size_t room = size - 2;  // two zeros always fit
  for (const std::string& item : items) {
    // An item with its own zero may fill the buffer up to `size` - 1, which leaves the last byte
    // for the list's final zero. With `size` 8, "abc" takes 4 bytes; "defg" would need 5 more and
    // passes the limit of 7, so only "de" is copied and the result is 6.
    if (used + item.size() + 1 > room + 1) {
      // Cut: what fits of this item (if anything), then zeros to the end.
      if (used <= room) {
        const size_t n = Utf8Cut(item, room - used);
        memcpy(buffer + used, item.data(), n);
        used += n;
        buffer[used++] = 0;
      }
      // Clears whatever a shortened character left over, so the count returned on a cut is `size`
      // - 2 in each case.
      memset(buffer + used, 0, size - used);
      return DWORD(size - 2);
    }
    memcpy(buffer + used, item.data(), item.size());
    used += item.size();
    buffer[used++] = 0;
  }
  buffer[used] = 0;
  // An empty list has no item to supply the first of the two zeros.
  if (used == 0) buffer[1] = 0;
  return DWORD(used);
}

std::vector<std::string> SectionLines(ProfileFile& f,
                                      std::string_view section) {
  std::vector<std::string> out;
  auto body = f.Section(section);
  if (!body) return out;
  for (size_t i = body->first; i < body->second; ++i) {
    const Line& l = f.lines()[i];
    if (l.kind == Line::kKey) {
      // Put together from the trimmed parts, so "a = b" in the file comes out as "a=b".
      out.push_back(l.name + "=" + l.value);
    }
  }
  return out;
}

// Expects a section name that is already trimmed. The checks come before the file is read, so a
// refused call changes nothing.
bool ReplaceSection(const std::string& path, std::string_view section,
                    std::span<const std::string> lines) {
  if (HasLineBreak(section) || section.find(']') != std::string_view::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  for (const std::string& l : lines) {
    if (HasLineBreak(l)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
  }
  std::lock_guard<std::mutex> lock(ProfileMutex());
  ProfileFile f(path);
  auto body = f.Section(section);
  if (!body) body = f.AddSection(section);
  // Keep the blank lines that end the section.
  const size_t end = f.Append(*body);
  // Erasing leaves the blank lines starting at `body->first`; the new lines go in one after
  // another from there and push them down.
  f.Erase(body->first, end);
  size_t at = body->first;
  for (const std::string& l : lines) f.Add(l, at++);
  return f.Save(path);
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_value,
                               LPSTR buffer, DWORD size, LPCSTR file) {
  if (!buffer || size == 0 || !file) return 0;
  ProfileFile f(file);
  // A null section wins over a null key. An unknown section gives an empty list here, and the
  // default value is not used.
  if (!section || !key) {
    std::vector<std::string> names;
    if (!section) {
      for (const Line& l : f.lines()) {
        if (l.kind == Line::kSection) names.emplace_back(l.name);
      }
    } else if (auto body = f.Section(Trim(section))) {
      for (size_t i = body->first; i < body->second; ++i) {
        if (f.lines()[i].kind == Line::kKey)
          names.emplace_back(f.lines()[i].name);
      }
    }
    return CopyList(names, buffer, size);
  }
  std::string_view value = default_value ? Trim(default_value) : "";
  if (auto body = f.Section(Trim(section))) {
    // `value` now points into `f`, which lives until the copy below is done.
    if (auto k = f.Key(*body, Trim(key))) value = f.lines()[*k].value;
  }
  // Leaves one byte for the zero; with `size` 1 only that zero is written.
  const size_t n = Utf8Cut(value, size - 1);
  memcpy(buffer, value.data(), n);
  buffer[n] = 0;
  return DWORD(n);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value,
                                LPCSTR file) {
  if (!section || !file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string_view s = Trim(section);
  // Null and empty look alike once they are views, so the branches below test the `key` and
  // `value` pointers, where null means delete.
  const std::string_view k = key ? Trim(key) : std::string_view();
  const std::string_view v = value ? Trim(value) : std::string_view();
  // Nothing may break a line, end a header early or make a name hold "=".
  if (HasLineBreak(s) || s.find(']') != std::string_view::npos ||
      HasLineBreak(k) || k.find('=') != std::string_view::npos ||
      (key && k.empty()) || HasLineBreak(v)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(ProfileMutex());
  ProfileFile f(file);
  auto body = f.Section(s);
  if (!key) {
    // Deleting what is not there succeeds without rewriting the file.
    if (!body) return TRUE;
    // The header goes with its lines.
    f.Erase(body->first - 1, body->second);
    return f.Save(file) ? TRUE : FALSE;
  }
  if (!value) {
    if (!body) return TRUE;
    auto at = f.Key(*body, k);
    if (!at) return TRUE;
    f.Erase(*at, *at + 1);
    return f.Save(file) ? TRUE : FALSE;
  }
  std::string line = std::string(k) + "=" + std::string(v);
  if (!body) body = f.AddSection(s);
  if (auto at = f.Key(*body, k)) {
    // The key keeps the spelling the file gave it.
    line = f.lines()[*at].name + "=" + std::string(v);
    // The new line goes in at the index just freed, so the key keeps its place among its
    // neighbours and comments.
    f.Erase(*at, *at + 1);
    f.Add(std::move(line), *at);
  } else {
    f.Add(std::move(line), f.Append(*body));
  }
  return f.Save(file) ? TRUE : FALSE;
}

DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size,
                                LPCSTR file) {
  if (!buffer || size == 0 || !section || !file) return 0;
  ProfileFile f(file);
  return CopyList(SectionLines(f, Trim(section)), buffer, size);
}

BOOL WritePrivateProfileSectionA(LPCSTR section, LPCSTR data, LPCSTR file) {
  if (!section || !file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> lines;
  // Steps from piece to piece until an empty one: "a=1", zero, "b=2", zero, zero gives two lines.
  // Null `data` gives none, which empties the section but keeps its header.
  for (const char* p = data; p && *p; p += strlen(p) + 1) lines.emplace_back(p);
  return WriteProfileSection(file, section, lines) ? TRUE : FALSE;
}

// An existing key with nothing after its "=" returns an empty string, which callers can tell from
// an absent key. The value is returned as a copy because the parsed file ends with the call.
std::optional<std::string> ReadProfileString(const std::string& file,
                                             std::string_view section,
                                             std::string_view key) {
  ProfileFile f(file);
  auto body = f.Section(Trim(section));
  if (!body) return std::nullopt;
  auto k = f.Key(*body, Trim(key));
  if (!k) return std::nullopt;
  return f.lines()[*k].value;
}

std::vector<std::string> ReadProfileSection(const std::string& file,
                                            std::string_view section) {
  ProfileFile f(file);
  return SectionLines(f, Trim(section));
}

bool WriteProfileSection(const std::string& file, std::string_view section,
                         std::span<const std::string> lines) {
  // Trims the name here, as ReplaceSection() matches and writes it as given.
  return ReplaceSection(file, Trim(section), lines);
}

}  // namespace qs
