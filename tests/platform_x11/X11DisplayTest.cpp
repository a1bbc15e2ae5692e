// Windows, presenting, input and waiting on a real (virtual) X server.
#include <unistd.h>

#include <cstring>
#include <thread>

#include "X11Fixture.h"

namespace qs {
namespace {

using std::chrono::milliseconds;

// Runs an X11Display against a private server and judges it from a second connection, which reads
// pixels and properties and injects input. The two connections have no common order, so a test
// syncs the display before the peer looks or clicks, and flushes or syncs the peer before it waits
// for an event. Events are then taken with Next(), which drops those it passes over, so they have
// to be asked for in the order they arrive. The pixel tests compare a generated pattern with what
// the server holds, and the key tests build on a window that already has the focus.
std::string PeerProperty(Display* dpy, Window w, const char* name,
                         Atom* type_out = nullptr, int* format_out = nullptr) {
  const Atom property = XInternAtom(dpy, name, False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(dpy, w, property, 0, 1024, False, AnyPropertyType, &type,
                     &format, &count, &after, &data);
  std::string value;
  if (data) {
    // Xlib returns items of format 32 as longs, which take 8 bytes each on 64-bit Linux, not 4.
    // Five such items therefore give a value of 40 bytes there, which Longs() splits again.
    const size_t unit = format == 32 ? sizeof(long) : format / 8;
    value.assign(reinterpret_cast<char*>(data), count * unit);
    XFree(data);
  }
  if (type_out) *type_out = type;
  if (format_out) *format_out = format;
  return value;
}

// Copies rather than casts, since the string's bytes need not be aligned for long. Bytes left over
// after the last whole long are dropped.
std::vector<long> Longs(const std::string& value) {
  std::vector<long> out(value.size() / sizeof(long));
  std::memcpy(out.data(), value.data(), out.size() * sizeof(long));
  return out;
}

// Red follows x, green follows y and blue mixes both, so an image shifted by a row or a column
// does not match. At x = 10, y = 20 with salt 0 the pixel is 0x46641E: 70, 100 and 10 ^ 20 = 30.
// The top byte stays 0 for salts below 0x01000000, which the comparison with ReadBack() needs, as
// that masks it off.
std::vector<std::uint32_t> Pattern(int width, int height, std::uint32_t salt) {
  std::vector<std::uint32_t> px(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      px[static_cast<size_t>(y) * width + x] =
          ((((x * 7) & 0xFF) << 16) | (((y * 5) & 0xFF) << 8) |
           ((x ^ y) & 0xFF)) ^
          salt;
    }
  }
  return px;
}

class X11PresentTest : public X11Fixture,
                       public ::testing::WithParamInterface<bool> {
 protected:
  // Does not call the fixture's SetUp(), which would start a display with shared memory whatever
  // the parameter says.
  void SetUp() override { StartDisplay(GetParam()); }
};

TEST_P(X11PresentTest, SendsOnlyTheDamagedRectangles) {
  constexpr int kW = 160;
  constexpr int kH = 120;
  const X11WindowId w = ShowForm({20, 30, 20 + kW, 30 + kH});
  // Without this check both runs could go through the same path and still pass.
  EXPECT_EQ(display_->UsesShm(), GetParam());

  std::vector<std::uint32_t> px = Pattern(kW, kH, 0);
  // A surface wider than the window (stride) must still line up.
  const RECT all{0, 0, kW, kH};
  display_->Present(w, {px.data(), kW, kH, kW * 4}, {&all, 1});
  display_->Sync();
  EXPECT_EQ(ReadBack(w, kW, kH), px);

  const std::vector<std::uint32_t> before = px;
  // This salt flips every colour bit, so each pixel differs from the first frame. A pixel sent
  // needlessly and a pixel left out are both counted below.
  px = Pattern(kW, kH, 0x00FFFFFF);
  // The second rectangle reaches past the 160 x 120 window and has to be clipped to 150..160 by
  // 100..120. That is why the check below has no upper limits for it.
  const RECT damage[] = {{10, 20, 110, 40}, {150, 100, 170, 130}};
  // The surface holds the new frame everywhere, but outside `damage` the window must keep the old
  // one.
  display_->Present(w, {px.data(), kW, kH, kW * 4}, damage);
  display_->Sync();
  const std::vector<std::uint32_t> got = ReadBack(w, kW, kH);
  ASSERT_EQ(got.size(), px.size());
  int wrong = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const bool damaged =
          (x >= 10 && x < 110 && y >= 20 && y < 40) || (x >= 150 && y >= 100);
      const size_t i = static_cast<size_t>(y) * kW + x;
      wrong += got[i] != (damaged ? px[i] : before[i]);
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_P(X11PresentTest, PresentsFromASurfaceWithPaddedRows) {
  constexpr int kW = 50;
  constexpr int kH = 40;
  constexpr int kStridePixels = 64;
  const X11WindowId w = ShowForm({0, 0, kW, kH});
  // Each row has 14 pixels of padding in a colour of their own. Were the stride taken for the
  // width, row 1 would start in that padding at pixel 50 instead of at 64, and the images would
  // differ.
  std::vector<std::uint32_t> padded(kStridePixels * kH, 0x123456);
  const std::vector<std::uint32_t> px = Pattern(kW, kH, 0x0A0B0C);
  for (int y = 0; y < kH; ++y) {
    std::copy_n(px.begin() + y * kW, kW, padded.begin() + y * kStridePixels);
  }
  const RECT all{0, 0, kW, kH};
  display_->Present(w, {padded.data(), kW, kH, kStridePixels * 4}, {&all, 1});
  display_->Sync();
  EXPECT_EQ(ReadBack(w, kW, kH), px);
}

TEST_P(X11PresentTest, FramesInARowEndOnTheLastOne) {
  // Frames sent one after another without waiting (an animation): each
  // changes the whole window or a part, and what stays is the last of each
  // part.
  constexpr int kW = 120;
  constexpr int kH = 90;
  const X11WindowId w = ShowForm({0, 0, kW, kH});
  std::vector<std::uint32_t> expected(kW * kH);
  for (std::uint32_t frame = 1; frame <= 24; ++frame) {
    // The salt changes with the frame, so pixels left from an earlier frame are told apart from
    // the current ones.
    const std::vector<std::uint32_t> px = Pattern(kW, kH, frame * 0x010203);
    // Every third frame covers the window; the others are a strip up to 30 wide that moves right
    // and down and reaches the bottom. Frame 1 gives {4, 3, 34, 90}. For frame 23 the right edge
    // would be 122 and is held to 120, which also keeps the writes to `expected` inside their row.
    const RECT part = frame % 3 == 0
                          ? RECT{0, 0, kW, kH}
                          : RECT{LONG(frame * 4), LONG(frame * 3),
                                 std::min<LONG>(frame * 4 + 30, kW), kH};
    // `px` dies at the end of each pass, and no Sync() comes in between, so the pixels must not be
    // read from it after Present() returns.
    display_->Present(w, {px.data(), kW, kH, kW * 4}, {&part, 1});
    for (LONG y = part.top; y < part.bottom; ++y) {
      for (LONG x = part.left; x < part.right; ++x) {
        expected[y * kW + x] = px[y * kW + x];
      }
    }
  }
  display_->Sync();
  EXPECT_EQ(ReadBack(w, kW, kH), expected);
}

// Runs each test once per way of sending pixels, with the name of the way in the test's name.
INSTANTIATE_TEST_SUITE_P(ShmAndPutImage, X11PresentTest,
                         ::testing::Values(true, false), [](const auto& info) {
                           return info.param ? "Shm" : "PutImage";
                         });

using X11DisplayTest = X11Fixture;

TEST_F(X11DisplayTest, ExposureNamesTheUncoveredPart) {
  const X11WindowId w = ShowForm({0, 0, 200, 100});
  // The first exposure, for the newly shown window, has to be taken here; otherwise it would be
  // mistaken for the one the cover causes.
  auto first = Next(X11EventType::kExpose, w);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->rect, (RECT{0, 0, 200, 100}));

  // Another program's window covers part of ours and goes away.
  XSetWindowAttributes a{};
  a.override_redirect = True;
  Window cover = XCreateWindow(peer_, DefaultRootWindow(peer_), 50, 20, 30, 40,
                               0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect, &a);
  XMapRaised(peer_, cover);
  XSync(peer_, False);
  XDestroyWindow(peer_, cover);
  XSync(peer_, False);
  // The cover was 30 x 40 at (50, 20), so its right and bottom edges are 80 and 60. Only that part
  // may be reported, not the whole window.
  auto again = Next(X11EventType::kExpose, w);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->rect, (RECT{50, 20, 80, 60}));
}

TEST_F(X11DisplayTest, FormsPopupsAndTheOverlay) {
  X11WindowOptions form_options;
  form_options.bounds = {10, 20, 310, 220};
  form_options.title = "Quillstack 书架";
  const X11WindowId form = display_->CreateWindow(form_options);
  X11WindowOptions popup_options;
  popup_options.kind = X11WindowKind::kPopup;
  popup_options.bounds = {5, 5, 55, 25};
  const X11WindowId popup = display_->CreateWindow(popup_options);
  X11WindowOptions overlay_options;
  // No bounds are given for the overlay; it is expected to take the size of the whole screen, 1280
  // x 800.
  overlay_options.kind = X11WindowKind::kOverlay;
  const X11WindowId overlay = display_->CreateWindow(overlay_options);
  // The peer asks about these windows next, and the server must have created them by then.
  display_->Sync();

  XWindowAttributes attributes{};
  XGetWindowAttributes(peer_, form, &attributes);
  EXPECT_FALSE(attributes.override_redirect);
  EXPECT_EQ(attributes.x, 10);
  EXPECT_EQ(attributes.width, 300);
  XGetWindowAttributes(peer_, popup, &attributes);
  EXPECT_TRUE(attributes.override_redirect);
  XGetWindowAttributes(peer_, overlay, &attributes);
  EXPECT_TRUE(attributes.override_redirect);
  EXPECT_EQ(attributes.width, 1280);
  EXPECT_EQ(attributes.height, 800);

  Atom type = 0;
  EXPECT_EQ(PeerProperty(peer_, form, "_NET_WM_NAME", &type),
            "Quillstack 书架");
  EXPECT_EQ(type, XInternAtom(peer_, "UTF8_STRING", False));
  EXPECT_EQ(Longs(PeerProperty(peer_, form, "_NET_WM_PID")),
            std::vector<long>{getpid()});
  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(peer_, form, &hint));
  EXPECT_STREQ(hint.res_class, "Quillstack");
  XFree(hint.res_name);
  XFree(hint.res_class);
  // No window-manager decorations: flags = decorations, decorations = none.
  const std::vector<long> motif =
      Longs(PeerProperty(peer_, form, "_MOTIF_WM_HINTS"));
  ASSERT_EQ(motif.size(), 5u);
  EXPECT_EQ(motif[0], 2);
  EXPECT_EQ(motif[2], 0);

  // The overlay shows nothing and takes no input until shaped.
  int count = -1;
  int ordering = 0;
  XRectangle* rects =
      XShapeGetRectangles(peer_, overlay, ShapeInput, &count, &ordering);
  EXPECT_EQ(count, 0);
  if (rects) XFree(rects);
  rects = XShapeGetRectangles(peer_, overlay, ShapeBounding, &count, &ordering);
  EXPECT_EQ(count, 0);
  if (rects) XFree(rects);
  const RECT drawn{100, 100, 140, 130};
  display_->SetShape(overlay, {&drawn, 1});
  display_->Sync();
  rects = XShapeGetRectangles(peer_, overlay, ShapeBounding, &count, &ordering);
  // Must be an ASSERT, as the next lines read rects[0]. The same holds for the counts of 2 and 1
  // further down.
  ASSERT_EQ(count, 1);
  EXPECT_EQ(rects[0].x, 100);
  EXPECT_EQ(rects[0].width, 40);
  XFree(rects);
  // Giving the overlay a visible shape must leave its input shape empty, so that clicks on the
  // drawn part still reach the window below.
  rects = XShapeGetRectangles(peer_, overlay, ShapeInput, &count, &ordering);
  EXPECT_EQ(count, 0);
  if (rects) XFree(rects);

  // A shaped form: drawing and input both follow the region.
  const RECT shape[] = {{0, 0, 300, 10}, {5, 10, 295, 200}};
  // The two rectangles make a form that is 10 pixels inset-free at the top and 5 pixels narrower
  // on both sides below. The second has height 200 - 10 = 190.
  display_->SetShape(form, shape);
  display_->Sync();
  for (int kind : {ShapeBounding, ShapeInput}) {
    rects = XShapeGetRectangles(peer_, form, kind, &count, &ordering);
    ASSERT_EQ(count, 2) << kind;
    EXPECT_EQ(rects[1].x, 5);
    EXPECT_EQ(rects[1].height, 190);
    XFree(rects);
  }
  display_->ClearShape(form);
  display_->Sync();
  // A window without a shape is reported as a single rectangle of its full size, so the count is 1
  // and not 0.
  rects = XShapeGetRectangles(peer_, form, ShapeBounding, &count, &ordering);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(rects[0].width, 300);
  XFree(rects);

  // Moving and sizing reach the server and come back as a configure event.
  display_->Show(form);
  // Bounds are edges, not sizes: this asks for 200 x 100 at (40, 50).
  display_->SetBounds(form, {40, 50, 240, 150});
  auto configured = Next(X11EventType::kConfigure, form);
  ASSERT_TRUE(configured);
  EXPECT_EQ(configured->rect, (RECT{40, 50, 240, 150}));
  EXPECT_EQ(display_->Bounds(form), (RECT{40, 50, 240, 150}));
  display_->DestroyWindow(popup);
  display_->Sync();
  // Asking for a window that has been destroyed gives an empty rectangle, not its last bounds.
  EXPECT_EQ(display_->Bounds(popup), RECT{});
}

TEST_F(X11DisplayTest, WorkAreaFollowsTheWindowManager) {
  EXPECT_EQ(display_->ScreenSize(), (SIZE{1280, 800}));
  // As long as no window manager has published anything, the work area is the whole screen.
  EXPECT_EQ(display_->WorkArea(), (RECT{0, 0, 1280, 800}));
  // A window manager publishes two desktops and switches to the second.
  const long areas[] = {0, 0, 1280, 770, 0, 40, 1280, 760};
  // Desktops are counted from 0, so 1 is the second.
  const long desktop = 1;
  Window root = DefaultRootWindow(peer_);
  XChangeProperty(peer_, root, XInternAtom(peer_, "_NET_WORKAREA", False),
                  XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(areas), 8);
  XChangeProperty(peer_, root,
                  XInternAtom(peer_, "_NET_CURRENT_DESKTOP", False),
                  XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&desktop), 1);
  // The server has both properties once this returns, so the display cannot find the new areas
  // together with the old desktop when it looks.
  XSync(peer_, False);
  EXPECT_TRUE(Next(X11EventType::kWorkAreaChanged));
  EXPECT_EQ(display_->WorkArea(), (RECT{0, 40, 1280, 800}));
}

TEST_F(X11DisplayTest, PointerEventsInScreenCoordinates) {
  const X11WindowId w = ShowForm({100, 100, 300, 250});
  XTestFakeMotionEvent(peer_, -1, 150, 170, 0);
  XFlush(peer_);
  // The enter event comes before the motion. Asked for the other way round, Next() would drop it
  // while looking for the motion.
  auto enter = Next(X11EventType::kEnter, w);
  ASSERT_TRUE(enter);
  auto motion = Next(X11EventType::kMotion, w);
  ASSERT_TRUE(motion);
  // In the window's own coordinates this would be (50, 70), so the check tells the two systems
  // apart.
  EXPECT_EQ(motion->pt, (POINT{150, 170}));

  struct Case {
    unsigned x_button;
    X11EventType type;
    X11Button button;
    int wheel;
    bool horizontal;
  };
  // X reports the wheel as buttons: 4 and 5 are up and down, 6 and 7 are left and right. One notch
  // is 120, positive for up and for right. X also counts the middle button as 2 and the right one
  // as 3, which the rows keep apart.
  const Case cases[] = {
      {1, X11EventType::kButtonDown, X11Button::kLeft, 0, false},
      {3, X11EventType::kButtonDown, X11Button::kRight, 0, false},
      {2, X11EventType::kButtonDown, X11Button::kMiddle, 0, false},
      {4, X11EventType::kWheel, X11Button::kNone, 120, false},
      {5, X11EventType::kWheel, X11Button::kNone, -120, false},
      {6, X11EventType::kWheel, X11Button::kNone, -120, true},
      {7, X11EventType::kWheel, X11Button::kNone, 120, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x_button);
    XTestFakeButtonEvent(peer_, c.x_button, True, 0);
    XTestFakeButtonEvent(peer_, c.x_button, False, 0);
    XFlush(peer_);
    auto down = Next(c.type, w);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->pt, (POINT{150, 170}));
    EXPECT_EQ(down->button, c.button);
    EXPECT_EQ(down->wheel_delta, c.wheel);
    EXPECT_EQ(down->horizontal, c.horizontal);
    // Only real buttons have a release to wait for; a wheel notch is complete with its press.
    if (c.type == X11EventType::kButtonDown) {
      auto up = Next(X11EventType::kButtonUp, w);
      ASSERT_TRUE(up);
      EXPECT_EQ(up->button, c.button);
    }
  }
  XTestFakeButtonEvent(peer_, 1, True, 0);
  XFlush(peer_);
  ASSERT_TRUE(Next(X11EventType::kButtonDown, w));
  // Bit 0x80 means held down, and 0x01 is the virtual key code of the left button. The event is
  // taken first, so that the display has seen the press before it is asked.
  EXPECT_EQ(display_->KeyState(0x01) & 0x80, 0x80);  // left button down
  XTestFakeButtonEvent(peer_, 1, False, 0);
  XFlush(peer_);
  auto up = Next(X11EventType::kButtonUp, w);
  ASSERT_TRUE(up);
  EXPECT_TRUE(up->state & kX11LeftButton);  // held until this event
  EXPECT_EQ(display_->KeyState(0x01) & 0x80, 0);

  XTestFakeMotionEvent(peer_, -1, 500, 500, 0);
  XFlush(peer_);
  auto leave = Next(X11EventType::kLeave, w);
  ASSERT_TRUE(leave);
  // The point lies outside the window, and is still given in screen coordinates.
  EXPECT_EQ(leave->pt, (POINT{500, 500}));
  EXPECT_EQ(display_->CursorPos(), (POINT{500, 500}));
}

TEST_F(X11DisplayTest, AGrabKeepsThePointerOutsideTheWindow) {
  const X11WindowId a = ShowForm({0, 0, 100, 100}, X11WindowKind::kPopup);
  const X11WindowId b = ShowForm({200, 0, 300, 100}, X11WindowKind::kPopup);
  ASSERT_TRUE(display_->GrabPointer(a));
  // A click outside every window of ours still reaches the grabbing one.
  XTestFakeMotionEvent(peer_, -1, 600, 500, 0);
  XTestFakeButtonEvent(peer_, 1, True, 0);
  XTestFakeButtonEvent(peer_, 1, False, 0);
  XFlush(peer_);
  // No window is named here, so an event sent to the wrong one is caught by the check below
  // instead of being skipped.
  auto down = Next(X11EventType::kButtonDown);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->window, a);
  EXPECT_EQ(down->pt, (POINT{600, 500}));
  ASSERT_TRUE(Next(X11EventType::kButtonUp, a));
  display_->UngrabPointer();
  display_->Sync();  // before the other connection clicks
  // The pointer is still at (600, 500), so this click repeats the one that the grab had caught. If
  // the grab were still in force, it would be the next button event and the checks below would see
  // window `a` at that point.
  XTestFakeButtonEvent(peer_, 1, True, 0);
  XTestFakeButtonEvent(peer_, 1, False, 0);
  XTestFakeMotionEvent(peer_, -1, 250, 50, 0);
  XTestFakeButtonEvent(peer_, 1, True, 0);
  XTestFakeButtonEvent(peer_, 1, False, 0);
  XFlush(peer_);
  down = Next(X11EventType::kButtonDown);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->window, b);  // the click outside went elsewhere
  EXPECT_EQ(down->pt, (POINT{250, 50}));
}

// Adds a window that holds the keyboard focus, because injected keys go to whichever window has
// it. SetUp() waits for the focus event; keys sent before then could miss the window.
class X11KeyTest : public X11Fixture {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    window_ = ShowForm({0, 0, 200, 100});
    display_->Activate(window_);
    ASSERT_TRUE(Next(X11EventType::kFocusIn, window_));
  }

  // Turns the symbol into the key code of the server's current layout, so a test that changes the
  // layout has to look up its code beforehand. A failed ASSERT leaves only this helper, and the
  // calling test goes on. The flush sends the request but does not wait for the display to see it.
  void Key(KeySym sym, bool press) {
    const unsigned code = XKeysymToKeycode(peer_, sym);
    ASSERT_NE(code, 0u) << sym;
    XTestFakeKeyEvent(peer_, code, press ? True : False, 0);
    XFlush(peer_);
  }

  X11WindowId window_ = 0;
};

TEST_F(X11KeyTest, KeysMapToVirtualKeyCodes) {
  struct Case {
    KeySym sym;
    std::uint16_t vk;
    bool extended;
    std::u16string text;
  };
  // Some keys share a code and differ only in `extended`: Return and the keypad's Enter are both
  // 0x0D. Keys that type nothing have an empty text, while Return, Backspace, Escape and Tab type
  // a control character.
  const Case cases[] = {
      {XK_a, 'A', false, u"a"},
      {XK_7, '7', false, u"7"},
      {XK_F5, 0x74, false, u""},
      {XK_F12, 0x7B, false, u""},
      {XK_Return, 0x0D, false, u"\r"},
      {XK_KP_Enter, 0x0D, true, u"\r"},
      {XK_BackSpace, 0x08, false, u"\b"},
      {XK_Escape, 0x1B, false, u"\x1B"},
      {XK_Tab, 0x09, false, u"\t"},
      {XK_Delete, 0x2E, true, u""},
      {XK_Right, 0x27, true, u""},
      {XK_Home, 0x24, true, u""},
      {XK_Super_L, 0x5B, true, u""},
      {XK_Menu, 0x5D, true, u""},
      {XK_KP_Divide, 0x6F, true, u"/"},
      {XK_KP_Multiply, 0x6A, false, u"*"},
      {XK_KP_Subtract, 0x6D, false, u"-"},
      {XK_KP_Add, 0x6B, false, u"+"},
      {XK_comma, 0xBC, false, u","},
      {XK_bracketleft, 0xDB, false, u"["},
      {XK_apostrophe, 0xDE, false, u"'"},
      {XK_Control_R, 0x11, true, u""},
      {XK_Alt_L, 0x12, false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(XKeysymToString(c.sym));
    Key(c.sym, true);
    Key(c.sym, false);
    auto down = Next(X11EventType::kKeyDown, window_);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->vk, c.vk);
    EXPECT_EQ(down->extended, c.extended);
    EXPECT_FALSE(down->repeat);
    // X key codes lie 8 above the scan codes. On the usual PC layout, for example, A has key code
    // 38 and scan code 30.
    EXPECT_EQ(down->scan_code, XKeysymToKeycode(peer_, c.sym) - 8);
    // Text comes between the press and the release, or not at all.
    X11Event ev;
    std::u16string text;
    std::optional<X11Event> up;
    // Reads the events itself, because Next() would throw away the characters while looking for
    // the release. The inner loop empties the queue even after the release, so text that came late
    // would also be added and fail the comparison.
    while (!up) {
      ASSERT_TRUE(display_->WaitEvent(std::chrono::seconds(10)));
      while (display_->PollEvent(ev)) {
        if (ev.type == X11EventType::kChar) text += ev.text;
        if (ev.type == X11EventType::kKeyUp) up = ev;
      }
    }
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(up->vk, c.vk);
  }
}

TEST_F(X11KeyTest, KeypadFollowsNumLock) {
  // Number lock off: the keypad moves the caret.
  Key(XK_KP_End, true);
  Key(XK_KP_End, false);
  auto down = Next(X11EventType::kKeyDown, window_);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->vk, 0x23);  // End, not extended
  EXPECT_FALSE(down->extended);
  // Bit 1 tells whether the lock is on, apart from bit 0x80 for a key being held.
  EXPECT_EQ(display_->KeyState(0x90) & 1, 0);

  Key(XK_Num_Lock, true);
  Key(XK_Num_Lock, false);
  // Skips the release of the keypad key, which is still waiting in the queue.
  down = Next(X11EventType::kKeyDown, window_);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->vk, 0x90);
  // Taken before the state is read, so that the whole press of Num Lock has been handled.
  ASSERT_TRUE(Next(X11EventType::kKeyUp, window_));
  EXPECT_EQ(display_->KeyState(0x90) & 1, 1);

  // This is the same physical key as before. With the lock on it has to give code 0x61 and the
  // text "1" in place of End.
  Key(XK_KP_End, true);
  Key(XK_KP_End, false);
  down = Next(X11EventType::kKeyDown, window_);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->vk, 0x61);  // numpad 1
  auto text = Next(X11EventType::kChar, window_);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, u"1");
  auto up = Next(X11EventType::kKeyUp, window_);
  ASSERT_TRUE(up);
  EXPECT_EQ(up->vk, 0x61);
}

TEST_F(X11KeyTest, KeyStateFollowsModifiersAndLocks) {
  Key(XK_Shift_R, true);
  auto shift = Next(X11EventType::kKeyDown, window_);
  ASSERT_TRUE(shift);
  // The event carries the common code for either Shift, 0x10. Which side it was is known only from
  // the key state, where 0xA0 is left and 0xA1 is right.
  EXPECT_EQ(shift->vk, 0x10);
  EXPECT_EQ(display_->KeyState(0x10) & 0x80, 0x80);
  EXPECT_EQ(display_->KeyState(0xA1) & 0x80, 0x80);  // right shift
  EXPECT_EQ(display_->KeyState(0xA0) & 0x80, 0);

  // Shift is still down here, so the key must keep code 'A', carry the Shift flag and type a
  // capital letter.
  Key(XK_a, true);
  Key(XK_a, false);
  auto first = Next(X11EventType::kKeyDown, window_);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->repeat);
  EXPECT_TRUE(first->state & kX11Shift);
  auto text = Next(X11EventType::kChar, window_);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, u"A");
  // Takes the release of A, so that the next release asked for is that of Shift.
  ASSERT_TRUE(Next(X11EventType::kKeyUp, window_));

  Key(XK_Shift_R, false);
  auto released = Next(X11EventType::kKeyUp, window_);
  ASSERT_TRUE(released);
  EXPECT_EQ(released->vk, 0x10);
  EXPECT_EQ(display_->KeyState(0x10) & 0x80, 0);
  EXPECT_EQ(display_->KeyState(0xA1) & 0x80, 0);

  // Compares with the state found at the start instead of assuming the lock is off; `caps ^ 1` is
  // the other state.
  const std::uint8_t caps = display_->KeyState(0x14) & 1;
  Key(XK_Caps_Lock, true);
  Key(XK_Caps_Lock, false);
  ASSERT_TRUE(Next(X11EventType::kKeyUp, window_));
  EXPECT_EQ(display_->KeyState(0x14) & 1, caps ^ 1);
}

TEST_F(X11KeyTest, TextArrivesAsUtf16) {
  // Give a spare key code a symbol beyond Latin-1, as a keyboard layout
  // for another script would.
  int min_code = 0;
  int max_code = 0;
  XDisplayKeycodes(peer_, &min_code, &max_code);
  int spare = 0;
  // Searches from the highest code down and stops at the first that has no symbol in any position.
  // `spare` stays 0 if there is none, and the ASSERT below ends the test.
  for (int code = max_code; code >= min_code && !spare; --code) {
    int per_code = 0;
    KeySym* syms = XGetKeyboardMapping(peer_, code, 1, &per_code);
    bool empty = true;
    for (int i = 0; i < per_code; ++i) empty &= syms[i] == NoSymbol;
    XFree(syms);
    if (empty) spare = code;
  }
  ASSERT_NE(spare, 0);
  struct Case {
    KeySym sym;
    std::u16string text;
  };
  // A symbol of 0x01000000 plus a code point stands for that character, so 0x1004E2D is U+4E2D.
  // U+1F600 needs two UTF-16 units: 0xF600 remains after taking off 0x10000, its upper ten bits
  // give 0xD83D and its lower ten 0xDE00. XK_eacute is one of the older symbols without that
  // prefix.
  const Case cases[] = {{0x1004E2D, u"中"},
                        {XK_eacute, u"é"},
                        {0x101F600, u"\xD83D\xDE00"}};  // outside the BMP
  for (const Case& c : cases) {
    // One symbol without Shift and one with it, so either state types the same.
    KeySym syms[2] = {c.sym, c.sym};
    XChangeKeyboardMapping(peer_, spare, 2, syms, 1);
    // The new layout must be in place before the key is pressed, and the display has to follow
    // each change, as the same key code is used for all the cases.
    XSync(peer_, False);
    XTestFakeKeyEvent(peer_, spare, True, 0);
    XTestFakeKeyEvent(peer_, spare, False, 0);
    XFlush(peer_);
    auto text = Next(X11EventType::kChar, window_);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, c.text);
  }
}

TEST_F(X11KeyTest, KeysOfAnotherScriptKeepTheirPlace) {
  // The C key of a Cyrillic layout types "с" but is still the C key, so
  // that Ctrl+C copies.
  const int code = XKeysymToKeycode(peer_, XK_c);
  KeySym syms[2] = {XK_Cyrillic_es, XK_Cyrillic_ES};
  XChangeKeyboardMapping(peer_, code, 2, syms, 1);
  XSync(peer_, False);
  XTestFakeKeyEvent(peer_, code, True, 0);
  XTestFakeKeyEvent(peer_, code, False, 0);
  XFlush(peer_);
  auto down = Next(X11EventType::kKeyDown, window_);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->vk, 'C');
  auto text = Next(X11EventType::kChar, window_);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, u"с");
}

TEST_F(X11DisplayTest, WaitReturnsAtTheTimeoutOrEarlierForAnEvent) {
  // Nothing shown yet, so nothing can arrive.
  X11Event ev;
  // With nothing to wait for, the call must return false, and not before the time is up. A
  // time-out of 0 has to come back as well and not wait for ever.
  for (milliseconds timeout :
       {milliseconds(0), milliseconds(30), milliseconds(120)}) {
    const std::uint64_t start_ms = display_->NowMs();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(display_->WaitEvent(timeout));
    EXPECT_GE(std::chrono::steady_clock::now() - start, timeout);
    EXPECT_GE(display_->NowMs() - start_ms,
              static_cast<std::uint64_t>(timeout.count()));
  }

  // Another thread wakes the wait long before its time-out.
  const auto start = std::chrono::steady_clock::now();
  // The thread may call Wake() before the wait below has begun. The wake must then be remembered,
  // or the wait would run to its limit.
  std::thread waker([&] { display_->Wake(); });
  EXPECT_TRUE(display_->WaitEvent(std::chrono::seconds(30)));
  waker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // A wake ends the wait but leaves no event behind.
  EXPECT_FALSE(display_->PollEvent(ev));

  // So does input from the server.
  const X11WindowId w = ShowForm({0, 0, 100, 100});
  ASSERT_TRUE(Next(X11EventType::kExpose, w));
  XTestFakeMotionEvent(peer_, -1, 40, 40, 0);
  XFlush(peer_);
  const auto input_start = std::chrono::steady_clock::now();
  // The limit is far above what the input needs, so coming back earlier shows that the input ended
  // the wait even on a slow machine. The event may be another than the motion, which is why Next()
  // looks for that separately.
  EXPECT_TRUE(display_->WaitEvent(std::chrono::seconds(30)));
  EXPECT_LT(std::chrono::steady_clock::now() - input_start,
            std::chrono::seconds(30));
  EXPECT_TRUE(Next(X11EventType::kMotion, w));
}

}  // namespace
}  // namespace qs
