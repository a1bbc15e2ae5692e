// Menus: items in a tree, the main menu a form shows as its menu bar, and
// pop-up menus shown at a point. Item windows and handles are the window
// system's menus, rebuilt from the items when they change. Commands come
// back as WM_COMMAND: a form passes its menu bar's to its main menu; the
// pop-ups of the thread share one hidden owner window that routes
// WM_COMMAND, WM_MEASUREITEM and WM_DRAWITEM to their items.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/Component.h"
#include "platform/framework/Controls.h"
#include "platform/framework/ImageList.h"
#include "platform/user/Menu.h"

namespace qs {

class TMenu;

// A key with its shift keys: the virtual key in the low byte, scShift,
// scCtrl and scAlt above it.
using TShortCut = WORD;
inline constexpr TShortCut scNone = 0;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;
TShortCut ShortCut(WORD key, TShiftState shift);
// "Ctrl+S", "Shift+F10", "Del"; "" for none.
std::string ShortCutToText(TShortCut shortcut);

enum TOwnerDrawStateItem {
  odSelected,
  odGrayed,
  odDisabled,
  odChecked,
  odFocused,
  odDefault,
  odHotLight,
  odInactive,
  odNoAccel,
  odNoFocusRect,
  odReserved1,
  odReserved2,
  odComboBoxEdit
};
using TOwnerDrawState = TSet<TOwnerDrawStateItem>;

using TMenuMeasureItemEvent = std::function<void(
    TObject* sender, TCanvas* canvas, int& width, int& height)>;
using TMenuDrawItemEvent = std::function<void(TObject* sender, TCanvas* canvas,
                                              RECT rect, bool selected)>;
using TAdvancedMenuDrawItemEvent = std::function<void(
    TObject* sender, TCanvas* canvas, RECT rect, TOwnerDrawState state)>;

class TMenuItem : public TComponent {
  QS_CLASS(TMenuItem, TComponent)
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;
  // Frees the sub-items too and leaves the parent item.
  void BeforeDestruction() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string_view v);
  bool IsLine() const { return caption_ == "-"; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool Checked() const { return checked_; }
  void SetChecked(bool v);
  bool Default() const { return default_; }
  void SetDefault(bool v);
  bool RadioItem() const { return radio_item_; }
  void SetRadioItem(bool v);
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int v);
  TShortCut ShortCut() const { return shortcut_; }
  void SetShortCut(TShortCut v);
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string_view v) { hint_ = v; }

  int Count() const { return int(items_.size()); }
  TMenuItem* Items(int index) const { return items_[size_t(index)]; }
  TMenuItem* Parent() const { return parent_; }
  int MenuIndex() const;
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  void Remove(TMenuItem* item);
  // Removes and frees the item at `index`.
  void Delete(int index);
  void Clear();
  // The command identifier WM_COMMAND carries for this item.
  UINT Command() const { return command_; }
  // The handle of the item's sub-menu (made on first use), or null when the
  // item has none.
  HMENU Handle();
  TMenu* GetParentMenu() const;
  TCustomImageList* GetImageList() const;

  // Runs OnClick (after the menu closed).
  virtual void Click();
  // The item's own measuring and drawing (owner-drawn menus).
  virtual void MeasureItem(TCanvas* canvas, int& width, int& height);
  virtual void AdvancedDrawItem(TCanvas* canvas, RECT rect,
                                TOwnerDrawState state);

  TNotifyEvent OnClick;
  TMenuMeasureItemEvent OnMeasureItem;
  TMenuDrawItemEvent OnDrawItem;
  TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;

 private:
  friend class TMenu;
  static void PublishProperties(TPublished<TMenuItem>& p);
  void Changed();
  void ReleaseHandles();
  void ForgetHandles();
  void AppendTo(HMENU menu, bool owner_draw);
  TMenuItem* FindCommand(UINT command);
  TMenuItem* FindHandle(HMENU handle);
  TMenuItem* FindShortCut(TShortCut shortcut);

  std::string caption_;
  bool enabled_ = true;
  bool visible_ = true;
  bool checked_ = false;
  bool default_ = false;
  bool radio_item_ = false;
  int image_index_ = -1;
  TShortCut shortcut_ = scNone;
  std::string hint_;
  std::vector<TMenuItem*> items_;
  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;  // the menu whose root this item is
  UINT command_ = 0;
  HMENU handle_ = nullptr;
};

enum TFindItemKind { fkCommand, fkHandle, fkShortCut };

class TMenu : public TComponent {
  QS_CLASS(TMenu, TComponent)
 public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;

  TMenuItem* Items() const { return items_; }
  HMENU Handle() { return items_->Handle(); }
  bool OwnerDraw() const { return owner_draw_; }
  void SetOwnerDraw(bool v);
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* images);
  TMenuItem* FindItem(uintptr_t value, TFindItemKind kind) const;
  // Runs the item of `command`; false when no item has it.
  bool DispatchCommand(UINT command);
  // A shortcut key of one of the items: runs it.
  bool IsShortCut(WORD key, TShiftState shift);

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  // The menu's handle is made anew on the next use.
  virtual void MenuChanged();
  // Whether the root handle is a menu bar (TMainMenu) or a pop-up.
  virtual bool IsBar() const { return false; }

 private:
  friend class TMenuItem;
  static void PublishProperties(TPublished<TMenu>& p);

  TMenuItem* items_;
  bool owner_draw_ = false;
  TCustomImageList* images_ = nullptr;
};

class TMainMenu : public TMenu {
  QS_CLASS(TMainMenu, TMenu)
 public:
  explicit TMainMenu(TComponent* owner) : TMenu(owner) {}

 protected:
  void MenuChanged() override;
  bool IsBar() const override { return true; }
};

class TPopupMenu : public TMenu {
  QS_CLASS(TPopupMenu, TMenu)
 public:
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;

  // Shows the menu at (x, y) on the screen; returns once it has closed. A
  // chosen item's OnClick runs after that, from the message queue.
  virtual void Popup(int x, int y);
  TComponent* PopupComponent() const { return popup_component_; }
  void SetPopupComponent(TComponent* c) { popup_component_ = c; }
  bool AutoPopup() const { return auto_popup_; }
  void SetAutoPopup(bool v) { auto_popup_ = v; }

  TNotifyEvent OnPopup;

 protected:
  virtual void DoPopup();

 private:
  static void PublishProperties(TPublished<TPopupMenu>& p);
  TComponent* popup_component_ = nullptr;
  bool auto_popup_ = true;
};

// The hidden window that owns every pop-up menu of the thread while it is
// shown (made on first use).
HWND PopupListWindow();

}  // namespace qs
