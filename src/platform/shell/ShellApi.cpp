/*
 * Answers a few shell calls by checking their arguments and handing the work on: deletions to the
 * trash, folders and links to xdg-open through the display backend, the about box to the
 * information dialog. Nothing is kept between calls. Those that need the display ask for the
 * current Platform each time and fail without one; deleting does not ask for it. Each call reports
 * failure in its own form: an error code, a small number cast to HINSTANCE, or FALSE.
 */
#include "platform/shell/ShellApi.h"

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/Trash.h"
#include "platform/core/WinBase.h"
#include "platform/gdi/WinGdi.h"
#include "platform/shell/InfoDialog.h"
#include "platform/user/Platform.h"

namespace qs {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c += 32;
    if (c != prefix[i]) return false;
  }
  return true;
}

HINSTANCE Result(int code) {
  return reinterpret_cast<HINSTANCE>(uintptr_t(code));
}

}  // namespace

int SHFileOperationA(SHFILEOPSTRUCTA* op) {
  if (!op || !op->pFrom) return int(ERROR_INVALID_PARAMETER);
  op->fAnyOperationsAborted = FALSE;
  if (op->wFunc != FO_DELETE || !(op->fFlags & FOF_ALLOWUNDO))
    return int(ERROR_INVALID_PARAMETER);
  std::vector<std::string> names;
  // Each step skips a name and its zero: "/a", zero, "/b", zero, zero gives two names and stops at
  // the last zero.
  for (const char* p = op->pFrom; *p; p += names.back().size() + 1)
    names.emplace_back(p);
  if (names.empty()) return 0;
  // The whole list is checked before anything moves, so one relative name leaves all of them in
  // place.
  for (const auto& n : names)
    if (n.empty() || n[0] != '/') return int(ERROR_INVALID_PARAMETER);
  TTrashResult r = MoveToTrash(names);
  return r.Ok() ? 0 : int(ERROR_ACCESS_DENIED);
}

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, int) {
  if (verb && *verb && std::string_view(verb) != "open")
    return Result(SE_ERR_NOASSOC);
  if (!file || !*file) return Result(SE_ERR_FNF);
  std::string_view f = file;
  bool link = StartsWithNoCase(f, "http://") ||
              StartsWithNoCase(f, "https://") || StartsWithNoCase(f, "mailto:");
  if (!link) {
    struct stat st;
    if (f[0] != '/') return Result(SE_ERR_NOASSOC);
    if (stat(file, &st) != 0) return Result(SE_ERR_FNF);
    if (!S_ISDIR(st.st_mode)) return Result(SE_ERR_NOASSOC);
  }
  Platform* p = Platform::Current();
  if (!p || !p->backend().StartProgram({"xdg-open", std::string(f)}))
    return Result(SE_ERR_FNF);
  return Result(42);
}

int ShellAboutW(HWND owner, LPCWSTR app, LPCWSTR other, HICON icon) {
  if (!Platform::Current()) return FALSE;
  std::u16string name = app ? app : u"";
  std::vector<InfoRow> rows{{u"", name}};
  if (other && *other) rows.push_back({u"", other});
  if (!icon) icon = LoadIconW(nullptr, MAKEINTRESOURCEW(IDI_APPLICATION));
  ShowInfoDialog(owner, u"关于 " + name, icon, rows);
  return TRUE;
}

int ShellAboutA(HWND owner, LPCSTR app, LPCSTR other, HICON icon) {
  std::u16string a = app ? Utf8ToUtf16(app) : u"";
  std::u16string o = other ? Utf8ToUtf16(other) : u"";
  return ShellAboutW(owner, a.c_str(), o.c_str(), icon);
}

UINT_PTR SHAppBarMessage(DWORD message, APPBARDATA* data) {
  if (message != ABM_GETTASKBARPOS || !data) return FALSE;
  Platform* p = Platform::Current();
  if (!p) return FALSE;
  TaskBarPlace bar = p->backend().TaskBar();
  data->rc = bar.rect;
  data->uEdge = UINT(bar.edge);
  return TRUE;
}

}  // namespace qs
