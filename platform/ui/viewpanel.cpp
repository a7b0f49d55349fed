/*
 * Places a panel of controls inside a host window and handles its keyboard. Create must come
 * first; AddPanelControl then adds the controls one by one and hangs the key filter on each. A key
 * press passes through that filter to HandleKey, which moves the focus on Tab, reports Enter to
 * OnEnter and offers other keys to OnPanelKey; what is not taken goes on to the control. UserKey
 * sends a key press from code along the same path.
 */
#include "platform/ui/viewpanel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QRegion>
#include <QWidget>

#include <algorithm>

#include "platform/ui/controls_qt.h"
#include "platform/ui/draw_qt.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "platform/ui/window_qt.h"

namespace platform {

// Sees the keys of the panel's controls before the controls (and the shared
// filter of every panel) do: Tab, Enter and what the panel takes.
struct ViewPanel::KeyFilter final : public QObject {
    explicit KeyFilter(ViewPanel& owner) : panel(owner) {}
    ViewPanel& panel;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        auto* ke = static_cast<QKeyEvent*>(event);
        const CtlRecord* r = panel.panelImpl()->FindByWidget(watched);
        if (!r) return false;
        unsigned modifiers = ModifiersFromQt(ke->modifiers());
        int key = KeyCodeFromQt(ke->key(), ke->modifiers());
        // Qt reports Shift+Tab as a key of its own; it is turned back into Tab with Shift, the
        // form HandleKey expects.
        if (ke->key() == Qt::Key_Backtab) {
            key = key::Tab;
            modifiers |= ModShift;
        }
        if (key == 0) return false;
        if (panel.HandleKey(r->desc.id, key, modifiers)) {
            event->accept();
            return true;
        }
        return false;
    }
};

ViewPanel::ViewPanel() : keys_(std::make_unique<KeyFilter>(*this)) {}

// The widgets go while the key filter and the base panel still exist.
ViewPanel::~ViewPanel() { DestroyPanel(); }

bool ViewPanel::Create(Window& host, const Rect& rect) {
    QWidget* parent = WidgetOf(host);
    if (!parent || IsBuilt()) return false;
    QWidget* panel = panelImpl()->Build(parent);
    if (!panel) return false;
    panel->setGeometry(RectToQt(rect));
    // Without this the colour from SetPanelBackground would not be painted.
    panel->setAutoFillBackground(true);
    panel->raise();
    panel->show();
    return true;
}

void ViewPanel::DestroyPanel() {
    if (IsBuilt()) panelImpl()->Destroy();
}

void ViewPanel::MovePanel(const Rect& rect) {
    if (QWidget* panel = panelImpl()->panel.data()) panel->setGeometry(RectToQt(rect));
}

Rect ViewPanel::PanelRect() const {
    const QWidget* panel = panelImpl()->panel.data();
    return panel ? RectFromQt(panel->geometry()) : Rect{};
}

// Cuts the area, in panel coordinates, out of the panel, so the host shows through and gets the
// mouse there. The mask is made from the current size; call this again after MovePanel changes it.
void ViewPanel::SetDrawingArea(const Rect& area) {
    QWidget* panel = panelImpl()->panel.data();
    if (!panel) return;
    if (area.IsEmpty())
        panel->clearMask();
    else
        panel->setMask(QRegion(panel->rect()).subtracted(QRegion(RectToQt(area))));
}

void ViewPanel::SetPanelBackground(Color color) {
    QWidget* panel = panelImpl()->panel.data();
    if (!panel) return;
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, ToQColor(color));
    panel->setPalette(palette);
}

bool ViewPanel::AddPanelControl(const ControlDesc& desc, const Rect& pixels) {
    // Ids 0 and -1 may repeat; any other id must be new.
    if (!IsBuilt() || (desc.id != 0 && desc.id != -1 && HasControl(desc.id))) return false;
    if (!AddControlPixels(desc, pixels)) return false;
    const CtlRecord* r = panelImpl()->records.empty() ? nullptr : panelImpl()->records.back().get();
    if (!r || !r->widget) return true;
    // Qt asks the filter installed last first, so this comes after the control is set up.
    r->widget->installEventFilter(keys_.get());
    // In a control made of several widgets an inner one may have the focus and receive the keys.
    for (QWidget* inner : r->widget->findChildren<QWidget*>()) inner->installEventFilter(keys_.get());
    return true;
}

void ViewPanel::FocusNextControl(bool back) {
    ControlPanel::Impl* p = panelImpl();
    std::vector<const CtlRecord*> order;
    for (const auto& r : p->records)
        if (r->widget && r->widget->isEnabled() && r->widget->isVisible() &&
            (r->widget->focusPolicy() & Qt::TabFocus) && !(r->desc.styles & style::NoTabStop))
            order.push_back(r.get());
    if (order.empty()) return;
    const int now = FocusedId();
    int at = -1;
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i]->desc.id == now) at = static_cast<int>(i);
    const int n = static_cast<int>(order.size());
    // With 4 controls and the first focused, going back gives (0 + 3) % 4 = 3, the last. With none
    // of them focused, it starts at either end.
    const int next = at < 0 ? (back ? n - 1 : 0) : (at + (back ? n - 1 : 1)) % n;
    QWidget* w = order[static_cast<size_t>(next)]->widget;
    w->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
}

bool ViewPanel::HandleKey(int id, int key, unsigned modifiers) {
    // Combinations with Ctrl or Alt are left to the control.
    if (modifiers & (ModCtrl | ModAlt)) return false;
    if (key == key::Tab) {
        FocusNextControl((modifiers & ModShift) != 0);
        return true;
    }
    if (key == key::Enter) {
        CtlDispatchScope scope;
        OnEnter(id);
        return true;
    }
    CtlDispatchScope scope;
    return OnPanelKey(id, key, modifiers);
}

void ViewPanel::UserKey(int id, int key, unsigned modifiers) {
    const CtlRecord* r = panelImpl()->Find(id);
    if (!r || !r->widget) return;
    Qt::KeyboardModifiers extra;
    // Receives the modifiers that the key code itself carries.
    const int qtKey = QtKeyFromCode(key, &extra);
    QKeyEvent press(QEvent::KeyPress, qtKey, extra | ModifiersToQt(modifiers));
    QCoreApplication::sendEvent(r->widget, &press);
}

}  // namespace platform
