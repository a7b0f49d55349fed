// What a circuit keeps for its Watch window and its breakpoints, one record per
// analysis kind (0 transient, 1 AC, 2 DC, 3 distortion). The records live with
// the circuit's analysis settings and its file; the window and the compiled
// breakpoints of a run are built from them elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "core/preferences.h"
#include "core/properties.h"

inline constexpr int kWatchKindCount = 4;
inline constexpr int32_t kWatchDefaultPercentWidth = 80;

struct WatchList {
    std::vector<std::string> expressions;  // display order; empty texts may sit between
    int32_t percentWidth = kWatchDefaultPercentWidth;  // the Expr column, 1 to 100
    FormatSpec format = Prefs().watchFormat;
    int32_t shown = 0;       // open when the analysis window last closed
    int32_t shownProbe = 0;  // the same for probe mode
    WindowPlacement placement;
    WindowPlacement placementProbe;
};

struct BreakpointExpressions {
    std::vector<std::string> texts;
    std::vector<uint8_t> enabled;  // 1 checked; as long as texts once read or edited

    bool Empty() const {
        for (size_t i = 0; i < texts.size(); ++i)
            if (!texts[i].empty()) return false;
        for (uint8_t e : enabled)
            if (e) return false;
        return true;
    }
};
