// The model library window: a type box, six buttons (Add, Delete..., Pack,
// Copy..., Merge..., Go To...), the Name and Memo fields, the list of the
// shown type's model names and a grid of up to 110 parameter fields in one to
// four columns with its scroll bar. Fields are taken when they lose the focus.
#pragma once

#include <string>

#include "platform/menu.h"
#include "platform/ui/viewpanel.h"
#include "text/lbrdoc.h"

class CLBRView;

namespace lbrview {
constexpr int TypeBox = 12400;
constexpr int NameList = 12401;
constexpr int MemoEdit = 12402;
constexpr int NameEdit = 12403;
constexpr int ScrollBar = 12405;
constexpr int AddButton = 12406;
constexpr int DeleteButton = 12407;
constexpr int MergeButton = 12408;
constexpr int CopyButton = 12409;
constexpr int PackButton = 12410;
constexpr int GoToButton = 12411;
constexpr int GroupBox = 12412;
// The line saying which library list reaches the library (see LibraryListText).
constexpr int ListLine = 12413;
constexpr int FirstNameLabel = 1000;  // 1000 .. 1109
constexpr int FirstField = 2000;      // 2000 .. 2109
// Commands of the parameter fields' keys and of Tab.
constexpr int LineUp = 762;
constexpr int LineDown = 763;
constexpr int PageUp = 17640;
constexpr int PageDown = 17641;
constexpr int FocusPrevious = 768;
constexpr int FocusNext = 769;
constexpr int Translate = 18500;
}  // namespace lbrview

// The grid's measures for a client area: columns that fit beside the name
// list (4 down to 1), the rows that fit below the list top, and the slots
// shown. Pure, so that the reflow can be checked without a window.
struct LibraryGrid {
    int columns = 1;
    int visibleSlots = 0;
    int gridLeft = 0;     // x of the first column
    int columnWidth = 0;  // 17.5 character widths
};
LibraryGrid ComputeLibraryGrid(int width, int height, int charWidth, int lineHeight, int paramCount);

// Where the six buttons stand (Add ... Go To): one row right of the type box,
// six character widths apart, while the view is wide enough; those that would
// run past its right edge wrap to the Name field's line, right of that field
// (`nameRight`), so that a narrowed window keeps every button in reach down
// to about forty character widths. Pure, like the grid.
struct LibraryButtonPlace {
    int left = 0;
    int top = 0;
};
constexpr int kLibraryButtonCount = 6;
int LibraryButtonWidth(int charWidth);
void PlaceLibraryButtons(int width, int charWidth, int nameY, int nameRight,
                         LibraryButtonPlace (&places)[kLibraryButtonCount]);

// What the library window says of the library list that holds the file: a
// compile of a schematic searches NOM.LIB and what it names, a circuit
// anything more only through its own .LIB statements, so an edit of a library
// NOM.LIB does not name reaches only circuits that name it.
std::string LibraryListText(const char* libraryPath);

class CLBRPanel final : public platform::ViewPanel {
public:
    explicit CLBRPanel(CLBRView& view) : view_(view) {}
    void OnControl(int id, platform::Notify what) override;
    void OnPrompt(int id) override;

protected:
    void OnEnter(int id) override;
    bool OnPanelKey(int id, int key, unsigned modifiers) override;

private:
    CLBRView& view_;
};

class CLBRView : public CIOView {
public:
    CLBRView();
    ~CLBRView() override;
    CLBRDoc* Document() const;

    void OnInitialUpdate() override;
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;

    // Shows the document afresh: the largest type, its list, the first model.
    void ShowLibrary();
    // Places the controls for the client size.
    void LayoutControls(int width, int height);
    // Switches the type box and the list to the type (the first model shown).
    void SelectType(int type);
    // Selects the first list entry that matches (`pattern`: * and ?, else the
    // whole name, any case) and shows its model; false when none does.
    bool SelectModelByName(const std::string& name, bool pattern);
    // The pattern in the shown type, then in the other analog types but
    // LPNP; a hit in another type switches the window to it. True when found.
    bool FindModelInLibrary(const std::string& pattern);
    // The grid's first line (scroll position) and the parameter of a field.
    int ScrollPos() const { return scrollPos_; }
    int Columns() const { return grid_.columns; }
    int VisibleSlots() const { return grid_.visibleSlots; }
    // Moves the grid to a line (kept within its range) and refills it.
    void ScrollTo(int line);

    // The buttons, as their clicks run them.
    void OnAdd();
    void OnDelete();
    void OnPack();
    void OnMerge();
    void OnCopy();
    // Go To...: the parameter found (its field shown and focused), or -1.
    int OnGoTo();
    // Takes the field's text into the document (Name, Memo or a parameter).
    void CommitField(int id);
    // The key commands of the parameter fields.
    void MoveFocusLine(int fieldId, int lines);

    CLBRPanel panel{*this};
    int charWidth = 8;
    int lineHeight = 16;
    int fieldHeight = 24;

protected:
    void OnCreate() override;
    void OnSize(int width, int height) override;
    void OnDestroy() override;
    void OnSetFocus() override;

private:
    friend class CLBRPanel;
    void BuildControls();
    void FillNameList();
    void ShowModel();
    void FillRows();
    void UpdateScrollRange();
    void UpdateEnabling();
    void TranslateCommand();
    // The path, with " *" while there are unsaved edits; the list line anew
    // when the path changed.
    void RefreshTitle();
    int FocusedParamField() const;

    LibraryGrid grid_;
    int scrollPos_ = 0;
    bool built_ = false;
    std::string shownTitle_;
    std::string listedPath_;
    bool listShown_ = false;
    platform::AcceleratorTable keys_;
};

class CLBRFrame : public CIOFrame {
public:
    CLBRFrame() : CIOFrame(kDocLibrary) {}
};

// Opens a library window on the path (null: empty) and shows it; its view,
// or null after reporting.
CLBRView* OpenModelLibraryWindow(const char* path);
// The open library document of the path, else a new window loaded from it;
// null after reporting (a load error closes the new window).
CLBRDoc* FindOrOpenModelLibraryWindow(const char* path);

// Registers the library window kind and installs its opener (File > Open and
// File > New of LBR files); once at start-up.
void InstallModelLibraryWindows();
