// Tests of the preference values: the full and the group resets, the copies of
// plot defaults, and the [Preferences] section of tarn.dat (row order, a file
// that reads back to the same values, the keys of older files).
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/desktop.h"
#include "core/fontspec.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "core/result.h"
#include "core/sectionfile.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/startup_registry.h"
#include "shell/textstyles.h"
#include "shell/ui/app.h"
#include "tests/support/tempdir.h"

namespace {

// The major version sits in the upper 16 bits. The tests use 8 for the current form of the section
// and 7 for older files, whose packed options are still read.
constexpr int32_t kPrefTestVersion8 = 8 << 16;
constexpr int32_t kPrefTestVersion7 = 7 << 16;

std::string prefs_ReadFile(const std::string& path) {
    // Binary mode keeps the "\r\n" line ends, which several tests search for. A file that cannot
    // be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> prefs_Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline cuts at "\n" and leaves the "\r" in place, so it is removed here to let keys and
        // values compare without it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A line without "=" comes back whole, because find then returns npos. The ";Default Attributes"
// row is matched that way.
std::string prefs_Key(const std::string& line) { return line.substr(0, line.find('=')); }

bool prefs_SameFont(const FontSpec& a, const FontSpec& b) { return !a.Differs(b); }

// A screen of 144 dpi whose message font is 12 points: the default point size is
// 8 and a point is two pixels.
class PrefsFontMetrics final : public FontMetricsPort {
public:
    int SystemFontHeight() override { return 12; }
    // Negative heights, two units a point: 8 points give -16, 7 give -14 and 6 give -12, the
    // values the reset tests expect.
    int PointsToLogicalHeight(int points) override { return -2 * points; }
};

// Preferences, item styles, start-up steps and the default font height are shared by the whole
// process. The fixture sets them to a known state before each test and puts them back afterwards.
class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Valid());
        // Read before the test metrics are installed, so that TearDown restores the height that
        // held outside this fixture.
        savedHeight_ = DefaultFontHeight();
        InstallFontMetrics(&fontMetrics_);
        // The registry is copied and then emptied, so a test that loads tarn.dat registers just
        // the steps it wants.
        savedSteps_ = StartupSteps();
        StartupSteps().Clear();
        SetDefaultFontHeight(-16);
        arial_ = FindOrAddFontFace("Arial");
        courier_ = FindOrAddFontFace("Courier New");
        times_ = FindOrAddFontFace("Times New Roman");
        // Comes after the metrics, default height and faces are in place, because the resets take
        // the heights and faces of the built-in fonts from them.
        ResetToLoadState();
    }

    void TearDown() override {
        InstallFontMetrics(nullptr);
        // The saved steps and height go back before the final reset, so that the values it leaves
        // do not rest on this fixture's -16.
        StartupSteps() = savedSteps_;
        ResetSettingsSections();
        SetDefaultFontHeight(savedHeight_);
        // Back to the values of a fresh process, start-up-only ones included.
        ResetToLoadState();
        FreeString(&Startup().settingsPath);
    }

    // The values as start-up has them before tarn.dat is read.
    void ResetToLoadState() {
        // The general reset comes first. The assignments after it replace some of its results with
        // the load-time ones, such as the hidden status bar, and set the values that it leaves
        // alone.
        ResetAllPreferences();
        Preferences& p = Prefs();
        p.statusBarVisible = 0;
        p.mainWindowPlacement = WindowPlacement();
        p.spiceType = kSpiceDialectAmbiguous;
        for (int32_t& color : p.customColors) color = 0;
        // What only start-up sets, no reset.
        p.autoSave = 0;
        p.autoSaveEvery = 0;
        p.autoSaveMinutes = 10;
        p.statusBarShowTime = 0;
        p.statusBarTrack = 1;
        p.attStatusBar = 1;
        p.alignCursors = 0;
        p.keepCursorsOnSameBranch = 1;
        Startup().statusBarAtStart = true;
    }

    std::string Path(const char* name) const { return dir_.Path() + "/" + name; }

    // The section as written now (header included).
    std::string WriteSection() {
        std::string path = Path("write.dat");
        SectionFile file;
        // The checks in this helper are EXPECT and not ASSERT, since a failing ASSERT returns
        // without a value and does not compile in a function that returns a string.
        EXPECT_EQ(file.CreateText(path.c_str()), 0);
        file.targetVersion = kPrefTestVersion8;
        file.WriteSectionHeader("Preferences");
        // The same call serves both directions: here the file was opened for writing, in
        // ReadSection for reading.
        EXPECT_EQ(SerializePreferences(file), 0);
        // Closed before it is read back, so that the whole text is in the file.
        EXPECT_EQ(file.Close(), 0);
        return prefs_ReadFile(path);
    }

    // Reads a [Preferences] section of these lines from a file of that version.
    void ReadSection(const std::string& lines, int32_t version = kPrefTestVersion8) {
        std::string path = Path("read.dat");
        // The unnamed stream is destroyed at the end of this statement, which writes out and
        // closes the file before it is opened again below.
        std::ofstream(path, std::ios::binary) << "[Preferences]\r\n" << lines;
        SectionFile file;
        ASSERT_EQ(file.OpenText(path.c_str()), 0);
        // The header line has to be consumed first, so that SerializePreferences starts at the
        // first key.
        EXPECT_EQ(file.ReadLongEntry(), 0);  // the header
        // Set before the section is read, because the version decides which old keys count, such
        // as the packed options.
        file.targetVersion = version;
        EXPECT_EQ(SerializePreferences(file), 0);
        file.Close();
    }

    twtest::TempDir dir_{"tw_prefs"};
    PrefsFontMetrics fontMetrics_;
    StartupRegistry savedSteps_;
    int savedHeight_ = 0;
    int arial_ = 0, courier_ = 0, times_ = 0;
};

// Every value the section writes, moved off its default.
void prefs_Scramble(int timesFace) {
    // Call this on preferences at their load-time values: the flags are flipped and not set, so a
    // second call in a row would bring them back to their defaults.
    Preferences& p = Prefs();
    p.mainWindowPlacement = WindowPlacement{kPlacementLength, 0, 3, -1, -1, -8, -8, 10, 20, 800, 600};
    // clang-format off
    int32_t* flags[] = {
        &p.floatingNodesCheck, &p.nodeSnap, &p.selectMode, &p.inertialCancellation, &p.sound,
        &p.printBackground, &p.timeStamp, &p.dateStamp, &p.rubberBanding, &p.textIncrement,
        &p.componentCursor, &p.componentMenuShapeDisplay, &p.showModelPage,
        &p.addParenthesesToDefine, &p.autoSave, &p.autoSaveEvery, &p.useBitmapsInMenus,
        &p.statusBarShowTime, &p.statusBarTrack, &p.attStatusBar, &p.addDcPathToGround,
        &p.checkDcPathToGround, &p.gminStepping, &p.showSlider, &p.blockSelectFlag,
        &p.nodeHighlight, &p.addOpampPowerSupplies, &p.analysisProgressBar, &p.analysisOnTop,
        &p.alignCursors, &p.keepCursorsOnSameBranch, &p.selectCurveColor, &p.convergenceAssist,
        &p.statusBarVisible, &p.quitWarning, &p.fileWarning, &p.revertWarning,
        &p.acSignalWarning, &p.opampPowerWarning, &p.dcPathWarning, &p.timeRangeWarning,
        &p.dataPointsWarning, &p.objectDefaults.applyBorderToText,
        &p.objectDefaults.applyFillToText, &p.analysisFft.IncludeDC, &p.fftWindowFft.IncludeDC};
    // clang-format on
    for (int32_t* flag : flags) *flag = !*flag;
    for (int32_t& flag : p.numericOutput) flag = 0;
    p.autoSaveMinutes = 25;
    p.warningTime = 7.5;
    p.gridUser = 7;
    p.nodeRecalc = 5000;
    p.spiceType = 19602;
    p.patchColor = 4;
    // Each colour gets its own value, so swapped entries would show. Entry 2 is 0x20000 + 0x123 +
    // 2 = 131365, the number the row test looks for.
    for (int n = 0; n < kCustomColorCount; n++)
        p.customColors[n] = 0x10000 * n + 0x123 + n;  // far above the palette's 63
    p.slope2D = 2;
    p.slope3D = 1;
    p.objectDefaults.style = GraphicStyle{3, 4, 20, 30, 2, 0};
    p.objectDefaults.font = FontSpec{-20, static_cast<uint16_t>(timesFace), 4, 33};

    // The eight formats get the texts "4" to "11" in this order, so that two formats stored under
    // each other's keys would be told apart.
    FormatSpec* formats[] = {&p.tagFormat,   &p.nodeVoltageFormat, &p.operatingPointFormat, &p.optimizeFormat,
                             &p.watchFormat, &p.pathDelayFormat,   &p.calculatorFormat,     &p.formulaFormat};
    int digits = 4;
    for (FormatSpec* format : formats) ParseFormatSpec(format, std::to_string(digits++).c_str());
    for (int i = 0; i < 3; i++) {
        // The three axes get "5e", "6e" and "7e" for scales and "8f", "9f" and "10f" for values.
        ParseFormatSpec(&p.scaleFormat3D[i], std::to_string(5 + i).append("e").c_str());
        ParseFormatSpec(&p.valueFormat3D[i], std::to_string(8 + i).append("f").c_str());
    }

    // Shifts the numbers by one from plot to plot, so the three records differ. The horizontal
    // grid count becomes 7 for the analysis plot, 8 for performance and 9 for FFT.
    int shift = 0;
    for (PlotDefaults* plot : {&p.analysisPlot, &p.performancePlot, &p.fftPlot}) {
        plot->sameYScales = 0;
        plot->enableXScaling = 0;
        plot->enableYScaling = 0;
        plot->keepXScalesSame = 1;
        plot->staticGrids = 1;
        plot->gridCountX = 7 + shift;
        plot->gridCountY = 9 + shift;
        ParseFormatSpec(&plot->scaleFormatX, "4e");
        ParseFormatSpec(&plot->scaleFormatY, "5f");
        ParseFormatSpec(&plot->valueFormatX, "6g");
        ParseFormatSpec(&plot->valueFormatY, "7");
        // Scale factors and units are separate strings held by pointer, so they are replaced
        // through SetString and not by assigning the pointer.
        SetString(&plot->scaleFactorX, "m");
        SetString(&plot->scaleFactorY, "k");
        SetString(&plot->scaleUnitX, "V");
        SetString(&plot->scaleUnitY, "A");
        FontSpec* fonts[] = {&plot->windowBackground, &plot->select,    &plot->text, &plot->selectBox, &plot->grid,
                             &plot->graphBackground,  &plot->trackColor};
        uint8_t color = static_cast<uint8_t>(20 + shift);
        // The colour goes up by one for each font in the list. For the analysis plot it starts at
        // 20, and its grid, the fifth, gets 24, which later tests check.
        for (FontSpec* font : fonts) *font = FontSpec{-11, static_cast<uint16_t>(timesFace), 2, color++};
        plot->trackBackground = static_cast<uint8_t>(40 + shift);
        plot->baselineColor = static_cast<uint8_t>(41 + shift);
        plot->gridWeight = static_cast<uint8_t>(4 + shift);
        plot->gridPattern = static_cast<uint8_t>(3 + shift);
        // The curve values do not use the shift, so they are the same in all three plots; the
        // colours tell the ten curves apart.
        for (int i = 0; i < 10; i++) {
            CurveStyle& curve = plot->waveforms[i];
            curve.lineColor = 30 + i;
            curve.textColor = 50 + i;
            curve.lineWidth = 2;
            curve.pattern = 5;
            curve.rainbow = 1;
            curve.pointStyle = 1;
            curve.curveStyle = 1;
        }
        shift++;
    }
    for (FFTParams* fft : {&p.analysisFft, &p.fftWindowFft}) {
        SetString(&fft->Upper, "TMAX");
        SetString(&fft->Lower, "1u");
        SetString(&fft->Points, "2048");
        SetString(&fft->Harmonics, "7");
    }
    p.cursorColors.labelFont = FontSpec{-13, static_cast<uint16_t>(timesFace), 1, 25};
    p.cursorColors.labelBackground = 26;
    // The colours run from 16 to 55 and start again after 40 items, so neighbouring items differ.
    // Height, face and the style bits 0x06 are the same for all.
    for (int i = 0; i < kItemStyleCount; i++)
        ItemStyleTable[i] = FontSpec{-9, static_cast<uint16_t>(timesFace), 0x06, static_cast<uint8_t>(16 + i % 40)};
}

// ---- resets ----------------------------------------------------------------------------

TEST_F(PrefsTest, FullResetGivesTheBuiltInStyles) {
    // With the values moved away first, anything the reset passes over keeps its scrambled value
    // and fails below.
    prefs_Scramble(times_);
    ResetAllPreferences();

    // Heights: default -16; 6P/8 = 6 points and 7P/8 = 7 points at two pixels a
    // point; two thirds of -16 truncates to -10.
    struct Item {
        int item;
        int color;
        int height;
        int face;
    };
    // A sample from the item groups, with the last Monte Carlo item, the last 3D item and the last
    // item of the whole table included. The two text areas use Courier New, the others Arial.
    const Item items[] = {
        {kItemStatusBarText, 0, -16, arial_},     {kItemBlockSelect, 41, -16, arial_},
        {kItemNodeNumber, 13, -12, arial_},       {kItemPin, 9, -10, arial_},
        {kItemDynamicAcVoltage, 56, -16, arial_}, {kItemGridText, 1, -14, arial_},
        {kItemTextArea, 4, -16, courier_},        {kItemAttributeText, 2, -14, arial_},
        {kItemCurrent, 12, -12, arial_},          {kItemPower, 9, -12, arial_},
        {kItemDigitalZ, 8, -16, arial_},          {kItemMonteCarloFirst + 7, 7, -16, arial_},
        {kItem3DFirst + 8, 0, -16, arial_},       {kItemTextText, 4, -16, courier_},
        {kItemTextComment, 8, -16, arial_},       {kItemStyleCount - 1, 4, -16, arial_},
    };
    for (const Item& e : items) {
        SCOPED_TRACE(ItemStyleNames[e.item]);
        const FontSpec& font = ItemStyleTable[e.item];
        EXPECT_EQ(font.color, e.color);
        EXPECT_EQ(font.height, e.height);
        EXPECT_EQ(font.face, e.face);
        EXPECT_EQ(font.style, 0);
    }
    // The names are the keys of the item rows in the section, so an empty or repeated one would
    // mix up two items when the file is read.
    std::vector<std::string> names;
    for (const char* name : ItemStyleNames) {
        // Checked with ASSERT, because the lines after it go on to use the name as a string.
        ASSERT_NE(name, nullptr);
        EXPECT_STRNE(name, "");
        for (const std::string& other : names) EXPECT_NE(other, name);
        names.push_back(name);
    }

    const Preferences& p = Prefs();
    // Five colours used twice over, for curves 1 to 5 and again for 6 to 10.
    const int curveColors[10] = {12, 9, 2, 13, 0, 12, 9, 2, 13, 0};
    for (const PlotDefaults* plot : {&p.analysisPlot, &p.performancePlot, &p.fftPlot}) {
        EXPECT_EQ(plot->gridPattern, 7);  // "Dot6"
        EXPECT_EQ(plot->gridWeight, 1);
        EXPECT_STREQ(plot->scaleFactorX, "None");
        EXPECT_STREQ(plot->scaleUnitY, "Auto");
        EXPECT_STREQ(plot->scaleFormatX.text, "3");
        EXPECT_EQ(plot->gridCountX, 5);
        EXPECT_EQ(plot->sameYScales, 1);
        EXPECT_EQ(plot->windowBackground.color, 15);
        EXPECT_EQ(plot->trackBackground, 11);
        for (int i = 0; i < 10; i++) {
            EXPECT_EQ(plot->waveforms[i].lineColor, curveColors[i]);
            EXPECT_EQ(plot->waveforms[i].textColor, curveColors[i]);
            EXPECT_EQ(plot->waveforms[i].curveStyle, -1);
            EXPECT_EQ(plot->waveforms[i].pointStyle, 3);
        }
    }
    EXPECT_STREQ(p.calculatorFormat.text, "16e");
    EXPECT_STREQ(p.analysisFft.Points, "1024");
    EXPECT_STREQ(p.fftWindowFft.Harmonics, "10");
    // The upper limit is null after a reset and not an empty text, unlike the number of points,
    // which has a default string.
    EXPECT_EQ(p.analysisFft.Upper, nullptr);
    EXPECT_EQ(p.objectDefaults.style.color, 4);
    EXPECT_EQ(p.objectDefaults.style.fillColor, kColorNone);
    EXPECT_EQ(p.objectDefaults.style.fillPattern, 10);
    EXPECT_EQ(p.objectDefaults.font.color, 4);
    EXPECT_EQ(p.cursorColors.primary, 7);
    EXPECT_EQ(p.cursorColors.labelBackground, 11);
    EXPECT_EQ(p.patchColor, 1);
    EXPECT_EQ(p.gridUser, 10);
    // Three flags checked at once: the sum of 3 stands for each of them being 1.
    EXPECT_EQ(p.quitWarning + p.dataPointsWarning + p.numericOutput[kNumOutUndefinedModels], 3);
    EXPECT_EQ(p.warningTime, 3.0);
    EXPECT_EQ(p.nodeRecalc, 1000000);
    // The sound and stamp switches reach the core's readers.
    EXPECT_TRUE(gSoundEnabled);
    EXPECT_FALSE(gDateStampEnabled);
}

TEST_F(PrefsTest, GroupResetsTouchOnlyTheirItems) {
    FontSpec defaults[kItemStyleCount];
    // The reference is the state SetUp left. The bytewise copy is valid as long as FontSpec stays
    // trivially copyable.
    std::memcpy(defaults, ItemStyleTable, sizeof defaults);

    // What each reset restores of its items: colour always; the whole font, the
    // height and face (style kept), or only the face of one item.
    enum Restores { kColorOnly, kWholeFont, kHeightAndFace, kFaceOf47 };
    struct Group {
        const char* name;
        void (*reset)();
        // Both ends are included in the range.
        int first, last;
        Restores restores;
    };
    // The ranges follow one another from 1 to 54, so item 0, the status bar text, belongs to none
    // of these resets and must stay scrambled in every round. Adding an item style in the middle
    // moves these numbers.
    const Group groups[] = {
        {"schematic", ResetSchematicItemStyles, 1, 28, kHeightAndFace},
        {"Monte Carlo", ResetMonteCarloItemStyles, 29, 36, kColorOnly},
        {"3D", Reset3DItemStyles, 37, 45, kColorOnly},
        {"text window", ResetTextWindowItemStyles, 46, 48, kFaceOf47},
        {"model plot", ResetModelPlotItemStyles, 49, 54, kWholeFont},
    };
    const FontSpec scrambled{-9, static_cast<uint16_t>(times_), 0x06, 63};
    for (const Group& g : groups) {
        SCOPED_TRACE(g.name);
        // Scrambled again for each group, so that a reset is judged alone and not on what the one
        // before it restored.
        for (FontSpec& item : ItemStyleTable) item = scrambled;
        Prefs().patchColor = 5;
        g.reset();
        for (int i = 0; i < kItemStyleCount; i++) {
            SCOPED_TRACE(ItemStyleNames[i]);
            const FontSpec& item = ItemStyleTable[i];
            // Items outside the group must not change at all; this is what catches a reset that
            // runs past its range.
            if (i < g.first || i > g.last) {
                EXPECT_TRUE(prefs_SameFont(item, scrambled));
                continue;
            }
            EXPECT_EQ(item.color, defaults[i].color);
            switch (g.restores) {
            case kColorOnly:
                EXPECT_EQ(item.height, scrambled.height);
                EXPECT_EQ(item.face, scrambled.face);
                break;
            case kWholeFont: EXPECT_TRUE(prefs_SameFont(item, defaults[i])); break;
            case kHeightAndFace:
                EXPECT_EQ(item.height, defaults[i].height);
                EXPECT_EQ(item.face, defaults[i].face);
                // The style bits survive this reset: 0x06 stays, while height and face go back to
                // the defaults.
                EXPECT_EQ(item.style, scrambled.style);
                break;
            case kFaceOf47:
                // Item 47, the text item, gets its Courier New back. Items 46 and 48 keep the
                // scrambled Times New Roman although their colours are reset.
                EXPECT_EQ(item.face, i == kItemTextText ? courier_ : times_);
                EXPECT_EQ(item.height, scrambled.height);
                break;
            }
        }
        // The patch colour belongs to the 3D reset, which puts back 1; after the other four resets
        // it is still the 5 set above.
        EXPECT_EQ(Prefs().patchColor, g.reset == Reset3DItemStyles ? 1 : 5);
    }
}

TEST_F(PrefsTest, OptionResetLeavesStartUpValues) {
    // Scrambling moves these values off their defaults, for example the warning time from 3.0 to
    // 7.5, so each value below shows whether the reset reached it.
    prefs_Scramble(times_);
    Preferences& p = Prefs();
    ResetOptionDefaults();

    // Options of the Options page are back at their defaults...
    EXPECT_EQ(p.nodeRecalc, 1000000);
    EXPECT_EQ(p.warningTime, 3.0);
    EXPECT_EQ(p.componentCursor, 1);
    EXPECT_EQ(p.addDcPathToGround, 0);
    EXPECT_EQ(p.convergenceAssist, 1);
    EXPECT_EQ(p.useBitmapsInMenus, 0);
    EXPECT_EQ(p.inertialCancellation, 1);
    EXPECT_EQ(p.dateStamp, 0);
    EXPECT_EQ(p.textIncrement, 1);
    // ...while auto-save, the status-bar panes and the align flags, which only
    // start-up sets, keep their scrambled values.
    EXPECT_EQ(p.autoSave, 1);
    EXPECT_EQ(p.autoSaveEvery, 1);
    EXPECT_EQ(p.autoSaveMinutes, 25);
    EXPECT_EQ(p.statusBarShowTime, 1);
    EXPECT_EQ(p.statusBarTrack, 0);
    EXPECT_EQ(p.attStatusBar, 0);
    EXPECT_EQ(p.alignCursors, 1);
    EXPECT_EQ(p.keepCursorsOnSameBranch, 0);
    // Nor are warnings options of this page.
    EXPECT_EQ(p.quitWarning, 0);
}

TEST_F(PrefsTest, PlotResetsAndCopiesKeepTheirOwnFields) {
    prefs_Scramble(times_);
    Preferences& p = Prefs();

    // The colour reset covers the grid pattern too: it returns to 7 from the scrambled 4.
    ResetPerformancePlotColors();
    EXPECT_EQ(p.performancePlot.grid.color, 8);
    EXPECT_EQ(p.performancePlot.gridPattern, 7);
    // 7 plus the shift of 1 for the performance plot.
    EXPECT_EQ(p.performancePlot.gridCountX, 8);  // scales untouched
    EXPECT_STREQ(p.performancePlot.scaleFactorX, "m");
    // 20 plus 4, the grid being the fifth font scrambled in the analysis plot.
    EXPECT_EQ(p.analysisPlot.grid.color, 24);  // other records untouched

    // Reaches further than the analysis plot's own record: the 2D slope method and the watch
    // format are reset as well.
    ResetAnalysisPlotFormats();
    EXPECT_EQ(p.slope2D, 0);
    EXPECT_STREQ(p.watchFormat.text, "3");
    EXPECT_STREQ(p.analysisPlot.scaleUnitX, "Auto");
    EXPECT_EQ(p.analysisPlot.keepXScalesSame, 0);
    EXPECT_EQ(p.analysisPlot.grid.color, 24);  // colours untouched

    // The cursor label font is reset together with the analysis colours, to colour 0 and Arial.
    ResetAnalysisPlotColors();
    EXPECT_EQ(p.cursorColors.labelFont.color, 0);
    EXPECT_EQ(p.cursorColors.labelFont.face, arial_);

    // Scale texts are duplicated, so freeing the copy leaves the source.
    PlotDefaults window;
    // The destination starts as a fresh record. The copy must hold texts of its own, which the
    // differing pointers below show.
    CopyScaleFormats(window, p.fftPlot);
    ASSERT_NE(window.scaleFactorY, nullptr);
    EXPECT_NE(window.scaleFactorY, p.fftPlot.scaleFactorY);
    EXPECT_STREQ(window.scaleFactorY, "k");
    EXPECT_STREQ(window.scaleFormatX.text, "4e");
    FreeScaleFormats(window);
    // Freeing also sets the pointer to null, so the record does not keep the address of a released
    // text.
    EXPECT_EQ(window.scaleFactorY, nullptr);
    EXPECT_STREQ(p.fftPlot.scaleFactorY, "k");

    // Each of the three copies brings over a different part: grid look, analysis fonts such as the
    // track colour, and scale options such as the grid counts.
    CopyGridColors(window, p.fftPlot);
    CopyAnalysisColors(window, p.fftPlot);
    CopyPlotScaleOptions(window, p.fftPlot);
    EXPECT_EQ(window.gridPattern, p.fftPlot.gridPattern);
    EXPECT_TRUE(prefs_SameFont(window.trackColor, p.fftPlot.trackColor));
    EXPECT_TRUE(prefs_SameFont(window.selectBox, p.fftPlot.selectBox));
    EXPECT_EQ(window.gridCountY, p.fftPlot.gridCountY);
    // The source has 30 here, so 0 is the value the fresh record started with.
    EXPECT_EQ(window.waveforms[0].lineColor, 0);  // waveforms are not copied
}

TEST_F(PrefsTest, PackedOptionsSetThirteenFlags) {
    Preferences& p = Prefs();
    // Ties a bit of the old packed word to the flag it controls.
    struct Bit {
        int bit;
        int32_t* flag;
    };
    const Bit bits[] = {
        {0, &p.sound},          {1, &p.fileWarning}, {2, &p.quitWarning},    {4, &p.floatingNodesCheck},
        {6, &p.nodeSnap},       {7, &p.selectMode},  {8, &p.showModelPage},  {10, &p.printBackground},
        {11, &p.timeStamp},     {12, &p.dateStamp},  {13, &p.rubberBanding}, {14, &p.inertialCancellation},
        {15, &p.textIncrement},
    };
    for (const Bit& b : bits) {
        SCOPED_TRACE(b.bit);
        // Each word has a single bit set. The call must switch that flag on and the other twelve
        // off, so the flag left on by the round before is cleared too.
        UnpackOperationalOptions(1u << b.bit);
        for (const Bit& other : bits) EXPECT_EQ(*other.flag, other.bit == b.bit ? 1 : 0) << "bit " << other.bit;
    }
    // Bits 3, 5 and 9 (and anything above 15) mean nothing.
    UnpackOperationalOptions(0x10228);
    // The word 0x10228 has bits 3, 5, 9 and 16 set. The last round of the loop left textIncrement
    // at 1, so the call still has to clear the flags although none of its bits maps to one.
    for (const Bit& b : bits) EXPECT_EQ(*b.flag, 0) << "bit " << b.bit;
    // Unpacking also updates the core's copy of the sound switch and not just the preference flag.
    EXPECT_FALSE(gSoundEnabled);
}

// ---- the [Preferences] section --------------------------------------------------------------

TEST_F(PrefsTest, SectionWritesItsRowsInOrder) {
    prefs_Scramble(times_);  // so that every row has a value to write
    std::vector<std::string> lines = prefs_Lines(WriteSection());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "[Preferences]");
    // With the header gone, row number n of the table is lines[n - 1].
    lines.erase(lines.begin());
    // 251 rows up to the last item style, one for the 3D patch colour and 16 custom colours make
    // 268.
    ASSERT_EQ(lines.size(), 251u + 1 + 16);

    struct Row {
        size_t position;  // counted from 1 after the header
        const char* key;
    };
    // Keys are compared letter for letter, so the spelling "Wavefrom" is part of the format. The
    // three plots use equal blocks of 36 rows from ScaleFormatX to Waveform 10: 56 to 91, 106 to
    // 141 and 149 to 184. A row added inside a block moves the positions after it.
    const Row rows[] = {
        {1, "Main Window Placement"},
        {2, "Quit Warning"},
        {5, "AC Signal Warning"},
        {6, "Show Model Page"},
        {12, "AutoSaveMin"},
        {13, "Warning Time"},
        {14, "Use Bitmaps In Menus"},
        {17, "Select Wavefrom Color"},
        {19, "Convergence Assist"},
        {35, "Analysis On Top"},
        {36, "Status Bar"},
        {39, "ATT Status Bar"},
        {40, "Default Object"},
        {41, "Default Object Font"},
        {44, "SpiceType"},
        {45, "TagFormat"},
        {49, "WatchFormat"},
        {53, "Excessive Data Points Warning"},
        {54, "CIR GridUser"},
        {55, "G2D Slope Calculation"},
        {56, "G2D ScaleFormatX"},
        {60, "G2D ScaleFactorX"},
        {64, "G2D Grid Weight"},
        {65, "G2D Grid Pattern"},
        {66, "G2D Enable X Scaling"},
        {70, "G2D Same Y Scales"},
        {72, "G2D Number of Grids Y"},
        {73, "G2D Window Background"},
        {74, "G2D Text"},
        {78, "G2D Graph Background"},
        {79, "G2D Baseline Color"},
        {80, "G2D Track Color Fore"},
        {81, "G2D Track Color Back"},
        {82, "G2D Waveform 1"},
        {91, "G2D Waveform 10"},
        {92, "G2D Num Out Write"},
        {94, "G2D Num Out Write Zero Models"},
        {96, "G2D Num Out Write Limits"},
        {98, "G2D Num Out Write Operating"},
        {99, "G2D Data Point Labels Color Fore"},
        {100, "G2D Data Point Labels Color Back"},
        {101, "G2DFFT_Max"},
        {103, "G2DFFT_NPts"},
        {104, "G2D IncludeDCHarmonic"},
        {105, "G2D AutoScale Harmonics"},
        {106, "PFM ScaleFormatX"},
        {141, "PFM Waveform 10"},
        {142, "G3D ScaleFormatX"},
        {147, "G3D ValueFormatZ"},
        {148, "G3D Slope Calculation"},
        {149, "FTT ScaleFormatX"},
        {184, "FTT Waveform 10"},
        {185, "FTTFFT_Max"},
        {189, "FTT AutoScale Harmonics"},
        {190, "PathDelayFormat"},
        {191, "CalculatorFormat"},
        {193, "NodeRecalc"},
        {194, "AlignZ"},
        {195, "Align Cursors"},
        {196, ";Default Attributes"},
        {197, "Status Bar Text"},
        {210, "Circuit Text Area"},
        {251, "MDL Scale"},
        {252, "G3D PatchColor"},
        {253, "CUSTOM_COLOR_0"},
        {268, "CUSTOM_COLOR_15"},
    };
    for (const Row& row : rows) EXPECT_EQ(prefs_Key(lines[row.position - 1]), row.key) << "row " << row.position;
    // The item styles fill rows 197 to 251 in table order, so index 196 holds the first one.
    for (int i = 0; i < kItemStyleCount; i++) EXPECT_EQ(prefs_Key(lines[196 + i]), ItemStyleNames[i]);
    // Scrambling set the patch colour to 4, which is written by name and not as a number.
    EXPECT_EQ(lines[251], "G3D PatchColor=Red");
    // Row 255 is custom colour 2: 0x20000 + 0x123 + 2, written in decimal.
    EXPECT_EQ(lines[254], "CUSTOM_COLOR_2=131365");
}

TEST_F(PrefsTest, WrittenSectionReadsBackIdentically) {
    // Taken before scrambling, this text serves twice: to show that each scrambled row differs
    // from its default, and to prove the later reset.
    std::string defaults = WriteSection();
    prefs_Scramble(times_);
    std::string written = WriteSection();

    // Every row carries a value other than its default, so a row that did not
    // read back would show in the second writing.
    std::vector<std::string> defaultLines = prefs_Lines(defaults);
    for (const std::string& line : prefs_Lines(written)) {
        // These two lines carry no value and are the same in both texts.
        if (line == "[Preferences]" || line == ";Default Attributes") continue;
        for (const std::string& other : defaultLines) EXPECT_NE(line, other);
    }

    ResetToLoadState();
    // The reset must really be back at the defaults before the reading starts; otherwise scrambled
    // values left in memory could pass for values read from the file.
    ASSERT_EQ(WriteSection(), defaults);
    // The header is cut off after the first line end, because ReadSection writes one of its own.
    ReadSection(written.substr(written.find('\n') + 1));
    // Comparing the whole text covers every row at once; the checks after it look at a few values
    // directly.
    EXPECT_EQ(WriteSection(), written);

    const Preferences& p = Prefs();
    EXPECT_EQ(p.customColors[15], 0x10000 * 15 + 0x123 + 15);
    EXPECT_EQ(p.patchColor, 4);
    EXPECT_EQ(p.mainWindowPlacement.length, kPlacementLength);
    EXPECT_TRUE(Startup().statusBarAtStart);  // the "Status Bar" flag was written on
}

TEST_F(PrefsTest, SolidGridReadsBackSolid) {
    // The solid pattern has no line-pattern name; it must not come back as the
    // default dotted grid at the next start.
    Prefs().performancePlot.gridPattern = 0;
    std::string written = WriteSection();
    // Pattern 0 has its own word in the file, which the reader has to turn back into 0.
    EXPECT_NE(written.find("PFM Grid Pattern=Solid\r\n"), std::string::npos);
    ResetToLoadState();
    ReadSection(written.substr(written.find('\n') + 1));
    // The reset before the reading put this back to 7, so the 0 comes from the file. The analysis
    // plot, written with its default, stays at 7.
    EXPECT_EQ(Prefs().performancePlot.gridPattern, 0);
    EXPECT_EQ(Prefs().analysisPlot.gridPattern, 7);
}

TEST_F(PrefsTest, OlderKeysAndOddLinesRead) {
    Preferences& p = Prefs();
    // One small section, the version of the file it is said to come from, and the checks to make
    // after reading it.
    struct Case {
        const char* name;
        std::string lines;
        int32_t version;
        std::function<void()> check;
    };
    // The first cases cover the packed word, which is ignored in a version 8 file and applied in a
    // version 7 file. The later ones cover renamed keys, colour names and numbers, and lines that
    // do not fit the usual form.
    const std::vector<Case> cases = {
        {"misspelt convergence key", "Convergance Asset=No\r\n", kPrefTestVersion8,
         [&] { EXPECT_EQ(p.convergenceAssist, 0); }},
        {"packed options of a new file", "Operational Options=0\r\n", kPrefTestVersion8,
         [&] { EXPECT_EQ(p.sound + p.quitWarning + p.textIncrement, 3); }},
        {"packed options of an old file", "Operational Options=21845\r\n", kPrefTestVersion7,
         [&] {  // 0x5555
             // 21845 sets the even bits from 0 to 14. Sound is bit 0 and the model page bit 8, so
             // both are on; the file warning is bit 1 and the text increment bit 15, so both are
             // off.
             EXPECT_EQ(p.sound, 1);
             EXPECT_EQ(p.fileWarning, 0);
             EXPECT_EQ(p.showModelPage, 1);
             EXPECT_EQ(p.textIncrement, 0);
         }},
        {"old file without packed options", "Sound=Yes\r\n", kPrefTestVersion7,
         [&] { EXPECT_EQ(p.quitWarning + p.nodeSnap + p.textIncrement, 3); }},
        {"legacy scale format", "ScaleFormat=5e\r\n", kPrefTestVersion7,
         [&] {
             // The old single key sets both scale formats of all three plots and the 3D scales,
             // while the value formats keep their default "3".
             for (const PlotDefaults* plot : {&p.analysisPlot, &p.performancePlot, &p.fftPlot}) {
                 EXPECT_STREQ(plot->scaleFormatX.text, "5e");
                 EXPECT_STREQ(plot->scaleFormatY.text, "5e");
                 EXPECT_STREQ(plot->valueFormatX.text, "3");
             }
             for (const FormatSpec& format : p.scaleFormat3D) EXPECT_STREQ(format.text, "5e");
         }},
        {"legacy value format", "ValueFormat=6\r\n", kPrefTestVersion7,
         [&] {
             // The old value format reaches the analysis, performance and 3D formats but not the
             // FFT plot, unlike the old scale format.
             EXPECT_STREQ(p.analysisPlot.valueFormatY.text, "6");
             EXPECT_STREQ(p.performancePlot.valueFormatX.text, "6");
             EXPECT_STREQ(p.fftPlot.valueFormatX.text, "3");
             EXPECT_STREQ(p.valueFormat3D[2].text, "6");
             EXPECT_STREQ(p.scaleFormat3D[0].text, "3");
         }},
        {"legacy same Y scales", "Same Y Scales=No\r\n", kPrefTestVersion7,
         [&] {
             // The old key covers the analysis and performance plots; the FFT plot keeps its
             // default of 1.
             EXPECT_EQ(p.analysisPlot.sameYScales, 0);
             EXPECT_EQ(p.performancePlot.sameYScales, 0);
             EXPECT_EQ(p.fftPlot.sameYScales, 1);
         }},
        {"legacy analysis colours and cursors",
         "Analysis Grid=Height=-5,FStyle=0,Color=33,Name=Arial\r\nAnalysis Baseline Color=3\r\n"
         "Cursor Select Color Primary=13\r\nCursor Select Color Secondary=14\r\n",
         kPrefTestVersion7,
         [&] {
             EXPECT_EQ(p.analysisPlot.grid.color, 33);
             EXPECT_EQ(p.analysisPlot.baselineColor, 3);
             EXPECT_EQ(p.cursorColors.primary, 13);
             EXPECT_EQ(p.cursorColors.secondary, 14);
         }},
        {"patch colour in lower case", "G3D PatchColor=gray\r\n", kPrefTestVersion8,
         [&] { EXPECT_EQ(p.patchColor, 2); }},
        {"unknown patch colour", "G3D PatchColor=Purple\r\n", kPrefTestVersion8, [&] { EXPECT_EQ(p.patchColor, 1); }},
        {"custom colours in any case", "custom_color_3=16777215\r\nCUSTOM_COLOR_15=-1\r\n", kPrefTestVersion8,
         [&] {
             // The key is matched without regard to case. The full 24-bit value and -1 are both
             // taken as they stand.
             EXPECT_EQ(p.customColors[3], 16777215);
             EXPECT_EQ(p.customColors[15], -1);
         }},
        {"custom colours out of range", "CUSTOM_COLOR_16=5\r\nCUSTOM_COLOR_=5\r\nCUSTOM_COLOR_1x=5\r\n",
         kPrefTestVersion8,
         [&] {
             // The last valid index is 15. Index 16, a missing index and "1x" are all passed over;
             // in particular "1x" is not read as index 1.
             for (int32_t color : p.customColors) EXPECT_EQ(color, 0);
         }},
        {"unknown keys and a bare key", "No Such Key=1\r\nQuit Warning\r\nTagFormat=4\r\n", kPrefTestVersion8,
         [&] {
             // A key without "=" turns its flag off, here from the default 1. The unknown key
             // before it does not stop the reading, and TagFormat after it is still taken.
             EXPECT_EQ(p.quitWarning, 0);
             EXPECT_STREQ(p.tagFormat.text, "4");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the load-time values, so the defaults that a check expects do not
        // depend on the cases before it.
        ResetToLoadState();
        ReadSection(c.lines, c.version);
        c.check();
    }
}

TEST_F(PrefsTest, StatusBarAtStartFollowsTheSection) {
    // A section without the key: the flag's load-time value (hidden) wins.
    ReadSection("Sound=No\r\n");
    EXPECT_FALSE(Startup().statusBarAtStart);
    // Needed because the reading above left statusBarAtStart false; the reset sets it to true
    // again and hides the bar.
    ResetToLoadState();
    // Both the key and the value are in lower case and must still be recognised. The flag starts
    // hidden, so the result below depends on the file.
    ReadSection("status bar=yes\r\n");
    EXPECT_TRUE(Startup().statusBarAtStart);

    // Through tarn.dat: a file without the section starts with the bar shown, and
    // one the program wrote brings the preferences back.
    InstallPreferences();
    // SetUp emptied the registry, so the steps that LoadSettings depends on here are registered
    // again.
    RegisterShellStartup(StartupSteps());
    SetString(&Startup().settingsPath, Path("tarn.dat").c_str());
    // A minimal file holding just the [Main] section. The unnamed stream closes it before
    // LoadSettings runs.
    std::ofstream(Path("tarn.dat"), std::ios::binary)
        << "[Main]\r\nFileType=TARN.DAT\r\nVersion=8.00\r\nProgram=Tarnwick\r\n";
    ResetToLoadState();
    ASSERT_EQ(LoadSettings(), 0);
    // Differs from the first check of this test: there the section existed without the key and the
    // bar was hidden, here the whole section is absent and the bar is shown.
    EXPECT_TRUE(Startup().statusBarAtStart);

    Prefs().warningTime = 12.25;
    Prefs().customColors[7] = 0xABCDEF;
    ItemStyleTable[kItemPin].color = 44;
    ASSERT_EQ(SaveSettingsFile(), 0);
    // Wipes the three values just saved, so finding them again below proves that they came from
    // the file.
    ResetToLoadState();
    ASSERT_EQ(LoadSettings(), 0);
    EXPECT_EQ(Prefs().warningTime, 12.25);
    EXPECT_EQ(Prefs().customColors[7], 0xABCDEF);
    EXPECT_EQ(ItemStyleTable[kItemPin].color, 44);
    EXPECT_FALSE(Startup().statusBarAtStart);  // the bar was hidden when saved
}

// Every font the preference resets give a height, in a fixed order.
std::vector<FontSpec> prefs_AllFonts() {
    // The order matters to the caller, which computes positions in it: the item styles, then the
    // object font and the cursor label font, then seven fonts for each of the three plots.
    const Preferences& p = Prefs();
    std::vector<FontSpec> fonts(std::begin(ItemStyleTable), std::end(ItemStyleTable));
    fonts.push_back(p.objectDefaults.font);
    fonts.push_back(p.cursorColors.labelFont);
    for (const PlotDefaults* plot : {&p.analysisPlot, &p.performancePlot, &p.fftPlot})
        fonts.insert(fonts.end(), {plot->windowBackground, plot->select, plot->text, plot->selectBox, plot->grid,
                                   plot->graphBackground, plot->trackColor});
    return fonts;
}

// Counts how often the system font is measured (12 points, as the fixture's).
class PrefsCountingMetrics final : public FontMetricsPort {
public:
    int SystemFontHeight() override {
        ++asked;
        return 12;
    }
    int PointsToLogicalHeight(int points) override { return -2 * points; }
    int asked = 0;
};

// Measuring the system font loads every font of the desktop: a tarn.dat that
// holds every font key leaves nothing to measure, and fonts it lacks still get
// the built-in heights, each of its own kind.
TEST_F(PrefsTest, LoadingTarnDatMeasuresOnlyForFontsItLacks) {
    // A local object, so the fixture's metrics are installed again at the end of the test, before
    // this one is destroyed.
    PrefsCountingMetrics metrics;
    InstallFontMetrics(&metrics);
    InstallPreferences();
    RegisterShellStartup(StartupSteps());
    // The named text styles are kept with their heights, as the program keeps them.
    shell::RegisterTextStyleSettings();
    shell::SetDefaultTextStyles();
    SetString(&Startup().settingsPath, Path("tarn.dat").c_str());
    ResetAllPreferences();
    const std::vector<FontSpec> builtIn = prefs_AllFonts();
    // A height of -100 or below would be a placeholder standing until the font is measured; after
    // a full reset none may remain.
    for (const FontSpec& font : builtIn) EXPECT_GT(font.height, -100);  // no placeholder left

    // Two heights that differ from the built-in -10 and -16, so a font taken from the file can be
    // told from one that was filled in.
    ItemStyleTable[kItemPin].height = -30;
    Prefs().fftPlot.grid.height = -5;
    ASSERT_EQ(SaveSettingsFile(), 0);
    const std::vector<FontSpec> saved = prefs_AllFonts();
    ResetToLoadState();

    struct Case {
        const char* name;
        // The leading line end ties the key to the start of a line, so that it cannot match inside
        // a longer key.
        const char* dropKey;  // a font key taken out of the file; null: none
        bool measured;
    };
    const Case cases[] = {
        {"every font in the file", nullptr, false},
        {"a default-height font missing", "\r\nFTT Grid=", true},
        {"a six-eighths font missing", "\r\nNode Number=", true},
    };
    // Read once before the loop, since each case overwrites tarn.dat and must start from the
    // complete text.
    const std::string whole = prefs_ReadFile(Path("tarn.dat"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = whole;
        if (c.dropKey) {
            const size_t at = text.find(c.dropKey);
            ASSERT_NE(at, std::string::npos);
            // Erases from the line end before the key up to the one after its value. Searching
            // from at + 2 skips the first line end, and the second stays to separate the
            // neighbouring rows.
            text.erase(at, text.find("\r\n", at + 2) - at);
        }
        std::ofstream(Path("tarn.dat"), std::ios::binary | std::ios::trunc) << text;
        MeasureDefaultFontHeightOnUse();  // as start-up leaves it
        // Set to zero right before loading, so that measurements made while preparing the case are
        // not counted.
        metrics.asked = 0;
        ASSERT_EQ(LoadSettings(), 0);
        EXPECT_EQ(metrics.asked > 0, c.measured);
        std::vector<FontSpec> expected = saved;
        // The index adds up the order of prefs_AllFonts: 2 single fonts after the item styles, 2 *
        // 7 for the first two plots, then 4 for the fifth font of the FFT plot, its grid. The
        // saved -5 is gone with the row, so the built-in height is expected.
        if (c.dropKey && std::string(c.dropKey).find("FTT") != std::string::npos)
            expected[kItemStyleCount + 2 + 2 * 7 + 4] = builtIn[kItemStyleCount + 2 + 2 * 7 + 4];
        if (c.dropKey && std::string(c.dropKey).find("Node Number") != std::string::npos)
            expected[kItemNodeNumber] = builtIn[kItemNodeNumber];
        const std::vector<FontSpec> loaded = prefs_AllFonts();
        // Stops here if the sizes differ, because the loop indexes both lists with the same
        // counter.
        ASSERT_EQ(loaded.size(), expected.size());
        for (size_t i = 0; i < loaded.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(prefs_SameFont(loaded[i], expected[i]));
        }
        // Loading must finish the postponed heights in every case, whether or not a measurement
        // was needed.
        EXPECT_FALSE(Prefs().fontHeightsDeferred);
        ResetToLoadState();
    }

    // A file that cannot be read gives every built-in height.
    std::remove(Path("tarn.dat").c_str());
    // The load reports the failure but still has to leave usable fonts, so the heights are
    // compared with the built-in ones.
    ASSERT_NE(LoadSettings(), 0);
    const std::vector<FontSpec> fresh = prefs_AllFonts();
    for (size_t i = 0; i < fresh.size(); ++i) EXPECT_TRUE(prefs_SameFont(fresh[i], builtIn[i])) << i;
    InstallFontMetrics(&fontMetrics_);
}

// Keep Cursors on Same Branch is on in a fresh program, is kept in tarn.dat
// under "AlignZ", comes back from the file as it was left, and no reset of the
// preferences switches it back.
TEST_F(PrefsTest, KeepCursorsOnSameBranchSurvivesTarnDatAsAlignZ) {
    InstallPreferences();
    RegisterShellStartup(StartupSteps());
    SetString(&Startup().settingsPath, Path("tarn.dat").c_str());
    Preferences& p = Prefs();
    EXPECT_EQ(Preferences{}.keepCursorsOnSameBranch, 1);
    // Both values are tried; with 1 alone, a load that fell back to the default would go
    // unnoticed.
    for (const int32_t value : {0, 1}) {
        SCOPED_TRACE(value);
        p.keepCursorsOnSameBranch = value;
        ASSERT_EQ(SaveSettingsFile(), 0);
        const std::string text = prefs_ReadFile(Path("tarn.dat"));
        // The line ends on both sides make this match a whole row, key and value.
        EXPECT_NE(text.find(value ? "\r\nAlignZ=Yes\r\n" : "\r\nAlignZ=No\r\n"), std::string::npos);
        // Turned to the opposite after saving, so the value found after loading has to come from
        // the file.
        p.keepCursorsOnSameBranch = !value;
        ASSERT_EQ(LoadSettings(), 0);
        EXPECT_EQ(p.keepCursorsOnSameBranch, value);
        // Both resets run on the loaded value. With 0 this would show at once if either of them
        // put back the default of 1.
        ResetAllPreferences();
        ResetOptionDefaults();
        EXPECT_EQ(p.keepCursorsOnSameBranch, value);
    }
}

}  // namespace
