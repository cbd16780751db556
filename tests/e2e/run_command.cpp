/*
 * Forks and executes a program with its output on pipes, reads them to their end, then reaps the
 * child and reduces its wait status to one number. A failed pipe or fork also comes back as a
 * result, with the status still -1 and the reason in the output.
 */
#include "e2e/run_command.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace qs::e2e {

namespace {

// Reads `fd` to its end into `text`.
void ReadAll(int fd, std::string& text) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      // Ends at end of file or on a real error; a read interrupted by a signal is tried again.
      break;
    }
  }
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, const CommandOptions& options) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "TMUX=", 5) != 0 && std::strncmp(*e, "TMUX_PANE=", 10) != 0) {
      env.push_back(*e);
    }
  }
  env.push_back(nullptr);

  CommandResult result;
  int out[2];
  int err[2] = {-1, -1};
  // Close-on-exec keeps the pipes' own descriptors out of the new program; the copies made by dup2
  // stay open.
  if (pipe2(out, O_CLOEXEC) != 0 || (options.separate_error && pipe2(err, O_CLOEXEC) != 0)) {
    result.output = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  pid_t pid = fork();
  if (pid < 0) {
    result.output = std::string("fork: ") + std::strerror(errno);
    for (int fd : {out[0], out[1], err[0], err[1]}) {
      if (fd >= 0) close(fd);
    }
    return result;
  }
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    // Done before the output file replaces descriptor 1, so error text is still collected when
    // standard output goes to a file.
    dup2(options.separate_error ? err[1] : out[1], 2);
    if (!options.output_file.empty()) {
      int file = open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (file < 0) _exit(126);
      dup2(file, 1);
    }
    execvpe(args[0], args.data(), env.data());
    // Reached only if the exec failed; _exit leaves the stdio buffers copied from the parent
    // unflushed.
    _exit(127);
  }
  // While the parent held this write end, reading would never reach end of file.
  close(out[1]);
  if (options.separate_error) {
    close(err[1]);
    // The error text is short and comes when the output is done (or fails): read the
    // output first, then the error.
    ReadAll(out[0], result.output);
    ReadAll(err[0], result.error);
    close(err[0]);
  } else {
    ReadAll(out[0], result.output);
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by SIGTERM (15) gives 143.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace qs::e2e
