// The program as a whole on a private X server, driven like a user: started
// with a prepared settings file and a folder of books, its window found by
// its name and size, its rows on the screen, a header clicked, closed with
// Alt+F4; and a whole session with the books: one picked with the mouse,
// its author and a chapter edited by typing, the book left, then exported,
// deleted, reloaded, a save that fails, a close and a new start. The disk
// is the oracle: the settings file holds the window's place and sort
// order, and the jars hold exactly the edits (read back by Python's
// zipfile, `unzip -t` and Java's readUTF). The skinned window, kept as a
// PNG, shows what the headless start draws of the same window.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/ShellSupport.h"
#include "common/XvfbServer.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"

// Xlib last: its macros must not reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <png.h>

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

// Errors the lookup below may meet: a window can go between the listing and
// the questions about it (a hint or a dialog closing).
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The mapped top-level window of process `pid`, named `name` unless that is
// empty, or 0.
::Window WindowOf(Display* dpy, pid_t pid, const std::string& name = {}) {
  struct IgnoreErrors {
    Display* dpy;
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    ~IgnoreErrors() {
      XSync(dpy, False);  // this lookup's errors come in while ignored
      XSetErrorHandler(previous);
    }
  } ignore{dpy};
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
        data && items == 1 && *reinterpret_cast<long*>(data) == pid &&
        (name.empty() || NameOf(dpy, children[i]) == name)) {
      found = children[i];
    }
    if (data) XFree(data);
  }
  if (children) XFree(children);
  return found;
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
  // What the screen shows where the window's top-left corner will be.
  auto screen_pixel = [&](int x, int y) {
    XImage* image =
        XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
    const unsigned long p = image ? XGetPixel(image, 0, 0) : ~0ul;
    if (image) XDestroyImage(image);
    return p;
  };
  const unsigned long root_corner = screen_pixel(0, 80);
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

  // The window is drawn from the skin, whose frame cuts its outer corners:
  // the root window shows there, the caption right beside them.
  EXPECT_TRUE(WaitFor(dpy, program, [&] {
    return screen_pixel(a.x, a.y) == root_corner &&
           screen_pixel(a.x + 6, a.y + 6) != root_corner;
  })) << "the window's corners are not cut";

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

// ---------------------------------------------------------------------------
// A whole session with the books: the places below are those of the window
// laid out by the settings the test writes (900 x 640 at the screen's
// corner, the list 200 high, the category strip 125 wide).

constexpr int kRowY[] = {48, 66};  // the list's first and second rows
constexpr int kListX = 200;
constexpr int kAuthorCell[] = {390, 0, 160, 16};  // x, (row top), w, h
constexpr int kAuthorValueY = 269;                // the grid's author row
constexpr int kValueX = 500;
constexpr int kContentsY = 252;  // the strip's "内容" row
constexpr int kStripX = 64;
constexpr int kButtonX = 105;
constexpr int kDeleteY = 556, kSaveY = 580, kReloadY = 604;
constexpr int kEditorX = 500, kEditorY = 420;
// The area of the detail grid's values, or of the chapter pages.
constexpr int kDetail[] = {398, 247, 490, 127};

// Which pixels of an area of `w` are dark (text), row by row.
std::vector<bool> DarkPixels(Display* dpy, ::Window w, int x, int y, int width,
                             int height) {
  std::vector<bool> dark;
  XImage* image = XGetImage(dpy, w, x, y, unsigned(width), unsigned(height),
                            AllPlanes, ZPixmap);
  if (!image) return dark;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      const unsigned long p = XGetPixel(image, i, j);
      dark.push_back((p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF) < 300);
    }
  XDestroyImage(image);
  return dark;
}

int Count(const std::vector<bool>& v) {
  return int(std::count(v.begin(), v.end(), true));
}

// The user at the keyboard and the mouse of the window at (`x0`, `y0`).
class User {
 public:
  User(Display* dpy, int x0, int y0) : dpy_(dpy), x0_(x0), y0_(y0) {}
  void Click(int x, int y, int button = 1) {
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), x0_ + x, y0_ + y, 0);
    XTestFakeButtonEvent(dpy_, unsigned(button), True, 0);
    XTestFakeButtonEvent(dpy_, unsigned(button), False, 0);
    XSync(dpy_, False);
  }
  // Presses `keysym` with the modifiers held.
  void Key(KeySym keysym, std::initializer_list<KeySym> held = {}) {
    for (KeySym k : held)
      XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, k), True, 0);
    const KeyCode code = XKeysymToKeycode(dpy_, keysym);
    XTestFakeKeyEvent(dpy_, code, True, 0);
    XTestFakeKeyEvent(dpy_, code, False, 0);
    for (auto k = std::rbegin(held); k != std::rend(held); ++k)
      XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, *k), False, 0);
    XSync(dpy_, False);
  }
  // Types lower-case letters and blanks.
  void Type(std::string_view text) {
    for (char c : text) Key(c == ' ' ? XK_space : KeySym(XK_a + (c - 'a')));
  }

 private:
  Display* dpy_;
  int x0_, y0_;
};

// What Java's DataInputStream.readUTF reads from `index`, one record a
// line (tests/ebook/java/BookOracle.java).
std::vector<std::string> ReadUtfRecords(const fs::path& dir,
                                        const std::string& index) {
  std::ofstream(dir / "index", std::ios::binary) << index;
  // Compiled once per folder.
  const std::string compile =
      fs::exists(dir / "BookOracle.class")
          ? std::string("true")
          : "javac -encoding UTF-8 -d '" + dir.string() +
                "' '" QS_SOURCE_DIR "/tests/ebook/java/BookOracle.java'";
  const std::string cmd = compile + " && java -cp '" + dir.string() +
                          "' BookOracle index '" + (dir / "index").string() +
                          "' >'" + (dir / "records").string() + "'";
  std::vector<std::string> lines;
  if (std::system(cmd.c_str()) != 0) return lines;
  std::istringstream in(Slurp(dir / "records"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int Shell(const std::string& cmd) { return std::system(cmd.c_str()); }

TEST(QuillstackOnX11Test,
     EditsAFieldAndAChapterExportsDeletesReloadsAndKeepsAFailedSave) {
  auto dir = TTempFolder::Create("qs-x11-book-");
  ASSERT_TRUE(dir);
  const fs::path base = dir->Path();
  const fs::path books = base / "books";
  fs::create_directory(books);
  // Two of the sample books, written by Python's zipfile.
  ASSERT_EQ(
      Shell("python3 -c 'import importlib.machinery, importlib.util, "
            "sys\n"
            "l = importlib.machinery.SourceFileLoader(\"s\", sys.argv[1])\n"
            "m = importlib.util.module_from_spec("
            "importlib.util.spec_from_loader(\"s\", l))\n"
            "l.exec_module(m)\n"
            "for b in (m.BOOKS[0], m.BOOKS[2]): m.write_book(sys.argv[2], "
            "b)' '" QS_SOURCE_DIR "/scripts/make-samples' '" +
            books.string() + "'"),
      0);
  const fs::path jar = books / "山居笔记.jar";
  const fs::path other = books / "星河旅人.jar";
  const auto entries_before = test::JarEntries(jar);
  ASSERT_FALSE(entries_before.empty());
  fs::create_directory(base / "bin");
  const fs::path exe = base / "bin" / "quillstack";
  fs::copy_file(QS_BINARY_DIR "/src/app/quillstack", exe);
  std::ofstream(base / "bin" / "quillstack.ini")
      << "[Quillstack]\nOpenDir=" << books.string()
      << "\nSortColumn=0\nSortDirection=0\nWindowLeft=0\nWindowTop=0\n"
         "WindowWidth=900\nWindowHeight=640\nWindowLayout=30,200,125\n";
  // The trash of this session.
  setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);

  XvfbServer server;
  std::unique_ptr<Display, int (*)(Display*)> display(
      XOpenDisplay(server.Name().c_str()), &XCloseDisplay);
  Display* dpy = display.get();
  ASSERT_NE(dpy, nullptr);
  auto program =
      std::make_unique<Program>(exe, server.Name(), std::vector<std::string>{});
  ::Window window = 0;
  ASSERT_TRUE(WaitFor(dpy, *program, [&] {
    return (window = WindowOf(dpy, program->pid())) != 0;
  })) << "no window";
  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(dpy, window, &a));
  User user(dpy, a.x, a.y);
  auto dark = [&](const int(&r)[4]) {
    return DarkPixels(dpy, window, r[0], r[1], r[2], r[3]);
  };
  auto author_cell = [&](int row) {
    return DarkPixels(dpy, window, kAuthorCell[0], kRowY[row] - 8,
                      kAuthorCell[2], kAuthorCell[3]);
  };
  auto until = [&](auto done, const char* what) {
    return WaitFor(dpy, *program, done, 30)
               ? testing::AssertionSuccess()
               : testing::AssertionFailure() << what;
  };
  // Painted (the empty part of the list is light), both rows there, no
  // book shown yet.
  auto painted = [&] {
    return Count(DarkPixels(dpy, window, 600, 120, 200, 60)) == 0;
  };
  ASSERT_TRUE(until(
      [&] {
        return painted() && Count(author_cell(0)) > 20 &&
               Count(author_cell(1)) > 20;
      },
      "no rows"));
  const std::vector<bool> old_author = author_cell(1);
  ASSERT_EQ(Count(dark(kDetail)), 0);

  // Pick 山居笔记 with the mouse: the grid shows its values.
  user.Click(kListX, kRowY[1]);
  ASSERT_TRUE(until([&] { return Count(dark(kDetail)) > 200; }, "not shown"));
  // Edit the author in place: the row's editor opens on a click.
  const std::vector<bool> grid = dark(kDetail);
  user.Click(kValueX, kAuthorValueY);
  ASSERT_TRUE(until([&] { return dark(kDetail) != grid; }, "no editor"));
  user.Key(XK_End);
  user.Key(XK_Home, {XK_Shift_L});
  user.Type("lin");
  user.Key(XK_Return);
  // Then the first chapter: the pages, a click in the editor, its start.
  const std::vector<bool> values = dark(kDetail);
  user.Click(kStripX, kContentsY);
  ASSERT_TRUE(until([&] { return dark(kDetail) != values; }, "no pages"));
  user.Click(kEditorX, kEditorY);
  user.Key(XK_Home, {XK_Control_L});
  user.Type("hello ");
  // Leaving the book for the other one writes both edits.
  const std::string jar_before = Slurp(jar);
  user.Click(kListX, kRowY[0]);
  const fs::path jad = books / "山居笔记.jad";
  ASSERT_TRUE(until(
      [&] {
        const std::string now = Slurp(jar);
        return now != jar_before &&
               Slurp(jad).find(
                   "MIDlet-Jar-Size: " + std::to_string(now.size()) + "\r\n") !=
                   std::string::npos;
      },
      "not saved"));
  // Exactly the index and the first chapter changed.
  const auto entries_after = test::JarEntries(jar);
  ASSERT_EQ(entries_after.size(), entries_before.size());
  for (const auto& [name, bytes] : entries_before)
    if (name != "0" && name != "1") {
      EXPECT_EQ(entries_after.at(name), bytes) << name;
    }
  const std::string hello("h\0e\0l\0l\0o\0 \0", 12);
  EXPECT_EQ(entries_after.at("1"),
            "HB" + hello + entries_before.at("1").substr(2));
  EXPECT_EQ(Shell("unzip -tq '" + jar.string() + "' >/dev/null"), 0);
  // Java's readUTF reads the new index: the author's record is new, and
  // each chapter's record counts its text as saved (code page 936 bytes);
  // everything else is as it was.
  const std::vector<std::string> records_before =
      ReadUtfRecords(base, entries_before.at("0"));
  const std::vector<std::string> records =
      ReadUtfRecords(base, entries_after.at("0"));
  ASSERT_EQ(records.size(), records_before.size());
  ASSERT_GE(records.size(), 10u);
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string& old = records_before[i];
    const size_t comma = old.find(',');
    const std::string entry = old.substr(0, comma);
    if (i >= 3 && comma != std::string::npos && entries_after.count(entry)) {
      const std::string& bytes = entries_after.at(entry);
      std::u16string text;
      for (size_t k = 2; k + 1 < bytes.size(); k += 2)
        text += char16_t(uint8_t(bytes[k]) | uint8_t(bytes[k + 1]) << 8);
      EXPECT_EQ(records[i], entry + "," + std::to_string(Cp936Length(text)) +
                                old.substr(old.find(',', comma + 1)));
    } else if (old.rfind("\\u4F5C\\u8005\\uFF1A", 0) == 0) {
      EXPECT_EQ(records[i], "\\u4F5C\\u8005\\uFF1Alin");  // "作者：lin"
    } else {
      EXPECT_EQ(records[i], old) << i;
    }
  }
  // The old jar is kept as the backup.
  EXPECT_EQ(Slurp(books / "山居笔记.bak"), jar_before);
  // The list shows the new author.
  ASSERT_TRUE(until([&] { return author_cell(1) != old_author; },
                    "the list kept the old author"));

  // Export the shown book as text.
  user.Click(kButtonX, kSaveY);
  const fs::path zip = books / "星河旅人.zip";
  ASSERT_TRUE(until(
      [&] {
        return fs::exists(zip) &&
               Shell("unzip -tq '" + zip.string() + "' >/dev/null 2>&1") == 0;
      },
      "not exported"));

  // Delete it: the question answered with "是", jar and descriptor in the
  // trash.
  user.Click(kButtonX, kDeleteY);
  ::Window box = 0;
  ASSERT_TRUE(until(
      [&] { return (box = WindowOf(dpy, program->pid(), "操作确认")) != 0; },
      "no question"));
  XSetInputFocus(dpy, box, RevertToParent, CurrentTime);
  user.Key(XK_y);
  const fs::path trash = base / "data" / "Trash" / "files";
  ASSERT_TRUE(until(
      [&] {
        return !fs::exists(other) && fs::exists(trash / "星河旅人.jar") &&
               fs::exists(trash / "星河旅人.jad");
      },
      "not deleted"));
  EXPECT_FALSE(fs::exists(books / "星河旅人.jad"));

  // The remaining book, now the first row: an edit dropped by reload, then
  // one kept through a save that fails in a read-only folder.
  ASSERT_TRUE(until([&] { return Count(dark(kDetail)) == 0; }, "still shown"));
  user.Click(kListX, kRowY[0]);
  ASSERT_TRUE(until([&] { return Count(dark(kDetail)) > 200; }, "not shown"));
  user.Click(kEditorX, kEditorY);
  user.Key(XK_Home, {XK_Control_L});
  user.Type("zzz");
  user.Click(kButtonX, kReloadY);
  user.Click(kEditorX, kEditorY);
  user.Key(XK_Home, {XK_Control_L});
  user.Type("qq");
  const std::string saved = Slurp(jar);
  // The save cannot put its backup in place: a folder holding a file
  // stands at the backup's name (the tests run as root, for whom no
  // read-only folder refuses a file).
  const fs::path bak = books / "山居笔记.bak";
  fs::remove(bak);
  fs::create_directory(bak);
  std::ofstream(bak / "keep") << "x";
  XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
  user.Key(XK_F4, {XK_Alt_L});
  ASSERT_TRUE(until(
      [&] { return (box = WindowOf(dpy, program->pid(), "操作确认")) != 0; },
      "no failure message"));
  // "否": the edit stays, the window too, the jar as it was.
  XSetInputFocus(dpy, box, RevertToParent, CurrentTime);
  user.Key(XK_n);
  ASSERT_TRUE(
      until([&] { return WindowOf(dpy, program->pid(), "操作确认") == 0; },
            "the message stayed"));
  EXPECT_NE(WindowOf(dpy, program->pid()), 0u);
  EXPECT_EQ(Slurp(jar), saved);
  // With the folder gone, closing saves and ends the program.
  fs::remove_all(bak);
  XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
  user.Key(XK_F4, {XK_Alt_L});
  ASSERT_TRUE(until(
      [&] {
        pollfd p{program->pidfd(), POLLIN, 0};
        return poll(&p, 1, 0) == 1;
      },
      "not closed"));
  EXPECT_EQ(program->Reap(), 0);
  const std::string qq("q\0q\0", 4);
  EXPECT_EQ(test::JarEntries(jar).at("1"),
            "HB" + qq + hello + entries_before.at("1").substr(2));
  EXPECT_EQ(Shell("unzip -tq '" + jar.string() + "' >/dev/null"), 0);

  // Started again, the list shows the saved author; leaving the book
  // untouched writes nothing.
  const std::string final_jar = Slurp(jar);
  program =
      std::make_unique<Program>(exe, server.Name(), std::vector<std::string>{});
  ASSERT_TRUE(
      until([&] { return (window = WindowOf(dpy, program->pid())) != 0; },
            "no window after the restart"));
  ASSERT_TRUE(until([&] { return painted() && Count(author_cell(0)) > 20; },
                    "no rows after the restart"));
  // The row is no longer the shown, selected one, so it is drawn unlike
  // the capture made after the edit: it must differ from the old author.
  EXPECT_NE(author_cell(0), old_author);
  user.Click(kListX, kRowY[0]);
  ASSERT_TRUE(until([&] { return Count(dark(kDetail)) > 200; }, "not shown"));
  XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
  user.Key(XK_F4, {XK_Alt_L});
  ASSERT_TRUE(until(
      [&] {
        pollfd p{program->pidfd(), POLLIN, 0};
        return poll(&p, 1, 0) == 1;
      },
      "not closed"));
  EXPECT_EQ(program->Reap(), 0);
  EXPECT_EQ(Slurp(jar), final_jar);
  unsetenv("XDG_DATA_HOME");
}

// ---------------------------------------------------------------------------
// The skinned main window on the X server against the same window drawn by
// the headless start: both runs use the same settings, books and size, so
// the frame, the caption, the close button and the book list's scroll bar
// must show the same pixels. The X server's picture is kept as a PNG and
// compared from that file.

// A picture as 0x00RRGGBB pixels.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const {
    return pixels[size_t(y) * size_t(width) + size_t(x)];
  }
};

bool ReadPng(const std::string& path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  picture.width = int(image.width);
  picture.height = int(image.height);
  picture.pixels.assign(size_t(image.width) * image.height, 0);
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0,
                             nullptr))
    return false;
  for (uint32_t& p : picture.pixels) p &= 0xFFFFFF;
  return true;
}

bool WritePng(const std::string& path, const Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(picture.width);
  image.height = png_uint_32(picture.height);
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> opaque(picture.pixels);
  for (uint32_t& p : opaque) p |= 0xFF000000;
  return png_image_write_to_file(&image, path.c_str(), 0, opaque.data(), 0,
                                 nullptr) != 0;
}

// What the X server shows of a window.
Picture Grab(Display* dpy, ::Window w, int width, int height) {
  Picture picture;
  XImage* image = XGetImage(dpy, w, 0, 0, unsigned(width), unsigned(height),
                            AllPlanes, ZPixmap);
  if (!image) return picture;
  picture.width = width;
  picture.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
  XDestroyImage(image);
  return picture;
}

TEST(QuillstackOnX11Test, TheSkinnedWindowShowsWhatTheHeadlessStartDraws) {
  auto dir = TTempFolder::Create("qs-x11-skin-");
  ASSERT_TRUE(dir);
  const fs::path base = dir->Path();
  const fs::path books = base / "books";
  const std::string make = "python3 '" QS_SOURCE_DIR
                           "/scripts/make-samples' '" +
                           books.string() + "' >/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  // Enough books for the list to scroll.
  for (int i = 0; i < 30; ++i)
    fs::copy_file(books / "山居笔记.jar",
                  books / ("卷" + std::to_string(100 + i) + ".jar"));
  const std::string book = "--EditJar=" + (books / "山居笔记.jar").string();
  // Each run its own copy and settings: a run writes them when it ends.
  auto install = [&](const std::string& name) {
    fs::create_directory(base / name);
    const fs::path exe = base / name / "quillstack";
    fs::copy_file(QS_BINARY_DIR "/src/app/quillstack", exe);
    std::ofstream(base / name / "quillstack.ini")
        << "[Quillstack]\nOpenDir=" << books.string()
        << "\nSortColumn=0\nSortDirection=0\nWindowLeft=0\nWindowTop=0\n"
           "WindowWidth=900\nWindowHeight=640\nWindowLayout=30,200,125\n";
    return exe.string();
  };
  const std::string headless_png = (base / "headless.png").string();
  ASSERT_EQ(Shell("'" + install("headless") + "' --headless '" + headless_png +
                  "' '" + book + "' >/dev/null"),
            0);
  Picture expected;
  ASSERT_TRUE(ReadPng(headless_png, expected));
  ASSERT_EQ(expected.width, 900);
  ASSERT_EQ(expected.height, 640);

  XvfbServer server;
  std::unique_ptr<Display, int (*)(Display*)> display(
      XOpenDisplay(server.Name().c_str()), &XCloseDisplay);
  Display* dpy = display.get();
  ASSERT_NE(dpy, nullptr);
  // The mouse away from the window: nothing under it is hot.
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), 1270, 790, 0);
  XSync(dpy, False);
  Program program(install("x11"), server.Name(), {book});
  ::Window window = 0;
  ASSERT_TRUE(WaitFor(dpy, program, [&] {
    return (window = WindowOf(dpy, program.pid())) != 0;
  })) << "no window";
  XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
  XSync(dpy, False);

  // The points and areas compared: the caption, each border, the caption
  // buttons, and the right edge of the book list, where its scroll bar's
  // arrows and track lie (x, y, w, h).
  struct Area {
    const char* name;
    int x, y, w, h;
  };
  const Area areas[] = {
      {"caption", 300, 3, 300, 14},
      {"left border", 0, 200, 3, 200},
      {"right border", 897, 200, 3, 200},
      {"bottom border", 100, 637, 700, 3},
      {"caption buttons", 820, 2, 76, 19},
      {"book list's bar", 866, 24, 30, 215},
  };
  const std::string shot = (base / "x11.png").string();
  std::string mismatch;
  auto same = [&] {
    Picture grabbed = Grab(dpy, window, 900, 640);
    if (grabbed.pixels.empty() || !WritePng(shot, grabbed)) return false;
    Picture shown;
    if (!ReadPng(shot, shown)) return false;
    for (const Area& a : areas)
      for (int y = a.y; y < a.y + a.h; ++y)
        for (int x = a.x; x < a.x + a.w; ++x)
          if (shown.At(x, y) != expected.At(x, y)) {
            std::ostringstream s;
            s << a.name << " at " << x << "," << y << ": " << std::hex
              << shown.At(x, y) << " instead of " << expected.At(x, y);
            mismatch = s.str();
            return false;
          }
    return true;
  };
  EXPECT_TRUE(WaitFor(dpy, program, same, 30)) << mismatch;

  // The chapters shown: the tab strip above them is the skin's, with no
  // pixel of the classic face.
  const Picture before = Grab(dpy, window, 900, 640);
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), kStripX, kContentsY, 0);
  XTestFakeButtonEvent(dpy, 1, True, 0);
  XTestFakeButtonEvent(dpy, 1, False, 0);
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), 1270, 790, 0);
  XSync(dpy, False);
  constexpr uint32_t kClassicFace = 0xD4D0C8;
  const Area strip{"tab strip", 170, 232, 720, 20};
  int changed = 0, classic = 0;
  EXPECT_TRUE(WaitFor(
      dpy, program,
      [&] {
        Picture now = Grab(dpy, window, 900, 640);
        if (now.pixels.empty()) return false;
        changed = classic = 0;
        for (int y = strip.y; y < strip.y + strip.h; ++y)
          for (int x = strip.x; x < strip.x + strip.w; ++x) {
            changed += now.At(x, y) != before.At(x, y);
            classic += now.At(x, y) == kClassicFace;
          }
        return changed > 1000;
      },
      20))
      << "the chapters were not shown";
  EXPECT_EQ(classic, 0);
}

}  // namespace
}  // namespace qs
