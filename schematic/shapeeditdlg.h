// The Shape Editor: a modal dialog that edits the shapes of the loaded shape
// libraries with the mouse, and the New Shape Name dialog it asks.
//
// The editing itself (hit tests, snapping, moves, the clipboard and undo) is
// library/shapeedit's; this dialog turns mouse and keys into those edits,
// draws the shape and keeps the library files in step.
#pragma once

#include <memory>
#include <string>

#include "library/shapeedit.h"
#include "library/shapelib.h"
#include "platform/command.h"
#include "platform/image.h"
#include "platform/menu.h"
#include "shell/dialogs.h"
#include "shell/ui/mainframe.h"

namespace shapeeditdlg {
constexpr unsigned Dialog = 17309;
constexpr unsigned NameDialog = 17311;
constexpr int Library = 12117;
constexpr int Name = 12101;
constexpr int List = 12104;
constexpr int Add = 12113;
constexpr int Delete = 12114;
constexpr int Revert = 12116;
constexpr int Editor = 12115;
constexpr int Close = 23;
constexpr int Help = 9;
constexpr int Area = 12107;
constexpr int NameEdit = 107;
// Tools and commands of the editor.
constexpr int ToolSelect = 17561;
constexpr int ToolRectangle = 17570;
constexpr int ToolDiamond = 17571;
constexpr int ToolEllipse = 17569;
constexpr int ToolLine = 17568;
constexpr int ToolPolyClosed = 17588;
constexpr int ToolPolyOpen = 17589;
constexpr int ToolArc = 17572;
constexpr int ToolBlock = 17592;
constexpr int ToolRoot = 17590;
constexpr int ToolText = 17593;
constexpr int Mirror = 17208;
constexpr int Font = 17452;
constexpr int NewFile = 12118;
constexpr int OpenFile = 12119;
constexpr int RemoveFile = 12120;
constexpr int SaveFileAs = 12121;
constexpr int Translate = 12122;
constexpr int ScrollStart = 17632;
constexpr int ScrollEnd = 17633;
constexpr int SelectTool = 17313;
constexpr int ToggleTool = 17672;
// Translate Shape.
constexpr unsigned TranslateDialog = 24101;
constexpr int TranslateTw6 = 1557;
constexpr int TranslateTw7 = 1558;
constexpr int TranslateName = 1559;
constexpr int TranslateBrowse = 1560;
constexpr int Grid = 17420;
constexpr int GridSnap = 12110;
constexpr int ZoomIn = 17504;
constexpr int ZoomOut = 17505;
constexpr int Transparent = 17873;
constexpr int Solid = 17874;
// Messages.
constexpr int MsgNameUsed = 13381;
constexpr int MsgSavePrompt = 13382;
constexpr int MsgDeleteShape = 13383;
constexpr int MsgNewNameUsed = 13384;
constexpr int MsgRootInUse = 13385;
constexpr int MsgRemoveFile = 13386;
// Choose Root Shape and the text of a new text object.
constexpr unsigned RootDialog = 17310;
constexpr int RootList = 106;
constexpr unsigned TextDialog = 3105;
constexpr int TextEdit = 109;
// The Object Editor.
constexpr unsigned ObjectDialog = 17315;
constexpr unsigned PointCountDialog = 12910;
constexpr int Objects = 12211;
constexpr int FirstField = 12224;  // X of row r is 12224 + 2r, Y 12225 + 2r
constexpr int FirstPointNumber = 12242;
constexpr int Header = 12218;
constexpr int Rows = 12219;  // scroll bar
constexpr int ObjectDelete = 25;
constexpr int PointCountEdit = 108;
constexpr int FirstPinType = 12250;  // the pin type of row r is 12250 + r
constexpr int PinTypeItem = 19800;   // pin type t is item 19800 + t of its menu
constexpr int VisibleRows = 8;
// While a drag runs, this timer scrolls the area toward a pointer outside it.
constexpr int AutoScrollTimer = 5678;
constexpr int AutoScrollMilliseconds = 500;
// The size of a pin-type picture, in pixels.
constexpr int PinPictureSize = 22;
}  // namespace shapeeditdlg

// Draws the picture of a Block pin type (0 plain, 1 clock, 2 inverted, 3
// inverted clock, 4 line) with its top-left corner at `at`.
void DrawPinTypePicture(platform::DrawSurface& surface, platform::Point at, int pinType);
// The same picture as an image of PinPictureSize square pixels.
platform::Image PinTypePicture(int pinType);
// The prompt and, after a line break, the tool tip of a tool or command of
// the Shape Editor; "" for another id.
const char* ShapeEditorPrompt(int id);

// What the editor keeps between openings: the library and shape it showed,
// the zoom, grid, snap and fill.
struct ShapeEditorSettings {
    int library = 0;
    std::string lastShape;
    double zoom = 4.0;
    bool grid = true;
    bool snap = true;
    bool solid = false;
    FontSpec textFont{};  // given to new texts; the last font chosen
};
ShapeEditorSettings& ShapeEditorRemembered();

class CShapeAreaWnd;

class CShapeEditDlg : public CDialog2 {
public:
    explicit CShapeEditDlg(platform::Window* parent);
    ~CShapeEditDlg() override;

    bool OnInitDialog() override;
    void OnCancel() override;
    bool OnDialogKey(int key, unsigned modifiers) override;
    bool OnCommand(int id) override;

    // The drawing area's input, in area pixels.
    void AreaButtonDown(platform::MouseButton button, platform::Point p, unsigned keyFlags);
    void AreaMouseMove(platform::Point p, unsigned keyFlags);
    void AreaButtonUp(platform::MouseButton button, platform::Point p, unsigned keyFlags);
    void AreaDoubleClick(platform::Point p);
    // One line step toward a pointer outside the drawing area while a drag
    // runs; true when it scrolled.
    bool AutoScroll(platform::Point p);
    void OnTimer(int id) override;
    void OnPrompt(int id) override;
    void PaintArea(platform::DrawSurface& surface);

    // Makes a shape of the current library current (packing the edits of the
    // one left), with a new backup copy when asked.
    void EditShape(Shape* shape, bool backup);
    // The save prompt for a library; false when the user chose Cancel.
    bool SaveLibraryChanges(int library, bool allowCancel);
    // Saves, ends the dialog and lets the circuits see the new shapes.
    void CloseEditor();

    // For tests and the status line.
    ShapeEditSession& Session() { return session_; }
    Shape* CurrentShape() const { return shape_; }
    ShapeLibrary* CurrentLibrary() const;
    int Tool() const { return tool_; }
    platform::Point ToArea(int32_t x, int32_t y) const;
    CShapeAreaWnd* AreaWindow() const { return area_.get(); }
    // The Object Editor changed the edited objects: repaint, allow Revert.
    void ObjectsChanged();
    // Runs the Object Editor on the edited objects, showing object `first`.
    void RunObjectEditor(int first);

protected:
    void OnControl(int id, platform::Notify what) override;

private:
    bool Writable() const;
    void FillLibraryCombo();
    void FillShapeList();
    void UpdateControls();
    void RenameShape();
    void NewShape(bool forced);
    void DeleteShape();
    void SwitchLibrary();
    void RevertShape();
    void CommitPolygon();
    void AddTextAt(int32_t x, int32_t y);
    void AddIncludedShapeAt(int32_t x, int32_t y);
    void MirrorSelection();
    void ChangeTextFont();
    // The file commands: a new or an opened library becomes current.
    void AddLibraryFile(const std::string& path, int command);
    void RemoveLibrary(int index, bool ask);
    void SaveLibraryAs();
    // Writes the current library in an older format under another name.
    void Translate();
    void ZoomBy(double factor);
    void UpdateScrollRanges();
    void Repaint();
    void ShowPosition(platform::Point p);
    int32_t ToUnits(int pixels, bool vertical) const;
    int KindOfTool() const;
    // The drag's part of a pointer move, after any auto-scroll.
    void DragTo(platform::Point p, unsigned keyFlags);

    ShapeEditSession session_;
    Shape* shape_ = nullptr;
    std::unique_ptr<Shape> backup_;
    int library_ = 0;
    bool libraryChanged_ = false;
    bool filling_ = false;
    int tool_ = shapeeditdlg::ToolSelect;
    int previousTool_ = shapeeditdlg::ToolSelect;
    std::unique_ptr<CShapeAreaWnd> area_;
    platform::Point scroll_{0, 0};

    // The mouse: what a drag does and where it began.
    enum class Drag { None, Moving, SelectBox, NewObject, Reshape, Polygon };
    Drag drag_ = Drag::None;
    bool buttonDown_ = false;
    int32_t pressX_ = 0, pressY_ = 0;  // editor units
    int32_t lastX_ = 0, lastY_ = 0;
    int32_t moveDx_ = 0, moveDy_ = 0;
    int32_t cornerX_ = 0, cornerY_ = 0;
    int reshapeIndex_ = -1, reshapeHandle_ = 0;
    std::vector<ShapeDragCorner> polygon_;
    // Where the pointer last was in the area, for the auto-scroll timer.
    platform::Point lastPoint_{0, 0};
    unsigned lastKeys_ = 0;
};

// Asks the name of a new shape; the typed text, or nothing on Cancel.
class CNewShapeNameDlg : public CDialog2 {
public:
    explicit CNewShapeNameDlg(platform::Window* parent);
    bool OnInitDialog() override;
    void OnOK() override;
    const std::string& NameTyped() const { return name_; }

private:
    std::string name_;
};

// The Object Editor: the edited objects as a list and the typed coordinates
// of one of them; it ends with 1 when anything changed.
class CObjectEditDlg : public CDialog2 {
public:
    CObjectEditDlg(CShapeEditDlg& owner, int first);
    bool OnInitDialog() override;
    void OnCancel() override;
    int Current() const { return current_; }
    // Reads a coordinate field into the current object (a value the object
    // refuses is put back); false after a text that is not a number.
    bool ValidateField(int id);

protected:
    void OnControl(int id, platform::Notify what) override;
    void OnDrawItem(platform::DrawItemInfo& item) override;

private:
    void FillList();
    void ShowObject(int index);
    void FillFields();
    void Finish();
    void AddObject(int tool);
    // The fill of new objects and of the current one, when it can be filled.
    void SetFill(bool solid);
    // The menu of pin types beside a row of a Block.
    void ChoosePinType(int row);

    CShapeEditDlg& owner_;
    bool solid_ = false;  // objects added here start transparent
    int current_ = -1;
    int first_ = 0;  // first point shown
    bool changed_ = false;
    platform::Menu pinTypeMenu_;  // the five pin types, each with its picture
};

// Picks the shape to include from the current library (a library of one
// shape offers none).
class CChooseRootShapeDlg : public CDialog2 {
public:
    CChooseRootShapeDlg(ShapeLibrary* library, platform::Window* parent);
    bool OnInitDialog() override;
    Shape* Chosen() const { return chosen_; }

protected:
    void OnControl(int id, platform::Notify what) override;

private:
    ShapeLibrary* library_;
    Shape* chosen_ = nullptr;
};

// Asks the text of a new text object.
class CShapeTextDlg : public CDialog2 {
public:
    explicit CShapeTextDlg(platform::Window* parent, std::string text = {});
    bool OnInitDialog() override;
    void OnOK() override;
    const std::string& TextTyped() const { return text_; }

private:
    std::string text_;  // shown first, then what was typed
};

// Asks where, and in which older format, a library is translated.
class CTranslateShapeDlg : public CDialog2 {
public:
    CTranslateShapeDlg(const std::string& path, platform::Window* parent);
    bool OnInitDialog() override;
    void OnOK() override;
    const std::string& PathTyped() const { return path_; }
    int Version() const { return version_; }

protected:
    void OnControl(int id, platform::Notify what) override;

private:
    std::string path_;
    int version_ = 11;
};

// Asks how many points a new polygon gets.
class CPointCountDlg : public CDialog2 {
public:
    explicit CPointCountDlg(platform::Window* parent);
    bool OnInitDialog() override;
    void OnOK() override;
    int CountTyped() const { return count_; }

private:
    int count_ = 0;
};

// Opens the Shape Editor from the Windows menu (kCmdWindowsShapeEditor).
class ShapeEditorCommandTarget final : public platform::CommandTarget {
public:
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
};
ShapeEditorCommandTarget& ShapeEditorCommands();
// Runs the editor over the main window; its result.
int OpenShapeEditor();
