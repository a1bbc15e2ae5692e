// What the main window's tests share: the program's objects on a fresh
// headless display, a settings folder of the test's own, and the sample
// books made once for a whole suite.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/backend/Headless.h"
#include "platform/core/Files.h"
#include "platform/framework/Forms.h"
#include "platform/user/Platform.h"

namespace qs {

class MainFormFixture : public ::testing::Test {
 protected:
  // `prefix` names the test's settings folder, which holds ini_.
  explicit MainFormFixture(const char* prefix)
      : dir_(TTempFolder::Create(prefix)),
        ini_(dir_->Path() + "quillstack.ini") {
    auto headless = std::make_unique<Headless>();
    headless_ = headless.get();
    platform_ = std::make_unique<Platform>(std::move(headless));
    application_ = std::make_unique<TApplication>(nullptr);
    screen_ = std::make_unique<TScreen>(nullptr);
    mouse_ = std::make_unique<TMouse>();
  }
  // The application and its forms go before the display and the folder.
  ~MainFormFixture() override {
    application_.reset();
    screen_.reset();
    mouse_.reset();
    platform_.reset();
  }

  std::optional<TTempFolder> dir_;
  std::string ini_;
  std::unique_ptr<Platform> platform_;
  Headless* headless_ = nullptr;
  std::unique_ptr<TApplication> application_;
  std::unique_ptr<TScreen> screen_;
  std::unique_ptr<TMouse> mouse_;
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
