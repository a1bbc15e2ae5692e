// The program's own icon (a closed book with a quill across it, as the
// desktop entry's picture), drawn at the size asked for.
#pragma once

#include "platform/gdi/Gdi.h"

namespace qs {

// A new icon of `size` x `size` pixels; the caller destroys it.
HICON CreateProgramIcon(int size);

}  // namespace qs
