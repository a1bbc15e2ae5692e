// The string tree's exports: CSV read back by Python's csv module, HTML by
// its html.parser, the RTF control words, the clipboard layouts, and the
// text buffers under them.
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "common/ShellSupport.h"
#include "platform/core/CodePage.h"
#include "platform/core/GlobalMem.h"
#include "platform/user/Clipboard.h"
#include "vtree/VTBufferedString.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

class ExportTest : public TreeTest {
 protected:
  // The trees go before the maps their handlers use.
  ~ExportTest() override {
    delete form_;
    form_ = nullptr;
  }
  // A string tree with the given column titles (none: no header columns)
  // whose cells come from `cells_` by (node, column).
  TVirtualStringTree* NewExportTree(std::vector<std::u16string> titles) {
    if (!form_) form_ = NewForm(400, 300);
    auto* tree = new TVirtualStringTree(form_);
    tree->SetParent(form_);
    tree->SetBounds(0, 0, 400, 300);
    tree->SetNodeDataSize(0);
    for (const auto& t : titles) {
      TVirtualTreeColumn* c = tree->Header()->Columns()->Add();
      c->SetText(t);
      c->SetWidth(100);
    }
    tree->OnGetText = [this](TBaseVirtualTree*, PVirtualNode n, TColumnIndex c,
                             TVSTTextType, std::u16string& text) {
      text = cells_[{n, c}];
    };
    tree->HandleNeeded();
    return tree;
  }
  PVirtualNode Row(TVirtualStringTree* tree, PVirtualNode parent,
                   std::vector<std::u16string> cells) {
    PVirtualNode n = tree->AddChild(parent);
    for (size_t i = 0; i < cells.size(); ++i)
      cells_[{n, cells.size() == 1 && tree->Header()->Columns()->Count() == 0
                     ? NoColumn
                     : TColumnIndex(i)}] = cells[i];
    return n;
  }
  // Runs a Python program over `input` (a file) and answers its output.
  static std::string Python(const std::string& program,
                            const std::string& input) {
    test::TempDir dir;
    std::string in = dir / "in";
    FILE* f = std::fopen(in.c_str(), "wb");
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
    std::string script = dir / "p.py";
    f = std::fopen(script.c_str(), "wb");
    std::fwrite(program.data(), 1, program.size(), f);
    std::fclose(f);
    auto [status, out] =
        test::Run("python3 " + test::Quote(script) + " " + test::Quote(in));
    EXPECT_EQ(status, 0) << out;
    return out;
  }
  std::map<std::pair<PVirtualNode, TColumnIndex>, std::u16string> cells_;
};

// Python's csv module reads every row back as the cells that were given.
TEST_F(ExportTest, CsvReadsBackThroughPythonsCsvModule) {
  TVirtualStringTree* tree =
      NewExportTree({u"Name, first", u"Say \"hi\"", u"Plain"});
  Row(tree, nullptr, {u"a,b", u"x", u"y"});
  Row(tree, nullptr, {u"q\"t", u"two\r\nlines", u"lf\nonly"});
  Row(tree, nullptr, {u"\u4e2d\u6587", u"", u"end"});
  Row(tree, nullptr, {u"\u4e2d\"\xD83D\xDE00\"x", u"\u00e9,", u"ok"});
  std::string csv = tree->ContentToText(tstAll, ',');
  EXPECT_EQ(csv.substr(csv.find("\r\n") + 2, 13), "\"a,b\",x,y\r\n\"q");
  std::string rows = Python(
      "import csv,sys,json\n"
      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
      "    print(json.dumps(list(csv.reader(f)), ensure_ascii=True))\n",
      csv);
  EXPECT_EQ(rows,
            "[[\"Name, first\", \"Say \\\"hi\\\"\", \"Plain\"], "
            "[\"a,b\", \"x\", \"y\"], "
            "[\"q\\\"t\", \"two\\r\\nlines\", \"lf\\nonly\"], "
            "[\"\\u4e2d\\u6587\", \"\", \"end\"], "
            "[\"\\u4e2d\\\"\\ud83d\\ude00\\\"x\", \"\\u00e9,\", \"ok\"]]\n");
  // Unicode text with TAB quotes only cells that hold a TAB.
  std::u16string unicode = tree->ContentToUnicode(tstAll, u'\t');
  EXPECT_NE(unicode.find(u"a,b\tx\ty\r\n"), std::u16string::npos);
  EXPECT_NE(unicode.find(u"q\"t\t"), std::u16string::npos);
}

TEST_F(ExportTest, LevelsPadTheMainColumn) {
  TVirtualStringTree* tree = NewExportTree({u"A", u"B"});
  PVirtualNode top = Row(tree, nullptr, {u"top", u"1"});
  Row(tree, top, {u"child", u"2"});
  EXPECT_EQ(tree->ContentToText(tstAll, ';'), "A;;B\r\ntop;;1\r\n;child;2\r\n");
  EXPECT_EQ(tree->ContentToUnicode(tstAll, u';'),
            u"A;;B\r\ntop;;1\r\n;child;2\r\n");
  // Without columns: the level as leading separators, the cell rule too.
  TVirtualStringTree* plain = NewExportTree({});
  PVirtualNode p = Row(plain, nullptr, {u"p,1"});
  Row(plain, p, {u"c"});
  EXPECT_EQ(plain->ContentToText(tstAll, ','), "\"p,1\"\r\n,c\r\n");
  // Only the selected nodes.
  tree->SetOptions(tree->Options() | toMultiSelect);
  tree->AddToSelection(top->FirstChild);
  EXPECT_EQ(tree->ContentToText(tstSelected, ';'), "A;;B\r\n;child;2\r\n");
}

// All nodes, none initialised before the rendering: children are asked for
// on the way, collapsed ones included, and a handler cannot delete a node
// from under the rendering.
TEST_F(ExportTest, AllNodesAreInitialisedOnTheWayAndKeptInOrder) {
  TVirtualStringTree* tree = NewExportTree({u"A", u"B"});
  tree->OnInitNode = [](TBaseVirtualTree* t, PVirtualNode, PVirtualNode node,
                        TVirtualNodeInitStates& states) {
    if (t->GetNodeLevel(node) == 0) states |= ivsHasChildren;
  };
  tree->OnInitChildren = [](TBaseVirtualTree*, PVirtualNode, uint32_t& count) {
    count = 2;
  };
  bool deleted = false;
  tree->OnGetText = [&](TBaseVirtualTree* t, PVirtualNode n, TColumnIndex c,
                        TVSTTextType, std::u16string& text) {
    if (c == 1) {
      text = u"c";
      return;
    }
    text = u"n";
    if (n->Parent != t->RootNode())
      text += char16_t(u'0' + n->Parent->Index) + std::u16string(u".");
    text += char16_t(u'0' + n->Index);
    if (!deleted && n->Index == 1 && n->Parent == t->RootNode()) {
      deleted = true;
      t->DeleteNode(n->PrevSibling);
    }
  };
  tree->SetRootNodeCount(2);
  EXPECT_EQ(tree->ContentToText(tstAll, ';'),
            "A;;B\r\nn0;;c\r\n;n0.0;c\r\n;n0.1;c\r\n"
            "n1;;c\r\n;n1.0;c\r\n;n1.1;c\r\n");
  EXPECT_TRUE(deleted);
  EXPECT_EQ(tree->RootNode()->TotalCount, 7u);
}

// A font that OnPaintText sets holds for its own cell: every cell starts
// from the tree's font.
TEST_F(ExportTest, PaintTextFontsHoldForTheirOwnCell) {
  TVirtualStringTree* tree = NewExportTree({u"A", u"B"});
  for (int i = 0; i < 3; ++i) Row(tree, nullptr, {u"a", u"b"});
  int cells = 0;
  tree->OnPaintText = [&](TBaseVirtualTree* t, TCanvas* canvas, PVirtualNode n,
                          TColumnIndex c, TVSTTextType) {
    TFont* font = canvas->Font();
    TFont* tree_font = static_cast<TVirtualStringTree*>(t)->Font();
    EXPECT_EQ(font->Name(), tree_font->Name());
    EXPECT_EQ(font->Style(), tree_font->Style());
    EXPECT_EQ(font->Charset(), tree_font->Charset());
    ++cells;
    if (n->Index == 0 && c == 1) font->SetStyle(TFontStyles{fsBold});
    if (n->Index == 1 && c == 0) font->SetName("Other");
    if (n->Index == 2 && c == 0) font->SetCharset(2);
  };
  std::string html = tree->ContentToHTML(tstAll);
  EXPECT_EQ(cells, 6);
  std::vector<std::string> styles;
  const std::string td = "<td class=\"normalborder\"  ";
  for (size_t at = html.find(td); at != std::string::npos;
       at = html.find(td, at + 1)) {
    size_t from = at + td.size();
    styles.push_back(
        html.compare(from, 7, "style=\"") == 0
            ? html.substr(from + 7, html.find('"', from + 7) - from - 7)
            : "");
  }
  ASSERT_EQ(styles.size(), 6u);
  EXPECT_EQ(styles[0], "");
  EXPECT_NE(styles[1].find(" bold "), std::string::npos) << styles[1];
  EXPECT_NE(styles[2].find("Other"), std::string::npos) << styles[2];
  EXPECT_EQ(styles[2].find("bold"), std::string::npos) << styles[2];
  for (size_t i : {3, 4, 5}) EXPECT_EQ(styles[i], "") << i;
  std::string rtf = tree->ContentToRTF(tstAll);
  EXPECT_EQ(cells, 12);
  size_t bold_off = rtf.find("\\b0");
  ASSERT_NE(bold_off, std::string::npos);
  EXPECT_EQ(rtf.find("\\b0", bold_off + 1), std::string::npos);
  EXPECT_NE(rtf.find(" Other;}"), std::string::npos);
}

// html.parser sees the cell, header and caption texts exactly as given.
TEST_F(ExportTest, HtmlIsEscapedAndParses) {
  TVirtualStringTree* tree = NewExportTree({u"<a&\"b>", u"\u00e9"});
  tree->SetOptions(tree->Options() | toMultiSelect);
  PVirtualNode top = Row(tree, nullptr, {u"<a&\"b>", u"\u00e9"});
  PVirtualNode child = Row(tree, top, {u"child", u"</td></table>"});
  Row(tree, nullptr, {u"\u4e2d<\xD83D\xDE00>&", u"long enough \u00e9 & <so>"});
  tree->SetNodeHeight(child, 1234);
  tree->Font()->SetName("Evil\"</style><b>");
  std::string html = tree->ContentToHTML(tstAll, u"<a&\"b>");
  EXPECT_NE(html.find("\xc3\xa9"), std::string::npos);  // UTF-8 of U+00E9
  // Each row's cells carry its height.
  EXPECT_NE(html.find("height=\"1234px\">&nbsp;</td>"), std::string::npos);
  EXPECT_NE(html.find("height=\"" + std::to_string(tree->NodeHeight(top)) +
                      "px\" align=left"),
            std::string::npos);
  std::string parsed = Python(
      "import sys, html.parser\n"
      "class P(html.parser.HTMLParser):\n"
      "    def __init__(s):\n"
      "        super().__init__(); s.tags = []; s.stack = []\n"
      "    def handle_starttag(s, tag, attrs):\n"
      "        s.tags.append(tag); s.stack.append(tag)\n"
      "        for k, v in attrs:\n"
      "            if k == 'caption': print('caption', ascii(v))\n"
      "    def handle_endtag(s, tag):\n"
      "        s.tags.append('/' + tag)\n"
      "    def handle_data(s, d):\n"
      "        if d.strip() and s.stack and s.stack[-1] in ('td', 'th'):\n"
      "            print(s.stack[-1], ascii(d))\n"
      "p = P()\n"
      "p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()\n"
      "print(p.tags.count('table'), p.tags.count('/table'),\n"
      "      p.tags.count('tr'), p.tags.count('style'), p.tags.count('b'))\n",
      html);
  EXPECT_EQ(parsed,
            "caption '<a&\"b>'\n"
            "th '<a&\"b>'\n"
            "th '\\xe9'\n"
            "td '<a&\"b>'\n"
            "td '\\xe9'\n"
            "td 'child'\n"
            "td '</td></table>'\n"
            "td '\\u4e2d<\\U0001f600>&'\n"
            "td 'long enough \\xe9 & <so>'\n"
            "1 1 4 1 0\n");
  // An empty selection still gives the style block and an empty table.
  std::string empty = tree->ContentToHTML(tstSelected);
  EXPECT_EQ(empty.rfind("<style type=\"text/css\">", 0), 0u);
  EXPECT_NE(empty.find("</style>"), std::string::npos);
  EXPECT_EQ(empty.find(" <tr class=\"default\">"), std::string::npos);
  EXPECT_EQ(empty.substr(empty.size() - 8), "</table>");
}

// The HTML grid lines are drawn as the tree draws its lines.
TEST_F(ExportTest, HtmlGridLinesFollowTheLineStyle) {
  TVirtualStringTree* tree = NewExportTree({u"a"});
  Row(tree, nullptr, {u"x"});
  tree->SetOptions(tree->Options() | toShowHorzGridLines | toShowVertGridLines);
  const std::pair<TVTLineStyle, const char*> cases[] = {
      {lsSolid, "solid;"}, {lsDotted, "dotted;"}, {lsCustomStyle, "dotted;"}};
  for (auto [style, word] : cases) {
    tree->SetLineStyle(style);
    std::string html = tree->ContentToHTML(tstAll);
    EXPECT_NE(html.find(std::string(".noborder{border-style:") + word),
              std::string::npos)
        << word;
    EXPECT_NE(html.find(std::string("border-right:1 ") + word +
                        "border-bottom:1 " + word),
              std::string::npos)
        << word;
  }
}

TEST_F(ExportTest, RtfWritesSignedUnicodeControlWords) {
  TVirtualStringTree* tree = NewExportTree({u"T"});
  Row(tree, nullptr, {u"\u00e9\u4e2d\u9f99"});
  tree->Font()->SetName("Bad{\\}");
  std::string rtf = tree->ContentToRTF(tstAll);
  EXPECT_NE(rtf.find(" \\u233\\'3f\\u20013\\'3f\\u-24679\\'3f\\cell"),
            std::string::npos)
      << rtf;
  EXPECT_NE(rtf.find(" Bad\\{\\\\\\};}"), std::string::npos) << rtf;
  EXPECT_EQ(
      rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1043{\\fonttbl", 0),
      0u);
  EXPECT_EQ(rtf.substr(rtf.size() - 10), "\\pard\\par}");
  // Braces balance: the font names cannot open or close a group.
  int depth = 0;
  for (size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;
      continue;
    }
    if (rtf[i] == '{') ++depth;
    if (rtf[i] == '}') --depth;
    ASSERT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);
}

TEST_F(ExportTest, ClipboardBlocksAndTheHtmlOffsets) {
  TVirtualStringTree* tree = NewExportTree({u"A"});
  std::string fragment = "<b>\xc3\xa9</b>";
  std::string wrapped = HTMLClipboardFormat(fragment);
  auto offset = [&](const char* key) {
    size_t at = wrapped.find(key) + std::strlen(key);
    return std::stoul(wrapped.substr(at, 8));
  };
  EXPECT_EQ(offset("StartHTML:"), 97u);
  EXPECT_EQ(offset("StartFragment:"), 269u);
  EXPECT_EQ(wrapped.substr(offset("StartHTML:"), 9), "<!DOCTYPE");
  EXPECT_EQ(wrapped.substr(offset("StartFragment:"),
                           offset("EndFragment:") - offset("StartFragment:")),
            fragment);
  EXPECT_EQ(offset("EndHTML:"), wrapped.size());
  EXPECT_EQ(offset("EndHTML:"), offset("EndFragment:") + 32);

  // Nothing to render for an empty rendering of a header-less tree.
  TVirtualStringTree* bare = NewExportTree({});
  EXPECT_EQ(bare->RenderTextFormat(CF_UNICODETEXT, tstAll), nullptr);
  EXPECT_EQ(bare->RenderTextFormat(CF_BITMAP, tstAll), nullptr);
  Row(tree, nullptr, {u"\u4e2d"});
  HGLOBAL block = tree->RenderTextFormat(CF_UNICODETEXT, tstAll);
  ASSERT_NE(block, nullptr);
  std::u16string expect = u"A\r\n\u4e2d\r\n";
  ASSERT_EQ(GlobalSize(block), (expect.size() + 1) * 2);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(block))),
            expect);
  GlobalUnlock(block);
  GlobalFree(block);
  block =
      tree->RenderTextFormat(RegisterClipboardFormatW(u"HTML Format"), tstAll);
  ASSERT_NE(block, nullptr);
  std::string html(static_cast<const char*>(GlobalLock(block)));
  EXPECT_EQ(html.rfind("Version:1.0\r\nStartHTML:00000097\r\n", 0), 0u);
  EXPECT_EQ(GlobalSize(block), html.size() + 1);
  GlobalUnlock(block);
  GlobalFree(block);
}

// Appends of every size around the free space equal plain concatenation.
TEST(BufferedStringTest, AppendsEqualConcatenation) {
  for (size_t first : {size_t(0), size_t(1), size_t(4095), size_t(4096)}) {
    for (size_t second : {size_t(0), size_t(1), size_t(4095), size_t(4096),
                          size_t(4097), size_t(10000), size_t(1000000)}) {
      TWideBufferedString b;
      std::u16string expect;
      std::u16string a(first, u'a'), c(second, u'c');
      b.Add(a);
      expect += a;
      // Exactly the free space, one less and one more.
      size_t free = b.Capacity() - b.Length();
      for (size_t n : {free, free - 1 + (free == 0), free + 1, second}) {
        std::u16string s(n, char16_t(u'0' + n % 10));
        b.Add(s);
        expect += s;
      }
      b.AddNewLine();
      expect += u"\r\n";
      b.Add(c);
      expect += c;
      ASSERT_EQ(b.AsString(), expect) << first << " " << second;
    }
  }
}

// Text encoded straight into the buffer equals the platform's conversion:
// pairs, lone surrogates of both kinds at either end, and texts long enough
// to be added in pieces with a pair across the cut.
TEST(BufferedStringTest, Utf8EqualsTheConversion) {
  std::u16string long_text(4095, u'x');
  long_text += u"\xD83D\xDE00";  // the pair straddles the 4,096th unit
  long_text += std::u16string(9000, u'\u4E2D');
  std::vector<std::u16string> texts = {u"",
                                       u"plain",
                                       u"\u00E9\u4E2D\u9F99",
                                       u"\xD83D\xDE00 pair",
                                       u"\xD83D",
                                       u"\xDE00 low first",
                                       u"high at end \xD83D",
                                       u"\xDE00\xD83D reversed",
                                       u"eight ok\u00E9seven u\u4E2D",
                                       u"0123456\xD83D\xDE00"
                                       u"01234567\xD83D",
                                       u"abcdefghijklmnop\x7F\x80xyz",
                                       long_text,
                                       std::u16string(1 << 20, u'\u00E9')};
  for (size_t prefix : {size_t(0), size_t(4090), size_t(4096)}) {
    TBufferedString b;
    std::string expect(prefix, 'p');
    b.Add(std::string_view(expect));
    for (const auto& t : texts) {
      b.AddUtf8(t);
      expect += Utf16ToUtf8(t);
    }
    ASSERT_EQ(b.AsString(), expect) << prefix;
  }
}

// Room reserved ahead, steps of the size across large additions and a
// prefix inserted at the end keep the text as plain concatenation does.
TEST(BufferedStringTest, ReserveAheadAndPrependKeepTheText) {
  for (size_t ahead : {size_t(0), size_t(10), size_t(1) << 20}) {
    TBufferedString b;
    std::string expect;
    for (int i = 0; i < 3000; ++i) {
      std::string piece(size_t(i % 97), char('a' + i % 26));
      b.Add(std::string_view(piece));
      expect += piece;
      if (i == 64) b.ReserveAhead(ahead);
    }
    b.ReserveAhead(size_t(-1));  // beyond any string: ignored
    std::string big(200000, 'z');
    b.Add(std::string_view(big));
    expect += big;
    ASSERT_EQ(b.Length(), expect.size());
    b.Prepend("{head}");
    b.Add('}');
    EXPECT_EQ(b.AsString(), "{head}" + expect + "}") << ahead;
  }
}

// A reserve large enough to be faulted in ahead of the writes, by threads
// of its own, while the text is written into it, grown past it (which
// moves the text) and prepended to.
TEST(BufferedStringTest, FaultedInAheadKeepsTheText) {
  TBufferedString b;
  std::string expect;
  b.ReserveAhead(FaultAhead::kMinBytes + 12345);
  for (int i = 0; expect.size() < 2 * FaultAhead::kMinBytes + 777; ++i) {
    std::string piece(size_t(i * 7919 % 70000), char('a' + i % 26));
    b.Add(std::string_view(piece));
    expect += piece;
  }
  b.Prepend("{head}");
  b.Add('}');
  std::string text = b.AsString();
  EXPECT_TRUE(text == "{head}" + expect + "}") << text.size();
}

TEST(BufferedStringTest, AddsNumbersInDecimal) {
  TBufferedString b;
  for (long long v : {0LL, 7LL, -1LL, 32767LL, -32768LL, 1234567890123LL,
                      std::numeric_limits<long long>::min()})
    b.AddInt(v), b.Add(' ');
  EXPECT_EQ(b.AsString(),
            "0 7 -1 32767 -32768 1234567890123 -9223372036854775808 ");
}

}  // namespace
}  // namespace qs
