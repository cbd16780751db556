#pragma once
// The title screen the menu waits on, in its colour or its monochrome layout.

#include "console/console.h"

namespace qs {

inline constexpr const char* PROGRAM_NAME = "Quillermantascope";
inline constexpr const char* PROGRAM_VERSION = "Ver 1.6";

void TitleScreen(Console& console, bool mono);

}  // namespace qs
