/*
 * Supplies the texts of the filter designer's errors and of its overwrite question, and hands them
 * to the shared string table. Registration passes the whole constant table and its row count to
 * RegisterMessages in one call. The realisation code then names a message by its id, fills the
 * printf-style fields through Args where there are any, and gives it to the reporter. Registration
 * therefore has to come before one of these ids is looked up. A text and the arguments given where
 * it is raised form a pair, so a changed field needs a matching change at the call.
 */
#include "filter/filtermessages.h"

#include "core/messages.h"

namespace filter {

namespace {

// The %E or %W at the start of a text takes no argument: the too-low capacitance message is raised
// with one value, and that goes to its %g. Arguments must match the fields in order and type, so
// the no-close-value row needs two strings and then two numbers. Rows are not in id order, since
// 13658 stands between 13651 and 13652, so a reader of the table cannot count on ascending ids.
const MessageRow kFilterMessages[] = {
    {kMsgFilterBandPassWidths, "%EFor bandpass filters, PB must be less than SB."},
    {kMsgFilterOrderRange,
     "%EThese specifications require a filter of order %d.\nThe filter order must be between 2 and %d."},
    {kMsgFilterBesselOrder, "%EFilters using the Bessel function are limited to order 10."},
    {kMsgFilterLowPassEdges,
     "%EIn a low pass filter the stopband frequency (Fs)\nmust be greater than the passband frequency (Fc)."},
    {kMsgFilterHighPassEdges,
     "%EIn a high pass filter the passband frequency (Fc) \nmust be greater than the stopband frequency (Fs)."},
    {kMsgFilterBandPassHalfPassband, "%EFor bandpass filters, PB/2 must be less than Fc."},
    {kMsgFilterKhnGain, "%ELow-pass and high-pass KHN filters must have a gain >= -5 dB."},
    {kMsgFilterHighPassSallenKeyGain, "%EHigh-pass Sallen-Key filters must have a gain >= 0 db."},
    {kMsgFilterGainTooHigh, "%EThe gain is too high in this filter."},
    {kMsgFilterNotchHalfPassband, "%EFor notch filters, PB/2 must be less than Fc."},
    {kMsgFilterNotchCircuitOrder,
     "%EKHN, Acker-Mossberg, and Tow-Thomas notch filters are limited to order 20 or lower."},
    {kMsgFilterGainTooLow, "%EThe gain is too low in this filter."},
    {kMsgFilterSallenKeyBandPassGain, "%ESallen-Key bandpass filters of this order are limited to gains<=70db."},
    {kMsgFilterIllegalQ, "%EOne stage of this filter has an illegal Q of %g. The Q must be greater than 0.4."},
    {kMsgFilterBandPassSteepness,
     "%EFor bandpass filters, the passband frequency (PB)\nmust be less than the stopband frequency (SB)."},
    {kMsgFilterNotchSteepness,
     "%EFor notch filters, the passband frequency (PB)\nmust be greater than the stopband frequency (SB)."},
    {kMsgFilterNegativeResistance,
     "%EThe Q/gain choices produce negative resistances. Raise the Q or lower the gain."},
    {kMsgFilterOrderTooHigh, "%EThe order for this filter is too high."},
    {kMsgFilterCapacitanceTooLow,
     "%EThe choice of a Sallen-Key or MFB circuit and a negative passband gain requires\na capacitance of less "
     "than %g, which is too low.  Try raising the gain or changing the circuit."},
    {kMsgFilterNoCloseValue,
     "%ECan't find sufficiently close values from the file %s.\nTrying to find a %s of %g and nearest fit is %g."},
    {kMsgFilterPassiveOddOrder, "%EPassive Chebyshev filters are limited to odd orders."},
    {kMsgFilterTemplateFileMissing,
     "%EThe file %s is missing.\nPlease restore it before using the filter routines."},
    {kMsgFilterTemplateMissing, "%EThe stage circuit %s is not drawn in %s, so this filter cannot be built."},
    {kMsgFilterMacroNameTaken,
     "%EThe macro name you've chosen is already being used by another part. Please choose a new name."},
    {kMsgFilterMacroPinCount,
     "%EThe macro name you've chosen belongs to a macro with a pin count other than 2. Please choose a new "
     "macro name."},
    {kMsgFilterMacroPinLabels,
     "%EThe macro name you've chosen belongs to a macro with the wrong pin labels. Please choose a new macro "
     "name."},
    {kMsgFilterMacroFileExists, "%WThe macro file %s already exists.\nDo you want to overwrite it?"},
    {kMsgFilterMacroIsMainCircuit, "%ECircuit for macro is same as main circuit."},
    {kMsgFilterMacroNameEmpty, "%EYou must enter a macro name."},
    {kMsgFilterBandPassHalfStopband, "%EFor bandpass filters, SB/2 must be less than Fc."},
    {kMsgFilterNotchHalfStopband, "%EFor notch filters, SB/2 must be less than Fc."},
};

}  // namespace

void RegisterFilterMessages() {
    // The initialiser of a function-local static runs once, even if several threads arrive
    // together, so repeated calls do not add the rows twice.
    static const bool registered = [] {
        // The count comes from the array itself, so a new row needs no other edit here.
        RegisterMessages(kFilterMessages, static_cast<int>(sizeof kFilterMessages / sizeof kFilterMessages[0]));
        return true;
    }();
    (void)registered;
}

}  // namespace filter
