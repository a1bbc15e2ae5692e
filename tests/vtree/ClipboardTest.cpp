// The tree's data object, the formats it offers, cut and copy marks and the
// clipboard operations.
#include <cstring>
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "common/TestDataObject.h"
#include "platform/core/WinBase.h"
#include "platform/shell/OleClipboard.h"
#include "platform/user/Clipboard.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

FORMATETC Format(CLIPFORMAT cf, DWORD tymed = TYMED_HGLOBAL) {
  FORMATETC f;
  f.cfFormat = cf;
  f.tymed = tymed;
  return f;
}

std::vector<CLIPFORMAT> Offered(IDataObject* data) {
  std::vector<CLIPFORMAT> result;
  IEnumFORMATETC* e = nullptr;
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_GET, &e), S_OK);
  FORMATETC f;
  ULONG got = 0;
  while (e->Next(1, &f, &got) == S_OK) result.push_back(f.cfFormat);
  e->Release();
  return result;
}

class ClipboardTest : public TreeTest {
 protected:
  // Two trees side by side on one form, `a` on the left.
  void MakeTrees() {
    form_ = NewForm(600, 300);
    for (int i = 0; i < 2; ++i) {
      auto* tree = new TVirtualStringTree(form_);
      tree->SetParent(form_);
      tree->SetBounds(i * 300, 0, 300, 300);
      tree->SetNodeDataSize(0);
      tree->SetOptions(tree->Options() | toMultiSelect);
      tree->HandleNeeded();
      (i ? b_ : a_) = tree;
    }
  }
  // Top-level nodes (with `children` children each), all expanded.
  void Fill(TBaseVirtualTree* tree, int count, int children = 0) {
    tree->SetRootNodeCount(count);
    for (PVirtualNode n = tree->GetFirst(); n; n = n->NextSibling) {
      tree->SetChildCount(n, children);
      tree->SetExpanded(n, true);
    }
  }
  ~ClipboardTest() override { OleSetClipboard(nullptr); }

  TVirtualStringTree* a_ = nullptr;
  TVirtualStringTree* b_ = nullptr;
};

TEST_F(ClipboardTest, OffersTheFormatsItsClassRendersInPriorityOrder) {
  MakeTrees();
  auto* plain = new TTestTree(form_);
  // A plain tree cannot render text: "CSV" is refused.
  EXPECT_EQ(plain->ClipboardFormats()->Add("CSV"), -1);
  EXPECT_GE(plain->ClipboardFormats()->Add("virtual tree data"), 0);
  EXPECT_EQ(plain->ClipboardFormats()->Count(), 1);
  auto* data = new TVTDataObject(plain, false);
  EXPECT_EQ(Offered(data), std::vector<CLIPFORMAT>{CF_VIRTUALTREE});
  data->Release();

  // A string tree with an empty list offers all, native first, text last;
  // with a list only what it names.
  data = new TVTDataObject(a_, false);
  EXPECT_EQ(Offered(data),
            (std::vector<CLIPFORMAT>{
                CF_VIRTUALTREE, CF_HTML, CF_VRTFNOOBJS, CF_VRTF, CF_CSV,
                CLIPFORMAT(CF_UNICODETEXT), CLIPFORMAT(CF_TEXT)}));
  IEnumFORMATETC* e = nullptr;
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &e), OLE_S_USEREG);
  EXPECT_EQ(e, nullptr);
  data->Release();
  TStringList names;
  names.Add("Plain text");
  names.Add("CSV");
  names.Add("No such format");
  a_->SetClipboardFormats(names);
  EXPECT_EQ(a_->ClipboardFormats()->Count(), 2);
  data = new TVTDataObject(a_, false);
  EXPECT_EQ(Offered(data),
            (std::vector<CLIPFORMAT>{CF_CSV, CLIPFORMAT(CF_TEXT)}));

  // The enumerator: a short read, a skip past the end, a clone in place.
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_GET, &e), S_OK);
  FORMATETC got[3];
  ULONG n = 0;
  EXPECT_EQ(e->Next(3, got, &n), S_FALSE);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(3), S_FALSE);
  EXPECT_EQ(e->Skip(1), S_OK);
  IEnumFORMATETC* clone = nullptr;
  EXPECT_EQ(e->Clone(&clone), S_OK);
  EXPECT_EQ(clone->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(got[0].cfFormat, CF_TEXT);
  clone->Release();
  e->Release();

  // QueryGetData names what does not match.
  struct Case {
    FORMATETC f;
    HRESULT want;
  } cases[] = {
      {Format(CF_CSV), S_OK},
      {Format(CF_CSV, TYMED_ISTREAM), DV_E_TYMED},
      {Format(CF_HTML), DV_E_FORMATETC},
  };
  for (auto& c : cases) EXPECT_EQ(data->QueryGetData(&c.f), c.want);
  FORMATETC aspect = Format(CF_CSV);
  aspect.dwAspect = DVASPECT_ICON;
  EXPECT_EQ(data->QueryGetData(&aspect), DV_E_DVASPECT);
  FORMATETC lindex = Format(CF_CSV);
  lindex.lindex = 0;
  EXPECT_EQ(data->QueryGetData(&lindex), DV_E_LINDEX);
  data->Release();
}

TEST_F(ClipboardTest, SetDataIsHandedOutByReferenceAndOutlivesNoOne) {
  MakeTrees();
  auto* data = new TVTDataObject(a_, false);
  CLIPFORMAT mine = CLIPFORMAT(RegisterClipboardFormatA("Owner bytes"));
  FORMATETC f = Format(mine);
  STGMEDIUM in;
  in.tymed = TYMED_HGLOBAL;
  in.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 3);
  std::memcpy(GlobalLock(in.hGlobal), "abc", 3);
  GlobalUnlock(in.hGlobal);
  // Copied in: the caller keeps its block.
  ASSERT_EQ(data->SetData(&f, &in, FALSE), S_OK);
  ReleaseStgMedium(&in);
  STGMEDIUM out;
  ASSERT_EQ(data->GetData(&f, &out), S_OK);
  EXPECT_EQ(out.pUnkForRelease, static_cast<IUnknown*>(data));
  EXPECT_EQ(std::string(static_cast<char*>(GlobalLock(out.hGlobal)), 3), "abc");
  GlobalUnlock(out.hGlobal);
  ReleaseStgMedium(&out);
  EXPECT_EQ(data->GetDataHere(&f, &out), E_NOTIMPL);
  EXPECT_EQ(data->Release(), 0u);  // nothing keeps it alive
}

TEST_F(ClipboardTest, TheReferenceNamesOnlyALiveTreeOfThisProcess) {
  MakeTrees();
  auto* data = new TVTDataObject(b_, true);
  EXPECT_EQ(a_->GetTreeFromDataObject(data), b_);
  EXPECT_EQ(a_->GetTreeFromDataObject(nullptr), nullptr);

  // References from elsewhere: only a whole one naming a live tree of this
  // process is taken.
  const DWORD me = GetCurrentProcessId();
  struct Case {
    DWORD process;
    uint64_t tree;
    size_t size;
    TBaseVirtualTree* want;
  } cases[] = {
      {me, b_->LiveTreeId(), sizeof(TVTReference), b_},
      {me, 987654321, sizeof(TVTReference), nullptr},
      {me + 1, b_->LiveTreeId(), sizeof(TVTReference), nullptr},
      {me, b_->LiveTreeId(), 12, nullptr},
  };
  for (const Case& c : cases) {
    TVTReference r{c.process, 0, c.tree};
    auto* forged = TestDataObject::Make();
    forged->Add(CF_VTREFERENCE,
                std::string(reinterpret_cast<char*>(&r), c.size));
    EXPECT_EQ(a_->GetTreeFromDataObject(forged), c.want);
    forged->Release();
  }

  // The tree goes: its object stays usable and names nobody.
  delete b_;
  b_ = nullptr;
  EXPECT_EQ(data->Owner(), nullptr);
  EXPECT_EQ(a_->GetTreeFromDataObject(data), nullptr);
  STGMEDIUM m;
  FORMATETC f = Format(CF_VIRTUALTREE);
  EXPECT_EQ(data->GetData(&f, &m), E_FAIL);
  data->Release();
}

TEST_F(ClipboardTest, CopyAndCutMarkTheSelectionUntilTheClipboardMovesOn) {
  MakeTrees();
  Fill(a_, 3, 2);
  PVirtualNode first = a_->GetFirst();
  PVirtualNode third = first->NextSibling->NextSibling;
  a_->AddToSelection(first);
  a_->AddToSelection(first->FirstChild);  // inside a selected node
  a_->AddToSelection(third->LastChild);
  SendMessageW(a_->Handle(), WM_COPY, 0, 0);
  EXPECT_TRUE(a_->InState(tsCopyPending));
  EXPECT_EQ(a_->GetSortedCutCopySet(true),
            (std::vector<PVirtualNode>{first, third->LastChild}));
  EXPECT_EQ(a_->GetFirstCutCopy(), first);
  EXPECT_EQ(a_->GetNextCutCopy(first), third->LastChild);

  // A cut replaces the copy: the copy's marks go with its object.
  a_->ClearSelection();
  a_->AddToSelection(third);
  SendMessageW(a_->Handle(), WM_CUT, 0, 0);
  EXPECT_TRUE(a_->InState(tsCutPending));
  EXPECT_FALSE(a_->InState(tsCopyPending));
  EXPECT_EQ(a_->GetSortedCutCopySet(false), std::vector<PVirtualNode>{third});

  // Another tree's copy ends the cut: no mark is left behind.
  Fill(b_, 1);
  b_->AddToSelection(b_->GetFirst());
  b_->CopyToClipboard();
  EXPECT_FALSE(a_->InState(tsCutPending));
  EXPECT_TRUE(a_->GetSortedCutCopySet(false).empty());
  EXPECT_EQ(a_->RootNodeCount(), 3u);
  ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
  EXPECT_FALSE(b_->InState(tsCopyPending));
  EXPECT_FALSE(b_->GetFirst()->Has(vsCutOrCopy));

  // A read-only tree is not cut; nothing selected is not copied.
  b_->SetOptions(b_->Options() | toReadOnly);
  b_->CutToClipboard();
  b_->ClearSelection();
  a_->ClearSelection();
  a_->CopyToClipboard();
  EXPECT_FALSE(b_->InState(tsCutPending));
  EXPECT_FALSE(a_->InState(tsCopyPending));
}

// The two RTF formats carry the same bytes. A flush renders them once and
// both clipboard blocks hold that rendering, each for as long as it is on
// the clipboard; asked for one at a time, each is rendered when asked.
TEST_F(ClipboardTest, BothRtfFormatsOfAFlushHoldOneRenderingOutsideItEach) {
  MakeTrees();
  std::u16string word = u"alpha";
  a_->OnGetText = [&](TBaseVirtualTree*, PVirtualNode, TColumnIndex,
                      TVSTTextType, std::u16string& text) { text = word; };
  Fill(a_, 2);
  a_->SelectAll(false);
  auto block_text = [](HANDLE h) {
    std::string text(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
    GlobalUnlock(h);
    return text;
  };
  auto holds = [](const std::string& rtf, std::u16string_view word) {
    std::string units;
    for (char16_t c : word) units += "\\u" + std::to_string(int(c)) + "\\'3f";
    return rtf.find(units) != std::string::npos;
  };

  a_->CopyToClipboard();
  IDataObject* data = nullptr;
  ASSERT_EQ(OleGetClipboard(&data), S_OK);
  FORMATETC f = Format(CF_VRTF);
  STGMEDIUM first, second;
  ASSERT_EQ(data->GetData(&f, &first), S_OK);
  word = u"beta";
  f.cfFormat = CF_VRTFNOOBJS;
  ASSERT_EQ(data->GetData(&f, &second), S_OK);
  data->Release();
  EXPECT_TRUE(holds(block_text(first.hGlobal), u"alpha"));
  EXPECT_TRUE(holds(block_text(second.hGlobal), u"beta"));
  ReleaseStgMedium(&first);
  ReleaseStgMedium(&second);

  ASSERT_EQ(OleFlushClipboard(), S_OK);
  ASSERT_TRUE(OpenClipboard(nullptr));
  const std::string rtf = block_text(GetClipboardData(CF_VRTF));
  EXPECT_TRUE(holds(rtf, u"beta"));
  EXPECT_EQ(block_text(GetClipboardData(CF_VRTFNOOBJS)), rtf);
  CloseClipboard();
  // One of them replaced: the other keeps its bytes.
  ASSERT_TRUE(OpenClipboard(a_->Handle()));
  HGLOBAL other = GlobalAlloc(GMEM_MOVEABLE, 3);
  std::memcpy(GlobalLock(other), "{x}", 3);
  GlobalUnlock(other);
  ASSERT_EQ(SetClipboardData(CF_VRTF, other), other);
  EXPECT_EQ(block_text(GetClipboardData(CF_VRTFNOOBJS)), rtf);
  EXPECT_EQ(block_text(GetClipboardData(CF_VRTF)), "{x}");
  CloseClipboard();
}

}  // namespace
}  // namespace qs