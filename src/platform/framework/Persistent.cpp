/*
 * Lets one object copy another: Assign passes the job to the source's AssignTo, whose default
 * makes the destination throw.
 */
#include "platform/framework/Persistent.h"

#include "platform/framework/Exceptions.h"

namespace qs {

void TPersistent::Assign(TPersistent* source) {
  if (source)
    source->AssignTo(this);
  else
    AssignError(nullptr);
}

// The error is raised on dest so that ClassName() names the target.
void TPersistent::AssignTo(TPersistent* dest) { dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* source) {
  std::string from = source ? std::string(source->ClassName()) : "nil";
  throw EConvertError("Cannot assign a " + from + " to a " +
                      std::string(ClassName()));
}

std::string TPersistent::GetNamePath() { return std::string(ClassName()); }

}  // namespace qs
