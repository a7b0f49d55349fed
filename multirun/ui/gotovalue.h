// Go to X..., Go to Y... and Go to Branch... of the plot's cursor commands:
// a small sheet beside the plot whose Left and Right buttons move the left
// or right cursor of the selected curve to a typed X or Y value, or to the
// same X on another branch. The Cases page (that of Go To Performance)
// chooses the branch; without it the cursor's own branch is searched. The
// search starts after the cursor's point, so repeated presses step through
// the occurrences. The typed values are remembered from one opening to the
// next, and the tag and scale keys of the plot still work while it is open.
#pragma once

#include <string>

#include "multirun/ui/perfdlg.h"
#include "plots/ui/seriesdialogs.h"
#include "shell/dialogs.h"

class CAPView;
class CANDoc;
class CG2DDoc;

enum GoToValueControl : int {
    kGoToValueLabel = 1000,
    kGoToValueEdit = 115,
};
// The longest value text kept.
constexpr size_t kGoToValueLength = 20;

// The Value page: the X or Y value typed.
class CGoToValuePage : public CPropertyPage2 {
public:
    explicit CGoToValuePage(std::string& text);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;

private:
    std::string& text_;
};

class CGoToValueSheet : public CPropertySheet2 {
public:
    // `command` is kCmdGoToX (Shift+Ctrl+X), kCmdGoToY (Shift+Ctrl+Y) or
    // kCmdGoToBranch. `plot` is the view's document: a 2D analysis window's,
    // whose runs the cases page chooses from, or a performance window's,
    // whose branches are the values of one variable (the one its first row
    // takes over all cases): only that variable's list can be changed.
    CGoToValueSheet(CAPView& view, CANDoc& plot, int command);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnButton(int id) override;
    bool OnSheetKey(int key, unsigned modifiers) override;
    // Moves the cursor (0 left, 1 right): false, with a beep or the message
    // shown, when nothing was found or the text is no value.
    bool GoTo(int cursor);
    CGoToValuePage* Value() { return command_ == kCmdGoToBranch ? nullptr : &value_; }
    CPerformanceCasesPage& Cases() { return cases_; }
    // The branch the cases choose; -1 when there are none or no run has them.
    int ChosenBranch() const;
    // The cases row a performance window's branches run over; -1 in other windows.
    int BranchRow() const { return branchRow_; }

private:
    CAPView& view_;
    CANDoc& plot_;
    CG2DDoc* analysis_;
    int command_;
    std::string text_;
    CGoToValuePage value_;
    CPerformanceCasesPage cases_;
    int branchRow_ = -1;
};

// The value texts the sheets remember (X and Y apart), for tests.
std::string& RememberedGoToText(int command);
// Forgets the sheets' position, so the next one opens at the main window's
// right edge as the first one does.
void ForgetGoToSheetPosition();
