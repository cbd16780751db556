/*
 * Forks so that dropping root privileges cannot affect the test process; the child runs the check
 * and sends its text back through a pipe, and the exit status tells a finished check from a failed
 * one.
 */
#include "support/unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace qs::test {

std::string Unprivileged(const std::function<std::string()>& check) {
  constexpr uid_t NOBODY = 65534;
  int report[2];
  if (pipe(report) != 0) return "(no pipe)";
  const pid_t pid = fork();
  if (pid < 0) {
    close(report[0]);
    close(report[1]);
    return "(no fork)";
  }
  if (pid == 0) {
    close(report[0]);
    // Groups go before the user, because after setuid() the process may no longer change them.
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) {
      _exit(3);
    }
    const std::string found = check();
    [[maybe_unused]] ssize_t n = write(report[1], found.data(), found.size());
    _exit(0);
  }
  // While the parent holds this end open, read() would never report end of file.
  close(report[1]);
  std::string found;
  char buf[512];
  ssize_t n;
  while ((n = read(report[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) found.append(buf, static_cast<size_t>(n));
  }
  close(report[0]);
  int status = 0;
  // Waiting comes after reading, since a child filling the pipe would block.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return "(could not become user 65534)";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "(the child ended with wait status " + std::to_string(status) + ")";
  }
  return found;
}

}  // namespace qs::test
