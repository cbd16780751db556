#include "terminal/output.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "model/key_codes.h"
#include "model/sequence_cut.h"
#include "terminal/size_policy.h"

namespace qs {

namespace {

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

void TerminalOutput::Attach(int fd) {
  fd_ = fd;
  lost_ = false;
  bytes_ = 0;
  modes_.Reopen();
  out_.clear();
  units_.clear();
  update_end_ = 0;
  unsent_is_frame_ = false;
  sent_ = 0;
  flight_end_ = 0;
  flight_asks_ = false;
  kernel_full_ = false;
  owed_ = false;
  pacing_.Reopen();
}

// --- Questions and answers ---

Status TerminalOutput::Ask() {
  if (!vocabulary().ansi) return {};
  Status sent = Send(modes_.Questions());
  pacing_.QuestionWritten(bytes_, clock_.Monotonic());
  return sent;
}

void TerminalOutput::TakeAnswer(const TerminalAnswer& answer) {
  if (answer.kind == TerminalAnswer::Kind::Status) {
    pacing_.TakeStatusAnswer(clock_.Monotonic());
    return;
  }
  modes_.Take(answer);
}

Status TerminalOutput::EnterModes() {
  Status sent = Send(modes_.SetUpText());
  modes_.Keep();
  return sent;
}

std::optional<SteadyTime> TerminalOutput::AnswerDeadline(SteadyTime now) const {
  if (!(owed_ || pending()) || !pacing_.AwaitingAnswer(now)) return std::nullopt;
  return pacing_.GiveUpAt();
}

bool TerminalOutput::Stalled(SteadyTime now) const {
  return WaitsForRoom() || pacing_.Overdue(now);
}

// --- Frames ---

void TerminalOutput::Invalidate() {
  renderer_.Invalidate();
  notice_shown_ = false;
}

void TerminalOutput::Queue(std::string_view bytes) {
  if (sent_ == out_.size()) {
    out_.clear();
    sent_ = 0;
    flight_end_ = 0;
    units_.clear();
    update_end_ = 0;
  }
  out_ += bytes;
  unsent_is_frame_ = false;  // bytes sent on their own are never cut for a newer screen
}

Status TerminalOutput::Send(std::string_view bytes) {
  if (lost_) return Status::HungUp();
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
  // run of text; a run longer than a flight is cut after a whole character. Inside a
  // synchronized update it ends with the update instead: the terminal may hold its
  // answers until then.
  std::string_view all = out_;
  size_t end = std::min(out_.size(), sent_ + pacing_.flight_bytes());
  if (end < update_end_) {
    end = update_end_;
  } else if (end < out_.size()) {
    const size_t esc = all.substr(0, end).rfind(KEY_ESC);
    if (esc != std::string_view::npos && esc > sent_) {
      end = esc;
    } else {
      end += BytesToFinishCut(all.substr(0, end), all.substr(end));
    }
  }
  const std::string& question = vocabulary().status_question;
  out_.insert(end, question);
  for (FrameUnit& unit : units_) {
    if (unit.end > end) unit.end += question.size();
  }
  if (update_end_ > end) update_end_ += question.size();
  flight_end_ = end + question.size();
  flight_asks_ = true;
  return true;
}

Status TerminalOutput::Flush() {
  if (lost_) return Status::HungUp();
  while (pending()) {
    const SteadyTime now = clock_.Monotonic();
    if (sent_ >= flight_end_ && !StartFlight(now)) return {};
    std::string_view rest = std::string_view(out_).substr(sent_, flight_end_ - sent_);
    const size_t before = rest.size();
    Status written = WriteNow(fd_, rest, bytes_);
    sent_ += before - rest.size();
    if (!written) {
      lost_ = true;
      return written;
    }
    kernel_full_ = !rest.empty();
    if (kernel_full_) return {};
    if (flight_asks_) {
      flight_asks_ = false;
      pacing_.QuestionWritten(bytes_, now);
    }
  }
  return {};
}

void TerminalOutput::AppendFrame(const Screen& screen, std::string& out,
                                 std::vector<FrameUnit>& units) {
  units.clear();
  // A head that does not clear the terminal changes nothing it shows.
  const bool clears = !renderer_.view().known();
  renderer_.BeginFrame(out);
  units.push_back({FrameUnit::Kind::Head, clears ? 1 : 0, out.size()});
  frame_began_ = renderer_.view();
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    if (renderer_.DrawRow(screen, row, out))
      units.push_back({FrameUnit::Kind::Row, row, out.size()});
  }
  renderer_.EndFrame(screen, out);
  units.push_back({FrameUnit::Kind::Tail, 0, out.size()});
}

Renderer::Progress TerminalOutput::ProgressAt(size_t kept) const {
  Renderer::Progress progress;
  size_t unit_start = 0;
  for (const FrameUnit& unit : units_) {
    const bool through = kept >= unit.end;
    const bool in_part = !through && kept > unit_start;
    switch (unit.kind) {
      case FrameUnit::Kind::Head:
        progress.head = through || unit.row == 0;
        break;
      case FrameUnit::Kind::Row:
        if (through) progress.last_row_through = unit.row;
        if (in_part) progress.partial_row = unit.row;
        break;
      case FrameUnit::Kind::Tail:
        progress.tail = through;
        break;
    }
    if (!through) break;
    unit_start = unit.end;
  }
  return progress;
}

size_t TerminalOutput::CutAfter(size_t sent) const {
  const std::string_view all = out_;
  if (vocabulary().ansi) return sent + BytesToFinishCut(all.substr(0, sent), all.substr(sent));
  // An entry's own sequences have no grammar to tell their ends by (a cursor move's row and
  // column go as characters): the unit in progress goes whole.
  for (const FrameUnit& unit : units_) {
    if (sent <= unit.end) return unit.end;
  }
  return out_.size();
}

bool TerminalOutput::ReplaceUnsent(const Screen& screen, int bells) {
  if (!unsent_is_frame_ || qs::TooSmall(size_) || notice_shown_) return false;
  // The frame may stop at the end of the sequence or character in progress (the row in
  // progress then goes again whole), or at the end of the row in progress. Bytes an
  // earlier replacement kept all go: the view takes what they draw as shown.
  std::vector<size_t> keeps{std::max(frame_start_, CutAfter(sent_))};
  // Once the frame's last unit is through, only its end is left to go.
  if (units_.empty() || keeps[0] >= units_.back().end) return false;
  size_t unit_start = 0;
  for (const FrameUnit& unit : units_) {
    if (keeps[0] < unit.end) {
      if (unit.kind == FrameUnit::Kind::Row && keeps[0] > unit_start) keeps.push_back(unit.end);
      break;
    }
    unit_start = unit.end;
  }
  // What the newest screen costs once the rest has gone: the difference from the frame.
  const Renderer::View after_rest = renderer_.view();
  const Renderer::View rest_began = frame_began_;
  std::string difference;
  renderer_.Frame(screen, difference);
  size_t cheapest = out_.size() - sent_ + difference.size();
  // The terminal once the bytes kept are through, and what brings it to the screen from
  // there: the rows the cut frame had sent stay as they are.
  struct Replacement {
    size_t keep;
    std::string bytes;
    std::vector<FrameUnit> units;
    Renderer::View view, began;
  };
  std::optional<Replacement> best;
  for (size_t keep : keeps) {
    renderer_.Restore(after_rest);
    renderer_.Resume(rest_began, ProgressAt(keep));
    Replacement r{keep, out_.substr(0, keep), {}, {}, {}};
    const size_t frame_at = r.bytes.size();
    AppendFrame(screen, r.bytes, r.units);
    const size_t cost = keep - sent_ + r.bytes.size() - frame_at;
    if (cost >= cheapest) continue;
    cheapest = cost;
    r.view = renderer_.view();
    r.began = frame_began_;
    best = std::move(r);
  }
  if (!best) {
    renderer_.Restore(after_rest);
    frame_began_ = rest_began;
    return false;
  }
  renderer_.Restore(best->view);
  frame_began_ = best->began;
  if (bells > 0) best->bytes += vocabulary().bell;
  best->bytes += modes_.FrameEnd();  // the frame keeps its begin (kept) and its end
  update_end_ = modes_.FrameEnd().empty() ? 0 : best->bytes.size();
  frame_start_ = best->keep;
  out_ = std::move(best->bytes);
  units_ = std::move(best->units);
  if (flight_end_ > best->keep) {  // the flight in progress ends with the bytes kept
    flight_end_ = best->keep;
    flight_asks_ = false;
  }
  return true;
}

TerminalOutput::Presented TerminalOutput::Present(const Screen& screen, int bells, SteadyTime now) {
  if (lost_) return {Status::HungUp()};
  if (Status flushed = Flush(); !flushed) return {std::move(flushed)};
  pacing_.GiveUpIfOverdue(now);
  if (pending() && ReplaceUnsent(screen, bells)) {
    owed_ = false;
    return {Flush(), true};
  }
  if (pending() || pacing_.AwaitingAnswer(now)) {
    owed_ = true;
    return {{}, false};
  }
  owed_ = false;
  // Where the terminal can, it shows the frame only once all of it has come.
  const std::string begin = modes_.FrameBegin();
  out_ = begin;
  sent_ = 0;
  flight_end_ = 0;
  units_.clear();
  update_end_ = 0;
  if (qs::TooSmall(size_)) {
    if (!notice_shown_) {
      out_ += NoticeText(size_, vocabulary(), notice_text_ ? notice_text_(size_) : std::string());
      notice_shown_ = true;
      renderer_.Invalidate();  // the screen comes back whole once the terminal is enlarged
    }
  } else {
    frame_start_ = out_.size();
    AppendFrame(screen, out_, units_);
  }
  if (bells > 0) out_ += vocabulary().bell;  // one bell for the frame, however many were rung
  if (out_.size() == begin.size()) {
    out_.clear();
    units_.clear();
    return {{}, true};
  }
  out_ += modes_.FrameEnd();
  if (!begin.empty()) update_end_ = out_.size();
  unsent_is_frame_ = true;
  // What the terminal does not take now goes at the next Flush().
  return {Flush(), true};
}

Status TerminalOutput::Leave(std::chrono::milliseconds limit,
                             const std::function<std::chrono::milliseconds()>& stall) {
  if (lost_) return Status::HungUp();
  // After output thrown away the terminal may be inside a sequence: the restore's ESC
  // ends it, as an ESC ends any sequence in progress.
  std::string last;
  if (Stalled(clock_.Monotonic())) {
    tcflush(fd_, TCOFLUSH);
  } else {
    last = out_.substr(sent_, CutAfter(sent_) - sent_);
  }
  last += modes_.RestoreText();
  out_ = std::move(last);
  units_.clear();
  update_end_ = 0;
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
