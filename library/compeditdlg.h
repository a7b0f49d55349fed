// The windows of the component libraries' editors: the Component Editor, the
// Find Component dialog and the component preview popup beside it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "library/compedit.h"
#include "library/compinfo.h"
#include "platform/draw.h"
#include "platform/keys.h"
#include "shell/dialogs.h"

namespace compeditdlg {
constexpr int kCmdComponentEditor = 17306;  // Windows > Component Editor
constexpr unsigned kDialogId = 17306;
constexpr int kLabel = 12300, kName = 12301, kShape = 12302, kDefinition = 12303, kTextLine = 12304;
constexpr int kCount1Label = 12305, kCount1 = 12306, kCount2Label = 12307, kCount2 = 12308, kTree = 12309;
constexpr int kPalette = 12315, kPaletteLabel = 12316;
constexpr int kCopyName = 12317, kShowPartName = 12318, kShowPrimary = 12319, kShowModel = 12320;
constexpr int kMemoLabel = 12326, kMemo = 12327, kPreview = 12328;
constexpr int kShowPinText = 12331, kShowPinNumbers = 12332;
constexpr int kCostLabel = 12343, kCost = 12344, kPowerLabel = 12345, kPower = 12346;
constexpr int kViewPins = 12356, kViewText1 = 12357, kViewText2 = 12358, kViewGroup = 12359;
constexpr int kTotal = 312;
constexpr int kClose = 2;
// The pin dialog.
constexpr int kPinName = 115, kPinNode = 117, kPinKindA = 5900, kPinKindB = 5901, kPinHidden = 5902, kPinDelete = 25;
constexpr unsigned kAddGroupDialogId = 208;
constexpr int kGroupName = 12620;
constexpr unsigned kMovePartsDialogId = 206;
constexpr int kMoveTree = 1325, kMoveList = 1326, kMove = 12619, kMoveAddGroup = 12621, kMoveClose = 8;
constexpr unsigned kSortDialogId = 127;
constexpr int kSortPlain = 13060, kSortNatural = 13061, kSortLocal = 13062, kSortChildren = 13063;
constexpr int kSortParts = 13064, kSortGroups = 13065;
// The PINDLY pin dialogs: enable or reference (3112), an input/output pair
// (3113), new pins (3114, with the Path/Enable/Reference choice).
constexpr int kPinPath = 5900, kPinEnable = 5901, kPinReference = 5902;
// Translate Component.
constexpr unsigned kTranslateDialogId = 312;
constexpr int kTranslateTw6 = 1557, kTranslateTw7 = 1558, kTranslateName = 115, kTranslateBrowse = 1363;
// The Info window.
constexpr unsigned kInfoDialogId = 126;
constexpr int kInfoText = 13050, kInfoClose = 23;
}  // namespace compeditdlg

namespace findcompdlg {
constexpr unsigned kDialogId = 17308;
constexpr int kEdit = 13045, kList = 13046, kFind = 13047, kBeginning = 13048, kMakeFile = 1175;
constexpr int kShapeText = 1594, kTypeText = 1595, kMemoText = 1596, kPathText = 119;
}  // namespace findcompdlg

// "Component Editor": the tree of libraries, groups and parts, the fields of
// the selected part with a preview of its shape, and the commands. Closing
// asks whether to save the changed libraries.
class ced_PreviewWnd;
class ced_TreeHook;

// "Info": what the selection's file tells (compinfo.h); modeless, and it
// follows the selection of the window that opened it while open.
class CCompInfoDlg : public CDialog2 {
public:
    explicit CCompInfoDlg(platform::Window* parent);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    void OnCancel() override;
    void OnOK() override { OnCancel(); }
    void Show(const ComponentInfo& info);
    bool IsOpen() const { return open_; }

private:
    ComponentInfo info_;
    bool open_ = false;
};

// "Translate Component": the library written under another name in an
// older file version (TW6 15, TW7 0x70000); the library keeps its own path.
class CCompSaveDlg : public CDialog2 {
public:
    CCompSaveDlg(const std::string& path, platform::Window* parent);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnControl(int id, platform::Notify what) override;
    const std::string& Path() const { return path_; }
    int32_t Version() const;

private:
    std::string path_;
};
// Writes the library to `path` in `version` without changing what it is
// loaded from. A path of a loaded library is refused ("That file has already
// been loaded try again."). 0 or the code shown.
int TranslateComponentLibrary(ComponentLibrary* library, const std::string& path, int32_t version);

class CComponentEditorDlg : public CDialog2 {
public:
    explicit CComponentEditorDlg(platform::Window* parent);
    ~CComponentEditorDlg() override;
    bool OnInitDialog() override;
    void OnCancel() override;
    // Enter takes what was typed into the field in focus; it never closes.
    void OnOK() override;
    bool OnCommand(int id) override;
    void OnControl(int id, platform::Notify what) override;
    void OnDrawItem(platform::DrawItemInfo& item) override;
    // Ctrl+O Open, Ctrl+N New, Ctrl with the keypad's minus and plus zoom.
    bool OnDialogKey(int key, unsigned modifiers) override;

    ComponentEditor& Editor() { return editor_; }
    // Rebuilds the tree with the editor's selection selected.
    void RebuildTree();
    // Shows the selection's fields and the commands it allows.
    void Refresh();
    // Selects the tree item of a part or group as a click on it would.
    void SelectInTree(const void* record);

    // The preview's mouse, in pixels of the preview area.
    void PreviewButtonDown(platform::MouseButton button, platform::Point p);
    void PreviewMouseMove(platform::Point p, bool left, bool right);
    void PreviewDoubleClick(platform::Point p);
    void PaintPreview(platform::DrawSurface& surface);
    // The drawing point under a pixel of the preview.
    void DrawingPoint(platform::Point p, int* x, int* y) const;
    // The preview's window (null before the dialog has one), with what
    // DrawingPoint works from: the point under pixel p is p x `unitsPerPixel`
    // - `origin`.
    platform::Window* PreviewWindow(double* originX, double* originY, double* unitsPerPixel) const;
    // The pin dialog for a new pin (index -1) or pin i: false when cancelled.
    bool AskPin(int i, std::string* name, char* kind, std::string* node, bool* remove);
    // The PINDLY dialogs: a new pin or pair at a grid point, or pin i.
    void AskPindlyPin(int i, int gx, int gy);
    // The tree as the pointer and drags use it.
    void TreeHover(platform::TreeItem item);
    void TreeDragOver(platform::TreeItem dragged, platform::TreeItem target, bool copy, bool into);
    void TreeDrop(platform::TreeItem dragged, platform::TreeItem target, bool copy, bool into);
    void OnPrompt(int id) override;
    // The Info window (null until Info opened it).
    CCompInfoDlg* Info() const { return info_.get(); }
    void PreviewButtonUp();

private:
    struct Node {
        ComponentGroup* group;
        ComponentDef* part;
    };
    void InsertGroup(platform::TreeItem parent, ComponentLibrary* library, ComponentGroup* group);
    void TreeSelectionChanged();
    void AskGroupName();
    void FillCombos();
    void RunCommand(int id);
    bool Close();

    ComponentEditor::TreeRecord RecordOf(platform::TreeItem item) const;
    void ShowInfo();
    void Merge();
    void Translate();

    ComponentEditor editor_;
    std::unique_ptr<ced_PreviewWnd> preview_;
    std::unique_ptr<ced_TreeHook> treeHook_;
    std::unique_ptr<CCompInfoDlg> info_;
    int dragPin_ = -1;
    int boxHandle_ = -1;
    char lastPindlyKind_ = 'r';
    bool firstMove_ = false;
    platform::Point panStart_{};
    char lastKind_ = 'a';
    std::vector<Node> nodes_;
    std::vector<std::pair<const void*, platform::TreeItem>> items_;
    bool rebuildingTree_ = false;
};

// "Move Parts": parts of the selection's group (From) filed into a group of
// any writable library (To).
class CMovePartsDlg : public CDialog2 {
public:
    CMovePartsDlg(ComponentEditor& editor, platform::Window* parent);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    bool Moved() const { return moved_; }
    ComponentGroup* TargetGroup() const;

private:
    void FillTree(ComponentGroup* select);
    void FillList();
    void UpdateMove();
    ComponentEditor& editor_;
    ComponentGroup* from_ = nullptr;
    std::vector<ComponentDef*> parts_;
    std::vector<ComponentGroup*> groups_;
    bool moved_ = false;
};

// Runs the editor modally over `parent` (packages let go of the components
// first and are read again afterwards). The dialog's result.
int RunComponentEditor(platform::Window* parent);

// "Find Component": searches every library by one field; OK returns the
// selected definition.
class CFindComponentDlg : public CDialog2 {
public:
    CFindComponentDlg(platform::Window* parent, const std::string& text);
    ~CFindComponentDlg() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnControl(int id, platform::Notify what) override;
    ComponentDef* Result() const { return result_; }
    const std::string& Text() const { return text_; }
    void Find();

private:
    void ShowSelection();
    std::string text_;
    std::vector<ComponentDef*> found_;
    ComponentDef* result_ = nullptr;
};

// Runs Find Component with the text (the last search's when null). With
// `place` the definition chosen becomes the one to place and the active
// circuit goes into component mode. The definition chosen, or null.
ComponentDef* RunFindComponentDialog(platform::Window* parent, bool place, const char* text);

// ---- the preview popup ----

// Drawing units per pixel that fit a shape into a client area with 10 pixels
// to spare on each side; never below 1 (the picture is never enlarged).
double PreviewScale(int shapeWidth, int shapeHeight, int clientWidth, int clientHeight);
// Draws the definition's shape and pin marks in `area`: drawing point x
// shows at area.left + (x + originX) / unitsPerPixel, y likewise.
void DrawComponentPreview(platform::DrawSurface& surface, const platform::Rect& area, const ComponentDef* definition,
                          double unitsPerPixel, double originX, double originY);

// What draws the popup's part as a placed one, with its attribute texts, on a
// page of its own: the schematic renderer sits above this layer. Until it is
// installed the popup shows the shape and its pin marks alone.
class ComponentPreviewPort {
public:
    virtual ~ComponentPreviewPort() = default;
    // Draws the definition placed at the origin into `area`, mapped as for
    // DrawComponentPreview; false when it could not (nothing drawn).
    virtual bool DrawPart(platform::DrawSurface& surface, const platform::Rect& area, const ComponentDef& definition,
                          double unitsPerPixel, double originX, double originY) = 0;
};
// Installs the port (null: the shape alone); returns the previous one.
ComponentPreviewPort* InstallComponentPreviewPort(ComponentPreviewPort* port);

// The popup's picture: the client area filled with the window background
// (colour 64) and framed in colour 0, the definition scaled to fit and
// centred in it.
void DrawComponentPreviewPopup(platform::DrawSurface& surface, const platform::Rect& area,
                               const ComponentDef* definition);

// Shows the definition in the popup (made when needed, beside the Find
// Component list when `attached`); null closes it.
void SetPreviewComponent(const ComponentDef* definition, bool attached, platform::Window* parent = nullptr);
void CloseComponentPreview();
bool IsComponentPreviewOpen();
// The popup's outer rectangle on the screen; empty when it is closed.
platform::Rect ComponentPreviewRect();
const ComponentDef* PreviewedComponent();
