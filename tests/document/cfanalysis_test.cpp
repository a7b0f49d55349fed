// The analysis settings sections: each written and read back gives the same
// values, and the key groups write exactly their keys under each version.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/preferences.h"
#include "core/sectionfile.h"
#include "document/cfanalysis.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "document/cirio.h"
#include "tests/support/plot_defaults.h"
#include "tests/support/tempdir.h"

namespace {

// Checks that analysis settings survive being written as section text and read back, under format
// versions 5.20, 6.00, 7.00 and 8.01. A writing helper runs a serializer on a temporary file and
// returns its text; a reading helper walks text section by section and passes each header to a
// dispatcher that fills a fresh settings object. Most tests fill the settings, check the text,
// read it back, compare fields and often write once more to compare texts. The last tests go
// through whole circuit files and the global preferences. Reading depends on each section function
// leaving the next header in the file object, or an empty one at the end.
constexpr int32_t cfat_V520 = 0x50014, cfat_V600 = 0x60000, cfat_V700 = 0x70000, cfat_V801 = 0x80001;

// Writes through `body` into a temporary file and hands back the text.
std::string cfat_Write(int32_t version, const std::function<void(SectionFile&)>& body) {
    twtest::TempDir dir("cfat");
    // A failure comes back as the text itself, so a comparison with the expected output shows the
    // reason in its message.
    if (!dir.Valid()) return "mkdtemp failed";
    const std::string path = dir.File("a.cir");
    {
        // The writer lives in an inner block, so it is closed and destroyed before the same path
        // is opened for reading.
        CircuitFile out;
        if (out.CreateText(path.c_str()) != 0) return "create failed";
        // Both version fields are set before the body runs, because the serializers pick their
        // keys by version. The major number is in the upper 16 bits and the minor in the lower:
        // 0x50014 is 5.20, as 0x14 is 20.
        out.targetVersion = version;
        out.version = version;
        body(out);
        out.Close();
    }
    std::string text;
    // Binary mode keeps the "\r\n" line ends as written; cfat_Keys and cfat_Has both search for
    // them. If the file cannot be opened, the result is an empty string.
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
        fclose(f);
    }
    return text;
}

// Reads every section of `text`, handing each to `serve` with its header
// just read; a non-zero result ends the read.
int cfat_Read(const std::string& text, int32_t version,
              const std::function<int(SectionFile&, const std::string&)>& serve) {
    // The object has to be a CircuitFile and not a plain SectionFile, since cfat_Serve casts it
    // down for plot objects.
    CircuitFile in;
    // AttachMemory is given a writable pointer, so the caller's const text is copied first.
    std::string copy = text;
    in.AttachMemory(copy.data(), long(copy.size()), false);
    in.targetVersion = version;
    in.version = version;
    // The first header has to be read here, because no section function has run yet to leave one
    // behind. Empty text, or text that starts with anything but a header, gives -1.
    if (in.ReadLongLine() != 0 || in.lineBuffer == nullptr || in.lineBuffer[0] != '[') return -1;
    std::string header = in.lineBuffer;
    for (;;) {
        int result = serve(in, header);
        if (result != 0) return result;
        // A section function stops at the next header and leaves it in currentSection; an empty
        // one means the text is used up. For "[Limits]...[Stepping]..." the loop serves twice and
        // then returns 0.
        if (in.currentSection[0] == 0) return 0;
        header = in.currentSection;
    }
}

// Picks the section function for a header, which must match exactly, brackets included. The result
// goes straight back to cfat_Read, where a non-zero value stops the reading.
int cfat_Serve(SectionFile& file, const std::string& header, AnalysisSettings* settings) {
    if (header == "[Limits]") return SerializeLimitsSection(file, settings);
    if (header == "[Stepping]") return SerializeSteppingSection(file, settings);
    if (header == "[Monte Carlo Options]") return SerializeMonteCarloOptionsSection(file, settings);
    // This header names no plot kind, so none is passed from here; a row ends up under the kind
    // that its own "Analysis" key names.
    if (header == "[WaveForm]") return SerializeWaveFormSection(file, settings, -1);
    if (header == "[Analysis]") return SerializeAnalysisSection(file, settings);
    // The position in this table is the window type passed on, so the order matters: "[Graph 3D]"
    // is entry 2 and is read as type 2.
    static const char* const windows[] = {"[FFT]", "[Performance]", "[Graph 3D]", "[Monte Carlo]"};
    for (int type = 0; type < 4; ++type)
        if (header == windows[type]) return SerializeAnalysisWindowSection(file, settings, type);
    // The cast holds only because cfat_Read creates a CircuitFile; handing this function any other
    // SectionFile would be undefined behaviour.
    if (header == "[AObject]") return ReadPlotObject(static_cast<CircuitFile&>(file), settings);
    if (header == "[FFT WaveForm]") return SerializeWindowCurveSection(file, settings, kWindowFFT);
    if (header == "[Performance WaveForm]") return SerializeWindowCurveSection(file, settings, kWindowPerformance);
    // Here too the position is the argument: 0 is Transient, 1 AC, 2 DC and 3 Distortion, the same
    // numbers that index settings.kinds in the tests.
    static const char* const plots[] = {"[Transient]", "[AC]", "[DC]", "[Distortion]"};
    for (int kind = 0; kind < 4; ++kind)
        if (header == plots[kind]) return SerializePlotWindowSection(file, settings, kind);
    // An unknown section still has to be read to its end, or the loop in cfat_Read would not get
    // the next header.
    return file.SkipSection();
}

// ASSERT_EQ needs a function returning void, hence the settings as a reference parameter. On
// failure it leaves only this function; the calling test goes on and its own checks run on
// whatever was read.
void cfat_ReadInto(const std::string& text, int32_t version, AnalysisSettings& settings) {
    ASSERT_EQ(
        cfat_Read(text, version, [&](SectionFile& f, const std::string& h) { return cfat_Serve(f, h, &settings); }), 0);
}

// The key names of the lines of `text`, headers as "[...]".
std::vector<std::string> cfat_Keys(const std::string& text) {
    std::vector<std::string> keys;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        // The last line may lack its "\r\n". It then ends at the end of the text, and start moves
        // past the size, which ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Empty lines are dropped. "Title=Run 1" gives "Title", while a header has no '=' and find
        // returns npos, so substr keeps it whole.
        if (!line.empty()) keys.push_back(line.substr(0, line.find('=')));
        start = end + 2;
    }
    return keys;
}

// Matches whole lines only: the line must follow a "\r\n" or open the text, and must end in
// "\r\n". So "Color=12" is not found within "Line Color=12". A line argument with "\r\n" inside
// checks neighbouring lines as well.
bool cfat_Has(const std::string& text, const std::string& line) {
    return text.find("\r\n" + line + "\r\n") != std::string::npos || text.rfind(line + "\r\n", 0) == 0;
}

// EXPECT_STREQ treats a null pointer and "" as different, so unset strings are turned into ""
// before they are compared.
const char* cfat_Str(const char* text) { return text != nullptr ? text : ""; }

// Opens a circuit file into doc as a hidden, silent load does; the reader's status.
int cfat_Open(CCirDoc& doc, const std::string& path, uint32_t extraFlags = 0) {
    CircuitFile file;
    file.loadFlags = kLoadHidden | kLoadSilent | extraFlags;
    const int status = ReadCircuitFile(&doc, file, path.c_str(), true);
    // The status is taken before closing, so a failed read is closed too and still reports its own
    // result.
    file.Close();
    return status;
}

}  // namespace

// The parsers ignore case and fall back on unknown words: a stepping method becomes 0 and a
// temperature type becomes 1, List. The two numberings differ, since List is 3 as a stepping
// method but 1 as a temperature type.
TEST(CfAnalysisTranslators, NamesAndFields) {
    struct Case {
        int value;
        const char* name;
    };
    for (Case c : std::vector<Case>{{0, "None"}, {1, "Linear"}, {2, "Log"}, {3, "List"}, {7, ""}})
        EXPECT_STREQ(SteppingMethodName(c.value, false), c.name);
    // The second argument only changes what 0 is called, "Auto" in place of "None";
    // ParseSteppingMethod turns "auto" back into 0.
    EXPECT_STREQ(SteppingMethodName(0, true), "Auto");
    for (Case c : std::vector<Case>{{0, "auto"}, {1, "LINEAR"}, {2, "log"}, {3, "List"}, {0, "x"}})
        EXPECT_EQ(ParseSteppingMethod(c.name), c.value) << c.name;
    for (Case c : std::vector<Case>{{0, "Linear"}, {2, "Log"}, {1, "List"}, {5, "List"}})
        EXPECT_STREQ(TemperatureTypeName(c.value), c.name);
    for (Case c : std::vector<Case>{{0, "linear"}, {1, "LIST"}, {2, "Log"}, {1, "junk"}})
        EXPECT_EQ(ParseTemperatureType(c.name), c.value) << c.name;
    for (Case c : std::vector<Case>{{4, "model"}, {8, "Component"}, {32, "SYMBOLIC"}, {128, "Variable"}, {0, "Other"}})
        EXPECT_EQ(ParseSteppingTarget(c.name), c.value) << c.name;
    // With two target bits set, 0x08 wins over 0x80. The next value, 0x13, holds none of the
    // target bits 0x04, 0x08, 0x20 and 0x80, so its name is empty.
    EXPECT_STREQ(SteppingTargetName(0x08 | 0x80), "Component");
    EXPECT_STREQ(SteppingTargetName(0x13), "");

    EXPECT_FALSE(IsSetText("None"));
    EXPECT_FALSE(IsSetText("0"));
    EXPECT_FALSE(IsSetText(""));
    EXPECT_TRUE(IsSetText("1k"));

    // Both start at -1, a value that no check below expects, so each output has to be written by
    // the parser.
    int mode = -1;
    double value = -1;
    // A field is either a number, mode 0, or one of the words MIN, mode 1, and MAX, mode 2. A word
    // also sets the value to 0, so nothing of an earlier number stays behind.
    ParseMinMaxField("max", &mode, &value);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(value, 0);
    ParseMinMaxField("4.7k", &mode, &value);
    EXPECT_EQ(mode, 0);
    EXPECT_DOUBLE_EQ(value, 4700);
    // Text that is neither a number nor one of the words does not keep the earlier 4700; it gives
    // mode 0 and value 0.
    ParseMinMaxField("rubbish", &mode, &value);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(value, 0);
    char buffer[40];
    // With a mode set the number is ignored: mode 1 with value 5 is written as "MIN".
    FormatMinMaxField(buffer, sizeof buffer, 1, 5);
    EXPECT_STREQ(buffer, "MIN");
}

// Files of 7.00 keep several modes in one option word, and these two functions split and join it.
// The state variable uses 0x400 for 1 and 0x800 for 2, the run option 0x100 for 1 and 0x200 for 2.
// The waveform selection sits from 0x1000 upwards, but only where the last argument is true.
TEST(CfAnalysisTranslators, OptionWordPacking) {
    int stateVariable = -1, runOption = -1, waveform = -1;
    // A 7.00 OPT with 0x3000 on row 1 is waveform selection 3.
    EXPECT_EQ(UnpackOptionWord(0x3000 | 0x800 | 0x100 | 0x5, &stateVariable, &runOption, &waveform, true), 0x5);
    // 0x800 gives state variable 2, 0x100 gives run option 1 and 0x3000 gives selection 3; the 0x5
    // that is left over is the returned option word.
    EXPECT_EQ(stateVariable, 2);
    EXPECT_EQ(runOption, 1);
    EXPECT_EQ(waveform, 3);
    // Other rows keep those bits as option bits.
    EXPECT_EQ(UnpackOptionWord(0x3000 | 0x400, &stateVariable, &runOption, &waveform, false), 0x3000);
    EXPECT_EQ(stateVariable, 1);
    // Mode 3 (Retrace) cannot be packed.
    EXPECT_EQ(PackOptionWord(0x1, 3, 2, 2, true), 0x1 | 0x200 | 0x2000);
    // With the last argument false, waveform selection 2 is left out, because on such a row 0x2000
    // would read back as an option bit. The result is 0x401.
    EXPECT_EQ(PackOptionWord(0x1, 1, 0, 2, false), 0x1 | 0x400);
}

// The 5.20 form depends on the format: "3E" stays as it is, but "4G" and a plain "6" become "5.4"
// and "5.6", with the digit after the point. 8.01 writes the format unchanged.
TEST(CfAnalysisTranslators, NumberFormatKeyFollowsVersion) {
    struct Case {
        int32_t version;
        const char* format;
        const char* expected;
    };
    const std::vector<Case> cases = {{cfat_V801, "3G", "F=3G\r\n"},
                                     {cfat_V520, "3E", "F=3E\r\n"},
                                     {cfat_V520, "4G", "F=5.4\r\n"},
                                     {cfat_V520, "6", "F=5.6\r\n"},
                                     {cfat_V801, "", ""}};
    // The key is written without a section header, so the whole text is one line, or nothing when
    // the format is empty.
    for (const Case& c : cases) {
        std::string text = cfat_Write(c.version, [&](SectionFile& f) { WriteNumberFormatKey(f, "F", c.format); });
        EXPECT_EQ(text, c.expected) << c.format;
    }
}

// Compares complete key lists, so a missing key, an extra one or a changed order fails. Document
// kind 5 puts "Analysis" in front of the grid and background names in the 5.20 and 7.00 cases, but
// no longer at 8.01.
TEST(CfAnalysisGroups, KeyNamesAndVersionGates) {
    struct Case {
        int32_t version;
        int documentKind;
        std::vector<std::string> keys;
    };
    // Grid group written for an analysis plot window.
    const std::vector<Case> cases = {
        {cfat_V520, 5, {"Analysis Grid Color", "Analysis Graph Background", "ScaleColor", "Same Y Scales"}},
        {cfat_V600,
         0,
         {"Grid Color", "Graph Background", "Tracker Intercept", "Tracker Mouse", "Tracker Cursor", "Horizontal Cursor",
          "ScaleColor", "Same Y Scales"}},
        {cfat_V700,
         5,
         {"Analysis Grid Color", "Grid Weight", "Grid Pattern", "Tracker Foreground", "Tracker Background",
          "Baseline color", "Static Grids", "Analysis Graph Background", "Tracker Intercept", "Tracker Mouse",
          "Tracker Cursor", "Horizontal Cursor", "ScaleColor", "Same Y Scales"}},
        {cfat_V801, 5, {"Grid Color",         "Grid Weight",        "Grid Pattern",
                        "Tracker Foreground", "Tracker Background", "Baseline color",
                        "Static Grids",       "MinorLog25",         "LabelMinor",
                        "Graph Background",   "Tracker Intercept",  "Tracker Mouse",
                        "Tracker Cursor",     "Horizontal Cursor",  "Same Y Scales",
                        "Enable X Scaling",   "Enable Y Scaling",   "Keep X Scales The Same",
                        "Number of Grids X",  "Number of Grids Y"}},
    };
    for (const Case& c : cases) {
        PlotWindowSettings window;
        window.gridPattern = 2;
        std::string text = cfat_Write(c.version, [&](SectionFile& f) {
            AnalysisRows rows;
            // Passed by reference and declared next to the rows, so it is still alive when
            // WriteProperties uses them. It starts at 0, yet the versions before 8.01 are expected
            // to write "ScaleColor=On".
            int32_t scaleColor = 0;
            AddGridGroup(f, window, c.documentKind, scaleColor, rows);
            WriteProperties(f, rows.rows, rows.count);
        });
        EXPECT_EQ(cfat_Keys(text), c.keys) << std::hex << c.version;
        // From 8.01 on the key no longer exists, which the key list above has already checked.
        if (c.version < cfat_V801) {
            EXPECT_TRUE(cfat_Has(text, "ScaleColor=On"));
        }
    }

    // Window and title groups of an old analysis plot and of a current one.
    const std::vector<Case> windowCases = {
        {cfat_V700,
         5,
         {"Analysis Text", "Object Default", "Analysis Window Background", "Title", "AutoTitle", "PrintPreview"}},
        {cfat_V801, 5, {"Font", "WinBackGround Color", "Title", "AutoTitle", "ShowWin", "PrintPreview"}},
    };
    for (const Case& c : windowCases) {
        PlotWindowSettings window;
        window.previewFlag = 1;
        std::string text = cfat_Write(c.version, [&](SectionFile& f) {
            AnalysisRows rows;
            RangeRef preview{};
            // Rows come out in the order they were added, so the window keys stand before the
            // title keys. Swapping the two calls would break the expected lists.
            AddWindowGroup(f, window, c.documentKind, rows);
            AddTitleGroup(f, window, 0, preview, rows);
            WriteProperties(f, rows.rows, rows.count);
        });
        EXPECT_EQ(cfat_Keys(text), c.keys) << std::hex << c.version;
    }
}

// The same group of rows serves both directions: its rows refer to the fields of one curve, and
// SerializeSection writes those fields or fills them, depending on how the file was opened.
TEST(CfAnalysisGroups, CurveRowsWrittenAndReadBack) {
    PlotRangeCurve curve;
    curve.display.lineColor = 12;
    curve.display.textColor = 3;
    curve.display.lineWidth = 3;
    curve.display.pattern = 2;
    curve.display.pointStyle = kPointOpenBubbles;
    curve.plotNumber = 2;
    curve.aliasId = 7;
    curve.autoScaleX = 0;
    curve.rangeMaxX = 1e-3;
    curve.gridY = 0.25;
    // Only linearX is set. linearY keeps -1, which means no choice was made, so no "LinearY" key
    // is written and the value is still -1 after reading.
    curve.linearX = 1;
    ParseFormatSpec(&curve.formats.valueX, "4G");
    SetString(&curve.formats.scaleUnitsY, "mV");
    // Returns a writer that holds the curve by reference, so the curve must outlive the call that
    // runs it. The same curve can then be written under two versions.
    auto body = [](PlotRangeCurve& c) {
        return [&c](SectionFile& f) {
            AnalysisRows rows;
            AddPlotRangeGroup(f, c, rows);
            SerializeSection(f, "FFT WaveForm", rows.rows, rows.count);
        };
    };
    std::string text = cfat_Write(cfat_V801, body(curve));
    EXPECT_TRUE(cfat_Has(text, "ScaleUnitsY=\"mV\""));
    EXPECT_FALSE(cfat_Has(text, "Color=12"));  // the old single colour key is for 5.20
    EXPECT_EQ(text.find("LinearY"), std::string::npos);

    // A fresh curve, so a value that matches below came from the text and not from the object that
    // was written.
    PlotRangeCurve back;
    ASSERT_EQ(cfat_Read(text, cfat_V801,
                        [&](SectionFile& f, const std::string&) {
                            AnalysisRows rows;
                            AddPlotRangeGroup(f, back, rows);
                            // No section name is passed when reading, because cfat_Read has
                            // already consumed the header line.
                            return SerializeSection(f, nullptr, rows.rows, rows.count);
                        }),
              0);
    EXPECT_EQ(back.display.lineColor, 12);
    EXPECT_EQ(back.display.textColor, 3);
    EXPECT_EQ(back.display.lineWidth, 3);
    EXPECT_EQ(back.display.pattern, 2);
    EXPECT_EQ(back.display.pointStyle, kPointOpenBubbles);
    EXPECT_EQ(back.plotNumber, 2);
    EXPECT_EQ(back.aliasId, 7);
    EXPECT_EQ(back.autoScaleX, 0);
    // Near exact equality is expected, so the text has to carry enough digits for the number to
    // come back as the same double.
    EXPECT_DOUBLE_EQ(back.rangeMaxX, 1e-3);
    EXPECT_DOUBLE_EQ(back.gridY, 0.25);
    EXPECT_EQ(back.linearX, 1);
    EXPECT_EQ(back.linearY, -1);
    EXPECT_STREQ(back.formats.valueX.text, curve.formats.valueX.text);
    EXPECT_STREQ(cfat_Str(back.formats.scaleUnitsY), "mV");
    // The test frees both unit strings itself: the one made by SetString and the one made while
    // reading.
    FreeString(&curve.formats.scaleUnitsY);
    FreeString(&back.formats.scaleUnitsY);

    // A 5.20 curve keeps its line colour in "Color" and has no alias.
    std::string old = cfat_Write(cfat_V520, body(curve));
    EXPECT_TRUE(cfat_Has(old, "Color=12"));
    EXPECT_EQ(old.find("AliasID"), std::string::npos);
    EXPECT_EQ(old.find("Line Color"), std::string::npos);
}

// Sets a spread of fields, writes the four plot kinds and reads them into an empty object. The
// last byte comparison also covers fields that have no check of their own.
TEST(CfAnalysisSections, PlotWindowRoundTripAndFFTDefaults) {
    AnalysisSettings settings;
    for (int kind = 0; kind < 4; ++kind) settings.kinds[kind].present = kind != 2;  // DC never ran
    AnalysisKindSettings& tran = settings.kinds[0];
    SetString(&tran.window.title, "Run 1");
    tran.window.autoTitle = 0;
    tran.window.gridWeight = 3;
    tran.window.cursorPrimary = 9;
    tran.monitor[0] = 4;
    tran.thumbnail[2] = 100;
    SetString(&tran.fft.max, "TMAX");  // the default: not written
    SetString(&tran.fft.min, "1u");
    SetString(&tran.userFileName, "out.txt");
    // Item 3 is the one that appears as "Num Out Write Values", although that key is sixth in the
    // list checked below; index and list position are not the same.
    tran.numOutWrite[3] = 1;
    SetString(&settings.kinds[1].fft.min, "10");  // AC never writes FFT_Min
    SetString(&settings.kinds[1].fft.max, "1Meg");

    // Takes the settings as an argument so that the original and the copy read back go through
    // exactly the same writer.
    auto writeAll = [&](AnalysisSettings& s) {
        return [&s](SectionFile& f) {
            for (int kind = 0; kind < 4; ++kind) SerializePlotWindowSection(f, &s, kind);
        };
    };
    std::string text = cfat_Write(cfat_V801, writeAll(settings));
    EXPECT_EQ(text.find("[DC]"), std::string::npos);
    EXPECT_NE(text.find("[Distortion]"), std::string::npos);
    EXPECT_EQ(text.find("FFT_Max=\"TMAX\""), std::string::npos);
    EXPECT_NE(text.find("FFT_Min=\"1u\""), std::string::npos);
    EXPECT_NE(text.find("FFT_Max=\"1Meg\""), std::string::npos);
    EXPECT_EQ(text.find("FFT_Min=\"10\""), std::string::npos);

    AnalysisSettings back;
    cfat_ReadInto(text, cfat_V801, back);
    // The present flag is not a key. It is set when a section for that kind is read, and the text
    // has no "[DC]".
    EXPECT_EQ(back.kinds[2].present, 0);
    EXPECT_EQ(back.kinds[3].present, 1);
    const AnalysisKindSettings& t = back.kinds[0];
    EXPECT_STREQ(cfat_Str(t.window.title), "Run 1");
    EXPECT_EQ(t.window.autoTitle, 0);
    EXPECT_EQ(t.window.gridWeight, 3);
    EXPECT_EQ(t.window.cursorPrimary, 9);
    EXPECT_EQ(t.monitor[0], 4);
    EXPECT_EQ(t.thumbnail[2], 100);
    // The key was left out because it held the default, and reading does not put "TMAX" back. Code
    // using this field has to expect null.
    EXPECT_EQ(t.fft.max, nullptr);
    EXPECT_STREQ(cfat_Str(t.fft.min), "1u");
    EXPECT_STREQ(cfat_Str(t.userFileName), "out.txt");
    EXPECT_EQ(t.numOutWrite[3], 1);
    // Each key switches its own item: only the waveform values are on.
    for (const char* key : {"Num Out Write=False", "Num Out Write Models=False", "Num Out Write Zero Models=False",
                            "Num Out Write Undefined Models=False", "Num Out Write Limits=False",
                            "Num Out Write Values=True", "Num Out Write Operating Point=False"})
        EXPECT_TRUE(cfat_Has(text, key)) << key;
    // Written again, the same text.
    EXPECT_EQ(cfat_Write(cfat_V801, writeAll(back)), text);

    // A 7.00 file: the short form for kinds 0-2, no Distortion; a grid weight
    // of 1 moves the old patterns 1-4 to 6-9 on reading.
    tran.window.gridWeight = 1;
    tran.window.gridPattern = 2;
    std::string old = cfat_Write(cfat_V700, writeAll(settings));
    // The "[DC]" section is here although DC is not present, unlike in 8.01. "Title" appears only
    // for Transient, the one plot with a title, and "Grid Pattern" only where the pattern was set
    // just above.
    EXPECT_EQ(cfat_Keys(old),
              (std::vector<std::string>{"[Transient]", "Title", "AutoTitle", "Grid Weight", "Grid Pattern",
                                        "Static Grids", "[AC]", "AutoTitle", "Grid Weight", "Static Grids", "[DC]",
                                        "AutoTitle", "Grid Weight", "Static Grids"}));
    // Pattern 2 was written with weight 1, so it comes back as 2 + 5 = 7. A file with another
    // weight keeps its pattern number.
    AnalysisSettings oldBack;
    cfat_ReadInto(old, cfat_V700, oldBack);
    EXPECT_EQ(oldBack.kinds[0].window.gridPattern, 7);

    // Grid counts below 2 are raised on reading.
    AnalysisSettings few;
    // The text is given directly, since these values are about reading. Both 0 and 1 become 2, and
    // reading the section marks AC as present.
    cfat_ReadInto("[AC]\r\nNumber of Grids X=0\r\nNumber of Grids Y=1\r\n", cfat_V801, few);
    EXPECT_EQ(few.kinds[1].window.gridsX, 2);
    EXPECT_EQ(few.kinds[1].window.gridsY, 2);
    EXPECT_EQ(few.kinds[1].present, 1);
}

// Before 8.01 one "[Analysis]" section holds settings of several plots together. Its reader
// therefore has to spread shared values over the kinds without overwriting what a plot's own
// section has already supplied.
TEST(CfAnalysisSections, OldCombinedAnalysisSection) {
    AnalysisSettings settings;
    PlotWindowSettings& tran = settings.kinds[0].window;
    SetString(&tran.title, "Transient plot");
    tran.autoTitle = 0;
    tran.gridColor = 7;
    tran.gridWeight = 1;
    tran.gridPattern = 3;
    tran.font.height = -12;
    // Settings that belong to one kind carry a letter in front of the key: "A." for AC here and
    // "D." for DC on the next line.
    settings.kinds[1].reduceSave = 4;
    settings.kinds[2].saveForFuture = 1;
    SetString(&settings.kinds[0].numOutHeaders[1], "Center");
    auto write = [&](int32_t version) {
        return cfat_Write(version, [&](SectionFile& f) { SerializeAnalysisSection(f, &settings); });
    };
    // The current version has no combined section, so the same call writes nothing at all, not
    // even a header.
    EXPECT_EQ(write(cfat_V801), "");
    const std::string text = write(cfat_V700);
    for (const char* line : {"Analysis Grid Color=7", "A.Reduce_Save=4", "D.Save_For_Future=Yes",
                             "Num Out Header Center=Center", "ScaleColor=On"})
        EXPECT_TRUE(cfat_Has(text, line)) << line;
    EXPECT_NE(text.find("Analysis Text="), std::string::npos);

    // The AC plot read before keeps its own title and grid style; the
    // distortion plot, which has no section of its own, takes the transient's.
    AnalysisSettings back;
    // The AC section comes first on purpose: the combined section must find it already read. AC
    // then keeps its title and weight 2, but takes grid colour 7 and font height -12, which its
    // own section does not name.
    cfat_ReadInto("[AC]\r\nTitle=AC plot\r\nAutoTitle=No\r\nGrid Weight=2\r\n\r\n" + text, cfat_V700, back);
    // Only AC had a section of its own; the combined section marks Transient and DC as present
    // too.
    for (int kind = 0; kind <= 2; ++kind) EXPECT_EQ(back.kinds[kind].present, 1);
    EXPECT_STREQ(cfat_Str(back.kinds[1].window.title), "AC plot");
    EXPECT_EQ(back.kinds[1].window.gridWeight, 2);
    EXPECT_EQ(back.kinds[1].window.gridColor, 7);
    EXPECT_EQ(back.kinds[1].window.font.height, -12);
    EXPECT_STREQ(cfat_Str(back.kinds[3].window.title), "Transient plot");
    EXPECT_EQ(back.kinds[3].window.gridPattern, 8);  // old pattern 3 at weight 1
    EXPECT_EQ(back.kinds[1].reduceSave, 4);
    EXPECT_EQ(back.kinds[2].saveForFuture, 1);
    EXPECT_STREQ(cfat_Str(back.kinds[0].numOutHeaders[1]), "Center");
}

// Windows are stored per analysis kind but written per window type, and a curve section belongs to
// the window read just before it. The test mixes kinds and types to check both.
TEST(CfAnalysisSections, AnalysisWindowsRoundTrip) {
    AnalysisSettings settings;
    // Each window is allocated on its own and the list holds pointers, so the returned reference
    // stays valid when later windows make the vector grow.
    auto addWindow = [&](int kind, int type) -> AnalysisWindow& {
        settings.kinds[kind].windows.emplace_back(new AnalysisWindow());
        AnalysisWindow& w = *settings.kinds[kind].windows.back();
        w.type = type;
        return w;
    };
    auto addCurve = [](AnalysisWindow& w) -> WindowCurve& {
        w.curves.emplace_back(new WindowCurve());
        return *w.curves.back();
    };
    AnalysisWindow& fft = addWindow(0, kWindowFFT);
    SetString(&fft.window.title, "Spectrum");
    SetString(&addCurve(fft).expression, "v(out)");
    // A curve with no expression is still written, and both curves must come back in order.
    addCurve(fft).quantity = 2;
    // Two windows of the same type and kind show whether a curve goes to the latest window or to
    // the first one that matches.
    for (const char* title : {"First", "Second"}) {
        AnalysisWindow& perf = addWindow(1, kWindowPerformance);
        SetString(&perf.window.title, title);
        perf.options = 3;
        WindowCurve& curve = addCurve(perf);
        SetString(&curve.function.expression, "Peak(db(v(out)),1)");
        curve.cases.stepping[4] = 2;
    }
    AnalysisWindow& surface = addWindow(2, kWindow3D);
    SetString(&surface.expression, "v(2)");
    surface.rotation[1] = 30;
    surface.contour = 1;
    SetString(&surface.function.expression, "Width(v(2),1)");
    AnalysisWindow& hist = addWindow(0, kWindowMonteCarlo);
    hist.cases.temperature = 1;
    hist.cases.monteCarlo = 5;  // histograms keep only the temperature case
    hist.autoScale = 0;
    SetString(&hist.rangeHigh, "5m");

    auto writeAll = [&](AnalysisSettings& s) {
        return [&s](SectionFile& f) {
            // The file order is FFT, Performance, 3D and then Monte Carlo, whatever order the
            // windows were added in.
            for (int type = 0; type < 4; ++type) SerializeAnalysisWindowSection(f, &s, type);
        };
    };
    const std::string text = cfat_Write(cfat_V801, writeAll(settings));
    // Two AC performance windows, in list order, each followed by its curve.
    const size_t first = text.find("Title=First");
    const size_t second = text.find("Title=Second");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    // The first window's curve section must stand before the second window's title; otherwise the
    // reader would attach that curve to the second window.
    EXPECT_LT(text.find("[Performance WaveForm]", first), second);
    EXPECT_NE(text.find("[Performance]\r\nAnalysis=AC"), std::string::npos);
    const size_t histAt = text.find("[Monte Carlo]");
    ASSERT_NE(histAt, std::string::npos);
    // The search starts at the histogram because the performance curves earlier in the text have
    // case keys of their own. Type 3 is written last, so the rest of the text belongs to the
    // histogram alone.
    EXPECT_NE(text.find("TempCase=1", histAt), std::string::npos);
    EXPECT_EQ(text.find("MCCase", histAt), std::string::npos);
    EXPECT_EQ(text.find("SteppingCase", histAt), std::string::npos);

    AnalysisSettings back;
    cfat_ReadInto(text, cfat_V801, back);
    ASSERT_EQ(back.kinds[0].windows.size(), 2u);
    ASSERT_EQ(back.kinds[1].windows.size(), 2u);
    ASSERT_EQ(back.kinds[2].windows.size(), 1u);
    const AnalysisWindow& fftBack = *back.kinds[0].windows[0];
    EXPECT_EQ(fftBack.type, kWindowFFT);
    ASSERT_EQ(fftBack.curves.size(), 2u);
    EXPECT_STREQ(cfat_Str(fftBack.curves[0]->expression), "v(out)");
    EXPECT_EQ(fftBack.curves[1]->quantity, 2);
    const AnalysisWindow& perfBack = *back.kinds[1].windows[1];
    EXPECT_STREQ(cfat_Str(perfBack.window.title), "Second");
    ASSERT_EQ(perfBack.curves.size(), 1u);
    EXPECT_STREQ(cfat_Str(perfBack.curves[0]->function.expression), "Peak(db(v(out)),1)");
    EXPECT_EQ(perfBack.curves[0]->cases.stepping[4], 2);
    EXPECT_EQ(back.kinds[1].windows[0]->curves.size(), 1u);
    const AnalysisWindow& surfaceBack = *back.kinds[2].windows[0];
    EXPECT_STREQ(cfat_Str(surfaceBack.expression), "v(2)");
    EXPECT_STREQ(cfat_Str(surfaceBack.function.expression), "Width(v(2),1)");
    EXPECT_DOUBLE_EQ(surfaceBack.rotation[1], 30);
    EXPECT_EQ(surfaceBack.contour, 1);
    // The histogram is entry 1 because its type is written after FFT. The original list has the
    // same order, which the byte comparison below relies on.
    const AnalysisWindow& histBack = *back.kinds[0].windows[1];
    EXPECT_EQ(histBack.cases.temperature, 1);
    EXPECT_STREQ(cfat_Str(histBack.rangeHigh), "5m");
    EXPECT_EQ(cfat_Write(cfat_V801, writeAll(back)), text);

    // 7.00: no FFT windows, and a histogram always has 11 intervals.
    const std::string old = cfat_Write(cfat_V700, writeAll(settings));
    EXPECT_EQ(old.find("[FFT]"), std::string::npos);
    EXPECT_TRUE(cfat_Has(old, "Intervals=11"));
}

// Sections that cannot be placed must be dropped without harm to those that follow. A curve
// section after a dropped window is dropped with it and must not attach to another window.
TEST(CfAnalysisSections, AnalysisWindowsOddInput) {
    // A performance window of a dynamic kind and an FFT window of AC are
    // ignored with their curves; a 6.00 3D window rebuilds its function.
    const std::string text =
        "[Performance]\r\nTitle=Lost\r\nAnalysis=DynamicAC\r\nTitle=Lost too\r\n"
        "[Performance WaveForm]\r\nPMExpression=x\r\n"
        "[FFT]\r\nAnalysis=AC\r\n[FFT WaveForm]\r\nExpression=v(1)\r\n"
        "[Graph 3D]\r\nAnalysis=Transient\r\nFunction=Rise_Time\r\nExpression=v(3)\r\n"
        "Arg 0=0.1\r\nArg 1=0.9\r\nAnalysis=AC\r\nTitle=Not mine\r\n";
    AnalysisSettings back;
    cfat_ReadInto(text, cfat_V600, back);
    // Looks through every kind, since a misplaced window could have ended up under any of them.
    for (const AnalysisKindSettings& k : back.kinds)
        for (const auto& w : k.windows) EXPECT_EQ(w->type, kWindow3D);
    ASSERT_EQ(back.kinds[0].windows.size(), 1u);
    // The old file stores the function in parts: Rise_Time, then v(3), then the arguments 0.1 and
    // 0.9. They are joined in that order into one expression.
    EXPECT_STREQ(cfat_Str(back.kinds[0].windows[0]->function.expression), "Rise_Time(v(3),0.1,0.9)");
    // The second "Analysis" key names a different kind, and the title after it is not taken, so
    // this window has none.
    EXPECT_EQ(back.kinds[0].windows[0]->window.title, nullptr);
}

// Plot objects are written straight after the section of the plot they belong to, and each also
// names its kind in an "Analysis" key.
TEST(CfAnalysisSections, PlotObjectsFollowTheirWindow) {
    AnalysisSettings settings;
    settings.kinds[0].present = 1;
    settings.kinds[1].present = 1;
    // The colour is set on every object so that the 5.20 check below can see it survive. The
    // reference returned stays valid because the list holds pointers.
    auto add = [&](PlotObjectList& list, int type) -> PlotObject& {
        list.emplace_back(new PlotObject());
        list.back()->type = type;
        list.back()->style.color = 2;
        return *list.back();
    };
    PlotObject& poly = add(settings.kinds[0].objects, 11);
    // The loop below builds five corners. Corner 0 has X mode 1 and is written as "MIN,0"; corner
    // 4 has Y mode 2; corner 3 is a plain point at 1.5 and 3e-3.
    poly.first = 1;
    for (int i = 0; i < 5; ++i)
        poly.vertices.push_back(PlotVertex{i == 0 ? 1 : 0, i == 4 ? 2 : 0, i * 0.5, i == 4 ? 0 : 1e-3 * i});
    PlotObject& note = add(settings.kinds[0].objects, 12);
    // A line break inside a value would split the key line in the file, so it has to be written as
    // something else and restored on reading.
    SetString(&note.text, "Peak\r\nhere");
    note.font.height = -10;
    note.corners[2] = 2.5e-6;
    PlotObject& measure = add(settings.kinds[1].objects, 7);
    measure.plot = 0;
    measure.plot2 = 1;
    measure.measure = 1e3;
    measure.alias1 = 4;

    auto write = [&](AnalysisSettings& s) {
        return [&s](SectionFile& f) {
            for (int kind = 0; kind < 2; ++kind) SerializePlotWindowSection(f, &s, kind);
        };
    };
    const std::string text = cfat_Write(cfat_V801, write(settings));
    const size_t objectAt = text.find("[AObject]\r\nAnalysis=Transient\r\nObject=Poly");
    ASSERT_NE(objectAt, std::string::npos);
    EXPECT_LT(objectAt, text.find("[AC]"));
    EXPECT_NE(text.find("Pos=MIN,0\r\n"), std::string::npos);
    // The hex escape ends before the 'h', which is not a hex digit, so the text is "Peak", the one
    // byte 0xFE and "here". Reading turns that byte back into "\r\n".
    EXPECT_NE(text.find("Text=Peak\xFEhere"), std::string::npos);

    AnalysisSettings back;
    cfat_ReadInto(text, cfat_V801, back);
    ASSERT_EQ(back.kinds[0].objects.size(), 2u);
    ASSERT_EQ(back.kinds[1].objects.size(), 1u);
    const PlotObject& polyBack = *back.kinds[0].objects[0];
    ASSERT_EQ(polyBack.vertices.size(), 5u);
    EXPECT_EQ(polyBack.vertices[0].modeX, 1);
    EXPECT_EQ(polyBack.vertices[4].modeY, 2);
    EXPECT_DOUBLE_EQ(polyBack.vertices[3].y, 3e-3);
    EXPECT_EQ(polyBack.first, 1);
    EXPECT_STREQ(cfat_Str(back.kinds[0].objects[1]->text), "Peak\r\nhere");
    EXPECT_DOUBLE_EQ(back.kinds[0].objects[1]->corners[2], 2.5e-6);
    EXPECT_EQ(back.kinds[1].objects[0]->plot2, 1);
    EXPECT_EQ(back.kinds[1].objects[0]->alias1, 4);
    EXPECT_DOUBLE_EQ(back.kinds[1].objects[0]->measure, 1e3);
    EXPECT_EQ(cfat_Write(cfat_V801, write(back)), text);

    // A 5.20 file keeps the type and colours of its objects, but no polygons.
    const std::string old = cfat_Write(cfat_V520, [&](SectionFile& f) { SerializeAnalysisSection(f, &settings); });
    // The polygon is left out, so after reading the Transient list holds one object, and the text
    // note, type 12, has moved from index 1 to 0.
    EXPECT_EQ(old.find("Object=Poly"), std::string::npos);
    AnalysisSettings oldBack;
    cfat_ReadInto(old, cfat_V520, oldBack);
    ASSERT_EQ(oldBack.kinds[0].objects.size(), 1u);
    EXPECT_EQ(oldBack.kinds[0].objects[0]->type, 12);
    EXPECT_EQ(oldBack.kinds[0].objects[0]->style.color, 2);
    ASSERT_EQ(oldBack.kinds[1].objects.size(), 1u);
    EXPECT_EQ(oldBack.kinds[1].objects[0]->type, 7);

    // Unknown types are dropped; a line without a border colour gets one.
    AnalysisSettings odd;
    // "Blob" is not a known type and adds nothing. The line has the border "NONE" and comes back
    // with colour 4.
    cfat_ReadInto(
        "[AObject]\r\nAnalysis=AC\r\nObject=Blob\r\n"
        "[AObject]\r\nAnalysis=AC\r\nObject=Line\r\nCBorder=NONE\r\n",
        cfat_V801, odd);
    ASSERT_EQ(odd.kinds[1].objects.size(), 1u);
    EXPECT_EQ(odd.kinds[1].objects[0]->style.color, 4);
}

// Covers all six kinds, including the two dynamic ones, which have limits but none of the four
// plot sections.
TEST(CfAnalysisSections, LimitsRoundTrip) {
    AnalysisSettings settings;
    const char* const tranTexts[] = {"1u", "10n", "51", "27", "1"};
    for (int i = 0; i < 5; ++i) SetString(&settings.kinds[0].limits[i], tranTexts[i]);
    SetString(&settings.kinds[2].limits[0], "V1 0 5 0.1");
    settings.kinds[2].sweepType = 2;
    settings.kinds[2].sweep2Type = 3;
    settings.kinds[1].sweepType = 3;
    settings.kinds[1].waveformSelect = 2;
    settings.kinds[1].stateVariable = 2;  // Leave
    settings.kinds[1].runOption = 1;
    // 0x41 stays clear of the bits from 0x100 to 0x3000 that the older format uses for the modes,
    // so it can be recovered unchanged from the packed word further down.
    settings.kinds[1].optionWord = 0x41;
    settings.kinds[3].ampMethod = 2;
    settings.kinds[3].temperatureType = 0;
    settings.kinds[4].firstDisplay = 1;
    settings.kinds[4].secondDisplay = 2;
    settings.kinds[4].textGrid[0] = 3;
    settings.kinds[4].textGrid[1] = 4;
    settings.kinds[5].placeText = 1;
    SetString(&settings.kinds[5].limits[1], "5");
    // Only the four plot kinds are marked as present. Kinds 4 and 5 are left alone, and their
    // limits are still expected in the 8.01 text.
    for (int kind = 0; kind < 4; ++kind) settings.kinds[kind].present = 1;

    auto write = [&](AnalysisSettings& s) { return [&s](SectionFile& f) { SerializeLimitsSection(f, &s); }; };
    std::string text = cfat_Write(cfat_V801, write(settings));
    EXPECT_TRUE(cfat_Has(text, "StateVar=Leave"));
    EXPECT_TRUE(cfat_Has(text, "Sweep type=List"));
    EXPECT_TRUE(cfat_Has(text, "TextGrid=3,4"));

    AnalysisSettings back;
    cfat_ReadInto(text, cfat_V801, back);
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(cfat_Str(back.kinds[0].limits[i]), tranTexts[i]);
    EXPECT_STREQ(cfat_Str(back.kinds[2].limits[0]), "V1 0 5 0.1");
    EXPECT_EQ(back.kinds[2].sweepType, 2);
    EXPECT_EQ(back.kinds[2].sweep2Type, 3);
    EXPECT_EQ(back.kinds[1].sweepType, 3);
    EXPECT_EQ(back.kinds[1].waveformSelect, 2);
    EXPECT_EQ(back.kinds[1].stateVariable, 2);
    EXPECT_EQ(back.kinds[1].runOption, 1);
    EXPECT_EQ(back.kinds[1].optionWord, 0x41);
    EXPECT_EQ(back.kinds[3].ampMethod, 2);
    EXPECT_EQ(back.kinds[3].temperatureType, 0);
    EXPECT_EQ(back.kinds[4].firstDisplay, 1);
    EXPECT_EQ(back.kinds[4].secondDisplay, 2);
    EXPECT_EQ(back.kinds[4].textGrid[1], 4);
    EXPECT_EQ(back.kinds[5].placeText, 1);
    EXPECT_STREQ(cfat_Str(back.kinds[5].limits[1]), "5");
    EXPECT_EQ(cfat_Write(cfat_V801, write(back)), text);

    // Saved as 7.00: no Distortion or dynamic limits; the modes are packed
    // into OPT, and Leave (2) survives while Retrace (3) cannot.
    settings.kinds[0].stateVariable = 3;
    // For AC the packed word is 0x41 plus 0x800 for state variable 2, 0x100 for run option 1 and
    // 0x2000 for waveform selection 2, in total 0x2941. Reading takes it apart again.
    std::string old = cfat_Write(cfat_V700, write(settings));
    EXPECT_EQ(old.find("Analysis=Distortion"), std::string::npos);
    EXPECT_EQ(old.find("StateVar"), std::string::npos);
    EXPECT_EQ(old.find("RetraceRuns"), std::string::npos);
    AnalysisSettings oldBack;
    cfat_ReadInto(old, cfat_V700, oldBack);
    EXPECT_EQ(oldBack.kinds[1].stateVariable, 2);
    EXPECT_EQ(oldBack.kinds[1].runOption, 1);
    EXPECT_EQ(oldBack.kinds[1].waveformSelect, 2);
    EXPECT_EQ(oldBack.kinds[1].optionWord, 0x41);
    // Retrace has no bits in the packed word, so the transient falls back to 0 when it is read.
    EXPECT_EQ(oldBack.kinds[0].stateVariable, 0);
}

TEST(CfAnalysisSections, LimitsOddInput) {
    // "Sweep type" belongs to AC only; keys before "Analysis" or under an
    // unknown kind are ignored; 5.20 DC "I2=None" means a single sweep.
    const std::string text =
        "[Limits]\r\nTRange=9\r\nAnalysis=Transient\r\nSweep type=Log\r\nTRANGE=2m\r\n"
        "[Limits]\r\nAnalysis=Bogus\r\nNPts=77\r\n"
        "[Limits]\r\nAnalysis=DC\r\nI2=None\r\nI1=V1 0 1 1\r\n";
    AnalysisSettings back;
    cfat_ReadInto(text, cfat_V520, back);
    // Key names ignore case, so "TRANGE" is accepted. The earlier "TRange=9" stood before any
    // "Analysis" key and had no kind to go to.
    EXPECT_STREQ(cfat_Str(back.kinds[0].limits[0]), "2m");
    EXPECT_EQ(back.kinds[0].sweepType, 0);
    // The bogus kind must not let its value through to some other kind, so the field is checked in
    // all of them.
    for (const AnalysisKindSettings& k : back.kinds) EXPECT_STRNE(cfat_Str(k.limits[1]), "77");
    // Converting the old DC form is a separate step after reading. It turns the "None" of the
    // second sweep into sweep type 0.
    ConvertOldDCLimits(back);
    EXPECT_EQ(back.kinds[2].sweep2Type, 0);

    // Written as 5.20 the single sweep is "I2=None" again.
    std::string old = cfat_Write(cfat_V520, [&](SectionFile& f) { SerializeLimitsSection(f, &back); });
    // The older format has no key for the sweep type, so a sweep type of 0 has to be put into the
    // text of "I2".
    EXPECT_TRUE(cfat_Has(old, "I2=None"));
    EXPECT_EQ(old.find("Sweep1 type"), std::string::npos);
}

// Curve rows are separate "[WaveForm]" sections, and no call writes them here directly:
// SerializeLimitsSection puts out the rows of a kind after its limits.
TEST(CfAnalysisSections, CurveRowsFollowTheirLimits) {
    AnalysisSettings settings;
    settings.kinds[0].present = 1;
    settings.kinds[1].present = 1;
    // Rows are allocated singly and held by pointer, so the reference named first below is still
    // valid after a second row is added.
    auto addRow = [&](int kind, const char* y) -> CurveRow& {
        settings.kinds[kind].curves.emplace_back(new CurveRow());
        CurveRow& row = *settings.kinds[kind].curves.back();
        SetString(&row.xExpression, "T");
        SetString(&row.yExpression, y);
        return row;
    };
    CurveRow& first = addRow(0, "v(out)");
    // The plot group is a character, not a number; '2' is written as "Plt=2".
    first.plotGroup = '2';
    first.options = kOutputFlag | kOutputLinearY;
    first.display.lineColor = 10;
    first.slopeUnit = 1;
    SetString(&first.worksheetTitle, "Case A");
    // The special count is written as the word "All", and the key carries the same zero-based
    // index as the array.
    first.steppingCases[3] = kCountAll;
    first.temperatureCase = 2;
    addRow(0, "i(R1)");
    CurveRow& ac = addRow(1, "db(v(out))");
    ac.chartType = 2;
    SetString(&ac.smithScaleFactor, "50");

    auto write = [&](AnalysisSettings& s) { return [&s](SectionFile& f) { SerializeLimitsSection(f, &s); }; };
    std::string text = cfat_Write(cfat_V801, write(settings));
    // Each kind's rows come right after its Limits.
    const size_t tranLimits = text.find("[Limits]\r\nAnalysis=Transient");
    const size_t tranRow = text.find("[WaveForm]\r\nAnalysis=Transient\r\nPlt=2");
    const size_t acLimits = text.find("[Limits]\r\nAnalysis=AC");
    const size_t acRow = text.find("[WaveForm]\r\nAnalysis=AC");
    // Only the row positions need an assertion. A missing limits section would give npos, the
    // largest value, and fail one of the comparisons below.
    ASSERT_NE(tranRow, std::string::npos);
    ASSERT_NE(acRow, std::string::npos);
    EXPECT_LT(tranLimits, tranRow);
    EXPECT_LT(tranRow, acLimits);
    EXPECT_LT(acLimits, acRow);
    EXPECT_TRUE(cfat_Has(text, "WSP SteppingCase 3=All"));
    EXPECT_TRUE(cfat_Has(text, "SmithScaleFactor=\"50\""));

    AnalysisSettings back;
    cfat_ReadInto(text, cfat_V801, back);
    ASSERT_EQ(back.kinds[0].curves.size(), 2u);
    ASSERT_EQ(back.kinds[1].curves.size(), 1u);
    const CurveRow& got = *back.kinds[0].curves[0];
    EXPECT_EQ(got.plotGroup, '2');
    EXPECT_STREQ(cfat_Str(got.yExpression), "v(out)");
    EXPECT_EQ(got.options, kOutputFlag | kOutputLinearY);
    EXPECT_EQ(got.display.lineColor, 10);
    EXPECT_EQ(got.slopeUnit, 1);
    EXPECT_STREQ(cfat_Str(got.worksheetTitle), "Case A");
    EXPECT_EQ(got.steppingCases[3], kCountAll);
    EXPECT_EQ(got.temperatureCase, 2);
    EXPECT_STREQ(cfat_Str(back.kinds[0].curves[1]->yExpression), "i(R1)");
    EXPECT_EQ(back.kinds[1].curves[0]->chartType, 2);
    EXPECT_STREQ(cfat_Str(back.kinds[1].curves[0]->smithScaleFactor), "50");
    EXPECT_EQ(cfat_Write(cfat_V801, write(back)), text);

    // Files up to 6.00: fixed ranges with their grid flag get a grid spacing.
    AnalysisSettings six;
    cfat_ReadInto(
        "[WaveForm]\r\nAnalysis=Transient\r\nXRng=1u,0\r\nYRng=Auto\r\n"
        "Options=LINEARX,LINEARY\r\n"
        "[WaveForm]\r\nAnalysis=Transient\r\nXRng=10,2\r\n",
        cfat_V600, six);
    // Has to run after reading, since it derives a missing spacing from the range and grid flags
    // already stored in each row.
    FillOldGridSpacing(six);
    ASSERT_EQ(six.kinds[0].curves.size(), 2u);
    // The range from 0 to 1u with LINEARX is split into five parts: 1e-6 / 5 = 2e-07. The Y range
    // is "Auto" and has no fixed width to divide, so no spacing is set.
    EXPECT_STREQ(cfat_Str(six.kinds[0].curves[0]->gridX), "2e-07");  // five grids
    EXPECT_EQ(six.kinds[0].curves[0]->gridY, nullptr);
    EXPECT_EQ(six.kinds[0].curves[1]->gridX, nullptr);  // no grid flag

    // An old row's "Color" sets both colours; a row naming no plot kind is dropped.
    AnalysisSettings old;
    cfat_ReadInto(
        "[WaveForm]\r\nAnalysis=DC\r\nColor=5\r\nYExp=x\r\n"
        "[WaveForm]\r\nAnalysis=DynamicAC\r\nYExp=y\r\n",
        cfat_V520, old);
    // The DC row is stored. The second row names DynamicAC, which has limits but no plot, so kind
    // 4 must stay without rows.
    ASSERT_EQ(old.kinds[2].curves.size(), 1u);
    EXPECT_EQ(old.kinds[2].curves[0]->display.lineColor, 5);
    EXPECT_EQ(old.kinds[2].curves[0]->display.textColor, 5);
    EXPECT_EQ(old.kinds[4].curves.size(), 0u);
}

// Stepping records are sparse: 8.01 leaves out records that hold nothing but defaults, and older
// versions follow other rules for which kinds and records they write.
TEST(CfAnalysisSections, SteppingRoundTripAndOldFiles) {
    AnalysisSettings settings;
    settings.kinds[0].present = 1;
    settings.kinds[1].present = 1;
    StepVariable& step = settings.kinds[1].steps[2];
    // One word holds the method, the target and the on switch, which are written as separate keys.
    step.flags = kStepLog | kStepModel | kStepOn;
    const char* const texts[5] = {"Q1", "BF", "50", "200", "2"};
    for (int t = 0; t < 5; ++t) SetString(&step.texts[t], texts[t]);
    settings.kinds[1].simultaneous = 1;
    settings.kinds[2].steps[0].flags = kStepList | kStepOn;  // DC not present
    settings.kinds[5].present = 1;                           // Dynamic DC
    settings.kinds[5].steps[1].flags = kStepLinear | kStepVariable | kStepOn;
    SetString(&settings.kinds[5].steps[1].texts[0], "Gain");
    auto write = [&](AnalysisSettings& s) { return [&s](SectionFile& f) { SerializeSteppingSection(f, &s); }; };

    std::string text = cfat_Write(cfat_V801, write(settings));
    EXPECT_EQ(text.find("Analysis=DC"), std::string::npos);
    EXPECT_EQ(text.find("Analysis=Transient"), std::string::npos);  // only default records
    EXPECT_TRUE(cfat_Has(text, "Method=Log"));
    EXPECT_TRUE(cfat_Has(text, "Parameter Type=Model"));
    // Record 1 is otherwise unused but carries the simultaneous switch.
    EXPECT_TRUE(cfat_Has(text, "Index=1\r\nSimultaneous=Yes"));

    AnalysisSettings back;
    cfat_ReadInto(text, cfat_V801, back);
    // Needed after reading because skipped records come back without flags. It fills in Linear and
    // Component, as the check on steps[0] shows, and the texts then match again.
    ApplySteppingDefaults(back);
    // The array counts from 0 but the "Index" key counts from 1, so this record is stored as
    // "Index=3".
    const StepVariable& got = back.kinds[1].steps[2];
    EXPECT_EQ(got.flags, kStepLog | kStepModel | kStepOn);
    for (int t = 0; t < 5; ++t) EXPECT_STREQ(cfat_Str(got.texts[t]), texts[t]);
    EXPECT_EQ(back.kinds[1].simultaneous, 1);
    EXPECT_EQ(back.kinds[1].steps[0].flags, kStepLinear | kStepComponent);
    EXPECT_EQ(back.kinds[5].steps[1].flags, kStepLinear | kStepVariable | kStepOn);
    EXPECT_EQ(cfat_Write(cfat_V801, write(back)), text);

    // 6.00: kinds 0-2, ten records each, DC's list record included.
    std::string v6 = cfat_Write(cfat_V600, write(settings));
    EXPECT_NE(v6.find("Analysis=DC"), std::string::npos);
    EXPECT_NE(v6.find("Index=10\r\n"), std::string::npos);
    EXPECT_EQ(v6.find("Index=11\r\n"), std::string::npos);

    // Without "Analysis" a 6.00 section is ignored, a 5.20 one is the
    // transient stepping; an Index out of range selects record 1.
    const std::string bare = "[Stepping]\r\nIndex=25\r\nStatus=On\r\nName=R1\r\n";
    AnalysisSettings six;
    cfat_ReadInto(bare, cfat_V600, six);
    // The section was skipped as a whole, so not even record 1 received the name.
    EXPECT_EQ(six.kinds[0].steps[0].texts[0], nullptr);
    AnalysisSettings five;
    cfat_ReadInto(bare, cfat_V520, five);
    EXPECT_STREQ(cfat_Str(five.kinds[0].steps[0].texts[0]), "R1");
    // The text has neither a method nor a target, and ApplySteppingDefaults has not run on this
    // object, so the on switch is the only flag.
    EXPECT_EQ(five.kinds[0].steps[0].flags, kStepOn);
    // 5.20 stores one set of stepping records for the circuit. This step hands the transient's
    // records to the other plot kinds; Distortion is checked as an example.
    CopyTransientStepping(five);
    EXPECT_STREQ(cfat_Str(five.kinds[3].steps[0].texts[0]), "R1");

    // Before 6.00 only the most-stepped kind is written.
    EXPECT_EQ(MostSteppedKind(settings), 1);
    // In this data kinds 1, 2 and 5 each have one record switched on, and the first of them, AC,
    // is the one written.
    std::string v5 = cfat_Write(cfat_V520, write(settings));
    EXPECT_NE(v5.find("Name=Q1"), std::string::npos);
    // The kind is not named in the older format, which is why such a section is read as the
    // transient's.
    EXPECT_EQ(v5.find("Analysis="), std::string::npos);
}

// Only Distortion gets options that differ from the initial ones, and AC is marked as not present
// to show that 8.01 leaves out such a kind.
TEST(CfAnalysisSections, MonteCarloOptionsRoundTrip) {
    AnalysisSettings settings;
    for (int kind = 0; kind < 4; ++kind) settings.kinds[kind].present = kind != 1;
    // The low part of the word is the distribution, here 3, written as "Worst Case". The on switch
    // shares the same word, so both must survive together.
    settings.kinds[3].mcOptions = kMonteCarloOn | 3;
    settings.kinds[3].mcZeroTolerance = 1;
    SetString(&settings.kinds[3].mcRuns, "25");
    SetString(&settings.kinds[3].mcSeed, "17");
    SetString(&settings.kinds[3].mcPerformance, "Rise_Time(v(out))");
    auto write = [&](AnalysisSettings& s, int32_t version) {
        return cfat_Write(version, [&s](SectionFile& f) { SerializeMonteCarloOptionsSection(f, &s); });
    };
    std::string text = write(settings, cfat_V801);
    EXPECT_EQ(text.find("Analysis=AC"), std::string::npos);
    EXPECT_TRUE(cfat_Has(text, "Distribution=Worst Case"));

    AnalysisSettings back;
    cfat_ReadInto(text, cfat_V801, back);
    EXPECT_EQ(back.kinds[3].mcOptions, kMonteCarloOn | 3);
    EXPECT_EQ(back.kinds[3].mcZeroTolerance, 1);
    EXPECT_STREQ(cfat_Str(back.kinds[3].mcRuns), "25");
    EXPECT_STREQ(cfat_Str(back.kinds[3].mcSeed), "17");
    EXPECT_STREQ(cfat_Str(back.kinds[3].mcPerformance), "Rise_Time(v(out))");
    EXPECT_EQ(write(back, cfat_V801), text);

    // 7.00: kinds 0-2 always, no seed.
    std::string old = write(settings, cfat_V700);
    // AC is not present in these settings, yet 7.00 writes its section.
    EXPECT_NE(old.find("Analysis=AC"), std::string::npos);
    EXPECT_EQ(old.find("Analysis=Distortion"), std::string::npos);
    EXPECT_EQ(old.find("Seed"), std::string::npos);
}

// A circuit may have no analysis settings. The functions then accept a null pointer in both
// directions: nothing is written, and on reading the keys are passed over.
TEST(CfAnalysisSections, NoSettingsWritesNothingAndSkips) {
    EXPECT_EQ(cfat_Write(cfat_V801,
                         [](SectionFile& f) {
                             SerializeLimitsSection(f, nullptr);
                             SerializeSteppingSection(f, nullptr);
                             SerializeMonteCarloOptionsSection(f, nullptr);
                             SerializePlotWindowSection(f, nullptr, 0);
                         }),
              "");
    // Skipped sections still hand the next header on.
    int served = 0;
    ASSERT_EQ(cfat_Read("[Limits]\r\nAnalysis=AC\r\n[Stepping]\r\nIndex=1\r\n", cfat_V801,
                        [&](SectionFile& f, const std::string& h) {
                            ++served;
                            return h == "[Limits]" ? SerializeLimitsSection(f, nullptr)
                                                   : SerializeSteppingSection(f, nullptr);
                        }),
              0);
    // If the first skipped section failed to leave the next header behind, cfat_Read would stop
    // with 0 and the count would be 1.
    EXPECT_EQ(served, 2);
}

// Runs the sections through the real save and open path, where they share the file with the rest
// of the circuit.
TEST(CfAnalysisCircuitFile, SavedOpenedAndSavedAgainIsByteIdentical) {
    // Called before the first save or open in each test here that uses a whole circuit file.
    InstallCircuitFile();
    twtest::TempDir dir("cfat_cir");
    ASSERT_TRUE(dir.Valid());
    const std::string first = dir.File("a.cir");
    const std::string second = dir.File("b.cir");
    // Opened in binary so that the comparison at the end is of the actual bytes, line ends
    // included.
    auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };

    auto doc = std::make_unique<CCirDoc>();
    // The settings are handed to the document as a raw pointer; the test fills them through a
    // reference and does not delete them.
    doc->analysisSettings = new AnalysisSettings();
    AnalysisSettings& settings = *doc->analysisSettings;
    settings.kinds[0].present = 1;
    SetString(&settings.kinds[0].limits[0], "10u");
    SetString(&settings.kinds[0].window.title, "Pulse");
    settings.kinds[0].curves.emplace_back(new CurveRow());
    SetString(&settings.kinds[0].curves[0]->yExpression, "v(1)");
    settings.kinds[0].steps[0].flags = kStepLinear | kStepComponent | kStepOn;
    SetString(&settings.kinds[0].steps[0].texts[0], "R1");
    settings.kinds[0].mcOptions = kMonteCarloOn | 1;
    doc->fileSettings.printAutoTile[0] = 1;

    ASSERT_EQ(0, SaveCircuitFile(doc.get(), first.c_str(), 0x80001));
    const std::string text = slurp(first);
    for (const char* header : {"[Transient]", "[Limits]", "[WaveForm]", "[Stepping]", "[Monte Carlo Options]"})
        EXPECT_NE(text.find(header), std::string::npos) << header;
    EXPECT_EQ(text.find("[AC]"), std::string::npos);
    EXPECT_NE(text.find("PrinterAutoTile=Yes"), std::string::npos);

    auto copy = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, cfat_Open(*copy, first));
    ASSERT_NE(copy->analysisSettings, nullptr);
    EXPECT_EQ(copy->fileSettings.printAutoTile[0], 1);
    // Reading again into the same circuit replaces its analysis data.
    ASSERT_EQ(0, cfat_Open(*copy, first));
    ASSERT_NE(copy->analysisSettings, nullptr);
    // Rows are appended while reading, so settings kept from the first open would give two rows
    // here.
    EXPECT_EQ(copy->analysisSettings->kinds[0].curves.size(), 1u);
    ASSERT_EQ(0, SaveCircuitFile(copy.get(), second.c_str(), 0x80001));
    // The copy was opened twice before it was saved, so equal bytes also show that the second open
    // left nothing doubled.
    EXPECT_EQ(slurp(second), text);

    // An open that skips window data leaves the circuit without analysis data.
    auto bare = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, cfat_Open(*bare, first, kLoadSkipWindows));
    EXPECT_EQ(bare->analysisSettings, nullptr);

    // Nothing but the two files and their backups was written.
    const std::set<std::string> written = {"a.cir", "b.cir", "a.cir_bak", "b.cir_bak"};
    // Checks in one direction only: each file found must be on the list, but a listed file need
    // not exist.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(written.count(entry.path().filename().string()), 1u) << entry.path();
}

// New plot windows take the colours of the defaults for new circuits (zeroed
// ones drew black text and curves that vanished), also when a file names no
// window colours, and new curve rows the default waveform styles in turn.
// The cursor and data-label colours come from the defaults too: zeroed, both
// cursors and the label boxes were black.
TEST(CfAnalysisDefaults, NewWindowsAndRowsTakeTheDefaultColours) {
    PlotDefaults& defaults = Prefs().analysisPlot;
    ResetPlotColors(defaults);
    // Preferences are shared by the whole test program, so the cursor colours are kept here and
    // put back at the end.
    const CursorColors keptCursors = Prefs().cursorColors;
    Prefs().cursorColors = CursorColors{};
    // Set to a colour of its own so that the check for 4 shows the value comes from the
    // preferences and not from a fixed one.
    Prefs().cursorColors.labelFont.color = 4;
    // The destructor also runs when an ASSERT leaves the test early, which a plain assignment at
    // the end would miss.
    struct RestoreCursors {
        CursorColors kept;
        ~RestoreCursors() { Prefs().cursorColors = kept; }
    } restore{keptCursors};
    auto doc = std::make_unique<CCirDoc>();
    AnalysisSettings* settings = EnsureAnalysisSettings(doc.get());
    ASSERT_NE(settings, nullptr);
    for (const AnalysisKindSettings& k : settings->kinds) {
        EXPECT_EQ(k.window.font.color, 12);
        EXPECT_EQ(k.window.graphBackground, 15);
        EXPECT_EQ(k.window.gridColor, 8);
        EXPECT_EQ(k.window.baselineColor, 12);
        EXPECT_EQ(k.window.trackerBackground, 11);
        EXPECT_EQ(k.window.cursorPrimary, 7);
        EXPECT_EQ(k.window.cursorSecondary, 9);
        EXPECT_EQ(k.window.dataLabelBackground, 11);
        EXPECT_EQ(k.window.dataLabelFont.color, 4);
    }
    // A drawn circuit's transient and distortion start from an operating
    // point, so that their numeric output holds it.
    EXPECT_EQ(settings->kinds[0].optionWord & kAnalysisOperatingPoint, kAnalysisOperatingPoint);
    EXPECT_EQ(settings->kinds[3].optionWord & kAnalysisOperatingPoint, kAnalysisOperatingPoint);
    EXPECT_EQ(settings->kinds[2].optionWord, 0);
    // A second call returns the object that already exists, so settings that are filled in are not
    // replaced.
    EXPECT_EQ(EnsureAnalysisSettings(doc.get()), settings);
    // After this call the settings pointer must not be used again; the rest of the test works on
    // another document.
    FreeAnalysisSettings(doc.get());

    // So do the windows of a file that holds limits but no window sections.
    InstallCircuitFile();
    twtest::TempDir dir("cfat_bare");
    ASSERT_TRUE(dir.Valid());
    const std::string path = dir.File("limits.cir");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is opened below. Binary mode keeps the "\r\n" written here as it is.
    std::ofstream(path, std::ios::binary) << "[Main]\r\nFileType=CIR\r\nVersion=8.01\r\n\r\n"
                                             "[Limits]\r\nAnalysis=AC\r\nFRange=1Meg,1\r\n";
    auto opened = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, cfat_Open(*opened, path));
    ASSERT_NE(opened->analysisSettings, nullptr);
    EXPECT_STREQ(opened->analysisSettings->kinds[1].limits[0], "1Meg,1");
    EXPECT_EQ(opened->analysisSettings->kinds[1].window.graphBackground, 15);
    EXPECT_EQ(opened->analysisSettings->kinds[1].window.font.color, 12);
    EXPECT_EQ(opened->analysisSettings->kinds[1].window.cursorPrimary, 7);
    EXPECT_EQ(opened->analysisSettings->kinds[1].window.dataLabelBackground, 11);

    struct Case {
        int index, line;
    };
    // There are ten default styles, and the index wraps around: 10 uses style 0 with colour 12,
    // and 14 uses style 4 with colour 0.
    const Case cases[] = {{0, 12}, {1, 9}, {2, 2}, {3, 13}, {4, 0}, {10, 12}, {14, 0}};
    for (const Case& c : cases) {
        CurveRow row;
        SetDefaultCurveStyle(row, c.index);
        EXPECT_EQ(row.display.lineColor, c.line) << c.index;
        EXPECT_EQ(row.display.textColor, c.line) << c.index;
        EXPECT_EQ(row.display.lineWidth, 1);
        EXPECT_EQ(row.display.pointStyle, defaults.waveforms[c.index % 10].pointStyle);
    }
}

// New curve rows take the formats and slope method of the defaults for new
// circuits; a circuit file read back keeps the formats and scale options it
// holds whatever the defaults say.
TEST(CfAnalysisDefaults, NewRowsTakeTheDefaultFormatsAndFilesKeepTheirs) {
    InstallCircuitFile();
    twtest::TempDir dir("cfat_scales");
    ASSERT_TRUE(dir.Valid());
    const std::string path = dir.File("kept.cir");
    {
        auto doc = std::make_unique<CCirDoc>();
        doc->analysisSettings = new AnalysisSettings();
        AnalysisKindSettings& k = doc->analysisSettings->kinds[0];
        k.present = 1;
        SetString(&k.limits[0], "10u");
        k.window.sameYScales = 1;
        k.window.gridsX = 4;
        k.curves.emplace_back(new CurveRow());
        SetString(&k.curves[0]->yExpression, "v(1)");
        ParseFormatSpec(&k.curves[0]->formats.scaleY, "2");
        SetString(&k.curves[0]->formats.scaleFactorY, "u");
        ASSERT_EQ(0, SaveCircuitFile(doc.get(), path.c_str(), 0x80001));
    }
    // Created only after the file has been saved, so what the file holds cannot come from these
    // defaults. From here on new rows get factor "m", while the file has "u".
    const twtest::ScopedPlotDefaults defaults(Prefs().analysisPlot);
    const PlotDefaults& p = Prefs().analysisPlot;

    CurveRow row;
    // Index 3 picks the colours, but the formats, scale factor, units and slope method come from
    // the settings shared by all rows.
    SetDefaultCurveStyle(row, 3);
    EXPECT_STREQ(row.formats.scaleY.text, p.scaleFormatY.text);
    EXPECT_STREQ(row.formats.valueX.text, p.valueFormatX.text);
    EXPECT_STREQ(row.formats.scaleFactorY, "m");
    EXPECT_STREQ(row.formats.scaleUnitsY, "Ohm");
    EXPECT_EQ(row.slopeUnit, 2);

    auto opened = std::make_unique<CCirDoc>();
    ASSERT_EQ(0, cfat_Open(*opened, path));
    ASSERT_NE(opened->analysisSettings, nullptr);
    const AnalysisKindSettings& k = opened->analysisSettings->kinds[0];
    EXPECT_EQ(k.window.sameYScales, 1);
    EXPECT_EQ(k.window.gridsX, 4);
    // gridsY was not set before saving, so 5 is the value a new window had then, and the file
    // brings it back beside the chosen 4 for X.
    EXPECT_EQ(k.window.gridsY, 5);
    ASSERT_EQ(k.curves.size(), 1u);
    EXPECT_STREQ(k.curves[0]->formats.scaleY.text, "2");
    EXPECT_STREQ(k.curves[0]->formats.scaleX.text, "3");
    EXPECT_STREQ(k.curves[0]->formats.scaleFactorY, "u");
    // The defaults would give 2, as the new row above shows, but the saved row had 0 and keeps it.
    EXPECT_EQ(k.curves[0]->slopeUnit, 0);
}
