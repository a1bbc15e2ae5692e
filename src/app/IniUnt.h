// The program's settings file: a thin reader and writer of one INI file over
// the profile calls, with a whole-section buffer for the field histories.
// Every read and write goes straight to the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qs {

// The section holding the window and list settings.
inline constexpr std::string_view kSettingsSection = "Quillstack";

class TIniFilePlus {
 public:
  TIniFilePlus() = default;

  const std::string& FileName() const { return file_name_; }
  void SetFileName(std::string file_name) { file_name_ = std::move(file_name); }

  // "name=value" lines, filled by ReadSection and written by WriteSection.
  std::vector<std::string>& Values() { return values_; }
  const std::vector<std::string>& Values() const { return values_; }

  // The whole value (never cut at a buffer's end); `default_value` when the
  // key is absent or its value is empty.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view default_value) const;
  // A decimal integer in the range of int; `default_value` otherwise.
  int ReadInteger(std::string_view section, std::string_view key,
                  int default_value) const;
  // "1" is true, "0" false, anything else `default_value`.
  bool ReadBool(std::string_view section, std::string_view key,
                bool default_value) const;

  // A value holding CR or LF is not written (the file never gets a line
  // break it did not have); false then, or when the file cannot be written.
  bool WriteString(std::string_view section, std::string_view key,
                   std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view key, int value);
  bool WriteBool(std::string_view section, std::string_view key, bool value);
  bool DeleteKey(std::string_view section, std::string_view key);

  // Replaces Values by the section's "name=value" lines in file order,
  // however long the section is; returns their number.
  int ReadSection(std::string_view section);
  // Makes the section hold exactly the lines of Values, in their order (the
  // first line of a name wins when a name occurs twice, ignoring ASCII
  // case), in one replacement of the file. Lines without "=" or holding a
  // line break are left out.
  bool WriteSection(std::string_view section);

 private:
  std::string file_name_;
  std::vector<std::string> values_;
};

// Where the settings file of the program at `exe_path` lives: beside it as
// its name with ".ini" when that file is writable, or absent in a writable
// folder; otherwise under the same name in `config_home`/quillstack/
// ($XDG_CONFIG_HOME, else ~/.config, when `config_home` is empty), which is
// created with mode 0700.
std::string SettingsFilePath(const std::string& exe_path,
                             const std::string& config_home = {});

}  // namespace qs
