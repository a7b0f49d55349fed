/*
 * Plugs text documents into the shell's opener for their kind. Opening a path shows it maximized
 * and adds it to the recent files only when a document came back; a new window that cannot be made
 * sets kResultNoMemory.
 */
#include "text/textopener.h"

#include "core/paths.h"
#include "core/result.h"
#include "document/ui/docopen.h"
#include "shell/document.h"
#include "text/textdoc.h"

namespace {

class TextKindPort final : public DocumentKindPort {
public:
    CDoc* OpenFile(const char* path, int* result) override {
        CTxtDoc* document = OpenTextFile(path, kOpenTextMaximized, result);
        if (document) AddRecentFile(document->PathName());
        return document;
    }

    CDoc* NewWindow(const char* title, int* result) override {
        CDoc* document = CreateDocumentOfKind(kDocText, title);
        if (!document && result) *result = kResultNoMemory;
        return document;
    }
};

TextKindPort tko_port;

}  // namespace

void InstallTextFileOpener() { InstallDocumentKindPort(kDocText, &tko_port); }
