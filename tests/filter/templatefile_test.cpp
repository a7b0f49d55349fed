// The stage template file: its readable source, the binary file written from
// it and read back, and every way a file can be wrong.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/result.h"
#include "filter/filterdesign.h"
#include "filter/filtermessages.h"
#include "filter/templatefile.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_reporter.h"

using namespace filter;

namespace {

const char* const kSource =
    "; a follower and a gain stage\n"
    "TEMPLATE LODD1\n"
    "PART 2 R1 4 0 0 0 -2 0 2\n"
    "PART 4 C1 8 2 1\n"
    "PART 19 X1 12 0 0\n"
    "PART 18 G1 8 6 7\n"
    "WIRE 0 0 4 0\n"
    "LABEL In 0 0\n"
    "LABEL Out 16 0\n"
    "\n"
    "TEMPLATE GADJ\n"
    "PART 2 R2 -4 0 3\n"
    "LABEL VP 0 -4\n";

TemplateFile Parsed() {
    TemplateFile file;
    int line = 0;
    EXPECT_EQ(file.ParseSource(kSource, &line), 0) << line;
    return file;
}

TEST(FilterTemplateFile, SourceWritesAFileThatReadsBackTheSame) {
    const TemplateFile source = Parsed();
    ASSERT_EQ(source.templates.size(), 2u);
    EXPECT_EQ(source.templates[0].records.size(), 7u);
    const TemplateRecord& r1 = source.templates[0].records[0];
    EXPECT_EQ(r1.kind, 2);
    EXPECT_STREQ(r1.name, "R1");
    EXPECT_EQ(r1.nameDy, -2);
    EXPECT_EQ(r1.valueDy, 2);
    twtest::TempDir dir("tw_filterbin");
    const std::string path = dir.File("FILTER.BIN");
    ASSERT_EQ(source.Save(path), 0);
    TemplateFile read;
    ASSERT_EQ(read.Load(path), 0);
    ASSERT_EQ(read.templates.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read.templates[i].name, source.templates[i].name);
        EXPECT_EQ(read.templates[i].records, source.templates[i].records);
    }
    // 24 + 8 + 2 x 16 + 9 records of 40 bytes.
    EXPECT_EQ(source.Bytes().size(), 24u + 8 + 32 + 9 * 40);
    EXPECT_EQ(read.Find("lodd1"), &read.templates[0]);
    EXPECT_EQ(read.Find("Gadj"), &read.templates[1]);
    EXPECT_EQ(read.Find("LS"), nullptr);
}

TEST(FilterTemplateFile, AMissingFileIsReportedWithItsPath) {
    twtest::TempDir dir("tw_filterbin");
    std::vector<std::string> shown;
    ScopedTestReporter reporter([&](const MessageRequest& r) {
        char text[1024];
        // The text without its "%E" class letters, as the message box shows it.
        FormatMessageArgs(text, sizeof text, GetMessageText(r.code()) + 2, r.args());
        shown.emplace_back(text);
        return 0;
    });
    RegisterFilterMessages();
    TemplateFile file = Parsed();
    EXPECT_EQ(file.Load(dir.File("FILTER.BIN")), kResultShown);
    EXPECT_TRUE(file.templates.empty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(dir.File("FILTER.BIN") + " is missing."), std::string::npos) << shown[0];
}

void PutInt32At(std::string& bytes, size_t at, int32_t v) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
}

TEST(FilterTemplateFile, DamagedFilesAreRefusedAndKeepNothing) {
    const std::string good = Parsed().Bytes();
    struct Case {
        const char* name;
        size_t at;  // where a 32-bit value is written, or npos
        int32_t value;
        int result;
    };
    const size_t npos = std::string::npos;
    const size_t records = 24 + 8 + 32;
    const Case cases[] = {
        {"another tag", 0, 0x00444D43, kResultNotFormat},  // "CMD"
        {"another program", 8, 0x6B726146, kResultNotFormat},
        {"62 templates", 24, 62, kResultBadFormat},
        {"negative templates", 24, -1, kResultBadFormat},
        {"more records than the file holds", 28, 10, kResultBadFormat},
        {"too many records", 28, kMaxTemplateRecords + 1, kResultBadFormat},
        {"negative record count", 24 + 8 + 16, -1, kResultBadFormat},
        {"records past the table", 24 + 8 + 16 + 4, 5, kResultBadFormat},
        {"first record negative", 24 + 8 + 24, -3, kResultBadFormat},
        {"orientation 9", records + 32, 9, kResultBadFormat},
        {"unchanged", npos, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        if (c.at != npos) PutInt32At(bytes, c.at, c.value);
        TemplateFile file = Parsed();
        EXPECT_EQ(file.LoadBytes(bytes), c.result);
        EXPECT_EQ(file.templates.empty(), c.result != 0);
    }
    // Every truncation is refused.
    for (size_t size = 0; size < good.size(); ++size) {
        TemplateFile file;
        EXPECT_NE(file.LoadBytes(good.substr(0, size)), 0) << size;
        EXPECT_TRUE(file.templates.empty());
    }
}

TEST(FilterTemplateFile, SourceErrorsNameTheirLine) {
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"PART 2 R1 0 0 0\n", 1},                       // before any template
        {"TEMPLATE LS\nPART 2 R1 0 0 8\n", 2},          // orientation
        {"TEMPLATE LS\nPART 1 R1 0 0 0\n", 2},          // kind
        {"TEMPLATE LS\nPART 2 R1234567 0 0 0\n", 2},    // name too long
        {"TEMPLATE LS\n\nWIRE 0 0 4\n", 3},             // a coordinate short
        {"TEMPLATE LS\nLABEL In 0 x\n", 2},             // not a number
        {"TEMPLATE LONGNAME9\n", 1},                    // template name
        {"TEMPLATE LS\nPART 2 R1 0 0 0 1 2\n", 2},      // offsets incomplete
        {"TEMPLATE LS\nBOX 0 0\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TemplateFile file;
        int line = 0;
        EXPECT_EQ(file.ParseSource(c.text, &line), kResultBadFormat);
        EXPECT_EQ(line, c.line);
        EXPECT_TRUE(file.templates.empty());
    }
}

// The shipped template file: every template has one "In" and one "Out"
// label for the chaining, and every resistor, capacitor and inductor a name
// of its own letter and a number the value lists hold (a part named
// otherwise would get no value). The stages every design of a type may
// need are there: the gain adjustment, the odd stages and all ladder
// sections.
TEST(TemplateFile, ShippedTemplatesChainAndNameTheirValuedParts) {
    TemplateFile file;
    ASSERT_EQ(file.Load(TW_SOURCE_DIR "/data/library/FILTER.BIN"), 0);
    for (const StageTemplate& t : file.templates) {
        SCOPED_TRACE(t.name);
        int in = 0, out = 0;
        for (const TemplateRecord& r : t.records) {
            if (r.kind == kRecordLabel) {
                in += std::strcmp(r.name, "In") == 0;
                out += std::strcmp(r.name, "Out") == 0;
                continue;
            }
            const char letter = r.kind == 2 ? 'R' : r.kind == 3 ? 'L' : r.kind == 4 ? 'C' : 0;
            if (!letter) continue;
            EXPECT_EQ(r.name[0], letter) << r.name;
            const int k = std::atoi(r.name + 1);
            EXPECT_TRUE(k >= 1 && k <= (letter == 'R' ? 12 : 5)) << r.name;
        }
        EXPECT_EQ(in, 1);
        EXPECT_EQ(out, 1);
    }
    for (const char* name : {"GADJ", "LODD1", "LODD2", "LODD3", "HODD1", "HODD2", "HODD3", "P_LS", "P_HS", "P_PS",
                             "P_NS", "P_LD", "P_HD", "P_PD", "P_ND", "P_LS_E", "P_HS_E", "P_PS_E", "P_NS_E",
                             "P_LD_E", "P_HD_E", "P_PD_E", "P_ND_E", "LS", "HS", "PS", "LM", "HM", "PM", "AM"})
        EXPECT_NE(file.Find(name), nullptr) << name;
}

// The shipped file holds exactly the templates the designer can ask for:
// every name the active and passive tables give a circuit that is offered,
// the last stage of an odd elliptic notch, the gain adjustment, the odd
// first-order stages and the last ladder elements of an odd order, 61 in
// all. The mixed-circuit row's "XX" and "XXX" only mark availability: a
// stage is always drawn from its own circuit's template.
TEST(TemplateFile, ShippedFileHoldsEveryTemplateTheTablesName) {
    TemplateFile file;
    ASSERT_EQ(file.Load(TW_SOURCE_DIR "/data/library/FILTER.BIN"), 0);
    std::set<std::string> inFile;
    for (const StageTemplate& t : file.templates) EXPECT_TRUE(inFile.insert(t.name).second) << t.name;
    std::set<std::string> named = {"RME", "GADJ", "LODD1", "LODD2", "LODD3", "HODD1", "HODD2", "HODD3"};
    for (const char* e : {"P_LS_E", "P_HS_E", "P_PS_E", "P_NS_E", "P_LD_E", "P_HD_E", "P_PD_E", "P_ND_E"})
        named.insert(e);
    FilterDesign design;
    for (int active : {1, 0}) {
        design.active = active;
        for (int zeros : {0, 1})
            for (int circuit = 0; circuit < (active ? 8 : 2); ++circuit)
                for (int type = 0; type < kTypeCount; ++type) {
                    const std::string name = design.StageTemplateName(zeros, circuit, type);
                    if (name[0] != '*') named.insert(name);
                }
    }
    EXPECT_EQ(named.size(), 61u);
    EXPECT_EQ(inFile, named);
    design.active = 1;
    for (int zeros : {0, 1})
        for (int type = 0; type < kTypeCount; ++type) {
            const std::string mixed = design.StageTemplateName(zeros, 8, type);
            EXPECT_TRUE(mixed[0] == '*' || mixed == (zeros ? "XXX" : "XX")) << mixed;
            EXPECT_EQ(file.Find(mixed.c_str()), nullptr) << mixed;
        }
}

}  // namespace
