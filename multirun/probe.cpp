/*
 * Keeps one table of probe settings per analysis kind, builds expression texts for probed
 * quantities and maintains the list of probed curves. The shared table is saved to and loaded from
 * a settings file section, and its rows supply the starting values of a new curve. A curve set
 * takes the settings as an argument and applies the row of the analysis kind when a curve is
 * added. The text builders work only from their arguments, so they neither read nor change that
 * table. Toggling compares finished curve texts, so both texts of the newest curve must be filled
 * in first.
 */
#include "multirun/probe.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/analysiskind.h"
#include "core/chars.h"
#include "core/sectionfile.h"

namespace {

// clang-format off
constexpr int32_t kDefaultRows[3][kProbeFieldCount] = {
    {16005, 16007, 1, 0, 16031, 0,     2, 16020, 0,     16031, 0,     16008, 0,     2, 16008, 0,     16019, 0,     1},
    {16005, 16007, 2, 0, 16050, 16051, 1, 16045, 16051, 16050, 16056, 16032, 16039, 2, 16032, 16038, 16037, 16044, 1},
    {16005, 16007, 1, 0, 16060, 0,     2, 16060, 0,     16062, 0,     16057, 0,     2, 16057, 0,     16059, 0,     1},
};
// clang-format on

const char* const kQuantityLetters[3] = {"VIEPRQCXLBHT", "VIP12F", "VIE"};

// The built-text fields hold 39 characters.
constexpr size_t kBuiltTextMax = 39;

std::string pr_Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Output beyond 255 characters is cut by vsnprintf, so a long part or node name cannot overrun the
// buffer.
std::string pr_Format(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

}  // namespace

void ProbeSettings::Reset() { std::memcpy(rows, kDefaultRows, sizeof rows); }

ProbeSettings& ProbeSettingsTable() {
    static ProbeSettings table;
    return table;
}

// Handles both directions, chosen by the file's mode. Loading changes the shared table in place,
// so a key absent from the file leaves its present value standing.
int SerializeProbeSettings(SectionFile& file) {
    ProbeSettings& settings = ProbeSettingsTable();
    if (file.IsWriting()) {
        for (int kind = 0; kind < 3; ++kind) {
            const int32_t* row = settings.rows[kind];
            // The settings file wrote the first header.
            if (kind > 0)
                if (int rc = file.WriteSectionHeader("Probe")) return rc;
            // The analysis key has to come first in each section, because the reader uses it to
            // choose the row for the keys that follow.
            file.WriteAnalysisKey(kind);
            file.WriteKey("Trace", row[kProbeTrace] == kProbeOneCurve ? "One" : "Many");
            file.WriteKey("Save", row[kProbeSave] == kProbeSaveAll ? "All" : "VandI");
            file.WriteBoolKey("Separate", row[kProbeSeparate] != 0);
            file.WriteIntKey("Graph Group", row[kProbePlotGroup]);
        }
        return file.error;
    }
    // Stays null until a known analysis is named; keys read before that are skipped.
    int32_t* row = nullptr;
    char* key = nullptr;
    char* value = nullptr;
    while (file.ReadKeyLine(key, value)) {
        if (std::strcmp(key, "ANALYSIS") == 0) {
            const int kind = FindAnalysisName(value);
            // An unknown analysis name clears the row, so its keys cannot overwrite the settings
            // of the analysis read before it.
            row = kind >= 0 && kind < 3 ? settings.rows[kind] : nullptr;
        } else if (!row) {
            continue;
        } else if (std::strcmp(key, "TRACE") == 0) {
            row[kProbeTrace] = CompareNoCase(value, "One") == 0 ? kProbeOneCurve : kProbeManyCurves;
        } else if (std::strcmp(key, "SAVE") == 0) {
            row[kProbeSave] = CompareNoCase(value, "All") == 0 ? kProbeSaveAll : kProbeSaveVI;
        } else if (std::strcmp(key, "SEPARATE") == 0) {
            row[kProbeSeparate] = IsTrueText(value) ? 1 : 0;
        } else if (std::strcmp(key, "GRAPH GROUP") == 0) {
            // The menu offers groups 1 to 9 only.
            const long group = std::strtol(value, nullptr, 10);
            // Limited while still a long, before narrowing: 12 becomes 9, and text without a
            // number, which strtol reads as 0, becomes 1.
            row[kProbePlotGroup] = group < 1 ? 1 : group > 9 ? 9 : static_cast<int32_t>(group);
        }
    }
    return file.error;
}

// The id's distance from `first` indexes the letters of the analysis kind: for kind 1, `first` + 3
// gives '1'. An unknown kind or an id outside the letters gives 0.
char ProbeQuantityLetter(int kind, int id, int first) {
    if (kind < 0 || kind > 2) return 0;
    const int at = id - first;
    const char* letters = kQuantityLetters[kind];
    if (at < 0 || at >= static_cast<int>(std::strlen(letters))) return 0;
    return letters[at];
}

// The two id ranges do not run in step (16042 pairs with 16055, but 16044 with 16056), so a fixed
// offset cannot replace the cases. Null means that no function is wrapped around the expression.
const char* ProbeFunctionName(int id) {
    switch (id) {
    case 16038:
    case 16051: return "MAG";
    case 16039:
    case 16052: return "DB";
    case 16040:
    case 16053: return "PH";
    case 16041:
    case 16054: return "GD";
    case 16042:
    case 16055: return "RE";
    case 16044:
    case 16056: return "IM";
    default: return nullptr;
    }
}

// The order of the tests matters: noise, 'F' and 'T' need neither part nor node, and an empty name
// selects the node form before any pin is looked at. Axis 0 is X, other values are Y.
std::string BuildProbeCurveText(const ProbeCurve& r, char letter, int axis, const ProbeTextContext& context) {
    // On the X axis of a DC analysis the swept variable replaces the part, and the pins are
    // ignored.
    const bool dcX = context.kind == kAnalysisDc && axis == 0;
    const std::string& name = dcX ? context.dcVariable : r.partName;
    std::string text;
    if (letter == '1') {
        text = "inoise";
    } else if (letter == '2') {
        text = "onoise";
    } else if (letter == 'F' || letter == 'T') {
        // Returns at once, so these two letters never get an AC function around them.
        return std::string(1, letter);
    } else if (name.empty()) {
        const std::string first = context.nodeName ? context.nodeName(r.node, r.digital != 0) : std::string();
        // A negative second node means a single-node expression such as V(3); otherwise the result
        // is V(3,5).
        const std::string second =
            r.secondNode >= 0 && context.nodeName ? context.nodeName(r.secondNode, r.digital != 0) : std::string();
        text = second.empty() ? pr_Format("%c(%s)", letter, first.c_str())
                              : pr_Format("%c(%s,%s)", letter, first.c_str(), second.c_str());
    } else if (dcX || r.pin == ' ') {
        text = pr_Format("%c(%s)", letter, name.c_str());
    } else if (letter == 'C' || letter == 'Q' || letter == 'V') {
        // A second pin of '-' or '+' is left out of the text: pins B and E on Q1 give VBE(Q1),
        // while B and '-' give VB(Q1).
        text = r.secondPin == '-' || r.secondPin == '+' ? pr_Format("%c%c(%s)", letter, r.pin, name.c_str())
                                                        : pr_Format("%c%c%c(%s)", letter, r.pin, r.secondPin, name.c_str());
    } else if (letter == 'I') {
        // Here the second pin only sets the sign: pin C with '-' gives -IC(Q1).
        text = pr_Format(r.secondPin == '-' ? "-I%c(%s)" : "I%c(%s)", r.pin, name.c_str());
    } else {
        text = pr_Format("%c(%s)", letter, name.c_str());
    }
    // Wraps the finished expression, so id 16039 turns V(OUT) into DB(V(OUT)).
    if (context.kind == kAnalysisAc)
        if (const char* function = ProbeFunctionName(axis == 0 ? r.xFunctionId : r.yFunctionId))
            text = pr_Format("%s(%s)", function, text.c_str());
    // Done last, so the 39 characters include the function name and its parentheses.
    if (text.size() > kBuiltTextMax) text.resize(kBuiltTextMax);
    return text;
}

// Yields one text per bit set in the mask, in the order S, D, G; with letter P and only the
// dissipated bit, R1 gives PD(R1). The S form is dropped for DC whatever the mask says.
std::vector<std::string> ProbePowerTexts(char letter, const std::string& part, uint32_t mask, int kind) {
    std::vector<std::string> texts;
    if (kind != kAnalysisDc && (mask & kProbeStoredMask)) texts.push_back(pr_Format("%cS(%s)", letter, part.c_str()));
    if (mask & kProbeDissipatedMask) texts.push_back(pr_Format("%cD(%s)", letter, part.c_str()));
    if (mask & kProbeGeneratedMask) texts.push_back(pr_Format("%cG(%s)", letter, part.c_str()));
    return texts;
}

std::vector<std::string> ProbePowerTotals(char letter, int kind) {
    std::vector<std::string> texts;
    if (kind != kAnalysisDc) texts.push_back(pr_Format("%cST", letter));
    texts.push_back(pr_Format("%cDT", letter));
    texts.push_back(pr_Format("%cGT", letter));
    return texts;
}

// In one-curve mode the earlier curves are discarded unless `add` is set. The returned reference
// lasts only until the set next grows or drops that curve.
ProbeCurve& ProbeCurveSet::Add(const ProbeSettings& settings, int kind, bool add) {
    const int32_t* row = settings.rows[kind >= 0 && kind < 3 ? kind : 0];
    if (row[kProbeTrace] == kProbeOneCurve && !add) curves_.clear();
    curves_.emplace_back();
    Init(settings, kind, curves_.size() - 1);
    return curves_.back();
}

// Node and texts are not reset here, unlike the part, pins and second node. An unknown kind falls
// back to the first row.
void ProbeCurveSet::Init(const ProbeSettings& settings, int kind, size_t index) {
    const int32_t* row = settings.rows[kind >= 0 && kind < 3 ? kind : 0];
    ProbeCurve& curve = curves_[index];
    curve.partName.clear();
    curve.pin = curve.secondPin = ' ';
    curve.secondNode = -1;
    curve.xId = row[kProbeXSelection0];
    curve.yId = row[kProbeYSelection0];
    curve.xFunctionId = row[kProbeXSelection1];
    curve.yFunctionId = row[kProbeYSelection1];
    curve.plotGroup = row[kProbePlotGroup];
    // Takes the lowest id from 2 upwards not held by a curve ahead of `index`; with 2 and 3 taken
    // it settles on 4.
    for (curve.curveId = 2;; ++curve.curveId) {
        bool used = false;
        for (size_t i = 0; i < index; ++i) used = used || curves_[i].curveId == curve.curveId;
        if (!used) break;
    }
}

// Probing the same thing twice removes it: if an earlier curve has the same X and Y texts,
// ignoring case, both it and the newest go. False means the set is unchanged.
bool ProbeCurveSet::ToggleLast() {
    if (curves_.empty()) return false;
    const ProbeCurve& last = curves_.back();
    if (last.xText.empty() || last.yText.empty()) return false;
    for (size_t i = 0; i + 1 < curves_.size(); ++i) {
        const ProbeCurve& c = curves_[i];
        if (c.xText.empty() || c.yText.empty()) continue;
        if (CompareNoCase(c.xText.c_str(), last.xText.c_str()) == 0 &&
            CompareNoCase(c.yText.c_str(), last.yText.c_str()) == 0) {
            // Index `i` lies before the last element, so it stays valid after the pop, whereas
            // `last` must not be used any more.
            curves_.pop_back();
            curves_.erase(curves_.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

// Fills gaps: ids 2 and 4 in use give 3. The id is not reserved, so a second call without adding a
// curve returns the same one.
int ProbeCurveSet::NextCurveId() const {
    for (int id = 2;; ++id) {
        bool used = false;
        for (const ProbeCurve& c : curves_) used = used || c.curveId == id;
        if (!used) return id;
    }
}
