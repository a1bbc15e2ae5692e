/*
 * Builds the framework's objects over a display and takes them down again. The constructor and
 * destructor go through StartProgram and EndProgram, which a caller may also pair to restart.
 * Between the two, screen(), mouse() and application() have null pointers behind them.
 */
#include "platform/session/HeadlessSession.h"

#include <utility>

namespace qs {

Session::Session(std::unique_ptr<Backend> backend)
    : platform_(std::make_unique<Platform>(std::move(backend))) {
  StartProgram();
}

Session::~Session() {
  EndProgram();
  platform_.reset();
}

void Session::EndProgram() {
  application_.reset();
  mouse_.reset();
  screen_.reset();
}

void Session::StartProgram() {
  screen_ = std::make_unique<TScreen>(nullptr);
  mouse_ = std::make_unique<TMouse>();
  application_ = std::make_unique<TApplication>(nullptr);
}

// The rvalue reference parameter keeps this safe in either argument order: std::move only casts,
// so get() still sees the pointer.
HeadlessSession::HeadlessSession(std::unique_ptr<Headless> display)
    : HeadlessSession(display.get(), std::move(display)) {}

HeadlessSession::HeadlessSession(Headless* display,
                                 std::unique_ptr<Headless>&& owner)
    : Session(std::move(owner)), headless_(display) {}

TForm* HeadlessSession::NewForm(int client_width, int client_height, POINT at,
                                bool show) {
  auto* form = new TForm(nullptr);
  form->SetBounds(at.x, at.y, 400, 300);
  form->HandleNeeded();
  form->SetClientWidth(client_width);
  form->SetClientHeight(client_height);
  if (show) {
    form->Show();
    Pump();
  }
  return form;
}

}  // namespace qs
