// The Wire dialog, opened by a double click on a wire: the wire's width and
// colour (for it alone or for every wire of its node) and the names of its
// node, where a name can be changed or a new one added at the clicked point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/nodes.h"
#include "shell/dialogs.h"

class CCirDoc;
class CCirView;
struct GridTextObject;
struct SchematicObject;

namespace wiredlg {
constexpr unsigned kDialogId = 3300;
constexpr int kWidth = 3301;
constexpr int kNames = 3302;
constexpr int kName = 3303;
constexpr int kColor = 3304;
constexpr int kEntireNode = 3305;
constexpr int kMaxWidth = 10;
// Item data of the name list besides a grid text: the node number, the new name.
constexpr intptr_t kNumberItem = 0;
constexpr intptr_t kNewItem = -1;
inline constexpr const char* kNewText = " <add new>";
}  // namespace wiredlg

// What the dialog leaves after OK: the names as listed (text and the grid
// text each stands for, null for the node number and the new name), the
// working width and colour, and the three switches.
struct WireDialogResult {
    struct Name {
        std::string text;
        GridTextObject* gridText = nullptr;
        bool isNew = false;
    };
    std::vector<Name> names;
    int width = 1;
    int color = 74;
    bool entireNode = true;
    bool colorChanged = false;
    bool widthChanged = false;
};

class CWireDlg : public CDialog2 {
public:
    CWireDlg(CCirDoc* document, SchematicObject* wire, platform::Window* parent);

    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    void OnOK() override;

    const WireDialogResult& Result() const { return result_; }

private:
    void ShowSelectedName();
    void NameEdited();

    CCirDoc* document_;
    SchematicObject* wire_;
    WireDialogResult result_;
    bool filling_ = false;
};

// Applies what the dialog chose to the wire (or its whole node) and its names,
// with one undo step "Define Wire" when anything changes. True when it did.
bool ApplyWireDialog(CCirDoc* document, SchematicObject* wire, SchPoint click, const WireDialogResult& result);

// Runs the dialog for a wire double clicked at a grid point, then applies it.
void ShowWireDialog(CCirView* view, SchematicObject* wire, SchPoint click);
