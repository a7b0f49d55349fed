#include "analysis/numout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/memory.h"
#include "core/numbers.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "tests/support/tempdir.h"
#include "tests/support/write_faults.h"

namespace {

TEST(AnalysisFileNames, TakeTheKindLetterAndSuffix) {
    EXPECT_EQ(MakeAnalysisFileName("/d/AMP.CIR", 0, "NO", false), "/d/AMP.TNO");
    EXPECT_EQ(MakeAnalysisFileName("/d/AMP.CIR", 3, "NO", false), "/d/AMP.WNO");
    EXPECT_EQ(MakeAnalysisFileName("/d/AMP.CKT", 0, "SA", true), "/d/AMP_CKT.TSA");
    EXPECT_EQ(MakeAnalysisFileName("/d/amp.tno", 0, "NO", false), "/d/amp.tno");
    EXPECT_EQ(MakeAnalysisFileName("/d.x/AMP", 1, "NO", false), "/d.x/AMP.ANO");
    const std::string deep = "/" + std::string(400, 'a') + "/c.cir";
    EXPECT_EQ(MakeAnalysisFileName(deep, 2, "NO", false), "/" + std::string(400, 'a') + "/c.DNO");
}

std::string Unix(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

class NumericOutputFile : public ::testing::Test {
protected:
    void SetUp() override {
        out_.SetPath(dir_.File("amp.TNO"));
        ParseFormatSpec(&out_.valueFormat, "3");
    }
    std::string Content() { return Unix(twtest::ReadWholeFile(out_.Path())); }
    twtest::TempDir dir_{"tw_numout"};
    NumericOutput out_;
};

TEST_F(NumericOutputFile, IsCreatedOnlyWhenWantedAndAnEmptyOneIsRemoved) {
    ASSERT_EQ(out_.Begin(false), 0);
    EXPECT_FALSE(out_.IsOpen());
    EXPECT_FALSE(out_.RemoveIfEmpty());
    ASSERT_EQ(out_.Begin(true), 0);
    ASSERT_TRUE(out_.IsOpen());
    out_.Close();
    EXPECT_TRUE(out_.RemoveIfEmpty());
    EXPECT_EQ(twtest::ReadWholeFile(out_.Path()), "");
}

// An output named by a link (to a device, to an empty file of the user's)
// that the run left empty keeps its link.
TEST_F(NumericOutputFile, AnEmptyOutputBehindALinkKeepsTheLink) {
    const std::string empty = dir_.File("empty.txt");
    std::ofstream{empty}.flush();
    for (const std::string& target : {std::string("/dev/null"), empty}) {
        SCOPED_TRACE(target);
        std::filesystem::remove(out_.Path());
        std::filesystem::create_symlink(target, out_.Path());
        EXPECT_FALSE(out_.RemoveIfEmpty());
        EXPECT_TRUE(std::filesystem::is_symlink(out_.Path()));
        EXPECT_TRUE(std::filesystem::exists(target));
    }
}

TEST_F(NumericOutputFile, AMessageRoutedAfterTheRunClosedTheFileIsAppended) {
    ASSERT_EQ(out_.Begin(true), 0);
    out_.headerWritten = true;
    out_.Printf("run 1\n");
    out_.Close();
    SetRoutedNumericOutput(&out_);
    EXPECT_TRUE(RouteMessageToNumericOutput("Warning:", "late"));
    SetRoutedNumericOutput(nullptr);
    EXPECT_FALSE(RouteMessageToNumericOutput("Warning:", "lost"));
    EXPECT_FALSE(out_.IsOpen());
    EXPECT_EQ(Content(), "run 1\nWarning: late\n");
    EXPECT_TRUE(out_.messagesWritten);
    EXPECT_FALSE(out_.RemoveIfEmpty());
}

// Helpers that keep what is offered and make it later, last offered first.
class HeldPieces final : public OutputHelpers {
public:
    void Offer(std::shared_ptr<OutputPiece> piece) override { held.push_back(std::move(piece)); }
    std::vector<std::shared_ptr<OutputPiece>> held;
};

// Pieces made elsewhere, in any order and on another thread or never, take
// their places in the file among the text written around them, in the
// output's width; what no helper made is made when the writer needs it.
TEST_F(NumericOutputFile, PiecesMadeElsewhereKeepTheirPlaces) {
    ASSERT_EQ(out_.Begin(true), 0);
    out_.headerWritten = true;
    out_.width = 40;
    HeldPieces helpers;
    out_.SetHelpers(&helpers);
    out_.Printf("a\n");
    for (int i = 1; i <= 3; ++i) {
        out_.WriteMadeElsewhere([i](NumericOutput& o) { o.Printf("piece %d of width %d\n", i, o.width); });
        out_.Printf("after %d\n", i);
    }
    ASSERT_EQ(helpers.held.size(), 3u);
    std::thread helper([&] {
        helpers.held[2]->Make();
        helpers.held[1]->Make();
    });
    helper.join();
    out_.SetHelpers(nullptr);
    out_.Printf("end\n");  // waits behind the first piece, which the close makes
    out_.Close();
    EXPECT_EQ(Content(),
              "a\npiece 1 of width 40\nafter 1\npiece 2 of width 40\nafter 2\npiece 3 of width 40\nafter 3\nend\n");
}

// Helpers that make what is offered as they are told and keep what comes
// back once written.
class ReturningHelpers final : public OutputHelpers {
public:
    void Offer(std::shared_ptr<OutputPiece> piece) override { held.push_back(std::move(piece)); }
    void Written(OutputPiece& piece) override { back.emplace_back(piece.Maker(), piece.TakeText()); }
    std::vector<std::shared_ptr<OutputPiece>> held;
    std::vector<std::pair<int, std::string>> back;
};

// A helper makes a piece in the memory of a text it had back (whatever that
// held), and has each of its pieces back once written, in the file's order;
// what the writer made itself comes back as the writer's (-1).
TEST_F(NumericOutputFile, PiecesGoBackToTheirMakersOnceWritten) {
    ASSERT_EQ(out_.Begin(true), 0);
    out_.headerWritten = true;
    ReturningHelpers helpers;
    out_.SetHelpers(&helpers);
    for (int i = 0; i < 3; ++i) out_.WriteMadeElsewhere([i](NumericOutput& o) { o.Printf("piece %d\n", i); });
    ASSERT_EQ(helpers.held.size(), 3u);
    std::string used(4096, 'x');
    used = "a text written before";
    const char* memory = used.data();
    std::thread helper([&] {
        helpers.held[1]->Make(std::move(used), 8);
        helpers.held[0]->Make(std::string(), 7);
    });
    helper.join();
    out_.Printf("end\n");
    out_.Close();
    out_.SetHelpers(nullptr);
    EXPECT_EQ(Content(), "piece 0\npiece 1\npiece 2\nend\n");
    // (in the file's line ends, which their makers wrote)
    const std::vector<std::pair<int, std::string>> expected = {
        {7, "piece 0\r\n"}, {8, "piece 1\r\n"}, {-1, "piece 2\r\n"}};
    EXPECT_EQ(helpers.back, expected);
    ASSERT_EQ(helpers.back.size(), 3u);
    EXPECT_EQ(helpers.back[1].second.data(), memory);
}

// A piece made elsewhere takes the file's CR LF line ends as it is made: its
// bytes are those of the same texts written in place, after a CR or not,
// opening with a LF or not, with CR LF, lone CRs and runs of LFs.
TEST_F(NumericOutputFile, PiecesMadeElsewhereEndTheirLinesAsTheFileDoes) {
    const char* const texts[] = {"\nopen\n", "a\nb\r\nc\rd\n\n\ne", "\r", "\n", "\r\n\n", "plain"};
    std::string written[2];
    for (int elsewhere = 0; elsewhere < 2; ++elsewhere) {
        ASSERT_EQ(out_.Begin(true), 0);
        out_.headerWritten = true;
        HeldPieces helpers;
        if (elsewhere) out_.SetHelpers(&helpers);
        for (const char* before : {"end\r", "end\n", "end"})
            for (const char* text : texts) {
                out_.Printf("%s", before);
                if (elsewhere)
                    out_.WriteMadeElsewhere([text](NumericOutput& o) { o.Printf("%s", text); });
                else
                    out_.Printf("%s", text);
            }
        std::thread helper([&] {
            for (size_t i = 0; i < helpers.held.size(); i += 2) helpers.held[i]->Make();
        });
        helper.join();
        out_.SetHelpers(nullptr);
        out_.Printf("\nlast\n");
        ASSERT_EQ(out_.Close(), 0);
        written[elsewhere] = twtest::ReadWholeFile(out_.Path());
    }
    EXPECT_NE(written[0].find("\r\n"), std::string::npos);
    EXPECT_EQ(written[1], written[0]);
}

// A new run's text goes beside the previous output, which stays whole until
// the run ends (a run killed half way costs nothing); a disk that fills up at
// the end keeps the old output and names the file that failed.
TEST_F(NumericOutputFile, ThePreviousOutputStaysUntilTheRunEnds) {
    dir_.Write("amp.TNO", "old run\n");
    ASSERT_EQ(out_.Begin(true), 0);
    out_.headerWritten = true;
    out_.Printf("new run\n");
    out_.Pause();
    SetRoutedNumericOutput(&out_);
    EXPECT_TRUE(RouteMessageToNumericOutput("Warning:", "during"));
    SetRoutedNumericOutput(nullptr);
    EXPECT_EQ(Content(), "old run\n");
    ASSERT_EQ(out_.Close(), 0);
    EXPECT_EQ(Content(), "new run\nWarning: during\n");

    ASSERT_EQ(out_.Begin(true), 0);
    out_.Printf("cut short\n");
    {
        twtest::FailingWrites full("/amp.TNO", kResultNoSpace);
        SetPendingText("deck.ckt");
        EXPECT_EQ(out_.Close(), kResultWriteError);
        EXPECT_EQ(full.failed, 1);
    }
    EXPECT_EQ(PendingText(), out_.Path());
    EXPECT_EQ(Content(), "new run\nWarning: during\n");
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".~tw"), std::string::npos) << entry.path();
}

TEST_F(NumericOutputFile, LimitsHeaderNamesTheTemperatureMethod) {
    AnalysisSettings settings;
    AnalysisKindSettings& tran = settings.kinds[0];
    const char* texts[] = {"1u", "0", "51", "100,0,25"};
    for (int i = 0; i < 4; ++i) SetString(&tran.limits[i], texts[i]);
    tran.temperatureType = 2;
    tran.optionWord = 0x40;
    ASSERT_EQ(out_.Begin(true), 0);
    out_.WriteLimitsHeader(tran, 0);
    out_.Close();
    EXPECT_EQ(Content(),
              "\nLimits\n======\n"
              "Time Range           1u\n"
              "Maximum Time Step    0\n"
              "Number of Points     51\n"
              "Temperature          Log 100,0,25\n"
              "Run Options          Normal\n"
              "State Variables      Zero\n"
              "Operating Point      On\n"
              "Operating Point Only Off\n");
}

// A transient run of four stored points: T, V(1) and a curve of a stateful
// expression whose first two rows have no value.
class FakeRun : public CurvePointSource {
public:
    double Value(int column, int index) override { return columns.at(column).at(static_cast<size_t>(index)); }
    std::string DigitalText(const NumericCurve&, double value) override { return value > 0.5 ? "1" : "0"; }
    std::map<int, std::vector<double>> columns = {
        {0, {0, 1e-6, 2e-6, 3e-6}},
        {1, {0, 1, 2, 3}},
        {2, {5, 5, 5, 5}},
    };
};

TEST_F(NumericOutputFile, ASmallRunIsLaidOutLineByLine) {
    out_.width = 80;
    ASSERT_EQ(out_.Begin(true), 0);
    out_.WriteSectionTitle("Warnings");
    out_.WriteCaptionBox("Temperature=27\n");

    OperatingPointData op;
    op.nodeNames = {"1", "2", "OUT", ""};
    op.nodeVoltages = {1, 2.5, -0.25, 0};
    op.inductorNames = {"L1"};
    op.inductorCurrents = {1e-3};
    out_.WriteOperatingPoint(op);

    DeviceTableSection resistors;
    resistors.title = "Resistor Devices";
    resistors.labelWidth = 13;
    resistors.usingModelRow = false;
    DeviceTableRow heading;
    heading.kind = DeviceTableRow::kHeading;
    heading.label = "\nPower Terms:";
    DeviceTableRow pd;
    pd.label = "PD";
    for (int i = 1; i <= 6; ++i) {
        resistors.names.push_back("R" + std::to_string(i));
        resistors.models.push_back("");
        resistors.hasModel.push_back(false);
        pd.values.push_back(i * 1e-3);
    }
    resistors.rows = {heading, pd};
    out_.WriteDeviceTables({}, {resistors}, false, true, false, false);

    FakeRun run;
    std::vector<NumericCurve> curves(2);
    curves[0].xExpression = "T";
    curves[0].yExpression = "v(1)";
    curves[0].yColumn = 1;
    curves[1].xExpression = "T";
    curves[1].yExpression = "sdt(v(2))";
    curves[1].yColumn = 2;
    curves[1].leadingEmptyRows = 2;
    for (NumericCurve& c : curves) {
        c.lastIndex = 3;
        c.scaleFactorX = c.scaleFactorY = "None";
        ParseFormatSpec(&c.formatX, "3");
        ParseFormatSpec(&c.formatY, "3");
    }
    curves[0].unitsY = "V";
    ChooseCurvePrintColumns(curves);
    EXPECT_TRUE(curves[0].printX);
    EXPECT_FALSE(curves[1].printX);
    out_.curveOutputWanted = true;
    out_.WriteCurveTables(run, curves, 0, 3e-6, 4, false);
    out_.Close();
    EXPECT_EQ(Content(), R"(
Warnings
========


*****************************************************
***                Temperature=27                 ***
*****************************************************

Temperature=27


DC Operating Point Voltages
===========================
Node          Voltage  Node          Voltage  Node          Voltage 
1              1.000   2              2.500   OUT         -250.000m 
mem error      0.000  


DC Operating Point Inductor Current
===================================
 Inductor     Current   Inductor     Current   Inductor     Current 
L1             1.000m 


Resistor Devices
================
Instance:                R1            R2            R3            R4            R5
Power Terms:
PD                   1.000m        2.000m        3.000m        4.000m        5.000m


Instance:                R6
Power Terms:
PD                   6.000m


          T   v(1) sdt(v(2))
               (V)          
      0.000  0.000       N/A
   1.000E-6  1.000       N/A
   2.000E-6  2.000     5.000
   3.000E-6  3.000     5.000
)");
}

// A block of the device table carries the model row while any device from its
// first one to the section's end names a model: seven devices in two blocks,
// with a model name for every device or with the names stopping after the
// last device that has one (a model without a name shows no row).
TEST_F(NumericOutputFile, ADeviceBlockShowsTheModelRowWhileModelsFollow) {
    struct Case {
        int modelAt;  // -1: no device names a model
        int modelRows;
    } cases[] = {{-1, 0}, {1, 1}, {4, 1}, {5, 2}, {6, 2}};
    for (const bool stopsShort : {false, true})
        for (const Case& c : cases) {
            out_.width = 80;
            ASSERT_EQ(out_.Begin(true), 0);
            DeviceTableSection section;
            section.title = "Resistor Devices";
            section.labelWidth = 13;
            section.usingModelRow = true;
            DeviceTableRow pd;
            pd.label = "PD";
            for (int i = 0; i < 7; ++i) {
                section.names.push_back("R" + std::to_string(i + 1));
                section.models.push_back(i == c.modelAt ? "RMOD" : "");
                section.hasModel.push_back(i == c.modelAt);
                pd.values.push_back(1e-3);
            }
            if (stopsShort) {
                section.models.resize(static_cast<size_t>(c.modelAt + 1));
                section.models.shrink_to_fit();
                section.hasModel.back() = true;  // a model without a name
            }
            section.rows = {pd};
            out_.WriteDeviceTables({}, {section}, false, true, false, false);
            out_.Close();
            const std::string text = Content();
            int rows = 0;
            for (size_t at = text.find("Using model:"); at != std::string::npos; at = text.find("Using model:", at + 1))
                ++rows;
            EXPECT_EQ(rows, c.modelRows) << "model at " << c.modelAt << (stopsShort ? ", names stop short\n" : "\n")
                                         << text;
            EXPECT_EQ(text.find("RMOD") != std::string::npos, c.modelAt >= 0);
        }
}

// The device values are put into words while the columns are measured, a
// device at a time, and written a row of a block at a time: each cell still
// shows its own device's value of its own row, in every section and block,
// with runs of one value and a value that widens the columns among them.
// The same whether the cells' texts are kept from measuring to writing or,
// past their bound, formatted again.
TEST_F(NumericOutputFile, DeviceTableCellsShowTheirOwnDevicesValues) {
    for (const size_t bound : {size_t{1} << 20, size_t{40}}) {
        SCOPED_TRACE(bound);
        const int count = 12;
        out_.keptTextBound = bound;
        out_.width = 80;
        ASSERT_EQ(out_.Begin(true), 0);
        std::map<std::string, std::vector<double>> values;  // by device: PD, Ir
        std::vector<DeviceTableSection> sections(2);
        for (size_t s = 0; s < sections.size(); ++s) {
            DeviceTableSection& section = sections[s];
            section.title = s ? "Capacitor Devices" : "Resistor Devices";
            section.labelWidth = 13;
            section.usingModelRow = false;
            DeviceTableRow heading, pd, ir;
            heading.kind = DeviceTableRow::kHeading;
            heading.label = "\nPower Terms:";
            pd.label = "PD";
            ir.label = "Ir";
            for (int i = 0; i < count; ++i) {
                const std::string name = (s ? "C" : "R") + std::to_string(i + 1);
                const double power = i % 3 ? 0 : 1e-3 * (i + 1);
                const double current = s && i == 7 ? 1.5e20 : (i + 1) * 1.25e-6 * (s ? -1 : 1);
                section.names.push_back(name);
                section.models.push_back("");
                section.hasModel.push_back(false);
                pd.values.push_back(power);
                ir.values.push_back(current);
                values[name] = {power, current};
            }
            section.rows = {heading, pd, ir};
        }
        out_.WriteDeviceTables({}, sections, false, true, false, false);
        out_.Close();
        const std::string text = Content();
        const auto words = [](const std::string& line) {
            std::vector<std::string> out;
            size_t at = 0;
            while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
                const size_t end = std::min(line.find(' ', at), line.size());
                out.push_back(line.substr(at, end - at));
                at = end;
            }
            return out;
        };
        const auto expected = [&](double value) {
            char buffer[50];
            FormatNumber(buffer, sizeof buffer, value, out_.valueFormat.digits,
                         static_cast<char>(out_.valueFormat.style), kNumLeadingBlank | kNumKeepZeros);
            return words(buffer).front();
        };
        std::vector<std::string> block;
        int cells = 0;
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = std::min(text.find('\n', start), text.size());
            const std::vector<std::string> line = words(text.substr(start, end - start));
            start = end + 1;
            if (line.empty()) continue;
            if (line[0] == "Instance:") block.assign(line.begin() + 1, line.end());
            if (line[0] != "PD" && line[0] != "Ir") continue;
            const size_t row = line[0] == "PD" ? 0 : 1;
            ASSERT_EQ(line.size(), block.size() + 1) << text;
            for (size_t j = 0; j < block.size(); ++j, ++cells)
                ASSERT_EQ(line[j + 1], expected(values.at(block[j])[row])) << block[j] << " " << line[0];
        }
        EXPECT_EQ(cells, 2 * 2 * count);
    }
}

// A model table's cells show each device's own model's values, whether its
// neighbour has the same model or not, in every block of columns.
TEST_F(NumericOutputFile, ModelTableCellsShowTheirOwnDevicesModelValues) {
    out_.width = 80;
    ASSERT_EQ(out_.Begin(true), 0);
    ModelParameterTable table;
    table.description = "Diode";
    table.parameterNames = {"IS", "TYPE"};
    const std::vector<std::string> models = {"DA", "DB", "DC"};
    for (size_t m = 0; m < models.size(); ++m) {
        ModelParameterValue is, type;
        is.defined = type.defined = true;
        is.number = 1e-14 * static_cast<double>(m + 1);
        type.kind = kParamText;
        type.text = m == 2 ? "WIDE_TEXT_VALUE" : models[m];
        table.values.push_back({is, type});
    }
    const size_t of[] = {0, 0, 1, 0, 2, 2, 0, 1, 1, 0, 0, 2, 1};
    std::map<std::string, size_t> modelOf;
    for (size_t i = 0; i < std::size(of); ++i) {
        const std::string name = "D" + std::to_string(i + 1);
        table.deviceNames.push_back(name);
        table.modelNames.push_back(models[of[i]]);
        table.valueRow.push_back(of[i]);
        modelOf[name] = of[i];
    }
    out_.WriteDeviceTables({table}, {}, true, true, false, false);
    out_.Close();
    const std::string text = Content();
    const auto words = [](const std::string& line) {
        std::vector<std::string> out;
        size_t at = 0;
        while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
            const size_t end = std::min(line.find(' ', at), line.size());
            out.push_back(line.substr(at, end - at));
            at = end;
        }
        return out;
    };
    const auto expected = [&](size_t model, bool number) {
        if (!number) return table.values[model][1].text;
        char buffer[50];
        FormatNumber(buffer, sizeof buffer, table.values[model][0].number, out_.valueFormat.digits,
                     static_cast<char>(out_.valueFormat.style), kNumLeadingBlank | kNumKeepZeros);
        return words(buffer).front();
    };
    std::vector<std::string> block;
    size_t cells = 0, blocks = 0, start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::vector<std::string> line = words(text.substr(start, end - start));
        const size_t length = end - start;
        start = end + 1;
        if (line.empty()) continue;
        if (line[0] == "Instance:") {
            block.assign(line.begin() + 1, line.end());
            ++blocks;
        }
        if (line[0] != "IS" && line[0] != "TYPE") continue;
        EXPECT_LE(length, 80u) << text;
        ASSERT_EQ(line.size(), block.size() + 1) << text;
        for (size_t j = 0; j < block.size(); ++j, ++cells)
            ASSERT_EQ(line[j + 1], expected(modelOf.at(block[j]), line[0] == "IS")) << block[j] << "\n" << text;
    }
    EXPECT_GT(blocks, 1u) << text;
    EXPECT_EQ(cells, 2 * std::size(of));
}

// Each node shows its own voltage, whether the texts are kept from measuring
// to writing or, past their bound, formatted again.
TEST_F(NumericOutputFile, OperatingPointCellsShowTheirOwnNodesVoltages) {
    for (const size_t bound : {size_t{1} << 20, size_t{40}}) {
        SCOPED_TRACE(bound);
        const int count = 40;
        out_.keptTextBound = bound;
        out_.width = 80;
        ASSERT_EQ(out_.Begin(true), 0);
        OperatingPointData op;
        std::map<std::string, double> voltages;
        for (int i = 0; i < count; ++i) {
            op.nodeNames.push_back("N" + std::to_string(i + 1));
            op.nodeVoltages.push_back(i % 5 ? (i + 1) * 1.25e-4 * (i % 2 ? -1 : 1) : 0.0);
            voltages[op.nodeNames.back()] = op.nodeVoltages.back();
        }
        out_.WriteOperatingPoint(op);
        out_.Close();
        const std::string text = Content();
        std::istringstream lines(text);
        std::string line;
        int cells = 0;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string name, value;
            while (words >> name >> value) {
                const auto found = voltages.find(name);
                if (found == voltages.end()) continue;
                char buffer[50];
                FormatNumber(buffer, sizeof buffer, found->second, out_.valueFormat.digits,
                             static_cast<char>(out_.valueFormat.style), kNumLeadingBlank | kNumKeepZeros);
                std::istringstream formatted(buffer);
                std::string expected;
                formatted >> expected;
                ASSERT_EQ(value, expected) << name;
                ++cells;
            }
        }
        EXPECT_EQ(cells, count);
    }
}

// A long table reads its stored points in windows, or from a copy when it is
// made on another thread: both give the same bytes, for rows before the first
// point, between points, past the last and beyond the first window, in blocks
// of rows longer than one write.
TEST_F(NumericOutputFile, ALongTableReadsTheSameInPlaceAsFromACopy) {
    FakeRun run;
    run.columns.clear();
    for (int i = 0; i < 1500; ++i) {
        run.columns[0].push_back(i * 1e-6 + (i % 7) * 1e-8);
        run.columns[1].push_back(std::sin(i * 0.01));
        run.columns[2].push_back(1500.0 - i);
    }
    std::vector<NumericCurve> curves(2);
    for (int i = 0; i < 2; ++i) {
        curves[static_cast<size_t>(i)].xExpression = "T";
        curves[static_cast<size_t>(i)].yExpression = i ? "v(2)" : "v(1)";
        curves[static_cast<size_t>(i)].yColumn = i + 1;
        curves[static_cast<size_t>(i)].lastIndex = i ? 1499 : 1200;
    }
    ChooseCurvePrintColumns(curves);
    out_.curveOutputWanted = true;
    std::string tables[2];
    for (int copy = 0; copy < 2; ++copy) {
        ASSERT_EQ(out_.Begin(true), 0);
        if (copy) {
            CopiedCurvePoints copied(run, curves);
            out_.WriteCurveTables(copied, curves, -2e-6, 1.6e-3, 1601, false);
        } else {
            out_.WriteCurveTables(run, curves, -2e-6, 1.6e-3, 1601, false);
        }
        out_.Close();
        tables[copy] = Content();
    }
    EXPECT_GT(tables[0].size(), size_t{40000});
    EXPECT_EQ(tables[0], tables[1]);
}

}  // namespace

namespace {

TEST(Interpolation, FollowsTheStoredPointsAndItsModes) {
    FakeRun run;
    run.columns[3] = {0, 0, 100, 1000};
    struct Case {
        double x;
        bool hold;
        int yColumn, flags, start;
        double value;
        int index;
    } cases[] = {
        {1.5e-6, false, 1, 0, 0, 1.5, 1},    // inside an interval
        {2e-6, false, 1, 0, 0, 2, 2},        // on a stored point
        {1.5e-6, true, 1, 0, 0, 1, 1},       // held at the point before
        {-1e-6, false, 1, 0, 0, -1, 0},      // before the first point: extrapolated
        {9e-6, false, 1, 0, 0, 3, 3},        // beyond the last point
        {0.5e-6, false, 3, 2, 0, 1e-50, 0},  // log Y between two zeros
        {2.5e-6, false, 3, 2, 0, std::sqrt(1e5), 2},
        {2.5e-6, false, 1, 0, 2, 2.5, 2},  // resumed from a cursor
    };
    for (const Case& c : cases) {
        double value = 0;
        EXPECT_EQ(InterpolateAtX(run, &value, c.x, c.hold, 0, c.yColumn, 3, c.start, c.flags), c.index) << c.x;
        EXPECT_NEAR(value, c.value, 1e-9 * std::max(1.0, std::fabs(c.value))) << c.x;
    }
    // A sweep stored downwards: beyond its last (smallest) x the value holds,
    // above its first (largest) x it is extrapolated.
    FakeRun down;
    down.columns[0] = {3e-6, 2e-6, 1e-6, 0};
    down.columns[1] = {3, 2, 1, 0};
    struct DownCase {
        double x;
        int start;
        double value;
        int index;
    } downCases[] = {
        {-1e-6, 2, 0, 3},      // below the last point, resumed near the end
        {-1e-6, 0, 0, 3},      // and from the start
        {1.5e-6, 0, 1.5, 1},   // inside an interval
        {4e-6, 0, 4, 0},       // above the first point: extrapolated
    };
    for (const DownCase& c : downCases) {
        double value = 0;
        EXPECT_EQ(InterpolateAtX(down, &value, c.x, false, 0, 1, 3, c.start, 0), c.index) << c.x;
        EXPECT_NEAR(value, c.value, 1e-9) << c.x;
    }
    EXPECT_DOUBLE_EQ(InterpolateLinear(4, 2, 7, 5, 5), 3);
}

class LogFrequencyRun : public NumericOutputFile {
protected:
    std::string Table(std::vector<double> frequencies, int n = 3) {
        FakeRun run;
        run.columns = {{0, frequencies}, {1, std::vector<double>(frequencies.size(), 1.0)}};
        std::vector<NumericCurve> curves(1);
        curves[0].xExpression = "F";
        curves[0].yExpression = "v(1)";
        curves[0].yColumn = 1;
        curves[0].lastIndex = static_cast<int>(frequencies.size()) - 1;
        ChooseCurvePrintColumns(curves);
        EXPECT_EQ(out_.Begin(true), 0);
        out_.curveOutputWanted = true;
        out_.WriteCurveTables(run, curves, 10, 1000, n, true);
        out_.Close();
        return Content();
    }
};

TEST_F(LogFrequencyRun, NeedsAPositiveStart) {
    EXPECT_EQ(Table({0, 10, 100}), "  F v(1)\n        \n");
    EXPECT_EQ(Table({10, 100, 1000}),
              "          F   v(1)\n                  \n     10.000  1.000\n    100.000  1.000\n   1000.000  1.000\n");
}

// A sweep of one frequency is a table of one row; so is a sweep of two asked
// for one row, and two points step by their ratio.
TEST_F(LogFrequencyRun, OnePointIsARow) {
    EXPECT_EQ(Table({10}, 1), "        F   v(1)\n                \n   10.000  1.000\n");
    EXPECT_EQ(Table({10, 100}, 1), "        F   v(1)\n                \n   10.000  1.000\n");
    // The third row, past the last point, holds the last point's values.
    EXPECT_EQ(Table({10, 100}),
              "         F   v(1)\n                 \n    10.000  1.000\n   100.000  1.000\n   100.000  1.000\n");
}

// A frequency column scaled to K from 1 Hz up keeps the digits that tell its
// rows apart (1 Hz and 1.259 Hz both printed 0.001); a column whose format
// already does keeps its digits, in a log sweep and a linear one.
TEST_F(NumericOutputFile, AnXColumnKeepsTheDigitsThatTellItsRowsApart) {
    struct Case {
        const char* name;
        double start, end;
        int n;
        bool log;
        const char* scale;
        double sample;
        const char* firstTwo;  // the x cells of the first two rows
    };
    const Case cases[] = {
        {"log 1 Hz to 1 KHz in K", 1, 1000, 31, true, "Auto", 1000, "0.0010 0.0013"},
        {"log under a scale letter per cell", 1, 1000, 31, true, "None", 1000, "0.0010K 0.0013K"},
        {"log 10 Hz to 1 KHz unscaled", 10, 1000, 3, true, "Auto", 1, "10.000 100.000"},
        {"linear steps the format shows", 0, 1000, 101, false, "Auto", 1000, "0.000 0.010"},
        {"linear steps finer than it", 0, 1, 1001, false, "Auto", 1000, "0.000000 0.000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRun run;
        std::vector<double> x(static_cast<size_t>(c.n));
        for (int i = 0; i < c.n; ++i)
            x[static_cast<size_t>(i)] =
                c.log ? c.start * std::pow(c.end / c.start, double(i) / (c.n - 1)) : c.start + (c.end - c.start) * i / (c.n - 1);
        run.columns = {{0, x}, {1, std::vector<double>(x.size(), 1.0)}};
        std::vector<NumericCurve> curves(1);
        curves[0].xExpression = "F";
        curves[0].yExpression = "v(1)";
        curves[0].yColumn = 1;
        curves[0].lastIndex = c.n - 1;
        curves[0].scaleFactorX = c.scale;
        curves[0].formatX.SetScaleForValue(c.sample);
        ChooseCurvePrintColumns(curves);
        ASSERT_EQ(out_.Begin(true), 0);
        out_.curveOutputWanted = true;
        out_.WriteCurveTables(run, curves, c.start, c.end, c.n, c.log);
        out_.Close();
        std::istringstream lines(Content());
        std::string line, cell, rest;
        std::vector<std::string> cells;
        std::set<std::string> distinct;
        std::getline(lines, line);
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            std::istringstream row(line);
            row >> cell >> rest;
            cells.push_back(cell);
            distinct.insert(cell);
        }
        ASSERT_EQ(cells.size(), static_cast<size_t>(c.n));
        EXPECT_EQ(distinct.size(), cells.size());
        EXPECT_EQ(cells[0] + " " + cells[1], c.firstTwo);
    }
}

// A one-point sweep prints its one row in every run of a series: the run's
// points lie anywhere in the store (first..last), and its rows are the n
// asked for, not a count the store's size decides.
TEST_F(NumericOutputFile, EachRunOfOnePointPrintsOneRow) {
    FakeRun run;
    run.columns = {{0, {10, 10, 10}}, {1, {5, 6, 7.5}}};
    for (int index = 0; index < 3; ++index) {
        std::vector<NumericCurve> curves(1);
        curves[0].xExpression = "DCINPUT1";
        curves[0].yExpression = "V(2)";
        curves[0].yColumn = 1;
        curves[0].firstIndex = curves[0].lastIndex = index;
        ChooseCurvePrintColumns(curves);
        ASSERT_EQ(out_.Begin(true), 0);
        out_.curveOutputWanted = true;
        out_.WriteCurveTables(run, curves, 10, 10, 1, false);
        out_.Close();
        const std::string values[] = {"5.000", "6.000", "7.500"};
        EXPECT_EQ(Content(), "  DCINPUT1   V(2)\n                 \n    10.000  " + values[index] + "\n") << index;
    }
}

// A digital curve's row shows the last stored point at or before its time: a
// change is stored as two points at one time (the old state, then the new),
// and a pulse between two rows leaves its points behind the second.
TEST(Interpolation, HoldTakesTheLastPointAtOrBeforeX) {
    FakeRun run;
    run.columns = {{0, {0, 10, 10, 15, 15, 20}}, {1, {0, 0, 1, 1, 0, 0}}, {2, {0, 10, 10, 15, 15, 20}}};
    struct Case {
        double x;
        int start;
        double value;
        int index;
    } cases[] = {
        {5, 0, 0, 0},    // between two stored points
        {10, 0, 1, 2},   // on a change: the new state
        {12, 0, 1, 2},   //
        {15, 0, 0, 4},   // on the pulse's end
        {15, 1, 0, 4},   // resumed from a cursor
        {15 * (1 - 1e-14), 0, 0, 4},  // a row's time short of it by rounding
        {14.9, 0, 1, 2},  // a row's time short of it by more
        {20, 0, 0, 5},   // the last point
        {25, 3, 0, 5},   // beyond it
    };
    for (const Case& c : cases) {
        double value = -1;
        EXPECT_EQ(InterpolateAtX(run, &value, c.x, true, 2, 1, 5, c.start, 0), c.index) << c.x;
        EXPECT_EQ(value, c.value) << c.x;
    }
}

// The header texts of the title block are expanded and laid out left, centre
// and right, each of as many lines as its backslash-n pairs make, framed in
// the report's width.
TEST_F(NumericOutputFile, TheTitleBlockExpandsAndLaysOutItsTexts) {
    out_.width = 40;
    out_.kind = 2;
    out_.documentName = "/work/amp.v2.cir";
    ASSERT_EQ(out_.Begin(true), 0);
    const std::string texts[3] = {"$name\\nleft two", "$Analysis", "$nameext"};
    out_.WriteTitleBlock(texts);
    out_.Close();
    EXPECT_EQ(Content(), std::string(40, '*') + "\n"
                         "*** amp       DC Analysis amp.v2.cir ***\n"
                         "*** left two                         ***\n" +
                         std::string(40, '*') + "\n");
}

}  // namespace
