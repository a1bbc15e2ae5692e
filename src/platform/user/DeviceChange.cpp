/*
 * Compares two lists of mount points and tells the top-level windows about each difference,
 * removals before arrivals. Each change is sent synchronously with its own record, which exists
 * only until the last window has answered.
 */
#include "platform/user/DeviceChange.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/user/PlatformInternal.h"

namespace qs {

using namespace user_internal;

namespace {

void Broadcast(WPARAM event, const std::string& mount_point) {
  WindowSystem* p = CurrentWindowSystem();
  if (!p) return;
  const std::u16string name = Utf8ToUtf16(mount_point);
  // The record with its name, kept aligned for the DWORD fields.
  const size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) +
                      (name.size() + 1) * sizeof(WCHAR);
  // Rounds up to whole DWORDs: a two-character name needs 28 + 6 = 34 bytes and gets 9 DWORDs. The
  // vector zeroes them, which fills the reserved field and the class identifier.
  std::vector<DWORD> storage((size + sizeof(DWORD) - 1) / sizeof(DWORD));
  auto* record =
      reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage.data());
  record->dbcc_size = static_cast<DWORD>(size);
  record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  std::memcpy(record->dbcc_name, name.c_str(),
              (name.size() + 1) * sizeof(WCHAR));
  // The windows as they are now; one destroyed by an earlier receiver is
  // skipped.
  std::vector<HWND> targets;
  {
    // The lock covers only the copying of the handles, so this function does not hold it while
    // window procedures run.
    std::lock_guard lock(p->mu);
    for (Window* w : p->desktop()->children) targets.push_back(w->hwnd);
  }
  for (HWND hwnd : targets) {
    if (IsWindow(hwnd)) {
      SendMessageW(hwnd, WM_DEVICECHANGE, event,
                   reinterpret_cast<LPARAM>(record));
    }
  }
}

}  // namespace

void BroadcastVolumeChanges(const std::vector<std::string>& before,
                            const std::vector<std::string>& after) {
  for (const std::string& v : before) {
    if (std::find(after.begin(), after.end(), v) == after.end()) {
      Broadcast(DBT_DEVICEREMOVECOMPLETE, v);
    }
  }
  for (const std::string& v : after) {
    if (std::find(before.begin(), before.end(), v) == before.end()) {
      Broadcast(DBT_DEVICEARRIVAL, v);
    }
  }
}

}  // namespace qs
