// TSkinManage: the hook manager that finds the windows to skin. It watches
// every window the user-interface thread creates, activates and destroys
// (a thread-local CBT hook), decides per window whether and with which
// TSkinData it is skinned, and makes the form skinners of top-level
// windows and the skinners of pop-up menu windows. It runs the delayed
// refreshes TSkinData asks for (skin all, unskin all, the skin changed).
//
// There is one per window system: the first TSkinData registered makes it,
// and it goes with the last one unregistered, unhooking and freeing
// everything it made. A TSkinData that goes takes the skinners that use it
// along at once, so no skinner outlives its skin data.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/user/WinUser.h"

namespace qs {

class TBitmap;
class TControl;
class TCustomForm;
class TFormSkinner;
class TPopMenuSkinner;
class TSkinData;
class TTimer;

// Refresh kinds.
enum TSkinRefresh {
  srSkin = 1,
  srUnskin = 2,
  srSkinChanged = 3,
  srPurge = 6,
  srReskinWindow = 7,
};

// Menu kinds: what the next pop-up menu window shows.
enum TSkinMenuKind { smPopup = 0, smMenuBar = 1, smSystemMenu = 2 };

class TSkinManage {
 public:
  TSkinManage();
  ~TSkinManage();
  TSkinManage(const TSkinManage&) = delete;
  TSkinManage& operator=(const TSkinManage&) = delete;

  // The manager of the current window system, or null.
  static TSkinManage* Current();
  // The current one, made when there is none.
  static TSkinManage* Need();

  // Installs the CBT hook for the calling thread (once).
  void InstallCbtHook();
  // Skins one window; true when a skinner was made.
  bool SkinWindow(HWND hwnd);
  // SkinWindow on a visible top-level form.
  void SkinForm(TCustomForm* form);
  bool SkinPopupMenu(HWND hwnd);
  // Drops the pop-up menu skinner of a window being destroyed.
  bool WindowDestroyed(HWND hwnd);
  TFormSkinner* FindSkinner(HWND hwnd) const;
  // The form whose window it is, else the framework control of the window.
  static TControl* FindControl(HWND hwnd);

  void AddSkinData(TSkinData* data);
  // Unregisters `data`: the skinners using it are undone and freed at once.
  // The last one gone frees the manager.
  static void RemoveSkinData(TSkinData* data);
  const std::vector<TSkinData*>& SkinDatas() const { return datas_; }
  TSkinData* MainData() const { return main_data_; }
  TSkinData* CurrentData() const { return current_data_; }
  void SetCurrentData(TSkinData* data) { current_data_ = data; }

  // Runs refresh `kind` after `delay` ms on the timer.
  void Refresh(int kind, unsigned delay);
  // Re-skins `hwnd` (refresh 7) after `delay` ms.
  void ReskinWindow(HWND hwnd, unsigned delay);
  // Every form skinner using the current skin data drops its caption
  // buttons, to build them from the new skin.
  void ReloadSkin();

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v) { enabled_ = v; }
  int Started() const { return started_; }
  void MarkStarted() {
    if (started_ == 0) started_ = 1;
  }
  void IncStarted() { ++started_; }
  int MenuKind() const { return menu_kind_; }
  void SetMenuKind(int kind) { menu_kind_ = kind; }
  bool PopupFlag() const { return popup_flag_; }
  void SetPopupFlag(bool v) { popup_flag_ = v; }
  bool MdiMaximized() const { return mdi_maximized_; }
  void SetMdiMaximized(bool v);
  HWND MdiClient() const { return mdi_client_; }
  void SetMdiClient(HWND hwnd) { mdi_client_ = hwnd; }

  const std::vector<TFormSkinner*>& Skinners() const { return skinners_; }
  size_t PopupSkinnerCount() const { return popups_.size(); }
  // The pop-up skinner showing `menu`, else the current one (a pop-up whose
  // menu was not known when it opened), or null.
  TPopMenuSkinner* PopupFor(HMENU menu) const;
  void SetCurrentPopup(TPopMenuSkinner* popup) { current_popup_ = popup; }

  // A skinner leaves the lists as it is freed.
  void Forget(TFormSkinner* skinner);
  void Forget(TPopMenuSkinner* popup);
  // Frees the bare-window skinners marked for deletion.
  void Purge();

  // The skinners' shared paint buffer (COLORONCOLOR stretching).
  TBitmap* Scratch() const { return scratch_.get(); }

 private:
  static LRESULT CbtHookProc(int code, WPARAM wp, LPARAM lp);
  void Tick();
  void FormCreated(HWND hwnd, const std::string& class_name, DWORD style,
                   DWORD ex_style);
  TSkinData* ChooseData(HWND hwnd, const std::string& class_name) const;
  void FreeSkinner(TFormSkinner* skinner);

  HHOOK hook_ = nullptr;
  std::unique_ptr<TTimer> timer_;
  std::vector<TFormSkinner*> skinners_;
  std::vector<std::unique_ptr<TPopMenuSkinner>> popups_;
  TPopMenuSkinner* current_popup_ = nullptr;
  std::vector<TSkinData*> datas_;
  bool enabled_ = false;
  bool include_children_ = false;
  int started_ = 0;
  int menu_kind_ = smPopup;
  bool popup_flag_ = false;
  bool mdi_maximized_ = false;
  HWND mdi_client_ = nullptr;
  int pending_kind_ = 0;
  TSkinData* main_data_ = nullptr;
  TSkinData* current_data_ = nullptr;
  HWND pending_window_ = nullptr;
  std::unique_ptr<TBitmap> scratch_;
  uint64_t platform_serial_ = 0;
};

}  // namespace qs
