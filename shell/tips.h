// Tip of the Day: the tip file (a count, an index record per tip with the
// offset of its text, and the texts, each a length and its bytes; a text's
// first line is its heading) and the [Tip] section of the settings file, which
// keeps whether the tips show at start-up and which tip was shown last.
#pragma once

#include <cstdint>
#include <string>

class SectionFile;

namespace shell {

struct TipSettings {
    int32_t show = 1;   // the dialog opens at start-up
    int32_t index = 0;  // the tip to show next
};
TipSettings& Tips();

// The shipped tip file: <program directory>/data/tip.tw8.
std::string TipFilePath();

// The text of tip `index` of the file at `path`: a negative index counts from
// the end and any other is taken modulo the number of tips; the index is
// written back so. A file that cannot be opened gives the reason as heading
// and body; a file with no tips, or whose records point past its end, gives a
// "no tips" text rather than anything read out of bounds.
std::string LoadTipText(const std::string& path, int32_t& index);

// The [Tip] section: "Show" Yes/No and "Index".
int SerializeTipSection(SectionFile& file);
void RegisterTipSettings();

}  // namespace shell
