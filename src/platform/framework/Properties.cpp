/*
 * Reads and writes an object's published properties by name, through the TPropInfo record its
 * class returns for that name. Each call looks the property up, checks its kind and then runs the
 * accessor held in the record. GetPropValue and SetPropValue choose the text conversion by kind
 * and share the typed functions' checks. Failure is reported through the return value, and setters
 * finish their checks before the accessor runs, so refused input leaves the object as it was.
 */
#include "platform/framework/Properties.h"

#include <charconv>

namespace qs {
namespace {

// Folds only A to Z, so the result does not depend on the locale and bytes above 127 must match
// exactly.
bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// Accepts null, so callers can pass a failed lookup straight in.
bool IsOrdinalKind(const TPropInfo* p) {
  return p && (p->kind == TPropKind::Ordinal ||
               p->kind == TPropKind::Enumeration || p->kind == TPropKind::Set);
}

// Decimal with an optional sign, or "$" hexadecimal.
bool ParseInteger(std::string_view text, int64_t& value) {
  text = TrimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // The sign comes before the radix mark: "-$10" gives -16, while "$-10" fails.
  if (!text.empty() && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  uint64_t magnitude = 0;
  auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // Rejects trailing characters, such as the "x" in "12x", and numbers that do not fit in 64 bits.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  value = negative ? -int64_t(magnitude) : int64_t(magnitude);
  return true;
}

// Bit i stands for names[i]: with names a, b, c and bits 5 the text is "a,c". Bits without a name
// are left out.
std::string SetText(const TPropInfo& p, uint64_t bits, bool brackets) {
  std::string s;
  for (size_t i = 0; i < p.names.size() && i < 64; ++i) {
    if (!(bits >> i & 1)) continue;
    if (!s.empty()) s += ',';
    s += p.names[i];
  }
  return brackets ? "[" + s + "]" : s;
}

// The reverse of SetText: "[a, c]" over the names a, b, c gives 1 | 4 = 5. Blank text and "[]"
// give 0, and a repeated name counts once. One unknown name fails the whole list and may leave a
// partial mask in bits, so callers must test the result first.
bool ParseSet(const TPropInfo& p, std::string_view text, uint64_t& bits) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '[') {
    if (text.back() != ']') return false;
    text = text.substr(1, text.size() - 2);
  }
  bits = 0;
  while (!TrimBlanks(text).empty()) {
    size_t comma = text.find(',');
    std::string_view item = TrimBlanks(text.substr(0, comma));
    int v = GetEnumValue(p.names, item);
    if (v < 0 || v >= 64) return false;
    bits |= uint64_t{1} << v;
    if (comma == text.npos) break;
    text.remove_prefix(comma + 1);
  }
  return true;
}

}  // namespace

int GetEnumValue(TEnumNames names, std::string_view text) {
  for (size_t i = 0; i < names.size(); ++i)
    if (SameAscii(names[i], text)) return int(i);
  return -1;
}

const TPropInfo* GetPropInfo(const TObject& obj, std::string_view name) {
  return obj.ClassType()->FindProperty(name);
}

int64_t GetOrdProp(TObject& obj, std::string_view name) {
  const TPropInfo* p = GetPropInfo(obj, name);
  return IsOrdinalKind(p) ? p->get_ordinal(obj) : -1;
}

bool SetOrdProp(TObject& obj, std::string_view name, int64_t value) {
  const TPropInfo* p = GetPropInfo(obj, name);
  if (!IsOrdinalKind(p) || !p->set_ordinal) return false;
  // An enumeration of 3 names takes 0 to 2; ordinals and set masks go to the accessor as they are.
  if (p->kind == TPropKind::Enumeration &&
      (value < 0 || uint64_t(value) >= p->names.size()))
    return false;
  p->set_ordinal(obj, value);
  return true;
}

std::string GetStrProp(TObject& obj, std::string_view name) {
  const TPropInfo* p = GetPropInfo(obj, name);
  return p && p->kind == TPropKind::String ? p->get_string(obj) : "";
}

bool SetStrProp(TObject& obj, std::string_view name, std::string_view value) {
  const TPropInfo* p = GetPropInfo(obj, name);
  if (!p || p->kind != TPropKind::String || !p->set_string) return false;
  p->set_string(obj, value);
  return true;
}

std::string GetEnumProp(TObject& obj, std::string_view name) {
  const TPropInfo* p = GetPropInfo(obj, name);
  if (!p || p->kind != TPropKind::Enumeration) return "";
  int64_t v = p->get_ordinal(obj);
  // A value outside the names reads as its number, which also keeps the index below in bounds.
  if (v < 0 || uint64_t(v) >= p->names.size()) return std::to_string(v);
  return std::string(p->names[size_t(v)]);
}

bool SetEnumProp(TObject& obj, std::string_view name, std::string_view value) {
  const TPropInfo* p = GetPropInfo(obj, name);
  if (!p || p->kind != TPropKind::Enumeration || !p->set_ordinal) return false;
  int v = GetEnumValue(p->names, TrimBlanks(value));
  if (v < 0) return false;
  p->set_ordinal(obj, v);
  return true;
}

std::string GetSetProp(TObject& obj, std::string_view name, bool brackets) {
  const TPropInfo* p = GetPropInfo(obj, name);
  if (!p || p->kind != TPropKind::Set) return "";
  return SetText(*p, uint64_t(p->get_ordinal(obj)), brackets);
}

bool SetSetProp(TObject& obj, std::string_view name, std::string_view value) {
  const TPropInfo* p = GetPropInfo(obj, name);
  uint64_t bits = 0;
  // ParseSet comes last in the chain, so text is parsed only for a set that can be written, and
  // the accessor sees only a complete mask.
  if (!p || p->kind != TPropKind::Set || !p->set_ordinal ||
      !ParseSet(*p, value, bits))
    return false;
  p->set_ordinal(obj, int64_t(bits));
  return true;
}

TObject* GetObjectProp(TObject& obj, std::string_view name, TClass min_class) {
  const TPropInfo* p = GetPropInfo(obj, name);
  if (!p || p->kind != TPropKind::Object) return nullptr;
  TObject* value = p->get_object(obj);
  if (value && min_class && !value->InheritsFrom(min_class)) return nullptr;
  return value;
}

bool SetObjectProp(TObject& obj, std::string_view name, TObject* value) {
  const TPropInfo* p = GetPropInfo(obj, name);
  if (!p || p->kind != TPropKind::Object || !p->set_object) return false;
  // Null skips the class test and is handed to the accessor.
  if (value && !value->InheritsFrom(p->object_class)) return false;
  p->set_object(obj, value);
  return true;
}

std::string GetPropValue(TObject& obj, std::string_view name) {
  const TPropInfo* p = GetPropInfo(obj, name);
  if (!p) return "";
  switch (p->kind) {
    case TPropKind::Ordinal:
      return std::to_string(p->get_ordinal(obj));
    case TPropKind::Enumeration:
      return GetEnumProp(obj, name);
    case TPropKind::Set:
      return GetSetProp(obj, name, true);
    case TPropKind::String:
      return p->get_string(obj);
    case TPropKind::Object:
      return "";
  }
  return "";
}

bool SetPropValue(TObject& obj, std::string_view name, std::string_view text) {
  const TPropInfo* p = GetPropInfo(obj, name);
  if (!p) return false;
  int64_t number = 0;
  switch (p->kind) {
    case TPropKind::Ordinal:
      return ParseInteger(text, number) && SetOrdProp(obj, name, number);
    case TPropKind::Enumeration:
      // Names are tried before numbers. With names a, b, c the text "1" matches none, parses to 1
      // and is set by SetOrdProp, whose range check refuses "3".
      if (SetEnumProp(obj, name, text)) return true;
      return ParseInteger(text, number) && SetOrdProp(obj, name, number);
    case TPropKind::Set:
      return SetSetProp(obj, name, text);
    case TPropKind::String:
      return SetStrProp(obj, name, text);
    case TPropKind::Object:
      return false;
  }
  return false;
}

}  // namespace qs
