// Control panels over Qt widgets: building from a description, values by id,
// notifications, prompts and owner drawing.

#include "platform/controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/app.h"
#include "platform/ui/controls_qt.h"
#include "platform/dialog.h"
#include "platform/ui/draw_qt.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/window_qt.h"

namespace platform {

namespace {

// Number of CtlDispatchScope objects alive, so it is above zero while a call into the panel or a
// hook is still on the stack. CtlDeleteWidget and Impl::Destroy read it through Active() to choose
// between deleting at once and deleting later.
int ctl_dispatchDepth = 0;

// Item data roles: the program's data and the tree handle.
constexpr int kCtlDataRole = Qt::UserRole + 1;
// Set by TreeInsert alone. Data missing under this role reads as 0 through toLongLong(), and 0 is
// the handle that means no item, so an item without a handle can never be mistaken for a real one.
constexpr int kCtlHandleRole = Qt::UserRole + 2;

std::string ctl_ToStd(const QString& s) { return s.toStdString(); }

// CreateControl casts the widget of these kinds to QAbstractButton and connects its click, so a
// kind may be added here only if its widget derives from that class.
bool ctl_IsButtonKind(ControlKind k) {
    return k == ControlKind::Button || k == ControlKind::DefaultButton || k == ControlKind::CheckBox ||
           k == ControlKind::RadioButton || k == ControlKind::OwnerButton || k == ControlKind::ColorSwatch;
}

// Strict signed decimal with optional blanks around it.
bool ctl_ParseInt(const std::string& text, int* out) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') return false;
    // strtol sets errno on overflow but does not clear it on success, so a value left from an
    // earlier call would make a good number look out of range.
    errno = 0;
    char* end = nullptr;
    // strtol stops at the first character that is no digit: " 42 " leaves only blanks and gives
    // 42, while "12ab" leaves "ab" and is refused below. The value is read as a long and then held
    // against the int limits, so 3000000000 fails on either width of long. On failure *out is left
    // as it was.
    long v = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0' || v < INT_MIN || v > INT_MAX) return false;
    *out = static_cast<int>(v);
    return true;
}

// Push button drawn by the panel's OnDrawItem.
class CtlOwnerButton : public QPushButton {
public:
    // The button keeps a plain pointer to the panel's Impl and its own id, and does not own the
    // panel. What it shows and what the pointer does on it are both handed on under that id.
    CtlOwnerButton(ControlPanel::Impl* panel, int id, QWidget* parent) : QPushButton(parent), panel_(panel), id_(id) {}

protected:
    // The base paintEvent is not called, so no bevel, text or focus frame comes from the style;
    // OnDrawItem has to paint the whole face. The rectangle's right and bottom lie one past the
    // last pixel. The scope is opened so that a control removed from inside OnDrawItem is deleted
    // later and not while its painter is active.
    void paintEvent(QPaintEvent*) override {
        PaintScope painting;
        QPainter painter(this);
        auto surface = CreateWidgetSurface(painter, *this);
        DrawItemInfo info;
        info.id = id_;
        info.rect = Rect{0, 0, width(), height()};
        info.focused = hasFocus();
        info.disabled = !isEnabled();
        info.pressed = isDown();
        info.surface = surface.get();
        CtlDispatchScope scope;
        panel_->self->OnDrawItem(info);
    }
    // The panel hears of the press before QPushButton handles it, so isDown() is not yet set for
    // this press when OnOwnerMouse runs. Other mouse buttons go straight to the base class.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) Mouse(event, true);
        QPushButton::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // A move event carries no single button of its own, so the set of held buttons is tested.
        // The panel therefore gets moves only while the left button is down, marked with pressed =
        // false.
        if (event->buttons() & Qt::LeftButton) Mouse(event, false);
        QPushButton::mouseMoveEvent(event);
    }

private:
    // Hands the panel the pointer position in the button's own pixels. While the left button is
    // held Qt keeps sending moves from outside the button, so the point can be negative or beyond
    // the width and height.
    void Mouse(QMouseEvent* event, bool pressed) {
        const QPoint p = event->position().toPoint();
        CtlDispatchScope scope;
        panel_->self->OnOwnerMouse(id_, Point{p.x(), p.y()}, pressed);
    }
    ControlPanel::Impl* panel_;
    int id_;
};

// Push button with a colour field inside its bevel.
class CtlSwatch : public QPushButton {
public:
    explicit CtlSwatch(QWidget* parent) : QPushButton(parent) {}
    // Stores the colour and asks for a repaint only; no notification goes out, so the panel does
    // not hear about colours it sets itself.
    void SetColor(Color c) {
        color_ = c;
        update();
    }
    Color GetColor() const { return color_; }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPushButton::paintEvent(e);
        QPainter painter(this);
        // Five pixels on each side are left for the bevel: a 40 by 20 button gets a 30 by 10
        // field, and one of 10 pixels or less in either direction gets none.
        QRect r = rect().adjusted(5, 5, -5, -5);
        if (r.width() <= 0 || r.height() <= 0) return;
        painter.fillRect(r, isEnabled() ? ToQColor(color_) : palette().color(QPalette::Button));
        painter.setPen(palette().color(QPalette::WindowText));
        // drawRect with a one pixel pen covers one pixel more than the rectangle's width and
        // height, so the frame is drawn one smaller to stay on the edge of the filled field.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }

private:
    Color color_ = 0;
};

// Up/down arrows stepping a number in a buddy edit.
class CtlSpin : public QWidget {
public:
    // The arrows take no focus, so clicking them leaves the caret in the edit being stepped.
    // Holding one down repeats its click. The stepping itself is not here: CreateControl connects
    // Up() and Down() to it.
    explicit CtlSpin(QWidget* parent) : QWidget(parent) {
        up_ = new QToolButton(this);
        down_ = new QToolButton(this);
        up_->setArrowType(Qt::UpArrow);
        down_->setArrowType(Qt::DownArrow);
        up_->setAutoRepeat(true);
        down_->setAutoRepeat(true);
        up_->setFocusPolicy(Qt::NoFocus);
        down_->setFocusPolicy(Qt::NoFocus);
    }
    QToolButton* Up() const { return up_; }
    QToolButton* Down() const { return down_; }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The lower arrow gets what the halving leaves over, so an odd height has no gap: 21
        // pixels split into 10 above and 11 below.
        int h = height() / 2;
        up_->setGeometry(0, 0, width(), h);
        down_->setGeometry(0, h, width(), height() - h);
    }

private:
    QToolButton* up_;
    QToolButton* down_;
};

// Combo box that tells its panel before its list opens and, when owner-drawn,
// lets the panel paint the current item.
class CtlCombo : public QComboBox {
public:
    CtlCombo(ControlPanel::Impl* panel, int id, bool ownerDraw, QWidget* parent)
        : QComboBox(parent), panel_(panel), id_(id), ownerDraw_(ownerDraw) {}

    // The notification goes out before the list opens, so a panel that fills the list on DropDown
    // has its items in place when the base class lays out the popup.
    void showPopup() override {
        panel_->Notify(id_, Notify::DropDown);
        QComboBox::showPopup();
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        // An editable combo shows its text in a line edit of its own, so there is no current item
        // for the panel to paint, and Qt draws it as it does a plain combo.
        if (!ownerDraw_ || isEditable()) {
            QComboBox::paintEvent(e);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        // Text and icon are taken out of the option so that the style draws just the frame and the
        // arrow; the panel then paints the item into the edit field and would otherwise paint over
        // the style's text.
        opt.currentText.clear();
        opt.currentIcon = QIcon();
        painter.drawComplexControl(QStyle::CC_ComboBox, opt);
        QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
        PaintScope painting;
        painter.save();
        painter.setClipRect(field);
        auto surface = CreateWidgetSurface(painter, *this);
        DrawItemInfo info;
        info.id = id_;
        // This is -1 while nothing is chosen, so an OnDrawItem override must be ready for an item
        // number that names no item.
        info.item = currentIndex();
        // QRect::right() and bottom() name the last pixel inside, while the Rect passed on ends
        // one past it. A field from 3 to 102 becomes 3 to 103, which is 100 pixels wide.
        info.rect = Rect{field.left(), field.top(), field.right() + 1, field.bottom() + 1};
        info.focused = hasFocus();
        info.disabled = !isEnabled();
        info.surface = surface.get();
        {
            CtlDispatchScope scope;
            panel_->self->OnDrawItem(info);
        }
        // The surface was made on this painter, so it is released before the painter's saved
        // state, with the old clip, is put back.
        surface.reset();
        painter.restore();
    }

private:
    ControlPanel::Impl* panel_;
    int id_;
    bool ownerDraw_;
};

// Items of owner-drawn lists and combo lists.
class CtlItemDelegate : public QStyledItemDelegate {
public:
    // Shared by owner-drawn list boxes and the drop lists of owner-drawn combos. The panel is told
    // the control's id and the row, so one OnDrawItem can serve several controls.
    CtlItemDelegate(ControlPanel::Impl* panel, int id, QObject* parent)
        : QStyledItemDelegate(parent), panel_(panel), id_(id) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QWidget* view = const_cast<QWidget*>(option.widget);
        // The surface needs a widget to be made for. An option that names none is painted the
        // standard way.
        if (!view) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        PaintScope painting;
        painter->save();
        QRect r = option.rect;
        // A check list's box is the list's own: drawn where a click toggles
        // it, the owner drawing the rest of the item beside it.
        if (index.flags() & Qt::ItemIsUserCheckable) {
            QStyleOptionViewItem check(option);
            initStyleOption(&check, index);
            QStyle* style = view->style();
            // The style is asked for the box's place with the item's full option. The view uses
            // the same rectangle when it decides whether a click hits the box, so drawing it
            // elsewhere would part the picture from the clickable spot.
            const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &check, view);
            check.rect = box;
            check.state = check.state & ~QStyle::State_HasFocus;
            switch (index.data(Qt::CheckStateRole).toInt()) {
            case Qt::Checked: check.state |= QStyle::State_On; break;
            case Qt::PartiallyChecked: check.state |= QStyle::State_NoChange; break;
            default: check.state |= QStyle::State_Off; break;
            }
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, view);
            // The panel's rectangle begins after the box and the style's margin: a box whose last
            // pixel is 15, with a margin of 2, gives a left edge of 18.
            r.setLeft(box.right() + 1 + style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view));
        }
        auto surface = CreateWidgetSurface(*painter, *view);
        DrawItemInfo info;
        info.id = id_;
        info.item = index.row();
        info.rect = Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        info.selected = (option.state & QStyle::State_Selected) != 0;
        info.focused = (option.state & QStyle::State_HasFocus) != 0;
        info.disabled = (option.state & QStyle::State_Enabled) == 0;
        info.surface = surface.get();
        {
            CtlDispatchScope scope;
            panel_->self->OnDrawItem(info);
        }
        surface.reset();
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The record is looked up at each call because SetItemHeight can change the height after
        // the delegate was made. A height of 0 means none was set and leaves the style's own
        // height; the width is the style's in both cases.
        if (CtlRecord* rec = panel_->Find(id_)) {
            if (rec->itemHeight > 0) s.setHeight(rec->itemHeight);
        }
        return s;
    }

private:
    ControlPanel::Impl* panel_;
    int id_;
};

// Items of trees. While a drag goes on, the item it would drop on shows as
// the selection does and the selected item as a plain one, so the eye finds
// the target and not the item that was pressed.
class CtlTreeDelegate : public QStyledItemDelegate {
public:
    explicit CtlTreeDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
    // Handle of the item the drag is over, 0 outside a drag. ctl_SetDropTarget writes it and
    // repaints the tree, and TreeDropTarget reads it back. Changing it directly would leave the
    // old picture on screen.
    TreeItem drop = 0;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!drop) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The view's option is const and describes the real selection, so the change is made on a
        // copy. The selection model stays untouched, and the true selection shows again once drop
        // is back at 0.
        QStyleOptionViewItem shown(option);
        if (static_cast<TreeItem>(index.data(kCtlHandleRole).toLongLong()) == drop)
            shown.state |= QStyle::State_Selected | QStyle::State_Active;
        else
            shown.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, shown, index);
    }
};

// Trees mark the selected item's text, not its row's indentation: the drop
// target of a drag and the selection then look alike.
class CtlTreeStyle : public QProxyStyle {
public:
    // Made from a style name, the proxy creates a base style of its own. Handing it the
    // application's style object instead would make the proxy its owner and take it down with the
    // tree.
    explicit CtlTreeStyle(const QString& base) : QProxyStyle(base) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        if (hint == SH_ItemView_ShowDecorationSelected) return 0;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

// A list view is a QTreeWidget too but keeps the stock delegate, so the second cast gives null for
// it. dynamic_cast is used because the delegate class has no Q_OBJECT macro for qobject_cast to
// work with.
CtlTreeDelegate* ctl_TreeDelegate(QWidget* tree) {
    auto* t = qobject_cast<QTreeWidget*>(tree);
    return t ? dynamic_cast<CtlTreeDelegate*>(t->itemDelegate()) : nullptr;
}

// Shows `item` as the drop target (0: none).
void ctl_SetDropTarget(CtlRecord* r, TreeItem item) {
    CtlTreeDelegate* d = ctl_TreeDelegate(r->widget);
    // Called for each move of a drag, most of which stay on the same item; leaving early spares a
    // repaint of the whole viewport for those.
    if (!d || d->drop == item) return;
    d->drop = item;
    static_cast<QTreeWidget*>(r->widget)->viewport()->update();
}

// Drags between the items of a tree whose hook takes them, made by the
// pointer alone (pressed on an item, moved past the drag distance, released
// over another): the tree moves nothing itself and selects nothing while the
// drag goes on; the hook hears where the drag is and where it ends.
TreeItem ctl_ItemHandle(QTreeWidgetItem* item) {
    // A null item, which is what itemAt gives over empty space, becomes handle 0.
    return item ? static_cast<TreeItem>(item->data(0, kCtlHandleRole).toLongLong()) : 0;
}

// The pointer of a drag is over `target` (0: no item).
void ctl_TreeDragOver(CtlRecord* r, TreeItem dragged, TreeItem target, bool copy, bool into) {
    // The mark is set before the target is tested, so moving onto empty space clears the old one
    // even though the hook is not told. The caller must have made sure that r->hook is set.
    ctl_SetDropTarget(r, target);
    if (!target) return;
    CtlDispatchScope scope;
    r->hook->OnHookTreeDragOver(dragged, target, copy, into);
}

// Follows press, move and release of one drag in the record's dragItem, dragStart and dragging.
// Answers true when the tree should not see the event. It must be called with mouse events only,
// as the cast below is not checked; a null record, another kind of control or a hook that wants no
// drags answers false.
bool ctl_TreeDragEvent(CtlRecord* r, QObject* watched, QEvent* event) {
    if (!r || r->desc.kind != ControlKind::Tree || !r->hook || !r->hook->HookTreeDrags()) return false;
    auto* t = static_cast<QTreeWidget*>(r->widget);
    // Positions are compared with item rectangles, which are in viewport coordinates, so events of
    // the tree itself, its header or its scroll bars are left alone.
    if (watched != t->viewport()) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    const QPoint at = me->position().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The other button pressed during a drag: its release ends the drag.
        if (r->dragging) return true;
        // The press is only remembered, and the tree still handles it and selects as usual. A
        // press with another button or over empty space stores 0, and without an item the moves
        // that follow start no drag.
        r->dragItem = me->button() == Qt::LeftButton ? ctl_ItemHandle(t->itemAt(at)) : 0;
        r->dragStart = at;
        return false;
    case QEvent::MouseMove: {
        // The tree has mouse tracking on, so moves arrive without a button held as well. Those are
        // passed on, since the tree's itemEntered signal, and with it the hover hook, depends on
        // them.
        if (!r->dragItem || !(me->buttons() & Qt::LeftButton)) return false;
        if (!r->dragging) {
            // The distance is the horizontal plus the vertical way. With a start distance of 10, a
            // press at (20,20) and a move to (24,25) make 9 and are still a click; (25,25) makes
            // 10 and begins the drag. Once begun, coming back near the start does not end it.
            if ((at - r->dragStart).manhattanLength() < QApplication::startDragDistance()) return false;
            r->dragging = true;
        }
        // Above or below the tree it scrolls one item at a time.
        if (at.y() < 0) t->verticalScrollBar()->setValue(t->verticalScrollBar()->value() - 1);
        if (at.y() >= t->viewport()->height())
            t->verticalScrollBar()->setValue(t->verticalScrollBar()->value() + 1);
        const bool copy = (me->modifiers() & Qt::ControlModifier) != 0;
        t->viewport()->setCursor(copy ? Qt::DragCopyCursor : Qt::DragMoveCursor);
        // Looked up after the scrolling above, so the item is the one now under the pointer and
        // not the one that was there before.
        QTreeWidgetItem* over = t->itemAt(at);
        // The last argument is true when the pointer is left of the item's own rectangle, that is
        // in its indentation. For an item starting at x = 40 it is true at 25 and false at 60.
        // What that means for the drop is left to the hook.
        ctl_TreeDragOver(r, r->dragItem, ctl_ItemHandle(over), copy, over && at.x() < t->visualItemRect(over).left());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        // The state is copied and cleared before any return, so neither a plain click nor a drop
        // on nothing leaves a half-finished drag for the next press. Without a drag the release
        // goes on to the tree.
        const TreeItem dragged = r->dragItem;
        const bool wasDragging = r->dragging;
        r->dragItem = 0;
        r->dragging = false;
        if (!wasDragging) return false;
        t->viewport()->unsetCursor();
        ctl_SetDropTarget(r, 0);
        QTreeWidgetItem* over = t->itemAt(at);
        const TreeItem target = ctl_ItemHandle(over);
        const bool copy = (me->modifiers() & Qt::ControlModifier) != 0;
        const bool into = over && at.x() < t->visualItemRect(over).left();
        // Released over no item: the hook hears the pointer is over none, so
        // that what told of the drag is cleared.
        if (!target) {
            CtlDispatchScope scope;
            r->hook->OnHookTreeHover(0);
            return true;
        }
        // After the release has been handled: the hook may rebuild the tree.
        if (dragged)
            QMetaObject::invokeMethod(
                t,
                [r, dragged, target, copy, into] {
                    // Between the release and this call the hook may have been detached, so it is
                    // read from the record again here.
                    if (!r->hook) return;
                    CtlDispatchScope scope;
                    r->hook->OnHookTreeDrop(dragged, target, copy, into);
                },
                Qt::QueuedConnection);
        return true;
    }
    default: return false;
    }
}

// Focus, pointer and key events of every control (and of their inner widgets).
class CtlEventFilter : public QObject {
public:
    // One filter serves the panel widget and its controls. It has no Qt parent because
    // Impl::Destroy decides when it goes, and until then Detach() can turn it off.
    explicit CtlEventFilter(ControlPanel::Impl* panel) : QObject(nullptr), panel_(panel) {}
    // The panel is gone while its widgets wait for deletion: ignore them.
    void Detach() { panel_ = nullptr; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // After Detach() the events pass through untouched. Widgets waiting for deleteLater still
        // have the filter installed and still get events such as hide or focus out.
        if (!panel_) return false;
        switch (event->type()) {
        case QEvent::FocusIn: {
            // FindByWidget climbs the parents, so focus landing on an inner widget, such as the
            // line edit of a combo, counts for the control. The comparison with focusedId keeps a
            // focus that comes back from a popup or from another window from being reported twice.
            CtlRecord* r = panel_->FindByWidget(watched);
            if (r && r->desc.id != panel_->focusedId) {
                panel_->focusedId = r->desc.id;
                panel_->Prompt(r->desc.id);
                panel_->Notify(r->desc.id, Notify::FocusIn);
            }
            break;
        }
        case QEvent::FocusOut: {
            auto* fe = static_cast<QFocusEvent*>(event);
            CtlRecord* r = panel_->FindByWidget(watched);
            // Lists popping up and the window losing activation keep the
            // control's focus within the dialog.
            if (!r || fe->reason() == Qt::PopupFocusReason || fe->reason() == Qt::ActiveWindowFocusReason) break;
            // The focus may have moved between two widgets of one control; both then lead to the
            // same record and nothing is reported.
            QWidget* now = QApplication::focusWidget();
            if (now && panel_->FindByWidget(now) == r) break;  // still inside the same control
            // FocusOut is sent only for the control whose FocusIn was recorded, so a panel sees
            // the two as pairs.
            if (panel_->focusedId == r->desc.id) {
                panel_->focusedId = 0;
                panel_->Notify(r->desc.id, Notify::FocusOut);
            }
            break;
        }
        case QEvent::Enter: {
            CtlRecord* r = panel_->FindByWidget(watched);
            // Entering an inner widget asks for the same prompt again; Impl::Prompt drops repeats,
            // so the panel is not called each time the pointer crosses a part of one control.
            if (r) panel_->Prompt(r->desc.id);
            break;
        }

        case QEvent::MouseMove: {
            // Drags come first: while one goes on its moves are kept from the tree, which would
            // otherwise change the selection as the pointer passes.
            if (ctl_TreeDragEvent(panel_->FindByWidget(watched), watched, event)) return true;
            // Moves over the panel itself (and over disabled controls, whose
            // moves reach the panel).
            if (watched == panel_->panel.data()) {
                auto* me = static_cast<QMouseEvent*>(event);
                QWidget* child = panel_->panel->childAt(me->position().toPoint());
                CtlRecord* r = child ? panel_->FindByWidget(child) : nullptr;
                // Over bare panel the id is 0, which lets the panel take down the prompt of the
                // control the pointer has left.
                panel_->Prompt(r ? r->desc.id : 0);
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            if (ctl_TreeDragEvent(panel_->FindByWidget(watched), watched, event)) return true;
            break;
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            // The result is not used: a press only notes where a drag might start, and the tree
            // has to handle it in either case.
            ctl_TreeDragEvent(panel_->FindByWidget(watched), watched, event);
            if (me->button() != Qt::RightButton) break;
            CtlRecord* r = panel_->FindByWidget(watched);
            // The press arrives at the viewport and, ignored there, again at the control.
            if (!r || r->desc.kind != ControlKind::RichEdit || !r->widget->isEnabled() ||
                watched != static_cast<QTextEdit*>(r->widget)->viewport())
                break;
            // The focus moves first, so the hook, which may open a menu, runs when the rich edit
            // is already the focused control. The point it is given is in screen pixels.
            r->widget->setFocus(Qt::MouseFocusReason);
            if (ControlHook* hook = r->hook) {
                const QPoint at = me->globalPosition().toPoint();
                CtlDispatchScope scope;
                hook->OnHookRightButton(Point{at.x(), at.y()});
            }
            break;
        }
        case QEvent::KeyPress: {
            // Enter and Esc belong to the dialog (other keys reach it when the
            // control leaves them). Keys of a combo's open list stay there.
            auto* ke = static_cast<QKeyEvent*>(event);
            // Keys are translated to the program's codes and modifiers before they are compared,
            // so the handler sees the same codes from whichever control has the focus.
            int key = KeyCodeFromQt(ke->key(), ke->modifiers());
            if (key == key::Up || key == key::Down || key == key::PageUp || key == key::PageDown) {
                // A one-line rich edit has no lines to move between: the panel may use them.
                CtlRecord* r = panel_->FindByWidget(watched);
                // Other controls, and rich edits of several lines, keep the arrow and page keys
                // for themselves. If the handler turns the key down it goes on to the edit as
                // usual.
                if (r && r->desc.kind == ControlKind::RichEdit && !(r->desc.styles & style::MultiLine) &&
                    panel_->keyHandler && panel_->keyHandler(key, ModifiersFromQt(ke->modifiers()))) {
                    event->accept();
                    return true;
                }
                break;
            }
            // Ctrl+Tab turns a sheet's pages from whichever control has the
            // focus (a combo box or a list would take it for itself).
            if (key == key::Tab && (ke->modifiers() & Qt::ControlModifier)) {
                // The key is consumed only when the handler answers true, so a panel that is not
                // part of a paged sheet can leave it to the control.
                if (panel_->keyHandler && panel_->keyHandler(key, ModifiersFromQt(ke->modifiers()))) {
                    event->accept();
                    return true;
                }
                break;
            }
            if (key != key::Enter && key != key::Escape) break;
            CtlRecord* r = panel_->FindByWidget(watched);
            auto* ww = qobject_cast<QWidget*>(watched);
            // Both styles are needed for Enter to make a line break. Esc is not affected by this
            // and reaches the dialog from such an edit too.
            const bool wantsReturn =
                (r && (r->desc.kind == ControlKind::Edit || r->desc.kind == ControlKind::RichEdit) &&
                 (r->desc.styles & style::MultiLine) && (r->desc.styles & style::WantReturn));
            if (key == key::Enter && wantsReturn) break;
            // A rich edit takes no line breaks from Enter unless it asks for them.
            const bool swallow = key == key::Enter && r && r->desc.kind == ControlKind::RichEdit;
            // An open drop list is a window of its own, so Enter and Esc pressed there do not
            // match the panel's window and stay with the list, where they choose or close. A
            // swallowed Enter is still taken away.
            if (!r || !panel_->keyHandler || !ww || !panel_->panel || ww->window() != panel_->panel->window()) {
                if (swallow) return true;
                break;
            }
            // The handler is asked first, then swallow decides: an Enter the dialog did not want
            // is kept from a rich edit all the same, so no line break gets into it.
            if (panel_->keyHandler(key, ModifiersFromQt(ke->modifiers())) || swallow) {
                event->accept();
                return true;
            }
            break;
        }
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ControlPanel::Impl* panel_;
};

// A combo box's height in a description (and in a move) reaches down over the
// list it drops, the way dialog templates have always given it; the box itself
// is one line of its font high, so that it shows its value and covers nothing.
QRect ctl_Fit(ControlKind kind, const QWidget* w, QRect g) {
    // A move to 120 by 200 becomes 120 by 24 when the box's own hint is 24 high. Other kinds keep
    // the height they are given.
    if (kind == ControlKind::ComboBox) g.setHeight(w->sizeHint().height());
    return g;
}

// The pictures come from the running style. Application falls back to the desktop icon when the
// program has set no window icon, and None gives a null icon, which SetIcon shows as an empty
// label.
QIcon ctl_StandardIcon(StandardIcon icon) {
    QStyle* st = QApplication::style();
    switch (icon) {
    case StandardIcon::Error: return st->standardIcon(QStyle::SP_MessageBoxCritical);
    case StandardIcon::Warning: return st->standardIcon(QStyle::SP_MessageBoxWarning);
    case StandardIcon::Question: return st->standardIcon(QStyle::SP_MessageBoxQuestion);
    case StandardIcon::Application: {
        QIcon app = QApplication::windowIcon();
        if (!app.isNull()) return app;
        return st->standardIcon(QStyle::SP_DesktopIcon);
    }
    case StandardIcon::Information: return st->standardIcon(QStyle::SP_MessageBoxInformation);
    case StandardIcon::None: break;
    }
    return QIcon();
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers

CtlDispatchScope::CtlDispatchScope() { ++ctl_dispatchDepth; }
// Scopes nest, as when a hook calls the panel and the panel calls another hook, so the depth is
// counted down and not set to zero.
CtlDispatchScope::~CtlDispatchScope() { --ctl_dispatchDepth; }
bool CtlDispatchScope::Active() { return ctl_dispatchDepth > 0; }

// Inside a callback the widget may be the very one whose event is being handled further up the
// stack, and deleting it there would return into a dead object. It is hidden at once, so it looks
// gone, and Qt deletes it later from the event loop. Null is accepted.
void CtlDeleteWidget(QWidget* widget) {
    if (!widget) return;
    if (CtlDispatchScope::Active()) {
        widget->hide();
        widget->deleteLater();
    } else {
        delete widget;
    }
}

// ---------------------------------------------------------------------------
// ControlPanel::Impl

ControlPanel::Impl::~Impl() { Destroy(); }

// Takes the panel back to its unbuilt state, and may be called when nothing is built. The
// destroyed connection is cut first, because deleting the panel below would otherwise run its
// handler in the middle of this cleanup.
void ControlPanel::Impl::Destroy() {
    QObject::disconnect(panelGone);
    if (panel) {
        // Controls die with the panel; drop their records first so that events
        // sent while Qt tears them down find nothing.
        QWidget* p = panel.data();
        // panel is emptied before the widget goes, so IsBuilt() and CreateControl already see no
        // panel. Hooks are detached before the records are cleared, as the records hold the way to
        // them.
        panel = nullptr;
        DetachHooks();
        records.clear();
        CtlDeleteWidget(p);
    }
    DetachHooks();
    records.clear();
    if (filter) {
        // The filter must let go of this Impl before anything else: with deferred deletion it
        // lives on for a while, as do widgets that still call it.
        static_cast<CtlEventFilter*>(filter)->Detach();
        if (CtlDispatchScope::Active())
            filter->deleteLater();
        else
            delete filter;
    }
    filter = nullptr;
    focusedId = 0;
    // Not 0, because 0 is a real prompt meaning no control. With -1 the first Prompt(0) after a
    // rebuild still gets through.
    hoverId = -1;
}

void ControlPanel::Impl::ComputeBaseUnits() {
    QFontMetrics fm(font);
    int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The 52 letters are measured together and averaged with rounding: a width of 390 gives 390 /
    // 26 = 15 and (15 + 1) / 2 = 8, where 390 / 52 is 7.5. The lower limit of 1 keeps
    // PixelsToDialogUnitsX from dividing by zero.
    baseX = std::max(1, (width / 26 + 1) / 2);
    baseY = std::max(1, fm.height());
}

CtlRecord* ControlPanel::Impl::Find(int id) const {
    // Several controls may share the ids 0 and -1, so neither can name one, and functions that go
    // through Find do nothing for them.
    if (id == 0 || id == -1) return nullptr;
    for (const auto& r : records)
        if (r->desc.id == id) return r.get();
    return nullptr;
}

CtlRecord* ControlPanel::Impl::FindByWidget(const QObject* object) const {
    // Climbs from the object to the panel, so a viewport, a scroll bar or the popup list of a
    // combo leads to its control. The panel itself, and widgets outside it, give null.
    for (const QObject* o = object; o && o != panel.data(); o = o->parent()) {
        for (const auto& r : records)
            if (r->widget == o) return r.get();
    }
    return nullptr;
}

void ControlPanel::Impl::Notify(int id, platform::Notify what) {
    // quiet is raised while the program itself changes a control, so the panel hears of the user's
    // changes and not of its own. It is a counter, so functions that raise it may call each other.
    if (quiet > 0 || id == 0) return;
    CtlDispatchScope scope;
    self->OnControl(id, what);
}

// Both directions are cut: the hook forgets the panel and the record forgets the hook. A hook
// destroyed later then finds no panel_ and does not call back into a panel that may be gone.
void ControlPanel::Impl::DetachHook(CtlRecord& r) {
    if (!r.hook) return;
    r.hook->panel_ = nullptr;
    r.hook->id_ = 0;
    r.hook = nullptr;
}

void ControlPanel::Impl::DetachHooks() {
    for (auto& r : records) DetachHook(*r);
}

void ControlPanel::Impl::TextChanged(CtlRecord& r) {
    if (r.desc.kind == ControlKind::RichEdit) {
        // Format changes come through the same signal.
        const QString now = static_cast<QTextEdit*>(r.widget)->toPlainText();
        // Recolouring a rich edit raises textChanged with the same characters. Comparing with the
        // text kept from last time stops that here, so a hook may colour the text from its own
        // change handler without calling itself forever.
        if (now == r.plainText) return;
        r.plainText = now;
    }
    // The id is copied before the hook runs, because r must not be touched afterwards if the hook
    // removed the control. The hook hears of the change even while quiet is raised; only the
    // panel's notification is held back.
    const int id = r.desc.id;
    if (ControlHook* hook = r.hook) {
        CtlDispatchScope scope;
        hook->OnHookTextChanged();
    }
    // The hook may have removed the control.
    if (Find(id)) Notify(id, Notify::TextChanged);
}

void ControlPanel::Impl::Prompt(int id) {
    // The pointer sends many events over one control, and OnPrompt is called only when the id
    // differs from the last one shown.
    if (id == hoverId) return;
    hoverId = id;
    CtlDispatchScope scope;
    self->OnPrompt(id);
}

void ControlPanel::Impl::Clicked(CtlRecord& r) {
    if (quiet > 0) return;
    if (r.desc.kind == ControlKind::RadioButton) {
        // Radio buttons of a group tick each other off, and a click on a ticked
        // one leaves it ticked.
        ++quiet;
        // A group runs from the nearest record at or before the button with style::Group up to the
        // next one that has it. With records A (Group), B, C and D (Group), a click on C gives
        // first = 0 and last = 3. The order of creation therefore decides which buttons belong
        // together.
        auto it = std::find_if(records.begin(), records.end(), [&](const auto& p) { return p.get() == &r; });
        size_t index = static_cast<size_t>(it - records.begin());
        size_t first = index;
        while (first > 0 && !(records[first]->desc.styles & style::Group)) --first;
        size_t last = index + 1;
        while (last < records.size() && !(records[last]->desc.styles & style::Group)) ++last;
        for (size_t i = first; i < last; ++i) {
            CtlRecord& other = *records[i];
            if (other.desc.kind != ControlKind::RadioButton) continue;
            static_cast<QRadioButton*>(other.widget)->setChecked(&other == &r);
        }
        --quiet;
    }
    // Nothing may use r after OnButtonClicked, since an override can remove the control or rebuild
    // the whole panel.
    CtlDispatchScope scope;
    self->OnButtonClicked(r.desc.id);
}

// Makes the widget for one description and adds its record. Gives null when the panel is not built
// or the id is taken. Callers raise quiet around it so that setup is not reported as the user's
// doing.
CtlRecord* ControlPanel::Impl::CreateControl(const ControlDesc& d, const QRect& px) {
    if (!panel) return nullptr;
    if (d.id != 0 && d.id != -1 && Find(d.id)) return nullptr;  // ids are unique within a panel
    auto rec = std::make_unique<CtlRecord>();
    rec->desc = d;
    // The signal handlers below capture this address. It stays good as records grows or loses
    // others, because the vector holds pointers to the records and not the records themselves.
    CtlRecord* r = rec.get();
    QWidget* parent = panel.data();
    const QString text = ToQString(d.text);
    const uint32_t s = d.styles;
    QWidget* w = nullptr;

    switch (d.kind) {
    case ControlKind::Static: {
        auto* label = new QLabel(parent);
        // Without this QLabel would guess, and a text that looks like markup would be shown
        // formatted and not as written.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setWordWrap(!(s & style::NoWrap));
        // The later test wins, so a static with both Center and Right is aligned to the right.
        Qt::Alignment a = Qt::AlignTop | Qt::AlignLeft;
        if (s & style::Center) a = Qt::AlignTop | Qt::AlignHCenter;
        if (s & style::Right) a = Qt::AlignTop | Qt::AlignRight;
        label->setAlignment(a);
        if (s & style::Border) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        w = label;
        break;
    }
    case ControlKind::GroupBox: {
        auto* box = new QGroupBox(text, parent);
        box->setFocusPolicy(Qt::NoFocus);
        w = box;
        break;
    }
    case ControlKind::Button:
    case ControlKind::DefaultButton: {
        auto* b = new QPushButton(text, parent);
        // With autoDefault on, Qt makes a push button in a dialog the default as soon as it has
        // the focus. Turned off, the default changes only through the description or
        // SetDefaultButton.
        b->setAutoDefault(false);
        if (d.kind == ControlKind::DefaultButton) {
            b->setDefault(true);
            defaultButton = d.id;
        }
        w = b;
        break;
    }
    case ControlKind::OwnerButton: w = new CtlOwnerButton(this, d.id, parent); break;
    case ControlKind::ColorSwatch: w = new CtlSwatch(parent); break;
    case ControlKind::CheckBox: w = new QCheckBox(text, parent); break;
    case ControlKind::RadioButton: {
        auto* b = new QRadioButton(text, parent);
        // The radio buttons are all children of one panel, so Qt would treat them as a single set.
        // Clicked() does the unticking instead, following style::Group.
        b->setAutoExclusive(false);
        w = b;
        break;
    }
    case ControlKind::Edit:
        if (s & style::MultiLine) {
            auto* e = new QPlainTextEdit(parent);
            e->setPlainText(text);
            e->setReadOnly(s & style::ReadOnly);
            e->setLineWrapMode((s & style::NoWrap) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
            e->setTabChangesFocus(true);
            QObject::connect(e, &QPlainTextEdit::textChanged, e, [this, r] { TextChanged(*r); });
            w = e;
        } else {
            auto* e = new QLineEdit(text, parent);
            e->setReadOnly(s & style::ReadOnly);
            if (s & style::Password) e->setEchoMode(QLineEdit::Password);
            // The pattern limits typing to an optional minus and digits. It still lets an empty
            // field and a lone "-" stand, for which GetInt reports failure, and text set by the
            // program is not checked against it.
            if (s & style::Number)
                e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), e));
            // With the caret at the start, a text longer than the field shows its beginning.
            e->setCursorPosition(0);
            QObject::connect(e, &QLineEdit::textChanged, e, [this, r] { TextChanged(*r); });
            w = e;
        }
        break;
    case ControlKind::ListBox: {
        auto* l = new QListWidget(parent);
        l->setSelectionMode((s & style::MultiSelect) ? QAbstractItemView::ExtendedSelection
                                                     : QAbstractItemView::SingleSelection);
        // The list measures one item and uses its size for the rest, so items of one list box
        // cannot differ in height.
        l->setUniformItemSizes(true);
        if (s & style::OwnerDraw) l->setItemDelegate(new CtlItemDelegate(this, d.id, l));
        QObject::connect(l, &QListWidget::itemSelectionChanged, l,
                         [this, r] { Notify(r->desc.id, Notify::SelChanged); });
        QObject::connect(l, &QListWidget::itemDoubleClicked, l,
                         [this, r](QListWidgetItem*) { Notify(r->desc.id, Notify::DoubleClicked); });
        // Qt raises this for a change of text or data too. Functions such as SetItemText raise
        // quiet, so those changes are not reported as a check.
        QObject::connect(l, &QListWidget::itemChanged, l, [this, r](QListWidgetItem* item) {
            // Only the check state of check-list items is changed by the user.
            if (!(r->desc.styles & style::CheckList)) return;
            auto* list = static_cast<QListWidget*>(r->widget);
            // Ticking a box does not select its item by itself. The item is made current first so
            // that a panel asking GetSel() on CheckChanged gets the item just toggled, and quiet
            // keeps that from being reported as a selection.
            if (quiet == 0) {
                ++quiet;
                list->setCurrentItem(item);
                --quiet;
            }
            Notify(r->desc.id, Notify::CheckChanged);
        });
        w = l;
        break;
    }
    case ControlKind::ComboBox: {
        auto* c = new CtlCombo(this, d.id, (s & style::OwnerDraw) != 0, parent);
        if (s & style::Editable) {
            c->setEditable(true);
            // Typed text stays in the field: Enter adds no item to the list, and without a
            // completer nothing is filled in behind what the user types.
            c->setInsertPolicy(QComboBox::NoInsert);
            c->setCompleter(nullptr);
            // Choosing an item also changes the field's text, so an editable combo can report both
            // TextChanged and SelChanged for one choice.
            QObject::connect(c, &QComboBox::editTextChanged, c, [this, r] { Notify(r->desc.id, Notify::TextChanged); });
        }
        if (s & style::OwnerDraw) c->setItemDelegate(new CtlItemDelegate(this, d.id, c));
        c->setMaxVisibleItems(30);
        QObject::connect(c, &QComboBox::currentIndexChanged, c, [this, r] { Notify(r->desc.id, Notify::SelChanged); });
        w = c;
        break;
    }
    case ControlKind::Spin: {
        auto* sp = new CtlSpin(parent);
        sp->setFocusPolicy(Qt::NoFocus);
        auto step = [this, r](int direction) {
            // A range may be given upside down. With low 10 and high 0 the up arrow still moves
            // towards high, so from 5 it goes to 4. The sorted pair lo and hi is needed because
            // std::clamp requires its limits in order.
            int towards = r->high >= r->low ? direction : -direction;
            int lo = std::min(r->low, r->high), hi = std::max(r->low, r->high);
            // The start value comes from GetPos, which reads the buddy's text, so a number typed
            // by hand is stepped on from and not overwritten by the last stored one.
            int pos = std::clamp(self->GetPos(r->desc.id) + towards, lo, hi);
            r->pos = pos;
            if (CtlRecord* b = Find(r->buddy)) {
                // quiet is not raised here, so a click on an arrow reports the edit's TextChanged
                // first and the spin's SelChanged after it.
                if (auto* e = qobject_cast<QLineEdit*>(b->widget)) e->setText(QString::number(pos));
            }
            Notify(r->desc.id, Notify::SelChanged);
        };
        QObject::connect(sp->Up(), &QToolButton::clicked, sp, [step] { step(+1); });
        QObject::connect(sp->Down(), &QToolButton::clicked, sp, [step] { step(-1); });
        if (s & style::AutoBuddy) {
            // Looks at the last created control and no further, so an AutoBuddy spin must stand
            // right after its edit in the description. Otherwise it has no buddy until SetBuddy is
            // called.
            for (auto it = records.rbegin(); it != records.rend(); ++it) {
                if ((*it)->desc.kind == ControlKind::Edit) r->buddy = (*it)->desc.id;
                break;
            }
        }
        w = sp;
        break;
    }
    case ControlKind::Tab: {
        auto* t = new QTabBar(parent);
        t->setExpanding(false);
        t->setDrawBase(true);
        QObject::connect(t, &QTabBar::currentChanged, t, [this, r] { Notify(r->desc.id, Notify::SelChanged); });
        w = t;
        break;
    }
    case ControlKind::Tree:
    case ControlKind::ListView: {
        // Trees and list views are the same Qt widget. A list view uses it flat, without
        // expanding, and starts with no columns; AddColumn brings them in one at a time.
        auto* t = new QTreeWidget(parent);
        if (d.kind == ControlKind::Tree) {
            t->setHeaderHidden(true);
            t->setColumnCount(1);
        } else {
            t->setRootIsDecorated(false);
            t->setItemsExpandable(false);
            t->setColumnCount(0);
            t->setAllColumnsShowFocus(true);
            t->header()->setStretchLastSection(false);
            t->setSelectionMode((s & style::MultiSelect) ? QAbstractItemView::ExtendedSelection
                                                         : QAbstractItemView::SingleSelection);
        }
        t->setUniformRowHeights(true);
        if (d.kind == ControlKind::Tree) {
            t->setItemDelegate(new CtlTreeDelegate(t));
            auto* look = new CtlTreeStyle(QApplication::style()->name());
            // setStyle does not take ownership, so the tree is made the style's parent and the
            // style goes when the tree does.
            look->setParent(t);
            t->setStyle(look);
        }
        QObject::connect(t, &QTreeWidget::itemSelectionChanged, t,
                         [this, r] { Notify(r->desc.id, Notify::SelChanged); });
        QObject::connect(t, &QTreeWidget::itemDoubleClicked, t,
                         [this, r](QTreeWidgetItem*, int) { Notify(r->desc.id, Notify::DoubleClicked); });
        if (d.kind == ControlKind::Tree) {
            // Without tracking, itemEntered would come only while a button is held, and the hook
            // would not hear the pointer hovering.
            t->setMouseTracking(true);
            QObject::connect(t, &QTreeWidget::itemEntered, t, [r](QTreeWidgetItem* item, int) {
                if (!r->hook) return;
                CtlDispatchScope scope;
                r->hook->OnHookTreeHover(ctl_ItemHandle(item));
            });
        }
        w = t;
        break;
    }
    case ControlKind::ScrollBar: {
        auto* sb = new QScrollBar((s & style::Vertical) ? Qt::Vertical : Qt::Horizontal, parent);
        sb->setRange(0, 100);
        QObject::connect(sb, &QScrollBar::valueChanged, sb, [this, r] { Notify(r->desc.id, Notify::SelChanged); });
        w = sb;
        break;
    }
    case ControlKind::Progress: {
        auto* p = new QProgressBar(parent);
        p->setRange(0, 100);
        p->setValue(0);
        p->setTextVisible(false);
        w = p;
        break;
    }
    case ControlKind::RichText: {
        auto* e = new QTextEdit(parent);
        e->setReadOnly(true);
        e->setAcceptRichText(false);
        e->setPlainText(text);
        w = e;
        break;
    }
    case ControlKind::RichEdit: {
        auto* e = new QTextEdit(parent);
        e->setAcceptRichText(false);
        e->setTabChangesFocus(true);
        // The program offers its own menus on the right button.
        e->setContextMenuPolicy(Qt::NoContextMenu);
        e->setLineWrapMode((s & style::NoWrap) ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
        e->setReadOnly(s & style::ReadOnly);
        if (!(s & style::MultiLine)) {
            // One line in a field as high as an edit's.
            e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            e->document()->setDocumentMargin(1);
        }
        e->setPlainText(text);
        // The starting text is stored before the signal is connected, so the first change made
        // later is compared with what the edit really holds.
        r->plainText = e->toPlainText();
        QObject::connect(e, &QTextEdit::textChanged, e, [this, r] { TextChanged(*r); });
        w = e;
        break;
    }
    case ControlKind::Icon: {
        auto* label = new QLabel(parent);
        label->setAlignment(Qt::AlignCenter);
        if (s & style::Border) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        w = label;
        break;
    }
    }

    if (ctl_IsButtonKind(d.kind)) {
        auto* b = static_cast<QAbstractButton*>(w);
        QObject::connect(b, &QAbstractButton::clicked, b, [this, r] { Clicked(*r); });
        // These kinds show a colour or what the panel paints, so the description's text is taken
        // off the button. It stays in the record, where GetText and the names in LayoutFaults find
        // it.
        if (d.kind == ControlKind::ColorSwatch || d.kind == ControlKind::OwnerButton) b->setText(QString());
    }
    if (s & style::NoTabStop) {
        // The control leaves the Tab order but can still be clicked into. One that took no focus
        // to begin with is left so.
        if (w->focusPolicy() != Qt::NoFocus) w->setFocusPolicy(Qt::ClickFocus);
    }
    QSize natural = w->sizeHint();
    QRect g = px;
    // A width or height of zero or less in the description means the widget's own preferred size
    // in that direction.
    if (g.width() <= 0) g.setWidth(natural.width());
    if (g.height() <= 0) g.setHeight(natural.height());
    w->setGeometry(ctl_Fit(d.kind, w, g));
    if (s & style::Disabled) w->setEnabled(false);
    w->setVisible(!(s & style::Hidden));
    // A group box made after the controls it frames would lie over them and take their mouse
    // events, so it goes to the bottom.
    if (d.kind == ControlKind::GroupBox) w->lower();

    // Focus, pointer and keys of the control and of everything inside it.
    w->installEventFilter(filter);
    // Mouse events reach a list or a text field at its viewport and not at the outer widget, so
    // the inner widgets need the filter too. It is put on those that exist at this moment.
    for (QWidget* inner : w->findChildren<QWidget*>()) inner->installEventFilter(filter);
    r->widget = w;
    // The records keep the order of creation, and both the radio groups in Clicked() and the
    // AutoBuddy search rely on that order.
    records.push_back(std::move(rec));
    return r;
}

// Builds the whole panel from desc, dropping an earlier one first. The font and base units must be
// settled before the first MapDialogRect, as each size in the description is counted in them.
// Controls added later by AddControl are not in desc, so a rebuild loses them.
QWidget* ControlPanel::Impl::Build(QWidget* parent) {
    Destroy();
    QFont f = QApplication::font();
    if (!desc.fontFace.empty()) f.setFamily(ToQString(desc.fontFace));
    if (desc.fontPoints > 0) f.setPointSize(desc.fontPoints);
    font = f;
    ComputeBaseUnits();

    filter = new CtlEventFilter(this);
    auto* p = new QWidget(parent);
    p->setFont(font);
    p->setMouseTracking(true);
    p->installEventFilter(filter);
    panel = p;
    // Controls deleted with a window destroyed elsewhere must not be reached.
    panelGone = QObject::connect(p, &QObject::destroyed, filter, [this] {
        DetachHooks();
        records.clear();
        focusedId = 0;
    });
    const Rect size = self->MapDialogRect(Rect{0, 0, desc.cx, desc.cy});
    p->resize(size.right, size.bottom);
    defaultButton = 0;
    ++quiet;
    // A static's mnemonic moves the focus to the next control that takes it.
    QLabel* pendingMnemonic = nullptr;
    // Raising quiet above keeps the initial values from being reported. A control whose id repeats
    // an earlier one is left out and the rest are still built.
    for (const ControlDesc& d : desc.controls) {
        Rect px = self->MapDialogRect(Rect{d.x, d.y, d.x + d.cx, d.y + d.cy});
        CtlRecord* r = CreateControl(d, QRect(px.left, px.top, d.cx > 0 ? px.Width() : 0, d.cy > 0 ? px.Height() : 0));
        if (!r) continue;
        // With a static "&Name:" followed by an edit, Alt+N goes to the edit. Controls that take
        // no focus are passed over, and a later static with a mark takes the place of one still
        // waiting.
        if (pendingMnemonic && r->widget->focusPolicy() != Qt::NoFocus && r->desc.kind != ControlKind::Static &&
            r->desc.kind != ControlKind::GroupBox) {
            pendingMnemonic->setBuddy(r->widget);
            pendingMnemonic = nullptr;
        }
        if (d.kind == ControlKind::Static && !(d.styles & style::NoPrefix) && d.text.find('&') != std::string::npos)
            pendingMnemonic = static_cast<QLabel*>(r->widget);
    }
    --quiet;
    p->show();
    return p;
}

// ---------------------------------------------------------------------------
// ControlPanel

ControlPanel::ControlPanel() : impl_(std::make_unique<Impl>(this)) {}
ControlPanel::ControlPanel(DialogDesc desc) : impl_(std::make_unique<Impl>(this)) { impl_->desc = std::move(desc); }
ControlPanel::~ControlPanel() = default;

// Only stores the description; controls already on screen keep their state until the next Build.
void ControlPanel::SetDescription(DialogDesc desc) { impl_->desc = std::move(desc); }
const DialogDesc& ControlPanel::Description() const { return impl_->desc; }
bool ControlPanel::IsBuilt() const { return impl_->panel != nullptr; }

bool ControlPanel::AddControl(const ControlDesc& d) {
    Rect px = MapDialogRect(Rect{d.x, d.y, d.x + d.cx, d.y + d.cy});
    // Both edges are mapped and not the size, so controls that touch in dialog units still touch
    // after rounding. A size of zero or less is passed on as an empty rectangle, which
    // CreateControl turns into the natural size.
    return AddControlPixels(d, Rect{px.left, px.top, d.cx > 0 ? px.right : px.left, d.cy > 0 ? px.bottom : px.top});
}

bool ControlPanel::AddControlPixels(const ControlDesc& d, const Rect& px) {
    if (!impl_->panel) return false;
    ++impl_->quiet;
    CtlRecord* r = impl_->CreateControl(d, QRect(px.left, px.top, px.Width(), px.Height()));
    --impl_->quiet;
    return r != nullptr;
}

bool ControlPanel::RemoveControl(int id) {
    auto& recs = impl_->records;
    for (auto it = recs.begin(); it != recs.end(); ++it) {
        if ((*it)->desc.id != id) continue;
        QWidget* w = (*it)->widget;
        if (impl_->defaultButton == id) impl_->defaultButton = 0;
        if (impl_->focusedId == id) impl_->focusedId = 0;
        // Whatever still names the control is cleared before its record goes: default button,
        // focus, spins that step it, and its hook. The widget is deleted last, so events sent
        // during its deletion find no record.
        for (auto& other : recs)
            if (other->buddy == id) other->buddy = 0;
        impl_->DetachHook(**it);
        recs.erase(it);
        CtlDeleteWidget(w);
        return true;
    }
    return false;
}

bool ControlPanel::HasControl(int id) const { return impl_->Find(id) != nullptr; }
ControlKind ControlPanel::KindOf(int id) const {
    CtlRecord* r = impl_->Find(id);
    // An unknown id gives Static as well, so HasControl is needed to tell the two apart.
    return r ? r->desc.kind : ControlKind::Static;
}
std::vector<int> ControlPanel::ControlIds() const {
    std::vector<int> ids;
    for (const auto& r : impl_->records)
        if (r->desc.id != 0 && r->desc.id != -1) ids.push_back(r->desc.id);
    return ids;
}

// --- Geometry

int ControlPanel::DialogUnitsToPixelsX(int x) const {
    // Four horizontal units make one base width, rounded to the nearest pixel with halves away
    // from zero. With baseX 7, 50 units are 87.5 and become 88, and -50 become -88. The product is
    // taken in 64 bits so that a large unit count does not overflow.
    return static_cast<int>((static_cast<long long>(x) * impl_->baseX + (x >= 0 ? 2 : -2)) / 4);
}
int ControlPanel::DialogUnitsToPixelsY(int y) const {
    // Eight vertical units make one base height, hence the 4 for rounding: with baseY 16, 14 units
    // give (224 + 4) / 8 = 28 pixels.
    return static_cast<int>((static_cast<long long>(y) * impl_->baseY + (y >= 0 ? 4 : -4)) / 8);
}
int ControlPanel::PixelsToDialogUnitsX(int px) const {
    long long b = impl_->baseX;
    // The reverse of DialogUnitsToPixelsX, rounded the same way: with baseX 7, 88 pixels give (352
    // + 3) / 7 = 50 units.
    return static_cast<int>((static_cast<long long>(px) * 4 + (px >= 0 ? b / 2 : -b / 2)) / b);
}
Rect ControlPanel::MapDialogRect(const Rect& r) const {
    return Rect{DialogUnitsToPixelsX(r.left), DialogUnitsToPixelsY(r.top), DialogUnitsToPixelsX(r.right),
                DialogUnitsToPixelsY(r.bottom)};
}
Size ControlPanel::BaseUnits() const { return Size{impl_->baseX, impl_->baseY}; }

Rect ControlPanel::GetItemRect(int id) const {
    CtlRecord* r = impl_->Find(id);
    if (!r) return Rect{};
    // The rectangle is relative to the panel, with right and bottom one past the last pixel. For a
    // combo it is the box alone, as ctl_Fit cut its height.
    QRect g = r->widget->geometry();
    return Rect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

void ControlPanel::MoveControl(int id, const Rect& px) {
    if (CtlRecord* r = impl_->Find(id))
        r->widget->setGeometry(ctl_Fit(r->desc.kind, r->widget, QRect(px.left, px.top, px.Width(), px.Height())));
}

Size ControlPanel::PanelSize() const {
    if (!impl_->panel) return Size{};
    return Size{impl_->panel->width(), impl_->panel->height()};
}

namespace {

// A control's text as its user reads it: without the mnemonic marks.
QSize ctl_TextSize(const QWidget* w, const std::string& text, bool mnemonic) {
    return QFontMetrics(w->font()).size(mnemonic ? Qt::TextShowMnemonic : 0, ToQString(text));
}

// The least room in which the control's present text can be read, which LayoutFaults compares with
// the room it has. It depends on the current text and font, so it changes after SetText or
// SetControlFont.
QSize ctl_NaturalSize(const CtlRecord& r) {
    QWidget* w = r.widget;
    QStyle* st = w->style();
    switch (r.desc.kind) {
    case ControlKind::Static: {
        auto* label = static_cast<QLabel*>(w);
        const bool prefix = !(r.desc.styles & style::NoPrefix);
        // The label still holds the mnemonic marks, so they are taken out of the measure unless
        // the static has NoPrefix, where an "&" is shown as it is.
        QSize s = ctl_TextSize(w, label->text().toStdString(), prefix);
        return s + QSize(2 * label->frameWidth(), 2 * label->frameWidth());
    }
    case ControlKind::Button:
    case ControlKind::DefaultButton: {
        // The text inside the bevel; the style's margins and minimum button
        // width are a matter of looks, not of room.
        auto* b = static_cast<QPushButton*>(w);
        QSize s = ctl_TextSize(w, b->text().toStdString(), true);
        const int frame = st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
        return QSize(s.width() + 2 * frame + 2, QFontMetrics(w->font()).height() + 2 * frame);
    }
    case ControlKind::GroupBox: return static_cast<QGroupBox*>(w)->minimumSizeHint();
    case ControlKind::ComboBox: {
        auto* c = static_cast<QComboBox*>(w);
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = c->isEditable();
        opt.frame = c->hasFrame();
        // Measures the item now chosen and not the widest one in the list. The style then adds its
        // frame and arrow to that.
        const QSize text = ctl_TextSize(w, c->currentText().toStdString(), false);
        QSize s = st->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(text.width(), text.height()), c);
        return QSize(s.width(), c->sizeHint().height());
    }
    case ControlKind::Edit:
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // A line of text inside the frame; a longer text scrolls sideways.
            const QSize text = ctl_TextSize(w, e->text().toStdString(), false);
            const int frame = st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
            return QSize(text.width() + 2 * frame + 4, QFontMetrics(w->font()).height() + 2 * frame);
        }
        return w->minimumSizeHint();
    default: return w->sizeHint();
    }
}

std::string ctl_Name(const CtlRecord& r) {
    // Gives for example #12 "Name", or control "Name" for an id of zero or less, so that controls
    // sharing an id can still be told apart by their text.
    std::string name = r.desc.id > 0 ? "#" + std::to_string(r.desc.id) : std::string("control");
    if (!r.desc.text.empty()) name += " \"" + r.desc.text + "\"";
    return name;
}

}  // namespace

Size ControlPanel::NaturalSize(int id) const {
    CtlRecord* r = impl_->Find(id);
    if (!r) return Size{};
    const QSize s = ctl_NaturalSize(*r);
    return Size{s.width(), s.height()};
}

// Returns a line of plain text for each layout problem found: a control outside the panel or cut
// off by its holders, a text without room, two controls overlapping. An empty list also comes back
// when the panel is not built.
std::vector<std::string> ControlPanel::LayoutFaults() const {
    std::vector<std::string> faults;
    if (!impl_->panel) return faults;
    const QRect panel = impl_->panel->rect();
    // The part of the panel its holders show: a page under a tab bar the
    // sheet left no room for hides the controls at its foot.
    QRect seen = panel;
    if (impl_->panel->isVisible()) {
        QPoint offset;
        // offset adds up the panel's position within each holder, and each holder's rectangle is
        // moved by it into panel coordinates. A panel at y = 30 in a holder 300 high shows rows 0
        // to 269, so a control reaching row 290 is cut off. The walk ends at the window.
        for (const QWidget* w = impl_->panel; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
            offset += w->pos();
            seen &= w->parentWidget()->rect().translated(-offset);
        }
    }
    std::vector<const CtlRecord*> shown;
    // isHidden() looks at the control's own flag, so the check also works on a panel that has not
    // been shown yet.
    for (const auto& r : impl_->records)
        if (!r->widget->isHidden()) shown.push_back(r.get());
    auto size = [](const QSize& s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); };
    for (const CtlRecord* r : shown) {
        const QRect g = r->widget->geometry();
        const std::string name = ctl_Name(*r);
        if (!panel.contains(g))
            faults.push_back(name + " reaches outside the panel");
        else if (!seen.contains(g))
            faults.push_back(name + " is cut off by the window that holds the panel");
        const QSize need = ctl_NaturalSize(*r);
        bool cut = false;
        switch (r->desc.kind) {
        case ControlKind::Static: {
            auto* label = static_cast<QLabel*>(r->widget);
            if (label->text().isEmpty()) break;
            // A wrapping static may take more lines if its height has them.
            if (label->wordWrap())
                cut = label->heightForWidth(g.width()) > g.height() || need.height() > g.height();
            else
                cut = need.width() > g.width() || need.height() > g.height();
            break;
        }
        case ControlKind::Button:
        case ControlKind::DefaultButton: cut = need.width() > g.width() || need.height() > g.height(); break;
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
        case ControlKind::GroupBox:
            // The natural height of these kinds holds more than the text, so for the height one
            // line of the font is enough.
            cut = need.width() > g.width() || QFontMetrics(r->widget->font()).height() > g.height();
            break;
        case ControlKind::ComboBox: cut = need.width() > g.width() || need.height() > g.height(); break;
        case ControlKind::Edit:
            // Multi-line edits scroll their lines.
            cut = !(r->desc.styles & style::MultiLine) && need.height() > g.height();
            break;
        default: break;
        }
        if (cut) faults.push_back(name + " needs " + size(need) + " but has " + size(g.size()));
    }
    // Group boxes frame other controls; a spin sits on its buddy's edge.
    auto frames = [](const CtlRecord* a, const CtlRecord* b) {
        // These pairs overlap on purpose. A spin is excused only over its own buddy, and a buddy
        // of 0 means none.
        return a->desc.kind == ControlKind::GroupBox || b->desc.kind == ControlKind::GroupBox ||
               (a->desc.kind == ControlKind::Spin && a->buddy != 0 && a->buddy == b->desc.id) ||
               (b->desc.kind == ControlKind::Spin && b->buddy != 0 && b->buddy == a->desc.id);
    };
    // j starts after i, so a pair is looked at once and a control is not compared with itself.
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            if (!frames(shown[i], shown[j]) && shown[i]->widget->geometry().intersects(shown[j]->widget->geometry()))
                faults.push_back(ctl_Name(*shown[i]) + " and " + ctl_Name(*shown[j]) + " overlap");
    return faults;
}

// --- Fonts

FontDesc ControlPanel::PanelFont() const { return FromQFont(impl_->panel ? impl_->font : QApplication::font()); }

void ControlPanel::SetControlFont(int id, const FontDesc& font) {
    CtlRecord* r = impl_->Find(id);
    if (!r) return;
    r->hasFont = true;
    // The request is stored as it was given, and the copy f has its gaps filled from the panel's
    // font: a face left empty or a height of 0 takes the panel's.
    r->font = font;
    FontDesc f = font;
    if (f.face.empty()) f.face = FromQFont(impl_->font).face;
    if (f.height == 0) f.height = FromQFont(impl_->font).height;
    r->widget->setFont(ToQFont(f, 1.0));
}

FontDesc ControlPanel::GetControlFont(int id) const {
    CtlRecord* r = impl_->Find(id);
    if (!r) return FontDesc{};
    return FromQFont(r->widget->font());
}

int ControlPanel::ControlLineHeight(int id) const {
    CtlRecord* r = impl_->Find(id);
    return QFontMetrics(r ? r->widget->font() : impl_->font).height();
}

Size ControlPanel::MeasureText(int id, const std::string& text, int width, unsigned flags) const {
    CtlRecord* r = impl_->Find(id);
    QFontMetrics fm(r ? r->widget->font() : impl_->font);
    int qflags = Qt::AlignLeft | Qt::AlignTop;
    if (flags & measure::WordBreak) qflags |= Qt::TextWordWrap;
    if (flags & measure::ExpandTabs) qflags |= Qt::TextExpandTabs;
    if (!(flags & measure::NoPrefix)) qflags |= Qt::TextShowMnemonic;
    // The width counts only together with WordBreak. Otherwise the text is measured in a box so
    // wide that lines end at their own breaks and nowhere else.
    int limit = (width > 0 && (flags & measure::WordBreak)) ? width : 1 << 20;
    int tabs[1] = {r && r->tabStopPixels > 0 ? r->tabStopPixels : 8 * fm.horizontalAdvance(QLatin1Char('x'))};
    QRect box = fm.boundingRect(QRect(0, 0, limit, 1 << 20), qflags, ToQString(text), 1, tabs);
    return Size{box.width(), box.height()};
}

Size ControlPanel::WholeTextSize(int id) const {
    CtlRecord* r = impl_->Find(id);
    if (!r) return Size{};
    auto* e = qobject_cast<QPlainTextEdit*>(r->widget);
    // Only plain multi-line edits are worked out here; other controls answer with NaturalSize.
    if (!e) return NaturalSize(id);
    const QFontMetrics fm(e->font());
    const int tab = static_cast<int>(e->tabStopDistance());
    int tabs[1] = {tab > 0 ? tab : 8 * fm.horizontalAdvance(QLatin1Char('x'))};
    const QStringList lines = e->toPlainText().split(QLatin1Char('\n'));
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, fm.size(Qt::TextExpandTabs | Qt::TextSingleLine, line, 1, tabs).width());
    // The document's margin on each side, the frame, the viewport's margins,
    // the caret's column, and a line of room: the edit shows its scroll bars
    // unless a part of a line is left below the last.
    const int margin = static_cast<int>(std::ceil(e->document()->documentMargin()));
    const int frame = 2 * e->frameWidth();
    const QMargins around = e->contentsMargins();
    const int w = widest + 2 * margin + frame + around.left() + around.right() + e->cursorWidth() +
                  fm.horizontalAdvance(QLatin1Char('x'));
    // Three lines of 15 pixels with a document margin of 4, a frame of 1 and no viewport margins
    // give 45 + 8 + 2 + 15 = 70. An empty text counts as one line, since the split still returns
    // one empty string.
    const int h = static_cast<int>(lines.size()) * fm.lineSpacing() + 2 * margin + frame + around.top() +
                  around.bottom() + fm.lineSpacing();
    return Size{w, h};
}

void ControlPanel::SetTabStops(int id, int dialogUnits) {
    CtlRecord* r = impl_->Find(id);
    if (!r) return;
    // Kept in the record for MeasureText as well, so the setting has an effect even for a control
    // that is no text field.
    r->tabStopPixels = DialogUnitsToPixelsX(dialogUnits);
    if (auto* e = qobject_cast<QPlainTextEdit*>(r->widget)) e->setTabStopDistance(r->tabStopPixels);
    if (auto* e = qobject_cast<QTextEdit*>(r->widget)) e->setTabStopDistance(r->tabStopPixels);
}

// --- State

void ControlPanel::EnableControl(int id, bool enable) {
    if (CtlRecord* r = impl_->Find(id)) r->widget->setEnabled(enable);
}
bool ControlPanel::IsControlEnabled(int id) const {
    CtlRecord* r = impl_->Find(id);
    return r && r->widget->isEnabled();
}
void ControlPanel::ShowControl(int id, bool show) {
    if (CtlRecord* r = impl_->Find(id)) r->widget->setVisible(show);
}
bool ControlPanel::IsControlVisible(int id) const {
    CtlRecord* r = impl_->Find(id);
    // Tells whether the control itself was hidden, not whether it can be seen: it stays true for a
    // shown control on a panel that is hidden.
    return r && !r->widget->isHidden();
}
void ControlPanel::FocusControl(int id) {
    if (CtlRecord* r = impl_->Find(id)) r->widget->setFocus(Qt::OtherFocusReason);
}
int ControlPanel::FocusedId() const {
    // Asks Qt at the moment of the call, unlike Impl::focusedId, which follows the reported events
    // and keeps its value while a popup is open or the window is inactive.
    QWidget* w = QApplication::focusWidget();
    CtlRecord* r = w ? impl_->FindByWidget(w) : nullptr;
    return r ? r->desc.id : 0;
}
void ControlPanel::SetReadOnly(int id, bool readOnly) {
    CtlRecord* r = impl_->Find(id);
    if (!r) return;
    if (auto* e = qobject_cast<QLineEdit*>(r->widget)) e->setReadOnly(readOnly);
    if (auto* e = qobject_cast<QPlainTextEdit*>(r->widget)) e->setReadOnly(readOnly);
}

// --- Texts

namespace {
// Puts the text into the widget without touching quiet, so the caller decides whether the panel
// hears of it: SetText and SetPos raise quiet, UserSetText does not.
void ctl_SetText(ControlPanel::Impl& p, CtlRecord& r, const std::string& text) {
    const QString t = ToQString(text);
    QWidget* w = r.widget;
    switch (r.desc.kind) {
    case ControlKind::Static: static_cast<QLabel*>(w)->setText(t); break;
    case ControlKind::GroupBox: static_cast<QGroupBox*>(w)->setTitle(t); break;
    case ControlKind::Edit:
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            e->setText(t);
            e->setCursorPosition(0);
        } else {
            static_cast<QPlainTextEdit*>(w)->setPlainText(t);
        }
        break;
    case ControlKind::ComboBox: {
        auto* c = static_cast<QComboBox*>(w);
        if (c->isEditable()) {
            c->setEditText(t);
        } else {
            // A combo that cannot be edited can show only one of its items. The whole text is
            // matched without regard to case, and when no item fits the index is -1 and nothing
            // stays chosen.
            c->setCurrentIndex(c->findText(t, Qt::MatchFixedString));
        }
        break;
    }
    case ControlKind::RichText: static_cast<QTextEdit*>(w)->setPlainText(t); break;
    case ControlKind::RichEdit: {
        auto* e = static_cast<QTextEdit*>(w);
        // Setting a rich edit's text drops its colours and its caret position, so an equal text is
        // not set again.
        if (e->toPlainText() != t) e->setPlainText(t);
        break;
    }
    case ControlKind::Icon:
    case ControlKind::ColorSwatch:
    case ControlKind::OwnerButton: break;
    default:
        if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(t);
        break;
    }
    // Kept up to date because GetText answers from here for labels, buttons and other kinds whose
    // text the user cannot change.
    r.desc.text = text;
    (void)p;
}
}  // namespace

void ControlPanel::SetText(int id, const std::string& text) {
    CtlRecord* r = impl_->Find(id);
    if (!r) return;
    // Holds back the panel's TextChanged. A hook on the control is still told, as TextChanged()
    // calls it before quiet is looked at.
    ++impl_->quiet;
    ctl_SetText(*impl_, *r, text);
    --impl_->quiet;
}

std::string ControlPanel::GetText(int id) const {
    CtlRecord* r = impl_->Find(id);
    if (!r) return std::string();
    QWidget* w = r->widget;
    switch (r->desc.kind) {
    case ControlKind::Edit:
        if (auto* e = qobject_cast<QLineEdit*>(w)) return ctl_ToStd(e->text());
        return ctl_ToStd(static_cast<QPlainTextEdit*>(w)->toPlainText());
    case ControlKind::ComboBox: return ctl_ToStd(static_cast<QComboBox*>(w)->currentText());
    case ControlKind::RichText:
    case ControlKind::RichEdit: return ctl_ToStd(static_cast<QTextEdit*>(w)->toPlainText());
    case ControlKind::ListBox: {
        auto* l = static_cast<QListWidget*>(w);
        // For a list box the text is that of the current item, and empty when there is none.
        QListWidgetItem* item = l->currentItem();
        return item ? ctl_ToStd(item->text()) : std::string();
    }
    case ControlKind::Spin:
    case ControlKind::ScrollBar:
    case ControlKind::Progress: return std::to_string(GetPos(id));
    // The text comes back as it was described or last set, with its "&" marks.
    default: return r->desc.text;
    }
}

void ControlPanel::SetInt(int id, int value) { SetText(id, std::to_string(value)); }

int ControlPanel::GetInt(int id, bool* ok) const {
    int v = 0;
    // An unknown control, an empty field and a number out of int range fail alike: the result is 0
    // and *ok is false. Without ok a caller cannot tell that from a field holding 0.
    bool good = HasControl(id) && ctl_ParseInt(GetText(id), &v);
    if (ok) *ok = good;
    return good ? v : 0;
}

void ControlPanel::SetLimitText(int id, int maxChars) {
    CtlRecord* r = impl_->Find(id);
    if (!r) return;
    // 32767 is QLineEdit's own default limit, so zero or less takes the limit away again.
    if (auto* e = qobject_cast<QLineEdit*>(r->widget)) e->setMaxLength(maxChars > 0 ? maxChars : 32767);
    if (auto* c = qobject_cast<QComboBox*>(r->widget))
        if (c->lineEdit()) c->lineEdit()->setMaxLength(maxChars > 0 ? maxChars : 32767);
}

void ControlPanel::SelectText(int id, int start, int end) {
    CtlRecord* r = impl_->Find(id);
    if (!r) return;
    QLineEdit* e = qobject_cast<QLineEdit*>(r->widget);
    if (!e)
        if (auto* c = qobject_cast<QComboBox*>(r->widget)) e = c->lineEdit();
    if (e) {
        int len = static_cast<int>(e->text().size());
        int s = std::clamp(start, 0, len);
        // A negative end means to the end of the text. An end before the start is raised to it: in
        // a text of 10, start 4 and end 2 give an empty selection at 4.
        int t = end < 0 ? len : std::clamp(end, s, len);
        e->setSelection(s, t - s);
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(r->widget)) {
        QTextCursor c = pe->textCursor();
        int len = static_cast<int>(pe->toPlainText().size());
        int s = std::clamp(start, 0, len);
        int t = end < 0 ? len : std::clamp(end, s, len);
        // The first call places the anchor and the second drags the caret from it, so the caret
        // ends up at the end of the selection.
        c.setPosition(s);
        c.setPosition(t, QTextCursor::KeepAnchor);
        pe->setTextCursor(c);
    } else if (auto* te = qobject_cast<QTextEdit*>(r->widget)) {
        QTextCursor c = te->textCursor();
        int len = static_cast<int>(te->toPlainText().size());
        int s = std::clamp(start, 0, len);
        int t = end < 0 ? len : std::clamp(end, s, len);
        c.setPosition(s);
        c.setPosition(t, QTextCursor::KeepAnchor);
        te->setTextCursor(c);
    }
}

void ControlPanel::GetTextSelection(int id, int* start, int* end) const {
    int s = 0, t = 0;
    if (CtlRecord* r = impl_->Find(id)) {
        QLineEdit* e = qobject_cast<QLineEdit*>(r->widget);
        if (!e)
            if (auto* c = qobject_cast<QComboBox*>(r->widget)) e = c->lineEdit();
        if (e) {
            if (e->hasSelectedText()) {
                s = e->selectionStart();
                t = s + static_cast<int>(e->selectedText().size());
            } else {
                // Without a selection both values are the caret's position, the same as the two
                // text cursors give below.
                s = t = e->cursorPosition();
            }
        } else if (auto* pe = qobject_cast<QPlainTextEdit*>(r->widget)) {
            const QTextCursor c = pe->textCursor();
            s = c.selectionStart();
            t = c.selectionEnd();
        } else if (auto* te = qobject_cast<QTextEdit*>(r->widget)) {
            const QTextCursor c = te->textCursor();
            s = c.selectionStart();
            t = c.selectionEnd();
        }
    }
    if (start) *start = s;
    if (end) *end = t;
}

// --- Checks and radios

void ControlPanel::SetCheck(int id, int state) {
    CtlRecord* r = impl_->Find(id);
    if (!r) return;
    auto* b = qobject_cast<QAbstractButton*>(r->widget);
    if (!b || !b->isCheckable()) return;
    ++impl_->quiet;
    if (auto* cb = qobject_cast<QCheckBox*>(b); cb && state == 2) {
        // A check box shows the third state only when it is tristate, and that stays on
        // afterwards. For a radio button, 2 simply counts as ticked.
        cb->setTristate(true);
        cb->setCheckState(Qt::PartiallyChecked);
    } else {
        b->setChecked(state != 0);
    }
    --impl_->quiet;
}

int ControlPanel::GetCheck(int id) const {
    CtlRecord* r = impl_->Find(id);
    if (!r) return 0;
    if (auto* cb = qobject_cast<QCheckBox*>(r->widget)) {
        Qt::CheckState s = cb->checkState();
        return s == Qt::Checked ? 1 : s == Qt::PartiallyChecked ? 2 : 0;
    }
    auto* b = qobject_cast<QAbstractButton*>(r->widget);
    return b && b->isCheckable() && b->isChecked() ? 1 : 0;
}

void ControlPanel::CheckRadio(int first, int last, int id) {
    // Works by the range of ids and not by style::Group. An id outside the range unticks the whole
    // range. SetCheck raises quiet, so none of this is reported.
    for (const auto& r : impl_->records) {
        int cid = r->desc.id;
        if (cid < first || cid > last) continue;
        if (r->desc.kind != ControlKind::RadioButton && r->desc.kind != ControlKind::CheckBox) continue;
        SetCheck(cid, cid == id ? 1 : 0);
    }
}

int ControlPanel::GetCheckedRadio(int first, int last) const {
    for (const auto& r : impl_->records) {
        int cid = r->desc.id;
        // The first ticked radio in order of creation wins; 0 means none is ticked. Check boxes
        // are not counted here, though CheckRadio sets them.
        if (cid >= first && cid <= last && r->desc.kind == ControlKind::RadioButton && GetCheck(cid)) return cid;
    }
    return 0;
}

// --- Lists

namespace {
QTreeWidgetItem* ctl_Row(CtlRecord& r, int index) {
    auto* t = static_cast<QTreeWidget*>(r.widget);
    if (index < 0 || index >= t->topLevelItemCount()) return nullptr;
    return t->topLevelItem(index);
}

int ctl_SortedPosition(const QStringList& items, const QString& text) {
    // Finds the place after items that are equal without regard to case: "APPLE" goes to position
    // 1 in "Apple", "Pear". The items must already be in this order, as the search halves the
    // list.
    auto it = std::upper_bound(items.begin(), items.end(), text, [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return static_cast<int>(it - items.begin());
}
}  // namespace

void ControlPanel::Reset(int id) {
    CtlRecord* r = impl_->Find(id);
    if (!r) return;
    ++impl_->quiet;
    switch (r->desc.kind) {
    case ControlKind::ListBox: static_cast<QListWidget*>(r->widget)->clear(); break;
    case ControlKind::ComboBox: {
        auto* c = static_cast<QComboBox*>(r->widget);
        // clear() empties the list, and the typed text of an editable combo is then set to nothing
        // as well.
        c->clear();
        if (c->isEditable()) c->setEditText(QString());
        break;
    }
    case ControlKind::Tab: {
        auto* t = static_cast<QTabBar*>(r->widget);
        while (t->count() > 0) t->removeTab(t->count() - 1);
        break;
    }
    case ControlKind::Tree:
    case ControlKind::ListView: static_cast<QTreeWidget*>(r->widget)->clear(); break;
    case ControlKind::RichText:
    case ControlKind::RichEdit: static_cast<QTextEdit*>(r->widget)->clear(); break;
    default: break;
    }
    --impl_->quiet;
}

int ControlPanel::Add(int id, const std::string& text) { return Insert(id, -1, text); }

int ControlPanel::Insert(int id, int index, const std::string& text) {
    CtlRecord* r = impl_->Find(id);
    if (!r) return -1;
    const QString t = ToQString(text);
    int count = Count(id);
    // A negative index or one past the end appends, which is how Add uses it. Sorted list boxes
    // and combos replace the index with the sorted place, so the caller must use the returned
    // index and not the one it passed.
    if (index < 0 || index > count) index = count;
    const bool sorted = (r->desc.styles & style::Sorted) != 0;
    ++impl_->quiet;
    int result = -1;
    switch (r->desc.kind) {
    case ControlKind::ListBox: {
        auto* l = static_cast<QListWidget*>(r->widget);
        if (sorted) {
            QStringList all;
            for (int i = 0; i < l->count(); ++i) all << l->item(i)->text();
            index = ctl_SortedPosition(all, t);
        }
        auto* item = new QListWidgetItem(t);
        if (r->desc.styles & style::CheckList) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        l->insertItem(index, item);
        result = index;
        break;
    }
    case ControlKind::ComboBox: {
        auto* c = static_cast<QComboBox*>(r->widget);
        if (sorted) {
            QStringList all;
            for (int i = 0; i < c->count(); ++i) all << c->itemText(i);
            index = ctl_SortedPosition(all, t);
        }
        // Inserting the first item makes Qt choose it, and in an editable combo that puts its text
        // into the field. The typed text is saved and set again, and the choice is undone, so
        // filling the list changes nothing the user sees.
        QString keep = c->isEditable() ? c->currentText() : QString();
        c->insertItem(index, t);
        if (c->count() == 1) c->setCurrentIndex(-1);  // adding an item chooses nothing
        if (c->isEditable()) c->setEditText(keep);
        result = index;
        break;
    }
    case ControlKind::Tab: result = static_cast<QTabBar*>(r->widget)->insertTab(index, t); break;
    case ControlKind::ListView: {
        auto* tw = static_cast<QTreeWidget*>(r->widget);
        auto* item = new QTreeWidgetItem();
        item->setText(0, t);
        tw->insertTopLevelItem(index, item);
        result = index;
        break;
    }
    default: break;
    }
    --impl_->quiet;
    return result;
}

bool ControlPanel::Delete(int id, int index) {
    CtlRecord* r = impl_->Find(id);
    if (!r || index < 0 || index >= Count(id)) return false;
    ++impl_->quiet;
    switch (r->desc.kind) {
    // takeItem removes the item from the list and hands it to the caller, so it has to be deleted
    // here. The same holds for takeTopLevelItem below.
    case ControlKind::ListBox: delete static_cast<QListWidget*>(r->widget)->takeItem(index); break;
    case ControlKind::ComboBox: static_cast<QComboBox*>(r->widget)->removeItem(index); break;
    case ControlKind::Tab: static_cast<QTabBar*>(r->widget)->removeTab(index); break;
    case ControlKind::ListView: delete static_cast<QTreeWidget*>(r->widget)->takeTopLevelItem(index); break;
    default: break;
    }
    --impl_->quiet;
    return true;
}

int ControlPanel::Count(int id) const {
    CtlRecord* r = impl_->Find(id);
    if (!r) return 0;
    switch (r->desc.kind) {
    case ControlKind::ListBox: return static_cast<QListWidget*>(r->widget)->count();
    case ControlKind::ComboBox: return static_cast<QComboBox*>(r->widget)->count();
    case ControlKind::Tab: return static_cast<QTabBar*>(r->widget)->count();
    case ControlKind::ListView: return static_cast<QTreeWidget*>(r->widget)->topLevelItemCount();
    // Trees count as 0, so functions that check an index against Count refuse them; tree items are
    // reached by handle instead.
    default: return 0;
    }
}

std::string ControlPanel::GetItemText(int id, int index) const {
    CtlRecord* r = impl_->Find(id);
    if (!r || index < 0 || index >= Count(id)) return std::string();
    switch (r->desc.kind) {
    case ControlKind::ListBox: return ctl_ToStd(static_cast<QListWidget*>(r->widget)->item(index)->text());
    case ControlKind::ComboBox: return ctl_ToStd(static_cast<QComboBox*>(r->widget)->itemText(index));
    case ControlKind::Tab: return ctl_ToStd(static_cast<QTabBar*>(r->widget)->tabText(index));
    case ControlKind::ListView: return ctl_ToStd(ctl_Row(*r, index)->text(0));
    default: return std::string();
    }
}

void ControlPanel::SetItemText(int id, int index, const std::string& text) {
    CtlRecord* r = impl_->Find(id);
    if (!r || index < 0 || index >= Count(id)) return;
    const QString t = ToQString(text);
    ++impl_->quiet;
    switch (r->desc.kind) {
    case ControlKind::ListBox: static_cast<QListWidget*>(r->widget)->item(index)->setText(t); break;
    case ControlKind::ComboBox: static_cast<QComboBox*>(r->widget)->setItemText(index, t); break;
    case ControlKind::Tab: static_cast<QTabBar*>(r->widget)->setTabText(index, t); break;
    case ControlKind::ListView: ctl_Row(*r, index)->setText(0, t); break;
    default: break;
    }
    --impl_->quiet;
}

int ControlPanel::FindItem(int id, const std::string& text, bool exact) const {
    const QString t = ToQString(text);
    int n = Count(id);
    for (int i = 0; i < n; ++i) {
        QString item = ToQString(GetItemText(id, i));
        // Case is ignored either way. Without exact, the start of an item is enough: "ap" finds
        // "Apple", and an empty text finds the first item.
        if (exact ? item.compare(t, Qt::CaseInsensitive) == 0 : item.startsWith(t, Qt::CaseInsensitive)) return i;
    }
    return -1;
}

void ControlPanel::SetSel(int id, int index) {
    CtlRecord* r = impl_->Find(id);
    if (!r) return;
    // An index past the end clears the selection, as -1 does. A tab bar ignores this and stays on
    // its page.
    if (index >= Count(id)) index = -1;
    ++impl_->quiet;
    switch (r->desc.kind) {
    case ControlKind::ListBox: {
        auto* l = static_cast<QListWidget*>(r->widget);
        l->clearSelection();
        if (index >= 0) {
            l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
            l->scrollToItem(l->item(index));
        } else {
            l->setCurrentRow(-1, QItemSelectionModel::Clear);
        }
        break;
    }
    case ControlKind::ComboBox: static_cast<QComboBox*>(r->widget)->setCurrentIndex(index); break;
    case ControlKind::Tab:
        if (index >= 0) static_cast<QTabBar*>(r->widget)->setCurrentIndex(index);
        break;
    case ControlKind::ListView: {
        auto* t = static_cast<QTreeWidget*>(r->widget);
        t->clearSelection();
        if (QTreeWidgetItem* item = ctl_Row(*r, index)) {
            t->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            t->scrollToItem(item);
        }
        break;
    }
    default: break;
    }
    --impl_->quiet;
}

int ControlPanel::GetSel(int id) const {
    CtlRecord* r = impl_->Find(id);
    if (!r) return -1;
    switch (r->desc.kind) {
    case ControlKind::ListBox: {
        auto* l = static_cast<QListWidget*>(r->widget);
        if (!(r->desc.styles & style::MultiSelect)) {
            // The current row can remain after the item was deselected, so a single-selection list
            // answers from the selected items. With MultiSelect the answer is the current row,
            // selected or not; GetSelectedItems lists the selected ones.
            auto sel = l->selectedItems();
            return sel.isEmpty() ? -1 : l->row(sel.front());
        }
        return l->currentRow();
    }
    case ControlKind::ComboBox: return static_cast<QComboBox*>(r->widget)->currentIndex();
    case ControlKind::Tab: return static_cast<QTabBar*>(r->widget)->currentIndex();
    case ControlKind::ListView: {
        auto* t = static_cast<QTreeWidget*>(r->widget);
        if (!(r->desc.styles & style::MultiSelect)) {
            auto sel = t->selectedItems();
            return sel.isEmpty() ? -1 : t->indexOfTopLevelItem(sel.front());
        }
        return t->currentItem() ? t->indexOfTopLevelItem(t->currentItem()) : -1;
    }
    default: return -1;
    }
}

void ControlPanel::SetItemSelected(int id, int index, bool selected) {
    CtlRecord* r = impl_->Find(id);
    if (!r || index < 0 || index >= Count(id)) return;
    const bool multi = (r->desc.kind == ControlKind::ListBox || r->desc.kind == ControlKind::ListView) &&
                       (r->desc.styles & style::MultiSelect);
    // With a single selection, deselecting an item that is not the selected one must leave the
    // selection alone, so it is compared first.
    if (!multi) {
        if (selected)
            SetSel(id, index);
        else if (GetSel(id) == index)
            SetSel(id, -1);
        return;
    }
    ++impl_->quiet;
    if (r->desc.kind == ControlKind::ListBox)
        static_cast<QListWidget*>(r->widget)->item(index)->setSelected(selected);
    else
        ctl_Row(*r, index)->setSelected(selected);
    --impl_->quiet;
}

bool ControlPanel::IsItemSelected(int id, int index) const {
    CtlRecord* r = impl_->Find(id);
    if (!r || index < 0 || index >= Count(id)) return false;
    switch (r->desc.kind) {
    case ControlKind::ListBox: return static_cast<QListWidget*>(r->widget)->item(index)->isSelected();
    case ControlKind::ListView: return ctl_Row(*r, index)->isSelected();
    case ControlKind::ComboBox:
    case ControlKind::Tab: return GetSel(id) == index;
    default: return false;
    }
}

std::vector<int> ControlPanel::GetSelectedItems(int id) const {
    std::vector<int> out;
    int n = Count(id);
    for (int i = 0; i < n; ++i)
        if (IsItemSelected(id, i)) out.push_back(i);
    return out;
}

void ControlPanel::SetItemData(int id, int index, intptr_t data) {
    CtlRecord* r = impl_->Find(id);
    if (!r || index < 0 || index >= Count(id)) return;
    // Stored as a 64 bit integer, which holds a pointer-sized value. GetItemData gives 0 for an
    // item with no data, so a stored 0 cannot be told from none.
    QVariant v = QVariant::fromValue<qlonglong>(data);
    ++impl_->quiet;
    switch (r->desc.kind) {
    case ControlKind::ListBox: static_cast<QListWidget*>(r->widget)->item(index)->setData(kCtlDataRole, v); break;
    case ControlKind::ComboBox: static_cast<QComboBox*>(r->widget)->setItemData(index, v, kCtlDataRole); break;
    case ControlKind::Tab: static_cast<QTabBar*>(r->widget)->setTabData(index, v); break;
    case ControlKind::ListView: ctl_Row(*r, index)->setData(0, kCtlDataRole, v); break;
    default: break;
    }
    --impl_->quiet;
}

intptr_t ControlPanel::GetItemData(int id, int index) const {
    CtlRecord* r = impl_->Find(id);
    if (!r || index < 0 || index >= Count(id)) return 0;
    QVariant v;
    switch (r->desc.kind) {
    case ControlKind::ListBox: v = static_cast<QListWidget*>(r->widget)->item(index)->data(kCtlDataRole); break;
    case ControlKind::ComboBox: v = static_cast<QComboBox*>(r->widget)->itemData(index, kCtlDataRole); break;
    case ControlKind::Tab: v = static_cast<QTabBar*>(r->widget)->tabData(index); break;
    case ControlKind::ListView: v = ctl_Row(*r, index)->data(0, kCtlDataRole); break;
    default: break;
    }
    return static_cast<intptr_t>(v.toLongLong());
}

void ControlPanel::SetItemHeight(int id, int pixels) {
    CtlRecord* r = impl_->Find(id);
    if (!r || (r->desc.kind != ControlKind::ListBox && r->desc.kind != ControlKind::ComboBox)) return;
    // Kept for the delegate of owner-drawn lists, whose sizeHint reads it. A height of 0 or less
    // goes back to the style's own.
    r->itemHeight = std::max(0, pixels);
    // The items are measured again with the new height.
    if (auto* list = qobject_cast<QListWidget*>(r->widget)) list->doItemsLayout();
}

void ControlPanel::SetItemChecked(int id, int index, bool checked) {
    CtlRecord* r = impl_->Find(id);
    if (!r || r->desc.kind != ControlKind::ListBox || !(r->desc.styles & style::CheckList)) return;
    if (index < 0 || index >= Count(id)) return;
    ++impl_->quiet;
    static_cast<QListWidget*>(r->widget)->item(index)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    --impl_->quiet;
}

bool ControlPanel::IsItemChecked(int id, int index) const {
    CtlRecord* r = impl_->Find(id);
    if (!r || r->desc.kind != ControlKind::ListBox || !(r->desc.styles & style::CheckList)) return false;
    if (index < 0 || index >= Count(id)) return false;
    return static_cast<QListWidget*>(r->widget)->item(index)->checkState() == Qt::Checked;
}

// --- List views

int ControlPanel::AddColumn(int id, const std::string& title, int widthPixels, ColumnAlign align) {
    CtlRecord* r = impl_->Find(id);
    if (!r || r->desc.kind != ControlKind::ListView) return -1;
    auto* t = static_cast<QTreeWidget*>(r->widget);
    // The new column's index is the count before it was added. A width of zero or less leaves Qt's
    // default width.
    int col = t->columnCount();
    t->setColumnCount(col + 1);
    QTreeWidgetItem* header = t->headerItem();
    header->setText(col, ToQString(title));
    Qt::Alignment a = align == ColumnAlign::Right    ? Qt::AlignRight
                      : align == ColumnAlign::Center ? Qt::AlignHCenter
                                                     : Qt::AlignLeft;
    header->setTextAlignment(col, a | Qt::AlignVCenter);
    if (widthPixels > 0) t->setColumnWidth(col, widthPixels);
    return col;
}

int ControlPanel::ColumnCount(int id) const {
    CtlRecord* r = impl_->Find(id);
    if (!r || r->desc.kind != ControlKind::ListView) return 0;
    return static_cast<QTreeWidget*>(r->widget)->columnCount();
}

void ControlPanel::SetCellText(int id, int row, int column, const std::string& text) {
    CtlRecord* r = impl_->Find(id);
    if (!r || r->desc.kind != ControlKind::ListView) return;
    QTreeWidgetItem* item = ctl_Row(*r, row);
    if (!item || column < 0 || column >= ColumnCount(id)) return;
    ++impl_->quiet;
    item->setText(column, ToQString(text));
    // The alignment is copied from the column's heading at the moment the text is set, so columns
    // should be added before cells are filled.
    item->setTextAlignment(column,
                           Qt::Alignment(static_cast<QTreeWidget*>(r->widget)->headerItem()->textAlignment(column)));
    --impl_->quiet;
}

std::string ControlPanel::GetCellText(int id, int row, int column) const {
    CtlRecord* r = impl_->Find(id);
    if (!r || r->desc.kind != ControlKind::ListView) return std::string();
    QTreeWidgetItem* item = ctl_Row(*r, row);
    if (!item || column < 0 || column >= ColumnCount(id)) return std::string();
    return ctl_ToStd(item->text(column));
}

// --- Trees
//
// Items are named by handles that count up and are never reused, so a handle
// kept after its item was deleted finds nothing instead of freed memory.

namespace {
// One counter for the trees of the whole program, so a handle of one tree finds nothing in
// another. It starts at 1 because 0 stands for no item or, as a parent, for the top level.
TreeItem ctl_nextTreeHandle = 1;

// Searches depth first through the whole tree, so each call by handle costs time in proportion to
// the number of items. The root passed in is not compared itself.
QTreeWidgetItem* ctl_FindTreeItem(QTreeWidgetItem* root, TreeItem h) {
    for (int i = 0; i < root->childCount(); ++i) {
        QTreeWidgetItem* c = root->child(i);
        if (static_cast<TreeItem>(c->data(0, kCtlHandleRole).toLongLong()) == h) return c;
        if (QTreeWidgetItem* found = ctl_FindTreeItem(c, h)) return found;
    }
    return nullptr;
}

QTreeWidget* ctl_Tree(ControlPanel::Impl& p, int id) {
    CtlRecord* r = p.Find(id);
    return r && r->desc.kind == ControlKind::Tree ? static_cast<QTreeWidget*>(r->widget) : nullptr;
}

QTreeWidgetItem* ctl_TreeItem(QTreeWidget* t, TreeItem h) {
    if (!t || h == 0) return nullptr;
    return ctl_FindTreeItem(t->invisibleRootItem(), h);
}

TreeItem ctl_HandleOf(QTreeWidgetItem* item) {
    return item ? static_cast<TreeItem>(item->data(0, kCtlHandleRole).toLongLong()) : 0;
}
}  // namespace

TreeItem ControlPanel::TreeInsert(int id, TreeItem parent, const std::string& text, intptr_t data) {
    QTreeWidget* t = ctl_Tree(*impl_, id);
    if (!t) return 0;
    // Parent 0 puts the item on the top level. A handle whose item is gone gives 0 and inserts
    // nothing, so children are not moved to the top by accident.
    QTreeWidgetItem* p = parent == 0 ? t->invisibleRootItem() : ctl_TreeItem(t, parent);
    if (!p) return 0;
    ++impl_->quiet;
    auto* item = new QTreeWidgetItem();
    item->setText(0, ToQString(text));
    item->setData(0, kCtlDataRole, QVariant::fromValue<qlonglong>(data));
    TreeItem h = ctl_nextTreeHandle++;
    item->setData(0, kCtlHandleRole, QVariant::fromValue<qlonglong>(h));
    p->addChild(item);
    --impl_->quiet;
    return h;
}

bool ControlPanel::TreeDelete(int id, TreeItem item) {
    QTreeWidgetItem* it = ctl_TreeItem(ctl_Tree(*impl_, id), item);
    if (!it) return false;
    ++impl_->quiet;
    // Deleting a QTreeWidgetItem takes it out of its tree and deletes its children too, so the
    // handles of the whole branch stop finding anything. quiet covers the change of selection this
    // can cause.
    delete it;
    --impl_->quiet;
    return true;
}

std::string ControlPanel::TreeText(int id, TreeItem item) const {
    QTreeWidgetItem* it = ctl_TreeItem(ctl_Tree(*impl_, id), item);
    return it ? ctl_ToStd(it->text(0)) : std::string();
}

intptr_t ControlPanel::TreeData(int id, TreeItem item) const {
    QTreeWidgetItem* it = ctl_TreeItem(ctl_Tree(*impl_, id), item);
    return it ? static_cast<intptr_t>(it->data(0, kCtlDataRole).toLongLong()) : 0;
}

TreeItem ControlPanel::TreeParent(int id, TreeItem item) const {
    QTreeWidgetItem* it = ctl_TreeItem(ctl_Tree(*impl_, id), item);
    // A top-level item has no parent item in Qt, so it gives 0, the same value TreeInsert and
    // TreeChildren take for the top level.
    return it ? ctl_HandleOf(it->parent()) : 0;
}

std::vector<TreeItem> ControlPanel::TreeChildren(int id, TreeItem item) const {
    std::vector<TreeItem> out;
    QTreeWidget* t = ctl_Tree(*impl_, id);
    if (!t) return out;
    QTreeWidgetItem* p = item == 0 ? t->invisibleRootItem() : ctl_TreeItem(t, item);
    if (!p) return out;
    for (int i = 0; i < p->childCount(); ++i) out.push_back(ctl_HandleOf(p->child(i)));
    return out;
}

void ControlPanel::TreeExpand(int id, TreeItem item, bool expand) {
    if (QTreeWidgetItem* it = ctl_TreeItem(ctl_Tree(*impl_, id), item)) it->setExpanded(expand);
}

bool ControlPanel::TreeIsExpanded(int id, TreeItem item) const {
    QTreeWidgetItem* it = ctl_TreeItem(ctl_Tree(*impl_, id), item);
    return it && it->isExpanded();
}

void ControlPanel::TreeSelect(int id, TreeItem item) {
    QTreeWidget* t = ctl_Tree(*impl_, id);
    if (!t) return;
    ++impl_->quiet;
    // Cleared first, so handle 0 or one no longer found leaves the tree with no selection.
    t->clearSelection();
    if (QTreeWidgetItem* it = ctl_TreeItem(t, item)) {
        t->setCurrentItem(it);
        it->setSelected(true);
        t->scrollToItem(it);
    }
    --impl_->quiet;
}

TreeItem ControlPanel::TreeSelection(int id) const {
    QTreeWidget* t = ctl_Tree(*impl_, id);
    if (!t) return 0;
    auto sel = t->selectedItems();
    return sel.isEmpty() ? 0 : ctl_HandleOf(sel.front());
}

// --- Ranges

void ControlPanel::SetRange(int id, int low, int high) {
    CtlRecord* r = impl_->Find(id);
    if (!r) return;
    ++impl_->quiet;
    switch (r->desc.kind) {
    case ControlKind::Spin:
        // A spin keeps the two ends as given, even upside down, because their order decides which
        // way the arrows count. The stored position is pulled into the range; the buddy's text is
        // not changed.
        r->low = low;
        r->high = high;
        r->pos = std::clamp(r->pos, std::min(low, high), std::max(low, high));
        break;
    case ControlKind::ScrollBar:
        // Scroll bars and progress bars need the smaller value first, so an upside-down range is
        // turned round and GetRangeLow then gives the smaller one.
        static_cast<QScrollBar*>(r->widget)->setRange(std::min(low, high), std::max(low, high));
        break;
    case ControlKind::Progress:
        static_cast<QProgressBar*>(r->widget)->setRange(std::min(low, high), std::max(low, high));
        break;
    default: break;
    }
    --impl_->quiet;
}

int ControlPanel::GetRangeLow(int id) const {
    CtlRecord* r = impl_->Find(id);
    if (!r) return 0;
    switch (r->desc.kind) {
    case ControlKind::Spin: return r->low;
    case ControlKind::ScrollBar: return static_cast<QScrollBar*>(r->widget)->minimum();
    case ControlKind::Progress: return static_cast<QProgressBar*>(r->widget)->minimum();
    default: return 0;
    }
}

int ControlPanel::GetRangeHigh(int id) const {
    CtlRecord* r = impl_->Find(id);
    if (!r) return 0;
    switch (r->desc.kind) {
    case ControlKind::Spin: return r->high;
    case ControlKind::ScrollBar: return static_cast<QScrollBar*>(r->widget)->maximum();
    case ControlKind::Progress: return static_cast<QProgressBar*>(r->widget)->maximum();
    default: return 0;
    }
}

void ControlPanel::SetPos(int id, int pos) {
    CtlRecord* r = impl_->Find(id);
    if (!r) return;
    ++impl_->quiet;
    switch (r->desc.kind) {
    case ControlKind::Spin: {
        r->pos = std::clamp(pos, std::min(r->low, r->high), std::max(r->low, r->high));
        // Writes the limited value into the buddy, so edit and spin agree. quiet is raised, so
        // neither reports a change.
        if (CtlRecord* b = impl_->Find(r->buddy)) ctl_SetText(*impl_, *b, std::to_string(r->pos));
        break;
    }
    case ControlKind::ScrollBar: static_cast<QScrollBar*>(r->widget)->setValue(pos); break;
    case ControlKind::Progress: {
        auto* p = static_cast<QProgressBar*>(r->widget);
        // QProgressBar ignores a value outside its range and would keep the old one, so it is
        // limited here. QScrollBar limits its value by itself.
        p->setValue(std::clamp(pos, p->minimum(), p->maximum()));
        break;
    }
    default: break;
    }
    --impl_->quiet;
}

int ControlPanel::GetPos(int id) const {
    CtlRecord* r = impl_->Find(id);
    if (!r) return 0;
    switch (r->desc.kind) {
    case ControlKind::Spin: {
        int v = 0;
        // What stands in the buddy counts before the stored position: 500 typed with a range of 0
        // to 100 gives 100. If the text is no number, the last stored position is returned. The
        // edit itself is not corrected.
        if (r->buddy && HasControl(r->buddy) && ctl_ParseInt(GetText(r->buddy), &v))
            return std::clamp(v, std::min(r->low, r->high), std::max(r->low, r->high));
        return r->pos;
    }
    case ControlKind::ScrollBar: return static_cast<QScrollBar*>(r->widget)->value();
    case ControlKind::Progress: return static_cast<QProgressBar*>(r->widget)->value();
    default: return 0;
    }
}

void ControlPanel::SetPageSize(int id, int page) {
    CtlRecord* r = impl_->Find(id);
    if (!r || r->desc.kind != ControlKind::ScrollBar) return;
    // A page of at least 1 keeps a click beside the thumb moving the bar.
    static_cast<QScrollBar*>(r->widget)->setPageStep(std::max(1, page));
}

void ControlPanel::SetBuddy(int spinId, int editId) {
    CtlRecord* r = impl_->Find(spinId);
    // An id no control has takes the buddy away, and the spin then counts on its own stored
    // position.
    if (r && r->desc.kind == ControlKind::Spin) r->buddy = HasControl(editId) ? editId : 0;
}

// --- Colours, rich text, icons, buttons

void ControlPanel::SetColor(int id, Color color) {
    CtlRecord* r = impl_->Find(id);
    if (!r) return;
    if (r->desc.kind == ControlKind::Edit) {
        // The text colour of an edit, also while it is read-only or disabled.
        r->color = color;
        QPalette palette = r->widget->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::Text, ToQColor(color));
        r->widget->setPalette(palette);
        return;
    }
    if (r->desc.kind != ControlKind::ColorSwatch) return;
    r->color = color;
    static_cast<CtlSwatch*>(r->widget)->SetColor(color);
}

Color ControlPanel::GetColor(int id) const {
    CtlRecord* r = impl_->Find(id);
    // For an edit whose colour was not set, this is the record's starting value and not the
    // palette's colour. Other kinds give 0.
    return r && (r->desc.kind == ControlKind::ColorSwatch || r->desc.kind == ControlKind::Edit) ? r->color : 0;
}

void ControlPanel::AppendRichText(int id, const std::string& text, Color color, bool bold) {
    CtlRecord* r = impl_->Find(id);
    if (!r || r->desc.kind != ControlKind::RichText) return;
    auto* e = static_cast<QTextEdit*>(r->widget);
    // A cursor of its own, moved to the end, makes the text land there wherever the user has
    // clicked or selected. The edit then takes this cursor over, so the new text scrolls into view
    // and an old selection is dropped.
    QTextCursor c(e->document());
    c.movePosition(QTextCursor::End);
    QTextCharFormat f;
    f.setForeground(ToQColor(color));
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    c.insertText(ToQString(text), f);
    e->setTextCursor(c);
    e->ensureCursorVisible();
}

// --- Rich edits

ControlHook::~ControlHook() {
    // A hook that dies before its control takes itself out, so the record does not keep a pointer
    // to it. If the control went first, DetachHook has already cleared panel_ and nothing happens.
    if (panel_) panel_->SetControlHook(id_, nullptr);
}

int ControlPanel::TextLength(int id) const {
    CtlRecord* r = impl_->Find(id);
    if (!r) return 0;
    // Counted in QString's 16 bit units, as are the positions taken by SelectText and
    // SetCharFormat; characters outside the basic plane count as two.
    if (auto* e = qobject_cast<QLineEdit*>(r->widget)) return static_cast<int>(e->text().size());
    if (auto* e = qobject_cast<QPlainTextEdit*>(r->widget)) return static_cast<int>(e->toPlainText().size());
    if (auto* e = qobject_cast<QTextEdit*>(r->widget)) return static_cast<int>(e->toPlainText().size());
    return 0;
}

void ControlPanel::SetCharFormat(int id, int start, int end, const CharFormat& format) {
    CtlRecord* r = impl_->Find(id);
    if (!r || r->desc.kind != ControlKind::RichEdit) return;
    auto* e = static_cast<QTextEdit*>(r->widget);
    const int len = static_cast<int>(e->toPlainText().size());
    const int s = std::clamp(start, 0, len);
    const int t = end < 0 ? len : std::clamp(end, s, len);
    if (s == t) return;
    QTextCursor c(e->document());
    c.setPosition(s);
    c.setPosition(t, QTextCursor::KeepAnchor);
    // Colour and weight are the only properties a run carries.
    QTextCharFormat f;
    // For the automatic colour the property is left out and not set to black. GetFormatRuns tells
    // the two apart by whether the property is there, and such text goes on following the palette.
    if (!format.autoColor) f.setForeground(ToQColor(format.color));
    f.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
    ++impl_->quiet;
    // Replaces the whole format of the range instead of merging into it, so an earlier colour does
    // not survive a call with autoColor. The edit raises textChanged for this, which TextChanged()
    // drops because the characters are the same.
    c.setCharFormat(f);
    --impl_->quiet;
}

std::vector<FormatRun> ControlPanel::GetFormatRuns(int id) const {
    std::vector<FormatRun> runs;
    CtlRecord* r = impl_->Find(id);
    if (!r || r->desc.kind != ControlKind::RichEdit) return runs;
    const QTextDocument* doc = static_cast<QTextEdit*>(r->widget)->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const QTextCharFormat f = fragment.charFormat();
            // Neighbouring fragments of one format are joined even over one line break, which
            // takes up one position. A run at 0 of length 5 and one at 6 of length 4 meet the test
            // 6 <= 0 + 5 + 1 and become one run of length 10. An empty line between them keeps
            // them apart.
            FormatRun run;
            run.start = fragment.position();
            run.length = fragment.length();
            run.format.autoColor = !f.hasProperty(QTextFormat::ForegroundBrush);
            if (!run.format.autoColor) run.format.color = FromQColor(f.foreground().color());
            run.format.bold = f.fontWeight() >= QFont::Bold;
            // A line break between runs of one format does not split them.
            if (!runs.empty() && runs.back().format == run.format &&
                run.start <= runs.back().start + runs.back().length + 1)
                runs.back().length = run.start + run.length - runs.back().start;
            else
                runs.push_back(run);
        }
    }
    return runs;
}

void ControlPanel::SetRedraw(int id, bool on) {
    CtlRecord* r = impl_->Find(id);
    if (!r) return;
    r->widget->setUpdatesEnabled(on);
    // Changes made while updates were off have not been painted, so the control and its viewport
    // are asked to repaint when they come back on.
    if (on) {
        r->widget->update();
        if (auto* a = qobject_cast<QAbstractScrollArea*>(r->widget)) a->viewport()->update();
    }
}

void ControlPanel::SetLineWrap(int id, bool wrap) {
    CtlRecord* r = impl_->Find(id);
    if (!r) return;
    if (auto* e = qobject_cast<QTextEdit*>(r->widget))
        e->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    if (auto* e = qobject_cast<QPlainTextEdit*>(r->widget))
        e->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void ControlPanel::ScrollCaretIntoView(int id) {
    CtlRecord* r = impl_->Find(id);
    if (!r) return;
    if (auto* e = qobject_cast<QTextEdit*>(r->widget)) e->ensureCursorVisible();
    if (auto* e = qobject_cast<QPlainTextEdit*>(r->widget)) e->ensureCursorVisible();
    // A line edit keeps its cursor in view by itself.
}

Image ControlPanel::GrabControl(int id) const {
    CtlRecord* r = impl_->Find(id);
    if (!r) return Image();
    return ImageFromQImage(r->widget->grab().toImage());
}

bool ControlPanel::SetControlHook(int id, ControlHook* hook) {
    CtlRecord* r = impl_->Find(id);
    if (!r) {
        // The hook still names this control, but the control is gone. Its panel is cleared so that
        // its destructor does not call back here.
        if (hook && hook->panel_ == this && hook->id_ == id) hook->panel_ = nullptr;
        return false;
    }
    // Also keeps the steps below from detaching a hook that is already in its place.
    if (r->hook == hook) return true;
    impl_->DetachHook(*r);
    if (hook) {
        // A hook serves one control at a time, so it first leaves the one it had, perhaps on
        // another panel. That call goes through DetachHook, which clears the hook's fields before
        // they are set anew.
        if (hook->panel_) hook->panel_->SetControlHook(hook->id_, nullptr);
        hook->panel_ = this;
        hook->id_ = id;
        r->hook = hook;
    }
    return true;
}

void ControlPanel::NotifyParent(int id, Notify what) {
    // Goes through Impl::Notify, so it is silent while quiet is raised, and it does nothing for a
    // control that has been removed.
    if (impl_->Find(id)) impl_->Notify(id, what);
}

void ControlPanel::SetIcon(int id, StandardIcon icon) {
    CtlRecord* r = impl_->Find(id);
    if (!r || r->desc.kind != ControlKind::Icon) return;
    r->icon = icon;
    Size s = StandardIconSize();
    auto* label = static_cast<QLabel*>(r->widget);
    QIcon qi = ctl_StandardIcon(icon);
    label->setPixmap(qi.isNull() ? QPixmap() : qi.pixmap(s.cx, s.cy));
}

Size ControlPanel::StandardIconSize() { return Size{32, 32}; }

void ControlPanel::SetDefaultButton(int id) {
    for (const auto& r : impl_->records) {
        // Goes through the push buttons of the panel, so at most the one with this id stays the
        // default.
        if (auto* b = qobject_cast<QPushButton*>(r->widget)) b->setDefault(r->desc.id == id);
    }
    impl_->defaultButton = HasControl(id) ? id : 0;
}

int ControlPanel::DefaultButton() const { return impl_->defaultButton; }

void ControlPanel::Redraw(int id) {
    CtlRecord* r = impl_->Find(id);
    if (!r) return;
    r->widget->update();
    // A view paints its items on the viewport, a widget of its own, so updating the outer widget
    // would not redraw them.
    if (auto* v = qobject_cast<QAbstractItemView*>(r->widget)) v->viewport()->update();
}

// --- Acting as the user

void ControlPanel::UserClick(int id) {
    CtlRecord* r = impl_->Find(id);
    if (!r || !r->widget->isEnabled()) return;
    // click() runs the same path as the mouse, through the clicked signal to Clicked() and
    // OnButtonClicked, so radio groups and notifications behave as for a user. A disabled control
    // does not react.
    if (auto* b = qobject_cast<QAbstractButton*>(r->widget)) b->click();
}

void ControlPanel::UserSetText(int id, const std::string& text) {
    CtlRecord* r = impl_->Find(id);
    if (!r || !r->widget->isEnabled()) return;
    // Unlike SetText, quiet is not raised, so the panel hears TextChanged as it would from typing.
    ctl_SetText(*impl_, *r, text);
}

void ControlPanel::UserSelect(int id, int index) {
    CtlRecord* r = impl_->Find(id);
    // An index out of range is ignored here, where SetSel would clear the selection, since a user
    // cannot pick an item that is not there. The notifications go out as usual.
    if (!r || !r->widget->isEnabled() || index < 0 || index >= Count(id)) return;
    switch (r->desc.kind) {
    case ControlKind::ListBox: {
        auto* l = static_cast<QListWidget*>(r->widget);
        l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
        break;
    }
    case ControlKind::ComboBox: static_cast<QComboBox*>(r->widget)->setCurrentIndex(index); break;
    case ControlKind::Tab: static_cast<QTabBar*>(r->widget)->setCurrentIndex(index); break;
    case ControlKind::ListView: {
        auto* t = static_cast<QTreeWidget*>(r->widget);
        t->setCurrentItem(ctl_Row(*r, index), 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        break;
    }
    default: break;
    }
}

void ControlPanel::UserDoubleClick(int id, int index) {
    CtlRecord* r = impl_->Find(id);
    if (!r || !r->widget->isEnabled()) return;
    if (index >= 0) UserSelect(id, index);
    // Sent directly and not through the widget's signal. A negative index reports the double click
    // without choosing an item first.
    impl_->Notify(id, Notify::DoubleClicked);
}

void ControlPanel::UserRightButton(int id) {
    CtlRecord* r = impl_->Find(id);
    if (!r || !r->widget->isEnabled()) return;
    QWidget* target = r->widget;
    // The event filter accepts a right press on a rich edit only at its viewport, so the events
    // are sent there, at its centre. sendEvent runs the filter and the hook before it returns.
    if (auto* a = qobject_cast<QAbstractScrollArea*>(target)) target = a->viewport();
    const QPointF local(target->width() / 2.0, target->height() / 2.0);
    const QPointF global = target->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

void ControlPanel::UserTreeHover(int id, TreeItem item) {
    CtlRecord* r = impl_->Find(id);
    if (!r || r->desc.kind != ControlKind::Tree || !r->hook) return;
    // The prompt comes first, as it does when a real pointer enters the tree before it reaches an
    // item.
    impl_->Prompt(id);
    CtlDispatchScope scope;
    r->hook->OnHookTreeHover(item);
}

void ControlPanel::UserTreeDrop(int id, TreeItem dragged, TreeItem target, bool copy, bool into) {
    CtlRecord* r = impl_->Find(id);
    if (!r || r->desc.kind != ControlKind::Tree || !r->hook || !r->hook->HookTreeDrags() || !r->widget->isEnabled())
        return;
    // Goes through the steps of a drag by pointer: over the target, mark cleared, dropped. The
    // drop hook is called before this returns, while a real release puts it off to the event loop.
    ctl_TreeDragOver(r, dragged, target, copy, into);
    ctl_SetDropTarget(r, 0);
    CtlDispatchScope scope;
    r->hook->OnHookTreeDrop(dragged, target, copy, into);
}

void ControlPanel::UserTreeDragOver(int id, TreeItem dragged, TreeItem target, bool copy, bool into) {
    CtlRecord* r = impl_->Find(id);
    if (!r || r->desc.kind != ControlKind::Tree || !r->hook || !r->hook->HookTreeDrags() || !r->widget->isEnabled())
        return;
    ctl_TreeDragOver(r, dragged, target, copy, into);
}

TreeItem ControlPanel::TreeDropTarget(int id) const {
    CtlRecord* r = impl_->Find(id);
    CtlTreeDelegate* d = r && r->desc.kind == ControlKind::Tree ? ctl_TreeDelegate(r->widget) : nullptr;
    // Gives the marked item during a drag and 0 otherwise, or for a control that is no tree.
    return d ? d->drop : 0;
}

void ControlPanel::UserToggleItemCheck(int id, int index) {
    CtlRecord* r = impl_->Find(id);
    if (!r || !r->widget->isEnabled() || r->desc.kind != ControlKind::ListBox || !(r->desc.styles & style::CheckList) ||
        index < 0 || index >= Count(id))
        return;
    QListWidgetItem* item = static_cast<QListWidget*>(r->widget)->item(index);
    // Setting the state raises itemChanged, whose handler makes the item current and reports
    // CheckChanged, as a click on the box would. A state that is not ticked becomes ticked.
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// --- Prompts and overridables

void ControlPanel::LinkPromptStrip(PromptStrip* strip) { impl_->prompt = strip; }
PromptStrip* ControlPanel::LinkedPromptStrip() const { return impl_->prompt; }

// Does nothing by itself; a panel overrides it to receive what Impl::Notify lets through.
void ControlPanel::OnControl(int, Notify) {}

void ControlPanel::OnDrawItem(DrawItemInfo& item) {
    if (!item.surface) return;
    // A panel that does not override this gets a plain fill, dark for a selected item and white
    // otherwise, with no text.
    item.surface->FillRect(item.rect, item.selected ? MakeColor(0, 0, 128) : MakeColor(255, 255, 255));
}

void ControlPanel::OnPrompt(int id) {
    // The prompt goes to the linked strip if there is one and it is attached. An override that
    // does not call this version shows no prompts there.
    if (impl_->prompt && impl_->prompt->IsAttached()) impl_->prompt->ShowPromptById(id);
}

// The Clicked notification is sent from here, so an override that does not call this version keeps
// the click from OnControl.
void ControlPanel::OnButtonClicked(int id) { impl_->Notify(id, Notify::Clicked); }

void SetControlToolTip(ControlPanel& panel, int id, const std::string& text) {
    ControlPanel::Impl* impl = panel.panelImpl();
    if (CtlRecord* r = impl ? impl->Find(id) : nullptr) r->widget->setToolTip(QString::fromStdString(text));
}

std::string ControlToolTip(const ControlPanel& panel, int id) {
    const ControlPanel::Impl* impl = panel.panelImpl();
    const CtlRecord* r = impl ? impl->Find(id) : nullptr;
    // An unknown control and one without a tip both give an empty string.
    return r && r->widget ? r->widget->toolTip().toStdString() : std::string();
}

}  // namespace platform
