/*
 * Shows the Monte Carlo settings of one analysis kind and writes them back when OK is pressed.
 * OnInitDialog fills the controls from the settings and puts defaults in place of missing texts;
 * nothing is written until OnOK. The distribution and the on switch share the bits of mcOptions
 * with other flags, so OnOK replaces just those bits. Switching Monte Carlo on also switches off
 * the stepping of the same settings.
 */
#include "multirun/ui/mcoptionsdlg.h"

#include "core/memory.h"
#include "document/cfanalysis.h"
#include "shell/document.h"

namespace {

// The base class gets the address of this, so it has to outlive the dialogs.
platform::Point mo_position{-1, -1};

// Strips blanks and tabs at both ends; a text of nothing else becomes empty.
std::string mo_Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

platform::DialogDesc mo_Description() {
    using platform::ControlDesc;
    using platform::ControlKind;
    platform::DialogDesc desc;
    desc.caption = "Monte Carlo Options";
    desc.controls = {
        {ControlKind::GroupBox, -1, "Distribution to Use:", 7, 4, 100, 52, 0},
        {ControlKind::RadioButton, kIdMcGauss, "Gauss", 14, 16, 80, 10, platform::style::Group},
        {ControlKind::RadioButton, kIdMcUniform, "Uniform", 14, 28, 80, 10, 0},
        {ControlKind::RadioButton, kIdMcWorstCase, "Worst Case", 14, 40, 80, 10, 0},
        {ControlKind::GroupBox, -1, "Status:", 114, 4, 80, 52, 0},
        {ControlKind::RadioButton, kIdMcOn, "On", 121, 16, 60, 10, platform::style::Group},
        {ControlKind::RadioButton, kIdMcOff, "Off", 121, 28, 60, 10, 0},
        {ControlKind::Static, -1, "Number of Runs", 7, 64, 70, 8, 0},
        {ControlKind::Edit, kIdMcRuns, "", 80, 62, 60, 12, 0},
        {ControlKind::CheckBox, kIdMcZeroTolerance, "Show Zero Tolerance Curve", 7, 80, 130, 10, 0},
        {ControlKind::Static, -1, "Report When", 7, 98, 70, 8, 0},
        {ControlKind::Edit, kIdMcReportWhen, "", 80, 96, 114, 12, 0},
        {ControlKind::Static, -1, "Seed", 7, 116, 70, 8, 0},
        {ControlKind::Edit, kIdMcSeed, "", 80, 114, 60, 12, 0},
        {ControlKind::DefaultButton, platform::dlgid::Ok, "&OK", 7, 136, 50, 14, 0},
        {ControlKind::Button, platform::dlgid::Cancel, "&Cancel", 62, 136, 50, 14, 0},
        {ControlKind::Button, kCmdDialogHelp, "&Help...", 144, 136, 50, 14, 0},
    };
    desc.cx = 201;
    desc.cy = 157;
    return desc;
}

}  // namespace

// The settings are held by reference and must live as long as the dialog; circuit may be null.
CMCOptionsDlg::CMCOptionsDlg(AnalysisKindSettings& settings, CDoc* circuit)
    : CDialog2(kMonteCarloOptionsTemplate, &mo_position, nullptr), settings_(settings), circuit_(circuit) {
    SetDescription(mo_Description());
}

bool CMCOptionsDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    // A null text shows its default, and OK then stores that default as if it had been typed.
    SetText(kIdMcRuns, settings_.mcRuns ? settings_.mcRuns : "10");
    SetCheck(kIdMcZeroTolerance, settings_.mcZeroTolerance ? 1 : 0);
    SetText(kIdMcSeed, settings_.mcSeed ? settings_.mcSeed : "0");
    SetText(kIdMcReportWhen, settings_.mcPerformance ? settings_.mcPerformance : "");
    // A circuit that never chose a distribution stores 0, which a run takes
    // as Gauss: the dialog shows what the run will use.
    const int distribution = settings_.mcOptions & 3;
    // The low two bits hold 1 to 3 in the order of the button ids, which must stay consecutive: 2
    // gives 17157 + 2 - 1 = 17158, Uniform.
    CheckRadio(kIdMcGauss, kIdMcWorstCase, kIdMcGauss + (distribution ? distribution : 1) - 1);
    CheckRadio(kIdMcOn, kIdMcOff, settings_.mcOptions & kMonteCarloOn ? kIdMcOn : kIdMcOff);
    return true;
}

void CMCOptionsDlg::OnOK() {
    const int checked = GetCheckedRadio(kIdMcGauss, kIdMcWorstCase);
    // Clears the distribution and the on bit; the other bits of mcOptions pass through unchanged.
    int32_t options = settings_.mcOptions & ~(3 | kMonteCarloOn);
    // Gauss over a stored 0 keeps the 0 (the same choice), so that OK without
    // a change leaves the circuit's bytes as they were.
    const bool keptDefault = (settings_.mcOptions & 3) == 0 && checked == kIdMcGauss;
    // The reverse of OnInitDialog's mapping: Worst Case gives 17159 - 17157 + 1 = 3.
    if (checked && !keptDefault) options |= checked - kIdMcGauss + 1;
    const bool on = GetCheckedRadio(kIdMcOn, kIdMcOff) == kIdMcOn;
    if (on) {
        options |= kMonteCarloOn;
        // Monte Carlo and stepping are never both switched on.
        for (StepVariable& step : settings_.steps) step.flags &= ~kStepOn;
    }
    settings_.mcOptions = options;
    // The three texts are stored as typed apart from outer blanks; whether they are valid numbers
    // or conditions is not checked here.
    SetString(&settings_.mcRuns, mo_Trim(GetText(kIdMcRuns)).c_str());
    SetString(&settings_.mcSeed, mo_Trim(GetText(kIdMcSeed)).c_str());
    SetString(&settings_.mcPerformance, mo_Trim(GetText(kIdMcReportWhen)).c_str());
    settings_.mcZeroTolerance = GetCheck(kIdMcZeroTolerance) ? 1 : 0;
    // OK marks the circuit modified even when no setting was changed.
    if (circuit_) circuit_->SetModifiedFlag(true);
    CDialog2::OnOK();
}
