// qsarc: drives the archive engine from the command line.
//   qsarc l ARCHIVE                      list the entries
//   qsarc t ARCHIVE [-P PASSWORD]        extract every entry into memory
//   qsarc x ARCHIVE NAME [-P PASSWORD]   write one entry to standard output
// Scripts and tests rely on this interface and on its output format.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/UnZip.h"
#include "archive/ZipMessages.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: qsarc l ARCHIVE\n"
               "       qsarc t ARCHIVE [-P PASSWORD]\n"
               "       qsarc x ARCHIVE NAME [-P PASSWORD]\n");
  return 2;
}

void PrintError(int id) {
  std::fprintf(stderr, "qsarc: %d %s\n", id,
               std::string(qs::ZipErrorText(id)).c_str());
}

int OpenFailure(const qs::TUnZip& zip) {
  PrintError(zip.LastError() ? zip.LastError() : qs::kErrOpenFile);
  return 2;
}

bool WriteAll(std::span<const uint8_t> data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(1, data.data() + done, data.size() - done);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

int List(qs::TUnZip& zip) {
  std::vector<qs::TZipEntryInfo> entries;
  if (!zip.ListEntries(entries)) return OpenFailure(zip);
  for (const auto& e : entries)
    std::printf("%u\t%llu\t%llu\t%08x\t%s\n", e.method,
                static_cast<unsigned long long>(e.packed_size),
                static_cast<unsigned long long>(e.size), e.crc, e.name.c_str());
  return 0;
}

int Test(qs::TUnZip& zip) {
  std::vector<qs::TZipEntryInfo> entries;
  if (!zip.ListEntries(entries)) return OpenFailure(zip);
  zip.SetFileSpec({"*"});
  qs::TDecompMemoryStream stream;
  try {
    zip.ExtractToMemoryStream(&stream);
  } catch (const qs::E_RAISE& e) {
    PrintError(e.Code());
  }
  bool all_ok = true;
  int next = 0;
  for (const auto& e : entries) {
    int status = 0;
    uint32_t crc = 0;
    long long size = 0;
    if (!e.is_directory) {
      if (next < stream.EntryCount() && stream.GetEntryName(next) == e.name) {
        const qs::TDecompEntry& r = stream.Entry(next++);
        status = r.status;
        crc = r.crc;
        size = r.size;
      } else {
        status = qs::kErrInvalidFileName;  // not selectable (empty name)
      }
    }
    if (status != 0) all_ok = false;
    std::printf("%s\t%08x\t%lld\t%s\n",
                status == 0 ? "ok" : std::to_string(status).c_str(), crc, size,
                e.name.c_str());
  }
  return all_ok ? 0 : 1;
}

int Extract(qs::TUnZip& zip, const std::string& name) {
  std::vector<qs::TZipEntryInfo> entries;
  if (!zip.ListEntries(entries)) return OpenFailure(zip);
  zip.SetExactNames(true);
  zip.SetFileSpec({name});
  qs::TDecompMemoryStream stream;
  try {
    zip.ExtractToMemoryStream(&stream);
  } catch (const qs::E_RAISE& e) {
    PrintError(e.Code());
    return 1;
  }
  int index = stream.FindEntry(name);
  if (index < 0) {
    PrintError(stream.EntryCount() > 0 ? stream.GetEntryStatus(0)
                                       : qs::kErrFileNotFound);
    return 1;
  }
  const qs::TDecompEntry& r = stream.Entry(index);
  if (!WriteAll(stream.EntryBytes(index))) return 1;
  if (r.status != 0) {
    PrintError(r.status);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  std::vector<std::string> args;
  std::string password;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-P" && i + 1 < argc) {
      password = argv[++i];
    } else {
      args.push_back(a);
    }
  }
  qs::TUnZip zip;
  if (!password.empty()) zip.Passwords().push_back(password);
  zip.SetArchiveFile(args[0]);
  if (command == "l" && args.size() == 1) return List(zip);
  if (command == "t" && args.size() == 1) return Test(zip);
  if (command == "x" && args.size() == 2) return Extract(zip, args[1]);
  return Usage();
}
