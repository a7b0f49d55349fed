/*
 * Lays out and runs the tabbed properties dialog of a 3D plot: six page objects owned by one sheet
 * and working on the same document. A page that opens copies the document's values into its
 * controls and keeps a copy for Cancel. Number formats go into the document as soon as they are
 * chosen, while the Plot, Options and Color choices wait for OnOK. Pages reach each other through
 * the sheet, for the automatic title and for the isolines that uncoloured patches need. After the
 * pages have stored their values, the sheet forces those isolines on and then tells the view to
 * prepare again. Default colours and the last page live outside the document and outlast the
 * sheet.
 */
#include "multirun/ui/g3dsheet.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "analysis/ui/limitsdlg.h"
#include "core/messages.h"
#include "core/preferences.h"
#include "core/properties.h"
#include "core/report_port.h"
#include "multirun/ui/g3dwindow.h"
#include "plots/runsets.h"
#include "shell/ui/numfmtdlg.h"

namespace gs = g3dsheet;
using platform::ControlKind;
using platform::Notify;

namespace {

// The sheet's base gets the address of this index and of the position below, so both must outlive
// each sheet. The index follows the AddPage order, 0 for Plot to 5 for the tool bar page.
int g3s_startPage = 0;
platform::Point g3s_position{-1, -1};

constexpr int kGetButtonWidth = 40;
constexpr int kPageHeight = 230;

// The page grows with its panel rows, 14 units each: 10 panels need 120 + 140 = 260 units, while 7
// would need 218 and get the common height of 230.
platform::DialogDesc g3s_PlotDescription(int panels) {
    platform::DialogDesc d;
    d.caption = "Plot";
    d.cx = 330;
    d.cy = std::max(kPageHeight, 120 + panels * 14);
    d.controls = {
        {ControlKind::GroupBox, -1, "X Axis", 7, 4, 100, 28, 0},
        {ControlKind::ComboBox, gs::XCombo, "", 14, 15, 86, 120, 0},
        {ControlKind::GroupBox, -1, "Y Axis", 114, 4, 100, 28, 0},
        {ControlKind::ComboBox, gs::YCombo, "", 121, 15, 86, 120, 0},
        {ControlKind::GroupBox, -1, "Z Axis", 221, 4, 100, 28, 0},
        {ControlKind::ComboBox, gs::ZCombo, "", 228, 15, 86, 120, 0},
        {ControlKind::Button, plotpage::GetButton, "Get", 7, 40, kGetButtonWidth, 14, 0},
        {ControlKind::Edit, plotpage::ExpressionEdit, "", 14 + kGetButtonWidth, 41, 260, 12, 0},
        {ControlKind::GroupBox, -1, "What To Plot", 7, 60, 314, 34 + panels * 14, 0},
        {ControlKind::Static, plotpage::TemperatureLabel, "Temperature", 14, 72, 100, 8, 0},
        {ControlKind::ComboBox, plotpage::TemperatureCombo, "", 120, 70, 120, 120, 0},
    };
    // Label and combo of a panel share the offset i from their first ids, so the ids after both
    // bases must stay free for as many panels as can be shown. Row 0 lies at y 88 and row 9 at
    // 214, inside the group box that ends at 60 + 34 + 140 = 234.
    for (int i = 0; i < panels; ++i) {
        const int y = 88 + i * 14;
        d.controls.push_back({ControlKind::Static, plotpage::PanelLabelFirst + i, "", 14, y + 2, 100, 8, 0});
        d.controls.push_back({ControlKind::ComboBox, plotpage::PanelComboFirst + i, "", 120, y, 120, 120, 0});
    }
    return d;
}

// Only the controls are laid out here. The switch boxes are tied to document members through
// kSwitchBoxes and g3s_Switch, so a new box needs an entry in both.
platform::DialogDesc g3s_OptionsDescription() {
    platform::DialogDesc d;
    d.caption = "Options";
    d.cx = 330;
    d.cy = kPageHeight;
    d.controls = {
        {ControlKind::GroupBox, -1, "Title", 7, 4, 314, 28, 0},
        {ControlKind::Edit, gs::TitleEdit, "", 14, 15, 250, 12, 0},
        {ControlKind::CheckBox, gs::AutoBox, "A&uto", 270, 16, 45, 10, 0},
        {ControlKind::CheckBox, gs::ContourBox, "&Contour", 14, 42, 80, 10, 0},
        {ControlKind::CheckBox, gs::AxesBox, "A&xes", 14, 56, 80, 10, 0},
        {ControlKind::CheckBox, gs::IsolinesBox, "&Isolines", 14, 70, 80, 10, 0},
        {ControlKind::CheckBox, gs::GridBox, "&Grid", 14, 84, 80, 10, 0},
        {ControlKind::CheckBox, gs::ScalesBox, "&Scales", 14, 98, 80, 10, 0},
        {ControlKind::CheckBox, gs::BackgroundBox, "&Background", 14, 112, 80, 10, 0},
        {ControlKind::CheckBox, gs::FlashBox, "&Flash Cursor", 14, 126, 80, 10, 0},
        {ControlKind::GroupBox, -1, "Patches", 120, 40, 110, 48, 0},
        {ControlKind::Static, -1, "X", 128, 54, 12, 8, 0},
        {ControlKind::Edit, gs::PatchesXEdit, "", 142, 52, 60, 12, 0},
        {ControlKind::Static, -1, "Z", 128, 70, 12, 8, 0},
        {ControlKind::Edit, gs::PatchesZEdit, "", 142, 68, 60, 12, 0},
    };
    return d;
}

// The three axis groups are 42 high and 46 apart, starting at y 4, 50 and 96. The last ends at
// 138, just above the slope group at 144.
platform::DialogDesc g3s_FormatDescription() {
    platform::DialogDesc d;
    d.caption = "Scales and Formats";
    d.cx = 330;
    d.cy = kPageHeight;
    const char* const axes[3] = {"X", "Y", "Z"};
    for (int a = 0; a < 3; ++a) {
        const int y = 4 + a * 46;
        d.controls.push_back({ControlKind::GroupBox, -1, axes[a], 7, y, 314, 42, 0});
        d.controls.push_back({ControlKind::Static, -1, "Scale", 14, y + 14, 40, 8, 0});
        d.controls.push_back({ControlKind::Button, gs::ScaleButton[a], "Format", 56, y + 11, 50, 14, 0});
        d.controls.push_back({ControlKind::Static, gs::ScaleText[a], "", 112, y + 14, 200, 8, 0});
        d.controls.push_back({ControlKind::Static, -1, "Value", 14, y + 28, 40, 8, 0});
        d.controls.push_back({ControlKind::Button, gs::ValueButton[a], "Format", 56, y + 25, 50, 14, 0});
        d.controls.push_back({ControlKind::Static, gs::ValueText[a], "", 112, y + 28, 200, 8, 0});
    }
    d.controls.push_back({ControlKind::GroupBox, -1, "Slope Calculation", 7, 144, 150, 30, 0});
    d.controls.push_back({ControlKind::ComboBox, gs::SlopeCombo, "", 14, 156, 100, 60, 0});
    d.controls.push_back({ControlKind::Button, gs::DefaultButton, "Default", 180, 156, 60, 14, 0});
    return d;
}

// The radio ids run on from ClearRadio, and the offset is the patch colour code that is stored.
// Reordering the buttons' ids would therefore change what saved documents and preferences mean.
platform::DialogDesc g3s_ColorDescription() {
    platform::DialogDesc d;
    d.caption = "Color";
    d.cx = 330;
    d.cy = kPageHeight;
    d.controls = {
        {ControlKind::GroupBox, -1, "Objects", 7, 4, 130, 120, 0},
        {ControlKind::ListBox, gs::ObjectList, "", 14, 15, 116, 104, 0},
        {ControlKind::GroupBox, -1, "Color", 144, 4, 112, 120, 0},
        {ControlKind::OwnerButton, shell::kColorGridFirstId, "", 152, 16, 12, 12, 0},
        {ControlKind::GroupBox, -1, "Patch Color", 7, 128, 249, 44, 0},
        {ControlKind::RadioButton, gs::ClearRadio, "Clear", 14, 140, 70, 10, 0},
        {ControlKind::RadioButton, gs::ClearRadio + 1, "Spectrum", 14, 154, 70, 10, 0},
        {ControlKind::RadioButton, gs::ClearRadio + 2, "Gray", 94, 140, 70, 10, 0},
        {ControlKind::RadioButton, gs::ClearRadio + 3, "Blue", 94, 154, 70, 10, 0},
        {ControlKind::RadioButton, gs::ClearRadio + 4, "Red", 174, 140, 70, 10, 0},
        {ControlKind::RadioButton, gs::ClearRadio + 5, "Green", 174, 154, 70, 10, 0},
        {ControlKind::Button, gs::DefaultButton, "Default", 264, 16, 60, 14, 0},
        {ControlKind::Button, gs::SetDefaultButton, "Set Default", 264, 34, 60, 14, 0},
    };
    return d;
}

// This order is the index used throughout the Color page: the prompts, the style table,
// g3s_ReadColors, Store and the working and saved arrays all rely on it. Entries 0 to 6 have a
// counterpart in the document, 7 and 8 do not.
const char* const kObjectNames[gs::ColorCount] = {
    "Text Color",         "Grid Color",         "Isolines Color",          "X Axis Plane Color", "Y Axis Plane Color",
    "Z Axis Plane Color", "Window Background Color", "Select Color", "Select Box Color"};
// Prompt numbers in the order of kObjectNames, given to OnPrompt when an object is selected in the
// list.
const int kObjectPrompts[gs::ColorCount] = {19158, 19159, 19160, 19161, 19162, 19163, 19156, 19113, 19122};

// The default colours of new 3D windows, in the object list's order, live in
// the item styles of the 3D window.
uint8_t& g3s_DefaultColor(int object) {
    // Maps a list index to a style offset from kItem3DFirst: the X plane, index 3, uses style 5
    // and the window background, index 6, uses style 0. The result is a reference, so assigning to
    // it changes the program's default at once.
    static constexpr int kStyle[gs::ColorCount] = {1, 4, 8, 5, 6, 7, 0, 2, 3};
    FontSpec& style = ItemStyleTable[kItem3DFirst + kStyle[object]];
    return style.color;
}

constexpr MessageRow kSheetMessages[] = {
    {gs::kMsgSameXZ, "%EX and Z Axis can not be the same."},
};

// A format text read back bounded as every stored format is.
void g3s_Parse(FormatSpec& format, const char* text) {
    // strncpy leaves no terminator when the text fills its limit. Copying at most 9 characters
    // into 10 zeroed ones keeps the last one zero, so a longer text is cut to 9 and still ends
    // properly.
    char bounded[10] = {};
    std::strncpy(bounded, text, 9);
    ParseFormatSpec(&format, bounded);
}

}  // namespace

// Has to run before the Plot page can report equal X and Z axes by message number. The count comes
// from the table, so a new row needs no change here.
void Register3DSheetMessages() {
    RegisterMessages(kSheetMessages, static_cast<int>(sizeof kSheetMessages / sizeof kSheetMessages[0]));
}

// ---- Plot page --------------------------------------------------------------------------------

CG3DPlotPage::CG3DPlotPage(CG3DGetSheet& sheet, CG3DDoc& doc)
    : CPlotPage(AnyHighSteppingPanel() ? 14592u : 14588u, 0, &doc), sheet_(sheet), doc_(doc) {
    // Must be set before the description is built, since it decides the number of panel rows. The
    // same test picks the template number passed to the base, so the two have to agree.
    PanelCount = AnyHighSteppingPanel() ? plotpage::PanelControlCount : 10;
    SetDescription(g3s_PlotDescription(PanelCount));
    SetVariableCombos(gs::XCombo, gs::YCombo, gs::ZCombo);
}

// Each curve's Y expression gets the code kVarChoiceCurveBase plus its index, and the Performance
// entry gets kVarChoiceVariables; the other methods tell the two kinds apart by these codes, not
// by the text. Without a match the first entry is selected.
void CG3DPlotPage::FillYList() {
    Reset(gs::YCombo);
    const PlotRunState state = CurrentPlotRunState();
    // The document's own analysis comes first; the current run's is used only when it has none.
    CANDoc* analysis = doc_.Analysis ? doc_.Analysis : state.analysisDocument;
    int selected = -1;
    if (analysis)
        for (int i = 0; i < analysis->CurveCount(); ++i) {
            const std::string& text = analysis->Curves[static_cast<size_t>(i)].ExprText[kAxisY];
            const int item = Add(gs::YCombo, text);
            SetItemData(gs::YCombo, item, kVarChoiceCurveBase + i);
            // The comparison ignores case, and the test for a negative index keeps the first of
            // several equal expressions.
            if (selected < 0 && strcasecmp(text.c_str(), doc_.WaveformExpression.c_str()) == 0) selected = item;
        }
    // With at most one run variable a performance function has nothing to range over, so the entry
    // is not offered. When the document uses it, it overrides a curve matched above.
    if (!sheet_.SingleRunVariable()) {
        const int item = Add(gs::YCombo, "Performance");
        SetItemData(gs::YCombo, item, kVarChoiceVariables);
        if (doc_.UsesPerformance) selected = item;
    }
    SetSel(gs::YCombo, selected >= 0 ? selected : 0);
    if (GetSel(gs::YCombo) < 0 && Count(gs::YCombo) > 0) SetSel(gs::YCombo, 0);
}

// The expression belongs to the Performance entry alone, so it is enabled only while that is
// selected. Otherwise the text selection is collapsed so that no highlight remains in the disabled
// field.
void CG3DPlotPage::UpdateExpressionControls() {
    const bool performance = SelectedCode(gs::YCombo) == kVarChoiceVariables;
    EnableControl(plotpage::GetButton, performance);
    EnableControl(plotpage::ExpressionEdit, performance);
    if (!performance) SelectText(plotpage::ExpressionEdit, 0, 0);
}

// The document's source is copied before the lists are filled. The Y list has to be filled before
// UpdateExpressionControls, which reads the selected code.
bool CG3DPlotPage::OnInitDialog() {
    AttachTemperatureCombo();
    const bool focus = CPlotPage::OnInitDialog();
    savedSource_ = doc_.Source;
    savedUsesPerformance_ = doc_.UsesPerformance;
    FillYList();
    ShowPerformanceExpression(doc_.Source);
    FillCaseCombos(doc_.Source);
    FillAxisChoiceCombos(doc_.Source.XVariable, doc_.Source.ZVariable, true);
    UpdateExpressionControls();
    UpdateChoiceControls(false, true);
    return focus;
}

void CG3DPlotPage::OnControl(int id, Notify what) {
    // A new axis choice can change what the other lists offer, so they are filled again. Here -1
    // is passed in place of the stored variables that OnInitDialog passes, because the document
    // still holds the old choice.
    if ((id == gs::XCombo || id == gs::YCombo || id == gs::ZCombo) && what == Notify::SelChanged) {
        FillAxisChoiceCombos(-1, -1, true);
        UpdateExpressionControls();
        UpdateChoiceControls(false, true);
        OnControlChanged();
        return;
    }
    CPlotPage::OnControl(id, what);
}

// Writes either the performance expression or the waveform expression, and the other keeps its
// former text. The result of StoreAxisChoices is not looked at, so a caller that must refuse equal
// axes has to test first, as OnOK does.
void CG3DPlotPage::ApplyTo(CG3DDoc& d) {
    const int32_t choice = SelectedCode(gs::YCombo);
    d.UsesPerformance = choice == kVarChoiceVariables ? 1 : 0;
    if (d.UsesPerformance) {
        ReadPerformanceText(d.Source.Expression);
    } else if (choice >= kVarChoiceCurveBase) {
        const int item = GetSel(gs::YCombo);
        if (item >= 0) d.WaveformExpression = GetItemText(gs::YCombo, item);
    }
    StoreAxisChoices(d.Source, true);
}

void CG3DPlotPage::OnOK() {
    // The axis choices are tried on a copy, so a refused pair leaves the document's source as it
    // was.
    PlotSource scratch = doc_.Source;
    if (StoreAxisChoices(scratch, true) < 0) {
        // Said once, and the sheet stays open on the choices to correct them.
        Reporter().Report(Message(gs::kMsgSameXZ).Parent(&sheet_));
        // The sheet's ApplyAllPages reads this result, clears it and skips preparing the surface.
        // Returning here also leaves out the base's OnOK.
        sheet_.SetStayOpenResult(-1);
        return;
    }
    ApplyTo(doc_);
    CPlotPage::OnOK();
}

void CG3DPlotPage::OnCancel() {
    doc_.Source = savedSource_;
    doc_.UsesPerformance = savedUsesPerformance_;
    CPlotPage::OnCancel();
}

// ---- Options page -----------------------------------------------------------------------------

CG3DOptionsPage::CG3DOptionsPage(CG3DGetSheet& sheet, CG3DDoc& doc)
    : CPropertyPage2(14589u, 0), sheet_(sheet), doc_(doc) {
    SetDescription(g3s_OptionsDescription());
}

namespace {

// Paired by index with g3s_Switch and saved_: entry 1 is the background box and AxisBackground in
// both. A change of order must be made in both places.
constexpr int kSwitchBoxes[7] = {gs::ContourBox, gs::BackgroundBox, gs::AxesBox, gs::GridBox,
                                 gs::ScalesBox,  gs::IsolinesBox,    gs::FlashBox};

// Returns the member's address, so one table serves for reading, storing and restoring. The index
// must lie within 0 to 6.
int32_t* g3s_Switch(CG3DDoc& d, int i) {
    int32_t* const members[7] = {&d.Contour, &d.AxisBackground, &d.Axes, &d.Grid, &d.Scales, &d.Isolines,
                                 &d.FlashCursor};
    return members[i];
}

// The leading decimal number of a patch count as typed; 2 for none, 0 or less.
int32_t g3s_PatchCount(const std::string& text) {
    // Reading stops at the first character that is not part of the number: "12.5" gives 12, while
    // "abc" gives 0 and so the minimum. Positive numbers still pass through ClampPatches.
    const long n = std::strtol(text.c_str(), nullptr, 10);
    return n <= 0 ? multirun::kMinPatches : multirun::ClampPatches(static_cast<double>(n));
}

}  // namespace

bool CG3DOptionsPage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    SetLimitText(gs::TitleEdit, gs::TitleLimit);
    for (int i = 0; i < 7; ++i) {
        // The value is kept as found, not reduced to 0 or 1, so Cancel puts back exactly what was
        // there.
        saved_[i] = *g3s_Switch(doc_, i);
        SetCheck(kSwitchBoxes[i], saved_[i] ? 1 : 0);
    }
    savedTitle_ = doc_.Title;
    savedAuto_ = doc_.AutoTitle;
    savedPatchesX_ = doc_.PatchesX;
    savedPatchesZ_ = doc_.PatchesZ;
    auto_ = doc_.AutoTitle != 0;
    SetCheck(gs::AutoBox, auto_ ? 1 : 0);
    // An automatic title is worked out afresh rather than taken from the stored text, and its
    // field is read-only so that typing cannot contradict it.
    if (auto_)
        ShowAutoTitle();
    else
        SetText(gs::TitleEdit, doc_.Title);
    SetReadOnly(gs::TitleEdit, auto_);
    SetInt(gs::PatchesXEdit, doc_.PatchesX);
    SetInt(gs::PatchesZEdit, doc_.PatchesZ);
    return focus;
}

// Needs an analysis, the document's or else the current run's; with neither, the field keeps its
// text. Nothing is stored in the document here, which happens in OnOK.
void CG3DOptionsPage::ShowAutoTitle() {
    const PlotRunState state = CurrentPlotRunState();
    CANDoc* analysis = doc_.Analysis ? doc_.Analysis : state.analysisDocument;
    if (!analysis) return;
    CG3DPlotPage* plot = sheet_.PlotPage();
    if (plot && plot->IsInitialised()) {
        // The title the Plot page's present choices would give, stored or not.
        if (std::unique_ptr<CG3DDoc> scratch = Create3DDocumentForFile(doc_.CircuitDoc)) {
            // ApplyTo replaces only one of the two expressions, so the scratch document first
            // takes the real one's source, waveform and flag. It is discarded once the title has
            // been built.
            scratch->Source = doc_.Source;
            scratch->WaveformExpression = doc_.WaveformExpression;
            scratch->UsesPerformance = doc_.UsesPerformance;
            plot->ApplyTo(*scratch);
            SetText(gs::TitleEdit, scratch->BuildAutoTitle(state, *analysis));
            return;
        }
    }
    // Reached while the Plot page is not initialised, or when no scratch document could be made.
    // The title then comes from the stored choices.
    SetText(gs::TitleEdit, doc_.BuildAutoTitle(state, *analysis));
}

// Catches up with the other pages: the title follows the Plot page's present choices, and the
// isolines box is ticked if Clear is checked on the Color page. The Color page can tick that box
// itself only when this page is already initialised.
bool CG3DOptionsPage::OnSetActive() {
    const bool active = CPropertyPage2::OnSetActive();
    if (auto_) ShowAutoTitle();
    if (CG3DColorPage* color = sheet_.ColorPage(); color && color->IsInitialised() && color->GetCheck(gs::ClearRadio))
        SetCheck(gs::IsolinesBox, 1);
    return active;
}

void CG3DOptionsPage::OnControl(int id, Notify what) {
    if (id == gs::AutoBox && what == Notify::Clicked) {
        // Switching to a manual title leaves the last automatic text in the field, now open for
        // editing as a starting point.
        auto_ = GetCheck(gs::AutoBox) != 0;
        if (auto_) ShowAutoTitle();
        SetReadOnly(gs::TitleEdit, auto_);
        OnControlChanged();
        return;
    }
    // Switches, title and patch counts are only reported as changed here; the document gets them
    // in OnOK.
    if ((what == Notify::Clicked && std::find(std::begin(kSwitchBoxes), std::end(kSwitchBoxes), id) !=
                                        std::end(kSwitchBoxes)) ||
        (what == Notify::TextChanged && (id == gs::TitleEdit || id == gs::PatchesXEdit || id == gs::PatchesZEdit))) {
        OnControlChanged();
        return;
    }
    CPropertyPage2::OnControl(id, what);
}

// Stores the page's values. Counts are compared after clamping, so typing "0" over a stored
// minimum changes nothing and keeps the grid.
void CG3DOptionsPage::OnOK() {
    const int32_t x = g3s_PatchCount(GetText(gs::PatchesXEdit));
    const int32_t z = g3s_PatchCount(GetText(gs::PatchesZEdit));
    if (x != doc_.PatchesX || z != doc_.PatchesZ) {
        // The grid was made for the old patch counts, so it is released before they are replaced.
        doc_.FreeGrid();
        doc_.PatchesX = x;
        doc_.PatchesZ = z;
    }
    for (int i = 0; i < 7; ++i) *g3s_Switch(doc_, i) = GetCheck(kSwitchBoxes[i]) ? 1 : 0;
    doc_.AutoTitle = GetCheck(gs::AutoBox) ? 1 : 0;
    // The shown text is stored for an automatic title as well. The cut repeats the field's own
    // limit for text that was set by the program.
    doc_.Title = GetText(gs::TitleEdit).substr(0, gs::TitleLimit);
    CPropertyPage2::OnOK();
}

void CG3DOptionsPage::OnCancel() {
    for (int i = 0; i < 7; ++i) *g3s_Switch(doc_, i) = saved_[i];
    doc_.Title = savedTitle_;
    doc_.AutoTitle = savedAuto_;
    // The grid is given up only if the counts really differ; otherwise Cancel would cost a
    // needless new calculation.
    if (doc_.PatchesX != savedPatchesX_ || doc_.PatchesZ != savedPatchesZ_) {
        doc_.FreeGrid();
        doc_.PatchesX = savedPatchesX_;
        doc_.PatchesZ = savedPatchesZ_;
    }
    CPropertyPage2::OnCancel();
}

// ---- Scales and Formats page ------------------------------------------------------------------

CG3DFormatPage::CG3DFormatPage(CG3DDoc& doc) : CPropertyPage2(14590u, 0), doc_(doc) {
    SetDescription(g3s_FormatDescription());
}

// Reads from the document, so it has to follow each change of a format to keep the texts in step.
void CG3DFormatPage::ShowFormats() {
    for (int a = 0; a < 3; ++a) {
        SetText(gs::ScaleText[a], doc_.ScaleFormat[a].Describe());
        SetText(gs::ValueText[a], doc_.ValueFormat[a].Describe());
    }
}

// The slope combo's item index is the method number itself. A stored 7 is shown as entry 2, while
// savedSlope_ keeps the 7 for Cancel. The formats are copied because SetFormat changes the
// document before OK.
bool CG3DFormatPage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    Reset(gs::SlopeCombo);
    for (int i = 0; i < 3; ++i) Add(gs::SlopeCombo, SlopeUnitName(i));
    SetSel(gs::SlopeCombo, std::clamp(doc_.SlopeMethod, 0, 2));
    for (int a = 0; a < 3; ++a) {
        savedScale_[a] = doc_.ScaleFormat[a];
        savedValue_[a] = doc_.ValueFormat[a];
    }
    savedSlope_ = doc_.SlopeMethod;
    ShowFormats();
    return focus;
}

// Changes the document at once; only the saved copies allow Cancel to undo it. `axis` is 0 to 2
// for X, Y and Z and is not checked here.
void CG3DFormatPage::SetFormat(int axis, bool value, const std::string& text) {
    g3s_Parse(value ? doc_.ValueFormat[axis] : doc_.ScaleFormat[axis], text.c_str());
    OnControlChanged();
    ShowFormats();
}

void CG3DFormatPage::OnControl(int id, Notify what) {
    if (what == Notify::Clicked)
        for (int a = 0; a < 3; ++a)
            if (id == gs::ScaleButton[a] || id == gs::ValueButton[a]) {
                const bool value = id == gs::ValueButton[a];
                // The dialog works on a local text. Unless it ends with OK and a change, that text
                // is dropped and the document's format is untouched.
                std::string text = (value ? doc_.ValueFormat[a] : doc_.ScaleFormat[a]).text;
                CNumberFormatDlg dialog(text, ParentSheet());
                if (dialog.DoModal() == platform::dlgid::Ok && dialog.changed) SetFormat(a, value, text);
                return;
            }
    if (id == gs::SlopeCombo && what == Notify::SelChanged) {
        OnControlChanged();
        return;
    }
    CPropertyPage2::OnControl(id, what);
}

// The formats go straight into the document, but the slope method goes only into the combo and
// reaches the document in OnOK.
void CG3DFormatPage::CopyFromDefaults() {
    const Preferences& p = Prefs();
    for (int a = 0; a < 3; ++a) {
        g3s_Parse(doc_.ScaleFormat[a], p.scaleFormat3D[a].text);
        g3s_Parse(doc_.ValueFormat[a], p.valueFormat3D[a].text);
    }
    SetSel(gs::SlopeCombo, std::clamp(p.slope3D, 0, 2));
    OnControlChanged();
    ShowFormats();
}

void CG3DFormatPage::OnOK() {
    // The formats are already in the document, so only the slope is left to store. No selection, a
    // negative index, becomes method 0.
    doc_.SlopeMethod = std::max(0, GetSel(gs::SlopeCombo));
    CPropertyPage2::OnOK();
}

// Puts the formats back by parsing their saved text, the same way they were set.
void CG3DFormatPage::OnCancel() {
    doc_.SlopeMethod = savedSlope_;
    for (int a = 0; a < 3; ++a) {
        g3s_Parse(doc_.ScaleFormat[a], savedScale_[a].text);
        g3s_Parse(doc_.ValueFormat[a], savedValue_[a].text);
    }
    CPropertyPage2::OnCancel();
}

// ---- Color page -------------------------------------------------------------------------------

CG3DColorPage::CG3DColorPage(CG3DGetSheet* sheet, CG3DDoc* doc)
    : CPropertyPage2(14591u, 0), sheet_(sheet), doc_(doc), names_(std::begin(kObjectNames), std::end(kObjectNames)) {
    SetDescription(g3s_ColorDescription());
    // Without a document, restoring defaults overwrites the program's shared settings at once, as
    // CopyFromDefaults shows.
    if (!doc_) SetRestoreDefaultsPrompt(true);
}

namespace {

// The document's colours in the object list's order. The select colours
// are the program's: a 3D window keeps none of its own.
void g3s_ReadColors(const CG3DDoc* d, int32_t* out) {
    // Starting from the defaults gives all nine entries a value; the document then replaces 0 to
    // 6. With a null document the plain defaults remain, which is what CopyFromDefaults asks for.
    for (int i = 0; i < gs::ColorCount; ++i) out[i] = g3s_DefaultColor(i);
    if (!d) return;
    out[0] = d->TextFont.color;
    out[1] = d->GridColor;
    out[2] = d->IsolinesColor;
    for (int a = 0; a < 3; ++a) out[3 + a] = d->PlaneColor[a];
    out[6] = d->BackgroundColor;
}

}  // namespace

// Serves both OK and Cancel, which differ only in the arrays they pass. With a document the two
// select colours are left out; without one all nine go to the program's defaults. Values are
// limited to a byte, so 300 is stored as 255.
void CG3DColorPage::Store(const int32_t* colours, int32_t patch) {
    auto byte = [](int32_t c) { return static_cast<uint8_t>(std::clamp(c, 0, 255)); };
    if (doc_) {
        doc_->TextFont.color = byte(colours[0]);
        doc_->GridColor = byte(colours[1]);
        doc_->IsolinesColor = byte(colours[2]);
        for (int a = 0; a < 3; ++a) doc_->PlaneColor[a] = byte(colours[3 + a]);
        doc_->BackgroundColor = byte(colours[6]);
        doc_->PatchColor = patch;
        return;
    }
    for (int i = 0; i < gs::ColorCount; ++i) g3s_DefaultColor(i) = byte(colours[i]);
    Prefs().patchColor = patch;
}

bool CG3DColorPage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    // The grid edits working_ directly, while saved_ stays as read for Cancel. Both must be filled
    // before the grid is attached.
    g3s_ReadColors(doc_, working_);
    std::copy(std::begin(working_), std::end(working_), std::begin(saved_));
    savedPatch_ = doc_ ? doc_->PatchColor : Prefs().patchColor;
    // Keeps the radio id computed below within the group. This limited value is also what Cancel
    // stores.
    savedPatch_ = std::clamp<int32_t>(savedPatch_, multirun::kPatchClear, multirun::kPatchGreen);
    CheckRadio(gs::ClearRadio, gs::GreenRadio, gs::ClearRadio + savedPatch_);
    // Without a document the page already edits the defaults, so a button to set them would have
    // no purpose.
    if (!doc_) ShowControl(gs::SetDefaultButton, false);
    grid_.Attach(*this, gs::ObjectList, &names_, working_, gs::ColorCount, shell::kColorGridFirstId, 0, false);
    return focus;
}

void CG3DColorPage::OnControl(int id, Notify what) {
    // The grid sees each event first. A click marks the page as changed, while merely selecting
    // another object only shows its prompt.
    if (grid_.OnControl(id, what)) {
        if (what == Notify::Clicked) OnControlChanged();
        if (id == gs::ObjectList && what == Notify::SelChanged) {
            const int item = GetSel(gs::ObjectList);
            if (item >= 0 && item < gs::ColorCount) OnPrompt(kObjectPrompts[item]);
        }
        return;
    }
    if (what == Notify::Clicked && id >= gs::ClearRadio && id <= gs::GreenRadio) {
        CheckRadio(gs::ClearRadio, gs::GreenRadio, id);
        // An uncoloured surface is drawn with its isolines.
        if (id == gs::ClearRadio && sheet_)
            if (CG3DOptionsPage* options = sheet_->OptionsPage(); options && options->IsInitialised())
                options->SetCheck(gs::IsolinesBox, 1);
        OnControlChanged();
        return;
    }
    CPropertyPage2::OnControl(id, what);
}

// The grid paints its own colour cells; items it does not recognise go on to the base.
void CG3DColorPage::OnDrawItem(platform::DrawItemInfo& item) {
    if (!grid_.OnDrawItem(item)) CPropertyPage2::OnDrawItem(item);
}

// With a document, the program's defaults are loaded into the page and the document waits for
// OnOK. Without one, the defaults themselves are first reset to the built-in values below and then
// loaded.
void CG3DColorPage::CopyFromDefaults() {
    if (!doc_) {
        // Built-in colours in the order of kObjectNames, for example 12 for text and 8 for the
        // grid.
        static constexpr int32_t kInternal[gs::ColorCount] = {12, 8, 0, 15, 15, 15, 15, 9, 4};
        for (int i = 0; i < gs::ColorCount; ++i) g3s_DefaultColor(i) = static_cast<uint8_t>(kInternal[i]);
        Prefs().patchColor = multirun::kPatchSpectrum;
    }
    g3s_ReadColors(nullptr, working_);
    const int32_t patch = std::clamp<int32_t>(Prefs().patchColor, multirun::kPatchClear, multirun::kPatchGreen);
    CheckRadio(gs::ClearRadio, gs::GreenRadio, gs::ClearRadio + patch);
    OnControlChanged();
    // working_ was replaced without the grid's knowledge, so its display has to be brought up to
    // date.
    grid_.RefreshSelection();
}

// Takes the colours as they stand on the page, stored or not, including the two select colours.
// With a document, a later Cancel restores only that document and leaves these new defaults in
// place.
void CG3DColorPage::CopyToDefaults() {
    for (int i = 0; i < gs::ColorCount; ++i) g3s_DefaultColor(i) = static_cast<uint8_t>(std::clamp(working_[i], 0, 255));
    const int checked = GetCheckedRadio(gs::ClearRadio, gs::GreenRadio);
    // A result of 0 means that no button is checked, and the default patch colour then stays as it
    // is.
    if (checked) Prefs().patchColor = checked - gs::ClearRadio;
}

// If no radio button is checked, the patch colour found on opening is stored again.
void CG3DColorPage::OnOK() {
    const int checked = GetCheckedRadio(gs::ClearRadio, gs::GreenRadio);
    Store(working_, checked ? checked - gs::ClearRadio : savedPatch_);
    CPropertyPage2::OnOK();
}

// Without a document this also takes back defaults that CopyFromDefaults has already reset.
void CG3DColorPage::OnCancel() {
    Store(saved_, savedPatch_);
    CPropertyPage2::OnCancel();
}

// ---- Font page --------------------------------------------------------------------------------

CG3DFontPage::CG3DFontPage(CG3DDoc& doc) : shell::CFontPage(shell::fontpage::kTemplate, 0, 1), doc_(doc) {}

bool CG3DFontPage::OnInitDialog() {
    const bool focus = shell::CFontPage::OnInitDialog();
    // Passes the address of the document's own font. Its colour member is also written by the
    // Color page's Store.
    LoadFontSpec(&doc_.TextFont, shell::fontpage::kOutlineFaces);
    return focus;
}

// ---- the sheet --------------------------------------------------------------------------------

CG3DGetSheet::CG3DGetSheet(CG3DView& view, CG3DDoc& doc, int mode)
    : CPropertySheet2("Properties", &g3s_position, &view, &g3s_startPage), view_(view), doc_(doc), mode_(mode) {
    const PlotRunState state = CurrentPlotRunState();
    // A temperature list, Monte Carlo and each stepping loop count as one variable. A temperature
    // list with one stepping loop makes 2, so Performance is offered; either alone makes 1 and it
    // is not.
    const int variables = (state.temperatureList ? 1 : 0) + (state.monteCarlo ? 1 : 0) + plots::SteppingLoopCount(state);
    singleRunVariable_ = variables <= 1;
    // One run variable leaves nothing for a performance function to range over.
    if (singleRunVariable_) doc_.UsesPerformance = 0;
    plot_ = std::make_unique<CG3DPlotPage>(*this, doc_);
    options_ = std::make_unique<CG3DOptionsPage>(*this, doc_);
    format_ = std::make_unique<CG3DFormatPage>(doc_);
    color_ = std::make_unique<CG3DColorPage>(this, &doc_);
    font_ = std::make_unique<CG3DFontPage>(doc_);
    toolBar_ = std::make_unique<CLocalToolBarPage>(doc_);
    // The order of these calls sets the page indices used by g3s_startPage. Only plain pointers
    // are handed over; the sheet's members keep ownership. A further page also needs the limit of
    // 5 below raised.
    AddPage(plot_.get());
    AddPage(options_.get());
    AddPage(format_.get());
    AddPage(color_.get());
    AddPage(font_.get());
    AddPage(toolBar_.get());
    if (mode_ == 2) g3s_startPage = 0;
    g3s_startPage = std::clamp(g3s_startPage, 0, 5);
    SetStartPage(g3s_startPage);
}

CG3DGetSheet::~CG3DGetSheet() = default;

bool CG3DGetSheet::OnInitDialog() {
    CloseLimitsDialog();
    return CPropertySheet2::OnInitDialog();
}

// The way by which Apply, OK and Cancel make changed settings reach the view; the document must be
// complete before it is called.
void CG3DGetSheet::Prepare() {
    view_.SettingsChanged();
}

void CG3DGetSheet::ApplyAllPages() {
    CPropertySheet2::ApplyAllPages();
    // A page that refused its values has said so; Apply keeps the sheet open anyway.
    const bool refused = StayOpenResult() != 0;
    // The result is cleared so that one refusal does not count against the next Apply.
    SetStayOpenResult(0);
    if (refused) return;
    // Must follow the pages' own storing, because the Options page writes Isolines from its box.
    // It also covers the case where that page was not open when Clear was chosen.
    if (doc_.PatchColor == multirun::kPatchClear) doc_.Isolines = 1;
    Prepare();
}

void CG3DGetSheet::OnOK() {
    // A nonzero result means that the pages were not accepted: nothing is prepared and the circuit
    // document is not marked as modified.
    if (AcceptAllPages() != 0) return;
    if (doc_.PatchColor == multirun::kPatchClear) doc_.Isolines = 1;
    Prepare();
    if (doc_.CircuitDoc) doc_.CircuitDoc->SetModifiedFlag();
}

void CG3DGetSheet::OnCancel() {
    // Keeps a second cancel request, such as another Escape command, from restoring everything
    // again.
    if (Cancelled()) return;
    CPropertySheet2::OnCancel();
    // The tool bar page is reverted separately, and only if it was initialised and so had
    // something to put back.
    if (toolBar_->IsInitialised()) toolBar_->Revert();
    // The window was already in use in mode 1 and may show applied values that have just been
    // undone, so it is prepared again. In mode 2 this is left out.
    if (mode_ == 1) Prepare();
}

// Sends the Escape command through the same OnCancel, so that the pages' values are restored in
// this case too.
bool CG3DGetSheet::OnCommand(int id) {
    if (id == kCmdSheetEscape) {
        OnCancel();
        return true;
    }
    return CPropertySheet2::OnCommand(id);
}

int Edit3DProperties(CG3DView& view, int mode) {
    CG3DDoc* doc = view.Document();
    if (!doc) return 0;
    CloseLimitsDialog();
    int result = 0;
    {
        CG3DGetSheet sheet(view, *doc, mode);
        result = sheet.DoModal();
    }
    view.FocusView();
    return result;
}
