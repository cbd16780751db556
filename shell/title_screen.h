#pragma once
// The title screen the menu waits on, in its colour or its monochrome layout.

#include "model/console.h"

namespace qs {

inline constexpr const char* PROGRAM_NAME = "Quillermantascope";

void TitleScreen(Console& console, bool mono);

}  // namespace qs
