// The texts of the controls on screen, for the desktop test stage. Reading a
// dialog's labels back from a screenshot confuses signs that look alike (5 and
// S, 0 and O, 1 and l), so the stage asks the program itself: with
// TW_CONTROL_DUMP naming a folder, a file "request" put there is answered with
// "controls.tsv", one line per control a person can see (x, y, width, height
// in screen pixels, the control's kind, its text, 1 when it is enabled and 0
// when greyed), and the request is removed. Editable text fields are listed
// with their plain text.
// Only controls that show on top are listed: one covered by another window, or
// clipped away inside its own, is not on screen and is not listed either.
#include "platform/ui/controldump.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QSocketNotifier>
#include <QWidget>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

// A control's text as it shows: mnemonic marks taken out ("&&" is one "&"),
// rich text as plain text, every line break a blank.
QString dump_Shown(QString text, bool mnemonics) {
    if (Qt::mightBeRichText(text)) {
        QTextDocument doc;
        doc.setHtml(text);
        text = doc.toPlainText();
    } else if (mnemonics) {
        QString out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
            out += text[i];
        }
        text = out;
    }
    text.replace(QRegularExpression(QStringLiteral("[\\t\\r\\n]+")), QStringLiteral(" "));
    return text.trimmed();
}

class ControlDumper : public QObject {
public:
    // The folder is watched by the kernel, not polled by a timer: a timer's
    // events would wake the program's idle work ten times a second, and the
    // stage would then watch a program that behaves otherwise than a user's.
    ControlDumper(QObject* owner, const QString& folder, int watch) : QObject(owner), folder_(folder), watch_(watch) {
        notifier_ = new QSocketNotifier(watch_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            char events[4096];
            while (::read(watch_, events, sizeof events) > 0) {
            }
            Poll();
        });
        Poll();
    }
    ~ControlDumper() override { ::close(watch_); }

private:
    void Poll() {
        const QString request = folder_ + QStringLiteral("/request");
        if (!QFile::exists(request)) return;
        lines_.clear();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible()) Walk(top);
        const QString target = folder_ + QStringLiteral("/controls.tsv");
        QFile out(target + QStringLiteral(".tmp"));
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            out.write(lines_.join(QLatin1Char('\n')).toUtf8());
            out.write("\n");
            out.close();
            QFile::remove(target);
            out.rename(target);
        }
        QFile::remove(request);
    }

    // True when the screen point shows `widget`'s own window (no other
    // window of the program lies over it there).
    static bool OnTop(const QWidget* widget, const QPoint& global) {
        const QWidget* at = QApplication::topLevelAt(global);
        return at == nullptr || at == widget->window();
    }

    void Add(const QWidget* widget, QRect local, const QString& kind, const QString& text, bool enabled = true) {
        if (text.isEmpty()) return;
        const QRect shown = local.intersected(widget->visibleRegion().boundingRect());
        if (shown.isEmpty()) return;
        const QPoint corner = widget->mapToGlobal(local.topLeft());
        if (!OnTop(widget, widget->mapToGlobal(shown.center()))) return;
        lines_ << QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7")
                      .arg(corner.x())
                      .arg(corner.y())
                      .arg(local.width())
                      .arg(local.height())
                      .arg(kind, text)
                      .arg(enabled && widget->isEnabled() ? 1 : 0);
    }

    void Items(const QAbstractItemView* view) {
        const QAbstractItemModel* model = view->model();
        if (!model) return;
        QWidget* port = view->viewport();
        const QRect area = port->rect();
        int listed = 0;
        // Rows and columns under the root, and under every index whose
        // children a tree shows; at most a screenful of items is listed.
        std::vector<QModelIndex> parents{view->rootIndex()};
        while (!parents.empty() && listed < 2000) {
            const QModelIndex parent = parents.back();
            parents.pop_back();
            const int rows = model->rowCount(parent), columns = model->columnCount(parent);
            for (int r = 0; r < rows && listed < 2000; ++r) {
                for (int c = 0; c < columns; ++c) {
                    const QModelIndex index = model->index(r, c, parent);
                    const QRect rect = view->visualRect(index);
                    if (c == 0 && model->hasChildren(index) && rect.isValid()) parents.push_back(index);
                    if (!rect.isValid() || !rect.intersects(area)) continue;
                    ++listed;
                    Add(port, rect, QStringLiteral("item"), dump_Shown(index.data(Qt::DisplayRole).toString(), false),
                        (model->flags(index) & Qt::ItemIsEnabled) != 0);
                }
            }
        }
    }

    void Walk(QWidget* widget) {
        if (!widget->isVisible()) return;
        const QRect all = widget->rect();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            Add(widget, all, QStringLiteral("label"), dump_Shown(label->text(), true));
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // A tool bar's picture button is named by its tip.
            if (button->text().isEmpty() && !button->toolTip().isEmpty())
                Add(widget, all, QStringLiteral("tool"), dump_Shown(button->toolTip(), false));
            else
                Add(widget, all, QStringLiteral("button"), dump_Shown(button->text(), true));
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            if (edit->echoMode() == QLineEdit::Normal)
                Add(widget, all, QStringLiteral("edit"), dump_Shown(edit->text(), false));
        } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
            // A field whose text is coloured (an expression cell); read-only
            // texts stay out, as a label's long text would crowd the list.
            if (!rich->isReadOnly()) Add(widget, all, QStringLiteral("edit"), dump_Shown(rich->toPlainText(), false));
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            if (!combo->isEditable()) Add(widget, all, QStringLiteral("combo"), dump_Shown(combo->currentText(), false));
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            Add(widget, QRect(0, 0, all.width(), std::min(all.height(), group->fontMetrics().height() + 4)),
                QStringLiteral("group"), dump_Shown(group->title(), true));
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                Add(widget, tabs->tabRect(i), QStringLiteral("tab"), dump_Shown(tabs->tabText(i), true), tabs->isTabEnabled(i));
        } else if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
            for (QAction* action : bar->actions())
                if (action->isVisible())
                    Add(widget, bar->actionGeometry(action), QStringLiteral("menu"), dump_Shown(action->text(), true),
                        action->isEnabled());
        } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
            for (QAction* action : menu->actions())
                if (action->isVisible() && !action->isSeparator())
                    Add(widget, menu->actionGeometry(action), QStringLiteral("menuitem"), dump_Shown(action->text(), true),
                        action->isEnabled());
        } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
            if (const QAbstractItemModel* model = header->model()) {
                const bool across = header->orientation() == Qt::Horizontal;
                for (int i = 0; i < header->count(); ++i) {
                    if (header->isSectionHidden(i)) continue;
                    const int at = header->sectionViewportPosition(i), size = header->sectionSize(i);
                    const QRect rect = across ? QRect(at, 0, size, header->height()) : QRect(0, at, header->width(), size);
                    Add(header->viewport(), rect, QStringLiteral("header"),
                        dump_Shown(model->headerData(i, header->orientation(), Qt::DisplayRole).toString(), false));
                }
            }
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            Items(view);
        }
        for (QObject* child : widget->children())
            if (child->isWidgetType()) {
                auto* w = static_cast<QWidget*>(child);
                if (!w->isWindow()) Walk(w);
            }
    }

    QString folder_;
    int watch_;
    QSocketNotifier* notifier_ = nullptr;
    QStringList lines_;
};

}  // namespace

void StartControlDump(QObject* owner) {
    const char* folder = std::getenv("TW_CONTROL_DUMP");
    if (!folder || !*folder || !QDir(QString::fromLocal8Bit(folder)).exists()) return;
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0) return;
    if (inotify_add_watch(watch, folder, IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        ::close(watch);
        return;
    }
    new ControlDumper(owner, QString::fromLocal8Bit(folder), watch);
}

}  // namespace platform
