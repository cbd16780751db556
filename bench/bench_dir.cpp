/*
 * Makes a uniquely named directory that lives as long as its object, and writes logs by running
 * the generator as a child process and waiting for it.
 */
#include "bench/bench_dir.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace qs::bench {

BenchDir::BenchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  std::string templ = (base / "qs-bench-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so templ holds the real path afterwards.
  if (mkdtemp(templ.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory under " + base.string());
  }
  path_ = templ;
}

BenchDir::~BenchDir() {
  // With an error code a failed removal is dropped; a destructor must not throw.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path BenchDir::Subdir(const std::string& name) const {
  std::filesystem::path dir = path_ / name;
  // An existing directory is no error here and is handed back as it is.
  std::filesystem::create_directory(dir);
  return dir;
}

std::string MakeCallersTool() {
  const char* tool = std::getenv("QS_MAKE_CALLERS");
  return tool != nullptr && *tool != '\0' ? tool : QS_MAKE_CALLERS;
}

void MakeCallersLog(const std::string& tool, const std::filesystem::path& file, uint64_t count,
                    uint64_t sparse_size) {
  std::vector<std::string> args = {tool, "-o", file.string()};
  if (sparse_size > 0) {
    args.push_back("--sparse-size");
    args.push_back(std::to_string(sparse_size));
  }
  args.push_back(std::to_string(count));
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must not change before the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot run " + tool);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(tool + " failed to write " + file.string());
  }
}

}  // namespace qs::bench
