/*
 * Builds the two small dialogs that edit the settings of the box copy commands. Each dialog holds
 * a reference to the caller's settings: OnInitDialog loads them into the controls and OnOK writes
 * them back, so a dialog closed any other way leaves them as they were. The settings object must
 * therefore outlive the dialog.
 */
#include "schematic/boxdlgs.h"

#include <algorithm>

namespace {

// One position per kind of dialog, kept outside the objects because each dialog gets only the
// address and is itself short-lived.
platform::Point bd_stepPosition{-1, -1};
platform::Point bd_mirrorPosition{-1, -1};

platform::DialogDesc bd_StepDescription() {
    using platform::ControlDesc;
    using platform::ControlKind;
    platform::DialogDesc desc;
    desc.caption = "Step box";
    desc.cx = 170, desc.cy = 84;
    // Each Spin stands right behind its Edit, since AutoBuddy pairs a spin with the control before
    // it; keep that order when adding controls.
    desc.controls = {
        ControlDesc{ControlKind::Static, -1, "Horizontal", 7, 9, 50, 10, 0},
        ControlDesc{ControlKind::Edit, boxdlg::kHorizontalCount, "", 60, 7, 40, 12, 0},
        ControlDesc{ControlKind::Spin, boxdlg::kHorizontalSpin, "", 100, 7, 10, 12, platform::style::AutoBuddy},
        ControlDesc{ControlKind::Static, -1, "Vertical", 7, 27, 50, 10, 0},
        ControlDesc{ControlKind::Edit, boxdlg::kVerticalCount, "", 60, 25, 40, 12, 0},
        ControlDesc{ControlKind::Spin, boxdlg::kVerticalSpin, "", 100, 25, 10, 12, platform::style::AutoBuddy},
        ControlDesc{ControlKind::CheckBox, boxdlg::kCopyText, "Copy text", 7, 45, 80, 10, 0},
        ControlDesc{ControlKind::DefaultButton, 1, "OK", 118, 7, 45, 14, 0},
        ControlDesc{ControlKind::Button, 2, "Cancel", 118, 25, 45, 14, 0},
    };
    return desc;
}

platform::DialogDesc bd_MirrorDescription() {
    using platform::ControlDesc;
    using platform::ControlKind;
    platform::DialogDesc desc;
    desc.caption = "Mirror";
    desc.cx = 150, desc.cy = 76;
    desc.controls = {
        ControlDesc{ControlKind::GroupBox, -1, "Reflection", 7, 4, 80, 40, 0},
        ControlDesc{ControlKind::RadioButton, boxdlg::kHorizontalRadio, "Horizontal", 13, 16, 70, 10,
                    platform::style::Group},
        ControlDesc{ControlKind::RadioButton, boxdlg::kVerticalRadio, "Vertical", 13, 29, 70, 10, 0},
        ControlDesc{ControlKind::CheckBox, boxdlg::kCopyText, "Copy text", 7, 52, 80, 10, 0},
        ControlDesc{ControlKind::DefaultButton, 1, "OK", 96, 7, 45, 14, 0},
        ControlDesc{ControlKind::Button, 2, "Cancel", 96, 25, 45, 14, 0},
    };
    return desc;
}

}  // namespace

CStepBox::CStepBox(StepBoxSettings& settings, platform::Window* parent)
    : CDialog2(boxdlg::kStepDialogId, &bd_stepPosition, parent), settings_(settings) {
    SetDescription(bd_StepDescription());
}

bool CStepBox::OnInitDialog() {
    CDialog2::OnInitDialog();
    // The ranges are set before the positions, so that a count such as 300 is placed within 0 to
    // 500 and not within a spin's initial range.
    SetRange(boxdlg::kHorizontalSpin, 0, boxdlg::kMaxCount);
    SetRange(boxdlg::kVerticalSpin, 0, boxdlg::kMaxCount);
    // A stored count outside the range is shown at the nearest limit, -3 as 0 and 700 as 500; the
    // setting itself changes only on OK.
    SetPos(boxdlg::kHorizontalSpin, std::clamp(settings_.horizontal, 0, boxdlg::kMaxCount));
    SetPos(boxdlg::kVerticalSpin, std::clamp(settings_.vertical, 0, boxdlg::kMaxCount));
    SetCheck(boxdlg::kCopyText, settings_.copyText ? 1 : 0);
    return true;
}

void CStepBox::OnOK() {
    // The counts are read from the spins, not from the edit texts.
    settings_.horizontal = GetPos(boxdlg::kHorizontalSpin);
    settings_.vertical = GetPos(boxdlg::kVerticalSpin);
    settings_.copyText = GetCheck(boxdlg::kCopyText) != 0;
    EndDialogSavingRect(1);
}

CMirrorBox::CMirrorBox(MirrorBoxSettings& settings, platform::Window* parent)
    : CDialog2(boxdlg::kMirrorDialogId, &bd_mirrorPosition, parent), settings_(settings) {
    SetDescription(bd_MirrorDescription());
}

bool CMirrorBox::OnInitDialog() {
    CDialog2::OnInitDialog();
    // The two radio ids must stay consecutive, as they are passed here and in OnOK as the first
    // and last of a range.
    CheckRadio(boxdlg::kHorizontalRadio, boxdlg::kVerticalRadio,
               settings_.vertical ? boxdlg::kVerticalRadio : boxdlg::kHorizontalRadio);
    SetCheck(boxdlg::kCopyText, settings_.copyText ? 1 : 0);
    return true;
}

void CMirrorBox::OnOK() {
    // Whatever is not the Vertical radio counts as horizontal.
    settings_.vertical = GetCheckedRadio(boxdlg::kHorizontalRadio, boxdlg::kVerticalRadio) == boxdlg::kVerticalRadio;
    settings_.copyText = GetCheck(boxdlg::kCopyText) != 0;
    EndDialogSavingRect(1);
}
