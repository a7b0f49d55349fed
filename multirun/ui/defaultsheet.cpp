/*
 * Shows and edits the defaults for new windows in a sheet of tabs, each of which holds an inner
 * sheet of pages. The outer sheet's constructor walks kDpsTabs, fills each tab's inner sheet
 * through dps_AddLeadingPages and then sizes the tab to its pages; the tool-bar page follows when
 * the tab is first initialised. Inner sheets own their pages and the outer sheet owns the tabs,
 * while the base sheets get plain pointers. Cancel and Esc are passed between the two levels, and
 * the settings file is written once the sheet is gone.
 */
#include "multirun/ui/defaultsheet.h"

#include <algorithm>

#include "analysis/ui/limitsdlg.h"
#include "core/preferences.h"
#include "core/settings.h"
#include "document/cirdoc.h"
#include "multirun/ui/g3dsheet.h"
#include "multirun/ui/mcprops.h"
#include "plots/ui/colorpage.h"
#include "plots/ui/fftpage.h"
#include "plots/ui/numoutpages.h"
#include "schematic/circuitprops.h"
#include "schematic/objpropsheet.h"
#include "schematic/titleblockpage.h"
#include "shell/document.h"
#include "shell/ui/fontpage.h"
#include "shell/ui/mainframe.h"
#include "shell/ui/mdlcolorpage.h"
#include "shell/runstate.h"
#include "shell/ui/scalesformatspage.h"
#include "shell/ui/spicetypepage.h"
#include "shell/ui/toolbarpage.h"

namespace {

// Room around an inner page for the inner sheet's tab row (dialog units).
constexpr int kDpsTabRowHeight = 18;
constexpr int kDpsTabMargin = 8;

// A "Font" page on one item of the preferences, TrueType faces only.
class DpsFontPage : public shell::CFontPage {
public:
    // Changes the caption on a copy of the template's description, then hands the copy back to the
    // page.
    explicit DpsFontPage(FontSpec* item) : CFontPage(shell::fontpage::kTemplate, 0, 1), item_(item) {
        platform::DialogDesc desc = Description();
        desc.caption = "Font";
        SetDescription(std::move(desc));
    }
    bool OnInitDialog() override {
        // Loaded before the base so that the controls open on the item's font.
        LoadFontSpec(item_, shell::fontpage::kOutlineFaces);
        return CFontPage::OnInitDialog();
    }

private:
    // Not owned: dps_FontPage passes the address of an entry of ItemStyleTable, which has to
    // outlive the page.
    FontSpec* item_;
};

// The index is not checked, so callers must pass a valid entry of ItemStyleTable.
std::unique_ptr<CPropertyPage2> dps_FontPage(int item) {
    return std::make_unique<DpsFontPage>(&ItemStyleTable[item]);
}

// The kind chooses the leading pages in dps_AddLeadingPages and the tool-bar page in
// DefaultsTabPage, so a new row in kDpsTabs also needs a case in that switch to get any leading
// pages.
struct DpsTab {
    const char* caption;
    int kind;
};

// The tabs in the order the sheet shows them.
constexpr DpsTab kDpsTabs[] = {
    {"Schematics", kDocCircuit},
    {"SPICE Files", kDocText},
    {"Analysis Plots", kDocAnalysisPlot},
    {"3D Plots", kDoc3DPlot},
    {"Monte Carlo Histograms", kDocMonteCarlo},
    {"Performance Plots", kDocPerformance},
    {"FFT", kDocFFT},
    {"Model", kDocModel},
    {"Globals", kDefaultsGlobalsKind},
};

// The kind's pages that come before its tool-bar page (Globals has none).
void dps_AddLeadingPages(DefaultsInnerSheet& sheet, int kind) {
    // Own adds a page as soon as it is called, so the order of the calls in a case is the order of
    // the pages on the tab.
    switch (kind) {
    case kDocCircuit:
        sheet.Own(std::make_unique<schematic::CDocColorFontPage>(nullptr, kDocCircuit));
        sheet.Own(std::make_unique<schematic::CCirViewPage>(&Prefs().gridUser, true));
        sheet.Own(std::make_unique<CTitleBlockPage>(&DefaultTitleBlock(), false));
        break;
    case kDocText: sheet.Own(std::make_unique<schematic::CDocColorFontPage>(nullptr, kDocText)); break;
    case kDocMonteCarlo:
        sheet.Own(std::make_unique<CMCColorPage>(nullptr));
        sheet.Own(dps_FontPage(kItemMonteCarloFirst + 1));
        break;
    case kDocAnalysisPlot:
        sheet.Own(std::make_unique<CScalesFormatsPage>(kind));
        sheet.Own(std::make_unique<CG2DColorPage>(kind));
        sheet.Own(std::make_unique<CG2DNumericOutputPage>(Prefs().numericOutput, true, nullptr));
        sheet.Own(std::make_unique<CFFTPage>(false));
        break;
    case kDocFFT:
        sheet.Own(std::make_unique<CScalesFormatsPage>(kind));
        sheet.Own(std::make_unique<CG2DColorPage>(kind));
        sheet.Own(std::make_unique<CFFTPage>(true));
        break;
    case kDocPerformance:
        sheet.Own(std::make_unique<CScalesFormatsPage>(kind));
        sheet.Own(std::make_unique<CG2DColorPage>(kind));
        break;
    case kDoc3DPlot:
        sheet.Own(std::make_unique<CG3DColorPage>(nullptr, nullptr));
        sheet.Own(dps_FontPage(kItem3DFirst + 1));
        sheet.Own(std::make_unique<CScalesFormatsPage>(kind));
        break;
    case kDocModel: sheet.Own(std::make_unique<shell::CMDLColorPage>(true)); break;
    case kDefaultsGlobalsKind:
        sheet.Own(std::make_unique<schematic::CObjPropPage>(nullptr));
        sheet.Own(std::make_unique<CSpiceTypePage>(&Prefs().spiceType));
        break;
    default: break;
    }
}

}  // namespace

// ---- DefaultsInnerSheet -----------------------------------------------------------------

DefaultsInnerSheet::DefaultsInnerSheet() : CPropertySheet2("", nullptr, nullptr, nullptr) {
    ShowHelpButton(false);
    ShowApplyButton(false);
}

DefaultsInnerSheet::~DefaultsInnerSheet() = default;

CPropertyPage2* DefaultsInnerSheet::Own(std::unique_ptr<CPropertyPage2> page) {
    // The plain pointer is taken before the move empties `page`. It stays good while owned_ grows,
    // because only the unique_ptrs move and the page itself stays where it is.
    CPropertyPage2* raw = page.get();
    owned_.push_back(std::move(page));
    AddPage(raw);
    return raw;
}

bool DefaultsInnerSheet::OnCommand(int id) {
    // Inside a tab the key goes to the outer sheet, whose OnCommand cancels everything; handled
    // here it would concern the inner sheet alone.
    if (id == kCmdSheetEscape && InPage() && HostPage() && HostPage()->ParentSheet())
        return HostPage()->ParentSheet()->OnCommand(id);
    return CPropertySheet2::OnCommand(id);
}

void DefaultsInnerSheet::OnCancel() {
    // A second call changes nothing, so the pages are put back once.
    if (Cancelled()) return;
    for (int i = 0; i < PageCount(); ++i) {
        CPropertyPage2* page = Page(i);
        // A page that was never initialised has not been shown and has nothing to put back.
        if (!page || !page->IsInitialised()) continue;
        // These two page types change the defaults at once and so have a Revert; it runs before
        // the base class handles the cancel.
        if (auto* colors = dynamic_cast<CMCColorPage*>(page)) colors->Revert();
        if (auto* bar = dynamic_cast<CLocalToolBarPage*>(page)) bar->Revert();
    }
    CPropertySheet2::OnCancel();
}

// ---- DefaultsTabPage ----------------------------------------------------------------------

DefaultsTabPage::DefaultsTabPage(const char* caption, int kind) : CPropertyPage2(kDefaultsTabTemplate, 0), kind(kind) {
    platform::DialogDesc desc = Description();
    desc.caption = caption;
    SetDescription(std::move(desc));
    // Points into this same object, so a tab must not be copied or moved; the outer sheet keeps
    // each one behind a unique_ptr for its whole life.
    sheet = &inner;
}

DefaultsTabPage::~DefaultsTabPage() = default;

// Grows the tab to the widest and the tallest page and never shrinks it. A page of 200 by 150
// units needs 200 + 8 = 208 across and 150 + 18 + 8 = 176 down.
void DefaultsTabPage::FitInnerPages() {
    platform::DialogDesc desc = Description();
    for (int i = 0; i < inner.PageCount(); ++i)
        if (const CPropertyPage2* page = inner.Page(i)) {
            desc.cx = std::max(desc.cx, page->Description().cx + kDpsTabMargin);
            desc.cy = std::max(desc.cy, page->Description().cy + kDpsTabRowHeight + kDpsTabMargin);
            // Dialog units scale with the font, so a tab without a font of its own takes the one
            // of the first page that names one.
            if (desc.fontFace.empty()) {
                desc.fontFace = page->Description().fontFace;
                desc.fontPoints = page->Description().fontPoints;
            }
        }
    SetDescription(std::move(desc));
}

bool DefaultsTabPage::OnInitDialog() {
    // The tool-bar page is made late, when the tab is first shown, so that it
    // opens on the group the last Tool Bar page showed.
    if (kind != kDefaultsGlobalsKind && !inner.toolBarPage) {
        auto bar = std::make_unique<CLocalToolBarPage>(kind);
        platform::DialogDesc desc = bar->Description();
        desc.caption = "Tool Bar";
        bar->SetDescription(std::move(desc));
        // The pointer is stored before ownership moves to the inner sheet. It also marks the page
        // as made, so a second initialisation does not add another.
        inner.toolBarPage = bar.get();
        inner.Own(std::move(bar));
    }
    // Comes after the tool-bar page was added, so the inner sheet is created with its list of
    // pages complete.
    if (inner.PageCount() > 0 && inner.CreateInPage(*this)) SetNestedSheet(&inner);
    return CPropertyPage2::OnInitDialog();
}

// ---- CPreferencesDefaultSheet -------------------------------------------------------------

CPreferencesDefaultSheet::CPreferencesDefaultSheet(platform::Window* parent)
    : CPropertySheet2("Default Properties For New Circuits", nullptr, parent, nullptr) {
    ShowApplyButton(false);
    for (const DpsTab& t : kDpsTabs) {
        auto tab = std::make_unique<DefaultsTabPage>(t.caption, t.kind);
        // The pages have to be in the inner sheet before FitInnerPages, which measures what it
        // finds there.
        dps_AddLeadingPages(tab->inner, t.kind);
        tab->FitInnerPages();
        // The tool-bar page joins when the tab is first shown: room for it now.
        platform::DialogDesc desc = tab->Description();
        if (t.kind != kDefaultsGlobalsKind) {
            // A throwaway page, made only to read its size; the real one is built in
            // DefaultsTabPage::OnInitDialog.
            CLocalToolBarPage probe(t.kind);
            desc.cx = std::max(desc.cx, probe.Description().cx + kDpsTabMargin);
            desc.cy = std::max(desc.cy, probe.Description().cy + kDpsTabRowHeight + kDpsTabMargin);
        }
        tab->SetDescription(std::move(desc));
        // The sheet keeps a plain pointer to the tab, which stays valid after the move because the
        // tab stays where it is on the heap.
        AddPage(tab.get());
        tabs_.push_back(std::move(tab));
    }
}

CPreferencesDefaultSheet::~CPreferencesDefaultSheet() = default;

bool CPreferencesDefaultSheet::OnCommand(int id) {
    // Also reached from inside the tabs: DefaultsInnerSheet::OnCommand forwards Esc to this
    // method.
    if (id == kCmdSheetEscape) {
        OnCancel();
        return true;
    }
    return CPropertySheet2::OnCommand(id);
}

bool CPreferencesDefaultSheet::OnInitDialog() {
    const bool result = CPropertySheet2::OnInitDialog();
    // The prompt bar follows the main window's status bar preference and is attached after the
    // base class has set up the dialog.
    if (Prefs().statusBarVisible) promptBar_.AttachToDialogDefault(*this);
    return result;
}

// ---- the command ----------------------------------------------------------------------------

int RunDefaultPropertiesSheet(platform::Window* parent) {
    CloseLimitsDialog();
    int result = 0;
    {
        // The inner block destroys the sheet and its pages before the settings are saved.
        CPreferencesDefaultSheet sheet(parent);
        result = sheet.DoModal();
    }
    SaveSettingsFile();
    return result;
}

bool DefaultPropertiesCommandTarget::OnCommand(int id) {
    if (id != kCmdDefaultPropertiesSheet) return false;
    // The command counts as handled while the menus are locked, so it goes no further and opens
    // nothing.
    if (RunState().menuLock) return true;
    RunDefaultPropertiesSheet(GetMainFrame());
    return true;
}

bool DefaultPropertiesCommandTarget::OnUpdateCommand(platform::CommandState& state) {
    if (state.Id() != kCmdDefaultPropertiesSheet) return false;
    // Uses the same lock as OnCommand, so the menu item is grey exactly when the command would do
    // nothing.
    state.Enable(RunState().menuLock == nullptr);
    return true;
}

DefaultPropertiesCommandTarget& DefaultPropertiesCommands() {
    // One shared target, made at the first call and kept until the program ends.
    static DefaultPropertiesCommandTarget target;
    return target;
}
