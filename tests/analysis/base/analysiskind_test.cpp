#include "analysis/kinddescriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "analysis/limits.h"
#include "analysis/numout.h"
#include "compiler/outputstmts.h"
#include "core/memory.h"
#include "core/sectionfile.h"
#include "document/cfanalysis.h"
#include "tests/support/tempdir.h"

namespace {

using analysis::AnalysisKindDescriptor;
using analysis::AnalysisKindFacts;

// Every kind the program knows has one descriptor: a kind left out of the
// registration list would have no limits, no output letter and no numeric
// output, and two kinds claiming one letter would write one file.
TEST(AnalysisKinds, EachKindHasOneRegisteredDescriptor) {
    std::set<std::string> names, statements;
    std::set<char> letters;
    for (int kind = 0; kind < kAnalysisKindCount; ++kind) {
        SCOPED_TRACE(kind);
        const AnalysisKindDescriptor* descriptor = analysis::FindAnalysisKind(kind);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(descriptor->Kind(), kind);
        int registered = 0;
        for (const AnalysisKindDescriptor* k : analysis::RegisteredAnalysisKinds()) registered += k->Kind() == kind;
        EXPECT_EQ(registered, 1);
        const AnalysisKindFacts& facts = descriptor->Facts();
        ASSERT_NE(facts.name, nullptr);
        EXPECT_NE(facts.name[0], 0);
        EXPECT_TRUE(names.insert(facts.name).second) << facts.name;
        if (facts.letter) {
            EXPECT_TRUE(letters.insert(facts.letter).second) << facts.letter;
        }
        if (facts.spiceStatement) {
            EXPECT_TRUE(statements.insert(facts.spiceStatement).second) << facts.spiceStatement;
        }
    }
    // Registering the list again adds nothing; another descriptor for a kind
    // that has one is refused and changes nothing.
    const size_t count = analysis::RegisteredAnalysisKinds().size();
    analysis::RegisterAnalysisKinds();
    EXPECT_EQ(analysis::RegisteredAnalysisKinds().size(), count);
    static const AnalysisKindDescriptor impostor({.kind = kAnalysisAc, .name = "Impostor", .letter = 'I'});
    EXPECT_FALSE(analysis::RegisterAnalysisKind(impostor));
    EXPECT_EQ(analysis::FindAnalysisKind(kAnalysisAc), &analysis::AcAnalysisKind());
    EXPECT_EQ(analysis::FindAnalysisKind(-1), nullptr);
}

// The descriptors and the layers below, which know the kinds by their plain
// facts and their words, describe each kind alike: the compiler reads each
// kind's SPICE statement as that kind, and a kind with a plot window keeps it
// in the circuit-file section its "Analysis" key names.
TEST(AnalysisKinds, DescriptorsAgreeWithTheLowerLayers) {
    for (int kind = 0; kind < kAnalysisKindCount; ++kind) {
        ASSERT_NE(analysis::FindAnalysisKind(kind), nullptr);
        const AnalysisKindFacts& facts = analysis::FindAnalysisKind(kind)->Facts();
        SCOPED_TRACE(facts.name);
        if (facts.spiceStatement) {
            ASSERT_EQ(facts.spiceStatement[0], '.');
            EXPECT_EQ(AnalysisKindOfWord(facts.spiceStatement + 1), facts.kind);
        }
        EXPECT_EQ(facts.settingsSection != nullptr, HasPlotWindow(facts.kind));
        if (facts.settingsSection) {
            EXPECT_STREQ(facts.settingsSection, GetAnalysisName(facts.kind));
        }
        // Curves, output files and cases are the plot window's.
        if (!HasPlotWindow(facts.kind)) {
            EXPECT_EQ(facts.letter, 0);
            EXPECT_FALSE(facts.steppable || facts.caseWorkers);
            EXPECT_TRUE(facts.numericLimits.empty());
        }
    }
}

// A kind's limit texts live in the circuit's settings, which keep a fixed
// number of them: a field past that, or a points, temperature or numeric
// output row that names no field of the kind, would read another kind's
// storage or none.
TEST(AnalysisKinds, LimitFieldsFitTheSettings) {
    for (const AnalysisKindDescriptor* descriptor : analysis::RegisteredAnalysisKinds()) {
        const AnalysisKindFacts& facts = descriptor->Facts();
        SCOPED_TRACE(facts.name);
        const int count = static_cast<int>(facts.limits.fields.size());
        EXPECT_LE(count, kLimitTextCount);
        EXPECT_EQ(LimitFieldCount(facts.kind), count);
        if (facts.limits.pointsField >= 0) {
            ASSERT_LT(facts.limits.pointsField, count);
            EXPECT_STREQ(facts.limits.fields[static_cast<size_t>(facts.limits.pointsField)].key, "NPts");
        }
        if (facts.limits.temperatureField >= 0) {
            ASSERT_LT(facts.limits.temperatureField, count);
            EXPECT_STREQ(facts.limits.fields[static_cast<size_t>(facts.limits.temperatureField)].key, "Temp");
        }
        std::set<std::string> keys;
        for (const LimitField& field : facts.limits.fields) EXPECT_TRUE(keys.insert(field.key).second) << field.key;
        for (const analysis::NumericLimitRow& row : facts.numericLimits) {
            EXPECT_GE(row.field, analysis::kRowSweep2Method) << row.label;
            EXPECT_LT(row.field, count) << row.label;
        }
    }
}

std::string WithoutReturns(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

// The numeric output's Limits of one kind, from its settings.
std::string LimitsHeader(const AnalysisKindSettings& settings, int kind) {
    twtest::TempDir dir("tw_kinds");
    NumericOutput out;
    out.SetPath(dir.File("amp.XNO"));
    if (out.Begin(true) != 0) return "not opened";
    out.WriteLimitsHeader(settings, kind);
    out.Close();
    return WithoutReturns(twtest::ReadWholeFile(out.Path()));
}

// The DC sweep lists its variables' methods among its limit texts, Variable 1
// first though its texts come last; its labels set the column's width.
TEST(AnalysisKinds, NumericOutputListsTheDcSweepVariablesInOrder) {
    AnalysisSettings settings;
    AnalysisKindSettings& dc = settings.kinds[kAnalysisDc];
    const char* texts[] = {"1,0,.1", "V2", "10,0,.5", "V1", "51", "27", "5"};
    for (int i = 0; i < 7; ++i) SetString(&dc.limits[i], texts[i]);
    dc.sweepType = 1;
    dc.sweep2Type = 0;
    EXPECT_EQ(LimitsHeader(dc, kAnalysisDc),
              "\nLimits\n======\n"
              "Variable 1 Method Linear\n"
              "Variable 1 Name   V1\n"
              "Variable 1 Range  10,0,.5\n"
              "Variable 2 Method None\n"
              "Variable 2 Name   V2\n"
              "Variable 2 Range  1,0,.1\n"
              "Temperature       List 27\n"
              "Number of Points  51\n"
              "Maximum Change %  5\n"
              "Run Options       Normal\n");
}

TEST(AnalysisKinds, NumericOutputListsTheAcStepAndTheDistortionTimes) {
    AnalysisSettings settings;
    AnalysisKindSettings& ac = settings.kinds[kAnalysisAc];
    const char* acTexts[] = {"1E8,1Meg", "51", "27", "5", "NONE", "2"};
    for (int i = 0; i < 6; ++i) SetString(&ac.limits[i], acTexts[i]);
    ac.sweepType = 2;
    ac.temperatureType = 0;
    EXPECT_EQ(LimitsHeader(ac, kAnalysisAc),
              "\nLimits\n======\n"
              "Frequency Range  1E8,1Meg\n"
              "Number of Points 51\n"
              "Temperature      Linear 27\n"
              "Maximum Change % 5\n"
              "Noise Input      NONE\n"
              "Noise Output     2\n"
              "Run Options      Normal\n"
              "State Variables  Zero\n"
              "Frequency Step   Log\n"
              "Operating Point  Off\n");
    AnalysisKindSettings& distortion = settings.kinds[kAnalysisDistortion];
    const char* distortionTexts[] = {"10Khz", "V1", "1mV", "V(2)", "27", "5", ".1u"};
    for (int i = 0; i < 7; ++i) SetString(&distortion.limits[i], distortionTexts[i]);
    EXPECT_EQ(LimitsHeader(distortion, kAnalysisDistortion),
              "\nLimits\n======\n"
              "Fundamental Frequency    10Khz\n"
              "Input Source Name        V1\n"
              "Input Source Amplitude   1mV\n"
              "Output Expression        V(2)\n"
              "Temperature              List 27\n"
              "Simulation Run Time      5\n"
              "Delay Before Measurement .1u\n"
              "Run Options              Normal\n");
}

// A new kind is its own file and one registration: its descriptor alone
// gives it its limit fields, its output files' letter and its numeric output.
namespace small_kind {
const LimitField kFields[] = {{"FRange", "Frequency Range", "1k"}, {"Temp", "Temperature", "27"}};
const analysis::NumericLimitRow kRows[] = {{"Frequency", 0}, {"Temperature", 1}};
const AnalysisKindDescriptor& Kind() {
    static const AnalysisKindDescriptor kind({
        .kind = kAnalysisKindCount,
        .name = "Pole-Zero",
        .letter = 'P',
        .spiceStatement = ".PZ",
        .limits = {kFields, -1, 1},
        .numericLimits = kRows,
    });
    return kind;
}
}  // namespace small_kind

TEST(AnalysisKinds, ANewKindNeedsOnlyItsDescriptor) {
    ASSERT_TRUE(analysis::RegisterAnalysisKind(small_kind::Kind()));
    const int kind = kAnalysisKindCount;
    EXPECT_EQ(analysis::FindAnalysisKind(kind), &small_kind::Kind());
    EXPECT_EQ(analysis::RegisteredAnalysisKinds().back(), &small_kind::Kind());
    EXPECT_EQ(LimitFieldCount(kind), 2);
    EXPECT_STREQ(LimitFields(kind)[0].key, "FRange");
    EXPECT_EQ(TemperatureFieldIndex(kind), 1);
    EXPECT_EQ(PointsFieldIndex(kind), -1);
    EXPECT_EQ(MakeAnalysisFileName("/d/AMP.CIR", kind, "NO", false), "/d/AMP.PNO");
    AnalysisSettings all;
    AnalysisKindSettings& settings = all.kinds[0];
    SetString(&settings.limits[0], "1k");
    SetString(&settings.limits[1], "27");
    EXPECT_EQ(LimitsHeader(settings, kind),
              "\nLimits\n======\n"
              "Frequency   1k\n"
              "Temperature List 27\n"
              "Run Options Normal\n");
}

}  // namespace
