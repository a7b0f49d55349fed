/*
 * Turns a compiled circuit into a SPICE netlist file. RunSpiceTranslation fills the shared
 * settings, names the parts, prepares the model statements and calls WriteSpiceNetlist, which
 * collects the netlist as a list of entries, each with a section number and a sortable flag.
 * Section 0 and 1 entries belong to the main circuit, higher sections to subcircuits. Once
 * collected, the entries are sorted within their sections, wrapped to the line width and written.
 * The helpers read the dialect and other choices from the one object SpiceTranslation returns, so
 * these must be set before a run starts.
 */
#include "text/spicenetlist.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#include "compiler/defines.h"
#include "compiler/options.h"
#include "compiler/session.h"
#include "core/chars.h"
#include "core/paths.h"
#include "core/properties.h"
#include "core/result.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/textfile.h"
#include "core/textinput.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/pages.h"
#include "expr/runvars.h"
#include "library/component_file.h"
#include "library/component_library.h"
#include "core/report_port.h"
#include "text/spicenames.h"
#include "text/textdoc.h"

namespace text {
namespace {

std::string nw_Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The test for a null character comes first because strchr would find the string's terminator and
// report it as a separator.
bool nw_IsSeparator(char c) { return c && std::strchr(" ,=()[]<>{}^~*/+-='!|&", c) != nullptr; }

// Only a value equal to one single constant gets its own title; a combination falls through to the
// general one.
const char* nw_AnalysisTitle(int analyses) {
    switch (analyses) {
    case kTranslateTransient: return "Transient Analysis";
    case kTranslateAc: return "AC Analysis";
    case kTranslateDc: return "DC Analysis";
    case kTranslateTransferFunction: return "Transfer Function";
    case kTranslateSensitivity: return "Sensitivity Analysis";
    default: return "Multiple Analysis";
    }
}

// The text of a SPICE file's subcircuit definition, from its start to the end
// of its .ENDS line (the rest of a line joined to it by "+" goes with it).
int nw_CopySubcircuitFile(const CircuitScope& scope, int section, NetlistLineList& lines, SpiceDialect dialect) {
    InputFileStream in(scope.path);
    if (!in) return kResultFileNotFound;
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    // The position is clamped to the file's length and may point anywhere within the line. For "*
    // a\n.SUBCKT X 1 2\n" and position 8, the loop below steps back to 4, just after the first
    // line break.
    size_t start = scope.startPosition > 0 ? static_cast<size_t>(scope.startPosition) : 0;
    if (start > text.size()) start = text.size();
    // Back to the start of the .SUBCKT line.
    while (start > 0 && text[start - 1] != '\n') --start;
    AddNetlistLine(lines, section, "*** From file " + scope.path + "\n").sortable = false;
    std::istringstream body(text.substr(start));
    std::string line;
    // The entries are marked unsortable because the order of statements in the block must survive
    // SortNetlistLines. Upper-casing for the 2G dialect happens here since nw_WriteFile writes
    // such entries without passing them through WrapNetlistEntry. If no .ENDS line turns up,
    // copying runs to the end of the file.
    while (std::getline(body, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (dialect == kSpiceDialect2G) line = nw_Upper(line);
        line = SeparateLabelContinuations(line);
        AddNetlistLine(lines, section, line + "\n").sortable = false;
        size_t p = 0;
        while (p < line.size() && line[p] == ' ') ++p;
        if (CompareNoCaseN(line.c_str() + p, ".ENDS", 5) == 0) break;
    }
    AddNetlistLine(lines, section, "\n").sortable = false;
    return 0;
}

// A macro scope as a .SUBCKT block of its own device and model lines.
int nw_WriteMacroScope(CCirDoc* document, int scope, NetlistLineList& lines) {
    const SpiceDialect dialect = SpiceTranslation().dialect;
    const CircuitScope* record = GetScope(GetDefineTable(document), scope);
    if (!record) return 0;
    const std::string name = SubcircuitScopeName(document, scope);
    if (record->document && record->document->protectedFile != 0) {
        AddNetlistLine(lines, scope, "* Macro " + name + " in protected\n");
        return 0;
    }
    AddNetlistLine(lines, scope, "*\n").sortable = false;
    NetlistLine& head = AddNetlistLine(lines, scope, ".SUBCKT " + name + " ");
    head.sortable = false;
    // The header is completed in place: pins, parameters and warnings are all appended to this one
    // entry, so nothing can come between them.
    const size_t headIndex = lines.size() - 1;
    SchematicObject* caller = record->instancePart;
    std::string warnings;
    if (caller && caller->definition) {
        char pin[kPinNameSize];
        int counter = static_cast<int>(document->build.nodeNames.size());
        std::vector<std::string> written;
        for (int k = 0; k < caller->pinCount; ++k) {
            std::string pinName = caller->definition->GetPinName(k, pin, sizeof pin);
            const int node = FindNodeNumber(document, pinName.c_str(), scope, -1);
            // This dialect gets node numbers in place of pin names. A pin without a positive node
            // number takes the next one past the count of node names: with 12 names, pins on nodes
            // 5, none and none are written as 5, 13 and 14.
            if (dialect == kSpiceDialect2G) pinName = std::to_string(node >= 1 ? node : ++counter);
            pinName = nw_Upper(pinName);
            lines[headIndex].lineText += " " + pinName;
            if (node == 0) warnings += ";Warning pin '" + pinName + "' should be Grounded.\n";
            written.push_back(pinName);
        }
    }
    if (caller) lines[headIndex].lineText += WriteParameterContinuation(document, caller, '.');
    // The line break has to come before the warnings, which would otherwise run into the header
    // line itself.
    lines[headIndex].lineText += "\n" + warnings;
    WriteParamLines(document, scope, lines);
    if (int rc = WriteDeviceLines(document, scope, lines)) return rc;
    WriteModelStatements(document, scope, lines);
    AddNetlistLine(lines, scope, ".ENDS " + name + "\n").sortable = false;
    AddNetlistLine(lines, scope, "*\n").sortable = false;
    return 0;
}

// The text pages' own .SUBCKT blocks that no compiled scope defines.
void nw_CopyTextPageSubcircuits(CCirDoc* document, NetlistLineList& lines, int& section,
                                const std::vector<std::string>& compiledNames) {
    const SpiceDialect dialect = SpiceTranslation().dialect;
    bool copied = false;
    for (int page = 0; page < document->PageCount(); ++page) {
        if (document->PageKind(page) != kPageText) continue;
        TextFile stream;
        if (!stream.OpenDocument(document, page, 0, 0)) continue;
        std::string statement;
        std::vector<std::string> statements;
        char buffer[4096];
        while (stream.ReadRawLine(buffer, sizeof buffer) == 0) {
            std::string line = buffer;
            size_t p = 0;
            while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
            if (p >= line.size() || line[p] == '*' || line[p] == ';') continue;
            // A continuation joins the statement before it with its line break kept, so a
            // statement is known to be complete only when the next one begins or the page ends.
            if (line[p] == '+') {
                statement += "\n" + line.substr(p);
                continue;
            }
            if (!statement.empty()) statements.push_back(statement);
            statement = line.substr(p);
        }
        if (!statement.empty()) statements.push_back(statement);
        stream.Close();
        int depth = 0;
        bool skipping = false;
        for (std::string s : statements) {
            s = SeparateLabelContinuations(s);
            if (dialect == kSpiceDialect2G) s = nw_Upper(s);
            if (CompareNoCaseN(s.c_str(), ".SUBCKT", 7) == 0) {
                // The choice to skip is made only at the outermost .SUBCKT and holds until its
                // matching .ENDS, so blocks nested inside share the fate of the outer one.
                if (depth == 0) {
                    std::istringstream words(s.substr(7));
                    std::string name;
                    words >> name;
                    skipping = std::any_of(compiledNames.begin(), compiledNames.end(),
                                           [&](const std::string& c) { return CompareNoCase(c.c_str(), name.c_str()) == 0; });
                    if (!skipping) {
                        ++section;
                        AddNetlistLine(lines, section, "*\n").sortable = false;
                    }
                }
                ++depth;
            }
            if (depth > 0 && !skipping) {
                AddNetlistLine(lines, section, s + "\n").sortable = false;
                copied = true;
            }
            // This test follows the copying above so that the .ENDS statement itself is still
            // written while the depth is above zero.
            if (CompareNoCaseN(s.c_str(), ".ENDS", 5) == 0 && depth > 0) {
                if (!skipping) AddNetlistLine(lines, section, "*\n").sortable = false;
                --depth;
            }
        }
    }
    if (copied) AddNetlistLine(lines, section, "\n").sortable = false;
}

int nw_WriteSubcircuits(CCirDoc* document, NetlistLineList& lines) {
    DefineTable* table = GetDefineTable(document);
    const int count = static_cast<int>(document->sourceFiles.size());
    std::vector<std::string> names;
    // Scope 1 is the main circuit, which WriteSpiceNetlist writes itself, so subcircuits start at
    // 2.
    for (int i = 2; i < count; ++i) {
        const CircuitScope* record = GetScope(table, i);
        if (!record) continue;
        const std::string name = SubcircuitScopeName(document, i);
        const bool earlier = std::any_of(names.begin(), names.end(),
                                         [&](const std::string& n) { return CompareNoCase(n.c_str(), name.c_str()) == 0; });
        // The name is recorded before the checks that may skip the scope. A text scope left out
        // because expandSubcircuits is off therefore also keeps a block of that name on a text
        // page from being copied.
        names.push_back(name);
        if (earlier || record->nestingLevel > 0) continue;
        if (record->kind == kScopeKindText) {
            if (!SpiceTranslation().expandSubcircuits) continue;
            if (int rc = nw_CopySubcircuitFile(*record, i, lines, SpiceTranslation().dialect)) return rc;
        } else if (int rc = nw_WriteMacroScope(document, i, lines)) {
            return rc;
        }
    }
    // New sections start beyond the scope numbers. With 4 source files, scopes 2 and 3 use their
    // own numbers and the first block added after them gets section 5.
    int section = std::max(count, 2);
    nw_CopyTextPageSubcircuits(document, lines, section, names);
    std::set<std::string> macros;
    for (PoolItem* item = document->objects.first; item; item = item->next) {
        auto* part = static_cast<SchematicObject*>(item);
        if (item->type < 0 || !part->IsComponent() || !part->definition || part->definition->type != kTypeOpamp)
            continue;
        // The same set goes to each call, so the calls can share what they record in it, and each
        // part has a section of its own.
        if (int rc = WriteOpampMacro(document, part, ++section, lines, macros)) return rc;
    }
    SpiceTranslation().lastSection = section;
    return 0;
}

constexpr const char* kSubcktLibrary = "Subckt.cmp";
constexpr const char* kSubcktGroup = "Subckt";

// The library component a made subcircuit is placed by: the one the dialog
// found under that name, else a new one in the subcircuit library. Its pins
// take the names in order, digital where the circuit's node of that name is,
// and stand on both sides of an automatic box. The line of pins written after
// the name goes to `pinText`. 0 or a result code.
int nw_MakeSubcircuitComponent(CCirDoc* document, const std::vector<std::string>& pins, std::string* pinText) {
    const SpiceTranslationSettings& settings = SpiceTranslation();
    ComponentDef* d = nullptr;
    // The stored pointer is only compared, not followed, until a library is found to hold it. If
    // none does, a new component is made instead.
    if (settings.existingComponent) {
        for (int i = 0; i < ComponentLibraryCount() && !d; ++i)
            for (ComponentDef* c = ComponentLibraryAt(i)->First(); c && !d; c = c->Next())
                if (c == settings.existingComponent) d = c;
    }
    if (d) {
        // The group is saved around Clear and put back, so the component stays in its place in the
        // library.
        const int16_t group = d->groupId;
        d->Clear();
        d->groupId = group;
    } else {
        const int index = GetLibraryForFile(kSubcktLibrary);
        ComponentLibrary* library = index >= 0 ? ComponentLibraryAt(index) : nullptr;
        ComponentGroup* group = library ? FindOrAddChildGroup(&library->root, kSubcktGroup) : nullptr;
        d = library && group ? library->AddNew() : nullptr;
        if (!d) return kResultNoMemory;
        d->groupId = group->id;
    }
    d->SetName(settings.subcircuitName.c_str());
    d->SetMemo("");
    d->type = kTypeSubckt;
    d->mask |= kDefCopyNameToAttribute;
    d->labelOffsets[0] = LabelOffset{24, 24};
    d->labelOffsets[1] = LabelOffset{-24, 24};
    d->SetShapeLink(AutoMacroShape());
    if (d->ResizePins(static_cast<int>(pins.size())) != 0) return kResultNoMemory;
    // The left side takes the first half of the pins, rounded up. Five pins give 3 rows: pins 0 to
    // 2 stand at x 0 and y 2, 4, 6, pins 3 and 4 at x 8 and y 2, 4, and the box runs from (2, 1)
    // to (6, 7).
    const int rows = static_cast<int>((pins.size() + 1) / 2);
    for (size_t k = 0; k < pins.size(); ++k) {
        const std::string upper = nw_Upper(pins[k]);
        const bool digital = FindNodeIndex(document, upper.c_str(), 1, 1) >= 0;
        if (d->SetPin(static_cast<int>(k), digital ? 'd' : 'a', pins[k].c_str(), nullptr) != 0) return kResultNoMemory;
        const int row = static_cast<int>(k) % rows;
        d->pins[k].x = static_cast<int16_t>(static_cast<int>(k) < rows ? 0 : 8);
        d->pins[k].y = static_cast<int16_t>(2 + 2 * row);
        *pinText += pins[k] + " ";
    }
    d->SetAutoRect(2, 1, 6, 2 * rows + 1);
    ComponentLibrary* library = LibraryOfDefinition(d);
    if (!library) return kResultNoMemory;
    library->modified = true;
    if (int rc = SaveComponentFile(library, kCmpVersionCurrent)) return rc;
    library->BuildNameIndex();
    return 0;
}

// The circuit's own options take precedence over the global settings, and a width of zero or less
// becomes 80.
int nw_WidthOption(CCirDoc* document) {
    const CircuitOptions* options = GetCircuitOptions(document);
    const int width = options ? options->settings.width : GlobalSettings.width;
    return width > 0 ? width : 80;
}

// A failure to create or write the file is reported here and returned as kResultShown, which tells
// RunSpiceTranslation not to report it a second time.
int nw_WriteFile(CCirDoc* document, NetlistLineList& lines, const std::string& path) {
    const SpiceDialect dialect = SpiceTranslation().dialect;
    TextFile file;
    if (int rc = file.CreateReplacing(path.c_str())) {
        Reporter().Report(MessageRequest(rc).Args(path.c_str()).Document(document));
        return kResultShown;
    }
    const int width = nw_WidthOption(document);
    // The first entry is the title and is written exactly as it stands, without wrapping or
    // upper-casing.
    if (lines.empty() || lines.front().lineText.empty())
        file.PutText("\n***");
    else
        file.PutText(lines.front().lineText.c_str());
    for (size_t k = 1; k < lines.size(); ++k) {
        const NetlistLine& line = lines[k];
        // An empty entry leaves a visible marker in the file and does not stop the writing.
        if (line.lineText.empty()) {
            file.PutText("---- **** ERROR NULL string ----\n");
        } else if (!line.sortable && line.section > 1) {
            file.PutText(line.lineText.c_str());
        } else {
            file.PutText(WrapNetlistEntry(line.lineText, width, dialect).c_str());
        }
    }
    if (file.error) {
        // The error is read before Close, while it still describes the failed write.
        const int rc = file.error;
        file.Close();
        Reporter().Report(MessageRequest(kResultWriteError).Args(path.c_str()).Document(document));
        return rc ? kResultShown : 0;
    }
    if (CDoc* shown = CloseAndShow(file, true, true)) {
        if (auto* text = dynamic_cast<CCTDoc*>(shown)) text->dialect = dialect;
    }
    return 0;
}

}  // namespace

// There is one settings object for the whole program, and it keeps its values from one translation
// to the next.
SpiceTranslationSettings& SpiceTranslation() {
    static SpiceTranslationSettings settings;
    return settings;
}

// Entries start out sortable; a caller that needs a fixed place clears the flag on the returned
// reference straight away.
NetlistLine& AddNetlistLine(NetlistLineList& lines, int section, std::string text) {
    lines.push_back(NetlistLine{std::move(text), section, true});
    return lines.back();
}

// Only entries that begin with a letter change places, and only among the positions such entries
// of their section already hold. Comments and dot statements stay where they are: "R1", "*", "C1"
// in one section becomes "C1", "*", "R1". An entry moves as a whole, with the continuation lines
// inside it.
void SortNetlistLines(NetlistLineList& lines) {
    int last = 0;
    for (const NetlistLine& line : lines) last = std::max(last, line.section);
    std::vector<std::vector<size_t>> places(static_cast<size_t>(last) + 1);
    // Counting starts at 1 because entry 0 is the title, which may begin with a letter but must
    // remain first.
    for (size_t k = 1; k < lines.size(); ++k) {
        const NetlistLine& line = lines[k];
        if (line.sortable && !line.lineText.empty() && std::isalpha(static_cast<unsigned char>(line.lineText[0])) &&
            line.section >= 0)
            places[static_cast<size_t>(line.section)].push_back(k);
    }
    for (const std::vector<size_t>& at : places) {
        std::vector<std::string> texts;
        texts.reserve(at.size());
        for (size_t k : at) texts.push_back(std::move(lines[k].lineText));
        std::stable_sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
            return NaturalCompare(a.c_str(), b.c_str()) < 0;
        });
        for (size_t i = 0; i < at.size(); ++i) lines[at[i]].lineText = std::move(texts[i]);
    }
}

// Breaks lines longer than the width and starts the remainder with "+ ", or with "* " when the
// entry is a comment. With width 10, "R1 IN OUT 10k" has its last usable blank at index 9 and
// becomes "R1 IN OUT" and "+ 10k". An entry whose longest line is below the width returns early,
// upper-cased only for the 2G dialect.
std::string WrapNetlistEntry(const std::string& entry, int width, SpiceDialect dialect) {
    const std::string text = dialect == kSpiceDialect2G ? nw_Upper(entry) : entry;
    const size_t w = static_cast<size_t>(width > 1 ? width : 80);
    size_t longest = 0, run = 0;
    for (char c : text) {
        run = c == '\n' ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    if (longest < w) return text;
    const char continuation = !text.empty() && text[0] == '*' ? '*' : '+';
    std::string out;
    bool semicolon = false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        const bool hasEnd = end != std::string::npos;
        std::string line = text.substr(start, (hasEnd ? end : text.size()) - start);
        // A continuation's "+ " counts towards its line's width.
        size_t room = w;
        // Wrapping stops for the rest of the entry once a semicolon is met, since the text after
        // it is a comment and a cut would carry part of it onto a continuation line as if it were
        // netlist text.
        while (!semicolon && line.size() > room) {
            bool quoted = false;
            size_t lastBlank = 0, lastSeparator = 0;
            for (size_t i = 0; i < room; ++i) {
                const char c = line[i];
                if (c == '"') quoted = !quoted;
                if (c == ';' && !quoted) semicolon = true;
                // A sign straight after an E is not taken as a separator, which keeps an exponent
                // such as 1E-6 in one piece.
                if (c == ' ') lastBlank = i;
                else if (nw_IsSeparator(c) && !(c == '*' && i > 0 && line[i - 1] == '*') &&
                         !(i > 0 && (line[i - 1] == 'E' || line[i - 1] == 'e')))
                    lastSeparator = i;
            }
            // A quotation still open at the edge leaves the line at its full length, because a cut
            // could fall inside the quoted text.
            if (semicolon || quoted) break;
            // A blank is preferred and is swallowed by the cut, a separator stays at the end of
            // the upper line, and failing both the line is cut at full width. A blank at index 0
            // does not count: cutting there would remove nothing and the loop could not advance.
            size_t cut = lastBlank > 0 ? lastBlank : lastSeparator > 0 ? lastSeparator + 1 : room;
            out += line.substr(0, cut);
            size_t rest = cut;
            while (rest < line.size() && line[rest] == ' ') ++rest;
            line = line.substr(rest);
            out += "\n";
            if (line.empty() || line[0] != continuation) {
                out += continuation;
                out += ' ';
            }
            // Two characters are set aside for the prefix, so at width 80 a continuation carries
            // up to 78 of its own.
            room = w > 2 ? w - 2 : 1;
        }
        for (char c : line)
            if (c == ';') semicolon = true;
        out += line;
        if (!hasEnd) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

namespace {

// The last dot is removed with what follows it, unless it is the first character: "lib/amp.v2.cir"
// gives "amp.v2", while ".cir" stays whole.
std::string nw_CircuitName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

}  // namespace

// Collects the whole netlist before anything is written. Each stage runs only if those before it
// succeeded, and the first error is the one returned, even if writing the file fails as well.
int WriteSpiceNetlist(CCirDoc* document) {
    SpiceTranslationSettings& settings = SpiceTranslation();
    const SpiceDialect dialect = settings.dialect;
    NetlistLineList lines;
    char path[kPathSize] = "";
    std::snprintf(path, sizeof path, "%s", settings.outputPath.c_str());
    CompleteFilePath(path, settings.makeSubcircuit ? kPathLibrary : kPathData);
    int result = 0;
    {
        // SPICE3 readers take the title for the circuit's name: the file's
        // name without its folders and extension, not a path of this machine.
        std::string title = dialect == kSpiceDialect3 ? nw_CircuitName(settings.sourceTitle) : settings.sourceTitle;
        title += " ";
        title += settings.makeSubcircuit ? "" : nw_AnalysisTitle(settings.analyses);
        // The title must be the first entry added, since both SortNetlistLines and nw_WriteFile
        // treat entry 0 as the title.
        AddNetlistLine(lines, 1, title + "\n");
        const char* user = UserName();
        const char* company = CompanyName();
        if ((user && user[0]) || (company && company[0]))
            AddNetlistLine(lines, 1, std::string("* ") + (user ? user : "") + " " + (company ? company : "") + "\n");
        char stamp[100] = "";
        FormatDateTimeStamp(stamp, true, sizeof stamp);
        if (stamp[0]) AddNetlistLine(lines, 1, std::string("* ") + stamp + "\n");
        const char* dialectName = SpiceDialectName(dialect);
        AddNetlistLine(lines, 1, std::string("* Converted From Tarnwick Source file to ") + (dialectName ? dialectName : "") + "\n");
        AddNetlistLine(lines, 0, "*\n");
        WriteParamLines(document, 0, lines);
        WriteParamLines(document, 1, lines);
    }
    if (settings.makeSubcircuit) {
        std::vector<std::string> pins;
        std::string pinText;
        result = SplitToStringList(settings.subcircuitPins.c_str(), &pins);
        if (!result) result = nw_MakeSubcircuitComponent(document, pins, &pinText);
        // The header goes in ahead of the device lines and is unsortable, so the sorted devices
        // stay between it and the .ENDS line added further down.
        if (!result) AddNetlistLine(lines, 1, ".SUBCKT " + settings.subcircuitName + " " + pinText + "\n").sortable = false;
    }
    if (!result) result = WriteDeviceLines(document, 1, lines);
    if (!result) {
        if (!settings.makeSubcircuit) AddNetlistLine(lines, 0, "*\n");
        WriteModelStatements(document, 1, lines);
        if (settings.makeSubcircuit)
            AddNetlistLine(lines, 1, ".ENDS " + settings.subcircuitName + "\n*\n").sortable = false;
        result = nw_WriteSubcircuits(document, lines);
    }
    if (!result) result = WriteAnalysisBlock(document, settings.writeOptions, settings.makeSubcircuit, lines);
    if (!result) {
        // PSpice keeps every waveform for its probe; SPICE3 has no .PROBE,
        // and keeps every vector when told so (an outside SPICE3 keeps only
        // what .PRINT and .PLOT name otherwise, and runs no analysis of
        // whose vectors none is named).
        if (!settings.makeSubcircuit && dialect == kSpiceDialectPSpice) AddNetlistLine(lines, 0, ".PROBE\n");
        if (!settings.makeSubcircuit && dialect == kSpiceDialect3) AddNetlistLine(lines, 0, ".SAVE ALL\n");
        if (settings.partsReport) {
            AddNetlistLine(lines, 0, "***  Parts Count\n");
            // Types that do not occur and connector types are left out of the count. The name is
            // padded or cut to 16 characters so that the numbers line up.
            for (int type = 1; type < kComponentTypeCount; ++type) {
                const int count = document->build.typeCounts.Count(type);
                const ComponentType* row = GetComponentType(type);
                if (!count || !row || row->classCode == kClassConnector) continue;
                char text[64];
                std::snprintf(text, sizeof text, "** %-16.16s %d\n", row->name, count);
                AddNetlistLine(lines, 0, text);
            }
        }
        if (!settings.makeSubcircuit) AddNetlistLine(lines, 0, ".END\n");
    }
    // What was collected is written whatever happened on the way.
    SortNetlistLines(lines);
    const int written = nw_WriteFile(document, lines, path);
    if (!result) result = written;
    // The flag is set only when the component, the netlist and the file have all succeeded.
    if (!result && settings.makeSubcircuit) settings.subcircuitMade = true;
    return result;
}

int RunSpiceTranslation(CCirDoc* document, int analyses, const char* outputPath, const char* sourceTitle) {
    if (!document) return 0;
    SpiceTranslationSettings& settings = SpiceTranslation();
    settings.interiorNodeCounter = 0;
    settings.sourceTitle = sourceTitle ? sourceTitle : "";
    settings.outputPath = outputPath ? outputPath : "";
    settings.analyses = analyses;
    // The dialect has to reach the document before AssignSpiceNames runs, because the prefixes are
    // chosen from this field and not from the settings.
    document->translationDialect = settings.dialect;
    AssignSpiceNames(document);
    int result = PrepareModelStatements(document);
    if (!result) result = WriteSpiceNetlist(document);
    // The prepared models are released on failure too, so no run leaves them behind for the next.
    ReleasePreparedModels();

    if (result && result != kResultShown)
        Reporter().Report(MessageRequest(result).Document(document).Args(document->PathName()));
    return result;
}

}  // namespace text
