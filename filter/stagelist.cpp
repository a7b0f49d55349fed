/*
 * Decides what the cells of a stage list show, which of them may be edited, and how an edit or
 * swap changes the design. StageCellEditable is the central rule: gain balancing and the swap menu
 * both consult it. Rows count from 0, but the gain of a row is stored one slot higher in
 * stageGain, unlike its F0, Q0 and FN. The end of the file builds a macro name from the same
 * design data.
 */
#include "filter/stagelist.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace filter {

StageRole StageColumns::RoleOf(int column) const {
    // Absent roles hold -1, so a negative column would otherwise be taken for the first role the
    // list lacks.
    if (column < 0) return StageRole::None;
    if (column == circuit) return StageRole::Circuit;
    if (column == gain) return StageRole::Gain;
    if (column == f0) return StageRole::F0;
    if (column == q0) return StageRole::Q0;
    if (column == fn) return StageRole::FN;
    return StageRole::None;
}

int StageColumns::ColumnOf(StageRole role) const {
    switch (role) {
    case StageRole::Circuit: return circuit;
    case StageRole::Gain: return gain;
    case StageRole::F0: return f0;
    case StageRole::Q0: return q0;
    case StageRole::FN: return fn;
    case StageRole::None: break;
    }
    return -1;
}

namespace {

bool LowOrHigh(const FilterDesign& d) { return d.spec.type == kLowPass || d.spec.type == kHighPass; }

// The last stage of an odd low-pass or high-pass design is first order.
bool FirstOrderRow(const FilterDesign& d, int row) {
    bool odd = false, lowOrHigh = false;
    const int count = d.StageCount(&odd, &lowOrHigh);
    return odd && lowOrHigh && row == count - 1;
}

// One stage with a matching circuit fixes the gains of the whole list. Without an elliptic or
// inverse Chebyshev response that happens only for a band pass containing kDabp or a notch
// containing kSallenKey. With such a response and an odd order, any of the four circuits tested
// below is enough, whatever the filter type.
bool GainsFixed(const FilterDesign& d, int rows) {
    const int response = d.spec.response;
    const bool zeros = response == kElliptic || response == kInverseChebyshev;
    const bool oddZeros = zeros && d.order % 2 != 0;
    bool anySallenKey = false, anyDabp = false, fixedByCircuit = false;
    for (int i = 0; i < rows && i < kMaxStages; ++i) {
        const int c = d.StageCircuitOf(i);
        anySallenKey = anySallenKey || c == kSallenKey;
        anyDabp = anyDabp || c == kDabp;
        fixedByCircuit = fixedByCircuit || c == kSallenKey || c == kFleischerTow || c == kTowThomas2;
    }
    const bool fc = zeros && fixedByCircuit;
    const int type = d.spec.type;
    return ((type == kLowPass || type == kHighPass) && fc) || ((type == kBandPass || oddZeros) && (fc || anyDabp)) ||
           ((type == kNotch || oddZeros) && (fc || anySallenKey));
}

}  // namespace

bool StageCellEditable(const FilterDesign& d, int rows, StageRole role, int row) {
    if (row < 0 || row >= rows || row >= kMaxStages) return false;
    bool odd = false, lowOrHigh = false;
    const int count = d.StageCount(&odd, &lowOrHigh);
    switch (role) {
    case StageRole::None: return false;
    case StageRole::Circuit: return true;
    case StageRole::Gain:
        if (GainsFixed(d, rows)) return false;
        // In a low-pass or high-pass list with an odd number of rows the last gain is locked: with
        // three rows, row 2.
        return !(LowOrHigh(d) && rows % 2 != 0 && row == rows - 1);
    case StageRole::Q0: return !(odd && lowOrHigh && row == count - 1);
    case StageRole::FN: return !(odd && row == count - 1) && d.stageFN[row] != 0;
    case StageRole::F0: return true;
    }
    return false;
}

std::string StageNumberText(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.16g", value);
    return buffer;
}

std::string StageCellText(const FilterDesign& d, StageRole role, int row) {
    if (row < 0 || row >= kMaxStages) return std::string();
    bool odd = false;
    const int count = d.StageCount(&odd, nullptr);
    switch (role) {
    case StageRole::F0: return StageNumberText(d.stageF0[row]);
    case StageRole::Q0: return FirstOrderRow(d, row) ? "." : StageNumberText(d.stageQ0[row]);
    case StageRole::FN:
        return (odd && row == count - 1) || d.stageFN[row] == 0 ? "." : StageNumberText(d.stageFN[row]);
    // A stored gain of 2 shows as about 6.02 dB. The last possible row has no slot above it and
    // reads slot 0.
    case StageRole::Gain: return StageNumberText(20 * std::log10(d.stageGain[row + 1 < kMaxStages ? row + 1 : 0]));
    default: break;
    }
    return std::string();
}

StageCommit CommitStageValue(FilterDesign& d, int rows, StageRole role, int row, double value) {
    StageCommit result;
    // The limit is one row tighter than for display, because a gain is written to slot row + 1.
    if (row < 0 || row >= rows || row + 1 >= kMaxStages) return result;
    const double passbandGain = d.spec.designGain;
    // A single stage has no partner to balance against, so the typed gain gives way to the
    // passband gain.
    if (role == StageRole::Gain && rows == 1) value = 20 * std::log10(passbandGain);
    result.shown = value;
    switch (role) {
    case StageRole::F0: d.stageF0[row] = value; break;
    case StageRole::Q0: d.stageQ0[row] = value; break;
    case StageRole::FN: d.stageFN[row] = value; break;
    case StageRole::Gain: {
        int last = rows - 1;
        // If the last gain is locked, the row before it becomes the balancing row.
        if (last > 0 && !StageCellEditable(d, rows, StageRole::Gain, last)) last = rows - 2;
        d.stageGain[row + 1] = std::pow(10.0, value * 0.05);
        if (rows >= 2) {
            // With a passband gain of 8 and three editable rows, typing 6.02 dB (about 2) in row 0
            // while row 1 holds 2 makes the product 4, so row 2 gets 2. An edit of the balancing
            // row itself is balanced by row 0 instead.
            int balance = last, from = 0, to = last - 1;
            if (row == last) balance = 0, from = 1, to = last;
            double product = 1;
            for (int i = from; i <= to; ++i)
                if (d.stageGain[i + 1] != 0) product *= d.stageGain[i + 1];
            const double gain = passbandGain / product;
            d.stageGain[balance + 1] = gain;
            result.balanceRow = balance;
            result.balanceDb = 20 * std::log10(gain);
        }
        break;
    }
    // Circuit and None store nothing, so they return before the stages are marked as edited.
    default: return result;
    }
    d.stagesEdited = 1;
    return result;
}

std::vector<SwapItem> SwapMenuItems(const FilterDesign& d, int rows, StageRole role, int row) {
    std::vector<SwapItem> items;
    if (role != StageRole::F0 && role != StageRole::Q0 && role != StageRole::FN) return items;
    if (!StageCellEditable(d, rows, role, row)) return items;
    for (int i = 0; i < rows && i < kMaxStages; ++i) {
        if (i == row || !StageCellEditable(d, rows, role, i)) continue;
        const int stage = i + 1;
        // Row 10 becomes "Swap with Stage 11" with command 210 and opens the second column, which
        // keeps columns to ten stages.
        items.push_back({i, kSwapCommandFirst + i, stage == 11 || stage == 21 || stage == 31,
                         "Swap with Stage " + std::to_string(stage)});
    }
    return items;
}

bool SwapStageValues(FilterDesign& d, StageRole role, int a, int b) {
    if (a < 0 || b < 0 || a >= kMaxStages || b >= kMaxStages) return false;
    // F0 and Q0 describe one pole together, so a swap asked for in either column exchanges both.
    if (role == StageRole::F0 || role == StageRole::Q0) {
        std::swap(d.stageF0[a], d.stageF0[b]);
        std::swap(d.stageQ0[a], d.stageQ0[b]);
        return true;
    }
    if (role == StageRole::FN) {
        std::swap(d.stageFN[a], d.stageFN[b]);
        return true;
    }
    return false;
}

}  // namespace filter

namespace filter {

std::string MacroNameStem(const FilterDesign& d, const std::string& first, const std::string& second) {
    static const char* const types[] = {"L", "H", "B", "N", "D"};
    static const char* const responses[] = {"B", "C", "BE", "E", "I"};
    static const char* const circuits[] = {"S", "M", "T", "F", "K", "A", "D", "2"};
    // An index outside the tables falls back to a valid entry, so the lookups below stay in
    // bounds. The tables follow the order of the type, response and circuit numbers and have to
    // change along with them.
    const int type = d.spec.type >= 0 && d.spec.type < kTypeCount ? d.spec.type : kLowPass;
    const int response = d.spec.response >= 0 && d.spec.response < kResponseCount ? d.spec.response : kButterworth;
    std::string circuit;
    if (!d.active) {
        circuit = d.spec.ladderForm == 1 ? "D" : "S";
    } else {
        const int rows = d.StageCount(nullptr, nullptr);
        const int c0 = d.StageCircuitOf(0);
        bool same = true;
        for (int i = 1; i < rows && i < kMaxStages; ++i) same = same && d.StageCircuitOf(i) == c0;
        // Stages that differ and a circuit number without a letter both give "X".
        circuit = !same ? "X" : c0 >= 0 && c0 < 8 ? circuits[c0] : "X";
    }
    // Each field text is cut to 100 characters, which bounds the length of the name.
    return std::string(types[type]) + "_" + responses[response] + "_" + circuit + "_" + first.substr(0, 100) + "_" +
           second.substr(0, 100);
}

}  // namespace filter
