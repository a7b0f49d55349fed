// The filter designer's messages.
#pragma once

#include "core/result.h"

namespace filter {

enum FilterMessage : int {
    kMsgFilterBandPassWidths = 13630,
    kMsgFilterOrderRange = 13631,
    kMsgFilterBesselOrder = 13632,
    kMsgFilterLowPassEdges = 13633,
    kMsgFilterHighPassEdges = 13634,
    kMsgFilterBandPassHalfPassband = 13635,
    kMsgFilterKhnGain = 13636,
    kMsgFilterHighPassSallenKeyGain = 13637,
    kMsgFilterGainTooHigh = 13638,
    kMsgFilterNotchHalfPassband = 13639,
    kMsgFilterNotchCircuitOrder = 13640,
    kMsgFilterGainTooLow = 13641,
    kMsgFilterSallenKeyBandPassGain = 13642,
    kMsgFilterIllegalQ = 13643,
    kMsgFilterBandPassSteepness = 13644,
    kMsgFilterNotchSteepness = 13645,
    kMsgFilterNegativeResistance = 13646,
    kMsgFilterOrderTooHigh = 13647,
    kMsgFilterCapacitanceTooLow = 13648,
    kMsgFilterNoCloseValue = 13649,
    kMsgFilterPassiveOddOrder = 13650,
    kMsgFilterTemplateFileMissing = 13651,
    kMsgFilterMacroNameTaken = 13652,
    kMsgFilterMacroPinCount = 13653,
    kMsgFilterMacroPinLabels = 13654,
    kMsgFilterMacroFileExists = 13655,
    kMsgFilterMacroIsMainCircuit = 13656,
    kMsgFilterMacroNameEmpty = 13657,
    // A stage the design needs has no drawing in the template file.
    kMsgFilterTemplateMissing = 13658,
    kMsgFilterBandPassHalfStopband = 13688,
    kMsgFilterNotchHalfStopband = 13689,
};

// Adds the designer's rows to the string table (idempotent).
void RegisterFilterMessages();

}  // namespace filter
