/*
 * Reads one command-line text character by character with a small state machine and builds a list
 * of parameters from it. When a name is complete it is matched against the declarations, and a
 * copy of the match joins the result and becomes the target of the value that may follow. After
 * the walk, absent declarations are added with their checked defaults, and required ones that were
 * not given raise an error. The parser's position, target and list pointers are members shared by
 * the helper methods, so those helpers work only while a parse is running.
 */
#include "app/CmdLineParser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/framework/SysUtils.h"

namespace qs {
namespace {

// A byte 26 within the text ends the line too, which is why ReadWord tests for it besides the
// length.
constexpr char kEnd = 26;  // stands for the end of the line

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsValueSeparator(char c) { return c == '=' || c == ':'; }

// Consulted only after the declared names, so a program may declare "h" or "help" for its own use.
bool IsHelpName(std::string_view name) {
  return SameText(name, "h") || SameText(name, "help") || name == "?";
}

[[noreturn]] void Fail(std::string message) {
  throw ECommandLineParser(std::move(message));
}

}  // namespace

// ------------------------------------------------------------ parameters

TParameter::TParameter(std::string name, std::string description, bool required,
                       std::string default_value)
    : name_(std::move(name)),
      description_(std::move(description)),
      required_(required),
      value_(std::move(default_value)) {}

void TParameter::CheckValue(const std::string&) const {}

// The check comes first: when it throws, the old value and the Specified flag stay as they were.
void TParameter::SetValue(std::string value) {
  CheckValue(value);
  value_ = std::move(value);
  SetSpecified(true);
}

// The constructor has already put the default into value_, so only the check remains.
void TParameter::SetDefault() { CheckValue(value_); }

// The empty text counts as true so that a bare switch such as "-x" reads as on. An absent
// parameter with an empty default reads true as well; Specified() tells the two apart.
bool TParameter::AsBoolean() const {
  static constexpr std::string_view kTrue[] = {
      "True", "T", "+", "Yes", "Y", "On", "Enable", "Enabled", "1", "-1", ""};
  static constexpr std::string_view kFalse[] = {
      "False", "F", "-", "No", "N", "Off", "Disable", "Disabled", "0"};
  for (std::string_view w : kTrue)
    if (SameText(value_, w)) return true;
  if (SameText(value_, FormatSettings().true_bool_str)) return true;
  for (std::string_view w : kFalse)
    if (SameText(value_, w)) return false;
  if (SameText(value_, FormatSettings().false_bool_str)) return false;
  Fail(Format("\"%s\" is not a valid value for the \"%s\" parameter",
              {value_, name_}));
}

// Each subclass needs its own Copy: this one would build a plain TParameter and lose the
// subclass's CheckValue.
std::unique_ptr<TParameter> TParameter::Copy() const {
  return std::make_unique<TParameter>(*this);
}

std::unique_ptr<TParameter> TStringParameter::Copy() const {
  return std::make_unique<TStringParameter>(*this);
}

TFileParameter::TFileParameter(std::string name, std::string description,
                               bool required, std::string default_value,
                               TExistence existence, bool writable)
    : TParameter(std::move(name), std::move(description), required,
                 std::move(default_value)),
      existence_(existence),
      writable_(writable) {}

// More than a test: with kDeleted it removes the file. SetDefault runs it too, so a default file
// name gets the same treatment when the option is absent.
void TFileParameter::CheckValue(const std::string& value) const {
  struct stat st;
  // `st` is filled only when stat succeeds, so later uses of it must be guarded by `exists`. An
  // empty name counts as a missing file.
  bool exists = !value.empty() && stat(value.c_str(), &st) == 0;
  switch (existence_) {
    case kAny:
      break;
    case kMustExist:
      if (!exists) Fail(Format("File does not exist: %s", {value}));
      break;
    case kMustNotExist:
      if (exists) Fail(Format("File already exists: %s", {value}));
      break;
    case kDeleted:
      if (exists) {
        if (S_ISDIR(st.st_mode) || unlink(value.c_str()) != 0)
          Fail(Format("Unable to delete file: %s", {value}));
        // Skips the write test below, whose `st` still describes the file just removed.
        exists = false;
      }
      break;
  }
  // Read-only means the owner may not write.
  if (writable_ && exists && !(st.st_mode & S_IWUSR))
    Fail(Format("Cannot write to file: %s", {value}));
}

std::unique_ptr<TParameter> TFileParameter::Copy() const {
  return std::make_unique<TFileParameter>(*this);
}

int TParameters::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->Name() == name) return int(i);
  return -1;
}

TParameter* TParameters::Find(std::string_view name) {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : items_[size_t(i)].get();
}

TParameter& TParameters::Add(std::unique_ptr<TParameter> parameter) {
  // FinishName adds a copy for each option it meets, so this is also what rejects an option given
  // twice, as in "-a1 -a2".
  if (!parameter->Name().empty() && IndexOf(parameter->Name()) >= 0)
    Fail(Format("Duplicate parameter name: %s", {parameter->Name()}));
  items_.push_back(std::move(parameter));
  // The objects live on the heap, so this reference stays valid while the list grows; the parser's
  // current_ relies on that.
  return *items_.back();
}

void TParameters::AddCopies(std::span<const TParameter* const> parameters) {
  for (size_t i = 0; i < parameters.size(); ++i) {
    // The number in the message counts from 0. Parameters copied before the failing one stay in
    // the list.
    if (Trim(parameters[i]->Name()).empty())
      Fail(
          Format("Parameter names cannot be blank. (Parameter #%d)", {int(i)}));
    Add(parameters[i]->Copy());
  }
}

// ------------------------------------------------------------ the parser

void TParamParser::AddUnnamed(std::string value) {
  // The empty name exempts it from the duplicate test, so bare words may repeat and keep their
  // order.
  auto p = std::make_unique<TStringParameter>("", "");
  p->SetValue(std::move(value));
  result_->Add(std::move(p));
}

// A quoted word runs to its closing quote (a doubled quote stands for one);
// any other word to the next blank.
std::string TParamParser::ReadWord() {
  std::string word;
  // Only a quote at the very start opens a quoted word; in ab"c the quote is an ordinary
  // character.
  const char quote = pos_ < line_.size() ? line_[pos_] : kEnd;
  if (quote == '"' || quote == '\'') {
    ++pos_;
    for (;;) {
      if (pos_ >= line_.size() || line_[pos_] == kEnd) {
        Fail(quote == '"' ? "Unexpected end of line in double-quoted string"
                          : "Unexpected end of line in single-quoted string");
      }
      const char c = line_[pos_++];
      if (c != quote) {
        word += c;
      } else if (pos_ < line_.size() && line_[pos_] == quote) {
        word += quote;
        ++pos_;
      } else {
        // The word ends at the closing quote even if no blank follows, so "a"b at the top level
        // gives two unnamed values, a and b.
        return word;
      }
    }
  }
  while (pos_ < line_.size() && line_[pos_] != kEnd && !IsBlank(line_[pos_]))
    word += line_[pos_++];
  return word;
}

// Resolves a name in a fixed order: any name when nothing is declared, an exact declared name, the
// joined slash form, a help name, else an error. It leaves current_ pointing at the parameter that
// may take a value, or null when a following value is to be dropped.
void TParamParser::FinishName(const std::string& name, bool slash) {
  current_ = nullptr;
  if (declared_->Count() == 0) {
    auto p = std::make_unique<TStringParameter>(name, "");
    p->SetSpecified(true);
    current_ = &result_->Add(std::move(p));
    return;
  }
  if (TParameter* d = declared_->Find(name)) {
    // The copy keeps the declared default until a value arrives, so "-x" alone is specified with
    // its default value.
    auto copy = d->Copy();
    copy->SetSpecified(true);
    current_ = &result_->Add(std::move(copy));
    return;
  }
  // "/Xvalue": a declared one-letter name with the rest as its value.
  if (slash && name.size() > 1) {
    // With "o" declared, "/ofile" becomes o with the value "file". An exact match was tried first,
    // so a declared "ofile" wins.
    if (TParameter* d = declared_->Find(name.substr(0, 1))) {
      auto copy = d->Copy();
      copy->SetValue(name.substr(1));
      current_ = &result_->Add(std::move(copy));
      // The value is already set, so nothing later may write to this parameter.
      current_ = nullptr;
      return;
    }
  }
  if (IsHelpName(name)) {
    // Parsing goes on after the help text, so missing required parameters still raise their error.
    HelpHeader();
    return;
  }
  Fail(Format("\"%s\" is not a valid parameter name", {name}));
}

// `command_line` is only viewed, not copied, and must outlive the call. The result lists what was
// given in command-line order, then the absent declarations in declared order.
std::unique_ptr<TParameters> TParamParser::Parse(std::string_view command_line,
                                                 TParameters& declared) {
  auto result = std::make_unique<TParameters>();
  declared_ = &declared;
  result_ = result.get();
  current_ = nullptr;
  line_ = command_line;
  pos_ = 0;
  // Clears flags that an earlier parse or the program may have left on the declarations.
  for (int i = 0; i < declared.Count(); ++i) declared[i].SetSpecified(false);

  // The end is never consumed, so every state sees it.
  auto at = [&]() -> char { return pos_ < line_.size() ? line_[pos_] : kEnd; };
  // A single dash takes a one-character name, so "-abc" is a with the value "bc", while "--abc" is
  // the name abc. kValue means a value must start at the current character.
  enum { kStart, kDash, kShort, kLong, kSlash, kValue, kDone } state = kStart;
  std::string name;
  while (state != kDone) {
    const char c = at();
    const bool end = c == kEnd;
    const bool blank = end || IsBlank(c);
    switch (state) {
      case kStart:
        // Must come before the blank test, since `blank` is also true at the end and would push
        // the position past it.
        if (end) {
          state = kDone;
        } else if (c == '-') {
          ++pos_;
          state = kDash;
        } else if (c == '/') {
          // A bare word starting with a slash is read as an option, so an absolute path must be
          // quoted or joined to an option, as in "-o/tmp/x".
          ++pos_;
          name.clear();
          state = kSlash;
        } else if (blank) {
          ++pos_;
        } else {
          AddUnnamed(ReadWord());
        }
        break;
      case kDash:
        if (c == '-') {
          ++pos_;
          name.clear();
          state = kLong;
        } else if (blank) {
          AddUnnamed("-");
          state = kStart;
        } else {
          ++pos_;
          name.assign(1, c);
          state = kShort;
        }
        break;
      case kShort:
        if (IsValueSeparator(c)) {
          ++pos_;
          FinishName(name, false);
          state = kValue;
        } else if (blank) {
          // The blank is left for kStart, which either skips it or sees the end.
          FinishName(name, false);
          state = kStart;
        } else {
          // The character is not consumed, as it already belongs to the value: "-n5" gives n the
          // value "5".
          FinishName(name, false);
          state = kValue;
        }
        break;
      case kLong:
        if (blank) {
          if (name.empty()) {
            AddUnnamed("--");
          } else {
            FinishName(name, false);
          }
          state = kStart;
        } else if (IsValueSeparator(c)) {
          ++pos_;
          FinishName(name, false);
          state = kValue;
        } else {
          ++pos_;
          name += c;
        }
        break;
      case kSlash:
        if (blank) {
          FinishName(name, true);
          state = kStart;
        } else if (IsValueSeparator(c)) {
          ++pos_;
          // Passes false because the value follows the separator; the rest of the name must not be
          // taken as a value too.
          FinishName(name, false);
          state = kValue;
        } else {
          ++pos_;
          name += c;
        }
        break;
      case kValue:
        if (blank) {
          // A value must touch its option, so "-x=" and "-x= 5" both fail. An empty value is
          // written as a pair of quotes.
          Fail(Format("Unspecified value for option \"%s\"",
                      {current_ ? current_->Name() : name}));
        } else {
          // Read even when current_ is null, so that the word is consumed and not taken for an
          // unnamed value.
          std::string word = ReadWord();
          if (current_) current_->SetValue(std::move(word));
          state = kStart;
        }
        break;
      case kDone:
        break;
    }
  }

  for (int i = 0; i < declared.Count(); ++i) {
    if (result->IndexOf(declared[i].Name()) >= 0) continue;
    // Checked only when the option is absent, so a bad default does no harm if a value was given.
    declared[i].SetDefault();
    result->Add(declared[i].Copy());
  }
  for (int i = 0; i < result->Count(); ++i) {
    TParameter& p = (*result)[i];
    // Having a default does not satisfy a required parameter; it must appear on the command line.
    if (p.Required() && !p.Specified())
      Fail(Format("The \"%s\" parameter is required", {p.Name()}));
  }
  // From here HelpBody prints nothing and HelpSwitchHint treats all its switches as undeclared,
  // since both look at declared_.
  declared_ = nullptr;
  result_ = nullptr;
  current_ = nullptr;
  return result;
}

void TParamParser::HelpHeader() {
  if (!header_template_.empty())
    std::fwrite(header_template_.data(), 1, header_template_.size(), stdout);
}

void TParamParser::HelpBody() {
  if (!declared_) return;
  for (int i = 0; i < declared_->Count(); ++i) {
    const TParameter& p = (*declared_)[i];
    // The prefix is 5 characters and the name is padded to 14; with two blanks the description
    // starts at column 21. A longer name pushes it to the right.
    std::string line = "    -" + p.Name();
    while (line.size() < 5 + 14) line += ' ';
    line += "  ";
    // Word-wrapped at blanks to 80 columns, continuation lines indented.
    size_t column = line.size();
    for (const std::string& word : [&] {
           std::vector<std::string> words;
           std::string w;
           // The added blank flushes the last word.
           for (char ch : p.Description() + " ") {
             if (ch == ' ') {
               if (!w.empty()) words.push_back(w);
               w.clear();
             } else {
               w += ch;
             }
           }
           return words;
         }()) {
      // The extra 1 is the blank after the word: at column 75 a five-letter word makes 81 and
      // wraps. The test against 21 keeps the first word beside a name of up to 14 characters,
      // however long the word is.
      if (column + word.size() + 1 > 80 && column > 21) {
        line += "\n" + std::string(16, ' ');
        column = 16;
      }
      line += word + " ";
      column += word.size() + 1;
    }
    std::printf("%s\n", TrimRight(line).c_str());
  }
}

std::string TParamParser::HelpSwitchHint() const {
  static constexpr std::pair<std::string_view, std::string_view> kSwitches[] = {
      {"/", "?"}, {"-", "h"}, {"--", "help"}};
  std::vector<std::string> open;
  for (auto [prefix, name] : kSwitches) {
    // A declared switch belongs to the program, so it is no longer offered as a way to the help.
    if (declared_ && declared_->IndexOf(name) >= 0) continue;
    open.push_back(std::string(prefix) + std::string(name));
  }
  if (open.empty()) return {};
  std::string joined = open[0];
  // Only the last item is joined with "or": two open switches give "-h or --help".
  for (size_t i = 1; i < open.size(); ++i)
    joined += (i + 1 == open.size() ? " or " : ", ") + open[i];
  return Format("Use %s to get more information.", {joined});
}

}  // namespace qs
