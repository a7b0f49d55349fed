/*
 * Puts windows around a ComponentEditor: the modal editor dialog with its tree, fields and
 * preview, the small dialogs it asks with, and beside it Find Component and a preview popup. Input
 * goes from a control or the preview window to a method of editor_, which does the work; Refresh
 * then reads the selection back into the controls, and RebuildTree is run too where the tree may
 * have changed. Tree items carry indices into nodes_, so tree, nodes_ and items_ are filled and
 * cleared together. A session starts with editor_.Open in OnInitDialog and ends in Close, which
 * drops these pointers before the libraries change.
 */
#include "library/compeditdlg.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/chars.h"
#include <cstdio>
#include "document/cirdoc.h"
#include "core/paths.h"
#include "core/port.h"
#include "library/addpartdlg.h"
#include "library/compfind.h"
#include "library/compimportdlg.h"
#include "library/packages.h"
#include "library/partslistdlg.h"
#include "library/shapelib.h"
#include "library/shaperender.h"
#include "shell/document.h"
#include "shell/drawcontext.h"
#include "platform/ui/commondlg.h"
#include "platform/keys.h"
#include "shell/mainbuttons.h"
#include "shell/ui/mainframe.h"

namespace cedlg = compeditdlg;
namespace fcd = findcompdlg;

namespace {

using platform::ControlDesc;
using platform::ControlKind;

// The dialogs get the address of one of these positions, so the variables must outlive them; at
// namespace scope they also carry a position from one opening to the next.
platform::Point ced_position{-1, -1};
platform::Point fcd_position{-1, -1};
platform::Point ced_groupPosition{-1, -1};
// Holds the id of the checked View radio button, not a number from 0, because it goes straight
// into CheckRadio and comes from GetCheckedRadio. It decides what a press in the preview means:
// with kViewPins it edits pins and the automatic box, with the two text modes it places a label.
int ced_viewMode = cedlg::kViewPins;
// Serves as a radio button id and as the field argument of FindComponents at once, which works
// because the dialog gives its radio buttons the compfind constants as ids.
int fcd_field = compfind::kName;
bool fcd_beginning = false;

// The digital layout bits that name the count fields.
constexpr uint32_t kCedAddress = 0x20, kCedInputs = 0x1, kCedBits = 0x4;
// Two bits stand for outputs and one of them is enough: flags of 0x2 or of 0x8 both give a value
// other than 0 when masked with 0xA.
constexpr uint32_t kCedOutputs = 0x8 | 0x2, kCedWidth = 0x10;

// One row per tool bar button. The table creates the buttons in ced_Description, sets their
// enabled state in Refresh and routes clicks and commands in OnControl and OnCommand, so a new
// command needs a row here, a case in RunCommand and a rule in IsCommandEnabled.
struct ced_Tool {
    int id;
    const char* text;
};
// The tool bar, in its order; 0 separates groups.
const ced_Tool kCedTools[] = {
    {compedit::kNew, "New"},
    {compedit::kOpen, "Open"},
    {compedit::kMerge, "Merge..."},
    {compedit::kImportWizard, "Import..."},
    {compedit::kTranslate, "Translate..."},
    {compedit::kPartsList, "Parts List"},
    {compedit::kAddPartWizard, "Wizard..."},
    {compedit::kAddPart, "&Add Part"},
    {compedit::kAddGroup, "Add &Group"},
    {compedit::kSetCostAndPower, "Cost/Power"},
    {compedit::kCopy, "&Copy"},
    {compedit::kPaste, "&Paste"},
    {compedit::kReplaceWithTemplate, "Replace"},
    {compedit::kDelete, "&Delete"},
    {compedit::kMoveParts, "&Move Parts"},
    {compedit::kUndo, "&Undo"},
    {compedit::kRedo, "&Redo"},
    {compedit::kFindComponent, "&Find..."},
    {compedit::kZoomIn, "Zoom In"},
    {compedit::kZoomOut, "Zoom Out"},
    {compedit::kInfo, "&Info"},
    {compedit::kSort, "&Sort"},
    {compedit::kClearPalettes, "Clear Pal."},
};
// Twelve buttons fill a row of the 530 units wide dialog: the last starts at 7 + 11 * 43 = 480 and
// ends at 522. The 23 tools take two rows, the second ending at 4 + 15 + 13 = 32, above the tree
// at 38. A 25th tool would open a third row from 34 to 47 and cover the top of the tree and the
// name field.
constexpr int kCedToolsPerRow = 12;

// Lays the dialog out in dialog units. The preview is not among these controls: OnInitDialog
// creates it as a child window in kCedPreviewRect, the space between the last check boxes, which
// end at 38 + 138 + 10 = 186, and the text line at 312. Moving a control near that space means
// checking the rectangle too.
platform::DialogDesc ced_Description() {
    const uint32_t group = platform::style::Group;
    platform::DialogDesc d;
    d.caption = "Component Editor";
    d.cx = 530, d.cy = 330;
    int i = 0;
    for (const ced_Tool& tool : kCedTools) {
        const int x = 7 + (i % kCedToolsPerRow) * 43, y = 4 + (i / kCedToolsPerRow) * 15;
        d.controls.push_back(ControlDesc{ControlKind::Button, tool.id, tool.text, x, y, 42, 13, 0});
        ++i;
    }
    const int top = 38;
    d.controls.push_back(ControlDesc{ControlKind::Tree, cedlg::kTree, "", 7, top, 170, 270, 0});
    const int x = 184, lx = 184, fx = 250;
    d.controls.push_back(ControlDesc{ControlKind::Static, cedlg::kLabel, "&Name", lx, top + 2, 60, 10, 0});
    d.controls.push_back(ControlDesc{ControlKind::Edit, cedlg::kName, "", fx, top, 140, 12, 0});
    d.controls.push_back(ControlDesc{ControlKind::Static, -1, "Shape", lx, top + 18, 60, 10, 0});
    d.controls.push_back(ControlDesc{ControlKind::ComboBox, cedlg::kShape, "", fx, top + 16, 140, 150, 0});
    d.controls.push_back(ControlDesc{ControlKind::Static, -1, "Definition", lx, top + 34, 60, 10, 0});
    d.controls.push_back(ControlDesc{ControlKind::ComboBox, cedlg::kDefinition, "", fx, top + 32, 140, 150, 0});
    d.controls.push_back(ControlDesc{ControlKind::Static, cedlg::kCount1Label, "Inputs", lx, top + 50, 40, 10, 0});
    d.controls.push_back(ControlDesc{ControlKind::Edit, cedlg::kCount1, "", lx + 42, top + 48, 30, 12, 0});
    d.controls.push_back(ControlDesc{ControlKind::Static, cedlg::kCount2Label, "Outputs", lx + 80, top + 50, 40, 10, 0});
    d.controls.push_back(ControlDesc{ControlKind::Edit, cedlg::kCount2, "", lx + 122, top + 48, 30, 12, 0});
    d.controls.push_back(ControlDesc{ControlKind::Static, cedlg::kCostLabel, "Cost", lx, top + 66, 40, 10, 0});
    d.controls.push_back(ControlDesc{ControlKind::Edit, cedlg::kCost, "", lx + 42, top + 64, 50, 12, 0});
    d.controls.push_back(ControlDesc{ControlKind::Static, cedlg::kPowerLabel, "Power", lx + 100, top + 66, 30, 10, 0});
    d.controls.push_back(ControlDesc{ControlKind::Edit, cedlg::kPower, "", lx + 132, top + 64, 50, 12, 0});
    d.controls.push_back(ControlDesc{ControlKind::Static, cedlg::kPaletteLabel, "Palette", lx, top + 82, 40, 10, 0});
    d.controls.push_back(ControlDesc{ControlKind::ComboBox, cedlg::kPalette, "", lx + 42, top + 80, 90, 150, 0});
    d.controls.push_back(ControlDesc{ControlKind::Static, cedlg::kMemoLabel, "Memo", lx, top + 98, 40, 10, 0});
    d.controls.push_back(ControlDesc{ControlKind::Edit, cedlg::kMemo, "", lx + 42, top + 96, 240, 12, 0});
    d.controls.push_back(ControlDesc{ControlKind::CheckBox, cedlg::kCopyName, "Assign Component Name", x, top + 114, 140, 10, 0});
    d.controls.push_back(ControlDesc{ControlKind::CheckBox, cedlg::kShowPartName, "Display Part Name", x + 145, top + 114, 140, 10, 0});
    d.controls.push_back(ControlDesc{ControlKind::CheckBox, cedlg::kShowPrimary, "Display Attribute", x, top + 126, 140, 10, 0});
    d.controls.push_back(ControlDesc{ControlKind::CheckBox, cedlg::kShowModel, "Display Model", x + 145, top + 126, 140, 10, 0});
    d.controls.push_back(ControlDesc{ControlKind::CheckBox, cedlg::kShowPinText, "Display Pin Names", x, top + 138, 140, 10, 0});
    d.controls.push_back(ControlDesc{ControlKind::CheckBox, cedlg::kShowPinNumbers, "Display Pin Numbers", x + 145, top + 138, 140, 10, 0});
    d.controls.push_back(ControlDesc{ControlKind::GroupBox, cedlg::kViewGroup, "View", x + 226, top + 150, 64, 58, 0});
    // The Group style opens the radio set, and the two buttons after it belong to it. Their ids
    // are used as a range from kViewPins to kViewText2, so they must stay in this order without
    // another radio button's id in between.
    d.controls.push_back(ControlDesc{ControlKind::RadioButton, cedlg::kViewPins, "Pins", x + 231, top + 162, 55, 10, group});
    d.controls.push_back(ControlDesc{ControlKind::RadioButton, cedlg::kViewText1, "Text 1", x + 231, top + 175, 55, 10, 0});
    d.controls.push_back(ControlDesc{ControlKind::RadioButton, cedlg::kViewText2, "Text 2", x + 231, top + 188, 55, 10, 0});
    d.controls.push_back(ControlDesc{ControlKind::Static, cedlg::kTextLine, "", x, top + 274, 220, 10, 0});
    d.controls.push_back(ControlDesc{ControlKind::Static, cedlg::kTotal, "", 7, top + 274, 170, 10, 0});
    d.controls.push_back(ControlDesc{ControlKind::Button, cedlg::kClose, "Close", 471, top + 270, 52, 14, 0});
    return d;
}

// The right-hand controls shown while a part is selected.
const int kCedPartControls[] = {cedlg::kShape, cedlg::kDefinition, cedlg::kCostLabel, cedlg::kCost,
                                cedlg::kPowerLabel, cedlg::kPower, cedlg::kPaletteLabel, cedlg::kPalette,
                                cedlg::kMemoLabel, cedlg::kMemo, cedlg::kCopyName, cedlg::kShowPartName,
                                cedlg::kShowPrimary, cedlg::kShowModel, cedlg::kShowPinText, cedlg::kShowPinNumbers,
                                cedlg::kViewGroup, cedlg::kViewPins, cedlg::kViewText1,
                                cedlg::kViewText2};

// Shows six significant digits without trailing zeros: 0.25 becomes "0.25" and 1234567 becomes
// "1.23457e+06". Refresh uses it for cost and power.
std::string ced_Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The small "Add Group" dialog: the name typed.
class ced_AddGroupDlg : public CDialog2 {
public:
    // Used by the editor's Add Group and by the Add Group button of Move Parts. It creates no
    // group itself: the caller checks for the result 1 and then makes the group from name.
    explicit ced_AddGroupDlg(platform::Window* parent)
        : CDialog2(cedlg::kAddGroupDialogId, &ced_groupPosition, parent) {
        platform::DialogDesc d;
        d.caption = "Add Group";
        d.cx = 200, d.cy = 60;
        d.controls = {
            ControlDesc{ControlKind::Static, -1, "Enter a Group Name", 7, 7, 180, 10, 0},
            ControlDesc{ControlKind::Edit, cedlg::kGroupName, "", 7, 19, 186, 12, 0},
            ControlDesc{ControlKind::DefaultButton, 1, "OK", 85, 40, 50, 14, 0},
            ControlDesc{ControlKind::Button, 2, "Cancel", 143, 40, 50, 14, 0},
        };
        SetDescription(d);
    }
    // The text is copied into name before the dialog ends, because the caller reads it after
    // DoModal has returned. After Cancel name is still empty.
    void OnOK() override {
        name = GetText(cedlg::kGroupName);
        EndDialogSavingRect(1);
    }
    std::string name;
};

// "Sort": how the Sort command orders, kept for the next time.
ComponentSortOptions ced_sortOptions;
platform::Point ced_sortPosition{-1, -1};
platform::Point ced_movePosition{-1, -1};

// Edits ced_sortOptions directly: OnInitDialog shows it, OnOK writes it back and RunCommand hands
// the same object to editor_.Sort. Cancel writes nothing, so the choices of the last OK stay in
// force.
class ced_SortDlg : public CDialog2 {
public:
    explicit ced_SortDlg(platform::Window* parent) : CDialog2(cedlg::kSortDialogId, &ced_sortPosition, parent) {
        const uint32_t group = platform::style::Group;
        platform::DialogDesc d;
        d.caption = "Sort";
        d.cx = 200, d.cy = 120;
        d.controls = {
            ControlDesc{ControlKind::GroupBox, -1, "Sort By:", 7, 4, 120, 34, 0},
            ControlDesc{ControlKind::RadioButton, cedlg::kSortPlain, "Alphanumeric", 13, 14, 100, 10, group},
            ControlDesc{ControlKind::RadioButton, cedlg::kSortNatural, "Alphanumeric Plus", 13, 25, 100, 10, 0},
            ControlDesc{ControlKind::GroupBox, -1, "Sort What:", 7, 40, 120, 34, 0},
            ControlDesc{ControlKind::RadioButton, cedlg::kSortLocal, "Local Group Only", 13, 50, 100, 10, group},
            ControlDesc{ControlKind::RadioButton, cedlg::kSortChildren, "Group And Children", 13, 61, 100, 10, 0},
            ControlDesc{ControlKind::GroupBox, -1, "Which:", 7, 76, 120, 34, 0},
            ControlDesc{ControlKind::CheckBox, cedlg::kSortParts, "Part Names", 13, 86, 100, 10, 0},
            ControlDesc{ControlKind::CheckBox, cedlg::kSortGroups, "Group Names", 13, 97, 100, 10, 0},
            ControlDesc{ControlKind::DefaultButton, 1, "OK", 140, 7, 52, 14, 0},
            ControlDesc{ControlKind::Button, 2, "Cancel", 140, 25, 52, 14, 0},
        };
        SetDescription(d);
    }
    bool OnInitDialog() override {
        CDialog2::OnInitDialog();
        const ComponentSortOptions& o = ced_sortOptions;
        CheckRadio(cedlg::kSortPlain, cedlg::kSortNatural, o.natural ? cedlg::kSortNatural : cedlg::kSortPlain);
        CheckRadio(cedlg::kSortLocal, cedlg::kSortChildren, o.withChildren ? cedlg::kSortChildren : cedlg::kSortLocal);
        SetCheck(cedlg::kSortParts, o.partNames ? 1 : 0);
        SetCheck(cedlg::kSortGroups, o.groupNames ? 1 : 0);
        return true;
    }
    void OnOK() override {
        ComponentSortOptions& o = ced_sortOptions;
        o.natural = GetCheckedRadio(cedlg::kSortPlain, cedlg::kSortNatural) == cedlg::kSortNatural;
        o.withChildren = GetCheckedRadio(cedlg::kSortLocal, cedlg::kSortChildren) == cedlg::kSortChildren;
        o.partNames = GetCheck(cedlg::kSortParts) != 0;
        o.groupNames = GetCheck(cedlg::kSortGroups) != 0;
        EndDialogSavingRect(1);
    }
};

}  // namespace

// ---- the preview area and the pin dialog ---------------------------------------------------------

// The preview's place in the dialog (dialog units).
constexpr platform::Rect kCedPreviewRect{184, 190, 404, 308};

// The preview's child window. It keeps only which buttons are down and passes painting and mouse
// input on to the dialog, which holds the drag state and does the conversion to drawing units.
class ced_PreviewWnd final : public platform::Window {
public:
    explicit ced_PreviewWnd(CComponentEditorDlg& owner) : owner_(owner) {}
    // The window is destroyed while this object is still whole, before the base class destructor
    // runs, so a message sent during destruction still finds these overrides and owner_.
    ~ced_PreviewWnd() override { Destroy(); }

protected:
    void OnPaint(platform::DrawSurface& surface, const platform::Rect&) override { owner_.PaintPreview(surface); }
    // Captures the mouse so that a drag leaving the preview still delivers its moves and the
    // button's release here. The flags are set before the owner is told of the press.
    void OnMouseDown(platform::MouseButton button, platform::Point p, unsigned) override {
        SetCapture();
        // Reads as a choice between two assignments: the left button sets left_, any other button
        // sets right_. OnMouseUp mirrors it, so that the flag set by a press is the one its
        // release clears.
        button == platform::MouseButton::Left ? left_ = true : right_ = true;
        owner_.PreviewButtonDown(button, p);
    }
    // Only the left button has work to finish, as panning with the right one stores the view
    // offset at each move. The capture is kept until both flags are clear, so releasing one of two
    // held buttons does not cut off the other's drag.
    void OnMouseUp(platform::MouseButton button, platform::Point, unsigned) override {
        button == platform::MouseButton::Left ? left_ = false : right_ = false;
        if (button == platform::MouseButton::Left) owner_.PreviewButtonUp();
        if (!left_ && !right_) ReleaseCapture();
    }
    void OnMouseMove(platform::Point p, unsigned) override {
        if (left_ || right_) owner_.PreviewMouseMove(p, left_, right_);
    }
    void OnDoubleClick(platform::MouseButton button, platform::Point p, unsigned) override {
        if (button == platform::MouseButton::Left) owner_.PreviewDoubleClick(p);
    }

private:
    CComponentEditorDlg& owner_;
    bool left_ = false, right_ = false;
};

// The tree's pointer: hints while it hovers, drags of parts, groups and
// library files onto other items.
class ced_TreeHook final : public platform::ControlHook {
public:
    explicit ced_TreeHook(CComponentEditorDlg& owner) : owner_(owner) {}
    void OnHookTreeHover(platform::TreeItem item) override { owner_.TreeHover(item); }
    bool HookTreeDrags() const override { return true; }
    void OnHookTreeDragOver(platform::TreeItem dragged, platform::TreeItem target, bool copy, bool into) override {
        owner_.TreeDragOver(dragged, target, copy, into);
    }
    void OnHookTreeDrop(platform::TreeItem dragged, platform::TreeItem target, bool copy, bool into) override {
        owner_.TreeDrop(dragged, target, copy, into);
    }

private:
    CComponentEditorDlg& owner_;
};

namespace {

platform::Point ced_pinPosition{-1, -1};

// "Pin Name": the name, its kind and, for macros and subcircuits, the node
// a hidden pin connects to.
class ced_PinDlg : public CDialog2 {
public:
    // One class serves three dialog ids, chosen by the part's type. Controls a type has no use for
    // are created with the Hidden style rather than left out, so OnInitDialog and OnOK can address
    // the same ids in each form. For example, a constraint gets just the name, and Delete shows
    // only when an existing pin is edited.
    ced_PinDlg(platform::Window* parent, int type, bool editing)
        : CDialog2(type == kTypeConstraint ? 3110u : type == kTypeLogicExp ? 3111u : 3109u, &ced_pinPosition, parent),
          type_(type) {
        const bool macro = type == kTypeMacro || type == kTypeSubckt;
        const bool kinds = macro || type == kTypeLogicExp;
        const uint32_t hidden = platform::style::Hidden;
        platform::DialogDesc d;
        d.caption = "Pin Name";
        d.cx = 200, d.cy = 92;
        d.controls = {
            ControlDesc{ControlKind::Static, -1, "Name", 7, 9, 40, 10, 0},
            ControlDesc{ControlKind::Edit, cedlg::kPinName, "", 50, 7, 90, 12, 0},
            ControlDesc{ControlKind::RadioButton, cedlg::kPinKindA, macro ? "Analog" : "Input", 50, 24, 60, 10,
                        platform::style::Group | (kinds ? 0u : hidden)},
            ControlDesc{ControlKind::RadioButton, cedlg::kPinKindB, macro ? "Digital" : "Output", 110, 24, 60, 10,
                        kinds ? 0u : hidden},
            ControlDesc{ControlKind::CheckBox, cedlg::kPinHidden, "Hidden pin", 50, 40, 80, 10, macro ? 0u : hidden},
            ControlDesc{ControlKind::Static, -1, macro ? "Connect pin to node" : "", 50, 54, 80, 10, 0},
            ControlDesc{ControlKind::Edit, cedlg::kPinNode, "", 130, 52, 60, 12, macro ? 0u : hidden},
            ControlDesc{ControlKind::DefaultButton, 1, "OK", 146, 7, 46, 14, 0},
            ControlDesc{ControlKind::Button, 2, "Cancel", 146, 24, 46, 14, 0},
            ControlDesc{ControlKind::Button, cedlg::kPinDelete, "Delete", 7, 72, 46, 14, editing ? 0u : hidden},
        };
        SetDescription(d);
    }
    // The caller fills name, kind and node before DoModal, and the same members carry the answer
    // back. A pin counts as hidden when it has a node, so the check box follows from the node text
    // and needs no flag of its own.
    bool OnInitDialog() override {
        CDialog2::OnInitDialog();
        SetText(cedlg::kPinName, name);
        const bool second = type_ == kTypeLogicExp ? kind == 'o' : kind == 'd';
        CheckRadio(cedlg::kPinKindA, cedlg::kPinKindB, second ? cedlg::kPinKindB : cedlg::kPinKindA);
        SetCheck(cedlg::kPinHidden, node.empty() ? 0 : 1);
        SetText(cedlg::kPinNode, node);
        return true;
    }
    // Turns the radio choice back into a kind letter: 'i' or 'o' for a logic expression, 'a' or
    // 'd' for macros and subcircuits. A constraint's pins get 'i' whatever the hidden radio
    // buttons hold.
    void OnOK() override {
        name = GetText(cedlg::kPinName);
        const bool second = GetCheckedRadio(cedlg::kPinKindA, cedlg::kPinKindB) == cedlg::kPinKindB;
        if (type_ == kTypeLogicExp)
            kind = second ? 'o' : 'i';
        else if (type_ == kTypeConstraint)
            kind = 'i';
        else
            kind = second ? 'd' : 'a';
        // The node is built afresh, so clearing the check box turns a hidden pin into an ordinary
        // one, and so does a node of blanks only. Leading and trailing blanks are dropped: "  A
        // B " is stored as "A B".
        node.clear();
        if (GetCheck(cedlg::kPinHidden)) {
            // Runs of blanks count as one.
            for (char c : GetText(cedlg::kPinNode))
                if (c != ' ' || (!node.empty() && node.back() != ' ')) node += c;
            while (!node.empty() && node.back() == ' ') node.pop_back();
        }
        EndDialogSavingRect(1);
    }
    // Delete ends the dialog with the same result 1 as OK, so callers must look at remove before
    // they use the other members. OnOK does not run here, and name, kind and node keep the values
    // the dialog was opened with.
    void OnControl(int id, platform::Notify what) override {
        if (id == cedlg::kPinDelete && what == platform::Notify::Clicked) {
            remove = true;
            EndDialogSavingRect(1);
        }
    }
    std::string name, node;
    char kind = 'a';
    bool remove = false;

private:
    int type_;
};

// The pins of a pin delay: an enable or reference pin (3112), an input and
// output pair (3113), or new pins (3114: a path pair, or one enable or
// reference pin).
class ced_PindlyDlg : public CDialog2 {
public:
    // The enumerators are the dialog ids themselves: the constructor passes the form on to
    // CDialog2 as the id.
    enum Form : unsigned { kSingle = 3112, kPair = 3113, kNew = 3114 };
    ced_PindlyDlg(platform::Window* parent, Form form) : CDialog2(form, &ced_pinPosition, parent), form_(form) {
        platform::DialogDesc d;
        d.caption = "Pin Name";
        d.cx = 220, d.cy = 92;
        // A new pin counts as a pair here because its kind is not known yet: the user may choose
        // Path, which needs the second name. The output name uses the kPinNode field.
        const bool pair = form != kSingle;
        d.controls = {
            ControlDesc{ControlKind::Static, -1, pair ? "Input" : "Name", 7, 9, 40, 10, 0},
            ControlDesc{ControlKind::Edit, cedlg::kPinName, "", 50, 7, 100, 12, 0},
            ControlDesc{ControlKind::DefaultButton, 1, "OK", 166, 7, 46, 14, 0},
            ControlDesc{ControlKind::Button, 2, "Cancel", 166, 24, 46, 14, 0},
        };
        if (pair) {
            d.controls.push_back(ControlDesc{ControlKind::Static, -1, "Output", 7, 25, 40, 10, 0});
            d.controls.push_back(ControlDesc{ControlKind::Edit, cedlg::kPinNode, "", 50, 23, 100, 12, 0});
        }
        const uint32_t group = platform::style::Group;
        if (form == kSingle) {
            d.controls.push_back(ControlDesc{ControlKind::RadioButton, cedlg::kPinKindA, "Enable", 50, 24, 60, 10, group});
            d.controls.push_back(ControlDesc{ControlKind::RadioButton, cedlg::kPinKindB, "Reference", 110, 24, 60, 10, 0});
        } else if (form == kNew) {
            d.controls.push_back(ControlDesc{ControlKind::RadioButton, cedlg::kPinPath, "Path", 50, 42, 40, 10, group});
            d.controls.push_back(ControlDesc{ControlKind::RadioButton, cedlg::kPinEnable, "Enable", 92, 42, 45, 10, 0});
            d.controls.push_back(ControlDesc{ControlKind::RadioButton, cedlg::kPinReference, "Reference", 139, 42, 55, 10, 0});
        }
        if (form != kNew)
            d.controls.push_back(ControlDesc{ControlKind::Button, cedlg::kPinDelete, "Delete", 7, 72, 46, 14, 0});
        SetDescription(d);
    }
    // A new pin opens with Enable or Reference checked, never Path, since every kind but 'e'
    // selects Reference. The pair form has no radio buttons and so sets none.
    bool OnInitDialog() override {
        CDialog2::OnInitDialog();
        SetText(cedlg::kPinName, input);
        SetText(cedlg::kPinNode, output);
        if (form_ == kSingle)
            CheckRadio(cedlg::kPinKindA, cedlg::kPinKindB, kind == 'e' ? cedlg::kPinKindA : cedlg::kPinKindB);
        else if (form_ == kNew)
            CheckRadio(cedlg::kPinPath, cedlg::kPinReference, kind == 'e' ? cedlg::kPinEnable : cedlg::kPinReference);
        return true;
    }
    void OnOK() override {
        input = GetText(cedlg::kPinName);
        output = GetText(cedlg::kPinNode);
        if (form_ == kSingle) {
            kind = GetCheckedRadio(cedlg::kPinKindA, cedlg::kPinKindB) == cedlg::kPinKindA ? 'e' : 'r';
        } else if (form_ == kNew) {
            // Whatever is neither Enable nor Reference becomes 'p', the path pair, which is also
            // the result when no button is checked.
            const int chosen = GetCheckedRadio(cedlg::kPinPath, cedlg::kPinReference);
            kind = chosen == cedlg::kPinEnable ? 'e' : chosen == cedlg::kPinReference ? 'r' : 'p';
        }
        EndDialogSavingRect(1);
    }
    // As in ced_PinDlg, Delete ends with result 1 and sets remove, so the caller has to test
    // remove before it takes the names.
    void OnControl(int id, platform::Notify what) override {
        if (id == cedlg::kPinDelete && what == platform::Notify::Clicked) {
            remove = true;
            EndDialogSavingRect(1);
        }
    }
    std::string input, output;
    char kind = 'r';  // 'e', 'r', or 'p' for a path pair
    bool remove = false;

private:
    Form form_;
};

}  // namespace

// ---- Move Parts --------------------------------------------------------------------------------

CMovePartsDlg::CMovePartsDlg(ComponentEditor& editor, platform::Window* parent)
    : CDialog2(cedlg::kMovePartsDialogId, &ced_movePosition, parent), editor_(editor) {
    // Move starts disabled, and UpdateMove enables it once there is something to move and a group
    // to move it to. The part list allows several rows to be chosen, while the tree names a single
    // target.
    platform::DialogDesc d;
    d.caption = "Move Parts";
    d.cx = 330, d.cy = 200;
    d.controls = {
        ControlDesc{ControlKind::Static, -1, "From:", 7, 4, 60, 10, 0},
        ControlDesc{ControlKind::ListBox, cedlg::kMoveList, "", 7, 15, 150, 160, platform::style::MultiSelect},
        ControlDesc{ControlKind::Static, -1, "To:", 165, 4, 60, 10, 0},
        ControlDesc{ControlKind::Tree, cedlg::kMoveTree, "", 165, 15, 158, 160, 0},
        ControlDesc{ControlKind::DefaultButton, cedlg::kMove, "&Move", 7, 180, 52, 14, platform::style::Disabled},
        ControlDesc{ControlKind::Button, cedlg::kMoveAddGroup, "Add &Group", 65, 180, 52, 14, 0},
        ControlDesc{ControlKind::Button, cedlg::kMoveClose, "Close", 271, 180, 52, 14, 0},
    };
    SetDescription(d);
}

// The source group is taken once from the editor's selection and stays the same while the dialog
// is open; the user picks parts and a target. The group of the last move is then looked up by its
// id through the loaded libraries, the first match ending the search. With no earlier move the id
// is -1 and the tree opens without a selection.
bool CMovePartsDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    from_ = editor_.SelectionGroup();
    FillList();
    ComponentGroup* last = nullptr;
    for (int i = 0; i < ComponentLibraryCount() && !last; ++i)
        if (editor_.LastMoveTarget() >= 0) last = ComponentLibraryAt(i)->root.FindGroupById(editor_.LastMoveTarget());
    FillTree(last);
    UpdateMove();
    return true;
}

// Lists the parts filed directly in the source group, not those of its subgroups. parts_ grows in
// step with the rows, because OnControl uses a row number as an index into it.
void CMovePartsDlg::FillList() {
    Reset(cedlg::kMoveList);
    parts_.clear();
    ComponentLibrary* library = LibraryOfGroup(from_);
    if (!library) return;
    // Parts filed directly under a library's root carry the group id -1, not the id of the root,
    // so the root has to be translated before comparing.
    const int groupId = from_->parent ? from_->id : -1;
    for (ComponentDef* d = library->First(); d; d = d->Next()) {
        if (d->groupId != groupId) continue;
        std::string row = d->Name();
        if (*d->Memo()) row += std::string("  ") + d->Memo();
        const int index = Add(cedlg::kMoveList, row);
        parts_.push_back(d);
        // If the editor has a group selected, every row starts chosen, so the whole group can be
        // moved at once; if it has a part selected, only that part's row is.
        if (!editor_.SelectedPart() || editor_.SelectedPart() == d) SetItemSelected(cedlg::kMoveList, index, true);
    }
}

// Walks every library with a named root and gives each tree item its group's index in groups_,
// which TargetGroup uses to get back from the item to the group. `select` may be null; then no
// item is selected.
void CMovePartsDlg::FillTree(ComponentGroup* select) {
    Reset(cedlg::kMoveTree);
    groups_.clear();
    // An explicit stack replaces recursion, each entry pairing a group with the tree item of its
    // parent. The item 0 stands for the top level.
    std::vector<std::pair<ComponentGroup*, platform::TreeItem>> stack;
    for (int i = 0; i < ComponentLibraryCount(); ++i) {
        ComponentLibrary* library = ComponentLibraryAt(i);
        if (library->root.name.empty()) continue;
        stack.emplace_back(&library->root, 0);
        while (!stack.empty()) {
            auto [group, parent] = stack.back();
            stack.pop_back();
            groups_.push_back(group);
            const platform::TreeItem item =
                TreeInsert(cedlg::kMoveTree, parent, group->name, static_cast<intptr_t>(groups_.size() - 1));
            // The ancestors are expanded from the parent upwards so that the selected item is in
            // view. For a root the parent is 0 and the loop does not run.
            if (group == select) {
                for (platform::TreeItem up = parent; up; up = TreeParent(cedlg::kMoveTree, up))
                    TreeExpand(cedlg::kMoveTree, up);
                TreeSelect(cedlg::kMoveTree, item);
            }
            // Children are pushed last to first because the stack returns them in reverse: of A, B
            // and C, A is popped first, and its whole branch is inserted before B.
            for (auto child = group->children.rbegin(); child != group->children.rend(); ++child)
                stack.emplace_back(child->get(), item);
        }
    }
}

// Null when nothing is selected or the item's index lies outside groups_, so callers have to check
// the result.
ComponentGroup* CMovePartsDlg::TargetGroup() const {
    const platform::TreeItem item = TreeSelection(cedlg::kMoveTree);
    if (!item) return nullptr;
    const intptr_t index = TreeData(cedlg::kMoveTree, item);
    return index >= 0 && index < static_cast<intptr_t>(groups_.size()) ? groups_[static_cast<size_t>(index)] : nullptr;
}

// A library's root cannot receive parts in this dialog: a target needs a parent, which means it
// must be a group below the root. OnControl tests the same condition again before moving.
void CMovePartsDlg::UpdateMove() {
    const ComponentGroup* target = TargetGroup();
    EnableControl(cedlg::kMove, !GetSelectedItems(cedlg::kMoveList).empty() && target && target->parent);
}

void CMovePartsDlg::OnControl(int id, platform::Notify what) {
    switch (id) {
    case cedlg::kMoveList:
    case cedlg::kMoveTree:
        if (what == platform::Notify::SelChanged) UpdateMove();
        return;
    case cedlg::kMove:
        if (what == platform::Notify::Clicked) {
            ComponentGroup* target = TargetGroup();
            if (!target || !target->parent) return;
            std::vector<ComponentDef*> chosen;
            for (int row : GetSelectedItems(cedlg::kMoveList)) chosen.push_back(parts_[static_cast<size_t>(row)]);
            if (chosen.empty()) return;
            // The chosen pointers are not used again after this call: parts that go to another
            // library are copied there and deleted from their own. FillList therefore rebuilds
            // parts_ right away. The tree can stay, since moving parts leaves the groups as they
            // are.
            editor_.MoveParts(chosen, target);
            editor_.SetLastMoveTarget(target->id);
            moved_ = true;
            FillList();
            UpdateMove();
        }
        return;
    case cedlg::kMoveAddGroup:
        if (what == platform::Notify::Clicked) {
            // Unlike a move, adding a group accepts a library's root as the parent, so a first
            // group can be made in an empty library.
            ComponentGroup* parent = TargetGroup();
            if (!parent) return;
            ced_AddGroupDlg ask(this);
            if (ask.DoModal() != 1 || ask.name.empty()) return;
            ComponentGroup* added = parent->AddChildGroup(true, -1);
            if (!added) return;
            added->name = ask.name;
            editor_.MarkModified();
            // The new group may belong to another library than the one selected in the editor, so
            // that library's own flag is set besides the session's.
            if (ComponentLibrary* library = LibraryOfGroup(parent)) library->modified = true;
            FillTree(added);
            UpdateMove();
        }
        return;
    case cedlg::kMoveClose:
        if (what == platform::Notify::Clicked) EndDialogSavingRect(moved_ ? 1 : 2);
        return;
    default: return;
    }
}

// ---- Info ----------------------------------------------------------------------------------------

namespace {
platform::Point ced_infoPosition{-1, -1};
platform::Point ced_translatePosition{-1, -1};
// Keeps the format chosen last, starting with TW7. CCompSaveDlg::Version returns this variable, so
// it gives the user's choice only after OnOK has stored it.
int32_t ced_translateVersion = kCmpVersionTw7;
}  // namespace

CCompInfoDlg::CCompInfoDlg(platform::Window* parent) : CDialog2(cedlg::kInfoDialogId, &ced_infoPosition, parent) {
    platform::DialogDesc d;
    d.caption = "Info";
    d.cx = 300, d.cy = 200;
    d.controls = {
        ControlDesc{ControlKind::Edit, cedlg::kInfoText, "", 7, 7, 286, 166,
                    platform::style::MultiLine | platform::style::ReadOnly},
        ControlDesc{ControlKind::Button, cedlg::kInfoClose, "Close", 241, 179, 52, 14, 0},
    };
    SetDescription(d);
}

// Marks the dialog open before calling Show, which would otherwise return without filling any
// control. What appears first is the info_ stored so far; ShowInfo sends the current selection
// right afterwards.
bool CCompInfoDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    open_ = true;
    Show(info_);
    return false;
}

// Stores the description in any case but touches the controls only while the dialog is open, so it
// can be called at any time. Refresh calls it after each change of the selection, which keeps the
// open window up to date.
void CCompInfoDlg::Show(const ComponentInfo& info) {
    info_ = info;
    if (!open_) return;
    SetTitle(info.caption);
    // The edit shows line breaks as they are written in the files.
    std::string text;
    text.reserve(info.text.size());
    // The selection counts characters of the original text, and each carriage return dropped
    // before it shifts it by one. In "A\r\nBC" with 3 to 5 selected, the return at 1 lies before
    // both ends, so "BC" becomes 2 to 4 in "A\nBC".
    int selStart = info.selStart, selEnd = info.selEnd;
    for (size_t i = 0; i < info.text.size(); ++i) {
        if (info.text[i] == '\r') {
            if (static_cast<int>(i) < info.selStart) --selStart;
            if (static_cast<int>(i) < info.selEnd) --selEnd;
            continue;
        }
        text += info.text[i];
    }
    SetText(cedlg::kInfoText, text);
    // A negative start means there is nothing to select. The test uses the original start, which
    // the loop above does not change.
    if (info.selStart >= 0 && selEnd >= selStart) {
        SelectText(cedlg::kInfoText, selStart, selEnd);
        ScrollCaretIntoView(cedlg::kInfoText);
    }
}

void CCompInfoDlg::OnControl(int id, platform::Notify what) {
    if (id == cedlg::kInfoClose && what == platform::Notify::Clicked) OnCancel();
}

// Destroys the window but not the object: info_ in the editor dialog keeps it, and ShowInfo
// creates the window again the next time. Clearing open_ makes Show leave the controls alone until
// then.
void CCompInfoDlg::OnCancel() {
    open_ = false;
    SaveWindowRect();
    DestroyDialog();
}

// ---- Translate Component ---------------------------------------------------------------------------

CCompSaveDlg::CCompSaveDlg(const std::string& path, platform::Window* parent)
    : CDialog2(cedlg::kTranslateDialogId, &ced_translatePosition, parent), path_(path) {
    platform::DialogDesc d;
    d.caption = "Translate Component";
    d.cx = 230, d.cy = 82;
    d.controls = {
        ControlDesc{ControlKind::Static, -1, "Translate TW8 Component File to:", 7, 7, 130, 10, 0},
        ControlDesc{ControlKind::RadioButton, cedlg::kTranslateTw6, "TW6", 140, 6, 36, 10, platform::style::Group},
        ControlDesc{ControlKind::RadioButton, cedlg::kTranslateTw7, "TW7", 180, 6, 36, 10, 0},
        ControlDesc{ControlKind::Edit, cedlg::kTranslateName, "", 7, 22, 160, 12, 0},
        ControlDesc{ControlKind::Button, cedlg::kTranslateBrowse, "Browse...", 171, 21, 52, 14, 0},
        ControlDesc{ControlKind::DefaultButton, 1, "OK", 113, 60, 52, 14, 0},
        ControlDesc{ControlKind::Button, 2, "Cancel", 171, 60, 52, 14, 0},
    };
    SetDescription(d);
}

// Offers the library's own path as a starting point, which TranslateComponentLibrary refuses as
// long as that library is loaded, so the user has to give another name. The focus is put in the
// name field here, hence the result false.
bool CCompSaveDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    CheckRadio(cedlg::kTranslateTw6, cedlg::kTranslateTw7,
               ced_translateVersion == kCmpVersionTw6 ? cedlg::kTranslateTw6 : cedlg::kTranslateTw7);
    SetText(cedlg::kTranslateName, path_);
    FocusControl(cedlg::kTranslateName);
    return false;
}

int32_t CCompSaveDlg::Version() const { return ced_translateVersion; }

// Browse only fills in the name field. Nothing is written before OK, and cancelling the file
// dialog leaves the typed name as it was.
void CCompSaveDlg::OnControl(int id, platform::Notify what) {
    if (id != cedlg::kTranslateBrowse || what != platform::Notify::Clicked) return;
    platform::FileDialog dialog(platform::FileDialog::Mode::Save);
    dialog.SetTitle("Save Component");
    dialog.SetFilter("Component (*.CMP)|*.cmp|");
    dialog.SetInitialPath(GetText(cedlg::kTranslateName));
    if (dialog.DoModal(this) == 1 && !dialog.Path().empty()) SetText(cedlg::kTranslateName, dialog.Path());
}

void CCompSaveDlg::OnOK() {
    path_ = GetText(cedlg::kTranslateName);
    ced_translateVersion =
        GetCheckedRadio(cedlg::kTranslateTw6, cedlg::kTranslateTw7) == cedlg::kTranslateTw6 ? kCmpVersionTw6
                                                                                          : kCmpVersionTw7;
    EndDialogSavingRect(1);
}

// Writes a loaded library to another file in the given format. Returns 0 when it was written and
// also when there is no library or path to work with, kResultShown when the user has already been
// told why not, and otherwise the code of SaveComponentFile, which is reported here first.
int TranslateComponentLibrary(ComponentLibrary* library, const std::string& path, int32_t version) {
    if (!library || path.empty()) return 0;
    // Writing over a loaded library would change it under the program.
    if (FindLibraryByPath(path.c_str()) >= 0) {
        Reporter().Report(MessageRequest().Format("That file has already been loaded try again."));
        return kResultShown;
    }
    // The library is written under the new name and keeps everything that
    // tells where it comes from.
    const std::string path0 = library->path;
    const bool writable0 = library->writable, modified0 = library->modified;
    const time_t time0 = library->fileTime;
    // From here until the fields are put back the library passes for the new file. The path is set
    // first because RefreshWritable has to judge the new file, not the old one. No return may be
    // added in between, or the loaded library would keep the other file's path and flags.
    library->path = path;
    library->RefreshWritable();
    library->fileTime = 0;
    library->modified = true;
    // An unwritable target skips the save altogether. The code kResultShown then keeps callers
    // from reporting a second time what CheckWritablePath handles below.
    int code = library->writable ? SaveComponentFile(library, version) : kResultShown;
    if (!library->writable)
        CheckWritablePath(nullptr, path.c_str());
    else if (code != 0 && code != kResultShown)
        Reporter().Report(Message(code).Args(path));
    library->path = path0;
    library->writable = writable0;
    library->modified = modified0;
    library->fileTime = time0;
    return code;
}

// ---- the Component Editor ----------------------------------------------------------------------

CComponentEditorDlg::CComponentEditorDlg(platform::Window* parent)
    : CDialog2(cedlg::kDialogId, &ced_position, parent) {
    SetDescription(ced_Description());
}

// Covers a dialog that goes away without passing through OnCancel. The comparison leaves the
// global pointer alone if it already names another editor.
CComponentEditorDlg::~CComponentEditorDlg() {
    if (OpenComponentEditor() == &editor_) SetOpenComponentEditor(nullptr);
}

// The order matters. editor_.Open loads libraries and chooses the selection that RebuildTree and
// Refresh show; the preview must exist before Refresh, which shows or hides it; and the combo
// boxes must be filled before Refresh looks up the part's shape and type in them.
bool CComponentEditorDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    Prompt().Attach(1, 1);
    treeHook_ = std::make_unique<ced_TreeHook>(*this);
    SetControlHook(cedlg::kTree, treeHook_.get());
    SetOpenComponentEditor(&editor_);
    editor_.Open();
    preview_ = std::make_unique<ced_PreviewWnd>(*this);
    preview_->Create(this, MapDialogRect(kCedPreviewRect), "", platform::StyleVisible);
    preview_->SetBackgroundColor(platform::MakeColor(255, 255, 255));
    CheckRadio(cedlg::kViewPins, cedlg::kViewText2, ced_viewMode);
    SetLimitText(cedlg::kName, 64);
    FillCombos();
    RebuildTree();
    Refresh();
    return true;
}

// A shape name present in several libraries is listed once, and names with a "." are left out
// because such shapes are parts of others. AutoMacro and the name of the missing shape are put in
// first, so that Refresh can find a row for those parts as well.
void CComponentEditorDlg::FillCombos() {
    Reset(cedlg::kShape);
    Add(cedlg::kShape, "AutoMacro");
    Add(cedlg::kShape, kShapeNotFoundName);
    for (int i = 0; i < ShapeLibraries().Count(); ++i)
        for (const auto& shape : ShapeLibraries().At(i)->shapes)
            if (!std::strchr(shape->name.c_str(), '.') && FindItem(cedlg::kShape, shape->name) < 0)
                Add(cedlg::kShape, shape->name);
    Reset(cedlg::kDefinition);
    // Types without a name and array gates get no row, so a row number is not a type number. The
    // type is kept as the row's data, which Refresh searches and OnControl reads.
    for (int type = 0; type < kComponentTypeCount; ++type) {
        const ComponentType* row = GetComponentType(type);
        if (!row || !row->name || !*row->name || (row->digitalFlags & kDigArrayGate)) continue;
        SetItemData(cedlg::kDefinition, Add(cedlg::kDefinition, row->name), type);
    }
    // Row 0 is "None" and the user's palette i stands at row i + 1. That row number is the value
    // kept in the part's mask, so Refresh and OnControl pass it through unchanged; another row
    // before the palettes would shift them all.
    Reset(cedlg::kPalette);
    Add(cedlg::kPalette, "None");
    // The palettes by the names the user gave them.
    for (int i = 0; i < shell::kComponentPalettes; ++i) Add(cedlg::kPalette, shell::ComponentPaletteName(i));
}

// Inserts a group, then its subgroups by recursion, then the parts filed directly in it, so
// subgroups stand above parts. A node is pushed before its tree item is inserted, because the
// item's data is the index of the last node. The library's list is run through once for each
// group.
void CComponentEditorDlg::InsertGroup(platform::TreeItem parent, ComponentLibrary* library, ComponentGroup* group) {
    nodes_.push_back(Node{group, nullptr});
    const platform::TreeItem item =
        TreeInsert(cedlg::kTree, parent, ComponentEditor::TreeText(group), static_cast<intptr_t>(nodes_.size() - 1));
    items_.emplace_back(group, item);
    for (const auto& child : group->children) {
        // Levels are set again on the way down from the root's 0, so they are right even after a
        // branch was moved to another depth.
        child->level = static_cast<int16_t>(group->level + 1);
        InsertGroup(item, library, child.get());
    }
    const int groupId = group->parent ? group->id : -1;
    for (ComponentDef* d = library->First(); d; d = d->Next()) {
        if (d->groupId != groupId) continue;
        nodes_.push_back(Node{nullptr, d});
        items_.emplace_back(d, TreeInsert(cedlg::kTree, item, ComponentEditor::TreeText(d),
                                          static_cast<intptr_t>(nodes_.size() - 1)));
    }
}

void CComponentEditorDlg::RebuildTree() {
    // While this is set TreeSelectionChanged returns at once. Otherwise the notifications sent
    // while the tree is emptied and filled could change the editor's selection, which has to
    // survive the rebuild and is looked up again below.
    rebuildingTree_ = true;
    CountPartsPerGroup();
    Reset(cedlg::kTree);
    nodes_.clear();
    items_.clear();
    for (int i = 0; i < ComponentLibraryCount(); ++i) {
        ComponentLibrary* library = ComponentLibraryAt(i);
        if (library->root.name.empty()) continue;
        library->root.level = 0;
        InsertGroup(0, library, &library->root);
    }
    // Parts and groups are compared as plain addresses, since items_ holds both kinds. The
    // selected part goes first and the group counts only without one; if neither is set, no item
    // matches.
    const void* selected = editor_.SelectedPart() ? static_cast<const void*>(editor_.SelectedPart())
                                                  : static_cast<const void*>(editor_.SelectedGroup());
    for (const auto& [record, item] : items_) {
        if (record != selected) continue;
        for (platform::TreeItem up = TreeParent(cedlg::kTree, item); up; up = TreeParent(cedlg::kTree, up))
            TreeExpand(cedlg::kTree, up);
        TreeSelect(cedlg::kTree, item);
    }
    SetText(cedlg::kTotal, ComponentEditor::TotalText());
    rebuildingTree_ = false;
}

// Calls TreeSelectionChanged itself rather than rely on a notification from the control. Should
// one arrive as well, the second call finds the record already selected and does nothing.
void CComponentEditorDlg::SelectInTree(const void* record) {
    for (const auto& [r, item] : items_)
        if (r == record) {
            TreeSelect(cedlg::kTree, item);
            TreeSelectionChanged();
            return;
        }
}

void CComponentEditorDlg::TreeSelectionChanged() {
    if (rebuildingTree_) return;
    const platform::TreeItem item = TreeSelection(cedlg::kTree);
    if (!item) return;
    const intptr_t index = TreeData(cedlg::kTree, item);
    if (index < 0 || index >= static_cast<intptr_t>(nodes_.size())) return;
    const Node node = nodes_[static_cast<size_t>(index)];
    // Selecting the same record again stops here, so the controls are not reloaded over what the
    // user is typing. A node holds either a part or a group, which is why testing the part is
    // enough further down.
    if (node.part && node.part == editor_.SelectedPart()) return;
    if (node.group && node.group == editor_.SelectedGroup()) return;
    if (node.part)
        editor_.SelectPart(node.part);
    else
        editor_.SelectGroup(node.group);
    Refresh();
}

// Yields a record with both pointers null for no item or an index out of range, so the hint and
// drop functions receive a record in every case.
ComponentEditor::TreeRecord CComponentEditorDlg::RecordOf(platform::TreeItem item) const {
    if (!item) return {};
    const intptr_t index = TreeData(cedlg::kTree, item);
    if (index < 0 || index >= static_cast<intptr_t>(nodes_.size())) return {};
    const Node& node = nodes_[static_cast<size_t>(index)];
    return ComponentEditor::TreeRecord{node.part, node.group};
}

void CComponentEditorDlg::TreeHover(platform::TreeItem item) {
    if (Prompt().IsAttached()) Prompt().SetText(ComponentEditor::TreeHint(RecordOf(item)));
}

void CComponentEditorDlg::TreeDragOver(platform::TreeItem dragged, platform::TreeItem target, bool copy, bool into) {
    if (Prompt().IsAttached())
        Prompt().SetText(ComponentEditor::DropText(RecordOf(dragged), RecordOf(target), copy, into));
}

void CComponentEditorDlg::TreeDrop(platform::TreeItem dragged, platform::TreeItem target, bool copy, bool into) {
    // Onto itself or into its own branch: nothing.
    bool inside = false;
    // Climbs from the target to the root and stops if it meets the dragged item. Dragging A onto C
    // in the branch A, B, C goes C, B, A and is refused; the target itself is the first step, so a
    // drop onto itself is caught too.
    for (platform::TreeItem up = target; up && !inside; up = TreeParent(cedlg::kTree, up)) inside = up == dragged;
    // The pointer rests on the target: the line tells of it again instead of
    // the drag's text (taken now, while the tree's items still stand).
    const std::string hint = ComponentEditor::TreeHint(RecordOf(target));
    // After a refusal the tree stays as it is. After a successful drop it is rebuilt, and both
    // item handles are dead from then on.
    if (inside || !editor_.DropInTree(RecordOf(dragged), RecordOf(target), copy, into)) {
        if (Prompt().IsAttached()) Prompt().SetText(hint);
        Reporter().Beep();
        return;
    }
    RebuildTree();
    Refresh();
    if (Prompt().IsAttached()) Prompt().SetText(hint);
}

void CComponentEditorDlg::OnPrompt(int id) {
    platform::PromptStrip& strip = Prompt();
    if (!strip.IsAttached()) return;
    ComponentDef* part = editor_.SelectedPart();
    switch (id) {
    case cedlg::kTree: return;  // the item under the pointer tells (TreeHover)
    case 0:
    case cedlg::kPreview:
    case cedlg::kTextLine: strip.SetText(""); return;
    case cedlg::kCopyName:
    case cedlg::kShowPrimary: {
        // The prompt text has a "%s" for the name of the attribute the check box stands for.
        // Without a selected part or a name it is replaced by nothing. What follows the first line
        // break is cut off, as the strip shows one line; without a break the whole text stays.
        std::string text = platform::PromptTextFor(id);
        const char* name = !part                  ? nullptr
                           : id == cedlg::kCopyName ? ModelNameAttributeName(part->type)
                                                    : PrimaryAttributeName(part->type);
        if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name ? name : "");
        strip.SetText(text.substr(0, text.find('\n')));
        return;
    }
    default: strip.ShowPromptById(id); return;
    }
}

// One info window is made and used again. It must be open before Show is called, because a closed
// one would only store the text. If the window cannot be created the command ends quietly and the
// next call tries again.
void CComponentEditorDlg::ShowInfo() {
    if (!info_) info_ = std::make_unique<CCompInfoDlg>(this);
    if (!info_->IsOpen() && !info_->platform::Dialog::CreateModeless(this)) return;
    info_->Show(DescribeComponentSelection(editor_.SelectedPart(), editor_.SelectedGroup()));
}

void CComponentEditorDlg::Merge() {
    platform::FileDialog dialog(platform::FileDialog::Mode::Open);
    dialog.SetTitle("Merge");
    dialog.SetFilter("Component (*.CMP)|*.cmp|");
    dialog.SetInitialPath(ProgramDirectory());
    if (dialog.DoModal(this) != 1 || dialog.Path().empty()) return;
    int added = 0, skipped = 0;
    // A result other than 0 means the file was not merged, so the tree stays as it is. With 5
    // parts added and 2 refused the status line reads "Merged 5 components, 2 left out (names
    // already used)."; without refusals the second half is dropped.
    if (editor_.MergeLibraryFile(dialog.Path().c_str(), &added, &skipped) != 0) return;
    RebuildTree();
    std::string text = "Merged " + std::to_string(added) + " components";
    if (skipped) text += ", " + std::to_string(skipped) + " left out (names already used)";
    if (Prompt().IsAttached()) Prompt().SetText(text + ".");
}

// Path and version are read after the dialog has closed, as OnOK stores them. The result code is
// not used, because TranslateComponentLibrary reports failures itself.
void CComponentEditorDlg::Translate() {
    ComponentLibrary* library = editor_.SelectionLibrary();
    if (!library) return;
    CCompSaveDlg dialog(library->path, this);
    if (dialog.DoModal() != 1 || dialog.Path().empty()) return;
    TranslateComponentLibrary(library, dialog.Path(), dialog.Version());
}

// Loads every control from the editor's selection. It changes nothing in the editor, so it can be
// called after any step, and it also restores the old value of a field whose input was refused.
void CComponentEditorDlg::Refresh() {
    ComponentDef* part = editor_.SelectedPart();
    ComponentGroup* group = editor_.SelectedGroup();
    const bool writable = editor_.Writable();
    // Sets the general state first: part controls show only for a part and are enabled only in a
    // writable library. The exceptions further down just switch single controls off, so they must
    // stay after this loop.
    for (int id : kCedPartControls) {
        ShowControl(id, part != nullptr);
        EnableControl(id, writable);
    }
    SetText(cedlg::kLabel, part ? "&Name" : group && !group->parent ? "&File" : "&Group");
    // Names of parts and groups are limited to 64 characters. A root is named by its library's
    // path, so it gets 260 and the label "File", and its field stays enabled even when the library
    // is read-only.
    SetLimitText(cedlg::kName, part || (group && group->parent) ? 64 : 260);
    SetText(cedlg::kName, part ? part->Name() : group ? group->name : "");
    EnableControl(cedlg::kName, writable || editor_.IsRootSelected());
    for (const ced_Tool& tool : kCedTools) EnableControl(tool.id, editor_.IsCommandEnabled(tool.id));
    // The count fields are hidden for every selection and shown again below only for types that
    // have a label for them; otherwise those of the part selected before would stay.
    for (int id : {cedlg::kCount1Label, cedlg::kCount1, cedlg::kCount2Label, cedlg::kCount2}) ShowControl(id, false);
    SetText(cedlg::kTotal, ComponentEditor::TotalText());
    if (preview_) {
        preview_->Show(part ? platform::show::Show : platform::show::Hide);
        preview_->Invalidate();
    }
    if (info_ && info_->IsOpen()) info_->Show(DescribeComponentSelection(part, group));
    if (!part) {
        SetText(cedlg::kTextLine, "");
        return;
    }
    SetSel(cedlg::kShape, FindItem(cedlg::kShape, part->IsAutoMacro() ? "AutoMacro" : part->ShapeName()));
    // Stays -1 for a type that has no row, such as an array gate, so that the box shows no
    // selection instead of a wrong type.
    int typeRow = -1;
    for (int i = 0; i < Count(cedlg::kDefinition); ++i)
        if (GetItemData(cedlg::kDefinition, i) == part->type) typeRow = i;
    SetSel(cedlg::kDefinition, typeRow);
    const ComponentType* row = part->TypeRow();
    const uint32_t flags = row ? row->digitalFlags : 0;
    // The label doubles as the switch: a null one leaves its field hidden. Special types are
    // tested before the layout bits, and the first bit that matches wins, so flags 0x21 give
    // "Address" and not "Inputs".
    const char* first = nullptr;
    const char* second = nullptr;
    if (part->type == kTypeNPort)
        first = "Ports";
    else if (part->type == kTypeLogicExp || part->type == kTypePinDelay)
        first = "Pins";
    else if (flags & kCedAddress)
        first = "Address";
    else if (flags & kCedInputs)
        first = "Inputs";
    else if (flags & kCedBits)
        first = "Bits";
    if (part->type != kTypeLogicExp && part->type != kTypePinDelay && part->type != kTypeConstraint) {
        if (flags & kCedOutputs)
            second = "Outputs";
        else if (flags & kCedWidth)
            second = "Width";
    }
    if (part->type == kTypeConstraint) first = "Pins";
    // Counts that follow from the pins are shown in brackets and cannot be edited. A pin delay
    // with data1 of 4, one enable pin and two reference pins reads "(4,1,2)". OnControl skips the
    // same three types, so this text is not read back as a number.
    if (first) {
        ShowControl(cedlg::kCount1Label), ShowControl(cedlg::kCount1);
        SetText(cedlg::kCount1Label, first);
        // The kinds that name their pins count them from the pins themselves.
        if (part->type == kTypeLogicExp)
            SetText(cedlg::kCount1, "(" + std::to_string(part->data1) + "," + std::to_string(part->data2) + ")");
        else if (part->type == kTypePinDelay)
            SetText(cedlg::kCount1, "(" + std::to_string(part->data1) + "," + std::to_string(part->CountPinsOfKind('e')) +
                                        "," + std::to_string(part->CountPinsOfKind('r')) + ")");
        else if (part->type == kTypeConstraint)
            SetText(cedlg::kCount1, "(" + std::to_string(part->pinCount) + ")");
        else
            SetInt(cedlg::kCount1, part->data1);
        const bool fixed =
            part->type == kTypeLogicExp || part->type == kTypePinDelay || part->type == kTypeConstraint;
        EnableControl(cedlg::kCount1, writable && !fixed);
    }
    if (second) {
        ShowControl(cedlg::kCount2Label), ShowControl(cedlg::kCount2);
        SetText(cedlg::kCount2Label, second);
        SetInt(cedlg::kCount2, part->data2);
        EnableControl(cedlg::kCount2, writable);
    }
    SetText(cedlg::kCost, ced_Number(part->cost));
    SetText(cedlg::kPower, ced_Number(part->power));
    SetSel(cedlg::kPalette, part->mask & kDefPaletteMask);
    SetText(cedlg::kMemo, part->Memo());
    SetCheck(cedlg::kCopyName, (part->mask & kDefCopyNameToAttribute) ? 1 : 0);
    SetCheck(cedlg::kShowPartName, (part->mask & kDefShowPartName) ? 1 : 0);
    SetCheck(cedlg::kShowPrimary, (part->mask & kDefShowPrimaryAttribute) ? 1 : 0);
    SetCheck(cedlg::kShowModel, (part->mask & kDefShowModelName) ? 1 : 0);
    SetCheck(cedlg::kShowPinText, (part->mask & kDefShowPinText) ? 1 : 0);
    SetCheck(cedlg::kShowPinNumbers, (part->mask & kDefShowPinNumbers) ? 1 : 0);
    // These three types never get an enabled part name box, not even in a writable library.
    const bool noName = part->type == kTypeShort || part->type == kTypeGround || part->type == kTypeJumper;
    if (noName) EnableControl(cedlg::kShowPartName, false);
    // The check boxes name the attributes they stand for; those the type
    // lacks read "N/A" and stay off.
    auto caption = [](const char* before, const char* name, const char* after) {
        return name && *name ? std::string(before) + name + after : std::string("N/A");
    };
    const char* modelName = ModelNameAttributeName(part->type);
    SetText(cedlg::kCopyName, caption("Assign Component Name to ", modelName, "."));
    if (!modelName || !*modelName) EnableControl(cedlg::kCopyName, false);
    const char* primary = PrimaryAttributeName(part->type);
    SetText(cedlg::kShowPrimary, caption("Display ", primary, " Attribute."));
    // Here the type's answer decides whether the box is enabled, not the name as with the two
    // other boxes, so caption and state come from separate questions.
    if (!PrimaryAttributeExists(part->type)) EnableControl(cedlg::kShowPrimary, false);
    const char* model = ModelAttributeName(part->type);
    SetText(cedlg::kShowModel, caption("Display ", model, " Attribute."));
    if (!model || !*model) EnableControl(cedlg::kShowModel, false);
    SetText(cedlg::kTextLine, std::string("Pins: ") + std::to_string(part->pinCount));
}

void CComponentEditorDlg::OnDrawItem(platform::DrawItemInfo& item) { (void)item; }

void CComponentEditorDlg::PaintPreview(platform::DrawSurface& surface) {
    if (!preview_) return;
    const platform::Rect area = preview_->ClientRect();
    double ox = 0, oy = 0;
    editor_.PreviewOrigin(area.Width(), area.Height(), &ox, &oy);
    const ComponentDef* part = editor_.SelectedPart();
    DrawComponentPreview(surface, area, part, editor_.Zoom(), ox, oy);
    // The handles are drawn only where a press can use them: on an automatic box, in a writable
    // library and in the Pins view.
    if (!part || !part->IsAutoMacro() || !editor_.Writable() || ced_viewMode != cedlg::kViewPins) return;
    // The box's eight handles, as the schematic shows those of a selected box.
    const double zoom = 1.0 / editor_.Zoom();
    // The box is kept in grid steps of 8 drawing units. The two arrays below list the handles in
    // the numbering of AutoBoxHandleAt, corners first and then the middles of the edges, and have
    // to change together with it.
    const int l = part->autoRect[0] * 8, t = part->autoRect[1] * 8, r = part->autoRect[2] * 8, b = part->autoRect[3] * 8;
    const int hx[8] = {l, r, r, l, (l + r) / 2, r, (l + r) / 2, l};
    const int hy[8] = {t, t, b, b, t, (t + b) / 2, b, (t + b) / 2};
    platform::BrushDesc fill;
    fill.color = platform::MakeColor(0, 0, 0);
    for (int h = 0; h < 8; ++h) {
        const int x = area.left + static_cast<int>(std::lround((hx[h] + ox) * zoom));
        const int y = area.top + static_cast<int>(std::lround((hy[h] + oy) * zoom));
        surface.FillRect(platform::Rect{x - 2, y - 2, x + 3, y + 3}, fill);
    }
}

// The reverse of the conversion in PaintPreview, with the same origin: at zoom 0.5 and origin 4,
// pixel 40 gives 40 * 0.5 - 4 = 16 units. If one changes the other must follow, or presses would
// miss what is drawn.
void CComponentEditorDlg::DrawingPoint(platform::Point p, int* x, int* y) const {
    const platform::Rect area = preview_ ? preview_->ClientRect() : platform::Rect{};
    double ox = 0, oy = 0;
    editor_.PreviewOrigin(area.Width(), area.Height(), &ox, &oy);
    *x = static_cast<int>(std::lround(p.x * editor_.Zoom() - ox));
    *y = static_cast<int>(std::lround(p.y * editor_.Zoom() - oy));
}

// Null before the preview is created and after Close; the three outputs are then left untouched.
platform::Window* CComponentEditorDlg::PreviewWindow(double* originX, double* originY, double* unitsPerPixel) const {
    if (!preview_) return nullptr;
    const platform::Rect area = preview_->ClientRect();
    editor_.PreviewOrigin(area.Width(), area.Height(), originX, originY);
    *unitsPerPixel = editor_.Zoom();
    return preview_.get();
}

// Asks for pin i, or for a new pin when i is negative. The outputs are written only after the
// dialog ended with OK or Delete, so a cancelled call leaves the caller's values alone. The caller
// must test *remove before the rest.
bool CComponentEditorDlg::AskPin(int i, std::string* name, char* kind, std::string* node, bool* remove) {
    ComponentDef* part = editor_.SelectedPart();
    if (!part) return false;
    ced_PinDlg dialog(this, part->type, i >= 0);
    if (i >= 0) {
        char text[kPinNameSize];
        dialog.name = part->GetPinName(i, text, sizeof text);
        // The kind is put in lower case because the dialog compares it with 'o' and 'd'.
        dialog.kind = static_cast<char>(std::tolower(static_cast<unsigned char>(part->PinKind(i))));
        dialog.node = part->PinExtraText(i);
    } else {
        // A new pin starts with the kind used last, provided it suits the type: after an 'o' in a
        // logic expression a macro's pin starts as 'a', since macros know just 'a' and 'd'.
        dialog.kind = part->type == kTypeLogicExp ? (lastKind_ == 'o' ? 'o' : 'i') : (lastKind_ == 'd' ? 'd' : 'a');
    }
    if (dialog.DoModal() != 1) return false;
    *name = dialog.name;
    *kind = dialog.kind;
    *node = dialog.node;
    *remove = dialog.remove;
    lastKind_ = dialog.kind;
    return true;
}

// With a negative i new pins are asked for and placed at the grid point; otherwise pin i is edited
// and gx and gy are not used. Unlike AskPin it carries out the change itself and refreshes the
// dialog.
void CComponentEditorDlg::AskPindlyPin(int i, int gx, int gy) {
    ComponentDef* part = editor_.SelectedPart();
    if (!part) return;
    char buffer[kPinNameSize];
    if (i < 0) {
        ced_PindlyDlg dialog(this, ced_PindlyDlg::kNew);
        dialog.kind = lastPindlyKind_ == 'e' ? 'e' : 'r';
        if (dialog.DoModal() != 1 || dialog.input.empty()) return;
        lastPindlyKind_ = dialog.kind;
        editor_.AddPindlyPins(dialog.kind, dialog.input.c_str(), dialog.output.c_str(), gx, gy);
        Refresh();
        return;
    }
    const char own = static_cast<char>(std::tolower(static_cast<unsigned char>(part->PinKind(i))));
    const bool pair = own == 'i' || own == 'o';
    ced_PindlyDlg dialog(this, pair ? ced_PindlyDlg::kPair : ced_PindlyDlg::kSingle);
    if (pair) {
        // Both indices start at -1 and are checked against the pin count, so a pair that lacks one
        // pin opens with that name empty.
        int in = -1, out = -1;
        part->PindlyPinPair(i, &in, &out);
        if (in >= 0 && in < part->pinCount) dialog.input = part->GetPinName(in, buffer, sizeof buffer);
        if (out >= 0 && out < part->pinCount) dialog.output = part->GetPinName(out, buffer, sizeof buffer);
    } else {
        dialog.input = part->GetPinName(i, buffer, sizeof buffer);
        dialog.kind = own;
    }
    if (dialog.DoModal() != 1) return;
    // Delete returns the same result as OK, so it has to be asked about first. Either call gets
    // the one index i and works on the whole pair when the pin belongs to one.
    if (dialog.remove)
        editor_.RemovePindlyPin(i);
    else
        editor_.ChangePindlyPin(i, dialog.input.c_str(), dialog.output.c_str(), dialog.kind);
    Refresh();
}

void CComponentEditorDlg::PreviewButtonDown(platform::MouseButton button, platform::Point p) {
    if (!editor_.SelectedPart() || !editor_.Writable()) return;
    if (button == platform::MouseButton::Right) {
        // Takes the present offset, in pixels, away from the pointer, so that a new pan goes on
        // from where the last one ended. At zoom 0.5 an offset of 10 units is 20 pixels: a press
        // at 100 stores 80, and a move to 104 gives (104 - 80) * 0.5 = 12 units.
        panStart_ = platform::Point{static_cast<int>(p.x - editor_.ViewOffsetX() / editor_.Zoom()),
                                    static_cast<int>(p.y - editor_.ViewOffsetY() / editor_.Zoom())};
        return;
    }
    int x = 0, y = 0;
    DrawingPoint(p, &x, &y);
    firstMove_ = true;
    boxHandle_ = -1;
    // In the text views a press places the label at once. The undo snapshot is taken here, before
    // the change, and the moves that follow add none, so one drag is one undo step.
    if (ced_viewMode != cedlg::kViewPins) {
        editor_.PushUndo();
        editor_.SetLabelOffset(ced_viewMode == cedlg::kViewText1 ? 0 : 1, x, y);
        preview_->Invalidate();
        return;
    }
    // A pin goes before a handle, so a pin on the box's outline can still be dragged. No snapshot
    // is taken yet: PreviewMouseMove pushes it at the first move, so a click that moves nothing
    // leaves no undo step.
    dragPin_ = editor_.PinAt(x, y);
    if (dragPin_ >= 0) return;
    // The box's handles, three pixels either way.
    boxHandle_ = editor_.AutoBoxHandleAt(x, y, static_cast<int>(std::ceil(3 * editor_.Zoom())) + 1);
    // The snapshot has to be taken before the first ResizeAutoBox. The moves of a box drag push no
    // more of them, so the whole drag is undone in one step.
    if (boxHandle_ >= 0) {
        editor_.PushUndo();
        return;
    }
    // The press hit neither pin nor handle, so it asks for a new pin at that place, unless the
    // part's type fixes its pin names.
    if (!editor_.PinNamesEditable()) return;
    if (editor_.SelectedPart()->type == kTypePinDelay) {
        AskPindlyPin(-1, ComponentEditor::GridOf(x), ComponentEditor::GridOf(y));
        return;
    }
    std::string name, node;
    char kind = 'a';
    bool remove = false;
    if (!AskPin(-1, &name, &kind, &node, &remove) || name.empty()) return;
    editor_.AddPin(name.c_str(), kind, node.c_str(), ComponentEditor::GridOf(x), ComponentEditor::GridOf(y));
    Refresh();
}

void CComponentEditorDlg::PreviewMouseMove(platform::Point p, bool left, bool right) {
    if (!editor_.SelectedPart() || !editor_.Writable()) return;
    // Panning comes before editing when both buttons are down. The offset is computed from the
    // start of the pan and not added up move by move, so rounding cannot accumulate.
    if (right) {
        editor_.SetViewOffset((p.x - panStart_.x) * editor_.Zoom(), (p.y - panStart_.y) * editor_.Zoom());
        preview_->Invalidate();
        return;
    }
    if (!left) return;
    int x = 0, y = 0;
    DrawingPoint(p, &x, &y);
    if (ced_viewMode != cedlg::kViewPins) {
        editor_.SetLabelOffset(ced_viewMode == cedlg::kViewText1 ? 0 : 1, x, y);
    } else if (boxHandle_ >= 0) {
        editor_.ResizeAutoBox(boxHandle_, ComponentEditor::GridOf(x), ComponentEditor::GridOf(y));
        // The handle may have crossed the opposite edge: it is the one under
        // the pointer now.
        const int now = editor_.AutoBoxHandleAt(ComponentEditor::GridOf(x) * 8, ComponentEditor::GridOf(y) * 8, 0);
        // Dragging the right-top corner past the left edge makes it the left-top corner of the
        // normalised box, so handle 1 becomes handle 0. If no handle lies exactly at the grid
        // point, as when the box is held at its smallest size, the old one stays.
        if (now >= 0) boxHandle_ = now;
    } else if (dragPin_ >= 0) {
        // Just the first move of a pin drag saves a snapshot; it must come before MovePin so that
        // Undo returns the pin to where it was pressed.
        if (firstMove_) editor_.PushUndo();
        firstMove_ = false;
        editor_.MovePin(dragPin_, ComponentEditor::GridOf(x), ComponentEditor::GridOf(y));
    }
    preview_->Invalidate();
}

void CComponentEditorDlg::PreviewButtonUp() {
    if (boxHandle_ >= 0) Refresh();
    boxHandle_ = -1;
    dragPin_ = -1;
}

void CComponentEditorDlg::PreviewDoubleClick(platform::Point p) {
    if (!editor_.SelectedPart() || !editor_.Writable() || ced_viewMode != cedlg::kViewPins) return;
    int x = 0, y = 0;
    DrawingPoint(p, &x, &y);
    const int pin = editor_.PinAt(x, y);
    if (pin < 0) return;
    // The first press of the double click has started a pin drag. It is ended here, before a
    // dialog opens, so that later moves cannot carry the pin along.
    dragPin_ = -1;
    if (!editor_.PinNamesEditable()) {
        Reporter().Report(Message(compedit::kMsgPinNamesFixed));
        return;
    }
    if (editor_.SelectedPart()->type == kTypePinDelay) {
        AskPindlyPin(pin, 0, 0);
        return;
    }
    std::string name, node;
    char kind = 'a';
    bool remove = false;
    if (!AskPin(pin, &name, &kind, &node, &remove)) return;
    if (remove)
        editor_.RemovePin(pin);
    else
        editor_.ChangePin(pin, name.c_str(), kind, node.c_str());
    Refresh();
}

void CComponentEditorDlg::AskGroupName() {
    ced_AddGroupDlg dialog(this);
    if (dialog.DoModal() != 1) return;
    // TrimWhitespace is given a writable buffer, hence the copy. It has to live until AddGroup
    // returns, since the trimmed text is passed on as a pointer. A null group means nothing was
    // added and the tree stays.
    std::string name = dialog.name;
    if (editor_.AddGroup(TrimWhitespace(name.data()))) RebuildTree();
}

// The one way in for tool bar clicks, commands and keys. The enable rule is tested again because a
// key such as Ctrl+O does not depend on the state of a button. Cases rebuild the tree where items
// may have changed, and the Refresh after the switch serves them all.
void CComponentEditorDlg::RunCommand(int id) {
    if (!editor_.IsCommandEnabled(id)) return;
    namespace ce = compedit;
    // Both are taken before a dialog runs. The wizards and the parts list work on this library and
    // group, and are skipped when either is missing.
    ComponentLibrary* library = editor_.SelectionLibrary();
    ComponentGroup* group = editor_.SelectionGroup();
    switch (id) {
    case ce::kAddPart:
        if (editor_.AddPart()) RebuildTree();
        break;
    case ce::kAddGroup: AskGroupName(); break;
    case ce::kDelete:
        editor_.DeleteSelection();
        RebuildTree();
        break;
    case ce::kCopy: editor_.Copy(); break;
    case ce::kPaste:
        if (editor_.Paste()) RebuildTree();
        break;
    case ce::kReplaceWithTemplate: editor_.ReplaceWithTemplate(); break;
    case ce::kUndo: editor_.Undo(); break;
    case ce::kRedo: editor_.Redo(); break;
    case ce::kZoomIn: editor_.ZoomIn(); break;
    case ce::kZoomOut: editor_.ZoomOut(); break;
    case ce::kSort: {
        ced_SortDlg dialog(this);
        if (dialog.DoModal() == 1) {
            editor_.Sort(ced_sortOptions);
            RebuildTree();
        }
        break;
    }
    case ce::kMoveParts: {
        // The history covers the selected part alone, while a move can copy that part to another
        // library and delete the original. It is therefore cleared before the dialog opens.
        editor_.ClearUndo();
        CMovePartsDlg dialog(editor_, this);
        dialog.DoModal();
        if (dialog.Moved()) RebuildTree();
        break;
    }
    case ce::kClearPalettes: editor_.ClearPalettes(); break;
    case ce::kMerge: Merge(); break;
    case ce::kTranslate: Translate(); break;
    case ce::kInfo: ShowInfo(); break;
    case ce::kNew:
        if (editor_.OpenOrNewLibrary(nullptr, ce::kNew) >= 0) RebuildTree();
        break;
    case ce::kOpen: {
        platform::FileDialog dialog(platform::FileDialog::Mode::Open);
        dialog.SetFilter("Component (*.CMP)|*.cmp|");
        dialog.SetInitialPath(ProgramDirectory());
        if (dialog.DoModal(this) == 1 && !dialog.Path().empty() &&
            editor_.OpenOrNewLibrary(dialog.Path().c_str(), ce::kOpen) >= 0)
            RebuildTree();
        break;
    }
    case ce::kFindComponent:
        // With false for `place` the dialog only returns the part found and leaves the component
        // to place as it is. The tree is rebuilt after selecting, which also opens the branch down
        // to the part.
        if (ComponentDef* found = RunFindComponentDialog(this, false, nullptr)) {
            editor_.SelectPart(found);
            RebuildTree();
        }
        break;
    case ce::kPartsList:
        if (library && group) {
            CPartsListDlg dialog(*library, group, this);
            dialog.DoModal();
        }
        break;
    case ce::kSetCostAndPower: {
        CCompSetDlg dialog(this);
        dialog.DoModal();
        if (dialog.Changed()) editor_.MarkModified();
        break;
    }
    case ce::kImportWizard:
        editor_.ClearUndo();
        if (library && group) RunImportWizard(ImportTarget{library, group}, this);
        editor_.MarkModified();
        RebuildTree();
        break;
    case ce::kAddPartWizard:
        if (library && group)
            if (ComponentDef* added = RunAddPartWizard(ImportTarget{library, group}, this)) {
                editor_.SelectPart(added);
                editor_.MarkModified();
                RebuildTree();
            }
        break;
    default: break;
    }
    Refresh();
    // A new part is named first.
    if ((id == ce::kAddPart || id == ce::kPaste) && editor_.SelectedPart()) {
        FocusControl(cedlg::kName);
        SelectText(cedlg::kName, 0, -1);
    }
}

// Enter does not close the editor: it enters the focused field by the same path as leaving it.
void CComponentEditorDlg::OnOK() {
    if (const int focused = FocusedId(); focused) OnControl(focused, platform::Notify::FocusOut);
}

bool CComponentEditorDlg::OnDialogKey(int key, unsigned modifiers) {
    // Compares the whole modifier set, so Ctrl alone counts and Ctrl with Shift goes on to the
    // base class. A recognised key is used up here even when RunCommand finds the command
    // disabled.
    if (modifiers == platform::ModCtrl) {
        const int command = key == 'O'                 ? compedit::kOpen
                            : key == 'N'               ? compedit::kNew
                            : key == platform::key::Subtract ? compedit::kZoomOut
                            : key == platform::key::Add      ? compedit::kZoomIn
                                                             : 0;
        if (command) {
            RunCommand(command);
            return true;
        }
    }
    return CDialog2::OnDialogKey(key, modifiers);
}

bool CComponentEditorDlg::OnCommand(int id) {
    for (const ced_Tool& tool : kCedTools)
        if (tool.id == id) {
            RunCommand(id);
            return true;
        }
    return CDialog2::OnCommand(id);
}

void CComponentEditorDlg::OnControl(int id, platform::Notify what) {
    using platform::Notify;
    ComponentDef* part = editor_.SelectedPart();
    for (const ced_Tool& tool : kCedTools)
        if (tool.id == id && what == Notify::Clicked) {
            RunCommand(id);
            return;
        }
    switch (id) {
    case cedlg::kTree:
        if (what == Notify::SelChanged) TreeSelectionChanged();
        return;
    case cedlg::kClose:
        if (what == Notify::Clicked) OnCancel();
        return;
    // Handled before the test for a part further down, because groups and library roots are
    // renamed in this field too. Refresh runs after a refusal as well and puts the old name back.
    case cedlg::kName:
        if (what != Notify::FocusOut) return;
        if (editor_.RenameSelection(GetText(cedlg::kName).c_str()) == 0) RebuildTree();
        Refresh();
        return;
    case cedlg::kViewPins:
    case cedlg::kViewText1:
    case cedlg::kViewText2:
        ced_viewMode = GetCheckedRadio(cedlg::kViewPins, cedlg::kViewText2);
        if (preview_) preview_->Invalidate();
        return;
    default: break;
    }
    // What follows needs a selected part. Text changes and arriving focus are ignored, so an edit
    // field takes effect when it is left and not at each key, which would check half-typed values
    // and refresh over the typing.
    if (!part || what == Notify::TextChanged || what == Notify::FocusIn) return;
    switch (id) {
    case cedlg::kShape:
        if (what == Notify::SelChanged) {
            const std::string name = GetItemText(cedlg::kShape, GetSel(cedlg::kShape));
            // The name chosen is turned into a shape by lookup, and SetShape gets whatever the
            // lookup returns.
            editor_.SetShape(FindShapeForDefinition(name.c_str()));
            RebuildTree();
        }
        break;
    case cedlg::kDefinition:
        if (what == Notify::SelChanged && GetSel(cedlg::kDefinition) >= 0)
            editor_.SetType(static_cast<int>(GetItemData(cedlg::kDefinition, GetSel(cedlg::kDefinition))));
        break;
    case cedlg::kCount1:
        if (what == Notify::FocusOut && part->type != kTypeLogicExp && part->type != kTypePinDelay &&
            part->type != kTypeConstraint)
            editor_.SetFirstCount(GetInt(cedlg::kCount1));
        break;
    case cedlg::kCount2:
        if (what == Notify::FocusOut) editor_.SetSecondCount(GetInt(cedlg::kCount2));
        break;
    case cedlg::kCost:
    case cedlg::kPower:
        if (what == Notify::FocusOut) {
            int error = 0;
            // The text is evaluated as a numeric expression. On an error the part is not changed,
            // and the Refresh after the switch writes its old value back into the field.
            const double value = NumericFields().EvaluateNumericText(GetText(id).c_str(), &error, true);
            if (error) break;
            id == cedlg::kCost ? editor_.SetCost(value) : editor_.SetPower(value);
        }
        break;
    case cedlg::kPalette:
        if (what == Notify::SelChanged) editor_.SetPalette(GetSel(cedlg::kPalette));
        break;
    case cedlg::kMemo:
        if (what == Notify::FocusOut) {
            editor_.SetMemo(GetText(cedlg::kMemo).c_str());
            RebuildTree();
        }
        break;
    case cedlg::kCopyName: editor_.SetMaskBit(kDefCopyNameToAttribute, GetCheck(id) != 0); break;
    case cedlg::kShowPartName: editor_.SetMaskBit(kDefShowPartName, GetCheck(id) != 0); break;
    case cedlg::kShowPrimary: editor_.SetMaskBit(kDefShowPrimaryAttribute, GetCheck(id) != 0); break;
    case cedlg::kShowModel: editor_.SetMaskBit(kDefShowModelName, GetCheck(id) != 0); break;
    case cedlg::kShowPinText: editor_.SetMaskBit(kDefShowPinText, GetCheck(id) != 0); break;
    case cedlg::kShowPinNumbers: editor_.SetMaskBit(kDefShowPinNumbers, GetCheck(id) != 0); break;
    default: return;
    }
    Refresh();
}

// Returns false when the user cancels, and then the dialog must stay open. The focused field is
// entered first, so that what was just typed counts in the question about saving.
bool CComponentEditorDlg::Close() {
    // A field still being typed in counts as entered.
    if (const int focused = FocusedId(); focused) OnControl(focused, platform::Notify::FocusOut);
    const int answer = editor_.AskSaveChanges();
    if (answer == platform::dlgid::Cancel) return false;
    // Tree, nodes, items, preview and info window go before editor_.Close, because without saving
    // it reads libraries again and the groups and parts they refer to are replaced.
    Reset(cedlg::kTree);
    nodes_.clear();
    items_.clear();
    preview_.reset();
    if (info_ && info_->IsOpen()) info_->OnCancel();
    info_.reset();
    editor_.Close(answer == platform::dlgid::Yes);
    return true;
}

void CComponentEditorDlg::OnCancel() {
    if (!Close()) return;
    SetOpenComponentEditor(nullptr);
    EndDialogSavingRect(2);
}

// Runs a whole editing session. Packages are cleared before it and loaded again after it. The
// inner block ends the dialog's life before that, so its destructor has run when the packages are
// read. Afterwards the open documents are marked changed and redrawn, provided there is a main
// window.
int RunComponentEditor(platform::Window* parent) {
    ClearAllPackages();
    int result = platform::dlgid::Failed;
    {
        CComponentEditorDlg dialog(parent);
        result = dialog.DoModal();
    }
    SetOpenComponentEditor(nullptr);
    LoadPackageFiles();
    if (CMainFrame* main = GetMainFrame()) {
        main->ApplyToAllDocuments(kApplyMarkChanged | kApplyRefresh);
        // The palette buttons follow the libraries' new contents.
        main->RebindPaletteButtons();
    }
    return result;
}

// ---- Find Component ----------------------------------------------------------------------------

namespace {

// The search radio buttons have the compfind field constants as ids, which lets Find pass the
// checked id on as the field. OK and Make File start disabled, since there is no result before the
// first search.
platform::DialogDesc fcd_Description() {
    const uint32_t group = platform::style::Group;
    const uint32_t readOnly = platform::style::ReadOnly;
    platform::DialogDesc d;
    d.caption = "Find Component";
    d.cx = 300, d.cy = 230;
    d.controls = {
        ControlDesc{ControlKind::Edit, fcd::kEdit, "", 7, 7, 170, 12, 0},
        ControlDesc{ControlKind::DefaultButton, fcd::kFind, "&Find", 183, 6, 50, 14, 0},
        ControlDesc{ControlKind::GroupBox, -1, "Search", 7, 24, 226, 36, 0},
        ControlDesc{ControlKind::RadioButton, compfind::kName, "Name", 13, 34, 40, 10, group},
        ControlDesc{ControlKind::RadioButton, compfind::kShape, "Shape", 55, 34, 40, 10, 0},
        ControlDesc{ControlKind::RadioButton, compfind::kDefinition, "Definition", 97, 34, 50, 10, 0},
        ControlDesc{ControlKind::RadioButton, compfind::kMemo, "Memo", 149, 34, 40, 10, 0},
        ControlDesc{ControlKind::RadioButton, compfind::kAll, "All", 191, 34, 36, 10, 0},
        ControlDesc{ControlKind::CheckBox, fcd::kBeginning, "Beginning of line", 13, 46, 100, 10, 0},
        ControlDesc{ControlKind::ListBox, fcd::kList, "", 7, 64, 226, 100, 0},
        ControlDesc{ControlKind::Static, -1, "Shape", 7, 170, 40, 10, 0},
        ControlDesc{ControlKind::Edit, fcd::kShapeText, "", 50, 168, 183, 12, readOnly},
        ControlDesc{ControlKind::Static, -1, "Definition", 7, 184, 40, 10, 0},
        ControlDesc{ControlKind::Edit, fcd::kTypeText, "", 50, 182, 183, 12, readOnly},
        ControlDesc{ControlKind::Static, -1, "Memo", 7, 198, 40, 10, 0},
        ControlDesc{ControlKind::Edit, fcd::kMemoText, "", 50, 196, 183, 12, readOnly},
        ControlDesc{ControlKind::Edit, fcd::kPathText, "", 7, 212, 226, 12, readOnly},
        ControlDesc{ControlKind::Button, 1, "OK", 241, 7, 52, 14, platform::style::Disabled},
        ControlDesc{ControlKind::Button, 2, "Cancel", 241, 25, 52, 14, 0},
        ControlDesc{ControlKind::Button, fcd::kMakeFile, "Make File", 241, 43, 52, 14, platform::style::Disabled},
    };
    return d;
}

}  // namespace

CFindComponentDlg::CFindComponentDlg(platform::Window* parent, const std::string& text)
    : CDialog2(fcd::kDialogId, &fcd_position, parent), text_(text) {
    SetDescription(fcd_Description());
}

// The popup outlives the functions that open it, so it is closed here too, however the dialog
// ended.
CFindComponentDlg::~CFindComponentDlg() { CloseComponentPreview(); }

bool CFindComponentDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    SetText(fcd::kEdit, text_);
    CheckRadio(compfind::kName, compfind::kAll, fcd_field);
    SetCheck(fcd::kBeginning, fcd_beginning ? 1 : 0);
    // The text of the last search is selected whole, so typing replaces it. The dialog sets the
    // focus itself, hence the result false.
    FocusControl(fcd::kEdit);
    SelectText(fcd::kEdit, 0, -1);
    return false;
}

// Takes the search settings from the controls, keeps them for the next opening and fills the list.
// text_ records what was searched for, which lets OnOK see whether the field has changed since.
void CFindComponentDlg::Find() {
    text_ = GetText(fcd::kEdit);
    fcd_field = GetCheckedRadio(compfind::kName, compfind::kAll);
    if (!fcd_field) fcd_field = compfind::kName;
    fcd_beginning = GetCheck(fcd::kBeginning) != 0;
    found_ = FindComponents(text_.c_str(), fcd_field, fcd_beginning);
    Reset(fcd::kList);
    SetTabStops(fcd::kList, 80);
    // Each row carries its index in found_ as data. The row telling that nothing was found gets
    // none, so users of the data must check that found_ is not empty first, as ShowSelection and
    // OnOK do.
    for (size_t i = 0; i < found_.size(); ++i)
        SetItemData(fcd::kList, Add(fcd::kList, FindRowText(found_[i])), static_cast<intptr_t>(i));
    if (found_.empty()) Add(fcd::kList, compfind::kNoItemsFound);
    EnableControl(1, !found_.empty());
    EnableControl(fcd::kMakeFile, !found_.empty());
    SetSel(fcd::kList, 0);
    ShowSelection();
}

// Shows the details of the selected row. Without a part every field is emptied, so details of an
// earlier search do not stay under an empty result. The preview popup opens beside the list.
void CFindComponentDlg::ShowSelection() {
    const int row = GetSel(fcd::kList);
    const ComponentDef* d =
        !found_.empty() && row >= 0 ? found_[static_cast<size_t>(GetItemData(fcd::kList, row))] : nullptr;
    const ComponentType* type = d ? d->TypeRow() : nullptr;
    const ComponentLibrary* library = d ? LibraryOfDefinition(d) : nullptr;
    SetText(fcd::kShapeText, d ? (d->IsAutoMacro() ? "AutoMacro" : d->ShapeName()) : "");
    SetText(fcd::kTypeText, type && type->name ? type->name : "");
    SetText(fcd::kMemoText, d ? d->Memo() : "");
    SetText(fcd::kPathText, library ? library->path : "");
    if (d) SetPreviewComponent(d, true, this);
}

void CFindComponentDlg::OnControl(int id, platform::Notify what) {
    switch (id) {
    case fcd::kFind:
        if (what == platform::Notify::Clicked) Find();
        return;
    case fcd::kList:
        if (what == platform::Notify::SelChanged) ShowSelection();
        if (what == platform::Notify::DoubleClicked && !found_.empty()) OnOK();
        return;
    case fcd::kMakeFile:
        if (what == platform::Notify::Clicked && !found_.empty()) WriteFindFile(found_);
        return;
    default: return;
    }
}

// Enter after a changed text searches and leaves the dialog open; Find stores the text, so the
// next Enter with the same text accepts the selected row.
void CFindComponentDlg::OnOK() {
    // Enter in the search field searches; OK takes the selected row.
    if (FocusedId() == fcd::kEdit && GetText(fcd::kEdit) != text_) {
        Find();
        return;
    }
    const int row = GetSel(fcd::kList);
    if (found_.empty() || row < 0) return;
    result_ = found_[static_cast<size_t>(GetItemData(fcd::kList, row))];
    text_ = GetText(fcd::kEdit);
    CloseComponentPreview();
    EndDialogSavingRect(1);
}

// Returns the part chosen, or null after Cancel. With `place` the search text is kept even when
// cancelled, the part becomes the current component, and an active circuit view is switched to
// placing it. A null `text` starts with the last search text.
ComponentDef* RunFindComponentDialog(platform::Window* parent, bool place, const char* text) {
    CFindComponentDlg dialog(parent, text ? text : LastFindText());
    const int result = dialog.DoModal();
    CloseComponentPreview();
    ComponentDef* found = result == 1 ? dialog.Result() : nullptr;
    if (!place) return found;
    LastFindText() = dialog.Text();
    if (!found) return nullptr;
    SetCurrentComponent(found);
    CDoc* active = GetActiveDocument();
    if (active && active->Kind() == kDocCircuit)
        if (CMDIView* view = GetActiveView()) view->OnCommand(kCmdModeComponent);
    return found;
}

// ---- the preview -------------------------------------------------------------------------------

namespace {

// Gives the outline in drawing units, from the automatic box in grid steps of 8 or from the linked
// shape. A box without width or height gets 6 steps, that is 48 units, so there is something to
// see. A part with neither box nor shape yields an empty rectangle.
ShapeRect cp_ShapeRect(const ComponentDef* d) {
    if (d->IsAutoMacro()) {
        ShapeRect r{d->autoRect[0] * 8, d->autoRect[1] * 8, d->autoRect[2] * 8, d->autoRect[3] * 8};
        if (r.right == r.left) r.right = r.left + 6 * 8;
        if (r.bottom == r.top) r.bottom = r.top + 6 * 8;
        return r;
    }
    if (d->shapeLink) return d->shapeLink->rect.Normalized();
    return ShapeRect{};
}

// A tip-like window: it shows beside an open menu or a modal dialog and never
// takes their keys (on X a window that takes the focus leaves an open menu
// deaf to its arrows).
class cp_PreviewWindow : public platform::Window {
public:
    static constexpr int kWidth = 180, kHeight = 140;
    // Not owned by the window: the definition must stay loaded while the popup shows it, because
    // each repaint reads it again.
    const ComponentDef* definition = nullptr;
    bool attached = false;

protected:
    void OnPaint(platform::DrawSurface& surface, const platform::Rect&) override {
        DrawComponentPreviewPopup(surface, ClientRect(), definition);
    }
};

// The port that comes with the slot declines every part. DrawComponentPreviewPopup takes false as
// the sign to draw the plain shape itself.
class cp_ShapeOnly final : public ComponentPreviewPort {
public:
    bool DrawPart(platform::DrawSurface&, const platform::Rect&, const ComponentDef&, double, double, double) override {
        return false;
    }
};

PortSlot<ComponentPreviewPort, cp_ShapeOnly> cp_port{"ComponentPreviewPort", PortFill::kAtStartup};

// One popup for the whole program, made on first use. It is returned by reference so that callers
// can replace or reset it.
std::unique_ptr<cp_PreviewWindow>& cp_Popup() {
    static std::unique_ptr<cp_PreviewWindow> popup;
    return popup;
}

}  // namespace

// Drawing units per pixel needed to fit the shape with 20 pixels to spare, never below 1, so small
// shapes are not enlarged. A shape of 320 by 60 in an area of 180 by 140 needs 320 / 160 = 2 for
// its width, and its height fits already. The tests on the area avoid dividing by zero or a
// negative size.
double PreviewScale(int shapeWidth, int shapeHeight, int clientWidth, int clientHeight) {
    double scale = 1;
    if (clientHeight - 20 > 0 && shapeHeight > clientHeight - 20) scale = double(shapeHeight) / (clientHeight - 20);
    if (clientWidth - 20 > 0 && shapeWidth > clientWidth - 20)
        scale = std::max(scale, double(shapeWidth) / (clientWidth - 20));
    return scale;
}

// Draws the plain shape with its pin marks. viewX and viewY are the view origin in drawing units,
// added to each point before scaling. The background and frame come first, so without a definition
// the area still becomes an empty framed box.
void DrawComponentPreview(platform::DrawSurface& surface, const platform::Rect& area, const ComponentDef* definition,
                          double unitsPerPixel, double viewX, double viewY) {
    platform::BrushDesc background;
    background.color = platform::MakeColor(255, 255, 255);
    platform::Rect inner{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
    surface.FillRect(inner, background);
    platform::BrushDesc frame;
    frame.color = platform::MakeColor(0, 0, 0);
    surface.FrameRect(area, frame);
    if (!definition || unitsPerPixel <= 0) return;
    const ShapeRect r = cp_ShapeRect(definition);
    const double zoom = 1.0 / unitsPerPixel;
    const int32_t originX = area.left + static_cast<int32_t>(std::lround(viewX * zoom));
    const int32_t originY = area.top + static_cast<int32_t>(std::lround(viewY * zoom));
    // Clip, pen and brush set from here on are undone by RestoreState at the end. A return added
    // in between would leave them changed for whatever is drawn next on the surface.
    surface.SaveState();
    surface.IntersectClipRect(inner);
    ShapeRenderer renderer(kDrawModeNormal, &surface);
    renderer.zoom = zoom;
    platform::PenDesc pen;
    pen.color = platform::MakeColor(0, 0, 128);
    surface.SetPen(pen);
    platform::BrushDesc hollow;
    // The null brush draws outlines only, so neither the box nor the pin squares cover what lies
    // beneath them.
    hollow.style = platform::BrushStyle::Null;
    surface.SetBrush(hollow);
    if (definition->IsAutoMacro()) {
        surface.Rectangle(platform::Rect{originX + static_cast<int>(r.left * zoom), originY + static_cast<int>(r.top * zoom),
                                         originX + static_cast<int>(r.right * zoom),
                                         originY + static_cast<int>(r.bottom * zoom)});
    } else {
        DrawPackedShape(renderer, definition->shapeLink, 0, originX, originY, kDrawRecord);
    }
    // Pin marks: small squares at the pins' grid points.
    platform::PenDesc pinPen;
    pinPen.color = platform::MakeColor(200, 0, 0);
    surface.SetPen(pinPen);
    // Pins are stored in grid steps: at 0.5 units per pixel a pin at x = 3 is marked 3 * 8 * 2 =
    // 48 pixels right of the origin.
    for (int i = 0; i < definition->pinCount; ++i) {
        const int x = originX + static_cast<int>(definition->pins[i].x * 8 * zoom);
        const int y = originY + static_cast<int>(definition->pins[i].y * 8 * zoom);
        surface.Rectangle(platform::Rect{x - 2, y - 2, x + 3, y + 3});
    }
    surface.RestoreState();
}

ComponentPreviewPort* InstallComponentPreviewPort(ComponentPreviewPort* port) { return cp_port.Install(port); }

void DrawComponentPreviewPopup(platform::DrawSurface& surface, const platform::Rect& area,
                               const ComponentDef* definition) {
    if (!definition) {
        DrawComponentPreview(surface, area, nullptr, 1, 0, 0);
        return;
    }
    const ShapeRect r = cp_ShapeRect(definition);
    const double scale =
        PreviewScale(static_cast<int>(r.Width()), static_cast<int>(r.Height()), area.Width(), area.Height());
    // Centred; a shape larger than the area starts at its edge.
    const double x = std::max(0.0, (area.Width() - r.Width() / scale) / 2) * scale - r.left;
    // A shape 60 units high with its top at 0 is 30 pixels high at scale 2. In an area of 140
    // pixels it leaves 55 above, which is 110 units. Taking away the shape's own top moves its
    // edge there, wherever its coordinates start.
    const double y = std::max(0.0, (area.Height() - r.Height() / scale) / 2) * scale - r.top;
    // The background and frame are drawn in the program's colours before the port is asked. If it
    // declines the part, DrawComponentPreview paints the whole area again, so nothing of this
    // attempt remains.
    if (cp_port.Installed()) {
        CDrawContext dc(&surface);
        platform::BrushDesc background;
        background.color = dc.GetColorValue(64);
        surface.FillRect(platform::Rect{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1}, background);
        platform::BrushDesc frame;
        frame.color = dc.GetColorValue(0);
        surface.FrameRect(area, frame);
        if (cp_port.Get().DrawPart(surface, area, *definition, scale, x, y)) return;
    }
    DrawComponentPreview(surface, area, definition, scale, x, y);
}

// Shows the definition in the one popup, opening it if needed; null closes it. `attached` marks
// the popup that stands beside Find Component, as opposed to the one at the corner of the main
// window.
void SetPreviewComponent(const ComponentDef* definition, bool attached, platform::Window* parent) {
    auto& popup = cp_Popup();
    // The window goes with its owner.
    if (popup && !popup->Exists()) popup.reset();
    if (!definition) {
        CloseComponentPreview();
        return;
    }
    // A popup beside Find Component is not the one of the menus: it opens
    // again where the other belongs.
    if (popup && popup->attached != attached) CloseComponentPreview();
    if (!popup) {
        CMainFrame* main = GetMainFrame();
        platform::Window* owner = parent ? parent : main;
        const int w = cp_PreviewWindow::kWidth, h = cp_PreviewWindow::kHeight;
        platform::Rect place{0, 0, w, h};
        if (attached && parent) {
            // Beside Find Component's result list, level with its bottom.
            platform::Rect beside = parent->WindowRect();
            auto* panel = dynamic_cast<platform::ControlPanel*>(parent);
            // Without a result list to measure, the popup is placed beside the parent window as a
            // whole.
            const platform::Rect list = panel ? panel->GetItemRect(findcompdlg::kList) : platform::Rect{};
            if (!list.IsEmpty()) {
                const platform::Point at = parent->ClientToScreen(platform::Point{list.right, list.bottom});
                beside = platform::Rect{at.x - list.Width(), at.y - list.Height(), at.x, at.y};
            }
            // Eight pixels right of the list with the bottoms level: if the list ends at x = 400
            // and y = 500, the popup spans 408 to 588 across and 360 to 500 down.
            place = platform::Rect{beside.right + 8, beside.bottom - h, beside.right + 8 + w, beside.bottom};
        } else if (main) {
            // The bottom-left corner of the main window's client area, above
            // the status bar.
            const platform::Rect client = main->ClientRect();
            const int bottom = client.bottom - (main->IsStatusBarVisible() ? main->StatusBarHeight() : 0);
            const platform::Point corner = main->ClientToScreen(platform::Point{client.left, bottom});
            place = platform::Rect{corner.x, corner.y - h, corner.x + w, corner.y};
        }
        auto created = std::make_unique<cp_PreviewWindow>();
        created->attached = attached;
        // The popup is stored only once its window exists. After a failure the slot stays empty
        // and the next call tries again.
        if (!created->Create(owner, place, "", platform::StylePopupTip)) return;
        popup = std::move(created);
        popup->definition = definition;
        popup->Show(platform::show::ShowNoActivate);
        return;
    }
    // An open popup of the same kind stays where it is: it gets the new definition and is
    // repainted, which avoids closing and opening it for each row of a list.
    popup->definition = definition;
    popup->Invalidate();
}

void CloseComponentPreview() {
    auto& popup = cp_Popup();
    if (!popup) return;
    popup->Destroy();
    popup.reset();
}

// The object can outlast its window when the owner was destroyed, so both are checked; the
// rectangle below relies on this test before it asks the window.
bool IsComponentPreviewOpen() { return cp_Popup() && cp_Popup()->Exists(); }
platform::Rect ComponentPreviewRect() { return IsComponentPreviewOpen() ? cp_Popup()->WindowRect() : platform::Rect{}; }
const ComponentDef* PreviewedComponent() { return cp_Popup() ? cp_Popup()->definition : nullptr; }
