/*
 * Turns the text of a constraint into clauses and, while the circuit runs, checks node timing
 * against them and writes warnings. ConstraintParser walks the text once with a single cursor and
 * fills the clause list, compiling expressions against a variable list in which the pins come
 * first. On an evaluation the constraint family takes a snapshot of the input levels, then goes
 * through the clauses in text order: BOOLEAN clauses store temporaries that later clauses can
 * read, and the others go through CheckClause to the cs_ functions. Each clause carries its own
 * history of change times, which one check leaves for the next.
 */
#include "digital/constraint.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/result.h"
#include "digital/timingchecks.h"

namespace digital {

namespace {

// Each id goes through Fail into the ConstraintError and has its text in kConstraintMessageRows,
// so a new id needs a row there too.
constexpr int kMsgAssignInput = 13222;
constexpr int kMsgAssignOutput = 13223;
constexpr int kMsgExpecting = 13225;
constexpr int kMsgUnknownFormat = 13227;
constexpr int kMsgEnableMissing = 13228;
constexpr int kMsgNoPinDelaySection = 13229;
constexpr int kMsgNoSection = 13230;
constexpr int kMsgNotInput = 13231;
constexpr int kMsgDataRange = 13232;
constexpr int kMsgNotEnable = 13233;
constexpr int kMsgIllegalEnable = 13244;
constexpr int kMsgIllegalOutput = 13245;
constexpr int kMsgIllegalNode = 13246;
constexpr int kMsgIllegalDataNode = 13247;
constexpr int kMsgIllegalBoolean = 13248;

// The text includes the colon, so the same word without one is read as an item name.
struct Keyword {
    const char* text;
    int kind;
};
// PINDLY: and TRISTATE: have to stay last, because Section tries just the first five entries when
// the syntax has no pin delays.
constexpr Keyword kSections[] = {{"BOOLEAN:", kClauseBoolean},   {"SETUP_HOLD:", kClauseSetupHold},
                                 {"WIDTH:", kClauseWidth},       {"FREQ:", kClauseFreq},
                                 {"GENERAL:", kClauseGeneral},   {"PINDLY:", kClausePinDelay},
                                 {"TRISTATE:", kClauseTristate}};

// Reads the clauses; every fault fills `error` and gives 15055.
class ConstraintParser {
public:
    // Four references are kept and nothing is copied, so the arguments must outlive the parser.
    ConstraintParser(const std::string& text, const ClauseSyntax& syntax, VariableList& variables,
                     ConstraintError& error)
        : text_(text), syntax_(syntax), vars_(variables), error_(error) {}

    // Each turn of the loop takes either a section keyword or one item of the current section. It
    // gives 0 at the end of the text and otherwise the first fault's result; clauses read before a
    // fault stay in the list.
    int Parse(std::vector<ConstraintClause>& clauses) {
        int section = 0;
        for (;;) {
            SkipBlanks();
            if (p_ >= text_.size()) return 0;
            if (const int kind = Section()) {
                section = kind;
                // A timing check's items fill one clause; BOOLEAN, PINDLY and
                // TRISTATE items are a clause each.
                if (kind >= kClauseSetupHold && kind <= kClauseGeneral) {
                    // The clause is opened by the keyword itself, so "GENERAL:" with no items
                    // still yields one, and repeating a keyword starts another. The range test
                    // relies on the timing kinds being numbered without a gap from
                    // kClauseSetupHold to kClauseGeneral.
                    clauses.emplace_back();
                    clauses.back().kind = kind;
                }
                // ENABLE stands once behind the keyword, so it is read here and then copied into
                // the clause of each item that follows.
                if (kind == kClauseTristate)
                    if (int rc = Enable()) return rc;
                continue;
            }
            // An item came before any section keyword; the message depends on which keywords this
            // syntax knows.
            if (!section)
                return Fail(syntax_.pinDelay ? kMsgNoPinDelaySection : kMsgNoSection);
            if (section == kClausePinDelay || section == kClauseTristate) {
                clauses.emplace_back();
                ConstraintClause& c = clauses.back();
                c.kind = section;
                c.enablePolarity = enablePolarity_;
                c.enable = enable_;
                if (int rc = DelayItem(c)) return rc;
                continue;
            }
            const std::string item = Name();
            // Text is left and the blanks are skipped, so p_ is on a character that cannot start a
            // name, and that character is what the message shows.
            if (item.empty()) return Fail(kMsgUnknownFormat, std::string(1, text_[p_]));
            if (section == kClauseBoolean) {
                clauses.emplace_back();
                clauses.back().kind = kClauseBoolean;
            }
            // For a timing section, back() is the clause its keyword opened; for BOOLEAN it is the
            // one just added.
            if (int rc = Item(clauses.back(), item)) return rc;
        }
    }

private:
    // Returns the result code so that callers can write "return Fail(...)"; any nonzero code ends
    // the parse.
    int Fail(int id, std::string a = {}, std::string b = {}, std::string c = {}) {
        error_ = {id, std::move(a), std::move(b), std::move(c)};
        return kResultShown;
    }
    void SkipBlanks() {
        while (p_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[p_]))) ++p_;
    }
    // Matches a keyword exactly, case included, at the cursor and steps over it. 0 means that no
    // section starts here, so no clause kind may be 0. The cursor stays put then, and the same
    // text is read as an item.
    int Section() {
        const size_t count = syntax_.pinDelay ? 7 : 5;
        for (size_t k = 0; k < count; ++k) {
            const Keyword& w = kSections[k];
            if (text_.compare(p_, std::strlen(w.text), w.text) == 0) {
                p_ += std::strlen(w.text);
                return w.kind;
            }
        }
        return 0;
    }
    // Gives an empty string, with just the blanks skipped, when no name character follows. Numbers
    // are read through it as well, before ParseNumber sees them.
    std::string Name() {
        SkipBlanks();
        const size_t start = p_;
        while (p_ < text_.size() && IsPrimitiveNameChar(text_[p_])) ++p_;
        return text_.substr(start, p_ - start);
    }
    // The next word up to a blank, for the "but found" part of a message. It does not consume the
    // word.
    std::string Found() {
        SkipBlanks();
        if (p_ >= text_.size()) return "Nothing";
        const size_t start = p_;
        size_t end = p_;
        while (end < text_.size() && !std::isspace(static_cast<unsigned char>(text_[end]))) ++end;
        return text_.substr(start, std::max<size_t>(end - start, 1));
    }
    int Expect(char c, const std::string& item) {
        SkipBlanks();
        if (p_ < text_.size() && text_[p_] == c) {
            ++p_;
            return 0;
        }
        return Fail(kMsgExpecting, std::string(1, c), Found(), item);
    }
    // The pin a name stands for; -1 when it names none.
    int Pin(const std::string& name) const {
        // Variables are ordered inputs, then outputs, then BOOLEAN temporaries. With 4 inputs and
        // 2 paths in the pin-delay syntax, indexes 0 to 5 count as pins and a temporary at 6 gives
        // -1; without pin delays just 0 to 3 count.
        const int v = vars_.Find(name);
        return v >= 0 && v < syntax_.inputs + (syntax_.pinDelay ? syntax_.paths : 0) ? v : -1;
    }
    int Input(const std::string& item, int& out, int id = kMsgIllegalNode) {
        if (int rc = Expect('=', item)) return rc;
        const std::string name = Name();
        out = Pin(name);
        // Two different faults: a name that is no pin gives `id`, while an output, which Pin lets
        // through in the pin-delay syntax, gives kMsgNotInput.
        if (out < 0) return Fail(id, name);
        if (out >= syntax_.inputs) return Fail(kMsgNotInput, name);
        return 0;
    }
    int Number(const std::string& item, double& out) {
        if (int rc = Expect('=', item)) return rc;
        const std::string word = Name();
        // ParseNumber reports a malformed word through `bad`. An empty word is refused beforehand,
        // and the message then shows whatever stands at the cursor instead.
        int bad = word.empty() ? 1 : 0;
        if (!bad) out = ParseNumber(word.c_str(), &bad);
        return bad ? Fail(kMsgExpecting, "value", word.empty() ? Found() : word, item) : 0;
    }
    // "= {" expression "}" compiled in `mode`.
    int Braced(const std::string& item, ExpressionMode mode, LogicProgram& out) {
        if (int rc = Expect('=', item)) return rc;
        if (int rc = Expect('{', item)) return rc;
        // The first closing brace ends the body, so an expression cannot contain one. The cursor
        // moves past it before compiling, and a compile fault passes on its own id and texts.
        const size_t close = text_.find('}', p_);
        if (close == std::string::npos) return Fail(kMsgExpecting, "}", "Nothing", item);
        const std::string body = text_.substr(p_, close - p_);
        p_ = close + 1;
        ExpressionError e;
        if (CompileLogicExpression(body, vars_, mode, out, e)) return Fail(e.id, e.argument, e.text);
        return 0;
    }

    // ENABLE HI=pin or ENABLE LO=pin after TRISTATE:.
    int Enable() {
        if (Name() != "ENABLE") return Fail(kMsgEnableMissing);
        SkipBlanks();
        // HI and LO are compared as two raw characters and the '=' must follow directly: "HI= OE"
        // is accepted, "HI = OE" is not. Polarity 1 stands for HI and 2 for LO.
        if (text_.compare(p_, 2, "HI") == 0) enablePolarity_ = 1;
        else if (text_.compare(p_, 2, "LO") == 0) enablePolarity_ = 2;
        else return Fail(kMsgEnableMissing);
        p_ += 2;
        if (p_ >= text_.size() || text_[p_] != '=') return Fail(kMsgExpecting, "=", Found(), "ENABLE");
        ++p_;
        const std::string name = Name();
        if (!IsPrimitiveName(name)) return Fail(kMsgIllegalEnable, name);
        const int pin = vars_.Find(name);
        // The pins allowed here form one run of indexes. With firstEnable 4 and enables 2,
        // variables 4 and 5 pass; a name not found has a negative index and fails the lower bound.
        const int first = syntax_.firstEnable >= 0 ? syntax_.firstEnable : syntax_.paths;
        if (pin < first || pin >= first + syntax_.enables) return Fail(kMsgNotEnable, name);
        enable_ = pin;
        return 0;
    }

    // A PINDLY or TRISTATE item: outputs "= {" delay "}".
    int DelayItem(ConstraintClause& c) {
        // Several outputs may share one delay: "Y1 Y2 = {...}" makes one clause with two entries
        // in `outputs`. The list ends at the first character that is not part of a name, normally
        // the '='.
        std::vector<std::string> targets;
        for (;;) {
            SkipBlanks();
            if (p_ >= text_.size() || !IsPrimitiveNameChar(text_[p_])) break;
            targets.push_back(Name());
        }
        if (targets.empty()) return Fail(kMsgIllegalOutput, Found());
        // The expression is compiled before the names are looked up, so when both are wrong the
        // expression's fault is the one reported.
        if (int rc = Braced(targets.back(), ExpressionMode::kDelay, c.expression)) return rc;
        for (const std::string& name : targets) {
            const int v = vars_.Find(name);
            if (v < 0) return Fail(kMsgIllegalOutput, name);
            if (vars_.kinds[static_cast<size_t>(v)] != kVarOutput) return Fail(kMsgAssignOutput, name);
            // Outputs are stored counted from the first one: with 4 inputs, variable 4 becomes
            // output 0 and variable 5 output 1.
            c.outputs.push_back(v - syntax_.inputs);
        }
        return 0;
    }

    // Handles one item of a BOOLEAN or timing clause. WHEN, MESSAGE and ERRORLIMIT are common to
    // the timing kinds and are tried first; what is left depends on the kind.
    int Item(ConstraintClause& c, const std::string& item) {
        if (c.kind == kClauseBoolean) {
            if (!IsPrimitiveName(item)) return Fail(kMsgIllegalBoolean, item);
            // Inputs and outputs may not be assigned. A temporary from an earlier BOOLEAN item
            // passes both tests, so it can be assigned again.
            const int found = vars_.Find(item);
            if (found >= 0 && vars_.kinds[static_cast<size_t>(found)] == kVarInput) return Fail(kMsgAssignInput, item);
            if (found >= 0 && vars_.kinds[static_cast<size_t>(found)] == kVarOutput) return Fail(kMsgAssignOutput, item);
            if (int rc = Braced(item, ExpressionMode::kCondition, c.expression)) return rc;
            // Named after its expression, so that the expression cannot read it.
            c.target = vars_.FindOrAdd(item, kVarTemporary);
            return 0;
        }
        if (item == "WHEN") return Braced(item, ExpressionMode::kCondition, c.expression);
        if (item == "MESSAGE") {
            if (int rc = Expect('=', item)) return rc;
            if (int rc = Expect('"', item)) return rc;
            // The message is kept as written, line breaks included, and ends at the next quote, so
            // it cannot contain one.
            const size_t close = text_.find('"', p_);
            if (close == std::string::npos) return Fail(kMsgExpecting, "\"", "Nothing", item);
            c.message = text_.substr(p_, close - p_);
            p_ = close + 1;
            return 0;
        }
        if (item == "ERRORLIMIT") {
            double limit = 0;
            if (int rc = Number(item, limit)) return rc;
            // Clamped before the cast, since a double outside the range of int has no defined
            // conversion: 3e9 becomes 2147483647 and -5 becomes 0.
            c.errorLimit = static_cast<int>(std::clamp(limit, 0.0, 2147483647.0));
            return 0;
        }
        switch (c.kind) {
        case kClauseSetupHold: return SetupHoldItem(c, item);
        case kClauseWidth:
            if (item == "NODE") return Input(item, c.node);
            if (item == "MIN_HI") return Number(item, c.minHi);
            if (item == "MIN_LO") return Number(item, c.minLo);
            break;
        case kClauseFreq:
            if (item == "NODE") return Input(item, c.node);
            if (item == "MINFREQ") return Number(item, c.minFreq);
            if (item == "MAXFREQ") return Number(item, c.maxFreq);
            break;
        // GENERAL has no items of its own beyond the three common ones, so anything else there is
        // an unknown format.
        default: break;
        }
        return Fail(kMsgUnknownFormat, item);
    }

    int SetupHoldItem(ConstraintClause& c, const std::string& item) {
        struct TimeItem {
            const char* name;
            // A pointer to member lets one table drive all the plain time items; a further one
            // needs a field in ConstraintClause and a row below.
            double ConstraintClause::*field;
        };
        static const TimeItem times[] = {
            {"SETUPTIME", &ConstraintClause::setup},       {"SETUPTIME_LO", &ConstraintClause::setupLo},
            {"SETUPTIME_HI", &ConstraintClause::setupHi},  {"HOLDTIME", &ConstraintClause::hold},
            {"HOLDTIME_LO", &ConstraintClause::holdLo},    {"HOLDTIME_HI", &ConstraintClause::holdHi},
            {"RELEASETIME", &ConstraintClause::release},   {"RELEASETIME_LH", &ConstraintClause::releaseLh},
            {"RELEASETIME_HL", &ConstraintClause::releaseHl},
        };
        for (const TimeItem& t : times)
            if (item == t.name) return Number(item, c.*t.field);
        if (item == "CLOCK") {
            // The edge stands between the item name and the '=': "CLOCK LH = CK" stores clockEdge
            // 1 and leaves "= CK" for Input.
            const std::string edge = Name();
            if (edge != "LH" && edge != "HL") return Fail(kMsgExpecting, "LH or HL", edge.empty() ? Found() : edge, item);
            c.clockEdge = edge == "LH" ? 1 : 0;
            return Input(item, c.clock);
        }
        if (item == "DATA") {
            if (int rc = Expect('(', item)) return rc;
            const size_t close = text_.find(')', p_);
            if (close == std::string::npos) return Fail(kMsgExpecting, ")", "Nothing", item);
            const std::string range = text_.substr(p_, close - p_);
            p_ = close + 1;
            int bad = range.empty() ? 1 : 0;
            const double k = bad ? 0 : ParseNumber(range.c_str(), &bad);
            // The count must be a whole number from 1 to the number of variables, so "2.5" and "0"
            // are refused. The upper bound is tested before the cast to int, which keeps the cast
            // in range.
            if (bad || k < 1 || k > static_cast<double>(vars_.Size()) || k != static_cast<int>(k))
                return Fail(kMsgDataRange, range);
            if (int rc = Expect('=', item)) return rc;
            // A second DATA item replaces the first. Exactly k names are read: "DATA(2) = D0 D1"
            // takes two, and the word after them starts the next item.
            c.data.clear();
            for (int n = 0; n < static_cast<int>(k); ++n) {
                const std::string name = Name();
                if (name.empty()) return Fail(kMsgExpecting, "values", Found(), item);
                const int pin = Pin(name);
                if (pin < 0) return Fail(kMsgIllegalDataNode, name);
                if (pin >= syntax_.inputs) return Fail(kMsgNotInput, name);
                c.data.push_back(pin);
            }
            return 0;
        }
        return Fail(kMsgUnknownFormat, item);
    }

    const std::string& text_;
    const ClauseSyntax& syntax_;
    VariableList& vars_;
    ConstraintError& error_;
    // Read position in text_; it only moves forward, so nothing is read twice.
    size_t p_ = 0;
    // The last ENABLE read: polarity 0 and pin -1 until there is one.
    int enablePolarity_ = 0, enable_ = -1;
};

// ---- the checks ----------------------------------------------------------------------------------

struct CheckContext {
    // What the checks of one clause share during a single CheckClause call. The references are
    // borrowed for that call, so it must not be stored.
    Kernel& kernel;
    TimingCheckPort& port;
    const Device& dev;
    const std::vector<std::string>& pinNames;
    // Number of the node whose change caused the evaluation; the checks compare it with NodeOf,
    // not with a pin index.
    int changed;
    // Times are in ticks, and `tick` is the length of one in seconds.
    uint32_t now;
    double tick;

    // Rounds down, so with a tick of 1 ns a limit of 2.5 ns becomes 2, and one under a tick
    // becomes 0, which switches its check off. The cap at 4e9 keeps the result within 32 bits.
    uint32_t Ticks(double seconds) const {
        return seconds > 0 ? static_cast<uint32_t>(std::min(seconds / tick, 4e9)) : 0u;
    }
    // Gives 0 for a pin that was not set or lies outside the device's inputs; the checks take a
    // node of 0 or less as nothing to watch.
    int NodeOf(int pin) const {
        return pin >= 0 && static_cast<size_t>(pin) < dev.inputs.size() ? dev.inputs[static_cast<size_t>(pin)] : 0;
    }
    // One report: header, first line, device, limit line, node line, the
    // clause's message.
    void Report(ConstraintClause& c, const char* first, const char* limitLine, double limit, int pin,
                const char* quantity, uint32_t measured) const {
        // `limit` comes in seconds as written in the clause, whereas `measured` is in ticks and is
        // converted here.
        std::string out = "\nDigital Warning\n";
        AppendWarningLine(out, first, now * tick);
        out += "Device " + dev.name + "\n";
        AppendWarningLine(out, limitLine, limit);
        // Falls back to the node number when the pin has no name.
        const std::string name = pin >= 0 && static_cast<size_t>(pin) < pinNames.size()
                                     ? pinNames[static_cast<size_t>(pin)]
                                     : std::to_string(NodeOf(pin));
        AppendWarningLine(out, "Node %s, measured %s was %g\n", name.c_str(), quantity, measured * tick);
        End(c, out);
    }
    void End(ConstraintClause& c, std::string& out) const {
        // Counted for each report, whether or not the clause has a message of its own.
        ++c.violationCount;
        if (!c.message.empty()) out += c.message + "\n";
        out += "\n";
        port.WriteWarning(out);
    }
};

// A clock change to the active level is checked for setup, and a data change while the clock is at
// that level for hold. Afterwards the change is recorded, even if WHEN is false, so that later
// checks have correct times to measure from.
void cs_SetupHold(const CheckContext& x, ConstraintClause& c, bool when) {
    const int k = x.NodeOf(c.clock);
    if (k <= 0) return;
    const int level = FinalLevel(x.kernel.CurrentLevel(k));
    const int edge = c.clockEdge ? kHigh : kLow;
    // Keeps tracks[i] paired with data[i]. It runs before any test because the recording at the
    // end indexes the tracks too; once the sizes agree it changes nothing.
    c.tracks.resize(c.data.size());
    if (when && level == edge) {
        if (x.changed == k) {
            for (size_t i = 0; i < c.data.size(); ++i) {
                const ConstraintClause::DataTrack& t = c.tracks[i];
                // Time 0 stands for no change seen yet, so there is nothing to measure.
                if (t.lastChange == 0) continue;
                const int n = x.NodeOf(c.data[i]);
                const int before = FinalLevel(x.kernel.PreviousLevel(n));
                if (before == kUnknown) continue;
                uint32_t d = x.now - t.lastChange;
                // With no hold time, a data change in the same tick as the clock edge counts as
                // coming after it, so setup is measured from the change before. With data changes
                // at 90 and 100, the clock at 100 and a setup of 20 ticks, d is 10 and is reported
                // as 10 rather than 0.
                if (t.lastChange == x.now && x.Ticks(c.hold) == 0) d = x.now - t.previousChange;
                if (x.Ticks(c.setup) && d < x.Ticks(c.setup))
                    x.Report(c, "Setup time violation at t=%g\n", "Minimum setup time is %g\n", c.setup, c.data[i],
                             "setup time", d);
                if (x.Ticks(c.setupLo) && before == kLow && d < x.Ticks(c.setupLo))
                    x.Report(c, "Setup time low violation at t=%g\n", "Minimum setup time low is %g\n", c.setupLo,
                             c.data[i], "setup time", d);
                if (x.Ticks(c.setupHi) && before == kHigh && d < x.Ticks(c.setupHi))
                    x.Report(c, "Setup time high violation at t=%g\n", "Minimum setup time high is %g\n", c.setupHi,
                             c.data[i], "setup time", d);
            }
        } else {
            for (size_t i = 0; i < c.data.size(); ++i) {
                // One node may be wired to several data pins, so the loop goes on after a match.
                if (x.NodeOf(c.data[i]) != x.changed) continue;
                const int v = FinalLevel(x.kernel.CurrentLevel(x.changed));
                if (v == kUnknown) continue;
                // The clock is at its active level and its own changes are recorded below, so
                // clockChangeTime is the time of the active edge.
                const uint32_t d = x.now - c.clockChangeTime;
                if (x.Ticks(c.hold) && d < x.Ticks(c.hold))
                    x.Report(c, "*Hold time violation at t=%g\n", "Minimum hold time is %g\n", c.hold, c.data[i],
                             "hold time", d);
                // The new level is high, so the level that should have been held was low. With the
                // clock edge at 100, data going high at 103 and HOLDTIME_LO of 5 ticks, d is 3 and
                // is reported.
                if (x.Ticks(c.holdLo) && v == kHigh && d < x.Ticks(c.holdLo))
                    x.Report(c, "Hold time low violation at t=%g\n", "Minimum hold time low is %g\n", c.holdLo,
                             c.data[i], "hold time", d);
                if (x.Ticks(c.holdHi) && v == kLow && d < x.Ticks(c.holdHi))
                    x.Report(c, "Hold time high violation at t=%g\n", "Minimum hold time high is %g\n", c.holdHi,
                             c.data[i], "hold time", d);
            }
        }
    }
    // What the next checks measure from.
    if (x.changed == k) {
        // Unknown levels are passed over: a clock going high, unknown, high again keeps the time
        // of its first rise.
        if (level != kUnknown && level != c.clockLevel) {
            c.clockLevel = level;
            c.clockChangeTime = x.now;
        }
        return;
    }
    for (size_t i = 0; i < c.data.size(); ++i) {
        if (x.NodeOf(c.data[i]) != x.changed) continue;
        // The exact level is compared here, without FinalLevel, so a transition and the level it
        // settles to count as two changes.
        const int v = x.kernel.CurrentLevel(x.changed);
        ConstraintClause::DataTrack& t = c.tracks[i];
        if (v == kUnknown || v == t.level) continue;
        t.level = v;
        // Has to come before lastChange is overwritten; the same-tick case of the setup check
        // needs both times.
        t.previousChange = t.lastChange;
        t.lastChange = x.now;
    }
}

// Measures how long the node stayed at one level when it leaves it. With MIN_LO of 10 ticks, low
// at 50 and rising at 57, the width is 7 and is reported.
void cs_Width(const CheckContext& x, ConstraintClause& c, bool when) {
    const int n = x.NodeOf(c.node);
    if (n <= 0 || x.changed != n) return;
    const int exact = x.kernel.CurrentLevel(n), v = FinalLevel(exact);
    if (v == kUnknown) return;
    if (v == kHigh) {
        // A time of 0 means that no such level has been seen, and a change within the same tick is
        // not taken as a pulse.
        if (when && c.fallTime != 0 && x.now != c.fallTime && x.now - c.fallTime < x.Ticks(c.minLo))
            x.Report(c, "Width low violation at t=%g\n", "Minimum low width is %g\n", c.minLo, c.node, "width",
                     x.now - c.fallTime);
        // The start is stored only at a fully reached level, while the end is taken from the first
        // level heading the other way, so the time spent in transitions is left out of the width.
        if (exact == kHigh) c.riseTime = x.now;
    } else {
        if (when && c.riseTime != 0 && x.now != c.riseTime && x.now - c.riseTime < x.Ticks(c.minHi))
            x.Report(c, "Width high violation at t=%g\n", "Minimum high width is %g\n", c.minHi, c.node, "width",
                     x.now - c.riseTime);
        if (exact == kLow) c.fallTime = x.now;
    }
}

// Compares the time since `last` with both limits. Each limit has an armed flag, so a run of bad
// periods gives one report and a good one arms it again: with a shortest period of 100 ticks,
// periods of 80, 90, 120 and 70 are reported at 80 and 70.
void cs_Period(const CheckContext& x, ConstraintClause& c, uint32_t last) {
    if (last == 0 || x.now <= last) return;
    const uint32_t p = x.now - last;
    // Without MAXFREQ the shortest period is 0, and no period is below it.
    const uint32_t shortest = c.maxFreq > 0 ? x.Ticks(1.0 / c.maxFreq) : 0;
    // Without MINFREQ the bound is this fixed number of ticks, and the report then prints it
    // converted to seconds.
    const uint32_t longest = c.minFreq > 0 ? x.Ticks(1.0 / c.minFreq) : 1000000000u;
    if (p < shortest) {
        if (c.maxFrequencyArmed)
            x.Report(c, "Maximum frequency violation at t=%g\n", "Minimum period is %g\n", 1.0 / c.maxFreq, c.node,
                     "period", p);
        c.maxFrequencyArmed = false;
    } else {
        c.maxFrequencyArmed = true;
    }
    if (p > longest) {
        if (c.minFrequencyArmed)
            x.Report(c, "Minimum frequency violation at t=%g\n", "Maximum period is %g\n",
                     c.minFreq > 0 ? 1.0 / c.minFreq : longest * x.tick, c.node, "period", p);
        c.minFrequencyArmed = false;
    } else {
        c.minFrequencyArmed = true;
    }
}

// Keeps two separate times and measures a period from each. Both series share the clause's armed
// flags, so a short cycle seen by both is reported once.
void cs_Frequency(const CheckContext& x, ConstraintClause& c, bool when) {
    const int n = x.NodeOf(c.node);
    if (n <= 0 || x.changed != n) return;
    const int level = x.kernel.CurrentLevel(n);
    if (level == kUnknown) return;
    if (level == kHigh || level == kFall) {
        if (when) cs_Period(x, c, c.highTime);
        // Stored even when WHEN is false, so the first period checked after it turns true starts
        // at the latest change and not at an old one.
        c.highTime = x.now;
    } else {
        if (when) cs_Period(x, c, c.lowTime);
        c.lowTime = x.now;
    }
}

// There is no measurement: WHEN being true is itself the violation, so the report has no limit or
// node line.
void cs_General(const CheckContext& x, ConstraintClause& c) {
    std::string out = "\nDigital Warning\n";
    AppendWarningLine(out, "General violation at t=%g\n", x.now * x.tick);
    out += "Device " + x.dev.name + "\n";
    x.End(c, out);
}

// Holds no data of its own; everything that differs between devices is in the device's
// ConstraintRecord, which is why one instance can serve them all.
class ConstraintPrimitiveFamily final : public PrimitiveFamily {
public:
    const char* Name() const override { return "constraint"; }
    int ModelType() const override { return kModelNone; }

    // Runs the checks; the device's only output, its own node, stays '1'.
    State Evaluate(Kernel& kernel, int d, int index, int changed, uint32_t now, int& status, uint8_t&,
                   uint8_t& high) const override {
        status = -1;
        Device& dev = kernel.device(d);
        // The cast is unchecked, so a device of this family must carry a ConstraintRecord or none
        // at all; without one the checks are skipped.
        auto* record = static_cast<ConstraintRecord*>(dev.record.get());
        TimingCheckPort* port = kernel.TimingChecks();
        if (index == 0 && record && port && !kernel.DcMode() && kernel.SchedulingEnabled() &&
            port->WarningAllowed(kernel)) {
            ExpressionState& s = record->state;
            // Taken once, before the loop, so that all clauses judge the same input levels.
            s.Snapshot(kernel, dev, now);
            for (ConstraintClause& c : record->clauses) {
                // A clause over its limit is skipped whole, so its change times are no longer
                // updated either.
                if (ClauseOverLimit(c, kernel.options())) continue;
                const EvaluationContext context = s.Context(now);
                if (c.kind == kClauseBoolean) {
                    // The result goes into the values that the context points to, so clauses
                    // further down read it in the same evaluation. The order of the clauses
                    // therefore matters.
                    if (c.target >= 0 && static_cast<size_t>(c.target) < s.values.size())
                        s.values[static_cast<size_t>(c.target)] = EvaluateCondition(c.expression, context) ? kHigh : kLow;
                } else if (kernel.TimePointAccepted()) {
                    // CheckClause stores change times and writes warnings, so it waits for an
                    // accepted time point, whereas the BOOLEAN values above are worked out in any
                    // case.
                    CheckClause(kernel, *port, d, record->pinNames, c, changed, now,
                                EvaluateCondition(c.expression, context));
                }
            }
        }
        return MakeState(kHigh, high);
    }
    // The output stays at one level, so there is no event to schedule.
    void Schedule(Kernel&, int, int, State, int, uint32_t, uint8_t, uint8_t) const override {}
    State InitialState(const Kernel& kernel, int d) const override { return MakeState(kHigh, kernel.device(d).defHigh); }
};

// The %s places follow the order of Fail's strings: "CLOCK XX" gives "Expecting 'LH or HL' but
// found 'XX' after value 'CLOCK'."
const MessageRow kConstraintMessageRows[] = {
    {kMsgAssignInput, "%ECan't assign value to input '%s'."},
    {kMsgAssignOutput, "%ECan't assign expression to '%s'."},
    {kMsgExpecting, "%EExpecting '%s' but found '%s' after value '%s'."},
    {kMsgEnableMissing, "%EMust specify Enable HI|LO for TRISTATE:."},
    {kMsgNoPinDelaySection, "%EMust specify BOOLEAN:, PINDLY:, TRISTATE:, SETUP_HOLD:, WIDTH:, FREQ:, or GENERAL:"},
    {kMsgNotInput, "%ENode '%s' must be an input node."},
    {kMsgNotEnable, "%ECan't assign '%s' to ENABLE."},
    {kMsgIllegalEnable, "%EIllegal <enable node> in TRISTATE."},
    {kMsgIllegalOutput, "%EIllegal <output node> in PINDLY."},
    {kMsgIllegalBoolean, "%EIllegal <Boolean variable>."},
    {kMsgUnknownFormat, "%EUnknown format '%s' in Constraint."},
    {kMsgNoSection, "%EMust specify BOOLEAN:, SETUP_HOLD:, WIDTH:, FREQ:, or GENERAL:"},
    {kMsgDataRange, "%EIllegal range '%s' value for DATA()."},
    {kMsgIllegalNode, "%EIllegal <node> in CONSTRAINT."},
    {kMsgIllegalDataNode, "%EIllegal <input node> following DATA in CONSTRAINT."},
};

}  // namespace

// Clears the history of a run and leaves what was parsed, so the clause can be used for another
// run without reading its text again.
void ConstraintClause::ResetChecks() {
    violationCount = 0;
    // -1 is no level, so the first known level counts as a change.
    clockLevel = -1;
    clockChangeTime = 0;
    for (DataTrack& t : tracks) {
        t.level = -1;
        t.lastChange = 0;  // the change before it is not reset
    }
    riseTime = fallTime = highTime = lowTime = 0;
    // Armed from the start, so that the first bad period is reported.
    maxFrequencyArmed = minFrequencyArmed = true;
}

// Treats all pins as inputs, in the order of pinNames, so a pin index in a clause is also an index
// into the device's inputs. The variable list is local: clauses refer to BOOLEAN temporaries by
// index, and their names are gone after the call.
int ParseConstraintText(const std::string& text, const std::vector<std::string>& pinNames,
                        std::vector<ConstraintClause>& clauses, ConstraintError& error) {
    VariableList variables;
    variables.names = pinNames;
    variables.kinds.assign(pinNames.size(), kVarInput);
    ClauseSyntax syntax;
    syntax.inputs = static_cast<int>(pinNames.size());
    return ParseClauseText(text, syntax, variables, clauses, error);
}

// `variables` is both read and extended: BOOLEAN items append their temporaries to it. Earlier
// contents of `clauses` and `error` are dropped first.
int ParseClauseText(const std::string& text, const ClauseSyntax& syntax, VariableList& variables,
                    std::vector<ConstraintClause>& clauses, ConstraintError& error) {
    error = {};
    clauses.clear();
    ConstraintParser parser(text, syntax, variables, error);
    return parser.Parse(clauses);
}

// Call it for a change even when `when` is false: the setup/hold, width and frequency checks then
// report nothing but still record the change. BOOLEAN, PINDLY and TRISTATE clauses are ignored
// here.
void CheckClause(Kernel& kernel, TimingCheckPort& port, int d, const std::vector<std::string>& pinNames,
                 ConstraintClause& clause, int changed, uint32_t now, bool when) {
    const CheckContext x{kernel, port, kernel.device(d), pinNames, changed, now, port.TickSeconds()};
    switch (clause.kind) {
    case kClauseSetupHold: cs_SetupHold(x, clause, when); break;
    case kClauseWidth: cs_Width(x, clause, when); break;
    case kClauseFreq: cs_Frequency(x, clause, when); break;
    case kClauseGeneral:
        if (when) cs_General(x, clause);
        break;
    default: break;
    }
}

// Call it after parsing, when `variables` holds the temporaries too, since that count sets the
// size of `values`. Only the inputs have entries.
void ExpressionState::Start(int inputCount) {
    inputs = inputCount;
    values.assign(static_cast<size_t>(variables.Size()), kUnknown);
    entries.assign(static_cast<size_t>(inputCount), InputEntry{});
}

// Writes just the input slots at the front of `values`; temporaries keep their last result until
// their BOOLEAN clause runs again.
void ExpressionState::Snapshot(const Kernel& kernel, const Device& dev, uint32_t now) {
    for (int i = 0; i < inputs && static_cast<size_t>(i) < dev.inputs.size(); ++i) {
        const int node = dev.inputs[static_cast<size_t>(i)];
        const State s = node > 0 ? kernel.Current(node) : MakeState(kUnknown, 0);
        // A state of strength 0 reads as kHighZ, whatever level it carries.
        values[static_cast<size_t>(i)] = static_cast<uint8_t>(StrengthOf(s) == 0 ? kHighZ : LevelOf(s));
        entries[static_cast<size_t>(i)].Update(s, now);
    }
}

// The context points into this object's vectors, so it sees later writes to `values` but must not
// be used after Start has sized them anew.
EvaluationContext ExpressionState::Context(uint32_t now) const {
    EvaluationContext x;
    x.values = values.data();
    x.entries = entries.data();
    x.entryCount = entries.size();
    x.now = now;
    return x;
}

// Unlike Start it keeps the sizes, so the parsed indexes stay valid.
void ExpressionState::Reset() {
    std::fill(values.begin(), values.end(), static_cast<uint8_t>(kUnknown));
    std::fill(entries.begin(), entries.end(), InputEntry{});
}

const PrimitiveFamily& ConstraintFamily() {
    // Built on the first call and shared by all callers.
    static const ConstraintPrimitiveFamily family;
    return family;
}

void RegisterConstraintMessages() {
    // The count is taken from the array, so an added row is registered without further change.
    RegisterMessages(kConstraintMessageRows,
                     static_cast<int>(sizeof kConstraintMessageRows / sizeof kConstraintMessageRows[0]));
}

}  // namespace digital
