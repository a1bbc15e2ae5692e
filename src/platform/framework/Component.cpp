#include "platform/framework/Component.h"

#include <algorithm>
#include <iterator>

#include "platform/framework/Exceptions.h"

namespace qs {
namespace {

bool IsIdentifier(std::string_view s) {
  auto letter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  if (s.empty() || !letter(s[0])) return false;
  return std::all_of(s.begin() + 1, s.end(), [&](char c) {
    return letter(c) || (c >= '0' && c <= '9');
  });
}

std::string NameKey(std::string_view name) {
  std::string key(name);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return key;
}

// From the back: components mostly go in the reverse order they came in.
void Erase(std::vector<TComponent*>& list, TComponent* c) {
  auto it = std::find(list.rbegin(), list.rend(), c);
  if (it != list.rend()) list.erase(std::next(it).base());
}

}  // namespace

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Reached without the destroying phase only for a component that was not
  // freed through delete (a stack or member object).
  if (!phase_done_) {
    phase_done_ = true;
    Destroying();
    TComponent::BeforeDestruction();
  }
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::operator delete(TComponent* component,
                                 std::destroying_delete_t) {
  component->DestroyingPhase();
  void* block = dynamic_cast<void*>(component);
  component->~TComponent();
  ::operator delete(block);
}

void TComponent::DestroyingPhase() {
  if (phase_done_) return;
  phase_done_ = true;
  Destroying();
  BeforeDestruction();
}

void TComponent::BeforeDestruction() {
  Destroying();
  while (!free_notifies_.empty()) {
    TComponent* other = free_notifies_.back();
    free_notifies_.pop_back();
    other->Notification(this, opRemove);
  }
  DestroyComponents();
}

void TComponent::Destroying() {
  if (state_.Contains(csDestroying)) return;
  state_.Include(csDestroying);
  for (TComponent* c : components_) c->Destroying();
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* c = components_.back();
    if (state_.Contains(csDestroying)) {
      // The owner is going: its other components need no news of this one.
      components_.pop_back();
      DropName(c);
      c->owner_ = nullptr;
    } else {
      RemoveComponent(c);
    }
    delete c;
  }
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount())
    throw EListError("List index out of bounds (" + std::to_string(index) +
                     ")");
  return components_[size_t(index)];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  if (!by_name_) return nullptr;
  auto it = by_name_->find(NameKey(name));
  return it == by_name_->end() ? nullptr : it->second;
}

void TComponent::SetName(std::string_view name) {
  if (name == name_) return;
  if (!name.empty() && !IsIdentifier(name))
    throw EComponentError("'" + std::string(name) +
                          "' is not a valid component name");
  if (owner_ && !name.empty()) {
    // One look-up both checks the name and takes it.
    if (!owner_->by_name_) owner_->by_name_ = std::make_unique<TNameMap>();
    TNameMap& names = *owner_->by_name_;
    auto [it, taken] = names.try_emplace(NameKey(name), this);
    if (!taken && it->second != this)
      throw EComponentError("A component named " + std::string(name) +
                            " already exists");
    // A name differing only in case keeps its entry.
    if (taken && !name_.empty()) names.erase(NameKey(name_));
  } else if (owner_) {
    owner_->DropName(this);
  }
  name_ = std::string(name);
}

void TComponent::AddName(TComponent* component) {
  if (component->name_.empty()) return;
  if (!by_name_) by_name_ = std::make_unique<TNameMap>();
  (*by_name_)[NameKey(component->name_)] = component;
}

void TComponent::DropName(const TComponent* component) {
  if (by_name_ && !component->name_.empty())
    by_name_->erase(NameKey(component->name_));
}

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->owner_ == this) return;
  if (!component->name_.empty() && FindComponent(component->name_))
    throw EComponentError("A component named " + component->name_ +
                          " already exists");
  if (component->owner_) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  AddName(component);
  component->owner_ = this;
  if (state_.Contains(csLoading)) {
    component->state_.Include(csLoading);
    component->state_.Include(csReading);
  }
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (!component || component->owner_ != this) return;
  if (!state_.Contains(csDestroying)) Notification(component, opRemove);
  Erase(components_, component);
  DropName(component);
  component->owner_ = nullptr;
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  // The link is kept on both sides: the shorter list tells whether it is
  // there (a popup menu shared by thousands of editors has a long one).
  const bool mine_shorter =
      free_notifies_.size() <= component->free_notifies_.size();
  const std::vector<TComponent*>& list =
      mine_shorter ? free_notifies_ : component->free_notifies_;
  TComponent* const other = mine_shorter ? component : this;
  if (std::find(list.begin(), list.end(), other) == list.end()) {
    free_notifies_.push_back(component);
    component->free_notifies_.push_back(this);
  }
  state_.Include(csFreeNotification);
  component->state_.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (!component) return;
  ForgetNotification(component);
  component->ForgetNotification(this);
}

void TComponent::ForgetNotification(TComponent* component) {
  Erase(free_notifies_, component);
  if (free_notifies_.empty()) state_.Exclude(csFreeNotification);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  // Only a removal concerns the owned components: they may hold the leaving
  // component. An insertion stays with the owner; passing it on as well
  // would make building a form quadratic in its number of components.
  if (operation != opRemove) return;
  if (component) ForgetNotification(component);
  // By index: a handler may free components of this owner meanwhile.
  for (size_t i = 0; i < components_.size(); ++i)
    components_[i]->Notification(component, operation);
}

void TComponent::Loaded() { state_.Exclude(csLoading); }

void LoadComponents(TComponent& root, const std::function<void()>& build) {
  root.state_.Include(csLoading);
  root.state_.Include(csReading);
  auto collect = [](TComponent& top) {
    std::vector<TComponent*> order;
    // Depth first, owned components in creation order, the top last.
    std::function<void(TComponent*)> walk = [&](TComponent* c) {
      for (TComponent* child : c->components_)
        if (child->state_.Contains(csLoading)) {
          walk(child);
          order.push_back(child);
        }
    };
    walk(&top);
    order.push_back(&top);
    return order;
  };
  try {
    build();
  } catch (...) {
    for (TComponent* c : collect(root)) {
      c->state_.Exclude(csReading);
      c->state_.Exclude(csLoading);
    }
    throw;
  }
  std::vector<TComponent*> order = collect(root);
  for (TComponent* c : order) c->state_.Exclude(csReading);
  for (TComponent* c : order) c->Loaded();
}

}  // namespace qs
