// What a run of the component framework stands on: the Platform on a
// display, the screen, the mouse and the application, made in that order and
// freed in the opposite one. The application goes first, with the forms it
// owns (they leave the screen's list as they go); the Platform goes last,
// after every object that may still talk to a window.
//
// The program and qsdemo run a `Session` on the display they choose; tests,
// benchmarks, fuzz targets and the headless runs use a `HeadlessSession`.
#pragma once

#include <memory>

#include "platform/backend/Headless.h"
#include "platform/framework/Forms.h"
#include "platform/user/Platform.h"

namespace qs {

class Session {
 public:
  explicit Session(std::unique_ptr<Backend> backend);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Platform& platform() { return *platform_; }
  TScreen& screen() { return *screen_; }
  TMouse& mouse() { return *mouse_; }
  TApplication& application() { return *application_; }

  // The program's objects (the application with its forms, the mouse, the
  // screen) freed, and made anew on the same display: the program ending
  // and starting again while the display stays.
  void EndProgram();
  void StartProgram();

 private:
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<TScreen> screen_;
  std::unique_ptr<TMouse> mouse_;
  std::unique_ptr<TApplication> application_;
};

// A session on the headless display: a virtual screen, input scripted by
// the caller, time that moves only when the caller lets it.
class HeadlessSession : public Session {
 public:
  HeadlessSession() : HeadlessSession(std::make_unique<Headless>()) {}
  // On a display the caller made (another screen size, a display that
  // records what it is asked).
  explicit HeadlessSession(std::unique_ptr<Headless> display);

  Headless& headless() { return *headless_; }
  // Serves every message that is due; returns how many.
  int Pump() { return headless_->PumpUntilIdle(); }

  // A form owned by nobody (the caller deletes it) at `at` with the given
  // client size and its window made; shown, and the display's messages
  // served, unless `show` is false.
  TForm* NewForm(int client_width, int client_height, POINT at = {100, 100},
                 bool show = true);

 private:
  HeadlessSession(Headless* display, std::unique_ptr<Headless>&& owner);

  Headless* headless_;
};

}  // namespace qs
