// The clipboard calls on a real (virtual) X server, with xclip as the other
// program in both directions.
#include "PlatformOnX11.h"
#include "platform/core/GlobalMem.h"
#include "platform/user/Clipboard.h"

namespace qs {
namespace {

// Puts data on the clipboard through the Windows-style calls and lets xclip, a separate X client,
// read it back, then reverses the roles. Each pass opens the clipboard, works on it and closes it
// again, so that the other side can take its turn. The message hook counts the notices that the
// window's own data were dropped, and the test compares that count after pumping messages.
class X11ClipboardCallsTest : public PlatformOnX11 {
 protected:
  void SetUp() override {
    PlatformOnX11::SetUp();
    on_message_ = [this](HWND, UINT m, WPARAM, LPARAM) {
      if (m == WM_DESTROYCLIPBOARD) ++clipboard_destroyed_;
    };
  }

  // The block is exactly as long as `bytes` and gets no terminator of its own. A caller that needs
  // one, as for CF_TEXT, appends it to the string.
  static HANDLE Global(const std::string& bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
  }
  // Cuts at the first NUL, because the block holds a terminator and may be larger than its text. A
  // null handle gives "<null>", so a missing format fails the comparison readably.
  static std::string Bytes(HANDLE h) {
    if (!h) return "<null>";
    std::string out(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
    GlobalUnlock(h);
    return out.substr(0, out.find('\0'));
  }

  int clipboard_destroyed_ = 0;
};

TEST_F(X11ClipboardCallsTest, TheClipboardRoundTripsWithXclip) {
  const UINT html = RegisterClipboardFormatA("HTML Format");
  const UINT tree = RegisterClipboardFormatA("Virtual Tree Data");
  ASSERT_TRUE(OpenClipboard(hwnd_));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, Global(std::string("héllo 世界\n😀") + '\0'));
  SetClipboardData(html, Global(HtmlToClipboardFormat("<b>粗</b>")));
  SetClipboardData(tree, Global("inside"));
  CloseClipboard();

  EXPECT_EQ(Xclip({"-o"}, ""), "héllo 世界\n😀");
  EXPECT_EQ(Xclip({"-o", "-t", "text/html"}, ""),
            "<html><body>\r\n<!--StartFragment--><b>粗</b>"
            "<!--EndFragment-->\r\n</body></html>");
  const std::string targets = Xclip({"-o", "-t", "TARGETS"}, "");
  EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos);
  EXPECT_NE(targets.find("text/html"), std::string::npos);
  EXPECT_EQ(targets.find("Virtual"), std::string::npos);  // kept inside

  // xclip copies: the owner hears its data are gone, and the program
  // pastes xclip's text in both text formats.
  XclipCopies("theirs 粘贴\r\nline", "UTF8_STRING");
  // The notice arrives as a message, so the loop must be pumped. Exactly 1 also means that the
  // EmptyClipboard() above sent none to this window.
  EXPECT_TRUE(PumpUntil([&] { return clipboard_destroyed_ == 1; }));
  EXPECT_EQ(GetClipboardOwner(), nullptr);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(tree));
  ASSERT_TRUE(OpenClipboard(hwnd_));
  EXPECT_EQ(Bytes(GetClipboardData(CF_TEXT)), "theirs 粘贴\r\nline");
  const std::string wide = [&] {
    HANDLE h = GetClipboardData(CF_UNICODETEXT);
    std::string b(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
    GlobalUnlock(h);
    return b;
  }();
  // The text is 15 UTF-16 units; with the terminator that makes 16 units, or 32 bytes.
  EXPECT_EQ(wide.size(),
            (std::u16string(u"theirs 粘贴\r\nline").size() + 1) * 2);
  CloseClipboard();

  XclipCopies("<p>网页</p>", "text/html");
  EXPECT_TRUE(IsClipboardFormatAvailable(html));
  ASSERT_TRUE(OpenClipboard(hwnd_));
  const std::string described = Bytes(GetClipboardData(html));
  EXPECT_EQ(HtmlFromClipboardFormat(described),
            "<html><body>\r\n<!--StartFragment--><p>网页</p>"
            "<!--EndFragment-->\r\n</body></html>");
  CloseClipboard();
}

}  // namespace
}  // namespace qs
