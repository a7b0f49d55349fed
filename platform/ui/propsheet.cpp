// Property sheets over Qt: a tab widget whose tabs hold property pages built
// on first activation, a row of buttons and a prompt strip.

#include "platform/propsheet.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/app.h"
#include "platform/ui/controls_qt.h"
#include "platform/ui/dialog_qt.h"
#include "platform/ui/draw_qt.h"
#include "platform/ui/window_qt.h"

namespace platform {

// Window-level events of a sheet: resizing, keys, the pointer over buttons.
class SheetTopFilter : public QObject {
public:
    explicit SheetTopFilter(PropertySheet::SheetImpl* s) : s_(s) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PropertySheet::SheetImpl* s_;
};

namespace {
struct SheetButtonSpec {
    int id;
    const char* text;
};
// Layout walks this table in order, so it fixes the left-to-right order of the standard buttons.
constexpr SheetButtonSpec kSheetButtons[] = {
    {dlgid::Ok, "OK"}, {dlgid::Cancel, "Cancel"}, {dlgid::Apply, "&Apply"}, {dlgid::Help, "Help"}};
}  // namespace

// One button of the row as the sheet's settings make it.
struct SheetButtonDef {
    int id;
    std::string text;
    // PressButton sends entries without this flag to OnButton; the standard ones go to OnOK,
    // OnCancel, OnApply or OnHelp.
    bool standard;  // OK, Cancel, Apply or Help under its own id
};
struct SheetButtonAdded {
    int id;
    std::string text;
    // The button goes in front of the one with this id, or at the end of the row when no such
    // button is shown.
    int before;
};

// The widget members are filled by Build and emptied by Teardown. The settings (replaced, added,
// texts, enabled, startPage, showHelp, showApply) outlive the widgets and are read again by the
// next Build.
struct PropertySheet::SheetImpl {
    explicit SheetImpl(PropertySheet* sheet) : self(sheet) {}
    PropertySheet* self;
    std::string caption;
    std::vector<PropertyPage*> pages;
    PromptStrip strip;
    QPointer<QWidget> top;
    QPointer<QTabWidget> tabs;  // null also when a host page took the sheet down with it
    // Runs parallel to pages while the tabs exist: BuildPage puts pages[index] into
    // holders[index], so a change to one list needs the same change in the other.
    std::vector<QWidget*> holders;
    std::map<int, QPushButton*> buttons;
    std::unique_ptr<SheetTopFilter> filter;
    bool showHelp = false;
    bool showApply = true;
    std::map<int, std::pair<int, std::string>> replaced;  // standard id -> its new id and text
    std::vector<SheetButtonAdded> added;
    std::map<int, std::string> texts;  // texts set since
    std::map<int, bool> enabled;       // enabling set from code
    // Derived from the pages' modified flags by UpdateApply.
    bool applyEnabled = false;
    int startPage = 0;
    // The page last activated, -1 for none. During a click on a tab the tab widget is already
    // ahead of it, which lets Activate put the old tab back.
    int active = -1;
    bool inPage = false;
    PropertyPage* hostPage = nullptr;
    bool ended = false;
    int result = 0;
    bool running = false;
    QEventLoop* loop = nullptr;
    // Above zero while code moves the tabs itself; the currentChanged handler then does nothing.
    // It is a counter so that nested changes do not switch the handler on too early.
    int quiet = 0;
    // The id last reported to OnPrompt: 0 with the pointer on no button, -1 before the first
    // report.
    int hoverId = -1;

    bool Build(Window* owner, PropertyPage* host, Point at);
    void Teardown();
    bool Activate(int index, bool byUser);
    void BuildPage(int index);
    void UpdateApply();
    bool HandleKey(int key, unsigned modifiers);
    void Hover(int id);
    std::vector<SheetButtonDef> Layout() const;
    // The button in OK's place, which Enter presses.
    int DefaultId() const {
        auto it = replaced.find(dlgid::Ok);
        return it == replaced.end() ? dlgid::Ok : it->second.first;
    }
    // Apply under its own id follows the modified pages; other ids are enabled until EnableButton
    // stores false for them.
    bool Enabled(int id) const {
        if (id == dlgid::Apply && !replaced.count(dlgid::Apply)) return applyEnabled;
        auto it = enabled.find(id);
        return it == enabled.end() || it->second;
    }
    // The pages of a sheet inside a page share the host page's strip, because such a sheet has no
    // strip window of its own.
    PromptStrip* PageStrip() {
        if (inPage && hostPage) return hostPage->LinkedPromptStrip();
        return &strip;
    }
};

bool SheetTopFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == s_->top.data()) s_->strip.impl()->Layout();
        break;
    case QEvent::KeyPress:
        if (watched == s_->top.data()) {
            auto* ke = static_cast<QKeyEvent*>(event);
            int key = KeyCodeFromQt(ke->key(), ke->modifiers());
            // A key without a code, or one HandleKey does not take, goes on to Qt.
            if (key != 0 && s_->HandleKey(key, ModifiersFromQt(ke->modifiers()))) return true;
        }
        break;
    case QEvent::Enter:
        for (const auto& [id, button] : s_->buttons)
            if (button == watched) s_->Hover(id);
        break;
    case QEvent::MouseMove:
        if (watched == s_->top.data()) {
            QWidget* child = s_->top->childAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            // Stays 0 over the bare sheet, so leaving a button is reported too.
            int id = 0;
            for (const auto& [bid, button] : s_->buttons)
                if (button == child) id = bid;
            s_->Hover(id);
        }
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void PropertySheet::SheetImpl::Hover(int id) {
    // Mouse moves arrive in a stream; OnPrompt hears just the changes.
    if (id == hoverId) return;
    hoverId = id;
    CtlDispatchScope scope;
    self->OnPrompt(id);
}

// Works from the settings alone and touches no widget, so HasButton, ButtonText and PressButton
// can ask it before the sheet is built.
std::vector<SheetButtonDef> PropertySheet::SheetImpl::Layout() const {
    std::vector<SheetButtonDef> row;
    for (const SheetButtonSpec& b : kSheetButtons) {
        if (b.id == dlgid::Apply && !showApply) continue;
        if (b.id == dlgid::Help && !showHelp) continue;
        // A replacement keeps the place of the old button but loses the standard flag. With OK
        // replaced by id 100 and text "Go", the row starts with 100 "Go", then Cancel.
        auto it = replaced.find(b.id);
        if (it == replaced.end())
            row.push_back({b.id, b.text, true});
        else
            row.push_back({it->second.first, it->second.second, false});
    }
    // Insertion follows the order of the AddButton calls, so a later button can be placed before
    // an earlier added one. A failed search gives end(), which appends.
    for (const SheetButtonAdded& a : added) {
        auto at = std::find_if(row.begin(), row.end(), [&](const SheetButtonDef& d) { return d.id == a.before; });
        row.insert(at, {a.id, a.text, false});
    }
    // Applied last and looked up by the final id: a text from SetButtonText wins over the
    // replacement's text, and for a replaced button it must be set under the new id.
    for (SheetButtonDef& d : row)
        if (auto it = texts.find(d.id); it != texts.end()) d.text = it->second;
    return row;
}

// True means the key is used up. OnSheetKey is asked before any built-in key, so a derived sheet
// can take over even Enter and Escape.
bool PropertySheet::SheetImpl::HandleKey(int key, unsigned modifiers) {
    {
        CtlDispatchScope scope;
        if (self->OnSheetKey(key, modifiers)) return true;
    }
    // Ctrl+Tab and Ctrl+Shift+Tab: the next and the previous page, round.
    if (!inPage && key == key::Tab && (modifiers & ModCtrl) && !(modifiers & ModAlt) && tabs && !pages.empty()) {
        const int count = static_cast<int>(pages.size());
        // Going back is a step of count - 1 to keep the remainder positive: with 3 pages and page
        // 0 active, (0 + 2) % 3 gives page 2.
        const int step = (modifiers & ModShift) ? count - 1 : 1;
        // Quiet is not raised here, so currentChanged runs Activate as for a click and the old
        // page can still refuse to be left.
        tabs->setCurrentIndex((std::max(active, 0) + step) % count);
        return true;
    }
    // A sheet inside a page has no buttons of its own, so Enter and Escape are not taken here.
    if (inPage || (modifiers & (ModCtrl | ModAlt))) return false;
    if (key == key::Escape) {
        self->PressButton(dlgid::Cancel);
        return true;
    }
    if (key == key::Enter) {
        // Enter presses the button that has the focus, or else the one in OK's place. If that
        // button is disabled, the key is used up without any effect.
        int id = DefaultId();
        QWidget* focus = QApplication::focusWidget();
        for (const auto& [bid, button] : buttons)
            if (button == focus) id = bid;
        auto it = buttons.find(id);
        if (it != buttons.end() && !it->second->isEnabled()) return true;
        self->PressButton(id);
        return true;
    }
    return false;
}

// Apply is enabled as long as at least one page is modified. With Apply hidden or replaced by
// another id there is no button to find, and just the flag changes.
void PropertySheet::SheetImpl::UpdateApply() {
    applyEnabled = std::any_of(pages.begin(), pages.end(), [](PropertyPage* p) { return p->modified_; });
    auto it = buttons.find(dlgid::Apply);
    if (it != buttons.end()) it->second->setEnabled(applyEnabled);
}

// Creates a page's controls on its first activation. The strip is linked and initialised_ set
// before OnInitDialog runs, so the handler already finds both in place.
void PropertySheet::SheetImpl::BuildPage(int index) {
    PropertyPage* page = pages[index];
    ControlPanel::Impl* p = page->panelImpl();
    QWidget* panel = p->Build(holders[index]);
    panel->move(0, 0);
    // Inside a host page the keys go to the host's handler when it has one, so Enter, Escape and
    // Ctrl+Tab act on the outer sheet.
    p->keyHandler = [this](int key, unsigned mods) {
        if (inPage && hostPage && hostPage->panelImpl()->keyHandler)
            return hostPage->panelImpl()->keyHandler(key, mods);
        return HandleKey(key, mods);
    };
    // A strip the page was linked to beforehand is kept.
    if (!page->LinkedPromptStrip()) page->LinkPromptStrip(PageStrip());
    page->initialised_ = true;
    bool focusFirst = false;
    {
        CtlDispatchScope scope;
        focusFirst = page->OnInitDialog();
    }
    // The first page of a sheet about to open takes the keys at once, as a
    // dialog's first control does: typing goes into its first field. A sheet
    // inside a page leaves the focus where the outer sheet has it.
    if (focusFirst && top && (top->isVisible() || !inPage)) DlgFocusFirst(*p);
}

// Page changes by click, key or code all come through here: the old page may refuse in
// OnKillActive, then the new one is built if needed and gets OnSetActive. OnPageChanged follows
// just for changes by the user. False means a bad index, no tabs or a refusal.
bool PropertySheet::SheetImpl::Activate(int index, bool byUser) {
    if (index < 0 || index >= static_cast<int>(pages.size()) || !tabs) return false;
    // Choosing the active page again succeeds without calling any handler.
    if (index == active) return true;
    if (active >= 0) {
        bool leave = true;
        {
            CtlDispatchScope scope;
            leave = pages[active]->OnKillActive();
        }
        if (!leave) {
            // After a click the tab widget already shows the new tab, so it has to be set back.
            // Without quiet that would enter Activate again.
            ++quiet;
            tabs->setCurrentIndex(active);
            --quiet;
            return false;
        }
    }
    // Needed when the change comes from code; after a click the tab is already current and nothing
    // happens.
    ++quiet;
    tabs->setCurrentIndex(index);
    --quiet;
    // Set before BuildPage, so ActivePage names the new page while its OnInitDialog runs.
    active = index;
    if (!pages[index]->initialised_) BuildPage(index);
    {
        CtlDispatchScope scope;
        pages[index]->OnSetActive();
        if (byUser) self->OnPageChanged(index);
    }
    return true;
}

// Brings the sheet back to its unbuilt state, for the destructor and for each new Build. The pages
// are not owned: they lose their controls and flags but stay in the list.
void PropertySheet::SheetImpl::Teardown() {
    for (PropertyPage* page : pages) {
        page->panelImpl()->Destroy();
        page->initialised_ = false;
        page->modified_ = false;
        // Only a link to this sheet's own strip is cut; a strip linked from elsewhere stays.
        if (page->LinkedPromptStrip() == &strip) page->LinkPromptStrip(nullptr);
    }
    strip.impl()->Reset(nullptr);
    // Deleting an event filter also takes it off the widgets it watches, so those still alive here
    // no longer call it.
    filter.reset();
    // Both lists hold raw pointers, so they are emptied before the window is destroyed.
    buttons.clear();
    holders.clear();
    tabs = nullptr;
    active = -1;
    hoverId = -1;
    applyEnabled = false;
    if (self->Exists()) self->Window::Destroy();
    top = nullptr;
}

// Makes all widgets but leaves showing them to the caller. With a host the sheet becomes a child
// of the host page's panel at the given point, without buttons; otherwise it is a window of its
// own, and the point is not used. False when the host page has no panel yet or no widget could be
// set up.
bool PropertySheet::SheetImpl::Build(Window* owner, PropertyPage* host, Point at) {
    Teardown();
    inPage = host != nullptr;
    hostPage = host;
    QWidget* w = nullptr;
    if (host) {
        QWidget* hostPanel = host->panelImpl()->panel.data();
        if (!hostPanel) return false;
        w = new QWidget(nullptr);
        if (!AdoptWidget(*self, w, nullptr, false)) {
            delete w;
            return false;
        }
        w->setParent(hostPanel);
        w->move(at.x, at.y);
    } else {
        w = DlgMakeTopWidget(*self, owner, caption);
        if (!w) return false;
    }
    top = w;
    // The first page's font serves the whole sheet, and the dialog units below are measured from
    // it.
    QFont font = QApplication::font();
    if (!pages.empty() && !pages.front()->Description().fontFace.empty())
        font.setFamily(ToQString(pages.front()->Description().fontFace));
    if (!pages.empty() && pages.front()->Description().fontPoints > 0)
        font.setPointSize(pages.front()->Description().fontPoints);
    w->setFont(font);

    // Page area: the largest page, in the sheet's dialog units.
    QFontMetrics fm(font);
    int avg = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Average letter width, rounded: 52 letters 364 pixels wide give 364 / 26 = 14, and (14 + 1) /
    // 2 = 7.
    int baseX = std::max(1, (avg / 26 + 1) / 2), baseY = std::max(1, fm.height());
    // A horizontal unit is a quarter of the average letter width, a vertical one an eighth of the
    // font height; the added 2 and 4 round to nearest. With a width of 7, 50 units are (350 + 2) /
    // 4 = 88 pixels.
    auto dluX = [&](int x) { return (x * baseX + 2) / 4; };
    auto dluY = [&](int y) { return (y * baseY + 4) / 8; };
    // The least page area, which also serves a sheet without pages.
    int pageW = dluX(100), pageH = dluY(50);
    for (PropertyPage* page : pages) {
        pageW = std::max(pageW, dluX(page->Description().cx));
        pageH = std::max(pageH, dluY(page->Description().cy));
    }

    tabs = new QTabWidget(w);
    tabs->setUsesScrollButtons(true);
    for (PropertyPage* page : pages) {
        auto* holder = new QWidget();
        holder->setMinimumSize(pageW, pageH);
        holders.push_back(holder);
        tabs->addTab(holder, ToQString(page->Description().caption));
    }
    // Connected after the tabs are added, because the first addTab already signals a change and
    // would activate page 0 before the start page is chosen.
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [this](int index) {
        if (quiet == 0) Activate(index, true);
    });
    // The least size holds the largest page below the tab bar and inside the frame.
    QSize tabSize = tabs->sizeHint().expandedTo(tabs->minimumSizeHint()).expandedTo(QSize(pageW, pageH));
    int margin = inPage ? 0 : dluX(7);
    tabs->setGeometry(margin, margin, tabSize.width(), tabSize.height());

    filter = std::make_unique<SheetTopFilter>(this);
    w->installEventFilter(filter.get());
    // Without tracking, moves would arrive only while a mouse button is held, and Hover would miss
    // the pointer leaving a button.
    w->setMouseTracking(true);
    int clientW = tabSize.width() + 2 * margin;
    int clientH = tabSize.height() + 2 * margin;
    if (!inPage) {
        int bw = dluX(50), bh = dluY(14), gap = dluX(4);
        const std::vector<SheetButtonDef> shown = Layout();
        int y = margin + tabSize.height() + margin;
        // The row is aligned to the right. With clientW 400, margin 12 and three buttons of 88
        // with gaps of 7, x is 400 - 12 - 264 - 14 = 110.
        int x = clientW - margin - static_cast<int>(shown.size()) * bw - (static_cast<int>(shown.size()) - 1) * gap;
        // A row wider than the pages widens the sheet.
        if (x < margin) {
            // With clientW 250 the same row would start at -40; the sheet grows by 52 to 302 and
            // the row starts at the margin.
            clientW += margin - x;
            x = margin;
        }
        for (const SheetButtonDef& b : shown) {
            auto* button = new QPushButton(ToQString(b.text), w);
            // Keeps Qt from making the focused button the default; HandleKey decides what Enter
            // presses.
            button->setAutoDefault(false);
            button->setDefault(b.id == DefaultId());
            button->setGeometry(x, y, bw, bh);
            button->setEnabled(Enabled(b.id));
            x += bw + gap;
            int id = b.id;
            QObject::connect(button, &QPushButton::clicked, button, [this, id] { self->PressButton(id); });
            button->installEventFilter(filter.get());
            buttons[id] = button;
        }
        clientH = y + bh + margin;
    }
    w->resize(clientW, clientH);
    strip.impl()->Reset(inPage ? nullptr : w);
    // Cleared before any page handler runs: a page may call EndDialog from its OnInitDialog, and
    // DoModal then skips the modal run.
    ended = false;
    result = 0;
    for (PropertyPage* page : pages) {
        page->sheet_ = self;
        page->modified_ = false;
    }
    UpdateApply();
    // An attachment still marked as pending is carried out now that the window exists.
    if (strip.impl()->pendingAttach && !inPage) {
        strip.impl()->pendingAttach = false;
        strip.Attach(strip.PaneCount(), strip.Lines(), strip.impl()->pendingGrow);
    }
    // An index outside the pages falls back to the first page.
    int start = (startPage >= 0 && startPage < static_cast<int>(pages.size())) ? startPage : 0;
    if (!pages.empty()) Activate(start, false);
    return true;
}

// ---------------------------------------------------------------------------
// PropertyPage

PropertyPage::PropertyPage() = default;
PropertyPage::PropertyPage(DialogDesc desc) : ControlPanel(std::move(desc)) {}

// A page may go before its sheet. It takes itself out of the list, and out of the tabs if they
// exist, so the sheet keeps no pointer to it.
PropertyPage::~PropertyPage() {
    if (sheet_) {
        auto& pages = sheet_->s_->pages;
        auto it = std::find(pages.begin(), pages.end(), this);
        if (it != pages.end()) {
            int index = static_cast<int>(it - pages.begin());
            pages.erase(it);
            PropertySheet::SheetImpl& s = *sheet_->s_;
            if (s.tabs && index < static_cast<int>(s.holders.size())) {
                panelImpl()->Destroy();
                // Removing the current tab makes Qt select another one, which must not run
                // Activate in the middle of the removal.
                ++s.quiet;
                QWidget* holder = s.holders[index];
                s.holders.erase(s.holders.begin() + index);
                s.tabs->removeTab(index);
                CtlDeleteWidget(holder);
                // Keeps active on the same page: with page 2 active, removing page 0 makes it 1,
                // and removing page 2 itself leaves none active.
                if (s.active == index)
                    s.active = -1;
                else if (s.active > index)
                    --s.active;
                --s.quiet;
            }
        }
    }
}

PropertySheet* PropertyPage::Sheet() const { return sheet_; }
bool PropertyPage::IsInitialised() const { return initialised_; }

void PropertyPage::SetModified(bool modified) {
    modified_ = modified;
    if (sheet_) sheet_->s_->UpdateApply();
}

bool PropertyPage::IsModified() const { return modified_; }
// True asks for the focus to go to the page's first control.
bool PropertyPage::OnInitDialog() { return true; }
bool PropertyPage::OnSetActive() { return true; }
// False keeps the page open; it also stops OnOK and OnApply of the sheet.
bool PropertyPage::OnKillActive() { return true; }
void PropertyPage::OnOK() {}
void PropertyPage::OnCancel() {}
// A page that overrides just OnOK stores its data on Apply as well. False stops the sheet's Apply.
bool PropertyPage::OnApply() {
    OnOK();
    return true;
}

// ---------------------------------------------------------------------------
// PropertySheet

PropertySheet::PropertySheet(std::string caption) : s_(std::make_unique<SheetImpl>(this)) {
    s_->caption = std::move(caption);
}

// Pages that outlive the sheet must not point to it any more.
PropertySheet::~PropertySheet() {
    s_->Teardown();
    for (PropertyPage* page : s_->pages) page->sheet_ = nullptr;
}

// A null page, a page already in this sheet or one that belongs to another sheet is ignored. On a
// built sheet the tab appears at once, but the controls still wait for the first activation.
void PropertySheet::AddPage(PropertyPage* page) {
    if (!page || PageIndex(page) >= 0) return;
    if (page->sheet_ && page->sheet_ != this) return;  // a page belongs to one sheet
    page->sheet_ = this;
    s_->pages.push_back(page);
    if (s_->tabs) {
        auto* holder = new QWidget();
        // The page area is not measured again; the new page gets the size the others have.
        holder->setMinimumSize(s_->holders.empty() ? QSize(1, 1) : s_->holders.front()->minimumSize());
        s_->holders.push_back(holder);
        // The first tab put into an empty tab widget becomes current and would otherwise run
        // Activate.
        ++s_->quiet;
        s_->tabs->addTab(holder, ToQString(page->Description().caption));
        --s_->quiet;
    }
}

int PropertySheet::PageCount() const { return static_cast<int>(s_->pages.size()); }
PropertyPage* PropertySheet::GetPage(int index) const {
    return index >= 0 && index < PageCount() ? s_->pages[index] : nullptr;
}
int PropertySheet::PageIndex(const PropertyPage* page) const {
    auto it = std::find(s_->pages.begin(), s_->pages.end(), page);
    return it == s_->pages.end() ? -1 : static_cast<int>(it - s_->pages.begin());
}
// Read and range-checked by the next Build; an open sheet does not change its page.
void PropertySheet::SetStartPage(int index) { s_->startPage = index; }
int PropertySheet::ActivePageIndex() const { return s_->active; }
PropertyPage* PropertySheet::ActivePage() const { return GetPage(s_->active); }
bool PropertySheet::SetActivePage(int index) { return s_->Activate(index, false); }
bool PropertySheet::UserSelectPage(int index) { return s_->Activate(index, true); }

// Layout reflects this at once, but the button widgets change with the next Build, as for
// ReplaceButton and AddButton.
void PropertySheet::ShowHelpButton(bool show) { s_->showHelp = show; }
void PropertySheet::ShowApplyButton(bool show) { s_->showApply = show; }

bool PropertySheet::IsApplyEnabled() const { return s_->applyEnabled; }

// The key is the original standard id, so a second call for it overwrites the first. Text and
// enabling are afterwards set under newId.
void PropertySheet::ReplaceButton(int id, int newId, std::string text) {
    s_->replaced[id] = {newId, std::move(text)};
}

void PropertySheet::AddButton(int id, std::string text, int beforeId) {
    if (HasButton(id)) return;
    s_->added.push_back({id, std::move(text), beforeId});
}

bool PropertySheet::HasButton(int id) const {
    for (const SheetButtonDef& d : s_->Layout())
        if (d.id == id) return true;
    return false;
}

// Changes a live button at once and keeps the text for later builds.
void PropertySheet::SetButtonText(int id, std::string text) {
    if (auto it = s_->buttons.find(id); it != s_->buttons.end()) it->second->setText(ToQString(text));
    s_->texts[id] = std::move(text);
}

std::string PropertySheet::ButtonText(int id) const {
    for (const SheetButtonDef& d : s_->Layout())
        if (d.id == id) return d.text;
    return std::string();
}

void PropertySheet::EnableButton(int id, bool enable) {
    // Apply's state comes from the modified pages and cannot be set by hand, unless the button was
    // replaced.
    if (id == dlgid::Apply && !s_->replaced.count(dlgid::Apply)) return;
    s_->enabled[id] = enable;
    if (auto it = s_->buttons.find(id); it != s_->buttons.end()) it->second->setEnabled(enable);
}

bool PropertySheet::IsButtonEnabled(int id) const { return HasButton(id) && s_->Enabled(id); }

// Clicks, Enter, Escape, closing the window and the modal answerer's reply all arrive here.
// Replaced and added buttons go to OnButton, and only when enabled.
void PropertySheet::PressButton(int id) {
    CtlDispatchScope scope;
    for (const SheetButtonDef& d : s_->Layout()) {
        if (d.id != id || d.standard) continue;
        if (s_->Enabled(id)) OnButton(id);
        return;
    }
    // Also reached by ids not in the row: with Cancel replaced by another id, Escape still runs
    // OnCancel.
    switch (id) {
    case dlgid::Ok: OnOK(); break;
    case dlgid::Cancel: OnCancel(); break;
    case dlgid::Apply: OnApply(); break;
    case dlgid::Help: OnHelp(); break;
    default: break;
    }
}

// Returns the value given to EndDialog, or Failed when the sheet is already running, cannot be
// built or stops without EndDialog. The window is only hidden afterwards, so the page controls can
// still be read until the next Build or the destructor.
int PropertySheet::DoModal(Window* owner) {
    // Build would tear down the window of the run in progress.
    if (s_->running) return dlgid::Failed;
    if (!s_->Build(owner, nullptr, Point{})) return dlgid::Failed;
    s_->running = true;
    DlgCenter(s_->top);
    {
        CtlDispatchScope scope;
        OnInitDialog();
    }
    // With an answerer no event loop runs: its answer is pressed like a button. The sheet may
    // already have ended in OnInitDialog, and then neither way is taken.
    if (!s_->ended && HasModalAnswerer()) {
        ModalScope modal;
        Window::CancelCapture();
        s_->top->show();
        s_->top->activateWindow();
        int answer = CallModalAnswerer(*this);
        if (!s_->ended && s_->top) {
            PressButton(answer);
            if (!s_->ended) {
                s_->ended = true;
                // OK or Cancel that did not end the sheet, for example because a page refused to
                // be left, counts as Failed. Any other number becomes the result itself.
                s_->result = (answer == dlgid::Ok || answer == dlgid::Cancel) ? dlgid::Failed : answer;
            }
        }
    } else if (!s_->ended) {
        DlgRunModal(
            s_->top, [this] { return s_->ended; }, s_->loop);
    }
    if (s_->top) {
        s_->top->hide();
        s_->top->setWindowModality(Qt::NonModal);
    }
    s_->running = false;
    return s_->ended ? s_->result : dlgid::Failed;
}

// The host page must already have its panel, so this can be called from its OnInitDialog at the
// earliest.
bool PropertySheet::CreateInPage(PropertyPage& page, Point at) {
    if (s_->running || !page.panelImpl()->panel) return false;
    if (!s_->Build(nullptr, &page, at)) return false;
    {
        CtlDispatchScope scope;
        OnInitDialog();
    }
    s_->top->show();
    return true;
}

bool PropertySheet::IsInPage() const { return s_->inPage; }

void PropertySheet::EndDialog(int result) {
    if (s_->inPage) return;  // the outer sheet ends
    s_->ended = true;
    s_->result = result;
    // There may be no loop, as under an answerer or before the run starts; the ended flag is then
    // enough.
    if (s_->loop) s_->loop->exit();
}

bool PropertySheet::HasEnded() const { return s_->ended; }
int PropertySheet::Result() const { return s_->result; }
void PropertySheet::CenterOnOwner() { DlgCenter(s_->top); }
PromptStrip& PropertySheet::Prompt() { return s_->strip; }

bool PropertySheet::OnInitDialog() { return true; }

// Only pages that were opened have controls to read, so the others are passed over.
void PropertySheet::OnOK() {
    if (PropertyPage* page = ActivePage(); page && !page->OnKillActive()) return;
    for (PropertyPage* page : s_->pages)
        if (page->initialised_) page->OnOK();
    EndDialog(dlgid::Ok);
}

// Unlike OnOK this does not ask OnKillActive, so a page cannot refuse it.
void PropertySheet::OnCancel() {
    for (PropertyPage* page : s_->pages)
        if (page->initialised_) page->OnCancel();
    EndDialog(dlgid::Cancel);
}

void PropertySheet::OnApply() {
    if (PropertyPage* page = ActivePage(); page && !page->OnKillActive()) return;
    // The first refusal stops here and leaves the modified flags as they are, though the pages
    // before it have already been applied.
    for (PropertyPage* page : s_->pages)
        if (page->initialised_ && !page->OnApply()) return;
    // Cleared directly instead of through SetModified, so UpdateApply runs once.
    for (PropertyPage* page : s_->pages) page->modified_ = false;
    s_->UpdateApply();
}

void PropertySheet::OnPrompt(int id) {
    if (s_->strip.IsAttached()) s_->strip.ShowPromptById(id);
}

bool PropertySheet::OnClose() {
    PressButton(dlgid::Cancel);
    return false;
}

}  // namespace platform
