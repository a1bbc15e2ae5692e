#pragma once

#include "vtree/VirtualTree.h"

namespace qs {

// BeginUpdate/EndUpdate on every exit. An owner handler that throws from
// EndUpdate on the error path cannot replace the error being raised; End()
// closes the bracket early and lets such an error through.
class UpdateBracket {
 public:
  explicit UpdateBracket(TBaseVirtualTree* tree) : tree_(tree) {
    tree_->BeginUpdate();
  }
  ~UpdateBracket() {
    if (!tree_) return;
    try {
      tree_->EndUpdate();
    } catch (...) {
    }
  }
  void End() {
    TBaseVirtualTree* tree = tree_;
    tree_ = nullptr;
    tree->EndUpdate();
  }
  UpdateBracket(const UpdateBracket&) = delete;
  UpdateBracket& operator=(const UpdateBracket&) = delete;

 private:
  TBaseVirtualTree* tree_;
};

}  // namespace qs
