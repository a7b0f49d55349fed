// The command-button table, default button lists and the rules of a local
// tool bar (see localtoolbar.h).
#include "shell/localtoolbar.h"

#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <unordered_map>

#include "core/chars.h"
#include "core/desktop.h"
#include "core/sectionfile.h"
#include "core/settings.h"
#include "shell/document.h"
#include "shell/mainbuttons.h"

namespace {

// Name, command, flags, group; the order is the table's (row indexes).
const CommandButtonRow kRows[kCommandButtonRows] = {
    {"SELECT", 17561, 16, 7},
    {"COMP", 17562, 16, 7},
    {"TEXT", 17563, 16, 7},
    {"WIRE", 17564, 16, 7},
    {"WIRED", 17565, 16, 7},
    {"GRAPHIC", 17586, 32, 7},
    {"LINE", 17568, 0, 7},
    {"ELLIPSE", 17569, 0, 7},
    {"RECT", 17570, 0, 7},
    {"DIAM", 17571, 0, 7},
    {"ARC", 17572, 0, 7},
    {"PIE", 17578, 0, 7},
    {"POLYCLOS", 17588, 0, 7},
    {"FLAG", 17579, 32, 7},
    {"META", 17587, 0, 7},
    {"LEFTBRK", 17573, 0, 7},
    {"RIGHTBRK", 17574, 0, 7},
    {"BOTHBRK", 17575, 0, 7},
    {"SCALE", 17576, 16, 7},
    {"CURSOR", 17577, 16, 7},
    {"MEASUREH", 17581, 16, 7},
    {"MEASUREV", 17582, 16, 7},
    {"TAG", 17583, 16, 7},
    {"INFO", 17580, 16, 7},
    {"HELP", 17567, 16, 7},
    {"DIGTRC", 17584, 0, 7},
    {"DIGTRC2", 17585, 0, 7},
    {"TCOMP01", 14200, 24, 2},
    {"TCOMP02", 14201, 24, 2},
    {"TCOMP03", 14202, 24, 2},
    {"TCOMP04", 14203, 40, 2},
    {"TCOMP05", 14204, 24, 2},
    {"TCOMP06", 14205, 24, 2},
    {"TCOMP07", 14206, 40, 2},
    {"TCOMP08", 14207, 40, 2},
    {"TCOMP09", 14208, 24, 2},
    {"TCOMP10", 14209, 24, 2},
    {"TCOMP11", 14210, 24, 2},
    {"TCOMP12", 14211, 40, 2},
    {"TCOMP13", 14212, 8, 2},
    {"TCOMP14", 14213, 8, 2},
    {"TCOMP15", 14214, 8, 2},
    {"TCOMP16", 14215, 8, 2},
    {"TCOMP17", 14216, 8, 2},
    {"TCOMP18", 14217, 8, 2},
    {"TCOMP19", 14218, 8, 2},
    {"TCOMP20", 14219, 8, 2},
    {"UNDO", 57643, 24, 1},
    {"REDO", 57644, 24, 1},
    {"CUT", 57635, 24, 1},
    {"COPY", 57634, 24, 1},
    {"PASTE", 57637, 24, 1},
    {"CLEAR", 57632, 40, 1},
    {"SELECTAL", 57642, 40, 1},
    {"FINDCOMP", 17308, 32, 1},
    {"COLOR", 17450, 64, 1},
    {"FONT", 17452, 64, 1},
    {"ATTDISP", 11500, 0, 1},
    {"TOFRONT", 17607, 32, 1},
    {"TOBACK", 17608, 32, 1},
    {"PAGEADD", 12200, 32, 1},
    {"PAGEDEL", 12208, 32, 1},
    {"FIND", 17213, 16, 1},
    {"REPEAT", 17217, 0, 1},
    {"MODEL", 12913, 16, 1},
    {"STEP", 17207, 16, 6},
    {"MIRROR", 17208, 16, 6},
    {"ROTATE", 17209, 16, 6},
    {"FLIPY", 17211, 16, 6},
    {"FILPX", 17210, 16, 6},
    {"NEW", 11400, 24, 0},
    {"OPENFILE", 57601, 24, 0},
    {"SAVEFILE", 57603, 24, 0},
    {"REVERT", 12506, 24, 0},
    {"PRINT", 57607, 24, 0},
    {"PPREVIEW", 57609, 24, 0},
    {"PRTSETUP", 57606, 8, 0},
    {"LBR2LIB", 18500, 16, 0},
    {"LIB2LBR", 18502, 16, 0},
    {"CIR2CKT", 19600, 0, 0},
    {"PREF", 18411, 24, 4},
    {"GS", 18410, 24, 4},
    {"DIGALL", 17453, 0, 4},
    {"PROPERTY", 15678, 16, 1},
    {"TILEH", 57651, 40, 3},
    {"TILEV", 57652, 24, 3},
    {"CASCADE", 57650, 40, 3},
    {"MAKEMAX", 17305, 24, 3},
    {"MAKEQRT", 17304, 25, 3},
    {"CALC", 17330, 25, 3},
    {"ZOOMIN", 17504, 32, 3},
    {"ZOOMOUT", 17505, 32, 3},
    {"GOTOFLAG", 17317, 32, 3},
    {"LIMITS", 16071, 24, 5},
    {"STEPPING", 18100, 24, 5},
    {"ANIMATE", 17177, 24, 5},
    {"OPTIMIZE", 18899, 24, 5},
    {"AGRAPH", 17151, 24, 5},
    {"AOUTPUT", 17150, 16, 5},
    {"MCSTATIS", 17166, 16, 5},
    {"VID", 5400, 25, 5},
    {"MCOP", 17155, 8, 5},
    {"MCADD", 17154, 8, 5},
    {"MCDEL", 17181, 9, 5},
    {"START", 16068, 16, 5},
    {"STOP", 16069, 16, 5},
    {"PAUSE", 16067, 32, 5},
    {"G3DADD", 14600, 8, 5},
    {"G3DDEL", 14602, 9, 5},
    {"PERFADD", 14570, 8, 5},
    {"PERFDEL", 14572, 9, 5},
    {"THUMB", 24101, 24, 5},
    {"GRIDTEXT", 17402, 16, 8},
    {"COMPTEXT", 17400, 16, 8},
    {"NODE", 17403, 16, 8},
    {"NODEV", 17404, 16, 8},
    {"CURRENT", 219, 16, 8},
    {"POWER", 220, 16, 8},
    {"CONDITIN", 222, 16, 8},
    {"PIN", 17405, 16, 8},
    {"CROSS", 17408, 32, 8},
    {"GRID", 17420, 16, 8},
    {"BORDER", 17406, 32, 8},
    {"TITLE", 17407, 16, 8},
    {"RUBBER", 19710, 16, 8},
    {"DATAPTS", 18400, 16, 9},
    {"RULER", 18401, 32, 9},
    {"PLUS", 18407, 32, 9},
    {"TOKENS", 18402, 16, 9},
    {"XAXIS", 18403, 16, 9},
    {"YAXIS", 18404, 16, 9},
    {"MINORLOG", 18405, 32, 9},
    {"LOG25", 18408, 32, 9},
    {"BASELINE", 18406, 64, 9},
    {"GOTOX", 17182, 16, 9},
    {"GOTOY", 17183, 16, 9},
    {"GOTOPERF", 17190, 16, 9},
    {"GOTOBRNC", 17194, 16, 9},
    {"HORIZCUR", 18047, 32, 9},
    {"PKEY", 334, 64, 9},
    {"ENXSCALE", 24300, 32, 9},
    {"ENYSCALE", 24301, 32, 9},
    {"NEXT", 18670, 16, 10},
    {"NEXTIN", 18671, 16, 10},
    {"PEAK", 18672, 16, 10},
    {"VALLEY", 18673, 16, 10},
    {"HIGH", 18674, 16, 10},
    {"LOW", 18675, 16, 10},
    {"INFLECTN", 18676, 16, 10},
    {"TOP", 18686, 16, 10},
    {"BOTTOM", 18685, 16, 10},
    {"GHIGH", 18677, 16, 10},
    {"GLOW", 18678, 16, 10},
    {"SHREMOVE", 12120, 0, -1},
    {"POLYOPEN", 17589, 0, -1},
    {"ROOT", 17590, 0, 7},
    {"SHTEXT", 17593, 0, 7},
    {"PAN", 17591, 0, -1},
    {"SELNEXT", 17609, 0, -1},
    {"DIP", 17592, 0, -1},
    {"TRANS", 17873, 0, -1},
    {"SOLID", 17874, 0, -1},
    {"SEVEN", 17594, 0, -1},
    {"LED", 17595, 0, -1},
    {"SWITCH", 17596, 0, -1},
    {"SPST", 17597, 0, -1},
    {"SPDT", 17598, 0, -1},
    {"DPST", 17599, 0, -1},
    {"TRAFFIC", 17600, 0, -1},
    {"METER", 17601, 0, -1},
    {"ANALGBAR", 17602, 0, -1},
    {"RELAY", 17603, 0, -1},
    {"ANALGLED", 17604, 0, -1},
    {"MOTOR", 17605, 0, -1},
    {"GRIDLOCK", 12110, 0, -1},
    {"CURRENTS", 17606, 0, -1},
    {"ADDCOMP", 12311, 0, -1},
    {"ADDGROUP", 12312, 0, -1},
    {"MERGE", 12314, 0, -1},
    {"CMPHELP", 9, 0, -1},
    {"CLRPAL", 12342, 0, -1},
    {"COMPIMP", 12347, 0, -1},
    {"CMPTRANS", 12348, 0, -1},
    {"CMPREPLC", 12351, 0, -1},
    {"CMPSORT", 12354, 0, -1},
    {"PARTLIST", 12355, 0, -1},
    {"ADDWIZRD", 12310, 0, -1},
    {"COMPMOVE", 1324, 0, -1},
    {"SETCOST", 12335, 0, -1},
    {"ADDMDL", 15329, 16, 1},
};

// A kind's default buttons by row name; "|" is a separator.
const char* const kBarKind5Tools =
    "SELECT GRAPHIC LINE ELLIPSE RECT DIAM ARC PIE LEFTBRK RIGHTBRK BOTHBRK POLYCLOS SCALE CURSOR MEASUREH MEASUREV "
    "TAG TEXT";
// The leading blank matters: kinds 12 and 13 append this straight to the tools above, which end in
// "TEXT". Without it the last tool and the separator would join into the single word "TEXT|",
// which no row matches.
const char* const kBarKind12Rest =
    " | PROPERTY | DATAPTS TOKENS | RULER PLUS | XAXIS YAXIS MINORLOG LOG25 | BASELINE HORIZCUR | GOTOX GOTOY "
    "GOTOPERF GOTOBRNC | NEXT NEXTIN PEAK VALLEY HIGH LOW INFLECTN GHIGH GLOW | ENXSCALE ENYSCALE | ZOOMIN ZOOMOUT "
    "| COLOR FONT";

// A kind's built-in list. `top` is the side of the window, 1 for top and 0 for left, as the "Pos"
// key stores it. `names` owns its text because some lists are joined from shared pieces.
struct lt_KindList {
    int kind;
    int top;
    std::string names;
};

// Builds the whole set anew on each call, so code that needs several kinds should loop over one
// result. The order of the words is the order of the buttons. Kinds without a list here, such as 0
// and 8, end up with no buttons.
std::vector<lt_KindList> lt_KindLists() {
    const std::string tools5 = kBarKind5Tools;
    return {
        {1, 1,
         "SELECT COMP TEXT WIRE WIRED GRAPHIC LINE ELLIPSE RECT DIAM ARC PIE LEFTBRK RIGHTBRK BOTHBRK FLAG META INFO "
         "HELP DIGTRC DIGTRC2 | DIGALL | GRIDTEXT COMPTEXT NODE NODEV CURRENT POWER CONDITIN PIN CROSS GRID BORDER "
         "TITLE RUBBER | PROPERTY | STEP MIRROR ROTATE FLIPY FILPX | FINDCOMP FIND REPEAT | MODEL | CIR2CKT | ATTDISP "
         "| TOFRONT TOBACK | PAGEADD PAGEDEL | ZOOMIN ZOOMOUT | GOTOFLAG | COLOR FONT"},
        {2, 1, "SELECT INFO HELP | PROPERTY | FIND REPEAT | MODEL LIB2LBR | ZOOMIN ZOOMOUT | COLOR FONT"},
        {3, 0, "FIND | LBR2LIB"},
        {4, 0, "FIND | PROPERTY ADDMDL"},
        {5, 1,
         tools5 +
             " | PROPERTY | START STOP PAUSE | DATAPTS TOKENS | RULER PLUS | XAXIS YAXIS MINORLOG LOG25 | BASELINE "
             "HORIZCUR | GOTOX GOTOY GOTOPERF GOTOBRNC | NEXT NEXTIN PEAK VALLEY HIGH LOW INFLECTN GHIGH GLOW BOTTOM "
             "TOP | AOUTPUT | PKEY | ENXSCALE ENYSCALE | ZOOMIN ZOOMOUT | COLOR FONT"},
        {6, 1,
         "SELECT GRAPHIC LINE ELLIPSE RECT DIAM ARC PIE LEFTBRK RIGHTBRK BOTHBRK POLYCLOS TEXT | PROPERTY | COLOR FONT "
         "| MCSTATIS"},
        {7, 1,
         "SELECT GRAPHIC LINE ELLIPSE RECT DIAM ARC PIE LEFTBRK RIGHTBRK BOTHBRK POLYCLOS CURSOR TEXT | PROPERTY | "
         "MINORLOG LOG25 | GOTOX GOTOY GOTOPERF | NEXT NEXTIN PEAK VALLEY HIGH LOW INFLECTN GHIGH GLOW | COLOR FONT"},
        {9, 1,
         "PRINT | SELECT SCALE CURSOR MEASUREH MEASUREV TAG TEXT | PROPERTY | DATAPTS | HORIZCUR | GOTOX GOTOY "
         "GOTOPERF | NEXT NEXTIN PEAK VALLEY HIGH LOW INFLECTN GHIGH GLOW"},
        {10, 1,
         "PRINT | " + tools5 +
             " | PROPERTY LIMITS | START STOP PAUSE | DATAPTS TOKENS | RULER PLUS | XAXIS YAXIS MINORLOG LOG25 | "
             "BASELINE HORIZCUR | GOTOX GOTOY GOTOPERF GOTOBRNC | NEXT NEXTIN PEAK VALLEY HIGH LOW INFLECTN GHIGH GLOW "
             "BOTTOM TOP | ENXSCALE ENYSCALE | ZOOMIN ZOOMOUT | COLOR FONT"},
        {11, 0, "PROPERTY PKEY"},
        {12, 1, tools5 + kBarKind12Rest},
        {13, 1, tools5 + kBarKind12Rest},
    };
}

// Checks only the lower bound: IsDefaultVisible turns away rows past the table's end before it
// asks.
bool lt_IsRow(int row, const char* name) { return row >= 0 && std::strcmp(kRows[row].name, name) == 0; }

}  // namespace

// Indexed by a row's group number, so the order is tied to the table: SELECT with group 7 falls
// under "Mode", NEXT with group 10 under "Cursor". Rows with group -1 have no name, and -1 must
// not be used as an index.
const char* const kButtonGroupNames[kButtonGroups] = {"File", "Edit",     "Component", "Windows", "Options", "Analysis",
                                                      "Box",  "Mode",     "View",      "Scope",   "Cursor"};

// There is no range check. The row must lie in 0 to kCommandButtonRows - 1, so the caller has to
// catch the -1 that the searches below return for a miss.
const CommandButtonRow& CommandButtonRowAt(int row) { return kRows[row]; }

// Command 0 marks separators, so it is turned away before the search. The first row with the
// command wins.
int FindCommandButtonRow(int command) {
    if (command == 0) return -1;
    for (int i = 0; i < kCommandButtonRows; ++i)
        if (kRows[i].command == command) return i;
    return -1;
}

int FindCommandButtonRowByName(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < kCommandButtonRows; ++i)
        if (strcasecmp(kRows[i].name, name) == 0) return i;
    return -1;
}

// The bits add up with the width, so a button meant for 1024 stays visible on wider screens: 1100
// gives the Always and From1024 bits, 1280 and up gives all three.
int ScreenWidthMask(int screenWidth) {
    if (screenWidth >= 1280) return kButtonShownAlways | kButtonShownFrom1024 | kButtonShownFrom1280;
    if (screenWidth >= 1024) return kButtonShownAlways | kButtonShownFrom1024;
    return kButtonShownAlways;
}

// With apply 0 everything is shown, even entries without a table row. Otherwise one bit in common
// between the row's flags and the mask is enough. A row with flags 0, such as LINE, shares no bit
// with any mask and starts hidden.
int IsDefaultVisible(const ButtonEntry& entry, int kind, int apply, int mask) {
    if (apply == 0) return 1;
    if (entry.row < 0 || entry.row >= kCommandButtonRows) return 0;
    int flags = kRows[entry.row].flags;
    // Circuit windows show their zoom and Graphics buttons at any width, text
    // windows their zoom buttons.
    const bool zoom = lt_IsRow(entry.row, "ZOOMIN") || lt_IsRow(entry.row, "ZOOMOUT");
    // Replaces the flags for this test only; the table is unchanged. It works at any width because
    // ScreenWidthMask puts kButtonShownAlways in each mask it returns. In other kinds of window
    // GRAPHIC keeps its own flags.
    if ((kind == kDocCircuit && (zoom || lt_IsRow(entry.row, "GRAPHIC"))) || (kind == kDocText && zoom))
        flags = kButtonShownAlways;
    return (flags & mask) ? 1 : 0;
}

// Overwrites `shown` in each entry, including choices read from the settings; order, commands and
// groups stay as they are.
void ResetDefaultVisibility(int kind, std::vector<ButtonEntry>& entries, int apply, int mask) {
    for (ButtonEntry& e : entries) e.shown = IsDefaultVisible(e, kind, apply, mask);
}

namespace {

// The rows by exact name: the built-in lists spell every name as the table
// does, so only a word the table lacks needs the search without case.
class lt_RowIndex {
public:
    // The keys are views of the table's string constants, which live as long as the program, so
    // nothing is copied. emplace keeps the first row of a repeated name, as the linear search
    // does.
    lt_RowIndex() {
        rows_.reserve(kCommandButtonRows);
        for (int i = 0; i < kCommandButtonRows; ++i) rows_.emplace(kRows[i].name, i);
    }
    // A hit costs no allocation; only the fallback copies the word, because that search needs a
    // terminated string. Gives -1 when both fail.
    int Find(std::string_view word) const {
        const auto found = rows_.find(word);
        return found != rows_.end() ? found->second : FindCommandButtonRowByName(std::string(word).c_str());
    }

private:
    std::unordered_map<std::string_view, int> rows_;
};

// Turns a list of names into entries, one for each word in order. "FIND | LBR2LIB" has words at 0,
// 5 and 7 and gives a button, a separator and a button; the next search then starts at 14, the end
// of the string, finds nothing and ends the loop.
DefaultButtonList lt_BuildList(const lt_KindList& list, int mask, const lt_RowIndex& index) {
    DefaultButtonList out;
    out.top = list.top;
    const std::string_view names = list.names;
    size_t at = 0;
    while (true) {
        at = names.find_first_not_of(" \t\n\v\f\r", at);
        if (at == std::string_view::npos) break;
        size_t end = names.find_first_of(" \t\n\v\f\r", at);
        if (end == std::string_view::npos) end = names.size();
        const std::string_view word = names.substr(at, end - at);
        at = end;
        ButtonEntry e;
        // A separator keeps the default values of a new entry. A word that matches no row keeps
        // its place in the list with row -1, and the visibility test below hides it.
        if (word != "|") {
            e.row = index.Find(word);
            if (e.row >= 0) {
                e.command = kRows[e.row].command;
                e.group = kRows[e.row].group;
            }
        }
        e.shown = IsDefaultVisible(e, list.kind, 1, mask);
        out.entries.push_back(e);
    }
    return out;
}

}  // namespace

// Builds a fresh list from the built-in names and ignores stored settings; the store below holds
// the lists that settings change. A kind without a built-in list gives an empty result.
DefaultButtonList GetDefaultButtonList(int kind, int mask) {
    const lt_RowIndex index;
    DefaultButtonList out;
    // A kind named twice gets both lists' buttons, the last one's side.
    for (const lt_KindList& list : lt_KindLists()) {
        if (list.kind != kind) continue;
        DefaultButtonList part = lt_BuildList(list, mask, index);
        out.top = part.top;
        out.entries.insert(out.entries.end(), part.entries.begin(), part.entries.end());
    }
    return out;
}

void DefaultToolBarStore::Reset(int mask) {
    // Every kind at once: one index and one pass over the built-in lists.
    const lt_RowIndex index;
    // The loop below appends, so the old lists must go first; otherwise a second Reset would
    // double the buttons. This also drops sides and visibility read from the settings, and
    // pointers to old entries do not survive it.
    for (int kind = 0; kind < kLocalBarKinds; ++kind) lists_[kind] = DefaultButtonList();
    for (const lt_KindList& list : lt_KindLists()) {
        // The kind is used as an index into lists_, so one outside the store is skipped.
        if (list.kind < 0 || list.kind >= kLocalBarKinds) continue;
        DefaultButtonList part = lt_BuildList(list, mask, index);
        DefaultButtonList& into = lists_[list.kind];
        into.top = part.top;
        into.entries.insert(into.entries.end(), part.entries.begin(), part.entries.end());
    }
    filled_ = true;
}

// The mask counts only for the call that fills the store; later calls ignore it, and a new screen
// width takes effect only through Reset. The result is the stored list itself, so changes made
// through it last until the next Reset.
DefaultButtonList& DefaultToolBarStore::List(int kind, int mask) {
    if (!filled_) Reset(mask);
    if (kind < 0 || kind >= kLocalBarKinds) {
        // Emptied on each such call, so whatever a caller wrote into it does not show up in a
        // later one.
        none_ = DefaultButtonList();
        return none_;
    }
    return lists_[kind];
}

// The one store shared by the settings code and its other callers, made on first use.
DefaultToolBarStore& DefaultToolBars() {
    static DefaultToolBarStore store;
    return store;
}

// The width starts at 0, so if no size is filled in, the mask is the one for the narrowest
// screens.
int CurrentScreenWidthMask() {
    int width = 0, height = 0;
    Screen().GetScreenSize(&width, &height);
    return ScreenWidthMask(width);
}

void ResetDefaultToolBars() { DefaultToolBars().Reset(CurrentScreenWidthMask()); }

bool IsStoredToolBarKind(int kind) {
    return kind == kDocCircuit || kind == kDocText || kind == kDocLibrary || kind == kDocAnalysisPlot ||
           kind == kDocMonteCarlo || kind == kDoc3DPlot || kind == kDocPerformance;
}

// Compares only the start of the name and ignores case, so "[G2D Default ToolBar]" loses its
// bracket, matches "g2d" and gives 5. -1 stands for the main bar and -2 for no match. No prefix is
// the start of another, so their order does not matter.
int ToolBarSectionKind(const char* sectionName) {
    if (!sectionName) return -2;
    if (*sectionName == '[') ++sectionName;
    static constexpr struct {
        const char* prefix;
        int kind;
    } kPrefixes[] = {{"main", -1}, {"cir", 1}, {"txt", 2}, {"lbr", 3}, {"g2d", 5}, {"g3d", 7}, {"pf", 12}, {"mc", 6}};
    for (const auto& p : kPrefixes)
        if (CompareNoCaseN(sectionName, p.prefix, std::strlen(p.prefix)) == 0) return p.kind;
    return -2;
}

// Reads or writes one section, whichever way the file is open. The section name picks the list: a
// local bar's from the store, or the main bar's own entries. For an unknown section, or a main bar
// not yet built, `entries` stays null; then nothing is written and the lines read are dropped.
int SerializeToolBarSection(SectionFile& file) {
    const int kind = ToolBarSectionKind(file.currentSection);
    // The main list serves its section once start-up has built it.
    const bool main = kind == -1;
    std::vector<ButtonEntry>* entries = nullptr;
    DefaultButtonList* list = nullptr;
    if (kind >= 0) {
        // The first use fills the store with the defaults, so stored values are laid over them and
        // a button the file does not name keeps its default.
        list = &DefaultToolBars().List(kind, CurrentScreenWidthMask());
        entries = &list->entries;
    } else if (main && shell::MainButtons().IsBuilt()) {
        entries = &shell::MainButtons().entries;
    }
    if (file.IsWriting()) {
        if (!entries) return file.error;
        // Only local bars have a side; the main bar has no `list` and writes no "Pos".
        if (list) file.WriteKey("Pos", list->top ? "Top" : "Left");
        // Separators and entries without a row have no name to write. They are not lost, as
        // reading changes existing entries and does not rebuild the list.
        for (const ButtonEntry& e : *entries)
            if (e.row >= 0 && e.row < kCommandButtonRows) file.WriteOnOffKey(kRows[e.row].name, e.shown != 0);
        return file.error;
    }
    char* key = nullptr;
    char* value = nullptr;
    while (file.ReadKeyLine(key, value) == 1) {
        // Keeps reading without a list, so the section's lines are still used up.
        if (!entries) continue;
        // Must come before the button search, because "Pos" is not a button name. Any value other
        // than "Top" puts the bar on the left.
        if (list && CompareNoCase(key, "POS") == 0) {
            list->top = CompareNoCase(value, "Top") == 0 ? 1 : 0;
            continue;
        }
        // The first letters first: most of the list's names differ there.
        const char first = LowerChar(key[0]);
        for (ButtonEntry& e : *entries)
            if (e.row >= 0 && e.row < kCommandButtonRows && LowerChar(kRows[e.row].name[0]) == first &&
                CompareNoCase(kRows[e.row].name, key) == 0) {
                // The first entry with the name takes the value and ends the search. A key that
                // matches no entry is ignored.
                e.shown = IsOnText(value) ? 1 : 0;
                break;
            }
    }
    return file.error;
}

// All of these share one handler, which tells them apart by the current section's name. A name
// added here needs a matching prefix in ToolBarSectionKind, or its lines are read and dropped.
void RegisterDefaultToolBarSettings() {
    for (const char* name : {"Cir Default ToolBar", "Txt Default ToolBar", "LBR Default ToolBar", "G2D Default ToolBar",
                             "G3D Default ToolBar", "PFM Default ToolBar", "MCL Default ToolBar"})
        RegisterSettingsSection(name, SerializeToolBarSection);
}

// Gives one slot for each entry at the same index, hidden ones included, so slots and entries can
// be matched by position. A separator's own `shown` is not used; its visibility follows from the
// buttons around it.
std::vector<LocalToolSlot> LocalToolSlots(const std::vector<ButtonEntry>& entries, bool shapeEditor) {
    std::vector<LocalToolSlot> slots(entries.size());
    // Index of the last shown button, -1 when there is none. It is needed before the main loop,
    // since a separator must know whether a shown button still follows.
    int lastShown = -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].command != 0 && entries[i].shown) lastShown = static_cast<int>(i);
    // Counts hidden buttons too, but not separators, so a button keeps its image number when
    // others are hidden or shown.
    int image = 0;
    // Whether the nearest entry before, hidden buttons skipped, is a shown button.
    bool afterShownButton = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ButtonEntry& e = entries[i];
        LocalToolSlot& s = slots[i];
        s.command = e.command;
        if (e.command == 0) {
            // Prevents leading, trailing and doubled separators. With A shown, |, B hidden, |, C
            // shown, | the last shown button is at 4: the separator at 1 is visible, the one at 3
            // has no shown button since the last separator, and the one at 5 has none after it.
            // The bar reads A | C.
            s.visible = afterShownButton && lastShown > static_cast<int>(i);
            afterShownButton = false;
            continue;
        }
        const int id = e.command;
        // The ranges go by command number, so a new command inside one gets `check` without
        // further code. GLOW (18678) is the last of its range; BOTTOM (18685) and TOP (18686) lie
        // outside it.
        s.check = (id >= 17561 && id <= 17588) || (id >= 18400 && id <= 18409) || (id >= 18670 && id <= 18678);
        // GRAPHIC, GOTOFLAG and ADDMDL drop down on any bar, GRID only outside the shape editor.
        s.dropDown = id == 17586 || id == 17317 || id == 15329 || (id == 17420 && !shapeEditor);
        s.visible = e.shown != 0;
        s.image = image++;
        if (s.visible) afterShownButton = true;
    }
    return slots;
}

// Replaces the list with `count` entries, all shown. Both arrays must hold at least `count`
// values, though imageIds may be null. The old list is cleared before the check, so null ids or a
// count of 0 or less leaves the bar empty and returns 0.
int CToolBar2::SetButtonList(const int32_t* ids, const int32_t* imageIds, int count) {
    buttons.clear();
    if (!ids || count <= 0) return 0;
    buttons.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        ButtonEntry e;
        e.command = ids[i];
        e.shown = 1;
        // The row comes from the image id when there is one, so a command the table lacks can
        // borrow another command's row and group while `command` keeps its own id. Without a
        // match, row and group are both -1.
        e.row = FindCommandButtonRow(imageIds ? imageIds[i] : ids[i]);
        e.group = e.row >= 0 ? kRows[e.row].group : -1;
        buttons.push_back(e);
    }
    return 1;
}

// Takes entries as they are, hidden ones and separators included. An empty source still replaces
// the old list and returns 0.
int CToolBar2::CopyButtonList(const std::vector<ButtonEntry>& entries) {
    buttons = entries;
    return buttons.empty() ? 0 : 1;
}

// Separators carry command 0, so without the first test a bar with a separator would seem to have
// that command. Hidden buttons count as present.
bool CToolBar2::HasCommand(int32_t command) const {
    if (command == 0) return false;
    for (const ButtonEntry& e : buttons)
        if (e.command == command) return true;
    return false;
}
