// Accessible objects for trees: providers registered with the process's
// factory make them. This program registers none, so a tree answers the
// accessibility query with no object and the platform falls back to its
// default handling.
#pragma once

#include <memory>
#include <vector>

#include "platform/shell/Accessibility.h"
#include "platform/shell/Com.h"

namespace qs {

class TBaseVirtualTree;

// Makes the accessible object of a tree, or of its focused item; nil when
// it has none to offer.
class IVTAccessibleProvider {
 public:
  virtual ~IVTAccessibleProvider() = default;
  virtual ComPtr<IAccessible> CreateIAccessible(TBaseVirtualTree* tree) = 0;
};

class TVTAccessibilityFactory {
 public:
  // The object for `tree`: the first provider makes the tree's own object;
  // once the tree has one, its item object (or the first later provider's
  // answer, else the first provider's) is returned. Nil without a tree or a
  // provider.
  ComPtr<IAccessible> CreateIAccessible(TBaseVirtualTree* tree);
  void RegisterAccessibleProvider(std::shared_ptr<IVTAccessibleProvider> p);
  void UnRegisterAccessibleProvider(const IVTAccessibleProvider* p);

 private:
  std::vector<std::shared_ptr<IVTAccessibleProvider>> providers_;
};

// The process's factory, made on first use.
TVTAccessibilityFactory& GetAccessibilityFactory();

}  // namespace qs
