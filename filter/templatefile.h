// The stage template file: the small drawings (parts, wires and node labels)
// from which circuit generation assembles a filter, one named template per
// stage circuit, in the program's binary file format (tag "BIN").
//
// Layout after the 24-byte header, little-endian: int32 template count N (at
// most 61), int32 record count M, N names of 8 bytes, N record counts, N first
// record indexes, then M records of 40 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace filter {

constexpr int kMaxTemplates = 61;
// Far more records than 61 stage drawings need; a file that declares more is
// not a template file.
constexpr int kMaxTemplateRecords = 20000;
constexpr int kTemplateRecordSize = 40;

enum TemplateRecordKind : int16_t { kRecordWire = -1, kRecordLabel = -2 };

struct TemplateRecord {
    int16_t kind = 0;   // a component type (2 ... 19), kRecordWire or kRecordLabel
    char name[7] = {};  // part name or label text, at most 6 bytes
    int32_t x = 0, y = 0;
    int32_t nameDx = 0, nameDy = 0;    // components: offset of the part-name text
    int32_t valueDx = 0, valueDy = 0;  // components: offset of the value text
    int32_t orientation = 0;           // components: 0 ... 7
    int32_t x2 = 0, y2 = 0;            // wires: the second end

    bool operator==(const TemplateRecord& other) const;
};

struct StageTemplate {
    std::string name;  // at most 8 bytes
    std::vector<TemplateRecord> records;
};

struct TemplateFile {
    std::vector<StageTemplate> templates;

    // The template of a name, compared without regard to case; null for none.
    const StageTemplate* Find(const char* name) const;

    // Reads a file: 0, or the code of the failure. A missing file reports
    // 13651 naming its path and returns kResultShown; a file of another tag or
    // program gives 5355; a short or inconsistent one 15009 (nothing is kept).
    int Load(const std::string& path);
    int LoadBytes(const std::string& bytes);
    // Writes the file through a temporary file put in place when complete.
    int Save(const std::string& path) const;
    std::string Bytes() const;

    // The readable source: "TEMPLATE <name>" lines, then per object
    // "PART <kind> <name> <x> <y> <orientation> [<nameDx> <nameDy> <valueDx> <valueDy>]",
    // "WIRE <x1> <y1> <x2> <y2>" or "LABEL <text> <x> <y>"; blank lines and
    // lines that begin with ';' are skipped. 0, or 15009 with *line set to the
    // 1-based line at fault.
    int ParseSource(const std::string& text, int* line);
};

}  // namespace filter
