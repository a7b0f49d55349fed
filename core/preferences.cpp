/*
 * Holds the program's live preferences and item styles, resets them to built-in values, and reads
 * and writes them as the "[Preferences]" settings section. State sits in two shared places, the
 * object returned by Prefs() and ItemStyleTable, and the resets, copies and file rows work
 * directly on those fields. For the file, a table of keys with pointers to the fields is built on
 * each call, then either written out in order or indexed and filled line by line. Font heights can
 * be postponed: after DeferFontHeights the resets store markers, which ResolveDeferredFontHeights
 * later turns into real heights. Three switches are also copied to globals, so code that changes
 * them has to call PublishPreferences afterwards.
 */
#include "core/preferences.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "core/cmdline.h"
#include "core/desktop.h"
#include "core/memory.h"
#include "core/recentlist.h"
#include "core/result.h"
#include "core/sectionfile.h"
#include "core/services.h"
#include "core/settings.h"

// The current styles, not the defaults: the resets fill the table from kPrefItemDefaults, and
// pf_BuildRows hands out a pointer to each entry so that reading the section overwrites it in
// place.
FontSpec ItemStyleTable[kItemStyleCount];

// Indexed like ItemStyleTable and kPrefItemDefaults, so the three must keep the same order. Each
// string is also the key under which the item's style is stored in the section: rewording one
// means that styles saved under the old text are no longer matched.
const char* const ItemStyleNames[kItemStyleCount] = {
    "Status Bar Text",
    "Circuit Background",
    "Select",
    "Block Select",
    "Select Box",
    "CIR Node Highlight",
    "Component",
    "Wire",
    "Node Number",
    "Pin",
    "Node Voltage",
    "Dynamic AC Voltage",
    "Grid Text",
    "Circuit Text Area",
    "Digital Path",
    "Attribute Text",
    "Circuit Text Area Comment",
    "Circuit Text Area Background",
    "Title Block",
    "Text Banner Text",
    "Text Banner Background",
    "CIR Current",
    "CIR Power",
    "Digital 0",
    "Digital R",
    "Digital F",
    "Digital 1",
    "Digital X",
    "Digital Z",
    "MC Window Background",
    "MC Font",
    "MCL Select",
    "MCL Select Box",
    "MC Grid",
    "MC Graph Background",
    "MC Bar Front",
    "MC Bar Top/Side",
    "3D Window Background",
    "3D Font",
    "G3D Select",
    "G3D Select Box",
    "3D Grid",
    "3D X Axis Plain Color",
    "3D Y Axis Plain Color",
    "3D Z Axis Plain Color",
    "3D Wire Grid Color",
    "Text Background",
    "Text Text",
    "Text Comment",
    "MDL Window Background",
    "MDL Curve",
    "MDL Data Points",
    "MDL Grid",
    "MDL Graph Background",
    "MDL Scale",
};

namespace {

// How the built-in style of an item sizes its font.
enum PrefHeight : uint8_t {
    // The numeric values matter: a deferred height is pf_DeferredHeightBase plus one of these, and
    // pf_ResolveHeight converts it back.
    kPrefHeightDefault,       // the default height
    kPrefHeightSixEighths,    // 6P/8 points, P the default point size
    kPrefHeightSevenEighths,  // 7P/8 points
    // Must stay the last value, because pf_ResolveHeight uses it as the upper end of the marker
    // range. A kind added after it would never be resolved.
    kPrefHeightTwoThirds,     // two thirds of the default height
};

// One row of built-in style. The font's style field has no column here, so resets either set it to
// 0 through pf_DefaultFont or leave it alone.
struct PrefItemDefault {
    uint8_t color;
    PrefHeight height;
    bool courier;  // "Courier New" in place of "Arial"
};

// The height column is used just by ResetSchematicItemStyles, as is the courier column. The text,
// Monte Carlo, 3D and model-plot resets take the colour alone, so changing a height in those rows
// has no effect; "Text Text" gets its Courier face from an explicit call in
// ResetTextWindowItemStyles.
const PrefItemDefault kPrefItemDefaults[kItemStyleCount] = {
    {0, kPrefHeightDefault, false},
    {15, kPrefHeightDefault, false},
    {9, kPrefHeightDefault, false},
    {41, kPrefHeightDefault, false},
    {4, kPrefHeightDefault, false},
    {14, kPrefHeightDefault, false},
    {12, kPrefHeightDefault, false},
    {2, kPrefHeightDefault, false},
    {13, kPrefHeightSixEighths, false},
    {9, kPrefHeightTwoThirds, false},
    {0, kPrefHeightDefault, false},
    {56, kPrefHeightDefault, false},
    {1, kPrefHeightSevenEighths, false},
    {4, kPrefHeightDefault, true},
    {9, kPrefHeightDefault, false},
    {2, kPrefHeightSevenEighths, false},
    {8, kPrefHeightDefault, false},
    {15, kPrefHeightDefault, false},
    {0, kPrefHeightDefault, false},
    {1, kPrefHeightDefault, false},
    {7, kPrefHeightDefault, false},
    {12, kPrefHeightSixEighths, false},
    {9, kPrefHeightSixEighths, false},
    {0, kPrefHeightDefault, false},
    {11, kPrefHeightDefault, false},
    {11, kPrefHeightDefault, false},
    {9, kPrefHeightDefault, false},
    {7, kPrefHeightDefault, false},
    {8, kPrefHeightDefault, false},
    // Monte Carlo windows
    {7, kPrefHeightDefault, false},
    {12, kPrefHeightDefault, false},
    {9, kPrefHeightDefault, false},
    {4, kPrefHeightDefault, false},
    {8, kPrefHeightDefault, false},
    {15, kPrefHeightDefault, false},
    {15, kPrefHeightDefault, false},
    {7, kPrefHeightDefault, false},
    // 3D windows
    {15, kPrefHeightDefault, false},
    {12, kPrefHeightDefault, false},
    {9, kPrefHeightDefault, false},
    {4, kPrefHeightDefault, false},
    {8, kPrefHeightDefault, false},
    {15, kPrefHeightDefault, false},
    {15, kPrefHeightDefault, false},
    {15, kPrefHeightDefault, false},
    {0, kPrefHeightDefault, false},
    // text windows
    {15, kPrefHeightDefault, false},
    {4, kPrefHeightDefault, true},
    {8, kPrefHeightDefault, false},
    // model-plot windows
    {15, kPrefHeightDefault, false},
    {4, kPrefHeightDefault, false},
    {9, kPrefHeightDefault, false},
    {15, kPrefHeightDefault, false},
    {7, kPrefHeightDefault, false},
    {4, kPrefHeightDefault, false},
};

// The position of a name is the number kept in patchColor, while the file holds the name.
// Reordering the list would change the meaning of the stored number; adding a name also means
// raising the 6 in PatchColorName and in pf_ReadLine.
const char* const kPrefPatchColorNames[] = {"Clear", "Spectrum", "Gray", "Blue", "Red", "Green"};
const char* const kPrefSlopeNames[] = {"Normal", "dB/Octave", "dB/Decade"};

// The colours of waveforms 1 to 10.
const uint8_t kPrefCurveColors[10] = {12, 9, 2, 13, 0, 12, 9, 2, 13, 0};

// Without a display to ask, heights are reckoned for a 96 dpi screen.
constexpr int kPrefFallbackDpi = 96;

int pf_PointsToHeight(int points) { return FontMetrics().PointsToLogicalHeight(points); }

// The point size that the default font height stands for.
int pf_DefaultPointSize() {
    // A system font height of 0 means there is nothing to go by, and the default height is used
    // instead. Otherwise seven tenths of it is taken in whole numbers: 16 gives 112 / 10 = 11
    // points.
    if (const int system = FontMetrics().SystemFontHeight()) return system * 7 / 10;
    // A default height of zero or more is returned unchanged as the point size; a negative one is
    // taken as pixels and converted below.
    int height = DefaultFontHeight();
    if (height >= 0) return height;
    // Adding half the divisor rounds to the nearest point instead of down. A height of -13 gives
    // (936 + 48) / 96 = 10 points, and -15 gives (1080 + 48) / 96 = 11.
    return (-height * 72 + kPrefFallbackDpi / 2) / kPrefFallbackDpi;
}

// A font stores the number of its face, not the name, so two fonts with the same face can be
// compared by number, as StatusBarFontChosen does.
void pf_SetFace(FontSpec& font, bool courier) {
    font.face = static_cast<uint16_t>(FindOrAddFontFace(courier ? "Courier New" : "Arial"));
}

// A height not worked out yet: the lowest values of the range, which no font
// takes, each standing for the kind of height it will become.
constexpr int pf_DeferredHeightBase = INT16_MIN;

// Turns a kind of height into the value stored in a font, or into a marker while heights are
// deferred. Resets that set a height go through here, which is how a single flag postpones them
// all.
int16_t pf_ItemHeight(PrefHeight kind) {
    // Returns before any font measurement is asked for. The markers run from -32768 for the
    // default height to -32765 for two thirds of it.
    if (Prefs().fontHeightsDeferred) return static_cast<int16_t>(pf_DeferredHeightBase + kind);
    int points = pf_DefaultPointSize();
    switch (kind) {
    // The multiplication comes first so that whole-number division loses as little as possible: 10
    // points give 60 / 8 = 7, while 6 / 8 on its own would be 0.
    case kPrefHeightSixEighths: return static_cast<int16_t>(pf_PointsToHeight(6 * points / 8));
    case kPrefHeightSevenEighths: return static_cast<int16_t>(pf_PointsToHeight(7 * points / 8));
    // Works on the height itself, not on points, and truncates toward zero: -13 gives -26 / 3 =
    // -8.
    case kPrefHeightTwoThirds: return static_cast<int16_t>(DefaultFontHeight() * 2 / 3);
    case kPrefHeightDefault:
    default: return static_cast<int16_t>(DefaultFontHeight());
    }
}

// Both ends are included. Height, face and style are left as they are, so a reset built on this
// alone keeps a font the user picked and restores just its colour.
void pf_ResetItemColors(int first, int last) {
    for (int i = first; i <= last; i++) ItemStyleTable[i].color = kPrefItemDefaults[i].color;
}

// As FontSpec::SetDefault, whose height may be deferred.
void pf_DefaultFont(FontSpec& font, uint8_t color) {
    font.height = pf_ItemHeight(kPrefHeightDefault);
    pf_SetFace(font, false);
    font.style = 0;
    font.color = color;
}

// Subtracting the base gives the kind back: -32766 becomes 2, seven eighths of the point size. An
// ordinary height such as -13 becomes 32755, falls outside the range and is kept. The deferral
// flag has to be off by now, or pf_ItemHeight would return the same marker again.
void pf_ResolveHeight(FontSpec& font) {
    const int kind = font.height - pf_DeferredHeightBase;
    if (kind >= kPrefHeightDefault && kind <= kPrefHeightTwoThirds) font.height = pf_ItemHeight(PrefHeight(kind));
}

// The label font takes the default face and height in colour 0, so this too may leave a deferred
// height behind; ResolveDeferredFontHeights covers it by name.
void pf_ResetCursorColors(CursorColors& colors) {
    colors.primary = 7;
    colors.secondary = 9;
    pf_DefaultFont(colors.labelFont, 0);
    colors.labelBackground = 11;
}

}  // namespace

// ---- records ---------------------------------------------------------------------------

PlotDefaults::~PlotDefaults() { FreeScaleFormats(*this); }

// Constructed on the first call, so it can be used from other static constructors whatever their
// order. The object is shared and carries no lock of its own.
Preferences& Prefs() {
    static Preferences preferences;
    return preferences;
}

// Gives null for a number outside 0 to 5, so callers showing the name need to allow for that.
const char* PatchColorName(int index) { return index >= 0 && index < 6 ? kPrefPatchColorNames[index] : nullptr; }

// ---- resets ------------------------------------------------------------------------------

void ResetAllPreferences() {
    // Covers formats, scales, fonts, colours, options and warnings, but not everything in the
    // section. The autosave settings, status bar switches, SPICE dialect, cursor alignment, custom
    // colours and window placement keep their present values.
    Preferences& p = Prefs();

    ParseFormatSpec(&p.tagFormat, "3");
    ParseFormatSpec(&p.nodeVoltageFormat, "3");
    p.slope2D = 0;
    ParseFormatSpec(&p.optimizeFormat, "3");
    ParseFormatSpec(&p.watchFormat, "3");

    ResetPlotScales(p.analysisPlot);
    ResetPlotScales(p.performancePlot);
    Reset3DFormats();
    ResetPlotScales(p.fftPlot);

    ResetNumericOutputFlags();
    p.fftWindowFft.ResetDefaults();
    p.analysisFft.ResetDefaults();

    ParseFormatSpec(&p.operatingPointFormat, "3");
    ParseFormatSpec(&p.pathDelayFormat, "3");
    ParseFormatSpec(&p.formulaFormat, "3");
    ParseFormatSpec(&p.calculatorFormat, "16e");

    // Has to come before the group resets below. Those for text windows, Monte Carlo and 3D set
    // little more than colours, so their items get height, face and style here. The status bar
    // item is in none of the groups and takes its final style, colour 0 included, from this loop.
    for (FontSpec& item : ItemStyleTable) pf_DefaultFont(item, 0);
    p.gridUser = 10;
    p.objectDefaults.style.SetDefaults();
    p.objectDefaults.style.color = 4;
    // Drawing objects are not in ItemStyleTable: their font lives in the preferences and must be
    // set and later resolved separately. Colour 4 matches the line style set just above.
    pf_DefaultFont(p.objectDefaults.font, 4);
    p.objectDefaults.applyBorderToText = 0;
    p.objectDefaults.applyFillToText = 0;

    ResetSchematicItemStyles();
    ResetMonteCarloItemStyles();
    pf_ResetCursorColors(p.cursorColors);
    ResetPlotColors(p.analysisPlot);
    Reset3DItemStyles();
    ResetPlotColors(p.performancePlot);
    ResetPlotColors(p.fftPlot);
    ResetTextWindowItemStyles();
    ResetModelPlotItemStyles();

    ResetOptionDefaults();

    // The warnings are set here and not in ResetOptionDefaults, so resetting the options alone
    // does not bring back warnings the user has switched off.
    p.quitWarning = 1;
    p.fileWarning = 1;
    p.revertWarning = 1;
    p.acSignalWarning = 1;
    p.opampPowerWarning = 1;
    p.dcPathWarning = 1;
    p.timeRangeWarning = 1;
    p.dataPointsWarning = 1;
    // The item names are constant and need no setting.
    PublishPreferences();
}

// Call this before the resets whose heights are to wait. Until ResolveDeferredFontHeights runs,
// the fonts they touch hold markers near -32768, which must not be used for drawing or measuring.
void DeferFontHeights() { Prefs().fontHeightsDeferred = true; }

// Safe to run after a settings file was read: a font that received a real height in between no
// longer holds a marker and keeps what it was given. A second call finds no markers and changes
// nothing.
void ResolveDeferredFontHeights() {
    Preferences& p = Prefs();
    p.fontHeightsDeferred = false;
    // Every font the resets give a height.
    for (FontSpec& item : ItemStyleTable) pf_ResolveHeight(item);
    // These two fonts and the plot fonts below lie outside ItemStyleTable. A new font that gets
    // its height from pf_DefaultFont must be added here, or it keeps its marker as its height.
    pf_ResolveHeight(p.objectDefaults.font);
    pf_ResolveHeight(p.cursorColors.labelFont);
    // The seven fonts listed are the ones ResetPlotColors sets, taken for each of the three plot
    // kinds.
    for (PlotDefaults* plot : {&p.analysisPlot, &p.performancePlot, &p.fftPlot})
        for (FontSpec* font : {&plot->windowBackground, &plot->select, &plot->text, &plot->selectBox, &plot->grid,
                               &plot->graphBackground, &plot->trackColor})
            pf_ResolveHeight(*font);
}

void ResetOptionDefaults() {
    Preferences& p = Prefs();
    p.nodeRecalc = 1000000;
    // Reaches beyond the preferences: this sets the size of the shared recent files list, so
    // resetting the options affects that list as well.
    RecentFiles().Resize(10);
    p.warningTime = 3.0;
    p.componentCursor = 1;
    p.componentMenuShapeDisplay = 1;
    p.showModelPage = 0;
    p.addParenthesesToDefine = 1;
    p.addDcPathToGround = 0;
    p.checkDcPathToGround = 1;
    p.selectCurveColor = 1;
    p.gminStepping = 1;
    p.convergenceAssist = 1;
    p.analysisProgressBar = 0;
    p.showSlider = 0;
    p.blockSelectFlag = 1;
    p.nodeHighlight = 1;
    p.addOpampPowerSupplies = 1;
    p.analysisOnTop = 1;
    p.useBitmapsInMenus = 0;
    p.floatingNodesCheck = 0;
    p.inertialCancellation = 1;
    p.nodeSnap = 1;
    p.selectMode = 0;
    p.sound = 1;
    p.printBackground = 0;
    p.timeStamp = 0;
    p.dateStamp = 0;
    p.rubberBanding = 0;
    p.textIncrement = 1;
    // Sound and the two stamps were changed above, and their global copies would otherwise keep
    // the old values.
    PublishPreferences();
}

// Tells whether the status bar font differs from what a reset would give it. Colour is not
// compared, so a change of colour alone does not count.
bool StatusBarFontChosen() {
    FontSpec reset;
    // Building the comparison font the same way as the reset does makes the test work while
    // heights are deferred too: an untouched item and this font then hold the same marker.
    pf_DefaultFont(reset, kPrefItemDefaults[kItemStatusBarText].color);
    const FontSpec& item = ItemStyleTable[kItemStatusBarText];
    // A height of 0 stands for the default height.
    const bool sameHeight = item.height == reset.height || item.height == 0;
    return !sameHeight || item.face != reset.face || item.style != reset.style;
}

// Restores height, face and colour for each item from the circuit background to "Digital Z", but
// leaves the style field alone. Within ResetAllPreferences the style has already been set to 0 by
// the loop over the whole table.
void ResetSchematicItemStyles() {
    for (int i = kItemCircuitBackground; i <= kItemDigitalZ; i++) {
        const PrefItemDefault& d = kPrefItemDefaults[i];
        FontSpec& item = ItemStyleTable[i];
        item.height = pf_ItemHeight(d.height);
        pf_SetFace(item, d.courier);
        item.color = d.color;
    }
}

void ResetTextWindowItemStyles() {
    pf_ResetItemColors(kItemTextBackground, kItemTextComment);
    // Only this item has its face restored; the heights of the text items are not touched, so
    // calling this reset alone keeps the sizes the user chose.
    pf_SetFace(ItemStyleTable[kItemTextText], true);
}

void ResetMonteCarloItemStyles() { pf_ResetItemColors(kItemMonteCarloFirst, kItemMonteCarloFirst + 7); }

void Reset3DItemStyles() {
    // Nine items in a row, the first and the one at offset 8 included. Inserting an item into the
    // 3D group means adjusting the offset, the names and the defaults together.
    pf_ResetItemColors(kItem3DFirst, kItem3DFirst + 8);
    // Number 1 is "Spectrum" in kPrefPatchColorNames.
    Prefs().patchColor = 1;
}

// Runs to the end of the table, so an item appended after the model-plot group would be reset here
// as well. Unlike the Monte Carlo and 3D resets, it restores the whole font and not just the
// colour.
void ResetModelPlotItemStyles() {
    for (int i = kItemModelPlotFirst; i < kItemStyleCount; i++)
        pf_DefaultFont(ItemStyleTable[i], kPrefItemDefaults[i].color);
}

// Shared by the analysis, performance and FFT plots. Scales, number formats and units are left
// alone; ResetPlotScales handles those.
void ResetPlotColors(PlotDefaults& plot) {
    pf_DefaultFont(plot.windowBackground, 15);
    pf_DefaultFont(plot.select, 9);
    pf_DefaultFont(plot.text, 12);
    pf_DefaultFont(plot.selectBox, 4);
    pf_DefaultFont(plot.grid, 8);
    pf_DefaultFont(plot.graphBackground, 15);
    pf_DefaultFont(plot.trackColor, 0);
    plot.trackBackground = 11;
    plot.baselineColor = 12;
    plot.gridWeight = 1;
    plot.gridPattern = 7;
    for (int i = 0; i < 10; i++) {
        CurveStyle& curve = plot.waveforms[i];
        // Assigning a fresh style first clears whatever the three lines below do not set, so
        // nothing of an earlier curve setting survives. The five colours then repeat: waveforms 1
        // and 6 both get 12.
        curve = CurveStyle();
        curve.lineColor = kPrefCurveColors[i];
        curve.textColor = kPrefCurveColors[i];
        curve.curveStyle = -1;
    }
}

// The cursor colours are kept once in the preferences, not per plot, and are reset along with the
// analysis plot. The performance and FFT resets therefore leave them unchanged.
void ResetAnalysisPlotColors() {
    pf_ResetCursorColors(Prefs().cursorColors);
    ResetPlotColors(Prefs().analysisPlot);
}

void ResetPerformancePlotColors() { ResetPlotColors(Prefs().performancePlot); }

void ResetFFTPlotColors() { ResetPlotColors(Prefs().fftPlot); }

// Sets the scale options, formats, factors and units, and no colours. The factor and unit texts
// are strings belonging to the plot, which FreeScaleFormats releases when the plot is destroyed.
void ResetPlotScales(PlotDefaults& plot) {
    plot.sameYScales = 1;
    plot.enableXScaling = 1;
    plot.enableYScaling = 1;
    plot.keepXScalesSame = 0;
    plot.staticGrids = 0;
    plot.gridCountX = 5;
    plot.gridCountY = 5;
    ParseFormatSpec(&plot.scaleFormatX, "3");
    ParseFormatSpec(&plot.scaleFormatY, "3");
    ParseFormatSpec(&plot.valueFormatX, "3");
    ParseFormatSpec(&plot.valueFormatY, "3");
    SetString(&plot.scaleFactorX, "None");
    SetString(&plot.scaleFactorY, "None");
    SetString(&plot.scaleUnitX, "Auto");
    SetString(&plot.scaleUnitY, "Auto");
}

void ResetAnalysisPlotFormats() {
    Preferences& p = Prefs();
    p.slope2D = 0;
    ParseFormatSpec(&p.optimizeFormat, "3");
    ParseFormatSpec(&p.watchFormat, "3");
    ResetPlotScales(p.analysisPlot);
}

void Reset3DFormats() {
    Preferences& p = Prefs();
    // Indexes 0, 1 and 2 are the X, Y and Z axes, as the "G3D" rows in pf_BuildRows assign them.
    for (int i = 0; i < 3; i++) {
        ParseFormatSpec(&p.scaleFormat3D[i], "3");
        ParseFormatSpec(&p.valueFormat3D[i], "3");
    }
    p.slope3D = 0;
}

void ResetNumericOutputFlags() {
    for (int32_t& flag : Prefs().numericOutput) flag = 1;
}

// ---- copies ------------------------------------------------------------------------------

void CopyPlotScaleOptions(PlotDefaults& destination, const PlotDefaults& source) {
    // Copies switches and grid counts only. This function, CopyGridColors, CopyAnalysisColors and
    // CopyScaleFormats each carry one part of a plot's settings; the waveform styles are in none
    // of them.
    destination.sameYScales = source.sameYScales;
    destination.enableXScaling = source.enableXScaling;
    destination.enableYScaling = source.enableYScaling;
    destination.keepXScalesSame = source.keepXScalesSame;
    destination.staticGrids = source.staticGrids;
    destination.gridCountX = source.gridCountX;
    destination.gridCountY = source.gridCountY;
}

void CopyCursorColors(CursorColors& destination, const CursorColors& source) { destination = source; }

void CopyGridColors(PlotDefaults& destination, const PlotDefaults& source) {
    destination.grid = source.grid;
    destination.graphBackground = source.graphBackground;
    destination.trackColor = source.trackColor;
    destination.trackBackground = source.trackBackground;
    destination.baselineColor = source.baselineColor;
    destination.gridWeight = source.gridWeight;
    destination.gridPattern = source.gridPattern;
}

void CopyAnalysisColors(PlotDefaults& destination, const PlotDefaults& source) {
    destination.windowBackground = source.windowBackground;
    destination.select = source.select;
    destination.text = source.text;
    destination.selectBox = source.selectBox;
}

void CopyScaleFormats(PlotDefaults& destination, const PlotDefaults& source) {
    // With the same plot on both sides, SetString would be given as its source the very string it
    // is about to replace.
    if (&destination == &source) return;
    destination.scaleFormatX = source.scaleFormatX;
    destination.scaleFormatY = source.scaleFormatY;
    destination.valueFormatX = source.valueFormatX;
    destination.valueFormatY = source.valueFormatY;
    // The strings go through SetString instead of a pointer assignment because each plot frees its
    // own four on destruction; a shared pointer would be freed twice.
    SetString(&destination.scaleFactorX, source.scaleFactorX);
    SetString(&destination.scaleFactorY, source.scaleFactorY);
    SetString(&destination.scaleUnitX, source.scaleUnitX);
    SetString(&destination.scaleUnitY, source.scaleUnitY);
}

void FreeScaleFormats(PlotDefaults& plot) {
    FreeString(&plot.scaleFactorX);
    FreeString(&plot.scaleFactorY);
    FreeString(&plot.scaleUnitX);
    FreeString(&plot.scaleUnitY);
}

// ---- values shared with the core and the older settings layout ---------------------------

void PublishPreferences() {
    // The globals are copies, not views. Setting one of these three fields has no effect on code
    // that reads the globals until this has run.
    const Preferences& p = Prefs();
    gSoundEnabled = p.sound != 0;
    gDateStampEnabled = p.dateStamp != 0;
    gTimeStampEnabled = p.timeStamp != 0;
}

void UnpackOperationalOptions(unsigned word) {
    Preferences& p = Prefs();
    // Bits 3, 5 and 9 are not used; the other thirteen each overwrite a switch, also when they are
    // 0. The word 0x0805 turns on sound, the quit warning and the time stamp, and clears the
    // remaining ten.
    auto bit = [word](int n) { return static_cast<int32_t>((word >> n) & 1); };
    p.sound = bit(0);
    p.fileWarning = bit(1);
    p.quitWarning = bit(2);
    p.floatingNodesCheck = bit(4);
    p.nodeSnap = bit(6);
    p.selectMode = bit(7);
    p.showModelPage = bit(8);
    p.printBackground = bit(10);
    p.timeStamp = bit(11);
    p.dateStamp = bit(12);
    p.rubberBanding = bit(13);
    p.inertialCancellation = bit(14);
    p.textIncrement = bit(15);
    PublishPreferences();
}

void SetInertialCancellation(bool on) { Prefs().inertialCancellation = on ? 1 : 0; }

void SetLegacyScaleFormats(const char* spec) {
    Preferences& p = Prefs();
    // One old setting stood for all plots, so it is spread over both axes of the three plot kinds
    // and the three 3D axes.
    for (PlotDefaults* plot : {&p.analysisPlot, &p.performancePlot, &p.fftPlot}) {
        ParseFormatSpec(&plot->scaleFormatX, spec);
        ParseFormatSpec(&plot->scaleFormatY, spec);
    }
    for (FormatSpec& format : p.scaleFormat3D) ParseFormatSpec(&format, spec);
}

void SetLegacyValueFormats(const char* spec) {
    Preferences& p = Prefs();
    // The FFT plot is not in this list, so its value formats stay as they were.
    for (PlotDefaults* plot : {&p.analysisPlot, &p.performancePlot}) {
        ParseFormatSpec(&plot->valueFormatX, spec);
        ParseFormatSpec(&plot->valueFormatY, spec);
    }
    for (FormatSpec& format : p.valueFormat3D) ParseFormatSpec(&format, spec);
}

void ClearSavedPlacement() { Prefs().mainWindowPlacement = WindowPlacement(); }

// ---- the [Preferences] section -----------------------------------------------------------

namespace {

// Files from before version 8.0 keep the old switches in this key.
constexpr int32_t kPrefPackedOptionsVersion = 8 << 16;
// "Operational Options" not met while reading.
constexpr int32_t kPrefNoPackedOptions = INT32_MIN;
// A solid grid has no line-pattern name; this text keeps it from reading back as
// the default pattern.
constexpr const char* kPrefSolidPattern = "Solid";

// Rows of the section: 251 written, 9 more while reading.
constexpr int kPrefMaxRows = 264;
// Keys built from a plot kind's prefix: three plot families and two FFT families.
constexpr int kPrefMaxBuiltKeys = 3 * 36 + 2 * 5;
// Counts the terminating zero, so a built key can have 47 characters. The longest built now, such
// as "G2D Keep X Scales The Same", has 26.
constexpr size_t kPrefKeySize = 48;

// Pairs each key with the field it stands for. Rows made by AddBuilt point into the table's own
// key storage, so a copied table would still refer to the original's keys; pass it by reference
// and keep it alive while its rows are in use.
struct PrefRowTable {
    PropertyEntry rows[kPrefMaxRows];
    int count = 0;
    char keys[kPrefMaxBuiltKeys][kPrefKeySize];
    int keyCount = 0;

    // A row beyond the limit is dropped without notice, and its setting would then be neither
    // written nor read. Raise kPrefMaxRows when adding rows: 260 of the 264 places are taken while
    // reading.
    void Add(const char* key, void* value, int kind) {
        if (count < kPrefMaxRows) rows[count++] = PropertyEntry{key, 0, value, kind};
    }
    // Stores the joined key in the table because the row keeps only a pointer to it. The suffix
    // brings its own leading space where one is wanted: "G2D" and " Grid" give "G2D Grid".
    void AddBuilt(const char* prefix, const char* suffix, void* value, int kind) {
        if (keyCount >= kPrefMaxBuiltKeys) return;
        char* key = keys[keyCount++];
        // Joined without printf: the tables are built for every read and write.
        const size_t head = std::min(std::strlen(prefix), kPrefKeySize - 1);
        // The suffix gets the room left after the prefix, less one byte, so the terminating zero
        // below always falls inside the slot even when the key is cut short.
        const size_t tail = std::min(std::strlen(suffix), kPrefKeySize - 1 - head);
        std::memcpy(key, prefix, head);
        std::memcpy(key + head, suffix, tail);
        key[head + tail] = 0;
        Add(key, value, kind);
    }
};

// Adds 36 rows, 26 single ones and ten waveforms. kPrefMaxBuiltKeys is worked out from that
// number, so a row added here has to be counted there too, or the last built keys are lost.
void pf_AddPlotFamily(PrefRowTable& table, const char* prefix, PlotDefaults& plot) {
    table.AddBuilt(prefix, " ScaleFormatX", &plot.scaleFormatX, kPropFormat);
    table.AddBuilt(prefix, " ScaleFormatY", &plot.scaleFormatY, kPropFormat);
    table.AddBuilt(prefix, " ValueFormatX", &plot.valueFormatX, kPropFormat);
    table.AddBuilt(prefix, " ValueFormatY", &plot.valueFormatY, kPropFormat);
    table.AddBuilt(prefix, " ScaleFactorX", &plot.scaleFactorX, kPropQuoted);
    table.AddBuilt(prefix, " ScaleFactorY", &plot.scaleFactorY, kPropQuoted);
    table.AddBuilt(prefix, " ScaleUnitX", &plot.scaleUnitX, kPropQuoted);
    table.AddBuilt(prefix, " ScaleUnitY", &plot.scaleUnitY, kPropQuoted);
    table.AddBuilt(prefix, " Grid Weight", &plot.gridWeight, kPropSmallCount);
    table.AddBuilt(prefix, " Grid Pattern", &plot.gridPattern, kPropPattern);
    table.AddBuilt(prefix, " Enable X Scaling", &plot.enableXScaling, kPropTrueFalse);
    table.AddBuilt(prefix, " Enable Y Scaling", &plot.enableYScaling, kPropTrueFalse);
    table.AddBuilt(prefix, " Keep X Scales The Same", &plot.keepXScalesSame, kPropTrueFalse);
    table.AddBuilt(prefix, " Static Grids", &plot.staticGrids, kPropTrueFalse);
    table.AddBuilt(prefix, " Same Y Scales", &plot.sameYScales, kPropTrueFalse);
    table.AddBuilt(prefix, " Number of Grids X", &plot.gridCountX, kPropInt);
    table.AddBuilt(prefix, " Number of Grids Y", &plot.gridCountY, kPropInt);
    table.AddBuilt(prefix, " Window Background", &plot.windowBackground, kPropFont);
    table.AddBuilt(prefix, " Text", &plot.text, kPropFont);
    table.AddBuilt(prefix, " Select", &plot.select, kPropFont);
    table.AddBuilt(prefix, " Select Box", &plot.selectBox, kPropFont);
    table.AddBuilt(prefix, " Grid", &plot.grid, kPropFont);
    table.AddBuilt(prefix, " Graph Background", &plot.graphBackground, kPropFont);
    table.AddBuilt(prefix, " Baseline Color", &plot.baselineColor, kPropColor8);
    table.AddBuilt(prefix, " Track Color Fore", &plot.trackColor, kPropFont);
    table.AddBuilt(prefix, " Track Color Back", &plot.trackBackground, kPropColor8);
    // Spelt out: this table is built at every start, and printing ten numbers
    // into keys cost more than the rest of it.
    static constexpr const char* kWaveforms[] = {" Waveform 1", " Waveform 2", " Waveform 3", " Waveform 4",
                                                 " Waveform 5", " Waveform 6", " Waveform 7", " Waveform 8",
                                                 " Waveform 9", " Waveform 10"};
    // Ties the list of names to the waveform array: changing the number of waveforms stops the
    // build here until the names match.
    static_assert(std::size(kWaveforms) == std::extent_v<decltype(PlotDefaults::waveforms)>);
    for (size_t n = 0; n < std::size(kWaveforms); n++)
        table.AddBuilt(prefix, kWaveforms[n], &plot.waveforms[n], kPropCurveStyle);
}

// The first three suffixes have no leading space, so the keys read "G2DFFT_Max" but "G2D
// IncludeDCHarmonic". Existing files depend on these exact forms.
void pf_AddFftFamily(PrefRowTable& table, const char* prefix, FFTParams& fft) {
    table.AddBuilt(prefix, "FFT_Max", &fft.Upper, kPropString);
    table.AddBuilt(prefix, "FFT_Min", &fft.Lower, kPropString);
    table.AddBuilt(prefix, "FFT_NPts", &fft.Points, kPropString);
    table.AddBuilt(prefix, " IncludeDCHarmonic", &fft.IncludeDC, kPropYesNo);
    table.AddBuilt(prefix, " AutoScale Harmonics", &fft.Harmonics, kPropString);
}

// The rows in the order they are written; `reading` adds the keys of older files.
void pf_BuildRows(PrefRowTable& t, bool reading, int32_t* packedOptions) {
    Preferences& p = Prefs();
    t.Add("Main Window Placement", &p.mainWindowPlacement, kPropPlacement);
    // Points at a variable of SerializePreferences and not at a preference: the packed word is
    // only collected here and is unpacked once the whole section has been read.
    if (reading) t.Add("Operational Options", packedOptions, kPropInt);
    t.Add("Quit Warning", &p.quitWarning, kPropYesNo);
    t.Add("File Warning", &p.fileWarning, kPropYesNo);
    t.Add("Revert Warning", &p.revertWarning, kPropYesNo);
    t.Add("AC Signal Warning", &p.acSignalWarning, kPropYesNo);
    t.Add("Show Model Page", &p.showModelPage, kPropYesNo);
    t.Add("Component Cursor", &p.componentCursor, kPropYesNo);
    t.Add("Component Menu Shape Display", &p.componentMenuShapeDisplay, kPropYesNo);
    t.Add("Add Parentheses To Define", &p.addParenthesesToDefine, kPropYesNo);
    t.Add("AutoSave", &p.autoSave, kPropYesNo);
    t.Add("AutoSaveEvery", &p.autoSaveEvery, kPropYesNo);
    t.Add("AutoSaveMin", &p.autoSaveMinutes, kPropInt);
    t.Add("Warning Time", &p.warningTime, kPropDouble);
    t.Add("Use Bitmaps In Menus", &p.useBitmapsInMenus, kPropYesNo);
    t.Add("Add DC Path To Ground", &p.addDcPathToGround, kPropYesNo);
    t.Add("Check DC Path To Ground", &p.checkDcPathToGround, kPropYesNo);
    // The key text is the file format: correcting its spelling would make files already written
    // lose this setting.
    t.Add("Select Wavefrom Color", &p.selectCurveColor, kPropYesNo);
    t.Add("Gmin Stepping", &p.gminStepping, kPropYesNo);
    t.Add("Convergence Assist", &p.convergenceAssist, kPropYesNo);
    t.Add("Show Slider", &p.showSlider, kPropYesNo);
    t.Add("Block Select Flag", &p.blockSelectFlag, kPropYesNo);
    t.Add("Select Mode", &p.selectMode, kPropYesNo);
    t.Add("Floating Nodes Check", &p.floatingNodesCheck, kPropYesNo);
    t.Add("Inertial Cancellation", &p.inertialCancellation, kPropYesNo);
    t.Add("Sound", &p.sound, kPropYesNo);
    t.Add("Print Background", &p.printBackground, kPropYesNo);
    t.Add("Time Stamp", &p.timeStamp, kPropYesNo);
    t.Add("Date Stamp", &p.dateStamp, kPropYesNo);
    t.Add("CIR RubberBanding", &p.rubberBanding, kPropYesNo);
    t.Add("CIR Text Increment", &p.textIncrement, kPropYesNo);
    t.Add("CIR Node Snap", &p.nodeSnap, kPropYesNo);
    t.Add("CIR Node Highlight Flag", &p.nodeHighlight, kPropYesNo);
    t.Add("Automatically Add Opamp Power Supplies", &p.addOpampPowerSupplies, kPropYesNo);
    t.Add("Analysis Progress Bar", &p.analysisProgressBar, kPropYesNo);
    t.Add("Analysis On Top", &p.analysisOnTop, kPropYesNo);
    t.Add("Status Bar", &p.statusBarVisible, kPropYesNo);
    t.Add("Status Bar Show Time", &p.statusBarShowTime, kPropYesNo);
    t.Add("Status Bar Track", &p.statusBarTrack, kPropYesNo);
    t.Add("ATT Status Bar", &p.attStatusBar, kPropYesNo);
    t.Add("Default Object", &p.objectDefaults.style, kPropGraphicAttr);
    t.Add("Default Object Font", &p.objectDefaults.font, kPropFont);
    t.Add("Default Object Apply Border To Text", &p.objectDefaults.applyBorderToText, kPropYesNo);
    t.Add("Default Object Apply Fill To Text", &p.objectDefaults.applyFillToText, kPropYesNo);
    t.Add("SpiceType", &p.spiceType, kPropDialect);
    t.Add("TagFormat", &p.tagFormat, kPropFormat);
    t.Add("NodeVoltageFormat", &p.nodeVoltageFormat, kPropFormat);
    t.Add("OperatingPointFormat", &p.operatingPointFormat, kPropFormat);
    t.Add("OptimizeFormat", &p.optimizeFormat, kPropFormat);
    t.Add("WatchFormat", &p.watchFormat, kPropFormat);
    t.Add("Opamp Power Warning", &p.opampPowerWarning, kPropYesNo);
    t.Add("Add DC Path To Ground Warning", &p.dcPathWarning, kPropYesNo);
    t.Add("Excessive Time Range Warning", &p.timeRangeWarning, kPropYesNo);
    t.Add("Excessive Data Points Warning", &p.dataPointsWarning, kPropYesNo);
    t.Add("CIR GridUser", &p.gridUser, kPropInt);
    t.Add("G2D Slope Calculation", &p.slope2D, kPropSlopeUnit);
    pf_AddPlotFamily(t, "G2D", p.analysisPlot);
    t.Add("G2D Num Out Write", &p.numericOutput[kNumOutWrite], kPropTrueFalse);
    t.Add("G2D Num Out Write Models", &p.numericOutput[kNumOutModels], kPropTrueFalse);
    t.Add("G2D Num Out Write Zero Models", &p.numericOutput[kNumOutZeroModels], kPropTrueFalse);
    t.Add("G2D Num Out Write Undefined Models", &p.numericOutput[kNumOutUndefinedModels], kPropTrueFalse);
    t.Add("G2D Num Out Write Limits", &p.numericOutput[kNumOutLimits], kPropTrueFalse);
    t.Add("G2D Num Out Write Values", &p.numericOutput[kNumOutValues], kPropTrueFalse);
    t.Add("G2D Num Out Write Operating", &p.numericOutput[kNumOutOperating], kPropTrueFalse);
    // Older names for fields that mostly have a row of their own as well. Two rows then share one
    // field, and if a file holds both keys, the line that comes later decides.
    if (reading) {
        t.Add("Convergance Asset", &p.convergenceAssist, kPropYesNo);
        t.Add("Analysis Window Background", &p.analysisPlot.windowBackground, kPropFont);
        t.Add("Analysis Text", &p.analysisPlot.text, kPropFont);
        t.Add("Analysis Grid", &p.analysisPlot.grid, kPropFont);
        t.Add("Analysis Graph Background", &p.analysisPlot.graphBackground, kPropFont);
        t.Add("Analysis Baseline Color", &p.analysisPlot.baselineColor, kPropColor8);
        // The cursor colours are read from these keys but never written.
        t.Add("Cursor Select Color Primary", &p.cursorColors.primary, kPropColor8);
        t.Add("Cursor Select Color Secondary", &p.cursorColors.secondary, kPropColor8);
    }
    t.Add("G2D Data Point Labels Color Fore", &p.cursorColors.labelFont, kPropFont);
    t.Add("G2D Data Point Labels Color Back", &p.cursorColors.labelBackground, kPropColor8);
    pf_AddFftFamily(t, "G2D", p.analysisFft);
    pf_AddPlotFamily(t, "PFM", p.performancePlot);
    t.Add("G3D ScaleFormatX", &p.scaleFormat3D[0], kPropFormat);
    t.Add("G3D ScaleFormatY", &p.scaleFormat3D[1], kPropFormat);
    t.Add("G3D ScaleFormatZ", &p.scaleFormat3D[2], kPropFormat);
    t.Add("G3D ValueFormatX", &p.valueFormat3D[0], kPropFormat);
    t.Add("G3D ValueFormatY", &p.valueFormat3D[1], kPropFormat);
    t.Add("G3D ValueFormatZ", &p.valueFormat3D[2], kPropFormat);
    t.Add("G3D Slope Calculation", &p.slope3D, kPropSlopeUnit);
    // The prefix "FTT" is part of the stored keys and has to stay the same for reading and
    // writing.
    pf_AddPlotFamily(t, "FTT", p.fftPlot);
    pf_AddFftFamily(t, "FTT", p.fftWindowFft);
    t.Add("PathDelayFormat", &p.pathDelayFormat, kPropFormat);
    t.Add("CalculatorFormat", &p.calculatorFormat, kPropFormat);
    t.Add("FormulaFormat", &p.formulaFormat, kPropFormat);
    t.Add("NodeRecalc", &p.nodeRecalc, kPropInt);
    t.Add("AlignZ", &p.keepCursorsOnSameBranch, kPropYesNo);
    t.Add("Align Cursors", &p.alignCursors, kPropYesNo);
    // Carries no value, hence the null pointer; code that walks the rows must look at the kind
    // before it follows the pointer.
    t.Add("Default Attributes", nullptr, kPropComment);
    for (int i = 0; i < kItemStyleCount; i++) t.Add(ItemStyleNames[i], &ItemStyleTable[i], kPropFont);
}

int pf_Write(SectionFile& file, PrefRowTable& table) {
    // Rows go out one at a time, so a solid grid can be written differently without disturbing the
    // order of the section.
    for (int i = 0; i < table.count; i++) {
        PropertyEntry& row = table.rows[i];
        // The kind is tested first because the comment row has a null value pointer, and only
        // pattern rows are known to point at a single byte.
        if (row.kind == kPropPattern && *static_cast<uint8_t*>(row.value) == 0)
            file.WriteKey(row.key, kPrefSolidPattern);
        else
            WriteProperties(file, &row, 1);
    }
    // The patch colour and the custom colours have no rows in the table. They are written here by
    // hand, and pf_ReadLine recognises their keys by hand in turn.
    file.WriteKey("G3D PatchColor", PatchColorName(Prefs().patchColor));
    for (int n = 0; n < kCustomColorCount; n++) {
        char key[32];
        FormatBounded(key, sizeof key, "CUSTOM_COLOR_%d", n);
        file.WriteIntKey(key, Prefs().customColors[n]);
    }
    return file.error;
}

// The custom colour a key names ("CUSTOM_COLOR_<n>", n from 0 to 15), or -1.
int pf_CustomColorIndex(const char* key) {
    static const char kPrefix[] = "CUSTOM_COLOR_";
    constexpr size_t kLength = sizeof kPrefix - 1;
    if (strncasecmp(key, kPrefix, kLength) != 0) return -1;
    const char* number = key + kLength;
    // strtol would accept leading blanks and a sign; asking for a digit first refuses keys such as
    // "CUSTOM_COLOR_+3".
    if (*number < '0' || *number > '9') return -1;
    char* end = nullptr;
    errno = 0;
    long n = strtol(number, &end, 10);
    // The number must fit, reach the end of the key and name an existing colour: "CUSTOM_COLOR_7"
    // gives 7, while "CUSTOM_COLOR_7x" and "CUSTOM_COLOR_16" give -1.
    if (errno != 0 || *end != 0 || n < 0 || n >= kCustomColorCount) return -1;
    return static_cast<int>(n);
}

int32_t pf_ColorValue(const char* text) {
    // A colour reference is 32 bits: larger numbers keep their low 32 bits.
    long long value = strtoll(text, nullptr, 10);
    // Going through the unsigned type keeps the bit pattern, so 4294967295 and -1 both end up as
    // -1. Text without a number gives 0.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// A grid written solid: its row takes pattern 0. False for any other line.
bool pf_ReadSolidPattern(PrefRowTable& table, const char* key, const char* value) {
    if (strcasecmp(value, kPrefSolidPattern) != 0) return false;
    for (int i = 0; i < table.count; i++) {
        PropertyEntry& row = table.rows[i];
        // Only pattern rows qualify. The word "Solid" under any other key is left to the ordinary
        // reading.
        if (row.kind == kPropPattern && strcasecmp(row.key, key) == 0) {
            *static_cast<uint8_t*>(row.value) = 0;
            return true;
        }
    }
    return false;
}

// Tries the special cases and the table in turn, and stops at the first that takes the line. A key
// that nothing recognises is ignored, so unknown entries do not stop the reading.
void pf_ReadLine(PrefRowTable& table, const PropertyIndex& index, const char* key, const char* value) {
    Preferences& p = Prefs();
    // Has to precede the table lookup, since "Solid" is not a pattern name the ordinary reading of
    // a pattern row would know.
    if (pf_ReadSolidPattern(table, key, value)) return;
    if (index.Read(key, value)) return;
    int color = pf_CustomColorIndex(key);
    if (color >= 0) {
        p.customColors[color] = pf_ColorValue(value);
        return;
    }
    if (strcasecmp(key, "G3D PatchColor") == 0) {
        // A name that is not in the list leaves the present patch colour in place.
        for (int i = 0; i < 6; i++) {
            if (strcasecmp(value, kPrefPatchColorNames[i]) == 0) {
                p.patchColor = i;
                break;
            }
        }
    } else if (strcasecmp(key, "Same Y Scales") == 0) {
        // The key without a prefix sets the analysis and performance plots together; the prefixed
        // keys, such as "G2D Same Y Scales", are rows of the table and were handled above.
        int32_t same = IsYesText(value) ? 1 : 0;
        p.analysisPlot.sameYScales = same;
        p.performancePlot.sameYScales = same;
    } else if (strcasecmp(key, "ScaleFormat") == 0) {
        SetLegacyScaleFormats(value);
    } else if (strcasecmp(key, "ValueFormat") == 0) {
        SetLegacyValueFormats(value);
    }
}

// The packed word is taken by reference because a row of the table fills it during the loop below.
// A copy made at the call would still say that the key was not met.
int pf_Read(SectionFile& file, PrefRowTable& table, const int32_t& packedOptions) {
    const PropertyIndex index(table.rows, table.count);
    while (file.ReadLongEntry() == 1) {
        char* key = nullptr;
        char* value = nullptr;
        file.SplitLineBuffer(key, value);
        // A line may come without a value; the empty text spares the readers a null check.
        pf_ReadLine(table, index, key, value != nullptr ? value : "");
    }
    // Fields read before the error keep their new values, but the packed word is not unpacked and
    // the globals are not refreshed.
    if (file.error) return file.error;
    Startup().statusBarAtStart = Prefs().statusBarVisible != 0;
    // A file without the key keeps its switches as they are rather than
    // clearing all thirteen.
    if (file.targetVersion < kPrefPackedOptionsVersion && packedOptions != kPrefNoPackedOptions)
        UnpackOperationalOptions(static_cast<unsigned>(packedOptions) & 0xFFFF);
    // The sound and stamp rows wrote straight into the preferences, so the globals must catch up
    // even when no packed word was unpacked.
    PublishPreferences();
    return file.error;
}

}  // namespace

// Serves both directions, with the file's mode deciding which. The table is rebuilt on each call
// because the set of rows differs between them, and it lives on the stack just for the length of
// the call.
int SerializePreferences(SectionFile& file) {
    bool reading = file.IsReading();
    int32_t packedOptions = kPrefNoPackedOptions;
    PrefRowTable table;
    pf_BuildRows(table, reading, &packedOptions);
    return reading ? pf_Read(file, table, packedOptions) : pf_Write(file, table);
}

// Must run before the settings are loaded or saved; until then the section has no handler
// registered from here.
void InstallPreferences() { RegisterSettingsSection("Preferences", SerializePreferences); }
