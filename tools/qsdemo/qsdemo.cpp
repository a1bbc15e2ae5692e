// qsdemo: demonstration windows of the platform and the program's controls.
//
//   qsdemo [--window NAME] --headless OUT.png
//       renders the window on the headless display, after its scripted
//       input, and writes its pixels as PNG
//   qsdemo [--window NAME] --seconds N
//       shows the window on the X display for N seconds
//   qsdemo --list
//       names the windows
//
// Without --window the first window ("main") is shown.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "DemoWindows.h"
#include "platform/backend/X11Backend.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Timer.h"
#include "platform/session/HeadlessSession.h"

namespace qs {
namespace {

using demo::DemoWindow;

// Every demonstration window, the default first.
const DemoWindow* const kDemoWindows[] = {
    &demo::kMainDemo, &demo::kNotifierDemo,  &demo::kGalleryDemo,
    &demo::kTreeDemo, &demo::kShellTreeDemo, &demo::kStandardDemo,
    &demo::kSkinDemo, &demo::kSkinnedDemo,
};

const DemoWindow* FindWindow(std::string_view name) {
  for (const DemoWindow* w : kDemoWindows)
    if (name == w->name) return w;
  return nullptr;
}

int RunHeadless(const DemoWindow& window, const std::string& out) {
  HeadlessSession session;
  Headless* headless = &session.headless();
  TForm* form = window.create(session.application());
  form->Show();
  headless->Run(100);
  if (window.script && !window.script(form, *headless)) return 1;
  headless->Run(200);
  if (!headless->WriteWindowPng(form->Handle(), out)) {
    std::fprintf(stderr, "qsdemo: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

int RunOnDisplay(const DemoWindow& window, uint64_t seconds) {
  std::unique_ptr<Backend> backend;
  try {
    backend = std::make_unique<X11Backend>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qsdemo: no X display: %s\n", e.what());
    return 2;
  }
  Session session(std::move(backend));
  TApplication& application = session.application();
  TForm* form = window.create(application);
  // The form closes itself after the given time; a timer spans at most
  // 0x7FFFFFFF ms, so longer runs wait in steps.
  const uint64_t ms =
      seconds > UINT64_MAX / 2000 ? UINT64_MAX / 2 : seconds * 1000;
  const uint64_t quit_at = GetTickCount64() + ms;
  TTimer quit(nullptr);
  quit.SetInterval(UINT(std::min<uint64_t>(ms, 0x7FFFFFFF)));
  quit.OnTimer = [&](TObject*) {
    const uint64_t now = GetTickCount64();
    if (now < quit_at) {
      quit.SetInterval(UINT(std::min<uint64_t>(quit_at - now, 0x7FFFFFFF)));
      return;
    }
    quit.SetEnabled(false);
    form->Close();
  };
  if (ms == 0) application.Terminate();
  application.Run();
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: qsdemo [--window NAME] --headless OUT.png\n"
               "       qsdemo [--window NAME] --seconds N\n"
               "       qsdemo --list\n");
  return 2;
}

int List() {
  for (const DemoWindow* w : kDemoWindows)
    std::printf("%-12s %s\n", w->name, w->description);
  return 0;
}

int Main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) return List();
  const DemoWindow* window = kDemoWindows[0];
  int i = 1;
  if (argc == 5 && std::strcmp(argv[1], "--window") == 0) {
    window = FindWindow(argv[2]);
    if (!window) {
      std::fprintf(stderr, "qsdemo: no window named \"%s\" (see --list)\n",
                   argv[2]);
      return 2;
    }
    i = 3;
  } else if (argc != 3) {
    return Usage();
  }
  const std::string mode = argv[i];
  const char* value = argv[i + 1];
  if (mode == "--headless") return RunHeadless(*window, value);
  if (mode == "--seconds") {
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(value, &end, 10);
    if (end == value || *end || errno == ERANGE || value[0] == '-') {
      return Usage();
    }
    return RunOnDisplay(*window, n);
  }
  return Usage();
}

}  // namespace
}  // namespace qs

int main(int argc, char** argv) { return qs::Main(argc, argv); }
