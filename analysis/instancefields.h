// The values a part's own line gives its device beyond its main value: a
// MOSFET's sizes (W, L, AD, ...) and an independent SPICE source's DC, AC and
// waveform fields (PULSE V2, SIN VA, ...). Stepping offers and writes them by
// name ("value.w", "pulse.v2"); the set-up at temperature of the next run
// works from what was written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CCTDoc;
struct IdealLineRecord;
struct SchematicObject;

namespace analysis {

// How many values a source's waveform has (its parameters 0-6).
constexpr int kWaveformFieldCount = 7;

// Where one field lives in a compiled device. A field some devices keep
// twice (a MOSFET's size as written and as the set-up works with it, a
// source's DC value and its field copy) names both; a field with given
// flags is marked given while it is stepped, so that the set-up does not
// put the model's or the program's default in its place.
struct InstanceField {
    std::string name;  // as offered, in lower case: "value.w", "dc.value", "pulse.i2"
    double* value = nullptr;
    double* copy = nullptr;
    int32_t* given = nullptr;
    int32_t* copyGiven = nullptr;
    // A MOSFET's L or W whose model is one card of a binned set: another
    // value may pick another card, which only a compile can bring in.
    bool picksModel = false;
    // A transmission line's field: every change compiles the circuit again
    // (the run's line history and matrix follow from it), and an ideal
    // line's impedance and delay are derived again from what was written.
    bool needsRebuild = false;
    IdealLineRecord* idealLine = nullptr;
    // A source's waveform field: the waveform's values and the line's own
    // (as compiled). Each run's set-up completes the values from the field (a
    // pulse's period widened to hold its rise, width and fall, edges written
    // as 0 given a thousandth of the period), so a stepping starts each run
    // from the line's before it writes the run's value.
    double* waveform = nullptr;
    const double* waveformLine = nullptr;

    // The value in force: a size the line leaves to the model reads as the
    // set-up settled it.
    double Present() const;
    // 0, or the failure (reported) of an ideal line that cannot take the value.
    int Write(double v) const;
};

// A field's values before stepping, to be put back.
struct SavedInstanceField {
    InstanceField field;
    double value = 0, copy = 0;
    int32_t given = 0, copyGiven = 0;
    std::array<double, kWaveformFieldCount> waveform{};

    explicit SavedInstanceField(const InstanceField& f);
    void Restore() const;
    // A waveform field's values as the line gives them, the field's own
    // included (to be written next).
    void RestoreWaveformFromLine() const;
};

// The fields of a part of the document's compiled circuit, in the order they
// are offered: an NMOS or PMOS part's sizes by its model's kind (BSIM4, EKV
// or the other levels), a VSpice or ISpice source's DC and AC fields and the
// fields of its waveform (an I source's "v" after the dot becomes "i").
// None for other parts or when the circuit is not compiled.
std::vector<InstanceField> PartInstanceFields(CCTDoc* document, const SchematicObject* part);
// The field of that name (compared without case); false when there is none.
bool FindPartInstanceField(CCTDoc* document, const SchematicObject* part, const std::string& name,
                           InstanceField& field);

}  // namespace analysis
