// Optimizer Settings (Settings... of the Optimize dialog): the three texts
// the minimiser runs by, kept program-wide in tarn.dat. OK stores the texts
// and evaluates them; Default only refills the edits.
#pragma once

#include <string>

#include "shell/dialogs.h"

constexpr unsigned kOptimizerSettingsTemplate = 19900;
enum OptimizerSettingsControl : int {
    kIdOptSetTolerance = 19901,
    kIdOptSetPercent = 19903,
    kIdOptSetRangeFactor = 1431,
    kIdOptSetDefault = 1348,
};

class COptimizerSettingsDlg final : public CDialog2 {
public:
    COptimizerSettingsDlg();
    bool OnInitDialog() override;
    void OnOK() override;
    void OnControl(int id, platform::Notify notification) override;
};

// Opens the dialog: 1 after OK (settings stored and evaluated), 2 after
// Cancel (nothing changed).
int EditOptimizerSettings(platform::Window* parent);
