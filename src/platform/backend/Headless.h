// The headless display: a virtual screen with a task bar, a virtual clock
// that only the program moves, scripted input at screen coordinates, and the
// pixels of every top-level window readable and writable as PNG. Tests and
// image output run the same window system as the X11 display.
//
// Time: the clock moves when the program calls Advance() or Run(), when
// Sleep(n) is called (by n), when a modal loop waits for scripted input that
// lies ahead (to that event's time), and by 1 ms on each tick-count read made
// while no advance is pending, so that a busy-wait on GetTickCount ends.
//
// Input: every scripted event has a time (the time of the previous scripted
// event, or now, plus its delay). An event is delivered once the clock has
// reached it. A modal loop (move and size, scroll-bar tracking, menus, drag
// and drop) takes the script's events as it runs; when the script is used
// up, the loop ends as if the pointer had been let go.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/user/Backend.h"

namespace qs {

class Headless : public Backend {
 public:
  explicit Headless(SIZE screen = SIZE{1280, 800}, int taskbar_height = 30);
  ~Headless() override;

  // ---- Backend
  uint64_t Now() override;
  uint64_t ReadTickCount() override;
  void Sleep(uint32_t ms) override;
  SIZE ScreenSize() override { return screen_; }
  RECT WorkArea() override { return work_area_; }
  void CreateDisplayWindow(HWND hwnd, const DisplayWindowInfo& info) override;
  void DestroyDisplayWindow(HWND hwnd) override;
  void ShowDisplayWindow(HWND hwnd, bool show, bool activate) override;
  void MoveDisplayWindow(HWND hwnd, const RECT& rect,
                         std::shared_ptr<Surface> surface) override;
  void Present(HWND hwnd, const Surface& surface, const RECT& damage) override;
  void SetDisplayWindowShape(HWND hwnd, const RECT* rects, int count) override;
  bool PollEvent(InputEvent* event) override;
  WaitResult Wait(uint64_t deadline) override;
  void Wake() override;
  POINT PointerPosition() override;
  void SetPointerPosition(POINT pt) override;
  bool IsVirtual() const override { return true; }
  void TakeClipboard(std::vector<ClipboardKind> kinds, ClipboardRender render,
                     std::function<void()> lost) override;
  std::vector<ClipboardKind> ClipboardKinds() override;
  std::optional<std::string> ClipboardData(ClipboardKind kind) override;
  std::vector<std::string> Volumes() override;
  bool StartProgram(const std::vector<std::string>& argv) override;
  void SetDisplayWindowIcon(HWND hwnd, HICON big, HICON small) override;

  // ---- clock
  // Moves the clock forward (nothing is dispatched).
  void Advance(uint64_t ms);
  // Moves the clock forward by `ms` in steps to every scripted event and
  // timer due on the way, dispatching everything at each step.
  void Run(uint64_t ms);
  // Dispatches everything due now on the calling thread (sent and posted
  // messages, scripted input that is due, paints, expired timers).
  int PumpUntilIdle();

  // ---- scripted input (screen coordinates)
  void MouseMove(int x, int y, uint32_t delay = 0);
  void MouseDown(int button = 0, uint32_t delay = 0);
  void MouseUp(int button = 0, uint32_t delay = 0);
  // Move, press and release at one point.
  void Click(int x, int y, int button = 0, uint32_t delay = 0);
  void Wheel(int delta, uint32_t delay = 0);
  // A key; `text` is what it types (when empty, what ToAscii gives for the
  // key with the scripted Shift and Ctrl state).
  void KeyDown(int vk, std::u16string text = {}, uint32_t delay = 0);
  void KeyUp(int vk, uint32_t delay = 0);
  // Types text as key events that carry their characters.
  void Type(std::u16string_view text, uint32_t delay = 0);
  // Another program takes the keyboard focus (the user clicked it).
  void FocusOtherProgram(uint32_t delay = 0);
  // The display gives the keyboard focus to our top-level window `hwnd`
  // (the user comes back, or picks another of our windows).
  void FocusWindow(HWND hwnd, uint32_t delay = 0);
  size_t PendingEvents();

  // ---- the world outside the program
  // Another program copies `data` (the program loses the clipboard).
  void OtherProgramCopies(std::map<ClipboardKind, std::string> data);
  // What another program pastes of `kind`: the program's rendering while it
  // owns the clipboard, else the data another program copied.
  std::optional<std::string> OtherProgramPastes(ClipboardKind kind);
  // The mounted volumes become `volumes` (mount points); the change is
  // broadcast to the program's top-level windows at once.
  void SetVolumes(std::vector<std::string> volumes);
  // The task bar or a dock moves: the work area becomes `area`.
  void SetWorkArea(const RECT& area) {
    std::lock_guard lock(mu_);
    work_area_ = area;
  }
  // The programs started so far (nothing is run).
  const std::vector<std::vector<std::string>>& StartedPrograms() const {
    return started_;
  }
  // The icons the display shows for a top-level window.
  std::pair<HICON, HICON> DisplayedIcons(HWND hwnd) const;

  // ---- output
  // Presentations so far.
  int presents() const { return presents_; }
  bool IsShown(HWND hwnd) const;
  // What the display shows of a top-level window: its pixels as of the last
  // presentation (null before the first). Drawing reaches it only when the
  // window system presents (after dispatch, at ReleaseDC of a window DC, at
  // GdiFlush and at the next message retrieval).
  std::shared_ptr<const Surface> Displayed(HWND hwnd) const;
  // The composed screen (every visible top-level window over the desktop).
  std::shared_ptr<Surface> ComposeScreen();
  // With a shape (rectangles in surface coordinates) the PNG has an alpha
  // channel, transparent outside the shape.
  static bool WritePng(const Surface& surface, const std::string& path,
                       const std::vector<RECT>* shape = nullptr);
  // A shaped window (one with a window region) is written as the display
  // shows it: transparent outside its region.
  bool WriteWindowPng(HWND hwnd, const std::string& path);

 private:
  void Push(InputEvent ev, uint32_t delay);
  std::u16string DefaultText(int vk) const;

  std::mutex mu_;
  SIZE screen_;
  RECT work_area_;
  uint64_t now_ = 1000;
  bool advance_pending_ = false;
  uint64_t script_time_ = 0;
  POINT pointer_{640, 400};
  std::deque<InputEvent> events_;
  BYTE keys_[256] = {};
  struct DisplayWindow {
    RECT rect;
    bool shown = false;
    std::shared_ptr<Surface> displayed;
    std::optional<std::vector<RECT>> shape;  // window coordinates
  };
  std::map<HWND, DisplayWindow> windows_;
  int presents_ = 0;
  // The clipboard: the program's offer while it owns it, else another
  // program's data.
  bool own_clipboard_ = false;
  std::vector<ClipboardKind> offered_;
  ClipboardRender render_;
  std::function<void()> lost_;
  std::map<ClipboardKind, std::string> others_clipboard_;
  std::vector<std::string> volumes_;
  std::vector<std::vector<std::string>> started_;
  std::map<HWND, std::pair<HICON, HICON>> icons_;
};

}  // namespace qs
