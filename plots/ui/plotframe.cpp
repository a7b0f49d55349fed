/*
 * Computes where a plot window's frames, scales, legends and title go, and draws all of them
 * except the grids of Smith and polar plots. DrawPlotFrame is the full path: LayoutPlot fills in
 * the rectangles, transforms and label widths in the curves and the layout, and the drawing
 * functions then read them, so none of those gives right results before a layout has run. The
 * scale functions work twice, first only measuring label widths for LayoutPlot and later drawing
 * the same labels. The same range and step data feed the grid lines and the scale numbers, which
 * keeps the two in step. Curves with one PlotNumber share a frame, and the first of them stands
 * for the group.
 */
#include "plots/ui/plotframe.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "analysis/curvetables.h"
#include "core/numbers.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/cfanalysis.h"
#include "expr/complex.h"
#include "plots/g2ddoc.h"
#include "plots/ranges.h"
#include "plots/ui/zoom.h"
#include "shell/ui/colortable.h"
#include "shell/drawcontext.h"
#include "shell/ui/fonts.h"

namespace {

// Upper limit on the steps one axis may produce, both for grid lines and for drawn labels, however
// small the step is against the range.
constexpr int kMaxGridLines = 20000;
// Used while a linear scale is only being measured. LinearScaleValues leaves out the step values
// once their count reaches this limit, so the text of at most 101 of them is formatted and
// measured.
constexpr int kMaxMeasuredLabels = 101;
// Relative tolerance of one part in a million at both ends of a logarithmic range, so that a value
// which rounding put just past an end still counts as inside.
constexpr double kLogSlack = 1.000001;

using platform::Rect;

// Group numbers start at 1; a curve with the drawn flag but a PlotNumber of 0 or less belongs to
// no frame and is passed over.
bool pf_Plotted(const PlotCurve& c) { return (c.UseFlags & kCurveDrawn) != 0 && c.PlotNumber > 0; }

// A negative group stands for all groups, which is how DrawPlotFrame asks for the whole window.
bool pf_InGroup(const PlotCurve& c, int group) { return pf_Plotted(c) && (group < 0 || c.PlotNumber == group); }

int pf_Width(const CDrawContext& dc, const std::string& text) { return dc.GetTextWidth(text.c_str()); }

// The colours the frame is drawn in on this device.
struct FrameColors {
    int background = 15;
    int grid = 0;
    int baseline = 12;
};

// Picks colour indices that stay visible on this device. XOR with 15 takes the opposite of the
// sixteen indices: a grid of 15 on a background of 15 becomes 0, and 12 would become 3. A
// monochrome print draws grid and baseline in black, so a background that would come out black is
// turned white first.
FrameColors pf_Colors(const CDrawContext& dc, const PlotViewInfo& view) {
    FrameColors colors;
    colors.grid = view.GridColor == view.BackgroundColor ? view.GridColor ^ 15 : view.GridColor;
    colors.background = dc.monochrome ? kColorWhite : view.BackgroundColor;
    colors.baseline = view.BaselineColor;
    if (view.MonochromePrint) {
        colors.grid = colors.baseline = kColorBlack;
        if (dc.GetColorValue(colors.background) == dc.GetColorValue(kColorBlack)) colors.background = kColorWhite;
    }
    // The second test compares the device's colour values, not the indices, because two different
    // indices can end up as one colour on the device. It has to come after the monochrome changes,
    // which may have altered all three indices.
    const platform::Color background = dc.GetColorValue(colors.background);
    if (dc.GetColorValue(colors.grid) == background) colors.grid ^= 15;
    if (dc.GetColorValue(colors.baseline) == background) colors.baseline ^= 15;
    return colors;
}

// The short-lived state of drawing one group's grid lines.
struct GridDrawer {
    CDrawContext* dc = nullptr;
    platform::PenDesc boldPen, normalPen;
    // Has no device until DrawPlotGroup assigns one, which must happen before the first normal
    // line is drawn.
    LinePath normalPath{nullptr};
    int penWidth = 1;
    bool ruler = false, plusMark = false, marksOnly = false, byDivisions = false;
    // Device positions of the X grid lines, with xBold parallel to it. The X axis pass fills both
    // and the Y axis pass reads them to put a mark at each crossing, so X has to be drawn first
    // within a group.
    std::vector<int> xPositions;
    std::vector<char> xBold;

    // Bold lines go straight to the surface with a solid pen. Normal ones go through normalPath,
    // which was set up together with normalPen for the grid pattern.
    void Line(int x1, int y1, int x2, int y2, bool bold) {
        if (bold) {
            dc->SelectPenHandle(boldPen);
            dc->surface->Line(x1, y1, x2, y2);
        } else {
            dc->SelectPenHandle(normalPen);
            normalPath.MoveTo(x1, y1);
            normalPath.LineTo(x2, y2);
        }
    }
};

// Draws one grid line at device position p, as a full line, as ticks at both ends, or as marks at
// the crossings. A position on the frame's edge or outside is dropped, since the frame already has
// its own line there; such an X position is not recorded for the marks either.
void pf_DrawGridLine(GridDrawer& d, const DeviceRect& r, int axis, int p, bool bold) {
    // Length of a tick. With plus marks it follows the pen, so a pen of 1 gives 6; otherwise it is
    // a twentieth of the plot's shorter side, so a 400 by 200 plot gets ticks of 10.
    const int m = d.plusMark ? d.penWidth + 5 : std::min(r.right - r.left, r.bottom - r.top) / 20;
    const bool ticks = d.ruler || d.plusMark;
    if (axis == kAxisY) {
        if (!(r.top < p && p < r.bottom)) return;
        if (!d.marksOnly) {
            if (ticks) {
                d.Line(r.left + 1, p, r.left + 1 + m, p, bold);
                d.Line(r.right - m, p, r.right, p, bold);
            } else {
                d.Line(r.left + 1, p, r.right, p, bold);
            }
        }
        if (!d.plusMark) return;
        for (size_t i = 0; i < d.xPositions.size(); ++i) {
            const int x = d.xPositions[i];
            // A crossing is bold when either of its two lines is. Lines placed by equal divisions
            // have no major and minor kinds, so there all marks are normal.
            const bool b = (bold || d.xBold[i]) && !d.byDivisions;
            if (d.marksOnly) {
                // The circle's radius is half the pen width but at least 1: a pen of 1 gives a box
                // 3 units wide around the crossing, a pen of 6 one of 7.
                const int radius = std::max(1, d.penWidth / 2);
                d.dc->SelectPenHandle(b ? d.boldPen : d.normalPen);
                d.dc->SelectBrushHandle(platform::BrushDesc::Null());
                d.dc->surface->Ellipse(Rect{x - radius, p - radius, x + radius + 1, p + radius + 1});
            } else {
                const int o = d.penWidth + 4;
                d.Line(x - o, p, std::min(x + o, int(r.right)), p, b);
                d.Line(x, std::max(p - o, int(r.top)), x, p + o, b);
            }
        }
    } else {
        if (!(r.left < p && p < r.right)) return;
        if (!d.marksOnly) {
            if (ticks) {
                d.Line(p, r.top + 1, p, r.top + 1 + m, bold);
                d.Line(p, r.bottom - m, p, r.bottom, bold);
            } else {
                d.Line(p, r.top + 1, p, r.bottom, bold);
            }
        }
        if (d.plusMark) {
            // Remembered even when marksOnly kept the X line itself from being drawn, because the
            // Y pass still needs the position.
            d.xPositions.push_back(p);
            d.xBold.push_back(bold ? 1 : 0);
        }
    }
}

// The group's first plotted curve in array order, whose rectangle and plot type are taken for the
// whole group; -1 when nothing is plotted in it.
int pf_FirstOfGroup(const PlotCurveArray& curves, int group) {
    for (size_t i = 0; i < curves.size(); ++i)
        if (pf_Plotted(curves[i]) && curves[i].PlotNumber == group) return int(i);
    return -1;
}

// Tells whether the axis is divided by its own grid step. A step of zero, infinity or NaN, or the
// view's GridByDivisions, sends both the grid and the labels to equal divisions instead.
bool pf_HasStep(const PlotCurve& c, int axis, const PlotViewInfo& view) {
    return c.GridStep[axis] != 0 && std::isfinite(c.GridStep[axis]) && !view.GridByDivisions;
}

// One label: its text and where it goes. An empty rectangle means nowhere.
struct PlacedLabel {
    std::string text;
    Rect rect{0, 0, 0, 0};
    bool decade = false;
    // Cleared in pf_LogLabels when the label has no place or gives way to another one; linear
    // labels are filtered before they are stored and leave it alone.
    bool visible = true;
};

// Rectangles that only share an edge do not intersect, so labels may stand directly against each
// other: 0 to 10 and 10 to 20 are both kept.
bool pf_Intersects(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Where a scale label of `value` goes; empty when it is not drawn.
Rect pf_PlaceLabel(const CDrawContext& dc, const PlotCurveArray& curves, int curve, int axis, double value, int width,
                   const PlotLayout& layout, const PlotViewInfo& view) {
    const PlotCurve& c = curves[size_t(curve)];
    const int L = layout.LineHeight;
    const int p = c.ToDevice(axis, value);
    if (axis == kAxisY) {
        // Y scales of one group stand side by side, slot 0 next to the frame and each further slot
        // one ScaleLabelWidth to the left. With the frame at 100, a width of 30 and slot 1, the
        // label's right edge is 100 - 2 - 30 = 68. This relies on MeasureScaleArea having given
        // all curves of the group the same width.
        const int right = c.PlotRect.left - 2 - c.ScaleLabelWidth * YScaleSlot(curves, curve);
        return Rect{right - width, p - L / 2, right, p - L / 2 + L};
    }
    (void)dc;
    int x = p - width / 2;
    // The label is centred under its value, then moved right to start no earlier than the frame,
    // then left to end inside the drawing area. The right limit is applied last and may push a
    // wide label back past the frame's left edge; beyond half a character it is given up, which
    // the empty rectangle tells the caller.
    x = std::max(x, int(c.PlotRect.left));
    x = std::min(x, int(view.DrawArea.right) - 1 - width);
    if (x < c.PlotRect.left - layout.CharWidth / 2) return Rect{0, 0, 0, 0};
    return Rect{x, c.PlotRect.bottom + 1, x + width, c.PlotRect.bottom + 1 + L};
}

void pf_DrawLabel(CDrawContext& dc, const PlacedLabel& label, int axis) {
    Rect r = label.rect;
    unsigned flags = platform::TextBox::SingleLine | platform::TextBox::NoClip;
    if (axis == kAxisY) flags |= platform::TextBox::Right;
    dc.DrawTextAligned(label.text, r, flags);
}

// Colours the scale numbers of an axis are drawn in.
int pf_ScaleColor(const PlotCurve& c, int axis, const PlotViewInfo& view) {
    // A curve's own Y scale carries the curve's colour so the two can be matched. The X scale, and
    // a Y scale shared by the curves of a rectangular plot, take the plot's text colour.
    if (axis == kAxisY && (!view.SameYScales || c.PlotType != kPlotRectangular)) return CurveTextColor(c, view);
    return view.TextColor;
}

// Probe modes 1 and 3 show the curves alone.
bool pf_LegendsHidden(const PlotViewInfo& view) { return view.ProbeMode == 1 || view.ProbeMode == 3; }

// Removes blanks at both ends but no tabs or other white space; a text of blanks only becomes
// empty.
std::string pf_Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Values of grids and scales

std::vector<GridValue> LinearGridValues(double low, double high, double step, double minorStep, int divisions,
                                        bool byDivisions, int axisPixels) {
    std::vector<GridValue> lines;
    step = std::fabs(step);
    // Without a usable step the range is cut into equal parts, giving n + 1 lines with both ends
    // included and none bold: 0 to 10 in 5 divisions gives 0, 2, 4, 6, 8, 10. The ends are not
    // swapped here, so a reversed range runs from its low field downwards.
    if (!(step > 0) || !std::isfinite(step) || byDivisions) {
        const int n = std::max(divisions, 1);
        for (int i = 0; i <= n; ++i) lines.push_back({low + i * (high - low) / n, false});
        return lines;
    }
    if (low > high) std::swap(low, high);
    if (!std::isfinite(low) || !std::isfinite(high)) return lines;
    // Moves low up to the first multiple of the step. fmod works on the absolute value, so the two
    // signs differ: with a step of 5, -7 leaves 2 and becomes -5, while 7 leaves 2 and needs 3
    // more to reach 10.
    const double remainder = std::fmod(std::fabs(low), step);
    if (remainder != 0) low += low < 0 ? remainder : step - remainder;
    // The small addition keeps a quotient such as 2.9999999999 from losing its last line. The
    // count is negative when no multiple of the step lies in the range; that case, and more than
    // ten lines per pixel, gives no lines at all.
    const double count = std::floor((high - low) / step + 1e-9);
    if (count < 0 || count > 10.0 * axisPixels) return lines;
    const int n = static_cast<int>(std::min<double>(count, kMaxGridLines));
    for (int i = 0; i <= n; ++i) {
        const double v = low + i * step;
        const bool bold = minorStep != 0 && std::fmod(std::fabs(v) + step * 1e-14, std::fabs(minorStep)) < step * 1e-13;
        lines.push_back({v, bold});
    }
    return lines;
}

// Walks a logarithmic range from the start of low's decade, adding one decade unit at a time. For
// 20 to 300 it gives 10, 20 and so on to 100, then 200 and 300. Grid lines and labels both come
// from this sequence. A range whose upper end is not positive, or with an end that is not finite,
// gives nothing.
std::vector<LogScaleValue> LogScaleSequence(double low, double high) {
    std::vector<LogScaleValue> values;
    if (low > high) std::swap(low, high);
    if (!(high > 0) || !std::isfinite(high) || !std::isfinite(low)) return values;
    const double limit = high * kLogSlack;
    double value = DecadeFloor(low);
    double previousStep = -1e10;
    int counter = 1;
    // 1e-50 to 1e308 is at most a few thousand values; the bound only guards.
    while (value <= limit && values.size() < 10000) {
        const double step = DecadeFloor(value);
        LogScaleValue entry;
        entry.Value = value;
        // Set at the first value of each decade, recognised by the changed step, and also at the
        // last value inside the range, so that the upper end gets a line and a label. In 20 to 300
        // that marks 10, 100 and 300.
        entry.Decade = std::fabs((step - previousStep) / std::max(step, previousStep)) > 1e-6 || limit < value + step;
        counter = entry.Decade ? 1 : counter + 1;
        entry.Counter = counter;
        // Values under the range are still returned, because the counter has to start at the
        // decade: for a range from 20, the value 20 must have Counter 2 for the 2-and-5 choice to
        // work. Callers must skip these entries.
        entry.Below = value < low / kLogSlack;
        values.push_back(entry);
        previousStep = step;
        // Snapped to the step so that 0.1 + 0.1 + ... lands on 1 exactly.
        value = std::round((value + step) / step) * step;
    }
    return values;
}

std::vector<double> LogGridValues(double low, double high, bool minorLogGrids, bool minorLog25) {
    std::vector<double> lines;
    for (const LogScaleValue& v : LogScaleSequence(low, high)) {
        // minorLog25 takes precedence over minorLogGrids. Without it the first value inside the
        // range also gets a line, even if it is no decade. For 20 to 300 with both options off the
        // lines are 20, 100 and 300; with minorLog25 they are 20, 50, 100, 200 and 300.
        const bool line = v.Decade || (minorLog25 ? (v.Counter == 2 || v.Counter == 5) : minorLogGrids) ||
                          (lines.empty() && !minorLog25);
        if (line && !v.Below) lines.push_back(v.Value);
    }
    return lines;
}

// Values for the labels of a linear scale: the multiples of the step, plus each range end that is
// not a multiple, marked as End. For -7 to 12 with a step of 5 this gives -7 (End), -5, 0, 5, 10
// and 12 (End).
std::vector<ScaleValue> LinearScaleValues(double low, double high, double step, int maxCount) {
    std::vector<ScaleValue> values;
    step = std::fabs(step);
    if (low > high) std::swap(low, high);
    if (!(step > 0) || !std::isfinite(low) || !std::isfinite(high)) return values;
    const double remainder = std::fmod(std::fabs(low), step);
    double first = low;
    if (remainder != 0) {
        values.push_back({low, true});
        first += low < 0 ? remainder : step - remainder;
    }
    const double count = std::floor((high - first) / step + 1e-9);
    // Too many steps drop all the step values but not the off-step ends. A maxCount of 0 therefore
    // asks for the ends alone.
    if (count >= 0 && count < maxCount) {
        for (int i = 0; i <= int(count); ++i) {
            const double v = first + i * step;
            if (v >= low && v <= high) values.push_back({v, false});
        }
    }
    if (std::fmod(std::fabs(high), step) != 0) values.push_back({high, true});
    return values;
}

// ---------------------------------------------------------------------------
// Scales

namespace {

std::string pf_LabelText(const PlotCurve& curve, int axis, double value, int digits) {
    char buffer[64] = {};
    // With a prefix in the axis title the numbers go without their letter. A
    // "None" axis gives every number its letter: the range's own on a linear
    // axis, each value's own on a logarithmic one, whose decades no single
    // multiplier shows.
    FormatSpec format = curve.ScaleFormat[axis];
    // Works on a copy of the curve's format, so pf_LinearTexts can try more digits without
    // changing the curve.
    format.digits = static_cast<int16_t>(digits);
    int mode = kFormatFixedScale | kFormatFixedScaleNoLetter;
    if (curve.ScaleFactorIsNone(axis)) mode = curve.AxisLinear[axis] ? kFormatFixedScale : 0;
    // A value's own suffix is the short one ("M" for mega), as the fixed letters are.
    const int flags = mode == 0 && format.style == 0 ? kNumCommasOrAlternate : 0;
    FormatValueWithSpec(&format, buffer, sizeof buffer, value, mode, flags);
    return pf_Trim(buffer);
}

// The texts of a linear scale's values. A range narrower than the format's
// digits can tell apart (data that moves by nanovolts around 10 V) gets more
// digits, so that no two grid lines carry the same number.
std::vector<std::string> pf_LinearTexts(const PlotCurve& curve, int axis, const std::vector<ScaleValue>& values) {
    std::vector<std::string> texts;
    // Values that differ by rounding only (a grid line at 20n and a range end
    // at 19.99999999n) are one value: telling them apart would need every digit.
    double low = 0, high = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i == 0 || values[i].Value < low) low = values[i].Value;
        if (i == 0 || values[i].Value > high) high = values[i].Value;
    }
    // Differences up to a billionth of the labelled span count as rounding; for labels from 0 to
    // 10 that is 1e-8.
    const double same = (high - low) * 1e-9;
    // Starts with the format's own digits and formats all values again with one more as long as
    // two neighbours that really differ have the same text. Comparing neighbours is enough because
    // the values come in order. The limit of 16 ends the search for values that no double could
    // tell apart. The result has one text per value, at the same index.
    for (int digits = std::max<int>(curve.ScaleFormat[axis].digits, 0);; ++digits) {
        texts.clear();
        bool distinct = true;
        for (size_t i = 0; i < values.size(); ++i) {
            // A rounding away from zero is zero, not a number in E notation.
            const double value = std::abs(values[i].Value) <= same ? 0.0 : values[i].Value;
            texts.push_back(pf_LabelText(curve, axis, value, digits));
            if (i > 0 && std::abs(values[i].Value - values[i - 1].Value) > same && texts[i] == texts[i - 1])
                distinct = false;
        }
        if (distinct || digits >= 16) return texts;
    }
}

}  // namespace

// Uses the format's digits as they are, without the search for distinct texts that linear scales
// get; the logarithmic labels come from here.
std::string ScaleLabelText(const PlotCurve& curve, int axis, double value) {
    return pf_LabelText(curve, axis, value, curve.ScaleFormat[axis].digits);
}

// Counts the curves of the same group that stand earlier in the array and draw a Y scale of their
// own. The first owner gets slot 0, so a change in curve order also moves the scales.
int YScaleSlot(const PlotCurveArray& curves, int curve) {
    const PlotCurve& c = curves[size_t(curve)];
    int slot = 0;
    for (int i = 0; i < curve; ++i) {
        const PlotCurve& other = curves[size_t(i)];
        if (pf_Plotted(other) && other.PlotNumber == c.PlotNumber && other.DrawsYScale) ++slot;
    }
    return slot;
}

namespace {

// The labels of a linear scale: returns the widest; with `place` the labels
// that are drawn go into `out` in drawing order, with their rectangles.
int pf_LinearLabels(const CDrawContext& dc, const PlotCurveArray& curves, int curve, int axis, bool place,
                    const PlotLayout& layout, const PlotViewInfo& view, std::vector<PlacedLabel>* out) {
    const PlotCurve& c = curves[size_t(curve)];
    std::vector<ScaleValue> values;
    if (!pf_HasStep(c, axis, view)) {
        // Measuring happens before LayoutPlot has set this pass's rectangles and transforms, so
        // the division count comes straight from the layout, raised to 1 since it divides the span
        // below.
        const int n = place ? GridDivisionCount(curves, layout, curve, axis) : std::max(layout.GridDivisions[axis], 1);
        const double span = c.RangeSpan[axis] != 0 ? c.RangeSpan[axis] : c.RangeHigh[axis] - c.RangeLow[axis];
        for (int i = 0; i <= n; ++i) {
            double v = c.RangeLow[axis] + i * span / n;
            // Removes the rounding left over where the scale passes zero, so that a value like
            // 1e-17 on a range of 10 is labelled as 0.
            if (std::fabs(v) < 1e-10 * std::fabs(span)) v = 0;
            values.push_back({v, false});
        }
    } else {
        const int pixels = axis == kAxisX ? c.PlotWidth : c.PlotHeight;
        const double count = std::fabs((c.RangeHigh[axis] - c.RangeLow[axis]) / c.GridStep[axis]);
        int maxCount = place ? kMaxGridLines : kMaxMeasuredLabels;
        // The same limit of ten per pixel at which LinearGridValues gives no lines. With maxCount
        // at 0 the scale shows its off-step ends only.
        if (place && count > 10.0 * pixels) maxCount = 0;
        values = LinearScaleValues(c.RangeLow[axis], c.RangeHigh[axis], c.GridStep[axis], maxCount);
    }
    const std::vector<std::string> texts = pf_LinearTexts(c, axis, values);
    int widest = 0;
    Rect previous{0, 0, 0, 0};
    bool havePrevious = false;
    for (size_t i = 0; i < values.size(); ++i) {
        const ScaleValue& v = values[i];
        PlacedLabel label;
        label.text = texts[i];
        const int width = pf_Width(dc, label.text);
        // The widest text counts even if its label is then not drawn, so the measured and the
        // drawing pass do not depend on which labels find room.
        widest = std::max(widest, width);
        if (!place) continue;
        label.rect = pf_PlaceLabel(dc, curves, curve, axis, v.Value, width, layout, view);
        if (label.rect.right <= label.rect.left) continue;
        // Compares with the last label kept, not the last one tried. On the Y axis a label that
        // would cover it is left out, so the low end wins. On the X axis only a closing off-step
        // end gives way: for -7 to 12 in steps of 5 the 12 is dropped when the 10 reaches into it.
        if (havePrevious) {
            if (axis == kAxisY && pf_Intersects(label.rect, previous)) continue;
            if (axis == kAxisX && v.End && i + 1 == values.size() && previous.right > label.rect.left) continue;
        }
        out->push_back(label);
        previous = label.rect;
        havePrevious = true;
    }
    return widest;
}

// The same for a logarithmic scale; throws std::bad_alloc.
int pf_LogLabels(const CDrawContext& dc, const PlotCurveArray& curves, int curve, int axis, bool place,
                 const PlotLayout& layout, const PlotViewInfo& view, std::vector<PlacedLabel>* out) {
    const PlotCurve& c = curves[size_t(curve)];
    // Labels on all minor values need both the minor grid lines and the label option; one of them
    // alone is not enough.
    const bool minorAll = (view.ViewOptions & kViewMinorLogGrids) && view.LabelAllMinorGrids;
    std::vector<PlacedLabel> labels;
    // Stores a label and returns its text width. While only measuring, the rectangle stays empty
    // and the label counts as not visible, which does no harm because that pass returns before the
    // labels are used.
    auto add = [&](double value, bool decade) {
        PlacedLabel label;
        label.text = ScaleLabelText(c, axis, value);
        label.decade = decade;
        const int width = pf_Width(dc, label.text);
        if (place) label.rect = pf_PlaceLabel(dc, curves, curve, axis, value, width, layout, view);
        label.visible = label.rect.right > label.rect.left;
        labels.push_back(label);
        return width;
    };
    int widest = 0;
    bool placed = false;
    const double high = std::max(c.RangeLow[axis], c.RangeHigh[axis]);
    for (const LogScaleValue& v : LogScaleSequence(c.RangeLow[axis], c.RangeHigh[axis])) {
        // The same choice as in LogGridValues, so labels fall on grid lines; the first value
        // inside the range is labelled when the 2-and-5 option is off.
        const bool label = v.Decade || minorAll || (view.MinorLogGrids25 && (v.Counter == 2 || v.Counter == 5)) ||
                           (!placed && !view.MinorLogGrids25);
        if (!label || v.Below) continue;
        widest = std::max(widest, add(v.Value, v.Decade));
        placed = true;
    }
    // The upper end is added in any case, as a plain label. Where the sequence already ended on
    // it, as 300 does for 20 to 300, the two share one rectangle; the sequence's entry is marked
    // as a decade, so it is handled first and hides this copy.
    widest = std::max(widest, add(high, false));
    if (!place) return widest;
    // Labels that overlap give way: decades first, then in order from the low end.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < labels.size(); ++i) {
            if (!labels[i].visible || (pass == 0 && !labels[i].decade)) continue;
            // Widened by 2 on each side, so neighbouring labels keep a small gap and are not
            // merely free of overlap.
            Rect wide = labels[i].rect;
            wide.left -= 2;
            wide.right += 2;
            for (size_t j = 0; j < labels.size(); ++j)
                if (j != i && labels[j].visible && pf_Intersects(wide, labels[j].rect)) labels[j].visible = false;
        }
    }
    int drawn = 0;
    for (const PlacedLabel& label : labels) {
        if (!label.visible) continue;
        out->push_back(label);
        ++drawn;
    }
    // One number cannot show a scale. When fewer than two labels are left, both ends are added
    // with no overlap test; only an end without a place is left out.
    if (drawn < 2) {
        const double low = std::min(c.RangeLow[axis], c.RangeHigh[axis]);
        for (double end : {low, high}) {
            PlacedLabel label;
            label.text = ScaleLabelText(c, axis, end);
            label.rect = pf_PlaceLabel(dc, curves, curve, axis, end, pf_Width(dc, label.text), layout, view);
            if (label.rect.right > label.rect.left) out->push_back(label);
        }
    }
    return widest;
}

}  // namespace

// Gives the texts and rectangles that the drawing functions would use, without drawing. Unlike
// DrawLogScale it does not catch std::bad_alloc, so the caller has to expect it. A plot that is
// not rectangular has no such labels and gives an empty list.
std::vector<ScaleLabel> PlaceScaleLabels(const CDrawContext& dc, const PlotCurveArray& curves, int curve, int axis,
                                         const PlotLayout& layout, const PlotViewInfo& view) {
    std::vector<PlacedLabel> placed;
    if (curves[size_t(curve)].PlotType != kPlotRectangular) return {};
    if (curves[size_t(curve)].AxisLinear[axis])
        pf_LinearLabels(dc, curves, curve, axis, true, layout, view, &placed);
    else
        pf_LogLabels(dc, curves, curve, axis, true, layout, view, &placed);
    std::vector<ScaleLabel> labels;
    for (const PlacedLabel& label : placed) labels.push_back({label.text, label.rect});
    return labels;
}

// Returns the widest label width in both modes; with draw false, as MeasureScaleArea calls it,
// nothing is painted. A plot that is not rectangular answers with the width of "180", the same
// text whose width LayoutPlot keeps free beside such plots.
int DrawLinearScale(CDrawContext& dc, PlotCurveArray& curves, int curve, int axis, bool draw, const PlotLayout& layout,
                    const PlotViewInfo& view) {
    const PlotCurve& c = curves[size_t(curve)];
    if (c.PlotType != kPlotRectangular) return pf_Width(dc, "180");
    std::vector<PlacedLabel> labels;
    const int widest = pf_LinearLabels(dc, curves, curve, axis, draw, layout, view, &labels);
    if (!draw) return widest;
    dc.SetTextColorIndex(pf_ScaleColor(c, axis, view));
    for (const PlacedLabel& label : labels) pf_DrawLabel(dc, label, axis);
    return widest;
}

int DrawLogScale(CDrawContext& dc, PlotCurveArray& curves, int curve, int axis, bool draw, const PlotLayout& layout,
                 const PlotViewInfo& view) {
    const PlotCurve& c = curves[size_t(curve)];
    std::vector<PlacedLabel> labels;
    int widest = 0;
    // When memory runs out the assignment does not take place and the width stays 0.
    // MeasureScaleArea then reserves only its fixed margin, and the rest of the plot is still
    // drawn.
    try {
        widest = pf_LogLabels(dc, curves, curve, axis, draw, layout, view, &labels);
    } catch (const std::bad_alloc&) {
        // The scale goes without labels.
        Reporter().Report(MessageRequest(kResultNoMemory));
        return widest;
    }
    if (!draw) return widest;
    dc.SetTextColorIndex(pf_ScaleColor(c, axis, view));
    for (const PlacedLabel& label : labels) pf_DrawLabel(dc, label, axis);
    return widest;
}

// ---------------------------------------------------------------------------
// Frames and grids

bool FixCurveContrast(PlotCurve& curve, const PlotViewInfo& view) {
    // Changes the curve's stored style, not just the colour used for this drawing, and reports
    // whether it did.
    bool changed = false;
    // A curve's own text colour that equals the plot's text would not tell
    // the curve apart, unless it is the curve's own line colour: then its
    // legend and scale match the curve (the first default curve and the
    // default text are both blue).
    const bool plainText = curve.Style.textColor == view.TextColor && curve.Style.textColor != curve.Style.lineColor;
    // A line in the background colour could not be seen.
    if (curve.Style.lineColor == view.BackgroundColor) {
        // Done before the text takes the line colour, so that the text gets the corrected one: a
        // line of 15 on a background of 15 becomes 0, and a plain text then follows it to 0.
        curve.Style.lineColor ^= 15;
        changed = true;
    }
    // The text takes the curve's line colour, not the inverse of its own: a
    // curve whose line alone was given another colour keeps the default text
    // (blue, the plot's text), and its name and scale would turn olive, a
    // colour nobody chose, instead of showing the curve's colour.
    if (plainText) {
        curve.Style.textColor = curve.Style.lineColor;
        changed = true;
    }
    return changed;
}

// Avoids text in the background colour for this drawing only; the curve's style stays as it is.
int CurveTextColor(const PlotCurve& curve, const PlotViewInfo& view) {
    const int color = curve.Style.textColor;
    return color == view.BackgroundColor ? color ^ 15 : color;
}

// Draws the frames first and the grid lines second, for one group or, with a negative number, for
// all. The surface state is saved around both, so the pens, the brush and the background mode set
// here do not reach the caller.
void DrawPlotGroup(CDrawContext& dc, PlotCurveArray& curves, const PlotLayout& layout, const PlotViewInfo& view,
                   int group) {
    if (!dc.surface) return;
    const FrameColors colors = pf_Colors(dc, view);
    const int penWidth = std::max(view.GridWidth, 1);
    dc.surface->SaveState();
    platform::PenDesc framePen = platform::PenDesc::Solid(dc.GetColorValue(colors.grid), penWidth);
    dc.SelectPenHandle(framePen);
    dc.SelectBrushHandle(platform::BrushDesc::Null());
    for (int g = 1; g <= layout.PlotGroupCount; ++g) {
        if (group >= 0 && g != group) continue;
        const int first = pf_FirstOfGroup(curves, g);
        if (first < 0) continue;
        const PlotCurve& c = curves[size_t(first)];
        // Smith and polar grids belong to their own drawer.
        if (c.PlotType != kPlotRectangular) continue;
        // Moves the rectangle in by half the pen, so that a wide frame line stays on the plot's
        // own area: a pen of 3 moves each side in by 1.
        const int half = penWidth / 2;
        dc.surface->Rectangle(Rect{c.PlotRect.left + half, c.PlotRect.top + half, c.PlotRect.right + 1 - half,
                                   c.PlotRect.bottom + 1 - half});
    }

    GridDrawer drawer;
    drawer.dc = &dc;
    drawer.penWidth = penWidth;
    drawer.ruler = (view.ViewOptions & kViewRuler) != 0;
    drawer.plusMark = view.PlusMark;
    const bool bothGrids = (view.ViewOptions & kViewHorizontalGrids) && (view.ViewOptions & kViewVerticalGrids);
    // With plus marks but not both grids switched on, no lines are drawn at all and the crossings
    // are shown as small circles.
    drawer.marksOnly = view.PlusMark && !bothGrids;
    drawer.byDivisions = view.GridByDivisions;
    drawer.boldPen = platform::PenDesc::Solid(dc.GetColorValue(colors.grid), penWidth);
    drawer.normalPath = LinePath(&dc);
    // Sets up the pen and the path as a pair for the grid pattern. The path must already have its
    // device, hence the assignment just before.
    MakeStyledPenFromIndex(drawer.normalPen, drawer.normalPath, 0, penWidth, view.GridPattern, colors.grid);
    dc.surface->SetBackgroundMode(platform::BackgroundMode::Transparent);

    for (size_t i = 0; i < curves.size(); ++i) {
        PlotCurve& c = curves[i];
        if (!pf_InGroup(c, group) || c.PlotType != kPlotRectangular) continue;
        // The grid belongs to the group, so only its first curve draws it. The recorded X
        // positions are cleared here, or the marks of the previous frame would appear in this one.
        if (c.IndexInPlot == 0) {
            drawer.xPositions.clear();
            drawer.xBold.clear();
            for (int axis = kAxisX; axis <= kAxisY; ++axis) {
                if (axis == kAxisY && c.PlotDigital == 1) continue;
                // The option named horizontal governs the divisions of the X axis, whose lines run
                // from top to bottom, and the vertical one those of the Y axis.
                const int option = axis == kAxisX ? kViewHorizontalGrids : kViewVerticalGrids;
                // Plus marks need the positions of both axes, so an axis is worked out even when
                // its own grid is switched off.
                if (!(view.ViewOptions & option) && !view.PlusMark) continue;
                std::vector<GridValue> lines;
                if (c.AxisLinear[axis]) {
                    const int n = GridDivisionCount(curves, layout, int(i), axis);
                    const bool byDivisions = !pf_HasStep(c, axis, view);
                    // Equal divisions run over low plus RangeSpan, the same span pf_LinearLabels
                    // divides, so the lines meet their numbers.
                    const double high = byDivisions ? c.RangeLow[axis] + c.RangeSpan[axis] : c.RangeHigh[axis];
                    lines = LinearGridValues(c.RangeLow[axis], high, c.GridStep[axis], c.MinorStep[axis], n,
                                             byDivisions, axis == kAxisX ? c.PlotWidth : c.PlotHeight);
                } else {
                    for (double v : LogGridValues(c.RangeLow[axis], c.RangeHigh[axis],
                                                  (view.ViewOptions & kViewMinorLogGrids) != 0, view.MinorLogGrids25))
                        lines.push_back({v, false});
                }
                for (const GridValue& line : lines)
                    pf_DrawGridLine(drawer, c.PlotRect, axis, c.ToDevice(axis, line.Value), line.Bold);
            }
        }
        // Each curve with a Y scale of its own can have its zero at another height, so this runs
        // for all such curves and not just the group's first. A zero on the frame's edge or
        // outside draws nothing.
        if ((view.ViewOptions & kViewBaseline) && c.PlotDigital != 1 && c.DrawsYScale) {
            const int y = c.ToDevice(kAxisY, 0);
            if (c.PlotRect.top < y && y < c.PlotRect.bottom) {
                dc.SelectPenHandle(platform::PenDesc::Solid(dc.GetColorValue(colors.baseline), penWidth));
                dc.surface->Line(c.PlotRect.left, y, c.PlotRect.right - penWidth / 2, y);
            }
        }
    }
    dc.surface->RestoreState();
}

// Draws the numbers at the frame of one curve. The group's first curve clears the margins and
// draws the X scale; a Y scale is drawn only by a curve that owns one and is not in a digital
// plot. The first curve therefore has to come before the others, or its clearing would wipe out
// their scales.
void DrawCurveScales(CDrawContext& dc, PlotCurveArray& curves, int curve, const PlotLayout& layout,
                     const PlotViewInfo& view) {
    PlotCurve& c = curves[size_t(curve)];
    if (!dc.surface || c.PlotType != kPlotRectangular) return;
    const int L = layout.LineHeight;
    // Clears only on a display that has no clip rectangle set. The strip on the left is shifted up
    // by half a line, because Y numbers are centred on their value and reach half a line above the
    // frame.
    if (c.IndexInPlot == 0 && view.Display && !view.ClipRectSet) {
        const platform::Color background = dc.GetColorValue(pf_Colors(dc, view).background);
        dc.surface->FillRect(Rect{c.PlotRect.left, c.PlotRect.bottom + 1, c.CellRect.right, c.CellRect.bottom + 1},
                             background);
        // The frame's left edge stays.
        dc.surface->FillRect(
            Rect{c.CellRect.left, c.CellRect.top - L / 2, c.PlotRect.left, c.CellRect.bottom - L / 2 + 1}, background);
    }
    dc.surface->SetBackgroundMode(platform::BackgroundMode::Transparent);
    if (c.IndexInPlot == 0) {
        if (c.AxisLinear[kAxisX])
            DrawLinearScale(dc, curves, curve, kAxisX, true, layout, view);
        else
            DrawLogScale(dc, curves, curve, kAxisX, true, layout, view);
    }
    if (c.DrawsYScale && c.PlotDigital != 1) {
        if (c.AxisLinear[kAxisY])
            DrawLinearScale(dc, curves, curve, kAxisY, true, layout, view);
        else
            DrawLogScale(dc, curves, curve, kAxisY, true, layout, view);
    }
}

// ---------------------------------------------------------------------------
// Legends and title

std::string SlopeCellText(const PlotCurve& curve, int denominatorAxis, int numeratorAxis, int method) {
    auto cursor = [&](int axis, int which) { return axis == kAxisX ? curve.CursorX[which] : curve.CursorY[which]; };
    const double dn = cursor(numeratorAxis, 1) - cursor(numeratorAxis, 0);
    double value = 0;
    const double l = cursor(denominatorAxis, 0), r = cursor(denominatorAxis, 1);
    // An axis against itself has slope 1. Method 0 divides by the plain distance, 1 by octaves and
    // 2 by decades. With X cursors at 100 and 1000 and Y falling by 20, method 2 gives -20; one
    // decade is about 3.32 octaves, so method 1 gives about -6.02.
    if (denominatorAxis == numeratorAxis) {
        value = 1;
    } else if (method == 0) {
        const double dd = r - l;
        if (dd == 0) return "INF";
        value = dn / dd;
    } else if (method == 1 || method == 2) {
        // A ratio cannot be taken from a left cursor at 0, so the cell shows the same text as
        // method 0 does for two cursors at one place.
        if (l == 0) return "INF";
        const double decades = std::log10(r / l);
        value = dn / (method == 1 ? decades / std::log10(2.0) : decades);
    } else {
        return "";
    }
    char buffer[50];
    FormatNumber(buffer, sizeof buffer, value, 3, 'E', 0x12);
    return buffer;
}


// Does one of two separate jobs: without values it draws only the axis title, with values only the
// number fields beside it. Keeping them apart lets the numbers be renewed as cursors move while
// the titles stay. The X entry is drawn once per rectangular plot, by the group's first curve.
void DrawLegendEntry(CDrawContext& dc, const PlotCurveArray& curves, int curve, int axis, bool withValues,
                     const PlotLayout& layout, const PlotViewInfo& view) {
    const PlotCurve& c = curves[size_t(curve)];
    if (!dc.surface || pf_LegendsHidden(view)) return;
    if (axis == kAxisX && (c.PlotType != kPlotRectangular || c.IndexInPlot != 0)) return;
    const int L = layout.LineHeight;
    const int x = axis == kAxisY ? c.LegendX : c.XLabelX;
    const int y = axis == kAxisY ? c.LegendY : c.XLabelY;
    const bool digitalEntry = axis == kAxisY && c.PlotDigital == 1;
    const bool narrow = (axis == kAxisY && c.IsDigital) || view.ProbeMode != 0;
    // A digital curve or a probe mode gets room for 2 characters, other values for 17. LayoutPlot
    // reserves its space with the same numbers, so change both together.
    const int readout = dc.GetTextWidth("0") * (narrow ? 2 : 17);
    const int column = view.CursorColumnWidth > 0 ? view.CursorColumnWidth : dc.GetTextWidth("0") * 17;
    int clipRight = view.CursorMode ? x + column : int(c.PlotRect.right);
    if (digitalEntry) {
        // In a digital plot the entry stands left of the frame, and in cursor mode two columns of
        // that area go to the cursor values. With an area of 300 and columns of 100, the title
        // keeps 100.
        const int room = view.CursorMode ? layout.ScaleAreaWidth - 2 * column : layout.ScaleAreaWidth;
        clipRight = std::min<int>(c.PlotRect.left, x + room + 1);
    }
    if (!withValues) {
        // Saved so that the bold font of the current curve and the title's clip rectangle end with
        // this entry.
        dc.surface->SaveState();
        dc.surface->SetBackgroundMode(platform::BackgroundMode::Transparent);
        if (curve == view.CurrentCurve) {
            platform::FontDesc font = dc.surface->GetFont();
            font.weight = 700;
            dc.surface->SetFont(font);
        }
        dc.surface->IntersectClipRect(Rect{x, y, clipRight, y + L});
        Rect r{x, y, clipRight, y + L};
        dc.DrawTextAligned(c.AxisTitle[axis], r, platform::TextBox::SingleLine | platform::TextBox::NoClip);
        dc.surface->RestoreState();
        return;
    }
    if (axis == kAxisY && !c.IsShown()) return;
    // Each value right-aligned in a field of its own; "#" when it does not fit.
    auto field = [&](int left, int width, std::string text) {
        // A number that is cut off could be read as a different number, so a text too wide for its
        // field is replaced as a whole. On a display the field is filled first to remove the value
        // shown before.
        if (pf_Width(dc, text) > width) text = "#";
        if (view.Display)
            dc.surface->FillRect(Rect{left, y, left + width, y + L}, dc.GetColorValue(view.BackgroundColor));
        Rect r{left, y, left + width, y + L};
        dc.DrawTextAligned(text, r,
                           platform::TextBox::SingleLine | platform::TextBox::Right | platform::TextBox::NoClip);
    };
    if (!view.CursorMode) {
        field(x + c.AxisTitleWidth[axis], readout, c.FormatAxisValue(axis, c.Value[axis]));
        return;
    }
    // Columns start inside the scale area for a digital entry, otherwise one column to the right
    // of the frame's left edge, leaving that first column to the title.
    const int start = digitalEntry ? x + layout.ScaleAreaWidth - 2 * column + 1 : c.PlotRect.left + column + 1;
    std::vector<std::string> texts;
    if (c.PlotType != kPlotRectangular) {
        if (axis == kAxisX) return;
        // Each cursor takes three columns here, so a plot in the complex plane fills six.
        for (int cursor = 0; cursor < 2; ++cursor) {
            const ComplexNumber z{c.CursorX[cursor], c.CursorY[cursor]};
            texts.push_back(c.FormatAxisValue(kAxisX, c.CursorAux[cursor]));
            texts.push_back(FormatComplexValue(c, z, false));
            texts.push_back(FormatComplexValue(c, z, true));
        }
    } else {
        const double* values = axis == kAxisX ? c.CursorX : c.CursorY;
        // The columns are the left cursor, the right cursor, their difference and the slope. A
        // digital curve has the first two only; the X axis of an analog curve gets all four, with
        // a slope of 1.
        texts.push_back(c.FormatAxisValue(axis, values[0]));
        texts.push_back(c.FormatAxisValue(axis, values[1]));
        if (!(axis == kAxisY && c.IsDigital)) texts.push_back(c.FormatAxisValue(axis, values[1] - values[0]));
        // The slope of this axis over X between the cursors; in decibels over
        // frequency by the curve's own method, per octave or decade.
        if (!c.IsDigital) {
            const bool dbOverFrequency = c.SingleVar[kAxisX] == 'F' && ExpressionUsesDb(c.Expr[kAxisY].get());
            texts.push_back(SlopeCellText(c, kAxisX, axis, dbOverFrequency ? c.SlopeMethod : 0));
        }
    }
    for (size_t i = 0; i < texts.size(); ++i) field(start + int(i) * column, column, texts[i]);
}

void DrawGroupLegends(CDrawContext& dc, PlotCurveArray& curves, const PlotLayout& layout, const PlotViewInfo& view,
                      int group) {
    if (!dc.surface || view.ViewKind == kViewKindThumbnail) return;
    // Corrects all plotted curves, including those of other groups, before any colour is read for
    // the scales and titles below.
    for (PlotCurve& c : curves)
        if (pf_Plotted(c)) FixCurveContrast(c, view);
    for (size_t i = 0; i < curves.size(); ++i) {
        if (!pf_InGroup(curves[i], group)) continue;
        DrawCurveScales(dc, curves, int(i), layout, view);
        dc.SetTextColorIndex(CurveTextColor(curves[i], view));
        DrawLegendEntry(dc, curves, int(i), kAxisY, false, layout, view);
        // Set again before the X entry, because the Y entry was drawn in the curve's colour.
        dc.SetTextColorIndex(view.TextColor);
        DrawLegendEntry(dc, curves, int(i), kAxisX, false, layout, view);
    }
}

void DrawScalesAndTitles(CDrawContext& dc, PlotCurveArray& curves, const PlotLayout& layout, const PlotViewInfo& view,
                         int group) {
    DrawPlotGroup(dc, curves, layout, view, group);
    DrawGroupLegends(dc, curves, layout, view, group);
}

// Draws only the legend entries again, as titles or as values; grids and scale numbers are left
// alone. The curves are const here, so colours are not corrected as in DrawGroupLegends, only kept
// off the background colour.
void RedrawScales(CDrawContext& dc, const PlotCurveArray& curves, const PlotLayout& layout, const PlotViewInfo& view,
                  bool withValues, int group) {
    if (!dc.surface || view.ViewKind == kViewKindThumbnail) return;
    for (size_t i = 0; i < curves.size(); ++i) {
        if (!pf_InGroup(curves[i], group)) continue;
        dc.SetTextColorIndex(CurveTextColor(curves[i], view));
        DrawLegendEntry(dc, curves, int(i), kAxisY, withValues, layout, view);
        dc.SetTextColorIndex(view.TextColor);
        DrawLegendEntry(dc, curves, int(i), kAxisX, withValues, layout, view);
    }
}

std::vector<std::string> FitTitle(const CDrawContext& dc, std::string title, const std::string& stamp, int width,
                                  int titleLines) {
    title = pf_Trim(title);
    const std::string trimmedStamp = pf_Trim(stamp);
    auto tooWide = [&] {
        return pf_Width(dc, title) > width ||
               (!trimmedStamp.empty() && pf_Width(dc, title) + pf_Width(dc, trimmedStamp) > width);
    };
    if (tooWide()) {
        // Shortens the first "Temperature", in either case, by removing the 7 letters after
        // "Temp": "Temperature=27" becomes "Temp=27". Tried only when the title, alone or together
        // with the stamp, is too wide.
        for (size_t at = 0; at + 11 <= title.size(); ++at) {
            if (strncasecmp(title.c_str() + at, "Temperature", 11) == 0) {
                title.erase(at + 4, 7);
                break;
            }
        }
    }
    if (titleLines >= 2 && pf_Width(dc, title) > width) {
        // Splits after a complete assignment near the middle, not inside a value. For "R1=1k
        // Temp=27 Case=2" the search for "=" starts at position 10 and finds that of Temp; the
        // next blank gives "R1=1k Temp=27" and "Case=2". Starting two past the "=" lets a blank
        // directly after the sign pass. With no such place the title stays in one line.
        const size_t equals = title.find('=', title.size() / 2);
        if (equals != std::string::npos) {
            const size_t blank = title.find(' ', equals + 2);
            if (blank != std::string::npos) return {title.substr(0, blank), title.substr(blank + 1)};
        }
    }
    return {title};
}

void DrawTitle(CDrawContext& dc, const PlotCurveArray& curves, const PlotLayout& layout, const PlotViewInfo& view) {
    if (!dc.surface || view.ViewKind == kViewKindThumbnail || pf_LegendsHidden(view) || view.Title.empty()) return;
    // The frame of group 1 gives the title its left and right limits, so nothing is drawn when
    // that group has no plotted curve.
    const int first = pf_FirstOfGroup(curves, 1);
    if (first < 0) return;
    const PlotCurve& c = curves[size_t(first)];
    const int L = layout.LineHeight;
    int g = L / 14;
    if (g < 0) g = 1;
    const Rect& R = view.DrawArea;
    if (view.Display && !view.ClipRectSet)
        dc.surface->FillRect(Rect{c.PlotRect.left, R.top, R.right, R.top + 2 * L},
                             dc.GetColorValue(pf_Colors(dc, view).background));
    // LayoutPlot counts one line more than the title needs, and that spare line lies above the
    // text.
    Rect area{c.PlotRect.left, R.top + L + g, c.PlotRect.right, c.PlotRect.top};
    if (c.PlotType != kPlotRectangular) area.left = R.left, area.right = R.right;
    const std::string stamp = pf_Trim(view.Stamp);
    const std::vector<std::string> lines = FitTitle(dc, view.Title, stamp, area.right - area.left, layout.TitleLines);
    dc.surface->SaveState();
    dc.surface->SetBackgroundMode(platform::BackgroundMode::Transparent);
    dc.SetTextColorIndex(view.TextColor);
    const unsigned base = platform::TextBox::SingleLine | platform::TextBox::NoClip;
    for (size_t i = 0; i < lines.size(); ++i) {
        Rect r = area;
        r.top += int(i) * L;
        r.bottom = r.top + L;
        unsigned flags = base;
        // A stamp shares the first line at the right, so the title lines give up its width and one
        // character more and stay left-aligned. Without a stamp a line that fits is centred; one
        // that is too long starts at the left, so that its beginning can be read.
        if (!stamp.empty())
            r.right -= pf_Width(dc, stamp) + pf_Width(dc, "X");
        else if (pf_Width(dc, lines[i]) <= r.right - r.left)
            flags |= platform::TextBox::Center;
        dc.DrawTextAligned(lines[i], r, flags);
    }
    if (!stamp.empty()) {
        Rect r{area.left, area.top, area.right, area.top + L};
        dc.DrawTextAligned(stamp, r, base | platform::TextBox::Right);
    }
    dc.surface->RestoreState();
}

// Lays out and draws everything around the curves. Returns 1 when the layout fails, and 0
// otherwise, which includes a window with no plotted curve or no surface, where nothing is done.
int DrawPlotFrame(CDrawContext& dc, PlotCurveArray& curves, PlotLayout& layout, const PlotViewInfo& view) {
    if (!dc.surface || CountPlotted(curves) == 0) return 0;
    if (LayoutPlot(dc, curves, layout, view, 0) != 0) return 1;
    const platform::FontDesc saved = dc.surface->GetFont();
    // LayoutPlot puts the caller's font back, so the plot font is selected again here. No reset is
    // asked for, because the layout may have reduced the working font and its measurements hold
    // for that size only.
    CreatePlotFont(dc, layout, false);
    if (view.Display && !view.ClipRectSet) {
        // The background around the frames; the insides are the curves' to paint.
        dc.surface->SaveState();
        // The excluded rectangles include the outer half of the frame's pen, so the fill does not
        // touch the frame lines. The clipping ends with RestoreState.
        const int half = std::max(view.GridWidth, 1) / 2;
        dc.surface->SetClipRect(view.DrawArea);
        for (const PlotCurve& c : curves)
            if (pf_Plotted(c) && c.PlotType == kPlotRectangular)
                dc.surface->ExcludeClipRect(Rect{c.PlotRect.left - half, c.PlotRect.top - half,
                                                 c.PlotRect.right + half + 1, c.PlotRect.bottom + half + 1});
        dc.surface->FillRect(view.DrawArea, dc.GetColorValue(pf_Colors(dc, view).background));
        dc.surface->RestoreState();
    }
    DrawPlotGroup(dc, curves, layout, view, -1);
    DrawGroupLegends(dc, curves, layout, view, -1);
    DrawTitle(dc, curves, layout, view);
    dc.surface->SetFont(saved);
    return 0;
}

// ---------------------------------------------------------------------------
// The layout

namespace {

bool pf_ComplexPlane(const PlotCurve& c) { return c.PlotType != kPlotRectangular; }

// The plotted curves of each group in array order.
std::vector<std::vector<int>> pf_Groups(const PlotCurveArray& curves, int groupCount) {
    // Indexed directly by group number, so entry 0 stays empty. Curves numbered above groupCount
    // are left out and get no rectangle.
    std::vector<std::vector<int>> groups(static_cast<size_t>(groupCount) + 1);
    for (size_t i = 0; i < curves.size(); ++i) {
        const PlotCurve& c = curves[i];
        if (pf_Plotted(c) && c.PlotNumber <= groupCount) groups[static_cast<size_t>(c.PlotNumber)].push_back(int(i));
    }
    return groups;
}

int pf_ReadoutWidth(const CDrawContext& dc, bool wide) { return dc.GetTextWidth("0") * (wide ? 17 : 2); }

}  // namespace

// Selects the working font on the device. With reset the working size goes back to the user's
// font; LayoutPlot asks for that only on its first pass, so that later passes keep their reduced
// size.
void CreatePlotFont(CDrawContext& dc, PlotLayout& layout, bool reset) {
    if (reset) layout.WorkingFont = layout.Font;
    if (!dc.surface) return;
    platform::FontDesc font = CreateFontFromSpec(layout.WorkingFont);
    // Heights are screen pixels; a page of another resolution gets the same size on paper.
    const int ppi = dc.surface->PixelsPerInchY();
    // At 600 units per inch a height of 12 becomes 12 * 600 / 96 = 75.
    if (ppi > 0 && ppi != 96) font.height = static_cast<int>(std::lround(font.height * double(ppi) / 96.0));
    dc.surface->SetFont(font);
}

// Finds how much room the Y scales need left of the frames and stores each curve's ScaleLabelWidth
// on the way. It also renews the Y RangeSpan that the equal divisions use, so it must run after
// the ranges are final.
int MeasureScaleArea(CDrawContext& dc, PlotCurveArray& curves, PlotLayout& layout, const PlotViewInfo& view) {
    const int areaWidth = view.DrawArea.right - view.DrawArea.left;
    const bool limited = dc.technology != platform::kTechRasterPrinter;
    for (size_t i = 0; i < curves.size(); ++i) {
        PlotCurve& c = curves[i];
        if (!pf_Plotted(c)) continue;
        c.RangeSpan[kAxisY] = c.RangeHigh[kAxisY] - c.RangeLow[kAxisY];
        int f = 0;
        if (c.PlotDigital == 1) {
            // A digital plot has its titles and readouts in this area instead of scale numbers, so
            // their widths are added up here.
            f = pf_ComplexPlane(c) ? pf_Width(dc, "180") : c.AxisTitleWidth[kAxisY];
            if (view.CursorMode)
                f += pf_Width(dc, "XXXX") + pf_Width(dc, view.LeftText) + pf_Width(dc, view.RightText);
            else
                f += pf_ReadoutWidth(dc, !(view.ProbeMode || c.IsDigital));
        } else if (c.DrawsYScale) {
            f = c.AxisLinear[kAxisY] ? DrawLinearScale(dc, curves, int(i), kAxisY, false, layout, view)
                                     : DrawLogScale(dc, curves, int(i), kAxisY, false, layout, view);
        }
        c.ScaleLabelWidth = f + 3;
        // Keeps a single scale to a quarter of the drawing area, so 200 of 800, except on a raster
        // printer, where labels may take what they need.
        if (limited && areaWidth > 0) c.ScaleLabelWidth = std::min(c.ScaleLabelWidth, areaWidth / 4);
    }
    int widest = 0;
    for (int group = 1; group <= kMaxPlotGroups; ++group) {
        int c = 0, k = 0;
        bool allDigital = false;
        for (const PlotCurve& curve : curves) {
            if (!pf_Plotted(curve) || curve.PlotNumber != group) continue;
            if (curve.PlotDigital == 1) allDigital = true;
            if (curve.DrawsYScale || curve.PlotDigital == 1) {
                c = std::max(c, curve.ScaleLabelWidth);
                ++k;
            }
        }
        // The curves of a digital plot stand above one another and share a single column, however
        // many there are.
        if (allDigital) k = 1;
        if (k > 1) c += pf_Width(dc, "X");
        // All curves of a group get the same width, because pf_PlaceLabel multiplies it by the
        // slot. Two scales of 40 and 50 with an "X" of 8 both become 58 and need 116 together.
        for (PlotCurve& curve : curves)
            if (pf_Plotted(curve) && curve.PlotNumber == group) curve.ScaleLabelWidth = c;
        // The widest group decides for the window, which makes the left edges of all rectangular
        // frames line up.
        widest = std::max(widest, c * k);
    }
    return widest;
}

// Works out every plotted group's frame, cell, legend positions and transforms, then checks
// whether the scale numbers have room. If they do not, it reduces the working font and runs again
// from the start, with depth counting the passes. Callers pass depth 0. The caller's font is
// selected again at the end.
int LayoutPlot(CDrawContext& dc, PlotCurveArray& curves, PlotLayout& layout, const PlotViewInfo& view, int depth) {
    if (CountPlotted(curves) == 0 || !dc.surface) return 0;
    const platform::Rect R = view.DrawArea;
    const platform::FontDesc savedFont = dc.surface->GetFont();
    CreatePlotFont(dc, layout, depth == 0);
    platform::TextMetrics metrics;
    dc.GetTextMetrics(metrics);
    layout.CharWidth = metrics.maxCharWidth;
    layout.LineHeight = metrics.height + metrics.externalLeading;
    const int L = layout.LineHeight;
    const double h = L / 2.0;
    const int t = view.Tokens ? layout.CharWidth : 0;
    const bool thumbnailView = view.ViewKind == kViewKindThumbnail;

    // Must come before the measuring, which reads the ranges and asks which curves draw a Y scale.
    UnifyRanges(curves, view.SameYScales);
    AssignYScaleOwners(curves, view.SameYScales);
    layout.PlotGroupCount = 0;
    const int w180 = pf_Width(dc, "180");
    const PlotCurve* first = nullptr;
    for (const PlotCurve& c : curves)
        if (pf_Plotted(c)) {
            first = &c;
            break;
        }
    const bool firstComplex = first && pf_ComplexPlane(*first);

    // T is the top of the first row, A the left edge of rectangular frames and B that of
    // complex-plane frames, which need only the width of "180" beside them.
    int T, A, B;
    if (thumbnailView) {
        // A thumbnail shows group 1 alone, without title, legends or scale area.
        layout.PlotGroupCount = 1;
        T = A = 0;
        B = firstComplex ? w180 + 4 + R.left : 0;
    } else {
        for (PlotCurve& c : curves) {
            if (!pf_Plotted(c)) continue;
            layout.PlotGroupCount = std::min(std::max(layout.PlotGroupCount, c.PlotNumber), kMaxPlotGroups);
            for (int axis = kAxisX; axis <= kAxisY; ++axis) {
                BuildAxisLabel(c, axis);
                c.AxisTitleWidth[axis] = pf_Width(dc, c.AxisTitle[axis]);
            }
        }
        layout.ScaleAreaWidth = MeasureScaleArea(dc, curves, layout, view);
        A = R.left + layout.ScaleAreaWidth + 4;
        B = R.left + w180 + 4;
        // Two lines for a title wider than the drawing area, else one, plus the spare line above
        // it that DrawTitle skips.
        layout.TitleLines = (pf_Width(dc, view.Title) > R.right - R.left ? 2 : 1) + 1;
        int g = L / 14;
        if (g < 0) g = 1;
        T = R.top + layout.TitleLines * L + g;
    }
    const int G = layout.PlotGroupCount;

    int E = R.right - layout.CharWidth, F = R.bottom - L / 3;
    if (view.DocumentKind == kViewKindThumbnail) {
        E = R.right;
        F = R.bottom;
        if (firstComplex) {
            E = R.right - w180 - 4;
            F = R.bottom - L;
        }
    }
    const int half = (R.right - R.left) / 2;
    // Edges for two complex-plane groups side by side: the left one ends at M1, the right one runs
    // from M2 to M3, each with room for a "180" next to it. With an area from 0 to 800 and a text
    // width of 26, they are 370, 430 and 770.
    const int M1 = R.left + half - (w180 + 4);
    const int M2 = R.left + half + w180 + 4;
    const int M3 = R.right - (w180 + 4);

    // Rows: two complex-plane groups share a row, side by side.
    const std::vector<std::vector<int>> groups = pf_Groups(curves, G);
    std::vector<char> complexGroup(size_t(G) + 1, 0), startsRow(size_t(G) + 1, 1), allDigital(size_t(G) + 1, 0);
    int rows = 0;
    for (int g = 1; g <= G; ++g) {
        const std::vector<int>& members = groups[size_t(g)];
        if (!members.empty()) {
            const PlotCurve& lead = curves[size_t(members.front())];
            complexGroup[size_t(g)] = pf_ComplexPlane(lead);
            allDigital[size_t(g)] = lead.PlotDigital == 1;
        }
        // A group joins the row of the one before only if that one started the row, so no row gets
        // more than two. Of three complex-plane groups the third starts a new row.
        if (g > 1 && complexGroup[size_t(g)] && complexGroup[size_t(g - 1)] && startsRow[size_t(g - 1)])
            startsRow[size_t(g)] = 0;
        if (startsRow[size_t(g)]) ++rows;
    }
    for (PlotCurve& c : curves)
        if (pf_Plotted(c) && pf_ComplexPlane(c)) c.AxisLinear[kAxisX] = c.AxisLinear[kAxisY] = 1;

    // Legend lines and entry positions.
    std::vector<int> legendLines(size_t(G) + 1, 0);
    int S = 0;
    if (!thumbnailView) {
        const int wW = pf_Width(dc, "W");
        for (int g = 1; g <= G; ++g) {
            const std::vector<int>& members = groups[size_t(g)];
            const bool rowStart = startsRow[size_t(g)] != 0;
            int lastLine = 0;
            if (allDigital[size_t(g)]) {
                for (int index : members) {
                    PlotCurve& c = curves[size_t(index)];
                    // Comes to 4 units from the area's left edge, since A already includes the
                    // scale area.
                    c.LegendX = (rowStart ? A : M2) - layout.ScaleAreaWidth;
                    c.LegendY = view.CursorMode ? 1 : 0;
                    lastLine = c.LegendY;
                }
            } else {
                const int start = !rowStart ? M2 : complexGroup[size_t(g)] ? B : A;
                const int available = complexGroup[size_t(g)] ? M1 - B : E - A;
                int line = view.CursorMode ? 2 : 1, used = 0;
                bool firstEntry = true, firstOnLine = true;
                for (int index : members) {
                    PlotCurve& c = curves[size_t(index)];
                    int width = wW + c.AxisTitleWidth[kAxisY] + t;
                    if (view.Display) width += pf_ReadoutWidth(dc, !(c.IsDigital || view.ProbeMode));
                    // In cursor mode each curve has a line of its own, because its value columns
                    // run across the plot. Otherwise entries share a line until the next would not
                    // fit; the first on a line is placed even if it is too wide, since a new line
                    // would give it no more room.
                    if (!firstEntry && view.CursorMode) {
                        ++line;
                        used = 0;
                        firstOnLine = true;
                    } else if (!firstOnLine && used + width > available) {
                        ++line;
                        used = 0;
                        firstOnLine = true;
                    }
                    c.LegendX = start + used + t;
                    c.LegendY = line;
                    used += width;
                    firstEntry = firstOnLine = false;
                    lastLine = line;
                }
            }
            legendLines[size_t(g)] = lastLine + 2;
            if (rowStart) S += legendLines[size_t(g)];
        }
    }

    // Height of one frame, after the legend lines and the half-line gaps between rows are taken
    // off. For 600 units, lines of 16, two rows and 6 legend lines in all: (600 - 96 - 8) / 2 - 2
    // = 246.
    int H;
    if (thumbnailView)
        H = F - T;
    else if (G > 0 && rows > 0)
        H = static_cast<int>(std::ceil(((F - T) - double(L) * S - (rows - 1) * h) / rows - 2));
    else
        H = 1;
    // A window too small for its legends still gets a plot one unit high.
    H = std::max(H, 1);

    std::vector<int> top(size_t(G) + 1, T);
    for (int g = 2; g <= G; ++g) {
        if (!startsRow[size_t(g)]) {
            top[size_t(g)] = top[size_t(g - 1)];
            continue;
        }
        // The row above may hold two groups, so its deeper legend decides where this row begins.
        int n = legendLines[size_t(g - 1)];
        if (!startsRow[size_t(g - 1)]) n = std::max(n, legendLines[size_t(g - 2)]);
        top[size_t(g)] = top[size_t(g - 1)] + static_cast<int>(std::ceil(n * L + H + h + 1));
    }
    auto nextRowTop = [&](int g) {
        for (int next = g + 1; next <= G; ++next)
            if (startsRow[size_t(next)]) return top[size_t(next)];
        return static_cast<int>(R.bottom);
    };

    const int zeroWidth = pf_Width(dc, "0");
    for (int g = 1; g <= G; ++g) {
        const std::vector<int>& members = groups[size_t(g)];
        if (members.empty()) continue;
        const bool rowStart = startsRow[size_t(g)] != 0;
        const bool leftOfPair = rowStart && g < G && !startsRow[size_t(g + 1)];
        const bool complexPlane = complexGroup[size_t(g)] != 0;
        DeviceRect plot, cell;
        plot.left = !rowStart ? M2 : complexPlane ? B : A;
        plot.right = !rowStart ? M3 : leftOfPair ? M1 : E;
        // A complex-plane frame starts one line lower, leaving room above it; its bottom is the
        // same as for other frames.
        plot.top = top[size_t(g)] + (complexPlane ? L : 0);
        plot.bottom = top[size_t(g)] + H;
        cell.left = !rowStart ? R.left + half : R.left;
        cell.right = leftOfPair ? R.left + half : R.right;
        cell.top = g == 1 && !complexPlane ? R.top : top[size_t(g)];
        cell.bottom = nextRowTop(g);
        for (int index : members) {
            PlotCurve& c = curves[size_t(index)];
            c.PlotRect = plot;
            c.CellRect = cell;
            if (!thumbnailView && !allDigital[size_t(g)]) c.LegendY = c.LegendY * L + plot.bottom + 1;
        }
        // The X label below the group's last legend line.
        const PlotCurve& last = curves[size_t(members.back())];
        int labelY;
        if (allDigital[size_t(g)])
            labelY = plot.bottom + (view.CursorMode ? 2 * L : L) + 1;
        else
            labelY = last.LegendY + L;
        const int readout = zeroWidth * (view.ProbeMode ? 2 : 17);
        for (int index : members) {
            PlotCurve& c = curves[size_t(index)];
            c.XLabelY = labelY;
            // With cursors the X title starts at the frame's left edge, ahead of its value
            // columns. Otherwise title and readout together are centred in the width between A and
            // E.
            c.XLabelX =
                view.CursorMode
                    ? plot.left + t
                    : plot.left + (E - readout - curves[size_t(members.front())].AxisTitleWidth[kAxisX] - A) / 2;
        }
    }

    for (size_t i = 0; i < curves.size(); ++i) {
        PlotCurve& c = curves[i];
        if (!pf_Plotted(c) || c.PlotNumber > G) continue;
        c.PlotWidth = c.PlotRect.right - c.PlotRect.left;
        c.PlotHeight = c.PlotRect.bottom - c.PlotRect.top;
        SetAxisTransform(curves, int(i), kAxisX, c.PlotWidth, c.PlotRect.right, L);
        SetAxisTransform(curves, int(i), kAxisY, c.PlotHeight, c.PlotRect.top, L);
        // Centres the entry's line in the band of its curve: for a band from 100 to 140 and a line
        // of 16 the entry starts at 112.
        if (!thumbnailView && c.PlotDigital == 1) c.LegendY = c.DigitalHighY + (c.DigitalLowY - c.DigitalHighY - L) / 2;
    }

    // Restored before the check below, because a further pass saves the current font on entry and
    // would otherwise hand the plot font back to the caller.
    dc.surface->SetFont(savedFont);
    for (size_t i = 0; i < curves.size(); ++i) {
        PlotCurve& c = curves[i];
        if (!pf_Plotted(c) || c.PlotNumber > G || c.Hidden != 0) continue;
        if (c.IndexInPlot == 0) {
            const int divisions =
                c.IsDigital ? DigitalBandCount(curves, int(i), L) : GridDivisionCount(curves, layout, int(i), kAxisY);
            // A font height of 0 stands for the default height, which is put in so that there is a
            // size to reduce.
            const int magnitude =
                std::abs(layout.WorkingFont.height != 0 ? int(layout.WorkingFont.height) : DefaultFontHeight());
            // A division or digital band lower than one line cannot hold its number. 150 units in
            // 10 divisions give 15, too little for lines of 16, so the font goes down by 1. The
            // new pass overwrites all that was laid out here. At a size of 2 the reduction stops,
            // which bounds the recursion.
            if (L > 0 && c.PlotHeight / divisions < L && magnitude > 2) {
                const int reduced = magnitude - 1;
                // The sign is kept, since it is part of how the height is given; only the size
                // changes.
                layout.WorkingFont.height = static_cast<int16_t>(layout.WorkingFont.height > 0 ? reduced : -reduced);
                return LayoutPlot(dc, curves, layout, view, depth + 1) != 0 ? 1 : 0;
            }
        }
        if (pf_ComplexPlane(c)) {
            const DeviceRect& r = c.PlotRect;
            c.PolarCenter = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            c.PolarRadius = std::min(r.right - r.left, r.bottom - r.top) / 2.0;
            // Also catches NaN, and keeps the division for the scale below from dividing by zero.
            if (!(c.PolarMax > 0)) c.PolarMax = 1;
            c.AxisLinear[kAxisX] = c.AxisLinear[kAxisY] = 1;
            // Replaces the transform set above with one that has its origin at the centre and the
            // same scale on both axes, so circles stay round. A radius of 150 and a PolarMax of
            // 1.5 give 100 units per 1. The Y scale is negative because device coordinates grow
            // downwards.
            c.DeviceOffset[kAxisX] = c.PolarCenter.x;
            c.DeviceOffset[kAxisY] = c.PolarCenter.y;
            c.DeviceScale[kAxisX] = c.PolarRadius / c.PolarMax;
            c.DeviceScale[kAxisY] = -c.DeviceScale[kAxisX];
            const int radius = static_cast<int>(c.PolarRadius);
            c.ClipRegion.Kind = CurveClipRegion::Ellipse;
            c.ClipRegion.Bounds = {c.PolarCenter.x - radius, c.PolarCenter.y - radius, c.PolarCenter.x + radius + 1,
                                   c.PolarCenter.y + radius + 1};
        } else {
            c.ClipRegion.Kind = CurveClipRegion::Rectangle;
            // One unit is added at the right and bottom so that the frame's own last column and
            // row belong to the clip area.
            c.ClipRegion.Bounds = {c.PlotRect.left, c.PlotRect.top, c.PlotRect.right + 1, c.PlotRect.bottom + 1};
        }
    }
    return 0;
}
