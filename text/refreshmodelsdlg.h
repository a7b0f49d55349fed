// Edit > Refresh Models...: copies the library models a circuit's parts use
// into the circuit's own text, or brings copies already there up to date.
#pragma once

#include "platform/command.h"
#include "shell/dialogs.h"

class CCTDoc;

namespace refreshdlg {
constexpr unsigned Dialog = 16600;
constexpr int kCmdRefreshModels = 12913;
constexpr int ModelStatements = 16601;
constexpr int Subcircuits = 16602;
constexpr int ActionAdd = 16603;
constexpr int ActionUpdate = 16604;
}  // namespace refreshdlg

class CRefreshModelsDlg : public CDialog2 {
public:
    explicit CRefreshModelsDlg(platform::Window* parent);
    bool OnInitDialog() override;
    void OnOK() override;

    // The choices taken by OK.
    bool models = true;
    bool subcircuits = true;
    bool update = true;
};

// Runs the dialog on the circuit and refreshes it: 0, or the compile's code.
// Nothing happens while an analysis is open.
int RefreshModels(CCTDoc* document);

class RefreshModelsCommandTarget final : public platform::CommandTarget {
public:
    bool OnCommand(int id) override;
    // Enabled for a circuit or SPICE text window while no analysis is open.
    bool OnUpdateCommand(platform::CommandState& state) override;
};
RefreshModelsCommandTarget& RefreshModelsCommands();
