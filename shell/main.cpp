// quillermantascope: the callers log search and browser for an RBBS board's operator.
// Reads CALLERS in the current directory; never writes it.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "model/console.h"
#include "shell/command_line.h"
#include "shell/failure_report.h"
#include "shell/program.h"
#include "shell/size_notice.h"
#include "shell/version.h"
#include "terminal/exits.h"
#include "terminal/system_clock.h"
#include "terminal/terminal.h"

namespace {

// One line on standard error, after the command's name. Allocates nothing.
void Complain(const char* text) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(qs::COMMAND_NAME.size()),
               qs::COMMAND_NAME.data(), text);
}

// Ends the process by `sig`, as if the signal had come while nothing caught it.
[[noreturn]] void DieBy(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// The terminfo library does not check every allocation it makes: when the first one fails
// (an address-space limit leaves no room for the heap), it crashes. So the program makes
// an allocation of its own first, as large as the library's, and says when there is none.
constexpr size_t START_ROOM = 16 * 1024;

constexpr const char* NO_ROOM_MESSAGE = "not enough memory to start";

bool RoomToStart() {
  void* volatile room = std::malloc(START_ROOM);  // volatile: not optimised away
  std::free(room);
  return room != nullptr;
}

// Everything after the room check; a failure to allocate or an unexpected exception
// propagates to main(), the terminal given back on the way (by Stop() or the destructor).
int Run() {
  if (auto why = qs::Terminal::Unusable(STDIN_FILENO, STDOUT_FILENO)) {
    Complain(why->c_str());
    return 1;
  }
  qs::SystemClock clock;  // before the terminal is taken: it may wait on the time zone
  qs::Terminal terminal(STDIN_FILENO, STDOUT_FILENO, qs::ProgramSizeNotice(), clock);
  qs::Status started;
  try {
    started = terminal.Start();
  } catch (const qs::TerminationSignal& s) {  // killed while waiting for the terminal
    DieBy(s.signal_number());
  }
  if (!started) {
    Complain(started.text().c_str());
    return 1;
  }

  qs::Console console(terminal, terminal, clock);
  int status = 0;
  int sig = 0;
  try {
    status = qs::RunProgram(console);
  } catch (const qs::TerminationSignal& s) {
    sig = s.signal_number();
  } catch (const qs::TerminalLost&) {
    sig = SIGHUP;
  } catch (...) {  // a failure the program cannot go on from: the terminal given back first
    static_cast<void>(terminal.Stop());
    const qs::FailureReport report = qs::ReportOf(std::current_exception());
    Complain(report.text);
    return report.status;
  }
  // A termination signal that came while the terminal was given back ends the process too.
  if (int late = terminal.Stop(); sig == 0) sig = late;
  if (sig != 0) DieBy(sig);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto status = qs::HandleCommandLine(argc, argv)) return *status;

  if (!RoomToStart()) {
    Complain(NO_ROOM_MESSAGE);
    return 70;
  }
  try {
    return Run();
  } catch (const std::bad_alloc&) {
    Complain(NO_ROOM_MESSAGE);
  } catch (const std::exception& e) {
    Complain(e.what());
  }
  return 70;
}
