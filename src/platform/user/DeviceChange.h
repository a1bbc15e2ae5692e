// Device changes: WM_DEVICECHANGE and its records, broadcast to the
// program's top-level windows when volumes are mounted or unmounted.
//
// Volumes here have no drive letters, so the broadcast never carries a
// volume record (whose unit mask names drives): each mounted or unmounted
// volume comes as a device-interface record whose name is its mount point.
// A receiver that looks for volumes by letter finds none and takes the
// change as one it must look into itself.
#pragma once

#include <string>
#include <vector>

#include "platform/core/WinTypes.h"

namespace qs {

inline constexpr UINT WM_DEVICECHANGE = 0x0219;

inline constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
inline constexpr WPARAM DBT_DEVICEQUERYREMOVE = 0x8001;
inline constexpr WPARAM DBT_DEVICEREMOVEPENDING = 0x8003;
inline constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;

inline constexpr DWORD DBT_DEVTYP_OEM = 0;
inline constexpr DWORD DBT_DEVTYP_VOLUME = 2;
inline constexpr DWORD DBT_DEVTYP_PORT = 3;
inline constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;
inline constexpr DWORD DBT_DEVTYP_HANDLE = 6;

inline constexpr WORD DBTF_MEDIA = 0x0001;
inline constexpr WORD DBTF_NET = 0x0002;

struct DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
};

struct DEV_BROADCAST_VOLUME {
  DWORD dbcv_size;
  DWORD dbcv_devicetype;
  DWORD dbcv_reserved;
  DWORD dbcv_unitmask;  // bit n: drive "A" + n
  WORD dbcv_flags;      // DBTF_*
};

// `dbcc_size` counts the whole record, the name and its terminating NUL
// included. The class identifier (16 bytes) is all zero: the record stands
// for a mounted volume, not for a device class.
struct DEV_BROADCAST_DEVICEINTERFACE_W {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  BYTE dbcc_classguid[16];
  WCHAR dbcc_name[1];
};

// Sends WM_DEVICECHANGE to every top-level window of the program, hidden
// ones included: DBT_DEVICEREMOVECOMPLETE for each volume of `before` that
// is not in `after`, then DBT_DEVICEARRIVAL for each new one. Mount points
// are UTF-8. Nothing happens without a current Platform.
void BroadcastVolumeChanges(const std::vector<std::string>& before,
                            const std::vector<std::string>& after);

}  // namespace qs
