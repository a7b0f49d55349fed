// Copies of library models and subcircuits in a circuit's own text: where new
// statements go on a text page, and keeping the place of later statements
// right when lines are inserted or replaced above them.
#pragma once

#include <string>

class CCTDoc;
struct CircuitModels;
struct ModelStatement;

namespace compiler {

// The line (0-based) before which new statements go on a page of this text.
// In a SPICE text: the last line that begins (after blanks) with ".END" in any
// case and is not ".ENDS" (".ENDX" and ".END_X" are no .END either); without
// one, and on a schematic's text pages, the line after the last one.
int FindEndLine(const std::string& text, bool spiceText);

// Moves the line of every statement read from a line of the circuit's page
// (source kind 2, from the circuit's own text or filed as a copy in its file
// `circuitFile`) that lies at or after `line` by `count` lines: what a change
// of `count` lines at `line` does to the statements below it. Statements of
// libraries keep their lines.
void ShiftStatementLines(CircuitModels* models, const char* circuitFile, int page, int line, int count);

// A statement as the circuit's text carries it: ".MODEL NAME [AKO:BASE ]TYPE
// (parameters)", lines longer than 80 characters continued on "+ " lines,
// joined by CR LF, without a final line break.
std::string FormatModelStatement(const ModelStatement& statement);

struct RefreshCounts {
    int added = 0;    // library models copied into the circuit
    int updated = 0;  // copies replaced by the library's current text
    int subcircuits = 0;  // subcircuit definitions copied into the circuit
    int subcircuitsUpdated = 0;  // copied definitions replaced by the library's current one
};

// Refreshes, part by part, the models and subcircuits the circuit's parts use
// (parts of the main circuit, of subcircuits defined in the circuit's own
// file, or any part of a SPICE text). A model each MODEL, TIMING MODEL or I/O
// MODEL names that comes from a library is copied into the models page
// (before its .END line) after "*** From file <library>" and its memo, once;
// with `update` a copy already in the circuit (a .MODEL right after its "***
// From file" lines, or one placed as grid text) takes the library's current
// text when it differs. Models written in the circuit's own text and those of
// included files are never touched. With `subcircuits` the definition of
// every subcircuit called from another file is copied once per name after
// "***  From file <file>", and with `update` such a copy takes the library's
// current definition. One undo step "Refresh Models" takes everything back.
// 0, or the compile's code (nothing changed).
int RefreshModelCopies(CCTDoc* document, bool update, RefreshCounts* counts, bool subcircuits = false,
                       bool modelStatements = true);

}  // namespace compiler
