// Apply of the Optimize dialog: the optimized values of a problem written into
// the circuit's parts as one undo step.
#pragma once

#include <string>

#include "core/numbers.h"
#include "document/optimizerdata.h"

class CCTDoc;

namespace multirun {

// A part's VALUE text with `number` in place of its value: the first word of
// the old text, or the value of a leading DC keyword ("DC 1m AC 1" becomes
// "DC=2m AC 1"); whatever follows is kept (" TC=0.01").
std::string OptimizedValueText(const std::string& oldValue, const std::string& number);

// Writes the optimized value of every enabled row that took part in the run,
// in `format`, into the circuit: all of them as one undo step "Optimize", or,
// when a row cannot be written (its part is not there, or it names what only
// a later version writes), none and the reason shown (15055). 0 when done.
int ApplyOptimizedValues(CCTDoc* circuit, const OptimizerProblem& problem, const FormatSpec& format);

}  // namespace multirun
