// TClipboard: the framework's view of the clipboard, over the window
// system's clipboard calls. `Clipboard()` is the one object of the process;
// it holds no window, so it outlives any Platform and works on whichever is
// current.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/WinTypes.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/Persistent.h"

namespace qs {

// Raised when the clipboard cannot be opened (another window holds it open)
// or its data cannot be set.
class EClipboardException : public Exception {
 public:
  using Exception::Exception;
};

class TClipboard : public TPersistent {
  QS_CLASS(TClipboard, TPersistent)
 public:
  TClipboard() = default;

  // Opens the clipboard for several calls in a row; Open and Close nest.
  void Open();
  void Close();
  // Empties the clipboard and makes it ours.
  void Clear();

  // Whether data of `format` can be had (text formats are made from each
  // other, so CF_TEXT is there whenever any text is).
  bool HasFormat(UINT format) const;

  // The clipboard's text (CF_TEXT: UTF-8); empty when it holds none.
  std::string AsText();
  // Replaces the clipboard's contents with `text` as CF_TEXT.
  void SetAsText(std::string_view text);

 private:
  void Adding();  // opens when not open, empties once per opening
  int open_count_ = 0;
  bool emptied_ = false;
};

// The process's clipboard object.
TClipboard& Clipboard();

}  // namespace qs
