/*
 * Checks that a component's custom stored properties can be read from bytes and written back by
 * name. TSkinHolder registers a reader and a writer for each name, and the test drives them
 * through ReadStoredProperty and WriteStoredProperty. A log shared with the test records the order
 * of blob reads and the Loaded call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/framework/Component.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/Filer.h"
#include "platform/framework/Streams.h"

namespace qs {
namespace {

using Log = std::vector<std::string>;

// Keeps a blob and a caption as stored properties.
class TSkinHolder : public TComponent {
  QS_CLASS(TSkinHolder, TComponent)
 public:
  TSkinHolder(TComponent* owner, Log* log) : TComponent(owner), log_(log) {}
  std::vector<uint8_t> blob;
  std::u16string caption;

  void DefineProperties(TFiler& filer) override {
    filer.DefineBinaryProperty(
        "SkinStream",
        [this](TStream& s) {
          blob.resize(size_t(s.Size()));
          // The whole stream is the payload and no length prefix is stripped: the 9 stored bytes,
          // leading 5, 0, 0, 0 included, become a 9-byte blob.
          s.ReadBuffer(blob.data(), s.Size());
          log_->push_back(
              "read " + std::to_string(blob.size()) +
              (ComponentState().Contains(csLoading) ? " loading" : ""));
        },
        [this](TStream& s) { s.WriteBuffer(blob); }, !blob.empty());
    // The last argument is fixed at true, so an empty caption is still offered for writing, unlike
    // an empty blob.
    filer.DefineProperty(
        "WideText", [this](TReader& r) { caption = r.ReadWideString(); },
        [this](TWriter& w) { w.WriteWideString(caption); }, true);
  }

 protected:
  void Loaded() override {
    TComponent::Loaded();
    log_->push_back("loaded");
  }

 private:
  Log* log_;
};

TEST(Filer, StoredPropertiesFeedACodeBuiltFormBeforeLoaded) {
  Log log;
  TComponent form(nullptr);
  TSkinHolder* skin = nullptr;
  const std::vector<uint8_t> stored = {5, 0, 0, 0, 'S', 'K', 'I', 'N', '!'};
  LoadComponents(form, [&] {
    skin = new TSkinHolder(&form, &log);
    // Must run inside the callback, where csLoading is set; the lower-case name still finds
    // "SkinStream".
    ReadStoredProperty(*skin, "skinstream", stored);
  });
  EXPECT_EQ(log, (Log{"read 9 loading", "loaded"}));
  EXPECT_EQ(skin->blob, stored);
  EXPECT_EQ(WriteStoredProperty(*skin, "SkinStream"), stored);

  // Values through a reader and writer.
  skin->caption = u"\u4E66\u540D";
  auto bytes = WriteStoredProperty(*skin, "WideText");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 8u);  // count + two UTF-16 units
  skin->caption.clear();
  ReadStoredProperty(*skin, "WideText", *bytes);
  EXPECT_EQ(skin->caption, u"\u4E66\u540D");

  EXPECT_THROW(ReadStoredProperty(*skin, "Nothing", stored), EReadError);
  EXPECT_FALSE(WriteStoredProperty(*skin, "Nothing"));
  // A length beyond the data is refused, not trusted.
  const std::vector<uint8_t> short_text = {0xFF, 0, 0, 0, 'a', 0};
  // The little-endian count 0xFF asks for 255 UTF-16 units, 510 bytes, but only 2 bytes follow it.
  EXPECT_THROW(ReadStoredProperty(*skin, "WideText", short_text), EReadError);
  skin->blob.clear();
  EXPECT_FALSE(WriteStoredProperty(*skin, "SkinStream"));  // nothing to store
}

}  // namespace
}  // namespace qs
