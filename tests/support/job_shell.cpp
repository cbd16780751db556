/*
 * Drives an interactive bash through a PtyProcess by typing command lines and waiting for a
 * numbered mark that the shell prints after each one. Modes and Resize both go through Run, then
 * search only the output that came after an offset they took first, so older answers do not count.
 * ProcessState and WaitForState stand apart from the shell and poll /proc for a pid, such as the
 * one Child returns.
 */
#include "support/job_shell.h"

#include <poll.h>

#include <fstream>
#include <iterator>
#include <regex>

namespace qs::test {

namespace {

using namespace std::chrono_literals;

PtyOptions ShellOptions(const TempDir& dir) {
  PtyOptions options;
  options.program = "/bin/bash";
  options.answer_after = 0ms;  // the program's questions; the shell asks none
  options.extra_env = {"HOME=" + dir.path().string(), "PS1=$ ", "INPUTRC=/dev/null",
                       "HISTFILE=/dev/null", "PROMPT_COMMAND="};
  return options;
}

}  // namespace

Shell::Shell(const TempDir& dir) : sh_(ShellOptions(dir)) {}

bool Shell::Run(const std::string& command) {
  const std::string mark = "DONE-" + std::to_string(++runs_);
  const size_t from = sh_.output().size();
  // The mark is made by the shell, so the echo of the line typed does not hold it.
  sh_.Type(command + "; echo DONE-$((" + std::to_string(runs_) + "))\r");
  // The line end belongs to the needle, or DONE-1 would also match the start of DONE-12.
  return sh_.WaitFor(mark + "\r\n", from);
}

std::string Shell::Modes() {
  const size_t from = sh_.output().size();
  if (!Run("echo \"MODES[$(stty -g)]\"")) return "none";
  static const std::regex MODES("MODES\\[([0-9a-f:]+)\\]");
  std::smatch m;
  const std::string out = sh_.output().substr(from);
  if (!std::regex_search(out, m, MODES)) return "none";
  return m[1];
}

bool Shell::Resize(int cols, int rows) {
  // stty prints rows first: 80 columns by 25 rows is awaited as SIZE[25 80].
  const std::string told = "SIZE[" + std::to_string(rows) + " " + std::to_string(cols) + "]";
  constexpr int TRIES = 10;
  for (int i = 0; i < TRIES; ++i) {
    sh_.Resize(cols, rows);
    // Taken anew on each try, so that an earlier try's answer is not found again.
    const size_t from = sh_.output().size();
    if (!Run("echo \"SIZE[$(stty size)]\"")) return false;
    if (sh_.output().find(told, from) != std::string::npos) return true;
  }
  return false;
}

pid_t Shell::Child() const {
  const std::string pid = std::to_string(sh_.pid());
  std::ifstream children("/proc/" + pid + "/task/" + pid + "/children");
  // Stays -1 when the list is empty, as the extraction then fails before it stores anything.
  pid_t child = -1;
  children >> child;
  return child;
}

char ProcessState(pid_t pid) {
  std::string text;
  try {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    text.assign(std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return 0;
  }
  // The name in parentheses may itself hold blanks or ')', so the last ')' counts: "7 (a) b) S 1"
  // gives 'S'.
  const size_t name_end = text.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= text.size()) return 0;
  return text[name_end + 2];
}

bool WaitForState(pid_t pid, const std::function<bool(char)>& done,
                  std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done(ProcessState(pid))) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    poll(nullptr, 0, 1);
  }
  return true;
}

}  // namespace qs::test
