#pragma once

#include <exception>

#include "vtree/VirtualTree.h"

namespace qs {

// Enters tree states for a scope and leaves them, with any further states
// named in `also_leave`, on every exit: early returns and owner handlers
// that throw alike. States in `leave_on_entry` are left by the entering
// call itself (one state change, as one call by hand would make). On a normal
// exit an error raised by an OnStateChange handler goes on to the caller, as it
// would from a call made by hand; while another error unwinds the scope it
// cannot replace that one.
class StateScope {
 public:
  StateScope(TBaseVirtualTree* tree, const TVirtualTreeStates& enter,
             const TVirtualTreeStates& also_leave = {},
             const TVirtualTreeStates& leave_on_entry = {})
      : tree_(tree),
        leave_(enter | also_leave),
        unwinding_(std::uncaught_exceptions()) {
    tree_->DoStateChange(enter, leave_on_entry);
  }
  ~StateScope() noexcept(false) {
    if (std::uncaught_exceptions() == unwinding_) {
      tree_->DoStateChange({}, leave_);
      return;
    }
    try {
      tree_->DoStateChange({}, leave_);
    } catch (...) {
    }
  }
  StateScope(const StateScope&) = delete;
  StateScope& operator=(const StateScope&) = delete;

 private:
  TBaseVirtualTree* tree_;
  TVirtualTreeStates leave_;
  int unwinding_;
};

}  // namespace qs
