/*
 * Checks class references, published properties, exceptions and event slots without making a
 * window. Small classes defined here publish one property of each kind, and the tests then reach
 * those properties by name, as text or as objects, through a base or derived class. TFancyWidget
 * adds to and overrides what TWidget publishes, while TSibling stands beside them as a class that
 * must be refused. The later tests cover failed assignment, error messages and the copying and
 * chaining of handlers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/core/WinBase.h"
#include "platform/framework/Component.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/Properties.h"

namespace qs {
namespace {

enum TTabStyle : uint8_t { tsTabs, tsButtons, tsFlatButtons };
// Names are matched to values by position, so this table must keep the order of the enum: value 2
// reads as tsFlatButtons.
inline constexpr std::string_view kTabStyleNames[] = {"tsTabs", "tsButtons",
                                                      "tsFlatButtons"};
enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
// Indexed by the enum's value as well; a set's text lists its members in this order.
inline constexpr std::string_view kFontStyleNames[] = {
    "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

// A persistent object that is not a component: it is made without an owner and has no Assign of
// its own, which the Persistent test relies on.
class TShape : public TPersistent {
  QS_CLASS(TShape, TPersistent)
 public:
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; }

 private:
  static void PublishProperties(TPublished<TShape>& p) {
    p.Ordinal("Size", &TShape::Size, &TShape::SetSize);
  }
  int size_ = 0;
};

class TWidget : public TComponent {
  QS_CLASS(TWidget, TComponent)
 public:
  using TComponent::TComponent;
  int Color() const { return color_; }
  void SetColor(int color) { color_ = color; }
  TTabStyle Style() const { return style_; }
  void SetStyle(TTabStyle style) { style_ = style; }
  bool AutoScroll() const { return auto_scroll_; }
  void SetAutoScroll(bool v) { auto_scroll_ = v; }
  TFontStyles Styles() const { return styles_; }
  void SetStyles(TFontStyles s) { styles_ = s; }
  const std::u16string& Caption() const { return caption_; }
  void SetCaption(const std::u16string& c) { caption_ = c; }
  TShape* Shape() { return &shape_; }
  // Copies the size into the embedded shape instead of keeping the pointer, so the caller still
  // owns s and Shape() always returns the same object. Null resets the size to 0.
  void SetShape(TShape* s) { shape_.SetSize(s ? s->Size() : 0); }

 private:
  static void PublishProperties(TPublished<TWidget>& p) {
    p.Ordinal("Color", &TWidget::Color, &TWidget::SetColor);
    p.Enumeration("Style", kTabStyleNames, &TWidget::Style, &TWidget::SetStyle);
    p.Boolean("AutoScroll", &TWidget::AutoScroll, &TWidget::SetAutoScroll);
    p.Set("FontStyle", kFontStyleNames, &TWidget::Styles, &TWidget::SetStyles);
    p.String("Caption", &TWidget::Caption, &TWidget::SetCaption);
    p.Object("Shape", &TWidget::Shape, &TWidget::SetShape);
    // With a getter and no setter the property can be read, but writing it reports false.
    p.Ordinal("Handle", [](TWidget&) { return 42; });  // read-only
  }
  int color_ = 0;
  TTabStyle style_ = tsTabs;
  bool auto_scroll_ = true;
  TFontStyles styles_;
  std::u16string caption_;
  TShape shape_;
};

// Inherits the published properties and adds one; Color is re-published.
class TFancyWidget : public TWidget {
  QS_CLASS(TFancyWidget, TWidget)
 public:
  using TWidget::TWidget;
  int Extra() const { return extra_; }

 private:
  static void PublishProperties(TPublished<TFancyWidget>& p) {
    // There is no public setter for extra_, so a lambda inside the class writes the field.
    p.Ordinal("Extra", &TFancyWidget::Extra,
              [](TFancyWidget& w, int v) { w.extra_ = v; });
    // Hides the inherited Color when it is looked up by name: after SetColor(0xFF00FF) the
    // property still reads 7, while color_ keeps the value that was set.
    p.Ordinal("Color", [](TFancyWidget&) { return 7; });
  }
  int extra_ = 0;
};

// Shares only TComponent and its ancestors with TWidget, so it serves as the wrong class in casts
// and object properties.
class TSibling : public TComponent {
  QS_CLASS(TSibling, TComponent)
 public:
  using TComponent::TComponent;
};

TEST(ClassInfo, NamesAndAncestry) {
  TFancyWidget w(nullptr);
  // Asking through the base reference shows that the answers come from the object's real class,
  // not from the declared type.
  TObject& o = w;
  EXPECT_EQ(o.ClassName(), "TFancyWidget");
  EXPECT_EQ(o.ClassType(), TFancyWidget::StaticClass());
  EXPECT_TRUE(o.InheritsFrom(TWidget::StaticClass()));
  EXPECT_TRUE(o.InheritsFrom(TComponent::StaticClass()));
  EXPECT_TRUE(o.InheritsFrom(TObject::StaticClass()));
  EXPECT_FALSE(o.InheritsFrom(TSibling::StaticClass()));
  EXPECT_EQ(TFancyWidget::StaticClass()->parent->name, "TWidget");
}

TEST(ClassInfo, CreatesByClassReference) {
  TComponent owner(nullptr);
  TClass cls = TFancyWidget::StaticClass();
  // The new widget belongs to owner, which frees it at the end of the test; deleting it here is
  // not needed.
  TWidget* w = CreateInstance<TWidget>(cls, &owner);
  EXPECT_EQ(w->ClassName(), "TFancyWidget");
  EXPECT_EQ(w->Owner(), &owner);
  EXPECT_EQ(owner.ComponentCount(), 1);
  // A class outside the asked hierarchy is refused before anything is made.
  EXPECT_THROW(CreateInstance<TWidget>(TSibling::StaticClass(), &owner),
               EInvalidCast);
  // Still 1: the refused call left no half-made component with the owner.
  EXPECT_EQ(owner.ComponentCount(), 1);
  // A plain object class is made with its default constructor.
  std::unique_ptr<TObject> shape(
      CreateInstance(TShape::StaticClass(), nullptr));
  EXPECT_EQ(shape->ClassName(), "TShape");
}

TEST(PublishedProperties, ReadByNameOfEveryKind) {
  TFancyWidget w(nullptr);
  w.SetColor(0xFF00FF);
  w.SetStyle(tsFlatButtons);
  w.SetStyles({fsBold, fsUnderline});
  w.SetCaption(u"书名");
  w.Shape()->SetSize(3);

  // Names are found whatever their case.
  EXPECT_EQ(GetOrdProp(w, "color"), 7);  // the class's own wins
  EXPECT_EQ(GetOrdProp(w, "EXTRA"), 0);
  EXPECT_EQ(GetEnumProp(w, "Style"), "tsFlatButtons");
  EXPECT_EQ(GetEnumProp(w, "AutoScroll"), "True");
  // GetSetProp gives the bare list of members, while GetPropValue puts brackets around it.
  EXPECT_EQ(GetSetProp(w, "FontStyle"), "fsBold,fsUnderline");
  EXPECT_EQ(GetPropValue(w, "FontStyle"), "[fsBold,fsUnderline]");
  EXPECT_EQ(GetStrProp(w, "caption"), "书名");
  EXPECT_EQ(GetObjectProp(w, "Shape"), w.Shape());
  EXPECT_EQ(GetObjectProp(w, "Shape", TShape::StaticClass()), w.Shape());
  // The class argument is a filter: a shape is not a component, so the result is null although the
  // property exists.
  EXPECT_EQ(GetObjectProp(w, "Shape", TComponent::StaticClass()), nullptr);
  // Missing properties and ones of another kind.
  EXPECT_EQ(GetOrdProp(w, "Nothing"), -1);
  // A failed read does not throw but gives the fallback of the kind asked for: -1, empty text or
  // null.
  EXPECT_EQ(GetOrdProp(w, "Caption"), -1);
  EXPECT_EQ(GetStrProp(w, "Color"), "");
  EXPECT_EQ(GetObjectProp(w, "Color"), nullptr);
  EXPECT_EQ(GetPropValue(w, "Nothing"), "");
}

TEST(PublishedProperties, WriteFromTextByKind) {
  TWidget w(nullptr);
  // The rows share one widget and run in order, so after a refused write read_back is what an
  // earlier row left. "$FF" is hexadecimal and stores 255; "blue" is then refused and Color still
  // reads 255. Style takes a name or a number, but 9 lies beyond its three names.
  struct Case {
    std::string_view name, text;
    bool written;
    std::string_view read_back;
  } cases[] = {
      {"Color", "16711935", true, "16711935"},
      {"Color", "$FF", true, "255"},
      {"Color", "blue", false, "255"},
      {"AutoScroll", "false", true, "False"},
      {"AutoScroll", "TRUE", true, "True"},
      {"Style", "tsButtons", true, "tsButtons"},
      {"Style", "2", true, "tsFlatButtons"},
      {"Style", "9", false, "tsFlatButtons"},
      {"Style", "tsNothing", false, "tsFlatButtons"},
      {"FontStyle", "[fsItalic, fsStrikeOut]", true, "[fsItalic,fsStrikeOut]"},
      {"FontStyle", "fsBold", true, "[fsBold]"},
      {"FontStyle", "[fsHeavy]", false, "[fsBold]"},
      {"Caption", "Émile", true, "Émile"},
      {"Handle", "5", false, "42"},  // read-only
      {"Nothing", "5", false, ""},   // missing: skipped
      {"Shape", "5", false, ""},     // objects are not written from text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " := " + std::string(c.text));
    EXPECT_EQ(SetPropValue(w, c.name, c.text), c.written);
    EXPECT_EQ(GetPropValue(w, c.name), c.read_back);
  }
  // Text goes in as UTF-8 and is stored as UTF-16; the accented letter shows that it was
  // converted, not widened byte by byte.
  EXPECT_EQ(w.Caption(), u"Émile");
}

TEST(PublishedProperties, ObjectsAreAssignedOnlyFromTheirClass) {
  TWidget w(nullptr);
  TShape shape;
  shape.SetSize(9);
  // Goes through SetShape, which copies the 9, so the local shape stays independent of the widget.
  EXPECT_TRUE(SetObjectProp(w, "Shape", &shape));
  EXPECT_EQ(w.Shape()->Size(), 9);
  TSibling other(nullptr);
  EXPECT_FALSE(SetObjectProp(w, "Shape", &other));
  EXPECT_EQ(w.Shape()->Size(), 9);
}

TEST(PublishedProperties, ListedAncestorsFirst) {
  std::vector<std::string> names;
  for (const TPropInfo* p : TFancyWidget::StaticClass()->Properties())
    names.push_back(p->name);
  // Color keeps the place its ancestor gave it although TFancyWidget publishes it again, and it is
  // listed once; only Extra is added at the end.
  EXPECT_EQ(names, (std::vector<std::string>{"Color", "Style", "AutoScroll",
                                             "FontStyle", "Caption", "Shape",
                                             "Handle", "Extra"}));
}

TEST(Persistent, AssignWithoutACommonClassRaises) {
  TShape a, b;
  try {
    // Both objects have the same class, yet this raises: TShape defines no copying, so the call
    // ends in the base class, which can only report the failure.
    a.Assign(&b);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TShape to a TShape");
  }
  EXPECT_THROW(a.Assign(nullptr), EConvertError);
}

TEST(Exceptions, AssertKeepsItsMessage) {
  try {
    Assert(false, "Node must not be nil.");
    FAIL();
  } catch (const EAssertionFailed& e) {
    // rfind from position 0 tests for a prefix. The line number that follows is left open, so
    // edits above do not break the test.
    EXPECT_EQ(
        e.Message().rfind("Node must not be nil. (ObjectTest.cpp, line ", 0),
        0u)
        << e.Message();
  }
  EXPECT_NO_THROW(Assert(true, "never"));
  // Nothing may come between this and RaiseLastOSError, since another system call could replace
  // the thread's last error.
  SetLastError(2);  // the file was not found
  try {
    RaiseLastOSError();
    FAIL();
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), 2u);
    // Only the fixed start is compared; the text after it comes from the system and can differ by
    // language.
    EXPECT_EQ(e.Message().rfind("System Error.  Code: 2.\n", 0), 0u);
  }
  // Results that are not negative are successes and are passed through, 1 included. 0x80004005 has
  // the top bit set, so as an int32_t it is negative and raises.
  EXPECT_EQ(OleCheck(1), 1);
  EXPECT_THROW(OleCheck(int32_t(0x80004005)), EOleSysError);
  Exception e("Boom", 2004);
  EXPECT_EQ(e.HelpContext(), 2004);
  EXPECT_STREQ(e.what(), "Boom");
}

// An event slot behaves as the std::function it replaces: empty until set,
// a copy holds a handler of its own, a cleared slot is empty again, and a
// handler may chain the one it replaces.
TEST(EventSlotTest, ActsAsItsFunction) {
  using TFlagEvent = std::function<void(TObject*, bool&)>;
  TEventSlot<TFlagEvent> slot;
  EXPECT_FALSE(slot);
  EXPECT_TRUE(slot == nullptr);
  EXPECT_FALSE(slot.Get());
  bool flag = false;
  // An empty slot throws when called, just as an empty std::function does, so callers must test it
  // first.
  EXPECT_THROW(slot(nullptr, flag), std::bad_function_call);

  int calls = 0;
  slot = [&calls](TObject*, bool& f) {
    ++calls;
    f = !f;
  };
  ASSERT_TRUE(slot);
  slot(nullptr, flag);
  EXPECT_TRUE(flag);

  TEventSlot<TFlagEvent> copy = slot;
  // Clearing the original after copying proves that the copy does not refer back to it. The copy's
  // call turns flag from true to false and makes calls 2.
  slot = nullptr;
  EXPECT_FALSE(slot);
  ASSERT_TRUE(copy);
  copy(nullptr, flag);
  EXPECT_FALSE(flag);
  EXPECT_EQ(calls, 2);

  // The chaining a skin or a form does: the new handler runs the old one.
  TFlagEvent previous = copy;
  int chained = 0;
  copy = [previous, &chained](TObject* sender, bool& f) {
    ++chained;
    // The replaced handler may have been empty, and calling it then would throw.
    if (previous) previous(sender, f);
  };
  copy(nullptr, flag);
  EXPECT_EQ(chained, 1);
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(flag);
}

}  // namespace
}  // namespace qs
