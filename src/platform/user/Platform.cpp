/*
 * Builds and tears down the window system's per-run state and implements the shared low-level
 * calls: regions, window handles, thread queues, rectangles, atoms, system metrics and parameters.
 * Constructing a Platform makes it current and creates the desktop window, and destroying it
 * removes the windows first and then restores the previous Platform. The tables live in one
 * WindowSystem, whose mutex guards the handle table, queues, atoms and registered messages here.
 * Each thread gets its queue on first use, and a thread-local watcher retires that queue when the
 * thread ends. The metric and version calls answer mostly with fixed values, with the screen and
 * work area coming from the backend.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/core/CodePage.h"
#include "platform/core/Module.h"
#include "platform/user/PlatformInternal.h"

namespace qs {

// Top of a stack linked through previous_: a new Platform puts itself here and its destructor puts
// the former one back. Platforms that overlap must therefore end in the reverse order of their
// making.
Platform* Platform::current_ = nullptr;

// ---------------------------------------------------------------- Rgn

Rgn::Rgn(const RECT& rc) {
  // Set() begins by finalising r_, so the region has to be a valid one before the call.
  pixman_region32_init(&r_);
  Set(rc);
}

// An empty region gives an all-zero rectangle, whatever extents pixman keeps for it. The
// const_cast here and in the other queries only satisfies the pixman signatures; the region is not
// changed.
RECT Rgn::Box() const {
  const pixman_box32_t* b =
      pixman_region32_extents(const_cast<pixman_region32_t*>(&r_));
  if (Empty()) return RECT{};
  return RECT{b->x1, b->y1, b->x2, b->y2};
}

// Replaces the whole region. A rectangle with no width or height, or with swapped edges, leaves an
// empty but valid region.
void Rgn::Set(const RECT& rc) {
  pixman_region32_fini(&r_);
  if (rc.right > rc.left && rc.bottom > rc.top) {
    pixman_region32_init_rect(&r_, rc.left, rc.top, rc.right - rc.left,
                              rc.bottom - rc.top);
  } else {
    pixman_region32_init(&r_);
  }
}

void Rgn::Union(const RECT& rc) {
  // pixman takes width and height as unsigned, so a negative extent would become a huge one. An
  // empty rectangle adds nothing.
  if (rc.right > rc.left && rc.bottom > rc.top) {
    pixman_region32_union_rect(&r_, &r_, rc.left, rc.top, rc.right - rc.left,
                               rc.bottom - rc.top);
  }
}

void Rgn::Intersect(const RECT& rc) {
  // The temporary region normalises rc: an empty or inverted rectangle becomes an empty region, so
  // the intersection is empty too.
  Rgn o(rc);
  Intersect(o);
}

void Rgn::Subtract(const RECT& rc) {
  // As in Intersect, an empty rc turns into an empty region, which takes nothing away.
  Rgn o(rc);
  Subtract(o);
}

bool Rgn::Contains(POINT pt) const {
  // The last argument could receive the box that holds the point; null says it is not wanted.
  return pixman_region32_contains_point(const_cast<pixman_region32_t*>(&r_),
                                        pt.x, pt.y, nullptr);
}

// True for partial as well as full overlap, since only PIXMAN_REGION_OUT counts as a miss. An
// empty rectangle overlaps nothing.
bool Rgn::Intersects(const RECT& rc) const {
  if (rc.right <= rc.left || rc.bottom <= rc.top) return false;
  pixman_box32_t b{rc.left, rc.top, rc.right, rc.bottom};
  return pixman_region32_contains_rectangle(const_cast<pixman_region32_t*>(&r_),
                                            &b) != PIXMAN_REGION_OUT;
}

// Classifies by the number of rectangles pixman needs: none is NULLREGION, one is SIMPLEREGION,
// and two or more, such as an L shape, is COMPLEXREGION.
int Rgn::Kind() const {
  int n = pixman_region32_n_rects(const_cast<pixman_region32_t*>(&r_));
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// ---------------------------------------------------------------- Platform

namespace {

// Per thread: the Platforms that gave this thread a queue, told when the
// thread ends so that nobody waits for it any more.
class ThreadExitWatch {
 public:
  void Watch(const std::shared_ptr<ThreadExitLink>& link) {
    // Links of destroyed Platforms are dropped here, so a thread that meets many Platforms in turn
    // does not gather dead entries.
    std::erase_if(links_, [](const auto& l) { return l.expired(); });
    links_.push_back(link);
  }
  ~ThreadExitWatch() {
    for (const auto& weak : links_) {
      // The strong reference keeps the link and its mutex alive through this step even if the
      // Platform lets go of its own.
      auto link = weak.lock();
      if (!link) continue;
      // Held across EndThreadQueue. The Platform destructor takes the same mutex to clear
      // `platform`, so it cannot go on to free the tables while a thread is still leaving. The
      // lock order is link->mu first, then WindowSystem::mu.
      std::lock_guard<std::mutex> lock(link->mu);
      if (link->platform) link->platform->EndThreadQueue();
    }
  }

 private:
  std::vector<std::weak_ptr<ThreadExitLink>> links_;
};

// Destroyed on the ending thread itself, which matters because EndThreadQueue finds the queue by
// the calling thread's id.
thread_local ThreadExitWatch t_exit_watch;

// The desktop draws nothing of its own here. WM_ERASEBKGND is reported as done, and WM_PAINT runs
// an empty BeginPaint/EndPaint pair, which validates the update area so that the paint is not
// asked for again.
LRESULT DesktopProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ERASEBKGND || msg == WM_PAINT) {
    PAINTSTRUCT ps;
    if (msg == WM_PAINT) {
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
    }
    return 1;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

Platform::Platform(std::unique_ptr<Backend> backend)
    : ws_(std::make_unique<WindowSystem>(*this)),
      backend_(std::move(backend)),
      program_instance_(qs::ProgramInstance()),
      system_instance_(LayerInstance()) {
  // The window system's entry points that callers look up by name.
  RegisterProcAddress("GetScrollBarInfo",
                      reinterpret_cast<FARPROC>(&GetScrollBarInfo));
  RegisterProcAddress("TrackMouseEvent",
                      reinterpret_cast<FARPROC>(&TrackMouseEvent));
  // Shared by all Platforms of the process and starting at 1, so the member's initial 0 is never a
  // real serial.
  static std::atomic<uint64_t> next_serial{1};
  serial_ = next_serial.fetch_add(1);
  WindowSystem& ws = *ws_;
  // Must exist before the first CurrentQueue() call below, which hands this link to the thread's
  // exit watcher.
  ws.threads.exit_link = std::make_shared<ThreadExitLink>();
  ws.threads.exit_link->platform = this;
  // Made current before the desktop and the dialog class are set up, because the calls used for
  // that work on the current Platform.
  previous_ = current_;
  current_ = this;
  gdi_scope_.emplace(gdi_);
  backend_->SetHost(&ws);

  // The desktop: parent of every top-level window, covering the screen.
  auto cls = std::make_shared<WndClass>();
  cls->name = u"#32769";
  cls->proc = ProcRef{&DesktopProc, true};
  cls->instance = system_instance_;
  cls->background = GetSysColorBrush(COLOR_BACKGROUND);
  // Classes are keyed by their folded name, so an ASCII difference in case still finds the same
  // class.
  ws.registry.classes[user_internal::Fold(cls->name)] = cls;
  auto desk = std::make_unique<Window>();
  desk->cls = cls;
  // The desktop belongs to the thread that constructs the Platform, and that thread's queue is
  // marked as a UI thread.
  desk->queue = ws.CurrentQueue();
  desk->queue->ui_thread = true;
  desk->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  SIZE s = backend_->ScreenSize();
  // The client area equals the window rectangle and starts at 0,0, so the desktop adds nothing
  // when ClientOrigin sums up the parent chain.
  desk->rect = desk->client = RECT{0, 0, s.cx, s.cy};
  desk->instance = system_instance_;
  desk->proc = cls->proc;
  desk->created = true;
  ws.desktop_window = desk.get();
  Window* raw = desk.release();  // the table owns it from here
  raw->hwnd = ws.NewHandle(raw);
  ws.input.cursor = backend_->PointerPosition();
  user_internal::RegisterDialogClass();

  gdi_.create_screen_dc = [] { return GetDC(nullptr); };
  gdi_.on_flush = [] { user_internal::PresentAll(); };
  user_internal::InitMenus(ws);
}

Platform::~Platform() {
  WindowSystem& ws = *ws_;
  // Windows go first (their destruction may still send messages), top-level
  // windows in z-order, while the tables and the Gdi still exist.
  Window* desktop = ws.desktop_window;
  // Takes the front child until none is left. The list is read afresh on each turn because
  // destroying one window can run code that removes or reorders others.
  while (!desktop->children.empty()) {
    Window* w = desktop->children.front();
    user_internal::DestroyWindowImpl(w);
    // Guarantees progress: without the forced unlink, a window that survives DestroyWindowImpl
    // would stay at the front and the loop would never end. The pointer is only compared, since
    // the window may already be gone.
    if (!desktop->children.empty() && desktop->children.front() == w) {
      // A window that refused to go is unlinked by force.
      desktop->children.erase(desktop->children.begin());
    }
  }
  ws.dcs.window_dcs.clear();
  ws.dcs.dc_info.clear();
  ws.dcs.free_dcs.clear();
  {
    // Threads that end from now on have nothing to tell.
    std::lock_guard<std::mutex> lock(ws.threads.exit_link->mu);
    ws.threads.exit_link->platform = nullptr;
  }
  // Frees the windows still in the table, among them the desktop, which the loop above used as its
  // list head and never destroyed.
  ws.windows.Clear();
  // The backend is told to forget the host while both still exist.
  backend_->SetHost(nullptr);
  gdi_.create_screen_dc = nullptr;
  gdi_.on_flush = nullptr;
  // Ended explicitly after the windows and DCs are gone, and before the previous Platform becomes
  // current again.
  gdi_scope_.reset();
  current_ = previous_;
}

std::shared_ptr<Surface> Platform::WindowSurface(HWND hwnd) {
  return ws_->WindowSurface(hwnd);
}

int Platform::ProcessPendingMessages() { return ws_->ProcessPendingMessages(); }

bool Platform::WaitForInput(uint64_t deadline) {
  return user_internal::WaitForInput(deadline);
}

int Platform::beeps() const { return ws_->beeps; }

void Platform::EndThreadQueue() { ws_->EndThreadQueue(); }

void Platform::WaitForIncomingSend() {
  ThreadQueue* q = ws_->CurrentQueue();
  std::unique_lock<std::mutex> lock(ws_->mu);
  // The condition is tested under mu before the first sleep, so a send that is already queued
  // returns at once. There is no timeout.
  q->cv.wait(lock, [&] { return !q->sent_in.empty(); });
}

bool Platform::HasScreenOverlay() const {
  return !ws_->dcs.overlay_mask.Empty();
}

size_t Platform::WindowRecordSize() { return sizeof(Window); }

size_t Platform::DialogStateCount() const { return ws_->dialogs.size(); }

// ---------------------------------------------------------------- WindowSystem

WindowSystem::WindowSystem(Platform& owner) : platform(owner) {}

WindowSystem::~WindowSystem() = default;

std::shared_ptr<Surface> WindowSystem::WindowSurface(HWND hwnd) {
  Window* w = Get(hwnd);
  // A stale handle, a child window and the desktop itself all give null.
  if (!w || !user_internal::IsTopLevel(w)) return nullptr;
  user_internal::EnsureSurface(w);
  return w->surface;
}

// Returns a snapshot: the screen DC's pixels are copied row by row into a new surface before the
// DC is released, so later drawing does not alter the result.
std::shared_ptr<Surface> WindowSystem::ComposeScreen() {
  HDC dc = GetDC(nullptr);
  auto s = gdi().DcSurface(dc);
  std::shared_ptr<Surface> copy = Surface::Create(s->width, s->height);
  for (int y = 0; y < s->height; ++y)
    std::copy_n(s->Row(y), s->width, copy->Row(y));
  ReleaseDC(nullptr, dc);
  return copy;
}

void WindowSystem::WindowIcons(HWND hwnd, HICON* big, HICON* small) {
  const Window* w = Get(hwnd);
  *big = w ? w->icon_big : nullptr;
  *small = w ? w->icon_small : nullptr;
}

// Slot 0 is filled at once and never handed out, so index 0 can mean "no window"; Remove rejects
// it and AnyOfQueue starts at 1.
WindowTable::WindowTable() : windows_(1), generations_(1) {}

// Takes ownership of w and packs a handle from the slot's generation and its index. Freed slots
// are reused last in, first out. A new slot 5 gets generation 1; Remove makes that 2 and the next
// Add makes it 3, so the old handle does not match the new window.
HWND WindowTable::Add(Window* w) {
  uint32_t index;
  if (!free_indices_.empty()) {
    index = free_indices_.back();
    free_indices_.pop_back();
  } else {
    index = uint32_t(windows_.size());
    windows_.emplace_back();
    generations_.push_back(0);
  }
  uint32_t gen = (generations_[index] + 1) & kGenerationMask;
  // The generation wraps within its mask and skips 0, so the upper part of a handle is never zero.
  if (gen == 0) gen = 1;
  generations_[index] = gen;
  windows_[index].reset(w);
  return reinterpret_cast<HWND>(uintptr_t(gen) << kIndexBits | index);
}

// Hands the window back instead of deleting it, so the caller decides when its destructor runs. An
// index of 0 or one past the table gives null.
std::unique_ptr<Window> WindowTable::Remove(HWND hwnd) {
  uint32_t index = uint32_t(reinterpret_cast<uintptr_t>(hwnd) & kIndexMask);
  if (index == 0 || index >= windows_.size()) return nullptr;
  std::unique_ptr<Window> dead = std::move(windows_[index]);
  // The generation changes now, so the old handle is stale at once.
  generations_[index] = (generations_[index] + 1) & kGenerationMask;
  if (generations_[index] == 0) generations_[index] = 1;
  free_indices_.push_back(index);
  return dead;
}

// Walks the whole table. EndThreadQueue calls it with mu held, so it must not lock mu itself.
bool WindowTable::AnyOfQueue(const ThreadQueue* q) const {
  for (size_t i = 1; i < windows_.size(); ++i) {
    if (windows_[i] && windows_[i]->queue == q) return true;
  }
  return false;
}

void WindowTable::Clear() {
  for (auto& w : windows_) w.reset();
}

// The table owns w from here on. mu is a plain, non-recursive mutex, so the caller must not hold
// it.
HWND WindowSystem::NewHandle(Window* w) {
  std::lock_guard<std::mutex> lock(mu);
  return windows.Add(w);
}

void WindowSystem::FreeHandle(HWND hwnd) {
  // Declared outside the locked block so that the window is destroyed after mu is released; a
  // destructor that needs mu would otherwise deadlock.
  std::unique_ptr<Window> dead;
  {
    std::lock_guard<std::mutex> lock(mu);
    dead = windows.Remove(hwnd);
  }
}

// Finds the calling thread's queue or makes it on first use, so it never returns null. The map
// holds the queue by pointer, so the returned address stays the same when other threads are added.
ThreadQueue* WindowSystem::CurrentQueue() {
  std::thread::id id = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(mu);
  auto it = threads.queues.find(id);
  if (it != threads.queues.end()) return it->second.get();
  auto q = std::make_unique<ThreadQueue>();
  q->std_id = id;
  // The kernel's thread id, kept beside the std::thread id because QueueOf looks queues up by this
  // number.
  q->thread_id = DWORD(syscall(SYS_gettid));
  ThreadQueue* raw = q.get();
  raw->wait_hook = user_internal::MakeQueueWaitHook(raw);
  SetThreadWaitHook(raw->wait_hook);
  threads.queues.emplace(id, std::move(q));
  // Only the call that creates the queue registers the watcher, so a thread that never needed a
  // queue has nothing to report at its end.
  t_exit_watch.Watch(threads.exit_link);
  return raw;
}

// Must run on the ending thread. It takes the queue out of the map, releases waiting senders, and
// drops posted messages and timers. A second call finds no queue and does nothing.
void WindowSystem::EndThreadQueue() {
  std::lock_guard<std::mutex> lock(mu);
  auto it = threads.queues.find(std::this_thread::get_id());
  if (it == threads.queues.end()) return;
  std::unique_ptr<ThreadQueue> q = std::move(it->second);
  threads.queues.erase(it);
  q->ended = true;
  // Senders waiting for this thread get 0 now instead of never.
  for (SentMessage* sm : q->sent_in) {
    sm->result = 0;
    sm->done = true;
    // Result and done flag are written before the wake-up and under mu, so a woken sender sees a
    // finished message.
    sm->sender->cv.notify_all();
  }
  q->sent_in.clear();
  q->posted.clear();
  q->timers.clear();
  // Windows of the thread that were not destroyed keep pointing at the
  // queue, and hook handles at its hooks.
  const bool referred = std::any_of(q->hooks.begin(), q->hooks.end(),
                                    [](const auto& v) { return !v.empty(); }) ||
                        windows.AnyOfQueue(q.get());
  // Something still points at this queue, so it is parked, not freed. With no hooks and no windows
  // left, it is destroyed on return.
  if (referred) threads.ended_queues.push_back(std::move(q));
}

// The map is keyed by std::thread::id, so this searches by the kernel id. A thread that has ended
// is no longer in the map and gives null.
ThreadQueue* WindowSystem::QueueOf(DWORD thread_id) {
  std::lock_guard<std::mutex> lock(mu);
  for (auto& [id, q] : threads.queues) {
    if (q->thread_id == thread_id) return q.get();
  }
  return nullptr;
}

// ---------------------------------------------------------------- helpers

namespace user_internal {

// Upper-cases a to z only and leaves all other characters as they are, so the result does not
// depend on the locale. Class, atom and message tables use it for their keys.
std::u16string Fold(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) {
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  }
  return out;
}

// Win32 passes small integers in place of name pointers, and values below 0x10000 are taken as
// such. Null passes this test too, so callers check for it first.
bool IsIntAtom(const void* p) {
  return reinterpret_cast<uintptr_t>(p) < 0x10000;
}

// Turns an integer atom into its "#" spelling, so a pointer value of 100 becomes "#100". Null
// gives an empty name.
std::u16string NameFromW(LPCWSTR s) {
  if (!s) return {};
  if (IsIntAtom(s)) {
    std::string n = std::to_string(reinterpret_cast<uintptr_t>(s));
    std::u16string out(1, u'#');
    out.append(n.begin(), n.end());
    return out;
  }
  return std::u16string(s);
}

std::u16string NameFromA(LPCSTR s) {
  if (!s) return {};
  if (IsIntAtom(s)) return NameFromW(reinterpret_cast<LPCWSTR>(s));
  return Utf8ToUtf16(s);
}

bool IsTopLevel(const Window* w) {
  // The first test covers a window without a parent, such as the desktop, which is not top-level
  // itself.
  return w->parent && w->parent == P().desktop();
}

Window* TopLevelOf(Window* w) {
  while (w && w->parent && w->parent != P().desktop()) w = w->parent;
  // Null stays null, and a window without a parent is returned as it is.
  return w;
}

// Client rectangles are stored relative to the parent's client area, so the screen position is the
// sum up the chain. A child at 10 inside a top-level client at 104 starts at 114.
POINT ClientOrigin(const Window* w) {
  POINT p{w->client.left, w->client.top};
  for (const Window* a = w->parent; a; a = a->parent) {
    p.x += a->client.left;
    p.y += a->client.top;
  }
  return p;
}

RECT WindowRectScreen(const Window* w) {
  RECT r = w->rect;
  if (w->parent) {
    // The window rectangle, frame included, is also relative to the parent's client area, so the
    // parent's origin is added and not the window's own.
    POINT o = ClientOrigin(w->parent);
    OffsetRect(&r, o.x, o.y);
  }
  return r;
}

RECT ClientRectScreen(const Window* w) {
  RECT r = w->client;
  if (w->parent) {
    POINT o = ClientOrigin(w->parent);
    OffsetRect(&r, o.x, o.y);
  }
  return r;
}

// One hidden ancestor hides the window even if its own WS_VISIBLE is set. A null window counts as
// visible.
bool IsVisibleChain(const Window* w) {
  for (; w; w = w->parent) {
    if (!(w->style & WS_VISIBLE)) return false;
  }
  return true;
}

// A window counts as a descendant of itself.
bool IsDescendant(const Window* ancestor, const Window* w) {
  for (; w; w = w->parent) {
    if (w == ancestor) return true;
  }
  return false;
}

}  // namespace user_internal

using namespace user_internal;

// ---------------------------------------------------------------- rectangles

BOOL SetRect(RECT* r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = RECT{left, top, right, bottom};
  return TRUE;
}
BOOL SetRectEmpty(RECT* r) {
  if (!r) return FALSE;
  *r = RECT{};
  return TRUE;
}
BOOL CopyRect(RECT* dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}
// Negative amounts shrink the rectangle and may turn its edges around; nothing is normalised here.
BOOL InflateRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->top -= dy;
  r->right += dx;
  r->bottom += dy;
  return TRUE;
}
BOOL OffsetRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
BOOL IsRectEmpty(const RECT* r) {
  // Null counts as empty, as do inverted edges.
  return !r || r->right <= r->left || r->bottom <= r->top;
}
BOOL PtInRect(const RECT* r, POINT pt) {
  // Left and top are inside, right and bottom are not: a rectangle from 0 to 10 holds 9 but not
  // 10. Neighbours that share an edge never both claim a point.
  return r && pt.x >= r->left && pt.x < r->right && pt.y >= r->top &&
         pt.y < r->bottom;
}
BOOL EqualRect(const RECT* a, const RECT* b) { return a && b && *a == *b; }
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // Built in a local first, so dst may be the same rectangle as a or b. Rectangles that only touch
  // give an empty result.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top),
         std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *dst = RECT{};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // An empty operand is left out altogether, so its stray coordinates do not stretch the result.
  if (IsRectEmpty(a)) {
    *dst = IsRectEmpty(b) ? RECT{} : *b;
  } else if (IsRectEmpty(b)) {
    *dst = *a;
  } else {
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(dst);
}
// The result must be a single rectangle, so a is cut only where b covers a full side of it. From
// {0,0,100,50}, removing {0,0,100,20} leaves {0,20,100,50}. A corner, a hole or a strip through
// the middle leaves a unchanged, and full cover returns FALSE.
BOOL SubtractRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  RECT r = *a;
  RECT i;
  if (IntersectRect(&i, a, b)) {
    if (i.left == r.left && i.right == r.right) {
      if (i.top == r.top)
        r.top = i.bottom;
      else if (i.bottom == r.bottom)
        r.bottom = i.top;
    } else if (i.top == r.top && i.bottom == r.bottom) {
      if (i.left == r.left)
        r.left = i.right;
      else if (i.right == r.right)
        r.right = i.left;
    }
  }
  *dst = r;
  return !IsRectEmpty(dst);
}

// ---------------------------------------------------------------- atoms

namespace {

// Finds a name's atom and, with `add`, creates it or raises its count. "#123" is the integer atom
// 123 and touches no table. "#0", "#12x" and "#49152" fall outside the integer range or form and
// are treated as ordinary strings.
ATOM AddAtom(const std::u16string& name, bool add) {
  if (name.empty()) return 0;
  if (name[0] == u'#') {
    uint32_t v = 0;
    for (size_t i = 1; i < name.size(); ++i) {
      if (name[i] < u'0' || name[i] > u'9') {
        v = 0x10000;
        break;
      }
      v = v * 10 + (name[i] - u'0');
      // Stopping as soon as the value leaves the integer range also keeps a long row of digits
      // from overflowing v.
      if (v >= 0xC000) break;
    }
    if (v > 0 && v < 0xC000) return ATOM(v);
  }
  WindowSystem& p = P();
  std::lock_guard<std::mutex> lock(p.mu);
  std::u16string key = Fold(name);
  auto it = p.registry.atoms.find(key);
  if (it != p.registry.atoms.end()) {
    if (add) ++p.registry.atom_names[it->second].second;
    return it->second;
  }
  // Atoms are 16 bits wide, so the counter stops at 0xFFFF instead of wrapping round to low
  // values.
  if (!add || p.registry.next_atom == 0xFFFF) return 0;
  ATOM a = p.registry.next_atom++;
  p.registry.atoms[key] = a;
  // The lookup key is folded, but the first caller's spelling is what GlobalGetAtomNameW reports.
  p.registry.atom_names[a] = {name, 1};
  return a;
}

}  // namespace

ATOM GlobalAddAtomW(LPCWSTR name) {
  if (!name) return 0;
  if (IsIntAtom(name)) return ATOM(reinterpret_cast<uintptr_t>(name));
  return AddAtom(name, true);
}
ATOM GlobalAddAtomA(LPCSTR name) {
  if (!name) return 0;
  if (IsIntAtom(name)) return ATOM(reinterpret_cast<uintptr_t>(name));
  return AddAtom(Utf8ToUtf16(name), true);
}
ATOM GlobalFindAtomW(LPCWSTR name) {
  if (!name) return 0;
  if (IsIntAtom(name)) return ATOM(reinterpret_cast<uintptr_t>(name));
  return AddAtom(name, false);
}
UINT GlobalGetAtomNameW(ATOM atom, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::u16string name;
  if (atom < 0xC000) {
    if (atom == 0) return 0;
    // Integer atoms have no table entry, so their name is spelled out from the number: atom 5
    // gives "#5".
    std::string n = std::to_string(atom);
    name.assign(1, u'#');
    name.append(n.begin(), n.end());
  } else {
    WindowSystem& p = P();
    std::lock_guard<std::mutex> lock(p.mu);
    auto it = p.registry.atom_names.find(atom);
    if (it == p.registry.atom_names.end()) return 0;
    name = it->second.first;
  }
  // One place is reserved for the terminator. A longer name is cut to fit, and the return value is
  // the length copied without the terminator.
  size_t n = std::min(name.size(), size_t(size - 1));
  std::copy_n(name.data(), n, buffer);
  buffer[n] = 0;
  return UINT(n);
}
// Returns 0 on success and the atom itself when it is unknown. Integer atoms are not counted, so
// deleting one succeeds without doing anything.
ATOM GlobalDeleteAtom(ATOM atom) {
  if (atom < 0xC000) return 0;
  WindowSystem& p = P();
  std::lock_guard<std::mutex> lock(p.mu);
  auto it = p.registry.atom_names.find(atom);
  if (it == p.registry.atom_names.end()) return atom;
  if (--it->second.second <= 0) {
    // The key is derived from the entry's stored name, so this erase has to come before the entry
    // itself goes.
    p.registry.atoms.erase(Fold(it->second.first));
    p.registry.atom_names.erase(it);
  }
  return 0;
}

// The same name, ignoring ASCII case, gives the same number for the life of the Platform, which
// lets separate callers agree on a message. Nothing here takes a registration back.
UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) return 0;
  WindowSystem& p = P();
  std::lock_guard<std::mutex> lock(p.mu);
  std::u16string key = Fold(name);
  auto it = p.registry.registered_messages.find(key);
  if (it != p.registry.registered_messages.end()) return it->second;
  // The counter is wider than 16 bits, so 0xFFFF itself can still be given out before this returns
  // 0.
  if (p.registry.next_message > 0xFFFF) return 0;
  UINT m = p.registry.next_message++;
  p.registry.registered_messages[key] = m;
  return m;
}
UINT RegisterWindowMessageA(LPCSTR name) {
  if (!name) return 0;
  std::u16string w = Utf8ToUtf16(name);
  return RegisterWindowMessageW(w.c_str());
}

// ---------------------------------------------------------------- system

int GetSystemMetrics(int index) {
  WindowSystem& p = P();
  SIZE s = p.backend().ScreenSize();
  RECT wa = p.backend().WorkArea();
  constexpr int kFrame = 4;
  // Screen and work-area sizes come from the backend on each call and the rest is constant. An
  // unknown index gives 0, which a caller cannot tell from a real 0.
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
      return s.cx;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return s.cy;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
      return 0;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
      return 16;
    case SM_CYCAPTION:
      return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return kFrame;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CYMENU:
      return 19;
    case SM_CXFULLSCREEN:
      return wa.right - wa.left;
    case SM_CYFULLSCREEN:
      // The work area less the 19 pixels of SM_CYCAPTION: 600 high gives 581. The two values must
      // change together.
      return wa.bottom - wa.top - 19;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_CMONITORS:
    case SM_SAMEDISPLAYFORMAT:
    case SM_DBCSENABLED:
      return 1;
    case SM_SWAPBUTTON:
    case SM_MENUDROPALIGNMENT:
      return 0;
    case SM_CXMIN:
    case SM_CXMINTRACK:
      return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK:
      return 27;
    case SM_CXSIZE:
    case SM_CYSIZE:
      return 18;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING:
      return 75;
    case SM_CMOUSEBUTTONS:
      return 3;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CYSMCAPTION:
      return 16;
    case SM_CXSMSIZE:
    case SM_CYSMSIZE:
      return 15;
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE:
      return 18;
    case SM_CXMINIMIZED:
      return 160;
    case SM_CYMINIMIZED:
      return 24;
    case SM_CXMAXTRACK:
      return s.cx + 12;
    case SM_CYMAXTRACK:
      return s.cy + 12;
    case SM_CXMAXIMIZED:
      // A maximised window is larger than the work area by one frame on each side: 800 wide gives
      // 808.
      return wa.right - wa.left + 2 * kFrame;
    case SM_CYMAXIMIZED:
      return wa.bottom - wa.top + 2 * kFrame;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
      return 13;
    default:
      return 0;
  }
}

DWORD GetSysColor(int index) { return ClassicSysColor(index); }

namespace {

void CjkFontW(LOGFONTW* f, bool bold) {
  *f = LOGFONTW{};
  // A negative height asks for a character height of 12 pixels, not a cell height.
  f->lfHeight = -12;
  f->lfWeight = bold ? FW_BOLD : FW_NORMAL;
  f->lfCharSet = GB2312_CHARSET;
  const char16_t face[] = u"WenQuanYi Micro Hei";
  // The copied range includes the terminator; the whole array must fit in LF_FACESIZE.
  std::copy(std::begin(face), std::end(face), f->lfFaceName);
}

void ToA(const LOGFONTW& w, LOGFONTA* a) {
  a->lfHeight = w.lfHeight;
  a->lfWidth = w.lfWidth;
  a->lfEscapement = w.lfEscapement;
  a->lfOrientation = w.lfOrientation;
  a->lfWeight = w.lfWeight;
  a->lfItalic = w.lfItalic;
  a->lfUnderline = w.lfUnderline;
  a->lfStrikeOut = w.lfStrikeOut;
  a->lfCharSet = w.lfCharSet;
  a->lfOutPrecision = w.lfOutPrecision;
  a->lfClipPrecision = w.lfClipPrecision;
  a->lfQuality = w.lfQuality;
  a->lfPitchAndFamily = w.lfPitchAndFamily;
  std::string face = Utf16ToUtf8(w.lfFaceName);
  // Leaves room for the terminator, which the zero fill below supplies.
  face.resize(std::min(face.size(), size_t(LF_FACESIZE - 1)));
  std::memset(a->lfFaceName, 0, LF_FACESIZE);
  std::memcpy(a->lfFaceName, face.data(), face.size());
}

// Sets everything but cbSize, which belongs to the caller. The W call checks it first, and the A
// call fills a local W copy and converts that.
void FillMetrics(NONCLIENTMETRICSW* m) {
  m->iBorderWidth = 1;
  m->iScrollWidth = 16;
  m->iScrollHeight = 16;
  m->iCaptionWidth = 18;
  // One less than the 19 of SM_CYCAPTION, as Windows counts the caption's border line in the
  // metric only.
  m->iCaptionHeight = 18;
  CjkFontW(&m->lfCaptionFont, true);
  m->iSmCaptionWidth = 12;
  m->iSmCaptionHeight = 15;
  CjkFontW(&m->lfSmCaptionFont, true);
  m->iMenuWidth = 18;
  m->iMenuHeight = 18;
  CjkFontW(&m->lfMenuFont, false);
  CjkFontW(&m->lfStatusFont, false);
  CjkFontW(&m->lfMessageFont, false);
}

}  // namespace

// Serves queries only: an action not listed returns FALSE, and so does a listed one given a null
// buffer. `param` and `winini` have no effect.
BOOL SystemParametersInfoW(UINT action, UINT param, void* data, UINT winini) {
  (void)param, (void)winini;
  auto set_uint = [&](UINT v) {
    if (!data) return FALSE;
    *static_cast<UINT*>(data) = v;
    return TRUE;
  };
  auto set_bool = [&](BOOL v) {
    if (!data) return FALSE;
    *static_cast<BOOL*>(data) = v;
    return TRUE;
  };
  switch (action) {
    case SPI_GETWORKAREA:
      if (!data) return FALSE;
      *static_cast<RECT*>(data) = P().backend().WorkArea();
      return TRUE;
    case SPI_GETWHEELSCROLLLINES:
      return set_uint(3);
    case SPI_GETWHEELSCROLLCHARS:
      return set_uint(3);
    case SPI_GETDRAGFULLWINDOWS:
      return set_bool(TRUE);
    case SPI_GETKEYBOARDDELAY:
      return set_uint(1);
    case SPI_GETKEYBOARDSPEED:
      return set_uint(31);
    case SPI_GETMOUSEHOVERTIME:
      return set_uint(400);
    case SPI_GETMOUSEHOVERWIDTH:
    case SPI_GETMOUSEHOVERHEIGHT:
      return set_uint(4);
    // The fixed personality animates nothing.
    case SPI_GETMENUANIMATION:
    case SPI_GETCOMBOBOXANIMATION:
    case SPI_GETLISTBOXSMOOTHSCROLLING:
    case SPI_GETTOOLTIPANIMATION:
    case SPI_GETTOOLTIPFADE:
    case SPI_GETMENUFADE:
    case SPI_GETSELECTIONFADE:
    case SPI_GETFLATMENU:
    case SPI_GETSHOWSOUNDS:
    case SPI_GETKEYBOARDCUES:
      return set_bool(FALSE);
    case SPI_GETGRADIENTCAPTIONS:
    case SPI_GETHOTTRACKING:
    case SPI_GETUIEFFECTS:
      return set_bool(TRUE);
    case SPI_GETNONCLIENTMETRICS: {
      auto* m = static_cast<NONCLIENTMETRICSW*>(data);
      // The size must match exactly, so a structure of another layout is refused before anything
      // is written to it.
      if (!m || m->cbSize != sizeof(NONCLIENTMETRICSW)) return FALSE;
      FillMetrics(m);
      return TRUE;
    }
    case SPI_GETICONTITLELOGFONT:
      if (!data) return FALSE;
      CjkFontW(static_cast<LOGFONTW*>(data), false);
      return TRUE;
    default:
      return FALSE;
  }
}

// Converts only the two actions whose structures hold face names. The others have the same layout
// in both forms and go on to the W version.
BOOL SystemParametersInfoA(UINT action, UINT param, void* data, UINT winini) {
  if (action == SPI_GETNONCLIENTMETRICS) {
    auto* a = static_cast<NONCLIENTMETRICSA*>(data);
    if (!a || a->cbSize != sizeof(NONCLIENTMETRICSA)) return FALSE;
    NONCLIENTMETRICSW w;
    FillMetrics(&w);
    a->iBorderWidth = w.iBorderWidth;
    a->iScrollWidth = w.iScrollWidth;
    a->iScrollHeight = w.iScrollHeight;
    a->iCaptionWidth = w.iCaptionWidth;
    a->iCaptionHeight = w.iCaptionHeight;
    ToA(w.lfCaptionFont, &a->lfCaptionFont);
    a->iSmCaptionWidth = w.iSmCaptionWidth;
    a->iSmCaptionHeight = w.iSmCaptionHeight;
    ToA(w.lfSmCaptionFont, &a->lfSmCaptionFont);
    a->iMenuWidth = w.iMenuWidth;
    a->iMenuHeight = w.iMenuHeight;
    ToA(w.lfMenuFont, &a->lfMenuFont);
    ToA(w.lfStatusFont, &a->lfStatusFont);
    ToA(w.lfMessageFont, &a->lfMessageFont);
    return TRUE;
  }
  if (action == SPI_GETICONTITLELOGFONT) {
    if (!data) return FALSE;
    LOGFONTW w;
    CjkFontW(&w, false);
    ToA(w, static_cast<LOGFONTA*>(data));
    return TRUE;
  }
  return SystemParametersInfoW(action, param, data, winini);
}

// NT 5.1, build 2600; the top bit clear marks the NT family.
DWORD GetVersion() { return 5 | 1 << 8 | 2600u << 16; }

BOOL GetVersionExW(OSVERSIONINFOW* info) {
  // A larger size is accepted, so the extended structure passes too, but only the base fields are
  // filled in.
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) return FALSE;
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 2600;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  // An empty string reports that no service pack is installed.
  info->szCSDVersion[0] = 0;
  return TRUE;
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) return FALSE;
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 2600;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->szCSDVersion[0] = 0;
  return TRUE;
}

BOOL IsThemeActive() { return FALSE; }

UINT GetDoubleClickTime() { return 500; }
UINT GetCaretBlinkTime() { return 530; }

BOOL MessageBeep(UINT type) {
  (void)type;
  // No sound is made; the count lets Platform::beeps() show that a beep was asked for.
  ++P().beeps;
  return TRUE;
}

// Accepted and dropped, so callers can announce events without a check.
void NotifyWinEvent(DWORD event, HWND hwnd, LONG object_id, LONG child_id) {
  (void)event, (void)hwnd, (void)object_id, (void)child_id;
}

}  // namespace qs
