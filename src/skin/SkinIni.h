// TQuickIni: the small read-only INI reader for a skin's description.
//
// Lines are split at CR, LF or CR LF and trimmed; empty lines and lines
// starting with ';' are dropped. A line "[...]" is a section header. Keys
// are matched ignoring ASCII case, the first occurrence in a section wins,
// and an empty value gives the default. Sections are found ignoring case,
// the first header of a name winning.
//
// The sections are indexed once when the text is loaded, so a description
// of many sections reads in time linear in its size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qs {

class TStream;
class TStrings;

class TQuickIni {
 public:
  // Reads the text from the stream's position to its end (clearing what
  // was loaded before).
  void LoadFromStream(TStream& stream);
  void LoadFromText(std::string_view text);

  // The section names in order, without brackets, trimmed. A null list is
  // an assertion failure.
  void ReadSections(TStrings* strings) const;
  // The same, as plain strings.
  const std::vector<std::string>& SectionNames() const { return names_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view default_value) const;
  // Decimal, or hexadecimal after "$", "0x" or "0X"; anything else (or a
  // value beyond 32 bits) gives the default.
  int32_t ReadInteger(std::string_view section, std::string_view key,
                      int32_t default_value) const;

  // Converts a value as ReadInteger does; false when it does not convert.
  static bool ToInteger(std::string_view text, int32_t* value);

 private:
  std::vector<std::string> lines_;  // trimmed, meaningful lines
  std::vector<std::string> names_;  // section names, in order
  // Lower-cased header line ("[name]") to the index of its first line.
  std::unordered_map<std::string, size_t> headers_;
};

}  // namespace qs
