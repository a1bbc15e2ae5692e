// qsdemo --seconds N: the demonstration shows its window on the X display for
// N seconds and exits by itself with status 0.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/XvfbServer.h"

// Xlib last: its macros must not reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qs {
namespace {

// The top-level window that process `pid` made and mapped, or 0.
::Window MappedWindowOf(Display* dpy, pid_t pid) {
  const Atom net_wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
  ::Window root = 0;
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  ::Window found = 0;
  // The tree lists only direct children of the root, so a window that a window manager had
  // reparented would not be found; this server runs none.
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children,
                  &count)) {
    return 0;
  }
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    // Skips windows not yet mapped and override-redirect ones such as pop-ups.
    if (!XGetWindowAttributes(dpy, children[i], &attributes) ||
        attributes.map_state != IsViewable || attributes.override_redirect) {
      continue;
    }
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Xlib hands back 32-bit property items as an array of long, hence the cast. A property that
    // is absent or of another type still gives Success, but with no items, so the count is checked
    // too.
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

TEST(QsdemoTest, ShowsItsWindowForTheGivenSecondsAndExits) {
  XvfbServer server;
  Display* dpy = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(dpy, nullptr);
  // Hear of every window made on the screen.
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  // The server must have taken the event selection before the program starts, or its first window
  // could go unnoticed.
  XSync(dpy, False);

  std::string program = QS_BINARY_DIR "/tools/qsdemo/qsdemo";
  std::string flag = "--seconds";
  std::string seconds = "1";
  char* argv[] = {program.data(), flag.data(), seconds.data(), nullptr};
  std::vector<std::string> env_strings = {"DISPLAY=" + server.Name()};
  // The inherited DISPLAY is left out, so the child finds only the private server's.
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("DISPLAY=", 0) != 0) env_strings.push_back(*e);
  }
  std::vector<char*> env;
  // Pointers are taken once the list is complete: a later push_back could move the strings and
  // leave them dangling.
  for (std::string& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  ASSERT_EQ(
      posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()),
      0);
  // A pidfd turns readable when the process ends, so one poll waits for both X events and the
  // exit.
  const int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  ASSERT_GE(exited, 0);

  // Until it exits: its window appears, with its title.
  ::Window window = 0;
  std::string title;
  const auto deadline = start + std::chrono::seconds(30);
  for (;;) {
    pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {exited, POLLIN, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    poll(fds, 2, static_cast<int>(left.count()));
    // The events serve only as wake-ups and are dropped; each round searches the window tree
    // afresh until the window is found.
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
    }
    if (!window && (window = MappedWindowOf(dpy, pid))) {
      XTextProperty text{};
      if (XGetTextProperty(dpy, window, &text,
                           XInternAtom(dpy, "_NET_WM_NAME", False))) {
        title.assign(reinterpret_cast<char*>(text.value), text.nitems);
        XFree(text.value);
      }
    }
    if (fds[1].revents & POLLIN) break;
  }
  close(exited);
  int status = -1;
  // After an exit seen by poll this reaps the child at once. After the deadline it returns 0, and
  // the child is killed and reaped.
  if (waitpid(pid, &status, WNOHANG) != pid) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "qsdemo did not exit";
  }
  const auto ran = std::chrono::steady_clock::now() - start;
  XCloseDisplay(dpy);
  EXPECT_NE(window, 0u);
  EXPECT_EQ(title, "Quillstack 窗口演示");
  // The exit status has meaning only after a normal exit, not a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GE(ran, std::chrono::seconds(1));
}

}  // namespace
}  // namespace qs
