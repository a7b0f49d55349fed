// Find in a schematic: the search through part names, node names, attribute
// texts, component names and grid texts (or all of them), stepping from hit
// to hit on repeated searches, and the Find dialog with its recent texts and
// the list of every text of a category that occurs in the circuit.
#pragma once

#include <string>
#include <vector>

#include "schematic/findmatch.h"
#include "shell/dialogs.h"

class CCirDoc;
class RecentList;
class SectionFile;
struct GridTextObject;
struct SchematicObject;

namespace schfind {
constexpr unsigned Dialog = 17213;
constexpr int Previous = 115;  // combo box: recent texts, its edit the search text
constexpr int Current = 1247;  // list: texts of the category in the circuit
constexpr int Exact = 5706;
constexpr int Search = 1249;
constexpr int Close = 8;
constexpr int MsgNoItemsFound = 15049;  // "%WNo items found."
}  // namespace schfind

// Where repeated searches of one circuit go on from: the next item of each
// category's list (indexes, so that edits can never leave them dangling).
struct FindCursors {
    size_t part = 0, node = 0, attribute = 0, component = 0, gridText = 0;
};

// The process-wide search settings: last text, category and Exact Match, the
// category the last All search ended in, and the recent texts.
struct SchematicFindSettings {
    std::string lastText;
    int lastCategory = kFindAll;
    bool exact = false;
    int searchCategory = kFindGridText;
};
SchematicFindSettings& SchematicFind();
// Back to the start: no last text, All, and an empty recent list.
void ResetSchematicFind();
// Ten texts, each with its category letter.
RecentList& RecentSchematicSearches();
// The TARN.DAT section "Last Used Schematic Search Text".
int SerializeSchematicSearches(SectionFile& file);

// What a search found: a component, a grid text or a node of the node table.
struct FindHit {
    SchematicObject* object = nullptr;
    GridTextObject* gridText = nullptr;
    int node = 0;  // node label index (1..) when a node was found
    int category = 0;
    bool Found() const { return object || gridText || node > 0; }
};

// The texts of a category in the circuit, in the order searches visit them.
std::vector<std::string> FindCategoryTexts(CCirDoc& doc, int category);

// Searches the circuit from the cursors (from the heads with `restart`); the
// cursor of the category that hit moves past it. An empty text finds nothing.
FindHit FindInCircuit(CCirDoc& doc, FindCursors& cursors, const std::string& text, int category, bool restart,
                      bool exact);

// The Current list's entries of a category (duplicates left out where the
// category asks for it).
std::vector<std::string> FindCandidates(CCirDoc& doc, int category);
// The same with the category a chosen entry is searched in: part names are
// searched among the attribute values, All's entries in their own category.
struct FindCandidate {
    std::string text;
    int category = 0;
};
std::vector<FindCandidate> FindCandidateEntries(CCirDoc& doc, int category);

class CSchematicFindDlg : public CDialog2 {
public:
    CSchematicFindDlg(CCirDoc* doc, FindCursors* cursors, platform::Window* parent);
    bool OnInitDialog() override;
    void OnCancel() override { EndDialog(schfind::Close); }

    // The last search's hit (tests look at it).
    const FindHit& LastHit() const { return hit_; }

protected:
    void OnControl(int id, platform::Notify what) override;
    bool OnDialogKey(int key, unsigned modifiers) override;

private:
    int CheckedCategory() const;
    // A recent text or a Current entry chosen: searched for quietly.
    void RecentChosen();
    void CurrentChosen();
    void FillRecent();
    void FillCurrent(int category);
    void RunSearch(const std::string& text, int category, bool quiet, bool exact);

    CCirDoc* doc_;
    FindCursors* cursors_;
    int listCategory_ = -1;
    bool listChosen_ = false;  // the user's last action was in the Current list
    FindHit hit_;
};

// Edit > Find (dialog) and Repeat Last Find of a schematic: shows each hit
// by selecting it and bringing it into view; "No items found." otherwise.
FindHit RunSchematicFind(CCirDoc* doc, FindCursors* cursors, bool showDialog, platform::Window* parent);
// Shows a hit: the part or grid text selected and scrolled into view, or the
// node's wires selected; with nothing found everything is deselected and,
// unless quiet, the message shown.
void ShowFindHit(CCirDoc* doc, const FindHit& hit, bool quiet);
