/*
 * Runs the active and passive filter designers as one modal property sheet around a single
 * FilterDesign record. The constructor loads defaults, then the saved settings, then adds the
 * pages, which work on the sheet they are given. While the sheet is open, its buttons reset the
 * record or show response plots. After OK, RunFilterDesigner saves the record and makes the final
 * design from it. One file-level pointer marks the open sheet, so a second designer cannot start
 * on top of it.
 */
#include "filter/ui/filtersheet.h"

#include <cstdio>

#include "analysis/start.h"
#include "core/cmdline.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "filter/designer.h"
#include "filter/settings.h"
#include "filter/ui/responsewindows.h"
#include "shell/runstate.h"
#include "shell/ui/help.h"

namespace filter {

namespace {

CFilterSheet* fs_current = nullptr;
// Not owned here. While it is null, RunFilterDesigner skips stopping the dynamic mode.
DynamicModePort* fs_dynamicModes = nullptr;
// Both designers open where either was last left, always on the Design
// page: its design runs as the sheet opens.
platform::Point fs_position{-1, -1};

}  // namespace

CFilterSheet* CurrentFilterSheet() { return fs_current; }

// Hands back the port that was installed before, so a caller can put it back later.
DynamicModePort* InstallDynamicModePort(DynamicModePort* port) {
    DynamicModePort* previous = fs_dynamicModes;
    fs_dynamicModes = port;
    return previous;
}

std::string FilterSettingsPath(bool active) {
    char path[kPathSize];
    MakeHomePath(path, FilterSettingsFileName(active));
    return path;
}

CFilterSheet::CFilterSheet(bool active, platform::Window* parent)
    : CPropertySheet2(active ? "Active Filter Designer" : "Passive Filter Designer", &fs_position, parent, nullptr),
      active_variant_(active),
      design_page_(*this),
      options_(*this) {
    design_.active = active ? 1 : 0;
    // Must come before the settings are read, because it resets the record and would wipe out
    // loaded values.
    SetVariantDefaults();
    if (active)
        active_ = std::make_unique<CFilterImplementationPage>(*this);
    else
        passive_ = std::make_unique<CPassiveImplementationPage>(*this);
    design_.viewCircuit = 1;
    design_.autoScale = 1;
    // The pages show what the last OK left; nothing is said about a file
    // that is missing or damaged.
    settingsPath_ = FilterSettingsPath(active);
    ReadFilterSettings(design_, settingsPath_.c_str());
    // Makes the last designed specification equal to the one just loaded, so the two agree before
    // the first design runs.
    design_.lastDesignedSpec = design_.spec;
    SetTypeTitle(FilterTypeName(design_.spec.type));
    // Only one of the two implementation pointers is set, so the sheet gets three pages: Design,
    // Implementation, Options.
    AddPage(&design_page_);
    if (active_) AddPage(active_.get());
    if (passive_) AddPage(passive_.get());
    AddPage(&options_);
    windows_ = std::make_unique<ResponseWindows>(*this);
    // The button row: Default, Bode, Step, Impulse, OK, Cancel, Help.
    ShowApplyButton(false);
    ShowHelpButton(true);
    // Each button goes in ahead of OK, so the order of these calls is the order from left to
    // right.
    AddButton(sheetid::kDefault, "Default", platform::dlgid::Ok);
    AddButton(sheetid::kBode, "Bode", platform::dlgid::Ok);
    AddButton(sheetid::kStep, "Step", platform::dlgid::Ok);
    AddButton(sheetid::kImpulse, "Impulse", platform::dlgid::Ok);
}

// The response windows hold a reference to this sheet, so they go first, while the record and
// pages still exist. RunFilterDesigner normally clears fs_current earlier; the test covers a sheet
// destroyed while it is still registered.
CFilterSheet::~CFilterSheet() {
    windows_.reset();
    CloseAttachedCircuit();
    if (fs_current == this) fs_current = nullptr;
}

const char* CFilterSheet::GetSettingsFileName() const { return FilterSettingsFileName(IsActive()); }

void CFilterSheet::SetVariantDefaults() {
    design_.SetDefaults();
    // The first loop stops before kDelay, and the second fills that type alone with its own
    // circuit.
    if (IsActive()) {
        // Sallen-Key for the first four types (the record's own default) and
        // MFB for delay stages.
        for (int t = 0; t < kDelay; ++t)
            for (int r = 0; r < kResponseCount; ++r)
                for (int i = 0; i < kMaxStages; ++i) design_.spec.stageCircuit[t][r][i] = kSallenKey;
        for (int r = 0; r < kResponseCount; ++r)
            for (int i = 0; i < kMaxStages; ++i) design_.spec.stageCircuit[kDelay][r][i] = kMfb;
    } else {
        design_.spec.ladderForm = 0;
        design_.inductorValues.exact = 1;
    }
}

bool CFilterSheet::OnInitDialog() {
    const bool result = CPropertySheet2::OnInitDialog();
    ResponseWindows::EnableButtons(*this, true);
    return result;
}

void CFilterSheet::ResetToDefaults() {
    // SetVariantDefaults resets the whole record, so these two choices are kept aside and put back
    // afterwards.
    const int32_t view = design_.viewCircuit, autoScale = design_.autoScale;
    SetVariantDefaults();
    design_.viewCircuit = view;
    design_.autoScale = autoScale;
    design_.setArrays = 1;
    // The controls must be filled before Recompute, which reads the page: otherwise the old field
    // texts would overwrite the new defaults. Pages not yet initialised have no controls to
    // refresh and are skipped.
    if (design_page_.IsInitialised()) {
        design_page_.SetRadios();
        design_page_.FillFields();
        design_page_.ShowFields();
        design_page_.Recompute();
        design_page_.Redraw(designid::kSketch);
    }
    // Comes after the Design page is refilled, because the name is built from the field texts.
    MakeMacroName();
    if (options_.IsInitialised()) options_.ShowOptions();
    if (active_ && active_->IsInitialised()) {
        active_->ShowImplementation();
        active_->FillStages();
    }
    if (passive_ && passive_->IsInitialised()) passive_->ShowImplementation();
}

void CFilterSheet::MakeMacroName() {
    const FilterSpec& s = design_.spec;
    // An out-of-range type is treated as low-pass, which keeps the index into s.mode and the
    // tables valid. Delay has no mode of its own to look up and takes the mode 2 path.
    const int type = s.type >= 0 && s.type < kTypeCount ? s.type : kLowPass;
    const int mode = type == kDelay ? 2 : s.mode[type];
    int first = 0, second = 0;
    if (mode == 1) {
        static const int firsts[] = {16242, 16272, 16250, 16260, 16282};
        static const int seconds[] = {16244, 16274, 16255, 16265, 16281};
        first = firsts[type];
        second = seconds[type];
    } else if (type == kBandPass || type == kNotch) {
        // In mode 2, band-pass and notch share one pair of fields, and low-pass and high-pass
        // share another.
        first = 16231, second = 16233;
    } else if (type == kDelay) {
        first = 16282, second = 16281;
    } else {
        first = 16221, second = 16223;
    }
    // The fields as the page shows them; the record's numbers before it was shown.
    auto text = [&](int id) {
        if (design_page_.IsInitialised()) return design_page_.GetText(id).substr(0, 100);
        int count = 0;
        const DesignField* fields = DesignFields(&count);
        for (int i = 0; i < count; ++i) {
            if (fields[i].id != id) continue;
            char buffer[40];
            // A field with an integer member prints that; otherwise its double is used. With %.16g
            // trailing zeros are dropped, so 1000.0 gives "1000".
            if (fields[i].integer)
                std::snprintf(buffer, sizeof buffer, "%d", s.*fields[i].integer);
            else
                std::snprintf(buffer, sizeof buffer, "%.16g", s.*fields[i].number);
            return std::string(buffer);
        }
        // An id missing from the table gives an empty text.
        return std::string();
    };
    char folder[kPathSize] = {};
    GetPathListEntry(kPathLibrary, folder, 0);
    std::string name = folder;
    // A folder "lib" becomes "lib/", "lib/" stays as it is, and an empty folder leaves a bare file
    // name.
    if (!name.empty() && name.back() != '/') name += '/';
    name += MacroNameStem(design_, text(first), text(second)) + ".MAC";
    design_.macroName = name.substr(0, 260);
}

void CFilterSheet::CloseResponseWindows() {
    // The windows are created late in the constructor and released first in the destructor; calls
    // outside that span do nothing.
    if (windows_) windows_->CloseAll();
}

void CFilterSheet::ReplotResponseWindows() {
    if (windows_) windows_->ReplotAll();
}

void CFilterSheet::UpdateAttachedCircuit() {
    // The flag is raised for this one update only, so later designs do not inherit it.
    design_.updateInPlace = 1;
    attached_.Update(design_);
    design_.updateInPlace = 0;
}

void CFilterSheet::CloseAttachedCircuit() {
    attached_.Close();
    // Clears the record's pointer too, so that it does not outlive the closed circuit.
    design_.attachedCircuit = nullptr;
}

void CFilterSheet::OnButton(int id) {
    switch (id) {
    case sheetid::kDefault: ResetToDefaults(); break;
    case sheetid::kBode: windows_->Show(kPlotBode); break;
    case sheetid::kStep: windows_->Show(kPlotStep); break;
    case sheetid::kImpulse: windows_->Show(kPlotImpulse); break;
    default: CPropertySheet2::OnButton(id); break;
    }
}

void CFilterSheet::OnHelp() { HelpByKeyword(this, IsActive() ? "Active Filter Designer" : "Passive Filter Designer"); }

int RunFilterDesigner(bool active, platform::Window* parent) {
    // The dynamic mode is stopped before the analysis test, so the test sees the state that
    // follows. A refused call returns 0 but has already stopped that mode.
    if (RunState().dynamicMode && fs_dynamicModes) fs_dynamicModes->StopDynamicMode();
    if (RunningAnalysisKind() != -1 || fs_current) return 0;
    int result = 0;
    {
        // The inner scope keeps the sheet alive through the final design, since the record is a
        // member of it.
        CFilterSheet sheet(active, parent);
        fs_current = &sheet;
        result = sheet.DoModal();
        fs_current = nullptr;
        if (result == platform::dlgid::Ok) {
            FilterDesign& design = sheet.Design();
            // A demo leaves the user's settings file untouched, yet the final design is still
            // made.
            if (!DemoPlaying()) WriteFilterSettings(design, sheet.SettingsPath().c_str());
            DesignFilter(design, 1);
        }
    }
    return result;
}

bool FilterCommandTarget::OnCommand(int id) {
    if (id != kCmdActiveFilters && id != kCmdPassiveFilters) return false;
    // The result is dropped: the command counts as handled even if the sheet was cancelled or did
    // not open.
    RunFilterDesigner(id == kCmdActiveFilters, nullptr);
    return true;
}

bool FilterCommandTarget::OnUpdateCommand(platform::CommandState& state) {
    if (state.Id() != kCmdActiveFilters && state.Id() != kCmdPassiveFilters) return false;
    // The fs_current test disables both commands while either designer is open.
    state.Enable(RunningAnalysisKind() == -1 && !RunState().running && !fs_current);
    return true;
}

FilterCommandTarget& FilterCommands() {
    static FilterCommandTarget target;
    return target;
}

}  // namespace filter
