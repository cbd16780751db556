#include "terminal/output.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include "model/key_codes.h"
#include "terminal/size_policy.h"

namespace qs {

namespace {

constexpr std::string_view LOST = "the terminal is gone";

// An ANSI terminal's vocabulary in a UTF-8 locale: the glyphs go out as characters, so no
// line-drawing set is used.
EscapeVocabulary Utf8AnsiVocabulary() {
  EscapeVocabulary v = AnsiVocabulary();
  v.line_drawing_on.clear();
  v.line_drawing_off.clear();
  return v;
}

}  // namespace

TerminalOutput::TerminalOutput(int out_fd, ColourStyle style, Clock& clock)
    : TerminalOutput(out_fd, TerminalLanguage{{0, style}, Utf8AnsiVocabulary(), Utf8Glyphs()},
                     clock) {}

TerminalOutput::TerminalOutput(int out_fd, const TerminalLanguage& language, Clock& clock)
    : clock_(clock),
      shared_fd_(out_fd),
      fd_(out_fd),
      renderer_(language.colours.style, language.vocabulary, language.glyphs),
      modes_(renderer_.vocabulary()) {}

TerminalOutput::~TerminalOutput() {
  Close();
}

void TerminalOutput::Open(int fd) {
  fd_ = fd;
  lost_ = false;
  bytes_ = 0;
  modes_.Reopen();
  out_.clear();
  unsent_is_frame_ = false;
  sent_ = 0;
  flight_end_ = 0;
  flight_asks_ = false;
  kernel_full_ = false;
  owed_ = false;
  pacing_.Reopen();
}

void TerminalOutput::Close() {
  fd_ = shared_fd_;
}

// --- Questions and answers ---

Status TerminalOutput::Ask(SteadyTime now) {
  if (!vocabulary().ansi) return {};
  Status sent = Send(Questions());
  pacing_.QuestionWritten(bytes_, now);
  return sent;
}

void TerminalOutput::TakeAnswer(const TerminalAnswer& answer) {
  if (answer.kind == TerminalAnswer::Kind::Status) {
    TakeStatusAnswer(clock_.Monotonic());
    return;
  }
  modes_.Take(answer);
}

std::optional<SteadyTime> TerminalOutput::AnswerDeadline(SteadyTime now) const {
  if (!(owed_ || pending()) || !pacing_.AwaitingAnswer(now)) return std::nullopt;
  return pacing_.GiveUpAt();
}

bool TerminalOutput::Stalled(SteadyTime now) const {
  return WaitsForRoom() || pacing_.Overdue(now);
}

// --- Frames ---

void TerminalOutput::SetSize(TtySize size) {
  size_ = size;
}

bool TerminalOutput::TooSmall() const {
  return qs::TooSmall(size_);
}

void TerminalOutput::Invalidate() {
  renderer_.Invalidate();
  notice_shown_ = false;
}

void TerminalOutput::Queue(std::string_view bytes) {
  if (sent_ == out_.size()) {
    out_.clear();
    sent_ = 0;
    flight_end_ = 0;
    renderer_.Settle();
  }
  out_ += bytes;
  unsent_is_frame_ = false;  // bytes sent on their own are never cut for a newer screen
}

Status TerminalOutput::Send(std::string_view bytes) {
  if (lost_) return Status::Failure(LOST);
  Queue(bytes);
  // Sent now: the flight in progress takes these bytes too, with no question of their own.
  flight_end_ = out_.size();
  flight_asks_ = false;
  return Flush();
}

bool TerminalOutput::StartFlight(SteadyTime now) {
  pacing_.GiveUpIfOverdue(now);
  if (!pacing_.answering() || !vocabulary().ansi) {
    flight_end_ = out_.size();
    flight_asks_ = false;
    return true;
  }
  if (pacing_.unanswered() >= FlightPacing::FLIGHTS_IN_AIR) return false;
  // A flight ends before the last sequence begun within it, so the question never splits a
  // run of text; a run longer than a flight is cut after a whole character.
  std::string_view all = out_;
  size_t end = std::min(out_.size(), sent_ + pacing_.flight_bytes());
  if (end < out_.size()) {
    const size_t esc = all.substr(0, end).rfind(KEY_ESC);
    if (esc != std::string_view::npos && esc > sent_) {
      end = esc;
    } else {
      end += BytesToFinishCut(all.substr(0, end), all.substr(end));
    }
  }
  out_.insert(end, vocabulary().status_question);
  renderer_.Inserted(end, vocabulary().status_question.size());
  flight_end_ = end + vocabulary().status_question.size();
  flight_asks_ = true;
  return true;
}

Status TerminalOutput::Flush() {
  if (lost_) return Status::Failure(LOST);
  while (pending()) {
    const SteadyTime now = clock_.Monotonic();
    if (sent_ >= flight_end_ && !StartFlight(now)) return {};
    std::string_view rest = std::string_view(out_).substr(sent_, flight_end_ - sent_);
    const size_t before = rest.size();
    const WriteStatus written = WriteWhatFits(fd_, rest, bytes_);
    sent_ += before - rest.size();
    if (written == WriteStatus::Gone) {
      lost_ = true;
      return Status::FromErrno("cannot write to the terminal");
    }
    kernel_full_ = written == WriteStatus::Full;
    if (kernel_full_) return {};
    if (flight_asks_) {
      flight_asks_ = false;
      pacing_.QuestionWritten(bytes_, now);
    }
  }
  return {};
}

bool TerminalOutput::ReplaceUnsent(const Screen& screen, int bells) {
  if (!unsent_is_frame_ || TooSmall() || notice_shown_) return false;
  const std::string_view all = out_;
  const size_t keep = sent_ + BytesToFinishCut(all.substr(0, sent_), all.substr(sent_));
  Renderer after_rest = renderer_;  // the terminal once the rest has gone
  std::string difference;
  after_rest.Frame(screen, difference);
  // The terminal once the bytes kept are through, and what brings it to the screen from
  // there: the rows the cut frame had sent stay as they are.
  Renderer after_cut = renderer_;
  after_cut.Cut(keep);
  std::string replaced = keep == 0 ? modes_.FrameBegin() : out_.substr(0, keep);
  const size_t frame_at = replaced.size();
  after_cut.Frame(screen, replaced);
  if (keep - sent_ + replaced.size() - frame_at >= out_.size() - sent_ + difference.size()) {
    return false;
  }
  if (bells > 0) replaced += vocabulary().bell;
  replaced += modes_.FrameEnd();  // the frame keeps its begin (kept, or anew) and its end
  out_ = std::move(replaced);
  renderer_ = std::move(after_cut);
  if (flight_end_ > keep) {  // the flight in progress ends with the bytes kept
    flight_end_ = keep;
    flight_asks_ = false;
  }
  return true;
}

TerminalOutput::Presented TerminalOutput::Present(const Screen& screen, int bells, SteadyTime now) {
  if (lost_ || !Flush().ok()) return Presented::Lost;
  pacing_.GiveUpIfOverdue(now);
  if (pending() && ReplaceUnsent(screen, bells)) {
    owed_ = false;
    return Flush().ok() ? Presented::Frame : Presented::Lost;
  }
  if (pending() || pacing_.AwaitingAnswer(now)) {
    owed_ = true;
    return Presented::Later;
  }
  owed_ = false;
  // Where the terminal can, it shows the frame only once all of it has come.
  const std::string begin = modes_.FrameBegin();
  out_ = begin;
  sent_ = 0;
  flight_end_ = 0;
  if (TooSmall()) {
    if (!notice_shown_) {
      out_ += NoticeText(size_, vocabulary(), notice_text_ ? notice_text_(size_) : std::string());
      notice_shown_ = true;
      renderer_.Invalidate();  // the screen comes back whole once the terminal is enlarged
    }
  } else {
    renderer_.Frame(screen, out_);
  }
  if (bells > 0) out_ += vocabulary().bell;  // one bell for the frame, however many were rung
  if (out_.size() == begin.size()) {
    out_.clear();
    return Presented::Frame;
  }
  out_ += modes_.FrameEnd();
  unsent_is_frame_ = true;
  // What the terminal does not take now goes at the next Flush().
  return Flush().ok() ? Presented::Frame : Presented::Lost;
}

Status TerminalOutput::Leave(std::chrono::milliseconds limit,
                             const std::function<std::chrono::milliseconds()>& stall) {
  if (lost_) return Status::Failure(LOST);
  // After output thrown away the terminal may be inside a sequence: the restore's ESC
  // ends it, as an ESC ends any sequence in progress.
  std::string last;
  if (Stalled(clock_.Monotonic())) {
    tcflush(fd_, TCOFLUSH);
  } else {
    std::string_view sent = std::string_view(out_).substr(0, sent_);
    std::string_view rest = std::string_view(out_).substr(sent_);
    last = rest.substr(0, BytesToFinishCut(sent, rest));
  }
  last += RestoreText();
  out_ = std::move(last);
  unsent_is_frame_ = false;
  sent_ = 0;
  flight_end_ = out_.size();  // one flight, which asks nothing
  flight_asks_ = false;
  owed_ = false;
  renderer_.Invalidate();

  const auto deadline = clock_.Monotonic() + limit;
  auto progress = clock_.Monotonic();
  for (;;) {
    const size_t before = sent_;
    if (Status status = Flush(); !status.ok()) return status;
    if (!pending()) return {};
    auto now = clock_.Monotonic();
    if (sent_ != before) progress = now;
    if (now >= deadline) return Status::Failure("the terminal took too long to take the restore");
    if (now - progress >= stall())
      return Status::Failure("the terminal stopped taking the restore");
    // A tty may report room only once most of its buffer is free: poll briefly and try
    // again either way.
    pollfd p{fd_, POLLOUT, 0};
    poll(&p, 1, 5);
  }
}

}  // namespace qs
