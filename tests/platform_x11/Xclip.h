// xclip, the other program of the clipboard tests.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace qs {

// Runs xclip with `args` on `display`, feeding it `input`, and returns what
// it prints; `serve` runs all the while, so that the program under test
// answers xclip's requests. The limit only ends a test whose xclip hangs.
inline std::string RunXclip(const std::string& display,
                            std::vector<std::string> args,
                            const std::string& input,
                            const std::function<void()>& serve) {
  int out[2];
  int in[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  args.insert(args.begin(), {"xclip", "-display", display});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(
      posix_spawnp(&pid, "xclip", &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  EXPECT_EQ(write(in[1], input.data(), input.size()),
            static_cast<ssize_t>(input.size()));
  close(in[1]);
  std::string printed;
  int status = 0;
  bool exited = false;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    serve();
    // "xclip -i" leaves a child behind that keeps the pipe open, so the
    // end is when xclip itself has exited and the pipe is drained.
    exited = exited || waitpid(pid, &status, WNOHANG) == pid;
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
      char buffer[65536];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      printed.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (exited || (p.revents & POLLHUP)) {
      if (!exited) waitpid(pid, &status, 0);
      pid = 0;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "xclip hangs";
      kill(pid, SIGKILL);
      break;
    }
  }
  close(out[0]);
  if (pid > 0) waitpid(pid, &status, 0);
  return printed;
}

}  // namespace qs
