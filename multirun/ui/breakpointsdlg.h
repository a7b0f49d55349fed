// The Breakpoints dialog (Alt+F9): the breakpoints of the running analysis
// kind, each with its check, edited in the field above the list. The last row
// is always empty and takes a new breakpoint; an emptied text removes its row.
// OK keeps the edits, Cancel drops them.
#pragma once

constexpr int kCmdBreakpoints = 17179;  // Alt+F9

// Shows the dialog modally while an analysis is open: 1 after OK, 2 after
// Cancel, 0 when no analysis is open.
int EditBreakpoints();

enum BreakpointsDialogId : int {
    kIdBreakAt = 1087,
    kIdBreakList = 1081,
    kIdBreakRemove = 1085,
    kIdBreakRemoveAll = 1086,
};
