// The Watch window: the watched expressions of the running analysis kind
// beside their values, refreshed when it opens, when the list changes, at
// the end of every run and when a breakpoint pauses a run. A new expression
// is typed into the field below the list and added with Add (or Enter);
// Delete takes the selected row away; a click on the Expr header sorts.
#pragma once

#include "platform/command.h"

constexpr int kCmdWatch = 17176;  // Ctrl+W

// Opens the window (or brings it forward) while an analysis is open.
void OpenWatchWindow();
void CloseWatchWindow();
bool WatchWindowOpen();
// Evaluates every row again (nothing when the window is closed or no
// analysis is open).
void RefreshWatchWindow();
// The value texts as shown, by row (tests).
int WatchRowCount();
const char* WatchValueText(int row);

// Command 17176: enabled while an analysis is open, checked while the window
// is; command 17179 (the Breakpoints dialog) enabled while an analysis is open.
class WatchCommandTarget final : public platform::CommandTarget {
public:
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
};
WatchCommandTarget& WatchCommands();
