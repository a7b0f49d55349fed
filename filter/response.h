// What the plots of a designed filter show: the frequency range of its
// response, the outline of the region a response meeting an edge
// specification lies in, and the one-paragraph summary of the specification.
#pragma once

#include <string>
#include <vector>

#include "filter/filterdesign.h"

namespace filter {

// The range (Hz) over which the response of the last design is plotted.
void ResponseFrequencyRange(const FilterDesign& design, double* maximum, double* minimum);

// One corner of the specification mask: a frequency (Hz) or the plot's left
// or right edge, and a gain (dB) or the plot's bottom edge.
struct MaskPoint {
    enum Frequency { kAt, kLeft, kRight } frequencyEdge = kAt;
    double frequency = 0;
    bool bottom = false;
    double gain = 0;
};

// The closed outline (the last point repeats the first) of an edge
// specification of the last design; empty for an order-and-cutoff design,
// a delay, or when the gain is not plotted.
std::vector<MaskPoint> SpecificationMask(const FilterDesign& design);

// The summary of the specification the title text of a generated circuit
// shows, lines ending in CR LF.
std::string SpecSummaryText(const FilterDesign& design);

}  // namespace filter
