#pragma once
// The run-time error numbers of the callers file (raised as RuntimeError): which errno
// gives which is told at CallersErrorNumber (callers_file.h).

#include "model/runtime_error.h"

namespace qs {

inline constexpr int ERR_DEVICE_IO = 57;
inline constexpr int ERR_BAD_RECORD_NUMBER = 63;
inline constexpr int ERR_TOO_MANY_FILES = 67;
inline constexpr int ERR_PERMISSION_DENIED = 70;
inline constexpr int ERR_DISK_NOT_READY = 71;
inline constexpr int ERR_DISK_MEDIA = 72;
inline constexpr int ERR_PATH_FILE_ACCESS = 75;

}  // namespace qs
