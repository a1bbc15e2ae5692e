// Reading and writing published properties by name (see Object.h for how a
// class publishes them). Names ignore ASCII case. A missing property reads
// as -1, "" or null, and a write to it, to a read-only property or with a
// value of the wrong kind is skipped (the setters then return false); nothing
// here throws on what a skin or settings file supplies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/framework/Object.h"

namespace qs {

const TPropInfo* GetPropInfo(const TObject& obj, std::string_view name);
inline bool IsPublishedProp(const TObject& obj, std::string_view name) {
  return GetPropInfo(obj, name) != nullptr;
}

// Ordinal, enumeration and set properties (a set as its bit mask); -1 for a
// missing property or one of another kind.
int64_t GetOrdProp(TObject& obj, std::string_view name);
bool SetOrdProp(TObject& obj, std::string_view name, int64_t value);

// String properties; "" for a missing one or one of another kind.
std::string GetStrProp(TObject& obj, std::string_view name);
bool SetStrProp(TObject& obj, std::string_view name, std::string_view value);

// An enumeration's value name with its prefix ("tsTabs", "True"); "" when
// missing or not an enumeration. Writing takes the name ignoring case.
std::string GetEnumProp(TObject& obj, std::string_view name);
bool SetEnumProp(TObject& obj, std::string_view name, std::string_view value);

// A set as its member names in value order, "fsBold,fsItalic", in brackets
// when asked; writing takes the same text with or without brackets.
std::string GetSetProp(TObject& obj, std::string_view name,
                       bool brackets = false);
bool SetSetProp(TObject& obj, std::string_view name, std::string_view value);

// The object held by an object property when it is of `min_class` (any class
// when null); null otherwise.
TObject* GetObjectProp(TObject& obj, std::string_view name,
                       TClass min_class = nullptr);
bool SetObjectProp(TObject& obj, std::string_view name, TObject* value);

// Any property as text: ordinals in decimal, enumerations by value name,
// sets as "[a,b]", strings as they are, objects as "". Writing converts from
// the same forms (an ordinal also from "$" hexadecimal, an enumeration also
// from its number); objects cannot be written from text.
std::string GetPropValue(TObject& obj, std::string_view name);
bool SetPropValue(TObject& obj, std::string_view name, std::string_view text);

// The value of `text` among `names` ignoring ASCII case, or -1.
int GetEnumValue(TEnumNames names, std::string_view text);

}  // namespace qs
