#include "model/terminal_answers.h"

#include "model/key_codes.h"

namespace qs {

namespace {

constexpr char ESC = KEY_ESC;
constexpr size_t CSI_LENGTH = 2;  // ESC [

// The answers taken out of the input: those no key resembles.
constexpr AnswerSet TAKEN = AnswerSet::Unlike;

enum class Match { No, Partial, Complete };

// Whether a key's sequence may begin with `held`, a start of an answer: `ESC [` and a
// number begin keys too (`ESC [ 1 ; 5 A`, `ESC [ 1 5 ~`); a private marker or a number
// that begins with 0 (`ESC [ ?`, `ESC [ 0`) no key.
bool KeyMayBeginSo(std::string_view held) {
  return held.size() <= CSI_LENGTH || (held[CSI_LENGTH] != '?' && held[CSI_LENGTH] != '0');
}

}  // namespace

void TerminalAnswers::Drop() {
  held_.clear();
  body_.Clear();
  held_across_ = false;
  held_until_.reset();
}

void TerminalAnswers::GiveUpHeld(KeyBytes& keys) {
  if (!held_across_) {
    keys.bytes += held_;
  } else if (KeyMayBeginSo(held_)) {
    keys.held += held_;
    keys.held_at = held_at_;
  }  // else a cut answer: dropped
  Drop();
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
  Match match = Match::Partial;
  std::optional<TerminalAnswer> answer;
  if (held_.size() <= CSI_LENGTH) {
    if (c != '[') match = Match::No;
  } else {
    switch (body_.Take(c)) {
      case ControlSequence::Took::More:
        if (!MayBecomeAnswer(body_, TAKEN) || held_.size() > MAX_ANSWER_BYTES) match = Match::No;
        break;
      case ControlSequence::Took::Final:
        answer = CsiAnswer(body_, TAKEN);
        match = answer ? Match::Complete : Match::No;
        break;
      case ControlSequence::Took::Foreign:
        match = Match::No;
        break;
    }
  }
  switch (match) {
    case Match::Complete:
      answers.push_back(*answer);
      Drop();
      return;
    case Match::Partial:
      return;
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
