// The header's own stream: a stream laid out field by field loads into the
// header and saves back byte for byte; forged lengths, counts and values
// are refused with the header left as it was; an order that is not one is
// taken as the index order.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/framework/Streams.h"
#include "BlockTree.h"

namespace qs {
namespace {

using Bytes = std::vector<uint8_t>;

// The value becomes unsigned before it is shifted, so negatives split predictably, low byte first:
// -2 gives FE FF FF FF.
Bytes I32(int32_t v) {
  uint32_t u = uint32_t(v);
  return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}
// The length prefix counts UTF-16 units, not bytes, and no terminator follows. "Size" takes 4 + 4
// * 2 = 12 bytes; an empty text is the four zero bytes of its length alone.
Bytes Text(std::u16string_view s) {
  Bytes b = I32(int32_t(s.size()));
  for (char16_t c : s) {
    b.push_back(uint8_t(c));
    b.push_back(uint8_t(c >> 8));
  }
  return b;
}

// A stream as named fields, so that a case can replace one of them.
struct Field {
  std::string name;
  Bytes bytes;
};
using Fields = std::vector<Field>;

// The order of the fields is the stream's layout, so a field added in the wrong place shifts all
// that follow. Several values depend on i, such as widths 120 and 121, so that columns loaded into
// each other's place are noticed.
Fields GoodStream() {
  Fields f = {{"marker", I32(-1)}, {"version", I32(3)}, {"count", I32(2)}};
  const std::u16string texts[2] = {u"书名", u"Size"};
  for (int i = 0; i < 2; ++i) {
    std::string c = "c" + std::to_string(i) + ".";
    f.push_back({c + "text", Text(texts[i])});
    f.push_back({c + "hint", Text(i ? u"" : u"hint")});
    f.push_back({c + "width", I32(120 + i)});
    f.push_back({c + "min_width", I32(20)});
    f.push_back({c + "max_width", I32(500)});
    f.push_back({c + "style", I32(i)});
    f.push_back({c + "image", I32(3 - i)});
    f.push_back({c + "layout", I32(blGlyphRight)});
    f.push_back({c + "margin", I32(6)});
    f.push_back({c + "spacing", I32(2)});
    f.push_back({c + "bidi", I32(bdLeftToRight)});
    f.push_back({c + "options", I32(coAllowClick | coEnabled | coVisible |
                                    coResizable | (i ? coFixed : 0))});
    f.push_back({c + "tag", I32(77 + i)});
    f.push_back({c + "alignment", I32(i ? taRightJustify : taCenter)});
    f.push_back({c + "color", I32(0x123456)});
  }
  // The two order entries are column indexes by position: column 1 comes first, column 0 second.
  // This differs from the index order, which lets the tests tell an accepted order from a rejected
  // one.
  f.push_back({"order", I32(1)});
  f.push_back({"order1", I32(0)});
  f.push_back({"auto_size", I32(1)});
  f.push_back({"background", I32(0x00FF00)});
  f.push_back({"height", I32(24)});
  f.push_back({"options", I32(hoColumnResize | hoDrag | hoVisible)});
  f.push_back({"style", I32(hsFlatButtons)});
  f.push_back({"font_color", I32(0x0000FF)});
  f.push_back({"font_height", I32(-13)});
  // The length counts bytes here and must match the next field. It is a field of its own so that a
  // case can forge it while the four characters stay.
  f.push_back({"font_name", I32(4)});
  f.push_back({"font_name_bytes", Bytes{'S', 'a', 'n', 's'}});
  f.push_back({"font_pitch", I32(fpVariable)});
  f.push_back({"font_style", I32(1 << fsBold | 1 << fsItalic)});
  f.push_back({"main", I32(1)});
  f.push_back({"sort", I32(0)});
  f.push_back({"sort_direction", I32(sdDescending)});
  return f;
}

Bytes Join(const Fields& fields) {
  Bytes out;
  for (const Field& f : fields)
    out.insert(out.end(), f.bytes.begin(), f.bytes.end());
  return out;
}

// The fields come in by value, so the caller's list stays as it was. A name that matches nothing
// changes nothing and gives no error. Names must be unique, because the first match moves the
// bytes away.
Fields Replace(Fields f, const std::string& name, Bytes bytes) {
  for (Field& field : f)
    if (field.name == name) field.bytes = std::move(bytes);
  return f;
}

class HeaderStreamTest : public BlockTreeTest {
 protected:
  static void Load(TBaseVirtualTree* tree, const Bytes& bytes) {
    TMemoryStream s;
    s.WriteBuffer(bytes);
    // Reading has to start at the first byte, not where the write ended.
    s.SetPosition(0);
    tree->Header()->LoadFromStream(s);
  }
  static Bytes Save(TBaseVirtualTree* tree) {
    TMemoryStream s;
    tree->Header()->SaveToStream(s);
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    return Bytes(p, p + s.Size());
  }
  static std::vector<int> Order(TBaseVirtualTree* tree) {
    auto order = tree->Header()->Columns()->PositionToIndex();
    return std::vector<int>(order.begin(), order.end());
  }
};

TEST_F(HeaderStreamTest, LoadsEveryFieldAndSavesTheSameBytes) {
  TBlockTree* tree = NewBlockTree();
  std::vector<TColumnIndex> resized;
  tree->OnColumnResize = [&](TVTHeader*, TColumnIndex c) {
    resized.push_back(c);
  };
  Bytes good = Join(GoodStream());
  Load(tree, good);
  TVTHeader* header = tree->Header();
  TVirtualTreeColumns* columns = header->Columns();
  ASSERT_EQ(columns->Count(), 2);
  TVirtualTreeColumn* c0 = columns->Items(0);
  TVirtualTreeColumn* c1 = columns->Items(1);
  EXPECT_EQ(c0->Text(), u"书名");
  EXPECT_EQ(c0->Hint(), u"hint");
  EXPECT_EQ(c1->Text(), u"Size");
  EXPECT_EQ(c0->Width(), 120);
  EXPECT_EQ(c1->MinWidth(), 20);
  EXPECT_EQ(c1->MaxWidth(), 500);
  EXPECT_EQ(c1->Style(), vsOwnerDraw);
  EXPECT_EQ(c0->ImageIndex(), 3);
  EXPECT_EQ(c0->Layout(), blGlyphRight);
  EXPECT_EQ(c0->Margin(), 6);
  EXPECT_EQ(c0->Spacing(), 2);
  EXPECT_TRUE(c1->Fixed());
  EXPECT_EQ(c1->Tag(), 78);
  EXPECT_EQ(c0->Alignment(), taCenter);
  EXPECT_EQ(c1->Color(), 0x123456);
  EXPECT_EQ(Order(tree), (std::vector<int>{1, 0}));
  EXPECT_EQ(c1->Position(), 0u);
  // Column 1 is shown first and is 121 wide, so column 0 starts at 121.
  EXPECT_EQ(c0->Left(), 121);
  EXPECT_EQ(header->AutoSizeIndex(), 1);
  EXPECT_EQ(header->Background(), 0x00FF00);
  EXPECT_EQ(header->Height(), 24u);
  EXPECT_EQ(header->Options(), hoColumnResize | hoDrag | hoVisible);
  EXPECT_EQ(header->Style(), hsFlatButtons);
  EXPECT_EQ(header->Font()->Color(), 0x0000FF);
  EXPECT_EQ(header->Font()->Height(), -13);
  EXPECT_EQ(header->Font()->Name(), "Sans");
  EXPECT_EQ(header->Font()->Pitch(), fpVariable);
  EXPECT_EQ(header->Font()->Style(), (TFontStyles{fsBold, fsItalic}));
  EXPECT_EQ(header->MainColumn(), 1);
  EXPECT_EQ(header->SortColumn(), 0);
  EXPECT_EQ(header->SortDirection(), sdDescending);
  EXPECT_EQ(header->States() & hsLoading, 0);
  // The whole load reports one resize, with NoColumn, rather than one for each column.
  EXPECT_EQ(resized, (std::vector<TColumnIndex>{NoColumn}));
  EXPECT_EQ(Save(tree), good);
}

// A stream without the marker starts with its column count: no tag,
// alignment, colour or sorting values follow, and the column options are
// in the old bits.
TEST_F(HeaderStreamTest, AStreamWithoutMarkerIsTheOldestVersion) {
  TBlockTree* tree = NewBlockTree();
  Fields old;
  for (const Field& f : GoodStream()) {
    const std::string& n = f.name;
    // The leading dots limit these matches to the column fields: "font_color" does not end in
    // ".color" and stays in the stream.
    if (n == "marker" || n == "version" || n.ends_with(".tag") ||
        n.ends_with(".alignment") || n.ends_with(".color") || n == "main" ||
        n == "sort" || n == "sort_direction")
      continue;
    old.push_back(f);
  }
  // Old bits: 0-3 as today, 4-6 one place lower; bit 15 is gone.
  old = Replace(old, "c0.options", I32(0x1 | 0x4 | 0x40 | 0x8000));
  Load(tree, Join(old));
  TVirtualTreeColumns* columns = tree->Header()->Columns();
  ASSERT_EQ(columns->Count(), 2);
  // Four bits went in and three options come out, since 0x8000 has no meaning any more.
  EXPECT_EQ(columns->Items(0)->Options(), coAllowClick | coEnabled | coVisible);
  // Values the old stream does not carry end up at their defaults, not at the 78 and 0x123456 of
  // the full stream.
  EXPECT_EQ(columns->Items(1)->Tag(), 0);
  EXPECT_EQ(columns->Items(1)->Color(), clWindow);
  EXPECT_EQ(tree->Header()->SortColumn(), NoColumn);
}

TEST_F(HeaderStreamTest, AnOrderThatIsNoPermutationIsTheIndexOrder) {
  // The pairs cover a repeated index, one past the last column and a negative one.
  const std::pair<int32_t, int32_t> orders[] = {
      {0, 0}, {1, 5}, {-1, 0}, {1, 1}};
  for (auto [a, b] : orders) {
    SCOPED_TRACE(std::to_string(a) + "," + std::to_string(b));
    TBlockTree* tree = NewBlockTree();
    Load(tree, Join(Replace(Replace(GoodStream(), "order", I32(a)), "order1",
                            I32(b))));
    EXPECT_EQ(Order(tree), (std::vector<int>{0, 1}));
    EXPECT_EQ(tree->Header()->Columns()->Items(1)->Position(), 1u);
    // In index order column 1 follows column 0, which is 120 wide; in the stream's own order it
    // would start at 0.
    EXPECT_EQ(tree->Header()->Columns()->Items(1)->Left(), 120);
    // Each pair gets a fresh form and tree; the pointer is cleared so that nothing later uses the
    // deleted form.
    delete form_;
    form_ = nullptr;
  }
}

TEST_F(HeaderStreamTest, ForgedOrTruncatedStreamsLeaveTheHeaderAsItWas) {
  struct Case {
    const char* field;
    Bytes bytes;
  };
  // Each row breaks one field of an otherwise good stream. Replacing a text drops its characters
  // too, so only the forged length remains. A length of 0x7FFFFFFF units would mean 4294967294
  // bytes, more than a signed 32-bit size can hold.
  const Case cases[] = {
      {"marker", I32(-2)},
      {"version", I32(4)},
      {"version", I32(-1)},
      {"count", I32(-1)},
      {"count", I32(1 << 30)},
      {"count", I32(3)},  // more columns than the stream holds
      {"c0.text", I32(-1)},
      {"c0.text", I32(0x7FFFFFFF)},
      {"c1.hint", I32(-3)},
      {"c1.hint", I32(1 << 20)},
      {"c0.width", I32(-1)},
      {"c0.max_width", I32(0x7FFFFFFF)},
      {"c0.layout", I32(9)},
      {"c1.bidi", I32(-1)},
      {"c1.alignment", I32(3)},
      {"height", I32(-1)},
      {"style", I32(7)},
      {"font_name", I32(-1)},
      {"font_name", I32(0x40000000)},
      {"sort_direction", I32(2)},
  };
  TBlockTree* tree = NewBlockTree();
  // The header starts with a column unlike those in the stream, so even a partly applied load
  // changes the saved bytes.
  AddColumns(tree, {70});
  tree->Header()->Columns()->Items(0)->SetText(u"keep");
  const Bytes before = Save(tree);
  // A refusal must throw, leave the loading state and keep the header's saved form. All cases
  // share one tree, so damage left by one would also fail those after it.
  auto expect_refused = [&](const Bytes& bytes) {
    EXPECT_THROW(Load(tree, bytes), EVirtualTreeError);
    EXPECT_EQ(tree->Header()->States() & hsLoading, 0);
    EXPECT_EQ(Save(tree), before);
  };
  for (const Case& c : cases) {
    // The trace shows only the lowest byte of the value: -2 appears as 254 and 1 << 30 as 0.
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.bytes[0]));
    expect_refused(Join(Replace(GoodStream(), c.field, c.bytes)));
  }
  const Bytes good = Join(GoodStream());
  // Every cut is tried, from the empty stream to one that lacks just the last byte of the sort
  // direction. The full length is left out because that stream loads.
  for (size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    expect_refused(Bytes(good.begin(), good.begin() + long(n)));
  }
}

}  // namespace
}  // namespace qs
