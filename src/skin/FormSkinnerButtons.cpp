// TFormSkinner: the caption buttons of the skin, the non-client mouse, the
// system commands and the skinned system menu.
#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/framework/Timer.h"
#include "platform/gdi/WinGdi.h"
#include "platform/user/Platform.h"
#include "skin/FormSkinner.h"
#include "skin/MenuSkinner.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"
#include "skin/SkinManage.h"
#include "skin/SkinMessages.h"

namespace qs {

namespace {

// Turns the skin's button records into clickable caption buttons and turns mouse and
// system-command messages into window actions. BuildSysButtons makes the objects, LayoutButtons
// decides their visibility and rectangles, and hit testing and painting then rely on both, so
// layout has to follow a rebuild. NcMouse finds the object under the mouse and moves the shared
// hot_object_ from one to the next; DoButtonAction reads that same pointer to know what was
// clicked. Minimise, maximise and restore record window_state_ first and post WM_SYSCOMMAND, which
// comes back through SysCommand to the old window procedure. The system menu is rebuilt from the
// window's own menu at each showing, and its clicks are posted as the same kind of command.
bool IsIconAction(int action) { return action == 3 || action == 11; }

// The macros keep the sign, which matters on a monitor left of or above the primary one: x = -10
// stays -10, where a plain low word would read 65526.
POINT PointOf(LPARAM lp) { return POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}; }

}  // namespace

// ---------------------------------------------------------------- objects

TNCObject::~TNCObject() {
  // The owner holds a bare pointer to the hot object, so it must be cleared before this object
  // goes.
  if (owner_->HotObject() == this) owner_->SetHotObject(nullptr);
}

void TNCObject::MouseDown() {
  TNCObject* hot = owner_->HotObject();
  // The previous object is released before the Visible test, so a press that reaches a hidden
  // object still removes the old highlight.
  if (hot && hot != this) hot->MouseLeave();
  if (!Visible) return;
  owner_->SetHotObject(this);
  State = 2;
  Paint();
}

// Leaves the hot object in place: NcMouse calls DoButtonAction right after this, and that finds
// the clicked button through HotObject.
void TNCObject::MouseUp() {
  if (!Visible) return;
  State = 3;
  Paint();
}

void TNCObject::MouseEnter() {
  TNCObject* hot = owner_->HotObject();
  // Mouse moves arrive continually. Returning here avoids a repaint for each one and keeps a
  // pressed button in state 2 while the mouse moves within it.
  if (hot == this) return;
  if (hot) hot->MouseLeave();
  if (!Visible) return;
  owner_->SetHotObject(this);
  State = 3;
  Paint();
}

void TNCObject::MouseLeave() {
  // The hot pointer is dropped even when the object has been hidden meanwhile; only the state
  // change and the repaint need it visible.
  if (owner_->HotObject() == this) owner_->SetHotObject(nullptr);
  if (!Visible) return;
  State = 1;
  Paint();
}

TWinSysButton::TWinSysButton(TFormSkinner* owner,
                             const TDataSkinSysButton* record)
    : TNCObject(owner), record_(record) {}

TWinSysButton::~TWinSysButton() = default;

// An icon button falls back to the window's icon only when its record has no picture. The result
// can be null before SetIconImage was called, so callers test it.
TBitmap* TWinSysButton::Image() const {
  if (IsIconAction(record_->Action) && record_->Map->Empty())
    return icon_image_;
  return record_->Map.get();
}

// Never less than 1, because LayoutButtons divides the strip's width by it.
int TWinSysButton::Frames() const {
  if (IsIconAction(record_->Action)) return 1;
  return std::max(record_->Frame, 1);
}

void TWinSysButton::Paint() {
  TBitmap* image = Image();
  if (!Visible || !image || image->Empty()) return;
  int frame = State;
  // A disabled button uses frame 4, or frame 1 when the strip is too short to have a fourth.
  if (!Enabled) frame = Frames() < 4 ? 1 : 4;
  if (record_->Visibility == 100 && frame == 3) frame = 4;
  HWND hwnd = owner_->Window();
  // Rect is in window coordinates and lies outside the client area, so the DC must be that of the
  // whole window.
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  owner_->DrawButton(dc, this, frame);
  ReleaseDC(hwnd, dc);
}

// ---------------------------------------------------------------- layout

void TFormSkinner::BuildSysButtons() {
  // Covers a hot menu-bar button too, since the pointer is shared. Pointers to the old buttons are
  // invalid after the next line, so callers that may trigger a rebuild must look their object up
  // again.
  hot_object_ = nullptr;
  sys_buttons_.clear();
  for (const auto& record : skin_data_->Skin().SysButtons()) {
    auto b = std::make_unique<TWinSysButton>(this, record.get());
    if (IsIconAction(record->Action)) {
      RenderIcon();
      // The button only borrows the bitmap; icon_bitmap_ stays its owner.
      b->SetIconImage(icon_bitmap_.get());
      TBitmap* app = skin_data_->AppIconBitmap();
      // Only an empty application icon is filled, so one that is already there is kept.
      if (app && app->Empty()) CopyBitmap(icon_bitmap_.get(), app);
    }
    sys_buttons_.push_back(std::move(b));
  }
}

// Works out and stores Visible and, for actions 1 and 2, Enabled. Both rules of the record must
// pass, and the action can then still hide the button. The result depends on window_state_,
// active_ and button_set_, so it has to be run again when one of them changes.
bool TFormSkinner::ButtonVisible(size_t index) {
  TWinSysButton* b = sys_buttons_[index].get();
  const TDataSkinSysButton& r = b->Record();
  const bool maximised = window_state_ == 1;
  // button_set_ is a bit set: 1 maximise box, 2 minimise box, 8 system menu. A value of 10 means
  // minimise box and system menu without a maximise box.
  const bool max_box = button_set_ & 1, min_box = button_set_ & 2,
             system_menu = button_set_ & 8;
  auto condition = [&](int v, bool second) {
    if (v == 0) return true;
    if (v == 1) return maximised;
    if (v == 2) return !maximised;
    if (v == 3) return active_;
    if (v == 4) return !active_;
    // The first rule also wants the system menu, the second does not: with button_set_ 2 the code
    // 6 fails as Visibility but passes as Visibility1.
    if (v == 6 || v == 8)
      return second ? (min_box || max_box)
                    : (min_box || max_box) && system_menu;
    if (v == 7) return !max_box;
    if (v == 9) return !min_box;
    // The buttons of a maximised MDI child, shown in the menu bar of an MDI
    // frame: no window here is one. As the second rule it adds nothing.
    if (v == 100) return second;
    if (v == 200)
      return border_kind_ == 3 && class_name_ != "#32770" &&
             class_name_ != "TMessageForm";
    if (v >= 201 && v <= 999) return true;
    // The window itself is asked, synchronously, and must answer above 0. As a second rule these
    // codes pass without asking, so a window is not asked twice for one button.
    if (v >= 1000 && v <= 2000) {
      return second || SendMessageW(window_, kButtonVisibleMsg, WPARAM(v),
                                    LPARAM(r.Action)) > 0;
    }
    // -1 sets no condition of its own; everything else is never.
    return v == -1 && !second;
  };
  b->Visible = condition(r.Visibility, false) && condition(r.Visibility1, true);
  // Without a system menu, action 0 disappears, while actions 1 and 2 keep their place and are
  // only disabled.
  switch (r.Action) {
    case 0:
      if (!system_menu) b->Visible = false;
      break;
    case 1:
      b->Enabled = max_box && system_menu;
      break;
    case 2:
      b->Enabled = min_box && system_menu;
      break;
    case 3:
    case 11:
    case 12:
      if (border_kind_ == 3) b->Visible = false;
      break;
    default:
      break;
  }
  return b->Visible;
}

// Needs window_size_, title_rect_ and the frame widths to be current. Buttons that are hidden or
// have no picture are skipped and keep their former Rect.
void TFormSkinner::LayoutButtons() {
  const int w = window_size_.cx;
  int edge = 0;
  for (size_t i = 0; i < sys_buttons_.size(); ++i) {
    TWinSysButton* b = sys_buttons_[i].get();
    // Called for its effect on Visible and Enabled; the loop reads the stored flag below.
    ButtonVisible(i);
    TBitmap* image = b->Image();
    if (!b->Visible || !image || image->Empty()) continue;
    const TDataSkinSysButton& r = b->Record();
    // The strip holds its frames side by side: 96 pixels with 4 frames give a button 24 wide.
    const int fw = image->Width() / b->Frames();
    int x = 0, y = 0;
    switch (r.Align) {
      case 0:
        x = r.Xcoord;
        y = r.Ycoord;
        break;
      case 1:
        // Xcoord counts from the right edge to the button's left side: in a window 400 wide,
        // Xcoord 30 puts a 24-wide button at 370 to 394.
        x = w - r.Xcoord;
        y = r.Ycoord;
        break;
      case 2:
      case 8:
        // Placed outward from the title's left end, so the button's own width is subtracted too;
        // the cases for the right end need only the offset.
        x = title_rect_.left - fw - r.Xcoord;
        y = r.Ycoord;
        break;
      case 3:
      case 9:
        x = title_rect_.right + r.Xcoord;
        y = r.Ycoord;
        break;
      case 100: {
        int margin = 0;
        if (TDataSkinObject* bar = skin_data_->Skin().Element("menuBar"))
          margin = bar->LeftWidth;
        x = left_scrollbar_ ? r.Xcoord + left_width_ + margin
                            : w - r.Xcoord - right_width_ - margin;
        // Centred in the menu bar below the caption: caption 30, bar 20 and picture 16 give y =
        // 32.
        y = caption_height_ + (menu_bar_offset_ - image->Height()) / 2;
        break;
      }
      default:
        break;
    }
    b->Rect = RECT{x, y, x + fw, y + image->Height()};
    if (r.Align == 1) edge = std::max(edge, x);
  }
  if (edge > 0) right_button_edge_ = edge;
}

void TFormSkinner::DrawButton(HDC dc, TWinSysButton* b, int frame) {
  // Icon buttons show the window's icon even if the record has a strip; the strip then only sets
  // the size of Rect.
  if (IsIconAction(b->Record().Action)) {
    if (icon_) {
      const int s = icon_size_;
      // CopyImage returns a new icon of the wanted size that belongs to this code, hence the
      // DestroyIcon after drawing. icon_ itself is left alone.
      if (HICON copy = static_cast<HICON>(
              CopyImage(icon_, IMAGE_ICON, s, s, LR_COPYFROMRESOURCE))) {
        DrawIconEx(dc, b->Rect.left, b->Rect.top, copy, s, s, 0, nullptr,
                   DI_NORMAL);
        DestroyIcon(copy);
      }
    } else {
      DrawTransparent(dc, b->Rect, icon_bitmap_.get(), kSkinKeyColor);
    }
    return;
  }
  DrawStripFrame(dc, b->Rect, b->Image(), true, b->Frames(), frame);
}

// Draws the resting look for a full frame paint; hover and pressed looks come from
// TWinSysButton::Paint.
void TFormSkinner::PaintButtons(HDC dc) {
  for (const auto& b : sys_buttons_) {
    TBitmap* image = b->Image();
    if (!b->Visible || !image || image->Empty()) continue;
    if (b->Record().Visibility == 100) continue;
    // Inactive and disabled share frame 4. A strip of 3 frames has none, so the last test brings
    // it back to 1.
    int frame = active_ ? 1 : 4;
    if (!b->Enabled) frame = 4;
    if (b->Frames() < 4) frame = 1;
    DrawButton(dc, b.get(), frame);
  }
}

TWinSysButton* TFormSkinner::ButtonAt(POINT pt) {
  // The order of the skin's records decides between overlapping buttons. Records with a negative
  // action are decoration: they are painted, but the mouse passes through them.
  for (const auto& b : sys_buttons_)
    if (b->Visible && b->Record().Action >= 0 && PtInRect(&b->Rect, pt))
      return b.get();
  return nullptr;
}

TNCObject* TFormSkinner::ObjectAt(POINT pt) {
  if (TWinSysButton* b = ButtonAt(pt)) return b;
  return menu_skinner_ ? menu_skinner_->ButtonAt(pt) : nullptr;
}

POINT TFormSkinner::ScreenToWindow(POINT screen) const {
  // The client lies the skinned frame inside the window, so this is the
  // point relative to the window's corner.
  RECT wr{};
  GetWindowRect(window_, &wr);
  return POINT{screen.x - wr.left, screen.y - wr.top};
}

// ---------------------------------------------------------------- mouse

LRESULT TFormSkinner::NcMouse(UINT msg, WPARAM wp, LPARAM lp) {
  const POINT screen = PointOf(lp);
  const POINT pt = ScreenToWindow(screen);
  switch (msg) {
    case WM_NCMOUSEMOVE: {
      // An inactive window shows no hover, and the old procedure does not get the move either.
      if (!active_) return 0;
      if (TNCObject* o = ObjectAt(pt)) {
        o->MouseEnter();
        return 0;
      }
      if (hot_object_) hot_object_->MouseLeave();
      return CallOld(msg, wp, lp);
    }
    case WM_NCLBUTTONDOWN: {
      if (TNCObject* o = ObjectAt(pt)) {
        if (!active_) {
          SetForegroundWindow(window_);
          o = ObjectAt(pt);  // activation may have rebuilt the objects
          // Activation runs the window's handlers before it returns, so the button may be gone or
          // the skin removed.
          if (!o || state_ == 6) return 0;
        }
        o->MouseDown();
        if (auto* b = dynamic_cast<TMenuBtn*>(o); b && menu_skinner_)
          menu_skinner_->OpenMenuButton(b);
        return 0;
      }
      // A maximised window must not be dragged. The press is passed on as HTMENU, because default
      // handling of HTCAPTION would begin a move.
      if (LRESULT(wp) == HTCAPTION && active_ && window_state_ == 1)
        return CallOld(msg, HTMENU, lp);
      return CallOld(msg, wp, lp);
    }
    case WM_NCLBUTTONUP: {
      TNCObject* o = ObjectAt(pt);
      if (!o) return CallOld(msg, wp, lp);
      // A release counts only over the object that is still hot. MouseUp comes first, since the
      // action may clear the hot object or open a menu.
      if (dynamic_cast<TWinSysButton*>(o) && o == hot_object_) {
        o->MouseUp();
        DoButtonAction(POINT{screen.x + 1, screen.y + 1});
      }
      return 0;
    }
    case WM_NCLBUTTONDBLCLK: {
      if (TWinSysButton* b = ButtonAt(pt)) {
        if (IsIconAction(b->Record().Action)) {
          // The timer is stopped before the close is posted, so it does not tick while the window
          // is closing.
          timer_->SetEnabled(false);
          PostMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
      }
      // Only the caption maximises and restores (a double click on a
      // sizing border does not).
      if (LRESULT(wp) == HTCAPTION) {
        // Covers minimised as well as maximised. A window in normal state without a maximise box
        // falls through to the old procedure.
        if (window_state_ != 0) {
          Restore();
          return 0;
        }
        if (button_set_ & 1) {
          ToggleMaximize();
          return 0;
        }
      }
      return CallOld(msg, wp, lp);
    }
    case WM_NCRBUTTONDOWN:
      if (LRESULT(wp) == HTCAPTION && window_kind_ != 2) {
        ShowSystemMenu(screen);
        return 0;
      }
      return CallOld(msg, wp, lp);
    default:
      return CallOld(msg, wp, lp);
  }
}

// ---------------------------------------------------------------- actions

void TFormSkinner::DoButtonAction(POINT screen) {
  auto* b = dynamic_cast<TWinSysButton*>(hot_object_);
  if (!b) return;
  // Action and enabled flag are copied first; only the maximise and minimise cases respect the
  // flag.
  const int action = b->Record().Action;
  const bool enabled = b->Enabled;
  switch (action) {
    case 0: {
      HMENU menu = system_menu_ ? system_menu_ : GetSystemMenu(window_, FALSE);
      if (menu &&
          GetMenuState(menu, UINT(SC_CLOSE), MF_BYCOMMAND) != UINT(-1)) {
        timer_->SetEnabled(false);
        PostMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      break;
    }
    case 1:
    case 22:
      if (enabled) ToggleMaximize();
      break;
    case 2:
    case 23:
      if (enabled) ToggleMinimize();
      break;
    case 3:
    case 11:
    case 12:
      ShowSystemMenu(screen);
      break;
    case 7:
    case 60:
      SendToMDIChild(SC_MINIMIZE);
      break;
    case 8:
    case 61:
      SendToMDIChild(SC_RESTORE);
      break;
    case 9:
    case 62:
      SendToMDIChild(SC_CLOSE);
      break;
    default:
      // Actions not handled above go to the window itself, with the action number in wParam.
      PostMessageW(window_, kCaptionActionMsg, WPARAM(action), 0);
      break;
  }
}

void TFormSkinner::ToggleMaximize() {
  if (window_state_ == 1) {
    Restore();
    return;
  }
  // The manager is told that an MDI child is maximised; SysCommand takes this back on SC_RESTORE.
  if (window_kind_ == 2)
    if (TSkinManage* m = TSkinManage::Current()) m->SetMdiMaximized(true);
  window_state_ = 1;
  PostMessageW(window_, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  // Cleared directly instead of through MouseLeave, so nothing is painted at the old place; the
  // next mouse move finds the hot object anew.
  hot_object_ = nullptr;
}

void TFormSkinner::Restore() {
  window_state_ = 0;
  PostMessageW(window_, WM_SYSCOMMAND, SC_RESTORE, 0);
}

void TFormSkinner::ToggleMinimize() {
  if (window_state_ == 2) {
    Restore();
    return;
  }
  window_state_ = 2;
  // A minimised window answers for itself with the system menu.
  if (system_menu_ && sysmenu_removed_) {
    SetWindowLongW(window_, GWL_STYLE,
                   GetWindowLongW(window_, GWL_STYLE) | LONG(WS_SYSMENU));
    // Keeps the flag in step with the style, which now has WS_SYSMENU again.
    sysmenu_removed_ = false;
  }
  PostMessageW(window_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void TFormSkinner::SendToMDIChild(WPARAM command) {
  TSkinManage* m = TSkinManage::Current();
  // Only a window of kind 1 forwards, and only while the manager knows an MDI client window. With
  // no active child the command is dropped.
  if (window_kind_ != 1 || !m || !m->MdiClient()) return;
  constexpr UINT kMdiGetActive = 0x0229;
  HWND child =
      reinterpret_cast<HWND>(SendMessageW(m->MdiClient(), kMdiGetActive, 0, 0));
  if (child) SendMessageW(child, WM_SYSCOMMAND, command, 0);
}

LRESULT TFormSkinner::SysCommand(WPARAM wp, LPARAM lp) {
  // The system uses the low four bits itself: a double click on the caption can send 0xF032, which
  // must still count as SC_MAXIMIZE, 0xF030. The unmasked value is what goes to the old procedure.
  const WPARAM command = wp & 0xFFF0;
  if (!menu_open_ && command == SC_KEYMENU) {
    const char16_t key = char16_t(lp);
    if (key != u' ' && key != u'-' && !GetCapture()) {
      TMenuBtn* b = nullptr;
      // Key 0 means Alt or F10 alone and opens the first menu button; another key is matched with
      // the buttons' accelerators.
      if (menu_skinner_)
        b = key == 0 ? menu_skinner_->Button(0)
                     : menu_skinner_->FindAccelButton(key);
      // Key 0 is consumed even without a menu bar, which keeps the system's own menu mode from
      // starting. A letter that matches no button goes on to the old procedure.
      if (key == 0 || b) {
        if (b) menu_skinner_->OpenMenuButton(b);
        return 1;
      }
    } else if (key == u' ') {
      POINT p{0, 0};
      ClientToScreen(window_, &p);
      ShowSystemMenu(p);
      if (state_ == 6 || !IsWindow(window_)) return 0;
    }
  }
  // The state is noted before the old procedure runs, so size and paint messages sent from inside
  // it already see the new value. This also catches commands that did not come from the skin's
  // buttons.
  switch (command) {
    case SC_MINIMIZE:
      window_state_ = 2;
      break;
    case SC_MAXIMIZE:
      window_state_ = 1;
      break;
    case SC_RESTORE:
      window_state_ = 0;
      if (window_kind_ == 2)
        if (TSkinManage* m = TSkinManage::Current()) m->SetMdiMaximized(false);
      break;
    default:
      break;
  }
  return CallOld(WM_SYSCOMMAND, wp, lp);
}

// ---------------------------------------------------------------- system menu

void TFormSkinner::ShowSystemMenu(POINT screen) {
  const uint64_t now = GetTickCount64();
  // With a double-click time of 500 and a menu closed at tick 10000, a request at 10300 counts as
  // the second click, while one at 10600 opens the menu again.
  const bool again = system_menu_shown_ && int(double_click_time_) >= 0 &&
                     now - last_system_menu_ <= double_click_time_;
  if (again) {
    // A second request right after the first: the double click on the
    // icon closes the window.
    if (hot_object_) {
      timer_->SetEnabled(false);
      PostMessageW(window_, WM_CLOSE, 0, 0);
    }
    return;
  }
  TSkinManage* m = TSkinManage::Current();
  if (m) m->SetMenuKind(smSystemMenu);
  last_system_menu_ = now;
  system_menu_shown_ = true;
  BuildSystemMenu();
  // Messages are handled while the menu is open, and they may destroy the window or replace the
  // manager. The local copies allow both to be checked before members are touched again.
  const HWND hwnd = window_;
  system_popup_->Popup(screen.x, screen.y);
  // The request time counts from the menu's closing.
  if (IsWindow(hwnd) && TSkinManage::Current() == m && m) {
    m->SetMenuKind(smPopup);
    last_system_menu_ = GetTickCount64();
  }
}

void TFormSkinner::BuildSystemMenu() {
  // The popup is created once and owned by this component; only its items are renewed.
  if (!system_popup_) {
    system_popup_ = new TPopupMenu(this);
    system_popup_->SetTag(kSystemMenuTag);
    system_popup_->SetOwnerDraw(true);
    system_popup_->SetImages(skin_data_->MenuImages());
  }
  system_popup_->Items()->Clear();
  HMENU menu = GetSystemMenu(window_, FALSE);
  // Kept for the close button's check and for ToggleMinimize.
  system_menu_ = menu;
  const int count = menu ? GetMenuItemCount(menu) : 0;
  const bool normal = window_state_ == 0, maximised = window_state_ == 1,
             minimised = window_state_ == 2;
  for (int i = 0; i < count; ++i) {
    // One element more than the 80 passed as cch, and zeroed, so the text is terminated and is
    // empty if the call writes none.
    char16_t text[81] = {};
    MENUITEMINFOW info;
    info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 80;
    if (!GetMenuItemInfoW(menu, UINT(i), TRUE, &info)) continue;
    auto* item = new TMenuItem(system_popup_);
    const UINT id = info.wID;
    // An item without text is treated as a separator too, and so gets no click handler.
    const bool separator = (info.fType & MFT_SEPARATOR) || text[0] == 0;
    item->SetCaption(separator ? "-" : Utf16ToUtf8(text));
    item->SetTag(intptr_t(id));
    // The system's grey state is only the starting value. The standard commands below replace it
    // from window_state_ and button_set_: in a maximised window Restore is enabled, and Maximize,
    // Move and Size are not.
    bool enabled = !(info.fState & MFS_GRAYED);
    switch (id) {
      case UINT(SC_RESTORE):
        item->SetImageIndex(0);
        enabled = !normal;
        break;
      case UINT(SC_MAXIMIZE):
        item->SetImageIndex(1);
        enabled = !maximised && (button_set_ & 1);
        break;
      case UINT(SC_MINIMIZE):
        item->SetImageIndex(2);
        enabled = !minimised && (button_set_ & 2);
        break;
      case UINT(SC_CLOSE):
        item->SetImageIndex(3);
        enabled = true;
        break;
      case UINT(SC_MOVE):
      case UINT(SC_SIZE):
        enabled = !maximised;
        break;
      default:
        break;
    }
    item->SetEnabled(enabled);
    item->SetDefault(info.fState & MFS_DEFAULT);
    if (!separator) {
      const HWND hwnd = window_;
      // Captures the handle and id by value and posts, so the command runs after the click handler
      // has returned and does not need this object.
      item->OnClick = [hwnd, id](TObject*) {
        PostMessageW(hwnd, WM_SYSCOMMAND, WPARAM(id), 0);
      };
    }
    // The drawing handlers do capture this object, which is the owner of the popup they serve.
    item->OnAdvancedDrawItem = [this](TObject* sender, TCanvas* canvas,
                                      RECT rect, TOwnerDrawState state) {
      DrawSkinnedItem(static_cast<TMenuItem*>(sender), canvas, rect,
                      state.Contains(odSelected), false);
    };
    item->OnMeasureItem = [this](TObject* sender, TCanvas* canvas, int& w,
                                 int& h) {
      MeasurePopupItem(static_cast<TMenuItem*>(sender), canvas, w, h);
    };
    system_popup_->Items()->Add(item);
  }
}

}  // namespace qs
