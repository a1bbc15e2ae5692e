// What the main window's tests share: the program's objects on a fresh
// headless display, a settings folder of the test's own, and the sample
// books made once for a whole suite.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Files.h"
#include "platform/session/HeadlessSession.h"

namespace qs {

class MainFormFixture : public ::testing::Test {
 protected:
  // `prefix` names the test's settings folder, which holds ini_.
  explicit MainFormFixture(const char* prefix)
      : dir_(TTempFolder::Create(prefix)),
        ini_(dir_->Path() + "quillstack.ini") {}

  std::optional<TTempFolder> dir_;
  std::string ini_;
  // The application and its forms go before the display, and all of them
  // before the folder.
  HeadlessSession session_;
  Headless* headless_ = &session_.headless();
  TApplication* application_ = &session_.application();
};

// A new temporary folder named with `prefix` holding the sample books
// (scripts/make-samples given `options`) in its folder "books".
inline std::optional<TTempFolder> MakeSampleBooks(const char* prefix,
                                                  const std::string& options) {
  std::optional<TTempFolder> folder = TTempFolder::Create(prefix);
  const std::string cmd = "python3 '" QS_SOURCE_DIR "/scripts/make-samples' '" +
                          folder->Path() + "books'" + options;
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return folder;
}

}  // namespace qs
