// Deleting files to the trash, as desktop file managers on Linux do (the
// freedesktop.org trash layout), so that a deleted book can be restored.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qs {

// Where trashed files go.
struct TTrashPlaces {
  // The home trash folder: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
  std::string home_trash;
  // The top folder of the mount that holds the absolute path given (the
  // highest ancestor on the same device). Tests replace it.
  std::function<std::string(const std::string&)> top_dir_of;

  static TTrashPlaces FromEnvironment();
};

struct TTrashResult {
  std::vector<std::string> failed;  // paths that were not trashed
  bool Ok() const { return failed.empty(); }
};

// Moves every path of `paths` to the trash: files on the home trash's file
// system to the home trash, others to their mount's $topdir/.Trash/$uid (when
// the administrator made $topdir/.Trash sticky and not a link) or
// $topdir/.Trash-$uid. Each file gets an info entry reserved with O_EXCL under
// a free name, with its absolute path percent-encoded and the deletion time.
// A symbolic link is trashed itself, never its target. A path that cannot be
// trashed is left where it is and listed in the result: never deleted
// outright, never copied.
TTrashResult MoveToTrash(std::span<const std::string> paths,
                         const TTrashPlaces& places);
inline TTrashResult MoveToTrash(std::span<const std::string> paths) {
  return MoveToTrash(paths, TTrashPlaces::FromEnvironment());
}

// The percent-encoding of a path in an info entry: bytes outside the URI
// unreserved set and "/" become %XX.
std::string EncodeTrashPath(std::string_view path);

}  // namespace qs
