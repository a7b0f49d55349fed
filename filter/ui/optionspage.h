// The Options page of the filter designers: number formats of the texts the
// design writes, what the Bode window plots, whether the generated circuit is
// shown while designing, and what OK creates (a circuit or a macro).
#pragma once

#include <string>

#include "shell/dialogs.h"
#include "shell/ui/numfmtdlg.h"

namespace filter {

class CFilterSheet;

namespace optid {
constexpr int kTemplate = 16452;
constexpr int kCompOffset = 6;  // the component format's controls are 5807 to 5812
constexpr int kPlotGain = 16309;
constexpr int kPlotPhase = 16310;
constexpr int kPlotDelay = 16311;
constexpr int kSeparate = 16312;
constexpr int kAutoScale = 16457;
constexpr int kDataPoints = 16313;
constexpr int kShow = 16456;
constexpr int kNewCircuit = 16314;
constexpr int kCurrentCircuit = 16315;
constexpr int kShowTitle = 16316;
constexpr int kShowPolynomial = 16317;
constexpr int kCreateCircuit = 16318;
constexpr int kCreateMacro = 16319;
constexpr int kMacroName = 16320;
constexpr int kAutoName = 16321;
}  // namespace optid

class CFilterOptionsPage : public CPropertyPage2 {
public:
    explicit CFilterOptionsPage(CFilterSheet& sheet);

    void ShowOptions();
    void ReadOptions();
    void EnableMacroName();

    bool OnInitDialog() override;
    bool OnSetActive() override;
    void OnOK() override;
    void OnControl(int id, platform::Notify what) override;

private:
    void PlotOptionChanged();
    CFilterSheet& sheet_;
    CDigitsSpinEdit poly_, comp_;
    bool fieldDirty_ = false;
};

}  // namespace filter
