// Change notifications on a folder: a waitable handle (see Sync.h) that is
// signalled when the folder's own entries change in a way the filter names,
// over one inotify descriptor per handle. It stays signalled until
// FindNextChangeNotification, and changes made after the wait that saw the
// signal are never lost: they signal the handle again.
#pragma once

#include "platform/core/Sync.h"

namespace qs {

inline constexpr DWORD FILE_NOTIFY_CHANGE_FILE_NAME = 0x001;
inline constexpr DWORD FILE_NOTIFY_CHANGE_DIR_NAME = 0x002;
inline constexpr DWORD FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x004;
inline constexpr DWORD FILE_NOTIFY_CHANGE_SIZE = 0x008;
inline constexpr DWORD FILE_NOTIFY_CHANGE_LAST_WRITE = 0x010;
inline constexpr DWORD FILE_NOTIFY_CHANGE_LAST_ACCESS = 0x020;
inline constexpr DWORD FILE_NOTIFY_CHANGE_CREATION = 0x040;
inline constexpr DWORD FILE_NOTIFY_CHANGE_SECURITY = 0x100;

// Watches the folder `path` (not its subfolders: `watch_subtree` TRUE is
// refused with ERROR_NOT_SUPPORTED) for: files made, deleted or renamed
// (FILE_NAME), the same of folders (DIR_NAME), attribute and permission
// changes (ATTRIBUTES, SECURITY), writes (SIZE, LAST_WRITE), reads
// (LAST_ACCESS) and new entries (CREATION). The folder itself going away
// always signals. INVALID_HANDLE_VALUE with the last error for a path that
// cannot be watched (ERROR_DIRECTORY for a file).
HANDLE FindFirstChangeNotificationA(LPCSTR path, BOOL watch_subtree,
                                    DWORD filter);
// Takes the signal back, to wait for the next change.
BOOL FindNextChangeNotification(HANDLE change);
BOOL FindCloseChangeNotification(HANDLE change);

}  // namespace qs
