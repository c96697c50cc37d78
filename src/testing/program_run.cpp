/*
 * Runs the program under test as a child, gathers both its output streams and its exit status, and
 * offers helpers to split and check the log lines it prints. Problems in starting or ending the
 * child are reported as test failures, and the caller still gets an Outcome.
 */
#include "testing/program_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <sstream>

extern char** environ;

namespace corvane::testing {

Outcome run_corvane(const std::vector<std::string>& args, const std::string& settings,
                    const std::string& cwd, std::function<void(pid_t, const std::string&)> on_err) {
  int out_pipe[2], err_pipe[2];
  // O_CLOEXEC keeps the original pipe ends out of the child; the copies made by adddup2 as 1 and 2
  // do not carry the flag and stay open.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // An inherited CORVANE_YAML is dropped, since with two entries of one name a lookup usually
    // finds the first.
    if (!std::string(*e).starts_with("CORVANE_YAML=")) env.push_back(*e);
  }
  env.push_back("CORVANE_YAML=" + settings);
  std::vector<char*> envp;
  // The pointers refer into the strings of env, which must not change until the child has been
  // spawned; the same holds for argv and argv_text.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_text{CORVANE_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, CORVANE_BINARY, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, read would never report the end of the stream and the loop
  // below would run into its deadline.
  close(out_pipe[1]);
  close(err_pipe[1]);
  Outcome outcome;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << CORVANE_BINARY;
    close(out_pipe[0]);
    close(err_pipe[0]);
    return outcome;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "corvane did not end; its standard error so far:\n" << outcome.err;
      kill(pid, SIGKILL);
      break;
    }
    // The 100 ms limit lets the loop check its deadline even when the child prints nothing.
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        // poll ignores negative descriptors, so the other stream can still be followed alone.
        fds[i].fd = -1;
        --open_fds;
        continue;
      }
      (i == 0 ? outcome.out : outcome.err).append(buffer, static_cast<size_t>(n));
      // The callback gets all of standard error so far, not just the new piece, and the text may
      // end in the middle of a line.
      if (i == 1 && on_err) on_err(pid, outcome.err);
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return outcome;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The prefix "[hh:mm:ss] " is 11 characters long, so with the message "ready" a line must have
// exactly 16.
bool is_log_line(const std::string& line, const std::string& message) {
  static const std::regex time(R"(\[([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]\] )");
  return line.size() == 11 + message.size() && std::regex_match(line.substr(0, 11), time) &&
         line.substr(11) == message;
}

std::vector<std::string> messages_of(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  // The first 11 characters are cut without checking that they are a time: "[12:34:56] ready"
  // gives "ready", and a line of 11 characters or fewer is kept whole.
  for (const auto& line : lines) out.push_back(line.size() > 11 ? line.substr(11) : line);
  return out;
}

}  // namespace corvane::testing
