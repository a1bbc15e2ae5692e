// Data shared with other programs: the CLIPBOARD selection (text and HTML),
// files dropped through the XDND protocol, and window icons.
#include <X11/Xatom.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

#include "platform/backend/X11Internal.h"
#include "platform/core/CodePage.h"

namespace qs {

namespace {

// ISO 8859-1, what the STRING target carries; other characters become "?".
std::string ToLatin1(std::u16string_view text) {
  // One byte comes out for each character, so a lossy conversion keeps its length in characters:
  // U+00E9 becomes the byte 0xE9, while U+20AC becomes "?".
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // The bounds test comes before text[i + 1] is read, so a high surrogate at the very end is not
    // paired. It falls through to the push below and, being above 0xFF, still gives one "?".
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
        text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;  // one character, one "?"
    }
    out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
  }
  return out;
}

// The first 256 code points match the Latin-1 byte values, so widening each byte is the whole
// conversion. The loop variable has to be unsigned: as a signed char, 0xE9 would widen to 0xFFE9
// instead of 0x00E9.
std::u16string FromLatin1(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (unsigned char c : text) out.push_back(c);
  return out;
}

// Expects the bytes of a format 32 property as ReadProperty stores them, one long per atom, so the
// step is 8 bytes where long has 64 bits. A trailing piece shorter than a long is ignored. The
// memcpy avoids reading a long through a pointer that may not be aligned for it.
std::vector<Atom> AtomsOf(const std::string& value) {
  std::vector<Atom> atoms;
  for (size_t i = 0; i + sizeof(long) <= value.size(); i += sizeof(long)) {
    long atom = 0;
    std::memcpy(&atom, value.data() + i, sizeof atom);
    atoms.push_back(static_cast<Atom>(atom));
  }
  return atoms;
}

// Returns -1 for anything but a hex digit, which lets DecodeUriList test a digit before it uses
// the value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Collects the whole property, however many requests that takes. A failed request or an absent
// property gives nullopt, while a property that exists with no items gives an empty string.
// ReadSelection depends on that difference to find the end of a chunked transfer. type_out is left
// untouched when the property is absent.
std::optional<std::string> X11Display::Impl::ReadProperty(Window w,
                                                          Atom property,
                                                          Atom* type_out,
                                                          bool remove) {
  std::string value;
  long offset = 0;
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Offset and length both count 32-bit units, so one round asks for at most 4 MiB. The False
    // leaves the property in place while its parts are being read.
    if (XGetWindowProperty(dpy, w, property, offset, 1 << 20, False,
                           AnyPropertyType, &type, &format, &count, &after,
                           &data) != Success) {
      return std::nullopt;
    }
    if (type == None) {
      if (data) XFree(data);
      return std::nullopt;
    }
    if (type_out) *type_out = type;
    // Xlib hands 32-bit items back as longs.
    const size_t unit = format == 8    ? 1
                        : format == 16 ? sizeof(short)
                                       : sizeof(long);
    value.append(reinterpret_cast<const char*>(data), count * unit);
    XFree(data);
    if (after == 0) break;
    // The step is worked out from the size in the protocol, not from the size of the longs in
    // memory. A full round of 4194304 items in format 8 moves on by 4194304 * 1 / 4 = 1048576
    // units, and so does one of 1048576 items in format 32.
    offset += static_cast<long>(count * (format / 8) / 4);
  }
  // Deletion waits until the last part has been read. In a chunked transfer it is also the signal
  // that lets the owner write the next piece.
  if (remove) XDeleteProperty(dpy, w, property);
  return value;
}

// --- clipboard: owning

void X11Display::SetClipboardText(std::u16string text) {
  // The lambda keeps the text and returns a copy on each call, so any number of pastes can be
  // served from it.
  SetClipboardRenderer(
      [text = std::move(text)]() -> std::optional<std::u16string> {
        return text;
      });
}

void X11Display::SetClipboardRenderer(
    std::function<std::optional<std::u16string>()> render) {
  X11ClipboardOffer offer;
  // This has to be read before the std::move below empties render. A null render still claims the
  // clipboard, but with an offer that holds no text.
  offer.text = render != nullptr;
  if (render) {
    offer.render =
        [render = std::move(render)](bool html) -> std::optional<std::string> {
      // This wrapper knows only text, so a request for HTML gets nothing. Offers carry UTF-8,
      // hence the conversion at the end.
      if (html) return std::nullopt;
      std::optional<std::u16string> text = render();
      if (!text) return std::nullopt;
      return Utf16ToUtf8(*text);
    };
  }
  SetClipboardOffer(std::move(offer));
}

// Replaces any earlier offer, even when the claim then fails. Nothing is sent to other programs
// here: the data is rendered in HandleSelectionRequest when one of them asks.
bool X11Display::SetClipboardOffer(X11ClipboardOffer offer) {
  Impl& d = *impl_;
  d.clipboard_offer = std::move(offer);
  XSetSelectionOwner(d.dpy, d.atoms.clipboard, d.utility, d.last_time);
  // XSetSelectionOwner reports no failure, and the server ignores a claim whose time is older than
  // the last change of owner. Asking who owns the selection now is how the outcome is learned.
  d.owns_clipboard = XGetSelectionOwner(d.dpy, d.atoms.clipboard) == d.utility;
  if (!d.owns_clipboard) d.clipboard_offer = {};
  return d.owns_clipboard;
}

void X11Display::ReleaseClipboard() {
  Impl& d = *impl_;
  if (!d.owns_clipboard) return;
  XSetSelectionOwner(d.dpy, d.atoms.clipboard, None, d.last_time);
  XFlush(d.dpy);
  // With the flag down, HandleSelectionClear ignores a clear that arrives for this release, so
  // giving the clipboard up by choice is not reported as kClipboardLost.
  d.owns_clipboard = false;
  d.clipboard_offer = {};
}

bool X11Display::OwnsClipboard() const { return impl_->owns_clipboard; }

// Another program has taken the clipboard. The offer is dropped, along with whatever its renderer
// holds, and the owner of this display hears of it through the event queue.
void X11Display::Impl::HandleSelectionClear(const XSelectionClearEvent& ev) {
  if (ev.window != utility || ev.selection != atoms.clipboard ||
      !owns_clipboard) {
    return;
  }
  owns_clipboard = false;
  clipboard_offer = {};
  X11Event out;
  out.type = X11EventType::kClipboardLost;
  Push(std::move(out));
}

void X11Display::Impl::HandleSelectionRequest(
    const XSelectionRequestEvent& req) {
  XEvent reply{};
  XSelectionEvent& r = reply.xselection;
  r.type = SelectionNotify;
  r.requestor = req.requestor;
  r.selection = req.selection;
  r.target = req.target;
  r.time = req.time;
  // The reply starts out as a refusal, for None tells the requestor that it gets no data. Only a
  // branch that has really written the property changes this, so an unknown target, a failed
  // render or oversized data all end as a refusal.
  r.property = None;
  // Clients from before ICCCM name no property: the target stands for it.
  const Atom property = req.property != None ? req.property : req.target;
  const X11ClipboardOffer& offer = clipboard_offer;
  const bool text_target =
      req.target == atoms.utf8_string || req.target == atoms.text ||
      req.target == XA_STRING || req.target == atoms.text_plain_utf8;
  if (req.selection == atoms.clipboard && req.owner == utility &&
      owns_clipboard) {
    if (req.target == atoms.targets) {
      // The list is built from what the offer holds, so another program sees HTML or text only
      // when it can ask for it. Format 32 data must be passed to Xlib as longs, hence the vector
      // type.
      std::vector<long> targets = {static_cast<long>(atoms.targets)};
      if (offer.text) {
        for (Atom a : {atoms.utf8_string, static_cast<Atom>(XA_STRING),
                       atoms.text, atoms.text_plain_utf8}) {
          targets.push_back(static_cast<long>(a));
        }
      }
      if (offer.html) targets.push_back(static_cast<long>(atoms.text_html));
      XChangeProperty(dpy, req.requestor, property, XA_ATOM, 32,
                      PropModeReplace,
                      reinterpret_cast<const unsigned char*>(targets.data()),
                      static_cast<int>(targets.size()));
      r.property = property;
    } else if (offer.render &&
               ((text_target && offer.text) ||
                (req.target == atoms.text_html && offer.html))) {
      // The owner renders now, when asked.
      if (std::optional<std::string> data =
              offer.render(req.target == atoms.text_html)) {
        const bool latin1 = req.target == XA_STRING;
        // The renderer gives UTF-8 for every target. STRING alone needs another encoding and goes
        // through UTF-16 to Latin-1.
        const std::string bytes =
            latin1 ? ToLatin1(Utf8ToUtf16(*data)) : std::move(*data);
        // TEXT is answered as UTF8_STRING; the MIME targets as themselves.
        Atom type = atoms.utf8_string;
        if (latin1) type = XA_STRING;
        if (req.target == atoms.text_plain_utf8 ||
            req.target == atoms.text_html) {
          type = req.target;
        }
        // Both calls count in units of 4 bytes, and the extended one returns 0 when the server
        // lacks big requests. With a limit of 65535 units, the data must stay below 65535 * 4 -
        // 256 = 261884 bytes, which leaves room for the request header. Larger data is refused, as
        // r.property stays None.
        long limit = XExtendedMaxRequestSize(dpy);
        if (limit == 0) limit = XMaxRequestSize(dpy);
        if (static_cast<long>(bytes.size()) < limit * 4 - 256) {
          XChangeProperty(dpy, req.requestor, property, type, 8,
                          PropModeReplace,
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
          r.property = property;
        }
      }
    }
  }
  // Sent in every case, because the requestor waits for an answer even when it is a refusal. It
  // follows XChangeProperty so that the data is in place when the requestor looks.
  XSendEvent(dpy, req.requestor, False, NoEventMask, &reply);
  XFlush(dpy);
}

// --- clipboard: reading another program's

bool X11Display::Impl::WaitUtilityEvent(
    const std::function<bool(const XEvent&)>& pred, XEvent& out,
    std::chrono::steady_clock::time_point deadline) {
  // XCheckIfEvent takes a plain function and one pointer, so the lambda below cannot capture, and
  // what it needs travels in this struct.
  struct Context {
    const Impl* impl;
    const std::function<bool(const XEvent&)>* pred;
  } context{this, &pred};
  auto match = [](Display*, XEvent* e, XPointer arg) -> Bool {
    const auto* c = reinterpret_cast<const Context*>(arg);
    // Requests and clears for the utility window are picked out along with the wanted event, and
    // pred is never asked about these two types. Events that do not match stay in Xlib's queue, in
    // order, for the normal event loop.
    if (e->type == SelectionRequest || e->type == SelectionClear) {
      return e->xany.window == c->impl->utility;
    }
    return (*c->pred)(*e) ? True : False;
  };
  for (;;) {
    XEvent ev;
    while (
        XCheckIfEvent(dpy, &ev, match, reinterpret_cast<XPointer>(&context))) {
      // Someone may read our clipboard while we read theirs.
      if (ev.type == SelectionRequest) {
        HandleSelectionRequest(ev.xselectionrequest);
      } else if (ev.type == SelectionClear) {
        HandleSelectionClear(ev.xselectionclear);
      } else {
        out = ev;
        return true;
      }
    }
    // The clock is checked only after the queue has been drained, so an answer that has already
    // arrived is returned even if the deadline has just passed.
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    XFlush(dpy);
    pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
    // Rounding up matters: with 0.4 ms left, rounding down would give poll a timeout of 0 and the
    // loop would spin until the deadline. The result of poll is not needed, since the next round
    // looks at the queue and the clock again.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    poll(&fd, 1, static_cast<int>(left));
  }
}

std::optional<std::string> X11Display::Impl::ReadSelection(
    Atom selection, Atom target, std::chrono::steady_clock::time_point deadline,
    Atom* type_out) {
  // Removes what an earlier, abandoned transfer may have left, so that it cannot be taken for the
  // answer to this request.
  XDeleteProperty(dpy, utility, atoms.qs_selection);
  XConvertSelection(dpy, selection, target, atoms.qs_selection, utility,
                    last_time);
  XFlush(dpy);
  XEvent ev;
  const bool answered = WaitUtilityEvent(
      [&](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == utility &&
               e.xselection.selection == selection;
      },
      ev, deadline);
  // A property of None is the owner's refusal. Callers get the same nullopt for that and for a
  // timeout, and tell them apart by the clock if they need to.
  if (!answered || ev.xselection.property == None) return std::nullopt;
  Atom type = None;
  // Removing the property also starts a chunked transfer: when the type is INCR, the owner waits
  // for this deletion before it writes the first chunk.
  std::optional<std::string> value =
      ReadProperty(utility, atoms.qs_selection, &type, true);
  if (!value) return std::nullopt;
  if (type == atoms.incr) {
    // Large data comes in chunks: each time we delete the property the owner
    // writes the next one, and an empty one ends it.
    std::string whole;
    Atom chunk_type = None;
    for (;;) {
      const bool more = WaitUtilityEvent(
          [&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == utility &&
                   e.xproperty.atom == atoms.qs_selection &&
                   e.xproperty.state == PropertyNewValue;
          },
          ev, deadline);
      // The one deadline covers the whole transfer. If it passes midway, the chunks gathered so
      // far are thrown away rather than returned as a short text.
      if (!more) return std::nullopt;
      std::optional<std::string> chunk =
          ReadProperty(utility, atoms.qs_selection, &chunk_type, true);
      // The deletion may still sit in Xlib's buffer, and the owner writes nothing more until it
      // sees it.
      XFlush(dpy);
      // A notification can outlive its data. The one for the INCR property itself may still be
      // queued though that property is already deleted, and a chunk may have been read on the
      // strength of an earlier event. Finding nothing therefore means waiting on; only a property
      // that exists and is empty ends the loop.
      if (!chunk) continue;
      if (chunk->empty()) break;
      whole += *chunk;
    }
    // INCR was only the type of the announcement. The real type comes with the chunks, and callers
    // choose their decoding by it.
    type = chunk_type;
    value = std::move(whole);
  }
  if (type_out) *type_out = type;
  return value;
}

std::optional<std::u16string> X11Display::ClipboardText(
    std::chrono::milliseconds timeout) {
  Impl& d = *impl_;
  // Our own data is rendered directly, with no round trip through the server and no use of the
  // timeout.
  if (d.owns_clipboard) {
    if (!d.clipboard_offer.text || !d.clipboard_offer.render) {
      return std::nullopt;
    }
    std::optional<std::string> text = d.clipboard_offer.render(false);
    if (!text) return std::nullopt;
    return Utf8ToUtf16(*text);
  }
  if (XGetSelectionOwner(d.dpy, d.atoms.clipboard) == None) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Atom type = None;
  if (auto utf8 = d.ReadSelection(d.atoms.clipboard, d.atoms.utf8_string,
                                  deadline, &type)) {
    // The type that came back decides the decoding, not the one requested, since an owner may
    // answer with the other encoding. The fallback below does the same in reverse.
    if (type == XA_STRING) return FromLatin1(*utf8);
    return Utf8ToUtf16(*utf8);
  }
  // Both attempts share one deadline. A quick refusal of UTF8_STRING leaves time to try STRING,
  // while a timeout does not.
  if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
  if (auto latin1 =
          d.ReadSelection(d.atoms.clipboard, XA_STRING, deadline, &type)) {
    if (type == d.atoms.utf8_string) return Utf8ToUtf16(*latin1);
    return FromLatin1(*latin1);
  }
  return std::nullopt;
}

X11Display::ClipboardTargets X11Display::ClipboardOffered(
    std::chrono::milliseconds timeout) {
  Impl& d = *impl_;
  ClipboardTargets offered;
  if (d.owns_clipboard) {
    offered.text = d.clipboard_offer.text;
    offered.html = d.clipboard_offer.html;
    return offered;
  }
  if (XGetSelectionOwner(d.dpy, d.atoms.clipboard) == None) return offered;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto targets =
      d.ReadSelection(d.atoms.clipboard, d.atoms.targets, deadline, nullptr);
  // An owner that refuses or does not answer in time is reported as offering neither text nor
  // HTML.
  if (!targets) return offered;
  for (Atom a : AtomsOf(*targets)) {
    if (a == d.atoms.utf8_string || a == XA_STRING || a == d.atoms.text ||
        a == d.atoms.text_plain_utf8) {
      offered.text = true;
    }
    if (a == d.atoms.text_html) offered.html = true;
  }
  return offered;
}

// This may block for up to the timeout when another program owns the clipboard, since that program
// has to be asked.
bool X11Display::ClipboardHasText(std::chrono::milliseconds timeout) {
  return ClipboardOffered(timeout).text;
}

std::optional<std::string> X11Display::ClipboardHtml(
    std::chrono::milliseconds timeout) {
  Impl& d = *impl_;
  if (d.owns_clipboard) {
    if (!d.clipboard_offer.html || !d.clipboard_offer.render) {
      return std::nullopt;
    }
    return d.clipboard_offer.render(true);
  }
  if (XGetSelectionOwner(d.dpy, d.atoms.clipboard) == None) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::optional<std::string> html =
      d.ReadSelection(d.atoms.clipboard, d.atoms.text_html, deadline, nullptr);
  if (!html) return std::nullopt;
  // Some programs send HTML as UTF-16 behind a byte order mark.
  const auto* b = reinterpret_cast<const unsigned char*>(html->data());
  // FF FE marks little endian and FE FF big endian. The bytes FF FE 3C 00 give 0x3C | (0x00 << 8)
  // = U+003C, "<". The loop starts behind the mark and leaves out an odd last byte. HTML without a
  // mark is returned as it came.
  if (html->size() >= 2 &&
      ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
    const bool little = b[0] == 0xFF;
    std::u16string wide;
    for (size_t i = 2; i + 1 < html->size(); i += 2) {
      wide.push_back(little ? static_cast<char16_t>(b[i] | (b[i + 1] << 8))
                            : static_cast<char16_t>((b[i] << 8) | b[i + 1]));
    }
    return Utf16ToUtf8(wide);
  }
  return html;
}

// --- window icons

void X11Display::SetIcons(X11WindowId window,
                          std::span<const X11IconImage> icons) {
  Impl& d = *impl_;
  if (!d.Find(window)) return;
  // An empty list removes the property, so the window no longer names any icon of its own.
  if (icons.empty()) {
    XDeleteProperty(d.dpy, window, d.atoms.net_wm_icon);
    return;
  }
  // Width, height, then the pixels, each a CARDINAL (a long to Xlib).
  std::vector<long> data;
  for (const X11IconImage& icon : icons) {
    // An icon without a positive size or with too few pixels is left out, because readers find the
    // next icon by counting width * height items. Spare pixels are not copied. A 2 by 2 icon adds
    // 2 + 4 = 6 items.
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.pixels.size() < static_cast<size_t>(icon.width) *
                                 static_cast<size_t>(icon.height)) {
      continue;
    }
    data.push_back(icon.width);
    data.push_back(icon.height);
    for (size_t i = 0; i < static_cast<size_t>(icon.width * icon.height); ++i) {
      data.push_back(static_cast<long>(icon.pixels[i]));
    }
  }
  XChangeProperty(d.dpy, window, d.atoms.net_wm_icon, XA_CARDINAL, 32,
                  PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()),
                  static_cast<int>(data.size()));
}

// --- dropped files (XDND, version 5)

void X11Display::Impl::HandleClientMessage(const XClientMessageEvent& ev) {
  X11WindowData* data = Find(ev.window);
  if (!data) return;
  if (ev.message_type == atoms.wm_protocols) {
    // Closing is only reported here; the window stays until whoever handles kClose acts on it.
    if (static_cast<Atom>(ev.data.l[0]) == atoms.wm_delete_window) {
      X11Event out;
      out.type = X11EventType::kClose;
      out.window = ev.window;
      Push(std::move(out));
    }
    return;
  }
  if (ev.message_type == atoms.xdnd_enter) {
    // A new drag starts from a blank state, so nothing accepted in an earlier one carries over.
    drop = {};
    drop.source = static_cast<Window>(ev.data.l[0]);
    drop.target = ev.window;
    // The top byte holds the protocol version and bit 0 the long list flag: 0x05000001 means
    // version 5 with the types listed on the source window.
    drop.version = static_cast<int>((ev.data.l[1] >> 24) & 0xFF);
    std::vector<Atom> types;
    if (ev.data.l[1] & 1) {
      // More than three types: the source lists them on its window.
      if (auto list =
              ReadProperty(drop.source, atoms.xdnd_type_list, nullptr, false)) {
        types = AtomsOf(*list);
      }
    } else {
      // Unused slots hold None, which never equals the uri_list atom, so they need no test.
      for (int i = 2; i <= 4; ++i)
        types.push_back(static_cast<Atom>(ev.data.l[i]));
    }
    for (Atom t : types) drop.has_uri_list |= t == atoms.uri_list;
    return;
  }
  if (ev.message_type == atoms.xdnd_position) {
    // Only the drag announced by the last enter message counts. Positions from another source or
    // for another window get no reply.
    if (drop.target != ev.window ||
        static_cast<Window>(ev.data.l[0]) != drop.source) {
      return;
    }
    // Root coordinates, x in the high half and y in the low half. The 16-bit casts keep the sign:
    // 0x0064FFF6 is x = 100, y = -10.
    const auto packed = static_cast<unsigned long>(ev.data.l[2]);
    drop.pt = {static_cast<std::int16_t>((packed >> 16) & 0xFFFF),
               static_cast<std::int16_t>(packed & 0xFFFF)};
    if (drop.version >= 1 && ev.data.l[3]) {
      last_time = static_cast<Time>(ev.data.l[3]);
    }
    // Decided anew at each position, so the last answer before the drop is the one that counts.
    // OnDropQuery is asked only when the drag carries files and the window takes them; without a
    // callback the drop is accepted.
    drop.accepted =
        drop.has_uri_list && data->accept_files &&
        (!owner->OnDropQuery || owner->OnDropQuery(ev.window, drop.pt));
    // Bit 1: send every position, not only those outside a rectangle.
    SendClientMessage(
        drop.source, drop.source, atoms.xdnd_status,
        {static_cast<long>(ev.window), (drop.accepted ? 1 : 0) | 2, 0, 0,
         drop.accepted ? static_cast<long>(atoms.xdnd_action_copy) : None});
    return;
  }
  if (ev.message_type == atoms.xdnd_leave) {
    if (static_cast<Window>(ev.data.l[0]) == drop.source) drop = {};
    return;
  }
  if (ev.message_type == atoms.xdnd_drop) {
    if (drop.target != ev.window ||
        static_cast<Window>(ev.data.l[0]) != drop.source) {
      return;
    }
    if (!drop.accepted) {
      // The source waits for this message even when the drop is refused. It must go out before
      // drop is cleared, as it takes its addressee from there.
      SendDndFinished(false);
      drop = {};
      return;
    }
    // The file list arrives later in a SelectionNotify, so drop has to keep source, target and
    // point until HandleDropData has finished.
    drop.converting = true;
    const Time time =
        drop.version >= 1 ? static_cast<Time>(ev.data.l[2]) : CurrentTime;
    XConvertSelection(dpy, atoms.xdnd_selection, atoms.uri_list,
                      atoms.xdnd_selection, ev.window, time);
    XFlush(dpy);
  }
}

void X11Display::Impl::HandleDropData(const XSelectionEvent& ev) {
  // Without a conversion under way, or for another window, the notification does not belong to
  // this drop.
  if (!drop.converting || ev.requestor != drop.target) return;
  std::vector<std::string> files;
  if (ev.property != None) {
    if (auto list = ReadProperty(drop.target, ev.property, nullptr, true)) {
      files = DecodeUriList(*list);
    }
  }
  const bool success = !files.empty();
  // The list has been read by now, so the source may let go of its data. A refused conversion or a
  // list with no usable path is reported as a failure and pushes no event.
  SendDndFinished(success);
  if (success) {
    X11Event out;
    out.type = X11EventType::kDropFiles;
    out.window = drop.target;
    out.pt = drop.pt;
    out.files = std::move(files);
    Push(std::move(out));
  }
  drop = {};
}

// Needs drop.source and drop.target still set, so callers clear drop afterwards. On failure the
// action is None.
void X11Display::Impl::SendDndFinished(bool success) {
  SendClientMessage(
      drop.source, drop.source, atoms.xdnd_finished,
      {static_cast<long>(drop.target), success ? 1 : 0,
       success ? static_cast<long>(atoms.xdnd_action_copy) : None, 0, 0});
}

std::vector<std::string> DecodeUriList(std::string_view uri_list) {
  char host[256] = {};
  // The last byte is kept out of the call and stays zero, so host is terminated even if a long
  // name is cut.
  gethostname(host, sizeof host - 1);
  std::vector<std::string> paths;
  while (!uri_list.empty()) {
    const size_t end = uri_list.find('\n');
    std::string_view line = uri_list.substr(0, end);
    uri_list = end == std::string_view::npos ? std::string_view()
                                             : uri_list.substr(end + 1);
    // Lines in this format end in CR LF. The split is made at LF, so the CR is removed here and
    // lists with a bare LF work too.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.size() < 5 ||
        !(line.substr(0, 5) == "file:" || line.substr(0, 5) == "FILE:")) {
      continue;
    }
    line.remove_prefix(5);
    if (line.substr(0, 2) == "//") {
      line.remove_prefix(2);
      const size_t slash = line.find('/');
      if (slash == std::string_view::npos) continue;
      const std::string_view authority = line.substr(0, slash);
      if (!authority.empty() && authority != "localhost" && authority != host) {
        continue;  // a file on another machine
      }
      line.remove_prefix(slash);
    }
    if (line.empty() || line.front() != '/') continue;
    std::string path;
    bool valid = true;
    for (size_t i = 0; i < line.size(); ++i) {
      // A "%" without two hex digits behind it is copied as it stands, also at the end of the
      // line. "%2F" gives 2 * 16 + 15 = 47, the character "/". The decoded bytes are kept as they
      // are, with no check of their encoding.
      if (line[i] == '%' && i + 2 < line.size() && HexValue(line[i + 1]) >= 0 &&
          HexValue(line[i + 2]) >= 0) {
        const char c = static_cast<char>(HexValue(line[i + 1]) * 16 +
                                         HexValue(line[i + 2]));
        if (c == '\0') valid = false;  // no path holds a NUL
        path.push_back(c);
        i += 2;
      } else {
        path.push_back(line[i]);
      }
    }
    if (valid) paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace qs
