#include "common/TestDataObject.h"
#include "platform/core/CodePage.h"
#include "platform/shell/OleClipboard.h"
#include "platform/user/Clipboard.h"
#include "common/UserTestSupport.h"

namespace qs {
namespace {

class OleClipboardTest : public UserTest {
 protected:
  OleClipboardTest() {
    html_ = RegisterClipboardFormatA("HTML Format");
    rtf_ = RegisterClipboardFormatA("Rich Text Format");
    csv_ = RegisterClipboardFormatA("CSV");
    tree_data_ = RegisterClipboardFormatA("Virtual Tree Data");
    tree_ref_ = RegisterClipboardFormatA("Virtual Tree Reference");
  }

  // A tree's copy: its own formats and text, each rendered on request.
  TestDataObject* TreeCopy(int* destroyed) {
    TestDataObject* d = TestDataObject::Make();
    const std::u16string wide = u"甲\tB\r\n";
    d->Add(CF_UNICODETEXT,
           std::string(reinterpret_cast<const char*>(wide.c_str()),
                       (wide.size() + 1) * 2))
        .Add(html_,
             HtmlToClipboardFormat("<table><tr><td>甲</td></tr></table>"))
        .Add(rtf_, "{\\rtf1 A}")
        .Add(csv_, std::string("\"a\",\"b\"\r\n") + '\0')
        .Add(tree_data_, "nodes", TYMED_HGLOBAL | TYMED_ISTREAM)
        .Add(tree_ref_, "pid+tree");
    d->on_destroy = [destroyed] { ++*destroyed; };
    return d;
  }

  static std::string Get(UINT format) {
    EXPECT_TRUE(OpenClipboard(nullptr));
    std::string bytes = BlockBytes(GetClipboardData(format));
    CloseClipboard();
    return bytes;
  }

  UINT html_, rtf_, csv_, tree_data_, tree_ref_;
};

TEST_F(OleClipboardTest, FormatsAreOfferedAtOnceAndRenderedWhenAsked) {
  int destroyed = 0;
  TestDataObject* data = TreeCopy(&destroyed);
  ASSERT_EQ(OleSetClipboard(data), S_OK);
  EXPECT_TRUE(data->renders.empty());
  for (UINT f : {CF_UNICODETEXT, CF_TEXT, html_, rtf_, csv_, tree_data_}) {
    EXPECT_TRUE(IsClipboardFormatAvailable(f)) << f;
  }
  EXPECT_EQ(OleIsCurrentClipboard(data), S_OK);

  // Every registered format round-trips byte for byte, each rendered once.
  EXPECT_EQ(Get(rtf_), "{\\rtf1 A}");
  EXPECT_EQ(Get(csv_), std::string("\"a\",\"b\"\r\n") + '\0');
  EXPECT_EQ(Get(tree_data_), "nodes");
  EXPECT_EQ(Get(tree_data_), "nodes");
  EXPECT_EQ(data->renders[tree_data_], 1);
  EXPECT_EQ(Get(CF_TEXT), std::string("甲\tB\r\n") + '\0');

  // Another program pastes the text and the HTML document.
  EXPECT_EQ(hl().OtherProgramPastes(ClipboardKind::kText), "甲\tB\r\n");
  EXPECT_EQ(hl().OtherProgramPastes(ClipboardKind::kHtml),
            "<html><body>\r\n<!--StartFragment--><table><tr><td>甲</td></tr>"
            "</table><!--EndFragment-->\r\n</body></html>");

  // A paste in this process reaches the very object (its own formats too).
  IDataObject* got = nullptr;
  ASSERT_EQ(OleGetClipboard(&got), S_OK);
  EXPECT_EQ(got, data);
  got->Release();

  data->Release();
  EXPECT_EQ(destroyed, 0);  // the clipboard holds it
  ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(IsClipboardFormatAvailable(tree_data_));
}

TEST_F(OleClipboardTest,
       TheHeldObjectGoesWhenReplacedOrTakenAndFailuresChangeNothing) {
  int first_gone = 0, second_gone = 0;
  TestDataObject* first = TreeCopy(&first_gone);
  ASSERT_EQ(OleSetClipboard(first), S_OK);
  // Setting the same object again keeps it alive.
  ASSERT_EQ(OleSetClipboard(first), S_OK);
  first->Release();
  EXPECT_EQ(first_gone, 0);

  // The replaced object is let go inside the call that replaces it.
  TestDataObject* second = TreeCopy(&second_gone);
  ASSERT_EQ(OleSetClipboard(second), S_OK);
  EXPECT_EQ(first_gone, 1);

  // Failures leave the clipboard's object as it was.
  TestDataObject* refused = TreeCopy(&first_gone);
  refused->enum_fails = true;
  EXPECT_EQ(OleSetClipboard(refused), E_FAIL);
  refused->enum_fails = false;
  ASSERT_TRUE(OpenClipboard(nullptr));  // someone else has it open
  EXPECT_EQ(OleSetClipboard(refused), CLIPBRD_E_CANT_OPEN);
  CloseClipboard();
  EXPECT_EQ(OleIsCurrentClipboard(second), S_OK);
  EXPECT_EQ(OleIsCurrentClipboard(refused), S_FALSE);
  refused->Release();

  // Another program copies: the object goes, their text comes through
  // OleGetClipboard in both text formats.
  second->Release();
  hl().OtherProgramCopies({{ClipboardKind::kText, "theirs 粘贴"}});
  hl().PumpUntilIdle();
  EXPECT_EQ(second_gone, 1);
  EXPECT_EQ(OleIsCurrentClipboard(second), S_FALSE);
  IDataObject* theirs = nullptr;
  ASSERT_EQ(OleGetClipboard(&theirs), S_OK);
  FORMATETC f;
  f.cfFormat = CF_UNICODETEXT;
  f.tymed = TYMED_HGLOBAL;
  STGMEDIUM m;
  ASSERT_EQ(theirs->GetData(&f, &m), S_OK);
  const std::string wide = BlockBytes(m.hGlobal);
  EXPECT_EQ(wide.size(), (std::u16string(u"theirs 粘贴").size() + 1) * 2);
  ReleaseStgMedium(&m);
  f.cfFormat = CF_TEXT;
  f.tymed = TYMED_ISTREAM;
  ASSERT_EQ(theirs->GetData(&f, &m), S_OK);
  ASSERT_EQ(m.tymed, TYMED_ISTREAM);
  char buf[64] = {};
  ULONG read = 0;
  m.pstm->Read(buf, sizeof buf, &read);
  EXPECT_EQ(std::string(buf, read), std::string("theirs 粘贴") + '\0');
  ReleaseStgMedium(&m);
  f.cfFormat = CLIPFORMAT(tree_data_);
  EXPECT_EQ(theirs->QueryGetData(&f), DV_E_FORMATETC);
  f.cfFormat = CF_TEXT;
  f.lindex = 3;
  EXPECT_EQ(theirs->QueryGetData(&f), DV_E_LINDEX);
  theirs->Release();

  // Clearing does not wipe what another program owns.
  ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
  EXPECT_EQ(hl().OtherProgramPastes(ClipboardKind::kText), "theirs 粘贴");
}

TEST_F(OleClipboardTest,
       DataOutliveTheirObjectAfterAFlushOrTheLastUninitialize) {
  for (bool by_uninitialize : {false, true}) {
    SCOPED_TRACE(by_uninitialize);
    if (by_uninitialize) {
      ASSERT_EQ(OleInitialize(nullptr), S_OK);
    }
    int destroyed = 0;
    TestDataObject* data = TreeCopy(&destroyed);
    // The reference names the source, which is going: it cannot be
    // rendered any more and leaves the clipboard.
    data->Of(tree_ref_).fails = true;
    // Offered on a stream only, handed out at its end: the clipboard's
    // copy is the stream's whole content.
    data->Of(tree_data_).tymed = TYMED_ISTREAM;
    ASSERT_EQ(OleSetClipboard(data), S_OK);
    data->Release();
    if (by_uninitialize) {
      OleUninitialize();
    } else {
      ASSERT_EQ(OleFlushClipboard(), S_OK);
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Get(tree_data_), "nodes");
    EXPECT_FALSE(IsClipboardFormatAvailable(tree_ref_));
    EXPECT_EQ(hl().OtherProgramPastes(ClipboardKind::kText), "甲\tB\r\n");

    // The clipboard's data as a data object, on either medium.
    IDataObject* after = nullptr;
    ASSERT_EQ(OleGetClipboard(&after), S_OK);
    IEnumFORMATETC* formats = nullptr;
    ASSERT_EQ(after->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    std::vector<CLIPFORMAT> listed;
    FORMATETC f;
    while (formats->Next(1, &f, nullptr) == S_OK) listed.push_back(f.cfFormat);
    formats->Release();
    EXPECT_NE(std::find(listed.begin(), listed.end(), tree_data_),
              listed.end());
    f.cfFormat = CLIPFORMAT(tree_data_);
    f.tymed = TYMED_ISTREAM;
    f.lindex = -1;
    STGMEDIUM m;
    ASSERT_EQ(after->GetData(&f, &m), S_OK);
    char buf[16];
    ULONG read = 0;
    m.pstm->Read(buf, sizeof buf, &read);
    EXPECT_EQ(std::string(buf, read), "nodes");
    ReleaseStgMedium(&m);
    after->Release();
  }
}

}  // namespace
}  // namespace qs
