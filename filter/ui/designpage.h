// The Design page of the filter designers: type, response and mode, the
// specification fields of the current type and mode, the order each response
// needs, a sketch of the tolerance scheme and the poles and zeros. Every
// change designs the filter again at once (Recompute).
#pragma once

#include <string>

#include "filter/ui/stagelistctrl.h"
#include "shell/dialogs.h"

namespace filter {

class CFilterSheet;

namespace designid {
constexpr int kTemplate = 16101;
constexpr int kSketch = 16199;
constexpr int kTypeFirst = 16200;  // Low-Pass ... Delay: 16200 to 16204
constexpr int kResponseFirst = 16205;  // Butterworth ... Inverse Chebyshev: 16205 to 16209
constexpr int kOrderFirst = 16210;  // the order texts beside the responses
constexpr int kMode1 = 16292;
constexpr int kMode2 = 16293;
constexpr int kPolesZeros = 16180;
// Shown under an odd-order delay's fields: what its circuit leaves out.
constexpr int kOddDelayNote = 16181;
// A field's label has the field's id plus this.
constexpr int kLabelOffset = 600;
}  // namespace designid

// One specification field of the page.
struct DesignField {
    int id;
    const char* label;
    int group;  // DesignFieldGroup
    double FilterSpec::*number;
    int32_t FilterSpec::*integer;
    double low, high;
    bool ripple;
    bool bounded;  // the two Mode 1 centre frequencies are checked by the design
    bool steepness;
};
enum DesignFieldGroup : int {
    kGroupLowPass1,
    kGroupHighPass1,
    kGroupBandPass1,
    kGroupNotch1,
    kGroupLowHigh2,
    kGroupBandNotch2,
    kGroupDelay,
};
const DesignField* DesignFields(int* count);

class CFilterDesignPage : public CPropertyPage2, public StageListOwner {
public:
    explicit CFilterDesignPage(CFilterSheet& sheet);

    void SetRadios();
    void FillFields();
    void ReadFields();
    void ShowFields();
    // Reads the page, designs every offered response quietly for its order,
    // then designs the filter (falling back to the last good specification
    // when the design is refused) and fills the Poles and Zeros list.
    void Recompute();
    void ShowOrders();
    // The group of fields the type and mode show.
    int VisibleGroup() const;
    bool RecomputeRunning() const;

    CStageListCtrl& PolesZeros() { return polesZeros_; }
    const std::string& OrderText(int response) const;

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;
    void OnDrawItem(platform::DrawItemInfo& item) override;

    FilterDesign& StageDesign() override;
    void StagesChanged() override { Recompute(); }

private:
    void FillPolesZeros();
    void DrawSketch(platform::DrawSurface& surface, const platform::Rect& rect);
    int CheckedType() const;
    int CheckedResponse() const;
    void Changed();

    CFilterSheet& sheet_;
    CStageListCtrl polesZeros_;
    std::string orders_[kResponseCount];
    bool fieldDirty_ = false;
};

}  // namespace filter
