// The spectrum of one run of a time-domain curve, as an FFT window plots it:
// the run's points resampled linearly onto the window's N points over its
// range, transformed by the same operators the plot expressions use
// (HARM, FFT, FFTS), and shown as magnitude, decibels, phase, real or
// imaginary part.
#pragma once

#include <vector>

class CG2DDoc;
class FFTParams;

namespace multirun {

struct SpectrumPoint {
    double F = 0;
    double Value = 0;
};

// `params` holds the evaluated range (lowerValue, upperValue, rangeValue)
// and a power-of-two point count. `plotKind` is one of the FFT plot kinds
// (1656 magnitude .. 1660 imaginary part). A run with fewer stored points
// than N still gives N points. 0, or a result code (10155 for a point count
// that is no power of two, 15055 when the run holds no points).
int ComputeRunSpectrum(CG2DDoc& analysis, int curve, int run, const FFTParams& params, int plotKind,
                       std::vector<SpectrumPoint>& out);

}  // namespace multirun
