/*
 * Stores the expression lists of a circuit's analysis kinds, works out the value text of one
 * expression and applies edits to a list. SerializeWatch serves both directions: it finds the
 * document's settings, then calls a writer that puts out the sections the file version has, or a
 * reader that consumes one section per call. Within a section the analysis key selects the list
 * that the following keys fill. The edit functions change only the list in memory, so marking the
 * document as changed is up to the caller.
 */
#include "multirun/watch.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "analysis/start.h"
#include "compiler/defines.h"
#include "core/analysiskind.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/result.h"
#include "core/sectionfile.h"
#include "document/cfanalysis.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "expr/compiled.h"
#include "expr/evaluate.h"

namespace {

// A hostile file may name any index; the list never grows past this.
constexpr int kMaxWatchRows = 4096;

std::string wa_Trim(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

// With `current` unset, the format and the window states are left out, as the older layout has no
// place for them per kind.
int wa_WriteList(CircuitFile& file, int kind, const WatchList& list, bool current) {
    if (int rc = file.WriteSectionHeader("Watch")) return rc;
    // The analysis key must precede the list's other keys: wa_Read drops expressions that come
    // before it and applies an earlier Format to all the lists.
    file.WriteAnalysisKey(kind);
    if (current) file.WriteKey("Format", list.format.text);
    // Empty rows are skipped but the numbering is kept: "a", "", "b" go out with indexes 0 and 2,
    // and the reader's resize restores the gap.
    for (size_t i = 0; i < list.expressions.size(); ++i)
        if (!list.expressions[i].empty()) file.WriteIndexedKey("Expr", static_cast<int>(i), list.expressions[i].c_str());
    file.WriteIntKey("ExprPercentWidth", list.percentWidth);
    if (current) {
        if (list.shown) file.WriteBoolKey("ShowWin", true);
        WritePlacementKey(file, "Window Placement", list.placement);
        if (list.shownProbe) file.WriteBoolKey("ShowWin Probe", true);
        WritePlacementKey(file, "Window Placement Probe", list.placementProbe);
    }
    return file.error;
}

// Versions below 7.00 get nothing and succeed. Those below 8.00 get one section with a common
// format, then three lists without one. Later versions get a full section for each kind that
// KindWritten accepts.
int wa_Write(CircuitFile& file, AnalysisSettings& settings) {
    if (file.version < kCirVersion700) return 0;
    if (file.version < kCirVersion800) {
        if (int rc = file.WriteSectionHeader("Watch")) return rc;
        file.WriteKey("Format", settings.watch[0].format.text);
        for (int kind = 0; kind < 3; ++kind)
            if (int rc = wa_WriteList(file, kind, settings.watch[kind], false)) return rc;
        return file.error;
    }
    for (int kind = 0; kind < kWatchKindCount; ++kind)
        if (KindWritten(settings.kinds[kind]))
            if (int rc = wa_WriteList(file, kind, settings.watch[kind], true)) return rc;
    return file.error;
}

int wa_Read(CircuitFile& file, AnalysisSettings& settings) {
    // Stays null until a known analysis is named, and becomes null again on an unknown one, so the
    // keys of such a section are consumed without landing in another kind's list.
    WatchList* selected = nullptr;
    bool analysisSeen = false;
    char* key = nullptr;
    char* value = nullptr;
    while (file.ReadKeyLine(key, value)) {
        if (std::strcmp(key, "ANALYSIS") == 0) {
            analysisSeen = true;
            const int kind = FindAnalysisName(value);
            selected = kind >= 0 && kind < kWatchKindCount ? &settings.watch[kind] : nullptr;
            continue;
        }
        // A format ahead of any analysis key is the common one of the older layout, so it goes to
        // every list.
        if (std::strcmp(key, "FORMAT") == 0 && !analysisSeen) {
            for (WatchList& list : settings.watch) ParseFormatSpec(&list.format, value);
            continue;
        }
        if (!selected) continue;
        int index = 0;
        if (std::strcmp(key, "FORMAT") == 0) {
            ParseFormatSpec(&selected->format, value);
        } else if (std::strcmp(key, "EXPRPERCENTWIDTH") == 0) {
            selected->percentWidth = ReadPercentWidth(value);
        } else if (std::strcmp(key, "SHOWWIN") == 0) {
            selected->shown = IsTrueText(value) ? 1 : 0;
        } else if (std::strcmp(key, "SHOWWIN PROBE") == 0) {
            selected->shownProbe = IsTrueText(value) ? 1 : 0;
        } else if (std::strcmp(key, "WINDOW PLACEMENT") == 0) {
            ParseWindowPlacement(value, &selected->placement);
        } else if (std::strcmp(key, "WINDOW PLACEMENT PROBE") == 0) {
            ParseWindowPlacement(value, &selected->placementProbe);
        } else if (ParseIndexedKey(key, "EXPR", index) == 0 && index >= 0 && index < kMaxWatchRows) {
            // Index 5 on a list of two grows it to six, with rows 2 to 4 empty. Indexes may come
            // in any order, and a repeated one overwrites its row.
            if (selected->expressions.size() <= static_cast<size_t>(index))
                selected->expressions.resize(static_cast<size_t>(index) + 1);
            selected->expressions[static_cast<size_t>(index)] = value;
        }
    }
    return file.error;
}

}  // namespace

// Text after the digits is ignored, so "75%" gives 75. Null is read as empty text, whose 0 is out
// of range and gives the default.
int ReadPercentWidth(const char* text) {
    char* end = nullptr;
    const long n = std::strtol(text ? text : "", &end, 10);
    if (end == text || n < 1 || n > 100) return kWatchDefaultPercentWidth;
    return static_cast<int>(n);
}

int SerializeWatch(CircuitFile& file) {
    CCirDoc* document = file.document;
    AnalysisSettings* settings = document ? EnsureAnalysisSettings(document) : nullptr;
    // Without settings a write has nothing to store, but a read must still move past the section.
    if (!settings) return file.IsWriting() ? 0 : file.SkipSection();
    return file.IsWriting() ? wa_Write(file, *settings) : wa_Read(file, *settings);
}

int EvaluateWatchExpression(CCTDoc* document, const WatchList& list, const char* expression, std::string& text) {
    std::string source = expression ? expression : "";
    if (DefineTable* table = document ? GetDefineTable(document) : nullptr) {
        char* substituted = nullptr;
        // A missing result string means no memory and returns before `text` is touched. Any other
        // failure keeps the expression as typed and carries on.
        const int rc = SubstituteDefines(table, &substituted, 1, source.c_str(), 0, kMarkersToParentheses);
        if (!substituted) return kResultNoMemory;
        if (!rc) source = substituted;
        FreeString(&substituted);
    }
    NormalizeSigns(source.data());
    // Set before compiling, so a failure at either step leaves this text in place.
    text = "error";
    const int kind = RunningAnalysisKind();
    CompiledExpression compiled;
    ExprCompiler context;
    // The analysis kind is passed as a bit mask: kind 2 gives 4. A kind without a plot window
    // falls back to 1.
    context.Init(source.c_str(), &compiled, HasPlotWindow(kind) ? (1 << kind) : 1, kSymbolMaskAnalog);
    context.quiet = 1;
    ComplexNumber value{0.0, 0.0};
    if (!source.empty() && CompileExpression(&context) == 0 && EvaluateExpression(&compiled, &value, nullptr) == 0) {
        char buffer[100];
        FormatNumber(buffer, sizeof buffer, value.re, list.format.digits, static_cast<char>(list.format.style), 2);
        // The suffix column's blank has no use in a list cell.
        text = wa_Trim(buffer);
    }
    FreeExpression(&compiled);
    return 0;
}

// The sort is stable, so expressions that differ only in case keep their order.
void SortWatchExpressions(WatchList& list) {
    std::stable_sort(list.expressions.begin(), list.expressions.end(),
                     [](const std::string& a, const std::string& b) { return CompareNoCase(a.c_str(), b.c_str()) < 0; });
}

bool CommitWatchEdit(WatchList& list, int row, const std::string& text) {
    if (row < 0) return false;
    const std::string trimmed = wa_Trim(text);
    const size_t r = static_cast<size_t>(row);
    // However far past the end the row is, the text is appended: row 9 of a list of three becomes
    // row 3.
    if (r >= list.expressions.size()) {
        if (trimmed.empty()) return false;
        list.expressions.push_back(trimmed);
        return true;
    }
    if (trimmed.empty())
        list.expressions.erase(list.expressions.begin() + row);
    else
        list.expressions[r] = trimmed;
    return true;
}

// The extra half percent makes up for truncation here and in TakeWatchColumnDrag. 80 percent of
// 212 gives 170, which converts back to 80; without the half it would be 169 and come back as 79.
int WatchExprColumnWidth(const WatchList& list, int width) {
    return static_cast<int>((list.percentWidth + 0.5) * width * 0.01);
}

void TakeWatchColumnDrag(WatchList& list, int exprWidth, int listWidth) {
    if (listWidth == 0) return;
    const int percent = exprWidth * 100 / listWidth;
    // A column dragged to 250 in a list of 200 gives 125, which is out of range and so resets the
    // width to the default.
    list.percentWidth = percent >= 1 && percent <= 100 ? percent : kWatchDefaultPercentWidth;
}
