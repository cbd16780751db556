#pragma once
// A private temporary directory for a benchmark's logs, removed with everything in it when
// the object goes, and the sample-log generator that fills it.

#include <cstdint>
#include <filesystem>
#include <string>

namespace qs::bench {

// A search text no generated record holds: the scan runs through the whole log.
inline constexpr const char* NO_MATCH_TEXT = "NOSUCHFILE.ZIP";

class BenchDir {
 public:
  // A new directory "qs-bench-XXXXXX" under $TMPDIR (or /tmp when it is not set).
  BenchDir();
  ~BenchDir();
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A new subdirectory (for a log named CALLERS of its own).
  std::filesystem::path Subdir(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// The make_callers program this build made, or $QS_MAKE_CALLERS when it is set.
std::string MakeCallersTool();

// Writes `file` with make_callers: `count` generated records; with `sparse_size` > 0 the
// file is a sparse one of that many bytes whose last `count` records are generated.
// Throws std::runtime_error when the tool fails.
void MakeCallersLog(const std::string& tool, const std::filesystem::path& file, uint64_t count,
                    uint64_t sparse_size = 0);

}  // namespace qs::bench
