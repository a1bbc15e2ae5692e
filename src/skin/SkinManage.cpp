/*
 * Decides which windows are skinned and keeps the lists of their skinners. A thread hook drives
 * it: creation skins pop-up menus and MDI children and has form skinners visit new controls,
 * activation skins other windows, and destruction drops menu skinners. Registered skin data
 * objects form the list from which each window's data is chosen, and removing the last one deletes
 * the manager. Delayed work shares one timer and one pending kind, so a later request replaces an
 * earlier one. A form skinner in state 6 is finished: lookups pass over it and Purge deletes it.
 */
#include "skin/SkinManage.h"

#include <algorithm>

#include "platform/core/Module.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/Forms.h"
#include "platform/framework/SysUtils.h"
#include "platform/framework/Timer.h"
#include "platform/user/Dialog.h"
#include "platform/user/Platform.h"
#include "skin/FormSkinner.h"
#include "skin/MenuSkinner.h"
#include "skin/SkinData.h"
#include "skin/SkinMessages.h"

namespace qs {
namespace {

// The manager of the running window system: the Part's one process-wide
// object, made by the first TSkinData and freed with the last.
TSkinManage* g_manager = nullptr;

constexpr DWORD kSizeGrip = 0x0010;  // SBS_SIZEGRIP

// Names over 100 characters are cut to fit the buffer. When the call fails, the zeroed buffer
// gives an empty string.
std::string ClassNameOf(HWND hwnd) {
  char name[101] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

}  // namespace

TSkinManage::TSkinManage() {
  platform_serial_ = Platform::Current() ? Platform::Current()->serial() : 0;
  timer_ = std::make_unique<TTimer>(nullptr);
  timer_->SetEnabled(false);
  timer_->SetInterval(100);
  timer_->OnTimer = [this](TObject*) { Tick(); };
  scratch_ = std::make_unique<TBitmap>();
  scratch_->SetPixelFormat(pf24bit);
  SetStretchBltMode(scratch_->Canvas()->Handle(), COLORONCOLOR);
}

// The hook goes first, so that window events raised by the cleanup no longer arrive here. The loop
// ends because each deleted skinner takes itself off the list.
TSkinManage::~TSkinManage() {
  if (hook_) UnhookWindowsHookEx(hook_);
  hook_ = nullptr;
  timer_->SetEnabled(false);
  popups_.clear();
  while (!skinners_.empty()) FreeSkinner(skinners_.back());
  if (g_manager == this) g_manager = nullptr;
}

// A manager made under another window system has a different serial and is treated as absent, so
// its window handles are not used with the present one.
TSkinManage* TSkinManage::Current() {
  if (!g_manager) return nullptr;
  Platform* p = Platform::Current();
  return p && p->serial() == g_manager->platform_serial_ ? g_manager : nullptr;
}

TSkinManage* TSkinManage::Need() {
  if (TSkinManage* m = Current()) return m;
  g_manager = new TSkinManage;
  return g_manager;
}

void TSkinManage::InstallCbtHook() {
  if (hook_) return;
  hook_ =
      SetWindowsHookExW(WH_CBT, &CbtHookProc, nullptr, GetCurrentThreadId());
}

LRESULT TSkinManage::CbtHookProc(int code, WPARAM wp, LPARAM lp) {
  TSkinManage* m = Current();
  // Copied before the handlers run, so that m need not be read again for the final call.
  HHOOK next = m ? m->hook_ : nullptr;
  if (m) {
    HWND hwnd = reinterpret_cast<HWND>(wp);
    switch (code) {
      case HCBT_CREATEWND:
        m->FormCreated(hwnd, ClassNameOf(hwnd),
                       DWORD(GetWindowLongW(hwnd, GWL_STYLE)),
                       DWORD(GetWindowLongW(hwnd, GWL_EXSTYLE)));
        break;
      case HCBT_DESTROYWND:
        m->WindowDestroyed(hwnd);
        break;
      case HCBT_ACTIVATE:
        // Until the first activation, Refresh merely sets enabled_ for srSkin and srUnskin; the
        // windows are then skinned here as they become active.
        m->MarkStarted();
        m->SkinWindow(hwnd);
        break;
      default:
        break;
    }
  }
  return CallNextHookEx(next, code, wp, lp);
}

void TSkinManage::FormCreated(HWND hwnd, const std::string& class_name,
                              DWORD style, DWORD ex_style) {
  // A size grip is announced to the skinner of its direct parent, other child windows further down
  // to that of their root window. The message is posted, since the hook runs before the new window
  // has finished being created.
  if (SameText(class_name, "ScrollBar") && (style & kSizeGrip)) {
    if (TFormSkinner* s = FindSkinner(GetParent(hwnd)); s && s->State() == 1)
      PostMessageW(s->Window(), kVisitControlMsg, WPARAM(hwnd), 0);
    return;
  }
  // "#32768" is the system's class for menu windows.
  if (!(style & WS_CHILD) && class_name == "#32768") {
    SkinPopupMenu(hwnd);
    return;
  }
  if (ex_style & WS_EX_MDICHILD) {
    SkinWindow(hwnd);
    return;
  }
  // A control made after its window's skinning completed (a page, an
  // in-place editor, a window made again) is visited once it has its
  // framework control, which it gets at its first message.
  if (style & WS_CHILD) {
    if (TFormSkinner* s = FindSkinner(GetAncestor(hwnd, GA_ROOT));
        s && s->State() == 1) {
      PostMessageW(s->Window(), kVisitControlMsg, WPARAM(hwnd), 0);
    }
  }
}

// Goes through a series of refusals and makes a skinner only when none applies. Safe to repeat for
// a window: one that is already skinned gives false.
bool TSkinManage::SkinWindow(HWND hwnd) {
  if (!enabled_ || !IsWindow(hwnd)) return false;
  Purge();
  if (SendMessageW(hwnd, kSkinnedQueryMsg, 0, 0) == 1) return false;
  if (FindSkinner(hwnd)) return false;
  TControl* control = FindControl(hwnd);
  const DWORD style = DWORD(GetWindowLongW(hwnd, GWL_STYLE));
  const DWORD ex_style = DWORD(GetWindowLongW(hwnd, GWL_EXSTYLE));
  // Unless include_children_ is set, a child window is refused if it is not an MDI child, known by
  // its extended style or by its parent's class.
  if (!include_children_ && (style & WS_CHILD)) {
    const bool mdi_child =
        (ex_style & WS_EX_MDICHILD) ||
        LowerCase(ClassNameOf(GetParent(hwnd))) == "mdiclient";
    if (!mdi_child) return false;
  }
  const std::string class_name = ClassNameOf(hwnd);
  // A window without a framework control must come from the program's own module. System dialogs
  // ("#32770"), such as message boxes, are let through although another module creates them.
  if (!control &&
      HINSTANCE(GetWindowLongPtrW(hwnd, GWLP_HINSTANCE)) != ProgramInstance() &&
      class_name != "#32770") {
    return false;
  }
  RECT r;
  GetWindowRect(hwnd, &r);
  // One zero side is enough to refuse: 300 x 0 gives 0. The product is taken in 64 bits so that it
  // cannot overflow. MDI children are exempt because they are skinned during creation, when they
  // may have no size yet.
  if (int64_t(r.right - r.left) * (r.bottom - r.top) == 0 &&
      !(ex_style & WS_EX_MDICHILD)) {
    return false;
  }
  if (control && control->Tag() == kNeverSkinTag) return false;
  if (class_name.find("TcxPopupEditPopupWindow") != std::string::npos ||
      class_name == "TApplication") {
    return false;
  }
  if (main_data_) {
    if (!main_data_->Options().Contains(xoPreview) &&
        LowerCase(class_name).find("preview") != std::string::npos) {
      return false;
    }
    if (class_name == "#32770" && (style & DS_SETFOREGROUND)) return false;
    bool do_skin = true;
    // The handler can veto the window by clearing do_skin.
    main_data_->DoFormSkin(hwnd, class_name, do_skin);
    if (!do_skin) return false;
  }
  TSkinData* data = ChooseData(hwnd, class_name);
  if (!data || !data->ValidSkin()) return false;
  // A form owns its skinner and frees it along with itself. For a bare window control is null, so
  // the skinner has no owner and its deletion is left to this manager.
  auto* skinner = new TFormSkinner(control);
  skinners_.push_back(skinner);
  if (auto* form = dynamic_cast<TCustomForm*>(control)) {
    skinner->AttachForm(form, hwnd, data, class_name);
  } else {
    skinner->AttachBareWindow(hwnd, data, class_name);
  }
  PostMessageW(hwnd, kSkinnedNoticeMsg, 0, kSkinnedNoticeParam);
  return true;
}

// The most specific data wins: one bound to this very form, then for dialogs one of type sfDialog,
// then one of type sfMainform. Failing these, the first registered is taken whatever its type;
// null means that none is registered.
TSkinData* TSkinManage::ChooseData(HWND hwnd,
                                   const std::string& class_name) const {
  for (TSkinData* d : datas_) {
    if (d->SkinFormtype() != sfOnlyThisForm) continue;
    auto* form = dynamic_cast<TCustomForm*>(d->Owner());
    // HandleAllocated is asked first because Handle would create the window of a form that has
    // none.
    if (form && form->HandleAllocated() && form->Handle() == hwnd) return d;
  }
  const std::string lower = LowerCase(class_name);
  if (lower == "tmessageform" || lower == "#32770") {
    for (TSkinData* d : datas_)
      if (d->SkinFormtype() == sfDialog) return d;
  }
  for (TSkinData* d : datas_)
    if (d->SkinFormtype() == sfMainform) return d;
  return datas_.empty() ? nullptr : datas_.front();
}

void TSkinManage::SkinForm(TCustomForm* form) {
  if (!form || !form->Visible() || !form->HandleAllocated()) return;
  HWND hwnd = form->Handle();
  if (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) return;
  SkinWindow(hwnd);
}

bool TSkinManage::SkinPopupMenu(HWND hwnd) {
  if (!enabled_) return false;
  if (SendMessageW(hwnd, kSkinnedQueryMsg, 0, 0) == 1) return false;
  for (const auto& p : popups_)
    if (p->Window() == hwnd) return false;
  TSkinData* data = ChooseData(hwnd, "#32768");
  if (!data || !data->ValidSkin()) return false;
  const TSkinControlTypes c = data->SkinControls();
  // The kind set before the menu opened decides which option must be on. For smSystemMenu, a set
  // holding just xcPopupMenu is refused.
  const bool allowed = (menu_kind_ == smPopup && c.Contains(xcPopupMenu)) ||
                       (menu_kind_ == smMenuBar &&
                        (c.Contains(xcMainMenu) || c.Contains(xcMenuItem))) ||
                       (menu_kind_ == smSystemMenu && c.Contains(xcSystemMenu));
  if (!allowed) return false;
  auto popup = std::make_unique<TPopMenuSkinner>(hwnd, data, popup_flag_);
  // With its menu still unknown, the skinner cannot be found by handle, so it becomes the one
  // PopupFor falls back on.
  if (!popup->Menu()) current_popup_ = popup.get();
  popups_.push_back(std::move(popup));
  return true;
}

bool TSkinManage::WindowDestroyed(HWND hwnd) {
  auto it = std::find_if(popups_.begin(), popups_.end(),
                         [&](const auto& p) { return p->Window() == hwnd; });
  if (it == popups_.end()) return false;
  // Moved out of the list before it is freed, so that code run by its destructor no longer meets
  // it in popups_.
  std::unique_ptr<TPopMenuSkinner> gone = std::move(*it);
  popups_.erase(it);
  if (current_popup_ == gone.get()) current_popup_ = nullptr;
  gone.reset();
  // The kind is kept while another pop-up is open, since a submenu opened next belongs to the same
  // menu. The last one closed resets it for the next menu.
  if (popups_.empty()) {
    menu_kind_ = smPopup;
    popup_flag_ = false;
  }
  return true;
}

TPopMenuSkinner* TSkinManage::PopupFor(HMENU menu) const {
  for (const auto& p : popups_)
    if (menu && p->Menu() == menu) return p.get();
  return current_popup_;
}

TFormSkinner* TSkinManage::FindSkinner(HWND hwnd) const {
  if (!hwnd) return nullptr;
  for (TFormSkinner* s : skinners_)
    if (s->Window() == hwnd && s->State() != 6) return s;
  return nullptr;
}

TControl* TSkinManage::FindControl(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (Screen) {
    for (int i = 0; i < Screen->FormCount(); ++i) {
      TCustomForm* f = Screen->Forms(i);
      if (f->HandleAllocated() && f->Handle() == hwnd) return f;
    }
  }
  return qs::FindControl(hwnd);
}

void TSkinManage::AddSkinData(TSkinData* data) {
  // Registering the same data twice has no effect. The first sfMainform data becomes the main one,
  // and later ones do not replace it.
  if (std::find(datas_.begin(), datas_.end(), data) != datas_.end()) return;
  datas_.push_back(data);
  if (!main_data_ && data->SkinFormtype() == sfMainform) {
    main_data_ = data;
    current_data_ = data;
  }
}

// Static because removing the last data deletes the manager; nothing may use m after that. The
// data leaves the list first, so ChooseData cannot pick it while its skinners are being undone.
void TSkinManage::RemoveSkinData(TSkinData* data) {
  TSkinManage* m = Current();
  if (!m) return;
  std::erase(m->datas_, data);
  if (m->main_data_ == data) {
    m->main_data_ = nullptr;
    for (TSkinData* d : m->datas_) {
      if (d->SkinFormtype() == sfMainform) {
        m->main_data_ = d;
        break;
      }
    }
  }
  if (m->current_data_ == data) {
    // A refresh asked for by this component is not run any more.
    m->current_data_ = nullptr;
    m->timer_->SetEnabled(false);
  }
  // Walks a copy, because FreeSkinner removes entries from skinners_ during the loop.
  for (TFormSkinner* s : std::vector<TFormSkinner*>(m->skinners_)) {
    if (s->SkinData() != data) continue;
    if (s->State() != 6) s->Unskin();
    m->FreeSkinner(s);
  }
  std::erase_if(m->popups_, [&](const auto& p) {
    if (p->SkinData() != data) return false;
    if (m->current_popup_ == p.get()) m->current_popup_ = nullptr;
    return true;
  });
  if (m->datas_.empty()) delete m;
}

void TSkinManage::Refresh(int kind, unsigned delay) {
  pending_kind_ = kind;
  timer_->SetInterval(delay);
  if (started_ == 0) {
    if (kind == srSkin) {
      enabled_ = true;
      return;
    }
    if (kind == srUnskin) {
      enabled_ = false;
      return;
    }
  }
  // Tick switches the timer off again, so each request fires once.
  timer_->SetEnabled(true);
}

void TSkinManage::ReskinWindow(HWND hwnd, unsigned delay) {
  pending_window_ = hwnd;
  Refresh(srReskinWindow, delay);
}

void TSkinManage::ReloadSkin() {
  for (TFormSkinner* s : skinners_)
    if (s->SkinData() == current_data_) s->DropCaptionButtons();
}

void TSkinManage::SetMdiMaximized(bool v) { mdi_maximized_ = v; }

void TSkinManage::Forget(TFormSkinner* skinner) {
  std::erase(skinners_, skinner);
}

void TSkinManage::Forget(TPopMenuSkinner* popup) {
  if (current_popup_ == popup) current_popup_ = nullptr;
}

void TSkinManage::FreeSkinner(TFormSkinner* skinner) {
  // The destructor takes it out of the list (and out of its owner's
  // components when a form owns it).
  delete skinner;
}

// Loops over a copy, as each deletion shortens skinners_.
void TSkinManage::Purge() {
  for (TFormSkinner* s : std::vector<TFormSkinner*>(skinners_))
    if (s->State() == 6) FreeSkinner(s);
}

void TSkinManage::Tick() {
  // Stopped before the work starts, so that a message loop run by a handler does not bring a
  // second tick.
  timer_->SetEnabled(false);
  TSkinData* data = current_data_;
  if (!data) return;
  const int kind = pending_kind_;
  const bool only = data->SkinFormtype() == sfOnlyThisForm;
  auto owner_form = [&]() -> TCustomForm* {
    return dynamic_cast<TCustomForm*>(data->Owner());
  };
  switch (kind) {
    case srSkin:
      enabled_ = true;
      if (only) {
        SkinForm(owner_form());
      } else {
        Purge();
        include_children_ = true;
        if (Screen) {
          for (int i = Screen->FormCount(); i-- > 0;) {
            // Skinning can run handlers that close forms, so the index is checked again against
            // the current count.
            if (i < Screen->FormCount()) SkinForm(Screen->Forms(i));
          }
        }
        include_children_ = false;
      }
      break;
    case srUnskin: {
      enabled_ = false;
      Purge();
      // Collected first, since freeing a skinner changes the list being searched.
      std::vector<TFormSkinner*> undo;
      for (TFormSkinner* s : skinners_)
        if (!only || s->SkinData() == data) undo.push_back(s);
      // For sfOnlyThisForm data just the last match, the one made most recently, is undone: of
      // three, the first two are dropped from undo.
      if (only && undo.size() > 1) undo.erase(undo.begin(), undo.end() - 1);
      for (TFormSkinner* s : undo) {
        s->Unskin();
        FreeSkinner(s);
      }
      break;
    }
    case srSkinChanged:
      Purge();
      for (TFormSkinner* s : std::vector<TFormSkinner*>(skinners_)) {
        if (s->SkinData() != data) continue;
        s->DropCaptionButtons();
        s->ReloadSkinFrame();
        if (only) break;
      }
      break;
    case srPurge:
      Purge();
      break;
    case srReskinWindow:
      if (TFormSkinner* s = FindSkinner(pending_window_)) {
        s->Unskin();
        // State 6 makes Purge delete the old skinner, leaving SkinWindow free to make a fresh one
        // for the same window.
        s->SetState(6);
        Purge();
      }
      SkinWindow(pending_window_);
      pending_window_ = nullptr;
      // Unlike the other kinds, this one leaves current_data_ set and raises no DoSkinChanged.
      return;
    default:
      break;
  }
  // The component may go from its own handler.
  current_data_ = nullptr;
  data->DoSkinChanged();
}

}  // namespace qs
