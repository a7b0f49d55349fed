// The IBIS translator's settings in tarn.dat.
#pragma once

#include <string>

class SectionFile;

namespace ibis {

// What the translator keeps for the program's lifetime: the two paths are
// saved in the settings file, the point count and the warning switch are not.
struct TranslatorSettings {
    std::string inputFile;
    std::string outputFile;
    int points = 400;
    bool showWarnings = false;
};
TranslatorSettings& Settings();

}  // namespace ibis

// The [IBIS] section routine, by the file's mode; 0 or a result code. When
// reading it stops at the next header, which it leaves as the current section.
int SerializeIbisSettings(SectionFile& file);
