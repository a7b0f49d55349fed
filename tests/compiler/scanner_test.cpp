// Statement templates, name indexes, part lookup and part-name checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/defines.h"
#include "compiler/scanner.h"
#include "compiler/session.h"
#include "compiler/support.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "shell/document.h"

namespace {

// Each test works on its own CCirDoc, which SetUp makes the thread's current circuit before it
// fetches the define table, sets up the root scopes and takes the compile session. Statement tests
// read text through a template into caller-owned outputs, with defines resolved from that table.
// Index tests fill the session's part and node indexes directly, while lookup and name tests add
// bare parts to the document and query it by name and scope. TearDown releases the table and puts
// the shared state back.
constexpr const char* kDiodeTemplate = "<[%g][OFF%d][IC=%g[,%g]]>";
// The template takes 15 outputs: eleven single options from M to NRG, the OFF flag and three IC
// values. A %t takes one output pointer although it fills two fields.
constexpr const char* kMosTemplate =
    "<[M=%g][L=%t][W=%t][AD=%g][AS=%g][PD=%g][PS=%g][NRD=%g][NRS=%g][NRB=%g][NRG=%g][OFF%d][IC=%g[,%g[,%g]]]>";

// Target of a %t slot: one pointer receives both the number and a flag telling that the option was
// present. L=1u gives value 1e-6 and given 1, while a W that is absent keeps given 0.
struct GivenValue {
    double value;
    int32_t given;
};

class CompScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The preference lives outside the fixture, so its value is kept here for TearDown to
        // restore; otherwise the zero set below would leak into later tests.
        savedParentheses_ = Prefs().addParenthesesToDefine;
        Prefs().addParenthesesToDefine = 0;
        CurrentRunContext().circuitDocument = &doc_;
        table_ = GetDefineTable(&doc_);
        ASSERT_NE(table_, nullptr);
        ASSERT_EQ(InitRootScopes(&doc_), 0);
        ClearLastMessage();
        session_ = GetCompileSession(&doc_);
    }
    void TearDown() override {
        ReleaseDefineTable(&doc_);
        // The run context holds a plain pointer to doc_, which dies with the fixture, so it is
        // cleared here.
        CurrentRunContext().circuitDocument = nullptr;
        Prefs().addParenthesesToDefine = savedParentheses_;
    }
    // Sets only the kind, scope and PART attribute. The part is not entered in the session's
    // index, so a test decides itself whether a lookup can use the index.
    SchematicObject* AddPart(const char* name, int scope) {
        SchematicObject* part = doc_.NewSchematicObject();
        part->objectKind = kObjectComponent;
        part->level = static_cast<int16_t>(scope);
        SetAttribute(&doc_, part, kAttrPart, name);
        return part;
    }
    // A failed assertion in this void helper returns from the helper only; the calling test goes
    // on.
    void Define(const char* text) {
        StatementSource source{kSourceTextLine, 1, 0, 0};
        ASSERT_EQ(ParseDefineStatement(table_, text, source, kDotDefine), 0);
    }

    CCirDoc doc_;
    DefineTable* table_ = nullptr;
    CompileSession* session_ = nullptr;
    int savedParentheses_ = 0;
};

TEST_F(CompScannerTest, DiodeTemplateStoresAreaFlagAndInitialConditions) {
    Define(".define V0 1.5");
    Define(".define _V OFF");
    struct Case {
        const char* statement;
        int result;
        double area;
        int32_t off;
        double ic1;
        double ic2;
        // A positive number is the exact id expected, 0 means no message at all, and -1 accepts
        // any id as long as there is one.
        int message;
    };
    const std::vector<Case> cases = {
        {"2 OFF IC=1,2", 0, 2, 1, 1, 2, 0},
        {"OFF", 0, -7, 1, -7, -7, 0},
        {"off", 0, -7, 1, -7, -7, 0},
        {"IC=1", 0, -7, 0, 1, -7, 0},        // the second IC value keeps its content
        {"IC=V0", 0, -7, 0, 1.5, -7, 0},     // a define gives its value
        {"IC=1 X", 0, -7, 0, 1, -7, 11904},  // extra text is a warning only
        {"IC 1", kResultShown, -7, 0, -7, -7, 11902},
        {"IC={1+}", kResultShown, -7, 0, -7, -7, -1},
        {"", 0, -7, 0, -7, -7, 0},    // nothing to read, nothing touched
        {"_V", 0, -7, 0, -7, -7, 0},  // a value that reads OFF ends the scan
        {"_V OFF 3", 0, 3, 1, -7, -7, 0},
    };
    for (const Case& c : cases) {
        // -7 appears in no statement, so an output still holding it was not written: after IC=1,
        // ic1 is 1 and ic2 is still -7.
        double area = -7, ic1 = -7, ic2 = -7;
        int32_t off = 0;
        // The last id stays set until cleared. Without this, the message from "IC={1+}" would
        // still be there for the empty statement, which expects none.
        ClearLastMessage();
        EXPECT_EQ(ScanStatement(table_, nullptr, kDiodeTemplate, c.statement, &area, &off, &ic1, &ic2), c.result)
            << c.statement;
        EXPECT_EQ(area, c.area) << c.statement;
        EXPECT_EQ(off, c.off) << c.statement;
        EXPECT_EQ(ic1, c.ic1) << c.statement;
        EXPECT_EQ(ic2, c.ic2) << c.statement;
        if (c.message > 0)
            EXPECT_EQ(LastMessageId(), c.message) << c.statement;
        else if (c.message == 0)
            EXPECT_EQ(LastMessageId(), 0) << c.statement;
        else
            EXPECT_NE(LastMessageId(), 0) << c.statement;
    }
}

TEST_F(CompScannerTest, MosfetOptionsMayComeInAnyOrderAndGivenFlagsAreSet) {
    // In the third statement L comes twice and the later value wins: 5u is replaced by 1u, so all
    // three statements share the same expectations.
    for (const char* statement : {"M=2 L=1u", "L=1u M=2", "L=5u M=2 L=1u"}) {
        double m = 0, ad = 0, as = 0, pd = 0, ps = 0, nrd = 0, nrs = 0, nrb = 0, nrg = 0, ic[3] = {};
        GivenValue l{0, 0}, w{0, 0};
        int32_t off = 0;
        ASSERT_EQ(ScanStatement(table_, nullptr, kMosTemplate, statement, &m, &l, &w, &ad, &as, &pd, &ps, &nrd, &nrs, &nrb,
                                &nrg, &off, &ic[0], &ic[1], &ic[2]),
                  0)
            << statement;
        EXPECT_EQ(m, 2) << statement;
        EXPECT_DOUBLE_EQ(l.value, 1e-6) << statement;
        EXPECT_EQ(l.given, 1) << statement;
        EXPECT_EQ(w.given, 0) << statement;
    }
    // Fewer outputs than slots are refused, not written past.
    double only = 0;
    void* outputs[1] = {&only};
    // One output is offered for 15 slots. M=2 would fit the first one, yet it stays 0, so the
    // count is checked before anything is stored.
    EXPECT_EQ(ScanStatementV(table_, nullptr, kMosTemplate, "M=2", outputs, 1), kResultShown);
    EXPECT_EQ(only, 0);
    EXPECT_EQ(CountTemplateSlots(kMosTemplate), 15);
}

TEST_F(CompScannerTest, NameIndexesFollowTheAlphabet) {
    SchematicObject* r1 = AddPart("R1", 1);
    ASSERT_EQ(session_->parts.Insert("R1", r1), 0);
    ASSERT_EQ(session_->parts.Insert("X1.R1", r1), 0);
    // Insert returns 0 for a refused name too, so only Find tells whether the name went in.
    EXPECT_EQ(session_->parts.Insert("r1", r1), 0);  // lower case is outside the alphabet: not entered
    EXPECT_EQ(session_->parts.Insert("A B", r1), 0);
    EXPECT_EQ(session_->parts.Find("X1.R1"), r1);
    EXPECT_EQ(session_->parts.Find("r1"), nullptr);
    // X1 exists only as a prefix of X1.R1; a prefix that was never inserted is not an entry.
    EXPECT_EQ(session_->parts.Find("X1"), nullptr);
    // The last character of a name adds no inner node: R1 contributes R, and X1.R1 contributes the
    // other four.
    EXPECT_EQ(session_->parts.InnerNodeCount(), 5);  // R, X, X1, X1., X1.R
    ASSERT_EQ(session_->nodes.Insert("OUT", 4), 0);
    ASSERT_EQ(session_->nodes.Insert("$N_0001", 7), 0);
    EXPECT_EQ(session_->nodes.Find("OUT"), 4);
    EXPECT_EQ(session_->nodes.Find("$N_0001"), 7);
    // The node index answers a miss with -1, where the part index answers with null.
    EXPECT_EQ(session_->nodes.Find("OU"), -1);
    // Many names: each found again, the prefixes counted once ("N", "N1".."N9", "N10"),
    // a name entered twice counted once.
    session_->nodes.Clear();
    for (int i = 1; i <= 100; ++i) ASSERT_EQ(session_->nodes.Insert(("N" + std::to_string(i)).c_str(), i), 0);
    // Inserting a name again replaces its value, here 7 by 70, and leaves the entry count at 100.
    ASSERT_EQ(session_->nodes.Insert("N7", 70), 0);
    for (int i = 1; i <= 100; ++i) EXPECT_EQ(session_->nodes.Find(("N" + std::to_string(i)).c_str()), i == 7 ? 70 : i);
    EXPECT_EQ(session_->nodes.Find("N"), -1);
    EXPECT_EQ(session_->nodes.InnerNodeCount(), 11);
    EXPECT_EQ(session_->nodes.EntryCount(), 100);
    session_->parts.Clear();
    session_->nodes.Clear();
    EXPECT_EQ(session_->parts.InnerNodeCount(), 0);
    EXPECT_EQ(session_->nodes.EntryCount(), 0);
    EXPECT_EQ(session_->nodes.Find("OUT"), -1);
    EXPECT_EQ(session_->parts.Find("X1.R1"), nullptr);
}

TEST_F(CompScannerTest, FindPartLooksUpByScopeWithAndWithoutTheIndex) {
    // Scope 2 becomes the inside of X1, which lies in scope 1. That is what turns the R1 added at
    // level 2 into X1.R1.
    ASSERT_EQ(NameInstanceScope(table_, 2, 1, "X1"), 0);
    SchematicObject* x1 = AddPart("X1", 1);
    SchematicObject* inner = AddPart("R1", 2);
    const std::string longName(120, 'Q');
    SchematicObject* longPart = AddPart(longName.substr(0, 99).c_str(), 1);
    // The pass without the index must come first, because the entries made in the second pass
    // remain. Both passes expect the same answers.
    for (bool indexed : {false, true}) {
        if (indexed) {
            ASSERT_EQ(session_->parts.Insert("X1", x1), 0);
            ASSERT_EQ(session_->parts.Insert("X1.R1", inner), 0);
            ASSERT_EQ(session_->parts.Insert(longName.substr(0, 99).c_str(), longPart), 0);
        }
        EXPECT_EQ(FindPart(&doc_, "x1", 1), x1) << indexed;
        // With scope -1 the name is taken as fully qualified, while the next two lookups search
        // for a bare R1 inside one scope.
        EXPECT_EQ(FindPart(&doc_, "X1.R1", -1), inner) << indexed;
        EXPECT_EQ(FindPart(&doc_, "R1", 2), inner) << indexed;
        EXPECT_EQ(FindPart(&doc_, "R1", 1), nullptr) << indexed;
        // The part carries 99 characters and the lookup passes 120, so only the first 99 take part
        // in the match.
        EXPECT_EQ(FindPart(&doc_, longName.c_str(), 1), longPart) << indexed;
    }
    // The returned string belongs to the caller and is given back with FreeString.
    char* qualified = GetQualifiedPartName(&doc_, inner);
    EXPECT_STREQ(qualified, "X1.R1");
    FreeString(&qualified);
}

TEST_F(CompScannerTest, PartNamesAreCheckedForSymbolsCharactersAndDuplicates) {
    SchematicObject* r1 = AddPart("R1", 1);
    struct Case {
        const char* name;
        int flags;
        // The part that is to bear the name, or null for none. With null the existing R1 makes
        // "R1" a duplicate; with r1 itself the same name and flags pass.
        SchematicObject* part;
        int result;
        int message;
    };
    const std::vector<Case> cases = {
        {"PI", 0x28, nullptr, 1, 10889}, {"PI", 0x128, nullptr, 0, 0},    {"R 1", 0x28, nullptr, 1, 10897},
        {"X1.R1", 0x68, nullptr, 0, 0},  {"1R", 0xA0, nullptr, 1, 10897}, {"R1", 0x22, nullptr, 1, 10896},
        {"R1", 0x22, r1, 0, 0},  // the part itself is no duplicate
        {"R2", 0x1A2, nullptr, 0, 0},
    };
    // PI is refused under 0x28 and accepted under 0x128, so the added 0x100 lifts that refusal.
    for (const Case& c : cases) {
        ClearLastMessage();
        EXPECT_EQ(CheckPartName(&doc_, c.name, 1, c.flags, c.part), c.result) << c.name << " " << c.flags;
        EXPECT_EQ(LastMessageId(), c.message) << c.name << " " << c.flags;
    }
    struct NameCase {
        const char* text;
        int flags;
        int invalid;
        // Both functions return 1 for a refusal, so IsPlainIdentifier gives 0 for R1 and 1 for 9X.
        int notIdentifier;
    };
    const std::vector<NameCase> names = {
        {"R1", 0, 0, 0}, {"$N+1/2", 0, 0, 1}, {"A.B", 0, 1, 1}, {"A.B", 0x40, 0, 1},
        {"", 0, 1, 1},   {"_X9", 0, 0, 0},    {"9X", 0, 0, 1},  {"A B", 0, 1, 1},
    };
    for (const NameCase& n : names) {
        // Flags reach only this check: 0x40 makes A.B valid here, but it is still no plain
        // identifier below.
        EXPECT_EQ(IsInvalidName(n.text, n.flags), n.invalid) << n.text;
        EXPECT_EQ(IsPlainIdentifier(n.text), n.notIdentifier) << n.text;
    }
}

}  // namespace
