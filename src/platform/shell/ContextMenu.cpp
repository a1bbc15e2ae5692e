/*
 * Builds the menu for one shell item and carries out what the user picks, all of it driven by one
 * small verb table. A verb's index in that table is also its id offset: it is added to the host's
 * first id when the menu is filled, and comes back as that offset when a command is run or asked
 * about. Whether a verb is usable is decided in one place, from the item's path and kind, both
 * when the menu is drawn and again when a command runs.
 */
#include "platform/shell/ContextMenu.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/core/CodePage.h"
#include "platform/shell/InfoDialog.h"
#include "platform/shell/ShellApi.h"
#include "platform/user/Menu.h"

namespace qs {
namespace {

struct Verb {
  const char* name;      // as GCS_VERB answers and InvokeCommand takes
  const char16_t* text;  // the menu item
  const char16_t* help;  // the status line while the item is selected
};

// The order is fixed: the index must equal kVerbOpen and kVerbProperties, and "open" must stay
// first because CMF_DEFAULTONLY inserts entry 0 alone.
constexpr Verb kVerbs[] = {
    {"open", u"打开(&O)", u"在文件管理器中打开这个文件夹。"},
    {"properties", u"属性(&R)",
     u"显示这个项目的位置、修改时间、所有者和权限。"},
};

// Copies `text` into a caller's buffer of `max` units, ended by a zero;
// refuses what does not fit rather than cutting it.
template <class C>
HRESULT CopyOut(std::basic_string_view<C> text, C* out, UINT max) {
  if (!out || max == 0) return E_INVALIDARG;
  // The zero needs a unit too: "open" fits when `max` is 5 and is refused at 4.
  if (text.size() + 1 > max) return HRESULT_FROM_WIN32(122);  // too small
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return S_OK;
}

class ItemContextMenu final : public TComObject<IContextMenu> {
 public:
  explicit ItemContextMenu(ShellItem item) : item_(std::move(item)) {}

  HRESULT QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last,
                           UINT flags) override {
    if (!IsMenu(menu)) return E_INVALIDARG;
    if (flags & CMF_NOVERBS) return MAKE_HRESULT(0, 0, 0);
    UINT count = (flags & CMF_DEFAULTONLY) ? 1 : 2;
    // All or nothing: ids 100 to 100 leave room for one verb, so a request for two adds none and
    // reports 0.
    if (first > last || last - first + 1 < count) return MAKE_HRESULT(0, 0, 0);
    for (UINT v = 0; v < count; ++v) {
      UINT state = Enabled(v) ? MF_ENABLED : MF_GRAYED;
      if (!InsertMenuW(menu, index + v, MF_BYPOSITION | MF_STRING | state,
                       first + v, kVerbs[v].text))
        return E_FAIL;
    }
    if (Enabled(kVerbOpen)) SetMenuDefaultItem(menu, first + kVerbOpen, FALSE);
    return MAKE_HRESULT(0, 0, count);
  }

  HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) override {
    // Accepts a structure that ends before dwHotKey, since no field from there on is read.
    if (!info || info->cbSize < offsetof(CMINVOKECOMMANDINFO, dwHotKey))
      return E_INVALIDARG;
    auto verb = VerbOf(info->lpVerb);
    if (!verb) return E_INVALIDARG;
    // Checked again because a caller can name a verb without going through the greyed menu.
    if (!Enabled(*verb)) return E_FAIL;
    if (*verb == kVerbOpen) {
      auto r = uintptr_t(ShellExecuteA(info->hwnd, "open", item_.path.c_str(),
                                       nullptr, nullptr, info->nShow));
      // ShellExecute reports success as a value above 32.
      return r > 32 ? S_OK : E_FAIL;
    }
    auto rows = ItemPropertyRows(item_.path);
    if (!rows) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    HICON icon = LoadIconW(
        nullptr, item_.kind == ShellItem::kFile ? u"QS_FILE" : u"QS_FOLDER");
    ShowInfoDialog(info->hwnd, item_.name + u" 属性", icon, *rows);
    return S_OK;
  }

  HRESULT GetCommandString(UINT_PTR command, UINT type, UINT*, LPSTR name,
                           UINT max) override {
    if (command >= std::size(kVerbs)) return E_INVALIDARG;
    const Verb& v = kVerbs[command];
    bool wide = type & GCS_UNICODE;
    // The Unicode bit is stripped so that both forms of a query share one case.
    switch (type & ~GCS_UNICODE) {
      case GCS_VERBA:
        if (wide) {
          std::u16string w = Utf8ToUtf16(v.name);
          return CopyOut<char16_t>(w, reinterpret_cast<char16_t*>(name), max);
        }
        return CopyOut<char>(v.name, name, max);
      case GCS_HELPTEXTA:
        if (wide)
          return CopyOut<char16_t>(v.help, reinterpret_cast<char16_t*>(name),
                                   max);
        return CopyOut<char>(Utf16ToUtf8(v.help), name, max);
      case GCS_VALIDATEA:
        // The index check at the top has already answered whether the verb exists.
        return S_OK;
      default:
        return E_INVALIDARG;
    }
  }

 private:
  bool Enabled(UINT verb) const {
    if (item_.path.empty()) return false;
    return verb != kVerbOpen || item_.kind != ShellItem::kFile;
  }

  std::optional<UINT> VerbOf(LPCSTR verb) const {
    auto value = reinterpret_cast<uintptr_t>(verb);
    // A value below 65536 is an id offset, not a pointer, and must not be read as a string: 1
    // gives properties, 2 gives nothing.
    if (value >> 16 == 0) {
      if (value < std::size(kVerbs)) return UINT(value);
      return std::nullopt;
    }
    for (UINT i = 0; i < std::size(kVerbs); ++i)
      if (std::string_view(verb) == kVerbs[i].name) return i;
    return std::nullopt;
  }

  ShellItem item_;
};

}  // namespace

IContextMenu* CreateItemContextMenu(const ShellItem& item) {
  return new ItemContextMenu(item);
}

}  // namespace qs
