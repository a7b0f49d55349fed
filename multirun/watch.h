// The Watch lists of a circuit: the [Watch] sections of its file, the values
// of the expressions as the Watch window shows them, and the list edits the
// window makes (sorting, the empty last row, the Expr column's width).
#pragma once

#include <string>

#include "document/watchdata.h"

class CCTDoc;
class CircuitFile;

// The circuit file's Watch sections: written for file versions from 7.00 on,
// read one section at a time. 0 or the file's error.
int SerializeWatch(CircuitFile& file);

// An ExprPercentWidth value as read: numbers outside 1 to 100 give 80.
int ReadPercentWidth(const char* text);

// The value of a watch expression of the running analysis as the Watch window
// shows it: "error" when it does not compile or evaluate, else the real part
// in the list's number format. 15002 (text untouched) when the circuit's
// .define substitution runs out of memory, else 0.
int EvaluateWatchExpression(CCTDoc* document, const WatchList& list, const char* expression, std::string& text);

// Sorts the expressions in place, ascending without case (the Expr header).
void SortWatchExpressions(WatchList& list);
// Ends an edit of row `row` (rows past the last expression are the empty
// row): the text trimmed of blanks is appended on the empty row, replaces the
// expression of another, and an empty text deletes that row. True when the
// list changed.
bool CommitWatchEdit(WatchList& list, int row, const std::string& text);

// The Expr column's width on a view `width` pixels wide; the Value column
// takes the rest.
int WatchExprColumnWidth(const WatchList& list, int width);
// The percent a drag of the Expr column to `exprWidth` of `listWidth` gives
// (unchanged when the list has no width).
void TakeWatchColumnDrag(WatchList& list, int exprWidth, int listWidth);
