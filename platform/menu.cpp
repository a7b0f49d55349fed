// Menus over QMenu/QAction, kept in step with an item list of our own so
// that states and texts read back exactly as the program set them.
#include "platform/menu.h"

#include <QCoreApplication>
#include <QCursor>

#include "platform/app.h"
#include "platform/command.h"
#include "platform/dialog.h"
#include "platform/draw_qt.h"
#include "platform/menu_qt.h"

namespace platform {

namespace {

QString mn_Text(const std::string& text) { return ToQString(text); }

// Gives the plain label: a single "&" is dropped, "&&" becomes one "&", and the key hint from the
// tab on is cut. "&Open...\tCtrl+O" becomes "Open...", and "Cut && &Paste" becomes "Cut & Paste".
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

}  // namespace

// The state behind one menu level. Lambdas on the Qt objects hold a raw pointer to it, which works
// because it sits on the heap at a fixed address for as long as its Menu lives. Each entry of
// `items` has one QAction in `qmenu` at the same position, so every insert or removal must change
// both.
struct Menu::Impl {
    Menu* self = nullptr;
    // Null for a top menu; InsertPopup sets it on a nested one. Root and Hovered climb along it.
    Menu* parent = nullptr;
    QMenu* qmenu = nullptr;  // owned
    struct Item {
        int id = 0;
        bool separator = false;
        std::unique_ptr<Menu> popup;
        // For commands and separators this is an action made for the item and released by
        // RemoveAt. For a pop-up it is the nested QMenu's own menuAction, which goes away with
        // that QMenu and must not be deleted separately.
        QAction* action = nullptr;
        bool enabled = true;
        bool checked = false;
        std::string text;
    };
    // Find hands out pointers into this vector, so they are good only until the next insert or
    // removal at that level.
    std::vector<Item> items;
    std::function<void(Menu&)> aboutToShow;
    CommandTarget* updateTarget = nullptr;
    std::function<void(int)> handler;
    std::function<void(int)> highlight;

    // Climbs from this level to the top and stops at the first menu with a highlight handler, so a
    // pop-up's own handler hides those above it.
    void Hovered(int id) {
        for (Menu* m = self; m; m = m->impl()->parent)
            if (m->impl()->highlight) {
                // Called through a copy, so a handler that replaces itself does not destroy the
                // function that is running.
                auto call = m->impl()->highlight;
                call(id);
                return;
            }
    }

    Menu* Root() {
        Menu* m = self;
        while (m->impl()->parent) m = m->impl()->parent;
        return m;
    }

    // The item with the id, at this level or below.
    Item* Find(int id) {
        // Depth first, in menu order: with duplicate ids the first one wins. Pop-ups are searched
        // but never returned themselves, since their id stays 0.
        for (Item& it : items) {
            if (it.popup) {
                if (Item* found = it.popup->impl()->Find(id)) return found;
            } else if (!it.separator && it.id == id) {
                return &it;
            }
        }
        return nullptr;
    }

    // The action now at `pos`, before which a new one goes; null past the end, which makes
    // QMenu::insertAction append. Ask before `items` is changed, or the answer is the new item's
    // own action.
    QAction* Before(int pos) const {
        if (pos < 0 || pos >= static_cast<int>(items.size())) return nullptr;
        return items[pos].action;
    }

    // Any position outside the list means the end, negative ones too: with 3 items, -1 and 7 both
    // give 3.
    int Clamp(int pos) const {
        const int n = static_cast<int>(items.size());
        return (pos < 0 || pos > n) ? n : pos;
    }

    // An action is checkable only while it is checked. Checkable must be set first, because Qt
    // shows a check only on a checkable action.
    void ApplyCheck(Item& it) {
        it.action->setCheckable(it.checked);
        it.action->setChecked(it.checked);
    }

    void Triggered(QAction* action) {
        for (Item& it : items) {
            if (it.action != action) continue;
            // Qt flips a checkable action by itself; the program owns the state.
            ApplyCheck(it);
            // The id, the root and the handler are fetched before the call, because the handler
            // may rebuild this menu and leave `it` dangling. Nothing of the item is touched
            // afterwards.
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

Menu::Menu() : impl_(std::make_unique<Impl>()) {
    impl_->self = this;
    impl_->qmenu = new QMenu();
    Impl* d = impl_.get();
    QObject::connect(impl_->qmenu, &QMenu::aboutToShow, impl_->qmenu, [d] { d->self->PrepareToShow(); });
    // A pop-up of the menu bar closing ends whatever its highlight showed.
    QObject::connect(impl_->qmenu, &QMenu::aboutToHide, impl_->qmenu, [d] {
        // True only for a pop-up directly under the top menu. Closing File in a menu bar reports
        // 0; closing a pop-up nested inside File does not.
        if (d->parent && !d->parent->impl()->parent) d->Hovered(0);
    });
}

Menu::~Menu() {
    // The items go first, while `qmenu` still exists, because RemoveAt takes their actions out of
    // it.
    Clear();
    QMenu* m = impl_->qmenu;
    impl_->qmenu = nullptr;
    if (!m) return;
    // The QMenu may outlive this object until the event loop runs deleteLater, so its signals are
    // cut here; their lambdas would otherwise reach a destroyed Impl.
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
    it.action = new QAction(mn_Text(text), impl_->qmenu);
    Impl* d = impl_.get();
    QAction* action = it.action;
    QObject::connect(action, &QAction::triggered, action, [d, action] { d->Triggered(action); });
    QObject::connect(action, &QAction::hovered, action, [d, id] { d->Hovered(id); });
    // The QMenu is updated before the vector, since Before must still see the old positions.
    impl_->qmenu->insertAction(impl_->Before(pos), action);
    impl_->items.insert(impl_->items.begin() + pos, std::move(it));
}

// The returned reference stays valid when items move about, because the nested Menu is held by
// pointer; it ends when the item is removed or this menu is cleared or destroyed.
Menu& Menu::InsertPopup(int pos, const std::string& text) {
    pos = impl_->Clamp(pos);
    Impl::Item it;
    it.text = text;
    it.popup = std::make_unique<Menu>();
    Menu* sub = it.popup.get();
    sub->impl()->parent = this;
    sub->impl()->qmenu->setTitle(mn_Text(text));
    it.action = sub->impl()->qmenu->menuAction();
    Impl* d = impl_.get();
    // `d` is this level, not the new pop-up, so the search for a highlight handler starts at the
    // menu that shows the entry.
    QObject::connect(it.action, &QAction::hovered, it.action, [d] { d->Hovered(0); });
    impl_->qmenu->insertAction(impl_->Before(pos), it.action);
    impl_->items.insert(impl_->items.begin() + pos, std::move(it));
    return *sub;
}

void Menu::InsertSeparator(int pos) {
    pos = impl_->Clamp(pos);
    Impl::Item it;
    it.separator = true;
    it.action = new QAction(impl_->qmenu);
    it.action->setSeparator(true);
    impl_->qmenu->insertAction(impl_->Before(pos), it.action);
    impl_->items.insert(impl_->items.begin() + pos, std::move(it));
}

bool Menu::RemoveAt(int pos) {
    if (pos < 0 || pos >= ItemCount()) return false;
    // Moved out before the erase so that a nested Menu lives until the function returns, after its
    // action has been taken out of this QMenu.
    Impl::Item it = std::move(impl_->items[pos]);
    impl_->items.erase(impl_->items.begin() + pos);
    impl_->qmenu->removeAction(it.action);
    if (!it.popup) Impl::DropAction(it.action);
    return true;  // a pop-up goes with `it`
}

// Walks the levels itself instead of using Find, because RemoveAt needs the position at the level
// that holds the item.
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
    info.enabled = it.action->isEnabled();
    info.checked = it.checked;
    return info;
}

Menu* Menu::PopupAt(int pos) {
    if (pos < 0 || pos >= ItemCount()) return nullptr;
    return impl_->items[pos].popup.get();
}

// Both texts are stripped before comparing, so "File" and "&File" find the same pop-up. The first
// match wins.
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
    it->action->setEnabled(on);
    return true;
}

bool Menu::CheckItem(int id, bool on) {
    Impl::Item* it = impl_->Find(id);
    if (!it) return false;
    it->checked = on;
    impl_->ApplyCheck(*it);
    return true;
}

// The text is stored unstripped, with "&" and key hint, so ItemText returns exactly what was set.
bool Menu::SetItemText(int id, const std::string& text) {
    Impl::Item* it = impl_->Find(id);
    if (!it) return false;
    it->text = text;
    it->action->setText(mn_Text(text));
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

// The way to enable or disable a pop-up, which EnableItem cannot reach by id.
bool Menu::EnableAt(int pos, bool on) {
    if (pos < 0 || pos >= ItemCount()) return false;
    Impl::Item& it = impl_->items[pos];
    it.enabled = on;
    it.action->setEnabled(on);
    return true;
}

void Menu::SetAboutToShow(std::function<void(Menu&)> callback) { impl_->aboutToShow = std::move(callback); }
// The pointer is not owned, so the target must outlive the menu or be reset to null. Only the top
// menu's target and command handler are consulted; those set on a pop-up have no effect while it
// has a parent.
void Menu::SetUpdateTarget(CommandTarget* target) { impl_->updateTarget = target; }
void Menu::SetCommandHandler(std::function<void(int id)> handler) { impl_->handler = std::move(handler); }

void Menu::SetHighlightHandler(std::function<void(int id)> handler) { impl_->highlight = std::move(handler); }

// Goes down to the level that owns the item and reports from there. An id found nowhere reports
// nothing.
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

// Handles this level only; a nested pop-up runs its own pass when its QMenu is about to show. The
// callback comes first, so the items it builds are the ones whose states are asked.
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
        // The state starts from the item's present values, so whatever the update handler leaves
        // alone stays as it was.
        state.Enable(impl_->items[i].enabled);
        state.Check(impl_->items[i].checked);
        // An update handler may rebuild the menu: look the item up again.
        if (!target->RouteUpdateCommand(state) || i >= impl_->items.size() || impl_->items[i].id != id) continue;
        Impl::Item& it = impl_->items[i];
        it.enabled = state.Enabled();
        it.action->setEnabled(it.enabled);
        it.checked = state.Checked();
        impl_->ApplyCheck(it);
        if (state.TextSet()) {
            it.text = state.Text();
            it.action->setText(mn_Text(it.text));
        }
    }
}

// Goes by the stored enabled flag without refreshing it through PrepareToShow. True means that the
// item was there and enabled, even when no handler is set.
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
        // An answer that names a missing or disabled item counts as no choice.
        return id != 0 && HasItem(id) && IsItemEnabled(id) ? id : 0;
    }
    QAction* chosen = impl_->qmenu->exec(QPoint(screenPoint.x, screenPoint.y));
    if (!chosen) return 0;
    // The chosen action may sit in a nested pop-up.
    struct Finder {
        // Searches this level and those below by comparing pointers only; the action is never
        // dereferenced, so an item removed in the meantime simply gives 0.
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

// Modifiers must match exactly: an entry for ModCtrl (2) does not answer Ctrl+Shift (3). Command 0
// stands for "not found", so an entry carrying it is never routed.
bool TranslateAccelerator(const AcceleratorTable& table, CommandTarget& target, int key, unsigned modifiers) {
    const int command = table.Find(key, modifiers);
    if (command == 0) return false;
    target.RouteCommand(command);
    return true;
}

// The menu keeps ownership of the action, so the pointer is good only while the item exists.
QAction* MenuActionAt(const Menu& menu, int pos) {
    if (pos < 0 || pos >= menu.ItemCount()) return nullptr;
    return menu.impl()->items[pos].action;
}

}  // namespace platform
