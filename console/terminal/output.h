#pragma once
// The way out to the terminal: the only code that holds the tty's output descriptor and
// the escape sequences the program sends. It owns the renderer (and so the front buffer,
// what the terminal shows), takes a screen and a bell count, and never changes the screen.
//
// Output is paced by the line. The descriptor is a private non-blocking open of the tty
// (or the shared one made non-blocking for the while), so a terminal that reads slowly,
// or not at all, never holds the program up. While the terminal answers status reports,
// output goes in flights, each ending with a status question (terminal/flight_pacing.h).
// A screen presented while a frame is still unsent waits for it, unless the difference
// from what the terminal shows once the sent part is through (cut at the end of the
// sequence or character in progress) costs fewer bytes than the rest of that frame and
// the difference after it: then that difference replaces what has not been sent, inside
// the frame's update.
//
// Modes: at start-up the terminal is asked the state of every mode the program may change,
// and the answers decide what is set and given back (model/terminal_modes.h).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/answer_sequences.h"
#include "model/clock.h"
#include "model/renderer.h"
#include "model/screen.h"
#include "model/sequence_cut.h"
#include "model/terminal_modes.h"
#include "terminal/flight_pacing.h"
#include "terminal/status.h"
#include "terminal/terminal_type.h"
#include "terminal/tty.h"

namespace qs {

class TerminalOutput {
 public:
  // An ANSI terminal in a UTF-8 locale.
  // `clock`: what times the answers, the flights and the way out.
  TerminalOutput(int out_fd, ColourStyle style, Clock& clock);
  TerminalOutput(int out_fd, const TerminalLanguage& language, Clock& clock);
  ~TerminalOutput();
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  // A new hold on the terminal: output goes to `fd` from now on (the hold's descriptor, a
  // private open of the tty or the caller's made non-blocking where it can be), with
  // nothing of an earlier hold's left. Close(): to the caller's descriptor again (the
  // hold closes its own).
  void Open(int fd);
  void Close();
  // Where output goes (for poll() and the crash path).
  int fd() const { return fd_; }

  // The questions of start-up (TerminalModes::Questions).
  std::string Questions() const { return modes_.Questions(); }
  // An answer of the terminal, read from its input.
  void TakeAnswer(const TerminalAnswer& answer);
  // The answer to the oldest status question open came at `now`.
  void TakeStatusAnswer(SteadyTime now) { pacing_.TakeStatusAnswer(now); }
  // Questions written and not answered yet, and when the last one's answer can come at the
  // earliest (FlightPacing).
  int unanswered() const { return pacing_.unanswered(); }
  SteadyTime answer_expected_at() const { return pacing_.answer_expected_at(); }
  // While a question is open, until when its answer is waited for; nothing when none is.
  std::optional<SteadyTime> AnswerDue(SteadyTime now) const { return pacing_.AnswerDue(now); }

  // What puts the terminal into the program's modes, and what gives them back. Both follow
  // the answers taken until KeepModes() (TerminalModes::Keep).
  std::string SetUpText() const { return modes_.SetUpText(); }
  std::string RestoreText() const { return modes_.RestoreText(); }
  void KeepModes() { modes_.Keep(); }

  // Sends `bytes` now (ahead of any frame not begun). A failure when the terminal is gone.
  Status Send(std::string_view bytes);
  // Sends the questions of start-up.
  Status Ask(SteadyTime now);

  // The terminal's size: below 80x25 a notice is shown in place of the screen
  // (terminal/size_policy.h), its words from `text` (the program's).
  void SetSize(TtySize size);
  void SetNoticeText(std::function<std::string(TtySize)> text) { notice_text_ = std::move(text); }
  bool TooSmall() const;
  // The terminal's contents are unknown: the next frame redraws everything.
  void Invalidate();

  // What Present() did: made a frame (the screen's damage and the bells are spent), left
  // the screen for later (the last frame is still on its way or unanswered: present again
  // later), or found the terminal gone (it stays lost()).
  enum class [[nodiscard]] Presented{Frame, Later, Lost};
  // Brings the terminal towards `screen`, ringing `bells`.
  Presented Present(const Screen& screen, int bells, SteadyTime now);
  // Writes what the terminal takes now of the frame on its way. A failure when the
  // terminal is gone (it stays lost()).
  Status Flush();
  // Bytes are waiting to be written (for the terminal to take them, or for an answer).
  bool pending() const { return sent_ < out_.size(); }
  // Bytes are waiting for the terminal to take them: the kernel took no more.
  bool WaitsForRoom() const { return pending() && kernel_full_; }
  // A screen was presented and not drawn, and a frame can be made now.
  bool WantsFrame(SteadyTime now) const {
    return owed_ && !pending() && !pacing_.AwaitingAnswer(now);
  }
  // When output waiting for an answer stops waiting (nothing: none waits for one).
  std::optional<SteadyTime> AnswerDeadline(SteadyTime now) const;

  // The way out: the frame on its way is cut at the end of the sequence or character in
  // progress, then the restore text follows. When the terminal has stopped reading (the
  // kernel takes nothing, or an answer is overdue), the output that never left is thrown
  // away first (tcflush), so that the questions in it never reach the terminal once the
  // program has gone. Waits at most `limit` in all and gives up once the terminal has
  // taken nothing for `stall()` (asked again at every try, so that a termination signal
  // meanwhile can shorten it). A failure unless everything was written.
  Status Leave(std::chrono::milliseconds limit,
               const std::function<std::chrono::milliseconds()>& stall);

  bool lost() const { return lost_; }
  void SetLost() { lost_ = true; }
  uint64_t bytes() const { return bytes_; }

 private:
  const EscapeVocabulary& vocabulary() const { return renderer_.vocabulary(); }
  void Queue(std::string_view bytes);
  // Where the next bytes to write end: false while the flights in the air are unanswered.
  bool StartFlight(SteadyTime now);
  bool Stalled(SteadyTime now) const;
  // Replaces the frame's unsent rest with the difference to `screen` from what the
  // terminal shows once the bytes kept are through, where that is shorter.
  bool ReplaceUnsent(const Screen& screen, int bells);

  Clock& clock_;
  int shared_fd_;
  int fd_;
  Renderer renderer_;
  TerminalModes modes_;  // of renderer_'s vocabulary
  TtySize size_;
  std::function<std::string(TtySize)> notice_text_;
  bool notice_shown_ = false;

  std::string out_;  // the bytes on their way, the first sent_ of them written
  size_t sent_ = 0;
  size_t flight_end_ = 0;     // where the flight being written ends in out_
  bool flight_asks_ = false;  // it ends with a status question
  bool kernel_full_ = false;  // the last write left bytes the kernel did not take
  bool owed_ = false;
  // out_ holds one frame and nothing sent after it: a newer screen may replace its rest.
  bool unsent_is_frame_ = false;
  FlightPacing pacing_;
  bool lost_ = false;
  uint64_t bytes_ = 0;
};

}  // namespace qs
