// Starting other programs (a link or folder opened with xdg-open).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qs {

// Starts `argv` (argv[0] found on PATH) in a session of its own, with its
// standard input from /dev/null: never through a shell, without waiting. A
// thread of ours waits for its exit, so it never lingers as a zombie. The
// process id, or -1 when it cannot be started.
pid_t StartDetachedProgram(const std::vector<std::string>& argv);

}  // namespace qs
