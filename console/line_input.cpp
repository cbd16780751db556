/*
 * Collects one-character keys into a line, echoing each, until Enter ends it. Ctrl-C leaves by
 * exception, before the line end is printed.
 */
#include "console/line_input.h"

#include "console/input_item.h"
#include "console/key_codes.h"

namespace qs {

std::string LineInput(Console& console) {  // stub: no editing yet
  console.Print("? ");
  std::string line;
  for (;;) {
    std::string key = console.WaitKey();
    if (key.size() == 1 && key[0] == KEY_ENTER) break;
    if (key.size() == 1 && key[0] == KEY_CTRL_C) throw BreakRequested();
    // Longer key texts are neither echoed nor kept.
    if (key.size() == 1) {
      line += key;
      console.Print(key);
    }
  }
  console.LineEnd();
  return ParseInputItem(line).value_or("");
}

}  // namespace qs
