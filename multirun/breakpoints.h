// Breakpoints: expressions that pause a running analysis when they become
// true. The lists live with the circuit's analysis settings (one per analysis
// kind) and its [Breakpoint] sections; a run compiles the enabled ones at its
// set-up and tests them at each accepted point.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/watchdata.h"

class CCTDoc;
class CircuitFile;
struct CompiledExpression;

// The circuit file's Breakpoint sections: written for file versions from 7.00
// on (kinds with a text or a check only), read one section at a time. 0 or
// the file's error.
int SerializeBreakpoints(CircuitFile& file);

// The breakpoints of one run, compiled from the list of its kind.
class CompiledBreakpoints {
public:
    CompiledBreakpoints();
    ~CompiledBreakpoints();
    CompiledBreakpoints(const CompiledBreakpoints&) = delete;
    CompiledBreakpoints& operator=(const CompiledBreakpoints&) = delete;

    // Compiles every enabled breakpoint of the list for analysis kind `kind`.
    // One that does not compile is unchecked in the list, reported once with
    // the label "Breakpoint" and its text, and ends the compile with 15055
    // (those after it stay uncompiled and are never hit). 0 otherwise.
    int Compile(CCTDoc* document, BreakpointExpressions& list, int kind);
    void Free();
    // Whether an enabled breakpoint evaluates to a non-zero real part; a
    // failing evaluation counts as not hit.
    bool IsHit();
    int Count() const { return static_cast<int>(entries_.size()); }

private:
    std::vector<std::unique_ptr<CompiledExpression>> entries_;  // null: disabled or not compiled
};

// The Breakpoints dialog's edit of its working copy: the text of row `row`
// (rows past the last breakpoint are the empty row) becomes `text`, `checked`
// its check. A non-empty text on the empty row appends an enabled breakpoint;
// an empty text on another row removes it. True when the list changed.
bool CommitBreakpointEdit(BreakpointExpressions& list, int row, const std::string& text, bool checked);
