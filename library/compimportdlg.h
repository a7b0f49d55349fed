// The Component Import wizard: File (the library file and whether to copy it
// into the library folder), Suffix (an optional vendor suffix appended to the
// file's subcircuit names) and Import (the preview, which Finish carries out).
// One dialog whose Back and Next buttons step through the three pages.
#pragma once

#include <string>
#include <vector>

#include "library/compimport.h"
#include "shell/dialogs.h"

namespace importdlg {
constexpr unsigned kSheetId = 13003;
constexpr int kFileName = 13023, kBrowse = 13016, kCopy = 12622;
constexpr int kSuffix = 13024, kAppend = 13017, kList = 13020;
constexpr int kPageTitle = 13030;
constexpr int kBack = 12323, kNext = 12324, kFinish = 12325;
enum Page { kFilePage, kSuffixPage, kImportPage };

constexpr unsigned kChooseId = 13029;
constexpr int kTemplates = 13028;
}  // namespace importdlg

// The texts kept from one run of the wizard to the next.
struct ImportWizardMemory {
    std::string fileName;
    std::string suffix;
};
ImportWizardMemory& ImportWizardTexts();

class CCompImportSheet : public CDialog2 {
public:
    CCompImportSheet(const ImportTarget& target, platform::Window* parent);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    void OnOK() override;
    int PageIndex() const { return page_; }
    bool Changed() const { return changed_; }

private:
    void ShowPage(int page);
    bool LeaveFilePage();
    void Append();
    void FillList(const std::vector<std::string>& lines);

    ImportTarget target_;
    int page_ = importdlg::kFilePage;
    std::string path_;
    std::vector<std::string> plan_;
    bool changed_ = false;
};

// "Choose a Template for <name>": "Unknown" (the placeholder definition), then
// the candidates with their shapes, the pre-selected one selected.
class CChooseTemplateDlg : public CDialog2 {
public:
    CChooseTemplateDlg(const ComponentDef& subckt, const std::vector<ComponentDef*>& candidates,
                       ComponentDef* preselected, platform::Window* parent);
    bool OnInitDialog() override;
    void OnOK() override;
    ComponentDef* Chosen() const { return chosen_; }

private:
    std::vector<ComponentDef*> rows_;
    ComponentDef* preselected_;
    ComponentDef* chosen_ = nullptr;
};

// Runs the wizard on the target; true when definitions were added.
bool RunImportWizard(const ImportTarget& target, platform::Window* parent);
