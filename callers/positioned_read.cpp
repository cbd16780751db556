/*
 * Keeps one process-wide read function, never null, which ReadAsFarAsTheFile fetches at each call.
 */
#include "callers/positioned_read.h"

#include <unistd.h>

namespace qs {

namespace {

PositionedRead current_read = &pread;

}  // namespace

PositionedRead CallersRead() {
  return current_read;
}

void SetCallersRead(PositionedRead read) {
  current_read = read != nullptr ? read : &pread;
}

}  // namespace qs
