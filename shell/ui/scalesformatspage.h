// The "Scales and Formats" page of the defaults for new plot windows: the
// number formats of the scales and cursor values, the scale factors and
// units, the grid counts and the scaling switches of one kind of plot window
// (analysis, 3D, performance or FFT). Values change only on OK, except what
// Default resets at once.
#pragma once

#include "core/numbers.h"
#include "shell/dialogs.h"

struct PlotDefaults;

namespace scalesformats {
constexpr unsigned AnalysisTemplate = 15689;     // with optimizer, watch and slope rows
constexpr unsigned PlotTemplate = 15687;         // performance and FFT
constexpr unsigned ThreeDTemplate = 14590;       // with Z rows and slope
constexpr int FormatX = 19760, FormatY = 19761, FormatZ = 19762;
constexpr int ValueX = 19763, ValueY = 19764, ValueZ = 19765;
constexpr int Optimizer = 18976, Watch = 19774;
constexpr int TextScaleX = 19766, TextScaleY = 19767, TextScaleZ = 19768;
constexpr int TextValueX = 19770, TextValueY = 19771, TextValueZ = 19772;
constexpr int TextOptimizer = 19769, TextWatch = 19773;
constexpr int FactorX = 1622, FactorY = 1623, UnitX = 1624, UnitY = 1625;
constexpr int GridsX = 20229, GridsY = 20230;
constexpr int EnableX = 1465, EnableY = 1466;
constexpr int SameY = 20218, StaticGrids = 20224, KeepX = 1467;
constexpr int Slope = 20223;
constexpr int Default = 1348;
}  // namespace scalesformats

class CScalesFormatsPage : public CPropertyPage2 {
public:
    // `kind`: 5 analysis plots, 7 3D plots, 12 performance, 13 FFT.
    explicit CScalesFormatsPage(int kind);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    void OnOK() override;

    // The working formats: X, Y, Z scale; X, Y, Z value; optimizer; watch.
    FormatSpec formats[8];
    int Kind() const { return kind_; }

private:
    PlotDefaults* Target() const;
    void Load();
    void ShowFormats();
    void FillFactorCombo(int id, const char* text);
    int kind_ = -1;
};
