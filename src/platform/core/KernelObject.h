// The objects behind kernel handles, for the core units that make them.
#pragma once

#include <memory>

#include "platform/core/WinBase.h"

namespace qs::core_internal {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // A descriptor that polls readable while the object is signalled; -1 for
  // objects nobody can wait on (find handles).
  virtual int Fd() const { return -1; }
  // Whether the object is signalled now (takes nothing).
  virtual bool Signalled();
  // A wait is satisfied by this object now, if it is signalled: takes the
  // signal of an auto-reset object. True if the wait may end.
  virtual bool TryAcquire() { return Signalled(); }
  // Gives back what TryAcquire took (a wait for all that could not take all).
  virtual void Unacquire() {}
};

// Adds `object` to the handle table; null (ERROR_TOO_MANY_OPEN_FILES) when
// the table is full.
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
// The object of a live handle, null for anything else.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> FindHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(FindHandle(handle));
}
// Takes the handle out of the table; false when it was not live.
bool RemoveHandle(HANDLE handle);

// Whether `fd` polls readable now.
bool FdReadable(int fd);
// Closes `fd` if valid (for descriptors an object owns).
void CloseFd(int fd);

}  // namespace qs::core_internal
