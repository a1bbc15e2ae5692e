/*
 * Keeps lists of strings, each with an object pointer beside it, and converts them to and from
 * plain text, comma text and name=value lines. TStrings writes its operations in terms of Count,
 * Strings, Objects, Insert, Delete and Clear, so a subclass can store the lines wherever it likes;
 * TStringList stores them in a vector and can keep them sorted. Bulk changes sit between
 * BeginUpdate and EndUpdate, which nest, so listeners hear of one change at the outermost level. A
 * sorted list depends on its order matching CompareStrings, because lookups are binary searches.
 */
#include "platform/framework/Strings.h"

#include <algorithm>

#include "platform/framework/Exceptions.h"
#include "platform/framework/Streams.h"
#include "platform/framework/SysUtils.h"

namespace qs {

// ----------------------------------------------------------------- TStrings

void TStrings::Error(std::string_view message, int index) const {
  // Puts the index in place of the first %d, if there is one. This always throws, and the callers
  // count on it: they have no return after a failed check.
  std::string text(message);
  size_t at = text.find("%d");
  if (at != text.npos) text.replace(at, 2, std::to_string(index));
  throw EStringListError(text);
}

void TStrings::SetStrings(int index, std::string_view s) {
  // Fetched first, because Delete takes the object away with the line.
  TObject* object = Objects(index);
  Delete(index);
  InsertObject(index, s, object);
}

int TStrings::Add(std::string_view s) {
  int index = Count();
  Insert(index, s);
  return index;
}

int TStrings::AddObject(std::string_view s, TObject* object) {
  // A sorted TStringList that ignores duplicates returns the index of the equal line it already
  // holds, so that line's object is replaced.
  int index = Add(s);
  if (index >= 0) SetObjects(index, object);
  return index;
}

void TStrings::InsertObject(int index, std::string_view s, TObject* object) {
  Insert(index, s);
  SetObjects(index, object);
}

void TStrings::AddStrings(const TStrings& strings) {
  BeginUpdate();
  try {
    for (int i = 0; i < strings.Count(); ++i)
      AddObject(strings.Strings(i), strings.Objects(i));
  } catch (...) {
    // Without this an exception would leave the update count raised, and later changes would go
    // unreported.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Exchange(int a, int b) {
  BeginUpdate();
  // Both lines are read before either is written, since the first SetStrings overwrites one of
  // them.
  std::string sa = Strings(a), sb = Strings(b);
  TObject *oa = Objects(a), *ob = Objects(b);
  SetStrings(a, sb);
  SetObjects(a, ob);
  SetStrings(b, sa);
  SetObjects(b, oa);
  EndUpdate();
}

void TStrings::Move(int from, int to) {
  if (from == to) return;
  BeginUpdate();
  std::string s = Strings(from);
  TObject* object = Objects(from);
  Delete(from);
  // The target index counts in the list after the removal: moving 0 to 2 in A B C D gives B C A D.
  InsertObject(to, s, object);
  EndUpdate();
}

int TStrings::CompareStrings(std::string_view a, std::string_view b) const {
  return AnsiCompareText(a, b);
}

int TStrings::IndexOf(std::string_view s) const {
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(Strings(i), s) == 0) return i;
  return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < Count(); ++i)
    if (Objects(i) == object) return i;
  return -1;
}

// The last line gets a line break too, so "a" and "b" give "a\r\nb\r\n"; SetText reads this back
// as two lines, not three.
std::string TStrings::Text() const {
  std::string text;
  for (int i = 0; i < Count(); ++i) {
    text += Strings(i);
    text += "\r\n";
  }
  return text;
}

void TStrings::SetText(std::string_view text) {
  BeginUpdate();
  try {
    Clear();
    size_t i = 0;
    while (i < text.size()) {
      size_t end = text.find_first_of("\r\n", i);
      if (end == text.npos) end = text.size();
      Add(text.substr(i, end - i));
      i = end;
      // CR LF, a lone CR and a lone LF each count as one break. "a\r\n\nb" gives "a", an empty
      // line and "b".
      if (i < text.size() && text[i] == '\r') ++i;
      if (i < text.size() && text[i] == '\n') ++i;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStrings::CommaText() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    if (i) out += ',';
    std::string s = Strings(i);
    // A single empty item is written as a pair of quotes, to tell it from an empty list, whose
    // text is empty.
    bool quote = s.empty() && Count() == 1;
    // The cast keeps bytes from 0x80 up, as in UTF-8 text, from comparing as negative and passing
    // for blanks. An item such as say "hi" comes out as "say ""hi""".
    for (char c : s)
      if (uint8_t(c) <= ' ' || c == ',' || c == '"') quote = true;
    if (!quote) {
      out += s;
      continue;
    }
    out += '"';
    for (char c : s) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

// Blanks separate items as commas do: a b,c gives three items, while a,,b gives an empty one in
// the middle.
void TStrings::SetCommaText(std::string_view text) {
  BeginUpdate();
  try {
    Clear();
    size_t i = 0;
    auto skip_blanks = [&] {
      while (i < text.size() && uint8_t(text[i]) <= ' ') ++i;
    };
    skip_blanks();
    while (i < text.size()) {
      std::string item;
      if (text[i] == '"') {
        ++i;
        while (i < text.size()) {
          if (text[i] == '"') {
            // Two quotes in a row inside a quoted item stand for one; a single one closes the
            // item. If none closes it, the item runs to the end of the text.
            if (i + 1 < text.size() && text[i + 1] == '"') {
              item += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          item += text[i++];
        }
      } else {
        while (i < text.size() && uint8_t(text[i]) > ' ' && text[i] != ',')
          item += text[i++];
      }
      Add(item);
      skip_blanks();
      if (i < text.size() && text[i] == ',') {
        ++i;
        skip_blanks();
        // A trailing comma stands for an empty last item.
        if (i >= text.size()) Add("");
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStrings::Names(int index) const {
  std::string s = Strings(index);
  // The first equals sign divides the line: "a=b=c" has the name "a" and the value "b=c". A line
  // without one yields an empty name.
  size_t eq = s.find('=');
  return eq == s.npos ? "" : s.substr(0, eq);
}

std::string TStrings::ValueFromIndex(int index) const {
  std::string s = Strings(index);
  size_t eq = s.find('=');
  return eq == s.npos ? "" : s.substr(eq + 1);
}

int TStrings::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    std::string s = Strings(i);
    size_t eq = s.find('=');
    if (eq != s.npos &&
        CompareStrings(std::string_view(s).substr(0, eq), name) == 0)
      return i;
  }
  return -1;
}

std::string TStrings::Values(std::string_view name) const {
  int i = IndexOfName(name);
  // An empty result can mean a missing name or a line with nothing after its equals sign.
  return i < 0 ? "" : ValueFromIndex(i);
}

void TStrings::SetValues(std::string_view name, std::string_view value) {
  int i = IndexOfName(name);
  std::string line = std::string(name) + "=" + std::string(value);
  // Setting an empty value removes the line, or does nothing if the name is absent.
  if (value.empty()) {
    if (i >= 0) Delete(i);
  } else if (i < 0) {
    Add(line);
  } else {
    SetStrings(i, line);
  }
}

void TStrings::BeginUpdate() {
  // Only the step from 0 to 1 is announced. In Assign the count reaches 2 while AddStrings runs,
  // and the end is announced when Assign itself brings it back to 0.
  if (update_count_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  // An EndUpdate without a BeginUpdate is ignored, so the count cannot go negative.
  if (update_count_ > 0 && --update_count_ == 0) SetUpdateState(false);
}

void TStrings::Assign(TPersistent* source) {
  if (auto* strings = dynamic_cast<TStrings*>(source)) {
    // Assigning a list to itself must stop here, as Clear would empty the source before it was
    // copied.
    if (strings == this) return;
    BeginUpdate();
    try {
      Clear();
      AddStrings(*strings);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  TPersistent::Assign(source);
}

// Compares exact bytes in order, whatever CompareStrings would treat as equal, and ignores the
// objects.
bool TStrings::Equals(const TStrings& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Strings(i) != other.Strings(i)) return false;
  return true;
}

void TStrings::LoadFromStream(TStream& stream) {
  // Loads from the current position to the end; a position at or past the end gives an empty list.
  int64_t size = stream.Size() - stream.Position();
  std::string text(size_t(std::max<int64_t>(size, 0)), '\0');
  if (size > 0) stream.ReadBuffer(text.data(), size);
  std::string_view view = text;
  if (view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
  SetText(view);
}

void TStrings::SaveToStream(TStream& stream) const {
  std::string text = Text();
  stream.WriteBuffer(text.data(), int64_t(text.size()));
}

void TStrings::LoadFromFile(const std::string& path) {
  TFileStream file(path, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TStrings::SaveToFile(const std::string& path) const {
  TFileStream file(path, fmCreate);
  SaveToStream(file);
}

// -------------------------------------------------------------- TStringList

void TStringList::Check(int index) const {
  if (index < 0 || index >= Count())
    Error("List index out of bounds (%d)", index);
}

std::string TStringList::Strings(int index) const {
  Check(index);
  return items_[size_t(index)].s;
}

void TStringList::SetStrings(int index, std::string_view s) {
  // A new text could belong elsewhere in the order, and Find would then miss lines.
  if (sorted_) Error("Operation not allowed on sorted list", index);
  Check(index);
  Changing();
  items_[size_t(index)].s = std::string(s);
  Changed();
}

TObject* TStringList::Objects(int index) const {
  Check(index);
  return items_[size_t(index)].object;
}

void TStringList::SetObjects(int index, TObject* object) {
  Check(index);
  Changing();
  items_[size_t(index)].object = object;
  Changed();
}

void TStringList::Insert(int index, std::string_view s) {
  if (sorted_) Error("Operation not allowed on sorted list", index);
  if (index < 0 || index > Count())
    Error("List index out of bounds (%d)", index);
  InsertItem(index, s, nullptr);
}

// Checks neither range nor order: Insert and Add settle the index before they call it.
void TStringList::InsertItem(int index, std::string_view s, TObject* object) {
  Changing();
  items_.insert(items_.begin() + index, Item{std::string(s), object});
  Changed();
}

void TStringList::Delete(int index) {
  Check(index);
  Changing();
  items_.erase(items_.begin() + index);
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list raises no events.
  if (items_.empty()) return;
  Changing();
  items_.clear();
  Changed();
}

int TStringList::Add(std::string_view s) {
  if (!sorted_) {
    InsertItem(Count(), s, nullptr);
    return Count() - 1;
  }
  // Suppose a list that ignores case and accepts duplicates holds "ABC" and "abc". Adding "Abc"
  // finds index 0, steps past "ABC" and stops at "abc", so it goes in at 1.
  int index = 0;
  if (Find(s, index)) {
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError)
      Error("String list does not allow duplicates", index);
    // Accepted duplicates go after their equals, in byte order among them.
    while (index < Count() && CompareStrings(items_[size_t(index)].s, s) == 0 &&
           CompareStr(items_[size_t(index)].s, s) <= 0)
      ++index;
  }
  InsertItem(index, s, nullptr);
  return index;
}

void TStringList::Exchange(int a, int b) {
  Check(a);
  Check(b);
  Changing();
  std::swap(items_[size_t(a)], items_[size_t(b)]);
  Changed();
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  return case_sensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

// Needs a list ordered by CompareStrings. Lines before lo are less than s and lines after hi are
// not, so lo ends at the first equal line or at the place to insert. In a, c, c, e a search for c
// ends at 1 and is found; one for d ends at 3 and is not.
bool TStringList::Find(std::string_view s, int& index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = CompareStrings(items_[size_t(mid)].s, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) found = true;  // keep going left to the first equal
    }
  }
  index = lo;
  return found;
}

int TStringList::IndexOf(std::string_view s) const {
  if (!sorted_) return TStrings::IndexOf(s);
  int index = 0;
  return Find(s, index) ? index : -1;
}

void TStringList::Sort() {
  CustomSort([](TStringList& list, int a, int b) {
    const std::string& x = list.items_[size_t(a)].s;
    const std::string& y = list.items_[size_t(b)].s;
    // Lines that compare equal are ordered by CompareStr, the same rule Add follows when it places
    // duplicates.
    if (int c = list.CompareStrings(x, y)) return c;
    return CompareStr(x, y);
  });
}

void TStringList::CustomSort(
    const std::function<int(TStringList&, int, int)>& compare) {
  if (items_.size() < 2) return;
  Changing();
  // Sort an index permutation through the caller's comparison of positions
  // in the unsorted list, then apply it.
  std::vector<int> order(items_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  // The strings are moved only now, because the comparison reads them in their old places. For c,
  // a, b the order is 1, 2, 0.
  for (int i : order) sorted.push_back(std::move(items_[size_t(i)]));
  items_ = std::move(sorted);
  Changed();
}

void TStringList::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  // Sorting comes before the flag is raised, so handlers called by Sort still see an unsorted
  // list. Turning the flag off leaves the lines as they stand.
  if (sorted) Sort();
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == case_sensitive_) return;
  case_sensitive_ = value;
  // The comparison has just changed, so the old order may no longer suit Find.
  if (sorted_) Sort();
}

// Runs at the outermost BeginUpdate and EndUpdate, and raises the events even if nothing was
// changed in between.
void TStringList::SetUpdateState(bool updating) {
  if (updating) {
    if (OnChanging) OnChanging(this);
  } else if (OnChange) {
    OnChange(this);
  }
}

void TStringList::Changing() {
  // Silent during an update, as SetUpdateState has already raised the event for the whole batch.
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

}  // namespace qs
