#include "text/mcload.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "core/memory.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/pages.h"
#include "document/parts.h"
#include "multirun/mcfailures.h"
#include "shell/document.h"
#include "shell/filetypes.h"
#include "shell/mainframe.h"
#include "text/editwnd.h"
#include "text/textdoc.h"

namespace {

// A numeric output line longer than this is no part of a failure report; it
// is passed over rather than held.
constexpr size_t kLongestReportLine = 1 << 16;

bool ml_HasWord(const std::string& line, const char* word) {
    const char* end = word + std::strlen(word);
    return std::search(line.begin(), line.end(), word, end, [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != line.end();
}

bool ml_Begins(const std::string& line, const char* head) {
    const size_t first = line.find_first_not_of(" \t");
    return first != std::string::npos && strncasecmp(line.c_str() + first, head, std::strlen(head)) == 0;
}

// The lines of the numeric output that make up its failure reports: run
// captions, report heads, part lists and .MODEL statements with their
// continuation lines. The curves' tables in between may run to many megabytes
// and are never held.
bool ml_ReadReportLines(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bool inStatement = false;
    for (std::string line; std::getline(in, line);) {
        if (line.size() > kLongestReportLine) {
            inStatement = false;
            continue;
        }
        const bool continuation = inStatement && ml_Begins(line, "+");
        const bool statement = ml_Begins(line, ".MODEL");
        if (continuation || statement || ml_HasWord(line, "Temperature") ||
            ml_HasWord(line, "occurred for the following parameters") || ml_Begins(line, "model for:"))
            out += line + "\n";
        inStatement = statement || continuation;
    }
    return true;
}

std::string ml_FileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

CDoc* ml_OpenDocumentAt(const std::string& path) {
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
        if (path == d->PathName()) return d;
    return nullptr;
}

bool ml_IsCircuitKind(const CDoc* document) {
    return document && (document->Kind() == kDocText || document->Kind() == kDocCircuit);
}

// The circuit of X.TNO: an open window or a file X.CIR (X.CKT for a SPICE
// text), else an open window whose file name is one of those without regard
// to case, else the name along the data path. Empty when there is none.
std::string ml_FindCircuit(const std::string& outputPath, CDoc*& open) {
    open = nullptr;
    const size_t dot = outputPath.find_last_of('.');
    const size_t slash = outputPath.find_last_of('/');
    const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? outputPath.substr(0, dot)
                                 : outputPath;
    std::vector<std::string> names;
    for (const char* extension : {".CIR", ".cir", ".CKT", ".ckt"}) names.push_back(base + extension);
    for (const std::string& name : names)
        if (CDoc* d = ml_OpenDocumentAt(name); ml_IsCircuitKind(d)) {
            open = d;
            return name;
        }
    for (const std::string& name : names)
        if (access(name.c_str(), R_OK) == 0) return name;
    for (const std::string& name : names)
        for (CDoc* d = FirstDocument(); d; d = d->NextDocument())
            if (ml_IsCircuitKind(d) && strcasecmp(ml_FileName(d->PathName()).c_str(), ml_FileName(name).c_str()) == 0) {
                open = d;
                return d->PathName();
            }
    for (const std::string& name : names) {
        char found[kPathSize] = {};
        CopyTextBounded(found, ml_FileName(name).c_str(), sizeof found);
        if (FindFileOnPaths(found, kPathData) == 0) return found;
    }
    return std::string();
}

int ml_TextPage(CCTDoc* document) {
    for (int i = 0; i < document->PageCount(); ++i)
        if (document->PageKind(i) == kPageText) return i;
    return -1;
}

// The SPICE text of the circuit: an open window's as edited, else the file's.
// False for a schematic, whose cases this command cannot make.
bool ml_CircuitText(const std::string& path, CDoc* open, std::string& text) {
    std::unique_ptr<CTxtDoc> loaded;
    CCTDoc* document = nullptr;
    if (open) {
        if (open->Kind() != kDocText) return false;
        document = dynamic_cast<CCTDoc*>(open);
    } else {
        const char* extension = FindExtension(path.c_str());
        if (extension && strcasecmp(extension, ".CIR") == 0) return false;
        if (LoadTextDocument(path.c_str(), &loaded)) return false;
        document = loaded.get();
    }
    const int page = document ? ml_TextPage(document) : -1;
    char* copy = page >= 0 ? CopyTextPageText(document, page) : nullptr;
    if (!copy) return false;
    text = copy;
    FreeString(&copy);
    return true;
}

// A case in a new text window under its own path, unsaved.
int ml_OpenCase(const MonteCarloFailureCase& c) {
    CDoc* made = CreateDocumentOfKind(kDocText, c.path.c_str());
    auto* document = dynamic_cast<CTxtDoc*>(made);
    if (!document) {
        if (made) made->OnCloseDocument();
        return kResultNoMemory;
    }
    CopyTextBounded(document->pathName, c.path.c_str(), sizeof document->pathName);
    if (int rc = ReadTextTrailer(document, document->Editor(), std::string(c.text))) {
        document->OnCloseDocument();
        return rc;
    }
    document->MarkDirty();
    if (document->MainView()) document->MainView()->ActivateFrame();
    return 0;
}

class ml_Loader final : public MonteCarloFilePort {
public:
    void LoadMonteCarloFile(platform::Window* parent) override { LoadMonteCarloFailures(parent); }
};

}  // namespace

int LoadMonteCarloFailuresFrom(const std::string& outputPath) {
    CDoc* open = nullptr;
    const std::string circuitPath = ml_FindCircuit(outputPath, open);
    std::string reports;
    const bool read = ml_ReadReportLines(outputPath, reports);
    if (read && circuitPath.empty()) {
        std::string expected = outputPath.substr(0, outputPath.find_last_of('.')) + ".CIR";
        Reporter().Report(MessageRequest(kResultFileNotFound).Args(expected.c_str()));
        return kResultFileNotFound;
    }
    std::string circuitText;
    if (read && !ml_CircuitText(circuitPath, open, circuitText)) {
        Reporter().Report(Message(kResultNotBuilt));
        return kResultNotBuilt;
    }
    const std::vector<MonteCarloFailureCase> cases =
        read ? MakeMonteCarloFailureCases(circuitPath, circuitText, reports,
                                          [](const std::string& path) {
                                              return access(path.c_str(), F_OK) == 0 || ml_OpenDocumentAt(path);
                                          })
             : std::vector<MonteCarloFailureCase>();
    if (cases.empty()) {
        Reporter().Report(Message(kMsgNoMonteCarloFailures));
        return kMsgNoMonteCarloFailures;
    }
    int opened = 0;
    for (const MonteCarloFailureCase& c : cases) {
        // A case that cannot be opened ends the reading; those made stay open.
        if (int rc = ml_OpenCase(c)) {
            Reporter().Report(Message(rc));
            return opened ? 0 : rc;
        }
        ++opened;
    }
    // The circuit's own window comes forward again.
    if (open && open->MainView()) open->MainView()->ActivateFrame();
    return 0;
}

void LoadMonteCarloFailures(platform::Window* parent) {
    char path[kPathSize] = {};
    if (ShowOpenFileDialog(parent, GetSearchPath(kPathData), path, sizeof path, kMonteCarloFileFilter,
                           kMonteCarloFileTitle) != 1 ||
        !path[0])
        return;
    LoadMonteCarloFailuresFrom(path);
}

void InstallMonteCarloFileLoader() {
    static ml_Loader loader;
    InstallMonteCarloFiles(&loader);
}
