#pragma once
// The program's notice for a terminal smaller than its 80x25 screen: the words shown in the
// screen's place and the keys that end the program from behind it (the ones the words
// name, and Esc, which ends it from the menu too). The terminal shows it (Terminal).

#include "terminal/size_policy.h"

namespace qs {

SizeNotice ProgramSizeNotice();

}  // namespace qs
