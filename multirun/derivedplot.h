// The base of the windows derived from the runs of a 2D analysis (the
// performance and FFT windows): an analysis plot document whose curves are
// built from values computed after each case instead of from the points of a
// run, so that the plot window's drawing, cursors, labels, zoom and scale
// commands serve them as they serve the analysis plot. The document keeps no
// circuit: it reads the runs of its analysis document and closes with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "document/cfanalysis.h"
#include "document/cfsections.h"
#include "core/properties.h"
#include "plots/apdoc.h"
#include "plots/plotsource.h"
#include "plots/ranges.h"

class CG2DDoc;
struct AnalysisWindow;
struct PlotDefaults;

namespace multirun {

struct PerformancePoint {
    double X = 0;
    double Y = 0;
};

// One axis of a curve row: fitted to the points of every build (AutoScale
// on), or kept at the range the row holds (off; a row without a usable
// range is fitted all the same).
struct RowAxis {
    int32_t AutoScale = 1;
    double Low = 0, High = 0, Grid = 0, Minor = 0;
    bool operator==(const RowAxis&) const = default;
};

// The Scales and Formats of a curve as its row keeps them, for the window's
// record and the next opening. `Set` once the user changed them on the
// Scales and Formats page or the record held them; a row without them shows
// the formats its curve is built with.
struct RowFormats {
    bool Set = false;
    FormatSpec Value[2], Scale[2];
    std::string Factor[2], Units[2];
    int32_t Linear[2] = {1, 1};
    // Rows without formats are equal whatever their figures hold.
    bool operator==(const RowFormats& other) const;
    // The figures alone, whether set or not.
    bool SameFigures(const RowFormats& other) const;
};
// The formats a curve shows, not yet set.
RowFormats FormatsOfCurve(const PlotCurve& curve);
// The formats of a new row: the scale and value formats, scale factors and
// units of the window kind's plot defaults, set, on linear axes.
RowFormats DefaultRowFormats(const PlotDefaults& defaults);
// The window's record of a curve takes the row's axes and formats: an axis
// that keeps its own range writes it, a fitted axis leaves the record's
// figures as they were read (the next build fits it anew); formats go in
// only when set.
void StoreRowScales(const RowAxis axis[2], const RowFormats& formats, PlotRangeCurve& range);
// The row's axes and formats from the window's record; formats count as set
// when the record holds any the user chose.
void LoadRowScales(const PlotRangeCurve& range, RowAxis axis[2], RowFormats& formats);

// One curve of a derived window as it is built: its look, its axis texts,
// and its points, one branch per run of the window.
struct DerivedCurve {
    CurveStyle style;
    bool hidden = false;
    int32_t plotNumber = 1;
    int32_t plotId = 0;
    std::string yText;
    FormatSpec valueFormat[2];
    FormatSpec scaleFormat[2];
    RowAxis axis[2];
    // When set, the curve's formats on its first build (a rebuild keeps
    // those the curve shows).
    RowFormats formats;
    std::vector<std::vector<PerformancePoint>> branches;
};

// A curve row of a derived window as its property sheet edits it: what the
// curve shows (the performance text or the transformed waveform, the X
// variable and cases), its look, plot group, visibility and identifier.
struct DerivedPlotRow {
    PlotSource Source;
    CurveStyle Style;
    int32_t PlotNumber = 1;
    int32_t Hidden = 0;
    int32_t PlotId = 0;
    RowAxis Axis[2];
    RowFormats Formats;
};

}  // namespace multirun

class CPDDoc : public CAPDoc, private DocumentCloseListener {
public:
    // `windowType` is the record type the circuit keeps the window as;
    // `dataFileStem` names the temporary file of the document's own store.
    CPDDoc(int kind, int windowType, const char* dataFileStem);
    ~CPDDoc() override;

    // The analysis document whose runs the window shows; the window closes
    // with it. The circuit and the view options of the analysis come along.
    void SetSource(CG2DDoc* analysis);
    CG2DDoc* Analysis() const { return analysis_; }
    // The record the circuit keeps the window as; null when none.
    AnalysisWindow* Record() const;
    // The record's plot settings, else the document's own.
    PlotWindowSettings* WindowSettings() override;
    void OnCloseDocument() override;
    // A change of the window (a label typed, moved or deleted) goes into its
    // record at once, so the circuit saves it.
    void SetModifiedFlag(bool modified = true) override;
    // Once the window knows its record: the record's kept tool-bar choices
    // reach the window's bar; true when they changed it (the window's
    // buttons are then to be built again).
    bool TakeToolChoices();
    // A bar the user changed since goes into the record, so the circuit
    // saves it; an untouched one leaves the record as it was read.
    void StoreToolChoices();
    // The smallest positive curve identifier no row uses yet.
    static int32_t NextPlotId(const std::vector<int32_t>& used);

    // Replaces the curves and the store with `curves`, branch b of every
    // curve going into run b of the store (runs beyond a curve's branches
    // stay empty for it). X ranges are fitted to the data unless `xRange`
    // gives them (low, high; its grid step divides it into the window's X
    // divisions); Y ranges are fitted; an axis whose row turned Auto Scale
    // off keeps the row's range over both. Objects find their curves again
    // by identifier and the cursors stay within the new runs.
    // 0, or 15055 after "Insufficient memory." was shown.
    int BuildCurves(const std::vector<multirun::DerivedCurve>& curves, const std::string& xText,
                    const double* xRange = nullptr);
    // Both axes of the current curve's group fitted to its points.
    bool FitCurrentGroup() override;
    // Points stored by the last BuildCurves over the curves shown.
    int StoredPoints() const;
    // The window's curve rows, one per curve, for its property sheet.
    virtual std::vector<multirun::DerivedPlotRow> SheetRows() const = 0;
    // Takes the rows the sheet accepted; PrepareData then builds the curves.
    virtual void SetSheetRows(const std::vector<multirun::DerivedPlotRow>& rows) = 0;

    int analysisKind = -1;
    // The place of the window's record among the kind's records of its type.
    int record = -1;

private:
    void DocumentGoing(CDoc* document, bool intact) override;
    FitContext FitContextOf();
    void NoteRangeSpans();
    CG2DDoc* analysis_ = nullptr;
    int windowType_ = 0;
    // Per curve, the X axis the last build was given, when it was given one.
    struct ShownX {
        double low, high, grid, minor;
    };
    std::vector<ShownX> shownX_;
    PlotWindowSettings ownSettings_;
    KeptToolChoices toolChoices_;
};

// Copies the texts and figures over a plot between a window and its record
// (the record's are written with the circuit); an object that cannot be
// copied whole is left out, and the selection stays with the window.
void CopyPlotObjects(const PlotObjectList& from, PlotObjectList& to);

// The kind's records of the type, in window order.
std::vector<AnalysisWindow*> DerivedWindowRecords(const CG2DDoc& analysis, int kind, int windowType);
