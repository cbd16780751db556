#include "search/search.h"

#include "console/runtime_error.h"

namespace qs {

void SearchCallers(Console& console, bool) { console.Beep(); }  // not built yet

}  // namespace qs
