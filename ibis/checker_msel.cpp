// [Model Selector]: a named group of alternative models, each with a short
// description, that a [Pin] may name in place of a model.
#include <cctype>
#include <cstring>

#include "ibis/checker.h"

namespace ibis {

// Collects each [Model Selector] and checks its entries against the models of the file. MSEL_Init
// adds an empty selector and points selector_ at it, MSEL_Line fills in the name and then one
// entry per data line, and MSEL_Close checks the number of entries and lets go of the pointer.
// MSEL_CheckAll looks names up among the models, so it has to wait until all of them have been
// read.
void Checker::MSEL_Init() {
    IBIS* root = Current();
    selector_ = nullptr;
    if (!root) {
        ERR_LineBug("%s:%d:MSEL_Init unable to get IBIS?", "ibis/MSEL", __LINE__);
        return;
    }
    if (!CMN_Malloc(sizeof(MSEL))) {
        ERR_LineError("Unable to create new MSEL.");
        return;
    }
    root->selectors.push_back(std::make_unique<MSEL>());
    selector_ = root->selectors.back().get();
}

void Checker::MSEL_Line(int lineKind, int id, const char* text) {
    if (!selector_) {
        ERR_LineError(lineKind == kKeywordLine ? "Orphan Model Selector keyword." : "Orphan Data Line.");
        return;
    }
    MSEL& s = *selector_;
    if (lineKind == kKeywordLine) {
        // The selector has a single keyword, so another id here means a wrong dispatch, not a
        // mistake in the file.
        if (id != kModelSelector) {
            ERR_LineBug("%s:%d:Illegal keyword.", "ibis/MSEL", __LINE__);
            return;
        }
        const char* close = std::strchr(text, ']');
        LINEITEMS items;
        if (!CMN_SplitLineNoDelimiter(close ? close + 1 : "", 1, items)) {
            ERR_Error("Unable to Save Model Selector Name");
            return;
        }
        if (items.uiItemCount == 0) {
            ERR_LineError("'Model Selector' Keyword Missing name");
            return;
        }
        if (items.uiItemCount > 1)
            ERR_LineError("Incorrect Number of Line Items (%d) For Keyword %s: Expecting %d", items.uiItemCount,
                          "Model Selector", 1);
        std::string name = items.Item(0);
        // Shortened before the comparison below, so two long names that agree in their first 20
        // characters count as the same.
        if (name.size() > 20) {
            ERR_LineError("Model Selector Name Over %d Characters Long", 20);
            name.resize(20);
        }
        if (!CMN_IsReservedWord(name.c_str()))
            ERR_LineError("Invalid Model SelectorName (\"%s\"); Reserved Word.", name.c_str());
        for (const auto& other : Current()->selectors)
            if (other.get() != selector_ && other->name == name) {
                ERR_LineError("Model Selector Name Previously Defined (\"%s\")", name.c_str());
                break;
            }
        s.name = name;
        return;
    }
    LINEITEMS items;
    if (!CMN_SplitLineNoDelimiter(text, 2, items)) {
        ERR_LineBug("Unable to Allocate Memory: %s %d", "ibis/MSEL", __LINE__);
        return;
    }
    if (items.uiItemCount == 0) {
        ERR_LineError("'Model Selector' Keyword: Missing model name");
        return;
    }
    // A line without a description is reported but still makes an entry.
    if (items.uiItemCount == 1)
        ERR_LineError("Incorrect Number of Line Items (%d) For Keyword %s: Expecting %d", 1, "Model Selector", 2);
    if (!CMN_Malloc(sizeof(MSELEntry))) {
        ERR_LineError("Unable to create new MSEL Model.");
        return;
    }
    MSELEntry entry;
    entry.model = items.Item(0);
    if (entry.model.size() > 20) {
        ERR_LineError("Model Name Over %d Characters Long", 20);
        entry.model.resize(20);
    }
    // Catches NA in any case; the entry is kept all the same.
    if (entry.model.size() == 2 && std::toupper(static_cast<unsigned char>(entry.model[0])) == 'N' &&
        std::toupper(static_cast<unsigned char>(entry.model[1])) == 'A')
        ERR_LineError("Invalid Model Name (\"%s\")", entry.model.c_str());
    // The description: the rest of the line after the model name and its blanks.
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    entry.description = p;
    // Name and description share 80 characters: a 5-character name leaves 75. The name was cut to
    // 20 above, so at least 60 remain and the unsigned subtraction cannot wrap.
    const unsigned room = 80u - static_cast<unsigned>(entry.model.size());
    if (entry.description.size() > room) {
        ERR_LineError("Model Descriptor string '%s' is too long, truncating to %u characters.",
                      entry.description.c_str(), room);
        entry.description.resize(room);
    }
    // Runs before the new entry is added, so it cannot match itself. A repeated model is reported
    // and still stored.
    for (const MSELEntry& e : s.entries)
        if (e.model == entry.model) {
            ERR_LineError("Model '%s'. already used in this Model Selector", entry.model.c_str());
            break;
        }
    s.entries.push_back(std::move(entry));
}

// Does nothing if no selector is open, so a failed MSEL_Init needs no special handling.
void Checker::MSEL_Close() {
    if (!selector_) return;
    if (selector_->entries.empty()) ERR_Error("Model Selector: '%s' has no models defined", selector_->name.c_str());
    else if (selector_->entries.size() == 1)
        ERR_Warning("Model Selector: '%s' has only one model defined", selector_->name.c_str());
    selector_ = nullptr;
}

// Goes through the selectors from last to first, which sets the order of the messages.
void Checker::MSEL_CheckAll() {
    IBIS* root = Current();
    if (!root) return;
    for (auto it = root->selectors.rbegin(); it != root->selectors.rend(); ++it) {
        const MSEL& s = **it;
        if (MDL_Find(s.name.c_str())) ERR_Error("'%s' is the name of a Model and a Model Selector", s.name.c_str());
        for (const MSELEntry& e : s.entries) {
            // GND, NC and POWER entries pass when the file has models
            const bool reserved = !CMN_IsReservedWord(e.model.c_str());
            // Without any models every entry is reported, reserved names included. Otherwise only
            // an unreserved name that MDL_Find cannot find is an error.
            if (root->models.empty() || (!reserved && !MDL_Find(e.model.c_str())))
                ERR_Error("Model '%s' in Model Selector '%s' is not defined in the file", e.model.c_str(), s.name.c_str());
        }
    }
}

}  // namespace ibis
