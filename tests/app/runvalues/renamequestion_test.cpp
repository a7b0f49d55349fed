// A schematic part whose name holds a character no name may hold, run as the
// program runs it: the compile asks whether to rename the parts (Yes/No); Yes
// renames them and the run goes on with the circuit compiled again, No leaves
// the name and the run fails with the message naming it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/start.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/ui/docopen.h"
#include "platform/dialog.h"
#include "shell/report.h"
#include "tests/app/runvalues/startedprogram.h"
#include "tests/support/test_reporter.h"

namespace {

// Writes a copy of a shipped circuit with one part name spoiled, runs it, and checks both the
// messages reported and the names left in the document. OpenWithBadName makes and opens the copy,
// RunAnalysis raises the question, the test reporter answers it, and PartNames with Has reads the
// outcome back. Each answer works on a newly written and opened file, so the rename made in the
// Yes pass cannot reach the No pass. The base class starts the program before the test body and
// shuts it down afterwards.
class RenameQuestionTest : public StartedProgram {
protected:
    RenameQuestionTest() : StartedProgram("tw_renamequestion") {}
    // The shipped RC filter with its resistor named R@1.
    CCirDoc* OpenWithBadName() {
        std::ifstream in(TW_SOURCE_DIR "/data/examples/rc-filter.cir", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string circuit = text.str();
        // The search takes the first match and would also match the start of a name such as R10,
        // so R1 has to come before any such part in the example.
        const std::string from = "PART,R1";
        const size_t at = circuit.find(from);
        EXPECT_NE(at, std::string::npos);
        // EXPECT_NE records a failure but does not stop; without this return, replace would get
        // npos as its position and throw std::out_of_range.
        if (at == std::string::npos) return nullptr;
        circuit.replace(at, from.size(), "PART,R@1");
        const std::string path = home_.File("bad-name.cir");
        std::ofstream(path, std::ios::binary) << circuit;
        int result = 0;
        auto* doc = dynamic_cast<CCirDoc*>(OpenFileOfKind(path.c_str(), kDocCircuit, &result));
        EXPECT_NE(doc, nullptr) << result;
        return doc;
    }
    static std::vector<std::string> PartNames(CCirDoc& doc) {
        std::vector<std::string> names;
        for (PoolItem* i = doc.objects.first; i; i = i->next) {
            auto* o = static_cast<SchematicObject*>(i);
            // The null check below matters: building a std::string from a null pointer is
            // undefined behaviour.
            const char* part = o->IsComponent() ? GetAttributeText(o, kAttrPart) : nullptr;
            if (part) names.emplace_back(part);
        }
        return names;
    }
    static bool Has(const std::vector<std::string>& names, const char* name) {
        for (const std::string& n : names)
            if (n == name) return true;
        return false;
    }
};

TEST_F(RenameQuestionTest, YesRenamesThePartsAndTheRunGoesOn) {
    const struct {
        int answer;
        bool renamed;
    } cases[] = {{platform::dlgid::Yes, true}, {platform::dlgid::No, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renamed ? "Yes" : "No");
        // Declared inside the loop so that the counts below cover one answer only.
        std::vector<int> asked;
        platform::ScopedModalAnswerer answerer([](platform::ModalRequest&) { return platform::dlgid::Ok; });
        ScopedTestReporter reporter([&](const MessageRequest& request) {
            asked.push_back(request.code());
            if (request.code() == 10899) {
                EXPECT_EQ(request.style() & mbstyle::ButtonMask, mbstyle::YesNo);
                EXPECT_EQ(ScopedTestReporter::TextArg(request), "R@1");
                return c.answer;
            }
            return static_cast<int>(platform::dlgid::Ok);
        });
        CCirDoc* doc = OpenWithBadName();
        ASSERT_NE(doc, nullptr);
        const int result = RunAnalysis(doc, 0);
        // Exactly one: after Yes the circuit compiles a second time, and that compile must not ask
        // again.
        EXPECT_EQ(std::count(asked.begin(), asked.end(), 10899), 1);
        EXPECT_EQ(std::count(asked.begin(), asked.end(), 10900), 0) << "the question is asked instead";
        const std::vector<std::string> names = PartNames(*doc);
        EXPECT_EQ(Has(names, "R@1"), !c.renamed);
        if (c.renamed) {
            EXPECT_TRUE(Has(names, "R1"));
            EXPECT_EQ(result, 0) << "the circuit compiled again with its new names";
            ExitAnalysis(doc, true);
        } else {
            EXPECT_NE(result, 0);
        }
        CloseAllDocuments();
    }
}

}  // namespace
