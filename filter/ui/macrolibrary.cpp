/*
 * Checks and creates the two-pin macro parts that stand for generated filters in the Filter.cmp
 * component library. CheckName has to run before AddPart, because AddPart hands back an existing
 * part of the name without looking at its type or pins. A new part is filled in, saved to the
 * file, indexed and then looked up again for the caller.
 */
#include "filter/ui/macrolibrary.h"

#include <strings.h>

#include <cstring>

#include "core/report_port.h"
#include "core/result.h"
#include "document/component_defs.h"
#include "filter/filtermessages.h"
#include "library/component_file.h"
#include "library/component_library.h"

namespace filter {

namespace {

constexpr const char* kFilterLibrary = "Filter.cmp";
constexpr const char* kFilterGroup = "Filters";

// Null when no library index is found for the file; CheckName then returns kResultNoMemory and
// AddPart null, neither with a report.
ComponentLibrary* FilterLibrary() {
    const int index = GetLibraryForFile(kFilterLibrary);
    return index >= 0 ? ComponentLibraryAt(index) : nullptr;
}

// A filter macro: a macro of two pins named IN and OUT; which check fails
// first gives the message.
int MismatchOf(const ComponentDef* d) {
    if (d->type != kTypeMacro) return kMsgFilterMacroNameTaken;
    if (d->pinCount != 2) return kMsgFilterMacroPinCount;
    char a[kPinNameSize], b[kPinNameSize];
    d->GetPinName(0, a, sizeof a);
    d->GetPinName(1, b, sizeof b);
    // Order counts but case does not: "in" on pin 0 and "Out" on pin 1 pass, while OUT before IN
    // fails.
    if (strcasecmp(a, "IN") != 0 || strcasecmp(b, "OUT") != 0) return kMsgFilterMacroPinLabels;
    return 0;
}

class FilterCmp final : public FilterMacroLibrary {
public:
    int CheckName(const std::string& name) override {
        RegisterFilterMessages();
        ComponentLibrary* library = FilterLibrary();
        if (!library) return kResultNoMemory;
        // A part of that name in another library is another part, whatever
        // it is: the two would shadow each other in the menus.
        ComponentDef* found = FindComponentByName(name.c_str());
        // A part already in Filter.cmp decides alone: a proper filter macro is accepted for reuse,
        // even if another library has the name too. Otherwise a clash needs an exact match, case
        // included.
        ComponentDef* own = FindInLibrary(library, name.c_str(), nullptr, false);
        int message = 0;
        if (own)
            message = MismatchOf(own);
        else if (found && std::strcmp(found->Name(), name.c_str()) == 0)
            message = kMsgFilterMacroNameTaken;
        if (!message) return 0;
        Reporter().Report(Message(message));
        return kResultShown;
    }

    ComponentDef* AddPart(const std::string& name) override {
        ComponentLibrary* library = FilterLibrary();
        if (!library) return nullptr;
        if (ComponentDef* own = FindInLibrary(library, name.c_str(), nullptr, false)) return own;
        ComponentGroup* group = FindOrAddChildGroup(&library->root, kFilterGroup);
        ComponentDef* d = group ? library->AddNew() : nullptr;
        if (!d) {
            Reporter().Report(Message(kResultNoMemory));
            return nullptr;
        }
        d->groupId = group->id;
        d->SetName(name.c_str());
        d->SetMemo("Filter");
        d->mask |= kDefCopyNameToAttribute;
        d->type = kTypeMacro;
        d->SetShapeLink(AutoMacroShape());
        if (d->ResizePins(2) != 0 || d->SetPin(0, 'a', "IN", nullptr) != 0 || d->SetPin(1, 'a', "OUT", nullptr) != 0) {
            Reporter().Report(Message(kResultNoMemory));
            return nullptr;
        }
        // The pins sit at half height on the left and right edges of the 20 by 8 rectangle set
        // below: y is 8 / 2 = 4.
        d->pins[0].x = 0;
        d->pins[0].y = 4;
        d->pins[1].x = 20;
        d->pins[1].y = 4;
        d->SetAutoRect(0, 0, 20, 8);
        library->modified = true;
        if (int saved = SaveComponentFile(library, kCmpVersionCurrent)) {
            Reporter().Report(Message(saved));
            return nullptr;
        }
        library->BuildNameIndex();
        return FindInLibrary(library, name.c_str(), nullptr, false);
    }
};

}  // namespace

FilterMacroLibrary& FilterComponentLibrary() {
    // Built on the first call and kept until the program ends, so callers share it and must not
    // delete it.
    static FilterCmp library;
    return library;
}

}  // namespace filter
