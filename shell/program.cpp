#include "shell/program.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "browse/browse.h"
#include "callers/callers_file.h"
#include "model/key_codes.h"
#include "model/line_input.h"
#include "model/runtime_error.h"
#include "search/search.h"
#include "shell/log_check.h"
#include "shell/machine.h"
#include "shell/title_screen.h"
#include "terminal/exits.h"

namespace qs {

namespace {

// Program-wide state: a fresh value at every menu entry, so nothing survives a return
// to the menu.
struct ProgramState {
  bool mono = false;
  std::optional<PcKey> key;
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
    state.key = c.ReadKey();
    if (state.key) state.key = UpperCaseKeyText(*state.key);
    StatusLine(c);
    const std::optional<PcKey>& key = state.key;
    if (!key) {
      c.WaitKeyOrNextSecond();  // nothing to do until a key or the clock's next second
    } else if (key == PcKey::Char('1')) {
      return MenuChoice::Search;
    } else if (key == PcKey::Char('2')) {
      return MenuChoice::Browse;
    } else if (key == PcKey::Char('3') || key == PcKey::Char('Q') || key == PcKey::Char('X') ||
               key == ESC_KEY) {
      return MenuChoice::Finish;
    } else {
      c.Beep();
    }
  }
}

// The program's screens, up to the way out they end in: its exit status.
int RunScreens(Console& c) {
  try {
    if (!FileExists(CALLERS_NAME)) {
      ThrowUnlessLogIsAbsent(CALLERS_NAME);
      NotFoundScreen(c);
      return Finish(c);
    }
    for (;;) {  // the menu entry
      ProgramState state;
      c.KeyLineOff();
      state.mono = !DisplayIsColour(c);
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
  }
}

}  // namespace

int RunProgram(Console& c) {
  // A quit from the too-small notice may come from any screen, the error and *Break*
  // screens included.
  try {
    return RunScreens(c);
  } catch (const QuitRequested&) {
    return Finish(c);
  }
}

}  // namespace qs
