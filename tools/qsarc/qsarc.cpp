// qsarc: drives the archive engine from the command line.
//   qsarc l ARCHIVE                      list the entries
//   qsarc t ARCHIVE [-P PASSWORD] [-V VOLUME]...
//                                        extract every entry into memory;
//                                        -V names the other volumes of a
//                                        spanned or split set, first first
//   qsarc x ARCHIVE NAME [-P PASSWORD]   write one entry to standard output
//   qsarc a ARCHIVE [-0] FILE...         add or replace files (-0: stored)
//   qsarc d ARCHIVE NAME...              delete the entries of exactly these
//   names
// Names are printed whole, "\" and control bytes (NUL included) written as
// "\\" and "\xHH". Scripts and tests rely on this interface and on its
// output format.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/UnZip.h"
#include "archive/Zip.h"
#include "archive/ZipMessages.h"
#include "platform/core/Crc32.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: qsarc l ARCHIVE\n"
               "       qsarc t ARCHIVE [-P PASSWORD] [-V VOLUME]...\n"
               "       qsarc x ARCHIVE NAME [-P PASSWORD]\n"
               "       qsarc a ARCHIVE [-0] FILE...\n"
               "       qsarc d ARCHIVE NAME...\n");
  return 2;
}

void PrintError(int id) {
  std::fprintf(stderr, "qsarc: %d %s\n", id,
               std::string(qs::ZipErrorText(id)).c_str());
}

void PrintError(int id, const std::string& name) {
  std::fprintf(stderr, "qsarc: %d %s: %s\n", id,
               std::string(qs::ZipErrorText(id)).c_str(), name.c_str());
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

// A damaged archive is listed (and tested) as far as its local headers go,
// and the run fails with the damage's message.
int DamageFailure(const qs::TUnZip& zip) {
  PrintError(zip.Damage());
  return 1;
}

int List(qs::TUnZip& zip) {
  std::vector<qs::TZipEntryInfo> entries;
  if (!zip.ListEntries(entries) && zip.Damage() == 0) return OpenFailure(zip);
  for (const auto& e : entries)
    std::printf("%u\t%llu\t%llu\t%08x\t%s\n", e.method,
                static_cast<unsigned long long>(e.packed_size),
                static_cast<unsigned long long>(e.size), e.crc,
                qs::PrintableName(e.name).c_str());
  return zip.Damage() ? DamageFailure(zip) : 0;
}

// The entries' bytes as they are decoded: counted and checksummed, never
// kept, so that an entry of any size is tested in constant memory.
class TCheckStream : public qs::TStream32 {
 public:
  int64_t Read(std::span<uint8_t>) override { return 0; }
  int64_t Write(std::span<const uint8_t> buffer) override {
    crc_ = qs::Crc32Zip(crc_, buffer);
    size_ += int64_t(buffer.size());
    return int64_t(buffer.size());
  }
  int64_t Seek(int64_t, qs::TSeekOrigin) override { return size_; }
  void Restart() { crc_ = 0, size_ = 0; }
  uint32_t Crc() const { return crc_; }
  int64_t Written() const { return size_; }

 private:
  uint32_t crc_ = 0;
  int64_t size_ = 0;
};

int Test(qs::TUnZip& zip) {
  // One run lists and tests: the entries are those the run took.
  const std::vector<qs::TZipEntryInfo>& entries = zip.RunEntries();
  zip.SetFileSpec({"*"});
  // Nothing is held, so no entry needs a size limit.
  zip.SetMaxEntrySize(INT64_MAX / 4);
  zip.SetMaxRatio(INT64_MAX);
  struct TResult {
    bool reached = false;
    int status = 0;
    uint32_t crc = 0;
    int64_t size = 0;
  };
  std::vector<TResult> results;
  TCheckStream sink;
  // The run takes the listed entries in order, directories aside.
  size_t next = 0;
  TResult* current = nullptr;
  auto close_current = [&] {
    if (!current) return;
    current->crc = sink.Crc();
    current->size = sink.Written();
    current = nullptr;
  };
  zip.OnBegin = [&](qs::TZipCommon*, const std::string& name, int, bool&) {
    close_current();
    results.resize(entries.size());
    while (next < entries.size() &&
           (entries[next].is_directory || entries[next].name != name))
      ++next;
    if (next == entries.size()) return;
    current = &results[next++];
    current->reached = true;
    sink.Restart();
  };
  zip.OnEnd = [&](qs::TZipCommon*, const std::string&, bool crc_pass) {
    if (current && !crc_pass && current->status == 0)
      current->status = qs::kErrCrc;
  };
  zip.OnError = [&](qs::TZipCommon*, const std::string& file_name,
                    const std::string&, const std::string&, int id) {
    if (id == qs::kErrOpenFile && !file_name.empty()) PrintError(id, file_name);
    // The last report about an entry is what became of it.
    if (current) current->status = id;
  };
  // A run stopped by a fatal error leaves the entries after it unread.
  int stopped_by = 0;
  try {
    zip.ExtractToStream(&sink);
  } catch (const qs::E_RAISE& e) {
    PrintError(e.Code());
    stopped_by = e.Code();
  }
  close_current();
  // An archive that could not be opened or read lists nothing; a damaged
  // one is tested as far as its local headers go.
  if (entries.empty() && zip.Damage() == 0) {
    if (stopped_by) return 2;
    if (zip.LastError() != 0) return OpenFailure(zip);
  }
  results.resize(entries.size());
  bool all_ok = true;
  for (size_t i = 0; i < entries.size(); ++i) {
    const qs::TZipEntryInfo& e = entries[i];
    TResult& r = results[i];
    // Not reached: the run stopped before it.
    if (!e.is_directory && !r.reached)
      r.status = stopped_by ? stopped_by : qs::kErrInvalidFileName;
    if (r.status != 0) all_ok = false;
    std::printf("%s\t%08x\t%lld\t%s\n",
                r.status == 0 ? "ok" : std::to_string(r.status).c_str(), r.crc,
                static_cast<long long>(r.size),
                qs::PrintableName(e.name).c_str());
  }
  if (zip.Damage()) return DamageFailure(zip);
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
    PrintError(qs::kErrFileNotFound);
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

// Queues `path` (a file, or a folder's files at any depth) under its
// relative path; false when something named cannot be read. The archive
// itself (`archive`: its device and inode), which a folder may hold, is
// never added to itself.
bool QueueFiles(qs::TZipUpdate& update, const std::string& path,
                const struct stat& archive) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    PrintError(qs::kErrFileNotFound, path);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (st.st_dev == archive.st_dev && st.st_ino == archive.st_ino) return true;
    update.AddFile(qs::SafeStoredName(qs::NormalizePath(path)), path);
    return true;
  }
  DIR* dir = opendir(path.c_str());
  if (!dir) return false;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  bool ok = true;
  for (const std::string& n : names)
    ok = QueueFiles(update, path + (path.back() == '/' ? "" : "/") + n,
                    archive) &&
         ok;
  return ok;
}

int Commit(qs::TZipUpdate& update) {
  qs::TZipCommitResult result = update.Commit();
  if (!result.Complete()) {
    PrintError(result.error ? result.error : qs::kErrWriteFile);
    return 1;
  }
  return 0;
}

int AddFiles(const std::vector<std::string>& args) {
  size_t first = 1;
  qs::TZip zip;
  if (args.size() > 1 && args[1] == "-0") {
    zip.SetCompressMethod(qs::cmStore);
    first = 2;
  }
  if (args.size() <= first) return Usage();
  qs::TZipUpdate update(zip);
  if (!update.Open(args[0])) {
    PrintError(update.Error());
    return 1;
  }
  struct stat archive {};
  if (stat(args[0].c_str(), &archive) != 0) archive = {};
  for (size_t i = first; i < args.size(); ++i)
    if (!QueueFiles(update, args[i], archive)) return 1;
  return Commit(update);
}

int DeleteNames(const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage();
  qs::TZip zip;
  qs::TZipUpdate update(zip);
  if (!update.Open(args[0])) {
    PrintError(update.Error());
    return 1;
  }
  // Nothing to delete from an archive that does not exist; none is made.
  if (update.IsNew()) {
    PrintError(qs::kErrNothingToDoNew);
    return 1;
  }
  for (size_t i = 1; i < args.size(); ++i)
    if (update.Delete(args[i]) == 0)
      std::fprintf(stderr, "qsarc: no entry named %s\n", args[i].c_str());
  return Commit(update);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  // The writing commands take every argument as a name: a file called "-P"
  // or "-V" can be added and deleted.
  const bool writing = command == "a" || command == "d";
  std::vector<std::string> args;
  std::string password;
  std::vector<std::string> volumes;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    const bool option = !writing && i + 1 < argc;
    if (option && a == "-P") {
      password = argv[++i];
    } else if (option && a == "-V") {
      volumes.push_back(argv[++i]);
    } else {
      args.push_back(a);
    }
  }
  if (args.empty()) return Usage();
  if (command == "a") return AddFiles(args);
  if (command == "d") return DeleteNames(args);
  qs::TUnZip zip;
  if (!password.empty()) zip.Passwords().push_back(password);
  // Volume n of a spanned or split set is the n-th one named, or else the
  // file the engine proposes (name.z01, name.z02 ...); one that cannot be
  // opened is reported by its name.
  zip.OnNextVolume = [&](qs::TZipCommon*, std::string& name, int number, bool,
                         bool& cancel) {
    if (number >= 1 && size_t(number) <= volumes.size())
      name = volumes[size_t(number) - 1];
    cancel = false;
  };
  zip.OnError = [](qs::TZipCommon*, const std::string& file_name,
                   const std::string&, const std::string&, int id) {
    if (id == qs::kErrOpenFile && !file_name.empty()) PrintError(id, file_name);
  };
  zip.SetArchiveFile(args[0]);
  if (command == "l" && args.size() == 1) return List(zip);
  if (command == "t" && args.size() == 1) return Test(zip);
  if (command == "x" && args.size() == 2) return Extract(zip, args[1]);
  return Usage();
}
