/*
 * Moves a document's bill of materials settings to and from the key lines of the circuit file's
 * "BOM" section, and supplies their defaults. SerializeBomFormat, entered into the section table
 * by InstallBomSection, picks the direction: bs_Write for writing, bs_Read for reading. The reader
 * fills a separate record that starts from the defaults and replaces the document's settings only
 * when the file reports no error, so a failed read leaves them as they were. Both the defaults and
 * the reader keep the print order a permutation of the columns with Parts at the end.
 */
#include "document/bomsettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "document/cirdoc.h"
#include "document/circuitfile.h"

namespace document {

namespace {

// The key prefix of each column's property lines.
const char* const bs_Prefix[kBomColumnCount] = {"Type",  "Value", "Qnt",   "UnitPower", "TotalPower", "UnitCost",
                                                "TotalCost", "User1", "User2", "User3",     "User4",      "Parts"};
// Indexed by column like bs_Prefix, but without Parts, which can neither be moved nor sorted by.
// BomColumnKey therefore has to refuse index 11, which would read past this table.
const char* const bs_Keys[kBomOrderedCount] = {"TYPE",     "VALUE", "QTY",   "UNITPOWER", "TOTALPOWER", "UNITCOST",
                                               "TOTALCOST", "USER1", "USER2", "USER3",     "USER4"};

const char* bs_AlignmentName(int alignment) {
    return alignment == kBomAlignLeft ? "Left" : alignment == kBomAlignCenter ? "Center" : "Right";
}

// An unknown word counts as Right, so a hand-edited value cannot leave an alignment outside the
// three ids.
int bs_ParseAlignment(const char* value) {
    if (!strcasecmp(value, "Left")) return kBomAlignLeft;
    if (!strcasecmp(value, "Center")) return kBomAlignCenter;
    return kBomAlignRight;
}

bool bs_IsUser(int column) { return column >= kBomUser1 && column <= kBomUser4; }
bool bs_HasDigits(int column) { return column >= kBomUnitPower && column <= kBomUser4; }

int bs_Write(CircuitFile& file, const BomSettings& s) {
    char key[40];
    // Each call overwrites the same buffer, so a key must be used before the next one is made.
    // Column 3 with "width" gives "UnitPower.width".
    auto keyOf = [&key](int column, const char* field) -> const char* {
        std::snprintf(key, sizeof key, "%s.%s", bs_Prefix[column], field);
        return key;
    };
    file.WriteSectionHeader("BOM");
    for (int c = 0; c < kBomColumnCount; ++c) {
        const BomColumn& col = s.columns[c];
        if (bs_IsUser(c)) {
            const std::string& text = s.userAttribute[c - kBomUser1];
            if (!text.empty()) file.WriteQuotedKey(keyOf(c, "text"), text.c_str());
            if (col.type == kBomTypeNumber) file.WriteKey(keyOf(c, "type"), "Number");
        } else {
            file.WriteBoolKey(keyOf(c, "show"), col.show != 0);
        }
        if (col.alignment != kBomAlignRight) file.WriteKey(keyOf(c, "alignment"), bs_AlignmentName(col.alignment));
        file.WriteIntKey(keyOf(c, "width"), col.width);
        // A user column of text type has no use for digits: its number is left out and reads back
        // as the default 0.
        if (bs_HasDigits(c) && !(bs_IsUser(c) && col.type != kBomTypeNumber))
            file.WriteIntKey(keyOf(c, "digits"), col.digits);
    }
    file.WriteBoolKey("Expand", s.expand != 0);
    file.WriteBoolKey("ViewReport", s.viewReport != 0);
    // The sort key is a button id, so the column is its distance from the first one: 1516 - 1514 =
    // 2 gives "QTY". A key outside the eleven buttons is written as "TYPE".
    const int sortColumn = s.sortKey - kBomSortFirst;
    file.WriteKey("Sort", BomColumnKey(sortColumn) ? BomColumnKey(sortColumn) : "TYPE");
    for (int j = 0; j < kBomColumnCount; ++j) {
        const char* name = BomColumnKey(s.order[j]);
        if (!name) continue;  // Parts
        char mapKey[16];
        std::snprintf(mapKey, sizeof mapKey, "Map %d", j);
        file.WriteKey(mapKey, name);
    }
    return file.error;
}

// One property line "<prefix>.<field>"; false when the key is none of them.
bool bs_ReadProperty(BomSettings& s, const char* key, const char* value) {
    const char* dot = std::strchr(key, '.');
    if (!dot) return false;
    int column = -1;
    for (int c = 0; c < kBomColumnCount; ++c) {
        const size_t n = std::strlen(bs_Prefix[c]);
        // The length must match as well as the letters: without that test "TypeX.show" would be
        // taken for a property of the Type column, because its first four letters agree.
        if (static_cast<size_t>(dot - key) == n && !strncasecmp(key, bs_Prefix[c], n)) column = c;
    }
    if (column < 0) return false;
    const char* field = dot + 1;
    BomColumn& col = s.columns[column];
    if (!strcasecmp(field, "show")) {
        col.show = IsTrueText(value) ? 1 : 0;
    } else if (!strcasecmp(field, "alignment")) {
        col.alignment = bs_ParseAlignment(value);
    } else if (!strcasecmp(field, "width")) {
        col.width = std::atoi(value);
    } else if (!strcasecmp(field, "digits")) {
        col.digits = std::atoi(value);
    } else if (!strcasecmp(field, "type") && bs_IsUser(column)) {
        col.type = !strcasecmp(value, "Number") ? kBomTypeNumber : kBomTypeText;
    } else if (!strcasecmp(field, "text") && bs_IsUser(column)) {
        std::string text = value;
        // Takes off one enclosing pair of quotes, as the writer puts them on. The size test keeps
        // a text that is a single quote mark from being taken as both ends of a pair.
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
        s.userAttribute[column - kBomUser1] = text;
    } else {
        return false;
    }
    return true;
}

int bs_Read(CircuitFile& file, BomSettings& s) {
    BomSettings read;
    // Keys missing from the section keep the defaults of the new record. Only the print order
    // starts as unset, so that a position without a Map line can be told from one that names
    // column 0.
    for (int j = 0; j < kBomOrderedCount; ++j) read.order[j] = -1;
    char* key = nullptr;
    char* value = nullptr;
    while (file.ReadKeyLine(key, value)) {
        if (bs_ReadProperty(read, key, value)) continue;
        if (!strcasecmp(key, "EXPAND")) {
            read.expand = IsTrueText(value) ? 1 : 0;
        } else if (!strcasecmp(key, "VIEWREPORT")) {
            read.viewReport = IsTrueText(value) ? 1 : 0;
        } else if (!strcasecmp(key, "SORT")) {
            const int column = FindBomColumnKey(value);
            if (column >= 0) read.sortKey = kBomSortFirst + column;
        } else if (!strncasecmp(key, "MAP ", 4)) {
            // Only positions 0 to 10 move; a hand-edited number outside them
            // would name no position, so the line is ignored.
            char* end = nullptr;
            const long position = std::strtol(key + 4, &end, 10);
            // A key without digits leaves end at the start of the number and is ignored too. "Map
            // 3" with the value "QTY" puts column 2 at position 3; an unknown column name stores
            // -1, which makes the check below fall back to the identity order.
            if (end == key + 4 || position < 0 || position >= kBomOrderedCount) continue;
            read.order[position] = FindBomColumnKey(value);
        }
    }
    if (file.error) return file.error;
    // Positions left unset, or a column named twice (which would print it
    // twice and lose another), give the identity order.
    bool seen[kBomOrderedCount] = {};
    bool whole = true;
    for (int j = 0; j < kBomOrderedCount; ++j) {
        const int c = read.order[j];
        if (c < 0 || c >= kBomOrderedCount || seen[c]) whole = false;
        if (c >= 0 && c < kBomOrderedCount) seen[c] = true;
    }
    if (!whole)
        for (int j = 0; j < kBomOrderedCount; ++j) read.order[j] = j;
    read.order[kBomParts] = kBomParts;
    // A user column is shown exactly when it names an attribute.
    for (int u = 0; u < kBomUserCount; ++u) read.columns[kBomUser1 + u].show = read.userAttribute[u].empty() ? 0 : 1;
    read.present = 1;
    s = read;
    return 0;
}

}  // namespace

int BomColumnKindOf(int column) {
    if (column == kBomType || column == kBomValue || column == kBomParts) return kBomKindText;
    if (column >= kBomQty && column <= kBomTotalCost) return kBomKindNumber;
    return kBomKindEither;
}

int DefaultBomWidth(int column) {
    static const int widths[kBomColumnCount] = {15, 15, 10, 10, 11, 10, 10, 30, 30, 30, 30, 20};
    return column >= 0 && column < kBomColumnCount ? widths[column] : 0;
}

BomSettings::BomSettings() { ResetBomColumns(*this, -1); }

void ResetBomColumns(BomSettings& settings, int column) {
    auto resetOne = [&settings](int c) {
        BomColumn& col = settings.columns[c];
        col.show = 1;
        col.type = BomColumnKindOf(c) == kBomKindNumber ? kBomTypeNumber : kBomTypeText;
        col.alignment = c == kBomParts ? kBomAlignLeft : kBomAlignRight;
        col.width = DefaultBomWidth(c);
        col.digits = (c == kBomUnitPower || c == kBomTotalPower) ? 2 : (c == kBomUnitCost || c == kBomTotalCost) ? 4 : 0;
    };
    // Resetting one column leaves the order, the sort key and the two switches alone; an index
    // above 11 changes nothing.
    if (column >= 0) {
        if (column < kBomColumnCount) resetOne(column);
        return;
    }
    for (int c = 0; c < kBomColumnCount; ++c) {
        settings.order[c] = c;
        resetOne(c);
    }
    settings.sortKey = kBomSortFirst;
    settings.expand = 0;
    settings.viewReport = 1;
}

const char* BomColumnKey(int column) {
    return column >= 0 && column < kBomOrderedCount ? bs_Keys[column] : nullptr;
}

int FindBomColumnKey(const char* key) {
    if (!key) return -1;
    for (int c = 0; c < kBomOrderedCount; ++c)
        if (!strcasecmp(key, bs_Keys[c])) return c;
    return -1;
}

int SerializeBomFormat(CircuitFile& file) {
    CCirDoc* d = file.document;
    // Circuit files before 8.00 have no such section.
    if (file.IsWriting()) {
        if (!d || !d->bomSettings.present || !file.AtLeast(kCirVersion800)) return file.error;
        return bs_Write(file, d->bomSettings);
    }
    // The section is still read past when there is no document to hold it or the file is too old
    // for it, so that the reader reaches the next section.
    if (!d || !file.AtLeast(kCirVersion800)) return file.SkipSection();
    return bs_Read(file, d->bomSettings);
}

void InstallBomSection() { SetCircuitSectionRoutine(kSecBOM, SerializeBomFormat); }

}  // namespace document
