/*
 * Finds published properties by name along a class's chain of parents, creates objects from class
 * references, and turns failed system calls, OLE results and assertions into exceptions. A class
 * record fills its property list and sorted name index on first use, and both property lookups go
 * through that step. The pointers they return point into those lists, which stay unchanged
 * afterwards.
 */
#include "platform/framework/Object.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/core/WinBase.h"
#include "platform/framework/Exceptions.h"

namespace qs {
namespace {

std::string Folded(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

}  // namespace

TClass TObject::StaticClass() {
  static const TClassInfo info("TObject", nullptr, detail::FactoryOf<TObject>(),
                               nullptr);
  return &info;
}

const TPropertyList& TClassInfo::Own() const {
  std::call_once(once_, [this] {
    if (publisher) publisher(own_);
    index_.reserve(own_.size());
    for (size_t i = 0; i < own_.size(); ++i)
      index_.emplace_back(Folded(own_[i].name), i);
    // Pairs sort by folded name, then by position, so of two equal names in one class the lookup
    // finds the one published first.
    std::sort(index_.begin(), index_.end());
  });
  return own_;
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
  const std::string key = Folded(name);
  for (TClass c = this; c; c = c->parent) {
    // Must come before index_ is read, because this call builds c's index on first use.
    const TPropertyList& own = c->Own();
    auto it = std::lower_bound(c->index_.begin(), c->index_.end(), key,
                               [](const auto& entry, const std::string& k) {
                                 return entry.first < k;
                               });
    if (it != c->index_.end() && it->first == key) return &own[it->second];
  }
  return nullptr;
}

std::vector<const TPropInfo*> TClassInfo::Properties() const {
  std::vector<TClass> chain;
  for (TClass c = this; c; c = c->parent) chain.push_back(c);
  std::vector<const TPropInfo*> result;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const TPropInfo& p : (*it)->Own()) {
      auto same =
          std::find_if(result.begin(), result.end(), [&](const TPropInfo* q) {
            return Folded(q->name) == Folded(p.name);
          });
      // A redefinition takes the inherited entry's place: parent A, B and child b, C give A, b, C.
      if (same != result.end())
        *same = &p;
      else
        result.push_back(&p);
    }
  }
  return result;
}

TObject* CreateInstance(TClass cls, void* arg) {
  if (!cls || !cls->factory)
    throw EInvalidOperation("Cannot create an instance of " +
                            std::string(cls ? cls->name : "nil"));
  // The factory casts arg to the class's TCreateArg unchecked, so it must have been converted from
  // exactly that pointer type.
  return cls->factory(arg);
}

void CheckInheritsFrom(TClass cls, TClass base) {
  if (!cls || !cls->InheritsFrom(base))
    throw EInvalidCast(
        "Invalid class typecast: " + std::string(cls ? cls->name : "nil") +
        " is not a " + std::string(base->name));
}

void RaiseLastOSError() {
  // Read first, since later calls could change the thread's last error.
  DWORD code = GetLastError();
  std::string message = "System Error.  Code: " + std::to_string(code) + ".";
  if (code) {
    // The error numbers of this platform come from errno values.
    for (int e = 1; e < 200; ++e)
      if (ErrorFromErrno(e) == code) {
        message += "\n" + std::string(std::strerror(e));
        break;
      }
  } else {
    message = "A call to an OS function failed";
  }
  throw EOSError(message, code);
}

int32_t OleCheck(int32_t result) {
  // Zero and positive results pass through; -1 throws with "OLE error FFFFFFFF".
  if (result < 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", uint32_t(result));
    throw EOleSysError("OLE error " + std::string(hex), result);
  }
  return result;
}

void Assert(bool condition, std::string_view message, SourceLocation where) {
  if (condition) return;
  std::string_view file = where.file_name();
  // "a/b.cpp" becomes "b.cpp"; a name without a slash stays whole.
  if (size_t slash = file.find_last_of('/'); slash != file.npos)
    file.remove_prefix(slash + 1);
  throw EAssertionFailed(std::string(message) + " (" + std::string(file) +
                         ", line " + std::to_string(where.line()) + ")");
}

}  // namespace qs
