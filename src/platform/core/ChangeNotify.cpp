/*
 * Reports changes in one folder through a waitable handle backed by a non-blocking inotify
 * descriptor. FindFirstChangeNotificationA turns the filter into a watch mask and hands the
 * descriptor to a ChangeObject. Events stay in the kernel queue until Signalled reads them, tests
 * each against the filter and latches the result. FindNextChangeNotification clears only that
 * latch, so events still queued signal again at the next check.
 */
#include "platform/core/ChangeNotify.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/KernelObject.h"

namespace qs {

using namespace core_internal;

namespace {

constexpr uint32_t kNameEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kSelfEvents =
    IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED | IN_Q_OVERFLOW;

class ChangeObject : public KernelObject {
 public:
  ChangeObject(int fd, DWORD filter) : fd_(fd), filter_(filter) {}
  ~ChangeObject() override { CloseFd(fd_); }
  int Fd() const override { return fd_; }

  // Reads what the kernel queued and keeps whether any of it counts.
  bool Signalled() override {
    std::lock_guard<std::mutex> lock(mu_);
    // Large enough for at least one event with the longest file name; a buffer too small for the
    // next event would make read fail.
    alignas(inotify_event) char buf[4096];
    for (;;) {
      const ssize_t n = read(fd_, buf, sizeof buf);
      // An empty queue ends the loop here with EAGAIN, since the descriptor never blocks.
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (Counts(e->mask)) signalled_ = true;
        // Records vary in size: len counts the padded name after the header and is 0 when there is
        // no name.
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
    return signalled_;
  }
  // Acquiring leaves the latch set, so later waits also succeed until Rearm.
  bool TryAcquire() override { return Signalled(); }

  void Rearm() {
    std::lock_guard<std::mutex> lock(mu_);
    signalled_ = false;
  }

 private:
  bool Counts(uint32_t mask) const {
    // These count whatever the filter; after a queue overflow a matching event may be among the
    // dropped ones.
    if (mask & kSelfEvents) return true;
    const bool dir = mask & IN_ISDIR;
    // A new subfolder under a FILE_NAME filter alone fails this test, because IN_ISDIR selects
    // DIR_NAME.
    if ((mask & kNameEvents) &&
        (filter_ &
         (dir ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME))) {
      return true;
    }
    if ((mask & IN_CREATE) && (filter_ & FILE_NOTIFY_CHANGE_CREATION))
      return true;
    if ((mask & IN_ATTRIB) && (filter_ & (FILE_NOTIFY_CHANGE_ATTRIBUTES |
                                          FILE_NOTIFY_CHANGE_SECURITY)))
      return true;
    if ((mask & (IN_MODIFY | IN_CLOSE_WRITE)) &&
        (filter_ & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE)))
      return true;
    return (mask & IN_ACCESS) && (filter_ & FILE_NOTIFY_CHANGE_LAST_ACCESS);
  }

  std::mutex mu_;
  int fd_;
  DWORD filter_;
  bool signalled_ = false;
};

uint32_t WatchMask(DWORD filter) {
  // IN_ONLYDIR makes the watch fail with ENOTDIR for a file, which the caller maps to
  // ERROR_DIRECTORY.
  uint32_t mask = IN_ONLYDIR | IN_DELETE_SELF | IN_MOVE_SELF;
  if (filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME))
    mask |= kNameEvents;
  if (filter & FILE_NOTIFY_CHANGE_CREATION) mask |= IN_CREATE;
  if (filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY))
    mask |= IN_ATTRIB;
  if (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE))
    mask |= IN_MODIFY | IN_CLOSE_WRITE;
  if (filter & FILE_NOTIFY_CHANGE_LAST_ACCESS) mask |= IN_ACCESS;
  return mask;
}

}  // namespace

HANDLE FindFirstChangeNotificationA(LPCSTR path, BOOL watch_subtree,
                                    DWORD filter) {
  if (watch_subtree) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  // 0x17F is the union of the FILE_NOTIFY_CHANGE_ flags, so a filter naming none of them is
  // refused.
  if (!path || !*path || (filter & 0x17F) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  if (inotify_add_watch(fd, path, WatchMask(filter)) < 0) {
    // errno is read before close, which could overwrite it.
    SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(errno));
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = AddHandle(std::make_shared<ChangeObject>(fd, filter));
  return h ? h : INVALID_HANDLE_VALUE;
}

BOOL FindNextChangeNotification(HANDLE change) {
  auto c = FindHandleAs<ChangeObject>(change);
  if (!c) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  c->Rearm();
  return TRUE;
}

BOOL FindCloseChangeNotification(HANDLE change) {
  // The type check comes first, so a handle of another kind is not removed.
  if (!FindHandleAs<ChangeObject>(change) || !RemoveHandle(change)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // namespace qs
