// Drives the book model over mutated book jars: load with chapters, a
// field edited and saved, a chapter edited and saved; aborts when a save
// writes fewer chapters than the source holds (see BookSaveCheck.h).
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "BookSaveCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One folder for the run, in memory where there is /dev/shm: every save
  // syncs its files.
  static const std::string folder = [] {
    std::string pattern = access("/dev/shm", W_OK) == 0
                              ? "/dev/shm/qs-fuzz-book-XXXXXX"
                              : "/tmp/qs-fuzz-book-XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    return pattern + "/";
  }();
  std::string why;
  if (!qs::fuzz::CheckBookSave({data, size}, folder, why)) {
    std::fprintf(stderr, "book save: %s\n", why.c_str());
    abort();
  }
  return 0;
}
