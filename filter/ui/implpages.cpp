/*
 * Runs two dialog pages on which the user chooses how a designed filter is built: one lists the
 * stages of an active filter, the other sets up a passive ladder. Both edit the one design owned
 * by the sheet, copying it into the controls with ShowImplementation and back with
 * ReadImplementation. A change made in a control is first read back and then passed to the design
 * page to recompute when the circuit is in view. On the active page the stage list must be filled
 * before the gain adjust state is worked out, because that state is taken from the rows present.
 */
#include "filter/ui/implpages.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/chars.h"
#include "core/paths.h"
#include "filter/ui/filtersheet.h"
#include "platform/menu.h"
#include "shell/ui/filetypes.h"

namespace filter {

using platform::ControlDesc;
using platform::ControlKind;
using platform::Notify;
namespace st = platform::style;

namespace {

// Sixteen significant digits keep typed decimals readable: 0.1 comes out as "0.1", where seventeen
// digits would give 0.10000000000000001.
std::string ip_Number(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.16g", value);
    return buffer;
}

// Only '/' separates folders here. "lib/e96.res" gives "e96.res", and a path without a slash is
// returned whole.
std::string ip_FileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Evaluates the first 100 characters of the field. If the evaluator reports an error, `previous`
// is returned, so callers pass the setting's present value and bad text leaves the design as it
// was.
double ip_Value(CPropertyPage2& page, int id, double previous) {
    int error = 0;
    const double value = NumericFields().EvaluateNumericText(page.GetText(id).substr(0, 100).c_str(), &error, true);
    return error ? previous : value;
}

}  // namespace

// ---- value sets ----------------------------------------------------------------------------

void ValueSetControls::ShowState() {
    // The three controls have consecutive ids: exactId_ is the check box, the next the file name
    // and the one after that the Browse button. The file name is greyed while exact values are in
    // use.
    if (!page_ || !set_) return;
    page_->SetText(exactId_ + 1, ip_FileName(set_->path));
    page_->EnableControl(exactId_ + 1, set_->exact == 0);
    page_->SetCheck(exactId_, set_->exact == 1);
}

// Picks a value file for the set. The path buffer goes in holding the current path and comes back
// with the chosen one. A file counts only if the dialog returns 1 and the path is not empty;
// otherwise the set keeps its old path.
void ValueSetControls::Browse() {
    char path[kPathSize] = {};
    std::snprintf(path, sizeof path, "%s", set_->path.c_str());
    char dirs[kPathSize] = {};
    GetPathListEntry(kPathLibrary, dirs, 0);
    const std::string title = "Open " + set_->kindName;
    if (ShowOpenFileDialog(page_->ParentSheet(), dirs, path, sizeof path, 0, title.c_str()) == 1 && path[0]) {
        set_->exact = 0;
        set_->path = path;
        set_->Load();
    }
    // A set without a file can only be exact. If the user clears Exact with no file known and then
    // cancels the dialog, exact goes from 0 back to 1 here, and ShowState ticks the box again.
    if (set_->path.empty()) set_->exact = 1;
}

// Returns true only for the check box and the Browse button of this set, so a page can offer one
// click to several sets in turn and stop at the first that takes it.
bool ValueSetControls::OnClicked(int id) {
    if (!page_ || !set_) return false;
    if (id == exactId_) {
        set_->exact = page_->GetCheck(exactId_) ? 1 : 0;
        // Leaving exact values needs a file: a known one is loaded again, and without one the user
        // is asked for it.
        if (!set_->exact) {
            if (!set_->path.empty())
                set_->Load();
            else
                Browse();
        }
    } else if (id == exactId_ + 2) {
        Browse();
    } else {
        return false;
    }
    // Shown from the set and not from the click, since Browse may have switched exact back on.
    ShowState();
    return true;
}

// ---- both pages ----------------------------------------------------------------------------

CImplementationPageBase::CImplementationPageBase(CFilterSheet& sheet, unsigned templateId)
    : CPropertyPage2(templateId, 0), sheet_(sheet) {}

// Adds one framed group of value set controls with its corner at x, y. The ids exactId, exactId +
// 1 and exactId + 2 must stay in this order, because ValueSetControls finds its controls by these
// offsets.
void CImplementationPageBase::AddValueSetControls(platform::DialogDesc& desc, const char* title, int exactId, int x,
                                                  int y) {
    auto& c = desc.controls;
    c.push_back(ControlDesc{ControlKind::GroupBox, -1, title, x, y, 104, 44, 0});
    c.push_back(ControlDesc{ControlKind::CheckBox, exactId, "Exact", x + 6, y + 12, 40, 10, 0});
    c.push_back(ControlDesc{ControlKind::Static, exactId + 1, "", x + 6, y + 27, 52, 8, st::Border | st::NoPrefix});
    c.push_back(ControlDesc{ControlKind::Button, exactId + 2, "Browse...", x + 60, y + 24, 40, 14, 0});
}

void CImplementationPageBase::RecomputeIfShown() {
    if (sheet_.Design().viewCircuit) sheet_.DesignPage().Recompute();
}

// ---- the active page -----------------------------------------------------------------------

CFilterImplementationPage::CFilterImplementationPage(CFilterSheet& sheet)
    : CImplementationPageBase(sheet, implid::kActiveTemplate) {
    platform::DialogDesc desc;
    desc.caption = "Implementation";
    desc.cx = 386;
    desc.cy = 218;
    auto& c = desc.controls;
    c.push_back(ControlDesc{ControlKind::Static, implid::kTypeTitle, "", 5, 4, 200, 8, st::NoPrefix});
    c.push_back(ControlDesc{ControlKind::ListView, implid::kStages, "", 5, 14, 376, 92, 0});
    c.push_back(ControlDesc{ControlKind::CheckBox, implid::kSameCircuit, "Same Circuit for Each Stage", 5, 111, 120,
                            10, 0});
    c.push_back(ControlDesc{ControlKind::Static, -1, "Impedance Scale Factor", 5, 127, 90, 8, 0});
    c.push_back(ControlDesc{ControlKind::Edit, implid::kImpedance, "", 98, 125, 60, 12, 0});
    // The stage choices in a column at the right, the value sets below the list.
    const struct {
        int id;
        const char* label;
        uint32_t style;
    } combos[] = {{implid::kOpamp, "Opamp Model to Use", st::Editable},
                  {implid::kOddLowPass, "Odd Low Pass Stage", 0},
                  {implid::kOddHighPass, "Odd High Pass Stage", 0},
                  {implid::kGainAdjust, "Gain Adjust Stage", 0}};
    // Each label and its box take 25 units of height, so the fourth label is at 111 + 75 = 186 and
    // its box at 195. The right edge, 256 + 125 = 381, lines up with that of the stage list.
    for (int i = 0; i < 4; ++i) {
        c.push_back(ControlDesc{ControlKind::Static, -1, combos[i].label, 256, 111 + 25 * i, 125, 8, 0});
        c.push_back(ControlDesc{ControlKind::ComboBox, combos[i].id, "", 256, 120 + 25 * i, 125, 80, combos[i].style});
    }
    AddValueSetControls(desc, "Resistor Values", implid::kResistorExact, 5, 143);
    AddValueSetControls(desc, "Capacitor Values", implid::kCapacitorExact, 123, 143);
    SetDescription(std::move(desc));
}

FilterDesign& CFilterImplementationPage::StageDesign() { return sheet_.Design(); }

// Binds the value sets and fills the odd stage and opamp boxes before ShowImplementation, which
// shows the sets' state and selects entries by index.
bool CFilterImplementationPage::OnInitDialog() {
    CPropertyPage2::OnInitDialog();
    resistors_.Bind(*this, sheet_.Design().resistorValues, implid::kResistorExact);
    capacitors_.Bind(*this, sheet_.Design().capacitorValues, implid::kCapacitorExact);
    stages_.Create(*this, implid::kStages);
    stages_.SetOwner(this);
    const int stageText = MeasureText(implid::kStages, "Stage").cx;
    const int circuitText = MeasureText(implid::kStages, "Acker-Mossberg").cx;
    const int client = GetItemRect(implid::kStages).Width() - 4;
    // The four number columns share what the first two leave. The 28 covers the 12 units of
    // padding on each of those two and 4 spare. With a client width of 600 and texts of 30 and 90,
    // each gets (600 - 30 - 90 - 28) / 4 = 113.
    const int width = (client - stageText - circuitText - 28) / 4;
    stages_.AddColumn("Stage", stageText + 12, CReportListCtrl::kReadOnly);
    stages_.AddColumn("Circuit", circuitText + 12, CReportListCtrl::kAction);
    for (const char* title : {"Gain", "F0", "Q0", "FN"}) stages_.AddColumn(title, width, CReportListCtrl::kEditable);
    // Column 0 holds the stage number, so the circuit, gain, F0, Q0 and FN columns are 1 to 5.
    // These numbers must follow the order of the AddColumn calls above.
    stages_.roles = StageColumns{1, 2, 3, 4, 5};
    for (const char* name : {"LODD1", "LODD2", "LODD3"}) Add(implid::kOddLowPass, name);
    for (const char* name : {"HODD1", "HODD2", "HODD3"}) Add(implid::kOddHighPass, name);
    // Opamp models of the libraries join "$IDEAL" once the model listing is
    // reachable from here; a typed name is used as typed.
    Add(implid::kOpamp, "$IDEAL");
    AddSheetEdit(implid::kImpedance);
    ShowImplementation();
    return true;
}

void CFilterImplementationPage::ShowImplementation() {
    FilterDesign& d = sheet_.Design();
    resistors_.ShowState();
    capacitors_.ShowState();
    SetText(implid::kImpedance, ip_Number(d.spec.impedanceScale));
    SetSel(implid::kOddLowPass, d.spec.oddLowPassStage);
    SetSel(implid::kOddHighPass, d.spec.oddHighPassStage);
    // Filled on the first call only, so that showing the page's settings again does not add the
    // two entries twice.
    if (Count(implid::kGainAdjust) == 0) {
        Add(implid::kGainAdjust, "NULL");
        Add(implid::kGainAdjust, "GADJ");
    }
    SetSel(implid::kGainAdjust, d.spec.gainAdjustStage);
    SetCheck(implid::kSameCircuit, d.spec.sameCircuit);
    // An empty name would match the first entry in the search below, as a comparison over zero
    // characters succeeds. The default is written into the design itself.
    if (d.spec.opampModel.empty()) d.spec.opampModel = "$IDEAL";
    int found = -1;
    for (int i = 0; i < Count(implid::kOpamp) && found < 0; ++i) {
        const std::string item = GetItemText(implid::kOpamp, i);
        // The stored name needs only to be the start of an entry, whatever its case: "$id" selects
        // "$IDEAL". A name that matches nothing is put into the box as text.
        if (item.size() >= d.spec.opampModel.size() &&
            CompareNoCaseN(item.c_str(), d.spec.opampModel.c_str(), d.spec.opampModel.size()) == 0)
            found = i;
    }
    if (found >= 0)
        SetSel(implid::kOpamp, found);
    else
        SetText(implid::kOpamp, d.spec.opampModel);
}

// Reads all the page's settings at once, whichever control changed. An impedance that cannot be
// evaluated keeps its old value, and the opamp name is cut to 49 characters.
void CFilterImplementationPage::ReadImplementation() {
    FilterSpec& s = sheet_.Design().spec;
    s.impedanceScale = ip_Value(*this, implid::kImpedance, s.impedanceScale);
    s.sameCircuit = GetCheck(implid::kSameCircuit) != 0;
    s.opampModel = GetText(implid::kOpamp).substr(0, 49);
    s.oddLowPassStage = GetSel(implid::kOddLowPass);
    s.oddHighPassStage = GetSel(implid::kOddHighPass);
    s.gainAdjustStage = GetSel(implid::kGainAdjust);
}

// Returns the numbers, from 0 to 7, of the circuits the design offers for its filter type.
// Elliptic and inverse Chebyshev responses are marked as having zeros, since their stopbands
// contain transmission zeros that a stage must be able to produce.
std::vector<int> CFilterImplementationPage::OfferedCircuits() const {
    const FilterDesign& d = sheet_.Design();
    const bool zeros = d.spec.response == kElliptic || d.spec.response == kInverseChebyshev;
    std::vector<int> offered;
    for (int c = 0; c < 8; ++c)
        if (d.CircuitOffered(zeros, c, d.spec.type)) offered.push_back(c);
    return offered;
}

// Rebuilds the list from the design, up to kMaxStages rows. It also writes to the design when Same
// Circuit is set, so it is more than a display step.
void CFilterImplementationPage::FillStages() {
    FilterDesign& d = sheet_.Design();
    SetText(implid::kTypeTitle, sheet_.TypeTitle());
    stages_.DeleteAllRows();
    const int rows = d.StageCount(nullptr, nullptr);
    const int type = d.spec.type, response = d.spec.response;
    for (int i = 0; i < rows && i < kMaxStages; ++i) {
        stages_.SetCell(0, i, std::to_string(i + 1));
        // Copies the first stage's circuit before the name is looked up on the next line. The
        // range checks are needed because type and response index the table.
        if (d.spec.sameCircuit && type >= 0 && type < kTypeCount && response >= 0 && response < kResponseCount)
            d.spec.stageCircuit[type][response][i] = d.spec.stageCircuit[type][response][0];
        stages_.UpdateCell(1, i, StageCircuitName(d.StageCircuitOf(i)));
        stages_.UpdateCell(2, i, StageCellText(d, StageRole::Gain, i));
        stages_.FillStageRow(i);
    }
}

// Replaces circuits that the present type and response do not offer with the first one offered. If
// 0, 2 and 5 are offered, a stage holding 3 becomes 0 and one holding 5 stays. With nothing
// offered, kFleischerTow is used.
void CFilterImplementationPage::RepairCircuits() {
    FilterDesign& d = sheet_.Design();
    const int type = d.spec.type, response = d.spec.response;
    if (type < 0 || type >= kTypeCount || response < 0 || response >= kResponseCount) return;
    const std::vector<int> offered = OfferedCircuits();
    const int first = offered.empty() ? kFleischerTow : offered.front();
    const int rows = d.StageCount(nullptr, nullptr);
    for (int i = 0; i < rows && i < kMaxStages; ++i) {
        int32_t& c = d.spec.stageCircuit[type][response][i];
        bool ok = false;
        for (int o : offered) ok = ok || o == c;
        if (!ok) {
            c = first;
            // The stage count comes from the design, which may have more stages than the list has
            // rows, so a cell is updated only where its row exists.
            if (i < stages_.RowCount()) stages_.UpdateCell(1, i, StageCircuitName(c));
        }
    }
    EnableGainAdjust();
}

// Gain adjustment is a choice only for a notch with at least one Sallen-Key stage or a band pass
// with at least one DABP stage. The rows of the list set how many stages are looked at, so an
// empty list disables the box.
void CFilterImplementationPage::EnableGainAdjust() {
    const FilterDesign& d = sheet_.Design();
    const int rows = stages_.RowCount();
    bool sallenKey = false, dabp = false;
    for (int i = 0; i < rows && i < kMaxStages; ++i) {
        sallenKey = sallenKey || d.StageCircuitOf(i) == kSallenKey;
        dabp = dabp || d.StageCircuitOf(i) == kDabp;
    }
    const bool on = (d.spec.type == kNotch && sallenKey) || (d.spec.type == kBandPass && dabp);
    EnableControl(implid::kGainAdjust, on);
}

// The list is refilled on each activation, since it depends on the design's type and response.
// FillStages comes first because the steps after it go by the list's rows.
bool CFilterImplementationPage::OnSetActive() {
    const bool result = CPropertyPage2::OnSetActive();
    FillStages();
    EnableControl(implid::kOddLowPass, sheet_.Design().spec.type == kLowPass);
    EnableControl(implid::kOddHighPass, sheet_.Design().spec.type == kHighPass);
    EnableGainAdjust();
    RepairCircuits();
    return result;
}

// Commits an open cell editor and reads pending field text before the circuits are checked, so the
// page is left with its edits in the design.
bool CFilterImplementationPage::OnKillActive() {
    if (stages_.EditorVisible()) stages_.CommitEdit();
    if (impedanceDirty_) {
        impedanceDirty_ = false;
        ReadImplementation();
    }
    RepairCircuits();
    return CPropertyPage2::OnKillActive();
}

void CFilterImplementationPage::OnOK() {
    // A value typed into the list and not yet committed by another press counts.
    if (stages_.EditorVisible()) stages_.CommitEdit();
    // Read without looking at the dirty flag, so text in a field that still has the focus is taken
    // too.
    ReadImplementation();
    CPropertyPage2::OnOK();
}

// Recomputes first, so that the refilled cells show the new design.
void CFilterImplementationPage::StagesChanged() {
    sheet_.DesignPage().Recompute();
    FillStages();
}

// A command id is the first id plus the circuit number, and subtracting the first id gives the
// number back. A result outside the eight ids changes nothing.
void CFilterImplementationPage::ShowCircuitMenu(int row, platform::Point screen) {
    platform::Menu menu;
    for (int c : OfferedCircuits()) menu.AddItem(implid::kCircuitCommandFirst + c, StageCircuitName(c));
    const int chosen = menu.TrackPopup(screen);
    if (chosen >= implid::kCircuitCommandFirst && chosen < implid::kCircuitCommandFirst + 8)
        ChooseCircuit(row, chosen - implid::kCircuitCommandFirst);
}

// Sets the circuit of one stage, or of all listed stages when Same Circuit is ticked. With three
// rows, the box clear and row 1 chosen, rows 0 and 2 are skipped.
void CFilterImplementationPage::ChooseCircuit(int row, int circuit) {
    FilterDesign& d = sheet_.Design();
    const int type = d.spec.type, response = d.spec.response;
    if (type < 0 || type >= kTypeCount || response < 0 || response >= kResponseCount || row < 0) return;
    const int rows = stages_.RowCount();
    for (int i = 0; i < rows && i < kMaxStages; ++i) {
        if (!GetCheck(implid::kSameCircuit) && i != row) continue;
        d.spec.stageCircuit[type][response][i] = circuit;
        stages_.UpdateCell(1, i, StageCircuitName(circuit));
    }
    EnableGainAdjust();
    sheet_.DesignPage().Recompute();
    // Must come before FillStages, which goes by the stored Same Circuit setting, while the loop
    // above asked the check box.
    ReadImplementation();
    RecomputeIfShown();
    FillStages();
}

// Clicks and selections take effect at once. Typed text only sets a flag and is read when the
// field loses the focus, so half-typed numbers are not evaluated.
void CFilterImplementationPage::OnControl(int id, Notify what) {
    if (what == Notify::Clicked && id == implid::kSameCircuit) {
        FilterDesign& d = sheet_.Design();
        if (GetCheck(implid::kSameCircuit)) {
            const int type = d.spec.type, response = d.spec.response;
            // Starts at 1 because stage 0 is the source of the copy. Clearing the box leaves the
            // stages with the circuits they have.
            for (int i = 1; i < stages_.RowCount() && i < kMaxStages; ++i) {
                d.spec.stageCircuit[type][response][i] = d.spec.stageCircuit[type][response][0];
                stages_.UpdateCell(1, i, StageCircuitName(d.StageCircuitOf(i)));
            }
        }
        EnableGainAdjust();
        ReadImplementation();
        RecomputeIfShown();
    } else if (what == Notify::Clicked && (resistors_.OnClicked(id) || capacitors_.OnClicked(id))) {
        // The value set has already changed its own state by now; what remains is to read the page
        // and recompute.
        ReadImplementation();
        RecomputeIfShown();
    } else if (what == Notify::SelChanged &&
               (id == implid::kOpamp || id == implid::kOddLowPass || id == implid::kOddHighPass ||
                id == implid::kGainAdjust)) {
        ReadImplementation();
        RecomputeIfShown();
    } else if (what == Notify::TextChanged && (id == implid::kImpedance || id == implid::kOpamp)) {
        // One flag serves both the impedance and the opamp name, as ReadImplementation takes both.
        impedanceDirty_ = true;
    } else if (what == Notify::FocusOut && impedanceDirty_ && (id == implid::kImpedance || id == implid::kOpamp)) {
        impedanceDirty_ = false;
        ReadImplementation();
        RecomputeIfShown();
    }
    // The base class is told of each notification, including those handled above.
    CPropertyPage2::OnControl(id, what);
}

// ---- the passive page ----------------------------------------------------------------------

CPassiveImplementationPage::CPassiveImplementationPage(CFilterSheet& sheet)
    : CImplementationPageBase(sheet, implid::kPassiveTemplate) {
    platform::DialogDesc desc;
    desc.caption = "Implementation";
    desc.cx = 386;
    desc.cy = 218;
    auto& c = desc.controls;
    c.push_back(ControlDesc{ControlKind::GroupBox, -1, "Circuit", 5, 3, 104, 40, 0});
    // The Group style here and on the impedance field marks off Standard and Dual as one set of
    // radio buttons.
    c.push_back(ControlDesc{ControlKind::RadioButton, implid::kStandard, "Standard", 11, 15, 80, 10, st::Group});
    c.push_back(ControlDesc{ControlKind::RadioButton, implid::kDual, "Dual", 11, 27, 80, 10, 0});
    c.push_back(ControlDesc{ControlKind::Static, -1, "Impedance Scale Factor", 120, 8, 90, 8, 0});
    c.push_back(ControlDesc{ControlKind::Edit, implid::kImpedance, "", 214, 6, 60, 12, st::Group});
    c.push_back(ControlDesc{ControlKind::Static, -1, "Source/Load Resistor", 120, 26, 90, 8, 0});
    c.push_back(ControlDesc{ControlKind::Edit, implid::kSourceLoad, "", 214, 24, 60, 12, 0});
    AddValueSetControls(desc, "Resistor Values", implid::kResistorExact, 5, 50);
    AddValueSetControls(desc, "Capacitor Values", implid::kCapacitorExact, 123, 50);
    AddValueSetControls(desc, "Inductor Values", implid::kInductorExact, 241, 50);
    SetDescription(std::move(desc));
}

// The three value sets are bound before ShowImplementation, which calls ShowState on each of them.
bool CPassiveImplementationPage::OnInitDialog() {
    CPropertyPage2::OnInitDialog();
    resistors_.Bind(*this, sheet_.Design().resistorValues, implid::kResistorExact);
    capacitors_.Bind(*this, sheet_.Design().capacitorValues, implid::kCapacitorExact);
    inductors_.Bind(*this, sheet_.Design().inductorValues, implid::kInductorExact);
    AddSheetEdit(implid::kImpedance);
    AddSheetEdit(implid::kSourceLoad);
    ShowImplementation();
    return true;
}

void CPassiveImplementationPage::ShowImplementation() {
    const FilterSpec& s = sheet_.Design().spec;
    resistors_.ShowState();
    capacitors_.ShowState();
    inductors_.ShowState();
    SetText(implid::kImpedance, ip_Number(s.impedanceScale));
    SetText(implid::kSourceLoad, ip_Number(s.sourceLoadR));
    // Only a ladderForm of 1 shows as Dual; other values show as Standard.
    CheckRadio(implid::kStandard, implid::kDual, s.ladderForm == 1 ? implid::kDual : implid::kStandard);
}

// Falls back to the stored impedance and resistor values when their text cannot be evaluated. The
// form is stored as 0 for Standard and 1 for Dual.
void CPassiveImplementationPage::ReadImplementation() {
    FilterSpec& s = sheet_.Design().spec;
    s.impedanceScale = ip_Value(*this, implid::kImpedance, s.impedanceScale);
    s.sourceLoadR = ip_Value(*this, implid::kSourceLoad, s.sourceLoadR);
    s.ladderForm = GetCheck(implid::kStandard) ? 0 : 1;
}

void CPassiveImplementationPage::OnOK() {
    // Takes in text still being edited before the base class handles the OK.
    ReadImplementation();
    CPropertyPage2::OnOK();
}

// The radio button ids are tested first, then the value sets are offered the click in turn, and
// the first to accept it ends the search. Typed numbers wait for the focus to leave, as on the
// active page.
void CPassiveImplementationPage::OnControl(int id, Notify what) {
    if (what == Notify::Clicked && (id == implid::kStandard || id == implid::kDual || resistors_.OnClicked(id) ||
                                    capacitors_.OnClicked(id) || inductors_.OnClicked(id))) {
        ReadImplementation();
        RecomputeIfShown();
    } else if (what == Notify::TextChanged && (id == implid::kImpedance || id == implid::kSourceLoad)) {
        fieldDirty_ = true;
    } else if (what == Notify::FocusOut && fieldDirty_ && (id == implid::kImpedance || id == implid::kSourceLoad)) {
        fieldDirty_ = false;
        ReadImplementation();
        RecomputeIfShown();
    }
    CPropertyPage2::OnControl(id, what);
}

}  // namespace filter
