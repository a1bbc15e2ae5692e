// The program as a whole on a private X server, driven like a user: started
// with a prepared settings file and a folder of books, its window found by
// its name and size, its rows on the screen, a header clicked, closed with
// Alt+F4. The disk is the oracle: the settings file holds the window's
// place and sort order, and the books are untouched.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Files.h"
#include "platform_x11/XvfbServer.h"

// Xlib last: its macros must not reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace qs {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Every regular file of `dir` with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && !e.is_symlink())
      files[e.path().filename()] = Slurp(e.path());
  return files;
}

// The mapped top-level window of process `pid`, or 0.
::Window WindowOf(Display* dpy, pid_t pid) {
  const Atom net_wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
  ::Window root = 0, parent = 0, *children = nullptr, found = 0;
  unsigned count = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children,
                  &count)) {
    return 0;
  }
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy, children[i], &a) ||
        a.map_state != IsViewable || a.override_redirect) {
      continue;
    }
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, children[i], net_wm_pid, 0, 1, False,
                           XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data && items == 1 && *reinterpret_cast<long*>(data) == pid) {
      found = children[i];
    }
    if (data) XFree(data);
  }
  if (children) XFree(children);
  return found;
}

std::string NameOf(Display* dpy, ::Window w) {
  XTextProperty text{};
  std::string name;
  if (XGetTextProperty(dpy, w, &text,
                       XInternAtom(dpy, "_NET_WM_NAME", False))) {
    name.assign(reinterpret_cast<char*>(text.value), text.nitems);
    XFree(text.value);
  }
  return name;
}

class Program {
 public:
  Program(const std::string& exe, const std::string& display,
          std::vector<std::string> args) {
    std::vector<std::string> env_strings = {"DISPLAY=" + display};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("DISPLAY=", 0) != 0) env_strings.push_back(*e);
    std::vector<char*> env;
    for (std::string& e : env_strings) env.push_back(e.data());
    env.push_back(nullptr);
    args.insert(args.begin(), exe);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv.data(),
                    env.data()) != 0) {
      pid_ = -1;
      return;
    }
    pidfd_ = int(syscall(SYS_pidfd_open, pid_, 0));
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (pidfd_ >= 0) close(pidfd_);
  }
  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_; }
  // The exit status once it ended (waits), or -1 when killed.
  int Reap() {
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool exited_ = false;
};

// Waits (serving the X connection) until `done` holds or the program ends;
// false on time-out.
template <class F>
bool WaitFor(Display* dpy, const Program& p, F done, int seconds = 60) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0},
                     {p.pidfd(), POLLIN, 0}};
    poll(fds, 2, int(std::min<long>(left.count(), 50)));
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
    }
    if (fds[1].revents & POLLIN) return done();
  }
}

TEST(QuillstackOnX11Test,
     OpensItsPlaceListsTheBooksSortsOnAHeaderClickSavesOnAltF4) {
  auto dir = TTempFolder::Create("qs-x11-app-");
  ASSERT_TRUE(dir);
  const fs::path base = dir->Path();
  const fs::path books = base / "books";
  const std::string make = "python3 '" QS_SOURCE_DIR
                           "/scripts/make-samples' '" +
                           books.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const auto before = Snapshot(books);
  // The program's own copy, so that its settings file is ours.
  fs::create_directory(base / "bin");
  const fs::path exe = base / "bin" / "quillstack";
  fs::copy_file(QS_BINARY_DIR "/src/app/quillstack", exe);
  const fs::path ini = base / "bin" / "quillstack.ini";
  std::ofstream(ini) << "[Quillstack]\nOpenDir=" << books.string()
                     << "\nSortColumn=0\nSortDirection=0\nWindowLeft=-300\n"
                        "WindowTop=80\nWindowWidth=700\nWindowHeight=500\n"
                        "WindowLayout=10,200,10\n";

  XvfbServer server;
  Display* dpy = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(dpy, nullptr);
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  Program program(exe, server.Name(), {});
  ASSERT_GT(program.pid(), 0);

  ::Window window = 0;
  ASSERT_TRUE(WaitFor(dpy, program, [&] {
    return (window = WindowOf(dpy, program.pid())) != 0;
  })) << "no window";
  EXPECT_EQ(NameOf(dpy, window), "Quillstack v1.00.20080314");
  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(dpy, window, &a));
  // Pulled onto the screen.
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 80);
  EXPECT_EQ(a.width, 700);
  EXPECT_EQ(a.height, 500);

  // The list shows its rows: dark text pixels on the light rows below the
  // header (the folder tree is 30 wide, the list starts right of its
  // splitter).
  ASSERT_TRUE(WaitFor(dpy, program, [&] {
    XImage* image = XGetImage(dpy, window, 60, 40, 600, 60, AllPlanes, ZPixmap);
    if (!image) return false;
    int dark = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 600; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        dark += (p & 0xFF) < 0x60 && (p >> 8 & 0xFF) < 0x60 &&
                (p >> 16 & 0xFF) < 0x60;
      }
    XDestroyImage(image);
    return dark > 100;
  })) << "no rows painted";

  // A click on the header of the date column sorts by it, ascending.
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), a.x + 470, a.y + 31, 0);
  XTestFakeButtonEvent(dpy, 1, True, 0);
  XTestFakeButtonEvent(dpy, 1, False, 0);
  XSync(dpy, False);
  EXPECT_TRUE(WaitFor(
      dpy, program,
      [&] { return Slurp(ini).find("SortColumn=2\n") != std::string::npos; },
      20))
      << Slurp(ini);

  // Alt+F4 with the window focused, as a user would.
  XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
  XSync(dpy, False);
  const KeyCode alt = XKeysymToKeycode(dpy, XK_Alt_L);
  const KeyCode f4 = XKeysymToKeycode(dpy, XK_F4);
  XTestFakeKeyEvent(dpy, alt, True, 0);
  XTestFakeKeyEvent(dpy, f4, True, 0);
  XTestFakeKeyEvent(dpy, f4, False, 0);
  XTestFakeKeyEvent(dpy, alt, False, 0);
  XSync(dpy, False);
  bool ended = false;
  EXPECT_TRUE(WaitFor(dpy, program, [&] {
    pollfd p{program.pidfd(), POLLIN, 0};
    return ended = poll(&p, 1, 0) == 1;
  })) << "Alt+F4 did not close the window";
  if (ended) {
    EXPECT_EQ(program.Reap(), 0);
  }
  XCloseDisplay(dpy);

  // The settings as the window left them (its place on the screen, the
  // layout at its minimums); the books as they were.
  const std::string settings = Slurp(ini);
  EXPECT_NE(settings.find("WindowLeft=0\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("WindowTop=80\n"), std::string::npos);
  EXPECT_NE(settings.find("WindowWidth=700\n"), std::string::npos);
  EXPECT_NE(settings.find("WindowHeight=500\n"), std::string::npos);
  EXPECT_NE(settings.find("WindowLayout=30,200,125\n"), std::string::npos);
  EXPECT_NE(settings.find("SortDirection=1\n"), std::string::npos);
  EXPECT_NE(settings.find("OpenDir=" + books.string() + "\n"),
            std::string::npos);
  EXPECT_EQ(Snapshot(books), before);
  EXPECT_FALSE(fs::exists(books / "山居笔记.jar.bak"));
}

}  // namespace
}  // namespace qs
