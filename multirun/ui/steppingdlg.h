// Analysis > Stepping... (F11): the twenty stepping panels of the running
// analysis kind, each a tab, and the choice between nested and simultaneous
// stepping. OK writes the panels into the kind's records; a panel switched on
// switches Monte Carlo off for the kind.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "document/cfanalysis.h"
#include "shell/dialogs.h"

class CDoc;

constexpr unsigned kSteppingTemplate = 18100;
enum SteppingControl : int {
    kIdStepName = 18101,
    kIdStepParameter = 18102,
    kIdStepFrom = 18103,
    kIdStepTo = 18104,
    kIdStepValue = 18105,
    kIdStepLinear = 18106,
    kIdStepLog = 18107,
    kIdStepList = 18108,
    kIdStepComponent = 18109,
    kIdStepModel = 18110,
    kIdStepSymbolic = 18111,
    kIdStepYes = 18113,
    kIdStepNo = 18114,
    kIdStepSimultaneous = 18115,
    kIdStepNested = 18116,
    kIdStepTabs = 18117,
    kIdStepToLabel = 18118,
    kIdStepFromLabel = 18119,
    kIdStepValueLabel = 18120,
    kIdStepDefault = 18123,
    kIdStepAllOn = 18124,
    kIdStepAllOff = 18125,
};

class CSteppingDlg : public CDialog2 {
public:
    CSteppingDlg(AnalysisKindSettings& settings, CDoc* circuit, int firstPanel = 0);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify notification) override;
    void OnOK() override;
    int ShownPanel() const { return shown_; }

private:
    // A panel's texts (Name, Parameter, From, To, Step) and those last typed
    // for each method (Log, Linear, List: From, To, Step).
    struct Panel {
        std::array<std::string, 5> texts;
        std::array<std::array<std::string, 3>, 3> byMethod;
        int32_t flags = kStepLinear | kStepComponent;
    };
    void ShowPanel(int panel);
    void ReadPanel();
    void UpdateMethodControls();
    void UpdateTabLabel(int panel);
    // The name list of the shown panel's type and the parameter list of its name.
    void FillLists();
    // Empty range texts get the range around the target's present value.
    void SuggestValues();
    // A new name, parameter or type: the range texts go and new ones are suggested.
    void TargetChanged();
    const std::vector<std::string>& Names(int32_t typeFlags);
    static int MethodSlot(int32_t flags);

    AnalysisKindSettings& settings_;
    CDoc* circuit_;
    std::array<Panel, kStepRecordCount> panels_;
    int shown_;
    // The name lists of Component, Model and Symbolic, made when first shown.
    std::array<std::optional<std::vector<std::string>>, 3> names_;
    bool symbolicAllowed_ = false;
};
