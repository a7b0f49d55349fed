// The Parts List and Set Cost and Power dialogs of the component library
// commands.
#pragma once

#include <string>

#include "library/partslist.h"
#include "shell/dialogs.h"

namespace partslistdlg {
constexpr unsigned kPartsListDialogId = 448;
constexpr int kFileName = 1152;
constexpr int kBrowse = 1151;
constexpr int kTabs = 1153, kSemicolon = 1154, kCommas = 1155, kSpaces = 1156;
constexpr int kMemo = 1162, kDefinition = 1163, kShape = 1164, kCost = 1165, kPower = 1166;
constexpr int kDoubleQuotes = 1167, kSingleQuotes = 1168, kNoQualifier = 1169;
constexpr int kAllParts = 1170, kSelectedGroup = 1173;

constexpr unsigned kCostPowerDialogId = 313;
constexpr int kCostCheck = 1675, kPowerCheck = 1676, kCostText = 1677, kPowerText = 1678;
constexpr int kTypeCombo = 1680, kOnlyZero = 1681, kSet = 1679, kClose = 8;
}  // namespace partslistdlg

// "Parts List": the file to write and what goes into it. OK writes the list
// of the library (or of the group, when Selected Group Only is chosen) and
// shows it; a file that cannot be written keeps the dialog open.
class CPartsListDlg : public CDialog2 {
public:
    CPartsListDlg(ComponentLibrary& library, const ComponentGroup* group, platform::Window* parent);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnControl(int id, platform::Notify what) override;
    const std::string& FileName() const { return fileName_; }

private:
    ComponentLibrary& library_;
    const ComponentGroup* group_;
    std::string fileName_;
};

// "Set Cost and Power": Set writes the values into every definition of the
// chosen type; Close ends the dialog. Changed() tells whether any was written.
class CCompSetDlg : public CDialog2 {
public:
    explicit CCompSetDlg(platform::Window* parent);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    bool Changed() const { return changed_; }

private:
    void UpdateSetButton();
    void Set();
    bool changed_ = false;
};
