// Helpers of the archive tests: a temporary folder per test, running the
// peer tools, reading and writing files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qs::test {

using Bytes = std::vector<uint8_t>;

// Owns one folder for its lifetime: paths built with operator/ stay usable only until the object
// is destroyed, which removes the folder and everything in it.
class TempDir {
 public:
  TempDir() {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "qsarcXXXXXX").string();
    // mkdtemp overwrites the six X's in place, so it needs the string's own writable buffer.
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

// Wraps s as one shell word. A single quote inside closes the quoting, adds an escaped quote and
// reopens it, so a'b becomes 'a'\''b'.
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

// Runs `command` through the shell; returns its standard output and sets
// `status` to its exit status.
inline std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  // A shell ended by a signal has no exit code and reports -1, as a failed popen does.
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

inline bool HaveTool(const std::string& tool) {
  int st = 0;
  Shell("command -v " + tool + " >/dev/null 2>&1", &st);
  return st == 0;
}

inline Bytes ReadFile(const std::string& path) {
  // A file that cannot be opened yields an empty vector, not an error.
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

inline void WriteFile(const std::string& path, const Bytes& data) {
  // Creates missing parent folders, so a nested path needs no setup.
  std::filesystem::create_directories(
      std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()),
          std::streamsize(data.size()));
}

inline void WriteFile(const std::string& path, const std::string& text) {
  WriteFile(path, Bytes(text.begin(), text.end()));
}

inline Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Deterministic pseudo-random bytes.
inline Bytes RandomBytes(size_t n, uint32_t seed) {
  Bytes b(n);
  // Xorshift never leaves state zero; the + 1 makes seed 0 start from 1.
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : b) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = uint8_t(x);
  }
  return b;
}

// The qsarc driver built beside the tests.
inline std::string QsarcPath() {
  return std::string(QS_BINARY_DIR) + "/tools/qsarc/qsarc";
}

}  // namespace qs::test
