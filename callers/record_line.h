#pragma once
// The printed form of one record: the record number as a number item, a tab to column 9
// and the record's 64 characters with a line end. Up to six digits the text stands in
// columns 9-72; a seven-digit number fills columns 1-9, so the text moves to column 9 of
// the next row. Control codes in the record act on the screen model as any printed text
// does; no byte of a record reaches the terminal as a control.

#include <cstdint>

#include "callers/callers_file.h"
#include "model/console.h"

namespace qs {

inline constexpr char DIAMOND = 4;  // the marker of a match on a monochrome display

void RecordLine(Console& console, int64_t n, const CallerRecord& text);
// The monochrome match form: the number, a tab to column 8, then the diamond joined to
// the 64 characters as one 65-character item, and a line end.
void MarkedRecordLine(Console& console, int64_t n, const CallerRecord& text);

}  // namespace qs
