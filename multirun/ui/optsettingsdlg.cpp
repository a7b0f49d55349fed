/*
 * Runs a modal dialog over the program-wide optimizer settings. EditOptimizerSettings builds the
 * dialog and waits for it. Opening copies the three stored texts into the edits, Default
 * overwrites the edits alone, and OK copies the edits back and has them evaluated before the
 * dialog closes. Until OK the shared settings stay untouched, which is why Cancel needs no undo
 * code.
 */
#include "multirun/ui/optsettingsdlg.h"

#include "multirun/optimizer.h"
#include "shell/document.h"

namespace {

// Lives at file level because the dialog base is given its address, so one variable serves each
// opening of the dialog.
platform::Point os_position{-1, -1};

platform::DialogDesc os_Description() {
    using platform::ControlKind;
    platform::DialogDesc desc;
    desc.caption = "Optimizer Settings";
    desc.controls = {
        {ControlKind::Static, -1, "Maximum Relative Per-iteration Change", 7, 9, 150, 8, 0},
        {ControlKind::Edit, kIdOptSetTolerance, "", 160, 7, 60, 12, 0},
        {ControlKind::Static, -1, "Maximum Percentage Change", 7, 27, 150, 8, 0},
        {ControlKind::Edit, kIdOptSetPercent, "", 160, 25, 60, 12, 0},
        {ControlKind::Static, -1, "Initial Range Factor", 7, 45, 150, 8, 0},
        {ControlKind::Edit, kIdOptSetRangeFactor, "", 160, 43, 60, 12, 0},
        {ControlKind::DefaultButton, platform::dlgid::Ok, "&OK", 7, 64, 50, 14, 0},
        {ControlKind::Button, platform::dlgid::Cancel, "&Cancel", 62, 64, 50, 14, 0},
        {ControlKind::Button, kIdOptSetDefault, "&Default", 117, 64, 50, 14, 0},
        {ControlKind::Button, kCmdDialogHelp, "&Help...", 172, 64, 48, 14, 0},
    };
    desc.cx = 227;
    desc.cy = 85;
    return desc;
}

}  // namespace

COptimizerSettingsDlg::COptimizerSettingsDlg() : CDialog2(kOptimizerSettingsTemplate, &os_position, nullptr) {
    SetDescription(os_Description());
}

bool COptimizerSettingsDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    const multirun::OptimizerSettings& settings = multirun::CurrentOptimizerSettings();
    SetText(kIdOptSetTolerance, settings.tolText);
    SetText(kIdOptSetPercent, settings.percentTolText);
    SetText(kIdOptSetRangeFactor, settings.rangeFactorText);
    return true;
}

void COptimizerSettingsDlg::OnControl(int id, platform::Notify notification) {
    if (id == kIdOptSetDefault && notification == platform::Notify::Clicked) {
        // Only the edits: Cancel still keeps what was stored.
        const multirun::OptimizerSettings defaults;
        // A freshly constructed OptimizerSettings carries the default texts; they reach the shared
        // settings through OnOK.
        SetText(kIdOptSetTolerance, defaults.tolText);
        SetText(kIdOptSetPercent, defaults.percentTolText);
        SetText(kIdOptSetRangeFactor, defaults.rangeFactorText);
        return;
    }
    CDialog2::OnControl(id, notification);
}

void COptimizerSettingsDlg::OnOK() {
    // The texts are kept as typed; the run evaluates them (a text that is no
    // number gives what the quiet evaluation yields, as a stored file would).
    multirun::OptimizerSettings& settings = multirun::CurrentOptimizerSettings();
    // The reference goes straight to the shared settings, so these assignments take effect at
    // once.
    settings.tolText = GetText(kIdOptSetTolerance);
    settings.percentTolText = GetText(kIdOptSetPercent);
    settings.rangeFactorText = GetText(kIdOptSetRangeFactor);
    // Evaluation has to follow all three assignments, otherwise it would work from a mix of old
    // and new texts.
    multirun::EvaluateOptimizerSettings();
    CDialog2::OnOK();
}

int EditOptimizerSettings(platform::Window* parent) {
    COptimizerSettingsDlg dialog;
    dialog.SetParentWindow(parent);
    // Any way of closing other than OK counts as Cancel and gives 2.
    return dialog.DoModal() == platform::dlgid::Ok ? 1 : 2;
}
