// The "Colors, Fonts, and Lines" page of a plot window's Properties sheet and
// of the defaults for new circuits: the object list, two colour grids (line
// or font colour, and text or background colour), the font controls, the
// line width, pattern, point style, curve style and rainbow of curves and of
// the grid, and a sample plot drawn with the current choices.
#pragma once

#include <string>
#include <vector>

#include "plots/colorpage.h"
#include "schematic/stylepickers.h"
#include "shell/ui/colorgrid.h"
#include "shell/ui/fontpage.h"

class CDrawContext;

namespace colorpage {
constexpr unsigned Template = 15682;
constexpr int ItemList = 20201, ColorGroup = 20200, SecondGroup = 20209;
constexpr int WidthCombo = 20205, PatternCombo = 15684, PointStyleCombo = 15685, CurveStyleCombo = 15688;
constexpr int RainbowCheck = 20206, Sample = 15687;
constexpr int FirstColorButton = 19800, FirstSecondColorButton = 19865;
}  // namespace colorpage

// What a drawing of the sample showed, for tests.
struct ColorSampleDrawing {
    std::vector<std::string> labels;  // texts written, in order
    int curvePoints = 0;              // points of the sample curve
    int curveColor = -1, curveWidth = 0, curvePattern = 0;
    std::string curveName;
};
// Draws the sample plot for the selected item into `r`.
ColorSampleDrawing DrawColorSample(CDrawContext& dc, const platform::Rect& r, const plotprops::ColorPageRules& rules,
                                   int item);

class CG2DColorPage : public shell::CFontPage, private shell::ColorLineSource {
public:
    // A page of a plot window's sheet.
    explicit CG2DColorPage(plotprops::SheetState& sheet);
    // The page of the defaults for new circuits of a window kind.
    explicit CG2DColorPage(int windowKind);
    ~CG2DColorPage() override;

    bool OnInitDialog() override;
    bool OnSetActive() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;
    void OnDrawItem(platform::DrawItemInfo& item) override;
    void OnPrompt(int id) override;
    void CopyFromDefaults() override;
    void CopyToDefaults() override;
    void OnFontChanged() override;
    void OnTextStyleChosen(int index) override;

    int SelectedItem() const;
    // The item list again after the rules' items changed (curves added or
    // deleted), the sheet's selected curve chosen.
    void RefillItems();
    // Selects an item as a click in the list does.
    void SelectItem(int item);
    shell::ColorGrid& FirstGrid() { return grid_; }
    shell::ColorGrid& SecondGrid() { return secondGrid_; }

    plotprops::ColorPageRules rules;

private:
    static platform::DialogDesc Description();
    int LineColor(int line, int firstId) const override;
    void SetLineColor(int line, int firstId, int color) override;
    void ShowSelectedItem();
    void Changed(bool changed);

    plotprops::SheetState* sheet_ = nullptr;
    shell::ColorGrid grid_, secondGrid_;
    CLineStyleComboBox pattern_;
    bool showing_ = false;
};
