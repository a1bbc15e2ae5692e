/*
 * Moves one stored property of an object to or from bytes by way of the class's own
 * DefineProperties. TOneProperty does no reading or writing while DefineProperties runs; it only
 * captures the callbacks declared under the wanted name. ReadStoredProperty and
 * WriteStoredProperty then run the captured callback over a memory stream. TReader and TWriter
 * mirror each other's byte layout, so a change to one needs the same change in the other.
 */
#include "platform/framework/Filer.h"

#include "platform/core/CodePage.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/Streams.h"

namespace qs {
namespace {

// Folds only A to Z, so "Data" equals "DATA" while bytes outside ASCII must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x + 32);
    if (y >= 'A' && y <= 'Z') y = char(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Finds one property among those DefineProperties declares.
class TOneProperty : public TFiler {
 public:
  // Keeps a view, not a copy: the name must outlive the filer.
  explicit TOneProperty(std::string_view name) : name_(name) {}
  void DefineProperty(std::string_view name, std::function<void(TReader&)> read,
                      std::function<void(TWriter&)> write,
                      bool has_data) override {
    // The first declaration of a name wins; a later duplicate is ignored. The callbacks run after
    // DefineProperties has returned, so they must not refer to its locals.
    if (found_ || !SameName(name, name_)) return;
    found_ = true;
    has_data_ = has_data;
    read_ = std::move(read);
    write_ = std::move(write);
  }
  void DefineBinaryProperty(std::string_view name,
                            std::function<void(TStream&)> read,
                            std::function<void(TStream&)> write,
                            bool has_data) override {
    if (found_ || !SameName(name, name_)) return;
    found_ = true;
    binary_ = true;
    has_data_ = has_data;
    read_binary_ = std::move(read);
    write_binary_ = std::move(write);
  }

  std::string_view name_;
  bool found_ = false;
  bool binary_ = false;
  bool has_data_ = false;
  std::function<void(TReader&)> read_;
  std::function<void(TWriter&)> write_;
  std::function<void(TStream&)> read_binary_;
  std::function<void(TStream&)> write_binary_;
};

}  // namespace

int32_t TReader::ReadInteger() {
  uint8_t b[4];
  stream_.ReadBuffer(b, 4);
  // Shifts make the result independent of the machine's byte order: 01 02 00 00 reads as 513.
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                 uint32_t(b[3]) << 24);
}

std::string TReader::ReadString() {
  int32_t n = ReadInteger();
  // Checked before the string is allocated: a negative length would turn into a huge size_t, and a
  // damaged one could ask for gigabytes.
  if (n < 0 || n > stream_.Size() - stream_.Position())
    throw EReadError("Stream read error");
  std::string s(size_t(n), '\0');
  stream_.ReadBuffer(s.data(), n);
  return s;
}

std::u16string TReader::ReadWideString() {
  int32_t n = ReadInteger();
  // The length counts 16-bit units. It is widened before doubling, since 2 * n can overflow 32
  // bits.
  if (n < 0 || int64_t(n) * 2 > stream_.Size() - stream_.Position())
    throw EReadError("Stream read error");
  std::u16string s(size_t(n), u'\0');
  for (char16_t& c : s) {
    uint8_t b[2];
    stream_.ReadBuffer(b, 2);
    c = char16_t(b[0] | b[1] << 8);
  }
  return s;
}

void TWriter::WriteInteger(int32_t value) {
  uint32_t v = uint32_t(value);
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16),
                  uint8_t(v >> 24)};
  stream_.WriteBuffer(b, 4);
}

void TWriter::WriteString(std::string_view value) {
  WriteInteger(int32_t(value.size()));
  stream_.WriteBuffer(value.data(), int64_t(value.size()));
}

void TWriter::WriteWideString(std::u16string_view value) {
  WriteInteger(int32_t(value.size()));
  for (char16_t c : value) {
    uint8_t b[2] = {uint8_t(c), uint8_t(c >> 8)};
    stream_.WriteBuffer(b, 2);
  }
}

void ReadStoredProperty(TPersistent& instance, std::string_view name,
                        std::span<const uint8_t> data) {
  TOneProperty filer(name);
  instance.DefineProperties(filer);
  // A property declared without a read callback of its kind is reported like one not declared.
  if (!filer.found_ || (filer.binary_ ? !filer.read_binary_ : !filer.read_))
    throw EReadError("Error reading " + std::string(instance.ClassName()) +
                     "." + std::string(name) + ": Property " +
                     std::string(name) + " does not exist");
  TMemoryStream stream;
  stream.WriteBuffer(data);
  // Writing left the position at the end, where the callback would find nothing to read.
  stream.SetPosition(0);
  if (filer.binary_) {
    filer.read_binary_(stream);
  } else {
    TReader reader(stream);
    filer.read_(reader);
  }
}

std::optional<std::vector<uint8_t>> WriteStoredProperty(TPersistent& instance,
                                                        std::string_view name) {
  TOneProperty filer(name);
  instance.DefineProperties(filer);
  // No value means nothing to store; an empty vector means that the property was written and
  // produced no bytes.
  if (!filer.found_ || !filer.has_data_) return std::nullopt;
  TMemoryStream stream;
  if (filer.binary_) {
    if (!filer.write_binary_) return std::nullopt;
    filer.write_binary_(stream);
  } else {
    if (!filer.write_) return std::nullopt;
    TWriter writer(stream);
    filer.write_(writer);
  }
  auto bytes = stream.Bytes();
  // Copied out because the stream ends with this call.
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace qs
