// Fuzz target for the key decoder: terminal input bytes, split into reads at places and
// times taken from the input.
//
// Input: byte 0 flags (bits 0-2: how many times the stream is repeated, 1 to 64; bit 3:
// the rest describes tokens rather than raw bytes), byte 1 the number of reads k (0-15),
// then k pairs (read size 0-255, gap before the read), then the stream. Gap byte g:
// below 0xF0, g x 100 us; 0xF0 just under ESC_TIMEOUT; from 0xF1 on ESC_TIMEOUT and
// 10 ms more per step; 0xFE just under SEQUENCE_TIMEOUT and 0xFF SEQUENCE_TIMEOUT. The
// stream goes in as those k reads over and over (k = 0: reads of 3 bytes, no gap). In
// token mode the rest is a list of tokens, each decoding to a known number of keys on its
// own: a printable character, a control character, a CSI or SS3 sequence (maybe
// Alt-prefixed), ESC + a character, a UTF-8 character, a Linux console F-key, a mouse
// report.
//
// The stream is decoded four ways: byte by byte at one moment (the reference), whole in one
// read, in the input's reads with the console's waits for the deadline in between, and in
// the same reads with no key taken until the end. Checks:
//  - every key is one character or NUL + one byte, and no more keys come than bytes went in;
//  - the whole read, and the reads when no gap between them reaches ESC_TIMEOUT, give the
//    reference's keys (the whole read losing only what a full queue drops);
//  - taking keys at each deadline and taking none at all give the same keys;
//  - a deadline is one ESC_TIMEOUT or one SEQUENCE_TIMEOUT after the last byte, and
//    taking keys at it ends it;
//  - after everything is decided, and after Reset(), a typed 'a' is just 'a';
//  - memory: with the keys taken after each read the decoder holds at most a few KiB
//    whatever it was fed; with none taken, no more than its key queue's bound;
//  - token mode: the stream's keys are its tokens' keys one after another, a character
//    token giving itself and a sequence token at most one key.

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
#include "model/key_codes.h"
#include "model/key_decoder.h"
#include "model/utf8.h"
#include "support/key_text.h"

// The sanitizer runtime's count of live heap bytes; absent (null) in a build without it.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

using namespace std::chrono_literals;
using qs::KeyDecoder;
using qs::SteadyTime;
using qs::fuzz::Escaped;
using qs::fuzz::FuzzInput;
using Duration = SteadyTime::duration;

constexpr auto TIMEOUT = KeyDecoder::ESC_TIMEOUT;
constexpr auto SEQUENCE_TIMEOUT = KeyDecoder::SEQUENCE_TIMEOUT;
constexpr size_t MAX_QUEUED = KeyDecoder::MAX_QUEUED_KEYS;
const SteadyTime T0 = SteadyTime{} + 1h;
constexpr size_t MAX_STREAM = 16 * 1024;
// Heap the decoder may hold with its keys taken, and with a full queue.
constexpr size_t DRAINED_LIMIT = 8 * 1024;
constexpr size_t QUEUE_LIMIT = (MAX_QUEUED + 64) * sizeof(std::string) + 16 * 1024;

std::optional<size_t> AllocatedBytes() {
  if (!__sanitizer_get_current_allocated_bytes) return std::nullopt;
  return __sanitizer_get_current_allocated_bytes();
}

// Keys as one text, each key its length byte then its bytes: cheap to keep and compare.
class KeyLog {
 public:
  void Reserve(size_t keys) { text_.reserve(3 * keys + 16); }
  void Add(const std::string& key) {
    text_ += static_cast<char>(key.size());
    text_ += key;
    ++count_;
  }
  void Append(const KeyLog& other) {
    text_ += other.text_;
    count_ += other.count_;
  }
  // The first `n` keys, and the keys from the n-th on.
  KeyLog Prefix(size_t n) const { return Split(n, true); }
  KeyLog Suffix(size_t n) const { return Split(n, false); }
  size_t count() const { return count_; }
  bool operator==(const KeyLog& other) const { return text_ == other.text_; }

  std::string Describe() const {
    std::string out = "{";
    for (size_t at = 0; at < text_.size();) {
      size_t size = static_cast<uint8_t>(text_[at]);
      std::string_view key(text_.data() + at + 1, size);
      if (out.size() > 1) out += ", ";
      if (size == 2 && key[0] == '\0') {
        out += "NUL " + std::to_string(static_cast<uint8_t>(key[1]));
      } else {
        out += "[" + Escaped(key) + "]";
      }
      at += size + 1;
    }
    return out + "}";
  }

 private:
  KeyLog Split(size_t n, bool prefix) const {
    size_t at = 0;
    size_t index = 0;
    for (; at < text_.size() && index < n; ++index) at += static_cast<uint8_t>(text_[at]) + 1;
    KeyLog out;
    out.text_ = prefix ? text_.substr(0, at) : text_.substr(at);
    out.count_ = prefix ? index : count_ - index;
    return out;
  }

  std::string text_;
  size_t count_ = 0;
};

struct Read {
  size_t size;
  Duration gap;
};

Duration Gap(uint8_t g) {
  if (g < 0xF0) return std::chrono::microseconds(100) * g;
  if (g == 0xF0) return Duration(TIMEOUT) - Duration(1);
  if (g == 0xFE) return Duration(SEQUENCE_TIMEOUT) - Duration(1);
  if (g == 0xFF) return Duration(SEQUENCE_TIMEOUT);
  return Duration(TIMEOUT) + 10ms * (g - 0xF1);
}

// One decoder, fed and read as the console does, checking every key and deadline.
class Decoding {
 public:
  Decoding(std::string_view name, std::string_view stream, size_t expected_keys)
      : name_(name), stream_(stream) {
    keys_.Reserve(expected_keys);
  }

  void Feed(std::string_view bytes, SteadyTime at) {
    decoder_.Feed(bytes, at);
    fed_ += bytes.size();
    if (!bytes.empty()) last_byte_ = at;
    std::optional<SteadyTime> deadline = decoder_.Deadline();
    FUZZ_CHECK(!deadline || *deadline == last_byte_ + TIMEOUT ||
                   *deadline == last_byte_ + SEQUENCE_TIMEOUT,
               Where() + " deadline not one timeout after the last byte");
  }

  void Take(SteadyTime at) {
    while (std::optional<qs::PcKey> key = decoder_.Next(at)) {
      const std::string k = qs::test::KeyText(key);
      FUZZ_CHECK(k.size() == 1 || (k.size() == 2 && k[0] == '\0'),
                 Where() + " key [" + Escaped(k) + "]");
      keys_.Add(k);
    }
    FUZZ_CHECK(keys_.count() <= fed_, Where() + " more keys than bytes: " + keys_.Describe());
  }

  // The console's wait for input until `at`: each deadline on the way is met with Next().
  void WaitUntil(SteadyTime at) {
    while (std::optional<SteadyTime> deadline = decoder_.Deadline()) {
      if (*deadline > at) break;
      Take(*deadline);
      std::optional<SteadyTime> after = decoder_.Deadline();
      FUZZ_CHECK(!after || *after > *deadline, Where() + " deadline met but still pending");
    }
    Take(at);
  }

  // Lets every pending ESC be decided.
  void Finish(SteadyTime at) {
    if (std::optional<SteadyTime> deadline = decoder_.Deadline()) at = std::max(at, *deadline);
    WaitUntil(at);
    FUZZ_CHECK(!decoder_.Deadline(), Where() + " still pending after its deadline");
    finished_at_ = at;
  }

  // A key typed long after: nothing left over from before may swallow or change it.
  void CheckFreshKey(SteadyTime at) {
    decoder_.Feed("a", at);
    std::optional<qs::PcKey> key = decoder_.Next(at);
    FUZZ_CHECK(key == qs::PcKey::Char('a'), Where() + " 'a' typed afterwards gave [" +
                                                (key ? Escaped(qs::test::KeyText(key)) : "(none)") +
                                                "]");
    FUZZ_CHECK(!decoder_.Next(at), Where() + " 'a' typed afterwards gave more keys");
  }

  KeyDecoder& decoder() { return decoder_; }
  const KeyLog& keys() const { return keys_; }
  SteadyTime finished_at() const { return finished_at_; }

  std::string Where() const {
    return std::string(name_) + " of [" + Escaped(stream_.substr(0, 512)) +
           (stream_.size() > 512 ? "...] (" + std::to_string(stream_.size()) + " bytes)" : "]") +
           " after " + std::to_string(fed_) + " bytes";
  }

 private:
  std::string_view name_;
  std::string_view stream_;
  KeyDecoder decoder_;
  KeyLog keys_;
  size_t fed_ = 0;
  SteadyTime last_byte_{};
  SteadyTime finished_at_{};
};

void CheckMemory(std::optional<size_t> base, size_t limit, const Decoding& d) {
  std::optional<size_t> now = AllocatedBytes();
  if (!base || !now) return;
  size_t held = *now > *base ? *now - *base : 0;
  FUZZ_CHECK(held <= limit, d.Where() + " holds " + std::to_string(held) + " heap bytes");
}

// ---- Token mode ------------------------------------------------------------------------

struct Token {
  std::string bytes;
  bool exact_one_key;  // a character: exactly one key; a sequence: at most one
};

char Printable(uint8_t b) {
  return static_cast<char>(0x20 + b % 0x5F);
}
char Final(uint8_t b) {
  return static_cast<char>(0x40 + b % 0x3F);
}

// Parameter and intermediate bytes of a sequence body (never '$', rxvt's final byte).
std::string Body(FuzzInput& in) {
  std::string body;
  uint8_t size = in.Byte();
  size = size < 0xE0 ? size % 12 : size;  // mostly short, sometimes overlong
  for (int i = 0; i < size; ++i) {
    char c = static_cast<char>(0x20 + in.Byte() % 0x20);
    body += c == '$' ? ';' : c;
  }
  return body;
}

Token NextToken(FuzzInput& in) {
  const uint8_t kind = in.Byte();
  const std::string alt = kind & 0x80 ? "\x1b" : "";
  switch (kind & 0x0F) {
    case 0:
    case 1:
      return {std::string(1, Printable(in.Byte())), true};
    case 2: {
      uint8_t b = in.Byte() % 33;
      char c = b == 32 ? '\x7f' : static_cast<char>(b == 0x1B ? 0 : b);
      return {std::string(1, c), true};
    }
    case 3:
    case 4: {
      std::string body = Body(in);
      char final_byte = Final(in.Byte());
      if (body.empty() && (final_byte == '[' || final_byte == 'M')) final_byte = '~';
      return {alt + "\x1b[" + body + final_byte, false};
    }
    case 5:
      return {alt + "\x1bO" + Body(in) + Final(in.Byte()), false};
    case 6: {
      char c = Printable(in.Byte());
      if (c == '[' || c == 'O') c = '\r';
      return {std::string("\x1b") + c, false};
    }
    case 7: {
      uint32_t cp = static_cast<uint32_t>(in.Signed(4)) % 0x110000;
      if (cp < 0x80) cp += 0x80;
      if (cp >= 0xD800 && cp < 0xE000) cp += 0x800;
      return {(kind & 0x80 ? "\x1b" : "") + std::string(qs::EncodeUtf8(cp).view()), false};
    }
    case 8:
      return {alt + "\x1b[[" + Printable(in.Byte()), false};
    case 9: {
      std::string report = alt + "\x1b[M";
      report += static_cast<char>(in.Byte());
      report += static_cast<char>(in.Byte());
      report += static_cast<char>(in.Byte());
      return {report, false};
    }
    default:
      return {std::string(1, Printable(in.Byte())), true};
  }
}

// The keys of one token on its own.
KeyLog TokenKeys(const Token& token) {
  Decoding d("token", token.bytes, token.bytes.size());
  d.Feed(token.bytes, T0);
  d.Finish(T0);
  return d.keys();
}

// ---- The runs --------------------------------------------------------------------------

void Run(FuzzInput& in) {
  const uint8_t flags = in.Byte();
  static constexpr int REPEATS[] = {1, 1, 1, 1, 2, 4, 16, 64};
  const int repeats = REPEATS[flags & 7];
  const bool tokens = flags & 8;

  std::vector<Read> reads;
  const int read_count = in.Byte() % 16;
  for (int i = 0; i < read_count; ++i) {
    size_t size = in.Byte();
    reads.push_back({size, Gap(in.Byte())});
  }
  if (reads.empty()) reads.push_back({3, Duration(0)});
  size_t cycle = 0;
  for (const Read& read : reads) cycle += read.size;
  if (cycle == 0) reads.back().size = 1;  // empty reads, but the stream still goes in

  std::string unit;
  KeyLog token_keys;
  if (tokens) {
    while (!in.empty() && unit.size() < MAX_STREAM) {
      Token token = NextToken(in);
      KeyLog keys = TokenKeys(token);
      if (token.exact_one_key) {
        FUZZ_CHECK(keys.count() == 1,
                   "token [" + Escaped(token.bytes) + "] gave " + keys.Describe());
      } else {
        FUZZ_CHECK(keys.count() <= 1,
                   "token [" + Escaped(token.bytes) + "] gave " + keys.Describe());
      }
      unit += token.bytes;
      token_keys.Append(keys);
    }
  } else {
    unit = std::string(in.Rest());
  }
  std::string stream;
  for (int i = 0; i < repeats && stream.size() < MAX_STREAM; ++i) stream += unit;
  if (stream.size() > MAX_STREAM) stream.resize(MAX_STREAM);
  const size_t n = stream.size();

  // The reference: byte by byte at one moment, every key taken at once.
  Decoding ref("byte by byte", stream, n);
  for (size_t i = 0; i < n; ++i) {
    ref.Feed(std::string_view(stream).substr(i, 1), T0);
    ref.Take(T0);
  }
  const size_t fed_keys = ref.keys().count();
  ref.Finish(T0);
  ref.CheckFreshKey(ref.finished_at() + 1h);
  if (tokens && n == unit.size() * repeats) {
    KeyLog expected;
    for (int i = 0; i < repeats; ++i) expected.Append(token_keys);
    FUZZ_CHECK(ref.keys() == expected, ref.Where() + " gave " + ref.keys().Describe() +
                                           ", its tokens " + expected.Describe());
  }

  // Whole, in one read: what a full queue drops is lost, the rest is the reference.
  {
    Decoding whole("one read", stream, n);
    std::optional<size_t> base = AllocatedBytes();
    whole.Feed(stream, T0);
    CheckMemory(base, QUEUE_LIMIT, whole);
    whole.Take(T0);
    whole.Finish(T0);
    KeyLog expected = ref.keys().Prefix(std::min(fed_keys, MAX_QUEUED));
    expected.Append(ref.keys().Suffix(fed_keys));
    FUZZ_CHECK(whole.keys() == expected, whole.Where() + " gave " + whole.keys().Describe() +
                                             ", expected " + expected.Describe());
  }

  // The input's reads and gaps, keys taken after each read and at each deadline; and the
  // same reads with no key taken until the end.
  struct Timed {
    std::string_view bytes;
    SteadyTime at;
  };
  std::vector<Timed> schedule;
  bool gaps_within_timeout = true;
  {
    SteadyTime at = T0;
    std::optional<SteadyTime> last_read;
    for (size_t pos = 0, r = 0; pos < n; ++r) {
      const Read& read = reads[r % reads.size()];
      at += read.gap;
      std::string_view bytes = std::string_view(stream).substr(pos, read.size);
      pos += bytes.size();
      if (!bytes.empty()) {
        if (last_read && at - *last_read >= TIMEOUT) gaps_within_timeout = false;
        last_read = at;
      }
      schedule.push_back({bytes, at});
    }
  }
  const SteadyTime end = schedule.empty() ? T0 : schedule.back().at;

  Decoding paced("reads taken at once", stream, n);
  {
    std::optional<size_t> base = AllocatedBytes();
    for (const Timed& read : schedule) {
      paced.WaitUntil(read.at);
      paced.Feed(read.bytes, read.at);
      paced.Take(read.at);
      CheckMemory(base, DRAINED_LIMIT, paced);
    }
    paced.Finish(end);
    paced.CheckFreshKey(paced.finished_at() + 1h);
  }
  if (gaps_within_timeout) {
    FUZZ_CHECK(paced.keys() == ref.keys(), paced.Where() + " gave " + paced.keys().Describe() +
                                               ", byte by byte " + ref.keys().Describe());
  }

  Decoding idle("reads taken at the end", stream, n);
  {
    std::optional<size_t> base = AllocatedBytes();
    for (const Timed& read : schedule) idle.Feed(read.bytes, read.at);
    CheckMemory(base, QUEUE_LIMIT, idle);
    KeyDecoder copy = idle.decoder();
    idle.Finish(end);
    if (paced.keys().count() <= MAX_QUEUED) {
      FUZZ_CHECK(idle.keys() == paced.keys(), idle.Where() + " gave " + idle.keys().Describe() +
                                                  ", taken at once " + paced.keys().Describe());
    }
    // Reset in the middle of anything leaves nothing behind.
    const SteadyTime later = end + 1h;
    copy.Reset();
    FUZZ_CHECK(!copy.Deadline(), idle.Where() + " a deadline after Reset()");
    FUZZ_CHECK(!copy.Next(later), idle.Where() + " a key after Reset()");
    copy.Feed("a", later);
    FUZZ_CHECK(copy.Next(later) == qs::PcKey::Char('a'),
               idle.Where() + " 'a' after Reset() was not 'a'");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  Run(in);
  return 0;
}
