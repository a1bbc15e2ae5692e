// Drives the skin engine from container to drawing over arbitrary bytes
// (see SkinFuzzCase.h).
#include <cstdint>
#include <memory>

#include "SkinFuzzCase.h"
#include "platform/framework/Forms.h"
#include "platform/session/HeadlessSession.h"
#include "platform/user/Platform.h"

// The platform is made before fuzzing starts, so that what the font
// libraries keep for good is not taken for a leak of the first input. It is
// never destroyed: at exit the platform's thread data is gone before
// statics would be.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace qs;
  new HeadlessSession;
  // A first run loads what drawing needs once (fonts, caches): an older
  // version's message box draws text.
  const uint8_t older[] = {'R', 0x10, 0x27, 0, 0, 0, 0, 0, 0,
                           0,   0,    0,    0, 0, 0, 0, 0};
  fuzz::RunSkinCase(older);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qs::fuzz::RunSkinCase(std::span<const uint8_t>(data, size));
  return 0;
}

// Parsing its configuration, the font library drops a few hundred bytes it
// never frees; the platform here lives for the whole run, so nothing would
// ever free them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
