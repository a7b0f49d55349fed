/*
 * Runs the IBIS to SPICE dialog and the menu command that opens it. Choices flow one way:
 * LoadIbisFile checks a file and prepares its records, FillEntries lists the pins, signals or
 * models of the chosen component, FillRows turns the selected entries into rows_, and
 * UpdateCurveBoxes settles which curves the preview may show. CreateModelFile hands the same rows_
 * to the translator and writes the library. root_, translator_ and the pin pointers in entryPins_
 * and rows_ refer to records held through check_, so they must be dropped or refilled whenever
 * check_ is replaced. While busy_ is set, control events and Cancel are ignored, which keeps those
 * records in place during a translation.
 */
#include "ibis/ui/ibistospicedlg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <strings.h>

#include "core/cmdline.h"
#include "core/filestream.h"
#include "core/paths.h"
#include "core/result.h"
#include "core/textfile.h"
#include "ibis/settings.h"
#include "plots/ranges.h"
#include "shell/document.h"
#include "shell/report.h"
#include "shell/ui/help.h"
#include "shell/ui/colorgrid.h"
#include "shell/ui/colortable.h"
#include "shell/ui/filetypes.h"
#include "shell/ui/mainframe.h"
#include "text/textdoc.h"

using namespace ibisdlg;
using platform::ControlKind;
using platform::Notify;

namespace ibis {

namespace {

// Passed by address to the dialog base class, so it has to outlive each dialog object.
platform::Point id_position{-1, -1};

// The curve boxes in caption order, with the colour pair each belongs to:
// clamps and V-I tables share their colours with the waveforms.
constexpr int id_CurveBoxes[8] = {PowerClamp, GroundClamp, Pullup, Pulldown, RisingLow, RisingHigh, FallingLow, FallingHigh};
// Boxes i and i + 4 can share a colour because OnControl and UpdateCurveBoxes keep V-I curves and
// waveforms from being shown together.
constexpr int id_ColourOf[8] = {0, 1, 2, 3, 0, 1, 2, 3};
const platform::Color id_Colours[4] = {platform::MakeColor(220, 0, 0), platform::MakeColor(0, 150, 0),
                                       platform::MakeColor(0, 0, 230), platform::MakeColor(200, 0, 200)};
// Position c in this array also picks the check box, the sample line and the pen style of a
// corner, so a change of order has to be made in id_CornerBoxes, the captions and both style
// arrays too.
constexpr int id_Corners[3] = {kTyp, kMin, kMax};
constexpr int id_CornerBoxes[3] = {ShowTyp, ShowMin, ShowMax};

// Builds the layout in code: the fixed controls first, then the curve and corner boxes from loops
// whose index i is added to a base id. OnDrawItem gets i back by subtracting that base, so the ids
// from CurveSwatch (8) and CornerSample (3) have to stay consecutive.
platform::DialogDesc id_Desc() {
    using namespace platform::style;
    platform::DialogDesc d;
    d.caption = "IBIS to SPICE";
    d.cx = 548;
    d.cy = 350;
    d.controls = {
        {ControlKind::Static, 0, "Input File", 7, 8, 50, 9, 0},
        {ControlKind::Edit, InputEdit, "", 60, 6, 418, 12, Group},
        {ControlKind::Button, InputBrowse, "Browse...", 484, 5, 56, 14, 0},
        {ControlKind::Static, 0, "Output File", 7, 24, 50, 9, 0},
        {ControlKind::Edit, OutputEdit, "", 60, 22, 418, 12, Group},
        {ControlKind::Button, OutputBrowse, "Browse...", 484, 21, 56, 14, 0},
        {ControlKind::Static, 0, "Component", 7, 40, 60, 9, 0},
        {ControlKind::ComboBox, Components, "", 7, 50, 120, 80, Group},
        {ControlKind::GroupBox, 0, "View By:", 7, 68, 120, 44, 0},
        {ControlKind::RadioButton, ViewPin, "Pin", 14, 79, 100, 10, Group},
        {ControlKind::RadioButton, ViewSignal, "Signal", 14, 89, 100, 10, 0},
        {ControlKind::RadioButton, ViewModel, "Model", 14, 99, 100, 10, 0},
        {ControlKind::Static, ListLabel, "Pin", 7, 116, 120, 9, 0},
        {ControlKind::ListBox, Entries, "", 7, 126, 120, 96, Group | MultiSelect},
        {ControlKind::Button, SelectAll, "Select All", 7, 224, 60, 14, 0},
        {ControlKind::ListView, Rows, "", 134, 40, 180, 182, Group},
        {ControlKind::OwnerButton, Preview, "", 320, 40, 220, 120, NoTabStop},
    };
    const char* curveCaptions[8] = {"Power Clamp", "Ground Clamp", "Pullup", "Pulldown",
                                    "Rising Waveform for VFIX = 1", "Rising Waveform for VFIX = 2",
                                    "Falling Waveform for VFIX = 1", "Falling Waveform for VFIX = 2"};
    for (int i = 0; i < 8; ++i) {
        // Boxes 0 to 3 form the left column and 4 to 7 the right one, four lines each: i = 5 gives
        // x = 406 and y = 168 + 11 = 179.
        const int x = i < 4 ? 332 : 406, y = 168 + (i % 4) * 11;
        d.controls.push_back({ControlKind::OwnerButton, CurveSwatch + i, "", x - 10, y + 2, 6, 6, NoTabStop});
        d.controls.push_back({ControlKind::CheckBox, id_CurveBoxes[i], curveCaptions[i], x, y, i < 4 ? 66 : 134, 10,
                              i == 0 ? Group : 0u});
    }
    const char* cornerCaptions[3] = {"Typ", "Min", "Max"};
    for (int i = 0; i < 3; ++i) {
        d.controls.push_back({ControlKind::OwnerButton, CornerSample + i, "", 322 + i * 62, 216, 16, 6, NoTabStop});
        d.controls.push_back({ControlKind::CheckBox, id_CornerBoxes[i], cornerCaptions[i], 340 + i * 62, 214, 40, 10, 0});
    }
    d.controls.push_back({ControlKind::Static, 0, "Points", 134, 228, 30, 9, 0});
    d.controls.push_back({ControlKind::Edit, Points, "", 166, 226, 40, 12, Number});
    d.controls.push_back({ControlKind::CheckBox, ShowWarnings, "Show Warnings", 214, 227, 80, 10, 0});
    d.controls.push_back({ControlKind::Edit, Log, "", 7, 244, 533, 80, MultiLine | ReadOnly});
    d.controls.push_back({ControlKind::Button, CreateGolden, "Create Golden Waveforms Check File", 7, 330, 150, 14, 0});
    d.controls.push_back({ControlKind::Button, CreateStandard, "Create Standard IBIS Models", 162, 330, 120, 14, 0});
    d.controls.push_back({ControlKind::Button, platform::dlgid::Help, "&Help...", 428, 330, 50, 14, 0});
    d.controls.push_back({ControlKind::Button, Close, "Close", 490, 330, 50, 14, 0});
    return d;
}

bool id_Same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Strips spaces and tabs at both ends only; a text of nothing else becomes empty, which callers
// treat as no file name.
std::string id_Trimmed(std::string s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// The input path with its extension replaced by "lib".
std::string id_LibraryPath(const std::string& input) {
    std::string out = input;
    const size_t slash = out.rfind('/');
    const size_t dot = out.rfind('.');
    // A dot counts only after the last slash, so a dotted directory stays whole: "/x/chip.ibs"
    // gives "/x/chip.lib", while "/a.b/chip" gives "/a.b/chip.lib".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) out.erase(dot);
    return out + ".lib";
}

// The low- (which 0) or high-fixture (1) waveform of a model: of two, the one
// with the lower V_fixture is the low one.
const Waveform* id_Waveform(const MDL& m, bool rising, int which) {
    const auto& list = rising ? m.rising : m.falling;
    if (list.empty()) return nullptr;
    // A single waveform counts as the low one, so asking for the high one gives null.
    if (list.size() == 1) return which == 0 ? list[0].get() : nullptr;
    // Only the first two waveforms are looked at, a missing V_fixture counts as 0, and equal
    // fixtures keep the file's order. With fixtures 3.3 and 0 swap is true, so which 0 picks
    // list[1] (0 V) and which 1 picks list[0] (3.3 V).
    const bool swap = list[1]->vFixture.value_or(0.0) < list[0]->vFixture.value_or(0.0);
    return list[static_cast<size_t>(which ^ (swap ? 1 : 0))].get();
}

// Maps an index of id_CurveBoxes to the model's own table, or to null when the model lacks it.
// Boxes 4 to 7 are rising low, rising high, falling low and falling high: box 5 asks id_Waveform
// for (rising, 1), box 6 for (falling, 0).
const Table* id_CurveTable(const MDL& m, int box) {
    switch (box) {
    case 0: return m.powerClamp.get();
    case 1: return m.gndClamp.get();
    case 2: return m.pullup.get();
    case 3: return m.pulldown.get();
    default: {
        const Waveform* w = id_Waveform(m, box == 4 || box == 5, box == 5 || box == 7 ? 1 : 0);
        return w ? &w->table : nullptr;
    }
    }
}

// Shows the written library: a text window already open on it reads it
// again, else one opens.
void id_ShowLibrary(const std::string& path) {
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
        if (d->Kind() == kDocText && path == d->PathName())
            if (auto* text = dynamic_cast<CTxtDoc*>(d)) {
                // A text window that cannot read the file again is closed. The return below
                // follows at once, so the loop never steps on from a document that was just
                // closed.
                if (text->LoadTextFile() != 0) text->OnCloseDocument();
                else if (text->MainView()) text->MainView()->ActivateFrame();
                return;
            }
    int code = 0;
    OpenTextFile(path.c_str(), kOpenTextNoRecent, &code);
}

}  // namespace

// A null or empty fileToRun gives the interactive dialog; otherwise OnInitDialog translates that
// file and ends the dialog itself, with golden_ choosing the kind of library.
CIbisToSpiceDlg::CIbisToSpiceDlg(platform::Window* parent, const char* fileToRun, bool golden)
    : CDialog2(ibisdlg::Dialog, &id_position, parent), fileToRun_(fileToRun ? fileToRun : ""), golden_(golden) {
    SetDescription(id_Desc());
    if (DemoPlaying()) {
        // A demo starts from empty fields: the user's last file, which may be
        // gone by now, is neither loaded nor replaced by the demo's.
        demoKept_ = Settings();
        // Only the two paths are cleared; demoKept_ holds a copy of all the settings, which
        // EndDialogHere puts back.
        Settings().inputFile.clear();
        Settings().outputFile.clear();
    }
}

CIbisToSpiceDlg::~CIbisToSpiceDlg() = default;

bool CIbisToSpiceDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    // The four columns take 1/7 and three times 2/7 of the width. The floor of 70 keeps them
    // usable in a tiny control, with widths of 10, 20, 20 and 20.
    const int width = std::max(GetItemRect(Rows).Width() - 4, 70);
    AddColumn(Rows, "Pin", width / 7);
    AddColumn(Rows, "Signal", width * 2 / 7);
    AddColumn(Rows, "Model", width * 2 / 7);
    AddColumn(Rows, "Type", width * 2 / 7);
    CheckRadio(ViewPin, ViewModel, viewBy_);
    // Waveforms start checked and V-I curves do not; for a non-driver with no checked curve to
    // show, UpdateCurveBoxes turns the clamp curves on instead.
    for (int box : {RisingLow, RisingHigh, FallingLow, FallingHigh, ShowMin, ShowTyp, ShowMax}) SetCheck(box, 1);
    TranslatorSettings& s = Settings();
    // Batch runs use a fixed 400 points, here and again in CreateModelFile, whatever the user last
    // entered.
    if (BatchMode()) s.points = 400;
    SetText(Points, std::to_string(s.points));
    // Has to be set before LoadIbisFile, which reads the box back into the settings.
    SetCheck(ShowWarnings, s.showWarnings ? 1 : 0);
    if (!fileToRun_.empty()) s.inputFile = fileToRun_;
    SetText(InputEdit, s.inputFile);
    SetText(OutputEdit, s.outputFile);
    // A successful load replaces the output path just shown with one derived from the input path.
    if (!s.inputFile.empty()) LoadIbisFile();
    if (!fileToRun_.empty()) {
        // Started with a file: everything in it is translated and the dialog
        // ends by itself, with OK only when the library was written.
        int result = 2;
        if (root_) {
            // FillRows is called after the loop because the translator is given rows_, not the
            // list selection.
            for (int i = 0; i < Count(Entries); ++i) SetItemSelected(Entries, i, true);
            FillRows();
            // CreateModelFile also returns 0 when it had nothing to do, for instance with an empty
            // output path, so written_ is what proves that a library exists.
            if (CreateModelFile(golden_) == 0 && written_) result = 1;
        }
        EndDialogHere(result);
        return true;
    }
    EnableControls(true);
    return true;
}

// The one way out for both Close and an unattended run. The translator refers to *root_, and root_
// comes from check_'s checker, so they are released in that order.
void CIbisToSpiceDlg::EndDialogHere(int result) {
    translator_.reset();
    root_ = nullptr;
    check_.reset();
    // The check log was shown in the dialog; nothing reads the file after it.
    RemoveIbisTemporaryFiles(false);
    // Keeps the path for the next time the dialog opens. It must come before the demo's settings
    // are put back, or the demo's path would overwrite the user's.
    Settings().outputFile = id_Trimmed(GetText(OutputEdit));
    if (demoKept_) Settings() = *demoKept_;
    EndDialogSavingRect(result);
}

void CIbisToSpiceDlg::OnHelp() { HelpByKeyword(this, kIbisHelpTopic); }

// Enter in a field moves nothing: the dialog only closes through Close.
void CIbisToSpiceDlg::OnOK() {}

// Ignored while a translation runs, since closing would destroy the translator and the records it
// is working on. The result 2 is also what an unattended run returns on failure.
void CIbisToSpiceDlg::OnCancel() {
    if (busy_) return;
    EndDialogHere(2);
}

// Checks the file into a local object first and replaces the dialog's state only once the file
// proved readable. Returns true only when records are loaded; a file that was read but failed the
// check leaves the lists empty and its log on show.
bool CIbisToSpiceDlg::LoadIbisFile() {
    TranslatorSettings& s = Settings();
    // The box is read only here, so changing it has no effect until the next load.
    s.showWarnings = GetCheck(ShowWarnings) != 0;
    auto check = std::make_unique<IbisFileCheck>();
    // An empty name skips the checker and counts as a failed check, so the code below clears the
    // dialog.
    const int rc = s.inputFile.empty() ? kIbisCheckFailed
                                       : RunIbisFileCheck(*check, s.inputFile, CheckLogPath(), s.showWarnings);
    if (check->unreadable) {
        // Nothing read: what the dialog shows of the previous file stays.
        ReportMessage(FormattedMessage("unable to open file %s.").Args(s.inputFile.c_str()));
        return false;
    }
    // The old translator and root_ must go before check_ is replaced, because they refer to the
    // old records.
    translator_.reset();
    root_ = nullptr;
    check_ = std::move(check);
    // These hold pointers to pins of the previous file and would dangle if kept.
    entryPins_.clear();
    rows_.clear();
    Reset(Components);
    Reset(Entries);
    Reset(Rows);
    if (rc == 0) {
        root_ = check_->checker.Current();
        if (root_) {
            translator_ = std::make_unique<Translator>(*root_, InstalledTestCircuitRunner());
            // Prepare changes the records themselves, so the preview also shows interpolated NA
            // entries and the waveforms built from ramps.
            translator_->Prepare();
            for (const auto& c : root_->components) Add(Components, c->name);
            if (Count(Components) > 0) SetSel(Components, 0);
            FillEntries();
        }
        SetText(OutputEdit, id_LibraryPath(s.inputFile));
    }
    // A file that was read but not loaded explains itself in the log.
    // The output file named for the previous file goes with it: Create has
    // nothing to translate until a file loads.
    if (rc != 0) SetText(OutputEdit, std::string());
    SetText(Log, s.inputFile.empty() ? std::string() : check_->log.str());
    // Needed here as well as in FillRows, because a failed load never reaches FillEntries and the
    // curve boxes would stay enabled for the old model.
    UpdateCurveBoxes();
    EnableControls(true);
    return rc == 0 && root_ != nullptr;
}

// Fills the entry list for the current view. entryPins_[i] is the pin behind list line i, so both
// must be filled together and in the same order. Without a valid component it leaves the entries
// empty and lets FillRows clear the rows.
void CIbisToSpiceDlg::FillEntries() {
    entryPins_.clear();
    Reset(Entries);
    const int c = GetSel(Components);
    if (!root_ || c < 0 || c >= static_cast<int>(root_->components.size())) {
        FillRows();
        return;
    }
    const CMPNT& component = *root_->components[static_cast<size_t>(c)];
    std::vector<std::string> signals, models;
    for (const PIN& p : component.pins) {
        // Signals and models are counted once each, by exact comparison, for the numbers in the
        // radio captions.
        if (std::find(signals.begin(), signals.end(), p.signal) == signals.end()) signals.push_back(p.signal);
        if (std::find(models.begin(), models.end(), p.model) == models.end()) models.push_back(p.model);
    }
    SetText(ViewPin, "Pin (" + std::to_string(component.pins.size()) + ")");
    SetText(ViewSignal, "Signal (" + std::to_string(signals.size()) + ")");
    SetText(ViewModel, "Model (" + std::to_string(models.size()) + ")");
    for (const PIN& p : component.pins) {
        const std::string& key = viewBy_ == ViewSignal ? p.signal : viewBy_ == ViewModel ? p.model : p.name;
        if (viewBy_ != ViewPin) {
            bool seen = false;
            // In signal and model view the first pin with a given key stands for all of them;
            // FillRows later finds the others again. Pin view lists every pin, even when names
            // repeat.
            for (const PIN* q : entryPins_)
                seen = seen || (viewBy_ == ViewSignal ? q->signal : q->model) == key;
            if (seen) continue;
        }
        entryPins_.push_back(&p);
        Add(Entries, key);
    }
    // Preselects the first entry that leads to a driver, directly or through a selector, and entry
    // 0 when there is none.
    int first = 0;
    for (size_t i = 0; i < entryPins_.size(); ++i)
        if (NamesDriver(*root_, entryPins_[i]->model)) {
            first = static_cast<int>(i);
            break;
        }
    if (!entryPins_.empty()) SetItemSelected(Entries, first, true);
    // viewBy_ is the id of the chosen radio button, so its caption supplies the label: "Model (5)"
    // is cut at the first space to "Model".
    const std::string caption = GetText(viewBy_);
    SetText(ListLabel, caption.substr(0, caption.find(' ')));
    FillRows();
}

// Rebuilds rows_ and the row list from the selected entries. Line i of the list is rows_[i], which
// DisplayedModel relies on.
void CIbisToSpiceDlg::FillRows() {
    SetRedraw(Rows, false);
    Reset(Rows);
    rows_.clear();
    const int c = GetSel(Components);
    if (root_ && c >= 0 && c < static_cast<int>(root_->components.size())) {
        const CMPNT& component = *root_->components[static_cast<size_t>(c)];
        std::vector<const PIN*> pins;
        for (int index : GetSelectedItems(Entries)) {
            if (index < 0 || index >= static_cast<int>(entryPins_.size())) continue;
            const PIN* entry = entryPins_[static_cast<size_t>(index)];
            if (viewBy_ == ViewPin) {
                pins.push_back(entry);
                continue;
            }
            // A signal or model entry stands for every pin of the component that shares it, so all
            // of these are collected.
            for (const PIN& p : component.pins)
                if ((viewBy_ == ViewSignal ? p.signal == entry->signal : p.model == entry->model)) pins.push_back(&p);
        }
        // Selectors are expanded here, so one pin can give several rows.
        rows_ = BuildListRows(*root_, pins);
    }
    int selected = -1;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const ListRow& r = rows_[i];
        const int row = Add(Rows, r.pin);
        SetCellText(Rows, row, 1, r.signal);
        SetCellText(Rows, row, 2, r.model);
        SetCellText(Rows, row, 3, r.type);
        const MDL* m = root_ ? root_->FindModel(r.model) : nullptr;
        // The first row with a driver model is the one shown; without a driver it is row 0, and
        // with no rows nothing is selected.
        if (selected < 0 && m && IsDriverType(m->type)) selected = row;
    }
    if (selected < 0 && !rows_.empty()) selected = 0;
    SetRedraw(Rows, true);
    if (selected >= 0) SetSel(Rows, selected);
    UpdateCurveBoxes();
}

// Gives the model of the selected row, matched without regard to case. It is null when nothing is
// loaded, no row is selected or the file does not define the model, and callers have to allow for
// that.
const MDL* CIbisToSpiceDlg::DisplayedModel() const {
    if (!root_) return nullptr;
    const int row = GetSel(Rows);
    if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    for (const auto& m : root_->models)
        if (id_Same(m->name, rows_[static_cast<size_t>(row)].model)) return m.get();
    return nullptr;
}

// Brings the curve boxes, the golden button and the preview into line with the displayed model. It
// has to run after each change of the row, of the loaded file or of busy_.
void CIbisToSpiceDlg::UpdateCurveBoxes() {
    const MDL* m = DisplayedModel();
    bool anyChecked = false;
    for (int i = 0; i < 8; ++i) {
        const Table* t = m ? id_CurveTable(*m, i) : nullptr;
        // The typical corner alone decides: a table whose first row has no typical value is not
        // offered, even if it has minimum or maximum values.
        const bool available = t && TableHasData(t, kTyp);
        if (i >= 4) {
            std::string caption = i < 6 ? "Rising Waveform" : "Falling Waveform";
            if (available) {
                // i % 2 turns boxes 4 to 7 into low, high, low, high.
                const Waveform* w = id_Waveform(*m, i < 6, i % 2);
                caption += " for VFIX = " + FormatG(w->vFixture.value_or(0.0));
            }
            SetText(id_CurveBoxes[i], caption);
        }
        EnableControl(id_CurveBoxes[i], available);
        // An unavailable box keeps its mark but does not count as checked, so the mark takes
        // effect again for a later model that has the curve.
        anyChecked = anyChecked || (available && GetCheck(id_CurveBoxes[i]));
    }
    if (m && !anyChecked) {
        const bool driver = IsDriverType(m->type);
        // With nothing to show, a driver gets its waveforms (boxes 4 to 7) and any other model its
        // clamps (boxes 0 and 1), as far as the model has them.
        for (int i = driver ? 4 : 0; i < (driver ? 8 : 2); ++i)
            if (IsControlEnabled(id_CurveBoxes[i])) SetCheck(id_CurveBoxes[i], 1);
    }
    bool vi = false, wave = false;
    for (int i = 0; i < 8; ++i)
        if (IsControlEnabled(id_CurveBoxes[i]) && GetCheck(id_CurveBoxes[i])) (i < 4 ? vi : wave) = true;
    // Marks kept from an earlier model can bring both kinds back at once. Volts and seconds cannot
    // share an x axis, so the waveforms win and the V-I boxes are cleared.
    if (vi && wave)
        for (int i = 0; i < 4; ++i) SetCheck(id_CurveBoxes[i], 0);
    bool golden = root_ != nullptr;
    // Only a list of exactly one row is examined: its model needs at least one rising and one
    // falling waveform. With several rows the button stays available.
    if (golden && rows_.size() == 1) {
        const MDL* only = root_->FindModel(rows_.front().model);
        golden = only && id_Waveform(*only, true, 0) && id_Waveform(*only, false, 0);
    }
    EnableControl(CreateGolden, golden && !busy_);
    Redraw(Preview);
}

// Switches the controls that need a loaded file apart from those that must work without one, such
// as the paths and Close. The golden button is only ever turned off here; turning it on is left to
// UpdateCurveBoxes, which knows the rows.
void CIbisToSpiceDlg::EnableControls(bool enable) {
    const bool loaded = enable && root_ != nullptr;
    for (int id : {ViewPin, ViewSignal, ViewModel, CreateStandard, Components, Entries, SelectAll, Rows, Points})
        EnableControl(id, loaded);
    if (!loaded) EnableControl(CreateGolden, false);
    for (int id : {ibisdlg::Close, InputBrowse, OutputBrowse, InputEdit, OutputEdit}) EnableControl(id, enable);
}

// Translates rows_ and writes the library. A non-zero result means the user has already seen a
// message; 0 covers both success and nothing to do, and written_ tells these apart.
int CIbisToSpiceDlg::CreateModelFile(bool golden) {
    if (!root_ || !translator_ || busy_) return 0;
    TranslatorSettings& s = Settings();
    if (!BatchMode()) {
        // atoi gives 0 for text that does not start with a number, so such input fails the lower
        // limit too.
        const int points = std::atoi(GetText(Points).c_str());
        if (points < 10 || points > 10000) {
            ReportMessage(FormattedMessage("Please enter an integer between %d and %d.").Args(10, 10000));
            FocusControl(Points);
            return kResultShown;
        }
        s.points = points;
    }
    // Cleared before the output path is tested, so returning for an empty path does not leave the
    // mark of an earlier success.
    written_ = false;
    const std::string output = id_Trimmed(GetText(OutputEdit));
    if (output.empty()) return 0;
    s.outputFile = output;
    // From here until it is cleared, OnControl and OnCancel do nothing, so no event can replace
    // the records or the rows that Write is reading.
    busy_ = true;
    EnableControls(false);
    TranslateOptions options;
    options.golden = golden;
    options.points = BatchMode() ? 400 : s.points;
    options.outputPath = output;
    options.testCircuitPath = TestCircuitPath();
    const int c = GetSel(Components);
    const CMPNT* component =
        c >= 0 && c < static_cast<int>(root_->components.size()) ? root_->components[static_cast<size_t>(c)].get() : nullptr;
    // The library is collected in memory, so the output file is not touched until Write has
    // finished.
    std::ostringstream text;
    translator_->Write(text, component, rows_, options);
    // The test circuit's run leaves its output beside it: nothing of it is kept.
    RemoveTestCircuitFiles();
    // Written whole through a temporary file, so a failure leaves any earlier library as it was.
    const int result = ReplaceFileContents(output.c_str(), text.str());
    if (result) {
        // Results just above kResultErrnoBase carry an errno value as their offset, which strerror
        // can explain; other codes get a general text.
        const bool systemError = result > kResultErrnoBase && result < kResultErrnoBase + kRunTimeErrorCount;
        ReportMessage(FormattedMessage("Error in writing file %s: %s.")
                          .Args(output.c_str(), systemError ? std::strerror(result - kResultErrnoBase) : "write failed"));
    } else {
        written_ = true;
        id_ShowLibrary(output);
    }
    // Has to be cleared before UpdateCurveBoxes, which leaves the golden button off while busy_ is
    // set.
    busy_ = false;
    EnableControls(true);
    UpdateCurveBoxes();
    return result ? kResultShown : 0;
}

void CIbisToSpiceDlg::OnControl(int id, Notify what) {
    if (busy_) return;
    if (id == InputEdit && what == Notify::FocusOut) {
        std::string text = id_Trimmed(GetText(InputEdit));
        // Leaving the field loads a file only when its text differs from the path in use, so
        // merely tabbing through it costs nothing.
        if (text != Settings().inputFile) {
            char path[kPathSize];
            std::snprintf(path, sizeof path, "%s", text.c_str());
            // The search writes the path it found into the buffer, hence the copy. The field then
            // shows that path, so the next focus change compares equal and does not load again.
            if (!text.empty() && FindFileOnPaths(path, kPathData) == 0) text = path;
            Settings().inputFile = text;
            SetText(InputEdit, text);
            LoadIbisFile();
        }
        return;
    }
    if (id == Components && what == Notify::SelChanged) {
        FillEntries();
        return;
    }
    if (id == Entries && what == Notify::SelChanged) {
        FillRows();
        return;
    }
    if (id == Rows && what == Notify::SelChanged) {
        UpdateCurveBoxes();
        return;
    }
    if (what != Notify::Clicked) return;
    for (int i = 0; i < 8; ++i)
        if (id == id_CurveBoxes[i]) {
            // Turning a box on clears the four of the other kind: i = 2 clears 4 to 7, i = 5
            // clears 0 to 3. UpdateCurveBoxes is not called, as it would check the default curves
            // again as soon as the user cleared the last one.
            if (GetCheck(id))
                for (int j = i < 4 ? 4 : 0, end = j + 4; j < end; ++j) SetCheck(id_CurveBoxes[j], 0);
            Redraw(Preview);
            return;
        }
    switch (id) {
    case ViewPin:
    case ViewSignal:
    case ViewModel:
        viewBy_ = id;
        FillEntries();
        return;
    case SelectAll:
        for (int i = 0; i < Count(Entries); ++i) SetItemSelected(Entries, i, true);
        FillRows();
        return;
    // The corners affect the preview only; none of them is passed to the translator.
    case ShowMin:
    case ShowTyp:
    case ShowMax: Redraw(Preview); return;
    case InputBrowse: {
        char path[kPathSize] = "";
        std::snprintf(path, sizeof path, "%s", Settings().inputFile.c_str());
        if (ShowFileDialog(0, true, this, GetSearchPath(kPathLibrary), path, sizeof path, "IBIS (*.IBS)|*.IBS|", "Open",
                           nullptr) == 1 &&
            *path) {
            // Unlike leaving the field, choosing a file here always loads it, so picking the same
            // one again rereads it.
            Settings().inputFile = path;
            SetText(InputEdit, path);
            LoadIbisFile();
        }
        return;
    }
    // Changes the field only; CreateModelFile reads the path from there when it writes.
    case OutputBrowse: {
        char path[kPathSize] = "";
        std::snprintf(path, sizeof path, "%s", id_Trimmed(GetText(OutputEdit)).c_str());
        if (ShowFileDialog(0, false, this, "", path, sizeof path, "SPICE library (*.LIB)|*.LIB|", "Save As",
                           nullptr) == 1 &&
            *path)
            SetText(OutputEdit, path);
        return;
    }
    case CreateGolden: CreateModelFile(true); return;
    case CreateStandard: CreateModelFile(false); return;
    case platform::dlgid::Help: OnHelp(); return;
    case ibisdlg::Close: OnCancel(); return;
    default: return;
    }
}

void CIbisToSpiceDlg::OnDrawItem(platform::DrawItemInfo& item) {
    if (!item.surface) return;
    platform::DrawSurface& s = *item.surface;
    if (item.id == Preview) {
        DrawCurvePreview(s, item.rect);
        return;
    }
    if (item.id >= CurveSwatch && item.id < CurveSwatch + 8) {
        s.FillRect(item.rect, id_Colours[id_ColourOf[item.id - CurveSwatch]]);
        return;
    }
    // Draws the legend of the corners: solid for typical, dashes for minimum and dots for maximum,
    // in the same order as the pen styles of DrawCurvePreview.
    if (item.id >= CornerSample && item.id < CornerSample + 3) {
        s.FillRect(item.rect, shell::DialogBackgroundBrush());
        const platform::PenStyle styles[3] = {platform::PenStyle::Solid, platform::PenStyle::Dash,
                                              platform::PenStyle::Dot};
        platform::PenDesc pen = platform::PenDesc::Solid(platform::MakeColor(0, 0, 0));
        pen.style = styles[item.id - CornerSample];
        s.SetPen(pen);
        const int y = (item.rect.top + item.rect.bottom) / 2;
        s.Line(item.rect.left, y, item.rect.right, y);
        return;
    }
    CDialog2::OnDrawItem(item);
}

namespace {

// A colour-table row's colour; `fallback` before the table is built.
platform::Color id_RowColor(int row, platform::Color fallback) {
    const ColorTableRow* r = GetColorRow(row);
    return r ? r->color : fallback;
}

}  // namespace

platform::Color PreviewLabelColor() { return id_RowColor(kRowWindowFrame, platform::MakeColor(0, 0, 0)); }

// Draws in two passes over the same curves: the first finds the ranges, the second plots with
// them. Without a displayed model or any numeric point only the grid and axes appear, without
// labels.
void CIbisToSpiceDlg::DrawCurvePreview(platform::DrawSurface& s, const platform::Rect& box) {
    // The window's colour under a grid of the shadow colour: rows of the
    // colour table, which follow the desktop's theme.
    s.FillRect(box, id_RowColor(kRowWindow, platform::MakeColor(255, 255, 255)));
    s.FrameRect(box, platform::BrushDesc::Solid(platform::MakeColor(128, 128, 128)));
    // Room for the axis labels inside the control.
    const platform::Rect area{box.left + 34, box.top + 6, box.right - 8, box.bottom - 16};
    if (area.IsEmpty()) return;
    platform::PenDesc grid = platform::PenDesc::Solid(id_RowColor(kRowButtonShadow, platform::MakeColor(128, 128, 128)));
    grid.style = platform::PenStyle::Dot;
    s.SetPen(grid);
    // The grid always divides the area into tenths, whatever the ranges turn out to be.
    for (int i = 1; i < 10; ++i) {
        const int x = area.left + area.Width() * i / 10, y = area.top + area.Height() * i / 10;
        s.Line(x, area.top, x, area.bottom);
        s.Line(area.left, y, area.right, y);
    }
    s.SetPen(platform::PenDesc::Solid(platform::MakeColor(0, 0, 0)));
    s.Line(area.left, area.bottom, area.right, area.bottom);
    s.Line(area.left, area.top, area.left, area.bottom);
    const MDL* m = DisplayedModel();
    if (!m) return;
    // First pass: the ranges of every checked curve at every checked corner.
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool first = true, waveform = false;
    // Both passes go through this one filter, so the ranges always belong to the curves that are
    // drawn. The c given to visit is a position in id_Corners, not the corner's own value.
    auto each = [&](auto&& visit) {
        for (int i = 0; i < 8; ++i) {
            if (!IsControlEnabled(id_CurveBoxes[i]) || !GetCheck(id_CurveBoxes[i])) continue;
            const Table* t = id_CurveTable(*m, i);
            if (!t) continue;
            for (int c = 0; c < 3; ++c)
                if (GetCheck(id_CornerBoxes[c]) && TableHasData(t, id_Corners[c])) visit(i, *t, c);
        }
    };
    each([&](int i, const Table& t, int c) {
        waveform = waveform || i >= 4;
        for (const RNGP& r : t.rows) {
            const Value& y = r.At(id_Corners[c]);
            if (!y.IsNumber()) continue;
            const double x = RowAbscissa(r, id_Corners[c]);
            // The first numeric point seeds all four limits; starting from 0 would force the
            // origin into every range.
            if (first) {
                xMin = xMax = x;
                yMin = yMax = y.v;
                first = false;
            }
            xMin = std::min(xMin, x), xMax = std::max(xMax, x);
            yMin = std::min(yMin, y.v), yMax = std::max(yMax, y.v);
        }
    });
    if (first) return;
    double step = 0;
    if (yMax > yMin) NiceRange(10, yMax, yMin, &yMax, &yMin, &step);
    if (waveform) {
        // A run from 0 that ends between 1 and 10 ns is rounded up to whole nanoseconds: 4.3 ns
        // becomes 5 ns. Taking off 1e-6 first keeps an end of 3 ns at 3 when the multiplication
        // gives slightly more than 3. V-I curves keep the exact range of their data.
        if (xMin == 0 && xMax > 1e-9 && xMax < 1e-8)
            xMax = std::ceil(xMax * 1e9 - 1e-6) * 1e-9;
        else if (xMax > xMin)
            NiceRange(10, xMax, xMin, &xMax, &xMin, &step);
    }
    // px and py divide by the width of the range, so it must not be zero.
    if (xMax <= xMin) xMin = 0, xMax = 1;
    if (yMax <= yMin) yMin = 0, yMax = 1;
    auto px = [&](double x) { return area.left + static_cast<int>(std::lround((x - xMin) / (xMax - xMin) * area.Width())); };
    // Surface coordinates grow downwards, so the height is taken off the bottom: for a range of 0
    // to 5 and a height of 100, y = 2.5 lies 50 above it.
    auto py = [&](double y) { return area.bottom - static_cast<int>(std::lround((y - yMin) / (yMax - yMin) * area.Height())); };
    // The clip has to be undone before the labels, which lie outside the plot area.
    s.SaveState();
    s.IntersectClipRect(area);
    const platform::PenStyle styles[3] = {platform::PenStyle::Solid, platform::PenStyle::Dash, platform::PenStyle::Dot};
    each([&](int i, const Table& t, int c) {
        std::vector<platform::Point> points;
        for (const RNGP& r : t.rows) {
            const Value& y = r.At(id_Corners[c]);
            // A value that is not a number is left out, so the line runs straight between its
            // neighbours.
            if (y.IsNumber()) points.push_back({px(RowAbscissa(r, id_Corners[c])), py(y.v)});
        }
        platform::PenDesc pen = platform::PenDesc::Solid(id_Colours[id_ColourOf[i]]);
        pen.style = styles[c];
        s.SetPen(pen);
        if (points.size() > 1) s.Polyline(points.data(), static_cast<int>(points.size()));
    });
    s.RestoreState();
    // The labels in the window's text colour, left and top aligned at the
    // points given.
    s.SetTextColor(PreviewLabelColor());
    s.SetBackgroundMode(platform::BackgroundMode::Transparent);
    s.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
    const double xs[3] = {xMin, (xMin + xMax) / 2, xMax}, ys[3] = {yMin, (yMin + yMax) / 2, yMax};
    // Labels the start, middle and end of each axis, with k counting from the left and from the
    // bottom. Each is roughly centred on its position and then clamped, so the outer ones stay
    // inside the control.
    for (int k = 0; k < 3; ++k) {
        const std::string xl = FormatG(xs[k]);
        const int w = s.GetTextExtent(xl).cx;
        s.TextOut({std::clamp(area.left + area.Width() * k / 2 - w / 2, box.left + 1, box.right - w - 1), area.bottom + 2},
                  xl);
        const std::string yl = FormatG(ys[k]);
        s.TextOut({box.left + 2, std::clamp(area.bottom - area.Height() * k / 2 - 6, box.top + 1, box.bottom - 14)}, yl);
    }
}

bool IbisCommandTarget::OnCommand(int id) {
    if (id != kCmdIbisToSpice) return false;
    // The dialog object lives only as long as the command, so whatever should last until the next
    // opening has to be kept outside it, as Settings() is.
    CIbisToSpiceDlg dialog(GetMainFrame());
    dialog.DoModal();
    return true;
}

bool IbisCommandTarget::OnUpdateCommand(platform::CommandState& state) {
    if (state.Id() != kCmdIbisToSpice) return false;
    // The command is greyed in analysis mode; a translation may itself run a transient analysis
    // through the installed runner.
    state.Enable(!InAnalysisMode());
    return true;
}

IbisCommandTarget& IbisCommands() {
    // Constructed on the first call and shared by all callers, so it does not depend on the order
    // in which other static objects are set up.
    static IbisCommandTarget target;
    return target;
}

}  // namespace ibis
