/*
 * Holds the texts of analysis control as a table of number and text rows, and hands the whole
 * table to the string table in one call.
 */
#include "analysis/messages.h"

#include "core/messages.h"

// Code refers to a text by its number, so a number must stay with its meaning. Placeholders are
// part of that contract: 13690 needs a string and then a double, in this order.
static const MessageRow kAnalysisMessageRows[] = {
    {13281, "%EIllegal Step value."},
    {13585, "%EIn log stepping, from and to must have the same sign."},
    {13586, "%EIn log stepping, step can not be 0.0 or 1.0 and must be positive."},
    {13587, "%EIn log stepping, from or to can not be 0.0."},
    {13590, "%WCheck Numeric Output window for warnings."},
    {13690, "Warning %s temperature adjusted PHI (or PB, VJ, VJE, or VJC) went negative at temperature=%f.\n"},
    {13691, "Check model parameter value and or the operating temperature.\n"},
    {10450, "%ECircuit must have a component with a definition of Sine source or ISpice or VSpice with type of Sin."},
    // The State Variables editor's question, prompts and file filter.
    {13660,
     "This command translates the voltages, currents, and states\nin this editor into .IC statements and places "
     "them in the\ntext area of the current circuit.\nDo you wish to continue?"},
    {5410, "The voltage value on the indicated node"},
    {5411, "The current value on the indicated inductor"},
    {5412, "The digital level on the indicated node"},
    {10144, "State Variable (*.TOP)|*.top|"},
};

void RegisterAnalysisMessages() {
    // The row count is computed from the array's size, so a row added above is registered without
    // further change.
    RegisterMessages(kAnalysisMessageRows,
                     static_cast<int>(sizeof kAnalysisMessageRows / sizeof kAnalysisMessageRows[0]));
}
