/*
 * Parses INI text once into trimmed lines, section names and an index of headers, and then answers
 * lookups from these. Each load clears all three before filling them. ReadString jumps to the
 * section's header through the index and scans on to the next header; ReadInteger converts the
 * text that ReadString returns.
 */
#include "skin/SkinIni.h"

#include "platform/framework/Exceptions.h"
#include "platform/framework/Streams.h"
#include "platform/framework/Strings.h"

namespace qs {

namespace {

// Trims characters up to the blank from both ends, as the framework's
// Trim does.
std::string_view Trim(std::string_view s) {
  // The casts keep bytes from 0x80 up, as in UTF-8 text, from counting as negative and being cut
  // off. The result points into s and must not outlive it.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool IsHeader(std::string_view line) {
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

}  // namespace

void TQuickIni::LoadFromStream(TStream& stream) {
  int64_t left = stream.Size() - stream.Position();
  std::string text(size_t(std::max<int64_t>(left, 0)), '\0');
  // A short read cuts the buffer down to the bytes that arrived.
  text.resize(size_t(stream.Read(text.data(), int64_t(text.size()))));
  LoadFromText(text);
}

void TQuickIni::LoadFromText(std::string_view text) {
  lines_.clear();
  names_.clear();
  headers_.clear();
  size_t i = 0;
  while (i < text.size()) {
    size_t stop = text.find_first_of("\r\n", i);
    if (stop == text.npos) stop = text.size();
    std::string_view line = Trim(text.substr(i, stop - i));
    i = stop;
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
    if (line.empty() || line.front() == ';') continue;
    if (IsHeader(line)) {
      // The index is that of the header line itself, which is added below.
      headers_.emplace(Lower(line), lines_.size());  // the first one stays
      names_.emplace_back(Trim(line.substr(1, line.size() - 2)));
    }
    lines_.emplace_back(line);
  }
}

void TQuickIni::ReadSections(TStrings* strings) const {
  Assert(strings != nullptr, "The parameter Strings is unassigned!");
  strings->BeginUpdate();
  strings->Clear();
  // A repeated section is listed again, though ReadString looks only in the first one.
  for (const std::string& name : names_) strings->Add(name);
  strings->EndUpdate();
}

std::string TQuickIni::ReadString(std::string_view section,
                                  std::string_view key,
                                  std::string_view default_value) const {
  std::string header = "[" + Lower(section) + "]";
  auto found = headers_.find(header);
  if (found == headers_.end()) return std::string(default_value);
  std::string wanted = Lower(key);
  for (size_t k = found->second + 1; k < lines_.size(); ++k) {
    std::string_view line = lines_[k];
    if (IsHeader(line)) break;
    size_t eq = line.find('=');
    std::string_view name =
        eq == line.npos ? std::string_view() : Trim(line.substr(0, eq));
    // Lower keeps the length, so comparing sizes first spares a copy for names that cannot match.
    if (name.size() != wanted.size() || Lower(name) != wanted) continue;
    std::string_view value =
        eq == line.npos ? std::string_view() : Trim(line.substr(eq + 1));
    // The first matching key ends the search even if its value is empty: "Size=" before "Size=5"
    // gives the default.
    return std::string(value.empty() ? default_value : value);
  }
  return std::string(default_value);
}

bool TQuickIni::ToInteger(std::string_view text, int32_t* value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  bool hex = false;
  if (text.size() >= 2 && text[0] == '0' &&
      (text[1] == 'x' || text[1] == 'X')) {
    hex = true;
    text.remove_prefix(2);
  } else if (!text.empty() && text[0] == '$') {
    hex = true;
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * (hex ? 16 : 10) + uint64_t(d);
    // Checked at each digit, so v cannot overflow its 64 bits however long the text is.
    if (v > 0xFFFFFFFFull) return false;
  }
  // Hexadecimal takes all 32 bits; decimal must fit the signed range.
  int64_t result;
  if (hex) {
    // The bits are taken as a signed number: $FFFFFFFF becomes -1.
    result = int64_t(int32_t(uint32_t(v)));
  } else {
    // The magnitude 2147483648 fits only with a minus sign; 64 bits let it be negated below.
    if (v > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
    result = int64_t(v);
  }
  *value = int32_t(negative ? -result : result);
  return true;
}

int32_t TQuickIni::ReadInteger(std::string_view section, std::string_view key,
                               int32_t default_value) const {
  // Left unset on failure, and read only when ToInteger returns true.
  int32_t value;
  return ToInteger(ReadString(section, key, ""), &value) ? value
                                                         : default_value;
}

}  // namespace qs
