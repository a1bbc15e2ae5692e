// Blocks of many megabytes that are written soon after they are allocated:
// the tree's text renderings, memory streams and clipboard blocks. Fresh memory
// costs a page fault on the first write to each page; with 4 KiB pages those
// faults were most of the time spent building a rendering of a few hundred
// megabytes. AdviseLargePages asks the system for 2 MiB pages instead. The
// advice is a hint: contents and sizes are unchanged whether it is taken or
// not.
#pragma once

#include <cstddef>

namespace qs {

inline constexpr size_t kLargePageSize = size_t(2) << 20;

// Asks for large pages behind the whole large pages inside [p, p + bytes).
void AdviseLargePages(void* p, size_t bytes) noexcept;

}  // namespace qs
