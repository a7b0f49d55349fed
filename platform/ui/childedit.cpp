/*
 * Wraps a Qt text widget, QLineEdit for one line or QPlainTextEdit for several, as an edit box
 * inside a host window and turns Qt events into listener calls. Create builds the widget, connects
 * its change signal and installs an event filter; focus loss and the ending keys go from that
 * filter through Impl::End to the listener. Reporting an end does not remove the box: it stays
 * until Destroy runs or the host deletes it. The widget pointer is the shared state, and Create
 * refuses to run while it is set.
 */
#include "platform/ui/childedit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>

#include <functional>

#include "platform/ui/draw_qt.h"
#include "platform/keys.h"
#include "platform/ui/window_qt.h"

namespace platform {

namespace {

// Hands the box's focus loss and its Enter and Esc keys to the owner.
class ce_Filter final : public QObject {
public:
    explicit ce_Filter(ChildEdit& edit) : edit_(edit) {}
    std::function<void()> onEnd;

    // Focus loss returns false so that the widget still does its own focus handling. An ending key
    // returns true, which keeps it from the box. Enter in a multi-line box falls through and
    // breaks the line there.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            if (onEnd) onEnd();
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (key->key() == Qt::Key_Escape || (enter && !edit_.MultiLine())) {
                if (onEnd) onEnd();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ChildEdit& edit_;
};

}  // namespace

struct ChildEdit::Impl {
    // The host widget owns the box and may delete it first; QPointer then turns null by itself, so
    // later calls see no box.
    QPointer<QWidget> widget;
    std::unique_ptr<QObject> filter;  // a ce_Filter
    Listener* listener = nullptr;
    bool multiLine = false;
    bool ending = false;

    void End(ChildEdit& edit) {
        // The end may take the focus elsewhere (a second focus-out) or
        // destroy the box: one report per editing.
        if (ending || !widget) return;
        ending = true;
        if (listener) listener->OnEditEnd(edit);
        ending = false;
    }
};

ChildEdit::ChildEdit() : impl_(std::make_unique<Impl>()) {}

ChildEdit::~ChildEdit() { Destroy(); }

bool ChildEdit::Create(Window& parent, const Rect& rect, bool multiLine, const FontDesc& font, Color text,
                       Color background, const std::string& value, Listener* listener) {
    QWidget* host = WidgetOf(parent);
    if (!host || impl_->widget) return false;
    impl_->listener = listener;
    impl_->multiLine = multiLine;
    QWidget* box = nullptr;
    const QString initial = QString::fromStdString(value);
    if (multiLine) {
        auto* edit = new QPlainTextEdit(host);
        edit->setPlainText(initial);
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        // Connected after setPlainText because textChanged also fires for changes made by code;
        // the initial text would otherwise be reported as an edit.
        QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [this] {
            if (impl_->listener) impl_->listener->OnEditChanged(*this);
        });
        box = edit;
    } else {
        auto* edit = new QLineEdit(host);
        edit->setMaxLength(32767);
        edit->setText(initial);
        edit->setFrame(true);
        QObject::connect(edit, &QLineEdit::textEdited, edit, [this] {
            if (impl_->listener) impl_->listener->OnEditChanged(*this);
        });
        box = edit;
    }
    box->setFont(ToQFont(font, 1.0));
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, ToQColor(text));
    palette.setColor(QPalette::Base, ToQColor(background));
    box->setPalette(palette);
    box->setGeometry(RectToQt(rect));
    auto filter = std::make_unique<ce_Filter>(*this);
    filter->onEnd = [this] { impl_->End(*this); };
    box->installEventFilter(filter.get());
    impl_->filter = std::move(filter);
    // Stored before show and setFocus, since End ignores events while the widget is null.
    impl_->widget = box;
    box->show();
    box->setFocus(Qt::OtherFocusReason);
    return true;
}

// The pointer is cleared first, so End does nothing from here on. The filter is detached before it
// is freed, and deleteLater lets the box finish an event it may still be handling when the
// listener calls this.
void ChildEdit::Destroy() {
    QWidget* box = impl_->widget;
    if (!box) return;
    impl_->widget = nullptr;
    // Hiding a focused box moves the focus on: that is no end of editing.
    box->removeEventFilter(impl_->filter.get());
    box->hide();
    box->deleteLater();
    impl_->filter.reset();
}

bool ChildEdit::Exists() const { return impl_->widget != nullptr; }
bool ChildEdit::MultiLine() const { return impl_->multiLine; }

// At most one cast matches; with no box both give null and the result is empty.
std::string ChildEdit::Text() const {
    if (auto* line = qobject_cast<QLineEdit*>(impl_->widget.data())) return line->text().toStdString();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(impl_->widget.data())) return plain->toPlainText().toStdString();
    return "";
}

Rect ChildEdit::GetRect() const { return impl_->widget ? RectFromQt(impl_->widget->geometry()) : Rect{}; }

void ChildEdit::Move(const Rect& rect) {
    if (impl_->widget) impl_->widget->setGeometry(RectToQt(rect));
}

void ChildEdit::UserType(const std::string& text) {
    if (auto* line = qobject_cast<QLineEdit*>(impl_->widget.data())) {
        line->insert(QString::fromStdString(text));
        if (impl_->listener) impl_->listener->OnEditChanged(*this);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(impl_->widget.data())) {
        // Needs no listener call of its own: insertPlainText raises textChanged, which Create
        // connected to OnEditChanged.
        plain->insertPlainText(QString::fromStdString(text));
    }
}

// Asks the filter directly first. A key it does not take is sent to the box, where the installed
// filter sees it once more and lets it pass again.
void ChildEdit::UserKey(int key) {
    if (!impl_->widget) return;
    Qt::KeyboardModifiers extra;
    QKeyEvent press(QEvent::KeyPress, QtKeyFromCode(key, &extra), extra);
    if (impl_->filter && static_cast<ce_Filter*>(impl_->filter.get())->eventFilter(impl_->widget, &press)) return;
    QCoreApplication::sendEvent(impl_->widget, &press);
}

void ChildEdit::UserLeave() { impl_->End(*this); }

}  // namespace platform
