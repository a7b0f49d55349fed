// Options > Default Properties For New Circuits...: one tab per kind of
// window, each holding a sheet of the pages that kind's own Properties sheet
// has, bound to the defaults new windows take instead of to a document.
//
// The sheet lives here because this is the lowest folder that sees every page
// it carries (the tool-bar pages of the shell, the title block of the
// schematics, the Monte Carlo colours).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/command.h"
#include "shell/dialogs.h"
#include "shell/ui/statusbar.h"

class CLocalToolBarPage;

constexpr int kCmdDefaultPropertiesSheet = 18419;  // Alt+F10
constexpr unsigned kDefaultsTabTemplate = 17227;
constexpr int kDefaultsGlobalsKind = -1;

// The sheet inside a tab: no caption, no buttons of its own; the outer
// sheet's OK and Cancel reach its pages.
class DefaultsInnerSheet : public CPropertySheet2 {
public:
    DefaultsInnerSheet();
    ~DefaultsInnerSheet() override;
    // The sheet owns the page; pages show in the order added.
    CPropertyPage2* Own(std::unique_ptr<CPropertyPage2> page);
    // Pages that edit the defaults only on OK keep their working copies; the
    // ones that change the defaults at once (Default buttons) put back what
    // they found.
    void OnCancel() override;
    // Esc in the tab's own tab row cancels the whole sheet, as it does from
    // a page's controls.
    bool OnCommand(int id) override;

    CLocalToolBarPage* toolBarPage = nullptr;

private:
    std::vector<std::unique_ptr<CPropertyPage2>> owned_;
};

// One tab: a page with no controls of its own holding the kind's inner sheet.
class DefaultsTabPage : public CPropertyPage2 {
public:
    // `kind` is the document kind whose defaults the tab edits (-1: Globals).
    DefaultsTabPage(const char* caption, int kind);
    ~DefaultsTabPage() override;
    bool OnInitDialog() override;
    // Sizes the tab to hold the largest inner page; call once the inner
    // sheet has its pages.
    void FitInnerPages();

    int kind;
    DefaultsInnerSheet* sheet = nullptr;
    DefaultsInnerSheet inner;
};

class CPreferencesDefaultSheet : public CPropertySheet2 {
public:
    explicit CPreferencesDefaultSheet(platform::Window* parent);
    ~CPreferencesDefaultSheet() override;
    bool OnInitDialog() override;
    // Esc anywhere in the sheet leaves the defaults as they were.
    bool OnCommand(int id) override;

    int TabCount() const { return static_cast<int>(tabs_.size()); }
    DefaultsTabPage& Tab(int index) { return *tabs_[static_cast<size_t>(index)]; }

private:
    std::vector<std::unique_ptr<DefaultsTabPage>> tabs_;
    CStatusBar2 promptBar_;
};

// Runs the sheet: closes the Analysis Limits dialog first, writes the
// settings file afterwards whatever the answer. Returns the sheet's answer.
int RunDefaultPropertiesSheet(platform::Window* parent);

// Command 18419, enabled unless the menus are locked.
class DefaultPropertiesCommandTarget final : public platform::CommandTarget {
public:
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
};
DefaultPropertiesCommandTarget& DefaultPropertiesCommands();
