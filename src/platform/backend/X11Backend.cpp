// The X11 display backend over X11Display.
#include "platform/backend/X11Backend.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "platform/backend/Headless.h"
#include "platform/core/CodePage.h"
#include "platform/core/Programs.h"
#include "platform/gdi/Artwork.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/WinGdi.h"
#include "platform/user/DeviceChange.h"
#include "platform/user/DropFiles.h"
#include "platform/user/WinUser.h"

namespace qs {

namespace {

// How long a question to another program's clipboard may take: what it
// offers is asked when a menu opens, its data when the user pastes.
constexpr std::chrono::milliseconds kClipboardOfferWait{500};
constexpr std::chrono::milliseconds kClipboardDataWait{3000};

std::u16string ClassOf(HWND hwnd) {
  WCHAR name[64] = {};
  const int n = GetClassNameW(hwnd, name, 64);
  return std::u16string(name, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string TitleOf(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  const int n = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return Utf16ToUtf8(text);
}

X11Cursor StandardCursor(int resource) {
  switch (resource) {
    case IDC_IBEAM:
      return X11Cursor::kIBeam;
    case IDC_WAIT:
      return X11Cursor::kWait;
    case IDC_CROSS:
      return X11Cursor::kCross;
    case IDC_UPARROW:
      return X11Cursor::kUpArrow;
    case IDC_SIZENWSE:
      return X11Cursor::kSizeNWSE;
    case IDC_SIZENESW:
      return X11Cursor::kSizeNESW;
    case IDC_SIZEWE:
      return X11Cursor::kSizeWE;
    case IDC_SIZENS:
      return X11Cursor::kSizeNS;
    case IDC_SIZEALL:
      return X11Cursor::kSizeAll;
    case IDC_NO:
      return X11Cursor::kNo;
    case IDC_HAND:
      return X11Cursor::kHand;
    case IDC_APPSTARTING:
      return X11Cursor::kAppStarting;
    case IDC_HELP:
      return X11Cursor::kHelp;
    default:
      return X11Cursor::kArrow;
  }
}

// Whether the window or one of its descendants takes dropped files.
bool AcceptsFiles(HWND hwnd) {
  if (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) return true;
  for (HWND child = GetWindow(hwnd, GW_CHILD); child;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (AcceptsFiles(child)) return true;
  }
  return false;
}

// The window region of a window as rectangles (window coordinates); false
// when it has none.
bool WindowRegionRects(HWND hwnd, std::vector<RECT>* rects) {
  Gdi* gdi = Gdi::Current();
  if (!gdi) return false;
  const HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  bool has = false;
  if (GetWindowRgn(hwnd, rgn) != ERROR) {
    if (pixman_region32_t* region = gdi->RegionOf(rgn)) {
      int n = 0;
      const pixman_box32_t* boxes = pixman_region32_rectangles(region, &n);
      for (int i = 0; i < n; ++i) {
        rects->push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
      }
      has = true;
    }
  }
  DeleteObject(rgn);
  return has;
}

}  // namespace

X11Backend::X11Backend(const X11Display::Options& options) : display_(options) {
  // A drag of files is taken only where a window of ours takes files.
  display_.OnDropQuery = [this](X11WindowId xid, POINT pt) {
    const HWND top = HwndOf(xid);
    const HWND target = top ? DropFilesTarget(pt) : nullptr;
    return target && GetAncestor(target, GA_ROOT) == top;
  };
  volumes_ = ReadBrowsableVolumes();
  mount_watch_ = std::make_unique<MountWatch>([this] {
    mounts_changed_ = true;
    display_.Wake();
  });
}

X11Backend::~X11Backend() {
  for (auto& [cursor, id] : custom_cursors_) display_.FreeCursor(id);
  if (overlay_) display_.DestroyWindow(overlay_);
}

X11WindowId X11Backend::XWindow(HWND hwnd) const {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? 0 : it->second.xid;
}

HWND X11Backend::HwndOf(X11WindowId xid) const {
  for (const auto& [hwnd, top] : windows_) {
    if (top.xid == xid) return hwnd;
  }
  return nullptr;
}

uint64_t X11Backend::Now() { return display_.NowMs(); }

void X11Backend::Sleep(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

SIZE X11Backend::ScreenSize() { return display_.ScreenSize(); }

RECT X11Backend::WorkArea() { return display_.WorkArea(); }

void X11Backend::CreateDisplayWindow(HWND hwnd, const DisplayWindowInfo& info) {
  DestroyDisplayWindow(hwnd);
  const auto ex_style =
      static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  const HWND owner = GetWindow(hwnd, GW_OWNER);
  const std::u16string cls = ClassOf(hwnd);
  // Menus, lists, tool tips, the calendar, hints and notifiers are placed
  // and stacked by us alone; other pop-up windows (a form without a border)
  // stay in the window manager's hands, only undecorated.
  const bool transient_class = cls == u"#32768" || cls == u"ComboLBox" ||
                               cls == u"tooltips_class32" ||
                               cls == u"SysMonthCal32";
  const bool popup =
      info.popup && (transient_class ||
                     (ex_style & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)) != 0);
  X11WindowOptions options;
  options.kind = popup ? X11WindowKind::kPopup : X11WindowKind::kForm;
  options.bounds = info.rect;
  options.title = TitleOf(hwnd);
  // The styles say it too when the window system re-creates the display
  // window (a window made top-level by SetParent).
  options.activate = !info.no_activate && !(ex_style & WS_EX_NOACTIVATE);
  options.topmost = info.topmost || (ex_style & WS_EX_TOPMOST);
  options.on_taskbar = !(ex_style & WS_EX_TOOLWINDOW) &&
                       (!owner || (ex_style & WS_EX_APPWINDOW));
  options.owner = owner ? XWindow(GetAncestor(owner, GA_ROOT)) : 0;
  TopLevel& top = windows_[hwnd];
  top.xid = display_.CreateWindow(options);
  top.popup = popup;
  // A region set before the display window existed (in WM_CREATE, or while
  // the window was a child) shapes it from the start.
  if (std::vector<RECT> rects; WindowRegionRects(hwnd, &rects)) {
    display_.SetShape(top.xid, rects);
  }
  // Drags from other programs are offered to forms while some window in
  // them takes files; whether a drop lands is decided per point.
  if (!popup) display_.SetAcceptFiles(top.xid, AcceptsFiles(hwnd));
  if (cursor_) SetCursorShape(cursor_);
  // Icons set before the display window existed (a window made top-level
  // by SetParent).
  HICON big = nullptr;
  HICON small = nullptr;
  if (host()) host()->WindowIcons(hwnd, &big, &small);
  if (!popup && (big || small)) SetDisplayWindowIcon(hwnd, big, small);
}

void X11Backend::DestroyDisplayWindow(HWND hwnd) {
  auto it = windows_.find(hwnd);
  if (it == windows_.end()) return;
  if (pointer_grab_ == it->second.xid) {
    display_.UngrabPointer();
    if (keyboard_grabbed_) display_.UngrabKeyboard();
    pointer_grab_ = 0;
    keyboard_grabbed_ = false;
  }
  display_.DestroyWindow(it->second.xid);
  windows_.erase(it);
}

void X11Backend::ShowDisplayWindow(HWND hwnd, bool show, bool activate) {
  auto it = windows_.find(hwnd);
  if (it == windows_.end()) return;
  TopLevel& top = it->second;
  // A map state the window system takes over from the server is not asked
  // of the server again: the request would come after the server's news and
  // could undo what the window manager did since (a restore right after a
  // minimise).
  const bool ask = hwnd != following_;
  if (!show) {
    top.shown = false;
    if (!ask) return;
    // A minimised form keeps its task-bar entry to come back from.
    if (!top.popup && IsIconic(hwnd)) {
      display_.Iconify(top.xid);
    } else {
      display_.Hide(top.xid);
    }
    return;
  }
  top.shown = true;
  if (ask) display_.Show(top.xid);
  if (activate && !top.popup) display_.Activate(top.xid);
}

void X11Backend::FollowMapState(HWND hwnd, int cmd) {
  const HWND outer = std::exchange(following_, hwnd);
  ShowWindow(hwnd, cmd);
  following_ = outer;
}

void X11Backend::MoveDisplayWindow(HWND hwnd, const RECT& rect,
                                   std::shared_ptr<Surface> surface) {
  auto it = windows_.find(hwnd);
  if (it == windows_.end()) return;
  TopLevel& top = it->second;
  const bool resized = !top.surface || !surface ||
                       top.surface->width != surface->width ||
                       top.surface->height != surface->height;
  top.surface = std::move(surface);
  if (top.shaped && resized) {
    top.pending_bounds = rect;
  } else {
    top.pending_bounds.reset();
    display_.SetBounds(top.xid, rect);
  }
}

void X11Backend::FlushPendingBounds() {
  for (auto& [hwnd, top] : windows_) {
    if (top.pending_bounds) {
      display_.SetBounds(top.xid, *top.pending_bounds);
      top.pending_bounds.reset();
    }
  }
}

void X11Backend::RestackDisplayWindow(HWND hwnd, HWND above) {
  const X11WindowId xid = XWindow(hwnd);
  if (!xid) return;
  const X11WindowId above_xid = above ? XWindow(above) : 0;
  if (above_xid) {
    display_.PlaceBelow(xid, above_xid);
  } else {
    display_.Raise(xid);
  }
}

void X11Backend::Present(HWND hwnd, const Surface& surface,
                         const RECT& damage) {
  PresentRects(hwnd, surface, {&damage, 1});
}

void X11Backend::PresentRects(HWND hwnd, const Surface& surface,
                              std::span<const RECT> damage) {
  const X11WindowId xid = XWindow(hwnd);
  if (!xid) return;
  FlushPendingBounds();
  display_.Present(xid,
                   {reinterpret_cast<const std::uint32_t*>(surface.bits),
                    surface.width, surface.height, surface.stride},
                   damage);
}

void X11Backend::SetDisplayWindowShape(HWND hwnd, const RECT* rects,
                                       int count) {
  auto it = windows_.find(hwnd);
  if (it == windows_.end()) return;
  TopLevel& top = it->second;
  if (!rects) {
    display_.ClearShape(top.xid);
  } else {
    display_.SetShape(top.xid,
                      {rects, static_cast<size_t>(std::max(count, 0))});
  }
  top.shaped = rects != nullptr;
  // The shape first, then the place: a window growing shows nothing of its
  // new parts until both are in.
  if (top.pending_bounds) {
    display_.SetBounds(top.xid, *top.pending_bounds);
    top.pending_bounds.reset();
  }
}

void X11Backend::SetDisplayWindowTitle(HWND hwnd, std::u16string_view title) {
  const X11WindowId xid = XWindow(hwnd);
  if (xid) display_.SetTitle(xid, Utf16ToUtf8(title));
}

void X11Backend::SetCursorShape(HCURSOR cursor) {
  cursor_ = cursor;
  if (!cursor) {
    for (auto& [hwnd, top] : windows_) {
      display_.SetCursor(top.xid, X11Cursor::kHidden);
    }
    return;
  }
  const auto* icon = Gdi::Current()
                         ? static_cast<const IconObj*>(
                               Gdi::Current()->Lookup(cursor, kKindIcon))
                         : nullptr;
  if (icon && icon->resource != 0) {
    const X11Cursor shape = StandardCursor(icon->resource);
    for (auto& [hwnd, top] : windows_) display_.SetCursor(top.xid, shape);
    return;
  }
  // Our own artwork (panning, drag and drop): made from its pixels once.
  auto it = custom_cursors_.find(cursor);
  if (it == custom_cursors_.end()) {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    POINT hotspot{};
    std::uint64_t id = 0;
    if (IconPixels(cursor, &width, &height, &pixels, &hotspot)) {
      id = display_.CreateCursor(width, height, pixels, hotspot);
    }
    it = custom_cursors_.emplace(cursor, id).first;
  }
  for (auto& [hwnd, top] : windows_) {
    if (it->second) {
      display_.SetCustomCursor(top.xid, it->second);
    } else {
      display_.SetCursor(top.xid, X11Cursor::kArrow);
    }
  }
}

void X11Backend::FollowCapture() {
  // The server keeps the pointer (and for menus and lists the keyboard) with
  // the window that holds the capture, even outside our windows.
  const HWND capture = GetCapture();
  const HWND top = capture ? GetAncestor(capture, GA_ROOT) : nullptr;
  auto it = top ? windows_.find(top) : windows_.end();
  const X11WindowId xid = it == windows_.end() ? 0 : it->second.xid;
  if (xid != pointer_grab_) {
    if (pointer_grab_) display_.UngrabPointer();
    if (keyboard_grabbed_) display_.UngrabKeyboard();
    pointer_grab_ = 0;
    keyboard_grabbed_ = false;
    if (xid && display_.GrabPointer(xid)) {
      pointer_grab_ = xid;
      if (it->second.popup) keyboard_grabbed_ = display_.GrabKeyboard(xid);
    }
  }
}

void X11Backend::HandleEvent(const X11Event& ev) {
  const HWND hwnd = HwndOf(ev.window);
  InputEvent in;
  in.time = Now();
  in.pt = ev.pt;
  switch (ev.type) {
    case X11EventType::kMotion:
    case X11EventType::kLeave:
      // Leaving our windows is a move to where nothing of ours is, so that
      // tracked windows hear of it.
      in.kind = InputEvent::Kind::kMouseMove;
      input_.push_back(std::move(in));
      return;
    case X11EventType::kButtonDown:
    case X11EventType::kButtonUp:
      switch (ev.button) {
        case X11Button::kLeft:
          in.button = 0;
          break;
        case X11Button::kRight:
          in.button = 1;
          break;
        case X11Button::kMiddle:
          in.button = 2;
          break;
        default:
          return;
      }
      in.kind = ev.type == X11EventType::kButtonDown
                    ? InputEvent::Kind::kButtonDown
                    : InputEvent::Kind::kButtonUp;
      input_.push_back(std::move(in));
      return;
    case X11EventType::kWheel:
      if (ev.horizontal) return;
      in.kind = InputEvent::Kind::kWheel;
      in.wheel = ev.wheel_delta;
      input_.push_back(std::move(in));
      return;
    case X11EventType::kKeyDown:
    case X11EventType::kKeyUp:
      in.kind = ev.type == X11EventType::kKeyDown ? InputEvent::Kind::kKeyDown
                                                  : InputEvent::Kind::kKeyUp;
      in.vk = ev.vk;
      in.pt = display_.CursorPos();
      input_.push_back(std::move(in));
      return;
    case X11EventType::kChar:
      // Text that follows its key rides on it; text without a key of its
      // own (an input method's) comes as a packet key.
      if (!input_.empty() && input_.back().kind == InputEvent::Kind::kKeyDown &&
          input_.back().text.empty()) {
        input_.back().text = ev.text;
        return;
      }
      in.pt = display_.CursorPos();
      in.kind = InputEvent::Kind::kKeyDown;
      in.vk = VK_PACKET;
      in.text = ev.text;
      input_.push_back(in);
      in.kind = InputEvent::Kind::kKeyUp;
      in.text.clear();
      input_.push_back(std::move(in));
      return;
    case X11EventType::kExpose: {
      if (!hwnd) return;
      // The window system's current surface; the one last handed to us
      // when there is no window system (a bare backend).
      std::shared_ptr<Surface> surface =
          host() ? host()->WindowSurface(hwnd) : nullptr;
      if (!surface) surface = windows_[hwnd].surface;
      if (surface) Present(hwnd, *surface, ev.rect);
      return;
    }
    case X11EventType::kConfigure: {
      // The window manager placed the window elsewhere: the window system
      // follows.
      RECT rect{};
      if (!hwnd || !GetWindowRect(hwnd, &rect) || rect == ev.rect) return;
      SetWindowPos(hwnd, nullptr, ev.rect.left, ev.rect.top,
                   ev.rect.right - ev.rect.left, ev.rect.bottom - ev.rect.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return;
    }
    case X11EventType::kFocusIn:
      // Keys may have gone up or down while another program had the
      // keyboard (the Alt of an Alt+Tab away).
      SyncKeyState();
      // The window system follows the focus the window manager or another
      // program gave one of our forms, unless it has moved on since.
      if (hwnd && !windows_[hwnd].popup &&
          display_.FocusWindow() == ev.window) {
        in.kind = InputEvent::Kind::kFocusGained;
        in.window = hwnd;
        input_.push_back(std::move(in));
      }
      return;
    case X11EventType::kFocusOut: {
      // Only the active form losing the focus to another program deactivates
      // the program; a move to another of our windows is followed when that
      // window's focus-in comes.
      if (!hwnd || windows_[hwnd].popup || GetActiveWindow() != hwnd) return;
      if (HwndOf(display_.FocusWindow())) return;
      in.kind = InputEvent::Kind::kFocusLost;
      input_.push_back(std::move(in));
      return;
    }
    case X11EventType::kMapped:
      // The window manager brought a minimised form back (its task-bar
      // entry was clicked).
      if (hwnd && !windows_[hwnd].popup && IsIconic(hwnd)) {
        FollowMapState(hwnd, SW_RESTORE);
      }
      return;
    case X11EventType::kIconified:
      // The window manager minimised a form itself (its own button or
      // menu): the window system records it as its own minimise would.
      if (hwnd && !windows_[hwnd].popup && windows_[hwnd].shown &&
          !IsIconic(hwnd)) {
        FollowMapState(hwnd, SW_MINIMIZE);
      }
      return;
    case X11EventType::kClose:
      if (hwnd) PostMessageW(hwnd, WM_CLOSE, 0, 0);
      return;
    case X11EventType::kDropFiles:
      if (hwnd) PostDropFiles(ev.pt, ev.files);
      return;
    case X11EventType::kClipboardLost:
      if (std::function<void()> lost = std::move(clipboard_lost_)) {
        clipboard_lost_ = nullptr;
        lost();
      }
      return;
    default:
      return;
  }
}

void X11Backend::SyncKeyState() {
  if (!host()) return;
  key_state_synced_ = true;
  const std::array<std::uint8_t, 256> server = display_.ServerKeyState();
  BYTE state[256];
  GetKeyboardState(state);
  for (size_t vk = 0; vk < 256; ++vk) {
    state[vk] = static_cast<BYTE>((state[vk] & 0x01) | (server[vk] & 0x80));
  }
  for (int lock : {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL}) {
    state[lock] = static_cast<BYTE>((state[lock] & 0x80) | (server[lock] & 1));
  }
  SetKeyboardState(state);
}

void X11Backend::FollowDropTargets() {
  for (auto& [hwnd, top] : windows_) {
    if (!top.popup) display_.SetAcceptFiles(top.xid, AcceptsFiles(hwnd));
  }
}

bool X11Backend::PollEvent(InputEvent* event) {
  // The window system starts with every key up; the lock keys may be on.
  if (!key_state_synced_) SyncKeyState();
  FlushPendingBounds();
  FollowCapture();
  FollowMounts();
  for (;;) {
    if (!input_.empty()) {
      // A key's text comes right behind it: take it along first.
      if (input_.front().kind == InputEvent::Kind::kKeyDown &&
          input_.size() == 1) {
        X11Event next;
        if (display_.PollEvent(next)) {
          HandleEvent(next);
          continue;
        }
      }
      *event = std::move(input_.front());
      input_.pop_front();
      return true;
    }
    X11Event ev;
    if (!display_.PollEvent(ev)) return false;
    HandleEvent(ev);
  }
}

WaitResult X11Backend::Wait(uint64_t deadline) {
  FlushPendingBounds();
  FollowCapture();
  if (mounts_changed_) return WaitResult::kEvent;
  if (!input_.empty()) return WaitResult::kEvent;
  FollowDropTargets();
  if (deadline == UINT64_MAX) {
    display_.WaitEvent();
    return WaitResult::kEvent;
  }
  const uint64_t now = Now();
  const auto left =
      std::chrono::milliseconds(deadline > now ? deadline - now : 0);
  return display_.WaitEvent(left) ? WaitResult::kEvent : WaitResult::kTimeout;
}

void X11Backend::Wake() { display_.Wake(); }

POINT X11Backend::PointerPosition() { return display_.CursorPos(); }

void X11Backend::SetPointerPosition(POINT pt) { display_.WarpPointer(pt); }

void X11Backend::ShowOverlay(const Surface& screen,
                             std::span<const RECT> drawn) {
  if (drawn.empty()) {
    if (overlay_shown_) display_.Hide(overlay_);
    overlay_shown_ = false;
    return;
  }
  if (!overlay_) {
    X11WindowOptions options;
    options.kind = X11WindowKind::kOverlay;
    overlay_ = display_.CreateWindow(options);
  }
  // The shape leaves everything else of the screen to the windows beneath.
  display_.SetShape(overlay_, drawn);
  if (!overlay_shown_) display_.Show(overlay_);
  overlay_shown_ = true;
  display_.Raise(overlay_);
  display_.Present(overlay_,
                   {reinterpret_cast<const std::uint32_t*>(screen.bits),
                    screen.width, screen.height, screen.stride},
                   drawn);
}

// ---- services

void X11Backend::TakeClipboard(std::vector<ClipboardKind> kinds,
                               ClipboardRender render,
                               std::function<void()> lost) {
  X11ClipboardOffer offer;
  for (ClipboardKind kind : kinds) {
    (kind == ClipboardKind::kHtml ? offer.html : offer.text) = true;
  }
  if (render) {
    offer.render = [render = std::move(render)](bool html) {
      return render(html ? ClipboardKind::kHtml : ClipboardKind::kText);
    };
  }
  // Only the newest owner hears of the loss.
  clipboard_lost_ = nullptr;
  if (display_.SetClipboardOffer(std::move(offer))) {
    clipboard_lost_ = std::move(lost);
  } else if (lost) {
    lost();
  }
}

std::vector<ClipboardKind> X11Backend::ClipboardKinds() {
  std::vector<ClipboardKind> kinds;
  if (display_.OwnsClipboard()) return kinds;
  const X11Display::ClipboardTargets offered =
      display_.ClipboardOffered(kClipboardOfferWait);
  if (offered.text) kinds.push_back(ClipboardKind::kText);
  if (offered.html) kinds.push_back(ClipboardKind::kHtml);
  return kinds;
}

std::optional<std::string> X11Backend::ClipboardData(ClipboardKind kind) {
  if (display_.OwnsClipboard()) return std::nullopt;
  if (kind == ClipboardKind::kHtml) {
    return display_.ClipboardHtml(kClipboardDataWait);
  }
  std::optional<std::u16string> text =
      display_.ClipboardText(kClipboardDataWait);
  if (!text) return std::nullopt;
  return Utf16ToUtf8(*text);
}

std::vector<std::string> X11Backend::Volumes() {
  FollowMounts();
  return volumes_;
}

void X11Backend::FollowMounts() {
  if (!mounts_changed_.exchange(false)) return;
  std::vector<std::string> now = ReadBrowsableVolumes();
  if (now == volumes_) return;
  std::vector<std::string> before = std::exchange(volumes_, std::move(now));
  BroadcastVolumeChanges(before, volumes_);
}

bool X11Backend::StartProgram(const std::vector<std::string>& argv) {
  return StartDetachedProgram(argv) > 0;
}

void X11Backend::SetDisplayWindowIcon(HWND hwnd, HICON big, HICON small) {
  const X11WindowId xid = XWindow(hwnd);
  if (!xid) return;
  // Pixels are straight-alpha BGRA words: 0xAARRGGBB, as the property
  // wants them.
  struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
  };
  std::vector<Image> images;
  for (HICON icon : {big, small}) {
    if (!icon || (icon == small && small == big && !images.empty())) continue;
    Image image;
    POINT hotspot{};
    if (IconPixels(icon, &image.width, &image.height, &image.pixels,
                   &hotspot)) {
      images.push_back(std::move(image));
    }
  }
  std::vector<X11IconImage> icons;
  for (const Image& image : images) {
    icons.push_back({image.width, image.height, image.pixels});
  }
  display_.SetIcons(xid, icons);
}

std::unique_ptr<Backend> CreateDisplayBackend(bool headless) {
  if (!headless && X11Display::Available()) {
    try {
      return std::make_unique<X11Backend>();
    } catch (const std::exception&) {
      // No usable display: run headless.
    }
  }
  return std::make_unique<Headless>();
}

}  // namespace qs
