// The Properties sheet of a performance or FFT window (F10, Edit > Change >
// Properties..., a double click no graphic object takes): the 2D plot's
// sheet whose Plot page also says what each curve shows. On a performance
// window the page edits the performance text, the variable along X and the
// temperature and stepped-parameter cases, and adds and deletes curves; on an
// FFT window it chooses the transformed waveform and whether the bars show
// magnitude, dB, phase, real or imaginary parts.
#pragma once

#include <memory>
#include <string>

#include "multirun/derivedsheet.h"
#include "plots/ui/g2dpropsheet.h"

class CPDDoc;

namespace perfsheet {
constexpr unsigned PlotTemplate = 15723, HighPanelPlotTemplate = 15724, FftPlotTemplate = 307;
constexpr int AddButton = 15726, DeleteButton = 15727, XAxisCombo = 20543;
constexpr int WaveformCombo = 1626;
// The FFT kinds' radio buttons are the kinds themselves (kFFTPlotMagnitude ..).
}  // namespace perfsheet

class CPMPropSheet;

// The Plot page of a performance window (and the base of the FFT window's).
class CPMPlotPage : public CG2DPlotPage {
public:
    CPMPlotPage(plotprops::SheetState& sheet, bool fft);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    void OnOK() override;
    // The selected row's choices into the controls.
    void ShowSelectedRow();
    // Add and Delete as the buttons do.
    void AddCurve();
    void DeleteCurve();

protected:
    CPMPropSheet* Sheet() const;
    void OnExpressionChanged() override;
    std::string AutomaticTitle() override;
    bool fft_;

private:
    void ReadChoices(int changedCombo);
    plotprops::SheetState& state_;
    int updating_ = 0;
};

// The Scales and Formats page of a performance window: per curve the Auto
// Scale boxes say whether each axis is fitted to the measured values at every
// build or keeps the range shown on the page.
class CPMFormatPage : public CG2DFormatPage {
public:
    explicit CPMFormatPage(plotprops::SheetState& sheet);
    void ShowSelectedCurve() override;
    void OnControl(int id, platform::Notify what) override;

private:
    CPMPropSheet* Sheet() const;
};

class CPMPropSheet : public CG2DPropSheet {
public:
    CPMPropSheet(CAPView& view, CPDDoc& doc, int startMode);
    bool OnInitDialog() override;
    void OnOK() override;
    void ApplyAllPages() override;
    void OnCancel() override;

    multirun::DerivedSheetRows& Rows() { return rows_; }
    CPDDoc& Document() { return doc_; }
    CPMPlotPage* PerformancePage();
    // The pages' curve lists again after curves were added or deleted.
    void RefreshPages();
    // Whether the plot groups share one Y scale: as the Scales and Formats
    // page shows it, else as the window keeps it.
    bool SameYScales();

private:
    // The window's curves as many as the sheet's, new ones copies of the
    // working curves, before the pages store into them.
    void SizeDocumentCurves();
    void Rebuild(bool working);
    CPDDoc& doc_;
    int startMode_;
    multirun::DerivedSheetRows rows_;
};

// Opens the sheet over a performance or FFT window's view: 0 when it did not
// open, else its result (platform::dlgid::Ok after OK).
int ShowDerivedPlotProperties(CAPView& view, int startMode);

// After an Add command: the new window's sheet opens on its first page; when
// it is not ended with OK the window goes again, with its record.
void EditNewDerivedWindow(CPDDoc& doc);
