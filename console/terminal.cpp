#include "console/terminal.h"

namespace qs {

struct Terminal::Impl {};  // stub

std::optional<std::string> Terminal::Unusable(int, int) { return "not built yet"; }
Terminal::Terminal(int, int) : impl_(std::make_unique<Impl>()) {}
Terminal::~Terminal() = default;
bool Terminal::Start(std::string& error) {
  error = "not built yet";
  return false;
}
void Terminal::Stop() {}
std::string Terminal::PollKey() { return ""; }
void Terminal::WaitForInput(std::optional<SteadyTime>) {}
void Terminal::DiscardTypeAhead() {}
void Terminal::Present(Screen&) {}
int Terminal::ColourCount() const { return 16; }
uint64_t Terminal::bytes_written() const { return 0; }

}  // namespace qs
