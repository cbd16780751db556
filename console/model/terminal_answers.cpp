#include "model/terminal_answers.h"

#include "model/key_codes.h"

namespace qs {

namespace {

constexpr char ESC = KEY_ESC;

enum class Match { No, Partial, Complete };

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether `h` is an answer, the start of one, or neither; a complete one is described in
// `answer`.
Match MatchAnswer(std::string_view h, TerminalAnswer& answer) {
  if (h.empty() || h[0] != ESC) return Match::No;
  if (h.size() < 2) return Match::Partial;
  if (h[1] != '[') return Match::No;
  if (h.size() < 3) return Match::Partial;
  if (h[2] == '0') {  // CSI 0 n
    if (h.size() < 4) return Match::Partial;
    if (h[3] != 'n' || h.size() != 4) return Match::No;
    answer = {TerminalAnswer::Kind::Status, 0, ModeState::Unknown};
    return Match::Complete;
  }
  // CSI ? digits ; digit $ y, or without the '?' for an ANSI mode
  const bool ansi_mode = h[2] != '?';
  if (ansi_mode && !IsDigit(h[2])) return Match::No;
  const size_t first = ansi_mode ? 2 : 3;
  size_t i = first;
  int mode = 0;
  while (i < h.size() && IsDigit(h[i]) && i < first + 6) mode = mode * 10 + (h[i++] - '0');
  if (i == h.size()) return Match::Partial;
  if (i == first || h[i] != ';') return Match::No;
  ++i;
  if (i == h.size()) return Match::Partial;
  if (h[i] < '0' || h[i] > '4') return Match::No;
  const int state = h[i++] - '0';
  if (i == h.size()) return Match::Partial;
  if (h[i++] != '$') return Match::No;
  if (i == h.size()) return Match::Partial;
  if (h[i++] != 'y' || i != h.size()) return Match::No;
  answer = {TerminalAnswer::Kind::Mode, mode, static_cast<ModeState>(state), ansi_mode};
  return Match::Complete;
}

// Whether a key's sequence may begin with `held`, a start of an answer: `ESC [` and a
// digit other than 0 begin keys too (`ESC [ 1 ; 5 A`, `ESC [ 1 5 ~`), `ESC [ ?` and
// `ESC [ 0` none.
bool KeyMayBeginSo(std::string_view held) {
  return held.size() < 3 || (held[2] != '?' && held[2] != '0');
}

}  // namespace

void TerminalAnswers::GiveUpHeld(KeyBytes& keys) {
  if (!held_across_) {
    keys.bytes += held_;
  } else if (KeyMayBeginSo(held_)) {
    keys.held += held_;
    keys.held_at = held_at_;
  }  // else a cut answer: dropped
  held_.clear();
  held_across_ = false;
  held_until_.reset();
}

void TerminalAnswers::Step(char c, SteadyTime now, std::vector<TerminalAnswer>& answers,
                           KeyBytes& keys) {
  if (held_.empty()) {
    if (c == ESC) {
      held_ = c;
      held_at_ = now;
    } else {
      keys.bytes += c;
    }
    return;
  }
  held_ += c;
  TerminalAnswer answer;
  switch (MatchAnswer(held_, answer)) {
    case Match::Complete:
      answers.push_back(answer);
      held_.clear();
      held_across_ = false;
      held_until_.reset();
      return;
    case Match::Partial:
      if (held_.size() <= MAX_ANSWER_BYTES) return;
      [[fallthrough]];
    case Match::No:
      // Not an answer: the bytes before this one go; this one may begin an answer.
      held_.pop_back();
      GiveUpHeld(keys);
      Step(c, now, answers, keys);
      return;
  }
}

void TerminalAnswers::Feed(std::string_view bytes, SteadyTime now,
                           std::optional<SteadyTime> answer_due,
                           std::vector<TerminalAnswer>& answers, KeyBytes& keys) {
  Expire(now, keys);
  for (char c : bytes) Step(c, now, answers, keys);
  if (held_.empty()) return;
  if (answer_due && now < *answer_due) {
    held_until_ = answer_due;
  } else if (held_.size() < HELD_ACROSS_FEEDS) {
    GiveUpHeld(keys);
    return;
  } else {
    held_until_.reset();
  }
  held_across_ = true;
}

void TerminalAnswers::Expire(SteadyTime now, KeyBytes& keys) {
  if (!held_.empty() && held_until_ && now >= *held_until_) GiveUpHeld(keys);
}

std::optional<SteadyTime> TerminalAnswers::Deadline() const {
  if (held_.empty()) return std::nullopt;
  return held_until_;
}

}  // namespace qs
