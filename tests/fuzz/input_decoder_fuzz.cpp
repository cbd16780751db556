// Fuzz target for the input decoder: keys and the terminal's answers mixed, split into
// reads at places and times taken from the input, with a question open for a while.
//
// Input: byte 0 flags (bit 0: raw bytes rather than tokens; bit 1: a question is open;
// bits 2-3: the Esc wait, 25, 40, 100 or 300 ms), byte 1 how long the question stays
// open (x 20 ms from the first read), then the stream's description.
//
// Token mode (checked against an oracle): the rest is a list of tokens, each a kind byte,
// its parameter bytes and a split byte (where a read ends inside it or after it, and how
// long the gap is). The oracle is written here apart from the decoder: its own table of
// key sequences (taken from the terminals' documentation), answers built from their
// fields, and rules for which gaps a token may hold. Tokens: a character, a control
// character, a key's sequence (maybe after ESC ESC, Alt), Alt-letter, a lone ESC (the next
// read after the wait), an Esc and a letter typed after the Esc wait, an answer (status,
// DEC or ANSI mode report, maybe after an Esc key), an answer cut short (the next read
// begins, after the Esc wait, with a letter no answer goes on with), a sequence that is no key and
// no answer, a mouse report, a UTF-8 character. Gaps inside a token stay within what the decoder
// waits for it (an answer's, while the question is open, up to the question's end).
// Checks: the keys and answers are the oracle's, taken as the terminal's pump takes them
// (after every read and at every deadline), and the same when the keys are taken only at
// the end.
//
// Raw mode: byte 2 the number of reads k (0-15), then k pairs (read size 0-255, gap byte
// g: below 0xF0 g x 100 us, from 0xF0 on 10 ms more per step), then the bytes, fed as those
// reads over and over. Checks: every key is one character or NUL + one byte, no more keys
// than bytes, every answer within its ranges; a deadline met is no longer pending and none
// is left once everything is decided; keys taken at every deadline and only at the end
// are the same; after everything, and after Reset() in the middle of anything, a typed 'a'
// is just 'a'; the decoder's heap stays within a few KiB with the keys taken after each
// read, and within its queues' bound with none taken.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "model/input_decoder.h"
#include "support/key_text.h"

// The sanitizer runtime's count of live heap bytes; absent (null) in a build without it.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

using namespace std::chrono_literals;
using qs::InputDecoder;
using qs::SteadyTime;
using qs::TerminalAnswer;
using qs::fuzz::Escaped;
using qs::fuzz::FuzzInput;
using Duration = SteadyTime::duration;
using Kind = TerminalAnswer::Kind;

const SteadyTime T0 = SteadyTime{} + 1h;
constexpr size_t MAX_STREAM = 4000;  // fewer keys than the decoder's queue holds
constexpr size_t MAX_READ = 255;     // fewer answers a read than its answer queue holds
constexpr Duration TINY = 1us;
// Heap the decoder may hold with its keys taken, and with full queues.
constexpr size_t DRAINED_LIMIT = 8 * 1024;
constexpr size_t QUEUE_LIMIT = (InputDecoder::MAX_QUEUED_KEYS + 64) * 16 + 16 * 1024;

std::optional<size_t> AllocatedBytes() {
  if (!__sanitizer_get_current_allocated_bytes) return std::nullopt;
  return __sanitizer_get_current_allocated_bytes();
}

std::string X(int scan) {
  return std::string{'\0', static_cast<char>(scan)};
}
std::string C(char c) {
  return std::string(1, c);
}
const std::string ESC = "\x1b";

std::string Describe(const std::vector<std::string>& keys) {
  std::string out = "{";
  for (const std::string& key : keys) {
    if (out.size() > 1) out += ", ";
    out += key.size() == 2 && key[0] == '\0' ? "NUL " + std::to_string(uint8_t(key[1]))
                                             : "[" + Escaped(key) + "]";
  }
  return out + "}";
}

std::string Describe(const std::vector<TerminalAnswer>& answers) {
  std::string out = "{";
  for (const TerminalAnswer& a : answers) {
    if (out.size() > 1) out += ", ";
    out += a.kind == Kind::Status
               ? "status"
               : std::string(a.ansi_mode ? "ansi " : "dec ") + std::to_string(a.mode) + "=" +
                     std::to_string(static_cast<int>(a.state));
  }
  return out + "}";
}

// ---- What the decoder gave, taken as the pump takes it ----------------------------------

struct Timed {
  std::string bytes;
  SteadyTime at;
};

class Decoding {
 public:
  // `bytes`: how many are fed in all (what is taken is kept in room made at once, so that
  // the heap the decoder holds can be measured).
  Decoding(std::string_view name, const std::string& what, size_t bytes,
           std::chrono::milliseconds esc_wait, std::optional<SteadyTime> question_until)
      : name_(name), what_(what) {
    keys_.reserve(bytes + 1);
    answers_.reserve(bytes / 4 + 1);
    decoder_.SetEscTimeout(esc_wait);
    decoder_.ExpectAnswersUntil(question_until);
  }

  void Feed(const Timed& read) {
    decoder_.Feed(read.bytes, read.at);
    fed_ += read.bytes.size();
    while (std::optional<TerminalAnswer> answer = decoder_.NextAnswer()) {
      FUZZ_CHECK(answer->kind == Kind::Status || (answer->kind == Kind::Mode && answer->mode >= 0 &&
                                                  static_cast<int>(answer->state) <= 4),
                 Where() + " answer " + Describe({*answer}));
      answers_.push_back(*answer);
    }
  }
  void Take(SteadyTime at) {
    while (std::optional<qs::PcKey> key = decoder_.NextKey(at)) {
      const std::string k = qs::test::KeyText(key);
      FUZZ_CHECK(k.size() == 1 || (k.size() == 2 && k[0] == '\0'),
                 Where() + " key [" + Escaped(k) + "]");
      keys_.push_back(k);
    }
    FUZZ_CHECK(keys_.size() <= fed_, Where() + " more keys than bytes: " + Describe(keys_));
  }
  // The terminal's wait for input until `at`: each deadline on the way is met.
  void WaitUntil(SteadyTime at) {
    while (std::optional<SteadyTime> deadline = decoder_.Deadline()) {
      if (*deadline > at) break;
      Take(*deadline);
      std::optional<SteadyTime> after = decoder_.Deadline();
      FUZZ_CHECK(!after || *after > *deadline, Where() + " deadline met but still pending");
    }
    Take(at);
  }
  // Lets everything pending be decided; returns when that was.
  SteadyTime Finish(SteadyTime at) {
    if (std::optional<SteadyTime> deadline = decoder_.Deadline()) at = std::max(at, *deadline);
    WaitUntil(at);
    FUZZ_CHECK(!decoder_.Deadline(), Where() + " still pending after its deadline");
    return at;
  }
  // A key typed long after: nothing left over may swallow or change it.
  void CheckFreshKey(SteadyTime at) {
    decoder_.Feed("a", at);
    std::optional<qs::PcKey> key = decoder_.NextKey(at);
    FUZZ_CHECK(key == qs::PcKey::Char('a'), Where() + " 'a' typed afterwards gave [" +
                                                (key ? Escaped(qs::test::KeyText(key)) : "") + "]");
    FUZZ_CHECK(!decoder_.NextKey(at), Where() + " 'a' typed afterwards gave more keys");
  }

  InputDecoder& decoder() { return decoder_; }
  const std::vector<std::string>& keys() const { return keys_; }
  const std::vector<TerminalAnswer>& answers() const { return answers_; }
  std::string Where() const {
    return std::string(name_) + " of [" + Escaped(what_.substr(0, 400)) +
           (what_.size() > 400 ? "...]" : "]") + " after " + std::to_string(fed_) + " bytes";
  }

 private:
  std::string_view name_;
  const std::string& what_;
  InputDecoder decoder_;
  std::vector<std::string> keys_;
  std::vector<TerminalAnswer> answers_;
  size_t fed_ = 0;
};

void CheckMemory(std::optional<size_t> base, size_t limit, const Decoding& d) {
  std::optional<size_t> now = AllocatedBytes();
  if (!base || !now) return;
  const size_t held = *now > *base ? *now - *base : 0;
  FUZZ_CHECK(held <= limit, d.Where() + " holds " + std::to_string(held) + " heap bytes");
}

// Keys taken after every read and at every deadline; then the same reads with the keys
// taken only at the end must give the same.
Decoding DecodeBothWays(const std::vector<Timed>& reads, const std::string& what,
                        std::chrono::milliseconds esc_wait, std::optional<SteadyTime> question) {
  const SteadyTime end = reads.empty() ? T0 : reads.back().at;
  size_t bytes = 0;
  for (const Timed& read : reads) bytes += read.bytes.size();
  Decoding paced("reads taken at once", what, bytes, esc_wait, question);
  {
    std::optional<size_t> base = AllocatedBytes();
    for (const Timed& read : reads) {
      paced.WaitUntil(read.at);
      paced.Feed(read);
      paced.Take(read.at);
      CheckMemory(base, DRAINED_LIMIT, paced);
    }
    paced.CheckFreshKey(paced.Finish(end) + 1h);
  }
  Decoding idle("reads taken at the end", what, bytes, esc_wait, question);
  std::optional<size_t> base = AllocatedBytes();
  for (const Timed& read : reads) idle.Feed(read);
  CheckMemory(base, QUEUE_LIMIT, idle);
  InputDecoder copy = idle.decoder();
  idle.Finish(end);
  if (paced.keys().size() <= InputDecoder::MAX_QUEUED_KEYS) {
    FUZZ_CHECK(idle.keys() == paced.keys(), idle.Where() + " gave " + Describe(idle.keys()) +
                                                ", taken at once " + Describe(paced.keys()));
  }
  // Reset in the middle of anything leaves nothing behind.
  const SteadyTime later = end + 1h;
  copy.Reset();
  FUZZ_CHECK(!copy.Deadline(), idle.Where() + " a deadline after Reset()");
  FUZZ_CHECK(!copy.NextKey(later) && !copy.NextAnswer(), idle.Where() + " output after Reset()");
  copy.Feed("a", later);
  FUZZ_CHECK(copy.NextKey(later) == qs::PcKey::Char('a'), idle.Where() + " 'a' after Reset()");
  return paced;
}

// ---- The oracle: tokens and what each gives ------------------------------------------

struct KeySequence {
  const char* bytes;
  int scan;
};
// xterm, VTE, tmux, the Linux console and rxvt, as their documentation gives them.
constexpr KeySequence KEY_SEQUENCES[] = {
    {"\x1b[A", 72},     {"\x1b[B", 80},     {"\x1b[C", 77},     {"\x1b[D", 75},
    {"\x1bOA", 72},     {"\x1bOB", 80},     {"\x1b[H", 71},     {"\x1b[F", 79},
    {"\x1bOH", 71},     {"\x1bOF", 79},     {"\x1b[1~", 71},    {"\x1b[4~", 79},
    {"\x1b[7~", 71},    {"\x1b[8~", 79},    {"\x1b[2~", 82},    {"\x1b[3~", 83},
    {"\x1b[5~", 73},    {"\x1b[6~", 81},    {"\x1bOP", 59},     {"\x1bOQ", 60},
    {"\x1bOR", 61},     {"\x1bOS", 62},     {"\x1b[15~", 63},   {"\x1b[17~", 64},
    {"\x1b[21~", 68},   {"\x1b[23~", 133},  {"\x1b[24~", 134},  {"\x1b[Z", 15},
    {"\x1b[1;5A", 141}, {"\x1b[1;5B", 145}, {"\x1b[1;3A", 152}, {"\x1b[1;2A", 72},
    {"\x1b[5;5~", 132}, {"\x1b[1;2P", 84},  {"\x1b[1;5P", 94},  {"\x1b[15;2~", 88},
    {"\x1b[[A", 59},    {"\x1b[[E", 63},    {"\x1b[1;2R", 86},  {"\x1b[6;3~", 161},
};
// Alt-a ... Alt-z.
constexpr int ALT_LETTERS[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
// Sequences that are no key and no answer: bracketed paste's markers, a device attributes
// report, focus reports in kitty's extended form, a kitty key release.
constexpr const char* NO_KEYS[] = {"\x1b[200~", "\x1b[201~", "\x1b[>1;10;0c", "\x1b[97;1:3u"};
struct Utf8Glyph {
  const char* bytes;
  std::string_view key;
};
const Utf8Glyph UTF8_GLYPHS[] = {{"\xc3\xa9", "\x82"},
                                 {"\xc3\xbc", "\x81"},
                                 {"\xc2\xa3", "\x9c"},
                                 {"\xe2\x96\x88", "\xdb"},
                                 {"\xe2\x82\xac", std::string_view("\0\xff", 2)}};
// Letters that go on with no answer, whatever its start.
constexpr std::string_view SAFE_LETTERS = "abcdefghijklmopqrstuvwxz";

struct Token {
  std::string bytes;
  std::vector<std::string> keys;
  std::vector<TerminalAnswer> answers;
  enum class Gaps : uint8_t {
    Free,      // any gap anywhere (a UTF-8 character, characters)
    Sequence,  // after a leading ESC within the Esc wait, then within a sequence's
    Answer,    // a sequence's, and while the question is open up to its end
  } gaps = Gaps::Free;
  // Bytes [0, free_after) may be split freely from the rest (an Esc key before an answer).
  size_t free_after = 0;
  bool lone_esc = false;     // the next read comes once the ESC's wait is over
  bool late_letter = false;  // its letter comes after the Esc wait
  bool cut = false;          // the next read begins with a letter no answer goes on with
};

char Printable(uint8_t b) {
  return static_cast<char>(0x20 + b % 0x5F);
}

std::string ControlKey(uint8_t b) {
  const uint8_t c = b % 0x20;
  if (c == 0x1B) return C(0x7F);  // DEL instead of ESC
  return C(static_cast<char>(c));
}
std::string ControlKeyText(const std::string& bytes) {
  const char c = bytes[0];
  if (c == 0x7F || c == 0x08) return C(8);
  if (c == 0) return X(3);
  return bytes;
}

// An answer and its bytes, from its fields.
Token AnswerToken(FuzzInput& in) {
  const uint8_t kind = in.Byte() % 3;
  const int mode = static_cast<int>((in.Byte() | in.Byte() << 8) % 100000);
  const int state = in.Byte() % 5;
  Token t;
  t.gaps = Token::Gaps::Answer;
  if (kind == 0) {
    t.bytes = "\x1b[0n";
    t.answers.push_back({Kind::Status});
  } else if (kind == 1) {
    t.bytes = "\x1b[?" + std::to_string(mode) + ";" + std::to_string(state) + "$y";
    t.answers.push_back({Kind::Mode, mode, static_cast<qs::ModeState>(state), false});
  } else {
    const int ansi = mode == 0 ? 1 : mode;
    t.bytes = "\x1b[" + std::to_string(ansi) + ";" + std::to_string(state) + "$y";
    t.answers.push_back({Kind::Mode, ansi, static_cast<qs::ModeState>(state), true});
  }
  return t;
}

Token NextToken(FuzzInput& in) {
  const uint8_t kind = in.Byte();
  Token t;
  switch (kind % 13) {
    case 0:
    case 1:
      t.bytes = C(Printable(in.Byte()));
      if (t.bytes == ESC) t.bytes = "e";
      t.keys = {t.bytes};
      return t;
    case 2:
      t.bytes = ControlKey(in.Byte());
      t.keys = {ControlKeyText(t.bytes)};
      return t;
    case 3: {
      const KeySequence& k = KEY_SEQUENCES[in.Byte() % std::size(KEY_SEQUENCES)];
      const bool alt = kind & 0x80;
      t.bytes = (alt ? ESC : "") + std::string(k.bytes);
      // Alt moves the plain cursor keys to their Alt codes; only those are made Alt here.
      if (alt && std::string_view(k.bytes) == "\x1b[A") {
        t.keys = {X(152)};
      } else if (alt && std::string_view(k.bytes) == "\x1b[B") {
        t.keys = {X(160)};
      } else {
        if (alt) t.bytes = k.bytes;
        t.keys = {X(k.scan)};
      }
      t.gaps = Token::Gaps::Sequence;
      return t;
    }
    case 4: {
      const int letter = in.Byte() % 26;
      t.bytes = ESC + C(static_cast<char>('a' + letter));
      t.keys = {X(ALT_LETTERS[letter])};
      t.gaps = Token::Gaps::Sequence;
      return t;
    }
    case 5:
      t.bytes = ESC;
      t.keys = {C(0x1B)};
      t.lone_esc = true;
      return t;
    case 6: {
      const char letter = SAFE_LETTERS[in.Byte() % SAFE_LETTERS.size()];
      t.bytes = ESC + C(letter);
      t.keys = {C(0x1B), C(letter)};
      t.late_letter = true;
      return t;
    }
    case 7:
    case 8: {
      t = AnswerToken(in);
      if (kind & 0x80) {  // an Esc key typed just before it
        t.bytes = ESC + t.bytes;
        t.keys = {C(0x1B)};
        t.free_after = 1;
      }
      return t;
    }
    case 9: {
      Token answer = AnswerToken(in);
      if (answer.bytes[2] != '?' && answer.bytes[2] != '0') answer.bytes = "\x1b[0n";
      const size_t length = 3 + in.Byte() % (answer.bytes.size() - 3);
      t.bytes = answer.bytes.substr(0, length);
      t.gaps = Token::Gaps::Answer;
      t.cut = true;
      return t;
    }
    case 10:
      t.bytes = NO_KEYS[in.Byte() % std::size(NO_KEYS)];
      t.gaps = Token::Gaps::Sequence;
      return t;
    case 11:
      t.bytes = "\x1b[M";
      for (int i = 0; i < 3; ++i) t.bytes += static_cast<char>(0x20 + in.Byte() % 0xE0);
      t.gaps = Token::Gaps::Sequence;
      return t;
    default: {
      const Utf8Glyph& g = UTF8_GLYPHS[in.Byte() % std::size(UTF8_GLYPHS)];
      t.bytes = g.bytes;
      t.keys = {std::string(g.key)};
      return t;
    }
  }
}

// Lays the tokens out in reads and gaps by the input's split bytes, within what the oracle
// allows, and gathers what they give.
class Schedule {
 public:
  Schedule(std::chrono::milliseconds esc_wait, std::optional<SteadyTime> question)
      : esc_wait_(esc_wait), question_(question) {}

  void Add(const Token& t, FuzzInput& in) {
    const uint8_t split = in.Byte();
    const Duration gap = std::chrono::microseconds(200) * in.Byte() * (split & 0x80 ? 40 : 1);
    // A new read before the token, after any gap, unless the last one must go on.
    if (split & 1 || must_break_) Break(std::max(gap, min_gap_));
    must_break_ = false;
    min_gap_ = Duration::zero();
    const size_t inside = t.bytes.size() > 1 ? 1 + (split >> 1) % (t.bytes.size() - 1) : 0;
    for (size_t i = 0; i < t.bytes.size(); ++i) {
      if (i > 0 && i == inside && (split & 0x40 || t.late_letter)) Break(InsideGap(t, i, gap));
      Append(t.bytes[i]);
    }
    for (const std::string& key : t.keys) keys_.push_back(key);
    for (const TerminalAnswer& a : t.answers) answers_.push_back(a);
    if (t.lone_esc) {
      must_break_ = true;
      // Its wait: the Esc wait, or to the question's end (it may begin an answer).
      SteadyTime decided = at_ + esc_wait_;
      if (question_) decided = std::max(decided, *question_);
      min_gap_ = decided - at_;
    }
    if (t.cut) {  // the letter comes after the Esc wait, or the cut answer waits for more
      must_break_ = true;
      min_gap_ = esc_wait_;
    }
    cut_before_ = t.cut;
  }
  bool cut_before() const { return cut_before_; }

  std::vector<Timed> Reads() {
    if (!current_.empty()) reads_.push_back({current_, at_});
    current_.clear();
    return reads_;
  }
  const std::vector<std::string>& keys() const { return keys_; }
  const std::vector<TerminalAnswer>& answers() const { return answers_; }
  size_t size() const { return size_; }

 private:
  void Break(Duration gap) {
    if (!current_.empty()) reads_.push_back({current_, at_});
    current_.clear();
    at_ += gap;
  }
  void Append(char c) {
    if (current_.size() == MAX_READ) Break(Duration::zero());
    current_ += c;
    ++size_;
  }
  // The longest gap the token allows before its byte `i`, at most `gap`.
  Duration InsideGap(const Token& t, size_t i, Duration gap) const {
    const Duration sequence = std::max<Duration>(InputDecoder::SEQUENCE_TIMEOUT, esc_wait_);
    if (t.late_letter) return std::max(gap, Duration(esc_wait_));
    if (i <= t.free_after || t.gaps == Token::Gaps::Free) return gap;
    const bool after_esc = t.bytes[i - 1] == '\x1b';
    Duration limit = after_esc ? Duration(esc_wait_) : sequence;
    if (t.gaps == Token::Gaps::Answer && question_ && *question_ - at_ > limit) {
      limit = *question_ - at_;
    }
    return std::min(gap, limit - TINY);
  }

  std::chrono::milliseconds esc_wait_;
  std::optional<SteadyTime> question_;
  std::vector<Timed> reads_;
  std::string current_;
  SteadyTime at_ = T0;
  bool must_break_ = false;
  Duration min_gap_{};
  bool cut_before_ = false;
  size_t size_ = 0;
  std::vector<std::string> keys_;
  std::vector<TerminalAnswer> answers_;
};

void RunTokens(FuzzInput& in, std::chrono::milliseconds esc_wait,
               std::optional<SteadyTime> question) {
  Schedule schedule(esc_wait, question);
  std::string what;
  while (!in.empty() && schedule.size() < MAX_STREAM) {
    Token t = NextToken(in);
    if (schedule.cut_before()) {  // a letter no answer goes on with, in the next read
      t = Token{};
      t.bytes = C(SAFE_LETTERS[in.Byte() % SAFE_LETTERS.size()]);
      t.keys = {t.bytes};
    }
    what += t.bytes;
    schedule.Add(t, in);
  }
  const std::vector<Timed> reads = schedule.Reads();
  std::string shown;
  for (const Timed& read : reads) {
    shown += "@" + std::to_string((read.at - T0) / 1us) + "us:" + read.bytes + "|";
  }
  Decoding paced = DecodeBothWays(reads, shown, esc_wait, question);
  FUZZ_CHECK(paced.keys() == schedule.keys(), paced.Where() + " gave keys " +
                                                  Describe(paced.keys()) + ", the oracle " +
                                                  Describe(schedule.keys()));
  FUZZ_CHECK(paced.answers() == schedule.answers(),
             paced.Where() + " gave answers " + Describe(paced.answers()) + ", the oracle " +
                 Describe(schedule.answers()));
}

void RunRaw(FuzzInput& in, std::chrono::milliseconds esc_wait, std::optional<SteadyTime> question) {
  struct Read {
    size_t size;
    Duration gap;
  };
  std::vector<Read> pattern;
  const int count = in.Byte() % 16;
  for (int i = 0; i < count; ++i) {
    const size_t size = in.Byte();
    const uint8_t g = in.Byte();
    pattern.push_back(
        {size, g < 0xF0 ? std::chrono::microseconds(100) * g : Duration(10ms * (g - 0xEF))});
  }
  if (pattern.empty()) pattern.push_back({3, Duration::zero()});
  if (std::all_of(pattern.begin(), pattern.end(), [](const Read& r) { return r.size == 0; })) {
    pattern.back().size = 1;
  }
  const std::string stream(in.Bytes(4 * MAX_STREAM));
  std::vector<Timed> reads;
  SteadyTime at = T0;
  for (size_t pos = 0, r = 0; pos < stream.size(); ++r) {
    const Read& read = pattern[r % pattern.size()];
    at += read.gap;
    reads.push_back({stream.substr(pos, read.size), at});
    pos += read.size;
  }
  DecodeBothWays(reads, stream, esc_wait, question);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t flags = in.Byte();
  static constexpr std::chrono::milliseconds ESC_WAITS[] = {25ms, 40ms, 100ms, 300ms};
  const std::chrono::milliseconds esc_wait = ESC_WAITS[(flags >> 2) & 3];
  const Duration open_for = 20ms * in.Byte();
  const std::optional<SteadyTime> question =
      flags & 2 ? std::optional<SteadyTime>(T0 + open_for) : std::nullopt;
  if (flags & 1) {
    RunRaw(in, esc_wait, question);
  } else {
    RunTokens(in, esc_wait, question);
  }
  return 0;
}
