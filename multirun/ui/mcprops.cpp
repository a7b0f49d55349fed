/*
 * Runs the Properties sheet of a Monte Carlo histogram window. The Plot, Color and Font pages edit
 * copies of the document's settings and write them back on OK; the sheet then recomputes the
 * histogram, stores the windows' settings with the analysis and redraws. The values found at
 * opening are kept, so that leaving the sheet without OK returns the window to them, even after
 * Apply. HistogramSheetStart carries the old range past the recompute, which lets a range the user
 * chose survive when the runs' values did not move. The Color page also works without a window, on
 * the default colours.
 */
#include "multirun/ui/mcprops.h"

#include <algorithm>
#include <cstdio>

#include "compiler/support.h"
#include "core/fontspec.h"
#include "core/messages.h"
#include "core/preferences.h"
#include "document/ctdoc.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "multirun/ui/perfdlg.h"
#include "plots/g2ddoc.h"
#include "shell/ui/fonts.h"
#include "shell/ui/numfmtdlg.h"

namespace {

// The preference items of the eight colours, in the page's order.
const int kDefaultItems[kHistColorCount] = {kItemMonteCarloFirst + 1, kItemMonteCarloFirst + 4,
                                            kItemMonteCarloFirst + 6, kItemMonteCarloFirst + 7,
                                            kItemMonteCarloFirst + 5, kItemMonteCarloFirst,
                                            kItemMonteCarloFirst + 2, kItemMonteCarloFirst + 3};
// The row in this list is also the index into kDefaultItems, the page's working colours and the
// document's colours, so all of them must keep the same order.
const char* const kColorNames[kHistColorCount] = {"Font Color",
                                                  "Grid Color",
                                                  "Bar Front Color",
                                                  "Bar Top/Side Color",
                                                  "Graph Background Color",
                                                  "Window Background Color",
                                                  "Select Color",
                                                  "Select Box Color"};
constexpr int kPaletteNames = 16;
// The combo box is filled from messages 19800 to 19815, so its row number is the colour number
// itself.
constexpr int kPaletteNameFirst = 19800;  // "Black" ... "White"
// A range cut into eleven bins unless the user gives a width.
constexpr double kOneEleventh = 0.09090909090909091;

// Position and page are shared by all these sheets: the base class gets their addresses, and so a
// new sheet can start where the last one was left.
platform::Point mp_position{-1, -1};
int mp_page = 0;

// A text that cannot be evaluated counts as 0.
double mp_Value(const std::string& text) {
    int error = 0;
    const double v = EvaluateNumericText(text.c_str(), &error, 0);
    return error ? 0.0 : v;
}

platform::DialogDesc mp_PlotDescription() {
    using platform::ControlKind;
    platform::DialogDesc d;
    d.caption = "Plot";
    d.cx = 250;
    d.cy = 84;
    d.controls = {
        {ControlKind::Static, -1, "Title", 7, 9, 40, 8, 0},
        {ControlKind::Edit, kMcTitleEdit, "", 50, 7, 130, 13, 0},
        {ControlKind::CheckBox, kMcAutoTitleBox, "Auto", 186, 8, 40, 10, 0},
        {ControlKind::Static, -1, "&Performance", 7, 27, 50, 8, 0},
        {ControlKind::Edit, kMcPerformanceEdit, "", 60, 25, 120, 13, 0},
        {ControlKind::Button, kMcGetButton, "Get...", 186, 24, 45, 14, 0},
        {ControlKind::Static, kMcTemperatureLabel, "Temperature", 7, 46, 50, 8, 0},
        {ControlKind::ComboBox, kMcTemperatureCombo, "", 60, 44, 80, 80, 0},
        {ControlKind::Button, kMcFormatButton, "Format...", 7, 62, 50, 14, 0},
        {ControlKind::Static, kMcFormatText, "", 62, 65, 160, 8, 0},
    };
    return d;
}

platform::DialogDesc mp_ColorDescription() {
    using platform::ControlKind;
    platform::DialogDesc d;
    d.caption = "Color";
    d.cx = 250;
    d.cy = 110;
    d.controls = {
        {ControlKind::ListBox, kMcColorList, "", 7, 7, 110, 96, 0},
        {ControlKind::ComboBox, kMcColorCombo, "", 125, 7, 95, 120, 0},
        {ControlKind::Button, kMcDefaultButton, "Default", 125, 70, 60, 14, 0},
        {ControlKind::Button, kMcSetDefaultButton, "Set Default", 125, 89, 60, 14, 0},
    };
    return d;
}

// The page the sheet opens on: the one last used, or for mode 2 the Plot
// page (the base takes it when it is made).
int* mp_StartPage(int mode) {
    // Page 0 is Plot because the sheet's constructor adds that page first.
    if (mode == 2) mp_page = 0;
    return &mp_page;
}

platform::DialogDesc mp_FontDescription() {
    using platform::ControlKind;
    platform::DialogDesc d;
    d.caption = "Font";
    d.cx = 250;
    d.cy = 110;
    d.controls = {
        {ControlKind::Static, -1, "Font", 7, 7, 40, 8, 0},
        {ControlKind::ListBox, kMcFontFaceList, "", 7, 17, 120, 86, 0},
        {ControlKind::Static, -1, "Size", 133, 7, 40, 8, 0},
        {ControlKind::ListBox, kMcFontSizeList, "", 133, 17, 40, 50, 0},
        {ControlKind::CheckBox, kMcFontBoldBox, "Bold", 180, 17, 60, 10, 0},
        {ControlKind::CheckBox, kMcFontItalicBox, "Italic", 180, 31, 60, 10, 0},
        {ControlKind::CheckBox, kMcFontUnderlineBox, "Underline", 180, 45, 60, 10, 0},
    };
    return d;
}

}  // namespace

void LoadHistogramDefaultColors(int colors[kHistColorCount]) {
    for (int i = 0; i < kHistColorCount; ++i) colors[i] = ItemStyleTable[kDefaultItems[i]].color;
}

// Changes the program-wide style table. Windows hold their own copies of the colours, so those
// already open keep theirs.
void StoreHistogramDefaultColors(const int colors[kHistColorCount]) {
    for (int i = 0; i < kHistColorCount; ++i) ItemStyleTable[kDefaultItems[i]].color = static_cast<uint8_t>(colors[i]);
}

// Notes the range texts together with the extremes of the values, not the ends of the range.
// ApplyToHistogramWindow compares these extremes with later ones to see whether the data moved.
HistogramSheetStart RecordHistogramSheetStart(const CMCDoc& doc) {
    HistogramSheetStart start;
    start.lowText = doc.range.lowText;
    start.highText = doc.range.highText;
    const MonteCarloSummary s = SummarizeRuns(doc.values);
    start.low = s.low;
    start.high = s.high;
    return start;
}

// Recomputes the histogram after the pages have written their choices, then puts the old range
// back if the new settings left the lowest and highest value exactly as they were.
void ApplyToHistogramWindow(CMCDoc& doc, const HistogramSheetStart& start) {
    // Taken before Recompute, because the width to put back is the one that stood before it.
    const std::string spacing = doc.range.spacingText;
    doc.Recompute();
    const MonteCarloSummary now = SummarizeRuns(doc.values);
    if (start.plotPageOpened && now.low == start.low && now.high == start.high && !start.lowText.empty() &&
        !start.highText.empty()) {
        // The values did not move: the range the user had stands.
        doc.range.lowText = start.lowText;
        doc.range.highText = start.highText;
        // These are the extremes of the values. ComputeHistogramBins uses them in place of a range
        // text only where that text is their formatted form; otherwise it evaluates the text.
        doc.range.low = start.low;
        doc.range.high = start.high;
        doc.range.spacingText = spacing;
        doc.recompute = false;
    }
    // Without a width, texts of "0" and "22" give about 2, an eleventh of the range.
    if (doc.range.spacingText.empty())
        doc.range.spacingText = FormatHistogramValue(
            doc.format, (mp_Value(doc.range.highText) - mp_Value(doc.range.lowText)) * kOneEleventh);
}

void RestoreHistogramWindow(CMCDoc& doc, const HistogramSheetStart& start) {
    // The data is prepared from the settings already put back, and the old range is written after
    // it, so that the recorded ends stand whatever was worked out here.
    doc.PrepareData();
    doc.recompute = false;
    // If the Plot page never opened, start holds no recorded range, and copying it would blank the
    // texts.
    if (!start.plotPageOpened) return;
    doc.range.lowText = start.lowText;
    doc.range.highText = start.highText;
    doc.range.low = start.low;
    doc.range.high = start.high;
}

// ---- the Plot page ------------------------------------------------------------------------------

CMCPlotPage::CMCPlotPage(CMCDoc& doc) : CPropertyPage2(17169u, 0), doc_(doc) { SetDescription(mp_PlotDescription()); }

// Takes the snapshot that Revert returns to. It is made here and not in the constructor, so
// plotPageOpened has to tell the others whether it exists.
bool CMCPlotPage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    format_ = initialFormat_ = doc_.format;
    auto_ = initialAuto_ = doc_.AutoTitle != 0;
    initialTitle_ = doc_.Title;
    initialMeasure_ = doc_.MeasureText();
    SetText(kMcPerformanceEdit, initialMeasure_);
    temperatureCase_ = initialTemperatureCase_ = doc_.Source.TemperatureCase;
    start = RecordHistogramSheetStart(doc_);
    start.plotPageOpened = true;
    const CG2DDoc* analysis = doc_.Analysis();
    const size_t temperatures = analysis ? analysis->Temperatures.size() : 0;
    for (size_t t = 0; t < temperatures; ++t) {
        char text[40];
        std::snprintf(text, sizeof text, "%g", analysis->Temperatures[t]);
        Add(kMcTemperatureCombo, text);
    }
    // Only the row shown is clamped: a stored case 5 with three temperatures shows row 2, but
    // temperatureCase_ keeps 5 and OK writes it back unless the user picks another.
    if (temperatures > 0) SetSel(kMcTemperatureCombo, std::clamp<int>(temperatureCase_, 0, static_cast<int>(temperatures) - 1));
    // One temperature leaves nothing to choose.
    EnableControl(kMcTemperatureLabel, temperatures > 1);
    EnableControl(kMcTemperatureCombo, temperatures > 1);
    SetText(kMcFormatText, format_.Describe());
    SetCheck(kMcAutoTitleBox, auto_ ? 1 : 0);
    ShowTitle();
    return focus;
}

void CMCPlotPage::ShowTitle() {
    if (auto_) {
        // The title the window would make with the choices shown.
        const int kept = doc_.Source.TemperatureCase;
        const int32_t keptAuto = doc_.AutoTitle;
        // FormatTitle reads the document, so the page's pending choices are lent to it for this
        // one call. Both fields must be put back before leaving, or a mere preview would change
        // the window.
        doc_.Source.TemperatureCase = temperatureCase_;
        doc_.AutoTitle = 1;
        SetText(kMcTitleEdit, doc_.FormatTitle());
        doc_.Source.TemperatureCase = kept;
        doc_.AutoTitle = keptAuto;
    }
    // Switching Auto off leaves the generated title in the field, as a start for the user's own.
    SetReadOnly(kMcTitleEdit, auto_);
}

void CMCPlotPage::OnControl(int id, platform::Notify what) {
    if (id == kMcAutoTitleBox && what == platform::Notify::Clicked) {
        auto_ = GetCheck(kMcAutoTitleBox) != 0;
        ShowTitle();
        OnControlChanged();
        return;
    }
    if (id == kMcTemperatureCombo && what == platform::Notify::SelChanged) {
        // No selection is reported as a negative row and is taken as the first temperature.
        temperatureCase_ = std::max(0, GetSel(kMcTemperatureCombo));
        ShowTitle();
        OnControlChanged();
        return;
    }
    if (id == kMcFormatButton && what == platform::Notify::Clicked) {
        std::string spec = format_.text;
        CNumberFormatDlg dialog(spec);
        // The dialog edits the copy in spec. The page's format changes only after OK with a real
        // change, and the document's only in the page's OnOK.
        if (dialog.DoModal() == platform::dlgid::Ok && dialog.changed) {
            ParseFormatSpec(&format_, spec.c_str());
            SetText(kMcFormatText, format_.Describe());
            OnControlChanged();
        }
        return;
    }
    if (id == kMcGetButton && what == platform::Notify::Clicked) {
        // The chooser starts from the function shown, else from the curve.
        PerformanceChoice choice;
        const std::string shown = GetText(kMcPerformanceEdit);
        if (!choice.Take(shown)) choice.spec.Expression = doc_.Label();
        std::string chosen;
        // The chosen function goes into the edit field alone; the document takes it in OnOK, where
        // it can still be refused.
        if (GetPerformanceFunction(choice, doc_.Analysis(), ParentSheet(), chosen) == 0) {
            SetText(kMcPerformanceEdit, chosen);
            OnControlChanged();
        }
        return;
    }
    if ((id == kMcTitleEdit || id == kMcPerformanceEdit) && what == platform::Notify::TextChanged)
        OnControlChanged();
    CPropertyPage2::OnControl(id, what);
}

// The measure is set first because it is the one step here that can fail; title, temperature and
// format follow once it has been accepted.
void CMCPlotPage::OnOK() {
    std::string measure = GetText(kMcPerformanceEdit);
    // For a text of blanks alone, the search returns npos and this erases everything. In the next
    // line npos + 1 wraps to 0, which is a valid position in the empty string.
    measure.erase(0, measure.find_first_not_of(" \t"));
    measure.erase(measure.find_last_not_of(" \t") + 1);
    // A measure that cannot be taken leaves the whole page unapplied.
    if (measure != doc_.MeasureText() && doc_.SetMeasure(measure) != 0) return;
    doc_.AutoTitle = auto_ ? 1 : 0;
    // With Auto on, the stored title is left as it was, not overwritten by the generated one in
    // the field.
    if (!auto_) doc_.Title = GetText(kMcTitleEdit);
    doc_.Source.TemperatureCase = temperatureCase_;
    doc_.format = format_;
    CPropertyPage2::OnOK();
}

// Safe to run twice, which happens when both OnReset and the sheet's Revert call it: the second
// pass assigns the same values again.
void CMCPlotPage::Revert() {
    if (!start.plotPageOpened) return;
    doc_.format = initialFormat_;
    doc_.AutoTitle = initialAuto_ ? 1 : 0;
    doc_.Title = initialTitle_;
    doc_.Source.TemperatureCase = initialTemperatureCase_;
    // Setting the measure is skipped when it is already the old one.
    if (doc_.MeasureText() != initialMeasure_) doc_.SetMeasure(initialMeasure_);
}

void CMCPlotPage::OnReset() {
    Revert();
    CPropertyPage2::OnReset();
}

// ---- the Color page -----------------------------------------------------------------------------

CMCColorPage::CMCColorPage(CMCDoc* doc) : CPropertyPage2(17175u, 0), doc_(doc) {
    SetDescription(mp_ColorDescription());
    if (doc_)
        std::copy(std::begin(doc_->colors), std::end(doc_->colors), working);
    else
        LoadHistogramDefaultColors(working);
    // This snapshot is made in the constructor, so unlike the Plot page this one can go back even
    // if it was never shown.
    std::copy(std::begin(working), std::end(working), initial_);
}

bool CMCColorPage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    for (const char* name : kColorNames) Add(kMcColorList, name);
    for (int i = 0; i < kPaletteNames; ++i) Add(kMcColorCombo, GetMessageText(kPaletteNameFirst + i));
    // Defaults are set from a window's own colours only.
    ShowControl(kMcSetDefaultButton, doc_ != nullptr);
    SetSel(kMcColorList, 0);
    ShowItem();
    return focus;
}

void CMCColorPage::ShowItem() {
    const int item = std::max(0, GetSel(kMcColorList));
    const int color = working[item];
    // A colour outside the 16 named ones shows no selection and stays in working until the user
    // picks a name.
    SetSel(kMcColorCombo, color >= 0 && color < kPaletteNames ? color : -1);
}

void CMCColorPage::OnControl(int id, platform::Notify what) {
    if (id == kMcColorList && what == platform::Notify::SelChanged) {
        ShowItem();
        return;
    }
    if (id == kMcColorCombo && what == platform::Notify::SelChanged) {
        const int item = GetSel(kMcColorList), color = GetSel(kMcColorCombo);
        // Either list can be without a selection, and a negative row must not index working.
        if (item >= 0 && item < kHistColorCount && color >= 0) {
            working[item] = color;
            OnControlChanged();
        }
        return;
    }
    if (id == kMcDefaultButton && what == platform::Notify::Clicked) {
        // Without a window the defaults themselves go back to the program's own.
        if (!doc_) ResetMonteCarloItemStyles();
        // The loaded defaults reach the window through Store on OK. Without a window the reset
        // above has already changed the style table, and OnReset writes the initial colours back
        // there.
        LoadHistogramDefaultColors(working);
        ShowItem();
        OnControlChanged();
        return;
    }
    if (id == kMcSetDefaultButton && what == platform::Notify::Clicked) {
        // Takes effect at once. With a window open, cancelling puts back the window's colours but
        // not these defaults.
        StoreHistogramDefaultColors(working);
        return;
    }
    CPropertyPage2::OnControl(id, what);
}

// OnOK and OnReset both write through here, so the new and the old colours go to the same place:
// the window, or the defaults when there is none.
void CMCColorPage::Store(const int colors[kHistColorCount]) {
    if (doc_)
        std::copy(colors, colors + kHistColorCount, doc_->colors);
    else
        StoreHistogramDefaultColors(colors);
}

void CMCColorPage::OnOK() {
    Store(working);
    CPropertyPage2::OnOK();
}

void CMCColorPage::OnReset() {
    Store(initial_);
    CPropertyPage2::OnReset();
}

// ---- the Font page ------------------------------------------------------------------------------

CMCFontPage::CMCFontPage(CMCDoc& doc) : CPropertyPage2(15686u, 0), doc_(doc) {
    SetDescription(mp_FontDescription());
    // Edits go to working_, and the document's font stays untouched until OnOK.
    working_ = initial_ = doc_.font;
}

bool CMCFontPage::OnInitDialog() {
    const bool focus = CPropertyPage2::OnInitDialog();
    for (int i = 0; i < FontFaceCount(); ++i) Add(kMcFontFaceList, FontFaceName(i));
    // A face number beyond the list shows the first face, but working_ keeps the stored number
    // until the user selects one.
    SetSel(kMcFontFaceList, working_.face < FontFaceCount() ? working_.face : 0);
    // The window sizes its texts to its width.
    Add(kMcFontSizeList, "Auto");
    SetSel(kMcFontSizeList, 0);
    EnableControl(kMcFontSizeList, false);
    SetCheck(kMcFontBoldBox, (working_.style & kFontBold) ? 1 : 0);
    SetCheck(kMcFontItalicBox, (working_.style & kFontItalic) ? 1 : 0);
    SetCheck(kMcFontUnderlineBox, (working_.style & kFontUnderline) ? 1 : 0);
    return focus;
}

void CMCFontPage::OnControl(int id, platform::Notify what) {
    // Pairs each check box with its style bit, so one loop serves all three and leaves the other
    // style bits alone.
    const struct {
        int id;
        uint8_t bit;
    } boxes[] = {{kMcFontBoldBox, kFontBold}, {kMcFontItalicBox, kFontItalic}, {kMcFontUnderlineBox, kFontUnderline}};
    for (const auto& box : boxes)
        if (id == box.id && what == platform::Notify::Clicked) {
            if (GetCheck(id))
                working_.style = static_cast<uint8_t>(working_.style | box.bit);
            else
                working_.style = static_cast<uint8_t>(working_.style & ~box.bit);
            OnControlChanged();
            return;
        }
    if (id == kMcFontFaceList && what == platform::Notify::SelChanged) {
        // A negative row means no selection and keeps the present face.
        if (const int face = GetSel(kMcFontFaceList); face >= 0) working_.face = static_cast<uint16_t>(face);
        OnControlChanged();
        return;
    }
    CPropertyPage2::OnControl(id, what);
}

void CMCFontPage::OnOK() {
    doc_.font = working_;
    CPropertyPage2::OnOK();
}

void CMCFontPage::OnReset() {
    Revert();
    CPropertyPage2::OnReset();
}

// ---- the sheet ----------------------------------------------------------------------------------

CMCGetSheet::CMCGetSheet(CMCDoc& doc, int mode, platform::Window* parent)
    : CPropertySheet2("Properties", &mp_position, parent, mp_StartPage(mode)), plot(doc), color(&doc), font(doc),
      toolBar(doc), doc_(doc) {
    // The order of these calls sets the page numbers that mp_page remembers. The pages are members
    // of the sheet and live as long as it does.
    AddPage(&plot);
    AddPage(&color);
    AddPage(&font);
    AddPage(&toolBar);
}

void CMCGetSheet::Redraw() {
    doc_.SetTitle(("Monte Carlo: " + doc_.FormatTitle()).c_str());
    if (CMDIView* view = doc_.MainView()) view->Invalidate();
}

void CMCGetSheet::OnOK() {
    // The base class goes first, so that the pages' choices are in the document before the
    // recompute; storing comes last and so saves the range finally settled on.
    CPropertySheet2::OnOK();
    ApplyToHistogramWindow(doc_, plot.start);
    if (CG2DDoc* analysis = doc_.Analysis()) {
        StoreHistogramWindows(*analysis);
        if (CCTDoc* circuit = analysis->Circuit()) circuit->SetModifiedFlag(true);
    }
    Redraw();
}

void CMCGetSheet::OnApply() {
    CPropertySheet2::OnApply();
    ApplyToHistogramWindow(doc_, plot.start);
    if (CG2DDoc* analysis = doc_.Analysis()) {
        StoreHistogramWindows(*analysis);
        // Tells Revert that the analysis holds applied settings which must be stored over. Unlike
        // OnOK, Apply does not mark the circuit modified.
        stored_ = true;
    }
    Redraw();
}

// Goes back to the state at opening, not to the last Apply. The pages come first, because
// RestoreHistogramWindow prepares the data from the settings they put back.
void CMCGetSheet::Revert() {
    // OnCancel and Run both call this for one cancelled sheet; the second call must do nothing.
    if (reverted_) return;
    reverted_ = true;
    plot.Revert();
    color.Revert();
    font.Revert();
    toolBar.Revert();
    RestoreHistogramWindow(doc_, plot.start);
    Redraw();
    // What Apply wrote into the circuit goes back with the window; a new
    // window is closed again, and its record goes with it.
    if (CG2DDoc* analysis = doc_.Analysis(); analysis && stored_)
        StoreHistogramWindows(*analysis, newWindow ? &doc_ : nullptr);
}

void CMCGetSheet::OnCancel() {
    CPropertySheet2::OnCancel();
    Revert();
}

int CMCGetSheet::Run() {
    // Clearing both flags lets the same sheet object be run again.
    reverted_ = false;
    stored_ = false;
    const int result = DoModal();
    // Covers a sheet that ended without OK and without passing through OnCancel.
    if (result != platform::dlgid::Ok) Revert();
    return result;
}

// Opens the sheet and returns the button that closed it, or 0 without opening it while the
// analysis is running or paused. A window with no analysis still gets its sheet.
int RunMonteCarloProperties(CMCDoc& doc, int mode, bool newWindow) {
    const CG2DDoc* analysis = doc.Analysis();
    if (analysis && (analysis->Run.Running || analysis->Run.Paused)) return 0;
    CMCGetSheet sheet(doc, mode, doc.MainView());
    // Set before Run, since Revert reads it to leave a new window out of the stored records.
    sheet.newWindow = newWindow;
    return sheet.Run();
}
