/*
 * Turns LED colour entries into text and back, and keeps the one table of them that the whole
 * program shares. Registration fills an empty table with the built-in types and hands the settings
 * code one function that both saves and loads it. Loaded lines and built-in types go through
 * MakeLedColorEntry, which keeps the texts free of commas, the separator of the stored form.
 */
#include "schematic/ledcolors.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/sectionfile.h"
#include "core/settings.h"
#include "document/attributes.h"

std::string LedColorEntry::Format() const { return name + "," + vOn + "," + iOn; }

void RemoveChar(std::string& text, char c) { std::erase(text, c); }

LedColorEntry MakeLedColorEntry(std::string name, std::string vOn, std::string iOn, int colour) {
    // Commas go first, so a VOn of "," ends up empty and still gets its default.
    RemoveChar(name, ',');
    RemoveChar(vOn, ',');
    RemoveChar(iOn, ',');
    if (vOn.empty()) vOn = "2";
    if (iOn.empty()) iOn = ".015";
    return LedColorEntry{std::move(name), std::move(vOn), std::move(iOn), colour};
}

void ParseLedColorText(const std::string& text, std::string* name, std::string* vOn, std::string* iOn) {
    name->clear();
    vOn->clear();
    iOn->clear();
    const size_t first = text.find(',');
    if (first == std::string::npos) return;
    *name = text.substr(0, first);
    // "Red,1.7,0.015" has its commas at 3 and 7, giving "Red", then 3 characters from 4, then the
    // rest from 8. With just one comma IOn stays empty.
    const size_t second = text.find(',', first + 1);
    *vOn = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second == std::string::npos) return;
    const size_t third = text.find(',', second + 1);
    *iOn = text.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
}

void ParseLedColor(const SchematicObject* component, std::string* name, std::string* vOn, std::string* iOn) {
    ParseLedColorText(component ? GetAttributeText(component, kAttrColor) : "", name, vOn, iOn);
}

int GetLedColorIndex(const SchematicObject* component) {
    const char* text = component ? GetAttributeText(component, kAttrColorIndex) : "";
    if (!text || !*text) return 9;
    return std::atoi(text);
}

std::vector<LedColorEntry>& LedColorTable() {
    // The table is never deleted, so it outlives static objects that may still use it at exit.
    static auto* table = new std::vector<LedColorEntry>();
    return *table;
}

void ResetLedColorTable() {
    std::vector<LedColorEntry>& table = LedColorTable();
    table.clear();
    table.push_back(MakeLedColorEntry("Yellow", "2.0", "0.015", 11));
    table.push_back(MakeLedColorEntry("Green", "2.1", "0.015", 2));
    table.push_back(MakeLedColorEntry("Blue", "3.4", "0.012", 12));
    table.push_back(MakeLedColorEntry("Red", "1.7", "0.015", 9));
}

int SerializeLedColors(SectionFile& file) {
    std::vector<LedColorEntry>& table = LedColorTable();
    if (file.IsWriting()) {
        int result = 0;
        char key[32];
        for (size_t i = 0; i < table.size(); ++i) {
            std::snprintf(key, sizeof key, "Type_%zu", i + 1);
            const std::string value = table[i].Format() + "," + std::to_string(table[i].colour);
            // A failed key does not stop the others; the last error is returned.
            if (int r = file.WriteKey(key, value.c_str())) result = r;
        }
        return result;
    }
    table.clear();
    char line[1024], key[64], value[1024];
    while (file.ReadEntry(line, sizeof line)) {
        SplitKeyValue(line, key, sizeof key, value, sizeof value);
        // The number behind the prefix is not used: entries take the order of the file.
        if (strncasecmp(key, "TYPE_", 5) != 0) continue;
        const std::string text = value;
        // The colour follows the last comma: "Red,1.7,0.015,9" splits into 9 and the text ahead of
        // it.
        const size_t last = text.rfind(',');
        std::string name, vOn, iOn;
        int colour = 0;
        if (last != std::string::npos) {
            colour = std::atoi(text.c_str() + last + 1);
            ParseLedColorText(text.substr(0, last), &name, &vOn, &iOn);
        }
        table.push_back(MakeLedColorEntry(name, vOn, iOn, colour));
    }
    // A section without entries must not leave the table empty.
    if (table.empty()) ResetLedColorTable();
    return 0;
}

void RegisterLedColorSettings() {
    if (LedColorTable().empty()) ResetLedColorTable();
    RegisterSettingsSection("Analog LED Types", SerializeLedColors);
}
