// Texts on analysis plots: a click in Text mode opens the Analysis Text sheet
// for a new text at that point, tied either to a curve (it then follows that
// curve's zoom and pan) or to the window in relative units.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/types.h"
#include "plots/plotobjectkinds.h"
#include "schematic/gridtext.h"
#include "schematic/gridtextsheet.h"
#include "shell/dialogs.h"

class CANDoc;
class CAPDoc;
class CAPView;
class CMDIView;
struct PlotObject;
struct UndoEntry;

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
    CAnalysisTextPage(CANDoc& doc, GridTextValues& values, int& curve, int underPosition);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnControl(int id, platform::Notify what) override;

private:
    void SelectCurve(int curve);
    CANDoc& doc_;
    GridTextValues& values_;
    int& curve_;
    int under_;
};

class CAnalysisTextSheet : public CPropertySheet2 {
public:
    CAnalysisTextSheet(CANDoc& doc, int curve, int underPosition, platform::Window* parent);
    ~CAnalysisTextSheet() override;

    // Editing an existing text of `view`'s window, whose objects are placed
    // in `drawArea`: the pages start from its values, and Apply (shown now)
    // and OK put them into it.
    void Edit(CMDIView& view, const platform::Rect& drawArea, PlotObject& object);
    // Puts the pages' values into the edited text; the first time, one undo
    // step "Text change" that brings back what it was (where the document
    // keeps such steps).
    void ApplyChange();
    void ApplyAllPages() override;
    bool Applied() const { return applied_; }
    // The edited text as it was when the sheet opened (after Apply, Cancel).
    void RestoreEdited();

    GridTextValues values;
    int curve;

private:
    CANDoc& doc_;
    CMDIView* view_ = nullptr;
    platform::Rect drawArea_{};
    PlotObject* edited_ = nullptr;
    std::unique_ptr<PlotObject> original_;
    platform::Point point_{0, 0};
    bool undoPending_ = true;
    bool applied_ = false;
    CAnalysisTextPage text_;
    CTextColorPage colors_;
    COrientationPage orientation_;
};

// Text mode's click at a window point: the sheet for a new text; on OK with a
// text, the text object is added as one Undo step ("Add Text"). The new
// object, or null when cancelled, empty or out of memory.
PlotObject* AddAnalysisText(CAPView& view, platform::Point p);
// The same for a window of no curves (a histogram): the text sits on the
// window, in units of `drawArea`; a plot document's add is one Undo step.
PlotObject* AddAnalysisText(CANDoc& doc, CMDIView& view, const platform::Rect& drawArea, platform::Point p);

// Select mode on a plot. The topmost drawn object under a window point, or
// null.
PlotObject* PlotObjectAt(CAPView& view, platform::Point p);
// A click: the object under it becomes the only selected one (none when the
// click hits nothing). True when the selection changed.
bool SelectPlotObjectAt(CAPView& view, platform::Point p);
// The same for a window of no curves whose objects are placed in `drawArea`
// (the caller repaints).
PlotObject* PlotObjectAt(CANDoc& doc, const platform::Rect& drawArea, platform::Point p);
bool SelectPlotObjectAt(CANDoc& doc, const platform::Rect& drawArea, platform::Point p);
// The selected object, or null.
PlotObject* SelectedPlotObject(CAPDoc& doc);
// Delete: every selected object goes, as one undo step "Delete". False when
// nothing is selected.
bool DeleteSelectedPlotObject(CAPView& view);
// The sheet for an existing text; its modal result.
int EditAnalysisText(CAPView& view, PlotObject& object);
// The same for a window of no curves whose objects are placed in `drawArea`.
int EditAnalysisText(CANDoc& doc, CMDIView& view, const platform::Rect& drawArea, PlotObject& object);
// Undo and Redo of a "Text change" entry: the held values and the text's
// swap. False when the entry is not the document's newest text change.
bool RunTextUndoStep(CANDoc& doc, UndoEntry& entry);
