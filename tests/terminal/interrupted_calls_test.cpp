// A termination signal must end a system call blocked on the environment (a pipe or FIFO
// that never delivers, a file system whose reads hang, a sleep) instead of being retried
// behind it: each case blocks in a child with the terminal's signal watch installed, and
// SIGTERM must bring the call back with the signal pending.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>

#include "terminal/signals.h"
#include "terminal/system_clock.h"

namespace qs {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// What the child reports: the call came back, with SIGTERM pending.
constexpr int CAME_BACK = 0;
constexpr int CAME_BACK_WITHOUT_THE_SIGNAL = 1;
constexpr int NO_WATCH = 2;

struct BlockedCall {
  const char* what;
  std::function<void()> call;  // returns once interrupted (or never)
};

TEST(InterruptedCalls, ATerminationSignalBringsABlockedCallBack) {
  const BlockedCall cases[] = {
      {"a read from a pipe nobody writes",
       [] {
         int fds[2];
         if (pipe(fds) != 0) _exit(NO_WATCH);
         char byte;
         [[maybe_unused]] ssize_t n = read(fds[0], &byte, 1);
       }},
      {"the clock's sleep", [] { SystemClock().Sleep(5000ms); }},
  };
  for (const BlockedCall& c : cases) {
    SCOPED_TRACE(c.what);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SignalWatch watch;
      if (!watch.Install(STDOUT_FILENO, STDIN_FILENO, termios{}).ok()) _exit(NO_WATCH);
      c.call();
      _exit(SignalWatch::PendingTermination() == SIGTERM ? CAME_BACK
                                                         : CAME_BACK_WITHOUT_THE_SIGNAL);
    }
    poll(nullptr, 0, 100);  // the child is in its call by now
    const auto sent = SteadyClock::now();
    ASSERT_EQ(kill(child, SIGTERM), 0);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && SteadyClock::now() - sent < 2s) {
      poll(nullptr, 0, 1);
    }
    if (done == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the call went on after SIGTERM";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == CAME_BACK) << "wait status " << status;
  }
}

}  // namespace
}  // namespace qs
