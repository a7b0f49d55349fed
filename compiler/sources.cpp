/*
 * Turns the independent sources of a circuit into device records and reads the value text of the
 * SPICE-style ones. SetupSpiceSourcePart substitutes the defines in a part's value,
 * SetupSpiceSource adds and registers the record, and ParseStimulus then splits the text into
 * tokens and fills the record in one pass from left to right. The same parser has a second mode,
 * chosen by a non-null positions pointer, that notes where the fields stand and leaves the record
 * alone. Pulse, sine and user sources take their data from a model or from attributes instead. The
 * device kind classes at the end tie each record type to its component types, its device list, its
 * set-up call, its DC edges and its saved fields.
 */
#include "compiler/sources.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/setupcontext.h"
#include "compiler/setupservices.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "expr/symbols.h"
#include "models/modelstmt.h"

// clang-format off
const TransientFunction TransientFunctionTable[kTransientFunctionCount] = {
    {"",         "None",     kFunctionNone,     0},
    {"PULSE",    "Pulse",    kFunctionPulse,    7},
    {"SIN",      "Sin",      kFunctionSin,      6},
    {"EXP",      "Exp",      kFunctionExp,      6},
    {"PWL",      "PWL",      kFunctionPwl,      -1},
    {"SFFM",     "SFFM",     kFunctionSffm,     5},
    {"NOISE",    "Noise",    kFunctionNoise,    5},
    {"GAUSSIAN", "Gaussian", kFunctionGaussian, 4},
};
// clang-format on

namespace {

// A count or repeat value as an int: NaN gives 0, the rest is held in range.
int32_t so_ToInt(double value) {
    // NaN is the one value unequal to itself. It has to be caught first, because clamp would pass
    // it through and converting it to an integer is undefined.
    if (value != value) return 0;
    // The cast cuts the fraction off, so 2.9 gives 2, and 1e12 is held at 2147483647.
    return static_cast<int32_t>(std::clamp(value, -2147483647.0, 2147483647.0));
}

enum : int {
    kSoMsgPwlMissingValue = 10621,
    kSoMsgNeedTwoValues = 10622,
    kSoMsgStimulusNotSupported = 10623,
    kSoMsgPwlMissingFor = 10624,
    kSoMsgPwlExpectingFor = 10625,
    kSoMsgPwlEndBeforeRepeat = 10626,
    kSoMsgPwlMissingEnd = 10627,
    kSoMsgPwlFileNotSupported = 10628,
    kSoMsgPwlMissingTimeScale = 10629,
    kSoMsgPwlMissingValueScale = 10630,
    kSoMsgPwlEmptyRepeat = 10632,
    kSoMsgPwlZeroTimeScale = 10633,
    kSoMsgWidthPositive = 10634,
    kSoMsgIllegalValue = 10635,
    kSoMsgAlreadyDc = 10839,
    kSoMsgIllegalUse = 11852,
    kSoMsgExpectingToFollow = 11901,
    kSoMsgExtraText = 11903,
    kSoMsgDistortionInputUnused = 11960,
};

// The attribute id from which SetupUserSource reads the repeat value.
constexpr int kSoAttrRepeat = 88;

// The offset is kept because it cannot be worked out again once the separators are dropped; the
// fields of StimulusPositions are filled from it.
struct SoToken {
    std::string text;
    int position;  // offset in the parsed text
};

// Codes 9 to 13 are the tab and the line-ending characters. Since brackets and "=" count as
// blanks, "PULSE(0 5)" and "PULSE 0 5" give the same three tokens.
bool so_IsSeparator(char c) { return c == ' ' || (c >= 9 && c <= 13) || c == ',' || c == '=' || c == '(' || c == ')'; }

// Blanks, commas, "=", "(" and ")" separate tokens; a token that begins with
// "{" runs to its matching "}" whatever it holds.
std::vector<SoToken> so_Tokenize(const std::string& text) {
    std::vector<SoToken> tokens;
    size_t i = 0;
    while (i < text.size()) {
        if (so_IsSeparator(text[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        if (text[i] == '{') {
            // A brace protects separators only at the start of a token: "{a, b}" stays whole,
            // while "x{a b}" is cut at the blank into "x{a" and "b}".
            i = static_cast<size_t>(SkipBracketGroup(text.c_str() + i, '{', '}') - text.c_str());
        } else {
            while (i < text.size() && !so_IsSeparator(text[i])) ++i;
        }
        tokens.push_back({text.substr(start, i - start), static_cast<int>(start)});
    }
    return tokens;
}

bool so_Is(const std::string& token, const char* word) { return strcasecmp(token.c_str(), word) == 0; }

// A keyword that ends a waveform's parameter list.
bool so_EndsParameters(const std::string& token) {
    // In position mode words are not checked as values, so without this test the AC in "SIN 0 1 AC
    // 1" would be noted as the third parameter.
    return so_Is(token, "AC") || so_Is(token, "DC") || so_Is(token, "DISTOF1") || so_Is(token, "DISTOF2");
}

// Reads a token list once, with next_ as the cursor. pending_ remembers the field stored last, so
// that a LOT or DEV after it finds its value. The cursor and the flags are not reset, so an object
// serves a single Parse call.
class SoStimulusParser {
public:
    // The text is copied into tokens and need not outlive this call; the record, the positions and
    // the part are kept as plain pointers and must. The record may be null only when positions are
    // given.
    SoStimulusParser(SourceRecord* record, const std::string& text, bool report, StimulusPositions* positions,
                     SchematicObject* part)
        : record_(record), report_(report), positions_(positions), part_(part), tokens_(so_Tokenize(text)) {}

    int Parse();

private:
    // Shows the message (when reporting) and gives 15055.
    int Fail(int id, const char* a = "", const char* b = "", const char* rows = nullptr) {
        // The message does not stop the parse by itself: the caller has to return this code or
        // keep it in result_.
        if (report_) {
            RecordPartLocation(part_);
            ReportCompilerMessage(part_, PartScope(part_), rows, id, a, b);
        }
        return kResultShown;
    }
    bool More() const { return next_ < tokens_.size(); }
    // A token in braces passes on its first character alone; what is inside is judged only when
    // Evaluate computes it.
    bool IsValidValue(const std::string& token) const {
        return !token.empty() && (token[0] == '{' || IsValidParameterText(token.c_str()));
    }
    int Evaluate(const std::string& token, double* out);
    // Offers the current token as a LOT or DEV tolerance; *consumed tells
    // whether it (and its amount) were taken.
    int Tolerance(bool* consumed);
    int Dc(int tokenPosition, const std::string& token);
    int Parameters(const TransientFunction& function);
    int Pwl(const SoToken& keyword);
    double FieldValue(int field) const { return field == kSourceFieldDc ? record_->dcValue : record_->values[field]; }
    // Does nothing in position mode, where record_ may be null. A DC value goes both into its slot
    // of values and into dcValue, and dcGiven is set even for 0, so that a stated zero can be told
    // from no DC at all.
    void SetField(int field, double value) {
        if (positions_) return;
        record_->values[field] = value;
        if (field == kSourceFieldDc) {
            record_->dcValue = value;
            record_->dcGiven = 1;
        }
    }

    SourceRecord* record_;
    bool report_;
    // Non-null selects position mode: nothing is evaluated and the record is not touched.
    StimulusPositions* positions_;
    SchematicObject* part_;
    std::vector<SoToken> tokens_;
    size_t next_ = 0;
    // The field that a LOT or DEV would now apply to, as an index into the record's tolerances; -1
    // when there is none.
    int pending_ = -1;
    bool dcSeen_ = false;
    // Holds the failure of an item that is reported and then read past (STIMULUS, or FILE in a PWL
    // list), so that Parse still fails at the end.
    int result_ = 0;
};

// Gives the value of a token, or reports the evaluator's status as the message number and leaves
// *out as it was. In position mode *out is not written either, so callers start their variable at
// a known value.
int SoStimulusParser::Evaluate(const std::string& token, double* out) {
    if (positions_) return 0;
    std::string text = token;
    // "{2*X}" is evaluated as "2*X". The size test keeps front and back off an empty string.
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}') text = text.substr(1, text.size() - 2);
    int status = 0;
    double value = EvaluateFieldValue(text.c_str(), &status);
    if (status) return Fail(status, token.c_str());
    *out = value;
    return 0;
}

int SoStimulusParser::Tolerance(bool* consumed) {
    *consumed = false;
    const std::string& token = tokens_[next_].text;
    ToleranceKeyword keyword;
    // Not a tolerance word: the cursor stays, and the caller reads the same token as something
    // else.
    if (!ParseToleranceKeyword(token.c_str(), &keyword)) return 0;
    *consumed = true;
    ++next_;
    if (*keyword.rest) return Fail(kSoMsgExtraText, keyword.rest);
    // A tolerance needs a value before it. In "DC 5 LOT=10%" it applies to the DC value; a text
    // that begins with LOT fails here.
    if (pending_ < 0) return Fail(kSoMsgIllegalUse, token.c_str());
    if (!More()) return Fail(kSoMsgExpectingToFollow, "<value>", token.c_str());
    const std::string& amount = tokens_[next_++].text;
    // The amount has been taken by now, so the cursor moves alike in both modes.
    if (positions_) return 0;
    // Set is given the value already stored for the field, so a field must be stored before its
    // tolerance is read. The callers keep that order by calling SetField before the cursor reaches
    // the next token.
    int rc = record_->tolerances[pending_].Set(FieldValue(pending_), amount.c_str(), keyword.isLot, keyword.digits,
                                               keyword.distribution);
    if (rc) {
        const char* label = keyword.isLot ? "Lot" : "Dev";
        const std::string rows = std::string(label) + " #:\t" + keyword.digits + "\n";
        return Fail(rc, label, "", rows.c_str());
    }
    return 0;
}

// Serves both "DC 5" and a bare "5". That makes "DC 3 5" an error: the 5 arrives here as a second
// DC value.
int SoStimulusParser::Dc(int tokenPosition, const std::string& token) {
    if (dcSeen_) return Fail(kSoMsgAlreadyDc);
    double value = 0;
    int rc = Evaluate(token, &value);
    if (rc) return rc;
    if (positions_) positions_->dc = tokenPosition;
    SetField(kSourceFieldDc, value);
    pending_ = kSourceFieldDc;
    dcSeen_ = true;
    return 0;
}

// Reads values by position until the function has all its parameters, the text ends or a word such
// as AC follows. "SIN(0 1 1K)" fills values[0] to values[2] and leaves lastParameter at 2. Each
// value may be followed by tolerances of its own.
int SoStimulusParser::Parameters(const TransientFunction& function) {
    // Parse has just stepped past the function's name, so it is the token before the cursor.
    const std::string& keyword = tokens_[next_ - 1].text;
    int given = 0;
    for (int i = 0; i < function.parameterCount && More(); ++i) {
        const SoToken& token = tokens_[next_];
        if (!positions_ && !IsValidValue(token.text)) return Fail(kSoMsgExtraText, token.text.c_str());
        double value = 0;
        int rc = Evaluate(token.text, &value);
        if (rc) return rc;
        if (positions_) positions_->parameters[i] = token.position;
        SetField(i, value);
        // An index, not a count: with two values given it is 1.
        if (!positions_) record_->lastParameter = i;
        pending_ = i;
        ++given;
        ++next_;
        // Starts as true so that the first token after the value is offered; the loop then takes
        // as many tolerances as follow, for instance a LOT and a DEV on one value.
        bool consumed = true;
        while (More() && consumed) {
            rc = Tolerance(&consumed);
            if (rc) return rc;
        }
        if (More() && so_EndsParameters(tokens_[next_].text)) break;
    }
    // Only a full list can have a surplus word here. A shorter one ended at the end of the text or
    // at a word that ends parameters, and Parse goes on with that word.
    if (given == function.parameterCount && More() && !so_EndsParameters(tokens_[next_].text))
        return Fail(kSoMsgExtraText, tokens_[next_].text.c_str());
    // Every function read here needs two values except NOISE, which may be given with fewer.
    if (given < 2 && function.kind != kFunctionNoise) return Fail(kSoMsgNeedTwoValues, keyword.c_str());
    return 0;
}

// Takes all the tokens that are left, so DC and AC values must stand before PWL. The points are
// gathered in a local list and moved into the record only when the whole list is good. The scale
// factors and noBreakpoints are written as they are met, so they may have changed even when the
// list fails.
int SoStimulusParser::Pwl(const SoToken& keyword) {
    if (positions_) {
        // With nothing after the keyword, the position is the one just past its three letters.
        positions_->pwlStart = More() ? tokens_[next_].position : keyword.position + 3;
        return 0;
    }
    std::vector<PwlEntry> entries;
    // depth counts the REPEAT blocks now open, deepest the most that were open at once.
    int depth = 0, deepest = 0;
    bool emptyRepeat = false;  // found when the list is complete (it was read once already)
    std::string trigger;
    while (More()) {
        const std::string token = tokens_[next_++].text;
        if (so_Is(token, "TIME_SCALE_FACTOR")) {
            if (!More()) return Fail(kSoMsgPwlMissingTimeScale);
            int rc = Evaluate(tokens_[next_++].text, &record_->timeScale);
            if (rc) return rc;
            if (record_->timeScale == 0) return Fail(kSoMsgPwlZeroTimeScale);
        } else if (so_Is(token, "VALUE_SCALE_FACTOR")) {
            if (!More()) return Fail(kSoMsgPwlMissingValueScale);
            int rc = Evaluate(tokens_[next_++].text, &record_->valueScale);
            if (rc) return rc;
        } else if (so_Is(token, "TRIGGER")) {
            if (More()) trigger = tokens_[next_++].text;
        } else if (so_Is(token, "NOBRKPNTS")) {
            record_->noBreakpoints = 1;
        } else if (so_Is(token, "REPEAT")) {
            // Two nested blocks make deepest 2, while two blocks one after the other leave it at
            // 1.
            deepest = std::max(deepest, ++depth);
            PwlEntry entry;
            entry.kind = kPwlRepeat;
            if (More() && so_Is(tokens_[next_].text, "FOR")) {
                ++next_;
                if (!More() || !IsValidValue(tokens_[next_].text)) return Fail(kSoMsgPwlMissingFor);
                double count = 0;
                int rc = Evaluate(tokens_[next_++].text, &count);
                if (rc) return rc;
                // The count is cut, not rounded: FOR 2.9 repeats twice.
                entry.repeatCount = so_ToInt(count);
                entry.number = entry.repeatCount;
            } else if (More() && so_Is(tokens_[next_].text, "FOREVER")) {
                ++next_;
                // -1 stands for FOREVER.
                entry.repeatCount = -1;
            } else {
                return Fail(kSoMsgPwlExpectingFor);
            }
            entries.push_back(std::move(entry));
        } else if (so_Is(token, "ENDREPEAT")) {
            if (--depth < 0) return Fail(kSoMsgPwlEndBeforeRepeat);
            // A REPEAT as the last entry means that nothing stood between the two marks. It is
            // only noted here, so an unclosed block or a bad point further on is reported in its
            // place.
            if (!entries.empty() && entries.back().kind == kPwlRepeat) emptyRepeat = true;
            PwlEntry entry;
            entry.kind = kPwlEndRepeat;
            entries.push_back(std::move(entry));
        } else if (so_Is(token, "FILE")) {
            // The return value is dropped on purpose: the file name is read past and the list goes
            // on, so later mistakes are shown too, and result_ carries the failure to the end of
            // Parse.
            Fail(kSoMsgPwlFileNotSupported);
            result_ = kResultShown;
            if (More()) ++next_;
        } else {
            if (!IsValidValue(token)) return Fail(kSoMsgIllegalValue, token.c_str());
            PwlEntry entry;
            // A point is two tokens. The first is evaluated now into number, the second is checked
            // and kept as text, so "0 0 1 {V}" gives two points, the second with number 1 and
            // value "{V}".
            int rc = Evaluate(token, &entry.number);
            if (rc) return rc;
            if (!More() || !IsValidValue(tokens_[next_].text)) return Fail(kSoMsgPwlMissingValue);
            entry.value = tokens_[next_++].text;
            entries.push_back(std::move(entry));
        }
    }
    // Checked before the empty block, so one message at most comes from these two tests.
    if (depth > 0) return Fail(kSoMsgPwlMissingEnd);
    if (emptyRepeat) return Fail(kSoMsgPwlEmptyRepeat);
    record_->pwl = std::move(entries);
    record_->repeatDepth = deepest;
    // These three lists are indexed by nesting level, hence one slot for each level of the deepest
    // block. A list without REPEAT leaves them empty.
    record_->repeatCounters.assign(deepest, 0);
    record_->repeatStarts.assign(deepest, 0);
    record_->repeatTimes.assign(deepest, 0.0);
    if (trigger.size() >= 2 && trigger.front() == '{' && trigger.back() == '}')
        trigger = trigger.substr(1, trigger.size() - 2);
    // The trigger is handed on as text without being evaluated, its outer braces removed as
    // Evaluate does for values.
    if (!trigger.empty()) AddTextItem(trigger.c_str(), &record_->trigger);
    return 0;
}

// Offers each token first to Tolerance and then sorts it: DC, a bare value, AC, a distortion
// input, STIMULUS or the name of a transient function. The first error ends the loop. Position
// mode takes the same path through the tokens, except that a PWL list is not read.
int SoStimulusParser::Parse() {
    int rc = 0;
    const TransientFunction* function = nullptr;
    while (More() && !rc) {
        bool consumed = false;
        rc = Tolerance(&consumed);
        if (rc || consumed) continue;
        // Any word other than a tolerance ends the reach of the last field, so pending_ is
        // cleared; its old value is kept to tell an AC phase from a DC value.
        const int previous = pending_;
        pending_ = -1;
        const SoToken& token = tokens_[next_++];
        if (so_Is(token.text, "DC")) {
            if (dcSeen_) {
                rc = Fail(kSoMsgAlreadyDc);
            } else if (!More()) {
                rc = Fail(kSoMsgExpectingToFollow, "<value>", "DC");
            } else {
                const SoToken& value = tokens_[next_++];
                rc = Dc(value.position, value.text);
            }
        } else if (IsValidValue(token.text)) {
            // A bare value right after the AC magnitude is its phase: "AC 1 90" gives magnitude 1
            // and phase 90, and "AC 1 DC 5" leaves the phase unset. A tolerance in between does no
            // harm, since Tolerance does not change pending_.
            if (previous == kSourceFieldAcMagnitude) {
                double value = 0;
                rc = Evaluate(token.text, &value);
                if (!rc) {
                    if (positions_) positions_->acPhase = token.position;
                    SetField(kSourceFieldAcPhase, value);
                    pending_ = kSourceFieldAcPhase;
                }
            } else {
                rc = Dc(token.position, token.text);
            }
        } else if (so_Is(token.text, "AC")) {
            if (!More()) {
                rc = Fail(kSoMsgExpectingToFollow, "<value>", "AC");
            } else {
                const SoToken& value = tokens_[next_++];
                double magnitude = 0;
                rc = Evaluate(value.text, &magnitude);
                if (!rc) {
                    if (positions_) positions_->acMagnitude = value.position;
                    SetField(kSourceFieldAcMagnitude, magnitude);
                    pending_ = kSourceFieldAcMagnitude;
                }
            }
        } else if (so_Is(token.text, "DISTOF1") || so_Is(token.text, "DISTOF2")) {
            // A distortion input (magnitude, then phase) of a SPICE3 deck:
            // accepted, its values read past, and the user told they do nothing.
            for (int field = 0; field < 2 && More() && IsValidValue(tokens_[next_].text); ++field) ++next_;
            // A notice only: rc stays 0 and the source is still set up.
            if (report_ && !positions_)
                ReportCompilerMessage(part_, PartScope(part_), nullptr, kSoMsgDistortionInputUnused,
                                      token.text.c_str());
        } else if (so_Is(token.text, "STIMULUS")) {
            Fail(kSoMsgStimulusNotSupported);
            result_ = kResultShown;
            if (More()) ++next_;
        } else {
            const TransientFunction* named = nullptr;
            for (const TransientFunction& row : TransientFunctionTable)
                if (*row.keyword && so_Is(token.text, row.keyword)) named = &row;
            // A source has one transient function at most, so a second name is refused like an
            // unknown word.
            if (!named || function) {
                rc = Fail(kSoMsgExtraText, token.text.c_str());
            } else {
                function = named;
                if (!positions_) record_->functionKind = named->kind;
                if (named->kind == kFunctionPwl) {
                    rc = Pwl(token);
                    // The list has used up the tokens or failed, so there is nothing left to loop
                    // over.
                    break;
                }
                rc = Parameters(*named);
            }
        }
    }
    // Leaves before the lines below, which use the record, because it may be null in this mode.
    if (positions_) return rc;
    // Brings the DC slot in step when the text gave no DC value, and must come before the copy to
    // nominal so that the copy holds it too.
    record_->values[kSourceFieldDc] = record_->dcValue;
    std::copy(std::begin(record_->values), std::end(record_->values), std::begin(record_->nominal));
    // Written as "not greater than" so that NaN fails as well. The test is left out after an
    // earlier failure, which has had its own message.
    if (!rc && !result_ && function && function->kind == kFunctionGaussian && !(record_->values[2] > 0))
        rc = Fail(kSoMsgWidthPositive, function->keyword);
    return rc ? rc : result_;
}

}  // namespace

// Without a record and without positions there is nothing to fill, which counts as success. A null
// text is read as an empty one.
int ParseStimulus(SourceRecord* record, const char* text, bool report, StimulusPositions* positions,
                  SchematicObject* part) {
    if (!record && !positions) return 0;
    SoStimulusParser parser(record, text ? text : "", report, positions, part);
    return parser.Parse();
}

// The record is added and registered before its text is read, so it stays in the device list when
// ParseStimulus fails; the caller learns of it by the code alone.
int SetupSpiceSource(compiler::SetupContext& context, int node1, int node2, int sourceKind, SchematicObject* part,
                     const char* valueText) {
    int status = 0;
    SourceRecord* record = AddSourceDevice(context, node1, node2, sourceKind, 0.0, &status);
    if (!record) return status;
    int rc = RegisterPartName(context, record, sourceKind, nullptr, part);
    if (rc) return rc;
    return ParseStimulus(record, valueText, true, nullptr, part);
}

namespace {

// Adds a new record to a device list. The list number picks both the pool and the creation kind,
// so Record must be the type which that list holds. Null means that memory ran out and the message
// has been given.
template <class Record>
Record* so_AddRecord(compiler::SetupContext& context, int list) {
    auto* record = context.devices[list].pool.AddNewConstructed<Record>(DeviceListCreationKind[list]);
    if (!record) ReportCompileOutOfMemory(&context.document);
    return record;
}

}  // namespace

int SetupPulseSource(compiler::SetupContext& context, SchematicObject* part) {
    auto* record = so_AddRecord<PulseSourceRecord>(context, kListPulseSources);
    if (!record) return kResultShown;
    record->model = FindPartModelRecord(&context.document, part);
    if (!record->model) return kResultShown;
    record->node1 = PartPin(part, 0);
    record->node2 = PartPin(part, 1);
    return RegisterPartName(context, record, kTypePulseSource, record->model, part);
}

// Like the pulse source, but with a series resistance: a non-zero RS puts a node of its own
// between the first pin and the sine.
int SetupSineSource(compiler::SetupContext& context, SchematicObject* part) {
    auto* record = so_AddRecord<SineSourceRecord>(context, kListSineSources);
    if (!record) return kResultShown;
    record->model = FindPartModelRecord(&context.document, part);
    if (!record->model) return kResultShown;
    record->node1 = PartPin(part, 0);
    record->node2 = PartPin(part, 1);
    record->internalNode = record->node1;
    // With RS 0 the internal node stays node1 and the sine stands straight between the pins. With
    // RS 50 a new node is made and a resistor of 50 joins node1 to it, which leaves the sine
    // between that node and node2.
    const double rs = ModelParameter(record->model, "RS");
    if (rs != 0) {
        record->internalNode = MakeNamedInternalNode(context, part, rs, record->node1, "_plus");
        int status = 0;
        if (!AddResistorDevice(context, record->node1, record->internalNode, rs, 0, &status)) return status;
    }
    return RegisterPartName(context, record, kTypeSineSource, record->model, part);
}

int SetupUserSource(compiler::SetupContext& context, SchematicObject* part) {
    auto* record = so_AddRecord<UserSourceRecord>(context, kListUserSources);
    if (!record) return kResultShown;
    record->node1 = PartPin(part, 0);
    record->node2 = PartPin(part, 1);
    int error = 0;
    record->fileName = SubstitutedAttribute(&context.document, part, kAttrFile, false, &error);
    if (error) return error;
    record->expression = SubstitutedAttribute(&context.document, part, kAttrExpression, true, &error);
    if (error) return error;
    // The repeat value is evaluated only when it was filled in; otherwise the record keeps the
    // value it was made with.
    if (*GetAttributeText(part, kSoAttrRepeat)) {
        int status = 0;
        const double repeat = EvaluatePartAttribute(&context.document, part, kSoAttrRepeat, &status);
        if (status) return status;
        // Rounded before so_ToInt, which only cuts: 2.7 gives 3, not 2.
        record->repeat = so_ToInt(std::round(repeat));  // halves away from zero
    }
    return RegisterPartName(context, record, kTypeUserSource, nullptr, part);
}

// The substituted text belongs to this function and is freed on both ways out. The parser works on
// copies of its tokens, so the text can go as soon as SetupSpiceSource returns.
int SetupSpiceSourcePart(compiler::SetupContext& context, SchematicObject* part, int node1, int node2, int sourceKind) {
    int error = 0;
    char* text = SubstitutePartValue(&context.document, part, &error);
    if (error) {
        FreeString(&text);
        return error;
    }
    int rc = SetupSpiceSource(context, node1, node2, sourceKind, part, text);
    FreeString(&text);
    return rc;
}

namespace {

// One kind serves both voltage and current sources; sourceKind in the record tells them apart
// after set-up.
class so_SpiceSourceKind final : public DeviceKindOf<SourceRecord> {
public:
    so_SpiceSourceKind()
        : DeviceKindOf({.name = "Source",
                        .componentTypes = {kTypeBattery, kTypeVSpice, kTypeISpice, kTypeIsource},
                        .list = kListSpiceSources,
                        .loadRow = kRowIndependentSources,
                        .acOrder = 15,
                        .saveSections = {15},
                        .quantityClasses = kDevSpiceSource | kDevTwoTerminal}) {}
    // A current source conducts no DC.
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        // The cast relies on kListSpiceSources holding SourceRecord objects only, as
        // so_AddRecord's counterpart for the other kinds also requires.
        auto& r = static_cast<SourceRecord&>(record);
        if (r.sourceKind == kSourceVoltage) edges.Edge(r.node1, r.node2);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        const int componentType = part.definition->type;
        // Batteries and VSpice parts give voltage; the two other types listed in the constructor
        // give current.
        const bool voltage = componentType == kTypeBattery || componentType == kTypeVSpice;
        return SetupSpiceSourcePart(context, &part, PartPin(&part, 0), PartPin(&part, 1),
                                    voltage ? kSourceVoltage : kSourceCurrent);
    }
    void VisitSaveFields(DeviceRecord& record, bool all, DeviceFieldVisitor& fields) const override {
        auto& s = static_cast<SourceRecord&>(record);
        // The working value is visited in both cases, the currents only when everything is saved.
        // Here the working value comes first, while the pulse and sine kinds visit it after the
        // currents.
        fields.Field(s.working);
        if (all) fields.Block(s.current, &s.acCurrent);
    }
};

class so_PulseSourceKind final : public DeviceKindOf<PulseSourceRecord> {
public:
    so_PulseSourceKind()
        : DeviceKindOf({.name = "Pulse source",
                        .componentTypes = {kTypePulseSource},
                        .list = kListPulseSources,
                        .loadRow = kRowIndependentSources,
                        .acOrder = 15,
                        .saveSections = {17},
                        .saveAllOnly = true,
                        .quantityClasses = kDevPulseSource | kDevTwoTerminal}) {}
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<PulseSourceRecord&>(record);
        edges.Edge(r.node1, r.node2);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupPulseSource(context, &part);
    }
    void VisitSaveFields(DeviceRecord& record, bool, DeviceFieldVisitor& fields) const override {
        auto& s = static_cast<PulseSourceRecord&>(record);
        // The flag is not looked at, in line with saveAllOnly in the facts above.
        fields.Block(s.current, nullptr);
        fields.Field(s.working);
    }
};

class so_SineSourceKind final : public DeviceKindOf<SineSourceRecord> {
public:
    so_SineSourceKind()
        : DeviceKindOf({.name = "Sine source",
                        .componentTypes = {kTypeSineSource},
                        .list = kListSineSources,
                        .loadRow = kRowIndependentSources,
                        .acOrder = 15,
                        .saveSections = {14},
                        .saveAllOnly = true,
                        .quantityClasses = kDevSineSource | kDevTwoTerminal}) {}
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<SineSourceRecord&>(record);
        // Two edges in series, so that the path from pin to pin is complete with or without RS.
        // Without it the internal node is node1, and the first edge joins that node to itself.
        edges.Edge(r.node1, r.internalNode);
        edges.Edge(r.internalNode, r.node2);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupSineSource(context, &part);
    }
    void VisitSaveFields(DeviceRecord& record, bool, DeviceFieldVisitor& fields) const override {
        auto& s = static_cast<SineSourceRecord&>(record);
        fields.Block(s.current, nullptr);
        fields.Field(s.working);
    }
};

// A user source keeps nothing of its own in a save file.
class so_UserSourceKind final : public DeviceKindOf<UserSourceRecord> {
public:
    so_UserSourceKind()
        : DeviceKindOf({.name = "User source",
                        .componentTypes = {kTypeUserSource},
                        .list = kListUserSources,
                        .loadRow = kRowIndependentSources,
                        .acOrder = 15,
                        .saveSections = {19},
                        .saveAllOnly = true,
                        .quantityClasses = kDevUserSource | kDevTwoTerminal}) {}
    void VisitDcEdges(DeviceRecord& record, DcEdgeSink& edges) const override {
        auto& r = static_cast<UserSourceRecord&>(record);
        edges.Edge(r.node1, r.node2);
    }
    int SetupPart(compiler::SetupContext& context, SchematicObject& part) const override {
        return SetupUserSource(context, &part);
    }
    void VisitSaveFields(DeviceRecord&, bool, DeviceFieldVisitor&) const override {}
};

}  // namespace

const DeviceKindOf<SourceRecord>& SpiceSourceDeviceKind() {
    // Built at the first call and kept until the program ends, so the reference may be held. The
    // three functions below work the same way.
    static const so_SpiceSourceKind kind;
    return kind;
}

const DeviceKindOf<PulseSourceRecord>& PulseSourceDeviceKind() {
    static const so_PulseSourceKind kind;
    return kind;
}

const DeviceKindOf<SineSourceRecord>& SineSourceDeviceKind() {
    static const so_SineSourceKind kind;
    return kind;
}

const DeviceKindOf<UserSourceRecord>& UserSourceDeviceKind() {
    static const so_UserSourceKind kind;
    return kind;
}
