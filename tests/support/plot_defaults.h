// Gives one record of the plot defaults (analysis, performance or FFT) scale
// formats and options that no built-in default has, for one test, and puts the
// record's earlier values back when it ends: a window or curve row that takes
// these figures took them from the user's defaults.
#pragma once

#include <cstdint>

#include "core/memory.h"
#include "core/numbers.h"
#include "core/preferences.h"

namespace twtest {

class ScopedPlotDefaults {
public:
    explicit ScopedPlotDefaults(PlotDefaults& target) : target_(target), slope_(Prefs().slope2D) {
        CopyScaleFormats(saved_, target);
        CopyPlotScaleOptions(saved_, target);
        ParseFormatSpec(&target.scaleFormatX, "4F");
        ParseFormatSpec(&target.scaleFormatY, "5E");
        ParseFormatSpec(&target.valueFormatX, "6");
        ParseFormatSpec(&target.valueFormatY, "7G");
        SetString(&target.scaleFactorX, "k");
        SetString(&target.scaleFactorY, "m");
        SetString(&target.scaleUnitX, "None");
        SetString(&target.scaleUnitY, "Ohm");
        target.sameYScales = 0;
        target.enableXScaling = 0;
        target.enableYScaling = 1;
        target.keepXScalesSame = 1;
        target.staticGrids = 1;
        target.gridCountX = 7;
        target.gridCountY = 9;
        Prefs().slope2D = 2;
    }
    ~ScopedPlotDefaults() {
        CopyScaleFormats(target_, saved_);
        CopyPlotScaleOptions(target_, saved_);
        Prefs().slope2D = slope_;
    }
    ScopedPlotDefaults(const ScopedPlotDefaults&) = delete;
    ScopedPlotDefaults& operator=(const ScopedPlotDefaults&) = delete;

private:
    PlotDefaults& target_;
    PlotDefaults saved_;
    int32_t slope_;
};

}  // namespace twtest
