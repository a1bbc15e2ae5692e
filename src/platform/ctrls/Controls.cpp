#include "platform/ctrls/Controls.h"

#include "platform/ctrls/Button.h"
#include "platform/ctrls/Edit.h"
#include "platform/ctrls/Static.h"
#include "platform/ctrls/TreeView.h"

namespace qs {

void InitCommonControls() {
  ctrls_internal::RegisterButtonClass();
  ctrls_internal::RegisterStaticClass();
  ctrls_internal::RegisterTreeViewClass();
  ctrls_internal::RegisterEditClasses();
}

}  // namespace qs
