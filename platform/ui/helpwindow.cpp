// The help window on Qt: a contents tree and a search list on the left, the
// page in a text browser on the right, Back and Forward above. Links are not
// followed by the browser itself: every page comes from the book, so each
// click is turned into a topic and asked of the book.
#include "platform/helpwindow.h"

#include "platform/ui/helpwindow_qt.h"

#include <algorithm>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace platform {
namespace {

// The byte count is passed along with the pointer, so the text isn't cut at an embedded zero byte.
QString hw_Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string hw_S(const QString& text) { return text.toUtf8().toStdString(); }

// The topic an href names: "topic:ID", "page.html" (with or without a
// fragment), or a bare topic. Empty for a link that leaves the book.
std::string hw_TopicOfLink(const std::string& href) {
    // Everything after the six-character prefix is taken as it stands, so "topic:a/b.c" gives
    // "a/b.c" with no trimming of slashes or dots.
    if (href.rfind("topic:", 0) == 0) return href.substr(6);
    if (href.find("://") != std::string::npos || href.rfind("mailto:", 0) == 0) return "";
    // Without a '#' the find yields npos and substr keeps the whole href. A bare "#part" leaves an
    // empty topic, which FollowLink ignores.
    std::string topic = href.substr(0, href.find('#'));
    const size_t slash = topic.rfind('/');
    if (slash != std::string::npos) topic = topic.substr(slash + 1);
    // Only the last dot counts: "help/a.b.html#x" has become "a.b.html" by now and ends as "a.b".
    const size_t dot = topic.rfind('.');
    if (dot != std::string::npos) topic.resize(dot);
    return topic;
}

// Holds the widgets together with a browser-style history. ShowTopic, GoBack and GoForward change
// history_ or index_ and then call Show, which draws whatever index_ points at. Tree, search list
// and links all end in ShowTopic, so the history covers every way of reaching a page.
class QtHelpWindow final : public HelpWindow {
public:
    // book_ has to be set before Build runs, because Build ends by filling the tree from it. The
    // window is created hidden.
    explicit QtHelpWindow(HelpBookSource& book) : book_(&book) { Build(); }
    // Deleting the top widget takes its children and the connections made on it along. If Qt has
    // already destroyed it, the QPointer is null and the delete does nothing.
    ~QtHelpWindow() override { delete window_.data(); }

    void SetBook(HelpBookSource& book) {
        // Books are told apart by address, so reopening with the same one leaves the tree and its
        // expanded branches alone.
        if (book_ == &book) return;
        book_ = &book;
        FillContents();
    }

    void ShowTopic(const std::string& topic) override {
        if (topic.empty()) return;
        // Going to a new page from the middle of the history drops the pages ahead: with A, B, C
        // and index_ at B, opening D leaves A, B, D. Adding 1 to index_ rather than subtracting
        // from size() keeps the unsigned arithmetic sound when the history is empty.
        if (index_ + 1 < history_.size()) history_.resize(index_ + 1);
        history_.push_back(topic);
        index_ = history_.size() - 1;
        Show();
    }
    void ShowContents() override {
        tabs_->setCurrentIndex(0);
        // A page is loaded only the first time; later calls switch the tab and keep the page being
        // read.
        if (history_.empty()) ShowTopic("contents");
        Raise();
    }
    void ShowSearch(const std::string& words) override {
        tabs_->setCurrentIndex(1);
        search_->setText(hw_Q(words));
        // Setting the text doesn't fire returnPressed, so the search has to be started by hand.
        RunSearch();
        if (history_.empty()) ShowTopic("contents");
        Raise();
        // Focus comes last, after the window is shown and activated, so that typing goes into the
        // search box.
        search_->setFocus();
    }
    bool GoBack() override {
        // Only index_ moves and the entry stays in history_, which is what lets GoForward return
        // to it.
        if (history_.empty() || index_ == 0) return false;
        --index_;
        Show();
        return true;
    }
    bool GoForward() override {
        // Also covers an empty history, where 0 + 1 >= 0 holds.
        if (index_ + 1 >= history_.size()) return false;
        ++index_;
        Show();
        return true;
    }
    void FollowLink(const std::string& href) override {
        const std::string topic = hw_TopicOfLink(href);
        if (!topic.empty()) ShowTopic(topic);
    }
    bool IsVisible() const override { return window_ && window_->isVisible(); }
    // The empty test is needed because index_ is 0 even when there is no entry 0.
    std::string CurrentTopic() const override { return history_.empty() ? std::string() : history_[index_]; }
    std::string Title() const override { return window_ ? hw_S(window_->windowTitle()) : std::string(); }
    std::string PageText() const override { return hw_S(browser_->toPlainText()); }
    std::vector<std::string> SearchHits() const override {
        std::vector<std::string> hits;
        for (int i = 0; i < hits_->count(); ++i) hits.push_back(hw_S(hits_->item(i)->text()));
        return hits;
    }
    void Close() override {
        // Closing only hides the window, so the history and page are still there when it is raised
        // again.
        if (window_) window_->close();
    }

private:
    void Build() {
        window_ = new QWidget(nullptr, Qt::Window);
        window_->setObjectName(QStringLiteral("HelpWindow"));
        // The class keeps plain pointers to the child widgets, so closing must not delete them.
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        window_->resize(860, 600);
        auto* layout = new QVBoxLayout(window_);
        auto* bar = new QHBoxLayout;
        back_ = new QPushButton(QStringLiteral("Back"), window_);
        forward_ = new QPushButton(QStringLiteral("Forward"), window_);
        auto* contentsButton = new QPushButton(QStringLiteral("Contents"), window_);
        bar->addWidget(back_);
        bar->addWidget(forward_);
        bar->addWidget(contentsButton);
        bar->addStretch(1);
        layout->addLayout(bar);
        auto* split = new QSplitter(window_);
        tabs_ = new QTabWidget(split);
        // Created without a parent; addTab hands the tree to the tab widget, which then owns it.
        // The same goes for searchPane.
        tree_ = new QTreeWidget;
        tree_->setHeaderHidden(true);
        tabs_->addTab(tree_, QStringLiteral("Contents"));
        auto* searchPane = new QWidget;
        auto* searchLayout = new QVBoxLayout(searchPane);
        search_ = new QLineEdit(searchPane);
        search_->setPlaceholderText(QStringLiteral("Words to find"));
        auto* find = new QPushButton(QStringLiteral("Search"), searchPane);
        hits_ = new QListWidget(searchPane);
        searchLayout->addWidget(search_);
        searchLayout->addWidget(find);
        searchLayout->addWidget(hits_);
        tabs_->addTab(searchPane, QStringLiteral("Search"));
        browser_ = new QTextBrowser(split);
        // A click now only emits anchorClicked, and the handler below decides what to open.
        browser_->setOpenLinks(false);
        split->addWidget(tabs_);
        split->addWidget(browser_);
        // Pane 1 is the browser, so extra width goes to the page rather than to the tabs.
        split->setStretchFactor(1, 3);
        layout->addWidget(split, 1);

        // Each connection uses window_ as its context, so the lambdas holding this are dropped
        // when the widget is destroyed.
        QObject::connect(back_, &QPushButton::clicked, window_, [this] { GoBack(); });
        QObject::connect(forward_, &QPushButton::clicked, window_, [this] { GoForward(); });
        // Unlike ShowContents, the button always opens the contents page as a new history entry.
        QObject::connect(contentsButton, &QPushButton::clicked, window_, [this] { ShowTopic("contents"); });
        QObject::connect(browser_, &QTextBrowser::anchorClicked, window_,
                         [this](const QUrl& url) { FollowLink(hw_S(url.toString())); });
        QObject::connect(tree_, &QTreeWidget::itemActivated, window_, [this](QTreeWidgetItem* item, int) {
            // An entry whose topic is empty opens nothing, since ShowTopic returns at once.
            if (item) ShowTopic(hw_S(item->data(0, Qt::UserRole).toString()));
        });
        QObject::connect(tree_, &QTreeWidget::itemClicked, window_, [this](QTreeWidgetItem* item, int) {
            if (item) ShowTopic(hw_S(item->data(0, Qt::UserRole).toString()));
        });
        QObject::connect(search_, &QLineEdit::returnPressed, window_, [this] { RunSearch(); });
        QObject::connect(find, &QPushButton::clicked, window_, [this] { RunSearch(); });
        QObject::connect(hits_, &QListWidget::itemActivated, window_, [this](QListWidgetItem* item) {
            if (item) ShowTopic(hw_S(item->data(Qt::UserRole).toString()));
        });
        QObject::connect(hits_, &QListWidget::itemClicked, window_, [this](QListWidgetItem* item) {
            if (item) ShowTopic(hw_S(item->data(Qt::UserRole).toString()));
        });
        FillContents();
    }

    // Turns the flat list of lines into a tree. parents holds the path to the latest item, one
    // entry per level.
    void FillContents() {
        tree_->clear();
        std::vector<QTreeWidgetItem*> parents;
        for (const HelpContentsLine& line : book_->Contents()) {
            // A line can go at most one level below the one before it, and a negative depth counts
            // as 0. Depths 0, 1, 3, 1 are placed at 0, 1, 2, 1: the third line hangs under the
            // second, and the fourth goes back under the first.
            const int depth = std::max(0, std::min(line.depth, static_cast<int>(parents.size())));
            parents.resize(static_cast<size_t>(depth));
            // The constructor attaches the item to its parent, which owns it; clear() above frees
            // the old ones.
            QTreeWidgetItem* item = parents.empty() ? new QTreeWidgetItem(tree_) : new QTreeWidgetItem(parents.back());
            item->setText(0, hw_Q(line.title));
            item->setData(0, Qt::UserRole, hw_Q(line.topic));
            parents.push_back(item);
        }
    }

    void RunSearch() {
        hits_->clear();
        for (const HelpSearchHit& hit : book_->Search(hw_S(search_->text()))) {
            auto* item = new QListWidgetItem(hw_Q(hit.title), hits_);
            // The row shows the title, while the topic travels with it for the click handlers.
            item->setData(Qt::UserRole, hw_Q(hit.topic));
        }
    }

    // Needs a non-empty history with index_ inside it; the callers make sure of that first.
    void Show() {
        const std::string topic = history_[index_];
        browser_->setHtml(hw_Q(book_->PageHtml(topic)));
        window_->setWindowTitle(hw_Q(book_->PageTitle(topic) + " - Tarnwick Help [" + topic + "]"));
        // These conditions mirror the tests in GoBack and GoForward, so a button is enabled just
        // when its move would succeed.
        back_->setEnabled(index_ > 0);
        forward_->setEnabled(index_ + 1 < history_.size());
        Raise();
    }

    void Raise() {
        window_->show();
        window_->raise();
        window_->activateWindow();
    }

    // Not owned: the book must stay alive while the window can still ask it for pages or searches.
    HelpBookSource* book_;
    QPointer<QWidget> window_;
    QPushButton* back_ = nullptr;
    QPushButton* forward_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListWidget* hits_ = nullptr;
    QTextBrowser* browser_ = nullptr;
    std::vector<std::string> history_;
    // Position of the page on show; it means something only while history_ has entries.
    size_t index_ = 0;
};

QtHelpWindow* hw_window = nullptr;

}  // namespace

// Builds the single window on first use and afterwards only changes its book. Nothing is shown
// until one of the Show methods is called, and the reference holds until DestroyHelpWindow.
HelpWindow& HelpWindow::Open(HelpBookSource& book) {
    if (!hw_window) {
        hw_window = new QtHelpWindow(book);
    } else {
        hw_window->SetBook(book);
    }
    return *hw_window;
}

// Null before the first Open and after DestroyHelpWindow; asking never creates the window.
HelpWindow* HelpWindow::Existing() { return hw_window; }

void DestroyHelpWindow() {
    delete hw_window;
    // Clearing the pointer lets a later Open build a new window instead of using the deleted one.
    hw_window = nullptr;
}

}  // namespace platform
