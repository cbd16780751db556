#include "browse/browse.h"

#include <string>

#include "callers/page_colours.h"
#include "callers/record_line.h"
#include "model/key_codes.h"
#include "shell/machine.h"

namespace qs {

namespace {

// The page's state: the records in the log, and the record the next line further down
// would show (a full page shows next_down + 23 down to next_down + 1). A key reads the
// records it prints with one read, before it prints them.
struct Pager {
  Console& console;
  CallersFile& file;
  int64_t record_count;
  int64_t next_down;

  // Reads the `lines` records from next_down down.
  void ReadLines(int lines) { file.ReadSpan(next_down - lines + 1, next_down); }
  void PrintRecord(int64_t number) { RecordLine(console, number, file.ReadRecord(number)); }
  bool AtTop() const { return next_down == record_count - PAGE_LINES; }
};

void ShowKeyHelp(Console& c) {
  c.Locate(4, 4);
  c.Tab(4);
  c.PrintLine("Browse callers file with these keys");
  c.Locate(6, 4);
  c.Tab(7);
  c.PrintLine("Esc  = quit");
  c.Tab(7);
  c.PrintLine("Home = top of file");
  c.Tab(7);
  c.PrintLine("End  = end of file");
  c.Tab(7);
  c.PrintLine("PgUp = previous 25 lines");
  c.Tab(7);
  c.PrintLine("PgDn = next 25 lines");
  c.Tab(9);
  c.Print("\x18");
  c.PrintLine("  = back 1 line");
  c.Tab(9);
  c.Print("\x19");
  c.Print("  = down 1 line");
  c.Locate(14, 4);
  c.Print("Press any key to start..");
}

void ShowPage(Pager& p) {
  p.ReadLines(PAGE_LINES);
  p.console.Clear();
  for (int line = 0; line < PAGE_LINES; ++line) {
    if (p.next_down < 1) {
      p.next_down = 1;
      return;
    }
    p.PrintRecord(p.next_down);
    --p.next_down;
  }
}

void Home(Pager& p) {
  if (p.AtTop()) return;
  p.next_down = p.record_count;
  ShowPage(p);
}

void PageUp(Pager& p) {
  if (p.AtTop()) return;
  p.next_down += 2 * PAGE_LINES;
  if (p.next_down > p.record_count) p.next_down = p.record_count;
  ShowPage(p);
}

void Up(Pager& p) {
  if (p.AtTop()) return;
  p.next_down += PAGE_LINES + 1;
  ShowPage(p);
}

void Down(Pager& p) {
  if (p.next_down < 1) return;
  p.ReadLines(1);
  p.PrintRecord(p.next_down);
  --p.next_down;
}

void PrintPageFrom(Pager& p) {
  p.ReadLines(PAGE_LINES);
  for (int line = 0; line < PAGE_LINES; ++line) {
    p.PrintRecord(p.next_down);
    --p.next_down;
  }
}

void PageDown(Pager& p) {
  if (p.next_down < 1) return;
  if (p.next_down < PAGE_LINES) p.next_down = PAGE_LINES;
  ScrollWindowUp(p.console, 1, 1, SCREEN_COLS, PAGE_LINES, PAGE_LINES);
  PrintPageFrom(p);
}

void End(Pager& p) {
  if (p.next_down < 1) return;
  p.next_down = PAGE_LINES;
  PrintPageFrom(p);
}

}  // namespace

void BrowseCallers(Console& c, bool mono) {
  c.SetColours(PageColoursFor(mono).page);
  c.Clear();
  CallersFile file(c);
  file.OpenCallers();
  ShowKeyHelp(c);
  c.WaitKey();

  Pager p{c, file, file.RecordCount(), file.RecordCount()};
  ShowPage(p);
  for (;;) {
    file.DropBlock();  // a page may be looked at for hours: the next is read after the key
    const PcKey key = UpperCaseKeyText(c.WaitKey());
    if (!key.extended()) {
      if (key == ESC_KEY || key == PcKey::Char('Q') || key == PcKey::Char('X')) {
        file.CloseCallers();
        return;
      }
      c.Beep();
      continue;
    }
    switch (key.scan) {
      case SCAN_DOWN:
        Down(p);
        break;
      case SCAN_UP:
        Up(p);
        break;
      case SCAN_PGDN:
        PageDown(p);
        break;
      case SCAN_PGUP:
        PageUp(p);
        break;
      case SCAN_HOME:
        Home(p);
        break;
      case SCAN_END:
        End(p);
        break;
      default:
        c.Beep();
    }
  }
}

}  // namespace qs
