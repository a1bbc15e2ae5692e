#pragma once

#include "vtree/VirtualTree.h"

namespace qs {

// BeginUpdate/EndUpdate on every exit, of a tree or of its columns. An
// owner handler that throws from EndUpdate on the error path cannot replace
// the error being raised; End() closes the bracket early and lets such an
// error through.
template <class T>
class UpdateBracket {
 public:
  explicit UpdateBracket(T* tree) : tree_(tree) { tree_->BeginUpdate(); }
  ~UpdateBracket() {
    if (!tree_) return;
    try {
      tree_->EndUpdate();
    } catch (...) {
    }
  }
  void End() {
    T* tree = tree_;
    tree_ = nullptr;
    tree->EndUpdate();
  }
  UpdateBracket(const UpdateBracket&) = delete;
  UpdateBracket& operator=(const UpdateBracket&) = delete;

 private:
  T* tree_;
};

}  // namespace qs
