/*
 * Keeps one process-wide set of translator settings and moves its two paths to and from a section
 * of the settings file, writing or reading according to the mode the file is in.
 */
#include "ibis/settings.h"

#include <cstring>

#include "core/sectionfile.h"

namespace ibis {

TranslatorSettings& Settings() {
    static TranslatorSettings settings;
    return settings;
}

}  // namespace ibis

namespace {
// Longer paths are cut here, as the dialog's fields hold no more.
constexpr size_t is_PathLimit = 260;
}  // namespace

int SerializeIbisSettings(SectionFile& file) {
    ibis::TranslatorSettings& s = ibis::Settings();
    if (file.IsWriting()) {
        int result = 0;
        // An empty path writes no key. A nonzero result from the first write skips the second and
        // is returned.
        if (!s.inputFile.empty()) result = file.WriteKey("Input File", s.inputFile.c_str());
        if (!result && !s.outputFile.empty()) result = file.WriteKey("Output File", s.outputFile.c_str());
        return result;
    }
    char* key = nullptr;
    char* value = nullptr;
    while (file.ReadKeyLine(key, value) == 1) {
        std::string text = value;
        if (text.size() > is_PathLimit) text.resize(is_PathLimit);
        if (std::strcmp(key, "INPUT FILE") == 0)
            s.inputFile = text;
        else if (std::strcmp(key, "OUTPUT FILE") == 0)
            s.outputFile = text;
    }
    return file.error;
}
