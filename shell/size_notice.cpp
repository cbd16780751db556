/*
 * Fills in a notice whose text is a function, so the size it names is the one passed at each call,
 * and whose quit keys include both cases of q.
 */
#include "shell/size_notice.h"

#include <string>

#include "model/key_codes.h"
#include "shell/title_screen.h"

namespace qs {

SizeNotice ProgramSizeNotice() {
  SizeNotice notice;
  notice.text = [](TtySize size) {
    return std::string(PROGRAM_NAME) + " needs a terminal of at least 80x25 (this one is " +
           std::to_string(size.cols) + "x" + std::to_string(size.rows) +
           "). Enlarge it, or press q or Ctrl-C to quit.";
  };
  notice.quit_keys = {PcKey::Char('q'), PcKey::Char('Q'), PcKey::Char(KEY_CTRL_C), ESC_KEY};
  return notice;
}

}  // namespace qs
