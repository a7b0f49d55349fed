// Upkeep of the main menu's run-time entries: the recent files and Exit at the
// end of the File menu, and the numbered list of document windows at the end
// of the Windows menu. Each list is rebuilt every time its pop-up opens. Also
// the end of the command chain: the commands whose windows are not built yet.
#pragma once

#include "platform/command.h"

namespace platform {
class Menu;
}
class CDoc;

constexpr int kCmdRecentSeparator = 18599;
constexpr int kCmdWindowFirst = 65280;  // "&1 <path>" .. "&9 <path>"
constexpr int kCmdWindowLast = 65288;
constexpr int kCmdMoreWindows = 65289;

// Replaces the recent-file entries and Exit at the end of the File pop-up with
// the Last Loaded Files list as it is now: "&n path" with id 18600 + the
// entry's index (empty entries neither shown nor counted), a separator when
// any was added, then Exit.
void UpdateRecentFilesMenu(platform::Menu& file);

// Replaces the window list at the end of the Windows pop-up: a separator and
// one entry per visible document window from the top of the z-order, at most
// nine, then "More Windows..." when there are more.
void UpdateWindowsMenu(platform::Menu& windows);

// The document whose window an entry of the window list names (the entry's
// text after "&n "); null when none is open any more.
CDoc* DocumentOfWindowEntry(const platform::Menu& windows, int commandId);

// "Use Bitmaps In Menus": with the preference on, every menu item of a
// command that has a tool-bar button shows the button's picture (the palette
// buttons and the commands 616 and 17306 excepted); with it off no item
// carries one. Run again whenever the pop-ups change or the preference does.
void UpdateMenuBitmaps(platform::Menu& bar);

// Removes the item at `position` when the pop-up has more items than that,
// then every item but the first whose id lies in [firstId, firstId + count).
void RemoveItemsInRange(platform::Menu& popup, int position, int firstId, int count);

// Commands whose windows or dialogs are not built yet. Their entries stand in
// the menus where their owners will put them, greyed, with the prompt "This
// feature is not available yet."; a key or button that still reaches one
// reports that message instead of doing nothing. The target ends the command
// chain, so an owner that comes later in the program's life is asked first.
class UnbuiltCommandTarget final : public platform::CommandTarget {
public:
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
};
UnbuiltCommandTarget& UnbuiltCommands();
// Whether the command is one of those.
bool IsUnbuiltCommand(int id);
