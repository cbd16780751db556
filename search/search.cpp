#include "search/search.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "callers/callers_file.h"
#include "callers/page_colours.h"
#include "callers/record_line.h"
#include "model/key_codes.h"
#include "model/line_input.h"
#include "model/runtime_error.h"
#include "search/held_lines.h"
#include "search/record_match.h"

namespace qs {

namespace {

// Step 10: the explanation and the prompt; the search text as typed (empty: no search).
std::string AskForName(Console& c, const PageColours& colours) {
  c.SetColours(colours.page);
  c.Clear();
  c.Locate(17);
  c.Tab(4);
  c.PrintLine("Searches for a specified file and returns");
  c.Tab(4);
  c.PrintLine("the name of the user who uploaded it.");
  c.Tab(4);
  c.PrintLine("The search is case sensitive.");
  c.LineEnd();
  c.Tab(4);
  c.Print("Input filename to search for: ");
  return LineInput(c);
}

void PrintMatch(Console& c, bool mono, const PageColours& colours, int64_t n,
                const CallerRecord& record) {
  c.SetColours(colours.match);
  if (mono) {
    MarkedRecordLine(c, n, record);
  } else {
    RecordLine(c, n, record);
  }
  c.SetColours(colours.page);
}

enum class ScanEnd { Finished, Abandoned, NewSearch };

// Step 40's key check: a key without waiting; when there is none and a frame is due, the
// lines held back go into the screen first.
std::optional<PcKey> ReadKeyShowing(Console& c, HeldRecordLines& held) {
  std::optional<PcKey> key = c.PollKey();
  if (!key && c.FrameDue()) {
    held.PrintHeld(c);
    c.Present();
  }
  return key;
}

// Steps 20 to 50: from the newest record down. `step` follows the step in progress. Plain
// record lines are held back until a frame, a match, the end or an error shows them. The
// records are tested where the file's block holds them; the block is dropped before every
// wait for a key, so that what comes after the wait is read after it.
ScanEnd ScanRecords(Console& c, bool mono, const PageColours& colours, CallersFile& file,
                    const RecordMatcher& matcher, int& step, HeldRecordLines& held) {
  int64_t current = file.RecordCount();
  for (;;) {
    step = STEP_SCAN;
    // Held lines are the block's bytes, borrowed: copied before a read may change them.
    if (!file.InBlock(current)) held.Keep();
    const RecordBytes record = file.Record(current);
    if (!matcher.Matches(record)) {
      held.PrintBorrowed(c, current, record);
    } else {
      held.PrintHeld(c);
      PrintMatch(c, mono, colours, current, CopyOf(record));
      --current;
      if (current < 1) break;
      const CallerRecord next = file.ReadRecord(current);
      if (file.AtEnd()) break;
      RecordLine(c, current, next);  // the record after a match is never tested

      step = STEP_PAUSE;
      file.DropBlock();
      const PcKey key = UpperCaseKeyText(c.WaitKey());
      if (key == ESC_KEY || key == PcKey::Char('Q')) return ScanEnd::Abandoned;
    }

    step = STEP_NEXT;
    --current;
    if (current < 1) break;
    if (ReadKeyShowing(c, held) == ESC_KEY) {
      held.PrintHeld(c);
      return ScanEnd::NewSearch;
    }
  }
  held.PrintHeld(c);
  step = STEP_END;
  file.DropBlock();
  c.WaitKey();
  return ScanEnd::Finished;
}

ScanEnd Scan(Console& c, bool mono, const PageColours& colours, CallersFile& file,
             std::string_view text, int& step) {
  HeldRecordLines held;
  try {
    return ScanRecords(c, mono, colours, file, RecordMatcher(text), step, held);
  } catch (...) {
    held.PrintHeld(c);  // the error screen comes on what printing every line would show
    throw;
  }
}

}  // namespace

void SearchCallers(Console& c, bool mono) {
  const PageColours& colours = PageColoursFor(mono);
  int step = STEP_PROMPT;
  try {
    CallersFile file(c);
    for (;;) {
      step = STEP_PROMPT;
      std::string text = AskForName(c, colours);
      if (text.empty()) return;
      c.SetColours(colours.page);
      c.Clear();
      file.OpenCallers();
      ScanEnd end = Scan(c, mono, colours, file, text, step);
      if (end != ScanEnd::NewSearch) step = STEP_CLOSE;  // Esc in step 40 closes in step 40
      file.CloseCallers();
      if (end != ScanEnd::NewSearch) return;
    }
  } catch (RuntimeError& error) {
    error.set_step(step);
    throw;
  }
}

}  // namespace qs
