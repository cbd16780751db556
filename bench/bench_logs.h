#pragma once
// The logs the in-process benchmarks share: made on first use in one temporary directory,
// removed when the benchmark program ends.

#include <cstdint>
#include <filesystem>

namespace qs::bench {

inline constexpr int64_t MILLION_RECORDS = 1000000;
// Over 4 GiB, so record positions need 64 bits; only its newest records are written.
inline constexpr uint64_t SPARSE_LOG_BYTES = uint64_t{5} << 30;
inline constexpr int64_t SPARSE_WRITTEN_RECORDS = 10000;

// A directory whose CALLERS holds a million generated records.
const std::filesystem::path& MillionRecordDir();
// A directory whose CALLERS is a sparse log of SPARSE_LOG_BYTES.
const std::filesystem::path& SparseLogDir();

// Makes `dir` the current directory while it lives (the program opens CALLERS there).
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& dir);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace qs::bench
