// The compiler's side of the Attribute dialog's models (document/partmodels.h):
// models found through the circuit's definition pass and its libraries, and
// edited models written back into the circuit's text.
#pragma once

#include <string>

class CCTDoc;

// Installs the port (InstallCompilerServices calls it).
void InstallPartModels();

// The text a statement of the circuit's own text occupies: the line that
// begins ".MODEL <name>" (without case) with its "+" continuation lines,
// found in the text; npos when none. `length` receives its length including
// the last line break.
size_t FindModelStatementText(const std::string& text, const char* name, size_t* length);
