/*
 * Swaps three pop-ups of the main menu bar for the analysis menus and later puts them back.
 * InstallAnalysisMenus checks the bar, copies the old pop-ups into the caller's SavedMainMenus,
 * removes them and has the Build functions fill the new ones. RestoreMainMenus rebuilds the old
 * ones from that same object, whose installed flag makes a repeated call of either do nothing. The
 * lists of 3D, Performance and FFT windows are filled as their pop-up is about to show, from the
 * session shown then. Bar positions are fixed numbers, so removals and insertions must keep their
 * order.
 */
#include "plots/ui/analysismenus.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "core/analysiskind.h"
#include "analysis/start.h"
#include "platform/menu.h"
#include "plots/dependentwindows.h"
#include "plots/g2ddoc.h"
#include "shell/ui/menus.h"

namespace {

// Positions of the main menu bar the analysis menus replace and take.
constexpr int kComponentPosition = 2;
// Counted in the bar after the three old pop-ups are gone, unlike the other positions here, which
// hold for the bar with them in place. The Scope and Monte Carlo menus follow at 5 and 6.
constexpr int kAnalysisKindPosition = 4;
constexpr int kAnalysisPosition = 5;
constexpr int kDesignPosition = 6;

// Index i here, in the positions arrays and in SavedMainMenus::popups means the same pop-up, so
// the three must keep one order. These texts also become the titles of the restored pop-ups.
const char* const kReplacedTitles[3] = {"&Component", "&Analysis", "&Design"};

// One row of a menu table; a separator's text is never read and may be null.
struct am_Entry {
    int id;  // 0: a separator
    const char* text;
};

// Appends in table order and clears nothing, so a menu can be built from several calls with
// sub-menus added between them.
void am_Add(platform::Menu& menu, std::initializer_list<am_Entry> entries) {
    for (const am_Entry& e : entries) {
        if (e.id)
            menu.AddItem(e.id, e.text);
        else
            menu.AddSeparator();
    }
}

// Copies the menu depth first, a nested pop-up becoming the children of its item. Only the id, the
// text and the separator and pop-up flags are taken, so nothing else about an item comes back
// through am_Fill.
std::vector<MenuSnapshot::Item> am_Copy(platform::Menu& menu) {
    std::vector<MenuSnapshot::Item> items;
    for (int pos = 0; pos < menu.ItemCount(); ++pos) {
        const platform::Menu::ItemInfo info = menu.ItemAt(pos);
        MenuSnapshot::Item item;
        item.id = info.id;
        item.text = info.text;
        item.separator = info.separator;
        item.popup = info.popup;
        if (info.popup)
            if (platform::Menu* popup = menu.PopupAt(pos)) item.children = am_Copy(*popup);
        items.push_back(std::move(item));
    }
    return items;
}

// The reverse of am_Copy: appends the copied items in order and recurses into pop-ups. A pop-up
// copied without children comes back as an empty one.
void am_Fill(platform::Menu& menu, const std::vector<MenuSnapshot::Item>& items) {
    for (const MenuSnapshot::Item& item : items) {
        if (item.separator)
            menu.AddSeparator();
        else if (item.popup)
            am_Fill(menu.AddPopup(item.text), item.children);
        else
            menu.AddItem(item.id, item.text);
    }
}

// Drops every '&', so that titles compare equal wherever their mnemonic stands: "&Design" and
// "De&sign" both give "Design".
std::string am_Plain(std::string text) {
    std::erase(text, '&');
    return text;
}

// Whether the pop-up at the position carries the title ("&" aside).
bool am_TitleAt(platform::Menu& bar, int pos, const char* title) {
    const platform::Menu::ItemInfo info = bar.ItemAt(pos);
    return info.popup && am_Plain(info.text) == am_Plain(title);
}

// The most windows of one family the list shows.
constexpr int kMostFamilyWindows = 10;

// The family's windows of the analysis shown, listed in its pop-up.
void am_ListWindows(platform::Menu& popup, DependentWindowKind kind, int firstId) {
    std::vector<std::string> titles;
    // Without a shown session, a document or its plot, titles stays empty, and the call below
    // still runs to clear what an earlier opening listed.
    analysis::AnalysisSession* open = analysis::ShownSession();
    if (CG2DDoc* plot = open && open->document ? AnalysisDocumentOf(open->document) : nullptr)
        for (const DependentWindowEntry& entry : DependentPlotWindows().ListWindows(kind, *plot))
            titles.push_back(entry.Title);
    FillShowWindowItems(popup, firstId, kMostFamilyWindows, titles);
}

}  // namespace

// A title of up to 40 characters is shown whole; from 41 on it becomes its first 35 and "...", 38
// in all. The cut comes before the '&' doubling, so it counts characters of the title and can't
// split a doubled pair. "A&B" gives "Show A&&B", as a single '&' would mark a mnemonic.
std::string ShowWindowItemText(const std::string& title) {
    const std::string shown = title.size() >= 41 ? title.substr(0, 35) + "..." : title;
    std::string text = "Show ";
    for (char c : shown) {
        if (c == '&') text += '&';
        text += c;
    }
    return text;
}

// Rebuilds the list below the pop-up's first two items, its Add and Delete commands, which are
// kept. Everything from position 2 on goes first, since the pop-up is filled anew at each opening
// and would otherwise gather duplicates. The title at index k gets the id firstId + k: with
// firstId 14603 and most 10, the ids run from 14603 to 14612, and further titles are left out.
void FillShowWindowItems(platform::Menu& popup, int firstId, int most, const std::vector<std::string>& titles) {
    while (popup.ItemCount() > 2) popup.RemoveAt(2);
    if (titles.empty()) return;
    popup.AddSeparator();
    for (size_t k = 0; k < titles.size() && static_cast<int>(k) < most; ++k)
        popup.AddItem(firstId + static_cast<int>(k), ShowWindowItemText(titles[k]));
}

// HasPlotWindow is the only guard of the index, so it may accept no kind outside 0 to 3 unless the
// table grows with it.
std::string AnalysisMenuTitle(int kind) {
    static const char* const titles[4] = {"&Transient", "&AC", "&DC", "&Distortion"};
    return HasPlotWindow(kind) ? titles[kind] : "&Analysis";
}

void BuildAnalysisKindMenu(platform::Menu& menu) {
    am_Add(menu, {{16068, "&Run\tF2"},
                  {16071, "&Limits...\tF9"},
                  {18100, "&Stepping...\tF11"},
                  {17177, "&Animate Options..."},
                  {18899, "&Optimize...\tCtrl+F11"},
                  {17151, "Analysis &Window\tF4"},
                  {17176, "&Watch\tCtrl+W"},
                  {17179, "&Breakpoints...\tAlt+F9"}});
    platform::Menu& threeD = menu.AddPopup("&3D Windows");
    // Exactly two fixed items must stand here and in the two pop-ups below, because
    // FillShowWindowItems removes everything after the second.
    am_Add(threeD, {{14600, "&Add 3D Window..."}, {14602, "&Delete 3D Window..."}});
    threeD.SetAboutToShow([](platform::Menu& popup) { am_ListWindows(popup, DependentWindowKind::ThreeD, 14603); });
    platform::Menu& performance = menu.AddPopup("&Performance Windows");
    am_Add(performance, {{14570, "&Add Performance Window..."}, {14572, "&Delete Performance Window..."}});
    performance.SetAboutToShow(
        [](platform::Menu& popup) { am_ListWindows(popup, DependentWindowKind::Performance, 14573); });
    platform::Menu& fft = menu.AddPopup("&FFT Windows");
    am_Add(fft, {{14650, "&Add FFT Window..."}, {14651, "&Delete FFT Window..."}});
    fft.SetAboutToShow([](platform::Menu& popup) { am_ListWindows(popup, DependentWindowKind::FFT, 14652); });
    am_Add(menu, {{17150, "&Numeric Output\tF5"},
                  {5400, "State &Variables Editor...\tF12"},
                  {18700, "Reduce &Data Points..."},
                  {0, nullptr},
                  {17153, "E&xit Analysis\tF3"}});
}

// Expects an empty menu: everything is appended in the order of the calls, so moving a sub-menu
// means moving its call between the am_Add tables.
void BuildScopeMenu(platform::Menu& menu) {
    am_Add(menu, {{17167, "&Delete All Objects"}});
    // The drawing modes of the plot (their shape popup's texts).
    am_Add(menu.AddPopup("&Graphics"), {{17568, "&Line"},
                                        {17569, "&Ellipse"},
                                        {17570, "&Rectangle"},
                                        {17571, "&Diamond"},
                                        {17572, "&Arc"},
                                        {17573, "{"},
                                        {17574, "}"},
                                        {17575, "{}"},
                                        {17578, "&Pie"},
                                        {17588, "Poly&gon"}});
    am_Add(menu, {{17168, "&Auto Scale\tF6"}, {17632, "&Restore Limit Scales\tCtrl+Home"}});
    am_Add(menu.AddPopup("&View"), {{18400, "&Data Points"},
                                    {18401, "&Ruler"},
                                    {18402, "&Tokens"},
                                    {18403, "&Horizontal Axis Grids"},
                                    {18404, "&Vertical Axis Grids"},
                                    {18405, "&Minor Log Grids"},
                                    {18408, "Minor Log Grids &2 5"},
                                    {18409, "&Label All Minor Grids"},
                                    {18406, "&Baseline"},
                                    {18407, "&Plus Mark"},
                                    {18047, "Horizontal &Cursor"}});
    am_Add(menu.AddPopup("&Trackers"),
           {{16500, "&Cursor\tCtrl+Shift+C"}, {16501, "&Intercept\tCtrl+I"}, {16502, "&Mouse\tCtrl+M"}});
    am_Add(menu.AddPopup("&Cursor Functions"), {{18670, "&Next Simulation Data Point"},
                                                {18671, "Next &Interpolated Data Point"},
                                                {18672, "&Peak"},
                                                {18673, "&Valley"},
                                                {18674, "&High"},
                                                {18675, "&Low"},
                                                {18676, "In&flection"},
                                                {18677, "&Global High"},
                                                {18678, "Global Lo&w"},
                                                {18686, "&Top\tAlt+Home"},
                                                {18685, "&Bottom\tAlt+End"}});
    am_Add(menu, {{40021, "&Label Data Points"},
                  {18687, "Label &Branches"},
                  {0, nullptr},
                  {17268, "&Normalize at Cursor\tCtrl+N"},
                  {17269, "Normalize at &Minimum"},
                  {17270, "Normalize at Ma&ximum"},
                  {0, nullptr},
                  {17182, "Go to &X...\tShift+Ctrl+X"},
                  {17183, "Go to &Y...\tShift+Ctrl+Y"},
                  {17190, "Go to &Performance..."},
                  {17194, "Go to Branc&h..."},
                  {0, nullptr},
                  {17184, "Tag &Left Cursor\tCtrl+L"},
                  {17185, "Tag &Right Cursor\tCtrl+R"},
                  {17186, "Tag H&orizontal\tShift+Ctrl+H"},
                  {17187, "Tag V&ertical\tShift+Ctrl+V"},
                  {0, nullptr},
                  {24101, "Thumb N&ail Plot"},
                  {17188, "Align C&ursors"},
                  {17193, "&Keep Cursors on Same Branch"},
                  {20218, "&Same Y Scales for Each Plot Group"},
                  {24300, "Enable X &Scaling"},
                  {24301, "Enable Y S&caling"},
                  {24302, "Keep X Scales the Sam&e"}});
}

void BuildMonteCarloMenu(platform::Menu& menu) {
    am_Add(menu, {{17155, "&Options..."}, {17166, "&Statistics"}});
    am_Add(menu.AddPopup("&Histograms"), {{17154, "&Add Histogram..."}, {17181, "&Delete Histograms..."}});
}

// The kind only chooses the first menu's title; the items are the same for all kinds. The caller
// must keep saved until RestoreMainMenus, as it holds the only copy of the removed pop-ups.
void InstallAnalysisMenus(platform::Menu& bar, int kind, SavedMainMenus& saved) {
    if (saved.installed) return;
    // All three titles are checked before anything changes, so a bar laid out differently is left
    // whole and installed stays false, which makes a later RestoreMainMenus do nothing.
    if (!am_TitleAt(bar, kComponentPosition, kReplacedTitles[0]) ||
        !am_TitleAt(bar, kAnalysisPosition, kReplacedTitles[1]) ||
        !am_TitleAt(bar, kDesignPosition, kReplacedTitles[2]))
        return;
    const int positions[3] = {kComponentPosition, kAnalysisPosition, kDesignPosition};
    for (int i = 0; i < 3; ++i) {
        MenuSnapshot& snapshot = saved.popups[i];
        snapshot.text = kReplacedTitles[i];
        snapshot.items.clear();
        if (platform::Menu* popup = bar.PopupAt(positions[i])) snapshot.items = am_Copy(*popup);
        snapshot.taken = true;
    }
    // From the right, so the positions still hold.
    bar.RemoveAt(kDesignPosition);
    bar.RemoveAt(kAnalysisPosition);
    bar.RemoveAt(kComponentPosition);
    // With the old pop-ups gone, the former items 3, 4 and 7 stand at 2, 3 and 4. Inserting at 4,
    // 5 and 6 in turn moves the former item 7 back to 7.
    BuildAnalysisKindMenu(bar.InsertPopup(kAnalysisKindPosition, AnalysisMenuTitle(kind)));
    BuildScopeMenu(bar.InsertPopup(kAnalysisKindPosition + 1, "&Scope"));
    BuildMonteCarloMenu(bar.InsertPopup(kAnalysisKindPosition + 2, "&Monte Carlo"));
    UpdateMenuBitmaps(bar);
    saved.installed = true;
}

// Removes by position without looking at titles, so the analysis menus must still stand at 4 to 6
// when this is called.
void RestoreMainMenus(platform::Menu& bar, SavedMainMenus& saved) {
    if (!saved.installed) return;
    saved.installed = false;
    bar.RemoveAt(kAnalysisKindPosition + 2);
    bar.RemoveAt(kAnalysisKindPosition + 1);
    bar.RemoveAt(kAnalysisKindPosition);
    const int positions[3] = {kComponentPosition, kAnalysisPosition, kDesignPosition};
    // From the left, the reverse of the removal: each position counts the old pop-ups before it,
    // so Component must be back at 2 before Analysis can go in at 5 and Design at 6.
    for (int i = 0; i < 3; ++i) {
        MenuSnapshot& snapshot = saved.popups[i];
        if (!snapshot.taken) continue;
        am_Fill(bar.InsertPopup(positions[i], snapshot.text), snapshot.items);
        // Emptying the snapshot also clears its taken flag, so the next install starts afresh.
        snapshot = MenuSnapshot();
    }
    UpdateMenuBitmaps(bar);
}
