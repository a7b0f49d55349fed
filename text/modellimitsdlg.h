// Options > Model Parameter Limits Editor... and Windows > Check Model
// Library Parameters: the plausibility limits of model parameters reviewed
// and edited type by type, and every library model compared with them.
#pragma once

#include <vector>

#include "models/paramlimits.h"
#include "platform/command.h"
#include "shell/dialogs.h"

namespace limitsdlg {
constexpr unsigned Dialog = 20600;
constexpr int kCmdLimitsEditor = 20600;
constexpr int kCmdCheckLibraries = 17314;
constexpr int TypeList = 20601;
constexpr int FirstName = 20602;
constexpr int FirstDefault = 20610;
constexpr int FirstMin = 20618;
constexpr int FirstMax = 20626;
constexpr int Scroll = 20634;
constexpr int DefaultButton = 1059;
constexpr int kRows = 8;
}  // namespace limitsdlg

// The editor works on the process-wide table directly (a change shows in the
// table at once); Cancel puts back what the table held when it opened, OK
// writes the table to user.san.
class CModelLimitsDlg : public CDialog2 {
public:
    explicit CModelLimitsDlg(platform::Window* parent);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnControl(int id, platform::Notify what) override;

    // The type shown and the first parameter of the rows.
    int CurrentType() const { return type_; }
    int ScrollPosition() const { return scroll_; }
    // Scrolls the rows to a position (kept within the type's parameters).
    void ScrollTo(int position);

private:
    void SelectType(int listIndex);
    void FillRows();
    // Takes a Min or Max field's text into the table and shows the rows again.
    void CommitField(int id);

    std::vector<models::ParamLimit> saved_[kModelTypeCount];
    int type_ = -1;
    int scroll_ = 0;
};

// Runs the editor modally; its result (0 when it could not open).
int OpenModelLimitsEditor(platform::Window* parent);

// Runs the library check into Sanity.doc in the home folder and shows the
// report in a text window: 0 or the code of a report that could not be made.
int CheckModelLibraryParameters();

// The two commands; enabled while no analysis is open and nothing runs.
class ModelLimitsCommandTarget final : public platform::CommandTarget {
public:
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
};
ModelLimitsCommandTarget& ModelLimitsCommands();
