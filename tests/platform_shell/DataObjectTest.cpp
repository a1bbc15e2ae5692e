/*
 * Checks the in-memory stream, the storage medium release, the advise holder and the format
 * enumerator by driving them through their COM interfaces and looking at what is left afterwards.
 * The tests share no fixture: each makes its own blocks, streams and sinks and gives back the
 * references it holds. Ownership is observed from outside, either by asking GlobalFlags whether a
 * handle is still known or by a counter that a sink's destructor raises. That is why handles are
 * copied aside before the call that may free them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/TestDataObject.h"
#include "platform/shell/DataObject.h"

namespace qs {
namespace {

std::string ReadAll(IStream* s) {
  // One read of up to 64 bytes from the current position, which it moves. At the end of the stream
  // Read still gives S_OK with a count of 0, so the result is then an empty string.
  std::string out(64, '\0');
  ULONG got = 0;
  EXPECT_EQ(s->Read(out.data(), ULONG(out.size()), &got), S_OK);
  out.resize(got);
  return out;
}

// A sink that records what it is told and counts its end (it also
// serves as a medium's release object).
class CountedSink final : public TComObject<IAdviseSink> {
 public:
  // The sink starts with one reference, held by the caller. The counter must outlive the sink,
  // since the destructor writes to it.
  static CountedSink* Make(int* released) { return new CountedSink(released); }
  void OnDataChange(FORMATETC* f, STGMEDIUM* m) override {
    seen.push_back(m->tymed == TYMED_HGLOBAL
                       ? BlockBytes(m->hGlobal)
                       : "<no data " + std::to_string(f->cfFormat) + ">");
  }
  void OnViewChange(DWORD, LONG) override {}
  void OnRename(IUnknown*) override {}
  void OnSave() override {}
  void OnClose() override {}
  std::vector<std::string> seen;

 private:
  explicit CountedSink(int* released) : released_(released) {}
  // The count rises at destruction, not at each Release, so a reference still held elsewhere keeps
  // it unchanged.
  ~CountedSink() override { ++*released_; }
  int* released_;
};

TEST(DataObjectTest, StreamOverGlobalMemoryGrowsTheBlockItWasGiven) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 3);
  std::memcpy(GlobalLock(block), "abc", 3);
  GlobalUnlock(block);
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &s), S_OK);
  EXPECT_EQ(ReadAll(s), "abc");

  // Writing past the end (after a gap) grows the same handle, zero-filled.
  uint64_t at = 0;
  // Seeking past the end is allowed and changes no size: 3 bytes plus 2 gives position 5, and the
  // block grows at the next write to 7 bytes.
  ASSERT_EQ(s->Seek(2, STREAM_SEEK_END, &at), S_OK);
  EXPECT_EQ(at, 5u);
  ULONG written = 0;
  ASSERT_EQ(s->Write("XY", 2, &written), S_OK);
  EXPECT_EQ(written, 2u);
  HGLOBAL under = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(s, &under), S_OK);
  EXPECT_EQ(under, block);
  EXPECT_EQ(BlockBytes(block), std::string("abc\0\0XY", 7));

  // A clone shares the bytes but has its own position.
  IStream* clone = nullptr;
  // The clone starts at the original's position, here 7, which is why its first read finds
  // nothing.
  ASSERT_EQ(s->Clone(&clone), S_OK);
  s->Seek(0, STREAM_SEEK_SET, nullptr);
  s->Write("Z", 1, nullptr);
  EXPECT_EQ(ReadAll(clone), "");  // still at the end
  clone->Seek(0, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(ReadAll(clone), std::string("Zbc\0\0XY", 7));

  // Before the start is refused and the position kept.
  EXPECT_EQ(s->Seek(-2, STREAM_SEEK_SET, &at), STG_E_INVALIDFUNCTION);
  // Moving by 0 from the current place just reports the position. It is 1 because of the single
  // "Z" written at 0; the refused seek did not move it.
  EXPECT_EQ(s->Seek(0, STREAM_SEEK_CUR, &at), S_OK);
  EXPECT_EQ(at, 1u);
  EXPECT_EQ(s->Seek(0, 7, nullptr), STG_E_INVALIDFUNCTION);

  // Resized through one stream and measured through the other: both look at the same block, so the
  // clone sees 2 bytes as well.
  ASSERT_EQ(s->SetSize(2), S_OK);
  STATSTG stat;
  ASSERT_EQ(clone->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize, 2u);
  EXPECT_EQ(GlobalSize(block), 2u);

  // CopyTo carries the rest of one stream into another.
  IStream* other = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &other), S_OK);
  clone->Seek(0, STREAM_SEEK_SET, nullptr);
  uint64_t read = 0, put = 0;
  // Asking for 100 bytes when 2 remain is no error; both counters report what was really carried.
  ASSERT_EQ(clone->CopyTo(other, 100, &read, &put), S_OK);
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(put, 2u);
  HGLOBAL other_block = nullptr;
  GetHGlobalFromStream(other, &other_block);
  EXPECT_EQ(BlockBytes(other_block), "Zb");

  ISequentialStream* seq = nullptr;
  EXPECT_EQ(
      s->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&seq)),
      S_OK);
  seq->Release();

  // Without delete-on-release the block outlives every stream; with it, it
  // goes with the last one.
  s->Release();
  clone->Release();
  EXPECT_NE(GlobalFlags(block), GMEM_INVALID_HANDLE);
  GlobalFree(block);
  other->Release();
  EXPECT_EQ(GlobalFlags(other_block), GMEM_INVALID_HANDLE);
}

TEST(DataObjectTest, AFixedBlockThatMovesStaysTheStreamsBlock) {
  // A fixed block's handle is its address, so growing it may give a different handle. The test
  // must therefore ask the stream for the current one and not use the old value again.
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 1);
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(fixed, TRUE, &s), S_OK);
  // 1 << 20 is 1,048,576 bytes, far more than the 1 byte allocated, so the block can hardly grow
  // where it is.
  const std::string big(1 << 20, 'q');
  ASSERT_EQ(s->Write(big.data(), ULONG(big.size()), nullptr), S_OK);
  HGLOBAL now = nullptr;
  GetHGlobalFromStream(s, &now);
  EXPECT_EQ(GlobalSize(now), big.size());
  s->Release();
  EXPECT_EQ(GlobalFlags(now), GMEM_INVALID_HANDLE);
}

TEST(DataObjectTest, ReleaseStgMediumFreesOwnedStorageAndReturnsLentStorage) {
  // Owned global memory is freed.
  STGMEDIUM m;
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 4);
  // Kept aside because the release resets the medium, after which the handle could no longer be
  // asked about.
  HGLOBAL h = m.hGlobal;
  ReleaseStgMedium(&m);
  EXPECT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);
  EXPECT_EQ(m.tymed, TYMED_NULL);

  // Lent memory stays; the lender is released instead.
  int released = 0;
  CountedSink* lender = CountedSink::Make(&released);
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 4);
  h = m.hGlobal;
  // With pUnkForRelease set, the memory belongs to the lender. The medium takes over the lender's
  // one reference, so the release destroys it and the count becomes 1.
  m.pUnkForRelease = lender;
  ReleaseStgMedium(&m);
  EXPECT_NE(GlobalFlags(h), GMEM_INVALID_HANDLE);
  EXPECT_EQ(released, 1);
  GlobalFree(h);

  // A stream is released either way (its block goes with it here).
  IStream* s = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &s);
  HGLOBAL sb = nullptr;
  GetHGlobalFromStream(s, &sb);
  m.tymed = TYMED_ISTREAM;
  m.pstm = s;
  ReleaseStgMedium(&m);
  EXPECT_EQ(GlobalFlags(sb), GMEM_INVALID_HANDLE);

  // A file medium frees its name and never touches the file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / "qs-stgmedium-book.jar";
  std::ofstream(file) << "book";
  const std::u16string name = file.u16string();
  m.tymed = TYMED_FILE;
  // The medium's name is freed with the task allocator, so it has to come from CoTaskMemAlloc; the
  // extra unit holds the terminator.
  m.lpszFileName = static_cast<LPOLESTR>(
      CoTaskMemAlloc((name.size() + 1) * sizeof(char16_t)));
  std::memcpy(m.lpszFileName, name.c_str(), (name.size() + 1) * 2);
  ReleaseStgMedium(&m);
  EXPECT_TRUE(std::filesystem::exists(file));
  std::filesystem::remove(file);

  ReleaseStgMedium(nullptr);  // harmless
}

TEST(DataObjectTest, AdviseHolderTellsSinksUntilTheyUnadvise) {
  TestDataObject* data = TestDataObject::Make();
  data->Add(7, "seven");
  IDataAdviseHolder* holder = nullptr;
  ASSERT_EQ(CreateDataAdviseHolder(&holder), S_OK);
  int released = 0;
  CountedSink* with_data = CountedSink::Make(&released);
  CountedSink* without = CountedSink::Make(&released);
  FORMATETC f;
  f.cfFormat = 7;
  f.tymed = TYMED_HGLOBAL;
  DWORD c1 = 0, c2 = 0;
  ASSERT_EQ(holder->Advise(data, &f, 0, with_data, &c1), S_OK);
  // ADVF_NODATA makes the notice come without rendered data, which the sink logs as "<no data 7>".
  ASSERT_EQ(holder->Advise(data, &f, ADVF_NODATA, without, &c2), S_OK);
  EXPECT_NE(c1, c2);

  IEnumSTATDATA* e = nullptr;
  ASSERT_EQ(holder->EnumAdvise(&e), S_OK);
  STATDATA sd[3];
  ULONG got = 0;
  // Three entries are asked for and two exist, so the answer is S_FALSE with a count of 2, not a
  // failure.
  EXPECT_EQ(e->Next(3, sd, &got), S_FALSE);
  ASSERT_EQ(got, 2u);
  EXPECT_EQ(sd[1].dwConnection, c2);
  // Enumerated entries carry their own sink references. Without these releases the destruction
  // counts below would never be reached.
  sd[0].pAdvSink->Release();
  sd[1].pAdvSink->Release();
  e->Release();

  holder->SendOnDataChange(data, 0, 0);
  EXPECT_EQ(with_data->seen, std::vector<std::string>{"seven"});
  EXPECT_EQ(without->seen, std::vector<std::string>{"<no data 7>"});
  EXPECT_EQ(holder->Unadvise(c1), S_OK);
  // A connection number is used up by its first Unadvise; a second one finds nothing.
  EXPECT_EQ(holder->Unadvise(c1), OLE_E_NOCONNECTION);
  holder->SendOnDataChange(data, 0, 0);
  EXPECT_EQ(with_data->seen.size(), 1u);
  EXPECT_EQ(without->seen.size(), 2u);

  with_data->Release();
  without->Release();
  EXPECT_EQ(released, 1);  // the holder still has the other sink
  holder->Release();
  EXPECT_EQ(released, 2);
  data->Release();
}

TEST(DataObjectTest, FormatEnumeratorSkipsResetsAndClones) {
  FORMATETC list[3];
  for (int i = 0; i < 3; ++i) list[i].cfFormat = CLIPFORMAT(10 + i);
  IEnumFORMATETC* e = nullptr;
  ASSERT_EQ(SHCreateStdEnumFmtEtc(3, list, &e), S_OK);
  // The clone is made after this skip and starts at index 1, so it yields 11 and leaves the
  // original where it was.
  EXPECT_EQ(e->Skip(1), S_OK);
  IEnumFORMATETC* clone = nullptr;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  FORMATETC f;
  ULONG got = 0;
  EXPECT_EQ(clone->Next(1, &f, &got), S_OK);
  EXPECT_EQ(f.cfFormat, 11);
  // Two entries are left, so skipping 5 runs to the end and says S_FALSE; the next read gives
  // nothing.
  EXPECT_EQ(e->Skip(5), S_FALSE);
  EXPECT_EQ(e->Next(1, &f, &got), S_FALSE);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(e->Reset(), S_OK);
  // The count pointer may be null when one element is asked for.
  EXPECT_EQ(e->Next(1, &f, nullptr), S_OK);
  EXPECT_EQ(f.cfFormat, 10);
  clone->Release();
  e->Release();
}

}  // namespace
}  // namespace qs
