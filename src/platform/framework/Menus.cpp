/*
 * Keeps a tree of TMenuItem objects and builds the system's HMENUs from it on demand. A change to
 * an item climbs to the root and drops the handles of the whole tree; the next call of Handle
 * makes them anew. Choices come back as command numbers, which are looked up in the tree and end
 * in Click. Pop-up menus register in a list per thread, whose hidden window receives their
 * commands and owner-draw requests.
 */
#include "platform/framework/Menus.h"

#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/framework/Forms.h"
#include "platform/framework/UtilityWindow.h"
#include "platform/user/Platform.h"

namespace qs {

namespace {

// Command identifiers of the thread's items (WM_COMMAND carries 16 bits).
thread_local UINT t_next_command = 0;

UINT NewCommand() {
  // Runs from 1 to 0xFFFF and then starts over at 1, so 0 is never handed out: 65535 % 65535 + 1
  // is 1.
  t_next_command = t_next_command % 0xFFFF + 1;
  return t_next_command;
}

// The thread's pop-up menus and the window that owns them while shown.
struct PopupList {
  // Serial of the platform the window was made under; PopupListWindow compares it to notice that
  // the window belongs to another one.
  uint64_t platform = 0;
  HWND window = nullptr;
  // Not owned: the constructor of TPopupMenu adds itself and the destructor takes itself out. The
  // list is per thread, so a pop-up menu has to be destroyed on the thread that made it.
  std::vector<TPopupMenu*> menus;
};
thread_local PopupList t_popups;

TMenuItem* FindInPopups(UINT command) {
  for (TPopupMenu* m : t_popups.menus)
    if (TMenuItem* item = m->FindItem(command, fkCommand)) return item;
  return nullptr;
}

void PopupListProc(TMessage& m) {
  switch (m.Msg) {
    case WM_COMMAND:
      // A high word of 0 marks a menu choice; accelerators and control notifications carry other
      // values or a control's handle.
      if (HIWORD(m.WParam) == 0) {
        if (TMenuItem* item = FindInPopups(LOWORD(m.WParam))) {
          item->Click();
          return;
        }
      }
      break;
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
      if (mi->CtlType != ODT_MENU) break;
      TMenuItem* item = FindInPopups(mi->itemID);
      if (!item) break;
      // WM_MEASUREITEM brings no device context, so a memory one serves for measuring text in the
      // menu font.
      HDC dc = CreateCompatibleDC(nullptr);
      TCanvas canvas;
      canvas.SetHandle(dc);
      if (Screen) canvas.Font()->Assign(Screen->MenuFont());
      int w = int(mi->itemWidth), h = int(mi->itemHeight);
      item->MeasureItem(&canvas, w, h);
      // A handler may return a negative size, which would turn into a huge number as UINT.
      mi->itemWidth = UINT(std::max(w, 0));
      mi->itemHeight = UINT(std::max(h, 0));
      // The canvas has to let go of the context before it is deleted.
      canvas.SetHandle(nullptr);
      DeleteDC(dc);
      m.Result = 1;
      return;
    }
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
      if (di->CtlType != ODT_MENU) break;
      TMenuItem* item = FindInPopups(di->itemID);
      if (!item) break;
      TCanvas canvas;
      canvas.SetHandle(di->hDC);
      if (Screen) canvas.Font()->Assign(Screen->MenuFont());
      TOwnerDrawState state;
      if (di->itemState & ODS_SELECTED) state.Include(odSelected);
      if (di->itemState & ODS_GRAYED) state.Include(odGrayed);
      if (di->itemState & ODS_DISABLED) state.Include(odDisabled);
      if (di->itemState & ODS_CHECKED) state.Include(odChecked);
      if (di->itemState & ODS_DEFAULT) state.Include(odDefault);
      if (di->itemState & ODS_NOACCEL) state.Include(odNoAccel);
      item->AdvancedDrawItem(&canvas, di->rcItem, state);
      // This context belongs to the sender of the message, so it is only detached and not deleted.
      canvas.SetHandle(nullptr);
      m.Result = 1;
      return;
    }
    default:
      break;
  }
  m.Result = DefWindowProcW(t_popups.window, m.Msg, m.WParam, m.LParam);
}

std::string KeyName(WORD key) {
  // The virtual key codes of digits and letters equal their ASCII codes, so the code itself is the
  // name.
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
    return std::string(1, char(key));
  if (key >= VK_F1 && key <= VK_F1 + 23)
    return "F" + std::to_string(key - VK_F1 + 1);
  switch (key) {
    case VK_BACK:
      return "BkSp";
    case VK_TAB:
      return "Tab";
    case VK_RETURN:
      return "Enter";
    case VK_ESCAPE:
      return "Esc";
    case VK_SPACE:
      return "Space";
    case VK_PRIOR:
      return "PgUp";
    case VK_NEXT:
      return "PgDn";
    case VK_END:
      return "End";
    case VK_HOME:
      return "Home";
    case VK_LEFT:
      return "Left";
    case VK_UP:
      return "Up";
    case VK_RIGHT:
      return "Right";
    case VK_DOWN:
      return "Down";
    case VK_INSERT:
      return "Ins";
    case VK_DELETE:
      return "Del";
    default:
      // A key without a name gives an empty string, and ShortCutToText then returns no text at
      // all, not even the modifiers.
      return {};
  }
}

}  // namespace

TShortCut ShortCut(WORD key, TShiftState shift) {
  // The low byte holds the key and the modifiers are added as flags; ShortCutToText takes them
  // apart the same way. 'S' with ssShift and ssCtrl reads "Shift+Ctrl+S".
  TShortCut s = TShortCut(key & 0xFF);
  if (shift.Contains(ssShift)) s |= scShift;
  if (shift.Contains(ssCtrl)) s |= scCtrl;
  if (shift.Contains(ssAlt)) s |= scAlt;
  return s;
}

std::string ShortCutToText(TShortCut shortcut) {
  std::string name = KeyName(WORD(shortcut & 0xFF));
  if (name.empty()) return {};
  std::string text;
  if (shortcut & scShift) text += "Shift+";
  if (shortcut & scCtrl) text += "Ctrl+";
  if (shortcut & scAlt) text += "Alt+";
  return text + name;
}

HWND PopupListWindow() {
  Platform* p = Platform::Current();
  uint64_t serial = p ? p->serial() : 0;
  // The window is made on first use, and again when the current platform differs or the window has
  // been destroyed meanwhile.
  if (!t_popups.window || t_popups.platform != serial ||
      !IsWindow(t_popups.window)) {
    t_popups.platform = serial;
    t_popups.window = AllocateHWnd(&PopupListProc);
  }
  return t_popups.window;
}

// ---------------------------------------------------------------------------
// TMenuItem

TMenuItem::TMenuItem(TComponent* owner)
    : TComponent(owner), command_(NewCommand()) {}

TMenuItem::~TMenuItem() { ReleaseHandles(); }

void TMenuItem::BeforeDestruction() {
  while (!items_.empty()) delete items_.back();
  // Unlisting from the parent is also what ends the loop above: each deleted child removes itself
  // from items_ here. Clear and Delete rely on it too.
  if (parent_) parent_->Remove(this);
  TComponent::BeforeDestruction();
}

void TMenuItem::PublishProperties(TPublished<TMenuItem>& p) {
  p.String("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption);
  p.Boolean("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled);
  p.Boolean("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible);
  p.Boolean("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked);
  p.Boolean("Default", &TMenuItem::Default, &TMenuItem::SetDefault);
  p.Ordinal("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex);
  p.Ordinal("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut);
}

void TMenuItem::SetCaption(std::string_view v) {
  caption_ = v;
  // The setters do not compare with the old value, so even an unchanged assignment drops the
  // menu's handles.
  Changed();
}
void TMenuItem::SetEnabled(bool v) {
  enabled_ = v;
  Changed();
}
void TMenuItem::SetVisible(bool v) {
  visible_ = v;
  Changed();
}
void TMenuItem::SetChecked(bool v) {
  checked_ = v;
  Changed();
}
void TMenuItem::SetDefault(bool v) {
  default_ = v;
  Changed();
}
void TMenuItem::SetRadioItem(bool v) {
  radio_item_ = v;
  Changed();
}
void TMenuItem::SetImageIndex(int v) {
  image_index_ = v;
  Changed();
}
void TMenuItem::SetShortCut(TShortCut v) {
  shortcut_ = v;
  Changed();
}

int TMenuItem::MenuIndex() const {
  if (!parent_) return -1;
  auto& list = parent_->items_;
  return int(std::find(list.begin(), list.end(), this) - list.begin());
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item || item == this) return;
  if (item->parent_) item->parent_->Remove(item);
  // Clamped after the removal above, which may have shortened this very list. Adding the first of
  // three children again asks for index 3, finds two left and puts it at 2, the end.
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  Changed();
}

void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  // ReleaseHandles reaches sub-menus through items_; an item erased earlier would keep a handle
  // that was destroyed along with its parent's menu. The item itself is not deleted here.
  Changed();  // the handles go while the item is still listed
  items_.erase(it);
  item->parent_ = nullptr;
}

void TMenuItem::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  delete items_[size_t(index)];
}

void TMenuItem::Clear() {
  while (!items_.empty()) delete items_.back();
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* root = this;
  while (root->parent_) root = root->parent_;
  // TMenu's constructor sets menu_ on its root item. A tree that hangs in no menu gives null,
  // which callers have to expect.
  return root->menu_;
}

TCustomImageList* TMenuItem::GetImageList() const {
  TMenu* menu = GetParentMenu();
  return menu ? menu->Images() : nullptr;
}

void TMenuItem::Changed() {
  // The menu's handles are made anew from the items on the next use.
  TMenuItem* root = this;
  while (root->parent_) root = root->parent_;
  // Going through the virtual MenuChanged lets a main menu tell its form as well; a tree without a
  // menu only drops its handles.
  if (root->menu_)
    root->menu_->MenuChanged();
  else
    root->ReleaseHandles();
}

void TMenuItem::ReleaseHandles() {
  // The window system destroys a menu together with the window it is attached to, so the handle
  // may already be dead. DestroyMenu takes the sub-menus along, which is why theirs are only
  // forgotten.
  if (handle_ && IsMenu(handle_)) {
    // Sub-menus go with their parent menu: forget them first.
    for (TMenuItem* item : items_) item->ForgetHandles();
    DestroyMenu(handle_);
  }
  handle_ = nullptr;
}

void TMenuItem::ForgetHandles() {
  handle_ = nullptr;
  for (TMenuItem* item : items_) item->ForgetHandles();
}

HMENU TMenuItem::Handle() {
  if (handle_ && IsMenu(handle_)) return handle_;
  // A child without items of its own is a plain command and needs no menu. The root gets one even
  // when it is empty.
  if (items_.empty() && parent_) return nullptr;
  TMenu* menu = GetParentMenu();
  // Only the root of a menu bar uses CreateMenu; everything else drops down or pops up. Appending
  // the visible items calls Handle again for those with children, so the tree is built depth
  // first.
  handle_ =
      (!parent_ && menu && menu->IsBar()) ? CreateMenu() : CreatePopupMenu();
  bool owner_draw = menu && menu->OwnerDraw();
  for (TMenuItem* item : items_)
    if (item->visible_) item->AppendTo(handle_, owner_draw);
  return handle_;
}

void TMenuItem::AppendTo(HMENU menu, bool owner_draw) {
  std::string text = caption_;
  if (std::string keys = ShortCutToText(shortcut_); !keys.empty())
    text += "\t" + keys;
  std::u16string wide = Utf8ToUtf16(text);
  UINT flags = 0;
  if (!enabled_) flags |= MF_GRAYED;
  if (checked_) flags |= MF_CHECKED;
  UINT_PTR id = command_;
  if (IsLine()) {
    flags |= MF_SEPARATOR;
  } else if (!items_.empty()) {
    flags |= MF_POPUP;
    // With MF_POPUP the identifier argument has to be the sub-menu's handle instead of a command
    // number.
    id = UINT_PTR(Handle());
  }
  // Items with sub-menus are drawn by the window system; lines are drawn by
  // the menu like the other items.
  if (owner_draw && items_.empty()) flags |= MF_OWNERDRAW;
  AppendMenuW(menu, flags, id, wide.c_str());
  if (default_) SetMenuDefaultItem(menu, command_, FALSE);
}

TMenuItem* TMenuItem::FindCommand(UINT command) {
  // The root has a command number too but is not an entry the user can choose; the test of parent_
  // leaves it out.
  if (command_ == command && parent_) return this;
  for (TMenuItem* item : items_)
    if (TMenuItem* found = item->FindCommand(command)) return found;
  return nullptr;
}

TMenuItem* TMenuItem::FindHandle(HMENU handle) {
  if (handle_ && handle_ == handle) return this;
  for (TMenuItem* item : items_)
    if (TMenuItem* found = item->FindHandle(handle)) return found;
  return nullptr;
}

TMenuItem* TMenuItem::FindShortCut(TShortCut shortcut) {
  // Without the scNone test a search for scNone would hit the first item that has no shortcut. The
  // first match in tree order wins, enabled or not.
  if (parent_ && shortcut_ != scNone && shortcut_ == shortcut) return this;
  for (TMenuItem* item : items_)
    if (TMenuItem* found = item->FindShortCut(shortcut)) return found;
  return nullptr;
}

void TMenuItem::Click() {
  if (enabled_ && OnClick) OnClick(this);
}

void TMenuItem::MeasureItem(TCanvas* canvas, int& width, int& height) {
  if (OnMeasureItem) {
    // The handler gets the proposed size in width and height and may leave it as it is.
    OnMeasureItem(this, canvas, width, height);
    return;
  }
  std::string text = caption_;
  if (std::string keys = ShortCutToText(shortcut_); !keys.empty())
    text += "    " + keys;
  SIZE s = canvas->TextExtent(text);
  // The margins that AdvancedDrawItem leaves around the text, 24 on the left and 4 on the right,
  // fit in the 32. Four spaces stand in for the gap before the key name.
  width = s.cx + 32;
  // Text 16 high gives a row of 22; text 12 high would give 18 and is raised to 19.
  height = IsLine() ? 8 : std::max<int>(s.cy + 6, 19);
}

void TMenuItem::AdvancedDrawItem(TCanvas* canvas, RECT rect,
                                 TOwnerDrawState state) {
  // OnAdvancedDrawItem comes first, then OnDrawItem, which learns only whether the item is
  // selected; the standard look is drawn when neither is set.
  if (OnAdvancedDrawItem) {
    OnAdvancedDrawItem(this, canvas, rect, state);
    return;
  }
  bool selected = state.Contains(odSelected);
  if (OnDrawItem) {
    OnDrawItem(this, canvas, rect, selected);
    return;
  }
  // The standard look.
  canvas->Brush()->SetColor(selected ? clHighlight : clMenu);
  canvas->FillRect(rect);
  if (IsLine()) {
    // One pixel high in the middle of the row: in a row from 0 to 8 it covers 3 to 4.
    RECT line{rect.left + 2, (rect.top + rect.bottom) / 2 - 1, rect.right - 2,
              (rect.top + rect.bottom) / 2};
    canvas->Brush()->SetColor(clBtnShadow);
    canvas->FillRect(line);
    return;
  }
  if (TCustomImageList* images = GetImageList(); images && image_index_ >= 0)
    images->Draw(canvas, rect.left + 2,
                 rect.top + (rect.bottom - rect.top - images->Height()) / 2,
                 image_index_, enabled_);
  canvas->Font()->SetColor(!enabled_  ? clGrayText
                           : selected ? clHighlightText
                                      : clMenuText);
  HDC dc = canvas->Handle();
  // Keeps DrawTextW from painting a background of its own over the highlight just filled in.
  SetBkMode(dc, TRANSPARENT);
  std::u16string text = Utf8ToUtf16(caption_);
  RECT tr{rect.left + 24, rect.top, rect.right - 4, rect.bottom};
  DrawTextW(dc, text.c_str(), int(text.size()), &tr,
            DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  // Caption and key name are drawn into the same rectangle, one aligned left and one right;
  // MeasureItem has to allow for both so they do not overlap.
  std::u16string keys = Utf8ToUtf16(ShortCutToText(shortcut_));
  DrawTextW(dc, keys.c_str(), int(keys.size()), &tr,
            DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
}

// ---------------------------------------------------------------------------
// TMenu

TMenu::TMenu(TComponent* owner)
    : TComponent(owner), items_(new TMenuItem(nullptr)) {
  // The root is made without an owner, so ~TMenu has to delete it. This link is how items anywhere
  // in the tree find their menu.
  items_->menu_ = this;
}

// Deleting the items still calls MenuChanged, but by now it resolves to TMenu's version, so a form
// is not told about a main menu that is going away.
TMenu::~TMenu() { delete items_; }

void TMenu::PublishProperties(TPublished<TMenu>& p) {
  p.Boolean("OwnerDraw", &TMenu::OwnerDraw, &TMenu::SetOwnerDraw);
  p.Object("Images", &TMenu::Images, &TMenu::SetImages);
}

void TMenu::SetOwnerDraw(bool v) {
  owner_draw_ = v;
  MenuChanged();
}

void TMenu::SetImages(TCustomImageList* images) {
  if (images_) images_->RemoveFreeNotification(this);
  images_ = images;
  // Asks to be told when the image list is destroyed; Notification then clears images_, which
  // would otherwise dangle.
  if (images_) images_->FreeNotification(this);
  MenuChanged();
}

void TMenu::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == images_) images_ = nullptr;
}

void TMenu::MenuChanged() { items_->ReleaseHandles(); }

TMenuItem* TMenu::FindItem(uintptr_t value, TFindItemKind kind) const {
  switch (kind) {
    case fkCommand:
      // `value` is a command number, a menu handle or a shortcut, depending on `kind`.
      return items_->FindCommand(UINT(value));
    case fkHandle:
      return items_->FindHandle(reinterpret_cast<HMENU>(value));
    case fkShortCut:
      return items_->FindShortCut(TShortCut(value));
  }
  return nullptr;
}

bool TMenu::DispatchCommand(UINT command) {
  TMenuItem* item = FindItem(command, fkCommand);
  if (!item) return false;
  item->Click();
  // True means that the command belongs to this menu; a disabled item counts as handled although
  // Click did nothing.
  return true;
}

bool TMenu::IsShortCut(WORD key, TShiftState shift) {
  TMenuItem* item = FindItem(qs::ShortCut(key, shift), fkShortCut);
  // This both tests and acts: a match is clicked at once. For a disabled item the answer is false,
  // and no later item with the same keys is tried.
  if (!item || !item->Enabled()) return false;
  item->Click();
  return true;
}

void TMainMenu::MenuChanged() {
  // The old handles go first, so that a form asking for the bar in response gets a new one. A menu
  // that is not the form's current one sends nothing.
  TMenu::MenuChanged();
  // The form shows the new bar.
  if (auto* form = dynamic_cast<TCustomForm*>(Owner());
      form && form->Menu() == this)
    form->Perform(CM_MENUCHANGED, 0, 0);
}

// ---------------------------------------------------------------------------
// TPopupMenu

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {
  // From here on PopupListProc can find this menu's items by command number.
  t_popups.menus.push_back(this);
}

TPopupMenu::~TPopupMenu() { std::erase(t_popups.menus, this); }

void TPopupMenu::PublishProperties(TPublished<TPopupMenu>& p) {
  p.Boolean("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup);
}

void TPopupMenu::DoPopup() {
  if (OnPopup) OnPopup(this);
}

void TPopupMenu::Popup(int x, int y) {
  DoPopup();  // may change the items
  // Fetched only after DoPopup, since a change made in OnPopup drops the handles and an earlier
  // one would be stale.
  HMENU menu = Handle();
  // x and y are screen coordinates. Without TPM_RETURNCMD the choice is not returned but arrives
  // as WM_COMMAND at the shared window, where PopupListProc clicks the item.
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0,
                 PopupListWindow(), nullptr);
}

}  // namespace qs
