// Analysis settings sections of the circuit file and their shared key groups.
#include "document/cfanalysis.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/analysiskind.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/preferences.h"
#include "core/result.h"
#include "core/sectionfile.h"
#include "document/cfsections.h"
#include "document/circuitfile.h"
#include "document/cirdoc.h"
#include "shell/document.h"

#include <new>

// ---- records --------------------------------------------------------------------------

static void cfa_FreeFFT(FFTSettings& fft) {
    FreeString(&fft.max);
    FreeString(&fft.min);
    FreeString(&fft.points);
    FreeString(&fft.autoScaleHarmonics);
}

PlotObject::~PlotObject() { FreeString(&text); }

// Frees the row's own texts and the four scale texts inside its formats. A heap text added to the
// row needs a place in this list, or it is lost when the row goes.
CurveRow::~CurveRow() {
    for (char** field :
         {&xExpression, &yExpression, &xRange, &yRange, &gridX, &gridY, &boldX, &boldY, &dataPoints, &smithScaleFactor,
          &worksheetTitle, &formats.scaleFactorX, &formats.scaleFactorY, &formats.scaleUnitsX, &formats.scaleUnitsY})
        FreeString(field);
}

// Fills only what is still empty, so formats that were set or read from a file stay. Gives 1 when
// something was filled, 0 when there was nothing to fill, and kResultNoMemory when a text cannot
// be copied; what was filled before the failure stays filled.
int CurveRow::FillDefaultFormats(const PlotDefaults& defaults) {
    int filled = 0;
    const std::pair<FormatSpec*, const FormatSpec*> specs[] = {{&formats.scaleX, &defaults.scaleFormatX},
                                                               {&formats.scaleY, &defaults.scaleFormatY},
                                                               {&formats.valueX, &defaults.valueFormatX},
                                                               {&formats.valueY, &defaults.valueFormatY}};
    for (const auto& [spec, given] : specs) {
        if (spec->text[0] != 0) continue;
        *spec = *given;
        filled = 1;
    }
    const std::pair<char**, const char*> texts[] = {{&formats.scaleFactorX, defaults.scaleFactorX},
                                                    {&formats.scaleFactorY, defaults.scaleFactorY},
                                                    {&formats.scaleUnitsX, defaults.scaleUnitX},
                                                    {&formats.scaleUnitsY, defaults.scaleUnitY}};
    for (const auto& [text, given] : texts) {
        // Null and "" both count as an empty text. An empty default is passed over without
        // copying, so it does not make the result 1.
        if ((*text && **text) || !given || !*given) continue;
        if (!SetString(text, given)) return kResultNoMemory;
        filled = 1;
    }
    return filled;
}

static void cfa_FreeFunction(PerformanceFunction& function) {
    FreeString(&function.expression);
    FreeString(&function.functionName);
    FreeString(&function.argument);
    FreeString(&function.condition);
}

static void cfa_FreeFormats(ValueFormats& formats) {
    FreeString(&formats.scaleFactorX);
    FreeString(&formats.scaleFactorY);
    FreeString(&formats.scaleUnitsX);
    FreeString(&formats.scaleUnitsY);
}

WindowCurve::~WindowCurve() {
    cfa_FreeFormats(range.formats);
    FreeString(&expression);
    cfa_FreeFunction(function);
}

AnalysisWindow::~AnalysisWindow() {
    FreeString(&window.title);
    cfa_FreeFFT(fft);
    cfa_FreeFunction(function);
    FreeString(&expression);
    FreeString(&gridSpacing);
    FreeString(&rangeLow);
    FreeString(&rangeHigh);
}

// Frees the texts that lie directly in the kind records, down to the five texts of each stepping
// record. A text member added to AnalysisKindSettings needs its own FreeString here.
AnalysisSettings::~AnalysisSettings() {
    for (AnalysisKindSettings& kind : kinds) {
        FreeString(&kind.window.title);
        cfa_FreeFFT(kind.fft);
        for (char*& header : kind.numOutHeaders) FreeString(&header);
        FreeString(&kind.userFileName);
        for (char*& text : kind.limits) FreeString(&text);
        for (StepVariable& step : kind.steps)
            for (char*& text : step.texts) FreeString(&text);
        FreeString(&kind.mcRuns);
        FreeString(&kind.mcSeed);
        FreeString(&kind.mcPerformance);
    }
}

// A row keeps the addresses of the key and of the value, not copies. Both must therefore live
// until the section has been read or written, which is why helper values such as RangeRef records
// and the scale colour word are variables of the calling section routine and not of the group
// functions that add them.
void AnalysisRows::Add(const char* key, void* value, int kind) {
    // The tables are sized for the largest section; a row beyond that would
    // write past the array, so it is dropped instead.
    if (count >= kMaxAnalysisRows) return;
    rows[count++] = PropertyEntry{key, 0, value, kind};
}

static bool cfa_Empty(const char* text) { return text == nullptr || text[0] == 0; }

static const char* cfa_SteppingCaseKey(int index, bool curveRow);
static int cfa_FindName(const char* const* names, int count, const char* name);

// ---- key groups -------------------------------------------------------------------------

void AddWindowGroup(SectionFile& file, PlotWindowSettings& window, int documentKind, AnalysisRows& rows) {
    const bool reading = file.IsReading();
    const int32_t version = file.targetVersion;
    // In files before 8.00 the plot windows use longer key names, such as "Analysis Text" in place
    // of "Font". The other windows pass 0 as documentKind and use the short names at every
    // version.
    const bool oldPlot = documentKind == kDocAnalysisPlot && version < kFileVersion800;
    rows.Add("Window Placement", &window.placement, kPropPlacement);
    rows.Add(oldPlot ? "Analysis Text" : "Font", &window.font, kPropFont);
    if (version < kFileVersion800)
        rows.Add(documentKind == kDocAnalysisPlot ? "Object Default" : "Object Default Font", &window.objectFont,
                 kPropFont);
    rows.Add(oldPlot ? "Analysis Window Background" : "WinBackGround Color", &window.background, kPropColor8);
    if (reading && version >= kFileVersion600) {
        rows.Add("Select Color", &window.selectColor, kPropColor8);
        rows.Add("Select Box Color", &window.selectBoxColor, kPropColor8);
    }
}

// Adds the title keys and, unless modeWord is 5, the window's visibility and print preview range.
// previewRef is set to point into the window and becomes the value of the PrintPreview row, so the
// caller has to keep it alive until the rows have been used. The callers in this file pass 0 as
// modeWord.
void AddTitleGroup(SectionFile& file, PlotWindowSettings& window, int modeWord, RangeRef& previewRef,
                   AnalysisRows& rows) {
    const bool reading = file.IsReading();
    rows.Add("Title", &window.title, kPropString);
    rows.Add("AutoTitle", &window.autoTitle, kPropYesNo);
    if (modeWord == 5) return;
    if (reading || file.targetVersion >= kFileVersion800) rows.Add("ShowWin", &window.showWindow, kPropTrueFalse);
    previewRef.flag = &window.previewFlag;
    previewRef.values = window.previewRange;
    rows.Add("PrintPreview", &previewRef, kPropRange);
}

// Shows the pattern of these group functions: reading accepts the keys of all versions, while
// writing adds only the keys that the target version knows and whose value is worth storing.
void AddCurveDisplayGroup(SectionFile& file, CurveDisplay& display, AnalysisRows& rows) {
    const bool reading = file.IsReading();
    const int32_t version = file.targetVersion;
    if (reading || version >= kFileVersion800) {
        rows.Add("DPS", &display.pointStyle, kPropPointStyle);
        rows.Add("CS", &display.curveStyle, kPropCurveKind);
    }
    if (reading || version >= kFileVersion600) {
        // A colour of 0 or below is not written, so a curve without a colour of its own has no
        // such key in the file.
        if (reading || display.lineColor > 0) rows.Add("Line Color", &display.lineColor, kPropColor32);
        if (reading || display.textColor > 0) rows.Add("Text Color", &display.textColor, kPropColor32);
    }
    // Files before 6.00 have one colour key, written from the line colour. When reading, the curve
    // section routines below take "COLOR" themselves before these rows are searched, because it
    // has to set both the line and the text colour.
    if ((reading || version < kFileVersion600) && (reading || display.lineColor > 0))
        rows.Add("Color", &display.lineColor, kPropColor32);
    if (reading || version >= kFileVersion600) rows.Add("Pattern", &display.pattern, kPropPattern);
    if (reading || display.lineWidth > 1) rows.Add("LWdth", &display.lineWidth, kPropInt);
}

// Value formats are written at every version, scale factors and units from 8.00 on. The scale
// formats are left out while empty, so that reading the file back leaves them empty and
// FillDefaultFormats can still supply them.
void AddValueFormatGroup(SectionFile& file, ValueFormats& formats, AnalysisRows& rows) {
    const bool reading = file.IsReading();
    rows.Add("VFmtX", &formats.valueX, kPropFormat);
    rows.Add("VFmtY", &formats.valueY, kPropFormat);
    if (reading || file.targetVersion >= kFileVersion800) {
        rows.Add("ScaleFactorX", &formats.scaleFactorX, kPropQuoted);
        rows.Add("ScaleFactorY", &formats.scaleFactorY, kPropQuoted);
        rows.Add("ScaleUnitsX", &formats.scaleUnitsX, kPropQuoted);
        rows.Add("ScaleUnitsY", &formats.scaleUnitsY, kPropQuoted);
    }
    if (reading || formats.scaleX.text[0] != 0) rows.Add("SFmtX", &formats.scaleX, kPropFormat);
    if (reading || formats.scaleY.text[0] != 0) rows.Add("SFmtY", &formats.scaleY, kPropFormat);
}

// Builds on the value format and curve display groups and adds the numeric range of the curve.
// Here ranges, grids and bold spacings are numbers; the curve rows of the WaveForm section keep
// theirs as texts.
void AddPlotRangeGroup(SectionFile& file, PlotRangeCurve& curve, AnalysisRows& rows) {
    const bool reading = file.IsReading();
    const bool from700 = file.targetVersion >= kFileVersion700;
    AddValueFormatGroup(file, curve.formats, rows);
    AddCurveDisplayGroup(file, curve.display, rows);
    if (reading || curve.plotNumber != 0) rows.Add("PlotNum", &curve.plotNumber, kPropInt);
    if (reading || from700) rows.Add("AliasID", &curve.aliasId, kPropInt);
    rows.Add("Enable", &curve.enable, kPropInt);
    rows.Add("Auto Scale X", &curve.autoScaleX, kPropYesNo);
    rows.Add("Auto Scale Y", &curve.autoScaleY, kPropYesNo);
    rows.Add("Range Min X", &curve.rangeMinX, kPropDouble);
    rows.Add("Range Min Y", &curve.rangeMinY, kPropDouble);
    rows.Add("Range Max X", &curve.rangeMaxX, kPropDouble);
    rows.Add("Range Max Y", &curve.rangeMaxY, kPropDouble);
    if (reading || from700) {
        rows.Add("Range Grid X", &curve.gridX, kPropDouble);
        rows.Add("Range Grid Y", &curve.gridY, kPropDouble);
        rows.Add("Range Bold X", &curve.boldX, kPropDouble);
        rows.Add("Range Bold Y", &curve.boldY, kPropDouble);
    }
    // A value of -1 is neither true nor false, so it is not written to the true/false key; a curve
    // read without the key keeps what its record started with.
    if (reading || (from700 && curve.linearX != -1)) rows.Add("LinearX", &curve.linearX, kPropTrueFalse);
    if (reading || (from700 && curve.linearY != -1)) rows.Add("LinearY", &curve.linearY, kPropTrueFalse);
}

// Adds the grid, tracker, baseline and scaling keys of a plot. The version tests follow the order
// of the keys, so one version's keys are spread over several blocks. The caller supplies
// scaleColorOn as storage for a key that has no member in the window record.
void AddGridGroup(SectionFile& file, PlotWindowSettings& window, int documentKind, int32_t& scaleColorOn,
                  AnalysisRows& rows) {
    const bool reading = file.IsReading();
    const int32_t version = file.targetVersion;
    const bool oldPlot = documentKind == kDocAnalysisPlot && version < kFileVersion800;
    rows.Add(oldPlot ? "Analysis Grid Color" : "Grid Color", &window.gridColor, kPropColor8);
    if (reading || version >= kFileVersion700) {
        rows.Add("Grid Weight", &window.gridWeight, kPropSmallCount);
        rows.Add("Grid Pattern", &window.gridPattern, kPropPattern);
        rows.Add("Tracker Foreground", &window.trackerFont, kPropFont);
        rows.Add("Tracker Background", &window.trackerBackground, kPropColor8);
        rows.Add("Baseline color", &window.baselineColor, kPropColor8);
        rows.Add("Static Grids", &window.staticGrids, kPropTrueFalse);
        if (reading || window.plusMark != 0) rows.Add("PlusMark", &window.plusMark, kPropTrueFalse);
    }
    if (reading || version >= kFileVersion800) {
        rows.Add("MinorLog25", &window.minorLog25, kPropOnOff);
        rows.Add("LabelMinor", &window.labelMinor, kPropOnOff);
    }
    rows.Add(oldPlot ? "Analysis Graph Background" : "Graph Background", &window.graphBackground, kPropColor8);
    if (reading || version >= kFileVersion600) {
        rows.Add("Tracker Intercept", &window.trackerIntercept, kPropTrueFalse);
        rows.Add("Tracker Mouse", &window.trackerMouse, kPropTrueFalse);
        rows.Add("Tracker Cursor", &window.trackerCursor, kPropTrueFalse);
        rows.Add("Horizontal Cursor", &window.horizontalCursor, kPropTrueFalse);
    }
    // Files before 8.00 get a constant On here. The key is not read back, since the window keeps
    // no such setting; the variable belongs to the caller because the row holds its address until
    // the section is written.
    if (!reading && version < kFileVersion800) {
        scaleColorOn = 1;
        rows.Add("ScaleColor", &scaleColorOn, kPropOnOff);
    }
    rows.Add("Same Y Scales", &window.sameYScales, kPropYesNo);
    if (reading || version >= kFileVersion800) {
        rows.Add("Enable X Scaling", &window.enableXScaling, kPropTrueFalse);
        rows.Add("Enable Y Scaling", &window.enableYScaling, kPropTrueFalse);
        rows.Add("Keep X Scales The Same", &window.keepXScales, kPropTrueFalse);
        rows.Add("Number of Grids X", &window.gridsX, kPropInt);
        rows.Add("Number of Grids Y", &window.gridsY, kPropInt);
    }
}

void AddCursorColorGroup(SectionFile& file, PlotWindowSettings& window, AnalysisRows& rows) {
    rows.Add("Cursor Select Color Primary", &window.cursorPrimary, kPropColor8);
    rows.Add("Cursor Select Color Secondary", &window.cursorSecondary, kPropColor8);
    if (file.IsReading() || file.targetVersion >= kFileVersion700) {
        rows.Add("Data Point Labels Color Fore", &window.dataLabelFont, kPropFont);
        rows.Add("Data Point Labels Color Back", &window.dataLabelBackground, kPropColor8);
    }
}

// A limit text that only repeats the kind's default is not stored.
static bool cfa_WritesFFTLimit(const char* text, const char* defaultText) {
    if (cfa_Empty(text)) return false;
    return defaultText == nullptr || CompareNoCase(text, defaultText) != 0;
}

// Limits that equal the default are left out without regard to case: in a transient window "tmax"
// as the upper limit is not written, while "5u" is. For AC the default upper limit is FMAX, and
// the lower limit is written for the other kinds only.
void AddFFTParameterGroup(SectionFile& file, FFTSettings& fft, int analysisKind, AnalysisRows& rows) {
    const bool reading = file.IsReading();
    const bool ac = analysisKind == kAnalysisAc;
    if (reading || cfa_WritesFFTLimit(fft.max, ac ? "FMAX" : "TMAX")) rows.Add("FFT_Max", &fft.max, kPropQuoted);
    if (reading || (!ac && cfa_WritesFFTLimit(fft.min, "TMIN"))) rows.Add("FFT_Min", &fft.min, kPropQuoted);
    if (reading || !cfa_Empty(fft.points)) rows.Add("FFT_NPts", &fft.points, kPropQuoted);
    rows.Add("FFT_IncludeDCHarmonic", &fft.includeDCHarmonic, kPropTrueFalse);
    rows.Add("FFT_AutoScale_Harmonics", &fft.autoScaleHarmonics, kPropQuoted);
}

void AddPerformanceFunctionGroup(SectionFile& file, PerformanceFunction& function, bool monteCarlo,
                                 AnalysisRows& rows) {
    const bool reading = file.IsReading();
    // Reading accepts both forms: the whole expression in PMExpression, and the split into
    // function, expression, condition and up to three arguments. The rows store the parts only;
    // the section readers count the arguments they meet and call AssemblePerformanceFunction to
    // join them.
    if (reading) {
        rows.Add("PMExpression", &function.expression, kPropString);
        rows.Add("Function", &function.functionName, kPropString);
        rows.Add("Expression", &function.argument, kPropString);
        rows.Add("Boolean", &function.condition, kPropString);
        static const char* const argKeys[3] = {"Arg 0", "Arg 1", "Arg 2"};
        for (int i = 0; i < 3; ++i) rows.Add(argKeys[i], &function.args[i], kPropDouble);
    } else if (file.targetVersion >= kFileVersion700) {
        rows.Add("PMExpression", &function.expression, kPropString);
    }
    // Not yet built: writing the split form of files before 7.00 needs the
    // performance function table of the performance windows; until it exists
    // nothing of the split is written.
    if (!monteCarlo) {
        rows.Add("XData", &function.xData, kPropInt);
        rows.Add("ZData", &function.zData, kPropInt);
    }
}

// Joins the split form into one call text. With the name "Rise_Time", the argument "V(1)", the
// condition "1" and two numbers 1 and 2.5 the result is "Rise_Time(V(1),1,1,2.5)". An empty
// condition leaves out its comma as well. Without a function name nothing is changed, so an
// expression read whole survives the call.
void AssemblePerformanceFunction(PerformanceFunction& function) {
    if (cfa_Empty(function.functionName)) return;
    std::string text = function.functionName;
    text += '(';
    text += function.argument != nullptr ? function.argument : "";
    if (!cfa_Empty(function.condition)) {
        text += ',';
        text += function.condition;
    }
    for (int i = 0; i < function.argCount && i < 3; ++i) {
        char number[40];
        // The numbers get %g, that is six significant digits. The loop stops at three whatever
        // argCount says, because args has three places.
        FormatBounded(number, sizeof number, ",%g", function.args[i]);
        text += number;
    }
    text += ')';
    SetString(&function.expression, text.c_str());
}

// Adds the cases a window shows. A case of 0 is not written. Monte Carlo windows get the
// temperature case alone, since the function returns before the Monte Carlo and stepping cases are
// added.
void AddWorksheetCaseRows(SectionFile& file, WorksheetCases& cases, bool monteCarlo, AnalysisRows& rows) {
    const bool reading = file.IsReading();
    if (reading || cases.temperature) rows.Add("TempCase", &cases.temperature, kPropCountOrAll);
    if (monteCarlo) return;
    if (reading || cases.monteCarlo) rows.Add("MCCase", &cases.monteCarlo, kPropCountOrAll);
    // Files before 7.00 know ten stepping records, so cases 10 to 19 are not written to them;
    // reading accepts all twenty.
    const int count = reading || file.targetVersion >= kFileVersion700 ? 20 : 10;
    for (int i = 0; i < count; ++i)
        if (reading || cases.stepping[i]) rows.Add(cfa_SteppingCaseKey(i, false), &cases.stepping[i], kPropCountOrAll);
}

// Window and title groups come first, then the histogram's colours and its scaling. The scaling
// has three forms: a fixed interval count for files before 8.00, the automatic switch alone, or
// the full set of texts.
void AddHistogramGroup(SectionFile& file, AnalysisWindow& window, RangeRef& previewRef, AnalysisRows& rows) {
    const bool reading = file.IsReading();
    AddWindowGroup(file, window.window, 0, rows);
    AddTitleGroup(file, window.window, 0, previewRef, rows);
    rows.Add("BackGroundColor", &window.histBackground, kPropColor8);
    rows.Add("Grid Color", &window.histGrid, kPropColor8);
    rows.Add("Fore Color", &window.histFore, kPropColor8);
    rows.Add("Shadow Color", &window.histShadow, kPropColor8);
    if (!reading && file.targetVersion < kFileVersion800) {
        // Older readers expect the fixed interval count.
        window.intervals = 11;
        rows.Add("Intervals", &window.intervals, kPropInt);
        rows.Add("Format", &window.histFormat, kPropFormat);
    } else if (!reading && window.autoScale) {
        // A histogram that scales itself writes no spacing or range texts. Reading goes to the
        // last branch whatever the switch holds, because its value is not known until the keys
        // have been read.
        rows.Add("Auto", &window.autoScale, kPropTrueFalse);
        rows.Add("Format", &window.histFormat, kPropFormat);
    } else {
        rows.Add("GridSpacing", &window.gridSpacing, kPropQuoted);
        rows.Add("RangeLow", &window.rangeLow, kPropQuoted);
        rows.Add("RangeHigh", &window.rangeHigh, kPropQuoted);
        rows.Add("Auto", &window.autoScale, kPropTrueFalse);
        rows.Add("Format", &window.histFormat, kPropFormat);
    }
}

// ---- translators --------------------------------------------------------------------------

const char* SteppingMethodName(int method, bool zeroIsAuto) {
    switch (method) {
    // Method 0 has two names: "Auto" for a first sweep, "None" for the second DC sweep, which may
    // be absent. ParseSteppingMethod needs no such switch, since it turns both words, and any
    // unknown one, into 0.
    case 0: return zeroIsAuto ? "Auto" : "None";
    case 1: return "Linear";
    case 2: return "Log";
    case 3: return "List";
    default: return "";
    }
}

int ParseSteppingMethod(const char* name) {
    if (name == nullptr) return 0;
    if (CompareNoCase(name, "Linear") == 0) return 1;
    if (CompareNoCase(name, "Log") == 0) return 2;
    if (CompareNoCase(name, "List") == 0) return 3;
    return 0;
}

// These codes differ from the stepping methods above: 0 is Linear, 1 is List and 2 is Log, where
// SteppingMethodName has 1, 3 and 2. A temperature type must not be passed to the stepping
// functions or the other way round.
const char* TemperatureTypeName(int type) {
    if (type == 0) return "Linear";
    if (type == 2) return "Log";
    return "List";
}

int ParseTemperatureType(const char* name) {
    // A missing or unknown name gives 1, List, which is also the name written for any code other
    // than 0 and 2.
    if (name == nullptr) return 1;
    if (CompareNoCase(name, "LINEAR") == 0) return 0;
    if (CompareNoCase(name, "LOG") == 0) return 2;
    return 1;
}

// Null, "", "0" and "None" in any case count as not set. The test for zero compares text, so "0.0"
// counts as set.
bool IsSetText(const char* text) {
    return !cfa_Empty(text) && strcmp(text, "0") != 0 && CompareNoCase(text, "None") != 0;
}

// The words MIN and MAX are kept as mode 1 and 2 with the value 0; anything else is mode 0 with
// the number. A number that cannot be read is not reported: error is dropped and the result of
// ParseNumber is used. FormatMinMaxField turns the pair back into text.
void ParseMinMaxField(const char* text, int* mode, double* value) {
    if (text != nullptr && CompareNoCase(text, "MIN") == 0) {
        *mode = 1;
        *value = 0;
    } else if (text != nullptr && CompareNoCase(text, "MAX") == 0) {
        *mode = 2;
        *value = 0;
    } else {
        int error = 0;
        *mode = 0;
        *value = ParseNumber(text != nullptr ? text : "", &error);
    }
}

void FormatMinMaxField(char* buffer, size_t size, int mode, double value) {
    if (mode == 1)
        CopyTextBounded(buffer, "MIN", size);
    else if (mode == 2)
        CopyTextBounded(buffer, "MAX", size);
    else
        FormatNumber(buffer, size, value, 10, 'G', 0);
}

// The first bit found decides, so a record with several target bits has one name: Component
// together with Variable gives "Component". ApplySteppingDefaults relies on this when it adds
// Component to a record.
const char* SteppingTargetName(int32_t flags) {
    if (flags & kStepModel) return "Model";
    if (flags & kStepComponent) return "Component";
    if (flags & kStepSymbolic) return "Symbolic";
    if (flags & kStepVariable) return "Variable";
    return "";
}

int32_t ParseSteppingTarget(const char* name) {
    if (name == nullptr) return 0;
    if (CompareNoCase(name, "Model") == 0) return kStepModel;
    if (CompareNoCase(name, "Component") == 0) return kStepComponent;
    if (CompareNoCase(name, "Symbolic") == 0) return kStepSymbolic;
    if (CompareNoCase(name, "Variable") == 0) return kStepVariable;
    return 0;
}

// Packs choices into the bits that older files keep in their OPT number: 0x400 or 0x800 for the
// state variable, 0x100 or 0x200 for the run option, and bits 12 and 13 for the waveform
// selection. Word 1 with state 2 and run option 1 gives 0x901. Values without a bit, such as state
// 3, set none. The bits are added by OR, so the word must come in with them clear, as
// UnpackOptionWord leaves it.
int32_t PackOptionWord(int32_t word, int stateVariable, int runOption, int waveformSelect, bool firstRow) {
    if (stateVariable == 1)
        word |= 0x400;
    else if (stateVariable == 2)
        word |= 0x800;
    if (runOption == 1)
        word |= 0x100;
    else if (runOption == 2)
        word |= 0x200;
    if (firstRow && waveformSelect >= 1 && waveformSelect <= 3) word |= waveformSelect << 12;
    return word;
}

// The reverse of PackOptionWord; the returned word has the unpacked bits cleared. 0x2901 with
// firstRow gives state 2, run option 1, waveform 2 and the word 1. Without firstRow the bits
// 0x3000 stay in the word and *waveformSelect is not touched, so the caller must give it a value
// first. If both bits of a pair are set, the lower number wins.
int32_t UnpackOptionWord(int32_t word, int* stateVariable, int* runOption, int* waveformSelect, bool firstRow) {
    *stateVariable = (word & 0x400) ? 1 : (word & 0x800) ? 2 : 0;
    *runOption = (word & 0x100) ? 1 : (word & 0x200) ? 2 : 0;
    word &= ~0xF00;
    if (firstRow) {
        *waveformSelect = (word & 0x3000) >> 12;
        word &= ~0x3000;
    }
    return word;
}

// Files after 5.20 take the format as it stands, and so do the older ones when it has an E and no
// G. Otherwise the leading number becomes the digits behind "5.": "3G" is written as "5.3". An
// empty format writes no key.
void WriteNumberFormatKey(SectionFile& file, const char* key, const char* format) {
    if (cfa_Empty(format)) return;
    if (file.targetVersion > kFileVersion520 ||
        (strpbrk(format, "Ee") != nullptr && strpbrk(format, "Gg") == nullptr)) {
        file.WriteKey(key, format);
        return;
    }
    char text[32];
    FormatBounded(text, sizeof text, "5.%d", atoi(format));
    file.WriteKey(key, text);
}

// Files before 6.00 hold one set of stepping records, so the kind with the most records switched
// on is the one worth keeping. Only a greater count replaces the best: counts of 0, 2, 2 choose
// kind 1, and with nothing switched on the transient is chosen.
int MostSteppedKind(const AnalysisSettings& settings) {
    int best = 0;
    int bestCount = -1;
    for (int kind = 0; kind < kAnalysisKindCount; ++kind) {
        int count = 0;
        for (const StepVariable& step : settings.kinds[kind].steps)
            if (step.flags & kStepOn) ++count;
        if (count > bestCount) {
            best = kind;
            bestCount = count;
        }
    }
    return best;
}

// Gives AC, DC and distortion the stepping of the transient, into which SerializeSteppingSection
// reads the single set of old files. Each text is copied with SetString because every record frees
// its own texts; copying the pointers would free them more than once.
void CopyTransientStepping(AnalysisSettings& settings) {
    const AnalysisKindSettings& source = settings.kinds[0];
    for (int kind = 1; kind <= 3; ++kind) {
        AnalysisKindSettings& target = settings.kinds[kind];
        target.simultaneous = source.simultaneous;
        for (int i = 0; i < kStepRecordCount; ++i) {
            for (int t = 0; t < 5; ++t) SetString(&target.steps[i].texts[t], source.steps[i].texts[t]);
            target.steps[i].flags = source.steps[i].flags;
        }
    }
}

// ---- section reading ------------------------------------------------------------------------

// The key lines of the section just found, up to the next header (which becomes
// the current section). `handle` gets the upper-cased key and the value.
template <typename Handler>
static int cfa_ReadLines(SectionFile& file, Handler handle) {
    char* key = nullptr;
    char* value = nullptr;
    while (file.ReadKeyLine(key, value)) {
        // A handler gives 0 to go on. Any other value stops in the middle of the section and
        // becomes the result of the section.
        if (int result = handle(key, value)) return result;
    }
    return file.error;
}

// Reads the lines of a section that cannot be used and drops them, so that the file stands at the
// next header. When writing there is nothing to pass over and the result is 0.
static int cfa_SkipWhenReading(SectionFile& file) {
    return file.IsReading() ? cfa_ReadLines(file, [](char*, char*) { return 0; }) : 0;
}

// ---- plot window sections -------------------------------------------------------------------

// The Tools section that follows a plot or window section belongs to that
// window, not to the circuit whose Schematic section came earlier.
static void cfa_ToolLinesTarget(SectionFile& file, std::string* lines) {
    // The section routines work on any SectionFile, but only a circuit file has Tools targets; for
    // others the call does nothing. A null pointer takes the target away, so that a following
    // Tools section is not added to the window read before.
    if (CircuitFile* circuit = dynamic_cast<CircuitFile*>(&file)) {
        circuit->toolOwner = nullptr;
        circuit->windowToolLines = lines;
    }
}

// The lines are kept as one text, "KEY=VALUE" parted by line breaks. Each is cut at its first
// equals sign: "A=1=2" becomes key A with the value "1=2", and a line without one becomes a key
// with an empty value. An empty text writes no section header. The last line need not end with a
// break.
void WriteToolLines(SectionFile& file, const std::string& lines) {
    if (lines.empty()) return;
    file.WriteSectionHeader("Tools");
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        const std::string line = lines.substr(start, end - start);
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            file.WriteKey(line.c_str(), "");
        else
            file.WriteKey(line.substr(0, eq).c_str(), line.c_str() + eq + 1);
        start = end + 1;
    }
}

static const char* const cfa_PlotSectionNames[kPlotKindCount] = {"Transient", "AC", "DC", "Distortion"};

// Older files number the patterns of lines of weight 1 as 1 to 4; in memory these are 6 to 9, so
// pattern 2 becomes 7. A second call changes nothing, since 6 to 9 lie outside the tested range.
// Curves and plot objects get the same shift in their own readers.
static void cfa_RenumberGridPatterns(PlotWindowSettings& window) {
    if (window.gridWeight == 1 && window.gridPattern >= 1 && window.gridPattern <= 4)
        window.gridPattern = static_cast<uint8_t>(window.gridPattern + 5);
}

// A window section read from a file gives its window every colour it names;
// the defaults a new window starts with stay only for windows the file does
// not describe, so that a colour written only when set reads back as unset.
static void cfa_ClearWindowDefaults(PlotWindowSettings& w) {
    const PlotWindowSettings unset;
    w.background = unset.background;
    w.selectColor = unset.selectColor;
    w.selectBoxColor = unset.selectBoxColor;
    w.font = unset.font;
    w.gridColor = unset.gridColor;
    w.graphBackground = unset.graphBackground;
    w.trackerFont = unset.trackerFont;
    w.trackerBackground = unset.trackerBackground;
    w.baselineColor = unset.baselineColor;
    w.gridWeight = unset.gridWeight;
    w.gridPattern = unset.gridPattern;
}

// Reads or writes the window of one plot kind with one table of rows for both directions. After
// the rows, writing adds the Tools lines and the plot objects, while reading notes where the Tools
// and AObject sections that follow are to be stored. A bad kind, or missing settings, passes over
// the section.
int SerializePlotWindowSection(SectionFile& file, AnalysisSettings* settings, int kind) {
    if (settings == nullptr || kind < 0 || kind >= kPlotKindCount) return cfa_SkipWhenReading(file);
    const bool reading = file.IsReading();
    const int32_t version = file.targetVersion;
    AnalysisKindSettings& k = settings->kinds[kind];
    PlotWindowSettings& w = k.window;
    if (kind == kAnalysisDistortion && version < kFileVersion800) return cfa_SkipWhenReading(file);
    // From 8.00 on an unused kind gets no section at all. Older files get the section for
    // transient, AC and DC in any case.
    if (!reading && version >= kFileVersion800 && !KindWritten(k)) return 0;
    // Has to happen before the rows are read: a colour that the file does not name must end as
    // unset, not as the default that EnsureAnalysisSettings gave the new window.
    if (reading) cfa_ClearWindowDefaults(w);

    AnalysisRows rows;
    // The rows below point to these two, so they must stay in scope until SerializeSection has
    // run.
    RangeRef preview{};
    int32_t scaleColor = 1;
    // Before 8.00 this section holds the title and the grid style only; the other window settings
    // stand in the common section of SerializeAnalysisSection.
    if (version < kFileVersion800) {
        if (reading || !w.autoTitle) rows.Add("Title", &w.title, kPropString);
        rows.Add("AutoTitle", &w.autoTitle, kPropYesNo);
        rows.Add("Grid Weight", &w.gridWeight, kPropSmallCount);
        rows.Add("Grid Pattern", &w.gridPattern, kPropPattern);
        rows.Add("Static Grids", &w.staticGrids, kPropTrueFalse);
    } else {
        AddWindowGroup(file, w, kDocAnalysisPlot, rows);
        rows.Add("Window Placement in Probe", &k.probePlacement, kPropPlacement);
        AddTitleGroup(file, w, 0, preview, rows);
        AddGridGroup(file, w, kDocAnalysisPlot, scaleColor, rows);
        AddCursorColorGroup(file, w, rows);
        // DC plots get no FFT keys. The kind is passed on because the default limits of AC and of
        // the other kinds differ.
        if (kind != kAnalysisDc) AddFFTParameterGroup(file, k.fft, kind, rows);
        rows.Add("PrinterAutoTile", &k.printerAutoTile, kPropYesNo);
        rows.Add("PrinterBlackBorder", &k.printerBlackBorder, kPropYesNo);
        static const char* const monitorKeys[6] = {"MonMaxShow",    "MonPlotWidth",   "MonExprXWidth",
                                                   "MonExprYWidth", "MonRangeXWidth", "MonRangeYWidth"};
        // Widths of 0 mean that none is stored and are not written. RepairAnalysisSettings sets
        // them to 0 when the file comes from another screen.
        for (int i = 0; i < 6; ++i)
            if (reading || k.monitor[i] > 0) rows.Add(monitorKeys[i], &k.monitor[i], kPropInt);
        rows.Add("AnimateWait", &k.animateWait, kPropInt);
        rows.Add("AnimateWaitTime", &k.animateWaitTime, kPropInt);
        // A rectangle of four zeros stands for no thumbnail. One side other than zero is enough to
        // write all four.
        if (reading || k.thumbnail[0] || k.thumbnail[1] || k.thumbnail[2] || k.thumbnail[3])
            rows.Add("ThumbNail", k.thumbnail, kPropRect);
        rows.Add("Save_For_Future", &k.saveForFuture, kPropYesNo);
        rows.Add("Reduce_Display", &k.reduceDisplay, kPropInt);
        rows.Add("Reduce_Save", &k.reduceSave, kPropInt);
        rows.Add("Num Out Header Left", &k.numOutHeaders[0], kPropQuoted);
        rows.Add("Num Out Header Center", &k.numOutHeaders[1], kPropQuoted);
        rows.Add("Num Out Header Right", &k.numOutHeaders[2], kPropQuoted);
        rows.Add("Num Out Delimiter", &k.numOutDelimiter, kPropByte);
        // The file lists the switches in another order than they are kept.
        static const struct {
            const char* key;
            int index;
        } writeKeys[7] = {{"Num Out Write", kNumOutWrite},
                          {"Num Out Write Models", kNumOutModels},
                          {"Num Out Write Zero Models", kNumOutZeroModels},
                          {"Num Out Write Undefined Models", kNumOutUndefinedModels},
                          {"Num Out Write Limits", kNumOutLimits},
                          {"Num Out Write Values", kNumOutValues},
                          {"Num Out Write Operating Point", kNumOutOperating}};
        for (const auto& w : writeKeys) rows.Add(w.key, &k.numOutWrite[w.index], kPropTrueFalse);
        rows.Add("Num Out Font", &k.numOutFont, kPropFont);
        if (reading || !cfa_Empty(k.userFileName)) rows.Add("UserFileName", &k.userFileName, kPropQuoted);
    }
    int result = SerializeSection(file, cfa_PlotSectionNames[kind], rows.rows, rows.count);
    if (!reading && version >= kFileVersion800) {
        // The plot windows' choices follow the first kind written only.
        int first = 0;
        while (first < kind && !KindWritten(settings->kinds[first])) ++first;
        // The Tools lines are shared by all plot kinds and must appear once. The loop stops at the
        // first kind that is written, so with AC and DC in use and no transient, first is 1 and
        // the AC section carries them. On reading, each plot section names the same text as the
        // target.
        if (first == kind) WriteToolLines(file, settings->plotToolLines);
        if (CircuitFile* circuit = dynamic_cast<CircuitFile*>(&file)) WritePlotObjects(*circuit, k.objects, kind);
    }
    if (reading) {
        // Sections that follow in the file carry no name of the window they belong to, so the
        // window just read is noted as their owner. An AObject section with its own analysis key
        // still chooses its kind itself.
        cfa_ToolLinesTarget(file, &settings->plotToolLines);
        settings->objectTarget = &k.objects;
        k.present = 1;
        // A plot read from a file has at least two grids on each axis, whatever the file says or
        // leaves out.
        if (w.gridsX < 2) w.gridsX = 2;
        if (w.gridsY < 2) w.gridsY = 2;
        if (version < kFileVersion800) cfa_RenumberGridPatterns(w);
    }
    return result;
}

// ---- Analysis (files before 8.00) ----------------------------------------------------------

// The window settings of the transient plot, handed to the other kinds by old
// files. `ownSection` kinds had their own section with title and grid style,
// which must not be overwritten by the transient's.
static void cfa_CopyWindowSettings(PlotWindowSettings& target, const PlotWindowSettings& source, bool ownSection) {
    // The assignment below copies the title pointer as well. Without saving the target's own
    // pointer first, that text would be lost and both windows would free the source's text.
    char* title = target.title;
    const int32_t autoTitle = target.autoTitle;
    const uint8_t weight = target.gridWeight, pattern = target.gridPattern;
    const int32_t staticGrids = target.staticGrids;
    const int32_t previewFlag = target.previewFlag;
    double preview[4];
    memcpy(preview, target.previewRange, sizeof preview);
    target = source;  // plain fields; the title is owned per window
    target.title = title;
    // The preview flag and range are put back for each kind, because old files store them per kind
    // under the "T.", "A." and "D." keys and they have just been read.
    target.previewFlag = previewFlag;
    memcpy(target.previewRange, preview, sizeof preview);
    if (ownSection) {
        target.autoTitle = autoTitle;
        target.gridWeight = weight;
        target.gridPattern = pattern;
        target.staticGrids = staticGrids;
    } else {
        // A kind without its own section takes the title as a copy, and the transient's grid style
        // with its pattern number adjusted. SerializeAnalysisSection uses this for distortion,
        // whose section files before 8.00 do not have.
        SetString(&target.title, source.title);
        cfa_RenumberGridPatterns(target);
    }
}

// Before 8.00 one section holds the window settings of all plots, read into the transient and then
// handed to the other kinds. What differs between transient, AC and DC has keys with the prefixes
// "T.", "A." and "D.". From 8.00 on nothing is written here and such a section is passed over.
int SerializeAnalysisSection(SectionFile& file, AnalysisSettings* settings) {
    const bool reading = file.IsReading();
    const int32_t version = file.targetVersion;
    if (settings == nullptr || version >= kFileVersion800) return cfa_SkipWhenReading(file);
    AnalysisKindSettings& tran = settings->kinds[0];
    if (reading) cfa_ClearWindowDefaults(tran.window);
    AnalysisRows rows;
    RangeRef preview{};
    int32_t scaleColor = 1;
    // Numeric output keys begin with 6.00. They are stored with the transient alone;
    // RepairAnalysisSettings gives them to the other kinds once the file has been read.
    if (reading || version >= kFileVersion600) {
        rows.Add("Window Placement in Probe", &tran.probePlacement, kPropPlacement);
        rows.Add("Num Out Header Left", &tran.numOutHeaders[0], kPropString);
        rows.Add("Num Out Header Center", &tran.numOutHeaders[1], kPropString);
        rows.Add("Num Out Header Right", &tran.numOutHeaders[2], kPropString);
        rows.Add("Num Out Delimiter", &tran.numOutDelimiter, kPropByte);
        rows.Add("NumOut", &tran.numOutFont, kPropFont);
    }
    AddWindowGroup(file, tran.window, kDocAnalysisPlot, rows);
    AddTitleGroup(file, tran.window, 0, preview, rows);
    AddGridGroup(file, tran.window, kDocAnalysisPlot, scaleColor, rows);
    AddCursorColorGroup(file, tran.window, rows);
    rows.Add("AnimateWait", &tran.animateWait, kPropInt);
    rows.Add("AnimateWaitTime", &tran.animateWaitTime, kPropInt);
    if (reading || (version >= kFileVersion700 &&
                    (tran.thumbnail[0] || tran.thumbnail[1] || tran.thumbnail[2] || tran.thumbnail[3])))
        rows.Add("ThumbNail", tran.thumbnail, kPropRect);
    static const char* const saveKeys[3] = {"T.Save_For_Future", "A.Save_For_Future", "D.Save_For_Future"};
    static const char* const displayKeys[3] = {"T.Reduce_Display", "A.Reduce_Display", "D.Reduce_Display"};
    static const char* const reduceKeys[3] = {"T.Reduce_Save", "A.Reduce_Save", "D.Reduce_Save"};
    static const char* const previewKeys[3] = {"T.PrintPreview", "A.PrintPreview", "D.PrintPreview"};
    // One range record per kind, kept outside the loop because the rows hold their addresses until
    // the section is read or written. The transient's range is listed twice, as "PrintPreview"
    // from the title group and as "T.PrintPreview".
    RangeRef previews[3];
    for (int kind = 0; kind < 3; ++kind) rows.Add(saveKeys[kind], &settings->kinds[kind].saveForFuture, kPropYesNo);
    for (int kind = 0; kind < 3; ++kind) {
        rows.Add(displayKeys[kind], &settings->kinds[kind].reduceDisplay, kPropInt);
        rows.Add(reduceKeys[kind], &settings->kinds[kind].reduceSave, kPropInt);
    }
    for (int kind = 0; kind < 3; ++kind) {
        previews[kind].flag = &settings->kinds[kind].window.previewFlag;
        previews[kind].values = settings->kinds[kind].window.previewRange;
        rows.Add(previewKeys[kind], &previews[kind], kPropRange);
    }
    int result = SerializeSection(file, "Analysis", rows.rows, rows.count);
    if (!reading) {
        if (version >= kFileVersion600) WriteToolLines(file, settings->plotToolLines);
        // Each object section names its kind here, since the objects of all three plots follow a
        // single section and could not be told apart by position.
        if (CircuitFile* circuit = dynamic_cast<CircuitFile*>(&file))
            for (int kind = 0; kind <= 2; ++kind) WritePlotObjects(*circuit, settings->kinds[kind].objects, kind);
    }
    if (reading) {
        cfa_ToolLinesTarget(file, &settings->plotToolLines);
        settings->objectTarget = &tran.objects;
        // Old files do not say which kinds are in use, so the three kinds they can hold count as
        // present. Distortion gets the window settings below, but is not marked.
        for (int kind = 0; kind <= 2; ++kind) settings->kinds[kind].present = 1;
        for (int kind = 1; kind <= 3; ++kind)
            cfa_CopyWindowSettings(settings->kinds[kind].window, tran.window, kind <= 2);
    }
    return result;
}

// ---- analysis windows -----------------------------------------------------------------------

static const char* const cfa_WindowSectionNames[4] = {"FFT", "Performance", "Graph 3D", "Monte Carlo"};
static const char* const cfa_QuantityNames[5] = {"Mag", "dB", "Phase", "Real", "IMag"};

// The window's type decides the rows; kind has no influence. Monte Carlo histograms and the two
// plot types return early, so everything after the second return belongs to 3D windows. preview
// and scaleColor are the caller's because the rows point to them.
static void cfa_AddWindowRows(SectionFile& file, AnalysisWindow& w, int kind, RangeRef& preview, int32_t& scaleColor,
                              AnalysisRows& rows) {
    const bool reading = file.IsReading();
    const int32_t version = file.targetVersion;
    if (w.type == kWindowMonteCarlo) {
        AddHistogramGroup(file, w, preview, rows);
        AddWorksheetCaseRows(file, w.cases, true, rows);
        return;
    }
    AddWindowGroup(file, w.window, 0, rows);
    AddTitleGroup(file, w.window, 0, preview, rows);
    if (w.type != kWindow3D) {
        AddGridGroup(file, w.window, 0, scaleColor, rows);
        rows.Add("Options", &w.options, kPropInt);
        if (w.type == kWindowFFT) AddFFTParameterGroup(file, w.fft, 0, rows);
        return;
    }
    (void)kind;
    rows.Add("WireGrid Color", &w.wireGridColor, kPropColor8);
    rows.Add("Grid Color", &w.gridColor3D, kPropColor8);
    rows.Add("BackGroundX", &w.backgroundX, kPropColor8);
    rows.Add("BackGroundY", &w.backgroundY, kPropColor8);
    rows.Add("BackGroundZ", &w.backgroundZ, kPropColor8);
    rows.Add("Color", &w.colorMode, kPropInt);
    rows.Add("Isolines", &w.isolines, kPropOnOff);
    rows.Add("Axis Background", &w.axisBackground, kPropOnOff);
    rows.Add("Grid", &w.grid, kPropOnOff);
    rows.Add("Axes", &w.axes, kPropOnOff);
    rows.Add("Scales", &w.scales, kPropOnOff);
    rows.Add("Contour", &w.contour, kPropOnOff);
    rows.Add("Flash Cursor", &w.flashCursor, kPropOnOff);
    rows.Add("Patches X", &w.patchesX, kPropInt);
    rows.Add("Patches Z", &w.patchesZ, kPropInt);
    rows.Add("XRot", &w.rotation[0], kPropDouble);
    rows.Add("YRot", &w.rotation[1], kPropDouble);
    rows.Add("ZRot", &w.rotation[2], kPropDouble);
    rows.Add("Performance", &w.zIsPerformance, kPropYesNo);
    static const char* const formatKeys[3][2] = {{"VFmtX", "SFmtX"}, {"VFmtY", "SFmtY"}, {"VFmtZ", "SFmtZ"}};
    for (int axis = 0; axis < 3; ++axis) {
        rows.Add(formatKeys[axis][0], &w.valueFormats[axis], kPropFormat);
        rows.Add(formatKeys[axis][1], &w.scaleFormats[axis], kPropFormat);
    }
    if (reading || (version >= kFileVersion600 && w.slopeUnit))
        rows.Add("Slope Calculation", &w.slopeUnit, kPropSlopeUnit);
    // The performance function group has an "Expression" key too. The section reader searches this
    // table first, so in a 3D window the text lands here and not in the function's argument.
    if (reading || (version >= kFileVersion700 && !cfa_Empty(w.expression)))
        rows.Add("Expression", &w.expression, kPropString);
    if (reading || version >= kFileVersion800) rows.Add("MinorLog25", &w.minorLog25, kPropOnOff);
    AddWorksheetCaseRows(file, w.cases, false, rows);
}

// Performance curves have a function and cases in front of the plain plot range, FFT curves have
// the range alone. The same rows serve writing and reading.
static void cfa_AddCurveRows(SectionFile& file, WindowCurve& curve, int type, AnalysisRows& rows) {
    if (type == kWindowPerformance) {
        AddPerformanceFunctionGroup(file, curve.function, false, rows);
        AddWorksheetCaseRows(file, curve.cases, false, rows);
    }
    AddPlotRangeGroup(file, curve.range, rows);
}

// Writes one section per curve, directly behind its window, because a curve section does not name
// the window it belongs to; the reader adds it to the last window of the type.
static void cfa_WriteWindowCurves(SectionFile& file, AnalysisWindow& w) {
    for (auto& curve : w.curves) {
        if (w.type == kWindowFFT) {
            file.WriteSectionHeader("FFT WaveForm");
            file.WriteKey("Expression", curve->expression);
            // A quantity outside 0 to 4 has no name and is not written. An unknown name is read
            // back as 1, "dB".
            if (curve->quantity >= 0 && curve->quantity < 5) file.WriteKey("What", cfa_QuantityNames[curve->quantity]);
        } else {
            file.WriteSectionHeader("Performance WaveForm");
        }
        AnalysisRows rows;
        cfa_AddCurveRows(file, *curve, w.type, rows);
        WriteProperties(file, rows.rows, rows.count);
    }
}

// Writing goes through the windows of the type in all kinds and puts the Tools lines, objects and
// curves of a window right behind it. Reading relies on that order: it makes one window per
// section and remembers it as the owner of the sections that follow.
int SerializeAnalysisWindowSection(SectionFile& file, AnalysisSettings* settings, int type) {
    if (settings == nullptr || type < 0 || type > 3) return cfa_SkipWhenReading(file);
    const int32_t version = file.targetVersion;
    if (!file.IsReading()) {
        if (type == kWindowFFT && version < kFileVersion800) return 0;
        // FFT windows are kept with kind 0 alone. The other types are written for transient, AC
        // and DC, and from 8.00 on for distortion as well.
        const int last = type == kWindowFFT ? 0 : version >= kFileVersion800 ? 3 : 2;
        for (int kind = 0; kind <= last; ++kind) {
            for (auto& w : settings->kinds[kind].windows) {
                if (w->type != type) continue;
                file.WriteSectionHeader(cfa_WindowSectionNames[type]);
                file.WriteAnalysisKey(kind);
                AnalysisRows rows;
                RangeRef preview{};
                int32_t scaleColor = 1;
                cfa_AddWindowRows(file, *w, kind, preview, scaleColor, rows);
                if (type == kWindow3D || type == kWindowMonteCarlo)
                    AddPerformanceFunctionGroup(file, w->function, type == kWindowMonteCarlo, rows);
                WriteProperties(file, rows.rows, rows.count);
                if (version >= kFileVersion600) WriteToolLines(file, w->toolLines);
                // Passing -1 leaves the analysis key out of the object sections. With the key,
                // ReadPlotObject would put the objects into the plot of that kind instead of into
                // this window.
                if (CircuitFile* circuit = dynamic_cast<CircuitFile*>(&file))
                    WritePlotObjects(*circuit, w->objects, -1);
                cfa_WriteWindowCurves(file, *w);
            }
        }
        return 0;
    }
    // The owners are cleared before reading. If the section names no usable analysis, the curves,
    // objects and Tools lines behind it are dropped and not added to the window read before.
    settings->lastWindow[type] = nullptr;
    settings->objectTarget = nullptr;
    cfa_ToolLinesTarget(file, nullptr);
    AnalysisWindow* w = nullptr;
    int windowKind = -1;
    bool ignoring = false;
    AnalysisRows rows;
    AnalysisRows functionRows;
    RangeRef preview{};
    int32_t scaleColor = 1;
    int result = cfa_ReadLines(file, [&](char* key, char* value) {
        if (strcmp(key, "ANALYSIS") == 0) {
            const int kind = FindAnalysisName(value);
            const int last = type == kWindowFFT ? 0 : 3;
            // A further analysis key makes no second window. If it names another kind, the keys
            // behind it are ignored until the window's own kind is named again.
            if (w != nullptr) {
                // One window per section: another kind's keys are not its own.
                ignoring = kind != windowKind;
                return 0;
            }
            // Without a usable kind no window is made, and the keys that follow are dropped, as
            // are keys that stand before the analysis key.
            if (kind < 0 || kind > last) return 0;
            windowKind = kind;
            AnalysisWindow* made = new (std::nothrow) AnalysisWindow();
            if (made == nullptr) return int(kResultNoMemory);
            made->type = type;
            settings->kinds[kind].windows.emplace_back(made);
            settings->lastWindow[type] = w = made;
            settings->objectTarget = &made->objects;
            cfa_ToolLinesTarget(file, &made->toolLines);
            // The rows can be built only now, because they point into the window. The function
            // keys go into a second table, so that the reader can tell when one of them was met.
            cfa_AddWindowRows(file, *w, kind, preview, scaleColor, rows);
            AddPerformanceFunctionGroup(file, w->function, type == kWindowMonteCarlo, functionRows);
            return 0;
        }
        if (w == nullptr || ignoring) return 0;
        // The order of these tests matters: ReadProperty stores the value as it goes, and the
        // function table is tried only when the window's own rows do not know the key. For an
        // argument key the count then grows to cover it, so "ARG 1" makes it at least 2.
        if (!ReadProperty(file, rows.rows, rows.count, key, value) &&
            (type == kWindow3D || type == kWindowMonteCarlo) &&
            ReadProperty(file, functionRows.rows, functionRows.count, key, value) && strncmp(key, "ARG ", 4) == 0) {
            const int index = atoi(key + 4);
            if (index >= 0 && index < 3 && index + 1 > w->function.argCount) w->function.argCount = index + 1;
        }
        return 0;
    });
    if (w != nullptr && (type == kWindow3D || type == kWindowMonteCarlo)) {
        PerformanceFunction& f = w->function;
        // Files from 7.00 on hold the whole expression; for older ones, or when it is missing, it
        // is joined from its parts. This has to wait until the section is read, since the parts
        // may come in any order.
        if (version < kFileVersion700 || cfa_Empty(f.expression)) {
            // In a 3D window the "Expression" key was stored in the window's own text, so the
            // function's argument is still empty and is filled from there.
            if (type == kWindow3D && !cfa_Empty(w->expression) && cfa_Empty(f.argument))
                SetString(&f.argument, w->expression);
            AssemblePerformanceFunction(f);
        }
    }
    return result;
}

// Adds one curve to the last window read of this type. If that window could not be made, the
// section is passed over, so that its curve does not land in another window.
int SerializeWindowCurveSection(SectionFile& file, AnalysisSettings* settings, int type) {
    // Curves are written with their window.
    if (!file.IsReading() || settings == nullptr || settings->lastWindow[type] == nullptr)
        return cfa_SkipWhenReading(file);
    AnalysisWindow& w = *settings->lastWindow[type];
    WindowCurve* curve = new (std::nothrow) WindowCurve();
    if (curve == nullptr) return kResultNoMemory;
    w.curves.emplace_back(curve);
    AnalysisRows functionRows;
    AnalysisRows rows;
    // The function keys are searched in a table of their own first, because an argument key must
    // also raise argCount. For performance curves "Expression" is the function's argument; for FFT
    // curves it is the curve's expression, handled below.
    if (type == kWindowPerformance) AddPerformanceFunctionGroup(file, curve->function, false, functionRows);
    cfa_AddCurveRows(file, *curve, type, rows);
    int result = cfa_ReadLines(file, [&](char* key, char* value) {
        if (type == kWindowPerformance) {
            if (ReadProperty(file, functionRows.rows, functionRows.count, key, value)) {
                if (strncmp(key, "ARG ", 4) == 0) {
                    const int index = atoi(key + 4);
                    if (index >= 0 && index < 3 && index + 1 > curve->function.argCount)
                        curve->function.argCount = index + 1;
                }
                return 0;
            }
        } else if (strcmp(key, "EXPRESSION") == 0) {
            SetString(&curve->expression, value);
            return 0;
        } else if (strcmp(key, "WHAT") == 0) {
            int index = cfa_FindName(cfa_QuantityNames, 5, value);
            // An unknown quantity is taken as 1, "dB".
            curve->quantity = index < 0 ? 1 : index;
            return 0;
        }
        if (strcmp(key, "COLOR") == 0) {
            // The single colour key of old files stands for the curve and its text, so both are
            // set.
            curve->range.display.lineColor = curve->range.display.textColor = ParseColorValue(value);
            return 0;
        }
        ReadProperty(file, rows.rows, rows.count, key, value);
        return 0;
    });
    if (type == kWindowPerformance && (file.targetVersion < kFileVersion700 || cfa_Empty(curve->function.expression)))
        AssemblePerformanceFunction(curve->function);
    // Older files numbered the thin-line patterns differently.
    CurveDisplay& display = curve->range.display;
    if (type == kWindowPerformance && file.targetVersion < kFileVersion800 && display.lineWidth == 1 &&
        display.pattern >= 1 && display.pattern <= 4)
        display.pattern = static_cast<uint8_t>(display.pattern + 5);
    return result;
}

// ---- AObject ----------------------------------------------------------------------------

// Graphic object types with a second plot or a font.
static bool cfa_IsMeasure(int type) { return type == 7 || type == 9; }
static bool cfa_HasFont(int type) { return type == 7 || type == 8 || type == 9 || type == 12; }
constexpr int kCfaPoly = 11, kCfaText = 12, kCfaPicture = 10;

// Applies to objects without a colour. A shape that can be filled may stay without one as long as
// it has a fill colour, and text and pictures may lack both; any other object would not show and
// gets colour 4. So type 2 with a fill stays as it is, while type 2 without one, or type 1, gets
// 4. The pattern numbers of old files are shifted here too.
void RepairPlotObjectColors(PlotObject& object, int32_t version) {
    GraphicStyle& style = object.style;
    if (style.color == kColorNone) {
        static const int filled[] = {2, 3, 4, 6, kCfaPicture, kCfaPoly, kCfaText};
        bool shape = false;
        for (int type : filled)
            if (object.type == type) shape = true;
        if (!shape || (style.fillColor == kColorNone && object.type != kCfaText && object.type != kCfaPicture))
            style.color = 4;
    }
    if (version < kFileVersion800 && style.width == 1 && style.pattern >= 1 && style.pattern <= 4)
        style.pattern = static_cast<uint8_t>(style.pattern + 5);
}

// Writes one AObject section per object. kind is the plot the objects belong to, or negative for
// the objects of an analysis window, which follow their window and have no analysis key.
int WritePlotObjects(CircuitFile& file, PlotObjectList& objects, int kind) {
    const int32_t version = file.version;
    for (auto& o : objects) {
        // Files up to 5.20 have no polygons, so these are left out as a whole; other newer shapes
        // are written there as rectangles.
        if (o->type == kCfaPoly && version <= kFileVersion520) continue;
        file.WriteSectionHeader("AObject");
        if (kind >= 0) file.WriteAnalysisKey(kind);
        if (version >= kFileVersion600) {
            WriteStyleKeys(file, o->type, o->flags, o->style, true);
        } else {
            // The oldest sectioned files know neither the newer shapes nor the
            // style keys: the type and the two colours.
            file.WriteKey("Object", o->type >= 13 ? "Rectangle" : GraphicObjectTypeName(o->type));
            if (o->style.color != kColorNone) WriteColorKey(file, "Color", o->style.color);
            if (o->style.fillColor != kColorNone) WriteColorKey(file, "CFill", o->style.fillColor);
        }
        // A plot number of -1 means that the object is not tied to a curve, and neither the number
        // nor its alias is written.
        if (o->plot != -1) {
            file.WriteIntKey("w", o->plot);
            if (version >= kFileVersion700) file.WriteIntKey("AliasID1", o->alias1);
        }
        if (cfa_IsMeasure(o->type)) {
            file.WriteIntKey("w2", o->plot2);
            file.WriteIntKey("AliasID2", o->alias2);
        }
        if (o->type == kCfaPoly) {
            file.WriteYesNoKey("First", o->first != 0);
            // A polygon has one Pos key per vertex, in drawing order; the reader appends a vertex
            // for each, so the order of the lines is the shape.
            for (const PlotVertex& v : o->vertices) {
                char x[40], y[40], pair[90];
                FormatMinMaxField(x, sizeof x, v.modeX, v.x);
                FormatMinMaxField(y, sizeof y, v.modeY, v.y);
                FormatBounded(pair, sizeof pair, "%s,%s", x, y);
                file.WriteKey("Pos", pair);
            }
        } else {
            char corners[120];
            FormatBounded(corners, sizeof corners, "%.16g,%.16g,%.16g,%.16g", o->corners[0], o->corners[1],
                          o->corners[2], o->corners[3]);
            file.WriteKey("Pos", corners);
            if (cfa_IsMeasure(o->type)) file.WriteDoubleKey("Posm", o->measure);
        }
        if (cfa_HasFont(o->type)) WriteFontKey(file, "Font", o->font);
        if (o->type == kCfaText) file.WriteKey("Text", o->text);
    }
    return file.error;
}

// The object is held by a local owner until it is accepted at the end. One that is not stored, or
// whose reading stops early, is then freed with its texts.
int ReadPlotObject(CircuitFile& file, AnalysisSettings* settings) {
    if (settings == nullptr) return cfa_SkipWhenReading(file);
    auto object = std::unique_ptr<PlotObject>(new (std::nothrow) PlotObject());
    if (object == nullptr) return kResultNoMemory;
    // By default the object goes to the window read last; an analysis key in the section moves it
    // to the plot of that kind, which then counts as present.
    PlotObjectList* target = settings->objectTarget;
    PlotObject& o = *object;
    int result = cfa_ReadLines(file, [&](char* key, char* value) {
        if (strcmp(key, "OBJECT") == 0) {
            o.type = FindGraphicObjectType(value);
        } else if (strcmp(key, "W") == 0) {
            o.plot = atoi(value);
        } else if (strcmp(key, "W2") == 0) {
            o.plot2 = atoi(value);
        } else if (strcmp(key, "ALIASID1") == 0) {
            o.alias1 = atoi(value);
        } else if (strcmp(key, "ALIASID2") == 0) {
            o.alias2 = atoi(value);
        } else if (strcmp(key, "FIRST") == 0) {
            o.first = IsYesText(value) ? 1 : 0;
        } else if (strcmp(key, "POS") == 0) {
            char* cursor = value;
            // The type decides how a position is read, so the object's type must stand before its
            // Pos keys. A polygon takes one vertex from each, such as "MIN,2.5"; other shapes take
            // all four corners from a single key.
            if (o.type == kCfaPoly) {
                PlotVertex v;
                ParseMinMaxField(NextCommaField(cursor), &v.modeX, &v.x);
                ParseMinMaxField(NextCommaField(cursor), &v.modeY, &v.y);
                o.vertices.push_back(v);
            } else {
                for (double& corner : o.corners) corner = atof(NextCommaField(cursor));
            }
        } else if (strcmp(key, "POSM") == 0) {
            o.measure = atof(value);
        } else if (strcmp(key, "ANALYSIS") == 0) {
            const int kind = FindAnalysisName(value);
            if (kind >= 0 && kind < kPlotKindCount) {
                target = &settings->kinds[kind].objects;
                settings->kinds[kind].present = 1;
            }
        } else if (strcmp(key, "FONT") == 0) {
            ParseFontSpec(value, &o.font, false);
        } else if (strcmp(key, "TEXT") == 0) {
            SetString(&o.text, value);
        } else if (strcmp(key, "STYLE") == 0) {
            // Style words add their flags to those already there, so several keys of one object
            // can each contribute.
            o.flags |= ParseStyleWords(value, &o.style);
        } else if (strcmp(key, "COLOR") == 0 && file.version < kFileVersion600) {
            // Before 6.00 the colour is a plain value and is stored as one byte. In newer files
            // the same key goes to ReadStyleKey with the other style keys.
            o.style.color = static_cast<uint8_t>(ParseColorValue(value));
        } else {
            ReadStyleKey(key, value, file, &o.style, &o.flags);
        }
        return 0;
    });
    // An object of no known type cannot be drawn; one without a window is
    // dropped with it.
    if (o.type != 0 && target != nullptr) {
        RepairPlotObjectColors(o, file.version);
        target->push_back(std::move(object));
    }
    return result;
}

// ---- Limits -----------------------------------------------------------------------------

// The limit texts of each kind, in write order; slot i of the kind's texts.
static const char* const cfa_LimitKeys[kAnalysisKindCount][kLimitTextCount] = {
    {"TRange", "TStep", "NPts", "Temp", "RetraceRuns"},
    {"FRange", "NPts", "Temp", "MaxChng", "NInput", "NOutput"},
    {"I2Range", "I2", "I1Range", "I1", "NPts", "Temp", "MaxChng"},
    {"F0", "ISource", "ISourceAmp", "OutExpr", "Temp", "Cycles", "TStep"},
    {"Temp", "FreqList", "SliderPer"},
    {"Temp", "SliderPer"},
};

static const char* const cfa_FirstDisplayNames[] = {"Mag", "MagDB", "Real", "None"};
static const char* const cfa_SecondDisplayNames[] = {"PhaseDeg", "PhaseRad", "Imag", "None"};

static int cfa_FindName(const char* const* names, int count, const char* name) {
    for (int i = 0; i < count; ++i)
        if (CompareNoCase(names[i], name) == 0) return i;
    return -1;
}

static const char* cfa_AmpMethodName(int method) { return method == 0 ? "Linear" : method == 2 ? "Log" : "List"; }

// These codes are those of the temperature types, 0 Linear, 1 List and 2 Log, but an unknown name
// gives Linear here.
static int cfa_ParseAmpMethod(const char* name) {
    if (CompareNoCase(name, "Log") == 0) return 2;
    if (CompareNoCase(name, "List") == 0) return 1;
    return 0;
}

static const char* const cfa_StateVarNames[] = {"Zero", "Read", "Leave", "Retrace"};
static const char* const cfa_RunOptionNames[] = {"Normal", "Save", "Retrieve"};

// Before 8.00 the transient, AC and DC limits are written whether used or not, and other kinds
// have no place in the file. From 8.00 on the dynamic kinds are written in any case and the rest
// only when in use.
static bool cfa_WritesLimits(int kind, int32_t version, const AnalysisKindSettings& k) {
    if (version < kFileVersion800) return kind <= 2;
    if (IsDynamicAnalysis(kind)) return true;
    return KindWritten(k);
}

// Writes the limit texts by table, then the choices that belong to this kind alone, then those
// shared by the kinds with a plot window. What a target version cannot hold is left out or put in
// its older form.
static void cfa_WriteLimits(SectionFile& file, AnalysisSettings& settings, int kind) {
    const int32_t version = file.targetVersion;
    AnalysisKindSettings& k = settings.kinds[kind];
    file.WriteSectionHeader("Limits");
    file.WriteAnalysisKey(kind);
    for (int i = 0; i < kLimitTextCount; ++i) {
        const char* key = cfa_LimitKeys[kind][i];
        // The rows of the table have different lengths, and the first null ends a row: kind 4 has
        // three texts, kind 5 has two.
        if (key == nullptr) break;
        if (kind == kAnalysisTransient && i == 4 && version < kFileVersion800) continue;  // RetraceRuns
        // Files up to 5.20 have no key for the sweep type, so a missing second sweep is told by
        // the name "None". ConvertOldDCLimits does the reverse after reading.
        if (kind == kAnalysisDc && i == 1 && version <= kFileVersion520 && k.sweep2Type == 0) {
            file.WriteKey(key, "None");
            continue;
        }
        if (!cfa_Empty(k.limits[i])) file.WriteKey(key, k.limits[i]);
    }
    if (kind == kAnalysisAc && version >= kFileVersion800)
        file.WriteKey("Sweep type", SteppingMethodName(k.sweepType, true));
    if (kind == kAnalysisDc && version >= kFileVersion600) {
        file.WriteKey("Sweep1 type", SteppingMethodName(k.sweepType, true));
        file.WriteKey("Sweep2 type", SteppingMethodName(k.sweep2Type, false));
    }
    if (kind == kAnalysisDistortion) file.WriteKey("AmpMethod", cfa_AmpMethodName(k.ampMethod));
    if (kind == kAnalysisDynamicAc) {
        if (k.firstDisplay >= 0 && k.firstDisplay < 4)
            file.WriteKey("FirstValueDisplay", cfa_FirstDisplayNames[k.firstDisplay]);
        if (k.secondDisplay >= 0 && k.secondDisplay < 4)
            file.WriteKey("SecondValueDisplay", cfa_SecondDisplayNames[k.secondDisplay]);
    }
    if (IsDynamicAnalysis(kind)) {
        file.WriteBoolKey("PlaceText", k.placeText != 0);
        // A side of -1 means that no grid is stored; the key needs both numbers.
        if (k.textGrid[0] != -1 && k.textGrid[1] != -1) {
            char grid[40];
            FormatBounded(grid, sizeof grid, "%d,%d", k.textGrid[0], k.textGrid[1]);
            file.WriteKey("TextGrid", grid);
        }
    }
    if (!HasPlotWindow(kind)) return;
    if (version >= kFileVersion800) {
        // Only the AC waveform selection has no key of its own: it rides in OPT.
        file.WriteIntKey("OPT", PackOptionWord(k.optionWord, 0, 0, k.waveformSelect, kind == kAnalysisAc));
        // From 8.00 on state variable and run option have keys of their own, with names for all
        // their values. OPT gets 0 for them, so that their bits stay clear.
        if (k.stateVariable >= 0 && k.stateVariable < 4) file.WriteKey("StateVar", cfa_StateVarNames[k.stateVariable]);
        if (k.runOption >= 0 && k.runOption < 3) file.WriteKey("RunOption", cfa_RunOptionNames[k.runOption]);
    } else {
        // Older files have no keys for these choices, so all of them go into the bits of OPT.
        file.WriteIntKey(
            "OPT", PackOptionWord(k.optionWord, k.stateVariable, k.runOption, k.waveformSelect, kind == kAnalysisAc));
        if (version >= kFileVersion700 && k.window.plusMark) file.WriteBoolKey("PLUSMARK", true);
        if (version >= kFileVersion600) file.WriteBoolKey("Horizontal Cursor", k.window.horizontalCursor != 0);
    }
    if (version >= kFileVersion600) file.WriteKey("Temperature Type", TemperatureTypeName(k.temperatureType));
}

// Keys reach the handler in upper case, so the literals compared with strcmp must be upper case
// too; the table of limit keys is in mixed case and is compared without case. Keys before a known
// analysis name are dropped, because there is no kind to store them in.
static int cfa_ReadLimits(SectionFile& file, AnalysisSettings& settings) {
    const int32_t version = file.targetVersion;
    int kind = -1;
    return cfa_ReadLines(file, [&](char* key, char* value) {
        if (strcmp(key, "ANALYSIS") == 0) {
            kind = FindAnalysisName(value);
            if (kind >= 0) settings.kinds[kind].present = 1;
            return 0;
        }
        if (kind < 0 || kind >= kAnalysisKindCount) return 0;
        AnalysisKindSettings& k = settings.kinds[kind];
        // The limit texts are tried first and end the search. "NPts" and "Temp" stand at different
        // places in different kinds, so the kind must be known before a key can be placed.
        for (int i = 0; i < kLimitTextCount && cfa_LimitKeys[kind][i] != nullptr; ++i) {
            if (CompareNoCase(key, cfa_LimitKeys[kind][i]) == 0) {
                SetString(&k.limits[i], value);
                return 0;
            }
        }
        if (kind == kAnalysisAc && strcmp(key, "SWEEP TYPE") == 0)
            k.sweepType = ParseSteppingMethod(value);
        else if (kind == kAnalysisDc && strcmp(key, "SWEEP1 TYPE") == 0)
            k.sweepType = ParseSteppingMethod(value);
        else if (kind == kAnalysisDc && strcmp(key, "SWEEP2 TYPE") == 0)
            k.sweep2Type = ParseSteppingMethod(value);
        else if (kind == kAnalysisDistortion && strcmp(key, "AMPMETHOD") == 0)
            k.ampMethod = cfa_ParseAmpMethod(value);
        else if (kind == kAnalysisDynamicAc && strcmp(key, "FIRSTVALUEDISPLAY") == 0) {
            int index = cfa_FindName(cfa_FirstDisplayNames, 4, value);
            // An unknown name leaves the value as it was; the name lists below are treated in the
            // same way.
            if (index >= 0) k.firstDisplay = index;
        } else if (kind == kAnalysisDynamicAc && strcmp(key, "SECONDVALUEDISPLAY") == 0) {
            int index = cfa_FindName(cfa_SecondDisplayNames, 4, value);
            if (index >= 0) k.secondDisplay = index;
        } else if (IsDynamicAnalysis(kind) && strcmp(key, "PLACETEXT") == 0)
            k.placeText = IsTrueText(value) ? 1 : 0;
        else if (IsDynamicAnalysis(kind) && strcmp(key, "TEXTGRID") == 0)
            ParseTwoInts(value, k.textGrid);
        else if (HasPlotWindow(kind) && strcmp(key, "OPT") == 0) {
            int stateVariable = 0, runOption = 0, waveform = 0;
            // The choice bits are taken out of the word at every version, so the kept word has
            // them clear for the next packing. Their values count only for files before 8.00;
            // newer ones state them under StateVar and RunOption, and bits here must not replace
            // those.
            k.optionWord = UnpackOptionWord(atoi(value), &stateVariable, &runOption, &waveform, kind == kAnalysisAc);
            if (kind == kAnalysisAc) k.waveformSelect = waveform;
            if (version < kFileVersion800) {
                k.stateVariable = stateVariable;
                k.runOption = runOption;
            }
        } else if (HasPlotWindow(kind) && strcmp(key, "STATEVAR") == 0) {
            int index = cfa_FindName(cfa_StateVarNames, 4, value);
            if (index >= 0) k.stateVariable = index;
        } else if (HasPlotWindow(kind) && strcmp(key, "RUNOPTION") == 0) {
            int index = cfa_FindName(cfa_RunOptionNames, 3, value);
            if (index >= 0) k.runOption = index;
        } else if (HasPlotWindow(kind) && strcmp(key, "PLUSMARK") == 0)
            k.window.plusMark = IsTrueText(value) ? 1 : 0;
        else if (HasPlotWindow(kind) && strcmp(key, "HORIZONTAL CURSOR") == 0)
            k.window.horizontalCursor = IsTrueText(value) ? 1 : 0;
        else if (HasPlotWindow(kind) && strcmp(key, "TEMPERATURE TYPE") == 0)
            k.temperatureType = ParseTemperatureType(value);
        return 0;
    });
}

// Reading handles one section, which names its kind; writing puts out the sections of all kinds in
// one call.
int SerializeLimitsSection(SectionFile& file, AnalysisSettings* settings) {
    if (settings == nullptr) return cfa_SkipWhenReading(file);
    if (file.IsReading()) return cfa_ReadLimits(file, *settings);
    for (int kind = 0; kind < kAnalysisKindCount; ++kind)
        if (cfa_WritesLimits(kind, file.targetVersion, settings->kinds[kind])) {
            cfa_WriteLimits(file, *settings, kind);
            // The curve rows of a kind are written right behind its limits. The WaveForm entry of
            // the section table writes nothing itself, so no row appears twice.
            SerializeWaveFormSection(file, settings, kind);
        }
    return 0;
}

// Files of 5.20 had no sweep type keys: "None" as the second DC sweep was the
// only sign of a single sweep.
void ConvertOldDCLimits(AnalysisSettings& settings) {
    AnalysisKindSettings& dc = settings.kinds[2];
    if (IsSetText(dc.limits[1])) {
        // Method 1 is Linear. A source such as "V2" turns the second sweep on; "None", "0" or an
        // empty text turns it off, and the text is freed so that the word does not remain as a
        // source name.
        dc.sweep2Type = 1;
    } else {
        dc.sweep2Type = 0;
        FreeString(&dc.limits[1]);
    }
}

// ---- WaveForm -------------------------------------------------------------------------

// The worksheet stepping case keys, made once for both forms.
static const char* cfa_SteppingCaseKey(int index, bool curveRow) {
    // The keys need static storage because the rows keep their addresses. The index must lie
    // within 0 to 19. The longest key, "WSP SteppingCase 19", has 19 characters and fits its 24
    // places.
    static char keys[2][20][24];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 20; ++i) {
            FormatBounded(keys[0][i], sizeof keys[0][i], "SteppingCase %d", i);
            FormatBounded(keys[1][i], sizeof keys[1][i], "WSP SteppingCase %d", i);
        }
        made = true;
    }
    return keys[curveRow ? 1 : 0][index];
}

// Adds the keys of one curve row. Its ranges, grids and expressions are texts as entered, written
// only when not empty; the checks on the kind and the version apply to writing, except that the
// Smith chart factor is also read for AC alone.
static void cfa_AddCurveRowRows(SectionFile& file, CurveRow& row, int kind, AnalysisRows& rows) {
    const bool reading = file.IsReading();
    const int32_t version = file.targetVersion;
    if (reading || version >= kFileVersion700) rows.Add("AliasID", &row.aliasId, kPropInt);
    if (reading || !cfa_Empty(row.xExpression)) rows.Add("XExp", &row.xExpression, kPropString);
    if (reading || !cfa_Empty(row.yExpression)) rows.Add("YExp", &row.yExpression, kPropString);
    if (reading || !cfa_Empty(row.xRange)) rows.Add("XRng", &row.xRange, kPropString);
    if (reading || !cfa_Empty(row.yRange)) rows.Add("YRng", &row.yRange, kPropString);
    if (reading || (version >= kFileVersion600 && row.rainbow)) rows.Add("Rainbow", &row.rainbow, kPropTrueFalse);
    rows.Add("Options", &row.options, kPropOutputFlags);
    if (reading || version >= kFileVersion700) {
        if (reading || !cfa_Empty(row.gridX)) rows.Add("Range Grid X", &row.gridX, kPropString);
        if (reading || !cfa_Empty(row.gridY)) rows.Add("Range Grid Y", &row.gridY, kPropString);
        if (reading || !cfa_Empty(row.boldX)) rows.Add("Range Bold X", &row.boldX, kPropString);
        if (reading || !cfa_Empty(row.boldY)) rows.Add("Range Bold Y", &row.boldY, kPropString);
        if (reading || row.chartType) rows.Add("Chart Type", &row.chartType, kPropPlotKind);
        if (reading || row.showDataPoints) rows.Add("Show Data Points", &row.showDataPoints, kPropTrueFalse);
        if (reading || !cfa_Empty(row.dataPoints)) rows.Add("Data Points", &row.dataPoints, kPropString);
    }
    if (reading || version >= kFileVersion800) {
        // The factor is written only when a chart type other than 0 is chosen and the text is not
        // "1", which changes nothing as a factor.
        if (kind == kAnalysisAc && (reading || (row.chartType != 0 && !cfa_Empty(row.smithScaleFactor) &&
                                                strcmp(row.smithScaleFactor, "1") != 0)))
            rows.Add("SmithScaleFactor", &row.smithScaleFactor, kPropQuoted);
        // The title stands for the whole worksheet group: without one none of these keys is
        // written, including the checked mark and the cases. The point count goes with saved
        // actual data only.
        if (reading || !cfa_Empty(row.worksheetTitle)) {
            rows.Add("WSP Title", &row.worksheetTitle, kPropQuoted);
            rows.Add("WSP Checked", &row.worksheetChecked, kPropTrueFalse);
            if (reading || row.worksheetSaveActual) rows.Add("WSP NOP", &row.worksheetPoints, kPropInt);
            rows.Add("WSP Save Actual Data", &row.worksheetSaveActual, kPropTrueFalse);
            if (reading || row.temperatureCase) rows.Add("WSP TempCase", &row.temperatureCase, kPropCountOrAll);
            if (reading || row.monteCarloCase) rows.Add("WSP MCCase", &row.monteCarloCase, kPropCountOrAll);
            for (int i = 0; i < 20; ++i)
                if (reading || row.steppingCases[i])
                    rows.Add(cfa_SteppingCaseKey(i, true), &row.steppingCases[i], kPropCountOrAll);
        }
    }
    if (reading || (version >= kFileVersion600 && row.slopeUnit))
        rows.Add("Slope Calculation", &row.slopeUnit, kPropSlopeUnit);
    AddCurveDisplayGroup(file, row.display, rows);
    AddValueFormatGroup(file, row.formats, rows);
}

// Writing puts out the rows of one kind and is called from SerializeLimitsSection. In reading,
// kind is not used, since the section names its own.
int SerializeWaveFormSection(SectionFile& file, AnalysisSettings* settings, int kind) {
    if (settings == nullptr) return cfa_SkipWhenReading(file);
    if (!file.IsReading()) {
        // The section table passes -1, which ends here with nothing written; dynamic kinds have no
        // curve rows and end here as well.
        if (kind < 0 || kind >= kPlotKindCount) return 0;
        for (auto& row : settings->kinds[kind].curves) {
            file.WriteSectionHeader("WaveForm");
            file.WriteAnalysisKey(kind);
            if (row->plotGroup != 0) {
                // The group is a single character and is made into a text for the key; 0 stands
                // for no group. The reader takes the first character back, so an empty value gives
                // no group.
                const char group[2] = {row->plotGroup, 0};
                file.WriteKey("Plt", group);
            }
            AnalysisRows rows;
            cfa_AddCurveRowRows(file, *row, kind, rows);
            WriteProperties(file, rows.rows, rows.count);
        }
        return 0;
    }
    CurveRow* row = nullptr;
    int rowKind = -1;
    AnalysisRows rows;
    return cfa_ReadLines(file, [&](char* key, char* value) {
        if (strcmp(key, "ANALYSIS") == 0) {
            int named = FindAnalysisName(value);
            if (named < 0 || named >= kPlotKindCount) return 0;
            AnalysisKindSettings& k = settings->kinds[named];
            CurveRow* added = new (std::nothrow) CurveRow();
            if (added == nullptr) return int(kResultNoMemory);
            k.curves.emplace_back(added);
            k.present = 1;
            row = added;
            rowKind = named;
            // The table is emptied for each new row. Otherwise it would still hold the addresses
            // of the row before, and the values of this one could be stored there.
            rows.count = 0;
            cfa_AddCurveRowRows(file, *row, rowKind, rows);
            return 0;
        }
        if (row == nullptr) return 0;
        if (strcmp(key, "COLOR") == 0) {
            // The single colour key of old files sets the line and the text colour; the table's
            // own row for it would set the line alone.
            row->display.lineColor = row->display.textColor = ParseColorValue(value);
        } else if (strcmp(key, "PLT") == 0) {
            row->plotGroup = value[0];
        } else {
            ReadProperty(file, rows.rows, rows.count, key, value);
        }
        return 0;
    });
}

// ---- Stepping ---------------------------------------------------------------------------

static const char* const cfa_StepTextKeys[5] = {"Name", "Param", "From", "To", "Value"};

// Writes one section per stepping record of the kind. Up to 6.00 ten records are written whether
// used or not; from 7.00 on unused ones are left out, and the reader finds its place by the index.
static void cfa_WriteStepping(SectionFile& file, AnalysisSettings& settings, int kind) {
    const int32_t version = file.targetVersion;
    AnalysisKindSettings& k = settings.kinds[kind];
    const int records = version >= kFileVersion700 ? kStepRecordCount : 10;
    for (int i = 0; i < records; ++i) {
        StepVariable& step = k.steps[i];
        // Unused means exactly linear, component and without texts. That is also what
        // ApplySteppingDefaults makes of a record the file does not mention, so a record left out
        // reads back the same.
        bool emptyTexts = true;
        for (const char* text : step.texts)
            if (!cfa_Empty(text)) emptyTexts = false;
        // Record 1 carries the kind's simultaneous switch: skipping it as an
        // unused record would lose the switch.
        if (version >= kFileVersion700 && step.flags == (kStepLinear | kStepComponent) && emptyTexts &&
            !(i == 0 && k.simultaneous))
            continue;
        file.WriteSectionHeader("Stepping");
        if (version >= kFileVersion600) file.WriteAnalysisKey(kind);
        // The index in the file counts from 1. Its key stands before the flags' keys because the
        // reader chooses the record by it and clears that record's flags.
        file.WriteIntKey("Index", i + 1);
        if (i == 0 && k.simultaneous) file.WriteYesNoKey("Simultaneous", true);
        if (step.flags & kStepOn) file.WriteKey("Status", "On");
        if (version <= kFileVersion520 && step.device >= 0) file.WriteIntKey("Device", step.device);
        // Linear has no key: a record without a method becomes linear again in
        // ApplySteppingDefaults. With several method bits Log goes first, and List counts only
        // while the linear bit is clear.
        if (step.flags & kStepLog)
            file.WriteKey("Method", "Log");
        else if ((step.flags & kStepList) && !(step.flags & kStepLinear))
            file.WriteKey("Method", "List");
        const char* target = SteppingTargetName(step.flags);
        if (target[0] != 0) file.WriteKey("Parameter Type", target);
        for (int t = 0; t < 5; ++t)
            if (!cfa_Empty(step.texts[t])) file.WriteKey(cfa_StepTextKeys[t], step.texts[t]);
    }
}

// Writing depends on the version: from 8.00 on the kinds in use, from 6.00 on transient, AC and
// DC, and before that a single set without an analysis key. Reading handles one record per
// section.
int SerializeSteppingSection(SectionFile& file, AnalysisSettings* settings) {
    if (settings == nullptr) return cfa_SkipWhenReading(file);
    const int32_t version = file.targetVersion;
    if (!file.IsReading()) {
        if (version >= kFileVersion800) {
            for (int kind = 0; kind < kAnalysisKindCount; ++kind)
                if (KindWritten(settings->kinds[kind])) cfa_WriteStepping(file, *settings, kind);
        } else if (version >= kFileVersion600) {
            for (int kind = 0; kind <= 2; ++kind) cfa_WriteStepping(file, *settings, kind);
        } else {
            cfa_WriteStepping(file, *settings, MostSteppedKind(*settings));
        }
        return 0;
    }
    // Files before 6.00 name no kind, so their records go to the transient, from where
    // CopyTransientStepping spreads them. Newer files start without a kind, and keys before the
    // analysis key are dropped. The step pointer is valid from the start in either case.
    int kind = version < kFileVersion600 ? 0 : -1;
    StepVariable* step = &settings->kinds[kind < 0 ? 0 : kind].steps[0];
    return cfa_ReadLines(file, [&](char* key, char* value) {
        if (strcmp(key, "ANALYSIS") == 0) {
            kind = FindAnalysisName(value);
            if (kind >= 0) {
                // Dynamic kinds too: their stepping is written only when present.
                settings->kinds[kind].present = 1;
                step = &settings->kinds[kind].steps[0];
            }
            return 0;
        }
        if (kind < 0) return 0;
        AnalysisKindSettings& k = settings->kinds[kind];
        if (strcmp(key, "INDEX") == 0) {
            int index = atoi(value);
            // An index outside the records is taken as 1, so that the pointer stays inside the
            // array.
            if (index < 1 || index > kStepRecordCount) index = 1;
            step = &k.steps[index - 1];
            // The keys that follow only add bits, so the flags must be empty first. Status, method
            // and target keys therefore have to stand behind the index, as the writer puts them.
            step->flags = 0;
        } else if (strcmp(key, "SIMULTANEOUS") == 0) {
            k.simultaneous = IsYesText(value) ? 1 : 0;
        } else if (strcmp(key, "DEVICE") == 0) {
            step->device = atoi(value);
        } else if (strcmp(key, "METHOD") == 0) {
            if (CompareNoCase(value, "Log") == 0)
                step->flags |= kStepLog;
            else if (CompareNoCase(value, "Linear") == 0)
                step->flags |= kStepLinear;
            else if (CompareNoCase(value, "List") == 0)
                step->flags |= kStepList;
        } else if (strcmp(key, "PARAMETER TYPE") == 0) {
            step->flags |= ParseSteppingTarget(value);
        } else if (strcmp(key, "STATUS") == 0) {
            if (IsOnText(value)) step->flags |= kStepOn;
        } else {
            for (int t = 0; t < 5; ++t)
                if (CompareNoCase(key, cfa_StepTextKeys[t]) == 0) SetString(&step->texts[t], value);
        }
        return 0;
    });
}

// Gives each record a target and a method, Component and Linear when it has none. A Variable
// target counts for the dynamic kinds only; in another kind Component is added to it, and
// SteppingTargetName then names Component. Besides files with gaps, this completes the records the
// writer left out.
void ApplySteppingDefaults(AnalysisSettings& settings) {
    for (int kind = 0; kind < kAnalysisKindCount; ++kind) {
        const int32_t targets =
            kStepModel | kStepComponent | kStepSymbolic | (IsDynamicAnalysis(kind) ? kStepVariable : 0);
        for (StepVariable& step : settings.kinds[kind].steps) {
            if (!(step.flags & targets)) step.flags |= kStepComponent;
            if (!(step.flags & (kStepLog | kStepLinear | kStepList))) step.flags |= kStepLinear;
        }
    }
}

// ---- Monte Carlo Options --------------------------------------------------------------------

static const char* const cfa_DistributionNames[4] = {"", "Normal", "Linear", "Worst Case"};

// The option word holds the on switch and, in its two lowest bits, the distribution as 1 to 3,
// where 0 stands for none. Writing gives one section per kind, up to distortion from 8.00 on;
// reading takes the kind from the analysis key.
int SerializeMonteCarloOptionsSection(SectionFile& file, AnalysisSettings* settings) {
    if (settings == nullptr) return cfa_SkipWhenReading(file);
    const int32_t version = file.targetVersion;
    if (!file.IsReading()) {
        const int last = version >= kFileVersion800 ? 3 : 2;
        for (int kind = 0; kind <= last; ++kind) {
            AnalysisKindSettings& k = settings->kinds[kind];
            if (version >= kFileVersion800 && !KindWritten(k)) continue;
            file.WriteSectionHeader("Monte Carlo Options");
            file.WriteAnalysisKey(kind);
            file.WriteOnOffKey("Status", (k.mcOptions & kMonteCarloOn) != 0);
            file.WriteBoolKey("Zero Tolerance", k.mcZeroTolerance != 0);
            const int distribution = k.mcOptions & 3;
            if (distribution != 0) file.WriteKey("Distribution", cfa_DistributionNames[distribution]);
            file.WriteKey("Number of Runs", k.mcRuns);
            if (version >= kFileVersion800) file.WriteKey("Seed", k.mcSeed);
            if (!cfa_Empty(k.mcPerformance)) file.WriteKey("Performance", k.mcPerformance);
        }
        return 0;
    }
    int kind = -1;
    return cfa_ReadLines(file, [&](char* key, char* value) {
        if (strcmp(key, "ANALYSIS") == 0) {
            kind = FindAnalysisName(value);
            // A kind without a plot window has no Monte Carlo options, so the rest of its section
            // is ignored.
            if (!HasPlotWindow(kind)) kind = -1;
            if (kind >= 0) settings->kinds[kind].present = 1;
            return 0;
        }
        if (kind < 0) return 0;
        AnalysisKindSettings& k = settings->kinds[kind];
        if (strcmp(key, "STATUS") == 0) {
            if (IsOnText(value))
                k.mcOptions |= kMonteCarloOn;
            else
                k.mcOptions &= ~kMonteCarloOn;
        } else if (strcmp(key, "ZERO TOLERANCE") == 0) {
            k.mcZeroTolerance = IsTrueText(value) ? 1 : 0;
        } else if (strcmp(key, "DISTRIBUTION") == 0) {
            // The search starts behind the empty first name, so an empty value matches nothing.
            // The index found is therefore one too low: "Linear" is found at 1 and stored as 2.
            // The other option bits stay as they are.
            int index = cfa_FindName(cfa_DistributionNames + 1, 3, value);
            if (index >= 0) k.mcOptions = (k.mcOptions & ~3) | (index + 1);
        } else if (strcmp(key, "NUMBER OF RUNS") == 0) {
            SetString(&k.mcRuns, value);
        } else if (strcmp(key, "SEED") == 0) {
            SetString(&k.mcSeed, value);
        } else if (strcmp(key, "PERFORMANCE") == 0) {
            SetString(&k.mcPerformance, value);
        }
        return 0;
    });
}

// ---- circuit files --------------------------------------------------------------------------

AnalysisSettings* CircuitAnalysisSettings(CCTDoc* document) {
    return document != nullptr ? document->analysisSettings : nullptr;
}

// A window that has never been set up shows the colours of the defaults for
// new circuits; zeroed records would draw black on black.
static void cfa_ApplyWindowDefaults(PlotWindowSettings& w, const PlotDefaults& d, const CursorColors& cursors) {
    w.background = d.windowBackground.color;
    w.selectColor = d.select.color;
    w.selectBoxColor = d.selectBox.color;
    w.font = d.text;
    w.gridColor = d.grid.color;
    w.graphBackground = d.graphBackground.color;
    w.trackerFont = d.trackColor;
    w.trackerBackground = d.trackBackground;
    w.baselineColor = d.baselineColor;
    w.gridWeight = d.gridWeight;
    w.gridPattern = d.gridPattern;
    w.cursorPrimary = cursors.primary;
    w.cursorSecondary = cursors.secondary;
    w.dataLabelFont = cursors.labelFont;
    w.dataLabelBackground = cursors.labelBackground;
}

// Makes the record on first use and gives back the existing one, unchanged, after that. Null for a
// null document or when out of memory. The document owns the record until FreeAnalysisSettings.
AnalysisSettings* EnsureAnalysisSettings(CCTDoc* document) {
    if (document == nullptr) return nullptr;
    if (document->analysisSettings == nullptr) {
        document->analysisSettings = new (std::nothrow) AnalysisSettings();
        if (document->analysisSettings != nullptr) {
            for (AnalysisKindSettings& k : document->analysisSettings->kinds)
                cfa_ApplyWindowDefaults(k.window, Prefs().analysisPlot, Prefs().cursorColors);
            // A new circuit's transient and distortion start from an operating
            // point, as a deck's do: without it a drawn circuit's run began
            // from zero and its numeric output held the limits alone. A file's
            // own options replace these.
            document->analysisSettings->kinds[0].optionWord |= kAnalysisOperatingPoint;
            document->analysisSettings->kinds[3].optionWord |= kAnalysisOperatingPoint;
        }
    }
    return document->analysisSettings;
}

void SetDefaultCurveStyle(CurveRow& row, int index) {
    // There are ten default styles, used in turn. The double remainder also brings negative
    // numbers into 0 to 9, since C++ gives -1 % 10 as -1: index 12 uses style 2, and index -1 uses
    // style 9.
    const CurveStyle& style = Prefs().analysisPlot.waveforms[((index % 10) + 10) % 10];
    row.display.lineColor = style.lineColor;
    row.display.textColor = style.textColor;
    row.display.lineWidth = style.lineWidth;
    row.display.pattern = static_cast<uint8_t>(style.pattern & 0xFF);
    row.display.pointStyle = style.pointStyle;
    // A negative curve style in the preferences means that none is given; the row keeps its own.
    if (style.curveStyle >= 0) row.display.curveStyle = style.curveStyle;
    row.slopeUnit = Prefs().slope2D;
    CopyScaleFormats(row.formats, Prefs().analysisPlot);
}

// Replaces all formats and scale texts, whether set or not, unlike FillDefaultFormats, which fills
// gaps only. The texts are copied, since the destination frees its own.
void CopyScaleFormats(ValueFormats& destination, const PlotDefaults& source) {
    destination.scaleX = source.scaleFormatX;
    destination.scaleY = source.scaleFormatY;
    destination.valueX = source.valueFormatX;
    destination.valueY = source.valueFormatY;
    SetString(&destination.scaleFactorX, source.scaleFactorX);
    SetString(&destination.scaleFactorY, source.scaleFactorY);
    SetString(&destination.scaleUnitsX, source.scaleUnitX);
    SetString(&destination.scaleUnitsY, source.scaleUnitY);
}

void CopyPlotScaleOptions(PlotWindowSettings& destination, const PlotDefaults& source) {
    destination.sameYScales = source.sameYScales;
    destination.enableXScaling = source.enableXScaling;
    destination.enableYScaling = source.enableYScaling;
    destination.keepXScales = source.keepXScalesSame;
    destination.staticGrids = source.staticGrids;
    destination.gridsX = source.gridCountX;
    destination.gridsY = source.gridCountY;
}

// The pointer is cleared after the delete, so that a second call is harmless and
// EnsureAnalysisSettings can make a new record.
void FreeAnalysisSettings(CCTDoc* document) {
    if (document == nullptr) return;
    delete document->analysisSettings;
    document->analysisSettings = nullptr;
}

// The analysis data the section works on: none when the opener skips it or
// when a circuit without analysis data is written; made on the first read.
static AnalysisSettings* cfa_SettingsFor(CircuitFile& file, int* error) {
    *error = 0;
    if ((file.loadFlags & kLoadSkipWindows) != 0 || file.document == nullptr) return nullptr;
    CCirDoc* document = file.document;
    // A file may hold limits without the window sections of their kinds: the
    // windows then open in the default colours, as a new circuit's do.
    if (document->analysisSettings == nullptr && file.IsReading() && !EnsureAnalysisSettings(document))
        *error = kResultNoMemory;
    return document->analysisSettings;
}

// The printer choices of each kind live with the circuit document (older
// files keep them in the Printer section); the plot window section of newer
// files carries them.
static int cfa_ServePlotWindow(CircuitFile& file, AnalysisSettings* settings, int kind) {
    // The document's choices are copied in before the section is served and back after reading.
    // Writing thus puts out the current values, and keys missing from the file leave the
    // document's choices as they were.
    CircuitFileSettings* shared = file.document != nullptr ? &file.document->fileSettings : nullptr;
    if (settings != nullptr && shared != nullptr && kind < kCircuitAnalysisKinds) {
        settings->kinds[kind].printerAutoTile = shared->printAutoTile[kind];
        settings->kinds[kind].printerBlackBorder = shared->printBlackBorder[kind];
    }
    int result = SerializePlotWindowSection(file, settings, kind);
    if (settings != nullptr && shared != nullptr && kind < kCircuitAnalysisKinds && file.IsReading()) {
        shared->printAutoTile[kind] = settings->kinds[kind].printerAutoTile;
        shared->printBlackBorder[kind] = settings->kinds[kind].printerBlackBorder;
    }
    return result;
}

// Common way in for all sections here. The shared routines look at targetVersion, so it is set
// from the circuit file's version before anything else. With null settings each routine passes
// over its section when reading.
static int cfa_Serve(CircuitFile& file, int kind) {
    file.targetVersion = file.version;
    // A Tools section after an analysis section never belongs to the circuit
    // window; the window sections name their own target below.
    if (file.IsReading()) cfa_ToolLinesTarget(file, nullptr);
    int error = 0;
    AnalysisSettings* settings = cfa_SettingsFor(file, &error);
    if (error != 0) return error;
    switch (kind) {
    case kSecTransient: return cfa_ServePlotWindow(file, settings, 0);
    case kSecAC: return cfa_ServePlotWindow(file, settings, 1);
    case kSecDC: return cfa_ServePlotWindow(file, settings, 2);
    case kSecDistortion: return cfa_ServePlotWindow(file, settings, 3);
    case kSecLimits: return SerializeLimitsSection(file, settings);
    case kSecStepping: return SerializeSteppingSection(file, settings);
    case kSecMonteCarloOptions: return SerializeMonteCarloOptionsSection(file, settings);
    // -1 makes writing do nothing here, because the rows were written with the limits; reading
    // does not look at the kind.
    case kSecWaveForm: return SerializeWaveFormSection(file, settings, -1);
    case kSecAnalysis: return SerializeAnalysisSection(file, settings);
    // Objects are written together with the window they belong to, so this entry serves reading
    // only.
    case kSecAObject: return file.IsReading() ? ReadPlotObject(file, settings) : 0;
    case kSecFFT: return SerializeAnalysisWindowSection(file, settings, kWindowFFT);
    case kSecPerformance: return SerializeAnalysisWindowSection(file, settings, kWindowPerformance);
    case kSecGraph3D: return SerializeAnalysisWindowSection(file, settings, kWindow3D);
    case kSecMonteCarlo: return SerializeAnalysisWindowSection(file, settings, kWindowMonteCarlo);
    case kSecFFTWaveForm: return SerializeWindowCurveSection(file, settings, kWindowFFT);
    case kSecPerformanceWaveForm: return SerializeWindowCurveSection(file, settings, kWindowPerformance);
    default: return 0;
    }
}

// The section table holds plain functions that get nothing but the file, so each section needs a
// small function that adds its own id.
static int cfa_ServeTransient(CircuitFile& file) { return cfa_Serve(file, kSecTransient); }
static int cfa_ServeAC(CircuitFile& file) { return cfa_Serve(file, kSecAC); }
static int cfa_ServeDC(CircuitFile& file) { return cfa_Serve(file, kSecDC); }
static int cfa_ServeDistortion(CircuitFile& file) { return cfa_Serve(file, kSecDistortion); }
static int cfa_ServeLimits(CircuitFile& file) { return cfa_Serve(file, kSecLimits); }
static int cfa_ServeStepping(CircuitFile& file) { return cfa_Serve(file, kSecStepping); }
static int cfa_ServeAObject(CircuitFile& file) { return cfa_Serve(file, kSecAObject); }
static int cfa_ServeFFT(CircuitFile& file) { return cfa_Serve(file, kSecFFT); }
static int cfa_ServePerformance(CircuitFile& file) { return cfa_Serve(file, kSecPerformance); }
static int cfa_ServeGraph3D(CircuitFile& file) { return cfa_Serve(file, kSecGraph3D); }
static int cfa_ServeMonteCarlo(CircuitFile& file) { return cfa_Serve(file, kSecMonteCarlo); }
static int cfa_ServeFFTWaveForm(CircuitFile& file) { return cfa_Serve(file, kSecFFTWaveForm); }
static int cfa_ServePerformanceWaveForm(CircuitFile& file) { return cfa_Serve(file, kSecPerformanceWaveForm); }
static int cfa_ServeAnalysis(CircuitFile& file) { return cfa_Serve(file, kSecAnalysis); }
static int cfa_ServeWaveForm(CircuitFile& file) { return cfa_Serve(file, kSecWaveForm); }
static int cfa_ServeMonteCarloOptions(CircuitFile& file) { return cfa_Serve(file, kSecMonteCarloOptions); }

// A section served here needs three things together: a case in cfa_Serve, its small function
// above, and its entry in this list.
void InstallAnalysisSections() {
    SetCircuitSectionRoutine(kSecTransient, cfa_ServeTransient);
    SetCircuitSectionRoutine(kSecAC, cfa_ServeAC);
    SetCircuitSectionRoutine(kSecDC, cfa_ServeDC);
    SetCircuitSectionRoutine(kSecDistortion, cfa_ServeDistortion);
    SetCircuitSectionRoutine(kSecLimits, cfa_ServeLimits);
    SetCircuitSectionRoutine(kSecStepping, cfa_ServeStepping);
    SetCircuitSectionRoutine(kSecMonteCarloOptions, cfa_ServeMonteCarloOptions);
    SetCircuitSectionRoutine(kSecWaveForm, cfa_ServeWaveForm);
    SetCircuitSectionRoutine(kSecAnalysis, cfa_ServeAnalysis);
    SetCircuitSectionRoutine(kSecAObject, cfa_ServeAObject);
    SetCircuitSectionRoutine(kSecFFT, cfa_ServeFFT);
    SetCircuitSectionRoutine(kSecPerformance, cfa_ServePerformance);
    SetCircuitSectionRoutine(kSecGraph3D, cfa_ServeGraph3D);
    SetCircuitSectionRoutine(kSecMonteCarlo, cfa_ServeMonteCarlo);
    SetCircuitSectionRoutine(kSecFFTWaveForm, cfa_ServeFFTWaveForm);
    SetCircuitSectionRoutine(kSecPerformanceWaveForm, cfa_ServePerformanceWaveForm);
}

// The width of a range text "high,low" (one number: from 0); false for
// automatic or empty ranges.
static bool cfa_RangeWidth(const char* range, double* width) {
    if (cfa_Empty(range) || CompareNoCase(range, "Auto") == 0) return false;
    // The fields are cut from a copy through a moving cursor, so the row's own text stays whole.
    // "10,2" gives 8, and so does "2,10"; "5" alone gives 5. A third field is not looked at.
    std::string copy = range;
    char* cursor = copy.data();
    int error = 0;
    const double high = ParseNumber(NextCommaField(cursor), &error);
    const double low = *cursor != 0 ? ParseNumber(NextCommaField(cursor), &error) : 0;
    *width = high > low ? high - low : low - high;
    return true;
}

// Files up to 6.00 have no grid spacing per curve, only a number of grids per window. The spacing
// is the width of the range divided by that number: "10,0" with 5 grids gives "2". Logarithmic
// axes and automatic ranges keep what they have.
void FillOldGridSpacing(AnalysisSettings& settings) {
    for (int kind = 0; kind < kPlotKindCount; ++kind) {
        const PlotWindowSettings& window = settings.kinds[kind].window;
        for (auto& row : settings.kinds[kind].curves) {
            double width = 0;
            char text[40];
            if ((row->options & kOutputLinearX) && window.gridsX > 0 && cfa_RangeWidth(row->xRange, &width)) {
                FormatBounded(text, sizeof text, "%g", width / window.gridsX);
                SetString(&row->gridX, text);
            }
            if ((row->options & kOutputLinearY) && window.gridsY > 0 && cfa_RangeWidth(row->yRange, &width)) {
                FormatBounded(text, sizeof text, "%g", width / window.gridsY);
                SetString(&row->gridY, text);
            }
        }
    }
}

// Brings settings read from a file into the form that the rest of the program expects. It must run
// after all sections have been read, because it copies values between kinds and works on the curve
// rows, which come from different sections. Without analysis settings there is nothing to do.
void RepairAnalysisSettings(CircuitFile& file) {
    AnalysisSettings* settings = CircuitAnalysisSettings(file.document);
    if (settings == nullptr) return;
    const int32_t version = file.version;
    // Placements stored for another screen, or by older versions with another
    // window layout, would put the windows in the wrong place.
    if (version < kFileVersion800 || file.screenChanged) {
        for (int kind = 0; kind < kPlotKindCount; ++kind) {
            AnalysisKindSettings& k = settings->kinds[kind];
            // A length of 0 marks a placement as not stored. The thumbnail is cleared in the same
            // way, with four zeros.
            k.window.placement.length = 0;
            k.probePlacement.length = 0;
            for (int32_t& side : k.thumbnail) side = 0;
            if (file.screenChanged) {
                for (int32_t& width : k.monitor) width = 0;
                // FFT windows keep theirs.
                for (auto& w : k.windows)
                    if (w->type != kWindowFFT) w->window.placement.length = 0;
            }
        }
    }
    if (version < kFileVersion800) {
        // Numeric output was one setting for all kinds.
        const AnalysisKindSettings& tran = settings->kinds[0];
        // The transient holds what the file said, so the loop starts at 1. The header texts are
        // copied one by one, since each kind frees its own.
        for (int kind = 1; kind < kPlotKindCount; ++kind) {
            AnalysisKindSettings& k = settings->kinds[kind];
            memcpy(k.numOutWrite, tran.numOutWrite, sizeof k.numOutWrite);
            for (int i = 0; i < 3; ++i) SetString(&k.numOutHeaders[i], tran.numOutHeaders[i]);
            k.numOutDelimiter = tran.numOutDelimiter;
            k.numOutFont = tran.numOutFont;
        }
    }
    if (version <= kFileVersion600) FillOldGridSpacing(*settings);
    if (version <= kFileVersion520) {
        // The single stepping set of these files was read into the transient, so the other plot
        // kinds get their copies here, before the defaults below complete the records of all
        // kinds.
        CopyTransientStepping(*settings);
        ConvertOldDCLimits(*settings);
    }
    // Needed for files of every version: unused records and the linear method are not written by
    // the newer versions, and only this call puts their flags back.
    ApplySteppingDefaults(*settings);
}
