// Drives the zip reader over arbitrary bytes: detection, listing and
// extraction into memory of every entry (with a password to try), checking
// that every record lies inside the stream and that a record reported whole
// holds bytes whose CRC-32 is the one recorded.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/UnZip.h"
#include "platform/core/Crc32.h"

namespace {

// One in-memory file, rewritten for every input and opened by its name.
struct MemFile {
  MemFile() {
    fd = memfd_create("qs_fuzz_archive", 0);
    if (fd < 0) abort();
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  void Set(const uint8_t* data, size_t size) {
    if (ftruncate(fd, 0) != 0) abort();
    size_t done = 0;
    while (done < size) {
      ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
      if (n <= 0) abort();
      done += size_t(n);
    }
  }
  int fd;
  std::string path;
};

// The reader and its outputs, made once: their buffers are large, and
// making them for every input would cost more than reading it.
struct Reader {
  Reader() {
    zip.Passwords().push_back("pw");
    zip.SetMaxEntrySize(int64_t(4) << 20);
  }
  MemFile file;
  qs::TUnZip zip;
  std::vector<qs::TZipEntryInfo> list;
  qs::TDecompMemoryStream stream;
  qs::TMemoryStream32 sink;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Reader reader;
  reader.file.Set(data, size);
  qs::TUnZip& zip = reader.zip;
  zip.SetExactNames(false);
  zip.SetArchiveFile(reader.file.path);  // reads the new bytes' tail
  std::vector<qs::TZipEntryInfo>& list = reader.list;
  zip.ListEntries(list);
  zip.SetFileSpec({"*"});
  qs::TDecompMemoryStream& stream = reader.stream;
  stream.Clear();
  try {
    zip.ExtractToMemoryStream(&stream);
  } catch (const qs::E_RAISE&) {
    // A fatal failure of the run (out of memory) is an answer too.
  }
  for (int i = 0; i < stream.EntryCount(); ++i) {
    const qs::TDecompEntry& e = stream.Entry(i);
    if (e.offset < 0 || e.size < 0 || e.offset + e.size > stream.Size())
      abort();
    if (e.status == 0 && qs::Crc32Zip(0, stream.EntryBytes(i)) != e.crc)
      abort();
  }
  // The block-wise road, which the whole-entry path of memory output skips.
  qs::TMemoryStream32& sink = reader.sink;
  sink.SetSize(0);
  sink.Seek(0, qs::soFromBeginning);
  try {
    zip.ExtractToStream(&sink);
  } catch (const qs::E_RAISE&) {
  }
  // Exact-name selection of the first listed name.
  if (!list.empty()) {
    zip.SetExactNames(true);
    zip.SetFileSpec({list[0].name});
    stream.Clear();
    try {
      zip.ExtractToMemoryStream(&stream);
    } catch (const qs::E_RAISE&) {
    }
  }
  return 0;
}
