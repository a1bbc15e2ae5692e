// The source side of XDND on its own connection, as a file manager would
// play it. Include it after the project headers (it brings in Xlib).
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qs {

// Plays a drag from a window of its own: the constructor creates that window and makes it the
// owner of XdndSelection, the sending methods post client messages to a target, and Receive waits
// for the replies. The dragged data travels separately, through selection requests that are
// answered only while Receive runs, so uri_list has to be filled before then. The connection must
// outlive the object, which keeps just the pointer.
class DragSource {
 public:
  explicit DragSource(Display* dpy) : dpy_(dpy) {
    window_ =
        XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(dpy, Intern("XdndSelection"), window_, CurrentTime);
    // Waits until the server has processed the ownership, so a target on another connection finds
    // the owner when the first message arrives.
    XSync(dpy, False);
  }

  Atom Intern(const char* name) { return XInternAtom(dpy_, name, False); }

  void Send(::Window target, const char* message, long l1, long l2, long l3,
            long l4) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = target;
    ev.xclient.message_type = Intern(message);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(window_);
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    XSendEvent(dpy_, target, False, NoEventMask, &ev);
    XFlush(dpy_);
  }
  void Enter(::Window target) {
    // The top byte is protocol version 5; bit 0 clear says the types are in the message itself.
    Send(target, "XdndEnter", 5L << 24,
         static_cast<long>(Intern("text/uri-list")), 0, 0);
  }
  // Offers more than three types: they are listed on the source window.
  void EnterWithTypeList(::Window target,
                         const std::vector<std::string>& types) {
    std::vector<long> atoms;
    for (const std::string& t : types)
      atoms.push_back(static_cast<long>(Intern(t.c_str())));
    XChangeProperty(dpy_, window_, Intern("XdndTypeList"), XA_ATOM, 32,
                    PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
    // Bit 0 set sends the target to the XdndTypeList property, which is why that is written first.
    Send(target, "XdndEnter", (5L << 24) | 1, 0, 0, 0);
  }
  void Position(::Window target, int x, int y) {
    // x takes the upper 16 bits and y the lower: (100, 50) becomes 6553650. A negative y would
    // overwrite x with its sign bits.
    Send(target, "XdndPosition", 0, (long(x) << 16) | y, CurrentTime,
         static_cast<long>(Intern("XdndActionCopy")));
  }

  // Takes the next message of the target; `serve` lets it run meanwhile.
  std::optional<XClientMessageEvent> Receive(
      const char* message, const std::function<void()>& serve) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      serve();
      XEvent ev;
      while (XPending(dpy_)) {
        XNextEvent(dpy_, &ev);
        // The target may ask for the data before it replies, so requests are served during the
        // wait; other events read on the way are dropped.
        if (ev.type == SelectionRequest) Answer(ev.xselectionrequest);
        if (ev.type == ClientMessage &&
            ev.xclient.message_type == Intern(message)) {
          return ev.xclient;
        }
      }
    }
    return std::nullopt;
  }

  std::string uri_list;
  int requests = 0;

 private:
  void Answer(const XSelectionRequestEvent& req) {
    ++requests;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = req.requestor;
    reply.xselection.selection = req.selection;
    reply.xselection.target = req.target;
    reply.xselection.time = req.time;
    // None means a refused conversion; it is replaced only for text/uri-list, after the data has
    // been written.
    reply.xselection.property = None;
    if (req.target == Intern("text/uri-list")) {
      XChangeProperty(dpy_, req.requestor, req.property, req.target, 8,
                      PropModeReplace,
                      reinterpret_cast<const unsigned char*>(uri_list.data()),
                      static_cast<int>(uri_list.size()));
      reply.xselection.property = req.property;
    }
    XSendEvent(dpy_, req.requestor, False, NoEventMask, &reply);
    XFlush(dpy_);
  }

  Display* dpy_;
  ::Window window_ = 0;
};

}  // namespace qs
