#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/Component.h"
#include "platform/framework/Exceptions.h"

namespace qs {
namespace {

using Log = std::vector<std::string>;

// Records its destroying phase, its destructor and the notifications it gets.
class TProbe : public TComponent {
  QS_CLASS(TProbe, TComponent)
 public:
  TProbe(TComponent* owner, Log* log, std::string label)
      : TComponent(owner), log_(log), label_(std::move(label)) {}
  ~TProbe() override { log_->push_back("~" + label_); }

  void BeforeDestruction() override {
    // The whole object is still here: the virtual call reaches this class.
    log_->push_back("destroying " + label_ + " as " + std::string(ClassName()) +
                    (ComponentState().Contains(csDestroying) ? "" : "?"));
    TComponent::BeforeDestruction();
  }
  TComponent* watched = nullptr;

 protected:
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    if (op == opRemove && c == watched) {
      watched = nullptr;
      log_->push_back(label_ + " forgets");
    }
  }
  void Loaded() override {
    TComponent::Loaded();
    log_->push_back("loaded " + label_ +
                    (ComponentState().Contains(csLoading) ? "?" : ""));
  }

 private:
  Log* log_;
  std::string label_;
};

TEST(Component, OwnerFreesItsComponentsLastCreatedFirst) {
  Log log;
  auto* root = new TProbe(nullptr, &log, "root");
  auto* a = new TProbe(root, &log, "a");
  new TProbe(a, &log, "a1");
  new TProbe(root, &log, "b");
  new TProbe(root, &log, "c");
  EXPECT_EQ(root->ComponentCount(), 3);
  EXPECT_EQ(a->ComponentIndex(), 0);
  delete root;
  EXPECT_EQ(log,
            (Log{"destroying root as TProbe", "destroying c as TProbe", "~c",
                 "destroying b as TProbe", "~b", "destroying a as TProbe",
                 "destroying a1 as TProbe", "~a1", "~a", "~root"}));
}

TEST(Component, FreeingAnOwnedComponentLeavesItsOwner) {
  Log log;
  TProbe root(nullptr, &log, "root");
  auto* a = new TProbe(&root, &log, "a");
  auto* b = new TProbe(&root, &log, "b");
  a->Free();
  ASSERT_EQ(root.ComponentCount(), 1);
  EXPECT_EQ(root.Components(0), b);
  EXPECT_THROW(root.Components(1), EListError);
  std::unique_ptr<TComponent> c(new TProbe(&root, &log, "c"));
  root.RemoveComponent(c.get());  // now the unique_ptr alone owns it
  EXPECT_EQ(root.ComponentCount(), 1);
  c.reset();
  EXPECT_EQ(log.back(), "~c");
  EXPECT_EQ(log[log.size() - 2], "destroying c as TProbe");
}

TEST(Component, FreeNotificationsWorkBothWays) {
  Log log;
  TProbe form(nullptr, &log, "form");
  auto* menu = new TProbe(nullptr, &log, "menu");
  auto* user = new TProbe(&form, &log, "user");
  user->watched = menu;
  menu->watched = user;
  user->FreeNotification(menu);
  // Either side going tells the other.
  delete menu;
  EXPECT_EQ(user->watched, nullptr);
  EXPECT_NE(std::find(log.begin(), log.end(), "user forgets"), log.end());

  auto* menu2 = new TProbe(nullptr, &log, "menu2");
  menu2->watched = user;
  user->FreeNotification(menu2);
  delete user;
  EXPECT_EQ(menu2->watched, nullptr);
  // No link is left behind: freeing menu2 now touches nothing freed (ASan).
  delete menu2;

  auto* x = new TProbe(nullptr, &log, "x");
  auto* y = new TProbe(nullptr, &log, "y");
  y->watched = x;
  y->FreeNotification(x);
  x->RemoveFreeNotification(y);
  delete x;
  EXPECT_NE(y->watched, nullptr);  // unlinked: not told
  EXPECT_FALSE(y->ComponentState().Contains(csFreeNotification));
  delete y;
}

// One component watched by many (a popup menu shared by every editor of a
// book): a link asked for again from either side is kept once, users that
// go are unlinked, and the watched one going tells each user left once.
TEST(Component, OneWatchedByManyTellsEachUserOnce) {
  Log log;
  auto* menu = new TProbe(nullptr, &log, "menu");
  std::vector<TProbe*> users;
  for (int i = 0; i < 60; ++i) {
    auto* user = new TProbe(nullptr, &log, "u" + std::to_string(i));
    user->watched = menu;
    user->FreeNotification(menu);
    if (i % 2) menu->FreeNotification(user);  // asked again, the other way
    users.push_back(user);
  }
  users[7]->FreeNotification(menu);
  for (int i : {59, 0, 30}) {
    delete users[size_t(i)];
    users.erase(users.begin() + i);
  }
  log.clear();
  delete menu;
  for (TProbe* user : users) EXPECT_EQ(user->watched, nullptr);
  EXPECT_EQ(std::count_if(
                log.begin(), log.end(),
                [](const std::string& s) { return s.ends_with(" forgets"); }),
            57);
  for (TProbe* user : users) {
    EXPECT_FALSE(user->ComponentState().Contains(csFreeNotification));
    delete user;
  }
}

TEST(Component, SiblingsHearOfARemovalThroughTheirOwner) {
  Log log;
  TProbe form(nullptr, &log, "form");
  auto* menu = new TProbe(&form, &log, "menu");
  auto* user = new TProbe(&form, &log, "user");
  user->watched = menu;
  delete menu;
  EXPECT_EQ(user->watched, nullptr);
}

TEST(Component, NamesAreIdentifiersUniqueInTheirOwner) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  a->SetName("tsChapter1");
  EXPECT_THROW(b->SetName("TSCHAPTER1"), EComponentError);
  EXPECT_THROW(b->SetName("1st"), EComponentError);
  EXPECT_THROW(b->SetName("a b"), EComponentError);
  b->SetName("tsChapter1_Content");
  EXPECT_EQ(owner.FindComponent("TSchapter1_content"), b);
  EXPECT_EQ(owner.FindComponent("missing"), nullptr);
  EXPECT_EQ(owner.FindComponent(""), nullptr);
  // Moving into an owner that already has the name is refused.
  TComponent other(nullptr);
  auto* c = new TComponent(&other);
  c->SetName("tsChapter1");
  EXPECT_THROW(owner.InsertComponent(c), EComponentError);
  EXPECT_EQ(c->Owner(), &other);
  // A name given up, by a rename, a move to another owner or a free, is
  // free again, and the owner no longer finds the component by it.
  a->SetName("tsChapter2");
  EXPECT_EQ(owner.FindComponent("tschapter1"), nullptr);
  EXPECT_EQ(owner.FindComponent("TSCHAPTER2"), a);
  // A change of case alone keeps the name taken; an empty name gives it up.
  a->SetName("TSChapter2");
  EXPECT_EQ(a->Name(), "TSChapter2");
  EXPECT_EQ(owner.FindComponent("tschapter2"), a);
  b->SetName("");
  EXPECT_EQ(owner.FindComponent("tsChapter1_Content"), nullptr);
  c->SetName("moved");
  owner.InsertComponent(c);
  EXPECT_EQ(other.FindComponent("moved"), nullptr);
  EXPECT_EQ(owner.FindComponent("Moved"), c);
  c->SetName("tsChapter1");
  delete a;
  EXPECT_EQ(owner.FindComponent("tsChapter2"), nullptr);
  auto* d = new TComponent(&owner);
  d->SetName("tsChapter2");
  EXPECT_EQ(owner.FindComponent("tsChapter2"), d);
  EXPECT_EQ(owner.FindComponent("tsChapter1"), c);
  // Many names, each found by its own.
  for (int i = 3; i < 1000; ++i)
    (new TComponent(&owner))->SetName("tsChapter" + std::to_string(i));
  for (int i = 3; i < 1000; i += 97)
    EXPECT_EQ(owner.FindComponent("tsChapter" + std::to_string(i))->Name(),
              "tsChapter" + std::to_string(i));
}

TEST(Component, CodeBuiltTreeIsLoadingUntilLoaded) {
  Log log;
  TProbe form(nullptr, &log, "form");
  TProbe* panel = nullptr;
  LoadComponents(form, [&] {
    panel = new TProbe(&form, &log, "panel");
    new TProbe(panel, &log, "label");
    EXPECT_TRUE(panel->ComponentState().Contains(csLoading));
    EXPECT_TRUE(panel->ComponentState().Contains(csReading));
    new TProbe(&form, &log, "timer");
  });
  EXPECT_EQ(log, (Log{"loaded label", "loaded panel", "loaded timer",
                      "loaded form"}));
  EXPECT_TRUE(form.ComponentState().Empty());
  EXPECT_TRUE(panel->ComponentState().Empty());
  // Made later, a component is not loading.
  auto* late = new TProbe(&form, &log, "late");
  EXPECT_FALSE(late->ComponentState().Contains(csLoading));
}

TEST(Component, FailedConstructionLeavesTheOwner) {
  struct TFailing : TComponent {
    explicit TFailing(TComponent* owner) : TComponent(owner) {
      throw EAbort("no");
    }
  };
  TComponent owner(nullptr);
  EXPECT_THROW(new TFailing(&owner), EAbort);
  EXPECT_EQ(owner.ComponentCount(), 0);
}

}  // namespace
}  // namespace qs
