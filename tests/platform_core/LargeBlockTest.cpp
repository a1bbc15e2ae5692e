#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/core/LargeBlock.h"

namespace qs {
namespace {

TEST(LargeBlockTest, AdviceLeavesContentsAlone) {
  std::vector<uint8_t> v(3 * kLargePageSize + 12345);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 7);
  AdviseLargePages(v.data(), v.size());
  AdviseLargePages(v.data() + 1, 100);  // nothing whole inside: no advice
  for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], uint8_t(i * 7)) << i;
}

}  // namespace
}  // namespace qs
