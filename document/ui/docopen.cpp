/*
 * Opens files as documents and makes untitled windows, choosing the path by document kind.
 * Circuits are handled here directly, while the other kinds go through a port that their owner
 * puts into a table. Both entry points answer a document, or null with a result code, and
 * kResultShown tells the caller that the user has already seen a message. One static opener object
 * passes the core's and the shell's requests on to the same free functions, and
 * InstallDocumentFileOpener must run before those requests can arrive.
 */
#include "document/ui/docopen.h"

#include <sys/stat.h>

#include <cstring>

#include "core/cmdline.h"
#include "core/messages.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/textinput.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/iodoc.h"
#include "shell/document.h"
#include "shell/ui/filetypes.h"
#include "shell/ui/newdoc.h"

namespace {

constexpr int kOpenKindSlots = 16;
// The table holds plain pointers and deletes nothing, so a port must outlive its installation.
// Callers look entries up through do_PortOf, whose range check turns kind -1 into null.
DocumentKindPort* do_kindPorts[kOpenKindSlots] = {};

const MessageRow kOpenMessages[] = {
    {kMsgKindNotAvailable, "%E'%s' cannot be opened: windows of its kind are not available in this program yet."},
};

DocumentKindPort* do_PortOf(int kind) { return kind >= 0 && kind < kOpenKindSlots ? do_kindPorts[kind] : nullptr; }

// Reports at once and returns kResultShown, so that the caller does not report the same failure
// again.
int do_ReportNotAvailable(const char* what) {
    Reporter().Report(Message(kMsgKindNotAvailable).Args(what ? what : ""));
    return kResultShown;
}

// The start-up window is a placeholder while nothing was put into it.
bool do_IsUntouched(CDoc* document) {
    auto* circuit = dynamic_cast<CCTDoc*>(document);
    if (!circuit) return false;
    if (circuit->objects.count != 0 || circuit->gridTexts.count != 0) return false;
    // An empty circuit can still have been edited, for instance by adding and deleting a part, so
    // the dirty flag counts as well.
    if (auto* iodoc = dynamic_cast<CIODoc*>(document); iodoc && iodoc->IsDirty()) return false;
    return true;
}

class DocumentFileOpener final : public DocumentOpenerPort, public NewDocumentPort {
public:
    int ResolveDocumentExtension(char* path, size_t size, int mode, int kind) override {
        // The leading :: picks the free function; without it the method would call itself.
        return ::ResolveDocumentExtension(path, size, mode, kind);
    }

    int OpenFileOfKind(const char* path, int kind) override {
        int result = 0;
        CDoc* document = ::OpenFileOfKind(path, kind, &result);
        if (document) return kOk;
        // A null document must not look like success, so a zero code becomes kResultShown.
        return result ? result : kResultShown;
    }

    CDoc* NewDocumentWindow(int kind, int* result) override { return NewDocumentOfKind(kind, result); }
};

DocumentFileOpener do_opener;

}  // namespace

int DocumentKindOfPath(const char* path) { return GetDocumentKindOfFile(path); }

CDoc* OpenNewCircuitWindow() {
    char path[kPathNameSize] = "";
    MakeUntitledFileName(path, kDocCircuit);
    return CreateDocumentOfKind(kDocCircuit, path);
}

DocumentKindPort* InstallDocumentKindPort(int kind, DocumentKindPort* port) {
    if (kind < 0 || kind >= kOpenKindSlots) return nullptr;
    DocumentKindPort* previous = do_kindPorts[kind];
    do_kindPorts[kind] = port;
    return previous;
}

CDoc* OpenFileOfKind(const char* path, int kind, int* result) {
    int ignored = 0;
    int& code = result ? *result : ignored;
    code = kOk;
    CDoc* initial = GetInitialCircuitDocument();
    // Library and model files leave the start-up window open. The close comes before the file is
    // read, so the window is gone even when the open then fails.
    if (initial && (kind == kDocCircuit || kind == kDocText) && do_IsUntouched(initial)) {
        // Cleared first, so that the placeholder is not closed as a modified document.
        initial->SetModifiedFlag(false);
        initial->OnCloseDocument();
    }
    CDoc* document = nullptr;
    if (kind == kDocCircuit) {
        document = OpenCircuitFile(path, kind, kLoadRestorePlacement, &code);
        if (!document && !code) code = kResultShown;
        // The window was built before the file was read: its bar takes the
        // file's choices of buttons and side now.
        if (CMDIView* view = document ? document->MainView() : nullptr; view && view->frame)
            document->localToolBar.RebuildButtons(view->frame);
    } else if (kind == -1) {
        // A kind unknown from the name: what is there decides what is said,
        // never "not found" for something that exists.
        struct stat info {};
        if (path && ::stat(path, &info) == 0) {
            // A folder gives kResultIsFolder, a device or pipe kResultNotRegular, and an ordinary
            // file with an unknown extension kResultNotFormat.
            const int why = S_ISDIR(info.st_mode)   ? kResultIsFolder
                            : !S_ISREG(info.st_mode) ? kResultNotRegular
                                                     : kResultNotFormat;
            Reporter().Report(Message(why).Args(path));
        } else {
            // This message takes no Args; the path reaches it as pending text, which must
            // therefore be set before the report.
            SetPendingText(path ? path : "");
            Reporter().Report(Message(kResultFileNotFound));
        }
        code = kResultShown;
    } else if (kind == kDocText || kind == kDocLibrary || kind == kDocModel) {
        if (DocumentKindPort* port = do_PortOf(kind)) {
            document = port->OpenFile(path, &code);
            if (!document && !code) code = kResultShown;
        } else {
            code = do_ReportNotAvailable(path);
        }
    }
    return document;
}

CDoc* NewDocumentOfKind(int kind, int* result) {
    int ignored = 0;
    int& code = result ? *result : ignored;
    code = kOk;
    // Model files can be opened but not created, so kDocModel is refused here before an untitled
    // name is made.
    if (kind != kDocCircuit && kind != kDocText && kind != kDocLibrary) {
        code = kResultNotBuilt;
        return nullptr;
    }
    char path[kPathNameSize] = "";
    MakeUntitledFileName(path, kind);
    CDoc* document = nullptr;
    if (kind == kDocCircuit) {
        document = CreateDocumentOfKind(kDocCircuit, path);
        if (!document) code = kResultNoMemory;
    } else if (DocumentKindPort* port = do_PortOf(kind)) {
        document = port->NewWindow(path, &code);
        if (!document && !code) code = kResultShown;
    } else {
        code = do_ReportNotAvailable(path);
    }
    if (document && document->MainView()) document->MainView()->ShowFrameMaximized();
    return document;
}

void InstallDocumentFileOpener() {
    // The 1 is the number of rows in kOpenMessages and must grow with the table.
    RegisterMessages(kOpenMessages, 1);
    InstallDocumentOpener(&do_opener);
    InstallNewDocuments(&do_opener);
}
