// Dialogs over Qt: the window, its control panel, the prompt strip, modal runs
// and the modal answerer.

#include "platform/dialog.h"

#include "core/fpstatus.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "platform/app.h"
#include "platform/ui/controls_qt.h"
#include "platform/ui/dialog_qt.h"
#include "platform/ui/draw_qt.h"
#include "platform/ui/window_qt.h"

namespace platform {

// ---------------------------------------------------------------------------
// Modal answerer and prompt texts

namespace {
// A function-local static is constructed on first use, so an answerer can be set even while other
// static objects are still being initialised.
ModalAnswerer& dlg_Answerer() {
    static ModalAnswerer answerer;
    return answerer;
}
PromptTextProvider& dlg_PromptProvider() {
    static PromptTextProvider provider;
    return provider;
}
}  // namespace

void SetModalAnswerer(ModalAnswerer answerer) { dlg_Answerer() = std::move(answerer); }
bool HasModalAnswerer() { return static_cast<bool>(dlg_Answerer()); }
// With no answerer set the result is dlgid::Failed. DoModal therefore asks HasModalAnswerer first
// and otherwise runs an event loop.
int CallModalAnswerer(ModalRequest& request) {
    // A copy, so that an answerer may replace itself while it runs.
    ModalAnswerer answerer = dlg_Answerer();
    return answerer ? answerer(request) : dlgid::Failed;
}

// The initialiser list saves the current answerer before the body replaces it. Nested scopes must
// end in reverse order, or an outer answerer would be put back too early.
ScopedModalAnswerer::ScopedModalAnswerer(ModalAnswerer answerer) : previous_(dlg_Answerer()) {
    dlg_Answerer() = std::move(answerer);
}
ScopedModalAnswerer::~ScopedModalAnswerer() { dlg_Answerer() = std::move(previous_); }

void SetPromptTextProvider(PromptTextProvider provider) { dlg_PromptProvider() = std::move(provider); }
std::string PromptTextFor(int id) {
    const PromptTextProvider& p = dlg_PromptProvider();
    return p ? p(id) : std::string();
}

// ---------------------------------------------------------------------------
// Shared by dialogs and sheets

QWidget* DlgMakeTopWidget(Window& window, Window* owner, const std::string& title) {
    if (!QApplication::instance()) return nullptr;  // no toolkit: the run fails instead of aborting
    QWidget* ownerWidget = owner ? WidgetOf(*owner) : nullptr;
    // Without an owner the main window owns it, as a person expects: the
    // dialog opens over it and stays in front of it, also when the main
    // window shows only after the dialog (start-up with an analysis).
    if (!ownerWidget) {
        Application* app = Application::Instance();
        Window* main = app ? app->MainWindow() : nullptr;
        // When the dialog being built is itself the main window it must not become its own owner,
        // so it stays without one.
        if (main && main != &window) ownerWidget = WidgetOf(*main);
    }
    // The owner may be a child widget. Its top-level window is used, since that is what the dialog
    // has to stay above.
    if (ownerWidget) ownerWidget = ownerWidget->window();
    // Created without a parent, so until adoption succeeds this function must delete it. The later
    // setParent passes the window flags again, because reparenting without them would turn the
    // dialog into an embedded child.
    auto* w =
        new QWidget(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (!AdoptWidget(window, w, owner, false)) {
        delete w;
        return nullptr;
    }
    window.SetTitle(title);
    // Owned by the owner's top-level window: stays above it and centres on it.
    if (ownerWidget) w->setParent(ownerWidget, w->windowFlags());
    return w;
}

void DlgCenter(QWidget* w) {
    if (!w) return;
    QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    QRect area;
    // A hidden owner gives no useful place on screen, so the dialog is then centred on the primary
    // screen's available area.
    if (owner && owner->isVisible()) {
        area = owner->frameGeometry();
    } else {
        QScreen* screen = QGuiApplication::primaryScreen();
        area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    }
    // Before the window is shown its frame is not known, so the plain widget size stands in for
    // the frame size.
    QSize size = w->frameGeometry().size();
    if (!w->isVisible() || size.isEmpty()) size = w->size();
    // An owner at x = 100 that is 800 wide and a dialog 300 wide give 100 + (800 - 300) / 2 = 350.
    // A dialog 600 wide over an owner at x = 0 that is 400 wide gives -100, which the move below
    // raises to 0.
    QPoint topLeft(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    w->move(std::max(0, topLeft.x()), std::max(0, topLeft.y()));
}

// Tries the controls in creation order and leaves the focus alone if none qualifies. The test is
// isHidden, not isVisible, because DoModal calls this before the window is shown, when no control
// is visible yet. Every record must have its widget.
void DlgFocusFirst(ControlPanel::Impl& panel) {
    for (const auto& r : panel.records) {
        QWidget* w = r->widget;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->isHidden()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// The return value is just 0. The caller reads the outcome from its own state, as DoModal does
// with `ended` and `result`.
int DlgRunModal(QWidget* top, const std::function<bool()>& ended, QEventLoop*& loopSlot) {
    ModalScope scope;
    Window::CancelCapture();
    // Qt applies a change of modality when a window is shown, so this has to come before show.
    top->setWindowModality(Qt::ApplicationModal);
    top->show();
    top->raise();
    top->activateWindow();
    // A handler may already have ended the dialog while the window was being shown. The slot was
    // still null then, so nobody could have quit the loop, and starting it now would leave it
    // waiting.
    if (!ended()) {
        KeptFloatingPointFaults kept;
        QEventLoop loop;
        // The slot is filled before exec so that EndDialog can reach the loop, and cleared
        // afterwards because the loop is a local about to go.
        loopSlot = &loop;
        loop.exec(QEventLoop::DialogExec);
        loopSlot = nullptr;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// PromptStrip

PromptStrip::PromptStrip() : impl_(std::make_unique<Impl>()) {}
PromptStrip::~PromptStrip() = default;

// Forgets what belonged to the old window. Pane count, line count, font, lock and pending flags
// stay, so a strip set up before the window exists can still be attached by Build.
void PromptStrip::Impl::Reset(QWidget* newHost) {
    host = newHost;
    bar = nullptr;  // died with the old host
    panes.clear();
    attached = false;
    extra = 0;
}

// Uses the strip's own font, else the host's, else the application's. Two lines with a line
// spacing of 16 give 2 * 16 + 6 = 38 pixels.
int PromptStrip::Impl::BarHeight() const {
    QFont f = hasFont ? ToQFont(font, 1.0) : (host ? host->font() : QApplication::font());
    QFontMetrics fm(f);
    return lines * fm.lineSpacing() + 6;
}

// A host 400 high with a strip of 22 puts the bar at y = 378. Raising it keeps it above the panel,
// which is a sibling in the same host.
void PromptStrip::Impl::Layout() {
    if (!host || !bar || !attached) return;
    bar->setGeometry(0, host->height() - extra, host->width(), extra);
    bar->raise();
}

void PromptStrip::Attach(int panes, int lines, bool grow) {
    Impl& p = *impl_;
    p.lines = std::clamp(lines, 1, 6);
    if (p.attached) return;
    // Out-of-range requests are corrected, not refused: 5 panes become 3, and 0 lines become 1.
    p.paneCount = std::clamp(panes, 1, 3);
    if (!p.host) {
        // Attached before the window exists: done when it is built.
        p.pendingAttach = true;
        p.pendingGrow = grow;
        return;
    }
    // Hide keeps the bar, so attaching again in the same window reuses it and its labels.
    if (!p.bar) {
        auto* bar = new QFrame(p.host);
        bar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        auto* layout = new QHBoxLayout(bar);
        layout->setContentsMargins(2, 1, 2, 1);
        layout->setSpacing(4);
        for (int i = 0; i < p.paneCount; ++i) {
            auto* label = new QLabel(bar);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setWordWrap(p.lines > 1);
            if (i > 0) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            // The first pane has the stretch and takes the spare width. The others keep the width
            // of their content or the one set by SetPaneWidth.
            layout->addWidget(label, i == 0 ? 1 : 0);
            p.panes.push_back(label);
        }
        if (p.hasFont) bar->setFont(ToQFont(p.font, 1.0));
        p.bar = bar;
    }
    for (QLabel* label : p.panes) label->setWordWrap(p.lines > 1);
    // Height and attached flag must be set before the host is resized, because the dialog's resize
    // filter subtracts ExtraHeight to size the panel. A host of 300 with a strip of 22 grows to
    // 322 and the panel stays at 300.
    p.extra = p.BarHeight();
    p.attached = true;
    if (grow) p.host->resize(p.host->width(), p.host->height() + p.extra);
    p.bar->show();
    // Needed even after a resize request, since without `grow` there is no resize event to place
    // the bar.
    p.Layout();
}

void PromptStrip::Hide() {
    Impl& p = *impl_;
    // Also cancels an Attach still waiting for the window to be built.
    p.pendingAttach = false;
    if (!p.attached || !p.bar) return;
    p.bar->hide();
    // Cleared before the resize, so that ExtraHeight is 0 by then and the panel gets the full
    // height of the host.
    p.attached = false;
    if (p.host) p.host->resize(p.host->width(), std::max(1, p.host->height() - p.extra));
}

bool PromptStrip::IsAttached() const { return impl_->attached; }
int PromptStrip::PaneCount() const { return impl_->paneCount; }
int PromptStrip::Lines() const { return impl_->lines; }
int PromptStrip::ExtraHeight() const { return impl_->attached ? impl_->extra : 0; }

void PromptStrip::SetText(const std::string& text) { SetPaneText(0, text); }
std::string PromptStrip::Text() const { return PaneText(0); }

void PromptStrip::SetPaneText(int pane, const std::string& text) {
    Impl& p = *impl_;
    // Text set while the strip is locked or not attached is dropped, not kept for later.
    if (!p.attached || p.locked || !p.bar || pane < 0 || pane >= static_cast<int>(p.panes.size())) return;
    p.panes[pane]->setText(ToQString(text));
}

std::string PromptStrip::PaneText(int pane) const {
    const Impl& p = *impl_;
    if (pane < 0 || pane >= static_cast<int>(p.panes.size()) || !p.bar) return std::string();
    return p.panes[pane]->text().toStdString();
}

void PromptStrip::SetPaneWidth(int pane, int pixels) {
    Impl& p = *impl_;
    // Pane 0 is refused because it fills the width the others leave.
    if (!p.bar || pane <= 0 || pane >= static_cast<int>(p.panes.size())) return;
    p.panes[pane]->setFixedWidth(std::max(0, pixels));
}

void PromptStrip::ShowPromptById(int id) {
    if (!impl_->attached) return;
    std::string text = PromptTextFor(id);
    // A one-line strip shows the text up to the first line break: "Open\nOpens a file" becomes
    // "Open". An id without text clears the pane.
    if (impl_->lines == 1) {
        size_t cut = text.find_first_of("\r\n");
        if (cut != std::string::npos) text.resize(cut);
    }
    SetText(text);
}

// The lock is tested in SetPaneText, so it holds back direct texts and prompts by id alike.
void PromptStrip::SetLocked(bool locked) { impl_->locked = locked; }
bool PromptStrip::IsLocked() const { return impl_->locked; }

void PromptStrip::SetFont(const FontDesc& font) {
    Impl& p = *impl_;
    p.font = font;
    p.hasFont = true;
    // Without a bar the font is just remembered, and Attach applies it when it creates the bar.
    if (!p.bar) return;
    p.bar->setFont(ToQFont(font, 1.0));
    if (p.attached) {
        // Keep the window's panel area: the height change goes to the window.
        int old = p.extra;
        // Updated before the resize for the same reason as in Attach. Going from 22 to 28 makes
        // the host 6 pixels higher and leaves the panel as it was.
        p.extra = p.BarHeight();
        if (p.host) p.host->resize(p.host->width(), p.host->height() + p.extra - old);
        p.Layout();
    }
}

// ---------------------------------------------------------------------------
// Dialog

// Window-level events of a dialog: resizing moves the strip; keys that no
// control took.
class DlgTopFilter : public QObject {
public:
    explicit DlgTopFilter(Dialog::DialogImpl* d) : d_(d) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Dialog::DialogImpl* d_;
};

// The state of one dialog across its windows. The strip outlives each window, while `top` and
// `topFilter` are made anew by Build and dropped by Teardown.
struct Dialog::DialogImpl {
    explicit DialogImpl(Dialog* dialog) : self(dialog) {}
    Dialog* self;
    PromptStrip strip;
    QPointer<QWidget> top;
    std::unique_ptr<DlgTopFilter> topFilter;
    // Set just while DlgRunModal is in its loop. It is null when an answerer drives the dialog, so
    // ending must work through `ended` as well.
    QEventLoop* loop = nullptr;
    bool modal = false;
    bool ended = false;
    int result = 0;
    bool running = false;  // inside DoModal

    bool Build(Window* owner);
    void Teardown();
    bool HandleKey(int key, unsigned modifiers);
};

bool DlgTopFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == d_->top.data()) {
        if (event->type() == QEvent::Resize) {
            // The panel takes the client area above the strip.
            if (QWidget* panel = d_->self->panelImpl()->panel.data())
                panel->resize(d_->top->width(), std::max(1, d_->top->height() - d_->strip.ExtraHeight()));
            d_->strip.impl()->Layout();
        } else if (event->type() == QEvent::KeyPress) {
            // Qt passes a key press up to the parent when a control ignores it, which is how it
            // arrives here. Keys pressed in a control can also reach HandleKey through the panel's
            // keyHandler.
            auto* ke = static_cast<QKeyEvent*>(event);
            int key = KeyCodeFromQt(ke->key(), ke->modifiers());
            if (key != 0 && d_->HandleKey(key, ModifiersFromQt(ke->modifiers()))) return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// The dialog's own OnDialogKey goes first and can override Enter and Esc. Ctrl and Alt
// combinations are then left alone, but Shift is not tested, so Shift+Enter acts like Enter.
bool Dialog::DialogImpl::HandleKey(int key, unsigned modifiers) {
    if (self->OnDialogKey(key, modifiers)) return true;
    if (modifiers & (ModCtrl | ModAlt)) return false;
    if (key == key::Escape) {
        self->PressButton(dlgid::Cancel);
        return true;
    }
    if (key == key::Enter) {
        // The focused push button, else the default button, else OK.
        int id = 0;
        int focused = self->FocusedId();
        if (focused) {
            ControlKind k = self->KindOf(focused);
            if (k == ControlKind::Button || k == ControlKind::DefaultButton || k == ControlKind::OwnerButton ||
                k == ControlKind::ColorSwatch)
                id = focused;
        }
        // With the focus in an edit and default button 7, Enter presses 7; with no default button
        // it presses OK.
        if (!id) id = self->DefaultButton() ? self->DefaultButton() : dlgid::Ok;
        // A disabled button swallows the key, so Enter neither presses it nor travels on. An id
        // with no control on the panel is still pressed, so OnOK runs in a dialog without an OK
        // button.
        if (self->HasControl(id) && !self->IsControlEnabled(id)) return true;
        self->PressButton(id);
        return true;
    }
    return false;
}

// Can be called repeatedly, also with no window. The controls go first, then the strip forgets its
// bar and the filter goes, and the window that held them comes last.
void Dialog::DialogImpl::Teardown() {
    ControlPanel::Impl* p = self->panelImpl();
    p->Destroy();
    strip.impl()->Reset(nullptr);
    topFilter.reset();
    if (self->Exists()) {
        if (CtlDispatchScope::Active() && top) {
            // Asked from one of the dialog's own handlers: the widgets whose
            // event is running must outlive it, so the window goes a moment later.
            top->hide();
            // By the time the timer fires the dialog object may be gone or may have built another
            // window. The weak token covers the first case and the comparison with the old widget
            // the second, so a new window is not destroyed by mistake.
            QPointer<QWidget> old = top;
            std::weak_ptr<Window*> alive = WindowToken(*self);
            QTimer::singleShot(0, qApp, [alive, old] {
                auto w = alive.lock();
                if (w && old && WidgetOf(**w) == old.data()) (*w)->Destroy();
            });
        } else {
            self->Window::Destroy();
        }
    }
    top = nullptr;
}

bool Dialog::DialogImpl::Build(Window* owner) {
    Teardown();
    const DialogDesc& desc = self->Description();
    QWidget* w = DlgMakeTopWidget(*self, owner, desc.caption);
    if (!w) return false;
    top = w;
    ControlPanel::Impl* p = self->panelImpl();
    QWidget* panel = p->Build(w);
    p->keyHandler = [this](int key, unsigned mods) { return HandleKey(key, mods); };
    // Must come before the strip is attached, since BarHeight falls back on the host's font.
    w->setFont(panel->font());
    // The window starts at exactly the panel's size, and the filter is not installed yet. A
    // pending strip then adds its height below.
    w->resize(panel->size());
    topFilter = std::make_unique<DlgTopFilter>(this);
    w->installEventFilter(topFilter.get());
    strip.impl()->Reset(w);
    // A strip already linked to the panel is kept.
    if (!p->prompt) p->prompt = &strip;
    ended = false;
    result = 0;
    if (strip.impl()->pendingAttach) {
        strip.impl()->pendingAttach = false;
        strip.Attach(strip.PaneCount(), strip.Lines(), strip.impl()->pendingGrow);
    }
    return true;
}

Dialog::Dialog() : d_(std::make_unique<DialogImpl>(this)) { LinkPromptStrip(&d_->strip); }
Dialog::Dialog(DialogDesc desc) : ControlPanel(std::move(desc)), d_(std::make_unique<DialogImpl>(this)) {
    LinkPromptStrip(&d_->strip);
}

// Runs while the Window and ControlPanel parts of the object still exist, as Teardown uses both.
Dialog::~Dialog() { d_->Teardown(); }

int Dialog::DoModal(Window* owner) {
    if (d_->running) return dlgid::Failed;  // one run at a time
    // Building, laying out, showing and hiding the window is the toolkit's
    // arithmetic, not the caller's: a message box shown while a circuit is
    // compiled must not leave an invalid-operation flag that the run then
    // reports as its own.
    KeptFloatingPointFaults kept;
    if (!d_->Build(owner)) return dlgid::Failed;
    d_->running = true;
    d_->modal = true;
    // Placed before OnInitDialog, so an override that moves the window has the last word.
    DlgCenter(d_->top);
    bool focusFirst = false;
    {
        // While the scope lasts, widgets deleted by the handler are kept until later. It closes
        // before the run starts, so the whole modal loop does not count as a running handler.
        CtlDispatchScope scope;
        focusFirst = OnInitDialog();
    }
    // If OnInitDialog has already ended the dialog, both branches are skipped and its result is
    // returned without the window being shown here.
    if (!d_->ended && HasModalAnswerer()) {
        ModalScope modal;
        Window::CancelCapture();
        d_->top->show();
        d_->top->activateWindow();
        if (focusFirst) DlgFocusFirst(*panelImpl());
        int answer = CallModalAnswerer(*this);
        if (!d_->ended && d_->top) {
            // The answer goes through the same handlers as a click. If the answerer has itself
            // ended the dialog, that result stands and nothing is pressed.
            PressButton(answer);
            if (!d_->ended) {
                d_->ended = true;
                // An OK or Cancel that did not end the dialog was turned down by its handler, so
                // the run counts as failed. Any other answer, say 42, is returned as it is.
                d_->result = (answer == dlgid::Ok || answer == dlgid::Cancel) ? dlgid::Failed : answer;
            }
        }
    } else if (!d_->ended) {
        if (focusFirst) DlgFocusFirst(*panelImpl());
        DlgRunModal(
            d_->top, [this] { return d_->ended; }, d_->loop);
    }
    if (d_->top) {
        // The window is hidden, not destroyed, so the caller can still read the controls after the
        // run. The next Build or the destructor removes it.
        d_->top->hide();
        d_->top->setWindowModality(Qt::NonModal);
    }
    d_->running = false;
    d_->modal = false;
    // A loop that stops without EndDialog, for instance because the application quits, gives
    // Failed.
    return d_->ended ? d_->result : dlgid::Failed;
}

bool Dialog::CreateModeless(Window* owner, bool activate) {
    if (d_->running) return false;
    if (!d_->Build(owner)) return false;
    d_->modal = false;
    DlgCenter(d_->top);
    bool focusFirst = false;
    {
        CtlDispatchScope scope;
        focusFirst = OnInitDialog();
    }
    // OnInitDialog may have ended or destroyed the dialog. It is then not shown, and the result
    // says whether a window still exists.
    if (d_->ended || !d_->top) return d_->top != nullptr;
    if (!activate) {
        // Both settings have to be in place before show, or the window could take the activation
        // from the one in use.
        d_->top->setAttribute(Qt::WA_ShowWithoutActivating);
        d_->top->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        d_->top->show();
        return true;
    }
    d_->top->show();
    d_->top->raise();
    d_->top->activateWindow();
    if (focusFirst) DlgFocusFirst(*panelImpl());
    return true;
}

void Dialog::DestroyDialog() {
    // Quits the modal loop first, so that DoModal can return Cancel. It copes with the window
    // being gone by then.
    if (d_->loop) EndDialog(dlgid::Cancel);
    d_->Teardown();
}

// Does not stop the caller: exit just asks the loop to return, and the code after this call still
// runs. A second call replaces the result.
void Dialog::EndDialog(int result) {
    d_->ended = true;
    d_->result = result;
    if (d_->loop) d_->loop->exit();
    // A modal window is left to DoModal, which hides it when the run is over.
    if (!d_->modal && d_->top) d_->top->hide();
}

bool Dialog::IsModal() const { return d_->modal; }
bool Dialog::HasEnded() const { return d_->ended; }
int Dialog::Result() const { return d_->result; }

// The scope lets a handler destroy the dialog, because Teardown then puts off deleting the window.
void Dialog::PressButton(int id) {
    CtlDispatchScope scope;
    OnButtonClicked(id);
}

void Dialog::OnButtonClicked(int id) {
    if (id == dlgid::Ok)
        OnOK();
    else if (id == dlgid::Cancel)
        OnCancel();
    else
        OnControl(id, Notify::Clicked);
}

// Closing the window counts as pressing Cancel, so an OnCancel override can keep the dialog open
// by not ending it.
bool Dialog::OnClose() {
    PressButton(dlgid::Cancel);
    return false;
}

PromptStrip& Dialog::Prompt() { return d_->strip; }

void Dialog::CenterOnOwner() { DlgCenter(d_->top); }

void Dialog::SetPanelSize(Size pixels) {
    ControlPanel::Impl* p = panelImpl();
    if (!p->panel || !d_->top) return;
    // The size is that of the panel, so the strip is added: 300 by 200 with a strip of 22 makes
    // the window 222 high, and the resize filter gives the panel 200.
    d_->top->resize(std::max(1, pixels.cx), std::max(1, pixels.cy) + Prompt().ExtraHeight());
}

// True asks for the focus to go to the first control. An override that has placed the focus itself
// returns false.
bool Dialog::OnInitDialog() { return true; }
void Dialog::OnOK() { EndDialog(dlgid::Ok); }
void Dialog::OnCancel() { EndDialog(dlgid::Cancel); }
bool Dialog::OnDialogKey(int, unsigned) { return false; }

}  // namespace platform
