// The Active and Passive Filter Designer sheets: the design record with its
// Design, Implementation and Options pages, the run-time buttons Default,
// Bode, Step and Impulse, the settings file read on opening and written on
// OK, and the Design menu commands that open them.
#pragma once

#include <memory>
#include <string>

#include "filter/ui/attachedcircuit.h"
#include "filter/ui/designpage.h"
#include "filter/ui/implpages.h"
#include "filter/ui/optionspage.h"
#include "platform/command.h"
#include "shell/dialogs.h"

namespace filter {

constexpr int kCmdActiveFilters = 16100;
constexpr int kCmdPassiveFilters = 16470;

namespace sheetid {
constexpr int kDefault = 16132;
constexpr int kBode = 16130;
constexpr int kStep = 16133;
constexpr int kImpulse = 16134;
}  // namespace sheetid

class ResponseWindows;

class CFilterSheet : public CPropertySheet2 {
public:
    CFilterSheet(bool active, platform::Window* parent);
    ~CFilterSheet() override;

    bool IsActive() const { return active_variant_; }
    FilterDesign& Design() { return design_; }
    const std::string& TypeTitle() const { return typeTitle_; }
    void SetTypeTitle(const std::string& title) { typeTitle_ = title.substr(0, 100); }
    const std::string& SettingsPath() const { return settingsPath_; }

    // "Active.flt" or "Passive.flt".
    virtual const char* GetSettingsFileName() const;
    // The Default button: every specification, stage circuit and option back
    // to its default but the Show and Auto Scale boxes.
    virtual void ResetToDefaults();
    // The variant's defaults on top of the record's.
    void SetVariantDefaults();

    void MakeMacroName();
    void CloseResponseWindows();
    void ReplotResponseWindows();
    // The Bode, impulse and step windows of the sheet.
    ResponseWindows& Responses() { return *windows_; }
    // The circuit window that follows the design while Show is on: filled
    // again in place, and closed with the sheet or when Show goes off.
    void UpdateAttachedCircuit();
    void CloseAttachedCircuit();
    CCirDoc* AttachedCircuitDocument() const { return attached_.Circuit(); }

    CFilterDesignPage& DesignPage() { return design_page_; }
    CFilterOptionsPage& OptionsPage() { return options_; }
    CFilterImplementationPage* ActiveImplementation() { return active_.get(); }
    CPassiveImplementationPage* PassiveImplementation() { return passive_.get(); }

    bool OnInitDialog() override;
    void OnButton(int id) override;
    void OnHelp() override;

private:
    // First: the pages ask for the variant while they are built.
    const bool active_variant_;
    FilterDesign design_;
    std::string typeTitle_;
    std::string settingsPath_;
    CFilterDesignPage design_page_;
    std::unique_ptr<CFilterImplementationPage> active_;
    std::unique_ptr<CPassiveImplementationPage> passive_;
    CFilterOptionsPage options_;
    std::unique_ptr<ResponseWindows> windows_;
    AttachedCircuit attached_;
};

// The sheet open now (null when none); the demo player closes it through this.
CFilterSheet* CurrentFilterSheet();

// Where a designer keeps its settings file: the program's home folder.
std::string FilterSettingsPath(bool active);

// The Design menu command: stops a running dynamic mode, then (outside an
// analysis) runs the sheet; on OK writes the settings file (not during a
// demo) and makes the final design, which builds the circuit or macro.
// Returns the sheet's result (0 when it was not opened).
int RunFilterDesigner(bool active, platform::Window* parent);

// Stops the dynamic AC or DC mode the Design menu commands find running;
// installed by the window program.
class DynamicModePort {
public:
    virtual ~DynamicModePort() = default;
    virtual void StopDynamicMode() = 0;
};
DynamicModePort* InstallDynamicModePort(DynamicModePort* port);

class FilterCommandTarget final : public platform::CommandTarget {
public:
    bool OnCommand(int id) override;
    // Enabled while no analysis is open and nothing long is running.
    bool OnUpdateCommand(platform::CommandState& state) override;
};
FilterCommandTarget& FilterCommands();

}  // namespace filter
