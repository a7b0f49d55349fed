/*
 * Shows a library document in a window and turns what the user does there into edits. The panel
 * passes clicks, selections, keys and focus losses to the view, the view calls the document, and
 * the controls are then refilled from what the document holds. A fixed set of fields serves
 * parameter lists of different lengths: field j shows the parameter numbered scrollPos_ times the
 * grid's columns plus j. That mapping makes order matter, because a field's text must be committed
 * before the scroll position changes. InstallModelLibraryWindows hooks the window into the
 * program.
 */
#include "text/lbrview.h"

#include <algorithm>
#include <cstring>

#include "compiler/support.h"
#include "core/chars.h"
#include "core/desktop.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/runenv.h"
#include "document/ctdoc.h"
#include "document/ui/docopen.h"
#include "models/libindex.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"
#include "platform/keys.h"
#include "shell/report.h"
#include "shell/ui/app.h"
#include "shell/ui/filetypes.h"
#include "text/lbrdialogs.h"
#include "text/spicetolibrary.h"

namespace {

using platform::ControlKind;
namespace lvs = platform::style;

// What the status bar says while the pointer is over a control.
struct lv_Prompt {
    int id;
    const char* text;
};
const lv_Prompt kPrompts[] = {
    {lbrview::TypeBox, "Controls which model type to display."},
    {lbrview::NameList, "Displays all model names of the selected type from the current library."},
    {lbrview::MemoEdit, "Tells you something about the displayed part."},
    {lbrview::NameEdit, "Shows the model name of the displayed part."},
    {lbrview::AddButton, "Adds a new model name to the current file."},
    {lbrview::DeleteButton, "Deletes the displayed model name from the current file."},
    {lbrview::MergeButton, "Merges a library file from disk with the current library file."},
    {lbrview::CopyButton, "Copies a model name from the current library to another(or the same) library."},
    {lbrview::PackButton, "Places parts in alphanumeric order and removes duplicates."},
    {lbrview::GoToButton, "Finds a specified parameter name."},
};

const MessageRow kCommandPrompts[] = {
    {viewcmd::EditFind, "Searches for the specified object.\nFind (Ctrl+F)"},
    {lbrview::Translate,
     "Translates an LBR binary model library to an LIB text file model library containing model "
     "statements.\nConvert to SPICE Library"},
};

// Used both when the columns are fitted and when the scroll bar is placed; the two must agree, or
// the bar would overlap the grid or leave the window.
constexpr int kScrollBarWidth = 16;
// The labels in front of Name, Memo and the list, addressed only to be placed.
constexpr int NameLabel = 12420;
constexpr int MemoLabel = 12421;
constexpr int ListLabel = 12422;

// The library path the last Copy used, while the program runs.
std::string& lv_CopyPath() {
    // Returned by reference, so OnCopy both reads the last path and stores the new one through
    // this function.
    static std::string path;
    return path;
}

std::string lv_ListText(const LibraryModel* model) { return model->Name[0] ? model->Name : "New"; }

// Lets the general document code open and create library windows without knowing their classes.
// OpenFile answers kResultShown on failure because the functions beneath it have already reported
// the reason; NewWindow reports nothing itself and returns kResultNoMemory for its caller to
// handle.
class LibraryKindPort final : public DocumentKindPort {
public:
    CDoc* OpenFile(const char* path, int* result) override {
        CLBRDoc* doc = FindOrOpenModelLibraryWindow(path);
        if (!doc && result) *result = kResultShown;
        return doc;
    }
    CDoc* NewWindow(const char* title, int* result) override {
        CDoc* doc = CreateDocumentOfKind(kDocLibrary, title);
        if (!doc) {
            if (result) *result = kResultNoMemory;
            return nullptr;
        }
        // A new document has no file to load, so the view is filled here; ShowLibrary also settles
        // the shown type and the enabling of the buttons.
        if (auto* view = dynamic_cast<CLBRView*>(doc->MainView())) view->ShowLibrary();
        return doc;
    }
};
LibraryKindPort lv_port;

// A message about a model the compile brought in from a binary library shows
// the library's window on that model, unless the message already has a place
// (an earlier error of this compile) or the compile is a run's worker, which
// must not touch the program's windows.
class LibraryModelSources final : public ModelSourceViewer {
public:
    void ShowLibraryModel(CCTDoc* document, const char* library, int type, const char* name) override {
        if (core::CurrentEnvironment().sources) return;
        if (document) {
            const SourceLocation* place = CompileErrorLocation(document);
            if (place && place->kind != kLocationNone) return;
        }
        CLBRDoc* doc = FindOrOpenModelLibraryWindow(library);
        auto* view = doc ? dynamic_cast<CLBRView*>(doc->MainView()) : nullptr;
        if (!view) return;
        // A MOSFET statement names the keyword's type; the library files the
        // model under the type its LEVEL selects.
        int shown = type;
        for (LibraryModel* m = doc->library.First(); m; m = ModelLibrary::Next(m)) {
            // Either the model's own type or the base type of its MOS level may equal the
            // requested one. The first match in library order decides, and its own type is the one
            // shown.
            if ((m->ModelType == type || BaseMosType(m->ModelType) == type) && CompareNoCase(m->Name, name) == 0) {
                shown = m->ModelType;
                break;
            }
        }
        if (shown < 0 || !GetModelTypeInfo(shown)) return;
        // The type has to be set first, since SelectModelByName looks only among models of the
        // document's current type.
        view->SelectType(shown);
        view->SelectModelByName(name, false);
    }
};
// This object and lv_port are handed over by address at installation, so they have to live as long
// as the program uses them.
LibraryModelSources lv_sources;

}  // namespace

std::string LibraryListText(const char* libraryPath) {
    const char* const kNone =
        "Library list: none. NOM.LIB does not name this library: only a circuit with a .LIB statement naming it "
        "finds its models.";
    if (!libraryPath || !*libraryPath) return kNone;
    const std::vector<std::string> chain = MasterLibraryChain(libraryPath);
    if (chain.empty()) return kNone;
    auto bare = [](const std::string& path) {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    };
    if (chain.size() == 1) return "Library list: this is NOM.LIB, the master library every schematic searches.";
    std::string text = "Library list: NOM.LIB";
    // The chain begins with NOM.LIB and ends with this library, so both ends are left out of the
    // loop. A chain of NOM.LIB, A.LIB and this file gives "NOM.LIB > A.LIB"; a chain of two gives
    // just "NOM.LIB".
    for (size_t k = 1; k + 1 < chain.size(); ++k) text += " > " + bare(chain[k]);
    return text + ". Every schematic finds its models.";
}

// Five and a half characters, rounded down: 44 pixels for a character width of 8, 38 for 7.
int LibraryButtonWidth(int charWidth) { return 5 * charWidth + charWidth / 2; }

void PlaceLibraryButtons(int width, int charWidth, int nameY, int nameRight,
                         LibraryButtonPlace (&places)[kLibraryButtonCount]) {
    const int buttonWidth = LibraryButtonWidth(charWidth);
    const int right = width - 6;
    int n = 0;
    // The first always stays on the top line: nothing to its right would help it.
    for (; n < kLibraryButtonCount; ++n) {
        // Buttons start every 6 characters and are 5.5 wide, which leaves half a character between
        // them. With a character width of 8 they start at 112, 160, 208, 256 and 304. In a window
        // 320 wide the limit is 314: the fourth ends at 300 and stays, the fifth would end at 348
        // and moves to the Name line with those after it.
        const int x = (6 * n + 14) * charWidth;
        if (n > 0 && x + buttonWidth > right) break;
        places[n] = {x, 4};
    }
    // The rest follow on the Name line, at the same spacing; below a useful
    // width they run on past the edge rather than over the other controls.
    for (int k = 0; n < kLibraryButtonCount; ++n, ++k) places[n] = {nameRight + charWidth + 6 * k * charWidth, nameY};
}

LibraryGrid ComputeLibraryGrid(int width, int height, int charWidth, int lineHeight, int paramCount) {
    LibraryGrid g;
    const int fieldHeight = lineHeight * 3 / 2;
    // LayoutControls works out the same top for the list and the grid; a change to one formula
    // must be made in the other, or the line count no longer fits the space.
    const int listTop = 5 * lineHeight + lineHeight / 2 + fieldHeight + 4;
    g.gridLeft = 6 + 9 * charWidth + 8;
    g.columnWidth = charWidth * 35 / 2;
    g.columns = 1;
    // The largest column count that fits wins, and one column is kept even when it does not fit.
    // With a character width of 8, gridLeft is 86 and a column 140: at width 640, four columns
    // need 666 and three need 526, so three are used.
    for (int n = 4; n >= 1; --n) {
        if (g.gridLeft + n * g.columnWidth + kScrollBarWidth + 4 <= width) {
            g.columns = n;
            break;
        }
    }
    const int lines = std::max(0, (height + 1 - listTop) / (fieldHeight + 4));
    const int fit = std::min(lines * g.columns, paramCount);
    // The slots are rounded up to whole lines: 25 parameters in three columns, with room for all,
    // give 27. The result can therefore exceed the parameter count, and FillRows hides the
    // surplus.
    g.visibleSlots = std::min(lbr::kSlotCount, g.columns * ((fit + g.columns - 1) / g.columns));
    return g;
}

// ---- the panel -----------------------------------------------------------------------------------

void CLBRPanel::OnControl(int id, platform::Notify what) {
    CLBRDoc* doc = view_.Document();
    if (!doc) return;
    using platform::Notify;
    if (what == Notify::Clicked) {
        switch (id) {
        case lbrview::AddButton: view_.OnAdd(); return;
        case lbrview::DeleteButton: view_.OnDelete(); return;
        case lbrview::PackButton: view_.OnPack(); return;
        case lbrview::CopyButton: view_.OnCopy(); return;
        case lbrview::MergeButton: view_.OnMerge(); return;
        case lbrview::GoToButton: view_.OnGoTo(); return;
        default: break;
        }
    }
    if (what == Notify::SelChanged) {
        if (id == lbrview::TypeBox) {
            const int sel = GetSel(lbrview::TypeBox);
            if (sel >= 0) {
                // The box leaves out some types, so an item's position is not its type number; the
                // number is read from the item data that BuildControls stored.
                doc->SetCurrentType(static_cast<int>(GetItemData(lbrview::TypeBox, sel)));
                view_.FillNameList();
                view_.UpdateScrollRange();
            }
        } else if (id == lbrview::NameList) {
            const int sel = GetSel(lbrview::NameList);
            if (sel >= 0) {
                // The list holds the models of the current type in library order, so its position
                // can be used directly as CurrentModel.
                doc->CurrentModel = sel;
                view_.ShowModel();
            }
        } else if (id == lbrview::ScrollBar) {
            view_.ScrollTo(GetPos(lbrview::ScrollBar));
        }
        return;
    }
    // Leaving a control stores its text. CommitField ignores ids that are not fields, so no test
    // is needed here.
    if (what == Notify::FocusOut) view_.CommitField(id);
}

void CLBRPanel::OnPrompt(int id) {
    std::string text;
    for (const lv_Prompt& p : kPrompts)
        if (p.id == id) text = p.text;
    CLBRDoc* doc = view_.Document();
    if (doc && id >= lbrview::FirstField && id < lbrview::FirstField + lbr::kSlotCount) {
        // The field's place on the screen is turned into a parameter index. With three columns and
        // scroll position 2, the field with offset 4 stands for parameter 10.
        const int index = view_.scrollPos_ * view_.grid_.columns + (id - lbrview::FirstField);
        if (const ModelParamInfo* info = GetModelParamInfo(doc->CurrentType, index)) {
            char name[16];
            std::snprintf(name, sizeof name, "%-12s", info->Name);
            const char* help = GetMessageText(ModelParamHelpId(doc->CurrentType, index));
            text = std::string(name) + ":" + (help ? help : "");
        }
    }
    // A control without a prompt sets an empty text, so the line does not keep speaking of the
    // previous control.
    StatusBar().SetStatusText(text.c_str());
}

void CLBRPanel::OnEnter(int id) { view_.CommitField(id); }

bool CLBRPanel::OnPanelKey(int id, int key, unsigned modifiers) {
    namespace k = platform::key;
    // The find keys are tested before the field check, so they work from the other controls too.
    // The arrow and page keys below are taken for parameter fields only, leaving the list and the
    // type box their own use of them.
    if (modifiers == platform::ModCtrl && key == k::Letter('f')) return view_.OnCommand(viewcmd::EditFind);
    if (modifiers == 0 && key == k::Function(3)) return view_.OnCommand(viewcmd::EditFindAgainKey);
    if (id < lbrview::FirstField || id >= lbrview::FirstField + lbr::kSlotCount || modifiers != 0) return false;
    switch (key) {
    case k::Up: view_.MoveFocusLine(id, -1); return true;
    case k::Down: view_.MoveFocusLine(id, 1); return true;
    case k::PageUp: view_.OnCommand(lbrview::PageUp); return true;
    case k::PageDown: view_.OnCommand(lbrview::PageDown); return true;
    default: return false;
    }
}

// ---- the view ------------------------------------------------------------------------------------

CLBRView::CLBRView() : CIOView(kDocLibrary) {}

CLBRView::~CLBRView() { panel.DestroyPanel(); }

// Null while no library document is attached, which is why the methods below test the result
// before using it.
CLBRDoc* CLBRView::Document() const { return dynamic_cast<CLBRDoc*>(GetDocument()); }

void CLBRView::OnCreate() {
    CIOView::OnCreate();
    // The document keys (Save, Print ...) stay; Find and F3 are the window's own.
    if (const platform::AcceleratorTable* document = GetAcceleratorTable(514)) keys_ = *document;
    // keys_ holds a copy of table 514, so adding keys here does not change the table for other
    // windows.
    keys_.Add(platform::key::Letter('f'), platform::ModCtrl, viewcmd::EditFind);
    keys_.Add(platform::key::Function(3), 0, viewcmd::EditFindAgainKey);
    // The table is passed by address; keys_ is a member so that it outlives this call.
    SetAccelerators(&keys_);
    BuildControls();
}

void CLBRView::OnDestroy() {
    panel.DestroyPanel();
    // With built_ cleared, later refreshes skip the panel instead of addressing controls that are
    // gone.
    built_ = false;
    CIOView::OnDestroy();
}

void CLBRView::OnSetFocus() {
    // A control that already has the focus keeps it; the type box gets it only when none has.
    if (built_ && !panel.FocusedId()) panel.FocusControl(lbrview::TypeBox);
}

void CLBRView::BuildControls() {
    if (built_) return;
    // On failure built_ stays false. The layout then still computes grid_ but touches no control.
    if (!panel.Create(*this, ClientRect())) return;
    built_ = true;
    const platform::Size base = panel.BaseUnits();
    // The lower limits keep the later divisions and column widths away from zero when the measured
    // font sizes are missing.
    lineHeight = std::max(8, base.cy);
    charWidth = std::max(4, panel.MeasureText(0, "W").cx > 0 ? panel.MeasureText(0, "W").cx : base.cx);
    fieldHeight = lineHeight * 3 / 2;
    // A placeholder rectangle: the real positions come from LayoutControls at the end of this
    // method.
    const platform::Rect none{0, 0, 1, 1};
    // The order of creation is the order Tab follows.
    panel.AddPanelControl({ControlKind::ComboBox, lbrview::TypeBox, "", 0, 0, 0, 0, 0}, none);
    const char* buttons[6] = {"Add", "Delete...", "Pack", "Copy...", "Merge...", "Go To..."};
    const int buttonIds[6] = {lbrview::AddButton,  lbrview::DeleteButton, lbrview::PackButton,
                              lbrview::CopyButton, lbrview::MergeButton,  lbrview::GoToButton};
    for (int n = 0; n < 6; ++n)
        panel.AddPanelControl({ControlKind::Button, buttonIds[n], buttons[n], 0, 0, 0, 0, 0}, none);
    panel.AddPanelControl({ControlKind::Static, NameLabel, "Name", 0, 0, 0, 0, lvs::NoPrefix}, none);
    panel.AddPanelControl({ControlKind::Edit, lbrview::NameEdit, "", 0, 0, 0, 0, 0}, none);
    panel.AddPanelControl({ControlKind::Static, MemoLabel, "Memo", 0, 0, 0, 0, lvs::NoPrefix}, none);
    panel.AddPanelControl({ControlKind::Edit, lbrview::MemoEdit, "", 0, 0, 0, 0, 0}, none);
    panel.AddPanelControl({ControlKind::Static, lbrview::ListLine, "", 0, 0, 0, 0, lvs::NoPrefix}, none);
    panel.AddPanelControl({ControlKind::Static, ListLabel, "Name List", 0, 0, 0, 0, lvs::NoPrefix}, none);
    panel.AddPanelControl({ControlKind::ListBox, lbrview::NameList, "", 0, 0, 0, 0, 0}, none);
    panel.AddPanelControl({ControlKind::GroupBox, lbrview::GroupBox, "Parameters", 0, 0, 0, 0, 0}, none);
    // All fields are made once. Scrolling or changing the type only relabels, fills, shows and
    // hides them, so kSlotCount is the upper limit of what can be visible together.
    for (int i = 0; i < lbr::kSlotCount; ++i) {
        panel.AddPanelControl(
            {ControlKind::Static, lbrview::FirstNameLabel + i, "", 0, 0, 0, 0, lvs::Right | lvs::NoPrefix}, none);
        panel.AddPanelControl({ControlKind::Edit, lbrview::FirstField + i, "", 0, 0, 0, 0, 0}, none);
        panel.SetLimitText(lbrview::FirstField + i, 30);
    }
    panel.AddPanelControl({ControlKind::ScrollBar, lbrview::ScrollBar, "", 0, 0, 0, 0, lvs::Vertical}, none);
    panel.SetLimitText(lbrview::NameEdit, lbr::kNameChars);
    panel.SetLimitText(lbrview::MemoEdit, lbr::kMemoChars + 1);
    for (int type = 0; type < kModelTypeCount; ++type) {
        if (!IsLibraryTypeBoxType(type)) continue;
        char name[64] = {};
        ModelTypeDisplayName(name, type, sizeof name);
        const int item = panel.Add(lbrview::TypeBox, name);
        // The type number travels with the item; the selection handler and SelectType both depend
        // on it.
        panel.SetItemData(lbrview::TypeBox, item, type);
    }
    const platform::Rect client = ClientRect();
    LayoutControls(client.Width(), client.Height());
}

void CLBRView::OnInitialUpdate() {
    CIOView::OnInitialUpdate();
    ShowLibrary();
}

void CLBRView::OnSize(int width, int height) {
    CIOView::OnSize(width, height);
    // A size of zero in either direction is ignored, so the last usable layout stays in place.
    if (width > 0 && height > 0) LayoutControls(width, height);
}

void CLBRView::RefreshTitle() {
    CLBRDoc* doc = Document();
    if (!doc) return;
    // The path the list line speaks of: none until the window has a file.
    const std::string listed = doc->untitled ? std::string() : std::string(doc->PathName());
    // listShown_ tells "not yet shown" from "shown for no path". Without it, an untitled library's
    // empty path would equal the initial listedPath_ and the line would stay blank.
    if (built_ && (!listShown_ || listedPath_ != listed)) {
        listedPath_ = listed;
        listShown_ = true;
        panel.SetText(lbrview::ListLine, LibraryListText(listedPath_.c_str()).c_str());
    }
    // The window says when it holds edits that are not yet in the file.
    const std::string title = std::string(doc->PathName()) + (doc->IsModified() ? " *" : "");
    // This runs after each commit, so the frame is touched only when the text has really changed.
    if (title != shownTitle_) {
        shownTitle_ = title;
        ShowFrameTitle(title.c_str());
    }
}

void CLBRView::ShowLibrary() {
    CLBRDoc* doc = Document();
    if (!doc) return;
    // The type comes first because the layout depends on its parameter and model counts.
    // FillNameList then returns to the first model and top line, and the scroll range follows that
    // position.
    doc->SetCurrentType(doc->LargestType());
    doc->SlotCount = lbr::kSlotCount;
    const platform::Rect client = ClientRect();
    LayoutControls(client.Width(), client.Height());
    FillNameList();
    UpdateScrollRange();
    if (built_) {
        const int item = [&] {
            for (int i = 0; i < panel.Count(lbrview::TypeBox); ++i)
                if (panel.GetItemData(lbrview::TypeBox, i) == doc->CurrentType) return i;
            return -1;
        }();
        // LargestType can choose a type that the box does not list; `item` is then -1, while the
        // models are shown all the same.
        panel.SetSel(lbrview::TypeBox, item);
        panel.FocusControl(lbrview::TypeBox);
    }
}

void CLBRView::SelectType(int type) {
    CLBRDoc* doc = Document();
    if (!doc) return;
    // Like ShowLibrary, but for a given type and without moving the focus. The selection lands on
    // the first model, so a caller wanting another one has to select it afterwards.
    doc->SetCurrentType(type);
    if (built_) {
        int item = -1;
        for (int i = 0; i < panel.Count(lbrview::TypeBox); ++i)
            if (panel.GetItemData(lbrview::TypeBox, i) == type) item = i;
        panel.SetSel(lbrview::TypeBox, item);
    }
    const platform::Rect client = ClientRect();
    LayoutControls(client.Width(), client.Height());
    FillNameList();
    UpdateScrollRange();
}

void CLBRView::LayoutControls(int width, int height) {
    CLBRDoc* doc = Document();
    const int params = doc ? doc->ShownParamCount : 0;
    // Computed even before the panel exists, since scrolling and row arithmetic read grid_.
    grid_ = ComputeLibraryGrid(width, height, charWidth, lineHeight, params);
    const int listTop = 5 * lineHeight + lineHeight / 2 + fieldHeight + 4;
    if (doc) doc->ListTop = listTop;
    if (!built_) return;
    panel.MovePanel({0, 0, std::max(1, width), std::max(1, height)});
    const int cw = charWidth, fh = fieldHeight;
    panel.MoveControl(lbrview::TypeBox, {6, 4, 6 + 13 * cw, 4 + fh});
    const int buttonIds[6] = {lbrview::AddButton,  lbrview::DeleteButton, lbrview::PackButton,
                              lbrview::CopyButton, lbrview::MergeButton,  lbrview::GoToButton};
    const int nameY = lineHeight * 22 / 10;
    // The fields stand right of the longer of their two labels.
    const int captionWidth =
        built_ ? std::max(panel.MeasureText(NameLabel, "Name").cx, panel.MeasureText(MemoLabel, "Memo").cx) : 0;
    // Room for the wider label plus margins, but not less than three characters plus 6.
    const int fieldX = std::max(3 * cw + 6, 6 + captionWidth + 4);
    LibraryButtonPlace places[kLibraryButtonCount];
    PlaceLibraryButtons(width, cw, nameY, fieldX + 15 * cw, places);
    for (int n = 0; n < kLibraryButtonCount; ++n)
        panel.MoveControl(buttonIds[n],
                          {places[n].left, places[n].top, places[n].left + LibraryButtonWidth(cw), places[n].top + fh});
    panel.MoveControl(NameLabel, {6, nameY + 3, fieldX - 2, nameY + 3 + lineHeight});
    panel.MoveControl(lbrview::NameEdit, {fieldX, nameY, fieldX + 15 * cw, nameY + fh});
    const int memoY = nameY + fh + 4;
    // The Memo field is up to 41 characters wide, shrinks with the window and stops at 4
    // characters. With a character width of 8, fieldX 46 and window width 320, it ends at 314
    // instead of 374.
    const int memoRight = std::min(fieldX + 41 * cw, std::max(fieldX + 4 * cw, width - 6));
    panel.MoveControl(MemoLabel, {6, memoY + 3, fieldX - 2, memoY + 3 + lineHeight});
    panel.MoveControl(lbrview::MemoEdit, {fieldX, memoY, memoRight, memoY + fh});
    // Which list reaches the library: right of the Memo field, on two lines.
    panel.MoveControl(lbrview::ListLine,
                      {memoRight + cw, memoY - lineHeight / 2, std::max(memoRight + cw + 1, width - 6),
                       memoY - lineHeight / 2 + 2 * lineHeight + 2});
    // The name list: as many lines as the type has models, down to the bottom.
    const int models = doc ? doc->CountOfCurrentType() : 0;
    const int itemHeight = lineHeight + 2;
    // The list has one spare line below its models, is limited by the window and keeps at least
    // one line. With a top of 116, lines of 18 and five models it ends at 224.
    const int listBottom = std::max(listTop + itemHeight, std::min(listTop + (models + 1) * itemHeight, height - 6));
    panel.MoveControl(ListLabel, {6, listTop - lineHeight - 2, 6 + 9 * cw + 4, listTop - 2});
    panel.MoveControl(lbrview::NameList, {6, listTop, 6 + 9 * cw + 4, listBottom});
    const int gridTop = listTop;
    const int gridRight = grid_.gridLeft + grid_.columns * grid_.columnWidth;
    panel.MoveControl(lbrview::GroupBox, {grid_.gridLeft - 4, gridTop - lineHeight, gridRight + kScrollBarWidth + 6,
                                          std::max(gridTop, height - 2)});
    // Hidden fields are placed too, because a scroll or a type change may show them without a new
    // layout. Numbers run across the line first, then down.
    for (int i = 0; i < lbr::kSlotCount; ++i) {
        const int col = i % grid_.columns, line = i / grid_.columns;
        const int x = grid_.gridLeft + col * grid_.columnWidth;
        const int y = gridTop + 4 + line * (fh + 4);
        const int labelWidth = std::max(8, cw * 17 / 2 - 8);
        panel.MoveControl(lbrview::FirstNameLabel + i, {x, y + 3, x + labelWidth, y + 3 + lineHeight});
        panel.MoveControl(lbrview::FirstField + i, {x + labelWidth + 4, y, x + labelWidth + 4 + 7 * cw, y + fh});
    }
    panel.MoveControl(lbrview::ScrollBar,
                      {gridRight + 2, gridTop + 4, gridRight + 2 + kScrollBarWidth, std::max(gridTop + 5, height - 6)});
    UpdateScrollRange();
    // A new column count changes which parameter each field stands for, so the rows must be
    // refilled after a layout.
    FillRows();
}

void CLBRView::FillNameList() {
    CLBRDoc* doc = Document();
    if (!doc) return;
    // Selection and scroll position go back to the start. A caller that wants to keep another
    // model must set CurrentModel after this call and then call ShowModel, as OnDelete does.
    scrollPos_ = 0;
    doc->CurrentModel = 0;
    if (built_) {
        panel.Reset(lbrview::NameList);
        for (LibraryModel* m = doc->library.First(); m; m = ModelLibrary::Next(m))
            if (m->ModelType == doc->CurrentType) panel.Add(lbrview::NameList, lv_ListText(m));
        if (panel.Count(lbrview::NameList) > 0) panel.SetSel(lbrview::NameList, 0);
    }
    ShowModel();
}

void CLBRView::ShowModel() {
    CLBRDoc* doc = Document();
    if (!doc) return;
    const LibraryModel* model = doc->SelectedModel();
    if (built_) {
        panel.SetText(lbrview::NameEdit, model ? model->Name : "");
        panel.SetText(lbrview::MemoEdit, model ? model->Memo : "");
        if (model && panel.GetSel(lbrview::NameList) != doc->CurrentModel)
            panel.SetSel(lbrview::NameList, doc->CurrentModel);
    }
    FillRows();
    UpdateEnabling();
}

void CLBRView::FillRows() {
    CLBRDoc* doc = Document();
    if (!doc || !built_) return;
    const LibraryModel* model = doc->SelectedModel();
    const int first = scrollPos_ * grid_.columns;
    // The last page may be short: with 25 parameters, three columns and scroll position 2, `first`
    // is 6 and 19 fields are shown out of 27 slots.
    const int shown = std::min(grid_.visibleSlots, doc->ShownParamCount - first);
    for (int j = 0; j < lbr::kSlotCount; ++j) {
        const bool visible = model && j < shown;
        panel.ShowControl(lbrview::FirstNameLabel + j, visible);
        panel.ShowControl(lbrview::FirstField + j, visible);
        if (!visible) continue;
        const int index = first + j;
        char name[40] = {};
        ModelParamName(name, sizeof name, doc->CurrentType, index);
        panel.SetText(lbrview::FirstNameLabel + j, name);
        if (doc->IsTextMode())
            panel.SetText(lbrview::FirstField + j, (*doc->ParamTexts)[static_cast<size_t>(index)]);
        else
            panel.SetText(lbrview::FirstField + j,
                          FormatLibraryParamText(doc->CurrentType, index, &model->Values[index]));
    }
}

void CLBRView::UpdateScrollRange() {
    CLBRDoc* doc = Document();
    if (!doc || !built_) return;
    const int cols = grid_.columns;
    // Rounded up to whole lines: 25 parameters in three columns make 9 lines, so the range is 0 to
    // 8.
    const int lines = (doc->ShownParamCount + cols - 1) / cols;
    panel.SetRange(lbrview::ScrollBar, 0, std::max(0, lines - 1));
    panel.SetPageSize(lbrview::ScrollBar, std::max(1, (grid_.visibleSlots + cols - 1) / cols));
    panel.SetPos(lbrview::ScrollBar, scrollPos_);
    panel.ShowControl(lbrview::ScrollBar, doc->SelectedModel() && grid_.visibleSlots < doc->ShownParamCount);
}

void CLBRView::UpdateEnabling() {
    CLBRDoc* doc = Document();
    if (!doc || !built_) return;
    const bool has = doc->SelectedModel() != nullptr;
    for (int id : {lbrview::NameList, lbrview::NameEdit, lbrview::MemoEdit, lbrview::GroupBox})
        panel.ShowControl(id, has);
    for (int id : {lbrview::DeleteButton, lbrview::CopyButton, lbrview::GoToButton}) panel.EnableControl(id, has);
    panel.EnableControl(lbrview::PackButton, doc->library.First() != nullptr);
    // In text mode the document stands for exactly one model, so none may be added.
    panel.EnableControl(lbrview::AddButton, !doc->IsTextMode());
    UpdateScrollRange();
    RefreshTitle();
}

void CLBRView::ScrollTo(int line) {
    CLBRDoc* doc = Document();
    if (!doc) return;
    const int cols = std::max(1, grid_.columns);
    // The last position is the first one from which the end of the list is visible. With 40
    // parameters, three columns and 27 visible slots it is 15 / 3 = 5: slots from 15 up to 41
    // cover parameter 39, while position 4 would stop at 38.
    const int last = std::max(0, (doc->ShownParamCount + cols - grid_.visibleSlots - 1) / cols);
    line = std::clamp(line, 0, last);
    const int focused = FocusedParamField();
    // The commit has to come before scrollPos_ changes: CommitField derives the parameter from it,
    // and afterwards the text would be stored in a different parameter.
    if (focused) CommitField(focused);
    scrollPos_ = line;
    if (built_) panel.SetPos(lbrview::ScrollBar, scrollPos_);
    FillRows();
    if (focused && built_) {
        int slot = focused - lbrview::FirstField;
        // A slot past the last parameter gives the focus to the one a line up.
        while (slot >= 0 && scrollPos_ * cols + slot >= doc->ShownParamCount) slot -= cols;
        if (slot >= 0) {
            panel.FocusControl(lbrview::FirstField + slot);
            panel.SelectText(lbrview::FirstField + slot, 0, -1);
        }
    }
}

int CLBRView::FocusedParamField() const {
    if (!built_) return 0;
    const int id = panel.FocusedId();
    return id >= lbrview::FirstField && id < lbrview::FirstField + lbr::kSlotCount ? id : 0;
}

void CLBRView::MoveFocusLine(int fieldId, int lines) {
    CLBRDoc* doc = Document();
    if (!doc) return;
    const int cols = std::max(1, grid_.columns);
    // Moving by whole lines keeps the column. With three columns, Up from slot 1 gives -2; the
    // grid scrolls one line and adding 3 returns to slot 1, which now shows the line above.
    int slot = fieldId - lbrview::FirstField + lines * cols;
    const int visibleLines = std::max(1, grid_.visibleSlots / cols);
    if (slot < 0) {
        if (scrollPos_ == 0) return;
        ScrollTo(scrollPos_ - 1);
        slot += cols;
    } else if (slot >= visibleLines * cols) {
        // The parameter below must exist in this very column, otherwise the focus stays. On a
        // shorter last line, some columns can go down and others cannot.
        if ((scrollPos_ + visibleLines) * cols + (slot % cols) >= doc->ShownParamCount) return;
        ScrollTo(scrollPos_ + 1);
        slot -= cols;
    }
    if (scrollPos_ * cols + slot >= doc->ShownParamCount) return;
    panel.FocusControl(lbrview::FirstField + slot);
    panel.SelectText(lbrview::FirstField + slot, 0, -1);
}

void CLBRView::CommitField(int id) {
    CLBRDoc* doc = Document();
    if (!doc || !built_) return;
    LibraryModel* model = doc->SelectedModel();
    if (!model) return;
    if (id == lbrview::NameEdit) {
        doc->SetModelName(model, panel.GetText(lbrview::NameEdit).c_str());
        // SetModelName may have cut or cleaned the text, so list and field are both rewritten from
        // the stored name.
        panel.SetItemText(lbrview::NameList, doc->CurrentModel, lv_ListText(model));
        panel.SetSel(lbrview::NameList, doc->CurrentModel);
        panel.SetText(lbrview::NameEdit, model->Name);
        RefreshTitle();
    } else if (id == lbrview::MemoEdit) {
        doc->SetModelMemo(model, panel.GetText(lbrview::MemoEdit).c_str());
        RefreshTitle();
    } else if (id >= lbrview::FirstField && id < lbrview::FirstField + lbr::kSlotCount) {
        // Two checks: the field's own number must be below the count, and so must the index after
        // scrolling, as the last line may be partly empty.
        if (id - lbrview::FirstField >= doc->ShownParamCount) return;
        const int index = scrollPos_ * grid_.columns + (id - lbrview::FirstField);
        if (index >= doc->ShownParamCount) return;
        doc->LastCommitChanged = doc->SetParamFromText(index, model, panel.GetText(id).c_str());
        RefreshTitle();
        // The field is rewritten from the document, which also puts the former value back after a
        // refused text.
        panel.SetText(id, doc->IsTextMode() ? (*doc->ParamTexts)[static_cast<size_t>(index)]
                                            : FormatLibraryParamText(doc->CurrentType, index, &model->Values[index]));
    }
}

bool CLBRView::SelectModelByName(const std::string& name, bool pattern) {
    CLBRDoc* doc = Document();
    if (!doc) return false;
    // `n` counts models of the current type only, to match the positions in the name list. Without
    // a match the selection stays as it was.
    int n = 0;
    for (LibraryModel* m = doc->library.First(); m; m = ModelLibrary::Next(m)) {
        if (m->ModelType != doc->CurrentType) continue;
        const bool hit =
            pattern ? WildcardMatch(name.c_str(), m->Name) == 0 : CompareNoCase(name.c_str(), m->Name) == 0;
        if (hit) {
            doc->CurrentModel = n;
            if (built_) panel.SetSel(lbrview::NameList, n);
            ShowModel();
            return true;
        }
        ++n;
    }
    return false;
}

bool CLBRView::FindModelInLibrary(const std::string& pattern) {
    CLBRDoc* doc = Document();
    if (!doc) return false;
    // The shown type is searched first, then the others in table order. The document is asked
    // before SelectType is called, so a search without result leaves the window on its type and
    // model.
    if (SelectModelByName(pattern, true)) return true;
    for (int type = 0; type < kModelTypeCount; ++type) {
        if (!IsLibraryModelType(type) || type == kModelLpnp || type == doc->CurrentType) continue;
        if (!FindLibraryModelByPattern(doc->library, pattern.c_str(), type)) continue;
        ActivateFrame();
        SelectType(type);
        return SelectModelByName(pattern, true);
    }
    return false;
}

// ---- the buttons -----------------------------------------------------------------------------------

void CLBRView::OnAdd() {
    CLBRDoc* doc = Document();
    if (!doc || doc->IsTextMode()) return;
    if (!doc->AddModel()) return;
    if (built_) {
        // AddModel puts the model last and selects it, so appending one entry keeps the list in
        // step with the library.
        panel.Add(lbrview::NameList, "New");
        panel.SetSel(lbrview::NameList, doc->CurrentModel);
    }
    const platform::Rect client = ClientRect();
    // The height of the name list follows the number of models, hence the new layout.
    LayoutControls(client.Width(), client.Height());
    ShowModel();
}

void CLBRView::OnDelete() {
    CLBRDoc* doc = Document();
    if (!doc) return;
    const LibraryModel* model = doc->SelectedModel();
    if (!model) return;
    const int answer = Reporter().Report(
        Message(lbr::kMsgDeletePart).Args(model->Name).Style(mbstyle::OkCancel | mbstyle::IconQuestion).Document(doc));
    if (answer != platform::dlgid::Ok) return;
    // Worked out beforehand because FillNameList sets CurrentModel to 0. Deleting number 3 leaves
    // number 2 selected once ShowModel has run.
    const int keep = doc->CurrentModel > 0 ? doc->CurrentModel - 1 : 0;
    doc->DeleteSelectedModel();
    FillNameList();
    doc->CurrentModel = keep;
    ShowModel();
}

void CLBRView::OnPack() {
    CLBRDoc* doc = Document();
    if (!doc) return;
    doc->Pack();
    FillNameList();
}

void CLBRView::OnMerge() {
    CLBRDoc* doc = Document();
    if (!doc) return;
    char path[kPathNameSize] = {};
    if (ShowOpenFileDialog(this, GetSearchPath(kPathLibrary), path, sizeof path, 10123, "Merge") != 1 || !path[0])
        return;
    // A load error has been reported by then and the document is unchanged; the list is simply
    // filled again.
    doc->MergeFile(path);
    FillNameList();
    UpdateScrollRange();
}

void CLBRView::OnCopy() {
    CLBRDoc* doc = Document();
    if (!doc) return;
    const LibraryModel* model = doc->SelectedModel();
    // The first copy offers this library's own path; later ones offer the path last confirmed, in
    // whichever library window it was.
    if (lv_CopyPath().empty()) lv_CopyPath() = doc->PathName();
    CTextFieldsDlg dialog(lbrdlg::CopyDialog, "Copy Model",
                          {{"Model Name", model ? model->Name : "", lbr::kNameChars}, {"Library", lv_CopyPath(), 259}},
                          this);
    if (dialog.DoModal() != platform::dlgid::Ok) return;
    lv_CopyPath() = dialog.fields[1].text;
    std::string copied;
    CLBRDoc* target = nullptr;
    const int type = doc->CurrentType;
    if (CopyLibraryModel(*doc, dialog.fields[0].text.c_str(), type, lv_CopyPath().c_str(), &copied, &target) != 0)
        return;
    // A copy into a closed file has no window to show. An open target, which may be this very
    // library, moves to the new model under the name it finally received.
    if (target) {
        if (auto* view = dynamic_cast<CLBRView*>(target->MainView())) {
            view->SelectType(type);
            view->SelectModelByName(copied, false);
        }
    }
}

int CLBRView::OnGoTo() {
    CLBRDoc* doc = Document();
    if (!doc || !doc->SelectedModel()) return -1;
    CTextFieldsDlg dialog(lbrdlg::GoToDialog, "Go To Parameter", {{"Parameter", "", 29}}, this);
    if (dialog.DoModal() != platform::dlgid::Ok) return -1;
    std::string answer = dialog.fields[0].text;
    // The comparison of name beginnings below is case-sensitive, so the answer is put into upper
    // case and freed of trailing blanks first.
    for (char& c : answer) c = UpperChar(c);
    while (!answer.empty() && answer.back() == ' ') answer.pop_back();
    int index = FindModelParamIndex(doc->CurrentType, answer.c_str());
    // An exact name wins. Failing that, the first parameter in table order whose name begins with
    // the answer is taken; an empty answer is kept out because it would match the first parameter.
    if (index < 0 && !answer.empty()) {
        for (int i = 0; i < doc->ShownParamCount; ++i) {
            const ModelParamInfo* info = GetModelParamInfo(doc->CurrentType, i);
            if (info && std::strncmp(info->Name, answer.c_str(), answer.size()) == 0) {
                index = i;
                break;
            }
        }
    }
    if (index < 0) {
        BeepIfEnabled();
        return -1;
    }
    const int cols = std::max(1, grid_.columns);
    const int line = index / cols;
    const int visibleLines = std::max(1, grid_.visibleSlots / cols);
    if (line < scrollPos_ || line >= scrollPos_ + visibleLines) ScrollTo(line);
    const int slot = index - scrollPos_ * cols;
    if (built_ && slot >= 0 && slot < lbr::kSlotCount) {
        panel.FocusControl(lbrview::FirstField + slot);
        panel.SelectText(lbrview::FirstField + slot, 0, -1);
    }
    return index;
}

void CLBRView::TranslateCommand() {
    CLBRDoc* doc = Document();
    if (!doc) return;
    // A field being edited is taken first.
    if (const int focused = built_ ? panel.FocusedId() : 0) CommitField(focused);
    char path[kPathNameSize] = {};
    CopyTextBounded(path, doc->PathName(), sizeof path);
    // The suggested name is the library's with its extension exchanged: "MOS.LBR" is cut to "MOS"
    // and becomes "MOS.LIB". The size given to strncat leaves room for the terminator.
    if (char* dot = FindExtension(path)) *dot = 0;
    std::strncat(path, ".LIB", sizeof path - std::strlen(path) - 1);
    if (ShowSaveFileDialog(this, nullptr, path, sizeof path, 10122, nullptr) != 1 || !path[0]) return;
    // The text is made from the models in memory, so edits not yet saved are included.
    TranslateLibraryToSpiceText(*doc, path);
}

bool CLBRView::OnCommand(int id) {
    switch (id) {
    case viewcmd::EditFind:
    case viewcmd::EditFindAgainKey: {
        CFindModelDlg dialog(*this);
        dialog.DoModal();
        return true;
    }
    case lbrview::Translate: TranslateCommand(); return true;
    case lbrview::PageUp:
        // A page is the number of visible lines, at least one; ScrollTo limits the result at both
        // ends.
        ScrollTo(scrollPos_ - std::max(1, grid_.visibleSlots / std::max(1, grid_.columns)));
        return true;
    case lbrview::PageDown:
        ScrollTo(scrollPos_ + std::max(1, grid_.visibleSlots / std::max(1, grid_.columns)));
        return true;
    case lbrview::LineUp:
    case lbrview::LineDown:
        if (const int field = FocusedParamField()) MoveFocusLine(field, id == lbrview::LineUp ? -1 : 1);
        return true;
    case lbrview::FocusNext:
    case lbrview::FocusPrevious:
        if (built_) panel.FocusNextControl(id == lbrview::FocusPrevious);
        return true;
    case iocmd::FileSave:
    case iocmd::FileSaveAs: {
        // A field being edited belongs in what is written.
        if (const int focused = built_ ? panel.FocusedId() : 0) CommitField(focused);
        const bool done = CIOView::OnCommand(id);
        // Forgetting the shown title makes RefreshTitle write it again even if the text is the
        // same. Saving can change both the path and the modified mark.
        shownTitle_.clear();
        RefreshTitle();
        return done;
    }
    default: break;
    }
    return CIOView::OnCommand(id);
}

bool CLBRView::OnUpdateCommand(platform::CommandState& state) {
    switch (state.Id()) {
    case viewcmd::EditFind:
    case viewcmd::EditFindAgainKey:
    case lbrview::Translate: state.Enable(true); return true;
    default: return CIOView::OnUpdateCommand(state);
    }
}

// ---- opening -------------------------------------------------------------------------------------------

CLBRView* OpenModelLibraryWindow(const char* path) {
    CDoc* doc = CreateDocumentOfKind(kDocLibrary, path && path[0] ? path : "");
    auto* lbrDoc = dynamic_cast<CLBRDoc*>(doc);
    auto* view = lbrDoc ? dynamic_cast<CLBRView*>(lbrDoc->MainView()) : nullptr;
    if (!view) {
        // A document may exist without the expected view; it is closed here so that it does not
        // remain without a window.
        if (doc) doc->OnCloseDocument();
        Reporter().Report(Message(kResultNoMemory));
        return nullptr;
    }
    if (path && path[0]) {
        if (lbrDoc->ReadFromPath(path) != 0) {
            // ReadFromPath has reported the error; the window made for the file is closed again.
            lbrDoc->OnCloseDocument();
            return nullptr;
        }
        // Must precede ShowLibrary: RefreshTitle treats an untitled document as having no path and
        // would word the library list line accordingly.
        lbrDoc->untitled = 0;
        AddRecentFile(lbrDoc->PathName());
    }
    view->ShowLibrary();
    return view;
}

CLBRDoc* FindOrOpenModelLibraryWindow(const char* path) {
    if (CLBRDoc* open = FindOpenLibraryDocument(path)) {
        if (open->MainView()) open->MainView()->ActivateFrame();
        return open;
    }
    char full[kPathNameSize] = {};
    CopyTextBounded(full, path ? path : "", sizeof full);
    // The new document gets the completed path, so the next FindOpenLibraryDocument for the same
    // file finds it and no second window is opened.
    MakeFullPath(full, kPathLibrary);
    CLBRView* view = OpenModelLibraryWindow(full);
    if (!view) return nullptr;
    if (CDoc* doc = view->GetDocument()) doc->MainView()->ShowFrameMaximized();
    return view->Document();
}

void InstallModelLibraryWindows() {
    lbr::RegisterLibraryMessages();
    text::RegisterTextToLibraryMessages();
    RegisterMessages(kCommandPrompts, static_cast<int>(sizeof kCommandPrompts / sizeof kCommandPrompts[0]));
    // CreateDocumentOfKind can build a library window only from this template, so the installation
    // has to run before the first library is opened.
    RegisterDocumentTemplate(MakeDocumentTemplate<CLBRDoc, CLBRFrame, CLBRView>(kDocLibrary));
    InstallDocumentKindPort(kDocLibrary, &lv_port);
    InstallModelSources(&lv_sources);
}
