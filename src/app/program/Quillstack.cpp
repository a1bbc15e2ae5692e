// quillstack: the program.
//
//   quillstack [--EditJar=BOOK.jar | /EditJar:BOOK.jar | BOOK.jar]
//   quillstack --headless OUT.png [...]
//
// It runs on the X display named by DISPLAY. With --headless OUT.png (taken
// out of the arguments before the command line is parsed) it runs the same
// start on the headless display instead, lets the folder be listed, writes
// the main window's pixels to OUT.png and exits.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/IniUnt.h"
#include "app/MainForm.h"
#include "app/StartUp.h"
#include "controls/ALfcnString.h"
#include "platform/backend/X11Backend.h"
#include "platform/ctrls/Controls.h"
#include "platform/framework/Forms.h"
#include "platform/session/HeadlessSession.h"

namespace qs {
namespace {

// How long the headless run lets timers and the list settle before the
// picture (virtual time).
constexpr uint64_t kHeadlessSettleMs = 1500;

// Whole paths, however long: a cut one would name another folder.
std::string CurrentFolder() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::current_path(ec);
  return ec ? std::string("/") : p.string();
}

std::string ExePath() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

int Run(std::unique_ptr<Backend> backend, Headless* headless,
        const std::string& png, const TMainFormStart& start) {
  Session session(std::move(backend));
  // The processor is identified and the string routines chosen for it
  // once, before the program's own code runs.
  StringRoutines();
  InitCommonControls();
  TApplication& application = session.application();
  application.Initialize();
  application.SetMainFormOnTaskBar(true);
  application.SetTitle(kProgramTitle);
  auto* form = new TfmMainForm(&application, start);
  application.SetMainForm(form);
  if (!headless) {
    application.Run();
    return 0;
  }
  form->Show();
  headless->Run(kHeadlessSettleMs);
  if (!headless->WriteWindowPng(form->Handle(), png)) {
    std::fprintf(stderr, "quillstack: cannot write %s\n", png.c_str());
    return 1;
  }
  form->Close();
  headless->Run(100);
  return 0;
}

}  // namespace
}  // namespace qs

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // Our own option, not the command line's: --headless OUT.png.
  std::string png;
  bool headless = false;
  for (size_t i = 1; i < args.size();) {
    if (args[i] == "--headless" && i + 1 < args.size()) {
      png = args[i + 1];
      args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
      headless = true;
    } else if (args[i].starts_with("--headless=")) {
      png = args[i].substr(11);
      args.erase(args.begin() + long(i));
      headless = true;
    } else {
      ++i;
    }
  }
  if (headless && png.empty()) {
    std::fprintf(stderr, "usage: quillstack --headless OUT.png [BOOK]\n");
    return 2;
  }
  qs::TMainFormStart start;
  start.startup_book = qs::StartupBookPath(args, qs::CurrentFolder());
  start.settings_file = qs::SettingsFilePath(qs::ExePath());
  if (headless) {
    auto display = std::make_unique<qs::Headless>();
    qs::Headless* h = display.get();
    return qs::Run(std::move(display), h, png, start);
  }
  std::unique_ptr<qs::Backend> backend;
  try {
    backend = std::make_unique<qs::X11Backend>();
  } catch (const std::exception& e) {
    std::fprintf(stderr,
                 "quillstack: no X display (%s); try --headless OUT.png\n",
                 e.what());
    return 2;
  }
  return qs::Run(std::move(backend), nullptr, png, start);
}
