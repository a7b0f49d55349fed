/*
 * Keeps the simulation options as typed texts and turns them into clamped numbers on request. One
 * row index runs through gs_state.texts, OptionRowInfos and OptionsTable, so a text, its default,
 * its bounds and the place of its value are found together. Storing a text changes nothing in
 * force: ApplyGlobalSettings parses the texts into GlobalSettings and, for a partial apply during
 * an analysis, into the open circuit's options too. The settings section stores the texts, while
 * the .OPTIONS statement is built from the values in force and borrows a text where it still reads
 * as the same number.
 */
#include "analysis/globalsettings.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "compiler/session.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/numbers.h"
#include "core/result.h"
#include "core/sectionfile.h"
#include "core/settings.h"
#include "core/textfile.h"
#include "document/ctdoc.h"
#include "document/pages.h"
#include "document/parts.h"
#include "expr/runstate.h"
#include "expr/runvars.h"

namespace {

constexpr uint8_t k2G = 0x02, kPS = 0x01, k3 = 0x40;
constexpr uint8_t kAll = k2G | kPS | k3;

}  // namespace

// The order must match OptionsTable, since both are read with the same row index. The ids cannot
// serve as that index: 5650 sits between 5628 and 5629. A dialect mask of 0 puts a row in none of
// the three dialects.
const OptionRowInfo OptionRowInfos[kOptionCount] = {
    {5600, "1pA", "1uA", kAll, true},
    {5601, ".01pC", "1nC", kAll, true},
    {5603, "0", "0", kAll, true},
    {5604, "0", "0", kAll, true},
    {5605, "100u", "100u", kAll, true},
    {5606, "100u", "100u", kAll, true},
    {5607, "2", "2", kPS | k3, false},
    {5608, "20K", "20K", kPS | k3, false},
    {5609, "20", "20", kPS | k3, false},
    {5610, "0", "0", kPS | k3, false},
    {5611, "10GHz", "10GHz", kPS | k3, false},
    {5612, "0", "0", kPS | k3, false},
    {5613, "2", "2", kPS | k3, false},
    {5614, "2", "2", kPS | k3, false},
    {5615, "0.4", "0.4", kPS | k3, false},
    {5616, "3", "3", kPS | k3, false},
    {5617, "1.6", "1.6", kPS | k3, false},
    {5618, "1p", "1n", kAll, false},
    {5619, "100", "200", kAll, true},
    {5620, "50", "50", kAll, true},
    {5621, "10", "10", kAll, true},
    {5624, "0", "0", kPS | k3, true},
    {5625, "1m", "1m", kAll, true},
    {5626, ".1p", ".1p", kAll, true},
    {5627, "1m", "10m", kAll, true},
    {5628, "2.58", "2.58", 0, true},
    {5650, "0", "0", 0, true},
    {5629, "27", "27", kAll, true},
    {5630, "7", "7", kAll, true},
    {5631, "0", "0", k3, true},
    {5632, "1u", "1m", kAll, true},
    {5633, "80", "80", kAll, true},
    {5634, "0", "0", 0, false},
    {5635, "1", "1", 0, false},
    {5638, "2", "2", 0, true},
    {5639, "1u", "1u", 0, false},
    {5642, "1e12", "1e6", 0, false},
    {5643, "0", "0", 0, false},
    {5644, "1.5", "1.5", k3, false},
    {5645, "3.5", "3.5", k3, false},
    {5646, ".3", ".3", k3, false},
};

namespace {

GlobalSettingsState gs_state;

std::string gs_Trim(const char* text) {
    std::string s = text ? text : "";
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const size_t last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// The offset counts bytes from the start of the struct, so the caller must read the result by the
// row's type: a double for kOptionDouble, an int32_t otherwise.
char* gs_Field(GlobalSettingValues& values, int row) {
    return reinterpret_cast<char*>(&values) + OptionsTable[row].offset;
}

bool gs_MustBePositive(int row) {
    // Both rows are looked up by keyword on the first call and remembered, so moving them in the
    // table needs no change here.
    static const int mntyscale = FindOptionRow("DIGMNTYSCALE"), tymxscale = FindOptionRow("DIGTYMXSCALE");
    return row == mntyscale || row == tymxscale;
}

// Integer reading of the shell: truncated toward zero, saturating.
int32_t gs_ToInt(double value) {
    // The limits are tested before the cast because converting a double outside the int32_t range
    // is undefined. 3e9 gives 2147483647, 2.9 gives 2 and -2.9 gives -2.
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(std::trunc(value));
}

// The clamped value of a row's text into `values`; the text is rewritten when a
// bound applied.
void gs_ApplyRow(int row, GlobalSettingValues& values) {
    const OptionRow& r = OptionsTable[row];
    std::string& text = gs_state.texts[row];
    int error = 0;
    const double read = ParseNumber(text.c_str(), &error);
    char buffer[40];
    if (r.type == kOptionDouble) {
        double v = error == 1 && read == 0 ? 0 : read;
        bool clamped = false;
        // The digital delay scales divide typical delays: 0 or below is
        // refused and the row keeps its value (its default when it has none).
        if (gs_MustBePositive(row) && !(v > 0)) {
            // The field has not been overwritten yet, so it still holds the value from before this
            // call. Setting clamped makes the refused text give way to the number used instead.
            const double kept = *reinterpret_cast<const double*>(gs_Field(values, row));
            int defaultError = 0;
            v = kept > 0 ? kept : ParseNumber(OptionRowInfos[row].defaultText, &defaultError);
            clamped = true;
        }
        if (v < r.minimum) v = r.minimum, clamped = true;
        if (v > r.maximum) v = r.maximum, clamped = true;
        *reinterpret_cast<double*>(gs_Field(values, row)) = v;
        // An accepted text stays as typed, so "100u" is not turned into "0.0001".
        if (clamped) {
            std::snprintf(buffer, sizeof buffer, "%g", v);
            text = buffer;
        }
        return;
    }
    int32_t v = gs_ToInt(read);
    // The bounds are doubles in the table and are truncated like the value. A dropped fraction
    // does not count as clamping: with bounds 1 and 10, "2.9" stores 2 and keeps its text, while
    // "12" stores 10 and the text becomes "10".
    const int32_t lo = gs_ToInt(r.minimum), hi = gs_ToInt(r.maximum);
    bool clamped = false;
    if (v < lo) v = lo, clamped = true;
    if (v > hi) v = hi, clamped = true;
    *reinterpret_cast<int32_t*>(gs_Field(values, row)) = v;
    if (clamped) {
        std::snprintf(buffer, sizeof buffer, "%d", v);
        text = buffer;
    }
}

// The options of the circuit whose analysis is open, or null.
CircuitOptions* gs_OpenCircuitOptions() {
    // Null has two meanings here: no analysis is open (-1), or one is open but its document has no
    // compile session. ApplyGlobalSettings therefore tests for an open analysis separately.
    if (CurrentRunState().solver.AnalysisKind == -1) return nullptr;
    CompileSession* session = FindCompileSession(CurrentCircuitDocument());
    return session ? &session->options : nullptr;
}

}  // namespace

GlobalSettingsState& GlobalSettingTexts() { return gs_state; }

void ResetOptionTexts(bool all) {
    for (int i = 0; i < kOptionCount; ++i)
        if (all || gs_state.texts[i].empty()) gs_state.texts[i] = OptionRowInfos[i].defaultText;
    // activeMethod is left alone, so the reset reaches the engine only through
    // ApplyGlobalSettings.
    if (all) gs_state.dialogMethod = 1;
}

void SetOptionText(int row, const char* text) {
    if (row < 0 || row >= kOptionCount) return;
    std::string value = gs_Trim(text);
    // Cutting can leave a blank at the end, hence the second trim: "1234567890123 5" has 15
    // characters, is cut to 14 and then loses the blank, leaving 13.
    if (value.size() > kOptionTextLength) value = gs_Trim(value.substr(0, kOptionTextLength).c_str());
    gs_state.texts[row] = value;
}

void ApplyGlobalSettings(bool full) {
    // This has to come first, because gs_ApplyRow parses the stored text and does not look up the
    // default for an empty one.
    ResetOptionTexts(false);
    const bool open = CurrentRunState().solver.AnalysisKind != -1;
    CircuitOptions* circuit = full ? nullptr : gs_OpenCircuitOptions();
    for (int i = 0; i < kOptionCount; ++i) {
        if (!full && open) {
            if (!OptionRowInfos[i].live) continue;
            // Such a row is skipped for GlobalSettings as well as for the circuit. Its new text
            // waits in gs_state for an apply that reaches the row.
            if (circuit && circuit->setByStatement[i]) continue;
        }
        gs_ApplyRow(i, GlobalSettings);
        if (circuit) gs_ApplyRow(i, circuit->settings);
    }
    // The method follows the rule of the rows: while the open circuit has set its own,
    // dialogMethod keeps the user's choice without putting it in force.
    const bool methodLocked = !full && open && circuit && circuit->methodSetByOptions;
    if (!methodLocked) {
        gs_state.activeMethod = gs_state.dialogMethod;
        if (circuit) circuit->method = gs_state.dialogMethod;
    }
}

int SerializeGlobalSettings(SectionFile& file) {
    if (!file.IsReading()) {
        for (int i = 0; i < kOptionCount; ++i) {
            const std::string& text =
                gs_state.texts[i].empty() ? std::string(OptionRowInfos[i].defaultText) : gs_state.texts[i];
            int rc = file.WriteKey(OptionsTable[i].keyword, text.c_str());
            if (rc) return rc;
        }
        return file.WriteKey("METHOD", gs_state.dialogMethod == 1 ? "TRAP" : "GEAR");
    }
    char* key = nullptr;
    char* value = nullptr;
    // A row whose key is missing keeps the text it had, and a key that is neither a row nor METHOD
    // is skipped. A METHOD value other than GEAR counts as TRAP.
    while (file.ReadKeyLine(key, value)) {
        const int row = FindOptionRow(key);
        if (row >= 0)
            SetOptionText(row, value);
        else if (CompareNoCase(key, "METHOD") == 0)
            gs_state.dialogMethod = CompareNoCase(gs_Trim(value).c_str(), "GEAR") == 0 ? 0 : 1;
    }
    ApplyGlobalSettings(true);
    return file.error;
}

int ReadOldGlobalSettings(TextFile& file) {
    char line[256];
    int rc = file.ReadRawLine(line, sizeof line);
    if (rc) return rc;
    // atoi gives 0 for a line without a leading number; then no text is read and the settings are
    // still applied.
    const int count = std::atoi(gs_Trim(line).c_str());
    for (int i = 0; i < count; ++i) {
        rc = file.ReadRawLine(line, sizeof line);
        // Leaving here skips the apply: the texts read so far are stored, but the values in force
        // stay as they were.
        if (rc) return rc;
        // Entries beyond the table belong to no row.
        if (i < kOptionCount) SetOptionText(i, line);
    }
    ApplyGlobalSettings(true);
    return 0;
}

void InstallGlobalSettingsSection() {
    ResetOptionTexts(true);
    ApplyGlobalSettings(true);
    RegisterSettingsSection("Global Settings", SerializeGlobalSettings);
}

std::string BuildOptionsStatement(int width, bool plus) {
    std::vector<std::string> items;
    char buffer[80];
    for (int i = 0; i < kOptionCount; ++i) {
        const OptionRow& r = OptionsTable[i];
        const char* field = gs_Field(GlobalSettings, i);
        if (r.type == kOptionDouble) {
            const double v = *reinterpret_cast<const double*>(field);
            if ((i == 2 || i == 3) && v == 0) continue;  // DEFAD, DEFAS
            const std::string& text = gs_state.texts[i];
            int error = 0;
            const double read = ParseNumber(text.c_str(), &error);
            // The text is used only if it reads as exactly the value in force. It may not, for
            // example when it was changed after the last apply, and then the value is written.
            if (!text.empty() && !error && read == v)
                std::snprintf(buffer, sizeof buffer, " %s=%s", r.keyword, text.c_str());
            else
                std::snprintf(buffer, sizeof buffer, " %s=%g", r.keyword, v);
        } else {
            const int32_t v = *reinterpret_cast<const int32_t*>(field);
            if (r.type == kOptionFlag) {
                // A flag has no "=value" part: its keyword alone turns it on, and a flag that is 0
                // is left out.
                if (!v) continue;
                std::snprintf(buffer, sizeof buffer, " %s", r.keyword);
            } else {
                std::snprintf(buffer, sizeof buffer, " %s=%d", r.keyword, v);
            }
        }
        items.emplace_back(buffer);
    }
    items.emplace_back(gs_state.activeMethod ? " METHOD=TRAP" : " METHOD=GEAR");
    std::string out = ".OPTIONS ACCT LIST OPTS";
    size_t lineLength = out.size();
    for (const std::string& item : items) {
        // A continuation line only ever starts with an item, so no "+" line is
        // left empty, and an item longer than the width gets a line of its own.
        if (lineLength + item.size() > static_cast<size_t>(width)) {
            // Each item carries its own leading blank, which stays after a "+" and is dropped on a
            // plain line. With width 30, the opening 23 characters and " METHOD=TRAP" (12) make
            // 35, so a new line starts; its length is 13 with "+" and 11 without.
            out += plus ? "\n+" : "\n";
            lineLength = plus ? 1 : 0;
            out += plus ? item : item.substr(1);
            lineLength += plus ? item.size() : item.size() - 1;
            continue;
        }
        out += item;
        lineLength += item.size();
    }
    return out;
}

namespace {

// The first word of a statement line, upper-cased.
std::string gs_Keyword(const std::string& line) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos) return "";
    size_t end = line.find_first_of(" \t\r\n", i);
    std::string word = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

bool gs_IsComment(const std::string& line) {
    size_t i = line.find_first_not_of(" \t");
    return i != std::string::npos && (line[i] == '*' || line[i] == ';');
}

bool gs_IsContinuation(const std::string& line) {
    size_t i = line.find_first_not_of(" \t");
    return i != std::string::npos && line[i] == '+';
}

}  // namespace

std::string RemoveOptionsStatements(const std::string& text, int* removed) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line end takes the rest of the text. Each line keeps its own end,
        // so joining the kept lines gives back their text unchanged.
        if (end == std::string::npos) end = text.size() - 1;
        lines.push_back(text.substr(start, end - start + 1));
        start = end + 1;
    }
    std::vector<bool> drop(lines.size(), false);
    int depth = 0;
    int count = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Continuation lines are passed over here because the statement that owns them has already
        // decided whether they go.
        if (gs_IsComment(line) || gs_IsContinuation(line)) continue;
        const std::string word = gs_Keyword(line);
        if (word == ".SUBCKT")
            ++depth;
        else if (word == ".ENDS" && depth > 0)
            --depth;
        else if (depth == 0 && (word == ".OPTIONS" || word == ".OPT")) {
            ++count;
            drop[i] = true;
            // Comments are stepped over and kept, so a "+" line after one still belongs to the
            // statement. Any other line, a blank one included, ends it.
            for (size_t j = i + 1; j < lines.size(); ++j) {
                if (gs_IsComment(lines[j])) continue;
                if (!gs_IsContinuation(lines[j])) break;
                drop[j] = true;
            }
        }
    }
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i)
        if (!drop[i]) out += lines[i];
    if (removed) *removed = count;
    return out;
}

int WriteOptionsToCircuit(CCTDoc* document) {
    if (!document) return 0;
    // With "+" on the continued lines, RemoveOptionsStatements can take the whole statement out
    // again at the next write.
    const std::string statement = BuildOptionsStatement(GlobalSettings.width, true);
    int target = -1;
    bool undoBegun = false;
    for (int page = 0; page < document->PageCount(); ++page) {
        if (document->PageKind(page) != kPageText) continue;
        char* raw = CopyTextPageText(document, page);
        const std::string text = raw ? raw : "";
        FreeString(&raw);
        int removed = 0;
        std::string rewritten = RemoveOptionsStatements(text, &removed);
        if (!removed) continue;
        // One undo entry is pushed before the first page changes and covers the later pages too.
        if (!undoBegun) {
            document->PushUndo(0, "Add .Options");
            undoBegun = true;
        }
        if (target < 0) target = page;
        StoreTextPageText(document, page, rewritten.c_str());
    }
    if (target < 0) {
        target = document->GetTextPageIndex();
        if (target < 0) {
            // A schematic without a text page gets one, so the statement is kept.
            target = document->AppendPage(kPageText, "Text");
            if (target < 0) return kResultNoMemory;
        }
        if (!undoBegun) document->PushUndo(0, "Add .Options");
    }
    // The page is read afresh, since the loop above may have stored a shorter text for it. The
    // statement goes to the end of the page, not to where the old one stood.
    char* raw = CopyTextPageText(document, target);
    std::string text = raw ? raw : "";
    FreeString(&raw);
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    std::string body = statement;
    // The page's own line ends are kept for the new lines.
    const bool crlf = text.find("\r\n") != std::string::npos || text.empty();
    if (crlf) {
        std::string converted;
        // BuildOptionsStatement breaks lines with a bare "\n", so each one gets its "\r" here:
        // "\n+" becomes "\r\n+".
        for (char c : body) {
            if (c == '\n') converted += '\r';
            converted += c;
        }
        body = converted;
    }
    text += body;
    text += crlf ? "\r\n" : "\n";
    StoreTextPageText(document, target, text.c_str());
    document->MarkDirty();
    return 0;
}
