// The Watch window: a document window of its own that lists the watched
// expressions of the running analysis kind beside their values, refreshed
// when it opens, when the list changes, at the end of every run and when a
// breakpoint pauses a run. Rows are edited in place: typing on a row (the
// empty last row takes a new expression) or a double click starts the edit,
// an empty text deletes the row, Delete takes the selected row away, a click
// on the Expr header sorts.
#pragma once

#include <string>

#include "platform/command.h"

class CG2DDoc;

constexpr int kCmdWatch = 17176;  // Ctrl+W

// Start-up: the Watch window's document kind (11).
void InstallWatchWindow();
// Opens the window (or brings it forward) while an analysis is open, where
// the circuit's record of the running kind last kept it.
void OpenWatchWindow();
void CloseWatchWindow();
bool WatchWindowOpen();
// As the analysis closes: whether the window is open, and where, go into
// the record of the running kind (the probe fields in probe mode).
void RememberWatchWindow(CG2DDoc& plot);
// As the analysis window opens: the Watch window opens again, where it was,
// when the record of the running kind says it was open the last time (the
// probe fields while probing).
void ReopenWatchWindow(CG2DDoc& plot);
// Evaluates every row again (nothing when the window is closed or no
// analysis is open).
void RefreshWatchWindow();
// The value texts as shown, by row (tests).
int WatchRowCount();
const char* WatchValueText(int row);

// Tests and the demo player act on the open window as the user would: a
// click on a row (-1 the Expr header, -2 the Value header), a key (key::
// codes; into the row's open edit while there is one), a typed character, text typed into the row's open edit (ended
// with Enter when `end`; false when no edit is open), the selected row.
void WatchUserClick(int row, bool twice);
// A drag of the border between the Expr and Value headers to `x` (view
// pixels), and the border's place now.
void WatchUserDragBorder(int x);
int WatchBorderX();
// F10 on the window: the number format of its values.
void WatchUserProperties();
void WatchUserKey(int key);
void WatchUserChar(int ch);
bool WatchUserType(const std::string& text, bool end);
int WatchSelectedRow();

// Command 17176: enabled while an analysis is open, checked while the window
// is; command 17179 (the Breakpoints dialog) enabled while an analysis is open.
class WatchCommandTarget final : public platform::CommandTarget {
public:
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
};
WatchCommandTarget& WatchCommands();
