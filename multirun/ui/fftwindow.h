// The FFT window: the spectrum of a transient curve, one spectrum per run
// (every run of a stepped, multi-temperature or Monte Carlo analysis), drawn
// as sticks in the curve's colour. Its range and point count are the
// analysis kind's FFT settings. FFT Windows > Add FFT Window... opens one on
// the analysis window's current curve when it is plotted against time; it
// takes the runs after every case and at the end. The circuit keeps it:
// closed, the next run opens it again; Delete FFT Window... removes them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/properties.h"
#include "multirun/fftplot.h"
#include "multirun/ui/perfwindow.h"
#include "platform/command.h"
#include "plots/plotsource.h"
#include "shell/document.h"

class CG2DDoc;

enum FFTWindowCommand : int {
    kCmdAddFFT = 14650,
    kCmdDeleteFFT = 14651,
    kCmdShowFFTFirst = 14652,  // .. 14661: the kind's windows
};

constexpr int kMaxFFTWindows = 10;
inline constexpr const char* kFFTCaption = "FFT:";

// One curve row of an FFT window.
struct FFTPlotRow {
    PlotSource Source;  // Expression: the Y text of the curve transformed
    CurveStyle Style;
    int32_t PlotId = 0;
    int32_t PlotNumber = 1;
    // 1 keeps the curve without bars.
    int32_t Hidden = 0;
    // X and Y: fitted (the frequency axis to the bins worth showing) or kept
    // at the row's range; the formats the user chose.
    multirun::RowAxis Axis[2];
    multirun::RowFormats Formats;
};

class CFFTDoc : public CPDDoc {
public:
    CFFTDoc();
    // The spectrum of every run of every row, built into the window's
    // curves: 0, or a failure (shown).
    int PrepareData() override;
    // The first row's axis text ("Harm(V(IN))"), "Blank" without rows.
    std::string FormatTitle() const;
    std::optional<std::string> FormatTitle(int flag) override;
    std::vector<multirun::DerivedPlotRow> SheetRows() const override;
    void SetSheetRows(const std::vector<multirun::DerivedPlotRow>& sheetRows) override;

    std::vector<FFTPlotRow> rows;
    // Per row, one branch per run: (frequency, value) up to half the points.
    std::vector<std::vector<std::vector<multirun::PerformancePoint>>> spectra;
    // Runs transformed, over the document's life: a window refreshed after
    // every case transforms only the run that case made.
    int64_t Transforms = 0;

private:
    // What the spectra were taken with; runs of the same analysis, text,
    // kind, range and point count are not transformed again.
    struct Taken {
        int64_t AnalysisSerial = -1;
        std::string Expression;
        int PlotKind = 0;
        double Lower = 0, Upper = 0;
        int Points = 0;
        std::vector<std::vector<multirun::PerformancePoint>> Runs;
    };
    std::vector<Taken> taken_;
};

// Draws the window's spectra as its view does, over the bins up to a little
// beyond the highest one holding a hundredth of the largest value.
PerformancePicture DrawFFTPlot(CDrawContext& dc, const platform::Rect& area, CFFTDoc& doc);

class CFFTView : public CDerivedPlotView {
public:
    CFFTView();
    CFFTDoc* Document() const;
};

class CFFTFrame : public CAPFrame {
public:
    CFFTFrame();
};

int AddFFTWindow(CG2DDoc& analysis, int curve, CFFTDoc** made = nullptr);
std::vector<CFFTDoc*> FFTWindowsOf(const CG2DDoc& analysis);
int UpdateFFTWindows(CG2DDoc& analysis, bool visibleOnly);
// The analysis window closes: its FFT windows go with it (the circuit keeps
// their records, and the next run of the kind opens them again).
void CloseFFTWindows(CG2DDoc& analysis);

class FFTWindowCommandTarget final : public platform::CommandTarget {
public:
    bool OnCommand(int id) override;
    bool OnUpdateCommand(platform::CommandState& state) override;
};
FFTWindowCommandTarget& FFTWindowCommands();

void InstallFFTWindows();
