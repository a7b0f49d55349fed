/*
 * Rebuilds the tail of two menus in place: old entries are found by command id, removed, and
 * appended anew from the recent list or the host's child windows. The text of a window entry is
 * also the key by which DocumentOfWindowEntry finds its document, so the numbering and that lookup
 * must change together. The rest answers the commands in a fixed id table: choosing one reports a
 * message, and its menu entry is greyed.
 */
#include "shell/ui/menus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/recentlist.h"
#include "core/report_port.h"
#include "core/result.h"
#include "platform/frame.h"
#include "platform/menu.h"
#include "shell/document.h"
#include "shell/ui/mainframe.h"

namespace {

constexpr size_t kExitTextSize = 81;

// The prefix is three characters long for numbers 1 to 9, as in "&3 ", and longer from 10 on.
std::string mu_Numbered(int number, const char* text) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "&%d ", number);
    return prefix + std::string(text);
}

}  // namespace

void UpdateRecentFilesMenu(platform::Menu& file) {
    // The list, its separator and Exit always end the pop-up: everything from
    // the first recent entry on is the previous list's.
    int first = -1;
    for (int pos = 0; pos < file.ItemCount() && first < 0; ++pos) {
        const platform::Menu::ItemInfo item = file.ItemAt(pos);
        if (!item.popup && item.id >= kCmdRecentFileFirst && item.id <= kCmdRecentFileLast) first = pos;
    }
    if (first >= 0)
        while (file.ItemCount() > first) file.RemoveAt(file.ItemCount() - 1);
    // Still needed when no recent entry was found, because then nothing was cut off and the old
    // Exit is in place.
    file.RemoveItem(kCmdExit);
    const RecentList& recent = RecentFiles();
    int number = 0;
    // The id follows the index and not the number shown: if entry 1 is empty, entry 2 reads "&2"
    // but has the id kCmdRecentFileFirst + 2.
    for (int j = 0; j < recent.Count() && j <= kCmdRecentFileLast - kCmdRecentFileFirst; ++j) {
        const char* text = recent.Text(j);
        if (!text || !*text) continue;
        file.AddItem(kCmdRecentFileFirst + j, mu_Numbered(++number, text));
    }
    if (number) file.AddSeparator();
    const char* exitText = GetMessageText(17340);
    std::string exit = exitText ? exitText : "E&xit\tAlt+F4";
    // A text of 81 characters or more is cut to 80.
    if (exit.size() >= kExitTextSize) exit.resize(kExitTextSize - 1);
    file.AddItem(kCmdExit, exit);
}

void RemoveItemsInRange(platform::Menu& popup, int position, int firstId, int count) {
    if (popup.ItemCount() > position) popup.RemoveAt(position);
    // Counts down so that a removal does not shift the positions still to be looked at.
    for (int pos = popup.ItemCount() - 1; pos >= 1; --pos) {
        const int id = popup.ItemAt(pos).id;
        if (id >= firstId && id < firstId + count) popup.RemoveAt(pos);
    }
}

void UpdateWindowsMenu(platform::Menu& windows) {
    int firstRemoved = -1;
    // Also from the end, so firstRemoved finishes as the lowest position removed and the list's
    // separator is looked for just before it.
    for (int pos = windows.ItemCount() - 1; pos >= 0; --pos) {
        const platform::Menu::ItemInfo item = windows.ItemAt(pos);
        if (item.popup) continue;
        if (item.id >= kCmdWindowFirst && item.id <= kCmdMoreWindows + 1) {
            windows.RemoveAt(pos);
            firstRemoved = pos;
        }
    }
    if (firstRemoved > 0 && windows.ItemAt(firstRemoved - 1).separator) windows.RemoveAt(firstRemoved - 1);

    platform::MainFrame* host = GetDocumentHost();
    if (!host || host->Children().empty()) return;
    windows.AddSeparator();
    int added = 0;
    for (platform::MdiChild* child : host->Children()) {
        if (!child->IsVisible()) continue;
        CMDIFrame* frame = FindViewOfFrameWindow(child);
        if (!frame || !frame->view || !frame->GetDocument()) continue;
        // Tested before adding: 65288 - 65280 + 1 = 9 entries fit, and only a tenth window that
        // qualifies brings the extra entry.
        if (added == kCmdWindowLast - kCmdWindowFirst + 1) {
            windows.AddItem(kCmdMoreWindows, "More Windows...");
            return;
        }
        ++added;
        windows.AddItem(kCmdWindowFirst + added - 1, mu_Numbered(added, frame->GetDocument()->PathName()));
    }
}

CDoc* DocumentOfWindowEntry(const platform::Menu& windows, int commandId) {
    const std::string text = windows.ItemText(commandId);
    if (text.size() < 3) return nullptr;
    // Skips "&n ", which has a single digit because the list stops at nine. The rest must equal
    // the path exactly; among equal paths the first document with a main view wins.
    const std::string path = text.substr(3);
    for (CDoc* doc = FirstDocument(); doc; doc = doc->NextDocument())
        if (doc->MainView() && path == doc->PathName()) return doc;
    return nullptr;
}

// ---- commands waiting for their windows -------------------------------------------------

namespace {

// By the window or dialog each belongs to. An id leaves this table when its
// owner answers it.
const std::vector<int>& mu_UnbuiltIds() {
    static const std::vector<int> ids = [] {
        std::vector<int> list = {
            // Model: the model library window.
            15330,
        };
        // IsUnbuiltCommand searches by halves, which needs ascending order, so ids may be added
        // above in any order.
        std::sort(list.begin(), list.end());
        return list;
    }();
    return ids;
}

}  // namespace

bool IsUnbuiltCommand(int id) {
    const std::vector<int>& ids = mu_UnbuiltIds();
    return std::binary_search(ids.begin(), ids.end(), id);
}

bool UnbuiltCommandTarget::OnCommand(int id) {
    if (!IsUnbuiltCommand(id)) return false;
    Reporter().Report(Message(kResultNotBuilt));
    return true;
}

bool UnbuiltCommandTarget::OnUpdateCommand(platform::CommandState& state) {
    // A menu entry nothing before here answered has no handler either:
    // greyed, as the waiting ones are, rather than chosen to no effect.
    if (!IsUnbuiltCommand(state.Id()) && !state.FromMenu()) return false;
    state.Enable(false);
    state.Check(false);
    return true;
}

UnbuiltCommandTarget& UnbuiltCommands() {
    static UnbuiltCommandTarget target;
    return target;
}
