#pragma once
// The printed form of one record: the record number as a number item, a tab to column 9
// and the record's 64 characters with a line end. Up to six digits the text stands in
// columns 9-72. A longer number leaves the position past column 9: the tab then writes
// nothing and the text follows the number's trailing blank on the same row, so a record
// keeps one row as long as 80 columns hold it (numbers of up to 14 digits). Control codes
// in the record act on the screen model as any printed text does; no byte of a record
// reaches the terminal as a control.

#include <cstdint>

#include "callers/callers_file.h"
#include "model/console.h"

namespace qs {

inline constexpr char DIAMOND = 4;  // the marker of a match on a monochrome display

void RecordLine(Console& console, int64_t n, const CallerRecord& text);
// The monochrome match form: the number, a tab to column 8, then the diamond joined to
// the 64 characters as one 65-character item, and a line end. Up to five digits the
// diamond stands in column 8; from six digits it follows the number's trailing blank.
void MarkedRecordLine(Console& console, int64_t n, const CallerRecord& text);

}  // namespace qs
