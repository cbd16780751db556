/*
 * Turns every fed byte into a one-character key and queues it in order. Decoding empties the held
 * bytes each time, so none wait for a later call and there is no deadline to report.
 */
#include "console/key_decoder.h"

namespace qs {

void KeyDecoder::Feed(std::string_view bytes, SteadyTime now) {
  held_.append(bytes);
  held_since_ = now;
  Decode(now, false);
}

std::optional<std::string> KeyDecoder::Next(SteadyTime now) {
  Decode(now, false);
  if (keys_.empty()) return std::nullopt;
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

std::optional<SteadyTime> KeyDecoder::Deadline() const { return std::nullopt; }

void KeyDecoder::Reset() {
  held_.clear();
  keys_.clear();
  discarding_ = false;
}

void KeyDecoder::Decode(SteadyTime, bool) {
  for (char c : held_) keys_.emplace_back(1, c);  // stub: every byte a key
  held_.clear();
}

}  // namespace qs
