/*
 * Builds and runs the Properties sheet of a plot window, with its Plot and Scales and Formats
 * pages coded here and the other pages only created and wired up. The pages share one SheetState:
 * they edit its working curves through their rules objects, and its selected curve index keeps the
 * two curve lists in step. Typed text waits as pending until focus leaves the edit, the curve or
 * page changes, or the sheet closes; only then do the rules accept or refuse it. On OK the pages
 * store the working curves, on Cancel the saved ones, after which the sheet applies the state to
 * the document and redraws the view. The order matters: the copies must exist before a page is
 * built, and pending text must be committed before another curve is selected or shown.
 */
#include "plots/ui/g2dpropsheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/ui/limitsdlg.h"
#include "compiler/support.h"
#include "document/cfanalysis.h"
#include "core/numbers.h"
#include "core/report_port.h"
#include "plots/g2ddoc.h"
#include "plots/ui/apview.h"
#include "plots/ui/labels.h"
#include "plots/ui/smith.h"
#include "shell/ui/numfmtdlg.h"

namespace gp = g2dprops;
using platform::ControlKind;
using platform::Notify;

namespace {

// The position in this list is the curve's PlotType: ShowSelectedCurve selects by it and OnControl
// passes the selected index to SetPlotType. Reordering the texts would change what a stored type
// means.
const char* const kPlotTypes[] = {"Rectangular", "Polar", "Smith Chart"};
// As with the plot types, the index is the stored SlopeMethod (0 to 2), so the order is fixed.
const char* const kSlopeMethods[] = {"Normal", "dB/Octave", "dB/Decade"};
// Factors and units go to the rules as text, not as an index, since their combo boxes are editable
// and may hold something that is not in the list.
const char* const kScaleFactors[] = {"Auto", "None", "T", "G", "Meg", "K", "m", "u", "n", "p", "f"};
// The degree units are written as two adjacent literals because C and F are hex digits: in one
// literal the compiler would read them as part of the \xB0 escape. The two bytes are the UTF-8
// degree sign.
const char* const kScaleUnits[] = {"Auto",     "None",    "Seconds",  "Secs",   "Hertz",  "Hz",      "Volts",
                                   "V",        "Amps",    "A",        "Farads", "F",      "Henrys",  "H",
                                   "Ohms",     "O",       "Watts",    "W",      "Joules", "J",       "Degrees",
                                   "D",        "Radians", "R",        "Coulombs", "\xC2\xB0" "C", "\xC2\xB0" "F",
                                   "Gauss",    "Oersteds", "%",       "Tesla",  "Amps/Meter"};

// Index of the page to open on, kept outside the sheet so that it outlasts it. The base class gets
// its address, and StartPage() hands out a reference to it.
int g2d_startPage = 0;
platform::Point g2d_position{-1, -1};

// "%g" with the exponent's padding taken off.
std::string g2d_Number(double value) {
    // Six significant digits are shown, so 1234567 appears as 1.23457e+06 at most. The text can
    // therefore be coarser than the stored value, which is why edits are read back only after the
    // user has changed them.
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    StripExponentPadding(text);
    return text;
}

bool g2d_ProbeMode(const plotprops::SheetState& sheet) { return sheet.ProbeMode; }

// Fixed height of the Plot page and lower bound for the Scales and Formats page. The latter now
// needs 245, so 250 still wins; if rows are added there, this constant has to grow too or the two
// pages will differ in height.
constexpr int kPageHeight = 250;

// Lays out the Plot page. Probe mode gets the X and Y expression edits, the other mode gets the
// plot type list instead; the page's methods ask HasControl before they touch either set.
platform::DialogDesc g2d_PlotDescription(bool probe) {
    platform::DialogDesc d;
    d.caption = "Plot";
    d.cx = 330;
    // As tall as the Scales and Formats page: the sheet takes its size from
    // the page it opens on.
    d.cy = kPageHeight;
    // The curve list first: it takes the focus when the page opens.
    d.controls = {
        {ControlKind::GroupBox, -1, "Curves", 7, 36, 160, 118, 0},
        {ControlKind::ListBox, gp::CurveList, "", 14, 47, 146, 100, 0},
        {ControlKind::GroupBox, -1, "Title", 7, 4, 286, 28, 0},
        {ControlKind::Edit, plotpage::TitleEdit, "", 14, 15, 220, 12, 0},
        {ControlKind::CheckBox, plotpage::AutoTitleBox, "Auto", 242, 16, 45, 10, 0},
        {ControlKind::GroupBox, -1, "Curve", 174, 36, 119, 28, 0},
        {ControlKind::CheckBox, gp::ShowBox, "Show", 181, 48, 60, 10, 0},
        {ControlKind::GroupBox, -1, "Plot Group", 174, 68, 119, 30, 0},
        {ControlKind::ComboBox, gp::GroupCombo, "", 181, 80, 50, 120, 0},
    };
    if (probe) {
        d.controls.push_back({ControlKind::GroupBox, -1, "X Expression", 7, 157, 140, 28, 0});
        d.controls.push_back({ControlKind::Edit, gp::XExpressionEdit, "", 14, 168, 126, 12, 0});
        d.controls.push_back({ControlKind::GroupBox, -1, "Y Expression", 153, 157, 140, 28, 0});
        d.controls.push_back({ControlKind::Edit, gp::YExpressionEdit, "", 160, 168, 126, 12, 0});
    } else {
        d.controls.push_back({ControlKind::GroupBox, -1, "Plot Type", 174, 102, 119, 30, 0});
        d.controls.push_back({ControlKind::ComboBox, gp::TypeCombo, "", 181, 114, 100, 80, 0});
    }
    return d;
}

// Lays out the Scales and Formats page top down, with y as the running row position. The ids come
// in pairs indexed by axis, 0 for X and 1 for Y, and the page's loops over a rely on the same
// index for curve fields and options.
platform::DialogDesc g2d_FormatDescription(bool probe, bool autoScaleBoxes) {
    namespace st = platform::style;
    platform::DialogDesc d;
    d.caption = "Scales and Formats";
    d.cx = 330;
    std::vector<platform::ControlDesc>& c = d.controls;
    c.push_back({ControlKind::GroupBox, -1, "Curves", 7, 4, 100, 112, 0});
    c.push_back({ControlKind::ListBox, gp::FormatCurveList, "", 12, 14, 90, 98, 0});
    const int label = 112, column[2] = {186, 258}, width = 66;
    c.push_back({ControlKind::Static, -1, "X", column[0] + 28, 6, 10, 8, 0});
    c.push_back({ControlKind::Static, -1, "Y", column[1] + 28, 6, 10, 8, 0});
    int y = 16;
    // The lambda captures y by reference, so a label lands on the current row. The controls of the
    // row must be added before y moves on.
    const auto row = [&](const char* text) {
        c.push_back({ControlKind::Static, -1, text, label, y + 2, 72, 8, 0});
    };
    row("Range Low");
    for (int a = 0; a < 2; ++a) c.push_back({ControlKind::Edit, gp::RangeLow[a], "", column[a], y, width, 12, 0});
    y += 15;
    row("Range High");
    for (int a = 0; a < 2; ++a) c.push_back({ControlKind::Edit, gp::RangeHigh[a], "", column[a], y, width, 12, 0});
    y += 15;
    row("Grid Spacing");
    for (int a = 0; a < 2; ++a) c.push_back({ControlKind::Edit, gp::Grid[a], "", column[a], y, width, 12, 0});
    y += 15;
    row("Bold Grid Spacing");
    for (int a = 0; a < 2; ++a) c.push_back({ControlKind::Edit, gp::BoldGrid[a], "", column[a], y, width, 12, 0});
    y += 15;
    row("Scale Factor");
    for (int a = 0; a < 2; ++a)
        c.push_back({ControlKind::ComboBox, gp::Factor[a], "", column[a], y, width, 120, st::Editable});
    y += 15;
    row("Scale Units");
    for (int a = 0; a < 2; ++a)
        c.push_back({ControlKind::ComboBox, gp::Units[a], "", column[a], y, width, 120, st::Editable});
    y += 15;
    row("Scale");
    for (int a = 0; a < 2; ++a) {
        c.push_back({ControlKind::Static, gp::ScaleFormatText[a], "", column[a], y + 2, 40, 8, 0});
        c.push_back({ControlKind::Button, gp::ScaleFormatButton[a], "Format", column[a] + 38, y, 28, 12, 0});
    }
    y += 15;
    row("Value");
    for (int a = 0; a < 2; ++a) {
        c.push_back({ControlKind::Static, gp::ValueFormatText[a], "", column[a], y + 2, 40, 8, 0});
        c.push_back({ControlKind::Button, gp::ValueFormatButton[a], "Format", column[a] + 38, y, 28, 12, 0});
    }
    y += 15;
    row("Auto/Static Grids");
    for (int a = 0; a < 2; ++a) c.push_back({ControlKind::Edit, gp::Divisions[a], "", column[a], y, 30, 12, 0});
    y += 15;
    // y stays put inside this loop, so both columns start level: Log at y, Enable Scaling 13 below
    // it, Auto Scale 25 or 26 below. The step of 44 further down clears the whole block.
    for (int a = 0; a < 2; ++a) {
        c.push_back({ControlKind::CheckBox, gp::Log[a], "Log", column[a], y, 30, 10, 0});
        c.push_back({ControlKind::CheckBox, gp::EnableScaling[a], "Enable Scaling", column[a], y + 13, width, 10, 0});
        // Both forms use the same id. As a check box it shows a lasting state in probe mode; as a
        // button it triggers a single fit. OnControl decides by the page's mode and not by the
        // kind of control.
        if (probe || autoScaleBoxes)
            c.push_back({ControlKind::CheckBox, gp::AutoScale[a], "Auto Scale", column[a], y + 26, width, 10, 0});
        else
            c.push_back({ControlKind::Button, gp::AutoScale[a], "Auto Scale", column[a], y + 25, 50, 13, 0});
    }
    c.push_back({ControlKind::GroupBox, -1, "Slope Calculation", 7, 120, 100, 30, 0});
    c.push_back({ControlKind::ComboBox, gp::Slope, "", 12, 132, 90, 60, 0});
    if (!probe) {
        c.push_back({ControlKind::Static, -1, "Smith Chart Scale Factor", 7, 156, 100, 8, 0});
        c.push_back({ControlKind::Edit, gp::SmithFactor, "", 12, 166, 60, 12, 0});
    }
    y += 44;
    c.push_back({ControlKind::CheckBox, gp::StaticGrids, "Static Grids", 7, y, 70, 10, 0});
    c.push_back({ControlKind::CheckBox, gp::KeepX, "Keep X Scales the Same", 80, y, 104, 10, 0});
    c.push_back({ControlKind::CheckBox, gp::SameY, "Same Y Scales for Each Plot Group", 7, y + 15, 170, 10, 0});
    if (!probe) c.push_back({ControlKind::CheckBox, gp::SaveRangeEdits, "Save Range Edits", 196, y, 100, 10, 0});
    c.push_back({ControlKind::Button, gp::CommonFormats, "Use Common Formats", 196, y + 13, 90, 14, 0});
    // Nine rows of 15 from 16 bring y to 151, and the block of boxes adds 44, giving 195. 195 + 50
    // is 245, so the page takes the 250 of kPageHeight.
    d.cy = std::max(kPageHeight, y + 50);
    return d;
}

// Fills a curve list with the Y expressions of the working curves and
// selects the sheet's curve.
void g2d_FillCurves(CPropertyPage2& page, int list, plotprops::SheetState& sheet) {
    // The list is emptied first and then filled in curve order, so a list index is also an index
    // into WorkingCurves. g2d_TakeSelection depends on that.
    page.Reset(list);
    for (int i = 0; i < sheet.CurveCount; ++i) page.Add(list, sheet.WorkingCurves[static_cast<size_t>(i)].ExprText[kAxisY]);
    // Without curves the upper bound would be -1, below the lower one, which std::clamp does not
    // allow; hence the test on the count.
    if (sheet.CurveCount > 0) page.SetSel(list, std::clamp(sheet.SelectedCurve, 0, sheet.CurveCount - 1));
}

// The selection of a curve list becomes the sheet's.
void g2d_TakeSelection(CPropertyPage2& page, int list, plotprops::SheetState& sheet) {
    // An index outside the curves, such as the one for no selection, leaves the sheet's curve as
    // it was.
    const int sel = page.GetSel(list);
    if (sel >= 0 && sel < sheet.CurveCount) sheet.SelectedCurve = sel;
}

}  // namespace

// Returns a reference, so a caller can set the page before the sheet opens. The sheet's
// constructor clamps the value to the pages it really built.
int& g2dprops::StartPage() { return g2d_startPage; }

// ---- the Plot page ------------------------------------------------------------------------------

CG2DPlotPage::CG2DPlotPage(plotprops::SheetState& sheet)
    : CPlotPage(g2d_ProbeMode(sheet) ? gp::ProbePlotTemplate : gp::PlotTemplate, 0, &sheet.document), rules(sheet),
      sheet_(sheet) {
    SetDescription(g2d_PlotDescription(sheet.ProbeMode));
}

// Opens the rules before asking them whether the plot type may change, and fills the lists before
// ShowSelectedCurve, which selects entries by index and needs them in place.
bool CG2DPlotPage::OnInitDialog() {
    const bool focus = CPlotPage::OnInitDialog();
    rules.Open();
    const bool curves = sheet_.CurveCount > 0;
    EnableControl(gp::GroupCombo, curves);
    EnableControl(gp::CurveList, curves);
    EnableControl(gp::ShowBox, curves);
    FillCurveList();
    // Groups are numbered from 1 and list entries from 0, so group 3 is entry 2. ShowSelectedCurve
    // subtracts the one and OnControl adds it back.
    for (int g = 1; g <= 9; ++g) Add(gp::GroupCombo, std::to_string(g));
    if (HasControl(gp::TypeCombo)) {
        if (rules.PlotTypeEnabled()) {
            for (const char* type : kPlotTypes) Add(gp::TypeCombo, type);
        } else {
            // Where the type may not be changed, the list holds just the rectangular entry and is
            // disabled; ShowSelectedCurve then leaves its selection alone.
            Add(gp::TypeCombo, kPlotTypes[0]);
            SetSel(gp::TypeCombo, 0);
            EnableControl(gp::TypeCombo, false);
        }
    }
    ShowSelectedCurve();
    InitTitle();
    return focus;
}

void CG2DPlotPage::FillCurveList() { g2d_FillCurves(*this, gp::CurveList, sheet_); }

// Copies the selected working curve into the controls. Expression text that has not been committed
// is lost here, so callers that change the curve run CommitExpressions first.
void CG2DPlotPage::ShowSelectedCurve() {
    const int s = sheet_.SelectedCurve;
    if (s < 0 || s >= sheet_.CurveCount) return;
    const PlotCurve& c = sheet_.WorkingCurves[static_cast<size_t>(s)];
    SetCheck(gp::ShowBox, c.IsShown() ? 1 : 0);
    // A plot number outside 1 to 9 has no entry, and -1 is passed to leave the list without a
    // selection.
    SetSel(gp::GroupCombo, c.PlotNumber >= 1 && c.PlotNumber <= 9 ? c.PlotNumber - 1 : -1);
    if (rules.PlotTypeEnabled()) SetSel(gp::TypeCombo, std::clamp<int32_t>(c.PlotType, 0, 2));
    if (HasControl(gp::XExpressionEdit)) {
        // What the page writes into its edits is no edit of the user's.
        showing_ = true;
        SetText(gp::XExpressionEdit, c.ExprText[kAxisX]);
        SetText(gp::YExpressionEdit, c.ExprText[kAxisY]);
        showing_ = false;
        pendingExpressions_[kAxisX] = pendingExpressions_[kAxisY] = false;
    }
}

// Hands the changed expression edits to the rules and returns false if at least one was refused.
// An edit the user has not touched is skipped.
bool CG2DPlotPage::CommitExpressions() {
    bool taken = true;
    for (int a = kAxisX; a <= kAxisY; ++a) {
        if (!pendingExpressions_[a]) continue;
        // The flag goes down before the rules are asked, so a refused text is not tried a second
        // time when the next focus change or page change commits again.
        pendingExpressions_[a] = false;
        const int edit = a == kAxisX ? gp::XExpressionEdit : gp::YExpressionEdit;
        const int s = sheet_.SelectedCurve;
        if (s < 0 || s >= sheet_.CurveCount) continue;
        // The old text is kept for comparison: typing the same expression again is accepted but
        // does not mark the page as changed or rebuild the list.
        const std::string before = sheet_.WorkingCurves[static_cast<size_t>(s)].ExprText[a];
        if (!rules.SetExpression(a, GetText(edit))) {
            taken = false;
        } else if (sheet_.WorkingCurves[static_cast<size_t>(s)].ExprText[a] != before) {
            OnControlChanged();
            // The curve lists name the curves by their Y texts.
            if (a == kAxisY) FillCurveList();
        }
        // A refused text gives way to the curve's own again.
        showing_ = true;
        // Writing the edit raises a change notice; with showing_ set, OnControl does not take it
        // for user input and the flag cleared above stays down.
        SetText(edit, sheet_.WorkingCurves[static_cast<size_t>(s)].ExprText[a]);
        showing_ = false;
    }
    return taken;
}

// A refused expression does not keep the user on this page, as the curve's own text is back in the
// edit by then. Only OnOK acts on the result.
bool CG2DPlotPage::OnKillActive() {
    CommitExpressions();
    return CPlotPage::OnKillActive();
}

// The other page may have moved the shared selection while this one was hidden, so the list and
// the controls are brought back in line with it.
bool CG2DPlotPage::OnSetActive() {
    if (sheet_.CurveCount > 0) SetSel(gp::CurveList, std::clamp(sheet_.SelectedCurve, 0, sheet_.CurveCount - 1));
    g2d_TakeSelection(*this, gp::CurveList, sheet_);
    ShowSelectedCurve();
    // The arrow keys choose the curve at once.
    if (sheet_.CurveCount > 0) FocusControl(gp::CurveList);
    return CPlotPage::OnSetActive();
}

void CG2DPlotPage::OnControl(int id, platform::Notify what) {
    if (id == gp::XExpressionEdit || id == gp::YExpressionEdit) {
        const int axis = id == gp::XExpressionEdit ? kAxisX : kAxisY;
        // Typing only marks the edit. Evaluation waits for FocusOut, so a half-typed expression is
        // never offered to the rules while the user is still writing.
        if (what == Notify::TextChanged && !showing_) pendingExpressions_[axis] = true;
        if (what == Notify::FocusOut) CommitExpressions();
        return;
    }
    if (id == gp::CurveList && what == Notify::SelChanged) {
        // The commit must come before the new selection is taken: it writes to the sheet's
        // selected curve, and the other way round the typed text would end up in the newly chosen
        // one.
        CommitExpressions();
        g2d_TakeSelection(*this, gp::CurveList, sheet_);
        ShowSelectedCurve();
        return;
    }
    if (id == gp::ShowBox && what == Notify::Clicked) {
        rules.SetShown(GetCheck(gp::ShowBox) != 0);
        OnControlChanged();
        return;
    }
    if (id == gp::GroupCombo && what == Notify::SelChanged) {
        const int s = sheet_.SelectedCurve;
        // Remembered so that choosing the group the curve is already in does not mark the page as
        // changed.
        const int before = s >= 0 && s < sheet_.CurveCount ? sheet_.WorkingCurves[static_cast<size_t>(s)].PlotNumber : 0;
        if (rules.MoveToGroup(GetSel(gp::GroupCombo) + 1) &&
            sheet_.WorkingCurves[static_cast<size_t>(s)].PlotNumber != before)
            OnControlChanged();
        // Shown again whatever the outcome, so that after a refused move the list goes back to the
        // curve's real group.
        ShowSelectedCurve();
        return;
    }
    if (id == gp::TypeCombo && what == Notify::SelChanged) {
        if (rules.PlotTypeEnabled()) {
            rules.SetPlotType(GetSel(gp::TypeCombo));
            OnControlChanged();
        }
        return;
    }
    // Marks the page and then falls through to the base page, which still has to see the title's
    // own notices.
    if (id == plotpage::TitleEdit && what == Notify::TextChanged) OnControlChanged();
    CPlotPage::OnControl(id, what);
}

void CG2DPlotPage::OnOK() {
    // A refused expression holds the sheet open over the text put back.
    if (!CommitExpressions()) {
        if (CPropertySheet2* owner = ParentSheet()) owner->SetStayOpenResult(-1);
        return;
    }
    // The document must receive the working curves before the loop below, because that loop reads
    // and updates the document's curves and not the sheet's copies.
    rules.StoreCurves(plotprops::kStoreWorking);
    if (sheet_.Is2D() && sheet_.RunningKind() == kAnalysisAc) {
        // The rim of a complex-plane plot follows the refilled values.
        if (CG2DDoc* g2d = sheet_.Document2D()) {
            // The rim of a complex-plane curve comes from the refilled values
            // (a curve that was rectangular has none stored), and the next
            // layouts take it from the data as well.
            for (int i = 0; i < sheet_.CurveCount && i < g2d->CurveCount(); ++i) {
                PlotCurve& c = g2d->Curves[static_cast<size_t>(i)];
                if (c.PlotType != kPlotRectangular) c.PolarMax = ComputePolarMax(*g2d, i, false);
            }
            g2d->RunFinished = 0;
            PrepareAllDataPointLabels(*g2d);
        }
    }
    StoreTitle();
    CPlotPage::OnOK();
}

// Puts the saved curves and the title back, undoing whatever an earlier store wrote to the
// document.
void CG2DPlotPage::OnCancel() {
    rules.StoreCurves(plotprops::kStoreSaved);
    RestoreTitle();
    CPlotPage::OnCancel();
}

// ---- the Scales and Formats page ----------------------------------------------------------------

CG2DFormatPage::CG2DFormatPage(plotprops::SheetState& sheet) : CG2DFormatPage(sheet, false) {}

CG2DFormatPage::CG2DFormatPage(plotprops::SheetState& sheet, bool autoScaleBoxes)
    : CPropertyPage2(sheet.ProbeMode ? gp::ProbeFormatTemplate : gp::FormatTemplate, 0), rules(sheet),
      probe_(sheet.ProbeMode), sheet_(sheet) {
    SetDescription(g2d_FormatDescription(probe_, autoScaleBoxes));
}

// Fills the lists and settles which controls this kind of document can use; what depends on the
// selected curve is left to ShowSelectedCurve.
bool CG2DFormatPage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    rules.Open();
    const int kind = sheet_.document.Kind();
    // For other documents the slope list stays empty and disabled. ShowSelectedCurve tests that it
    // is enabled before it selects an entry.
    const bool slope = kind == kDocAnalysisPlot || kind == kDocFilter || kind == kDocCurvePlot;
    if (slope)
        for (const char* method : kSlopeMethods) Add(gp::Slope, method);
    EnableControl(gp::Slope, slope);
    // The edit does not exist in probe mode. Elsewhere it is open only for a running AC analysis,
    // and not in filter or curve plot documents.
    if (HasControl(gp::SmithFactor))
        EnableControl(gp::SmithFactor, sheet_.RunningKind() == kAnalysisAc && kind != kDocFilter && kind != kDocCurvePlot);
    for (int a = 0; a < 2; ++a) {
        for (const char* f : kScaleFactors) Add(gp::Factor[a], f);
        for (const char* u : kScaleUnits) Add(gp::Units[a], u);
    }
    if (!sheet_.Is2D() || sheet_.ProbeMode) ShowControl(gp::SaveRangeEdits, false);
    FillCurveList();
    ShowSelectedCurve();
    // ShowSelectedCurve clears the set as well, but returns early when there is no curve; clearing
    // here covers an empty sheet.
    pending_.clear();
    return focus;
}

void CG2DFormatPage::FillCurveList() { g2d_FillCurves(*this, gp::FormatCurveList, sheet_); }

// Refreshes the controls from the selected curve and from the rules' options, which do not depend
// on the curve. It also empties pending_, so text not yet committed gives way to the stored
// values.
void CG2DFormatPage::ShowSelectedCurve() {
    const int s = sheet_.SelectedCurve;
    if (s < 0 || s >= sheet_.CurveCount) return;
    // What the page writes into its controls is no edit of the user's.
    showing_ = true;
    const PlotCurve& c = sheet_.WorkingCurves[static_cast<size_t>(s)];
    const bool rectangular = c.PlotType == kPlotRectangular;
    const bool staticGrids = rules.Options.GridByDivisions != 0;
    for (int a = 0; a < 2; ++a) {
        if (probe_) SetCheck(gp::AutoScale[a], c.ProbeAutoScale[a] ? 1 : 0);
        // For polar and Smith curves the range edits are not rewritten: they keep their previous
        // text and are disabled below.
        if (rectangular) {
            SetText(gp::RangeLow[a], g2d_Number(c.RangeLow[a]));
            SetText(gp::RangeHigh[a], g2d_Number(c.RangeHigh[a]));
        }
        SetText(gp::Grid[a], g2d_Number(c.GridStep[a]));
        // What the axis labels read: a row without its own takes the defaults.
        SetText(gp::Factor[a], c.ScaleFactor(a));
        SetText(gp::Units[a], c.Units(a));
        SetText(gp::BoldGrid[a], g2d_Number(c.MinorStep[a]));
        // Bold lines need a grid to stand on: with a grid step of 0 the edit is closed, and it
        // opens again when a nonzero step is committed for a rectangular curve without static
        // grids.
        EnableControl(gp::BoldGrid[a], c.GridStep[a] != 0 && rectangular && !staticGrids);
        // The stored flag has the opposite sense: AxisLinear of 0 means the Log box is ticked. A
        // logarithmic axis also closes the grid spacing edit.
        SetCheck(gp::Log[a], c.AxisLinear[a] == 0 ? 1 : 0);
        EnableControl(gp::Log[a], rectangular);
        EnableControl(gp::Grid[a], rectangular && c.AxisLinear[a] != 0 && !staticGrids);
        EnableControl(gp::RangeLow[a], rectangular);
        EnableControl(gp::RangeHigh[a], rectangular);
        EnableControl(gp::AutoScale[a], rectangular);
        SetText(gp::ScaleFormatText[a], c.ScaleFormat[a].Describe());
        SetText(gp::ValueFormatText[a], c.ValueFormat[a].Describe());
        SetCheck(gp::EnableScaling[a], rules.Options.AutoScaleAxis[a] ? 1 : 0);
        SetText(gp::Divisions[a], std::to_string(rules.Options.GridDivisions[a]));
    }
    if (HasControl(gp::SmithFactor)) SetText(gp::SmithFactor, c.SmithScaleText);
    if (IsControlEnabled(gp::Slope)) SetSel(gp::Slope, std::clamp<int32_t>(c.SlopeMethod, 0, 2));
    SetCheck(gp::SameY, rules.Options.SameYScales ? 1 : 0);
    SetCheck(gp::StaticGrids, staticGrids ? 1 : 0);
    SetCheck(gp::KeepX, rules.Options.KeepXScalesSame ? 1 : 0);
    if (sheet_.Is2D() && !probe_) SetCheck(gp::SaveRangeEdits, rules.SaveRangeEdits ? 1 : 0);
    pending_.clear();
    showing_ = false;
}

// Takes over the curve chosen on the other page, then refreshes the controls, whose values may
// have been changed there.
bool CG2DFormatPage::OnSetActive() {
    if (sheet_.CurveCount > 0)
        SetSel(gp::FormatCurveList, std::clamp(sheet_.SelectedCurve, 0, sheet_.CurveCount - 1));
    g2d_TakeSelection(*this, gp::FormatCurveList, sheet_);
    ShowSelectedCurve();
    FocusControl(gp::FormatCurveList);
    return CPropertyPage2::OnSetActive();
}

bool CG2DFormatPage::OnKillActive() {
    CommitEdits();
    return CPropertyPage2::OnKillActive();
}

void CG2DFormatPage::CommitEdits() {
    // Works on a copy because Commit alters pending_, both by erasing the id and through
    // ShowSelectedCurve; iterating over the set itself would leave the loop with an invalid
    // iterator.
    const std::set<int> ids = pending_;
    for (int id : ids) Commit(id);
}

// Reads one edit and passes its value to the rules, where the id decides which setting it is and
// for which axis.
void CG2DFormatPage::Commit(int id) {
    // An id that is not pending is ignored. So leaving an untouched edit does nothing, and the
    // rounded number on display never replaces the more exact stored one.
    if (!pending_.erase(id)) return;
    const std::string text = GetText(id);
    for (int a = 0; a < 2; ++a) {
        if (id == gp::RangeLow[a] || id == gp::RangeHigh[a]) {
            int error = 0;
            const double value = EvaluateNumericText(text.c_str(), &error, 0);
            // A text that cannot be evaluated and a limit the rules refuse end the same way: a
            // beep, and the refresh below puts the old value back.
            if (error || !rules.SetRangeEnd(a, id == gp::RangeHigh[a], value))
                Reporter().Beep();
            else
                OnControlChanged();
            ShowSelectedCurve();
            return;
        }
        if (id == gp::Grid[a] || id == gp::BoldGrid[a]) {
            int error = 0;
            const double value = EvaluateNumericText(text.c_str(), &error, 0);
            // A bad grid text is dropped without a beep. The refresh that follows restores the old
            // number and, after a new step, also updates whether the bold grid edit is open.
            if (!error) {
                if (id == gp::Grid[a])
                    rules.SetGridStep(a, value);
                else
                    rules.SetBoldGridStep(a, value);
                OnControlChanged();
            }
            ShowSelectedCurve();
            return;
        }
        // Factor and units are plain text: they are not evaluated, and the controls are not
        // refreshed, so the box keeps what was typed.
        if (id == gp::Factor[a]) {
            rules.SetScaleFactorText(a, text);
            OnControlChanged();
            return;
        }
        if (id == gp::Units[a]) {
            rules.SetUnitsText(a, text);
            OnControlChanged();
            return;
        }
        if (id == gp::Divisions[a]) {
            int error = 0;
            const double value = EvaluateNumericText(text.c_str(), &error, 0);
            // The rules may refuse a count that evaluated correctly; only an accepted one marks
            // the page, and the refresh shows the number in force.
            if (!error && rules.SetGridDivisions(a, value)) OnControlChanged();
            ShowSelectedCurve();
            return;
        }
    }
    if (id == gp::SmithFactor) {
        if (rules.SetSmithText(text))
            OnControlChanged();
        else
            Reporter().Beep();
        ShowSelectedCurve();
    }
}

// Lets the user edit one number format of the selected curve, the scale's or the value's. The
// dialog works on a local copy of the text, so leaving it without OK or without a change does not
// touch the curve.
void CG2DFormatPage::EditFormat(int axis, bool valueFormat) {
    const int s = sheet_.SelectedCurve;
    if (s < 0 || s >= sheet_.CurveCount) return;
    const PlotCurve& c = sheet_.WorkingCurves[static_cast<size_t>(s)];
    std::string spec = (valueFormat ? c.ValueFormat : c.ScaleFormat)[axis].text;
    CNumberFormatDlg dialog(spec, ParentSheet());
    if (dialog.DoModal() != platform::dlgid::Ok || !dialog.changed) return;
    FormatSpec format;
    ParseFormatSpec(&format, spec.c_str());
    rules.SetFormat(axis, valueFormat, format);
    OnControlChanged();
    ShowSelectedCurve();
}

// Sorts the notices in stages: the curve list, then the edits, then whatever else is not a click.
// Code after the Clicked test can therefore rely on having a click.
void CG2DFormatPage::OnControl(int id, platform::Notify what) {
    // Set while ShowSelectedCurve writes to the controls; without it those writes would come back
    // as pending edits.
    if (showing_) return;
    if (id == gp::FormatCurveList && what == Notify::SelChanged) {
        CommitEdits();
        g2d_TakeSelection(*this, gp::FormatCurveList, sheet_);
        ShowSelectedCurve();
        return;
    }
    const bool edit = id == gp::SmithFactor;
    bool axisEdit = false;
    for (int a = 0; a < 2; ++a)
        axisEdit = axisEdit || id == gp::RangeLow[a] || id == gp::RangeHigh[a] || id == gp::Grid[a] ||
                   id == gp::BoldGrid[a] || id == gp::Factor[a] || id == gp::Units[a] || id == gp::Divisions[a];
    if (edit || axisEdit) {
        if (what == Notify::TextChanged) pending_.insert(id);
        if (what == Notify::SelChanged) {
            // A scale factor or unit chosen from the list is taken at once.
            pending_.insert(id);
            Commit(id);
        }
        if (what == Notify::FocusOut) Commit(id);
        return;
    }
    if (what != Notify::Clicked) {
        if (id == gp::Slope && what == Notify::SelChanged) {
            rules.SetSlopeMethod(GetSel(gp::Slope));
            OnControlChanged();
            return;
        }
        CPropertyPage2::OnControl(id, what);
        return;
    }
    for (int a = 0; a < 2; ++a) {
        if (id == gp::Log[a]) {
            // Typed values are taken before the switch, since the refresh after it rewrites the
            // edits and empties the pending set.
            CommitEdits();
            rules.SetLog(a, GetCheck(id) != 0);
            OnControlChanged();
            ShowSelectedCurve();
            return;
        }
        if (id == gp::EnableScaling[a]) {
            // Written straight into the options, and no refresh follows because no other control
            // on the page depends on this box.
            rules.Options.AutoScaleAxis[a] = GetCheck(id) != 0;
            OnControlChanged();
            return;
        }
        if (id == gp::ScaleFormatButton[a] || id == gp::ValueFormatButton[a]) {
            EditFormat(a, id == gp::ValueFormatButton[a]);
            return;
        }
        if (id == gp::AutoScale[a]) {
            // Pending limits and grid steps go in first, so that the fit starts from what the user
            // sees on the page.
            CommitEdits();
            const int s = sheet_.SelectedCurve;
            if (probe_) {
                if (s >= 0 && s < sheet_.CurveCount) rules.SetProbeAutoScale(a, GetCheck(id) != 0);
            } else {
                // Fourier curves are fitted with what the FFT page shows now.
                auto* owner = dynamic_cast<CG2DPropSheet*>(ParentSheet());
                // The sheet may have no FFT page, or one that was never opened and so has no
                // edited values; PendingFft then stays as it is. The cast also copes with a parent
                // that is another kind of sheet.
                if (CFFTPage* fft = owner ? owner->FftPage() : nullptr; fft && fft->IsInitialised()) {
                    sheet_.PendingFft.Set = true;
                    sheet_.PendingFft.IncludeDC = fft->Working().includeDC != 0;
                    sheet_.PendingFft.Harmonics = fft->Working().harmonics;
                }
                rules.AutoScaleNow(a);
            }
            OnControlChanged();
            ShowSelectedCurve();
            return;
        }
    }
    if (id == gp::SameY) {
        rules.Options.SameYScales = GetCheck(id) != 0;
    } else if (id == gp::StaticGrids) {
        rules.Options.GridByDivisions = GetCheck(id) != 0;
        // Static grids close the grid and bold grid edits, so the enabling has to be worked out
        // again at once.
        ShowSelectedCurve();
    } else if (id == gp::KeepX) {
        rules.Options.KeepXScalesSame = GetCheck(id) != 0;
    } else if (id == gp::SaveRangeEdits) {
        rules.SaveRangeEdits = GetCheck(id) != 0;
    } else if (id == gp::CommonFormats) {
        // Typed text is committed before the common formats are applied, so it belongs to the
        // curve it was typed for.
        CommitEdits();
        rules.UseCommonFormats();
    } else {
        CPropertyPage2::OnControl(id, what);
        return;
    }
    OnControlChanged();
}

void CG2DFormatPage::OnOK() {
    // Covers an edit that still has the focus when the sheet closes: its text has to reach the
    // working curves before they are stored.
    CommitEdits();
    rules.StoreCurves(plotprops::kStoreWorking);
    CPropertyPage2::OnOK();
}

void CG2DFormatPage::OnCancel() {
    // Once the sheet is closing with OK, the working curves have been stored, and writing the
    // saved ones back would undo them.
    if (sheet_.CloseState != plotprops::kSheetClosedOk) rules.StoreCurves(plotprops::kStoreSaved);
    CPropertyPage2::OnCancel();
}

// ---- the sheet ----------------------------------------------------------------------------------

std::unique_ptr<CG2DPlotPage> G2DPlotPageMaker::MakePlotPage(plotprops::SheetState& state) const {
    // The Plot page and the Scales and Formats page are the two pages the sheet gets from a maker
    // object; it constructs the others itself.
    return std::make_unique<CG2DPlotPage>(state);
}

std::unique_ptr<CG2DFormatPage> G2DPlotPageMaker::MakeFormatPage(plotprops::SheetState& state) const {
    return std::make_unique<CG2DFormatPage>(state);
}

// The temporary maker lives until the constructor it is passed to has finished, which is enough
// because the pages are made in that constructor's body. The sheet must not keep a reference to
// it.
CG2DPropSheet::CG2DPropSheet(CAPView& view, int startMode) : CG2DPropSheet(view, startMode, G2DPlotPageMaker()) {}

// Prepares the shared state, asks SheetPages which pages suit the document and builds them in that
// order. The view must have a plot document, because the pointer is dereferenced here;
// ShowPlotProperties checks it beforehand.
CG2DPropSheet::CG2DPropSheet(CAPView& view, int startMode, const G2DPlotPageMaker& pageMaker)
    : CPropertySheet2("Properties", &g2d_position, &view, &g2d_startPage), view_(view), state_(*view.PlotDocument()) {
    state_.PrepareCurves();
    // The start page is built before the sheet's own initialisation.
    state_.TakeCopies();
    plotprops::SheetPageContext context;
    context.documentKind = state_.document.Kind();
    context.plottedCount = state_.CurveCount;
    context.runningKind = state_.RunningKind();
    context.probeMode = state_.ProbeMode;
    pages_ = plotprops::SheetPages(context);
    // Counts the pages really added. It can be lower than the size of pages_, because several
    // cases add nothing when their settings or a 2D document are absent.
    int built = 0;
    for (plotprops::SheetPage page : pages_) {
        switch (page) {
        case plotprops::SheetPage::Plot:
            plotPage_ = pageMaker.MakePlotPage(state_);
            AddPage(plotPage_.get());
            ++built;
            break;
        case plotprops::SheetPage::ScalesFormats:
            formatPage_ = pageMaker.MakeFormatPage(state_);
            AddPage(formatPage_.get());
            ++built;
            break;
        case plotprops::SheetPage::Colors:
            // The colours live in the window's settings record.
            if (PlotSettingsOf(&state_.document)) {
                colorPage_ = std::make_unique<CG2DColorPage>(state_);
                AddPage(colorPage_.get());
                ++built;
            }
            break;
        case plotprops::SheetPage::Fft:
            if (AnalysisKindSettings* settings = RunningSettings()) {
                // The page keeps a pointer to the close state, through which it can tell OK, Apply
                // and Cancel apart. The state belongs to the sheet and has to outlive the page.
                fftPage_ = std::make_unique<CFFTPage>(settings->fft, state_.RunningKind(), &state_.CloseState);
                AddPage(fftPage_.get());
                ++built;
            }
            break;
        case plotprops::SheetPage::NumericHeader:
            if (AnalysisKindSettings* settings = RunningSettings()) {
                headerPage_ = std::make_unique<CG2DNumOutPage>(*settings, &state_.CloseState);
                AddPage(headerPage_.get());
                ++built;
            }
            break;
        case plotprops::SheetPage::NumericOutput:
            if (AnalysisKindSettings* settings = RunningSettings()) {
                numericOutputPage_ =
                    std::make_unique<CG2DNumericOutputPage>(settings->numOutWrite, false, &state_.CloseState);
                AddPage(numericOutputPage_.get());
                ++built;
            }
            break;
        case plotprops::SheetPage::SaveCurves:
            if (state_.Document2D()) {
                saveCurvesPage_ = std::make_unique<CG2DWaveformPage>(state_);
                AddPage(saveCurvesPage_.get());
                ++built;
            }
            break;
        case plotprops::SheetPage::ToolBar:
            toolBarPage_ = std::make_unique<CLocalToolBarPage>(state_.document);
            AddPage(toolBarPage_.get());
            ++built;
            break;
        }
    }
    // The shared page index may come from a sheet with more pages.
    if (startMode == 2) g2d_startPage = 0;
    // A remembered index of 6 becomes 2 in a sheet of three pages. The inner max keeps the upper
    // bound at 0 if no page was built. A start mode of 2 has already reset the index to the first
    // page.
    g2d_startPage = std::clamp(g2d_startPage, 0, std::max(0, built - 1));
    SetStartPage(g2d_startPage);
}

// Null for a document that is not 2D or has no settings for the running kind; the FFT and the two
// numeric pages are then left out.
AnalysisKindSettings* CG2DPropSheet::RunningSettings() const {
    const CG2DDoc* g2d = state_.Document2D();
    return g2d ? g2d->KindSettings(state_.RunningKind()) : nullptr;
}

// Runs however the sheet was closed. The rows are written while the pages and their rules still
// exist, and the state is finished last because the rules work on it. A page that was not built is
// skipped.
CG2DPropSheet::~CG2DPropSheet() {
    if (plotPage_) plotPage_->rules.WriteRows();
    if (formatPage_) formatPage_->rules.WriteRows();
    if (colorPage_) colorPage_->rules.WriteRows();
    state_.Finish();
}

bool CG2DPropSheet::OnInitDialog() {
    CloseLimitsDialog();
    return CPropertySheet2::OnInitDialog();
}

// Carries the shared state into the document and redraws the plot. OK and Apply call it with
// notify set, which also refreshes an open limits dialog; Cancel calls it without, but still needs
// the redraw to show the restored curves.
void CG2DPropSheet::ApplyToDocument(bool notify) {
    if (notify && state_.Is2D())
        if (CAnalysisLimitsDlg* limits = ActiveLimitsDialog()) limits->FillFields();
    state_.ApplyToDocument(notify);
    view_.DiscardTrackerBackgrounds();
    view_.Invalidate();
}

void CG2DPropSheet::OnOK() {
    // Set before the base class runs, so that page handlers called during closing already see how
    // the sheet ends; the format page's OnCancel tests this value.
    state_.CloseState = plotprops::kSheetClosedOk;
    CPropertySheet2::OnOK();
    ApplyToDocument(true);
}

void CG2DPropSheet::ApplyAllPages() {
    state_.CloseState = plotprops::kSheetApplied;
    CPropertySheet2::ApplyAllPages();
    ApplyToDocument(true);
    view_.Update();
    // The sheet stays open after Apply, so the working copies are renewed from the applied state
    // and the pages refreshed to match. Pages not yet opened have no controls to fill and are
    // passed over; they load their values when first shown.
    state_.RenewWorkingCopies();
    if (plotPage_ && plotPage_->IsInitialised()) {
        plotPage_->ShowSelectedCurve();
        plotPage_->FillCurveList();
    }
    if (formatPage_ && formatPage_->IsInitialised()) {
        formatPage_->ShowSelectedCurve();
        formatPage_->FillCurveList();
    }
}

void CG2DPropSheet::OnCancel() {
    // Stops a second pass, so that the restored state is not written and applied twice.
    if (Cancelled()) return;
    state_.CloseState = plotprops::kSheetClosedCancel;
    CPropertySheet2::OnCancel();
    // The tool bar page is reverted separately, and only if it was opened, since otherwise the
    // user cannot have changed anything on it.
    if (toolBarPage_ && toolBarPage_->IsInitialised()) toolBarPage_->Revert();
    ApplyToDocument(false);
}

bool CG2DPropSheet::OnCommand(int id) {
    // Esc anywhere in the sheet leaves the window as it was.
    if (id == kCmdSheetEscape) {
        OnCancel();
        return true;
    }
    return CPropertySheet2::OnCommand(id);
}

// Opens the sheet modally and returns its result, or 0 if there is no document, the view is a
// thumbnail or the document does not allow a sheet at the moment.
int ShowPlotProperties(CAPView& view, int startMode) {
    CAPDoc* document = view.PlotDocument();
    if (!document || view.kind == kDocThumbnail || !plotprops::SheetMayOpen(*document)) return 0;
    // Closed before the sheet is constructed, because the constructor already takes its copies of
    // the curves.
    CloseLimitsDialog();
    int result = 0;
    {
        // The inner block makes the sheet's destructor, which writes the rows and finishes the
        // state, run before the focus returns to the view.
        CG2DPropSheet sheet(view, startMode);
        result = sheet.DoModal();
    }
    view.FocusView();
    return result;
}
