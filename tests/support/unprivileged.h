#pragma once
// Runs a check where file permissions apply: in a child process, as user and group 65534
// when the tests run as root (as in CI), as this user otherwise.

#include <functional>
#include <string>

namespace qs::test {

// Runs `check` in a child process as above and gives back what it returned: empty when
// it held, else what it found. A child that could not become the user, or that ended
// another way, is said so.
std::string Unprivileged(const std::function<std::string()>& check);

}  // namespace qs::test
