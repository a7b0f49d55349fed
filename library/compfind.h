// Finding components by name, shape, type or memo over every library, as the
// Find Component dialog lists them, and the file its Make File writes.
#pragma once

#include <string>
#include <vector>

#include "document/component_defs.h"

namespace platform {
class Menu;
}

namespace compfind {
// The fields a search tests; "All" tests the other four in order.
enum Field { kName = 13040, kShape = 13041, kDefinition = 13042, kMemo = 13043, kAll = 13044 };
constexpr const char* kNoItemsFound = "No items found.";
constexpr const char* kFindFileName = "Find.txt";
// The recently used components at the end of the Component menu.
constexpr int kRecentSeparator = 17349;
constexpr int kFirstRecent = 17350;
constexpr int kRecentSlots = 10;
}  // namespace compfind

// Every named definition (libraries and pools in order, shorts left out)
// whose chosen field holds the text: anywhere without regard to case, or with
// `beginningOfLine` as a wildcard pattern from the field's first character.
std::vector<ComponentDef*> FindComponents(const char* text, int field, bool beginningOfLine);
// The list row of a definition: its name, and a tab and "[memo]" with a memo.
std::string FindRowText(const ComponentDef* definition);
// Writes "name memo" per definition to Find.txt of the program directory and
// shows it in a text window; 0 or kResultShown once a failure has been told.
int WriteFindFile(const std::vector<ComponentDef*>& found);
// The text of the last search (kept for the next opening of the dialog).
std::string& LastFindText();

// ---- the recently used components ----

// The definition of recent entry `index` (shorts passed over), or null; its
// caption (name, and ":" and the memo with one) in `caption` when given.
ComponentDef* GetRecentComponent(int index, std::string* caption = nullptr);
// Appends a separator and "&1 name" ... ("&0" for the tenth) with the commands
// 17350 + index for the recent entries that have a name.
void AppendRecentComponents(platform::Menu& menu);
// Makes the entry's definition the one to place; false when it is gone.
bool ChooseRecentComponent(int index);
