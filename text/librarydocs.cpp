#include "text/librarydocs.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/result.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/ctdoc.h"
#include "document/pages.h"
#include "models/libindex.h"
#include "models/modelstmt.h"
#include "shell/document.h"

namespace {

bool ld_SamePath(const CDoc* document, const char* path) {
    return path && document->PathName() && std::strcmp(document->PathName(), path) == 0;
}

// Only documents with a window count: hidden ones belong to a compile or a
// search and are never edited by the user.
template <class Visit>
void ld_ForEachWindow(const char* path, Visit visit) {
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument()) {
        auto* document = dynamic_cast<CIODoc*>(d);
        if (document && d->MainView() && ld_SamePath(d, path)) visit(document);
    }
}

CIODoc* ld_EditedWindow(CircuitModels* models, const char* path) {
    const CDoc* compiled = models ? models->Document : nullptr;
    CIODoc* edited = nullptr;
    ld_ForEachWindow(path, [&](CIODoc* document) {
        if (!edited && document != compiled && document->IsDirty()) edited = document;
    });
    return edited;
}

class ld_LibraryWindows final : public LibraryDocuments {
public:
    bool IsEdited(CircuitModels* models, const char* path) override { return ld_EditedWindow(models, path); }
    int Save(const char* path) override {
        // The question that led here named a window other than the compiled
        // circuit; any edited window of the path is that one.
        CIODoc* document = ld_EditedWindow(nullptr, path);
        return document ? document->Save() : 0;
    }
    bool TakeChangedSinceIndex(const char* path) override {
        bool changed = false;
        ld_ForEachWindow(path, [&](CIODoc* document) {
            if (document->contentChanged) changed = true;
            document->contentChanged = 0;
        });
        return changed;
    }
    bool IsCompiledCircuit(CircuitModels* models, const char* path, bool* unsaved) override {
        const CCTDoc* compiled = models ? models->Document : nullptr;
        const bool same = compiled && ld_SamePath(compiled, path);
        if (unsaved) *unsaved = same && compiled->IsDirty();
        return same;
    }
    int ReadCircuitPages(const char* path, std::vector<std::string>* pages) override {
        if (!path || !pages) return kResultMissingParam;
        // A hidden load reads an open window's current text (a copy of it),
        // so unsaved edits are indexed as the user sees them.
        int code = 0;
        CCirDoc* document = OpenCircuitDocument(path, kLoadHidden | kLoadSilent | kLoadFullPath | kLoadNoRecent, &code);
        if (!document) return code ? code : kResultFileNotFound;
        pages->clear();
        for (int i = 0; i < document->PageCount(); ++i) {
            const PageRecord* page = document->Page(i);
            if (!page || page->kind != kPageText) continue;
            if (page->editor && !page->storedText) {
                const char* text = TextEditor().GetTextBuffer(page->editor);
                pages->emplace_back(text ? text : "", text ? static_cast<size_t>(TextEditor().GetTextLength(page->editor)) : 0);
            } else {
                pages->emplace_back(page->storedText ? page->storedText : "");
            }
        }
        document->OnCloseDocument();
        return 0;
    }
};

}  // namespace

void InstallLibraryDocumentWindows() {
    static ld_LibraryWindows windows;
    InstallLibraryDocuments(&windows);
}
