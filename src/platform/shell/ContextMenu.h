// The context menu of a shell item: "打开" opens a folder in the user's file
// manager (xdg-open, the folder as its one argument, no shell between) and
// "属性" shows our own properties dialog (InfoDialog.h). Nothing that
// deletes, renames or moves is offered: the program's tree would not learn
// of such a change.
#pragma once

#include "platform/shell/ShellFolder.h"

namespace qs {

inline constexpr IID IID_IContextMenu{
    0x000214E4, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IContextMenu2{
    0x000214F4, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IContextMenu3{
    0xBCFCE0A0,
    0xEC17,
    0x11D0,
    {0x8D, 0x10, 0x00, 0xA0, 0xC9, 0x0F, 0x27, 0x19}};

inline constexpr UINT CMF_NORMAL = 0x0;
inline constexpr UINT CMF_DEFAULTONLY = 0x1;
inline constexpr UINT CMF_VERBSONLY = 0x2;
inline constexpr UINT CMF_EXPLORE = 0x4;
inline constexpr UINT CMF_NOVERBS = 0x8;
inline constexpr UINT CMF_CANRENAME = 0x10;

inline constexpr UINT GCS_VERBA = 0x0;
inline constexpr UINT GCS_HELPTEXTA = 0x1;
inline constexpr UINT GCS_VALIDATEA = 0x2;
inline constexpr UINT GCS_UNICODE = 0x4;
inline constexpr UINT GCS_VERBW = GCS_VERBA | GCS_UNICODE;
inline constexpr UINT GCS_HELPTEXTW = GCS_HELPTEXTA | GCS_UNICODE;
inline constexpr UINT GCS_VALIDATEW = GCS_VALIDATEA | GCS_UNICODE;

class IContextMenu : public IUnknown {
 public:
  static constexpr const IID& kIid = IID_IContextMenu;
  // Adds the verbs at `index` with ids from `first` (never beyond `last`);
  // the code of the success answer counts the ids used.
  virtual HRESULT QueryContextMenu(HMENU menu, UINT index, UINT first,
                                   UINT last, UINT flags) = 0;
  // lpVerb: the id offset in the low word (high word 0) or a verb's name.
  virtual HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) = 0;
  // The verb's name or help line (GCS_*) of an id offset; `name` holds
  // `max` chars (bytes of UTF-8, or UTF-16 units with GCS_UNICODE).
  virtual HRESULT GetCommandString(UINT_PTR command, UINT type, UINT* reserved,
                                   LPSTR name, UINT max) = 0;

 protected:
  ~IContextMenu() = default;
};

class IContextMenu2 : public IContextMenu {
 public:
  static constexpr const IID& kIid = IID_IContextMenu2;
  virtual HRESULT HandleMenuMsg(UINT msg, WPARAM wp, LPARAM lp) = 0;

 protected:
  ~IContextMenu2() = default;
};

class IContextMenu3 : public IContextMenu2 {
 public:
  static constexpr const IID& kIid = IID_IContextMenu3;
  virtual HRESULT HandleMenuMsg2(UINT msg, WPARAM wp, LPARAM lp,
                                 LRESULT* result) = 0;

 protected:
  ~IContextMenu3() = default;
};

// The verbs by id offset.
inline constexpr UINT kVerbOpen = 0;
inline constexpr UINT kVerbProperties = 1;

// The menu object of one item (one reference). "打开" is offered for
// folders only and "属性" for items with a file-system path; the computer
// folder shows both greyed. Neither interface 2 nor 3 is answered: the
// menu has no owner-drawn sub-menus.
IContextMenu* CreateItemContextMenu(const ShellItem& item);

}  // namespace qs
