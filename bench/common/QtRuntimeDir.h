// Qt wants a private runtime folder. Where XDG_RUNTIME_DIR is not set it
// makes "runtime-USER" in the temporary folder and leaves it there when the
// program ends. The benches that start Qt give it a folder of their own
// instead, removed when the program ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace qs::bench {

// Call before the Qt application is made.
inline void UseOwnQtRuntimeDir() {
  // Removed at exit, after every Qt application the bench made and freed;
  // those it keeps to the end are never freed and touch the folder no more.
  static struct Folder {
    std::string path;
    ~Folder() {
      std::error_code ec;
      if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
  } folder;
  if (!folder.path.empty() || getenv("XDG_RUNTIME_DIR") != nullptr) return;
  std::error_code ec;
  std::string name =
      (std::filesystem::temp_directory_path(ec) / "qs-bench-qt-XXXXXX")
          .string();
  if (ec || mkdtemp(name.data()) == nullptr) return;
  folder.path = name;
  setenv("XDG_RUNTIME_DIR", folder.path.c_str(), 1);
}

}  // namespace qs::bench
