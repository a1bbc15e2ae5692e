// String lists: the abstract TStrings (lines with an object each, "name=value"
// pairs, text and comma text) and TStringList, which keeps them, sorted or
// not.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/Persistent.h"

namespace qs {

class TStream;

class TStrings : public TPersistent {
  QS_CLASS(TStrings, TPersistent)

 public:
  virtual int Count() const = 0;
  virtual std::string Strings(int index) const = 0;
  virtual void SetStrings(int index, std::string_view s);
  virtual TObject* Objects(int) const { return nullptr; }
  virtual void SetObjects(int, TObject*) {}
  virtual void Insert(int index, std::string_view s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  // The index of the new line (a sorted list may place it elsewhere or
  // refuse it).
  virtual int Add(std::string_view s);
  int AddObject(std::string_view s, TObject* object);
  void InsertObject(int index, std::string_view s, TObject* object);
  void AddStrings(const TStrings& strings);
  virtual void Exchange(int a, int b);
  void Move(int from, int to);
  // The first line equal to `s` ignoring ASCII case, or -1.
  virtual int IndexOf(std::string_view s) const;
  int IndexOfObject(const TObject* object) const;

  // Lines joined with CR LF after each; set from text split at CR LF, LF or
  // CR.
  std::string Text() const;
  virtual void SetText(std::string_view text);
  // Lines separated by commas, quoted in double quotes (inner ones doubled)
  // when they hold blanks, commas, quotes or control characters; set from
  // the same, where unquoted items also end at blanks.
  std::string CommaText() const;
  void SetCommaText(std::string_view text);

  // "name=value" lines: the first line with the name (ASCII case ignored)
  // wins. Setting an empty value deletes the line; a new name is added.
  std::string Names(int index) const;
  std::string Values(std::string_view name) const;
  void SetValues(std::string_view name, std::string_view value);
  std::string ValueFromIndex(int index) const;
  int IndexOfName(std::string_view name) const;

  // Brackets of changes: OnChange fires once at the outermost end.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return update_count_; }

  void Assign(TPersistent* source) override;
  bool Equals(const TStrings& other) const;

  // Text as UTF-8 bytes (a leading UTF-8 byte-order mark is dropped).
  virtual void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path) const;

 protected:
  // Called at the outer ends of an update bracket.
  virtual void SetUpdateState(bool) {}
  // Compares two lines as IndexOf does.
  virtual int CompareStrings(std::string_view a, std::string_view b) const;
  [[noreturn]] void Error(std::string_view message, int index) const;

 private:
  int update_count_ = 0;
};

enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
  QS_CLASS(TStringList, TStrings)

 public:
  TStringList() = default;

  int Count() const override { return int(items_.size()); }
  std::string Strings(int index) const override;
  // Refused (EStringListError) in a sorted list.
  void SetStrings(int index, std::string_view s) override;
  TObject* Objects(int index) const override;
  void SetObjects(int index, TObject* object) override;
  // Refused in a sorted list.
  void Insert(int index, std::string_view s) override;
  void Delete(int index) override;
  void Clear() override;
  // In a sorted list: at its place; a duplicate is ignored (the existing
  // line's index is returned), accepted, or refused with EStringListError,
  // as Duplicates says.
  int Add(std::string_view s) override;
  void Exchange(int a, int b) override;
  int IndexOf(std::string_view s) const override;

  // Binary search of a sorted list: true when found, `index` the first
  // equal line or where `s` would go.
  virtual bool Find(std::string_view s, int& index) const;
  // The locale's order ignoring ASCII case (or not, with CaseSensitive);
  // lines equal in that order keep the order of their bytes.
  virtual void Sort();
  void CustomSort(const std::function<int(TStringList&, int, int)>& compare);

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }
  bool CaseSensitive() const { return case_sensitive_; }
  void SetCaseSensitive(bool value);

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  void SetUpdateState(bool updating) override;
  int CompareStrings(std::string_view a, std::string_view b) const override;
  virtual void Changed();
  virtual void Changing();
  void InsertItem(int index, std::string_view s, TObject* object);

 private:
  struct Item {
    std::string s;
    TObject* object = nullptr;
  };
  void Check(int index) const;
  std::vector<Item> items_;
  bool sorted_ = false;
  bool case_sensitive_ = false;
  TDuplicates duplicates_ = dupIgnore;
};

}  // namespace qs
