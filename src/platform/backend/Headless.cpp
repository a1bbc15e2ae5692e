/*
 * Simulates a display in memory, with a virtual clock, a queue of scripted events, the last
 * presented pixels of each window, and a clipboard shared with an imagined other program. The
 * scripting calls build events that Push stamps with a time and appends; PollEvent releases the
 * front one when the clock has reached it, while Wait and Run move the clock towards it. The host,
 * when there is one, does the dispatching that Run drives. The mutex guards the clock, the event
 * queue and the pointer.
 */
#include "platform/backend/Headless.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/user/DeviceChange.h"
#include "platform/user/WinUser.h"

namespace qs {

// The task bar takes its height off the bottom edge, and a negative height counts as zero: 1280 by
// 800 with a bar of 30 leaves a work area of 0, 0, 1280, 770.
Headless::Headless(SIZE screen, int taskbar_height)
    : screen_(screen),
      work_area_{0, 0, screen.cx, screen.cy - std::max(taskbar_height, 0)} {
  script_time_ = now_;
}

Headless::~Headless() = default;

uint64_t Headless::Now() {
  std::lock_guard<std::mutex> lock(mu_);
  return now_;
}

uint64_t Headless::ReadTickCount() {
  std::lock_guard<std::mutex> lock(mu_);
  // A read with no advance pending moves the clock, so busy-waits end.
  if (advance_pending_) {
    // The first read after an advance returns the exact time reached and uses up the flag. After
    // Sleep(50) at 1000, successive reads give 1050, 1051, 1052.
    advance_pending_ = false;
  } else {
    ++now_;
  }
  return now_;
}

void Headless::Sleep(uint32_t ms) {
  std::lock_guard<std::mutex> lock(mu_);
  now_ += ms;
  advance_pending_ = true;
}

void Headless::Advance(uint64_t ms) {
  std::lock_guard<std::mutex> lock(mu_);
  now_ += ms;
  advance_pending_ = true;
}

void Headless::CreateDisplayWindow(HWND hwnd, const DisplayWindowInfo& info) {
  windows_[hwnd] = DisplayWindow{info.rect, false, nullptr, std::nullopt};
}

void Headless::DestroyDisplayWindow(HWND hwnd) {
  windows_.erase(hwnd);
  icons_.erase(hwnd);
}

void Headless::ShowDisplayWindow(HWND hwnd, bool show, bool activate) {
  (void)activate;
  auto it = windows_.find(hwnd);
  if (it != windows_.end()) it->second.shown = show;
}

void Headless::MoveDisplayWindow(HWND hwnd, const RECT& rect,
                                 std::shared_ptr<Surface> surface) {
  (void)surface;
  auto it = windows_.find(hwnd);
  if (it != windows_.end()) it->second.rect = rect;
}

// Null `rects` removes the shape, whereas a non-null pointer with a count of 0 stores an empty
// shape, which WriteWindowPng writes as fully transparent.
void Headless::SetDisplayWindowShape(HWND hwnd, const RECT* rects, int count) {
  auto it = windows_.find(hwnd);
  if (it == windows_.end()) return;
  if (rects) {
    it->second.shape.emplace(rects, rects + count);
  } else {
    it->second.shape.reset();
  }
}

void Headless::Present(HWND hwnd, const Surface& surface, const RECT& damage) {
  // Counted before the lookup, so a presentation for an unknown window or with damage outside the
  // surface still adds one.
  ++presents_;
  auto it = windows_.find(hwnd);
  if (it == windows_.end()) return;
  auto& shown = it->second.displayed;
  if (!shown || shown->width != surface.width ||
      shown->height != surface.height) {
    // A new or resized window: the display holds only what was presented.
    auto fresh = Surface::Create(surface.width, surface.height);
    // Keeps the overlap of the old picture: going from 100 by 50 to 80 by 60 carries over 80 by 50
    // pixels. The old surface is left untouched, so a pointer obtained from Displayed() before the
    // resize keeps the old picture, while presentations of unchanged size write into the surface
    // it points to.
    if (shown) {
      int w = std::min(shown->width, surface.width);
      int h = std::min(shown->height, surface.height);
      for (int y = 0; y < h; ++y) std::copy_n(shown->Row(y), w, fresh->Row(y));
    }
    shown = fresh;
  }
  RECT r;
  RECT bounds = surface.Bounds();
  // Clipping to the surface keeps the row copies below inside both buffers, which have equal sizes
  // by now.
  if (!IntersectRect(&r, &damage, &bounds)) return;
  for (int y = r.top; y < r.bottom; ++y) {
    std::copy_n(surface.Row(y) + r.left, r.right - r.left,
                shown->Row(y) + r.left);
  }
}

std::shared_ptr<const Surface> Headless::Displayed(HWND hwnd) const {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.displayed;
}

bool Headless::IsShown(HWND hwnd) const {
  auto it = windows_.find(hwnd);
  return it != windows_.end() && it->second.shown;
}

bool Headless::PollEvent(InputEvent* event) {
  std::lock_guard<std::mutex> lock(mu_);
  // Checking the front is enough, because Push never gives an event an earlier time than the one
  // before it.
  if (events_.empty() || events_.front().time > now_) return false;
  *event = std::move(events_.front());
  events_.pop_front();
  // The pointer moves on delivery, not when the event is scripted, so a queued event overrides a
  // position set by SetPointerPosition in the meantime.
  pointer_ = event->pt;
  return true;
}

// Returns at once and moves the clock instead of blocking. With the clock at 1000 and the next
// event at 1200, a deadline of 1100 gives a timeout at 1100, and a deadline of 1200 gives the
// event at 1200. With an empty queue the deadline is ignored and the clock stays put.
WaitResult Headless::Wait(uint64_t deadline) {
  std::lock_guard<std::mutex> lock(mu_);
  if (events_.empty()) return WaitResult::kIdle;
  uint64_t next = events_.front().time;
  if (next <= now_) return WaitResult::kEvent;
  if (deadline < next) {
    // A deadline already past must not turn the clock back.
    now_ = std::max(now_, deadline);
    advance_pending_ = true;
    return WaitResult::kTimeout;
  }
  now_ = next;
  advance_pending_ = true;
  return WaitResult::kEvent;
}

// Wait never blocks, so there is nothing to wake.
void Headless::Wake() {}

POINT Headless::PointerPosition() {
  std::lock_guard<std::mutex> lock(mu_);
  return pointer_;
}

void Headless::SetPointerPosition(POINT pt) {
  std::lock_guard<std::mutex> lock(mu_);
  pointer_ = pt;
}

// ---------------------------------------------------------------- driving

int Headless::PumpUntilIdle() {
  return host() ? host()->ProcessPendingMessages() : 0;
}

void Headless::Run(uint64_t ms) {
  uint64_t end = Now() + ms;
  for (;;) {
    PumpUntilIdle();
    // Read again after each pump, since handlers may move the clock themselves, for instance
    // through Sleep. Now() leaves the clock alone, unlike ReadTickCount().
    uint64_t now = Now();
    if (now >= end) break;
    // The next moment something can happen: a scripted event or a timer.
    uint64_t next = end;
    {
      // The lock must end before Advance() below, which takes the same non-recursive mutex.
      std::lock_guard<std::mutex> lock(mu_);
      if (!events_.empty())
        next = std::min(next, std::max(events_.front().time, now));
    }
    if (host()) next = std::min(next, std::max(host()->NextTimerDue(), now));
    // Something may still be due after the pump; a step of at least 1 ms keeps the loop from
    // standing still.
    if (next <= now) next = now + 1;
    Advance(next - now);
  }
  PumpUntilIdle();
}

void Headless::Push(InputEvent ev, uint32_t delay) {
  std::lock_guard<std::mutex> lock(mu_);
  // Delays add up along the script unless the clock has overtaken it. At 1000, delays of 50 and 20
  // give 1050 and 1070; if the clock then reaches 2000, a delay of 10 gives 2010.
  script_time_ = std::max(script_time_, now_) + delay;
  ev.time = script_time_;
  // The pointer of a non-mouse event is where the script left it.
  if (ev.kind != InputEvent::Kind::kMouseMove) {
    // The last queued event holds the script's latest position, as `pointer_` lags behind until
    // delivery. A press scripted right after a move therefore lands where the move ends.
    ev.pt = events_.empty() ? pointer_ : events_.back().pt;
  }
  events_.push_back(std::move(ev));
}

void Headless::MouseMove(int x, int y, uint32_t delay) {
  InputEvent ev;
  ev.kind = InputEvent::Kind::kMouseMove;
  ev.pt = POINT{x, y};
  Push(std::move(ev), delay);
}

void Headless::MouseDown(int button, uint32_t delay) {
  InputEvent ev;
  ev.kind = InputEvent::Kind::kButtonDown;
  ev.button = button;
  Push(std::move(ev), delay);
}

void Headless::MouseUp(int button, uint32_t delay) {
  InputEvent ev;
  ev.kind = InputEvent::Kind::kButtonUp;
  ev.button = button;
  Push(std::move(ev), delay);
}

// The delay applies to the move; press and release follow with none, so all three carry the same
// time.
void Headless::Click(int x, int y, int button, uint32_t delay) {
  MouseMove(x, y, delay);
  MouseDown(button);
  MouseUp(button);
}

void Headless::Wheel(int delta, uint32_t delay) {
  InputEvent ev;
  ev.kind = InputEvent::Kind::kWheel;
  ev.wheel = delta;
  Push(std::move(ev), delay);
}

std::u16string Headless::DefaultText(int vk) const {
  BYTE state[256] = {};
  for (int k = 0; k < 256; ++k) state[k] = keys_[k] ? 0x80 : 0;
  WORD c = 0;
  // Any result other than exactly one character means that the key types nothing.
  if (ToAscii(UINT(vk), 0, state, &c, 0) != 1) return {};
  return std::u16string(1, char16_t(c));
}

void Headless::KeyDown(int vk, std::u16string text, uint32_t delay) {
  InputEvent ev;
  ev.kind = InputEvent::Kind::kKeyDown;
  ev.vk = vk;
  // The text is settled when the key is scripted, from the keys held at this point of the script,
  // so Shift has to be scripted before the key it modifies.
  ev.text = text.empty() ? DefaultText(vk) : std::move(text);
  keys_[vk & 0xFF] = 1;
  Push(std::move(ev), delay);
}

void Headless::KeyUp(int vk, uint32_t delay) {
  InputEvent ev;
  ev.kind = InputEvent::Kind::kKeyUp;
  ev.vk = vk;
  keys_[vk & 0xFF] = 0;
  Push(std::move(ev), delay);
}

void Headless::Type(std::u16string_view text, uint32_t delay) {
  // One key per character: a pair of surrogates is typed as one.
  for (size_t i = 0; i < text.size(); ++i) {
    // A high surrogate takes the next unit along, so "a" followed by D83D DE00 makes two key
    // presses. One at the very end of the text is typed alone.
    size_t n =
        text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() ? 2 : 1;
    KeyDown(VK_PACKET, std::u16string(text.substr(i, n)), delay);
    KeyUp(VK_PACKET);
    i += n - 1;
    delay = 0;
  }
}

void Headless::FocusOtherProgram(uint32_t delay) {
  InputEvent ev;
  ev.kind = InputEvent::Kind::kFocusLost;
  Push(std::move(ev), delay);
}

void Headless::FocusWindow(HWND hwnd, uint32_t delay) {
  InputEvent ev;
  ev.kind = InputEvent::Kind::kFocusGained;
  ev.window = hwnd;
  Push(std::move(ev), delay);
}

size_t Headless::PendingEvents() {
  std::lock_guard<std::mutex> lock(mu_);
  return events_.size();
}

// ---------------------------------------------------------------- output

std::shared_ptr<Surface> Headless::ComposeScreen() {
  return host() ? host()->ComposeScreen() : nullptr;
}

bool Headless::WritePng(const Surface& surface, const std::string& path,
                        const std::vector<RECT>* shape) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    if (png) png_destroy_write_struct(&png, nullptr);
    std::fclose(f);
    return false;
  }
  const size_t channels = shape ? 4 : 3;
  std::vector<uint8_t> row(size_t(surface.width) * channels);
  // libpng reports errors by jumping back here. `row` is built before this point so that its
  // destructor runs on the return, and `png` and `info` are not changed after it, so their values
  // still hold.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(
      png, info, png_uint_32(surface.width), png_uint_32(surface.height), 8,
      shape ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
      PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < surface.height; ++y) {
    const uint32_t* src = surface.Row(y);
    for (int x = 0; x < surface.width; ++x) {
      uint8_t* px = &row[size_t(x) * channels];
      // Pixels hold red, green and blue from bit 16 down: 0x336699 is written as 33, 66, 99.
      px[0] = uint8_t(src[x] >> 16);
      px[1] = uint8_t(src[x] >> 8);
      px[2] = uint8_t(src[x]);
      if (!shape) continue;
      const POINT pt{x, y};
      const bool inside =
          std::any_of(shape->begin(), shape->end(),
                      [&](const RECT& r) { return PtInRect(&r, pt); });
      // Outside the shape the display shows what lies beneath.
      if (!inside) px[0] = px[1] = px[2] = 0;
      px[3] = inside ? 0xFF : 0;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Closing flushes the buffered bytes, so a late write error, such as a full disk, shows up here.
  return std::fclose(f) == 0;
}

bool Headless::WriteWindowPng(HWND hwnd, const std::string& path) {
  auto s = host() ? host()->WindowSurface(hwnd) : nullptr;
  if (!s) return false;
  auto it = windows_.find(hwnd);
  const bool shaped = it != windows_.end() && it->second.shape;
  return WritePng(*s, path, shaped ? &*it->second.shape : nullptr);
}

// ---- services

void Headless::TakeClipboard(std::vector<ClipboardKind> kinds,
                             ClipboardRender render,
                             std::function<void()> lost) {
  // A new offer replaces the program's earlier one without calling that offer's `lost`.
  own_clipboard_ = true;
  offered_ = std::move(kinds);
  render_ = std::move(render);
  lost_ = std::move(lost);
  others_clipboard_.clear();
}

std::vector<ClipboardKind> Headless::ClipboardKinds() {
  std::vector<ClipboardKind> kinds;
  if (own_clipboard_) return kinds;
  for (const auto& [kind, data] : others_clipboard_) kinds.push_back(kind);
  return kinds;
}

std::optional<std::string> Headless::ClipboardData(ClipboardKind kind) {
  if (own_clipboard_) return std::nullopt;
  auto it = others_clipboard_.find(kind);
  if (it == others_clipboard_.end()) return std::nullopt;
  return it->second;
}

void Headless::OtherProgramCopies(std::map<ClipboardKind, std::string> data) {
  others_clipboard_ = std::move(data);
  // Ownership and the old offer are cleared before `lost` runs from a local copy, so the callback
  // can call TakeClipboard again without its new offer being wiped.
  const bool owned = std::exchange(own_clipboard_, false);
  offered_.clear();
  render_ = nullptr;
  std::function<void()> lost = std::move(lost_);
  lost_ = nullptr;
  if (owned && lost) lost();
}

std::optional<std::string> Headless::OtherProgramPastes(ClipboardKind kind) {
  if (!own_clipboard_) return ClipboardData(kind);
  if (!render_ ||
      std::find(offered_.begin(), offered_.end(), kind) == offered_.end()) {
    return std::nullopt;
  }
  // Data is rendered at each paste, not when the offer is made.
  return render_(kind);
}

std::vector<std::string> Headless::Volumes() { return volumes_; }

void Headless::SetVolumes(std::vector<std::string> volumes) {
  // The new list is in place before the broadcast, so a handler that calls Volumes() sees the new
  // state.
  std::vector<std::string> before = std::exchange(volumes_, std::move(volumes));
  BroadcastVolumeChanges(before, volumes_);
}

bool Headless::StartProgram(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return false;
  started_.push_back(argv);
  return true;
}

void Headless::SetDisplayWindowIcon(HWND hwnd, HICON big, HICON small) {
  icons_[hwnd] = {big, small};
}

std::pair<HICON, HICON> Headless::DisplayedIcons(HWND hwnd) const {
  auto it = icons_.find(hwnd);
  return it == icons_.end() ? std::pair<HICON, HICON>{} : it->second;
}

}  // namespace qs
