/*
 * Puts a single-line editor over the cells of a list view and passes the presses, scrolling and
 * lost focus that matter to cell editing on to the owner's On... methods. Attach comes first: it
 * hooks an event filter to the list's viewport and connects its scroll bars, and without a live
 * tree the geometry queries answer -1, 0 or false. The filter and the scroll slot share a busy
 * count, which keeps changes the owner makes while handling one event from coming back as new
 * events. The editor is a child of the viewport, so its rectangle, the presses and the row
 * positions share one coordinate system. The User... methods imitate a user by sending events or
 * moving the real widgets, so they take the same path as real input.
 */
#include "platform/listcells.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTreeWidget>

#include "platform/ui/controls_qt.h"

namespace platform {

namespace {

QString lc_ToQ(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// Presses on the list's client area and the editor's lost focus reach the
// owner through this filter; scroll bars through their signals.
struct ListCells::Impl : public QObject {
    explicit Impl(ListCells* owner) : self(owner) {}

    ListCells* self;
    ControlPanel* panel = nullptr;
    int id = 0;
    // Held as plain widgets: while the list is being destroyed it is no
    // tree any more, and its events must not be taken for one's.
    QPointer<QWidget> treeWidget;
    QPointer<QWidget> viewport;
    QPointer<QLineEdit> editor;
    QTreeWidget* Tree() const { return qobject_cast<QTreeWidget*>(treeWidget.data()); }
    // The text the editor was opened with; EditorChanged compares against it.
    QString original;
    // Set while the owner handles one of our events: what it changes in the
    // list (a refill scrolls) is not the user scrolling.
    int busy = 0;

    bool eventFilter(QObject* watched, QEvent* event) override {
        QTreeWidget* tree = Tree();
        if (!tree || busy) return false;
        if (watched == viewport.data() && event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint at = me->position().toPoint();
            const Point p{at.x(), at.y()};
            ++busy;
            bool taken = false;
            {
                CtlDispatchScope scope;
                // Other buttons leave taken false, so their presses go on to the list as usual. A
                // true answer from the owner stops the press here and the tree never sees it.
                if (me->button() == Qt::LeftButton) taken = self->OnListLeftPress(p);
                if (me->button() == Qt::RightButton) taken = self->OnListRightPress(p);
            }
            --busy;
            return taken;
        }
        if (editor && watched == editor.data() && event->type() == QEvent::FocusOut) {
            // A press in the list takes the focus first: the press commits then.
            QWidget* now = QApplication::focusWidget();
            if (now && (now == tree || now == viewport.data())) return false;
            if (editor->isHidden()) return false;
            ++busy;
            {
                CtlDispatchScope scope;
                self->OnEditorFocusLost();
            }
            --busy;
        }
        return false;
    }

    void Scrolled() {
        if (busy) return;
        ++busy;
        {
            CtlDispatchScope scope;
            self->OnListScroll();
        }
        --busy;
    }
};

ListCells::ListCells() : impl_(std::make_unique<Impl>(this)) {}

// The viewport and editor pointers turn null if the list was destroyed first, so both are tested.
// The scroll bar connections end with impl_, which is their context object.
ListCells::~ListCells() {
    if (impl_->viewport) impl_->viewport->removeEventFilter(impl_.get());
    if (impl_->editor) {
        impl_->editor->removeEventFilter(impl_.get());
        delete impl_->editor.data();
    }
}

bool ListCells::Attach(ControlPanel& panel, int id) {
    CtlRecord* r = panel.panelImpl() ? panel.panelImpl()->Find(id) : nullptr;
    // One object serves one list: a second Attach fails while the first tree lives.
    if (!r || r->desc.kind != ControlKind::ListView || impl_->treeWidget) return false;
    auto* tree = static_cast<QTreeWidget*>(r->widget);
    impl_->panel = &panel;
    impl_->id = id;
    impl_->treeWidget = tree;
    impl_->viewport = tree->viewport();
    tree->viewport()->installEventFilter(impl_.get());
    Impl* impl = impl_.get();
    QObject::connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, impl, [impl] { impl->Scrolled(); });
    QObject::connect(tree->horizontalScrollBar(), &QScrollBar::valueChanged, impl, [impl] { impl->Scrolled(); });
    return true;
}

// Turns false again once the tree is destroyed, while Panel and ControlId keep the values Attach
// stored.
bool ListCells::Attached() const { return impl_->Tree() != nullptr; }
ControlPanel* ListCells::Panel() const { return impl_->panel; }
int ListCells::ControlId() const { return impl_->id; }

// Returns the top-level row at viewport height y, or -1 below the last row. The header offset is
// taken off so that x stays 8 pixels into the content: scrolled 50 to the right, the probe is at 8
// - 50 = -42.
int ListCells::RowAt(int y) const {
    if (!impl_->Tree()) return -1;
    // Any press across a row finds it: the point is taken in the first column.
    QTreeWidgetItem* item = impl_->Tree()->itemAt(QPoint(8 - impl_->Tree()->header()->offset(), y));
    if (!item) item = impl_->Tree()->itemAt(QPoint(8, y));
    return item ? impl_->Tree()->indexOfTopLevelItem(item) : -1;
}

// Either out pointer may be null. On false neither is written.
bool ListCells::RowTop(int row, int* top, int* height) const {
    if (!impl_->Tree() || row < 0 || row >= impl_->Tree()->topLevelItemCount()) return false;
    const QRect rect = impl_->Tree()->visualItemRect(impl_->Tree()->topLevelItem(row));
    if (top) *top = rect.top();
    if (height) *height = rect.height();
    return true;
}

int ListCells::ColumnWidth(int column) const {
    if (!impl_->Tree() || column < 0 || column >= impl_->Tree()->columnCount()) return 0;
    return impl_->Tree()->header()->sectionSize(column);
}

int ListCells::ColumnCount() const { return impl_->Tree() ? impl_->Tree()->columnCount() : 0; }

int ListCells::HorizontalScroll() const { return impl_->Tree() ? impl_->Tree()->header()->offset() : 0; }

int ListCells::LineHeight() const {
    return impl_->Tree() ? QFontMetrics(impl_->Tree()->font()).height() : 0;
}

Point ListCells::ToScreen(Point client) const {
    if (!impl_->Tree()) return client;
    const QPoint at = impl_->Tree()->viewport()->mapToGlobal(QPoint(client.x, client.y));
    return Point{at.x(), at.y()};
}

void ListCells::ShowEditor(const Rect& rect, const std::string& text) {
    if (!impl_->Tree()) return;
    QWidget* viewport = impl_->Tree()->viewport();
    if (!impl_->editor) {
        auto* edit = new QLineEdit(viewport);
        edit->setFont(impl_->Tree()->font());
        edit->setFrame(true);
        edit->setObjectName(QStringLiteral("cellEditor"));
        edit->installEventFilter(impl_.get());
        impl_->editor = edit;
    }
    QLineEdit* edit = impl_->editor;
    edit->setGeometry(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
    // The cut text is what gets remembered, so shortening a long cell does not itself count as a
    // change.
    impl_->original = lc_ToQ(text.substr(0, 100));
    edit->setText(impl_->original);
    edit->show();
    edit->raise();
    edit->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
}

// Asks isHidden and not isVisible: the editor counts as open even while the window around it is
// not on screen.
bool ListCells::EditorVisible() const { return impl_->editor && !impl_->editor->isHidden(); }

std::string ListCells::EditorText() const {
    if (!impl_->editor) return std::string();
    const QByteArray bytes = impl_->editor->text().toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool ListCells::EditorChanged() const { return impl_->editor && impl_->editor->text() != impl_->original; }

void ListCells::HideEditor() {
    if (!impl_->editor || impl_->editor->isHidden()) return;
    // Hiding a focused editor makes it lose the focus; the raised count keeps the filter from
    // reporting that as the user leaving. It is a count and not a flag because the owner may call
    // this from inside a handler, where it goes from 1 to 2 and back to 1.
    ++impl_->busy;
    // Read before hide(), which takes the focus away. The list gets the focus only if the editor
    // had it, so a control the user has moved to keeps it.
    const bool hadFocus = impl_->editor->hasFocus();
    impl_->editor->hide();
    if (hadFocus && impl_->Tree()) impl_->Tree()->setFocus(Qt::OtherFocusReason);
    --impl_->busy;
}

Rect ListCells::EditorRect() const {
    if (!impl_->editor) return Rect{};
    const QRect g = impl_->editor->geometry();
    // Right and bottom are exclusive, matching what ShowEditor takes. Left 10 and width 50 give
    // 60, where QRect::right() would give 59.
    return Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void ListCells::UserPress(Point client, bool right) {
    // The filter runs before the viewport can drop input for being disabled, so a disabled list
    // has to be turned away here.
    if (!impl_->Tree() || !impl_->Tree()->isEnabled()) return;
    QWidget* target = impl_->Tree()->viewport();
    const QPointF local(client.x, client.y);
    const QPointF global = target->mapToGlobal(local);
    const Qt::MouseButton button = right ? Qt::RightButton : Qt::LeftButton;
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

void ListCells::UserPressCell(int row, int column, bool right) {
    int top = 0, height = 0;
    if (!RowTop(row, &top, &height) || column < 0 || column >= ColumnCount()) return;
    // The cell's left edge is the sum of the widths before it less the scroll. With widths 100 and
    // 60 and a scroll of 30, column 1 starts at 70 and is pressed at 70 + 30 = 100.
    int left = -HorizontalScroll();
    for (int c = 0; c < column; ++c) left += ColumnWidth(c);
    UserPress(Point{left + ColumnWidth(column) / 2, top + height / 2}, right);
}

void ListCells::UserTypeInEditor(const std::string& text) {
    if (!EditorVisible()) return;
    // Replaces the whole text but leaves the remembered original alone, so EditorChanged reports
    // the difference.
    impl_->editor->setText(lc_ToQ(text));
}

void ListCells::UserScrollBy(int rows) {
    if (!impl_->Tree()) return;
    QScrollBar* bar = impl_->Tree()->verticalScrollBar();
    // The bar clamps the value to its range and signals only a real change, so scrolling past an
    // end does not reach OnListScroll.
    bar->setValue(bar->value() + rows);
}

void ListCells::UserFocusElsewhere(int controlId) {
    // Noted before the focus moves, because a real focus loss may already make the owner hide the
    // editor; the second test below then skips the extra event.
    const bool editing = EditorVisible();
    if (impl_->panel) impl_->panel->FocusControl(controlId);
    // Off screen the focus may not move between windows that are not active:
    // the editor hears it lost the focus all the same.
    if (editing && EditorVisible() && impl_->editor) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        // Goes through the event filter like a real loss, so it is still ignored when the focus
        // has landed in the list itself.
        QApplication::sendEvent(impl_->editor.data(), &out);
    }
}

}  // namespace platform
