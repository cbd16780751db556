#include "browse/browse.h"

namespace qs {

void BrowseCallers(Console& console, bool) { console.Beep(); }  // not built yet

}  // namespace qs
