// Frames: the main window with its menu bar, status bar and MDI area, and the
// MDI child frames that hold the document views.
//
// Closing the main frame does not end the event loop by itself: the program
// calls Application::Quit when it has finished its own shutdown (OnDestroy).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/window.h"

namespace platform {

class Menu;
class MdiChild;
struct KeyEvent;

// Where a child frame goes when it is restored or first shown normal: its own
// rectangle while that is at least `minimum` in size, moved back into the
// client area when it lies outside; otherwise the default place of the
// `order`-th child, cascaded from the top left by a title bar's height and
// three quarters of the client area in size. Nothing is ever larger than the
// client area.
Rect FitRestoredChildRect(const Rect& current, const Rect& client, int order, Size minimum);

// A pane of the main status bar. Its width is `width` pixels, or, when
// `widthTemplate` is given, the width of that text in the bar's font; a
// stretching pane takes the room the others leave.
struct StatusPane {
    int id = 0;
    int width = 0;
    std::string widthTemplate;
    bool stretch = false;
};

// One item of a dock bar.
struct DockToolItem {
    int command = 0;  // 0: a separator
    bool visible = true;
    Image image;          // its picture; when null, `picture` is drawn
    std::string picture;  // a picture of DrawToolPicture's language
    std::string tip;
};
enum class DockSide { kNone, kTop, kBottom, kLeft, kRight, kFloating };

class MainFrame : public Window {
public:
    MainFrame();
    ~MainFrame() override;

    // Makes the top-level window (hidden until Show); an empty rect lets the
    // desktop choose. False when it exists already.
    bool Create(const std::string& title, const Rect& rect = Rect{});

    // The menu bar shows the top-level items of `menu` (its pop-ups). The menu
    // is not owned and must outlive the frame or be replaced first; changes to
    // its top level show after RefreshMenuBar. The frame becomes the menu's
    // update target and command handler.
    void SetMenu(Menu* menu);
    Menu* GetMenu() const;
    void RefreshMenuBar();
    // Titles of the menu bar's items as shown (with "&").
    std::vector<std::string> MenuBarTitles() const;

    // Status bar: replaces the panes; the bar is shown unless hidden below.
    void SetStatusPanes(const std::vector<StatusPane>& panes);
    void ShowStatusBar(bool on);
    bool IsStatusBarVisible() const;
    int StatusPaneCount() const;
    int StatusPaneIndex(int id) const;  // -1 when none
    int StatusPaneId(int index) const;  // 0 when none
    bool SetPaneText(int id, const std::string& text);
    std::string PaneText(int id) const;
    bool SetPaneWidth(int id, int width);
    int PaneWidth(int id) const;
    // Width of a text in the status bar's font.
    int StatusTextWidth(const std::string& text) const;
    int StatusBarHeight() const;
    // The bar's font, its panes' too (the desktop's until one is set).
    void SetStatusBarFont(const FontDesc& font);
    // Back to the desktop's font; whether a font of its own is set.
    void ResetStatusBarFont();
    bool HasStatusBarFont() const;
    FontDesc StatusBarFont() const;
    // A progress bar over a pane (the message pane during long runs).
    void BeginProgress(int paneId, int maximum);
    void SetProgress(int position);
    void EndProgress();
    bool InProgress() const;

    // MDI area. Child frames are listed from the top of the z-order down.
    Rect MdiClientRect() const;
    std::vector<MdiChild*> Children() const;
    MdiChild* ActiveChild() const;
    void Tile(bool vertical = true);
    void Cascade();
    // Files dropped on the frame go to OnDropFiles.
    void AcceptDroppedFiles(bool on);
    // The keys every MDI frame answers before the accelerator tables:
    // Ctrl+F4 asks the active child to close, Ctrl+F6 and Ctrl+Tab activate
    // the next child (with Shift the previous one). True when the key was one;
    // never for a key whose target is in another top-level window.
    bool TranslateMdiKey(const KeyEvent& event);

    // Commands start at the frame, then go to the active child's view (and on
    // along the view's chain).
    CommandTarget* NextCommandTarget() override;
    // Asks the state of every command item of the menu bar's pop-ups (what
    // opening each would do), e.g. before saving or for tests.
    void UpdateMenuStates();

    // --- a demo's walk through the menus to a command, shown as a user's:
    // StartMenuWalk opens the menu bar's pop-up that holds the command (a
    // played click on its title); each StepMenuWalk moves the highlight of
    // the open pop-up one item on (a played Down key) or into the cascading
    // pop-up on the way (Right), until it rests on the command;
    // FinishMenuWalk chooses it there (Enter), which issues it as a user's
    // choice does. Start is false when no pop-up of the bar holds the
    // command or the bar does not show its title (nothing opens then); a
    // step answers kLost when the walk cannot go on (the command's item is
    // disabled, the pop-up closed): the caller then ends it with
    // CancelMenuWalk, which closes whatever the walk left open.
    enum class MenuWalkState { kMoving, kReached, kLost };
    bool StartMenuWalk(int command);
    MenuWalkState StepMenuWalk();
    void FinishMenuWalk();
    void CancelMenuWalk();

    // --- dockable tool bars of the main window, by id
    // Made hidden along the top; false when the id is taken or there is no
    // window. Their buttons send commands as the menus do; enabled states
    // follow the command chain (UpdateDockBars, also on a timer while shown).
    bool CreateDockBar(int id, const std::string& title);
    bool HasDockBar(int id) const;
    void SetDockBarItems(int id, const std::vector<DockToolItem>& items);
    void ShowDockBar(int id, bool show);
    bool IsDockBarVisible(int id) const;
    std::string DockBarTitle(int id) const;
    // Docks the bars in one row along the top, in this order.
    void DockBarsInRow(const std::vector<int>& ids);
    void DockBar(int id, DockSide side);
    DockSide DockBarSide(int id) const;
    // In the frame's client coordinates (empty when hidden or missing).
    Rect DockBarRect(int id) const;
    Rect DockBarButtonRect(int id, int command) const;
    bool IsDockBarButtonShown(int id, int command) const;
    bool IsDockBarButtonEnabled(int id, int command) const;
    std::string DockBarButtonTip(int id, int command) const;
    // The bar's icon of the button as drawn (null when none).
    Image DockBarButtonImage(int id, int command) const;
    void UpdateDockBars();
    // As the user would: a press of the button.
    void UserPressDockBarButton(int id, int command);
    // The place of every dock bar as text, and put back from such text;
    // false when the text is not a layout of this frame's bars.
    std::string SaveDockLayout() const;
    bool RestoreDockLayout(const std::string& layout);

    // --- pick-list bars: a dock bar holding one list of names, shown as a
    // list box while floating or docked at a side and as a drop-down combo
    // while docked at the top or bottom; both keep one selection.
    bool CreatePickListBar(int id, const std::string& title);
    void SetDockBarTitle(int id, const std::string& title);
    // The names and the sizes of the list (width, height) and of the combo
    // (width, drop-down height); the selection is kept when still inside.
    void SetPickListItems(int id, const std::vector<std::string>& names, Size list, Size combo);
    // What the names need in the bar's font: the widest name, the list's row
    // height and the width of a vertical scroll bar.
    struct PickListMetrics {
        int widest = 0;
        int itemHeight = 1;
        int scrollBarWidth = 0;
    };
    PickListMetrics MeasurePickList(int id, const std::vector<std::string>& names) const;
    bool PickListShowsList(int id) const;
    int PickListSelection(int id) const;  // -1: none
    void EnablePickList(int id, bool on);
    bool IsPickListEnabled(int id) const;
    // As the user would: choosing the entry in whichever control shows.
    void UserChoosePickListItem(int id, int index);

protected:
    // The active child changed (null: none active now).
    virtual void OnChildActivated(MdiChild* /*child*/) {}
    virtual void OnDropFiles(const std::vector<std::string>& /*paths*/, Point /*p*/) {}
    // The pointer is over a dock bar: a button (its command), the bar's free
    // space (0), or it left the bar (-1).
    virtual void OnDockBarHover(int /*id*/, int /*command*/) {}
    // A mouse button went down on a dock bar, before the bar handles it.
    virtual void OnDockBarMouseDown(int /*id*/) {}
    // The user chose an entry of a pick-list bar.
    virtual void OnPickListChosen(int /*id*/, int /*index*/) {}
    // The pointer is over a pick-list bar: the entry under it (list) or the
    // selected one (combo), -1 over the bar's free space, -2 when it left.
    virtual void OnPickListHover(int /*id*/, int /*index*/) {}

private:
    friend class MdiChild;
    friend struct FrameAccess;
    friend struct DockAccess;
    struct FrameImpl;
    std::unique_ptr<FrameImpl> frame_;
};

// One item of a document window's own tool bar.
struct LocalToolItem {
    int command = 0;        // 0: a separator
    bool check = false;     // shows pressed while its command is checked
    bool dropDown = false;  // wider: a press on its arrow part opens its menu
    std::string picture;    // its picture (see DrawToolPicture); empty: the label shows
    std::string label;      // short text shown when there is no picture
    std::string tip;        // tool tip
};

// A button picture is a drawing of 16 x 15 pixels in a small language of its
// own: steps separated by ";", each a letter and numbers (pixels from the
// cell's top left): "L x y x y ..." a line through the points; "P x y x y x y
// ..." a filled polygon; "R x y w h" a rectangle's outline, "F" the same
// filled, "W" the same cleared to the button's face; "O x y w h" an ellipse,
// "D" filled; "A x y w h start span" an arc (degrees, counter-clockwise from
// three o'clock); "G x y w h step" dots every step pixels; "T x y w h text"
// bold text centred in the box; "C rrggbb" the colour of the steps that
// follow ("C ." back to the ink). A disabled button draws every colour grey.
constexpr Size kToolPictureSize{16, 15};
bool IsToolPicture(const std::string& picture);
// The picture on a `face` background; a null image when it is not well formed.
Image DrawToolPicture(const std::string& picture, Color ink, Color face);

// Buttons are kLocalToolButton wide and high, separators kLocalToolSeparator
// wide; the bar keeps kLocalToolBorder pixels free on every side.
constexpr Size kLocalToolButton{23, 22};
constexpr int kLocalToolDropDownWidth = 31;
// The right part of a drop-down button that opens its menu.
constexpr int kLocalToolArrowWidth = kLocalToolDropDownWidth - kLocalToolButton.cx;
constexpr int kLocalToolSeparator = 5;
constexpr int kLocalToolBorder = 3;

// Where the items of a local tool bar go (relative to the bar, empty for a
// separator that starts a row) and the bar's size. A bar along the top wraps
// to the host's width; one along the left tries one to eight button widths
// and keeps the first at which it fits the host's height or outgrows its width.
struct LocalToolLayout {
    std::vector<Rect> items;
    Size size;
};
LocalToolLayout LayoutLocalToolItems(const std::vector<LocalToolItem>& items, bool top, Size host);

// Width of the primary screen in pixels (0 without one).
int PrimaryScreenWidth();

class MdiChild : public Window {
public:
    MdiChild();
    ~MdiChild() override;

    // Makes the child frame in the main frame's MDI area, hidden until Show.
    // An empty rect lets the area choose.
    bool Create(MainFrame& frame, const std::string& title, const Rect& rect = Rect{});
    // The view fills the frame; create it as a child of this frame first.
    void SetView(Window* view);
    Window* View() const;
    MainFrame* Frame() const;

    void Activate();
    bool IsActive() const;
    void Maximize();
    void Minimize();
    void Restore();
    // Z-order among the children of the MDI area, neither moved nor sized:
    // this child goes directly behind `other`.
    void StackBehind(MdiChild& other);
    bool IsBehind(const MdiChild& other) const;

    // A child frame's commands go on to its view.
    CommandTarget* NextCommandTarget() override;

    // The frame's own tool bar, along the top or the left side; the view
    // takes the rest. An empty list hides the bar (the view then fills the
    // frame). Needs the view set. A press sends the button's command as the
    // menus do (the child is activated first); the checks and enabled states
    // follow the command chain (UpdateLocalToolBar, also on a timer while
    // shown). A double-click on free space of the bar moves it to the other
    // side unless the side is fixed, and tells OnLocalToolBarSideChanged.
    void SetLocalToolBar(const std::vector<LocalToolItem>& items, bool top);
    void SetLocalToolBarFixedSide(bool fixed);
    bool IsLocalToolBarShown() const;
    bool LocalToolBarOnTop() const;
    // In the frame's client coordinates; empty when hidden or not there.
    Rect LocalToolBarRect() const;
    Rect LocalToolButtonRect(int command) const;
    bool IsLocalToolButtonChecked(int command) const;
    bool IsLocalToolButtonEnabled(int command) const;
    std::string LocalToolButtonTip(int command) const;
    void UpdateLocalToolBar();
    // As the user would: a press of the button, a double-click on the bar
    // at a point of the bar.
    void UserPressLocalTool(int command);
    void UserDoubleClickLocalToolBar(Point p);
    // A press on the arrow part of a drop-down button: the child is activated
    // and asked for the button's menu (OnLocalToolDropDown); the command it
    // gives is sent as a press sends its own.
    void UserPressLocalToolArrow(int command);

protected:
    // Activation changed (true: this child is now the active one).
    virtual void OnActivate(bool /*active*/) {}
    // The user moved the local tool bar (true: now along the top).
    virtual void OnLocalToolBarSideChanged(bool /*top*/) {}
    // The pointer went over a button of the local tool bar (0: left it).
    virtual void OnLocalToolHover(int /*command*/) {}
    // The arrow part of a drop-down button was pressed; `screen` is the
    // button's bottom-left corner on the screen, where its menu opens. Gives
    // the command to send (the menu's choice), 0 for none, -1 when the button
    // has no menu of its own (its command is sent).
    virtual int OnLocalToolDropDown(int /*command*/, Point /*screen*/) { return -1; }

private:
    friend class MainFrame;
    void SendLocalCommand(int command);
    friend struct FrameAccess;
    struct LocalBar;
    std::unique_ptr<LocalBar> bar_;
    // Handles that expire with the objects, so a view or frame deleted first
    // is never reached through a stale pointer.
    std::weak_ptr<Window*> view_;
    std::weak_ptr<Window*> frame_;
};

}  // namespace platform
