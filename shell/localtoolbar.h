// Tool-bar buttons: the fixed table of every command button, the button
// entries that bars hold (they point into the table), the default buttons of
// each document kind's local tool bar, and the local tool bar itself
// (CToolBar2): the bar a document window carries along its top or left side.
//
// The bar's list and rules need no window; RebuildButtons hands the buttons
// to show to its host frame (the window layer draws them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SectionFile;

namespace platform {
class MdiChild;
struct LocalToolItem;
}  // namespace platform

// One row of the command-button table.
struct CommandButtonRow {
    const char* name;  // key under which its choice is stored in the settings file
    int32_t command;
    int32_t flags;  // kButton* bits
    int32_t group;  // 0 to 10 (kButtonGroupNames); -1: editor dialogs only
};

constexpr int32_t kButtonSeparatorAfter = 1;
constexpr int32_t kButtonMainBar = 8;
constexpr int32_t kButtonShownAlways = 16;
constexpr int32_t kButtonShownFrom1024 = 32;
constexpr int32_t kButtonShownFrom1280 = 64;

constexpr int kCommandButtonRows = 190;
constexpr int kButtonGroups = 11;
// "File", "Edit", ... "Cursor", by group number.
extern const char* const kButtonGroupNames[kButtonGroups];

const CommandButtonRow& CommandButtonRowAt(int row);
// Index of the first row with that command id (or that name), -1 when none;
// the command id 0 (a separator) has none.
int FindCommandButtonRow(int command);
int FindCommandButtonRowByName(const char* name);

// An element of every button list.
struct ButtonEntry {
    int32_t command = 0;  // 0: a separator
    int32_t shown = 0;
    int32_t group = -1;  // the row's group; -1 without a row
    int32_t row = -1;
    bool operator==(const ButtonEntry&) const = default;
};

// Which default-visibility flags count on a screen that wide (pixels).
int ScreenWidthMask(int screenWidth);
// 1 when `apply` is 0; else whether the entry's row is shown by default in a
// window of the kind on a screen of the mask (-1: no kind's exceptions).
int IsDefaultVisible(const ButtonEntry& entry, int kind, int apply, int mask);
// Every entry's shown flag from IsDefaultVisible.
void ResetDefaultVisibility(int kind, std::vector<ButtonEntry>& entries, int apply, int mask);

// The default local tool bar of a document kind: its buttons and side.
struct DefaultButtonList {
    std::vector<ButtonEntry> entries;
    int32_t top = 1;
};
// Empty (no entries) for kinds without one.
DefaultButtonList GetDefaultButtonList(int kind, int mask);

// The program's default local bars, one per document kind: new windows take
// their kind's list and side, the settings file keeps those of the kinds it
// names, and a Tool Bar page made for a kind edits one. There is one settings
// file per run, so these live as long as the program.
constexpr int kLocalBarKinds = 14;
class DefaultToolBarStore {
public:
    // Every kind's built-in list for a screen of the mask.
    void Reset(int mask);
    // The kind's list (the built-in ones for `mask` when never filled); kinds
    // outside 0..13 share an empty list.
    DefaultButtonList& List(int kind, int mask);
    bool IsFilled() const { return filled_; }

private:
    DefaultButtonList lists_[kLocalBarKinds];
    DefaultButtonList none_;
    bool filled_ = false;
};
DefaultToolBarStore& DefaultToolBars();
// Every kind's built-in list for the screen the program runs on.
void ResetDefaultToolBars();
// The width mask of the screen the program runs on (through the screen port).
int CurrentScreenWidthMask();
// Whether the settings file keeps the kind's default bar (1, 2, 3, 5, 6, 7, 12).
bool IsStoredToolBarKind(int kind);
// The kind whose list a tool-bar section of the settings file holds, by the
// first letters of its name ("Cir Default ToolBar" 1, "MCL ..." 6, with or
// without brackets, any case); -1 for the main list, -2 for none.
int ToolBarSectionKind(const char* sectionName);
// Writes or reads the tool-bar section the file is at: "Pos" (Top or Left),
// then the shown flag of each button by name. Unknown names are ignored; a
// list read in lower case is the same list.
int SerializeToolBarSection(SectionFile& file);
// Adds the seven default tool-bar sections to the settings file.
void RegisterDefaultToolBarSettings();

// How one entry of a local bar shows.
struct LocalToolSlot {
    int32_t command = 0;
    bool visible = false;
    bool check = false;     // editing modes, plot options, cursor moves
    bool dropDown = false;  // Graphics, Go to Flag, Add Model, Grid
    int32_t image = 0;      // position among the bar's non-separator entries
};
// The slots of a bar from its entries. A separator shows only between shown
// buttons (so a run of hidden buttons never leaves two gaps side by side);
// `shapeEditor` drops the drop-down style of Grid.
std::vector<LocalToolSlot> LocalToolSlots(const std::vector<ButtonEntry>& entries, bool shapeEditor = false);
// The buttons the window layer shows for those slots (visible ones only),
// with their picture (a short text where there is none) and tool tip.
std::vector<platform::LocalToolItem> LocalToolItems(const std::vector<LocalToolSlot>& slots);
// The picture of a table row (platform::DrawToolPicture); null when it has none.
const char* CommandButtonPicture(int row);

// The local tool bar of a document (or an editor dialog).
class CToolBar2 {
public:
    // `ids` with shown = 1; the row is that of the image id when given.
    int SetButtonList(const int32_t* ids, const int32_t* imageIds, int count);
    int CopyButtonList(const std::vector<ButtonEntry>& entries);
    void FreeButtonList() { buttons.clear(); }
    // Shows the bar in its host as the list and side say; hides it when no
    // button shows. 0 without a list; 1 (and nothing built) in a
    // command-line run.
    int RebuildButtons(platform::MdiChild* host);
    // Forgets the host (its frame is going).
    void Detach() { host = nullptr; }
    // Whether the command is one of the bar's buttons.
    bool HasCommand(int32_t command) const;

    std::vector<ButtonEntry> buttons;
    int32_t top = 0;
    platform::MdiChild* host = nullptr;
    int32_t fixed = 0;  // the side stays where it is on a double-click
    bool shapeEditor = false;
};
