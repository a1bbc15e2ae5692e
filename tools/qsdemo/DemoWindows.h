// qsdemo's demonstration windows. Each window lives in its own source file
// named <Name>Demo.cpp, defines one DemoWindow whose name is that file's
// stem in lower case without "Demo" (MainDemo.cpp: "main"), declares it
// here and is listed in kDemoWindows in qsdemo.cpp. CMake adds a headless
// test for every such file.
#pragma once

#include "platform/backend/Headless.h"
#include "platform/framework/Forms.h"

namespace qs::demo {

struct DemoWindow {
  const char* name;         // the value of --window
  const char* description;  // one line for the usage text
  // Makes the window's form on the running application. The caller shows
  // it (headless) or runs the application with it as the main form.
  TForm* (*create)(TApplication& application);
  // The headless run's scripted input before the picture is taken, or
  // null. Returns false (after a message on standard error) to fail the run.
  bool (*script)(TForm* form, Headless& headless);
};

extern const DemoWindow kMainDemo;
extern const DemoWindow kNotifierDemo;
extern const DemoWindow kGalleryDemo;
extern const DemoWindow kTreeDemo;
extern const DemoWindow kShellTreeDemo;
extern const DemoWindow kStandardDemo;
extern const DemoWindow kSkinDemo;
extern const DemoWindow kSkinnedDemo;

}  // namespace qs::demo
