/*
 * Turns .IC and .NODESET statements, and the initial values of capacitors and inductors, into one
 * table of initial conditions. The work has two stages, both run through ReadInitialConditions:
 * storing keeps the statement text with its scope, and applying parses it later, when names can be
 * resolved to nodes and to the inductor records of the compiled circuit. Statements, table and
 * presence flags live in the compile session's StatementState. The compiled circuit receives the
 * table's address and copies of the flags, so it sees nothing new until an apply has succeeded.
 */
#include "compiler/initconds.h"

#include <cctype>
#include <cstring>
#include <string>

#include "compiler/analysisstmts.h"
#include "compiler/compiled.h"
#include "compiler/scanner.h"
#include "compiler/session.h"
#include "compiler/statements.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/result.h"
#include "core/services.h"
#include "core/stringarray.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"

namespace {

// The two kIcMsg ids have no row in the table below; the four kMsg ids are the ones registered
// here.
enum : int {
    kIcMsgExpecting = 11900,
    kIcMsgExtraText = 11903,
    kMsgNodeNotDefined = 10924,
    kMsgDigitalState = 10925,
    kMsgInductorNotDefined = 10926,
    kMsgExpectingValue = 10927,
};

const MessageRow kInitialConditionRows[] = {
    {kMsgNodeNotDefined, "%ENode not defined."},
    {kMsgDigitalState, "%EExpecting a digital state but found '%s'."},
    {kMsgInductorNotDefined, "%EInductor not defined."},
    {kMsgExpectingValue, "%EExpecting a value but found '%s'."},
};

// Node kinds of the compiled node-name table.
constexpr int kAnalogNodeKind = 0;
constexpr int kDigitalNodeKind = 1;

bool ic_Is(const StringArray& words, int i, const char* word) { return std::strcmp(words.Token(i), word) == 0; }

// The inductor an I(name) names: an inductor part, or the primary (.LP) or
// secondary (.LS) winding of a transformer part; null when none.
InductorRecord* ic_FindInductor(CCTDoc* document, CompiledCircuit* compiled, const std::string& name, int scope) {
    if (!compiled) return nullptr;
    // A part without a link to a device record gives null, which ic_Apply reports as an undefined
    // inductor.
    auto recordOf = [&](SchematicObject* part) -> DeviceRecord* {
        PartLink* link = part ? compiled->FindLink(part) : nullptr;
        return link ? link->record : nullptr;
    };
    SchematicObject* part = FindPart(document, name.c_str(), scope);
    if (part && part->definition && part->definition->type == kTypeInductor)
        return static_cast<InductorRecord*>(recordOf(part));
    // The name must be longer than the suffix, so that a transformer name remains: "T1.LP" looks
    // up part T1 and returns its primary. The suffix test is case-sensitive and relies on the text
    // having been upper-cased when it was stored.
    if (name.size() > 3) {
        const std::string suffix = name.substr(name.size() - 3);
        if (suffix == ".LP" || suffix == ".LS") {
            SchematicObject* transformer = FindPart(document, name.substr(0, name.size() - 3).c_str(), scope);
            if (transformer && transformer->definition && transformer->definition->type == kTypeTransformer) {
                auto* coupling = static_cast<TransformerCouplingRecord*>(recordOf(transformer));
                if (coupling) return suffix == ".LP" ? coupling->primary : coupling->secondary;
            }
        }
    }
    return nullptr;
}

// Adds or updates the entry of the same kind and nodes (inductor); a .IC
// value is never replaced by a .NODESET.
void ic_Store(StatementState& state, const InitialConditionEntry& entry) {
    for (InitialConditionEntry& existing : state.initialConditions) {
        if (existing.kind != entry.kind) continue;
        // Node order counts: V(A,B) and V(B,A) are two entries, since the pair is compared
        // position by position.
        const bool same = entry.kind == 'I' ? existing.inductor == entry.inductor
                                            : existing.node1 == entry.node1 && existing.node2 == entry.node2;
        if (!same) continue;
        // In the other cases the newer entry wins: a later .IC replaces an earlier .IC or
        // .NODESET, and a later .NODESET replaces an earlier .NODESET.
        if (existing.source == kFromInitialCondition && entry.source == kFromNodeSet) return;
        existing = entry;
        return;
    }
    state.initialConditions.push_back(entry);
}

// Applies one stored statement: 0, or 15055 after a shown message.
int ic_Apply(CCTDoc* document, StatementState& state, const StoredInitialStatement& stored) {
    const char* text = stored.text.c_str();
    const int scope = stored.scope;
    const std::string statementRows = "Text:\t" + stored.text + "\n";
    auto fail = [&](const char* rows, int id, const char* argument) {
        return ReportCompilerMessage(nullptr, scope, rows, id, argument);
    };
    StringArray words;
    if (int rc = words.SplitLine(text, kSplitNames)) return rc;
    // Both statements are stored the same way, so the keyword at the start of the text is what
    // tells them apart here.
    const bool nodeSet = MatchDotKeywordExact(text, kDotNodeset) > 0;
    CompiledCircuit* compiled = FindCompiledCircuit(document);
    int i = 1;
    // Word 0 is the keyword, and each pass consumes one assignment until an empty word. For ".IC
    // V(A,B)=5" the words are V at 1, the parenthesis at 2, A at 3, the comma at 4, B at 5, the
    // closing parenthesis at 6, the equals sign at 7 and 5 at 8; the pass ends with i = 9.
    while (words.Token(i)[0] != 0) {
        const std::string kindWord = words.Token(i);
        // Only capitals match, which the upper-casing at storing ensures.
        if (kindWord != "V" && kindWord != "I" && kindWord != "D")
            return fail(statementRows.c_str(), kIcMsgExtraText, stored.text.c_str());
        ++i;
        if (!ic_Is(words, i, "(")) return fail(statementRows.c_str(), kIcMsgExpecting, "(");
        ++i;
        InitialConditionEntry entry;
        entry.kind = kindWord[0];
        entry.source = nodeSet ? kFromNodeSet : kFromInitialCondition;
        const std::string first = words.Token(i);
        if (entry.kind == 'I') {
            entry.inductor = ic_FindInductor(document, compiled, first, scope);
            if (!entry.inductor) {
                const std::string rows = "Inductor:\t" + first + "\n";
                return fail(rows.c_str(), kMsgInductorNotDefined, first.c_str());
            }
            // The inductor's nodes are copied for the entry's users; ic_Store identifies a current
            // entry by its inductor alone.
            entry.node1 = entry.inductor->node1;
            entry.node2 = entry.inductor->node2;
            ++i;
        } else {
            const int nodeKind = entry.kind == 'D' ? kDigitalNodeKind : kAnalogNodeKind;
            auto node = [&](const std::string& name, int32_t* out) {
                *out = nodeKind == kDigitalNodeKind ? FindDigitalNodeNumber(document, name.c_str(), scope)
                                                    : FindNodeNumber(document, name.c_str(), scope, nodeKind);
                // An empty name is refused whatever number the lookup gave, so "V()" ends in an
                // error.
                if (*out >= 0 && !name.empty()) return 0;
                const std::string rows = "Node:\t" + name + "\n";
                return fail(rows.c_str(), kMsgNodeNotDefined, name.c_str());
            };
            if (int rc = node(first, &entry.node1)) return rc;
            ++i;
            // Only a voltage may name a second node. After D(A a comma fails the test for the
            // closing parenthesis below.
            if (entry.kind == 'V' && ic_Is(words, i, ",")) {
                if (int rc = node(words.Token(i + 1), &entry.node2)) return rc;
                i += 2;
            }
        }
        if (!ic_Is(words, i, ")")) return fail(statementRows.c_str(), kIcMsgExpecting, ")");
        ++i;
        // The equals sign is optional: "V(A) 5" reads the same as "V(A)=5".
        if (ic_Is(words, i, "=")) ++i;
        const char* valueWord = words.Token(i);
        if (entry.kind == 'D') {
            // One leading quote is skipped, then exactly one character must remain: both 1 and '1
            // pass 1 to DigitalStateIndex, while 10 gives -1 and the error.
            const char* letter = valueWord[0] == '\'' ? valueWord + 1 : valueWord;
            const int index = letter[0] != 0 && letter[1] == 0 ? DigitalStateIndex(letter[0]) : -1;
            if (index < 0) return fail(statementRows.c_str(), kMsgDigitalState, valueWord[0] ? valueWord : "nothing");
            entry.state = static_cast<int16_t>(index);
        } else {
            // A missing value is marked as an error at once, so the evaluator is not called on an
            // empty word and the message says "nothing".
            int error = valueWord[0] == 0;
            const double value = error ? 0 : EvaluateNumericText(valueWord, &error, 0);
            if (error) return fail(statementRows.c_str(), kMsgExpectingValue, valueWord[0] ? valueWord : "nothing");
            entry.value = value;
        }
        ++i;
        ic_Store(state, entry);
        // The flag records that such a statement was read, even if ic_Store kept an older .IC
        // value instead.
        if (nodeSet)
            state.nodeSetsPresent = true;
        else
            state.initialConditionsPresent = true;
    }
    return 0;
}

// The capacitors and inductors that carry their own initial value.
void ic_AddPartValues(CCTDoc* document, StatementState& state) {
    CompiledCircuit* compiled = FindCompiledCircuit(document);
    if (!compiled) return;
    // A capacitor's value becomes a voltage between its two nodes, under the same key as a
    // V(node1,node2) assignment, so the two share one entry.
    for (PoolItem* item = compiled->devices[kListCapacitors].pool.first; item; item = item->next) {
        auto* capacitor = static_cast<CapacitorRecord*>(item);
        if (!capacitor->icGiven) continue;
        InitialConditionEntry entry;
        entry.kind = 'V';
        entry.value = capacitor->ic;
        entry.node1 = capacitor->node1;
        entry.node2 = capacitor->node2;
        ic_Store(state, entry);
        state.initialConditionsPresent = true;
    }
    for (PoolItem* item = compiled->devices[kListInductors].pool.first; item; item = item->next) {
        auto* inductor = static_cast<InductorRecord*>(item);
        if (!inductor->icGiven) continue;
        InitialConditionEntry entry;
        entry.kind = 'I';
        entry.value = inductor->ic;
        entry.inductor = inductor;
        entry.node1 = inductor->node1;
        entry.node2 = inductor->node2;
        ic_Store(state, entry);
        state.initialConditionsPresent = true;
    }
}

// Connects the InitialConditionStore interface to ReadInitialConditions. It holds no data of its
// own, because the state belongs to each document's session.
class SessionInitialConditions final : public InitialConditionStore {
public:
    bool Active() const override { return true; }
    int Read(CCTDoc* document, const char* text, int mode, int scope) override {
        return ReadInitialConditions(document, text, mode, scope);
    }
};

}  // namespace

void RegisterInitialConditionMessages() {
    RegisterMessages(kInitialConditionRows,
                     static_cast<int>(sizeof(kInitialConditionRows) / sizeof(kInitialConditionRows[0])));
}

// The modes are meant to run as clear, then one store for each statement, then apply. Apply leaves
// the stored statements in place, so it can be repeated; a mode not listed does nothing and
// returns 0.
int ReadInitialConditions(CCTDoc* document, const char* statement, int mode, int scope) {
    CompileSession* session = GetCompileSession(document);
    if (!session) return kResultNoMemory;
    StatementState& state = session->statements;
    switch (mode) {
    case kInitialClear: state.initialStatements.clear(); return 0;
    case kInitialStore: {
        StoredInitialStatement stored;
        stored.scope = scope;
        stored.text = statement ? statement : "";
        // Line breaks become spaces so that the statement fits the single "Text:" row of a
        // message. The cast to unsigned char is needed because toupper is undefined for negative
        // values other than EOF.
        for (char& c : stored.text) {
            if (c == '\r' || c == '\n') c = ' ';
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        state.initialStatements.push_back(std::move(stored));
        return 0;
    }
    case kInitialApply: {
        // The table is rebuilt from nothing, so entries from an earlier apply cannot linger.
        state.initialConditions.clear();
        state.nodeSetsPresent = false;
        state.initialConditionsPresent = false;
        // Statements run in the order they were stored, which decides which duplicate wins. The
        // first failure returns before the part values are added and before the compiled circuit
        // is updated, though entries already parsed stay in the session's table.
        for (const StoredInitialStatement& stored : state.initialStatements)
            if (int rc = ic_Apply(document, state, stored)) return rc;
        ic_AddPartValues(document, state);
        if (CompiledCircuit* compiled = FindCompiledCircuit(document)) {
            // This is the address of the session's own vector, so the session must outlive the
            // compiled circuit's use of it. The flags are copied and need another apply to change.
            compiled->initialConditions = &state.initialConditions;
            compiled->initialConditionsPresent = state.initialConditionsPresent;
            compiled->nodeSetsPresent = state.nodeSetsPresent;
        }
        return 0;
    }
    // Empties the statements and the table but leaves both presence flags as they were.
    case kInitialFree:
        state.initialStatements = {};
        state.initialConditions = {};
        return 0;
    default: return 0;
    }
}

// Null means that the document has no session; a session without conditions gives an empty table.
// The next apply rewrites the vector behind the pointer.
const std::vector<InitialConditionEntry>* InitialConditionTable(const CCTDoc* document) {
    CompileSession* session = FindCompileSession(document);
    return session ? &session->statements.initialConditions : nullptr;
}

bool NodeSetsPresent(const CCTDoc* document) {
    CompileSession* session = FindCompileSession(document);
    return session && session->statements.nodeSetsPresent;
}

bool InitialConditionsPresent(const CCTDoc* document) {
    CompileSession* session = FindCompileSession(document);
    return session && session->statements.initialConditionsPresent;
}

void InstallInitialConditionStore() {
    // Static, so the installed address stays valid after the return and repeated calls install the
    // same object.
    static SessionInitialConditions store;
    InstallInitialConditions(&store);
}

// ---- the dot-command handlers -------------------------------------------------------------------

int ReadIcStatement(SpiceStatementContext& context, char* statement) {
    // Nothing is parsed yet, so a bad node name or value is reported by the later apply and not
    // here.
    return ReadInitialConditions(context.document, statement, kInitialStore, context.scope);
}

int ReadNodesetStatement(SpiceStatementContext& context, char* statement) {
    return ReadInitialConditions(context.document, statement, kInitialStore, context.scope);
}
