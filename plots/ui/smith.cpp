/*
 * Draws the grids of Smith and polar plots and the runs plotted on them. PrepareComplexPlanes has
 * to come first, since it stores the full-scale magnitude that the ring labels and the run drawing
 * read. DrawComplexPlaneGrids then selects one pen and text colour for the whole pass and draws a
 * chart per plot, and DrawComplexPlaneRun lays the data on top, clipped to the chart circle. The
 * geometry and label helpers draw nothing themselves; the chart functions pair their results by
 * position, so the value tables and label lists must keep the same order.
 */
#include "plots/ui/smith.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/numbers.h"
#include "expr/complex.h"
#include "plots/andoc.h"
#include "plots/layout.h"
#include "plots/ui/segments.h"
#include "shell/drawcontext.h"

// Normalised values, multiplied by the curve's SmithScale only for the labels. The 0 must stay
// first: its circle is the chart's rim, and DrawSmithChart fills the background from the first
// entry.
const double kSmithResistances[7] = {0, 0.2, 0.5, 1, 2, 5, 10};
// Magnitudes only; each one is drawn and labelled twice, with a plus and a minus sign. A 0 is not
// needed here, because the horizontal diameter is that line.
const double kSmithReactances[8] = {0.2, 0.5, 1, 2, 3, 4, 5, 10};

namespace {

constexpr double sm_Pi = 3.14159265358979323846;

// The nearest integer, halves away from zero, kept within the 32-bit range.
int32_t sm_Near(double v) { return ClampToInt(std::round(v)); }
// Cuts toward zero, so offsets of either sign stay symmetric about a centre: 86.6 and -86.6 give
// 86 and -86.
int32_t sm_Trunc(double v) { return ClampToInt(std::trunc(v)); }

std::string sm_Trimmed(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    TrimNumberZeros(buffer);
    return buffer;
}

platform::Rect sm_Rect(const DeviceRect& r) { return platform::Rect{r.left, r.top, r.right, r.bottom}; }

// A label box of the text's size beside a point: to its left when the point
// lies left of the centre, above it when it lies above.
platform::Rect sm_BoxBeside(CDrawContext& dc, const std::string& text, DeviceXY p, DeviceXY centre) {
    // With a centre of (100,100), a 20 by 12 text at point (40,30) gets the box 20..40 by 18..30,
    // which touches the point with its lower right corner. A point level with the centre counts as
    // right of it or below it.
    const int w = dc.GetTextWidth(text.c_str());
    const int h = dc.GetLineHeight();
    const int left = p.x < centre.x ? p.x - w : p.x;
    const int top = p.y < centre.y ? p.y - h : p.y;
    return platform::Rect{left, top, left + w, top + h};
}

void sm_Label(CDrawContext& dc, const std::string& text, platform::Rect r) {
    dc.DrawTextAligned(text, r, platform::TextBox::SingleLine | platform::TextBox::NoClip);
}

}  // namespace

// The circle of constant resistance r has radius R/(r+1) and its centre r*R/(r+1) to the right of
// the chart's centre, so all of them meet at the right end of the diameter. For r = 1 it spans
// from the centre to cx + R; for r = 0 it is the rim. The 1e-12 only keeps r = -1 from dividing by
// zero.
DeviceRect ResistanceCircleRect(const PlotCurve& curve, double r) {
    const double R = curve.PolarRadius;
    const double sum = r + 1 == 0 ? 1e-12 : r + 1;
    const double d = 1 / sum;
    const int32_t centreX = curve.PolarCenter.x + sm_Trunc(d * r * R);
    const double radius = d * R;
    const int32_t cy = curve.PolarCenter.y;
    return DeviceRect{sm_Trunc(centreX - radius), sm_Trunc(cy - radius), sm_Trunc(centreX + radius),
                      sm_Trunc(cy + radius)};
}

// The circle of constant reactance x has radius R/|x| and touches the diameter at its right end,
// above it for positive x and below it for negative x. For x = 1 the box runs from cx to cx + 2R
// and reaches 2R above the centre line. For positive x, Box.bottom is the smaller coordinate, so
// the rectangle isn't normalised.
ReactanceArcGeometry ReactanceArc(const PlotCurve& curve, double x) {
    ReactanceArcGeometry g;
    const double R = curve.PolarRadius;
    const int32_t cx = curve.PolarCenter.x, cy = curve.PolarCenter.y;
    const double b = x == 0 ? 1e12 : R / std::fabs(x);
    g.Box.left = cx + sm_Near(R - b);
    g.Box.right = cx + sm_Near(R + b);
    g.Box.top = cy;
    g.Box.bottom = x >= 0 ? cy - sm_Near(2 * b) : cy + sm_Near(2 * b);
    // Where the impedance 0.003 + jx lies: its reflection coefficient on the rim.
    ComplexNumber reflection{0, 0};
    // The reflection coefficient is (z - 1)/(z + 1). For x = 1 this comes to about 0 + 0.997j, the
    // top of the chart; the small resistance keeps the point just inside the rim.
    DivideComplex(reflection, ComplexNumber{0.003 - 1, x}, ComplexNumber{0.003 + 1, x});
    g.Rim = DeviceXY{curve.ToDeviceInt(kAxisX, reflection.re), curve.ToDeviceInt(kAxisY, reflection.im)};
    const DeviceXY inner{cx + sm_Near(R) - 2, cy};
    // The ends trade places with the sign so that a counterclockwise sweep covers the piece inside
    // the chart in both halves. With a fixed order, one half would get the rest of its circle
    // instead.
    g.Start = x >= 0 ? g.Rim : inner;
    g.End = x >= 0 ? inner : g.Rim;
    return g;
}

// The radius is cut once and applied to all four sides, so the box stays centred exactly on
// PolarCenter.
DeviceRect ChartCircleRect(const PlotCurve& curve) {
    const int32_t e = sm_Trunc(curve.PolarRadius);
    return DeviceRect{curve.PolarCenter.x - e, curve.PolarCenter.y - e, curve.PolarCenter.x + e,
                      curve.PolarCenter.y + e};
}

std::vector<std::string> SmithCircleLabels(const PlotCurve& curve) {
    std::vector<std::string> labels;
    // A scale of 50 turns 0, 0.2, 0.5, 1 into the labels 0, 10, 25, 50.
    for (double r : kSmithResistances) labels.push_back(sm_Trimmed(r * curve.SmithScale));
    return labels;
}

std::vector<std::string> SmithArcLabels(const PlotCurve& curve) {
    std::vector<std::string> labels;
    // All positive values come before the negative ones; DrawSmithChart steps through its arcs in
    // this same order to find each label.
    for (double sign : {1.0, -1.0})
        for (double x : kSmithReactances) labels.push_back(sm_Trimmed(sign * x * curve.SmithScale));
    return labels;
}

std::vector<std::string> PolarRingLabels(const PlotCurve& curve, int textWidth100) {
    std::vector<std::string> labels;
    // Rings lie a tenth of the radius apart. With a radius of 200 and a text width of 24, the 20
    // units between rings are too few, so only rings 1, 3, 5, 7 and 9 get a label.
    const bool oddOnly = curve.PolarRadius * 0.1 < textWidth100;
    for (int k = 1; k <= 10; ++k) {
        if (oddOnly && k % 2 == 0) {
            // The empty entry holds the ring's place, so ring k is still found at index k - 1.
            labels.emplace_back();
            continue;
        }
        char buffer[64] = {};
        FormatValueWithSpec(&curve.ScaleFormat[kAxisY], buffer, sizeof buffer, k * 0.1 * curve.PolarMax, 0, 0);
        TrimNumberZeros(buffer);
        labels.emplace_back(buffer);
    }
    return labels;
}

// Gives the magnitude that the polar rim stands for. A finished run keeps the stored value;
// otherwise the samples are scanned, and 1.0 is the answer when no sample is above zero or the
// curve isn't polar.
double ComputePolarMax(CANDoc& doc, int curve, bool runFinished) {
    if (curve < 0 || curve >= doc.CurveCount()) return 1.0;
    const PlotCurve& c = doc.Curves[static_cast<size_t>(curve)];
    if (c.PlotType != kPlotPolar) return 1.0;
    if (runFinished) return c.PolarMax;
    double result = 1.0;
    // The smallest of the three counts, so a run whose first or last index isn't recorded yet is
    // left out, and a negative run count reads as none.
    const size_t runs =
        std::min({static_cast<size_t>(std::max(doc.Runs.Count, 0)), c.RunFirst.size(), c.RunLast.size()});
    for (size_t r = 0; r < runs; ++r) {
        double largest = 0;
        for (int i = c.RunFirst[r]; i <= c.RunLast[r]; ++i) {
            const double re = doc.GetValue(c.DataColumn[kSlotYRealPart], i);
            const double im = doc.GetValue(c.DataColumn[kSlotYImagPart], i);
            largest = std::max(largest, std::sqrt(re * re + im * im));
        }
        // Each run starts the scale anew; a run of zeros leaves it.
        if (largest > 0) result = largest;
    }
    return result;
}

void FillChartBackground(CDrawContext& dc, const PlotCurve& curve, const DeviceRect& ellipse, const PlotViewInfo& view,
                         bool drawingForOutput) {
    // Only the first curve of a plot fills, because the fill of a later one would cover what is
    // already drawn there.
    if (!dc.surface || curve.IndexInPlot != 0 || dc.technology != platform::kTechRasterDisplay || drawingForOutput)
        return;
    dc.surface->SaveState();
    // Without a pen the ellipse gets no outline of its own; restoring the state brings back the
    // caller's grid pen for the circles that follow.
    dc.SelectPenHandle(platform::PenDesc::Null());
    dc.SelectBrushHandle(platform::BrushDesc::Solid(dc.GetColorValue(view.BackgroundColor)));
    // The ellipse itself: the cell painted within the chart's elliptic region.
    dc.surface->Ellipse(sm_Rect(ellipse));
    dc.surface->RestoreState();
}

void DrawSmithChart(CDrawContext& dc, const PlotCurve& curve, const PlotViewInfo& view, bool drawingForOutput) {
    if (!dc.surface) return;
    dc.surface->SaveState();
    dc.surface->SetBackgroundMode(platform::BackgroundMode::Transparent);
    const double R = curve.PolarRadius;
    const DeviceXY centre = curve.PolarCenter;
    bool first = true;
    for (double r : kSmithResistances) {
        const DeviceRect box = ResistanceCircleRect(curve, r);
        if (first) {
            FillChartBackground(dc, curve, box, view, drawingForOutput);
        } else {
            // From the second circle on the inside stays hollow, since a filled one would paint
            // over the larger circles it lies in.
            dc.SelectBrushHandle(platform::BrushDesc::Null());
        }
        first = false;
        dc.surface->Ellipse(sm_Rect(box));
    }
    dc.surface->MoveTo(platform::Point{centre.x + sm_Trunc(R), centre.y});
    dc.surface->LineTo(platform::Point{centre.x - sm_Trunc(R), centre.y});
    const std::vector<std::string> arcLabels = SmithArcLabels(curve);
    size_t k = 0;
    for (double sign : {1.0, -1.0}) {
        for (double x : kSmithReactances) {
            const ReactanceArcGeometry arc = ReactanceArc(curve, sign * x);
            dc.surface->Arc(sm_Rect(arc.Box), platform::Point{arc.Start.x, arc.Start.y},
                            platform::Point{arc.End.x, arc.End.y});
            sm_Label(dc, arcLabels[k], sm_BoxBeside(dc, arcLabels[k], arc.Rim, centre));
            ++k;
        }
    }
    const std::vector<std::string> circleLabels = SmithCircleLabels(curve);
    const int h = dc.GetLineHeight();
    for (size_t i = 0; i < circleLabels.size(); ++i) {
        const DeviceRect box = ResistanceCircleRect(curve, kSmithResistances[i]);
        const int w = dc.GetTextWidth(circleLabels[i].c_str());
        // The label ends at the circle's left edge, one unit below the diameter. For r = 1 that
        // edge is the chart's centre; for r = 0 the label falls outside the rim.
        sm_Label(dc, circleLabels[i], platform::Rect{box.left - w, centre.y + 1, box.left, centre.y + 1 + h});
    }
    dc.surface->RestoreState();
}

void DrawPolarGrid(CDrawContext& dc, const PlotCurve& curve, const PlotViewInfo& view, bool drawingForOutput) {
    if (!dc.surface) return;
    dc.surface->SaveState();
    dc.surface->SetBackgroundMode(platform::BackgroundMode::Transparent);
    const double R = curve.PolarRadius;
    const int32_t cx = curve.PolarCenter.x, cy = curve.PolarCenter.y;
    const DeviceRect outer = ChartCircleRect(curve);
    FillChartBackground(dc, curve, outer, view, drawingForOutput);
    dc.surface->Ellipse(sm_Rect(outer));
    const int32_t e = sm_Trunc(R);
    dc.surface->MoveTo(platform::Point{cx + e, cy});
    dc.surface->LineTo(platform::Point{cx - e, cy});
    dc.SelectBrushHandle(platform::BrushDesc::Null());
    for (int k = 1; k <= 10; ++k) {
        const int32_t v = sm_Trunc(k * R * 0.1);
        dc.surface->Ellipse(platform::Rect{cx - v, cy - v, cx + v, cy + v});
    }
    // Each line runs through the centre to both rims, so six angles over half a turn give all
    // twelve spokes.
    for (int a = 0; a < 180; a += 30) {
        const double rad = a * sm_Pi / 180;
        const int32_t t = sm_Trunc(std::cos(rad) * R), h = sm_Trunc(std::sin(rad) * R);
        dc.surface->MoveTo(platform::Point{cx + t, cy + h});
        dc.surface->LineTo(platform::Point{cx - t, cy - h});
    }
    const std::vector<std::string> rings = PolarRingLabels(curve, dc.GetTextWidth("100"));
    const int lineHeight = dc.GetLineHeight();
    for (int k = 1; k <= 10; ++k) {
        const std::string& text = rings[static_cast<size_t>(k - 1)];
        if (text.empty()) continue;
        const int32_t left = cx - sm_Trunc(k * R * 0.1);
        const int w = dc.GetTextWidth(text.c_str());
        sm_Label(dc, text, platform::Rect{left - w, cy - lineHeight, left, cy});
    }
    for (int a = 0; a < 180; a += 30) {
        const double rad = a * sm_Pi / 180;
        const int32_t t = sm_Trunc(R * std::cos(rad)), h = sm_Trunc(R * std::sin(rad));
        // The end above-left of the centre reads 180 - a, the other (360 - a) mod 360.
        const DeviceXY ends[2] = {{cx - t, cy - h}, {cx + t, cy + h}};
        // Device Y grows downward, so angles are turned to read counterclockwise. For a = 30 the
        // ends read 150 and 330. From a = 120 on the cosine is negative, which puts the first end
        // at the upper right, where it reads 60.
        const int values[2] = {180 - a, (360 - a) % 360};
        for (int i = 0; i < 2; ++i) {
            const std::string text = std::to_string(values[i]);
            const DeviceXY p = ends[i];
            const int w = dc.GetTextWidth(text.c_str());
            const int left = p.x < cx ? p.x - w : p.x;
            const int top = p.y < cy ? p.y - lineHeight : p.y;
            sm_Label(dc, text, platform::Rect{left, top, left + w, top + lineHeight});
        }
    }
    dc.surface->RestoreState();
}

void PrepareComplexPlanes(CANDoc& doc, bool runFinished) {
    for (int i = 0; i < doc.CurveCount(); ++i) {
        PlotCurve& c = doc.Curves[static_cast<size_t>(i)];
        if (c.PlotType == kPlotPolar) c.PolarMax = ComputePolarMax(doc, i, runFinished);
        // A reflection coefficient of magnitude 1 lies on the rim, so a Smith chart needs no scan
        // of the data.
        if (c.PlotType == kPlotSmith) c.PolarMax = 1.0;
    }
}

void DrawComplexPlaneGrids(CDrawContext& dc, const CANDoc& doc, const PlotViewInfo& view, bool drawingForOutput) {
    if (!dc.surface) return;
    dc.surface->SaveState();
    // A grid in the background's colour would vanish, so its low four bits are flipped: 15 becomes
    // 0, 7 becomes 8.
    const int grid = view.GridColor == view.BackgroundColor ? view.GridColor ^ 15 : view.GridColor;
    dc.SelectPenHandle(platform::PenDesc::Solid(dc.GetColorValue(grid), 0));
    dc.SetTextColorIndex(view.TextColor);
    for (int i = 0; i < std::min(doc.PlottedCount, doc.CurveCount()); ++i) {
        const PlotCurve& c = doc.Curves[static_cast<size_t>(i)];
        // One grid per plot, drawn for its first curve. The negated comparison also turns away a
        // radius that is not a number.
        if (c.IndexInPlot != 0 || c.PlotNumber == 0 || !(c.PolarRadius > 0)) continue;
        if (c.PlotType == kPlotSmith) DrawSmithChart(dc, c, view, drawingForOutput);
        if (c.PlotType == kPlotPolar) DrawPolarGrid(dc, c, view, drawingForOutput);
    }
    dc.surface->RestoreState();
}

// Draws one run as connected points with the pen already selected in the painter. The curve index
// must be valid, as it isn't checked; a negative run becomes a huge unsigned value and is turned
// away by the size test. Both early returns leave the clip as it was.
void DrawComplexPlaneRun(CurvePainter& painter, int curve, int run) {
    CANDoc& doc = painter.doc();
    const PlotCurve& c = doc.Curves[static_cast<size_t>(curve)];
    if (c.PlotType == kPlotPolar && c.PolarMax == 0) return;
    const size_t r = static_cast<size_t>(run);
    if (r >= c.RunFirst.size() || r >= c.RunLast.size()) return;
    // A polar point is its complex value; a Smith point was stored already as
    // the reflection coefficient.
    auto device = [&](int q) {
        if (c.PlotType == kPlotPolar)
            return DeviceXY{c.ToDeviceInt(kAxisX, doc.GetValue(c.DataColumn[kSlotYRealPart], q)),
                            c.ToDeviceInt(kAxisY, doc.GetValue(c.DataColumn[kSlotYImagPart], q))};
        return DeviceXY{StoredPointToDevice(doc, curve, kAxisX, q), StoredPointToDevice(doc, curve, kAxisY, q)};
    };
    const DeviceRect circle = ChartCircleRect(c);
    SetCurveClip(painter.dc(), circle, kPlotPolar);
    // Token spacing starts afresh for this run, before any mode 3 call below relies on it.
    painter.DrawToken(1, curve, DeviceXY{});
    const int first = c.RunFirst[r], last = c.RunLast[r];
    DeviceXY previous{};
    for (int q = first; q <= last; ++q) {
        const DeviceXY p = device(q);
        if (q > first) painter.Line(previous.x, previous.y, p.x, p.y);
        if (painter.ViewOption(kViewTokens)) painter.DrawToken(3, curve, p);
        // TrackFrom holds back markers only. With a run starting at 100 and TrackFrom 2, the first
        // marker is at point 102, while lines and tokens begin with the run.
        if (painter.ViewOption(kViewDataPoints) && q - first >= c.TrackFrom)
            painter.DrawDataPointMarker(curve, p.x, p.y, run);
        previous = p;
    }
    // The caller's clip (the plot's own ellipse) holds for the runs after this one.
    SetCurveClip(painter.dc(), c.PlotRect, c.PlotType);
}
