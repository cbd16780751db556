/*
 * Renders each frame into one reused buffer, cleared first, and totals the sizes.
 */
#include "bench/rendering_display.h"

namespace qs::bench {

bool RenderingDisplay::Present(const Screen& screen, int) {
  frame_.clear();
  renderer_.Frame(screen, frame_);
  bytes_ += frame_.size();
  ++frames_;
  return true;
}

}  // namespace qs::bench
