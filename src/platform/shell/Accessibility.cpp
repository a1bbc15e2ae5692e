/*
 * Answers 0 whatever the arguments, taking no reference on the object.
 */
#include "platform/shell/Accessibility.h"

namespace qs {

LRESULT LresultFromObject(REFIID, WPARAM, IUnknown*) { return 0; }

}  // namespace qs
