// What the Info window of the component editors tells about a part, from the
// files the part comes from: a macro's circuit, the library text of a
// subcircuit, the statement of a model. The default library list of a circuit
// is what a placed part would search, so a scratch circuit without a window
// stands in for one.
#include "text/compinfo_source.h"

#include <fstream>
#include <sstream>
#include <string>

#include "compiler/driver.h"
#include "compiler/macros.h"
#include "compiler/session.h"
#include "compiler/support.h"
#include "core/chars.h"
#include "core/paths.h"
#include "core/textinput.h"
#include "document/attributes.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/pages.h"
#include "library/compinfo.h"
#include "models/lookup.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

// How much of a library's text the window shows around a subcircuit.
constexpr size_t kTciTextLimit = 5000;

// Compiles quietly, as the Attribute dialog's lookups do.
using tci_QuietCompile = AttributeDialogCompileScope;

// A circuit without a window whose first compile phase has read the default
// libraries; closed with the object.
class tci_Scratch {
public:
    // The document joins the list before its definitions are loaded. When none could be created,
    // the object stays empty and Models returns null, which callers must test.
    tci_Scratch() : document_(NewCircuitDocument()) {
        if (!document_) return;
        DocumentList().AddDocument(document_);
        LoadCircuitDefinitions(document_);
    }
    // The compile arrays are cleared while the document still exists, so closing comes last.
    // Anything found through Models has to be copied out before this runs.
    ~tci_Scratch() {
        if (!document_) return;
        ClearCompileArrays(document_, kClearAllCompileArrays);
        document_->OnCloseDocument();
    }
    // A copy would close the same document a second time.
    tci_Scratch(const tci_Scratch&) = delete;
    tci_Scratch& operator=(const tci_Scratch&) = delete;
    CircuitModels* Models() const { return document_ ? GetCircuitModels(document_) : nullptr; }

private:
    CCirDoc* document_;
};

// Leaves the text untouched when the file cannot be opened. An empty file still counts as read and
// gives an empty string.
bool tci_ReadFile(const std::string& path, std::string* text) {
    InputFileStream in(path);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

// Loads the macro's circuit hidden and gathers its parameter lines and node-naming grid texts. The
// info is written only at the end, so a failed open leaves it as it was, and the caption is not
// set here at all.
bool tci_Macro(const ComponentDef& part, ComponentInfo* info) {
    const std::string path = FindMacroFile(part.Name());
    int code = 0;
    CCirDoc* macro = OpenCircuitDocument(path.c_str(), kLoadHidden | kLoadSilent | kLoadFullPath | kLoadNoRecent, &code);
    if (!macro) return false;
    std::string text = "File: " + path + "\r\n";
    for (int page = 0; page < macro->PageCount(); ++page) {
        const PageRecord* p = macro->Page(page);
        if (p->kind != kPageText || !p->storedText) continue;
        std::istringstream lines(p->storedText);
        for (std::string line; std::getline(lines, line);) {
            // getline cuts at the newline only, so text with CRLF endings keeps a carriage return
            // that would be doubled by the line end added below.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Only the first 11 characters are compared, in any case, so ".parameters(R=1k)"
            // matches but an indented line does not.
            if (CompareNoCaseN(line.c_str(), ".PARAMETERS", 11) == 0) text += "\r\n" + line + "\r\n";
        }
    }
    text += "\r\nPossible Pins (Grid text):\r\n";
    for (const PoolItem* i = macro->gridTexts.first; i; i = i->next) {
        const auto* g = static_cast<const GridTextObject*>(i);
        // Deleted grid texts can remain in the pool's list, so the type is tested before the text
        // is used.
        if (g->type != kPoolItemDead && g->text && (g->flags & kGridTextNamesNode)) text += std::string("  ") + g->text + "\r\n";
    }
    // The page and grid text pointers belong to the macro's document; by now everything needed is
    // copied into the string.
    macro->OnCloseDocument();
    info->text = text;
    return true;
}

// Finds the subcircuit by name in the default libraries and shows the library text around it. The
// quiet scope is declared before the scratch circuit, so it covers both its loading and its
// closing.
bool tci_Subckt(const ComponentDef& part, ComponentInfo* info) {
    tci_QuietCompile quiet;
    tci_Scratch scratch;
    CircuitModels* models = scratch.Models();
    if (!models) return false;
    char path[kPathSize] = {};
    const long position = FindLibrarySubcircuit(models, part.Name(), path, sizeof path);
    std::string text;
    // The position is tested for being negative before it is cast to an unsigned offset below,
    // where -1 would become a huge number.
    if (position < 0 || !path[0] || !tci_ReadFile(path, &text)) return false;
    *info = LibraryTextAround(path, text, static_cast<size_t>(position), kTciTextLimit);
    return true;
}

// Rebuilds a model's statement from the compiled tables instead of quoting the file. The type is
// checked first, so a part without a model type never pays for loading the libraries.
bool tci_Model(const ComponentDef& part, ComponentInfo* info) {
    const ComponentType* row = part.TypeRow();
    if (!row || !IsModelTypeRow(row->modelType)) return false;
    tci_QuietCompile quiet;
    tci_Scratch scratch;
    CircuitModels* models = scratch.Models();
    if (!models) return false;
    bool reported = false;
    const int found = FindModelByName(models, row->modelType, 1, part.Name(), &reported);
    const ModelStatement* st = models->ModelStatements.At(found);
    // The lookup's result is judged here, by whether it leads to a statement.
    if (!st) return false;
    const ModelTypeInfo* type = GetModelTypeInfo(st->Type);
    // Each field may be null, and building a std::string from a null pointer is undefined, so
    // empty text takes its place.
    const std::string file = st->SourceFile ? st->SourceFile : "";
    // Name Q1, keyword NPN and parameters BF=100 give ".MODEL Q1 NPN (BF=100)".
    const std::string statement = std::string(".MODEL ") + (st->Name ? st->Name : "") + " " +
                                  (type && type->Keyword ? type->Keyword : "") + " (" +
                                  (st->ParamText ? st->ParamText : "") + ")";
    info->caption = "Info: " + file;
    info->text = "File:" + file + "\r\n\r\n";
    if (st->Memo && *st->Memo) info->text += std::string("Memo:") + st->Memo + "\r\n\r\n";
    info->text += statement;
    return true;
}

class tci_ComponentInfo final : public ComponentInfoPort {
public:
    // False means there is nothing to show for the part. Macros and subcircuits are settled by
    // type; other parts must copy their name to an attribute and have a model or timing model
    // among their type's attributes.
    bool DescribePart(const ComponentDef& part, ComponentInfo* info) override {
        if (part.type == kTypeMacro) return tci_Macro(part, info);
        if (part.type == kTypeSubckt) return tci_Subckt(part, info);
        const ComponentType* row = part.TypeRow();
        if (!(part.mask & kDefCopyNameToAttribute) || !row) return false;
        // The first matching slot decides, so the libraries are loaded at most once per request,
        // even when the lookup fails.
        for (int slot = 0; slot < kTypeAttributeSlots; ++slot)
            if (row->attributeIds[slot] == kAttrModel || row->attributeIds[slot] == kAttrTimingModel)
                return tci_Model(part, info);
        return false;
    }
};

}  // namespace

void InstallComponentInfoFiles() {
    // Created on the first call and never deleted, so the installed pointer stays valid until the
    // program ends; later calls install the same object.
    static tci_ComponentInfo* const source = new tci_ComponentInfo();
    InstallComponentInfoSource(source);
}
