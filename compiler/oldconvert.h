// Texts of fourth-generation circuits in today's form: the analysis-limit
// expressions, which named nodes bare, and the values of resistors,
// inductors and capacitors, which carried their temperature and lot
// parameters inline. Pure text work for the conversion of such circuits.
#pragma once

#include <string>

class CCirDoc;

namespace compiler {

// An X or Y expression of the analysis limits, blanks removed: "db(" a
// difference or sum of node names ")" reads the voltages of those nodes, its
// first minus a node pair (db(out-in) -> db(v(out,in)), db(a+b) ->
// db(v(a)+v(b))); a lone name or a sum or difference of names that is no
// reserved symbol is a node voltage (out -> v(out), a+b -> v(a)+v(b), a-b ->
// v(a)-v(b)). Anything else comes back as it was, blanks included.
std::string ConvertOldLimitExpression(const std::string& expression);

// The VALUE of an old resistor, inductor or capacitor split into its own
// value and the parameters of a model: "TC" [=] a [, b] gives "TC1=a TC2=b ",
// "LOT" [=] v gives "<letter>=1.0 LOT=v" (letter R, L or C). `value` is the
// words left joined by single blanks (for a capacitor whose first word is
// POLY only the second word).
struct OldPassiveValue {
    std::string value;
    std::string modelParameters;  // "" when the value held none
    bool lot = false;
};
// `letter` is 'R', 'L' or 'C'.
OldPassiveValue SplitOldPassiveValue(char letter, const std::string& text);

// Brings a circuit just read from a fourth-generation file to today's model:
// every part gets its type's standard attributes; values and texts are
// substituted through the circuit's defines; part names that are illegal,
// of another type's letter or taken twice are renamed (the stepping record
// and ".MUTUAL" grid texts follow the rename); limit expressions name node
// voltages; "@" leaves the values; temperature and lot parameters of
// resistors, inductors and capacitors become models on the Models page.
// Defines no statement uses any more are commented out and ".MUTUAL" texts
// become coupling parts. When the compile preparation fails only the last
// steps (values without "@", models, laid-out texts) run. `inWindow` (a
// circuit opened for a window, not a hidden one): the statement grid texts
// the conversion selected move to the end of the text page and the note
// kOldCircuitMovedTextNote is put at grid (2, 2).
void ConvertOldCircuit(CCirDoc* document, bool inWindow = false);
constexpr const char* kOldCircuitMovedTextNote = "** Some text moved to Text area Type Ctrl+G **";
// Lets the circuit file reader convert such circuits (the composition root
// installs it).
void InstallOldCircuitConversion();

}  // namespace compiler
