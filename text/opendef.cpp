/*
 * Turns a statement, a grid text or a part into a window on whatever defines it, and finds help
 * topics for the same things. A search from a statement or a part compiles the circuit first,
 * because the defines, the model list and the source-file entries it consults come out of that
 * compile. A search that starts from a part copies what it needs, drops the compile data through
 * od_Release and then opens a window. Places reach the screen as a SourceLocation, filled either
 * with a character position or from a recorded StatementPlace whose line is converted to a
 * position.
 */
#include "text/opendef.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/macros.h"
#include "compiler/scanner.h"
#include "compiler/session.h"
#include "compiler/setupservices.h"
#include "compiler/sourceplaces.h"
#include "compiler/spicereader.h"
#include "compiler/spicetables.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/parts.h"
#include "models/binlib.h"
#include "models/lookup.h"
#include "schematic/attrdlg.h"
#include "schematic/definitionport.h"
#include "shell/dialogs.h"
#include "shell/document.h"
#include "shell/ui/filetypes.h"
#include "shell/ui/help.h"
#include "text/editwnd.h"
#include "text/helpbook.h"
#include "text/lbrview.h"
#include "text/textdoc.h"

namespace {

// Takes a plain char of any value, which isspace does not. The terminating zero is not a blank,
// and that stops the pointer scan in HelpForObject at the end of its text.
bool od_IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string od_Trim(const std::string& s) {
    // The kept part is the half-open range from a to b. The second loop stops at a, so a text of
    // blanks alone ends with a equal to b and gives an empty string.
    size_t a = 0, b = s.size();
    while (a < b && od_IsBlank(s[a])) ++a;
    while (b > a && od_IsBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// The text after a statement's keyword, blanks skipped.
std::string od_AfterKeyword(const std::string& text, int keywordLength) {
    // The min keeps substr from throwing when the keyword length is greater than the text; the
    // result is then empty.
    return od_Trim(text.substr(std::min(text.size(), static_cast<size_t>(keywordLength))));
}

// An include's file name: quotes removed, runs of blanks made one, at most a
// path's length.
std::string od_FileName(const std::string& rest) {
    // Quotes are dropped wherever they stand, not only at the ends. With two spaces inside, "my
    // lib.lib" in quotes loses the quotes, keeps the first space, skips the second because the
    // name already ends in one, and comes out as my lib.lib. Tabs are stored as spaces, so that
    // one test covers mixed runs too.
    std::string name;
    for (char c : rest) {
        if (c == '"') continue;
        if (od_IsBlank(c) && (name.empty() || name.back() == ' ')) continue;
        name += od_IsBlank(c) ? ' ' : c;
    }
    name = od_Trim(name);
    // Leaves room for the terminating zero when a caller copies the name into a kPathSize buffer.
    if (name.size() >= kPathSize) name.resize(kPathSize - 1);
    return name;
}

// What every definition search leaves behind: no compile arrays and no run context.
void od_Release(CCTDoc* document) {
    ClearCompileArrays(document, 1023);
    ClearRunContext();
}

// The circuit's defines put into a statement; file names keep the case they
// were written in unless a define changed the text.
std::string od_Substitute(CCTDoc* document, const char* text) {
    std::string out;
    // A substitution that fails does not stop the search: whatever it left in out is replaced by
    // the statement as it was written.
    if (SubstituteNamingText(GetDefineTable(document), &out, 1, text, 0, kMarkersKeep) != 0) out = text;
    return out;
}

// The subcircuit that a call line calls, looked up in the circuit's own file.
void od_OpenCalledSubcircuit(CCTDoc* document, const std::string& line) {
    const std::string name = ExtractCallName(line.c_str());
    CircuitModels* models = GetCircuitModels(document);
    // A circuit without a path has no file of its own to search.
    if (name.empty() || !models || !document->PathName()[0]) return;
    int entry = 0;
    // The circuit's own file is entered in the library list so that the ordinary library search
    // can be pointed at that one entry. The list is cleared again below whether or not the name
    // was found.
    if (AddLibraryFile(models, document->PathName(), 0, &entry, false) == 0) {
        char path[kPathSize] = {};
        LibrarySearch search;
        search.name = name.c_str();
        search.mode = kFindSubcircuitInEntry;
        search.entry = entry;
        search.buffer = path;
        search.bufferSize = sizeof path;
        const long position = FindInLibraries(models, search);
        if (position >= 0 && path[0]) OpenFileAtPosition(path, static_cast<int32_t>(position), search.page);
    }
    ClearLibraryList(models, 0);
}

// Opens a file as a circuit or as a text by its kind: the document, or null
// after the open reported why (its code in *code).
CDoc* od_OpenByKind(const char* path, int* code) {
    *code = 0;
    if (GetDocumentKindOfFile(path) == kDocCircuit) return OpenCircuitDocument(path, 0x400, code);
    return OpenTextFile(path, 0, code);
}

// Where a line (from 0) of a text page begins, as a character position of
// the page's text; the end of the text for a line past it.
int32_t od_LineStart(CCTDoc* document, int page, int line) {
    char* text = CopyTextPageText(document, page);
    int32_t at = 0;
    if (text) {
        for (int n = 0; n < line && text[at]; ++at)
            if (text[at] == '\n') ++n;
    }
    FreeString(&text);
    return at;
}

// Shows a recorded place: selects the schematic object or grid text, or
// selects the statement at a line of a text page, opening its file first
// when it is not open. 0, or the code of a failed open (reported by it).
int od_ShowPlace(const compiler::StatementPlace& place) {
    SourceLocation location;
    location.kind = place.kind;
    location.page = place.page;
    if (place.kind == kLocationObject || place.kind == kLocationGridText) {
        location.object = place.object;
        location.gridText = place.gridText;
        location.document = place.document;
        location.Show();
        return 0;
    }
    if (place.kind != kLocationText) return 0;
    CDoc* shown = place.document;
    // A place without a document belongs to a file that is not open, so the path is the only way
    // to it.
    if (!shown) {
        int code = 0;
        shown = od_OpenByKind(place.path.c_str(), &code);
        if (!shown) return code ? code : kResultShown;
    }
    auto* text = dynamic_cast<CCTDoc*>(shown);
    if (!text) return 0;
    // A text document is addressed as page 0 whatever page was recorded; the recorded page counts
    // only in other kinds of document.
    const int page = text->Kind() == kDocText ? 0 : place.page;
    location.document = text;
    location.position = od_LineStart(text, page, place.line);
    // The statement is selected whole, continuation lines and all.
    location.lineSwitch = 0;
    location.paneSwitch = 0;
    CopyTextBounded(location.path, place.path.c_str(), sizeof location.path);
    location.Show();
    return 0;
}

// The component's MODEL, looked up as a model of its type's kind: its
// statement is shown where it stands; a part whose model is found nowhere
// opens its attribute dialog (grounds and jumpers have none).
int od_ShowModel(CCTDoc* document, SchematicObject* component) {
    const ComponentType* info = GetComponentType(component->definition->type);
    CircuitModels* models = GetCircuitModels(document);
    int error = 0;
    // The name is taken with the circuit's defines applied, so a MODEL attribute that holds a
    // define leads to the model the define stands for.
    std::string name = od_Trim(SubstitutedAttribute(document, component, kAttrModel, false, &error));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Covers a part type that has no model kind, a circuit without a model list and a substitution
    // that failed. Only a failure already shown to the user is passed on; the others end quietly
    // with 0.
    if (!info || info->modelType < 0 || !models || error) {
        od_Release(document);
        return error == kResultShown ? error : 0;
    }
    bool reported = false;
    const int row =
        name.empty() ? -1 : FindModelByName(models, info->modelType, PartScope(component), name.c_str(), &reported);
    // A row of -1 stands for an empty name; the code below treats a null statement as a model not
    // found.
    const ModelStatement* statement = models->ModelStatements.At(row);
    compiler::StatementPlace place;
    if (statement && statement->SourceKind == kSourceBinaryLibrary) {
        // A binary library's model is shown in the library's window.
        const std::string library = statement->SourceFile ? statement->SourceFile : "";
        // Name, file and type are copied before od_Release, and the place is worked out before it
        // on the other path. After the release the statement pointer is only compared with null,
        // so do not read through it there.
        const std::string found = statement->Name ? statement->Name : "";
        const int type = statement->Type;
        od_Release(document);
        ShowModelSource(nullptr, kSourceBinaryLibrary, library.c_str(), type, found.c_str());
        return 0;
    }
    const bool placed = statement && compiler::ModelPlace(document, *statement, &place);
    od_Release(document);
    if (placed) return od_ShowPlace(place);
    // A lookup that has already reported its failure must not be followed by the attribute dialog
    // as well. The dialog is for a model that was not found; a statement that was found but has no
    // place opens nothing.
    if (reported) return kResultShown;
    const int type = component->definition->type;
    if (!statement && type != kTypeGround && type != kTypeJumper)
        if (auto* circuit = dynamic_cast<CCirDoc*>(document)) EditPartAttributes(circuit, component, 1, false);
    return 0;
}

// A macro part: the macro file its FILE names; else the circuit's own .MACRO
// statement of that name; else a library's; else the file is missing.
int od_ShowMacro(CCTDoc* document, SchematicObject* component) {
    std::string name = od_FileName(GetAttributeText(component, kAttrFile));
    // Parameters may follow the file name: "amp.mac(gain=2)" is cut to "amp.mac". Without a
    // parenthesis find returns npos, and substr keeps the whole name.
    name = od_Trim(name.substr(0, name.find('(')));
    if (name.empty()) {
        od_Release(document);
        return 0;
    }
    // A name no file answers to comes back as it was given.
    const std::string file = FindMacroFile(name);
    // Only an absolute path counts as found, since an unanswered name comes back unchanged. The
    // existence check then keeps an absolute name given in FILE from being opened when no such
    // file is there.
    if (file[0] == '/' && CheckFileExists(file.c_str()) == 0) {
        od_Release(document);
        int code = 0;
        if (!OpenCircuitDocument(file.c_str(), 0x400, &code)) return code ? code : kResultShown;
        return 0;
    }
    compiler::StatementPlace place;
    if (compiler::MacroStatementPlace(document, name.c_str(), &place)) {
        od_Release(document);
        return od_ShowPlace(place);
    }
    // Only the library search gets the upper-case copy; the statement lookup above and the report
    // below use the name as the part has it.
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    CircuitModels* models = GetCircuitModels(document);
    long position = -1;
    // Declared outside the block so that a circuit without a model list leaves position at -1 and
    // ends in the missing-file report. The file is later read from search.file, because the buffer
    // found ends with the block.
    LibrarySearch search;
    if (models) {
        char found[kPathSize] = {};
        search.name = upper.c_str();
        search.mode = kFindMacroPosition;
        search.buffer = found;
        search.bufferSize = sizeof found;
        position = FindInLibraries(models, search);
    }
    od_Release(document);
    if (search.reported) return kResultShown;
    if (position >= 0 && !search.file.empty())
        return OpenFileAtPosition(search.file.c_str(), static_cast<int32_t>(position), search.page);
    SetPendingText(name.c_str());
    Reporter().Report(Message(kResultNoSuchFile).View(document->MainView()).Args(name.c_str()));
    return kResultShown;
}

}  // namespace

int OpenFileAtPosition(const char* path, int32_t position, int32_t page) {
    if (!path || !path[0]) return 0;
    // A local copy, because the path search completes the name in the buffer it is given.
    char full[kPathSize];
    std::snprintf(full, sizeof full, "%s", path);
    FindFileOnPaths(full, kPathLibrary);  // a file that is not there is reported by the open
    int code = 0;
    CDoc* opened = od_OpenByKind(full, &code);
    if (!opened) return code ? code : kResultShown;
    SourceLocation location;
    location.kind = kLocationText;
    location.document = opened;
    location.position = position;
    // Here the position comes from a library search or a source-file entry; od_ShowPlace passes 0
    // instead, to have the statement selected whole.
    location.lineSwitch = 1;
    location.paneSwitch = 0;
    location.page = page;
    location.Show();
    return 0;
}

int OpenDefinitionOfText(CCTDoc* document, const char* text, bool call) {
    if (!document || !text || AnalysisMode().IsAnalysisMode()) return 0;
    // The compile is run for its side effects: od_Substitute needs the define table and the
    // subcircuit search the model list. From here on each way out passes through od_Release, the
    // failed compile included.
    if (const int rc = CompileCircuitForTranslation(document, nullptr, 0)) {
        od_Release(document);
        return rc;
    }
    const std::string line = od_Trim(od_Substitute(document, text));
    // Text files are not opened inside the branches. Their name is collected here and opened after
    // od_Release; an empty name means there is no text file to open.
    std::string textFile;
    int result = 0;
    // The caller decides whether a call line counts: a line of a text editor is passed with call
    // set, a grid text without it.
    if (call && !line.empty() && (line[0] == 'X' || line[0] == 'x')) {
        od_OpenCalledSubcircuit(document, line);
    } else if (!line.empty() && line[0] == '.') {
        // The match result serves twice: zero sends the line on to the next keyword, and any other
        // value is the length that od_AfterKeyword cuts off.
        if (const int n = MatchDotKeyword(line.c_str(), kDotLibrary)) {
            char library[kPathSize] = {};
            const std::string name = od_FileName(od_AfterKeyword(line, n));
            // As the compile finds it: beside the circuit's file, then along the library path.
            const std::string beside = name.empty() ? name : ResolveIncludeFileName(name, document->PathName());
            const int rc = NormalizeLibraryName(library, beside.empty() ? name.c_str() : beside.c_str());
            if (rc == 0 && IsModelLibraryFile(library)) {
                // A binary library opens in its editor window.
                if (!FindOrOpenModelLibraryWindow(library)) result = kResultShown;
            } else {
                // A name that could not be normalized goes to the open as it was written, so the
                // open deals with it.
                textFile = rc == 0 ? library : name;
            }
        } else if (const int k = MatchDotKeyword(line.c_str(), kDotInclude)) {
            const std::string name = od_FileName(od_AfterKeyword(line, k));
            textFile = name.empty() ? name : ResolveIncludeFileName(name, document->PathName());
            if (textFile.empty()) textFile = name;
        } else if (const int m = MatchDotKeyword(line.c_str(), kDotMacro)) {
            // ".MACRO name file(...)": the word after the name, cut at "(".
            std::string rest = od_AfterKeyword(line, m);
            // For ".MACRO amp parts.mac(gain=2)" the text after the keyword is "amp
            // parts.mac(gain=2)". The scan stops at 3, the rest becomes "parts.mac(gain=2)", and
            // the cut at the parenthesis leaves "parts.mac". A statement with nothing after its
            // name leaves rest empty, and no file is opened.
            size_t at = 0;
            while (at < rest.size() && !od_IsBlank(rest[at])) ++at;
            rest = od_Trim(rest.substr(at));
            rest = od_Trim(rest.substr(0, rest.find('(')));
            char macro[kPathSize] = {};
            if (!rest.empty()) {
                if (const int rc = ResolveMacroFileName(macro, rest.c_str())) {
                    Reporter().Report(Message(rc).Args(rest.c_str()));
                    result = kResultShown;
                } else {
                    int code = 0;
                    if (!OpenCircuitDocument(macro, 0x400, &code)) result = code ? code : kResultShown;
                }
            }
        }
    }
    od_Release(document);
    if (!textFile.empty()) {
        int code = 0;
        if (!OpenTextFile(textFile.c_str(), 0, &code)) result = code ? code : kResultShown;
    }
    return result;
}

int OpenDefinitionOfLine(CCTDoc* document, CTxtEditWnd* editor, int64_t line) {
    if (!editor) return 0;
    const TextBuffer& buffer = editor->Buffer();
    if (line < 0 || line >= buffer.GetLineCount()) return 0;
    while (line > 0) {
        const std::string text = buffer.GetLine(line);
        size_t first = 0;
        while (first < text.size() && od_IsBlank(text[first])) ++first;
        if (first >= text.size() || text[first] != '+') break;
        --line;
    }
    std::string statement = buffer.GetLine(line);
    // Without a semicolon find returns npos, which is larger than any size, so the min keeps the
    // whole line.
    statement.resize(std::min(statement.size(), statement.find(';')));
    return OpenDefinitionOfText(document, statement.c_str(), true);
}

int OpenDefinitionAtCaret(CTxtEditWnd* editor) {
    if (!editor || !editor->Document()) return 0;
    const TextBuffer& buffer = editor->Buffer();
    return OpenDefinitionOfLine(editor->Document(), editor, buffer.LineFromChar(buffer.Caret()));
}

int OpenDefinitionOfObject(CCTDoc* document, GridTextObject* text) {
    if (!document || !text || !text->text) return 0;
    return OpenDefinitionOfText(document, text->text, false);
}

int OpenDefineOfAttribute(CCTDoc* document, SchematicObject* component, int attributeId) {
    if (!document || !component) return 0;
    // The circuit must have been compiled by the caller, since the define table is only read here.
    // The compile data is released here, so the caller must not use it after this call.
    const std::string name = od_Trim(GetAttributeText(component, attributeId));
    DefineTable* defines = GetDefineTable(document);
    // The index counts within scope 1, so the lookup and the Entry call must name the same scope.
    const int index = name.empty() || !defines ? -1 : defines->FindInScope(1, name.c_str());
    const DefineEntry* entry = index >= 0 ? defines->Entry(1, index) : nullptr;
    compiler::StatementPlace place;
    const bool placed = entry && compiler::DefinePlace(document, *entry, &place);
    od_Release(document);
    // An attribute that holds something other than a define's name finds no entry; nothing opens
    // and the result is 0.
    return placed ? od_ShowPlace(place) : 0;
}

int OpenDefinitionOfObject(CCTDoc* document, SchematicObject* component) {
    if (!document || !component || !component->IsComponent() || !component->definition ||
        AnalysisMode().IsAnalysisMode())
        return 0;
    const int type = component->definition->type;
    // A subcircuit call is expanded, alone, for the source-file entry that
    // tells where its definition stands.
    if (const int rc = type == kTypeSubckt ? CompileCircuitForTranslation(document, component, kTranslateExpand)
                                           : CompileCircuitForTranslation(document, nullptr, 0)) {
        od_Release(document);
        return rc;
    }
    int result = 0;
    // For these types a filled FILE attribute wins and is opened as text. When it is empty, types
    // 101 to 112 go on to the define named by their data attribute, and 16, 124 and 136 continue
    // down the tests below.
    const bool dataFile = type == 16 || type == 124 || type == 136 || (type >= 101 && type <= 112);
    const std::string file = od_FileName(GetAttributeText(component, kAttrFile));
    if (dataFile && !file.empty()) {
        char path[kPathSize];
        std::snprintf(path, sizeof path, "%s", file.c_str());
        FindFileOnPaths(path, kPathData);
        od_Release(document);
        int code = 0;
        if (!OpenTextFile(path, 0, &code)) result = code ? code : kResultShown;
        return result;
    }
    if (type >= 101 && type <= 112) return OpenDefineOfAttribute(document, component, kAttrData);
    if (type == 117 || (type >= 120 && type <= 122)) {
        // The order of the ids matters: the first attribute that holds any text is the one looked
        // up, and the later ones are not tried even if it names no define.
        for (int id : {13, 15, 16, 17})
            if (GetAttributeText(component, id)[0]) return OpenDefineOfAttribute(document, component, id);
        od_Release(document);
        return 0;
    }
    if (type == kTypeSubckt) {
        for (const SourceFileEntry& entry : document->sourceFiles) {
            if (entry.caller != component) continue;
            // Copied out first, because entry refers into the document's own list and od_Release
            // must come before the open.
            const std::string path = entry.fileName;
            const int32_t position = entry.textPosition, page = entry.page;
            od_Release(document);
            return OpenFileAtPosition(path.c_str(), position, page);
        }
        od_Release(document);
        return 0;
    }
    if (type == kTypeMacro) return od_ShowMacro(document, component);
    return od_ShowModel(document, component);
}

void HelpForObject(CCTDoc* document, SchematicObject* component) {
    if (!component || !component->IsComponent() || !component->definition) return;
    const ComponentType* type = GetComponentType(component->definition->type);
    if (!type) return;
    CMDIView* view = document ? document->MainView() : nullptr;
    ContextHelp().OpenContextHelp(view, static_cast<unsigned>(type->typeId));
}

void HelpForObject(CCTDoc* document, GridTextObject* text) {
    if (!text || !text->text) return;
    const char* p = text->text;
    while (od_IsBlank(*p)) ++p;
    if (*p != '.') return;
    ShowHelpForStatement(document, p);
}

bool ShowHelpForStatement(CCTDoc* document, const char* line) {
    // Without a document the line is judged as one from a text file.
    const int topic = HelpTopicOfStatement(line, document ? document->Kind() : kDocText);
    if (!topic) return false;
    CMDIView* view = document ? document->MainView() : nullptr;
    ContextHelp().OpenContextHelp(view, static_cast<unsigned>(topic));
    return true;
}

void ShowHelpForTextSelection(CTxtEditWnd* editor) {
    if (!editor) return;
    const TextBuffer& buffer = editor->Buffer();
    int64_t start = 0, end = 0;
    buffer.GetSel(&start, &end);
    // The two ends may come in either order, and the code below takes start as the lower one.
    if (start > end) std::swap(start, end);
    // Only a selection within one line can be a help keyword. An empty or longer selection, an
    // invalid name or a word without a page falls through to the statement's help.
    if (start != end && buffer.LineFromChar(start) == buffer.LineFromChar(end)) {
        const std::string word = od_Trim(buffer.GetSelectedText());
        if (!word.empty() && IsInvalidName(word.c_str(), 0x40) == 0) {
            const std::string page = ProgramHelpBook().PageOfKeyword(word);
            if (!page.empty()) {
                ShowHelpTopic(page);
                return;
            }
        }
    }
    // A continuation line ("+") belongs to the statement it continues.
    int64_t line = buffer.LineFromChar(start);
    while (line > 0) {
        const std::string text = od_Trim(buffer.GetLine(line));
        if (text.empty() || text[0] != '+') break;
        --line;
    }
    std::string statement = buffer.GetLine(line);
    if (statement.size() > 2048) statement.resize(2048);
    ShowHelpForStatement(editor->Document(), statement.c_str());
}

namespace {

// Hands the schematic's requests to the functions above; the overload is picked by whether a part
// or a grid text is passed. The port returns nothing, so the result codes end here.
class od_Opener final : public schematic::DefinitionOpener {
public:
    void OpenPartDefinition(CCirDoc* document, SchematicObject* part) override {
        OpenDefinitionOfObject(document, part);
    }
    void OpenStatementDefinition(CCirDoc* document, GridTextObject* statement) override {
        OpenDefinitionOfObject(document, statement);
    }
    void ShowPartHelp(CCirDoc* document, SchematicObject* part) override { HelpForObject(document, part); }
    void ShowStatementHelp(CCirDoc* document, GridTextObject* statement) override {
        HelpForObject(document, statement);
    }
};

}  // namespace

void InstallDefinitionOpening() {
    // Static, because the installed pointer is kept for use after this function has returned.
    static od_Opener opener;
    schematic::InstallDefinitionOpener(&opener);
}
