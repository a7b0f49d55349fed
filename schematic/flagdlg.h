// Edit > Go To Flag: the circuit's flags (named place markers) in a list; the
// chosen one is centred in the active pane, on its page. And Edit > Change >
// Color and Font for the selected objects and grid texts.
#pragma once

#include <vector>

#include "platform/menu.h"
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
// The items of the flag pop-up menu: 22000 + the flag's place in list order.
constexpr int kFlagMenuFirst = 22000;
constexpr int kFlagMenuLimit = 500;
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
// Shows the flag's page in the pane and centres the flag there.
void CenterFlag(CCirView* view, GridTextObject* flag, int pane);
// The flag pop-up menu: the texts of the circuit's first 500 flags as items
// 22000, 22001, ...; false when the circuit has no flag.
bool BuildFlagMenu(platform::Menu& menu, const CCirDoc* document);
// Shows the flag pop-up at a screen point and centres the chosen flag in the
// view's active pane; true when a flag was chosen.
bool ShowFlagMenu(CCirView* view, platform::Point screen);
// A flag pop-up item (22000 + n): the n-th flag is centred in the pane;
// false for other ids or when there is no such flag.
bool GoToFlagItem(CCirView* view, int id, int pane);
// Edit > Change > Color: the selected objects (their attribute texts and, unless
// unfilled, their fill with them) and grid texts take a chosen colour, as one
// undo step "Color Change". True when anything changed.
bool ChangeSelectionColor(CCirView* view);
// Edit > Change > Font: the attribute texts of the selected objects and the
// selected grid texts (keeping their frame bits) take a chosen font, as one
// undo step "Font Change". True when anything changed.
bool ChangeSelectionFont(CCirView* view);
