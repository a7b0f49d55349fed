// Apply of the Optimize dialog: the optimized values of a problem written into
// the circuit as one undo step: part values, keyword values of a part's
// VALUE text, .define lines and copies of models (NAME_OPTn) that the parts
// are pointed at, so that no model of a library is ever edited.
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

// The text with the value of `keyword` (no case, a whole word followed by
// "=") replaced by `value`: "L=1u W=10u" with W and 20u gives "L=1u W=20u".
// A keyword the text lacks is appended as " KEYWORD=value".
std::string SetKeywordValueInText(const std::string& text, const std::string& keyword, const std::string& value);

// The model name without a "_OPTn" ending that an earlier Apply gave it.
std::string ModelCopyBase(const std::string& name);

// Writes the optimized value of every enabled row that took part in the run,
// in `format`, into the circuit: a part's value (R1, C1(VALUE)), a keyword of
// a MOSFET's or line's VALUE (M1(value.W)), a symbol (PARAM GAIN: its .define
// or .param line commented out and ".define GAIN <value>" appended to the
// same page), or a model parameter (NPN Q2MOD(BF), Q1(BF)): a copy of the
// model under the first free name Q2MOD_OPTn goes to the Models page with the
// value and the parts that used the model (only Q1 for a part's row) are
// pointed at it; rows naming the model are rewritten to name the copy.
// Everything is worked out before anything changes: all rows as one undo
// step "Optimize", or, when a row cannot be written, none and the reason
// shown (15055). 0 when done. A SPICE text circuit takes its symbols' values
// (the .define line commented out and the new one put after it, before the
// deck's .END); rows of its parts and models are left out, its netlist lines
// as they were.
int ApplyOptimizedValues(CCTDoc* circuit, OptimizerProblem& problem, const FormatSpec& format);

}  // namespace multirun
