// Stored properties beyond the published ones: what a class declares in
// DefineProperties, read from and written to bytes. Forms are built in code,
// so a form's stored data (a skin container, for one) is fed to its
// component through ReadStoredProperty while the form is loading
// (LoadComponents), as reading a stored form would.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/Persistent.h"

namespace qs {

class TStream;

// Values of a stored property: little-endian 32-bit integers, UTF-8 strings
// and UTF-16 strings, each string after its 32-bit length (in units).
class TReader {
 public:
  explicit TReader(TStream& stream) : stream_(stream) {}
  int32_t ReadInteger();
  std::string ReadString();
  std::u16string ReadWideString();
  TStream& Stream() { return stream_; }

 private:
  TStream& stream_;
};

class TWriter {
 public:
  explicit TWriter(TStream& stream) : stream_(stream) {}
  void WriteInteger(int32_t value);
  void WriteString(std::string_view value);
  void WriteWideString(std::u16string_view value);
  TStream& Stream() { return stream_; }

 private:
  TStream& stream_;
};

// Runs `instance`'s DefineProperties and hands `data` to the property
// `name` (ASCII case ignored): a binary property gets a stream of exactly
// these bytes, any other a TReader over them. EReadError when `instance`
// defines no such property.
void ReadStoredProperty(TPersistent& instance, std::string_view name,
                        std::span<const uint8_t> data);
// The bytes property `name` writes, or nothing when it has no data to store
// (or is not defined).
std::optional<std::vector<uint8_t>> WriteStoredProperty(TPersistent& instance,
                                                        std::string_view name);

}  // namespace qs
