/*
 * Answers the dialog's model requests by loading the circuit's definitions for one call, copying
 * out what is wanted and clearing the compile arrays again. Loading a model gives its parameter
 * texts beside the defaults of its type; storing writes a statement against those same defaults
 * and puts it into the circuit's text. The row, library and retyped marks set on loading decide
 * whether storing replaces the old statement or appends a new one, so an edited model has to carry
 * them back unchanged. Storing changes only the text and marks the document dirty; the next load
 * reads it afresh.
 */
#include "compiler/partmodels.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/mosfets.h"
#include "compiler/refreshmodels.h"
#include "compiler/session.h"
#include "compiler/support.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/result.h"
#include "document/ctdoc.h"
#include "document/partmodels.h"
#include "document/parts.h"
#include "models/lookup.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"

namespace {

// Null gives an empty string. The cast to unsigned char is needed because toupper is undefined for
// negative values other than EOF, which a plain char above 127 can be.
std::string pmc_Upper(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Definitions are read with the dialog's switch raised: part names are not
// checked against the rename question, and .PARAMETERS lines count as defines.
using pmc_DialogCompile = AttributeDialogCompileScope;

// Gives exactly one text per parameter of the type, in parameter order. A text the record holds
// wins over its number, so what was written is shown as written; a missing or empty one is
// formatted from Values. The record must have been allocated for this same type.
void pmc_Texts(const ModelRecord& record, int type, std::vector<std::string>* out) {
    const int n = ModelParamCount(type);
    out->clear();
    for (int i = 0; i < n; ++i) {
        char buffer[100];
        if (record.Texts && record.Texts[i] && *record.Texts[i])
            out->push_back(record.Texts[i]);
        else
            out->push_back(FormatModelParamText(buffer, sizeof buffer, record.Values, i, type));
    }
}

// Works on a scratch record that is released whether or not filling it succeeded. On failure the
// texts are left as they were although the names may already be filled, so callers have to test
// the result before using either list.
bool pmc_Defaults(int type, std::vector<std::string>* names, std::vector<std::string>* texts) {
    const ModelTypeInfo* info = GetModelTypeInfo(type);
    if (!info) return false;
    ModelRecord record{};
    bool ok = record.AllocateValues(type) == 0 && record.SetDefaultValues(type, false) == 0;
    if (ok) pmc_Texts(record, type, texts);
    record.Release();
    names->clear();
    for (int i = 0; i < info->ParamCount; ++i) names->push_back(info->Params[i].Name);
    return ok;
}

bool pmc_IsMosFamily(int modelType) {
    const int family = BaseMosType(modelType);
    return family == kModelNmos || family == kModelPmos;
}

// The binned statement that the part's L and W (its VALUE, defines
// substituted) select among the variants of `name`; -1 without L and W or
// without a bin that holds them. Definitions are loaded.
int pmc_BinnedRow(CCTDoc* document, const SchematicObject* part, int modelType, const std::string& name) {
    if (!part || !pmc_IsMosFamily(modelType)) return -1;
    CircuitModels* models = GetCircuitModels(document);
    if (!models) return -1;
    int error = 0;
    // The substituted text belongs to this function: it is copied and freed before the error is
    // looked at, so that the early return does not leak it.
    char* substituted = SubstitutePartValue(document, const_cast<SchematicObject*>(part), &error);
    const std::string value = pmc_Upper(substituted);
    FreeString(&substituted);
    if (error) return -1;
    const int scope = PartScope(part);
    double l = 0, w = 0;
    DefineTable* table = GetDefineTable(document);
    // W is looked for only once L is found. If either is missing the result is -1, and LoadModel
    // falls back to the plain name.
    if (!FindMosGeometry(table, value, 'L', scope, &l) || !FindMosGeometry(table, value, 'W', scope, &w)) return -1;
    return FindPartBinnedModel(models, modelType, scope, name.c_str(), l, w, nullptr);
}

// Holds no state between calls. Methods that need definitions raise the dialog switch first, load,
// and clear the arrays when they have copied their results, so pointers into the arrays must not
// leave a method.
class pmc_PartModels final : public PartModelPort {
public:
    // The circuit's own statements come first and library models after them. Names equal but for
    // case are listed once, in the spelling met first.
    void ListModelNames(CCTDoc* document, int modelType, std::vector<std::string>* names) override {
        names->clear();
        if (!document || !IsModelTypeRow(modelType)) return;
        pmc_DialogCompile active;
        LoadCircuitDefinitions(document);
        CircuitModels* models = GetCircuitModels(document);
        if (!models) return;
        auto add = [&](const std::string& name) {
            for (const std::string& n : *names)
                if (CompareNoCase(n.c_str(), name.c_str()) == 0) return;
            names->push_back(name);
        };
        const int family = BaseMosType(modelType);
        for (int row = 0; row < models->ModelStatements.Count; ++row) {
            const ModelStatement& st = models->ModelStatements.Entries[row];
            // Statements of a scope above 1 are left out. For a MOSFET level's type, a statement
            // typed as the plain family is accepted too, so asking for one NMOS level also lists
            // models held as plain NMOS.
            if (st.Name && st.Scope <= 1 && (st.Type == modelType || st.Type == family)) add(st.Name);
        }
        std::vector<std::string> found;
        LibrarySearch search;
        search.type = modelType;
        search.mode = kListModelsAll;
        search.list = &found;
        FindInLibraries(models, search);
        for (const std::string& n : found) add(n);
        ClearCompileArrays(document, kClearAllCompileArrays);
    }

    // Fills *out only on success; on any false return the caller's model is unchanged.
    bool LoadModel(CCTDoc* document, const SchematicObject* part, int modelType, const char* name,
                   PartModelParams* out) override {
        if (!document || !name || !*name || !IsModelTypeRow(modelType)) return false;
        pmc_DialogCompile active;
        LoadCircuitDefinitions(document);
        CircuitModels* models = GetCircuitModels(document);
        if (!models) return false;
        const std::string upper = pmc_Upper(name);
        bool reported = false;
        // A MOSFET whose L and W fall in a bin of binned statements "NAME.n"
        // shows that bin, the model its run would simulate.
        int row = pmc_BinnedRow(document, part, modelType, upper);
        // Tried in order: a bin chosen by geometry, the upper-cased name, then the name as typed.
        // The two name searches share one reported flag.
        if (row < 0) row = FindModelByName(models, modelType, 1, upper.c_str(), &reported);
        if (row < 0) row = FindModelByName(models, modelType, 1, name, &reported);
        const ModelStatement* st = models->ModelStatements.At(row);
        ModelRecord* record = st ? ResolveAko(models, -1, row, true, false) : nullptr;
        if (!st || !record) {
            ClearCompileArrays(document, kClearAllCompileArrays);
            return false;
        }
        // The type comes from the resolved record and may differ from the one asked for. Names,
        // defaults and texts are all built from it so that they match index by index.
        const int type = record->ModelType;
        PartModelParams model;
        model.modelType = type;
        model.statementRow = row;
        model.name = st->Name ? st->Name : upper;
        model.sourceFile = st->SourceFile ? st->SourceFile : "";
        model.memo = st->Memo ? st->Memo : "";
        // A source file other than the document's own path, compared without case, marks the model
        // as a library's. StoreModel then adds a copy to the circuit instead of looking for a
        // statement to replace.
        model.fromLibrary = !model.sourceFile.empty() &&
                            CompareNoCase(model.sourceFile.c_str(), document->PathName()) != 0;
        // A lateral PNP request can be answered by a plain PNP statement. With this mark
        // StoreModel appends a new statement and leaves the PNP one for the parts that use it.
        model.retyped = modelType == kModelLpnp && st->Type == kModelPnp;
        model.isAko = st->AkoName != nullptr;
        model.akoName = st->AkoName ? st->AkoName : "";
        if (!pmc_Defaults(type, &model.names, &model.defaults)) {
            ClearCompileArrays(document, kClearAllCompileArrays);
            return false;
        }
        pmc_Texts(*record, type, &model.texts);
        // Cleared only here because st and record are read up to the line before; model holds
        // copies of their strings.
        ClearCompileArrays(document, kClearAllCompileArrays);
        // Defaults, names and texts are matched by index, so a model with unequal counts is
        // refused.
        if (model.texts.size() != model.names.size()) return false;
        *out = std::move(model);
        return true;
    }

    // Texts start equal to the defaults, so a statement written from this model names no parameter
    // until one is edited.
    bool DefaultModel(int modelType, const char* name, PartModelParams* out) override {
        PartModelParams model;
        if (!pmc_Defaults(modelType, &model.names, &model.defaults)) return false;
        model.modelType = modelType;
        model.name = name ? name : "";
        model.texts = model.defaults;
        *out = std::move(model);
        return true;
    }

    // Returns 0 without writing for a null document, an empty name or an unknown type. The
    // statement is built first, so a failure there leaves the circuit's text untouched.
    int StoreModel(CCTDoc* document, const PartModelParams& model) override {
        if (!document || model.name.empty() || !GetModelTypeInfo(model.modelType)) return 0;
        int failure = 0;
        std::string newText = Statement(model, &failure);
        if (failure) return failure;
        newText += "\r\n";

        int rc = 0;
        // These three cases have no statement in the circuit that may be overwritten, so the new
        // one is appended without a search. Otherwise grid texts are tried first, then text pages,
        // and the models page only when neither holds the statement.
        if (model.statementRow < 0 || model.fromLibrary || model.retyped) {
            std::string block;
            if (model.fromLibrary) {
                // Lines that start with an asterisk are comments in SPICE, so the origin and memo
                // are kept without affecting the model.
                block = "*** From file " + model.sourceFile + "\r\n";
                if (!model.memo.empty()) block += "*** " + model.memo + "\r\n";
            }
            block += newText;
            rc = AppendToModelsPage(document, block);
        } else if (!ReplaceInGridText(document, model.name, newText) && !ReplaceInTextPages(document, model, newText)) {
            rc = AppendToModelsPage(document, newText);
        }
        document->MarkDirty();
        return rc;
    }

    // Gives the same statement text StoreModel would write, but without the line end and without
    // touching a document. A failure shows only as an empty string.
    std::string StatementText(const PartModelParams& model) override {
        if (model.name.empty() || !GetModelTypeInfo(model.modelType)) return "";
        int failure = 0;
        return Statement(model, &failure);
    }

    // Types outside the two MOS families have no levels here and come back unchanged.
    int TypeOfLevel(int modelType, int level) override {
        const int family = BaseMosType(modelType);
        if (family != kModelNmos && family != kModelPmos) return modelType;
        return MosLevelToType(family, level);
    }

    // Goes through the full listing, libraries included, so each call loads the definitions again;
    // avoid calling it in a loop.
    bool ModelExists(CCTDoc* document, int modelType, const char* name) override {
        std::vector<std::string> names;
        ListModelNames(document, modelType, &names);
        for (const std::string& n : names)
            if (CompareNoCase(n.c_str(), name) == 0) return true;
        return false;
    }

    int ParameterCount(int modelType) override { return ModelParamCount(modelType); }

    std::string Keyword(int modelType) override {
        const ModelTypeInfo* info = GetModelTypeInfo(modelType);
        return info && info->Keyword ? info->Keyword : "";
    }

    std::string SubstituteDefines(CCTDoc* document, const SchematicObject* part, const std::string& text) override {
        if (!document || text.empty()) return text;
        pmc_DialogCompile active;
        LoadCircuitDefinitions(document);
        char* out = nullptr;
        // The leading :: is needed, since the member of the same name would otherwise hide the
        // global function. A part without a positive level, or no part, is read in scope 1.
        const int rc = ::SubstituteDefines(GetDefineTable(document), &out, part && part->level > 0 ? PartScope(part) : 1, text.c_str(), 0,
                                           kMarkersToParentheses);
        std::string result = !rc && out ? out : "";
        FreeString(&out);
        ClearCompileArrays(document, kClearAllCompileArrays);
        // Substitution upper-cases the text: one without a define stays as typed.
        if (rc || CompareNoCase(result.c_str(), text.c_str()) == 0) return text;
        return result;
    }

private:
    // Written against the defaults: a parameter goes into the text when its
    // text differs from its default's.
    static std::string Statement(const PartModelParams& model, int* failure) {
        const int type = model.modelType;
        const int n = ModelParamCount(type);
        // The statement writer compares with these values, so they have to be the defaults of the
        // same type. The record is released on the failure path as well as after writing.
        ModelRecord defaults{};
        if (defaults.AllocateValues(type) || defaults.SetDefaultValues(type, false)) {
            defaults.Release();
            *failure = kResultNoMemory;
            return "";
        }
        // The pointers borrow the strings in model.texts, which must stay unchanged until the
        // statement is written. If the model has fewer texts than the type has parameters, the
        // remaining entries stay null.
        std::vector<char*> texts(static_cast<size_t>(n), nullptr);
        for (int i = 0; i < n && i < static_cast<int>(model.texts.size()); ++i)
            texts[static_cast<size_t>(i)] = const_cast<char*>(model.texts[static_cast<size_t>(i)].c_str());
        // A model Q2 derived from Q1 is written under the name "Q2 AKO:Q1", which keeps it tied to
        // its base.
        const std::string name = model.isAko ? model.name + " AKO:" + model.akoName : model.name;
        char* statement = WriteModelStatement(type, kWriteContinuation, defaults.Values, n, name.c_str(), nullptr,
                                              texts.data());
        defaults.Release();
        if (!statement) {
            *failure = kResultShown;
            return "";
        }
        std::string text = statement;
        FreeString(&statement);
        return text;
    }

    static int AppendToModelsPage(CCTDoc* document, const std::string& block) {
        int page = document->GetModelsPageIndex();
        if (page < 0) page = document->AppendPage(kPageText, "Models");
        if (page < 0) return kResultNoMemory;
        char* old = CopyTextPageText(document, page);
        std::string text = old ? old : "";
        FreeString(&old);
        // Without a line end here, the block would run on from the page's last statement.
        if (!text.empty() && text.back() != '\n') text += "\r\n";
        // Before a SPICE text's .END: a statement after it would never be read.
        const int line = compiler::FindEndLine(text, document->kind == kDocText);
        size_t at = 0;
        for (int i = 0; i < line && at < text.size(); ++i) {
            const size_t stop = text.find('\n', at);
            at = stop == std::string::npos ? text.size() : stop + 1;
        }
        text.insert(at, block);
        StoreTextPageText(document, page, text.c_str());
        return 0;
    }

    // A statement placed on the schematic as grid text takes the new text.
    static bool ReplaceInGridText(CCTDoc* document, const std::string& name, const std::string& text) {
        for (PoolItem* item = document->gridTexts.first; item; item = item->next) {
            auto* g = static_cast<GridTextObject*>(item);
            if (g->page < 0 || !g->text) continue;
            const std::string held = g->text;
            if (!LineStartsStatement(held, 0, ".MODEL", name)) continue;
            // A page needs the line end StoreModel added, a grid text does not, so it is taken off
            // here.
            std::string stored = text;
            while (!stored.empty() && (stored.back() == '\n' || stored.back() == '\r')) stored.pop_back();
            SetString(&g->text, stored.c_str());
            return true;
        }
        return false;
    }

    // Replaces the first match in page order and stops. Schematic pages are passed over, as their
    // statements are grid texts, which StoreModel has already tried.
    static bool ReplaceInTextPages(CCTDoc* document, const PartModelParams& model, const std::string& text) {
        for (int page = 0; page < document->PageCount(); ++page) {
            if (document->PageKind(page) == kPageSchematic) continue;
            char* held = CopyTextPageText(document, page);
            if (!held) continue;
            std::string pageText = held;
            FreeString(&held);
            size_t length = 0;
            const size_t at = FindStatementText(pageText, ".MODEL", model.name, false, &length);
            if (at == std::string::npos) continue;
            pageText.replace(at, length, text);
            StoreTextPageText(document, page, pageText.c_str());
            return true;
        }
        return false;
    }
};

}  // namespace

// The object is made on the first call and never deleted, so the installed pointer stays valid
// until the program ends. Later calls install the same object again.
void InstallPartModels() {
    static pmc_PartModels* const models = new pmc_PartModels();
    InstallPartModelPort(models);
}
