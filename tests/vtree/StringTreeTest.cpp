// The string tree: texts from the owner, drawn inside their cells and
// shortened with "..." when they do not fit; the built-in editor.
#include <map>
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "platform/ctrls/Edit.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

// Records what the tree draws instead of trusting pixels alone.
class TRecordingStringTree : public TVirtualStringTree {
  QS_CLASS(TRecordingStringTree, TVirtualStringTree)
 public:
  using TVirtualStringTree::TVirtualStringTree;
  // One drawing call as the tree made it. The node pointer holds only while that node lives.
  struct Drawn {
    PVirtualNode node;
    TColumnIndex column;
    std::u16string text;
    RECT rect;
    UINT flags;
  };
  // Grows with each paint, so a test clears it before the paint it wants to look at.
  std::vector<Drawn> drawn;
  int MainWidth(PVirtualNode n) {
    return DoGetNodeWidth(n, Header()->MainColumn());
  }

 protected:
  // The call is recorded and then passed on, so that the pixels on the form can be checked against
  // the record.
  void DoTextDrawing(TVTPaintInfo& info, const std::u16string& text, RECT r,
                     UINT flags) override {
    drawn.push_back({info.Node, info.Column, text, r, flags});
    TVirtualStringTree::DoTextDrawing(info, text, r, flags);
  }
};

// Fixture for the string tree. Cell texts are looked up by row and column, and edits go back into
// the same map and into a log.
class StringTreeTest : public TreeTest {
 protected:
  // A 400 x 300 tree of `rows` rows and three columns 150, 100 and 80 px
  // wide; cell texts come from `texts_` (row, column), else "r<row>c<col>".
  TRecordingStringTree* NewStringTree(int rows = 50) {
    // Makes a new form on each call and overwrites form_, so a test that calls this in a loop must
    // delete the old form first.
    form_ = NewForm(400, 300);
    auto* tree = new TRecordingStringTree(form_);
    tree->SetParent(form_);
    tree->SetBounds(0, 0, 400, 300);
    tree->SetNodeDataSize(0);
    TVTHeader* header = tree->Header();
    const int widths[] = {150, 100, 80};
    // The columns lie side by side, with edges at 150, 250 and 330 pixels.
    for (int w : widths) header->Columns()->Add()->SetWidth(w);
    header->SetOptions(header->Options() | hoVisible);
    tree->SetOptions(tree->Options() | toEditable);
    tree->OnGetText = [this](TBaseVirtualTree*, PVirtualNode n, TColumnIndex c,
                             TVSTTextType type, std::u16string& text) {
      // Requests for other text types leave the text as it was passed in.
      if (type != ttNormal) return;
      auto it = texts_.find({n->Index, c});
      if (it != texts_.end()) {
        text = it->second;
        return;
      }
      std::string s = "r" + std::to_string(n->Index) + "c" + std::to_string(c);
      text.assign(s.begin(), s.end());
    };
    tree->OnNewText = [this](TBaseVirtualTree*, PVirtualNode n, TColumnIndex c,
                             const std::u16string& text) {
      // The map makes the new text show in the cell, while the log tells that the handler ran at
      // all, even for a text equal to the old one.
      texts_[{n->Index, c}] = text;
      new_texts_.push_back(text);
    };
    // The rows and the window come after the handlers, because the messages pumped below may
    // already paint and ask for texts.
    tree->SetRootNodeCount(rows);
    tree->HandleNeeded();
    Pump();
    return tree;
  }
  // The displayed pixel at a client point of `c`.
  uint32_t PixelAt(TControl* c, int x, int y) {
    // The displayed surface belongs to the form's window, so the point goes from client to screen
    // and then relative to that window's corner. The mask leaves the three colour bytes.
    POINT p = c->ClientToScreen(POINT{x, y});
    RECT fr;
    GetWindowRect(form_->Handle(), &fr);
    auto surface = hl().Displayed(form_->Handle());
    return surface->Pixel(p.x - fr.left, p.y - fr.top) & 0xFFFFFF;
  }
  // Answers the first match, or null when the cell was not drawn. The pointer refers into
  // tree->drawn and is lost when that is cleared or grows.
  const TRecordingStringTree::Drawn* Find(TRecordingStringTree* tree,
                                          uint32_t row, TColumnIndex c) {
    for (auto& d : tree->drawn)
      if (d.node->Index == row && d.column == c) return &d;
    return nullptr;
  }
  std::map<std::pair<uint32_t, TColumnIndex>, std::u16string> texts_;
  std::vector<std::u16string> new_texts_;
};

TEST_F(StringTreeTest, ShortenStringKeepsTheLongestFittingPrefixWholePairs) {
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW lf{};
  // A negative height asks for the character height in pixels, without the internal leading.
  lf.lfHeight = -12;
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  auto width = [&](std::u16string_view s) {
    SIZE size{};
    GetTextExtentPoint32W(dc, s.data(), int(s.size()), &size);
    return int(size.cx);
  };
  int dots = width(u"...");
  std::u16string text = u"abcdefgh";
  // One pixel short of the whole text: something is dropped.
  std::u16string s = ShortenString(dc, text, width(text) - 1, 0);
  // Stops the test before size() - 3 could wrap around on a shorter string.
  ASSERT_GE(s.size(), 3u);
  EXPECT_EQ(s.substr(s.size() - 3), u"...");
  EXPECT_LT(s.size() - 3, text.size());
  EXPECT_LE(width(s.substr(0, s.size() - 3)) + dots, width(text) - 1);
  EXPECT_EQ(ShortenString(dc, u"", 100, 0), u"");
  EXPECT_EQ(ShortenString(dc, text, 0, 0), u"");
  // Room for the dots alone is not enough: the result is empty, not "...".
  EXPECT_EQ(ShortenString(dc, text, dots, 0), u"");
  // U+20000 is a surrogate pair: a cut that lands between its halves
  // moves before it.
  std::u16string pair = u"a\U00020000b";
  // Covers each width from one pixel more than the dots to one less than the whole text, so the
  // cut falls at every possible place. The width of the dots is passed in here, where the calls
  // above pass 0.
  for (int w = dots + 1; w < width(pair); ++w) {
    std::u16string r = ShortenString(dc, pair, w, dots);
    std::u16string prefix = r.substr(0, r.size() - 3);
    // The pair is two units of the string, so a wrong cut would leave "a" with one half behind it.
    // None of the three allowed prefixes ends that way.
    EXPECT_TRUE(prefix == u"" || prefix == u"a" || prefix == u"a\U00020000")
        << w;
  }
  // The old font goes back first, since a font still selected into a device context must not be
  // deleted.
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
}

TEST_F(StringTreeTest, TextsComeFromTheOwnerOrAreTheDefault) {
  auto* tree = NewStringTree(2);
  PVirtualNode first = tree->GetFirstNoInit();
  EXPECT_EQ(tree->Text(first, 1), u"r0c1");
  tree->OnGetText = nullptr;
  EXPECT_EQ(tree->Text(first, 1), u"Node");
  tree->SetDefaultText(u"书");
  EXPECT_EQ(tree->Text(first, 0), u"书");
  EXPECT_TRUE(first->Has(vsInitialized));
  // A null node gives empty text and a recorded assertion instead of a crash.
  EXPECT_EQ(tree->Text(nullptr, 0), u"");
  EXPECT_EQ(tree->LastAssertion(), "Node must not be nil.");
}

// The cached width of the main column is measured once and forgotten when
// the node is invalidated or the font changes.
TEST_F(StringTreeTest, TheMainColumnWidthIsCachedUntilInvalidated) {
  auto* tree = NewStringTree(2);
  PVirtualNode first = tree->GetFirstNoInit();
  tree->InvalidateNode(first);  // the first paint has measured it already
  int asked = 0;
  auto get = tree->OnGetText;
  // Wraps the fixture's handler, so texts stay the same while requests for this one cell are
  // counted.
  tree->OnGetText = [&](TBaseVirtualTree* t, PVirtualNode n, TColumnIndex c,
                        TVSTTextType type, std::u16string& text) {
    if (n == first && c == 0) ++asked;
    get(t, n, c, type, text);
  };
  int w = tree->MainWidth(first);
  // The width includes a margin on both sides, so even a short text must exceed two margins.
  EXPECT_GT(w, 2 * tree->TextMargin());
  EXPECT_EQ(tree->MainWidth(first), w);
  EXPECT_EQ(asked, 1);
  // Writing to the map tells the tree nothing. Without the InvalidateNode below it would go on
  // using the old width.
  texts_[{0, 0}] = u"a much longer title than before";
  tree->InvalidateNode(first);
  EXPECT_GT(tree->MainWidth(first), w);
  EXPECT_EQ(asked, 2);
  int long_width = tree->MainWidth(first);
  // Setting the font's height is enough to drop the cached width: no InvalidateNode follows, yet
  // the text is asked for a third time.
  tree->Font()->SetHeight(tree->Font()->Height() * 2);
  EXPECT_GT(tree->MainWidth(first), long_width);
  EXPECT_EQ(asked, 3);
}

TEST_F(StringTreeTest, TextIsDrawnInsideItsCellAndShortenedWhenTooWide) {
  auto* tree = NewStringTree();
  texts_[{1, 1}] = u"a title much too wide for a hundred pixels";
  texts_[{2, 1}] = u"a title much too wide for a hundred pixels";
  // Rows 1 and 2 have the same text, and only row 2 is answered here. Where done stays unset, the
  // tree shortens the text itself.
  tree->OnShortenString = [](TBaseVirtualTree*, TCanvas*, PVirtualNode n,
                             TColumnIndex, const std::u16string&, int,
                             std::u16string& result, bool& done) {
    if (n->Index == 2) {
      result = u"owner";
      done = true;
    }
  };
  // Drops what was drawn while the tree was set up, before the long texts and this handler were in
  // place.
  tree->drawn.clear();
  tree->Invalidate();
  UpdateWindow(tree->Handle());
  Pump();
  const auto* plain = Find(tree, 0, 1);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->text, u"r0c1");
  // The text rectangle lies in column 1 (150..250) less the margins.
  EXPECT_GE(plain->rect.left, 150 + tree->TextMargin());
  EXPECT_LE(plain->rect.right, 250 - tree->TextMargin());
  const auto* cut = Find(tree, 1, 1);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->text.substr(cut->text.size() - 3), u"...");
  EXPECT_EQ(Find(tree, 2, 1)->text, u"owner");
  // Only visible rows are asked: 300 px hold no more than 17 rows of 18.
  for (auto& d : tree->drawn) EXPECT_LT(d.node->Index, 18u);
  // Pixels: the shortened text has ink inside its rectangle and leaves the
  // rest of its cell as blank as the cell's top line.
  RECT row =
      tree->GetDisplayRect(tree->GetFirstNoInit()->NextSibling, 1, false);
  // The colour at the top of the cell serves as the background, so the test does not depend on a
  // fixed colour.
  uint32_t blank = PixelAt(tree, cut->rect.left, row.top);
  bool ink = false;
  for (int x = cut->rect.left; x < cut->rect.right && !ink; ++x)
    for (int y = row.top; y < row.bottom && !ink; ++y)
      ink = PixelAt(tree, x, y) != blank;
  EXPECT_TRUE(ink);
  // Goes from the first pixel right of the text rectangle to the column's edge at 250. A glyph
  // that spills out of its rectangle would show up here.
  for (int x = cut->rect.right; x < 250; ++x)
    for (int y = row.top; y < row.bottom; ++y)
      ASSERT_EQ(PixelAt(tree, x, y), blank) << x << "," << y;
}

// ------------------------------------------------------------------ editor

class StringEditTest : public StringTreeTest {
 protected:
  // Takes the tree's first child window for the editor, and answers null when it has no child.
  HWND EditWindow(TBaseVirtualTree* tree) {
    return FindWindowExW(tree->Handle(), nullptr, nullptr, nullptr);
  }
  std::u16string WindowText(HWND h) {
    char16_t buf[256] = {};
    GetWindowTextW(h, buf, 256);
    return buf;
  }
};

TEST_F(StringEditTest, EnterStoresTheTextEscapeKeepsIt) {
  struct Case {
    const char* name;
    std::u16string typed;
    int key;
    std::vector<std::u16string> new_texts;
    const char* events;
  } cases[] = {
      {"enter", u"新", VK_RETURN, {u"新"}, "edited "},
      {"enter unchanged", u"", VK_RETURN, {}, "edited "},
      {"escape", u"新", VK_ESCAPE, {}, "cancelled1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case stores its text in the map, and without clearing it the next editor would
    // open with that instead of "r1c1".
    new_texts_.clear();
    texts_.clear();
    auto* tree = NewStringTree(3);
    std::string events;
    tree->OnEdited = [&](TBaseVirtualTree*, PVirtualNode, TColumnIndex) {
      events += "edited ";
    };
    tree->OnEditCancelled = [&](TBaseVirtualTree*, TColumnIndex col) {
      events += "cancelled" + std::to_string(col) + " ";
    };
    PVirtualNode node = tree->GetFirstNoInit()->NextSibling;
    ASSERT_TRUE(tree->EditNode(node, 1));
    HWND edit = EditWindow(tree);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(IsWindowVisible(edit));
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(WindowText(edit), u"r1c1");
    // The stored text is the typed one alone, not "r1c1" with a character added, so the editor
    // must open with its text selected.
    if (!c.typed.empty()) hl().Type(c.typed);
    hl().KeyDown(c.key);
    hl().KeyUp(c.key);
    Pump();
    EXPECT_FALSE(tree->IsEditing());
    // Enter on an unchanged text ends the edit with OnEdited but does not call OnNewText.
    EXPECT_EQ(new_texts_, c.new_texts);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(GetFocus(), tree->Handle());
    // The editor's window goes after the message that ended the edit.
    EXPECT_FALSE(IsWindow(edit));
    // The form goes while events still exists, since the tree's handlers refer to it, and before
    // the next case overwrites form_.
    delete form_;
    form_ = nullptr;
  }
}

TEST_F(StringEditTest, TheEditorIsAtLeastThirtyPixelsWide) {
  auto* tree = NewStringTree(3);
  tree->Header()->Columns()->Items(2)->SetWidth(10);
  for (TAlignment a : {taLeftJustify, taRightJustify}) {
    SCOPED_TRACE(a);
    tree->Header()->Columns()->Items(2)->SetAlignment(a);
    // An empty text in a column of 10 pixels leaves nothing but the minimum to set the editor's
    // width.
    texts_[{0, 2}] = u"";
    ASSERT_TRUE(tree->EditNode(tree->GetFirstNoInit(), 2));
    RECT r = tree->EditLink()->GetBounds();
    EXPECT_EQ(r.right - r.left, 30);
    // The wider editor keeps the cell edge its text is aligned to: it grows to the right when
    // left-aligned and to the left when right-aligned.
    RECT cell = tree->GetDisplayRect(tree->GetFirstNoInit(), 2, true, true);
    if (a == taRightJustify)
      EXPECT_EQ(r.right, cell.right);
    else
      EXPECT_EQ(r.left, cell.left);
    tree->CancelEditNode();
    Pump();
  }
}

TEST_F(StringEditTest, TheEditorFollowsItsCellWhenTheTreeScrolls) {
  auto* tree = NewStringTree(100);
  PVirtualNode node = tree->GetFirstNoInit();
  // Moves to the sixth row, so that the cell is still in view after scrolling by 36 pixels.
  for (int i = 0; i < 5; ++i) node = node->NextSibling;
  ASSERT_TRUE(tree->EditNode(node, 0));
  RECT before = tree->EditLink()->GetBounds();
  // The bounds are read directly after the scroll, with no messages pumped between, so the editor
  // must have moved within this call.
  tree->SetOffsetY(tree->OffsetY() - 36);
  RECT after = tree->EditLink()->GetBounds();
  EXPECT_EQ(after.top, before.top - 36);
  tree->CancelEditNode();
  Pump();
}

// The node, its parent or the tree going while the editor's window has the
// focus: the edit is cancelled once and nothing is left behind (ASan).
TEST_F(StringEditTest, AnEditWhoseNodeGoesIsCancelledAndItsWindowFreed) {
  // Road 0 deletes the edited node, road 1 its parent and road 2 the form with the whole tree.
  for (int road = 0; road < 3; ++road) {
    SCOPED_TRACE(road);
    auto* tree = NewStringTree(3);
    tree->SetChildCount(tree->GetFirstNoInit(), 2);
    int cancelled = 0;
    tree->OnEditCancelled = [&](TBaseVirtualTree*, TColumnIndex) {
      ++cancelled;
    };
    PVirtualNode child = tree->GetFirstNoInit()->FirstChild;
    tree->SetExpanded(tree->GetFirstNoInit(), true);
    ASSERT_TRUE(tree->EditNode(child, 0));
    HWND edit = EditWindow(tree);
    // Leaves typed text waiting in the editor. It must be thrown away, which the check for empty
    // new_texts_ confirms.
    hl().Type(u"x");
    Pump();
    if (road == 0) tree->DeleteNode(child);
    if (road == 1) tree->DeleteNode(tree->GetFirstNoInit());
    if (road == 2) {
      delete form_;
      form_ = nullptr;
      // The tree is gone, so nothing on it can be asked. This road passes if the deletion itself
      // runs through without an error.
      continue;
    }
    // The editor's window is freed only after the current message, so the messages must run before
    // IsWindow is asked.
    Pump();
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_TRUE(new_texts_.empty());
    delete form_;
    form_ = nullptr;
  }
}

}  // namespace
}  // namespace qs
