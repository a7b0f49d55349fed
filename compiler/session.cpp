#include "compiler/session.h"

#include <algorithm>
#include <new>

#include "core/memory.h"
#include "document/ctdoc.h"
#include "expr/runvars.h"
#include "models/modelstmt.h"
#include "shell/document.h"

CompileSession::CompileSession(CCTDoc* document) {
    defines.Init(document);
    options.Reset(GlobalSettings);
}

CompileSession* GetCompileSession(CCTDoc* document) {
    if (!document) return nullptr;
    if (!document->defineTable) {
        // The program's allocator, so that a low-memory compile frees caches and retries.
        void* block = MemAlloc(sizeof(CompileSession));
        if (!block) return nullptr;
        document->defineTable = new (block) CompileSession(document);
    }
    return static_cast<CompileSession*>(document->defineTable);
}

CircuitModels* GetCircuitModels(CCTDoc* document) {
    if (!document) return nullptr;
    if (!document->modelStatements) {
        CircuitModels* models = CreateCircuitModels(document, document);
        if (!models) return nullptr;
        // The circuit's records are made with the options of its own compile.
        if (CompileSession* session = GetCompileSession(document)) models->Settings = &session->options.settings;
        document->modelStatements = models;
    }
    return static_cast<CircuitModels*>(document->modelStatements);
}

CompileSession* FindCompileSession(const CCTDoc* document) {
    return document ? static_cast<CompileSession*>(document->defineTable) : nullptr;
}

void CloseMacroDocuments(CompileSession* session) {
    if (!session) return;
    std::vector<CCTDoc*> opened;
    opened.swap(session->macroDocuments);
    // The source-file table names the files after their documents are gone.
    if (CCTDoc* owner = session->defines.owner)
        for (SourceFileEntry& entry : owner->sourceFiles)
            if (std::find(opened.begin(), opened.end(), entry.document) != opened.end()) entry.document = nullptr;
    // Closing every document at the program's end may have closed them first.
    for (CCTDoc* macro : opened)
        if (DocumentList().ContainsDocument(macro)) macro->OnCloseDocument();
}

void ReleaseDefineTable(CCTDoc* document) {
    CompileSession* session = FindCompileSession(document);
    if (!session) return;
    CloseMacroDocuments(session);
    auto* models = static_cast<CircuitModels*>(document->modelStatements);
    if (models && models->Settings == &session->options.settings) models->Settings = nullptr;
    // Run-time expressions must not read the arrays of a closed circuit.
    FreeArrays(document);
    session->~CompileSession();
    MemFree(session);
    document->defineTable = nullptr;
}
