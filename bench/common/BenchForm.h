// A headless display with the program's application, screen and mouse
// objects and one form of a given client size, for the benchmarks of
// controls; the form goes first and the display last.
#pragma once

#include <memory>

#include "platform/backend/Headless.h"
#include "platform/framework/Forms.h"
#include "platform/user/Platform.h"

namespace qs::bench {

class HeadlessForm {
 public:
  // With `show`, the form is shown and the display's messages served.
  HeadlessForm(int client_width, int client_height, bool show = true) {
    auto headless = std::make_unique<Headless>();
    headless_ = headless.get();
    platform_ = std::make_unique<Platform>(std::move(headless));
    application_ = std::make_unique<TApplication>(nullptr);
    screen_ = std::make_unique<TScreen>(nullptr);
    mouse_ = std::make_unique<TMouse>();
    form_ = new TForm(nullptr);
    form_->SetBounds(0, 0, client_width, client_height);
    form_->HandleNeeded();
    form_->SetClientWidth(client_width);
    form_->SetClientHeight(client_height);
    if (show) {
      form_->Show();
      headless_->PumpUntilIdle();
    }
  }
  ~HeadlessForm() {
    delete form_;
    mouse_.reset();
    screen_.reset();
    application_.reset();
    platform_.reset();
  }
  HeadlessForm(const HeadlessForm&) = delete;
  HeadlessForm& operator=(const HeadlessForm&) = delete;

  Headless& headless() { return *headless_; }
  TForm* form() { return form_; }

 private:
  Headless* headless_ = nullptr;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<TApplication> application_;
  std::unique_ptr<TScreen> screen_;
  std::unique_ptr<TMouse> mouse_;
  TForm* form_ = nullptr;
};

}  // namespace qs::bench
