#include "plots/ui/samplewave.h"

#include <algorithm>
#include <cmath>

#include "shell/drawcontext.h"

namespace plots {

namespace {

// 0 up to the sixth sample, then the step with its overshoot, the fall at
// sample 26 and the ringing after it.
constexpr double kPulse[kSampleWavePoints] = {
    0,        0,        0,         0,         0,        0,        0.85094,  2.7439,  4.7322,   6.1505,  6.7345,
    6.573,    5.9632,   5.2473,    4.6885,    4.4133,   4.4158,   4.6038,   4.8561,  5.0712,   5.1926,  5.2126,
    5.1583,   5.0713,   4.9903,    4.9391,    4.0732,   2.1944,   0.23522,  -1.1532, -1.7162,  -1.5465, -0.93964,
    -0.23322, 0.31471,  0.58168,   0.5752,    0.38745,  0.13806,  -0.073145, -0.19141, -0.20967, -0.15505, -0.069007,
    0.010679, 0.060694, 0.074872,  0.060504,  0.031581, 0.002123, -0.018306};

constexpr double kPeak = 6.7345;

}  // namespace

double SampleWaveValue(int i) { return i >= 0 && i < kSampleWavePoints ? kPulse[i] : 0.0; }

SampleWave DrawSampleWaveform(LinePath& path, const platform::Rect& box) {
    SampleWave wave;
    const double width = box.right - box.left, half = (box.bottom - box.top) / 2.0;
    const double middle = box.top + half;
    // The peak stays a tenth of the half height inside the box.
    const double scale = half * 0.9 / kPeak;
    wave.points.reserve(kSampleWavePoints);
    for (int i = 0; i < kSampleWavePoints; ++i) {
        const double x = box.left + width * i / (kSampleWavePoints - 1);
        const double y = middle - kPulse[i] * scale;
        wave.points.push_back({static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))});
    }
    path.MoveTo(wave.points[0].x, wave.points[0].y);
    for (size_t i = 1; i < wave.points.size(); ++i) path.LineTo(wave.points[i].x, wave.points[i].y);
    wave.marks[0] = wave.points[kSampleTrackerPoint];
    wave.marks[1] = wave.points[kSampleLabelPoint];
    return wave;
}

}  // namespace plots
