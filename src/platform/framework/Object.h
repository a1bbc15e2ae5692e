// The root of the framework's classes: run-time class information and
// published properties.
//
// Each class names itself and its parent with one line at the top of its body:
//
//   class TPanel : public TCustomPanel {
//     QS_CLASS(TPanel, TCustomPanel)
//    public:
//     ...
//   };
//
// which gives it a static class-information record (StaticClass()), the
// virtual ClassType() and so ClassName() and InheritsFrom(). A class
// reference (TClass) is a pointer to such a record. Where a class is created
// by reference (a header class, a hint window class, a collection's item
// class) the record carries a factory: a class whose base declares
// `using TCreateArg = X*;` (TComponent: its owner; TCollectionItem: its
// collection) and that can be constructed from that argument is creatable
// through CreateInstance().
//
// A class publishes properties by defining a static function beside the
// members it exposes:
//
//   static void PublishProperties(TPublished<TPanel>& p) {
//     p.Ordinal("Color", &TPanel::Color, &TPanel::SetColor);
//     p.Enumeration("BevelOuter", kBevelCutNames, &TPanel::BevelOuter,
//                   &TPanel::SetBevelOuter);
//   }
//
// It runs once, on the first lookup in the class; the registry is searched by
// name ignoring ASCII case, the class's own properties before its parents'.
// Reading and writing by name is in Properties.h.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/framework/Sets.h"

namespace qs {

class TObject;
struct TClassInfo;
class TPropertyTable;
struct TPropInfo;
using TClass = const TClassInfo*;

// The kinds of published properties.
enum class TPropKind : uint8_t { Ordinal, Enumeration, Set, String, Object };

// The value names of an enumeration, indexed by value ("alNone", "alTop" ...).
using TEnumNames = std::span<const std::string_view>;
inline constexpr std::string_view kBooleanNames[] = {"False", "True"};

struct TPropInfo {
  std::string name;
  TPropKind kind = TPropKind::Ordinal;
  TEnumNames names;               // Enumeration and Set
  TClass object_class = nullptr;  // Object: the class the property holds
  // Exactly the pair of the property's kind is set; a missing setter makes
  // the property read-only.
  std::function<int64_t(TObject&)> get_ordinal;
  std::function<void(TObject&, int64_t)> set_ordinal;
  std::function<std::string(TObject&)> get_string;
  std::function<void(TObject&, std::string_view)> set_string;
  std::function<TObject*(TObject&)> get_object;
  std::function<void(TObject&, TObject*)> set_object;
};

// A class's own published properties, filled once by PublishProperties.
using TPropertyList = std::vector<TPropInfo>;

struct TClassInfo {
  using Factory = TObject* (*)(void* arg);
  using Publisher = void (*)(TPropertyList&);

  TClassInfo(std::string_view name, TClass parent, Factory factory,
             Publisher publisher)
      : name(name), parent(parent), factory(factory), publisher(publisher) {}
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  bool InheritsFrom(TClass other) const {
    for (TClass c = this; c; c = c->parent)
      if (c == other) return true;
    return false;
  }
  // The property `name` (ASCII case ignored) of this class or its ancestors,
  // or null.
  const TPropInfo* FindProperty(std::string_view name) const;
  // Every published property, ancestors' first (a class's own property
  // replaces an inherited one of the same name).
  std::vector<const TPropInfo*> Properties() const;

  const std::string_view name;
  const TClass parent;
  const Factory factory;  // null: not creatable by reference
  const Publisher publisher;

 private:
  const TPropertyList& Own() const;
  mutable std::once_flag once_;
  mutable TPropertyList own_;
  mutable std::vector<std::pair<std::string, size_t>> index_;  // folded name
};

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  static TClass StaticClass();
  virtual TClass ClassType() const { return StaticClass(); }
  std::string_view ClassName() const { return ClassType()->name; }
  bool InheritsFrom(TClass cls) const { return ClassType()->InheritsFrom(cls); }
  // Frees the object (delete this); components first run their destroying
  // phase (Component.h).
  void Free() { delete this; }
};

// The framework's plain event: who raised it.
using TNotifyEvent = std::function<void(TObject* sender)>;

template <class F>
class TEventSlot;

// An event member of the classes made by the thousand (controls and the
// graphics objects each control holds): one pointer while no handler was
// ever set, where a std::function would take four words in every object
// (most events of most controls stay unset). It is set, tested, called and
// read as the std::function type `F` it holds.
template <class R, class... A>
class TEventSlot<std::function<R(A...)>> {
 public:
  using Function = std::function<R(A...)>;

  TEventSlot() = default;
  TEventSlot(std::nullptr_t) {}
  TEventSlot(const TEventSlot& other) { *this = other; }
  TEventSlot(TEventSlot&&) noexcept = default;
  template <class G>
  requires(!std::is_same_v<std::remove_cvref_t<G>, TEventSlot> &&
           std::is_constructible_v<Function, G>) TEventSlot(G&& handler) {
    Set(Function(std::forward<G>(handler)));
  }
  TEventSlot& operator=(const TEventSlot& other) {
    if (this != &other) Set(other.Get());
    return *this;
  }
  TEventSlot& operator=(TEventSlot&&) noexcept = default;
  TEventSlot& operator=(std::nullptr_t) {
    if (f_) *f_ = nullptr;
    return *this;
  }
  template <class G>
  requires(!std::is_same_v<std::remove_cvref_t<G>, TEventSlot> &&
           std::is_constructible_v<Function, G>) TEventSlot&
  operator=(G&& handler) {
    Set(Function(std::forward<G>(handler)));
    return *this;
  }

  explicit operator bool() const { return f_ && *f_; }
  // Throws std::bad_function_call when no handler is set, as the
  // std::function would.
  R operator()(A... args) const {
    if (!f_) throw std::bad_function_call();
    return (*f_)(std::forward<A>(args)...);
  }
  // The handler as its std::function (empty when none is set).
  Function Get() const { return f_ ? *f_ : Function(); }
  operator Function() const { return Get(); }
  friend bool operator==(const TEventSlot& e, std::nullptr_t) { return !e; }

 private:
  // Once made, the box stays until the slot goes: a handler that replaces
  // or clears its own event while it runs is then treated as the
  // std::function would treat it.
  void Set(Function f) {
    if (f_)
      *f_ = std::move(f);
    else if (f)
      f_ = std::make_unique<Function>(std::move(f));
  }

  std::unique_ptr<Function> f_;
};

// Frees `*obj` and sets it to null first, so that code reached from the
// destructor sees the reference already cleared.
template <class T>
void FreeAndNil(T*& obj) {
  T* old = obj;
  obj = nullptr;
  delete old;
}

// Creates an instance of `cls` with the argument its hierarchy's TCreateArg
// names (the owner of a component, the collection of an item). Throws
// EInvalidOperation when the class cannot be created by reference.
TObject* CreateInstance(TClass cls, void* arg);

// Throws EInvalidCast unless `cls` is `base` or descends from it.
void CheckInheritsFrom(TClass cls, TClass base);

// Typed form: `cls` must be T or descend from it. The new object belongs to
// its owner (or collection) when it has one, else to the caller.
template <class T>
T* CreateInstance(TClass cls, typename T::TCreateArg arg) {
  CheckInheritsFrom(cls, T::StaticClass());
  return dynamic_cast<T*>(CreateInstance(cls, static_cast<void*>(arg)));
}

// The registrar a class's PublishProperties receives. Getters and setters are
// member function pointers or callables taking the object (and the value).
template <class T>
class TPublished {
 public:
  explicit TPublished(TPropertyList& list) : list_(list) {}

  // Integers, colours, Booleans without names ... any integral or
  // enumeration value.
  template <class G, class S = std::nullptr_t>
  void Ordinal(std::string_view name, G get, S set = nullptr) {
    using V = std::remove_cvref_t<std::invoke_result_t<G, T&>>;
    TPropInfo& p = Add(name, TPropKind::Ordinal);
    p.get_ordinal = [get](TObject& o) {
      return int64_t(std::invoke(get, static_cast<T&>(o)));
    };
    if constexpr (!std::is_null_pointer_v<S>)
      p.set_ordinal = [set](TObject& o, int64_t v) {
        std::invoke(set, static_cast<T&>(o), static_cast<V>(v));
      };
  }

  // An enumeration whose value v is named names[v] (a Boolean with
  // kBooleanNames).
  template <class G, class S = std::nullptr_t>
  void Enumeration(std::string_view name, TEnumNames names, G get,
                   S set = nullptr) {
    Ordinal(name, get, set);
    list_.back().kind = TPropKind::Enumeration;
    list_.back().names = names;
  }
  template <class G, class S = std::nullptr_t>
  void Boolean(std::string_view name, G get, S set = nullptr) {
    Enumeration(name, kBooleanNames, get, set);
  }

  // A TSet of an enumeration named by `names`.
  template <class G, class S = std::nullptr_t>
  void Set(std::string_view name, TEnumNames names, G get, S set = nullptr) {
    using V = std::remove_cvref_t<std::invoke_result_t<G, T&>>;
    TPropInfo& p = Add(name, TPropKind::Set);
    p.names = names;
    p.get_ordinal = [get](TObject& o) {
      return int64_t(std::invoke(get, static_cast<T&>(o)).Bits());
    };
    if constexpr (!std::is_null_pointer_v<S>)
      p.set_ordinal = [set](TObject& o, int64_t v) {
        std::invoke(set, static_cast<T&>(o), V::FromBits(uint64_t(v)));
      };
  }

  // Text: UTF-8 std::string, or std::u16string converted at the boundary.
  template <class G, class S = std::nullptr_t>
  void String(std::string_view name, G get, S set = nullptr);

  // An object held by the property (a font, a picture, a pop-up menu);
  // written only with an object of the getter's pointer type (or null).
  template <class G, class S = std::nullptr_t>
  void Object(std::string_view name, G get, S set = nullptr) {
    using P = std::remove_cvref_t<std::invoke_result_t<G, T&>>;
    using V = std::remove_pointer_t<P>;
    TPropInfo& p = Add(name, TPropKind::Object);
    p.object_class = V::StaticClass();
    p.get_object = [get](TObject& o) -> TObject* {
      return std::invoke(get, static_cast<T&>(o));
    };
    if constexpr (!std::is_null_pointer_v<S>)
      p.set_object = [set](TObject& o, TObject* v) {
        P typed = dynamic_cast<P>(v);
        if (v && !typed) return;
        std::invoke(set, static_cast<T&>(o), typed);
      };
  }

 private:
  TPropInfo& Add(std::string_view name, TPropKind kind) {
    TPropInfo& p = list_.emplace_back();
    p.name = std::string(name);
    p.kind = kind;
    return p;
  }
  TPropertyList& list_;
};

template <class T>
template <class G, class S>
void TPublished<T>::String(std::string_view name, G get, S set) {
  using V = std::remove_cvref_t<std::invoke_result_t<G, T&>>;
  TPropInfo& p = Add(name, TPropKind::String);
  p.get_string = [get](TObject& o) -> std::string {
    if constexpr (std::is_same_v<V, std::u16string>)
      return Utf16ToUtf8(std::invoke(get, static_cast<T&>(o)));
    else
      return std::string(std::invoke(get, static_cast<T&>(o)));
  };
  if constexpr (!std::is_null_pointer_v<S>)
    p.set_string = [set](TObject& o, std::string_view v) {
      if constexpr (std::is_same_v<V, std::u16string>)
        std::invoke(set, static_cast<T&>(o), Utf8ToUtf16(v));
      else
        std::invoke(set, static_cast<T&>(o), std::string(v));
    };
}

namespace detail {

template <class T>
constexpr TClassInfo::Factory FactoryOf() {
  if constexpr (requires { typename T::TCreateArg; }) {
    using A = typename T::TCreateArg;
    if constexpr (!std::is_abstract_v<T> && std::is_constructible_v<T, A>)
      return [](void* arg) -> TObject* { return new T(static_cast<A>(arg)); };
    else
      return nullptr;
  } else if constexpr (!std::is_abstract_v<T> &&
                       std::is_default_constructible_v<T>) {
    return [](void*) -> TObject* { return new T(); };
  } else {
    return nullptr;
  }
}

// Classes grant this access so that PublishProperties may stay private.
struct ClassAccess {
  template <class T>
  static constexpr TClassInfo::Publisher PublisherOf() {
    if constexpr (requires(TPublished<T> & p) { T::PublishProperties(p); })
      return [](TPropertyList& list) {
        TPublished<T> p(list);
        T::PublishProperties(p);
      };
    else
      return nullptr;
  }
};

}  // namespace detail

// One line per class: its class information and ClassType(). Leaves the
// class body in private access.
#define QS_CLASS(Name, Parent)                                         \
 public:                                                               \
  static ::qs::TClass StaticClass() {                                  \
    static const ::qs::TClassInfo info(                                \
        #Name, Parent::StaticClass(), ::qs::detail::FactoryOf<Name>(), \
        ::qs::detail::ClassAccess::PublisherOf<Name>());               \
    return &info;                                                      \
  }                                                                    \
  ::qs::TClass ClassType() const override { return StaticClass(); }    \
                                                                       \
 private:                                                              \
  friend struct ::qs::detail::ClassAccess;

}  // namespace qs
