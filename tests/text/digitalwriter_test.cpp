// Digital primitives written back out: a deck of primitives read and
// written part by part gives its own statements again; SPICE 2G comments
// them out.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "compiler/defines.h"
#include "compiler/driver.h"
#include "compiler/spicereader.h"
#include "digital/circuit.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "tests/support/shipped_library.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"
#include "text/digitalwriter.h"

namespace {

// Compiles a deck held in a string, walks the resulting document's object list and joins what the
// digital writer returns for each component. The tests compare that string exactly, so layout and
// line breaks count as much as content. The reader and define table belong to one document and are
// released through its pointer, which has to happen while the document still exists. One test
// therefore runs the teardown itself between two compilations.
class DigitalWriterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallDigitalSimulation(); }
    void SetUp() override { ASSERT_TRUE(library_.Copied()); }
    void TearDown() override {
        if (document_) {
            ReleaseSpiceReader(document_.get());
            ReleaseDefineTable(document_.get());
        }
    }
    // Every digital part's statement, in the deck's order.
    std::string WriteBack(const std::string& deck, SpiceDialect dialect) {
        document_ = MakeSpiceTextDocument(dir_.File("deck.ckt").c_str(), deck.c_str());
        EXPECT_EQ(0, RunCircuitCompiler(document_.get(), 1)) << LastMessageText();
        std::string out;
        for (PoolItem* item = document_->objects.first; item; item = item->next) {
            // Dead entries stay linked in the list, so they are passed over before the cast to a
            // drawing object.
            if (item->type == kPoolItemDead) continue;
            auto* part = static_cast<SchematicObject*>(item);
            if (!part->IsComponent() || !part->definition) continue;
            // The node names come from the compiled result, so the compiler run above has to
            // precede this loop. Analogue parts such as R1 must add nothing to the string, since
            // the expected text holds digital statements only.
            out += WriteDigitalPrimitive(document_.get(), part, CompiledPinNodeNames(document_.get(), part), dialect);
        }
        return out;
    }

    // Order matters: library_ is built from dir_, and members are destroyed in reverse, so the
    // directory outlives both the library and the document.
    twtest::TempDir dir_;
    twtest::ScopedShippedLibrary library_{dir_};
    std::unique_ptr<CCTDoc> document_;
};

TEST_F(DigitalWriterTest, PrimitivesReadAndWrittenGiveTheirStatements) {
    // This text is both input and expected output, so it has to follow the writer's own layout:
    // type, supply nodes and pins on the first line, models and options on "+" lines. The O and N
    // devices stay on one line.
    const std::string statements =
        "U1 AND(2) $G_DPWR $G_DGND A B Y\n"
        "+ GATE IO\n"
        "U2 INV $G_DPWR $G_DGND Y Z\n"
        "+ GATE IO MNTYMXDLY=3\n"
        "U3 DFF(1) $G_DPWR $G_DGND $D_HI $D_HI CLK Z Q QB\n"
        "+ FF IO\n"
        "U4 AO(2,2) $G_DPWR $G_DGND A B Y Z W\n"
        "+ GATE IO IO_LEVEL=1\n"
        "U5 PULLUP(1) $G_DPWR $G_DGND A\n"
        "+ IO IO_LEVEL=2\n"
        "U6 PLAND(2,1) $G_DPWR $G_DGND A B P\n"
        "+ PLD IO\n"
        "+ DATA=B$11$\n"
        "+\n"
        "U7 STIM(2,11) $G_DPWR $G_DGND CLK B\n"
        "+ IO TIMESTEP=10N\n"
        "+ 0 00 10N 11 LABEL L +10N 01 +10N GOTO L 3 TIMES\n"
        "U8 ADC(2) $G_DPWR $G_DGND IN REF 0 CLK S O D1 D0\n"
        "+ ADCM IO\n"
        "U9 CONSTRAINT(2) $G_DPWR $G_DGND CLK B\n"
        "+ IO\n"
        "+ SETUP_HOLD: CLOCK LH=CLK DATA(1)=B SETUPTIME=10N WIDTH: NODE=CLK MIN_LO=5N\n"
        "U10 LOGICEXP(2,1) $G_DPWR $G_DGND A B L\n"
        "+ GATE IO\n"
        "+ LOGIC: T = {A & ~B} L = {T | 'X}\n"
        "U11 PINDLY(1,1,1) $G_DPWR $G_DGND A CLK B PY\n"
        "+ IO MNTYMXDLY=1\n"
        "+ BOOLEAN: F={B=='1} TRISTATE: ENABLE LO=CLK PY = {CASE(F & TRN_LH, DELAY(1N,2N,3N), DELAY(-1,2N,-1))}\n"
        "U12 CONSTRAINT(2) $G_DPWR $G_DGND CLK B\n"
        "+ IO\n"
        "+ BOOLEAN: ON={B} GENERAL: WHEN={ON & CHANGED(CLK,0)} MESSAGE=\"CLOCKED\"\n"
        "O1 IN 0 DO DGTLNET=A IO\n"
        "N1 OUT 0 VDD DI DGTLNET=Q IO\n"
        "N2 OUT 0 VDD DI DGTLNET=R IO IS=1\n";
    // The sources and R1 sit before the statements, and each model the statements name, from GATE
    // to DI, is defined after them.
    const std::string deck = "digital primitives\nVIN IN 0 DC 1\nVREF REF 0 DC 5\nVDD VDD 0 DC 5\nR1 OUT 0 1K\n" +
                             statements +
                             ".MODEL GATE UGATE\n.MODEL FF UEFF\n.MODEL PLD UPLD\n.MODEL ADCM UADC\n.MODEL IO UIO\n"
                             ".MODEL DO DOUTPUT(S0NAME=0 S0VLO=-1 S0VHI=1.5 S1NAME=1 S1VLO=1.5 S1VHI=7)\n"
                             ".MODEL DI DINPUT(S0NAME=0 S0RLO=10 S0RHI=1MEG S1NAME=1 S1RLO=1MEG S1RHI=10)\n"
                             ".END\n";
    const std::string written = WriteBack(deck, kSpiceDialectPSpice);
    EXPECT_EQ(statements, written);
    // Releases the first document's tables now, because the next WriteBack replaces document_ and
    // destroys that document. The framework's own TearDown call later serves the second one.
    TearDown();
    // What was written reads back to the same statements.
    std::string again = deck;
    // Only the statements are swapped, so the models stay. The search cannot miss, as the deck was
    // joined from this very string.
    again.replace(again.find(statements), statements.size(), written);
    EXPECT_EQ(statements, WriteBack(again, kSpiceDialectPSpice));
}

TEST_F(DigitalWriterTest, SpiceTwoGCommentsDigitalPartsOut) {
    const std::string written = WriteBack(
        "gate\nU1 NAND(2) $G_DPWR $G_DGND A B Y GATE IO MNTYMXDLY=1\n.MODEL GATE UGATE\n.MODEL IO UIO\n.END\n",
        kSpiceDialect2G);
    EXPECT_EQ(
        "***\n* Error: NAND U1 not supported by SPICE\n* Nodes: A B Y\n* Attributes:\n"
        "*   POWER NODE: $G_DPWR\n*   GROUND NODE: $G_DGND\n*   TIMING MODEL: GATE\n*   I/O MODEL: IO\n"
        "*   MNTYMXDLY: 1\n",
        written);
}

}  // namespace
