// What the curve grid of the Analysis Limits dialog offers besides typing: the
// usual values of each column, wrapping a cell's text in a function, and the
// Expand dialog that edits one cell's text at full size.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/menu.h"
#include "shell/dialogs.h"
#include "shell/ui/exprfield.h"

class CCTDoc;
struct AnalysisKindSettings;

// ---- the expression menu ----------------------------------------------------------------------

// Command ids of the expression menu.
enum ExpressionMenuIds : int {
    kIdLimitsExpandCommand = 17109,
    kIdListDeviceGroupFirst = 205,  // 205-215 device groups, 216-217 further groups
    kIdListNodeVoltages = 218,
    kIdListDigitalStates = 219,
    kIdFunctionFirst = 3400,  // 3400-3499 functions
    kIdVariableFirst = 3500,  // variables, constants, symbolics, then operators and curves
};
// The device quantity groups, in menu order, with their submenu titles.
struct DeviceQuantityGroup {
    int group;
    const char* title;
};
extern const DeviceQuantityGroup kDeviceQuantityGroups[11];

// The curves of one user waveform file, as expression texts ready to insert:
// CurveX("<base name>","<label>") and CurveY(...), one of each per waveform.
struct WaveformCurveFile {
    std::string name;
    std::vector<std::string> curveX, curveY;
};
// The user waveform files that the expression menus offer under &Curve. Their
// owner sits above the analysis layer and installs this port; without it the
// menus offer no curves.
class WaveformCurvesPort {
public:
    virtual ~WaveformCurvesPort() = default;
    // Every waveform file along the data search path that holds waveforms.
    virtual std::vector<WaveformCurveFile> CurveFiles() = 0;
};
WaveformCurvesPort& WaveformCurves();
// Returns the port installed before; nullptr restores the empty one.
WaveformCurvesPort* InstallWaveformCurves(WaveformCurvesPort* port);
// The "&Curve" popup of the files: "CurveX" and "CurveY", each with a submenu
// per file, items from `*nextId` on; `texts` maps the ids to the inserted
// texts. Nothing when no file holds waveforms.
void AddCurveMenu(platform::Menu& parent, const std::vector<WaveformCurveFile>& files, int* nextId,
                  std::unordered_map<int, std::string>& texts);

// What an expression menu offers for one analysis kind of a circuit.
struct ExpressionMenuSource {
    int kind = 0;  // whose analysis variables and operators are offered
    std::vector<std::string> analogNodes, digitalNodes;
    // Entries of each device quantity group ("V(R1)"), by group number.
    std::unordered_map<int, std::vector<std::string>> deviceGroups;
    struct SymbolGroup {
        std::string title;
        std::vector<std::string> items;
    };
    std::vector<SymbolGroup> symbolics;
    std::vector<WaveformCurveFile> curveFiles;  // the waveform files' curves
};
// The nodes, device quantities and symbols of the circuit's compiled form.
// Device quantities are those of the analysis kind, none for kind -1 (no
// analysis open); an entry is "<quantity>(<part>)", the part name cut so
// that the entry is at most 97 characters.
ExpressionMenuSource CollectExpressionMenuSource(CCTDoc* document, int kind);

// Appends the entries of a device quantity group to `menu` as items from
// `*nextId` on (incremented), ten to a column: the 11th, 21st ... item
// starts a new column. Callers offer the list dialog instead of a popup of
// more than 20 entries.
void AppendQuantityItems(platform::Menu& menu, const std::vector<std::string>& entries, int* nextId);

// What choosing an item of the expression menu asks for.
struct ExpressionMenuChoice {
    enum Action { kNone, kExpand, kInsert, kOperator, kFunction, kList } action = kNone;
    std::string text;               // kInsert/kOperator: the item; kFunction: its name; kList: the caption
    int argumentCount = 0;          // kFunction
    std::vector<std::string> list;  // kList: the entries of the list dialog
    bool newestFirst = false;       // kList of nodes: the newest node first
};

// The right-button menu of expression fields: variables, constants,
// symbolics, functions, operators and curves. A group of more than 20
// entries becomes one "..." item that opens the list dialog; a device
// group stands ten to a column, the operators nine.
class ExpressionMenu {
public:
    void Build(const ExpressionMenuSource& source, bool withExpand);
    platform::Menu& Menu() { return menu_; }
    ExpressionMenuChoice Choice(int id) const;
    int FirstOperatorId() const { return firstOperator_; }
    int FirstCurveId() const { return firstCurve_; }
    int EndCurveId() const { return endCurve_; }

private:
    platform::Menu menu_;
    std::unordered_map<int, ExpressionMenuChoice> choices_;
    int firstOperator_ = 0, firstCurve_ = 0, endCurve_ = 0;
};

// Applies a choice to a text: an item replaces the selection [start, end) of
// `text` (the whole text when start is -1), an operator goes in with a blank
// on each side, a function wraps the whole text (SUM with `x`).
std::string ApplyExpressionChoice(const ExpressionMenuChoice& choice, const std::string& text, int start, int end,
                                  const std::string& x);

// The list dialog of a "..." item: OK gives the selected line.
constexpr unsigned kListChoiceTemplate = 218;
constexpr int kIdListChoice = 109;
class CListChoiceDlg : public CDialog2 {
public:
    // Node lists show the newest node first; quantity groups keep their order.
    CListChoiceDlg(const std::string& caption, std::vector<std::string> entries, bool newestFirst = false);
    bool OnInitDialog() override;
    void OnOK() override;
    const std::string& Chosen() const { return chosen_; }

private:
    std::vector<std::string> entries_;
    bool newestFirst_;
    std::string chosen_;
};

// Where the limits dialog's menus are shown; tests and batch runs answer
// them. The default shows the menu at the point and returns the chosen id (0
// none).
class LimitsMenuTracker {
public:
    virtual ~LimitsMenuTracker() = default;
    virtual int Track(platform::Menu& menu, platform::Point screen) = 0;
};
LimitsMenuTracker& LimitsMenus();
// Installs the tracker (null: the default); returns the previous one.
LimitsMenuTracker* InstallLimitsMenuTracker(LimitsMenuTracker* tracker);

// The colour menu of the curve grid: the 64 palette colours as swatches,
// ids 19800 up, eight to a column.
void BuildColorMenu(platform::Menu& menu);

// The entries of a column's menu (0 P, 1 X Expression, 3 X Range, 4 Y Range):
// its fixed entries, then each distinct text of the kind's rows (not empty,
// not equal without case to an earlier one or to a fixed entry). Column 2
// (Y Expression) has no column menu.
std::vector<std::string> ColumnMenuEntries(const AnalysisKindSettings& settings, int kind, int column);
// A column menu choice for every row (a header column selected): "None" in
// the P column empties it; range columns take the text as the range.
// False when out of memory.
bool ApplyColumnChoice(AnalysisKindSettings& settings, int column, const std::string& choice);
// The cell text wrapped in a function of `argumentCount` arguments: SUM takes
// the row's X expression as its second argument, CS and COH take f, CC takes
// t, others get "?" for each further argument; an empty text becomes "?".
std::string WrapInFunction(const std::string& name, const std::string& text, const std::string& x, int argumentCount);

// The Expand dialog: a large edit for one cell's text. OK gives the text with
// its line breaks turned into blanks.
constexpr unsigned kExpandTemplate = 3103;
constexpr int kIdExpandText = 115;
// The text field shows the column's prompt; for the Y Expression column it
// is an expression field whose brackets are coloured.
class CExpandDlg : public CDialog2 {
public:
    explicit CExpandDlg(const std::string& text, int promptId = 0, bool yExpression = false);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnPrompt(int id) override;
    const std::string& Text() const { return text_; }
    bool BracketsColoured() const { return yExpression_; }

private:
    std::string text_;
    int promptId_;
    bool yExpression_;
    CExprRichEdit expression_;
};
// Each line break (CR, LF or a CR LF pair) becomes one blank.
std::string JoinExpandedLines(const std::string& text);
