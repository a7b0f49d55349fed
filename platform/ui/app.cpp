// The application object over QApplication: start-up on the right platform,
// the event loop and idle work, posted work, key polling, modal depth, wait
// cursor, single instance and desktop metrics.
#include "platform/app.h"
#include "platform/firstpaint.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFont>
#include <QFontInfo>
#include <QIcon>
#include <QIconEngine>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <iterator>
#include <list>
#include <memory>

#include "core/desktop.h"
#include "core/fpstatus.h"
#include "platform/ui/controldump.h"
#include "platform/ui/draw_qt.h"
#include "platform/ui/helpwindow_qt.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "platform/ui/window_qt.h"

namespace platform {

namespace {

Application* app_instance = nullptr;
QtMessageHandler app_previousHandler = nullptr;

// The off-screen plugin reports every feature it lacks; none of that matters here.
void app_MessageFilter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && std::strncmp(context.category, "qt.qpa", 6) == 0) return;
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    if (app_previousHandler) {
        app_previousHandler(type, context, message);
        return;
    }
    const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
}

void app_ScreenSize(int* width, int* height) {
    int w = 0;
    int h = 0;
    if (QGuiApplication::instance()) {
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            w = s->geometry().width();
            h = s->geometry().height();
        }
    }
    if (width) *width = w;
    if (height) *height = h;
}

// The primary screen, for the core; installed while the application exists.
class AppScreen final : public ScreenPort {
public:
    void GetScreenSize(int* width, int* height) override { app_ScreenSize(width, height); }
};
AppScreen app_screen;

// Whether the toolkit's accessibility bridge, which asks the desktop's session
// bus whether a screen reader listens, can only find no bus: none is named in
// the environment, none is at its usual place, and the helper that would start
// one for the display is not installed. Asking then costs a start-up a thread
// that forks the whole process to look for that helper, and the window waits
// for the answer.
bool app_NoSessionBusToFind() {
    const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (named && *named) return false;
    struct stat info {};
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0) return false;
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        if (::access(((folder.empty() ? std::string(".") : folder) + "/dbus-launch").c_str(), X_OK) == 0) return false;
        start = end + 1;
    }
    return true;
}

// Without a session bus to find, the accessibility bridge is made at once
// with the bus address set to one that fails at once (no screen reader can
// listen without a bus); the address is taken back, so that programs started
// from here look for a bus as they would.
void app_MakeAccessibilityBridgeWithoutBus() {
    if (!app_NoSessionBusToFind()) return;
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    QAccessible::isActive();
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// A display watches unless the toolkit runs off screen, where nobody can see a
// window or press a key.
class AppAttendance final : public AttendancePort {
public:
    bool Watched() override {
        const Application* app = Application::Instance();
        return app && !app->IsOffscreen();
    }
    bool EscapePressed() override { return Watched() && Application::Instance()->PollEscape(); }
};
AppAttendance app_attendance;

}  // namespace

namespace {

// A key event the demo player posted: the key hook reports it as played.
class app_PlayedKeyEvent final : public QKeyEvent {
public:
    using QKeyEvent::QKeyEvent;
};

// Pointer events the demo player posted: they pass while user pointer input
// is held back.
class app_PlayedMouseEvent final : public QMouseEvent {
public:
    using QMouseEvent::QMouseEvent;
};
class app_PlayedWheelEvent final : public QWheelEvent {
public:
    using QWheelEvent::QWheelEvent;
};

bool app_IsPointerEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool app_IsPlayedPointerEvent(QEvent* e) {
    return dynamic_cast<app_PlayedMouseEvent*>(e) != nullptr || dynamic_cast<app_PlayedWheelEvent*>(e) != nullptr;
}

}  // namespace

struct Application::Impl {
    int argc = 1;
    std::vector<char*> argv;
    std::string defaultName = "tarnwick";
    std::unique_ptr<QApplication> qapp;
    std::weak_ptr<Window*> mainWindow;

    IdleHandler idle;
    int idleCount = 0;
    bool idleDone = false;
    bool sawEvent = false;
    bool inIdle = false;

    KeyHook keyHook;
    bool pointerBlocked = false;
    bool capturingKeys = false;
    std::deque<int> keys;

    int modalDepth = 0;
    int waitCount = 0;
    int paintDepth = 0;

    std::unique_ptr<SingleInstance> instance;
    std::function<bool(const std::string&)> opener;

    // The main window's first picture and the work that waits for it.
    bool firstPaintDone = false;
    bool firstPaintLimitSet = false;
    std::vector<std::function<void()>> afterFirstPaint;

    // An exposure of a window has just been handled (and painted, which the
    // toolkit does while handling it): the first one of the main window lets
    // the waiting work run once the loop has the picture out.
    void SeenExpose(QObject* receiver) {
        auto* window = qobject_cast<QWindow*>(receiver);
        if (!window || !window->isExposed()) return;
        auto token = mainWindow.lock();
        QWidget* main = token && *token ? WidgetOf(**token) : nullptr;
        if (!main || main->windowHandle() != window) return;
        FirstPaintShown(true);
    }

    // `shown` false: the wait for the picture has been given up.
    void FirstPaintShown(bool shown) {
        if (firstPaintDone) return;
        firstPaintDone = true;
        QTimer::singleShot(0, qapp.get(), [this, shown] {
            if (shown) ReportStartup();
            RunAfterFirstPaint();
        });
    }

    void RunAfterFirstPaint() {
        while (!afterFirstPaint.empty()) {
            std::vector<std::function<void()>> work;
            work.swap(afterFirstPaint);
            for (auto& step : work) step();
        }
    }

    // With TW_STARTUP_REPORT set, the processor time start-up took until the
    // main window first showed (bench/startup_cpu.sh reads it), and the wall
    // clock then, which the starter compares with the moment it started us.
    static void ReportStartup() {
        const char* wanted = std::getenv("TW_STARTUP_REPORT");
        if (!wanted || !*wanted) return;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const double user = static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6;
        const double system = static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
        std::fprintf(stderr, "Start-up: main window shown after %.3f s of processor time (user %.3f, system %.3f), "
                     "clock %lld.%09ld\n", user + system, user, system, static_cast<long long>(now.tv_sec),
                     now.tv_nsec);
        std::fflush(stderr);
    }

    // Every key press passes here once before any widget (or its parents)
    // sees it; true when it is consumed.
    bool PreTranslateKey(QObject* receiver, QKeyEvent* e) {
        if (capturingKeys) {
            const int code = KeyCodeFromQt(e->key(), e->modifiers());
            if (code != 0) keys.push_back(code);
            return true;
        }
        int code = KeyCodeFromQt(e->key(), e->modifiers());
        // Ctrl+Pause comes from the X server as the keysym Break, which the
        // toolkit gives no key of its own.
        constexpr quint32 kXkbBreak = 0xff6b;
        if (code == 0 && e->nativeVirtualKey() == kXkbBreak) code = key::Break;
        if (code == 0 || code == key::Shift || code == key::Control || code == key::Alt) return false;
        KeyEvent ev;
        ev.target = receiver->isWidgetType() ? WindowOfWidget(static_cast<QWidget*>(receiver)) : nullptr;
        ev.key = code;
        ev.modifiers = ModifiersFromQt(e->modifiers());
        ev.repeat = e->isAutoRepeat();
        ev.played = dynamic_cast<app_PlayedKeyEvent*>(e) != nullptr;
        if (keyHook) return keyHook(ev);
        return app_instance->TranslateWindowAccelerators(ev);
    }

    // Called when the loop has nothing left and is about to sleep. An event
    // handled since the last call starts a new idle burst at count 0; while
    // the handler wants more, the loop is woken again without an event.
    void AboutToBlock() {
        if (!idle || inIdle || modalDepth > 0) return;
        if (sawEvent) {
            sawEvent = false;
            idleCount = 0;
            idleDone = false;
        }
        if (idleDone) return;
        inIdle = true;
        IdleHandler handler = idle;
        const bool more = handler(idleCount);
        inIdle = false;
        if (more) {
            ++idleCount;
            if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) d->wakeUp();
        } else {
            idleDone = true;
        }
    }
};

namespace {

// The program's icon, the same drawing as the installed tarnwick.svg (a sine
// trace over a resistor's zig-zag), painted here so that every window and the
// task bar show it without an image plugin; otherwise the toolkit's own logo
// stands in the window corners.
QIcon app_ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 64.0, size / 64.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1d, 0x35, 0x57));
        painter.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
        painter.setBrush(Qt::NoBrush);
        QPainterPath sine(QPointF(8, 24));
        sine.cubicTo(14, 6, 20, 6, 26, 24);
        sine.cubicTo(32, 42, 38, 42, 44, 24);
        sine.cubicTo(50, 6, 52, 10, 56, 18);
        painter.setPen(QPen(QColor(0xff, 0xd1, 0x66), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(sine);
        const QPointF zigzag[] = {{6, 46}, {16, 46}, {19, 40}, {25, 52}, {31, 40},
                                  {37, 52}, {43, 40}, {46, 46}, {58, 46}};
        painter.setPen(QPen(QColor(0xa8, 0xda, 0xdc), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(zigzag, static_cast<int>(std::size(zigzag)));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

class app_QApplication : public QApplication {
public:
    app_QApplication(int& argc, char** argv, Application::Impl* owner) : QApplication(argc, argv), owner_(owner) {
        installEventFilter(this);
    }

    // An Alt key is a menu key, never typing: Alt+1 that no accelerator took
    // (an analysis key while its menu is not up) must not put a 1 into the
    // field that has the focus. Seen after the toolkit's shortcuts, so a
    // dialog's Alt+letter still presses its button.
    bool eventFilter(QObject* receiver, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || !receiver->isWidgetType()) return false;
        auto* key = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers mods = key->modifiers();
        if (!(mods & Qt::AltModifier) || (mods & Qt::ControlModifier) || key->text().isEmpty() ||
            !key->text().at(0).isPrint())
            return false;
        return receiver->inherits("QLineEdit") || receiver->inherits("QTextEdit") ||
               receiver->inherits("QPlainTextEdit") || receiver->inherits("QAbstractSpinBox");
    }

    bool notify(QObject* receiver, QEvent* e) override {
        if (owner_) owner_->sawEvent = true;
        // The user's pointer is held back at its first stop (the toplevel
        // window the window system delivers to, or the widget an event was
        // posted to); played events pass.
        if (owner_ && owner_->pointerBlocked && app_IsPointerEvent(e->type()) && !app_IsPlayedPointerEvent(e))
            return true;
        if (e->type() == QEvent::Expose && owner_ && !owner_->firstPaintDone) {
            const bool handled = QApplication::notify(receiver, e);
            owner_->SeenExpose(receiver);
            return handled;
        }
        if (e->type() == QEvent::KeyPress && owner_ && receiver->isWidgetType()) {
            if (owner_->PreTranslateKey(receiver, static_cast<QKeyEvent*>(e))) return true;
        }
        return QApplication::notify(receiver, e);
    }

private:
    Application::Impl* owner_;
};

// The menu bar's overflow button and a document window's title bar buttons take
// their icons from the style when they are made, and reading such an icon's
// picture makes the toolkit load every image format plug-in it has; the picture
// is read when the button is first drawn, which most runs (a batch run, a
// window wide enough for its menus, a maximised document) never do.
class app_DeferredIconEngine final : public QIconEngine {
public:
    explicit app_DeferredIconEngine(QStyle::StandardPixmap which) : which_(which) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // A document window keeps its menu icon's picture from the moment it is
        // made, for when it is maximised; off-screen no window is ever drawn on
        // a screen, so the picture is never seen and is not read.
        if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
            QPixmap blank(size);
            blank.fill(Qt::transparent);
            return blank;
        }
        return Icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new app_DeferredIconEngine(which_); }

private:
    const QIcon& Icon() {
        if (!made_) {
            made_ = true;
            QStyle* style = QApplication::style();
            if (auto* proxy = qobject_cast<QProxyStyle*>(style)) style = proxy->baseStyle();
            if (style) icon_ = style->standardIcon(which_);
        }
        return icon_;
    }

    QStyle::StandardPixmap which_;
    bool made_ = false;
    QIcon icon_;
};

class app_Style final : public QProxyStyle {
public:
    // A style of the kind the toolkit chose (its default, or the one the
    // environment asks for).
    explicit app_Style(const QString& key) : QProxyStyle(key) {}
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
        if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton ||
            (which >= SP_TitleBarMenuButton && which <= SP_DockWidgetCloseButton))
            return QIcon(new app_DeferredIconEngine(which));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

}  // namespace

Application::Application() : Application(0, nullptr) {}

Application::Application(int argc, char** argv) : impl_(std::make_unique<Impl>()) {
    if (app_instance) std::abort();  // one per process: a second would share the toolkit state
    app_instance = this;
    if (argc > 0 && argv) {
        impl_->argc = argc;
        impl_->argv.assign(argv, argv + argc);
    } else {
        impl_->argc = 1;
        impl_->argv.push_back(impl_->defaultName.data());
    }
    impl_->argv.push_back(nullptr);
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    if ((!display || !*display) && (!wayland || !*wayland) && (!platformName || !*platformName))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app_previousHandler = qInstallMessageHandler(app_MessageFilter);
    // The menus stay in the main window on every desktop: the demo player
    // walks them there, and a desktop's global menu would take them away.
    // Asked for one, the toolkit would also stop at the main window's making
    // to ask the session bus whether the desktop has such a menu.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    impl_->qapp = std::make_unique<app_QApplication>(impl_->argc, impl_->argv.data(), impl_.get());
    // The toolkit takes the user's locale for the whole C library, which
    // would have printf write numbers with a decimal comma into logs and
    // output files that readers (this program's among them) take with a
    // point. Dates and character handling keep the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    impl_->qapp->setQuitOnLastWindowClosed(false);
    if (!IsOffscreen()) app_MakeAccessibilityBridgeWithoutBus();
    QApplication::setStyle(new app_Style(QApplication::style()->name()));
    QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick"));
    QApplication::setWindowIcon(app_ProgramIcon());

    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) {
        Impl* p = impl_.get();
        QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, impl_->qapp.get(), [p] { p->AboutToBlock(); });
    }
    InstallScreen(&app_screen);
    InstallAttendance(&app_attendance);
    StartControlDump(impl_->qapp.get());
}

Application::~Application() {
    impl_->instance.reset();
    while (impl_->waitCount > 0) EndWaitCursor();
    // Run what is still queued (deferred deletions of windows and widgets).
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DestroyHelpWindow();
    impl_->qapp.reset();
    if (&Screen() == &app_screen) InstallScreen(nullptr);
    if (&Attendance() == &app_attendance) InstallAttendance(nullptr);
    qInstallMessageHandler(app_previousHandler);
    app_previousHandler = nullptr;
    app_instance = nullptr;
}

Application* Application::Instance() { return app_instance; }

bool Application::IsOffscreen() const { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

int Application::Run() { return QApplication::exec(); }

void Application::Quit(int exitCode) { QCoreApplication::exit(exitCode); }

bool Application::RunUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done()) return true;
    KeptFloatingPointFaults kept;
    QEventLoop loop;
    bool reached = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            reached = true;
            loop.quit();
        }
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.quit(); });
    poll.start();
    limit.start(std::max(timeoutMs, 0));
    loop.exec();
    return reached || done();
}

void Application::SetMainWindow(Window* window) {
    if (window == MainWindow()) return;
    impl_->mainWindow = window ? WindowToken(*window) : std::weak_ptr<Window*>();
    // The wait is for this window's first picture; one on the screen already
    // has had it.
    QWidget* widget = window ? WidgetOf(*window) : nullptr;
    impl_->firstPaintDone = widget && widget->windowHandle() && widget->windowHandle()->isExposed();
    impl_->firstPaintLimitSet = false;
}

Window* Application::MainWindow() const {
    auto p = impl_->mainWindow.lock();
    return p ? *p : nullptr;
}

void AfterFirstPaint(std::function<void()> work) {
    Application* app = Application::Instance();
    if (!work || !app) return;
    Application::Impl* impl = app->impl();
    // Off-screen the program shows no window (a batch run's never is): with
    // nothing to wait for, the work is done now.
    Window* main = app->MainWindow();
    QWidget* widget = main ? WidgetOf(*main) : nullptr;
    if (app->IsOffscreen() && !(widget && widget->isVisible())) {
        work();
        return;
    }
    impl->afterFirstPaint.push_back(std::move(work));
    if (impl->firstPaintDone) {
        // Shown already: the loop's next turn runs it (once, with whatever
        // else is queued by then).
        if (impl->afterFirstPaint.size() == 1) {
            Application::Impl* p = impl;
            QTimer::singleShot(0, impl->qapp.get(), [p] { p->RunAfterFirstPaint(); });
        }
        return;
    }
    if (!impl->firstPaintLimitSet) {
        impl->firstPaintLimitSet = true;
        Application::Impl* p = impl;
        QTimer::singleShot(5000, impl->qapp.get(), [p] { p->FirstPaintShown(false); });
    }
}

bool FirstPaintDone() {
    const Application* app = Application::Instance();
    return app && app->impl()->firstPaintDone;
}

void Application::SetIdleHandler(IdleHandler handler) {
    impl_->idle = std::move(handler);
    impl_->idleCount = 0;
    impl_->idleDone = false;
}

bool Application::RunIdle(int count) {
    if (!impl_->idle || impl_->inIdle) return false;
    impl_->inIdle = true;
    IdleHandler handler = impl_->idle;
    const bool more = handler(count);
    impl_->inIdle = false;
    return more;
}

namespace {

std::weak_ptr<Window*> app_TargetToken(Window* target) {
    if (target) return WindowToken(*target);
    if (Window* main = app_instance ? app_instance->MainWindow() : nullptr) return WindowToken(*main);
    return {};
}

}  // namespace

void Application::PostCommand(Window* target, int id) {
    std::weak_ptr<Window*> alive = app_TargetToken(target);
    QMetaObject::invokeMethod(
        impl_->qapp.get(),
        [alive, id] {
            if (auto p = alive.lock())
                if ((*p)->Exists()) (*p)->RouteCommand(id);
        },
        Qt::QueuedConnection);
}

void Application::PostClose(Window* target) {
    std::weak_ptr<Window*> alive = app_TargetToken(target);
    auto p = alive.lock();
    if (!p) return;
    // The same close request as the window's close button.
    if (QWidget* widget = WidgetOf(**p)) QCoreApplication::postEvent(widget, new QCloseEvent());
}

namespace {

bool app_PostKey(Window* target, int code, unsigned modifiers, bool played) {
    std::weak_ptr<Window*> alive = app_TargetToken(target);
    auto p = alive.lock();
    if (!p) return false;
    QWidget* widget = WidgetOf(**p);
    if (!widget) return false;
    Qt::KeyboardModifiers mods = ModifiersToQt(modifiers);
    const int qtKey = QtKeyFromCode(code, &mods);
    if (qtKey == 0) return false;
    // As the X server delivers them: an Alt key carries its character too
    // (Alt+1 the text "1"); a Ctrl key a control character, left out.
    QString text;
    if (!(modifiers & ModCtrl)) {
        if (code >= key::LetterA && code <= 'Z')
            text = QChar((modifiers & ModShift) ? code : code - 'A' + 'a');
        else if ((code >= key::Digit0 && code <= '9') || code == key::Space || code == key::Escape ||
                 code == key::Enter || code == key::Tab || code == key::Back)
            text = QChar(code);
    }
    if (played) {
        QCoreApplication::postEvent(widget, new app_PlayedKeyEvent(QEvent::KeyPress, qtKey, mods, text));
        QCoreApplication::postEvent(widget, new app_PlayedKeyEvent(QEvent::KeyRelease, qtKey, mods, text));
    } else {
        QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, qtKey, mods, text));
        QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, qtKey, mods, text));
    }
    return true;
}

}  // namespace

void PostPlayedQtKey(QWidget* widget, int qtKey) {
    if (!widget) return;
    QCoreApplication::postEvent(widget, new app_PlayedKeyEvent(QEvent::KeyPress, qtKey, Qt::NoModifier));
    QCoreApplication::postEvent(widget, new app_PlayedKeyEvent(QEvent::KeyRelease, qtKey, Qt::NoModifier));
}

void PostPlayedQtClick(QWidget* widget, QPoint local) {
    if (!widget) return;
    const QPointF at(local);
    const QPointF global = widget->mapToGlobal(at);
    QCoreApplication::postEvent(widget, new app_PlayedMouseEvent(QEvent::MouseMove, at, global, Qt::NoButton,
                                                                 Qt::NoButton, Qt::NoModifier));
    QCoreApplication::postEvent(widget, new app_PlayedMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                                 Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(widget, new app_PlayedMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                                 Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

void Application::PostPlayedKey(Window* target, int code, unsigned modifiers) {
    app_PostKey(target, code, modifiers, true);
}

void Application::PostKeyDown(Window* target, int code, unsigned modifiers) {
    app_PostKey(target, code, modifiers, false);
}

void Application::PostText(Window* target, const std::string& text) {
    std::weak_ptr<Window*> alive = app_TargetToken(target);
    auto p = alive.lock();
    if (!p) return;
    QWidget* widget = WidgetOf(**p);
    if (!widget) return;
    for (unsigned char c : text) {
        const QString typed(QChar(static_cast<char16_t>(c)));
        QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed));
        QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, typed));
    }
}

namespace {
void app_PostMouse(Window* target, MouseEventKind kind, MouseButton button, Point p, unsigned keyFlags,
                   int wheelDelta, bool played);
}  // namespace

void Application::PostMouse(Window* target, MouseEventKind kind, MouseButton button, Point p, unsigned keyFlags,
                            int wheelDelta) {
    app_PostMouse(target, kind, button, p, keyFlags, wheelDelta, false);
}

void Application::PostPlayedMouse(Window* target, MouseEventKind kind, MouseButton button, Point p,
                                  unsigned keyFlags, int wheelDelta) {
    app_PostMouse(target, kind, button, p, keyFlags, wheelDelta, true);
}

void Application::SetUserPointerBlocked(bool blocked) { impl_->pointerBlocked = blocked; }
bool Application::UserPointerBlocked() const { return impl_->pointerBlocked; }

namespace {

void app_PostMouse(Window* target, MouseEventKind kind, MouseButton button, Point p, unsigned keyFlags,
                   int wheelDelta, bool played) {
    std::weak_ptr<Window*> alive = app_TargetToken(target);
    auto w = alive.lock();
    if (!w) return;
    QWidget* widget = WidgetOf(**w);
    if (!widget) return;
    Qt::MouseButtons held = Qt::NoButton;
    if (keyFlags & MouseLeft) held |= Qt::LeftButton;
    if (keyFlags & MouseRight) held |= Qt::RightButton;
    if (keyFlags & MouseMiddle) held |= Qt::MiddleButton;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    if (keyFlags & MouseShift) mods |= Qt::ShiftModifier;
    if (keyFlags & MouseControl) mods |= Qt::ControlModifier;
    const Qt::MouseButton b = button == MouseButton::Right    ? Qt::RightButton
                              : button == MouseButton::Middle ? Qt::MiddleButton
                                                              : Qt::LeftButton;
    const QPointF local(p.x, p.y);
    const QPointF global = widget->mapToGlobal(local);
    auto mouse = [&](QEvent::Type type, Qt::MouseButton which) -> QEvent* {
        if (played) return new app_PlayedMouseEvent(type, local, global, which, held, mods);
        return new QMouseEvent(type, local, global, which, held, mods);
    };
    QEvent* e = nullptr;
    switch (kind) {
    case MouseEventKind::Down: e = mouse(QEvent::MouseButtonPress, b); break;
    case MouseEventKind::Up: e = mouse(QEvent::MouseButtonRelease, b); break;
    case MouseEventKind::DoubleClick: e = mouse(QEvent::MouseButtonDblClick, b); break;
    case MouseEventKind::Move: e = mouse(QEvent::MouseMove, Qt::NoButton); break;
    case MouseEventKind::Wheel:
        if (played)
            e = new app_PlayedWheelEvent(local, global, QPoint(), QPoint(0, wheelDelta), held, mods, Qt::NoScrollPhase,
                                         false);
        else
            e = new QWheelEvent(local, global, QPoint(), QPoint(0, wheelDelta), held, mods, Qt::NoScrollPhase, false);
        break;
    }
    QCoreApplication::postEvent(widget, e);
}

}  // namespace

void Application::PumpEvents() {
    if (IsPainting()) return;
    KeptFloatingPointFaults kept;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int Application::PumpEventsForKey() {
    if (impl_->keys.empty() && !IsPainting()) {
        const bool wasCapturing = impl_->capturingKeys;
        impl_->capturingKeys = true;
        KeptFloatingPointFaults kept;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        impl_->capturingKeys = wasCapturing;
    }
    if (impl_->keys.empty()) return 0;
    const int code = impl_->keys.front();
    impl_->keys.pop_front();
    return code;
}

bool Application::PollEscape() {
    bool escape = false;
    for (int code = PumpEventsForKey(); code != 0; code = impl_->keys.empty() ? 0 : PumpEventsForKey())
        if (code == key::Escape) escape = true;
    return escape;
}

bool Application::IsPainting() const { return impl_->paintDepth > 0; }
void Application::EnterPaint() { ++impl_->paintDepth; }
void Application::LeavePaint() {
    if (impl_->paintDepth > 0) --impl_->paintDepth;
}

void Application::SetKeyHook(KeyHook hook) { impl_->keyHook = std::move(hook); }

bool Application::TranslateWindowAccelerators(const KeyEvent& event) {
    for (Window* w = event.target; w; w = w->Parent()) {
        if (const AcceleratorTable* table = w->Accelerators())
            if (TranslateAccelerator(*table, *w, event.key, event.modifiers)) return true;
        // The tables of an owner do not apply inside its top-level windows
        // (dialogs, tool windows).
        if (QWidget* widget = WidgetOf(*w))
            if (widget->isWindow()) break;
    }
    return false;
}

int Application::ModalDepth() const { return impl_->modalDepth; }
void Application::EnterModal() { ++impl_->modalDepth; }
void Application::LeaveModal() {
    if (impl_->modalDepth > 0) --impl_->modalDepth;
}

void Application::BeginWaitCursor() {
    ++impl_->waitCount;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void Application::EndWaitCursor() {
    if (impl_->waitCount == 0) return;
    --impl_->waitCount;
    QGuiApplication::restoreOverrideCursor();
}

int Application::WaitCursorCount() const { return impl_->waitCount; }

bool Application::CheckRunningInstance() {
    if (impl_->instance && impl_->instance->IsListening()) return true;
    impl_->instance = std::make_unique<SingleInstance>("tw8demo");
    return impl_->instance->Claim();
}

SystemMetrics Application::Metrics() const {
    SystemMetrics m;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        m.screen = Size{s->geometry().width(), s->geometry().height()};
        m.workArea = RectFromQt(s->availableGeometry());
        m.logicalDpiY = static_cast<int>(std::lround(s->logicalDotsPerInchY()));
    }
    QStyle* style = QApplication::style();
    m.vScrollWidth = style->pixelMetric(QStyle::PM_ScrollBarExtent);
    m.hScrollHeight = m.vScrollWidth;
    m.doubleClickMs = QApplication::doubleClickInterval();
    return m;
}

MessageFontInfo Application::MessageFont() const {
    const QFontInfo info(QApplication::font("QMessageBox"));
    return MessageFontInfo{info.family().toStdString(), info.pixelSize()};
}

Color Application::GetSystemColor(SystemColor which) const {
    const QPalette pal = QApplication::palette();
    switch (which) {
    case SystemColor::Window: return FromQColor(pal.color(QPalette::Base));
    case SystemColor::WindowText: return FromQColor(pal.color(QPalette::Text));
    case SystemColor::ButtonFace: return FromQColor(pal.color(QPalette::Button));
    case SystemColor::ButtonText: return FromQColor(pal.color(QPalette::ButtonText));
    case SystemColor::ButtonShadow: return FromQColor(pal.color(QPalette::Dark));
    case SystemColor::ButtonHighlight: return FromQColor(pal.color(QPalette::Light));
    case SystemColor::Highlight: return FromQColor(pal.color(QPalette::Highlight));
    case SystemColor::HighlightText: return FromQColor(pal.color(QPalette::HighlightedText));
    case SystemColor::GrayText: return FromQColor(pal.color(QPalette::Disabled, QPalette::Text));
    case SystemColor::AppWorkspace: return FromQColor(pal.color(QPalette::Mid));
    case SystemColor::ToolTip: return FromQColor(pal.color(QPalette::ToolTipBase));
    case SystemColor::ToolTipText: return FromQColor(pal.color(QPalette::ToolTipText));
    }
    return 0;
}

bool Application::OpenWithDesktop(const std::string& pathOrUrl) {
    if (pathOrUrl.empty()) return false;
    if (impl_->opener) return impl_->opener(pathOrUrl);
    const QString text = ToQString(pathOrUrl);
    const QUrl url = pathOrUrl[0] == '/' ? QUrl::fromLocalFile(text) : QUrl::fromUserInput(text);
    return QDesktopServices::openUrl(url);
}

void Application::SetDesktopOpener(std::function<bool(const std::string&)> opener) {
    impl_->opener = std::move(opener);
}

void Application::Beep() { QApplication::beep(); }

// --- single instance --------------------------------------------------------

// A later start writes "activate\n" and then each file's path followed by a
// zero byte, and closes the connection; the request counts once it is whole.
namespace {
constexpr char app_kActivate[] = "activate\n";

// The display the instance belongs to, as a part of a socket name.
std::string app_DisplayPart() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display) display = std::getenv("DISPLAY");
    std::string part = display && *display ? display : "none";
    for (char& c : part)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
    return part;
}
}  // namespace

// The instances talk over a Unix socket in the temporary folder (where a
// local server of the toolkit's network module would put it, so that older
// and newer builds still find each other), served through socket notifiers:
// the network module and its libraries are not loaded at every start for it.
struct SingleInstance::Impl {
    struct Connection {
        int fd = -1;
        QByteArray request;
        std::unique_ptr<QSocketNotifier> notifier;
    };

    std::string name;
    int listener = -1;
    std::unique_ptr<QSocketNotifier> accepting;
    std::list<Connection> connections;
    std::function<void()> handler;
    std::function<void(const std::vector<std::string>&)> filesHandler;

    ~Impl() { Close(); }

    std::string Path() const { return (QDir::tempPath() + "/").toStdString() + name; }

    // False when the path does not fit a socket address.
    bool Address(sockaddr_un* address) const {
        const std::string path = Path();
        *address = sockaddr_un{};
        address->sun_family = AF_UNIX;
        if (path.size() >= sizeof address->sun_path) return false;
        std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
        return true;
    }

    void Close() {
        for (Connection& c : connections) {
            c.notifier.reset();
            ::close(c.fd);
        }
        connections.clear();
        if (listener < 0) return;
        accepting.reset();
        ::close(listener);
        listener = -1;
        ::unlink(Path().c_str());
    }

    void Activate() {
        if (handler) {
            auto h = handler;
            h();
            return;
        }
        Application* app = Application::Instance();
        Window* main = app ? app->MainWindow() : nullptr;
        QWidget* w = main ? WidgetOf(*main) : nullptr;
        if (w) {
            if (w->isMinimized()) w->showNormal();
            w->raise();
            w->activateWindow();
        }
        // The window the user last worked in (a modal dialog) comes forward too.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->raise();
            modal->activateWindow();
        }
    }

    void Handle(const QByteArray& request) {
        if (!request.startsWith(app_kActivate)) return;
        std::vector<std::string> files;
        const QByteArray rest = request.mid(static_cast<qsizetype>(sizeof app_kActivate - 1));
        for (const QByteArray& path : rest.split('\0'))
            if (!path.isEmpty()) files.push_back(path.toStdString());
        Activate();
        if (!files.empty() && filesHandler) {
            auto h = filesHandler;
            h(files);
        }
    }

    // Reads what has arrived; at the end of the request (the other side
    // closed, or failed) the request is handled.
    void Read(std::list<Connection>::iterator at) {
        char block[4096];
        for (;;) {
            const ssize_t got = ::read(at->fd, block, sizeof block);
            if (got > 0) {
                // A request is a few paths: a peer that never stops is cut off.
                if (at->request.size() < (qsizetype(1) << 24)) at->request.append(block, static_cast<qsizetype>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            break;
        }
        const QByteArray whole = at->request;
        at->notifier->setEnabled(false);
        at->notifier.release()->deleteLater();
        ::close(at->fd);
        connections.erase(at);
        Handle(whole);
    }

    void Accept() {
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR) continue;
                return;
            }
            connections.push_back(Connection{fd, {}, std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)});
            const auto at = std::prev(connections.end());
            QObject::connect(at->notifier.get(), &QSocketNotifier::activated, at->notifier.get(),
                             [this, at] { Read(at); });
        }
    }

    bool Listen() {
        // Bound where it is asked: a running instance's socket makes this
        // fail rather than be replaced.
        sockaddr_un address;
        if (!Address(&address)) return false;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
            ::close(fd);
            return false;
        }
        listener = fd;
        accepting = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(accepting.get(), &QSocketNotifier::activated, accepting.get(), [this] { Accept(); });
        return true;
    }

    // Hands the request to a running instance; false when none answers.
    bool Send(const QByteArray& request) const {
        sockaddr_un address;
        if (!Address(&address)) return false;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return false;
        }
        // A peer that stops reading does not hold this start for long.
        timeval limit{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        const char* bytes = request.constData();
        size_t left = static_cast<size_t>(request.size());
        while (left > 0) {
            const ssize_t put = ::send(fd, bytes, left, MSG_NOSIGNAL);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) break;
            bytes += put;
            left -= static_cast<size_t>(put);
        }
        ::close(fd);
        return true;
    }
};

SingleInstance::SingleInstance(const std::string& baseName) : impl_(std::make_unique<Impl>()) {
    impl_->name =
        baseName + "-" + std::to_string(static_cast<unsigned long>(getuid())) + "-" + app_DisplayPart();
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Claim(const std::vector<std::string>& files) {
    if (impl_->listener >= 0) return true;
    if (!QCoreApplication::instance()) return true;
    // Listening first means two starts at the same moment cannot both win.
    if (impl_->Listen()) return true;
    QByteArray request(app_kActivate);
    for (const std::string& path : files) {
        request.append(path.data(), static_cast<qsizetype>(path.size()));
        request.append('\0');
    }
    if (impl_->Send(request)) return false;
    // The name is left over from an instance that ended without closing it.
    ::unlink(impl_->Path().c_str());
    impl_->Listen();
    return true;
}

bool SingleInstance::IsListening() const { return impl_->listener >= 0; }

void SingleInstance::SetActivateHandler(std::function<void()> handler) { impl_->handler = std::move(handler); }

void SingleInstance::SetFilesHandler(std::function<void(const std::vector<std::string>&)> handler) {
    impl_->filesHandler = std::move(handler);
}

const std::string& SingleInstance::ServerName() const { return impl_->name; }

}  // namespace platform
