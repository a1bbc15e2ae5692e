// The container reader: hostile containers are refused quietly and
// cheaply, an older version is refused with its message, and members are
// found by name.
#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "SkinTestSupport.h"
#include "platform/framework/Streams.h"
#include "skin/SkinReader.h"

// The largest single allocation made while `g_watch` is set: hostile sizes
// must never reach an allocation.
namespace {
// Raised just around the load under test, so building the containers and reporting results do not
// count. Atomic because the replaced operator new serves the whole program, whatever the thread.
std::atomic<bool> g_watch{false};
// Holds a maximum, not a sum, so it must go back to 0 before each watched load.
std::atomic<size_t> g_largest{0};
}  // namespace

// Records the size before allocating, so a huge request is noted even when malloc then refuses it.
// Nothing in here may itself use new, or it would call itself.
void* operator new(size_t size) {
  if (g_watch.load(std::memory_order_relaxed)) {
    size_t seen = g_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this size is stored or a size at least
    // as large is already there.
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
  }
  // malloc(0) may return null, which would be taken for exhausted memory; one byte avoids that.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The library's nothrow allocations (temporary buffers) must pair with the
// replaced delete too.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}
// Memory from the operators above comes from malloc, so these forms must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace qs {
namespace {

using skinpack::PackContainer;
using skinpack::SkinImage;
using skinpack::SkinMember;

// Overwrites four bytes, lowest first: 20000 (0x4E20) becomes 20 4E 00 00. It never grows the
// vector and throws before writing when the word does not fit.
void PutLe32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  if (at + 4 > v.size()) throw std::out_of_range("PutLe32 past the end");
  for (int i = 0; i < 4; ++i) v[at + size_t(i)] = uint8_t(x >> (8 * i));
}

std::vector<SkinMember> TwoMembers() {
  return {Member("Skin.INI", "[Personality]\r\n"), Member("a.bmp", "BMdata")};
}

class SkinReaderTest : public SkinTest {};

TEST_F(SkinReaderTest, HostileContainersAreRefusedQuietly) {
  std::vector<uint8_t> good_image = SkinImage(TwoMembers());
  // 1002 members of no bytes.
  std::vector<SkinMember> many;
  // One member over the limit; the end of the test drops one to check that 1001 still load.
  for (int i = 0; i < 1002; ++i) many.push_back({std::to_string(i), {}});
  std::vector<uint8_t> name_past_end = good_image;
  // The word at offset 4 is the length of the name text, here raised to 1 MiB.
  PutLe32(name_past_end, 4, 1u << 20);
  std::vector<uint8_t> size_past_end = good_image;
  // The second size word: after the header and the name text.
  size_t sizes_at = 16 + std::string("skin.ini\r\na.bmp").size();
  // The name text is 8 + 2 + 5 = 15 bytes, so the sizes start at 31 and the second, at 35, claims
  // 1000 bytes for a member of 6.
  PutLe32(size_past_end, sizes_at + 4, 1000);
  std::vector<uint8_t> sizes_wrap = good_image;
  // 0xFFFFFFFF + 0x20 is 0x1F in 32 bits, so a sum kept in 32 bits would look like a harmless 31.
  PutLe32(sizes_wrap, sizes_at, 0xFFFFFFFFu);
  PutLe32(sizes_wrap, sizes_at + 4, 0x20);
  std::vector<uint8_t> truncated = PackContainer(good_image);
  truncated.resize(truncated.size() - 3);
  std::vector<uint8_t> small_image(8, 0);
  // The version is a valid one, which leaves the length of 8 bytes as the reason for refusal.
  PutLe32(small_image, 0, 20000);
  std::vector<uint8_t> short30000 = good_image;  // too short for the block
  PutLe32(short30000, 0, 30000);
  std::vector<uint8_t> bomb = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3,
                               4,    5,    6,    7,    8, 9, 10};
  struct Case {
    const char* name;
    std::vector<uint8_t> container;
  } cases[] = {
      {"1002 members", PackContainer(SkinImage(many))},
      {"name text past the end", PackContainer(name_past_end)},
      {"sizes past the end", PackContainer(size_past_end)},
      {"sizes that wrap 32 bits", PackContainer(sizes_wrap)},
      {"truncated stream", truncated},
      {"image under 16 bytes", PackContainer(small_image)},
      {"version 30000 without its block", PackContainer(short30000)},
      {"0xFFFFFFFF from 10 bytes", bomb},
      {"3 bytes", {1, 2, 3}},
      {"nothing", {}},
  };
  DialogWatch watch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSkinReader reader;
    // A good load first, so that the zero count below proves that the failed load cleared the
    // reader.
    ASSERT_TRUE(reader.LoadSkinContainer(PackContainer(good_image)));
    g_largest = 0;
    g_watch = true;
    bool loaded = reader.LoadSkinContainer(c.container);
    g_watch = false;
    EXPECT_FALSE(loaded);
    EXPECT_EQ(reader.MemberCount(), 0);  // nothing of the earlier load kept
    EXPECT_TRUE(reader.MemberBytes(0).empty());
    // Nothing near a declared size is ever allocated.
    EXPECT_LT(g_largest.load(), size_t(1) << 20);
  }
  EXPECT_EQ(watch.Dialogs(), 0);
  // 1001 members are allowed.
  many.pop_back();
  // A fresh reader for the accepted side of the limit.
  TSkinReader reader;
  EXPECT_TRUE(reader.LoadSkinContainer(PackContainer(SkinImage(many))));
  EXPECT_EQ(reader.MemberCount(), 1001);
}

TEST_F(SkinReaderTest, AnOlderVersionShowsItsMessage) {
  std::vector<uint8_t> image = SkinImage(TwoMembers());
  PutLe32(image, 0, 10000);
  TMemoryStream stream;
  stream.WriteBuffer(PackContainer(image));
  DialogWatch watch;
  // The keys go in before the load, because the message box holds up the load until it is
  // answered.
  hl().KeyDown(VK_RETURN, {}, 50);
  hl().KeyUp(VK_RETURN);
  TSkinReader reader;
  EXPECT_FALSE(reader.LoadSkinContainer(stream));
  EXPECT_EQ(reader.MemberCount(), 0);
  ASSERT_EQ(watch.Dialogs(), 1);
  bool found = false;
  for (const std::u16string& t : watch.Texts())
    found = found ||
            t == u"This is Older Skin File\rPlease update to new version !";
  EXPECT_TRUE(found);
  EXPECT_EQ(FindWindowW(u"#32770", nullptr), nullptr);  // answered and gone
}

TEST_F(SkinReaderTest, Version30000ReadsAsVersion20000) {
  std::vector<uint8_t> block(256);
  // 37 is odd, so the 256 bytes are all different, running 11, 48, 85 and wrapping at 256. Block
  // bytes mistaken for member data would show up in the comparison below.
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 37 + 11);
  TSkinReader a, b;
  ASSERT_TRUE(a.LoadSkinContainer(skinpack::SkinContainer(TwoMembers())));
  ASSERT_TRUE(
      b.LoadSkinContainer(skinpack::SkinContainer(TwoMembers(), 30000, block)));
  EXPECT_EQ(b.Version(), 30000u);
  EXPECT_EQ(a.MemberNames(), b.MemberNames());
  for (int i = 0; i < a.MemberCount(); ++i)
    EXPECT_TRUE(std::ranges::equal(a.MemberBytes(i), b.MemberBytes(i)));
}

TEST_F(SkinReaderTest, MembersAreFoundByName) {
  TSkinReader reader;
  ASSERT_TRUE(reader.LoadSkinContainer(skinpack::SkinContainer(
      {Member("Top.BMP", "top"), Member("Skin.INI", "ini"),
       Member("menu.ini.bmp", "menu"), Member("empty.bmp", "")})));
  EXPECT_EQ(reader.MemberNames(),
            (std::vector<std::string>{"top.bmp", "skin.ini", "menu.ini.bmp",
                                      "empty.bmp"}));
  // Whole names match whatever their case, but a part such as "top" does not. An unknown name and
  // an empty member both give no bytes.
  struct Case {
    const char* name;
    const char* bytes;
  } cases[] = {{"top.bmp", "top"},
               {"TOP.bmp", "top"},
               {"Skin.Ini", "ini"},
               {"menu.ini.bmp", "menu"},
               {"empty.bmp", ""},
               {"top", ""},
               {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream out;
    // Old contents must be replaced, not added to, and must go even when the name is unknown.
    out.WriteBuffer("stale", 5);
    reader.ExtractMember(c.name, out);
    EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().end()), c.bytes);
    EXPECT_EQ(out.Position(), 0);
  }
  // The first member in directory order that contains the part.
  TMemoryStream out;
  std::string found = "unchanged";
  // Both skin.ini and menu.ini.bmp contain the part; skin.ini comes first in the directory.
  reader.ExtractMemberLike(".ini", out, found);
  EXPECT_EQ(found, "skin.ini");
  EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().end()), "ini");
  found = "unchanged";
  // Without a match the name stays untouched, yet the stream, still holding "ini" from the call
  // before, is emptied.
  reader.ExtractMemberLike(".png", out, found);
  EXPECT_EQ(found, "unchanged");
  EXPECT_EQ(out.Size(), 0);
  // The part is compared with the lower-case names as given.
  reader.ExtractMemberLike(".INI", out, found);
  EXPECT_EQ(found, "unchanged");
}

}  // namespace
}  // namespace qs
