/*
 * Keeps one clipboard state per process as a list of format entries with global memory handles,
 * and passes text and HTML between it and the display backend. A program opens the clipboard,
 * empties it or sets data, then closes it; closing hands the backend callbacks that produce the
 * data later, when another program asks. Reads take one of two paths: the program's own entries,
 * rendered or converted on demand, or another program's data, fetched once per opening and cached
 * as entries. The `ours` flag picks the path, and messages sent to the owner window can re-enter
 * these calls.
 */
#include "platform/user/Clipboard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/GlobalMem.h"
#include "platform/user/PlatformInternal.h"

namespace qs {

using namespace user_internal;

// Owns the handles in `entries` and frees them when they are removed, cleared or destroyed with
// the state. Reads hand the same handles to callers, so those handles last only as long as their
// entries.
struct ClipboardState {
  ~ClipboardState() { Clear(); }

  struct Entry {
    UINT format = 0;
    HGLOBAL data = nullptr;  // null: not rendered yet (or not renderable)
    bool delayed = false;    // set with a null handle, not rendered yet
    bool converted = false;  // made from another text format
  };

  // The pointer leads into the `entries` vector. Adding or removing an entry can invalidate it, so
  // callers look the format up again after anything that may change the list.
  Entry* Find(UINT format) {
    for (Entry& e : entries) {
      if (e.format == format) return &e;
    }
    return nullptr;
  }
  void Remove(UINT format) {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const Entry& e) { return e.format == format; });
    if (it == entries.end()) return;
    if (it->data) GlobalFree(it->data);
    entries.erase(it);
  }
  // Frees the entries only. Callers that turn to another program's data must clear `fetched` as
  // well, or the old text would be converted again.
  void Clear() {
    for (Entry& e : entries) {
      if (e.data) GlobalFree(e.data);
    }
    entries.clear();
  }

  // Registered names as first spelt (guarded by `names_mu`: registering
  // happens on any thread).
  std::mutex names_mu;
  std::map<UINT, std::u16string> names;

  // Open: by which window (may be null) on which thread.
  bool open = false;
  // Null is a valid opener, so `open` and not this field tells whether the clipboard is open.
  HWND open_window = nullptr;
  std::thread::id open_thread;
  bool changed = false;  // emptied or given data since it was opened

  // The program owns the clipboard: `entries` are its data, `owner` the
  // window that emptied it last. Otherwise `entries` cache what another
  // program's data became when asked for, for as long as it owns it.
  bool ours = false;
  HWND owner = nullptr;
  // The order counts: enumeration follows it, and new formats go to the end.
  std::vector<Entry> entries;
  // The data of another program that have been fetched (or found missing).
  std::map<ClipboardKind, std::optional<std::string>> fetched;
  // A WM_RENDERFORMAT is being handled: its owner may set data unopened.
  int rendering = 0;
};

namespace {

// Creates the state on first use. The lock covers only the creation, not what the caller then does
// with the reference. A shared pointer holds the state so that the backend's callbacks can keep a
// weak one.
ClipboardState& State() {
  WindowSystem& p = P();
  std::lock_guard lock(p.mu);
  if (!p.clipboard) p.clipboard = std::make_shared<ClipboardState>();
  return *p.clipboard;
}

bool OnUiThread() {
  return P().desktop()->queue->std_id == std::this_thread::get_id();
}

// Being open is not enough: the calling thread must be the one that opened it. The calls that need
// an open clipboard fail otherwise.
bool OpenHere(const ClipboardState& c) {
  return c.open && c.open_thread == std::this_thread::get_id();
}

// ---- global memory

HGLOBAL MakeGlobal(const void* bytes, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!h) return nullptr;
  // An empty block has nothing to copy, so it is returned without being locked.
  if (size) {
    void* p = GlobalLock(h);
    if (!p) {
      GlobalFree(h);
      return nullptr;
    }
    std::memcpy(p, bytes, size);
    GlobalUnlock(h);
  }
  return h;
}

// Copies the whole block, so the handle is unlocked again before the bytes are used. A null handle
// and a failed lock both give an empty string. The size is that of the block, which is why the
// text readers below cut at the NUL.
std::string BytesOf(HGLOBAL h) {
  std::string out;
  if (!h) return out;
  const size_t size = GlobalSize(h);
  const void* p = GlobalLock(h);
  if (!p) return out;
  out.assign(static_cast<const char*>(p), size);
  GlobalUnlock(h);
  return out;
}

// Text of a CF_TEXT handle (to its NUL) and of a CF_UNICODETEXT one.
std::string AnsiText(HGLOBAL h) {
  std::string bytes = BytesOf(h);
  // Without a NUL, `find` gives npos, the largest size, and the minimum keeps all the bytes.
  bytes.resize(std::min(bytes.size(), bytes.find('\0')));
  return bytes;
}

std::u16string WideText(HGLOBAL h) {
  const std::string bytes = BytesOf(h);
  // Whole UTF-16 units only: a block of 7 bytes gives 3 units, and the odd last byte is dropped.
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  text.resize(std::min(text.size(), text.find(u'\0')));
  return text;
}

HGLOBAL AnsiHandle(std::string_view text) {
  // A view need not end in a NUL; the copy does, so one byte more than its size can be read from
  // it.
  std::string z(text);
  return MakeGlobal(z.c_str(), z.size() + 1);
}

HGLOBAL WideHandle(std::u16string_view text) {
  std::u16string z(text);
  return MakeGlobal(z.c_str(), (z.size() + 1) * sizeof(char16_t));
}

// Registering the same name again gives the same number. The call locks `names_mu`, so it must not
// be made with that lock held.
UINT HtmlFormat() { return RegisterClipboardFormatW(u"HTML Format"); }

// ---- the program's own data

// The owner renders a format set with a null handle.
void Render(ClipboardState& c, UINT format) {
  ClipboardState::Entry* e = c.Find(format);
  if (!e || !e->delayed) return;
  // With no living owner the entry stays delayed and its handle null, so a reader gets null.
  if (!IsWindow(c.owner)) return;
  // The count lets SetClipboardData accept the answer while the clipboard is closed. It is a count
  // and not a flag because a handler may ask for another delayed format before it returns.
  ++c.rendering;
  SendMessageW(c.owner, WM_RENDERFORMAT, format, 0);
  --c.rendering;
}

// The handle of an own format, rendered or converted when needed.
HGLOBAL OwnData(ClipboardState& c, UINT format) {
  if (ClipboardState::Entry* e = c.Find(format)) {
    if (e->delayed) Render(c, format);
    // The owner's handler may have changed `entries`, so the old pointer cannot be used. The data
    // are still null if the owner rendered nothing.
    e = c.Find(format);
    return e ? e->data : nullptr;
  }
  if (format != CF_TEXT && format != CF_UNICODETEXT) return nullptr;
  const UINT other = format == CF_TEXT ? CF_UNICODETEXT : CF_TEXT;
  if (!c.Find(other)) return nullptr;
  // This goes one level deep at most: the other format was just found, so the inner call returns
  // from its first branch.
  HGLOBAL source = OwnData(c, other);
  if (!source) return nullptr;
  HGLOBAL made = format == CF_TEXT ? AnsiHandle(Utf16ToUtf8(WideText(source)))
                                   : WideHandle(Utf8ToUtf16(AnsiText(source)));
  // Kept so that the next request gets the same handle. The last flag marks it as converted, and
  // SetClipboardData drops it when its source text is replaced.
  if (made) c.entries.push_back({format, made, false, true});
  return made;
}

// The formats the program's data offer, converted ones last.
std::vector<UINT> OwnFormats(ClipboardState& c) {
  // The order stays the same when a conversion takes place between two enumeration calls. With
  // CF_TEXT and then HTML set, the list is CF_TEXT, HTML, CF_UNICODETEXT, both before the wide
  // text is made and after it has become an entry.
  std::vector<UINT> formats;
  for (const ClipboardState::Entry& e : c.entries) {
    if (!e.converted) formats.push_back(e.format);
  }
  const bool ansi = c.Find(CF_TEXT) != nullptr;
  const bool wide = c.Find(CF_UNICODETEXT) != nullptr;
  if (wide && !ansi) formats.push_back(CF_TEXT);
  if (ansi && !wide) formats.push_back(CF_UNICODETEXT);
  for (const ClipboardState::Entry& e : c.entries) {
    if (e.converted) formats.push_back(e.format);
  }
  return formats;
}

// ---- another program's data

std::vector<UINT> ForeignFormats() {
  std::vector<UINT> formats;
  // The backend is asked from the user-interface thread only; on other threads the list is empty.
  if (!OnUiThread()) return formats;
  for (ClipboardKind kind : P().backend().ClipboardKinds()) {
    if (kind == ClipboardKind::kText) {
      formats.push_back(CF_UNICODETEXT);
      formats.push_back(CF_TEXT);
    } else {
      formats.push_back(HtmlFormat());
    }
  }
  return formats;
}

HGLOBAL ForeignData(ClipboardState& c, UINT format) {
  // An earlier request in this opening already made the handle.
  if (ClipboardState::Entry* e = c.Find(format)) return e->data;
  const bool text = format == CF_TEXT || format == CF_UNICODETEXT;
  if ((!text && format != HtmlFormat()) || !OnUiThread()) return nullptr;
  const ClipboardKind kind = text ? ClipboardKind::kText : ClipboardKind::kHtml;
  // A kind the backend did not have is stored as an empty optional, so it too is asked for only
  // once. Both text formats share the one fetched string.
  auto fetched = c.fetched.find(kind);
  if (fetched == c.fetched.end()) {
    fetched = c.fetched.emplace(kind, P().backend().ClipboardData(kind)).first;
  }
  if (!fetched->second) return nullptr;
  const std::string& data = *fetched->second;
  HGLOBAL made = format == CF_TEXT ? AnsiHandle(data)
                 : format == CF_UNICODETEXT
                     ? WideHandle(Utf8ToUtf16(data))
                     : AnsiHandle(HtmlToClipboardFormat(data));
  if (made) c.entries.push_back({format, made, false, true});
  return made;
}

// Another program took the clipboard: the program's data go.
void LoseClipboard(ClipboardState& c) {
  // The owner is copied first and told last. By the time its handler runs, the state no longer
  // counts as the program's own and the handles are freed.
  const HWND owner = c.owner;
  const bool ours = c.ours;
  c.ours = false;
  c.owner = nullptr;
  c.Clear();
  c.fetched.clear();
  if (ours && IsWindow(owner)) SendMessageW(owner, WM_DESTROYCLIPBOARD, 0, 0);
}

// Tells the backend what the program's clipboard offers other programs.
void Publish(ClipboardState& c) {
  if (!OnUiThread()) return;
  std::vector<ClipboardKind> kinds;
  // A delayed format counts as offered: its entry exists although its data do not yet.
  if (c.Find(CF_UNICODETEXT) || c.Find(CF_TEXT)) {
    kinds.push_back(ClipboardKind::kText);
  }
  if (c.Find(HtmlFormat())) kinds.push_back(ClipboardKind::kHtml);
  // The callbacks may be called after the state is gone, so they hold a weak pointer and then
  // answer with nothing.
  std::weak_ptr<ClipboardState> weak = P().clipboard;
  auto render = [weak](ClipboardKind kind) -> std::optional<std::string> {
    std::shared_ptr<ClipboardState> c = weak.lock();
    if (!c || !c->ours) return std::nullopt;
    if (kind == ClipboardKind::kText) {
      // Asking for the wide format covers both cases, since OwnData makes it from CF_TEXT when
      // only that was set. A delayed format is rendered here, with the clipboard usually closed.
      HGLOBAL h = OwnData(*c, CF_UNICODETEXT);
      if (!h) return std::nullopt;
      return Utf16ToUtf8(WideText(h));
    }
    HGLOBAL h = OwnData(*c, HtmlFormat());
    if (!h) return std::nullopt;
    return HtmlFromClipboardFormat(AnsiText(h));
  };
  auto lost = [weak] {
    if (std::shared_ptr<ClipboardState> c = weak.lock()) LoseClipboard(*c);
  };
  P().backend().TakeClipboard(std::move(kinds), std::move(render),
                              std::move(lost));
}

// The number a header line "key:number" holds.
std::optional<long> HeaderNumber(std::string_view header,
                                 std::string_view key) {
  size_t at = 0;
  while (at < header.size()) {
    const size_t end = header.find_first_of("\r\n", at);
    // On the last line `end` can be npos; the length is then too large and `substr` stops at the
    // end of the header.
    std::string_view line = header.substr(at, end - at);
    at = end == std::string_view::npos ? header.size() : end + 1;
    // The length test comes first so that the character after the key can be read. The colon must
    // follow at once, so a longer key with the same beginning does not match.
    if (line.size() > key.size() && line.substr(0, key.size()) == key &&
        line[key.size()] == ':') {
      std::string_view digits = line.substr(key.size() + 1);
      bool negative = !digits.empty() && digits[0] == '-';
      if (negative) digits.remove_prefix(1);
      // The sign is not counted among the ten digits. "StartHTML:-1" gives -1, which the caller
      // rejects as a range and so turns to the fragment.
      if (digits.empty() || digits.size() > 10) return std::nullopt;
      long value = 0;
      for (char ch : digits) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + (ch - '0');
      }
      return negative ? -value : value;
    }
  }
  return std::nullopt;
}

// Folds ASCII letters only, so bytes of multi-byte UTF-8 characters must match exactly. `from`
// must be a real position: with npos the sum in the loop would wrap to a small number.
size_t FindNoCase(std::string_view text, std::string_view what,
                  size_t from = 0) {
  auto lower = [](char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
  };
  if (what.size() > text.size()) return std::string_view::npos;
  for (size_t i = from; i + what.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < what.size() && lower(text[i + k]) == lower(what[k])) ++k;
    if (k == what.size()) return i;
  }
  return std::string_view::npos;
}

}  // namespace

// ---------------------------------------------------------------- calls

BOOL OpenClipboard(HWND owner) {
  if (owner && !IsWindow(owner)) return FALSE;
  ClipboardState& c = State();
  // The same window on the same thread may open it again, and `changed` is kept then. Openings are
  // not counted: one CloseClipboard ends them all.
  if (c.open &&
      (c.open_window != owner || c.open_thread != std::this_thread::get_id())) {
    return FALSE;
  }
  if (!c.open) {
    c.changed = false;
    // Another program's data may have changed since they were last fetched
    // (nothing tells a program that does not own the clipboard): they are
    // fetched again, and the handles of the last opening go.
    if (!c.ours) {
      c.Clear();
      c.fetched.clear();
    }
  }
  c.open = true;
  c.open_window = owner;
  c.open_thread = std::this_thread::get_id();
  return TRUE;
}

BOOL CloseClipboard() {
  ClipboardState& c = State();
  if (!OpenHere(c)) return FALSE;
  c.open = false;
  c.open_window = nullptr;
  // Closing after mere reading publishes nothing, so it does not take the clipboard from another
  // program.
  if (c.changed && c.ours) Publish(c);
  c.changed = false;
  return TRUE;
}

BOOL EmptyClipboard() {
  ClipboardState& c = State();
  if (!OpenHere(c)) return FALSE;
  const HWND previous = c.ours ? c.owner : nullptr;
  // Sent before the data are freed, so the old owner's handler still finds its entries in place.
  if (IsWindow(previous)) SendMessageW(previous, WM_DESTROYCLIPBOARD, 0, 0);
  c.Clear();
  c.fetched.clear();
  c.ours = true;
  // Null when no window was named at opening. Formats set with a null handle cannot be rendered
  // then.
  c.owner = c.open_window;
  c.changed = true;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  if (format == 0) return nullptr;
  ClipboardState& c = State();
  // Outside an opening, data are accepted only during a render message and only for a format that
  // still waits for them.
  const bool rendering =
      c.rendering > 0 && c.ours && c.Find(format) && c.Find(format)->delayed;
  if (!OpenHere(c) && !rendering) return nullptr;
  if (!c.ours) {
    // Data set over another program's take the clipboard as a whole.
    c.Clear();
    c.fetched.clear();
    c.ours = true;
    c.owner = c.open_window;
  }
  // A text set anew replaces what was made from the other text format.
  if (format == CF_TEXT || format == CF_UNICODETEXT) {
    const UINT other = format == CF_TEXT ? CF_UNICODETEXT : CF_TEXT;
    if (ClipboardState::Entry* e = c.Find(other); e && e->converted) {
      c.Remove(other);
    }
  }
  // Replaced data keep their place in the order of formats.
  const ClipboardState::Entry entry{format, data, data == nullptr, false};
  if (ClipboardState::Entry* e = c.Find(format)) {
    // Setting the handle that is already stored must not free it, as the entry goes on using it.
    if (e->data && e->data != data) GlobalFree(e->data);
    *e = entry;
  } else {
    c.entries.push_back(entry);
  }
  // Rendering fills a format that was already set, so it alone gives no reason to publish again.
  if (!rendering) c.changed = true;
  return data;
}

// For a delayed format this sends a message to the owner and waits, so window code may run inside
// the call.
HANDLE GetClipboardData(UINT format) {
  ClipboardState& c = State();
  if (!OpenHere(c)) return nullptr;
  return c.ours ? OwnData(c, format) : ForeignData(c, format);
}

// Needs no opening. Delayed and convertible formats count as present, and nothing is rendered to
// find out.
BOOL IsClipboardFormatAvailable(UINT format) {
  ClipboardState& c = State();
  const std::vector<UINT> formats = c.ours ? OwnFormats(c) : ForeignFormats();
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

UINT EnumClipboardFormats(UINT format) {
  ClipboardState& c = State();
  if (!OpenHere(c)) return 0;
  const std::vector<UINT> formats = c.ours ? OwnFormats(c) : ForeignFormats();
  if (format == 0) return formats.empty() ? 0 : formats.front();
  auto it = std::find(formats.begin(), formats.end(), format);
  // A format that is not in the list ends the enumeration just as the last one does.
  if (it == formats.end() || it + 1 == formats.end()) return 0;
  return *(it + 1);
}

int CountClipboardFormats() {
  ClipboardState& c = State();
  return static_cast<int>(c.ours ? OwnFormats(c).size()
                                 : ForeignFormats().size());
}

HWND GetClipboardOwner() {
  ClipboardState& c = State();
  return c.ours && IsWindow(c.owner) ? c.owner : nullptr;
}

// Null means either that the clipboard is closed or that it was opened without a window.
HWND GetOpenClipboardWindow() {
  ClipboardState& c = State();
  return c.open ? c.open_window : nullptr;
}

UINT RegisterClipboardFormatW(LPCWSTR name) {
  const UINT format = RegisterWindowMessageW(name);
  if (format == 0) return 0;
  ClipboardState& c = State();
  std::lock_guard lock(c.names_mu);
  // `emplace` leaves an existing name alone, which keeps the first spelling.
  c.names.emplace(format, name);
  return format;
}

UINT RegisterClipboardFormatA(LPCSTR name) {
  if (!name) return 0;
  const std::u16string wide = Utf8ToUtf16(name);
  return RegisterClipboardFormatW(wide.c_str());
}

int GetClipboardFormatNameW(UINT format, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::u16string name;
  {
    ClipboardState& c = State();
    std::lock_guard lock(c.names_mu);
    auto it = c.names.find(format);
    if (it == c.names.end()) return 0;
    name = it->second;
  }
  // One place is kept for the NUL: "HTML Format" with a size of 5 gives "HTML" and returns 4.
  const size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  std::copy_n(name.data(), n, buffer);
  buffer[n] = u'\0';
  return static_cast<int>(n);
}

int GetClipboardFormatNameA(UINT format, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Holds 255 units and the NUL, so a longer name is cut here before it is converted.
  WCHAR wide[256];
  if (GetClipboardFormatNameW(format, wide, 256) == 0) return 0;
  std::string name = Utf16ToUtf8(wide);
  // Cut on a character boundary.
  size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  // A two-byte character with a size of 2 starts at n = 1, where a continuation byte stands, and
  // so ends at n = 0. A name that fits whole is not shortened.
  while (n > 0 && n < name.size() &&
         (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) {
    --n;
  }
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

void ClipboardWindowDestroying(HWND hwnd) {
  WindowSystem& p = P();
  // Reads the pointer directly instead of through State(), which would create a clipboard just
  // because a window goes.
  if (!p.clipboard) return;
  ClipboardState& c = *p.clipboard;
  if (!c.ours || c.owner != hwnd) return;
  const bool owes =
      std::any_of(c.entries.begin(), c.entries.end(),
                  [](const ClipboardState::Entry& e) { return e.delayed; });
  if (owes) SendMessageW(hwnd, WM_RENDERALLFORMATS, 0, 0);
  // Checked again because the handler may have given the clipboard another owner. `ours` stays
  // set, so data already rendered remain available without a window.
  if (p.clipboard && c.owner == hwnd) c.owner = nullptr;
}

// ---------------------------------------------------------------- HTML

std::string HtmlFromClipboardFormat(std::string_view data) {
  data = data.substr(0, data.find('\0'));
  // The header ends where the document starts (its first "<").
  const std::string_view header = data.substr(0, data.find('<'));
  auto range = [&](std::string_view from,
                   std::string_view to) -> std::optional<std::string> {
    const std::optional<long> start = HeaderNumber(header, from);
    const std::optional<long> end = HeaderNumber(header, to);
    // The numbers are byte offsets from the start of the data, header included. Equal numbers are
    // valid and give an empty document.
    if (!start || !end || *start < 0 || *end < *start ||
        static_cast<size_t>(*end) > data.size()) {
      return std::nullopt;
    }
    return std::string(data.substr(static_cast<size_t>(*start),
                                   static_cast<size_t>(*end - *start)));
  };
  if (auto whole = range("StartHTML", "EndHTML")) return *whole;
  if (auto fragment = range("StartFragment", "EndFragment")) return *fragment;
  // Neither pair of numbers was usable, so everything from the first "<" on is taken.
  return std::string(data.substr(header.size()));
}

std::string HtmlToClipboardFormat(std::string_view html) {
  static constexpr std::string_view kStart = "<!--StartFragment-->";
  static constexpr std::string_view kEnd = "<!--EndFragment-->";
  std::string document;
  size_t fragment_start = 0;
  size_t fragment_end = 0;
  const size_t marked = FindNoCase(html, kStart);
  // The end mark is sought only after a start mark was found, since FindNoCase cannot start from
  // npos.
  const size_t marked_end = marked == std::string_view::npos
                                ? marked
                                : FindNoCase(html, kEnd, marked);
  const size_t body = FindNoCase(html, "<body");
  // The tag may carry attributes, so its end is the next ">" after "<body".
  const size_t body_open =
      body == std::string_view::npos ? body : html.find('>', body);
  const size_t body_close = FindNoCase(html, "</body");
  // Marks already present are kept as they are, since a second pair would make the fragment
  // ambiguous.
  if (marked_end != std::string_view::npos) {
    document = html;
    fragment_start = marked + kStart.size();
    fragment_end = marked_end;
  } else if (body_open != std::string_view::npos &&
             body_close != std::string_view::npos && body_close > body_open) {
    // For "<html><body>Hi</body></html>" the tag ends at 11, so 12 bytes are copied. With the
    // 20-byte mark the fragment starts at 32, and after "Hi" it ends at 34.
    document.append(html.substr(0, body_open + 1));
    document.append(kStart);
    fragment_start = document.size();
    document.append(html.substr(body_open + 1, body_close - body_open - 1));
    fragment_end = document.size();
    document.append(kEnd);
    document.append(html.substr(body_close));
  } else {
    document = "<html><body>\r\n";
    document.append(kStart);
    fragment_start = document.size();
    document.append(html);
    fragment_end = document.size();
    document.append(kEnd);
    document.append("\r\n</body></html>");
  }
  // Fixed-width numbers keep the header's length known before they are.
  constexpr size_t kHeader = 105;
  // The 105 bytes are the header's lines with ten digits per number, plus one here for the NUL. A
  // change to the header's text must change kHeader too, as every offset is built on it: the
  // fragment at 32 above is written as 137.
  char header[kHeader + 1];
  std::snprintf(header, sizeof header,
                "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\n"
                "StartFragment:%010zu\r\nEndFragment:%010zu\r\n",
                kHeader, kHeader + document.size(), kHeader + fragment_start,
                kHeader + fragment_end);
  return std::string(header, kHeader) + document;
}

}  // namespace qs
