// A fresh platform on the headless display per test, with the program's
// application, screen and mouse objects.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/backend/Headless.h"
#include "platform/framework/Forms.h"
#include "platform/user/Platform.h"

namespace qs {

class FrameworkTest : public ::testing::Test {
 protected:
  FrameworkTest() {
    auto headless = std::make_unique<Headless>();
    headless_ = headless.get();
    platform_ = std::make_unique<Platform>(std::move(headless));
    application_ = std::make_unique<TApplication>(nullptr);
    screen_ = std::make_unique<TScreen>(nullptr);
    mouse_ = std::make_unique<TMouse>();
  }
  ~FrameworkTest() override {
    application_.reset();
    screen_.reset();
    mouse_.reset();
    platform_.reset();
  }

  Headless& hl() { return *headless_; }
  void Pump() { hl().PumpUntilIdle(); }

  // A form shown at (100, 100) with the given client size.
  TForm* NewForm(int client_width, int client_height) {
    auto* form = new TForm(nullptr);
    form->SetBounds(100, 100, 400, 300);
    form->HandleNeeded();
    form->SetClientWidth(client_width);
    form->SetClientHeight(client_height);
    form->Show();
    Pump();
    return form;
  }

  // The screen point of a control's client point.
  static POINT OnScreen(const TControl* c, int x, int y) {
    return c->ClientToScreen(POINT{x, y});
  }

  std::unique_ptr<Platform> platform_;
  Headless* headless_ = nullptr;
  std::unique_ptr<TApplication> application_;
  std::unique_ptr<TScreen> screen_;
  std::unique_ptr<TMouse> mouse_;
};

inline std::vector<int> Bounds(const TControl* c) {
  return {c->Left(), c->Top(), c->Width(), c->Height()};
}

}  // namespace qs
