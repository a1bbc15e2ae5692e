// TFormSkinner: attachment, message routing, completion, the system menu,
// reloading and undoing. The frame is painted in FormSkinnerFrame.cpp, the
// caption buttons and the non-client mouse are in FormSkinnerButtons.cpp,
// the control rules in FormSkinnerVisit.cpp and the menu items in
// MenuItemPaint.cpp.
#include "skin/FormSkinner.h"

#include <algorithm>

#include "platform/framework/Bitmap.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/framework/Messages.h"
#include "platform/framework/Properties.h"
#include "platform/framework/SysUtils.h"
#include "platform/framework/Timer.h"
#include "platform/user/Dialog.h"
#include "skin/MenuSkinner.h"
#include "skin/SkinControl.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinManage.h"
#include "skin/SkinMessages.h"

namespace qs {

TFormSkinner::TFormSkinner(TComponent* owner) : TComponent(owner) {
  double_click_time_ = GetDoubleClickTime();
  icon_bitmap_ = std::make_unique<TBitmap>();
  caption_bitmap_ = std::make_unique<TBitmap>();
  caption_bitmap_->SetPixelFormat(pf24bit);
  timer_ = std::make_unique<TTimer>(nullptr);
  timer_->SetEnabled(false);
  timer_->SetInterval(250);
  timer_->OnTimer = [this](TObject*) { TimerTick(); };
}

TFormSkinner::~TFormSkinner() {
  timer_->SetEnabled(false);
  DetachProcedures();
  UnskinControls();
  hot_object_ = nullptr;
  sys_buttons_.clear();
  menu_skinner_.reset();
  if (TSkinManage* m = TSkinManage::Current()) m->Forget(this);
}

// ---------------------------------------------------------------- set-up

void TFormSkinner::AttachForm(TCustomForm* form, HWND hwnd, TSkinData* data,
                              const std::string& class_name) {
  form_ = form;
  if (data->OnBeforeSkinForm) data->OnBeforeSkinForm(data, hwnd, class_name);
  if (data->SkinControls().Contains(xcMenuItem))
    SetPropValue(*form, "AutoScroll", "False");
  SetUp(hwnd, data, class_name);
  if (frame_skinned_) {
    old_form_proc_ = form->WindowProc();
    form->SetWindowProc([this](TMessage& m) { FormWindowProc(m); });
    form_proc_installed_ = true;
  }
  old_color_ = form->Color();
  form->SetColor(data->Skin().Colors().ButtonFace);
  if (data->SkinControls().Contains(xcMenuItem)) {
    SetMainMenusOwnerDraw(true);
    VisitControls();
  }
}

void TFormSkinner::AttachBareWindow(HWND hwnd, TSkinData* data,
                                    const std::string& class_name) {
  SetUp(hwnd, data, class_name);
}

void TFormSkinner::SetUp(HWND hwnd, TSkinData* data,
                         const std::string& class_name) {
  window_ = hwnd;
  class_name_ = class_name;
  skin_data_ = data;
  if (TSkinManage* m = TSkinManage::Current()) m->MarkStarted();
  frame_skinned_ = data->SkinControls().Contains(xcMainMenu);
  const DWORD style = DWORD(GetWindowLongW(hwnd, GWL_STYLE));
  const DWORD ex_style = DWORD(GetWindowLongW(hwnd, GWL_EXSTYLE));
  left_scrollbar_ = ex_style & WS_EX_LEFTSCROLLBAR;
  child_ = style & WS_CHILD;
  owner_window_ = GetWindow(hwnd, GW_OWNER);
  unicode_ = IsWindowUnicode(hwnd);
  button_set_ = 0;
  if (style & WS_SYSMENU) button_set_ |= 8;
  if (style & WS_MINIMIZEBOX) button_set_ |= 2;
  if (style & WS_MAXIMIZEBOX) button_set_ |= 1;
  sizable_ = style & WS_THICKFRAME;
  if (ex_style & WS_EX_MDICHILD) window_kind_ = 2;
  if ((style & WS_CAPTION) == WS_CAPTION) {
    border_kind_ = sizable_ ? 0 : (style & DS_MODALFRAME) ? 3 : 1;
  } else {
    border_kind_ = 2;
  }
  if (ex_style & WS_EX_DLGMODALFRAME) border_kind_ = 3;
  if (class_name == "#32770" || class_name == "TMessageForm") {
    border_kind_ = 3;
    dialog_ = true;
  }
  ReadWindowState();
  subclass_.Attach(hwnd, [this](UINT msg, WPARAM wp, LPARAM lp) {
    return SkinFormWndProc(msg, wp, lp);
  });
  if (frame_skinned_ && GetMenu(hwnd) && window_kind_ != 2) {
    menu_skinner_ = std::make_unique<TMenuSkinner>(this, data);
    menu_bar_height_ = GetSystemMetrics(SM_CYMENU);
    menu_bar_offset_ = menu_bar_height_;
    menu_skinner_->BuildButtons();
  }
  if (frame_skinned_) LoadSkinFrame();
}

// ---------------------------------------------------------------- routing

LRESULT TFormSkinner::CallOld(UINT msg, WPARAM wp, LPARAM lp) {
  if (subclass_.Attached()) return subclass_.CallNext(msg, wp, lp);
  return unicode_ ? DefWindowProcW(window_, msg, wp, lp)
                  : DefWindowProcA(window_, msg, wp, lp);
}

LRESULT TFormSkinner::SkinFormWndProc(UINT msg, WPARAM wp, LPARAM lp) {
  // Before completion the system frame is not painted either.
  if (state_ == 0) {
    if (msg == WM_NCPAINT) return 0;
    if (msg == WM_NCACTIVATE && window_kind_ != 2) return 0;
  }
  switch (msg) {
    case kSkinnedQueryMsg:
      return 1;
    case kSkinnedNoticeMsg:
      Complete();
      return 0;
    case kVisitControlMsg:
      if (lp == kVisitWindowless)
        VisitWindowless(reinterpret_cast<HWND>(wp));
      else
        VisitLate(reinterpret_cast<HWND>(wp));
      return 0;
    case kReplaceScrollbarMsg:
      ReplaceWithScrollbar(reinterpret_cast<HWND>(wp));
      return 0;
    case kThemedCaptionMsg:
      return 0;
    case WM_INITMENUPOPUP:
      if (TSkinManage* m = TSkinManage::Current()) {
        m->SetMenuKind(HMENU(wp) == GetSystemMenu(window_, FALSE) ? smSystemMenu
                                                                  : smMenuBar);
      }
      return CallOld(msg, wp, lp);
    case WM_ERASEBKGND: {
      LRESULT r = CallOld(msg, wp, lp);
      if (!Bare()) return r;
      RECT c;
      GetClientRect(window_, &c);
      FillRect(reinterpret_cast<HDC>(wp), &c,
               skin_data_->Skin().BackgroundBrush());
      return 1;
    }
    case WM_CTLCOLORBTN: {
      LRESULT r = CallOld(msg, wp, lp);
      if (Bare()) SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
      return r;
    }
    case WM_CTLCOLORSTATIC: {
      LRESULT r = CallOld(msg, wp, lp);
      if (!Bare()) return r;
      SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
      return LRESULT(skin_data_->Skin().BackgroundBrush());
    }
    case WM_NCDESTROY: {
      state_ = 4;
      timer_->SetEnabled(false);
      LRESULT r = CallOld(msg, wp, lp);
      // Only let go: the window is on its way out (its region goes with
      // it).
      DetachProcedures();
      region_set_ = false;
      hot_object_ = nullptr;
      state_ = 6;
      return r;
    }
    case WM_SETTEXT:
      // A framework form brackets the text in its own method (which the
      // framework's direct calls reach too).
      if (Bare()) {
        TMessage m{msg, wp, lp, 0};
        SetTextBracketed(m, false);
        return m.Result;
      }
      break;
    default:
      break;
  }
  if (!frame_skinned_) return CallOld(msg, wp, lp);
  if (child_ && window_kind_ != 2) return CallOld(msg, wp, lp);
  switch (msg) {
    case WM_ACTIVATE:
      active_ = LOWORD(wp) != WA_INACTIVE;
      return CallOld(msg, wp, lp);
    case WM_SIZE: {
      LRESULT r = CallOld(msg, wp, lp);
      AfterSize(wp);
      return r;
    }
    case WM_GETMINMAXINFO: {
      LRESULT r = CallOld(msg, wp, lp);
      ReadWindowState();
      return r;
    }
    case WM_WINDOWPOSCHANGED:
      ReadWindowState();
      return CallOld(msg, wp, lp);
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case SC_SIZE:
        case SC_MOVE:
        case SC_MINIMIZE:
        case SC_MAXIMIZE:
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
        case SC_CLOSE:
        case SC_RESTORE:
          PostMessageW(window_, WM_SYSCOMMAND, LOWORD(wp), 0);
          return 0;
        default:
          return CallOld(msg, wp, lp);
      }
    case WM_SYSCOMMAND:
      return SysCommand(wp, lp);
    case CM_MENUCHANGED: {
      TMessage m{msg, wp, lp, 0};
      FormWindowProc(m);
      return m.Result;
    }
    case kMenuBarPressMsg: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (auto* b = dynamic_cast<TMenuBtn*>(ObjectAt(ScreenToWindow(pt)));
          b && menu_skinner_) {
        menu_skinner_->OpenMenuButton(b);
      }
      return 0;
    }
    default:
      break;
  }
  const bool max_mdi_child = window_kind_ == 2 && window_state_ == 1;
  if (state_ == 0 || max_mdi_child) return CallOld(msg, wp, lp);
  switch (msg) {
    case WM_NCACTIVATE:
      return NcActivate(wp, lp);
    case WM_NCCALCSIZE:
      return NcCalcSize(wp, lp);
    case WM_NCHITTEST:
      return NcHitTest(lp);
    case WM_NCPAINT:
      return NcPaint(wp, lp);
    case WM_MEASUREITEM:
      return MeasureItem(wp, lp);
    case WM_DRAWITEM:
      return DrawItem(wp, lp);
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
      return NcMouse(msg, wp, lp);
    case kRepaintFrameMsg:
      PaintFrame();
      return 0;
    default:
      return CallOld(msg, wp, lp);
  }
}

void TFormSkinner::FormWindowProc(TMessage& m) {
  switch (m.Msg) {
    case CM_DIALOGCHAR: {
      // Alt with a key of a menu-bar button presses it.
      if (menu_skinner_) {
        const TShiftState shift = KeyDataToShiftState(m.LParam);
        if (shift == TShiftState{ssAlt}) {
          if (TMenuBtn* b =
                  menu_skinner_->FindAccelButton(char16_t(m.WParam))) {
            menu_skinner_->ClickMenuButton(b);
            m.Result = 1;
            return;
          }
        }
      }
      old_form_proc_(m);
      if (m.Result == 0 && Application && Application->MainForm() &&
          Application->MainForm() != form_) {
        Application->MainForm()->Perform(m.Msg, m.WParam, m.LParam);
        m.Result = 0;
      }
      return;
    }
    case WM_SETTEXT:
      SetTextBracketed(m, true);
      return;
    case CM_MENUCHANGED:
      if (!skin_data_->MenuUpdate() || !menu_skinner_) {
        old_form_proc_(m);
        return;
      }
      skin_data_->SetFramePaint(false);
      old_form_proc_(m);
      skin_data_->SetFramePaint(true);
      hot_object_ = nullptr;
      menu_skinner_->BuildButtons();
      PaintFrame();
      return;
    case CM_CONTROLLISTCHANGE: {
      old_form_proc_(m);
      // A window-less control made after completion passes no window
      // hook: it is visited from the window it joined, once it is set up.
      auto* control = reinterpret_cast<TControl*>(m.WParam);
      TWinControl* parent = control ? control->Parent() : nullptr;
      if (m.LParam && state_ == 1 && parent && parent->HandleAllocated() &&
          !dynamic_cast<TWinControl*>(control)) {
        PostMessageW(window_, kVisitControlMsg, WPARAM(parent->Handle()),
                     kVisitWindowless);
      }
      return;
    }
    case kSkinReloadMsg:
      ReloadSkinFrame();
      return;
    case kFramePaintMsg:
      if (m.LParam == kSkinMagic) {
        if (m.WParam) PaintFrame(reinterpret_cast<HDC>(m.WParam));
        m.Result = kSkinMagic;
        return;
      }
      break;
    case kSkinProbeMsg:
      if (m.LParam == kSkinMagic) {
        old_form_proc_(m);
        m.Result = kSkinMagic;
      } else {
        m.Result = 1;
      }
      return;
    default:
      break;
  }
  old_form_proc_(m);
}

void TFormSkinner::SetTextBracketed(TMessage& m, bool through_form) {
  auto pass = [&] {
    if (through_form)
      old_form_proc_(m);
    else
      m.Result = CallOld(m.Msg, m.WParam, m.LParam);
  };
  if (!IsWindowVisible(window_)) {
    pass();
    return;
  }
  // The system repaints its own caption at once on a new text: redrawing is
  // off meanwhile (what was waiting to be painted is kept), and the skinned
  // frame is painted afterwards.
  HRGN pending = CreateRectRgn(0, 0, 0, 0);
  const bool had_update = GetUpdateRgn(window_, pending, FALSE) > NULLREGION;
  SendMessageW(window_, WM_SETREDRAW, FALSE, 0);
  pass();
  if (!IsWindow(window_)) {
    DeleteObject(pending);
    return;
  }
  SendMessageW(window_, WM_SETREDRAW, TRUE, 0);
  if (had_update) InvalidateRgn(window_, pending, TRUE);
  DeleteObject(pending);
  if (state_ == 6) return;
  if (window_state_ != 2) {
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                     SWP_FRAMECHANGED);
  } else {
    PaintFrame();
  }
}

// ---------------------------------------------------------------- completion

void TFormSkinner::Complete() {
  if (state_ == 6 || !IsWindow(window_)) return;
  menu_open_ = false;
  system_menu_ = GetSystemMenu(window_, FALSE);
  RenderIcon();
  GetClientRect(window_, &client_rect_);
  RECT wr;
  GetWindowRect(window_, &wr);
  nc_size_ = RECT{
      0, 0, (wr.right - wr.left) - (client_rect_.right - client_rect_.left),
      (wr.bottom - wr.top) - (client_rect_.bottom - client_rect_.top)};
  VisitControls();
  if (!completed_once_) {
    completed_once_ = true;
    ReadWindowState();
    // Fitted with the skin's frame; nothing is painted until the end.
    const int was = state_;
    state_ = 5;
    if (window_kind_ == 2) {
      if (window_state_ == 0) {
        FitToFrame(false);
        UpdateRegion();
      }
    } else if (!child_ && border_kind_ != 2 && window_state_ != 2 &&
               frame_skinned_) {
      FitToFrame(false);
      if (window_state_ == 0) {
        UpdateRegion();
      } else {
        SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                         SWP_FRAMECHANGED);
      }
    }
    if (state_ == 5) state_ = was;
  }
  if (!IsWindow(window_) || state_ == 6) return;
  SendMessageW(window_, kSkinCompleteMsg, 0, kSkinMagic);
  if (skin_data_->OnAfterSkinForm)
    skin_data_->OnAfterSkinForm(skin_data_, window_, class_name_);
  if (!IsWindow(window_) || state_ == 6) return;
  state_ = 1;
  // What was fitted while the frame could not be painted is painted now.
  if (frame_skinned_) {
    HideSysMenuStyle();
    PaintFrame();
  }
  timer_->SetEnabled(active_);
}

void TFormSkinner::VisitControls() {
  if (form_) {
    for (int i = 0; i < form_->ControlCount(); ++i) {
      if (i < form_->ControlCount()) SkinControl(form_->Controls(i));
    }
    // Of the form's windows without a control, its size grips; those made
    // later arrive as posted visits.
    std::vector<HWND> grips;
    for (HWND c = GetWindow(window_, GW_CHILD); c;
         c = GetWindow(c, GW_HWNDNEXT)) {
      char name[16] = {};
      GetClassNameA(c, name, sizeof name);
      if (!qs::FindControl(c) && LowerCase(name) == "scrollbar")
        grips.push_back(c);
    }
    for (HWND c : grips) SkinByWindowClass(c);
    SetPopupMenusOwnerDraw(true);
    return;
  }
  std::vector<HWND> children;
  for (HWND c = GetWindow(window_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    children.push_back(c);
  for (HWND c : children)
    if (IsWindow(c) && (GetWindowLongW(c, GWL_STYLE) & WS_CHILD))
      SkinByWindowClass(c);
}

// ---------------------------------------------------------------- state

void TFormSkinner::SetActiveFlag(bool active) {
  active_ = active;
  timer_->SetEnabled(active_ && state_ == 1 && !menu_open_);
  if (!active_ && mouse_control_) {
    TSkinControl* c = mouse_control_;
    mouse_control_ = nullptr;
    if (IsWindow(c->Window())) SendMessageW(c->Window(), CM_MOUSELEAVE, 0, 0);
  }
}

void TFormSkinner::TimerTick() {
  if (!active_ || menu_open_ || state_ != 1) return;
  POINT screen;
  GetCursorPos(&screen);
  if (hot_object_) {
    POINT pt = ScreenToWindow(screen);
    if (!PtInRect(&hot_object_->Rect, pt)) hot_object_->MouseLeave();
  }
  if (mouse_control_) {
    RECT r;
    if (!GetWindowRect(mouse_control_->Window(), &r) || !PtInRect(&r, screen)) {
      HWND h = mouse_control_->Window();
      mouse_control_ = nullptr;
      if (IsWindow(h)) SendMessageW(h, CM_MOUSELEAVE, 0, 0);
    }
  }
}

void TFormSkinner::DetachProcedures() {
  if (form_proc_installed_ && form_) form_->SetWindowProc(old_form_proc_);
  form_proc_installed_ = false;
  subclass_.Detach();
}

// ---------------------------------------------------------------- undoing

void TFormSkinner::Unskin() {
  if (state_ == 6) return;
  timer_->SetEnabled(false);
  delete system_popup_;
  system_popup_ = nullptr;
  DetachProcedures();
  UnskinControls();
  SetPopupMenusOwnerDraw(false);
  if (skin_data_->SkinControls().Contains(xcMenuItem))
    SetMainMenusOwnerDraw(false);
  hot_object_ = nullptr;
  if (!IsWindow(window_)) {
    state_ = 6;
    return;
  }
  if (form_) form_->SetColor(old_color_);
  if (sysmenu_removed_) {
    SetWindowLongW(window_, GWL_STYLE,
                   GetWindowLongW(window_, GWL_STYLE) | LONG(WS_SYSMENU));
    sysmenu_removed_ = false;
  }
  if (menu_skinner_) {
    menu_skinner_->RestoreItemTypes();
    HMENU menu = menu_skinner_->Menu();
    menu_skinner_.reset();
    if (menu && IsMenu(menu)) SetMenu(window_, menu);
  }
  ClearRegion();
  state_ = 6;
  // The system computes and paints its own frame again.
  SetWindowPos(window_, nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                   SWP_FRAMECHANGED);
  RedrawWindow(window_, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void TFormSkinner::DropCaptionButtons() {
  hot_object_ = nullptr;
  sys_buttons_.clear();
}

void TFormSkinner::ReloadSkinFrame() {
  if (state_ == 6 || !IsWindow(window_)) return;
  if (frame_skinned_) LoadSkinFrame();
  const TColor face = skin_data_->Skin().Colors().ButtonFace;
  if (form_) {
    form_->SetColor(face);
    for (int i = 0; i < form_->ComponentCount(); ++i)
      if (auto* f = dynamic_cast<TCustomForm*>(form_->Components(i)))
        f->SetColor(face);
  }
  for (TSkinControl* c : std::vector<TSkinControl*>(skin_controls_))
    c->SkinChanged();
  const int was = state_;
  state_ = 3;
  if (frame_skinned_ && form_) {
    SetPopupMenusOwnerDraw(true);
    FitToFrame(true);
    form_->SetHeight(form_->Height() + 1);
    form_->SetHeight(form_->Height() - 1);
  }
  if (frame_skinned_) {
    region_size_ = SIZE{};
    if (window_state_ == 0) UpdateRegion();
  }
  SendMessageW(window_, kSkinCompleteMsg, 0, kSkinMagic);
  if (skin_data_->OnAfterSkinForm)
    skin_data_->OnAfterSkinForm(skin_data_, window_, class_name_);
  if (state_ == 6) return;
  state_ = was == 0 ? 0 : 1;
  if (frame_skinned_) PaintFrame();
}

}  // namespace qs
