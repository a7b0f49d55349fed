// The LED colour table: named types of animated analog LED (turn-on voltage,
// on-current and the colour index it lights in), kept process-wide and stored
// in tarn.dat under [Analog LED Types]. A part carries its choice in two
// attributes: COLOR ("name,VOn,IOn") and COLOR_INDEX.
#pragma once

#include <string>
#include <vector>

class SectionFile;
struct SchematicObject;

struct LedColorEntry {
    std::string name;
    std::string vOn;
    std::string iOn;
    int colour = 0;

    // "name,VOn,IOn".
    std::string Format() const;
    bool operator==(const LedColorEntry&) const = default;
};

// Removes every `c` from `text`.
void RemoveChar(std::string& text, char c);
// An entry without commas in its texts; an empty VOn becomes "2", an empty IOn ".015".
LedColorEntry MakeLedColorEntry(std::string name, std::string vOn, std::string iOn, int colour);
// "name,VOn,IOn" split at its first two commas (the rest after a third is
// ignored); all three empty when the text has no comma.
void ParseLedColorText(const std::string& text, std::string* name, std::string* vOn, std::string* iOn);
// ParseLedColorText of the part's COLOR attribute.
void ParseLedColor(const SchematicObject* component, std::string* name, std::string* vOn, std::string* iOn);
// The number in the part's COLOR_INDEX, or 9 when it is empty.
int GetLedColorIndex(const SchematicObject* component);

// The process-wide table, in table order.
std::vector<LedColorEntry>& LedColorTable();
// Yellow, Green, Blue and Red.
void ResetLedColorTable();
// The [Analog LED Types] section: "Type_1=name,VOn,IOn,colour" ...
int SerializeLedColors(SectionFile& file);
void RegisterLedColorSettings();
