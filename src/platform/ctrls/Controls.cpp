/*
 * Registers the window classes of the controls one after another and publishes GetComboBoxInfo for
 * lookup by name. RegisterControlClass, which the date classes go through, returns without
 * registering when no Platform is current, so a call made too early has to be repeated later.
 */
#include "platform/ctrls/Controls.h"

#include "platform/core/Module.h"
#include "platform/ctrls/Button.h"
#include "platform/ctrls/ComboBox.h"
#include "platform/ctrls/DateTimePick.h"
#include "platform/ctrls/Edit.h"
#include "platform/ctrls/Header.h"
#include "platform/ctrls/ListBox.h"
#include "platform/ctrls/Progress.h"
#include "platform/ctrls/ScrollBar.h"
#include "platform/ctrls/Static.h"
#include "platform/ctrls/StatusBar.h"
#include "platform/ctrls/TabControl.h"
#include "platform/ctrls/ToolTip.h"
#include "platform/ctrls/TrackBar.h"
#include "platform/ctrls/TreeView.h"
#include "platform/ctrls/UpDown.h"

namespace qs {

void InitCommonControls() {
  ctrls_internal::RegisterButtonClass();
  ctrls_internal::RegisterStaticClass();
  ctrls_internal::RegisterTreeViewClass();
  ctrls_internal::RegisterEditClasses();
  ctrls_internal::RegisterUpDownClass();
  ctrls_internal::RegisterTabControlClass();
  ctrls_internal::RegisterListBoxClass();
  ctrls_internal::RegisterStatusBarClass();
  ctrls_internal::RegisterComboBoxClasses();
  ctrls_internal::RegisterScrollBarClass();
  ctrls_internal::RegisterHeaderClass();
  ctrls_internal::RegisterProgressClass();
  ctrls_internal::RegisterTrackBarClass();
  ctrls_internal::RegisterToolTipClass();
  // Registers the picker and its calendar together: the picker creates the calendar by class name,
  // so dropping it fails when that class is absent.
  ctrls_internal::RegisterDateTimeClasses();
  // Callers that may run on systems without it look it up by name.
  RegisterProcAddress("GetComboBoxInfo",
                      reinterpret_cast<FARPROC>(&GetComboBoxInfo));
}

}  // namespace qs
