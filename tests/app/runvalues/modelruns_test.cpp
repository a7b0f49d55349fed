// A deck that asks for sensitivities compiles every analog device onto a model
// record of its own, as PRIVATEANALOG does when it is off; without the request the devices of
// one .MODEL share its record.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "analysis/globalsettings.h"
#include "compiler/driver.h"
#include "compiler/session.h"
#include "compiler/support.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "models/modelstmt.h"
#include "models/modeltypes.h"
#include "tests/app/runvalues/startedprogram.h"

namespace {

class ModelRunsTest : public StartedProgram {
protected:
    ModelRunsTest() : StartedProgram("tw_modelruns") {}
    // The diode records a compile of the deck leaves (-1: it did not compile).
    int DiodeRecords(const std::string& deck) {
        const std::string path = home_.File("sens.ckt");
        std::ofstream(path, std::ios::binary) << deck;
        std::unique_ptr<CCTDoc> document;
        if (LoadSpiceTextDocument(path.c_str(), &document) != 0 || !document) return -1;
        if (RunCircuitCompiler(document.get(), 1) != 0) return -1;
        CircuitModels* models = GetCircuitModels(document.get());
        const int count = models ? static_cast<int>(models->ModelPools[kModelDiode].count) : -1;
        ClearCompileArrays(document.get(), kClearAllCompileArrays);
        return count;
    }
};

TEST_F(ModelRunsTest, ASensitivityRequestGivesEveryDeviceItsOwnModelRecord) {
    // PRIVATEANALOG off: only the request makes the records private.
    const auto savedPrivate = GlobalSettings.privateanalog;
    GlobalSettings.privateanalog = 0;
    const std::string deck =
        "two diodes of one model\n"
        "V1 1 0 5\n"
        "R1 1 2 1k\n"
        "D1 2 0 DX\n"
        "D2 2 0 DX\n"
        ".MODEL DX D (IS=1e-14)\n";
    const int shared = DiodeRecords(deck + ".END\n");
    EXPECT_EQ(shared, 1);
    const int withSens = DiodeRecords(deck + ".SENS V(2)\n.END\n");
    GlobalSettings.privateanalog = savedPrivate;
    EXPECT_GE(withSens, 2) << "one record per diode";
}

}  // namespace
