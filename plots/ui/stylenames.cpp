/*
 * Maps data-point styles and curve kinds to and from their texts through the core's property
 * functions, and fills combo boxes with those texts.
 */
#include "plots/ui/stylenames.h"

#include <strings.h>

#include "platform/controls.h"

const char* CurveKindName(int kind) { return CurveStyleName(kind); }

int ParsePointStyleName(const char* text) { return ParsePointStyle(text); }

int ParseCurveKindName(const char* text) {
    // The null test must come first, since strcasecmp needs two valid strings; "POPSICLE" gives 1,
    // an empty text 0.
    return text != nullptr && strcasecmp(text, CurveKindName(kCurveKindPopsicle)) == 0 ? kCurveKindPopsicle
                                                                                       : kCurveKindNormal;
}

void FillPointStyleCombo(platform::ControlPanel& panel, int comboId) {
    for (int style = kPointOpenBubbles; style <= kPointFilledSquares; ++style) {
        const int item = panel.Add(comboId, PointStyleName(style));
        // The value travels as item data, so a reader need not rely on the entry's position; a
        // negative index means nothing was added.
        if (item >= 0) panel.SetItemData(comboId, item, style);
    }
}

void FillCurveKindCombo(platform::ControlPanel& panel, int comboId) {
    for (int kind = kCurveKindNormal; kind <= kCurveKindPopsicle; ++kind) {
        const int item = panel.Add(comboId, CurveKindName(kind));
        if (item >= 0) panel.SetItemData(comboId, item, kind);
    }
}
