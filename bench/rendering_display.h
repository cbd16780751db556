#pragma once
// An in-memory display that does what the terminal does with a frame short of writing it:
// the renderer turns the screen into bytes, which are counted and dropped.

#include <cstdint>
#include <string>

#include "model/console.h"
#include "model/renderer.h"

namespace qs::bench {

class RenderingDisplay final : public Display {
 public:
  explicit RenderingDisplay(ColourStyle style = ColourStyle::Ansi16) : renderer_(style) {}

  bool Present(const Screen& screen, int bells) override;
  int ColourCount() const override { return 16; }

  uint64_t bytes() const { return bytes_; }
  int64_t frames() const { return frames_; }

 private:
  Renderer renderer_;
  std::string frame_;
  uint64_t bytes_ = 0;
  int64_t frames_ = 0;
};

}  // namespace qs::bench
