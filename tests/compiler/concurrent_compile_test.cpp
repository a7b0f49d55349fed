// Two circuits compiled at once on two threads: each compile reads only its
// own circuit (its defines, part names, device quantities and substitution
// switches) and records its first error's place in its own session, so each
// ends with what its compile alone builds.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/diode_record.h"
#include "compiler/driver.h"
#include "compiler/mosfet_record.h"
#include "compiler/ownrun.h"
#include "compiler/quantities.h"
#include "compiler/resistor_record.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/report_port.h"
#include "core/runenv.h"
#include "document/attributes.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "expr/compiled.h"
#include "expr/devicelist.h"
#include "expr/runstate.h"
#include "expr/services.h"
#include "shell/document.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"

namespace {

// Defines of every kind in values, a function source that reads a node, a
// branch and a resistor's current, and a diode's instance text.
const char* const kSourceDeck =
    "Sources\n.PARAM RV=2K\n.FUNC DBL(X) {2*X}\n.DEFINE GAIN 3\nV1 1 0 DC 5\nR1 1 2 {DBL(RV)}\nR2 2 0 1K\n"
    "D1 2 3 DX {GAIN} OFF IC=0.3\nRD 3 0 100\nE1 4 0 VALUE={V(2)*I(R2)+I(V1)*RV/GAIN}\nR4 4 0 1K\n"
    ".MODEL DX D(IS=1E-14)\n.END\n";
// Subcircuit instances with parameters, whose MOSFETs read their geometry
// through the instance's defines.
const char* const kInverterDeck =
    "Inverters\n.PARAM LL=1U\n.SUBCKT INV IN OUT VDD PARAMS: WN=2U\nMN OUT IN 0 0 NCH L={LL} W={WN}\n"
    "MP OUT IN VDD VDD PCH L={LL} W={2*WN}\n.ENDS\nVDD S 0 3.3\nVIN A 0 1\nX1 A B S INV PARAMS: WN=4U\n"
    "X2 B C S INV\nRL C 0 {LL*1G}\n.MODEL NCH NMOS(LEVEL=1 VTO=0.7)\n.MODEL PCH PMOS(LEVEL=1 VTO=-0.7)\n.END\n";

// What a compile built, in text: the unknowns, every list's records, the
// values the part texts gave and every compiled device expression.
std::string CompiledText(CCTDoc* document) {
    CompiledCircuit* compiled = FindCompiledCircuit(document);
    if (!compiled) return "nothing compiled";
    std::string text = "nodes " + std::to_string(compiled->analogNodeCount) + "\n";
    char buffer[512];
    for (int list = 0; list < kDeviceListCount; ++list) {
        const DeviceList& devices = compiled->devices[list];
        if (devices.pool.count == 0) continue;
        text += "list " + std::to_string(list) + ": " + std::to_string(devices.pool.count) + "\n";
        for (PoolItem* item = devices.pool.first; item; item = item->next) {
            if (item->type == kPoolItemDead) continue;
            auto* record = static_cast<DeviceRecord*>(item);
            if (list == kListResistors) {
                std::snprintf(buffer, sizeof buffer, " R %.9g\n", static_cast<ResistorRecord*>(record)->working);
                text += buffer;
            } else if (list == kListDiodes) {
                const auto* diode = static_cast<DiodeRecord*>(record);
                std::snprintf(buffer, sizeof buffer, " D %.9g %d %.9g\n", diode->area, diode->off, diode->ic);
                text += buffer;
            } else if (list == kListMosfets) {
                const auto* mos = static_cast<MosfetRecord*>(record);
                std::snprintf(buffer, sizeof buffer, " M %.9g %.9g\n", mos->L.value, mos->W.value);
                text += buffer;
            }
            for (int which = 0; which < 2; ++which)
                if (CompiledExpression* expression = CompiledDeviceRecords().RecordExpression(list, record, which))
                    text += std::string(" = ") + FormatExpressionTokens(expression, buffer, sizeof buffer) + "\n";
        }
    }
    return text;
}

// Messages of one thread's compiles: the ids shown, kept apart from the
// other thread's.
class ThreadReporter final : public MessageReporter {
public:
    int Report(const MessageRequest&) override {
        shown.push_back(LastMessageId());
        return 0;
    }
    void Beep() override {}
    std::vector<int> shown;
};

// What a compile left: its text, its messages and the part its first error
// names ("" when none).
struct CompileResult {
    int status = -1;
    std::string compiled;
    std::vector<int> shown;
    std::string culprit;
};

class ConcurrentCompileTest : public ::testing::Test {
protected:
    void SetUp() override {
        library_.emplace(dir_);
        ASSERT_TRUE(library_->Copied());
    }
    void TearDown() override {
        for (auto& circuit : circuits_) {
            ReleaseSpiceReader(circuit.get());
            ReleaseCompiledCircuit(circuit.get());
            ReleaseDefineTable(circuit.get());
        }
        library_.reset();
    }
    CCTDoc* Deck(const std::string& name, const char* text) {
        circuits_.push_back(MakeSpiceTextDocument(dir_.File(name).c_str(), text));
        return circuits_.back().get();
    }

    // Compiles the circuit `times` times on this thread, in a run of its own
    // as a case worker does; the result of each compile.
    static std::vector<CompileResult> CompileInOwnRun(CCTDoc* circuit, int times) {
        compiler::OwnRun own;
        ThreadReporter reporter;
        own.environment.reporter = &reporter;
        core::EnvironmentScope scope(own.environment);
        DeviceListSet lists;
        DeviceListScope listScope(lists);
        CurrentRunContext().circuitDocument = circuit;
        // An analysis start records its kind before it compiles: errors mark their place.
        SetAnalysisKind(0);
        std::vector<CompileResult> results;
        for (int i = 0; i < times; ++i) {
            CompileResult& result = results.emplace_back();
            reporter.shown.clear();
            result.status = RunCircuitCompiler(circuit, 1);
            result.compiled = CompiledText(circuit);
            result.shown = reporter.shown;
            const SourceLocation* place = CompileErrorLocation(circuit);
            if (place && place->kind == kLocationObject && place->object)
                result.culprit = GetAttributeText(place->object, kAttrPart);
        }
        CurrentRunContext().circuitDocument = nullptr;
        return results;
    }

    twtest::TempDir dir_{"tw_concurrent_compile"};
    std::optional<twtest::ScopedShippedLibrary> library_;
    std::vector<std::unique_ptr<CCTDoc>> circuits_;
};

// Each circuit compiles the same on its own and while the other compiles
// on another thread, compile after compile.
TEST_F(ConcurrentCompileTest, TwoCircuitsCompiledAtOnceBuildWhatEachBuildsAlone) {
    CCTDoc* circuits[2] = {Deck("sources.ckt", kSourceDeck), Deck("inverters.ckt", kInverterDeck)};
    // Digital texts read "/" as no separator: a switch of the one circuit's
    // compile that the other never sees.
    GetDefineTable(circuits[1])->slashDelimiter = false;

    CompileResult alone[2];
    for (int i = 0; i < 2; ++i) {
        alone[i] = CompileInOwnRun(circuits[i], 1).front();
        ASSERT_EQ(alone[i].status, 0) << alone[i].shown.size();
        EXPECT_TRUE(alone[i].shown.empty()) << i;
    }
    // What the texts give: 4K for R1, the diode's area 3, the inverters' widths.
    EXPECT_NE(alone[0].compiled.find(" R 4000\n"), std::string::npos) << alone[0].compiled;
    EXPECT_NE(alone[0].compiled.find(" D 3 1 0.3\n"), std::string::npos) << alone[0].compiled;
    EXPECT_NE(alone[0].compiled.find(" = "), std::string::npos) << alone[0].compiled;
    EXPECT_NE(alone[1].compiled.find(" M 1e-06 4e-06\n"), std::string::npos) << alone[1].compiled;
    EXPECT_NE(alone[1].compiled.find(" M 1e-06 4e-06\n M 1e-06 8e-06\n"), std::string::npos) << alone[1].compiled;

    constexpr int kTimes = 12;
    std::vector<CompileResult> together[2];
    std::thread first([&] { together[0] = CompileInOwnRun(circuits[0], kTimes); });
    std::thread second([&] { together[1] = CompileInOwnRun(circuits[1], kTimes); });
    first.join();
    second.join();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(together[i].size(), static_cast<size_t>(kTimes));
        for (const CompileResult& result : together[i]) {
            EXPECT_EQ(result.status, 0) << i;
            EXPECT_EQ(result.compiled, alone[i].compiled) << i;
            EXPECT_TRUE(result.shown.empty()) << i;
        }
    }
}

// A compile that fails marks its culprit in its own circuit while a good
// circuit compiles beside it: the good one keeps no place and no message.
TEST_F(ConcurrentCompileTest, AFailingCompileMarksItsPlaceInItsOwnCircuit) {
    CCTDoc* good = Deck("sources.ckt", kSourceDeck);
    CCTDoc* bad = Deck("bad.ckt", "Bad\n.PARAM RV=1K\nV1 1 0 1\nR1 1 2 {RV}\nR2 2 0 {NOSUCH*2}\n.END\n");
    const CompileResult goodAlone = CompileInOwnRun(good, 1).front();
    const CompileResult badAlone = CompileInOwnRun(bad, 1).front();
    ASSERT_EQ(goodAlone.status, 0);
    ASSERT_NE(badAlone.status, 0);
    ASSERT_FALSE(badAlone.shown.empty());
    EXPECT_EQ(badAlone.culprit, "R2");

    constexpr int kTimes = 8;
    std::vector<CompileResult> goodTogether, badTogether;
    std::thread first([&] { goodTogether = CompileInOwnRun(good, kTimes); });
    std::thread second([&] { badTogether = CompileInOwnRun(bad, kTimes); });
    first.join();
    second.join();
    for (int i = 0; i < kTimes; ++i) {
        EXPECT_EQ(goodTogether[i].status, 0) << i;
        EXPECT_EQ(goodTogether[i].compiled, goodAlone.compiled) << i;
        EXPECT_TRUE(goodTogether[i].shown.empty()) << i;
        EXPECT_EQ(goodTogether[i].culprit, "") << i;
        EXPECT_EQ(badTogether[i].status, badAlone.status) << i;
        EXPECT_EQ(badTogether[i].shown, badAlone.shown) << i;
        EXPECT_EQ(badTogether[i].culprit, "R2") << i;
    }
}

}  // namespace
