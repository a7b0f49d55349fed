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
#include "core/textinput.h"
#include "document/attributes.h"
#include "document/cfanalysis.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/edit.h"
#include "document/pages.h"
#include "document/parts.h"
#include "multirun/mcfailures.h"
#include "multirun/montecarlo.h"
#include "shell/document.h"
#include "shell/ui/filetypes.h"
#include "shell/ui/mainframe.h"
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
    InputFileStream in(path);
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

bool IsSchematicCircuit(const std::string& path, CDoc* open) {
    if (open) return open->Kind() == kDocCircuit;
    const char* extension = FindExtension(path.c_str());
    return extension && strcasecmp(extension, ".CIR") == 0;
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

// ---- cases of a schematic circuit ---------------------------------------------------

std::string ml_Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::vector<std::string> ml_Words(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = text.find_first_not_of(" \t\r\n", at)) != std::string::npos) {
        const size_t end = text.find_first_of(" \t\r\n", at);
        words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return words;
}

bool ml_IsModelLine(const std::string& line, const std::string& name) {
    const std::vector<std::string> words = ml_Words(line.substr(0, line.find('(')));
    return words.size() >= 2 && strcasecmp(words[0].c_str(), ".MODEL") == 0 &&
           strcasecmp(words[1].c_str(), name.c_str()) == 0;
}

// Calls `visit` with every line of every text page and whether it may be
// changed in place; the page text is stored back when a line changed.
template <typename Visit>
bool ml_ForEachTextLine(CCirDoc* document, Visit visit) {
    for (int page = 0; page < document->PageCount(); ++page) {
        std::string text;
        int32_t selStart = 0, selEnd = 0;
        if (document->PageKind(page) != kPageText || !GetPageText(document, page, &text, &selStart, &selEnd)) continue;
        bool changed = false;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            const std::string before = line;
            if (visit(line)) {
                if (line != before) {
                    text.replace(at, end - at, line);
                    changed = true;
                }
                if (changed) SetPageText(document, page, text, selStart, selEnd);
                return true;
            }
            at = at + line.size() + 1;
        }
        if (changed) SetPageText(document, page, text, selStart, selEnd);
    }
    return false;
}

// Calls `visit` with every line of every grid text of the circuit (statements
// of the global include file left out); the text is stored back when a line
// changed. True when `visit` ended the walk.
template <typename Visit>
bool ml_ForEachGridTextLine(CCirDoc* document, Visit visit) {
    for (PoolItem* item = document->gridTexts.first; item; item = item->next) {
        auto* t = static_cast<GridTextObject*>(item);
        if (!t->text || t->scope == 0 || (t->flags & kGridTextIsFlag)) continue;
        const std::string text = t->text;
        for (size_t at = 0; at <= text.size();) {
            size_t end = text.find_first_of("\r\n", at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            const std::string before = line;
            if (visit(line)) {
                if (line != before) {
                    std::string changed = text;
                    changed.replace(at, end - at, line);
                    SetString(&t->text, changed.c_str());
                    t->UpdateNodeNameFlag();
                    document->MarkDirty();
                }
                return true;
            }
            if (end == text.size()) break;
            at = end + 1;
        }
    }
    return false;
}

bool ml_HasModel(CCirDoc* document, const std::string& name) {
    auto named = [&](std::string& line) { return ml_IsModelLine(line, name); };
    return ml_ForEachTextLine(document, named) || ml_ForEachGridTextLine(document, named);
}

void ml_AppendToModelsPage(CCirDoc* document, const std::string& lines) {
    const int page = document->GetModelsPageIndex();
    std::string text;
    int32_t selStart = 0, selEnd = 0;
    if (page < 0 || !GetPageText(document, page, &text, &selStart, &selEnd)) return;
    if (!text.empty() && text.back() != '\n') text += "\n";
    SetPageText(document, page, text + lines, selStart, selEnd);
}

// The first placed part named `partName` is switched from the model `oldName`
// to `newName` when its model attribute names the old model. True when it was.
bool ml_SwitchPart(CCirDoc* document, const std::string& partName, const std::string& oldName,
                   const std::string& newName) {
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        auto* o = static_cast<SchematicObject*>(item);
        if (!o->IsComponent() || o->page < 0 || strcasecmp(GetAttributeText(o, kAttrPart), partName.c_str()) != 0)
            continue;
        for (int attribute : {kAttrModel, kAttrTimingModel, kAttrIoModel})
            if (strcasecmp(GetAttributeText(o, attribute), oldName.c_str()) == 0)
                return SetAttribute(document, o, attribute, newName.c_str()) != nullptr;
        return false;
    }
    return false;
}

// A drawn .MODEL statement of a failure report applied to a schematic case:
// the old statement on a text page commented out with ';' (in a grid text
// with '*'), the parts of the
// list switched to the copy name_d, which is added once to the Models page.
void ml_ApplySchematicModel(CCirDoc* document, const std::string& statement, std::string partList) {
    std::string rest = ml_Trim(statement.substr(6));
    size_t cut = rest.find_first_of(" \t(");
    if (cut == std::string::npos || cut == 0) return;
    const std::string name = rest.substr(0, cut);
    rest = ml_Trim(rest.substr(cut));
    std::string ako;
    if (strncasecmp(rest.c_str(), "AKO:", 4) == 0) {
        cut = rest.find_first_of(" \t");
        if (cut == std::string::npos) return;
        ako = rest.substr(0, cut) + " ";
        rest = ml_Trim(rest.substr(cut));
    }
    if (rest.empty() || rest[0] == '(') return;
    // On a text page the line's first character becomes ';'; a grid text is
    // drawn on the schematic, so its statement keeps its text behind a '*'.
    const bool onPage = ml_ForEachTextLine(document, [&](std::string& line) {
        if (!ml_IsModelLine(line, name)) return false;
        line[0] = ';';
        return true;
    });
    if (!onPage)
        ml_ForEachGridTextLine(document, [&](std::string& line) {
            if (!ml_IsModelLine(line, name)) return false;
            line.insert(0, "*");
            return true;
        });
    std::string newName;
    for (int d = 1; newName.empty() || ml_HasModel(document, newName); ++d) newName = name + "_" + std::to_string(d);
    partList.erase(std::remove_if(partList.begin(), partList.end(), [](char c) { return c == '+' || c == '\r' || c == '\n'; }),
                   partList.end());
    bool added = false;
    for (const std::string& part : ml_Words(partList)) {
        if (!ml_SwitchPart(document, part, name, newName) || added) continue;
        ml_AppendToModelsPage(document, ".MODEL " + newName + " " + ako + rest + "\n");
        added = true;
    }
}

// The cases of a schematic: each a copy of the circuit (as edited when it is
// open) under its case path, unsaved, with the Monte Carlo switch off.
int ml_LoadSchematicCases(const std::string& circuitPath, CDoc* open, const std::string& reports) {
    std::string source = circuitPath;
    char scratch[kPathSize] = {};
    auto* openCircuit = dynamic_cast<CCirDoc*>(open);
    if (openCircuit) {
        MakeTempPath(scratch, "T$$$$$$T.CIR");
        if (int rc = openCircuit->SaveInCurrentVersion(scratch)) {
            unlink(scratch);
            Reporter().Report(Message(rc));
            return rc;
        }
        source = scratch;
    }
    std::vector<std::string> lines;
    for (size_t at = 0; at < reports.size();) {
        size_t end = reports.find('\n', at);
        if (end == std::string::npos) end = reports.size();
        lines.push_back(reports.substr(at, end - at));
        at = end + 1;
    }
    CCirDoc* current = nullptr;
    int created = 0, caseNumber = 1;
    std::string temperatureLine, partList;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string s = ml_Trim(lines[i]);
        if (ml_HasWord(s, "Temperature")) {
            temperatureLine = s;
        } else if (ml_HasWord(s, "occurred for the following parameters")) {
            std::string path;
            do {
                path = MonteCarloCaseFileName(circuitPath, caseNumber++);
            } while (access(path.c_str(), F_OK) == 0 || ml_OpenDocumentAt(path));
            int code = 0;
            current = OpenCircuitDocument(source.c_str(), kLoadRestorePlacement | kLoadFullPath | kLoadNoRecent, &code);
            if (!current) break;
            current->SetTitle(path.c_str());
            ml_AppendToModelsPage(current, ";****\n" + temperatureLine + "\n" + s + "\n");
            if (current->analysisSettings)
                for (int kind = 0; kind < 3 && kind < kAnalysisKindCount; ++kind)
                    current->analysisSettings->kinds[kind].mcOptions &= ~kMonteCarloOn;
            current->MarkDirty();
            ++created;
            partList.clear();
        } else if (ml_Begins(s, "model for:")) {
            partList = s.substr(10);
        } else if (ml_Begins(s, ".MODEL") && current) {
            std::string statement = s;
            while (i + 1 < lines.size() && ml_Begins(lines[i + 1], "+")) statement += " " + ml_Trim(lines[++i]).substr(1);
            ml_ApplySchematicModel(current, statement, partList);
            partList.clear();
        }
    }
    if (openCircuit) {
        unlink(scratch);
        if (openCircuit->MainView()) openCircuit->MainView()->ActivateFrame();
    }
    if (!created) {
        Reporter().Report(Message(kMsgNoMonteCarloFailures));
        return kMsgNoMonteCarloFailures;
    }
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
    if (read && IsSchematicCircuit(circuitPath, open)) return ml_LoadSchematicCases(circuitPath, open, reports);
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
