/*
 * Checks a string list by filling it and comparing its whole contents, its text forms and its
 * events with expected values. Lines copies a list into a vector, so that order and count are
 * compared in one step. The tests share no state, but inside a test the order of calls matters,
 * since sorting, the duplicate rule and earlier edits decide what the next call finds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/framework/Exceptions.h"
#include "platform/framework/Streams.h"
#include "platform/framework/Strings.h"

namespace qs {
namespace {

std::vector<std::string> Lines(const TStrings& s) {
  std::vector<std::string> v;
  for (int i = 0; i < s.Count(); ++i) v.push_back(s.Strings(i));
  return v;
}

TEST(StringList, SortedInTheLocaleOrderWithDuplicatesAsAsked) {
  TStringList list;
  list.SetSorted(true);
  // Seven names go in and six come out. The order is ASCII first, then the Chinese names by
  // pinyin, then the Korean one.
  for (auto s : {"\u4E2D.jar", "b.jar", "\u963F.jar", "A.jar", "a.jar",
                 "\u6CE2.jar", "\uD55C.jar"})
    list.Add(s);
  // "A.jar" and "a.jar" are duplicates ignoring case: the second is ignored.
  EXPECT_EQ(Lines(list), (std::vector<std::string>{
                             "A.jar", "b.jar", "\u963F.jar", "\u6CE2.jar",
                             "\u4E2D.jar", "\uD55C.jar"}));
  EXPECT_EQ(list.Add("B.JAR"), 1);  // the existing line's index
  EXPECT_EQ(list.IndexOf("a.JAR"), 0);
  EXPECT_EQ(list.IndexOf("c.jar"), -1);
  // Find reports the place where a missing line would go even though it returns false: after
  // "A.jar" at 0 and "b.jar" at 1, so 2. The starting -1 shows that the value was written.
  int at = -1;
  EXPECT_FALSE(list.Find("c.jar", at));
  EXPECT_EQ(at, 2);

  list.SetDuplicates(dupError);
  EXPECT_THROW(list.Add("a.jar"), EStringListError);
  list.SetDuplicates(dupAccept);
  list.Add("a.jar");
  EXPECT_EQ(Lines(list)[0], "A.jar");
  EXPECT_EQ(Lines(list)[1], "a.jar");  // equal ignoring case: byte order
  // A sorted list chooses the place itself, so an insert at a given index is refused.
  EXPECT_THROW(list.Insert(0, "x"), EStringListError);
  EXPECT_THROW(list.Strings(99), EStringListError);

  // Case-sensitive lists tell the two apart and order them by bytes.
  TStringList exact;
  exact.SetCaseSensitive(true);
  exact.SetSorted(true);
  exact.Add("b");
  exact.Add("a");
  exact.Add("A");
  EXPECT_EQ(Lines(exact), (std::vector<std::string>{"A", "a", "b"}));
  EXPECT_EQ(exact.IndexOf("B"), -1);
}

TEST(StringList, CommaTextRoundTrips) {
  // A list holding one empty line is written as a quoted pair, since an empty text already means a
  // list with no lines. In the first case the closing comma stands for the empty last item.
  struct Case {
    std::vector<std::string> lines;
    std::string text;
  } cases[] = {
      {{"a", "b c", "d,e", "say \"hi\"", ""},
       "a,\"b c\",\"d,e\",\"say \"\"hi\"\"\","},
      {{"\u4E66\u540D"}, "\u4E66\u540D"},
      {{""}, "\"\""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    TStringList list;
    for (auto& s : c.lines) list.Add(s);
    EXPECT_EQ(list.CommaText(), c.text);
    TStringList back;
    back.SetCommaText(c.text);
    EXPECT_EQ(Lines(back), c.lines) << c.text;
  }
  // Unquoted items also end at blanks.
  TStringList list;
  // Leading blanks and the blank before the comma make no empty items; blanks inside quotes are
  // kept.
  list.SetCommaText("  one two , \"three four\"");
  EXPECT_EQ(Lines(list),
            (std::vector<std::string>{"one", "two", "three four"}));
}

TEST(StringList, NamesValuesAndText) {
  TStringList list;
  // All three kinds of line end appear in this text, so it splits into four lines.
  list.SetText(
      "OpenDir=/home/u\r\nopendir=/second\nWindowLayout=0,0,1000\rplain");
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Values("OPENDIR"), "/home/u");  // the first wins
  EXPECT_EQ(list.Names(2), "WindowLayout");
  EXPECT_EQ(list.ValueFromIndex(2), "0,0,1000");
  EXPECT_EQ(list.Values("plain"), "");
  list.SetValues("SortColumn", "2");
  EXPECT_EQ(list.Strings(4), "SortColumn=2");
  // The first line with a matching name is rewritten whole, including the case of the name; the
  // second "opendir" line stays as it was.
  list.SetValues("opendir", "/new");
  EXPECT_EQ(list.Strings(0), "opendir=/new");
  // An empty value removes the line instead of leaving "WindowLayout=", and the lines after it
  // move up.
  list.SetValues("WindowLayout", "");
  EXPECT_EQ(list.IndexOfName("WindowLayout"), -1);
  EXPECT_EQ(list.Text(),
            "opendir=/new\r\nopendir=/second\r\nplain\r\nSortColumn=2\r\n");

  // Loading text from a stream drops a byte-order mark.
  TMemoryStream stream;
  std::string bytes = "\xEF\xBB\xBFx\r\ny";
  stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  stream.SetPosition(0);
  list.LoadFromStream(stream);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"x", "y"}));
}

TEST(StringList, ChangeEventsAndUpdateBrackets) {
  TStringList list;
  int changes = 0, changings = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  list.OnChanging = [&](TObject*) { ++changings; };
  list.Add("a");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(changings, 1);
  // The brackets nest: the inner EndUpdate tells nothing, and the outer one reports both additions
  // as a single change.
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add("b");
  list.Add("c");
  list.EndUpdate();
  EXPECT_EQ(changes, 1);
  list.EndUpdate();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(changings, 2);

  TStringList copy;
  TObject marker;
  // The object belongs to the line "b", not to index 1. It goes along in Assign and moves to index
  // 0 with its line when "a" is taken from the front to the end.
  list.SetObjects(1, &marker);
  copy.Assign(&list);
  EXPECT_TRUE(copy.Equals(list));
  EXPECT_EQ(copy.Objects(1), &marker);
  copy.Move(0, 2);
  EXPECT_EQ(Lines(copy), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(copy.IndexOfObject(&marker), 0);
}

}  // namespace
}  // namespace qs
