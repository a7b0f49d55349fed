/*
 * Builds the pages of the preferences sheet and runs the sheet as a modal dialog. A page lays out
 * its controls in its constructor, keeps a copy of the current settings, writes the edited values
 * in OnOK and puts the copy back in OnCancel. Apply Now also goes through the pages while the
 * sheet stays open, so a later Cancel has to undo values that are already in force. The sheet
 * records that with applied_ and refreshes the open documents after an accepted OK, an Apply, or a
 * Cancel that follows an Apply. RunPreferencesSheet is the entry point and saves the settings file
 * once the sheet is gone, whichever way it was closed.
 */
#include "shell/ui/prefsheet.h"

#include <cstdlib>
#include <iterator>
#include <string>

#include "core/port.h"
#include "core/preferences.h"
#include "core/recentlist.h"
#include "core/report_port.h"
#include "core/settings.h"
#include "platform/dialog.h"
#include "platform/ui/commondlg.h"
#include "shell/document.h"
#include "shell/runstate.h"
#include "shell/ui/mainframe.h"
#include "shell/ui/menus.h"
#include "shell/ui/numfmtdlg.h"

namespace shell {

using platform::ControlDesc;
using platform::ControlKind;
using platform::Notify;
namespace pp = prefpage;

// ---- ports ---------------------------------------------------------------------------------

namespace {

// Both calls are empty, so RunPreferencesSheet can ask for the limits dialog to be closed without
// testing whether one exists.
class ps_NoLimitsDialog final : public LimitsDialogPort {
public:
    void CloseLimitsDialog() override {}
    void FollowStatusBar() override {}
};

class ps_NoCircuitFormulas final : public CircuitFormulasPort {
public:
    void RefreshFormulas(CDoc*) override {}
};

// The slots have internal linkage, so other source files reach them only through the accessor and
// install functions below.
PortSlot<LimitsDialogPort, ps_NoLimitsDialog> ps_limitsDialog{"LimitsDialogPort", PortFill::kAtStartup};
PortSlot<CircuitFormulasPort, ps_NoCircuitFormulas> ps_circuitFormulas{"CircuitFormulasPort", PortFill::kAtStartup};

}  // namespace

LimitsDialogPort& LimitsDialog() { return ps_limitsDialog.Get(); }
LimitsDialogPort* InstallLimitsDialog(LimitsDialogPort* port) { return ps_limitsDialog.Install(port); }
CircuitFormulasPort& CircuitFormulas() { return ps_circuitFormulas.Get(); }
CircuitFormulasPort* InstallCircuitFormulas(CircuitFormulasPort* port) { return ps_circuitFormulas.Install(port); }

void RefreshCircuitFormulas() {
    // The filter keeps documents of other kinds, and circuits without a main view, away from
    // RefreshFormulas. The next document is read only after the call returns, so an implementation
    // must not destroy the document it is given.
    for (CDoc* doc = FirstDocument(); doc; doc = doc->NextDocument())
        if (doc->Kind() == kDocCircuit && doc->MainView()) CircuitFormulas().RefreshFormulas(doc);
}

// ---- Options -------------------------------------------------------------------------------

namespace {

// The check boxes in the order they stand on the page: two columns of 13.
const PrefCheck kPsOptions[] = {
    {19706, "Select Mode", &Preferences::selectMode},
    {19715, "Time Stamp", &Preferences::timeStamp},
    {19716, "Date Stamp", &Preferences::dateStamp},
    {19701, "Sound", &Preferences::sound},
    {19709, "Print Background", &Preferences::printBackground},
    {19702, "Use Bitmaps In Menus", &Preferences::useBitmapsInMenus},
    {19703, "Add Parentheses to Define", &Preferences::addParenthesesToDefine},
    {19735, "Component Menu Shape Display", &Preferences::componentMenuShapeDisplay},
    {19704, "Floating Nodes Check", &Preferences::floatingNodesCheck},
    {19722, "DC Path to Ground Check", &Preferences::checkDcPathToGround},
    {19713, "Add DC Path to Ground", &Preferences::addDcPathToGround},
    {19711, "Inertial Cancellation", &Preferences::inertialCancellation},
    {19723, "Select Curve Color", &Preferences::selectCurveColor},
    {19727, "Plot On Top", &Preferences::analysisOnTop},
    {19728, "Analysis Progress Bar", &Preferences::analysisProgressBar},
    {19717, "Gmin Stepping", &Preferences::gminStepping},
    {19720, "Convergence Assist", &Preferences::convergenceAssist},
    {19705, "Text Increment", &Preferences::textIncrement},
    {19714, "Component Cursor", &Preferences::componentCursor},
    {19721, "Node Snap", &Preferences::nodeSnap},
    {19710, "Rubberbanding", &Preferences::rubberBanding},
    {19719, "Block Select Display Mode", &Preferences::blockSelectFlag},
    {19707, "Auto Show Model", &Preferences::showModelPage},
    {19729, "Show Slider", &Preferences::showSlider},
    {19718, "Automatically Add Opamp Power Supplies", &Preferences::addOpampPowerSupplies},
    {19736, "Node Highlight", &Preferences::nodeHighlight},
};
// The same index i serves the table, the page layout and saved_.flags, so the constructor and
// OnCancel must both loop over this count. The layout has room for 26 boxes: a 27th would start a
// third column at x = 347, beyond the page width of 344.
constexpr int kPsOptionCount = static_cast<int>(std::size(kPsOptions));
static_assert(kPsOptionCount <= 32);

// A whole non-negative number with blanks around it; false for anything else.
bool ps_ReadUnsigned(const std::string& text, int32_t* out) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    // Insisting on a digit here keeps signs out: strtoull accepts "-1" and wraps it to a huge
    // unsigned value.
    if (*p < '0' || *p > '9') return false;
    char* end = nullptr;
    // A number too large for the type comes back as the largest unsigned long long, which the
    // range test below rejects, so errno need not be checked.
    const unsigned long long value = std::strtoull(p, &end, 10);
    while (*end == ' ' || *end == '\t') ++end;
    // " 12 " gives 12, while "12a" and "2147483648" are refused. On refusal *out keeps its old
    // value, and OnOK relies on that to leave the preference alone.
    if (*end || value > 0x7FFFFFFFull) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

}  // namespace

CPrefOptionsPage::CPrefOptionsPage() : CPropertyPage2(pp::kOptionsTemplate, 0) {
    platform::DialogDesc desc;
    desc.caption = "Options";
    desc.cx = 344;
    // Room below the last row: the sheet's tab row takes some of the height
    // of its tallest page, and this page sets the sheet's height.
    desc.cy = 230;
    auto& c = desc.controls;
    for (int i = 0; i < kPsOptionCount; ++i) {
        // Boxes fill the first column before the second. Entry 15 lands in column 1, row 2, which
        // puts it at x = 177, y = 31. The last row starts at y = 151 and ends at 161, just above
        // the edit fields at 169.
        const int column = i / 13, row = i % 13;
        c.push_back(ControlDesc{ControlKind::CheckBox, kPsOptions[i].id, kPsOptions[i].text, 7 + column * 170,
                                7 + row * 12, 164, 10, 0});
    }
    c.push_back(ControlDesc{ControlKind::Static, -1, "File List Size:", 7, 171, 70, 8, 0});
    c.push_back(ControlDesc{ControlKind::Edit, pp::kFileListSize, "", 80, 169, 30, 12, 0});
    c.push_back(ControlDesc{ControlKind::Static, -1, "Warning Time:", 177, 171, 60, 8, 0});
    c.push_back(ControlDesc{ControlKind::Edit, pp::kWarningTime, "", 240, 169, 36, 12, 0});
    c.push_back(ControlDesc{ControlKind::Static, -1, "Sec.", 280, 171, 24, 8, 0});
    c.push_back(ControlDesc{ControlKind::Static, -1, "Nodes Recalculation Threshold:", 7, 189, 112, 8, 0});
    c.push_back(ControlDesc{ControlKind::Edit, pp::kNodeRecalc, "", 122, 187, 48, 12, 0});
    c.push_back(ControlDesc{ControlKind::Button, pp::kOptionsDefault, "Default", 277, 187, 60, 14, 0});
    SetDescription(std::move(desc));

    // The copy for OnCancel is taken at construction, before the user can press Default, which
    // changes the preferences at once. The recent file list keeps its own size, so that value
    // comes from the list and not from Preferences.
    const Preferences& p = Prefs();
    saved_.nodeRecalc = p.nodeRecalc;
    saved_.fileListSize = RecentFiles().Count();
    saved_.warningTime = p.warningTime;
    for (int i = 0; i < kPsOptionCount; ++i) saved_.flags[i] = p.*kPsOptions[i].flag;
}

// Fills the controls from the preferences in force, not from saved_, so it serves both the first
// display and the redisplay after Default.
void CPrefOptionsPage::ShowValues() {
    const Preferences& p = Prefs();
    for (const PrefCheck& check : kPsOptions) SetCheck(check.id, p.*check.flag ? 1 : 0);
    SetInt(pp::kNodeRecalc, p.nodeRecalc);
    SetInt(pp::kFileListSize, RecentFiles().Count());
    // Five significant digits are shown, so 1.234567 appears as 1.2346.
    SetItemFormatted(pp::kWarningTime, "%.5g", p.warningTime);
    // The enabled state is read back from the check box, so this has to follow the loop that sets
    // the boxes.
    EnableControl(pp::kAddDcPath, GetCheck(pp::kDcPathCheck) != 0);
}

bool CPrefOptionsPage::OnInitDialog() {
    CPropertyPage2::OnInitDialog();
    ShowValues();
    return true;
}

void CPrefOptionsPage::OnControl(int id, Notify what) {
    if (what == Notify::Clicked) {
        if (id == pp::kOptionsDefault) {
            // The reset works on the preferences themselves and must come before ShowValues, which
            // reads them. Cancel still brings back the values held in saved_.
            ResetOptionDefaults();
            ShowValues();
            OnControlChanged();
            return;
        }
        // Keeps the dependent box in step while the user clicks; ShowValues does the same when the
        // page is filled.
        if (id == pp::kDcPathCheck) EnableControl(pp::kAddDcPath, GetCheck(pp::kDcPathCheck) != 0);
        for (const PrefCheck& check : kPsOptions)
            if (check.id == id) OnControlChanged();
    } else if (what == Notify::TextChanged &&
               (id == pp::kNodeRecalc || id == pp::kFileListSize || id == pp::kWarningTime)) {
        OnControlChanged();
    }
    CPropertyPage2::OnControl(id, what);
}

void CPrefOptionsPage::OnOK() {
    Preferences& p = Prefs();
    // Taken before the check boxes are stored, since the loop below overwrites the flag and the
    // progress bar must react only to a real change.
    const int32_t progressBefore = p.analysisProgressBar;
    // The result can be ignored because refused text leaves nodeRecalc as it was. Writing the
    // number back then shows what is in force: with 500 stored, "12x" turns back into 500.
    ps_ReadUnsigned(GetText(pp::kNodeRecalc), &p.nodeRecalc);
    SetInt(pp::kNodeRecalc, p.nodeRecalc);
    bool ok = false;
    const int size = GetInt(pp::kFileListSize, &ok);
    // Text that is not a number leaves the list size alone. The field is then refilled from the
    // list itself, so it shows the count that actually holds.
    if (ok) RecentFiles().Resize(size);
    SetInt(pp::kFileListSize, RecentFiles().Count());
    ReadBoundedDouble(p.warningTime, pp::kWarningTime, 0, 20);
    const int32_t bitmapsBefore = p.useBitmapsInMenus;
    // Flags are stored as exactly 0 or 1, which keeps the comparisons with the earlier values of
    // the bitmap and progress flags meaningful.
    for (const PrefCheck& check : kPsOptions) p.*check.flag = GetCheck(check.id) ? 1 : 0;
    // Published only after the fields and check boxes have been read, so the new values go out
    // together.
    PublishPreferences();
    if (CMainFrame* frame = GetMainFrame(); frame && p.useBitmapsInMenus != bitmapsBefore)
        UpdateMenuBitmaps(frame->MainMenu());

    const RunStateValues& run = RunState();
    const RunContext& context = CurrentRunContext();
    // The windows are restacked only when an analysis is active and both views exist and have
    // frames; the pointers are tested in the order in which they are followed.
    if (run.activeAnalysis != -1 && context.circuitView && context.analysisView && context.circuitView->frame &&
        context.analysisView->frame) {
        CMDIFrame* circuit = context.circuitView->frame;
        CMDIFrame* analysis = context.analysisView->frame;
        // This runs on every OK or Apply, even if the flag did not change, so it also restores the
        // chosen order after the user has rearranged the windows.
        if (p.analysisOnTop)
            circuit->StackBehind(*analysis);
        else
            analysis->StackBehind(*circuit);
    }
    CMainFrame* main = GetMainFrame();
    // The bar is started or ended only if its flag changed while a run is going on or paused.
    // Without the change test, each Apply during a run would begin the progress display again.
    if (main && p.analysisProgressBar != progressBefore && (run.running || run.paused)) {
        if (!p.analysisProgressBar)
            main->EndProgress();
        else
            main->BeginProgress(100);
    }
    if (main) {
        main->SetMainIndicators();
        main->ClockTick();
        main->UpdateRunStateText();
    }
    CPropertyPage2::OnOK();
}

// Restores the whole page, because Default or an earlier Apply may already have changed the
// preferences. They are published again so that the old values replace those sent out by OnOK.
void CPrefOptionsPage::OnCancel() {
    Preferences& p = Prefs();
    p.nodeRecalc = saved_.nodeRecalc;
    if (RecentFiles().Count() != saved_.fileListSize) RecentFiles().Resize(saved_.fileListSize);
    p.warningTime = saved_.warningTime;
    for (int i = 0; i < kPsOptionCount; ++i) p.*kPsOptions[i].flag = saved_.flags[i];
    PublishPreferences();
    CPropertyPage2::OnCancel();
}

// ---- Color Palettes ------------------------------------------------------------------------

namespace {

constexpr int kPsCellWidth = 20, kPsCellHeight = 14;
constexpr int kPsGridTop = 22;

platform::Color ps_EntryColor(const PaletteEntry& e) { return platform::MakeColor(e.red, e.green, e.blue); }

// Replaces only the three colour components; whatever else the entry holds is carried over from
// `like`.
PaletteEntry ps_Entry(platform::Color c, const PaletteEntry& like) {
    PaletteEntry e = like;
    e.red = platform::RedOf(c);
    e.green = platform::GreenOf(c);
    e.blue = platform::BlueOf(c);
    return e;
}

}  // namespace

CPrefPalettePage::CPrefPalettePage() : CPropertyPage2(pp::kPaletteTemplate, 0) {
    platform::DialogDesc desc;
    desc.caption = "Color Palettes";
    // Sized for a grid of 8 columns and 6 rows: the width is 7 + 160 + 7 = 174, and the height is
    // 22 + 84 + 30 = 136, where the last 30 hold the Default button.
    desc.cx = 7 + 8 * kPsCellWidth + 7;
    desc.cy = kPsGridTop + 6 * kPsCellHeight + 30;
    auto& c = desc.controls;
    c.push_back(ControlDesc{ControlKind::Static, -1, "Click a color to change it.", 7, 7, 160, 8, 0});
    // A cell's control id is the first id plus its palette index, which OnControl and Repaint
    // depend on. The fixed colours come first in the palette, so the first editable cell has index
    // kFixedColorCount.
    c.push_back(ControlDesc{ControlKind::OwnerButton, pp::kPaletteFirstId + kFixedColorCount, "", 7, kPsGridTop,
                            kPsCellWidth, kPsCellHeight, 0});
    c.push_back(ControlDesc{ControlKind::Button, pp::kPaletteDefault, "Default", 7,
                            kPsGridTop + 6 * kPsCellHeight + 8, 60, 14, 0});
    SetDescription(std::move(desc));
}

CPrefPalettePage::~CPrefPalettePage() {
    // A sheet torn down without OK or Cancel leaves the colours as they were.
    if (editing_ && IsPaletteBeingEdited()) CancelPaletteEdit();
}

bool CPrefPalettePage::OnInitDialog() {
    CPropertyPage2::OnInitDialog();
    grid_.AttachButtons(*this, pp::kPaletteFirstId, kFixedColorCount);
    // Fills working_ with the current entries, so the copy into saved_ has to come after it.
    BeginPaletteEdit(ParentSheet(), working_);
    editing_ = true;
    for (int i = 0; i < kPaletteColorCount; ++i) saved_[i] = working_[i];
    return true;
}

// Gives 0 for an index outside the palette instead of reading past the array.
platform::Color CPrefPalettePage::WorkingColor(int n) const {
    return n >= 0 && n < kPaletteColorCount ? ps_EntryColor(working_[n]) : 0;
}

void CPrefPalettePage::Repaint() {
    // Starts after the fixed colours, which cannot be edited on this page.
    for (int n = kFixedColorCount; n < kPaletteColorCount; ++n) Redraw(pp::kPaletteFirstId + n);
}

void CPrefPalettePage::Edit(int n) {
    platform::ColorDialog chooser(ps_EntryColor(working_[n]));
    for (int i = 0; i < kCustomColorCount; ++i)
        chooser.CustomColors()[i] = static_cast<platform::Color>(Prefs().customColors[i]) & 0xFFFFFFu;
    const bool accepted = chooser.DoModal(ParentSheet()) == 1;
    // Copied back whether or not a colour was accepted, so custom colours defined before the
    // chooser was cancelled are kept. The mask limits them to the 24 colour bits.
    for (int i = 0; i < kCustomColorCount; ++i)
        Prefs().customColors[i] = static_cast<int32_t>(chooser.CustomColors()[i] & 0xFFFFFFu);
    if (accepted) {
        // After Apply Now the palette holds the applied colours: edit anew.
        if (!IsPaletteBeingEdited()) {
            // Receives the entries of the new edit but is not used further: working_ already holds
            // the page's colours, and the loop below passes them to the new edit so that it
            // continues from there.
            PaletteEntry current[kPaletteColorCount];
            BeginPaletteEdit(ParentSheet(), current);
            for (int i = kFixedColorCount; i < kPaletteColorCount; ++i)
                SetEditedPaletteColor(i, ps_EntryColor(working_[i]), ParentSheet());
            editing_ = true;
        }
        working_[n] = ps_Entry(chooser.GetColor() & 0xFFFFFFu, working_[n]);
        SetEditedPaletteColor(n, ps_EntryColor(working_[n]), ParentSheet());
        Redraw(pp::kPaletteFirstId + n);
    }
    OnControlChanged();
}

void CPrefPalettePage::OnControl(int id, Notify what) {
    const int n = id - pp::kPaletteFirstId;
    // The lower bound turns away ids that would map to a fixed colour, and the upper bound
    // protects the indexing of working_ in Edit.
    if (what == Notify::Clicked && n >= kFixedColorCount && n < kPaletteColorCount) {
        Edit(n);
        return;
    }
    if (what == Notify::Clicked && id == pp::kPaletteDefault) {
        // As in Edit, an edit ended by Apply Now must be opened again first. The working colours
        // need not be passed on here, since the loop below replaces every editable one.
        if (!IsPaletteBeingEdited()) {
            PaletteEntry current[kPaletteColorCount];
            BeginPaletteEdit(ParentSheet(), current);
            editing_ = true;
        }
        for (int i = kFixedColorCount; i < kPaletteColorCount; ++i) {
            working_[i] = ps_Entry(GetDefaultColor(i), working_[i]);
            SetEditedPaletteColor(i, GetDefaultColor(i), ParentSheet());
        }
        Repaint();
        OnControlChanged();
        return;
    }
    // The colour cells and Default have been dealt with by now; the grid gets what is left before
    // the base page does.
    if (grid_.OnControl(id, what)) return;
    CPropertyPage2::OnControl(id, what);
}

void CPrefPalettePage::OnDrawItem(platform::DrawItemInfo& item) {
    if (!grid_.OnDrawItem(item)) CPropertyPage2::OnDrawItem(item);
}

void CPrefPalettePage::OnOK() {
    ApplyPaletteEntries(working_);
    // Once the colours are applied there is nothing left for the destructor to cancel. The next
    // change begins a new edit and sets the flag again.
    editing_ = false;
    Repaint();
    CPropertyPage2::OnOK();
}

void CPrefPalettePage::OnCancel() {
    // The open edit is ended first, then the colours from the opening of the page are applied. The
    // second step is what undoes colours taken over by an earlier Apply Now.
    if (IsPaletteBeingEdited()) CancelPaletteEdit();
    ApplyPaletteEntries(saved_);
    editing_ = false;
    CPropertyPage2::OnCancel();
}

// ---- Format --------------------------------------------------------------------------------

namespace {

// Ties a format's button and sample text to the preference they edit. The position in kPsFormats
// is also the index into working and saved_, so reordering the rows without adapting
// kPsFormatOrder changes the page.
struct PsFormatRow {
    const char* group;
    int button;
    int text;
    FormatSpec Preferences::*format;
};

// In the order of the page's working slots.
const PsFormatRow kPsFormats[5] = {
    {"Analysis Plot Tags", 18423, 18428, &Preferences::tagFormat},
    {"Schematic Voltages/Current/Power", 18424, 18429, &Preferences::nodeVoltageFormat},
    {"Numeric Output Values", 18421, 18426, &Preferences::operatingPointFormat},
    {"Schematic Path Delays", 18422, 18427, &Preferences::pathDelayFormat},
    {"Formula text", 18425, 18430, &Preferences::formulaFormat},
};

// The order the groups stand on the page.
constexpr int kPsFormatOrder[5] = {0, 2, 1, 3, 4};

}  // namespace

CPrefFormatPage::CPrefFormatPage() : CPropertyPage2(pp::kFormatTemplate, 0) {
    platform::DialogDesc desc;
    desc.caption = "Format";
    desc.cx = 234;
    desc.cy = 7 + 5 * 30 + 4;
    auto& c = desc.controls;
    for (int k = 0; k < 5; ++k) {
        // k is the place on the page, the table index is the slot. For k = 1 the order table gives
        // slot 2, so "Numeric Output Values" stands second, at y = 37.
        const PsFormatRow& row = kPsFormats[kPsFormatOrder[k]];
        const int y = 7 + k * 30;
        c.push_back(ControlDesc{ControlKind::GroupBox, -1, row.group, 7, y, 220, 27, 0});
        c.push_back(ControlDesc{ControlKind::Static, row.text, "", 15, y + 13, 140, 8, 0});
        c.push_back(ControlDesc{ControlKind::Button, row.button, "Format...", 166, y + 9, 54, 14, 0});
    }
    SetDescription(std::move(desc));
}

void CPrefFormatPage::ShowFormats() {
    for (int i = 0; i < 5; ++i) SetText(kPsFormats[i].text, working[i].text);
}

bool CPrefFormatPage::OnInitDialog() {
    CPropertyPage2::OnInitDialog();
    // Each format goes into saved_ and into working; the buttons change only working, so the
    // preferences stay untouched until OnOK.
    for (int i = 0; i < 5; ++i) working[i] = saved_[i] = Prefs().*kPsFormats[i].format;
    ShowFormats();
    return true;
}

void CPrefFormatPage::OnControl(int id, Notify what) {
    if (what == Notify::Clicked)
        for (int i = 0; i < 5; ++i) {
            if (kPsFormats[i].button != id) continue;
            // The dialog works on a local copy of the text, which is parsed into the slot only
            // after OK with a real change. Cancelling therefore leaves the slot as it was.
            std::string spec = working[i].text;
            CNumberFormatDlg dialog(spec, ParentSheet());
            if (dialog.DoModal() == platform::dlgid::Ok && dialog.changed) {
                ParseFormatSpec(&working[i], spec.c_str());
                OnControlChanged();
                ShowFormats();
            }
            // A format button is finished here, even when its dialog was cancelled, and is not
            // passed on to the base page.
            return;
        }
    CPropertyPage2::OnControl(id, what);
}

void CPrefFormatPage::OnOK() {
    for (int i = 0; i < 5; ++i) Prefs().*kPsFormats[i].format = working[i];
    CPropertyPage2::OnOK();
}

void CPrefFormatPage::OnCancel() {
    // Writes back even if nothing was applied; in that case the values are the same ones and the
    // assignment changes nothing.
    for (int i = 0; i < 5; ++i) Prefs().*kPsFormats[i].format = saved_[i];
    CPropertyPage2::OnCancel();
}

// ---- Status Bar ----------------------------------------------------------------------------

CPrefStatusBarPage::CPrefStatusBarPage() : CFontPage(pp::kStatusBarTemplate, pp::kStatusBarCaption, 1) {
    platform::DialogDesc desc;
    desc.caption = "Status Bar";
    desc.cx = 226;
    desc.cy = 116;
    AddFontControls(desc, 7, 7, true);
    desc.controls.push_back(ControlDesc{ControlKind::CheckBox, pp::kTrack, "Track", 7, 86, 100, 10, 0});
    desc.controls.push_back(ControlDesc{ControlKind::CheckBox, pp::kTime, "Time", 7, 100, 100, 10, 0});
    SetDescription(std::move(desc));
    LoadFontSpec(&ItemStyleTable[kItemStatusBarText], fontpage::kAllFaces);
}

bool CPrefStatusBarPage::OnInitDialog() {
    CFontPage::OnInitDialog();
    LoadFontSpec(&ItemStyleTable[kItemStatusBarText], fontpage::kAllFaces);
    savedFont_ = ItemStyleTable[kItemStatusBarText];
    // Becomes the record the page yields when nothing is edited, which can differ from savedFont_
    // if the original uses a default height. OnOK compares against it to tell a user's choice from
    // a mere round trip.
    untouched_ = savedFont_;
    StoreFontSpec(untouched_);
    if (CMainFrame* main = GetMainFrame()) {
        savedBarFont_ = main->StatusBarFont();
        // Remembers whether the bar had a font of its own, because OnCancel must either set that
        // font again or return to having none.
        savedBarFontSet_ = main->HasStatusBarFont();
    }
    savedTrack_ = Prefs().statusBarTrack;
    savedTime_ = Prefs().statusBarShowTime;
    SetCheck(pp::kTrack, savedTrack_ ? 1 : 0);
    SetCheck(pp::kTime, savedTime_ ? 1 : 0);
    return true;
}

// Brings the main status bar in line with the preferences; without a frame or a bar there is
// nothing to do. The font is applied first, and only on request, then the indicators, clock and
// run state are filled in again.
void CPrefStatusBarPage::Rebuild(bool font) {
    CMainFrame* main = GetMainFrame();
    if (!main || !main->HasStatusBar()) return;
    if (font) main->StatusBar().ApplyFont(true);
    main->SetMainIndicators();
    main->ClockTick();
    main->UpdateRunStateText();
}

void CPrefStatusBarPage::OnOK() {
    // The base page goes first, because the lines below inspect and may correct the font record
    // after it.
    CFontPage::OnOK();
    // A font the user did not touch stays the record it was (a default
    // height stays the default rather than the height it stands for).
    FontSpec& item = ItemStyleTable[kItemStatusBarText];
    if (!item.Differs(untouched_)) item = savedFont_;
    Prefs().statusBarTrack = GetCheck(pp::kTrack) ? 1 : 0;
    Prefs().statusBarShowTime = GetCheck(pp::kTime) ? 1 : 0;
    // The main bar keeps the desktop's font until a font is chosen here.
    const bool font = fontApplied_ || item.Differs(savedFont_);
    // Stays set once a font has been applied. If the user applies font B over A and then chooses A
    // again, the record equals savedFont_, yet the bar still shows B and must be updated.
    fontApplied_ = fontApplied_ || font;
    Rebuild(font);
}

void CPrefStatusBarPage::OnCancel() {
    // Worked out before the two flags are restored below; afterwards the comparison would always
    // find them equal.
    const bool panes = Prefs().statusBarTrack != savedTrack_ || Prefs().statusBarShowTime != savedTime_;
    CFontPage::OnCancel();
    Prefs().statusBarTrack = savedTrack_;
    Prefs().statusBarShowTime = savedTime_;
    // Nothing applied: the bar stays exactly as it is; else as it was.
    CMainFrame* main = GetMainFrame();
    if (fontApplied_ && main) {
        if (savedBarFontSet_)
            main->SetStatusBarFont(savedBarFont_);
        else
            main->ResetStatusBarFont();
    }
    // Passes false because the font has already been put back above, so only the pane contents
    // need filling in again. Panes changed by an Apply need this even if the font was not touched.
    if (fontApplied_ || panes) Rebuild(false);
}

// ---- Auto Save -----------------------------------------------------------------------------

CPrefSavePage::CPrefSavePage() : CPropertyPage2(pp::kSaveTemplate, 0) {
    platform::DialogDesc desc;
    desc.caption = "Auto Save";
    desc.cx = 226;
    desc.cy = 46;
    auto& c = desc.controls;
    c.push_back(
        ControlDesc{ControlKind::CheckBox, pp::kAutoSave, "Auto Save Circuits Before Running Analysis.", 7, 7, 212, 10, 0});
    c.push_back(ControlDesc{ControlKind::CheckBox, pp::kAutoSaveEvery, "Automatically Save File Every", 7, 26, 126, 10,
                            0});
    c.push_back(ControlDesc{ControlKind::Edit, pp::kMinutes, "", 136, 25, 30, 12, 0});
    c.push_back(ControlDesc{ControlKind::Static, -1, "Minutes.", 170, 27, 44, 8, 0});
    SetDescription(std::move(desc));
}

bool CPrefSavePage::OnInitDialog() {
    CPropertyPage2::OnInitDialog();
    const Preferences& p = Prefs();
    // The slots are on/off before a run, on/off at intervals, and the minutes; OnCancel reads them
    // back in the same order.
    saved_[0] = p.autoSave;
    saved_[1] = p.autoSaveEvery;
    saved_[2] = p.autoSaveMinutes;
    SetCheck(pp::kAutoSave, p.autoSave ? 1 : 0);
    SetCheck(pp::kAutoSaveEvery, p.autoSaveEvery ? 1 : 0);
    SetInt(pp::kMinutes, p.autoSaveMinutes);
    return true;
}

void CPrefSavePage::OnOK() {
    bool ok = false;
    const int minutes = GetInt(pp::kMinutes, &ok);
    // The number is checked before anything is stored, so a refused entry leaves the two check box
    // settings unchanged as well.
    if (!ok) {
        // As the data exchange of a number field: say so, keep the sheet open.
        Reporter().Report(FormattedMessage("Please enter an integer.").Parent(ParentSheet()));
        FocusControl(pp::kMinutes);
        SelectText(pp::kMinutes, 0, -1);
        // The nonzero result marks the page as having refused. Returning without the base OnOK
        // leaves the user at the selected text to correct it.
        if (CPropertySheet2* sheet = ParentSheet()) sheet->SetStayOpenResult(-1);
        return;
    }
    Preferences& p = Prefs();
    p.autoSave = GetCheck(pp::kAutoSave) ? 1 : 0;
    p.autoSaveEvery = GetCheck(pp::kAutoSaveEvery) ? 1 : 0;
    p.autoSaveMinutes = minutes;
    CPropertyPage2::OnOK();
}

void CPrefSavePage::OnCancel() {
    Preferences& p = Prefs();
    p.autoSave = saved_[0];
    p.autoSaveEvery = saved_[1];
    p.autoSaveMinutes = saved_[2];
    CPropertyPage2::OnCancel();
}

// ---- Warnings ------------------------------------------------------------------------------

namespace {

const PrefCheck kPsWarnings[8] = {
    {19752, "File", &Preferences::fileWarning},
    {19753, "Quit", &Preferences::quitWarning},
    {19754, "Opamp Power Supplies", &Preferences::opampPowerWarning},
    {19755, "Add DC Path to Ground", &Preferences::dcPathWarning},
    {19756, "Excessive Time Points", &Preferences::timeRangeWarning},
    {19757, "Excessive Data Points", &Preferences::dataPointsWarning},
    {19758, "Revert", &Preferences::revertWarning},
    {19759, "AC Signal", &Preferences::acSignalWarning},
};

}  // namespace

CPrefWarningPage::CPrefWarningPage() : CPropertyPage2(pp::kWarningTemplate, 0) {
    platform::DialogDesc desc;
    desc.caption = "Warnings";
    desc.cx = 226;
    desc.cy = 84;
    auto& c = desc.controls;
    // Two columns of four: entry 5 gets column 1, row 1, and so stands at x = 117, y = 21.
    for (int i = 0; i < 8; ++i)
        c.push_back(ControlDesc{ControlKind::CheckBox, kPsWarnings[i].id, kPsWarnings[i].text, 7 + (i / 4) * 110,
                                7 + (i % 4) * 14, 104, 10, 0});
    c.push_back(ControlDesc{ControlKind::Button, pp::kAllOn, "All on", 7, 63, 60, 14, 0});
    SetDescription(std::move(desc));
}

bool CPrefWarningPage::OnInitDialog() {
    CPropertyPage2::OnInitDialog();
    for (int i = 0; i < 8; ++i) {
        saved_[i] = Prefs().*kPsWarnings[i].flag;
        SetCheck(kPsWarnings[i].id, saved_[i] ? 1 : 0);
    }
    return true;
}

void CPrefWarningPage::OnControl(int id, Notify what) {
    if (what == Notify::Clicked) {
        if (id == pp::kAllOn) {
            for (const PrefCheck& check : kPsWarnings) {
                // Takes effect in the preferences at once, not at OK; Cancel undoes it from
                // saved_. The box is set as well, because OnOK reads the flags back from the
                // controls.
                Prefs().*check.flag = 1;
                SetCheck(check.id, 1);
            }
            OnControlChanged();
            return;
        }
        for (const PrefCheck& check : kPsWarnings)
            if (check.id == id) OnControlChanged();
    }
    CPropertyPage2::OnControl(id, what);
}

void CPrefWarningPage::OnOK() {
    for (const PrefCheck& check : kPsWarnings) Prefs().*check.flag = GetCheck(check.id) ? 1 : 0;
    CPropertyPage2::OnOK();
}

void CPrefWarningPage::OnCancel() {
    for (int i = 0; i < 8; ++i) Prefs().*kPsWarnings[i].flag = saved_[i];
    CPropertyPage2::OnCancel();
}

// ---- the sheet -----------------------------------------------------------------------------

namespace {
// The sheet's base class gets the addresses of these two, so they must outlive the sheet. Being
// static, they carry their values from one sheet to the next within a session.
platform::Point ps_position{-1, -1};
int ps_page = 0;
}  // namespace

CPreferencesSheet::CPreferencesSheet(platform::Window* parent)
    : CPropertySheet2("Preferences", &ps_position, parent, &ps_page) {
    // The pages are passed by address and belong to the sheet object, so they exist exactly as
    // long as it does.
    AddPage(&options);
    AddPage(&palette);
    AddPage(&format);
    AddPage(&statusBar);
    AddPage(&mainToolBar);
    AddPage(&palettes);
    AddPage(&save);
    AddPage(&warnings);
    AddPage(&style);
}

CPreferencesSheet::~CPreferencesSheet() = default;

bool CPreferencesSheet::OnInitDialog() {
    const bool result = CPropertySheet2::OnInitDialog();
    if (Prefs().statusBarVisible) promptBar_.AttachToDialog(*this, 1, 2, true);
    return result;
}

void CPreferencesSheet::Refresh() {
    // Formulas are brought up to date before the documents are invalidated, so that the repaint
    // shows the new text.
    RefreshCircuitFormulas();
    if (CMainFrame* main = GetMainFrame()) main->ApplyToAllDocuments(kApplyInvalidate);
}

void CPreferencesSheet::OnOK() {
    // A nonzero result means the pages were not all accepted, and the documents are then not
    // refreshed.
    if (AcceptAllPages() == 0) Refresh();
}

void CPreferencesSheet::ApplyAllPages() {
    CPropertySheet2::ApplyAllPages();
    // A page that refused its values has said so; Apply Now keeps the sheet open anyway.
    SetStayOpenResult(0);
    applied_ = true;
    Refresh();
}

void CPreferencesSheet::OnCancel() {
    // Cancelling can be asked for more than once, for instance through the escape command below; a
    // second pass would restore and refresh again.
    if (Cancelled()) return;
    CPropertySheet2::OnCancel();
    // The base call has let the pages restore their values by now, so the documents are redrawn
    // with the old settings. Without an earlier Apply they were not refreshed with new ones.
    if (applied_) Refresh();
}

bool CPreferencesSheet::OnCommand(int id) {
    if (id == kCmdSheetEscape) {
        OnCancel();
        return true;
    }
    return CPropertySheet2::OnCommand(id);
}

int RunPreferencesSheet(platform::Window* parent) {
    LimitsDialog().CloseLimitsDialog();
    int result = 0;
    {
        // The inner block destroys the sheet before the settings are saved, so a palette edit
        // still open is cancelled by the page's destructor first.
        CPreferencesSheet sheet(parent);
        result = sheet.DoModal();
    }
    // Saves after Cancel too, so the file matches the restored preferences. The clock timer is
    // updated next, since the time display may have been switched on or off.
    SaveSettingsFile();
    if (CMainFrame* main = GetMainFrame()) main->UpdateClockTimer();
    return result;
}

}  // namespace shell
