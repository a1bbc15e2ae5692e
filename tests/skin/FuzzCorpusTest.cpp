// The skin fuzz target's seed corpus, replayed under the sanitizers.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "SkinFuzzCase.h"
#include "SkinTestSupport.h"

namespace qs {
namespace {

// Feeds each file of the corpus directory to RunSkinCase and compares the count of live GDI
// objects before and after, so a leaked object fails the test under that file's name.
class SkinFuzzCorpusTest : public SkinTest {};

TEST_F(SkinFuzzCorpusTest, EverySeedRunsCleanly) {
  std::string dir = std::string(QS_SOURCE_DIR) + "/fuzz/skin/corpus";
  int replayed = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(f.path().string());
    std::ifstream in(f.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    size_t live = Gdi::Current()->LiveObjects();
    fuzz::RunSkinCase(bytes);
    EXPECT_EQ(Gdi::Current()->LiveObjects(), live);
    ++replayed;
  }
  // Without this, an empty directory would pass with nothing replayed.
  EXPECT_GE(replayed, 5);
}

}  // namespace
}  // namespace qs
