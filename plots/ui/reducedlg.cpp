/*
 * Lets the user pick a stride n and thins the plotted curves to it. One dialog class serves two
 * layouts, chosen by dialog id: the reduction dialog edits the display and save strides of the
 * running kind, while the warning only hands back a stride and a check box. The command and the
 * check after a run both show the dialog modally, read its result after OK and pass the stride to
 * ReduceDocumentPoints. OnOK writes the reduction dialog's strides straight into the settings, so
 * the command itself puts the display stride back after an immediate reduction.
 */
#include "plots/ui/reducedlg.h"

#include <cctype>
#include <climits>
#include <cstdlib>

#include "analysis/start.h"
#include "core/cmdline.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/preferences.h"
#include "document/cfanalysis.h"
#include "plots/g2ddoc.h"
#include "plots/reduce.h"

// The extern declaration in the header gives this array external linkage, which a const at
// namespace scope lacks by default, so the header must stay included here.
const int kReductionChoices[21] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 30, 40, 50, 100, 200, 300, 400, 500, 1000};

namespace {

platform::Rect rdg_rect;

std::string rdg_Ordinal(int n) {
    char text[32];
    FormatOrdinal(text, sizeof text, n);
    return text;
}

platform::DialogDesc rdg_Description(unsigned dialogId) {
    using platform::ControlDesc;
    using platform::ControlKind;
    platform::DialogDesc desc;
    // Editable combos accept strides outside the list, so OnOK reads their text and not a list
    // index.
    const uint32_t combo = platform::style::Editable;
    if (dialogId == kExcessivePointsDialogId) {
        desc.caption = "Warning...excessive number of data points!";
        desc.cx = 230, desc.cy = 104;
        desc.controls = {
            ControlDesc{ControlKind::Static, kIdExcessiveMessage, "", 7, 7, 216, 10, 0},
            ControlDesc{ControlKind::Static, -1,
                        "Would you like to reduce the number of data points to make printing and viewing more "
                        "manageable?",
                        7, 20, 216, 20, 0},
            ControlDesc{ControlKind::Static, -1, "Display every", 7, 46, 50, 10, 0},
            ControlDesc{ControlKind::ComboBox, kIdDisplayEvery, "", 60, 44, 50, 80, combo},
            ControlDesc{ControlKind::Static, -1, "data point.", 114, 46, 50, 10, 0},
            ControlDesc{ControlKind::CheckBox, kIdDontWarnAgain, "Don't warn me anymore.", 7, 64, 150, 10, 0},
            ControlDesc{ControlKind::DefaultButton, 1, "OK", 60, 82, 50, 14, 0},
            ControlDesc{ControlKind::Button, 2, "Cancel", 120, 82, 50, 14, 0},
        };
    } else {
        desc.caption = "Data Point Reduction";
        desc.cx = 200, desc.cy = 110;
        desc.controls = {
            ControlDesc{ControlKind::Static, -1, "Save every", 7, 9, 50, 10, 0},
            ControlDesc{ControlKind::ComboBox, kIdSaveEvery, "", 60, 7, 50, 80, combo},
            ControlDesc{ControlKind::Static, -1, "data point.", 114, 9, 50, 10, 0},
            ControlDesc{ControlKind::Static, -1, "Display every", 7, 27, 50, 10, 0},
            ControlDesc{ControlKind::ComboBox, kIdDisplayEvery, "", 60, 25, 50, 80, combo},
            ControlDesc{ControlKind::Static, -1, "data point.", 114, 27, 50, 10, 0},
            ControlDesc{ControlKind::GroupBox, -1, "When", 7, 44, 186, 28, 0},
            ControlDesc{ControlKind::RadioButton, kIdWhenNow, "Now", 14, 56, 60, 10, platform::style::Group},
            ControlDesc{ControlKind::RadioButton, kIdWhenRunTime, "Run Time", 90, 56, 60, 10, 0},
            ControlDesc{ControlKind::DefaultButton, 1, "OK", 45, 86, 50, 14, 0},
            ControlDesc{ControlKind::Button, 2, "Cancel", 105, 86, 50, 14, 0},
        };
    }
    return desc;
}

// The settings of the running kind, null while none runs.
AnalysisKindSettings* rdg_RunningSettings(CG2DDoc* document) {
    const int kind = RunningAnalysisKind();
    // A kind below 0 or past the last must not reach KindSettings; callers have to cope with null
    // instead.
    return document && kind >= 0 && kind < kPlotKindCount ? document->KindSettings(kind) : nullptr;
}

// A stored stride of 0 or less is shown as 1, which keeps every point.
int rdg_Stride(int32_t value) { return value > 1 ? value : 1; }

}  // namespace

// Reads "15th" as 1, then 15, and stops at the t. Text without leading digits, such as "-3" or an
// empty field, gives 1, and so does "0", so the result is never below 1.
int ParseStrideText(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    long long n = 0;
    bool digits = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        digits = true;
        // Clamping at each digit holds n at INT_MAX or below, so the next multiplication by ten
        // fits in long long however many digits are typed.
        n = std::min<long long>(n * 10 + (text[i] - '0'), INT_MAX);
    }
    return digits && n >= 1 ? static_cast<int>(n) : 1;
}

CDataPointReductionDlg::CDataPointReductionDlg(CG2DDoc* document, AnalysisKindSettings* settings, unsigned dialogId,
                                               std::string message)
    : CDialog2(dialogId, nullptr, &rdg_rect),
      document_(document),
      settings_(settings),
      dialogId_(dialogId),
      message_(std::move(message)) {
    SetDescription(rdg_Description(dialogId));
}

bool CDataPointReductionDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    AnalysisKindSettings* settings = settings_;
    // A value from the list is selected by its ordinal; another, such as 12, goes into the edit
    // field as "12th", which ParseStrideText turns back into 12.
    auto fill = [&](int id, int value) {
        for (int n : kReductionChoices) Add(id, rdg_Ordinal(n));
        const std::string text = rdg_Ordinal(value);
        const int item = FindItem(id, text);
        if (item >= 0)
            SetSel(id, item);
        else
            SetText(id, text);
    };
    if (dialogId_ == kExcessivePointsDialogId) {
        SetText(kIdExcessiveMessage, message_);
        fill(kIdDisplayEvery, proposedN_);
        return true;
    }
    fill(kIdDisplayEvery, settings ? rdg_Stride(settings->reduceDisplay) : 1);
    fill(kIdSaveEvery, settings ? rdg_Stride(settings->reduceSave) : 1);
    const bool hasCurves = document_ && !document_->Curves.empty();
    // Without curves there is nothing to thin at once, so Run Time is preselected and Now is
    // disabled.
    CheckRadio(kIdWhenNow, kIdWhenRunTime, hasCurves ? kIdWhenNow : kIdWhenRunTime);
    EnableControl(kIdWhenNow, hasCurves);
    if (document_ && document_->HasFftCurves()) EnableControl(kIdDisplayEvery, false);
    // Reads the radio buttons, so it has to follow CheckRadio.
    OnWhenChanged();
    return true;
}

void CDataPointReductionDlg::OnWhenChanged() {
    EnableControl(kIdSaveEvery, GetCheckedRadio(kIdWhenNow, kIdWhenRunTime) != kIdWhenNow);
}

void CDataPointReductionDlg::OnControl(int id, platform::Notify what) {
    if ((id == kIdWhenNow || id == kIdWhenRunTime) && what == platform::Notify::Clicked) OnWhenChanged();
    CDialog2::OnControl(id, what);
}

void CDataPointReductionDlg::OnOK() {
    const int display = ParseStrideText(GetText(kIdDisplayEvery));
    if (dialogId_ == kExcessivePointsDialogId) {
        // The warning leaves settings_ untouched; its stride and check box reach the caller
        // through the accessors.
        chosenN_ = display;
        dontWarn_ = GetCheck(kIdDontWarnAgain) != 0;
    } else {
        if (settings_) {
            settings_->reduceDisplay = display;
            settings_->reduceSave = ParseStrideText(GetText(kIdSaveEvery));
        }
        now_ = GetCheckedRadio(kIdWhenNow, kIdWhenRunTime) == kIdWhenNow;
        chosenN_ = display;
    }
    EndDialogSavingRect(1);
}

bool ReduceDocumentPoints(CG2DDoc& document, int n) {
    return ReduceDataPoints(document.Curves, document.Store, document.Runs, n);
}

void ReduceDataPointsCommand(CG2DDoc& document) {
    if (AnalysisKindSettings* settings = rdg_RunningSettings(&document)) ReduceDataPointsCommand(document, *settings);
}

void ReduceDataPointsCommand(CG2DDoc& document, AnalysisKindSettings& settings) {
    // Taken before DoModal, because OnOK overwrites reduceDisplay. With a stride of 1 and "10th"
    // chosen for Now, the stored points are thinned by 10 and the setting returns to 1; with Run
    // Time the function leaves early and the setting stays 10.
    const int32_t displayBefore = settings.reduceDisplay;
    CDataPointReductionDlg dialog(&document, &settings, kReductionDialogId, std::string());
    if (dialog.DoModal() != 1 || !dialog.Now()) return;
    ReduceDocumentPoints(document, dialog.ChosenN());
    // "Now" thins what is stored; later runs keep the stride they had.
    settings.reduceDisplay = displayBefore;
}

int CheckExcessiveDataPoints(CG2DDoc& document) {
    if (BatchMode() || DemoPlaying()) return 0;
    const PointCensus census = CountDataPoints(document.Curves);
    if (!Prefs().dataPointsWarning || !census.Excessive) return 0;
    char total[32];
    // A negative total is raised to 0 first, since the cast would turn it into a huge unsigned
    // number.
    FormatThousands(total, static_cast<unsigned long long>(census.Total > 0 ? census.Total : 0));
    CDataPointReductionDlg dialog(&document, rdg_RunningSettings(&document), kExcessivePointsDialogId,
                                  std::string("There are ") + total + " data points.");
    // Must come before DoModal, as OnInitDialog fills the combo from this value.
    dialog.SetProposedN(census.ProposedN);
    if (dialog.DoModal() != 1) return 0;
    // Stored before the stride is tested, so the tick counts even when "1st" is chosen, but not
    // after Cancel.
    if (dialog.DontWarnAgain()) Prefs().dataPointsWarning = 0;
    // A stride of 1 would keep every point, so the caller is told that nothing was reduced.
    if (dialog.ChosenN() < 2) return 0;
    ReduceDocumentPoints(document, dialog.ChosenN());
    return 1;
}
