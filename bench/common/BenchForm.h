// A headless session with one form of a given client size at the screen's
// corner, for the benchmarks of controls; the form goes first and the
// session after it.
#pragma once

#include "platform/session/HeadlessSession.h"

namespace qs::bench {

class HeadlessForm {
 public:
  // With `show`, the form is shown and the display's messages served.
  HeadlessForm(int client_width, int client_height, bool show = true)
      : form_(session_.NewForm(client_width, client_height, {0, 0}, show)) {}
  ~HeadlessForm() { delete form_; }
  HeadlessForm(const HeadlessForm&) = delete;
  HeadlessForm& operator=(const HeadlessForm&) = delete;

  Headless& headless() { return session_.headless(); }
  TForm* form() { return form_; }

 private:
  HeadlessSession session_;
  TForm* form_;
};

}  // namespace qs::bench
