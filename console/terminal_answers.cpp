/*
 * Picks two kinds of reply out of a stream of terminal bytes: the status report ESC [ 0 n and mode
 * reports such as ESC [ ? 7 ; 1 $ y. Feed() steps through three states, gathering parameters after
 * ESC [, and hands them to Finish() at the final byte. State and parameters are kept between
 * calls, so a reply split over two reads is still recognised. Other bytes are passed over without
 * an answer.
 */
#include "console/terminal_answers.h"

#include <charconv>

namespace qs {

namespace {

constexpr char ESC = '\x1b';

// "N;S$" after the '?' of a mode report: the mode and its state.
bool ParseModeReport(std::string_view p, int& mode, int& state) {
  if (p.size() < 4 || p.front() != '?' || p.back() != '$') return false;
  p = p.substr(1, p.size() - 2);
  size_t semi = p.find(';');
  if (semi == std::string_view::npos) return false;
  auto number = [](std::string_view digits, int& value) {
    if (digits.empty()) return false;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole field must be digits: "12x" stops short of its end and is refused.
    return ec == std::errc() && end == digits.data() + digits.size();
  };
  return number(p.substr(0, semi), mode) && number(p.substr(semi + 1), state) && state >= 0 &&
         state <= 4;
}

}  // namespace

void TerminalAnswers::Finish(char final_byte, std::vector<TerminalAnswer>& out) const {
  if (final_byte == 'n' && parameters_ == "0") {
    out.push_back({TerminalAnswer::Kind::Status, 0, ModeState::Unknown});
    return;
  }
  int mode = 0, state = 0;
  if (final_byte == 'y' && ParseModeReport(parameters_, mode, state)) {
    out.push_back({TerminalAnswer::Kind::Mode, mode, static_cast<ModeState>(state)});
  }
}

void TerminalAnswers::Feed(std::string_view bytes, std::vector<TerminalAnswer>& out) {
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (c == ESC) {
      // An ESC restarts recognition even in the middle of a sequence, so a reply cut short does
      // not swallow the next.
      state_ = State::Escape;
      continue;
    }
    switch (state_) {
      case State::Ground:
        break;
      case State::Escape:
        state_ = c == '[' ? State::Csi : State::Ground;
        parameters_.clear();
        break;
      case State::Csi:
        if (byte >= 0x20 && byte <= 0x3F) {  // parameters and intermediates
          if (parameters_.size() >= MAX_PARAMETERS) {
            // An overlong sequence is dropped, which bounds the memory; its remaining bytes are
            // ignored in Ground.
            state_ = State::Ground;
          } else {
            parameters_ += c;
          }
        } else {
          if (byte >= 0x40 && byte <= 0x7E) Finish(c, out);
          state_ = State::Ground;
        }
        break;
    }
  }
}

}  // namespace qs
