#include "platform/ctrls/Controls.h"

#include "platform/ctrls/Button.h"
#include "platform/ctrls/Static.h"

namespace qs {

void InitCommonControls() {
  ctrls_internal::RegisterButtonClass();
  ctrls_internal::RegisterStaticClass();
}

}  // namespace qs
