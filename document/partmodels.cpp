/*
 * Routes part model requests to the installed port, or to a null object that knows no models, and
 * finds statements in SPICE text by scanning it line by line. FindStatementText tests each line
 * start with LineStartsStatement, then extends the match over the lines that belong to it. The
 * text search works on the passed string alone and never touches the port.
 */
#include "document/partmodels.h"

#include <cstring>

#include "core/chars.h"
#include "core/port.h"

namespace {

class pm_NoModels final : public PartModelPort {
public:
    void ListModelNames(CCTDoc*, int, std::vector<std::string>*) override {}
    bool LoadModel(CCTDoc*, const SchematicObject*, int, const char*, PartModelParams*) override { return false; }
    bool DefaultModel(int, const char*, PartModelParams*) override { return false; }
    int StoreModel(CCTDoc*, const PartModelParams&) override { return 0; }
    std::string StatementText(const PartModelParams&) override { return ""; }
    // Echoes the type, since -1 would tell the caller that the level is unknown.
    int TypeOfLevel(int modelType, int) override { return modelType; }
    bool ModelExists(CCTDoc*, int, const char*) override { return false; }
    int ParameterCount(int) override { return 0; }
    std::string Keyword(int) override { return ""; }
    std::string SubstituteDefines(CCTDoc*, const SchematicObject*, const std::string& text) override { return text; }
};

PortSlot<PartModelPort, pm_NoModels> pm_slot{"PartModelPort", PortFill::kAtStartup};

}  // namespace

PartModelPort& PartModels() { return pm_slot.Get(); }
PartModelPort* InstallPartModelPort(PartModelPort* port) { return pm_slot.Install(port); }

namespace {

// Always moves forward while `at` is inside the text, so the loops below terminate even without a
// final line break.
size_t pm_NextLine(const std::string& text, size_t at) {
    const size_t end = text.find('\n', at);
    return end == std::string::npos ? text.size() : end + 1;
}

size_t pm_SkipBlanks(const std::string& text, size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return at;
}

}  // namespace

bool LineStartsStatement(const std::string& text, size_t at, const char* keyword, const std::string& name) {
    size_t p = pm_SkipBlanks(text, at);
    const size_t k = std::strlen(keyword);
    // `at` must not exceed the text size, or this unsigned subtraction wraps.
    if (text.size() - p < k || CompareNoCaseN(text.c_str() + p, keyword, k) != 0) return false;
    p += k;
    if (p >= text.size() || (text[p] != ' ' && text[p] != '\t')) return false;
    p = pm_SkipBlanks(text, p);
    if (name.empty() || text.size() - p < name.size() || CompareNoCaseN(text.c_str() + p, name.c_str(), name.size()) != 0)
        return false;
    p += name.size();
    // The name must end here, so "Q1" matches "Q1(" but not "Q10".
    return p >= text.size() || std::strchr(" \t(\r\n", text[p]) != nullptr;
}

size_t FindStatementText(const std::string& text, const char* keyword, const std::string& name, bool toEnds,
                         size_t* length) {
    for (size_t at = 0; at < text.size(); at = pm_NextLine(text, at)) {
        if (!LineStartsStatement(text, at, keyword, name)) continue;
        // For ".MODEL D1 D\n+ IS=1\nR1", `end` goes from 12 to 19 and stops at "R1", giving length
        // 19.
        size_t end = pm_NextLine(text, at);
        while (end < text.size()) {
            const size_t p = pm_SkipBlanks(text, end);
            if (toEnds) {
                // Tested before `end` advances, so the .ENDS line is included; without one, the
                // statement runs to the text's end.
                const bool ends = CompareNoCaseN(text.c_str() + p, ".ENDS", 5) == 0;
                end = pm_NextLine(text, end);
                if (ends) break;
            } else {
                if (p >= text.size() || text[p] != '+') break;
                end = pm_NextLine(text, end);
            }
        }
        *length = end - at;
        return at;
    }
    // `*length` is left unwritten here.
    return std::string::npos;
}
