#include "console/renderer.h"

namespace qs {

void Renderer::Frame(const Screen&, std::string&) {}  // stub

}  // namespace qs
