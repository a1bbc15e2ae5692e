// Helpers of the writer tests: a temporary folder per test, files, the peer
// tools as oracles and the Python description of an archive.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/ShellSupport.h"

namespace qs::test {

using Bytes = std::vector<uint8_t>;

// Missing parent folders are created first, so a test can write "in/sub/x" in one call. An
// existing file is truncated and replaced.
inline void WriteFile(const std::string& path, const std::string& data) {
  std::filesystem::create_directories(
      std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// Reads in binary, so the bytes compare exactly. A path that cannot be opened gives an empty
// string, not an error.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A linear congruential generator: the same seed gives the same bytes on each run. It takes bits
// 23 to 30 of the state because the low bits of such a generator repeat after short periods.
inline std::string RandomBytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (auto& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = char(seed >> 23);
  }
  return s;
}

// The environment variable wins over the path compiled in, so a built test can run against a
// source tree that has moved.
inline std::string SourceDir() {
  const char* env = getenv("QS_SOURCE_DIR");
  return env ? env : QS_SOURCE_DIR;
}

inline std::string Qsarc() {
  return std::string(QS_BINARY_DIR) + "/tools/qsarc/qsarc";
}

// Names of the files in `dir` that a writer left behind ("zod" prefix).
inline std::vector<std::string> TempLeftovers(const std::string& dir) {
  std::vector<std::string> out;
  // Looks at the folder itself and not below it; a test that writes into several folders has to
  // ask for each.
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n.rfind("zod", 0) == 0) out.push_back(n);
  }
  return out;
}

// The members stand in the order of the checker's columns, because CheckWithPython fills them by
// position. Moving one means moving its column too.
struct EntryCheck {
  std::string raw_name;  // stored bytes
  int flags = 0;
  int method = 0;
  std::string crc;
  uint64_t packed = 0;
  uint64_t size = 0;
  // Compared before and after an update to show that an entry was carried over unchanged.
  std::string span_hash;
  int made_by = 0;
  int needed = 0;
  int internal = 0;
  std::string zlib_equal;  // "1", "0" or "-"
};

struct ArchiveCheck {
  bool ok = false;  // Python read it and testzip found no bad entry
  std::string comment_hex;
  bool gapless = false;
  std::vector<EntryCheck> entries;
  // For a name stored twice the last entry wins here, while `entries` keeps both. Indexing a
  // missing name inserts a blank entry, so tests check count() where presence matters.
  std::map<std::string, EntryCheck> by_name;
};

// Takes two digits at a time, "3041" giving "0A". A single digit left at the end is ignored.
inline std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// `level` goes to the script for its zlib comparison. If the script fails, the test is marked
// failed and the result keeps ok == false.
inline ArchiveCheck CheckWithPython(const std::string& archive, int level = 6) {
  ArchiveCheck check;
  int status = 0;
  std::string out = Shell(
      "python3 " + Quote(SourceDir() + "/tests/archive_write/zipcheck.py") +
          " " + Quote(archive) + " " + std::to_string(level) + " 2>&1",
      &status);
  if (status != 0) {
    ADD_FAILURE() << "zipfile could not read " << archive << ":\n" << out;
    return check;
  }
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("testzip=", 0) == 0) {
      // The tab is part of the match: testzip gives the name of a bad entry, and one starting with
      // "None" must not pass as success.
      check.ok = line.rfind("testzip=None\t", 0) == 0;
      size_t c = line.find("comment=") + 8;
      check.comment_hex = line.substr(c, line.find('\t', c) - c);
      check.gapless = line.find("gapless=1") != std::string::npos;
      continue;
    }
    std::vector<std::string> f;
    std::istringstream cols(line);
    std::string col;
    while (std::getline(cols, col, '\t')) f.push_back(col);
    // Error output is merged into the same stream, so a line without exactly 11 columns is passed
    // over instead of being parsed.
    if (f.size() != 11) continue;
    EntryCheck e{Unhex(f[0]),
                 std::stoi(f[1]),
                 std::stoi(f[2]),
                 f[3],
                 std::stoull(f[4]),
                 std::stoull(f[5]),
                 f[6],
                 std::stoi(f[7]),
                 std::stoi(f[8]),
                 std::stoi(f[9]),
                 f[10]};
    check.by_name[e.raw_name] = e;
    check.entries.push_back(e);
  }
  return check;
}

// Every peer tool accepts the archive: unzip -t, 7-Zip, bsdtar (also as a
// streaming reader from a pipe), Python's zipfile and, with `jar`, the JDK's
// jar tool. Returns Python's description.
inline ArchiveCheck ExpectToolsAccept(const std::string& archive,
                                      bool jar = false) {
  int s = 0;
  std::string out = Shell("unzip -tq " + Quote(archive) + " 2>&1", &s);
  EXPECT_EQ(s, 0) << "unzip: " << out;
  out = Shell("7zz t " + Quote(archive) + " 2>&1", &s);
  EXPECT_EQ(s, 0) << "7zz: " << out;
  out = Shell("bsdtar -xOf " + Quote(archive) + " >/dev/null 2>&1", &s);
  EXPECT_EQ(s, 0) << "bsdtar: " << out;
  // A pipe cannot seek, so the reader has to manage with the local headers in order. The shell's
  // status is that of bsdtar, the last command.
  out = Shell("cat " + Quote(archive) + " | bsdtar -xOf - >/dev/null 2>&1", &s);
  EXPECT_EQ(s, 0) << "bsdtar streaming: " << out;
  if (jar) {
    out = Shell("jar tf " + Quote(archive) + " 2>&1", &s);
    EXPECT_EQ(s, 0) << "jar: " << out;
  }
  ArchiveCheck check = CheckWithPython(archive);
  EXPECT_TRUE(check.ok);
  return check;
}

}  // namespace qs::test
