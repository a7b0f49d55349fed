/*
 * Carries the run choice and save values of a plot's curves between the sheet's working copies,
 * the document's curves and the curve file writer. A curve's index is the same in the copies and
 * in the document, so each loop checks it against the vector it reads. The choice becomes a
 * PlotSource, the source gives the first run, and that run gives the point count and the data to
 * write. Saving uses the count already in the copy, so RefreshPoints has to run after a changed
 * run choice.
 */
#include "plots/savecurves.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "compiler/support.h"
#include "core/memory.h"
#include "core/paths.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "plots/curve.h"
#include "plots/curvefileport.h"
#include "plots/g2ddoc.h"
#include "plots/plotrunstate.h"
#include "plots/plotsource.h"

namespace plotprops {

namespace {

// Cuts blanks and tabs at both ends; a text of nothing else gives an empty one. For " \tV(1) " the
// first kept index is 2 and the last 5, so 5 - 2 + 1 = 4 characters remain.
std::string sc_Trim(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// An empty path stays empty instead of becoming a bare extension. The extension is changed in a
// fixed buffer, so a path longer than kPathSize - 1 characters is cut.
std::string sc_Usr(const std::string& path) {
    if (path.empty()) return {};
    char buffer[kPathSize];
    std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
    ChangeExtension(buffer, "USR");
    return buffer;
}

}  // namespace

SaveCurvesRules::SaveCurvesRules(SheetState& sheet) : sheet_(sheet) {}

std::vector<int> SaveCurvesRules::ListedCurves() const {
    std::vector<int> listed;
    for (int i = 0; i < sheet_.CurveCount && i < static_cast<int>(sheet_.WorkingCurves.size()); ++i)
        if (!sheet_.WorkingCurves[static_cast<size_t>(i)].IsDigital) listed.push_back(i);
    return listed;
}

// An empty title marks a curve not yet set up; one with a title keeps all its values. The point
// count is not set here.
void SaveCurvesRules::InitialiseCurves() {
    for (PlotCurve& c : sheet_.WorkingCurves) {
        if (!c.Selection.Title.empty()) continue;
        c.Selection.Title = c.ExprText[kAxisY] + " vs " + c.ExprText[kAxisX];
        c.Selection.SaveActual = 1;
        c.Selection.Checked = 0;
        c.Selection.TemperatureCase = 0;
        c.Selection.MonteCarloCase = 0;
        std::fill(std::begin(c.Selection.SteppingCases), std::end(c.Selection.SteppingCases), 0);
    }
}

std::string SaveCurvesRules::InitialFile() const {
    if (const CG2DDoc* g2d = sheet_.Document2D())
        if (const AnalysisKindSettings* settings = g2d->KindSettings(sheet_.RunningKind()))
            if (settings->userFileName && settings->userFileName[0]) return sc_Usr(settings->userFileName);
    if (const CCTDoc* circuit = sheet_.document.Circuit()) return sc_Usr(circuit->PathName());
    return {};
}

PlotSource SaveCurvesRules::SourceOf(const PlotCurve& curve) {
    PlotSource source;
    source.TemperatureCase = curve.Selection.TemperatureCase;
    source.MonteCarloCase = curve.Selection.MonteCarloCase;
    // Only panels 0 to 19 are carried, here and in TakeCases; the two must stay in step for a
    // choice to survive the round trip.
    for (int i = 0; i < 20; ++i) source.StepCase[i] = curve.Selection.SteppingCases[i];
    return source;
}

void SaveCurvesRules::TakeCases(PlotCurve& curve, const PlotSource& source) {
    curve.Selection.TemperatureCase = source.TemperatureCase;
    curve.Selection.MonteCarloCase = source.MonteCarloCase;
    for (int i = 0; i < 20; ++i) curve.Selection.SteppingCases[i] = source.StepCase[i];
}

int SaveCurvesRules::FirstRun(const PlotCurve& curve) const {
    int first = 0, last = 0, stride = 1;
    SourceOf(curve).GetRunRange(CurrentPlotRunState(), first, last, stride, kVarNone);
    return first;
}

int SaveCurvesRules::RefreshPoints(int curve) {
    if (curve < 0 || curve >= static_cast<int>(sheet_.WorkingCurves.size())) return 0;
    PlotCurve& c = sheet_.WorkingCurves[static_cast<size_t>(curve)];
    if (c.Selection.SaveActual) {
        // The copies carry no run tables: the points are the document's.
        const int run = FirstRun(c);
        const size_t r = static_cast<size_t>(run);
        const PlotCurve* stored = curve < sheet_.document.CurveCount() ? &sheet_.document.Curves[static_cast<size_t>(curve)] : nullptr;
        // Both ends of a run are inclusive: first 100 and last 150 give 51 points. A run missing
        // from the tables gives 0, which Save then skips.
        c.Selection.Points = stored && run >= 0 && r < stored->RunFirst.size() && r < stored->RunLast.size()
                                 ? stored->RunLast[r] - stored->RunFirst[r] + 1
                                 : 0;
    }
    return c.Selection.Points;
}

bool SaveCurvesRules::PointsEditable(int curve) const {
    if (curve < 0 || curve >= static_cast<int>(sheet_.WorkingCurves.size())) return false;
    const PlotCurve& c = sheet_.WorkingCurves[static_cast<size_t>(curve)];
    return !c.IsFftCurve() && !c.Selection.SaveActual;
}

int SaveCurvesRules::PointsOfText(const std::string& text) {
    int error = 0;
    const double value = EvaluateNumericText(text.c_str(), &error, 0);
    // The limit keeps the rounded value within int. NaN needs the finite test, since its
    // comparison with 1e9 is false.
    if (error || !std::isfinite(value) || std::fabs(value) > 1e9) return 0;
    return static_cast<int>(std::lround(value));
}

SaveCurvesRules::SaveResult SaveCurvesRules::Save(const std::string& file) {
    SaveResult result;
    // The file name is stored before any writing, so it is kept even when every curve fails.
    StoreFile(file);
    CG2DDoc* g2d = sheet_.Document2D();
    for (int i : ListedCurves()) {
        PlotCurve& c = sheet_.WorkingCurves[static_cast<size_t>(i)];
        if (!c.Selection.Checked) continue;
        Saved = true;
        if (c.Selection.Points <= 0) {
            ++result.skipped;
            continue;
        }
        const bool actual = c.IsFftCurve() || c.Selection.SaveActual;
        const int rc = g2d ? CurveFiles().SaveCurve(*g2d, file, FirstRun(c), i, sc_Trim(c.Selection.Title),
                                                   c.Selection.Points, actual)
                           : kCurveFileFailed;
        // A failure does not end the loop: later curves are still tried, and only the first code
        // is kept.
        if (rc == 0)
            ++result.written;
        else if (!result.failure)
            result.failure = rc;
    }
    StoreCurves();
    return result;
}

void SaveCurvesRules::StoreCurves() {
    CG2DDoc* g2d = sheet_.Document2D();
    if (!g2d) return;
    for (int i : ListedCurves()) {
        if (static_cast<size_t>(i) >= g2d->Curves.size()) continue;
        const StepSelection& s = sheet_.WorkingCurves[static_cast<size_t>(i)].Selection;
        g2d->Curves[static_cast<size_t>(i)].Selection = s;
        if (CurveRow* row = sheet_.RowOf(i)) {
            SetString(&row->worksheetTitle, s.Title.c_str());
            row->worksheetChecked = s.Checked;
            row->worksheetPoints = s.Points;
            row->worksheetSaveActual = s.SaveActual;
            row->temperatureCase = s.TemperatureCase;
            row->monteCarloCase = s.MonteCarloCase;
            // The size is that of the row's array, so the selection's array must be at least as
            // long.
            std::memcpy(row->steppingCases, s.SteppingCases, sizeof row->steppingCases);
        }
    }
}

void SaveCurvesRules::Cancel() {
    // After a save the document already holds the stored values, and they stay.
    if (Saved) return;
    CG2DDoc* g2d = sheet_.Document2D();
    if (!g2d) return;
    for (int i : ListedCurves())
        if (static_cast<size_t>(i) < g2d->Curves.size() && static_cast<size_t>(i) < sheet_.SavedCurves.size())
            g2d->Curves[static_cast<size_t>(i)].Selection = sheet_.SavedCurves[static_cast<size_t>(i)].Selection;
}

void SaveCurvesRules::StoreFile(const std::string& file) {
    if (CG2DDoc* g2d = sheet_.Document2D())
        if (AnalysisKindSettings* settings = g2d->KindSettings(sheet_.RunningKind()))
            SetString(&settings->userFileName, file.substr(0, kPathNameSize - 1).c_str());
}

}  // namespace plotprops
