// Starting other programs: never through a shell, never left as zombies.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/core/Programs.h"

namespace qs {
namespace {

TEST(Programs, AProgramGetsItsArgumentsAsTheyAreAndIsReaped) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("qs-programs-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // A shell would expand or split this name.
  const std::string name = (dir / "a b;$(echo x)*'\"").string();
  const pid_t pid = StartDetachedProgram({"touch", name});
  ASSERT_GT(pid, 0);
  // It ran in a session of its own and was reaped: the process id goes
  // away (the limit only ends a test whose child hangs).
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_NE(kill(pid, 0), 0);
  EXPECT_TRUE(std::filesystem::exists(name));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(StartDetachedProgram({"qs-no-such-program"}), -1);
  EXPECT_EQ(StartDetachedProgram({}), -1);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qs
