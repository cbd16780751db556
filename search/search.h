#pragma once
// The search: asks for a file name, then scans the callers log from the newest record to
// the oldest, printing each record, highlighting each match, printing the record after it
// and pausing there.

#include "model/console.h"

namespace qs {

inline constexpr int STEP_PROMPT = 10, STEP_SCAN = 20, STEP_PAUSE = 30, STEP_NEXT = 40,
                     STEP_END = 50, STEP_CLOSE = 60;

// Returns to the menu entry. Run-time errors leave with the step number in which they
// arose. `mono` selects the monochrome colours and the diamond marker.
void SearchCallers(Console& console, bool mono);

}  // namespace qs
