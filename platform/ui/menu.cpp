// Menus over QMenu/QAction, kept in step with an item list of our own so
// that states and texts read back exactly as the program set them. The item
// list is the menu; its QMenu and actions are made when a menu bar or a
// context menu first needs them (Realize), since a run that never shows a
// window would otherwise pay for toolkit objects nobody sees.
#include "platform/menu.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidgetAction>

#include <algorithm>
#include <utility>

#include "platform/app.h"
#include "platform/command.h"
#include "platform/dialog.h"
#include "platform/ui/draw_qt.h"
#include "platform/ui/menu_qt.h"

namespace platform {

namespace {

QString mn_Text(const std::string& text) { return ToQString(text); }

std::string mn_StripAmpersands(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') out += '&', ++i;
            continue;
        }
        if (text[i] == '\t') break;
        out += text[i];
    }
    return out;
}

// The access letter of a text (upper case), 0 when it has none.
int mn_AccessLetter(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        const char c = text[i + 1];
        return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : static_cast<unsigned char>(c);
    }
    return 0;
}

}  // namespace

struct Menu::Impl {
    Menu* self = nullptr;
    Menu* parent = nullptr;
    // Owned; null until realised. A realised menu has an action for each of
    // its items and its pop-ups are realised too.
    QMenu* qmenu = nullptr;
    std::string title;  // a pop-up's text in its parent
    struct Item {
        int id = 0;
        bool separator = false;
        std::unique_ptr<Menu> popup;
        QAction* action = nullptr;
        bool enabled = true;
        bool checked = false;
        bool columnBreak = false;
        bool swatch = false;
        Color colour = 0;
        Image icon;
        std::string text;
    };
    std::vector<Item> items;
    std::function<void(Menu&)> aboutToShow;
    CommandTarget* updateTarget = nullptr;
    std::function<void(int)> handler;
    std::function<void(int)> highlight;

    void Hovered(int id) {
        for (Menu* m = self; m; m = m->impl()->parent)
            if (m->impl()->highlight) {
                auto call = m->impl()->highlight;
                call(id);
                return;
            }
    }
    // Qt menus know no columns of our making nor swatches: a level that has
    // either shows its command items in one grid drawn here.
    QWidgetAction* grid = nullptr;
    int gridChoice = 0;  // root only: the id a grid click chose during TrackPopup

    bool NeedsGrid() const {
        for (const Item& it : items)
            if (it.columnBreak || it.swatch) return true;
        return false;
    }
    void SyncGrid();
    void GridClicked(size_t index);

    Menu* Root() {
        Menu* m = self;
        while (m->impl()->parent) m = m->impl()->parent;
        return m;
    }

    // The item with the id, at this level or below.
    Item* Find(int id) {
        for (Item& it : items) {
            if (it.popup) {
                if (Item* found = it.popup->impl()->Find(id)) return found;
            } else if (!it.separator && it.id == id) {
                return &it;
            }
        }
        return nullptr;
    }

    void Realize();
    // Makes the action of an item of a realised menu, placed before `before`.
    void MakeAction(Item& it, QAction* before);

    QAction* Before(int pos) const {
        if (pos < 0 || pos >= static_cast<int>(items.size())) return nullptr;
        return items[pos].action;
    }

    int Clamp(int pos) const {
        const int n = static_cast<int>(items.size());
        return (pos < 0 || pos > n) ? n : pos;
    }

    void ApplyCheck(Item& it) {
        if (!it.action) return;
        it.action->setCheckable(it.checked);
        it.action->setChecked(it.checked);
    }

    void Triggered(QAction* action) {
        for (Item& it : items) {
            if (it.action != action) continue;
            // Qt flips a checkable action by itself; the program owns the state.
            ApplyCheck(it);
            const int id = it.id;
            Menu* root = Root();
            auto handler = root->impl()->handler;
            if (handler) handler(id);
            return;
        }
    }

    static void DropAction(QAction* action) {
        if (!action) return;
        // The action may be the one being triggered right now.
        if (QCoreApplication::instance())
            action->deleteLater();
        else
            delete action;
    }
};

namespace {

// The command items of one menu level laid out in columns: each item whose
// column-break flag is set starts a new column. Swatches are squares of their
// colour in a frame; the frame takes the selection colour under the mouse.
class mn_GridWidget : public QWidget {
public:
    explicit mn_GridWidget(Menu::Impl* d) : d_(d) {
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
    }
    void Detach() { d_ = nullptr; }

    // A key pressed while the menu shows (key:: code; letters as their
    // upper-case code). True when the grid took it; the others (Esc, Left in
    // the first column, Right in the last) are the menu's, which closes or
    // moves along the menu bar as usual.
    bool Key(int code);
    // The item under the highlight, or -1.
    int HighlightedItem() const {
        const std::vector<Cell> cells = Layout();
        return hover_ >= 0 && hover_ < static_cast<int>(cells.size()) ? static_cast<int>(cells[hover_].item) : -1;
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || !d_ || watched != d_->qmenu) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
        int code = 0;
        switch (k->key()) {
            case Qt::Key_Up: code = key::Up; break;
            case Qt::Key_Down: code = key::Down; break;
            case Qt::Key_Left: code = key::Left; break;
            case Qt::Key_Right: code = key::Right; break;
            case Qt::Key_Return:
            case Qt::Key_Enter: code = key::Enter; break;
            case Qt::Key_Space: code = key::Space; break;
            default:
                if (k->text().size() == 1 && k->text()[0].unicode() < 128)
                    code = key::Letter(static_cast<char>(k->text()[0].unicode()));
                break;
        }
        taken_ = code != 0 && Key(code);
        return taken_;
    }
    void ResetTaken() { taken_ = false; }
    bool Taken() const { return taken_; }

    QSize sizeHint() const override {
        QSize size(0, 0);
        for (const Cell& c : Layout()) size = size.expandedTo(QSize(c.rect.right() + 1, c.rect.bottom() + 1));
        return size + QSize(kMargin, kMargin);
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override { SetHover(At(e->position().toPoint())); }
    void leaveEvent(QEvent*) override { SetHover(-1); }
    // A menu opens again with nothing highlighted.
    void hideEvent(QHideEvent*) override { hover_ = -1; }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const int cell = At(e->position().toPoint());
        if (cell < 0 || !d_) return;
        const std::vector<Cell> cells = Layout();
        d_->GridClicked(cells[static_cast<size_t>(cell)].item);
    }

private:
    static constexpr int kMargin = 2;
    struct Cell {
        size_t item;
        QRect rect;
    };
    int SwatchSide() const { return std::max(16, fontMetrics().height() + 2); }

    std::vector<Cell> Layout() const;
    int At(QPoint p) const {
        const std::vector<Cell> cells = Layout();
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i].rect.contains(p)) return static_cast<int>(i);
        return -1;
    }
    void SetHover(int cell) {
        if (cell == hover_) return;
        hover_ = cell;
        update();
        // The status-bar hint follows the highlight, from the mouse or the keys.
        const int item = HighlightedItem();
        if (item >= 0 && d_) d_->Hovered(d_->items[static_cast<size_t>(item)].id);
    }
    bool Enabled(const std::vector<Cell>& cells, int cell) const {
        return d_->items[cells[static_cast<size_t>(cell)].item].enabled;
    }
    // The first enabled cell from `cell` on in steps of `step`, wrapping; -1
    // when none is enabled.
    int NextEnabled(const std::vector<Cell>& cells, int cell, int step) const {
        const int n = static_cast<int>(cells.size());
        for (int k = 0; k < n; ++k, cell = ((cell + step) % n + n) % n)
            if (Enabled(cells, cell)) return cell;
        return -1;
    }

    Menu::Impl* d_;
    int hover_ = -1;
    bool taken_ = false;
};

}  // namespace

std::vector<mn_GridWidget::Cell> mn_GridWidget::Layout() const {
    std::vector<Cell> cells;
    if (!d_) return cells;
    const QFontMetrics fm = fontMetrics();
    const int side = SwatchSide();
    const int textHeight = fm.height() + 6;
    int x = kMargin, y = kMargin, columnWidth = 0;
    size_t columnStart = 0;
    for (size_t i = 0; i < d_->items.size(); ++i) {
        const Menu::Impl::Item& it = d_->items[i];
        if (it.popup || it.separator) continue;
        if (it.columnBreak && !cells.empty()) {
            // Cells of a column share its width, so the hover band is even.
            for (size_t c = columnStart; c < cells.size(); ++c) cells[c].rect.setWidth(columnWidth);
            x += columnWidth;
            y = kMargin;
            columnWidth = 0;
            columnStart = cells.size();
        }
        const int iconWidth = it.icon.IsNull() ? 0 : it.icon.Width() + 4;
        QSize size = it.swatch ? QSize(side, side)
                               : QSize(fm.horizontalAdvance(QString::fromStdString(mn_StripAmpersands(it.text))) + 24 +
                                           iconWidth,
                                       std::max(textHeight, it.icon.IsNull() ? 0 : it.icon.Height() + 4));
        cells.push_back(Cell{i, QRect(QPoint(x, y), size)});
        columnWidth = std::max(columnWidth, size.width());
        y += size.height();
    }
    for (size_t c = columnStart; c < cells.size(); ++c) cells[c].rect.setWidth(columnWidth);
    return cells;
}

bool mn_GridWidget::Key(int code) {
    if (!d_) return false;
    const std::vector<Cell> cells = Layout();
    const int n = static_cast<int>(cells.size());
    if (n == 0) return false;
    // Column of each cell, and where each column starts.
    std::vector<int> column(static_cast<size_t>(n)), starts;
    for (int i = 0; i < n; ++i) {
        if (i == 0 || cells[static_cast<size_t>(i)].rect.left() != cells[static_cast<size_t>(i - 1)].rect.left())
            starts.push_back(i);
        column[static_cast<size_t>(i)] = static_cast<int>(starts.size()) - 1;
    }
    starts.push_back(n);
    const int cur = hover_ >= 0 && hover_ < n ? hover_ : -1;
    switch (code) {
        case key::Down:
        case key::Up: {
            // Cells run down each column, then on to the next one.
            const int step = code == key::Down ? 1 : -1;
            const int from = cur < 0 ? (step > 0 ? 0 : n - 1) : ((cur + step) % n + n) % n;
            const int to = NextEnabled(cells, from, step);
            if (to >= 0) SetHover(to);
            return true;
        }
        case key::Left:
        case key::Right: {
            // Nothing highlighted: Left is the menu's (it closes a pop-up),
            // Right takes the first item.
            if (cur < 0 && code == key::Left) return false;
            if (cur < 0) {
                const int to = NextEnabled(cells, 0, 1);
                if (to >= 0) SetHover(to);
                return true;
            }
            const int col = column[static_cast<size_t>(cur)];
            const int row = cur - starts[static_cast<size_t>(col)];
            const int columns = static_cast<int>(starts.size()) - 1;
            const int step = code == key::Right ? 1 : -1;
            // The same row of the nearest column that has an enabled item;
            // past the edge the menu takes the key (closes, or the menu bar).
            for (int c = col + step; c >= 0 && c < columns; c += step) {
                const int first = starts[static_cast<size_t>(c)], end = starts[static_cast<size_t>(c) + 1];
                const int want = std::min(first + row, end - 1);
                for (int k = 0; k < end - first; ++k) {
                    const int below = want + k, above = want - k;
                    if (below < end && Enabled(cells, below)) return SetHover(below), true;
                    if (above >= first && Enabled(cells, above)) return SetHover(above), true;
                }
            }
            return false;
        }
        case key::Enter:
        case key::Space:
            if (cur >= 0 && Enabled(cells, cur)) d_->GridClicked(cells[static_cast<size_t>(cur)].item);
            return true;
        default:
            break;
    }
    // An access letter chooses its item; when several items share it, each
    // press moves the highlight to the next of them instead.
    std::vector<int> matches;
    for (int i = 0; i < n; ++i)
        if (Enabled(cells, i) && mn_AccessLetter(d_->items[cells[static_cast<size_t>(i)].item].text) == code)
            matches.push_back(i);
    if (matches.empty()) return false;
    if (matches.size() == 1) {
        d_->GridClicked(cells[static_cast<size_t>(matches.front())].item);
        return true;
    }
    const auto next = std::upper_bound(matches.begin(), matches.end(), cur);
    SetHover(next == matches.end() ? matches.front() : *next);
    return true;
}

void mn_GridWidget::paintEvent(QPaintEvent*) {
    if (!d_) return;
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Window));
    const std::vector<Cell> cells = Layout();
    for (size_t i = 0; i < cells.size(); ++i) {
        const Menu::Impl::Item& it = d_->items[cells[i].item];
        const QRect r = cells[i].rect;
        const bool hot = static_cast<int>(i) == hover_ && it.enabled;
        if (it.swatch) {
            painter.fillRect(r, hot ? pal.color(QPalette::Highlight) : pal.color(QPalette::Window));
            const QRect inner = r.adjusted(3, 3, -3, -3);
            painter.fillRect(inner, ToQColor(it.colour));
            painter.setPen(pal.color(QPalette::WindowText));
            painter.drawRect(inner.adjusted(0, 0, -1, -1));
            continue;
        }
        if (hot) painter.fillRect(r, pal.color(QPalette::Highlight));
        painter.setPen(!it.enabled ? pal.color(QPalette::Disabled, QPalette::WindowText)
                       : hot       ? pal.color(QPalette::HighlightedText)
                                   : pal.color(QPalette::WindowText));
        int textLeft = 12;
        if (!it.icon.IsNull()) {
            const QImage& picture = ImageData(it.icon);
            painter.drawImage(QPoint(r.left() + 12, r.top() + (r.height() - picture.height()) / 2), picture);
            textLeft += picture.width() + 4;
        }
        painter.drawText(r.adjusted(textLeft, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         QString::fromStdString(mn_StripAmpersands(it.text)));
    }
}

void Menu::Impl::SyncGrid() {
    const bool wanted = NeedsGrid();
    if (grid) {
        static_cast<mn_GridWidget*>(grid->defaultWidget())->Detach();
        qmenu->removeAction(grid);
        grid->deleteLater();
        grid = nullptr;
    }
    for (Item& it : items)
        if (!it.popup && !it.separator) it.action->setVisible(!wanted);
    if (!wanted) return;
    grid = new QWidgetAction(qmenu);
    auto* widget = new mn_GridWidget(this);
    grid->setDefaultWidget(widget);
    // The menu has the keyboard focus; the grid answers the keys first.
    qmenu->installEventFilter(widget);
    qmenu->insertAction(items.empty() ? nullptr : items.front().action, grid);
}

bool Menu::PressKey(int code) {
    Impl* d = impl_.get();
    if (!d->grid && d->NeedsGrid()) {
        d->Realize();
        d->SyncGrid();
    }
    int qtKey = code;
    QString text;
    switch (code) {
        case key::Up: qtKey = Qt::Key_Up; break;
        case key::Down: qtKey = Qt::Key_Down; break;
        case key::Left: qtKey = Qt::Key_Left; break;
        case key::Right: qtKey = Qt::Key_Right; break;
        case key::Enter: qtKey = Qt::Key_Return; text = QStringLiteral("\r"); break;
        case key::Escape: qtKey = Qt::Key_Escape; break;
        case key::Space: qtKey = Qt::Key_Space; text = QStringLiteral(" "); break;
        default:
            if (code >= key::LetterA && code < key::LetterA + 26) text = QString(QChar(code - key::LetterA + 'a'));
            break;
    }
    QKeyEvent event(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
    if (!d->grid) return false;
    auto* widget = static_cast<mn_GridWidget*>(d->grid->defaultWidget());
    // Through the menu, so the grid answers as it does for a user's key.
    widget->ResetTaken();
    QCoreApplication::sendEvent(d->qmenu, &event);
    return widget->Taken();
}

int Menu::HighlightedItem() const {
    if (!impl_->grid) return 0;
    const int item = static_cast<mn_GridWidget*>(impl_->grid->defaultWidget())->HighlightedItem();
    return item < 0 ? 0 : impl_->items[static_cast<size_t>(item)].id;
}

void Menu::Impl::GridClicked(size_t index) {
    if (index >= items.size() || !items[index].enabled) return;
    QAction* action = items[index].action;
    Root()->impl()->gridChoice = items[index].id;
    // A grid choice closes the whole menu chain, as a chosen item does.
    for (Menu* m = self; m; m = m->impl()->parent)
        if (m->impl()->qmenu) m->impl()->qmenu->hide();
    action->trigger();
}

Menu::Menu() : impl_(std::make_unique<Impl>()) { impl_->self = this; }

void Menu::Impl::Realize() {
    if (qmenu) return;
    qmenu = new QMenu();
    qmenu->setTitle(mn_Text(title));
    Impl* d = this;
    QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [d] {
        d->self->PrepareToShow();
        d->SyncGrid();
    });
    // A pop-up of the menu bar closing ends whatever its highlight showed.
    QObject::connect(qmenu, &QMenu::aboutToHide, qmenu, [d] {
        if (d->parent && !d->parent->impl()->parent) d->Hovered(0);
    });
    for (Item& it : items) MakeAction(it, nullptr);
}

void Menu::Impl::MakeAction(Item& it, QAction* before) {
    Impl* d = this;
    if (it.popup) {
        Impl* sub = it.popup->impl();
        sub->Realize();
        it.action = sub->qmenu->menuAction();
        QObject::connect(it.action, &QAction::hovered, it.action, [d] { d->Hovered(0); });
    } else if (it.separator) {
        it.action = new QAction(qmenu);
        it.action->setSeparator(true);
    } else {
        it.action = new QAction(mn_Text(it.text), qmenu);
        QAction* action = it.action;
        const int id = it.id;
        QObject::connect(action, &QAction::triggered, action, [d, action] { d->Triggered(action); });
        QObject::connect(action, &QAction::hovered, action, [d, id] { d->Hovered(id); });
        ApplyCheck(it);
        if (!it.icon.IsNull() && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            it.action->setIcon(QIcon(QPixmap::fromImage(ImageData(it.icon))));
    }
    if (!it.enabled) it.action->setEnabled(false);
    qmenu->insertAction(before, it.action);
}

Menu::~Menu() {
    if (impl_->grid) {
        static_cast<mn_GridWidget*>(impl_->grid->defaultWidget())->Detach();
        delete impl_->grid;
        impl_->grid = nullptr;
    }
    Clear();
    QMenu* m = impl_->qmenu;
    impl_->qmenu = nullptr;
    if (!m) return;
    m->disconnect();
    if (impl_->parent && impl_->parent->impl()->qmenu) impl_->parent->impl()->qmenu->removeAction(m->menuAction());
    if (QCoreApplication::instance())
        m->deleteLater();
    else
        delete m;
}

void Menu::AddItem(int id, const std::string& text) { InsertItem(ItemCount(), id, text); }
Menu& Menu::AddPopup(const std::string& text) { return InsertPopup(ItemCount(), text); }
void Menu::AddSeparator() { InsertSeparator(ItemCount()); }

void Menu::InsertItem(int pos, int id, const std::string& text) {
    pos = impl_->Clamp(pos);
    Impl::Item it;
    it.id = id;
    it.text = text;
    if (impl_->qmenu) impl_->MakeAction(it, impl_->Before(pos));
    impl_->items.insert(impl_->items.begin() + pos, std::move(it));
}

Menu& Menu::InsertPopup(int pos, const std::string& text) {
    pos = impl_->Clamp(pos);
    Impl::Item it;
    it.text = text;
    it.popup = std::make_unique<Menu>();
    Menu* sub = it.popup.get();
    sub->impl()->parent = this;
    sub->impl()->title = text;
    if (impl_->qmenu) impl_->MakeAction(it, impl_->Before(pos));
    impl_->items.insert(impl_->items.begin() + pos, std::move(it));
    return *sub;
}

void Menu::AddSwatch(int id, Color colour) {
    InsertItem(ItemCount(), id, "");
    Impl::Item& it = impl_->items.back();
    it.swatch = true;
    it.colour = colour;
}

bool Menu::SetItemIcon(int id, const Image& icon) {
    Impl::Item* it = impl_->Find(id);
    if (!it) return false;
    it->icon = icon;
    // Pixmaps need the GUI application; without one the item keeps the
    // picture for the grid and for ItemAt.
    if (!it->action)
        return true;
    if (icon.IsNull())
        it->action->setIcon(QIcon());
    else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        it->action->setIcon(QIcon(QPixmap::fromImage(ImageData(icon))));
    return true;
}

bool Menu::SetColumnBreak(int pos, bool on) {
    if (pos < 0 || pos >= ItemCount()) return false;
    impl_->items[static_cast<size_t>(pos)].columnBreak = on;
    return true;
}

void Menu::InsertSeparator(int pos) {
    pos = impl_->Clamp(pos);
    Impl::Item it;
    it.separator = true;
    if (impl_->qmenu) impl_->MakeAction(it, impl_->Before(pos));
    impl_->items.insert(impl_->items.begin() + pos, std::move(it));
}

bool Menu::RemoveAt(int pos) {
    if (pos < 0 || pos >= ItemCount()) return false;
    Impl::Item it = std::move(impl_->items[pos]);
    impl_->items.erase(impl_->items.begin() + pos);
    if (impl_->qmenu) impl_->qmenu->removeAction(it.action);
    if (!it.popup) Impl::DropAction(it.action);
    return true;  // a pop-up goes with `it`
}

bool Menu::RemoveItem(int id) {
    for (int i = 0; i < ItemCount(); ++i) {
        Impl::Item& it = impl_->items[i];
        if (it.popup) {
            if (it.popup->RemoveItem(id)) return true;
        } else if (!it.separator && it.id == id) {
            return RemoveAt(i);
        }
    }
    return false;
}

void Menu::Clear() {
    while (ItemCount() > 0) RemoveAt(ItemCount() - 1);
}

int Menu::ItemCount() const { return static_cast<int>(impl_->items.size()); }

Menu::ItemInfo Menu::ItemAt(int pos) const {
    ItemInfo info;
    if (pos < 0 || pos >= ItemCount()) return info;
    const Impl::Item& it = impl_->items[pos];
    info.id = it.popup ? 0 : it.id;
    info.text = it.text;
    info.separator = it.separator;
    info.popup = it.popup != nullptr;
    info.enabled = it.enabled;
    info.checked = it.checked;
    info.columnBreak = it.columnBreak;
    info.swatch = it.swatch;
    info.colour = it.colour;
    info.icon = it.icon;
    return info;
}

Menu* Menu::PopupAt(int pos) {
    if (pos < 0 || pos >= ItemCount()) return nullptr;
    return impl_->items[pos].popup.get();
}

Menu* Menu::FindPopup(const std::string& text) {
    const std::string want = mn_StripAmpersands(text);
    for (Impl::Item& it : impl_->items)
        if (it.popup && mn_StripAmpersands(it.text) == want) return it.popup.get();
    return nullptr;
}

bool Menu::HasItem(int id) const { return impl_->Find(id) != nullptr; }

bool Menu::EnableItem(int id, bool on) {
    Impl::Item* it = impl_->Find(id);
    if (!it) return false;
    it->enabled = on;
    if (it->action) it->action->setEnabled(on);
    return true;
}

bool Menu::CheckItem(int id, bool on) {
    Impl::Item* it = impl_->Find(id);
    if (!it) return false;
    it->checked = on;
    impl_->ApplyCheck(*it);
    return true;
}

bool Menu::SetItemText(int id, const std::string& text) {
    Impl::Item* it = impl_->Find(id);
    if (!it) return false;
    it->text = text;
    if (it->action) it->action->setText(mn_Text(text));
    return true;
}

bool Menu::IsItemEnabled(int id) const {
    const Impl::Item* it = impl_->Find(id);
    return it && it->enabled;
}

bool Menu::IsItemChecked(int id) const {
    const Impl::Item* it = impl_->Find(id);
    return it && it->checked;
}

std::string Menu::ItemText(int id) const {
    const Impl::Item* it = impl_->Find(id);
    return it ? it->text : std::string();
}

bool Menu::EnableAt(int pos, bool on) {
    if (pos < 0 || pos >= ItemCount()) return false;
    Impl::Item& it = impl_->items[pos];
    it.enabled = on;
    if (it.action) it.action->setEnabled(on);
    return true;
}

void Menu::SetAboutToShow(std::function<void(Menu&)> callback) { impl_->aboutToShow = std::move(callback); }
void Menu::SetUpdateTarget(CommandTarget* target) { impl_->updateTarget = target; }
void Menu::SetCommandHandler(std::function<void(int id)> handler) { impl_->handler = std::move(handler); }

void Menu::SetHighlightHandler(std::function<void(int id)> handler) { impl_->highlight = std::move(handler); }

void Menu::Highlight(int id) {
    if (id == 0) {
        impl_->Hovered(0);
        return;
    }
    // From the level that holds the item, so that its nearest handler answers.
    for (Impl::Item& it : impl_->items) {
        if (it.popup && it.popup->HasItem(id)) {
            it.popup->Highlight(id);
            return;
        }
        if (!it.popup && !it.separator && it.id == id) {
            impl_->Hovered(id);
            return;
        }
    }
}

void Menu::PrepareToShow() {
    if (impl_->aboutToShow) {
        auto callback = impl_->aboutToShow;
        callback(*this);
    }
    CommandTarget* target = impl_->Root()->impl()->updateTarget;
    if (!target) return;
    for (size_t i = 0; i < impl_->items.size(); ++i) {
        const int id = impl_->items[i].id;
        if (impl_->items[i].popup || impl_->items[i].separator || id == 0) continue;
        CommandState state(id, true);
        state.Enable(impl_->items[i].enabled);
        state.Check(impl_->items[i].checked);
        // An update handler may rebuild the menu: look the item up again.
        if (!target->RouteUpdateCommand(state) || i >= impl_->items.size() || impl_->items[i].id != id) continue;
        Impl::Item& it = impl_->items[i];
        it.enabled = state.Enabled();
        if (it.action) it.action->setEnabled(it.enabled);
        it.checked = state.Checked();
        impl_->ApplyCheck(it);
        if (state.TextSet()) {
            it.text = state.Text();
            if (it.action) it.action->setText(mn_Text(it.text));
        }
    }
}

bool Menu::Choose(int id) {
    Impl::Item* it = impl_->Find(id);
    if (!it || !it->enabled) return false;
    auto handler = impl_->Root()->impl()->handler;
    if (handler) handler(id);
    return true;
}

int Menu::TrackPopup(Point screenPoint) {
    ModalScope modal;
    if (HasModalAnswerer()) {
        PopupMenuRequest request(*this, screenPoint);
        const int id = CallModalAnswerer(request);
        return id != 0 && HasItem(id) && IsItemEnabled(id) ? id : 0;
    }
    impl_->gridChoice = 0;
    impl_->Realize();
    QAction* chosen = impl_->qmenu->exec(QPoint(screenPoint.x, screenPoint.y));
    if (!chosen) return std::exchange(impl_->gridChoice, 0);
    // The chosen action may sit in a nested pop-up.
    struct Finder {
        static int Run(Menu& m, QAction* a) {
            for (Impl::Item& it : m.impl()->items) {
                if (it.popup) {
                    if (int id = Run(*it.popup, a)) return id;
                } else if (it.action == a) {
                    return it.id;
                }
            }
            return 0;
        }
    };
    return Finder::Run(*this, chosen);
}

bool TranslateAccelerator(const AcceleratorTable& table, CommandTarget& target, int key, unsigned modifiers) {
    const int command = table.Find(key, modifiers);
    if (command == 0) return false;
    target.RouteCommand(command);
    return true;
}

QAction* MenuActionAt(const Menu& menu, int pos) {
    if (pos < 0 || pos >= menu.ItemCount()) return nullptr;
    menu.impl()->Realize();
    return menu.impl()->items[pos].action;
}

}  // namespace platform
