// The document of a 3D plot: one quantity of a multi-run analysis shown as a
// surface over two run variables. X is the source curve's own X (time,
// frequency, the swept value) when a waveform is plotted, or a run variable
// when a performance function is; Z is always a run variable; Y, the height,
// is the waveform interpolated at the X grid or the function measured on each
// run. The document holds what to plot, how to look at it, and a regular grid
// of heights that it rebuilds from the analysis runs whenever the runs or the
// settings change; it never runs an analysis itself.
//
// The grid has PatchesX x PatchesZ patches, (PatchesX + 1) x (PatchesZ + 1)
// points; each grid row lies at one Z and is interpolated between the two
// runs whose Z values bracket it. Grid point (row r, column c) is point
// r x (PatchesX + 1) + c of the document's one curve, and row r is its run r.
//
// The projection (scale, three rotations, fit to the window) lives here as
// well, since it needs no window: the drawing (multirun/ui/g3ddraw.h) and the
// cursor placement both read it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "document/cfsections.h"
#include "platform/types.h"
#include "plots/andoc.h"
#include "plots/plotrunstate.h"
#include "plots/plotsource.h"

class CG2DDoc;
struct AnalysisWindow;
struct CompiledExpression;

namespace multirun {

enum G3DAxis : int { kG3DX = 0, kG3DY = 1, kG3DZ = 2 };

// Patch colourings (CG3DDoc::PatchColor).
enum G3DPatchColor : int32_t {
    kPatchClear = 0,
    kPatchSpectrum = 1,
    kPatchGray = 2,
    kPatchBlue = 3,
    kPatchRed = 4,
    kPatchGreen = 5,
};

// Patch counts the document accepts along one axis: the grid of
// (n + 1) x (n + 1) points stays within a few megabytes.
constexpr int32_t kMinPatches = 2;
constexpr int32_t kMaxPatches = 1000;
constexpr int32_t kDefaultPatches = 40;
// The grid a rotation drag works on, at most, so that every step repaints
// quickly.
constexpr int32_t kDragPatches = 100;

// log10 of |x|; -50 for 0, so that a zero on a logarithmic axis stays finite.
double SafeLog10(double x);
// A patch count read from a file or typed, within kMinPatches..kMaxPatches.
int32_t ClampPatches(double count);
// An angle in degrees brought into 0 to 360 (360 itself stays, a larger one
// wraps, a negative one is turned up); nullopt for one that is not finite.
std::optional<double> NormalizeAngle(double degrees);

// The working mode in which the cursors show, with their table under the plot.
constexpr int32_t kG3DCursorMode = 17577;

// Commands of the 3D view's keys and menus.
enum G3DCommand : int {
    kCmdG3DContour = 6300,      // C
    kCmdG3DPresetX = 6301,      // X, Y, Z: 6301 .. 6303
    kCmdG3DTurnFirst = 6304,    // Q, W, E: +10 degrees about X, Y, Z
    kCmdG3DTurnBackFirst = 6307,  // A, S, D: -10 degrees
    kCmdG3DRestoreLimits = 17632,
    kCmdG3DFont = 17452,  // Edit > Change > Font...
    kCmdG3DMinorLog = 18405,
    kCmdG3DMinorLog25 = 18408,
};


// The weight of the lower run for a grid row at z between runs at za and
// zb: 1 at za, 0 at zb, on log10 of the values along a logarithmic Z; 1 when
// the two runs lie at the same Z.
double BracketWeight(double z, double za, double zb, bool linear);

// Interpolates in a table of m = last + 1 points (xs ascending or
// descending): the Y at x, searched from `start`. `step` holds the value of
// the interval's first point. Flags bit 0 interpolates on log10 of X, bit 1 on
// log10 of Y. Returns the interval used, for the next search to resume at.
int InterpolateTable(double* out, double x, bool step, const double* xs, const double* ys, int last, int start,
                     int flags);

// Whole degrees 0 to 359 of a screen direction (screen y grows downwards):
// (1, 0) is 0, (0, -1) 90, (-1, 0) 180, (0, 1) 270.
int EdgeAngle(double dx, double dy);
// Whether p lies within one pixel of q, r or s.
bool PointsCoincide(platform::Point p, platform::Point q, platform::Point r, platform::Point s);

// The RGB colour of a patch whose level P counts down from K (1021 for the
// spectrum, 120 otherwise) at the lowest height to 0 at the highest; nullopt
// when the colouring paints nothing at that level (Clear, or out of range).
std::optional<platform::Color> PatchLevelColor(int32_t colouring, int level);

}  // namespace multirun

class CG3DDoc : public CANDoc, private DocumentCloseListener {
public:
    CG3DDoc();
    ~CG3DDoc() override;

    // ---- operations of the analysis document
    // Rebuilds the grid from the runs of the analysis document the run state
    // names (or of Analysis when set): 0, kResultShown (already reported, or
    // nothing to plot), or a compiler's code.
    int PrepareData() override;
    // The same on a given analysis document and run state.
    int PrepareFrom(CANDoc& analysis, const PlotRunState& state);
    // Column 0 X, 1 Y (the height), 2 Z of a grid point; 0 for other columns.
    double GetValue(int column, int point) override;
    std::optional<std::string> FormatTitle(int detail) override;
    // The window closes: the document leaves its circuit's list of 3D windows.
    void OnCloseDocument() override;
    // A bar the user changed goes into the window's record, so the circuit saves it.
    void LocalToolBarChanged() override;

    // "Y vs X vs Z", with the fixed cases appended after " :".
    std::string BuildAutoTitle(const PlotRunState& state, CANDoc& analysis);
    void GetAxisTexts(const PlotRunState& state, CANDoc& analysis, std::string* x, std::string* y, std::string* z);
    // The analysis curve plotted, or -1.
    int FindPlottedCurve(CANDoc& analysis) const;
    // The curve whose Y text shares the longest leading part with
    // WaveformExpression (the first curve when none shares any); the text
    // becomes that curve's.
    int MatchCurveByPrefix(CANDoc& analysis);
    void SetAxisFlags(const PlotRunState& state, CANDoc& analysis);
    // 1 when a limit range is empty.
    int SetLimitRanges(const PlotRunState& state, const PlotCurve& curve);
    void RestoreAxisRanges();
    bool HasEmptyLimitRange() const;
    void BuildRunOrder(const PlotRunState& state, int first, int last, int stride, int panel, bool performance);
    double RunZValue(const PlotRunState& state, int run, int panel, int first) const;
    int FindRunBracket(const PlotRunState& state, double z, int first, int last, int stride, int panel,
                       bool performance) const;
    void FreeGrid();
    void FreeScreenPoints();

    // ---- what the window does with the surface
    void NormalizeRotation();
    // A key or menu command of the view (G3DCommand): true when the picture
    // changed and wants a repaint, false when nothing changed or the
    // command is not the document's.
    bool ApplyViewCommand(int id);

    // ---- cursors: two crosses on the surface, left (0) and right (1), kept
    // in the surface curve's cursor fields (X, height, Z, grid row, column)
    // The height of grid row r at x between columns c and c + 1.
    double RowHeightAt(int column, int row, double x) const;
    // Puts a cursor at x on grid row `row`, column `column` the one whose
    // patch holds x.
    void PlaceCursor(int cursor, int row, int column, double x);
    // Where the user clicked on the projected surface: the cursor goes to the
    // nearer row of the patch under the point, at the X under it. False
    // (nothing moved) outside the axis box or on no patch.
    bool CursorClick(platform::Point p, int cursor);
    // Moves a cursor by grid columns and rows, staying on the grid.
    void StepCursor(int cursor, int columns, int rows);
    // After a preparation: cursors outside the grid go to its first and last
    // column of the first row; the others take the new heights.
    void RestoreCursorPositions();
    bool InCursorMode() const { return modeCommand == multirun::kG3DCursorMode; }

    // ---- projection
    void MultiplyTransform(const double a[4][4]);
    void ApplyScale(double sx, double sy, double sz);
    // Transform = the scale that lets X and Z span PlotWidth and Y the plot
    // rectangle's height upwards.
    void BuildScaleTransform();
    // The three rotations of Rotation (in the contour view seen from above).
    void ApplyRotations();
    platform::Point Project(double x, double y, double z) const;
    // X ascending, the second flag, Z ascending: which sides face the viewer.
    void GetViewSides(int sides[3]) const;
    // The four corners of a patch and the first again, from ScreenPoints
    // when they exist, else projected.
    void GetPatchCorners(int column, int row, platform::Point corners[5]) const;
    // Where `level` crosses the grid edge between two points: 1 when it lies
    // between their heights (both ends included).
    int FindContourCrossing(int ca, int ra, int cb, int rb, double level, double& x, double& z) const;
    // How the scales lie: the number of box faces seen edge-on (low Z, low X,
    // the floor), and per axis whether it carries a scale (not when it points
    // at the viewer) and the edge from the low corner its texts turn along
    // (kG3DX, kG3DY or kG3DZ) with the sign of that direction.
    int ScaleLayout(bool scaled[3], int companion[3], int sign[3]) const;
    // The corner (low or high X, Y, Z by the bits 4, 2, 1 of `corner`) projected.
    platform::Point ProjectCorner(int corner) const;
    int PointCount() const { return (PatchesX + 1) * (PatchesZ + 1); }

    // ---- the circuit file's "Graph 3D" section
    void LoadFromWindow(const AnalysisWindow& window);
    void StoreToWindow(AnalysisWindow& window) const;

    // The analysis document whose runs the surface shows; the document
    // closes with it. Null takes the run state's.
    void SetSource(CANDoc* analysis);

    // ---- fields
    CANDoc* Analysis = nullptr;
    // The place of the window's record among the kind's 3D records, -1 none.
    int32_t Record = -1;
    // The window's bar against the choices its record keeps.
    KeptToolChoices ToolChoices;
    // Set while a view shows the document; a document without one prepares nothing.
    bool HasView = false;
    int32_t DataReady = 0;
    double LimitLow[3] = {}, LimitHigh[3] = {};
    double AxisLow[3] = {}, AxisHigh[3] = {};
    double DataMin[3] = {}, DataMax[3] = {};
    int32_t AxisLinear[3] = {};
    int32_t Divisions[3] = {};
    double Rotation[3] = {};
    int32_t PatchColor = multirun::kPatchSpectrum;
    int32_t DrawnPatchColor = 0;
    int32_t Isolines = 1;
    int32_t AxisBackground = 1;
    int32_t Grid = 1;
    int32_t Axes = 1;
    int32_t Scales = 1;
    int32_t Contour = 0;
    int32_t FlashCursor = 0;
    int32_t MinorLog25 = 0;
    std::vector<int32_t> RunOrder;
    double Transform[4][4] = {};
    double ScreenScale[2] = {};
    double ScreenOffset[2] = {};
    double PlotWidth = 0;
    int32_t PatchesX = multirun::kDefaultPatches;
    int32_t PatchesZ = multirun::kDefaultPatches;
    std::vector<double> GridX;
    std::vector<std::vector<double>> GridY;
    std::vector<double> GridZ;
    std::vector<std::vector<platform::Point>> ScreenPoints;
    std::shared_ptr<CompiledExpression> PerformanceExpr;
    int32_t UsesPerformance = 0;
    uint8_t GridColor = 0, IsolinesColor = 0;
    uint8_t PlaneColor[3] = {};
    uint8_t BackgroundColor = 0;
    FontSpec TextFont;
    FormatSpec ValueFormat[3];
    FormatSpec ScaleFormat[3];
    int32_t SlopeMethod = 0;
    PlotSource Source;
    std::string WaveformExpression;
    platform::Rect PlotRect{0, 0, 0, 0};
    int32_t Monochrome = 0;

    int RunOrderCount() const { return static_cast<int>(RunOrder.size()); }
    PlotCurve& SurfaceCurve() { return Curves[0]; }
    const PlotCurve& SurfaceCurve() const { return Curves[0]; }

private:
    void DocumentGoing(CDoc* document, bool intact) override;
    int SampleRun(CANDoc& analysis, const PlotRunState& state, const PlotCurve& curve, std::vector<double>& heights,
                  int run);
    int SamplePerformanceRuns(CG2DDoc& analysis, const PlotRunState& state, const PlotCurve& curve,
                              std::vector<double>& heights, int first);
    bool AllocateGrid();
    void AllocRowTables(const PlotRunState& state);
    void SetFormatScales();
};

// A rotation by dragging with the right button: one degree per pixel, the
// grid reduced to at most kDragPatches x kDragPatches patches while it lasts
// so that every step repaints quickly, and prepared whole again at the end.
class G3DRotationDrag {
public:
    // False (nothing started) when a drag is already under way.
    bool Begin(CG3DDoc& doc, platform::Point at);
    // Turns by the move since the last point: down about X, left about Y.
    // False when no drag is under way.
    bool Move(CG3DDoc& doc, platform::Point to);
    void End(CG3DDoc& doc);
    bool Active() const { return active_; }
    bool Reduced() const { return reduced_; }

private:
    bool active_ = false;
    bool reduced_ = false;
    int32_t savedX_ = 0, savedZ_ = 0;
    platform::Point last_;
};

// A 3D document of `owner` (a circuit document) without a window, for a
// "Graph 3D" section read from a circuit file; null when none can be made.
std::unique_ptr<CG3DDoc> Create3DDocumentForFile(CDoc* owner);
