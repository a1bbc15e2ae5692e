// The clipboard with a real other program (xclip) and file drops from an
// XDND source played by a second connection.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "X11Fixture.h"
#include "Xclip.h"
#include "XdndSource.h"
#include "platform/core/CodePage.h"

namespace qs {
namespace {

using std::chrono::milliseconds;

// Tests the display's clipboard against xclip and its file drops against a second connection
// acting as the drag source. The display answers other clients only while it is being served, so
// every wait for the other side runs Serve() in short steps, which stores events in seen_ for
// Next() to find later. When the peer holds the clipboard first, its loss of ownership tells the
// test that xclip has taken over and can be asked for its data. The last test needs no server and
// checks the decoding of dropped file lists by itself.
class X11ClipboardTest : public X11Fixture {
 protected:
  // Runs xclip with `args` on our server, feeding `input`, and returns what
  // it prints; our display keeps serving requests meanwhile.
  std::string Xclip(std::vector<std::string> args, const std::string& input) {
    // An xclip that pastes waits for an answer from our display, and we wait for xclip. Without
    // serving in between, neither would get on.
    return RunXclip(server_->Name(), std::move(args), input,
                    [this] { Serve(milliseconds(5)); });
  }

  // The peer holds the clipboard so that it hears when xclip takes it.
  void PeerOwnsClipboard() {
    // The window is never shown; it exists because a selection has to be owned by a window.
    peer_window_ = XCreateSimpleWindow(peer_, DefaultRootWindow(peer_), 0, 0, 1,
                                       1, 0, 0, 0);
    XSetSelectionOwner(peer_, XInternAtom(peer_, "CLIPBOARD", False),
                       peer_window_, CurrentTime);
    // Ownership must be settled before xclip starts, or the peer could take the clipboard back
    // from it and never hear of a loss.
    XSync(peer_, False);
  }
  // True once another client has taken the clipboard, after which a paste reaches that client and
  // not the silent peer. Events already read are checked first, then the connection is watched for
  // up to 100 ms at a time. Gives up with false after kPatience.
  bool PeerLostClipboard() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    XEvent ev;
    while (std::chrono::steady_clock::now() < deadline) {
      if (XCheckTypedWindowEvent(peer_, peer_window_, SelectionClear, &ev)) {
        return true;
      }
      pollfd p{ConnectionNumber(peer_), POLLIN, 0};
      poll(&p, 1, 100);
    }
    return false;
  }

  Window peer_window_ = 0;
};

TEST_F(X11ClipboardTest, OtherProgramsPasteOurText) {
  int renders = 0;
  display_->SetClipboardRenderer([&]() -> std::optional<std::u16string> {
    ++renders;
    return u"héllo 世界\n😀";
  });
  EXPECT_TRUE(display_->OwnsClipboard());
  EXPECT_EQ(renders, 0);  // nothing is made until someone asks

  EXPECT_EQ(Xclip({"-o", "-selection", "clipboard"}, ""), "héllo 世界\n😀");
  // One paste must ask the renderer for the text once.
  EXPECT_EQ(renders, 1);
  // STRING is Latin-1; what it cannot hold becomes "?".
  EXPECT_EQ(Xclip({"-o", "-selection", "clipboard", "-t", "STRING"}, ""),
            "h\xE9llo ??\n?");
  const std::string targets =
      Xclip({"-o", "-selection", "clipboard", "-t", "TARGETS"}, "");
  EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos);
  EXPECT_NE(targets.find("STRING"), std::string::npos);
  // While we own the clipboard, our own text must come back too, within a short limit.
  EXPECT_EQ(display_->ClipboardText(milliseconds(100)), u"héllo 世界\n😀");

  // Another program copies: ours is gone and we hear of it.
  Xclip({"-i", "-selection", "clipboard"}, "theirs");
  // The event may have arrived while xclip was running. Serve() has then kept it in seen_, where
  // Next() looks first.
  EXPECT_TRUE(Next(X11EventType::kClipboardLost));
  EXPECT_FALSE(display_->OwnsClipboard());
  EXPECT_EQ(display_->ClipboardText(std::chrono::seconds(5)), u"theirs");
}

TEST_F(X11ClipboardTest, WePasteOtherProgramsText) {
  // The server is new and nobody owns the clipboard yet, so there is no text, which is different
  // from an empty one.
  EXPECT_EQ(display_->ClipboardText(milliseconds(50)), std::nullopt);
  EXPECT_FALSE(display_->ClipboardHasText(milliseconds(50)));

  PeerOwnsClipboard();
  Xclip({"-i", "-selection", "clipboard"}, "粘贴 paste\r\nline 2");
  ASSERT_TRUE(PeerLostClipboard());
  EXPECT_TRUE(display_->ClipboardHasText(std::chrono::seconds(5)));
  EXPECT_EQ(display_->ClipboardText(std::chrono::seconds(5)),
            u"粘贴 paste\r\nline 2");

  // Text too large for one request comes in increments.
  std::string big;
  // Numbered lines make a lost, repeated or swapped piece visible. The three-byte character in
  // each line means that a piece can end inside a character, which must be joined again before it
  // is converted.
  for (int i = 0; big.size() < 3'000'000; ++i) {
    big += "line " + std::to_string(i) + " 行\n";
  }
  PeerOwnsClipboard();
  Xclip({"-i", "-selection", "clipboard"}, big);
  ASSERT_TRUE(PeerLostClipboard());
  const auto text = display_->ClipboardText(std::chrono::seconds(10));
  ASSERT_TRUE(text);
  EXPECT_EQ(Utf16ToUtf8(*text), big);
}

TEST_F(X11ClipboardTest, AnOwnerThatDoesNotAnswerCostsOnlyTheTimeout) {
  PeerOwnsClipboard();  // and never answers
  for (milliseconds timeout : {milliseconds(40), milliseconds(150)}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(display_->ClipboardText(timeout), std::nullopt);
    // The lower limit shows that the call really waited for the owner; the upper one, that it did
    // not wait much longer than it was told.
    EXPECT_GE(std::chrono::steady_clock::now() - start, timeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPatience);
  }
  EXPECT_FALSE(display_->ClipboardHasText(milliseconds(40)));
}

using X11DropTest = X11Fixture;

TEST_F(X11DropTest, FilesDroppedByAnotherProgramArriveWithThePoint) {
  const X11WindowId w = ShowForm({100, 100, 400, 300});
  display_->SetAcceptFiles(w, true);
  std::vector<POINT> asked;
  display_->OnDropQuery = [&](X11WindowId window, POINT pt) {
    EXPECT_EQ(window, w);
    asked.push_back(pt);
    return pt.x < 300;  // only the left part takes files
  };
  display_->Sync();
  DragSource source(peer_);
  // Three of the five lines are local files. The comment and the http line are left out,
  // "localhost" counts as this machine, and "file:/" with a single slash is accepted.
  source.uri_list =
      "file:///tmp/a%20b.txt\r\n"
      "# a comment\r\n"
      "file://localhost/home/u/%E4%B9%A6.jar\r\n"
      "http://example.org/x.jar\r\n"
      "file:/srv/plain.jad\r\n";
  auto serve = [&] { Serve(milliseconds(5)); };

  source.Enter(w);
  // Positions are in screen coordinates. Here x = 350 is inside the window but not below 300, so
  // the query refuses it.
  source.Position(w, 350, 150);  // over the part that refuses
  auto status = source.Receive("XdndStatus", serve);
  ASSERT_TRUE(status);
  EXPECT_EQ(static_cast<X11WindowId>(status->data.l[0]), w);
  // Bit 0 of this field says whether the target would take the drop.
  EXPECT_EQ(status->data.l[1] & 1, 0);

  source.Position(w, 150, 160);
  status = source.Receive("XdndStatus", serve);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->data.l[1] & 1, 1);
  EXPECT_EQ(static_cast<Atom>(status->data.l[4]),
            source.Intern("XdndActionCopy"));
  // The query has to run once for each position, in order, and with the screen point unchanged.
  EXPECT_EQ(asked, (std::vector<POINT>{{350, 150}, {150, 160}}));

  // The drop message carries no point, so the one in the event below has to come from the last
  // position, (150, 160).
  source.Send(w, "XdndDrop", 0, CurrentTime, 0, 0);
  auto finished = source.Receive("XdndFinished", serve);
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->data.l[1] & 1, 1);
  auto drop = Next(X11EventType::kDropFiles, w);
  ASSERT_TRUE(drop);
  EXPECT_EQ(drop->pt, (POINT{150, 160}));
  EXPECT_EQ(drop->files,
            (std::vector<std::string>{"/tmp/a b.txt", "/home/u/书.jar",
                                      "/srv/plain.jad"}));
}

TEST_F(X11DropTest, ASourceWithManyTypesListsThemOnItsWindow) {
  const X11WindowId w = ShowForm({0, 0, 200, 200});
  display_->SetAcceptFiles(w, true);
  display_->Sync();
  DragSource source(peer_);
  source.uri_list = "file:///tmp/listed.jar\r\n";
  auto serve = [&] { Serve(milliseconds(5)); };
  // The enter message has room for three types only; a longer list is read from a property on the
  // source's window. The file list is fifth here, so it is found only by reading that property.
  source.EnterWithTypeList(w, {"text/plain", "UTF8_STRING", "STRING",
                               "text/x-moz-url", "text/uri-list"});
  source.Position(w, 50, 60);
  auto status = source.Receive("XdndStatus", serve);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->data.l[1] & 1, 1);
  source.Send(w, "XdndDrop", 0, CurrentTime, 0, 0);
  ASSERT_TRUE(source.Receive("XdndFinished", serve));
  auto drop = Next(X11EventType::kDropFiles, w);
  ASSERT_TRUE(drop);
  EXPECT_EQ(drop->files, std::vector<std::string>{"/tmp/listed.jar"});
}

TEST_F(X11DropTest, ARefusedDropDeliversNothing) {
  const X11WindowId w = ShowForm({0, 0, 200, 200});
  // Switched on and then off, so that the test covers taking the registration back and not just a
  // window that never had one.
  display_->SetAcceptFiles(w, true);
  display_->SetAcceptFiles(w, false);  // no longer a target
  display_->Sync();
  DragSource source(peer_);
  source.uri_list = "file:///tmp/x.jar\r\n";
  auto serve = [&] { Serve(milliseconds(5)); };
  source.Enter(w);
  source.Position(w, 50, 50);
  auto status = source.Receive("XdndStatus", serve);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->data.l[1] & 1, 0);
  // A source may drop in spite of the refusal. It must still get its finished message, with bit 0
  // clear, or it would go on waiting.
  source.Send(w, "XdndDrop", 0, CurrentTime, 0, 0);
  auto finished = source.Receive("XdndFinished", serve);
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->data.l[1] & 1, 0);
  EXPECT_EQ(source.requests, 0);  // the data was never asked for
  // Looks through the events that Serve() kept. Next() would wait its full ten seconds for an
  // event that is not meant to come.
  for (const X11Event& ev : seen_) {
    EXPECT_NE(ev.type, X11EventType::kDropFiles);
  }
}

TEST(DecodeUriListTest, KeepsLocalFilesOnly) {
  char host[256] = {};
  // One byte is held back, so the zeroed array always ends the name even if it fills the rest.
  gethostname(host, sizeof host - 1);
  struct Case {
    std::string list;
    std::vector<std::string> paths;
  };
  // Escapes work in either case of hex digit: %2F is a slash, %25 a percent sign, and %e4%b8%ad
  // the three UTF-8 bytes of one character. An entry with %00 is dropped, as a path cannot hold a
  // NUL, but the entry after it is kept. A host must be empty, "localhost" or this machine's name,
  // and a path has to follow. The scheme is matched without regard to case, while the path keeps
  // its own.
  const Case cases[] = {
      {"file:///a/b.jar", {"/a/b.jar"}},
      {"file:///a/b.jar\n", {"/a/b.jar"}},
      {"file:///x%2Fy%25z%e4%b8%ad", {"/x/y%z中"}},
      {"file:///bad%zz%4", {"/bad%zz%4"}},  // not an escape: kept as is
      {"file:///nul%00here\r\nfile:///ok", {"/ok"}},
      {"file://" + std::string(host) + "/mine", {"/mine"}},
      {"file://otherhost/theirs", {}},
      {"file://localhost", {}},
      {"# only a comment\r\n\r\n", {}},
      {"https://example.org/a\r\nfile:relative", {}},
      {"FILE:///CAPS.JAR", {"/CAPS.JAR"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeUriList(c.list), c.paths) << c.list;
  }
}

}  // namespace
}  // namespace qs
