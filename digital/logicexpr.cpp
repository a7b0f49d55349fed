/*
 * Compiles the text of an expression into a postfix program and runs such programs on a stack. The
 * parser is a recursive descent with one method per precedence level, which emits its operator
 * after the operands, so a program runs straight through without jumps. Logic programs run in
 * EvaluateLogic on bare levels; conditions and delays share le_Run, whose stack mixes levels and
 * numbers. Times are compiled in seconds, so ConvertProgramTimes has to fill in the ticks before
 * le_Run reads them. CHANGED tests also depend on the InputEntry histories that Update and Accept
 * maintain.
 */
#include "digital/logicexpr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/numbers.h"
#include "core/result.h"

namespace digital {

namespace {

// Operators take their operands from the stack. kOpIfThen closes one arm of a CASE and kOpDefault
// the CASE itself; both can end a run early.
enum OpCode : int {
    kOpLevel = 1,
    kOpNumber = 130,
    kOpVariable = 132,
    kOpNot = 104,
    kOpAnd = 105,
    kOpXor = 106,
    kOpOr = 107,
    kOpNotEqual = 97,
    kOpEqual = 98,
    kOpTransition = 274,
    kOpDelay = 512,
    kOpChanged = 513,
    kOpIfThen = 141,
    kOpDefault = 124,
};

// The expression language's messages.
constexpr int kMsgUnknownName = 10402;
constexpr int kMsgOperandExpected = 10403;
constexpr int kMsgIllegalConstant = 10404;
constexpr int kMsgUnexpectedClose = 10405;
constexpr int kMsgMissingClose = 10406;
constexpr int kMsgOperatorExpected = 10407;
constexpr int kMsgTooComplex = 10409;
constexpr int kMsgMissingExpression = 10410;
constexpr int kMsgNotInFunction = 10418;
constexpr int kMsgTooFewArguments = 10419;
constexpr int kMsgTooManyArguments = 10420;
constexpr int kMsgNestedCase = 10423;

// Deeper nesting than this is refused rather than recursed into.
constexpr int kMaxDepth = 149;

bool le_SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // toupper is undefined for negative char values, hence the casts to unsigned char
               // here and in the other character tests.
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

std::string le_Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The transition tests: their start and end levels (-1 for any).
struct TransitionName {
    const char* name;
    int from, to;
};
// TRN_L$, for example, compiles to value 0 and aux -1, so its end level is not tested.
constexpr TransitionName kTransitions[] = {
    {"TRN_LH", kLow, kHigh},  {"TRN_LZ", kLow, kHighZ},  {"TRN_L$", kLow, -1},
    {"TRN_HL", kHigh, kLow},  {"TRN_HZ", kHigh, kHighZ}, {"TRN_H$", kHigh, -1},
    {"TRN_ZL", kHighZ, kLow}, {"TRN_ZH", kHighZ, kHigh}, {"TRN_Z$", kHighZ, -1},
    {"TRN_$L", -1, kLow},     {"TRN_$H", -1, kHigh},     {"TRN_$Z", -1, kHighZ},
};

// The parsing methods return 0 or the code from Fail, and a failure is passed straight up. Text,
// variables, output and error are held by reference and must outlive the parser. On success the
// operations emitted leave one value on the stack, apart from DELAY, which leaves three, and CASE,
// which ends the run.
class ExpressionParser {
public:
    ExpressionParser(const std::string& text, const VariableList& variables, ExpressionMode mode,
                     std::vector<LogicOp>& out, ExpressionError& error)
        : text_(text), vars_(variables), mode_(mode), out_(out), error_(error) {}

    int Parse() {
        Blanks();
        if (p_ >= text_.size()) return Fail(kMsgMissingExpression, text_);
        if (int rc = Or(0)) return rc;
        Blanks();
        // The whole text must be used up: for A B, Or stops after A, and the rest is reported as
        // the place where an operator was expected.
        if (p_ < text_.size()) {
            if (text_[p_] == ')') return Fail(kMsgUnexpectedClose, text_);
            return Fail(kMsgOperatorExpected, text_.substr(p_));
        }
        return 0;
    }

private:
    int Fail(int id, std::string argument) {
        error_.id = id;
        error_.argument = std::move(argument);
        error_.text = text_;
        return kResultShown;
    }
    void Blanks() {
        while (p_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[p_]))) ++p_;
    }
    bool Take(const char* token) {
        // Blanks are skipped even when the token does not match. At the end of the text the
        // comparison simply fails.
        Blanks();
        const size_t n = std::strlen(token);
        if (text_.compare(p_, n, token) != 0) return false;
        p_ += n;
        return true;
    }
    void Emit(int code, int32_t value = 0, int32_t aux = 0) {
        LogicOp op;
        op.code = code;
        op.value = value;
        op.aux = aux;
        out_.push_back(op);
    }

    int Or(int depth) {
        // Only parentheses, ~ and CASE conditions raise the depth. A chain loops at one depth and
        // groups from the left: A|B|C becomes A B | C |.
        if (depth > kMaxDepth) return Fail(kMsgTooComplex, text_);
        if (int rc = Xor(depth)) return rc;
        while (Take("|")) {
            if (int rc = Xor(depth)) return rc;
            Emit(kOpOr);
        }
        return 0;
    }
    int Xor(int depth) {
        if (int rc = And(depth)) return rc;
        while (Take("^")) {
            if (int rc = And(depth)) return rc;
            Emit(kOpXor);
        }
        return 0;
    }
    int And(int depth) {
        if (int rc = Compare(depth)) return rc;
        while (Take("&")) {
            if (int rc = Compare(depth)) return rc;
            Emit(kOpAnd);
        }
        return 0;
    }
    int Compare(int depth) {
        if (int rc = Unary(depth)) return rc;
        // Logic levels have no comparison: a logic text that tries one stops
        // at the operator.
        if (mode_ == ExpressionMode::kLogic) return 0;
        int code = 0;
        // == has to be tried before =, or its first half would match and leave the second = for
        // Unary. Only one comparison is read, so A==B==C stops at the second ==.
        if (Take("==")) code = kOpEqual;
        else if (Take("!=") || Take("<>")) code = kOpNotEqual;
        else if (Take("=")) code = kOpEqual;
        if (!code) return 0;
        if (int rc = Unary(depth)) return rc;
        Emit(code);
        return 0;
    }
    int Unary(int depth) {
        if (depth > kMaxDepth) return Fail(kMsgTooComplex, text_);
        if (Take("~")) {
            if (int rc = Unary(depth + 1)) return rc;
            Emit(kOpNot);
            return 0;
        }
        return Primary(depth);
    }

    int Primary(int depth) {
        Blanks();
        if (p_ >= text_.size()) return Fail(kMsgOperandExpected, text_);
        const char c = text_[p_];
        if (c == '(') {
            ++p_;
            if (int rc = Or(depth + 1)) return rc;
            if (!Take(")")) return Fail(kMsgMissingClose, text_);
            return 0;
        }
        if (c == '\'') {
            ++p_;
            // The position in this string is the level's number: 'F is found at 2, which is kFall.
            static const char levels[] = "0RF1XZ";
            // strchr also finds the terminating null, so a null character in the text is ruled out
            // first.
            const char* at = p_ < text_.size() && text_[p_]
                                 ? std::strchr(levels, std::toupper(static_cast<unsigned char>(text_[p_])))
                                 : nullptr;
            if (!at) return Fail(kMsgIllegalConstant, text_.substr(p_ - 1, 2));
            ++p_;
            Emit(kOpLevel, static_cast<int32_t>(at - levels));
            return 0;
        }
        // Since + - * / are name characters, A-B is one name and 1e-9 is one word; an operator
        // such as & ends the word.
        const size_t start = p_;
        while (p_ < text_.size() && IsPrimitiveNameChar(text_[p_])) ++p_;
        const std::string word = text_.substr(start, p_ - start);
        if (word.empty()) return Fail(kMsgOperandExpected, text_.substr(start));
        // Variables are tried before keywords, transition tests and numbers, so a pin named TRUE,
        // or even 1, hides the constant.
        const int variable = vars_.Find(word);
        if (variable >= 0) {
            Emit(kOpVariable, variable);
            return 0;
        }
        const std::string upper = le_Upper(word);
        Blanks();
        const bool call = p_ < text_.size() && text_[p_] == '(';
        // DELAY and CASE are known only in delay texts; in the other modes they fall through and
        // end as unknown names.
        if (call && mode_ != ExpressionMode::kLogic) {
            if (upper == "DELAY" && mode_ == ExpressionMode::kDelay) return Delay();
            if (upper == "CASE" && mode_ == ExpressionMode::kDelay) return Case(depth);
            if (upper == "CHANGED" || upper == "CHANGED_LH" || upper == "CHANGED_HL")
                return Changed(upper == "CHANGED" ? 0 : upper == "CHANGED_LH" ? 1 : 2);
        }
        if (upper == "TRUE" || upper == "FALSE") {
            Emit(kOpLevel, upper == "TRUE" ? kHigh : kLow);
            return 0;
        }
        if (mode_ != ExpressionMode::kLogic)
            for (const TransitionName& t : kTransitions)
                if (upper == t.name) {
                    Emit(kOpTransition, t.from, t.to);
                    return 0;
                }
        // A lone + or - is not taken for a number and ends as an unknown name.
        const bool signedNumber = (word[0] == '-' || word[0] == '+') && word.size() > 1;
        if (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '.' || signedNumber) {
            int bad = 0;
            const double v = ParseNumber(word.c_str(), &bad);
            // The bound keeps the cast to int32_t below in range. That cast drops the fraction, so
            // 2.7 becomes 2.
            if (bad || !std::isfinite(v) || std::fabs(v) > 2147483647.0) return Fail(kMsgIllegalConstant, word);
            if (mode_ == ExpressionMode::kLogic) {
                // A logic text's numbers are the levels 0 and 1.
                if (v != 0 && v != 1) return Fail(kMsgIllegalConstant, word);
                Emit(kOpLevel, v == 0 ? kLow : kHigh);
            } else {
                Emit(kOpNumber, static_cast<int32_t>(v));
            }
            return 0;
        }
        return Fail(kMsgUnknownName, word);
    }

    // The constants of a call up to its ')', each a number of seconds.
    int Constants(const std::string& function, size_t count, std::vector<double>& out) {
        // p_ must stand on a separator, the '(' or a ',', which is stepped over; on success it
        // ends just past the ')'. The size of out serves as the argument count, so callers pass it
        // in empty.
        ++p_;  // '('
        for (;;) {
            Blanks();
            const size_t start = p_;
            while (p_ < text_.size() && text_[p_] != ',' && text_[p_] != ')') ++p_;
            if (p_ >= text_.size()) return Fail(kMsgMissingClose, text_);
            std::string word = text_.substr(start, p_ - start);
            while (!word.empty() && std::isspace(static_cast<unsigned char>(word.back()))) word.pop_back();
            // An empty argument, as in DELAY(1,,3), counts as bad.
            int bad = word.empty() ? 1 : 0;
            const double v = bad ? 0 : ParseNumber(word.c_str(), &bad);
            if (bad || !std::isfinite(v)) return Fail(kMsgNotInFunction, function);
            out.push_back(v);
            if (text_[p_++] == ')') break;
            // Reached only after a comma, so a surplus argument is refused before it is read: the
            // third comma of a DELAY ends here.
            if (out.size() >= count) return Fail(kMsgTooManyArguments, function);
        }
        if (out.size() < count) return Fail(kMsgTooFewArguments, function);
        return 0;
    }

    int Delay() {
        std::vector<double> v;
        if (int rc = Constants("DELAY", 3, v)) return rc;
        LogicOp op;
        op.code = kOpDelay;
        // Constants succeeds only with exactly three values, which is what the fixed array holds.
        std::copy(v.begin(), v.end(), op.seconds);
        out_.push_back(op);
        return 0;
    }

    // The kinds 1 and 2 are the rising and falling numbers of InputChangeKind, and 0 asks for any
    // change. The variable's index is stored and later picks the InputEntry directly, so the
    // entries must follow the order of the variable list.
    int Changed(int kind) {
        ++p_;  // '('
        Blanks();
        const size_t start = p_;
        while (p_ < text_.size() && IsPrimitiveNameChar(text_[p_])) ++p_;
        const std::string name = text_.substr(start, p_ - start);
        const int variable = vars_.Find(name);
        if (variable < 0 || vars_.kinds[static_cast<size_t>(variable)] != kVarInput)
            return Fail(name.empty() ? kMsgOperandExpected : kMsgUnknownName, name.empty() ? text_ : name);
        if (!Take(",")) return Fail(kMsgTooFewArguments, "CHANGED");
        --p_;  // Constants starts at a separator
        std::vector<double> window;
        if (int rc = Constants("CHANGED", 1, window)) return rc;
        LogicOp op;
        op.code = kOpChanged;
        op.value = variable;
        op.aux = kind;
        // A negative window counts as 0, which le_Changed takes as a change at this very tick.
        op.seconds[0] = std::max(window[0], 0.0);
        out_.push_back(op);
        return 0;
    }

    // CASE(c1, DELAY(...), c2, DELAY(...), ..., DELAY(...)): the first arm
    // whose condition holds, else the last.
    int Case(int depth) {
        // le_Run stops altogether at the first arm that holds, so an inner CASE would end the
        // outer one too.
        if (inCase_) return Fail(kMsgNestedCase, text_);
        inCase_ = true;
        ++p_;  // '('
        // What Or reads may be a condition or the default; the ',' or ')' after it decides.
        // CASE(A,DELAY(1,2,3),DELAY(4,5,6)) compiles to variable, delay, if-then, delay, default.
        for (;;) {
            if (int rc = Or(depth + 1)) return rc;
            Blanks();
            if (Take(")")) {
                // The value just read is the default; it must be a delay.
                if (out_.empty() || out_.back().code != kOpDelay) return Fail(kMsgNotInFunction, "CASE");
                Emit(kOpDefault);
                break;
            }
            if (!Take(",")) return Fail(kMsgMissingClose, text_);
            Blanks();
            const size_t start = p_;
            while (p_ < text_.size() && IsPrimitiveNameChar(text_[p_])) ++p_;
            const bool delay = le_Upper(text_.substr(start, p_ - start)) == "DELAY";
            Blanks();
            if (!delay || p_ >= text_.size() || text_[p_] != '(') return Fail(kMsgNotInFunction, "CASE");
            if (int rc = Delay()) return rc;
            Emit(kOpIfThen);
            // The comma is required after an arm, so a CASE cannot close without a default.
            if (!Take(",")) return Fail(kMsgTooFewArguments, "CASE");
        }
        inCase_ = false;
        return 0;
    }

    const std::string& text_;
    const VariableList& vars_;
    ExpressionMode mode_;
    std::vector<LogicOp>& out_;
    ExpressionError& error_;
    size_t p_ = 0;
    bool inCase_ = false;
};

// A value of a condition or delay evaluation: a logic level or a number.
struct Value {
    int64_t v = 0;
    bool level = false;
    int variable = -1;  // the input it was read from
};

// Turns a value into a number: R and 1 give 1 and the other levels 0, so a condition that comes
// out as X does not hold. Numbers stay as they are.
int64_t le_Truth(const Value& x) { return x.level ? (FinalLevel(static_cast<int>(x.v)) == kHigh ? 1 : 0) : x.v; }

bool le_Holds(const Value& x) { return le_Truth(x) != 0; }

// The level of a state for the transition tests: R counts as high, F as
// low, and in a three-state clause strength 0 as Z.
int le_TransitionLevel(State s, bool tristate) {
    if (tristate && StrengthOf(s) == 0) return kHighZ;
    return FinalLevel(LevelOf(s));
}

// With a window of 0 only a change reached at exactly this tick counts. Otherwise the change since
// the accepted point is used, or failing that the one kept from before it, and it must be younger
// than the window: at now 100 with a window of 5, a change at 96 counts and one at 95 does not. An
// index past the entries means no change.
bool le_Changed(const EvaluationContext& x, const LogicOp& op) {
    if (op.value < 0 || static_cast<size_t>(op.value) >= x.entryCount || !x.entries) return false;
    const InputEntry& h = x.entries[op.value];
    // A change to Z or ? has kind 3, so it satisfies plain CHANGED but not the _LH and _HL forms.
    auto matches = [&](int kind) { return op.aux == 0 ? kind != kNoInputChange : kind == op.aux; };
    const uint32_t window = static_cast<uint32_t>(std::max(op.ticks[0], 0));
    if (window == 0) return h.currentKind != kNoInputChange && h.currentTick == x.now && matches(h.currentKind);
    const bool recent = h.currentKind != kNoInputChange;
    const uint32_t when = recent ? h.currentTick : h.acceptedTick;
    const int kind = recent ? h.currentKind : h.acceptedKind;
    // Unsigned subtraction keeps the age right when the 32-bit tick wraps around.
    return kind != kNoInputChange && matches(kind) && x.now - when < window;
}

// Runs a condition or delay program; `delay` takes the triple chosen.
bool le_Run(const LogicProgram& program, const EvaluationContext& x, int32_t* delay, Value& result) {
    int f = le_TransitionLevel(x.oldState, x.tristate), g = le_TransitionLevel(x.newState, x.tristate);
    // An X on one side is read as the opposite of a 0 or 1 on the other, so X to 0 passes as 1 to
    // 0 and satisfies TRN_HL. X against Z, or on both sides, stays X.
    if (f == kUnknown) {
        f = g == kLow ? kHigh : g == kHigh ? kLow : f;
    } else if (g == kUnknown) {
        g = f == kLow ? kHigh : f == kHigh ? kLow : g;
    }
    std::vector<Value> stack;
    stack.reserve(16);
    bool found = false;
    auto pop = [&]() {
        Value v = stack.back();
        stack.pop_back();
        return v;
    };
    for (const LogicOp& op : program.ops) {
        switch (op.code) {
        case kOpLevel: stack.push_back({op.value, true, -1}); break;
        case kOpNumber: stack.push_back({op.value, false, -1}); break;
        case kOpVariable: stack.push_back({x.values ? int64_t{x.values[op.value]} : int64_t{kUnknown}, true, op.value}); break;
        case kOpNot: {
            Value& a = stack.back();
            a.v = a.level ? InvertLevel(static_cast<int>(a.v)) : ~a.v;
            break;
        }
        case kOpAnd:
        case kOpOr:
        case kOpXor: {
            // The right operand was pushed last and comes off first; the left one is replaced in
            // place by the result.
            const Value b = pop();
            Value& a = stack.back();
            if (a.level && b.level) {
                const int l = static_cast<int>(a.v), r = static_cast<int>(b.v);
                a.v = op.code == kOpAnd ? AndLevel(l, r) : op.code == kOpOr ? OrLevel(l, r) : XorLevel(l, r);
            } else {
                // Once one side is a number, both are taken as numbers and combined bitwise: 'R &
                // 6 is 1 & 6, which is 0.
                const int64_t l = le_Truth(a), r = le_Truth(b);
                a = {op.code == kOpAnd ? (l & r) : op.code == kOpOr ? (l | r) : (l ^ r), false, -1};
            }
            break;
        }
        case kOpEqual:
        case kOpNotEqual: {
            const Value b = pop();
            Value& a = stack.back();
            // Two levels must be identical, so 'R == '1 is false (1 against 3). Against a number a
            // level counts by its truth, so 'R == 1 is true.
            const bool same = a.level == b.level ? a.v == b.v : le_Truth(a) == le_Truth(b);
            a = {(op.code == kOpEqual) == same ? 1 : 0, false, -1};
            break;
        }
        case kOpTransition: {
            const bool from = op.value < 0 || f == op.value, to = op.aux < 0 || g == op.aux;
            stack.push_back({from && to ? 1 : 0, false, -1});
            break;
        }
        case kOpChanged: stack.push_back({le_Changed(x, op) ? 1 : 0, false, -1}); break;
        case kOpDelay:
            // Written at once so that a bare DELAY without a CASE delivers its triple too; inside
            // a CASE a later arm or the default overwrites it.
            if (delay) std::copy(op.ticks, op.ticks + 3, delay);
            found = true;
            // The triple takes three slots, which puts the condition of a CASE arm fourth from the
            // top.
            for (int k = 0; k < 3; ++k) stack.push_back({op.ticks[k], false, -1});
            break;
        case kOpIfThen:
            if (stack.size() >= 4 && le_Holds(stack[stack.size() - 4])) {
                if (delay) for (int k = 0; k < 3; ++k) delay[k] = static_cast<int32_t>(stack[stack.size() - 3 + k].v);
                result = stack.back();
                return true;
            }
            // The arm did not hold: its condition and triple are dropped, so the next arm starts
            // from the same stack height.
            stack.resize(stack.size() >= 4 ? stack.size() - 4 : 0);
            break;
        case kOpDefault:
            if (stack.size() >= 3 && delay)
                for (int k = 0; k < 3; ++k) delay[k] = static_cast<int32_t>(stack[stack.size() - 3 + k].v);
            result = stack.empty() ? Value{} : stack.back();
            return true;
        default: break;
        }
    }
    // Programs with a CASE have returned by now, at an arm or at the default.
    if (!stack.empty()) result = stack.back();
    return found;
}

}  // namespace

bool IsPrimitiveNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || (c && std::strchr("$%*+-/_.", c) != nullptr);
}

bool IsPrimitiveName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), IsPrimitiveNameChar);
}

int VariableList::Find(const std::string& name) const {
    int input = -1;
    for (size_t k = 0; k < names.size(); ++k) {
        if (!le_SameName(names[k], name)) continue;
        // An output or temporary ends the search, while an input is only remembered: with inputs A
        // at 0 and 3 and an output A at 5 the result is 5, and without that output it is 3.
        if (kinds[k] != kVarInput) return static_cast<int>(k);
        input = static_cast<int>(k);
    }
    return input;
}

// `kind` applies only to a new name; one already present keeps its own. Both vectors grow
// together, so one index serves names and kinds.
int VariableList::FindOrAdd(const std::string& name, int kind) {
    const int found = Find(name);
    if (found >= 0) return found;
    names.push_back(name);
    kinds.push_back(kind);
    return Size() - 1;
}

int CompileLogicExpression(const std::string& text, const VariableList& variables, ExpressionMode mode,
                           LogicProgram& program, ExpressionError& error) {
    program.ops.clear();
    error = {};
    ExpressionParser parser(text, variables, mode, program.ops, error);
    const int rc = parser.Parse();
    // Operations emitted before the failure are dropped. The empty program left behind would count
    // as a condition that holds, so callers must go by the return value.
    if (rc) program.ops.clear();
    return rc;
}

int InputChangeKind(State accepted, State current) {
    const int a = LevelOf(accepted), c = LevelOf(current);
    // Only levels are compared, so a change of strength alone is no change.
    if (a == c) return kNoInputChange;
    if (c == kRise || c == kHigh) return 1;
    // Going to X counts as leaving the old level: 0 to X is rising and 1 to X falling. Z to X is
    // falling as well.
    if (c == kUnknown) return a == kLow || a == kRise || a == kFall ? 1 : 2;
    if (c == kHighZ || c == kUndefined) return 3;
    return 2;
}

// The first call only sets the base: both states become equal and no change is recorded, so a
// starting state does not satisfy CHANGED.
void InputEntry::Update(State state, uint32_t now) {
    if (!started) {
        acceptedState = currentState = state;
        acceptedKind = currentKind = kNoInputChange;
        acceptedTick = 0;
        currentTick = now;
        started = true;
        return;
    }
    // The tick marks when the level was reached, not the latest call: from an accepted 0, a 1 at
    // tick 10 and again at 12 keeps 10. With no change pending it simply follows `now`.
    if (LevelOf(state) != LevelOf(currentState) || currentKind == kNoInputChange) currentTick = now;
    currentState = state;
    currentKind = InputChangeKind(acceptedState, state);
}

// Makes the current state the base for later comparisons. A pending change becomes the accepted
// one; with none pending the older one stays, so a CHANGED window can still reach back to it.
// Afterwards a window of 0 matches nothing until Update records a new change.
void InputEntry::Accept() {
    if (!started) return;
    if (currentKind != kNoInputChange) {
        acceptedTick = currentTick;
        acceptedKind = currentKind;
    }
    acceptedState = currentState;
    currentKind = 4;
}

// Logic texts compile to levels, variables and the operators ~ & ^ | alone, so other codes are
// passed over. An empty program gives X, and without `values` the variables read as X.
int EvaluateLogic(const LogicProgram& program, const uint8_t* values) {
    std::vector<int> stack;
    stack.reserve(16);
    for (const LogicOp& op : program.ops) {
        switch (op.code) {
        case kOpLevel: stack.push_back(op.value); break;
        case kOpVariable: stack.push_back(values ? int{values[op.value]} : int{kUnknown}); break;
        case kOpNot:
            if (!stack.empty()) stack.back() = InvertLevel(stack.back());
            break;
        case kOpAnd:
        case kOpOr:
        case kOpXor: {
            if (stack.size() < 2) break;
            const int b = stack.back();
            stack.pop_back();
            const int a = stack.back();
            stack.back() = op.code == kOpAnd ? AndLevel(a, b) : op.code == kOpOr ? OrLevel(a, b) : XorLevel(a, b);
            break;
        }
        default: break;
        }
    }
    return stack.empty() ? int{kUnknown} : stack.back();
}

bool EvaluateCondition(const LogicProgram& program, const EvaluationContext& context) {
    if (program.Empty()) return true;
    Value result;
    le_Run(program, context, nullptr, result);
    return le_Holds(result);
}

// `out` stays untouched when the result is false, because wherever le_Run writes the triple it
// also goes on to return true.
bool EvaluateDelay(const LogicProgram& program, const EvaluationContext& context, int32_t out[3]) {
    Value result;
    return le_Run(program, context, out, result);
}

void ConvertProgramTimes(LogicProgram& program, double tick, const DigitalOptions& options) {
    for (LogicOp& op : program.ops) {
        if (op.code == kOpDelay) {
            ConvertDelayTriple(op.seconds, tick, options, op.ticks);
        } else if (op.code == kOpChanged) {
            const double t = tick > 0 ? op.seconds[0] / tick : 0;
            // Fractions of a tick are dropped and the range is cut to fit int32_t. A window of 2.7
            // ticks becomes 2, and one of 0.6 becomes 0, which asks for a change at the current
            // tick.
            op.ticks[0] = static_cast<int32_t>(std::clamp(std::trunc(t), 0.0, 2e9));
        }
    }
}

}  // namespace digital
