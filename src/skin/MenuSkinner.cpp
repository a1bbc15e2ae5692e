/*
 * Turns a window's menu into a row of buttons that are laid out, painted and opened by hand, and
 * draws the frame of pop-up menu windows. BuildButtons reads the menu and takes it off the window,
 * Layout places the buttons, and Paint keeps the finished bar in a bitmap from which a single
 * button can later be redrawn. OpenMenuButton blocks while a drop-down is tracked, and a message
 * filter installed for that time moves between buttons by posting a new press to the window.
 * Filter and opener share a thread-local record, which a dying skinner clears of its own pointer.
 */
#include "skin/MenuSkinner.h"

#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/gdi/WinGdi.h"
#include "skin/SkinData.h"
#include "skin/SkinDescription.h"
#include "skin/SkinDraw.h"
#include "skin/SkinManage.h"
#include "skin/SkinMessages.h"

namespace qs {

namespace {

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// The drop-down being tracked, one at a time on the thread: the skinner
// whose button opened it, and the state the message filter keeps.
struct Tracking {
  // Turned to null by ~TMenuSkinner when the bar goes away while its drop-down is open; the filter
  // and the end of OpenMenuButton both test it before they touch the skinner.
  TMenuSkinner* skinner = nullptr;
  int open_index = -1;
  POINT last_mouse{-1, -1};
  // Makes the filter post its Down key once per drop-down. Without it each filtered message would
  // move the selection one item further.
  bool key_posted = false;
  bool switching = false;
  HHOOK hook = nullptr;
  // The top level of the open drop-down. The filter compares it with the menu shown in front to
  // tell whether the Left key belongs to a sub-menu or to the bar.
  HMENU drop_down = nullptr;
};
// Points at a record on the stack of OpenMenuButton, so it must be set back before that call
// returns.
thread_local Tracking* t_tracking = nullptr;

HFONT MenuFontOf(TSkinData* data) {
  if (Screen) return Screen->MenuFont()->Handle();
  return data->MenuFont()->Handle();
}

// The deepest open menu window of the thread and the menu it shows.
HWND DeepestMenuWindow() {
  HWND found = nullptr;
  // GetTopWindow(nullptr) starts at the top of the desktop's Z order and GW_HWNDNEXT goes
  // downwards, so the first visible menu window met is the one in front.
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    char name[16] = {};
    GetClassNameA(w, name, sizeof name);
    if (std::string_view(name) == "#32768" && IsWindowVisible(w)) {
      found = w;
      break;  // the newest level lies on top
    }
  }
  return found;
}

// The highlighted item of `menu` (by position), or -1.
int HilitedItem(HMENU menu) {
  // GetMenuItemCount gives -1 for a bad handle; the loop then does not run and the result is -1,
  // as it is when nothing is highlighted.
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i)
    if (GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_HILITE) return i;
  return -1;
}

// Runs for messages that reach the menu's modal loop. It works out in `chosen` which bar button
// should be open next and leaves -1 when the message asks for no change. Its own result is 0, so
// the menu still handles the message in its usual way.
LRESULT MenuFilterProc(int code, WPARAM wp, LPARAM lp) {
  Tracking* t = t_tracking;
  HHOOK next = t ? t->hook : nullptr;
  // Other filters in the chain go first, and a message that one of them has claimed is not looked
  // at here.
  if (LRESULT r = CallNextHookEx(next, code, wp, lp)) return r;
  if (!t || code != MSGF_MENU || !t->skinner) return 0;
  MSG* msg = reinterpret_cast<MSG*>(lp);
  TMenuSkinner* ms = t->skinner;
  HWND menu_window = DeepestMenuWindow();
  if (!t->key_posted && menu_window) {
    // The first item of the drop-down is selected.
    t->key_posted = true;
    // Posted rather than sent, so the key arrives through the menu's own loop after the current
    // message is done.
    PostMessageW(menu_window, WM_KEYDOWN, VK_DOWN, 0);
  }
  const int count = int(ms->Buttons().size());
  int chosen = -1;
  if (msg->message == WM_KEYDOWN) {
    if (msg->wParam == WPARAM(VK_RETURN) || msg->wParam == WPARAM(VK_ESCAPE))
      t->switching = false;
    HMENU shown = menu_window ? reinterpret_cast<HMENU>(SendMessageW(
                                    menu_window, MN_GETHMENU, 0, 0))
                              : nullptr;
    if (msg->wParam == WPARAM(VK_RIGHT) && count > 0) {
      const int item = shown ? HilitedItem(shown) : -1;
      // Right on an item with a sub-menu is left to the system, which opens it. On another item,
      // or with none highlighted, it goes to the next button and wraps round: with 5 buttons and
      // index 4 open, (4 + 1) % 5 gives 0. Left adds count - 1 instead, so index 0 leads to 4 and
      // the value never turns negative.
      const bool opens_sub = item >= 0 && GetSubMenu(shown, item) != nullptr;
      if (!opens_sub) chosen = (t->open_index + 1) % count;
    } else if (msg->wParam == WPARAM(VK_LEFT) && count > 0) {
      // Inside a sub-menu the system steps back one level.
      if (!shown || shown == t->drop_down)
        chosen = (t->open_index + count - 1) % count;
    }
  } else if (msg->message == WM_SYSKEYDOWN && msg->wParam == WPARAM(VK_MENU)) {
    ms->Skinner()->SetMenuOpen(false);
  } else if (msg->message == WM_MOUSEMOVE) {
    // Mouse-move messages can come without any movement. Comparing with the last position keeps a
    // resting pointer from pulling the bar back to the button below it after the keyboard has
    // moved on.
    if (msg->pt.x != t->last_mouse.x || msg->pt.y != t->last_mouse.y) {
      t->last_mouse = msg->pt;
      const POINT pt = ms->Skinner()->ScreenToWindow(msg->pt);
      if (TMenuBtn* b = ms->ButtonAt(pt)) chosen = b->Index;
    }
  }
  // The button already open is left out; otherwise moving the mouse along it would post one press
  // after another.
  if (chosen >= 0 && chosen != t->open_index) {
    t->switching = true;
    ms->ClickMenuButton(ms->Button(chosen));
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- buttons

TMenuBtn::TMenuBtn(TFormSkinner* owner, TSkinData* data, int index)
    : TNCObject(owner), Index(index), skin_data_(data) {}

// Redraws one button straight onto the window, without a new rendering of the bar. Rect is in
// window coordinates, which is what GetWindowDC uses, so no conversion is needed for the target.
void TMenuBtn::Paint() {
  TMenuSkinner* ms = owner_->MenuSkinner();
  if (!Visible || !ms || IsRectEmpty(&Rect)) return;
  HWND hwnd = owner_->Window();
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  const RECT bar = ms->BarRect();
  // The bar bitmap starts at the bar's corner, not the window's, so the source is shifted by it: a
  // bar at left 4 and a button at left 14 read from column 10. This copy also wipes out an earlier
  // highlight. Before the first bar paint there is no bitmap and the step is skipped.
  if (TBitmap* painted = ms->BarBitmap(); painted && !painted->Empty()) {
    BitBlt(dc, Rect.left, Rect.top, Width(Rect), Height(Rect),
           painted->Canvas()->Handle(), Rect.left - bar.left,
           Rect.top - bar.top, SRCCOPY);
  }
  const TSkinColors& colors = skin_data_->Skin().Colors();
  // In other states the copied bar background stays as it is, which gives the normal look.
  if (State == 2 || State == 3) {
    HBRUSH b = CreateSolidBrush(ColorToRGB(colors.ButtonHilight));
    FillRect(dc, &Rect, b);
    DeleteObject(b);
  }
  HGDIOBJ old = SelectObject(dc, MenuFontOf(skin_data_));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc,
               ColorToRGB(Enabled ? colors.MenuBarText : colors.ButtonShadow));
  RECT r = Rect;
  DrawTextW(dc, Caption.c_str(), int(Caption.size()), &r,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
}

// ---------------------------------------------------------------- the bar

TMenuSkinner::TMenuSkinner(TFormSkinner* skinner, TSkinData* data)
    : skinner_(skinner), skin_data_(data) {}

TMenuSkinner::~TMenuSkinner() {
  // A drop-down may still be tracked further up the stack. Clearing the pointer stops the filter
  // and OpenMenuButton from using this object once it is gone.
  if (t_tracking && t_tracking->skinner == this) t_tracking->skinner = nullptr;
}

// Old buttons are destroyed here, so pointers obtained from Button, ButtonAt or FindAccelButton do
// not outlive a rebuild.
void TMenuSkinner::BuildButtons() {
  const HWND hwnd = skinner_->Window();
  // After the first build the window has no menu any more, because SetMenu below removed it. The
  // handle kept in menu_ is then used again, which is what lets a rebuild work.
  if (HMENU m = GetMenu(hwnd)) menu_ = m;
  if (!menu_) return;
  TCustomForm* form = skinner_->Form();
  // A form without a menu object ends the build before anything is cleared. A window without any
  // form goes on with the native menu alone.
  if (form && !form->Menu()) return;
  buttons_.clear();
  const int count = GetMenuItemCount(menu_);
  for (int i = 0; i < count; ++i) {
    char16_t text[81] = {};
    MENUITEMINFOW info;
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STRING;
    info.dwTypeData = text;
    // One less than the buffer holds, so the zero-filled last element always ends the text.
    info.cch = 80;
    if (!GetMenuItemInfoW(menu_, UINT(i), TRUE, &info)) continue;
    auto b = std::make_unique<TMenuBtn>(skinner_, skin_data_, i);
    b->Visible = true;
    b->Enabled = !(info.fState & MFS_GRAYED);
    b->Command = info.wID;
    b->DropDown = info.hSubMenu;
    b->Caption = text;
    // Where the form knows the command, its menu item overrides what the native menu said. An item
    // without children gets a null DropDown, which OpenMenuButton later treats as a plain command.
    if (form && form->Menu()) {
      if (TMenuItem* item = form->Menu()->FindItem(info.wID, fkCommand)) {
        b->Item = item;
        b->Caption = Utf8ToUtf16(item->Caption());
        b->Enabled = item->Enabled();
        b->DropDown = item->Count() > 0 ? item->Handle() : nullptr;
      }
    }
    buttons_.push_back(std::move(b));
  }
  // The system draws no bar of its own.
  SetMenu(hwnd, nullptr);
  Layout();
}

// The distance is counted from the right edge of the bar when the scroll bar is on the left. With
// a LeftWidth of 6 the first button starts at 10; in the mirrored case a RightWidth of 6 gives 14.
int TMenuSkinner::FirstButtonLeft(int bar_width) const {
  TDataSkinObject* e = skin_data_->Skin().Element("menuBar");
  if (!e) return 6;
  const bool rtl = skinner_->left_scrollbar_;
  const int first = rtl ? e->RightWidth + 8 : e->LeftWidth + 4;
  return first > bar_width ? 12 : first;
}

// Measures with the font selected in `dc`, so the caller must select the menu font first. The
// extra 10 pixels become 5 on each side, since the caption is drawn centred. An empty caption
// gives width 0, and the resulting empty rectangle is passed over by painting and hit testing.
int TMenuSkinner::ButtonWidth(HDC dc, const std::u16string& caption) const {
  if (caption.empty()) return 0;
  RECT r{0, 0, 0, 0};
  DrawTextW(dc, caption.c_str(), int(caption.size()), &r,
            DT_CALCRECT | DT_NOCLIP);
  return Width(r) + 10;
}

void TMenuSkinner::Layout() {
  RECT wr;
  GetWindowRect(skinner_->Window(), &wr);
  const int w = Width(wr);
  bar_rect_ = RECT{skinner_->LeftWidth(), skinner_->CaptionHeight(),
                   w - skinner_->RightWidth(),
                   skinner_->CaptionHeight() + skinner_->MenuBarOffset()};
  if (IsRectEmpty(&bar_rect_)) return;
  // The screen's DC serves for measuring text and nothing is drawn on it.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, MenuFontOf(skin_data_));
  const bool rtl = skinner_->left_scrollbar_;
  const int first = FirstButtonLeft(Width(bar_rect_));
  // `x` is the edge where the next button begins, and it moves right, or left when mirrored. With
  // a bar from 4, a first offset of 10 and widths of 40 and 50, the buttons span 14 to 54 and 54
  // to 104, without a gap.
  int x = rtl ? bar_rect_.right - first : bar_rect_.left + first;
  for (auto& b : buttons_) {
    if (!b->Visible) {
      // Cleared so that a button hidden since the last layout keeps no old place on the bar.
      b->Rect = RECT{};
      continue;
    }
    const int bw = ButtonWidth(dc, b->Caption);
    if (rtl) {
      b->Rect = RECT{x - bw, bar_rect_.top, x, bar_rect_.bottom - 1};
      x -= bw;
    } else {
      b->Rect = RECT{x, bar_rect_.top, x + bw, bar_rect_.bottom - 1};
      x += bw;
    }
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
}

void TMenuSkinner::Paint(HDC dc, const RECT& rect) {
  // The window may have changed size since the last paint, so the rectangles are worked out afresh
  // before they are used.
  Layout();
  const int w = Width(rect), h = Height(rect);
  if (w <= 0 || h <= 0) return;
  if (!bar_bitmap_) bar_bitmap_ = std::make_unique<TBitmap>();
  // The bar is composed off screen and copied in one go, which avoids flicker. The bitmap is kept
  // because TMenuBtn::Paint takes its background from it; that works as long as `rect` has the
  // same corner as BarRect.
  bar_bitmap_->SetSize(w, h);
  HDC bdc = bar_bitmap_->Canvas()->Handle();
  const TSkinColors& colors = skin_data_->Skin().Colors();
  if (TDataSkinObject* e = skin_data_->Skin().Element("menuBar")) {
    std::unique_ptr<TBitmap> bg = RenderElement(
        RECT{0, 0, w, h}, e->Map.get(), RECT{e->LeftWidth, 0, e->RightWidth, 0},
        false, e->Tile != 1, e->Frame, skinner_->Active() ? 1 : 2);
    BitBlt(bdc, 0, 0, w, h, bg->Canvas()->Handle(), 0, 0, SRCCOPY);
  } else {
    HBRUSH b = CreateSolidBrush(ColorToRGB(colors.Menubar));
    RECT all{0, 0, w, h};
    FillRect(bdc, &all, b);
    DeleteObject(b);
  }
  HGDIOBJ old = SelectObject(bdc, MenuFontOf(skin_data_));
  SetBkMode(bdc, TRANSPARENT);
  for (const auto& b : buttons_) {
    if (!b->Visible || IsRectEmpty(&b->Rect)) continue;
    SetTextColor(
        bdc, ColorToRGB(b->Enabled ? colors.MenuBarText : colors.ButtonShadow));
    RECT r = b->Rect;
    // From window coordinates to those of the bitmap, whose origin is the corner of `rect`.
    OffsetRect(&r, -rect.left, -rect.top);
    DrawTextW(bdc, b->Caption.c_str(), int(b->Caption.size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  SelectObject(bdc, old);
  BitBlt(dc, rect.left, rect.top, w, h, bdc, 0, 0, SRCCOPY);
}

TMenuBtn* TMenuSkinner::ButtonAt(POINT pt) const {
  for (const auto& b : buttons_)
    if (b->Visible && !IsRectEmpty(&b->Rect) && PtInRect(&b->Rect, pt))
      return b.get();
  return nullptr;
}

// Disabled and hidden buttons do not take part, and with two equal accelerators the one further to
// the front of the menu wins.
TMenuBtn* TMenuSkinner::FindAccelButton(char16_t ch) const {
  for (const auto& b : buttons_) {
    if (!b->Enabled || !b->Visible) continue;
    if (IsAccel(ch, Utf16ToUtf8(b->Caption))) return b.get();
  }
  return nullptr;
}

// Aims one pixel inside the button so that the press falls within its rectangle: a window at (100,
// 50) and a button at (14, 30) give (115, 81) on screen. Posting lets the filter return first, so
// the next drop-down is not opened from inside the hook.
void TMenuSkinner::ClickMenuButton(TMenuBtn* button) {
  if (!button) return;
  RECT wr;
  GetWindowRect(skinner_->Window(), &wr);
  const POINT p{wr.left + button->Rect.left + 1, wr.top + button->Rect.top + 1};
  PostMessageW(skinner_->Window(), WM_NCLBUTTONDOWN, 1,
               MAKELPARAM(WORD(p.x), WORD(p.y)));
}

void TMenuSkinner::MakeOwnerDrawn(HMENU menu) {
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    MENUITEMINFOW info;
    info.fMask = MIIM_FTYPE | MIIM_SUBMENU;
    if (!GetMenuItemInfoW(menu, UINT(i), TRUE, &info)) continue;
    // Items that are owner-drawn already are neither changed nor recorded. RestoreItemTypes
    // therefore removes just the flags set here, and opening the same drop-down again records
    // nothing twice.
    if (!(info.fType & MFT_OWNERDRAW)) {
      MENUITEMINFOW set;
      set.fMask = MIIM_FTYPE;
      set.fType = info.fType | MFT_OWNERDRAW;
      if (SetMenuItemInfoW(menu, UINT(i), TRUE, &set))
        owner_drawn_.emplace_back(menu, UINT(i));
    }
    // Sub-menus are reached by recursion before any of them is shown, whatever their depth.
    if (info.hSubMenu) MakeOwnerDrawn(info.hSubMenu);
  }
}

void TMenuSkinner::RestoreItemTypes() {
  for (auto [menu, position] : owner_drawn_) {
    // A menu recorded earlier may have been destroyed by now; its entries are dropped with the
    // rest when the list is cleared.
    if (!IsMenu(menu)) continue;
    MENUITEMINFOW info;
    info.fMask = MIIM_FTYPE;
    if (!GetMenuItemInfoW(menu, position, TRUE, &info)) continue;
    info.fType &= ~MFT_OWNERDRAW;
    SetMenuItemInfoW(menu, position, TRUE, &info);
  }
  owner_drawn_.clear();
}

bool TMenuSkinner::OpenMenuButton(TMenuBtn* button) {
  if (!button) return false;
  const HWND hwnd = skinner_->Window();
  // The command is posted whether or not there is a drop-down. For a button without one this is
  // the whole effect, and the false result tells the caller that nothing was tracked.
  PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(WORD(button->Command), 0), 0);
  if (!button->DropDown) return false;
  Tracking tracking;
  Tracking* outer = t_tracking;
  tracking.skinner = this;
  tracking.open_index = button->Index;
  tracking.drop_down = button->DropDown;
  RECT wr;
  GetWindowRect(hwnd, &wr);
  const bool rtl = skinner_->left_scrollbar_;
  // Mirrored menus hang from the button's right edge, which goes together with TPM_RIGHTALIGN
  // below.
  const POINT at{wr.left + (rtl ? button->Rect.right : button->Rect.left),
                 wr.top + button->Rect.bottom};
  // The item types, the open state and the manager's flags are all set before TrackPopupMenu,
  // because that call returns only after the menu has closed.
  MakeOwnerDrawn(button->DropDown);
  current_menu_ = button->DropDown;
  skinner_->SetMenuOpen(true);
  TSkinManage* m = TSkinManage::Current();
  if (m) {
    m->SetMenuKind(smMenuBar);
    m->SetPopupFlag(true);
  }
  // Set before the hook is installed, since the filter does nothing without this record.
  t_tracking = &tracking;
  tracking.hook = SetWindowsHookExW(WH_MSGFILTER, &MenuFilterProc, nullptr,
                                    GetCurrentThreadId());
  // A disabled button shows no menu, yet the setup is undone in the same way and the result is
  // still true.
  if (button->Enabled) {
    TrackPopupMenu(button->DropDown,
                   TPM_NONOTIFY | TPM_RIGHTBUTTON | (rtl ? TPM_RIGHTALIGN : 0),
                   at.x, at.y, 0, hwnd, nullptr);
  }
  UnhookWindowsHookEx(tracking.hook);
  // Goes back to the record of an enclosing call, or to null, before `tracking` leaves the stack.
  t_tracking = outer;
  // Messages handled during tracking may have destroyed this object. The local record outlives it,
  // so the test is made there and members are touched only if the pointer is still set.
  if (tracking.skinner) {
    current_menu_ = nullptr;
    skinner_->SetMenuOpen(false);
  }
  return true;
}

// ---------------------------------------------------------------- pop-ups

TPopMenuSkinner::TPopMenuSkinner(HWND hwnd, TSkinData* data, bool flag)
    : window_(hwnd), skin_data_(data), flag_(flag) {
  // The menu window itself is asked which menu it shows.
  menu_ = reinterpret_cast<HMENU>(SendMessageW(hwnd, MN_GETHMENU, 0, 0));
  subclass_.Attach(hwnd, [this](UINT msg, WPARAM wp, LPARAM lp) {
    return WndProc(msg, wp, lp);
  });
}

TPopMenuSkinner::~TPopMenuSkinner() {
  // Out of the window's chain before anything of this object goes.
  subclass_.Detach();
  frame_.reset();
  // Makes the manager drop its reference to this object.
  if (TSkinManage* m = TSkinManage::Current()) m->Forget(this);
}

LRESULT TPopMenuSkinner::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  // Answered ahead of the enabled test, so the window reports itself as skinned even while
  // skinning is switched off.
  if (msg == kSkinnedQueryMsg) return 1;
  TSkinManage* m = TSkinManage::Current();
  if (!m || !m->Enabled()) return subclass_.CallNext(msg, wp, lp);
  switch (msg) {
    case WM_DESTROY:
      frame_.reset();
      return subclass_.CallNext(msg, wp, lp);
    case WM_ERASEBKGND:
      // With xoMenuBG set the system's fill is left out. Either way 1 is returned, which tells
      // Windows that the background is done.
      if (!skin_data_->Options().Contains(xoMenuBG))
        subclass_.CallNext(msg, wp, lp);
      return 1;
    case WM_NCPAINT: {
      HDC dc = GetDCEx(window_, nullptr,
                       DCX_WINDOW | DCX_INTERSECTRGN | DCX_USESTYLE);
      const bool painted = dc && PaintFrame(dc);
      if (dc) ReleaseDC(window_, dc);
      // When no frame could be drawn the message goes on to the system, so a skin without the
      // element still shows an ordinary border.
      if (painted) return 0;
      return subclass_.CallNext(msg, wp, lp);
    }
    case WM_PRINT: {
      HDC dc = reinterpret_cast<HDC>(wp);
      if (!PaintFrame(dc)) return subclass_.CallNext(msg, wp, lp);
      RECT wr;
      GetWindowRect(window_, &wr);
      const int save = SaveDC(dc);
      // Keeps the system's printing off the 3-pixel ring just drawn: for a window of 120 by 200 it
      // is held within 3 to 117 and 3 to 197. PRF_NONCLIENT is taken out for the same reason, and
      // RestoreDC gives the caller its clip region back.
      IntersectClipRect(dc, 3, 3, Width(wr) - 3, Height(wr) - 3);
      LRESULT r = subclass_.CallNext(msg, wp, lp & ~PRF_NONCLIENT);
      RestoreDC(dc, save);
      return r;
    }
    default:
      return subclass_.CallNext(msg, wp, lp);
  }
}

// False means that nothing was drawn, and both callers then fall back on the system's frame.
bool TPopMenuSkinner::PaintFrame(HDC dc) {
  if (!skin_data_->ValidSkin()) return false;
  TDataSkinObject* e = skin_data_->Skin().Element("MenuBackground");
  if (!e || e->Map->Empty()) return false;
  RECT wr;
  GetWindowRect(window_, &wr);
  const int w = Width(wr), h = Height(wr);
  if (w <= 0 || h <= 0) return false;
  // Rendered anew on each paint at the window's current size; the former bitmap is released by the
  // assignment.
  frame_ = RenderElement(RECT{0, 0, w, h}, e->Map.get(), ElementMargins(*e),
                         false, e->Tile == 1, e->Frame, 1);
  HDC src = frame_->Canvas()->Handle();
  // The ring the window's frame is: the top band, the bottom, the sides.
  constexpr int kRing = 3;
  // Just the ring is copied and the items inside stay untouched. At a height of 200 the bottom
  // band starts at row 197. The bands overlap in the corners, where they bring the same pixels.
  // The width has to agree with the clip in WM_PRINT.
  BitBlt(dc, 0, 0, w, kRing, src, 0, 0, SRCCOPY);
  BitBlt(dc, 0, h - kRing, w, kRing, src, 0, h - kRing, SRCCOPY);
  BitBlt(dc, 0, 0, kRing, h, src, 0, 0, SRCCOPY);
  BitBlt(dc, w - kRing, 0, kRing, h, src, w - kRing, 0, SRCCOPY);
  return true;
}

}  // namespace qs
