// Text-bearing messages sent in one kind (ANSI, UTF-8 here, or Unicode) to a
// window whose procedure is of the other kind: strings and characters are
// converted both ways and lengths are counted in the caller's kind. Buffers
// are sized exactly as a caller sizes them from the length it is given, so
// that AddressSanitizer sees any write past them.
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/ctrls/ComboBox.h"
#include "platform/ctrls/Edit.h"
#include "platform/ctrls/ListBox.h"
#include "CtrlsTestSupport.h"

namespace qs {
namespace {

// 11 characters, 15 bytes in UTF-8.
constexpr char kText8[] = "Hello, 世界!!";
constexpr char16_t kText16[] = u"Hello, 世界!!";

class MessageKindsTest : public CtrlsTest {
 protected:
  MessageKindsTest() {
    parent_ = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 400, 300,
                              nullptr, nullptr, nullptr, nullptr);
  }

  HWND Make(const char16_t* cls, DWORD style) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0,
                           200, 100, parent_, nullptr, nullptr, nullptr);
  }

  // Text got through a message that answers into a buffer sized by the
  // matching length message, both sent as ANSI.
  static std::string GetA(HWND h, UINT get_len, UINT get, WPARAM index) {
    LRESULT n = SendMessageA(h, get_len, index, 0);
    if (n < 0) return "error";
    std::vector<char> buffer(size_t(n) + 1);
    LRESULT got = SendMessageA(h, get, index, LPARAM(buffer.data()));
    EXPECT_EQ(got, n);
    return std::string(buffer.data());
  }

  static std::u16string Text(HWND h) {
    char16_t buffer[256];
    GetWindowTextW(h, buffer, 256);
    return buffer;
  }

  static std::u16string GetW(HWND h, UINT get_len, UINT get, WPARAM index) {
    LRESULT n = SendMessageW(h, get_len, index, 0);
    if (n < 0) return u"error";
    std::vector<char16_t> buffer(size_t(n) + 1);
    LRESULT got = SendMessageW(h, get, index, LPARAM(buffer.data()));
    EXPECT_EQ(got, n);
    return std::u16string(buffer.data());
  }

  HWND parent_;
};

// The lists of a list box and of a combo box take and give their items in
// the caller's kind.
TEST_F(MessageKindsTest, ListItemsFromAnAnsiCaller) {
  struct Kind {
    const char16_t* cls;
    DWORD style;
    UINT add, insert, find, find_exact, select, get, get_len, cur;
  } kinds[] = {
      {u"ListBox", 0, LB_ADDSTRING, LB_INSERTSTRING, LB_FINDSTRING,
       LB_FINDSTRINGEXACT, LB_SELECTSTRING, LB_GETTEXT, LB_GETTEXTLEN,
       LB_GETCURSEL},
      {u"ComboBox", CBS_DROPDOWN, CB_ADDSTRING, CB_INSERTSTRING, CB_FINDSTRING,
       CB_FINDSTRINGEXACT, CB_SELECTSTRING, CB_GETLBTEXT, CB_GETLBTEXTLEN,
       CB_GETCURSEL},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(Utf16ToUtf8(k.cls));
    HWND h = Make(k.cls, k.style);
    EXPECT_EQ(SendMessageA(h, k.add, 0, LPARAM("zeta")), 0);
    EXPECT_EQ(SendMessageA(h, k.insert, 0, LPARAM(kText8)), 0);
    EXPECT_EQ(SendMessageA(h, k.get_len, 0, 0), 15);
    EXPECT_EQ(SendMessageW(h, k.get_len, 0, 0), 11);
    EXPECT_EQ(GetA(h, k.get_len, k.get, 0), kText8);
    EXPECT_EQ(GetW(h, k.get_len, k.get, 0), kText16);
    EXPECT_EQ(SendMessageA(h, k.get_len, 5, 0), -1);
    EXPECT_EQ(SendMessageA(h, k.find, WPARAM(-1), LPARAM("Hello, 世")), 0);
    EXPECT_EQ(SendMessageA(h, k.find_exact, WPARAM(-1), LPARAM("ZETA")), 1);
    EXPECT_EQ(SendMessageA(h, k.find_exact, WPARAM(-1), LPARAM("Hello, 世")),
              -1);
    EXPECT_EQ(SendMessageA(h, k.select, WPARAM(-1), LPARAM("hello, 世界")), 0);
    EXPECT_EQ(SendMessageW(h, k.cur, 0, 0), 0);
    DestroyWindow(h);
  }
}

// Owner-drawn lists without strings keep what the caller gives as item data,
// whatever the kind.
TEST_F(MessageKindsTest, ItemsWithoutStringsPassUnchanged) {
  struct Kind {
    const char16_t* cls;
    DWORD style;
    UINT add, get_data, get, find_exact;
  } kinds[] = {
      {u"ListBox", LBS_OWNERDRAWFIXED, LB_ADDSTRING, LB_GETITEMDATA, LB_GETTEXT,
       LB_FINDSTRINGEXACT},
      {u"ComboBox", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, CB_ADDSTRING,
       CB_GETITEMDATA, CB_GETLBTEXT, CB_FINDSTRINGEXACT},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(Utf16ToUtf8(k.cls));
    HWND h = Make(k.cls, k.style);
    const LPARAM data = 0x12345678;
    EXPECT_EQ(SendMessageA(h, k.add, 0, data), 0);
    EXPECT_EQ(SendMessageA(h, k.get_data, 0, 0), data);
    ULONG_PTR got = 0;
    SendMessageA(h, k.get, 0, LPARAM(&got));
    EXPECT_EQ(got, ULONG_PTR(data));
    EXPECT_EQ(SendMessageA(h, k.find_exact, WPARAM(-1), data), 0);
    DestroyWindow(h);
  }
}

TEST_F(MessageKindsTest, EditTextAndCharactersFromAnAnsiCaller) {
  HWND edit = Make(u"Edit", ES_MULTILINE | ES_AUTOHSCROLL);
  SendMessageA(edit, WM_SETTEXT, 0, LPARAM("ab\r\n"));
  SendMessageA(edit, EM_SETSEL, 4, 4);
  SendMessageA(edit, EM_REPLACESEL, 0, LPARAM(kText8));
  EXPECT_EQ(Utf16ToUtf8(Text(edit)), std::string("ab\r\n") + kText8);
  EXPECT_EQ(SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0), 19);

  // EM_GETLINE: the buffer's size comes in its first word, in the caller's
  // units; nothing is written past it, and a character is never cut.
  std::vector<char> line(15);
  *reinterpret_cast<WORD*>(line.data()) = 15;
  EXPECT_EQ(SendMessageA(edit, EM_GETLINE, 1, LPARAM(line.data())), 15);
  EXPECT_EQ(std::string(line.data(), 15), kText8);
  std::vector<char> short_line(9);
  *reinterpret_cast<WORD*>(short_line.data()) = 9;
  EXPECT_EQ(SendMessageA(edit, EM_GETLINE, 1, LPARAM(short_line.data())), 7);
  EXPECT_EQ(std::string(short_line.data(), 7), "Hello, ");
  std::vector<char16_t> wline(11);
  wline[0] = 11;
  EXPECT_EQ(SendMessageW(edit, EM_GETLINE, 1, LPARAM(wline.data())), 11);
  EXPECT_EQ(std::u16string(wline.data(), 11), kText16);

  // A character typed as UTF-8 bytes, one WM_CHAR each, arrives whole.
  SetWindowTextW(edit, u"");
  for (unsigned char b : std::string("中x")) {
    SendMessageA(edit, WM_CHAR, b, 1);
  }
  EXPECT_EQ(Text(edit), u"中x");

  // Typed through an ANSI message loop: each character comes out as its
  // UTF-8 bytes and reaches the Unicode edit whole.
  SetWindowTextW(edit, u"");
  SetFocus(edit);
  hl().Type(u"中😀");
  MSG m;
  std::vector<int> bytes;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_CHAR) bytes.push_back(int(m.wParam));
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  EXPECT_EQ(bytes,
            (std::vector<int>{0xE4, 0xB8, 0xAD, 0xF0, 0x9F, 0x98, 0x80}));
  EXPECT_EQ(Text(edit), u"中😀");
}

// A window of the ANSI kind hears Unicode callers in UTF-8, and its
// answers reach them as UTF-16, counted in UTF-16 units.
TEST_F(MessageKindsTest, AnAnsiWindowFromAUnicodeCaller) {
  std::vector<std::string> strings;
  std::vector<int> chars;
  WNDCLASSA wc;
  wc.lpfnWndProc = Bound(
      [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        switch (m) {
          case LB_ADDSTRING:
          case CB_ADDSTRING:
          case EM_REPLACESEL:
            strings.push_back(reinterpret_cast<const char*>(l));
            return 0;
          case LB_GETTEXTLEN:
          case CB_GETLBTEXTLEN:
            return LRESULT(std::strlen(kText8));
          case LB_GETTEXT:
          case CB_GETLBTEXT:
            std::strcpy(reinterpret_cast<char*>(l), kText8);
            return LRESULT(std::strlen(kText8));
          case EM_GETLINE: {
            WORD room = *reinterpret_cast<WORD*>(l);
            size_t n = std::min<size_t>(room, std::strlen(kText8));
            std::memcpy(reinterpret_cast<char*>(l), kText8, n);
            return LRESULT(n);
          }
          case WM_CHAR:
            chars.push_back(int(w));
            return 0;
          default:
            return DefWindowProcA(h, m, w, l);
        }
      },
      false);
  wc.lpszClassName = "AnsiWindow";
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND h = CreateWindowExA(0, "AnsiWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_FALSE(IsWindowUnicode(h));

  SendMessageW(h, LB_ADDSTRING, 0, LPARAM(kText16));
  SendMessageW(h, CB_ADDSTRING, 0, LPARAM(u"世"));
  SendMessageW(h, EM_REPLACESEL, 0, LPARAM(u"界"));
  EXPECT_EQ(strings, (std::vector<std::string>{kText8, "世", "界"}));
  for (UINT get_len : {LB_GETTEXTLEN, CB_GETLBTEXTLEN}) {
    EXPECT_EQ(SendMessageW(h, get_len, 0, 0), 11);
  }
  EXPECT_EQ(GetW(h, LB_GETTEXTLEN, LB_GETTEXT, 0), kText16);
  EXPECT_EQ(GetW(h, CB_GETLBTEXTLEN, CB_GETLBTEXT, 0), kText16);
  std::vector<char16_t> line(9);
  line[0] = 9;
  EXPECT_EQ(SendMessageW(h, EM_GETLINE, 0, LPARAM(line.data())), 9);
  EXPECT_EQ(std::u16string(line.data(), 9), u"Hello, 世界");

  // One UTF-16 character reaches it as its UTF-8 bytes, a pair of
  // surrogates as the four bytes of the one character.
  SendMessageW(h, WM_CHAR, u'中', 1);
  SendMessageW(h, WM_CHAR, 0xD83D, 1);
  SendMessageW(h, WM_CHAR, 0xDE00, 1);
  EXPECT_EQ(chars,
            (std::vector<int>{0xE4, 0xB8, 0xAD, 0xF0, 0x9F, 0x98, 0x80}));
  DestroyWindow(h);
}

}  // namespace
}  // namespace qs
