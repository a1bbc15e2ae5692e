// The X display: connection, windows, presenting and the event loop.
#include "platform/backend/X11Display.h"

#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <utility>

#include "platform/backend/X11Internal.h"

namespace qs {

namespace {

// The error handler is process-wide in Xlib; each thread keeps the code of
// its own last error.
thread_local int t_last_x11_error = 0;

// Xlib's default handler prints the error and ends the process; this one records the code and
// returns, so a failed request costs only that request. Only the newest code is kept. Because
// requests are asynchronous, an error shows up here when Xlib next reads from the server, which
// may be long after the call that caused it.
int RecordX11Error(Display*, XErrorEvent* error) {
  t_last_x11_error = error->error_code;
  return 0;
}

// Event types that Handle turns into X11Events have to be selected here: StructureNotifyMask
// brings the configure, map and unmap events, and PropertyChangeMask brings the WM_STATE changes.
// Client messages and selection events arrive without a mask. Overlays use a shorter set chosen in
// CreateWindow.
constexpr long kWindowEvents =
    ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
    ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask |
    StructureNotifyMask | FocusChangeMask | PropertyChangeMask;

// The server refuses a window with a zero width or height, so an empty or inverted rectangle
// counts as one pixel: left 10, right 10 gives 1, not 0. CreateWindow and SetBounds store bounds
// built from the same two helpers, so the record matches what was requested.
int Width(const RECT& r) { return std::max<int>(1, r.right - r.left); }
int Height(const RECT& r) { return std::max<int>(1, r.bottom - r.top); }

// Hints that ask the window manager for no decorations of its own.
struct MotifWmHints {
  // A property of format 32 is passed to Xlib as an array of long, even where long has 64 bits.
  // The fields must therefore stay long-sized and in this order; CreateWindow sends the struct as
  // five items.
  unsigned long flags, functions, decorations;
  long input_mode;
  unsigned long status;
};
// Flag saying that the decorations field is meaningful. With it set and decorations left at 0, the
// window manager is asked for no frame at all.
constexpr unsigned long kMotifHintsDecorations = 2;

// Replaces the whole list; an empty one deletes the property rather than leaving it with no items.
// The atoms are copied into long because that is the layout Xlib reads for format 32, and the size
// passed is a count of items, not bytes.
void SetAtomListProperty(Display* dpy, Window w, Atom property,
                         const std::vector<Atom>& atoms) {
  if (atoms.empty()) {
    XDeleteProperty(dpy, w, property);
    return;
  }
  std::vector<long> values(atoms.begin(), atoms.end());
  XChangeProperty(dpy, w, property, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
}

}  // namespace

void InstallX11ErrorHandler() { XSetErrorHandler(RecordX11Error); }

// Reads and clears in one step. To test one request, call this first to drop an older error, send
// the request, call XSync so that any error has arrived, then call it again, as AttachShmImage
// does.
int TakeX11Error() { return std::exchange(t_last_x11_error, 0); }

// Returns null for a window that is not ours or is already destroyed. Handle relies on this to
// drop events that were still on their way when DestroyWindow ran. The pointer leads into the map
// entry, so it must not be used after that entry is erased.
X11WindowData* X11Display::Impl::Find(Window w) {
  auto it = windows.find(w);
  return it == windows.end() ? nullptr : &it->second;
}

// The event can be about one window and be delivered to another. Requests to the window manager go
// to the root with the substructure masks, since that is where it listens; with no mask, the
// server delivers the event to the client that created the destination window.
void X11Display::Impl::SendClientMessage(Window to, Window about, Atom type,
                                         std::array<long, 5> data) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = about;
  ev.xclient.message_type = type;
  ev.xclient.format = 32;
  for (size_t i = 0; i < data.size(); ++i) ev.xclient.data.l[i] = data[i];
  const long mask = to == root
                        ? SubstructureRedirectMask | SubstructureNotifyMask
                        : NoEventMask;
  XSendEvent(dpy, to, False, mask, &ev);
  XFlush(dpy);
}

// Only the root coordinates and the button and modifier state are used; the child and
// window-relative results are required by the call and dropped. This is a round trip to the
// server, so it also sends whatever was still buffered.
POINT X11Display::Impl::QueryPointer(unsigned* mask) const {
  Window root_return = 0;
  Window child = 0;
  int root_x = 0;
  int root_y = 0;
  int x = 0;
  int y = 0;
  unsigned state = 0;
  XQueryPointer(dpy, root, &root_return, &child, &root_x, &root_y, &x, &y,
                &state);
  if (mask) *mask = state;
  return {root_x, root_y};
}

X11Display::X11Display() : X11Display(Options{}) {}

X11Display::X11Display(const Options& options)
    : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.owner = this;
  InstallX11ErrorHandler();
  // A null name makes Xlib use the DISPLAY variable, which is why the error text below falls back
  // to that variable when no name was given.
  d.dpy = XOpenDisplay(
      options.display_name.empty() ? nullptr : options.display_name.c_str());
  if (!d.dpy) {
    const char* env = std::getenv("DISPLAY");
    throw std::runtime_error("cannot open X display " +
                             (options.display_name.empty()
                                  ? std::string(env ? env : "(unset)")
                                  : options.display_name));
  }
  d.screen = DefaultScreen(d.dpy);
  d.root = RootWindow(d.dpy, d.screen);
  d.visual = DefaultVisual(d.dpy, d.screen);
  d.depth = DefaultDepth(d.dpy, d.screen);

  // Our surfaces hold 0x00RRGGBB words; most servers take them as they are.
  int bits_per_pixel = 0;
  int count = 0;
  // Depth counts the meaningful bits of a pixel, not its storage: a depth of 24 can be stored in
  // 32 bits or packed in 24. The format list tells which, and direct copying needs exactly 32. If
  // no list comes back the value stays 0 and pixels are converted.
  if (XPixmapFormatValues* formats = XListPixmapFormats(d.dpy, &count)) {
    for (int i = 0; i < count; ++i) {
      if (formats[i].depth == d.depth)
        bits_per_pixel = formats[i].bits_per_pixel;
    }
    XFree(formats);
  }
  const bool host_lsb = std::endian::native == std::endian::little;
  // True only if a word of the surface can be sent unchanged: true colour, 32-bit storage, red,
  // green and blue in the same bits, and a server image byte order equal to the host's. If one of
  // these differs, Present goes through the per-pixel conversion in CopyPixels.
  d.direct_pixels =
      d.visual->c_class == TrueColor && (d.depth == 24 || d.depth == 32) &&
      bits_per_pixel == 32 && d.visual->red_mask == 0xFF0000 &&
      d.visual->green_mask == 0xFF00 && d.visual->blue_mask == 0xFF &&
      (ImageByteOrder(d.dpy) == LSBFirst) == host_lsb;
  d.gc = XCreateGC(d.dpy, d.root, 0, nullptr);
  // Copies made with this context would otherwise produce GraphicsExpose or NoExpose events.
  XSetGraphicsExposures(d.dpy, d.gc, False);

  if (options.use_shm && XShmQueryExtension(d.dpy)) {
    // This only says that the server has the extension. Whether it can reach our memory is learned
    // at the first attach, and TakeShmImage turns the flag off if that fails.
    d.shm_available = true;
    // Extension events are numbered from a base the server assigns at run time, so the completion
    // type has to be computed and cannot be a case label in Handle.
    d.shm_completion = XShmGetEventBase(d.dpy) + ShmCompletion;
  }
  d.shm_min_area = options.shm_min_area;
  int shape_event = 0;
  int shape_error = 0;
  d.shape = XShapeQueryExtension(d.dpy, &shape_event, &shape_error);

  struct Name {
    Atom* atom;
    const char* name;
  };
  X11Atoms& a = d.atoms;
  // Each entry pairs a name with the field that receives its atom, so a new atom needs a field and
  // one line here; the order does not matter.
  const Name names[] = {
      {&a.wm_protocols, "WM_PROTOCOLS"},
      {&a.wm_delete_window, "WM_DELETE_WINDOW"},
      {&a.wm_state, "WM_STATE"},
      {&a.net_wm_name, "_NET_WM_NAME"},
      {&a.net_wm_pid, "_NET_WM_PID"},
      {&a.utf8_string, "UTF8_STRING"},
      {&a.net_workarea, "_NET_WORKAREA"},
      {&a.net_current_desktop, "_NET_CURRENT_DESKTOP"},
      {&a.net_active_window, "_NET_ACTIVE_WINDOW"},
      {&a.net_supporting_wm_check, "_NET_SUPPORTING_WM_CHECK"},
      {&a.net_wm_state, "_NET_WM_STATE"},
      {&a.net_wm_state_above, "_NET_WM_STATE_ABOVE"},
      {&a.net_wm_state_skip_taskbar, "_NET_WM_STATE_SKIP_TASKBAR"},
      {&a.net_wm_state_skip_pager, "_NET_WM_STATE_SKIP_PAGER"},
      {&a.net_wm_window_type, "_NET_WM_WINDOW_TYPE"},
      {&a.net_wm_window_type_normal, "_NET_WM_WINDOW_TYPE_NORMAL"},
      {&a.net_wm_window_type_utility, "_NET_WM_WINDOW_TYPE_UTILITY"},
      {&a.net_wm_user_time, "_NET_WM_USER_TIME"},
      {&a.motif_wm_hints, "_MOTIF_WM_HINTS"},
      {&a.clipboard, "CLIPBOARD"},
      {&a.targets, "TARGETS"},
      {&a.text, "TEXT"},
      {&a.incr, "INCR"},
      {&a.timestamp, "TIMESTAMP"},
      {&a.qs_selection, "QS_SELECTION"},
      {&a.xdnd_aware, "XdndAware"},
      {&a.xdnd_enter, "XdndEnter"},
      {&a.xdnd_position, "XdndPosition"},
      {&a.xdnd_status, "XdndStatus"},
      {&a.xdnd_leave, "XdndLeave"},
      {&a.xdnd_drop, "XdndDrop"},
      {&a.xdnd_finished, "XdndFinished"},
      {&a.xdnd_selection, "XdndSelection"},
      {&a.xdnd_type_list, "XdndTypeList"},
      {&a.xdnd_action_copy, "XdndActionCopy"},
      {&a.uri_list, "text/uri-list"},
      {&a.text_html, "text/html"},
      {&a.text_plain_utf8, "text/plain;charset=utf-8"},
      {&a.net_wm_icon, "_NET_WM_ICON"},
  };
  std::vector<char*> name_list;
  for (const Name& n : names) name_list.push_back(const_cast<char*>(n.name));
  std::vector<Atom> atoms(name_list.size());
  // All names are resolved together, which avoids a round trip for each. False creates atoms that
  // do not exist yet, so no field is left at None merely because no other program has used the
  // name.
  XInternAtoms(d.dpy, name_list.data(), static_cast<int>(name_list.size()),
               False, atoms.data());
  for (size_t i = 0; i < name_list.size(); ++i) *names[i].atom = atoms[i];

  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  attributes.override_redirect = True;
  // One pixel, input-only and outside the screen: a window that has nothing to draw.
  // Override-redirect keeps the window manager away from it, and its event mask selects property
  // changes.
  d.utility = XCreateWindow(d.dpy, d.root, -10, -10, 1, 1, 0, CopyFromParent,
                            InputOnly, CopyFromParent,
                            CWEventMask | CWOverrideRedirect, &attributes);
  // Property changes on the root are what lets Handle notice a new work area or a switch of
  // desktop.
  XSelectInput(d.dpy, d.root, PropertyChangeMask);

  // WaitEvent polls this descriptor beside the X connection, and Wake writes to it. Non-blocking
  // matters because WaitEvent reads it on every pass, usually when nothing has been written.
  d.wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  d.InitKeys();
  d.OpenInputMethod();
  XFlush(d.dpy);
}

// Server resources are released while the connection is still open, so XCloseDisplay comes after
// all other X calls. The cursors freed here are the cached ones made by SetCursor; a cursor from
// CreateCursor is freed through FreeCursor.
X11Display::~X11Display() {
  Impl& d = *impl_;
  std::vector<Window> ids;
  // The ids are copied first because DestroyWindow erases from the map, which would break a loop
  // running over it.
  for (const auto& [w, data] : d.windows) ids.push_back(w);
  for (Window w : ids) DestroyWindow(w);
  for (Cursor c : d.cursors) {
    if (c) XFreeCursor(d.dpy, c);
  }
  if (d.xim) XCloseIM(d.xim);
  if (d.owns_clipboard) {
    XSetSelectionOwner(d.dpy, d.atoms.clipboard, None, d.last_time);
  }
  XDestroyWindow(d.dpy, d.utility);
  XFreeGC(d.dpy, d.gc);
  XCloseDisplay(d.dpy);
  if (d.wake_fd >= 0) close(d.wake_fd);
}

// Looks only at the environment: a true result means that a display is named, not that it can be
// opened. The constructor may still throw.
bool X11Display::Available() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

// --- screen

SIZE X11Display::ScreenSize() const {
  return {DisplayWidth(impl_->dpy, impl_->screen),
          DisplayHeight(impl_->dpy, impl_->screen)};
}

// The work area property holds four longs (x, y, width, height) for each desktop. For desktop 1
// with 8-byte longs, 64 bytes are needed and the read starts at byte 32; {0, 30, 1920, 1050}
// becomes the rectangle 0, 30, 1920, 1080. A missing or short property, or a result that is empty
// after clipping to the screen, gives the whole screen.
RECT X11Display::WorkArea() const {
  Impl& d = *impl_;
  const SIZE screen = ScreenSize();
  const RECT whole{0, 0, screen.cx, screen.cy};
  // Stays 0 when the current desktop is not published, so the first desktop's area is used.
  long desktop = 0;
  if (auto current =
          d.ReadProperty(d.root, d.atoms.net_current_desktop, nullptr, false);
      current && current->size() >= sizeof(long)) {
    std::memcpy(&desktop, current->data(), sizeof(long));
  }
  auto area = d.ReadProperty(d.root, d.atoms.net_workarea, nullptr, false);
  if (!area || desktop < 0) return whole;
  const size_t needed = (static_cast<size_t>(desktop) + 1) * 4 * sizeof(long);
  if (area->size() < needed) return whole;
  long v[4];
  std::memcpy(v, area->data() + desktop * 4 * sizeof(long), sizeof v);
  RECT r{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]),
         static_cast<LONG>(v[0] + v[2]), static_cast<LONG>(v[1] + v[3])};
  r.left = std::max(r.left, whole.left);
  r.top = std::max(r.top, whole.top);
  r.right = std::min(r.right, whole.right);
  r.bottom = std::min(r.bottom, whole.bottom);
  if (r.right <= r.left || r.bottom <= r.top) return whole;
  return r;
}

POINT X11Display::CursorPos() const { return impl_->QueryPointer(); }

// --- windows

X11WindowId X11Display::CreateWindow(const X11WindowOptions& options) {
  Impl& d = *impl_;
  const bool overlay = options.kind == X11WindowKind::kOverlay;
  RECT bounds = options.bounds;
  if (overlay) {
    const SIZE screen = ScreenSize();
    bounds = {0, 0, screen.cx, screen.cy};
  }
  XSetWindowAttributes attributes{};
  // With no background the server does not paint exposed areas itself, which avoids a flash before
  // Present fills them.
  attributes.background_pixmap = None;
  attributes.border_pixel = 0;
  // Keeps the existing pixels at the top left when the size changes; the default gravity discards
  // the contents on each resize.
  attributes.bit_gravity = NorthWestGravity;
  attributes.override_redirect = options.kind != X11WindowKind::kForm;
  attributes.event_mask =
      overlay ? ExposureMask | StructureNotifyMask : kWindowEvents;
  const Window w =
      XCreateWindow(d.dpy, d.root, bounds.left, bounds.top, Width(bounds),
                    Height(bounds), 0, d.depth, InputOutput, d.visual,
                    CWBackPixmap | CWBorderPixel | CWBitGravity |
                        CWOverrideRedirect | CWEventMask,
                    &attributes);
  // The entry has to exist before events for the window are handled, since Handle ignores windows
  // that Find does not know.
  X11WindowData& data = d.windows[w];
  data.kind = options.kind;
  data.bounds = {bounds.left, bounds.top, bounds.left + Width(bounds),
                 bounds.top + Height(bounds)};

  // Who we are: class, process and machine, for the window manager and
  // task bars.
  char host[256] = {};
  // One byte less than the buffer is offered, so the zero-filled last byte ends the string even
  // when the name is cut short.
  gethostname(host, sizeof host - 1);
  XTextProperty machine{};
  char* host_list[] = {host};
  if (XStringListToTextProperty(host_list, 1, &machine)) {
    XSetWMClientMachine(d.dpy, w, &machine);
    XFree(machine.value);
  }
  XClassHint class_hint{};
  std::string res_name = program_invocation_short_name;
  char res_class[] = "Quillstack";
  class_hint.res_name = res_name.data();
  class_hint.res_class = res_class;
  XSetClassHint(d.dpy, w, &class_hint);
  // A long and not a pid_t, since Xlib reads a long for each item of format 32.
  const long pid = getpid();
  XChangeProperty(d.dpy, w, d.atoms.net_wm_pid, XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid),
                  1);

  if (options.kind == X11WindowKind::kForm) {
    Atom protocols[] = {d.atoms.wm_delete_window};
    XSetWMProtocols(d.dpy, w, protocols, 1);
    // The frame and caption are ours.
    MotifWmHints motif{kMotifHintsDecorations, 0, 0, 0, 0};
    XChangeProperty(d.dpy, w, d.atoms.motif_wm_hints, d.atoms.motif_wm_hints,
                    32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&motif), 5);
    XSizeHints size_hints{};
    // Marks position and size as chosen on purpose. Without the position flags many window
    // managers place a new window where they see fit.
    size_hints.flags = USPosition | USSize | PPosition | PSize;
    size_hints.x = bounds.left;
    size_hints.y = bounds.top;
    size_hints.width = Width(bounds);
    size_hints.height = Height(bounds);
    XSetWMNormalHints(d.dpy, w, &size_hints);
    XWMHints wm_hints{};
    wm_hints.flags = InputHint | StateHint;
    wm_hints.input = options.activate ? True : False;
    wm_hints.initial_state = NormalState;
    XSetWMHints(d.dpy, w, &wm_hints);
    SetAtomListProperty(
        d.dpy, w, d.atoms.net_wm_window_type,
        {options.on_taskbar ? d.atoms.net_wm_window_type_normal
                            : d.atoms.net_wm_window_type_utility});
    std::vector<Atom> state;
    if (!options.on_taskbar) {
      state.push_back(d.atoms.net_wm_state_skip_taskbar);
      state.push_back(d.atoms.net_wm_state_skip_pager);
    }
    if (options.topmost) state.push_back(d.atoms.net_wm_state_above);
    SetAtomListProperty(d.dpy, w, d.atoms.net_wm_state, state);
    if (!options.activate) {
      // A user time of zero is the extended hint for not giving the window focus when it is
      // mapped. It works together with the input hint set above.
      const long zero = 0;
      XChangeProperty(d.dpy, w, d.atoms.net_wm_user_time, XA_CARDINAL, 32,
                      PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&zero), 1);
    }
    if (options.owner) XSetTransientForHint(d.dpy, w, options.owner);
  }
  if (!options.title.empty()) SetTitle(w, options.title);

  if (overlay) {
    // Shows nothing until drawn on, and never takes input.
    if (d.shape) {
      // Zero rectangles with ShapeSet make an empty region, which is not the same as having no
      // shape. An empty bounding region shows nothing; an empty input region lets the pointer
      // through to the windows below. SetShape later fills in only the bounding one for overlays.
      XShapeCombineRectangles(d.dpy, w, ShapeBounding, 0, 0, nullptr, 0,
                              ShapeSet, Unsorted);
      XShapeCombineRectangles(d.dpy, w, ShapeInput, 0, 0, nullptr, 0, ShapeSet,
                              Unsorted);
    }
  } else {
    d.CreateInputContext(w, data);
    SetCursor(w, X11Cursor::kArrow);
  }
  return w;
}

// An unknown id is ignored, so destroying twice does no harm. The shared images go first, while
// the window's entry still exists, because FreeShmImages works on that entry and waits for the
// server to finish with them. After the erase, `data` must not be used.
void X11Display::DestroyWindow(X11WindowId window) {
  Impl& d = *impl_;
  X11WindowData* data = d.Find(window);
  if (!data) return;
  d.FreeShmImages(*data);
  if (data->xic) XDestroyIC(data->xic);
  // A drag in progress over this window is forgotten, so no later step of it refers to a window
  // that is gone.
  if (d.drop.target == window) d.drop = {};
  XDestroyWindow(d.dpy, window);
  d.windows.erase(window);
  // Events already translated but not yet polled would otherwise reach the caller with a dead id.
  // Those still inside Xlib are dropped later by Handle, as Find no longer knows the window.
  std::erase_if(d.queue, [&](const X11Event& e) { return e.window == window; });
  XFlush(d.dpy);
}

// Remembers the serial number that the next request will get, so it has to be called directly
// before the map or unmap request. Events carry the serial of the last request the server had
// processed: with 500 stored, a map event of serial 499 describes the state before our request and
// Handle skips it, while one of serial 500 counts.
void X11Display::Impl::NoteStateRequest(Window w) {
  if (X11WindowData* data = Find(w)) data->state_request = NextRequest(dpy);
}

void X11Display::Show(X11WindowId window) {
  impl_->NoteStateRequest(window);
  XMapWindow(impl_->dpy, window);
  XFlush(impl_->dpy);
}

void X11Display::Hide(X11WindowId window) {
  Impl& d = *impl_;
  d.NoteStateRequest(window);
  const X11WindowData* data = d.Find(window);
  if (data && data->kind == X11WindowKind::kForm) {
    // Withdrawing unmaps the window and also sends the root a synthetic UnmapNotify. The window
    // manager needs that to let go of a form that is iconified, since its window may already be
    // unmapped and a plain unmap would then cause no event.
    XWithdrawWindow(d.dpy, window, d.screen);
  } else {
    XUnmapWindow(d.dpy, window);
  }
  XFlush(d.dpy);
}

void X11Display::SetBounds(X11WindowId window, const RECT& bounds) {
  Impl& d = *impl_;
  X11WindowData* data = d.Find(window);
  if (!data) return;
  // Recorded at once, so that Bounds and the clipping in Present use the new size without waiting.
  // The window manager may decide otherwise; the ConfigureNotify that follows replaces this with
  // what the server reports.
  data->bounds = {bounds.left, bounds.top, bounds.left + Width(bounds),
                  bounds.top + Height(bounds)};
  XMoveResizeWindow(d.dpy, window, bounds.left, bounds.top, Width(bounds),
                    Height(bounds));
}

RECT X11Display::Bounds(X11WindowId window) const {
  const X11WindowData* data = impl_->Find(window);
  return data ? data->bounds : RECT{};
}

void X11Display::Raise(X11WindowId window) { XRaiseWindow(impl_->dpy, window); }

void X11Display::Lower(X11WindowId window) { XLowerWindow(impl_->dpy, window); }

// Under a reparenting window manager the two windows sit in separate frames and are not siblings,
// so a direct restack fails. XReconfigureWMWindow handles this by passing the request on to the
// window manager through the root.
void X11Display::PlaceBelow(X11WindowId window, X11WindowId sibling) {
  XWindowChanges changes{};
  changes.sibling = sibling;
  changes.stack_mode = Below;
  XReconfigureWMWindow(impl_->dpy, window, impl_->screen,
                       CWSibling | CWStackMode, &changes);
}

void X11Display::SetTitle(X11WindowId window, std::string_view utf8) {
  Impl& d = *impl_;
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const int length = static_cast<int>(utf8.size());
  XChangeProperty(d.dpy, window, d.atoms.net_wm_name, d.atoms.utf8_string, 8,
                  PropModeReplace, bytes, length);
  // Window managers without the extended hints read WM_NAME.
  XChangeProperty(d.dpy, window, XA_WM_NAME, d.atoms.utf8_string, 8,
                  PropModeReplace, bytes, length);
}

void X11Display::SetTopmost(X11WindowId window, bool topmost) {
  Impl& d = *impl_;
  const X11WindowData* data = d.Find(window);
  if (!data) return;
  // Other kinds are not managed, so there is no lasting state to ask for: topmost raises them
  // once, and turning it off changes nothing.
  if (data->kind != X11WindowKind::kForm) {
    if (topmost) XRaiseWindow(d.dpy, window);
    return;
  }
  // Ask the window manager (a mapped window's state is its to change) and
  // keep the property right for when there is none or the window is hidden.
  d.SendClientMessage(d.root, window, d.atoms.net_wm_state,
                      {topmost ? 1 : 0,
                       static_cast<long>(d.atoms.net_wm_state_above), 0, 1, 0});
  Atom type = 0;
  std::vector<Atom> state;
  // The list is copied without the "above" atom, which is then appended if wanted. Other states
  // survive, and asking for topmost twice does not list it twice.
  if (auto value = d.ReadProperty(window, d.atoms.net_wm_state, &type, false)) {
    for (size_t i = 0; i + sizeof(long) <= value->size(); i += sizeof(long)) {
      long atom = 0;
      std::memcpy(&atom, value->data() + i, sizeof atom);
      if (static_cast<Atom>(atom) != d.atoms.net_wm_state_above) {
        state.push_back(static_cast<Atom>(atom));
      }
    }
  }
  if (topmost) state.push_back(d.atoms.net_wm_state_above);
  SetAtomListProperty(d.dpy, window, d.atoms.net_wm_state, state);
  XFlush(d.dpy);
}

// A window manager that follows the extended hints announces itself with this property on the
// root. It is read anew on each call, so one that starts or exits while we run is noticed, at the
// price of a round trip.
bool X11Display::Impl::HasWindowManager() {
  return ReadProperty(root, atoms.net_supporting_wm_check, nullptr, false)
      .has_value();
}

// Called from two places in Handle: after an unmap, to learn whether it was an iconify, and when
// WM_STATE itself changes. Depending on the window manager either can come first, so the same
// change may be reported twice. Without a valid WM_STATE nothing is pushed.
void X11Display::Impl::ReportWindowState(Window w, const X11WindowData& data,
                                         bool unmapped) {
  // WM_STATE (set by the window manager on the windows it manages): a
  // state, then the icon window.
  constexpr long kNormalState = 1;
  constexpr long kIconicState = 3;
  if (data.kind != X11WindowKind::kForm) return;
  Atom type = 0;
  const auto value = ReadProperty(w, atoms.wm_state, &type, false);
  if (!value || type != atoms.wm_state || value->size() < sizeof(long)) return;
  long state = 0;
  std::memcpy(&state, value->data(), sizeof state);
  X11Event out;
  out.window = w;
  if (state == kIconicState) {
    // After an unmap this follows the kUnmapped event already queued, so a caller sees both, in
    // that order.
    out.type = X11EventType::kIconified;
  } else if (state == kNormalState && !unmapped) {
    // Some window managers keep an icon's window mapped and hide only
    // their frame: its state is all that says it came back.
    out.type = X11EventType::kMapped;
  } else {
    // Reached, for example, when an unmap finds the state still normal: either the window was just
    // hidden, or the property has yet to change and its own event will bring us back here.
    return;
  }
  Push(std::move(out));
}

void X11Display::Iconify(X11WindowId window) {
  Impl& d = *impl_;
  const bool managed = d.HasWindowManager();
  // Taken after the window manager check, because that check sends requests too. A serial noted
  // earlier would let through events from before the iconify request itself.
  d.NoteStateRequest(window);
  if (managed) {
    XIconifyWindow(d.dpy, window, d.screen);
  } else {
    XUnmapWindow(d.dpy, window);  // nobody would keep an icon of it
  }
  XFlush(d.dpy);
}

void X11Display::Activate(X11WindowId window) {
  Impl& d = *impl_;
  if (d.HasWindowManager()) {
    // 1: asked by an application.
    d.SendClientMessage(d.root, window, d.atoms.net_active_window,
                        {1, static_cast<long>(d.last_time), 0, 0, 0});
  } else {
    XSetInputFocus(d.dpy, window, RevertToParent, CurrentTime);
  }
  XFlush(d.dpy);
}

X11WindowId X11Display::FocusWindow() const {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(impl_->dpy, &focus, &revert);
  // Besides windows, the server can answer None or PointerRoot (focus follows the pointer), which
  // are constants and not window ids. Both become 0. A non-zero result may belong to another
  // program.
  return focus == None || focus == PointerRoot ? 0 : focus;
}

// Replaces the shape with the union of the rectangles, relative to the window. Empty ones are
// skipped, since a negative extent would turn into a huge unsigned one. If none remain the window
// becomes invisible; use ClearShape to make it rectangular again.
void X11Display::SetShape(X11WindowId window, std::span<const RECT> rects) {
  Impl& d = *impl_;
  const X11WindowData* data = d.Find(window);
  if (!d.shape || !data) return;
  std::vector<XRectangle> list;
  list.reserve(rects.size());
  for (const RECT& r : rects) {
    if (r.right <= r.left || r.bottom <= r.top) continue;
    list.push_back({static_cast<short>(r.left), static_cast<short>(r.top),
                    static_cast<unsigned short>(r.right - r.left),
                    static_cast<unsigned short>(r.bottom - r.top)});
  }
  const int count = static_cast<int>(list.size());
  XShapeCombineRectangles(d.dpy, window, ShapeBounding, 0, 0, list.data(),
                          count, ShapeSet, Unsorted);
  // An overlay keeps the empty input region from CreateWindow. Setting it here would make the
  // overlay swallow clicks.
  if (data->kind != X11WindowKind::kOverlay) {
    XShapeCombineRectangles(d.dpy, window, ShapeInput, 0, 0, list.data(), count,
                            ShapeSet, Unsorted);
  }
}

void X11Display::ClearShape(X11WindowId window) {
  Impl& d = *impl_;
  const X11WindowData* data = d.Find(window);
  if (!d.shape || !data) return;
  // A mask of None removes the shape, which returns the window to its full rectangle.
  XShapeCombineMask(d.dpy, window, ShapeBounding, 0, 0, None, ShapeSet);
  if (data->kind != X11WindowKind::kOverlay) {
    XShapeCombineMask(d.dpy, window, ShapeInput, 0, 0, None, ShapeSet);
  }
}

void X11Display::SetCursor(X11WindowId window, X11Cursor cursor) {
  Impl& d = *impl_;
  const auto index = static_cast<size_t>(cursor);
  if (index >= d.cursors.size()) return;
  // A reference into the cache: the cursor is made on first use, shared by all windows and freed
  // in the destructor.
  Cursor& c = d.cursors[index];
  if (!c) {
    if (cursor == X11Cursor::kHidden) {
      const char empty[1] = {0};
      // A single zero bit used as both image and mask gives a cursor with no visible pixel. The
      // server keeps its own copy, so the pixmap can be freed straight away.
      Pixmap blank = XCreateBitmapFromData(d.dpy, d.root, empty, 1, 1);
      XColor black{};
      c = XCreatePixmapCursor(d.dpy, blank, blank, &black, &black, 0, 0);
      XFreePixmap(d.dpy, blank);
    } else {
      // Indexed by the value of X11Cursor, so the order here must follow that enum.
      static constexpr unsigned kShapes[] = {XC_left_ptr,
                                             XC_xterm,
                                             XC_watch,
                                             XC_crosshair,
                                             XC_center_ptr,
                                             XC_bottom_right_corner,
                                             XC_bottom_left_corner,
                                             XC_sb_h_double_arrow,
                                             XC_sb_v_double_arrow,
                                             XC_fleur,
                                             XC_X_cursor,
                                             XC_hand2,
                                             XC_watch,
                                             XC_question_arrow};
      c = XCreateFontCursor(d.dpy, kShapes[index]);
    }
  }
  XDefineCursor(d.dpy, window, c);
  XFlush(d.dpy);
}

// Turns ARGB pixels into a two-colour cursor. Bad sizes or too few pixels give 0. The result
// belongs to the caller, who returns it through FreeCursor.
std::uint64_t X11Display::CreateCursor(int width, int height,
                                       std::span<const std::uint32_t> pixels,
                                       POINT hotspot) {
  Impl& d = *impl_;
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<size_t>(width) * height) {
    return 0;
  }
  // Bitmap rows are padded to whole bytes and the lowest bit is the leftmost pixel. A width of 9
  // takes 2 bytes a row, and x = 9 lands in the second byte as bit 1.
  const int row_bytes = (width + 7) / 8;
  std::vector<char> source(static_cast<size_t>(row_bytes) * height);
  std::vector<char> mask(source.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      // There is no partial transparency: alpha below 128 leaves the mask bit clear and the pixel
      // unseen.
      if ((p >> 24) < 0x80) continue;
      const size_t byte = static_cast<size_t>(y) * row_bytes + x / 8;
      const char bit = static_cast<char>(1 << (x % 8));
      mask[byte] |= bit;
      const unsigned luma =
          ((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF);  // x10
      // The weights add up to 10, so 1280 is a brightness of 128. Pure red gives 765 and becomes
      // black, pure green gives 1530 and becomes white. A set source bit selects the first colour
      // passed below, which is black.
      if (luma < 1280) source[byte] |= bit;
    }
  }
  Pixmap source_map = XCreateBitmapFromData(d.dpy, d.root, source.data(),
                                            static_cast<unsigned>(width),
                                            static_cast<unsigned>(height));
  Pixmap mask_map = XCreateBitmapFromData(d.dpy, d.root, mask.data(),
                                          static_cast<unsigned>(width),
                                          static_cast<unsigned>(height));
  XColor black{};
  XColor white{};
  white.red = white.green = white.blue = 0xFFFF;
  const Cursor cursor = XCreatePixmapCursor(
      d.dpy, source_map, mask_map, &black, &white,
      static_cast<unsigned>(std::clamp<int>(hotspot.x, 0, width - 1)),
      static_cast<unsigned>(std::clamp<int>(hotspot.y, 0, height - 1)));
  XFreePixmap(d.dpy, source_map);
  XFreePixmap(d.dpy, mask_map);
  return cursor;
}

void X11Display::FreeCursor(std::uint64_t cursor) {
  if (cursor) XFreeCursor(impl_->dpy, cursor);
}

void X11Display::SetCustomCursor(X11WindowId window, std::uint64_t cursor) {
  if (!impl_->Find(window)) return;
  // A cursor of 0 is None to Xlib: the window then shows its parent's cursor.
  XDefineCursor(impl_->dpy, window, cursor);
  XFlush(impl_->dpy);
}

void X11Display::WarpPointer(POINT pt) {
  // With no source window and the root as destination, the point is absolute on the screen and the
  // move is unconditional.
  XWarpPointer(impl_->dpy, None, impl_->root, 0, 0, 0, 0, pt.x, pt.y);
  XFlush(impl_->dpy);
}

void X11Display::SetAcceptFiles(X11WindowId window, bool accept) {
  Impl& d = *impl_;
  X11WindowData* data = d.Find(window);
  if (!data || data->accept_files == accept) return;
  data->accept_files = accept;
  if (accept) {
    // The property's value is the highest drag-and-drop protocol version supported. Drag sources
    // look for it on a window before they send it any messages.
    const long version = 5;
    XChangeProperty(d.dpy, window, d.atoms.xdnd_aware, XA_ATOM, 32,
                    PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
  } else {
    XDeleteProperty(d.dpy, window, d.atoms.xdnd_aware);
  }
  XFlush(d.dpy);
}

// --- presenting

bool X11Display::UsesShm() const { return impl_->shm_available; }

namespace {

// Copies rows of BGRX words, converting when the visual is not BGRX.
void CopyPixels(XImage* image, bool direct, const X11Pixels& from,
                const XRectangle& r, int to_x, int to_y) {
  for (int row = 0; row < r.height; ++row) {
    // The stride is in bytes but the column is in 4-byte words, hence the cast between the two
    // additions. With a stride of 3200, row 2 and column 5 start at byte 6400 + 20 = 6420.
    const auto* src = reinterpret_cast<const std::uint32_t*>(
                          reinterpret_cast<const char*>(from.bits) +
                          static_cast<size_t>(r.y + row) * from.stride) +
                      r.x;
    if (direct) {
      std::memcpy(image->data +
                      static_cast<size_t>(to_y + row) * image->bytes_per_line +
                      static_cast<size_t>(to_x) * 4,
                  src, static_cast<size_t>(r.width) * 4);
    } else {
      for (int col = 0; col < r.width; ++col) {
        const std::uint32_t p = src[col];
        const unsigned long red = (p >> 16) & 0xFF;
        const unsigned long green = (p >> 8) & 0xFF;
        const unsigned long blue = p & 0xFF;
        // Scales 0..255 to the width of the channel, rounding to nearest, and moves it into place.
        // For a red mask of 0xF800 the shift is 11 and the maximum 31, so 128 gives (128 * 31 +
        // 127) / 255 = 16, placed as 0x8000.
        auto scale = [](unsigned long v, unsigned long mask) {
          if (!mask) return 0UL;
          const int shift = __builtin_ctzl(mask);
          const unsigned long max = mask >> shift;
          return ((v * max + 127) / 255) << shift;
        };
        XPutPixel(image, to_x + col, to_y + row,
                  scale(red, image->red_mask) |
                      scale(green, image->green_mask) |
                      scale(blue, image->blue_mask));
      }
    }
  }
}

}  // namespace

// --- shared-memory images

void X11Display::Impl::ShmDone(const XEvent& ev) {
  const auto& done = reinterpret_cast<const XShmCompletionEvent&>(ev);
  if (X11WindowData* w = Find(done.drawable)) {
    for (X11ShmImage& shm : w->shm) {
      if (shm.image && shm.info.shmseg == done.shmseg) shm.pending = false;
    }
  }
}

// Takes only the completion events out of Xlib's queue and leaves the others there in order, so it
// can be called in the middle of drawing without handling input.
void X11Display::Impl::TakeShmCompletions() {
  XEvent ev;
  while (XCheckTypedEvent(dpy, shm_completion, &ev)) ShmDone(ev);
}

// The order matters: wait for the puts under way, ask the server to detach, wait for that, and
// only then unmap our side. Completions are drained while the images still exist, so none is left
// over to match an image attached later. With no images it returns before the round trips.
void X11Display::Impl::FreeShmImages(X11WindowData& data) {
  bool any = false;
  for (const X11ShmImage& shm : data.shm) any |= shm.image != nullptr;
  if (!any) return;
  // The server may still read from them; then it lets go of them.
  XSync(dpy, False);
  for (X11ShmImage& shm : data.shm) {
    if (shm.image) XShmDetach(dpy, &shm.info);
  }
  XSync(dpy, False);
  TakeShmCompletions();
  for (X11ShmImage& shm : data.shm) {
    if (!shm.image) continue;
    // The pixels live in the shared segment, not on the heap. Clearing the pointer keeps
    // XDestroyImage from touching them; shmdt releases them instead.
    shm.image->data = nullptr;
    XDestroyImage(shm.image);
    shmdt(shm.info.shmaddr);
    shm = {};
  }
}

// On success the slot owns an idle image; on failure everything acquired is undone and the slot is
// empty again, so the caller can simply fall back.
bool X11Display::Impl::AttachShmImage(X11ShmImage& shm, int width, int height) {
  XImage* image = XShmCreateImage(dpy, visual, depth, ZPixmap, nullptr,
                                  &shm.info, width, height);
  if (!image) return false;
  shm.info.shmid = shmget(
      IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height,
      IPC_CREAT | 0600);
  void* address = shm.info.shmid >= 0 ? shmat(shm.info.shmid, nullptr, 0)
                                      : reinterpret_cast<void*>(-1);
  bool attached = false;
  if (address != reinterpret_cast<void*>(-1)) {
    shm.info.shmaddr = image->data = static_cast<char*>(address);
    shm.info.readOnly = False;
    // XShmAttach reports failure only through an asynchronous error. Clearing the old code and
    // then syncing ties whatever is recorded to this attach.
    TakeX11Error();
    XShmAttach(dpy, &shm.info);
    XSync(dpy, False);
    attached = TakeX11Error() == 0;
  }
  // The segment goes when both sides detach, even if we crash.
  if (shm.info.shmid >= 0) shmctl(shm.info.shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (address != reinterpret_cast<void*>(-1)) shmdt(address);
    image->data = nullptr;
    XDestroyImage(image);
    shm = {};
    return false;
  }
  shm.image = image;
  shm.pending = false;
  return true;
}

// Returns an image that may be written now, or null if shared memory cannot be used. Choices in
// order: an idle image, a new one in an empty slot, and last a wait for the server.
X11ShmImage* X11Display::Impl::TakeShmImage(X11WindowData& data, int width,
                                            int height) {
  for (const X11ShmImage& shm : data.shm) {
    // Only growth forces new images; after shrinking, the larger ones are kept and partly used. If
    // one image is too small all are released.
    if (shm.image && (shm.image->width < width || shm.image->height < height)) {
      FreeShmImages(data);  // the window grew
      break;
    }
  }
  // Two images per window: one is filled while the server may still be
  // reading the other, so frames in a row do not wait for each other.
  TakeShmCompletions();
  for (X11ShmImage& shm : data.shm) {
    if (shm.image && !shm.pending) return &shm;
  }
  for (X11ShmImage& shm : data.shm) {
    if (shm.image) continue;
    if (AttachShmImage(shm, width, height)) return &shm;
    // A remote server: XPutImage from now on.
    shm_available = false;
    return nullptr;
  }
  // Both are in use: once a round trip has come back the server has
  // finished with them, and their completions are taken now so that none
  // arrives later to free an image put again meanwhile.
  XSync(dpy, False);
  TakeShmCompletions();
  for (X11ShmImage& shm : data.shm) shm.pending = false;
  return &data.shm[0];
}

// Copies the given parts of the surface to the same place in the window. Rectangles are cut to
// both the surface and the window: with an 800x600 surface and a 640x480 window, {600, 400, 900,
// 700} becomes 40x80 at 600, 400. If nothing is left, nothing is sent.
void X11Display::Present(X11WindowId window, const X11Pixels& surface,
                         std::span<const RECT> rects) {
  Impl& d = *impl_;
  X11WindowData* data = d.Find(window);
  if (!data || !surface.bits || surface.width <= 0 || surface.height <= 0) {
    return;
  }
  const int limit_w = std::min<int>(surface.width, Width(data->bounds));
  const int limit_h = std::min<int>(surface.height, Height(data->bounds));
  std::vector<XRectangle> list;
  for (const RECT& r : rects) {
    const int left = std::max<int>(0, r.left);
    const int top = std::max<int>(0, r.top);
    const int right = std::min<int>(limit_w, r.right);
    const int bottom = std::min<int>(limit_h, r.bottom);
    if (right <= left || bottom <= top) continue;
    list.push_back({static_cast<short>(left), static_cast<short>(top),
                    static_cast<unsigned short>(right - left),
                    static_cast<unsigned short>(bottom - top)});
  }
  if (list.empty()) return;

  // Small updates (a caret, a status field) go faster as plain requests:
  // shared memory costs a copy into the segment and a completion event.
  // Larger plain requests grow slower than the copy, and very large ones
  // stall the server.
  long area = 0;
  // Computed in long, since two 16-bit extents can exceed an int when multiplied. Overlapping
  // rectangles count twice, which affects only the choice of path.
  for (const XRectangle& r : list) area += long(r.width) * r.height;
  if (d.shm_available && area >= d.shm_min_area) {
    // Null means that shared memory has just proved unusable; control then falls through to the
    // plain requests, so this frame is still drawn.
    if (X11ShmImage* shm =
            d.TakeShmImage(*data, surface.width, surface.height)) {
      for (size_t i = 0; i < list.size(); ++i) {
        const XRectangle& r = list[i];
        CopyPixels(shm->image, d.direct_pixels, surface, r, r.x, r.y);
        // The last request reports its completion: the image is free then.
        const bool last = i + 1 == list.size();
        // Requests are carried out in order, so the completion of the last one covers those before
        // it. One event per frame is enough to clear `pending`.
        XShmPutImage(d.dpy, window, d.gc, shm->image, r.x, r.y, r.x, r.y,
                     r.width, r.height, last ? True : False);
      }
      shm->pending = true;
      XFlush(d.dpy);
      return;
    }
  }

  for (const XRectangle& r : list) {
    if (d.direct_pixels) {
      // Sent straight from the surface's memory.
      XImage* image = XCreateImage(
          d.dpy, d.visual, d.depth, ZPixmap, 0,
          const_cast<char*>(reinterpret_cast<const char*>(surface.bits)),
          surface.width, surface.height, 32, surface.stride);
      if (!image) continue;
      XPutImage(d.dpy, window, d.gc, image, r.x, r.y, r.x, r.y, r.width,
                r.height);
      // The memory belongs to the surface. XDestroyImage would free it if the pointer were still
      // set.
      image->data = nullptr;
      XDestroyImage(image);
    } else {
      // A bytes-per-line of 0 lets Xlib work out the row size for this visual. The image covers
      // just the rectangle, which keeps the conversion small.
      XImage* image = XCreateImage(d.dpy, d.visual, d.depth, ZPixmap, 0,
                                   nullptr, r.width, r.height, 32, 0);
      if (!image) continue;
      image->data = static_cast<char*>(
          std::malloc(static_cast<size_t>(image->bytes_per_line) * r.height));
      if (image->data) {
        CopyPixels(image, false, surface, r, 0, 0);
        XPutImage(d.dpy, window, d.gc, image, 0, 0, r.x, r.y, r.width,
                  r.height);
      }
      XDestroyImage(image);  // frees the data too
    }
  }
  XFlush(d.dpy);
}

void X11Display::Flush() { XFlush(impl_->dpy); }

// Waits until the server has processed every request so far, then translates the resulting events
// into the queue, where PollEvent finds them.
void X11Display::Sync() {
  XSync(impl_->dpy, False);
  impl_->Pump();
}

// --- input

bool X11Display::GrabPointer(X11WindowId window) {
  Impl& d = *impl_;
  // With owner events on, the pointer over another of our windows is still reported to that
  // window; elsewhere, events go to the grabbing one. The grab can fail, for instance if another
  // client holds the pointer or the window is not viewable, so the result must be checked.
  const int result =
      XGrabPointer(d.dpy, window, True,
                   ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                       EnterWindowMask | LeaveWindowMask,
                   GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  XFlush(d.dpy);
  return result == GrabSuccess;
}

void X11Display::UngrabPointer() {
  XUngrabPointer(impl_->dpy, CurrentTime);
  XFlush(impl_->dpy);
}

bool X11Display::GrabKeyboard(X11WindowId window) {
  Impl& d = *impl_;
  const int result = XGrabKeyboard(d.dpy, window, True, GrabModeAsync,
                                   GrabModeAsync, CurrentTime);
  XFlush(d.dpy);
  return result == GrabSuccess;
}

void X11Display::UngrabKeyboard() {
  XUngrabKeyboard(impl_->dpy, CurrentTime);
  XFlush(impl_->dpy);
}

std::uint8_t X11Display::KeyState(std::uint8_t vk) const {
  return impl_->keys[vk];
}

// --- events

void X11Display::Impl::Pump() {
  while (XPending(dpy) > 0) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (XFilterEvent(&ev, None)) continue;
    Handle(ev);
  }
}

namespace {

// Buttons 4 to 7 are the wheel and are handled before this is called. Other numbers give kNone,
// and Handle drops them.
X11Button ButtonOf(unsigned button) {
  switch (button) {
    case Button1:
      return X11Button::kLeft;
    case Button2:
      return X11Button::kMiddle;
    case Button3:
      return X11Button::kRight;
    case 8:
      return X11Button::kX1;
    case 9:
      return X11Button::kX2;
    default:
      return X11Button::kNone;
  }
}

// Virtual-key codes of the mouse buttons, for the key state.
std::uint8_t ButtonVk(X11Button button) {
  switch (button) {
    case X11Button::kLeft:
      return 0x01;
    case X11Button::kRight:
      return 0x02;
    case X11Button::kMiddle:
      return 0x04;
    case X11Button::kX1:
      return 0x05;
    case X11Button::kX2:
      return 0x06;
    default:
      return 0;
  }
}

}  // namespace

// Bit 0x80 means held down and bit 0x01 flips with each new press. Starting at 0x00: press gives
// 0x81, a repeated press leaves 0x81, release gives 0x01, the next press 0x80. The test keeps
// auto-repeat from flipping the toggle.
void X11Display::Impl::SetKeyDown(std::uint8_t vk, bool down) {
  if (down) {
    if (!(keys[vk] & 0x80)) keys[vk] ^= 0x01;
    keys[vk] |= 0x80;
  } else {
    keys[vk] &= 0x7F;
  }
}

// Translates one X event and pushes the result for PollEvent. Most cases first check that the
// window is ours. Positions are given in screen coordinates, so they stay valid if the window
// moves before the event is read.
void X11Display::Impl::Handle(XEvent& ev) {
  if (ev.type == shm_completion) {
    ShmDone(ev);
    return;
  }
  switch (ev.type) {
    case KeyPress:
    case KeyRelease:
      HandleKey(ev.xkey, ev.type == KeyPress);
      return;
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& b = ev.xbutton;
      // Noted even if the window is unknown: Activate and the release of the clipboard pass on
      // this latest server time.
      last_time = b.time;
      if (!Find(b.window)) return;
      UpdateLockState(b.state);
      X11Event out;
      out.window = b.window;
      out.pt = {b.x_root, b.y_root};
      out.time = static_cast<std::uint32_t>(b.time);
      out.state = StateBits(b.state);
      // The server reports each wheel step as a press and a release, so only the press counts.
      // Button 4 (up) and 7 (right) give +120, 5 (down) and 6 (left) give -120; 6 and 7 are
      // horizontal.
      if (b.button >= 4 && b.button <= 7) {
        if (ev.type == ButtonRelease) return;
        out.type = X11EventType::kWheel;
        out.horizontal = b.button >= 6;
        out.wheel_delta = (b.button == 4 || b.button == 7) ? 120 : -120;
        Push(std::move(out));
        return;
      }
      out.button = ButtonOf(b.button);
      if (out.button == X11Button::kNone) return;
      out.type = ev.type == ButtonPress ? X11EventType::kButtonDown
                                        : X11EventType::kButtonUp;
      SetKeyDown(ButtonVk(out.button), ev.type == ButtonPress);
      Push(std::move(out));
      return;
    }
    case MotionNotify: {
      // Only the latest position of a run of motion matters.
      XEvent next;
      while (
          XCheckTypedWindowEvent(dpy, ev.xmotion.window, MotionNotify, &next)) {
        ev = next;
      }
      const XMotionEvent& m = ev.xmotion;
      last_time = m.time;
      if (!Find(m.window)) return;
      X11Event out;
      out.type = X11EventType::kMotion;
      out.window = m.window;
      out.pt = {m.x_root, m.y_root};
      out.time = static_cast<std::uint32_t>(m.time);
      out.state = StateBits(m.state);
      Push(std::move(out));
      return;
    }
    case EnterNotify:
    case LeaveNotify: {
      const XCrossingEvent& c = ev.xcrossing;
      // Crossings caused by a grab starting or ending do not mean that the pointer moved, and an
      // inferior one only goes to or from a child window. Neither is a real enter or leave.
      if (!Find(c.window) || c.mode != NotifyNormal ||
          c.detail == NotifyInferior) {
        return;
      }
      last_time = c.time;
      X11Event out;
      out.type =
          ev.type == EnterNotify ? X11EventType::kEnter : X11EventType::kLeave;
      out.window = c.window;
      out.pt = {c.x_root, c.y_root};
      out.time = static_cast<std::uint32_t>(c.time);
      out.state = StateBits(c.state);
      Push(std::move(out));
      return;
    }
    case Expose: {
      const XExposeEvent& e = ev.xexpose;
      if (!Find(e.window)) return;
      X11Event out;
      out.type = X11EventType::kExpose;
      out.window = e.window;
      out.rect = {e.x, e.y, e.x + e.width, e.y + e.height};
      Push(std::move(out));
      return;
    }
    case ConfigureNotify: {
      const Window w = ev.xconfigure.window;
      X11WindowData* data = Find(w);
      if (!data) return;
      // Only where the window is now matters; asking the server (a round
      // trip) also tells our own requests, already done, from changes the
      // window manager made, and gives screen coordinates under a
      // reparenting window manager.
      XEvent later;
      while (XCheckTypedWindowEvent(dpy, w, ConfigureNotify, &later)) {
      }
      Window root_return = 0;
      Window child = 0;
      int x = 0;
      int y = 0;
      unsigned width = 0;
      unsigned height = 0;
      unsigned border = 0;
      unsigned depth_return = 0;
      // XGetGeometry supplies the size; its x and y are relative to the parent, possibly a frame,
      // and are overwritten by the translation to root coordinates. Both calls return 0 if the
      // window has vanished, and the event is dropped.
      if (!XGetGeometry(dpy, w, &root_return, &x, &y, &width, &height, &border,
                        &depth_return) ||
          !XTranslateCoordinates(dpy, w, root, 0, 0, &x, &y, &child)) {
        return;
      }
      data->bounds = {x, y, x + static_cast<LONG>(width),
                      y + static_cast<LONG>(height)};
      X11Event out;
      out.type = X11EventType::kConfigure;
      out.window = w;
      out.rect = data->bounds;
      Push(std::move(out));
      return;
    }
    case MapNotify:
    case UnmapNotify: {
      const Window w = ev.type == MapNotify ? ev.xmap.window : ev.xunmap.window;
      const X11WindowData* data = Find(w);
      // A change from before our last show, hide or iconify is over.
      if (!data || ev.xany.serial < data->state_request) return;
      X11Event out;
      out.type = ev.type == MapNotify ? X11EventType::kMapped
                                      : X11EventType::kUnmapped;
      out.window = w;
      Push(std::move(out));
      if (ev.type == UnmapNotify) ReportWindowState(w, *data, true);
      return;
    }
    case FocusIn:
    case FocusOut: {
      const XFocusChangeEvent& f = ev.xfocus;
      X11WindowData* data = Find(f.window);
      // Grabs move the focus only for a while, and the pointer and inferior details do not change
      // whether the window itself has it. Passing these on would make a form look deactivated
      // during a mere grab.
      if (!data || f.mode == NotifyGrab || f.mode == NotifyUngrab ||
          f.detail == NotifyPointer || f.detail == NotifyInferior) {
        return;
      }
      if (data->xic) {
        if (ev.type == FocusIn) {
          // The input method has to be told which context has the focus, or composed input would
          // not follow the window.
          XSetICFocus(data->xic);
        } else {
          XUnsetICFocus(data->xic);
        }
      }
      X11Event out;
      out.type =
          ev.type == FocusIn ? X11EventType::kFocusIn : X11EventType::kFocusOut;
      out.window = f.window;
      Push(std::move(out));
      return;
    }
    case ClientMessage:
      HandleClientMessage(ev.xclient);
      return;
    case SelectionRequest:
      HandleSelectionRequest(ev.xselectionrequest);
      return;
    case SelectionClear:
      HandleSelectionClear(ev.xselectionclear);
      return;
    case SelectionNotify:
      // Only the data of a drop is taken here; notifications for other selections are ignored.
      if (ev.xselection.selection == atoms.xdnd_selection) {
        HandleDropData(ev.xselection);
      }
      return;
    case PropertyNotify: {
      const XPropertyEvent& p = ev.xproperty;
      last_time = p.time;
      if (p.atom == atoms.wm_state) {
        const X11WindowData* data = Find(p.window);
        // The same serial test as for map events: a WM_STATE change older than our last show, hide
        // or iconify is out of date.
        if (data && ev.xany.serial >= data->state_request) {
          ReportWindowState(p.window, *data, false);
        }
        return;
      }
      if (p.window == root && (p.atom == atoms.net_workarea ||
                               p.atom == atoms.net_current_desktop)) {
        // The window field is left unset, as this event concerns the whole screen.
        X11Event out;
        out.type = X11EventType::kWorkAreaChanged;
        Push(std::move(out));
      }
      return;
    }
    case MappingNotify:
      // Xlib caches the keyboard mapping, so it must be refreshed before later keys are looked up.
      // InitKeys runs again only when the modifier assignment changed.
      XRefreshKeyboardMapping(&ev.xmapping);
      if (ev.xmapping.request == MappingModifier) InitKeys();
      return;
    default:
      return;
  }
}

// Never blocks. Xlib is asked only once our own queue is empty, so events come out in the order
// they were translated. On false, `event` is left as it was.
bool X11Display::PollEvent(X11Event& event) {
  Impl& d = *impl_;
  if (d.queue.empty()) d.Pump();
  if (d.queue.empty()) return false;
  event = std::move(d.queue.front());
  d.queue.pop_front();
  return true;
}

// True means there is something to do: an event is queued or Wake was called, so PollEvent may
// still find nothing. A negative timeout waits without limit; zero makes one check and returns.
bool X11Display::WaitEvent(std::chrono::milliseconds timeout) {
  Impl& d = *impl_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Pumping comes before polling because Xlib may already have read events into its own buffer.
    // The socket would then look idle and the wait would sleep over them.
    d.Pump();
    if (!d.queue.empty()) return true;
    std::uint64_t count = 0;
    // Reading resets the counter, so several calls to Wake before this point end just one wait.
    if (read(d.wake_fd, &count, sizeof count) == sizeof count) return true;
    const auto now = std::chrono::steady_clock::now();
    if (timeout.count() >= 0 && now >= deadline) return false;
    // Requests still in the buffer must go out before sleeping, or the server would never send the
    // replies or events being waited for.
    XFlush(d.dpy);
    pollfd fds[2] = {{ConnectionNumber(d.dpy), POLLIN, 0},
                     {d.wake_fd, POLLIN, 0}};
    timespec wait{};
    timespec* wait_ptr = nullptr;
    if (timeout.count() >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
      // Split into whole seconds and the rest: 1500 ms left gives 1 s and 500000000 ns. It is
      // recomputed on each pass, so being woken early does not lengthen the total wait.
      wait.tv_sec = static_cast<time_t>(left.count() / 1000000000);
      wait.tv_nsec = static_cast<long>(left.count() % 1000000000);
      wait_ptr = &wait;
    }
    const int ready = ppoll(fds, 2, wait_ptr, nullptr);
    // A signal only starts another pass, which checks the deadline again; other errors end the
    // wait.
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool X11Display::WaitEvent() {
  return WaitEvent(std::chrono::milliseconds(-1));
}

// Makes no Xlib call, only a write to the descriptor, so a thread that does not own the display
// can end a wait. If nobody is waiting, the count remains and the next WaitEvent returns as soon
// as it reads it. The write can only fail for a full counter, in which case the wake is already
// pending.
void X11Display::Wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(impl_->wake_fd, &one, sizeof one);
}

// Taken from the steady clock, so it never runs backwards when the system time is set. It is good
// for measuring intervals, not for telling the date.
std::uint64_t X11Display::NowMs() const {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace qs
