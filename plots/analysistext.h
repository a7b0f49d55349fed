// Texts on analysis plots: a click in Text mode opens the Analysis Text sheet
// for a new text at that point, tied either to a curve (it then follows that
// curve's zoom and pan) or to the window in relative units.
#pragma once

#include "platform/types.h"
#include "schematic/gridtext.h"
#include "schematic/gridtextsheet.h"
#include "shell/dialogs.h"

class CAPDoc;
class CAPView;
struct PlotObject;

namespace anatext {
constexpr unsigned Dialog = 3200;
constexpr int TextEdit = 115;
constexpr int Absolute = 201;
constexpr int Relative = 202;
constexpr int Curve = 1146;
}  // namespace anatext

// The Text page: the text, and whether it sits on a curve (Relative, with the
// curves of that plot group to choose from) or on the window (Absolute).
class CAnalysisTextPage : public CPropertyPage2 {
public:
    // `curve` is the text's curve (-1 none) in and the chosen one out;
    // `underPosition` the curve under the text's point, -1 when none.
    CAnalysisTextPage(CAPDoc& doc, GridTextValues& values, int& curve, int underPosition);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnControl(int id, platform::Notify what) override;

private:
    void SelectCurve(int curve);
    CAPDoc& doc_;
    GridTextValues& values_;
    int& curve_;
    int under_;
};

class CAnalysisTextSheet : public CPropertySheet2 {
public:
    CAnalysisTextSheet(CAPDoc& doc, int curve, int underPosition, platform::Window* parent);
    ~CAnalysisTextSheet() override;

    GridTextValues values;
    int curve;

private:
    CAnalysisTextPage text_;
    CTextColorPage colors_;
    COrientationPage orientation_;
};

// Text mode's click at a window point: the sheet for a new text; on OK with a
// text, the text object is added as one Undo step ("Add Text"). The new
// object, or null when cancelled, empty or out of memory.
PlotObject* AddAnalysisText(CAPView& view, platform::Point p);
