// The Properties sheet of a Monte Carlo window: the Plot page (the measure,
// typed or chosen with Get..., the title with its Auto box, the temperature
// case shown and the number format of the values; the range is typed in the
// window's own panel), the Color page (the window's eight colours, with
// Default and Set Default against the defaults for new windows), the Font
// page (face and style) and the Tool Bar page (the window's local tool bar).
// OK and Apply recompute the window's values and keep the range the user had
// when the values did not move; Cancel puts the window back as it was.
#pragma once

#include <string>

#include "multirun/ui/mcwindow.h"
#include "shell/dialogs.h"
#include "shell/ui/toolbarpage.h"

enum MonteCarloSheetControl : int {
    kMcTitleEdit = 20300,
    kMcAutoTitleBox = 20301,
    kMcTemperatureLabel = 20500,
    kMcTemperatureCombo = 20501,
    kMcFormatButton = 17170,
    kMcFormatText = 17171,
    kMcColorList = 273,
    kMcColorCombo = 274,
    kMcDefaultButton = 1348,
    kMcSetDefaultButton = 1349,
    // The measure: a performance function, or a curve for its last value.
    kMcGetButton = 20555,
    kMcPerformanceEdit = 20556,
    // The Font page: the face and style of the window's texts; their size
    // follows the window's width.
    kMcFontFaceList = 1001,
    kMcFontSizeList = 1003,
    kMcFontBoldBox = 1004,
    kMcFontItalicBox = 1005,
    kMcFontUnderlineBox = 1006,
};

// The colours of new Monte Carlo windows (the program's preferences).
void LoadHistogramDefaultColors(int colors[kHistColorCount]);
void StoreHistogramDefaultColors(const int colors[kHistColorCount]);

// What the Plot page saw when it opened, for keeping the user's range.
struct HistogramSheetStart {
    bool plotPageOpened = false;
    std::string lowText, highText;
    double low = 0, high = 0;  // the lowest and highest value then
};
HistogramSheetStart RecordHistogramSheetStart(const CMCDoc& doc);
// After OK and Apply: the values taken again; the typed range kept when the
// lowest and highest value are as they were; an empty bin width filled with
// an eleventh of the range.
void ApplyToHistogramWindow(CMCDoc& doc, const HistogramSheetStart& start);
// After Cancel: the values taken again and the recorded range put back.
void RestoreHistogramWindow(CMCDoc& doc, const HistogramSheetStart& start);

class CMCPlotPage : public CPropertyPage2 {
public:
    explicit CMCPlotPage(CMCDoc& doc);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    void OnOK() override;
    void OnReset() override;
    // Puts the window's format, title and case back as the page found them.
    void Revert();
    HistogramSheetStart start;

private:
    void ShowTitle();
    CMCDoc& doc_;
    FormatSpec format_, initialFormat_;
    bool auto_ = true, initialAuto_ = true;
    std::string initialTitle_;
    std::string initialMeasure_;
    int temperatureCase_ = 0, initialTemperatureCase_ = 0;
};

class CMCColorPage : public CPropertyPage2 {
public:
    // Without a document the page edits the defaults for new windows.
    explicit CMCColorPage(CMCDoc* doc);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    void OnOK() override;
    void OnReset() override;
    void Revert() { Store(initial_); }
    int working[kHistColorCount] = {};

private:
    void Store(const int colors[kHistColorCount]);
    void ShowItem();
    CMCDoc* doc_;
    int initial_[kHistColorCount] = {};
};

class CMCFontPage : public CPropertyPage2 {
public:
    explicit CMCFontPage(CMCDoc& doc);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    void OnOK() override;
    void OnReset() override;
    void Revert() { doc_.font = initial_; }

private:
    CMCDoc& doc_;
    FontSpec working_, initial_;
};

class CMCGetSheet : public CPropertySheet2 {
public:
    // Mode 2 opens on the Plot page.
    CMCGetSheet(CMCDoc& doc, int mode, platform::Window* parent);
    void OnOK() override;
    void OnApply() override;
    void OnCancel() override;
    // Runs the sheet modally; a cancelled sheet leaves the window as it was,
    // and the circuit's record of it as well, though Apply was pressed.
    int Run();
    // The sheet of a window just added, which Cancel closes again: Cancel
    // takes its record away too.
    bool newWindow = false;
    CMCPlotPage plot;
    CMCColorPage color;
    CMCFontPage font;
    CLocalToolBarPage toolBar;

private:
    void Redraw();
    void Revert();
    CMCDoc& doc_;
    bool reverted_ = false;
    bool stored_ = false;  // Apply wrote the window's record into the circuit's
};

// Runs the sheet for the window: the sheet's result (platform::dlgid::Ok,
// Cancel, ...); nothing while the window's analysis runs or is paused (0).
// `newWindow`: the window was just added and goes when the sheet is cancelled.
int RunMonteCarloProperties(CMCDoc& doc, int mode, bool newWindow = false);
