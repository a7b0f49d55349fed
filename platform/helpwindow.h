// The help window: one window of the program that shows the pages of a help
// book, with the book's contents as a tree, a search over its pages, Back and
// Forward through the pages seen, and links between pages. The window knows
// nothing of where pages come from: the book behind it answers by topic.
#pragma once

#include <string>
#include <vector>

namespace platform {

// One line of the contents tree: `depth` 0 is a top-level entry, each deeper
// line hangs under the last line one level above it.
struct HelpContentsLine {
    std::string topic;
    std::string title;
    int depth = 0;
};

struct HelpSearchHit {
    std::string topic;
    std::string title;
};

// What the window asks of the book it shows.
class HelpBookSource {
public:
    virtual ~HelpBookSource() = default;
    virtual std::vector<HelpContentsLine> Contents() = 0;
    // The page of a topic as HTML; never empty (a topic without a page of its
    // own gets a page that says so). Links inside the page name topics: an
    // href "transient-limits.html" or "topic:7006".
    virtual std::string PageHtml(const std::string& topic) = 0;
    virtual std::string PageTitle(const std::string& topic) = 0;
    // The pages whose text holds every word of `words`, best first.
    virtual std::vector<HelpSearchHit> Search(const std::string& words) = 0;
};

// The one help window. It opens on first use and stays until the user
// closes it; it never blocks.
class HelpWindow {
public:
    // The window for `book` (made on first call; later calls keep the first
    // book unless another is given).
    static HelpWindow& Open(HelpBookSource& book);
    // The window when it exists, else null.
    static HelpWindow* Existing();

    virtual ~HelpWindow() = default;
    // Shows a topic's page (added to the Back list) and brings the window up.
    virtual void ShowTopic(const std::string& topic) = 0;
    // Shows the contents tab, or the search tab with `words` searched.
    virtual void ShowContents() = 0;
    virtual void ShowSearch(const std::string& words) = 0;
    virtual bool GoBack() = 0;
    virtual bool GoForward() = 0;
    // A link clicked in the page: follows it as the browser would.
    virtual void FollowLink(const std::string& href) = 0;

    virtual bool IsVisible() const = 0;
    virtual std::string CurrentTopic() const = 0;
    virtual std::string Title() const = 0;
    // The page's text as shown (no markup).
    virtual std::string PageText() const = 0;
    // The search tab's hits, by title, as listed.
    virtual std::vector<std::string> SearchHits() const = 0;
    virtual void Close() = 0;
};

}  // namespace platform
