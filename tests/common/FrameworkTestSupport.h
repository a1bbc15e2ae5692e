// A fresh platform on the headless display per test, with the program's
// application, screen and mouse objects.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/session/HeadlessSession.h"

namespace qs {

class FrameworkTest : public ::testing::Test {
 protected:
  Headless& hl() { return session_.headless(); }
  Platform& platform() { return session_.platform(); }
  void Pump() { hl().PumpUntilIdle(); }

  // A form shown at (100, 100) with the given client size.
  TForm* NewForm(int client_width, int client_height) {
    return session_.NewForm(client_width, client_height);
  }

  // The screen point of a control's client point.
  static POINT OnScreen(const TControl* c, int x, int y) {
    return c->ClientToScreen(POINT{x, y});
  }

  HeadlessSession session_;
};

inline std::vector<int> Bounds(const TControl* c) {
  return {c->Left(), c->Top(), c->Width(), c->Height()};
}

}  // namespace qs
