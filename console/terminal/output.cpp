#include "terminal/output.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include "model/key_codes.h"
#include "model/utf8.h"

namespace qs {

namespace {

// The notice shown in place of the screen while the terminal is too small: its words
// wrapped to the terminal's width, as many lines as fit (a word longer than a line is cut).
std::string NoticeText(TtySize size, const EscapeVocabulary& v) {
  const std::string text = "Quillermantascope needs a terminal of at least 80x25 (this one is " +
                           std::to_string(size.cols) + "x" + std::to_string(size.rows) +
                           "). Enlarge it, or press q or Ctrl-C to quit.";
  const size_t width = static_cast<size_t>(std::max(size.cols, 1));
  const int rows = std::max(size.rows, 1);
  std::vector<std::string> lines(1);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(pos, std::min(end - pos, width));
    std::string& line = lines.back();
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(word);
    } else {
      line += (line.empty() ? "" : " ") + word;
    }
    pos = end + 1;
  }
  std::string out = v.reset + v.cursor_hidden + v.clear;
  for (int i = 0; i < rows && i < static_cast<int>(lines.size()); ++i) {
    if (!v.ansi && i >= SCREEN_ROWS) break;  // an entry's own moves reach 80x25 only
    v.AppendLineStart(out, i + 1);
    out += lines[static_cast<size_t>(i)];
  }
  return out;
}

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

size_t BytesToFinishCut(std::string_view sent, std::string_view rest) {
  if (sent.empty()) return 0;
  const size_t esc = sent.rfind(KEY_ESC);
  if (esc != std::string_view::npos) {
    // Walks the sequence begun at the last ESC, through `sent` and on into `rest`.
    enum { Escape, Csi, Done } state = Escape;
    size_t i = esc + 1;
    const size_t total = sent.size() + rest.size();
    auto at = [&](size_t k) {
      return static_cast<unsigned char>(k < sent.size() ? sent[k] : rest[k - sent.size()]);
    };
    for (; i < total && state != Done; ++i) {
      unsigned char c = at(i);
      if (state == Escape) {
        state = c == '[' ? Csi : Done;  // an ESC + one byte: done with that byte
      } else if (c >= 0x40 && c <= 0x7E) {
        state = Done;
      }
    }
    if (i > sent.size()) return i - sent.size();
    if (state != Done) return rest.size();
    // Ended inside `sent`: the cut is in text, checked below.
  }
  // Text: the cut may fall inside a UTF-8 character.
  auto byte = [](std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); };
  size_t lead = sent.size();
  for (int back = 0; back < MAX_UTF8_LENGTH && lead > 0; ++back) {
    if (!IsUtf8Continuation(byte(sent, --lead))) break;
  }
  const size_t length = static_cast<size_t>(std::max(Utf8Length(byte(sent, lead)), 1));
  const size_t have = sent.size() - lead;
  const size_t need = length > have ? length - have : 0;
  size_t more = 0;
  while (more < need && more < rest.size() && IsUtf8Continuation(byte(rest, more))) ++more;
  return more;
}

TerminalOutput::TerminalOutput(int out_fd, ColourStyle style)
    : TerminalOutput(out_fd, TerminalLanguage{{0, style}, Utf8AnsiVocabulary(), Utf8Glyphs()}) {}

TerminalOutput::TerminalOutput(int out_fd, const TerminalLanguage& language)
    : shared_fd_(out_fd),
      fd_(out_fd),
      renderer_(language.colours.style, language.vocabulary, language.glyphs),
      modes_(renderer_.vocabulary()) {}

TerminalOutput::~TerminalOutput() {
  Close();
}

void TerminalOutput::Open() {
  Close();
  int fd = OpenPrivateOutput(shared_fd_);
  private_fd_ = fd >= 0;
  fd_ = private_fd_ ? fd : shared_fd_;
  lost_ = false;
  bytes_ = 0;
  modes_.Reopen();
  out_.clear();
  sent_ = 0;
  flight_end_ = 0;
  flight_asks_ = false;
  kernel_full_ = false;
  owed_ = false;
  questions_.clear();
  unanswered_ = 0;
  acked_bytes_ = 0;
}

void TerminalOutput::Close() {
  if (private_fd_) close(fd_);
  private_fd_ = false;
  fd_ = shared_fd_;
}

// --- Questions and answers ---

Status TerminalOutput::Ask(SteadyTime now) {
  if (!vocabulary().ansi) return {};
  Status sent = Send(Questions());
  QuestionWritten(now);
  return sent;
}

void TerminalOutput::TakeAnswer(const TerminalAnswer& answer) {
  if (answer.kind == TerminalAnswer::Kind::Status) {
    TakeStatusAnswer(std::chrono::steady_clock::now());
    return;
  }
  modes_.Take(answer);
}

void TerminalOutput::TakeStatusAnswer(SteadyTime now) {
  answering_ = true;
  if (questions_.empty()) return;  // one given up on
  const Question q = questions_.front();
  questions_.erase(questions_.begin());
  unanswered_ = static_cast<int>(questions_.size());
  // What the line carried since it was last known idle: since the question was written,
  // or since the answer before, when it was still busy with this flight then.
  const uint64_t carried = q.bytes_at - std::min(acked_bytes_, q.bytes_at);
  const auto busy = std::chrono::duration<double>(now - std::max(q.written_at, last_answer_at_));
  if (carried >= MIN_FLIGHT_BYTES && busy.count() > 0) {
    rate_ = static_cast<double>(carried) / busy.count();
    const double flight = rate_ * std::chrono::duration<double>(FLIGHT_TIME).count();
    flight_bytes_ =
        static_cast<size_t>(std::clamp(flight, double{MIN_FLIGHT_BYTES}, double{MAX_FLIGHT_BYTES}));
  }
  acked_bytes_ = q.bytes_at;
  last_answer_at_ = now;
  round_trip_ = now - q.written_at;
}

void TerminalOutput::QuestionWritten(SteadyTime now) {
  questions_.push_back({bytes_, now});
  unanswered_ = static_cast<int>(questions_.size());
  // The question reaches the terminal once the line has carried what is ahead of it.
  const uint64_t ahead = bytes_ - std::min(acked_bytes_, bytes_);
  SteadyTime::duration carry = round_trip_;
  if (rate_ > 0) {
    carry = std::chrono::duration_cast<SteadyTime::duration>(
        std::chrono::duration<double>(static_cast<double>(ahead) / rate_));
  }
  reach_at_ = now + carry;
}

void TerminalOutput::GiveUpIfOverdue(SteadyTime now) {
  if (unanswered_ == 0 || now < reach_at_ + ANSWER_PATIENCE) return;
  answering_ = false;
  questions_.clear();
  unanswered_ = 0;
}

std::optional<SteadyTime> TerminalOutput::AnswerDue(SteadyTime now) const {
  if (unanswered_ == 0 || now >= reach_at_ + ANSWER_PATIENCE) return std::nullopt;
  return reach_at_ + ANSWER_PATIENCE;
}

bool TerminalOutput::AwaitingAnswer(SteadyTime now) const {
  return answering_ && unanswered_ >= FLIGHTS_IN_AIR && now < reach_at_ + ANSWER_PATIENCE;
}

std::optional<SteadyTime> TerminalOutput::AnswerDeadline(SteadyTime now) const {
  if (!(owed_ || pending()) || !AwaitingAnswer(now)) return std::nullopt;
  return reach_at_ + ANSWER_PATIENCE;
}

bool TerminalOutput::Stalled(SteadyTime now) const {
  return WaitsForRoom() || (answering_ && unanswered_ > 0 && now > reach_at_ + ANSWER_OVERDUE);
}

// --- Frames ---

void TerminalOutput::SetSize(TtySize size) {
  size_ = size;
}

bool TerminalOutput::TooSmall() const {
  return size_.cols > 0 && size_.rows > 0 && (size_.cols < SCREEN_COLS || size_.rows < SCREEN_ROWS);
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
  GiveUpIfOverdue(now);
  if (!answering_ || !vocabulary().ansi) {
    flight_end_ = out_.size();
    flight_asks_ = false;
    return true;
  }
  if (unanswered_ >= FLIGHTS_IN_AIR) return false;
  // A flight ends before the last sequence begun within it, so the question never splits a
  // run of text; a run longer than a flight is cut after a whole character.
  std::string_view all = out_;
  size_t end = std::min(out_.size(), sent_ + flight_bytes_);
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
    const SteadyTime now = std::chrono::steady_clock::now();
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
      QuestionWritten(now);
    }
  }
  return {};
}

bool TerminalOutput::ReplaceUnsent(const Screen& screen, int bells) {
  if (TooSmall() || notice_shown_) return false;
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

bool TerminalOutput::Present(const Screen& screen, int bells, SteadyTime now) {
  if (lost_ || !Flush().ok()) return true;
  GiveUpIfOverdue(now);
  if (pending() && ReplaceUnsent(screen, bells)) {
    owed_ = false;
    static_cast<void>(Flush());  // a terminal gone is lost(), which the caller checks
    return true;
  }
  if (pending() || AwaitingAnswer(now)) {
    owed_ = true;
    return false;
  }
  owed_ = false;
  // Where the terminal can, it shows the frame only once all of it has come.
  const std::string begin = modes_.FrameBegin();
  out_ = begin;
  sent_ = 0;
  flight_end_ = 0;
  if (TooSmall()) {
    if (!notice_shown_) {
      out_ += NoticeText(size_, vocabulary());
      notice_shown_ = true;
      renderer_.Invalidate();  // the screen comes back whole once the terminal is enlarged
    }
  } else {
    renderer_.Frame(screen, out_);
  }
  if (bells > 0) out_ += vocabulary().bell;  // one bell for the frame, however many were rung
  if (out_.size() == begin.size()) {
    out_.clear();
    return true;
  }
  out_ += modes_.FrameEnd();
  // What the terminal does not take now goes at the next Flush(); a terminal gone is
  // lost(), which the caller checks.
  static_cast<void>(Flush());
  return true;
}

Status TerminalOutput::Leave(std::chrono::milliseconds limit,
                             const std::function<std::chrono::milliseconds()>& stall) {
  if (lost_) return Status::Failure(LOST);
  // After output thrown away the terminal may be inside a sequence: the restore's ESC
  // ends it, as an ESC ends any sequence in progress.
  std::string last;
  if (Stalled(std::chrono::steady_clock::now())) {
    tcflush(fd_, TCOFLUSH);
  } else {
    std::string_view sent = std::string_view(out_).substr(0, sent_);
    std::string_view rest = std::string_view(out_).substr(sent_);
    last = rest.substr(0, BytesToFinishCut(sent, rest));
  }
  last += RestoreText();
  out_ = std::move(last);
  sent_ = 0;
  flight_end_ = out_.size();  // one flight, which asks nothing
  flight_asks_ = false;
  owed_ = false;
  renderer_.Invalidate();

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  auto progress = Clock::now();
  for (;;) {
    const size_t before = sent_;
    if (Status status = Flush(); !status.ok()) return status;
    if (!pending()) return {};
    auto now = Clock::now();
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
