#include "callers/callers_file.h"

#include "console/runtime_error.h"

namespace qs {

void CallersFile::OpenCallers() { throw RuntimeError(ERR_PATH_FILE_ACCESS); }  // stub
const CallerRecord& CallersFile::ReadRecord(int64_t n) {
  if (n <= 0) throw RuntimeError(ERR_BAD_RECORD_NUMBER);
  record_.fill(0);
  at_end_ = true;
  return record_;
}
void CallersFile::CloseCallers() {}
int CallersErrorNumber(int, bool) { return ERR_PATH_FILE_ACCESS; }

}  // namespace qs
