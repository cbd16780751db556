#pragma once
// The way out to the terminal: the only code that holds the tty's output descriptor and
// the escape sequences the program sends. It owns the renderer (and so the front buffer,
// what the terminal shows), takes a screen and a bell count, and never changes the screen.
//
// Output is paced by the line. The descriptor is a private non-blocking open of the tty
// (or the shared one made non-blocking for the while), so a terminal that reads slowly,
// or not at all, never holds the program up. While the terminal answers status reports,
// output goes in flights, each ending with a status question (`CSI 5 n`), and at most
// FLIGHTS_IN_AIR of them are unanswered at once: an answer tells that the line has taken
// everything before its question. A flight is about FLIGHT_TIME of the line's speed, as
// measured from the answers, so the kernel's buffer never holds more than a moment of the
// line's time, whatever the line's speed. A screen presented while a frame is still
// unsent waits for it, unless the difference from what the terminal shows once the sent
// part is through (cut at the end of the sequence or character in progress) costs fewer
// bytes than the rest of that frame and the difference after it: then that difference
// replaces what has not been sent, inside the frame's update. Once a question
// goes unanswered for ANSWER_PATIENCE after it can have reached the terminal, output is
// paced by the descriptor alone (what the kernel takes) until an answer comes again.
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

#include "model/clock.h"
#include "model/renderer.h"
#include "model/screen.h"
#include "model/terminal_answers.h"
#include "model/terminal_modes.h"
#include "terminal/status.h"
#include "terminal/terminal_type.h"
#include "terminal/tty.h"

namespace qs {

// How many bytes of `rest` finish the escape sequence or UTF-8 character that `sent`
// (everything before it, as written) ends inside; 0 when `sent` ends between them.
size_t BytesToFinishCut(std::string_view sent, std::string_view rest);

class TerminalOutput {
 public:
  // How long an answer is waited for, from when its question can have reached the
  // terminal, before it is taken as lost.
  static constexpr std::chrono::milliseconds ANSWER_PATIENCE{2000};
  // A flight: about this much of the line's time, within these sizes (the first, before the
  // line's speed is known, is small, so that a slow line is measured early).
  static constexpr std::chrono::milliseconds FLIGHT_TIME{250};
  static constexpr size_t FIRST_FLIGHT_BYTES = 512;
  static constexpr size_t MIN_FLIGHT_BYTES = 128;
  static constexpr size_t MAX_FLIGHT_BYTES = 65536;
  static constexpr int FLIGHTS_IN_AIR = 2;
  // An answer this late after its question can have reached the terminal tells that the
  // terminal has stopped reading (see Leave()).
  static constexpr std::chrono::milliseconds ANSWER_OVERDUE{250};

  // An ANSI terminal in a UTF-8 locale.
  TerminalOutput(int out_fd, ColourStyle style);
  TerminalOutput(int out_fd, const TerminalLanguage& language);
  ~TerminalOutput();
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  // Opens the private non-blocking descriptor; when the tty cannot be opened again, the
  // caller's descriptor is used (which the caller then makes non-blocking where it can, see
  // SharedNonBlocking). Closes it again.
  void Open();
  void Close();
  // Where output goes (for poll() and the crash path).
  int fd() const { return fd_; }
  // Output goes through a private open of the tty.
  bool private_fd() const { return private_fd_; }

  // The questions of start-up (TerminalModes::Questions).
  std::string Questions() const { return modes_.Questions(); }
  // An answer of the terminal, read from its input.
  void TakeAnswer(const TerminalAnswer& answer);
  // The answer to the oldest status question open came at `now`.
  void TakeStatusAnswer(SteadyTime now);
  // Questions written and not answered yet, and when the last one's answer can come at the
  // earliest: when it can have reached the terminal, from the bytes ahead of it at the
  // line's measured speed (or the round trip of the last answer).
  int unanswered() const { return unanswered_; }
  SteadyTime answer_expected_at() const { return reach_at_; }
  // While a question is open, until when its answer is waited for; nothing when none is.
  std::optional<SteadyTime> AnswerDue(SteadyTime now) const;

  // What puts the terminal into the program's modes, and what gives them back. Both follow
  // the answers taken until KeepModes() (TerminalModes::Keep).
  std::string SetUpText() const { return modes_.SetUpText(); }
  std::string RestoreText() const { return modes_.RestoreText(); }
  void KeepModes() { modes_.Keep(); }

  // Sends `bytes` now (ahead of any frame not begun). A failure when the terminal is gone.
  Status Send(std::string_view bytes);
  // Sends the questions of start-up.
  Status Ask(SteadyTime now);

  // The terminal's size: below 80x25 a notice is shown in place of the screen.
  void SetSize(TtySize size);
  bool TooSmall() const;
  // The terminal's contents are unknown: the next frame redraws everything.
  void Invalidate();

  // Brings the terminal towards `screen`, ringing `bells`. True when a frame was made (the
  // screen's damage and the bells are spent), false when the last frame is still on its
  // way or unanswered (present again later). Check lost() afterwards.
  bool Present(const Screen& screen, int bells, SteadyTime now);
  // Writes what the terminal takes now of the frame on its way. A failure when the
  // terminal is gone (it stays lost()).
  Status Flush();
  // Bytes are waiting to be written (for the terminal to take them, or for an answer).
  bool pending() const { return sent_ < out_.size(); }
  // Bytes are waiting for the terminal to take them: the kernel took no more.
  bool WaitsForRoom() const { return pending() && kernel_full_; }
  // A screen was presented and not drawn, and a frame can be made now.
  bool WantsFrame(SteadyTime now) const { return owed_ && !pending() && !AwaitingAnswer(now); }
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
  bool AwaitingAnswer(SteadyTime now) const;
  void Queue(std::string_view bytes);
  // Where the next bytes to write end: false while the flights in the air are unanswered.
  bool StartFlight(SteadyTime now);
  void QuestionWritten(SteadyTime now);
  // A question unanswered too long: frames stop waiting for answers until one comes.
  void GiveUpIfOverdue(SteadyTime now);
  bool Stalled(SteadyTime now) const;
  // Replaces the frame's unsent rest with the difference to `screen` from what the
  // terminal shows once the bytes kept are through, where that is shorter.
  bool ReplaceUnsent(const Screen& screen, int bells);

  int shared_fd_;
  int fd_;
  bool private_fd_ = false;
  Renderer renderer_;
  TerminalModes modes_;  // of renderer_'s vocabulary
  TtySize size_;
  bool notice_shown_ = false;

  std::string out_;  // the bytes on their way, the first sent_ of them written
  size_t sent_ = 0;
  size_t flight_end_ = 0;     // where the flight being written ends in out_
  bool flight_asks_ = false;  // it ends with a status question
  bool kernel_full_ = false;  // the last write left bytes the kernel did not take
  bool owed_ = false;
  bool answering_ = false;  // the terminal answers status questions: flights are paced by them
  // The status questions written and not answered, oldest first: bytes() after each, and
  // when it was written.
  struct Question {
    uint64_t bytes_at;
    SteadyTime written_at;
  };
  std::vector<Question> questions_;
  int unanswered_ = 0;
  SteadyTime reach_at_{};
  uint64_t acked_bytes_ = 0;  // bytes() up to the last question answered
  SteadyTime last_answer_at_{};
  SteadyTime::duration round_trip_{};  // of the last answer
  double rate_ = 0;                    // bytes a second the line carries (0: not measured)
  size_t flight_bytes_ = FIRST_FLIGHT_BYTES;
  bool lost_ = false;
  uint64_t bytes_ = 0;
};

}  // namespace qs
