// Coupled inductors: a K part's names resolve to the inductors of its scope,
// every coupled pair gets a DC path, and couplings that contradict each other
// or name nothing usable stop the compile naming the K part.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/report_port.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "expr/devicelist.h"
#include "expr/runstate.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

namespace {

// Each test hands its K statements to Compile, which wraps them in a fixed deck, runs the compiler
// on it and leaves the document, its compiled circuit and the ids of the messages shown for
// inspection. Records reached through FindCompiledCircuit belong to the latest deck, so they must
// not be used after another Compile, which releases them first.
class CouplingTest : public ::testing::Test {
protected:
    void SetUp() override {
        library_.emplace(dir_);
        ASSERT_TRUE(library_->Copied());
        SetAnalysisKind(0);
    }
    void TearDown() override {
        Release();
        library_.reset();
        // The fixture destroys the document only after TearDown, so the run context must not keep
        // pointing at it.
        CurrentRunContext().circuitDocument = nullptr;
        SetAnalysisKind(-1);
    }
    // Runs while the document is still alive, because the reader, compiled circuit and define
    // table are all looked up by its pointer. Before the first Compile there is no document and
    // nothing to do.
    void Release() {
        if (!document_) return;
        ReleaseSpiceReader(document_.get());
        ReleaseCompiledCircuit(document_.get());
        ReleaseDefineTable(document_.get());
    }
    int Compile(const std::string& body) {
        Release();
        // L1, L2 and L3 run from nodes 2, 3 and 4 to ground, so a record's first node tells which
        // inductor it is.
        document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(),
                                          ("T\nV1 1 0 1\nR1 1 2 1\nL1 2 0 1M\nL2 3 0 1M\nL3 4 0 1M\nR3 3 0 1\n"
                                           "R4 4 0 1\n" +
                                           body + ".END\n")
                                              .c_str());
        // Cleared after the document is built, so only messages of the compile itself are
        // compared.
        shown_.clear();
        return RunCircuitCompiler(document_.get(), 1);
    }

    twtest::TempDir dir_;
    std::optional<twtest::ScopedShippedLibrary> library_;
    std::unique_ptr<CCTDoc> document_;
    std::vector<int> shown_;
    // Declared after shown_, which its callback fills, so it is destroyed before the vector.
    ScopedTestReporter reporter_{[this](const MessageRequest&) {
        shown_.push_back(LastMessageId());
        return 0;
    }};
};

TEST_F(CouplingTest, EveryPairOfACouplingGetsADcPath) {
    ASSERT_EQ(Compile("K1 L1 L2 L3 0.9\n"), 0) << LastMessageText();
    CompiledCircuit* compiled = FindCompiledCircuit(document_.get());
    ASSERT_NE(compiled, nullptr);
    auto* k = static_cast<InductorCouplingRecord*>(compiled->devices[kListInductorCouplings].pool.first);
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(k->inductors.size(), 3u);
    EXPECT_EQ(k->inductors[0]->node1, 2);
    EXPECT_EQ(k->inductors[2]->node1, 4);
    // Three inductors form three pairs: L1-L2, L1-L3 and L2-L3. The deck's own resistors are all 1
    // ohm, so comparing with maxResistance leaves them out.
    int paths = 0;
    for (PoolItem* item = compiled->devices[kListResistors].pool.first; item; item = item->next)
        if (static_cast<ResistorRecord*>(item)->nominal == compiled->maxResistance) ++paths;
    EXPECT_EQ(paths, 3);
}

TEST_F(CouplingTest, ContradictingOrUnusableCouplingsAreRefused) {
    struct Case {
        const char* body;
        int message;
    };
    const Case cases[] = {
        {"K1 L1 0.9\n", 10808},                                            // one inductor without a core
        {"K1 L1 L9 0.9\n", 10802},                                         // no such inductor
        {"K1 L1 L1 0.9\n", 10803},                                         // named twice
        {"K1 L1 L2 0.9\nK2 L2 L1 0.5\n", 10810},                           // the pair coupled twice
        {".SUBCKT S A\nL5 A 0 1M\n.ENDS\nX1 2 S\nK1 L1 L5 0.9\n", 10802},  // another scope's inductor
    };
    // Comparing the whole vector also fails a compile that shows a second message after the
    // expected one.
    for (const Case& c : cases) {
        EXPECT_NE(Compile(c.body), 0) << c.body;
        EXPECT_EQ(shown_, std::vector<int>{c.message}) << c.body;
    }
}

}  // namespace
