// Helpers the test programs share: a temporary folder per test and running
// the peer tools (unzip, python3, jar, ...) through the shell.
#pragma once

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

namespace qs::test {

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "qstest") {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (mkdtemp(tmpl.data()) == nullptr)
      throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

// `s` quoted for the shell.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// Runs `command` through the shell; returns its exit status (-1 when it did
// not exit normally) and its standard output.
inline std::pair<int, std::string> Run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {-1, out};
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, std::move(out)};
}

// Runs `command` through the shell; returns its standard output and sets
// `status` to its exit status.
inline std::string Shell(const std::string& command, int* status = nullptr) {
  auto [rc, out] = Run(command);
  if (status) *status = rc;
  return out;
}

inline bool HaveTool(const std::string& tool) {
  return Run("command -v " + tool + " >/dev/null 2>&1").first == 0;
}

// The entries of a jar, name to bytes, as Python's zipfile reads them; empty
// when it cannot read the jar.
inline std::map<std::string, std::string> JarEntries(const std::string& jar) {
  auto [rc, text] =
      Run("python3 -c 'import sys, zipfile\n"
          "z = zipfile.ZipFile(sys.argv[1])\n"
          "for i in z.infolist(): print(i.filename + \"\\t\" + "
          "z.read(i).hex())' " +
          Quote(jar) + " 2>/dev/null");
  std::map<std::string, std::string> out;
  if (rc != 0) return out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    std::string bytes;
    for (size_t i = tab + 1; i + 1 < line.size(); i += 2)
      bytes += char(std::stoi(line.substr(i, 2), nullptr, 16));
    out[line.substr(0, tab)] = bytes;
  }
  return out;
}

}  // namespace qs::test
