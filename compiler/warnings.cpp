/*
 * Turns warning statements into records, tests their conditions during a run and shows those that
 * held as text boxes on the sheet. ParseWarningStatement stores a record,
 * CompileWarningExpressions must then compile its texts, EvaluateWarnings marks records as fired
 * and ReportWarnings writes the boxes. Records and box styles both live in the compile session's
 * warnings but are freed separately, and the title ties a style to its records and boxes. Styles
 * carry a box's place and look from one run to the next, and WarningSectionIO moves them to and
 * from the circuit file.
 */
#include "compiler/warnings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "compiler/defines.h"
#include "compiler/devexpr.h"
#include "compiler/session.h"
#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/result.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/ctdoc.h"
#include "expr/evaluate.h"
#include "expr/stateful.h"
#include "shell/document.h"

namespace {

const MessageRow kWarningMessageRows[] = {
    {kMsgMissingQuotes, "%EMissing Quote(s)."},
};

bool wn_IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* wn_SkipBlanks(const char* p) {
    while (*p && wn_IsBlank(*p)) ++p;
    return p;
}

// Reads a quoted text at p (blanks skipped): its characters to the closing
// quote, each backslash-n made a line break. False when either quote is missing.
bool wn_TakeQuoted(const char*& p, std::string& out) {
    // The caller's pointer moves past the blanks even on failure, but past the closing quote only
    // on success.
    p = wn_SkipBlanks(p);
    if (*p != '"') return false;
    // The next quote ends the text, as there is no escape for a quote inside it.
    const char* end = std::strchr(p + 1, '"');
    if (!end) return false;
    out.clear();
    for (const char* c = p + 1; c < end; ++c) {
        // The four characters a\nb become a, CR, LF, b, and the extra step skips the letter. A
        // backslash right before the closing quote has no letter after it inside the text and is
        // kept.
        if (c[0] == '\\' && c + 1 < end && (c[1] == 'n' || c[1] == 'N')) {
            out += "\r\n";
            ++c;
        } else {
            out += *c;
        }
    }
    p = end + 1;
    return true;
}

// Takes at most one comma. After "msg",,X the second comma stays in the text, so the condition
// comes out empty and the statement is refused.
void wn_SkipOptionalComma(const char*& p) {
    p = wn_SkipBlanks(p);
    if (*p == ',') ++p;
    p = wn_SkipBlanks(p);
}

std::string wn_Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && wn_IsBlank(text[begin])) ++begin;
    while (end > begin && wn_IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The first line of a box text (up to its line break), or "" when it has none.
std::string wn_FirstLine(const char* text) {
    if (!text) return {};
    // A box written by ReportWarnings has its title, a line break and then its messages, so the
    // part before the first CR is the key that finds its style.
    const char* cr = std::strchr(text, '\r');
    if (!cr) return {};
    return std::string(text, cr);
}

// An empty title marks a free entry, so such entries are passed over and an empty title is never
// found.
int wn_FindStyle(const CircuitWarnings& warnings, const std::string& title) {
    for (size_t i = 0; i < warnings.styles.size(); ++i)
        if (!warnings.styles[i].title.empty() && warnings.styles[i].title == title) return static_cast<int>(i);
    return -1;
}

// A free entry, or a new one at the end; -1 when out of memory.
int wn_NewStyle(CircuitWarnings& warnings, const std::string& title) {
    try {
        for (size_t i = 0; i < warnings.styles.size(); ++i) {
            // Reusing a free entry leaves the others at their positions, which the records hold as
            // styleIndex.
            if (warnings.styles[i].title.empty()) {
                // The reset drops the place and look that the entry's former title left behind.
                warnings.styles[i] = WarningStyle();
                warnings.styles[i].title = title;
                return static_cast<int>(i);
            }
        }
        warnings.styles.emplace_back();
        warnings.styles.back().title = title;
        return static_cast<int>(warnings.styles.size() - 1);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

void wn_AssignStyle(CircuitWarnings& warnings, WarningRecord& record) {
    const std::string title = record.BoxTitle();
    int index = wn_FindStyle(warnings, title);
    // Only a title without a style gets a computed place; a known one keeps the place it has.
    // Index 0 gives a y of 13 and index 3 gives 19.
    if (index < 0) {
        index = wn_NewStyle(warnings, title);
        // The boxes of different titles stack down the sheet.
        if (index >= 0) warnings.styles[index].y = 13 + 2 * index;
    }
    // This may be -1 when memory ran out; ReportWarnings then falls back to a fixed place.
    record.styleIndex = index;
}

// Marks the statement's source when it is an object on the sheet, then reports unless errors are
// quiet. The result is kResultShown in both cases, so a quiet compile fails just the same.
int wn_Fail(CCTDoc* document, const StatementSource& source, int id, const char* argument) {
    if (source.SourceKind == kSourceObject && source.SourceRef)
        ShowErrorSource(kOriginStatement, reinterpret_cast<GridTextObject*>(source.SourceRef));
    if (CompileErrorsQuiet(document)) return kResultShown;
    ReportCompilerMessage(nullptr, source.Scope, nullptr, id, argument ? argument : "");
    return kResultShown;
}

// Dead pool items and boxes without text are ruled out, so callers can read the text without
// testing it.
bool wn_IsWarningBox(const GridTextObject* g) {
    return g && g->type != kPoolItemDead && (g->flags & kGridTextWarningBox) && g->text;
}

// The style has to be taken first, while the box still exists; the next box with this title then
// appears in the same place with the same look.
void wn_DeleteBox(CCTDoc* document, GridTextObject* box) {
    RegisterWarningStyle(document, box);
    document->gridTexts.Delete(box);
}

void wn_Redraw(CCTDoc* document) {
    document->RedrawMainView(0xffffffffu);
}

// The X variable's name for a record without a report expression.
const char* wn_XName(int analysisKind) {
    switch (analysisKind) {
    case 1: return "F";
    case 2: return "DCIN";
    default: return "T";
    }
}

}  // namespace

void RegisterWarningMessages() {
    RegisterMessages(kWarningMessageRows,
                     static_cast<int>(sizeof(kWarningMessageRows) / sizeof(kWarningMessageRows[0])));
}

// The result points into the session and is good only as long as the session lives.
CircuitWarnings* GetCircuitWarnings(CCTDoc* document) {
    CompileSession* session = document ? GetCompileSession(document) : nullptr;
    return session ? &session->warnings : nullptr;
}

// Returns 0 both for a text that is no warning statement and for one stored without error, so 0
// alone does not mean that a record was made. The record is added before its text is parsed, so a
// statement that fails leaves a partly filled record behind.
int ParseWarningStatement(CCTDoc* document, const char* text, const StatementSource& source) {
    const char* p = wn_SkipBlanks(text ? text : "");
    const int keyword = MatchDotKeyword(p, kDotWarning);
    if (!keyword) return 0;
    CircuitWarnings* warnings = GetCircuitWarnings(document);
    if (!warnings) return kResultNoMemory;
    p = wn_SkipBlanks(p + keyword);
    WarningRecord* record = nullptr;
    try {
        warnings->records.push_back(std::make_unique<WarningRecord>());
        record = warnings->records.back().get();
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    }
    record->source = source;

    std::string first;
    if (!wn_TakeQuoted(p, first)) return wn_Fail(document, source, kMsgMissingQuotes, nullptr);
    wn_SkipOptionalComma(p);
    // Two quoted texts are title and message, in that order; a single one is the message and
    // leaves the record's title unset.
    if (*p == '"') {
        record->title = first;
        if (!wn_TakeQuoted(p, record->message)) return wn_Fail(document, source, kMsgMissingQuotes, nullptr);
        wn_SkipOptionalComma(p);
    } else {
        record->message = first;
    }
    const std::string rest = wn_Trim(p);
    if (rest.empty()) return wn_Fail(document, source, kMsgMissingExpression, text);

    // The condition ends at the first comma outside parentheses and braces.
    size_t split = std::string::npos;
    // Parentheses and braces share one count, and a closing one at depth 0 is ignored. In
    // V(1,2)>5, V(3) the first comma lies at depth 1 and is passed over; the second splits the
    // text into the condition V(1,2)>5 and the report V(3).
    int depth = 0;
    for (size_t i = 0; i < rest.size() && split == std::string::npos; ++i) {
        const char c = rest[i];
        if (c == '(' || c == '{') ++depth;
        if ((c == ')' || c == '}') && depth > 0) --depth;
        if (c == ',' && depth == 0) split = i;
    }
    // Without a split the position is npos, and substr then takes the whole text as the condition.
    const std::string condition = wn_Trim(rest.substr(0, split));
    const std::string report = split == std::string::npos ? std::string() : wn_Trim(rest.substr(split + 1));
    if (condition.empty()) return wn_Fail(document, source, kMsgMissingExpression, text);
    if (AddTextItem(condition.c_str(), &record->condition)) return kResultNoMemory;
    if (!report.empty()) {
        if (AddTextItem(report.c_str(), &record->report)) return kResultNoMemory;
        // Kept as written for display, because CompileWarningExpressions replaces the pending text
        // with its substituted form.
        record->reportText = report;
    }
    wn_AssignStyle(*warnings, *record);
    return 0;
}

// Takes the status of the compile so far and returns it, or the first error met here. Once it is
// nonzero the remaining texts are emptied instead of compiled.
int CompileWarningExpressions(CCTDoc* document, int status) {
    CompileSession* session = document ? FindCompileSession(document) : nullptr;
    if (!session) return status;
    for (const auto& record : session->warnings.records) {
        for (DeviceExpression* expression : {&record->condition, &record->report}) {
            if (!expression->HasText()) continue;
            if (status) {
                expression->pendingText.clear();
                continue;
            }
            char* substituted = nullptr;
            const int rc = SubstituteDefines(&session->defines, &substituted, 1, expression->pendingText.c_str(), 0,
                                             kMarkersToParentheses);
            if (rc) {
                FreeString(&substituted);
                expression->pendingText.clear();
                // With kResultShown the message is already out, so only other codes are reported.
                // Either way the status becomes nonzero, and the loop goes on just to empty the
                // texts that follow.
                status = rc == kResultShown ? rc : wn_Fail(document, record->source, rc, nullptr);
                continue;
            }
            expression->pendingText = substituted ? substituted : "";
            FreeString(&substituted);
            CompileDeviceExpression(document, expression, 0, nullptr, &status, nullptr, 0);
            // The compile hands its error back through status, so the statement on the sheet is
            // marked here.
            if (status && record->source.SourceKind == kSourceObject && record->source.SourceRef)
                ShowErrorSource(kOriginStatement, reinterpret_cast<GridTextObject*>(record->source.SourceRef));
        }
    }
    return status;
}

// Turns false once each record with a compiled condition has fired, until ClearWarningMarks resets
// them.
bool HasWarningsToTest(CCTDoc* document) {
    CompileSession* session = document ? FindCompileSession(document) : nullptr;
    if (!session) return false;
    for (const auto& record : session->warnings.records)
        if (!record->fired && record->condition.TokenCount() != 0) return true;
    return false;
}

int EvaluateWarnings(CCTDoc* document) {
    CompileSession* session = document ? FindCompileSession(document) : nullptr;
    if (!session) return 0;
    for (const auto& record : session->warnings.records) {
        // A fired record is not tested again, so its reported value belongs to the first point at
        // which the condition held. Records without condition tokens have nothing to evaluate.
        if (record->fired || record->condition.TokenCount() == 0) continue;
        ComplexNumber value{0, 0};
        int rc = EvaluateExpression(&record->condition.Compiled(), &value);
        // A nonzero real or imaginary part makes the condition true. An evaluation error does not
        // count as false; it goes on to the error branch below.
        if (!rc && value.re == 0.0 && value.im == 0.0) continue;
        double reported = 0;
        if (!rc && record->report.TokenCount() > 0) {
            ComplexNumber r{0, 0};
            rc = EvaluateExpression(&record->report.Compiled(), &r);
            reported = r.re;
        } else if (!rc) {
            reported = SelectRunVariable().x;
        }
        // The first error ends the pass and leaves later records untested. The test stands before
        // the marking, so a record whose report expression fails does not count as fired.
        if (rc) {
            const std::string rows = "Warning:\t" + record->message + "\n";
            if (rc != kResultShown) ReportCompilerMessage(nullptr, record->source.Scope, rows.c_str(), rc, "", "");
            return kResultShown;
        }
        record->fired = true;
        record->reportedValue = reported;
    }
    return 0;
}

void ReportWarnings(CCTDoc* document, int analysisKind) {
    if (!document || document->kind != kDocCircuit) return;
    CompileSession* session = FindCompileSession(document);
    if (!session) return;
    // Holds the boxes that stood before this report. A box is taken out when a fired record claims
    // it; those left at the end have no fired record for their title and are deleted.
    std::vector<GridTextObject*> marked;
    for (PoolItem* item = document->gridTexts.first; item; item = item->next) {
        auto* g = static_cast<GridTextObject*>(item);
        if (wn_IsWarningBox(g)) marked.push_back(g);
    }
    for (const auto& record : session->warnings.records) {
        if (!record->fired) continue;
        char value[64];
        FormatNumber(value, sizeof value, record->reportedValue, 3, 0, 0);
        // For the message Too hot without a report text, an analysis kind of 1 gives "Too hot at
        // F=" and the value; with the report V(3) it gives "Too hot at V(3)=" and the value.
        const std::string xName = record->reportText.empty() ? wn_XName(analysisKind) : record->reportText;
        const std::string line = record->message + " at " + xName + "=" + value;
        const std::string title = record->BoxTitle();
        GridTextObject* box = nullptr;
        // The search runs over the live list and not over marked, so it also finds a box made for
        // an earlier record in this loop. Records with equal titles thus share one box.
        for (PoolItem* item = document->gridTexts.first; item && !box; item = item->next) {
            auto* g = static_cast<GridTextObject*>(item);
            if (wn_IsWarningBox(g) && wn_FirstLine(g->text) == title) box = g;
        }
        if (box) {
            auto it = std::find(marked.begin(), marked.end(), box);
            if (it != marked.end()) {
                // A box of the previous run starts again from its title.
                marked.erase(it);
                SetString(&box->text, title.c_str());
            }
            // A later record with the same title no longer finds the box in marked, so its line is
            // added below the earlier ones.
            AppendString(&box->text, "\r\n");
            AppendString(&box->text, line.c_str());
            continue;
        }
        SetListInsertPosition(1);
        box = document->NewGridText();
        // The insert position is changed only for this one creation. Setting it to 2 before the
        // null test means that the early return leaves it at 2 as well.
        SetListInsertPosition(2);
        if (!box) return;
        box->flags |= kGridTextWarningBox | kGridTextNotSaved;
        box->page = 0;
        const int index = record->styleIndex;
        // The index is -1 when no style could be made, and it can lie past the end once
        // FreeWarningStyles has emptied the list.
        if (index >= 0 && index < static_cast<int>(session->warnings.styles.size())) {
            const WarningStyle& style = session->warnings.styles[index];
            box->x = style.x;
            box->y = style.y;
            box->lineWeight = style.style.width;
            box->linePattern = style.style.pattern;
            box->borderColor = style.style.color;
            box->fillColor = style.style.fillColor;
            box->fillPattern = style.style.fillPattern;
            box->font = style.font;
        } else {
            box->x = 12;
            box->y = 13;
        }
        const std::string text = title + "\r\n" + line;
        box->text = DuplicateString(text.c_str());
    }
    for (GridTextObject* box : marked) wn_DeleteBox(document, box);
    wn_Redraw(document);
}

void ClearWarningMarks(CCTDoc* document) {
    CompileSession* session = document ? FindCompileSession(document) : nullptr;
    if (!session) return;
    // Clearing the marks lets the records fire again in the next run.
    for (const auto& record : session->warnings.records) record->fired = false;
    bool removed = false;
    for (PoolItem* item = document->gridTexts.first; item;) {
        auto* g = static_cast<GridTextObject*>(item);
        // The next item is read before the box may be deleted, since a deleted item's link must
        // not be followed.
        item = item->next;
        if (!wn_IsWarningBox(g)) continue;
        wn_DeleteBox(document, g);
        removed = true;
    }
    if (removed) wn_Redraw(document);
}

// The styles stay, so a title that is parsed again finds its earlier place and look.
void FreeWarningRecords(CCTDoc* document) {
    if (CompileSession* session = document ? FindCompileSession(document) : nullptr) session->warnings.records.clear();
}

// Call it after the statements have been parsed: with no records, every style counts as unused.
void PruneWarningStyles(CCTDoc* document) {
    CompileSession* session = document ? FindCompileSession(document) : nullptr;
    if (!session) return;
    for (WarningStyle& style : session->warnings.styles) {
        bool used = false;
        for (const auto& record : session->warnings.records) used = used || style.title == record->BoxTitle();
        // The entry is freed by emptying its title and not erased, because erasing would shift the
        // positions held in styleIndex.
        if (!used) style.title.clear();
    }
}

void FreeWarningStyles(CCTDoc* document) {
    if (CompileSession* session = document ? FindCompileSession(document) : nullptr) session->warnings.styles.clear();
}

// Stores the box's present place and look under its title, overwriting an existing style. The
// result is the style's index, or -1 without a session or box, for a text without a title line, or
// when memory runs out.
int RegisterWarningStyle(CCTDoc* document, const GridTextObject* box) {
    CircuitWarnings* warnings = GetCircuitWarnings(document);
    if (!warnings || !box) return -1;
    const std::string title = wn_FirstLine(box->text);
    if (title.empty()) return -1;
    int index = wn_FindStyle(*warnings, title);
    if (index < 0) index = wn_NewStyle(*warnings, title);
    if (index < 0) return -1;
    WarningStyle& style = warnings->styles[index];
    style.x = box->x;
    style.y = box->y;
    style.style.width = box->lineWeight;
    style.style.pattern = box->linePattern;
    style.style.color = box->borderColor;
    style.style.fillColor = box->fillColor;
    style.style.fillPattern = box->fillPattern;
    style.font = box->font;
    return index;
}

int WarningSectionIO(CircuitFile& file) {
    CCTDoc* document = file.document;
    if (file.IsWriting()) {
        CompileSession* session = document ? FindCompileSession(document) : nullptr;
        if (!session) return file.error;
        for (const WarningStyle& style : session->warnings.styles) {
            // Free entries are not written. Each titled style gets a section of its own, and a
            // reading call takes in one section.
            if (style.title.empty()) continue;
            file.WriteSectionHeader("Warning");
            file.WriteKey("Title", style.title.c_str());
            char grid[48];
            std::snprintf(grid, sizeof grid, "%d,%d", style.x, style.y);
            file.WriteKey("Grid", grid);
            WriteGraphicAttrKey(file, "Style", style.style);
            WriteFontKey(file, "Font", style.font);
        }
        return file.error;
    }
    CircuitWarnings* warnings = GetCircuitWarnings(document);
    WarningStyle style;
    char* key = nullptr;
    char* value = nullptr;
    while (file.ReadKeyLine(key, value)) {
        // The lines are still read when there is nowhere to store them, so the file moves past the
        // section.
        if (!warnings) continue;
        // The keys are written as Title and Grid but compared in capitals, so this relies on
        // ReadKeyLine to deliver them that way.
        if (!std::strcmp(key, "TITLE")) {
            style.title = value;
        } else if (!std::strcmp(key, "GRID")) {
            // Starts from the style's present values, so a number that the parser does not set
            // keeps its default.
            int32_t grid[2] = {style.x, style.y};
            ParseTwoInts(value, grid);
            style.x = grid[0];
            style.y = grid[1];
        } else if (!std::strcmp(key, "STYLE")) {
            ParseGraphicAttr(value, &style.style);
        } else if (!std::strcmp(key, "FONT")) {
            ParseFontSpec(value, &style.font, true);
        }
    }
    if (warnings && !style.title.empty()) {
        // A title that is already known is replaced in place, which keeps its index valid. A
        // section without a title is dropped by the test above.
        const int index = wn_FindStyle(*warnings, style.title);
        try {
            if (index >= 0)
                warnings->styles[index] = style;
            else
                warnings->styles.push_back(style);
        } catch (const std::bad_alloc&) {
            return kResultNoMemory;
        }
    }
    return file.error;
}

void InstallWarningSection() { SetCircuitSectionRoutine(kSecWarning, WarningSectionIO); }
