// TFormSkinner: the skinner of one top-level window (a framework form or a
// bare dialog of the window system). It puts its window procedure in front
// of the window's, takes over the non-client area (its size, hit testing,
// painting of frame, caption, title and caption buttons, the window region
// cut from transparent borders), runs the caption buttons and the skinned
// system menu, the skinned menu bar when the window has a menu, and gives
// the window's controls their control skinners by the class rules.
//
// States: 0 attached, not complete; 1 complete; 3 reloading the skin; 4
// inside WM_NCDESTROY; 5 fitting the window during completion; 6 detached
// (the window is gone or the skinner was undone).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/Component.h"
#include "platform/framework/Controls.h"
#include "skin/SkinSubclass.h"

namespace qs {

class TBitmap;
class TCustomForm;
class TDataSkinSysButton;
class TFont;
class TFormSkinner;
class TMenu;
class TMenuItem;
class TMenuSkinner;
class TPopupMenu;
class TSkinControl;
class TSkinData;
class TTimer;
enum class TSkinnerKind;

// A clickable object of the non-client area: a caption button or a menu-bar
// button. States: 1 normal, 2 pressed, 3 hover.
class TNCObject {
 public:
  explicit TNCObject(TFormSkinner* owner) : owner_(owner) {}
  virtual ~TNCObject();
  TNCObject(const TNCObject&) = delete;
  TNCObject& operator=(const TNCObject&) = delete;

  virtual void MouseDown();
  virtual void MouseUp();
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void Paint() {}

  TFormSkinner* Owner() const { return owner_; }
  RECT Rect{};
  bool Visible = false;
  int State = 1;
  bool Enabled = true;

 protected:
  TFormSkinner* owner_;
};

// A caption button drawn from its record of the skin.
class TWinSysButton : public TNCObject {
 public:
  TWinSysButton(TFormSkinner* owner, const TDataSkinSysButton* record);
  ~TWinSysButton() override;
  void Paint() override;
  const TDataSkinSysButton& Record() const { return *record_; }
  // The button's strip: the record's, or the window's icon.
  TBitmap* Image() const;
  int Frames() const;
  void SetIconImage(TBitmap* icon) { icon_image_ = icon; }

 private:
  const TDataSkinSysButton* record_;
  TBitmap* icon_image_ = nullptr;
};

class TFormSkinner : public TComponent {
  QS_CLASS(TFormSkinner, TComponent)

 public:
  explicit TFormSkinner(TComponent* owner);
  ~TFormSkinner() override;

  // ---- attachment
  // Skins a framework form's window.
  void AttachForm(TCustomForm* form, HWND hwnd, TSkinData* data,
                  const std::string& class_name);
  // Skins a window without a framework control (a dialog of the window
  // system).
  void AttachBareWindow(HWND hwnd, TSkinData* data,
                        const std::string& class_name);
  // Undoes everything: procedures, control skinners, styles, menus, region;
  // the window gets its system frame back. State 6.
  void Unskin();
  // The skin changed: caption buttons and frame from the new skin.
  void DropCaptionButtons();
  void ReloadSkinFrame();

  HWND Window() const { return window_; }
  TSkinData* SkinData() const { return skin_data_; }
  TCustomForm* Form() const { return form_; }
  const std::string& ClassName() const { return class_name_; }
  int State() const { return state_; }
  void SetState(int state) { state_ = state; }
  bool Active() const { return active_; }
  int BorderKind() const { return border_kind_; }
  int WindowKind() const { return window_kind_; }
  int WindowState() const { return window_state_; }
  bool FrameSkinned() const { return frame_skinned_; }
  bool Dialog() const { return dialog_; }
  bool Bare() const { return form_ == nullptr; }
  // Left border width, caption height, right border width, bottom height.
  int LeftWidth() const { return left_width_; }
  int CaptionHeight() const { return caption_height_; }
  int RightWidth() const { return right_width_; }
  int BottomHeight() const { return bottom_height_; }
  int MenuBarOffset() const { return menu_bar_offset_; }
  bool MenuOpen() const { return menu_open_; }
  void SetMenuOpen(bool v) { menu_open_ = v; }
  TMenuSkinner* MenuSkinner() const { return menu_skinner_.get(); }
  RECT TitleRect() const { return title_rect_; }
  int RightButtonEdge() const { return right_button_edge_; }
  HMENU SystemMenu() const { return system_menu_; }

  // ---- control skinners
  // Runs the class rules for a framework control (and its children where
  // the rules say so).
  void SkinControl(TControl* control);
  // The rules for a window without a framework control.
  void SkinByWindowClass(HWND hwnd);
  // The class-map route; true when the map handled the class.
  bool SkinByKeyword(const std::string& class_name, TControl* control);
  void AddSkinControl(TSkinControl* skinner);
  void RemoveSkinControl(TSkinControl* skinner);
  // Frees the control skinners whose windows were destroyed.
  void PurgeControls();
  void UnskinControls();
  TSkinControl* FindSkinControl(HWND hwnd) const;
  TSkinControl* FindSkinControl(const TControl* control) const;
  const std::vector<TSkinControl*>& SkinControls() const {
    return skin_controls_;
  }
  // The bare control skinner under the mouse (told CM_MOUSELEAVE when the
  // mouse leaves it or the window is deactivated).
  void SetMouseControl(TSkinControl* skinner) { mouse_control_ = skinner; }
  TSkinControl* MouseControl() const { return mouse_control_; }

  // ---- non-client objects
  TNCObject* HotObject() const { return hot_object_; }
  void SetHotObject(TNCObject* object) { hot_object_ = object; }
  // Paints the whole non-client area (on the window DC when `dc` is null).
  void PaintFrame(HDC dc = nullptr);
  // The first visible caption button with an action at `pt` (window
  // coordinates), else the menu bar's button there, else null.
  TNCObject* ObjectAt(POINT pt);
  TWinSysButton* ButtonAt(POINT pt);
  bool ButtonVisible(size_t index);
  const std::vector<std::unique_ptr<TWinSysButton>>& SysButtons() const {
    return sys_buttons_;
  }
  POINT ScreenToWindow(POINT screen) const;
  void ShowSystemMenu(POINT screen);
  // The skinned system menu, as built for its last showing.
  TPopupMenu* SystemPopup() const { return system_popup_; }

  // ---- menus (owner drawing of the items)
  void SetMainMenusOwnerDraw(bool on);
  void SetPopupMenusOwnerDraw(bool on);
  void DrawSkinnedItem(TMenuItem* item, TCanvas* canvas, RECT rect,
                       bool selected, bool handle_item);
  void MeasureMenuItem(TMenuItem* item, TCanvas* canvas, int& width,
                       int& height);
  void MeasurePopupItem(TMenuItem* item, TCanvas* canvas, int& width,
                        int& height);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TWinSysButton;
  friend class TMenuSkinner;

  // ---- set-up and routing
  void SetUp(HWND hwnd, TSkinData* data, const std::string& class_name);
  LRESULT SkinFormWndProc(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT CallOld(UINT msg, WPARAM wp, LPARAM lp);
  void FormWindowProc(TMessage& m);
  void Complete();
  void VisitControls();
  void VisitLate(HWND hwnd);
  void VisitWindowless(HWND parent);
  void ReplaceWithScrollbar(HWND hwnd);
  bool ChooseBuiltIn(TControl* control, const std::string& upper);
  TSkinControl* Attach(TSkinnerKind kind, TControl* control, bool recolour);
  TSkinControl* AttachBare(TSkinnerKind kind, HWND hwnd);
  void VisitChildren(TControl* control);
  void SetTextBracketed(TMessage& m, bool through_form);
  void TimerTick();
  void SetActiveFlag(bool active);
  // Restores what the window procedure replaced; the window may be dying.
  void DetachProcedures();

  // ---- frame (FormSkinnerFrame.cpp)
  void LoadSkinFrame();
  void PaintCaption(HDC dc);
  void PaintTitle(TCanvas* canvas, const RECT& caption);
  void PaintBorderPart(int part, const RECT& rect, HDC dc);
  // Border part 1 left, 2 right, 3 top, 4 bottom rendered at `rect`'s size
  // in the window's active or inactive look (kept until the size or the
  // skin changes).
  TBitmap* RenderBorder(int part, const RECT& rect);
  void UpdateRegion();
  void ClearRegion();
  void FitToFrame(bool keep_client);
  void ReadWindowState();
  void RenderIcon();
  LRESULT NcCalcSize(WPARAM wp, LPARAM lp);
  LRESULT NcHitTest(LPARAM lp);
  LRESULT NcPaint(WPARAM wp, LPARAM lp);
  LRESULT NcActivate(WPARAM wp, LPARAM lp);
  void AfterSize(WPARAM wp);
  // The system's caption buttons and menu keys stay off while skinned.
  void HideSysMenuStyle();
  std::u16string WindowTitle() const;
  HFONT CaptionFont();

  // ---- caption buttons and mouse (FormSkinnerButtons.cpp)
  void BuildSysButtons();
  void LayoutButtons();
  void PaintButtons(HDC dc);
  void DrawButton(HDC dc, TWinSysButton* button, int frame);
  LRESULT NcMouse(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT SysCommand(WPARAM wp, LPARAM lp);
  void DoButtonAction(POINT screen);
  void ToggleMaximize();
  void Restore();
  void ToggleMinimize();
  void SendToMDIChild(WPARAM command);
  void BuildSystemMenu();

  // ---- menu items (MenuItemPaint.cpp)
  LRESULT MeasureItem(WPARAM wp, LPARAM lp);
  LRESULT DrawItem(WPARAM wp, LPARAM lp);
  void SetItemsOwnerDraw(TMenuItem* item, bool on, bool popup, int depth);

  // ---- state
  HWND window_ = nullptr;
  std::string class_name_;
  TSkinData* skin_data_ = nullptr;
  TCustomForm* form_ = nullptr;
  TColor old_color_ = 0;
  TWindowSubclass subclass_;
  TWndMethod old_form_proc_;
  bool form_proc_installed_ = false;
  int window_kind_ = 0;
  int border_kind_ = 1;
  int button_set_ = 0;
  int window_state_ = 0;
  bool sizable_ = false;
  bool child_ = false;
  bool left_scrollbar_ = false;
  bool dialog_ = false;
  bool unicode_ = true;
  bool frame_skinned_ = false;
  HWND owner_window_ = nullptr;
  int menu_bar_height_ = 0;
  int left_width_ = 0, caption_height_ = 0, right_width_ = 0,
      bottom_height_ = 0;
  int menu_bar_offset_ = 0;
  bool active_ = true;
  TNCObject* hot_object_ = nullptr;
  UINT double_click_time_ = 500;
  uint64_t last_system_menu_ = 0;
  bool system_menu_shown_ = false;
  std::unique_ptr<TTimer> timer_;
  std::vector<TSkinControl*> skin_controls_;
  TSkinControl* mouse_control_ = nullptr;
  std::vector<std::unique_ptr<TWinSysButton>> sys_buttons_;
  int state_ = 0;
  bool completed_once_ = false;
  bool sysmenu_removed_ = false;
  HMENU window_menu_ = nullptr;

  // Frame painting.
  SIZE window_size_{};
  RECT client_rect_{};
  RECT nc_size_{};
  RECT title_rect_{};
  int right_button_edge_ = 0;
  HICON icon_ = nullptr;
  int icon_size_ = 16;
  std::unique_ptr<TBitmap> icon_bitmap_;
  std::unique_ptr<TBitmap> caption_bitmap_;
  std::unique_ptr<TFont> caption_font_;
  // The borders as last rendered, by part and look.
  std::unique_ptr<TBitmap> borders_[4][2];
  bool region_set_ = false;
  SIZE region_size_{};
  bool menu_open_ = false;
  HMENU system_menu_ = nullptr;
  TPopupMenu* system_popup_ = nullptr;
  std::unique_ptr<TMenuSkinner> menu_skinner_;
  // Menus and items given the skin's owner drawing (and given back).
  std::vector<TMenuItem*> owner_drawn_items_;
  std::vector<TMenu*> owner_drawn_menus_;
};

}  // namespace qs
