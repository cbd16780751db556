#pragma once
// Which key a complete control sequence stands for, in the forms terminals send: xterm in
// both cursor-key modes, VTE, tmux, GNU screen, the Linux console, rxvt/urxvt, kitty, and
// the extended forms (xterm modifyOtherKeys "CSI 27;m;code~", "CSI code;m u", kitty's
// "CSI code:shifted;mods:event;text u"). Nothing comes back for a sequence that is no key
// (a report, a key release, an unknown key); the caller drops it whole.

#include <optional>

#include "model/control_sequence.h"
#include "model/key_map.h"

namespace qs {

// The key of `ESC [ <body>`, complete with its final byte, which may be '$' (rxvt Shift)
// when it directly followed digits.
std::optional<TerminalKey> CsiKey(const ControlSequence& body);
// The key of `ESC O <body>`, complete with its final byte.
std::optional<TerminalKey> Ss3Key(const ControlSequence& body);
// The key of the Linux console's `ESC [ [ <byte>` (F1-F5).
std::optional<TerminalKey> LinuxConsoleKey(char byte);

}  // namespace qs
