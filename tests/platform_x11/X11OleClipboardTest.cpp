// A data object on the clipboard of a real (virtual) X server, with xclip
// as the other program in both directions.
#include "PlatformOnX11.h"
#include "platform/shell/OleClipboard.h"
#include "platform/user/Clipboard.h"
#include "common/TestDataObject.h"

namespace qs {
namespace {

using X11OleClipboardTest = PlatformOnX11;

TEST_F(X11OleClipboardTest, XclipPastesTheObjectsTextAndHtmlAndCopiesBack) {
  const UINT html = RegisterClipboardFormatA("HTML Format");
  const UINT tree = RegisterClipboardFormatA("Virtual Tree Data");
  int destroyed = 0;
  TestDataObject* data = TestDataObject::Make();
  const std::u16string wide = u"节点 1\r\n节点 2";
  data->Add(CF_UNICODETEXT,
            std::string(reinterpret_cast<const char*>(wide.c_str()),
                        (wide.size() + 1) * 2))
      .Add(html, HtmlToClipboardFormat("<b>节点</b>"))
      .Add(tree, "nodes", TYMED_ISTREAM);
  data->on_destroy = [&] { ++destroyed; };
  ASSERT_EQ(OleSetClipboard(data), S_OK);
  data->Release();
  EXPECT_TRUE(data->renders.empty());

  EXPECT_EQ(Xclip({"-o"}, ""), "节点 1\r\n节点 2");
  EXPECT_EQ(Xclip({"-o", "-t", "text/html"}, ""),
            "<html><body>\r\n<!--StartFragment--><b>节点</b>"
            "<!--EndFragment-->\r\n</body></html>");
  const std::string targets = Xclip({"-o", "-t", "TARGETS"}, "");
  EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos);
  EXPECT_EQ(targets.find("Virtual"), std::string::npos);  // kept inside

  // xclip copies: the object goes, and its text comes back as a data object.
  XclipCopies("粘贴 paste", "UTF8_STRING");
  EXPECT_TRUE(PumpUntil([&] { return destroyed == 1; }));
  IDataObject* theirs = nullptr;
  ASSERT_EQ(OleGetClipboard(&theirs), S_OK);
  FORMATETC f;
  f.cfFormat = CF_TEXT;
  f.tymed = TYMED_HGLOBAL;
  STGMEDIUM m;
  ASSERT_EQ(theirs->GetData(&f, &m), S_OK);
  EXPECT_EQ(BlockBytes(m.hGlobal), std::string("粘贴 paste") + '\0');
  ReleaseStgMedium(&m);
  f.cfFormat = CLIPFORMAT(tree);
  EXPECT_EQ(theirs->QueryGetData(&f), DV_E_FORMATETC);
  theirs->Release();
}

}  // namespace
}  // namespace qs
