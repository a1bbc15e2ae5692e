// TPersistent: objects that copy themselves with Assign and store extra
// data with DefineProperties.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/framework/Object.h"

namespace qs {

class TStream;
class TReader;
class TWriter;

// What DefineProperties is handed: the reader or writer of a component's
// stored properties.
class TFiler {
 public:
  virtual ~TFiler() = default;
  // A property stored through the filer's own value calls.
  virtual void DefineProperty(std::string_view name,
                              std::function<void(TReader&)> read,
                              std::function<void(TWriter&)> write,
                              bool has_data) = 0;
  // A property stored as a block of bytes: `read` gets a stream over exactly
  // the stored bytes, `write` fills a stream with them.
  virtual void DefineBinaryProperty(std::string_view name,
                                    std::function<void(TStream&)> read,
                                    std::function<void(TStream&)> write,
                                    bool has_data) = 0;
};

class TPersistent : public TObject {
  QS_CLASS(TPersistent, TObject)

 public:
  // Copies `source` into this object. A class that knows the source's class
  // overrides Assign; otherwise the source is asked to copy itself here
  // (AssignTo), and when neither knows the other EConvertError is raised
  // ("Cannot assign a TFont to a TStrings"; "nil" for a null source).
  virtual void Assign(TPersistent* source);

  // The object that owns this one for naming purposes (a collection for its
  // items, a control for its font), or null.
  virtual TPersistent* GetOwner() { return nullptr; }
  virtual std::string GetNamePath();
  virtual void DefineProperties(TFiler&) {}

 protected:
  virtual void AssignTo(TPersistent* dest);
  [[noreturn]] void AssignError(TPersistent* source);
};

}  // namespace qs
