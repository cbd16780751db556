/*
 * Rethrows the stored exception to sort it by type; the handlers for narrower types come before
 * std::exception, their base, which would otherwise catch them first.
 */
#include "shell/failure_report.h"

#include <new>

#include "shell/log_check.h"

namespace qs {

FailureReport ReportOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const LogCheckFailed& e) {
    return {e.what(), STATUS_UNUSABLE};
  } catch (const std::bad_alloc&) {
    return {"not enough memory", STATUS_INTERNAL};
  } catch (const std::exception& e) {
    return {e.what(), STATUS_INTERNAL};
  } catch (...) {
    return {"unexpected failure", STATUS_INTERNAL};
  }
}

}  // namespace qs
