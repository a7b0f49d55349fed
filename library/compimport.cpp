/*
 * Reads SPICE library text to plan and add component definitions for its subcircuits, to append a
 * suffix to subcircuit names, and to list library files in NOM.LIB. SpiceStatements splits the
 * text first; the ci_ helpers then flatten a statement and cut it into fields. ImportSubcircuits
 * is built to run twice over the same file: a preview writes its plan into the status lines, and
 * the import reads the templates back from those lines, so their wording ties the two passes
 * together. InstallLibraryFile copies a file when asked and leaves the listing to
 * AddLibraryToNomLib.
 */
#include "library/compimport.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>

#include "core/chars.h"
#include "core/desktop.h"
#include "core/filestream.h"
#include "core/paths.h"
#include "core/result.h"
#include "core/stringarray.h"
#include "core/textinput.h"
#include "document/component_defs.h"
#include "library/component_library.h"

namespace {

// The text of the compiler's message for a stray .ENDS, without its "%E".
constexpr const char* kCiEndsOutside = ".Ends statement Found outside of a .Subckt.";

// A statement flattened to one line: continuation marks become blanks.
std::string ci_Flat(const std::string& statement) {
    std::string flat;
    for (size_t i = 0; i < statement.size(); ++i) {
        const char c = statement[i];
        if (c == '\r') continue;
        if (c == '\n') {
            flat += ' ';
            // The plus sign goes together with the line break and one blank takes their place, so
            // "A" continued by "+B" becomes "A B" and the two fields stay apart.
            if (i + 1 < statement.size() && statement[i + 1] == '+') ++i;
            continue;
        }
        flat += c;
    }
    return flat;
}

std::vector<std::string> ci_Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (isspace(static_cast<unsigned char>(line[i])) || line[i] == ',')) ++i;
        size_t j = i;
        while (j < line.size() && !isspace(static_cast<unsigned char>(line[j])) && line[j] != ',') ++j;
        if (j > i) fields.push_back(line.substr(i, j - i));
        i = j;
    }
    return fields;
}

bool ci_Is(const std::string& field, const char* word) { return CompareNoCase(field.c_str(), word) == 0; }

// The field split skips leading blanks, so callers that need the keyword in the first column test
// statement[0] themselves.
std::string ci_Keyword(const std::string& statement) {
    const std::vector<std::string> fields = ci_Fields(ci_Flat(statement));
    return fields.empty() ? std::string() : fields[0];
}

bool ci_StartsWithX(const std::string& statement) {
    return !statement.empty() && (statement[0] == 'X' || statement[0] == 'x');
}

// The index of the called name among the fields of an X line: the last one
// before the keyword section (or the end of the line; a comment ends it).
int ci_CalledField(const std::vector<std::string>& fields) {
    int last = -1;
    // Field 0 is the X name itself, so the walk starts at 1, and -1 means that no name is called.
    // For "X1 in out AMP PARAMS: G=2" the result is 3, the index of AMP.
    for (size_t i = 1; i < fields.size(); ++i) {
        if (ci_Is(fields[i], "PARAMS:") || ci_Is(fields[i], "TEXT:") || ci_Is(fields[i], "OPTIONAL:") ||
            fields[i][0] == ';')
            break;
        last = static_cast<int>(i);
    }
    return last;
}

bool ci_EndsWithNoCase(const std::string& text, const std::string& suffix) {
    // The length test must come first: the subtraction below is unsigned and would wrap for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() &&
           CompareNoCase(text.c_str() + text.size() - suffix.size(), suffix.c_str()) == 0;
}

std::string ci_BareName(const char* path) {
    char name[kPathSize] = "";
    GetFileName(name, path);
    return name;
}

// A definition can serve as a template only if its pins agree with the subcircuit in number and
// name and its shape is settled: not missing, not the placeholder, and not marked by the memo as
// still to be checked.
bool ci_QuickCandidate(const ComponentDef& d, const ComponentDef& subckt) {
    const Shape* placeholder = ShapeLibraryServices().PlaceholderShape();
    return d.type == kTypeSubckt && d.pinCount == subckt.pinCount && d.shapeLink && d.shapeLink != placeholder &&
           d.memo && CompareNoCase(d.Memo(), kCheckShapeMemo) != 0 && d.SamePinNames(subckt);
}

ComponentDef* ci_ChooseTemplate(const ComponentDef& subckt, ComponentDef* quick, const std::set<ComponentDef*>& chosen,
                                TemplateChooser* chooser) {
    std::vector<ComponentDef*> candidates;
    std::set<const Shape*> shapes;
    for (int i = 0; i < ComponentLibraryCount(); ++i)
        for (ComponentDef* d = ComponentLibraryAt(i)->First(); d; d = d->Next()) {
            if (!ci_QuickCandidate(*d, subckt)) continue;
            // An earlier answer wins at once, so later subcircuits with the same pins do not raise
            // the question again.
            if (chosen.count(d)) return d;  // chosen earlier in this pass
            // insert tells whether the shape is new; of several definitions sharing a shape, just
            // the first is offered.
            if (shapes.insert(d->shapeLink).second) candidates.push_back(d);
        }
    if (candidates.empty()) return quick;
    if (candidates.size() == 1) return candidates.front();
    // The chooser's answer stands even when it is null, which the caller treats as a skip; without
    // a chooser the match from the target library is taken.
    return chooser ? chooser->Choose(subckt, candidates, quick) : quick;
}

// The template the preview planned for a subcircuit: " Added <name> using <template>".
ComponentDef* ci_PlannedTemplate(const std::vector<std::string>& plan, const char* name) {
    // This must stay the same as the text ImportSubcircuits writes. The closing " using " keeps
    // AMP from matching the plan line of AMP2; from " Added AMP using BUFFER" the rest is
    // "BUFFER".
    const std::string prefix = std::string(" Added ") + name + " using ";
    for (const std::string& line : plan)
        if (line.size() > prefix.size() && CompareNoCaseN(line.c_str(), prefix.c_str(), prefix.size()) == 0) {
            const std::string templateName = line.substr(prefix.size());
            return FindComponentByName(templateName.c_str());
        }
    return nullptr;
}

int ci_GroupId(const ImportTarget& target) { return target.group && target.group->parent ? target.group->id : -1; }

// A definition made from a template, or a generic one with the placeholder.
bool ci_AddDefinition(const ImportTarget& target, const ComponentDef& subckt, const ComponentDef* templ) {
    ComponentDef* d = templ ? target.library->AddCopy(*templ) : target.library->AddNew();
    if (!d) return false;
    Shape* placeholder = ShapeLibraryServices().PlaceholderShape();
    // A template with a settled shape keeps the pins copied with it; in the other cases the pins
    // come from the subcircuit itself.
    if (!templ || d->shapeLink == placeholder || templ == ComponentNotFound()) {
        d->type = kTypeSubckt;
        // The subcircuit's pins stand in a column (0, 2i).
        if (d->CopyPinsFrom(subckt) != 0) return false;
        if (!templ) d->SetShapeLink(placeholder);
        if (!d->shapeLink && placeholder) d->SetShapeLink(placeholder);
    }
    d->SetName(subckt.Name());
    d->SetMemo("");
    d->groupId = static_cast<int16_t>(ci_GroupId(target));
    target.library->modified = true;
    return true;
}

// Both arguments are passed whatever the format is; one that uses just the %s leaves the number
// unread, which C allows. The result is cut at 511 characters.
std::string ci_Printf(const char* format, const char* text, int number) {
    char buffer[512];
    snprintf(buffer, sizeof buffer, format, text, number);
    return buffer;
}

}  // namespace

std::vector<std::string> SpiceStatements(const std::string& text) {
    std::vector<std::string> statements;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A plus line at the very start has no statement to join and stands as its own. Blank
        // lines are kept as empty statements, so callers test for empty before they look at the
        // first character, and AppendSubcktSuffix can write the text back line for line.
        if (!line.empty() && line[0] == '+' && !statements.empty())
            statements.back() += "\n" + line;
        else
            statements.push_back(line);
    }
    return statements;
}

std::vector<std::string> CollectCalledSubckts(const std::string& text) {
    std::vector<std::string> names;
    for (const std::string& statement : SpiceStatements(text)) {
        if (!ci_StartsWithX(statement)) continue;
        const std::vector<std::string> fields = ci_Fields(ci_Flat(statement));
        const int called = ci_CalledField(fields);
        if (called > 0) names.push_back(fields[static_cast<size_t>(called)]);
    }
    return names;
}

int ImportSubcircuits(const char* file, const ImportTarget& target, bool preview, std::vector<std::string>* status,
                      TemplateChooser* chooser, int* added) {
    if (added) *added = 0;
    if (!target.library || !target.group) return 0;
    // The plan is copied before a preview empties the status; an import leaves the status as it
    // is.
    std::vector<std::string> plan = status ? *status : std::vector<std::string>();
    if (preview && status) status->clear();
    char path[kPathSize];
    CopyTextBounded(path, file ? file : "", sizeof path);
    FindFileOnPaths(path, kPathLibrary);
    std::string text;
    if (const int code = ReadTextInput(path, &text); code != 0) {
        if (preview && status) status->push_back(ci_Printf("Cannot read %s.", path, 0));
        return code;
    }
    // Calls are gathered from the whole text before the main pass, because a subcircuit may be
    // called above or below its definition.
    const std::vector<std::string> called = CollectCalledSubckts(text);
    auto isCalled = [&](const char* name) {
        return std::any_of(called.begin(), called.end(),
                           [&](const std::string& c) { return CompareNoCase(c.c_str(), name) == 0; });
    };
    BusyCursor busy;
    std::set<ComponentDef*> chosen;
    int depth = 0, subckts = 0, addedCount = 0, existing = 0, skipped = 0;
    bool endsReported = false;
    for (const std::string& statement : SpiceStatements(text)) {
        if (statement.empty() || statement[0] != '.') continue;
        const std::string keyword = ci_Keyword(statement);
        if (ci_Is(keyword, ".ENDS")) {
            // The decrement stands first in the condition so that it happens at each .ENDS, in an
            // import as well as in a preview; the tests after it just limit the message to the
            // first stray one.
            if (--depth < 0 && !endsReported && preview && status) {
                endsReported = true;
                const std::string first = statement.substr(0, statement.find('\n'));
                char line[256];
                snprintf(line, sizeof line, "Error %s '%.50s'.", kCiEndsOutside, first.c_str());
                status->push_back(line);
            }
            continue;
        }
        if (!ci_Is(keyword, ".SUBCKT")) continue;
        // The depth rises for nested definitions too, so that their .ENDS lines pair up. With B
        // defined inside A it goes 0, 1, 2, 1, 0, and A alone gets past this line.
        if (depth++ != 0) continue;
        ComponentDef subckt;
        subckt.type = kTypeSubckt;
        if (subckt.SetPinsFromSubcktLine(ci_Flat(statement).c_str()) != 0) break;
        // Called subcircuits leave before the count, so the summary's number covers just those
        // that no X line calls.
        if (isCalled(subckt.Name())) continue;
        ++subckts;
        if (FindComponentByName(subckt.Name())) {
            ++existing;
            continue;
        }
        ComponentDef* quick = nullptr;
        // The first match in the target library decides whether a template is used at all;
        // ci_ChooseTemplate then widens the choice to the other libraries.
        for (ComponentDef* d = target.library->First(); d && !quick; d = d->Next())
            if (ci_QuickCandidate(*d, subckt)) quick = d;
        if (quick) {
            if (preview) {
                ComponentDef* templ = ci_ChooseTemplate(subckt, quick, chosen, chooser);
                if (templ) {
                    // The ComponentNotFound() marker is not remembered, so an answer of "Unknown"
                    // does not settle later subcircuits.
                    if (templ != ComponentNotFound()) chosen.insert(templ);
                    if (status) status->push_back(std::string(" Added ") + subckt.Name() + " using " + templ->Name());
                    ++addedCount;
                } else {
                    if (status) status->push_back(std::string(" Skipped add for ") + subckt.Name() + ".");
                    ++skipped;
                }
            } else if (const ComponentDef* templ = ci_PlannedTemplate(plan, subckt.Name())) {
                // Reached only when the plan names a template that can still be found; a
                // subcircuit the preview skipped has no such line and is passed over.
                if (ci_AddDefinition(target, subckt, templ)) ++addedCount;
            }
        } else if (preview) {
            if (status)
                status->push_back(std::string(" Added ") + subckt.Name() + " using Generic Component [Needs Work]");
            ++addedCount;
        } else if (ci_AddDefinition(target, subckt, nullptr)) {
            ++addedCount;
        }
    }
    // After a preview this is the number planned, after an import the number of definitions made.
    if (added) *added = addedCount;
    if (preview && status) {
        status->push_back("");
        if (depth > 0) status->push_back("Missing .End.");
        status->push_back(ci_Printf("Library %s contains %d Subckt(s).", ci_BareName(path).c_str(), subckts));
        char line[512];
        snprintf(line, sizeof line, "%d component(s) have been added to %s.", addedCount,
                 ci_BareName(target.library->path.c_str()).c_str());
        status->push_back(line);
        snprintf(line, sizeof line, "%d %s already in the library.", existing, existing == 1 ? "part is" : "parts are");
        status->push_back(line);
        snprintf(line, sizeof line, "%d component(s) have been skipped.", skipped);
        status->push_back(line);
    }
    return 0;
}

int AppendSubcktSuffix(const char* file, const char* suffixText, std::vector<std::string>* messages) {
    messages->clear();
    char path[kPathSize];
    CopyTextBounded(path, file ? file : "", sizeof path);
    FindFileOnPaths(path, kPathLibrary);
    const std::string suffix = suffixText ? suffixText : "";
    // An empty suffix ends the call before the file is read, with a message but with 0 as the
    // result.
    if (suffix.empty()) {
        messages->push_back("Missing Suffix.");
        return 0;
    }
    std::string text;
    if (const int code = ReadTextInput(path, &text); code != 0) {
        messages->push_back(ci_Printf("Cannot read %s.", path, 0));
        return code;
    }
    auto isNameChar = [](char c) {
        return isalnum(static_cast<unsigned char>(c)) || strchr("$%*+-/_.#'?", c) != nullptr;
    };
    // Inserts the suffix after the name that starts at `at`; true when it did.
    auto append = [&](std::string& statement, size_t at) {
        size_t end = at;
        while (end < statement.size() && isNameChar(statement[end])) ++end;
        // There is no name here, or it has the suffix already: with "_A", AMP becomes AMP_A, while
        // AMP_a is left alone because case does not count.
        if (end == at || ci_EndsWithNoCase(statement.substr(at, end - at), suffix)) return false;
        statement.insert(end, suffix);
        return true;
    };
    // The lengths passed in, 7 and 5, are those of .SUBCKT and .ENDS. They count from index 0,
    // which holds because the callers have checked that the statement begins with the dot.
    // ".SUBCKT AMP" gives 8.
    auto afterKeyword = [](const std::string& statement, size_t keywordLength) {
        size_t i = keywordLength;
        while (i < statement.size() && (statement[i] == ' ' || statement[i] == '\t')) ++i;
        return i;
    };
    std::string out;
    int depth = 0, subckts = 0, appended = 0;
    bool endsReported = false;
    for (std::string statement : SpiceStatements(text)) {
        const std::string keyword = ci_Keyword(statement);
        if (!statement.empty() && statement[0] == '.' && ci_Is(keyword, ".SUBCKT")) {
            if (depth == 0) {
                ++subckts;
                if (append(statement, afterKeyword(statement, 7))) ++appended;
            }
            ++depth;
        } else if (!statement.empty() && statement[0] == '.' && ci_Is(keyword, ".ENDS")) {
            // Tested before the decrement below: at depth 1 this line closes a top-level
            // subcircuit, and a name on it has to follow the one on the .SUBCKT line. A bare .ENDS
            // has no name to extend. This change is not counted in appended.
            if (depth == 1) append(statement, afterKeyword(statement, 5));
            if (depth == 0 && !endsReported) {
                endsReported = true;
                char line[256];
                snprintf(line, sizeof line, "Error %s '%.50s'.", kCiEndsOutside,
                         statement.substr(0, statement.find('\n')).c_str());
                messages->push_back(line);
            }
            --depth;
        } else if (ci_StartsWithX(statement)) {
            // The called name's place in the statement: the same field walk as
            // CollectCalledSubckts, over the unflattened text.
            const std::vector<std::string> fields = ci_Fields(ci_Flat(statement));
            const int called = ci_CalledField(fields);
            if (called > 0) {
                // Each field is searched from the end of the one before it. In "XAMP 1 2 AMP" this
                // finds the called name at 9, where a plain search for AMP would stop at 1, inside
                // the X name.
                size_t at = 0;
                for (int f = 0; f <= called; ++f) {
                    at = statement.find(fields[static_cast<size_t>(f)], at);
                    if (f < called) at += fields[static_cast<size_t>(f)].size();
                }
                if (at != std::string::npos) append(statement, at);
            }
        }
        out += statement;
        out += '\n';
    }
    if (depth > 0) messages->push_back("Missing .End.");
    messages->push_back(ci_Printf("Library %s contains %d Subckts.", ci_BareName(path).c_str(), subckts));
    char line[64];
    snprintf(line, sizeof line, "%d suffixes appended.", appended);
    messages->push_back(line);
    // The source ends with a line feed or not; keep it as it was.
    if (!text.empty() && text.back() != '\n' && !out.empty()) out.pop_back();
    // When no difference results, the file is not written at all.
    if (out == text) return 0;
    return ReplaceFileContents(path, out);
}

int AddLibraryToNomLib(const char* name) {
    // Comparing bare names lets a library count as listed whatever folder its .lib line gives.
    const std::string bare = ci_BareName(name);
    if (CompareNoCase(bare.c_str(), "NOM.LIB") == 0) return 0;
    char nom[kPathSize] = "NOM.LIB";
    FindFileOnPaths(nom, kPathLibrary);
    std::string text;
    // A missing NOM.LIB is no error: the text stays empty and the write at the end starts the
    // file.
    if (access(nom, F_OK) == 0) {
        if (const int code = ReadTextInput(nom, &text); code != 0) return code;
    }
    for (const std::string& statement : SpiceStatements(text)) {
        const std::vector<std::string> fields = ci_Fields(ci_Flat(statement));
        if (fields.size() < 2 || !ci_Is(fields[0], ".LIB")) continue;
        std::string listed = fields[1];
        // The field split leaves quotes in place, and they must go before the comparison, so that
        // a quoted opamp.lib equals OPAMP.LIB.
        listed.erase(std::remove(listed.begin(), listed.end(), '"'), listed.end());
        if (CompareNoCase(ci_BareName(listed.c_str()).c_str(), bare.c_str()) == 0) return 0;
    }
    // Without a final line feed the new entry would run on from the last line.
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += ".lib \"";
    text += name;
    text += "\"\n";
    return ReplaceFileContents(nom, text);
}

int RegisterModelFileInNomLib(const char* file) { return InstallLibraryFile(file, false, kPathLibrary); }

int InstallLibraryFile(const char* file, bool copy, int pathKind) {
    char path[kPathSize];
    CopyTextBounded(path, file ? file : "", sizeof path);
    FindFileOnPaths(path, pathKind);
    const std::string bare = ci_BareName(path);
    char place[kPathSize];
    CopyTextBounded(place, bare.c_str(), sizeof place);
    CompleteFilePath(place, pathKind);
    // path is where the file was found and place is where its bare name leads, so equal strings
    // mean that the bare name is enough to reach it. The comparison is exact, case included.
    const bool there = strcmp(place, path) == 0;
    if (copy) {
        if (!there && access(place, F_OK) != 0) {
            std::string bytes;
            // Copying comes before the listing, so a failed read or write returns with NOM.LIB
            // untouched.
            if (const int code = ReadTextInput(path, &bytes); code != 0) return code;
            if (const int code = ReplaceFileContents(place, bytes); code != 0) return code;
        }
        return AddLibraryToNomLib(bare.c_str());
    }
    return AddLibraryToNomLib(there ? bare.c_str() : file);
}

std::string CopyToLibraryFolderText() {
    // The buffer starts out empty so that it is a valid string even if no folder is filled in.
    char folder[kPathSize] = "";
    GetFirstSearchDir(folder, kPathLibrary);
    return std::string("Copy the above file to the library directory ") + folder;
}
