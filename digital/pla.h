// Programmable logic arrays (PLAND ... PLNXORC): their fuse maps, read from
// a JEDEC fuse-map file or from a part's inline DATA, the rows each output
// takes from the map, and the family that evaluates one output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "digital/kernel.h"

struct SchematicObject;

namespace digital {

constexpr int kTypeFirstPlaArray = 101;  // PLAND
constexpr int kTypeLastPlaArray = 112;   // PLNXORC

// One byte per fuse: 1 connected, 0 open.
struct PlaFuseMap {
    std::vector<uint8_t> fuses;
    bool fromFile = false;
    std::string file;
};

// What went wrong reading a map: the message id, its argument and, for
// files, the line of the failing field (from 1).
struct PlaError {
    int id = 0;
    std::string argument;
    int line = 0;
};

// The largest fuse count a map may declare; a bigger QF is refused rather
// than allocated.
constexpr long kMaxPlaFuses = 1L << 24;

bool IsPlaArray(int componentType);
// True-and-complement variants (PLANDC ... PLNXORC) have two fuses per input.
bool IsComplementPla(int componentType);
int CountPlaFuses(int componentType, int inputs, int outputs);

// The DATA attribute: a radix letter B, O or X, then the digits between two
// '$' signs. Missing digits leave fuses open. 0, or 15055 with `error` set.
int ParseInlinePlaData(const std::string& data, int fuseCount, PlaFuseMap& out, PlaError& error);

// The text of a JEDEC fuse-map file (the QF, F, L and K fields; the others
// are skipped). 0, or 15055 with `error` naming the fault and its line.
int ReadJedecText(const std::string& text, PlaFuseMap& out, PlaError& error);

// Where each output's row starts in the map and how its columns step:
// inline maps use the array's own geometry, JEDEC maps the UPLD model's
// OFFSET, COMPOFFSET, INSCALE and OUTSCALE.
struct PlaLayout {
    int offset = 0, complementOffset = 1;
    int inputScale = 0, outputScale = 0;  // 0: the array's own
};

// The inputs one output reads: the nodes of the connected fuses, in input
// order, and whether each is read inverted (a complement fuse alone).
struct PlaRow {
    std::vector<int> inputs;
    std::vector<uint8_t> inverted;
};

// The rows of every output; 0, or 15055 with 13250 when a row reaches past
// the map's end.
int PlaRows(int componentType, const PlaFuseMap& map, const std::vector<int>& inputNodes, int outputs,
            const PlaLayout& layout, std::vector<PlaRow>& rows, PlaError& error);

// The part's map: its FILE (a JEDEC file found along the data path) when
// given, else its DATA. 0, or 15055 after a message naming the part.
int LoadPlaFuseMap(SchematicObject* part, int inputs, int outputs, PlaFuseMap& out);

const PrimitiveFamily& PlaFamily();

void RegisterPlaMessages();

}  // namespace digital
