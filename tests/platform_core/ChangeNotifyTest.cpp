/*
 * Win32-style change handles are tried on a real temporary folder: a test alters entries through
 * POSIX or stream calls, then waits on the handle to see whether it was signalled. Zero timeouts
 * poll for a state that must already hold, while INFINITE blocks until the expected signal
 * arrives. A signal outlasts the wait that saw it, so steps that need a quiet handle come after a
 * re-arm.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/core/ChangeNotify.h"
#include "platform/core/Files.h"

namespace qs {
namespace {

class ChangeNotifyTest : public ::testing::Test {
 protected:
  ChangeNotifyTest() : dir_(*TTempFolder::Create()) {}
  // Joins without a separator, so the folder's path must end in a slash.
  std::string P(const char* name) { return dir_.Path() + name; }
  TTempFolder dir_;
};

TEST_F(ChangeNotifyTest, SignalsChangesTheFilterNamesUntilRearmed) {
  HANDLE folders = FindFirstChangeNotificationA(
      dir_.Path().c_str(), FALSE,
      FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES);
  ASSERT_NE(folders, INVALID_HANDLE_VALUE);
  EXPECT_EQ(WaitForSingleObject(folders, 0), WAIT_TIMEOUT);
  // A new file is no folder-name change.
  std::ofstream(P("a.jar")) << "x";
  EXPECT_EQ(WaitForSingleObject(folders, 0), WAIT_TIMEOUT);
  mkdir(P("sub").c_str(), 0755);
  EXPECT_EQ(WaitForSingleObject(folders, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(folders, 0), WAIT_OBJECT_0);  // stays
  // Re-arming uses up the mkdir signal, so the next poll times out.
  EXPECT_TRUE(FindNextChangeNotification(folders));
  EXPECT_EQ(WaitForSingleObject(folders, 0), WAIT_TIMEOUT);
  // Changes below a subfolder are not the folder's own.
  mkdir(P("sub/deeper").c_str(), 0755);
  EXPECT_EQ(WaitForSingleObject(folders, 0), WAIT_TIMEOUT);
  // Tests the other half of the filter: the file whose creation went unreported is reported for
  // its mode.
  chmod(P("a.jar").c_str(), 0600);
  EXPECT_EQ(WaitForSingleObject(folders, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(FindCloseChangeNotification(folders));
  // A closed handle can't be re-armed.
  EXPECT_FALSE(FindNextChangeNotification(folders));
}

TEST_F(ChangeNotifyTest, WaitsTogetherWithEventsLowestIndexFirst) {
  // Auto-reset: a wait that returns for this event also clears it.
  HANDLE stop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE change = FindFirstChangeNotificationA(dir_.Path().c_str(), FALSE,
                                               FILE_NOTIFY_CHANGE_FILE_NAME);
  ASSERT_NE(change, INVALID_HANDLE_VALUE);
  HANDLE both[] = {stop, change};
  std::ofstream(P("b.jar")) << "x";
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE),
            WAIT_OBJECT_0 + 1);
  SetEvent(stop);
  // Both are signalled now, the folder still from b.jar's creation; index 0 wins, and the wait
  // clears the event.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0);
  // A change after the wait that saw the signal is not lost by re-arming.
  unlink(P("b.jar").c_str());
  EXPECT_TRUE(FindNextChangeNotification(change));
  // With the event cleared, index 1 comes from the deletion made before the re-arm.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  FindCloseChangeNotification(change);
  CloseHandle(stop);
}

TEST_F(ChangeNotifyTest, WhatCannotBeWatchedFails) {
  std::ofstream(P("file")) << "x";
  EXPECT_EQ(FindFirstChangeNotificationA(P("file").c_str(), FALSE,
                                         FILE_NOTIFY_CHANGE_FILE_NAME),
            INVALID_HANDLE_VALUE);
  // Read before another call can replace it; a file and a missing path give different errors.
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_EQ(FindFirstChangeNotificationA(P("none").c_str(), FALSE,
                                         FILE_NOTIFY_CHANGE_FILE_NAME),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The folder going away signals whatever the filter.
  HANDLE h = FindFirstChangeNotificationA(dir_.Path().c_str(), FALSE,
                                          FILE_NOTIFY_CHANGE_LAST_ACCESS);
  mkdir(P("gone").c_str(), 0755);
  // This filter names neither creation nor removal, so the signal comes from losing the watched
  // folder itself.
  HANDLE gone = FindFirstChangeNotificationA(P("gone").c_str(), FALSE,
                                             FILE_NOTIFY_CHANGE_LAST_ACCESS);
  rmdir(P("gone").c_str());
  EXPECT_EQ(WaitForSingleObject(gone, INFINITE), WAIT_OBJECT_0);
  FindCloseChangeNotification(gone);
  FindCloseChangeNotification(h);
}

}  // namespace
}  // namespace qs
