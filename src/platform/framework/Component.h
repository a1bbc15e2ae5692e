// TComponent: the ownership tree. An owner frees the components it owns, last
// created first; components that hold pointers to others they do not own ask
// for a free notification and are told (Notification with opRemove) before
// the other goes.
//
// Freeing a component (delete, Free, an owner or a unique_ptr) first runs its
// destroying phase while the whole object is intact: csDestroying is set on
// it and on everything it owns, those holding a pointer to it are told, its
// owned components are freed, and only then do the destructors run. Controls
// hook BeforeDestruction to drop their window in that phase, so no message
// reaches a half-destroyed object. Owned components must be made with new;
// a component owned by nobody may also live on the stack or in a member
// (its destructor then does the phase's work, derived parts already gone).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/framework/Persistent.h"
#include "platform/framework/Sets.h"

namespace qs {

enum TComponentStateItem : uint8_t {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance,
};
using TComponentState = TSet<TComponentStateItem>;

enum TOperation : uint8_t { opInsert, opRemove };

class TComponent : public TPersistent {
  QS_CLASS(TComponent, TPersistent)

 public:
  using TCreateArg = TComponent*;

  // Joins `owner`'s components when `owner` is not null.
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  // Runs the destroying phase before any destructor (see above).
  static void operator delete(TComponent* component, std::destroying_delete_t);

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  // A name is empty or an identifier, unique among the owner's components
  // ignoring ASCII case; EComponentError otherwise.
  virtual void SetName(std::string_view name);
  intptr_t Tag() const { return tag_; }
  void SetTag(intptr_t tag) { tag_ = tag; }

  int ComponentCount() const { return int(components_.size()); }
  TComponent* Components(int index) const;
  // This component's index among its owner's components, or -1.
  int ComponentIndex() const;
  // The owned component named `name` (ASCII case ignored), or null.
  TComponent* FindComponent(std::string_view name) const;

  TComponentState ComponentState() const { return state_; }

  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  // Frees the owned components, last created first.
  void DestroyComponents();

  // Both components are told (Notification with opRemove) when the other is
  // freed; the link goes with either of them or RemoveFreeNotification.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // The destroying phase, entered with csDestroying already set. An override
  // does its own teardown and calls the inherited one (which tells those
  // holding a pointer and frees the owned components).
  virtual void BeforeDestruction();
  // Marks this component and those it owns csDestroying.
  virtual void Destroying();

  virtual void Updating() { state_.Include(csUpdating); }
  virtual void Updated() { state_.Exclude(csUpdating); }

  TPersistent* GetOwner() override { return owner_; }
  std::string GetNamePath() override { return name_; }

 protected:
  // Called once the component and its owner's other components are built
  // and their stored properties set; clears csLoading.
  virtual void Loaded();
  // `component` joins (opInsert) or leaves (opRemove) this component's owned
  // set or one it asked to be notified of. The base forgets a removed
  // component's free notification and passes a removal on to the owned
  // components; an insertion reaches the owner alone.
  virtual void Notification(TComponent* component, TOperation operation);

  void IncludeState(TComponentStateItem item) { state_.Include(item); }
  void ExcludeState(TComponentStateItem item) { state_.Exclude(item); }

 private:
  friend void LoadComponents(TComponent& root,
                             const std::function<void()>& build);
  void DestroyingPhase();
  void ForgetNotification(TComponent* component);

  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;     // owned, in creation order
  std::vector<TComponent*> free_notifies_;  // linked both ways
  // The named owned components by their name in lower case, so that naming
  // one of many owned components needs no search through all of them; made
  // with the first one (most components own none).
  using TNameMap = std::unordered_map<std::string, TComponent*>;
  std::unique_ptr<TNameMap> by_name_;
  void AddName(TComponent* component);
  void DropName(const TComponent* component);
  std::string name_;
  intptr_t tag_ = 0;
  TComponentState state_;
  bool phase_done_ = false;
};

// Builds a component tree in code the way a stored form is read: `root` and
// every component it comes to own while `build` runs are csLoading (and
// csReading); then each gets Loaded, the owned ones in creation order
// (depth first) and `root` last.
void LoadComponents(TComponent& root, const std::function<void()>& build);

}  // namespace qs
