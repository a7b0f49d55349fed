// The local tool bar in its window: the buttons it hands its host frame.
#include <cctype>
#include <cstring>

#include "core/cmdline.h"
#include "platform/frame.h"
#include "shell/localtoolbar.h"
#include "shell/statusbar.h"

namespace {

// Pictures are short texts: a few buttons read better as a sign.
std::string tw_ButtonLabel(int row) {
    // Names are matched exactly, capitals included; a name that is not in this table gets a
    // shortened label below.
    static constexpr struct {
        const char* name;
        const char* label;
    } kSigns[] = {{"ZOOMIN", "Z+"},  {"ZOOMOUT", "Z-"},  {"LINE", "/"},    {"RECT", "[ ]"},   {"ELLIPSE", "( )"},
                  {"LEFTBRK", "{"},  {"RIGHTBRK", "}"},  {"BOTHBRK", "{}"}, {"START", "Run"},  {"STOP", "Stp"},
                  {"PAUSE", "||"},   {"XAXIS", "X"},     {"YAXIS", "Y"},    {"DIAM", "<>"},    {"TEXT", "A"},
                  {"HELP", "?"},     {"INFO", "i"},      {"PLUS", "+"},     {"NEXT", ">"},     {"NEXTIN", ">|"}};
    // A negative row means that the command has no button row to take a name from.
    if (row < 0) return "?";
    const char* name = CommandButtonRowAt(row).name;
    for (const auto& s : kSigns)
        if (std::strcmp(s.name, name) == 0) return s.label;
    std::string label;
    // At most three characters, the first as it stands and the rest in lower case: "SAVE" would
    // give "Sav". The cast is needed because tolower is undefined for negative char values.
    for (const char* c = name; *c && label.size() < 3; ++c)
        label += static_cast<char>(label.empty() ? *c : std::tolower(static_cast<unsigned char>(*c)));
    return label;
}

// The tool tip is the second part of the command's text; the first is the
// status-bar prompt.
std::string tw_ButtonTip(int command) {
    const std::string text = PromptTextForId(command);
    const size_t br = text.find('\n');
    // Text without a line break serves whole as the tip.
    return br == std::string::npos ? text : text.substr(br + 1);
}

}  // namespace

std::vector<platform::LocalToolItem> LocalToolItems(const std::vector<LocalToolSlot>& slots) {
    std::vector<platform::LocalToolItem> items;
    for (const LocalToolSlot& s : slots) {
        // Hidden slots are dropped, so an item's position need not match its slot's.
        if (!s.visible) continue;
        platform::LocalToolItem item;
        item.command = s.command;
        // A slot with command 0 still takes its place in the row, but with no label, tip or state.
        if (s.command != 0) {
            item.check = s.check;
            item.dropDown = s.dropDown;
            item.label = tw_ButtonLabel(FindCommandButtonRow(s.command));
            item.tip = tw_ButtonTip(s.command);
        }
        items.push_back(std::move(item));
    }
    return items;
}

// The new host is stored before any test, so it changes even when nothing is rebuilt. An empty bar
// gives 0 in batch mode too, because that test comes first; otherwise batch mode counts as success
// without touching the host.
int CToolBar2::RebuildButtons(platform::MdiChild* newHost) {
    host = newHost;
    if (buttons.empty()) return 0;
    if (BatchMode() != 0) return 1;
    if (!host || !host->Exists()) return 0;
    host->SetLocalToolBar(LocalToolItems(LocalToolSlots(buttons, shapeEditor)), top != 0);
    host->SetLocalToolBarFixedSide(fixed != 0);
    return 1;
}
