/*
 * Builds the caption, text and selected range shown for a part, a library root or a stretch of
 * library text. DescribeComponentSelection asks the installed port about a part and answers for a
 * library root itself; LibraryTextAround cuts a window out of a longer text.
 */
#include "library/compinfo.h"

#include <algorithm>

#include "core/port.h"
#include "library/component_library.h"

namespace {

class ci_NothingToTell final : public ComponentInfoPort {
public:
    bool DescribePart(const ComponentDef&, ComponentInfo*) override { return false; }
};

PortSlot<ComponentInfoPort, ci_NothingToTell> ci_port{"ComponentInfoPort", PortFill::kAtStartup};

}  // namespace

ComponentInfoPort& ComponentInfoSource() { return ci_port.Get(); }
ComponentInfoPort* InstallComponentInfoSource(ComponentInfoPort* port) { return ci_port.Install(port); }

ComponentInfo DescribeComponentSelection(const ComponentDef* part, const ComponentGroup* group) {
    ComponentInfo info;
    if (part) {
        // The port may have filled some fields before returning false, so they are thrown away.
        if (!ComponentInfoSource().DescribePart(*part, &info)) info = ComponentInfo{};
        return info;
    }
    if (group && !group->parent) {
        const ComponentLibrary* library = LibraryOfGroup(group);
        if (!library) return info;
        info.text = "File: " + library->path + " \r\nComponent count:" + std::to_string(library->Count());
    }
    return info;
}

ComponentInfo LibraryTextAround(const std::string& file, const std::string& text, size_t position, size_t limit) {
    ComponentInfo info;
    info.caption = "Info: " + file;
    if (position > text.size()) position = text.size();
    size_t start = position > limit / 2 ? position - limit / 2 : 0;
    // From the start of a line (the first whole one after the cut).
    if (start > 0) {
        // Searching from start - 1 keeps a line that begins exactly at the cut: its preceding
        // newline is found at once.
        const size_t nl = text.find('\n', start - 1);
        start = nl == std::string::npos || nl >= position ? position : nl + 1;
        if (start > position) start = position;
    }
    info.text = text.substr(start, limit);
    size_t lineEnd = text.find('\n', position);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    if (lineEnd > 0 && lineEnd <= text.size() && lineEnd > position && text[lineEnd - 1] == '\r') --lineEnd;
    info.selStart = static_cast<int>(position - start);
    // The window may end before the line does, so the selection is clipped to it.
    info.selEnd = static_cast<int>(std::min(lineEnd, start + info.text.size()) - start);
    return info;
}
