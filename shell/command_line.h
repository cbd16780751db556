#pragma once
// The command line: -h/--help and -V/--version, or nothing at all to run the program.

#include <optional>

namespace qs {

// Handles what the command line asks for. Returns the exit status when the program is to
// end at once (the help or the version printed, or a wrong argument refused on standard
// error), and nothing when there are no arguments and the program runs.
std::optional<int> HandleCommandLine(int argc, char** argv);

}  // namespace qs
