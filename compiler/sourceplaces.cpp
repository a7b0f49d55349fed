#include "compiler/sourceplaces.h"

#include <cstring>

#include "compiler/defines.h"
#include "compiler/macros.h"
#include "compiler/session.h"
#include "compiler/support.h"
#include "core/paths.h"
#include "models/modelstmt.h"

namespace compiler {

namespace {

bool sp_SamePath(const char* a, const char* b) { return a && b && a[0] && std::strcmp(a, b) == 0; }

// A line of a text: of the circuit itself when the file is its own (or none
// is named), else of that file.
bool sp_TextLine(CCTDoc* document, const char* file, int page, int line, StatementPlace* out) {
    if (line < 0) return false;
    out->kind = kLocationText;
    out->page = page < 0 ? 0 : page;
    out->line = line;
    if (!file || !file[0] || sp_SamePath(file, document->PathName())) {
        out->document = document;
        out->path = document->PathName() ? document->PathName() : "";
    } else {
        out->document = nullptr;
        out->path = file;
    }
    return true;
}

// The file a scope's statements were read from when they are not the
// circuit's own: the global include file for scope 0, the macro or
// subcircuit file for the scopes of expansions.
std::string sp_ScopeFile(CCTDoc* document, int scope) {
    if (scope == 0) {
        char path[kPathNameSize];
        GetGlobalIncludePath(path, sizeof path);
        return path;
    }
    if (scope >= 2)
        if (CircuitScope* record = GetScope(GetDefineTable(document), scope)) return record->path;
    return "";
}

// A statement record: placed on a schematic page, or split off a text by the
// compile (its line and page kept; its file the include that held it, else
// `file`, else that of its scope).
bool sp_Statement(CCTDoc* document, GridTextObject* statement, const char* file, StatementPlace* out) {
    if (statement->page >= 0) {
        out->kind = kLocationGridText;
        out->gridText = statement;
        out->document = document;
        out->page = statement->page;
        return true;
    }
    if (!(statement->flags & kGridTextNotSaved)) {
        // A copy of a statement drawn in a macro: the part that expands it.
        CircuitScope* scope = GetScope(GetDefineTable(document), statement->scope);
        if (!scope || !scope->instancePart || scope->instancePart->page < 0) return false;
        out->kind = kLocationObject;
        out->object = scope->instancePart;
        out->document = document;
        out->page = scope->instancePart->page;
        return true;
    }
    if (CompileSession* session = FindCompileSession(document)) {
        const auto found = session->includedLines.find(statement);
        if (found != session->includedLines.end())
            return sp_TextLine(document, found->second.path.c_str(), 0, found->second.line, out);
    }
    const std::string scopeFile = file && file[0] ? std::string(file) : sp_ScopeFile(document, statement->scope);
    return sp_TextLine(document, scopeFile.c_str(), statement->textPage, statement->line, out);
}

bool sp_Object(CCTDoc* document, intptr_t reference, const char* file, StatementPlace* out) {
    if (!reference) return false;
    PoolItem* item = reinterpret_cast<PoolItem*>(reference);
    if (item->type == kPoolGridText) return sp_Statement(document, static_cast<GridTextObject*>(item), file, out);
    if (item->type != kPoolSchematicObject) return false;
    SchematicObject* part = static_cast<SchematicObject*>(item);
    // A part an expansion made is shown by the part that called it.
    if (part->page < 0) {
        CircuitScope* scope = GetScope(GetDefineTable(document), PartScope(part));
        part = scope ? scope->instancePart : nullptr;
        if (!part || part->page < 0) return false;
    }
    out->kind = kLocationObject;
    out->object = part;
    out->document = document;
    out->page = part->page;
    return true;
}

}  // namespace

bool DefinePlace(CCTDoc* document, const DefineEntry& entry, StatementPlace* out) {
    if (!document || !out) return false;
    *out = StatementPlace();
    const StatementSource& source = entry.source;
    switch (source.SourceKind) {
    case kSourceObject:
    case kSourceOtherObject: return sp_Object(document, source.SourceRef, entry.sourceFile, out);
    case kSourceIncludeLine:
    case kSourceTextLine: {
        if (entry.sourceFile)
            return sp_TextLine(document, entry.sourceFile, source.SourceAux, static_cast<int>(source.SourceRef), out);
        // A .PARAM of the circuit's own text is kept in the global scope.
        const int scope = entry.promoted ? 1 : source.Scope;
        const std::string file = sp_ScopeFile(document, scope);
        return sp_TextLine(document, file.c_str(), source.SourceAux, static_cast<int>(source.SourceRef), out);
    }
    default: return false;
    }
}

bool ModelPlace(CCTDoc* document, const ModelStatement& statement, StatementPlace* out) {
    if (!document || !out) return false;
    *out = StatementPlace();
    switch (statement.SourceKind) {
    case kSourceObject:
    case kSourceOtherObject: return sp_Object(document, statement.SourceRef, statement.SourceFile, out);
    case kSourceIncludeLine:
    case kSourceTextLine:
        return sp_TextLine(document, statement.SourceFile, statement.SourceAux, static_cast<int>(statement.SourceRef),
                           out);
    default: return false;
    }
}

bool StatementRecordPlace(CCTDoc* document, GridTextObject* statement, StatementPlace* out) {
    *out = StatementPlace();
    return document && statement && sp_Statement(document, statement, nullptr, out);
}

bool MacroStatementPlace(CCTDoc* document, const char* name, StatementPlace* out) {
    if (!document || !name || !out) return false;
    *out = StatementPlace();
    GridTextObject* statement = FindMacroStatementRecord(document, name, 1, nullptr);
    return statement && sp_Statement(document, statement, nullptr, out);
}

}  // namespace compiler
