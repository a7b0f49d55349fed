// The main window's dockable tool bars: one QToolBar per bar, found by its
// object name, so the frame keeps no record of its own and the toolkit's
// saved state names each bar.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QEvent>
#include <QHoverEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>

#include "platform/frame.h"
#include "platform/ui/draw_qt.h"
#include "platform/ui/window_qt.h"

namespace platform {

// Builds and drives a main window's tool bars in two kinds, one of command buttons and one of a
// list of names, behind the MainFrame methods that create, fill, place, query and save them. A
// call that names a bar looks it up afresh among the main window's direct children, and does
// nothing or gives an empty answer when it is missing. Input travels the other way: a bar holds a
// weak token to its frame and reports hovers, presses and choices through DockAccess, while button
// commands go to RouteCommand. Bars start hidden and must be created before they are filled or a
// saved layout is restored.
struct DockAccess {
    static void Hover(MainFrame& f, int id, int command) { f.OnDockBarHover(id, command); }
    static void MouseDown(MainFrame& f, int id) { f.OnDockBarMouseDown(id); }
    static void Chosen(MainFrame& f, int id, int index) { f.OnPickListChosen(id, index); }
    static void PickHover(MainFrame& f, int id, int index) { f.OnPickListHover(id, index); }
};

namespace {

// Passed to both saveState and restoreState. Qt refuses a state saved under another version, so
// changing this number makes layouts stored earlier fail to restore.
constexpr int kDbStateVersion = 1;

// Id 7 gives "tw-bar-7". The name is the lookup key and also what a saved layout records, so a
// change of its form would cut stored layouts off from their bars.
QString db_Name(int id) { return QStringLiteral("tw-bar-%1").arg(id); }

// The picture on a transparent ground: the bar's face may change with the
// desktop's colours, and the disabled look is the toolkit's.
QPixmap db_Pixmap(const DockToolItem& item, const QPalette& pal) {
    const QColor face = pal.color(QPalette::Button);
    const QColor ink = pal.color(QPalette::ButtonText);
    Image image = item.image;
    // A supplied image wins. A named picture is drawn on the palette's face colour, which is what
    // lets the loop below find its ground and clear it.
    if (image.IsNull() && !item.picture.empty())
        image = DrawToolPicture(item.picture, MakeColor(ink.red(), ink.green(), ink.blue()),
                                MakeColor(face.red(), face.green(), face.blue()));
    if (image.IsNull()) return QPixmap();
    // The format must carry alpha: in one without it, the zero written below would show as black.
    QImage data = ImageData(image).convertToFormat(QImage::Format_ARGB32);
    // Alpha is forced to opaque on both sides, so only red, green and blue are compared. With a
    // face of 240,240,240 each pixel of exactly that colour turns transparent, also inside the
    // picture, while 239,240,240 stays.
    const QRgb ground = face.rgb() | 0xff000000u;
    for (int y = 0; y < data.height(); ++y)
        for (int x = 0; x < data.width(); ++x)
            if ((data.pixel(x, y) | 0xff000000u) == ground) data.setPixel(x, y, 0);
    return QPixmap::fromImage(data);
}

// A bar of command buttons. Entry i of items_ and entry i of actions_ belong together, separators
// included; SetItems fills both, and the other methods rely on the match.
class db_Bar : public QToolBar {
public:
    db_Bar(const QString& title, QWidget* parent, int id, std::weak_ptr<Window*> frame)
        : QToolBar(title, parent), id_(id), frame_(std::move(frame)) {
        setObjectName(db_Name(id));
        setIconSize(QSize(kToolPictureSize.cx, kToolPictureSize.cy));
        // Makes Qt send the hover events that event() turns into reports to the frame.
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        // Four checks a second, but only while the bar is shown: event() starts the timer on Show
        // and stops it on Hide.
        timer_.setInterval(250);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { UpdateStates(); });
    }

    int Id() const { return id_; }
    // Null once the token has expired, so callers test the result each time. The cast relies on
    // the token having been made from a MainFrame, as CreateDockBar does.
    MainFrame* Frame() const {
        auto p = frame_.lock();
        return p ? static_cast<MainFrame*>(*p) : nullptr;
    }

    void SetItems(const std::vector<DockToolItem>& items) {
        clear();
        items_ = items;
        actions_.clear();
        for (const DockToolItem& item : items_) {
            QAction* a = nullptr;
            // Command 0 marks a separator. It still gets its place in actions_, or the indexes of
            // the two vectors would drift apart.
            if (item.command == 0) {
                a = addSeparator();
            } else {
                a = addAction(QIcon(db_Pixmap(item, palette())), QString());
                a->setToolTip(ToQString(item.tip));
                // The handlers keep the number by value, since item refers into items_, which the
                // next SetItems replaces.
                const int id = item.command;
                // After the click's own handling: the command may open a
                // modal dialog or close windows.
                QObject::connect(
                    a, &QAction::triggered, this, [this, id] { Send(id); }, Qt::QueuedConnection);
                QObject::connect(a, &QAction::hovered, this, [this, id] { Hover(id); });
                // A press on a button goes to the button's own widget and not to the bar, so a
                // filter has to report it. Without NoFocus a click could take the keyboard focus
                // away from the user's work.
                if (QWidget* w = widgetForAction(a)) {
                    w->installEventFilter(this);
                    w->setFocusPolicy(Qt::NoFocus);
                }
            }
            a->setVisible(item.visible);
            actions_.push_back(a);
        }
        // New actions start out enabled. Asking now avoids a wait for the next tick, and a hidden
        // bar has no ticks at all.
        UpdateStates();
    }

    // Gives the first match if a command occurs twice, and null for 0, which would otherwise match
    // a separator.
    QAction* ActionOf(int command) const {
        for (size_t i = 0; i < items_.size(); ++i)
            if (command != 0 && items_[i].command == command) return actions_[i];
        return nullptr;
    }

    // Routes a fresh CommandState for each button through the frame. The button is enabled only if
    // a target answered and the state came back enabled.
    void UpdateStates() {
        MainFrame* main = Frame();
        if (!main) return;
        for (size_t i = 0; i < items_.size(); ++i) {
            if (items_[i].command == 0) continue;
            CommandState state(items_[i].command, false);
            // A button whose command no target answers has no owner: greyed,
            // rather than pressed to no effect.
            const bool enabled = main->RouteUpdateCommand(state) && state.Enabled();
            if (actions_[i]->isEnabled() != enabled) actions_[i]->setEnabled(enabled);
        }
    }

    // Looks the frame up when the queued click is delivered, since the frame may have gone between
    // the click and this call.
    void Send(int command) {
        if (MainFrame* main = Frame()) main->RouteCommand(command);
    }

    // The frame receives a command number over a button, 0 over the bar where there is no action,
    // and -1 when the pointer leaves the bar.
    void Hover(int command) {
        if (MainFrame* main = Frame()) DockAccess::Hover(*main, id_, command);
    }

protected:
    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove: {
            const QPoint at = static_cast<QHoverEvent*>(e)->position().toPoint();
            // Over a button nothing is sent from here, because the action's hovered signal reports
            // the command itself.
            if (!actionAt(at)) Hover(0);
            break;
        }
        case QEvent::HoverLeave: Hover(-1); break;
        case QEvent::MouseButtonPress:
            if (MainFrame* main = Frame()) DockAccess::MouseDown(*main, id_);
            break;
        case QEvent::Show: timer_.start(); break;
        case QEvent::Hide: timer_.stop(); break;
        default: break;
        }
        return QToolBar::event(e);
    }
    // Only listens: the base class returns false, so the button still receives the press and acts
    // on it.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress)
            if (MainFrame* main = Frame()) DockAccess::MouseDown(*main, id_);
        return QToolBar::eventFilter(watched, e);
    }

private:
    int id_;
    std::weak_ptr<Window*> frame_;
    std::vector<DockToolItem> items_;
    std::vector<QAction*> actions_;  // one per item, owned by the bar
    QTimer timer_;
};

// A bar of one list of names: the list box shows while the bar floats or
// stands at a side, the combo while it lies along the top or bottom, so a
// long list never stretches across the window.
class db_PickBar : public QToolBar {
public:
    db_PickBar(const QString& title, QWidget* parent, int id, std::weak_ptr<Window*> frame)
        : QToolBar(title, parent), id_(id), frame_(std::move(frame)) {
        setObjectName(db_Name(id));
        setAttribute(Qt::WA_Hover);
        list_ = new QListWidget(this);
        // Without tracking, the list would emit itemEntered only while a mouse button is held, and
        // hover reports would stop.
        list_->setMouseTracking(true);
        list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        combo_ = new QComboBox(this);
        // Docked, the bar has no caption of its own: its name heads the list
        // (or stands before the combo), so the user can tell the palettes apart.
        title_ = new QLabel(title, this);
        title_->setMargin(2);
        // A tool bar shows and hides an added widget through its action, so the three actions are
        // kept for FollowPlace.
        titleAction_ = addWidget(title_);
        listAction_ = addWidget(list_);
        comboAction_ = addWidget(combo_);
        // currentRowChanged also fires when code moves the row, which is why SetItems and
        // ShowSelection block signals; the combo's activated fires for the user's choice only.
        QObject::connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { Choose(row); });
        QObject::connect(combo_, &QComboBox::activated, this, [this](int row) { Choose(row); });
        QObject::connect(list_, &QListWidget::itemEntered, this,
                         [this](QListWidgetItem* item) { Hover(list_->row(item)); });
        QObject::connect(this, &QToolBar::orientationChanged, this, [this] { FollowPlace(); });
        QObject::connect(this, &QToolBar::topLevelChanged, this, [this] { FollowPlace(); });
        QObject::connect(this, &QWidget::windowTitleChanged, title_, &QLabel::setText);
        // No signal has fired yet, so the first arrangement is made by hand.
        FollowPlace();
    }

    int Id() const { return id_; }
    MainFrame* Frame() const {
        auto p = frame_.lock();
        return p ? static_cast<MainFrame*>(*p) : nullptr;
    }
    QListWidget* List() const { return list_; }
    QComboBox* Combo() const { return combo_; }
    bool ShowsList() const { return showsList_; }
    int Selection() const { return selected_; }
    bool Enabled() const { return enabled_; }
    // Only the two controls are disabled, not the bar itself. Choose does not test the flag;
    // UserChoosePickListItem does so before calling it.
    void Enable(bool on) {
        enabled_ = on;
        list_->setEnabled(on);
        combo_->setEnabled(on);
    }

    // Fills both controls with the same names in the same order, so that a row number means the
    // same in either. Signals are blocked because emptying and filling the list would otherwise
    // look like choices.
    void SetItems(const std::vector<std::string>& names, Size list, Size combo) {
        const QSignalBlocker quietList(list_);
        const QSignalBlocker quietCombo(combo_);
        list_->clear();
        combo_->clear();
        for (const std::string& name : names) {
            list_->addItem(ToQString(name));
            combo_->addItem(ToQString(name));
        }
        // The selection is kept by number, not by name: row 5 survives a new list of six names and
        // becomes -1 with five.
        if (selected_ >= static_cast<int>(names.size())) selected_ = -1;
        list_->setFixedSize(std::max(list.cx, 1), std::max(list.cy, 1));
        combo_->setFixedWidth(std::max(combo.cx, 1));
        // With combo.cy 172 and rows of 16 this gives (172 - 12) / 16 - 1 = 9 rows. For an empty
        // list sizeHintForRow returns -1, so the inner max keeps the divisor at 1 or more; the
        // outer one keeps at least one row.
        combo_->setMaxVisibleItems(std::max(1, (combo.cy - 12) / std::max(1, list_->sizeHintForRow(0)) - 1));
        ShowSelection();
    }

    // Clicks in the list, picks in the combo and UserChoosePickListItem all end here. Both
    // controls are brought into line before the frame is told, and a row out of range, such as the
    // list's -1 for no row, is dropped.
    void Choose(int row) {
        if (row < 0 || row >= list_->count()) return;
        selected_ = row;
        ShowSelection();
        if (MainFrame* main = Frame()) DockAccess::Chosen(*main, id_, row);
    }

    // Floating or at a side: the list; along the top or bottom: the combo.
    void FollowPlace() {
        showsList_ = isFloating() || orientation() == Qt::Vertical;
        // A floating bar's window caption names it already.
        titleAction_->setVisible(!isFloating());
        listAction_->setVisible(showsList_);
        comboAction_->setVisible(!showsList_);
        ShowSelection();
    }

protected:
    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove: {
            const QPoint at = static_cast<QHoverEvent*>(e)->position().toPoint();
            QWidget* child = childAt(at);
            // Here 0 is a real row, so -1 means no item and -2, sent on leaving, means the pointer
            // is gone. While the combo shows, its current choice is reported; in list form
            // itemEntered does the reporting.
            if (!child) Hover(-1);
            else if (!showsList_) Hover(selected_);
            break;
        }
        case QEvent::HoverLeave: Hover(-2); break;
        case QEvent::MouseButtonPress:
            if (MainFrame* main = Frame()) DockAccess::MouseDown(*main, id_);
            break;
        default: break;
        }
        return QToolBar::event(e);
    }

private:
    // Copies selected_ into both controls, with -1 clearing them. Unblocked, setCurrentRow would
    // come back through Choose and report the choice a second time.
    void ShowSelection() {
        const QSignalBlocker quietList(list_);
        const QSignalBlocker quietCombo(combo_);
        list_->setCurrentRow(selected_);
        combo_->setCurrentIndex(selected_);
    }
    void Hover(int index) {
        if (MainFrame* main = Frame()) DockAccess::PickHover(*main, id_, index);
    }

    int id_;
    std::weak_ptr<Window*> frame_;
    QListWidget* list_ = nullptr;  // owned by the bar
    QComboBox* combo_ = nullptr;
    QLabel* title_ = nullptr;
    QAction* titleAction_ = nullptr;
    QAction* listAction_ = nullptr;
    QAction* comboAction_ = nullptr;
    bool showsList_ = true;
    bool enabled_ = true;
    int selected_ = -1;
};

// Null when the frame's widget is not a QMainWindow, so callers test the result.
QMainWindow* db_Main(const MainFrame& frame) { return qobject_cast<QMainWindow*>(WidgetOf(frame)); }

// Also null when the id belongs to a pick-list bar, so button calls on such a bar have no effect.
db_Bar* db_Find(const MainFrame& frame, int id) {
    QMainWindow* main = db_Main(frame);
    // The bar classes declare no meta-object of their own, so a typed findChild
    // would match either kind: the C++ type decides.
    return main ? dynamic_cast<db_Bar*>(main->findChild<QToolBar*>(db_Name(id), Qt::FindDirectChildrenOnly)) : nullptr;
}

db_PickBar* db_FindPick(const MainFrame& frame, int id) {
    QMainWindow* main = db_Main(frame);
    return main ? dynamic_cast<db_PickBar*>(main->findChild<QToolBar*>(db_Name(id), Qt::FindDirectChildrenOnly)) : nullptr;
}

// Either kind of bar, for what every bar answers.
QToolBar* db_FindAny(const MainFrame& frame, int id) {
    QMainWindow* main = db_Main(frame);
    return main ? main->findChild<QToolBar*>(db_Name(id), Qt::FindDirectChildrenOnly) : nullptr;
}

// The floating and absent sides would fall to the top area; DockBar turns them away before calling
// this.
Qt::ToolBarArea db_Area(DockSide side) {
    switch (side) {
    case DockSide::kBottom: return Qt::BottomToolBarArea;
    case DockSide::kLeft: return Qt::LeftToolBarArea;
    case DockSide::kRight: return Qt::RightToolBarArea;
    default: return Qt::TopToolBarArea;
    }
}

// Right and bottom are exclusive: a widget at 10,4 of 24 by 22 pixels gives 10,4,34,26. A missing
// or invisible widget gives the empty Rect.
Rect db_ToFrame(const MainFrame& frame, const QWidget* w) {
    QMainWindow* main = db_Main(frame);
    if (!main || !w || !w->isVisible()) return Rect{};
    const QPoint at = w->mapTo(main, QPoint(0, 0));
    return Rect{at.x(), at.y(), at.x() + w->width(), at.y() + w->height()};
}

}  // namespace

// Both kinds of bar share one set of ids, so an id taken by either is refused. The main window, as
// parent, owns the bar.
bool MainFrame::CreateDockBar(int id, const std::string& title) {
    QMainWindow* main = db_Main(*this);
    if (!main || db_FindAny(*this, id)) return false;
    auto* bar = new db_Bar(ToQString(title), main, id, WindowToken(*this));
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    main->addToolBar(Qt::TopToolBarArea, bar);
    bar->hide();
    return true;
}

bool MainFrame::HasDockBar(int id) const { return db_FindAny(*this, id) != nullptr; }

void MainFrame::SetDockBarItems(int id, const std::vector<DockToolItem>& items) {
    if (db_Bar* bar = db_Find(*this, id)) bar->SetItems(items);
}

void MainFrame::ShowDockBar(int id, bool show) {
    if (QToolBar* bar = db_FindAny(*this, id)) bar->setVisible(show);
}

bool MainFrame::IsDockBarVisible(int id) const {
    QToolBar* bar = db_FindAny(*this, id);
    // isHidden asks about the bar's own setting, so a bar counts as visible even while the frame
    // is not on screen.
    return bar && !bar->isHidden();
}

std::string MainFrame::DockBarTitle(int id) const {
    QToolBar* bar = db_FindAny(*this, id);
    return bar ? bar->windowTitle().toStdString() : std::string();
}

void MainFrame::DockBarsInRow(const std::vector<int>& ids) {
    QMainWindow* main = db_Main(*this);
    if (!main) return;
    for (int id : ids)
        if (db_Bar* bar = db_Find(*this, id)) {
            // The break goes first, so that the bar does not begin a new line. Adding a bar that
            // the window already has moves it to the end of the area, so the order of ids becomes
            // the order in the row.
            main->removeToolBarBreak(bar);
            main->addToolBar(Qt::TopToolBarArea, bar);
        }
}

void MainFrame::DockBar(int id, DockSide side) {
    QMainWindow* main = db_Main(*this);
    QToolBar* bar = db_FindAny(*this, id);
    if (!main || !bar || side == DockSide::kFloating || side == DockSide::kNone) return;
    main->addToolBar(db_Area(side), bar);
}

DockSide MainFrame::DockBarSide(int id) const {
    QMainWindow* main = db_Main(*this);
    QToolBar* bar = db_FindAny(*this, id);
    if (!main || !bar) return DockSide::kNone;
    if (bar->isFloating()) return DockSide::kFloating;
    switch (main->toolBarArea(bar)) {
    case Qt::TopToolBarArea: return DockSide::kTop;
    case Qt::BottomToolBarArea: return DockSide::kBottom;
    case Qt::LeftToolBarArea: return DockSide::kLeft;
    case Qt::RightToolBarArea: return DockSide::kRight;
    default: return DockSide::kNone;
    }
}

Rect MainFrame::DockBarRect(int id) const {
    QToolBar* bar = db_FindAny(*this, id);
    if (bar && bar->isFloating() && bar->isVisible()) {
        // A floating bar is a window of its own: its place over the frame.
        QMainWindow* main = db_Main(*this);
        // The result is negative where the bar floats left of or above the frame.
        const QPoint at = main->mapFromGlobal(bar->mapToGlobal(QPoint(0, 0)));
        return Rect{at.x(), at.y(), at.x() + bar->width(), at.y() + bar->height()};
    }
    return db_ToFrame(*this, bar);
}

Rect MainFrame::DockBarButtonRect(int id, int command) const {
    db_Bar* bar = db_Find(*this, id);
    QAction* a = bar ? bar->ActionOf(command) : nullptr;
    return a && a->isVisible() ? db_ToFrame(*this, bar->widgetForAction(a)) : Rect{};
}

bool MainFrame::IsDockBarButtonShown(int id, int command) const {
    db_Bar* bar = db_Find(*this, id);
    QAction* a = bar ? bar->ActionOf(command) : nullptr;
    return a && a->isVisible();
}

// Answers from the last UpdateStates; the frame is not asked again.
bool MainFrame::IsDockBarButtonEnabled(int id, int command) const {
    db_Bar* bar = db_Find(*this, id);
    QAction* a = bar ? bar->ActionOf(command) : nullptr;
    return a && a->isEnabled();
}

std::string MainFrame::DockBarButtonTip(int id, int command) const {
    db_Bar* bar = db_Find(*this, id);
    QAction* a = bar ? bar->ActionOf(command) : nullptr;
    return a ? a->toolTip().toStdString() : std::string();
}

Image MainFrame::DockBarButtonImage(int id, int command) const {
    db_Bar* bar = db_Find(*this, id);
    QAction* a = bar ? bar->ActionOf(command) : nullptr;
    if (!a || a->icon().isNull()) return Image();
    const QPixmap pixmap = a->icon().pixmap(QSize(kToolPictureSize.cx, kToolPictureSize.cy));
    QImage image(pixmap.size(), QImage::Format_RGB32);
    // The icon is transparent where db_Pixmap cleared the ground, and this format has no alpha, so
    // white is laid under it first.
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawPixmap(0, 0, pixmap);
    p.end();
    return ImageFromQImage(image);
}

void MainFrame::UpdateDockBars() {
    QMainWindow* main = db_Main(*this);
    if (!main) return;
    // Pick-list bars have no command states; the cast passes over them and over other tool bars.
    for (QToolBar* any : main->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (auto* bar = dynamic_cast<db_Bar*>(any)) bar->UpdateStates();
}

// Follows a real click: the press is reported first, then the command. Send is called directly
// rather than queued, so the command has been routed by the time this returns.
void MainFrame::UserPressDockBarButton(int id, int command) {
    db_Bar* bar = db_Find(*this, id);
    QAction* a = bar ? bar->ActionOf(command) : nullptr;
    if (!a || !a->isVisible() || !a->isEnabled()) return;
    OnDockBarMouseDown(id);
    bar->Send(command);
}

std::string MainFrame::SaveDockLayout() const {
    QMainWindow* main = db_Main(*this);
    if (!main) return {};
    // The state is binary; base64 lets it be kept as plain text.
    return main->saveState(kDbStateVersion).toBase64().toStdString();
}

bool MainFrame::RestoreDockLayout(const std::string& layout) {
    QMainWindow* main = db_Main(*this);
    if (!main || layout.empty()) return false;
    const QByteArray state = QByteArray::fromBase64(QByteArray::fromStdString(layout));
    // Qt matches the stored entries to bars by object name, so the bars must exist before this
    // call.
    return main->restoreState(state, kDbStateVersion);
}

// --- pick-list bars

bool MainFrame::CreatePickListBar(int id, const std::string& title) {
    QMainWindow* main = db_Main(*this);
    if (!main || db_FindAny(*this, id)) return false;
    auto* bar = new db_PickBar(ToQString(title), main, id, WindowToken(*this));
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    main->addToolBar(Qt::TopToolBarArea, bar);
    bar->hide();
    return true;
}

void MainFrame::SetDockBarTitle(int id, const std::string& title) {
    // On a pick-list bar the title change also reaches the label that heads the list, through
    // windowTitleChanged.
    if (QToolBar* bar = db_FindAny(*this, id)) bar->setWindowTitle(ToQString(title));
}

void MainFrame::SetPickListItems(int id, const std::vector<std::string>& names, Size list, Size combo) {
    if (db_PickBar* bar = db_FindPick(*this, id)) bar->SetItems(names, list, combo);
}

// Measures the names passed in, which need not be in the list yet, so a caller can work out sizes
// before SetPickListItems.
MainFrame::PickListMetrics MainFrame::MeasurePickList(int id, const std::vector<std::string>& names) const {
    PickListMetrics m;
    db_PickBar* bar = db_FindPick(*this, id);
    if (!bar) return m;
    const QFontMetrics fm(bar->List()->font());
    for (const std::string& name : names) m.widest = std::max(m.widest, fm.horizontalAdvance(ToQString(name)));
    // A real row gives the exact height; an empty list has none, so the font's height stands in.
    m.itemHeight = std::max(1, bar->List()->count() > 0 ? bar->List()->sizeHintForRow(0) : fm.height());
    m.scrollBarWidth = bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar->List());
    return m;
}

bool MainFrame::PickListShowsList(int id) const {
    db_PickBar* bar = db_FindPick(*this, id);
    return bar && bar->ShowsList();
}

int MainFrame::PickListSelection(int id) const {
    db_PickBar* bar = db_FindPick(*this, id);
    return bar ? bar->Selection() : -1;
}

void MainFrame::EnablePickList(int id, bool on) {
    if (db_PickBar* bar = db_FindPick(*this, id)) bar->Enable(on);
}

bool MainFrame::IsPickListEnabled(int id) const {
    db_PickBar* bar = db_FindPick(*this, id);
    return bar && bar->Enabled();
}

// Reports the press and then chooses, in the order a user's click has. An index out of range still
// reports the press, but Choose drops it.
void MainFrame::UserChoosePickListItem(int id, int index) {
    db_PickBar* bar = db_FindPick(*this, id);
    if (!bar || !bar->Enabled() || bar->isHidden()) return;
    OnDockBarMouseDown(id);
    bar->Choose(index);
}

}  // namespace platform
