#include "bench/rendering_display.h"

namespace qs::bench {

void RenderingDisplay::Present(Screen& screen) {
  frame_.clear();
  renderer_.Frame(screen, frame_);
  screen.TakeBells();
  screen.ClearDamage();
  bytes_ += frame_.size();
  ++frames_;
}

}  // namespace qs::bench
