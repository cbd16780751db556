#pragma once
// Runs a program with arguments (no shell) and collects what it prints.

#include <string>
#include <vector>

namespace qs::e2e {

struct CommandResult {
  int status = -1;     // the exit status, or 128 + n when signal n ended it
  std::string output;  // standard output and standard error together, unless kept apart
  std::string error;   // standard error, when kept apart
};

struct CommandOptions {
  bool separate_error = false;  // collect standard error in `error`, apart from `output`
  std::string output_file;      // when set, standard output goes to this file (not collected)
};

// `argv[0]` is looked up on PATH. Standard input is /dev/null; TMUX is taken out of the
// environment so that a test run inside tmux drives only its own server.
CommandResult RunCommand(const std::vector<std::string>& argv, const CommandOptions& options = {});

// Quotes `text` for a POSIX shell.
std::string ShellQuote(const std::string& text);

}  // namespace qs::e2e
