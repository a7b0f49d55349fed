// The Implementation pages of the filter designers: how the designed stages
// become a circuit. The active page lists the stages with their circuit,
// gain, F0, Q0 and FN and chooses the circuits, the opamp model, the
// first-order and gain stages; the passive page chooses the ladder form and
// the source and load resistance. Both choose the impedance scale and the
// component value sets.
#pragma once

#include <string>

#include "filter/ui/stagelistctrl.h"
#include "shell/dialogs.h"

namespace filter {

class CFilterSheet;

namespace implid {
constexpr int kActiveTemplate = 16450;
constexpr int kPassiveTemplate = 16451;
constexpr int kTypeTitle = 16454;
constexpr int kStages = 16455;
constexpr int kSameCircuit = 16289;
constexpr int kImpedance = 16290;
constexpr int kOpamp = 16291;
constexpr int kOddLowPass = 16294;
constexpr int kOddHighPass = 16295;
constexpr int kGainAdjust = 16296;
constexpr int kResistorExact = 16297;  // then the file name and Browse...
constexpr int kCapacitorExact = 16300;
constexpr int kInductorExact = 16303;
constexpr int kSourceLoad = 16306;
constexpr int kStandard = 16307;
constexpr int kDual = 16308;
constexpr int kCircuitCommandFirst = 1000;
}  // namespace implid

// The Exact box, file name and Browse button of one value set.
class ValueSetControls {
public:
    void Bind(CPropertyPage2& page, ValueSet& set, int exactId) {
        page_ = &page;
        set_ = &set;
        exactId_ = exactId;
    }
    void ShowState();
    // Exact or Browse pressed: true when the id was one of the set's.
    bool OnClicked(int id);
    void Browse();

private:
    CPropertyPage2* page_ = nullptr;
    ValueSet* set_ = nullptr;
    int exactId_ = 0;
};

class CImplementationPageBase : public CPropertyPage2 {
public:
    CImplementationPageBase(CFilterSheet& sheet, unsigned templateId);

protected:
    // The value-set groups at the bottom-left of the page.
    static void AddValueSetControls(platform::DialogDesc& desc, const char* title, int exactId, int x, int y);
    void RecomputeIfShown();
    CFilterSheet& sheet_;
    ValueSetControls resistors_, capacitors_;
};

class CFilterImplementationPage : public CImplementationPageBase, public StageListOwner {
public:
    explicit CFilterImplementationPage(CFilterSheet& sheet);

    void ShowImplementation();
    void ReadImplementation();
    void FillStages();
    void RepairCircuits();
    void EnableGainAdjust();
    // The circuits offered for the current type and response, in code order.
    std::vector<int> OfferedCircuits() const;
    // A circuit chosen from a stage's menu.
    void ChooseCircuit(int row, int circuit);
    CStageListCtrl& Stages() { return stages_; }

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    void OnOK() override;
    void OnControl(int id, platform::Notify what) override;

    FilterDesign& StageDesign() override;
    void StagesChanged() override;
    void ShowCircuitMenu(int row, platform::Point screen) override;

private:
    CStageListCtrl stages_;
    bool impedanceDirty_ = false;
};

class CPassiveImplementationPage : public CImplementationPageBase {
public:
    explicit CPassiveImplementationPage(CFilterSheet& sheet);

    void ShowImplementation();
    void ReadImplementation();

    bool OnInitDialog() override;
    void OnOK() override;
    void OnControl(int id, platform::Notify what) override;

private:
    ValueSetControls inductors_;
    bool fieldDirty_ = false;
};

}  // namespace filter
