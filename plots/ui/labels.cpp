/*
 * Places labels on plot curves in two ways, each reached through a command that runs a modal
 * dialog on the current curve. The branch path turns the automatic or typed location into an X,
 * interpolates the runs there and adds label objects to the document. The data-point path stores a
 * list in the curve's row, then builds texts and points into the PlotCurve, from which the draw
 * routine takes them without evaluating the list again. Both find coordinates by interpolating the
 * document's data columns over a run's index range. The branch dialog hands its result back
 * through file-level variables, read after it closes with OK.
 */
#include "plots/ui/labels.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "analysis/numout.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "plots/g2ddoc.h"
#include "plots/ui/plotframe.h"
#include "plots/ranges.h"
#include "shell/drawcontext.h"

namespace {

// The location choice and the X text outlive the dialog.
int lb_choice = kIdBranchesAuto;
std::string lb_xText;
// One position for each dialog, handed by address to its CDialog2 base. At file scope it is still
// there when the next dialog object is built.
platform::Point lb_branchesPosition;
platform::Point lb_pointsPosition;

// Lets InterpolateAtX read points from the document's columns. It only borrows the document, so it
// is built on the stack for the lookups of one call and must not outlive it. DigitalText answers
// with an empty string because the callers here use just the numeric result.
class DocumentPoints : public CurvePointSource {
public:
    explicit DocumentPoints(CANDoc& document) : document_(document) {}
    double Value(int column, int index) override { return document_.GetValue(column, index); }
    std::string DigitalText(const NumericCurve&, double) override { return std::string(); }

private:
    CANDoc& document_;
};

// Packs the log axes into bits, 1 for X and 2 for Y. A linear X with a log Y gives 0 | 2 = 2, and
// two log axes give 3.
int lb_LogFlags(const PlotCurve& c) { return (c.AxisLinear[kAxisX] ? 0 : 1) | (c.AxisLinear[kAxisY] ? 0 : 2); }

// Both size checks must come before the indexing. The ends of a run are inclusive: first 4 with
// last 4 is a run of one point, first 4 with last 3 is an empty one.
bool lb_RunHasPoints(const PlotCurve& c, int run) {
    return run >= 0 && size_t(run) < c.RunFirst.size() && size_t(run) < c.RunLast.size() &&
           c.RunLast[size_t(run)] >= c.RunFirst[size_t(run)];
}

// The Y of a rectangular curve's run at x.
double lb_YAt(CANDoc& document, const PlotCurve& c, double x, int run) {
    // The run must already have passed lb_RunHasPoints, since RunFirst and RunLast are indexed
    // below without a check.
    DocumentPoints points(document);
    double y = 0;
    // The last index goes before the first in this call, as it does in PointAtX. Both are indices
    // into the data columns, so swapping them would go unnoticed by the compiler.
    InterpolateAtX(points, &y, x, c.IsDigital != 0, c.DataColumn[kSlotX], c.DataColumn[kSlotY], c.RunLast[size_t(run)],
                   c.RunFirst[size_t(run)], lb_LogFlags(c));
    return y;
}

// In "  5u " the first and last characters to keep are at 2 and 3, so 3 - 2 + 1 = 2 characters are
// copied. Text of blanks alone is answered early, because npos is not a valid start for substr.
std::string lb_Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The curve row a curve was built from, null when none.
CurveRow* lb_Row(CG2DDoc& document, const PlotCurve& c) {
    // The curve holds just an index, which is checked against the rows of the kind now shown. The
    // pointer returned is borrowed from the settings, so callers must neither delete it nor skip
    // the null test.
    const int kind = document.ShownKind();
    AnalysisKindSettings* settings = document.KindSettings(kind);
    if (!settings || c.RowIndex < 0 || size_t(c.RowIndex) >= settings->curves.size()) return nullptr;
    return settings->curves[size_t(c.RowIndex)].get();
}

// The Group style on the first radio alone makes the two radios one exclusive set. The id 1 of the
// OK button matches the result that LabelBranchesCommand expects from DoModal.
platform::DialogDesc lb_BranchesDescription(bool complexPlane) {
    using platform::ControlDesc;
    using platform::ControlKind;
    platform::DialogDesc desc;
    desc.caption = "Label Curves Branches";
    desc.cx = 210, desc.cy = 80;
    desc.controls = {
        ControlDesc{ControlKind::RadioButton, kIdBranchesAuto, "Automatically selected location", 10, 10, 150, 10,
                    platform::style::Group},
        ControlDesc{ControlKind::RadioButton, kIdBranchesUser,
                    complexPlane ? "User selected location, F  =" : "User selected location, X  =", 10, 26, 110, 10, 0},
        ControlDesc{ControlKind::Edit, kIdBranchesX, "", 124, 24, 60, 12, 0},
        ControlDesc{ControlKind::DefaultButton, 1, "OK", 45, 56, 50, 14, 0},
        ControlDesc{ControlKind::Button, 2, "Cancel", 110, 56, 50, 14, 0},
    };
    return desc;
}

platform::DialogDesc lb_PointsDescription() {
    using platform::ControlDesc;
    using platform::ControlKind;
    platform::DialogDesc desc;
    desc.caption = "Label Points";
    desc.cx = 220, desc.cy = 92;
    desc.controls = {
        ControlDesc{ControlKind::Static, -1, "Enter data list separated by commas.", 10, 8, 200, 10, 0},
        ControlDesc{ControlKind::Edit, kIdPointsList, "", 10, 22, 200, 12, 0},
        ControlDesc{ControlKind::RadioButton, kIdPointsOn, "On", 10, 44, 40, 10, platform::style::Group},
        ControlDesc{ControlKind::RadioButton, kIdPointsOff, "Off", 60, 44, 40, 10, 0},
        ControlDesc{ControlKind::DefaultButton, 1, "OK", 50, 68, 50, 14, 0},
        ControlDesc{ControlKind::Button, 2, "Cancel", 120, 68, 50, 14, 0},
    };
    return desc;
}

}  // namespace

// Without a comma the length is npos, and substr takes the whole text. From "1u, 2u" the item is
// "1u" and the list becomes " 2u", whose blank goes when that item is split off in turn. Each call
// removes a comma or the entire rest, so a loop that runs until the list is empty comes to an end.
// The item itself can be empty, as between two commas.
std::string SplitFirstItem(std::string& list) {
    const size_t comma = list.find(',');
    std::string item = lb_Trim(list.substr(0, comma));
    list = comma == std::string::npos ? std::string() : list.substr(comma + 1);
    return item;
}

DataPointXY PointAtX(CANDoc& document, int curve, double x, int run) {
    const PlotCurve& c = document.Curves[size_t(curve)];
    DataPointXY point{x, 0};
    if (!lb_RunHasPoints(c, run)) return point;
    if (c.PlotType == kPlotRectangular) {
        point.Y = lb_YAt(document, c, x, run);
        return point;
    }
    // Polar and Smith plots: x is the frequency, kept in the curve's fourth column.
    DocumentPoints points(document);
    const int first = c.RunFirst[size_t(run)], last = c.RunLast[size_t(run)];
    const int flags = lb_LogFlags(c);
    // Two lookups at the same frequency, one for each plotted coordinate. Of the log flags just
    // the X bit is passed on: flags 3 become 1, and flags 2 become 0.
    InterpolateAtX(points, &point.X, x, false, c.DataColumn[kSlotXRealValue], c.DataColumn[kSlotX], last, first,
                   flags & 1);
    InterpolateAtX(points, &point.Y, x, false, c.DataColumn[kSlotXRealValue], c.DataColumn[kSlotY], last, first,
                   flags & 1);
    return point;
}

// ---------------------------------------------------------------------------
// Data-point labels

void FreeDataPointLabels(PlotCurve& curve) {
    // Swapping with an empty temporary gives the memory back as well, where clear() could keep the
    // capacity. The zero count makes DrawDataPointLabels return at once.
    std::vector<std::string>().swap(curve.LabelTexts);
    std::vector<std::vector<DataPointXY>>().swap(curve.LabelPoints);
    curve.LabelCount = 0;
}

// Keeps LabelPoints[run][k] matched with LabelTexts[k]: an accepted item adds one text, and one
// point to the row of each run. The list "1,,3" on two runs reserves room for three, then leaves
// two texts and two rows of two points. Old labels are released before the list is looked at, so
// an empty list clears the curve.
int BuildDataPointLabels(CANDoc& document, int curve, const std::string& listText) {
    PlotCurve& c = document.Curves[size_t(curve)];
    std::string list = listText;
    const size_t n = list.empty() ? 0 : size_t(std::count(list.begin(), list.end(), ',')) + 1;
    FreeDataPointLabels(c);
    // A negative run count is treated as none; the cast to size_t would otherwise turn it into a
    // huge size.
    const size_t runs = size_t(std::max(document.Runs.Count, 0));
    try {
        c.LabelTexts.reserve(n);
        c.LabelPoints.assign(runs, std::vector<DataPointXY>());
        for (auto& row : c.LabelPoints) row.reserve(n);
    } catch (const std::bad_alloc&) {
        FreeDataPointLabels(c);
        Reporter().Report(MessageRequest(kResultNoMemory));
        return kResultShown;
    }
    // lb_Trim strips just spaces and tabs, so line breaks in the list become spaces first.
    // Otherwise they would stay in the item that is evaluated and drawn.
    for (char& ch : list)
        if (ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r') ch = ' ';
    while (!list.empty()) {
        const std::string item = SplitFirstItem(list);
        if (item.empty()) continue;
        int error = 0;
        const double value = EvaluateNumericText(item.c_str(), &error, 0);
        if (error != 0) Reporter().Report(MessageRequest(error).Text(item.c_str()));
        c.LabelTexts.push_back(item);
        for (size_t run = 0; run < runs; ++run)
            c.LabelPoints[run].push_back(PointAtX(document, curve, value, int(run)));
    }
    c.LabelCount = static_cast<int32_t>(c.LabelTexts.size());
    return 0;
}

// The early returns leave the curve's present labels untouched; they do not free them. Turning
// labels off therefore needs a FreeDataPointLabels call of its own, as LabelDataPointsCommand
// makes. A row with no text stored passes an empty list, which clears the labels.
int PrepareDataPointLabels(CG2DDoc& document, int curve) {
    if (document.ProbeMode) return 0;
    const CurveRow* row = lb_Row(document, document.Curves[size_t(curve)]);
    if (!row || !row->showDataPoints) return 0;
    return BuildDataPointLabels(document, curve, row->dataPoints ? row->dataPoints : "");
}

// The results are dropped, so a failure on one curve does not keep the later ones from being
// rebuilt.
void PrepareAllDataPointLabels(CG2DDoc& document) {
    for (int i = 0; i < document.CurveCount(); ++i) PrepareDataPointLabels(document, i);
}

void DrawDataPointLabels(CDrawContext& dc, const PlotCurveArray& curves, int curve, const PlotLayout& layout,
                         const PlotViewInfo& view) {
    const PlotCurve& c = curves[size_t(curve)];
    if (!dc.surface || c.LabelCount == 0) return;
    const DeviceRect& r = c.PlotRect;
    // SaveState and RestoreState bracket the clipping and drawing modes set here. A return added
    // between them would leave the surface clipped to this plot.
    dc.surface->SaveState();
    dc.surface->IntersectClipRect(platform::Rect{r.left + 1, r.top + 1, r.right, r.bottom});
    dc.surface->SetBackgroundMode(platform::BackgroundMode::Transparent);
    const int color = CurveTextColor(c, view);
    dc.SetTextColorIndex(color);
    dc.SelectPen(color);
    dc.SelectBrush(color);
    // At least 1, so the text box keeps some height when the layout gives no line height.
    const int L = std::max(layout.LineHeight, 1);
    for (const std::vector<DataPointXY>& run : c.LabelPoints) {
        for (size_t k = 0; k < run.size() && k < c.LabelTexts.size(); ++k) {
            const int x = c.ToDevice(kAxisX, run[k].X);
            const int y = c.ToDevice(kAxisY, run[k].Y);
            // Points on the edge itself still count as inside. Beyond it both dot and text are
            // dropped, even where the text would have reached into the plot.
            if (x < r.left || x > r.right || y < r.top || y > r.bottom) continue;
            // A dot on the point, the text just above and right of it.
            dc.surface->Ellipse(platform::Rect{x - 2, y - 2, x + 3, y + 3});
            // For a point at (100, 50) and a line height of 12 the box goes from (103, 38) down to
            // y 50, its bottom level with the point.
            platform::Rect box{x + 3, y - L, x + 3 + dc.GetTextWidth(c.LabelTexts[k].c_str()) + 1, y};
            dc.DrawTextAligned(c.LabelTexts[k], box, platform::TextBox::SingleLine | platform::TextBox::NoClip);
        }
    }
    dc.surface->RestoreState();
}

// ---------------------------------------------------------------------------
// Branch labels

bool FindBranchLabelX(CANDoc& document, int curve, double* x) {
    const PlotCurve& c = document.Curves[size_t(curve)];
    if (!lb_RunHasPoints(c, 0)) return false;
    // Starting below zero lets a spread of 0 be accepted. Spreads of 0, 3, 3 and 1 pick the third
    // point. When the first run alone has points each spread is 0, so its last visible point is
    // chosen.
    double best = -1;
    bool found = false;
    // Candidates come from the first run's own points; the runs are interpolated there because
    // their points need not share the same X values. The work grows with the points of that run
    // times the number of runs.
    for (int i = c.RunFirst[0]; i <= c.RunLast[0]; ++i) {
        const double at = document.GetValue(c.DataColumn[kSlotX], i);
        const int device = c.ToDevice(kAxisX, at);
        if (device < c.PlotRect.left || device > c.PlotRect.right) continue;
        double low = 0, high = 0, lastX = at;
        bool any = false;
        for (int run = 0; run < document.Runs.Count; ++run) {
            if (!lb_RunHasPoints(c, run)) continue;
            const DataPointXY p = PointAtX(document, curve, at, run);
            // The first run with points sets both ends. If the initial zeros took part, runs at 5
            // and 6 would give a spread of 6 instead of 1.
            low = any ? std::min(low, p.Y) : p.Y;
            high = any ? std::max(high, p.Y) : p.Y;
            lastX = p.X;
            any = true;
        }
        if (any && high - low >= best) {
            best = high - low;
            *x = lastX;
            found = true;
        }
    }
    return found;
}

// A value out of range is pulled to the nearest end, not refused: with X data from 0 to 10, an
// entry of 25 becomes 10.
double UserBranchLabelX(CANDoc& document, int curve, const std::string& text) {
    const PlotCurve& c = document.Curves[size_t(curve)];
    int error = 0;
    double x = EvaluateNumericText(text.c_str(), &error, 0);
    double low, high;
    if (c.PlotType != kPlotRectangular) {
        const AnalysisRanges analysis = CurrentAnalysisRanges();
        // Taking min and max accepts the two frequencies in either order.
        low = std::min(analysis.FLow, analysis.FHigh);
        high = std::max(analysis.FLow, analysis.FHigh);
    } else {
        low = c.DataMin[kAxisX];
        high = c.DataMax[kAxisX];
    }
    // std::clamp is undefined when low is above high, so with such limits the value stays as
    // evaluated.
    if (low <= high) x = std::clamp(x, low, high);
    return x;
}

int LabelBranches(CG2DDoc& document, int curve, bool automatic, const std::string& xText) {
    if (curve < 0 || curve >= document.CurveCount()) return 0;
    double x = 0;
    if (automatic) {
        // The undo step has to be saved before the first label is added, so that it holds the plot
        // without them.
        document.PushUndoWithSelection("Label Waveform");
        if (!FindBranchLabelX(document, curve, &x)) return 0;
    } else {
        x = UserBranchLabelX(document, curve, xText);
    }
    const PlotCurve& c = document.Curves[size_t(curve)];
    // FormatRunCaption gets the same arguments for each run, so CurrentRun is moved to the run
    // being labelled. The breaks below still reach the line that puts the old value back; a return
    // from inside the loop would leave the document on another run.
    const int savedRun = document.CurrentRun;
    int added = 0;
    for (int run = 0; run < document.Runs.Count; ++run) {
        DataPointXY point;
        if (automatic) {
            point.X = x;
            if (lb_RunHasPoints(c, run)) point.Y = lb_YAt(document, c, x, run);
        } else {
            point = PointAtX(document, curve, x, run);
        }
        document.CurrentRun = run;
        const std::optional<std::string> caption = document.FormatRunCaption(1, false, false);
        // A missing or empty caption ends the whole loop, as does a label that is refused. Labels
        // added before that stay and are counted.
        if (!caption || caption->empty()) break;
        if (!document.AddPlotLabel(*caption, point.X, point.Y, curve)) break;
        document.SetModifiedFlag(true);
        ++added;
    }
    document.CurrentRun = savedRun;
    return added;
}

// ---------------------------------------------------------------------------
// Commands

bool CanLabelBranches(CG2DDoc& document) {
    return document.Runs.Count >= 2 && !document.Run.Running && !document.Run.Paused && document.HasData();
}

bool CanLabelDataPoints(CG2DDoc& document, int viewKind) {
    return !document.Run.Running && !document.Run.Paused && document.HasData() && viewKind == kViewKindAnalysis2D &&
           !document.ProbeMode;
}

// Kinds other than 1 and 2 all get the time wording.
std::string LabelDataPointsMenuText(int analysisKind) {
    switch (analysisKind) {
    case 1: return "Label Frequency Points";
    case 2: return "Label Input Sweep Points";
    default: return "Label Time Points";
    }
}

// complexPlane changes just the caption of the second radio, from X to F. LabelBranchesCommand
// sets it for every plot type but the rectangular one.
CLabelBranchesDlg::CLabelBranchesDlg(bool complexPlane)
    : CDialog2(kLabelBranchesDialogId, &lb_branchesPosition, nullptr) {
    SetDescription(lb_BranchesDescription(complexPlane));
}

// The field is emptied before the radios are set: a TextChanged raised by SetText would make
// OnControl select the user location, and applying lb_choice last overrides that. When the
// remembered choice is the user location, focus goes to the X field and false tells the dialog
// system to leave it there. As lb_xText is cleared here, a cancelled dialog leaves it empty.
bool CLabelBranchesDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    lb_xText.clear();
    SetText(kIdBranchesX, "");
    CheckRadio(kIdBranchesAuto, kIdBranchesUser, lb_choice);
    if (lb_choice == kIdBranchesUser) {
        FocusControl(kIdBranchesX);
        return false;
    }
    return true;
}

void CLabelBranchesDlg::OnControl(int id, platform::Notify what) {
    // Typing a location chooses it.
    if (id == kIdBranchesX && what == platform::Notify::TextChanged)
        CheckRadio(kIdBranchesAuto, kIdBranchesUser, kIdBranchesUser);
    CDialog2::OnControl(id, what);
}

// Just the first 10 characters are kept, so "0.123456789" is stored as "0.12345678". Both
// variables must be set before the dialog ends, as LabelBranchesCommand reads them once DoModal
// has returned 1.
void CLabelBranchesDlg::OnOK() {
    lb_choice =
        GetCheckedRadio(kIdBranchesAuto, kIdBranchesUser) == kIdBranchesUser ? kIdBranchesUser : kIdBranchesAuto;
    lb_xText = GetText(kIdBranchesX).substr(0, 10);
    EndDialogSavingRect(1);
}

int CLabelBranchesDlg::Choice() { return lb_choice; }
// The reference is to the variable itself, whose text changes when another of these dialogs opens;
// copy it to keep it.
const std::string& CLabelBranchesDlg::XText() { return lb_xText; }
void CLabelBranchesDlg::ResetChoice() {
    lb_choice = kIdBranchesAuto;
    lb_xText.clear();
}

// Both pointers are borrowed and must stay valid until the dialog closes. Nothing is written to
// the row before OnOK, so cancelling leaves it as it was.
CLabelPointsDlg::CLabelPointsDlg(CG2DDoc* document, CurveRow* row)
    : CDialog2(kLabelPointsDialogId, &lb_pointsPosition, nullptr), document_(document), row_(row) {
    SetDescription(lb_PointsDescription());
}

// The list goes in before the radios are set, because OnControl answers a text change by checking
// On. The other way round, a row with labels off could open as On.
bool CLabelPointsDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    SetText(kIdPointsList, row_ && row_->dataPoints ? row_->dataPoints : "");
    CheckRadio(kIdPointsOn, kIdPointsOff, row_ && row_->showDataPoints ? kIdPointsOn : kIdPointsOff);
    return true;
}

// Typing in the list also turns the labels on, so Off has to be chosen after the text.
void CLabelPointsDlg::OnControl(int id, platform::Notify what) {
    if (id == kIdPointsList && what == platform::Notify::TextChanged)
        CheckRadio(kIdPointsOn, kIdPointsOff, kIdPointsOn);
    CDialog2::OnControl(id, what);
}

// The list is stored whether On or Off is checked, so it is back in the field next time. The
// document is marked modified even when nothing was altered.
void CLabelPointsDlg::OnOK() {
    if (row_) {
        SetString(&row_->dataPoints, GetText(kIdPointsList).c_str());
        row_->showDataPoints = GetCheckedRadio(kIdPointsOn, kIdPointsOff) == kIdPointsOn ? 1 : 0;
    }
    if (document_) document_->SetModifiedFlag(true);
    EndDialogSavingRect(1);
}

int LabelBranchesCommand(CG2DDoc& document) {
    const int curve = document.CurrentCurve;
    if (curve < 0 || curve >= document.CurveCount()) return 0;
    CLabelBranchesDlg dialog(document.Curves[size_t(curve)].PlotType != kPlotRectangular);
    if (dialog.DoModal() != 1) return 0;
    return LabelBranches(document, curve, CLabelBranchesDlg::Choice() == kIdBranchesAuto, CLabelBranchesDlg::XText());
}

// The row is fetched before the dialog and its flag read afterwards, since OnOK writes straight
// into it. A curve with no row gives 0 without opening anything.
int LabelDataPointsCommand(CG2DDoc& document) {
    const int curve = document.CurrentCurve;
    if (curve < 0 || curve >= document.CurveCount()) return 0;
    CurveRow* row = lb_Row(document, document.Curves[size_t(curve)]);
    if (!row) return 0;
    CLabelPointsDlg dialog(&document, row);
    if (dialog.DoModal() != 1) return 0;
    if (row->showDataPoints)
        PrepareDataPointLabels(document, curve);
    else
        FreeDataPointLabels(document.Curves[size_t(curve)]);
    return 1;
}
