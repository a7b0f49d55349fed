/*
 * Runs the modal editor in which the shapes of a shape library are drawn, along with the smaller
 * dialogs it opens. One shape is edited at a time as the object list of session_: EditShape loads
 * it, StoreInto packs it back when it is left, and WriteShapeLibrary puts the library on disk.
 * Mouse input runs through AreaButtonDown, DragTo and AreaButtonUp, which share drag_ and the
 * press and corner points; buttons and keys meet in OnCommand. A polygon being drawn lives outside
 * the session, so CommitPolygon has to run before the tool, shape or library changes. Shapes are
 * referred to by raw pointers that the library owns, so shape_ and the list must be renewed
 * whenever shapes are deleted or reloaded.
 */
#include "schematic/shapeeditdlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "core/messages.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/report_port.h"
#include "core/settings.h"
#include "library/component_library.h"
#include "library/shaperender.h"
#include "platform/app.h"
#include "platform/draw.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/ui/tooltip.h"
#include "schematic/boxdlgs.h"
#include "schematic/boxops.h"
#include "schematic/geometry.h"
#include "shell/ui/fonts.h"
#include "shell/report.h"

using platform::ControlKind;
namespace sed = shapeeditdlg;

namespace {

// The dialogs receive these by address, so a position kept here outlasts the dialog object and
// serves the next one of its kind.
platform::Point sed_position{-1, -1}, sed_namePosition{-1, -1};

const MessageRow sed_Messages[] = {
    {sed::MsgNameUsed, "%EShape name already used."},
    {sed::MsgSavePrompt, "Save Shape Editor changes\nfor %s?"},
    {sed::MsgDeleteShape, "Delete current shape?"},
    {sed::MsgNewNameUsed, "%E%s has already been used. Please enter new name."},
    {sed::MsgRootInUse, "%ECan't Delete a shape that is being used as a root shape."},
    {sed::MsgRemoveFile, "Remove '%s' shape file from the list?"},
};

// Called from the constructor of the editor, before anything can ask for one of these messages.
void sed_RegisterMessages() {
    // A function-local static is initialised once, so opening the editor again does not register
    // the rows twice. The comma expression exists to give the void-like call a value to store.
    static const bool registered =
        (RegisterMessages(sed_Messages, static_cast<int>(std::size(sed_Messages))), true);
    (void)registered;
}

// Dialog units of the layout.
constexpr int kSedWidth = 732, kSedHeight = 357, kSedColumn = 86, kSedButtonRow = 18, kSedAreaTop = 54;

// The tool buttons along the top, with the record kind each draws.
const struct {
    int id;
    const char* caption;
    int kind;
} sed_Tools[] = {
    {sed::ToolSelect, "&Select", kShapeNone},         {sed::ToolRectangle, "Rec&t", kShapeRectangle},
    {sed::ToolEllipse, "&Ellipse", kShapeEllipse},    {sed::ToolDiamond, "Dia&mond", kShapeDiamond},
    {sed::ToolArc, "A&rc", kShapeArc},                {sed::ToolBlock, "&Block", kShapeBlock},
    {sed::ToolLine, "L&ine", kShapeLine},             {sed::ToolPolyClosed, "&Polygon", kShapePolyClosed},
    {sed::ToolPolyOpen, "Pol&yline", kShapePolyOpen}, {sed::ToolRoot, "S&hape", kShapeRoot},
    {sed::ToolText, "Te&xt", kShapeText},
    // The displays, on the row of the library files.
    {17594, "7-Seg", kShapeSevenSegment},             {17595, "LED", kShapeLed},
    {17596, "Switch", kShapeSwitch},                  {17597, "SPST", kShapeSpstSwitch},
    {17598, "SPDT", kShapeSpdtSwitch},                {17599, "DPST", kShapeDpstSwitch},
    {17600, "Traffic", kShapeTrafficLight},           {17601, "Meter", kShapeMeter},
    {17602, "Bar", kShapeAnalogBar},                  {17603, "Relay", kShapeRelay},
    {17604, "A-LED", kShapeAnalogLed},                {17605, "Motor", kShapeMotor},
    {17606, "Current", kShapeCurrent},
};
// Splits sed_Tools by position: entries 0 to 10 go beside the library combo, the rest on the row
// above the drawing area. A tool inserted among the first eleven needs this number raised, or the
// Text button slips to the second row.
constexpr size_t kSedFirstRowTools = 11;
// The library files, at the right of the tools.
const struct {
    int id;
    const char* caption;
} sed_Files[] = {
    {sed::NewFile, "New"},       {sed::OpenFile, "Open"},          {sed::SaveFileAs, "Save As"},
    {sed::Translate, "Translate"}, {sed::RemoveFile, "Remove"},
};
// Kept apart from sed_Edits because UpdateControls disables the edits as a group for a read-only
// library, while zoom, grid and fill mode do not depend on write access.
const struct {
    int id;
    const char* caption;
} sed_Commands[] = {
    {sed::ZoomIn, "Zoom +"}, {sed::ZoomOut, "Zoom -"}, {sed::Grid, "Grid"}, {sed::GridSnap, "Snap"},
    {sed::Solid, "Solid"},   {sed::Transparent, "Hollow"},
};

// The bare numbers are the same edit ids that OnDialogKey produces and OnCommand switches on, so a
// button and its key run the same code. Changing one here means changing it in sed_Prompts and in
// both functions too.
const struct {
    int id;
    const char* caption;
} sed_Edits[] = {
    {57643, "Undo"},  {57635, "Cut"},    {57634, "Copy"},   {57637, "Paste"},  {57632, "Clear"},
    {kShapeCmdRotate, "Rotate"}, {kShapeCmdFlipX, "Flip X"}, {kShapeCmdFlipY, "Flip Y"},
    {kShapeCmdBringToFront, "Front"}, {kShapeCmdSendToBack, "Back"}, {kShapeCmdNextObject, "Next"},
    {sed::Mirror, "Mirror"}, {sed::Font, "Font"},
};

// What each button of the editor does: the prompt shown along the bottom
// while the pointer is over it, and after the line break its tool tip.
const struct {
    int id;
    const char* prompt;
} sed_Prompts[] = {
    {sed::NewFile, "Creates a new shape file and adds it to the list.\nNew File"},
    {sed::OpenFile, "Opens a shape file and adds it to the list.\nOpen File"},
    {sed::SaveFileAs, "Saves the selected shape file under a new name.\nSave File As"},
    {sed::Translate, "Translates the selected shape file to an older Tarnwick shape format.\nTranslate"},
    {sed::RemoveFile, "Removes the selected shape file from the list.\nRemove File"},
    {57643, "Undoes the last edit.\nUndo"},
    {57635, "Cuts the selected objects to the clipboard.\nCut"},
    {57634, "Copies the selected objects to the clipboard.\nCopy"},
    {57637, "Pastes the objects of the clipboard.\nPaste"},
    {57632, "Deletes the selected objects.\nClear"},
    {sed::ToolSelect, "Enables Select mode. Click or drag to select objects and drag them to move them.\nSelect"},
    {sed::ToolRectangle, "Draws a rectangle. Click and drag in the drawing area.\nRectangle"},
    {sed::ToolDiamond, "Draws a diamond. Click and drag in the drawing area.\nDiamond"},
    {sed::ToolEllipse, "Draws an ellipse; with Shift held, a circle. Click and drag in the drawing area.\nEllipse"},
    {sed::ToolArc, "Draws an arc. Click and drag in the drawing area.\nArc"},
    {sed::ToolBlock, "Draws a block whose sides carry pins. Click and drag in the drawing area.\nBlock"},
    {sed::ToolLine, "Draws a line. Click and drag in the drawing area.\nLine"},
    {sed::ToolPolyClosed,
     "Draws a closed polygon. Click each corner; click the first again or right-click to end.\nClosed Polygon"},
    {sed::ToolPolyOpen, "Draws an open polygon. Click each corner; right-click to end.\nOpen Polygon"},
    {sed::ToolRoot, "Includes another shape of the library. Click where it goes.\nIncluded Shape"},
    {sed::ToolText, "Adds a text. Click where it goes.\nText"},
    {17594, "Draws a seven-segment display.\nSeven Segment"},
    {17595, "Draws a digital LED.\nDigital LED"},
    {17596, "Draws a switch.\nSwitch"},
    {17597, "Draws an SPST switch.\nSPST Switch"},
    {17598, "Draws an SPDT switch.\nSPDT Switch"},
    {17599, "Draws a DPST switch.\nDPST Switch"},
    {17600, "Draws a traffic light.\nTraffic Light"},
    {17601, "Draws a meter.\nMeter"},
    {17602, "Draws an analog bar.\nAnalog Bar"},
    {17603, "Draws a relay.\nRelay"},
    {17604, "Draws an analog LED.\nAnalog LED"},
    {17605, "Draws a motor.\nMotor"},
    {17606, "Draws a current arrow.\nCurrent Arrow"},
    {sed::Transparent, "New objects are drawn hollow; so is the selection.\nTransparent"},
    {sed::Solid, "New objects are drawn filled; so is the selection.\nSolid"},
    {sed::Grid, "Shows or hides the grid.\nGrid"},
    {sed::GridSnap, "Snaps what is drawn and moved to the grid.\nGrid Snap"},
    {sed::ZoomOut, "Shows the shape smaller.\nZoom Out"},
    {sed::ZoomIn, "Shows the shape larger.\nZoom In"},
    {kShapeCmdBringToFront, "Brings the selected objects to the front.\nBring To Front"},
    {kShapeCmdSendToBack, "Sends the selected objects to the back.\nSend To Back"},
    {kShapeCmdNextObject, "Selects the next object.\nNext Object"},
    {sed::Font, "Changes the font of the selected texts and of new texts.\nFont"},
    {kShapeCmdFlipX, "Flips the selected objects left to right.\nFlip X"},
    {kShapeCmdFlipY, "Flips the selected objects top to bottom.\nFlip Y"},
    {kShapeCmdRotate, "Rotates the selected objects by 90 degrees.\nRotate"},
    {sed::Mirror, "Adds a mirror image of the selected objects.\nMirror"},
};

// Builds the layout in dialog units, placing the button rows by advancing x through the tables.
// The drawing area is not a control here: OnInitDialog creates it as a child window in the space
// left free to the right of kSedColumn and below kSedAreaTop.
platform::DialogDesc sed_Desc() {
    platform::DialogDesc d;
    d.caption = "Shape Editor";
    d.cx = kSedWidth;
    d.cy = kSedHeight;
    d.controls.push_back({ControlKind::ComboBox, sed::Library, "", 4, 4, 3 * kSedColumn, 120, 0});
    // Starts right of the combo: 4 + 3 * 86 + 6 = 268. Eleven steps of 37 end at 675, inside the
    // width of 732.
    int x = 4 + 3 * kSedColumn + 6;
    for (size_t i = 0; i < kSedFirstRowTools; ++i) {
        d.controls.push_back(
            {ControlKind::Button, sed_Tools[i].id, sed_Tools[i].caption, x, 4, 36, 13, platform::style::NoTabStop});
        x += 37;
    }
    // The library files and the displays, on a row over the drawing area.
    x = 4 + kSedColumn + 4;
    for (const auto& file : sed_Files) {
        d.controls.push_back({ControlKind::Button, file.id, file.caption, x, kSedAreaTop - 17, 36, 13,
                              platform::style::NoTabStop});
        x += 37;
    }
    // The five file buttons take x from 94 to 279; after this gap the thirteen displays start at
    // 283 and, at 33 apiece, end at 712. They are narrower than the other buttons so that the row
    // fits.
    x += 4;
    for (size_t i = kSedFirstRowTools; i < std::size(sed_Tools); ++i) {
        d.controls.push_back({ControlKind::Button, sed_Tools[i].id, sed_Tools[i].caption, x, kSedAreaTop - 17, 32, 13,
                              platform::style::NoTabStop});
        x += 33;
    }
    // The edits of the selection and the view, along the top of the drawing area.
    x = 4 + kSedColumn + 4;
    for (const auto& edit : sed_Edits) {
        d.controls.push_back({ControlKind::Button, edit.id, edit.caption, x, 21, 30, 13, platform::style::NoTabStop});
        x += 31;
    }
    for (const auto& command : sed_Commands) {
        d.controls.push_back(
            {ControlKind::Button, command.id, command.caption, x + 3, 21, 30, 13, platform::style::NoTabStop});
        x += 31;
    }
    d.controls.push_back({ControlKind::Edit, sed::Name, "", 4, 21, kSedColumn, 12, 0});
    // Three button rows are reserved at the bottom of the left column: 357 - 3 * 18 - 2 = 301. The
    // shape list gets what lies between y 37 and there, 262 units.
    const int buttonsTop = kSedHeight - 3 * kSedButtonRow - 2;
    d.controls.push_back({ControlKind::ListBox, sed::List, "", 4, 37, kSedColumn, buttonsTop - 37 - 2, 0});
    const struct {
        int id;
        const char* text;
    } buttons[] = {{sed::Add, "&Add"},       {sed::Delete, "&Delete"}, {sed::Revert, "Revert"},
                   {sed::Editor, "Editor..."}, {sed::Close, "&Close"},   {sed::Help, "&Help..."}};
    // Two buttons share the column: 86 / 2 - 2 = 41 wide, at x 4 and x 49. The index gives the
    // place, i % 2 the column and i / 2 the row, so button 3 (Editor) stands at the right of the
    // second row.
    const int half = kSedColumn / 2 - 2;
    for (int i = 0; i < 6; ++i)
        d.controls.push_back({ControlKind::Button, buttons[i].id, buttons[i].text, 4 + (i % 2) * (half + 4),
                              buttonsTop + (i / 2) * kSedButtonRow, half, 14, 0});
    return d;
}

// The sizes are compared first because this form of std::equal reads as many characters of b as a
// has. The casts to unsigned char are needed since tolower is undefined for negative values other
// than EOF.
bool sed_EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Relies on the numeric order of the kind constants: the range runs from kShapeMotor up to
// kShapeSpstSwitch, and kShapeSwitch is tested by itself. A new display kind has to fall in that
// range or be added here, otherwise it is not forced onto the grid while drawn.
bool sed_IsDisplayKind(int kind) { return (kind <= kShapeSpstSwitch && kind >= kShapeMotor) || kind == kShapeSwitch; }

}  // namespace

// One set of settings for the whole program run: zoom, grid, snap, fill, text font and the last
// library and shape. The editor and the Object Editor both change it through this reference, so a
// change made in one is seen at once by the other.
ShapeEditorSettings& ShapeEditorRemembered() {
    static ShapeEditorSettings settings;
    return settings;
}

// ---- the drawing area ---------------------------------------------------------------------

class CShapeAreaWnd final : public platform::Window {
public:
    explicit CShapeAreaWnd(CShapeEditDlg& owner) : owner_(owner) {}
    // The window is destroyed here and not left to the base class, so that a message arriving
    // during destruction still finds the overrides and owner_ in place.
    ~CShapeAreaWnd() override { Destroy(); }

protected:
    void OnPaint(platform::DrawSurface& surface, const platform::Rect&) override { owner_.PaintArea(surface); }
    void OnMouseDown(platform::MouseButton button, platform::Point p, unsigned keyFlags) override {
        SetFocus();
        // With the mouse captured, moves and the release still arrive when the pointer leaves the
        // area. AutoScroll depends on this, since it scrolls when the pointer is at or beyond an
        // edge.
        SetCapture();
        owner_.AreaButtonDown(button, p, keyFlags);
    }
    void OnMouseUp(platform::MouseButton button, platform::Point p, unsigned keyFlags) override {
        ReleaseCapture();
        owner_.AreaButtonUp(button, p, keyFlags);
    }
    void OnMouseMove(platform::Point p, unsigned keyFlags) override { owner_.AreaMouseMove(p, keyFlags); }
    void OnDoubleClick(platform::MouseButton, platform::Point p, unsigned) override { owner_.AreaDoubleClick(p); }
    // Works in pixels, not shape units, so a line step is 32 pixels at each zoom. The new position
    // is stored in the scroll bar itself, from which ToUnits and ToArea read it back for painting
    // and hit testing.
    void OnScroll(platform::ScrollBar bar, platform::ScrollCode code, int thumb) override {
        platform::ScrollState s = GetScrollState(bar);
        const int line = 8 * 4;
        switch (code) {
            case platform::ScrollCode::LineUp: s.pos -= line; break;
            case platform::ScrollCode::LineDown: s.pos += line; break;
            case platform::ScrollCode::PageUp: s.pos -= 10 * line; break;
            case platform::ScrollCode::PageDown: s.pos += 10 * line; break;
            case platform::ScrollCode::Thumb: s.pos = thumb; break;
            case platform::ScrollCode::Top: s.pos = s.min; break;
            case platform::ScrollCode::Bottom: s.pos = s.max; break;
        }
        // The last position is max - page + 1, so that the final page ends at max: with max 1000
        // and a page of 300 it is 701. The inner max keeps the upper bound from falling below min
        // when the content is smaller than the window, which std::clamp does not allow.
        s.pos = std::clamp(s.pos, s.min, std::max(s.min, s.max - s.page + 1));
        SetScrollState(bar, s);
        Invalidate();
    }

private:
    CShapeEditDlg& owner_;
};

// ---- the dialog ----------------------------------------------------------------------------

CShapeEditDlg::CShapeEditDlg(platform::Window* parent) : CDialog2(sed::Dialog, &sed_position, parent) {
    sed_RegisterMessages();
    SetDescription(sed_Desc());
}

// Defined in this file because CShapeAreaWnd is a complete type here, which destroying the area
// through its owning pointer may need.
CShapeEditDlg::~CShapeEditDlg() = default;

// May be null, for instance when the standard library could not be loaded and the list is empty,
// so callers test the result.
ShapeLibrary* CShapeEditDlg::CurrentLibrary() const { return ShapeLibraries().At(library_); }

// The gate for each change to the objects: a library must be current, it must be writable, and a
// shape must be open. The mouse handlers and the edit commands ask it first.
bool CShapeEditDlg::Writable() const {
    const ShapeLibrary* library = CurrentLibrary();
    return library && library->writable && shape_;
}

bool CShapeEditDlg::OnInitDialog() {
    const bool focus = CDialog2::OnInitDialog();
    PromptBar().Attach(3, 1);
    PromptBar().SetPaneWidth(1, 50);
    PromptBar().SetPaneWidth(2, 50);
    // A height of zero marks a font that has not been set yet; it becomes 8 points once, and a
    // font chosen later is left alone.
    if (ShapeEditorRemembered().textFont.height == 0)
        ShapeEditorRemembered().textFont.height = static_cast<int16_t>(PointsToLogicalHeight(8));
    libraryChanged_ = false;
    session_.modified = false;
    // Has to exist before the first EditShape below, which copies the opened shape into *backup_.
    backup_ = std::make_unique<Shape>();

    ShapeLibraryList& libraries = ShapeLibraries();
    // With nothing loaded the editor falls back on the standard library. If that fails to load,
    // its entry is taken out again, leaving the list empty rather than holding a library without
    // contents.
    if (libraries.Count() == 0) {
        const int index = libraries.AddShapeLibrary(StandardShapeLibraryPath());
        if (libraries.LoadShapeLibrary(index, true) != 0) libraries.RemoveShapeLibrary(index);
    }
    // Remembers the file each library stands for as the session begins. Answering No in
    // SaveLibraryChanges reloads from this path; an empty one there means a new file, which is
    // dropped from the list instead.
    for (int i = 0; i < libraries.Count(); ++i) libraries.At(i)->editorStartPath = libraries.At(i)->path;

    const ShapeEditorSettings& remembered = ShapeEditorRemembered();
    // The remembered index may be stale. With three libraries a remembered 5 becomes 2; with none
    // the bounds collapse to 0 and CurrentLibrary is left to report that nothing is there.
    library_ = std::clamp(remembered.library, 0, std::max(0, libraries.Count() - 1));
    tool_ = sed::ToolSelect;

    // Created before EditShape is called, because UpdateScrollRanges does nothing as long as the
    // area does not exist and the first shape would open without scroll ranges.
    area_ = std::make_unique<CShapeAreaWnd>(*this);
    // In dialog units this is the rectangle from (94, 54) to (728, 353), a margin of 4 at the
    // right and bottom edges.
    const platform::Rect areaRect = MapDialogRect(platform::Rect{4 + kSedColumn + 4, kSedAreaTop, kSedWidth - 4, kSedHeight - 4});
    area_->Create(this, areaRect, "", platform::StyleVisible);
    area_->SetBackgroundColor(platform::MakeColor(255, 255, 255));

    FillLibraryCombo();
    FillShapeList();
    Shape* first = nullptr;
    if (ShapeLibrary* library = CurrentLibrary()) {
        // Reopens the shape edited last time; if this library has no such name, its first shape
        // opens, and an empty library leaves first null.
        first = library->FindOwnShape(remembered.lastShape);
        if (!first && !library->shapes.empty()) first = library->shapes.front().get();
    }
    EditShape(first, true);
    // The tool tip is the part of the entry behind the line break; OnPrompt shows the part before
    // it. An entry without a break would get an empty tip.
    for (const auto& entry : sed_Prompts) {
        const char* tip = std::strchr(entry.prompt, '\n');
        platform::SetControlToolTip(*this, entry.id, tip ? tip + 1 : "");
    }
    // Drives the scrolling of a drag whose pointer rests at the edge: no mouse moves arrive then,
    // so OnTimer has to carry the drag on.
    SetTimer(sed::AutoScrollTimer, sed::AutoScrollMilliseconds);
    area_->SetFocus();
    (void)focus;
    // The focus was given to the drawing area just above; false tells the dialog code not to move
    // it to the first control.
    return false;
}

// Ids missing from sed_Prompts get an empty string from ShapeEditorPrompt and are passed to the
// base class, so standard prompts keep working.
void CShapeEditDlg::OnPrompt(int id) {
    const char* prompt = ShapeEditorPrompt(id);
    if (!*prompt) {
        CDialog2::OnPrompt(id);
        return;
    }
    const char* end = std::strchr(prompt, '\n');
    PromptBar().SetText(end ? std::string(prompt, end) : std::string(prompt));
}

void CShapeEditDlg::FillLibraryCombo() {
    // While filling_ is set, OnControl ignores notifications. Without it, resetting and selecting
    // here could be taken for a choice by the user and run SwitchLibrary.
    filling_ = true;
    Reset(sed::Library);
    ShapeLibraryList& libraries = ShapeLibraries();
    for (int i = 0; i < libraries.Count(); ++i) Add(sed::Library, libraries.At(i)->path);
    SetSel(sed::Library, libraries.Count() ? library_ : -1);
    filling_ = false;
}

// Rebuilds the list from the current library. It must run after shapes were added, deleted or
// reloaded, because each line carries a raw Shape pointer as its item data and OnControl opens
// whatever that pointer names.
void CShapeEditDlg::FillShapeList() {
    filling_ = true;
    Reset(sed::List);
    ShapeLibrary* library = CurrentLibrary();
    if (!library) {
        filling_ = false;
        return;
    }
    // A shape no definition draws and no other shape includes is shown as
    // unused, so that the user sees what can go.
    ShapeLibraries().ClearShapeUsedMarks();
    // All component libraries are searched, since a definition in any of them may draw with a
    // shape of this library. The automatic macro shape is skipped and so does not count as a use.
    for (int l = 0; l < ComponentLibraryCount(); ++l)
        for (ComponentDef* def = ComponentLibraryAt(l)->First(); def; def = static_cast<ComponentDef*>(def->next))
            if (def->shapeLink && def->shapeLink != AutoMacroShape()) MarkShapeUsed(def->shapeLink);
    // Inclusion counts as use as well: a shape drawn by no component but included in another one
    // is listed without the suffix. Null links are passed over.
    for (const auto& shape : library->shapes)
        for (Shape* included : shape->rootLinks)
            if (included) MarkShapeUsed(included);
    for (const auto& shape : library->shapes) {
        const int line = Add(sed::List, shape->used ? shape->name : shape->name + " (not used)");
        // The list does not own the shape. RenameShape finds the line by this pointer and not by
        // its text, which may carry the suffix.
        SetItemData(sed::List, line, reinterpret_cast<intptr_t>(shape.get()));
    }
    ShapeLibraries().ClearShapeUsedMarks();
    filling_ = false;
}

// Derives the state of the controls from the library, the shape and the remembered zoom. It is
// called after each of these changes; Revert is left out because EditShape and Repaint look after
// it.
void CShapeEditDlg::UpdateControls() {
    const ShapeLibrary* library = CurrentLibrary();
    const bool writable = library && library->writable;
    const bool editable = writable && shape_;
    EnableControl(sed::Name, editable);
    EnableControl(sed::Delete, editable);
    EnableControl(sed::Editor, editable);
    EnableControl(sed::List, shape_ != nullptr);
    EnableControl(sed::Add, writable);
    for (const auto& tool : sed_Tools) EnableControl(tool.id, editable);
    for (const auto& edit : sed_Edits) EnableControl(edit.id, editable);
    // The limits match the clamp in ZoomBy. Starting from 1 the steps are 0.5, 1, 2, 4 and 8, so
    // at either end the button that would change nothing is disabled.
    EnableControl(sed::ZoomIn, shape_ && ShapeEditorRemembered().zoom < 8);
    EnableControl(sed::ZoomOut, shape_ && ShapeEditorRemembered().zoom > 0.5);
    // PaintArea draws no grid below zoom 1, so the button would have no visible effect there.
    EnableControl(sed::Grid, ShapeEditorRemembered().zoom >= 1);
    EnableControl(sed::SaveFileAs, library != nullptr);
    EnableControl(sed::Translate, library != nullptr);
    // The last library cannot be removed; RemoveLibrary makes the same test itself because a
    // command can reach it without the button.
    EnableControl(sed::RemoveFile, ShapeLibraries().Count() > 1);
}

// Moves the session from one shape to another. The order matters: the pending polygon joins the
// old shape, the old shape is packed, and then shape_ is switched. A caller that has deleted the
// old shape, or wants its edits dropped, must first clear shape_ or session_.modified, or the
// edits are written into it here.
void CShapeEditDlg::EditShape(Shape* shape, bool backup) {
    CommitPolygon();
    if (shape_ && session_.modified) {
        // Leaving a changed shape writes it into the library in memory, not to disk.
        // libraryChanged_ remembers that, so the save question still comes even when the next
        // shape stays untouched.
        libraryChanged_ = true;
        session_.StoreInto(*shape_);
    }
    shape_ = shape;
    UpdateControls();
    filling_ = true;
    if (!shape) {
        session_.objects.clear();
        session_.SetUndoKind(kUndoNothing);
        SetText(sed::Name, "");
        filling_ = false;
        Repaint();
        return;
    }
    // The copy that RevertShape returns to. Passing false keeps the earlier copy, which is how a
    // reverted shape can be edited and reverted again.
    if (backup) *backup_ = *shape;
    // Nothing to revert right after opening. Repaint enables the button again once the session is
    // marked modified.
    EnableControl(sed::Revert, false);
    session_.Load(*shape);
    scroll_ = platform::Point{0, 0};
    UpdateScrollRanges();
    // Selects the line by its pointer, under filling_, so that selecting it does not come back
    // through OnControl as a new choice.
    for (int i = 0; i < Count(sed::List); ++i)
        if (GetItemData(sed::List, i) == reinterpret_cast<intptr_t>(shape)) SetSel(sed::List, i);
    SetText(sed::Name, shape->name);
    filling_ = false;
    Repaint();
}

// Called after practically any change, which makes it the place where Revert gets enabled. The
// existence test allows calls from before the drawing area is created.
void CShapeEditDlg::Repaint() {
    if (area_ && area_->Exists()) area_->Invalidate();
    if (shape_ && session_.modified) EnableControl(sed::Revert, true);
}

// Sets both scroll bars for the present zoom and window size. The range is the editor's square
// extent in pixels, so doubling the zoom doubles it, while the page stays the visible client size.
void CShapeEditDlg::UpdateScrollRanges() {
    if (!area_ || !area_->Exists()) return;
    const double zoom = ShapeEditorRemembered().zoom;
    const int extent = static_cast<int>(kShapeEditorExtent * zoom);
    const platform::Rect client = area_->ClientRect();
    for (platform::ScrollBar bar : {platform::ScrollBar::Horizontal, platform::ScrollBar::Vertical}) {
        const bool horizontal = bar == platform::ScrollBar::Horizontal;
        platform::ScrollState s;
        s.max = extent;
        s.page = std::max(1, horizontal ? client.Width() : client.Height());
        const int old = horizontal ? scroll_.x : scroll_.y;
        s.pos = std::clamp(old, 0, std::max(0, s.max - s.page + 1));
        area_->SetScrollState(bar, s);
    }
}

// Turns an area pixel into shape units and is the inverse of ToArea. At zoom 2 with the bar at
// 100, pixel 60 gives (60 + 100) / 2 = 80. The result is cut off, not rounded, and is not limited
// to the extent; DragTo does that itself.
int32_t CShapeEditDlg::ToUnits(int pixels, bool vertical) const {
    const int scroll = area_ ? area_->GetScrollState(vertical ? platform::ScrollBar::Vertical
                                                                : platform::ScrollBar::Horizontal)
                                   .pos
                             : 0;
    return static_cast<int32_t>((pixels + scroll) / ShapeEditorRemembered().zoom);
}

// Turns shape units into area pixels: at zoom 2 with the bar at 100, unit 80 lands on 80 * 2 - 100
// = 60. For (0, 0) it gives the negated scroll position, which PaintArea uses as the drawing
// offset.
platform::Point CShapeEditDlg::ToArea(int32_t x, int32_t y) const {
    const double zoom = ShapeEditorRemembered().zoom;
    const int sx = area_ ? area_->GetScrollState(platform::ScrollBar::Horizontal).pos : 0;
    const int sy = area_ ? area_->GetScrollState(platform::ScrollBar::Vertical).pos : 0;
    return platform::Point{static_cast<int>(x * zoom) - sx, static_cast<int>(y * zoom) - sy};
}

// Looks the active tool up in sed_Tools; an unknown id counts as the Select tool, kShapeNone. The
// answer follows tool_, so it must be asked before tool_ changes if it is to describe what is
// being drawn.
int CShapeEditDlg::KindOfTool() const {
    for (const auto& tool : sed_Tools)
        if (tool.id == tool_) return tool.kind;
    return kShapeNone;
}

// The panes show shape units, not pixels, so the numbers for a given spot of the shape stay the
// same when it is zoomed or scrolled.
void CShapeEditDlg::ShowPosition(platform::Point p) {
    char text[32];
    std::snprintf(text, sizeof text, "x=%d", static_cast<int>(ToUnits(p.x, false)));
    PromptBar().SetPaneText(1, text);
    std::snprintf(text, sizeof text, "y=%d", static_cast<int>(ToUnits(p.y, true)));
    PromptBar().SetPaneText(2, text);
}

// ---- painting

void CShapeEditDlg::PaintArea(platform::DrawSurface& surface) {
    const ShapeEditorSettings& settings = ShapeEditorRemembered();
    const double zoom = settings.zoom;
    const platform::Rect client = area_->ClientRect();
    surface.FillRect(client, platform::BrushDesc::Solid(platform::MakeColor(255, 255, 255)));
    const platform::Point origin = ToArea(0, 0);
    const platform::Color gridColor = platform::MakeColor(128, 128, 128);
    if (settings.grid && zoom >= 1) {
        surface.SetPen(platform::PenDesc::Solid(gridColor));
        // Grid points lie 8 units apart, so 16 pixels at zoom 2. The test for zoom 1 or more also
        // keeps the step from becoming too small.
        const int step = static_cast<int>(8 * zoom);
        // Finds the grid point at or just before the left edge, so that no points off screen are
        // drawn. With the origin at -100 and a step of 16, 100 / 16 gives 6 whole steps, and
        // drawing starts at -100 + 96 = -4.
        const int firstX = origin.x + ((client.left - origin.x) / step) * step;
        const int firstY = origin.y + ((client.top - origin.y) / step) * step;
        for (int y = firstY; y < client.bottom; y += step)
            for (int x = firstX; x < client.right; x += step) {
                if (zoom > 1) {
                    surface.MoveTo({x - 1, y});
                    surface.LineTo({x + 2, y});
                    surface.MoveTo({x, y - 1});
                    surface.LineTo({x, y + 2});
                } else {
                    surface.SetPixel({x, y}, gridColor);
                }
            }
        // The shape's origin.
        const platform::Point o = ToArea(kShapeEditorOffset, kShapeEditorOffset);
        surface.SetBrush(platform::BrushDesc::Null());
        surface.Ellipse({o.x - 4, o.y - 4, o.x + 5, o.y + 5});
        surface.MoveTo({o.x, o.y - 4});
        surface.LineTo({o.x, o.y + 5});
        surface.MoveTo({o.x - 4, o.y});
        surface.LineTo({o.x + 5, o.y});
    }
    ShapeRenderer renderer(kDrawModeNormal, &surface);
    // Zoom and offset repeat the mapping of ToArea, so the objects drawn by the renderer line up
    // with the grid, the selection box and the hit tests.
    renderer.zoom = zoom;
    renderer.offsetX = origin.x;
    renderer.offsetY = origin.y;
    DrawShapeObjects(renderer, session_.objects, kDrawRecord | kDrawHandles);

    // What the mouse is making.
    auto drawTemporary = [&](int kind, const ShapeRect& rect) {
        // A throwaway object marked as selected, so that the preview goes through the same drawing
        // code as a finished object. Nothing is put into the session until the button is released.
        ShapeObject temporary;
        temporary.kind = kind;
        temporary.flags = kRecordSelected;
        temporary.rect = rect;
        DrawShapeObject(renderer, temporary, kDrawRecord | kDrawHandles);
    };
    if (drag_ == Drag::NewObject) {
        const int kind = KindOfTool();
        const ShapeRect dragged{pressX_, pressY_, cornerX_, cornerY_};
        if (IsRectangleKind(kind)) drawTemporary(kind, dragged);
        // A block is previewed as a plain rectangle; its object is made by AddBlock when the
        // button is released.
        if (kind == kShapeBlock) drawTemporary(kShapeRectangle, dragged.Normalized());
        if (kind == kShapeArc) {
            // An arc has no simple box form, so its payload is built just as AreaButtonUp builds
            // it and added to a local list. Preview and final arc therefore agree.
            ShapeObjectList arc;
            const std::vector<uint8_t> payload =
                ArcPayload(dragged.Normalized(), pressX_, pressY_, cornerX_, cornerY_);
            if (AddShapeObject(arc, payload.data(), kArcPayloadSize, 0, 0, kShapeArc, kRecordSelected, 0, nullptr))
                DrawShapeObject(renderer, arc.back(), kDrawRecord | kDrawHandles);
        }
    }
    if (drag_ == Drag::SelectBox) {
        const platform::Point a = ToArea(pressX_, pressY_), b = ToArea(cornerX_, cornerY_);
        platform::PenDesc dotted = platform::PenDesc::Solid(platform::MakeColor(0, 0, 0));
        dotted.style = platform::PenStyle::Dot;
        surface.SetPen(dotted);
        surface.SetBrush(platform::BrushDesc::Null());
        // The user may drag in any direction, so the corners are sorted before the rectangle is
        // drawn.
        surface.Rectangle({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
    }
    if (drag_ == Drag::Polygon && !polygon_.empty()) {
        std::vector<platform::Point> points;
        for (const ShapeDragCorner& c : polygon_) points.push_back(ToArea(c.x, c.y));
        // The pointer position is added as a last, provisional point, which makes the next side
        // follow the mouse. The figure is drawn open even for a closed polygon.
        points.push_back(ToArea(cornerX_, cornerY_));
        surface.SetPen(platform::PenDesc::Solid(platform::MakeColor(255, 0, 0)));
        surface.Polyline(points.data(), static_cast<int>(points.size()));
    }
}

// ---- the mouse

void CShapeEditDlg::AreaButtonDown(platform::MouseButton button, platform::Point p, unsigned keyFlags) {
    // In a read-only library a press does nothing at all, not even select.
    if (!Writable()) return;
    session_.pasteCount = 0;
    const bool snap = ShapeEditorRemembered().snap;
    int32_t x = ToUnits(p.x, false), y = ToUnits(p.y, true);
    // The right button ends a polygon and has no other use here; without one CommitPolygon returns
    // at once.
    if (button == platform::MouseButton::Right) {
        CommitPolygon();
        return;
    }
    buttonDown_ = true;
    if (drag_ == Drag::Polygon) return;  // points are added on release
    // Raw, unsnapped units: hit testing and moving need the true point. For a new object the
    // snapped values replace pressX_ and pressY_ further down.
    pressX_ = lastX_ = x;
    pressY_ = lastY_ = y;
    moveDx_ = moveDy_ = 0;
    // Holding Ctrl makes any drawing tool act as Select for this press, so an object can be picked
    // without changing the tool.
    const int kind = (keyFlags & platform::MouseControl) ? kShapeNone : KindOfTool();
    if (kind == kShapeText || kind == kShapeRoot) {
        // Both ask first; the button's release then belongs to no drag.
        buttonDown_ = false;
        if (kind == kShapeText) AddTextAt(x, y);
        else AddIncludedShapeAt(x, y);
        Repaint();
        return;
    }
    if (kind != kShapeNone) {
        // Blocks and displays go onto the grid even with snapping off. DragTo applies the same
        // rule, so both corners of such an object lie on the grid.
        if (snap || kind == kShapeBlock || sed_IsDisplayKind(kind)) {
            x = SnapToShapeGrid(x);
            y = SnapToShapeGrid(y);
        }
        // The opposite corner starts on the press point. A click without a drag thus leaves an
        // empty box, which AreaButtonUp drops; the motor below is the exception, as its corner is
        // set at once.
        pressX_ = cornerX_ = x;
        pressY_ = cornerY_ = y;
        if (kind == kShapeMotor) {
            // A motor has one size whatever the drag.
            cornerX_ = x + 48;
            cornerY_ = y + 40;
        }
        if (kind == kShapePolyClosed || kind == kShapePolyOpen) {
            drag_ = Drag::Polygon;
            // The press sets the first corner. Later corners come from the releases, so pressing,
            // dragging and letting go elsewhere gives two corners at once.
            polygon_.assign(1, ShapeDragCorner{x, y});
        } else {
            drag_ = Drag::NewObject;
        }
        return;
    }
    // Selecting at the point.
    int handle = 0;
    const int hit = HitTestShapeObjects(session_.objects, x, y, handle);
    if (hit < 0) {
        // A press on empty ground drops the selection and starts a selection box; if the box stays
        // empty, the click has simply deselected.
        SelectAllShapeObjects(session_.objects, 0);
        drag_ = Drag::SelectBox;
        cornerX_ = x;
        cornerY_ = y;
    } else {
        ShapeObject& object = session_.objects[size_t(hit)];
        if (keyFlags & platform::MouseShift) {
            // Shift toggles this one object and leaves the rest of the selection as it was.
            object.flags ^= kRecordSelected;
        } else if (!(object.flags & kRecordSelected)) {
            // Clicking an unselected object selects it alone. A selected one is left as it is, so
            // a group can be dragged by any of its members.
            SelectAllShapeObjects(session_.objects, 0);
            object.flags |= kRecordSelected;
        }
        // Handles from kShapeHandleArcStart on do not reshape the box, and an object just
        // deselected with Shift starts no drag. A selected object grabbed elsewhere is moved.
        if (handle && handle < kShapeHandleArcStart && (object.flags & kRecordSelected)) {
            drag_ = Drag::Reshape;
            reshapeIndex_ = hit;
            reshapeHandle_ = handle;
            cornerX_ = x;
            cornerY_ = y;
        } else if (object.flags & kRecordSelected) {
            drag_ = Drag::Moving;
            // With Ctrl held the drag copies: the selection is duplicated into the same list,
            // without an offset, before the move begins.
            if (keyFlags & platform::MouseControl) CopyShapeObjects(session_.objects, session_.objects, 0, 0, 0);
        }
    }
    Repaint();
}

// The point and keys are kept for OnTimer, which repeats the drag with them while the mouse rests.
// Scrolling comes before DragTo because the scroll position decides which shape units the pixel
// stands for.
void CShapeEditDlg::AreaMouseMove(platform::Point p, unsigned keyFlags) {
    ShowPosition(p);
    lastPoint_ = p;
    lastKeys_ = keyFlags;
    AutoScroll(p);
    DragTo(p, keyFlags);
}

// Returns whether anything scrolled, so that OnTimer does not repeat the drag once the edge of the
// drawing is reached. A polygon scrolls with no button down, since its sides follow the free
// pointer.
bool CShapeEditDlg::AutoScroll(platform::Point p) {
    if (!area_ || !area_->Exists() || drag_ == Drag::None || (!buttonDown_ && drag_ != Drag::Polygon)) return false;
    const platform::Rect client = area_->ClientRect();
    const int step = std::max(1, static_cast<int>(8 * ShapeEditorRemembered().zoom));
    bool scrolled = false;
    for (platform::ScrollBar bar : {platform::ScrollBar::Horizontal, platform::ScrollBar::Vertical}) {
        const bool horizontal = bar == platform::ScrollBar::Horizontal;
        const int at = horizontal ? p.x : p.y;
        // The outermost pixel counts as outside, which lets scrolling work when the area touches
        // the screen's edge. In a client 400 wide, 0 scrolls left, 399 scrolls right, and 1 to 398
        // do nothing.
        const int low = (horizontal ? client.left : client.top) + 1;
        const int high = (horizontal ? client.right : client.bottom) - 1;
        const int direction = at < low ? -1 : at >= high ? 1 : 0;
        if (!direction) continue;
        platform::ScrollState state = area_->GetScrollState(bar);
        // One step is 8 units at the present zoom, so 16 pixels at zoom 2. The position is clamped
        // as in OnScroll, and a bar already at its end is skipped below.
        const int pos =
            std::clamp(state.pos + direction * step, state.min, std::max(state.min, state.max - state.page + 1));
        if (pos == state.pos) continue;
        state.pos = pos;
        area_->SetScrollState(bar, state);
        scrolled = true;
    }
    if (scrolled) Repaint();
    return scrolled;
}

void CShapeEditDlg::OnTimer(int id) {
    if (id != sed::AutoScrollTimer) {
        CDialog2::OnTimer(id);
        return;
    }
    // The pointer may rest outside the area: the drag goes on following it.
    if (AutoScroll(lastPoint_)) DragTo(lastPoint_, lastKeys_);
}

void CShapeEditDlg::DragTo(platform::Point p, unsigned keyFlags) {
    // Moves without a button are ignored, except for a polygon, whose corners are set by separate
    // clicks.
    if (!Writable() || (!buttonDown_ && drag_ != Drag::Polygon)) return;
    const bool snap = ShapeEditorRemembered().snap;
    // Keeps the dragged point within the drawing: a pointer left of the area would otherwise give
    // negative units. The extent is the same in both directions.
    int32_t x = std::clamp<int32_t>(ToUnits(p.x, false), 0, kShapeEditorExtent);
    int32_t y = std::clamp<int32_t>(ToUnits(p.y, true), 0, kShapeEditorExtent);
    switch (drag_) {
        case Drag::NewObject: {
            const int kind = KindOfTool();
            if (snap || kind == kShapeBlock || sed_IsDisplayKind(kind)) {
                x = SnapToShapeGrid(x);
                y = SnapToShapeGrid(y);
            }
            if (kind == kShapeBlock) {
                // Pins stand every 16 units along the longer side: its length
                // steps by 16, away from the press point.
                const int32_t dx = x - pressX_, dy = y - pressY_;
                // Compares the two sides to find the longer one. For a press at 40 and a pointer
                // at 64 the length is 24, and 24 % 16 is not 0, so x moves on by 8 to 72 and the
                // length becomes 32. The shorter side stays as it is.
                if (std::abs(dx) > std::abs(dy)) {
                    if (dx % 16) x += dx > 0 ? 8 : -8;
                } else if (dy % 16) {
                    y += dy > 0 ? 8 : -8;
                }
            }
            if (kind == kShapeEllipse && (keyFlags & platform::MouseShift)) {
                // A circle: the shorter side follows the longer.
                const int32_t dx = x - pressX_, dy = y - pressY_;
                const int32_t side = std::max(std::abs(dx), std::abs(dy));
                // The side keeps the direction of the drag on each axis. From (40, 40) to (100,
                // 60) the longer side is 60, so the corner goes to (100, 100); dragging up instead
                // would put it at y -20 before the limits are applied.
                x = pressX_ + (dx < 0 ? -side : side);
                y = pressY_ + (dy < 0 ? -side : side);
            }
            const ShapeDragCorner corner =
                CreationDragCorner(kind, pressX_, pressY_, x, y, kShapeEditorExtent, kShapeEditorExtent);
            // A coordinate on the anchor's would collapse the box: keep the last one.
            if (corner.x != pressX_) cornerX_ = corner.x;
            if (corner.y != pressY_) cornerY_ = corner.y;
            break;
        }
        case Drag::Moving: {
            // MoveSelection returns the step it really made, which can differ from the one asked
            // for when snapping. lastX_ and lastY_ advance by that step alone, so a remainder is
            // not lost: if a move of 3 comes back as 0, the next call is given those 3 again plus
            // the new distance.
            const ShapeDragCorner step = session_.MoveSelection(x - lastX_, y - lastY_, snap);
            lastX_ += step.x;
            lastY_ += step.y;
            // The sum of the real steps is what EndMove receives on release, as the move has
            // already been applied to the objects bit by bit.
            moveDx_ += step.x;
            moveDy_ += step.y;
            break;
        }
        case Drag::Reshape:
            // The object itself is not touched during the drag; the new corner is kept here and
            // AreaButtonUp works it into the box.
            cornerX_ = snap ? SnapToShapeGrid(x) : x;
            cornerY_ = snap ? SnapToShapeGrid(y) : y;
            break;
        case Drag::SelectBox:
        case Drag::Polygon:
            cornerX_ = x;
            cornerY_ = y;
            break;
        case Drag::None:
            break;
    }
    Repaint();
}

void CShapeEditDlg::AreaButtonUp(platform::MouseButton button, platform::Point p, unsigned) {
    // The right button did its work on the press.
    if (button != platform::MouseButton::Left) return;
    buttonDown_ = false;
    // The library may have become read-only or lost its shape since the press; the drag is then
    // dropped without a result.
    if (!Writable()) {
        drag_ = Drag::None;
        return;
    }
    const bool snap = ShapeEditorRemembered().snap;
    int32_t x = ToUnits(p.x, false), y = ToUnits(p.y, true);
    const bool solid = ShapeEditorRemembered().solid;
    switch (drag_) {
        case Drag::Polygon: {
            if (snap) {
                x = SnapToShapeGrid(x);
                y = SnapToShapeGrid(y);
            }
            const ShapeDragCorner& first = polygon_.front();
            // A click within one unit of the first corner closes the polygon, provided there are
            // two corners already. With the first at (40, 40), a release at (41, 39) ends it and
            // (42, 40) adds a corner.
            if (polygon_.size() >= 2 && std::abs(x - first.x) <= 1 && std::abs(y - first.y) <= 1) {
                CommitPolygon();
            } else if (!(polygon_.size() == 1 && x == first.x && y == first.y)) {
                polygon_.push_back(ShapeDragCorner{x, y});
            }
            Repaint();
            // Returns without touching drag_, because the polygon goes on until CommitPolygon ends
            // it.
            return;
        }
        case Drag::NewObject: {
            const int kind = KindOfTool();
            ShapeRect box{pressX_, pressY_, cornerX_, cornerY_};
            // An empty box, a plain click, makes no object. A box with one side of zero is let
            // through, which horizontal and vertical lines need.
            if (box.left != box.right || box.top != box.bottom) {
                // A two-point kind keeps its points in drag order; for the other kinds the edges
                // are sorted so that left and top are the smaller values.
                if (!IsTwoPointShapeKind(kind)) box = box.Normalized();
                if (kind == kShapeArc) {
                    // The arc runs from the press corner round to the release corner.
                    const std::vector<uint8_t> arc = ArcPayload(box, pressX_, pressY_, cornerX_, cornerY_);
                    session_.AddObject(arc.data(), kArcPayloadSize, kind, solid);
                } else if (kind == kShapeBlock) {
                    session_.AddBlock(box);
                } else {
                    session_.AddBoxObject(kind, box, solid);
                }
            }
            break;
        }
        case Drag::Reshape: {
            // A key may have cleared the object while the button was down.
            if (reshapeIndex_ < 0 || size_t(reshapeIndex_) >= session_.objects.size()) break;
            ShapeRect box = session_.objects[size_t(reshapeIndex_)].rect;
            // The handle is a set of edge bits. A corner handle carries two of them and moves two
            // edges; a side handle moves one, and the other coordinate of the corner has no
            // effect.
            if (reshapeHandle_ & kShapeHandleLeft) box.left = cornerX_;
            if (reshapeHandle_ & kShapeHandleRight) box.right = cornerX_;
            if (reshapeHandle_ & kShapeHandleTop) box.top = cornerY_;
            if (reshapeHandle_ & kShapeHandleBottom) box.bottom = cornerY_;
            // Dragging the left edge past the right one leaves them swapped, so the box is sorted
            // again except for the two-point kinds.
            if (!IsTwoPointShapeKind(session_.objects[size_t(reshapeIndex_)].kind)) box = box.Normalized();
            session_.Reshape(reshapeIndex_, box);
            break;
        }
        case Drag::SelectBox: {
            ShapeRect area = ShapeRect{pressX_, pressY_, cornerX_, cornerY_}.Normalized();
            // A box without area selects nothing, so the click that cleared the selection stays a
            // plain deselection.
            if (area.left != area.right && area.top != area.bottom)
                SelectShapeObjectsInRect(session_.objects, area, false);
            break;
        }
        case Drag::Moving:
            session_.EndMove(moveDx_, moveDy_);
            break;
        case Drag::None:
            break;
    }
    // The drag is over before the tool changes below, since OnCommand may look at drag_ through
    // CommitPolygon.
    drag_ = Drag::None;
    // "Select Mode": after each object drawn the Select tool comes back.
    if (Prefs().selectMode && tool_ != sed::ToolSelect) OnCommand(sed::ToolSelect);
    Repaint();
}

// Uses the place of the press, not the double click's own point, so it meets the object that press
// selected. A text opens its one-line dialog, any other kind the Object Editor with that object
// shown.
void CShapeEditDlg::AreaDoubleClick(platform::Point) {
    if (drag_ == Drag::Polygon) {
        CommitPolygon();
        return;
    }
    if (!Writable()) return;
    int handle = 0;
    const int hit = HitTestShapeObjects(session_.objects, pressX_, pressY_, handle);
    // An object switched off with Shift by the first click is not opened.
    if (hit < 0 || !(session_.objects[size_t(hit)].flags & kRecordSelected)) return;
    const ShapeObject& object = session_.objects[size_t(hit)];
    if (object.kind != kShapeText) {
        RunObjectEditor(hit);
        return;
    }
    // The stored string begins at kTextStringOffset, behind the other text data, and is limited by
    // the payload's own size.
    const int32_t size = static_cast<int32_t>(object.payload.size());
    CShapeTextDlg ask(this, PayloadText(object.payload.data(), size, kTextStringOffset, size));
    if (ask.DoModal() != platform::dlgid::Ok) return;
    session_.EditText(hit, ask.TextTyped());
    Repaint();
}

void CShapeEditDlg::AddTextAt(int32_t x, int32_t y) {
    ShapeEditorSettings& settings = ShapeEditorRemembered();
    CShapeTextDlg ask(this);
    // Cancelling and typing nothing both leave the shape unchanged. Text is added as not solid,
    // whatever the fill setting says.
    if (ask.DoModal() != platform::dlgid::Ok || ask.TextTyped().empty()) return;
    const std::vector<uint8_t> payload = TextPayload(x, y, settings.textFont, ask.TextTyped());
    session_.AddObject(payload.data(), static_cast<int32_t>(payload.size()), kShapeText, false);
}

void CShapeEditDlg::AddIncludedShapeAt(int32_t x, int32_t y) {
    CChooseRootShapeDlg ask(CurrentLibrary(), this);
    if (ask.DoModal() != platform::dlgid::Ok) return;
    // A shape that included itself would be drawn without end.
    if (ask.Chosen() && ask.Chosen() != shape_) session_.AddIncludedShape(ask.Chosen(), x, y);
}

// The dialog edits the shared choice through a reference, so the direction read after OK is the
// new one, and the next mirroring starts with it.
void CShapeEditDlg::MirrorSelection() {
    if (!session_.HasSelection()) return;
    MirrorBoxSettings& choice = MirrorBoxChoice();
    CMirrorBox ask(choice, this);
    if (ask.DoModal() != platform::dlgid::Ok) return;
    session_.Mirror(choice.vertical);
}

// Opens with the font of the first selected text, or the remembered font if no text is selected.
// The result does two jobs: it becomes the font of new texts and is applied to the selected ones.
void CShapeEditDlg::ChangeTextFont() {
    ShapeEditorSettings& settings = ShapeEditorRemembered();
    FontSpec font = settings.textFont;
    for (const ShapeObject& o : session_.objects)
        if ((o.flags & kRecordSelected) && o.kind == kShapeText) {
            font = TextPayloadFont(o.payload);
            break;
        }
    if (ShowFontDialog(this, font, 0) != 1) return;
    settings.textFont = font;
    session_.SetTextFont(font);
}

// Adds a library to the list and makes it current. For New and Open alike the current library's
// changes are asked about first, as EditShape can pack the shape being left but does not write the
// file.
void CShapeEditDlg::AddLibraryFile(const std::string& path, int command) {
    ShapeLibraryList& libraries = ShapeLibraries();
    if (path.empty()) {
        FillLibraryCombo();
        return;
    }
    SaveLibraryChanges(library_, false);
    const int before = libraries.Count();
    const int previous = library_;
    std::string target = path;
    if (command != sed::OpenFile && libraries.FindShapeLibraryByPath(target) >= 0) {
        // A new file never takes over a loaded library: the next free name.
        for (int n = 1;; ++n) {
            target = std::string(UserFilesDirectory()) + "/shape" + std::to_string(n) + ".shp";
            if (libraries.FindShapeLibraryByPath(target) < 0) break;
        }
    }
    // Comparing the count with its earlier value tells a new entry from a path already in the
    // list; an already loaded library is merely made current and keeps its contents.
    const int index = libraries.AddShapeLibrary(target);
    // A file that fails to load is taken out of the list again and the former library stays
    // current.
    if (command == sed::OpenFile && libraries.Count() > before && libraries.LoadShapeLibrary(index, true) != 0) {
        libraries.RemoveShapeLibrary(index);
        library_ = previous;
        FillLibraryCombo();
        return;
    }
    if (ShapeLibrary* added = libraries.At(index)) {
        if (libraries.Count() > before && command != sed::OpenFile) added->writable = true;
        // For a new file the start path is empty: there is no earlier state on disk to go back to,
        // so answering No in SaveLibraryChanges removes the library instead of reloading it.
        added->editorStartPath = command == sed::OpenFile ? added->path : std::string();
    }
    // Cleared before EditShape runs, so that it does not pack the session into a shape of the
    // library being left.
    shape_ = nullptr;
    library_ = index;
    ShapeLibrary* library = CurrentLibrary();
    FillLibraryCombo();
    FillShapeList();
    // An empty writable library gets a first shape, "Blank", so that there is something to draw
    // on. A read-only one stays without a shape.
    if (library && library->shapes.empty() && library->writable) {
        NewShape(true);
        return;
    }
    EditShape(library && !library->shapes.empty() ? library->shapes.front().get() : nullptr, true);
}

// Takes a library off the list without asking about unsaved changes; the file itself is not
// deleted by this code. At least one library remains.
void CShapeEditDlg::RemoveLibrary(int index, bool ask) {
    CommitPolygon();
    ShapeLibraryList& libraries = ShapeLibraries();
    ShapeLibrary* library = libraries.At(index);
    if (!library || libraries.Count() <= 1) return;
    if (ask && Reporter().Report(Message(sed::MsgRemoveFile)
                                     .Args(library->path)
                                     .Style(mbstyle::OkCancel | mbstyle::IconQuestion)
                                     .Parent(this)) != platform::dlgid::Ok)
        return;
    // The session is discarded before the shapes go, otherwise EditShape would write into a shape
    // that no longer exists.
    session_.modified = false;
    shape_ = nullptr;
    libraries.RemoveShapeLibrary(index);
    // Definitions may still point at shapes of the removed library, so their links are looked up
    // anew before anything draws with them.
    RelinkComponentShapes();
    // Removing an entry shifts the indices behind it, so the editor goes back to the first
    // library.
    library_ = 0;
    ShapeLibrary* first = CurrentLibrary();
    FillLibraryCombo();
    FillShapeList();
    EditShape(first && !first->shapes.empty() ? first->shapes.front().get() : nullptr, true);
}

void CShapeEditDlg::SaveLibraryAs() {
    CommitPolygon();
    ShapeLibrary* library = CurrentLibrary();
    ShapeFileChooser* chooser = ShapeLibraries().FileChooser();
    std::string path;
    if (!library || !chooser || !chooser->ChooseSavePath(library->path, nullptr, path) || path.empty()) return;
    // The open shape is packed first, since the file is written from the library's shapes and not
    // from the session.
    if (shape_ && session_.modified) {
        session_.StoreInto(*shape_);
        session_.modified = false;
    }
    const std::string old = library->path;
    const bool wasWritable = library->writable;
    // The library takes the new name before writing, because WriteShapeLibrary gets its target
    // from the library itself. If the write fails, path and write flag are put back as they were.
    library->path = path;
    library->writable = true;
    if (WriteShapeLibrary(*library, kShapeFileVersion) != 0) {
        library->path = old;
        library->writable = wasWritable;
        return;
    }
    // From here on the new file is the state that a later No returns to, and no changes are
    // pending.
    library->editorStartPath = path;
    libraryChanged_ = false;
    FillLibraryCombo();
    UpdateControls();
}

void CShapeEditDlg::Translate() {
    CommitPolygon();
    ShapeLibrary* library = CurrentLibrary();
    if (!library) return;
    CTranslateShapeDlg ask(library->path, this);
    if (ask.DoModal() != platform::dlgid::Ok || ask.PathTyped().empty()) return;
    // Refuses a path in the list, because writing there would replace the file behind a library
    // that is loaded.
    if (ShapeLibraries().FindShapeLibraryByPath(ask.PathTyped()) >= 0) {
        Reporter().Report(MessageRequest().Format("That file has already been loaded try again.").Parent(this));
        return;
    }
    if (shape_ && session_.modified) {
        libraryChanged_ = true;
        session_.StoreInto(*shape_);
    }
    // The library stays where it is; only the translation goes to the new name.
    const std::string own = library->path;
    const bool writable = library->writable;
    // Path and write flag are lent to the write for one call and restored straight after it,
    // whether or not it succeeded. The library therefore keeps its name, and its unsaved changes
    // stay marked in libraryChanged_.
    library->path = ask.PathTyped();
    library->writable = true;
    WriteShapeLibrary(*library, ask.Version());
    library->path = own;
    library->writable = writable;
    // The session was packed for the translation; loading it again brings the session in line with
    // the stored shape.
    if (shape_) session_.Load(*shape_);
    Repaint();
}

void CShapeEditDlg::ObjectsChanged() {
    session_.modified = true;
    Repaint();
}

// The Object Editor works on the session's own objects, so there is nothing to copy back
// afterwards. A result of 1 means that something changed.
void CShapeEditDlg::RunObjectEditor(int first) {
    CommitPolygon();
    if (!Writable()) return;
    CObjectEditDlg editor(*this, first);
    if (editor.DoModal() == 1) ObjectsChanged();
}

// Ends the polygon being drawn and, with at least two corners, makes an object of it; a single
// corner is dropped. It does nothing in any other state, so callers use it freely before they
// change the tool, the shape or the library.
void CShapeEditDlg::CommitPolygon() {
    if (drag_ != Drag::Polygon) return;
    // The state is reset before the object is added, so a nested call through another handler
    // returns at once.
    drag_ = Drag::None;
    buttonDown_ = false;
    const int kind = KindOfTool();
    if (polygon_.size() >= 2) {
        // The count is stored as a 16-bit number, whose largest value is 32767; the cap at 32000
        // keeps it in range.
        const int n = static_cast<int>(std::min<size_t>(polygon_.size(), 32000));
        // Layout: a 20-byte head with the count in its first two bytes, then 8 bytes per corner, x
        // before y. Three corners take 44 bytes, and the second corner's x stands at 28 and its y
        // at 32.
        std::vector<uint8_t> payload(20 + 8 * size_t(n), 0);
        PutShort(payload.data(), 0, static_cast<int16_t>(n));
        for (int i = 0; i < n; ++i) {
            PutLong(payload.data(), 20 + 8 * i, polygon_[size_t(i)].x);
            PutLong(payload.data(), 24 + 8 * i, polygon_[size_t(i)].y);
        }
        // Comes after the corners are written, as the bounds are worked out from them.
        PolygonBounds(payload);
        session_.AddObject(payload.data(), static_cast<int32_t>(payload.size()), kind,
                           ShapeEditorRemembered().solid);
    }
    polygon_.clear();
    Repaint();
}

// ---- commands

bool CShapeEditDlg::OnDialogKey(int key, unsigned modifiers) {
    // Keys typed into the name box are the box's.
    if (FocusedId() == sed::Name || FocusedId() == sed::Library) return CDialog2::OnDialogKey(key, modifiers);
    const bool ctrl = modifiers & platform::ModCtrl, shift = modifiers & platform::ModShift;
    int command = 0;
    // The first match wins, so the order of the tests counts. Delete with Shift cuts and without
    // it clears. 57642, select all, has no button in the editor and is reached from here.
    if (key == platform::key::Delete) command = shift ? 57635 : 57632;
    else if (key == platform::key::Back || (ctrl && key == 'Z')) command = 57643;
    else if (ctrl && key == 'C') command = 57634;
    else if (ctrl && key == 'X') command = 57635;
    else if (ctrl && key == 'V') command = 57637;
    else if (ctrl && key == 'A') command = 57642;
    else if (shift && key == platform::key::Insert) command = 57637;
    else if (ctrl && key == platform::key::Insert) command = 57634;
    else if (ctrl && key == platform::key::Home) command = sed::ScrollStart;
    else if (ctrl && key == platform::key::End) command = sed::ScrollEnd;
    else if (ctrl && key == 'E') command = sed::SelectTool;
    else if (!ctrl && !shift && key == platform::key::Space) command = sed::ToggleTool;
    else if (ctrl && key == platform::key::Add) command = sed::ZoomIn;
    else if (ctrl && key == platform::key::Subtract) command = sed::ZoomOut;
    else if (ctrl && key == 'N') command = sed::NewFile;
    else if (ctrl && key == 'O') command = sed::OpenFile;
    // A key with no command, or one whose command nobody took, goes on to the dialog's normal key
    // handling.
    if (command && OnCommand(command)) return true;
    return CDialog2::OnDialogKey(key, modifiers);
}

// The common entry for buttons and keys. Tools and view commands are dealt with first and work on
// a read-only library too; the edits at the end need Writable. Ids that are neither go to the base
// class.
bool CShapeEditDlg::OnCommand(int id) {
    ShapeEditorSettings& settings = ShapeEditorRemembered();
    if (id == sed::SelectTool) id = sed::ToolSelect;
    // Switches between Select and the tool used before it. With Line active the key gives Select
    // and remembers Line; the next press gives Line again.
    if (id == sed::ToggleTool) id = tool_ != sed::ToolSelect ? sed::ToolSelect : previousTool_;
    for (const auto& tool : sed_Tools)
        if (tool.id == id) {
            // Comes before tool_ changes, because CommitPolygon takes the object's kind from the
            // active tool.
            CommitPolygon();
            // Choosing the active tool again must not overwrite the remembered one, or the toggle
            // would lead back to the same tool.
            if (tool_ != id) previousTool_ = tool_;
            tool_ = id;
            return true;
        }
    switch (id) {
        case sed::ScrollStart:
        case sed::ScrollEnd:
            if (area_ && area_->Exists())
                for (platform::ScrollBar bar : {platform::ScrollBar::Horizontal, platform::ScrollBar::Vertical}) {
                    platform::ScrollState state = area_->GetScrollState(bar);
                    state.pos = id == sed::ScrollStart ? state.min : std::max(state.min, state.max - state.page + 1);
                    area_->SetScrollState(bar, state);
                }
            Repaint();
            return true;
        case sed::ZoomIn: ZoomBy(2); return true;
        case sed::ZoomOut: ZoomBy(0.5); return true;
        case sed::Grid:
            settings.grid = !settings.grid;
            Repaint();
            return true;
        case sed::GridSnap: settings.snap = !settings.snap; return true;
        case sed::NewFile:
        case sed::OpenFile: {
            CommitPolygon();
            ShapeFileChooser* chooser = ShapeLibraries().FileChooser();
            std::string path;
            // A new file is named through the save dialog, an existing one picked through the open
            // dialog. Without a chooser, or on cancel, nothing happens, but the command still
            // counts as handled.
            const bool chosen = chooser && (id == sed::OpenFile ? chooser->ChooseOpenPath(ProgramDirectory(), path)
                                                                : chooser->ChooseSavePath("", nullptr, path));
            if (chosen && !path.empty()) AddLibraryFile(path, id);
            return true;
        }
        case sed::SaveFileAs: SaveLibraryAs(); return true;
        case sed::RemoveFile: RemoveLibrary(library_, true); return true;
        case sed::Translate: Translate(); return true;
        case sed::Solid:
        case sed::Transparent:
            // The setting for new objects changes even in a read-only library; the selected
            // objects follow only if the shape can be written, and only the kinds that can be
            // filled.
            settings.solid = id == sed::Solid;
            if (!Writable()) return true;
            for (ShapeObject& o : session_.objects)
                if ((o.flags & kRecordSelected) && IsFillableShapeKind(o.kind)) {
                    o.flags = settings.solid ? (o.flags | kRecordSolid) : (o.flags & ~kRecordSolid);
                    session_.modified = true;
                }
            Repaint();
            return true;
        default: break;
    }
    const bool edit = id == 57632 || id == 57634 || id == 57635 || id == 57637 || id == 57642 || id == 57643 ||
                      id == kShapeCmdRotate || id == kShapeCmdFlipX || id == kShapeCmdFlipY ||
                      id == kShapeCmdBringToFront || id == kShapeCmdSendToBack || id == kShapeCmdNextObject ||
                      id == sed::Mirror || id == sed::Font;
    if (!edit) return CDialog2::OnCommand(id);
    // The polygon becomes a finished object first, so Undo, Cut and the others work on a complete
    // list.
    CommitPolygon();
    // The command is reported as handled although nothing was done, so the key does not travel on.
    if (!Writable()) return true;
    switch (id) {
        case 57632: session_.Clear(); break;
        case 57634: session_.Copy(); break;
        case 57635: session_.Cut(); break;
        // Paste gets the last press point, whether the button is still down, and the zoom and snap
        // settings, and places the objects from these.
        case 57637: session_.Paste(pressX_, pressY_, buttonDown_, settings.zoom, settings.snap); break;
        case 57642: session_.SelectAll(); break;
        case 57643: session_.Undo(); break;
        case kShapeCmdBringToFront:
        case kShapeCmdSendToBack: session_.Reorder(id); break;
        case kShapeCmdNextObject: session_.SelectNext(); break;
        case sed::Mirror: MirrorSelection(); break;
        case sed::Font: ChangeTextFont(); break;
        // What remains of the edit ids at this point is rotate, flip X and flip Y.
        default: session_.Transform(id); break;
    }
    Repaint();
    return true;
}

void CShapeEditDlg::ZoomBy(double factor) {
    ShapeEditorSettings& settings = ShapeEditorRemembered();
    // Held between 0.5 and 8: zooming in at 8 would give 16 and is cut back to 8. UpdateControls
    // uses the same limits for the two buttons.
    settings.zoom = std::clamp(settings.zoom * factor, 0.5, 8.0);
    UpdateScrollRanges();
    UpdateControls();
    Repaint();
}

void CShapeEditDlg::OnControl(int id, platform::Notify what) {
    using platform::Notify;
    // Drops the notifications that the editor causes by filling its own controls.
    if (filling_) return;
    // A rename takes effect with each typed character and once more when the box is left;
    // RenameShape returns early when the text is unchanged.
    if (id == sed::Name && (what == Notify::TextChanged || what == Notify::FocusOut)) {
        RenameShape();
        return;
    }
    if (id == sed::List && what == Notify::SelChanged) {
        const int line = GetSel(sed::List);
        auto* shape = line >= 0 ? reinterpret_cast<Shape*>(GetItemData(sed::List, line)) : nullptr;
        // Choosing the open shape again must not reload it, as that would replace the backup that
        // Revert needs.
        if (shape && shape != shape_) EditShape(shape, true);
        return;
    }
    if (id == sed::Library && what == Notify::SelChanged) {
        SwitchLibrary();
        return;
    }
    if (what != Notify::Clicked) {
        CDialog2::OnControl(id, what);
        return;
    }
    switch (id) {
        case sed::Add: NewShape(false); return;
        case sed::Delete: DeleteShape(); return;
        case sed::Revert: RevertShape(); return;
        case sed::Close: CloseEditor(); return;
        case sed::Editor: RunObjectEditor(0); return;
        default: break;
    }
    // The tool, file and edit buttons carry command ids, so a click goes the same way as a key.
    if (!OnCommand(id)) CDialog2::OnControl(id, what);
    // The focus returns to the drawing area, so that keys such as Delete and Space go to the shape
    // and not to the button just clicked.
    if (area_) area_->SetFocus();
}

// Checks and applies the text of the name box. An empty name or one used by another shape,
// compared without regard to case, puts the old name back; changing just the case of the shape's
// own name is allowed.
void CShapeEditDlg::RenameShape() {
    ShapeLibrary* library = CurrentLibrary();
    if (!shape_ || !library || !library->writable) return;
    std::string text = GetText(sed::Name);
    if (text.size() > kShapeNameMax) text.resize(kShapeNameMax);
    if (text == shape_->name) return;
    // Restores the old name under filling_, so that setting the text is not taken for another
    // rename.
    auto putBack = [&] {
        filling_ = true;
        SetText(sed::Name, shape_->name);
        filling_ = false;
    };
    if (text.empty()) {
        putBack();
        return;
    }
    for (const auto& other : library->shapes)
        if (other.get() != shape_ && sed_EqualNoCase(other->name, text)) {
            // The old name goes back before the message opens. If the message box takes the focus,
            // the FocusOut leads here again and ends at the test for an unchanged name instead of
            // reporting twice.
            putBack();
            Reporter().Report(Message(sed::MsgNameUsed).Style(mbstyle::Ok | mbstyle::IconExclamation).Parent(this));
            return;
        }
    libraryChanged_ = true;
    shape_->name = text;
    // The renamed shape's line goes to the end of the list.
    for (int i = 0; i < Count(sed::List); ++i)
        if (GetItemData(sed::List, i) == reinterpret_cast<intptr_t>(shape_)) {
            filling_ = true;
            const std::string line = GetItemText(sed::List, i);
            // The suffix " (not used)" is 11 characters long. Its state is carried over from the
            // old line, as a rename does not change whether the shape is used.
            const bool unused = line.size() > 11 && line.compare(line.size() - 11, 11, " (not used)") == 0;
            Delete(sed::List, i);
            const int added = Add(sed::List, unused ? text + " (not used)" : text);
            SetItemData(sed::List, added, reinterpret_cast<intptr_t>(shape_));
            SetSel(sed::List, added);
            filling_ = false;
            // The line was removed and added at a new place, so the indices of this loop no longer
            // hold.
            break;
        }
    session_.modified = true;
    Repaint();
}

// Adds a shape and opens it. With forced set no dialog appears and the name is "Blank"; otherwise
// the question is repeated until the name is free or the user cancels.
void CShapeEditDlg::NewShape(bool forced) {
    CommitPolygon();
    ShapeLibrary* library = CurrentLibrary();
    if (!library || !library->writable) return;
    std::string name;
    for (;;) {
        if (forced) {
            name = "Blank";
        } else {
            CNewShapeNameDlg ask(this);
            if (ask.DoModal() != platform::dlgid::Ok) return;
            name = ask.NameTyped();
        }
        if (name.empty()) name = "NEW";
        // Shortened before the search, so that the name tested is the name stored; two long names
        // that differ only behind the limit are found to clash.
        if (name.size() > kShapeNameMax) name.resize(kShapeNameMax);
        if (!library->FindOwnShape(name)) break;
        // There is nobody to ask for another name, so the existing "Blank" is opened.
        if (forced) {
            EditShape(library->FindOwnShape(name), true);
            return;
        }
        Reporter().Report(Message(sed::MsgNewNameUsed).Args(name).Parent(this));
    }
    Shape* shape = library->AddShape(name);
    if (!shape) return;
    libraryChanged_ = true;
    EditShape(nullptr, false);  // packs the shape being left
    FillShapeList();
    EditShape(shape, true);
}

void CShapeEditDlg::DeleteShape() {
    CommitPolygon();
    ShapeLibrary* library = CurrentLibrary();
    if (!shape_ || !library || !library->writable) return;
    // A shape that others include cannot go, since their links would point at freed memory.
    for (const auto& other : library->shapes)
        if (std::find(other->rootLinks.begin(), other->rootLinks.end(), shape_) != other->rootLinks.end()) {
            Reporter().Report(Message(sed::MsgRootInUse).Parent(this));
            return;
        }
    if (Reporter().Report(Message(sed::MsgDeleteShape).Style(mbstyle::OkCancel | mbstyle::IconQuestion).Parent(this)) !=
        platform::dlgid::Ok)
        return;
    auto it = std::find_if(library->shapes.begin(), library->shapes.end(),
                           [&](const std::unique_ptr<Shape>& s) { return s.get() == shape_; });
    if (it == library->shapes.end()) return;
    // After the erase this index names the shape that followed. Deleting the second of four opens
    // the former third; deleting the last one opens the first.
    const size_t index = static_cast<size_t>(it - library->shapes.begin());
    // Component definitions point straight at the shape, so they are unlinked while it still
    // exists.
    UnlinkShapeFromComponents(shape_);
    // Both are cleared before the erase; EditShape below would otherwise pack the session into the
    // deleted shape.
    session_.modified = false;
    shape_ = nullptr;
    library->shapes.erase(it);
    libraryChanged_ = true;
    Shape* next = index < library->shapes.size() ? library->shapes[index].get()
                  : library->shapes.empty()      ? nullptr
                                                 : library->shapes.front().get();
    FillShapeList();
    EditShape(next, true);
    SelectAllShapeObjects(session_.objects, 0);
}

// Puts the backed-up contents into the existing shape instead of replacing the object, so pointers
// held by components, other shapes and the list stay valid.
void CShapeEditDlg::RevertShape() {
    if (!shape_ || !backup_) return;
    shape_->blob = backup_->blob;
    shape_->name = backup_->name;
    shape_->rect = backup_->rect;
    shape_->rootLinks = backup_->rootLinks;
    // Without this EditShape would store the unwanted edits over the contents just restored.
    session_.modified = false;
    // The name may have gone back too, so the list is rebuilt before the shape is selected in it.
    FillShapeList();
    EditShape(shape_, false);
}

void CShapeEditDlg::SwitchLibrary() {
    const int chosen = GetSel(sed::Library);
    // Choosing the current library again neither asks about changes nor reloads.
    if (chosen < 0 || chosen == library_) return;
    const int left = library_;
    // Asked without Cancel, because the combo box already shows the other library and the switch
    // goes ahead either way.
    SaveLibraryChanges(left, false);
    shape_ = nullptr;
    library_ = std::min(chosen, ShapeLibraries().Count() - 1);
    ShapeLibrary* library = CurrentLibrary();
    Shape* next = nullptr;
    if (library) {
        // Each library remembers the shape that was open when it was left; SaveLibraryChanges
        // notes the name.
        next = library->FindOwnShape(library->lastShapeName);
        if (!next && !library->shapes.empty()) next = library->shapes.front().get();
    }
    FillLibraryCombo();
    FillShapeList();
    if (library && !next && library->writable) {
        NewShape(true);
        return;
    }
    EditShape(next, true);
}

// Asks about unsaved changes of the library at `index` and carries out the answer. It returns
// false just for Cancel, with the session still marked as modified; true means that nothing is
// pending any more. Shapes may have been reloaded or removed by then, and shape_ may be another
// one or null.
bool CShapeEditDlg::SaveLibraryChanges(int index, bool allowCancel) {
    CommitPolygon();
    ShapeLibraryList& libraries = ShapeLibraries();
    ShapeLibrary* library = libraries.At(index);
    if (!library) return true;
    // Recorded before the early return, so that coming back to the library finds the shape even
    // when nothing had changed.
    if (shape_) library->lastShapeName = shape_->name;
    if ((!libraryChanged_ && !session_.modified) || !library->writable) return true;

    MessageRequest ask = Message(sed::MsgSavePrompt).Args(library->path).AppendRows().Parent(this);
    const std::vector<std::string> warnings = CollectMissingShapeWarnings(6);
    for (const std::string& line : warnings) ask.Row(line.c_str());
    ask.Row(" ");
    ask.Row("Yes: Save changes.");
    ask.Row("No: Discard changes.");
    if (allowCancel) ask.Row("Cancel: Return to Shape editor.");
    ask.Style((allowCancel ? mbstyle::YesNoCancel : mbstyle::YesNo) | mbstyle::IconQuestion);
    const int answer = Reporter().Report(ask);
    // Leaves before the session is packed or any flag is reset, so editing goes on where it
    // stopped.
    if (allowCancel && answer == platform::dlgid::Cancel) return false;

    if (session_.modified && shape_) {
        libraryChanged_ = true;
        session_.StoreInto(*shape_);
    }
    if (answer == platform::dlgid::Yes) {
        WriteShapeLibrary(*library, kShapeFileVersion);
    } else if (!library->editorStartPath.empty()) {
        // No: what the file holds comes back.
        const std::string name = shape_ ? shape_->name : std::string();
        library->path = library->editorStartPath;
        shape_ = nullptr;
        libraries.LoadShapeLibrary(index, true);
        // The reloaded shapes include one another by pointer, so these links have to be resolved
        // again before anything is drawn.
        library->ResolveRootLinks();
        if (index == library_) {
            shape_ = library->FindOwnShape(name);
            if (!shape_ && !library->shapes.empty()) shape_ = library->shapes.front().get();
            if (shape_) session_.Load(*shape_);
        }
        // Only CloseEditor passes true for allowCancel, and it relinks the components itself right
        // afterwards.
        if (!allowCancel) RelinkComponentShapes();
    } else {
        shape_ = nullptr;
        // A library created in this session and not wanted: it has no file state to return to, so
        // the whole entry goes.
        libraries.RemoveShapeLibrary(index);
        if (!allowCancel) RelinkComponentShapes();
    }
    session_.modified = false;
    libraryChanged_ = false;
    return true;
}

void CShapeEditDlg::CloseEditor() {
    // Taking the focus from the name box lets its FocusOut reach RenameShape before the save
    // question is asked.
    SetFocus();
    if (!SaveLibraryChanges(library_, true)) return;
    ShapeEditorSettings& remembered = ShapeEditorRemembered();
    // The list may have become shorter through the answer just given, so the index is fitted to
    // the present count.
    remembered.library = std::clamp(library_, 0, std::max(0, ShapeLibraries().Count() - 1));
    if (shape_) remembered.lastShape = shape_->name;
    // Edits may have added, renamed or removed shapes; the definitions are linked again before the
    // open documents are drawn.
    RelinkComponentShapes();
    session_.objects.clear();
    session_.SetUndoKind(kUndoNothing);
    shape_ = nullptr;
    backup_.reset();
    // The shapes may have a new size, so the stored bounds of placed parts are marked stale before
    // the refresh that draws them.
    MarkAllPartBoundsStale();
    if (CMainFrame* frame = GetMainFrame()) frame->ApplyToAllDocuments(kApplyRefresh);
    EndDialogSavingRect(sed::Close);
}

// Leaving by Escape asks about changes just as the Close button does, and Cancel in that question
// keeps the editor open.
void CShapeEditDlg::OnCancel() { CloseEditor(); }

// ---- New Shape Name ---------------------------------------------------------------------

namespace {

// OK and Cancel at the bottom right of the editor's small dialogs.
void sed_AddOkCancel(platform::DialogDesc& d) {
    // Placed from the right and bottom edges, so d.cx and d.cy must be set before the call. In a
    // dialog 180 by 44 OK stands at (66, 25) and Cancel at (123, 25).
    d.controls.push_back({ControlKind::DefaultButton, platform::dlgid::Ok, "OK", d.cx - 114, d.cy - 19, 50, 14, 0});
    d.controls.push_back({ControlKind::Button, platform::dlgid::Cancel, "Cancel", d.cx - 57, d.cy - 19, 50, 14, 0});
}

// The small dialogs that ask one line: an edit box over OK and Cancel.
platform::DialogDesc sed_OneLineDesc(const char* caption, int edit, int width, unsigned style) {
    platform::DialogDesc d;
    d.caption = caption;
    d.cx = width;
    d.cy = 44;
    d.controls.push_back({ControlKind::Edit, edit, "", 7, 7, width - 14, 12, style});
    sed_AddOkCancel(d);
    return d;
}

}  // namespace

CNewShapeNameDlg::CNewShapeNameDlg(platform::Window* parent) : CDialog2(sed::NameDialog, &sed_namePosition, parent) {
    SetDescription(sed_OneLineDesc("New Shape Name:", sed::NameEdit, 180, 0));
}

bool CNewShapeNameDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    FocusControl(sed::NameEdit);
    // The focus was set by hand, so the dialog code is told to leave it there.
    return false;
}

void CNewShapeNameDlg::OnOK() {
    name_ = GetText(sed::NameEdit);
    // A first limit on what was typed; NewShape shortens the name to kShapeNameMax and replaces an
    // empty one.
    if (name_.size() > 299) name_.resize(299);
    CDialog2::OnOK();
}

// ---- the Object Editor -------------------------------------------------------------------

namespace {

platform::Point sed_objectPosition{-1, -1}, sed_countPosition{-1, -1};

// The Object Editor's own table: unlike sed_Tools it has no Select entry, and it ends with the two
// fill buttons, which create nothing and are caught at the start of AddObject.
const struct {
    int id;
    const char* caption;
    int kind;
} sed_NewObjects[] = {
    {sed::ToolRectangle, "Rect", kShapeRectangle}, {sed::ToolEllipse, "Ellipse", kShapeEllipse},
    {sed::ToolDiamond, "Diamond", kShapeDiamond},   {sed::ToolLine, "Line", kShapeLine},
    {sed::ToolPolyClosed, "Polygon", kShapePolyClosed}, {sed::ToolPolyOpen, "Polyline", kShapePolyOpen},
    {sed::ToolArc, "Arc", kShapeArc},                   {sed::ToolBlock, "Block", kShapeBlock},
    {sed::ToolRoot, "Shape", kShapeRoot},               {sed::ToolText, "Text", kShapeText},
    {17594, "7-Seg", kShapeSevenSegment},               {17595, "LED", kShapeLed},
    {17596, "Switch", kShapeSwitch},                    {17597, "SPST", kShapeSpstSwitch},
    {17598, "SPDT", kShapeSpdtSwitch},                  {17599, "DPST", kShapeDpstSwitch},
    {17600, "Traffic", kShapeTrafficLight},             {17601, "Meter", kShapeMeter},
    {17602, "Bar", kShapeAnalogBar},                    {17603, "Relay", kShapeRelay},
    {17604, "A-LED", kShapeAnalogLed},                  {17605, "Motor", kShapeMotor},
    {17606, "Current", kShapeCurrent},                  {sed::Transparent, "Hollow", kShapeNone},
    {sed::Solid, "Solid", kShapeNone},
};
constexpr int kSedObjectToolsPerRow = 8;
// Indexed directly by pin type, from kPinNone to kPinLine, so the order must follow those
// constants.
const char* const sed_PinTypeNames[] = {"None", "Clock", "Inverted", "Inv. Clock", "Line"};
// Rounds up to whole rows: 25 entries with 8 to a row give (25 + 7) / 8 = 4. The layout grows by
// itself when an entry is added.
constexpr int kSedObjectToolRows =
    (static_cast<int>(std::size(sed_NewObjects)) + kSedObjectToolsPerRow - 1) / kSedObjectToolsPerRow;

// Where the Object Editor puts a new object of a rectangle kind.
ShapeRect sed_DefaultBox(int kind) {
    switch (kind) {
        case kShapeSevenSegment:
        case kShapeTrafficLight:
        case kShapeMeter:
        case kShapeAnalogBar:
        case kShapeRelay: return ShapeRect{32, 40, 96, 152};
        case kShapeLed:
        case kShapeAnalogLed: return ShapeRect{24, 24, 40, 40};
        case kShapeSwitch:
        case kShapeSpstSwitch:
        case kShapeSpdtSwitch:
        case kShapeDpstSwitch: return ShapeRect{16, 16, 64, 64};
        // The same 48 by 40 units that AreaButtonDown gives a motor drawn with the mouse.
        case kShapeMotor: return ShapeRect{32, 32, 80, 72};
        default: return ShapeRect{5, 5, 20, 20};
    }
}

platform::DialogDesc sed_ObjectDesc() {
    platform::DialogDesc d;
    d.caption = "Object Editor";
    // The first row fits the base height, so the remaining three push everything below down by 17
    // each: top is 51 and the dialog 237 high.
    constexpr int top = 17 * (kSedObjectToolRows - 1);  // below the rows of kinds
    d.cx = 7 + 37 * kSedObjectToolsPerRow + 4;
    d.cy = 186 + top;
    int slot = 0;
    for (const auto& tool : sed_NewObjects) {
        d.controls.push_back({ControlKind::Button, tool.id, tool.caption, 7 + 37 * (slot % kSedObjectToolsPerRow),
                              4 + 17 * (slot / kSedObjectToolsPerRow), 36, 13, platform::style::NoTabStop});
        ++slot;
    }
    d.controls.push_back({ControlKind::Static, 0, "OBJECTS", 7, top + 22, 90, 8, 0});
    d.controls.push_back({ControlKind::ListBox, sed::Objects, "", 7, top + 32, 100, 130, 0});
    d.controls.push_back({ControlKind::Static, sed::Header, "       X            Y", 114, top + 22, 110, 8, 0});
    // Each visible row has a number, an x field, a y field and a pin-type button with consecutive
    // ids. The x field of row r is FirstField + 2 * r and the y field follows it; FillFields and
    // ValidateField count on this.
    for (int row = 0; row < sed::VisibleRows; ++row) {
        const int y = top + 32 + 16 * row;
        d.controls.push_back({ControlKind::Static, sed::FirstPointNumber + row, std::to_string(row + 1), 114, y + 2,
                              12, 8, 0});
        d.controls.push_back({ControlKind::Edit, sed::FirstField + 2 * row, "", 128, y, 46, 12, platform::style::Number});
        d.controls.push_back(
            {ControlKind::Edit, sed::FirstField + 2 * row + 1, "", 178, y, 46, 12, platform::style::Number});
        d.controls.push_back(
            {ControlKind::OwnerButton, sed::FirstPinType + row, "", 242, y, 52, 12, platform::style::NoTabStop});
    }
    d.controls.push_back({ControlKind::ScrollBar, sed::Rows, "", 228, top + 32, 10, 126, platform::style::Vertical});
    d.controls.push_back({ControlKind::Button, sed::ObjectDelete, "&Delete", 7, top + 168, 50, 14, 0});
    d.controls.push_back({ControlKind::Button, sed::Close, "&Close", 130, top + 168, 50, 14, 0});
    d.controls.push_back({ControlKind::Button, sed::Help, "&Help...", 188, top + 168, 50, 14, 0});
    return d;
}

// The coordinates form a flat list of x, y, x, y, so half its length is the number of rows.
int sed_RowsOf(const ShapeObject& object) {
    return static_cast<int>(ShapeObjectCoordinates(object).size() / 2);
}

}  // namespace

CObjectEditDlg::CObjectEditDlg(CShapeEditDlg& owner, int first)
    : CDialog2(sed::ObjectDialog, &sed_objectPosition, &owner), owner_(owner), current_(first) {
    SetDescription(sed_ObjectDesc());
}

bool CObjectEditDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    pinTypeMenu_.Clear();
    // The menu ids follow the pin types from PinTypeItem on, which lets ChoosePinType get the type
    // back by subtracting.
    for (int t = kPinNone; t <= kPinLine; ++t) {
        pinTypeMenu_.AddItem(sed::PinTypeItem + t, sed_PinTypeNames[t]);
        pinTypeMenu_.SetItemIcon(sed::PinTypeItem + t, PinTypePicture(t));
    }
    FillList();
    const int count = static_cast<int>(owner_.Session().objects.size());
    // Opens on the object asked for. An index that is too large falls back to the last object, and
    // -1 stands for an empty shape.
    ShowObject(count == 0 ? -1 : std::clamp(current_, 0, count - 1));
    return false;
}

void CObjectEditDlg::FillList() {
    // The lines stand in the same order as the session's objects, so a list index is an object
    // index. Adding or deleting an object calls for a refill.
    Reset(sed::Objects);
    for (const ShapeObject& object : owner_.Session().objects) Add(sed::Objects, object.DisplayName());
}

// Makes an object current and starts at its first row. An index outside the list becomes -1, which
// hides the fields.
void CObjectEditDlg::ShowObject(int index) {
    const ShapeObjectList& objects = owner_.Session().objects;
    current_ = index >= 0 && size_t(index) < objects.size() ? index : -1;
    first_ = 0;
    SetSel(sed::Objects, current_);
    const int rows = current_ >= 0 ? sed_RowsOf(objects[size_t(current_)]) : 0;
    // The scroll range is the number of rows that do not fit: 5 rows too many give positions 0 to
    // 5, and none disables the bar.
    const int range = std::max(0, rows - sed::VisibleRows);
    SetRange(sed::Rows, 0, range);
    SetPos(sed::Rows, 0);
    EnableControl(sed::Rows, range != 0);
    FillFields();
}

// Shows the rows from first_ on. Row numbers appear for blocks and polygons, and pin-type buttons
// where BlockPinType gives a type of 0 or more; controls without a value are hidden.
void CObjectEditDlg::FillFields() {
    const ShapeObjectList& objects = owner_.Session().objects;
    std::vector<int32_t> values;
    bool numbered = false;
    if (current_ >= 0) {
        values = ShapeObjectCoordinates(objects[size_t(current_)]);
        numbered = objects[size_t(current_)].kind == kShapeBlock || objects[size_t(current_)].kind == kShapePolyClosed ||
                   objects[size_t(current_)].kind == kShapePolyOpen;
    }
    for (int row = 0; row < sed::VisibleRows; ++row) {
        // Position of the row's x in the flat list. With first_ at 3, row 2 shows the values at 10
        // and 11, the sixth point.
        const size_t at = 2 * size_t(first_ + row);
        const bool shown = at < values.size();
        for (int column = 0; column < 2; ++column) {
            const int id = sed::FirstField + 2 * row + column;
            ShowControl(id, shown);
            if (shown) SetText(id, std::to_string(values[at + size_t(column)]));
        }
        ShowControl(sed::FirstPointNumber + row, shown && numbered);
        const int pinType = current_ >= 0 ? BlockPinType(objects[size_t(current_)], first_ + row) : -1;
        ShowControl(sed::FirstPinType + row, shown && pinType >= 0);
        if (shown && pinType >= 0) {
            SetText(sed::FirstPinType + row, sed_PinTypeNames[pinType]);
            Redraw(sed::FirstPinType + row);
        }
        if (shown && numbered) SetText(sed::FirstPointNumber + row, std::to_string(first_ + row + 1));
    }
}

// Takes the text of a field into the object. Ids that belong to no field, hidden fields and the
// case without an object count as valid, so a caller may pass whatever control has the focus.
bool CObjectEditDlg::ValidateField(int id) {
    const int field = id - sed::FirstField;
    if (current_ < 0 || field < 0 || field >= 2 * sed::VisibleRows || !IsControlVisible(id)) return true;
    bool ok = false;
    const int value = GetInt(id, &ok);
    if (!ok) {
        Reporter().Report(
            MessageRequest().Format("Invalid number or out of bounds").Style(mbstyle::Ok).Parent(this));
        // Only the text becomes 0 here; the object keeps its coordinate.
        SetText(id, "0");
        return false;
    }
    ShapeObject& object = owner_.Session().objects[size_t(current_)];
    // The reverse of the layout in FillFields: field 5 is the y of row 2, and with first_ at 3 it
    // is value 6 + 5 = 11.
    const int index = 2 * first_ + field;
    if (SetShapeObjectCoordinate(object, index, value)) {
        changed_ = true;
        owner_.ObjectsChanged();
    }
    // The field is filled from the object again, so it shows the value that was really stored,
    // whether or not the typed one was accepted.
    const std::vector<int32_t> values = ShapeObjectCoordinates(object);
    if (size_t(index) < values.size()) SetText(id, std::to_string(values[size_t(index)]));
    return true;
}

void CObjectEditDlg::SetFill(bool solid) {
    // Kept for the objects added later, even when none is selected or the current kind cannot be
    // filled.
    solid_ = solid;
    ShapeObjectList& objects = owner_.Session().objects;
    if (current_ < 0 || size_t(current_) >= objects.size()) return;
    ShapeObject& object = objects[size_t(current_)];
    if (!IsFillableShapeKind(object.kind)) return;
    object.flags = solid ? (object.flags | kRecordSolid) : (object.flags & ~kRecordSolid);
    changed_ = true;
    owner_.ObjectsChanged();
}

void CObjectEditDlg::OnDrawItem(platform::DrawItemInfo& item) {
    const int row = item.id - sed::FirstPinType;
    if (row < 0 || row >= sed::VisibleRows || !item.surface) {
        CDialog2::OnDrawItem(item);
        return;
    }
    // The picture of the pin's type at the left, its name beside it.
    platform::DrawSurface& s = *item.surface;
    const platform::Rect r = item.rect;
    const platform::Application* app = platform::Application::Instance();
    s.FillRect(r, app ? app->GetSystemColor(platform::SystemColor::ButtonFace) : platform::MakeColor(240, 240, 240));
    const ShapeObjectList& objects = owner_.Session().objects;
    // The button stores no pin type of its own; it is read from the object at each drawing, so it
    // cannot go out of date.
    const int pinType =
        current_ >= 0 && size_t(current_) < objects.size() ? BlockPinType(objects[size_t(current_)], first_ + row) : -1;
    if (pinType < 0) return;
    // A pressed button draws its contents one pixel to the right and down.
    const int shift = item.pressed ? 1 : 0;
    const platform::Point at{r.left + 1 + shift, r.top + (r.Height() - sed::PinPictureSize) / 2 + shift};
    DrawPinTypePicture(s, at, pinType);
    s.SetTextColor(item.disabled ? platform::MakeColor(128, 128, 128) : platform::MakeColor(0, 0, 0));
    s.SetBackgroundMode(platform::BackgroundMode::Transparent);
    platform::Rect text{at.x + sed::PinPictureSize + 2, r.top + shift, r.right, r.bottom};
    s.DrawTextBox(sed_PinTypeNames[pinType], text, platform::TextBox::SingleLine | platform::TextBox::VCenter);
}

void CObjectEditDlg::ChoosePinType(int row) {
    ShapeObjectList& objects = owner_.Session().objects;
    if (current_ < 0 || size_t(current_) >= objects.size()) return;
    // 294 is the right edge of the pin-type buttons, 242 + 52. The menu opens there, level with
    // the top of the dialog, so the buttons stay in view.
    const platform::Rect beside = MapDialogRect(platform::Rect{294, 0, 294, 0});
    const platform::Point at = ClientToScreen(platform::Point{beside.left, 0});
    const int chosen = pinTypeMenu_.TrackPopup(at);
    // Closing the menu without a choice gives an id outside the range and changes nothing.
    if (chosen < sed::PinTypeItem || chosen > sed::PinTypeItem + kPinLine) return;
    if (!SetBlockPinType(objects[size_t(current_)], first_ + row, chosen - sed::PinTypeItem)) return;
    changed_ = true;
    owner_.ObjectsChanged();
    FillFields();
}

// Creates an object of the button's kind at a fixed place, to be adjusted through its coordinates.
// Cancelling a question returns before anything is marked as changed.
void CObjectEditDlg::AddObject(int tool) {
    if (tool == sed::Transparent || tool == sed::Solid) {
        SetFill(tool == sed::Solid);
        return;
    }
    ShapeEditSession& session = owner_.Session();
    bool added = false;
    for (const auto& entry : sed_NewObjects) {
        if (entry.id != tool) continue;
        if (entry.kind == kShapePolyClosed || entry.kind == kShapePolyOpen) {
            CPointCountDlg ask(this);
            if (ask.DoModal() != platform::dlgid::Ok) return;
            // A count that cannot make a polygon yields an empty payload, and then nothing is
            // added.
            const std::vector<uint8_t> payload = DefaultPolygonPayload(ask.CountTyped());
            added = !payload.empty() &&
                    session.AddObject(payload.data(), static_cast<int32_t>(payload.size()), entry.kind, solid_);
        } else if (entry.kind == kShapeArc) {
            const std::vector<uint8_t> arc = ArcPayload(ShapeRect{5, 5, 20, 20}, 5, 5, 20, 20);
            added = session.AddObject(arc.data(), kArcPayloadSize, kShapeArc, solid_);
        } else if (entry.kind == kShapeBlock) {
            added = session.AddBlock(ShapeRect{16, 16, 32, 32});
        } else if (entry.kind == kShapeRoot) {
            CChooseRootShapeDlg ask(owner_.CurrentLibrary(), this);
            // The shape being edited is refused as its own part, the same rule as in
            // AddIncludedShapeAt.
            if (ask.DoModal() != platform::dlgid::Ok || !ask.Chosen() || ask.Chosen() == owner_.CurrentShape()) return;
            added = session.AddIncludedShape(ask.Chosen(), 20, 20);
        } else if (entry.kind == kShapeText) {
            CShapeTextDlg ask(this);
            if (ask.DoModal() != platform::dlgid::Ok || ask.TextTyped().empty()) return;
            const std::vector<uint8_t> text = TextPayload(10, 10, ShapeEditorRemembered().textFont, ask.TextTyped());
            added = session.AddObject(text.data(), static_cast<int32_t>(text.size()), kShapeText, false);
        } else {
            added = session.AddBoxObject(entry.kind, sed_DefaultBox(entry.kind), solid_);
        }
    }
    if (!added) return;
    changed_ = true;
    owner_.ObjectsChanged();
    FillList();
    // A new object goes to the end of the list, so the last index shows it.
    ShowObject(static_cast<int>(session.objects.size()) - 1);
}

void CObjectEditDlg::OnControl(int id, platform::Notify what) {
    using platform::Notify;
    if (id >= sed::FirstField && id < sed::FirstField + 2 * sed::VisibleRows) {
        // A field is checked when it is left and not while it is typed in, so half-typed numbers
        // raise no message.
        if (what == Notify::FocusOut) ValidateField(id);
        return;
    }
    if (id == sed::Objects && what == Notify::SelChanged) {
        const int focused = FocusedId();
        // The field being edited belongs to the old object, so it is stored before ShowObject
        // changes current_.
        if (focused >= sed::FirstField) ValidateField(focused);
        ShowObject(GetSel(sed::Objects));
        return;
    }
    if (id == sed::Rows && what == Notify::SelChanged) {
        first_ = GetPos(sed::Rows);
        FillFields();
        return;
    }
    if (what != Notify::Clicked) {
        CDialog2::OnControl(id, what);
        return;
    }
    if (id == sed::ObjectDelete) {
        ShapeObjectList& objects = owner_.Session().objects;
        if (current_ < 0 || size_t(current_) >= objects.size()) return;
        objects.erase(objects.begin() + current_);
        changed_ = true;
        owner_.ObjectsChanged();
        FillList();
        // The object before the deleted one is shown next: after deleting index 3 that is 2, and
        // after deleting index 0 it is the new first one.
        ShowObject(objects.empty() ? -1 : std::max(0, current_ - 1));
        return;
    }
    if (id == sed::Close) {
        Finish();
        return;
    }
    if (id >= sed::FirstPinType && id < sed::FirstPinType + sed::VisibleRows) {
        ChoosePinType(id - sed::FirstPinType);
        return;
    }
    for (const auto& entry : sed_NewObjects)
        if (entry.id == id) {
            AddObject(id);
            return;
        }
    CDialog2::OnControl(id, what);
}

// Both Close and Escape end here. Edits are already in the session, so leaving does not undo them;
// a field still in use is stored first, and the result tells the caller whether anything changed.
void CObjectEditDlg::Finish() {
    const int focused = FocusedId();
    if (focused >= sed::FirstField && focused < sed::FirstField + 2 * sed::VisibleRows) ValidateField(focused);
    EndDialogSavingRect(changed_ ? 1 : 0);
}

void CObjectEditDlg::OnCancel() { Finish(); }

// ---- Choose Root Shape and the text dialog ---------------------------------------------

namespace {
// The two dialogs keep separate positions, so moving one does not shift the other.
platform::Point sed_rootPosition{-1, -1}, sed_textPosition{-1, -1};
}

CChooseRootShapeDlg::CChooseRootShapeDlg(ShapeLibrary* library, platform::Window* parent)
    : CDialog2(sed::RootDialog, &sed_rootPosition, parent), library_(library) {
    platform::DialogDesc d;
    d.caption = "Choose Root Shape";
    d.cx = 150;
    d.cy = 140;
    d.controls.push_back({ControlKind::ListBox, sed::RootList, "", 7, 7, 136, 104, 0});
    sed_AddOkCancel(d);
    SetDescription(d);
}

bool CChooseRootShapeDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    // A library with one shape offers nothing: that shape is the one being edited and may not
    // include itself.
    if (library_ && library_->shapes.size() > 1)
        for (const auto& shape : library_->shapes) {
            const int line = Add(sed::RootList, shape->name);
            SetItemData(sed::RootList, line, reinterpret_cast<intptr_t>(shape.get()));
        }
    FocusControl(sed::RootList);
    return false;
}

void CChooseRootShapeDlg::OnControl(int id, platform::Notify what) {
    if (id == sed::RootList && what == platform::Notify::SelChanged) {
        const int line = GetSel(sed::RootList);
        // The pointer is borrowed from the library, which must stay unchanged while the dialog is
        // open.
        chosen_ = line >= 0 ? reinterpret_cast<Shape*>(GetItemData(sed::RootList, line)) : nullptr;
        return;
    }
    CDialog2::OnControl(id, what);
}

// Serves new texts as well as changed ones: the text passed in is shown for editing, and text_ is
// replaced on OK alone.
CShapeTextDlg::CShapeTextDlg(platform::Window* parent, std::string text)
    : CDialog2(sed::TextDialog, &sed_textPosition, parent), text_(std::move(text)) {
    SetDescription(sed_OneLineDesc("Text", sed::TextEdit, 180, 0));
}

bool CShapeTextDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    SetText(sed::TextEdit, text_);
    FocusControl(sed::TextEdit);
    return false;
}

void CShapeTextDlg::OnOK() {
    text_ = GetText(sed::TextEdit);
    CDialog2::OnOK();
}

// ---- Translate Shape -------------------------------------------------------------------

namespace {
platform::Point sed_translatePosition{-1, -1};
}

// path_ starts as the library's own path, which Browse passes to the chooser; after OK it holds
// the target typed by the user.
CTranslateShapeDlg::CTranslateShapeDlg(const std::string& path, platform::Window* parent)
    : CDialog2(sed::TranslateDialog, &sed_translatePosition, parent), path_(path) {
    platform::DialogDesc d;
    d.caption = "Translate Shape";
    d.cx = 220;
    d.cy = 82;
    d.controls.push_back({ControlKind::Static, 0, "Translate TW8 Shape File to:", 7, 7, 120, 8, 0});
    d.controls.push_back({ControlKind::RadioButton, sed::TranslateTw6, "TW6", 130, 6, 36, 10, platform::style::Group});
    d.controls.push_back({ControlKind::RadioButton, sed::TranslateTw7, "TW7", 170, 6, 36, 10, 0});
    d.controls.push_back({ControlKind::Edit, sed::TranslateName, "", 7, 22, 150, 12, 0});
    d.controls.push_back({ControlKind::Button, sed::TranslateBrowse, "Browse...", 161, 21, 52, 14, 0});
    sed_AddOkCancel(d);
    SetDescription(d);
}

bool CTranslateShapeDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    // Version 10 stands for TW6 and 11 for TW7; OnOK translates the button back with the same
    // pair.
    CheckRadio(sed::TranslateTw6, sed::TranslateTw7, version_ == 10 ? sed::TranslateTw6 : sed::TranslateTw7);
    FocusControl(sed::TranslateName);
    return false;
}

void CTranslateShapeDlg::OnControl(int id, platform::Notify what) {
    if (id == sed::TranslateBrowse && what == platform::Notify::Clicked) {
        ShapeFileChooser* chooser = ShapeLibraries().FileChooser();
        std::string chosen;
        // A cancelled chooser leaves the typed name as it was.
        if (chooser && chooser->ChooseSavePath(path_, "Translate", chosen)) SetText(sed::TranslateName, chosen);
        return;
    }
    CDialog2::OnControl(id, what);
}

void CTranslateShapeDlg::OnOK() {
    path_ = GetText(sed::TranslateName);
    version_ = GetCheckedRadio(sed::TranslateTw6, sed::TranslateTw7) == sed::TranslateTw6 ? 10 : 11;
    CDialog2::OnOK();
}

// ---- Point Count ------------------------------------------------------------------------

CPointCountDlg::CPointCountDlg(platform::Window* parent) : CDialog2(sed::PointCountDialog, &sed_countPosition, parent) {
    SetDescription(sed_OneLineDesc("Point Count:", sed::PointCountEdit, 130, platform::style::Number));
}

bool CPointCountDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    FocusControl(sed::PointCountEdit);
    return false;
}

void CPointCountDlg::OnOK() {
    // The number is taken as typed; AddObject leaves it to DefaultPolygonPayload to turn down a
    // count it cannot use.
    count_ = GetInt(sed::PointCountEdit);
    CDialog2::OnOK();
}

// ---- the command ------------------------------------------------------------------------

int OpenShapeEditor() {
    // A run draws its parts through the shapes the editor would change under it.
    if (InAnalysisMode()) return 0;
    CShapeEditDlg dialog(GetMainFrame());
    const int result = dialog.DoModal();
    // Runs after the dialog has closed, however it was left, because the editor updates its
    // remembered settings on closing.
    SaveSettingsFile();
    return result;
}

bool ShapeEditorCommandTarget::OnCommand(int id) {
    // False passes the id on to the next command handler.
    if (id != kCmdWindowsShapeEditor) return false;
    OpenShapeEditor();
    return true;
}

bool ShapeEditorCommandTarget::OnUpdateCommand(platform::CommandState& state) {
    if (state.Id() != kCmdWindowsShapeEditor) return false;
    // The same condition makes OpenShapeEditor return at once, so the menu item is grey exactly
    // when the command would do nothing.
    state.Enable(!InAnalysisMode());
    return true;
}

ShapeEditorCommandTarget& ShapeEditorCommands() {
    static ShapeEditorCommandTarget target;
    return target;
}

// ---- pin-type pictures and prompts -------------------------------------------------------

void DrawPinTypePicture(platform::DrawSurface& surface, platform::Point at, int pinType) {
    // A pin comes in from the left to the block's side at x 15; a clock is a
    // wedge inside the side, an inversion a bubble just outside it.
    const int n = sed::PinPictureSize;
    surface.FillRect(platform::Rect{at.x, at.y, at.x + n, at.y + n}, platform::MakeColor(255, 255, 255));
    surface.SetPen(platform::PenDesc::Solid(platform::MakeColor(0, 0, 0)));
    // Everything is measured from the middle line y and the block's side. Drawn at (0, 0), the
    // side is at x 15, the bubble spans 9 to 16 and the clock wedge reaches out to x 20.
    const int y = at.y + n / 2, side = at.x + 15;
    const bool inverted = pinType == kPinInverted || pinType == kPinInvertedClock;
    const bool clock = pinType == kPinClock || pinType == kPinInvertedClock;
    if (pinType == kPinLine) {
        // A line pin: a thick stroke with no side behind it.
        surface.Line(at.x + 1, y, at.x + n - 2, y);
        surface.Line(at.x + 1, y + 1, at.x + n - 2, y + 1);
        return;
    }
    surface.Line(side, at.y + 2, side, at.y + n - 2);
    // With an inversion the pin ends 6 pixels before the side, at x 9, where the bubble begins;
    // otherwise the line would run through the hollow circle.
    surface.Line(at.x + 1, y, inverted ? side - 6 : side, y);
    if (inverted) {
        // An empty brush leaves the inside of the bubble unpainted, so it shows the white
        // background.
        platform::BrushDesc hollow;
        hollow.style = platform::BrushStyle::Null;
        surface.SetBrush(hollow);
        surface.Ellipse(platform::Rect{side - 6, y - 3, side + 1, y + 4});
    }
    if (clock) {
        surface.Line(side, y - 4, side + 5, y);
        surface.Line(side + 5, y, side, y + 4);
    }
}

platform::Image PinTypePicture(int pinType) {
    platform::Image picture(sed::PinPictureSize, sed::PinPictureSize);
    // If no surface can be made for the image, it is returned as created, without a drawing.
    if (auto surface = platform::CreateImageSurface(picture)) DrawPinTypePicture(*surface, platform::Point{0, 0}, pinType);
    return picture;
}

// Returns the whole entry, both parts with the line break between them, and an empty string for an
// unknown id, so callers can look at the first character without a null test.
const char* ShapeEditorPrompt(int id) {
    for (const auto& entry : sed_Prompts)
        if (entry.id == id) return entry.prompt;
    return "";
}
