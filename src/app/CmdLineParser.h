// A small command-line parser: the program declares its parameters as
// objects, the parser reads one command-line text and returns the parameters
// found (each a copy of its declaration carrying the given value), with the
// absent ones at their defaults. Options are "-x[value]", "-x=value",
// "--name[=value]" and "/name[:value]" ("=" and ":" both separate a value);
// other words are unnamed parameters. Every error is an ECommandLineParser.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/Exceptions.h"

namespace qs {

class ECommandLineParser : public Exception {
 public:
  using Exception::Exception;
};

class TParameter {
 public:
  TParameter(std::string name, std::string description, bool required = false,
             std::string default_value = {});
  virtual ~TParameter() = default;

  const std::string& Name() const { return name_; }
  const std::string& Description() const { return description_; }
  bool Required() const { return required_; }
  bool Specified() const { return specified_; }
  virtual void SetSpecified(bool v) { specified_ = v; }
  const std::string& Value() const { return value_; }
  // Checks the value, stores it and marks the parameter specified; the same
  // for values from the command line and from program code.
  void SetValue(std::string value);
  // The value as a Boolean ("True", "Yes", "1", "-1", the empty text ... /
  // "False", "No", "0" ..., ignoring ASCII case); ECommandLineParser for
  // anything else.
  virtual bool AsBoolean() const;
  // A new parameter of the same class with the same fields.
  virtual std::unique_ptr<TParameter> Copy() const;

  // Runs the value check on `value` (ECommandLineParser when it fails).
  virtual void CheckValue(const std::string& value) const;
  // Stores the default: the check, then the value, without Specified.
  void SetDefault();

 protected:
  std::string name_;
  std::string description_;
  bool required_ = false;
  bool specified_ = false;
  std::string value_;
};

// A value taken unchanged: bare words and names given when nothing is
// declared.
class TStringParameter : public TParameter {
 public:
  using TParameter::TParameter;
  std::unique_ptr<TParameter> Copy() const override;
};

// A file name, with an optional check of the file.
class TFileParameter : public TParameter {
 public:
  enum TExistence : uint8_t {
    kAny = 0,           // no check
    kMustExist = 1,     // "File does not exist: %s"
    kMustNotExist = 2,  // "File already exists: %s"
    kDeleted = 3,       // an existing file is deleted
  };
  TFileParameter(std::string name, std::string description,
                 bool required = false, std::string default_value = {},
                 TExistence existence = kAny, bool writable = false);
  TExistence ExistenceMode() const { return existence_; }
  bool Writable() const { return writable_; }
  void CheckValue(const std::string& value) const override;
  std::unique_ptr<TParameter> Copy() const override;

 private:
  TExistence existence_ = kAny;
  bool writable_ = false;
};

// An owning list of parameters, found by exact name.
class TParameters {
 public:
  int Count() const { return int(items_.size()); }
  TParameter& operator[](int index) { return *items_.at(size_t(index)); }
  // -1 when absent.
  int IndexOf(std::string_view name) const;
  TParameter* Find(std::string_view name);
  // "Duplicate parameter name: %s" for a named parameter already present
  // (unnamed ones may repeat).
  TParameter& Add(std::unique_ptr<TParameter> parameter);
  // Copies of `parameters`; "Parameter names cannot be blank. (Parameter
  // #%d)" for a blank name.
  void AddCopies(std::span<const TParameter* const> parameters);

 private:
  std::vector<std::unique_ptr<TParameter>> items_;
};

class TParamParser {
 public:
  virtual ~TParamParser() = default;
  // Parses `command_line` against `declared` (which may be empty); the
  // caller owns the result.
  std::unique_ptr<TParameters> Parse(std::string_view command_line,
                                     TParameters& declared);

  // The help texts. The header is a template whose {Key} fields name
  // version-block keys; Linux programs carry no version block, so the
  // fields stay as written.
  virtual void HelpHeader();
  virtual void HelpBody();
  // "Use /?, -h or --help to get more information." for the help switches
  // whose names are not declared.
  virtual std::string HelpSwitchHint() const;

  void SetHeaderTemplate(std::string text) {
    header_template_ = std::move(text);
  }

 protected:
  TParameters* declared_ = nullptr;

 private:
  void FinishName(const std::string& name, bool slash);
  std::string ReadWord();
  void AddUnnamed(std::string value);

  std::string_view line_;
  size_t pos_ = 0;
  TParameters* result_ = nullptr;
  TParameter* current_ = nullptr;
  std::string header_template_;
};

// The program's parser: no help texts.
class TMyParamParser : public TParamParser {
 public:
  void HelpHeader() override {}
  void HelpBody() override {}
};

// Parses `command_line` with a parser of class P over copies of `declared`.
template <class P = TMyParamParser>
std::unique_ptr<TParameters> ParseCommandLine(
    std::string_view command_line,
    std::span<const TParameter* const> declared) {
  TParameters list;
  list.AddCopies(declared);
  P parser;
  return parser.Parse(command_line, list);
}

}  // namespace qs
