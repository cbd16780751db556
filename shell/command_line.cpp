#include "shell/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "model/utf8.h"
#include "shell/version.h"

namespace qs {

// Nothing here allocates: the command line is answered before the program checks that it
// has room to start, so even under a tight memory limit --help, --version and the
// complaints come out whole.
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
    "  -V, --version  show the version and exit\n"
    "  --             the end of the options (no argument may follow)\n"
    "\n"
    "Long options may be abbreviated (--vers) and short ones bundled (-Vh).\n"
    "\n"
    "Exit status: 0 on every way out of the program and after --help or --version;\n"
    "1 when the terminal cannot be used, the CALLERS file cannot be looked for, or\n"
    "the help or the version cannot be written; 2 for a wrong argument; 70 for an\n"
    "internal failure or not enough memory.\n"
    "\n"
    "The keys and everything else: man quillermantascope\n";

enum class Request { Run, Help, Version, Refused };

// The length of the character at the start of `text` when it is a whole, well-formed
// UTF-8 one that is no control (C0, DEL, or C1: U+0080 to U+009F); 0 otherwise.
size_t PrintableUtf8Length(std::string_view text) {
  const std::optional<DecodedUtf8> c = DecodeUtf8(text);
  if (!c || c->code_point < 0x20 || (c->code_point >= 0x7F && c->code_point <= 0x9F)) return 0;
  return c->length;
}

// Writes an argument as it was typed, but never a byte the terminal would act on: the
// controls (C0, DEL, C1) and bytes that are not part of a valid UTF-8 character go out as
// a backslash and three octal digits, so a complaint can neither move, clear nor reset the
// terminal nor take more than its one line.
void PutArgument(std::string_view argument) {
  while (!argument.empty()) {
    const auto byte = static_cast<unsigned char>(argument[0]);
    size_t length = byte >= 0x20 && byte < 0x7F ? 1 : PrintableUtf8Length(argument);
    if (length == 0) {
      std::fprintf(stderr, "\\%03o", byte);
      length = 1;
    } else {
      std::fwrite(argument.data(), 1, length, stderr);
    }
    argument.remove_prefix(length);
  }
}

// Says on standard error what was wrong, naming the argument, and where to look.
void Refuse(std::string_view before, std::string_view argument, std::string_view after = "") {
  std::fprintf(stderr, "%.*s: %.*s'", static_cast<int>(COMMAND_NAME.size()), COMMAND_NAME.data(),
               static_cast<int>(before.size()), before.data());
  PutArgument(argument);
  std::fprintf(stderr, "'%.*s\nTry '%.*s --help' for more information.\n",
               static_cast<int>(after.size()), after.data(), static_cast<int>(COMMAND_NAME.size()),
               COMMAND_NAME.data());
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
        const char short_option[] = {'-', static_cast<char>(optopt)};
        Refuse("unknown option ", {short_option, sizeof short_option});
      } else if (optopt != 0) {
        Refuse("option ", argument.substr(0, argument.find('=')), " takes no value");
      } else {
        Refuse("unknown option ", argument);
      }
      return Request::Refused;
    }
    if (request == Request::Run) request = option == 'h' ? Request::Help : Request::Version;
  }
  if (optind < argc) {
    Refuse("unexpected argument ", argv[optind]);
    return Request::Refused;
  }
  return request;
}

// Ends the printing of the help or the version: a failed write is told on standard error.
int CheckPrinted() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  const int error = errno;
  std::fprintf(stderr, "%.*s: cannot write to standard output: %s\n",
               static_cast<int>(COMMAND_NAME.size()), COMMAND_NAME.data(),
               error != 0 ? std::strerror(error) : "write error");
  return STATUS_WRITE_FAILED;
}

}  // namespace

std::optional<int> HandleCommandLine(int argc, char** argv) {
  switch (Parse(argc, argv)) {
    case Request::Run:
      return std::nullopt;
    case Request::Help:
      errno = 0;
      std::fputs(USAGE, stdout);
      return CheckPrinted();
    case Request::Version:
      errno = 0;
      std::printf("%.*s %.*s\n", static_cast<int>(COMMAND_NAME.size()), COMMAND_NAME.data(),
                  static_cast<int>(PROGRAM_VERSION.size()), PROGRAM_VERSION.data());
      return CheckPrinted();
    case Request::Refused:
      return STATUS_MISUSE;
  }
  return STATUS_MISUSE;
}

}  // namespace qs
