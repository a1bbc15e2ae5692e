// Dropped files: the drops handed out as HDROP values, and their routing.
#include "platform/user/DropFiles.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/user/PlatformInternal.h"

namespace qs {

namespace {

using Drop = DroppedFiles;

// HDROP values come from one counter for the process: a value is never given
// out twice, so a finished drop, or one of an earlier Platform, cannot be
// mistaken for a later one.
std::atomic<std::uintptr_t> next_drop{0x4D00};

// Copies `text` into `buffer` (room for `size` units with the terminator)
// or measures it; `cut` gives how many units fit without splitting a
// character.
template <typename Char, typename Cut>
UINT CopyName(const std::basic_string<Char>& text, Char* buffer, UINT size,
              Cut cut) {
  if (!buffer) return static_cast<UINT>(text.size());
  if (size == 0) return 0;
  const size_t n = cut(text, std::min<size_t>(text.size(), size - 1));
  std::copy_n(text.data(), n, buffer);
  buffer[n] = Char(0);
  return static_cast<UINT>(n);
}

template <typename Read>
auto WithDrop(HDROP drop, Read read) -> decltype(read(std::declval<Drop&>())) {
  WindowSystem* p = user_internal::CurrentWindowSystem();
  if (!p) return {};
  std::lock_guard<std::mutex> lock(p->mu);
  auto it = p->drops.find(reinterpret_cast<std::uintptr_t>(drop));
  if (it == p->drops.end()) return {};
  return read(it->second);
}

}  // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  if (!IsWindow(hwnd)) return;
  const LONG_PTR ex_style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  SetWindowLongPtrW(hwnd, GWL_EXSTYLE,
                    accept ? ex_style | WS_EX_ACCEPTFILES
                           : ex_style & ~LONG_PTR(WS_EX_ACCEPTFILES));
}

UINT DragQueryFileW(HDROP drop, UINT index, WCHAR* file, UINT size) {
  return WithDrop(drop, [&](Drop& d) -> UINT {
    if (index == 0xFFFFFFFF) return static_cast<UINT>(d.names.size());
    if (index >= d.names.size()) return 0;
    const std::u16string name = Utf8ToUtf16(d.names[index]);
    return CopyName(name, file, size, [](const std::u16string& s, size_t n) {
      // A surrogate pair stays whole.
      return n > 0 && n < s.size() && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF
                 ? n - 1
                 : n;
    });
  });
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size) {
  return WithDrop(drop, [&](Drop& d) -> UINT {
    if (index == 0xFFFFFFFF) return static_cast<UINT>(d.names.size());
    if (index >= d.names.size()) return 0;
    return CopyName(
        d.names[index], file, size, [](const std::string& s, size_t n) {
          // Back to the start of a UTF-8 sequence.
          while (n > 0 && n < s.size() &&
                 (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) {
            --n;
          }
          return n;
        });
  });
}

BOOL DragQueryPoint(HDROP drop, POINT* pt) {
  return WithDrop(drop, [&](Drop& d) -> BOOL {
    if (pt) *pt = d.pt;
    return d.in_client ? TRUE : FALSE;
  });
}

void DragFinish(HDROP drop) {
  WindowSystem* p = user_internal::CurrentWindowSystem();
  if (!p) return;
  std::lock_guard<std::mutex> lock(p->mu);
  p->drops.erase(reinterpret_cast<std::uintptr_t>(drop));
}

HWND DropFilesTarget(POINT pt) {
  const HWND desktop = GetDesktopWindow();
  for (HWND h = WindowFromPoint(pt); h && h != desktop;
       h = GetAncestor(h, GA_PARENT)) {
    if (GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) return h;
  }
  return nullptr;
}

bool PostDropFiles(POINT pt, std::span<const std::string> paths) {
  const HWND target = DropFilesTarget(pt);
  if (!target || paths.empty()) return false;
  Drop drop;
  drop.names.assign(paths.begin(), paths.end());
  drop.pt = pt;
  ScreenToClient(target, &drop.pt);
  RECT client{};
  GetClientRect(target, &client);
  drop.in_client = drop.pt.x >= client.left && drop.pt.x < client.right &&
                   drop.pt.y >= client.top && drop.pt.y < client.bottom;
  WindowSystem& p = user_internal::P();
  const std::uintptr_t key = next_drop.fetch_add(4) + 4;
  {
    std::lock_guard<std::mutex> lock(p.mu);
    p.drops.emplace(key, std::move(drop));
  }
  if (PostMessageW(target, WM_DROPFILES, static_cast<WPARAM>(key), 0)) {
    return true;
  }
  DragFinish(reinterpret_cast<HDROP>(key));
  return false;
}

}  // namespace qs
