// Edit > Go To Flag: the circuit's flags (named place markers) in a list; the
// chosen one is centred in the active pane, on its page. And Edit > Change >
// Color and Font for the selected objects and grid texts.
#pragma once

#include <vector>

#include "shell/dialogs.h"

class CCirDoc;
class CCirView;
struct GridTextObject;

namespace flagdlg {
constexpr unsigned kDialogId = 17318;
constexpr int kList = 17319;
constexpr int kGoToFlag = 17317;
constexpr int kColor = 17450;
constexpr int kFont = 17452;
}  // namespace flagdlg

// The flags of the circuit in list order (grid texts marked as flags with a text).
std::vector<GridTextObject*> CircuitFlags(const CCirDoc* document);

class CSelectFlagDlg : public CDialog2 {
public:
    CSelectFlagDlg(std::vector<GridTextObject*> flags, platform::Window* parent);
    bool OnInitDialog() override;
    void OnOK() override;
    // After OK: the chosen flag, null when none was selected.
    GridTextObject* Chosen() const { return chosen_; }

private:
    std::vector<GridTextObject*> flags_;
    GridTextObject* chosen_ = nullptr;
};

// Runs Go To Flag in the view; true when a flag was centred.
bool GoToFlag(CCirView* view);
// Edit > Change > Color: the selected objects (their attribute texts and, unless
// unfilled, their fill with them) and grid texts take a chosen colour, as one
// undo step "Color Change". True when anything changed.
bool ChangeSelectionColor(CCirView* view);
// Edit > Change > Font: the attribute texts of the selected objects and the
// selected grid texts (keeping their frame bits) take a chosen font, as one
// undo step "Font Change". True when anything changed.
bool ChangeSelectionFont(CCirView* view);
