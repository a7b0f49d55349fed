// The Add Part wizard ("Component Wizard"): Name, Definition, File, Shape,
// Memo, Palette, Display, Assign Component Name and Finish, stepped through
// with Back and Next in one dialog; pages that mean nothing for the chosen
// type are passed over. Finish adds the definition to the target library.
#pragma once

#include <string>
#include <vector>

#include "document/component_defs.h"
#include "library/addpart.h"
#include "library/compimport.h"
#include "shell/dialogs.h"

namespace addpartdlg {
constexpr unsigned kSheetId = 12613;
constexpr int kTitle = 12626;
constexpr int kName = 12301;
constexpr int kTypes = 12303;
constexpr int kFilePrompt = 12610, kFileName = 12612, kBrowse = 12609, kCopy = 13026;
constexpr int kShapes = 12302, kShowAll = 12618;
constexpr int kMemo = 12327;
constexpr int kPalette = 12315;
constexpr int kShowPart = 12318, kShowModel = 12320, kShowPrimary = 12319, kShowPinNames = 12331,
              kShowPinNumbers = 12332;
constexpr int kPartText = 12625, kModelText = 12623, kPrimaryText = 12624;
// The Assign Component Name page's check box: an id of its own, since the
// Display page's model check box is shown in the same dialog.
constexpr int kAssignText = 12611, kAssign = 12619;
constexpr int kFinishText = 12627;
constexpr int kBack = 12323, kNext = 12324;
enum Page {
    kNamePage,
    kDefinitionPage,
    kFilePage,
    kShapePage,
    kMemoPage,
    kPalettePage,
    kDisplayPage,
    kAssignPage,
    kFinishPage,
    kPageCount
};
}  // namespace addpartdlg

// The file name offered again in the next run of the wizard.
std::string& AddPartWizardFileName();

class CCompNewSheet : public CDialog2 {
public:
    CCompNewSheet(const ImportTarget& target, platform::Window* parent);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    void OnOK() override;
    int PageIndex() const { return page_; }
    const ComponentDef& Working() const { return working_; }
    // After Finish: the definition added, else null.
    ComponentDef* Added() const { return added_; }

private:
    void ShowPage(int page);
    bool LeavePage();  // the page's Next; false keeps it
    void Next();
    void Back();
    void FillShapes(bool all);
    void ApplyDisplayTexts();

    ImportTarget target_;
    ComponentDef working_;
    int page_ = addpartdlg::kNamePage;
    bool typesFilled_ = false;
    std::vector<ShapeChoice> shapes_;
    ComponentDef* added_ = nullptr;
};

// Runs the wizard; the new definition, or null when cancelled.
ComponentDef* RunAddPartWizard(const ImportTarget& target, platform::Window* parent);
