/*
 * Wraps the system clipboard in a counted open and close, so calls can nest, and passes text as
 * global memory blocks. The first write after the outermost open empties the clipboard, and later
 * writes before the matching close add to it.
 */
#include "platform/framework/Clipboard.h"

#include <cstring>

#include "platform/core/GlobalMem.h"
#include "platform/user/Clipboard.h"

namespace qs {

void TClipboard::Open() {
  if (open_count_ == 0) {
    if (!OpenClipboard(nullptr))
      throw EClipboardException("Cannot open clipboard");
    emptied_ = false;
  }
  // Counted only after success, so a failed open needs no Close.
  ++open_count_;
}

void TClipboard::Close() {
  // A Close without an Open is ignored, which keeps the count from going negative.
  if (open_count_ == 0) return;
  if (--open_count_ == 0) {
    CloseClipboard();
    emptied_ = false;
  }
}

void TClipboard::Clear() {
  Open();
  EmptyClipboard();
  emptied_ = true;
  Close();
}

void TClipboard::Adding() {
  if (!emptied_) {
    EmptyClipboard();
    emptied_ = true;
  }
}

bool TClipboard::HasFormat(UINT format) const {
  return IsClipboardFormatAvailable(format) != FALSE;
}

std::string TClipboard::AsText() {
  Open();
  std::string text;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    const size_t size = GlobalSize(data);
    if (const auto* bytes = static_cast<const char*>(GlobalLock(data))) {
      // The text ends at its NUL, or at the block's end when it has none.
      text.assign(bytes, strnlen(bytes, size));
      GlobalUnlock(data);
    }
  }
  Close();
  return text;
}

void TClipboard::SetAsText(std::string_view text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (!block) throw EOutOfMemory("Out of memory");
  auto* bytes = static_cast<char*>(GlobalLock(block));
  std::memcpy(bytes, text.data(), text.size());
  bytes[text.size()] = '\0';
  GlobalUnlock(block);
  try {
    Open();
  } catch (...) {
    // The block still belongs to this method when opening fails.
    GlobalFree(block);
    throw;
  }
  Adding();
  const bool taken = SetClipboardData(CF_TEXT, block) != nullptr;
  // The system owns the block once it is accepted, so it is freed only on refusal.
  if (!taken) GlobalFree(block);
  Close();
  if (!taken) throw EClipboardException("Cannot set clipboard data");
}

TClipboard& Clipboard() {
  static TClipboard clipboard;
  return clipboard;
}

}  // namespace qs
