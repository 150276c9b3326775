// The program's names: its title (also the caption of every error box), its version and the
// visual style it wears.
#pragma once

#include "core/Version.h"

constexpr const char* AppTitle = "Torvidane";  // also the caption of every error box
constexpr const char* AppVersion = ProgramVersion;
constexpr const char* StyleName = "Amethyst Kamri";
