/*
 * Maps module names to two fixed instance handles and keeps a table of entry points that can be
 * looked up by name. RegisterProcAddress fills the table and GetProcAddress reads it, both under
 * its mutex, so a name is found only after it was registered.
 */
#include "platform/core/Module.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/core/CodePage.h"
#include "platform/core/FileApi.h"

namespace qs {
namespace {

struct Exports {
  std::mutex mu;
  std::map<std::string, FARPROC, std::less<>> procs;
};

// Built on first use, so registration also works from another file's static initializers.
Exports& Table() {
  static Exports exports;
  return exports;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  }
  return out;
}

}  // namespace

HINSTANCE ProgramInstance() {
  // The handles are plain numbers for comparison; no memory stands behind them.
  return reinterpret_cast<HINSTANCE>(uintptr_t(0x400000));
}

HINSTANCE LayerInstance() {
  return reinterpret_cast<HINSTANCE>(uintptr_t(0x7E000000));
}

HMODULE GetModuleHandleA(LPCSTR name) {
  if (!name) return ProgramInstance();
  std::string n = Lower(name);
  if (n.ends_with(".dll")) n.resize(n.size() - 4);
  for (const char* layer :
       {"user32", "kernel32", "gdi32", "comctl32", "shell32", "ole32"}) {
    if (n == layer) return LayerInstance();
  }
  const std::string exe = ExecutablePath();
  const std::string exe_name = exe.substr(exe.rfind('/') + 1);
  // Compares the name as given, not the lowered copy, so case matters for the executable.
  if (!exe_name.empty() && std::string_view(name) == exe_name) {
    return ProgramInstance();
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) return ProgramInstance();
  const std::string utf8 = Utf16ToUtf8(name);
  return GetModuleHandleA(utf8.c_str());
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  // Values below 0x10000 are ordinals in pointer form and must be ruled out before `name` is read
  // as a string.
  if (module == LayerInstance() && name &&
      reinterpret_cast<uintptr_t>(name) >= 0x10000) {
    Exports& t = Table();
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.procs.find(std::string_view(name));
    if (it != t.procs.end()) return it->second;
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

void RegisterProcAddress(std::string_view name, FARPROC proc) {
  Exports& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  // Registering a name again replaces its earlier entry.
  t.procs[std::string(name)] = proc;
}

}  // namespace qs
