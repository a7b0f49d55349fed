/*
 * Lets the user edit the curves of a window derived from an analysis, either performance plots or
 * FFTs, by extending the general 2D plot sheet. The pages change working rows in the sheet's rows_
 * and working curves in the shared SheetState, both indexed by the selected curve. OK and Apply
 * first match the number of document curves to the working ones, then let the base sheet apply its
 * pages, and last store the rows and recompute the data in Rebuild. Cancel rebuilds too, but
 * without the working rows. The pages reach the rows through their parent sheet and do nothing
 * with them when it is not a CPMPropSheet.
 */
#include "multirun/ui/perfsheet.h"

#include <algorithm>
#include <strings.h>

#include "analysis/ui/limitsdlg.h"
#include "core/cmdline.h"
#include "core/report_port.h"
#include "document/cfanalysis.h"
#include "multirun/derivedplot.h"
#include "plots/curve.h"
#include "plots/g2ddoc.h"
#include "plots/plotrunstate.h"
#include "plots/runsets.h"
#include "plots/ui/apview.h"

namespace ps = perfsheet;
using platform::ControlKind;
using platform::Notify;

namespace {

// These values serve both as the radio buttons' control ids and as the FFTPlotKind stored in a
// row, so OnControl can store the clicked id directly.
constexpr int kFftKinds[5] = {kFFTPlotMagnitude, kFFTPlotDecibels, kFFTPlotPhase, kFFTPlotReal, kFFTPlotImaginary};
// The stepping panels shown on the page in two columns: ten, or all twenty
// when a panel above the tenth can step on its own.
constexpr int kPagePanels = 10;

int ps_PanelsShown() { return AnyHighSteppingPanel() ? plotpage::PanelControlCount : kPagePanels; }

// The 2D Plot page with the controls that say what each curve shows.
platform::DialogDesc ps_PlotDescription(platform::DialogDesc d, bool fft, int panels) {
    std::vector<platform::ControlDesc>& c = d.controls;
    c.push_back({ControlKind::Button, ps::AddButton, "A&dd", 7, 158, 50, 14, 0});
    c.push_back({ControlKind::Button, ps::DeleteButton, "De&lete", 62, 158, 50, 14, 0});
    if (fft) {
        c.push_back({ControlKind::GroupBox, -1, "Waveform", 7, 178, 286, 28, 0});
        c.push_back({ControlKind::ComboBox, ps::WaveformCombo, "", 14, 189, 272, 120, 0});
        c.push_back({ControlKind::GroupBox, -1, "Plot", 174, 136, 119, 40, 0});
        const char* const names[5] = {"&Mag", "d&B", "&Phase", "&Real", "&Imag"};
        // Three buttons go in the first line and two in the second: k = 3 lands at x 181, y 160.
        // Only the first has the Group style, which makes all five one exclusive set.
        for (int k = 0; k < 5; ++k)
            c.push_back({ControlKind::RadioButton, kFftKinds[k], names[k], 181 + (k % 3) * 37, 147 + (k / 3) * 13, 36,
                         10, k == 0 ? platform::style::Group : 0u});
        d.cy = std::max(d.cy, 214);
        return d;
    }
    c.push_back({ControlKind::GroupBox, -1, "X Axis", 174, 136, 119, 28, 0});
    c.push_back({ControlKind::ComboBox, ps::XAxisCombo, "", 181, 147, 104, 120, 0});
    c.push_back({ControlKind::Button, plotpage::GetButton, "&Get", 7, 178, 40, 14, 0});
    c.push_back({ControlKind::Edit, plotpage::ExpressionEdit, "", 50, 179, 243, 12, 0});
    c.push_back({ControlKind::GroupBox, -1, "What To Plot", 7, 196, 286, 28 + (panels / 2) * 14, 0});
    c.push_back({ControlKind::Static, plotpage::TemperatureLabel, "Temperature", 14, 209, 60, 8, 0});
    c.push_back({ControlKind::ComboBox, plotpage::TemperatureCombo, "", 76, 207, 70, 120, 0});
    for (int i = 0; i < panels; ++i) {
        // Panels fill the left column first. With ten panels, index 7 gives column 1, row 2, and
        // so x 156, y 251.
        const int column = i / (panels / 2), row = i % (panels / 2);
        const int x = 14 + column * 142, y = 223 + row * 14;
        c.push_back({ControlKind::Static, plotpage::PanelLabelFirst + i, "", x, y + 2, 60, 8, 0});
        c.push_back({ControlKind::ComboBox, plotpage::PanelComboFirst + i, "", x + 62, y, 70, 120, 0});
    }
    // The page grows with the panels and never shrinks below the base page: ten panels need a
    // height of 302, twenty need 372.
    d.cy = std::max(d.cy, 232 + (panels / 2) * 14);
    return d;
}

class ps_PageMaker final : public G2DPlotPageMaker {
public:
    explicit ps_PageMaker(bool fft) : fft_(fft) {}
    std::unique_ptr<CG2DPlotPage> MakePlotPage(plotprops::SheetState& state) const override {
        return std::make_unique<CPMPlotPage>(state, fft_);
    }
    std::unique_ptr<CG2DFormatPage> MakeFormatPage(plotprops::SheetState& state) const override {
        // Both windows keep a fitted-or-kept choice per axis in their rows.
        return std::make_unique<CPMFormatPage>(state);
    }

private:
    bool fft_;
};

// The variable a case combo chooses the case of.
int ps_CaseCode(int combo) {
    // The temperature list has its own code, and panel combos count up from kVarStepBase: the
    // third one gives kVarStepBase + 2. Any other control gives kVarNone.
    if (combo == plotpage::TemperatureCombo) return kVarTemperature;
    if (combo >= plotpage::PanelComboFirst && combo < plotpage::PanelComboFirst + plotpage::PanelControlCount)
        return kVarStepBase + combo - plotpage::PanelComboFirst;
    return kVarNone;
}

}  // namespace

// ---- the Plot page ------------------------------------------------------------------------------

CPMPlotPage::CPMPlotPage(plotprops::SheetState& sheet, bool fft) : CG2DPlotPage(sheet), fft_(fft), state_(sheet) {
    const int panels = fft ? kPagePanels : ps_PanelsShown();
    // The same panel count sizes the description and PanelCount, so on a performance page the case
    // combos handled are those that were laid out.
    SetDescription(ps_PlotDescription(Description(), fft, panels));
    PanelCount = panels;
    if (!fft) SetVariableCombos(ps::XAxisCombo, 0, 0);
}

CPMPropSheet* CPMPlotPage::Sheet() const { return dynamic_cast<CPMPropSheet*>(ParentSheet()); }

bool CPMPlotPage::OnInitDialog() {
    if (!fft_) AttachTemperatureCombo();
    const bool focus = CG2DPlotPage::OnInitDialog();
    if (fft_) {
        // The waveforms an FFT can take: the analysis curves over time.
        CPMPropSheet* sheet = Sheet();
        CG2DDoc* analysis = sheet ? sheet->Document().Analysis() : nullptr;
        if (analysis)
            for (const PlotCurve& c : analysis->Curves)
                if (strcasecmp(c.ExprText[kAxisX].c_str(), "T") == 0) Add(ps::WaveformCombo, c.ExprText[kAxisY]);
    }
    ShowSelectedRow();
    return focus;
}

// Copies the selected row into the controls. updating_ is raised meanwhile, so notifications
// caused by filling the lists are not read back into the row by ReadChoices; it is a counter, so
// such sections can nest.
void CPMPlotPage::ShowSelectedRow() {
    CPMPropSheet* sheet = Sheet();
    const multirun::DerivedPlotRow* row = sheet ? sheet->Rows().SelectedRow() : nullptr;
    if (!row) return;
    ++updating_;
    if (fft_) {
        // A waveform that is missing from the list shows the first entry; the row itself keeps its
        // expression until the user picks one.
        int found = 0;
        for (int i = 0; i < Count(ps::WaveformCombo); ++i)
            if (strcasecmp(GetItemText(ps::WaveformCombo, i).c_str(), row->Source.Expression.c_str()) == 0) {
                found = i;
                break;
            }
        if (Count(ps::WaveformCombo) > 0) SetSel(ps::WaveformCombo, found);
        for (int kind : kFftKinds) SetCheck(kind, row->Source.FFTPlotKind == kind ? 1 : 0);
    } else {
        ShowPerformanceExpression(row->Source);
        FillCaseCombos(row->Source);
        FillAxisChoiceCombos(row->Source.XVariable, kVarNone, false);
        UpdateChoiceControls(false, false);
    }
    // The last curve cannot be deleted, so the button needs at least two.
    EnableControl(ps::DeleteButton, state_.CurveCount > 1);
    --updating_;
}

// Takes the case and X axis combos into the selected row, then carries the change over to the
// other rows. The row must be read first, because ChooseCases and SpreadXVariable work on the
// stored rows and not on the controls.
void CPMPlotPage::ReadChoices(int changedCombo) {
    CPMPropSheet* sheet = Sheet();
    multirun::DerivedPlotRow* row = sheet ? sheet->Rows().SelectedRow() : nullptr;
    if (!row || updating_) return;
    ++updating_;
    ReadCaseChoices(row->Source);
    StoreAxisChoices(row->Source, false);
    sheet->Rows().ChooseCases(ps_CaseCode(changedCombo));
    if (changedCombo == ps::XAxisCombo) {
        sheet->Rows().SpreadXVariable();
        UpdateChoiceControls(false, false);
    }
    // The case lists are filled again because the new choices may have changed the row they
    // describe; updating_ is still raised, so this does not call back into ReadChoices.
    FillCaseCombos(row->Source);
    --updating_;
    OnControlChanged();
}

void CPMPlotPage::OnExpressionChanged() {
    CPMPropSheet* sheet = Sheet();
    if (!sheet || updating_ || fft_) return;
    std::string text;
    ReadPerformanceText(text);
    sheet->Rows().SetExpression(text, CurrentPlotRunState());
    OnControlChanged();
}

std::string CPMPlotPage::AutomaticTitle() {
    CPMPropSheet* sheet = Sheet();
    if (!sheet || sheet->Rows().Working.empty()) return CPlotPage::AutomaticTitle();
    const PlotSource& first = sheet->Rows().Working.front().Source;
    const PlotRunState state = CurrentPlotRunState();
    if (fft_) {
        // An FFT window is titled with the first row's Y text alone, without the "vs" part.
        std::string y;
        first.GetAxisTexts(state, nullptr, &y);
        return y;
    }
    // As the window's own title: "Y text vs X text".
    std::string text = first.Expression, x, y;
    // The expression is only the fallback for an empty Y text. With Y "Rise_Time(V(1))" and X "R1"
    // the title starts as "Rise_Time(V(1)) vs R1".
    first.GetAxisTexts(state, &x, &y);
    if (!y.empty()) text = y;
    if (!x.empty()) text += " vs " + x;
    // The case caption is added only while the run state belongs to this window's analysis; the
    // runs of another document would name the wrong cases.
    if (state.analysisDocument == sheet->Document().Analysis())
        plots::AppendCaseCaption(text, plots::FormatCaseCaption(state, first, true, 0));
    return text;
}

void CPMPlotPage::AddCurve() {
    CPMPropSheet* sheet = Sheet();
    if (!sheet) return;
    const plotprops::ScaleOptions options = plotprops::ReadScaleOptions(sheet->Document());
    // A negative result means that no row was added, so neither the colours nor the lists may be
    // touched.
    if (sheet->Rows().Add(options.GridDivisions) < 0) return;
    if (CG2DColorPage* colors = sheet->ColorPage(); colors && colors->IsInitialised())
        colors->rules.CurvesAdded(state_.SelectedCurve);
    sheet->RefreshPages();
    OnControlChanged();
}

void CPMPlotPage::DeleteCurve() {
    CPMPropSheet* sheet = Sheet();
    if (!sheet) return;
    // The index is taken before Delete, which may move the selection; the colour rules need the
    // position the curve had.
    const int deleted = state_.SelectedCurve;
    if (!sheet->Rows().Delete()) return;
    if (CG2DColorPage* colors = sheet->ColorPage(); colors && colors->IsInitialised())
        colors->rules.CurveDeleted(deleted);
    sheet->RefreshPages();
    OnControlChanged();
}

void CPMPlotPage::OnControl(int id, Notify what) {
    CPMPropSheet* sheet = Sheet();
    if (id == ps::AddButton && what == Notify::Clicked) {
        AddCurve();
        return;
    }
    if (id == ps::DeleteButton && what == Notify::Clicked) {
        DeleteCurve();
        return;
    }
    // List positions start at 0 and plot groups at 1, hence the + 1. A refused move beeps and
    // shows the curve again, which restores the old group in the list; an accepted one goes on to
    // the base page's handling below.
    if (id == g2dprops::GroupCombo && what == Notify::SelChanged && sheet) {
        // The curves of one plot group share their X variable.
        if (!sheet->Rows().MoveToGroup(GetSel(g2dprops::GroupCombo) + 1, sheet->SameYScales())) {
            Reporter().Beep();
            ShowSelectedCurve();
            return;
        }
    }
    if (fft_ && what == Notify::Clicked && std::find(std::begin(kFftKinds), std::end(kFftKinds), id) != std::end(kFftKinds)) {
        if (multirun::DerivedPlotRow* row = sheet ? sheet->Rows().SelectedRow() : nullptr; row && !updating_) {
            // The kind is set before SetExpression is called with the unchanged text, so that the
            // row is worked out again under the new kind.
            row->Source.FFTPlotKind = id;
            sheet->Rows().SetExpression(row->Source.Expression, CurrentPlotRunState());
            sheet->RefreshPages();
            OnControlChanged();
        }
        return;
    }
    if (fft_ && id == ps::WaveformCombo && what == Notify::SelChanged) {
        const int sel = GetSel(ps::WaveformCombo);
        if (sheet && sel >= 0 && !updating_) {
            sheet->Rows().SetExpression(GetItemText(ps::WaveformCombo, sel), CurrentPlotRunState());
            sheet->RefreshPages();
            OnControlChanged();
        }
        return;
    }
    if (!fft_ && what == Notify::SelChanged &&
        (id == ps::XAxisCombo || ps_CaseCode(id) != kVarNone)) {
        // The page's own handling first: the same case for every panel when
        // the panels step together.
        if (id != ps::XAxisCombo) CPlotPage::OnControl(id, what);
        ReadChoices(id);
        return;
    }
    // The base page handles a new selection in the curve list first; only then does
    // ShowSelectedRow read the row that belongs to it.
    CG2DPlotPage::OnControl(id, what);
    if (id == g2dprops::CurveList && what == Notify::SelChanged) ShowSelectedRow();
}

void CPMPlotPage::OnOK() { CG2DPlotPage::OnOK(); }

// ---- the Scales and Formats page ---------------------------------------------------------------

CPMFormatPage::CPMFormatPage(plotprops::SheetState& sheet) : CG2DFormatPage(sheet, true) {}

CPMPropSheet* CPMFormatPage::Sheet() const { return dynamic_cast<CPMPropSheet*>(ParentSheet()); }

// The base page fills in the curve, then the Auto Scale boxes are set again from the row, whose
// flags are the ones that Rebuild obeys.
void CPMFormatPage::ShowSelectedCurve() {
    CG2DFormatPage::ShowSelectedCurve();
    CPMPropSheet* sheet = Sheet();
    const multirun::DerivedPlotRow* row = sheet ? sheet->Rows().SelectedRow() : nullptr;
    if (!row) return;
    for (int a = kAxisX; a <= kAxisY; ++a) SetCheck(g2dprops::AutoScale[a], row->Axis[a].AutoScale ? 1 : 0);
}

void CPMFormatPage::OnControl(int id, Notify what) {
    for (int a = kAxisX; a <= kAxisY; ++a)
        if (id == g2dprops::AutoScale[a] && what == Notify::Clicked) {
            if (CPMPropSheet* sheet = Sheet()) {
                // Values still being typed are committed before the flag changes. The click ends
                // here and does not reach the base page, so the row's flag is the one that is
                // updated.
                CommitEdits();
                sheet->Rows().SetAutoScale(a, GetCheck(id) != 0, sheet->SameYScales());
                OnControlChanged();
            }
            return;
        }
    CG2DFormatPage::OnControl(id, what);
}

// ---- the sheet ----------------------------------------------------------------------------------

CPMPropSheet::CPMPropSheet(CAPView& view, CPDDoc& doc, int startMode)
    : CG2DPropSheet(view, startMode, ps_PageMaker(doc.Kind() == kDocFFT)), doc_(doc), startMode_(startMode),
      rows_(State(), doc) {
    rows_.Open();
}

CPMPlotPage* CPMPropSheet::PerformancePage() { return dynamic_cast<CPMPlotPage*>(PlotPage()); }

bool CPMPropSheet::OnInitDialog() {
    // Opened by an Add command, the lists start on the new curve.
    if (startMode_ == 2 && State().CurveCount > 0) State().SelectedCurve = State().CurveCount - 1;
    return CG2DPropSheet::OnInitDialog();
}

// Brings the built pages in line with the rows after curves were added, deleted or changed. Pages
// not yet initialised are skipped, as they have no controls to fill. Each list is filled before
// its selected curve is shown.
void CPMPropSheet::RefreshPages() {
    if (CPMPlotPage* plot = PerformancePage(); plot && plot->IsInitialised()) {
        plot->FillCurveList();
        plot->ShowSelectedCurve();
        plot->ShowSelectedRow();
        // An automatic title follows the rows as they are now.
        if (plot->AutoTitle) plot->ShowAutomaticTitle();
    }
    if (CG2DFormatPage* format = FormatPage(); format && format->IsInitialised()) {
        format->FillCurveList();
        format->ShowSelectedCurve();
    }
    if (CG2DColorPage* colors = ColorPage(); colors && colors->IsInitialised()) colors->RefillItems();
}

// The option on the Scales and Formats page counts once that page is built, as it may hold a
// change not yet applied; before that the document's own setting is read.
bool CPMPropSheet::SameYScales() {
    if (CG2DFormatPage* format = FormatPage(); format && format->IsInitialised())
        return format->rules.Options.SameYScales != 0;
    return plotprops::ReadScaleOptions(doc_).SameYScales != 0;
}

// Makes the document hold as many curves as the sheet: with 3 in the document and 5 working ones,
// the last two are copied in; with 2 working ones, the third is dropped. It has to run before the
// base sheet applies its pages to the document.
void CPMPropSheet::SizeDocumentCurves() {
    plotprops::SheetState& state = State();
    const size_t count = static_cast<size_t>(std::max(state.CurveCount, 0));
    if (doc_.Curves.size() > count) doc_.Curves.resize(count);
    for (size_t i = doc_.Curves.size(); i < count && i < state.WorkingCurves.size(); ++i)
        doc_.Curves.emplace_back().CopyFrom(state.WorkingCurves[i]);
}

// Stores the rows, recomputes the curves and redraws. With `working` set, fixed ranges are saved
// first and put back afterwards, since preparing the data can replace them. Cancel passes false
// and skips this.
void CPMPropSheet::Rebuild(bool working) {
    // A range typed on the Scales and Formats page stays over the rebuild.
    struct Fixed {
        int32_t id;
        int axis;
        double low, high, grid, minor;
    };
    // A row whose Auto Scale is on takes its range from its points, whatever
    // range the pages carried over from the curve it had before.
    std::vector<Fixed> fixed;
    if (working)
        for (size_t i = 0; i < doc_.Curves.size(); ++i) {
            const PlotCurve& c = doc_.Curves[i];
            for (int a = kAxisX; a <= kAxisY; ++a) {
                if (i < rows_.Working.size() && rows_.Working[i].Axis[a].AutoScale) continue;
                // A range whose ends are equal has no extent, so it is not kept and the recomputed
                // one stands.
                if (c.AutoRange[a] == kRangeFixed && c.RangeLow[a] != c.RangeHigh[a])
                    fixed.push_back({c.CurveId, a, c.RangeLow[a], c.RangeHigh[a], c.GridStep[a], c.MinorStep[a]});
            }
        }
    rows_.Store(working);
    doc_.PrepareData();
    // Ranges find their curve by CurveId and not by position, so they still fit if storing the
    // rows has rearranged the list. A curve with Y fixed at 0 to 5 gets 0 to 5 back with its grid
    // steps.
    for (const Fixed& f : fixed)
        for (PlotCurve& c : doc_.Curves)
            if (c.CurveId == f.id) {
                c.AutoRange[f.axis] = kRangeFixed;
                c.RangeLow[f.axis] = f.low;
                c.RangeHigh[f.axis] = f.high;
                c.GridStep[f.axis] = f.grid;
                c.MinorStep[f.axis] = f.minor;
            }
    // Backgrounds saved under the trackers show the old picture, so they are dropped before the
    // redraw.
    View().DiscardTrackerBackgrounds();
    View().Invalidate();
}

void CPMPropSheet::OnOK() {
    SizeDocumentCurves();
    CG2DPropSheet::OnOK();
    Rebuild(true);
}

void CPMPropSheet::ApplyAllPages() {
    SizeDocumentCurves();
    CG2DPropSheet::ApplyAllPages();
    Rebuild(true);
    // The pages go on from what the window holds now.
    plotprops::SheetState& state = State();
    // The working curves and rows are taken anew from the document, so a later Cancel or Apply
    // starts from the applied state. The rows are sized to CurveCount to stay parallel with the
    // curves.
    state.RenewWorkingCopies();
    rows_.Working = doc_.SheetRows();
    rows_.Working.resize(static_cast<size_t>(std::max(state.CurveCount, 0)));
    RefreshPages();
}

void CPMPropSheet::OnCancel() {
    // A sheet that is already cancelled returns at once, so the rebuild is not run a second time.
    if (Cancelled()) return;
    CG2DPropSheet::OnCancel();
    Rebuild(false);
}

// Opens the sheet modally and returns its result, or 0 when it could not open: no derived
// document, a thumbnail, no curves, or an analysis that is running or paused. Callers see any
// result but Ok as not accepted.
int ShowDerivedPlotProperties(CAPView& view, int startMode) {
    auto* doc = dynamic_cast<CPDDoc*>(view.PlotDocument());
    if (!doc || view.kind == kDocThumbnail || doc->CurveCount() == 0) return 0;
    const CG2DDoc* analysis = doc->Analysis();
    if (!analysis || analysis->Run.Running || analysis->Run.Paused || !plotprops::SheetMayOpen(*doc)) return 0;
    CloseLimitsDialog();
    int result = 0;
    {
        // The inner block destroys the sheet before the view takes the focus back.
        CPMPropSheet sheet(view, *doc, startMode);
        result = sheet.DoModal();
    }
    view.FocusView();
    return result;
}

// Lets the user set up a window that was just created, with mode 2 selecting its newest curve.
// Unless the sheet ends with OK, the window's record is removed and its document closed; this
// includes a sheet that could not open. In batch mode or without a view the window stays as it is.
void EditNewDerivedWindow(CPDDoc& doc) {
    auto* view = dynamic_cast<CAPView*>(doc.MainView());
    if (!view || BatchMode()) return;
    if (ShowDerivedPlotProperties(*view, 2) == platform::dlgid::Ok) return;
    CG2DDoc* analysis = doc.Analysis();
    AnalysisWindow* record = doc.Record();
    if (AnalysisKindSettings* settings = analysis ? analysis->KindSettings(doc.analysisKind) : nullptr; settings && record) {
        auto& windows = settings->windows;
        // The record is matched by address. The list owns it, so erasing destroys it and `record`
        // must not be used after this.
        windows.erase(std::remove_if(windows.begin(), windows.end(),
                                     [&](const std::unique_ptr<AnalysisWindow>& w) { return w.get() == record; }),
                      windows.end());
    }
    doc.OnCloseDocument();
}
