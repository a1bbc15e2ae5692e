// A private Xvfb per test, our display on it, and a second ("peer")
// connection that plays the other programs: it reads pixels back, drives
// input through XTEST and checks window properties.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "common/XvfbServer.h"
#include "platform/backend/X11Display.h"

// Xlib after the project headers: its macros (None, Status ...) must not
// reach them.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

namespace qs {

class X11Fixture : public ::testing::Test {
 protected:
  static constexpr auto kPatience = std::chrono::seconds(10);

  // `use_shm`: shared memory for every update, else XPutImage for all.
  void StartDisplay(bool use_shm = true) {
    server_ = std::make_unique<XvfbServer>();
    X11Display::Options options;
    options.display_name = server_->Name();
    options.use_shm = use_shm;
    options.shm_min_area = 0;
    display_ = std::make_unique<X11Display>(options);
    peer_ = XOpenDisplay(server_->Name().c_str());
    ASSERT_NE(peer_, nullptr);
  }
  void SetUp() override { StartDisplay(); }
  void TearDown() override {
    if (peer_) XCloseDisplay(peer_);
    peer_ = nullptr;
    display_.reset();
    server_.reset();
  }

  // The next event of `type` (for `window` unless 0), skipping others; the
  // limit only stops a test whose event never comes.
  std::optional<X11Event> Next(X11EventType type, X11WindowId window = 0) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (auto it = seen_.begin(); it != seen_.end(); ++it) {
      if (it->type == type && (window == 0 || it->window == window)) {
        X11Event ev = std::move(*it);
        seen_.erase(it);
        return ev;
      }
    }
    X11Event ev;
    for (;;) {
      while (display_->PollEvent(ev)) {
        if (ev.type == type && (window == 0 || ev.window == window)) return ev;
      }
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return std::nullopt;
      display_->WaitEvent(std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - now));
    }
  }

  // Lets the display handle what has arrived (serving other clients); the
  // events are kept for Next().
  void Serve(std::chrono::milliseconds wait) {
    display_->WaitEvent(wait);
    X11Event ev;
    while (display_->PollEvent(ev)) seen_.push_back(ev);
  }

  X11WindowId ShowForm(const RECT& bounds,
                       X11WindowKind kind = X11WindowKind::kForm) {
    X11WindowOptions options;
    options.kind = kind;
    options.bounds = bounds;
    const X11WindowId w = display_->CreateWindow(options);
    display_->Show(w);
    EXPECT_TRUE(Next(X11EventType::kMapped, w).has_value());
    return w;
  }

  // The window's pixels as the server has them, 0x00RRGGBB.
  std::vector<std::uint32_t> ReadBack(X11WindowId w, int width, int height) {
    XSync(peer_, False);
    XImage* image =
        XGetImage(peer_, w, 0, 0, width, height, AllPlanes, ZPixmap);
    std::vector<std::uint32_t> pixels;
    if (!image) return pixels;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) &
                         0xFFFFFF);
      }
    }
    XDestroyImage(image);
    return pixels;
  }

  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<X11Display> display_;
  Display* peer_ = nullptr;
  std::vector<X11Event> seen_;
};

}  // namespace qs
