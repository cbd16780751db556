#pragma once
// The program's spine: start-up, the menu with its status line, dispatch, the error
// screen and the end.

#include "model/console.h"

namespace qs {

// Runs the program on the console from start-up to its end; gives the exit status.
// Signals and a lost terminal leave by their exceptions (console/terminal/exits.h).
int RunProgram(Console& console);

}  // namespace qs
