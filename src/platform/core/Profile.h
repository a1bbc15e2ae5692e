// The private-profile (INI) calls over our own reader and writer.
//
// The file is UTF-8 (a byte-order mark is skipped when reading and never
// written), its lines end in LF when written and in LF or CR LF when read.
// Section and key names ignore ASCII case; the first of two equal sections
// or keys is the one read and written. A value is the bytes after the first
// "=" with the blanks (space, tab) around it dropped; quotes are kept.
// Lines that are neither a section header nor "name=value" (comments, blank
// lines) are kept as they are by writes, and skipped by section reads.
//
// Every write reads the file, changes it in memory and replaces it through a
// temporary file in the same folder and a rename, so that the file is always
// either the old one or the new one. A write never puts a line break into
// the file: a value, name or section holding CR or LF is refused (FALSE,
// ERROR_INVALID_PARAMETER) and the file is left alone.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/WinBase.h"

namespace qs {

// The value of `key` in `section`, or `default_value` when the key is absent
// (an empty value is copied as the empty string). With `section` null: the
// names of all sections; with `key` null: the names of the section's keys;
// each ended by a zero and the list by a second one. Copies at most
// `size` - 1 bytes (a list: `size` - 2, then the two zeros), never cutting a
// UTF-8 sequence in two, and returns the number copied without the final
// zero. A missing file reads as empty.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_value,
                               LPSTR buffer, DWORD size, LPCSTR file);
// Sets `key` in `section` to `value`: an existing key is replaced in place, a
// new key goes after the last line of its section, a new section at the end
// of the file (which is created when missing). A null `value` deletes the key
// (the section header stays); a null `key` deletes the whole section.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value,
                                LPCSTR file);
// The section's "name=value" lines in file order, each ended by a zero and
// the list by a second one; returns the length without the final zero. A
// section longer than the buffer is cut at `size` - 2 bytes.
DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size,
                                LPCSTR file);
// Replaces the section's lines by the "name=value" pieces of `data` (each
// ended by a zero, the list by a second one), in one replacement of the file.
// The section is created when missing; its comment lines go.
BOOL WritePrivateProfileSectionA(LPCSTR section, LPCSTR data, LPCSTR file);

// ---- the same without buffers (the settings class reads through these)

// The whole value of `key`, however long; nothing when the key is absent.
std::optional<std::string> ReadProfileString(const std::string& file,
                                             std::string_view section,
                                             std::string_view key);
// The whole section as "name=value" lines in file order, however long.
std::vector<std::string> ReadProfileSection(const std::string& file,
                                            std::string_view section);
// WritePrivateProfileSectionA with the lines as a list.
bool WriteProfileSection(const std::string& file, std::string_view section,
                         std::span<const std::string> lines);

}  // namespace qs
