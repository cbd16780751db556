/*
 * Builds each shared log once, on the first call that asks for it, and lets a scope object switch
 * the process into its directory.
 */
#include "bench/bench_logs.h"

#include <string>

#include "bench/bench_dir.h"
#include "callers/callers_file.h"

namespace qs::bench {

namespace {

BenchDir& SharedDir() {
  static BenchDir dir;  // removed at exit
  return dir;
}

std::filesystem::path MakeLogDir(const std::string& name, int64_t count, uint64_t sparse_size) {
  std::filesystem::path dir = SharedDir().Subdir(name);
  MakeCallersLog(MakeCallersTool(), dir / CALLERS_NAME, static_cast<uint64_t>(count), sparse_size);
  return dir;
}

}  // namespace

const std::filesystem::path& MillionRecordDir() {
  // If making the log throws, the static stays unset and the next call tries again.
  static const std::filesystem::path dir = MakeLogDir("million", MILLION_RECORDS, 0);
  return dir;
}

const std::filesystem::path& SparseLogDir() {
  static const std::filesystem::path dir =
      MakeLogDir("sparse", SPARSE_WRITTEN_RECORDS, SPARSE_LOG_BYTES);
  return dir;
}

InDirectory::InDirectory(const std::filesystem::path& dir)
    : previous_(std::filesystem::current_path()) {
  // The current directory belongs to the whole process, so nested objects must end in reverse
  // order.
  std::filesystem::current_path(dir);
}

InDirectory::~InDirectory() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
}

}  // namespace qs::bench
