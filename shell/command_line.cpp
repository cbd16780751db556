#include "shell/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "shell/version.h"

namespace qs {

namespace {

constexpr int STATUS_MISUSE = 2;
constexpr int STATUS_WRITE_FAILED = 1;

constexpr const char* USAGE =
    "Usage: quillermantascope [OPTION]\n"
    "\n"
    "Searches and browses the RBBS callers log, the file CALLERS in the current\n"
    "directory, on a full-screen 80x25 display. Run it in the board's folder.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

enum class Request { Run, Help, Version, Refused };

// Says on standard error what was wrong and where to look.
void Refuse(const std::string& what) {
  std::string name(COMMAND_NAME);
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", name.c_str(),
               what.c_str(), name.c_str());
}

Request Parse(int argc, char** argv) {
  static const option LONG_OPTIONS[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  // '+': options end at the first operand, so argv[optind] is always the argument being
  // read and can be named in a complaint.
  opterr = 0;
  Request request = Request::Run;
  for (;;) {
    const std::string_view argument = optind < argc ? argv[optind] : "";
    const int option = getopt_long(argc, argv, "+hV", LONG_OPTIONS, nullptr);
    if (option == -1) break;
    if (option == '?') {
      if (!argument.starts_with("--")) {
        Refuse("unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'");
      } else if (optopt != 0) {
        std::string_view name = argument.substr(0, argument.find('='));
        Refuse("option '" + std::string(name) + "' takes no value");
      } else {
        Refuse("unknown option '" + std::string(argument) + "'");
      }
      return Request::Refused;
    }
    if (request == Request::Run) request = option == 'h' ? Request::Help : Request::Version;
  }
  if (optind < argc) {
    Refuse("unexpected argument '" + std::string(argv[optind]) + "'");
    return Request::Refused;
  }
  return request;
}

// Writes `text` to standard output; a failed write is told on standard error.
int PrintOut(const std::string& text) {
  errno = 0;
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  const int error = errno;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n",
               std::string(COMMAND_NAME).c_str(),
               error != 0 ? std::strerror(error) : "write error");
  return STATUS_WRITE_FAILED;
}

}  // namespace

std::optional<int> HandleCommandLine(int argc, char** argv) {
  switch (Parse(argc, argv)) {
    case Request::Run:
      return std::nullopt;
    case Request::Help:
      return PrintOut(USAGE);
    case Request::Version:
      return PrintOut(std::string(COMMAND_NAME) + " " + std::string(PROGRAM_VERSION) + "\n");
    case Request::Refused:
      return STATUS_MISUSE;
  }
  return STATUS_MISUSE;
}

}  // namespace qs
