// The sample waveform that colour and style pages draw their preview curve
// with: a stored 51-point pulse (a ringing step that settles, then falls and
// rings out), the same one the performance-function pictures annotate.
#pragma once

#include <vector>

#include "platform/types.h"

class CDrawContext;
class LinePath;

namespace plots {

constexpr int kSampleWavePoints = 51;
// The pulse's value at sample i (0..50); 0 outside.
double SampleWaveValue(int i);
// The two samples a preview hangs its tracker and data-point label on.
constexpr int kSampleTrackerPoint = 20, kSampleLabelPoint = 36;

struct SampleWave {
    std::vector<platform::Point> points;  // the 51 device points drawn
    platform::Point marks[2];             // the points of samples 20 and 36
};

// The pulse scaled into `box`: X from its left to its right edge, 0 on the
// box's middle line and the largest swing a little inside its top. Drawn
// through `path` (whose pen and dash pattern the caller set).
SampleWave DrawSampleWaveform(LinePath& path, const platform::Rect& box);

}  // namespace plots
