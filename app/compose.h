// The composition root of the program.
#pragma once

#include <string>

// Installs every port whose owner is built and registers every start-up step,
// subsystem by subsystem; call once, before the application object starts.
void ComposeApplication();

// Whether a file name carries one of the extensions of SPICE text circuits.
bool IsSpiceTextName(const std::string& path);
