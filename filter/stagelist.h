// What the designer's stage lists show and let the user change: one row per
// stage with its circuit, gain, pole frequency F0, pole Q0 and zero
// frequency FN. The rules live here, apart from the list control, so that
// the designer pages and the tests share them.
#pragma once

#include <string>
#include <vector>

#include "filter/filterdesign.h"

namespace filter {

enum class StageRole { None, Circuit, Gain, F0, Q0, FN };

// Which column of a list carries each role (-1: the list has none).
struct StageColumns {
    int circuit = -1, gain = -1, f0 = -1, q0 = -1, fn = -1;
    StageRole RoleOf(int column) const;
    int ColumnOf(StageRole role) const;
};

// Whether the user may type into the cell of `role` in `row` of a list of
// `rows` stages. Gains are fixed where the stage circuits set them (zeros
// realised by circuits whose gain follows from the pole and zero), a
// first-order stage has no Q0, and a stage without a zero has no FN.
bool StageCellEditable(const FilterDesign& design, int rows, StageRole role, int row);

// The text of an F0, Q0 or FN cell: "%.16g", or "." where the stage has no
// such value.
std::string StageCellText(const FilterDesign& design, StageRole role, int row);
// "%.16g" of a value, as every number cell shows it.
std::string StageNumberText(double value);

// The result of storing a typed value.
struct StageCommit {
    double shown = 0;         // what the edited cell shows (a gain in dB)
    int balanceRow = -1;      // a gain edit re-balanced this row ...
    double balanceDb = 0;     // ... which now shows this gain in dB
};

// Stores `value` typed into the cell of `role` in `row` (gains in dB) into the
// design and marks the stages edited. A gain edit re-balances another stage
// so that the product of the stage gains stays the passband gain; the only
// stage of a one-stage filter always carries the whole gain.
StageCommit CommitStageValue(FilterDesign& design, int rows, StageRole role, int row, double value);

// One item of a cell's swap menu.
struct SwapItem {
    int row;             // the other stage, 0-based
    int command;         // 200 + row
    bool newColumn;      // the menu starts a new column here
    std::string text;    // "Swap with Stage %d"
};
constexpr int kSwapCommandFirst = 200;
// The stages whose value in the same column may be swapped with `row`'s: none
// unless the pressed cell is an editable F0, Q0 or FN cell.
std::vector<SwapItem> SwapMenuItems(const FilterDesign& design, int rows, StageRole role, int row);
// Swaps the values of two stages: a pole (F0 with Q0) moves as one, a zero
// alone. Returns whether anything was exchanged.
bool SwapStageValues(FilterDesign& design, StageRole role, int rowA, int rowB);

}  // namespace filter

namespace filter {

// The automatic macro name without folder and extension: type letter,
// response letters, circuit letter (the first stage's circuit, "X" when the
// stages differ; the ladder form in the passive designer) and the two field
// texts, joined by "_": "L_B_S_1000_2000".
std::string MacroNameStem(const FilterDesign& design, const std::string& first, const std::string& second);

}  // namespace filter
