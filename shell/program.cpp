#include "shell/program.h"

#include <chrono>
#include <cstdint>
#include <string>

#include "browse/browse.h"
#include "callers/callers_file.h"
#include "model/key_codes.h"
#include "model/line_input.h"
#include "model/runtime_error.h"
#include "search/search.h"
#include "shell/log_check.h"
#include "shell/title_screen.h"
#include "terminal/exits.h"
#include "terminal/machine.h"

namespace qs {

namespace {

// Program-wide state: a fresh value at every menu entry, so nothing survives a return
// to the menu.
struct ProgramState {
  bool mono = false;
  std::string key;
};

enum class MenuChoice { Search, Browse, Finish };

constexpr auto BREAK_PAUSE = std::chrono::milliseconds(250);

int Finish(Console& c) {
  c.SetColours(PLAIN_COLOURS);
  c.Clear();
  c.Present();
  return 0;
}

// The text of the not-found and error screens stands in row 13 from column 2: the tab to
// column 2 from row 12, column 20 starts a new line.
void PressAnyKey(Console& c) {
  c.LineEnd();
  c.Tab(2);
  c.PrintLine(" press any key to continue...");
  c.WaitKey();
}

void NotFoundScreen(Console& c) {
  c.Clear();
  c.Locate(12, 20);
  c.Tab(2);
  c.PrintLine(" CALLERS file not found...");
  PressAnyKey(c);
}

void ErrorScreen(Console& c, const RuntimeError& error) {
  c.Clear();
  // The log was closed as the failed statement was abandoned.
  c.Locate(12, 20);
  c.Tab(2);
  c.Print(" error ");
  c.PrintNumber(error.number());
  c.Print(" in line ");
  c.PrintNumber(error.step(), ItemEnd::LineEnd);
  PressAnyKey(c);
}

// Ctrl-C at the search prompt: the program ends at once, its screen left as it is.
int BreakExit(Console& c) {
  c.LineEnd();
  c.Print("Hit any key to return to system");
  c.Pause(BREAK_PAUSE);
  c.DiscardTypeAhead();
  c.WaitKey();
  c.LineEnd();
  c.Present();
  return 0;
}

void StatusLine(Console& c) {
  c.Locate(25, 2);
  c.Print(c.DateText(), ItemEnd::NextZone);
  c.Print(c.TimeText(), ItemEnd::NextZone);
  c.Tab(50);
  c.Print("For use with RBBS callers file");
}

MenuChoice MainMenu(Console& c, ProgramState& state) {
  for (;;) {
    state.key = UpperKey(c.ReadKey());
    StatusLine(c);
    const std::string& key = state.key;
    if (key.empty()) {
      c.WaitKeyOrNextSecond();  // nothing to do until a key or the clock's next second
    } else if (key == "1") {
      return MenuChoice::Search;
    } else if (key == "2") {
      return MenuChoice::Browse;
    } else if (key == "3" || key == "Q" || key == "X" || key == ESC_KEY) {
      return MenuChoice::Finish;
    } else {
      c.Beep();
    }
  }
}

}  // namespace

int RunProgram(Console& c) {
  try {
    int16_t exists = FALSE16;
    FileExists(std::string(CALLERS_NAME) + '\0', exists);
    if (exists == FALSE16) {
      ThrowUnlessLogIsAbsent(CALLERS_NAME);
      NotFoundScreen(c);
      return Finish(c);
    }
    for (;;) {  // the menu entry
      ProgramState state;
      c.KeyLineOff();
      int16_t colour = FALSE16;
      DisplayIsColour(c, colour);
      state.mono = colour == FALSE16;
      TitleScreen(c, state.mono);
      switch (MainMenu(c, state)) {
        case MenuChoice::Search:
          SearchCallers(c, state.mono);
          break;
        case MenuChoice::Browse:
          BrowseCallers(c, state.mono);
          break;
        case MenuChoice::Finish:
          return Finish(c);
      }
    }
  } catch (const RuntimeError& error) {
    ErrorScreen(c, error);
    return Finish(c);
  } catch (const BreakRequested&) {
    return BreakExit(c);
  } catch (const QuitRequested&) {
    return Finish(c);
  }
}

}  // namespace qs
