#pragma once
// A file's pages in the page cache: put out (for cold-cache runs), read in (for warm ones),
// and counted with mincore() to check that either took.

#include <cstdint>
#include <filesystem>

namespace qs::bench {

// Writes the file's dirty pages back and asks the kernel to drop all its cached pages
// (POSIX_FADV_DONTNEED); returns how many are still resident after. Throws
// std::runtime_error when the file cannot be opened.
int64_t EvictFromCache(const std::filesystem::path& file);
// Reads the whole file, so that its pages are cached; returns how many are resident after.
int64_t LoadIntoCache(const std::filesystem::path& file);
// The file's pages that are resident, as mincore() tells, and how many it has.
int64_t ResidentPages(const std::filesystem::path& file);
int64_t FilePages(const std::filesystem::path& file);

}  // namespace qs::bench
