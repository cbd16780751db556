// Whether the program's job may stop: the orphan rule over a table of processes, and the
// same asked by real processes in the shapes a job takes (a job of its own, a wrapping
// script's child, a session leader and its child).

#include "terminal/job_control.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "terminal/signals.h"

namespace qs {
namespace {

TEST(OrphanedGroup, OrphanedWhenNoMemberHasAParentInAnotherGroupOfTheSession) {
  // The shell (pid 10) leads session 10; its jobs are groups 20 and 30.
  const ProcessIds shell{10, 1, 10, 10};
  const ProcessIds job{20, 10, 20, 10};
  const ProcessIds wrapper{30, 10, 30, 10};
  const ProcessIds wrapped{31, 30, 30, 10};  // the wrapper's child: its parent is in its group
  const ProcessIds leader{40, 1, 40, 40};    // a session leader (xterm -e, ssh -t)
  const ProcessIds leaders_child{41, 40, 40, 40};
  const ProcessIds elsewhere{50, 10, 30, 99};  // a parent of group 30's number, another session
  struct Case {
    const char* what;
    pid_t group, session;
    std::vector<ProcessIds> processes;
    bool orphaned;
  };
  const Case cases[] = {
      {"a job of its own under a shell", 20, 10, {shell, job}, false},
      {"a wrapper's child: the wrapper's parent counts", 30, 10, {shell, wrapper, wrapped}, false},
      {"the wrapper gone: nobody in the group has such a parent", 30, 10, {shell, wrapped}, true},
      {"a session leader's group", 40, 40, {leader}, true},
      {"a session leader's child in its group", 40, 40, {leader, leaders_child}, true},
      {"a parent in the same group only", 30, 10, {wrapped, {30, 31, 30, 10}}, true},
      {"a parent of another session does not count", 30, 10, {elsewhere, {31, 50, 30, 10}}, true},
      {"nothing known", 20, 10, {}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GroupIsOrphaned(c.group, c.session, c.processes), c.orphaned) << c.what;
  }
}

// Runs `shape` in a child, then asks there whether the job may stop: the child's exit
// status, 1 for yes, 0 for no.
int MayStopIn(const std::function<bool()>& shape) {
  const pid_t child = fork();
  if (child == 0) {
    if (!shape()) _exit(2);
    SignalWatch signals;  // not installed: nothing was ignored
    _exit(JobControl(signals).MayStop() ? 1 : 0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Forks a child that stays in the caller's group and asks there; the caller waits for it
// and ends with its answer.
bool InAChild() {
  const pid_t grandchild = fork();
  if (grandchild < 0) return false;
  if (grandchild > 0) {
    int status = 0;
    waitpid(grandchild, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
  }
  return true;
}

TEST(OrphanedGroup, AJobMayStopUnlessItsGroupIsOrphaned) {
  struct Case {
    const char* what;
    std::function<bool()> shape;
    int may_stop;
  };
  const Case cases[] = {
      {"a group of its own, its parent in another group of the session",
       [] { return setpgid(0, 0) == 0; }, 1},
      {"the child of a wrapper that has a group of its own",
       [] { return setpgid(0, 0) == 0 && InAChild(); }, 1},
      {"a session leader", [] { return setsid() >= 0; }, 0},
      {"the child of a session leader", [] { return setsid() >= 0 && InAChild(); }, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MayStopIn(c.shape), c.may_stop) << c.what;
}

}  // namespace
}  // namespace qs
