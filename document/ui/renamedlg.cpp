// Rename Components: the dialog that asks in which order the parts of a
// schematic are numbered, and the command that runs it.
#include "core/result.h"
#include "document/cirdoc.h"
#include "document/parts.h"
#include "shell/dialogs.h"

namespace {

// Asks for the numbering order in a modal dialog and, on OK, stores the answer and renumbers the
// circuit with it. The order travels as an int, 0 for left to right and 1 for top to bottom, from
// the stored setting through the radio pair and back.
constexpr int kPtRenameDialog = 295;
constexpr int kPtLeftToRight = 1001;
constexpr int kPtTopToBottom = 1002;

// Rename Components: the order in which parts are numbered.
class CRenameComponentDlg : public CDialog2 {
public:
    CRenameComponentDlg(platform::Window* parent, int order)
        : CDialog2(kPtRenameDialog, nullptr, parent), order_(order) {
        platform::DialogDesc d;
        d.caption = "Rename Components";
        d.cx = 170;
        d.cy = 62;
        d.controls.push_back({platform::ControlKind::GroupBox, -1, "Order", 7, 4, 100, 50, 0});
        d.controls.push_back({platform::ControlKind::RadioButton, kPtLeftToRight, "Left to Right", 14, 18, 88, 12,
                              platform::style::Group});
        d.controls.push_back({platform::ControlKind::RadioButton, kPtTopToBottom, "Top to Bottom", 14, 34, 88, 12, 0});
        d.controls.push_back({platform::ControlKind::DefaultButton, platform::dlgid::Ok, "OK", 114, 8, 50, 14, 0});
        d.controls.push_back({platform::ControlKind::Button, platform::dlgid::Cancel, "Cancel", 114, 26, 50, 14, 0});
        SetDescription(d);
    }
    bool OnInitDialog() override {
        CDialog2::OnInitDialog();
        // Any nonzero order selects Top to Bottom. The ids are the ends of a range, so keep them
        // adjacent.
        CheckRadio(kPtLeftToRight, kPtTopToBottom, order_ ? kPtTopToBottom : kPtLeftToRight);
        return true;
    }
    void OnOK() override {
        // Read before the base class handles OK, so Order() is current once DoModal returns.
        order_ = GetCheckedRadio(kPtLeftToRight, kPtTopToBottom) == kPtTopToBottom ? 1 : 0;
        CDialog2::OnOK();
    }
    int Order() const { return order_; }

private:
    int order_;
};

}  // namespace

// Returns 1 after renumbering, 0 for a null document or a cancel.
int RenameComponents(CCirDoc* document) {
    if (!document) return 0;
    CRenameComponentDlg dialog(document->MainView(), RenameComponentsOrder());
    if (dialog.DoModal() != platform::dlgid::Ok) return 0;
    // Assigns through the returned reference, so the next dialog starts with this choice; a cancel
    // leaves it unchanged.
    RenameComponentsOrder() = dialog.Order();
    RenameComponentsInOrder(document, dialog.Order() != 0);
    return 1;
}
