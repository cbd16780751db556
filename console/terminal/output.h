#pragma once
// The way out to the terminal: the only code that writes to the tty and holds the escape
// sequences the program sends. It owns the renderer (and so its view of what the
// terminal shows), the mode negotiation and the pacing; it takes a screen and a bell
// count and never changes the screen. Every call that can fail gives a Status (the
// layer's one error style, terminal/status.h), with what else it tells beside it.
//
// Output is paced by the line. The descriptor it is given is non-blocking, so a terminal
// that reads slowly, or not at all, never holds the program up. While the terminal
// answers status reports, output goes in flights, each ending with a status question
// (terminal/flight_pacing.h); where frames are synchronized updates (mode 2026), a
// question never goes inside one, since a terminal may hold its answers until the update
// ends. A screen presented while a frame is still unsent waits for it, unless the
// difference from what the terminal shows once the sent part is through (the frame stopped
// at the end of the sequence or character in progress, its rows through taken as shown)
// costs fewer bytes than the rest of that frame and the difference after it: then that
// difference replaces what has not been sent, inside the frame's update.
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
#include "model/terminal_modes.h"
#include "terminal/flight_pacing.h"
#include "terminal/status.h"
#include "terminal/terminal_type.h"
#include "terminal/tty.h"

namespace qs {

class TerminalOutput {
 public:
  // An ANSI terminal in a UTF-8 locale (for tests), and a terminal that speaks
  // `language`. `clock`: what times the answers, the flights and the way out.
  TerminalOutput(int out_fd, ColourStyle style, Clock& clock);
  TerminalOutput(int out_fd, const TerminalLanguage& language, Clock& clock);
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  // Output goes to `fd` from now on (non-blocking where it can be; the caller's to close),
  // as to a terminal met anew: nothing is on its way, no question open, the modes' states
  // to be told again.
  void Attach(int fd);
  // Output goes to the descriptor it was made with again (the hold's is closed next).
  void Detach() { fd_ = shared_fd_; }
  // Where output goes (for poll() and the crash path).
  int fd() const { return fd_; }

  // The modes as the terminal told them (their texts: the set-up, the restore, a frame's
  // update), and the questions open (how many, when the last answer is due).
  const TerminalModes& modes() const { return modes_; }
  const FlightPacing& pacing() const { return pacing_; }

  // Sends the questions of start-up (the modes' states, then a status report).
  Status Ask();
  // An answer of the terminal, read from its input.
  void TakeAnswer(const TerminalAnswer& answer);
  // Sends what puts the terminal into the program's modes, as told so far; later answers
  // change no mode text (the restore undoes what this did).
  Status EnterModes();

  // Sends `bytes` now (ahead of any frame not begun). A failure when the terminal is gone.
  Status Send(std::string_view bytes);

  // The terminal's size: below 80x25 a notice is shown in place of the screen
  // (terminal/size_policy.h), its words from `text` (the program's).
  void SetSize(TtySize size) { size_ = size; }
  void SetNoticeText(std::function<std::string(TtySize)> text) { notice_text_ = std::move(text); }
  // The terminal's contents are unknown: the next frame redraws everything.
  void Invalidate();

  // What Present() did beside its status: made a frame (the screen's damage and the bells
  // are spent), or left the screen for later (the last frame is still on its way or
  // unanswered: present again later). A failure when the terminal is gone (it stays lost()).
  struct Presented {
    Status status;
    bool frame = false;
  };
  // Brings the terminal towards `screen`, ringing `bells`.
  [[nodiscard]] Presented Present(const Screen& screen, int bells, SteadyTime now);
  // Writes what the terminal takes now of the output on its way. A failure when the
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
  // Where a unit of the frame on its way ends in out_: the frame's head, a row, its tail.
  struct FrameUnit {
    enum class Kind : uint8_t { Head, Row, Tail };
    Kind kind;
    int row;  // a Row's number; a Head's: 1 when it clears the terminal
    size_t end;
  };

  const EscapeVocabulary& vocabulary() const { return renderer_.vocabulary(); }
  void Queue(std::string_view bytes);
  // Appends the frame of `screen` to `out`, noting in `units` where each unit ends (a
  // head's row: 1 when it clears the terminal), and the view its rows began from.
  void AppendFrame(const Screen& screen, std::string& out, std::vector<FrameUnit>& units);
  // Where the next bytes to write end: false while the flights in the air are unanswered.
  bool StartFlight(SteadyTime now);
  bool Stalled(SteadyTime now) const;
  // Replaces the frame's unsent rest with the difference to `screen` from what the
  // terminal shows once the bytes kept are through, where that is shorter.
  bool ReplaceUnsent(const Screen& screen, int bells);
  // Where out_ may be cut once its first `sent` bytes are written: at the end of the
  // sequence or character in progress (for an entry's own sequences, of the unit).
  size_t CutAfter(size_t sent) const;
  // How far the frame on its way has got once the bytes up to `kept` are through.
  Renderer::Progress ProgressAt(size_t kept) const;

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
  std::vector<FrameUnit> units_;  // of the frame in out_, in order
  size_t frame_start_ = 0;        // where that frame's own bytes begin in out_
  Renderer::View frame_began_;    // the renderer's view when that frame's rows began
  // Where that frame's synchronized update ends in out_ (0: it has none): no question
  // goes before it.
  size_t update_end_ = 0;
  FlightPacing pacing_;
  bool lost_ = false;
  uint64_t bytes_ = 0;
};

}  // namespace qs
