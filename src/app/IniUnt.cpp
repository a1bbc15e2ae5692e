/*
 * Reads and writes typed settings in one INI file through the profile functions, and works out
 * where that file lives. The integer and Boolean readers go through ReadString and the matching
 * writers through WriteString, so the rules on empty values and line breaks hold for them too.
 * Whole sections pass through the values_ member: ReadSection fills it and WriteSection writes
 * back what it holds then.
 */
#include "app/IniUnt.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>

#include "platform/core/Files.h"
#include "platform/core/Profile.h"

namespace qs {
namespace {

// A string_view need not end in a NUL, while the profile functions take C strings.
std::string Z(std::string_view s) { return std::string(s); }

bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// Folds only A to Z, whatever the locale; other bytes must match exactly.
bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// True when a file can be made or replaced at `path`: the folder is
// writable, and the file, when it exists, is a writable regular file.
bool Writable(const std::string& path) {
  // The folder is "." for "a.ini", "/" for "/a.ini" and "/x" for "/x/a.ini".
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos
                                 ? "."
                                 : (slash == 0 ? "/" : path.substr(0, slash));
  if (access(folder.c_str(), W_OK | X_OK) != 0) return false;
  struct stat st;
  // Only a missing file counts as one that can be made; any other stat error means no.
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode) && access(path.c_str(), W_OK) == 0;
}

}  // namespace

std::string TIniFilePlus::ReadString(std::string_view section,
                                     std::string_view key,
                                     std::string_view default_value) const {
  std::optional<std::string> v = ReadProfileString(file_name_, section, key);
  // An empty stored value counts as absent, so "key=" gives the default.
  if (!v || v->empty()) return Z(default_value);
  return *v;
}

int TIniFilePlus::ReadInteger(std::string_view section, std::string_view key,
                              int default_value) const {
  const std::string text = ReadString(section, key, "");
  long long v = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars does not accept a leading plus sign, so "+5" has to lose it first.
  if (begin != end && *begin == '+') ++begin;
  auto [p, ec] = std::from_chars(begin, end, v);
  // The whole text must be a number that fits an int: "12px" stops before the end, and 3000000000
  // parses but exceeds INT_MAX, so both give the default.
  if (text.empty() || ec != std::errc() || p != end || v < INT_MIN ||
      v > INT_MAX) {
    return default_value;
  }
  return int(v);
}

// Accepts just the two forms WriteBool produces; a word such as "true" gives the default.
bool TIniFilePlus::ReadBool(std::string_view section, std::string_view key,
                            bool default_value) const {
  const std::string text = ReadString(section, key, "");
  if (text == "0") return false;
  if (text == "1") return true;
  return default_value;
}

bool TIniFilePlus::WriteString(std::string_view section, std::string_view key,
                               std::string_view value) {
  // A break inside any of the three would start a new line in the file, which would be read back
  // as another key or section.
  if (HasLineBreak(value) || HasLineBreak(key) || HasLineBreak(section))
    return false;
  return WritePrivateProfileStringA(Z(section).c_str(), Z(key).c_str(),
                                    Z(value).c_str(), file_name_.c_str()) != 0;
}

bool TIniFilePlus::WriteInteger(std::string_view section, std::string_view key,
                                int value) {
  return WriteString(section, key, std::to_string(value));
}

bool TIniFilePlus::WriteBool(std::string_view section, std::string_view key,
                             bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

bool TIniFilePlus::DeleteKey(std::string_view section, std::string_view key) {
  // A null value tells the profile function to remove the key, where an empty string would leave
  // "key=" behind.
  return WritePrivateProfileStringA(Z(section).c_str(), Z(key).c_str(), nullptr,
                                    file_name_.c_str()) != 0;
}

int TIniFilePlus::ReadSection(std::string_view section) {
  values_ = ReadProfileSection(file_name_, section);
  return int(values_.size());
}

// Writes only lines that hold a "=" and no line break, and of several with the same name only the
// first, ignoring ASCII case: "A=1" and "a=2" leave "A=1".
bool TIniFilePlus::WriteSection(std::string_view section) {
  std::vector<std::string> lines;
  // These views point into the strings of values_, which must not change while the loop runs.
  std::vector<std::string_view> names;
  for (const std::string& line : values_) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || HasLineBreak(line)) continue;
    const std::string_view name = std::string_view(line).substr(0, eq);
    bool seen = false;
    for (std::string_view n : names) seen = seen || SameAsciiText(n, name);
    if (seen) continue;
    names.push_back(name);
    lines.push_back(line);
  }
  return WriteProfileSection(file_name_, section, lines);
}

// Prefers a file beside the program and turns to the user's config folder only when that place
// cannot be written. The second path creates folders as a side effect.
std::string SettingsFilePath(const std::string& exe_path,
                             const std::string& config_home) {
  const std::string beside = ChangeFileExt(exe_path, ".ini");
  // An empty program path would leave just ".ini" in the current folder, so it skips this choice.
  if (!exe_path.empty() && Writable(beside)) return beside;
  std::string home = config_home;
  if (home.empty()) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative value is ignored, as it would depend on the current folder.
    if (xdg && *xdg == '/') {
      home = xdg;
    } else {
      const char* h = std::getenv("HOME");
      home = std::string(h && *h ? h : "/tmp") + "/.config";
    }
  }
  const std::string folder = home + "/quillstack";
  // Made one level at a time: the config folder may not exist yet either.
  mkdir(home.c_str(), 0700);
  // The result is not looked at, because mkdir also fails when the folder already exists. New
  // folders are open to their owner alone.
  mkdir(folder.c_str(), 0700);
  // Keeps only the file name: "/opt/x/app.ini" gives "app.ini" under the config folder.
  const size_t slash = beside.rfind('/');
  return folder + "/" +
         (slash == std::string::npos ? beside : beside.substr(slash + 1));
}

}  // namespace qs
