/*
 * Searches the definitions of the loaded libraries by one field or by all four, turns the hits
 * into list rows or a text file, and fills the recent-component part of a menu. The search hands
 * out pointers to the library definitions, which the row and file writers then read. Recent
 * entries are held as names and looked up again on each use, so an entry whose component is gone
 * yields null.
 */
#include "library/compfind.h"

#include <algorithm>
#include <cstring>

#include "core/chars.h"
#include "core/desktop.h"
#include "core/filestream.h"
#include "core/paths.h"
#include "core/recentlist.h"
#include "core/report_port.h"
#include "core/result.h"
#include "library/component_library.h"
#include "platform/menu.h"

namespace {

// The document kind of a plain text window.
constexpr int kCfTextDocumentKind = 2;

// An absent or empty field matches nothing, not even an empty search text. WildcardMatch signals a
// match with 0, FindTextNoCase with a non-null pointer.
bool cf_Matches(const char* field, const char* text, bool beginningOfLine) {
    if (!field || !*field) return false;
    return beginningOfLine ? WildcardMatch(text, field) == 0 : FindTextNoCase(field, text) != nullptr;
}

const char* cf_TypeName(const ComponentDef* d) {
    const ComponentType* row = d->TypeRow();
    return row ? row->name : nullptr;
}

}  // namespace

std::vector<ComponentDef*> FindComponents(const char* text, int field, bool beginningOfLine) {
    std::vector<ComponentDef*> found;
    if (!text) text = "";
    for (int i = 0; i < ComponentLibraryCount(); ++i) {
        for (ComponentDef* d = ComponentLibraryAt(i)->First(); d; d = d->Next()) {
            if (!*d->Name() || d->type == kTypeShort) continue;
            // The order follows the Field values, so that field - kName is the index: kDefinition,
            // 13042 - 13040 = 2, picks the type name.
            const char* fields[4] = {d->Name(), d->ShapeName(), cf_TypeName(d), d->Memo()};
            bool match = false;
            if (field == compfind::kAll) {
                for (const char* f : fields)
                    if ((match = cf_Matches(f, text, beginningOfLine))) break;
            } else if (field >= compfind::kName && field <= compfind::kMemo) {
                match = cf_Matches(fields[field - compfind::kName], text, beginningOfLine);
            }
            if (match) found.push_back(d);
        }
    }
    return found;
}

std::string FindRowText(const ComponentDef* definition) {
    std::string row = definition->Name();
    if (*definition->Memo()) row += std::string("\t[") + definition->Memo() + "]";
    return row;
}

int WriteFindFile(const std::vector<ComponentDef*>& found) {
    char path[kPathSize];
    MakeUserPath(path, compfind::kFindFileName);
    std::string text;
    for (const ComponentDef* d : found) text += std::string(d->Name()) + " " + d->Memo() + "\n";
    if (const int code = ReplaceFileContents(path, text); code != 0) {
        // kResultShown means the user has been told already, so just the other codes are reported
        // here; either way the caller need not report again.
        if (code != kResultShown) Reporter().Report(Message(code).Args(path));
        return kResultShown;
    }
    const int code = DocumentOpener().OpenFileOfKind(path, kCfTextDocumentKind);
    // kResultNotBuilt counts as success, since the file has been written by then.
    return code == kResultNotBuilt ? 0 : code;
}

std::string& LastFindText() {
    static std::string text;
    return text;
}

ComponentDef* GetRecentComponent(int index, std::string* caption) {
    const char* name = RecentComponents().Text(index);
    ComponentDef* found = name && *name ? FindComponentByName(name, nullptr, true) : nullptr;
    // The lookup can answer with the ComponentNotFound() marker, which callers must not take for a
    // real definition.
    if (found == ComponentNotFound()) found = nullptr;
    if (caption) {
        char text[256];
        *caption = found ? GetComponentCaption(found, text, sizeof text) : "";
    }
    return found;
}

void AppendRecentComponents(platform::Menu& menu) {
    bool first = true;
    const int count = std::min(RecentComponents().Count(), compfind::kRecentSlots);
    for (int j = 0, shown = 0; j < count; ++j) {
        const char* name = RecentComponents().Text(j);
        if (!name || !*name) continue;
        if (first) menu.AddSeparator();
        first = false;
        ++shown;
        // The command carries the list index j, while the digit counts the entries shown: with
        // entry 1 unnamed, entry 2 gets "&2" and command 17352.
        menu.AddItem(compfind::kFirstRecent + j, "&" + std::to_string(shown % 10) + " " + name);
    }
}

bool ChooseRecentComponent(int index) {
    ComponentDef* found = GetRecentComponent(index);
    if (!found) return false;
    SetCurrentComponent(found);
    return true;
}
