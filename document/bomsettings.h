// The bill of materials settings that every circuit-or-text document carries:
// which report columns are printed, in which order, how each is formatted, the
// sort column and whether macros and subcircuits are expanded. A circuit file
// keeps them in its "BOM" section; the report writer and its dialogs (text/)
// read and edit them.
#pragma once

#include <string>

class CircuitFile;

namespace document {

// The twelve columns, by index. Print positions 0 to 10 hold columns 0 to 10
// in any order; Parts is always printed last.
enum BomColumnIndex : int {
    kBomType = 0,
    kBomValue = 1,
    kBomQty = 2,
    kBomUnitPower = 3,
    kBomTotalPower = 4,
    kBomUnitCost = 5,
    kBomTotalCost = 6,
    kBomUser1 = 7,  // 7 to 10: the user columns
    kBomUser4 = 10,
    kBomParts = 11,
};
constexpr int kBomColumnCount = 12;
constexpr int kBomOrderedCount = 11;  // columns that move (all but Parts)
constexpr int kBomUserCount = 4;

// Column types and alignments are kept as the control ids of the Format
// dialog's radio buttons; the sort key as the id of the column's Sort button.
constexpr int kBomTypeText = 1543;
constexpr int kBomTypeNumber = 1544;
constexpr int kBomAlignLeft = 1545;
constexpr int kBomAlignCenter = 1546;
constexpr int kBomAlignRight = 1547;
constexpr int kBomSortFirst = 1514;  // + column index 0 to 10

// What a column may hold: 0 text or number (user columns), 1 number only,
// 2 text only.
enum BomColumnKind : int { kBomKindEither = 0, kBomKindNumber = 1, kBomKindText = 2 };
int BomColumnKindOf(int column);

struct BomColumn {
    int type = kBomTypeText;
    int alignment = kBomAlignRight;
    int width = 0;
    int digits = 0;
    int show = 0;

    bool operator==(const BomColumn&) const = default;
};

struct BomSettings {
    BomSettings();

    // 1 once the settings were confirmed in the dialog or read from a file:
    // only then does the circuit file get a "BOM" section.
    int present = 0;
    std::string userAttribute[kBomUserCount];  // attribute names of columns 7 to 10
    int order[kBomColumnCount] = {};           // column index at each print position
    BomColumn columns[kBomColumnCount];
    int sortKey = kBomSortFirst;
    int expand = 0;
    int viewReport = 1;

    bool operator==(const BomSettings&) const = default;
};

// The default width of a column (user columns: 30).
int DefaultBomWidth(int column);
// The defaults of one column (0 to 11), or of every setting for -1: identity
// order, every column shown, type by kind, right-aligned, the default widths
// and digits, Parts left-aligned, user columns text, sort Type, expand off,
// view report on. `present` and the user attribute names are not touched.
void ResetBomColumns(BomSettings& settings, int column);

// Key of a column in the section's "Sort" and "Map" lines ("TYPE" ...
// "USER4"); null for Parts and out-of-range indices.
const char* BomColumnKey(int column);
// The column of such a key (without case); -1 when none.
int FindBomColumnKey(const char* key);

// The "BOM" section routine of circuit files (see bomsettings.cpp).
int SerializeBomFormat(CircuitFile& file);
// Installs it into the circuit file's section table.
void InstallBomSection();

}  // namespace document
