/*
 * Holds the process's list of accessibility providers and asks them for a tree's objects when the
 * platform queries it. HandleGetObject fills two fields from the same factory call; the tree's own
 * object must come first, since CreateIAccessible looks for it to decide which kind to make.
 */
#include "vtree/VTAccessibility.h"

#include <algorithm>

#include "vtree/VirtualTree.h"

namespace qs {

TVTAccessibilityFactory& GetAccessibilityFactory() {
  static TVTAccessibilityFactory factory;
  return factory;
}

void TVTAccessibilityFactory::RegisterAccessibleProvider(
    std::shared_ptr<IVTAccessibleProvider> p) {
  if (p) providers_.push_back(std::move(p));
}

void TVTAccessibilityFactory::UnRegisterAccessibleProvider(
    const IVTAccessibleProvider* p) {
  std::erase_if(providers_, [p](const auto& q) { return q.get() == p; });
}

ComPtr<IAccessible> TVTAccessibilityFactory::CreateIAccessible(
    TBaseVirtualTree* tree) {
  if (!tree || providers_.empty()) return {};
  if (!tree->Accessible()) return providers_[0]->CreateIAccessible(tree);
  if (tree->AccessibleItem()) return tree->AccessibleItem();
  // Later registrations are asked first. With a single provider i starts at 0 and the loop is
  // skipped, leaving the answer to the first one.
  for (size_t i = providers_.size() - 1; i >= 1; --i)
    if (ComPtr<IAccessible> a = providers_[i]->CreateIAccessible(tree))
      return a;
  return providers_[0]->CreateIAccessible(tree);
}

bool TBaseVirtualTree::HandleGetObject(TMessage& m) {
  TVTAccessibilityFactory& factory = GetAccessibilityFactory();
  if (!accessible_) accessible_ = factory.CreateIAccessible(this);
  if (!accessible_item_) accessible_item_ = factory.CreateIAccessible(this);
  if (static_cast<LONG>(m.LParam) == OBJID_CLIENT)
    m.Result = accessible_ ? LresultFromObject(IID_IAccessible, m.WParam,
                                               accessible_.get())
                           : 0;
  return true;
}

}  // namespace qs
