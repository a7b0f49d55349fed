/*
 * Edits the sheet's working curves through a dialog page, then saves the selected ones to a
 * waveform file or deletes waveforms from one. Refresh copies the list selection into the curves
 * and loads the current curve into the controls; RefreshPoints then carries the case and
 * actual-points choices back to that curve and shows the resulting point count. While code fills
 * controls, showing_ is set so that OnControl ignores the notifications this causes. Validation,
 * saving and storing belong to rules, which OnOK and OnCancel call before the base class.
 */
#include "plots/ui/savecurvespage.h"

#include <cstdio>

#include "core/paths.h"
#include "core/report_port.h"
#include "plots/curve.h"
#include "plots/curvefileport.h"
#include "plots/plotsource.h"
#include "shell/ui/filetypes.h"
#include "shell/ui/smalldlgs.h"

namespace sc = savecurves;
using platform::ControlKind;
using platform::Notify;

namespace {

constexpr int kWaveformFilter = 10141;  // "Waveform (*.USR)|*.usr|"

platform::DialogDesc scp_Description(int panels) {
    platform::DialogDesc d;
    d.caption = "Save Curves";
    d.cx = 330;
    d.cy = 250;
    d.controls = {
        {ControlKind::GroupBox, -1, "Curves", 7, 4, 150, 112, 0},
        {ControlKind::ListBox, sc::CurveList, "", 14, 15, 136, 96, platform::style::MultiSelect},
        {ControlKind::Static, -1, "Save Curve(s)", 164, 6, 60, 8, 0},
        {ControlKind::Static, sc::CurveText, "", 226, 6, 100, 8, 0},
        {ControlKind::Static, -1, "As (New Name)", 164, 20, 60, 8, 0},
        {ControlKind::Edit, sc::NameEdit, "", 226, 18, 100, 12, 0},
        {ControlKind::Static, -1, "Number of Points", 164, 36, 60, 8, 0},
        {ControlKind::Edit, sc::PointsEdit, "", 226, 34, 50, 12, 0},
        {ControlKind::CheckBox, sc::ActualPoints, "Save Actual Data Points", 164, 50, 130, 10, 0},
        {ControlKind::Static, -1, "In File", 164, 66, 60, 8, 0},
        {ControlKind::Edit, sc::FileEdit, "", 164, 76, 162, 12, 0},
        {ControlKind::Button, sc::BrowseButton, "Browse...", 164, 92, 50, 14, 0},
        {ControlKind::Button, sc::SaveButton, "Save", 220, 92, 50, 14, 0},
        {ControlKind::Button, sc::DeleteButton, "Delete", 276, 92, 50, 14, 0},
        {ControlKind::Static, plotpage::TemperatureLabel, "Temperature", 7, 124, 60, 8, 0},
        {ControlKind::ComboBox, plotpage::TemperatureCombo, "", 70, 122, 80, 80, 0},
    };
    for (int i = 0; i < panels; ++i) {
        // Ten rows to a column, two columns at most before controls overlap. Panel 13 lands in row
        // 3 of the right column: y = 140 + 3 * 15 = 185, x = 164.
        const int y = 140 + (i % 10) * 15, x = i < 10 ? 7 : 164;
        d.controls.push_back({ControlKind::Static, plotpage::PanelLabelFirst + i, "", x, y + 2, 62, 8, 0});
        d.controls.push_back({ControlKind::ComboBox, plotpage::PanelComboFirst + i, "", x + 63, y, 80, 80, 0});
    }
    // The height makes room for ten rows however many panels there are, 140 + 150 + 6 = 296, and
    // replaces the 250 set above.
    d.cy = 140 + 10 * 15 + 6;
    return d;
}

}  // namespace

// The template and the panel count in the body hang on the same AnyHighSteppingPanel test and must
// change together. rules is declared before sheet_, so it is built from the parameter; sheet_ is
// not bound yet at that point.
CG2DWaveformPage::CG2DWaveformPage(plotprops::SheetState& sheet)
    : CPlotPage(AnyHighSteppingPanel() ? sc::WideTemplate : sc::Template, 0, &sheet.document), rules(sheet),
      sheet_(sheet) {
    const int panels = AnyHighSteppingPanel() ? plotpage::PanelControlCount : 10;
    PanelCount = panels;
    SetDescription(scp_Description(panels));
}

bool CG2DWaveformPage::OnInitDialog() {
    AttachTemperatureCombo();
    const bool focus = CPlotPage::OnInitDialog();
    SetText(sc::FileEdit, rules.InitialFile());
    SetLimitText(sc::FileEdit, sc::FileLimit);
    // Runs before the loop, so the curve texts and Checked flags read there are the ones it leaves
    // behind.
    rules.InitialiseCurves();
    // A selection notice let through during the fill would run Refresh, which would write the
    // selection of a half-built list back and clear the flag of an item added but not yet
    // selected.
    showing_ = true;
    Reset(sc::CurveList);
    for (int curve : rules.ListedCurves()) {
        const PlotCurve& c = sheet_.WorkingCurves[static_cast<size_t>(curve)];
        const int item = Add(sc::CurveList, c.ExprText[kAxisY]);
        // Only some curves may be listed, so a list position is no curve index. The index travels
        // as item data, and every lookup from the list goes through it.
        SetItemData(sc::CurveList, item, curve);
        SetItemSelected(sc::CurveList, item, c.Selection.Checked != 0);
    }
    showing_ = false;
    Refresh();
    return focus;
}

// Falls back to the first item's curve when the list has no valid current item, so -1 comes back
// only for an empty list. Callers test for -1 before they index WorkingCurves.
int CG2DWaveformPage::CurrentCurve() const {
    const int item = GetSel(sc::CurveList);
    if (item < 0 || item >= Count(sc::CurveList)) return Count(sc::CurveList) > 0 ? static_cast<int>(GetItemData(sc::CurveList, 0)) : -1;
    return static_cast<int>(GetItemData(sc::CurveList, item));
}

void CG2DWaveformPage::Refresh() {
    showing_ = true;
    bool anySelected = false;
    for (int i = 0; i < Count(sc::CurveList); ++i) {
        const bool selected = IsItemSelected(sc::CurveList, i);
        anySelected = anySelected || selected;
        sheet_.WorkingCurves[static_cast<size_t>(GetItemData(sc::CurveList, i))].Selection.Checked = selected ? 1 : 0;
    }
    const int curve = CurrentCurve();
    if (curve >= 0) {
        const PlotCurve& c = sheet_.WorkingCurves[static_cast<size_t>(curve)];
        SetText(sc::CurveText, c.ExprText[kAxisY]);
        SetText(sc::NameEdit, c.Selection.Title);
        // The combos and the check box must show this curve before RefreshPoints runs below. That
        // method reads them back into the current curve, and would otherwise give it the choices
        // of the curve shown before.
        FillCaseCombos(plotprops::SaveCurvesRules::SourceOf(c));
        SetCheck(sc::ActualPoints, c.Selection.SaveActual ? 1 : 0);
    } else {
        SetText(sc::CurveText, "");
        SetText(sc::NameEdit, "");
    }
    // showing_ is a plain flag, not a counter, and RefreshPoints sets and clears it itself.
    // Calling it inside this guarded stretch would end the guard early.
    showing_ = false;
    RefreshPoints();
    UpdateSteppedControls(curve < 0, kVarNone, kVarNone);
    UpdateTemperatureControls(curve < 0, false, false);
    EnableControl(sc::NameEdit, curve >= 0);
    EnableControl(sc::SaveButton, anySelected);
    EnableControl(sc::DeleteButton, anySelected);
}

// Takes the choices from the controls into the current curve first and computes the point count
// from the curve afterwards. With an empty list it only disables the points field and clears the
// check box.
void CG2DWaveformPage::RefreshPoints() {
    const int curve = CurrentCurve();
    showing_ = true;
    if (curve < 0) {
        EnableControl(sc::PointsEdit, false);
        SetCheck(sc::ActualPoints, 0);
        showing_ = false;
        return;
    }
    PlotCurve& c = sheet_.WorkingCurves[static_cast<size_t>(curve)];
    PlotSource source = plotprops::SaveCurvesRules::SourceOf(c);
    ReadCaseChoices(source);
    plotprops::SaveCurvesRules::TakeCases(c, source);
    // Stored before the two rules calls below, since they get only the curve's index and not the
    // state of the check box.
    c.Selection.SaveActual = GetCheck(sc::ActualPoints) ? 1 : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%d", rules.RefreshPoints(curve));
    SetText(sc::PointsEdit, text);
    EnableControl(sc::ActualPoints, !c.IsFftCurve());
    EnableControl(sc::PointsEdit, rules.PointsEditable(curve));
    showing_ = false;
}

// Saves whatever the list has selected under the file name cut to FileLimit characters, and puts
// the cut name back in the field. A nonzero failure is a message number, reported with the file
// name; the result also goes to the caller.
plotprops::SaveCurvesRules::SaveResult CG2DWaveformPage::SaveSelected() {
    const std::string file = GetText(sc::FileEdit).substr(0, sc::FileLimit);
    // The list's selection as it is now, whatever changed it last.
    for (int i = 0; i < Count(sc::CurveList); ++i)
        sheet_.WorkingCurves[static_cast<size_t>(GetItemData(sc::CurveList, i))].Selection.Checked =
            IsItemSelected(sc::CurveList, i) ? 1 : 0;
    plotprops::SaveCurvesRules::SaveResult result = rules.Save(file);
    if (result.skipped) RefreshPoints();
    if (result.failure) Reporter().Report(MessageRequest(result.failure).Args(file.c_str()));
    SetText(sc::FileEdit, file);
    return result;
}

// Works on the file's own waveforms, not on the curves selected in the list. The file name is
// stored before anything else, so it is kept even if the file has no waveforms or the dialog is
// dismissed.
void CG2DWaveformPage::DeleteWaveforms() {
    const std::string file = GetText(sc::FileEdit).substr(0, sc::FileLimit);
    rules.StoreFile(file);
    CurveFilePort& files = CurveFiles();
    const std::string path = files.FindFile(file);
    const std::vector<std::string> names = files.ListWaveforms(path);
    if (names.empty()) return;
    CListSelectDlg dialog(Sheet());
    dialog.title = "Delete Waveform";
    dialog.items = names;
    dialog.initialSelection = -1;
    dialog.flags = kListSelectReportPositions;
    if (dialog.DoModal() != platform::dlgid::Ok) return;
    // names was read before the dialog opened and does not change here, so the reported positions
    // stay valid while waveforms disappear from the file. The first failure ends the loop;
    // removals made before it stand.
    for (int i = dialog.selectionCount - 1; i >= 0; --i) {
        const int at = dialog.selection[i];
        if (at < 0 || at >= static_cast<int>(names.size())) continue;
        if (int rc = files.RemoveWaveform(path, names[static_cast<size_t>(at)])) {
            Reporter().Report(MessageRequest(rc).Args(path.c_str()));
            break;
        }
    }
}

// The path buffer is both the dialog's starting name and its answer. The extension becomes USR
// before the dialog opens, and the field changes only when the dialog returns 1.
void CG2DWaveformPage::Browse() {
    char path[kPathSize];
    std::snprintf(path, sizeof path, "%s", GetText(sc::FileEdit).c_str());
    ChangeExtension(path, "USR");
    if (ShowSaveFileDialogEx(Sheet(), nullptr, path, sizeof path, kWaveformFilter, nullptr, nullptr) == 1)
        SetText(sc::FileEdit, path);
}

void CG2DWaveformPage::OnControl(int id, Notify what) {
    if (showing_) return;
    const int curve = CurrentCurve();
    switch (id) {
    case sc::CurveList:
        if (what == Notify::SelChanged) Refresh();
        return;
    case sc::NameEdit:
        if (what == Notify::TextChanged && curve >= 0)
            sheet_.WorkingCurves[static_cast<size_t>(curve)].Selection.Title = GetText(sc::NameEdit);
        return;
    case sc::PointsEdit:
        // RefreshPoints is not called here because it rewrites this very field, which would
        // replace the text while the user types.
        if (what == Notify::TextChanged && curve >= 0)
            sheet_.WorkingCurves[static_cast<size_t>(curve)].Selection.Points =
                plotprops::SaveCurvesRules::PointsOfText(GetText(sc::PointsEdit));
        return;
    case sc::ActualPoints:
        if (what == Notify::Clicked) RefreshPoints();
        return;
    case sc::BrowseButton:
        if (what == Notify::Clicked) Browse();
        return;
    case sc::SaveButton:
        if (what == Notify::Clicked) SaveSelected();
        return;
    case sc::DeleteButton:
        if (what == Notify::Clicked) DeleteWaveforms();
        return;
    default: break;
    }
    // A new temperature or panel choice calls RefreshPoints and not Refresh: Refresh would fill
    // the combos from the curve again, before the new choice had been read.
    if ((id == plotpage::TemperatureCombo ||
         (id >= plotpage::PanelComboFirst && id < plotpage::PanelComboFirst + plotpage::PanelControlCount)) &&
        what == Notify::SelChanged) {
        RefreshPoints();
        return;
    }
    CPlotPage::OnControl(id, what);
}

void CG2DWaveformPage::OnOK() {
    rules.StoreCurves();
    rules.StoreFile(GetText(sc::FileEdit).substr(0, sc::FileLimit));
    CPlotPage::OnOK();
}

void CG2DWaveformPage::OnCancel() {
    rules.Cancel();
    CPlotPage::OnCancel();
}
