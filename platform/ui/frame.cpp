// The main frame (QMainWindow with a QMdiArea, menu bar and status bar) and
// the MDI child frames (QMdiSubWindow).
#include "platform/frame.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QStatusBar>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <functional>
#include <sstream>

#include "platform/app.h"
#include "platform/ui/draw_qt.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/ui/menu_qt.h"
#include "platform/ui/window_qt.h"

namespace platform {

// The signal handler in MakeArea and the drop handler in AcceptDroppedFiles are lambdas outside
// the two classes' own methods; they call the OnChildActivated, OnActivate and OnDropFiles hooks
// through here.
struct FrameAccess {
    static void ChildActivated(MainFrame& f, MdiChild* c) { f.OnChildActivated(c); }
    static void Activate(MdiChild& c, bool on) { c.OnActivate(on); }
    static void Drop(MainFrame& f, const std::vector<std::string>& paths, Point p) { f.OnDropFiles(paths, p); }
};

// Toolkit side of a MainFrame. It exists from the frame's constructor on, before Create makes a
// window, so the methods test the pointers in it and not frame_ itself.
struct MainFrame::FrameImpl {
    // Owned through the window; Qt may delete a closed main window on its
    // own, and the frame's later calls (the menu's release on destruction)
    // must then find nothing rather than freed memory.
    QPointer<QMainWindow> main;
    // Made when first needed (a child window, the client size) or when the
    // frame is polished on its way to the screen: a frame that is never shown
    // and holds no child (an off-screen batch run) never builds it.
    QPointer<QMdiArea> area;
    // Stays true even when Qt has since deleted the area, so MakeArea then returns null and does
    // not build a second one. Only Create sets it back.
    bool areaMade = false;
    // Null until SetStatusPanes or SetStatusBarFont first needs the bar; the other status methods
    // treat null as "no bar" and return 0, false or an empty value.
    QPointer<QStatusBar> bar;
    struct Pane {
        int id = 0;
        QLabel* label = nullptr;
        bool stretch = false;
    };
    // In the order the labels stand in the status bar: a pane's index here is also its widget
    // position there, which BeginProgress relies on. The labels are children of the bar.
    std::vector<Pane> panes;
    // Non-null exactly while progress is shown; InProgress tests nothing else.
    QProgressBar* progress = nullptr;
    // An index into panes, not a pane id; -1 when no pane is covered. It goes stale when panes is
    // rebuilt, so SetStatusPanes ends the progress first.
    int progressPane = -1;
    // Not owned. The menu holds a handler and an update target that lead back to the frame, so
    // they are taken off when another menu is set and when the frame is destroyed.
    Menu* menu = nullptr;
    // The menu bar is filled when the window is first polished (on its way to
    // being shown): a window nobody sees never makes the menus' toolkit side.
    bool barPending = false;
    // Set as the polish event arrives, before the widget marks itself polished.
    bool polished = false;
    std::unique_ptr<QObject> polishWatch;
    // The sub-window whose activation was last reported. MakeArea's handler compares against it to
    // tell a real change from a repeated signal, and to know which child to deactivate.
    QPointer<QMdiSubWindow> lastActive;
    std::unique_ptr<QObject> context;  // receiver of the signal connections: they end with it

    MainFrame* owner = nullptr;

    // A demo's menu walk: the command it goes to (0: none), how long it has
    // waited for a pop-up, the Down keys sent in the pop-up now open, and the
    // level whose cascading pop-up it asked for.
    int walkCommand = 0;
    int walkWaits = 0;
    int walkDowns = 0;
    QPointer<QMenu> walkMenu;
    int walkOpenedAt = -1;

    // The MDI area, made on the first call.
    QMdiArea* MakeArea();

    // The first pane with the id wins, so with duplicate ids the later panes can't be reached by
    // id. -1 means no such pane, and callers must test for it before indexing.
    int IndexOf(int id) const {
        for (size_t i = 0; i < panes.size(); ++i)
            if (panes[i].id == id) return static_cast<int>(i);
        return -1;
    }
};

namespace {

// Null for a null sub-window, for one that no platform window owns, and for one owned by a window
// that is not an MdiChild. Callers can pass on whatever the area gives them.
MdiChild* fr_ChildOf(QMdiSubWindow* sub) {
    if (!sub) return nullptr;
    auto it = WindowOfWidget(sub);
    // Only the window that owns the sub-window itself, not a view inside it.
    if (!it || WidgetOf(*it) != sub) return nullptr;
    return dynamic_cast<MdiChild*>(it);
}

// Pixel width of a pane's text plus the label's frame and margins.
int fr_PaneWidthFor(const QLabel* label, const std::string& text) {
    // Measured in the label's own font at the time of the call. A text 40 pixels wide in a label
    // with a frame width of 1 gives 40 + 2 + 6 = 48.
    const QFontMetrics fm(label->font());
    return fm.horizontalAdvance(ToQString(text)) + 2 * label->frameWidth() + 6;
}

// The smallest restored child a person can still work in; smaller client
// areas make it smaller.
constexpr Size fr_kMinimumChild{240, 160};

// Position among the children by age, which picks the cascade step in FitRestoredChildRect.
// Creation order does not shift as children are raised, so a child keeps its step while no older
// one goes. An unknown sub-window counts as the first.
int fr_OrderOf(QMdiArea* area, QMdiSubWindow* sub) {
    const QList<QMdiSubWindow*> list = area->subWindowList(QMdiArea::CreationOrder);
    const int index = static_cast<int>(list.indexOf(sub));
    return index < 0 ? 0 : index;
}

// The viewport's own coordinates, with the origin at 0,0: sub-window geometry is given in the same
// ones, so the two can be compared directly.
Rect fr_ClientOf(QMdiArea* area) {
    const QSize s = area->viewport()->size();
    return Rect{0, 0, s.width(), s.height()};
}

// A child that comes out of the maximised or minimised state, or is shown
// normal before it was ever placed, gets a place it can be used in.
void fr_FitRestored(QMdiSubWindow* sub) {
    QMdiArea* area = sub->mdiArea();
    if (!area) return;
    const QRect g = sub->geometry();
    // Right and bottom are left + width and top + height, one past the last pixel. QRect::right()
    // would give one less and make the child a pixel narrower.
    const Rect current{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    const Rect fitted = FitRestoredChildRect(current, fr_ClientOf(area), fr_OrderOf(area, sub), fr_kMinimumChild);
    if (!(fitted == current)) sub->setGeometry(RectToQt(fitted));
}

// Qt restores a child to the size it had before it was maximised, which for a
// child maximised on its first showing is its minimum (a bare title bar). The
// fit runs once Qt has put the old geometry back.
class fr_RestoreWatcher : public QObject {
public:
    // The sub-window is the parent, so the filter is deleted with the widget it watches and sub_
    // needs no guard of its own.
    explicit fr_RestoreWatcher(QMdiSubWindow* sub) : QObject(sub), sub_(sub) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == sub_ && event->type() == QEvent::WindowStateChange) {
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            const Qt::WindowStates zoomed = Qt::WindowMinimized | Qt::WindowMaximized;
            // Only the step from minimised or maximised to normal counts. Going from maximised to
            // minimised keeps one of the two flags set and is passed over.
            if ((change->oldState() & zoomed) && !(sub_->windowState() & zoomed)) {
                QPointer<QMdiSubWindow> sub = sub_;
                // Queued, so the fit runs from the event loop after this event is done. The child
                // may have been zoomed again or be gone by then, which is why the lambda tests
                // both once more.
                QMetaObject::invokeMethod(
                    sub_,
                    [sub] {
                        if (sub && !(sub->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
                            fr_FitRestored(sub);
                    },
                    Qt::QueuedConnection);
            }
        }
        // The filter only looks on; returning true would keep the state change from the sub-window
        // itself.
        return false;
    }

private:
    QMdiSubWindow* sub_;
};

// Calls back when the watched widget is polished, which showing it does
// first, before its layout settles.
class fr_PolishWatcher : public QObject {
public:
    explicit fr_PolishWatcher(std::function<void()> polished) : polished_(std::move(polished)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The callback runs before the widget handles the event, so the widget's own polished
        // attribute is not set yet at that point.
        if (event->type() == QEvent::Polish) polished_();
        return false;
    }

private:
    std::function<void()> polished_;
};

}  // namespace

QMdiArea* MainFrame::FrameImpl::MakeArea() {
    // Null comes back when there is no main window or when the area made earlier has been deleted.
    // Callers must be ready for that.
    if (areaMade || !main) return area;
    areaMade = true;
    area = new QMdiArea(main);
    area->setBackground(QApplication::palette().brush(QPalette::Mid));
    main->setCentralWidget(area);
    // The context object is the receiver, so resetting it in the frame's destructor cuts this
    // connection before the FrameImpl captured here goes away.
    QObject::connect(area, &QMdiArea::subWindowActivated, context.get(), [this](QMdiSubWindow* sub) {
        // The area may report the same sub-window again; without this test a child would get a
        // second OnActivate without having been deactivated in between.
        if (sub == lastActive) return;
        MdiChild* previous = fr_ChildOf(lastActive);
        // Stored before the hooks run, so a hook that activates another child starts a nested
        // change from the right state. The order is fixed: old child off, new child on, then the
        // frame, which gets null when no MdiChild is active.
        lastActive = sub;
        MdiChild* current = fr_ChildOf(sub);
        if (previous) FrameAccess::Activate(*previous, false);
        if (current) FrameAccess::Activate(*current, true);
        if (owner) FrameAccess::ChildActivated(*owner, current);
    });
    return area;
}

// Two cases: a rectangle that is large enough is only trimmed and moved into the client; a smaller
// one is dropped for a cascaded place of three quarters of the client. Width and height must both
// reach the minimum for the first case.
Rect FitRestoredChildRect(const Rect& current, const Rect& client, int order, Size minimum) {
    const int clientW = std::max(client.Width(), 1);
    const int clientH = std::max(client.Height(), 1);
    // The minimum never exceeds the client, so in a tiny client a child that fills it still counts
    // as usable. With both client sides at least 1, the clamps below always have a valid range.
    const int minW = std::min(minimum.cx, clientW);
    const int minH = std::min(minimum.cy, clientH);
    if (current.Width() >= minW && current.Height() >= minH) {
        // Usable as it is: at most the client's size, and inside it.
        const int w = std::min(current.Width(), clientW);
        const int h = std::min(current.Height(), clientH);
        // Example: client 800 x 600, child at 700,500 of 300 x 200. The size stays, left is
        // clamped to 0..500 and top to 0..400, so the child lands at 500,400 with its far corner
        // on the client's.
        const int x = std::clamp(current.left, client.left, client.left + clientW - w);
        const int y = std::clamp(current.top, client.top, client.top + clientH - h);
        return Rect{x, y, x + w, y + h};
    }
    const int w = std::max(clientW * 3 / 4, minW);
    const int h = std::max(clientH * 3 / 4, minH);
    // Cascade by a title bar's height until the next step would leave the
    // client area, then start over at the top left.
    constexpr int kStep = 24;
    // Example: client 800 x 600, so w = 600 and h = 450. The spare room gives 200 / 24 = 8 and 150
    // / 24 = 6 steps; the smaller plus one is 7. Order 6 is offset by 144, order 7 starts again at
    // 0, order 8 at 24.
    const int steps = std::max(1, std::min((clientW - w) / kStep, (clientH - h) / kStep) + 1);
    const int offset = (std::max(order, 0) % steps) * kStep;
    const int x = client.left + offset;
    const int y = client.top + offset;
    return Rect{x, y, x + w, y + h};
}

MainFrame::MainFrame() : frame_(std::make_unique<FrameImpl>()) {}

MainFrame::~MainFrame() {
    // The connections and the polish filter go first, as both call back into this frame. Only then
    // is the menu released and the window destroyed, so nothing that happens while the widgets go
    // down reaches a half-destroyed object.
    frame_->context.reset();
    frame_->polishWatch.reset();
    if (frame_->menu) {
        frame_->menu->SetUpdateTarget(nullptr);
        frame_->menu->SetCommandHandler(nullptr);
    }
    Destroy();
}

bool MainFrame::Create(const std::string& title, const Rect& rect) {
    // Fails when the window exists already, or without a QApplication, which Qt requires before
    // any widget is made.
    if (Exists() || !QApplication::instance()) return false;
    FrameImpl* f = frame_.get();
    f->main = new QMainWindow();
    f->owner = this;
    // A frame created again after its window was destroyed must build a new area; a flag left at
    // true would make MakeArea return null for good.
    f->areaMade = false;
    // The status bar is made with its first panes: making it lays out its
    // size grip, which loads the desktop's fonts, and a frame that is never
    // shown (an off-screen run) has no use for them.
    f->context = std::make_unique<QObject>();
    f->polished = false;
    // Polishing builds what was put off: first the MDI area, then the menu bar if one is waiting.
    // The polished flag has to be set before RefreshMenuBar, which would otherwise put the bar off
    // again.
    f->polishWatch = std::make_unique<fr_PolishWatcher>([this] {
        frame_->polished = true;
        frame_->MakeArea();
        if (frame_->barPending) RefreshMenuBar();
    });
    f->main->installEventFilter(f->polishWatch.get());
    // An empty rectangle leaves the size and place to Qt.
    if (!rect.IsEmpty()) f->main->setGeometry(RectToQt(rect));
    AdoptWidget(*this, f->main, nullptr, false);
    SetTitle(title);
    return true;
}

void MainFrame::SetMenu(Menu* menu) {
    // A menu being replaced loses its links to this frame, or it would go on sending commands
    // here. Setting the same menu again skips this and simply renews the links.
    if (frame_->menu && frame_->menu != menu) {
        frame_->menu->SetUpdateTarget(nullptr);
        frame_->menu->SetCommandHandler(nullptr);
    }
    frame_->menu = menu;
    if (menu) {
        menu->SetUpdateTarget(this);
        // The handler holds a weak token and not the frame, so a command that comes after the
        // window object is gone finds the token expired and does nothing.
        std::weak_ptr<Window*> alive = WindowToken(*this);
        menu->SetCommandHandler([alive](int id) {
            if (auto p = alive.lock()) (*p)->RouteCommand(id);
        });
    }
    RefreshMenuBar();
}

Menu* MainFrame::GetMenu() const { return frame_->menu; }

void MainFrame::RefreshMenuBar() {
    if (!frame_->main) return;
    // Either sign of polishing will do: the flag covers the polish event itself, the attribute the
    // time after it. While the bar is pending, the watcher set up in Create calls this method
    // again.
    frame_->barPending = !frame_->polished && !frame_->main->testAttribute(Qt::WA_WState_Polished);
    if (frame_->barPending) return;
    QMenuBar* bar = frame_->main->menuBar();
    // The bar is rebuilt from nothing each time, so a null menu leaves it empty. Separators at the
    // top level are left out, as are items without an action, so positions in the bar need not
    // match those in the menu.
    bar->clear();
    if (!frame_->menu) return;
    for (int i = 0; i < frame_->menu->ItemCount(); ++i) {
        if (frame_->menu->ItemAt(i).separator) continue;
        if (QAction* a = MenuActionAt(*frame_->menu, i)) bar->addAction(a);
    }
}

std::vector<std::string> MainFrame::MenuBarTitles() const {
    std::vector<std::string> titles;
    if (!frame_->main) return titles;
    // QMainWindow::menuBar() makes a bar when there is none, so asking it here would build just
    // what was put off. The titles come from the Menu instead.
    if (frame_->barPending) {
        // What the bar will show once the window is polished.
        for (int i = 0; frame_->menu && i < frame_->menu->ItemCount(); ++i) {
            const Menu::ItemInfo item = frame_->menu->ItemAt(i);
            if (!item.separator) titles.push_back(item.text);
        }
        return titles;
    }
    for (QAction* a : frame_->main->menuBar()->actions())
        if (!a->isSeparator()) titles.push_back(a->text().toStdString());
    return titles;
}

void MainFrame::SetStatusPanes(const std::vector<StatusPane>& panes) {
    FrameImpl* f = frame_.get();
    if (!f->bar && f->main) f->bar = f->main->statusBar();
    if (!f->bar) return;
    // Must come before the labels are deleted: ending the progress shows the covered label again
    // and reads panes by index.
    EndProgress();
    for (FrameImpl::Pane& p : f->panes) {
        // QStatusBar::removeWidget only hides a widget and takes it out of the layout, so the
        // label has to be deleted as well.
        f->bar->removeWidget(p.label);
        delete p.label;
    }
    f->panes.clear();
    for (const StatusPane& sp : panes) {
        auto* label = new QLabel(f->bar);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        FrameImpl::Pane p{sp.id, label, sp.stretch};
        // A template text, when given, takes precedence over the width in pixels: the pane becomes
        // as wide as that text needs. Negative widths end up as 0 below.
        const int width = sp.widthTemplate.empty() ? sp.width : fr_PaneWidthFor(label, sp.widthTemplate);
        if (sp.stretch)
            label->setMinimumWidth(std::max(width, 0));
        else
            label->setFixedWidth(std::max(width, 0));
        // A stretching pane has only a minimum width and shares the room left over; the others
        // have a fixed width and a stretch of 0.
        f->bar->addWidget(label, sp.stretch ? 1 : 0);
        label->show();
        f->panes.push_back(p);
    }
    // Setting panes shows the bar again even if ShowStatusBar(false) had hidden it.
    f->bar->setVisible(true);
}

void MainFrame::ShowStatusBar(bool on) {
    if (frame_->bar) frame_->bar->setVisible(on);
}

// isHidden() looks at the bar's own flag, so the answer is right even while the frame itself is
// not on the screen; isVisible() would be false then.
bool MainFrame::IsStatusBarVisible() const { return frame_->bar && !frame_->bar->isHidden(); }
int MainFrame::StatusPaneCount() const { return static_cast<int>(frame_->panes.size()); }
int MainFrame::StatusPaneIndex(int id) const { return frame_->IndexOf(id); }

int MainFrame::StatusPaneId(int index) const {
    // 0 for an index out of range, so a pane whose id is 0 can't be told from a missing one by
    // this result.
    if (index < 0 || index >= StatusPaneCount()) return 0;
    return frame_->panes[index].id;
}

bool MainFrame::SetPaneText(int id, const std::string& text) {
    const int i = frame_->IndexOf(id);
    if (i < 0) return false;
    frame_->panes[i].label->setText(ToQString(text));
    return true;
}

std::string MainFrame::PaneText(int id) const {
    const int i = frame_->IndexOf(id);
    if (i < 0) return std::string();
    return frame_->panes[i].label->text().toStdString();
}

bool MainFrame::SetPaneWidth(int id, int width) {
    const int i = frame_->IndexOf(id);
    if (i < 0) return false;
    // Keeps the split made in SetStatusPanes: minimum width for a stretching pane, fixed width
    // otherwise. A progress bar now covering the pane keeps the minimum width BeginProgress copied
    // from the label.
    QLabel* label = frame_->panes[i].label;
    if (frame_->panes[i].stretch)
        label->setMinimumWidth(std::max(width, 0));
    else
        label->setFixedWidth(std::max(width, 0));
    return true;
}

int MainFrame::PaneWidth(int id) const {
    const int i = frame_->IndexOf(id);
    if (i < 0) return 0;
    const QLabel* label = frame_->panes[i].label;
    // setFixedWidth sets the minimum too, so a fixed pane's width can be read before any layout
    // has run. A stretching pane gives its current width, but never less than its minimum.
    return frame_->panes[i].stretch ? std::max(label->width(), label->minimumWidth()) : label->minimumWidth();
}

int MainFrame::StatusTextWidth(const std::string& text) const {
    if (!frame_->bar) return 0;
    return QFontMetrics(frame_->bar->font()).horizontalAdvance(ToQString(text));
}

int MainFrame::StatusBarHeight() const {
    if (!frame_->bar || frame_->bar->isHidden()) return 0;
    // The height the bar asks for, not the one it has, so the value can be used before the window
    // is laid out. A hidden bar takes no room and counts as 0.
    return frame_->bar->sizeHint().height();
}

void MainFrame::SetStatusBarFont(const FontDesc& font) {
    FrameImpl* f = frame_.get();
    // Makes the bar when needed, so a font can be set before the first panes and their widths are
    // then measured with it.
    if (!f->bar && f->main) f->bar = f->main->statusBar();
    if (f->bar) f->bar->setFont(ToQFont(font, 1.0));
}

void MainFrame::ResetStatusBarFont() {
    // A default-constructed QFont sets no property of its own, so the bar goes back to the
    // inherited font and Qt clears WA_SetFont, which HasStatusBarFont reads.
    if (frame_->bar) frame_->bar->setFont(QFont());
}

bool MainFrame::HasStatusBarFont() const { return frame_->bar && frame_->bar->testAttribute(Qt::WA_SetFont); }

FontDesc MainFrame::StatusBarFont() const {
    return frame_->bar ? FromQFont(frame_->bar->font()) : FromQFont(QApplication::font());
}

void MainFrame::BeginProgress(int paneId, int maximum) {
    FrameImpl* f = frame_.get();
    const int i = f->IndexOf(paneId);
    // An unknown pane id changes nothing: progress already running in another pane goes on.
    if (i < 0) return;
    // There is one progress bar at a time. Starting in another pane moves it there and brings the
    // former pane's label back, so no EndProgress is needed in between.
    if (!f->progress) {
        f->progress = new QProgressBar(f->bar);
        f->progress->setTextVisible(false);
    } else if (f->progressPane >= 0) {
        f->bar->removeWidget(f->progress);
        f->panes[f->progressPane].label->show();
    }
    f->progressPane = i;
    // A negative maximum becomes 0, and the range 0..0 is what Qt shows as a busy indicator
    // without a position.
    f->progress->setRange(0, std::max(maximum, 0));
    f->progress->setValue(0);
    // The bar stands in for the pane's label, in the pane's place.
    QLabel* label = f->panes[i].label;
    f->progress->setMinimumWidth(label->minimumWidth());
    label->hide();
    // Hidden labels keep their place in the status bar, so position i puts the progress bar right
    // before the label it covers. The stretch is the pane's own, which keeps the other panes where
    // they were.
    f->bar->insertWidget(i, f->progress, f->panes[i].stretch ? 1 : 0);
    f->progress->show();
}

void MainFrame::SetProgress(int position) {
    // QProgressBar ignores a value outside its range, so an overshooting position is pinned to the
    // end instead of being lost.
    if (frame_->progress) frame_->progress->setValue(std::clamp(position, 0, frame_->progress->maximum()));
}

void MainFrame::EndProgress() {
    FrameImpl* f = frame_.get();
    // Does nothing when no progress runs, which lets SetStatusPanes call it every time.
    if (!f->progress) return;
    f->bar->removeWidget(f->progress);
    delete f->progress;
    f->progress = nullptr;
    if (f->progressPane >= 0 && f->progressPane < static_cast<int>(f->panes.size()))
        f->panes[f->progressPane].label->show();
    f->progressPane = -1;
}

bool MainFrame::InProgress() const { return frame_->progress != nullptr; }

Rect MainFrame::MdiClientRect() const {
    // Asking for the client size builds the area when there is none yet, although the method is
    // const. The result is empty only when there is no area to be had.
    QMdiArea* area = frame_->MakeArea();
    if (!area) return Rect{};
    const QSize s = area->viewport()->size();
    return Rect{0, 0, s.width(), s.height()};
}

std::vector<MdiChild*> MainFrame::Children() const {
    std::vector<MdiChild*> children;
    if (!frame_->area) return children;
    // Qt lists the stacking order from the bottom up; walking it backwards gives the topmost child
    // first.
    const QList<QMdiSubWindow*> list = frame_->area->subWindowList(QMdiArea::StackingOrder);
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (MdiChild* c = fr_ChildOf(*it)) children.push_back(c);
    return children;
}

MdiChild* MainFrame::ActiveChild() const {
    if (!frame_->area) return nullptr;
    return fr_ChildOf(frame_->area->activeSubWindow());
}

void MainFrame::Tile(bool vertical) {
    if (!frame_->area) return;
    std::vector<QMdiSubWindow*> subs;
    // Children come topmost first, so the child in front gets the first slot, at the left or at
    // the top. Hidden and minimised ones take no slot.
    for (MdiChild* c : Children()) {
        auto* sub = static_cast<QMdiSubWindow*>(WidgetOf(*c));
        if (sub->isVisible() && !sub->isMinimized()) subs.push_back(sub);
    }
    if (subs.empty()) return;
    const Rect client = MdiClientRect();
    const int n = static_cast<int>(subs.size());
    // Side by side (vertical) or one above the other; the last takes what is left.
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* sub = subs[i];
        // A maximised child has to leave that state before it can take a slot of its own.
        if (sub->isMaximized()) sub->showNormal();
        if (vertical) {
            // Example: three children in a client 1000 wide get 333 each, at 0, 333 and 666. The
            // last takes 1000 - 666 = 334, so the division leaves no gap at the edge.
            const int w = client.Width() / n;
            const int x = i * w;
            sub->setGeometry(x, 0, i == n - 1 ? client.Width() - x : w, client.Height());
        } else {
            const int h = client.Height() / n;
            const int y = i * h;
            sub->setGeometry(0, y, client.Width(), i == n - 1 ? client.Height() - y : h);
        }
    }
}

void MainFrame::Cascade() {
    if (frame_->area) frame_->area->cascadeSubWindows();
}

void MainFrame::AcceptDroppedFiles(bool on) {
    if (!frame_->main) return;
    frame_->main->setAcceptDrops(on);
    if (on) {
        // The drop handler may be called after the frame object is gone, so it holds the weak
        // token only. The cast down is valid because the token was made from this MainFrame.
        std::weak_ptr<Window*> alive = WindowToken(*this);
        SetWindowDropHandler(*this, [alive](const std::vector<std::string>& paths, Point p) {
            if (auto w = alive.lock()) FrameAccess::Drop(*static_cast<MainFrame*>(*w), paths, p);
        });
    } else {
        SetWindowDropHandler(*this, nullptr);
    }
}

bool MainFrame::TranslateMdiKey(const KeyEvent& event) {
    // True means the key has been used up; false lets it go on to others. Only Ctrl combinations
    // without Alt are looked at, and only once an MDI area exists.
    if (!frame_->area || !(event.modifiers & ModCtrl) || (event.modifiers & ModAlt)) return false;
    // Keys typed into another top-level window (a modeless dialog, a tool
    // window) are not for the children.
    if (event.target) {
        QWidget* target = WidgetOf(*event.target);
        // isAncestorOf() stops at window borders, so a dialog whose parent is the main window
        // still counts as outside.
        if (!target || !frame_->main || !frame_->main->isAncestorOf(target)) return false;
    }
    const bool shift = (event.modifiers & ModShift) != 0;
    if (event.key == key::Function(4) && !shift) {
        // As the child's close box: the child may still refuse.
        MdiChild* child = ActiveChild();
        if (!child) return false;
        // Posted and not carried out here, so the child isn't closed in the middle of handling the
        // key.
        if (Application* app = Application::Instance()) app->PostClose(child);
        return true;
    }
    if (event.key == key::Function(6) || event.key == key::Tab) {
        // With fewer than two sub-windows there is nothing to switch to, and the key stays free
        // for others. Ctrl+Tab and Ctrl+F6 go forward, with Shift back.
        if (frame_->area->subWindowList().size() < 2) return false;
        if (shift)
            frame_->area->activatePreviousSubWindow();
        else
            frame_->area->activateNextSubWindow();
        return true;
    }
    return false;
}

// Commands pass from the frame to the active child's view directly; the child itself is not a stop
// on this way. Without a child or a view the base class decides.
CommandTarget* MainFrame::NextCommandTarget() {
    if (MdiChild* c = ActiveChild())
        if (Window* view = c->View()) return view;
    return Window::NextCommandTarget();
}

namespace {

void fr_UpdatePopups(Menu& menu) {
    for (int i = 0; i < menu.ItemCount(); ++i) {
        if (Menu* sub = menu.PopupAt(i)) {
            // Preparing comes first because it may change the items; the recursion then walks what
            // the pop-up really holds. The count is read again on each turn for the same reason.
            sub->PrepareToShow();
            fr_UpdatePopups(*sub);
        }
    }
}

}  // namespace

void MainFrame::UpdateMenuStates() {
    if (!frame_->menu) return;
    frame_->menu->PrepareToShow();
    fr_UpdatePopups(*frame_->menu);
}

// --- a demo's menu walk ------------------------------------------------------------

namespace {

// The menus and positions from the top menu down to the item of the command
// (its pop-ups on the way, then the item); false when no item has it.
bool fr_MenuPath(Menu& menu, int command, std::vector<std::pair<Menu*, int>>* path) {
    // Depth first, with the path kept as a stack: a pop-up is pushed before it is searched and
    // popped when the command is not in it. For a command in File > Recent the result is the top
    // menu, File and Recent, each with a position. With duplicate ids the first one found wins.
    for (int i = 0; i < menu.ItemCount(); ++i) {
        if (Menu* popup = menu.PopupAt(i)) {
            path->push_back({&menu, i});
            if (fr_MenuPath(*popup, command, path)) return true;
            path->pop_back();
        } else if (!menu.ItemAt(i).separator && menu.ItemAt(i).id == command) {
            path->push_back({&menu, i});
            return true;
        }
    }
    return false;
}

// The actions along the path to the command: the bar's title, the items of
// the cascading pop-ups, the command's item. Looked up afresh at each step, as
// a pop-up may rebuild its items when it opens. Empty when there is no path.
std::vector<QAction*> fr_MenuWalkActions(Menu* top, int command) {
    std::vector<std::pair<Menu*, int>> path;
    std::vector<QAction*> actions;
    // A path of one entry is a command sitting on the bar itself, which has no pop-up to walk
    // through. Command 0 stands for "no walk" and is never looked up.
    if (!top || command == 0 || !fr_MenuPath(*top, command, &path) || path.size() < 2) return actions;
    for (const auto& [menu, pos] : path) {
        QAction* action = MenuActionAt(*menu, pos);
        // One missing action breaks the chain, so the whole walk counts as impossible rather than
        // being returned with a gap.
        if (!action) return {};
        actions.push_back(action);
    }
    return actions;
}

// Steps a walk waits for a pop-up to show before it gives up.
constexpr int fr_kWalkPatience = 20;

}  // namespace

// Only opens the first pop-up, by a click posted to its title. The rest is done by calling
// StepMenuWalk until it returns kReached or kLost, then FinishMenuWalk or CancelMenuWalk.
bool MainFrame::StartMenuWalk(int command) {
    CancelMenuWalk();
    FrameImpl* f = frame_.get();
    if (!f->main || f->barPending) return false;
    const std::vector<QAction*> actions = fr_MenuWalkActions(f->menu, command);
    if (actions.empty()) return false;
    QMenuBar* bar = f->main->menuBar();
    const QRect title = bar->actionGeometry(actions.front());
    // A hidden bar, or a title without any area in it, gives no place to click.
    if (!bar->isVisible() || title.isEmpty()) return false;
    f->walkCommand = command;
    f->walkWaits = 0;
    f->walkDowns = 0;
    f->walkMenu = nullptr;
    f->walkOpenedAt = -1;
    PostPlayedQtClick(bar, title.center());
    return true;
}

// Sends at most one key per call, so the pop-ups can react between steps. For File > Recent > item
// there are three actions: the File pop-up is level 0 and its goal is Recent; the Recent pop-up is
// level 1 and its goal is the item, where level + 2 == 3 reports kReached.
MainFrame::MenuWalkState MainFrame::StepMenuWalk() {
    FrameImpl* f = frame_.get();
    const std::vector<QAction*> actions = fr_MenuWalkActions(f->menu, f->walkCommand);
    if (actions.empty()) return MenuWalkState::kLost;
    auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    size_t level = actions.size();
    // Level i means the open pop-up is the one that actions[i] opens. The last action is the
    // command's own and opens nothing, so the loop leaves it out; a level equal to the size means
    // no match.
    for (size_t i = 0; open && i + 1 < actions.size(); ++i)
        if (actions[i]->menu() == open) level = i;
    if (level == actions.size())
        // The pop-up is on its way, or one off the path is open.
        return ++f->walkWaits > fr_kWalkPatience ? MenuWalkState::kLost : MenuWalkState::kMoving;
    QAction* next = actions[level + 1];
    if (open->activeAction() == next) {
        if (level + 2 == actions.size()) return MenuWalkState::kReached;
        // Into the cascading pop-up, once; then wait for it to show.
        if (f->walkOpenedAt != static_cast<int>(level)) {
            f->walkOpenedAt = static_cast<int>(level);
            f->walkWaits = 0;
            PostPlayedQtKey(open, Qt::Key_Right);
            return MenuWalkState::kMoving;
        }
        return ++f->walkWaits > fr_kWalkPatience ? MenuWalkState::kLost : MenuWalkState::kMoving;
    }
    f->walkWaits = 0;
    // Each pop-up gets its own count of Down keys, beginning when it is first seen open.
    if (open != f->walkMenu) {
        f->walkMenu = open;
        f->walkDowns = 0;
    }
    // Once round the pop-up without reaching it: its item is disabled.
    if (++f->walkDowns > static_cast<int>(open->actions().size()) + 1) return MenuWalkState::kLost;
    PostPlayedQtKey(open, Qt::Key_Down);
    return MenuWalkState::kMoving;
}

void MainFrame::FinishMenuWalk() {
    FrameImpl* f = frame_.get();
    // Cleared before the key is posted, so a later CancelMenuWalk sees no walk and closes nothing.
    // Return picks the item highlighted in the open pop-up, so this belongs after kReached.
    f->walkCommand = 0;
    if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget())) PostPlayedQtKey(open, Qt::Key_Return);
}

void MainFrame::CancelMenuWalk() {
    FrameImpl* f = frame_.get();
    // Without a walk the open pop-ups belong to someone else and are left alone.
    if (f->walkCommand == 0) return;
    f->walkCommand = 0;
    // Closing the active pop-up makes the one before it active, so this works from the innermost
    // outwards. The limit ends the loop if a pop-up refuses to close.
    for (int i = 0; i < 8; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) break;
        popup->close();
    }
}

// --- tool pictures --------------------------------------------------------------

// Not in an anonymous namespace: the buttons hold parsed pictures.

struct fr_PictureStep {
    // The letter that begins the step; it decides how many numbers n must hold and how
    // fr_PaintPicture reads them.
    char op = 0;
    std::vector<int> n;
    std::string text;  // T: the characters
    bool ink = true;   // C: back to the ink
    QColor colour;     // C: the colour
};

// Numbers stay near the cell (angles within two turns); others make a
// malformed picture.
static constexpr int kPictureCoordLimit = 720;

static bool fr_ParsePicture(const std::string& picture, std::vector<fr_PictureStep>* out) {
    // A picture is a list of steps separated by semicolons, each a letter and its values, as in "C
    // ff0000;F 2 2 4 4": red, then a filled 4 x 4 box at 2,2. One bad step rejects the whole
    // picture, and out is written only on success.
    if (picture.empty() || picture.size() > 2048) return false;
    std::vector<fr_PictureStep> steps;
    size_t start = 0;
    // The test includes the end itself, so a picture ending in a semicolon yields one more, empty
    // step and is rejected.
    while (start <= picture.size()) {
        size_t end = picture.find(';', start);
        if (end == std::string::npos) end = picture.size();
        std::istringstream in(picture.substr(start, end - start));
        start = end + 1;
        fr_PictureStep step;
        std::string op;
        if (!(in >> op) || op.size() != 1) return false;
        step.op = op[0];
        if (step.op == 'C') {
            std::string colour;
            if (!(in >> colour)) return false;
            // A single dot returns to the button's ink; otherwise six hex digits are required.
            if (colour != ".") {
                if (colour.size() != 6 || colour.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                    return false;
                step.ink = false;
                step.colour = QColor(ToQString("#" + colour));
            }
        } else {
            const size_t want = step.op == 'T' ? 4 : 0;
            int v = 0;
            // Text steps stop after four numbers, tested before the next read, so a text that
            // begins with a digit is not taken for a fifth. The other steps read on until no
            // number follows.
            while ((want == 0 || step.n.size() < want) && in >> v) {
                if (v < -kPictureCoordLimit || v > kPictureCoordLimit) return false;
                step.n.push_back(v);
            }
            if (step.op == 'T') {
                // Takes the rest of the step with its inner spaces. A semicolon can't be part of
                // the text, as the split has already happened.
                std::getline(in >> std::ws, step.text);
                if (step.n.size() != 4 || step.text.empty()) return false;
            } else if (!in.eof()) {
                return false;  // a word that is no number
            }
        }
        const size_t count = step.n.size();
        bool ok = false;
        // fr_PaintPicture indexes n without checks and relies on these counts: two points or more
        // for a line, three for a polygon, x, y, width and height for the box shapes, plus start
        // and span angles for an arc.
        switch (step.op) {
        case 'L': ok = count >= 4 && count % 2 == 0; break;
        case 'P': ok = count >= 6 && count % 2 == 0; break;
        case 'R':
        case 'F':
        case 'W':
        case 'O':
        case 'D': ok = count == 4 && step.n[2] > 0 && step.n[3] > 0; break;
        case 'A': ok = count == 6 && step.n[2] > 0 && step.n[3] > 0; break;
        // The spacing must be positive, as the dot loops in fr_PaintPicture advance by it and
        // would not end with 0.
        case 'G': ok = count == 5 && step.n[4] > 0; break;
        case 'T': ok = step.n[2] > 0 && step.n[3] > 0; break;
        case 'C': ok = count == 0; break;
        default: ok = false;
        }
        if (!ok) return false;
        steps.push_back(std::move(step));
        if (end == picture.size()) break;
    }
    // Callers that only want to know whether a picture is well formed pass null.
    if (out) *out = std::move(steps);
    return true;
}

// Pixel art: no smoothing; `ink` for every stroke when `grey` (a disabled
// button draws all its colours in it).
static void fr_PaintPicture(QPainter& p, const std::vector<fr_PictureStep>& steps, QPoint at, QColor ink, QColor face,
                            bool grey) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.translate(at);
    QColor colour = ink;
    auto points = [](const std::vector<int>& n) {
        QPolygon poly;
        for (size_t i = 0; i + 1 < n.size(); i += 2) poly << QPoint(n[i], n[i + 1]);
        return poly;
    };
    for (const fr_PictureStep& s : steps) {
        // Pen and brush are set afresh for every step, so a filled shape does not leave its brush
        // to the next one. Only the colour carries over, from a C step to those after it.
        p.setPen(QPen(colour, 1));
        p.setBrush(Qt::NoBrush);
        const std::vector<int>& n = s.n;
        switch (s.op) {
        case 'C': colour = s.ink || grey ? ink : s.colour; break;
        case 'L': p.drawPolyline(points(n)); break;
        case 'P':
            p.setBrush(colour);
            p.drawPolygon(points(n));
            break;
        // A one-pixel pen draws the far edges at x + width and y + height. Taking one off makes a
        // box given as 10 wide cover 10 pixels and not 11, the same as a filled one.
        case 'R': p.drawRect(n[0], n[1], n[2] - 1, n[3] - 1); break;
        case 'F': p.fillRect(n[0], n[1], n[2], n[3], colour); break;
        case 'W': p.fillRect(n[0], n[1], n[2], n[3], face); break;
        case 'O': p.drawEllipse(n[0], n[1], n[2] - 1, n[3] - 1); break;
        case 'D':
            p.setBrush(colour);
            p.drawEllipse(n[0], n[1], n[2] - 1, n[3] - 1);
            break;
        // Qt counts arc angles in sixteenths of a degree: 90 becomes 1440.
        case 'A': p.drawArc(n[0], n[1], n[2] - 1, n[3] - 1, n[4] * 16, n[5] * 16); break;
        case 'G':
            // Dots from the top left corner on, n[4] apart: an 8 x 8 area with a spacing of 4 gets
            // dots at 0 and 4 each way, four in all.
            for (int y = n[1]; y < n[1] + n[3]; y += n[4])
                for (int x = n[0]; x < n[0] + n[2]; x += n[4]) p.drawPoint(x, y);
            break;
        case 'T': {
            QFont f = p.font();
            // Text follows the height of its box within limits: a box 12 high gives 10 pixels, one
            // 30 high stays at 13.
            f.setPixelSize(std::clamp(n[3] - 2, 6, 13));
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRect(n[0], n[1], n[2], n[3]), Qt::AlignCenter, ToQString(s.text));
            break;
        }
        default: break;
        }
    }
    p.restore();
}

bool IsToolPicture(const std::string& picture) { return fr_ParsePicture(picture, nullptr); }

Image DrawToolPicture(const std::string& picture, Color ink, Color face) {
    std::vector<fr_PictureStep> steps;
    if (!fr_ParsePicture(picture, &steps)) return Image();
    QImage cell(kToolPictureSize.cx, kToolPictureSize.cy, QImage::Format_RGB32);
    cell.fill(ToQColor(face));
    {
        // The inner block ends the painter before the image is passed on; QPainter must be
        // finished with an image before it is used elsewhere.
        QPainter p(&cell);
        fr_PaintPicture(p, steps, QPoint(0, 0), ToQColor(ink), ToQColor(face), false);
    }
    return ImageFromQImage(cell);
}

// --- local tool bar -------------------------------------------------------------

LocalToolLayout LayoutLocalToolItems(const std::vector<LocalToolItem>& items, bool top, Size host) {
    // Lays the items out in rows that break at wrap. The rectangles match the items by index, and
    // a separator that is dropped keeps an empty one, which the bar's Arrange tests for.
    auto flow = [&](int wrap) {
        LocalToolLayout out;
        out.items.resize(items.size());
        int x = 0, y = 0, widest = 0;
        bool any = false;
        for (size_t i = 0; i < items.size(); ++i) {
            const LocalToolItem& item = items[i];
            const bool separator = item.command == 0;
            const int w = separator ? kLocalToolSeparator
                                    : (item.dropDown ? kLocalToolDropDownWidth : kLocalToolButton.cx);
            // The test for x > 0 lets an item wider than the row stand alone in it, instead of
            // leaving an empty row above.
            if (x > 0 && x + w > wrap) {
                x = 0;
                y += kLocalToolButton.cy;
            }
            // A row never starts with a gap.
            if (separator && x == 0) continue;
            out.items[i] = Rect{kLocalToolBorder + x, kLocalToolBorder + y, kLocalToolBorder + x + w,
                                kLocalToolBorder + y + kLocalToolButton.cy};
            x += w;
            widest = std::max(widest, x);
            any = true;
        }
        const int rows = any ? y + kLocalToolButton.cy : 0;
        out.size = Size{widest + 2 * kLocalToolBorder, rows + 2 * kLocalToolBorder};
        return out;
    };
    if (top) {
        // Along the top the rows break at the host's width less the borders, but hold at least one
        // button. The bar then spans the whole width however few items it has.
        LocalToolLayout out = flow(std::max(host.cx - 2 * kLocalToolBorder, kLocalToolButton.cx));
        out.size.cx = std::max(out.size.cx, host.cx);
        return out;
    }
    LocalToolLayout out;
    // Along the left, columns are added until the bar fits the height: ten plain buttons in a host
    // with room for six rows need two columns of five. It also stops once the bar is wider than
    // the host, and after eight columns, keeping the last try.
    for (int columns = 1; columns <= 8; ++columns) {
        out = flow(columns * kLocalToolButton.cx);
        if (out.size.cy <= host.cy || out.size.cx > host.cx) break;
    }
    out.size.cy = std::max(out.size.cy, host.cy);
    return out;
}

int PrimaryScreenWidth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // 0 when there is no screen, so callers must not divide by it unchecked.
    return screen ? screen->geometry().width() : 0;
}

// Not in an anonymous namespace: MdiChild's own record holds them.
class fr_LocalBarWidget;

// The frame's client: the local tool bar and the view beside it.
class fr_ChildBody : public QWidget {
public:
    fr_ChildBody() = default;
    void Arrange();
    // Guarded, because the view belongs to its own Window object and may be destroyed while the
    // body stays.
    QPointer<QWidget> view;
    fr_LocalBarWidget* bar = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        Arrange();
    }
};

// A button of the bar: its picture (its short text when it has none); a
// drop-down one carries an arrow part at its right that opens its menu.
class fr_LocalButton : public QToolButton {
public:
    fr_LocalButton(QWidget* parent, const LocalToolItem& item) : QToolButton(parent), item_(item) {
        setAutoRaise(true);
        setCheckable(item.check);
        // Clicking a button leaves the keyboard focus in the view.
        setFocusPolicy(Qt::NoFocus);
        setToolTip(ToQString(item.tip));
        setAttribute(Qt::WA_Hover);
        // A malformed picture leaves picture_ empty, and painting then falls back to the label as
        // if no picture had been given.
        if (!item.picture.empty()) fr_ParsePicture(item.picture, &picture_);
    }
    const LocalToolItem& Item() const { return item_; }
    std::function<void(int)> hover;
    std::function<void(int)> arrow;

protected:
    void paintEvent(QPaintEvent* event) override {
        QToolButton::paintEvent(event);
        QPainter p(this);
        const QColor ink = isEnabled() ? palette().color(QPalette::ButtonText) : palette().color(QPalette::Mid);
        QRect r = rect();
        if (item_.dropDown) {
            // The arrow part is cut off the right side, so picture or label is centred in what
            // remains.
            r.setRight(r.right() - kLocalToolArrowWidth);
            const int ax = width() - kLocalToolArrowWidth, ay = height() / 2 - 1;
            if (underMouse() && isEnabled()) {
                p.setPen(palette().color(QPalette::Mid));
                p.drawLine(ax, 3, ax, height() - 4);
            }
            const QPoint tip[3] = {QPoint(ax + 2, ay), QPoint(ax + 6, ay), QPoint(ax + 4, ay + 2)};
            p.setPen(ink);
            p.setBrush(ink);
            p.drawPolygon(tip, 3);
        }
        if (!picture_.empty()) {
            // Pressed buttons draw their picture a pixel down and right.
            const int shift = isDown() || isChecked() ? 1 : 0;
            const QPoint at(r.left() + (r.width() - kToolPictureSize.cx) / 2 + shift,
                            r.top() + (r.height() - kToolPictureSize.cy) / 2 + shift);
            fr_PaintPicture(p, picture_, at, ink, palette().color(QPalette::Button), !isEnabled());
            return;
        }
        QFont f = font();
        f.setPixelSize(8);
        f.setBold(true);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(r, Qt::AlignCenter | Qt::TextWrapAnywhere, ToQString(item_.label));
    }
    void mousePressEvent(QMouseEvent* event) override {
        // A press on the arrow part never reaches QToolButton, so it gives no click and the
        // button's own command is not sent.
        if (item_.dropDown && event->button() == Qt::LeftButton &&
            event->position().x() >= width() - kLocalToolArrowWidth) {
            event->accept();
            if (!isEnabled() || !arrow) return;
            // After the press's own handling: the menu runs its own loop.
            const int id = item_.command;
            // The button is the timer's context, so the call is dropped if the button is deleted
            // first. The id is copied and arrow is tested again, as the bar may have been orphaned
            // meanwhile.
            QTimer::singleShot(0, this, [this, id] {
                if (arrow) arrow(id);
            });
            return;
        }
        QToolButton::mousePressEvent(event);
    }
    void enterEvent(QEnterEvent* event) override {
        QToolButton::enterEvent(event);
        if (hover) hover(item_.command);
    }
    void leaveEvent(QEvent* event) override {
        QToolButton::leaveEvent(event);
        // 0 tells the receiver that the mouse is over no button.
        if (hover) hover(0);
    }
    // Pressing a button never feeds the bar's double-click.
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }

private:
    LocalToolItem item_;
    std::vector<fr_PictureStep> picture_;
};

class fr_LocalBarWidget : public QWidget {
public:
    explicit fr_LocalBarWidget(QWidget* parent) : QWidget(parent) {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, pal.color(QPalette::Button));
        setPalette(pal);
        // The bar polls: four times a second the update callback asks again for each button's
        // state.
        timer_.setInterval(250);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            if (update) update();
        });
    }

    void SetItems(const std::vector<LocalToolItem>& items) {
        // The old buttons go at once, so pointers from ButtonOf or Buttons don't survive this
        // call. buttons_ is filled in step with items_, which lets Arrange use one index for both.
        for (fr_LocalButton* b : buttons_) delete b;
        buttons_.clear();
        items_ = items;
        for (const LocalToolItem& item : items_) {
            if (item.command == 0) {
                buttons_.push_back(nullptr);
                continue;
            }
            auto* b = new fr_LocalButton(this, item);
            const int id = item.command;
            // After the click's own handling: the command may close the
            // window, and with it this button.
            QObject::connect(
                b, &QToolButton::clicked, this,
                [this, id] {
                    if (press) press(id);
                },
                Qt::QueuedConnection);
            b->hover = [this](int command) {
                if (hover) hover(command);
            };
            b->arrow = [this](int command) {
                if (arrow) arrow(command);
            };
            // A child widget added to a parent that is already visible stays hidden until it is
            // shown itself.
            b->show();
            buttons_.push_back(b);
        }
    }

    // Lays the bar out for the body's size; its size along the side.
    Size Arrange(Size host) {
        // Places the buttons and collects the separators that got a rectangle for paintEvent.
        // Needs SetItems to have run, as the layout is indexed in step with items_ and buttons_.
        const LocalToolLayout layout = LayoutLocalToolItems(items_, top, host);
        for (size_t i = 0; i < buttons_.size(); ++i)
            if (buttons_[i]) buttons_[i]->setGeometry(RectToQt(layout.items[i]));
        separators_.clear();
        for (size_t i = 0; i < items_.size(); ++i)
            if (!buttons_[i] && !layout.items[i].IsEmpty()) separators_.push_back(layout.items[i]);
        return layout.size;
    }

    fr_LocalButton* ButtonOf(int command) const {
        for (fr_LocalButton* b : buttons_)
            if (b && b->Item().command == command) return b;
        return nullptr;
    }
    const std::vector<fr_LocalButton*>& Buttons() const { return buttons_; }
    bool HasItems() const { return !items_.empty(); }
    void StartTimer(bool on) {
        // A timer that is running is left alone, so setting items often does not keep pushing the
        // next tick back.
        if (on && !timer_.isActive()) timer_.start();
        if (!on) timer_.stop();
    }
    // The child frame object is going (its widgets may go later).
    void Orphan() {
        timer_.stop();
        // The callbacks capture the MdiChild's this, and the timer, the buttons and a double click
        // could still fire them. Cleared, they are found empty by the tests made there.
        press = nullptr;
        arrow = nullptr;
        hover = nullptr;
        flip = nullptr;
        update = nullptr;
    }

    bool top = true;
    // Keeps a double click from moving the bar to the other side; SetLocalToolBar can still change
    // top.
    bool fixed = false;
    std::function<void(int)> press;
    std::function<void(int)> arrow;
    std::function<void(int)> hover;
    std::function<void()> flip;
    std::function<void()> update;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        p.setPen(palette().color(QPalette::Mid));
        for (const Rect& r : separators_) {
            const int x = (r.left + r.right) / 2;
            p.drawLine(x, r.top + 2, x, r.bottom - 3);
        }
        // Borders: above and below a bar along the top; left, right and
        // below one along the left.
        p.setPen(QColor(128, 128, 128));
        if (top) {
            p.drawLine(0, 0, width(), 0);
        } else {
            p.drawLine(0, 0, 0, height());
            p.drawLine(width() - 1, 0, width() - 1, height());
        }
        p.drawLine(0, height() - 1, width(), height() - 1);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (!fixed && flip) flip();
        event->accept();
    }

private:
    std::vector<LocalToolItem> items_;
    std::vector<fr_LocalButton*> buttons_;  // null for separators; children of the bar
    std::vector<Rect> separators_;
    QTimer timer_;
};

void fr_ChildBody::Arrange() {
    const QSize s = size();
    QRect viewRect(0, 0, s.width(), s.height());
    // With no bar, no items or a hidden bar the view gets the whole body. isHidden() is used so
    // that the layout is right before the child is on the screen.
    if (bar && bar->HasItems() && !bar->isHidden()) {
        const Size barSize = bar->Arrange(Size{s.width(), s.height()});
        if (bar->top) {
            bar->setGeometry(0, 0, s.width(), barSize.cy);
            // Example: a body of 400 x 300 with a bar 26 high leaves the view 400 x 274 from y =
            // 26 on. A body smaller than the bar gives the view a size of 0, never a negative one.
            viewRect = QRect(0, barSize.cy, s.width(), std::max(0, s.height() - barSize.cy));
        } else {
            bar->setGeometry(0, 0, barSize.cx, s.height());
            viewRect = QRect(barSize.cx, 0, std::max(0, s.width() - barSize.cx), s.height());
        }
        bar->update();
    }
    if (view) view->setGeometry(viewRect);
}

struct MdiChild::LocalBar {
    // The widgets belong to Qt's parent tree and the view to its own Window, so all three are
    // guarded pointers and read as null once deleted.
    QPointer<QWidget> view;
    // Made with the first bar that shows: the view then sits in it beside the bar.
    QPointer<fr_ChildBody> body;
    QPointer<fr_LocalBarWidget> bar;
};

void MdiChild::SetLocalToolBar(const std::vector<LocalToolItem>& items, bool top) {
    auto* sub = qobject_cast<QMdiSubWindow*>(WidgetOf(*this));
    // Without a view there is nothing to put the bar beside: SetView has to come first, as it
    // creates bar_.
    if (!sub || !bar_ || !bar_->view) return;
    if (!bar_->body) {
        // An empty list before any bar was shown builds nothing, so the view stays the
        // sub-window's direct widget.
        if (items.empty()) return;
        QWidget* view = bar_->view;
        auto* made = new fr_ChildBody();
        sub->setWidget(made);
        // The body takes the view's place in the sub-window, and the view moves into the body.
        // Changing a widget's parent hides it, hence the show() below.
        view->setParent(made);
        made->view = view;
        made->setFocusProxy(view);
        view->show();
        bar_->body = made;
    }
    fr_ChildBody* body = bar_->body;
    if (!bar_->bar) {
        if (items.empty()) return;
        auto* bar = new fr_LocalBarWidget(body);
        bar_->bar = bar;
        body->bar = bar;
        // These capture this, which the bar's widgets may outlive; the destructor calls Orphan to
        // clear them.
        bar->press = [this](int command) { UserPressLocalTool(command); };
        bar->arrow = [this](int command) { UserPressLocalToolArrow(command); };
        bar->hover = [this](int command) { OnLocalToolHover(command); };
        bar->update = [this] { UpdateLocalToolBar(); };
        bar->flip = [this] {
            fr_LocalBarWidget* b = bar_ ? bar_->bar.data() : nullptr;
            if (!b) return;
            b->top = !b->top;
            // The layout is brought up to date before the hook runs, so OnLocalToolBarSideChanged
            // sees the new rectangles.
            if (bar_->body) bar_->body->Arrange();
            OnLocalToolBarSideChanged(b->top);
        };
    }
    fr_LocalBarWidget* bar = bar_->bar;
    bar->top = top;
    bar->SetItems(items);
    // An empty list hides the bar and stops its timer but keeps the widget for later. Visibility
    // is set before Arrange, which gives a hidden bar no room, and before UpdateLocalToolBar,
    // which ignores one.
    bar->setVisible(!items.empty());
    bar->StartTimer(!items.empty());
    body->Arrange();
    if (!items.empty()) UpdateLocalToolBar();
}

void MdiChild::SetLocalToolBarFixedSide(bool fixed) {
    // The setting is kept in the bar widget and is lost when there is none, so this has to follow
    // a SetLocalToolBar with items.
    if (bar_ && bar_->bar) bar_->bar->fixed = fixed;
}

bool MdiChild::IsLocalToolBarShown() const { return bar_ && bar_->bar && !bar_->bar->isHidden(); }

bool MdiChild::LocalToolBarOnTop() const { return !bar_ || !bar_->bar || bar_->bar->top; }

Rect MdiChild::LocalToolBarRect() const {
    if (!IsLocalToolBarShown()) return Rect{};
    QWidget* bar = bar_->bar;
    QWidget* sub = WidgetOf(*this);
    if (!sub) return Rect{};
    // Relative to the whole sub-window with its title bar and frame, not to the body;
    // UserDoubleClickLocalToolBar expects points in the same coordinates.
    const QPoint at = bar->mapTo(sub, QPoint(0, 0));
    return RectFromQt(QRect(at, bar->size()));
}

Rect MdiChild::LocalToolButtonRect(int command) const {
    if (!IsLocalToolBarShown()) return Rect{};
    fr_LocalButton* b = bar_->bar->ButtonOf(command);
    QWidget* sub = WidgetOf(*this);
    if (!b || !sub) return Rect{};
    const QPoint at = b->mapTo(sub, QPoint(0, 0));
    return RectFromQt(QRect(at, b->size()));
}

bool MdiChild::IsLocalToolButtonChecked(int command) const {
    fr_LocalButton* b = bar_ && bar_->bar ? bar_->bar->ButtonOf(command) : nullptr;
    return b && b->isChecked();
}

bool MdiChild::IsLocalToolButtonEnabled(int command) const {
    fr_LocalButton* b = bar_ && bar_->bar ? bar_->bar->ButtonOf(command) : nullptr;
    return b && b->isEnabled();
}

std::string MdiChild::LocalToolButtonTip(int command) const {
    fr_LocalButton* b = bar_ && bar_->bar ? bar_->bar->ButtonOf(command) : nullptr;
    return b ? b->Item().tip : std::string();
}

void MdiChild::UpdateLocalToolBar() {
    if (!IsLocalToolBarShown()) return;
    // The active child's buttons ask as the menus do, from the main frame on;
    // another child's ask its own chain.
    MainFrame* main = Frame();
    const bool active = IsActive() && main;
    for (fr_LocalButton* b : bar_->bar->Buttons()) {
        if (!b) continue;
        CommandState state(b->Item().command, false);
        if (active)
            main->RouteUpdateCommand(state);
        else
            RouteUpdateCommand(state);
        if (b->isEnabled() != state.Enabled()) b->setEnabled(state.Enabled());
        if (b->isCheckable() && b->isChecked() != state.Checked()) b->setChecked(state.Checked());
    }
}

// Uses the same split as UpdateLocalToolBar, so a command goes to the chain that was asked whether
// its button is enabled.
void MdiChild::SendLocalCommand(int command) {
    if (MainFrame* main = Frame(); main && IsActive())
        main->RouteCommand(command);
    else
        RouteCommand(command);
}

void MdiChild::UserPressLocalTool(int command) {
    if (!IsLocalToolBarShown()) return;
    fr_LocalButton* b = bar_->bar->ButtonOf(command);
    if (!b || !b->isEnabled()) return;
    // The command may destroy this child, so nothing of the object may be touched after it until
    // the token has been checked.
    std::weak_ptr<Window*> self = WindowToken(*this);
    // Activating comes first because SendLocalCommand starts at the main frame only for the active
    // child.
    Activate();
    SendLocalCommand(command);
    if (self.expired()) return;
    UpdateLocalToolBar();
}

void MdiChild::UserPressLocalToolArrow(int command) {
    if (!IsLocalToolBarShown()) return;
    fr_LocalButton* b = bar_->bar->ButtonOf(command);
    if (!b || !b->isEnabled() || !b->Item().dropDown) return;
    std::weak_ptr<Window*> self = WindowToken(*this);
    Activate();
    // Activation runs hooks that may close the child or take the bar away, so both are checked
    // before the button's position is read.
    if (self.expired() || !IsLocalToolBarShown()) return;
    const QPoint below = b->mapToGlobal(QPoint(0, b->height()));
    const int chosen = OnLocalToolDropDown(command, Point{below.x(), below.y()});
    if (self.expired()) return;
    // 0 means nothing was chosen, a negative result stands for the button's own command, and a
    // positive one is the command to send. For button 120, a result of -1 sends 120 and one of 131
    // sends 131.
    if (chosen != 0) SendLocalCommand(chosen < 0 ? command : chosen);
    if (self.expired()) return;
    UpdateLocalToolBar();
}

void MdiChild::UserDoubleClickLocalToolBar(Point p) {
    if (!IsLocalToolBarShown()) return;
    fr_LocalBarWidget* bar = bar_->bar;
    const Rect r = LocalToolBarRect();
    for (fr_LocalButton* b : bar->Buttons())
        if (b && b->geometry().contains(QPoint(p.x - r.left, p.y - r.top))) return;
    if (!bar->fixed && bar->flip) bar->flip();
}

// --- MDI child ----------------------------------------------------------------

MdiChild::MdiChild() = default;

MdiChild::~MdiChild() {
    // The callbacks must be cut before the window is destroyed, since the widgets may live a
    // little longer than this object.
    if (bar_ && bar_->bar) bar_->bar->Orphan();
    Destroy();
}

bool MdiChild::Create(MainFrame& frame, const std::string& title, const Rect& rect) {
    if (Exists()) return false;
    QMdiArea* area = frame.frame_->MakeArea();
    if (!area) return false;
    auto* sub = new QMdiSubWindow();
    // Closing must not make Qt delete the sub-window, as this object adopts it below and takes it
    // down in Destroy.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    area->addSubWindow(sub);
    // The child's system menu brings keys of its own (Ctrl+W closes, Ctrl+F4 ...);
    // the program's accelerator tables decide what every key does.
    if (QMenu* system = sub->systemMenu())
        for (QAction* action : system->actions()) action->setShortcut(QKeySequence());
    // A new child stays hidden until it is shown or activated, so its view and size can be set
    // first.
    sub->hide();
    if (!rect.IsEmpty()) sub->setGeometry(RectToQt(rect));
    sub->installEventFilter(new fr_RestoreWatcher(sub));
    // A token and not a pointer: the frame may go before the child, and Frame() then returns null.
    frame_ = WindowToken(frame);
    AdoptWidget(*this, sub, &frame, false);
    SetTitle(title);
    return true;
}

void MdiChild::SetView(Window* view) {
    auto* sub = qobject_cast<QMdiSubWindow*>(WidgetOf(*this));
    // Null only forgets the view; a widget already placed in the sub-window stays where it is.
    view_ = view ? WindowToken(*view) : std::weak_ptr<Window*>();
    if (!sub || !view) return;
    if (QWidget* w = WidgetOf(*view)) {
        if (!bar_) bar_ = std::make_unique<LocalBar>();
        bar_->view = w;
        // Once a tool bar has been built the body is the sub-window's widget, and a new view goes
        // into it beside the bar. Otherwise the view fills the sub-window directly.
        if (bar_->body) {
            w->setParent(bar_->body);
            bar_->body->view = w;
            bar_->body->Arrange();
            bar_->body->setFocusProxy(w);
        } else {
            sub->setWidget(w);
        }
        w->show();
        sub->setFocusProxy(w);
    }
}

Window* MdiChild::View() const {
    auto p = view_.lock();
    // Null when the view object is gone and also when it is alive but has no window, so callers
    // get a usable view or none.
    return p && (*p)->Exists() ? *p : nullptr;
}

MainFrame* MdiChild::Frame() const {
    auto p = frame_.lock();
    return p ? static_cast<MainFrame*>(*p) : nullptr;
}

void MdiChild::Activate() {
    auto* sub = qobject_cast<QMdiSubWindow*>(WidgetOf(*this));
    if (!sub || !sub->mdiArea()) return;
    // A hidden child is shown first, as the area does not activate hidden sub-windows. The
    // activation itself comes back through the handler in MakeArea, which calls the OnActivate
    // hooks.
    if (sub->isHidden()) sub->show();
    sub->mdiArea()->setActiveSubWindow(sub);
}

bool MdiChild::IsActive() const {
    auto* sub = qobject_cast<QMdiSubWindow*>(WidgetOf(*this));
    return sub && sub->mdiArea() && sub->mdiArea()->activeSubWindow() == sub;
}

void MdiChild::Maximize() { Show(show::Maximized); }
void MdiChild::Minimize() { Show(show::Minimized); }
void MdiChild::Restore() { Show(show::Restore); }

void MdiChild::StackBehind(MdiChild& other) {
    auto* sub = qobject_cast<QMdiSubWindow*>(WidgetOf(*this));
    auto* front = qobject_cast<QMdiSubWindow*>(WidgetOf(other));
    // QWidget::stackUnder works only between siblings, so both must have the same parent; a child
    // can't be put behind itself.
    if (!sub || !front || sub == front || sub->parentWidget() != front->parentWidget()) return;
    sub->stackUnder(front);
}

bool MdiChild::IsBehind(const MdiChild& other) const {
    auto* sub = qobject_cast<QMdiSubWindow*>(WidgetOf(*this));
    auto* front = qobject_cast<QMdiSubWindow*>(WidgetOf(other));
    if (!sub || !front || !sub->mdiArea() || sub->mdiArea() != front->mdiArea()) return false;
    const QList<QMdiSubWindow*> order = sub->mdiArea()->subWindowList(QMdiArea::StackingOrder);
    // The list runs from the bottom up, so the smaller index is further back: in A, B, C the child
    // A is behind C because 0 < 2.
    return order.indexOf(sub) < order.indexOf(front);
}

CommandTarget* MdiChild::NextCommandTarget() {
    if (Window* view = View()) return view;
    return Window::NextCommandTarget();
}

}  // namespace platform
