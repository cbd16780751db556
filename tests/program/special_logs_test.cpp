// A CALLERS that is not a readable regular file, at start-up or only once the program has
// started: a FIFO, a device through a symbolic link, a socket, a dangling link, a file the
// user may not read, a name replaced by a FIFO or a directory. Each gives the not-found
// screen or an error screen with the right number and step, never waits on the file and
// never creates or changes anything.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "callers/callers_file.h"
#include "shell/program.h"
#include "support/harness.h"
#include "support/log_fingerprint.h"
#include "support/pty_process.h"
#include "support/screen_watch.h"

namespace qs {
namespace {

using namespace std::chrono_literals;
using test::FakeConsole;
using test::LogFingerprint;
using test::Records;
using test::TempDir;

constexpr uid_t NOBODY = 65534;
const std::string NOT_FOUND = "  CALLERS file not found...";

std::string Error(int number, int step) {
  return "  error  " + std::to_string(number) + "  in line  " + std::to_string(step);
}

// ---- Making the names ----------------------------------------------------------------------

bool MakeFifo() {
  return mkfifo(CALLERS_NAME, 0666) == 0;
}
bool MakeFifoWithDataWaiting() {
  if (!MakeFifo()) return false;
  int fd = open(CALLERS_NAME, O_RDWR | O_NONBLOCK | O_CLOEXEC);  // kept open: a writer
  return fd >= 0 && write(fd, "RECORD", 6) == 6;
}
bool MakeDeviceLink() {
  return symlink("/dev/null", CALLERS_NAME) == 0;
}
bool MakeSocket() {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, CALLERS_NAME);
  return fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
         listen(fd, 1) == 0;  // kept open: someone is listening
}
bool MakeDanglingLink() {
  return symlink("NOWHERE", CALLERS_NAME) == 0;
}
bool MakeLog() {
  FILE* f = std::fopen(CALLERS_NAME, "wb");
  if (f == nullptr) return false;
  std::string log = Records(30);
  bool ok = std::fwrite(log.data(), 1, log.size(), f) == log.size();
  return std::fclose(f) == 0 && ok;
}
bool MakeUnreadableLog() {
  return MakeLog() && chmod(CALLERS_NAME, 0) == 0;
}
bool MakeLinkToLog() {
  FILE* f = std::fopen("REAL", "wb");
  if (f == nullptr) return false;
  std::fputs("a log of no whole record", f);
  std::fclose(f);
  return symlink("REAL", CALLERS_NAME) == 0;
}

bool MakeUnreadable() {
  return chmod(CALLERS_NAME, 0) == 0;
}
bool RemoveLinkTarget() {
  return unlink("REAL") == 0;
}
bool ReplaceByFifo() {
  return unlink(CALLERS_NAME) == 0 && MakeFifo();
}
bool ReplaceByDirectory() {
  return unlink(CALLERS_NAME) == 0 && mkdir(CALLERS_NAME, 0777) == 0;
}
bool RemoveInAFolderMadeUnwritable() {
  return unlink(CALLERS_NAME) == 0 && chmod(".", 0555) == 0;
}

// ---- Running a case in a child -------------------------------------------------------------

// Runs `body` in a child process, as user 65534 when this process is root (so that file
// permissions apply), for at most five seconds: a child still running then was waiting on
// the file, and is killed. Gives what `body` returned, or why there is nothing.
std::string InChild(const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return "(no pipe)";
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) {
      _exit(3);
    }
    std::string report = body();
    [[maybe_unused]] ssize_t n = write(pipe_fds[1], report.data(), report.size());
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string report;
  auto deadline = std::chrono::steady_clock::now() + 5s;
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      char buf[4096];
      ssize_t n = read(pipe_fds[0], buf, sizeof buf);
      if (n > 0) report.append(buf, static_cast<size_t>(n));
      if (n == 0) ended = true;
    }
  }
  close(pipe_fds[0]);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return "(still running after 5 s: it waits on the file)";
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "(the child ended with wait status " + std::to_string(status) + ")";
  }
  return report;
}

struct Case {
  const char* name;
  bool (*make)();          // before start-up
  const char* change_key;  // the key at which `change` runs, or nullptr
  bool (*change)();
  std::vector<std::string> keys;
  std::string shown;              // row 13 of the screen the last key is typed on
  std::vector<std::string> made;  // every name in the folder afterwards
};

const std::vector<std::string> SEARCH = {"1", "X", "\r", "z"};
const std::vector<std::string> BROWSE = {"2", "z"};
const std::vector<std::string> ANY_KEY = {"z"};

const Case CASES[] = {
    {"FIFO, search", MakeFifo, nullptr, nullptr, SEARCH, Error(75, 10), {"CALLERS"}},
    {"FIFO, browse", MakeFifo, nullptr, nullptr, BROWSE, Error(75, 0), {"CALLERS"}},
    {"FIFO with a writer and data waiting",
     MakeFifoWithDataWaiting,
     nullptr,
     nullptr,
     SEARCH,
     Error(75, 10),
     {"CALLERS"}},
    {"link to /dev/null, search",
     MakeDeviceLink,
     nullptr,
     nullptr,
     SEARCH,
     Error(75, 10),
     {"CALLERS"}},
    {"link to /dev/null, browse",
     MakeDeviceLink,
     nullptr,
     nullptr,
     BROWSE,
     Error(75, 0),
     {"CALLERS"}},
    {"socket with a listener", MakeSocket, nullptr, nullptr, ANY_KEY, NOT_FOUND, {"CALLERS"}},
    {"dangling link", MakeDanglingLink, nullptr, nullptr, ANY_KEY, NOT_FOUND, {"CALLERS"}},
    {"unreadable log", MakeUnreadableLog, nullptr, nullptr, ANY_KEY, NOT_FOUND, {"CALLERS"}},
    {"link left dangling after start-up",
     MakeLinkToLog,
     "1",
     RemoveLinkTarget,
     SEARCH,
     Error(75, 10),
     {"CALLERS"}},
    {"log replaced by a FIFO after start-up",
     MakeLog,
     "2",
     ReplaceByFifo,
     BROWSE,
     Error(75, 0),
     {"CALLERS"}},
    {"log replaced by a directory after start-up",
     MakeLog,
     "1",
     ReplaceByDirectory,
     SEARCH,
     Error(75, 10),
     {"CALLERS"}},
};

// Refusals for lack of access. Error 70 is a sharing or lock violation; any other refusal
// of the open is 75. A log gone from a folder the user may not write is no refusal: it reads
// as an empty log, and nothing is created.
const Case ACCESS_CASES[] = {
    {"log made unreadable after start-up, search",
     MakeLog,
     "1",
     MakeUnreadable,
     SEARCH,
     Error(75, 10),
     {"CALLERS"}},
    {"log made unreadable after start-up, browse",
     MakeLog,
     "2",
     MakeUnreadable,
     BROWSE,
     Error(75, 0),
     {"CALLERS"}},
    {"log deleted after start-up in a folder made unwritable",
     MakeLog,
     "1",
     RemoveInAFolderMadeUnwritable,
     SEARCH,
     Error(63, 20),
     {}},
};

std::string Names() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& n : names) all += n + " ";
  return all;
}

// Makes the case's name in the current folder, runs the program through its keys, and gives
// row 13 of the last screen, followed by what went wrong besides.
std::string Shown(const Case& c) {
  if (!c.make()) return "(cannot make the name)";
  test::AgeLog(CALLERS_NAME);
  LogFingerprint before = LogFingerprint::Of(CALLERS_NAME);
  FakeConsole fc;
  const auto& at_keys = fc.RecordScreensAtKeys();
  fc.keys.on_key = [&](const std::string& key) {
    if (c.change_key != nullptr && key == c.change_key) {
      c.change();
      test::AgeLog(CALLERS_NAME);
      before = LogFingerprint::Of(CALLERS_NAME);
    }
  };
  for (const std::string& k : c.keys) fc.keys.Key(k);
  if (RunProgram(fc.console) != 0) return "(exit status not 0)";
  if (at_keys.size() != c.keys.size()) return "(the program read other keys)";
  std::string made;
  for (const std::string& n : c.made) made += n + " ";
  std::string problems;
  if (!(LogFingerprint::Of(CALLERS_NAME) == before)) problems += " the name changed;";
  if (Names() != made) problems += " the folder holds " + Names() + ";";
  return test::RowTrimmed(at_keys.back(), 13) + problems;
}

template <size_t N>
void ExpectCases(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // the child may run as another user
    std::string report = InChild([&]() -> std::string {
      // A folder of the child's own, whose permissions it may change.
      if (mkdir("work", 0777) != 0 || chdir("work") != 0) return "(no folder)";
      std::string shown = Shown(c);
      chmod(".", 0777);
      return shown;
    });
    EXPECT_EQ(report, c.shown);
  }
}

TEST(SpecialLogs, NotFoundOrTheRightErrorNeverAWaitNeverAChange) {
  ExpectCases(CASES);
}

TEST(SpecialLogs, RefusalForLackOfAccessIsError75) {
  ExpectCases(ACCESS_CASES);
}

// The real program with a FIFO for its log: start-up, the search and the browser must not
// wait on it. And a log the user may not read.
TEST(SpecialLogs, RealProgramNeverWaitsOnAFifoNorReadsWhatItMayNot) {
  struct RealCase {
    const char* name;
    bool (*make)();
    std::string keys;
    std::string shown;  // row 13 once the keys are typed
    std::string quit = "z";
  };
  const RealCase cases[] = {
      {"FIFO, search", MakeFifo, "1X\r", Error(75, 10)},
      {"FIFO, browse", MakeFifo, "2", Error(75, 0)},
      {"unreadable log", MakeUnreadableLog, "", NOT_FOUND},
      // Run as another user, the log's access time may not be kept: it is read all the same.
      {"log of another owner, search", MakeLog, "1X\r", " 11     RECORD 11", "zq"},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_TRUE(c.make());
    test::AgeLog(CALLERS_NAME);
    const LogFingerprint before = LogFingerprint::Of(CALLERS_NAME);
    test::PtyOptions options;
    options.as_nobody = geteuid() == 0;
    if (options.as_nobody) {
      // The build folder may lie where that user cannot reach: run a copy from here.
      options.program = dir.path() / "quillermantascope";
      std::filesystem::copy_file(test::BuiltProgram("quillermantascope"), options.program);
      ASSERT_EQ(chmod(options.program.c_str(), 0755), 0);
    }
    test::PtyProcess p(options);
    ASSERT_TRUE(p.started()) << p.start_error();
    test::ScreenWatch watch(p);
    for (char k : c.keys) {
      if (k == '1' || k == '2') {
        ASSERT_TRUE(p.WaitFor("For use with RBBS callers file")) << watch.Dump();
      }
      p.Type(std::string(1, k));
    }
    ASSERT_TRUE(watch.WaitUntil([&](const test::VirtualTerminal& vt) {
      return vt.RowTrimmed(13) == c.shown;
    })) << watch.Dump();
    p.Type(c.quit);
    std::optional<test::ProcessEnd> end = p.Reap();
    ASSERT_TRUE(end) << "still running after its last key";
    EXPECT_TRUE(WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0) << end->Describe();
    EXPECT_EQ(LogFingerprint::Of(CALLERS_NAME), before);
  }
}

}  // namespace
}  // namespace qs
