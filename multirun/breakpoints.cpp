/*
 * Keeps the breakpoint lists of the analysis settings in step with the circuit file, compiles the
 * enabled ones for a run, tests them, and applies edits to single rows. A list is two parallel
 * vectors, texts and check flags, joined by index; reading, compiling and editing bring them to
 * one length before they rely on that. SerializeBreakpoints is the entry for the file side and
 * picks writing or reading by the file's mode. A run calls Compile first and IsHit afterwards,
 * which looks at nothing but the entries Compile filled.
 */
#include "multirun/breakpoints.h"

#include <algorithm>
#include <cstring>

#include "compiler/defines.h"
#include "core/analysiskind.h"
#include "core/memory.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/sectionfile.h"
#include "document/cfanalysis.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "expr/compiled.h"
#include "expr/evaluate.h"

namespace {

// A hostile file may name any index; the list never grows past this.
constexpr int kMaxBreakpoints = 4096;

int bp_Write(CircuitFile& file, AnalysisSettings& settings) {
    if (file.version < kCirVersion700) return 0;
    // Files below version 8.00 take the first three kinds; lists of later kinds are left out of
    // them.
    const int kinds = file.version < kCirVersion800 ? 3 : kWatchKindCount;
    for (int kind = 0; kind < kinds; ++kind) {
        const BreakpointExpressions& list = settings.breakpoints[kind];
        if (list.Empty()) continue;
        if (int rc = file.WriteSectionHeader("Breakpoint")) return rc;
        file.WriteAnalysisKey(kind);
        // The two vectors may differ in length here, so the loop runs to the longer one and tests
        // each index against both. Empty texts and cleared checks are not written, but the key
        // carries j, so a lone second breakpoint goes out as BP 1 and comes back in the same row.
        const size_t n = std::max(list.texts.size(), list.enabled.size());
        for (size_t j = 0; j < n; ++j) {
            if (j < list.texts.size() && !list.texts[j].empty())
                file.WriteIndexedKey("BP", static_cast<int>(j), list.texts[j].c_str());
            if (j < list.enabled.size() && list.enabled[j]) file.WriteIndexedBoolKey("Check", static_cast<int>(j), true);
        }
    }
    return file.error;
}

int bp_Read(CircuitFile& file, AnalysisSettings& settings) {
    BreakpointExpressions* list = nullptr;
    char* key = nullptr;
    char* value = nullptr;
    while (file.ReadKeyLine(key, value)) {
        int index = 0;
        if (std::strcmp(key, "ANALYSIS") == 0) {
            const int kind = FindAnalysisName(value);
            if (kind < 0 || kind >= kWatchKindCount) {
                // A null list also keeps the evening-out after the loop from touching a list that
                // was read earlier.
                list = nullptr;
                file.SkipSection();
                break;
            }
            list = &settings.breakpoints[kind];
        } else if (!list) {
            continue;
        } else if (ParseIndexedKey(key, "BP", index) == 0 && index >= 0 && index < kMaxBreakpoints) {
            // Keys may skip indices or come out of order: index 5 on an empty list makes six rows,
            // the first five with empty texts.
            if (list->texts.size() <= static_cast<size_t>(index)) list->texts.resize(static_cast<size_t>(index) + 1);
            list->texts[static_cast<size_t>(index)] = value;
        } else if (ParseIndexedKey(key, "CHECK", index) == 0 && index >= 0 && index < kMaxBreakpoints) {
            if (list->enabled.size() <= static_cast<size_t>(index)) list->enabled.resize(static_cast<size_t>(index) + 1, 0);
            list->enabled[static_cast<size_t>(index)] = IsTrueText(value) ? 1 : 0;
        }
    }
    // A row may have had a text without a check or the reverse, which leaves the vectors unequal;
    // the shorter one is filled with empty texts or cleared checks.
    if (list) {
        const size_t n = std::max(list->texts.size(), list->enabled.size());
        list->texts.resize(n);
        list->enabled.resize(n, 0);
    }
    return file.error;
}

}  // namespace

int SerializeBreakpoints(CircuitFile& file) {
    AnalysisSettings* settings = file.document ? EnsureAnalysisSettings(file.document) : nullptr;
    // Without settings a write has nothing to put out and succeeds, but a read must still pass
    // over the section's lines.
    if (!settings) return file.IsWriting() ? 0 : file.SkipSection();
    return file.IsWriting() ? bp_Write(file, *settings) : bp_Read(file, *settings);
}

CompiledBreakpoints::CompiledBreakpoints() = default;
CompiledBreakpoints::~CompiledBreakpoints() { Free(); }

void CompiledBreakpoints::Free() {
    // FreeExpression needs the object to exist still, so it runs before clear() destroys the
    // entries.
    for (std::unique_ptr<CompiledExpression>& e : entries_)
        if (e) FreeExpression(e.get());
    entries_.clear();
}

int CompiledBreakpoints::Compile(CCTDoc* document, BreakpointExpressions& list, int kind) {
    Free();
    list.enabled.resize(list.texts.size(), 0);
    // Entries start out null and keep the row numbers of the list; rows that are disabled or come
    // after a failure stay null.
    entries_.resize(list.texts.size());
    DefineTable* table = document ? GetDefineTable(document) : nullptr;
    for (size_t i = 0; i < list.texts.size(); ++i) {
        if (!list.enabled[i]) continue;
        // Signs and defines are changed in a copy, so the list and the error message keep the text
        // as the user wrote it.
        std::string text = list.texts[i];
        NormalizeSigns(text.data());
        if (table) {
            char* substituted = nullptr;
            const int rc = SubstituteDefines(table, &substituted, 1, text.c_str(), 0, kMarkersToParentheses);
            if (!substituted) return kResultNoMemory;
            // When the substitution fails, the text goes to the compiler unsubstituted. The buffer
            // is freed either way.
            if (!rc) text = substituted;
            FreeString(&substituted);
        }
        auto compiled = std::make_unique<CompiledExpression>();
        ExprCompiler context;
        context.Init(text.c_str(), compiled.get(), HasPlotWindow(kind) ? (1 << kind) : 1, kSymbolMaskAnalog);
        // The compiler reports what is wrong with the text itself.
        const int rc = text.empty() ? kResultMissingParam : CompileExpression(&context);
        // The row is unchecked, so the next Compile passes over it. kResultShown means the message
        // is already out, and a second one is not raised.
        if (rc) {
            FreeExpression(compiled.get());
            list.enabled[i] = 0;
            if (rc != kResultShown)
                Reporter().Report(MessageRequest(rc).Row("Breakpoint", list.texts[i].c_str()));
            return kResultShown;
        }
        entries_[i] = std::move(compiled);
    }
    return 0;
}

bool CompiledBreakpoints::IsHit() {
    for (std::unique_ptr<CompiledExpression>& e : entries_) {
        if (!e) continue;
        ComplexNumber value{0.0, 0.0};
        if (EvaluateExpression(e.get(), &value, nullptr) == 0 && value.re != 0.0) return true;
    }
    return false;
}

bool CommitBreakpointEdit(BreakpointExpressions& list, int row, const std::string& text, bool checked) {
    if (row < 0) return false;
    list.enabled.resize(list.texts.size(), 0);
    const size_t r = static_cast<size_t>(row);
    if (r >= list.texts.size()) {
        // The empty row with no text is no edit. A text there is appended as checked whatever
        // `checked` says.
        if (text.empty()) return false;
        list.texts.push_back(text);
        list.enabled.push_back(1);
        return true;
    }
    if (text.empty()) {
        // Both vectors lose the same row, otherwise later checks would slide to other texts.
        list.texts.erase(list.texts.begin() + row);
        list.enabled.erase(list.enabled.begin() + row);
    } else {
        list.texts[r] = text;
        list.enabled[r] = checked ? 1 : 0;
    }
    return true;
}
