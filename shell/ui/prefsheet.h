// Options > Preferences: one sheet over the program's options, the colour
// palette, the number formats, the status bar, auto-save, the warnings and the
// named text styles. Every page edits the live preference values (the palette
// page a working copy of the palette) and keeps what it found, so that Cancel
// puts the values back even after Apply Now. Closing the sheet, whichever
// way, writes tarn.dat.
#pragma once

#include <cstdint>
#include <memory>

#include "core/numbers.h"
#include "core/preferences.h"
#include "platform/command.h"
#include "shell/dialogs.h"
#include "shell/ui/colorgrid.h"
#include "shell/ui/colortable.h"
#include "shell/ui/palettespage.h"
#include "shell/ui/fontpage.h"
#include "shell/ui/statusbar.h"
#include "shell/ui/stylepage.h"
#include "shell/ui/toolbarpage.h"

class CDoc;

namespace shell {

constexpr int kCmdPreferences = 18411;  // Options > Preferences... (Ctrl+Shift+P)

// What the sheet needs of the subsystems above the shell, one port per
// concern; the null objects do nothing.

// Analysis control: the Analysis Limits dialog is closed before the sheet
// opens; after Options > Status Bar its prompt bar follows the main status
// bar and its lines fit the work area again.
class LimitsDialogPort {
public:
    virtual ~LimitsDialogPort() = default;
    virtual void CloseLimitsDialog() = 0;
    virtual void FollowStatusBar() = 0;
};
LimitsDialogPort& LimitsDialog();
LimitsDialogPort* InstallLimitsDialog(LimitsDialogPort* port);

// The schematic editor and the compiler: a circuit's formula texts evaluated
// again and its warning boxes placed again, so that changed formats and
// options show.
class CircuitFormulasPort {
public:
    virtual ~CircuitFormulasPort() = default;
    virtual void RefreshFormulas(CDoc* circuit) = 0;
};
CircuitFormulasPort& CircuitFormulas();
CircuitFormulasPort* InstallCircuitFormulas(CircuitFormulasPort* port);

// Every open circuit that has a view, through CircuitFormulas().
void RefreshCircuitFormulas();

namespace prefpage {
// Options
constexpr unsigned kOptionsTemplate = 19700;
constexpr int kNodeRecalc = 19724;
constexpr int kFileListSize = 19725;
constexpr int kWarningTime = 19726;
constexpr int kDcPathCheck = 19722;
constexpr int kAddDcPath = 19713;
constexpr int kOptionsDefault = 19730;
// Color Palettes
constexpr unsigned kPaletteTemplate = 18413;
constexpr int kPaletteFirstId = kColorGridFirstId;  // button 19800 + n is entry n
constexpr int kPaletteDefault = 19999;
// Format
constexpr unsigned kFormatTemplate = 18420;
// Status Bar
constexpr unsigned kStatusBarTemplate = 18416;
constexpr int kStatusBarCaption = 798;
constexpr int kTrack = 18417;
constexpr int kTime = 18418;
// Auto Save
constexpr unsigned kSaveTemplate = 15900;
constexpr int kAutoSave = 15901;
constexpr int kMinutes = 15902;
constexpr int kAutoSaveEvery = 15903;
// Warnings
constexpr unsigned kWarningTemplate = 19750;
constexpr int kAllOn = 19751;
}  // namespace prefpage

// One check box of a page and the flag it edits.
struct PrefCheck {
    int id;
    const char* text;
    int32_t Preferences::*flag;
};

class CPrefOptionsPage : public CPropertyPage2 {
public:
    CPrefOptionsPage();
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;

private:
    void ShowValues();
    struct Saved {
        int32_t nodeRecalc = 0;
        int fileListSize = 0;
        double warningTime = 0;
        int32_t flags[32] = {};
    } saved_;
};

class CPrefPalettePage : public CPropertyPage2 {
public:
    CPrefPalettePage();
    ~CPrefPalettePage() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;
    void OnDrawItem(platform::DrawItemInfo& item) override;

    ColorGrid& Grid() { return grid_; }
    // The colour of entry n the page would apply.
    platform::Color WorkingColor(int n) const;

private:
    void Edit(int n);
    void Repaint();
    ColorGrid grid_;
    PaletteEntry working_[kPaletteColorCount] = {};
    PaletteEntry saved_[kPaletteColorCount] = {};
    bool editing_ = false;
};

class CPrefFormatPage : public CPropertyPage2 {
public:
    CPrefFormatPage();
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;

    // Tag, node voltage, operating point (numeric output), path delay, formula.
    FormatSpec working[5];

private:
    void ShowFormats();
    FormatSpec saved_[5];
};

class CPrefStatusBarPage : public CFontPage {
public:
    CPrefStatusBarPage();
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    // The main bar's panes again; with `font` it takes item 0's font too.
    void Rebuild(bool font);
    FontSpec savedFont_{};
    FontSpec untouched_{};  // what OK stores when nothing was chosen
    platform::FontDesc savedBarFont_;
    bool savedBarFontSet_ = false;
    bool fontApplied_ = false;
    int32_t savedTrack_ = 0;
    int32_t savedTime_ = 0;
};

class CPrefSavePage : public CPropertyPage2 {
public:
    CPrefSavePage();
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    int32_t saved_[3] = {};
};

class CPrefWarningPage : public CPropertyPage2 {
public:
    CPrefWarningPage();
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;

private:
    int32_t saved_[8] = {};
};

class CPreferencesSheet : public CPropertySheet2 {
public:
    explicit CPreferencesSheet(platform::Window* parent);
    ~CPreferencesSheet() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void ApplyAllPages() override;
    // Esc anywhere in the sheet (command 8) closes it as Cancel does.
    bool OnCommand(int id) override;

    CPrefOptionsPage options;
    CPrefPalettePage palette;
    CPrefFormatPage format;
    CPrefStatusBarPage statusBar;
    CMainToolBarPage mainToolBar;
    CComponentPalettesPage palettes;
    CPrefSavePage save;
    CPrefWarningPage warnings;
    CPrefStylePage style;

private:
    void Refresh();
    CStatusBar2 promptBar_;
    bool applied_ = false;
};

// Command 18411: closes the Analysis Limits dialog, runs the sheet, then
// writes tarn.dat and updates the clock whatever the answer. Returns it.
int RunPreferencesSheet(platform::Window* parent);

}  // namespace shell
