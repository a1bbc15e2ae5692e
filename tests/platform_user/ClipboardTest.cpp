// The clipboard on the headless display: the program's formats, text made
// from the other text format, rendering on request, and other programs
// copying and pasting through the display.
#include <cstring>

#include "common/UserTestSupport.h"
#include "platform/core/CodePage.h"
#include "platform/core/GlobalMem.h"
#include "platform/user/Clipboard.h"

namespace qs {
namespace {

// Two windows of one class share a procedure that records the clipboard messages sent to them, and
// a test sets render_ to decide what the owner supplies when a promised format is asked for. The
// static helpers turn text into global memory and back, so that expectations can compare whole
// blocks.
class ClipboardTest : public UserTest {
 protected:
  void SetUp() override {
    RegisterClass(u"Owner", 0,
                  [this](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                    if (m == WM_DESTROYCLIPBOARD) ++destroyed_[h];
                    // 0 is no clipboard format, so this entry cannot be taken for a
                    // WM_RENDERFORMAT request in rendered_.
                    if (m == WM_RENDERALLFORMATS) rendered_.push_back(0);
                    if (m == WM_RENDERFORMAT) {
                      rendered_.push_back(static_cast<UINT>(wp));
                      // The request is recorded even when nothing renders it; calling an empty
                      // std::function would throw.
                      if (render_) render_(static_cast<UINT>(wp));
                      return 0;
                    }
                    return DefWindowProcW(h, m, wp, lp);
                  });
    a_ = CreateWindowExW(0, u"Owner", u"a", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                         nullptr, nullptr, nullptr, nullptr);
    b_ = CreateWindowExW(0, u"Owner", u"b", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                         nullptr, nullptr, nullptr, nullptr);
  }

  // Copies the bytes into movable global memory, which must be locked to give a pointer. The
  // caller gets the handle and passes it to SetClipboardData, which takes ownership when it
  // succeeds.
  static HANDLE Global(const void* bytes, size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(h), bytes, size);
    GlobalUnlock(h);
    return h;
  }
  // The copy guarantees a terminator, which a string_view need not have. The size counts it in
  // bytes: "a's" is 3 units, so (3 + 1) * 2 = 8 bytes.
  static HANDLE Wide(std::u16string_view text) {
    std::u16string z(text);
    return Global(z.c_str(), (z.size() + 1) * 2);
  }
  static HANDLE Ansi(std::string_view text) {
    std::string z(text);
    return Global(z.c_str(), z.size() + 1);
  }
  // Returns the whole block, terminator included, which is why expected texts end in '\0'. This
  // relies on GlobalSize giving the size asked for, not one rounded up. A null handle gives a
  // marker, so that a comparison fails readably.
  static std::string Bytes(HANDLE h) {
    if (!h) return "<null>";
    std::string out(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
    GlobalUnlock(h);
    return out;
  }
  // Goes through Bytes and copies, so the block is never read through a char16_t pointer; an odd
  // last byte would be dropped.
  static std::u16string WideOf(HANDLE h) {
    const std::string b = Bytes(h);
    std::u16string text(b.size() / 2, u'\0');
    std::memcpy(text.data(), b.data(), text.size() * 2);
    return text;
  }
  // Starts from 0 and passes each format back to get the next, until 0 ends the list. The
  // clipboard must be open: a failed call gives 0 as well and would look like an empty clipboard.
  std::vector<UINT> Formats() {
    std::vector<UINT> formats;
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) {
      formats.push_back(f);
    }
    return formats;
  }

  HWND a_ = nullptr;
  HWND b_ = nullptr;
  // How many times a window heard WM_DESTROYCLIPBOARD; a window not yet in the map reads as 0.
  std::map<HWND, int> destroyed_;
  // The formats asked for, in order, with 0 standing for WM_RENDERALLFORMATS.
  std::vector<UINT> rendered_;
  std::function<void(UINT)> render_;
};

TEST_F(ClipboardTest, TextRoundTripsWithTheOtherTextFormatMadeFromIt) {
  ASSERT_TRUE(OpenClipboard(a_));
  EXPECT_TRUE(EmptyClipboard());
  ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, Wide(u"héllo 世界 😀")));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardOwner(), a_);

  // Other programs paste it as UTF-8.
  EXPECT_EQ(hl().OtherProgramPastes(ClipboardKind::kText), "héllo 世界 😀");
  EXPECT_EQ(hl().OtherProgramPastes(ClipboardKind::kHtml), std::nullopt);

  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
  // One format was set, but the CF_TEXT that can be made from it counts too.
  EXPECT_EQ(CountClipboardFormats(), 2);
  // Opening alone does not change the owner, so b_ can read what a_ put there.
  ASSERT_TRUE(OpenClipboard(b_));
  EXPECT_EQ(Formats(), (std::vector<UINT>{CF_UNICODETEXT, CF_TEXT}));
  // The bytes of CF_TEXT are UTF-8 here, so characters outside any single ANSI code page survive.
  EXPECT_EQ(Bytes(GetClipboardData(CF_TEXT)),
            std::string("héllo 世界 😀") + '\0');
  EXPECT_EQ(GetClipboardData(CF_OEMTEXT), nullptr);
  EXPECT_TRUE(CloseClipboard());

  // CF_TEXT set alone gives CF_UNICODETEXT; a text set anew replaces what
  // was made from the old one.
  ASSERT_TRUE(OpenClipboard(a_));
  EXPECT_TRUE(EmptyClipboard());
  SetClipboardData(CF_TEXT, Ansi("ansi 文字"));
  // This read makes the wide text from the first string, so the check after the next set would
  // catch a stale copy.
  EXPECT_EQ(WideOf(GetClipboardData(CF_UNICODETEXT)),
            std::u16string(u"ansi 文字") + u'\0');
  SetClipboardData(CF_TEXT, Ansi("second"));
  EXPECT_EQ(WideOf(GetClipboardData(CF_UNICODETEXT)),
            std::u16string(u"second") + u'\0');
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(hl().OtherProgramPastes(ClipboardKind::kText), "second");
}

TEST_F(ClipboardTest, OpeningEmptyingAndOwnership) {
  // Nothing changes without the clipboard open on this thread.
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  EXPECT_FALSE(CloseClipboard());
  // The value is no window's handle; the refusal must leave the clipboard closed for a_ to open
  // next.
  EXPECT_FALSE(OpenClipboard(reinterpret_cast<HWND>(0x1234)));

  ASSERT_TRUE(OpenClipboard(a_));
  EXPECT_EQ(GetOpenClipboardWindow(), a_);
  EXPECT_FALSE(OpenClipboard(b_));  // another window has it open
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, Wide(u"a's"));
  CloseClipboard();

  // Emptying by another window tells the owner its data are gone.
  ASSERT_TRUE(OpenClipboard(b_));
  EXPECT_TRUE(EmptyClipboard());
  // The count is 1, not 2: when a_ emptied the clipboard itself there was no earlier owner to
  // tell.
  EXPECT_EQ(destroyed_[a_], 1);
  EXPECT_EQ(GetClipboardOwner(), b_);
  EXPECT_EQ(CountClipboardFormats(), 0);
  CloseClipboard();
  // Other programs see an empty clipboard.
  EXPECT_EQ(hl().OtherProgramPastes(ClipboardKind::kText), std::nullopt);
  EXPECT_EQ(destroyed_[b_], 0);
}

TEST_F(ClipboardTest, RegisteredFormatsStayInTheProgramExceptHtml) {
  const UINT format = RegisterClipboardFormatA("Virtual Tree Data");
  EXPECT_GE(format, 0xC000u);
  // Names are matched without regard to case, so both spellings share one number.
  EXPECT_EQ(RegisterClipboardFormatW(u"VIRTUAL TREE DATA"), format);
  EXPECT_NE(RegisterClipboardFormatA("CSV"), format);
  EXPECT_EQ(RegisterClipboardFormatA(""), 0u);

  char name[2049] = {};
  EXPECT_EQ(GetClipboardFormatNameA(format, name, sizeof name), 17);
  EXPECT_STREQ(name, "Virtual Tree Data");  // as first spelt
  // The size includes the terminator: 8 bytes hold the 7 characters of "Virtual" and the zero.
  EXPECT_EQ(GetClipboardFormatNameA(format, name, 8), 7);
  EXPECT_STREQ(name, "Virtual");
  WCHAR wide[8] = {};
  // A predefined format has no registered name, and neither has a number nobody registered; both
  // give 0.
  EXPECT_EQ(GetClipboardFormatNameW(CF_TEXT, wide, 8), 0);
  EXPECT_EQ(GetClipboardFormatNameW(0xFFF0, wide, 8), 0);
  const UINT chinese = RegisterClipboardFormatA("树数据");
  // A size of 5 leaves 4 bytes for text. The first character takes 3 in UTF-8 and a second would
  // need 6, so the copy stops at 3.
  EXPECT_EQ(GetClipboardFormatNameA(chinese, name, 5), 3);  // whole characters
  EXPECT_STREQ(name, "树");

  const UINT html = RegisterClipboardFormatA("HTML Format");
  // The explicit length keeps the zero bytes, which would otherwise end the string after its first
  // byte: 4 bytes and "tree" make 8.
  const std::string record("\x04\x00\x00\x00tree", 8);
  ASSERT_TRUE(OpenClipboard(a_));
  EmptyClipboard();
  SetClipboardData(format, Global(record.data(), record.size()));
  SetClipboardData(html, Ansi(HtmlToClipboardFormat("<b>bold</b>")));
  CloseClipboard();
  EXPECT_TRUE(IsClipboardFormatAvailable(format));
  EXPECT_EQ(hl().OtherProgramPastes(ClipboardKind::kText), std::nullopt);
  // Other programs get the document alone, without the header of offsets that the program's own
  // format carries.
  EXPECT_EQ(hl().OtherProgramPastes(ClipboardKind::kHtml),
            "<html><body>\r\n<!--StartFragment--><b>bold</b>"
            "<!--EndFragment-->\r\n</body></html>");
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(Formats(), (std::vector<UINT>{format, html}));
  EXPECT_EQ(Bytes(GetClipboardData(format)), record);
  CloseClipboard();
}

TEST_F(ClipboardTest, AFormatSetWithoutDataIsRenderedWhenAskedFor) {
  ASSERT_TRUE(OpenClipboard(a_));
  EmptyClipboard();
  // Null data promises the format: it is listed now, and its owner is asked for the data only when
  // somebody wants it.
  SetClipboardData(CF_UNICODETEXT, nullptr);
  CloseClipboard();
  EXPECT_TRUE(rendered_.empty());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));

  // Another program pastes: rendered once, then kept.
  render_ = [](UINT format) { SetClipboardData(format, Wide(u"rendered")); };
  EXPECT_EQ(hl().OtherProgramPastes(ClipboardKind::kText), "rendered");
  EXPECT_EQ(hl().OtherProgramPastes(ClipboardKind::kText), "rendered");
  EXPECT_EQ(rendered_, (std::vector<UINT>{CF_UNICODETEXT}));

  // An owner that renders nothing leaves the format without data.
  render_ = nullptr;
  ASSERT_TRUE(OpenClipboard(a_));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, nullptr);
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  // With CF_TEXT left unrendered there is nothing to make the wide text from.
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
  CloseClipboard();
}

TEST_F(ClipboardTest, AnOwnerRendersWhatItOwesBeforeItIsDestroyed) {
  std::vector<std::string> heard;
  RegisterClass(u"Leaving", 0,
                [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                  if (m == WM_RENDERALLFORMATS) {
                    heard.push_back("renderall");
                    EXPECT_EQ(GetClipboardOwner(), h);
                    // Unlike for WM_RENDERFORMAT, the owner opens the clipboard itself here. It
                    // does not empty it, as it only fills in what it promised.
                    OpenClipboard(h);
                    SetClipboardData(CF_UNICODETEXT, Wide(u"last words"));
                    CloseClipboard();
                  }
                  if (m == WM_DESTROY) heard.push_back("destroy");
                  return DefWindowProcW(h, m, wp, lp);
                });
  const HWND leaving =
      CreateWindowExW(0, u"Leaving", nullptr, WS_POPUP, 0, 0, 10, 10, nullptr,
                      nullptr, nullptr, nullptr);
  ASSERT_TRUE(OpenClipboard(leaving));
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, nullptr);
  CloseClipboard();
  DestroyWindow(leaving);
  // The order matters: the owner must render while its window still exists, and the data then
  // outlive it.
  EXPECT_EQ(heard, (std::vector<std::string>{"renderall", "destroy"}));
  EXPECT_EQ(GetClipboardOwner(), nullptr);
  EXPECT_EQ(hl().OtherProgramPastes(ClipboardKind::kText), "last words");

  // An owner that owes nothing hears nothing.
  ASSERT_TRUE(OpenClipboard(a_));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, Ansi("kept"));
  CloseClipboard();
  DestroyWindow(a_);
  // A WM_RENDERALLFORMATS would have left a 0 here, as a_ uses the fixture's procedure.
  EXPECT_TRUE(rendered_.empty());  // no WM_RENDERALLFORMATS
  EXPECT_EQ(hl().OtherProgramPastes(ClipboardKind::kText), "kept");
}

TEST_F(ClipboardTest, AnotherProgramsCopyReplacesOursAndPastesHere) {
  ASSERT_TRUE(OpenClipboard(a_));
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, Wide(u"ours"));
  CloseClipboard();

  hl().OtherProgramCopies({{ClipboardKind::kText, "theirs 文字\r\nline"},
                           {ClipboardKind::kHtml, "<p>theirs</p>"}});
  EXPECT_EQ(destroyed_[a_], 1);
  // The copy came from outside, so no window of this program owns it.
  EXPECT_EQ(GetClipboardOwner(), nullptr);
  const UINT html = RegisterClipboardFormatA("HTML Format");
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(html));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));

  ASSERT_TRUE(OpenClipboard(b_));
  EXPECT_EQ(Formats(), (std::vector<UINT>{CF_UNICODETEXT, CF_TEXT, html}));
  EXPECT_EQ(WideOf(GetClipboardData(CF_UNICODETEXT)),
            std::u16string(u"theirs 文字\r\nline") + u'\0');
  EXPECT_EQ(Bytes(GetClipboardData(CF_TEXT)),
            std::string("theirs 文字\r\nline") + '\0');
  const std::string described = Bytes(GetClipboardData(html));
  // HTML from outside arrives as a bare document, and the header is added for readers here. The 12
  // characters are the 11 of "Version:0.9" and the carriage return.
  EXPECT_EQ(described.substr(0, 12), "Version:0.9\r");
  EXPECT_NE(described.find("<!--StartFragment--><p>theirs</p>"),
            std::string::npos);
  CloseClipboard();

  // A third program copies: the next opening reads its data.
  hl().OtherProgramCopies({{ClipboardKind::kText, "third"}});
  // The new copy has text only; nothing of the earlier copy may remain beside it.
  EXPECT_FALSE(IsClipboardFormatAvailable(html));
  ASSERT_TRUE(OpenClipboard(b_));
  EXPECT_EQ(Bytes(GetClipboardData(CF_TEXT)), std::string("third") + '\0');
  EXPECT_EQ(GetClipboardData(html), nullptr);
  CloseClipboard();

  // The program copies again: other programs paste ours.
  ASSERT_TRUE(OpenClipboard(b_));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, Ansi("ours again"));
  CloseClipboard();
  EXPECT_EQ(hl().OtherProgramPastes(ClipboardKind::kText), "ours again");
  EXPECT_EQ(hl().OtherProgramPastes(ClipboardKind::kHtml), std::nullopt);
}

TEST(ClipboardHtml, TheHeaderPointsIntoTheDocument) {
  struct Case {
    std::string html;
    std::string fragment;
  };
  const Case cases[] = {
      {"<b>x</b>", "<b>x</b>"},
      {"<html><BODY class=\"a\">中文 <i>i</i></body></html>", "中文 <i>i</i>"},
      {"<html><body><!--StartFragment-->kept<!--EndFragment--></body></html>",
       "kept"},
  };
  for (const Case& c : cases) {
    const std::string data = HtmlToClipboardFormat(c.html);
    // Reads the ten-digit, zero-padded number after "key:"; the key must be present, as a failed
    // find is not handled.
    auto number = [&](const std::string& key) {
      const size_t at = data.find(key + ":");
      return std::stoul(data.substr(at + key.size() + 1, 10));
    };
    // The header has a fixed length because its numbers are padded: 13 for the version line, then
    // 22, 20, 26 and 24 for the four offsets, line ends included, make 105.
    EXPECT_EQ(number("StartHTML"), 105u);
    EXPECT_EQ(number("EndHTML"), data.size());
    EXPECT_EQ(data.substr(number("StartFragment"),
                          number("EndFragment") - number("StartFragment")),
              c.fragment);
    EXPECT_EQ(HtmlFromClipboardFormat(data), data.substr(105));
  }
  // Offsets outside the data fall back to the fragment, then to all after
  // the header; data without a header are the document.
  EXPECT_EQ(HtmlFromClipboardFormat("Version:0.9\r\nStartHTML:0000000050\r\n"
                                    "EndHTML:0000099999\r\n<p>all</p>"),
            "<p>all</p>");
  // Both HTML offsets are -1, so the fragment's are used. The header lines take 14 + 12 + 26 + 24
  // = 76 bytes and "<p>" three more, so bytes 79 to 80, the end excluded, are "f".
  EXPECT_EQ(HtmlFromClipboardFormat("StartHTML:-1\r\nEndHTML:-1\r\n"
                                    "StartFragment:0000000079\r\n"
                                    "EndFragment:0000000080\r\n<p>f</p>"),
            "f");
  // The length of 17 keeps the zero and the four bytes after it in the input; the result must stop
  // at the zero, after 12 characters.
  EXPECT_EQ(HtmlFromClipboardFormat(std::string("<p>plain</p>\0junk", 17)),
            "<p>plain</p>");
}

}  // namespace
}  // namespace qs
